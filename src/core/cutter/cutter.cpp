#include "cutter.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "application.h"
#include "file_checks.h"
#include "naming.h"
#include "office_conversion.h"
#include "office_process.h"
#include "piece_writer.h"

namespace orvanta {

namespace {

using engine::Application;
using engine::Fill;
using engine::Presentation;
using engine::Slide;

[[noreturn]] void notSet() { throw Failure("Object variable not set"); }

template <class T>
T& get(std::optional<T>& o) {
  if (!o) notSet();
  return *o;
}
template <class T>
T& get(T* p) {
  if (!p) notSet();
  return *p;
}

// The background picture passes through a folder of our own, never beside
// the user's files, where a file of the same name could be overwritten and
// then deleted.
class PrivateFolder {
 public:
  ~PrivateFolder() {
    if (!path_.empty()) RemovePrivateFolder(path_);
  }
  const std::string& path() {
    if (path_.empty()) {
      path_ = MakePrivateFolder();
    }
    return path_;
  }

 private:
  std::string path_;
};

// What the source file is when it has been opened. The open package reads
// on from that file; when it is truncated or rewritten in place, whatever
// failed to read will fail again for every remaining slide.
class SourceStamp {
 public:
  explicit SourceStamp(const std::string& path) : path_(path) { valid_ = ::stat(path.c_str(), &st_) == 0; }
  bool changedInPlace() const {
    struct stat now {};
    if (!valid_ || ::stat(path_.c_str(), &now) != 0) return false;
    // Another file under the name (renamed over the source) does not
    // concern the package, which still reads the file it opened.
    if (now.st_dev != st_.st_dev || now.st_ino != st_.st_ino) return false;
    return now.st_size != st_.st_size || now.st_mtim.tv_sec != st_.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != st_.st_mtim.tv_nsec;
  }

 private:
  std::string path_;
  struct stat st_ {};
  bool valid_ = false;
};

// The passes of a planned cut: the slide each takes (an index into the
// source's slides) and whether the piece ends with it.
struct PlanPasses {
  std::vector<std::size_t> slides;
  std::vector<bool> endsPiece;
};

PlanPasses PassesOf(const CutPlan& plan) {
  PlanPasses passes;
  for (const PlannedPiece& piece : plan.pieces) {
    for (std::size_t i = 0; i < piece.slides.size(); ++i) {
      passes.slides.push_back(static_cast<std::size_t>(piece.slides[i] - 1));
      passes.endsPiece.push_back(i + 1 == piece.slides.size());
    }
  }
  return passes;
}

std::atomic<bool> g_backgroundWriting{std::thread::hardware_concurrency() > 1};

}  // namespace

bool BackgroundPieceWriting() { return g_backgroundWriting.load(); }
void SetBackgroundPieceWriting(bool on) { g_backgroundWriting.store(on); }

void CutFileByInterval(const std::string& sourcePath, std::int32_t interval, const std::string& outputFolder,
                       CutterHost& host) {
  CutFile(sourcePath, CutRequest::Every(interval), outputFolder, host);
}

namespace {

// One deck's cut, in the phases a cut goes through: wait for the source,
// open it, plan the pieces, take slide after slide (carrying each one's
// background across and saving each finished piece), convert the pieces of
// a 97-2003 or OpenDocument deck back, close. Every step keeps its number;
// the phases only give the steps' order names.
class DeckCut {
 public:
  DeckCut(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder, CutterHost& host)
      : sourcePath_(sourcePath),
        request_(request),
        outputFolder_(outputFolder),
        host_(host),
        trap_(host, tags::kCutFileByInterval),
        byInterval_(request.by == CutRequest::By::Interval) {
    // A run over a folder reports many decks: each message names its own, and
    // a failure that recurs for every slide or piece is shown once.
    trap_.setDeck(GetFileName(sourcePath));
    trap_.collapseRepeats();
    trap_.setOutOfMemoryDescription("There is not enough memory to split this presentation");
  }

  CutPlan run() {
    if (!waitForSource()) {
      trap_.run(236, [&] { host_.bringToFront(); });
      trap_.finish();
      return std::move(plan_);
    }
    const bool opened = open();
    // A source that did not open is reported once (step 116); nothing of it
    // can be cut, so the call goes straight to closing.
    if (opened) cutOpenedDeck();
    close(opened);
    return std::move(plan_);
  }

 private:
  void busy() { host_.setBusyPointer(); }

  // 100, 102: wait until the source exists. A source that cannot be reached
  // (a folder on its path cannot be read or is no folder) is reported
  // instead: waiting would not change that. False: the host gave up waiting.
  bool waitForSource() {
    for (;;) {
      bool exists = false;
      const bool reachable = trap_.run(100, [&] {
        exists = FileExists(sourcePath_);
        if (const std::string why = exists ? std::string() : DescribeUnreachableFile(sourcePath_); !why.empty()) {
          throw Failure(FailureKind::CannotRead, why);
        }
      });
      if (exists) return true;
      bool keepWaiting = reachable;
      if (reachable) trap_.run(102, [&] { keepWaiting = host_.waitForSource(sourcePath_); });
      if (!keepWaiting) return false;
    }
  }

  // 106 to 126: the source's application and the pieces' application.
  bool open() {
    trap_.run(106, [&] { busy(); });
    trap_.run(108, [&] { source_.emplace(); });
    trap_.run(110, [&] { busy(); });
    trap_.run(112, [&] { busy(); });
    trap_.run(114, [&] { get(source_).setVisible(true); });
    // A 97-2003 or OpenDocument deck is opened as LibreOffice's conversion.
    office_.emplace(host_.pieceFormat(), host_.cancelFlag());
    const bool opened = trap_.run(116, [&] { get(source_).open(office_->openable(sourcePath_)); });
    // An every-N cut takes the slides in order: their checks begin while
    // the cut is planned.
    if (opened && byInterval_) checkAhead();
    for (const std::string& w : office_->takeWarnings()) {
      trap_.run(116, [&] { host_.warning(GetFileName(sourcePath_) + ": " + w); });
    }
    stamp_.emplace(sourcePath_);
    trap_.setAbandonCheck([&]() -> std::string {
      if (!stamp_->changedInPlace()) return {};
      return "The presentation was changed on disk while it was being split and can no longer be read; the rest "
             "of it is not split";
    });
    trap_.run(118, [&] { busy(); });
    trap_.run(120, [&] { pieceNumber_ = 1; });
    trap_.run(122, [&] { position_ = 1; });
    // The pieces' application shares the source's engine session, whose
    // clipboard carries each slide across; the session ends with the cut.
    trap_.run(124, [&] { target_.emplace(source_ ? source_->session() : nullptr); });
    trap_.run(126, [&] { taken_ = 0; });
    return opened;
  }

  // A cut that meets a failure leaving nothing more to do for this deck
  // (its slides cannot be listed, it can no longer be read, the output
  // folder is gone or full) passes straight on to closing.
  void cutOpenedDeck() {
    const Trap::Abandonable work(trap_);
    const bool planned = plan();
    // An every-N cut goes through the slides in order, each piece ending
    // after N of them or the last. Other cuts follow their plan.
    passes_ = byInterval_ || !planned ? PlanPasses{} : PassesOf(plan_);
    const size_t passes = !planned ? 0 : byInterval_ ? slides_.size() : passes_.slides.size();
    progressTotal_ = byInterval_ ? count_ : static_cast<std::int32_t>(passes);
    if (!byInterval_ && passes > 0) checkAhead(passes_.slides);
    for (size_t pass = 0; pass < passes && !trap_.abandoned(); ++pass) {
      if (host_.stopRequested()) {
        stopped_ = true;
        break;
      }
      takeSlide(pass);
    }
    while (!writing_.empty() && settleOldest(false)) {
    }
    convertBack();
  }

  // The slides checked on another core while this one cuts, from the
  // first (or those of the plan, 0-based, in its order); no step of the
  // cut's own: a slide checked ahead in vain is checked again when it is
  // copied, and says then what is wrong with it. A deck of a few slides
  // is cut before a thread would have helped.
  void checkAhead(const std::vector<size_t>& planned = {}) {
    constexpr int kFewSlides = 16;
    if (!BackgroundPieceWriting()) return;
    try {
      Presentation& p = get(source_).activePresentation();
      if (p.slideCount() < kFewSlides || (!planned.empty() && planned.size() < kFewSlides)) return;
      std::vector<int> order;
      if (planned.empty()) {
        for (int i = 1; i <= p.slideCount(); ++i) order.push_back(i);
      } else {
        for (const size_t index : planned) order.push_back(static_cast<int>(index) + 1);
      }
      p.checkSlidesAhead(order);
    } catch (...) {
    }
  }

  // 128, 130: the source's slides, and the plan that names every piece
  // before the first is written.
  bool plan() {
    trap_.runEssential(128, [&] { count_ = get(source_).activePresentation().slideCount(); });
    return trap_.runEssential(130, [&] {
      Presentation& p = get(source_).activePresentation();
      const int n = p.slideCount();
      slides_.reserve(static_cast<size_t>(n));
      for (int i = 1; i <= n; ++i) slides_.push_back(p.slide(i));
      // Every piece is named before the first is written: a link to a
      // slide that another piece holds then points at that piece's file.
      // Links between the pieces of a converted deck name the files as they
      // finally are (Deck-0002.pptx under --format pptx).
      plan_ = PlanCut(request_, sourcePath_, outputFolder_, n,
                      request_.by == CutRequest::By::Sections ? p.sections() : std::vector<Section>{}, &*office_);
      for (const PlannedPiece& planned : plan_.pieces) office_->planPiece(planned.path, planned.slides);
      if (target_) target_->setSiblingPieces(SiblingPiecesOf(plan_));
      std::vector<std::string> names;
      for (const PlannedPiece& planned : plan_.pieces) names.push_back(planned.path);
      if (std::string why = host_.claimPieces(sourcePath_, names); !why.empty()) {
        plan_.pieces.clear();
        // The names in the answer are the user's: its words cannot say what it is.
        throw DeckFatal(why == kClaimStopped ? FailureKind::Stopped : FailureKind::NameCollision, why);
      }
    });
  }

  // 132 to 224: one slide copied into the piece being put together, which
  // is saved when the slide is its last.
  void takeSlide(size_t pass) {
    Slide* slide = &slides_[byInterval_ ? pass : passes_.slides[pass]];
    std::optional<Slide> pasted;

    trap_.run(132, [&] { ++taken_; });
    const bool copied = trap_.run(134, [&] { get(slide).copy(); });
    if (position_ == 1) {  // 136
      trap_.run(138, [&] { piece_ = &get(target_).add(); });
    }
    // A slide that could not be copied is not pasted (the clipboard holds
    // another slide), and the steps after a failed copy or paste would
    // only fail as its consequences: one message says what went wrong.
    if (copied) trap_.run(140, [&] { pasted = get(piece_).paste(); });
    if (pasted) {
      ++pastedInPiece_;
      trap_.run(142, [&] { get(pasted).setDesign(get(slide).design()); });
      trap_.run(144, [&] { get(pasted).setColorScheme(get(slide).colorScheme()); });
      const bool followsMaster = trap_.test(
          146, [&] { return get(slide).followMasterBackground() != false; }, false);
      if (!followsMaster) carryBackground(*slide, *pasted);
    }
    trap_.run(212, [&] { pasted.reset(); });

    if (byInterval_ ? (position_ == request_.interval || taken_ >= count_) : passes_.endsPiece[pass]) endPiece();
    trap_.run(224, [&] { ++position_; });
    // The host's progress display is part of the pass's last step: a
    // failure there is reported like any other and the cut goes on.
    trap_.run(224, [&] { host_.slideTaken(taken_, progressTotal_); });
  }

  // 148 to 210: the background of a slide that does not follow its master,
  // set on the pasted slide as the source's fill has it.
  void carryBackground(Slide& slide, Slide& pasted) {
    std::optional<Fill> targetFill;
    auto sourceFill = [&] { return slide.backgroundFill(); };
    auto pastedFill = [&] { return pasted.backgroundFill(); };
    trap_.run(148, [&] { pasted.setFollowMasterBackground(false); });
    trap_.run(150, [&] { targetFill = pastedFill(); });
    trap_.run(152, [&] { get(targetFill).setVisible(sourceFill().visible()); });
    trap_.run(154, [&] { get(targetFill).setForeColor(sourceFill().foreColor()); });
    trap_.run(156, [&] {
      get(targetFill).setBackColor(sourceFill().backColor());
      targetFill.reset();
    });

    engine::FillType fillType{};
    const bool typed = trap_.run(158, [&] { fillType = sourceFill().type(); });
    if (!typed || fillType == engine::FillType::Textured) {
      engine::TextureType textureType{};
      const bool ok = trap_.run(160, [&] { textureType = sourceFill().textureType(); });
      if (!ok || textureType == engine::TextureType::Preset) {
        trap_.run(162, [&] { pastedFill().presetTextured(sourceFill().presetTexture()); });
      }
      // 164: a user-defined texture keeps what steps 152 to 156 set.
    } else if (fillType == engine::FillType::Solid) {
      // The source's own transparency, not 0: a see-through background
      // must stay see-through in the piece.
      trap_.run(168, [&] { pastedFill().setTransparency(sourceFill().transparency()); });
      trap_.run(170, [&] { pastedFill().solid(); });
    } else if (fillType == engine::FillType::Picture &&
               // The paste carries the picture fill across as it is: a
               // drawing of the slide would only give the same fill back,
               // after decoding and encoding the picture (most of a cut's
               // time when many slides show pictures). A failed test draws,
               // as the steps below always did.
               !trap_.test(
                   172, [&] { return pasted.showsBackgroundOf(slide); }, false)) {
      drawBackgroundPicture(slide, pasted);
    } else if (fillType == engine::FillType::Patterned) {
      trap_.run(196, [&] { pastedFill().patterned(sourceFill().pattern()); });
    } else if (fillType == engine::FillType::Gradient) {
      carryGradient(slide, pasted);
    }
  }

  // 174 to 192: the source slide drawn without its shapes, as the pasted
  // slide's background picture.
  void drawBackgroundPicture(Slide& slide, Slide& pasted) {
    Slide* ref = nullptr;
    auto picturePath = [&] { return pictures_.path() + "/" + std::to_string(slide.slideId()) + ".png"; };
    trap_.run(174, [&] { ref = &slide; });
    if (trap_.test(
            176, [&] { return get(ref).shapesCount() > 0; }, true)) {
      trap_.run(176, [&] { get(ref).setAllShapesVisible(false); });
    }
    bool masterShapes = false;
    trap_.run(178, [&] { masterShapes = slide.displayMasterShapes(); });
    trap_.run(180, [&] { slide.setDisplayMasterShapes(false); });
    trap_.run(182, [&] {
      get(ref).exportPicture(picturePath(), "PNG");
      ref = nullptr;
    });
    trap_.run(184, [&] { pasted.backgroundFill().userPicture(picturePath()); });
    trap_.run(186, [&] { DeleteFileQuietly(picturePath()); });
    trap_.run(188, [&] { ref = &slide; });
    trap_.run(190, [&] { slide.setDisplayMasterShapes(masterShapes); });
    if (trap_.test(
            192, [&] { return get(ref).shapesCount() > 0; }, true)) {
      trap_.run(192, [&] { get(ref).setAllShapesVisible(true); });
    }
  }

  // 200 to 210.
  void carryGradient(Slide& slide, Slide& pasted) {
    engine::GradientColorType colorType{};
    const bool ok = trap_.run(200, [&] { colorType = slide.backgroundFill().gradientColorType(); });
    if (!ok || colorType == engine::GradientColorType::TwoColors) {
      trap_.run(202, [&] {
        Fill f = slide.backgroundFill();
        pasted.backgroundFill().twoColorGradient(f.gradientStyle(), f.gradientVariant());
      });
    } else if (colorType == engine::GradientColorType::PresetColors) {
      trap_.run(206, [&] {
        Fill f = slide.backgroundFill();
        pasted.backgroundFill().presetGradient(f.gradientStyle(), f.gradientVariant(), f.presetGradientType());
      });
    } else if (colorType == engine::GradientColorType::OneColor) {
      trap_.run(210, [&] {
        Fill f = slide.backgroundFill();
        pasted.backgroundFill().oneColorGradient(f.gradientStyle(), f.gradientVariant(), f.gradientDegree());
      });
    }
  }

  // 214 to 222: the finished piece saved under the name the plan gave it,
  // and the next begun.
  void endPiece() {
    const PlannedPiece* piece = nullptr;
    const bool named = trap_.run(214, [&] {
      const PlannedPiece& planned = plan_.pieces.at(static_cast<std::size_t>(pieceNumber_ - 1));
      PathToSave(planned);
      piece = &planned;
    });
    // Without a name of its own the piece is not saved at all, rather
    // than over the previous piece's file. Nor is a piece none of whose
    // slides could be taken: each of them was reported already.
    if (named && pastedInPiece_ > 0) savePiece(*piece);
    trap_.run(218, [&] { get(target_).activePresentation().close(); });
    trap_.run(220, [&] { ++pieceNumber_; });
    trap_.run(222, [&] { position_ = 0; });
    pastedInPiece_ = 0;
  }

  // 216. Pieces are written while the next is put together, and reported
  // (saved, their warnings, or their failure, all at step 216) in the order
  // they were started: those written by the time the next is saved, the
  // oldest when the writer is full, the rest after the last slide.
  void savePiece(const PlannedPiece& piece) {
    const std::string& outputPath = piece.path;
    while (!writing_.empty() && (writer_.full() || writer_.oldestDone()) && settleOldest(false)) {
    }
    std::vector<std::string> warnings;
    bool inBackground = false;
    if (trap_.run(216, [&] {
          Presentation& saving = get(target_).activePresentation();
          inBackground = BackgroundPieceWriting() && plan_.pieces.size() > 1;
          if (inBackground) {
            saving.saveAsIn(writer_, office_->saveTarget(outputPath));
          } else {
            saving.saveAs(office_->saveTarget(outputPath));
            warnings = saving.takeWarnings();
          }
        })) {
      if (inBackground) {
        writing_.push_back(&piece);
      } else {
        reportSaved(piece, warnings);
      }
    }
  }

  void reportSaved(const PlannedPiece& piece, const std::vector<std::string>& warnings) {
    if (!office_->deferred()) trap_.run(216, [&] { host_.plannedPieceSaved(piece); });
    for (const std::string& w : warnings) {
      trap_.run(216, [&] { host_.warning(GetFileName(sourcePath_) + ": " + w); });
    }
  }

  // Returns false when the step is skipped (an abandoned cut): the piece is
  // settled after the cut's work. Once a failure has ended the cut, a piece
  // that fails as well was hit by that same fault and is not reported again.
  bool settleOldest(bool afterAbandon) {
    std::vector<std::string> warnings;
    bool ran = false;
    bool written = false;
    if (afterAbandon) {
      ran = true;
      try {
        warnings = writer_.settle();
        written = true;
      } catch (...) {
      }
    } else {
      written = trap_.run(216, [&] {
        ran = true;
        warnings = writer_.settle();
      });
    }
    if (!ran) return false;
    const PlannedPiece& piece = *writing_.front();
    writing_.pop_front();
    if (written) reportSaved(piece, warnings);
    return true;
  }

  // 216: the pieces of a converted deck go back to its format in one run;
  // one that does not come out is reported like a failed save. Each is
  // reported as soon as it is in place, for the host's progress.
  void convertBack() {
    OfficeRoundTrip::Outcome outcome;
    // A stopped cut converts nothing back: its private folder goes with it.
    const bool convertsBack = office_->deferred() && !stopped_;
    const int converting = static_cast<int>(plan_.pieces.size());
    if (convertsBack) trap_.run(216, [&] { host_.piecesConverted(0, converting); });
    int converted = 0;
    if (!stopped_) {
      trap_.run(216, [&] {
        outcome = office_->finish([&](const std::string& saved) {
          trap_.run(216, [&] { host_.plannedPieceSaved(plannedPieceAt(saved)); });
          if (convertsBack) {
            trap_.run(216, [&] { host_.piecesConverted(std::min(++converted, converting), converting); });
          }
        });
      });
    }
    if (convertsBack) trap_.run(216, [&] { host_.piecesConverted(converting, converting); });
    for (size_t i = 0; i < outcome.failures.size(); ++i) {
      const bool last = i + 1 == outcome.failures.size();
      trap_.run(216, [&] {
        const Failure& failure = outcome.failures[i];
        if (last && outcome.ended) throw DeckFatal(KindOf(failure), failure.what());
        throw failure;
      });
    }
  }

  // The plan's piece that LibreOffice put in place as `finalPath`.
  const PlannedPiece& plannedPieceAt(const std::string& finalPath) const {
    for (const PlannedPiece& piece : plan_.pieces) {
      if (piece.path == finalPath) return piece;
    }
    throw Failure(FailureKind::Other, "No piece was planned as " + finalPath);
  }

  // 228 to 236. A cut abandoned while pieces were being written still
  // reports those that were written.
  void close(bool opened) {
    while (!writing_.empty()) settleOldest(true);
    trap_.run(228, [&] { get(target_).quit(); });
    if (opened) trap_.run(230, [&] { get(source_).activePresentation().close(); });
    trap_.run(232, [&] { get(source_).quit(); });
    trap_.run(236, [&] { host_.bringToFront(); });
    trap_.finish();
  }

  const std::string& sourcePath_;
  const CutRequest& request_;
  const std::string& outputFolder_;
  CutterHost& host_;
  Trap trap_;
  const bool byInterval_;
  CutPlan plan_;
  std::optional<Application> source_;
  std::optional<Application> target_;
  std::optional<OfficeRoundTrip> office_;
  std::optional<SourceStamp> stamp_;
  std::int32_t pieceNumber_ = 1;
  std::int32_t position_ = 1;
  std::int32_t taken_ = 0;
  std::int32_t count_ = 0;
  std::vector<Slide> slides_;
  PlanPasses passes_;
  std::int32_t progressTotal_ = 0;
  Presentation* piece_ = nullptr;  // the piece being put together
  int pastedInPiece_ = 0;          // slides the piece being put together holds
  bool stopped_ = false;
  PrivateFolder pictures_;
  engine::PieceWriter writer_;
  std::deque<const PlannedPiece*> writing_;  // the plan's pieces being written, oldest first
};

}  // namespace

CutPlan CutFile(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder,
                CutterHost& host) {
  return DeckCut(sourcePath, request, outputFolder, host).run();
}

CutPlan PlanFileCut(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder,
                    PieceFormat format) {
  if (!FileExists(sourcePath)) throw Failure(FailureKind::MissingFile, "The file " + sourcePath + " does not exist");
  OfficeRoundTrip office(format);
  engine::Application app;
  engine::Presentation& source = app.open(office.openable(sourcePath));
  const std::int32_t count = source.slideCount();
  std::vector<Section> sections;
  if (request.by == CutRequest::By::Sections) sections = source.sections();
  CutPlan plan = PlanCut(request, sourcePath, outputFolder, count, sections, &office);
  app.quit();
  return plan;
}

}  // namespace orvanta
