#include "piece_writer.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "deck.h"
#include "error_trap.h"

namespace orvanta::engine {

struct PieceWriter::Job {
  PiecePackage package;
  std::shared_ptr<const Deck> deck;
  std::vector<std::string> missing;
  std::size_t bytes = 0;     // of its rewritten parts
  std::uint64_t copied = 0;  // of the parts it copies from the source
  bool finished = false;     // under the writer's mutex
  // How writing failed, as plain values: an exception object is never
  // handed from a writing thread to the cutter's, where its destruction on
  // one thread and its reading on the other would need a synchronisation
  // that the runtime's reference count does not show to a race detector.
  enum class Outcome { Written, Failed, DeckFatal, OutOfMemory } outcome = Outcome::Written;
  std::string failureText;
  std::optional<FailureKind> failureKind;
};

namespace {
std::size_t threadsForThisMachine() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), std::size_t{1}, std::size_t{4});
}
}  // namespace

PieceWriter::PieceWriter()
    : PieceWriter(threadsForThisMachine() * kPiecesPerThread, kMaxPendingBytes, threadsForThisMachine()) {}

PieceWriter::PieceWriter(std::size_t capacity, std::size_t maxPendingBytes, std::size_t threads,
                         std::uint64_t maxPendingCopied)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      maxPendingBytes_(maxPendingBytes),
      maxThreads_(std::clamp<std::size_t>(threads ? threads : capacity, 1, std::max<std::size_t>(capacity, 1))),
      maxPendingCopied_(maxPendingCopied) {}

PieceWriter::~PieceWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PieceWriter::start(std::shared_ptr<const Deck> deck, PieceToWrite piece) {
  if (full()) throw Failure("Too many pieces are being written; the oldest has to be finished before the next starts");
  auto job = std::make_shared<Job>();
  for (const PieceEntry& e : piece.package.entries) {
    job->bytes += e.bytes ? e.bytes->size() : 0;
    job->copied += e.source ? e.source->compSize : 0;
  }
  pendingBytes_ += job->bytes;
  pendingCopied_ += job->copied;
  job->package = std::move(piece.package);
  job->missing = std::move(piece.missingParts);
  job->deck = std::move(deck);
  started_.push_back(job);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(job));
  }
  if (threads_.size() < maxThreads_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // A thread's stack is memory too. The threads already running take
      // the piece; without any, nothing would, and the cutter would wait
      // for it forever.
      if (threads_.empty()) {
        withdrawNewest();
        throw std::bad_alloc();
      }
    }
  }
  changed_.notify_all();
}

void PieceWriter::withdrawNewest() {
  const std::shared_ptr<Job> job = std::move(started_.back());
  started_.pop_back();
  pendingBytes_ -= job->bytes;
  pendingCopied_ -= job->copied;
  const std::lock_guard<std::mutex> lock(mutex_);
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), job));
}

bool PieceWriter::oldestDone() const {
  if (started_.empty()) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  return started_.front()->finished;
}

std::vector<std::string> PieceWriter::settle() {
  if (started_.empty()) return {};
  const std::shared_ptr<Job> job = std::move(started_.front());
  started_.pop_front();
  pendingBytes_ -= job->bytes;
  pendingCopied_ -= job->copied;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return job->finished; });
  }
  // The deck is let go here, on this thread: never by a writing thread
  // that still holds the job.
  const std::shared_ptr<const Deck> deck = std::move(job->deck);
  switch (job->outcome) {
    case Job::Outcome::Written:
      break;
    case Job::Outcome::Failed:
      throw job->failureKind ? Failure(*job->failureKind, job->failureText) : Failure(job->failureText);
    case Job::Outcome::DeckFatal:
      throw job->failureKind ? DeckFatal(*job->failureKind, job->failureText) : DeckFatal(job->failureText);
    case Job::Outcome::OutOfMemory:
      throw std::bad_alloc();
  }
  // Only once the piece exists.
  return deck->notYetWarned(job->missing);
}

void PieceWriter::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) break;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Job::Outcome outcome = Job::Outcome::Written;
    std::string failureText;
    std::optional<FailureKind> failureKind;
    try {
      // The source is read with pread on the package's own descriptor, which
      // any number of threads may share; the job holds the deck, and so the
      // package, until it is settled.
      writePiecePackage(std::move(job->package), *job->deck->pkg);
    } catch (const DeckFatal& e) {
      outcome = Job::Outcome::DeckFatal;
      failureText = e.what();
      failureKind = e.kind();
    } catch (const std::bad_alloc&) {
      outcome = Job::Outcome::OutOfMemory;
    } catch (const Failure& e) {
      outcome = Job::Outcome::Failed;
      failureText = DescribeCurrentException();
      failureKind = e.kind();
    } catch (...) {
      outcome = Job::Outcome::Failed;
      failureText = DescribeCurrentException();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job->outcome = outcome;
      job->failureText = std::move(failureText);
      job->failureKind = failureKind;
      job->finished = true;
    }
    changed_.notify_all();
  }
}

}  // namespace orvanta::engine
