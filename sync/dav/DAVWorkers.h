#pragma once
// What the CalDAV and CardDAV clients share around their worker threads:
// waiting until every worker has ended, and handing a worker's report to
// the user-interface thread only while the client still lives and still
// holds the item the report is about.

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include <pthread.h>

// Runs Body on a detached thread of its own with a 2 MiB stack. A batch
// starts one worker per resource; ten at once with the default 8 MiB
// stacks overflow the C library's cache of freed stacks, so that every
// new worker maps and faults in a stack afresh.
inline void StartDAVWorker(std::function<void()> Body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 << 20);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto body = std::make_unique<std::function<void()>>(std::move(Body));
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* Arg) -> void* {
            const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(Arg));
            (*run)();
            return nullptr;
        },
        body.get());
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
