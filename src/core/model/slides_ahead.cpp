#include "slides_ahead.h"

#include <algorithm>
#include <system_error>

#include "deck.h"

namespace orvanta::engine {

template <class Facts>
CheckedAhead<Facts>::CheckedAhead(std::vector<std::string> parts, Check check)
    : parts_(std::move(parts)), check_(std::move(check)), state_(parts_.size(), State::Waiting) {
  // A part listed again (a plan may take a slide twice) is checked once.
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (!index_.emplace(parts_[i], i).second) state_[i] = State::Taken;
  }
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
      // early leaves little checked in vain. Once that far ahead, the
      // thread waits until the cut has taken half of what it checked, so
      // that it is woken once for many parts, not once for each.
      if (!stopping_ && i >= takenUpTo_ + kMaxAhead) {
        waitingAt_ = i;
        changed_.wait(lock, [&] { return stopping_ || i < takenUpTo_ + kMaxAhead / 2; });
        waitingAt_.reset();
      }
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
      if (facts) facts_.emplace(i, std::move(*facts));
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
    if (state_[i] == State::Checked) {
      const auto checked = facts_.find(i);
      facts = std::move(checked->second);
      facts_.erase(checked);
    }
    state_[i] = State::Taken;
    takenUpTo_ = std::max(takenUpTo_, i + 1);
    if (!waitingAt_ || *waitingAt_ >= takenUpTo_ + kMaxAhead / 2) return facts;
  }
  changed_.notify_all();
  return facts;
}

template class CheckedAhead<SlideCheck>;

}  // namespace orvanta::engine
