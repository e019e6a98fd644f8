/*
 * Holds the state one engine session keeps between calls. It keeps a path-keyed map of exported
 * background pictures and a short most-recently-used list of drawings, keyed by deck and key.
 * Session::of reaches a session only through the deck's weak pointer. fileIdentity builds the
 * string that a caller stores with rememberExport and later hands to findExport, so that a file
 * rewritten since the export no longer matches.
 */
#include "session.h"

#include <sys/stat.h>

#include "error_trap.h"

namespace orvanta::engine {

namespace {

// Two drawings: slides that share a background picture usually follow one
// another, and a drawing is the size of a whole slide's pixels.
constexpr std::size_t kDrawingsKept = 2;

}  // namespace

std::shared_ptr<Session> Session::of(const Deck& deck) {
  std::shared_ptr<Session> session = deck.session.lock();
  // The weak pointer has expired once every owner of the session has let go of it.
  if (!session) throw Failure("The presentation application has quit");
  return session;
}

void Session::rememberExport(const std::string& path, ExportedBackground e) { exports_[path] = std::move(e); }

const ExportedBackground* Session::findExport(const std::string& path, const std::string& digest) const {
  auto it = exports_.find(path);
  // An empty digest never matches, so a file that fileIdentity could not examine is never taken
  // for an export.
  if (it == exports_.end() || digest.empty() || it->second.fileDigest != digest) return nullptr;
  return &it->second;
}

const QByteArray* Session::cachedDrawing(const std::shared_ptr<const Deck>& deck, const std::string& key) {
  for (auto it = drawings_.begin(); it != drawings_.end(); ++it) {
    if (it->deck.lock() == deck && it->key == key) {
      // splice moves the hit to the front without copying its PNG. The list therefore stays
      // ordered by use, and keepDrawing's pop_back drops the drawing used longest ago.
      drawings_.splice(drawings_.begin(), drawings_, it);
      return &drawings_.front().png;
    }
  }
  return nullptr;
}

void Session::keepDrawing(const std::shared_ptr<const Deck>& deck, const std::string& key, const QByteArray& png) {
  drawings_.push_front(CachedDrawing{deck, key, png});
  // With kDrawingsKept at 2, keeping a third drawing drops the least recently used one.
  if (drawings_.size() > kDrawingsKept) drawings_.pop_back();
}

std::string fileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Example: device 2049, inode 131, size 5120 and mtime 17 s plus 5 ns give "2049:131:5120:17.5".
  // Nanoseconds are not zero-padded. Any change in these values, such as a rewrite that changes
  // the time or size, gives a different string.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace orvanta::engine
