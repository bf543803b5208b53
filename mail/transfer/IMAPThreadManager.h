#pragma once
// TIMAPThreadManager: the action queue of one IMAP account. Any thread
// queues actions (AddAction); the manager's own thread picks the next one
// by priority and conflict rules, hands it to a free worker of its fixed
// pool and, when the queue is empty, puts one worker into the IDLE watch.
// It also keeps what the workers share: the mailbox list and separator,
// the OAuth token, the IDLE capability and the refused appends.

#include "mail/transfer/IMAPAction.h"
#include "mail/transfer/MailThread.h"

#include <QSet>
#include <limits>
#include <QStringList>
#include <deque>
#include <mutex>

class TIMAPThread;
class TMyOAuth2SASL;
class TSyncThread;

// What the default identity's mail address is hosted by (the account
// wizard's lookup fills it; unknown until then).
enum TCheckResultType : quint8 { crtNone, crtGoogle, crtOutlook, crtOffice365, crtYandex, crtYahoo, crtOther };
using TGetMailProvider = std::function<TCheckResultType(const QString& EMail)>;
void SetGetMailProvider(TGetMailProvider Provider);

class TIMAPThreadManager : public TMailThread {
public:
    explicit TIMAPThreadManager(TMailAccount& Account);
    ~TIMAPThreadManager() override;

    // Any thread. Long id lists are cut in chunks, the last chunk queued first.
    void AddAction(TIMAPAction Action, qint64 idFolder, const QString& ID = {}, const QString& AData1 = {},
                   const QString& AData2 = {});
    bool IsActionRun(TIMAPAction Action) const;
    void CancelAction(TIMAPAction Action);
    bool IsRun() const override;
    bool HasError() const override;
    QString ThreadsError() const;
    double GetProgress() const override;
    void Cancel(bool Force) override;
    // Clears the cancel flag of the manager and its workers.
    void ClearWorkCancel();

    void AddRefusedAppend(qint64 idMessage);
    QString RemoveRefusedAppends(const QString& IDs);

    // A copy of the queue (tests and the progress window).
    std::vector<TIMAPActionData> QueuedActions() const;
    int WorkerCount() const { return int(FThreads.size()); }
    TSyncThread& Worker(int Index) const { return *FThreads[size_t(Index)]; }

    // For the workers.
    mutable std::mutex FLock;
    QChar FMailBoxSeparator;
    QStringList FMailBoxes;
    std::unique_ptr<TMyOAuth2SASL> FOAuth2SASL;
    QDateTime FTokenTime;
    std::atomic<bool> FIdleSupported{false};
    std::atomic<bool> FFirstSync{false};
    std::atomic<bool> FAccountUseIdle{false};
    std::atomic<bool> FWaitingMailBoxes{false};
    // The provider of the account's address. The look-up may wait on DNS
    // for long: it runs once, on the first worker that asks, never while
    // the manager is made on the window's thread.
    TCheckResultType EmailServerType();
    void SetAccountName(const QString& Name);
    // A worker finished an action.
    void WorkEnded();
    // The server refused a worker's login. The first worker to meet it asks
    // for the password once (the login prompt, on the user-interface
    // thread); true when the worker is to log in again with what the user
    // gave (its account object has it then), false when the account's
    // workers stop trying and the manager ends with LoginRefusedText.
    bool LoginRefused(TSyncThread& Worker, const QString& ServerText);
    bool LoginGivenUp() const { return FLoginGivenUp.load(); }
    // A login the prompt gave that Account does not have yet is put into it
    // (true), so the other workers need not meet the refusal first.
    bool TakePromptedLogin(TMailAccount& Account);
    QString LoginRefusedText() const;
    // The reconnect pause of a worker: ends early when another worker
    // finishes an action, or when the manager stops.
    void PauseForWork(int Ms);
    // The actions ended so far, and a wait until that count passes Seen
    // (at most Ms; the manager's stop ends it too): how a caller waits for
    // the queue to run dry without a fixed sleep.
    qint64 WorkEndedCount() const;
    void WaitWorkEnded(qint64 Seen, int Ms);
    // Messages this program has just put into a folder on the server
    // ("folder id|<Message-ID>"), so that the folder's next synchronisation
    // does not take them for new ones; emptied when the queue has run dry
    // and no worker is busy. FLock held inside.
    void AddMovedMessage(qint64 idFolder, const QString& MessageID);
    bool IsMovedMessage(qint64 idFolder, const QString& MessageID) const;
    // The change mark a folder had when it was last found in order with the
    // server (GetFolderChangeMark), with a digest of the server's list then
    // and the time (a UTC day serial) that finding holds until, so that the
    // same mark and list need no check of its messages. A negative mark
    // forgets the folder. FLock held inside.
    void SetFolderSettled(qint64 idFolder, qint64 Mark, quint64 ServerDigest = 0,
                          double ValidUntil = std::numeric_limits<double>::infinity());
    bool IsFolderSettled(qint64 idFolder, qint64 Mark, quint64 ServerDigest = 0, double NowUTC = 0) const;
    // A folder's change mark as read while the process's commit count
    // (TIBTransaction::CommitCount) stood at Commits, so that a worker that
    // finds the count unchanged takes it without reading the folder's rows.
    // For a database no other process writes. FLock held inside.
    void KeepFolderMark(qint64 idFolder, qint64 Mark, quint64 Commits);
    // The kept mark, -1 when none was kept or a commit came since.
    qint64 KeptFolderMark(qint64 idFolder, quint64 Commits) const;

protected:
    void Execute() override;

private:
    QString FProviderEMail;
    std::once_flag FProviderOnce;
    TCheckResultType FEmailServerType = crtNone;
    qsizetype NextActionIndex() const;
    bool IsFolderBusy(qint64 idFolder) const;
    bool IsAppendPending(const QString& IDs, qint64 idFolder) const;
    TSyncThread* FindFreeThread(TIMAPAction Action) const;
    void StartAction(TSyncThread& Worker);
    void WaitEvents(int Ms, bool EndWorkOnly);
    bool AllThreadsFinished() const;
    void SetEvent(bool EndWork);

    std::deque<TIMAPActionData> FActions;
    // IMAP workers, or Graph workers for an account of incoming protocol 2.
    std::vector<std::unique_ptr<TSyncThread>> FThreads;
    QSet<QString> FMovedMessages;
    struct TSettledFolder {
        qint64 Mark;
        quint64 ServerDigest;
        double ValidUntil;
    };
    QHash<qint64, TSettledFolder> FSettledFolders;
    struct TKeptFolderMark {
        qint64 Mark;
        quint64 Commits;
    };
    QHash<qint64, TKeptFolderMark> FKeptFolderMarks;
    QStringList FRefusedAppend;
    // The two auto-reset events of the manager and the workers' pause.
    mutable std::mutex FEventLock;
    std::condition_variable FEvent;
    bool FEndWork = false;
    bool FAddAction = false;
    std::condition_variable FWorkEndedForPause;
    qint64 FWorkEndedCount = 0;
    std::atomic<bool> FStopping{false};
    bool TakePromptedLoginLocked(TMailAccount& Account);
    // The one password prompt of a refused login, and what came of it.
    mutable std::mutex FLoginLock;
    bool FLoginAsked = false;
    QString FPromptLogin;
    QString FPromptPass;
    QString FLoginRefusedText;
    std::atomic<bool> FLoginGivenUp{false};
};

// Installs the manager as the registry's manager of IMAP accounts.
void InstallIMAPThreadManager();
