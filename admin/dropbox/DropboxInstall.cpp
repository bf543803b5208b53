/*
 * Connects the shell's Dropbox interface to the transfer window, the dialogs and the change check.
 * One static TDropboxShell serves the program; it reaches the main window only after testing a
 * guard pointer. It also remembers the refresh token the open dialog ended with, so that a
 * download started afterwards without tokens can use it.
 */
#include "admin/dropbox/DropboxInstall.h"

#include "admin/dropbox/DropboxFrm.h"
#include "admin/dropbox/DropboxOpenDlg.h"
#include "admin/dropbox/DropboxThread.h"
#include "admin/dropbox/DropboxWizardDlg.h"
#include "ui/shell/DropboxShell.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"

#include <QPointer>
#include <memory>

namespace {

// The Dropbox-kept database as the main window uses it. The guard keeps a
// late call after the window closed from reaching it.
class TDropboxShell final : public IDropboxShell {
public:
    // FForm is a plain pointer that never becomes null by itself; test FAlive, which Qt clears
    // with the widget, before each use of it.
    explicit TDropboxShell(IMainWindow& MainWindow) : FAlive(MainWindow.Widget()), FForm(&MainWindow) {}

    bool DropboxDownload(const QString& FileName, const QString& DropboxName, QString& Token, QString& RefreshToken,
                         const QString& Revision, QString& NewRevision) override {
        // The download changes its revision argument in place, so it works on a copy. NewRevision
        // is written after a failure too.
        QString revision = Revision;
        const bool ok = DownloadFromDropbox(FileName, DropboxName, Token, RefreshToken, revision);
        NewRevision = revision;
        return ok;
    }
    void StartDropboxWatcher(const QString& DropboxName, const QString& Token, const QString& RefreshToken,
                             const QString& Revision) override {
        // Null once the window is gone; the check then posts no event.
        StartDropboxCheck(DropboxName, Token, RefreshToken, Revision, FAlive.data());
    }
    void StopDropboxWatcher() override { StopDropboxCheck(); }
    bool ChooseDropboxFile(QString& DropboxPath) override {
        TDropboxOpenState state;
        if (FAlive) state = {FForm->DropboxToken(), FForm->DropboxRefreshToken(), FForm->DropboxName()};
        // Falls back on the last dialog's authorisation when the window holds no token of either
        // kind.
        if (state.RefreshToken.isEmpty() && state.OldToken.isEmpty()) state.RefreshToken = FChosenRefreshToken;
        const QString path = ShowDropboxOpenDialog(state);
        // Kept even if the user chose no file, since an authorisation may have been given before
        // the cancel.
        FChosenRefreshToken = state.RefreshToken;
        // The window's own tokens change only if its open database is kept in Dropbox; otherwise
        // the new token lives just in FChosenRefreshToken.
        if (FAlive && !FForm->DropboxName().isEmpty()) {
            FForm->DropboxToken().clear();
            FForm->DropboxRefreshToken() = state.RefreshToken;
        }
        if (path.isEmpty()) return false;
        DropboxPath = path;
        return true;
    }
    bool DropboxDownloadDatabase(const QString& LocalFile, const QString& DropboxName, QString& Token,
                                 QString& RefreshToken, QString& Revision) override {
        // The open dialog's authorisation serves the download of the file it
        // chose (the command starts that download without tokens).
        if (Token.isEmpty() && RefreshToken.isEmpty()) RefreshToken = FChosenRefreshToken;
        return DownloadFromDropbox(LocalFile, DropboxName, Token, RefreshToken, Revision);
    }
    void MoveToDropbox() override {
        if (FAlive) FForm->MoveToDropboxExecute();
    }
    bool UploadToDropbox(const QString& LocalFile, const QString& DropboxName, QString& Token, QString& RefreshToken,
                         QString& Revision) override {
        // The leading :: picks the free function; without it this method would call itself without
        // end.
        return ::UploadToDropbox(LocalFile, DropboxName, Token, RefreshToken, Revision);
    }
    bool ChooseDropboxTarget(int Mode, QString& Name, QString& RefreshToken) override {
        QString token;
        return ShowDropboxWizard(Mode == 1, Name, token, RefreshToken);
    }

private:
    QPointer<QWidget> FAlive;
    IMainWindow* FForm;
    QString FChosenRefreshToken;
};

std::unique_ptr<TDropboxShell>& DropboxShellInstance() {
    static std::unique_ptr<TDropboxShell> Instance;
    return Instance;
}

} // namespace

void InstallDropbox(IMainWindow& MainWindow) {
    auto next = std::make_unique<TDropboxShell>(MainWindow);
    // The new object is registered before the assignment below frees an earlier one. Moving the
    // unique_ptr leaves the object's address unchanged.
    RegisterShellInterface<IDropboxShell>(next.get());
    DropboxShellInstance() = std::move(next);
}
