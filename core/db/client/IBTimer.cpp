/*
 * Wraps a QTimer that exists only while the interval is above 0, so an interval of 0 means there
 * is no timer, and setting a positive interval again restarts the running countdown.
 */
#include "core/db/client/IBTimer.h"

#include "core/db/client/IBError.h"

#include <QTimer>

TIBTimer::TIBTimer(std::function<void()> tick) : FTick(std::move(tick)) {}

TIBTimer::~TIBTimer() = default;

int TIBTimer::Interval() const {
    return FTimer ? FTimer->interval() : 0;
}

void TIBTimer::SetInterval(int milliseconds) {
    if (milliseconds < 0) RaiseClientError(ibxeTimeoutNegative);
    if (milliseconds == 0) {
        FTimer.reset();
        return;
    }
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { FTick(); });
    }
    FTimer->setInterval(milliseconds);
    FTimer->start();
}
