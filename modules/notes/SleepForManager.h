#pragma once
// The snooze list of sticky notes: notes put to sleep with the time they
// wake, a timer armed for the earliest of them, and the per-user setting
// "NoteStickSleepFor" that carries the list from one run to the next. One
// instance exists while a database is open; the sticky-note set owns it.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TTimerThread;

// One sleeping note.
struct TSleepForRecord {
    qint64 idNote = 0;
    TDateTime Time; // local
};

class TSleepForManager {
public:
    // Reads the setting (lines whose id or time does not parse are skipped
    // with a log line) and arms the timer; records already due wake at once.
    explicit TSleepForManager(TDB& DB);
    // Writes the list back to the setting (empty: the row goes).
    ~TSleepForManager();
    TSleepForManager(const TSleepForManager&) = delete;
    TSleepForManager& operator=(const TSleepForManager&) = delete;

    void Add(qint64 idNote, TDateTime Time);
    // Removes the last record of the note, then re-arms; nothing without one.
    void Delete(qint64 idNote);
    // Shows every sleeping note again at once and empties the list.
    void WakeSleeping();
    // Arms the timer for the earliest record (the earlier record wins a tie).
    void ScheduleNext();
    // The timer's callback: wakes the note the timer is armed for.
    void WakeNext();

    const std::vector<TSleepForRecord>& Records() const { return FSleepForList; }
    bool IsEmpty() const { return FSleepForList.empty(); }
    qint64 TimerNoteID() const { return FTimerNoteID; }
    TTimerThread& Timer() const { return *FTimer; }

    // The setting's text of the list, one "id=yyyymmddThhnnss" per line.
    QString SettingText() const;
    // The snooze duration of menu item Index (0..14), in days; 0 outside.
    static double Duration(int Index);
    static constexpr int DurationCount = 15;

private:
    void ReadSetting();
    // "update ... set Sticky=-Sticky-1" for a hidden note, in the caller's
    // write transaction.
    void ShowAgain(qint64 idNote);

    TDB* FDB;
    std::unique_ptr<TTimerThread> FTimer;
    qint64 FTimerNoteID = 0;
    std::vector<TSleepForRecord> FSleepForList;
};
