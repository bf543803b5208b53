#pragma once
// TMailThread: the base of every mail worker. A worker belongs to one
// account and one mode, runs one job on a database connection of its own
// and stays in the registry (MailThreadList) with its result until the next
// start of the same account and mode replaces it or StopMailThreads frees
// it. The registry owns the workers; the user-interface thread reads their
// status and progress.

#include "mail/model/MailOAuthService.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDB;
class TMailAccount;
class TMailAccountList;
class TMessage;

enum TMailThreadMode : quint8 { mtmRetrieve = 0, mtmSend = 1, mtmIMAP = 2, mtmIMAPManager = 3 };

class TMailThread : public QThread {
public:
    // Copies the connection (CloneDB) and starts at once, except mtmIMAP,
    // which waits for its manager's Resume.
    TMailThread(TDB& DB, qint64 idAccount, TMailThreadMode Mode);
    // The same with the connection of a finished worker taken over (see
    // TakeConnection); without one the connection is copied.
    TMailThread(TDB& DB, qint64 idAccount, TMailThreadMode Mode, std::unique_ptr<TDB> Connection);
    // Terminates and cancels a running worker and waits for it.
    ~TMailThread() override;

    // The start of a worker created suspended.
    void Resume();

    // Sets the cancel flag; Force also drops the connection of a worker
    // still running after 200 ms, and clears an error set meanwhile.
    virtual void Cancel(bool Force);
    // The error; else, finished, text 6307 (cancelled) or 1914; else,
    // cancel asked, 6306; else the last step's text.
    QString GetStatus() const;
    // -1 when nothing can be measured, else 0..1.
    virtual double GetProgress() const;
    virtual bool IsRun() const { return !FFinished.load(); }
    virtual bool HasError() const;
    // The step text, mirrored in the main window's status bar.
    void SetStatus(const QString& Text);

    // The login dialog on the user-interface thread (a blocking call);
    // cancelled, the run is cancelled.
    void AskLogin();
    // Renews the OAuth login: FAccessToken, FRefreshToken (possibly
    // rotated) and FEmail from the provider of FOAuthService. Raises the
    // provider's refusal.
    void RefreshOAuthToken();
    // After RefreshOAuthToken: a rotated refresh token (not Google's) is
    // written to the account's password on the worker's connection; false
    // (FError text 4274) when the provider's address is not the default
    // identity's.
    bool CheckOAuthLogin();
    // A rule's forward: the composer opens on the user-interface thread.
    void RuleForwardMessage(TMessage& Message, const QString& Recipients);

    // Byte counting of transfers: each transfer restarts FCurWorkCount.
    void BeginWork() { FCurWorkCount = 0; }
    void Work(qint64 Count);

    // The connection of the run, dropped by a forced cancel (any thread).
    void SetConnectionBreaker(std::function<void()> Breaker);

    qint64 idAccount() const { return FidAccount; }
    TMailThreadMode Mode() const { return FMailThreadMode; }
    bool Finished() const { return FFinished.load(); }
    // Asks a run that has not finished to run its job once more when it
    // ends (a send asked for meanwhile); false when it has finished.
    bool RunAgainUnlessFinished();
    // A finished worker's connection for the next worker of its account:
    // handed over only when it is still open on the same database with the
    // same password and no transaction of its own is left open, so that a
    // check every few minutes does not attach and detach each time. Null
    // otherwise; the worker keeps no connection afterwards.
    std::unique_ptr<TDB> TakeConnection(TDB& Source);
    bool Cancelled() const { return FCancel.load(); }
    // A new start of work after the user stopped it.
    void ClearCancel() { FCancel.store(false); }
    QString Task() const;
    QString AccountName() const;
    QString Error() const;
    void SetError(const QString& Text);
    TDB& DB() const { return *FDB; }
    TMailAccount* Account() const { return FAccount; }
    // The task line (also set by the jobs of mtmRetrieve and mtmSend).
    void SetTask(const QString& Text);

    std::atomic<qint64> FWorkCount{0};
    std::atomic<qint64> FWorkCountMax{0};
    std::atomic<qint64> FCurWorkCount{0};
    std::atomic<qint32> FMessageCount{0};
    std::atomic<qint32> FMessageCountMax{0};

    TMailOAuthService FOAuthService = mosUnknown;
    QString FEmail;
    QString FAccessToken;
    QString FRefreshToken;

protected:
    void run() override;
    // The body of the run; the base loads the account and runs the job of
    // mtmRetrieve and mtmSend.
    virtual void Execute();
    // A connection of a derived class's own (the IMAP manager's workers).
    void SetAccount(TMailAccount* Account, const QString& Name);

    std::unique_ptr<TDB> FDB;
    const qint64 FidAccount;
    const TMailThreadMode FMailThreadMode;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FFinished{false};
    bool FRunAgain = false; // guarded by the lock that FFinished is set under
    std::unique_ptr<TMailAccountList> FAccounts;

private:
    void RunJob();
    mutable std::mutex FTextLock;
    QString FTask;
    QString FFStatus;
    QString FError;
    QString FAccountName;
    TMailAccount* FAccount = nullptr;
    std::mutex FConnectionLock;
    std::function<void()> FBreaker;
};

// The jobs of mtmRetrieve and mtmSend (POP3 receive, sending), filled by
// the units that build them; unset, the run logs that and ends.
using TMailJob = std::function<void(TMailThread& Thread, TMailAccount& Account)>;
void SetMailJob(TMailThreadMode Mode, TMailJob Job);
// SetMailJob unless the mode has a job already (the engine's own jobs give
// way to one set before the engine's start).
void SetDefaultMailJob(TMailThreadMode Mode, TMailJob Job);
// The per-account manager of mtmIMAP and mtmIMAPManager, filled by the IMAP
// action queue; unset, no manager starts.
using TMailManagerFactory = std::function<std::unique_ptr<TMailThread>(TDB& DB, TMailAccount& Account)>;
void SetMailManagerFactory(TMailManagerFactory Factory);

// --- The registry -----------------------------------------------------------

// Starts the account's worker for the mode: nothing in offline mode, while
// stopping or for the pseudo accounts; one worker per account and mode (a
// finished one is replaced in its place); one manager per account. False
// when nothing was started.
bool StartMailThread(TMailAccount& Account, TMailThreadMode Mode, bool ShowProgress);
// StartMailThread(mtmIMAP), then the account's manager; null when none.
TMailThread* GetIMAPManager(TMailAccount& Account, bool ShowProgress);
TMailThread* FindIMAPManager(qint64 idAccount);
bool HasIMAPManager(qint64 idAccount);
// Cancels and frees every worker: a soft cancel and up to 200 ms, then a
// forced one and up to 100 ms; never raises.
void StopMailThreads();
extern std::atomic<bool> StoppingMailThreads;
// Drops the account from the check manager and the new-mail list and
// cancels (forced) its workers, which stay listed.
void StopAccountWorkers(qint64 idAccount);
bool AnyMailThreadRunning();
// A send worker of the account (0: any) still running.
bool IsSendingMail(qint64 idAccount);
// Logins the server refused (a wrong user name or password), by account:
// the scheduled checks leave such an account alone until its server, login
// or password changes; the user's own check still tries. Any thread.
void NoteLoginRefused(const TMailAccount& Account);
bool IsLoginRefused(const TMailAccount& Account);
void ShowMailProgress(bool NoAutoClose);

// Runs f on each registry entry under the registry lock (the progress window).
void ForEachMailThread(const std::function<void(TMailThread& Thread)>& f);
// Entries in the registry (tests).
int MailThreadCount();
// Whether the registry exists (created by the first start, freed by StopMailThreads).
bool MailThreadListExists();
// How often StopMailThreads had to wait for running workers (for tests:
// finished workers are freed without a wait).
int MailThreadStopWaits();

// Seams of later units, each a no-op until filled (except the login and the
// forward, below): the progress window (created with the registry, shown,
// freed), the new-mail list's account drop, the check manager's account drop
// and the stopping of the check and send-later managers.
struct TMailEngineHooks {
    std::function<void()> CreateProgressWindow;
    std::function<void(bool NoAutoClose)> ShowProgressWindow;
    std::function<void()> FreeProgressWindow;
    // Every start re-arms the window's pop-up for errors the user dismissed.
    std::function<void()> ClearProgressIgnoreError;
    std::function<void(qint64 idAccount)> NewMailClearAccount;
    std::function<void(qint64 idAccount)> CheckManagerDeleteAccount;
    std::function<void()> StopMailManagers;
    // The login dialog: caption, login and password in and out, remember;
    // unset: the program's login prompt.
    std::function<bool(const QString& Caption, QString& Login, QString& Password, bool& Remember)> InputLogin;
    // The composer of a rule's silent forward (account, message, parameter
    // text); unset: the composer behind the mail model's seam.
    std::function<void(TMailAccount& Account, TMessage& Message, const QString& Parameters)> OpenForward;
};
TMailEngineHooks& MailEngineHooks();

// The engine's start: the IMAP manager of the registry and the two
// stop-threads handlers in their order.
void InstallMailTransfer();
