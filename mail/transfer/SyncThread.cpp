/*
 * Runs the worker's side of a one-slot hand-over and rebuilds deleted special folders. The action,
 * its signal and the end flag share FActionLock, and one condition variable wakes both the worker
 * waiting for work and callers waiting for it to finish. LoadAccount has to run before
 * RestoreFolder, which works on the loaded account and mapping rows. RestoreFolder first decides
 * in memory which trees come back, then writes them in one transaction, and moves the loaded rows
 * to the new folders only after the commit.
 */
#include "mail/transfer/SyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/RowWrites.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/MailLog.h"

namespace {

constexpr int SyncThreadTextWaiting = 8667;

} // namespace

TSyncThread::TSyncThread(TDB& DB, qint64 idAccount, TSyncType SyncType)
    : TMailThread(DB, idAccount, mtmIMAP), FSyncInfoType(SyncType) {
    FAccounts = std::make_unique<TMailAccountList>(*FDB);
    FSyncInfo = std::make_unique<TSyncInfoList>(*FDB, SyncType);
    SetStatus(GetLangStr(SyncThreadTextWaiting));
}

TSyncThread::~TSyncThread() {
    Terminate();
    wait();
    // The mapping rows are freed only after wait() has seen the thread end.
    FSyncInfo.reset();
}

// Sets the flag whatever the argument and does not wake a worker sleeping in WaitForAction;
// Terminate does.
void TSyncThread::Cancel(bool) {
    FCancel.store(true);
}

void TSyncThread::Terminate() {
    WriteMailLog(QStringLiteral("Terminate"));
    requestInterruption();
    {
        std::lock_guard lock(FActionLock);
        FTerminated = true;
        // Raising the signal too lets the wait's predicate pass, which tests only this flag and
        // not FTerminated.
        FActionSignalled = true;
    }
    FActionEvent.notify_all();
}

bool TSyncThread::IsRun() const {
    std::lock_guard lock(FActionLock);
    return FCurAction.Action != acNone && FCurAction.Action != acIdle;
}

// -1 means no known maximum. With FStepCount 4, FStep 1 and 50 of 200 items done the result is
// (0.25 + 1) / 4 = 0.3125; without steps it is the plain 0.25.
double TSyncThread::GetProgress() const {
    const double max = FWorkCountMax.load();
    if (max <= 0) return -1;
    const double part = FWorkCount.load() / max;
    const int steps = FStepCount.load();
    return steps == 0 ? part : (part + FStep.load()) / steps;
}

void TSyncThread::NextStep(qint64 Max) {
    // The count is zeroed before the new maximum is set, so a concurrent GetProgress cannot divide
    // the old step's count by the new maximum.
    FWorkCount = 0;
    FWorkCountMax = Max;
    FStep.fetch_add(1);
}

// There is no queue: a second action handed over before the worker has read the first replaces it.
void TSyncThread::HandOver(const TIMAPActionData& Action) {
    {
        std::lock_guard lock(FActionLock);
        FCurAction = Action;
        FActionSignalled = true;
    }
    FActionEvent.notify_all();
}

TIMAPActionData TSyncThread::CurrentAction() const {
    std::lock_guard lock(FActionLock);
    return FCurAction;
}

// A signal raised before the call is kept in the flag, so it is not lost. A timeout also returns
// true and leaves the previous action in FCurAction; only TimedOut tells the two apart. After
// false the caller must stop waiting, because the signal is used up and another unlimited wait
// would sleep on.
bool TSyncThread::WaitForAction(int Ms, bool* TimedOut) {
    std::unique_lock lock(FActionLock);
    bool signalled = true;
    if (Ms < 0) FActionEvent.wait(lock, [this] { return FActionSignalled; });
    else signalled = FActionEvent.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FActionSignalled; });
    if (TimedOut) *TimedOut = !signalled;
    FActionSignalled = false;
    return !FTerminated;
}

void TSyncThread::EndAction() {
    {
        std::lock_guard lock(FActionLock);
        FCurAction.Action = acNone;
    }
    FActionEvent.notify_all();
}

// Returns at once when no action is set. Unlike in IsRun, acIdle counts as an action still going
// on here.
bool TSyncThread::WaitActionEnded(int Ms) {
    std::unique_lock lock(FActionLock);
    return FActionEvent.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FCurAction.Action == acNone; });
}

bool TSyncThread::Terminated() const {
    std::lock_guard lock(FActionLock);
    return FTerminated;
}

void TSyncThread::LoadAccount() {
    FAccounts->Load(FidAccount, true);
    TMailAccount* account = FAccounts->FindAccount(FidAccount);
    if (account) {
        account->LoadFolders();
        SetAccount(account, account->GetName());
    }
    FSyncInfo->Load(qint32(FidAccount), 0);
}

bool TSyncThread::RestoreFolder(const TLostFolders& LostFolders, bool& Changed) {
    const qsizetype n = qsizetype(LostFolders.size());
    if (n == 0) return true;
    TMailAccount* account = Account();
    if (!account) return true;
    TDB& db = *FDB;
    auto oldIdOf = [&](qsizetype i) { return FSyncInfo->Get(LostFolders[size_t(i)].Index)->idLocalRecord(); };
    // The entry of a mapping-row index, searched from the last; -1 none.
    auto entryOf = [&](qint32 index) -> qsizetype {
        for (qsizetype k = n - 1; k >= 0; --k)
            if (LostFolders[size_t(k)].Index == index) return k;
        return -1;
    };

    std::vector<bool> missing(static_cast<size_t>(n));
    // No row reads as -1.
    for (qsizetype i = 0; i < n; ++i)
        missing[size_t(i)] =
            db.ReadFieldAsInt64(QStringLiteral("select idFolder from MailFolderView where idFolder=:P0"), oldIdOf(i)) !=
            oldIdOf(i);

    // For each entry, root is the topmost missing folder reached through missing parents, and
    // depth the number of steps to it. If A, its child B and B's child C are all missing, C gets
    // root A and depth 2; were A still there, C would get root B and depth 1. The steps limit ends
    // the climb if the parent rows form a loop.
    std::vector<qsizetype> root(static_cast<size_t>(n)), depth(static_cast<size_t>(n), 0), parentEntry(static_cast<size_t>(n));
    qsizetype maxDepth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        parentEntry[size_t(i)] = entryOf(LostFolders[size_t(i)].ParentIndex);
        qsizetype at = i, steps = 0;
        for (;;) {
            const qsizetype up = entryOf(LostFolders[size_t(at)].ParentIndex);
            if (up < 0 || !missing[size_t(up)] || steps >= n) break;
            at = up;
            ++steps;
        }
        root[size_t(i)] = at;
        depth[size_t(i)] = steps;
        maxDepth = std::max(maxDepth, steps);
    }

    const TMailSpecialFolders stored = account->ReadSpecialFolders();
    if (OnSpecialFoldersRead) OnSpecialFoldersRead();
    std::vector<int> special(static_cast<size_t>(n), -1);
    for (qsizetype i = 0; i < n; ++i)
        for (int s = 0; s < int(stored.size()); ++s)
            if (stored[size_t(s)] != 0 && stored[size_t(s)] == oldIdOf(i)) special[size_t(i)] = s;

    // The mark sits on the root, so one missing special folder brings back its whole missing tree,
    // plain folders included.
    std::vector<bool> restore(static_cast<size_t>(n), false);
    for (qsizetype i = 0; i < n; ++i)
        if (missing[size_t(i)] && special[size_t(i)] >= 0) restore[size_t(root[size_t(i)])] = true;

    // The existing local parent of an entry: its parent row's folder when that exists.
    auto existingParent = [&](qsizetype i) -> qint64 {
        const qsizetype p = parentEntry[size_t(i)];
        if (p < 0) return 0;
        const qint64 id = oldIdOf(p);
        return account->FindFolder(id) ? id : 0;
    };
    const qint64 deletedItems = stored[size_t(mftDeletedItems)];
    // A tree whose surviving parent is Deleted Items, or lies below it, stays deleted.
    if (deletedItems != 0) {
        for (qsizetype r = 0; r < n; ++r) {
            if (!restore[size_t(r)]) continue;
            const qint64 parent = existingParent(r);
            const TMailFolder* folder = parent ? account->FindFolder(parent) : nullptr;
            if (parent != 0 && (parent == deletedItems || (folder && folder->HasParent(deletedItems)))) {
                restore[size_t(r)] = false;
                WriteMailLogAlways(QStringLiteral("RestoreFolder skipped account=%1 old=%2 server=%3: in Deleted Items")
                                       .arg(FidAccount)
                                       .arg(oldIdOf(r))
                                       .arg(FSyncInfo->Get(LostFolders[size_t(r)].Index)->IDStr()));
            }
        }
    }
    bool any = false;
    for (qsizetype i = 0; i < n; ++i)
        if (missing[size_t(i)] && restore[size_t(root[size_t(i)])]) any = true;
    if (!any) return true;

    std::vector<qint64> newId(static_cast<size_t>(n), 0);
    bool completed = true;
    try {
        TWriteTransaction tr(db);
        // Going level by level creates each missing parent before its children, so newId already
        // holds the parent's new id when a child needs it.
        for (qsizetype level = 0; level <= maxDepth && completed; ++level) {
            for (qsizetype i = 0; i < n && completed; ++i) {
                if (!missing[size_t(i)] || depth[size_t(i)] != level || !restore[size_t(root[size_t(i)])]) continue;
                const qsizetype p = parentEntry[size_t(i)];
                const qint64 parent = (p >= 0 && missing[size_t(p)]) ? newId[size_t(p)] : existingParent(i);
                const TLostFolder& lost = LostFolders[size_t(i)];
                TMailFolder* folder = nullptr;
                if (!account->RestoreFolder(oldIdOf(i), lost.Name, parent, lost.Attributes, special[size_t(i)], folder)) {
                    completed = false;
                    break;
                }
                newId[size_t(i)] = folder->idItem();
                MoveSyncInfosToLocal(db, qint32(FSyncInfoType), FidAccount, oldIdOf(i), newId[size_t(i)]);
                DeleteSyncInfos(db, qint32(FSyncInfoType), FidAccount, oldIdOf(i));
            }
        }
        if (completed) tr.Commit();
        else tr.Rollback();
    } catch (...) {
        // The account may already hold folders from the failed attempt, so folders and special
        // slots are read again before the error goes on. The transaction object is destroyed
        // before this handler starts.
        account->LoadFolders();
        account->SetSpecialFoldersStored(account->ReadSpecialFolders());
        throw;
    }
    account->SetSpecialFoldersStored(account->ReadSpecialFolders());
    Changed = true;
    if (!completed) {
        account->LoadFolders();
        WriteMailLogAlways(
            QStringLiteral("RestoreFolder skipped account=%1: the special folders were changed meanwhile").arg(FidAccount));
        return false;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (newId[size_t(i)] == 0) continue;
        TSyncInfo* row = FSyncInfo->Get(LostFolders[size_t(i)].Index);
        WriteMailLogAlways(QStringLiteral("RestoreFolder account=%1 type=%2 old=%3 new=%4 server=%5")
                               .arg(FidAccount)
                               .arg(special[size_t(i)])
                               .arg(row->idLocalRecord())
                               .arg(newId[size_t(i)])
                               .arg(row->IDStr()));
        // Changed only after the commit, so a failed attempt leaves the loaded rows on their old
        // ids. The log line above needs the old id and therefore comes first.
        row->SetidLocalRecord(newId[size_t(i)]);
    }
    return true;
}
