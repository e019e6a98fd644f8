/*
 * Writes saved pieces on one background thread, one piece at a time. start() hands a package and
 * its source path to the thread under the mutex, then launches the thread or wakes it; work()
 * takes the job, writes it, and records finished_ and any exception. settle() blocks until
 * finished_ is set, then rethrows the failure or turns the missing parts into warnings that each
 * deck gives only once. A set deck_ marks a piece as pending, so start() and settle() must
 * alternate.
 */
#include "background_writer.h"

#include <zip.h>

#include "deck.h"
#include "error_trap.h"

namespace orvanta::engine {

PieceWriter::~PieceWriter() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PieceWriter::start(std::shared_ptr<const Deck> deck, PieceToWrite piece) {
  if (pending()) throw Failure("A piece is still being written; it has to be finished before the next is started");
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(piece.package);
    jobSource_ = deck->pkg->path();
    finished_ = false;
    failure_ = nullptr;
  }
  deck_ = std::move(deck);
  missing_ = std::move(piece.missingParts);
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { work(); });
  } else {
    changed_.notify_all();
  }
}

std::vector<std::string> PieceWriter::settle() {
  if (!pending()) return {};
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return finished_; });
    failure = std::exchange(failure_, nullptr);
  }
  // Moved out and reset before any rethrow, so a failed piece stops counting as pending and the
  // next start() is allowed.
  const std::shared_ptr<const Deck> deck = std::move(deck_);
  const std::vector<std::string> missing = std::move(missing_);
  deck_.reset();
  missing_.clear();
  if (failure) std::rethrow_exception(failure);
  // Only once the piece exists: a part that every piece shares is reported
  // with the first piece written.
  std::vector<std::string> warnings;
  for (const std::string& text : missing) {
    if (deck->firstTimeWarned(text)) warnings.push_back(text);
  }
  return warnings;
}

void PieceWriter::work() {
  for (;;) {
    std::optional<PiecePackage> job;
    std::string sourcePath;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || job_.has_value(); });
      // Breaks only when no job is waiting, so a piece already handed over is still written before
      // the destructor's join returns.
      if (!job_) break;
      job = std::exchange(job_, std::nullopt);
      sourcePath = jobSource_;
    }
    std::exception_ptr failure;
    try {
      // Reopened only when the source path differs from the last job's, so pieces of one deck
      // reuse one archive handle.
      if (!source_ || sourcePath != sourcePath_) {
        if (source_) zip_discard(source_);
        sourcePath_ = sourcePath;
        int error = 0;
        source_ = zip_open(sourcePath.c_str(), ZIP_RDONLY, &error);
        if (!source_) {
          zip_error_t ze;
          zip_error_init_with_code(&ze, error);
          const std::string why = zip_error_strerror(&ze);
          zip_error_fini(&ze);
          throw Failure("The file " + job->fileName + " cannot be written: its source " + sourcePath +
                        " cannot be read again (" + why + ")");
        }
      }
      writePiecePackage(std::move(*job), source_);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      failure_ = failure;
      finished_ = true;
    }
    changed_.notify_all();
  }
  if (source_) zip_discard(source_);
  source_ = nullptr;
}

}  // namespace orvanta::engine
