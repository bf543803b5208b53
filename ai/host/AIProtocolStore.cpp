/*
 * Registers the program as the user's handler of a URL scheme by means of two text files: a
 * desktop entry for the scheme and a default in the mimeapps list. ApplyProtocolRule decides what
 * to do, reads the present state through the store and then calls Write or Delete. The store
 * reports commands in the form "path" %u, so the rule can compare plain strings whatever quoting
 * the entry uses. Failed writes and deletions are thrown as EOSError and pass through the rule to
 * its caller.
 */
#include "ai/host/AIProtocolStore.h"

#include "ai/host/AISettings.h"
#include "core/platform/VexaError.h"
#include "ui/shell/LauncherEntry.h"
#include "ui/shell/MailClientRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

namespace {

const QString DefaultGroup = QStringLiteral("Default Applications");

// Name is set only when the result is true: "[Added Associations]" gives "Added Associations".
bool IsGroupLine(const QString& Line, QString* Name) {
    const QString t = Line.trimmed();
    if (!t.startsWith(u'[') || !t.endsWith(u']')) return false;
    *Name = t.mid(1, t.size() - 2);
    return true;
}

// Comments and lines without an equals sign give a null string, which matches no key that is
// looked for.
QString KeyOf(const QString& Line) {
    if (Line.trimmed().startsWith(u'#')) return QString();
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.left(eq).trimmed();
}

// Meant for lines in which KeyOf found a key. Without an equals sign indexOf gives -1, and the
// whole line would come back.
QString ValueOf(const QString& Line) {
    return Line.mid(Line.indexOf(u'=') + 1).trimmed();
}

// A missing or unreadable file reads as empty text, so a first registration needs no special case.
QString ReadText(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// QSaveFile replaces the target at commit, so a write that fails halfway leaves the old file in
// place.
bool WriteText(const QString& FileName, const QString& Text) {
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath())) return false;
    QSaveFile f(FileName);
    return f.open(QIODevice::WriteOnly) && f.write(Text.toUtf8()) >= 0 && f.commit();
}

QString MimeKey(const QString& Scheme) {
    return QStringLiteral("x-scheme-handler/") + Scheme;
}

// The program path of a command in our own form, '"' + path + '" %u',
// whatever the path holds; other texts by the general rule.
QString ProgramOfCommand(const QString& Command) {
    return ProtocolCommandProgramPath(Command);
}

} // namespace

// Quoted only when the path holds a reserved character: openers that take
// the first word of Exec as the program (xdg-open without a desktop of its
// own) cannot start a needlessly quoted path.
QString AIProtocolExec(const QString& Program) {
    return DesktopExecArgument(Program) + QStringLiteral(" %u");
}

// The first line with the key in the default group decides, and of its list the first entry:
// "a.desktop;b.desktop;" gives "a.desktop".
QString AIMimeAppsDefault(const QString& Text, const QString& Key) {
    QString group, name;
    for (const QString& line : Text.split(u'\n')) {
        if (IsGroupLine(line, &name)) {
            group = name;
            continue;
        }
        if (group == DefaultGroup && KeyOf(line) == Key)
            return ValueOf(line).split(u';', Qt::SkipEmptyParts).value(0).trimmed();
    }
    return QString();
}

// Sets the default when Entry is given. With an empty Entry it removes the line, provided that
// RemoveOnly is its first handler. Text comes back unchanged when there is nothing to do, and the
// store then skips the write.
QString AISetMimeAppsDefault(const QString& Text, const QString& Key, const QString& Entry,
                             const QString& RemoveOnly) {
    QStringList lines = Text.split(u'\n');
    // Splitting "a\n" gives "a" and an empty last item. That item is dropped here and the newline
    // put back on joining, so the file keeps its ending.
    const bool finalNewline = Text.isEmpty() || Text.endsWith(u'\n');
    if (Text.endsWith(u'\n')) lines.removeLast();
    if (Text.isEmpty()) lines.clear();
    const QString entryLine = Key + u'=' + Entry + u';';
    qsizetype groupAt = -1;
    QString group, name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (IsGroupLine(lines[i], &name)) {
            group = name;
            if (name == DefaultGroup && groupAt < 0) groupAt = i;
            continue;
        }
        if (group != DefaultGroup || KeyOf(lines[i]) != Key) continue;
        if (Entry.isEmpty()) {
            // Another program has become the default, so its choice is kept.
            if (ValueOf(lines[i]).split(u';', Qt::SkipEmptyParts).value(0).trimmed() != RemoveOnly)
                return Text;
            lines.removeAt(i);
        } else {
            if (lines[i].trimmed() == entryLine) return Text;
            lines[i] = entryLine;
        }
        return lines.join(u'\n') + (finalNewline ? QStringLiteral("\n") : QString());
    }
    if (Entry.isEmpty()) return Text;
    if (groupAt >= 0) {
        // Placed directly below the header, so the line lands in the right group even when others
        // follow.
        lines.insert(groupAt + 1, entryLine);
        return lines.join(u'\n') + (finalNewline ? QStringLiteral("\n") : QString());
    }
    // A new group is set off by one blank line, unless the text is empty or already ends with one.
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << u'[' + DefaultGroup + u']' << entryLine;
    return lines.join(u'\n') + u'\n';
}

TAIRegistryProtocolStore::TAIRegistryProtocolStore(QString ApplicationsDir, QString MimeAppsFile,
                                                   std::function<void(const QString&)> OnLog)
    : FApplicationsDir(std::move(ApplicationsDir)), FMimeAppsFile(std::move(MimeAppsFile)),
      FOnLog(std::move(OnLog)) {
    // EntryFile adds its own slash. A lone "/" is kept, since it is the root directory.
    while (FApplicationsDir.endsWith(u'/') && FApplicationsDir.size() > 1)
        FApplicationsDir.chop(1);
}

// Takes the directory of the launcher's own entry, so the protocol entries lie beside it.
TAIRegistryProtocolStore TAIRegistryProtocolStore::ForUser(std::function<void(const QString&)> OnLog) {
    return TAIRegistryProtocolStore(QFileInfo(LauncherEntryFile()).absolutePath(), MimeAppsListFile(),
                                    std::move(OnLog));
}

QString TAIRegistryProtocolStore::EntryFile(const QString& Scheme) const {
    return FApplicationsDir + QStringLiteral("/vexa-") + Scheme + QStringLiteral(".desktop");
}

// A missing file gives a default key. A file without the main group counts as existing with
// nothing else set, which makes the rule write it anew.
TAIProtocolKey TAIRegistryProtocolStore::Read(const QString& Scheme) {
    TAIProtocolKey key;
    const QString file = EntryFile(Scheme);
    if (!QFileInfo(file).isFile()) return key;
    key.Exists = true;
    const TDesktopEntryFile entry = ParseDesktopEntry(ReadText(file));
    const TDesktopEntryGroup* main = entry.Group(QStringLiteral("Desktop Entry"));
    if (!main) return key;
    const QStringList types = main->Value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    // Both halves must agree: the entry declares the scheme, and the user's default for the scheme
    // names this entry.
    key.UrlProtocol =
        types.contains(MimeKey(Scheme)) &&
        AIMimeAppsDefault(ReadText(FMimeAppsFile), MimeKey(Scheme)) == QFileInfo(file).fileName();
    const QString exec = main->Value(QStringLiteral("Exec"));
    QString error;
    const QStringList args = SplitDesktopExec(exec, &error);
    if (!error.isEmpty() || args.isEmpty()) {
        key.Command = exec;
    } else {
        // Exec is rebuilt in the quoted form: /opt/vexa/app %u becomes "/opt/vexa/app" %u, which
        // ProtocolExpectedCommand also produces. An Exec that cannot be split is kept as it is.
        key.Command = u'"' + args.first() + u'"';
        if (args.size() > 1) key.Command += u' ' + args.mid(1).join(u' ');
    }
    // Command hides differences in quoting, so this compares the raw text. An entry with needless
    // quotes has the right Command but is written again.
    key.ExecWritten = !args.isEmpty() && exec == AIProtocolExec(args.first());
    return key;
}

// The entry is written before the default that names it, so the list does not point at a missing
// file if the first step fails.
void TAIRegistryProtocolStore::Write(const QString& Scheme, const QString& Description,
                                     const QString& Command) {
    const QString program = ProgramOfCommand(Command);
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                         DesktopEntryEscape(Description) + QStringLiteral("\nNoDisplay=true\nMimeType=") +
                         MimeKey(Scheme) + QStringLiteral(";\nExec=") +
                         DesktopEntryEscape(AIProtocolExec(program)) + u'\n';
    const QString file = EntryFile(Scheme);
    if (!WriteText(file, text))
        throw EOSError(EIO, QStringLiteral("The key of the %1 protocol could not be made.").arg(Scheme));
    const QString list = ReadText(FMimeAppsFile);
    const QString changed = AISetMimeAppsDefault(list, MimeKey(Scheme), QFileInfo(file).fileName());
    if (changed != list && !WriteText(FMimeAppsFile, changed))
        throw EOSError(EIO,
                       QStringLiteral("The command key of the %1 protocol could not be made.").arg(Scheme));
    UpdateDatabase();
}

// A missing entry is no error, and the default is still cleaned up. The list is written only if it
// named this entry.
void TAIRegistryProtocolStore::Delete(const QString& Scheme) {
    const QString file = EntryFile(Scheme);
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw EOSError(
            EACCES,
            QStringLiteral("The key of the %1 protocol could not be deleted (%2).").arg(Scheme).arg(EACCES));
    const QString list = ReadText(FMimeAppsFile);
    const QString changed =
        AISetMimeAppsDefault(list, MimeKey(Scheme), QString(), QFileInfo(file).fileName());
    if (changed != list && !WriteText(FMimeAppsFile, changed))
        throw EOSError(
            EIO,
            QStringLiteral("The key of the %1 protocol could not be deleted (%2).").arg(Scheme).arg(EIO));
    UpdateDatabase();
}

void TAIRegistryProtocolStore::UpdateDatabase() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) return;
    QProcess p;
    p.start(tool, {FApplicationsDir});
    // Waits at most ten seconds. A failure is only logged, and a missing tool is passed over in
    // silence, because both files are already in place.
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && FOnLog)
        FOnLog(QStringLiteral("AI activation: update-desktop-database failed on %1").arg(FApplicationsDir));
}

// Returns 1 to register, 2 to remove and 0 to leave things alone. Going from awuExists to
// awuUnknown gives 0, so a database that cannot be asked does not cost the registration.
int ProtocolActionForUserChange(TAIWizardUserState Old, TAIWizardUserState New) {
    if (Old != awuExists && New == awuExists) return 1;
    if (Old == awuExists && New == awuNone) return 2;
    return 0;
}

QString ProtocolCommandProgramPath(const QString& Command) {
    const QString t = Command.trimmed();
    if (t.startsWith(u'"')) {
        // Our own form keeps a path that itself holds a quote whole.
        if (t.size() >= 5 && t.endsWith(QLatin1String("\" %u"))) return t.mid(1, t.size() - 5);
        const qsizetype end = t.indexOf(u'"', 1);
        return end < 0 ? t.mid(1) : t.mid(1, end - 1);
    }
    const qsizetype blank = t.indexOf(u' ');
    return blank < 0 ? t : t.left(blank);
}

QString ProtocolExpectedCommand(const QString& Program) {
    return u'"' + Program + QStringLiteral("\" %u");
}

// Results: 0 does not apply, 1 written, 2 already right, 3 deleted, 4 nothing to delete, 5 belongs
// to another program, 6 app package, 7 not wanted. The store is not touched before the first three
// checks have passed.
int ApplyProtocolRule(IAIProtocolStore& Store, const QString& Scheme, const QString& ProgramPath, int Action,
                      TAIWizardUserState UserState, bool AppPackage, const std::function<bool()>& Wanted) {
    const bool registering = Action == 1 || Action == 3;
    // Actions 1 and 3 register and need awuExists; action 2 removes and needs awuNone. With
    // awuUnknown neither goes ahead.
    if (registering ? UserState != awuExists : (Action != 2 || UserState != awuNone)) return 0;
    if (AppPackage) return 6;
    if (Wanted && !Wanted()) return 7;
    const TAIProtocolKey key = Store.Read(Scheme);
    if (!registering) {
        if (!key.Exists) return 4;
        // An entry that starts a different program path is left in place, so one copy of the
        // program does not remove the registration of another.
        if (ProtocolCommandProgramPath(key.Command) != ProgramPath) return 5;
        Store.Delete(Scheme);
        return 3;
    }
    const QString expected = ProtocolExpectedCommand(ProgramPath);
    if (key.Exists && key.UrlProtocol && key.Command == expected && key.ExecWritten) return 2;
    Store.Write(Scheme, QStringLiteral("URL:Vexa AI assistant"), expected);
    return 1;
}

bool ProtocolRegistrationWanted(const QString& SettingsFile) {
    return AIReadSettings(SettingsFile).RegisterProtocol;
}
