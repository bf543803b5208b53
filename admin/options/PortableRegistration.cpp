/*
 * Registers the program's file type and URL protocol through the XDG data and config folders, and
 * writes its menu entries. Registration writes a MIME package, a desktop entry and lines in
 * mimeapps.list, then has the MIME database rebuilt; removal undoes the same steps. The path
 * functions give each file's place, so registering, checking and removing meet on the same files.
 * A failed write is logged and the remaining steps still run.
 */
#include "admin/options/PortableRegistration.h"

#include "admin/options/OptionsDlg.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString PortableMimeType = QStringLiteral("application/x-vexa-database");
const QString PortableSchemeType = QStringLiteral("x-scheme-handler/vexa");
// This is both the desktop entry's file name and the value written to mimeapps.list; the two have
// to match for the association to find the entry.
const QString PortableEntryName = QStringLiteral("vexa-database.desktop");

// A relative value counts as unset, and cleanPath drops a trailing slash: "/data/" gives "/data",
// so callers can append "/mime" directly.
QString PortableXdgFolder(const char* Variable, const char* Fallback) {
    const QString value = qEnvironmentVariable(Variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + QString::fromLatin1(Fallback);
}

// QSaveFile writes to a temporary file and commit puts it in place, so after a failure the earlier
// file is still whole.
bool PortableWrite(const QString& FileName, const QString& Text) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Text.toUtf8()) < 0 || !file.commit()) {
        LogDiagnosticLine(QStringLiteral("Options"), QStringLiteral("%1 not written").arg(FileName));
        return false;
    }
    return true;
}

QString PortableReadText(const QString& FileName) {
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString PortableQuoted(const QString& Path) {
    QString quoted = Path;
    // The backslash goes first; later in the list it would double the ones just added. The path
    // /a$b becomes "/a\$b" with its quotes.
    for (const char* c : {"\\", "\"", "`", "$"}) quoted.replace(QLatin1String(c), u'\\' + QLatin1String(c));
    return u'"' + quoted + u'"';
}

// The mimeapps.list text with the two types' lines removed from every
// group, then (Add) set in [Default Applications] and [Added Associations].
QString PortableMimeAppsText(const QString& Text, bool Add) {
    QStringList lines = Text.split(u'\n');
    // The closing newline splits into an empty last element, as does an empty text; it goes here
    // because the join at the end adds the newline again.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QStringList out;
    for (const QString& line : lines) {
        const QString key = line.section(u'=', 0, 0).trimmed();
        // A line that gives the types to another program stays. Adding comes through here too, so
        // registering twice leaves no second copy.
        const bool ours = (key == PortableMimeType || key == PortableSchemeType) &&
                          line.section(u'=', 1).trimmed().startsWith(PortableEntryName);
        if (!ours) out << line;
    }
    if (!Add) {
        // A group left without keys by the removal goes too, with the blank
        // line before it.
        QStringList kept;
        for (qsizetype i = 0; i < out.size(); ++i) {
            const bool header = out[i].startsWith(u'[');
            qsizetype next = i + 1;
            while (next < out.size() && out[next].trimmed().isEmpty()) ++next;
            // A header followed, past blank lines, by another header or the end has no content. Of
            // "[A]", "x=1", "", "[B]" only the first two remain.
            if (header && (next >= out.size() || out[next].startsWith(u'['))) {
                while (!kept.isEmpty() && kept.last().trimmed().isEmpty()) kept.removeLast();
                i = next - 1;
                continue;
            }
            kept << out[i];
        }
        out = kept;
    }
    if (Add) {
        for (const QString& group : {QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]")}) {
            qsizetype at = out.indexOf(group);
            if (at < 0) {
                if (!out.isEmpty() && !out.last().isEmpty()) out << QString();
                out << group;
                at = out.size() - 1;
            }
            // The default is a single entry, while the added associations are a list whose items
            // end in a semicolon.
            const QString value = group.startsWith(QLatin1String("[Default")) ? PortableEntryName
                                                                             : PortableEntryName + u';';
            out.insert(at + 1, PortableSchemeType + u'=' + value);
            out.insert(at + 1, PortableMimeType + u'=' + value);
        }
    }
    return out.isEmpty() ? QString() : out.join(u'\n') + u'\n';
}

// Without the tool only the rebuild is skipped; the files stay written. The wait is limited to ten
// seconds, and a process still running then ends with the QProcess object.
void PortableUpdateMimeDatabase() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) return;
    QProcess process;
    process.start(tool, {PortableDataHome() + QStringLiteral("/mime")});
    process.waitForFinished(10000);
}

} // namespace

QString PortableDataHome() {
    return PortableXdgFolder("XDG_DATA_HOME", ".local/share");
}

QString PortableConfigHome() {
    return PortableXdgFolder("XDG_CONFIG_HOME", ".config");
}

QString DatabaseMimePackageFile() {
    return PortableDataHome() + QStringLiteral("/mime/packages/vexa-database.xml");
}

QString DatabaseDesktopEntryFile() {
    return PortableDataHome() + QStringLiteral("/applications/") + PortableEntryName;
}

QString PortableMimeAppsFile() {
    return PortableConfigHome() + QStringLiteral("/mimeapps.list");
}

// The first Exec line decides, compared in the same quoted form that registration writes. An entry
// for a copy of the program in another folder counts as not registered, and so does a missing
// file.
bool DatabaseTypeRegistered(const QString& Program) {
    const QString text = PortableReadText(DatabaseDesktopEntryFile());
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5).startsWith(PortableQuoted(Program) + u' ');
    return false;
}

void RegisterDatabaseType(const QString& Program) {
    PortableWrite(DatabaseMimePackageFile(),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                 "  <mime-type type=\"%1\">\n"
                                 "    <comment>%2 database file</comment>\n"
                                 "    <glob pattern=\"*%3\"/>\n"
                                 "  </mime-type>\n"
                                 "</mime-info>\n")
                      .arg(PortableMimeType, ProgramTitle, DBFileExt));
    // The multi-argument arg fills its markers in one pass, so a path containing "%1" isn't
    // expanded again; "%u" is no marker and stays for the desktop to replace with the opened file
    // or URL.
    PortableWrite(DatabaseDesktopEntryFile(),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\nIcon=%3\n"
                                 "MimeType=%4;%5;\nNoDisplay=true\n")
                      .arg(ProgramTitle, PortableQuoted(Program), Program, PortableMimeType, PortableSchemeType));
    PortableWrite(PortableMimeAppsFile(), PortableMimeAppsText(PortableReadText(PortableMimeAppsFile()), true));
    PortableUpdateMimeDatabase();
}

void UnregisterDatabaseType() {
    QFile::remove(DatabaseMimePackageFile());
    QFile::remove(DatabaseDesktopEntryFile());
    // Without this test the removal would create an empty list where there was none.
    if (QFile::exists(PortableMimeAppsFile()))
        PortableWrite(PortableMimeAppsFile(), PortableMimeAppsText(PortableReadText(PortableMimeAppsFile()), false));
    PortableUpdateMimeDatabase();
}

QString DesktopLinkFile() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + u'/' + ProgramTitle +
           QStringLiteral(".desktop");
}

QString StartMenuGroupFolder() {
    return PortableDataHome() + QStringLiteral("/applications/") + ProgramTitle + u'/';
}

// Group has to end in a slash, as file names are appended directly. The help link points beside
// the program, to its name without the last suffix: /opt/v/app.x.bin gives /opt/v/app.x.html.
void CreateStartMenuGroup(const QString& Group, const QString& Program) {
    QDir().mkpath(Group);
    CreateShellLink(Program, Group + ProgramTitle + QStringLiteral(".desktop"));
    const QFileInfo program(Program);
    const QString help = program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".html");
    PortableWrite(Group + ProgramTitle + QStringLiteral(" Help.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Link\nName=%1 Help\nURL=%2\n")
                      .arg(ProgramTitle, QUrl::fromLocalFile(help).toString()));
    PortableWrite(Group + ProgramTitle + QStringLiteral(" Web Site.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Link\nName=%1 Web Site\nURL=%2\n").arg(ProgramTitle, WebsiteURL));
}
