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
#include "ui/shell/ShellServices.h"

void InstallSyncFramework() {
    SetSyncDatabaseProvider([]() -> TDB* { return MainDatabase(); });
    SetSyncDecisionsWindow(&ShowSyncDecisions);
    SetSyncRunsViewHooks({[]() -> TSyncRunsView* { return CreateThreadsStatForm(); },
                          []() -> TSyncRunsView* { return ThreadsStatForm(); }, [] { FreeThreadsStatForm(); }});
    SetStopSyncThreadHook([](qint32 idThread) { StopProfileSyncThreads(idThread); });
    TShellServices& services = ShellServicesTable();
    services.StartThreadManager = [](bool RunStartProfiles) { StartThreadManager(RunStartProfiles); };
    services.StopThreadManager = [] { StopThreadManager(); };
    services.AnySyncThreadRunning = [] { return IsSyncRunning(); };
    services.WaitForSyncThreads = [] { WaitForSyncThreads(); };
    services.FreeSyncScheduler = [] { FreeSyncThreads(); };
    services.StopAllSyncThreads = [] { StopAllSyncThreads(); };
    services.ShowSyncStatus = [](bool NoAutoClose) { ShowSyncStatus(NoAutoClose); };
    services.StartSyncThread = [](qint32 idProfile) { StartSyncThread(idProfile); };
    services.StopSyncThread = [](qint32 idProfile) { StopSyncThread(idProfile); };
    services.GetSyncThreadState = [](qint32 idProfile) {
        TShellServices::TSyncThreadState state;
        state.Registered = GetSyncThreadState(idProfile, state.Finished, state.Failed);
        return state;
    };
    services.IsSyncRunning = [] { return IsSyncRunning(); };
    services.ReloadSyncSchedule = [] { ReloadSyncSchedule(); };
}
