/*
 * Reads the Google sync profiles from the database and starts or watches their runs through the
 * sync shell. The source works on the listener's connection in the calling thread, while the
 * runner needs the user-interface thread. Start and Poll both go through Run, which hands a shared
 * TSyncRunJob to that thread and copies the states back in the order of the ids. When the wait
 * ends early, the job may still be working, so Run then reads nothing from it but the atomic
 * members.
 */
#include "ai/server/tools/AISyncProduct.h"

#include "ai/server/AIListener.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/ArgumentException.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"
#include "ui/shell/ShellState.h"

#include <QThread>
#include <atomic>

namespace {

// The closure of one run request, shared by the caller and the job.
struct TSyncRunJob {
    // Found[I] is the state of Accounts[I]; Run gives both the same length before the job is
    // posted.
    std::vector<int> Accounts;
    bool Start = false;
    // Set as soon as the job is taken. After a failed wait it tells Run whether runs may have been
    // started.
    std::atomic<bool> Begun{false};
    std::atomic<int> Running{0};
    std::atomic<bool> Missing{false};
    // Not atomic, so the caller reads it only after the job has finished normally.
    std::vector<TAISyncRunState> Found;
    QThread* Listener = nullptr;
};

// Failed is tested before Finished, so a run that has both flags set reports asrFailed.
TAISyncRunState ProfileState(qint32 Id) {
    ISyncShell* Sync = ShellInterface<ISyncShell>();
    if (!Sync) return asrNone;
    const ISyncShell::TSyncThreadState S = Sync->GetSyncThreadState(Id);
    if (!S.Registered) return asrNone;
    if (S.Failed) return asrFailed;
    if (S.Finished) return asrDone;
    return asrRunning;
}

void RunOnMainThread(TSyncRunJob& J) {
    J.Begun = true;
    // A stopping listener starts no more runs. A poll goes on, as it only reads states.
    if (J.Start && J.Listener && J.Listener->isInterruptionRequested()) return;
    ISyncShell* Sync = ShellInterfaceOrLog<ISyncShell>("ISyncShell");
    if (!Sync) {
        J.Missing = true;
        return;
    }
    for (size_t I = 0; I < J.Accounts.size(); ++I) {
        const qint32 Id = J.Accounts[I];
        if (J.Start) {
            // A profile that is still running is counted, not started twice. With ids 3 and 5 and
            // a run of 3 under way, Running becomes 1 and only 5 is started.
            if (ProfileState(Id) == asrRunning)
                ++J.Running;
            else
                Sync->StartSyncThread(Id);
        }
        // Read again after the start, so the answer shows the state the start led to.
        J.Found[I] = ProfileState(Id);
    }
}

} // namespace

TAISyncProductSource::TAISyncProductSource(std::shared_ptr<IAIListenerConnection> Connection)
    : FConnection(std::move(Connection)) {
    // Tests the member, because the parameter has been moved from and is empty here.
    if (!FConnection) throw EArgumentNilException(QStringLiteral("TAISyncProductSource needs the owner connection."));
}

std::vector<TAISyncAccount> TAISyncProductSource::Accounts() {
    FConnection->Open();
    TDB* Db = FConnection->Database();
    const std::unique_ptr<TIBTransaction> own = StartOwnTransaction(
        *Db->DB(), {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
    TIBTransaction& Tr = *own;
    std::vector<TAISyncAccount> Out;
    {
        // The inner block destroys the query before the transaction it uses is committed.
        TIBSQL Q;
        Q.SetDatabase(Db->DB());
        Q.SetTransaction(&Tr);
        Q.SetSQL(QStringLiteral(
            "select IDTHREAD,SYNCTYPE,ITEMTYPES,DIRECTION from THREADVIEW where SYNCTYPE=:SYNCTYPE order by IDTHREAD"));
        Q.ParamByName(QStringLiteral("SYNCTYPE")).SetAsInteger(TAISyncHooks::GoogleSyncType);
        Q.ExecQuery();
        while (!Q.Eof()) {
            // The field numbers follow the column order of the select above.
            Out.push_back({Q.Fields(0).AsInteger(), Q.Fields(1).AsInteger(), Q.Fields(2).AsInteger(), Q.Fields(3).AsInteger()});
            Q.Next();
        }
        Q.Close();
    }
    Tr.Commit();
    return Out;
}

int TAISyncProductSource::EnabledMask() {
    int Mask = 0;
    // The bit number is the item type's own value: a type with value 3 would add 1 << 3, which is
    // 8.
    for (const TItemType T : {itContact, itNote, itTask, itToDo})
        if (IsModuleEnabled(T)) Mask |= 1 << T;
    return Mask;
}

bool TAISyncProductSource::Offline() { return OfflineMode; }

bool TAISyncProductRunner::Start(const std::vector<int>& Ids, int LimitMs, std::vector<TAISyncRunState>& States,
                                 int& AlreadyRunning) {
    return Run(Ids, LimitMs, true, States, AlreadyRunning);
}

bool TAISyncProductRunner::Poll(const std::vector<int>& Ids, int RemainingMs, std::vector<TAISyncRunState>& States) {
    int Unused = 0;
    return Run(Ids, RemainingMs, false, States, Unused);
}

bool TAISyncProductRunner::Run(const std::vector<int>& Ids, int LimitMs, bool StartRuns,
                               std::vector<TAISyncRunState>& States, int& AlreadyRunning) {
    // Shared, because the job can outlive this call after a timeout; references to locals would
    // then dangle.
    auto J = std::make_shared<TSyncRunJob>();
    J->Accounts = Ids;
    J->Start = StartRuns;
    J->Found.assign(Ids.size(), asrNone);
    J->Listener = QThread::currentThread();
    AlreadyRunning = 0;
    try {
        // The limit is raised to 0 before the cast, since -1 would turn into a wait of 4294967295
        // ms.
        AIRunInMainThread([J] { RunOnMainThread(*J); }, [] { return AICurrentThreadStopping(); },
                          quint32(std::max(LimitMs, 0)), FinishMs);
    } catch (const EAIMainThreadTimeout&) {
        // A poll, or a start nobody took, gives false and leaves States alone. A start that was
        // taken is answered as running for each id.
        if (!StartRuns || !J->Begun) return false;
        States.assign(Ids.size(), asrRunning);
        AlreadyRunning = J->Running;
        return true;
    } catch (const EAIToolStopped&) {
        if (!StartRuns || !J->Begun) return false;
        States.assign(Ids.size(), asrRunning);
        AlreadyRunning = J->Running;
        return true;
    }
    if (J->Missing) return false;
    States = J->Found;
    AlreadyRunning = J->Running;
    return true;
}

std::shared_ptr<IAISyncSource> AISyncProductSource(std::shared_ptr<IAIListenerConnection> Connection) {
    return std::make_shared<TAISyncProductSource>(std::move(Connection));
}

std::shared_ptr<IAISyncRunner> AISyncProductRunner() { return std::make_shared<TAISyncProductRunner>(); }
