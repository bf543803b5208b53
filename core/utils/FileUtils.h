#pragma once
// Free functions for files and folders shared by the log and start-up code,
// attachments, exports, mail and the database manager: per-user folders,
// sizes, safe, unique and temporary names, listing, deleting trees and old
// files, and packing a closed log into a ZIP archive. No state of their own;
// any thread may call them.

#include <QDate>
#include <QKeySequence>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The per-user base folders that the XDG base directory rules name.
enum TSpecialFolder {
    sfRoamingAppData, // $XDG_DATA_HOME, else ~/.local/share
    sfConfig,         // $XDG_CONFIG_HOME, else ~/.config
    sfCache,          // $XDG_CACHE_HOME, else ~/.cache
    sfState,          // $XDG_STATE_HOME, else ~/.local/state
    sfDesktop,        // the desktop folder of the user's XDG user dirs, else ~/Desktop
    sfPrograms,       // the desktop entries: the data folder + "/applications"
};

// Without a trailing separator; empty when neither the variable nor HOME
// holds an absolute path.
QString GetSpecialFolderPath(TSpecialFolder Folder);

// The shell's folder ids that callers pass; the ones this platform has map
// to the folders above, every other id gives the empty string.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
QString GetSpecialFolderPath(int CSIDL);

// Where backups of DBFileName go, with a trailing "/": [Backup] Folder
// when [Backup] FolderType is above 0 (UIValues), else the database's folder.
QString GetBackupFolder(const QString& DBFileName);

// True when Path's file system has at least Needed bytes free, else asks
// the user (also declared with the other questions in UserPrompts.h).
bool CheckDiskSpace(const QString& Path, qint64 Needed);

// Name matching as the file functions do it: Windows wildcards ("*" any
// run, "?" one character), letters compared without case; "*.*" and "*"
// match every name, and a mask ending in ".*" matches a name without an
// extension too ("readme.*" matches "README").
bool MatchesFileMask(QStringView Name, QStringView Mask);

// Deletes everything in Folder whose name matches Mask (MatchesFileMask):
// matching files, links and whole matching subfolders, and matching entries
// of the other subfolders. Symbolic links are removed, never followed.
// Failures are silent: what cannot be deleted stays. An empty folder name
// or the root folder deletes nothing and leaves a log line.
void DeleteFolderTree(const QString& Folder, const QString& Mask);
// Empties the folder and removes it; whether it is gone.
bool DeleteFolder(const QString& Folder);
// Deletes each plain file of Folder whose modification time plus Days lies
// before Today at local midnight (the current date when Today is null).
// An empty folder name or the root folder deletes nothing (log line).
void DeleteFilesIn(const QString& Folder, int Days, QDate Today = QDate());

// FileName when nothing of that name exists; otherwise the first free name
// of the form base-n.ext, where base drops a "-n" counter added earlier
// (report.pdf, report-1.pdf, report-2.pdf). Not atomic: callers that need
// the name and the file together hold a lock around both.
QString UniqueFileName(const QString& FileName);
// The first 150 characters of Text (one less when the 150th would split a
// surrogate pair) with control characters and " * / : < > ? \ | replaced
// by "_". A name of dots and blanks only (".", "..", "") becomes "_".
QString ValidFileName(const QString& Text);
// The size in bytes; -1 when the file does not exist.
qint64 FileSizeOf(const QString& FileName);
// List becomes Folder (with a trailing "/") followed by the name of each
// file matching Mask (MatchesFileMask), in the file system's order.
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

// Keyboard shortcuts that the user assigned to commands. The stored value
// is 16 bits: the Windows virtual key in the low byte, Shift 0x2000,
// Ctrl 0x4000, Alt 0x8000.
using TShortCut = quint16;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// [ShortCuts] Enabled and the section's other lines (decimal action id =
// decimal shortcut), loaded and saved by the settings layer. Any thread.
struct TShortCutSettings {
    bool Enabled = true;
    QMap<QString, QString> Values; // action id -> stored value, both decimal
};
TShortCutSettings ShortCutSettings();
void SetShortCutSettings(const TShortCutSettings& Settings);

// 0 when shortcuts are off and OnlyEnabled; else the value stored for the
// action, 0 when missing or no 16-bit number.
TShortCut GetShortCut(int ActionID, bool OnlyEnabled);
void SetShortCut(int ActionID, TShortCut ShortCut);

// The stored value as a key sequence and back. Keys without a virtual key
// (and modifiers alone) give the empty sequence or 0.
QKeySequence ShortCutToKeySequence(TShortCut ShortCut);
TShortCut KeySequenceToShortCut(const QKeySequence& Sequence);
