#pragma once
// What one engine instance remembers between calls: the slide clipboard,
// the pictures it exported from slide backgrounds, and its latest drawings
// of background pictures. The Applications of one cut share one session
// (as every Application object of a program shares the one running office
// suite), and it ends with the last of them, together with every source
// deck it still refers to.

#include <QByteArray>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "slide_data.h"

namespace orvanta::engine {

// A picture that the engine exported from a slide's background. Embedding
// the very same file again carries the source's own picture fill across
// instead of a re-encoded copy.
struct ExportedBackground {
  std::string fileDigest;  // identity of the written file (see fileIdentity)
  std::weak_ptr<const Deck> deck;
  std::string slidePart;
  std::string bgXml;  // serialized p:bg of the source slide at export time
};

class Session {
 public:
  // The session of the Application that opened `deck`; fails once that
  // Application and every other sharing its session are gone.
  static std::shared_ptr<Session> of(const Deck& deck);

  // The slide that Slide::copy() put here last; Presentation::paste() takes
  // a copy of it.
  std::shared_ptr<SlideData> clipboard;

  void rememberExport(const std::string& path, ExportedBackground e);
  // The export written at `path`, if the file there is still that export.
  const ExportedBackground* findExport(const std::string& path, const std::string& digest) const;

  // A drawing of a background picture, kept for the next slide that shows
  // the same fill, so that each picture is decoded and encoded once.
  const QByteArray* cachedDrawing(const std::shared_ptr<const Deck>& deck, const std::string& key);
  void keepDrawing(const std::shared_ptr<const Deck>& deck, const std::string& key, const QByteArray& png);

 private:
  std::map<std::string, ExportedBackground> exports_;  // by file path
  struct CachedDrawing {
    std::weak_ptr<const Deck> deck;
    std::string key;
    QByteArray png;
  };
  std::list<CachedDrawing> drawings_;  // most recently used first
};

// Cheap identity of a file as it stands: device, inode, size and time of
// last change; "" when the file cannot be examined.
std::string fileIdentity(const std::string& path);

}  // namespace orvanta::engine
