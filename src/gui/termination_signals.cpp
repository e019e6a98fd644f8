#include "termination_signals.h"

#include <QMetaObject>
#include <QPointer>

#include "office_process.h"
#include "stop_signals.h"

namespace orvanta {

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  signals_ = std::make_unique<StopSignals>([this](int number) {
    // LibreOffice at work goes at once; the rest of the stop is the
    // window's, on its own thread.
    EndOfficeRuns();
    QMetaObject::invokeMethod(
        this,
        [this, number] {
          if (onSignal_) onSignal_(number);
        },
        Qt::QueuedConnection);
  });
}

TerminationSignals::~TerminationSignals() = default;

}  // namespace orvanta
