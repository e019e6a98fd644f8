#include "run_ledger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "error_trap.h"

namespace orvanta {

namespace {

std::string Identity(const struct stat& st) { return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino); }

// A piece is known by its folder's identity and its own name, so that two
// spellings of one output folder ("out", "./out/", a link to it) meet.
std::string PieceKey(const std::string& piece) {
  const std::filesystem::path p(piece);
  const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  struct stat st {};
  const std::string where =
      ::stat(folder.c_str(), &st) == 0 ? Identity(st) : std::filesystem::absolute(folder).lexically_normal().string();
  return where + "/" + p.filename().string();
}

// Piece names can be as long as the system allows: the claim's own file name
// is a digest of its key.
std::string ClaimName(const std::string& key) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex();
  return "claim-" + digest.toStdString();
}

// Writes a small file that must not exist yet; false when it does.
bool CreateNew(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw Failure("The run's list of written files cannot be kept in " + path + " (" + std::strerror(errno) + ")");
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

RunLedger::RunLedger(const std::vector<std::string>& decks) : owner_(true) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-run-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    throw Failure("A temporary folder cannot be created in " + pattern + " (" + std::strerror(errno) + ")");
  }
  folder_ = pattern;
  for (const std::string& deck : decks) {
    struct stat st {};
    if (::stat(deck.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The same file listed twice is one listed file.
    CreateNew(folder_ + "/listed-" + Identity(st), deck);
  }
}

RunLedger RunLedger::Join(const std::string& folder) { return RunLedger(folder, false); }

RunLedger::RunLedger(RunLedger&& other) noexcept : folder_(std::move(other.folder_)), owner_(other.owner_) {
  other.folder_.clear();
  other.owner_ = false;
}

RunLedger::~RunLedger() {
  if (!owner_ || folder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string RunLedger::claim(int index, const std::string& deck, const std::vector<std::string>& pieces,
                             const std::atomic<bool>* stop) {
  // Names are taken in list order: the decks before this one first.
  auto delay = std::chrono::milliseconds(1);
  for (int earlier = 0; earlier < index; ++earlier) {
    while (!Exists(folder_ + "/planned-" + std::to_string(earlier))) {
      if (stop && stop->load()) {
        settled(index);
        return "The run was stopped";
      }
      std::this_thread::sleep_for(delay);
      delay = std::min(delay * 2, std::chrono::milliseconds(20));
    }
  }
  struct stat self {};
  const std::string me = ::stat(deck.c_str(), &self) == 0 ? Identity(self) : deck;
  const std::string avoid =
      ". Nothing of this presentation is split; to keep both, split it into another output folder";
  std::string why;
  std::vector<std::pair<std::string, std::string>> claims;  // file, text
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    struct stat st {};
    if (::stat(piece.c_str(), &st) == 0 && Exists(folder_ + "/listed-" + Identity(st)) && Identity(st) != me) {
      why = "Its piece " + piece + " would replace " + ReadAll(folder_ + "/listed-" + Identity(st)) +
            ", which is itself listed to be split" + avoid;
      break;
    }
    const std::string key = PieceKey(piece);
    const std::string claimFile = folder_ + "/" + ClaimName(key);
    if (Exists(claimFile)) {
      // "<identity of the deck>\n<its path>"
      const std::string held = ReadAll(claimFile);
      const std::size_t cut = held.find('\n');
      // A deck listed twice gives the same pieces again: nothing is lost.
      if (held.substr(0, cut) == me) continue;
      why = "Its piece " + piece + " would replace the piece of the same name of " +
            (cut == std::string::npos ? held : held.substr(cut + 1)) + ", written earlier in this run" + avoid;
      break;
    }
    claims.emplace_back(claimFile, me + "\n" + deck);
  }
  if (why.empty()) {
    for (const auto& [file, text] : claims) CreateNew(file, text);
  }
  settled(index);
  return why;
}

void RunLedger::settled(int index) {
  const std::string marker = folder_ + "/planned-" + std::to_string(index);
  if (!Exists(marker)) CreateNew(marker, {});
}

}  // namespace orvanta
