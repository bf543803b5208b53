#pragma once
// What the CalDAV and CardDAV clients share around their worker threads:
// waiting until every worker has ended, and handing a worker's report to
// the user-interface thread only while the client still lives and still
// holds the item the report is about.

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <memory>
#include <mutex>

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
