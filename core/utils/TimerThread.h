#pragma once
// The program's alarm clock: a thread that waits for an absolute local date
// and time (and then every Interval milliseconds, 0 = once) and runs OnTimer,
// by default on the thread that made the timer (the user-interface thread).
// It waits for the due instant of the system clock, re-read at least once a
// second, so sleep, a changed system clock or zone are seen within a second;
// the program's test clock wakes it at once when a test sets it. The owner
// frees the timer; no tick runs after the destructor returns.

#include "core/utils/DateTime.h"

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

class TTimerThread {
public:
    // Starts the thread at once, idle (disabled).
    TTimerThread();
    ~TTimerThread();
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    // The setters store a changed value and wake the thread, which re-arms
    // from the current values; an equal value does nothing at all.
    bool Enabled() const;
    void SetEnabled(bool Value);
    // Local wall time; a moment that has passed fires at once.
    TDateTime Time() const;
    void SetTime(TDateTime Value);
    quint32 Interval() const;
    void SetInterval(quint32 Value);
    // Read at the next expiry.
    bool SynchronizeOnTimer() const;
    void SetSynchronizeOnTimer(bool Value);
    void SetOnTimer(std::function<void()> Callback);

    // Makes the thread re-arm from the current values.
    void Wake();

    // The clock-change count (ClockChangeSerial) the thread had read before
    // its latest look at the clock: once it reaches a test's change, the
    // thread has decided on the changed clock (tests wait for this instead
    // of waiting by the clock).
    quint64 CheckedClockSerial() const;
    // A synchronised tick is queued to the owner's thread and the timer
    // thread waits for it.
    bool WaitsForOwner() const;

    // The due instant, milliseconds since 1.1.1970 UTC, of a local wall
    // time: the zone's offset in force at that moment; a time skipped by a
    // spring-forward change is read as daylight time, one that occurs
    // twice as its first occurrence.
    static qint64 DueUTCMSecs(TDateTime Local);

private:
    struct TShared;
    static void ClockChanged(void* Context);
    void Execute();
    // One tick, on the owner's thread or on this one; false when the timer
    // was destroyed meanwhile.
    bool Tick(std::unique_lock<std::mutex>& Lock);

    std::shared_ptr<TShared> FShared;
    // Lives on the owner's thread; synchronised ticks are queued to it.
    std::unique_ptr<QObject> FContext;
    std::thread FThread;
};
