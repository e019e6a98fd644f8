#pragma once
// The slides of a cut checked on a thread of their own, ahead of the cut
// that asks for them. Checking a slide (reading, inflating and parsing it,
// and finding what its links use) is a third of what the cutting thread
// did for a slide it carries as it is; on a machine with a second core
// that work overlaps with the cut instead of holding it up.
//
// Only a check that goes through is handed over: a slide that cannot be
// read whole without the package's shared state, or that fails its check,
// is left to the cutting thread, which checks it again where it always did
// and so says what is wrong in the same words at the same point.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvanta::engine {

struct SlideCheck;

template <class Facts>
class CheckedAhead {
 public:
  // `check(part)` gives a part's facts, or nothing to leave it to the
  // caller; it runs on the checking thread and must touch nothing the
  // caller's thread changes. `parts` in the order the cut asks for them.
  using Check = std::function<std::optional<Facts>(const std::string&)>;
  // Parts checked and not yet taken, at most; the thread, once there, waits
  // until half of them are taken.
  static constexpr std::size_t kMaxAhead = 256;

  CheckedAhead(std::vector<std::string> parts, Check check);
  // Stops the checking thread at the part it is on.
  ~CheckedAhead();
  CheckedAhead(const CheckedAhead&) = delete;
  CheckedAhead& operator=(const CheckedAhead&) = delete;

  // The facts of `part` when the thread has checked it (waiting while it is
  // on that very part); nothing when the caller is to check it itself: not
  // listed, not reached yet (the thread then passes it over), or not
  // handed over. Each part is given once.
  std::optional<Facts> take(const std::string& part);

 private:
  enum class State : unsigned char { Waiting, Checking, Checked, LeftToCaller, Taken };
  void run();

  // A deck of 100,000 slides lists them all: each is named once, and only
  // the facts checked and not yet taken are held.
  std::vector<std::string> parts_;
  std::unordered_map<std::string_view, std::size_t> index_;  // views of parts_
  Check check_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> state_;
  std::unordered_map<std::size_t, Facts> facts_;
  std::size_t takenUpTo_ = 0;             // one past the furthest part taken
  std::optional<std::size_t> waitingAt_;  // the part the thread waits to check
  bool stopping_ = false;
  std::thread thread_;
};

extern template class CheckedAhead<SlideCheck>;

}  // namespace orvanta::engine
