#pragma once
// TMailCheckManager: checks each account for new mail every CheckEvery
// minutes (and at start-up for accounts with CheckStartup), one account at
// a time on one timer whose ticks run on the user-interface thread. It
// lives from the main window's start-threads step to the stop-threads
// step (the global MailCheckManager); while offline there is none. The
// module also starts and stops both mail managers and cleans up old mail.

#include "core/utils/DateTime.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TMailAccount;
class TMailAccountList;
class TTimerThread;
class TSendLaterManager;

class TMailCheckManager {
public:
    // Works on a clone of Source with every account loaded.
    explicit TMailCheckManager(TDB& Source);
    ~TMailCheckManager();

    // Arms the timer for the account due first (the first in account order
    // among equals); a due time that has passed runs OnTimer at once.
    void Schedule();
    // The timer's tick: a tick more than 5 minutes late (sleep, or a due
    // time long past) only re-arms for 2 minutes later; else the armed
    // account is checked and its Outbox sent, and the next one planned.
    void OnTimer();
    // Checks the accounts with CheckStartup; every receiving account's
    // periodic checks count from now.
    void CheckAtStartup();
    // The accounts read again; the check records stay.
    void Reload();
    // The account is no longer planned.
    void DeleteAccount(qint64 idAccount);

    TTimerThread& Timer() { return *FTimer; }
    // The account the timer is armed for; 0 when none.
    qint64 CurAccount() const;
    // 0 before the account's first check.
    TDateTime LastCheck(qint64 idAccount) const;
    bool FCancel = false;

private:
    struct TMailCheck {
        qint64 idAccount;
        TDateTime LastCheck;
    };
    TMailCheck& CheckRecord(qint64 idAccount);
    bool Planned(const TMailAccount& Account) const;

    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TTimerThread> FTimer;
    std::unique_ptr<TMailAccountList> FAccounts;
    TMailAccount* FCurAccount = nullptr;
    std::vector<TMailCheck> FMailCheck;
    std::vector<qint64> FDeleted;
};

// The managers while they run; null otherwise. User-interface thread.
extern std::unique_ptr<TMailCheckManager> MailCheckManager;
extern std::unique_ptr<TSendLaterManager> SendLaterManager;

// With the mail module enabled and offline mode off: the check manager
// (CheckNow: the start-up checks), planned, and the send-later manager.
void StartMailManagers(bool CheckNow);
void StopMailManagers();
// The main window's mail managers interface: the managers, the workers and
// their progress window, the account count, the close-time sends and wait,
// the new-mail list and the spam filter's store.
void InstallMailManagersShell();
// After account settings changed: the check manager made when missing and
// reloaded; with the mail module off both managers stop.
void UpdateMailCheckManager();
// Plans the send-later timer again (a message with a planned time was stored).
void RescheduleSendLater();

// Moves old messages to Archive (AutoArchive) or Deleted Items, deletes old
// ones in Deleted Items and, by the account's spam days, in Spam; the
// folders that changed are synchronised with the server. Ages count by the
// receive time, or the creation time without one, against now in UTC.
void CleanUpOldMail();

// The account operations the schedulers start: TMailAccount.CheckMail and
// TMailAccount.SyncFolder, filled where the account mail operations are
// built (unset: nothing is started).
struct TMailScheduleHooks {
    std::function<void(TMailAccount& Account, bool ShowProgress)> CheckMail;
    std::function<void(TMailAccount& Account, qint64 idFolder)> SyncFolder;
};
TMailScheduleHooks& MailScheduleHooks();

// Fills the mail engine's seams of the new-mail list, the check manager and
// the managers' stop (each only when still empty).
void InstallMailSchedulers();
