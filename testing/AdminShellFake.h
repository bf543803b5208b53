#pragma once
// Stand-ins for the administration windows as the shell sees them: each call
// is counted and runs the test's function when it set one (unset: the
// dialogs are cancelled). Each is registered while it lives. Test programs
// that include this link vexa_ui_shell.

#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <functional>

namespace vexatest {

class TOptionsShellFake final : public IOptionsShell {
public:
    int Options = 0;
    int Passwords = 0;
    std::function<bool(bool& Reconnect, const QString& Page)> OnShowOptionsDialog;
    std::function<bool(QString& Password, int& CryptoAlg, bool FromAction)> OnEditDataPassword;

    TOptionsShellFake() : FScope(this) {}

    bool ShowOptionsDialog(bool& Reconnect, const QString& Page) override {
        ++Options;
        return OnShowOptionsDialog ? OnShowOptionsDialog(Reconnect, Page) : false;
    }
    bool EditDataPassword(QString& Password, int& CryptoAlg, bool FromAction) override {
        ++Passwords;
        return OnEditDataPassword ? OnEditDataPassword(Password, CryptoAlg, FromAction) : false;
    }

private:
    TShellInterfaceScope<IOptionsShell> FScope;
};

class TDatabaseAdminShellFake final : public IDatabaseAdminShell {
public:
    int Managers = 0;
    int Users = 0;
    int Connects = 0;
    int Samples = 0;
    std::function<bool(QString& ConnectionName)> OnShowConnectDialog;
    std::function<void()> OnCreateSampleData;

    TDatabaseAdminShellFake() : FScope(this) {}

    void ShowDatabaseManager(TDB&) override { ++Managers; }
    void ShowUsersDialog(TDB&) override { ++Users; }
    bool ShowConnectDialog(QString& ConnectionName) override {
        ++Connects;
        return OnShowConnectDialog ? OnShowConnectDialog(ConnectionName) : false;
    }
    void CreateSampleData() override {
        ++Samples;
        if (OnCreateSampleData) OnCreateSampleData();
    }

private:
    TShellInterfaceScope<IDatabaseAdminShell> FScope;
};

class TAboutShellFake final : public IAboutShell {
public:
    int Shown = 0;

    TAboutShellFake() : FScope(this) {}

    void ShowAboutWindow() override { ++Shown; }

private:
    TShellInterfaceScope<IAboutShell> FScope;
};

} // namespace vexatest
