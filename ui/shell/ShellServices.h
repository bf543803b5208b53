#pragma once
// What the main window uses of the layers above it (modules, mail, AI,
// exchange, admin, sync): one table of calls, grouped by the area that uses
// them, filled by app/ from each subsystem's registration and by recording
// fakes in the tests. An empty entry skips its step or hides its command;
// the main window logs that once per entry and run.

#include <QString>
#include <functional>

class QWidget;
class TSyncForm;

struct TShellServices {
    // ---- Window life cycle and database open/close ----------------------------

    // ---- Module hosting, file operations, editor dispatch ---------------------
};

// The one table (user-interface thread only).
TShellServices& ShellServicesTable();

// Module windows: the factory of view index 0-7. A view without one shows a
// placeholder window with the module's name.
using TModuleFormFactory = std::function<TSyncForm*(QWidget* Parent)>;
void RegisterModuleForm(int ViewIndex, TModuleFormFactory Factory);
