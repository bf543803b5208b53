#include "ui/shell/MainForm.h"

bool TMainForm::CloseItemWindows() { return true; }
