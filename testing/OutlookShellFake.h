#pragma once
// A stand-in for Outlook's data as the shell sees it: the calls are kept in
// order in Calls, or in the test's list Log points to ("check", "logon
// VexaProfile", "logoff 1", "store", "import walk.pst", "export walk.pst").
// A store is reachable when the test's function, else Reachable, says so;
// the log-on runs the test's function when it set one (it may throw); the
// default store is Store; the import and export answer Succeeds. Registered
// while it lives. Test programs that include this link vexa_ui_shell.

#include "ui/shell/OutlookShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QFileInfo>
#include <QStringList>
#include <functional>

namespace vexatest {

class TOutlookShellFake final : public IOutlookShell {
public:
    QStringList Calls;
    QStringList* Log = &Calls;
    bool Reachable = true;
    QString Store;
    bool Succeeds = true;
    std::function<bool()> OnCheckOutlookStores;
    std::function<void(const QString& ProfileName)> OnMAPILogOn;

    TOutlookShellFake() : FScope(this) {}

    bool CheckOutlookStores() override {
        Log->append(QStringLiteral("check"));
        return OnCheckOutlookStores ? OnCheckOutlookStores() : Reachable;
    }
    void MAPILogOn(const QString& ProfileName) override {
        Log->append(QStringLiteral("logon ") + ProfileName);
        if (OnMAPILogOn) OnMAPILogOn(ProfileName);
    }
    void MAPILogOff(bool DeleteProfile) override { Log->append(QStringLiteral("logoff %1").arg(DeleteProfile)); }
    QString GetDefaultOutlookStore() override {
        Log->append(QStringLiteral("store"));
        return Store;
    }
    bool ImportOutlook(const QString& FileName, int, double, double, qint64) override {
        Log->append(QStringLiteral("import ") + QFileInfo(FileName).fileName());
        return Succeeds;
    }
    bool ExportOutlook(const QString& FileName, int, double, double) override {
        Log->append(QStringLiteral("export ") + QFileInfo(FileName).fileName());
        return Succeeds;
    }

private:
    TShellInterfaceScope<IOutlookShell> FScope;
};

} // namespace vexatest
