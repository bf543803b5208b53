/*
 * Trims old log files and gates usage events on their way to an installed sink. An event passes
 * the statistics setting and the offline switch first, then a per-day record of what has already
 * gone out, all held in one state behind a mutex. Pruning relies on LogsDir having been set
 * beforehand.
 */
#include "core/settings/FileServices.h"

#include "core/settings/Folders.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/SettingsCatalogue.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <mutex>

std::atomic<bool> OfflineMode{false};

void PruneLogFiles(const QString& mask, int count) {
    // An empty path would make QDir mean the current directory, and matching files there would be
    // deleted.
    if (LogsDir.isEmpty()) return;
    if (count <= 0) count = (PreRelease || LogsBesideProgram) ? 4 : 2;
    MakePrivateFolder(LogsDir);
    QDir dir(LogsDir);
    QStringList names = dir.entryList({mask}, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    // Age is judged by name alone, so the stamp in a name must sort by time. With five files and
    // count 2, indexes 0 to 2 go and the last two stay.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // A failed delete still counts as removed.
    for (qsizetype i = 0; i + count < names.size(); ++i) QFile::remove(dir.filePath(names[i]));
}

namespace {
struct TAnaliticsState {
    std::mutex Lock;
    TAnaliticsSink Sink;
    QDate Day;
    QSet<QString> Sent;
    std::function<QDate()> Clock;
};
TAnaliticsState& Analitics() {
    static TAnaliticsState state;
    return state;
}
} // namespace

void SendAnaliticsEvent(const QString& name, const QString& value, const QString& text) {
    if (!Settings::Options::StoreStatistics.Get() || OfflineMode.load()) return;
    TAnaliticsSink sink;
    {
        TAnaliticsState& s = Analitics();
        std::lock_guard lock(s.Lock);
        // The clock runs under the lock, which is not recursive, so it must not call back into
        // these functions.
        const QDate today = s.Clock ? s.Clock() : QDate::currentDate();
        if (s.Day != today) {
            s.Day = today;
            s.Sent.clear();
        }
        // The name followed by the value: "a"+"bc" and "ab"+"c" are one event.
        const QString key = name + value;
        if (s.Sent.contains(key)) return;
        // The key is recorded before delivery, so an event whose sink is unset or throws is not
        // repeated that day.
        s.Sent.insert(key);
        // Copied so that the call below runs without the lock; a slow sink then holds up no other
        // thread.
        sink = s.Sink;
    }
    if (!sink) return;
    try {
        sink(name, value, text);
    } catch (...) {
        // Statistics never disturb the caller.
    }
}

void SetAnaliticsSink(TAnaliticsSink sink) {
    std::lock_guard lock(Analitics().Lock);
    Analitics().Sink = std::move(sink);
}

void ResetAnaliticsForTesting() {
    std::lock_guard lock(Analitics().Lock);
    Analitics().Sent.clear();
    Analitics().Day = QDate();
}

void SetAnaliticsClockForTesting(std::function<QDate()> Clock) {
    std::lock_guard lock(Analitics().Lock);
    Analitics().Clock = std::move(Clock);
}
