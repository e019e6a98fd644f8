#include "piece_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "error_trap.h"
#include "file_checks.h"
#include "opc_package.h"
#include "zip_writer.h"

namespace orvanta {

namespace {

// ------------------------------------------------------------ pending files
// Temporary names being written, for a signal handler to remove. A slot is
// armed from just before its file is made until just after it is renamed or
// removed; the handler may run at any point between two statements of the
// writer, so the state is an atomic and the name a fixed buffer.

static_assert(std::atomic<int>::is_always_lock_free);

enum SlotState : int { kFree = 0, kBusy = 1, kArmed = 2 };

struct PendingSlot {
  std::atomic<int> state{kFree};
  // The thread making the file, from just before it decides to until the
  // file exists: a terminating signal waits for it before removing files.
  std::atomic<pid_t> opener{0};
  char path[PATH_MAX];
};

static_assert(std::atomic<pid_t>::is_always_lock_free);

// More than one piece is written at a time only by programs that cut on
// several threads; beyond that many a file goes unregistered and a signal
// may leave it behind, recognisable by its name.
PendingSlot g_pending[8];

int armPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(g_pending)); ++i) {
    int expected = kFree;
    if (g_pending[i].state.compare_exchange_strong(expected, kBusy)) {
      std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
      g_pending[i].state.store(kArmed);
      return i;
    }
  }
  return -1;
}

void disarmPending(int slot) {
  if (slot >= 0) g_pending[slot].state.store(kFree);
}

// ------------------------------------------------------------ names

constexpr const char* kTemporaryMark = ".orvanta-tmp-";
// Eight random letters and digits, then four that follow from everything
// before them: a name of this form is one our writer made, never a user's
// file that merely looks alike.
constexpr std::size_t kRandomLength = 8, kCheckLength = 4;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kAlphabetSize = sizeof kAlphabet - 1;

// How a temporary file came to be, told by its check letters: locked before
// it had a name (the usual way), or named first where the file system can
// make no file without a name.
enum class Made { NotOurs, LockedFirst, NamedFirst };

std::string checkLetters(std::string_view before, Made made) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, salted with our own mark
  const std::string_view salt = made == Made::NamedFirst ? "orvanta piece named first" : "orvanta piece in writing";
  for (const char c : salt) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  for (const char c : before) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  std::string letters;
  for (std::size_t i = 0; i < kCheckLength; ++i, hash /= kAlphabetSize) letters += kAlphabet[hash % kAlphabetSize];
  return letters;
}

std::string randomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabetSize - 1);
  std::string s;
  for (std::size_t i = 0; i < kRandomLength; ++i) s += kAlphabet[pick(generator)];
  return s;
}

// The folder part with its separator ("" for a bare name) and the name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string folderForSystem(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

// The folder as the user reads it: without the separator at its end.
std::string folderForPeople(const std::string& folder) {
  if (folder.empty()) return ".";
  if (folder.size() == 1) return folder;
  return folder.substr(0, folder.size() - 1);
}

// ".Deck-0001.pptx.orvanta-tmp-k3Zq9aPx7Bq2", or, where the folder's name
// limit refuses that, the mark and letters alone.
std::string temporaryName(const std::string& name, bool shortForm, Made made) {
  std::string full = shortForm ? std::string(kTemporaryMark) : "." + name + kTemporaryMark;
  full += randomSuffix();
  return full + checkLetters(full, made);
}

Made HowTemporaryWasMade(const std::string& name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.empty() || name[0] != '.' || mark == std::string::npos) return Made::NotOurs;
  const std::size_t suffix = mark + std::strlen(kTemporaryMark);
  if (name.size() - suffix != kRandomLength + kCheckLength) return Made::NotOurs;
  const std::size_t check = name.size() - kCheckLength;
  for (const Made made : {Made::LockedFirst, Made::NamedFirst}) {
    if (name.compare(check, kCheckLength, checkLetters(std::string_view(name).substr(0, check), made)) == 0)
      return made;
  }
  return Made::NotOurs;
}

// A writer holds a lock on its temporary file from before the file has its
// name until it is renamed or removed, so one whose lock can be taken
// belongs to no running cut. Only where the file system cannot make a file
// without a name is it named first and locked at once after: such a file
// younger than this may be one whose writer has not yet locked it.
constexpr int kDeadAfterSeconds = 30;

// Removes, once per folder and process, the temporary files of cuts that
// ended without removing them. Nothing else is touched.
void RemoveDeadTemporaries(const std::string& folder) {
  const int dir = ::open(folderForSystem(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  struct stat folderStat {};
  static std::mutex mutex;
  static std::set<std::pair<dev_t, ino_t>> swept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (::fstat(dir, &folderStat) != 0 || !swept.emplace(folderStat.st_dev, folderStat.st_ino).second) {
      ::close(dir);
      return;
    }
  }
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    const Made made = HowTemporaryWasMade(name);
    if (made == Made::NotOurs) continue;
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        (made == Made::LockedFirst || now - held.st_mtime >= kDeadAfterSeconds) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dir, name.c_str(), 0);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

}  // namespace

void RemoveUnfinishedPieces() noexcept {
  // Other threads may be making a file this moment: wait (briefly; a thread
  // stopped by the signal on its way is not waited for) until each has it,
  // so that none appears after the files are removed. The handler's own
  // thread is never waited for.
  const pid_t self = ::gettid();
  for (int waited = 0; waited < 2000; ++waited) {
    bool making = false;
    for (const PendingSlot& slot : g_pending) {
      const pid_t opener = slot.opener.load();
      making = making || (opener != 0 && opener != self);
    }
    if (!making) break;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  for (PendingSlot& slot : g_pending) {
    if (slot.state.load() == kArmed) ::unlink(slot.path);
  }
}

// ------------------------------------------------------------ PieceFile

// The temporary file behind one output archive. Errors are kept as the
// stage and the system's error, for throwFileFailure to put in words.
class PieceFile {
 public:
  enum class Stage { None, InTheWay, Create, Write, Sync, Rename };

  explicit PieceFile(std::string finalPath) : final_(std::move(finalPath)) {
    std::tie(folder_, name_) = splitPath(final_);
  }
  ~PieceFile() { discard(); }
  PieceFile(const PieceFile&) = delete;
  PieceFile& operator=(const PieceFile&) = delete;

  // Whatever stands under the final name must be something a rename may
  // replace: a file or a symbolic link (the link itself is replaced; its
  // target stays as it is).
  bool checkFinalName() {
    struct stat st {};
    if (::lstat(final_.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
    inTheWay_ = DescribeFileKind(final_);
    return fail(Stage::InTheWay, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
  }

  // The temporary file is made in, and removed from, the folder as it was
  // when the piece was begun: one moved away meanwhile keeps no stray file.
  // It is made without a name and locked, and only then named: at no moment
  // does a live temporary file look dead to another cut's sweep.
  bool create() {
    if (!checkFinalName()) return false;
    folderFd_ = ::open(folderForSystem(folder_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) return fail(Stage::Create, errno);
    RemoveDeadTemporaries(folder_);
    // A new file, never one that exists: 0666 less the umask, like any new
    // file, whatever the file it will replace had.
    fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
    bool shortForm = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const Made made = fd_ >= 0 ? Made::LockedFirst : Made::NamedFirst;
      std::string tempName = temporaryName(name_, shortForm, made);
      std::string temp = folder_ + tempName;
      // Registered before it exists, so that no signal finds it unregistered.
      slot_ = armPending(temp);
      if (slot_ >= 0) g_pending[slot_].opener.store(::gettid());
      const bool named = giveName(tempName);
      const int error = errno;
      if (slot_ >= 0) g_pending[slot_].opener.store(0);
      if (named) {
        // Held through a descriptor of its own until the file is renamed or
        // removed: closing the one written through flushes it before the
        // rename, and must not yet let a sweeping cut take the file.
        lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        temp_ = std::move(temp);
        tempName_ = std::move(tempName);
        return true;
      }
      disarmPending(slot_);
      slot_ = -1;
      if (error == ENAMETOOLONG && !shortForm) {
        shortForm = true;
        continue;
      }
      if (error != EEXIST) return fail(Stage::Create, error);
    }
    return fail(Stage::Create, EEXIST);
  }

  int fd() const { return fd_; }
  // A write that failed elsewhere, with the system's error.
  bool writeFailed(int error) { return fail(Stage::Write, error); }

  // A finished file copied in, block by block; a piece's zip writer writes
  // through fd() itself.
  bool write(const void* data, std::size_t n) {
    if (!writeAt(static_cast<const char*>(data), n, position_)) return false;
    position_ += n;
    return true;
  }

  // A piece that replaces a file goes on disk, then under the final name,
  // then the name itself on disk: a power loss at any point leaves the old
  // file or the whole new one. A piece under a new name replaces nothing and
  // is left to the system's write-back, as a copy of a file is: waiting for
  // the disk twice for every piece made a cut into many pieces several
  // times slower.
  bool commit() {
    struct stat existing {};
    const bool replaces = ::lstat(final_.c_str(), &existing) == 0;
    if (replaces && ::fsync(fd_) != 0) return fail(Stage::Sync, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(Stage::Sync, errno);
    if (!checkFinalName()) return false;
    if (::rename(temp_.c_str(), final_.c_str()) != 0) return fail(Stage::Rename, errno);
    temp_.clear();
    tempName_.clear();
    closeFolder();
    closeLock();
    disarmPending(slot_);
    slot_ = -1;
    if (!replaces) return true;
    const int dir = ::open(folderForSystem(folder_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      // Some file systems cannot flush a folder; the piece is in place anyway.
      static_cast<void>(::fsync(dir));
      ::close(dir);
    }
    return true;
  }

  void discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty() && folderFd_ >= 0) ::unlinkat(folderFd_, tempName_.c_str(), 0);
    temp_.clear();
    tempName_.clear();
    closeFolder();
    closeLock();
    disarmPending(slot_);
    slot_ = -1;
  }

  Stage stage() const { return stage_; }
  int error() const { return error_; }
  const std::string& folder() const { return folder_; }
  const std::string& inTheWay() const { return inTheWay_; }

 private:
  // Names the unnamed locked file `tempName`; where the file system makes
  // no unnamed files (or /proc is not there to name one), makes the file
  // under that name and locks it at once. False with errno set otherwise.
  bool giveName(const std::string& tempName) {
    if (fd_ >= 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), folderFd_, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
      if (errno != ENOENT && errno != EPERM && errno != EOPNOTSUPP) return false;
      ::close(fd_);
      fd_ = -1;
      errno = EEXIST;  // tried again, the other way
      return false;
    }
    fd_ = ::openat(folderFd_, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return false;
    ::flock(fd_, LOCK_EX | LOCK_NB);
    return true;
  }

  bool fail(Stage stage, int error) {
    stage_ = stage;
    error_ = error;
    return false;
  }

  bool writeAt(const char* bytes, std::size_t n, std::uint64_t offset) {
    while (n > 0) {
      const ssize_t written = ::pwrite(fd_, bytes, n, static_cast<off_t>(offset));
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(Stage::Write, errno);
      }
      bytes += written;
      n -= static_cast<std::size_t>(written);
      offset += static_cast<std::uint64_t>(written);
    }
    return true;
  }

  void closeFolder() noexcept {
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
  }

  void closeLock() noexcept {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  std::string final_, folder_, name_, temp_, tempName_;
  int folderFd_ = -1;
  std::string inTheWay_;
  int fd_ = -1;
  int lockFd_ = -1;  // the same open file as fd_, holding its lock
  int slot_ = -1;
  std::uint64_t position_ = 0;
  Stage stage_ = Stage::None;
  int error_ = 0;
};

namespace {

std::string systemText(int error) { return std::strerror(error); }

}  // namespace

namespace {

// Why a piece's file could not be made, from the stage and the system's
// error at which its PieceFile failed; `other` is the reason when the file
// itself did not fail.
[[noreturn]] void throwFileFailure(const std::string& path, const PieceFile& file, const std::string& other) {
  const std::string start = "The file " + path + " cannot be written";
  const int error = file.error();
  const std::string folder = folderForPeople(file.folder());
  // Every later piece would fail the same way: the deck's cut ends here.
  auto fatal = [&](const std::string& why) {
    throw DeckFatal(FailureKind::CannotWrite,
                    start + ": " + why + " (" + systemText(error) + "); the rest of the presentation is not split");
  };
  switch (file.stage()) {
    case PieceFile::Stage::None:
      // Not the file's fault: reading the source, compressing ...
      throw Failure(FailureKind::CannotWrite, start + " (" + other + ")");
    case PieceFile::Stage::InTheWay:
      throw Failure(FailureKind::NameCollision, start + ": " + file.inTheWay() + " of that name is in the way");
    case PieceFile::Stage::Create:
      if (error == ENOENT) fatal("the folder " + folder + " does not exist");
      if (error == ENOTDIR) fatal("the folder " + folder + " is not a folder");
      if (error == EACCES || error == EPERM) fatal("the folder " + folder + " may not be written to");
      if (error == EROFS) fatal("the folder " + folder + " is on a disk that cannot be written to");
      if (error == ENAMETOOLONG) fatal("its name is too long for the folder " + folder);
      break;
    case PieceFile::Stage::Write:
    case PieceFile::Stage::Sync:
      if (error == EFBIG) fatal("it is larger than the disk or the file-size limit allows");
      break;
    case PieceFile::Stage::Rename:
      if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) {
        throw Failure(FailureKind::NameCollision, start + ": a folder of that name is in the way");
      }
      if (error == ENOENT) {
        struct stat st {};
        if (::stat(folderForSystem(file.folder()).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          throw Failure(FailureKind::CannotWrite,
                        start + ": its unfinished file was removed by another program while it was being written");
        }
        fatal("the folder " + folder + " does not exist any more");
      }
      break;
  }
  if (error == ENOSPC || error == EDQUOT) fatal("the disk is full");
  throw Failure(FailureKind::CannotWrite, start + " (" + systemText(error) + ")");
}

}  // namespace

void PlaceFinishedFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    throw Failure(FailureKind::CannotWrite,
                  "The file " + to + " cannot be written (" + systemText(errno) + " reading " + from + ")");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  PieceFile file(to);
  if (!file.create()) throwFileFailure(to, file, {});
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw Failure(FailureKind::CannotWrite,
                    "The file " + to + " cannot be written (" + systemText(errno) + " reading " + from + ")");
    if (n == 0) break;
    if (!file.write(buf.data(), static_cast<std::size_t>(n))) throwFileFailure(to, file, {});
  }
  if (!file.commit()) throwFileFailure(to, file, {});
}

// ------------------------------------------------------------ OutputArchive

namespace {

// Compressors per writing thread: setting one up costs more than
// compressing most parts of a piece. Most new parts are a few kilobytes of
// relationships and content types, for which level 6 (zlib's default) spends
// half again as long as level 1 on a setup that wins a few dozen bytes;
// larger parts (a slide rewritten in full) are worth level 6. Level 9 took
// several times as long for parts a few bytes smaller. libdeflate
// compresses and checksums about twice as fast as zlib.
struct Compressor {
  libdeflate_compressor* compressor;
  explicit Compressor(int level) : compressor(libdeflate_alloc_compressor(level)) {
    if (!compressor) throw std::bad_alloc();
  }
  ~Compressor() { libdeflate_free_compressor(compressor); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

constexpr std::size_t kSmallPart = 16 * 1024;

libdeflate_compressor* compressorFor(std::size_t bytes) {
  thread_local Compressor fast(1), thorough(6);
  return bytes < kSmallPart ? fast.compressor : thorough.compressor;
}

constexpr std::uint16_t kUtf8Name = 1u << 11;

bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

OutputArchive::OutputArchive(const std::string& path) : path_(path), file_(std::make_unique<PieceFile>(path)) {
  if (!file_->checkFinalName()) {
    throw Failure(FailureKind::NameCollision,
                  "The file " + path_ + " cannot be written: " + file_->inTheWay() + " of that name is in the way");
  }
  if (!file_->create()) throwFileFailure(path_, *file_, {});
  zip_ = std::make_unique<zipfile::ZipWriter>(file_->fd());
  zipfile::DosDateTime(std::time(nullptr), partsDate_, partsTime_);
}

OutputArchive::~OutputArchive() = default;

void OutputArchive::setWrittenPartsTime(std::int64_t unixTime) {
  if (unixTime > 0) zipfile::DosDateTime(static_cast<std::time_t>(unixTime), partsDate_, partsTime_);
}

void OutputArchive::addBuffer(const std::string& entry, std::string bytes) {
  add(entry);
  zipfile::EntryHeader h;
  h.name = entry;
  h.flags = isAscii(entry) ? 0 : kUtf8Name;
  h.dosDate = partsDate_;
  h.dosTime = partsTime_;
  h.size = bytes.size();
  h.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
  if (bytes.empty()) {
    // As an empty part has always been stored.
    h.method = 0;
    checkWritten(zip_->addBytes(h, ""));
    return;
  }
  libdeflate_compressor* const deflater = compressorFor(bytes.size());
  std::string deflated(libdeflate_deflate_compress_bound(deflater, bytes.size()), '\0');
  h.compressedSize =
      libdeflate_deflate_compress(deflater, bytes.data(), bytes.size(), deflated.data(), deflated.size());
  if (h.compressedSize == 0) fail("the part " + entry + " cannot be compressed");
  h.method = 8;
  checkWritten(zip_->addBytes(h, deflated.data()));
}

void OutputArchive::addCompressedCopy(const std::string& entry, const opc::PartInfo& part, int sourceFd) {
  add(entry);
  zipfile::EntryHeader h;
  h.name = entry;
  h.versionMadeBy = part.versionMadeBy;
  h.flags = part.zipFlags;
  // A part under a new name says how that name is written.
  if (entry != part.entryName) h.flags = (h.flags & ~kUtf8Name) | (isAscii(entry) ? 0 : kUtf8Name);
  h.method = static_cast<std::uint16_t>(part.compMethod);
  h.dosTime = part.dosTime;
  h.dosDate = part.dosDate;
  h.crc = part.crc;
  h.compressedSize = part.compSize;
  h.size = part.size;
  h.internalAttributes = part.internalAttributes;
  h.externalAttributes = part.externalAttributes;
  checkWritten(zip_->addCopy(h, sourceFd, part.dataOffset));
}

void OutputArchive::commit() {
  checkWritten(zip_->finish());
  if (!file_->commit()) throwFileFailure(path_, *file_, {});
}

void OutputArchive::checkWritten(bool ok) {
  if (ok) return;
  const int error = zip_->error();
  if (zip_->fault() == zipfile::ZipWriter::Fault::Write) {
    file_->writeFailed(error);
    throwFileFailure(path_, *file_, {});
  }
  if (zip_->fault() == zipfile::ZipWriter::Fault::ShortSource) {
    throw Failure(FailureKind::CannotWrite,
                  "The presentation " + path_ + " cannot be written: its source has changed on disk");
  }
  throw Failure(FailureKind::CannotWrite,
                "The file " + path_ + " cannot be written: its source cannot be read (" + systemText(error) + ")");
}

void OutputArchive::add(const std::string& entry) {
  // Part names compare without case; two entries that a reader takes for
  // one part are a fault of ours, never something to overwrite quietly.
  if (!entries_.insert(entry).second) {
    throw Failure(FailureKind::CannotWrite,
                  "The file " + path_ + " cannot be written: two of its parts would be stored as " + entry);
  }
  // A NUL would store another name for any reader that takes names as C
  // strings.
  if (entry.find('\0') != std::string::npos) {
    throw Failure(FailureKind::CannotWrite,
                  "The file " + path_ + " cannot be written: a part name holds a NUL character");
  }
}

void OutputArchive::fail(const std::string& what) {
  throw Failure(FailureKind::CannotWrite, "The file " + path_ + " cannot be written: " + what);
}

}  // namespace orvanta
