#pragma once
// The names the note and mail exports give their files: the per-run name
// list of the note export, the note and page names of the four naming
// schemes, the mirror of a mail folder under the export folder and the
// exclusive creation of a file. Every element a user or a mail server chose
// goes through ValidFileName, and no resolved path leaves the folder the
// user picked.

#include "core/utils/DateTime.h"

#include <QHash>
#include <QSet>
#include <QString>

class QFile;

// The names given out during one note export. A name is base + extension,
// else base + "-" + n + extension for the first n = 1, 2, ... not yet given
// out; files on disk do not change the name (the overwrite question covers
// them). Each base keeps the number it reached, and taken names are skipped
// from there, so the names equal a scan from 1 without rescanning.
class TExportNameList {
public:
    explicit TExportNameList(const QString& Extension) : FExtension(Extension) {}

    QString UniqueExportName(const QString& Base);
    // Room for the names of a run of this many files.
    void Reserve(int Names) { FNames.reserve(Names); }
    bool Contains(const QString& Name) const { return FNames.contains(Name); }
    int Count() const { return int(FNames.size()); }
    const QString& Extension() const { return FExtension; }

private:
    QString FExtension;
    QSet<QString> FNames;
    QHash<QString, int> FNext;
};

// What the note names are made of.
struct TNoteNameParts {
    QString Subject;
    QString TreeName;
    // The note's path in its tree: "\" for a top-level note, else the
    // parents' subjects each followed by "\"; empty when the parent is not
    // exported.
    QString Path;
    TDateTime Created;
};

// [Notes] ExpNaming: 0 subject, 1 running number, 2 subject and creation
// time, 3 tree and path. Folder ends with "/".
QString NoteExportFileName(const QString& Folder, int Naming, int RunningNumber, const TNoteNameParts& Note);
// The note's name + "_" + the page's subject.
QString PageExportFileName(const QString& NoteFileName, const QString& PageSubject);

// Whether Path lies below Folder (both made absolute and clean; symbolic
// links of existing parents resolved).
bool PathInsideFolder(const QString& Folder, const QString& Path);

// The relative folder ("a/b/", or empty) that mirrors a mail folder path
// ("\"-separated, without its leading "\") under ExportFolder: a first
// element "[gmail]" in any case is dropped, each element goes through
// ValidFileName and its folder is created when missing. False (Relative
// left empty) when a folder cannot be made or would lie outside.
bool MirrorMailFolder(const QString& ExportFolder, const QString& FolderPath, QString& Relative);

// The name of an exported message: the creation time "yyyy_mm_dd_hh_nn ",
// the file-safe subject and Extension (".eml", ".pdf").
QString MessageExportFileName(TDateTime Created, const QString& Subject, const QString& Extension);

// Creates FileName (made unique on disk first) exclusively, so a file made
// meanwhile by anyone is never overwritten; FileName becomes the name used.
// False when the file could not be created (Error tells why).
bool CreateExportFile(QFile& File, QString& FileName, QString& Error);
