#pragma once
// What the auto-save, backup, previous-versions, trash and Dropbox pages of
// the options dialog need of the main window beyond IMainWindow: the name of
// a database kept in Dropbox and the two commands that move it there or
// back. RegisterOptionsDialog (OptionsDlg.cpp) fills it; an empty entry
// answers no Dropbox name and moves nothing.

#include <QString>
#include <functional>

struct TBackupPageMainWindow {
    std::function<QString()> DropboxName;
    std::function<void()> MoveToDropboxExecute;
    std::function<void()> MoveFromDropboxExecute;
};
TBackupPageMainWindow& BackupPageMainWindow();

// The scopes of the OneDrive backup sign-in, sent as one blank-separated
// text (percent-encoded in the address).
inline constexpr char OneDriveBackupScopes[] =
    "Files.ReadWrite.AppFolder Sites.ReadWrite.All User.ReadBasic.All User.Read offline_access";

// The size of the database file times the copies kept plus one: the bytes a
// backup run may need in the cloud. A copies text that is no number counts
// as 0.
qint64 CloudBackupBytesNeeded(qint64 DatabaseSize, const QString& CopiesText);

// The "mailto:" link of the support message about a full cloud storage: the
// subject as given, the body percent-encoded as UTF-8.
QString CloudSpaceSupportLink(const QString& Address, const QString& Subject, const QString& Body);
