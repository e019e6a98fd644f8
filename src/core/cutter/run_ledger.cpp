/*
 * Keeps the claims a run makes on piece names, so that no deck of the run writes a piece over one
 * another deck took, over a deck listed to be split, or over a piece another live run holds in the
 * same output folder. Within the process, claims_ maps a folder key and file name to the deck that
 * took it, and claim() serves decks in index order, each waiting until all earlier indices have
 * settled. Across processes, each output folder holds one claims file per run, locked by that run
 * while it lives; those files are read and written only under a lock on the folder itself.
 */
#include "run_ledger.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "cutter.h"
#include "error_trap.h"
#include "office_process.h"

namespace orvanta {

namespace {

// Device and inode number, so two paths to one file give one string, such as "2049-131074".
std::string Identity(const struct stat& st) { return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino); }

std::string FolderOf(const std::string& piece) {
  const std::filesystem::path p(piece);
  // A bare name such as "Deck-0001.pptx" lies in the current folder, ".".
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// The folder's identity, so that two spellings of one output folder ("out",
// "./out/", a link to it) meet; its absolute spelling when it is not there.
std::string FolderKey(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return Identity(st);
  return std::filesystem::absolute(folder).lexically_normal().string();
}

std::string PieceName(const std::string& piece) { return std::filesystem::path(piece).filename().string(); }

// Ends every refusal message, whichever check refused the deck.
const std::string kAvoid = ". Nothing of this presentation is split; to keep both, split it into another output folder";

std::string CollisionWith(const std::string& piece, const std::string& deck) {
  return "Its piece " + piece + " would replace the piece of the same name of " + deck +
         ", written earlier in this run" + kAvoid;
}

// ".orvanta-claims-" and six letters or digits: a name only a ledger gives.
constexpr const char* kClaimsMark = ".orvanta-claims-";
constexpr std::size_t kRandomLength = 6;

bool IsClaimsName(const std::string& name) {
  const std::size_t mark = std::strlen(kClaimsMark);
  // Exactly the mark and kRandomLength characters; any other name in the folder, even one starting
  // with the mark, is never opened or removed.
  if (name.size() != mark + kRandomLength || name.compare(0, mark, kClaimsMark) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string RandomClaimsName() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // sizeof counts the terminating null, so indices run 0 to 61 over the 62 characters.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string name = kClaimsMark;
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kAlphabet[pick(generator)];
  return name;
}

// An output folder held exclusively by this run while it reads and writes
// the claims kept in it; released when this goes.
class LockedFolder {
 public:
  // Opens the folder itself and takes an exclusive flock on it, retrying after a signal; any other
  // failure, or a failed open, leaves fd_ at -1, which callers treat as a folder that is not
  // there.
  explicit LockedFolder(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~LockedFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, so the descriptor is closed once.
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried; an error or end of file returns what was read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A failed or empty write gives false; a partial write goes on from where it stopped.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The piece names (to the deck paths that took them) that other live runs
// hold in the locked folder `dir`, this run's own claims file `own` aside.
// The claims files of runs that are gone are removed on the way.
std::map<std::string, std::string> LiveClaims(int dir, ino_t own) {
  std::map<std::string, std::string> held;
  // Lists through a duplicate because closedir closes the descriptor it was given, while dir
  // belongs to the LockedFolder.
  const int listingFd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
  if (!listing) {
    if (listingFd >= 0) ::close(listingFd);
    return held;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsClaimsName(name)) continue;
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO of that name from blocking the open.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    struct stat named {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino == own) {
      ::close(fd);
      continue;
    }
    // Not waiting: a live run holds its file's lock for its whole life and would block here. The
    // file is removed only if its name still leads to the file just opened.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds it: its run is gone.
      if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino) {
        ::unlinkat(dir, name.c_str(), 0);
      }
    } else {
      const std::string text = ReadAll(fd);
      // Records are deck path, NUL, piece name, NUL; a tail lacking either NUL is ignored.
      // "/d/A.pptx\0A-0001.pptx\0" maps A-0001.pptx to /d/A.pptx, and emplace keeps the first deck
      // of a name given twice.
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t deckEnd = text.find('\0', at);
        const std::size_t pieceEnd = deckEnd == std::string::npos ? deckEnd : text.find('\0', deckEnd + 1);
        if (pieceEnd == std::string::npos) break;
        held.emplace(text.substr(deckEnd + 1, pieceEnd - deckEnd - 1), text.substr(at, deckEnd - at));
        at = pieceEnd + 1;
      }
    }
    ::close(fd);
  }
  ::closedir(listing);
  return held;
}

// A new claims file in the locked folder `dir`, locked before any other run
// can look at it (they look only under the folder's lock).
int CreateClaimsFile(int dir, const std::string& folder, std::string& path) {
  // A name already taken is tried again, up to 100 times; any other open error stops the loop and
  // throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = RandomClaimsName();
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    ::flock(fd, LOCK_EX);
    // Kept absolute so the destructor reaches the file whatever the working folder is then.
    path = (std::filesystem::absolute(folder) / name).string();
    RegisterPrivateFolder(path);
    return fd;
  }
  throw Failure(FailureKind::CannotWrite,
                "The run's claims on piece names cannot be kept in " + folder + " (" + std::strerror(errno) + ")");
}

}  // namespace

// One settled flag per deck index, all unset; a deck that is missing or not a regular file is not
// listed.
RunLedger::RunLedger(const std::vector<std::string>& decks) : planned_(decks.size(), false) {
  for (const std::string& deck : decks) {
    struct stat st {};
    if (::stat(deck.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The same file listed twice is one listed file.
    listed_.emplace(Identity(st), deck);
  }
}

RunLedger::~RunLedger() {
  for (auto& [key, claims] : folders_) {
    const std::string folder = FolderOf(claims.path);
    // Removes the claims file under the folder's lock, so no other run is reading it then, and
    // only while the path still names the file this run holds.
    const LockedFolder locked(folder);
    struct stat held {};
    struct stat named {};
    if (::fstat(claims.fd, &held) == 0 && ::lstat(claims.path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      ::unlink(claims.path.c_str());
    }
    ReleasePrivateFolder(claims.path);
    ::close(claims.fd);
  }
}

// Waits with the mutex held between looks until every index below `index` has settled; an index
// past the list waits for all. False only when stop is set first.
bool RunLedger::waitForEarlier(std::unique_lock<std::mutex>& lock, int index, const std::atomic<bool>* stop) {
  const auto earlierDone = [&] {
    const auto end = planned_.begin() + std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(planned_.size()));
    return std::all_of(planned_.begin(), end, [](bool planned) { return planned; });
  };
  while (!earlierDone()) {
    if (stop && stop->load()) return false;
    // A stop is a flag, not a notice: look at it now and then.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  return true;
}

std::string RunLedger::claim(int index, const std::string& deck, const std::vector<std::string>& pieces,
                             const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A stopped deck still settles its index, or every later deck would wait for it forever.
  if (!waitForEarlier(lock, index, stop)) {
    lock.unlock();
    settled(index);
    return kClaimStopped;
  }
  struct stat self {};
  // A piece that is the deck itself does not count as replacing a listed deck.
  const std::string me = ::stat(deck.c_str(), &self) == 0 ? Identity(self) : deck;
  std::string why;
  std::vector<std::string> keys;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    struct stat st {};
    if (::stat(piece.c_str(), &st) == 0 && listed_.count(Identity(st)) != 0 && Identity(st) != me) {
      why = "Its piece " + piece + " would replace " + listed_[Identity(st)] + ", which is itself listed to be split" +
            kAvoid;
      break;
    }
    const std::string key = FolderKey(FolderOf(piece)) + "/" + PieceName(piece);
    const auto taken = claims_.find(key);
    // A deck listed twice gives the same pieces again: nothing is lost.
    if (taken != claims_.end() && taken->second.deckIdentity == me) continue;
    if (taken != claims_.end()) {
      why = CollisionWith(piece, taken->second.deckPath);
      break;
    }
    // Keys are stored only after every check passes, so a refused deck claims nothing.
    keys.push_back(key);
  }
  // Other runs are asked only when this run has no objection of its own.
  if (why.empty()) why = claimInFolders(pieces, deck);
  if (why.empty()) {
    for (const std::string& key : keys) claims_.emplace(key, Claim{me, deck});
  }
  lock.unlock();
  // Settled after unlocking, since settled() takes the mutex itself; the next deck may now go on.
  settled(index);
  return why;
}

// Locks every folder involved, checks them all, and only then writes, so a refused deck leaves no
// record in any folder.
std::string RunLedger::claimInFolders(const std::vector<std::string>& pieces, const std::string& deck) {
  // Folders in a fixed order, so that two runs never wait for each other.
  std::map<std::string, std::vector<std::string>> byFolder;
  for (const std::string& piece : pieces) {
    if (!piece.empty()) byFolder[FolderOf(piece)].push_back(piece);
  }
  std::map<std::string, std::pair<std::string, std::unique_ptr<LockedFolder>>> locked;
  // Two spellings of one folder share one key and one lock; a second flock through another
  // descriptor of the same folder would wait on the first forever.
  for (const auto& [folder, named] : byFolder) locked[FolderKey(folder)].first = folder;
  for (auto& [key, entry] : locked) entry.second = std::make_unique<LockedFolder>(entry.first);
  for (const auto& [folder, named] : byFolder) {
    const std::string key = FolderKey(folder);
    const int dir = locked[key].second->fd();
    if (dir < 0) continue;  // not there: the pieces fail on their own
    struct stat own {};
    const auto mine = folders_.find(key);
    if (mine != folders_.end()) ::fstat(mine->second.fd, &own);
    // This run's own file is skipped by inode; 0 when it has none in this folder yet.
    const std::map<std::string, std::string> held = LiveClaims(dir, mine != folders_.end() ? own.st_ino : 0);
    for (const std::string& piece : named) {
      const auto taken = held.find(PieceName(piece));
      // Returning drops every folder lock as `locked` goes.
      if (taken != held.end()) return CollisionWith(piece, taken->second);
    }
  }
  for (const auto& [folder, named] : byFolder) {
    const std::string key = FolderKey(folder);
    const int dir = locked[key].second->fd();
    if (dir < 0) continue;
    FolderClaims& mine = folders_[key];
    // A run's claims file in a folder is created on its first claim there and stays open until the
    // ledger goes.
    if (mine.fd < 0) mine.fd = CreateClaimsFile(dir, folder, mine.path);
    std::string records;
    for (const std::string& piece : named) records += deck + '\0' + PieceName(piece) + '\0';
    ::lseek(mine.fd, 0, SEEK_END);
    if (!WriteAll(mine.fd, records)) {
      throw Failure(FailureKind::CannotWrite,
                    "The run's claims on piece names cannot be kept in " + folder + " (" + std::strerror(errno) + ")");
    }
  }
  return {};
}

void RunLedger::settled(int index) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // An index outside the list is ignored; waiters are woken after the mutex is released.
    if (index >= 0 && static_cast<std::size_t>(index) < planned_.size())
      planned_[static_cast<std::size_t>(index)] = true;
  }
  changed_.notify_all();
}

}  // namespace orvanta
