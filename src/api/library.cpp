// The library's calls over the cutter: each call has a host of its own that
// keeps what the cutter tells it as values, so that nothing of one cut is
// seen by another.

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <system_error>
#include <utility>

#include "cut_plan.h"
#include "cutter.h"
#include "error_trap.h"
#include "library_cut.h"
#include "naming.h"
#include "office_conversion.h"
#include "orvanta/orvanta.h"
#include "run_ledger.h"

namespace orvanta::api {

// Hands out the token's private flag, so the ledger and the cutter poll the very atomic that
// cancelling the token sets.
struct CancelTokenAccess {
  static const std::atomic<bool>* flag(const CancelToken& token) { return token.flag_.get(); }
};

namespace {

// Every falls out of the switch, so any value of by that no case names also cuts every N slides.
// The format is not carried here; coreFormat gives it separately.
CutRequest coreRequest(const Request& request) {
  switch (request.by) {
    case Request::By::Ranges: {
      std::vector<orvanta::SlideRange> ranges;
      for (const SlideRange& r : request.ranges) ranges.push_back({r.first, r.last});
      return CutRequest::InRanges(std::move(ranges));
    }
    case Request::By::Sections:
      return CutRequest::BySections();
    case Request::By::Every:
      break;
  }
  return CutRequest::Every(request.every);
}

PieceFormat coreFormat(Format format) {
  return format == Format::Pptx ? PieceFormat::OfficeOpenXml : PieceFormat::Same;
}

// homes is sized to slideCount, a negative count giving none. A slide keeps piece -1 and slide 0
// unless the sibling map exists and places it at a slide above 0; a slide placed third in the
// second piece gets {1, 3}.
Plan apiPlan(const CutPlan& core) {
  Plan plan;
  plan.slideCount = core.slideCount;
  plan.leftOut = core.leftOut;
  plan.deckHasNoSections = core.deckHasNoSections;
  for (const orvanta::PlannedPiece& p : core.pieces) {
    plan.pieces.push_back(PlannedPiece{p.number, p.path, {p.slides.begin(), p.slides.end()}, p.label});
  }
  plan.homes.resize(static_cast<std::size_t>(std::max(core.slideCount, 0)));
  const std::shared_ptr<const SiblingPieces> siblings = SiblingPiecesOf(core);
  for (std::size_t i = 0; siblings && i < plan.homes.size(); ++i) {
    if (const SiblingPieces::Home* home = siblings->homeOf(i); home && home->slide > 0) {
      plan.homes[i] = SlideHome{static_cast<int>(home->piece), home->slide};
    }
  }
  return plan;
}

// The message stays as the cutter gave it; the text is composed from the description, tag and
// step.
Failure failureOf(const FailureReport& report) {
  return Failure{report.deck, report.step, report.kind, report.message,
                 ComposeApplicationErrorText(report.description, report.tag, report.step)};
}

// A message said while no step was running (planning, reading bytes).
[[noreturn]] void throwFailure(const std::string& deck, const std::string& message, FailureKind kind) {
  // Step 0 marks no step; with no description, the text is the message itself.
  throw Error(Failure{deck, 0, kind, message, message});
}

// Any error, such as a piece not yet on disk, counts as a different file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// One cut's host: the cutter's failures, warnings and pieces kept as values
// and told to the caller's events as they come.
class LibraryHost : public CutterHost {
 public:
  // Holds references to the options and the result, so it must not outlive the CutInto call that
  // made them both.
  LibraryHost(const CutOptions& options, CutResult& result, detail::LedgerSeat seat)
      : options_(options), events_(options.events), result_(result), seat_(seat) {}

  // The title is dropped; the kind is told from the text alone.
  void showErrorMessage(const std::string& /*title*/, const std::string& text) override {
    keep(Failure{result_.deck, 0, ClassifyFailure(text), text, text});
  }
  void reportFailure(const FailureReport& report) override {
    Failure failure = failureOf(report);
    if (failure.deck.empty()) failure.deck = result_.deck;
    keep(std::move(failure));
  }
  // A true from the caller's waitForSource lets the cutter wait for the file; otherwise the
  // missing file becomes a MissingFile failure before false goes back.
  bool waitForSource(const std::string& path) override {
    if (events_.waitForSource && events_.waitForSource(path)) return true;
    // Unless the caller waits, a name it got wrong must not hang it.
    ShowDeckFailure(*this, tags::kCutFileByInterval, GetFileName(path), "The file " + path + " does not exist", 100,
                    FailureKind::MissingFile);
    return false;
  }
  void slideTaken(int taken, int count) override {
    // Progress is updated before either callback, so both see the same counts.
    progress_.slidesTaken = taken;
    progress_.slidesToTake = count;
    if (events_.slideTaken) events_.slideTaken(taken, count);
    tell();
  }
  void plannedPieceSaved(const orvanta::PlannedPiece& piece) override {
    // bytes stay empty here; memory cuts fill them from the file afterwards.
    result_.pieces.push_back(
        Piece{piece.number, piece.path, {piece.slides.begin(), piece.slides.end()}, piece.label, {}});
    ++progress_.piecesWritten;
    if (events_.pieceSaved) {
      events_.pieceSaved(
          PlannedPiece{piece.number, piece.path, {piece.slides.begin(), piece.slides.end()}, piece.label});
    }
    tell();
  }
  void piecesConverted(int converted, int total) override {
    if (events_.piecesConverted) events_.piecesConverted(converted, total);
  }
  PieceFormat pieceFormat() const override { return coreFormat(options_.request.format); }
  void warning(const std::string& text) override {
    result_.warnings.push_back(text);
    if (events_.warning) events_.warning(text);
  }
  // A non-empty return is the reason the pieces are refused. In a run the ledger decides and may
  // block until earlier decks settle or the cancel flag is set; a lone cut only refuses a piece
  // that is the source file itself.
  std::string claimPieces(const std::string& sourcePath, const std::vector<std::string>& pieces) override {
    if (seat_.ledger) {
      return seat_.ledger->claim(seat_.index, sourcePath, pieces, CancelTokenAccess::flag(options_.cancel));
    }
    for (const std::string& piece : pieces) {
      if (SameFile(piece, sourcePath)) return "Its piece " + piece + " would replace the presentation itself";
    }
    return {};
  }
  // A progress callback that threw also stops the cut, so it winds down before the exception is
  // rethrown.
  bool stopRequested() override { return callbackFailed_ || options_.cancel.cancelled(); }
  const std::atomic<bool>* cancelFlag() const override { return CancelTokenAccess::flag(options_.cancel); }

  // After the cut: the callback's exception goes on to the caller.
  void rethrowCallbackFailure() const {
    if (callbackFailure_) std::rethrow_exception(callbackFailure_);
  }

 private:
  // The event gets a reference into failures; a later push_back may move it, so it is good only
  // for the call.
  void keep(Failure failure) {
    result_.failures.push_back(std::move(failure));
    if (events_.failure) events_.failure(result_.failures.back());
  }
  void tell() {
    // Only the progress callback is guarded: after its first exception it is not called again, and
    // that exception alone is kept.
    if (!options_.progress || callbackFailed_) return;
    try {
      options_.progress(progress_);
    } catch (...) {
      callbackFailure_ = std::current_exception();
      callbackFailed_ = true;
    }
  }

  const CutOptions& options_;
  const CutEvents& events_;
  CutResult& result_;
  detail::LedgerSeat seat_;
  Progress progress_;
  std::exception_ptr callbackFailure_;
  bool callbackFailed_ = false;
};

}  // namespace

// An empty folder stays empty, naming pieces without a folder; "out/" stays as it is.
std::string detail::FolderPrefix(const std::string& folder) {
  // The engine names pieces by appending to the folder it is given.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

CutResult detail::CutInto(const std::string& path, const std::string& outputFolder, const CutOptions& options,
                          LedgerSeat seat) {
  CutResult result;
  result.deck = GetFileName(path);
  LibraryHost host(options, result, seat);
  // While CutFile runs, the host's events fill result.pieces, failures and warnings; the returned
  // plan gives the rest.
  const CutPlan plan = CutFile(path, coreRequest(options.request), detail::FolderPrefix(outputFolder), host);
  // A progress callback's exception replaces the result entirely.
  host.rethrowCallbackFailure();
  result.slideCount = plan.slideCount;
  result.leftOut = plan.leftOut;
  result.deckHasNoSections = plan.deckHasNoSections;
  std::size_t named = 0;
  // Pieces without a path cannot be written, so they don't count toward what a finished cut should
  // have saved.
  for (const orvanta::PlannedPiece& piece : plan.pieces) named += piece.path.empty() ? 0 : 1;
  // A cut cancelled while LibreOffice opened the deck has no plan to fall
  // short of: the failure it met says it was stopped.
  const bool endedForStop = std::any_of(result.failures.begin(), result.failures.end(),
                                        [](const Failure& f) { return f.kind == FailureKind::Stopped; });
  // Stopped only when cancellation is set and the cut fell short or met a Stopped failure; a
  // cancel after the last piece was saved leaves the result whole. 3 of 5 saved gives "The cut was
  // stopped after 3 of 5 pieces".
  if (options.cancel.cancelled() && (result.pieces.size() < named || endedForStop)) {
    result.stopped = true;
    result.failures.push_back(Failure{result.deck,
                                      0,
                                      FailureKind::Stopped,
                                      "The cut was stopped after " + std::to_string(result.pieces.size()) + " of " +
                                          std::to_string(named) + " pieces",
                                      {}});
    // The text repeats the message, which could not be named while the Failure was being built.
    result.failures.back().text = result.failures.back().message;
  }
  return result;
}

namespace {

// A folder of the call's own under the system's temporary folder, removed
// with everything in it however the call ends.
class PrivateFolder {
 public:
  PrivateFolder() {
    // mkdtemp replaces the XXXXXX in place and creates the folder, owner-only; the string's buffer
    // is writable, so data() can be passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-lib-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      throwFailure({}, "A temporary folder cannot be created in " + pattern + " (" + std::strerror(errno) + ")",
                   FailureKind::CannotWrite);
    }
    path_ = pattern;
  }
  ~PrivateFolder() {
    // The error_code form reports filesystem errors through ec instead of throwing them from a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Checks the file stream: a piece that cannot be opened throws instead of giving empty bytes.
  if (!in) throw std::runtime_error("The piece " + path + " cannot be read back");
  return std::move(bytes).str();
}

// The pieces' files read into memory and named by their file names alone.
void takeIntoMemory(CutResult& result) {
  for (Piece& piece : result.pieces) {
    piece.bytes = readWhole(piece.path);
    // The path is shortened only after the bytes are read, since reading needs the full path.
    piece.path = GetFileName(piece.path);
  }
}

// The name a deck held in memory is cut under: the caller's, with the
// extension its content asks for.
std::string nameForContent(const std::string& file, const std::string& name) {
  // The extension is lowered only to compare: "talk.PPS" with 97-2003 content stays "talk.PPS",
  // "talk.pptx" with it becomes "talk.ppt", and no name gives "deck" with the content's extension.
  const std::string wanted = name.empty() ? "deck" : GetFileName(name);
  std::string ext = GetExtension(wanted);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string stem = ext.empty() ? wanted : wanted.substr(0, wanted.size() - ext.size() - 1);
  switch (RecogniseSource(file)) {
    case SourceKind::PowerPoint97:
    case SourceKind::PowerPoint97Encrypted:
      return ext == "ppt" || ext == "pps" || ext == "pot" ? wanted : stem + ".ppt";
    case SourceKind::OpenDocument:
    case SourceKind::OpenDocumentEncrypted:
      return ext == "odp" ? wanted : stem + ".odp";
    case SourceKind::OpenDocumentTemplate:
      return ext == "otp" ? wanted : stem + ".otp";
    case SourceKind::Other:
      break;
  }
  // Content not recognised keeps any Office Open XML extension, else gets .pptx: "notes.txt" gives
  // "notes.pptx".
  static const char* const kOpenXml[] = {"pptx", "pptm", "ppsx", "ppsm", "potx", "potm"};
  for (const char* known : kOpenXml) {
    if (ext == known) return wanted;
  }
  return stem + ".pptx";
}

}  // namespace

Request Request::InRanges(const std::string& text, Format format) {
  std::vector<SlideRange> ranges;
  try {
    for (const orvanta::SlideRange& r : ParseSlideRanges(text)) ranges.push_back({r.first, r.last});
  } catch (const orvanta::Failure& e) {
    throw std::invalid_argument(e.what());
  }
  return InRanges(std::move(ranges), format);
}

// Out-of-memory and engine failures become Error with the deck's file name; any other exception
// passes through.
Plan plan(const std::string& path, const Request& request, const std::string& outputFolder) {
  try {
    return apiPlan(
        PlanFileCut(path, coreRequest(request), detail::FolderPrefix(outputFolder), coreFormat(request.format)));
  } catch (const std::bad_alloc&) {
    throwFailure(GetFileName(path), "Out of memory", FailureKind::OutOfMemory);
  } catch (const orvanta::Failure& e) {
    throwFailure(GetFileName(path), e.what(), KindOf(e));
  }
}

bool readThroughLibreOffice(const std::string& path) {
  switch (RecogniseSource(path)) {
    case SourceKind::PowerPoint97:
    case SourceKind::OpenDocument:
    case SourceKind::OpenDocumentTemplate:
      return true;
    default:
      return false;
  }
}

CutResult cut(const std::string& path, const std::string& outputFolder, const CutOptions& options) {
  return detail::CutInto(path, outputFolder, options);
}

CutResult cutToMemory(const std::string& path, const CutOptions& options) {
  // The folder outlives CutInto and takeIntoMemory, so the pieces are read before it is removed.
  const PrivateFolder out;
  CutResult result = detail::CutInto(path, out.path(), options);
  takeIntoMemory(result);
  return result;
}

CutResult cutBytes(std::string_view data, const CutOptions& options, const std::string& name) {
  const PrivateFolder folder;
  // The bytes are first written under a neutral name so that their content, not a name, decides
  // the extension the cutter sees.
  const std::string probe = folder.path() + "/source";
  {
    std::ofstream out(probe, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throwFailure(name, "The deck cannot be written to " + folder.path(), FailureKind::CannotWrite);
  }
  const std::string source = folder.path() + "/" + nameForContent(probe, name);
  const std::string pieces = folder.path() + "/pieces";
  try {
    std::filesystem::rename(probe, source);
    // The pieces get a folder of their own, apart from the source they are cut from.
    std::filesystem::create_directory(pieces);
  } catch (const std::filesystem::filesystem_error& e) {
    throwFailure(name, std::string("The deck cannot be put in a temporary folder: ") + e.what(),
                 FailureKind::CannotWrite);
  }
  CutResult result = detail::CutInto(source, pieces, options);
  takeIntoMemory(result);
  return result;
}

const char* version() { return ORVANTA_VERSION; }

}  // namespace orvanta::api
