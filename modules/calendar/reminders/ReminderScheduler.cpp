/*
 * Finds the next reminder to fire, arms a timer for it and turns database rows into the list of
 * due reminders that the window shows. PlanNextReminder asks the database for the next id and
 * time; when that time has come, LoadReminder reads the row and AddReminders claims it, lists it
 * and fires it. The claim is written to the database, so of several copies of the same user one
 * plays the sound, runs the program and mails. FLoadDepth marks a load in progress: planning,
 * ticks and change events that arrive meanwhile set FReplanPending and are made good after the
 * load. A connection separate from the main one carries this work, opened by AfterOpen or
 * StartThreads and dropped by StopThreads or BeforeClose.
 */
#include "modules/calendar/reminders/ReminderScheduler.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/items/ReminderStates.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/TimerThread.h"
#include "ui/foundation/MainServices.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <exception>

namespace Reminders {

namespace {

// No sound is played while this many reminders are due.
constexpr size_t SchedMaxSounding = 50;
// After a failed planning pass the scheduler tries again this much later.
constexpr double SchedRetryDays = 1.0 / 1440;

void SchedLog(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Reminders"), text);
}

QString SchedErrorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Binds the five item kinds of "IT1,...,IT5" to P0..P4 (or From..From+4).
void SchedBindKinds(TSQL& q, const QString& kinds, int from = 0) {
    // A missing part is bound as -1, so each of the five parameters has a value even for a short
    // list; "0,1,3" binds 0, 1, 3, -1, -1.
    const QStringList parts = kinds.split(u',');
    for (int i = 0; i < 5; ++i) q.Params()[from + i].SetAsInteger(i < parts.size() ? parts[i].toInt() : -1);
}

// NULL, as a left join gives for an item without a category or calendar, becomes clNone. Read as
// an integer it would be 0, which is a colour of its own.
TColor SchedColor(TIBXSQLVAR& field) {
    return field.IsNull() ? clNone : TColor(field.AsInteger());
}

// A date of a contact-date reminder: the ISO forms, else the local short
// date, else 0.
TDateTime SchedParseReminderDate(const QString& text) {
    // An exception and an empty ISO result both lead on to the local form, so unreadable text ends
    // as an empty date and does not throw. FillItemData relies on that to choose its fallback.
    try {
        const TDateTime iso = ParseISODateTime(text);
        if (!iso.IsEmpty()) return iso;
    } catch (const std::exception&) {
        // Not an ISO date: the local form follows.
    }
    TDateTime local;
    if (TryStrToDate(text, local)) return local;
    return TDateTime();
}

} // namespace

// Answers whether the reminder counts as shown, which it does even without a window. One snoozed
// until 10:00 is refused at 09:59; from 10:00 on it loses its snoozed mark before the window sees
// it, so it is handed over as an active one.
bool TReminder::Show(TReminderWindow* Window, bool Focus, bool Batch) {
    if (Snoozed && UserShowTime > TDateTime::Now()) return false;
    Snoozed = false;
    if (Window) Window->ShowOne(*this, Focus, Batch);
    return true;
}

TReminderScheduler::TReminderScheduler() = default;

TReminderScheduler::~TReminderScheduler() {
    // The timer goes first, so no tick reaches a half-destroyed scheduler.
    FReminderTimer.reset();
}

TReminderScheduler& TReminderScheduler::Program() {
    static TReminderScheduler scheduler;
    return scheduler;
}

namespace {
// These four wrappers are free functions so that they can be registered by address; each forwards
// to the one program scheduler.
void SchedAfterOpen() {
    // The main window's open raises after-open for the main database.
    if (TDatabase* db = MainDatabase()) TReminderScheduler::Program().AfterOpen(*db);
}
void SchedBeforeClose() {
    TReminderScheduler::Program().BeforeClose();
}
void SchedStartThreads() {
    TReminderScheduler::Program().StartThreads();
}
void SchedStopThreads() {
    TReminderScheduler::Program().StopThreads();
}
} // namespace

void TReminderScheduler::RegisterProgramEvents() {
    TDBEvents::RegisterEvent(dbeAfterOpen, &SchedAfterOpen);
    TDBEvents::RegisterEvent(dbeBeforeClose, &SchedBeforeClose);
    TDBEvents::RegisterEvent(dbeStartThreads, &SchedStartThreads);
    TDBEvents::RegisterEvent(dbeStopThreads, &SchedStopThreads);
}

// Without a connected main database this leaves FReminderDB as it was, so callers must still test
// it for null. An error while opening goes on to the caller.
void TReminderScheduler::OpenConnection() {
    if (!FMainDB || !FMainDB->Connected()) return;
    FReminderDB = FServices.OpenConnection ? FServices.OpenConnection(*FMainDB) : CloneDB(*FMainDB);
}

// A failed load is only logged, so the change alert is registered all the same and later changes
// still arrive. The method itself does not plan the timer; StartThreads does.
void TReminderScheduler::AfterOpen(TDatabase& Main) {
    FMainDB = &Main;
    OpenConnection();
    try {
        LoadActiveReminders(true);
    } catch (const std::exception& e) {
        SchedLog(QStringLiteral("The due reminders could not be loaded: %1").arg(SchedErrorText(e)));
    }
    // Registered once: the database keeps one registration per procedure.
    Main.AddEventAlert(QStringLiteral("REMINDER,TASK,TODO,NOTE"), this, &TReminderScheduler::RemindersChanged);
}

// The window closes before the due list is emptied, since its rows stand for those reminders.
// FMainDB goes too, so a later StartThreads cannot reopen the connection until AfterOpen has set a
// database again.
void TReminderScheduler::BeforeClose() {
    if (FWindow) FWindow->Close();
    FDueReminders.clear();
    if (FReminderTimer) FReminderTimer->SetEnabled(false);
    FNextReminderID = 0;
    FReminderDB.reset();
    FMainDB = nullptr;
}

void TReminderScheduler::StartThreads() {
    if (!FReminderDB) {
        try {
            OpenConnection();
        } catch (const std::exception& e) {
            SchedLog(QStringLiteral("The reminders' connection could not be opened: %1").arg(SchedErrorText(e)));
            return;
        }
    }
    PlanNextReminder();
}

// Unlike BeforeClose this keeps FMainDB and the due list, so StartThreads can open a new
// connection and plan on with the reminders still listed.
void TReminderScheduler::StopThreads() {
    if (FReminderTimer) FReminderTimer->SetEnabled(false);
    FReminderDB.reset();
}

// The result has exactly five places whatever is enabled, because the queries have five
// parameters; a disabled module leaves -1, which stands for no kind. With contacts and notes alone
// it is "0,1,-1,-1,2". An empty string means that no module with reminders is on, and callers then
// skip the query altogether.
QString TReminderScheduler::GetReminderItemTypes() const {
    const bool contacts = IsModuleEnabled(itContact);
    const bool calendar = IsModuleEnabled(itTask);
    const bool todos = IsModuleEnabled(itToDo);
    const bool notes = IsModuleEnabled(itNote);
    if (!contacts && !calendar && !todos && !notes) return QString();
    QString kinds = contacts ? QStringLiteral("0,1") : QStringLiteral("-1,-1");
    kinds += calendar ? QStringLiteral(",3") : QStringLiteral(",-1");
    kinds += todos ? QStringLiteral(",4") : QStringLiteral(",-1");
    kinds += notes ? QStringLiteral(",2") : QStringLiteral(",-1");
    return kinds;
}

void TReminderScheduler::EnsureTimer() {
    if (FReminderTimer) return;
    FReminderTimer = std::make_unique<TTimerThread>();
    FReminderTimer->SetOnTimer([this] { ReminderTimerTick(); });
}

// With FNextReminderID at 0 the retry tick loads nothing and goes straight to planning.
// PlanNextReminder calls this from its own catch block, so an error here is logged and not thrown
// on.
void TReminderScheduler::ArmRetry() {
    // A failed pass must not silence every reminder: plan again a minute on.
    FNextReminderID = 0;
    try {
        EnsureTimer();
        FReminderTimer->SetEnabled(false);
        FReminderTimer->SetTime(TDateTime(TDateTime::Now().Value() + SchedRetryDays));
        FReminderTimer->SetEnabled(true);
    } catch (const std::exception& e) {
        SchedLog(QStringLiteral("The reminder timer could not be armed: %1").arg(SchedErrorText(e)));
    }
}

// Fires what is already due, one reminder per round, until the next one lies in the future or none
// is left. At 10:00, with one reminder set for 09:58 and another for 10:30, the first round loads
// the 09:58 one, the second finds 10:30 and stops, and the timer is armed for 10:30. Errors end in
// a retry and do not reach the caller.
void TReminderScheduler::PlanNextReminder() {
    if (FLoadDepth > 0) {
        FReplanPending = true;
        return;
    }
    if (!FReminderDB || !FReminderDB->Connected()) return;
    try {
        EnsureTimer();
        if (FServices.BeforePlan) FServices.BeforePlan();
        // Off first and on last, so a new plan re-arms even for the same time.
        FReminderTimer->SetEnabled(false);
        const QString kinds = GetReminderItemTypes();
        FNextReminderID = 0;
        // The timer was switched off above and stays off: with no kind enabled there is nothing to
        // wait for.
        if (kinds.isEmpty()) return;
        qint64 lastFired = 0;
        for (;;) {
            TSQL& q = *FReminderDB->PrepareReadSQL(
                QStringLiteral("select idReminder,ShowTime from NextReminder(:P0,:P1,:P2,:P3,:P4)"));
            SchedBindKinds(q, kinds);
            q.ExecQuery();
            FNextReminderID = 0;
            TDateTime time;
            if (!q.Eof() && !q.Fields(0).IsNull()) {
                FNextReminderID = q.Fields(0).AsInt64();
                time = q.Fields(1).AsDateTime();
                FReminderTimer->SetTime(time);
            }
            // The query is closed before LoadReminder runs, as that reads and writes on the same
            // connection.
            q.Close();
            if (FNextReminderID == 0) break;
            if (TDateTime::Now() < time) break;
            // A reminder that its firing did not move on would come back for ever.
            if (FNextReminderID == lastFired) {
                SchedLog(QStringLiteral("Reminder %1 stays due after firing").arg(FNextReminderID));
                ArmRetry();
                return;
            }
            lastFired = FNextReminderID;
            LoadReminder(FNextReminderID);
            // A load that was deferred leaves the planning to the load in progress.
            if (FLoadDepth > 0) return;
        }
        // Reached through either break: with an id the time set in the loop is still ahead,
        // without one the timer stays off.
        FReminderTimer->SetEnabled(FNextReminderID != 0);
    } catch (const std::exception& e) {
        SchedLog(QStringLiteral("Planning the next reminder failed: %1").arg(SchedErrorText(e)));
        ArmRetry();
    }
}

// A failed load is logged and the planning still follows, so one bad reminder does not stop the
// ones after it. Without a connection the tick does nothing, and StartThreads plans again once
// there is one.
void TReminderScheduler::ReminderTimerTick() {
    if (!FReminderDB || !FReminderDB->Connected()) return;
    if (FLoadDepth > 0) {
        FReplanPending = true;
        return;
    }
    if (FNextReminderID != 0) {
        try {
            LoadReminder(FNextReminderID);
        } catch (const std::exception& e) {
            SchedLog(QStringLiteral("A due reminder could not be loaded: %1").arg(SchedErrorText(e)));
        }
    }
    PlanNextReminder();
}

void TReminderScheduler::RemindersChanged() {
    if (!FReminderDB) return;
    if (FLoadDepth > 0) {
        FReplanPending = true;
        return;
    }
    // Both values are taken before planning, which overwrites the id and the timer's time. The
    // test further down needs the old ones to tell whether the awaited reminder was already due
    // and has since given way to another.
    const qint64 armedFor = FNextReminderID;
    const TDateTime armedAt = FReminderTimer ? FReminderTimer->Time() : TDateTime();
    PlanNextReminder();
    // Another copy of this user may have fired the reminder this one was
    // armed for, before this one's tick: it is listed here too, as fired.
    if (armedFor != 0 && armedFor != FNextReminderID && armedAt <= TDateTime::Now() && FLoadDepth == 0) {
        // The planning above may itself have loaded this reminder. Loading it again would only
        // replace its entry, so one already listed is left alone.
        const bool listed = std::any_of(FDueReminders.begin(), FDueReminders.end(),
                                        [armedFor](const auto& r) { return r->idReminder == armedFor; });
        if (!listed) {
            try {
                LoadReminder(armedFor);
            } catch (const std::exception& e) {
                SchedLog(QStringLiteral("A reminder fired elsewhere could not be loaded: %1").arg(SchedErrorText(e)));
            }
        }
    }
    if (FWindow && FWindow->IsShown()) {
        // The reload destroys the reminder objects and builds new ones, so the focus is remembered
        // by id and not by pointer. The load shows nothing itself (false); Refill then fills the
        // list in one go, and it runs even after a failed reload, so the window matches whatever
        // the due list holds.
        const qint64 focused = FWindow->FocusedReminderID();
        try {
            LoadActiveReminders(false);
        } catch (const std::exception& e) {
            SchedLog(QStringLiteral("The due reminders could not be reloaded: %1").arg(SchedErrorText(e)));
        }
        FWindow->Refill(focused);
        FWindow->UpdateCount();
    }
}

void TReminderScheduler::RemoveFromDueList(qint64 idReminder) {
    // The rows go before the reminders they stand for; the other way round the window would for a
    // moment hold rows of destroyed objects.
    if (FWindow) FWindow->RemoveRows(idReminder);
    std::erase_if(FDueReminders,
                  [idReminder](const std::unique_ptr<TReminder>& r) { return r->idReminder == idReminder; });
}

void TReminderScheduler::LoadReminder(qint64 idReminder) {
    if (FLoadDepth > 0) {
        FReplanPending = true;
        return;
    }
    if (!FReminderDB) return;
    // Any old entry is removed first, so a reminder that fires again after a snooze is listed
    // once.
    RemoveFromDueList(idReminder);
    // The select here and the one in LoadActiveReminders must keep the same thirteen columns in
    // the same order, because ReadRows takes them by position.
    TSQL& q = *FReminderDB->PrepareReadSQL(
        QStringLiteral("select idReminder,idTask,idField,SoundType,SoundFile,MessageType,MessageText,RunProgram,"
                       "Status,RemindIn,ItemType,UserShowTime,RemShowTime from ReminderFullView where "
                       "idReminder=:P0"));
    q.Params()[0].SetAsInt64(idReminder);
    q.ExecQuery();
    AddReminders(ReadRows(q), true, false);
}

// Rebuilds the whole list from the reminders that have a user row not yet dismissed (status 2).
// The inner join leaves out those that never fired for this user; they come in through
// PlanNextReminder. Show also serves as Focus here.
void TReminderScheduler::LoadActiveReminders(bool Show) {
    if (FWindow) FWindow->ClearRows();
    FDueReminders.clear();
    if (!FReminderDB) return;
    const QString kinds = GetReminderItemTypes();
    if (kinds.isEmpty()) return;
    TSQL& q = *FReminderDB->PrepareReadSQL(QStringLiteral(
        "select R.idReminder,idTask,idField,SoundType,SoundFile,MessageType,MessageText,RunProgram,Status,"
        "RemindIn,ItemType,U.ShowTime,R.ShowTime from ReminderUserDataView U join ReminderEditView R on "
        "R.idReminder=U.idReminder where ItemType in (:P0,:P1,:P2,:P3,:P4) and Status<>2"));
    SchedBindKinds(q, kinds);
    q.ExecQuery();
    AddReminders(ReadRows(q), Show, Show);
}

// A non-zero WriteAccess makes the item writable. With zero it is writable only on a network
// database with a non-zero access mask, and there only for the item's editor or a user with full
// access.
bool TReminderScheduler::ItemReadOnly(qint64 WriteAccess, qint32 idEditor) {
    if (WriteAccess != 0) return false;
    TDB& db = *FReminderDB;
    if (db.NetworkDB() && db.WriteAccessMask() != 0 && (idEditor == db.UserID() || db.FullAccess())) return false;
    return true;
}

// Fills subject, times, colours and rights from the item's own tables; ItemKind chooses the query.
// When the item is not found, the subject stays empty and idEditor keeps its initial value. Drop
// comes back true only for an event whose calendar has reminders disabled, and the rest of R is
// then not filled.
void TReminderScheduler::FillItemData(TReminder& R, int ItemKind, bool& Drop) {
    TDB& db = *FReminderDB;
    Drop = false;
    const auto textOf = [](TSQL& q) {
        QString text = q.Fields(0).AsUTF8String();
        const QString body = q.Fields(1).AsUTF8String();
        if (!body.isEmpty()) text += QStringLiteral("\r\n") + body;
        return text.trimmed();
    };
    // An end at exactly midnight is the exclusive end of the day before. An event ending on 5
    // March at 00:00 gets 4 March as its end, so the period text names the last day it covers. An
    // empty date is not taken for midnight.
    const auto midnight = [](TDateTime t) { return !t.IsEmpty() && t.TimePart().Value() == 0; };
    if (ItemKind == itTask) {
        R.VideoMode = 1;
        TSQL& q = *db.PrepareReadSQL(QStringLiteral(
            "select Title,Text,StartTime,EndTime,T.WriteAccess,T.idEditor,C.DisableReminders,C.Color,A.Color,"
            "Priority from TaskEditView T left join CalendarFullView C on Calendar=C.idCalendar left join "
            "Categories A on Category=idCategory where idTask=:P0"));
        q.Params()[0].SetAsInt64(R.idTask);
        q.ExecQuery();
        if (!q.Eof()) {
            if (q.Fields(6).AsInteger() == 1) {
                Drop = true;
                q.Close();
                return;
            }
            R.TaskText = textOf(q);
            R.StartTime = q.Fields(2).AsDateTime();
            R.EndTime = q.Fields(3).AsDateTime();
            if (midnight(R.EndTime)) R.EndTime = TDateTime(R.EndTime.Value() - 1);
            R.TimeStr = FormatPeriodShort(R.StartTime, R.EndTime);
            R.idEditor = q.Fields(5).AsInteger();
            R.ReadOnly = ItemReadOnly(q.Fields(4).AsInt64(), R.idEditor);
            R.CalendarColor = SchedColor(q.Fields(7));
            R.CategoryColor = SchedColor(q.Fields(8));
            R.Priority = quint8(q.Fields(9).AsInteger());
        }
        q.Close();
    } else if (ItemKind == itToDo) {
        R.VideoMode = 2;
        TSQL& q = *db.PrepareReadSQL(QStringLiteral(
            "select Title,Text,StartTime,EndTime,T.WriteAccess,T.idEditor,L.Color,C.Color,Priority from "
            "ToDoEditView T left join ToDoListEditView L on idList=idToDoList left join Categories C on "
            "Category=idCategory where idToDo=:P0"));
        q.Params()[0].SetAsInt64(R.idTask);
        q.ExecQuery();
        if (!q.Eof()) {
            R.TaskText = textOf(q);
            R.EndTime = q.Fields(3).AsDateTime();
            if (midnight(R.EndTime)) R.EndTime = TDateTime(R.EndTime.Value() - 1);
            const TDateTime start = q.Fields(2).AsDateTime();
            R.TimeStr = FormatPeriodShort(start, R.EndTime);
            // The period text is built first from the real start, which may be empty. Only then
            // does StartTime fall back to the end, so that a to-do with just a due date still has
            // a time.
            R.StartTime = start.IsEmpty() ? R.EndTime : start;
            R.idEditor = q.Fields(5).AsInteger();
            R.ReadOnly = ItemReadOnly(q.Fields(4).AsInt64(), R.idEditor);
            R.CalendarColor = SchedColor(q.Fields(6));
            R.CategoryColor = SchedColor(q.Fields(7));
            R.Priority = quint8(q.Fields(8).AsInteger());
        }
        q.Close();
    } else if (ItemKind == itNote) {
        R.VideoMode = 3;
        TSQL& q = *db.PrepareReadSQL(
            QStringLiteral("select Title,ShowTime,T.WriteAccess,T.idEditor from NoteFullView T left join "
                           "NoteTreeEditView L on L.idNoteTree=T.idNoteTree where idNote=:P0"));
        q.Params()[0].SetAsInt64(R.idTask);
        q.ExecQuery();
        if (!q.Eof()) {
            R.TaskText = q.Fields(0).AsUTF8String().trimmed();
            R.StartTime = R.EndTime = q.Fields(1).AsDateTime();
            R.TimeStr = FormatPeriodShort(R.StartTime, R.EndTime);
            R.idEditor = q.Fields(3).AsInteger();
            R.ReadOnly = ItemReadOnly(q.Fields(2).AsInt64(), R.idEditor);
        }
        q.Close();
    } else {
        // Contacts and groups, and ids of no known kind: without a subject
        // when nothing is found.
        R.ReadOnly = false;
        const bool group = ItemKind == itContGroup;
        TSQL& q = *db.PrepareReadSQL(group ? QStringLiteral("select Subject,idEditor from GroupEditView where "
                                                            "idContact=:P0")
                                           : QStringLiteral("select Subject,idEditor from ContactEditView where "
                                                            "idContact=:P0"));
        q.Params()[0].SetAsInt64(R.idTask);
        q.ExecQuery();
        const bool found = !q.Eof();
        if (found) {
            R.TaskText = q.Fields(0).AsUTF8String();
            R.idEditor = q.Fields(1).AsInteger();
        }
        q.Close();
        if (found && (ItemKind == itContact || group)) R.VideoMode = 4;
        if (R.MessageText.startsWith(u'!')) {
            // "!", the year count in 4 characters, the date as yyyymmdd.
            bool countOK = false;
            // "!  4020240305" gives the count 40 from the four characters after the mark and
            // leaves "20240305" for the date. The 13 characters demanded below are 1 + 4 + 8.
            const int count = R.MessageText.mid(1, 4).trimmed().toInt(&countOK);
            if (R.MessageText.size() >= 13 && countOK) {
                TSQL& f = *db.PrepareReadSQL(QStringLiteral("select Name from ContactFields where idField=:P0"));
                f.Params()[0].SetAsInteger(R.idField);
                f.ExecQuery();
                QString name = f.Eof() ? QString() : f.Fields(0).AsUTF8String();
                f.Close();
                // Fields numbered 0 to 99 without a stored name take a language text instead:
                // field 3 uses text 253. Other unnamed fields leave the name empty.
                if (name.isEmpty() && R.idField >= 0 && R.idField < 100) name = GetLangStr(250 + R.idField);
                R.TaskText += QStringLiteral("  %1 %2 ").arg(name).arg(count) + GetLangStr(224);
            }
            R.TimeStr = R.MessageText.mid(5);
            // A date that parses is shown in the local format. Otherwise TimeStr keeps the raw
            // text after the count, and StartTime becomes today so that it is never empty.
            R.StartTime = R.MessageText.size() >= 13 ? SchedParseReminderDate(R.TimeStr) : TDateTime();
            if (!R.StartTime.IsEmpty())
                R.TimeStr = DateToStr(R.StartTime);
            else
                R.StartTime = TDateTime::Today();
        }
    }
}

// Needs idEditor, so FillItemData must have run before. An item that was not found has no editor
// and runs nothing on a network database.
bool TReminderScheduler::MayRunForUser(const TReminder& R) {
    // On a shared database another user (or a sync peer) may have written the
    // program and the address: only the item's editor's copy runs them.
    TDB& db = *FReminderDB;
    return !db.NetworkDB() || (R.idEditor != 0 && R.idEditor == db.UserID());
}

// Tries to record the firing for this user and says who holds it. When the claim is lost or fails
// with a database error, the user row is read back: status 1 was fired by another copy, 0 is
// snoozed with the time now in UserShowTime, and a missing or dismissed row is Gone. Errors of
// other types go on to the caller.
TReminderScheduler::TClaim TReminderScheduler::ClaimFiring(TReminder& R, bool Pending, bool CutAddress) {
    TDB& db = *FReminderDB;
    const TDateTime now = TDateTime::Now();
    bool claimed = false;
    try {
        QString cutError;
        claimed = ClaimReminderFiring(db, R.idReminder, Pending, now, CutAddress ? &R.RunProgram : nullptr,
                                      &cutError);
        if (claimed && CutAddress && !cutError.isEmpty()) {
            // Without the cut the mail could go twice: it does not go.
            SchedLog(QStringLiteral("Reminder %1: the address could not be cut, the item is not mailed: %2")
                         .arg(R.idReminder)
                         .arg(cutError));
            R.EMail.clear();
        }
    } catch (const EIBError& e) {
        // A unique-key violation or a lock conflict: another copy holds the claim.
        SchedLog(QStringLiteral("Reminder %1 is claimed elsewhere: %2").arg(R.idReminder).arg(e.Message()));
        claimed = false;
    }
    if (claimed) {
        R.UserShowTime = now;
        return TClaim::Claimed;
    }
    // What the copy that won left: listed as fired, still snoozed, or gone.
    TSQL& q = *db.PrepareReadSQL(
        QStringLiteral("select Status,ShowTime from ReminderUserDataView where idReminder=:P0"));
    q.Params()[0].SetAsInt64(R.idReminder);
    q.ExecQuery();
    TClaim result = TClaim::Gone;
    if (!q.Eof()) {
        const int status = q.Fields(0).AsInteger();
        R.UserShowTime = q.Fields(1).AsDateTime();
        if (status == 1)
            result = TClaim::FiredElsewhere;
        else if (status == 0)
            result = TClaim::StillSnoozed;
    }
    q.Close();
    return result;
}

// Runs only after a successful claim. The reminder is already in the due list and counts itself:
// with 49 due, this one included, a sound plays; with 50 it stays silent, while program and mail
// still go.
void TReminderScheduler::Fire(TReminder& R, bool MayRun) {
    if (FServices.AfterClaim) FServices.AfterClaim(R);
    if (FDueReminders.size() < SchedMaxSounding && FServices.PlaySound) {
        // Type 2 plays its own file only if that exists; otherwise it falls to the default sound,
        // like the other non-zero types. Type 0 is silent.
        if (R.SoundType == 2 && !R.SoundFile.isEmpty() && QFileInfo(R.SoundFile).isFile())
            FServices.PlaySound(R.SoundFile);
        else if (R.SoundType != 0)
            FServices.PlaySound(ProgramDir + QStringLiteral("DefaultSound.wav"));
    }
    if (!R.RunProgram.isEmpty()) {
        if (!MayRun)
            SchedLog(QStringLiteral("Reminder %1: the program of another user's item was not started")
                         .arg(R.idReminder));
        else if (FServices.OpenLink)
            FServices.OpenLink(R.RunProgram);
        else
            OpenLink(R.RunProgram);
    }
    if (!R.EMail.isEmpty()) {
        // The address is copied out and cleared before sending, so the listed reminder no longer
        // carries one even if sending throws.
        const QString to = R.EMail;
        R.EMail.clear();
        const TItemType kind = ItemTypeOfID(R.idTask);
        if (!MayRun)
            SchedLog(QStringLiteral("Reminder %1: another user's item was not mailed").arg(R.idReminder));
        else if ((kind == itTask || kind == itToDo) && FServices.SendItems)
            FServices.SendItems(*FReminderDB, QString::number(R.idTask), to);
    }
}

// Copies all rows and closes the query before any row is handled, because handling them runs
// further statements on the same connection.
std::vector<TReminderScheduler::TRow> TReminderScheduler::ReadRows(TSQL& q) {
    // Columns: reminder, item, field, sound type, sound file, message type,
    // message text, run-program text, user status, remind-in (unused),
    // item kind, user show time, the reminder's own time. NULL reads as 0.
    std::vector<TRow> rows;
    while (!q.Eof()) {
        TRow row;
        row.idReminder = q.Fields(0).AsInt64();
        row.idTask = q.Fields(1).AsInt64();
        row.idField = q.Fields(2).AsInteger();
        row.SoundType = q.Fields(3).AsInteger();
        row.SoundFile = q.Fields(4).AsString();
        row.MessageType = q.Fields(5).AsInteger();
        row.MessageText = q.Fields(6).AsUTF8String();
        row.RunProgram = q.Fields(7).AsString();
        // NULL (pending, never fired for this user) and 0 (snoozed) both read as status 0; this
        // flag alone keeps them apart.
        row.HasStatus = !q.Fields(8).IsNull();
        row.Status = q.Fields(8).AsInteger();
        row.ItemType = q.Fields(10).AsInteger();
        row.UserShowTime = q.Fields(11).AsDateTime();
        row.ShowTime = q.Fields(12).AsDateTime();
        rows.push_back(std::move(row));
        q.Next();
    }
    q.Close();
    return rows;
}

void TReminderScheduler::AddRemindersFromQuery(TSQL& Query, bool Show, bool Focus) {
    AddReminders(ReadRows(Query), Show, Focus);
}

// Takes each row through the same steps: fill, drop or skip, list, claim, show, fire. The depth is
// raised throughout, so a change event caused by the writes made here cannot clear or reload the
// list under the loop.
void TReminderScheduler::AddReminders(const std::vector<TRow>& Rows, bool Show, bool Focus) {
    ++FLoadDepth;
    bool shown = false;
    // Runs on the normal and the failing path alike. A depth left raised would defer every later
    // load and plan. The window flashes once per batch and not once per reminder.
    const auto finish = [&] {
        --FLoadDepth;
        if (shown && FWindow) FWindow->Flash();
    };
    try {
        for (const TRow& row : Rows) {
            auto owned = std::make_unique<TReminder>();
            TReminder& r = *owned;
            r.idReminder = row.idReminder;
            r.idTask = row.idTask;
            r.idField = row.idField;
            r.SoundType = quint8(row.SoundType);
            r.SoundFile = row.SoundFile;
            r.MessageType = quint8(row.MessageType);
            r.MessageText = row.MessageText;
            // Text before the first tab is the program, text after it the mail address; without a
            // tab the whole text is the program.
            const qsizetype tab = row.RunProgram.indexOf(u'\t');
            r.RunProgram = tab < 0 ? row.RunProgram : row.RunProgram.left(tab);
            r.EMail = tab < 0 ? QString() : row.RunProgram.mid(tab + 1).trimmed();
            // Also true for a pending row, whose NULL status reads as 0. The claim below settles
            // it: claimed or fired elsewhere clears the mark, still snoozed sets it.
            r.Snoozed = row.Status == 0;
            r.UserShowTime = row.UserShowTime;
            if (row.HasStatus && row.Status == 2) continue;
            bool drop = false;
            FillItemData(r, row.ItemType, drop);
            if (drop) {
                // The calendar has its reminders off: dismissed for this user, never shown.
                DismissSilently(r.idReminder);
                continue;
            }
            // A reminder of message type 2 shows its own text in place of the item's subject,
            // which therefore has to be filled in first.
            if (r.MessageType == 2 && !r.MessageText.isEmpty()) r.TaskText = r.MessageText;

            // Due: a pending reminder by its own time (a tick may come for a
            // time that was just moved later), a snoozed one by the user's.
            const TDateTime now = TDateTime::Now();
            const bool pending = !row.HasStatus;
            // At 10:00 a pending reminder set for 10:05 is skipped and left to the planner, while
            // one snoozed until 09:55 is due. A row with status 1 is not due: it has fired before
            // and is listed without a new claim.
            const bool due = pending ? row.ShowTime <= now : (row.Status == 0 && row.UserShowTime <= now);
            if (pending && !due) continue;
            // The newest comes first. Ownership passes to the list, but the object itself does not
            // move, so r stays valid until the entry is removed.
            FDueReminders.insert(FDueReminders.begin(), std::move(owned));
            bool fire = false;
            bool mayRun = false;
            if (due) {
                mayRun = MayRunForUser(r);
                switch (ClaimFiring(r, pending, !r.EMail.isEmpty() && mayRun)) {
                case TClaim::Claimed:
                    // Fired: on the active list even when this load shows nothing.
                    fire = true;
                    r.Snoozed = false;
                    break;
                case TClaim::FiredElsewhere:
                    // Listed as fired, without sound, program or mail.
                    r.Snoozed = false;
                    r.EMail.clear();
                    break;
                case TClaim::StillSnoozed:
                    r.Snoozed = true;
                    r.EMail.clear();
                    break;
                case TClaim::Gone:
                    // This destroys the reminder r refers to, so the loop must go on to the next
                    // row without touching r again.
                    RemoveFromDueList(r.idReminder);
                    continue;
                }
            } else {
                // Fired before, or snoozed to a later time: the address was
                // cut by the claim that fired it.
                r.EMail.clear();
            }
            // The reminder is shown before it fires, so it is already in the window when sound,
            // program or mail start.
            if (Show && r.Show(FWindow, Focus, true)) shown = true;
            if (fire) Fire(r, mayRun);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Events deferred during the load are answered by one pass, however many there were. The flag
    // is cleared first, because RemindersChanged can load and come back here.
    if (FLoadDepth == 0 && FReplanPending) {
        FReplanPending = false;
        RemindersChanged();
    }
}

void TReminderScheduler::DismissSilently(qint64 idReminder) {
    DismissReminderSilently(*FReminderDB, idReminder);
}

int TReminderScheduler::ActiveCount() const {
    return int(std::count_if(FDueReminders.begin(), FDueReminders.end(),
                             [](const std::unique_ptr<TReminder>& r) { return !r->Snoozed; }));
}

// Derived from the active count, so the two always add up to the list: five due with three active
// gives two snoozed.
int TReminderScheduler::SnoozedCount() const {
    return int(FDueReminders.size()) - ActiveCount();
}

// Matches by object and not by id, and leaves the window's rows alone, unlike RemoveFromDueList.
// The reminder is destroyed here, so the caller's pointer must not be used afterwards.
void TReminderScheduler::RemoveReminder(const TReminder* Reminder) {
    std::erase_if(FDueReminders, [Reminder](const std::unique_ptr<TReminder>& r) { return r.get() == Reminder; });
}

} // namespace Reminders
