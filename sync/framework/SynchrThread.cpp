#include "sync/framework/SynchrThread.h"

#include "ui/foundation/forms/SynchrFrm.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>

TSynchrThread::TSynchrThread(QObject* Parent) : QThread(Parent) {}

bool TSynchrThread::SynchrItems(std::vector<TSynchrDecision>& Items, const QString& ColumnsCaption,
                                const QString& TextStr) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return ShowSyncDecisions(Items, ColumnsCaption, TextStr);
    bool result = false;
    // An exception must not cross the event loop of the user-interface
    // thread: it is carried back and raised on this one.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                result = ShowSyncDecisions(Items, ColumnsCaption, TextStr);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
    return result;
}
