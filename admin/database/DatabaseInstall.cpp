#include "admin/database/DatabaseInstall.h"

#include "admin/database/ConnectDlg.h"
#include "admin/database/DBManDlg.h"
#include "admin/database/SampleData.h"
#include "admin/database/UsersDlg.h"
#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"

#include <QPointer>

namespace {

// The database administration as the main window asks it.
class TDatabaseAdminShell final : public IDatabaseAdminShell {
public:
    void ShowDatabaseManager(TDB& DB) override { ShowDBManDialog(DB); }
    void ShowUsersDialog(TDB& DB) override {
        if (auto* database = dynamic_cast<TDatabase*>(&DB)) ::ShowUsersDialog(*database);
    }
    bool ShowConnectDialog(QString& ConnectionName) override { return ::ShowConnectDialog(ConnectionName); }
    void CreateSampleData() override {
        if (TDatabase* db = MainDatabase(); db && db->Connected()) AddSampleData(*db);
    }
};

TDatabaseAdminShell DatabaseAdminShell;

} // namespace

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
    RegisterShellInterface<IDatabaseAdminShell>(&DatabaseAdminShell);
}
