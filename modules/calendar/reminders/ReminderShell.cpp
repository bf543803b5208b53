// The reminder window in the program: the main window's command and status
// bar, its editor and go-to entries, the sound player, the completion of
// items and the custom snooze dialog, for the program's scheduler.
#include "modules/calendar/reminders/ReminderForm.h"

#include "core/utils/ItemID.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ReminderShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QApplication>
#include <QLabel>

namespace Reminders {
namespace {

IMainWindow* ReminderShellMainForm() {
    return ShellMainWindow();
}

TReminderWindowHost*& ReminderShellHost() {
    static TReminderWindowHost* host = nullptr;
    return host;
}

// The main window's command of the reminder window.
class TProgramReminderShell final : public IReminderShell {
public:
    void ShowReminderWindow() override {
        if (TReminderWindowHost* shown = ReminderShellHost()) shown->ShowReminderWindow(true, true);
    }
};

TProgramReminderShell ProgramReminderShell;

} // namespace

TReminderWindowHost* ProgramReminderWindow() {
    return ReminderShellHost();
}

void InstallReminderWindow() {
    TReminderScheduler& scheduler = TReminderScheduler::Program();
    // Lives as long as the program's scheduler; a second call fills the
    // window's entries again (the tests' main windows start from empty
    // tables).
    static TReminderWindowHost host(scheduler);
    const bool first = !ReminderShellHost();
    ReminderShellHost() = &host;

    TReminderWindowServices& window = host.Services();
    window.StatusCount = [](int ActiveCount) {
        IMainWindow* main = ReminderShellMainForm();
        if (!main) return;
        if (QLabel* panel = main->StatusPanel(2)) panel->setText(QString::number(ActiveCount));
        main->StatusBar1Resize(nullptr);
    };
    window.EditItem = [](qint64 idItem) {
        if (IMainWindow* main = ReminderShellMainForm())
            main->EditItem(idItem, int(ItemTypeOfID(idItem)), false, QString(), nullptr);
    };
    window.SelectRecord = [](int Module, qint64 idItem) {
        IMainWindow* main = ReminderShellMainForm();
        if (!main) return;
        if (Module > 0) main->SelectRecord(Module, idItem, QString());
        BringWindowToFront(main->Widget());
    };
    window.MainWindowEnabled = [] {
        IMainWindow* main = ReminderShellMainForm();
        return ModalOwners().IsEmpty() && (!main || main->Widget()->isEnabled());
    };

    // The scheduler's sounds through the main window's player.
    scheduler.Services().PlaySound = [](const QString& FileName) {
        if (IMainWindow* main = ReminderShellMainForm()) main->PlaySomeSound(FileName);
    };
    RegisterShellInterface<IReminderShell>(&ProgramReminderShell);
    // No window may outlive the application object.
    if (QCoreApplication* app = QCoreApplication::instance(); app && first)
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
            if (TReminderWindowHost* shown = ReminderShellHost()) shown->Close();
        });
}

} // namespace Reminders
