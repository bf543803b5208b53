/*
 * Builds the paths of exported notes, pages and messages, and makes mail folders and files on disk
 * for them. Text from the database passes through ValidFileName before it joins a folder prefix,
 * which is used as given. MirrorMailFolder asks PathInsideFolder about each step before creating
 * it. TExportNameList holds the only state, the names given out so far, while CreateExportFile
 * settles its name against the disk.
 */
#include "ui/shell/FileExportNames.h"

#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

QString TExportNameList::UniqueExportName(const QString& Base) {
    // One hash step per name: an insert that grows the set found it free.
    QString name = Base + FExtension;
    qsizetype before = FNames.size();
    FNames.insert(name);
    if (FNames.size() != before) return name;
    // A reference into the hash, so the count survives to the next call. With extension ".txt",
    // base "a" yields "a.txt", "a-1.txt", "a-2.txt"; if "a-1" was itself a base before, "a-1.txt"
    // is skipped.
    int& next = FNext[Base];
    if (next < 1) next = 1;
    for (;; ++next) {
        name = Base + u'-' + QString::number(next) + FExtension;
        before = FNames.size();
        FNames.insert(name);
        if (FNames.size() != before) break;
    }
    ++next;
    return name;
}

QString NoteExportFileName(const QString& Folder, int Naming, int RunningNumber, const TNoteNameParts& Note) {
    switch (Naming) {
        case 1: return Folder + QString::number(RunningNumber) + u'-' + ValidFileName(Note.Subject);
        case 2:
            return Folder + ValidFileName(Note.Subject) + u'_' + FormatDateTime(QStringLiteral("yyyymmddhhnn"), Note.Created);
        case 3: {
            // Path "\A\" and a top-level "\" both lose the leading backslash: tree T and subject S
            // give "T-A-S" and "T-S".
            QString path = Note.Path;
            if (path.startsWith(u'\\')) path.remove(0, 1);
            path.replace(u'\\', u'-');
            return Folder + ValidFileName(Note.TreeName + u'-' + path + Note.Subject);
        }
        default: return Folder + ValidFileName(Note.Subject);
    }
}

QString PageExportFileName(const QString& NoteFileName, const QString& PageSubject) {
    return NoteFileName + u'_' + ValidFileName(PageSubject);
}

namespace {

// The absolute clean form of a path whose existing part has its links resolved.
QString FileExportResolved(const QString& Path) {
    QString absolute = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    QString existing = absolute;
    QString rest;
    // canonicalFilePath is empty for a missing file, so missing tail elements are set aside first.
    // With only "/home/u" present, "/home/u/new/x" leaves "/new/x" in rest, appended again after
    // the links are resolved.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0) return absolute;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? absolute : QDir::cleanPath(canonical + rest);
}

} // namespace

bool PathInsideFolder(const QString& Folder, const QString& Path) {
    const QString folder = FileExportResolved(Folder);
    const QString path = FileExportResolved(Path);
    // The separator test keeps "/out2/x" from counting as inside "/out"; the folder itself does
    // not count either.
    return path.size() > folder.size() && path.startsWith(folder)
        && (folder.endsWith(u'/') || path[folder.size()] == u'/');
}

bool MirrorMailFolder(const QString& ExportFolder, const QString& FolderPath, QString& Relative) {
    Relative.clear();
    QStringList elements = FolderPath.split(u'\\');
    if (!elements.isEmpty() && elements.first().toLower() == QLatin1String("[gmail]")) elements.removeFirst();
    QString relative;
    const QString folder = ExportFolder.endsWith(u'/') ? ExportFolder : ExportFolder + u'/';
    for (const QString& element : elements) {
        relative += ValidFileName(element);
        const QString path = folder + relative;
        // Must precede mkpath, or a folder reached through a link could be created outside before
        // the refusal.
        if (!PathInsideFolder(folder, path)) return false;
        if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) return false;
        relative += u'/';
    }
    Relative = relative;
    return true;
}

QString MessageExportFileName(TDateTime Created, const QString& Subject, const QString& Extension) {
    return FormatDateTime(QStringLiteral("yyyy_mm_dd_hh_nn "), Created) + ValidFileName(Subject) + Extension;
}

bool CreateExportFile(QFile& File, QString& FileName, QString& Error) {
    // Another program may create the name between the look-up and the
    // open; the exclusive open then fails and the next free name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = UniqueFileName(FileName);
        File.setFileName(name);
        if (File.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            FileName = name;
            return true;
        }
        // If the name exists now, another program won the race and the loop goes on. Otherwise the
        // failure has another cause, such as a missing folder, and trying again would not help.
        if (!QFileInfo::exists(name)) {
            Error = File.errorString();
            return false;
        }
    }
    Error = File.errorString();
    return false;
}
