#include "admin/database/DatabaseInstall.h"

#include "admin/database/ConnectDlg.h"
#include "admin/database/DBManDlg.h"
#include "admin/database/UsersDlg.h"
#include "core/db/schema/Database.h"
#include "ui/shell/MainForm.h"
#include "ui/shell/ShellServices.h"

#include <QPointer>

void InstallDatabaseAdmin(TMainForm& MainWindow) {
    QPointer<TMainForm> form(&MainWindow);
    TDBManMainWindow window;
    window.DBOptimize = [form] { return form && form->DBOptimize(); };
    window.MoveToDropboxExecute = [form] {
        if (form) form->MoveToDropboxExecute();
    };
    window.MoveFromDropboxExecute = [form] {
        if (form) form->MoveFromDropboxExecute();
    };
    window.DropboxName = [form] { return form ? form->FDropboxName : QString(); };
    SetDBManMainWindow(std::move(window));
    TShellServices& services = ShellServicesTable();
    services.ShowDatabaseManager = [](TDB& DB) { ShowDBManDialog(DB); };
    services.ShowUsersDialog = [](TDB& DB) {
        if (auto* database = dynamic_cast<TDatabase*>(&DB)) ShowUsersDialog(*database);
    };
    services.ShowConnectDialog = [](QString& ConnectionName) { return ShowConnectDialog(ConnectionName); };
}
