/*
 * Tries a database connection on a detached thread while the caller runs an event loop. Check
 * makes the shared state, names its loop as the waiter, starts the probe and sleeps until Done or
 * the cancel timer ends the loop. Either side may finish first, so both hold the state by shared
 * pointer, and the waiter pointer is touched only under the lock.
 */
#include "core/db/schema/CheckDBConnect.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <thread>

namespace {
std::atomic<int> RunningProbes{0};
} // namespace

void TCheckDBConnectState::SetWaiter(QEventLoop* loop) {
    std::lock_guard lock(FLock);
    FWaiter = loop;
}

// Posts the quit while holding the lock, so SetWaiter(nullptr) cannot return while the loop is
// still being used here. With no waiter left, nothing happens.
void TCheckDBConnectState::Done() {
    std::lock_guard lock(FLock);
    if (FWaiter) QMetaObject::invokeMethod(FWaiter, "quit", Qt::QueuedConnection);
}

TCheckDBConnectThread::TCheckDBConnectThread(const QString& DatabaseName, const QString& UserName,
                                             const QString& Password,
                                             std::shared_ptr<TCheckDBConnectState> State) {
    ++RunningProbes;
    std::thread(&TCheckDBConnectThread::Execute, DatabaseName, UserName, Password, std::move(State)).detach();
}

int TCheckDBConnectThread::Running() {
    return RunningProbes.load();
}

// The strings are copies of its own, since a cancelled caller may have returned long before the
// connect attempt ends.
void TCheckDBConnectThread::Execute(QString DatabaseName, QString UserName, QString Password,
                                    std::shared_ptr<TCheckDBConnectState> State) {
    try {
        TIBDatabase db;
        db.SetLoginPrompt(false);
        db.SetDatabaseName(DatabaseName);
        db.SetParams({QStringLiteral("User_Name=") + UserName, QStringLiteral("Password=") + Password});
        db.Open();
        State->Connected = true;
    } catch (const EVexaError& e) {
        State->ErrorText = e.Message();
        State->ConnectError = true;
    } catch (const std::exception& e) {
        State->ErrorText = QString::fromUtf8(e.what());
        State->ConnectError = true;
    }
    State->Done();
    --RunningProbes;
}

bool TCheckDBConnectThread::Check(const QString& DatabaseName, const QString& UserName,
                                  const QString& Password) {
    auto state = std::make_shared<TCheckDBConnectState>();
    ShowStatus(QString(), GetLangStr(6664), true);
    bool cancelled = false;
    try {
        QEventLoop loop;
        state->SetWaiter(&loop);
        TCheckDBConnectThread(DatabaseName, UserName, Password, state);
        // The Cancel button sets a flag: look at it now and then while the
        // loop sleeps between events.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (StatusCancelled()) loop.quit();
        });
        watch.start(50);
        // A probe that has already finished skips the loop; a quit posted after this test waits in
        // the caller's event queue and ends the loop once exec runs.
        if (!state->Connected && !state->ConnectError) loop.exec();
        state->SetWaiter(nullptr);
        cancelled = StatusCancelled();
    } catch (...) {
        state->SetWaiter(nullptr);
        HideStatus();
        throw;
    }
    HideStatus();
    if (cancelled) return false;
    if (state->ConnectError)
        ShowMessageBox(TranslateOpenError(state->ErrorText), GetLangStr(80), MB_ICONERROR | MB_OK);
    return state->Connected;
}
