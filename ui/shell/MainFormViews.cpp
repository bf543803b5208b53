#include "ui/shell/MainForm.h"

#include "ui/foundation/Forms.h"
#include "ui/shell/ShellServices.h"

TSyncForm* TMainForm::GetViewForm(int ViewIndex) {
    (void)ViewIndex;
    return nullptr;
}
void TMainForm::SetViewMode(int ViewIndex) { (void)ViewIndex; }
void TMainForm::RestoreViews() {}
void TMainForm::ReleaseViews() {}

void RegisterModuleForm(int ViewIndex, TModuleFormFactory Factory) {
    (void)ViewIndex; (void)Factory;
}
