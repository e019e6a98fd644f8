// orvanta-bench: how close the cutter comes to what the disk allows.
//
// For each generated deck and each piece size of --every, in the same run
// and interleaved so that page cache and background writeback treat them
// alike, it times
//   floor - what any program must do to give these pieces: the pieces of a
//           first cut copied with `cp -r` into a fresh folder (the same
//           bytes as the same number of files, read from the page cache),
//           after a `sync`, so that writeback left over from earlier runs
//           does not land on it;
//   copy  - copying every compressed entry of the source into a new zip with
//           libzip: the zip container's own cost, without any XML work;
//   cut   - orvanta::CutFileByInterval, pieces written on other threads
//           while the next is put together (wall and CPU time), after a
//           `sync` as well;
//   in turn - the same cut with every piece written in turn.
// Each figure is the median of --repeats runs. Then it runs orvanta-split on
// each deck as a child process and reads the child's peak resident memory
// from wait4(), against a budget of 3 x source size + 64 MiB. The targets,
// for the largest deck: pieces of 10 slides and pieces of 1 slide each
// within 2 x the floor.
//
// With --growth, decks of those sizes (few pictures, stored) are cut every
// 10 the same way, for the table of CPU per slide against the deck's size.
//
// Last, hostile decks made from the first generated deck by replacing its
// first slide: one element with 80,000 prefixed attributes whose namespace
// is declared last (time must stay linear), and a slide of 250 MB of tiny
// empty elements (refused, in well under a gigabyte of memory). Each is cut
// by orvanta-split as a child; a peak over 1 GiB is OVER.
//
// Any error the cutter reports, any failing tool, or a cut that leaves the
// wrong number of pieces ends the program with exit status 1; a peak over
// the memory budget is printed as OVER and gives exit status 3 once the
// tables are out.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cutter.h"
#include "opc_package.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kGrowthPictures = 4;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "\norvanta-bench: FAILED: %s\n", what.c_str());
  std::exit(1);
}

std::vector<int> parseList(const std::string& s) {
  std::vector<int> out;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t comma = s.find(',', pos);
    if (comma == std::string::npos) comma = s.size();
    const std::string item = s.substr(pos, comma - pos);
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end || v <= 0 || v > 1000000) die("not a slide count list: " + s);
    out.push_back(static_cast<int>(v));
    pos = comma + 1;
  }
  return out;
}

struct ChildResult {
  int status = 0;
  long maxRssKiB = 0;
  double seconds = 0;
  int spawnError = 0;
};

// Children are started by a small launcher process forked before this
// program grows. A child's ru_maxrss starts from the peak resident size of
// the process it was forked (or vforked) from, carried over by exec(); a
// child of the benchmark itself would report the benchmark's own peak.
class Launcher {
 public:
  void start() {
    int req[2], rep[2];
    if (::pipe2(req, O_CLOEXEC) != 0 || ::pipe2(rep, O_CLOEXEC) != 0) die("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) die("fork failed");
    if (pid_ == 0) {
      ::close(req[1]);
      ::close(rep[0]);
      serve(req[0], rep[1]);
      ::_exit(0);
    }
    ::close(req[0]);
    ::close(rep[1]);
    toLauncher_ = req[1];
    fromLauncher_ = rep[0];
  }

  ChildResult run(const std::vector<std::string>& args, bool mayFail = false) {
    std::string msg;
    putU32(msg, static_cast<std::uint32_t>(args.size()));
    for (const auto& a : args) {
      putU32(msg, static_cast<std::uint32_t>(a.size()));
      msg += a;
    }
    writeAll(toLauncher_, msg.data(), msg.size());
    ChildResult r;
    if (!readAll(fromLauncher_, &r, sizeof r)) die("the launcher process went away");
    std::string cmd;
    for (const auto& a : args) cmd += a + " ";
    if (r.spawnError) die("cannot start " + cmd + ": " + std::strerror(r.spawnError));
    if (!mayFail && (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)) {
      die(cmd + "ended with " +
          (WIFEXITED(r.status) ? "exit status " + std::to_string(WEXITSTATUS(r.status))
                               : "signal " + std::to_string(WTERMSIG(r.status))));
    }
    return r;
  }

  ~Launcher() {
    if (pid_ > 0) {
      ::close(toLauncher_);
      ::close(fromLauncher_);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  static void putU32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); }
  static bool readAll(int fd, void* p, size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
      const ssize_t got = ::read(fd, c, n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      c += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  static void writeAll(int fd, const void* p, size_t n) {
    const auto* c = static_cast<const char*>(p);
    while (n > 0) {
      const ssize_t put = ::write(fd, c, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) die("pipe write failed");
      c += put;
      n -= static_cast<size_t>(put);
    }
  }

  // Runs in the launcher: nothing here may allocate much.
  static void serve(int in, int out) {
    for (;;) {
      std::uint32_t argc = 0;
      if (!readAll(in, &argc, sizeof argc)) return;
      std::vector<std::string> args(argc);
      for (auto& a : args) {
        std::uint32_t len = 0;
        if (!readAll(in, &len, sizeof len)) return;
        a.resize(len);
        if (len && !readAll(in, a.data(), len)) return;
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ChildResult r;
      const auto t0 = std::chrono::steady_clock::now();
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Keep the table on standard output clean.
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      if (pid < 0) {
        r.spawnError = errno;
      } else {
        struct rusage ru {};
        while (::wait4(pid, &r.status, 0, &ru) < 0 && errno == EINTR) {
        }
        r.maxRssKiB = ru.ru_maxrss;  // Linux reports kibibytes
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 127 && ::access(argv[0], X_OK) != 0) r.spawnError = ENOENT;
      }
      writeAll(out, &r, sizeof r);
    }
  }

  pid_t pid_ = -1;
  int toLauncher_ = -1;
  int fromLauncher_ = -1;
};

Launcher g_launcher;

ChildResult runChild(const std::vector<std::string>& args, bool mayFail = false) {
  return g_launcher.run(args, mayFail);
}

// A copy of `deck` whose first slide carries `payload` in its first shape
// tree, before the tree's own shapes.
void hostileCopy(const std::string& deck, const std::string& target, const std::string& payload) {
  fs::copy_file(deck, target, fs::copy_options::overwrite_existing);
  int err = 0;
  zip_t* z = zip_open(target.c_str(), 0, &err);
  if (!z) die("zip_open " + target + " failed, libzip error " + std::to_string(err));
  const zip_int64_t index = zip_name_locate(z, "ppt/slides/slide1.xml", 0);
  zip_stat_t st;
  if (index < 0 || zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0) die("no first slide in " + deck);
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  std::string slide(st.size, '\0');
  if (!f || zip_fread(f, slide.data(), st.size) != static_cast<zip_int64_t>(st.size))
    die("cannot read the first slide");
  zip_fclose(f);
  const size_t tree = slide.find("<p:grpSpPr");
  if (tree == std::string::npos) die("no shape tree in the first slide of " + deck);
  slide.insert(slide.find('>', slide.find("</p:grpSpPr>", tree)) + 1, payload);
  void* buf = std::malloc(slide.size());
  if (!buf) die("out of memory");
  std::memcpy(buf, slide.data(), slide.size());
  zip_source_t* src = zip_source_buffer(z, buf, slide.size(), 1);
  if (!src || zip_file_replace(z, static_cast<zip_uint64_t>(index), src, 0) != 0) die("cannot replace the first slide");
  if (zip_close(z) != 0) die(std::string("zip_close ") + target + ": " + zip_strerror(z));
}

class BenchHost : public orvanta::CutterHost {
 public:
  void showErrorMessage(const std::string& title, const std::string& text) override {
    errors.push_back(title + ": " + text);
  }
  bool waitForSource(const std::string& path) override {
    errors.push_back("source missing: " + path);
    return false;
  }
  void pieceSaved(const std::string&) override { ++pieces; }

  std::vector<std::string> errors;
  int pieces = 0;
};

struct FolderStats {
  int files = 0;
  std::uintmax_t bytes = 0;
};

FolderStats scanFolder(const fs::path& dir) {
  FolderStats s;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    ++s.files;
    s.bytes += e.file_size();
  }
  return s;
}

void emptyFolder(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- the contenders ------------------------------------------------------

// The floor: the finished pieces copied as `cp -r` copies a folder, as a
// child of the launcher so that nothing this program holds counts.
double copyFolderFloor(const fs::path& pieces, const fs::path& target) {
  std::error_code ec;
  fs::remove_all(target, ec);
  ::sync();
  return runChild({"/bin/cp", "-r", pieces.string(), target.string()}).seconds;
}

// Copies every entry of a zip into a new one. As it stands: the source's
// compressed bytes and method (the baseline copy). Deflated: every entry,
// pictures included, deflated as the office suite stores them; stored
// entries cost the cutter a checksum pass in libzip that deflated ones do not.
enum class Entries { AsTheyAre, Deflated };
void copyEntries(const std::string& source, const std::string& target, Entries how) {
  int err = 0;
  zip_t* src = zip_open(source.c_str(), ZIP_RDONLY, &err);
  if (!src) die("zip_open " + source + " failed, libzip error " + std::to_string(err));
  zip_t* dst = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!dst) die("zip_open " + target + " failed, libzip error " + std::to_string(err));
  const zip_int64_t n = zip_get_num_entries(src, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(src, index, 0, &st) != 0) die(std::string("zip_stat_index: ") + zip_strerror(src));
    const zip_flags_t flags = how == Entries::AsTheyAre ? ZIP_FL_COMPRESSED : 0;
    zip_source_t* s = zip_source_zip(dst, src, index, flags, 0, -1);
    if (!s) die(std::string("zip_source_zip: ") + zip_strerror(dst));
    const zip_int64_t added = zip_file_add(dst, st.name, s, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      zip_source_free(s);
      die(std::string("zip_file_add: ") + zip_strerror(dst));
    }
    // Without this libzip would deflate stored entries (pictures) anew, and
    // the baseline would no longer be a copy.
    const auto method = how == Entries::AsTheyAre ? static_cast<zip_int32_t>(st.comp_method) : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(dst, static_cast<zip_uint64_t>(added), method, 0) != 0)
      die(std::string("zip_set_file_compression: ") + zip_strerror(dst));
  }
  if (zip_close(dst) != 0) die(std::string("zip_close ") + target + ": " + zip_strerror(dst));
  zip_discard(src);
}

double cpuSeconds() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);  // every thread of this process
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void cut(const std::string& source, int every, const fs::path& outDir, int expectedPieces, bool background = true) {
  orvanta::SetBackgroundPieceWriting(background);
  BenchHost host;
  orvanta::CutFileByInterval(source, every, outDir.string() + "/", host);
  if (!host.errors.empty()) {
    for (const auto& e : host.errors) std::fprintf(stderr, "cutter reported: %s\n\n", e.c_str());
    die(std::to_string(host.errors.size()) + " error(s) reported while cutting " + source);
  }
  if (host.pieces != expectedPieces)
    die("cut of " + source + " saved " + std::to_string(host.pieces) + " pieces, expected " +
        std::to_string(expectedPieces));
}

struct Row {
  int slides = 0;
  int every = 0;
  const char* kind = "";
  double sourceMiB = 0;
  int pieces = 0;
  bool growthOnly = false;
  double piecesMiB = 0;
  double copyMiB = 0;
  double floorS = 0, copyS = 0, cutS = 0, cutCpuS = 0, inTurnS = 0;
  long rssKiB = 0;
  double budgetMiB = 0;
};

void usage() {
  std::fprintf(stderr,
               "usage: orvanta-bench [--slides 200,2000] [--repeats 5] [--every 10,1] [--pictures 28]\n"
               "                     [--layouts 6] [--growth 1000,10000,100000|none] [--workdir DIR] [--keep]\n");
}

}  // namespace

int main(int argc, char** argv) {
  orvanta::opc::PinLocalTimeZone();
  g_launcher.start();                // first, while this process is still small
  QCoreApplication app(argc, argv);  // as orvanta-split runs the cutter

  std::vector<int> slideCounts{200, 2000};
  std::vector<int> growthCounts;  // decks cut every 10 only, for the growth table
  int repeats = 5;
  std::vector<int> everyList{10, 1};
  int pictures = 28;
  int layouts = 6;
  std::string workdir;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--slides")
      slideCounts = parseList(next());
    else if (a == "--repeats")
      repeats = std::max(1, std::atoi(next().c_str()));
    else if (a == "--every")
      everyList = parseList(next());
    else if (a == "--growth") {
      const std::string list = next();
      growthCounts = list == "none" ? std::vector<int>{} : parseList(list);
    } else if (a == "--pictures")
      pictures = std::max(0, std::atoi(next().c_str()));
    else if (a == "--layouts")
      layouts = std::max(1, std::atoi(next().c_str()));
    else if (a == "--workdir")
      workdir = next();
    else if (a == "--keep")
      keep = true;
    else {
      usage();
      return 2;
    }
  }

  const bool ownWorkdir = workdir.empty();
  if (ownWorkdir) {
    std::string pattern = (fs::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) die("mkdtemp failed");
    workdir = pattern;
  }
  fs::create_directories(workdir);
  std::fprintf(stderr, "orvanta-bench: working in %s, %d repeats\n", workdir.c_str(), repeats);
  const int every = everyList.front();  // for the hostile decks
  const int largestDeck = *std::max_element(slideCounts.begin(), slideCounts.end());

  // The growth decks come after the others, cut every 10 with their
  // pictures stored, and hold few pictures: the pieces of 100,000 slides
  // are then some 7 GB a copy rather than 70.
  std::vector<std::pair<int, bool>> decks;  // slides, for growth only
  for (const int slides : slideCounts) decks.emplace_back(slides, false);
  for (const int slides : growthCounts) decks.emplace_back(slides, true);
  std::vector<Row> rows;
  for (const auto& [slides, growthOnly] : decks) {
    const std::string name = "deck-" + std::to_string(slides) + (growthOnly ? "-growth" : "");
    const fs::path generated = fs::path(workdir) / (name + ".pptx");
    runChild({ORVANTA_DECKGEN_PATH, "--slides", std::to_string(slides), "--pictures",
              std::to_string(growthOnly ? std::min(pictures, kGrowthPictures) : pictures), "--layouts",
              std::to_string(layouts), "--out", generated.string()});
    const fs::path deflated = fs::path(workdir) / (name + "-deflated.pptx");
    if (!growthOnly) copyEntries(generated.string(), deflated.string(), Entries::Deflated);
    std::vector<std::pair<fs::path, const char*>> kinds{{generated, "stored"}};
    if (!growthOnly) kinds.emplace_back(deflated, "deflated");
    for (const auto& [deck, kind] : kinds) {
      for (const int pieceSlides : growthOnly ? std::vector<int>{10} : everyList) {
        Row row;
        row.growthOnly = growthOnly;
        row.slides = slides;
        row.every = pieceSlides;
        row.kind = kind;
        const std::uintmax_t sourceBytes = fs::file_size(deck);
        row.sourceMiB = double(sourceBytes) / kMiB;
        const int expectedPieces = (slides + pieceSlides - 1) / pieceSlides;

        const fs::path piecesDir = fs::path(workdir) / ("pieces-" + std::to_string(slides));
        const fs::path floorDir = fs::path(workdir) / ("floor-" + std::to_string(slides));
        const fs::path cutDir = fs::path(workdir) / ("cut-" + std::to_string(slides));
        const fs::path copyFile = fs::path(workdir) / "copy.pptx";

        // One cut first: its pieces are what the floor copies, and it warms
        // the page cache and the allocator for everyone alike.
        emptyFolder(piecesDir);
        cut(deck.string(), pieceSlides, piecesDir, expectedPieces);
        const FolderStats st = scanFolder(piecesDir);
        if (st.files != expectedPieces)
          die(std::to_string(st.files) + " files in " + piecesDir.string() + ", expected " +
              std::to_string(expectedPieces));
        row.pieces = st.files;
        row.piecesMiB = double(st.bytes) / kMiB;
        copyEntries(deck.string(), copyFile.string(), Entries::AsTheyAre);
        row.copyMiB = double(fs::file_size(copyFile)) / kMiB;

        std::vector<double> floorT, copyT, cutT, cutCpu, inTurnT;
        for (int r = 0; r < repeats; ++r) {
          floorT.push_back(copyFolderFloor(piecesDir, floorDir));
          fs::remove(copyFile);
          ::sync();
          copyT.push_back(seconds([&] { copyEntries(deck.string(), copyFile.string(), Entries::AsTheyAre); }));
          emptyFolder(cutDir);
          ::sync();
          const double cpu0 = cpuSeconds();
          cutT.push_back(seconds([&] { cut(deck.string(), pieceSlides, cutDir, expectedPieces); }));
          cutCpu.push_back(cpuSeconds() - cpu0);
          emptyFolder(cutDir);
          ::sync();
          inTurnT.push_back(seconds([&] { cut(deck.string(), pieceSlides, cutDir, expectedPieces, false); }));
          std::fprintf(stderr,
                       "  %d slides %s, every %d, run %d: floor %.3f s, copy %.3f s, cut %.3f s (CPU %.3f s), "
                       "in turn %.3f s\n",
                       slides, kind, pieceSlides, r + 1, floorT.back(), copyT.back(), cutT.back(), cutCpu.back(),
                       inTurnT.back());
        }
        orvanta::SetBackgroundPieceWriting(true);
        row.floorS = median(floorT);
        row.copyS = median(copyT);
        row.cutS = median(cutT);
        row.cutCpuS = median(cutCpu);
        row.inTurnS = median(inTurnT);

        // Peak memory of a whole cut, in a fresh process so that nothing
        // this program holds counts.
        const fs::path rssDir = fs::path(workdir) / ("rss-" + std::to_string(slides));
        emptyFolder(rssDir);
        const ChildResult split = runChild(
            {ORVANTA_SPLIT_PATH, "--every", std::to_string(pieceSlides), "--out", rssDir.string(), deck.string()});
        if (scanFolder(rssDir).files != expectedPieces) die("orvanta-split left the wrong number of pieces");
        row.rssKiB = split.maxRssKiB;
        row.budgetMiB = 3.0 * row.sourceMiB + 64.0;
        std::error_code ec;
        fs::remove_all(rssDir, ec);
        fs::remove_all(piecesDir, ec);
        fs::remove_all(floorDir, ec);
        fs::remove_all(cutDir, ec);
        fs::remove(copyFile, ec);
        rows.push_back(row);
      }
    }
  }
  // Hostile decks, cut by the command line as a child.
  struct Hostile {
    const char* name;
    double seconds;
    long rssKiB;
  };
  std::vector<Hostile> hostile;
  {
    const fs::path base = fs::path(workdir) / ("deck-" + std::to_string(slideCounts.front()) + ".pptx");
    std::string attrs = "<p:sp><p:nvSpPr><p:cNvPr id=\"90001\" name=\"h\"><a:extLst><a:ext uri=\"{0}\"><x:d";
    // Bound to a namespace other than the relationships one: every attribute
    // needs its prefix looked up.
    for (int i = 0; i < 80000; ++i) attrs += " z:a" + std::to_string(i) + "=\"v\"";
    attrs +=
        " xmlns:x=\"urn:x\" xmlns:z=\"urn:z\"/>"
        "</a:ext></a:extLst></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
    std::string bomb = "<p:sp><p:nvSpPr><p:cNvPr id=\"90002\" name=\"b\"><a:extLst><a:ext uri=\"{0}\">";
    bomb.reserve(size_t{251} << 20);
    while (bomb.size() < (size_t{250} << 20)) bomb += "<a:x/>";
    bomb += "</a:ext></a:extLst></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
    for (const auto& [name, payload] :
         {std::pair<const char*, const std::string*>{"80,000 prefixed attributes", &attrs},
          std::pair<const char*, const std::string*>{"250 MB of tiny elements", &bomb}}) {
      const fs::path deck = fs::path(workdir) / "hostile.pptx";
      hostileCopy(base.string(), deck.string(), *payload);
      const fs::path dir = fs::path(workdir) / "hostile-cut";
      emptyFolder(dir);
      const ChildResult r =
          runChild({ORVANTA_SPLIT_PATH, "--every", std::to_string(every), "--out", dir.string(), deck.string()}, true);
      hostile.push_back(Hostile{name, r.seconds, r.maxRssKiB});
      std::error_code ec;
      fs::remove_all(dir, ec);
      fs::remove(deck, ec);
    }
  }
  // What the command line costs before it cuts anything.
  const ChildResult idle = runChild({ORVANTA_SPLIT_PATH, "--version"});

  std::printf("\nMedian of %d runs, each after a sync; all files in %s (page cache warm, no fsync).\n", repeats,
              workdir.c_str());
  std::printf("Pictures %s: as the generator stores them (stored), or deflated as the office suite stores them.\n",
              "in the deck");
  std::printf(
      "floor: cp -r of the cut's pieces into a fresh folder (the same bytes as the same number of files);\n"
      "cut: pieces written on other threads (wall, CPU of all threads); peak: orvanta-split's resident peak;\n"
      "in turn: the cut with pieces written one after the other. Targets for the %d-slide deck.\n",
      largestDeck);
  std::printf("%7s %9s %6s %7s %10s %8s %8s %8s %8s %8s %8s %10s %8s %14s\n", "slides", "pictures", "every", "pieces",
              "pieces MiB", "floor s", "copy s", "cut s", "CPU s", "peak MiB", "in turn", "cut/floor", "CPU/floor",
              "target");
  bool targetsMissed = false;
  for (const Row& r : rows) {
    const double target = r.growthOnly || r.slides != largestDeck ? 0.0 : r.every == 1 || r.every == 10 ? 2.0 : 0.0;
    const double ratio = r.cutS / r.floorS;
    const char* verdict = target == 0.0 ? "-" : ratio <= target ? "met" : "missed";
    targetsMissed = targetsMissed || (target != 0.0 && ratio > target);
    char targetText[32] = "-";
    if (target != 0.0) std::snprintf(targetText, sizeof targetText, "%.0fx %s", target, verdict);
    std::printf("%7d %9s %6d %7d %10.2f %8.3f %8.3f %8.3f %8.3f %8.1f %8.3f %10.2f %8.2f %14s\n", r.slides, r.kind,
                r.every, r.pieces, r.piecesMiB, r.floorS, r.copyS, r.cutS, r.cutCpuS, double(r.rssKiB) / 1024.0,
                r.inTurnS, ratio, r.cutCpuS / r.floorS, targetText);
  }
  if (targetsMissed) std::printf("Some targets are missed (a finding, not a failure of the benchmark).\n");
  // Growth: the cut's CPU per slide beside that of the smallest deck cut the
  // same way; a cost linear in slides stays near 1.
  std::printf("\nGrowth with the deck's size: CPU per 1,000 slides, and its ratio to the smallest deck's\n");
  if (!growthCounts.empty())
    std::printf("(decks of --growth: %d pictures, stored, cut every 10 as above)\n",
                std::min(pictures, kGrowthPictures));
  std::printf("%7s %9s %6s %14s %10s\n", "slides", "pictures", "every", "CPU s/1k sl.", "x smallest");
  for (const Row& r : rows) {
    // Beside the smallest deck of its own kind: the growth decks hold fewer
    // pictures than the others.
    if (!growthCounts.empty() && !r.growthOnly) continue;
    const Row* smallest = &r;
    for (const Row& o : rows) {
      if (o.every == r.every && std::string(o.kind) == r.kind && o.growthOnly == r.growthOnly &&
          o.slides < smallest->slides)
        smallest = &o;
    }
    const double perK = r.cutCpuS * 1000.0 / r.slides, smallestPerK = smallest->cutCpuS * 1000.0 / smallest->slides;
    std::printf("%7d %9s %6d %14.3f %10.2f\n", r.slides, r.kind, r.every, perK, perK / smallestPerK);
  }
  std::printf(
      "\nPeak resident memory of orvanta-split (child process, wait4 ru_maxrss);\n"
      "budget 3 x source size + 64 MiB; orvanta-split --version alone: %.1f MiB\n",
      double(idle.maxRssKiB) / 1024.0);
  std::printf("%7s %9s %6s %9s %12s %12s %8s\n", "slides", "pictures", "every", "src MiB", "peak MiB", "budget MiB",
              "verdict");
  bool overBudget = false;
  for (const Row& r : rows) {
    const double peak = double(r.rssKiB) / 1024.0;
    const bool ok = peak <= r.budgetMiB;
    overBudget = overBudget || !ok;
    std::printf("%7d %9s %6d %9.2f %12.1f %12.1f %8s\n", r.slides, r.kind, r.every, r.sourceMiB, peak, r.budgetMiB,
                ok ? "within" : "OVER");
  }
  for (const Row& r : rows) {
    if (r.every != everyList.front()) continue;
    std::printf("Compressed-entry copy of the %d-slide deck (%s): %.2f MiB (source %.2f MiB).\n", r.slides, r.kind,
                r.copyMiB, r.sourceMiB);
  }
  std::printf("\nHostile first slide in the %d-slide deck (orvanta-split, one run; budget 1024 MiB):\n",
              slideCounts.front());
  std::printf("%-28s %9s %12s %8s\n", "first slide holds", "s", "peak MiB", "verdict");
  for (const Hostile& h : hostile) {
    const double peak = double(h.rssKiB) / 1024.0;
    const bool ok = peak <= 1024.0;
    overBudget = overBudget || !ok;
    std::printf("%-28s %9.3f %12.1f %8s\n", h.name, h.seconds, peak, ok ? "within" : "OVER");
  }
  std::fflush(stdout);

  if (ownWorkdir && !keep) {
    std::error_code ec;
    fs::remove_all(workdir, ec);
  }
  // Over budget is a finding to print, not a crash; the exit status says it.
  return overBudget ? 3 : 0;
}
