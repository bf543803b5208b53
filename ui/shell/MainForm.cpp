#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "ui/foundation/Forms.h"

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {}

TMainForm::~TMainForm() = default;

void TMainForm::RestoreFromTray() {}
