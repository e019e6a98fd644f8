#include "termination_signals.h"

#include <QMetaObject>
#include <QPointer>

#include "orvanta/signals.h"

namespace orvanta {

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // The library ends LibreOffice at work at once; the rest of the stop is
  // the window's, on its own thread.
  signals_ = std::make_unique<api::StopOnSignals>([this](int number) {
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
