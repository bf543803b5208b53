/*
 * Makes the program the desktop's handler of mail links by editing two text files, and answers
 * whether it is. Registration changes the launcher entry first and the MIME list second, so a
 * failed entry write leaves the list untouched. The list and an existing entry are edited line by
 * line, which keeps unrelated lines in their order. The check runs from the list to the entry and
 * reads the latter with the launcher's own parser.
 */
#include "ui/shell/MailClientRegistration.h"

#include "ui/shell/LauncherEntry.h"
#include "ui/shell/ShellState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString MailRegistrationKey = QStringLiteral("x-scheme-handler/mailto");

// Name may be null, and it is left alone when the line is no header.
bool MailRegistrationIsGroup(const QString& Line, QString* Name) {
    const QString t = Line.trimmed();
    if (!t.startsWith(u'[') || !t.endsWith(u']')) return false;
    if (Name) *Name = t.mid(1, t.size() - 2);
    return true;
}

// A line without '=' gives an empty key. A commented line keeps its '#' in the key, so it does not
// match the real one.
QString MailRegistrationKeyOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.left(eq).trimmed();
}

// A missing file reads as empty text, which lets a first registration start from nothing.
QString MailRegistrationRead(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

bool MailRegistrationWrite(const QString& FileName, const QString& Text) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile file(FileName);
    // The old file stays in place until commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(Text.toUtf8()) < 0 || !file.commit()) {
        ShellLog(QStringLiteral("mail program registration not written: %1").arg(FileName));
        return false;
    }
    return true;
}

} // namespace

QString LauncherEntryFileName() { return QStringLiteral("VexaPlanner.desktop"); }

QString MimeAppsListFile() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/mimeapps.list");
}

QString SetDefaultMailHandler(const QString& MimeAppsText, const QString& DesktopFile) {
    QStringList lines = MimeAppsText.split(u'\n');
    // The text's final line break leaves an empty last element; dropping it keeps the joins below
    // from adding a blank line each time. Empty text ends up with no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QString entry = MailRegistrationKey + u'=' + DesktopFile + u';';
    qsizetype groupAt = -1;
    QString group;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (MailRegistrationIsGroup(lines[i], &name)) {
            group = name;
            if (name == u"Default Applications" && groupAt < 0) groupAt = i;
            continue;
        }
        // The group is compared too, since the same key may stand in other groups, which must stay
        // as they are. The whole line is replaced, so handlers listed there before are dropped.
        if (group == u"Default Applications" && MailRegistrationKeyOf(lines[i]) == MailRegistrationKey) {
            lines[i] = entry;
            return lines.join(u'\n') + u'\n';
        }
    }
    if (groupAt >= 0) {
        // Right after the header the entry is sure to belong to this group, whatever follows.
        lines.insert(groupAt + 1, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << QStringLiteral("[Default Applications]") << entry;
    }
    return lines.join(u'\n') + u'\n';
}

QString DefaultMailHandler(const QString& MimeAppsText) {
    QString group;
    for (const QString& line : MimeAppsText.split(u'\n')) {
        QString name;
        if (MailRegistrationIsGroup(line, &name)) {
            group = name;
            continue;
        }
        // For "a.desktop;b.desktop;" the answer is a.desktop; an empty value gives an empty
        // string.
        if (group == u"Default Applications" && MailRegistrationKeyOf(line) == MailRegistrationKey)
            return line.mid(line.indexOf(u'=') + 1).split(u';', Qt::SkipEmptyParts).value(0).trimmed();
    }
    return QString();
}

bool IsDefaultMailProgram(const QString& MimeAppsFile, const QString& LauncherFile) {
    if (DefaultMailHandler(MailRegistrationRead(MimeAppsFile)) != QFileInfo(LauncherFile).fileName()) return false;
    const TDesktopEntryFile entry = ParseDesktopEntry(MailRegistrationRead(LauncherFile));
    // With the quoting checked here, the split below can do without an error text.
    if (!entry.Errors.isEmpty() || !CheckLauncherEntry(entry).isEmpty()) return false;
    const TDesktopEntryGroup* main = entry.Group(QStringLiteral("Desktop Entry"));
    if (!main) return false;
    const QStringList types = main->Value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    return types.contains(MailRegistrationKey) &&
           SplitDesktopExec(main->Value(QStringLiteral("Exec")), nullptr).contains(QStringLiteral("%u"));
}

bool RegisterMailProgram(const QString& MimeAppsFile, const QString& LauncherFile, const QString& ProgramPath) {
    // Must come before LauncherEntryText, which reads the flag to add the MimeType key and "%u".
    SetLauncherHandlesMail(true);
    const QString current = MailRegistrationRead(LauncherFile);
    // Used only when the present file has no main group or no Exec line there; otherwise the
    // edited lines replace it, and the program path already in them stays.
    QString text = LauncherEntryText(ProgramPath, {});
    if (ParseDesktopEntry(current).Group(QStringLiteral("Desktop Entry"))) {
        // An entry with tasks keeps them: only its main group's Exec and
        // MimeType lines change.
        QStringList lines = current.split(u'\n');
        QString group;
        qsizetype execAt = -1;
        bool typed = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString name;
            if (MailRegistrationIsGroup(lines[i], &name)) {
                group = name;
                continue;
            }
            if (group != u"Desktop Entry") continue;
            const QString key = MailRegistrationKeyOf(lines[i]);
            if (key == u"Exec") {
                execAt = i;
                if (!SplitDesktopExec(lines[i].mid(5), nullptr).contains(QStringLiteral("%u")))
                    lines[i] += QStringLiteral(" %u");
            } else if (key == u"MimeType") {
                typed = true;
                if (!lines[i].split(u'=').value(1).split(u';').contains(MailRegistrationKey)) {
                    // "MimeType=text/plain" first gets its missing ';', while an empty "MimeType="
                    // must not begin with one.
                    if (!lines[i].endsWith(u';') && !lines[i].endsWith(u'=')) lines[i] += u';';
                    lines[i] += MailRegistrationKey + u';';
                }
            }
        }
        if (execAt >= 0) {
            // Inserted only after the loop, so the loop's indexes stay valid, and next to Exec, so
            // the key lands in the main group.
            if (!typed) lines.insert(execAt + 1, QStringLiteral("MimeType=") + MailRegistrationKey + u';');
            text = lines.join(u'\n');
        }
    }
    // An unchanged entry is not written again, but the list is still updated.
    if (current != text && !MailRegistrationWrite(LauncherFile, text)) return false;
    return MailRegistrationWrite(MimeAppsFile,
                                 SetDefaultMailHandler(MailRegistrationRead(MimeAppsFile),
                                                       QFileInfo(LauncherFile).fileName()));
}

QStringList RewriteMailtoArgument(QStringList Arguments) {
    // Only the first argument is looked at. 7 is the length of "mailto:", so "MailTo:x" becomes
    // "/mailto:x".
    if (!Arguments.isEmpty() && Arguments.first().startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
        Arguments.first() = QStringLiteral("/mailto:") + Arguments.first().mid(7);
    return Arguments;
}
