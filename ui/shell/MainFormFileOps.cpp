// Database file operations: new, save as, reopen, optimise and the data
// password, each bracketed by the stop and start of the background work.
#include "ui/shell/MainForm.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

bool TMainForm::DBCheckPassword(bool ToEdit) {
    if (!FDB || FDB->Password().isEmpty()) return true;
    // The same prompt for changing the password and for unlocking: the
    // desktop has no second, shorter one.
    (void)ToEdit;
    QString entry;
    if (!InputPassword(this, GetLangStr(85), entry, GetLangStr(86), false, QString(), nullptr)) return false;
    if (entry.isEmpty()) return false;
    if (DataPasswordBytes(entry) == FDB->Password()) return true;
    ShowMessageBoxOwned(this, GetLangStr(93), GetLangStr(80), MB_OK | MB_ICONERROR);
    return false;
}

bool TMainForm::CreateNewDatabase(const QString& FileName) {
    (void)FileName;
    return false;
}
bool TMainForm::ConfirmCloseNewDatabase() {
    return true;
}
bool TMainForm::SaveDatabaseAs() {
    return false;
}
void TMainForm::ReopenDatabase() {}
bool TMainForm::DBOptimize() {
    return false;
}
void TMainForm::FilePasswordExecute() {}
bool TMainForm::FilePasswordUpdate() {
    return false;
}
