#pragma once
// Stopping a cut from another thread (or a signal handler).
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <atomic>
#include <memory>

namespace orvanta::api {

struct CancelTokenAccess;

// Copies share one flag: hand a copy to the cut, keep one to cancel it. A
// token belongs to the cuts it is given to and to nothing else in the
// process, so cancelling one cut leaves every other cut, and the next one,
// alone. A cut sees it before each slide, in a wait for an earlier deck of
// its run, and while LibreOffice converts for it: that conversion (and no
// other cut's) is ended at once. cancel() only stores to a lock-free atomic
// and may be called from a signal handler.
class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void cancel() const noexcept { flag_->store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return flag_->load(std::memory_order_relaxed); }

 private:
  friend struct CancelTokenAccess;  // the library's waits watch the flag itself
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace orvanta::api
