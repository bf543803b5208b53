#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"

bool TMainForm::DBOpen(const QString& FileName, bool GoToday, int ViewMode, bool RemoteCheck) {
    (void)FileName; (void)GoToday; (void)ViewMode; (void)RemoteCheck;
    return false;
}
void TMainForm::DBSave() {}
void TMainForm::DBClose(bool Force) { (void)Force; }
void TMainForm::DBStartThreads(bool RunStartProfiles) { (void)RunStartProfiles; }
void TMainForm::DBStopThreads() {}
