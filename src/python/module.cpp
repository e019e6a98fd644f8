// The Python module's native half: plan, split and split_bytes over the
// library. A cut runs on a thread of its own while the calling thread waits
// with the GIL released, wakes now and then to hand progress to the Python
// callback and to see whether Ctrl-C was pressed; so every Python thread can
// cut at once, and one Ctrl-C stops all of them.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvanta/orvanta.h"

namespace py = pybind11;
namespace api = orvanta::api;

namespace {

// Ctrl-C reaches Python's own handler, which only the main thread acts on:
// a cut waiting on another thread would never hear of it. Our handler goes
// in front of Python's, counts the signal for every waiting cut and then
// hands it on, so Python raises KeyboardInterrupt as it always does.
std::atomic<unsigned> g_interrupts{0};
struct sigaction g_pythonAction {};

extern "C" void onInterrupt(int sig) {
  g_interrupts.fetch_add(1, std::memory_order_relaxed);
  if (g_pythonAction.sa_handler != SIG_DFL && g_pythonAction.sa_handler != SIG_IGN) g_pythonAction.sa_handler(sig);
}

// Put in front again at every cut: the program may have set a handler of
// its own since (signal.signal), which then is the one handed on.
void hearInterrupts() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  struct sigaction current {};
  // Only in front of a handler that acts on SIGINT (Python's, normally): an
  // ignored or default SIGINT is the program's choice.
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == onInterrupt || current.sa_handler == SIG_DFL ||
      current.sa_handler == SIG_IGN || (current.sa_flags & SA_SIGINFO) != 0) {
    return;
  }
  // Ours is not installed at this moment, so nothing reads this meanwhile.
  g_pythonAction = current;
  struct sigaction ours = current;
  ours.sa_handler = onInterrupt;
  sigaction(SIGINT, &ours, nullptr);
}

// What a waiting call learns from its cutting thread.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<api::Progress> progress;  // not yet handed to Python
  bool done = false;
};

py::object module() { return py::module_::import("orvanta"); }

// The exception class for a failure's kind.
py::object exceptionClass(orvanta::FailureKind kind) {
  switch (kind) {
    case orvanta::FailureKind::NotAPresentation:
    case orvanta::FailureKind::Encrypted:
      return module().attr("NotAPresentationError");
    case orvanta::FailureKind::Damaged:
      return module().attr("DamagedError");
    case orvanta::FailureKind::MissingFile:
    case orvanta::FailureKind::CannotRead:
      return module().attr("ReadError");
    case orvanta::FailureKind::CannotWrite:
    case orvanta::FailureKind::NameCollision:
      return module().attr("WriteError");
    case orvanta::FailureKind::NeedsLibreOffice:
    case orvanta::FailureKind::ConversionFailed:
      return module().attr("LibreOfficeError");
    case orvanta::FailureKind::Stopped:
      return module().attr("Cancelled");
    case orvanta::FailureKind::OutOfMemory:
    case orvanta::FailureKind::Other:
      break;
  }
  return module().attr("Error");
}

[[noreturn]] void raiseFailures(const std::vector<api::Failure>& failures, py::list pieces) {
  const api::Failure& first = failures.front();
  if (first.kind == orvanta::FailureKind::OutOfMemory) throw std::bad_alloc();
  py::object cls = exceptionClass(first.kind);
  py::object error = cls(first.deck.empty() ? first.message : first.deck + ": " + first.message);
  error.attr("deck") = first.deck;
  error.attr("step") = first.step;
  error.attr("kind") = std::string(orvanta::FailureKindName(first.kind));
  error.attr("message") = first.message;
  error.attr("failures") = py::cast(failures);
  error.attr("pieces") = pieces;
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

api::Request makeRequest(int every, const py::object& ranges, bool sections, const std::string& format) {
  api::Format f = api::Format::Same;
  if (format == "pptx") {
    f = api::Format::Pptx;
  } else if (format != "same") {
    throw py::value_error("format must be \"same\" or \"pptx\", not \"" + format + "\"");
  }
  if (!ranges.is_none() && sections) throw py::value_error("give ranges or sections, not both");
  if (sections) return api::Request::BySections(f);
  if (ranges.is_none()) return api::Request::Every(every, f);
  if (py::isinstance<py::str>(ranges)) return api::Request::InRanges(ranges.cast<std::string>(), f);
  std::vector<api::SlideRange> list;
  for (py::handle item : ranges) {
    if (py::isinstance<py::int_>(item)) {
      const int n = item.cast<int>();
      list.push_back({n, n});
    } else {
      const auto pair = item.cast<std::pair<int, int>>();
      list.push_back({pair.first, pair.second});
    }
  }
  return api::Request::InRanges(std::move(list), f);
}

// A cut that was stopped takes its pieces with it: the caller, who gets an
// exception instead of the list, would not know of them.
void removePieces(const api::CutResult& result) {
  for (const api::Piece& piece : result.pieces) {
    std::error_code ec;
    std::filesystem::remove(piece.path, ec);
  }
}

// The Python exception to raise once the cut has ended, if any.
struct Ending {
  std::optional<py::error_already_set> raised;  // by the callback, or Ctrl-C seen by this thread
  bool interrupted = false;                     // Ctrl-C seen by another thread
};

// Waits for the cut while the GIL is free, and between waits hands the
// latest progress to Python and looks for Ctrl-C.
void await(Shared& shared, Ending& ending, const api::CancelToken& cancel, const py::object& progress,
           const std::optional<api::CancelToken>& callers, unsigned interruptsBefore) {
  for (bool done = false; !done;) {
    std::optional<api::Progress> told;
    {
      const py::gil_scoped_release release;
      std::unique_lock lock(shared.mutex);
      shared.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return shared.done || shared.progress; });
      done = shared.done;
      told.swap(shared.progress);
    }
    if (ending.raised || ending.interrupted) continue;
    try {
      if (told && !progress.is_none()) progress(*told);
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    } catch (py::error_already_set& e) {
      ending.raised.emplace(std::move(e));
      cancel.cancel();
    }
    if (!ending.raised && g_interrupts.load() != interruptsBefore) {
      ending.interrupted = true;
      cancel.cancel();
    }
    // The caller's token may be shared by other cuts: it is only read.
    if (callers && callers->cancelled()) cancel.cancel();
  }
}

// Runs `work` on a thread of its own and waits for it. A cut stopped by
// Ctrl-C, by the callback raising or by the caller's token leaves no piece
// on disk (`onDisk`: its pieces are files of the caller's folder).
template <class Work>
api::CutResult runCut(Work work, api::CutOptions options, const py::object& progress,
                      const std::optional<api::CancelToken>& callers, bool onDisk) {
  hearInterrupts();
  const unsigned interruptsBefore = g_interrupts.load();
  Shared shared;
  options.progress = [&shared](const api::Progress& p) {
    const std::lock_guard lock(shared.mutex);
    shared.progress = p;
    shared.changed.notify_all();
  };
  api::CutResult result;
  std::exception_ptr failure;
  // Joined however this frame is left: a thread that Python ends while it
  // waits (at the interpreter's exit) unwinds through here.
  std::jthread cutter([&] {
    try {
      result = work(options);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(shared.mutex);
    shared.done = true;
    shared.changed.notify_all();
  });
  Ending ending;
  await(shared, ending, options.cancel, progress, callers, interruptsBefore);
  {
    const py::gil_scoped_release release;
    cutter.join();
  }
  // Progress reaches Python a moment after the cut made it, so a callback
  // that cancels may run once the last piece is written: a token cancelled
  // before the call returns stops the cut all the same, as its promise says.
  const bool cancelledLate = !result.stopped && !failure && callers && callers->cancelled();
  const bool stopped = ending.raised || ending.interrupted || result.stopped || cancelledLate;
  if (stopped && onDisk) removePieces(result);
  if (ending.raised) throw std::move(*ending.raised);
  if (ending.interrupted) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (failure) std::rethrow_exception(failure);
  if (cancelledLate) {
    const std::string text = "The cut was stopped as it ended; its " + std::to_string(result.pieces.size()) +
                             (result.pieces.size() == 1 ? " piece is" : " pieces are") + " not kept";
    result.failures.insert(result.failures.begin(),
                           api::Failure{result.deck, 0, orvanta::FailureKind::Stopped, text, text});
  }
  if (stopped) result.pieces.clear();
  return result;
}

py::list finish(const api::CutResult& result) {
  py::list pieces;
  for (const api::Piece& piece : result.pieces) pieces.append(py::cast(piece));
  if (!result.failures.empty()) raiseFailures(result.failures, pieces);
  return pieces;
}

api::CutOptions optionsFor(int every, const py::object& ranges, bool sections, const std::string& format) {
  api::CutOptions options;
  options.request = makeRequest(every, ranges, sections, format);
  return options;
}

py::object homeOf(const api::SlideHome& home) {
  if (home.piece < 0) return py::none();
  return py::make_tuple(home.piece, home.slide);
}

using Token = std::optional<api::CancelToken>;

py::list split(const std::filesystem::path& path, int every, const std::filesystem::path& out, const py::object& ranges,
               bool sections, const std::string& format, const py::object& progress, const Token& cancel) {
  const api::CutOptions options = optionsFor(every, ranges, sections, format);
  const std::string source = path.string();
  const std::string folder = out.string();
  if (!std::filesystem::is_directory(out)) {
    throw py::value_error("out must be an existing folder: " + folder);
  }
  return finish(
      runCut([&](const api::CutOptions& o) { return api::cut(source, folder, o); }, options, progress, cancel, true));
}

py::list splitBytes(const py::bytes& data, int every, const std::string& name, const py::object& ranges, bool sections,
                    const std::string& format, const py::object& progress, const Token& cancel) {
  const api::CutOptions options = optionsFor(every, ranges, sections, format);
  // A copy: the bytes object may go while the cut runs without the GIL.
  const std::string bytes = data;
  return finish(runCut([&](const api::CutOptions& o) { return api::cutBytes(bytes, o, name); }, options, progress,
                       cancel, false));
}

api::Plan plan(const std::filesystem::path& path, int every, const std::filesystem::path& out, const py::object& ranges,
               bool sections, const std::string& format) {
  const api::Request request = makeRequest(every, ranges, sections, format);
  try {
    const py::gil_scoped_release release;
    return api::plan(path.string(), request, out.string());
  } catch (const api::Error& e) {
    raiseFailures({e.failure()}, py::list());
  }
}

void bindValues(py::module_& m) {
  py::class_<api::Failure>(m, "Failure",
                           "One failure of a cut: the deck, the step that met it, its kind, what went wrong.")
      .def_readonly("deck", &api::Failure::deck, "The deck's file name.")
      .def_readonly("step", &api::Failure::step, "The cutter's step (0 outside the cutter's steps).")
      .def_property_readonly(
          "kind", [](const api::Failure& f) { return std::string(orvanta::FailureKindName(f.kind)); },
          "One of KINDS: 'not-a-presentation', 'damaged', 'cannot-write', ...")
      .def_readonly("message", &api::Failure::message, "What went wrong, without the deck's name.")
      .def("__repr__", [](const api::Failure& f) {
        return "<orvanta.Failure " + std::string(orvanta::FailureKindName(f.kind)) + " " + f.deck + ": " + f.message +
               ">";
      });
  py::class_<api::Progress>(m, "Progress", "How far a cut has come; handed to the progress callback.")
      .def_readonly("slides_taken", &api::Progress::slidesTaken, "Slides taken into pieces so far.")
      .def_readonly("slides_to_take", &api::Progress::slidesToTake, "Slides the cut takes in all.")
      .def_readonly("pieces_written", &api::Progress::piecesWritten, "Pieces written so far.");
  py::class_<api::Piece>(m, "Piece", "A piece of a cut: its file (or its name and bytes) and its slides.")
      .def_readonly("number", &api::Piece::number, "1 for deck-0001.pptx.")
      .def_readonly("path", &api::Piece::path, "Where it was written; for pieces in memory, its file name.")
      .def_property_readonly(
          "name", [](const api::Piece& p) { return std::filesystem::path(p.path).filename().string(); },
          "Its file name.")
      .def_readonly("slides", &api::Piece::slides, "The source's slide numbers it holds, from 1.")
      .def_readonly("label", &api::Piece::label, "The range or section it comes from; '' for every-N pieces.")
      .def_property_readonly(
          "data",
          [](const api::Piece& p) -> py::object {
            if (p.bytes.empty()) return py::none();
            return py::bytes(p.bytes);
          },
          "The piece's file as bytes (split_bytes); None for pieces written to a folder.")
      .def("__repr__", [](const api::Piece& p) {
        return "<orvanta.Piece " + p.path + " (" + std::to_string(p.slides.size()) + " slides)>";
      });
}

void bindPlan(py::module_& m) {
  py::class_<api::PlannedPiece>(m, "PlannedPiece", "A piece as planned: its name and slides.")
      .def_readonly("number", &api::PlannedPiece::number, "1 for deck-0001.pptx.")
      .def_readonly("path", &api::PlannedPiece::path, "Where it would be written; '' when it cannot be named.")
      .def_readonly("slides", &api::PlannedPiece::slides, "The source's slide numbers, from 1.")
      .def_readonly("label", &api::PlannedPiece::label, "The range or section it comes from.");
  py::class_<api::Plan>(m, "Plan", "The pieces a cut would write, without writing any.")
      .def_readonly("slide_count", &api::Plan::slideCount, "The deck's slides.")
      .def_readonly("pieces", &api::Plan::pieces, "The planned pieces, in order.")
      .def_property_readonly(
          "homes",
          [](const api::Plan& p) {
            py::list homes;
            for (const api::SlideHome& h : p.homes) homes.append(homeOf(h));
            return homes;
          },
          "For each source slide, (piece index, slide number in that piece), or None when no piece holds it. "
          "Links to a slide in another piece open that piece's file there.")
      .def_readonly("left_out", &api::Plan::leftOut, "Ranges or sections that hold no slide and give no piece.")
      .def_readonly("deck_has_no_sections", &api::Plan::deckHasNoSections,
                    "Cut by sections, the deck has none: one piece with every slide.");
  py::class_<api::CancelToken>(m, "CancelToken",
                               "Stops the cuts it is given to from any thread: token.cancel(). The cut then raises "
                               "Cancelled and leaves no piece behind.")
      .def(py::init<>())
      .def("cancel", &api::CancelToken::cancel, "Asks every cut holding this token to stop.")
      .def_property_readonly("cancelled", &api::CancelToken::cancelled, "True once cancel() was called.");
}

}  // namespace

PYBIND11_MODULE(_orvanta, m) {
  m.doc() = "The native half of the orvanta module.";
  bindValues(m);
  bindPlan(m);
  // The Python half gives these their keywords, defaults and documentation.
  m.def("plan", &plan);
  m.def("split", &split);
  m.def("split_bytes", &splitBytes);
  py::list kinds;
  for (orvanta::FailureKind kind : orvanta::kFailureKinds) kinds.append(std::string(orvanta::FailureKindName(kind)));
  m.attr("KINDS") = py::tuple(kinds);
  m.attr("__version__") = api::version();
}
