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
  bool abandons = false;
  if (abandonable_) {
    abandons = essential || HandlingDeckFatal();
    if (!abandons && abandonCheck_) {
      std::string reason;
      try {
        reason = abandonCheck_();
      } catch (...) {
        // Without an answer the failure counts as an ordinary one.
      }
      if (!reason.empty()) {
        description = std::move(reason);
        abandons = true;
      }
    }
  }
  if (abandons) {
    abandoned_ = true;
  } else if (collapse_) {
    std::string key = std::to_string(step) + '\n' + description;
    auto [it, first] = repeatIndex_.emplace(std::move(key), repeats_.size());
    if (!first) {
      ++repeats_[it->second].more;
      return;
    }
    repeats_.push_back(Repeat{step, description, 0});
  }
  ShowApplicationError(sink_, tag_, prefix_ + description, step);
}

void Trap::finish() {
  std::vector<Repeat> repeats;
  repeats.swap(repeats_);
  repeatIndex_.clear();
  for (const Repeat& r : repeats) {
    if (r.more == 0) continue;
    ShowApplicationError(sink_, tag_,
                         prefix_ + r.description + " (the same failure occurred " + std::to_string(r.more) +
                             (r.more == 1 ? " more time)" : " more times)"),
                         r.step);
  }
}

}  // namespace orvanta
