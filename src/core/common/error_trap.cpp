#include "error_trap.h"

#include <array>
#include <new>
#include <string_view>
#include <utility>

namespace orvanta {

namespace {

// Both texts fit the small-string buffer, so returning them cannot itself run
// out of memory while a failure is being described.
constexpr const char* kOutOfMemory = "Out of memory";
constexpr const char* kUnknownFailure = "Unknown failure";

// Only called inside a handler.
bool HandlingDeckFatal() {
  try {
    throw;
  } catch (const DeckFatal&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Only called inside a handler.
bool HandlingOutOfMemory() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The words of the engine's failures that still say no kind where they are
// thrown, tried in this order: the first words found decide. Only messages
// that quote nothing of the user's may rely on them, since a path or a name
// may hold any words; every message that quotes one says its kind where it
// is thrown, and its words were taken off this list.
constexpr std::array<std::pair<std::string_view, FailureKind>, 1> kKindPhrases{{
    {"cannot be made", FailureKind::CannotWrite},
}};

}  // namespace

FailureKind ClassifyFailure(const std::string& description) {
  for (const auto& [phrase, kind] : kKindPhrases) {
    if (description.find(phrase) != std::string::npos) return kind;
  }
  return FailureKind::Other;
}

FailureKind KindOf(const Failure& failure) { return failure.kind().value_or(ClassifyFailure(failure.what())); }

FailureKind ClassifyCurrentFailure(const std::string& description) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return FailureKind::OutOfMemory;
  } catch (const Failure& f) {
    if (f.kind()) return *f.kind();
  } catch (...) {
  }
  return ClassifyFailure(description);
}

std::string ComposeApplicationErrorText(const std::string& description, const std::string& tag, std::int32_t step) {
  std::string text;
  text.reserve(description.size() + tag.size() + 96);
  text += description;
  text += "\r\n";
  text += tag;
  text += "at line ";
  text += std::to_string(step);
  text += "\r\r";
  text += "Please email screenshot of this message to ";
  text += kSupportAddress;
  return text;
}

void ShowApplicationError(ErrorSink& sink, const std::string& tag, const std::string& description, std::int32_t step,
                          std::optional<FailureKind> kind) {
  const FailureKind k = kind.value_or(ClassifyFailure(description));
  sink.reportFailure(FailureReport{{}, tag, step, k, description, description});
}

void ShowDeckFailure(ErrorSink& sink, const std::string& tag, const std::string& deck, const std::string& message,
                     std::int32_t step, std::optional<FailureKind> kind) {
  const FailureKind k = kind.value_or(ClassifyFailure(message));
  sink.reportFailure(FailureReport{deck, tag, step, k, message, deck + ": " + message});
}

std::string DescribeCurrentException() {
  // Rethrowing with nothing in flight would terminate the program; a caller
  // outside a handler still gets a description.
  if (!std::current_exception()) {
    return kUnknownFailure;
  }
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    } catch (const std::exception& e) {
      const char* what = e.what();
      return what != nullptr ? std::string(what) : std::string();
    } catch (...) {
      return kUnknownFailure;
    }
  } catch (const std::bad_alloc&) {
    // Copying a long description can fail when memory is short.
    return kOutOfMemory;
  }
}

void Trap::report(std::int32_t step, bool essential) {
  // Counted first so that the count stays right even if the sink throws.
  ++failures_;
  std::string description = DescribeCurrentException();
  const bool outOfMemory = !outOfMemory_.empty() && HandlingOutOfMemory();
  FailureKind kind = outOfMemory ? FailureKind::OutOfMemory : ClassifyCurrentFailure(description);
  bool abandons = false;
  bool explained = false;
  if (abandonable_) {
    abandons = essential || HandlingDeckFatal();
    // A shortage of memory may be how a source changed under us shows.
    if ((!abandons || outOfMemory) && abandonCheck_) {
      std::string reason;
      try {
        reason = abandonCheck_();
      } catch (...) {
        // Without an answer the failure counts as an ordinary one.
      }
      if (!reason.empty()) {
        description = std::move(reason);
        kind = ClassifyFailure(description);
        abandons = true;
        explained = true;
      }
    }
  }
  if (outOfMemory && !explained) {
    // Every later step would run short as well: one message says why.
    if (memoryReported_) return;
    memoryReported_ = true;
    description = outOfMemory_;
    kind = FailureKind::OutOfMemory;
    abandons = abandonable_;
  }
  if (abandons) {
    abandoned_ = true;
  } else if (collapse_) {
    // A step that fails again within the deck fails for the same reason on
    // another part (each slide names its own): one message, and a count
    // with the first few other parts at the end.
    auto [it, first] = repeatIndex_.emplace(step, repeats_.size());
    if (!first) {
      Repeat& r = repeats_[it->second];
      ++r.more;
      if (description != r.description) {
        if (r.others.size() < kOthersNamed) r.others.push_back(std::move(description));
        ++r.otherCount;
      }
      return;
    }
    repeats_.push_back(Repeat{step, description, kind, 0, {}, 0});
  }
  send(step, description, kind);
}

void Trap::send(std::int32_t step, const std::string& message, FailureKind kind) {
  sink_.reportFailure(FailureReport{deck_, tag_, step, kind, message, prefix_ + message});
}

void Trap::finish() {
  std::vector<Repeat> repeats;
  repeats.swap(repeats_);
  repeatIndex_.clear();
  for (const Repeat& r : repeats) {
    if (r.more == 0) continue;
    std::string text = r.description;
    if (r.otherCount == 0) {
      text += " (the same failure occurred " + std::to_string(r.more) + (r.more == 1 ? " more time)" : " more times)");
    } else {
      text +=
          " (this step failed " + std::to_string(r.more) + (r.more == 1 ? " more time" : " more times") + ", also: ";
      for (std::size_t i = 0; i < r.others.size(); ++i) text += (i == 0 ? "" : "; ") + r.others[i];
      const int unnamed = r.otherCount - static_cast<int>(r.others.size());
      if (unnamed > 0) text += " … and " + std::to_string(unnamed) + " more";
      text += ")";
    }
    send(r.step, text, r.kind);
  }
}

}  // namespace orvanta
