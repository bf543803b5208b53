/*
 * Runs mail work on background threads and keeps the workers in one shared registry.
 * StartMailThread creates a worker, reuses a running one or replaces a finished one; the worker
 * then loads its account over its own database connection and calls the job registered for its
 * mode. Other threads follow it through atomics and through texts guarded by FTextLock. A
 * finishing worker signals a condition variable, on which StopMailThreads waits before it destroys
 * the workers. InstallMailTransfer has to come first, since a mode without a job just logs a line
 * and ends.
 */
#include "mail/transfer/MailThread.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/POP3.h"
#include "mail/transfer/SpamFilter.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/SpamFilter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMetaObject>
#include <QSet>
#include <QStringDecoder>
#include <chrono>
#include <map>

// True while StopMailThreads runs. StartMailThread then refuses new workers, and a second
// StopMailThreads call returns at once.
std::atomic<bool> StoppingMailThreads{false};

namespace {

// Counts the stops that found at least one worker unfinished and so had to wait.
std::atomic<int> StopWaits{0};

// Ids for GetLangStr. SetStatus receives finished text, not an id, so it recognises a status by
// comparing it with the texts of these ids.
constexpr int MailThreadTextFinished = 1914;
constexpr int MailThreadTextStopping = 6306;
constexpr int MailThreadTextCancelled = 6307;
constexpr int MailThreadTextAuthorizationFailed = 4274;
constexpr int MailThreadTextLoginCaption = 6060;
constexpr int MailThreadTextProgress = 6034;
constexpr int MailThreadTextIdle = 6053;
constexpr int MailThreadTextConnecting = 8667;
constexpr int MailThreadTextDone = 8668;
constexpr int MailThreadTextStatus8669 = 8669;
constexpr int MailThreadTextStatus8670 = 8670;
constexpr int MailThreadTextStatusProgress = 8673;

// The language text, or a text no status can equal when the id is missing.
QString MailStatusText(int id) {
    const QString text = GetLangStr(id);
    // An empty result here would make a missing idle text equal to an empty status, and SetStatus
    // would take that as idle.
    return text.isEmpty() ? QStringLiteral("\x01missing %1").arg(id) : text;
}

// The callers hold MailJobsLock while they use the returned map.
std::map<int, TMailJob>& MailJobs() {
    static std::map<int, TMailJob> jobs;
    return jobs;
}
std::mutex MailJobsLock;

TMailManagerFactory& MailManagerFactory() {
    static TMailManagerFactory factory;
    return factory;
}

// The registry: the workers it owns under its lock.
struct TMailThreadRegistry {
    // Held while the list is searched, changed or walked, so callbacks given to ForEachMailThread
    // run under it.
    std::mutex Lock;
    std::vector<std::unique_ptr<TMailThread>> Threads;
};

// A finished worker wakes StopMailThreads' waits; a lock of its own, so that
// a worker ending never waits for the registry.
std::mutex MailFinishedLock;
// run() sets FFinished under MailFinishedLock, so a worker cannot end unnoticed between a waiter's
// check and its sleep.
std::condition_variable MailFinished;

std::mutex MailRegistryLock; // guards the pointer below
std::unique_ptr<TMailThreadRegistry> MailRegistry;

// Null before the first StartMailThread that gets past its checks, and again once StopMailThreads
// has taken the registry away.
TMailThreadRegistry* MailRegistryOrNull() {
    std::lock_guard lock(MailRegistryLock);
    return MailRegistry.get();
}

// The progress window is created together with the registry, once for each registry. The hook runs
// with MailRegistryLock held, so it must not call anything that asks for the registry.
TMailThreadRegistry& MailRegistryMade() {
    std::lock_guard lock(MailRegistryLock);
    if (!MailRegistry) {
        MailRegistry = std::make_unique<TMailThreadRegistry>();
        if (MailEngineHooks().CreateProgressWindow) MailEngineHooks().CreateProgressWindow();
    }
    return *MailRegistry;
}

void NotifyMailThreadFinished() {
    std::lock_guard lock(MailFinishedLock);
    MailFinished.notify_all();
}

// An empty list counts as finished.
bool AllMailThreadsFinished(const std::vector<std::unique_ptr<TMailThread>>& threads) {
    for (const auto& t : threads)
        if (!t->Finished()) return false;
    return true;
}

// Waits up to ms for every worker to finish; returns at once when they have.
void WaitMailThreadsFinished(const std::vector<std::unique_ptr<TMailThread>>& threads, int ms) {
    std::unique_lock lock(MailFinishedLock);
    MailFinished.wait_for(lock, std::chrono::milliseconds(ms), [&] { return AllMailThreadsFinished(threads); });
}

// A server's reply in UTF-8 read as single-byte characters is repaired.
QString RepairedErrorText(const QString& text) {
    // Example: "é" sent as the UTF-8 bytes C3 A9 arrives as two characters, both below 0x100.
    // Turned back into bytes and decoded, they give "é" again. A character above 0xFF shows that
    // the text was not read byte by byte, so it is left alone.
    bool latin1 = true;
    for (QChar c : text)
        if (c.unicode() > 0xFF) latin1 = false;
    if (!latin1) return text;
    const QByteArray bytes = text.toLatin1();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    // Genuine single-byte text usually fails here: a lone E9 is not valid UTF-8, so the text is
    // returned as it came.
    if (decoder.hasError() || decoded.isEmpty()) return text;
    return decoded;
}

} // namespace

TMailEngineHooks& MailEngineHooks() {
    static TMailEngineHooks hooks;
    return hooks;
}

// Replaces whatever job the mode had; SetDefaultMailJob keeps an existing one. Workers already
// inside their job go on with the copy they took.
void SetMailJob(TMailThreadMode Mode, TMailJob Job) {
    std::lock_guard lock(MailJobsLock);
    MailJobs()[Mode] = std::move(Job);
}

void SetDefaultMailJob(TMailThreadMode Mode, TMailJob Job) {
    std::lock_guard lock(MailJobsLock);
    TMailJob& job = MailJobs()[Mode];
    // The lookup inserts an empty job for a new mode, and an empty std::function tests as false,
    // so this covers both a new and an unset entry.
    if (!job) job = std::move(Job);
}

void SetMailManagerFactory(TMailManagerFactory Factory) {
    MailManagerFactory() = std::move(Factory);
}

// --- The worker ----------------------------------------------------------------

TMailThread::TMailThread(TDB& DB, qint64 idAccount, TMailThreadMode Mode)
    : TMailThread(DB, idAccount, Mode, nullptr) {}

// The worker owns its connection: either the one handed in, taken from a finished predecessor, or
// a fresh clone of DB.
TMailThread::TMailThread(TDB& DB, qint64 idAccount, TMailThreadMode Mode, std::unique_ptr<TDB> Connection)
    : FDB(Connection ? std::move(Connection) : CloneDB(DB)), FidAccount(idAccount), FMailThreadMode(Mode) {
    WriteMailLog(QStringLiteral("%1 Create").arg(int(Mode)));
    // Managers and their workers are subclasses: started once built.
    if (Mode != mtmIMAP && Mode != mtmIMAPManager) start();
}

TMailThread::~TMailThread() {
    WriteMailLog(QStringLiteral("Destroy begin"));
    if (isRunning()) {
        requestInterruption();
        Cancel(true);
    }
    // run() uses the accounts and the connection, so both are freed after the thread has ended.
    // The list goes first because it was built on *FDB.
    wait();
    FAccounts.reset();
    FDB.reset();
    WriteMailLog(QStringLiteral("Destroy end"));
}

// Lets the next worker for the same account and mode reuse an open connection. Null means "clone a
// new one", so each doubt about the old connection ends in null.
std::unique_ptr<TDB> TMailThread::TakeConnection(TDB& Source) {
    if (!FFinished.load()) return nullptr;
    // The run has ended; the thread may still be leaving run().
    wait();
    if (!FDB) return nullptr;
    try {
        // An open transaction would leak into the next run, and another database name, password or
        // algorithm means that the source has changed since the connection was made.
        if (!FDB->Connected() || FDB->InTransaction(1) || FDB->InTransaction(2) ||
            FDB->DatabaseName() != Source.DatabaseName() || FDB->Password() != Source.Password() ||
            FDB->CryptoAlg() != Source.CryptoAlg())
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    WriteMailLog(QStringLiteral("Connection handed over"));
    return std::move(FDB);
}

// Starts a worker that its constructor left unstarted, such as a manager. A finished worker is not
// started again.
void TMailThread::Resume() {
    if (!isRunning() && !FFinished.load()) start();
}

// Shares the lock with the end of run(). Either run() sees the flag and loops, or FFinished is
// already set and the caller gets false and must make a new worker; a request cannot fall between
// the two.
bool TMailThread::RunAgainUnlessFinished() {
    std::lock_guard lock(MailFinishedLock);
    if (FFinished.load()) return false;
    FRunAgain = true;
    return true;
}

void TMailThread::run() {
    for (;;) {
        // An exception that left run() would end the program, so everything is caught here and
        // turned into a log entry and an error text.
        try {
            Execute();
        } catch (...) {
            MailLogException();
            // After a cancel the exception is most likely just the dropped connection, so it is
            // logged but not shown as an error.
            if (!FCancel.load()) {
                try {
                    // Thrown again to sort it by type, which the outer catch cannot tell.
                    std::rethrow_exception(std::current_exception());
                } catch (const EVexaError& e) {
                    SetError(RepairedErrorText(e.Message()));
                } catch (const std::exception& e) {
                    SetError(RepairedErrorText(QString::fromUtf8(e.what())));
                } catch (...) {
                    SetError(QStringLiteral("Error"));
                }
            }
        }
        // FAccount points into this list, so it is cleared along with it. Another run loads the
        // account afresh.
        FAccounts.reset();
        FAccount = nullptr;
        WriteMailLog(QStringLiteral("Execute end"));
        {
            std::lock_guard lock(MailFinishedLock);
            // A send asked for while this one ran (a message put in the
            // Outbox after the job read it): run again, or it would wait
            // for the next request.
            if (FRunAgain && !FCancel.load() && !isInterruptionRequested()) {
                // Cleared before the loop repeats, so several requests made during one run lead to
                // one more run, not to one each.
                FRunAgain = false;
                continue;
            }
            // Set under the lock that RunAgainUnlessFinished takes; after this the worker accepts
            // no more requests.
            FFinished.store(true);
        }
        break;
    }
    // Called after the block above has released MailFinishedLock, because the function locks the
    // same mutex.
    NotifyMailThreadFinished();
}

void TMailThread::Execute() {
    WriteMailLog(QStringLiteral("Execute begin"));
    FAccounts = std::make_unique<TMailAccountList>(*FDB);
    // The account is read through the worker's own connection, so the job works on its own object
    // and not on the one StartMailThread was given.
    FAccounts->Load(FidAccount, true);
    TMailAccount* account = FAccounts->FindAccount(FidAccount);
    if (!account) return; // gone meanwhile: the run ends quietly
    SetAccount(account, account->GetName());
    RunJob();
}

void TMailThread::RunJob() {
    // The job is copied under the lock and called without it, so a long transfer does not block
    // other workers or SetMailJob.
    TMailJob job;
    {
        std::lock_guard lock(MailJobsLock);
        auto it = MailJobs().find(FMailThreadMode);
        if (it != MailJobs().end()) job = it->second;
    }
    if (!job) {
        WriteMailLog(QStringLiteral("No job for mode %1").arg(int(FMailThreadMode)));
        return;
    }
    job(*this, *FAccount);
}

void TMailThread::SetAccount(TMailAccount* Account, const QString& Name) {
    FAccount = Account;
    // The name is copied so that AccountName can serve other threads without touching the account
    // object, which the worker frees after each run.
    std::lock_guard lock(FTextLock);
    FAccountName = Name;
}

// Without Force this just raises the flag, and the job has to notice it. With Force the worker
// gets 200 ms to end, then its connection is broken so that a blocking network call returns.
void TMailThread::Cancel(bool Force) {
    FCancel.store(true);
    if (!Force) return;
    WriteMailLog(QStringLiteral("Cancel begin"));
    if (!FFinished.load()) wait(200);
    if (!FFinished.load()) {
        // Held during the call, so SetConnectionBreaker waits and cannot replace the function
        // while it runs.
        std::lock_guard lock(FConnectionLock);
        try {
            if (FBreaker) FBreaker();
        } catch (...) {
            WriteMailLog(QStringLiteral("Cancel: the connection could not be dropped"));
        }
    }
    // GetStatus puts an error before everything else, so it is emptied to let the cancelled or
    // stopping text show.
    SetError(QString());
    WriteMailLog(QStringLiteral("Cancel end"));
}

void TMailThread::SetConnectionBreaker(std::function<void()> Breaker) {
    std::lock_guard lock(FConnectionLock);
    FBreaker = std::move(Breaker);
}

// The order decides what the user sees: an error first, then the final state, then stopping, and
// last the status set by the job.
QString TMailThread::GetStatus() const {
    const QString error = Error();
    if (!error.isEmpty()) return error;
    if (FFinished.load()) return GetLangStr(FCancel.load() ? MailThreadTextCancelled : MailThreadTextFinished);
    if (FCancel.load()) return GetLangStr(MailThreadTextStopping);
    std::lock_guard lock(FTextLock);
    return FFStatus;
}

// Returns a share from 0 to 1, or -1 when neither maximum is known. With work 50 of 100 and
// messages 1 of 4 it is (0.5 + 0.25) / 2 = 0.375; without a work maximum it is 0.25.
double TMailThread::GetProgress() const {
    const double messages = FMessageCount.load(), messagesMax = FMessageCountMax.load();
    const double work = FWorkCount.load(), workMax = FWorkCountMax.load();
    if (workMax <= 0) return messagesMax != 0 ? messages / messagesMax : -1;
    const double w = std::min(1.0, work / workMax);
    return messagesMax != 0 ? (w + messages / messagesMax) / 2 : w;
}

bool TMailThread::HasError() const {
    return !Error().isEmpty();
}

// Count is the running total of the current item, not an increment, so just the difference is
// added. Starting from 0, Work(100) and then Work(250) add 100 and 150, which makes 250.
void TMailThread::Work(qint64 Count) {
    FWorkCount.fetch_add(Count - FCurWorkCount.load());
    FCurWorkCount.store(Count);
}

QString TMailThread::Task() const {
    std::lock_guard lock(FTextLock);
    return FTask;
}

void TMailThread::SetTask(const QString& Text) {
    std::lock_guard lock(FTextLock);
    FTask = Text;
}

QString TMailThread::AccountName() const {
    std::lock_guard lock(FTextLock);
    return FAccountName;
}

QString TMailThread::Error() const {
    std::lock_guard lock(FTextLock);
    return FError;
}

void TMailThread::SetError(const QString& Text) {
    std::lock_guard lock(FTextLock);
    FError = Text;
}

// Meant for the worker's own thread, because the status bar entry is keyed by the calling thread's
// id. Text is kept for GetStatus, while the status bar may get a different wording.
void TMailThread::SetStatus(const QString& Text) {
    QString name;
    {
        std::lock_guard lock(FTextLock);
        if (Text == FFStatus) return;
        // Idle is not kept, so GetStatus goes on returning the last real status.
        if (Text != MailStatusText(MailThreadTextIdle)) FFStatus = Text;
        name = FAccountName;
    }
    QString shown = Text;
    // Each test looks at Text and not at shown, so the text of 8669 becomes that of 8670 and is
    // not mapped a second time to the connecting text.
    if (Text == MailStatusText(MailThreadTextStatus8670)) shown = MailStatusText(MailThreadTextConnecting);
    else if (Text == MailStatusText(MailThreadTextStatus8669)) shown = MailStatusText(MailThreadTextStatus8670);
    else {
        // Without its "%d" the pattern serves as a prefix: a pattern "Message %d" would match
        // "Message 12".
        const QString progress = MailStatusText(MailThreadTextProgress).remove(QStringLiteral("%d"));
        if (!GetLangStr(MailThreadTextProgress).isEmpty() && Text.startsWith(progress)) shown = MailStatusText(MailThreadTextStatusProgress);
    }
    const qint64 id = qint64(quintptr(QThread::currentThreadId()));
    // Done and idle send an empty text under this thread's id instead of a message.
    if (shown == MailStatusText(MailThreadTextDone) || shown == MailStatusText(MailThreadTextIdle)) {
        StatusbarText(QString(), id, true);
        return;
    }
    if (name.isEmpty() && FAccount) name = FAccount->GetName();
    if (name.isEmpty()) return;
    StatusbarText(name + QStringLiteral(": ") + shown, id, true);
}

void TMailThread::AskLogin() {
    TMailAccount* account = FAccount;
    if (!account) return;
    auto ask = [this, account] {
        const auto& input = MailEngineHooks().InputLogin;
        QString login = account->GetInLogin(), password = account->GetInPass();
        bool remember = false;
        QString caption = GetLangStr(MailThreadTextLoginCaption);
        caption.replace(QStringLiteral("%s"), account->GetName());
        if (!(input ? input(caption, login, password, remember)
                    : InputLogin(caption, QString(), login, password, remember))) {
            // Dismissing the dialog cancels the whole worker, so the job is not left to try again
            // with the refused login.
            FCancel.store(true);
            return;
        }
        // The new login applies to this run's account object; it is written to the database just
        // when the user asked to remember it.
        account->SetInLogin(login);
        account->SetInPass(password);
        if (remember) account->Store(false);
    };
    // The dialog belongs to the user-interface thread; the account object
    // stays this worker's (the call blocks until it returns).
    if (QThread::currentThread() == qApp->thread()) ask();
    else QMetaObject::invokeMethod(qApp, ask, Qt::BlockingQueuedConnection);
}

void TMailThread::RefreshOAuthToken() {
    // CheckOAuthLogin judges the login by FEmail, so this has to run before it.
    FEmail = RefreshMailOAuthToken(FOAuthService, FAccessToken, FRefreshToken, MailTrafficLog());
}

bool TMailThread::CheckOAuthLogin() {
    TMailAccount* account = FAccount;
    if (!account) return false;
    // For these services the refresh token is kept in the incoming password field. A token that
    // differs from the stored one is saved at once, so that the next login starts from the new
    // one.
    if (!FRefreshToken.isEmpty() && FOAuthService != mosGoogle && FOAuthService != mosUnknown &&
        FRefreshToken != account->GetInPass()) {
        account->SetInPass(FRefreshToken);
        account->Store(false);
        WriteMailLog(QStringLiteral("The rotated refresh token was stored"));
    }
    TMailIdentity* identity = account->GetDefIdentity();
    // The authorised mailbox must be that of the account's default identity, ignoring case. This
    // stops a user who signed in with another mailbox from linking it to this account.
    if (FEmail.isEmpty() || !identity || FEmail.compare(identity->GetEmail(), Qt::CaseInsensitive) != 0) {
        SetError(GetLangStr(MailThreadTextAuthorizationFailed));
        return false;
    }
    return true;
}

void TMailThread::RuleForwardMessage(TMessage& Message, const QString& Recipients) {
    auto forward = [this, &Message, &Recipients] {
        // This runs on the user-interface thread but uses the worker's connection, which works
        // because the worker is blocked in the call below until it returns.
        TMailAccountList accounts(*FDB);
        accounts.Load(Message.idAccount(), true);
        TMailAccount* account = accounts.FindAccount(Message.idAccount());
        if (!account) return;
        Message.SetMessageStatus(msForward);
        Message.Store(false);
        // For identity 3 and recipients X this gives $$$qr$$$="Ident=3","Text=X". The recipients
        // are filled in last, so a percent sign in them is not taken for a placeholder.
        const QString parameters = QStringLiteral("$$$qr$$$=\"Ident=%1\",\"Text=%2\"")
                                       .arg(account->GetidIdentity())
                                       .arg(Recipients);
        if (MailEngineHooks().OpenForward) MailEngineHooks().OpenForward(*account, Message, parameters);
        else OpenMessageEditor(account->GetidAccount(), -1, Message.idItem(), 0, rtForwardSilent, parameters);
    };
    if (QThread::currentThread() == qApp->thread()) forward();
    else QMetaObject::invokeMethod(qApp, forward, Qt::BlockingQueuedConnection);
}

// --- The registry ------------------------------------------------------------------

bool StartMailThread(TMailAccount& Account, TMailThreadMode Mode, bool ShowProgress) {
    // The result tells whether a new worker was made. False also covers a worker that already runs
    // and serves the request.
    if (OfflineMode.load() || StoppingMailThreads.load() || Account.GetidAccount() <= LastPseudoMailAccount)
        return false;
    if (Mode == mtmSend && Account.IsOutboxEmpty()) return false;
    TMailThreadRegistry& registry = MailRegistryMade();
    bool started = false;
    {
        // Held from the search to the insertion, so two callers cannot both create a worker for
        // the same account and mode.
        std::lock_guard lock(registry.Lock);
        auto& threads = registry.Threads;
        if (Mode == mtmRetrieve || Mode == mtmSend) {
            auto found = threads.end();
            for (auto it = threads.rbegin(); it != threads.rend(); ++it)
                if ((*it)->idAccount() == Account.GetidAccount() && (*it)->Mode() == Mode) {
                    // A reverse iterator's base() lies one element further on, so it is advanced
                    // first. For the element at index 2, it.base() is index 3 and
                    // std::next(it).base() is index 2.
                    found = std::next(it).base();
                    break;
                }
            if (found == threads.end()) {
                threads.push_back(std::make_unique<TMailThread>(Account.AccountDB(), Account.GetidAccount(), Mode));
                started = true;
            } else if (Mode == mtmSend && (*found)->RunAgainUnlessFinished()) {
                // The running send read its Outbox before this message came:
                // it goes out in one more run, not at the next request.
            } else if ((*found)->Finished()) {
                // Taken before the assignment below destroys the old worker and its connection
                // with it.
                std::unique_ptr<TDB> connection = (*found)->TakeConnection(Account.AccountDB());
                *found = std::make_unique<TMailThread>(Account.AccountDB(), Account.GetidAccount(), Mode,
                                                       std::move(connection));
                started = true;
            }
        } else {
            // Every other mode is served by the account's single manager, so a request for mtmIMAP
            // looks for mtmIMAPManager.
            const bool has = std::any_of(threads.begin(), threads.end(), [&](const auto& t) {
                return t->Mode() == mtmIMAPManager && t->idAccount() == Account.GetidAccount();
            });
            if (!has && MailManagerFactory()) {
                if (std::unique_ptr<TMailThread> manager = MailManagerFactory()(Account.AccountDB(), Account)) {
                    // The constructor does not start managers, since the derived object must be
                    // complete before its thread runs.
                    manager->Resume();
                    threads.push_back(std::move(manager));
                    started = true;
                }
            }
        }
    }
    // The hooks are called after the registry lock is released, so a progress window can list the
    // workers without a deadlock.
    if (MailEngineHooks().ClearProgressIgnoreError) MailEngineHooks().ClearProgressIgnoreError();
    if (ShowProgress && MailEngineHooks().ShowProgressWindow) MailEngineHooks().ShowProgressWindow(false);
    return started;
}

// The registry keeps ownership; the pointer must not be kept beyond a StopMailThreads.
TMailThread* FindIMAPManager(qint64 idAccount) {
    TMailThreadRegistry* registry = MailRegistryOrNull();
    if (!registry) return nullptr;
    std::lock_guard lock(registry->Lock);
    for (const auto& t : registry->Threads)
        if (t->Mode() == mtmIMAPManager && t->idAccount() == idAccount) return t.get();
    return nullptr;
}

TMailThread* GetIMAPManager(TMailAccount& Account, bool ShowProgress) {
    // The result is ignored because false may simply mean that the manager exists. The search
    // below decides, and gives null when offline and no manager was there.
    StartMailThread(Account, mtmIMAP, ShowProgress);
    return FindIMAPManager(Account.GetidAccount());
}

bool HasIMAPManager(qint64 idAccount) {
    return FindIMAPManager(idAccount) != nullptr;
}

int MailThreadStopWaits() {
    return StopWaits.load();
}

void StopMailThreads() {
    // The exchange lets a single caller through, so two threads cannot both tear down the workers.
    if (StoppingMailThreads.exchange(true)) return;
    std::unique_ptr<TMailThreadRegistry> registry;
    {
        std::lock_guard lock(MailRegistryLock);
        // Taken out first, so that other threads find no registry from here on while the workers
        // are being stopped.
        registry = std::move(MailRegistry);
    }
    if (!registry) {
        StoppingMailThreads.store(false);
        return;
    }
    WriteMailLog(QStringLiteral("StopMailThreads begin"));
    try {
        if (MailEngineHooks().FreeProgressWindow) MailEngineHooks().FreeProgressWindow();
    } catch (...) {
        MailLogException();
    }
    std::vector<std::unique_ptr<TMailThread>> threads;
    {
        std::lock_guard lock(registry->Lock);
        threads.swap(registry->Threads);
    }
    try {
        if (!AllMailThreadsFinished(threads)) {
            StopWaits.fetch_add(1);
            // All workers get the flag before anyone waits, so they wind down side by side within
            // the same 200 ms.
            for (auto& t : threads) t->Cancel(false);
            WaitMailThreadsFinished(threads, 200);
            if (!AllMailThreadsFinished(threads)) {
                // Each forced cancel may itself wait up to 200 ms, so three stuck workers can take
                // about 600 ms before the last 100 ms wait.
                for (auto& t : threads) t->Cancel(true);
                WaitMailThreadsFinished(threads, 100);
            }
        }
    } catch (...) {
        MailLogException();
    }
    // Each destructor waits for its thread; finished workers no longer
    // touch the registry, which goes last.
    try {
        threads.clear();
    } catch (...) {
        MailLogException();
    }
    registry.reset();
    StoppingMailThreads.store(false);
    WriteMailLog(QStringLiteral("StopMailThreads end"));
}

void StopAccountWorkers(qint64 idAccount) {
    if (MailEngineHooks().CheckManagerDeleteAccount) MailEngineHooks().CheckManagerDeleteAccount(idAccount);
    if (MailEngineHooks().NewMailClearAccount) MailEngineHooks().NewMailClearAccount(idAccount);
    // The workers are cancelled but stay in the list. Forced cancels run under the registry lock,
    // so other registry calls wait meanwhile.
    ForEachMailThread([&](TMailThread& t) {
        if (t.idAccount() == idAccount) t.Cancel(true);
    });
}

bool AnyMailThreadRunning() {
    bool running = false;
    ForEachMailThread([&](TMailThread& t) { running = running || t.IsRun(); });
    return running;
}

namespace {

std::mutex RefusedLoginsLock;
// Used with RefusedLoginsLock held. The digests live in memory and are gone after a restart.
std::map<qint64, QSet<QByteArray>>& RefusedLogins() {
    static std::map<qint64, QSet<QByteArray>> logins;
    return logins;
}

// What the refusal was about, kept as a digest only.
QByteArray RefusedLoginKey(const TMailAccount& Account) {
    // Server, login and password all enter the key, so changing one of them allows a new attempt.
    // The line breaks keep "ab" + "c" apart from "a" + "bc".
    return QCryptographicHash::hash(
        (Account.GetInServer() + u'\n' + Account.GetInLogin() + u'\n' + Account.GetInPass()).toUtf8(),
        QCryptographicHash::Sha256);
}

} // namespace

void NoteLoginRefused(const TMailAccount& Account) {
    std::lock_guard lock(RefusedLoginsLock);
    // Earlier refusals stay in the set, so going back to an old refused password is still
    // recognised.
    RefusedLogins()[Account.GetidAccount()].insert(RefusedLoginKey(Account));
}

bool IsLoginRefused(const TMailAccount& Account) {
    std::lock_guard lock(RefusedLoginsLock);
    const auto it = RefusedLogins().find(Account.GetidAccount());
    return it != RefusedLogins().end() && it->second.contains(RefusedLoginKey(Account));
}

// An idAccount of 0 asks about all accounts.
bool IsSendingMail(qint64 idAccount) {
    bool sending = false;
    ForEachMailThread([&](TMailThread& t) {
        if (t.Mode() == mtmSend && !t.Finished() && (idAccount == 0 || t.idAccount() == idAccount)) sending = true;
    });
    return sending;
}

void ShowMailProgress(bool NoAutoClose) {
    if (MailRegistryOrNull() && MailEngineHooks().ShowProgressWindow) MailEngineHooks().ShowProgressWindow(NoAutoClose);
}

// f runs under the registry lock, which is not recursive, so it must not call StartMailThread,
// ForEachMailThread or another function that takes it.
void ForEachMailThread(const std::function<void(TMailThread& Thread)>& f) {
    TMailThreadRegistry* registry = MailRegistryOrNull();
    if (!registry) return;
    std::lock_guard lock(registry->Lock);
    for (const auto& t : registry->Threads) f(*t);
}

int MailThreadCount() {
    int n = 0;
    ForEachMailThread([&](TMailThread&) { ++n; });
    return n;
}

bool MailThreadListExists() {
    return MailRegistryOrNull() != nullptr;
}

namespace {
// The intake of arriving mail reaches the spam filter and the new-mail
// tracker, and the schedulers reach the account operations. A filter that
// cannot be loaded tests and learns nothing (its load wrote the log line).
void ConnectMailEngineParts() {
    // Just empty hooks are filled, so one set earlier, by a test for instance, is kept and a
    // repeated call changes nothing.
    TMailArrivalHooks& arrival = MailArrivalHooks();
    if (!arrival.TestMessage)
        arrival.TestMessage = [](TMessage& Message) -> double {
            try {
                if (TSpamFilter* filter = GetSpamFilter()) return filter->TestMessage(Message);
            } catch (const std::exception& e) {
                WriteMailLog(QStringLiteral("Spam filter: %1").arg(QString::fromUtf8(e.what())));
            }
            // Without a filter, or when it throws, the message scores 0.0 and its arrival goes on.
            return 0.0;
        };
    if (!arrival.AddMessage)
        arrival.AddMessage = [](TMessage& Message, TMailAccount& Account, bool IsSpam) {
            try {
                // Without an open database there is nothing to learn into.
                if (TSpamFilter* filter = SpamFilterForTraining()) filter->AddMessage(Message, &Account, IsSpam);
            } catch (const std::exception& e) {
                WriteMailLog(QStringLiteral("Spam filter: %1").arg(QString::fromUtf8(e.what())));
            }
        };
    if (!arrival.OnNewMessage)
        arrival.OnNewMessage = [](TMessage& Message) {
            if (TNewMail* tracker = NewMail()) tracker->OnNewMessage(Message);
        };
    if (!arrival.DeleteNewMessage)
        arrival.DeleteNewMessage = [](qint64 idMessage) {
            if (TNewMail* tracker = NewMail()) tracker->Delete(QString::number(idMessage));
        };
    TMailScheduleHooks& schedules = MailScheduleHooks();
    if (!schedules.CheckMail)
        schedules.CheckMail = [](TMailAccount& Account, bool ShowProgress) { CheckMail(Account, ShowProgress); };
    if (!schedules.SyncFolder)
        schedules.SyncFolder = [](TMailAccount& Account, qint64 idFolder) { SyncFolder(Account, idFolder); };
}
} // namespace

void InstallMailTransfer() {
    InstallIMAPThreadManager();
    ConnectMailEngineParts();
    InstallIMAPSync();
    InstallMailSend();
    InstallMailSchedulers();
    InstallPOP3Receive();
    // One handler, in its order: the managers, the workers, then the spam
    // filter and its log.
    TDBEvents::RegisterEvent(dbeStopThreads, &StopMailEngine);
}
