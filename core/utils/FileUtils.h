#pragma once
// Free functions for files and folders shared by the log and start-up code,
// attachments, exports, mail and the database manager: per-user folders,
// sizes, safe, unique and temporary names, listing, deleting trees and old
// files, and packing a closed log into a ZIP archive. No state of their own;
// any thread may call them.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The per-user base folders that the XDG base directory rules name.
enum TSpecialFolder {
    sfRoamingAppData, // $XDG_DATA_HOME, else ~/.local/share
    sfConfig,         // $XDG_CONFIG_HOME, else ~/.config
    sfCache,          // $XDG_CACHE_HOME, else ~/.cache
    sfState,          // $XDG_STATE_HOME, else ~/.local/state
};

// Without a trailing separator; empty when neither the variable nor HOME
// holds an absolute path.
QString GetSpecialFolderPath(TSpecialFolder Folder);

// Deletes everything in Folder whose name matches Mask ("*" and "?"
// wildcards; "*.*" and "*" match every name): matching files, links and
// whole matching subfolders, and matching entries of the other subfolders.
// Symbolic links are removed, never followed. Failures are silent: what
// cannot be deleted stays.
void DeleteFolderTree(const QString& Folder, const QString& Mask);
// Empties the folder and removes it; whether it is gone.
bool DeleteFolder(const QString& Folder);
// Deletes each plain file of Folder whose modification time plus Days lies
// before Today at local midnight (the current date when Today is null).
void DeleteFilesIn(const QString& Folder, int Days, QDate Today = QDate());

// FileName when nothing of that name exists; otherwise the first free name
// of the form base-n.ext, where base drops a "-n" counter added earlier
// (report.pdf, report-1.pdf, report-2.pdf). Not atomic: callers that need
// the name and the file together hold a lock around both.
QString UniqueFileName(const QString& FileName);
// The first 150 characters of Text with control characters and
// " * / : < > ? \ | replaced by "_".
QString ValidFileName(const QString& Text);
// The size in bytes; -1 when the file does not exist.
qint64 FileSizeOf(const QString& FileName);
// List becomes Folder (with a trailing "/") followed by the name of each
// file matching Mask, in the file system's order.
void ListFiles(const QString& Folder, const QString& Mask, QStringList& List);
// A local database (no "host:" or "host/port:" server part) whose file name
// starts with "temp." in any case and is 18 characters long.
bool IsTempDatabase(const QString& FileName);
// Folder + "tmp" + a random decimal number + Extension, drawn again until
// no such file exists.
QString NewTempFileName(const QString& Folder, const QString& Extension);

// Packs the file into a new ZIP archive beside it (its extension replaced by
// ".zip", an existing archive replaced) as the only, deflated entry named
// after the file, then deletes the file. Nothing for an empty name. Raises
// EOSError on failure and then leaves the file in place.
void ZipAndDeleteLog(const QString& FileName);
