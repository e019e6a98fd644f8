#pragma once
// A presentation opened from a file or made empty: its slides, the paste
// of a copied slide, and saving it as a piece.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "slide.h"

namespace orvanta {
struct Section;
}  // namespace orvanta

namespace orvanta::engine {

class Application;
class Deck;
class PieceWriter;
class SlideData;

class Presentation {
 public:
  ~Presentation();
  int slideCount() const;
  // The sections of an opened presentation, in order, as its file lists
  // them; none when it has none. A slide named by two sections belongs to
  // the first; ids of no slide are passed over. Fails for a presentation
  // that was not opened from a file.
  std::vector<Section> sections() const;
  Slide slide(int index1) const;  // 1-based
  // Has the slides numbered `order` (1-based, in the order they will be
  // copied) checked on a thread of its own, ahead of their copying; a
  // presentation not opened from a file has nothing to check.
  void checkSlidesAhead(const std::vector<int>& order) const;
  // Appends the clipboard's slide and returns it.
  Slide paste();
  // Folder of the presentation's file without a final separator; empty for
  // one never saved.
  std::string path() const;
  // Writes the presentation as the format that the name's extension asks
  // for, replacing an existing file only once the new one is complete.
  void saveAs(const std::string& fileName);
  // The same save, with the writing of the file handed to `writer`, which
  // carries it out while the caller goes on; `writer.settle()` tells how it
  // ended and gives the warnings that takeWarnings() gives after saveAs.
  void saveAsIn(PieceWriter& writer, const std::string& fileName);
  // What the last saveAs left out because the source lacks it ("slide 3:
  // missing part /ppt/media/image9.png"); the list is handed over once.
  std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }
  void close();
  bool isClosed() const { return closed_; }

 private:
  friend class Application;
  Presentation(Application* app) : app_(app) {}
  void ensureOpen() const;
  void checkSavable(const std::string& fileName) const;

  Application* app_;
  std::shared_ptr<const Deck> deck_;  // source of this presentation's slides
  std::vector<std::shared_ptr<SlideData>> slides_;
  std::string file_;
  std::vector<std::string> warnings_;
  bool closed_ = false;
};

}  // namespace orvanta::engine
