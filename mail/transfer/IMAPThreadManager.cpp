/*
 * Queues the mail actions of one account and runs them on a fixed pool of workers, each handed one
 * action at a time. AddAction appends to FActions and signals an event; Execute, on the manager's
 * own thread, wakes, lets NextActionIndex choose, and passes the choice to a free worker through
 * StartAction. A worker reports back with WorkEnded, which wakes the same loop. FLock guards the
 * queue and the folder notes, FEventLock the wake-up flags and the count of ended actions, and
 * FLoginLock the single password prompt. The destructor depends on its order: refuse new work,
 * stop the workers, join the manager's thread, and only then free the workers.
 */
#include "mail/transfer/IMAPThreadManager.h"

#include "core/db/DB.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/XOAuth2.h"
#include "core/utils/LangText.h"

#include <algorithm>

namespace {

// Id lists longer than this are queued in chunks.
constexpr qsizetype IMAPActionChunk = 8000;
constexpr int IMAPManagerTextLoginRefused = 5702;

// A function-local static is built on first use, so the look-up can be installed during start-up
// whatever the initialisation order of other globals.
TGetMailProvider& MailProviderLookup() {
    static TGetMailProvider lookup;
    return lookup;
}

bool IsFlagOrMoveAction(TIMAPAction a) {
    return a == acChangeFlags || a == acMoveMessages || a == acSeenAndMoveMessages || a == acUnseenAndMoveMessages;
}

bool IsMoveAction(TIMAPAction a) {
    return a == acMoveMessages || a == acSeenAndMoveMessages || a == acUnseenAndMoveMessages;
}

// Kinds that work on their folder and so wait while it is busy.
bool IsFolderAction(TIMAPAction a) {
    return a == acSyncFolder || IsFlagOrMoveAction(a) || a == acAppendMessage || a == acExpunge || a == acRename;
}

} // namespace

void SetGetMailProvider(TGetMailProvider Provider) {
    MailProviderLookup() = std::move(Provider);
}

TCheckResultType TIMAPThreadManager::EmailServerType() {
    // Workers that ask at the same time block here until the first one has the answer. With no
    // look-up installed or no address known the result stays crtNone, and since the once-flag is
    // used up by then, a look-up installed later is not consulted by this manager.
    std::call_once(FProviderOnce, [this] {
        if (MailProviderLookup() && !FProviderEMail.isEmpty()) FEmailServerType = MailProviderLookup()(FProviderEMail);
    });
    return FEmailServerType;
}

TIMAPThreadManager::TIMAPThreadManager(TMailAccount& Account)
    : TMailThread(Account.AccountDB(), Account.GetidAccount(), mtmIMAPManager) {
    WriteMailLog(QStringLiteral("ManagerCreate"));
    SetTask(QStringLiteral("IMAP"));
    SetAccount(nullptr, Account.GetName());
    // Only the address is copied here; the look-up itself is left to EmailServerType.
    if (TMailIdentity* identity = Account.GetDefIdentity()) FProviderEMail = identity->GetEmail();
    // A setting of zero or less still gives one worker. The pool is never resized afterwards,
    // which is why other methods walk FThreads without a lock.
    const int n = std::max(1, Settings::Mail::IMAPThreadCount.Get());
    for (int i = 0; i < n; ++i) {
        if (Account.GetInProtocol() == 2)
            FThreads.push_back(std::make_unique<TExchangeThread>(Account.AccountDB(), Account.GetidAccount(), *this));
        else
            FThreads.push_back(std::make_unique<TIMAPThread>(Account.AccountDB(), Account.GetidAccount(), *this, i));
    }
}

TIMAPThreadManager::~TIMAPThreadManager() {
    WriteMailLog(QStringLiteral("Destroy begin"));
    // Set first, so that AddAction turns away new work while the queue is being emptied below. It
    // is also the condition that releases callers of PauseForWork and WaitWorkEnded.
    FStopping.store(true);
    requestInterruption();
    for (auto& t : FThreads) t->Terminate();
    SetEvent(true);
    SetEvent(false);
    {
        std::lock_guard lock(FLock);
        FActions.clear();
    }
    // One deadline covers the whole pool, not each worker: with 200 ms and a first worker that
    // takes 150, the others share the remaining 50.
    auto waitAll = [this](int ms) {
        QDeadlineTimer deadline(ms);
        for (auto& t : FThreads)
            if (!t->wait(deadline)) return false;
        return true;
    };
    // The pressure rises in steps: up to 200 ms to end unaided, then an unforced cancel and 100
    // ms, then a forced one and 50 ms. A worker that outlasts all of it is still waited for when
    // FThreads is cleared.
    if (!AllThreadsFinished() && !waitAll(200)) {
        for (auto& t : FThreads) t->Cancel(false);
        if (!waitAll(100)) {
            for (auto& t : FThreads) t->Cancel(true);
            waitAll(50);
        }
    }
    {
        // The count changes under the lock, so a waiter that has just tested its condition and is
        // about to sleep cannot miss the notification.
        std::lock_guard lock(FEventLock);
        FWorkEndedCount++;
    }
    FWorkEndedForPause.notify_all();
    // The manager's thread walks FThreads in Execute, so it has to end before the workers are
    // destroyed.
    wait();
    FThreads.clear(); // each waits for its thread
    WriteMailLog(QStringLiteral("Destroy end"));
}

void TIMAPThreadManager::AddMovedMessage(qint64 idFolder, const QString& MessageID) {
    std::lock_guard lock(FLock);
    // Folder ids are plain digits, so the first bar ends the id whatever the Message-ID contains:
    // folder 12 gives "12|<...>".
    FMovedMessages.insert(QString::number(idFolder) + u'|' + MessageID);
}

bool TIMAPThreadManager::IsMovedMessage(qint64 idFolder, const QString& MessageID) const {
    std::lock_guard lock(FLock);
    return FMovedMessages.contains(QString::number(idFolder) + u'|' + MessageID);
}

void TIMAPThreadManager::SetFolderSettled(qint64 idFolder, qint64 Mark, quint64 ServerDigest, double ValidUntil) {
    std::lock_guard lock(FLock);
    if (Mark < 0) FSettledFolders.remove(idFolder);
    else FSettledFolders.insert(idFolder, {Mark, ServerDigest, ValidUntil});
}

bool TIMAPThreadManager::IsFolderSettled(qint64 idFolder, qint64 Mark, quint64 ServerDigest, double NowUTC) const {
    std::lock_guard lock(FLock);
    const auto at = FSettledFolders.constFind(idFolder);
    // Mark, digest and time must all agree. With the default arguments the time test is 0 <
    // infinity, so such an entry holds until it is replaced or removed. A negative Mark never
    // counts as settled.
    return Mark >= 0 && at != FSettledFolders.cend() && at->Mark == Mark && at->ServerDigest == ServerDigest &&
           NowUTC < at->ValidUntil;
}

void TIMAPThreadManager::KeepFolderMark(qint64 idFolder, qint64 Mark, quint64 Commits) {
    std::lock_guard lock(FLock);
    if (Mark < 0) FKeptFolderMarks.remove(idFolder);
    else FKeptFolderMarks.insert(idFolder, {Mark, Commits});
}

qint64 TIMAPThreadManager::KeptFolderMark(qint64 idFolder, quint64 Commits) const {
    std::lock_guard lock(FLock);
    const auto at = FKeptFolderMarks.constFind(idFolder);
    // The commit count is compared for equality, so one commit anywhere in the process makes the
    // kept mark useless, even if it touched another folder.
    return at != FKeptFolderMarks.cend() && at->Commits == Commits ? at->Mark : -1;
}

void TIMAPThreadManager::SetAccountName(const QString& Name) {
    SetAccount(nullptr, Name);
}

// The flag is set under FEventLock and stays set until WaitEvents or Execute clears it, so a
// signal sent while the manager is busy is found at its next wait.
void TIMAPThreadManager::SetEvent(bool EndWork) {
    {
        std::lock_guard lock(FEventLock);
        (EndWork ? FEndWork : FAddAction) = true;
    }
    FEvent.notify_all();
}

void TIMAPThreadManager::WorkEnded() {
    {
        std::lock_guard lock(FEventLock);
        FEndWork = true;
        // FEndWork is consumed by one wake of the manager, while the count only grows. Several
        // pausing workers can therefore each compare it with the value they saw.
        ++FWorkEndedCount;
    }
    FEvent.notify_all();
    FWorkEndedForPause.notify_all();
}

// The caller holds FLoginLock. False means either that the prompt gave nothing or that Account
// already has exactly this login, which LoginRefused reads as "tried and refused".
bool TIMAPThreadManager::TakePromptedLoginLocked(TMailAccount& Account) {
    // Tests for null, not empty: an empty password that the user did enter still counts as an
    // answer.
    if (!FLoginAsked || FPromptPass.isNull()) return false;
    if (Account.GetInLogin() == FPromptLogin && Account.GetInPass() == FPromptPass) return false;
    Account.SetInLogin(FPromptLogin);
    Account.SetInPass(FPromptPass);
    return true;
}

bool TIMAPThreadManager::TakePromptedLogin(TMailAccount& Account) {
    std::lock_guard lock(FLoginLock);
    return TakePromptedLoginLocked(Account);
}

// FLoginLock stays held while the prompt is open, so other refused workers queue up here and then
// pick up the answer. Example: A is refused and asks; B, refused meanwhile, gets the new login
// from TakePromptedLoginLocked and retries; if the new login is refused too, FLoginAsked is
// already set and the account gives up.
bool TIMAPThreadManager::LoginRefused(TSyncThread& Worker, const QString& ServerText) {
    std::lock_guard lock(FLoginLock);
    TMailAccount* account = Worker.Account();
    if (FLoginGivenUp.load() || !account) return false;
    // Another worker asked already and got a login this worker has not tried.
    if (TakePromptedLoginLocked(*account)) return true;
    if (!FLoginAsked) {
        FLoginAsked = true;
        WriteMailLog(QStringLiteral("Login refused: asking for the password"));
        NoteLoginRefused(*account);
        Worker.AskLogin();
        if (!Worker.Cancelled()) {
            // Kept as the prompt left it in this worker's account object, which is the source for
            // the other workers' copies.
            FPromptLogin = account->GetInLogin();
            FPromptPass = account->GetInPass();
            return true;
        }
        // The prompt's cancel stops the account, not only this worker.
        Worker.ClearCancel();
    }
    QString text = GetLangStr(IMAPManagerTextLoginRefused);
    if (text.isEmpty()) text = QStringLiteral("The mail server %s refused the login \"%s\": %s");
    // Server, login and server reply fill the placeholders in that order; a translated text with
    // fewer placeholders simply drops the later parts.
    for (const QString& part : {account->GetInServer(), account->GetInLogin(), ServerText}) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at >= 0) text.replace(at, 2, part);
    }
    // The text is stored before the flag is raised, because Execute fetches it as soon as it sees
    // FLoginGivenUp.
    FLoginRefusedText = text;
    FLoginGivenUp.store(true);
    NoteLoginRefused(*account);
    WriteMailLog(QStringLiteral("Login refused: the account's workers stop"));
    // Wakes the manager, which may be sleeping without a time limit, so that it sees the flag and
    // ends.
    SetEvent(false);
    return false;
}

QString TIMAPThreadManager::LoginRefusedText() const {
    std::lock_guard lock(FLoginLock);
    return FLoginRefusedText;
}

void TIMAPThreadManager::PauseForWork(int Ms) {
    std::unique_lock lock(FEventLock);
    // The count is read under the same lock as the wait, so only an action that ends after this
    // call cuts the pause short.
    const qint64 seen = FWorkEndedCount;
    FWorkEndedForPause.wait_for(lock, std::chrono::milliseconds(Ms),
                                [&] { return FWorkEndedCount != seen || FStopping.load(); });
}

qint64 TIMAPThreadManager::WorkEndedCount() const {
    std::lock_guard lock(FEventLock);
    return FWorkEndedCount;
}

// Read WorkEndedCount before looking at the queue and pass that value here: an action that ends in
// between has already moved the count, and the wait returns at once.
void TIMAPThreadManager::WaitWorkEnded(qint64 Seen, int Ms) {
    std::unique_lock lock(FEventLock);
    FWorkEndedForPause.wait_for(lock, std::chrono::milliseconds(Ms),
                                [&] { return FWorkEndedCount != Seen || FStopping.load(); });
}

// Waits for either event (or only the end of a work); one wake consumes
// the signal it answered.
void TIMAPThreadManager::WaitEvents(int Ms, bool EndWorkOnly) {
    std::unique_lock lock(FEventLock);
    auto ready = [&] { return FEndWork || (!EndWorkOnly && FAddAction) || isInterruptionRequested(); };
    if (Ms < 0) FEvent.wait(lock, ready);
    else FEvent.wait_for(lock, std::chrono::milliseconds(Ms), ready);
    // When both flags are set, only FEndWork is taken and FAddAction stays for the next wait. With
    // EndWorkOnly an added action is likewise left pending.
    if (FEndWork) FEndWork = false;
    else if (!EndWorkOnly) FAddAction = false;
}

void TIMAPThreadManager::AddAction(TIMAPAction Action, qint64 idFolder, const QString& ID, const QString& AData1,
                                   const QString& AData2) {
    if (FStopping.load() || isInterruptionRequested()) return;
    QString id = ID;
    // The cut is at the first comma at or after position 8000, so no id is split and a chunk may
    // run slightly over. If the 8000th position falls inside an id, the chunk ends after that id.
    const qsizetype cut = id.size() > IMAPActionChunk ? id.indexOf(u',', IMAPActionChunk) : -1;
    if (cut >= 0) {
        // The tail is queued first through recursion, which cuts it again if it is still too long.
        // Each chunk becomes an action of its own and adds one to FWorkCountMax.
        AddAction(Action, idFolder, id.mid(cut + 1), AData1, AData2);
        id.truncate(cut);
    }
    TIMAPActionData data{Action, idFolder, id, AData1, AData2};
    {
        std::lock_guard lock(FLock);
        // Only these kinds are dropped as duplicates. A repeated flag change, move or append is
        // queued again, since each is a change to be carried out.
        if (Action == acSyncFolders || Action == acSyncFolder || Action == acLoadMessageBody) {
            auto same = [&](const TIMAPActionData& other) {
                return Action == acSyncFolders ? other.Action == acSyncFolders : other.SameAs(data);
            };
            if (std::any_of(FActions.begin(), FActions.end(), same)) return;
            // Running actions count as duplicates too. StartAction moves an action from queue to
            // worker under this same lock, so it is found in one place or the other.
            for (const auto& t : FThreads)
                if (same(t->CurrentAction())) return;
        }
        FActions.push_back(data);
        // A new folder synchronisation wipes the workers' old errors, which ThreadsError and
        // IsActionRun would otherwise go on reporting.
        if (Action == acSyncFolder)
            for (const auto& t : FThreads) t->SetError(QString());
    }
    FWorkCountMax.fetch_add(1);
    SetEvent(false);
}

void TIMAPThreadManager::ClearWorkCancel() {
    ClearCancel();
    // A worker still on an action keeps its cancel flag; clearing it would let cancelled work
    // carry on.
    for (auto& t : FThreads)
        if (t->CurrentAction().Action == acNone) t->ClearCancel();
}

bool TIMAPThreadManager::IsActionRun(TIMAPAction Action) const {
    std::lock_guard lock(FLock);
    if (std::any_of(FActions.begin(), FActions.end(), [&](const auto& a) { return a.Action == Action; })) return true;
    return std::any_of(FThreads.begin(), FThreads.end(), [&](const auto& t) {
        // A worker that stopped on an error may still hold its action, and is not counted as
        // running it.
        return t->CurrentAction().Action == Action && !t->HasError();
    });
}

void TIMAPThreadManager::CancelAction(TIMAPAction Action) {
    {
        std::lock_guard lock(FLock);
        // Walks from the back: erase returns the position after the removed entry, and the step
        // back at the top of the loop then reaches the one before it.
        for (auto it = FActions.end(); it != FActions.begin();) {
            --it;
            if (it->Action == Action) it = FActions.erase(it);
        }
    }
    for (auto& t : FThreads)
        if (t->CurrentAction().Action == Action) t->Cancel(true);
}

bool TIMAPThreadManager::IsRun() const {
    std::lock_guard lock(FLock);
    // Until the mailbox separator is known the account counts as running even with an empty queue,
    // unless the manager's thread has finished.
    if (FMailBoxSeparator.isNull() && !FFinished.load()) return true;
    if (!FActions.empty()) return true;
    return std::any_of(FThreads.begin(), FThreads.end(), [](const auto& t) { return t->IsRun(); });
}

QString TIMAPThreadManager::ThreadsError() const {
    for (const auto& t : FThreads) {
        const QString e = t->Error();
        if (!e.isEmpty()) return e;
    }
    return {};
}

bool TIMAPThreadManager::HasError() const {
    return !Error().isEmpty() || !ThreadsError().isEmpty();
}

double TIMAPThreadManager::GetProgress() const {
    const double max = FWorkCountMax.load();
    if (max <= 0) return -1;
    double p;
    {
        std::lock_guard lock(FLock);
        p = max - double(FActions.size());
    }
    for (const auto& t : FThreads) {
        const double own = t->GetProgress();
        // A queued action counts as wholly undone and a running one by its missing share. With 4
        // actions counted, 1 queued and one worker at 0.5, p is 4 - 1 - 0.5 = 2.5 and the result
        // 0.625. Workers reporting a negative progress are left out.
        if (own >= 0) p -= 1 - own;
    }
    return p / max;
}

// The argument is ignored: workers are always cancelled with force. The manager's loop keeps
// running, so actions can be queued afterwards; ClearWorkCancel resets the flag set here.
void TIMAPThreadManager::Cancel(bool) {
    WriteMailLog(QStringLiteral("Cancel begin"));
    FCancel.store(true);
    SetEvent(true);
    SetEvent(false);
    {
        std::lock_guard lock(FLock);
        FActions.clear();
    }
    for (auto& t : FThreads) t->Cancel(true);
    WriteMailLog(QStringLiteral("Cancel end"));
}

void TIMAPThreadManager::AddRefusedAppend(qint64 idMessage) {
    std::lock_guard lock(FLock);
    const QString id = QString::number(idMessage);
    if (!FRefusedAppend.contains(id)) FRefusedAppend.append(id);
}

// Ids are compared trimmed but kept as written. With 2 refused, "1,2,3" becomes "1,3"; an empty
// result means nothing is left to append.
QString TIMAPThreadManager::RemoveRefusedAppends(const QString& IDs) {
    std::lock_guard lock(FLock);
    QStringList kept;
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
        if (!FRefusedAppend.contains(id.trimmed())) kept.append(id);
    return kept.join(u',');
}

std::vector<TIMAPActionData> TIMAPThreadManager::QueuedActions() const {
    std::lock_guard lock(FLock);
    return {FActions.begin(), FActions.end()};
}

bool TIMAPThreadManager::IsFolderBusy(qint64 idFolder) const {
    for (const auto& t : FThreads) {
        const TIMAPActionData a = t->CurrentAction();
        // A move occupies two folders, its own and the one whose id is in Data1: moving from 5 to
        // 9 makes both busy.
        if (IsMoveAction(a.Action) && a.Data1.toLongLong() == idFolder) return true;
        if (IsFolderAction(a.Action) && a.idFolder == idFolder) return true;
    }
    return false;
}

// Whole items of the comma lists are compared: id 12 does not wait for 312.
bool TIMAPThreadManager::IsAppendPending(const QString& IDs, qint64 idFolder) const {
    // The caller holds FLock, since the queue is read here. An append counts wherever it stands,
    // in a worker or anywhere in the queue, because a flag change or move needs the message to be
    // on the server first.
    auto holds = [&](const TIMAPActionData& a, const QString& id) {
        if (a.Action != acAppendMessage || a.idFolder != idFolder) return false;
        const QStringList items = a.ID.split(u',', Qt::SkipEmptyParts);
        return std::any_of(items.begin(), items.end(), [&](const QString& item) { return item.trimmed() == id; });
    };
    for (const QString& raw : IDs.split(u',', Qt::SkipEmptyParts)) {
        const QString id = raw.trimmed();
        for (const auto& t : FThreads)
            if (holds(t->CurrentAction(), id)) return true;
        for (const auto& a : FActions)
            if (holds(a, id)) return true;
    }
    return false;
}

// The caller holds FLock. -1 means that nothing may start now, either because the queue is empty
// or because what is in it has to wait.
qsizetype TIMAPThreadManager::NextActionIndex() const {
    if (FActions.empty()) return -1;
    const qsizetype n = qsizetype(FActions.size());
    // Message bodies overtake everything else, and no folder conflict is checked for them.
    for (qsizetype i = 0; i < n; ++i)
        if (FActions[size_t(i)].Action == acLoadMessageBody) return i;
    for (qsizetype i = 0; i < n; ++i) {
        const TIMAPActionData& a = FActions[size_t(i)];
        // Flag changes and moves come next. This pass asks only about pending appends, not whether
        // the folder is busy.
        if (IsFlagOrMoveAction(a.Action) && !IsAppendPending(a.ID, a.idFolder)) return i;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const TIMAPActionData& a = FActions[size_t(i)];
        if (a.Action == acSyncFolder && !IsFolderBusy(a.idFolder)) return i;
    }
    // The remaining kinds keep their order, and a blocked head holds them all back: with an
    // expunge for busy folder 5 in front, a rename in free folder 6 waits too.
    const TIMAPActionData& head = FActions.front();
    if (IsFolderAction(head.Action) && IsFolderBusy(head.idFolder)) return -1;
    if (IsFlagOrMoveAction(head.Action) && IsAppendPending(head.ID, head.idFolder)) return -1;
    return 0;
}

TSyncThread* TIMAPThreadManager::FindFreeThread(TIMAPAction Action) const {
    int free = 0;
    TSyncThread* first = nullptr;
    for (const auto& t : FThreads) {
        if (t->Finished() || t->CurrentAction().Action != acNone) continue;
        if (!first) first = t.get();
        ++free;
    }
    // Long-running kinds must leave workers over for the rest. With three free, the IDLE watch may
    // take one; with two, a folder synchronisation still may; the last free one is kept for the
    // other kinds.
    if (Action == acSyncFolder && free < 2) return nullptr;
    if (Action == acIdle && free < 3) return nullptr;
    return first;
}

void TIMAPThreadManager::StartAction(TSyncThread& Worker) {
    // Handed over under the lock, so that IsRun never sees the action
    // neither queued nor running.
    std::lock_guard lock(FLock);
    // Chosen afresh, because the queue may have changed since Execute looked at it. The action
    // started can therefore differ from the kind the worker was searched for, and there may be
    // none at all.
    const qsizetype i = NextActionIndex();
    if (i < 0) return;
    const TIMAPActionData data = FActions[size_t(i)];
    FActions.erase(FActions.begin() + i);
    Worker.FWorkCount = 0;
    Worker.FWorkCountMax = 1;
    Worker.FFirstSync = FFirstSync.load();
    Worker.HandOver(data);
}

bool TIMAPThreadManager::AllThreadsFinished() const {
    return std::all_of(FThreads.begin(), FThreads.end(), [](const auto& t) { return !t->isRunning(); });
}

void TIMAPThreadManager::Execute() {
    {
        TMailAccountList accounts(*FDB);
        accounts.Load(FidAccount, true);
        TMailAccount* account = accounts.FindAccount(FidAccount);
        // Leaving here, or after a cancelled prompt, happens before the workers are resumed, so
        // none of them begins work for an account without a usable login.
        if (!account) return;
        SetAccount(account, account->GetName());
        if (account->GetInPass().isEmpty()) {
            AskLogin();
            if (FCancel.load()) {
                SetAccount(nullptr, AccountName());
                return;
            }
        }
        FAccountUseIdle.store(account->GetUseIdle());
        // The account object belongs to the local list and dies with this block, so the pointer is
        // dropped and only the name kept.
        SetAccount(nullptr, account->GetName());
    }
    for (auto& t : FThreads) t->Resume();
    while (!isInterruptionRequested()) {
        // A refused login ends the queue: nothing of it can run.
        if (FLoginGivenUp.load()) {
            {
                std::lock_guard lock(FLock);
                FActions.clear();
            }
            SetError(LoginRefusedText());
            break;
        }
        {
            std::lock_guard lock(FEventLock);
            // Cleared before the queue is examined. An action added after this point raises the
            // flag again and the wait below returns at once; clearing it later could lose that
            // signal.
            FAddAction = false;
        }
        TIMAPAction kind = acNone;
        qsizetype queued = 0;
        {
            std::lock_guard lock(FLock);
            const qsizetype i = NextActionIndex();
            if (i >= 0) kind = FActions[size_t(i)].Action;
            queued = qsizetype(FActions.size());
        }
        WriteMailLog(QStringLiteral("NextAction %1  ActionsCount=%2").arg(int(kind)).arg(queued));
        // A watch that has already been cancelled is not counted, so the loop does not interrupt
        // the same worker twice.
        auto idling = [this]() -> TSyncThread* {
            for (const auto& t : FThreads)
                if (t->CurrentAction().Action == acIdle && !t->Cancelled()) return t.get();
            return nullptr;
        };
        if (kind == acNone) {
            if (queued == 0) {
                FFirstSync.store(false);
                // An empty queue is not enough to forget the moved messages: a worker still busy
                // may be synchronising a folder and asking IsMovedMessage.
                if (std::none_of(FThreads.begin(), FThreads.end(), [](const auto& t) { return t->IsRun(); })) {
                    std::lock_guard lock(FLock);
                    FMovedMessages.clear();
                }
                if (FAccountUseIdle.load() && FIdleSupported.load() && !idling()) {
                    if (TSyncThread* w = FindFreeThread(acIdle)) {
                        TIMAPActionData idle = w->CurrentAction();
                        idle.Action = acIdle;
                        w->HandOver(idle);
                        // Goes round again instead of sleeping, so that an action queued during
                        // the hand-over is seen.
                        continue;
                    }
                }
            }
            // Also reached with a queue that is not empty but blocked; the end of the conflicting
            // action wakes the loop through WorkEnded.
            WaitEvents(-1, false);
            continue;
        }
        {
            std::lock_guard lock(FEventLock);
            // Drops ends signalled earlier, so that the waits below answer only to a worker that
            // finishes from here on.
            FEndWork = false;
        }
        if (TSyncThread* w = FindFreeThread(kind)) {
            StartAction(*w);
        } else if (TSyncThread* idle = idling()) {
            WriteMailLog(QStringLiteral("Wait %1").arg(int(kind)));
            // The watch gives way to real work. If its worker is not free within 500 ms, the next
            // round no longer counts it as idling and, still finding no worker, waits without a
            // limit.
            idle->Cancel(false);
            WaitEvents(500, true);
            if (isInterruptionRequested()) break;
            if (TSyncThread* w = FindFreeThread(kind)) StartAction(*w);
            WriteMailLog(QStringLiteral("EndFind"));
        } else {
            // An added action has to wake this wait too: while a folder synchronisation needs a
            // second free worker, a newly queued message body can take the only one.
            WaitEvents(-1, false);
        }
    }
}

void InstallIMAPThreadManager() {
    // The factory's database argument is unused; the manager takes its database from the account.
    SetMailManagerFactory([](TDB&, TMailAccount& Account) -> std::unique_ptr<TMailThread> {
        return std::make_unique<TIMAPThreadManager>(Account);
    });
}
