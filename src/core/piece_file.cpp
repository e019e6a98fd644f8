#include "piece_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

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
constexpr std::size_t kRandomLength = 6;

std::string randomSuffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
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

// A name for the temporary file that fits wherever the final name fits: the
// final name with the mark when that is short enough, else the mark alone.
std::string temporaryName(const std::string& folder, const std::string& name) {
  long nameMax = ::pathconf(folderForSystem(folder).c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  std::string full = "." + name + kTemporaryMark;
  if (full.size() + kRandomLength > static_cast<std::size_t>(nameMax)) full = std::string(kTemporaryMark);
  return full + randomSuffix();
}

// ".Deck-0001.pptx.orvanta-tmp-k3Zq9a" or ".orvanta-tmp-k3Zq9a": a name
// only our writer gives.
bool IsTemporaryName(const std::string& name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.empty() || name[0] != '.' || mark == std::string::npos) return false;
  const std::size_t suffix = mark + std::strlen(kTemporaryMark);
  if (name.size() - suffix != kRandomLength) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(suffix), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A writer holds a lock on its temporary file from the moment it makes it
// until the file is renamed or removed. One whose lock can be taken belongs
// to no running cut: its writer was killed or the machine went down. A file
// younger than this may be one whose writer has made it and not yet locked.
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
    if (!IsTemporaryName(name)) continue;
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && now - held.st_mtime >= kDeadAfterSeconds &&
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

// The temporary file behind one output archive, written through a buffer
// because libzip hands over its data a few kilobytes at a time. Errors are
// kept, not thrown: libzip calls this from C.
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
  bool create() {
    if (!checkFinalName()) return false;
    folderFd_ = ::open(folderForSystem(folder_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) return fail(Stage::Create, errno);
    RemoveDeadTemporaries(folder_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tempName = temporaryName(folder_, name_);
      std::string temp = folder_ + tempName;
      // Registered before it exists, so that no signal finds it unregistered.
      slot_ = armPending(temp);
      if (slot_ >= 0) g_pending[slot_].opener.store(::gettid());
      // A new file, never one that exists: 0666 less the umask, like any new
      // file, whatever the file it will replace had.
      fd_ = ::openat(folderFd_, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (slot_ >= 0) g_pending[slot_].opener.store(0);
      if (fd_ >= 0) {
        // Held through a descriptor of its own until the file is renamed or
        // removed: closing the one written through flushes it before the
        // rename, and must not yet let a sweeping cut take the file.
        ::flock(fd_, LOCK_EX | LOCK_NB);
        lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        temp_ = std::move(temp);
        tempName_ = std::move(tempName);
        return true;
      }
      const int error = errno;
      disarmPending(slot_);
      slot_ = -1;
      if (error != EEXIST) return fail(Stage::Create, error);
    }
    return fail(Stage::Create, EEXIST);
  }

  // libzip goes back to each entry's local header once the entry's data is
  // written: a header still in the buffer is patched there, so that a
  // piece of many small parts reaches the file in a few large writes.
  bool write(const void* data, std::size_t n) {
    const char* bytes = static_cast<const char*>(data);
    if (!buffer_.empty()) {
      const bool inside = position_ >= bufferStart_ && position_ <= bufferStart_ + buffer_.size();
      if ((!inside || position_ - bufferStart_ + n > kBufferSize) && !flush()) return false;
    }
    if (buffer_.empty() && n >= kBufferSize) {
      if (!writeAt(bytes, n, position_)) return false;
    } else {
      if (buffer_.empty()) {
        bufferStart_ = position_;
        buffer_.reserve(kBufferSize);
      }
      const std::size_t at = static_cast<std::size_t>(position_ - bufferStart_);
      // Appending is the common case: insert() copies once, where resize()
      // would first fill the new room with zeros.
      const std::size_t overwritten = std::min(n, buffer_.size() - at);
      std::memcpy(buffer_.data() + at, bytes, overwritten);
      buffer_.insert(buffer_.end(), bytes + overwritten, bytes + n);
    }
    position_ += n;
    end_ = std::max(end_, position_);
    return true;
  }

  bool seek(std::uint64_t offset) {
    position_ = offset;
    return true;
  }
  std::uint64_t tell() const { return position_; }
  std::uint64_t end() const { return end_; }

  // A piece that replaces a file goes on disk, then under the final name,
  // then the name itself on disk: a power loss at any point leaves the old
  // file or the whole new one. A piece under a new name replaces nothing and
  // is left to the system's write-back, as a copy of a file is: waiting for
  // the disk twice for every piece made a cut into many pieces several
  // times slower.
  bool commit() {
    if (!flush()) return false;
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
    buffer_.clear();
  }

  Stage stage() const { return stage_; }
  int error() const { return error_; }
  const std::string& folder() const { return folder_; }
  const std::string& inTheWay() const { return inTheWay_; }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  bool fail(Stage stage, int error) {
    stage_ = stage;
    error_ = error;
    return false;
  }

  bool flush() {
    if (buffer_.empty()) return true;
    const bool ok = writeAt(buffer_.data(), buffer_.size(), bufferStart_);
    buffer_.clear();
    return ok;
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
  std::vector<char> buffer_;
  std::uint64_t bufferStart_ = 0, position_ = 0, end_ = 0;
  Stage stage_ = Stage::None;
  int error_ = 0;
};

namespace {

// libzip's view of a PieceFile: a source that holds no archive yet and can
// be written.
struct SinkState {
  PieceFile* file;
  zip_error_t error;
};

zip_int64_t sinkCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<SinkState*>(userdata);
  PieceFile& f = *s->file;
  auto failed = [&] {
    zip_error_set(&s->error, f.stage() == PieceFile::Stage::Create ? ZIP_ER_TMPOPEN : ZIP_ER_WRITE, f.error());
    return zip_int64_t{-1};
  };
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
      // How libzip learns that there is no archive to read first.
      zip_error_set(&s->error, ZIP_ER_READ, ENOENT);
      return -1;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_BEGIN_WRITE:
      return f.create() ? 0 : failed();
    case ZIP_SOURCE_WRITE:
      return f.write(data, static_cast<std::size_t>(len)) ? static_cast<zip_int64_t>(len) : failed();
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error);
      if (!args) return -1;
      const zip_int64_t base = args->whence == SEEK_SET   ? 0
                               : args->whence == SEEK_CUR ? static_cast<zip_int64_t>(f.tell())
                                                          : static_cast<zip_int64_t>(f.end());
      if (args->whence != SEEK_SET && args->whence != SEEK_CUR && args->whence != SEEK_END) {
        zip_error_set(&s->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      if (base + args->offset < 0) {
        zip_error_set(&s->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      return f.seek(static_cast<std::uint64_t>(base + args->offset)) ? 0 : failed();
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(f.tell());
    case ZIP_SOURCE_COMMIT_WRITE:
      return f.commit() ? 0 : failed();
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      f.discard();
      return 0;
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s->error);
      delete s;
      return 0;
    default:
      // Reading: there is nothing to read.
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

std::string systemText(int error) { return std::strerror(error); }

}  // namespace

// ------------------------------------------------------------ OutputArchive

OutputArchive::OutputArchive(const std::string& path) : path_(path), file_(std::make_unique<PieceFile>(path)) {
  if (!file_->checkFinalName()) {
    throw Failure("The file " + path_ + " cannot be written: " + file_->inTheWay() + " of that name is in the way");
  }
  // The state belongs to the source from here on; libzip's last call to it
  // (ZIP_SOURCE_FREE) deletes it.
  auto* state = new SinkState{file_.get(), {}};
  zip_error_init(&state->error);
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_function_create(sinkCallback, state, &ze);
  if (!src) {
    zip_error_fini(&state->error);
    delete state;
  } else {
    zip_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze);
    if (!zip_) zip_source_free(src);
  }
  if (!zip_) {
    if (opc::zipOutOfMemory(&ze)) {
      zip_error_fini(&ze);
      throw std::bad_alloc();
    }
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw Failure("The file " + path + " cannot be created (" + why + ")");
  }
  zip_error_fini(&ze);
}

OutputArchive::~OutputArchive() {
  if (zip_) zip_discard(zip_);
}

namespace {

// One deflate stream per writing thread, reset for each part: setting one
// up costs more than deflating most parts of a piece.
class Deflater {
 public:
  Deflater() {
    // The highest level with the most memory, as libzip deflates: the same
    // parts give the same bytes as when libzip deflated them.
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool deflateAll(const std::string& bytes, std::string& out) {
    if (deflateReset(&stream_) != Z_OK) return false;
    constexpr std::size_t kStep = std::size_t{1} << 30;  // zlib counts in 32 bits
    std::size_t fed = 0;
    int result = Z_OK;
    out.clear();
    while (result != Z_STREAM_END) {
      if (stream_.avail_in == 0 && fed < bytes.size()) {
        const std::size_t step = std::min(kStep, bytes.size() - fed);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
        stream_.avail_in = static_cast<uInt>(step);
        fed += step;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(block_);
      stream_.avail_out = sizeof block_;
      result = deflate(&stream_, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
      out.append(block_, sizeof block_ - stream_.avail_out);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
    }
    return true;
  }

 private:
  z_stream stream_{};
  char block_[64 * 1024];  // most parts deflate into one
};

std::uint32_t checksumOf(const std::string& bytes) {
  uLong crc = crc32(0, nullptr, 0);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t step = std::min<std::size_t>(bytes.size() - at, std::size_t{1} << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(step));
    at += step;
  }
  return static_cast<std::uint32_t>(crc);
}

// An entry whose compressed bytes, size and checksum are known before it
// is written: libzip writes such bytes as they are, where from a buffer it
// would deflate them and from the source it would check a stored entry's
// checksum again. The bytes are either compressed here (`bytes`) or a
// stored entry of the source, read in two windows: libzip checks an entry
// read whole, and the source's package has checked it once for the cut.
struct KnownEntry {
  zip_stat_t stat;
  zip_file_attributes_t attributes;
  std::string bytes;
  zip* from = nullptr;
  std::uint64_t index = 0;
  // Reading the source entry: the window being read and the next one.
  zip_source_t* window = nullptr;
  int nextWindow = 0;
  std::size_t offset = 0;  // into bytes
  zip_error_t error;
};

bool openWindow(KnownEntry& e) {
  const std::uint64_t size = e.stat.size;
  const std::uint64_t start = e.nextWindow == 0 ? 0 : size - 1;
  const std::int64_t length = e.nextWindow == 0 ? static_cast<std::int64_t>(size - 1) : 1;
  ++e.nextWindow;
  e.window = zip_source_zip(e.from, e.from, e.index, 0, start, length);
  if (e.window && zip_source_open(e.window) == 0) return true;
  if (e.window) zip_source_free(e.window);
  e.window = nullptr;
  zip_error_set(&e.error, ZIP_ER_READ, 0);
  return false;
}

void closeWindow(KnownEntry& e) {
  if (!e.window) return;
  zip_source_close(e.window);
  zip_source_free(e.window);
  e.window = nullptr;
}

zip_int64_t knownEntryCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* e = static_cast<KnownEntry*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_OPEN:
      e->offset = 0;
      e->nextWindow = 0;
      return !e->from || openWindow(*e) ? 0 : -1;
    case ZIP_SOURCE_READ: {
      if (!e->from) {
        const std::size_t n = std::min<std::size_t>(len, e->bytes.size() - e->offset);
        std::memcpy(data, e->bytes.data() + e->offset, n);
        e->offset += n;
        return static_cast<zip_int64_t>(n);
      }
      while (e->window) {
        const zip_int64_t got = zip_source_read(e->window, data, len);
        if (got != 0) {
          if (got < 0) zip_error_set(&e->error, ZIP_ER_READ, 0);
          return got;
        }
        closeWindow(*e);
        if (e->nextWindow < 2 && !openWindow(*e)) return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_CLOSE:
      closeWindow(*e);
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
      if (!st) return -1;
      *st = e->stat;
      return 0;
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
      if (len < sizeof e->attributes) {
        zip_error_set(&e->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      std::memcpy(data, &e->attributes, sizeof e->attributes);
      return sizeof e->attributes;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e->error, data, len);
    case ZIP_SOURCE_FREE:
      closeWindow(*e);
      zip_error_fini(&e->error);
      delete e;
      return 0;
    default:
      zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// A source for `entry`, which it then owns; nullptr (and `entry` deleted)
// when libzip cannot make one.
zip_source_t* knownEntrySource(std::unique_ptr<KnownEntry> entry) {
  zip_error_init(&entry->error);
  zip_error_t ze;
  zip_error_init(&ze);
  KnownEntry* owned = entry.release();
  zip_source_t* src = zip_source_function_create(knownEntryCallback, owned, &ze);
  zip_error_fini(&ze);
  if (!src) {
    zip_error_fini(&owned->error);
    delete owned;
  }
  return src;
}

}  // namespace

void OutputArchive::addBuffer(const std::string& entry, std::string bytes) {
  const bool empty = bytes.empty();
  zip_source_t* src = nullptr;
  if (empty) {
    // As libzip has always stored an empty part.
    src = zip_source_buffer(zip_, nullptr, 0, 0);
  } else {
    thread_local Deflater deflater;
    auto known = std::make_unique<KnownEntry>();
    if (!deflater.deflateAll(bytes, known->bytes)) fail("the part " + entry + " cannot be compressed");
    zip_stat_init(&known->stat);
    known->stat.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                        ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
    known->stat.size = bytes.size();
    known->stat.comp_size = known->bytes.size();
    known->stat.comp_method = ZIP_CM_DEFLATE;
    known->stat.encryption_method = ZIP_EM_NONE;
    known->stat.crc = checksumOf(bytes);
    known->stat.mtime = std::time(nullptr);
    // What libzip's own deflating tells of the level.
    zip_file_attributes_init(&known->attributes);
    known->attributes.valid = ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
    known->attributes.general_purpose_bit_flags = 1u << 1;  // deflated at the highest level
    known->attributes.general_purpose_bit_mask = 3u << 1;
    bytes = std::string();
    src = knownEntrySource(std::move(known));
  }
  if (!src) fail("a part cannot be buffered");
  const zip_int64_t idx = add(entry, src);
  if (!empty && zip_set_file_compression(zip_, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0) {
    fail("the compression of " + entry + " cannot be kept");
  }
  if (writtenPartsTime_ > 0 &&
      zip_file_set_mtime(zip_, static_cast<zip_uint64_t>(idx), static_cast<time_t>(writtenPartsTime_), 0) != 0) {
    fail("the date of " + entry + " cannot be set");
  }
}

void OutputArchive::addCompressedCopy(const std::string& entry, zip* from, std::uint64_t index, int method) {
  zip_source_t* src = zip_source_zip(zip_, from, index, ZIP_FL_COMPRESSED, 0, -1);
  if (!src) fail("a part of the source cannot be copied");
  zip_stat_t st;
  zip_stat_init(&st);
  if (method == ZIP_CM_STORE && zip_stat_index(from, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size >= 2) {
    auto known = std::make_unique<KnownEntry>();
    known->stat = st;
    known->stat.valid &= ~ZIP_STAT_NAME & ~ZIP_STAT_INDEX;
    known->stat.name = nullptr;
    // The source entry's attributes, as libzip takes them over.
    zip_file_attributes_init(&known->attributes);
    const bool described = zip_source_get_file_attributes(src, &known->attributes) == 0;
    zip_source_free(src);
    if (!described) fail("a part of the source cannot be copied");
    known->from = from;
    known->index = index;
    src = knownEntrySource(std::move(known));
    if (!src) fail("a part of the source cannot be copied");
  }
  const zip_int64_t idx = add(entry, src);
  if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(idx), method, 0) != 0) {
    fail("the compression of " + entry + " cannot be kept");
  }
}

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
    throw DeckFatal(start + ": " + why + " (" + systemText(error) + "); the rest of the presentation is not split");
  };
  switch (file.stage()) {
    case PieceFile::Stage::None:
      // Not the file's fault: reading the source, compressing ...
      throw Failure(start + " (" + other + ")");
    case PieceFile::Stage::InTheWay:
      throw Failure(start + ": " + file.inTheWay() + " of that name is in the way");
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
        throw Failure(start + ": a folder of that name is in the way");
      }
      if (error == ENOENT) fatal("the folder " + folder + " does not exist any more");
      break;
  }
  if (error == ENOSPC || error == EDQUOT) fatal("the disk is full");
  throw Failure(start + " (" + systemText(error) + ")");
}

}  // namespace

void OutputArchive::commit() {
  if (zip_close(zip_) == 0) {
    zip_ = nullptr;
    return;
  }
  if (opc::zipOutOfMemory(zip_get_error(zip_))) throw std::bad_alloc();
  throwFileFailure(path_, *file_, zip_strerror(zip_));
}

void PlaceFinishedFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw Failure("The file " + to + " cannot be written (" + systemText(errno) + " reading " + from + ")");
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
    if (n < 0) throw Failure("The file " + to + " cannot be written (" + systemText(errno) + " reading " + from + ")");
    if (n == 0) break;
    if (!file.write(buf.data(), static_cast<std::size_t>(n))) throwFileFailure(to, file, {});
  }
  if (!file.commit()) throwFileFailure(to, file, {});
}

std::int64_t OutputArchive::add(const std::string& entry, zip_source* src) {
  // Part names compare without case; two entries that a reader takes for
  // one part are a fault of ours, never something to overwrite quietly.
  if (!entries_.insert(opc::foldCase(entry)).second) {
    zip_source_free(src);
    throw Failure("The file " + path_ + " cannot be written: two of its parts would be stored as " + entry);
  }
  // libzip takes the name as a C string: a NUL would store another name.
  if (entry.find('\0') != std::string::npos) {
    zip_source_free(src);
    throw Failure("The file " + path_ + " cannot be written: a part name holds a NUL character");
  }
  zip_int64_t idx = zip_file_add(zip_, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    fail("the entry " + entry + " cannot be added");
  }
  return idx;
}

void OutputArchive::fail(const std::string& what) {
  if (opc::zipOutOfMemory(zip_get_error(zip_))) throw std::bad_alloc();
  throw Failure("The file " + path_ + " cannot be written: " + what + " (" + zip_strerror(zip_) + ")");
}

}  // namespace orvanta
