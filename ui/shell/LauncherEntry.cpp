/*
 * Builds the program's desktop entry, stores it with its icons, and reads such entries back to
 * check them. The task rows that pass the caller's switches become actions in the text, and the
 * entry is replaced only when its bytes differ. An Exec value is wrapped in two layers, argument
 * quoting first and string escapes over the whole value second; the reader peels them off in the
 * opposite order, so parsing comes before argument splitting. The mail flag is the one shared
 * state: it is read while the text is built, so it has to be set beforehand.
 */
#include "ui/shell/LauncherEntry.h"

#include <atomic>

#include "core/settings/Diagnostics.h"
#include "core/settings/Modules.h"
#include "core/settings/Folders.h"
#include "core/utils/LangText.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace {

// One row of the task table. Word serves both as the action's identifier in the entry and as the
// word after "/jumplist", so changing it changes the group name and what the started copy
// receives.
struct TLauncherTaskRow {
    int Module;
    int TitleText;
    const char* Word;
};
// The table in its order; icon index = module index.
constexpr TLauncherTaskRow LauncherTaskRows[] = {
    {miCalendar, 2220, "newtask"},   {miToDo, 2221, "newtodo"},    {miNotes, 2222, "newnote"},
    {miContacts, 212, "newcontact"}, {miMail, 6200, "newmessage"}, {miPasswords, 16830, "newpassword"},
};

// Characters that make the Exec quoting rules quote an argument.
bool LauncherReservedChar(QChar c) {
    // '%' is not in the set because it needs doubling rather than quoting; DesktopExecArgument and
    // SplitDesktopExec treat it apart.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

void LauncherLog(const QString& Text) {
    LogDiagnosticLine(QStringLiteral("MainForm"), Text);
}

// Undoes the string escapes in one pass. A bad escape clears Ok but the pass goes on, so the
// caller still gets a text: an unknown escape such as \q yields q, and a backslash at the very end
// is dropped.
QString LauncherUnescape(const QString& Value, bool* Ok) {
    QString out;
    out.reserve(Value.size());
    *Ok = true;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= Value.size()) {
            *Ok = false;
            break;
        }
        switch (Value.at(i).unicode()) {
            case 's': out += u' '; break;
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            case '\\': out += u'\\'; break;
            // A list separator stays escaped for the list's own reader.
            case ';': out += QStringLiteral("\\;"); break;
            default: *Ok = false; out += Value.at(i);
        }
    }
    return out;
}

bool LauncherValidKey(const QString& Key) {
    // Letters, digits and '-', optionally followed by "[locale]".
    qsizetype end = Key.indexOf(u'[');
    // "Name[de]" has its bracket at 4 and a size of 8, so 4 + 2 < 8 passes; "Name[]" has size 6
    // and fails, as the locale needs at least one character.
    if (end < 0) end = Key.size();
    else if (!Key.endsWith(u']') || end + 2 >= Key.size()) return false;
    if (end == 0) return false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = Key.at(i);
        // isLetterOrNumber accepts letters of other scripts too, so the limit of 128 narrows it to
        // ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-') return false;
    }
    return true;
}

} // namespace

// Filters the table but keeps its order, which becomes the order of the Actions key. The module
// indexes an array of 8, so a new row needs a module index below 8.
std::vector<TLauncherTask> LauncherTasks(const TLauncherTaskInputs& Inputs) {
    std::vector<TLauncherTask> tasks;
    for (const TLauncherTaskRow& row : LauncherTaskRows) {
        if (!Inputs.ModuleEnabled[size_t(row.Module)]) continue;
        if (row.Module == miMail && !Inputs.CanSendMail) continue;
        TLauncherTask task;
        task.Action = QString::fromLatin1(row.Word);
        task.Name = GetLangStr(row.TitleText);
        // A missing title text must not leave the Name key empty, so the word itself, such as
        // "newtask", stands in.
        if (task.Name.isEmpty()) task.Name = task.Action;
        task.Arguments = QStringLiteral("/jumplist ") + task.Action;
        // Only the path is put together here; WriteModuleIconFile makes the file in a separate
        // call. Without a folder Icon stays empty, and LauncherEntryText then writes no Icon key.
        if (!Inputs.IconFolder.isEmpty()) task.Icon = LauncherIconFile(Inputs.IconFolder, row.Module);
        tasks.push_back(task);
    }
    return tasks;
}

QString LauncherIconFile(const QString& Folder, int Module) {
    QString folder = Folder;
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + ModuleName(Module) + QStringLiteral(".png");
}

// An existing file is accepted without a look at its content, so a changed picture reaches the
// disk only once the old file is gone.
bool WriteModuleIconFile(int Module, const QString& FileName) {
    if (QFileInfo::exists(FileName)) return true;
    // The program's picture "MODULE_ICON_<index>" when the build carries
    // one, else a plain badge in the module's colour.
    QImage image(QStringLiteral(":/vexa/shell/MODULE_ICON_%1.png").arg(Module));
    if (image.isNull()) {
        static const QColor colours[] = {QColor(0x2d, 0x7d, 0xd2), QColor(0xe0, 0x4f, 0x3f), QColor(0x3c, 0xa0, 0x55),
                                         QColor(0xf2, 0xb1, 0x34), QColor(0x8e, 0x5a, 0xc8), QColor(0x1f, 0x9e, 0xb5),
                                         QColor(0x6d, 0x6d, 0x6d), QColor(0x99, 0x99, 0x99)};
        image = QImage(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The painter lives only inside this block, so it has let go of the image before the image
        // is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The table has 8 colours, so the index is held to 0..7: module 9 would get the last
        // colour, a negative one the first.
        painter.setBrush(colours[std::clamp(Module, 0, 7)]);
        painter.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(12, 14, 24, 20), 3, 3);
    }
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile file(FileName);
    // The picture goes to a temporary file that commit moves into place. When an earlier step
    // fails, commit is not reached and no half-written icon appears under FileName.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        LauncherLog(QStringLiteral("launcher icon not written: %1").arg(FileName));
        return false;
    }
    return true;
}

// Without reserved characters only '%' is doubled. Otherwise the whole argument is quoted: /opt/a
// b/50% becomes "/opt/a b/50%%", quotes included.
QString DesktopExecArgument(const QString& Argument) {
    QString out;
    // An empty argument needs quotes, since it would otherwise vanish between the separating
    // spaces when the line is split.
    bool quote = Argument.isEmpty();
    for (const QChar c : Argument) quote = quote || LauncherReservedChar(c);
    if (!quote) {
        out = Argument;
        out.replace(QStringLiteral("%"), QStringLiteral("%%"));
        return out;
    }
    out += u'"';
    for (const QChar c : Argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        if (c == u'%') out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

// Runs over an Exec value after the quoting, so a backslash added there is doubled once more: the
// argument a$b is quoted as "a\$b" and stands in the file as "a\\$b".
QString DesktopEntryEscape(const QString& Value) {
    QString out;
    out.reserve(Value.size() + 4);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // Only a space in first place becomes \s, because the reader trims the text after '=';
        // inner spaces can stay plain.
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0) out += QStringLiteral("\\s");
        else out += c;
    }
    return out;
}

namespace {
// Atomic, so the setter and getter may run in different threads without a data race. It starts
// false and is not saved here; a text built before it is set has neither the MimeType key nor
// "%u".
std::atomic<bool> LauncherEntryMailHandler{false};
} // namespace

void SetLauncherHandlesMail(bool Value) { LauncherEntryMailHandler = Value; }
bool LauncherHandlesMail() { return LauncherEntryMailHandler; }

// The program path is quoted once and reused for the main group and the actions. String escapes
// are put on last and once per value, since a second round would double the backslashes again.
QString LauncherEntryText(const QString& ProgramPath, const std::vector<TLauncherTask>& Tasks) {
    const QString program = DesktopExecArgument(ProgramPath);
    const auto line = [](const char* Key, const QString& Value) {
        return QString::fromLatin1(Key) + u'=' + DesktopEntryEscape(Value) + u'\n';
    };
    QString text = QStringLiteral("[Desktop Entry]\n");
    text += line("Type", QStringLiteral("Application"));
    text += line("Version", QStringLiteral("1.5"));
    text += line("Name", ProgramTitle);
    // "%u" is added after the quoting, because DesktopExecArgument would double its '%' and turn
    // the field code into plain text.
    if (LauncherEntryMailHandler) {
        // The field code stands alone, so the link arrives as its own argument.
        text += QStringLiteral("Exec=") + DesktopEntryEscape(program) + QStringLiteral(" %u\n");
        text += line("MimeType", QStringLiteral("x-scheme-handler/mailto;"));
    } else {
        text += line("Exec", program);
    }
    text += line("Terminal", QStringLiteral("false"));
    text += line("Categories", QStringLiteral("Office;Calendar;ContactManagement;"));
    if (!Tasks.empty()) {
        QString actions;
        // Gives a list such as "newtask;newtodo;". The string escapes leave ';' alone, so the
        // separators survive, and the same words must name the groups below.
        for (const TLauncherTask& task : Tasks) actions += task.Action + u';';
        text += line("Actions", actions);
    }
    for (const TLauncherTask& task : Tasks) {
        text += QStringLiteral("\n[Desktop Action %1]\n").arg(task.Action);
        text += line("Name", task.Name);
        QString exec = program;
        // Each part is quoted on its own, so "/jumplist newtask" arrives as two arguments. This
        // also means that Arguments cannot carry a single argument with a space in it.
        for (const QString& argument : task.Arguments.split(u' ', Qt::SkipEmptyParts))
            exec += u' ' + DesktopExecArgument(argument);
        text += line("Exec", exec);
        if (!task.Icon.isEmpty()) text += line("Icon", task.Icon);
    }
    return text;
}

QString LauncherEntryFile() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base) + QStringLiteral("/applications/VexaPlanner.desktop");
}

// False has two meanings, that the file already held these bytes or that the write failed; only
// the failure leaves a log line.
bool WriteLauncherEntryFile(const QString& FileName, const QString& Text) {
    const QByteArray bytes = Text.toUtf8();
    {
        // The inner scope closes the reading handle before the file is replaced. A missing file
        // fails to open and simply leads on to the write.
        QFile current(FileName);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return false;
    }
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        LauncherLog(QStringLiteral("launcher entry not written: %1").arg(FileName));
        return false;
    }
    return true;
}

// ---- Reader -------------------------------------------------------------------------

QString TDesktopEntryGroup::Value(const QString& Key) const {
    // The first match wins. A missing key gives the same empty string as a key with an empty
    // value; Has tells the two apart.
    for (const auto& entry : Entries)
        if (entry.first == Key) return entry.second;
    return {};
}

bool TDesktopEntryGroup::Has(const QString& Key) const {
    for (const auto& entry : Entries)
        if (entry.first == Key) return true;
    return false;
}

const TDesktopEntryGroup* TDesktopEntryFile::Group(const QString& Name) const {
    // The pointer leads into Groups, so it holds only while that list is neither changed nor
    // destroyed.
    for (const TDesktopEntryGroup& group : Groups)
        if (group.Name == Name) return &group;
    return nullptr;
}

// Reads on to the end whatever it meets and gathers the problems in Errors. Repeated groups and
// keys are reported yet still stored, and lookups then find the first of them.
TDesktopEntryFile ParseDesktopEntry(const QString& Text) {
    TDesktopEntryFile file;
    const QStringList lines = Text.split(u'\n');
    int number = 0;
    for (QString line : lines) {
        ++number;
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // A broken header opens no group, so the keys after it are added to the group before
            // it, or reported when there is none.
            if (!line.endsWith(u']') || line.size() < 3) {
                file.Errors << QStringLiteral("line %1: broken group header").arg(number);
                continue;
            }
            const QString name = line.mid(1, line.size() - 2);
            if (name.contains(u'[') || name.contains(u']'))
                file.Errors << QStringLiteral("line %1: brackets in a group name").arg(number);
            if (file.Group(name)) file.Errors << QStringLiteral("line %1: group %2 twice").arg(number).arg(name);
            file.Groups.append({name, {}});
            continue;
        }
        const qsizetype equal = line.indexOf(u'=');
        if (equal < 0) {
            file.Errors << QStringLiteral("line %1: neither a group nor a key").arg(number);
            continue;
        }
        if (file.Groups.isEmpty()) {
            file.Errors << QStringLiteral("line %1: a key before the first group").arg(number);
            continue;
        }
        const QString key = line.left(equal).trimmed();
        // Trimming has to come before unescaping: a leading \s turns into a space afterwards and
        // stays, where the other order would strip it.
        const QString raw = line.mid(equal + 1).trimmed();
        if (!LauncherValidKey(key)) file.Errors << QStringLiteral("line %1: bad key \"%2\"").arg(number).arg(key);
        // Taken anew for each key line, because appending a group may move the list's elements.
        TDesktopEntryGroup& group = file.Groups.last();
        if (group.Has(key))
            file.Errors << QStringLiteral("line %1: key %2 twice in group %3").arg(number).arg(key, group.Name);
        bool ok = true;
        const QString value = LauncherUnescape(raw, &ok);
        if (!ok) file.Errors << QStringLiteral("line %1: broken escape").arg(number);
        group.Entries.append({key, value});
    }
    return file;
}

// Error may be null. It is set but not cleared, and a later problem replaces an earlier one, so
// the caller passes an empty string and learns of one problem at most.
QStringList SplitDesktopExec(const QString& Exec, QString* Error) {
    QStringList arguments;
    QString current;
    // Kept apart from the text gathered so far, so that "" yields one empty argument while two
    // spaces in a row yield none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
                continue;
            }
            // Only these four characters lose their backslash, and skipping the second one keeps
            // an escaped quote from ending the quoted part. Before other characters the backslash
            // stays in the argument and is reported.
            if (c == u'\\' && i + 1 < Exec.size()) {
                const QChar next = Exec.at(i + 1);
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    current += next;
                    ++i;
                    continue;
                }
                if (Error) *Error = QStringLiteral("a lone backslash inside quotes");
            }
            if (c == u'"' || c == u'`' || c == u'$') {
                if (Error) *Error = QStringLiteral("an unescaped reserved character inside quotes");
            }
            if (c == u'%') {
                // For "%%" the index passes the second '%' and the append below adds one, so 50%%
                // reads as 50%.
                if (i + 1 < Exec.size() && Exec.at(i + 1) == u'%') ++i;
                else if (Error) *Error = QStringLiteral("a field code inside quotes");
            }
            current += c;
            continue;
        }
        // Only a space separates arguments; a tab or line break outside quotes counts as a
        // reserved character and is reported.
        if (c == u' ') {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
            continue;
        }
        if (c == u'"') {
            if (inArgument && Error) *Error = QStringLiteral("a quote inside an argument");
            quoted = true;
            inArgument = true;
            continue;
        }
        // Doubled, it becomes one '%' as inside quotes. A single one stays with the letter after
        // it, so %u comes out as the argument "%u" that IsDefaultMailProgram looks for.
        if (c == u'%') {
            if (i + 1 < Exec.size() && Exec.at(i + 1) == u'%') {
                ++i;
            } else {
                // A field code: kept as it is, the launcher fills it.
                current += c;
                inArgument = true;
                continue;
            }
        } else if (LauncherReservedChar(c) && Error) {
            *Error = QStringLiteral("an unquoted reserved character");
        }
        current += c;
        inArgument = true;
    }
    if (quoted && Error) *Error = QStringLiteral("an unterminated quote");
    if (inArgument) arguments << current;
    return arguments;
}

// An empty list means a valid entry. The parser's errors are carried over first, so callers need
// not look at them separately.
QStringList CheckLauncherEntry(const TDesktopEntryFile& File) {
    QStringList errors = File.Errors;
    if (File.Groups.isEmpty() || File.Groups.first().Name != QLatin1String("Desktop Entry")) {
        errors << QStringLiteral("the first group is not \"Desktop Entry\"");
        return errors;
    }
    const TDesktopEntryGroup& main = File.Groups.first();
    for (const char* key : {"Type", "Name", "Exec"})
        if (!main.Has(QLatin1String(key))) errors << QStringLiteral("no %1 key").arg(QLatin1String(key));
    // Used for the main group and the action groups alike. A missing Exec reads as empty and
    // splits into nothing, so the main group then gets two messages: no key, and no program.
    const auto checkExec = [&errors](const TDesktopEntryGroup& Group) {
        QString error;
        const QStringList arguments = SplitDesktopExec(Group.Value(QStringLiteral("Exec")), &error);
        if (!error.isEmpty()) errors << QStringLiteral("%1: Exec has %2").arg(Group.Name, error);
        if (arguments.isEmpty()) errors << QStringLiteral("%1: Exec names no program").arg(Group.Name);
    };
    checkExec(main);
    QStringList named;
    for (const QString& action : main.Value(QStringLiteral("Actions")).split(u';', Qt::SkipEmptyParts)) {
        // Noted even when the group turns out to be missing; the last loop uses these names for
        // the opposite check, from groups back to the Actions key.
        named << action;
        const TDesktopEntryGroup* group = File.Group(QStringLiteral("Desktop Action ") + action);
        if (!group) {
            errors << QStringLiteral("action %1 has no group").arg(action);
            continue;
        }
        if (!group->Has(QStringLiteral("Name"))) errors << QStringLiteral("action %1 has no Name").arg(action);
        if (!group->Has(QStringLiteral("Exec"))) errors << QStringLiteral("action %1 has no Exec").arg(action);
        else checkExec(*group);
    }
    for (const TDesktopEntryGroup& group : File.Groups)
        if (group.Name.startsWith(QLatin1String("Desktop Action ")) &&
            !named.contains(group.Name.mid(int(qstrlen("Desktop Action ")))))
            errors << QStringLiteral("group %1 is named in no Actions key").arg(group.Name);
    return errors;
}
