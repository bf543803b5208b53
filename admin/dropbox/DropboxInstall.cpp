#include "admin/dropbox/DropboxInstall.h"

#include "admin/dropbox/DropboxFrm.h"
#include "admin/dropbox/DropboxOpenDlg.h"
#include "admin/dropbox/DropboxThread.h"
#include "admin/dropbox/DropboxWizardDlg.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QPointer>
#include <memory>

void InstallDropbox(IMainWindow& MainWindow) {
    TShellServices& services = ShellServicesTable();
    // The guard keeps a late call after the window closed from reaching it.
    const QPointer<QWidget> alive(MainWindow.Widget());
    IMainWindow* form = &MainWindow;
    services.UploadToDropbox = UploadToDropbox;
    // The open dialog's authorisation serves the download of the file it
    // chose (the command starts that download without tokens).
    auto chosen = std::make_shared<QString>();
    services.ChooseDropboxFile = [alive, form, chosen](QString& DropboxPath) {
        TDropboxOpenState state;
        if (alive) state = {form->DropboxToken(), form->DropboxRefreshToken(), form->DropboxName()};
        if (state.RefreshToken.isEmpty() && state.OldToken.isEmpty()) state.RefreshToken = *chosen;
        const QString path = ShowDropboxOpenDialog(state);
        *chosen = state.RefreshToken;
        if (alive && !form->DropboxName().isEmpty()) {
            form->DropboxToken().clear();
            form->DropboxRefreshToken() = state.RefreshToken;
        }
        if (path.isEmpty()) return false;
        DropboxPath = path;
        return true;
    };
    services.DropboxDownloadDatabase = [chosen](const QString& LocalFile, const QString& DropboxName, QString& Token,
                                                QString& RefreshToken, QString& Revision) {
        if (Token.isEmpty() && RefreshToken.isEmpty()) RefreshToken = *chosen;
        return DownloadFromDropbox(LocalFile, DropboxName, Token, RefreshToken, Revision);
    };
    services.ChooseDropboxTarget = [](int Mode, QString& Name, QString& RefreshToken) {
        QString token;
        return ShowDropboxWizard(Mode == 1, Name, token, RefreshToken);
    };
    services.DropboxDownload = [](const QString& FileName, const QString& DropboxName, QString& Token,
                                  QString& RefreshToken, const QString& Revision, QString& NewRevision) {
        QString revision = Revision;
        const bool ok = DownloadFromDropbox(FileName, DropboxName, Token, RefreshToken, revision);
        NewRevision = revision;
        return ok;
    };
    services.StartDropboxWatcher = [alive](const QString& DropboxName, const QString& Token,
                                           const QString& RefreshToken, const QString& Revision) {
        StartDropboxCheck(DropboxName, Token, RefreshToken, Revision, alive.data());
    };
    services.StopDropboxWatcher = StopDropboxCheck;
    services.MoveToDropbox = [alive, form] {
        if (alive) form->MoveToDropboxExecute();
    };
}
