#pragma once
// What the CalDAV and CardDAV clients share around their worker threads:
// waiting until every worker has ended, and handing a worker's report to
// the user-interface thread only while the client still lives and still
// holds the item the report is about.

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include <pthread.h>

namespace DAVWorkerThreads {

// Threads that ended their worker wait here a while for the next one, so
// that a batch of hundreds of one-request workers does not create and
// tear down a thread (with its stack and its allocator arena) for each.
// Each worker still runs alone on its thread, with its own connection,
// and frees itself as its last act.
struct TParked {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Bodies;
    size_t Idle = 0;
};

// One set per stack size; never freed: parked threads may outlive the
// static objects at exit.
template <size_t StackBytes>
TParked& Parked() {
    static TParked* parked = new TParked;
    return *parked;
}

// How long a thread without work waits for the next worker.
constexpr std::chrono::milliseconds IdleWait{2000};

template <size_t StackBytes>
void* ThreadMain(void* Arg) {
    std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(Arg));
    TParked& parked = Parked<StackBytes>();
    for (;;) {
        (*run)();
        run.reset();
        std::unique_lock lock(parked.Lock);
        ++parked.Idle;
        const bool more = parked.Wake.wait_for(lock, IdleWait, [&] { return !parked.Bodies.empty(); });
        --parked.Idle;
        if (!more) return nullptr;
        run = std::make_unique<std::function<void()>>(std::move(parked.Bodies.front()));
        parked.Bodies.pop_front();
    }
}

} // namespace DAVWorkerThreads

// Runs Body on a detached thread of its own with a stack of StackBytes: a
// parked thread that has no other worker, else a new one. The DAV clients'
// batches start one worker per resource; ten at once with the default
// 8 MiB stacks overflow the C library's cache of freed stacks, so that
// every new worker maps and faults in a stack afresh: theirs take 2 MiB.
template <size_t StackBytes = (size_t(2) << 20)>
void StartDAVWorker(std::function<void()> Body) {
    using namespace DAVWorkerThreads;
    TParked& parked = Parked<StackBytes>();
    {
        std::lock_guard lock(parked.Lock);
        // Each queued body has its own idle thread waiting for it.
        if (parked.Idle > parked.Bodies.size()) {
            parked.Bodies.push_back(std::move(Body));
            parked.Wake.notify_one();
            return;
        }
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto body = std::make_unique<std::function<void()>>(std::move(Body));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &ThreadMain<StackBytes>, body.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
    // The thread owns it now.
    (void)body.release();
}

// Waits until Done() holds under Lock; each worker tells Ended, under
// Lock, when it has left its list. The workers end at once once their
// connections are shut, so this is short.
template <typename TMutex, typename TDone>
void WaitForDAVWorkers(TMutex& Lock, std::condition_variable_any& Ended, TDone Done) {
    std::unique_lock lock(Lock);
    Ended.wait(lock, Done);
}

// Runs Report later on the user-interface thread, while Alive lives and
// Holds() is true under Lock (the client may be gone or have dropped the item).
template <typename TMutex, typename THolds, typename TReport>
void QueueDAVReport(std::weak_ptr<int> Alive, TMutex* Lock, THolds Holds, TReport Report) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [Alive, Lock, Holds, Report] {
            const std::shared_ptr<int> held = Alive.lock();
            if (!held) return;
            {
                std::lock_guard lock(*Lock);
                if (!Holds()) return;
            }
            Report();
        },
        Qt::QueuedConnection);
}
