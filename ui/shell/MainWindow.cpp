/*
 * Forwards the interface's static helpers to TMainForm, so callers reach them without the window's
 * own header.
 */
#include "ui/shell/MainWindow.h"

#include "core/utils/ShellServices.h"
#include "ui/shell/MainForm.h"

int IMainWindow::ValidFontSize(int FontSize, double DotsPerInch) {
    return TMainForm::ValidFontSize(FontSize, DotsPerInch);
}

TRowMetrics IMainWindow::RowMetrics(int TextHeight, int FontSize, double DotsPerInch) {
    return TMainForm::RowMetrics(TextHeight, FontSize, DotsPerInch);
}

bool IMainWindow::ReadMailHideRead(TDB& DB) {
    return TMainForm::ReadMailHideRead(DB);
}

void IMainWindow::WriteMailHideRead(TDB& DB, bool Value) {
    TMainForm::WriteMailHideRead(DB, Value);
}

// The cast checks the type at run time: a null MainForm(), or a form that is not an IMainWindow,
// gives null.
IMainWindow* ShellMainWindow() {
    return dynamic_cast<IMainWindow*>(MainForm());
}
