#pragma once
// TSyncThread: the base of the workers that keep an account's folders in
// step with a server (IMAP, Graph). Created suspended in mode mtmIMAP; its
// manager hands it one action at a time and wakes it. It also restores
// local special folders deleted while their server mailboxes still exist.

#include "core/items/SyncInfo.h"
#include "mail/transfer/IMAPAction.h"
#include "mail/transfer/MailThread.h"

#include <vector>

// A server mailbox whose mapping row names a local folder that may be gone.
struct TLostFolder {
    qint32 Index = 0;        // of its mapping row in the worker's list
    qint32 ParentIndex = -1; // the parent mailbox's mapping row, -1 none
    QString Name;            // the folder's own name (last level)
    QString Attributes;
};
using TLostFolders = std::vector<TLostFolder>;

class TSyncThread : public TMailThread {
public:
    TSyncThread(TDB& DB, qint64 idAccount, TSyncType SyncType);
    ~TSyncThread() override;

    void Cancel(bool Force) override;
    // Also wakes a worker that waits for an action.
    void Terminate();
    bool IsRun() const override;
    double GetProgress() const override;
    void NextStep(qint64 Max);

    // Puts back the local folders of every deleted tree that held a special
    // folder, all or nothing, with the mapping rows following the new
    // folders. False only when the account's special folders changed
    // meanwhile; Changed is set when the account re-read them.
    bool RestoreFolder(const TLostFolders& LostFolders, bool& Changed);

    // The worker's account and mapping rows, loaded on its connection.
    void LoadAccount();
    TSyncInfoList& SyncInfo() { return *FSyncInfo; }

    // The manager's hand-over: the action, then the wake-up.
    void HandOver(const TIMAPActionData& Action);
    TIMAPActionData CurrentAction() const;

    // Tests: runs in RestoreFolder right after the stored slots were read.
    std::function<void()> OnSpecialFoldersRead;

    std::atomic<qint32> FStep{0};
    std::atomic<qint32> FStepCount{0};
    bool FFirstSync = false;

protected:
    // Waits for a handed-over action or Terminate (at most Ms, -1 without
    // limit); false when terminated. TimedOut tells a wait that ran out.
    bool WaitForAction(int Ms = -1, bool* TimedOut = nullptr);
    void EndAction();
    // Waits up to Ms for the current action to end (any thread).
    bool WaitActionEnded(int Ms);
    bool Terminated() const;

    std::unique_ptr<TSyncInfoList> FSyncInfo;
    TSyncType FSyncInfoType;

private:
    mutable std::mutex FActionLock;
    std::condition_variable FActionEvent;
    bool FActionSignalled = false;
    bool FTerminated = false;
    TIMAPActionData FCurAction;
};
