/*
 * Holds the shell's shared flags and the millisecond clock, and writes the step log. The clock
 * reads an injected source first and otherwise a timer started on first use; the log helper for
 * missing services remembers what it has reported. Apart from the two atomics, nothing here is
 * locked.
 */
#include "ui/shell/ShellState.h"

#include "core/settings/Diagnostics.h"

#include <QElapsedTimer>
#include <QSet>

bool StartedMinimized = false;
bool FirstIdlePending = false;
bool FirstIdleRunning = false;
bool ExitRequested = false;
bool ProgramLocked = false;
bool ActivityWhileLocked = false;
std::atomic<quint64> LastActivityTick{0};
std::atomic<int> CurrentModule{0};
std::array<QString, 8> HotKeyIds;
QString InstallerToRun;

namespace {
std::function<quint64()>& ShellStateTickSource() {
    static std::function<quint64()> Source;
    return Source;
}
QSet<QByteArray>& ShellStateLoggedEntries() {
    static QSet<QByteArray> Entries;
    return Entries;
}
} // namespace

quint64 ShellTickCount() {
    if (const auto& source = ShellStateTickSource()) return source();
    static QElapsedTimer Clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Starts above 0 so that "never" (0) is always in the past.
    return quint64(Clock.elapsed()) + 1;
}

void SetShellTickSource(std::function<quint64()> Source) {
    ShellStateTickSource() = std::move(Source);
}

void ShellLog(const QString& Text) {
    LogDiagnosticLine(QStringLiteral("MainForm"), Text);
}

void ShellLogMissingService(const char* EntryName) {
    // The name is converted to a QByteArray, so two pointers to equal text count as one entry.
    if (ShellStateLoggedEntries().contains(EntryName)) return;
    ShellStateLoggedEntries().insert(EntryName);
    ShellLog(QStringLiteral("no %1: step skipped").arg(QString::fromLatin1(EntryName)));
}

void ResetShellStateForTesting() {
    // An injected tick source and HotKeyIds are left as they are.
    ShellStateLoggedEntries().clear();
    StartedMinimized = FirstIdlePending = FirstIdleRunning = false;
    ExitRequested = ProgramLocked = ActivityWhileLocked = false;
    LastActivityTick = 0;
    CurrentModule = 0;
    InstallerToRun.clear();
}
