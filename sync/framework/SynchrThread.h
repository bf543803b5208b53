#pragma once
// The thread of a sync profile's run: it loads the profile on a connection
// of its own, asks for a missing DAV login, and hands the profile to the
// adapter of its sync type. Adapters reach the user through it (conflict
// decisions, login prompt) with calls into the user-interface thread that a
// stop abandons, and socket servers run the thread's own message loop.

#include "sync/framework/BaseSynchrThread.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TSyncItems;
class TThreadParam;
class QObject;

// The window that asks the user about a run's decision records
// (ColumnsCaption: the four column captions separated by CR); true on OK,
// each record's Direction then the user's choice. The UI installs it at
// start-up; without one nothing is asked and every record is skipped.
using TSyncDecisionsWindow =
    std::function<bool(std::vector<TSyncItems>& Items, const QString& ColumnsCaption, const QString& TextStr)>;
void SetSyncDecisionsWindow(TSyncDecisionsWindow Window);

class TSynchrThread : public TBaseSynchrThread {
public:
    // A thread that is no profile run (no connection, id 0).
    explicit TSynchrThread(QObject* Parent = nullptr);
    // SyncType: the type read before the start (its dispatch).
    TSynchrThread(qint32 idThread, TDB& DB, int SyncType, bool Scheduled = true, QObject* Parent = nullptr);
    ~TSynchrThread() override;

    int SyncType() const { return FSyncType; }
    // The run's profile while DoSync works; null before and after.
    TThreadParam* ThreadParam() const { return FThreadParam; }

    // Shows the decision window on the user-interface thread and waits for
    // it; true on OK, with each record's Direction the user's choice. A stop of
    // the run closes the window (or keeps it from opening): false, and every
    // Direction 2 (skip). On the user-interface thread itself it shows the
    // window directly. An error of the window is raised on the caller.
    bool SynchrItems(std::vector<TSyncItems>& Items, const QString& ColumnsCaption, const QString& TextStr);
    // The login prompt of a profile without a password (on the user-interface
    // thread); accepted, the login and password are set and, with remember
    // ticked, the profile is stored. False when cancelled or stopped.
    bool AskProfileLogin();

    // Runs Work on the user-interface thread and waits; false, with Work
    // not run or its window closed, when the run was stopped meanwhile.
    bool CallInUserInterface(const std::function<void()>& Work);

    // The message loop of the thread (socket servers of the phone adapters):
    // runs until the run is terminated.
    void ExecuteMessages();
    // Waits for the next message (Wait on meanwhile) and handles what came.
    void RunMessageHandler();
    void ProcessMessages();
    // Handles one waiting message; false when there was none.
    bool ProcessMessage();
    // Posts a thread message (any thread); it is handled by HandleMessage
    // on the run's thread, in its loop.
    void PostThreadMessage(int Msg, qintptr WParam, qintptr LParam);
    // Called when handling a message raised; unset, the error leaves the loop.
    std::function<void(TSynchrThread& Sender)> FOnError;

    void Terminate() override;

    // Used by the list of runs while it waits for the run's end: a pending
    // call into the user-interface thread is answered as cancelled.
    void AbandonPendingCall();

    // The text that names a sync type for the user and the statistics.
    static QString SyncTypeCaption(int SyncType);

protected:
    void DoSync() override;
    void BeginRun() override;
    void EndRun() override;
    // A thread message by its number; the default ignores it.
    virtual void HandleMessage(int Msg, qintptr WParam, qintptr LParam);

private:
    struct TPendingCall;
    class TMessageReceiver;
    friend class TMessageReceiver;

    void Dispatch(TDB& DB, TThreadParam& Profile);

    int FSyncType = 0;
    TThreadParam* FThreadParam = nullptr;
    std::vector<TSyncItems>* FSIItems = nullptr;
    QString FSIColumnsCaption;
    QString FSITextStr;
    bool FSIResult = false;

    std::mutex FCallLock;
    std::shared_ptr<TPendingCall> FCall;
    std::unique_ptr<TMessageReceiver> FReceiver;
    std::exception_ptr FLoopError;
};
