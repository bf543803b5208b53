/*
 * Plans the periodic mail checks on a single timer, starts and stops the mail managers, and moves
 * or deletes old mail. Schedule picks the account due first and arms the timer; OnTimer checks
 * that account, notes the time and calls Schedule again, so the two form a loop that FCancel or an
 * empty plan ends. Checks and folder syncs go out through MailScheduleHooks, while sending starts
 * a mail thread directly. The old-mail clean-up is separate from the timer and works on its own
 * database clone and account list.
 */
#include "mail/transfer/MailCheckManager.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "mail/model/MailStore.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/utils/TimerThread.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/SendLater.h"
#include "mail/transfer/SpamFilter.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <algorithm>

std::unique_ptr<TMailCheckManager> MailCheckManager;
std::unique_ptr<TSendLaterManager> SendLaterManager;

namespace {

// Date arithmetic here counts in days, so a CheckEvery of 15 becomes 15/1440, about 0.0104 of a
// day.
constexpr double CheckMinute = 1.0 / 1440;

// Ends an exception of a tick in the log, so that it does not travel on into the timer that
// called.
template <class F> void GuardedTick(const char* What, F f) {
    try {
        f();
    } catch (...) {
        WriteMailLogAlways(QString::fromLatin1(What));
        MailLogException();
    }
}

} // namespace

TMailScheduleHooks& MailScheduleHooks() {
    static TMailScheduleHooks hooks;
    return hooks;
}

// --- TMailCheckManager ----------------------------------------------------------

TMailCheckManager::TMailCheckManager(TDB& Source)
    : FDB(CloneDB(Source)), FTimer(std::make_unique<TTimerThread>()),
      FAccounts(std::make_unique<TMailAccountList>(*FDB)) {
    FAccounts->LoadAll();
    FTimer->SetOnTimer([this] { GuardedTick("Mail check: the timer's check failed", [this] { OnTimer(); }); });
}

// Members are destroyed in reverse order, which would free FAccounts and the check records before
// FTimer; a tick in between would use them. Hence the timer goes first, by hand.
TMailCheckManager::~TMailCheckManager() {
    // No tick runs once the timer is gone.
    FTimer.reset();
}

// Finds the account's record or adds one with an empty time. The reference points into a vector
// that a later call may reallocate, so use it at once and do not keep it.
TMailCheckManager::TMailCheck& TMailCheckManager::CheckRecord(qint64 idAccount) {
    for (TMailCheck& c : FMailCheck)
        if (c.idAccount == idAccount) return c;
    FMailCheck.push_back({idAccount, TDateTime()});
    return FMailCheck.back();
}

// Adds no record for an unknown account, unlike CheckRecord.
TDateTime TMailCheckManager::LastCheck(qint64 idAccount) const {
    for (const TMailCheck& c : FMailCheck)
        if (c.idAccount == idAccount) return c.LastCheck;
    return TDateTime();
}

qint64 TMailCheckManager::CurAccount() const {
    return FCurAccount ? FCurAccount->GetidAccount() : 0;
}

// DeleteAccount leaves the account object in FAccounts, so FDeleted is what keeps it out of the
// plan until, and also after, a Reload.
bool TMailCheckManager::Planned(const TMailAccount& Account) const {
    return !IsPseudoMailAccount(Account.GetidAccount()) &&
           std::find(FDeleted.begin(), FDeleted.end(), Account.GetidAccount()) == FDeleted.end();
}

void TMailCheckManager::Schedule() {
    FTimer->SetEnabled(false);
    TMailAccount* winner = nullptr;
    double due = 0;
    for (qsizetype i = 0; i < FAccounts->Count(); ++i) {
        TMailAccount* a = FAccounts->Get(i);
        if (!Planned(*a) || !a->GetInReceivingAll() || a->GetCheckEvery() <= 0) continue;
        // Last checked at 10:00 with CheckEvery 15 is due at 10:15. An account never checked
        // counts from time 0, so its due time lies far in the past and it wins over accounts
        // already checked.
        const double d = CheckRecord(a->GetidAccount()).LastCheck + a->GetCheckEvery() * CheckMinute;
        // Due times a millisecond apart are equal: the sums of different
        // periods differ in their last bits.
        if (!winner || qRound64(d * MSPerDay) < qRound64(due * MSPerDay)) {
            winner = a;
            due = d;
        }
    }
    FCurAccount = winner;
    if (!winner) return;
    // Set even when the time has passed, because OnTimer measures its lateness against
    // FTimer->Time().
    FTimer->SetTime(TDateTime(due));
    // OnTimer calls Schedule in turn. The recursion ends because a checked account's due time
    // moves ahead of now by its CheckEvery, which is above 0 here, and a due time long past only
    // re-arms the timer.
    if (due <= TDateTime::Now())
        OnTimer();
    else
        FTimer->SetEnabled(true);
}

void TMailCheckManager::OnTimer() {
    if (FCancel) return;
    const TDateTime now = TDateTime::Now();
    // Due 10:00 and now 10:03: the check runs. Due 10:00 and now 10:07: the timer is set to 10:09
    // and FCurAccount stays, so that tick checks the same account. Accounts never checked also
    // take this way, which spaces their first checks about two minutes apart.
    if (now - FTimer->Time() > 5 * CheckMinute) {
        // The computer slept, or the due time lies long past: the check
        // comes a little later, not at once.
        FTimer->SetTime(TDateTime(now + 2 * CheckMinute));
        FTimer->SetEnabled(true);
        return;
    }
    if (FCurAccount) {
        if (FDB->Connected()) {
            // A login the server refused is not tried again on a timer.
            if (MailScheduleHooks().CheckMail && !IsLoginRefused(*FCurAccount))
                MailScheduleHooks().CheckMail(*FCurAccount, false);
            // Outside the login test above, so the send is started even when the check is held
            // back.
            StartMailThread(*FCurAccount, mtmSend, false);
        }
        // Noted even when the database was not connected or the check was held back. Otherwise the
        // account would stay due and Schedule and OnTimer would call each other without end.
        CheckRecord(FCurAccount->GetidAccount()).LastCheck = now;
    }
    Schedule();
}

// Must run before Schedule: the time noted here moves the first periodic check to now plus
// CheckEvery, where an account without a record would count as long overdue. An account with
// CheckEvery 0 can still get its start-up check.
void TMailCheckManager::CheckAtStartup() {
    const TDateTime now = TDateTime::Now();
    for (qsizetype i = 0; i < FAccounts->Count(); ++i) {
        TMailAccount* a = FAccounts->Get(i);
        if (!Planned(*a) || !a->GetInReceivingAll()) continue;
        if (a->GetCheckStartup() && MailScheduleHooks().CheckMail) MailScheduleHooks().CheckMail(*a, false);
        CheckRecord(a->GetidAccount()).LastCheck = now;
    }
}

void TMailCheckManager::Reload() {
    FTimer->SetEnabled(false);
    // Points into FAccounts, whose objects Clear gives up; Schedule chooses anew. The check
    // records go by account number and so outlast the reload.
    FCurAccount = nullptr;
    FAccounts->Clear();
    FAccounts->LoadAll();
    Schedule();
}

void TMailCheckManager::DeleteAccount(qint64 idAccount) {
    if (std::find(FDeleted.begin(), FDeleted.end(), idAccount) == FDeleted.end()) FDeleted.push_back(idAccount);
    FMailCheck.erase(std::remove_if(FMailCheck.begin(), FMailCheck.end(),
                                    [=](const TMailCheck& c) { return c.idAccount == idAccount; }),
                     FMailCheck.end());
    if (FCurAccount && FCurAccount->GetidAccount() == idAccount) FCurAccount = nullptr;
    Schedule();
}

// --- Starting and stopping ------------------------------------------------------

void StartMailManagers(bool CheckNow) {
    if (!IsModuleEnabled(itMessage) || OfflineMode.load()) return;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return;
    if (!MailCheckManager) MailCheckManager = std::make_unique<TMailCheckManager>(*db);
    if (CheckNow) MailCheckManager->CheckAtStartup();
    MailCheckManager->Schedule();
    if (!SendLaterManager) SendLaterManager = std::make_unique<TSendLaterManager>();
}

void StopMailManagers() {
    // Both are cancelled before either is destroyed; with FCancel set, OnTimer returns without
    // checking or planning.
    if (MailCheckManager) MailCheckManager->FCancel = true;
    if (SendLaterManager) SendLaterManager->FCancel = true;
    MailCheckManager.reset();
    SendLaterManager.reset();
}

void UpdateMailCheckManager() {
    if (!IsModuleEnabled(itMessage)) {
        StopMailManagers();
        return;
    }
    if (!MailCheckManager) {
        TDatabase* db = MainDatabase();
        if (OfflineMode.load() || !db || !db->Connected()) return;
        MailCheckManager = std::make_unique<TMailCheckManager>(*db);
    }
    // Also needed for a manager just made, since its constructor loads the accounts but does not
    // arm the timer.
    MailCheckManager->Reload();
}

void RescheduleSendLater() {
    if (SendLaterManager) SendLaterManager->Schedule();
}

// --- Old mail ---------------------------------------------------------------------

namespace {

// Old: received before the border, or without a receive time (none or
// before 1900) created before it. All values bound; the border is UTC, as
// the stored times are. Parameters are positional, First on.
QString OldMailCondition(int First) {
    auto p = [First](int i) { return QStringLiteral(":P%1").arg(First + i); };
    // SQL binds "and" tighter than "or", so Created counts only for rows whose Received is null or
    // before 1900. With a border of 1 May, a message received on 3 May but created in April stays.
    return QStringLiteral("idFolder=%1 and (Received>%2 and Received<%3 or (Received is null or Received<%4) and Created<%5)")
        .arg(p(0), p(1), p(2), p(3), p(4));
}

// Fills the five places in the order OldMailCondition numbers them; change both together. Border
// and the year 1900 are bound twice because each place has its own number.
void BindOldMail(TSQL& Statement, int First, qint64 idFolder, TDateTime Border) {
    const TDateTime year1900 = TDateTime::EncodeDate(1900, 1, 1);
    Statement.Params()[First].SetAsInt64(idFolder);
    Statement.Params()[First + 1].SetAsDateTime(year1900);
    Statement.Params()[First + 2].SetAsDateTime(Border);
    Statement.Params()[First + 3].SetAsDateTime(year1900);
    Statement.Params()[First + 4].SetAsDateTime(Border);
}

// A target of 0 means the account has no such folder; the query catches a number whose folder is
// no longer there.
bool OldMailTargetExists(TDB& DB, qint64 idFolder) {
    return idFolder != 0 &&
           DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MailFolderView where idFolder=:P0"), idFolder) > 0;
}

void SyncCleanedFolder(TMailAccount& Account, qint64 idFolder) {
    if (MailScheduleHooks().SyncFolder) MailScheduleHooks().SyncFolder(Account, idFolder);
}

} // namespace

// Goes through the folders with a positive DeleteDays and either moves their old mail to a target
// folder or deletes it. It returns without doing anything while the main database is missing, not
// connected or locked. A folder in which nothing was old causes no sync and no change notice.
void CleanUpOldMail() {
    TDatabase* main = MainDatabase();
    if (!main || !main->Connected() || main->Locked()) return;
    std::unique_ptr<TDB> db = CloneDB(*main);
    TMailAccountList accounts(*db);
    accounts.LoadAll();
    accounts.LoadFolders();
    // Taken once, so the borders of all folders count back from the same moment.
    const TDateTime nowUTC = TDateTime::FromEpochMSecs(TDateTime::NowUTCMSecs());
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TMailAccount* account = accounts.Get(a);
        TMailFolderList& folders = account->Folders();
        for (qsizetype f = 0; f < folders.Count(); ++f) {
            TMailFolder* folder = folders.Get(f);
            const qint32 days = folder->GetDeleteDays();
            if (days <= 0) continue;
            const qint64 idFolder = folder->idItem();
            // At noon on 31 May, 30 days put the border at noon on 1 May; a message of exactly
            // that time is not yet old.
            const TDateTime border(nowUTC - days);
            // A Spam folder keeps its days in the account, and its stored
            // row reads as archiving: old spam goes to Deleted Items.
            const bool archive = folder->GetAutoArchive() && folder->GetFolderType() != mftSpam;
            // Only a Deleted Items folder without AutoArchive reaches the deletion below. With
            // AutoArchive its old mail goes to Archive, while Spam goes to Deleted Items either
            // way.
            if (archive || folder->GetFolderType() != mftDeletedItems) {
                const qint64 target = account->GetSpecialFolders(archive ? mftArchive : mftDeletedItems);
                // An Archive folder with AutoArchive would be its own target, so it is skipped.
                if (target == idFolder || !OldMailTargetExists(*db, target)) continue;
                // The condition starts at :P1, leaving :P0 to the statement that MoveMessagesWhere
                // builds; the binding must start at the same number.
                const qint64 moved = TMailStore(*db).MoveMessagesWhere(
                    target, OldMailCondition(1), [&](TSQL& Statement) { BindOldMail(Statement, 1, idFolder, border); });
                if (moved > 0) {
                    SyncCleanedFolder(*account, idFolder);
                    SyncCleanedFolder(*account, target);
                    PostMailFoldersChanged(idFolder, target);
                }
            } else {
                // The numbers are collected and the query closed before the write transaction
                // starts, so no rows are deleted while they are still being read.
                QStringList ids;
                {
                    TSQL* sql =
                        db->PrepareReadSQL(QStringLiteral("select idMessage from MessageView where ") + OldMailCondition(0));
                    BindOldMail(*sql, 0, idFolder, border);
                    sql->ExecQuery();
                    for (; !sql->Eof(); sql->Next()) ids << QString::number(sql->Fields(0).AsInt64());
                    sql->Close();
                }
                if (ids.isEmpty()) continue;
                {
                    TWriteTransaction tr(*db);
                    DeleteItemsByIDs(*db, ids.join(u','), itMessage, true);
                    tr.Commit();
                }
                SyncCleanedFolder(*account, idFolder);
                PostMailFoldersChanged(0, idFolder);
            }
        }
    }
}

// --- Seams ------------------------------------------------------------------------

void InstallMailSchedulers() {
    TMailEngineHooks& hooks = MailEngineHooks();
    if (!hooks.NewMailClearAccount) hooks.NewMailClearAccount = [](qint64 idAccount) { NewMail()->ClearAccount(idAccount); };
    // The manager is looked up when the hook is called, since it comes and goes while the hook
    // stays installed.
    if (!hooks.CheckManagerDeleteAccount)
        hooks.CheckManagerDeleteAccount = [](qint64 idAccount) {
            if (MailCheckManager) MailCheckManager->DeleteAccount(idAccount);
        };
    if (!hooks.StopMailManagers) hooks.StopMailManagers = &StopMailManagers;
}

namespace {

// The mail engine's managers and workers as the main window asks them.
class TMailManagersShell final : public IMailManagersShell {
public:
    // The leading :: picks the free function; without it this method, like the others of the same
    // name as their function, would call itself.
    void StartMailManagers(bool CheckNow) override { ::StartMailManagers(CheckNow); }
    void StopMailManagers() override { ::StopMailManagers(); }
    void StopMailThreads() override { ::StopMailThreads(); }
    bool AnyMailThreadRunning() override { return ::AnyMailThreadRunning(); }
    void ShowMailProgress(bool NoAutoClose) override { ::ShowMailProgress(NoAutoClose); }
    // Reads the accounts afresh on each call, so it works without a running check manager; 0 when
    // the database is not connected.
    int MailAccountCount() override {
        TDatabase* db = MainDatabase();
        if (!db || !db->Connected()) return 0;
        TMailAccountList accounts(*db);
        accounts.LoadAll();
        return int(accounts.Count());
    }
    void MailBeforeClose(bool SendOutbox) override { SendOutboxesBeforeClose(SendOutbox); }
    bool MailBusy() override { return MailSendOrExpungeRunning(); }
    void RefreshNewMail() override { NewMail()->Clear(); }
    void OptimizeSpamFilter(bool Prune) override { ::OptimizeSpamFilter(Prune); }
};

TMailManagersShell MailManagersShell;

} // namespace

void InstallMailManagersShell() {
    RegisterShellInterface<IMailManagersShell>(&MailManagersShell);
}
