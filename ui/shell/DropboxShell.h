#pragma once
// What the main window asks of the database kept in Dropbox: the choosers,
// the transfers and the change watcher. Implemented by
// admin/dropbox/DropboxInstall.cpp, registered by its InstallDropbox once the
// main window exists. While none is registered the Dropbox commands are hidden.
#include <QString>

class IDropboxShell {
public:
    virtual ~IDropboxShell() = default;
    // The download before an open (new revision, false on failure; the
    // tokens come back renewed), the change watcher (the copy's revision as
    // the open knows it) and its stop before an upload.
    virtual bool DropboxDownload(const QString& FileName, const QString& DropboxName, QString& Token,
                                 QString& RefreshToken, const QString& Revision, QString& NewRevision) = 0;
    virtual void StartDropboxWatcher(const QString& DropboxName, const QString& Token, const QString& RefreshToken,
                                     const QString& Revision) = 0;
    virtual void StopDropboxWatcher() = 0;
    // The file chooser (path out), true on OK; the download of a database
    // file (tokens and revision in and out), true on success; the move of
    // the open local database into Dropbox; the upload of a kept one, true
    // on success.
    virtual bool ChooseDropboxFile(QString& DropboxPath) = 0;
    virtual bool DropboxDownloadDatabase(const QString& LocalFile, const QString& DropboxName, QString& Token,
                                         QString& RefreshToken, QString& Revision) = 0;
    virtual void MoveToDropbox() = 0;
    virtual bool UploadToDropbox(const QString& LocalFile, const QString& DropboxName, QString& Token,
                                 QString& RefreshToken, QString& Revision) = 0;
    // The name chooser (Mode 1 a new file, 0 the open database's name
    // proposed in Name); Name and the new refresh token out; true on OK.
    virtual bool ChooseDropboxTarget(int Mode, QString& Name, QString& RefreshToken) = 0;
};
