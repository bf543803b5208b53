#pragma once
// Stand-ins for the sync accounts as the shell and the module windows see
// them: the kinds the chooser was asked for and the wizards' kinds are kept
// in order, the chooser answers the test's function when it set one (else
// Continue), the other dialogs are counted; the database pass runs the
// test's function when it set one; a phone session is active while the test
// says so. Each is registered while it lives. Test programs that include
// this link vexa_ui_shell.

#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QString>
#include <functional>
#include <vector>

namespace vexatest {

class TSyncAccountsShellFake final : public ISyncAccountsShell {
public:
    std::vector<int> AddAccountsKinds;
    std::vector<int> Wizards;
    int AddSyncAccounts = 0;
    int CloudSignIns = 0;
    std::function<bool(int Kind)> OnShowAddAccountsDialog;

    TSyncAccountsShellFake() : FScope(this) {}

    bool ShowAddAccountsDialog(int Kind) override {
        AddAccountsKinds.push_back(Kind);
        return OnShowAddAccountsDialog ? OnShowAddAccountsDialog(Kind) : true;
    }
    void ShowAddSyncAccounts() override { ++AddSyncAccounts; }
    void ShowSyncWizard(int SyncType) override { Wizards.push_back(SyncType); }
    void ShowCloudSignIn() override { ++CloudSignIns; }

private:
    TShellInterfaceScope<ISyncAccountsShell> FScope;
};

class TDatabaseSyncShellFake final : public IDatabaseSyncShell {
public:
    int Runs = 0;
    std::function<void(TDB& This, TDatabase& Other, int Direction, quint32 Kinds, bool Option, const QString& IDs,
                       const QString& Categories, int SyncType, int* Copied, int* Unchanged)>
        OnSyncDatabases;

    TDatabaseSyncShellFake() : FScope(this) {}

    void SyncDatabases(TDB& This, TDatabase& Other, int Direction, quint32 Kinds, bool Option, const QString& IDs,
                       const QString& Categories, int SyncType, int* Copied, int* Unchanged) override {
        ++Runs;
        if (OnSyncDatabases)
            OnSyncDatabases(This, Other, Direction, Kinds, Option, IDs, Categories, SyncType, Copied, Unchanged);
    }

private:
    TShellInterfaceScope<IDatabaseSyncShell> FScope;
};

class TPhoneSyncShellFake final : public IPhoneSyncShell {
public:
    bool Active = false;

    TPhoneSyncShellFake() : FScope(this) {}

    bool PhoneSessionActive(qint32) override { return Active; }

private:
    TShellInterfaceScope<IPhoneSyncShell> FScope;
};

} // namespace vexatest
