#pragma once
// What the shell and the option, database and import dialogs ask of the sync
// framework: its scheduler, the running sync threads and the status window.
// Implemented by sync/forms/SyncFramework.cpp, registered by its
// InstallSyncFramework.
#include <QtGlobal>

class ISyncShell {
public:
    // What the framework's registry of running sync threads holds for one
    // profile, read under the registry's lock.
    struct TSyncThreadState {
        bool Registered = false;
        bool Finished = false;
        bool Failed = false;
    };

    virtual ~ISyncShell() = default;
    // The scheduler (with the profiles run at open), the profiles run at
    // exit, whether a sync thread runs, the status window's wait until the
    // last one ended, and the release of scheduler and window.
    virtual void StartThreadManager(bool RunStartProfiles) = 0;
    virtual void StopThreadManager() = 0;
    virtual bool AnySyncThreadRunning() = 0;
    virtual void WaitForSyncThreads() = 0;
    virtual void FreeSyncScheduler() = 0;
    // Stops every running thread; the status window, restored when
    // minimised (NoAutoClose: it stays open).
    virtual void StopAllSyncThreads() = 0;
    virtual void ShowSyncStatus(bool NoAutoClose) = 0;
    // Start and stop of one profile's thread, and what the registry holds
    // for it.
    virtual void StartSyncThread(qint32 idProfile) = 0;
    virtual void StopSyncThread(qint32 idProfile) = 0;
    virtual TSyncThreadState GetSyncThreadState(qint32 idProfile) = 0;
    // Whether a run is busy (neither finished nor waiting for a phone), and
    // the scheduler reloading the profiles after they were created, changed
    // or deleted.
    virtual bool IsSyncRunning() = 0;
    virtual void ReloadSyncSchedule() = 0;
};
