#pragma once
// The window's answer to a logout or a kill: SIGTERM, SIGHUP, SIGINT or
// SIGQUIT remove the piece being written at once, end LibreOffice, and then
// reach the window's thread, where the run is stopped and the program ends
// by the signal. A second signal ends the program at once.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orvanta {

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
  void readSignals();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvanta
