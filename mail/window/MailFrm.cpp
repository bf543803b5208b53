#include "mail/window/MailFrm.h"

#include "ui/shell/MainForm.h"
#include "ui/shell/ShellServices.h"

TMailForm::TMailForm(QWidget* Parent) : TSyncForm(Parent) {}

TMailForm::~TMailForm() = default;

void InstallMailModule() {
    RegisterModuleForm(vmMail, [](QWidget* Parent) -> TSyncForm* { return new TMailForm(Parent); });
}
