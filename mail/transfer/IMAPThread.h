#pragma once
// TIMAPThread: one worker of an IMAP account's action queue. It owns one
// IMAP connection and one database connection, waits for its manager to
// hand it an action, logs in (password or XOAUTH2 with the manager's shared
// token), runs the action with retries on connection failures, keeps the
// idle connection alive and runs the IDLE watch of the Inbox when asked.

#include "mail/transfer/SyncThread.h"

#include <QDateTime>

class TIMAP4;
class TIMAPThreadManager;

// Results of a server search, a quota question and a message load (the
// routines come with the actions that use them).
using TSearchResultProc = std::function<void(const QString& IDs)>;
using TGetQuotaResultProc = std::function<void(qint64 Usage, qint64 Limit)>;
using TLoadMessageProc = std::function<void(TMessage* Message, bool Loaded)>;

class TIMAPThread;
// The routine of one action kind; unset kinds are logged and ended.
using TIMAPActionRoutine = std::function<void(TIMAPThread& Worker)>;
void SetIMAPActionRoutine(TIMAPAction Action, TIMAPActionRoutine Routine);

class TIMAPThread : public TSyncThread {
public:
    TIMAPThread(TDB& DB, qint64 idAccount, TIMAPThreadManager& Manager, int Number);
    ~TIMAPThread() override;

    // Any thread: ends a wait in IDLE; Force also drops the connection of
    // an action still running after 200 ms (50 ms in IDLE).
    void Cancel(bool Force) override;

    // For the action routines: the logged-in connection (the worker's thread only).
    TIMAP4& IMAP() { return *FIMAP; }
    TIMAPThreadManager& Manager() { return FManager; }
    bool InIdle() const { return FInIdle.load(); }
    // The server's refusal of the last command as one line: its extra
    // status lines, the status and its text.
    QString LastErrorText() const;
    [[noreturn]] void RaiseLastError() const;
    // Raises LastErrorText unless Ok.
    void CheckResult(bool Ok) const;

    // The time-out in seconds the connection uses now.
    int TimeoutSeconds() const { return FTimeout; }

    // The first connect's time-out in seconds (the account's when set).
    static constexpr int InitialTimeout = 30;

protected:
    void Execute() override;

private:
    bool Connected();
    bool ConnectLoop();
    void BuildConnection();
    void OAuthLogin();
    void RunAction();
    void IdleLoop();
    void KeepAlive();
    void Logout();
    void CountTimeout(const std::exception& e, int Limit);
    TDateTime StoredLastChanged();

    TIMAPThreadManager& FManager;
    std::unique_ptr<TIMAP4> FIMAP;
    std::mutex FIMAPLock; // guards the pointer for Cancel's disconnect
    std::atomic<bool> FInIdle{false};
    int FTimeout = InitialTimeout;
    int FRetry = 0;
    int FTimeouts = 0;
    bool FLoggedIn = false;
    QDateTime FCreated;
    TDateTime FLastChanged;
};
