/*
 * Creates the main window and lets callers outside it reach some of TMainForm's static members. It
 * also holds the two steps that control new-mail notices: one puts them in a held, idle state, the
 * other rewinds that state for a further announcement.
 */
#include "ui/shell/ProgramWindow.h"

#include "ui/shell/MainForm.h"

#include <QTimer>

std::unique_ptr<IProgramWindow> CreateMainWindow() {
    return std::make_unique<TMainForm>();
}

void TMainForm::HoldNewMailNotices() {
    FTrayIconFactory = [](TMainForm&, quint32, const QIcon&, const QString&, std::function<void(int)>) {
        return std::make_unique<TTrayIconHandle>();
    };
    FNotificationsAvailable = true;
    // The interval 9999 is the idle state the next announcement starts from.
    Win10MailTimer->stop();
    Win10MailTimer->setInterval(9999);
}

void TMainForm::ForgetNewMailNotice(qint64 idMessage) {
    FNewMailWin10Showed.remove(idMessage);
    FNewMailWin10.clear();
    // A mark of 12 becomes 11, so record 12 is looked at again; 0 stays 0.
    if (FNewMailSequenceDone > 0) FNewMailSequenceDone -= 1;
    Win10MailTimer->stop();
    Win10MailTimer->setInterval(9999);
}

// The members are references, filled by position: keep this order equal to the struct's.
TMainWindowDialogs MainWindowDialogs() {
    return {TMainForm::FExportFileDialog, TMainForm::FExportDialogs, TMainForm::FFileDialog,
            TMainForm::FBrowseForFolder,  TMainForm::FMailExportChoice, TMainForm::FOpenCSVDialog};
}

bool MainWindowSyncShortcutSeamFilled() {
    return bool(TMainForm::FSyncTypeActionID);
}

bool MainWindowMediaPlayerSeamFilled() {
    return bool(TMainForm::FNewMediaPlayer);
}

void ToDoTransferIDs(TToDoList& ToDos, QString& IDs, QString& Categories) {
    TMainForm::ToDoTransferIDs(ToDos, IDs, Categories);
}
