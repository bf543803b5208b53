/*
 * Hides sticky notes until a chosen time and then shows them again. The constructor loads the list
 * from the setting and the destructor writes it back; in between it lives in FSleepForList. A
 * change to the list is followed by ScheduleNext, which puts the earliest record's note into
 * FTimerNoteID and arms the timer. On the tick WakeNext unhides that note in a write transaction,
 * removes its record and refreshes the windows.
 */
#include "modules/notes/SleepForManager.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemWrites.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/TimerThread.h"
#include "modules/notes/StickyNotes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace {

const QString SleepForSetting = QStringLiteral("NoteStickSleepFor");

// Minutes of the snooze menu's items, in menu order.
constexpr std::array<int, TSleepForManager::DurationCount> SleepForMinutes = {
    5, 10, 15, 30, 45, 60, 120, 180, 240, 360, 720, 1440, 2 * 1440, 3 * 1440, 7 * 1440};

} // namespace

TSleepForManager::TSleepForManager(TDB& DB) : FDB(&DB), FTimer(std::make_unique<TTimerThread>()) {
    // The tick runs on the user-interface thread; a failure there is logged.
    FTimer->SetOnTimer([this] {
        try {
            WakeNext();
        } catch (const std::exception& e) {
            LogDiagnosticLine(QStringLiteral("Sticky"),
                              QStringLiteral("A snoozed note could not wake: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    ReadSetting();
    ScheduleNext();
}

TSleepForManager::~TSleepForManager() {
    // The timer goes first, so no tick reaches a half-destroyed list.
    FTimer.reset();
    try {
        WriteParam2(*FDB, SleepForSetting, SettingText(), 0);
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Sticky"),
                          QStringLiteral("The snoozed notes could not be written: %1").arg(QString::fromUtf8(e.what())));
    }
}

double TSleepForManager::Duration(int Index) {
    if (Index < 0 || Index >= DurationCount) return 0;
    // The result is added to a TDateTime, so minutes become fractions of a day: index 2 gives 15 /
    // 1440, about 0.0104, and index 11 gives exactly 1.
    return SleepForMinutes[size_t(Index)] / 1440.0;
}

QString TSleepForManager::SettingText() const {
    QStringList lines;
    for (const TSleepForRecord& r : FSleepForList) {
        // To the nearest second: day fractions rarely hit a second exactly.
        QDateTime at = r.Time.ToQDateTime();
        if (at.time().msec() >= 500) at = at.addSecs(1);
        // The format has no milliseconds, so 12:00:04.700 arrives here as 12:00:05.700 and is
        // written as T120005.
        lines << QStringLiteral("%1=%2").arg(r.idNote).arg(at.toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
    }
    return lines.join(QStringLiteral("\r\n"));
}

void TSleepForManager::ReadSetting() {
    const QString text = ReadParam2(*FDB, SleepForSetting, 0);
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // A line without an equals sign gives -1 and one that starts with it gives 0; both lack an
        // id and fail before any number is parsed.
        bool ok = eq > 0;
        const qint64 id = ok ? line.left(eq).trimmed().toLongLong(&ok) : 0;
        TDateTime time;
        if (ok) {
            try {
                time = ParseISODateTime(line.mid(eq + 1).trimmed());
                ok = !time.IsEmpty();
            } catch (const std::exception&) {
                ok = false;
            }
        }
        // A damaged line costs only its own note, not every sticky window.
        if (!ok || id <= 0) {
            LogDiagnosticLine(QStringLiteral("Sticky"),
                              QStringLiteral("A snoozed-note line was skipped: \"%1\"").arg(line));
            continue;
        }
        FSleepForList.push_back({id, time});
    }
}

void TSleepForManager::Add(qint64 idNote, TDateTime Time) {
    FSleepForList.push_back({idNote, Time});
    ScheduleNext();
}

void TSleepForManager::Delete(qint64 idNote) {
    for (auto it = FSleepForList.rbegin(); it != FSleepForList.rend(); ++it)
        if (it->idNote == idNote) {
            // The base of a reverse iterator points one element past the one it names. Stepping on
            // by one first gives the forward iterator of the match itself, which erase needs.
            FSleepForList.erase(std::next(it).base());
            ScheduleNext();
            return;
        }
}

void TSleepForManager::ScheduleNext() {
    FTimer->SetEnabled(false);
    const TSleepForRecord* next = nullptr;
    for (const TSleepForRecord& r : FSleepForList)
        if (!next || r.Time < next->Time) next = &r;
    if (!next) {
        FTimerNoteID = 0;
        return;
    }
    // Set before the due check, because WakeNext reads the note from here. With a due record the
    // two methods call each other: WakeNext deletes one record and Delete comes back here, until
    // the earliest lies in the future or none is left.
    FTimerNoteID = next->idNote;
    FTimer->SetTime(next->Time);
    if (next->Time <= TDateTime::Now()) WakeNext();
    else FTimer->SetEnabled(true);
}

void TSleepForManager::ShowAgain(qint64 idNote) {
    // Only a hidden note wakes: one pinned again meanwhile keeps its state.
    WakeStickyNote(*FDB, idNote);
}

void TSleepForManager::WakeNext() {
    FTimer->SetEnabled(false);
    const qint64 id = FTimerNoteID;
    if (id == 0) return;
    {
        TWriteTransaction write(*FDB);
        ShowAgain(id);
        write.Commit();
    }
    // Follows the commit, so a write that throws leaves the record in the list.
    Delete(id);
    RefreshStickyNotes(false);
}

void TSleepForManager::WakeSleeping() {
    {
        TWriteTransaction write(*FDB);
        for (const TSleepForRecord& r : FSleepForList) ShowAgain(r.idNote);
        write.Commit();
    }
    // Reached only after the commit; a failed write keeps the whole list.
    FSleepForList.clear();
    ScheduleNext();
}
