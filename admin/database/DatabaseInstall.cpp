#include "admin/database/DatabaseInstall.h"

#include "admin/database/ConnectDlg.h"
#include "admin/database/DBManDlg.h"
#include "admin/database/UsersDlg.h"
#include "core/db/schema/Database.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QPointer>

void InstallDatabaseAdmin(IMainWindow& MainWindow) {
    // The entries may outlive the window: the guard keeps a late call from
    // reaching it.
    const QPointer<QWidget> alive(MainWindow.Widget());
    IMainWindow* form = &MainWindow;
    TDBManMainWindow window;
    window.DBOptimize = [alive, form] { return alive && form->DBOptimize(); };
    window.MoveToDropboxExecute = [alive, form] {
        if (alive) form->MoveToDropboxExecute();
    };
    window.MoveFromDropboxExecute = [alive, form] {
        if (alive) form->MoveFromDropboxExecute();
    };
    window.DropboxName = [alive, form] { return alive ? form->DropboxName() : QString(); };
    SetDBManMainWindow(std::move(window));
    TShellServices& services = ShellServicesTable();
    services.ShowDatabaseManager = [](TDB& DB) { ShowDBManDialog(DB); };
    services.ShowUsersDialog = [](TDB& DB) {
        if (auto* database = dynamic_cast<TDatabase*>(&DB)) ShowUsersDialog(*database);
    };
    services.ShowConnectDialog = [](QString& ConnectionName) { return ShowConnectDialog(ConnectionName); };
}
