#pragma once
// Work that a listener-thread caller hands to the user-interface thread and
// waits for, with a take and a finish time-out and a stop test. A queued job
// can be cancelled until it starts; started work always runs to its end.

#include "core/platform/VexaError.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

enum TAIMainThreadJobState { jsQueued, jsRunning, jsDone, jsCancelled };

// The user-interface thread did not take or did not finish the work in time.
class EAIMainThreadTimeout : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class IAIMainThreadJob {
public:
    virtual ~IAIMainThreadJob() = default;
    virtual void Run() = 0;
    virtual bool TryCancel() = 0;
    virtual bool WaitFor(quint32 TimeoutMs) = 0;
    // The work's exception, once; empty when none (or already taken).
    virtual std::exception_ptr TakeError() = 0;
};

// Shared by the waiting caller and the queued call, whichever ends last.
class TAIMainThreadJob : public IAIMainThreadJob {
public:
    explicit TAIMainThreadJob(std::function<void()> AWork);
    void Run() override;
    bool TryCancel() override;
    bool WaitFor(quint32 TimeoutMs) override;
    std::exception_ptr TakeError() override;
    TAIMainThreadJobState State() const;

private:
    mutable std::mutex FLock;
    std::condition_variable FDone;
    bool FFinished = false;
    std::function<void()> FWork;
    TAIMainThreadJobState FState = jsQueued;
    std::exception_ptr FError;
};

// Runs the work on the user-interface thread and returns when it has run;
// on that thread itself the work runs at once. Raises the work's own
// exception, EAIMainThreadTimeout, or EAIToolStopped when Stopping (which
// may be empty) turns true before the work started.
void AIRunInMainThread(const std::function<void()>& Work, const std::function<bool()>& Stopping,
                       quint32 TakeTimeoutMs, quint32 FinishTimeoutMs);

// The stop test of work on a listener thread: whether that thread was told
// to stop, or the client cancelled the call it is carrying out.
bool AICurrentThreadStopping();

// While one lives, the calling thread's call can be cancelled: Probe (run on
// that thread) tells whether the client asked for it. Once it said yes the
// answer stays yes for the rest of the scope.
class TAICallCancelScope {
public:
    explicit TAICallCancelScope(std::function<bool()> Probe);
    ~TAICallCancelScope();
    TAICallCancelScope(const TAICallCancelScope&) = delete;
    TAICallCancelScope& operator=(const TAICallCancelScope&) = delete;
    bool Cancelled() const { return FCancelled; }

private:
    friend bool AICurrentCallCancelled();
    std::function<bool()> FProbe;
    bool FCancelled = false;
    TAICallCancelScope* FOuter;
};

// Whether the client cancelled the call this thread carries out.
bool AICurrentCallCancelled();
// The answer to a call given up on the client's cancellation.
QString AICallCancelledMessage();
