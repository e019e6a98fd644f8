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

#include "background_writer.h"
#include "engine.h"
#include "file_checks.h"
#include "naming.h"
#include "office_conversion.h"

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
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  const std::string& path() {
    if (path_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-XXXXXX").string();
      if (!mkdtemp(pattern.data())) throw Failure("A temporary folder cannot be created in " + pattern);
      path_ = pattern;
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

// The piece's full name. A source name without an extension gives no piece
// name at all, so nothing of that deck can be saved.
std::string PieceName(const std::string& sourcePath, std::int32_t pieceNumber, const std::string& outputFolder) {
  try {
    return CollapseDoubledSeparators(outputFolder + GetFileName(BuildOutputName(sourcePath, pieceNumber)));
  } catch (const Failure& e) {
    if (GetFileName(sourcePath).find('.') != std::string::npos) throw;
    throw DeckFatal(std::string(e.what()) +
                    ": the file name has no extension (such as .pptx), so its pieces cannot be named; the "
                    "presentation is not split");
  }
}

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

CutPlan CutFile(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder,
                CutterHost& host) {
  Trap trap(host, tags::kCutFileByInterval);
  // A run over a folder reports many decks: each message names its own, and
  // a failure that recurs for every slide or piece is shown once.
  trap.setDescriptionPrefix(GetFileName(sourcePath) + ": ");
  trap.collapseRepeats();
  const std::int32_t interval = request.interval;
  const bool byInterval = request.by == CutRequest::By::Interval;
  CutPlan plan;
  auto busy = [&] { host.setBusyPointer(); };

  // 100, 102: wait until the source exists. A source that cannot be reached
  // (a folder on its path cannot be read or is no folder) is reported
  // instead: waiting would not change that.
  for (;;) {
    bool exists = false;
    const bool reachable = trap.run(100, [&] {
      exists = FileExists(sourcePath);
      if (const std::string why = exists ? std::string() : DescribeUnreachableFile(sourcePath); !why.empty()) {
        throw Failure(why);
      }
    });
    if (exists) break;
    bool keepWaiting = reachable;
    if (reachable) trap.run(102, [&] { keepWaiting = host.waitForSource(sourcePath); });
    if (!keepWaiting) {
      trap.run(236, [&] { host.bringToFront(); });
      trap.finish();
      return plan;
    }
  }

  std::optional<Application> source;
  std::optional<Application> target;
  trap.run(106, busy);
  trap.run(108, [&] { source.emplace(); });
  trap.run(110, busy);
  trap.run(112, busy);
  trap.run(114, [&] { get(source).setVisible(true); });
  // A 97-2003 or OpenDocument deck is opened as LibreOffice's conversion.
  OfficeRoundTrip office(host.pieceFormat());
  const bool opened = trap.run(116, [&] { get(source).open(office.openable(sourcePath)); });
  for (const std::string& w : office.takeWarnings()) {
    trap.run(116, [&] { host.warning(GetFileName(sourcePath) + ": " + w); });
  }
  const SourceStamp stamp(sourcePath);
  trap.setAbandonCheck([&]() -> std::string {
    if (!stamp.changedInPlace()) return {};
    return "The presentation was changed on disk while it was being split and can no longer be read; the rest of "
           "it is not split";
  });
  trap.run(118, busy);
  std::int32_t pieceNumber = 1;
  std::int32_t position = 1;
  trap.run(120, [&] { pieceNumber = 1; });
  trap.run(122, [&] { position = 1; });
  // The pieces' application shares the source's engine session, whose
  // clipboard carries each slide across; the session ends with the cut.
  trap.run(124, [&] { target.emplace(source ? source->session() : nullptr); });
  std::int32_t taken = 0;
  trap.run(126, [&] { taken = 0; });

  PrivateFolder pictures;
  // Pieces are written while the next is put together, and reported
  // (saved, their warnings, or their failure, all at step 216) in the order
  // they were started: the oldest when the writer is full, the rest after
  // the last slide.
  engine::PieceWriter writer;
  std::deque<std::string> writing;  // output paths of the pieces being written, oldest first
  auto reportSaved = [&](const std::string& outputPath, const std::vector<std::string>& warnings) {
    if (!office.deferred()) trap.run(216, [&] { host.pieceSaved(outputPath); });
    for (const std::string& w : warnings) trap.run(216, [&] { host.warning(GetFileName(sourcePath) + ": " + w); });
  };
  // Returns false when the step is skipped (an abandoned cut): the piece is
  // settled after the cut's work. Once a failure has ended the cut, a piece
  // that fails as well was hit by that same fault and is not reported again.
  auto settleOldest = [&](bool afterAbandon) {
    std::vector<std::string> warnings;
    bool ran = false;
    bool written = false;
    if (afterAbandon) {
      ran = true;
      try {
        warnings = writer.settle();
        written = true;
      } catch (...) {
      }
    } else {
      written = trap.run(216, [&] {
        ran = true;
        warnings = writer.settle();
      });
    }
    if (!ran) return false;
    const std::string outputPath = std::move(writing.front());
    writing.pop_front();
    if (written) reportSaved(outputPath, warnings);
    return true;
  };

  // A source that did not open is reported once (step 116); nothing of it
  // can be cut, so the call goes straight to closing. So does a cut that
  // meets a failure leaving nothing more to do for this deck: its slides
  // cannot be listed, it can no longer be read, the output folder is gone or
  // full.
  if (opened) {
    const Trap::Abandonable work(trap);
    std::int32_t count = 0;
    trap.runEssential(128, [&] { count = get(source).activePresentation().slideCount(); });

    std::vector<Slide> slides;
    const bool enumerated = trap.runEssential(130, [&] {
      Presentation& p = get(source).activePresentation();
      const int n = p.slideCount();
      slides.reserve(static_cast<size_t>(n));
      for (int i = 1; i <= n; ++i) slides.push_back(p.slide(i));
      // Every piece is named before the first is written: a link to a
      // slide that another piece holds then points at that piece's file.
      plan = PlanCut(request, sourcePath, outputFolder, n,
                     request.by == CutRequest::By::Sections ? p.sections() : std::vector<engine::Section>{});
      // Links between the pieces of a converted deck name the files as they
      // finally are (Deck-0002.pptx under --format pptx).
      for (PlannedPiece& planned : plan.pieces) {
        if (!planned.path.empty()) planned.path = office.pieceName(planned.path);
        office.planPiece(planned.path, planned.slides);
      }
      if (target) target->setSiblingPieces(SiblingPiecesOf(plan));
      std::vector<std::string> names;
      for (const PlannedPiece& planned : plan.pieces) names.push_back(planned.path);
      if (std::string why = host.claimPieces(sourcePath, names); !why.empty()) {
        plan.pieces.clear();
        throw DeckFatal(why);
      }
    });
    // An every-N cut goes through the slides in order, each piece ending
    // after N of them or the last. Other cuts follow their plan.
    const PlanPasses planned = byInterval || !enumerated ? PlanPasses{} : PassesOf(plan);
    const size_t passes = !enumerated ? 0 : byInterval ? slides.size() : planned.slides.size();
    const std::int32_t progressTotal = byInterval ? count : static_cast<std::int32_t>(passes);
    Presentation* piece = nullptr;

    bool stopped = false;
    int pastedInPiece = 0;  // slides the piece being put together holds
    for (size_t pass = 0; pass < passes && !trap.abandoned(); ++pass) {
      if (host.stopRequested()) {
        stopped = true;
        break;
      }
      Slide* slide = &slides[byInterval ? pass : planned.slides[pass]];
      std::optional<Slide> pasted;

      trap.run(132, [&] { ++taken; });
      const bool copied = trap.run(134, [&] { get(slide).copy(); });
      if (position == 1) {  // 136
        trap.run(138, [&] { piece = &get(target).add(); });
      }
      // A slide that could not be copied is not pasted (the clipboard holds
      // another slide), and the steps after a failed copy or paste would
      // only fail as its consequences: one message says what went wrong.
      if (copied) trap.run(140, [&] { pasted = get(piece).paste(); });
      if (pasted) {
        ++pastedInPiece;
        trap.run(142, [&] { get(pasted).setDesign(get(slide).design()); });
        trap.run(144, [&] { get(pasted).setColorScheme(get(slide).colorScheme()); });
        const bool followsMaster = trap.test(
            146, [&] { return get(slide).followMasterBackground() != false; }, false);
        if (!followsMaster) {
          std::optional<Fill> targetFill;
          auto sourceFill = [&] { return get(slide).backgroundFill(); };
          auto pastedFill = [&] { return get(pasted).backgroundFill(); };
          trap.run(148, [&] { get(pasted).setFollowMasterBackground(false); });
          trap.run(150, [&] { targetFill = pastedFill(); });
          trap.run(152, [&] { get(targetFill).setVisible(sourceFill().visible()); });
          trap.run(154, [&] { get(targetFill).setForeColor(sourceFill().foreColor()); });
          trap.run(156, [&] {
            get(targetFill).setBackColor(sourceFill().backColor());
            targetFill.reset();
          });

          engine::FillType fillType{};
          const bool typed = trap.run(158, [&] { fillType = sourceFill().type(); });
          if (!typed || fillType == engine::FillType::Textured) {
            engine::TextureType textureType{};
            const bool ok = trap.run(160, [&] { textureType = sourceFill().textureType(); });
            if (!ok || textureType == engine::TextureType::Preset) {
              trap.run(162, [&] { pastedFill().presetTextured(sourceFill().presetTexture()); });
            }
            // 164: a user-defined texture keeps what steps 152 to 156 set.
          } else if (fillType == engine::FillType::Solid) {
            // The source's own transparency, not 0: a see-through background
            // must stay see-through in the piece.
            trap.run(168, [&] { pastedFill().setTransparency(sourceFill().transparency()); });
            trap.run(170, [&] { pastedFill().solid(); });
          } else if (fillType == engine::FillType::Picture &&
                     // The paste carries the picture fill across as it is: a
                     // drawing of the slide would only give the same fill back,
                     // after decoding and encoding the picture (most of a
                     // cut's time when many slides show pictures). A failed
                     // test draws, as the steps below always did.
                     !trap.test(
                         172, [&] { return get(pasted).showsBackgroundOf(get(slide)); }, false)) {
            Slide* ref = nullptr;
            auto picturePath = [&] { return pictures.path() + "/" + std::to_string(get(slide).slideId()) + ".png"; };
            trap.run(174, [&] { ref = &get(slide); });
            if (trap.test(
                    176, [&] { return get(ref).shapesCount() > 0; }, true)) {
              trap.run(176, [&] { get(ref).setAllShapesVisible(false); });
            }
            bool masterShapes = false;
            trap.run(178, [&] { masterShapes = get(slide).displayMasterShapes(); });
            trap.run(180, [&] { get(slide).setDisplayMasterShapes(false); });
            trap.run(182, [&] {
              get(ref).exportPicture(picturePath(), "PNG");
              ref = nullptr;
            });
            trap.run(184, [&] { pastedFill().userPicture(picturePath()); });
            trap.run(186, [&] { DeleteFileQuietly(picturePath()); });
            trap.run(188, [&] { ref = &get(slide); });
            trap.run(190, [&] { get(slide).setDisplayMasterShapes(masterShapes); });
            if (trap.test(
                    192, [&] { return get(ref).shapesCount() > 0; }, true)) {
              trap.run(192, [&] { get(ref).setAllShapesVisible(true); });
            }
            ref = nullptr;
          } else if (fillType == engine::FillType::Patterned) {
            trap.run(196, [&] { pastedFill().patterned(sourceFill().pattern()); });
          } else if (fillType == engine::FillType::Gradient) {
            engine::GradientColorType colorType{};
            const bool ok = trap.run(200, [&] { colorType = sourceFill().gradientColorType(); });
            if (!ok || colorType == engine::GradientColorType::TwoColors) {
              trap.run(202, [&] {
                Fill f = sourceFill();
                pastedFill().twoColorGradient(f.gradientStyle(), f.gradientVariant());
              });
            } else if (colorType == engine::GradientColorType::PresetColors) {
              trap.run(206, [&] {
                Fill f = sourceFill();
                pastedFill().presetGradient(f.gradientStyle(), f.gradientVariant(), f.presetGradientType());
              });
            } else if (colorType == engine::GradientColorType::OneColor) {
              trap.run(210, [&] {
                Fill f = sourceFill();
                pastedFill().oneColorGradient(f.gradientStyle(), f.gradientVariant(), f.gradientDegree());
              });
            }
          }
        }
      }
      trap.run(212, [&] { pasted.reset(); });

      if (byInterval ? (position == interval || taken >= count) : planned.endsPiece[pass]) {
        std::string outputPath;
        const bool named =
            trap.run(214, [&] { outputPath = office.pieceName(PieceName(sourcePath, pieceNumber, outputFolder)); });
        // Without a name of its own the piece is not saved at all, rather
        // than over the previous piece's file. Nor is a piece none of whose
        // slides could be taken: each of them was reported already.
        if (named && pastedInPiece > 0) {
          while (writer.full() && settleOldest(false)) {
          }
          std::vector<std::string> warnings;
          bool inBackground = false;
          if (trap.run(216, [&] {
                Presentation& saving = get(target).activePresentation();
                inBackground = BackgroundPieceWriting() && plan.pieces.size() > 1;
                if (inBackground) {
                  saving.saveAsIn(writer, office.saveTarget(outputPath));
                } else {
                  saving.saveAs(office.saveTarget(outputPath));
                  warnings = saving.takeWarnings();
                }
              })) {
            if (inBackground) {
              writing.push_back(outputPath);
            } else {
              reportSaved(outputPath, warnings);
            }
          }
        }
        trap.run(218, [&] { get(target).activePresentation().close(); });
        trap.run(220, [&] { ++pieceNumber; });
        trap.run(222, [&] { position = 0; });
        pastedInPiece = 0;
      }
      trap.run(224, [&] { ++position; });
      // The host's progress display is part of the pass's last step: a
      // failure there is reported like any other and the cut goes on.
      trap.run(224, [&] { host.slideTaken(taken, progressTotal); });
    }
    while (!writing.empty() && settleOldest(false)) {
    }
    // The pieces of a converted deck go back to its format in one run; one
    // that does not come out is reported like a failed save.
    // Each is reported as soon as it is in place, for the host's progress.
    OfficeRoundTrip::Outcome outcome;
    // A stopped cut converts nothing back: its private folder goes with it.
    const bool convertsBack = office.deferred() && !stopped;
    const int converting = static_cast<int>(plan.pieces.size());
    if (convertsBack) trap.run(216, [&] { host.piecesConverted(0, converting); });
    int converted = 0;
    if (!stopped) {
      trap.run(216, [&] {
        outcome = office.finish([&](const std::string& saved) {
          trap.run(216, [&] { host.pieceSaved(saved); });
          if (convertsBack) trap.run(216, [&] { host.piecesConverted(std::min(++converted, converting), converting); });
        });
      });
    }
    if (convertsBack) trap.run(216, [&] { host.piecesConverted(converting, converting); });
    for (size_t i = 0; i < outcome.failures.size(); ++i) {
      const bool last = i + 1 == outcome.failures.size();
      trap.run(216, [&] {
        if (last && outcome.ended) throw DeckFatal(outcome.failures[i]);
        throw Failure(outcome.failures[i]);
      });
    }
  }

  // A cut abandoned while pieces were being written still reports those
  // that were written.
  while (!writing.empty()) settleOldest(true);

  trap.run(228, [&] { get(target).quit(); });
  if (opened) trap.run(230, [&] { get(source).activePresentation().close(); });
  trap.run(232, [&] { get(source).quit(); });
  trap.run(236, [&] { host.bringToFront(); });
  trap.finish();
  return plan;
}

}  // namespace orvanta
