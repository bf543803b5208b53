/*
 * Turns start at logon on and off through one desktop entry file, which is the only record of the
 * state: it is read afresh on each query and nothing is cached. SetStartupTaskEnabled asks for the
 * state first, then deletes the file or writes a new one and reads it back. An entry that is
 * switched off or unreadable is left as it is.
 */
#include "core/settings/Autostart.h"

#include "core/settings/Diagnostics.h"
#include "core/utils/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString EntrySection = QStringLiteral("Desktop Entry");

QString ConfigHome() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative value is not an absolute path and falls through to HOME, and
    // from there to Qt's home folder.
    if (QDir::isAbsolutePath(config)) return QDir::cleanPath(config);
    QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) home = QDir::homePath();
    return QDir::cleanPath(home + QStringLiteral("/.config"));
}

// Blanks around the word and its case do not matter. An empty value is neither true here nor in
// IsTrue, so it switches nothing.
bool IsFalse(const QString& value) {
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool IsTrue(const QString& value) {
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void Log(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Autostart"), text);
}

} // namespace

QString AutostartEntryFileName() {
    return ConfigHome() + QStringLiteral("/autostart/VexaPlanner.desktop");
}

// Escapes in two passes whose order matters, since the second must also cover the backslashes
// added by the first. The path /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b", each followed
// by /autorun; a backslash in the path ends up as four.
QString AutostartExecValue(const QString& programFile) {
    // Inside double quotes the characters ", `, $ and \ take a backslash;
    // "%" is doubled so that it is no field code.
    QString quoted;
    for (QChar c : programFile) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    const QString exec = u'"' + quoted + QStringLiteral("\" /autorun");
    // Then the escapes of a string value of the file itself.
    QString value;
    for (QChar c : exec) {
        switch (c.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

TStartupTaskState StartupTaskState() {
    const QString fileName = AutostartEntryFileName();
    if (!QFileInfo::exists(fileName)) return TStartupTaskState::Disabled;
    TMemIniFile entry;
    if (!entry.LoadFromFile(fileName)) {
        // An entry we cannot read is not ours to change.
        Log(QStringLiteral("Cannot read the autostart entry %1").arg(fileName));
        return TStartupTaskState::DisabledByUser;
    }
    // Either key is enough to count as switched off; other values of both leave the entry on.
    if (IsTrue(entry.ReadString(EntrySection, QStringLiteral("Hidden"))) ||
        IsFalse(entry.ReadString(EntrySection, QStringLiteral("X-GNOME-Autostart-enabled"))))
        return TStartupTaskState::DisabledByUser;
    return TStartupTaskState::Enabled;
}

bool StartupTaskEnabled() {
    return StartupTaskState() == TStartupTaskState::Enabled;
}

bool StartupTaskChangeable() {
    return StartupTaskState() != TStartupTaskState::DisabledByUser;
}

bool SetStartupTaskEnabled(bool enable) {
    const TStartupTaskState state = StartupTaskState();
    const QString fileName = AutostartEntryFileName();
    if (!enable) {
        // Already off counts as success, and an entry the user switched off is kept, so that
        // choice survives.
        if (state != TStartupTaskState::Enabled) return true;
        if (QFile::remove(fileName)) return true;
        Log(QStringLiteral("Cannot delete the autostart entry %1").arg(fileName));
        return false;
    }
    if (state == TStartupTaskState::DisabledByUser) return false;

    const QString exec = AutostartExecValue(QCoreApplication::applicationFilePath());
    const QByteArray text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Vexa Pro\nExec=%1\n").arg(exec).toUtf8();
    // QSaveFile does not create folders, and a new user account may have no autostart folder yet.
    // A failure here shows when the file is opened.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    // The old entry is replaced only by commit. A failed open or a short write skips it, and the
    // entry on disk stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        Log(QStringLiteral("Cannot write the autostart entry %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    // Read back: the entry is on and starts this program.
    TMemIniFile written;
    // The comparison is with the escaped form, so it relies on ReadString returning the value as
    // it stands in the file.
    return written.LoadFromFile(fileName) &&
           written.ReadString(EntrySection, QStringLiteral("Exec")) == exec &&
           StartupTaskState() == TStartupTaskState::Enabled;
}
