#include "error_trap.h"

#include <new>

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

bool HandlingOutOfMemory() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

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

void ShowApplicationError(ErrorSink& sink, const std::string& tag, const std::string& description, std::int32_t step) {
  sink.showErrorMessage(kApplicationErrorTitle, ComposeApplicationErrorText(description, tag, step));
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
    repeats_.push_back(Repeat{step, description, 0, {}, 0});
  }
  ShowApplicationError(sink_, tag_, prefix_ + description, step);
}

void Trap::finish() {
  std::vector<Repeat> repeats;
  repeats.swap(repeats_);
  repeatIndex_.clear();
  for (const Repeat& r : repeats) {
    if (r.more == 0) continue;
    std::string text = prefix_ + r.description;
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
    ShowApplicationError(sink_, tag_, text, r.step);
  }
}

}  // namespace orvanta
