#pragma once
// The window's answer to a logout or a kill: every terminating signal (the
// library's one list, shared with the command line) reaches the
// window's thread, where the run is stopped as by the user and the program
// ends by the signal. A second signal ends the program at once.

#include <QObject>
#include <functional>
#include <memory>

namespace orvanta {

namespace api {
class StopOnSignals;
}

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // `onSignal` runs on the thread that creates this object. Signals that
  // whoever started us ignores (nohup) stay ignored. Only one may exist.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::function<void(int)> onSignal_;
  std::unique_ptr<api::StopOnSignals> signals_;
};

}  // namespace orvanta
