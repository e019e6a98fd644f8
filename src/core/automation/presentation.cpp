// A presentation: an opened source, or a piece being put together and saved.

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "application.h"
#include "cut_plan.h"
#include "error_trap.h"
#include "presentation_writer.h"
#include "session.h"
#include "slide_data.h"

namespace orvanta::engine {

Presentation::~Presentation() = default;

void Presentation::ensureOpen() const {
  if (closed_) throw Failure("The presentation has been closed");
}

int Presentation::slideCount() const {
  ensureOpen();
  return static_cast<int>(slides_.size());
}

Slide Presentation::slide(int index1) const {
  ensureOpen();
  if (index1 < 1 || index1 > static_cast<int>(slides_.size())) {
    throw Failure("Slide number " + std::to_string(index1) + " is out of range");
  }
  return Slide(slides_[static_cast<size_t>(index1 - 1)]);
}

void Presentation::checkSlidesAhead(const std::vector<int>& order) const {
  ensureOpen();
  if (!deck_) return;
  std::vector<std::string> parts;
  parts.reserve(order.size());
  for (const int index1 : order) {
    if (index1 >= 1 && index1 <= static_cast<int>(slides_.size())) parts.push_back(slides_[index1 - 1]->part);
  }
  deck_->checkSlidesAhead(std::move(parts));
}

Slide Presentation::paste() {
  ensureOpen();
  std::shared_ptr<SlideData> clip = app_->session_->clipboard;
  if (!clip) throw Failure("The clipboard holds no slide to paste");
  if (deck_ && deck_ != clip->deck) {
    throw Failure("Slides of different presentations cannot be combined in one presentation");
  }
  // Releasable like the source's slides: a piece of many slides keeps only
  // the last few parsed. Checked now (once per cut for a slide carried as
  // it is) so that a damaged slide or a broken chain to its master fails at
  // the paste, not later at the save.
  std::shared_ptr<SlideData> copy = clip->snapshot(true);
  copy->check();  // a slide without content is no slide to write, however it parses
  const Deck& deck = *copy->deck;
  deck.themeOfMaster(deck.masterOfLayout(deck.layoutOfSlide(copy->part)));
  if (!deck_) deck_ = clip->deck;
  slides_.push_back(std::move(copy));
  return Slide(slides_.back());
}

std::string Presentation::path() const {
  ensureOpen();
  if (file_.empty()) return {};
  std::filesystem::path p = std::filesystem::absolute(file_).parent_path();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void Presentation::checkSavable(const std::string& fileName) const {
  ensureOpen();
  if (!formatForFileName(fileName)) {
    throw Failure(FailureKind::Other,
                  "Cannot save \"" + fileName +
                      "\": presentations can be saved as .pptx, .pptm, .ppsx, .ppsm, .potx or .potm only");
  }
  if (!deck_ || slides_.empty()) throw Failure("The presentation holds no slides; there is nothing to save");
}

void Presentation::saveAs(const std::string& fileName) {
  checkSavable(fileName);
  std::vector<std::string> warnings;
  writePresentation(*deck_, slides_, fileName, warnings, app_ ? app_->siblings_.get() : nullptr);
  warnings_ = std::move(warnings);
  file_ = fileName;
}

void Presentation::saveAsIn(PieceWriter& writer, const std::string& fileName) {
  checkSavable(fileName);
  writer.start(deck_, planPresentation(*deck_, slides_, fileName, app_ ? app_->siblings_.get() : nullptr));
  warnings_.clear();
  file_ = fileName;
}

void Presentation::close() {
  ensureOpen();
  closed_ = true;
  slides_.clear();
  deck_.reset();
  if (app_) app_->forget(this);
}

// The sections of the presentation as opened, by slide number.
std::vector<Section> Presentation::sections() const {
  ensureOpen();
  // The source's sections speak of the source's slides: they describe this
  // presentation only while it holds those very slides in their order.
  bool asOpened = deck_ && slides_.size() == deck_->slides.size();
  for (std::size_t i = 0; asOpened && i < slides_.size(); ++i) asOpened = slides_[i]->part == deck_->slides[i].part;
  if (!asOpened) throw Failure("Only a presentation opened from a file can tell its sections");
  std::unordered_map<std::uint32_t, std::int32_t> numberOfId;
  for (std::size_t i = 0; i < deck_->slides.size(); ++i) {
    numberOfId.emplace(deck_->slides[i].id, static_cast<std::int32_t>(i + 1));
  }
  std::vector<Section> sections;
  std::unordered_set<std::int32_t> placed;
  for (const Deck::SectionSlides& listed : deck_->sectionSlides()) {
    Section section;
    section.name = listed.name;
    for (const std::uint32_t id : listed.slideIds) {
      auto it = numberOfId.find(id);
      if (it != numberOfId.end() && placed.insert(it->second).second) section.slides.push_back(it->second);
    }
    std::sort(section.slides.begin(), section.slides.end());
    sections.push_back(std::move(section));
  }
  return sections;
}

}  // namespace orvanta::engine
