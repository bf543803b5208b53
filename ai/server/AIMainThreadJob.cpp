/*
 * Carries a closure from a calling thread to the thread of the QCoreApplication, and carries its
 * end or its exception back. The job is queued there as an event while the caller polls it, and
 * one mutex-guarded state decides whether the start or a cancellation comes first. A per-thread
 * chain of cancel scopes answers, for code deeper in a call, whether that call was given up.
 */
#include "ai/server/AIMainThreadJob.h"

#include "ai/server/AIToolErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <exception>

namespace {
constexpr quint32 MainThreadJobPollMs = 50;
}

TAIMainThreadJob::TAIMainThreadJob(std::function<void()> AWork) : FWork(std::move(AWork)) {}

// Run and TryCancel both leave jsQueued under the lock, so exactly one of them wins. The work
// itself runs unlocked, which lets WaitFor time out and State answer meanwhile.
void TAIMainThreadJob::Run() {
    {
        std::lock_guard Lock(FLock);
        if (FState != jsQueued) return;
        FState = jsRunning;
    }
    std::exception_ptr Error;
    try {
        if (FWork) FWork();
    } catch (...) {
        Error = std::current_exception();
    }
    // The closure and its captures are destroyed before FFinished wakes the caller.
    FWork = nullptr;
    {
        std::lock_guard Lock(FLock);
        FError = Error;
        FState = jsDone;
        FFinished = true;
    }
    FDone.notify_all();
}

bool TAIMainThreadJob::TryCancel() {
    std::lock_guard Lock(FLock);
    if (FState != jsQueued) return false;
    FState = jsCancelled;
    return true;
}

bool TAIMainThreadJob::WaitFor(quint32 TimeoutMs) {
    std::unique_lock Lock(FLock);
    return FDone.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), [this] { return FFinished; });
}

std::exception_ptr TAIMainThreadJob::TakeError() {
    std::lock_guard Lock(FLock);
    std::exception_ptr Error = FError;
    FError = nullptr;
    return Error;
}

TAIMainThreadJobState TAIMainThreadJob::State() const {
    std::lock_guard Lock(FLock);
    return FState;
}

void AIRunInMainThread(const std::function<void()>& Work, const std::function<bool()>& Stopping,
                       quint32 TakeTimeoutMs, quint32 FinishTimeoutMs) {
    QCoreApplication* App = QCoreApplication::instance();
    if (!App || QThread::currentThread() == App->thread()) {
        Work();
        return;
    }
    const auto Job = std::make_shared<TAIMainThreadJob>(Work);
    QMetaObject::invokeMethod(App, [Job] { Job->Run(); }, Qt::QueuedConnection);
    QElapsedTimer Watch;
    Watch.start();
    for (;;) {
        if (Job->WaitFor(MainThreadJobPollMs)) break;
        const bool Stop = Stopping && Stopping();
        // Tested after each 50 ms wait: with a TakeTimeoutMs of 120 the caller gives up on the
        // third pass, at about 150 ms.
        if (!Stop && quint64(Watch.elapsed()) < TakeTimeoutMs) continue;
        if (Job->TryCancel()) {
            if (Stop) throw EAIToolStopped(QStringLiteral("The listener is stopping."));
            throw EAIMainThreadTimeout(QStringLiteral("The main thread did not take the work in time."));
        }
        // TryCancel failed, so the work has started and Stopping no longer counts. After a
        // time-out here the work runs on, and the queued lambda keeps Job alive.
        if (Job->WaitFor(FinishTimeoutMs)) break;
        throw EAIMainThreadTimeout(QStringLiteral("The main thread did not finish the work in time."));
    }
    if (std::exception_ptr Error = Job->TakeError()) std::rethrow_exception(Error);
}

namespace {
thread_local TAICallCancelScope* CurrentCancelScope = nullptr;
}

TAICallCancelScope::TAICallCancelScope(std::function<bool()> Probe)
    : FProbe(std::move(Probe)), FOuter(CurrentCancelScope) {
    CurrentCancelScope = this;
}

TAICallCancelScope::~TAICallCancelScope() { CurrentCancelScope = FOuter; }

bool AICurrentCallCancelled() {
    TAICallCancelScope* Scope = CurrentCancelScope;
    if (!Scope) return false;
    // A yes is kept and the probe not asked again. Only the innermost scope is consulted.
    if (!Scope->FCancelled && Scope->FProbe) {
        try {
            Scope->FCancelled = Scope->FProbe();
        } catch (const std::exception&) {
            // A probe that cannot read the pipe leaves the call running; the
            // listener notices a broken connection itself.
        }
    }
    return Scope->FCancelled;
}

QString AICallCancelledMessage() {
    return QStringLiteral("The call was cancelled before it was carried out; nothing was changed.");
}

bool AICurrentThreadStopping() {
    QThread* Thread = QThread::currentThread();
    return (Thread && Thread->isInterruptionRequested()) || AICurrentCallCancelled();
}
