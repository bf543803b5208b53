#pragma once
// A recording stand-in for the sync framework as the shell sees it: every
// call appends its name and arguments to Calls ("StartSyncThread 5"), the
// started and stopped profiles are kept in order, and the answers are the
// test's to set. Registered while it lives (the one registered before comes
// back after it). Test programs that include this link vexa_ui_shell.

#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TSyncShellFake final : public ISyncShell {
public:
    QStringList Calls;
    QList<qint32> Started;
    QList<qint32> Stopped;
    // AnySyncThreadRunning's and IsSyncRunning's answer.
    std::function<bool()> Running = [] { return false; };
    // GetSyncThreadState's answer; none registered unless set.
    std::function<TSyncThreadState(qint32)> State = [](qint32) { return TSyncThreadState{}; };
    // Run after a start or stop was recorded.
    std::function<void(qint32)> OnStart;
    std::function<void(qint32)> OnStop;

    TSyncShellFake() : FScope(this) {}

    void StartThreadManager(bool RunStartProfiles) override {
        Calls << QStringLiteral("StartThreadManager %1").arg(RunStartProfiles);
    }
    void StopThreadManager() override { Calls << QStringLiteral("StopThreadManager"); }
    bool AnySyncThreadRunning() override { return Running(); }
    void WaitForSyncThreads() override { Calls << QStringLiteral("WaitForSyncThreads"); }
    void FreeSyncScheduler() override { Calls << QStringLiteral("FreeSyncScheduler"); }
    void StopAllSyncThreads() override { Calls << QStringLiteral("StopAllSyncThreads"); }
    void ShowSyncStatus(bool NoAutoClose) override { Calls << QStringLiteral("ShowSyncStatus %1").arg(NoAutoClose); }
    void StartSyncThread(qint32 idProfile) override {
        Calls << QStringLiteral("StartSyncThread %1").arg(idProfile);
        Started << idProfile;
        if (OnStart) OnStart(idProfile);
    }
    void StopSyncThread(qint32 idProfile) override {
        Calls << QStringLiteral("StopSyncThread %1").arg(idProfile);
        Stopped << idProfile;
        if (OnStop) OnStop(idProfile);
    }
    TSyncThreadState GetSyncThreadState(qint32 idProfile) override { return State(idProfile); }
    bool IsSyncRunning() override { return Running(); }
    void ReloadSyncSchedule() override { Calls << QStringLiteral("ReloadSyncSchedule"); }

private:
    TShellInterfaceScope<ISyncShell> FScope;
};

} // namespace vexatest
