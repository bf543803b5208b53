#pragma once
// The shell's test harness for module tests that run a module inside the
// program's real main window and set or look at the window's own state (the
// shown module, its module windows, the clipboard timer...). Module code
// reaches the window only through ui/shell/MainWindow.h; the composition,
// its walk and the benchmarks through ui/shell/ProgramWindow.h. Test
// programs that include this link vexa_ui_shell.

#include "ui/shell/MainForm.h"
