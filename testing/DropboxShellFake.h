#pragma once
// A stand-in for the Dropbox-kept database as the shell sees it: each
// answer is the test's (unset: the chooser is cancelled, a transfer fails,
// except an upload, which then succeeds and changes nothing), the watched
// names are kept in order. Registered while it lives. Test programs that
// include this link vexa_ui_shell.

#include "ui/shell/DropboxShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TDropboxShellFake final : public IDropboxShell {
public:
    QStringList Watched;
    int WatcherStops = 0;
    int Moves = 0;
    std::function<bool(const QString& FileName, const QString& DropboxName, QString& Token, QString& RefreshToken,
                       const QString& Revision, QString& NewRevision)>
        Download;
    std::function<bool(QString& DropboxPath)> ChooseFile;
    std::function<bool(const QString& LocalFile, const QString& DropboxName, QString& Token, QString& RefreshToken,
                       QString& Revision)>
        DownloadDatabase;
    std::function<bool(const QString& LocalFile, const QString& DropboxName, QString& Token, QString& RefreshToken,
                       QString& Revision)>
        Upload;
    std::function<bool(int Mode, QString& Name, QString& RefreshToken)> ChooseTarget;

    TDropboxShellFake() : FScope(this) {}

    bool DropboxDownload(const QString& FileName, const QString& DropboxName, QString& Token, QString& RefreshToken,
                         const QString& Revision, QString& NewRevision) override {
        return Download && Download(FileName, DropboxName, Token, RefreshToken, Revision, NewRevision);
    }
    void StartDropboxWatcher(const QString& DropboxName, const QString&, const QString&, const QString&) override {
        Watched << DropboxName;
    }
    void StopDropboxWatcher() override { ++WatcherStops; }
    bool ChooseDropboxFile(QString& DropboxPath) override { return ChooseFile && ChooseFile(DropboxPath); }
    bool DropboxDownloadDatabase(const QString& LocalFile, const QString& DropboxName, QString& Token,
                                 QString& RefreshToken, QString& Revision) override {
        return DownloadDatabase && DownloadDatabase(LocalFile, DropboxName, Token, RefreshToken, Revision);
    }
    void MoveToDropbox() override { ++Moves; }
    bool UploadToDropbox(const QString& LocalFile, const QString& DropboxName, QString& Token, QString& RefreshToken,
                         QString& Revision) override {
        return !Upload || Upload(LocalFile, DropboxName, Token, RefreshToken, Revision);
    }
    bool ChooseDropboxTarget(int Mode, QString& Name, QString& RefreshToken) override {
        return ChooseTarget && ChooseTarget(Mode, Name, RefreshToken);
    }

private:
    TShellInterfaceScope<IDropboxShell> FScope;
};

} // namespace vexatest
