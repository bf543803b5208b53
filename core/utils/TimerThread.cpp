#include "core/utils/TimerThread.h"

#include "core/utils/DateUtils.h"
#include "core/utils/LocalZone.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <exception>

// Everything the thread and the owner share. Queued ticks hold it too, so a
// tick that arrives after the timer went finds Destroyed and does nothing.
struct TTimerThread::TShared {
    mutable std::mutex Mutex;
    std::condition_variable Cond;
    TDateTime Time;
    quint32 Interval = 0;
    bool Enabled = false;
    bool Synchronize = true;
    std::function<void()> OnTimer;
    // Set by the setters: re-arm from the current values.
    bool Rearm = false;
    // Set by the clock-change notification: look at the clock and the zone again.
    bool ClockChanged = false;
    bool Terminated = false;
    bool Destroyed = false;
    // A synchronised tick has returned.
    bool TickDone = false;
    quint64 CheckedSerial = 0;
    bool WaitsForOwner = false;
};

TTimerThread::TTimerThread() : FShared(std::make_shared<TShared>()), FContext(std::make_unique<QObject>()) {
    AddClockChangeListener(&TTimerThread::ClockChanged, FShared.get());
    FThread = std::thread([this] { Execute(); });
}

TTimerThread::~TTimerThread() {
    {
        std::lock_guard<std::mutex> guard(FShared->Mutex);
        FShared->Terminated = true;
        FShared->Destroyed = true;
        FShared->Enabled = false;
    }
    FShared->Cond.notify_all();
    RemoveClockChangeListener(&TTimerThread::ClockChanged, FShared.get());
    // The thread never waits for the owner's thread once terminated, so
    // this join cannot dead-lock with a synchronised tick still queued.
    FThread.join();
    // Queued ticks to the context are dropped with it.
    FContext.reset();
}

void TTimerThread::ClockChanged(void* Context) {
    auto* shared = static_cast<TShared*>(Context);
    {
        std::lock_guard<std::mutex> guard(shared->Mutex);
        shared->ClockChanged = true;
    }
    shared->Cond.notify_all();
}

bool TTimerThread::Enabled() const {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    return FShared->Enabled;
}

void TTimerThread::SetEnabled(bool Value) {
    {
        std::lock_guard<std::mutex> guard(FShared->Mutex);
        if (FShared->Enabled == Value) return;
        FShared->Enabled = Value;
    }
    Wake();
}

TDateTime TTimerThread::Time() const {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    return FShared->Time;
}

void TTimerThread::SetTime(TDateTime Value) {
    {
        std::lock_guard<std::mutex> guard(FShared->Mutex);
        if (FShared->Time.Value() == Value.Value()) return;
        FShared->Time = Value;
    }
    Wake();
}

quint32 TTimerThread::Interval() const {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    return FShared->Interval;
}

void TTimerThread::SetInterval(quint32 Value) {
    {
        std::lock_guard<std::mutex> guard(FShared->Mutex);
        if (FShared->Interval == Value) return;
        FShared->Interval = Value;
    }
    Wake();
}

bool TTimerThread::SynchronizeOnTimer() const {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    return FShared->Synchronize;
}

void TTimerThread::SetSynchronizeOnTimer(bool Value) {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    FShared->Synchronize = Value;
}

void TTimerThread::SetOnTimer(std::function<void()> Callback) {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    FShared->OnTimer = std::move(Callback);
}

void TTimerThread::Wake() {
    {
        std::lock_guard<std::mutex> guard(FShared->Mutex);
        FShared->Rearm = true;
    }
    FShared->Cond.notify_all();
}

quint64 TTimerThread::CheckedClockSerial() const {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    return FShared->CheckedSerial;
}

bool TTimerThread::WaitsForOwner() const {
    std::lock_guard<std::mutex> guard(FShared->Mutex);
    return FShared->WaitsForOwner;
}

qint64 TTimerThread::DueUTCMSecs(TDateTime Local) {
    // The empty date is a moment long past: it fires at once.
    if (Local.IsEmpty()) return Local.ToEpochMSecs();
    return LocalToUTC(Local).ToEpochMSecs();
}

bool TTimerThread::Tick(std::unique_lock<std::mutex>& Lock) {
    TShared& s = *FShared;
    std::function<void()> callback = s.OnTimer;
    if (!callback) return true;
    if (!s.Synchronize) {
        Lock.unlock();
        try {
            callback();
        } catch (const std::exception& e) {
            qWarning("A timer callback failed: %s", e.what());
        } catch (...) {
            qWarning("A timer callback failed");
        }
        Lock.lock();
        return !s.Terminated;
    }
    s.TickDone = false;
    s.WaitsForOwner = true;
    std::shared_ptr<TShared> shared = FShared;
    QMetaObject::invokeMethod(
        FContext.get(),
        [shared, callback] {
            {
                std::lock_guard<std::mutex> guard(shared->Mutex);
                if (shared->Destroyed) return;
            }
            try {
                callback();
            } catch (const std::exception& e) {
                qWarning("A timer callback failed: %s", e.what());
            } catch (...) {
                qWarning("A timer callback failed");
            }
            {
                std::lock_guard<std::mutex> guard(shared->Mutex);
                shared->TickDone = true;
            }
            shared->Cond.notify_all();
        },
        Qt::QueuedConnection);
    // Waits for the owner's thread, unless the owner destroys the timer:
    // then it ends without the tick.
    s.Cond.wait(Lock, [&s] { return s.TickDone || s.Terminated; });
    s.WaitsForOwner = false;
    return !s.Terminated;
}

void TTimerThread::Execute() {
    TShared& s = *FShared;
    std::unique_lock<std::mutex> lock(s.Mutex);
    while (!s.Terminated) {
        // Arm from the current values: a changed property restarts the phase.
        s.Rearm = false;
        const bool armed = s.Enabled;
        const TDateTime time = s.Time;
        const qint64 interval = s.Interval;
        // Periods passed since Time; a one-shot timer goes quiet after its tick.
        qint64 periods = 0;
        bool quiet = false;
        while (!s.Terminated && !s.Rearm) {
            const quint64 serial = ClockChangeSerial();
            const bool clockChanged = s.ClockChanged;
            s.ClockChanged = false;
            if (!armed || quiet) {
                s.CheckedSerial = serial;
                s.Cond.wait(lock, [&s] { return s.Terminated || s.Rearm || s.ClockChanged; });
                continue;
            }
            lock.unlock();
            // The owner's thread may have switched the zone: read it here too.
            if (clockChanged) TLocalZone::ForThread().Refresh();
            const qint64 now = TDateTime::NowUTCMSecs();
            // Recomputed every look, so a change of zone moves the due instant.
            const qint64 first = DueUTCMSecs(time);
            const qint64 due = first + periods * interval;
            lock.lock();
            if (s.Terminated || s.Rearm) break;
            if (s.ClockChanged) continue;
            if (now >= due) {
                // Expiries missed meanwhile collapse into this one tick.
                if (interval > 0)
                    periods = (now - first) / interval + 1;
                else
                    quiet = true;
                if (!Tick(lock)) return;
                s.CheckedSerial = serial;
                continue;
            }
            s.CheckedSerial = serial;
            // Slices of at most a second of the system clock, so a changed
            // system clock or a resume from suspend shows within a second.
            const qint64 wait = std::clamp<qint64>(due - now, 1, 1000);
            s.Cond.wait_for(lock, std::chrono::milliseconds(wait),
                            [&s] { return s.Terminated || s.Rearm || s.ClockChanged; });
        }
    }
}
