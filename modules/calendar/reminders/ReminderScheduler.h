#pragma once
// The reminder scheduler: decides when each reminder of events, to-dos,
// notes, contacts and contact groups fires for the user of this program,
// fires it (window entry, sound, program, mail) and keeps the user's state
// of each reminder in the database (pending, snoozed, fired, dismissed), so
// that every user of a shared database gets each reminder once and a restart
// brings fired reminders back. It asks the database for the next due
// reminder instead of keeping a schedule, so changes made anywhere are seen
// by asking again.
//
// The program has one scheduler (TReminderScheduler::Program()); tests may
// make more, each on a connection of its own, standing for several copies
// of the program. Everything runs on the user-interface thread.

#include "core/utils/Colors.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TDatabase;
class TSQL;
class TTimerThread;

namespace Reminders {

// A reminder that is fired or snoozed for this user, as the reminder window
// lists it. Not the item model's reminder of an item (core/items), hence
// the namespace.
class TReminder {
public:
    qint64 idReminder = 0;
    // The owning item; its kind is in the top byte (ItemTypeOfID).
    qint64 idTask = 0;
    // The contact date field of a contact-date reminder.
    qint32 idField = 0;
    QString TaskText;
    quint8 SoundType = 0; // 0 none, 1 default sound, 2 SoundFile
    QString SoundFile;
    quint8 MessageType = 0; // 2: MessageText replaces the item's text
    QString MessageText;
    // The program or link to open: the text before the first TAB.
    QString RunProgram;
    // Module that shows the item: 1 calendar, 2 tasks, 3 notes, 4 contacts;
    // 0 for a contact or group that was not found.
    qint32 VideoMode = 0;
    TDateTime StartTime;
    TDateTime EndTime;
    QString TimeStr;
    // The user may not change the item (no mark complete, no delete).
    bool ReadOnly = false;
    // The address part of the run-program text; emptied once mailed.
    QString EMail;
    // The user row says snoozed (also a pending reminder until it is shown).
    bool Snoozed = false;
    // The user row's show time: the snooze time, or when it fired; 0 without a row.
    TDateTime UserShowTime;
    TColor CalendarColor = clNone;
    TColor CategoryColor = clNone;
    quint8 Priority = 0;
    // The window's cached image index of the item kind.
    qint32 TypeImage = 0;
    bool TypeImageLoaded = false;
    // The editor of the item (idEditor), for the run-program rule of a
    // server database; 0 when unknown.
    qint32 idEditor = 0;

    // Puts the reminder into the window unless it is snoozed to a later
    // time; true when it was shown. Without a window it only stops being
    // snoozed.
    bool Show(class TReminderWindow* Window, bool Focus, bool Batch);
};

using TReminderList = std::vector<std::unique_ptr<TReminder>>;

// What the scheduler asks of the reminder window. The window side
// implements it; tests install a recording one. Every call runs on the
// user-interface thread.
class TReminderWindow {
public:
    virtual ~TReminderWindow() = default;

    // The window exists and is shown.
    virtual bool IsShown() const = 0;
    // Puts one reminder into the active list, creating and showing the window
    // (without taking the focus from another application) when needed; with
    // Batch the list is neither sorted nor flashed, the caller does that once
    // with Flash. The scheduler has already decided that it is due.
    virtual void ShowOne(TReminder& Reminder, bool Focus, bool Batch) = 0;
    // Sorts the list, updates the captions and the status-bar count, and
    // flashes the window until the user brings it forward.
    virtual void Flash() = 0;
    // Fills the list again from the due list, keeping the row of idReminder
    // focused when it is still there (0: the first row); hides the window
    // when the due list is empty.
    virtual void Refill(qint64 idReminder) = 0;
    // The reminder of the focused row, 0 when none.
    virtual qint64 FocusedReminderID() const = 0;
    // Drops the list's rows of one reminder (before its entry is freed), or
    // every row.
    virtual void RemoveRows(qint64 idReminder) = 0;
    virtual void ClearRows() = 0;
    // Writes the number of active reminders into the status bar.
    virtual void UpdateCount() = 0;
    // The database closes: the window goes, with every reference into the
    // due list.
    virtual void Close() = 0;
};

// The calls of the scheduler into the rest of the program; the program's
// scheduler gets them at start-up, tests record them. Empty members do
// nothing.
struct TReminderServices {
    // Plays a ".wav" or ".mp3" file (the main window's player).
    std::function<void(const QString& FileName)> PlaySound;
    // Opens a link, file or program; false when it could not.
    std::function<bool(const QString& Target)> OpenLink;
    // Mails the items (a comma list of ids) with their iCalendar attachment.
    std::function<void(TDB& DB, const QString& IDs, const QString& To)> SendItems;
    // A connection of the scheduler's own for the main one; empty: CloneDB.
    std::function<std::unique_ptr<TDB>(TDatabase& Main)> OpenConnection;
    // Runs after a reminder's firing was committed, before its sound, and at
    // the start of each planning pass (tests inject failures there).
    std::function<void(const TReminder&)> AfterClaim;
    std::function<void()> BeforePlan;
};

class TReminderScheduler {
public:
    TReminderScheduler();
    ~TReminderScheduler();
    TReminderScheduler(const TReminderScheduler&) = delete;
    TReminderScheduler& operator=(const TReminderScheduler&) = delete;

    // The program's scheduler (made on first use, kept until the end).
    static TReminderScheduler& Program();
    // Registers the four handlers of the program-wide database events, in
    // the order after-open, before-close, start-threads, stop-threads.
    static void RegisterProgramEvents();

    TReminderServices& Services() { return FServices; }
    // Not owned; empty: reminders fire without a window.
    void SetWindow(TReminderWindow* Window) { FWindow = Window; }
    TReminderWindow* Window() const { return FWindow; }

    // The program-wide events, on the given main connection.
    void AfterOpen(TDatabase& Main);
    void BeforeClose();
    void StartThreads();
    void StopThreads();

    // The item kinds to consider, "IT1,...,IT5" (-1 for a kind whose module
    // is off); empty when all four modules are off.
    QString GetReminderItemTypes() const;
    // Fires what is due and arms the timer for the next reminder.
    void PlanNextReminder();
    // The callback of the database events "REMINDER,TASK,TODO,NOTE".
    void RemindersChanged();
    // Loads one reminder and fires or shows it.
    void LoadReminder(qint64 idReminder);
    // Reloads the due list from every fired and snoozed reminder of the user.
    void LoadActiveReminders(bool Show);

    // The due list, newest first; the window lists it.
    TReminderList& DueReminders() { return FDueReminders; }
    // The scheduler's connection, shared with the window; empty when closed.
    TDB* ReminderDB() const { return FReminderDB.get(); }
    qint64 NextReminderID() const { return FNextReminderID; }
    int LoadDepth() const { return FLoadDepth; }
    TTimerThread* Timer() const { return FReminderTimer.get(); }

    // Number of entries of the due list that are not snoozed, and snoozed.
    int ActiveCount() const;
    int SnoozedCount() const;
    // Takes a reminder out of the due list and frees it.
    void RemoveReminder(const TReminder* Reminder);

    // The timer's callback: loads the reminder it was armed for and plans
    // again. Nothing while the connection is closed or a load runs.
    void ReminderTimerTick();
    // Turns the rows of an open reminder query (the columns of
    // LoadReminder's) into due reminders, firing those whose time has come.
    void AddRemindersFromQuery(TSQL& Query, bool Show, bool Focus);

private:
    // One row of a reminder query, read before the rows are worked on, so
    // that firing writes and item queries never run beside an open cursor.
    struct TRow {
        qint64 idReminder = 0;
        qint64 idTask = 0;
        qint32 idField = 0;
        int SoundType = 0;
        QString SoundFile;
        int MessageType = 0;
        QString MessageText;
        QString RunProgram;
        bool HasStatus = false; // the user has a row for it
        int Status = 0;
        int ItemType = 0;
        TDateTime UserShowTime;
        TDateTime ShowTime; // the reminder's own time
    };
    // What a firing claim found.
    enum class TClaim { Claimed, FiredElsewhere, StillSnoozed, Gone };

    static std::vector<TRow> ReadRows(TSQL& Query);
    void AddReminders(const std::vector<TRow>& Rows, bool Show, bool Focus);
    void OpenConnection();
    void EnsureTimer();
    void ArmRetry();
    void RemoveFromDueList(qint64 idReminder);
    void DismissSilently(qint64 idReminder);
    bool ItemReadOnly(qint64 WriteAccess, qint32 idEditor);
    void FillItemData(TReminder& Reminder, int ItemKind, bool& Drop);
    bool MayRunForUser(const TReminder& Reminder);
    TClaim ClaimFiring(TReminder& Reminder, bool Pending, bool CutAddress);
    void Fire(TReminder& Reminder, bool MayRun);

    TReminderServices FServices;
    TReminderWindow* FWindow = nullptr;
    TDatabase* FMainDB = nullptr;
    TReminderList FDueReminders;
    std::unique_ptr<TDB> FReminderDB;
    std::unique_ptr<TTimerThread> FReminderTimer;
    qint64 FNextReminderID = 0;
    int FLoadDepth = 0;
    bool FReplanPending = false;
};

} // namespace Reminders
