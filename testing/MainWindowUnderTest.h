#pragma once
// The program's real main window, for tests that run a module inside it and
// look at the window's own state. Module code reaches the window only
// through ui/shell/MainWindow.h; test programs that include this link
// vexa_ui_shell.

#include "ui/shell/MainForm.h"
