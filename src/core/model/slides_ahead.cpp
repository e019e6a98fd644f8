#include "slides_ahead.h"

#include <algorithm>
#include <system_error>

#include "deck.h"

namespace orvanta::engine {

template <class Facts>
CheckedAhead<Facts>::CheckedAhead(std::vector<std::string> parts, Check check) : check_(std::move(check)) {
  // A part listed again (a plan may take a slide twice) is checked once.
  for (std::string& part : parts) {
    if (index_.emplace(part, parts_.size()).second) parts_.push_back(std::move(part));
  }
  state_.assign(parts_.size(), State::Waiting);
  facts_.resize(parts_.size());
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Without a thread every part is left to the caller, as it would be
    // without this.
  }
}

template <class Facts>
CheckedAhead<Facts>::~CheckedAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

template <class Facts>
void CheckedAhead<Facts>::run() {
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Not further ahead than the cut may come soon: a cut that stops
      // early leaves little checked in vain.
      changed_.wait(lock, [&] { return stopping_ || i < takenUpTo_ + kMaxAhead; });
      if (stopping_) return;
      if (state_[i] != State::Waiting) continue;
      state_[i] = State::Checking;
    }
    std::optional<Facts> facts;
    try {
      facts = check_(parts_[i]);
    } catch (...) {
      // Left to the caller, whose own check says what is wrong.
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      state_[i] = facts ? State::Checked : State::LeftToCaller;
      facts_[i] = std::move(facts);
    }
    changed_.notify_all();
  }
}

template <class Facts>
std::optional<Facts> CheckedAhead<Facts>::take(const std::string& part) {
  const auto listed = index_.find(part);
  if (listed == index_.end()) return std::nullopt;
  const std::size_t i = listed->second;
  std::optional<Facts> facts;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return state_[i] != State::Checking; });
    if (state_[i] == State::Checked) facts = std::move(facts_[i]);
    facts_[i].reset();
    state_[i] = State::Taken;
    takenUpTo_ = std::max(takenUpTo_, i + 1);
  }
  changed_.notify_all();
  return facts;
}

template class CheckedAhead<SlideCheck>;

}  // namespace orvanta::engine
