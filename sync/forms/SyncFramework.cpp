/*
 * Connects the sync framework with the shell and the windows of the runs. Calls from the shell
 * pass through one stateless adapter object to the framework's free functions, while the framework
 * reaches the database and the windows through hooks set at installation. Nothing is created here
 * beyond that object; the status window comes into being when its hook is called.
 */
#include "sync/forms/SyncFramework.h"

#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "sync/framework/SyncRunsView.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/SynchrThread.h"
#include "sync/framework/ThreadManager.h"
#include "sync/forms/ThreadsStatFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/SynchrFrm.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"

namespace {

// The shell's way into the scheduler, the running threads and their window.
class TSyncFrameworkShell final : public ISyncShell {
public:
    // The leading :: is needed: without it the name would find this method again and recurse
    // without end.
    void StartThreadManager(bool RunStartProfiles) override { ::StartThreadManager(RunStartProfiles); }
    void StopThreadManager() override { ::StopThreadManager(); }
    bool AnySyncThreadRunning() override { return ::IsSyncRunning(); }
    void WaitForSyncThreads() override { ::WaitForSyncThreads(); }
    void FreeSyncScheduler() override { FreeSyncThreads(); }
    void StopAllSyncThreads() override { ::StopAllSyncThreads(); }
    void ShowSyncStatus(bool NoAutoClose) override { ::ShowSyncStatus(NoAutoClose); }
    void StartSyncThread(qint32 idProfile) override { ::StartSyncThread(idProfile); }
    void StopSyncThread(qint32 idProfile) override { ::StopSyncThread(idProfile); }
    TSyncThreadState GetSyncThreadState(qint32 idProfile) override {
        TSyncThreadState state;
        // The return value says whether the run is known; the other two fields are filled through
        // the arguments.
        state.Registered = ::GetSyncThreadState(idProfile, state.Finished, state.Failed);
        return state;
    }
    bool IsSyncRunning() override { return ::IsSyncRunning(); }
    void ReloadSyncSchedule() override { ::ReloadSyncSchedule(); }
};

// Registered by address, so it has static lifetime.
TSyncFrameworkShell SyncFrameworkShell;

} // namespace

void InstallSyncFramework() {
    // Asks for the main database at each call instead of keeping a pointer from start-up.
    SetSyncDatabaseProvider([]() -> TDB* { return MainDatabase(); });
    SetSyncDecisionsWindow(&ShowSyncDecisions);
    SetSyncRunsViewHooks({[]() -> TSyncRunsView* { return CreateThreadsStatForm(); },
                          []() -> TSyncRunsView* { return ThreadsStatForm(); }, [] { FreeThreadsStatForm(); }});
    SetStopSyncThreadHook([](qint32 idThread) { StopProfileSyncThreads(idThread); });
    RegisterShellInterface<ISyncShell>(&SyncFrameworkShell);
}
