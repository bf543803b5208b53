/*
 * Reads and writes calendar rows over the main database connection and works out what else must
 * move when an item gets new times. TasksDB() raises when no database is open, so functions that
 * may run without one test the connection first, while the plain readers need it open. Query
 * results are copied into local values and the query is closed before they are used.
 * ChangeItemTime takes the connection from the item's own list; it either shifts the stored rows
 * of a series in one transaction or adjusts just the item's reminders and repeat rule.
 */
#include "modules/calendar/TasksData.h"
#include "core/items/RowWrites.h"
#include "modules/calendar/TasksForm.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/CalendarServices.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TaskWrites.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/MainServices.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/undo/UndoStack.h"


namespace {

// Called back by the stop-threads event, which can come while the module has no undo stack.
void TasksDataResetUndo() {
    if (TasksModule::ModuleUndoStack) TasksModule::ModuleUndoStack->Reset();
}

void TasksDataShowError(const QString& Text) {
    ShowMessageBox(Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

} // namespace

TDB& TasksDB() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The database is closed"));
    return *db;
}

bool TasksDBConnected() {
    TDatabase* db = MainDatabase();
    return db && db->Connected();
}

bool TasksWriteTransactionOpen() {
    // The connection test has to come first, because TasksDB() raises on a closed database; here
    // that case just gives false.
    return TasksDBConnected() && TasksDB().InTransaction(1);
}

bool TasksNetworkDB() {
    return TasksDBConnected() && TasksDB().NetworkDB();
}

void TasksRegisterAlert(void (*Proc)(const QString& EventName)) {
    if (TDatabase* db = MainDatabase()) db->AddEventAlert(QStringLiteral("TASK,CATEGORY,REMINDER,CALENDAR"), Proc);
}

TUndoStack* TasksCreateUndoStack() {
    // The callback resets the stack held in TasksModule::ModuleUndoStack, so the stack returned
    // here is reached only once it is stored there.
    TDBEvents::RegisterEvent(dbeStopThreads, &TasksDataResetUndo);
    return new TUndoStack(TasksDB());
}

TTasksViewRow ReadTasksViewRow() {
    TTasksViewRow row;
    TSQL& q = *TasksDB().ExecReadSQL(
        QStringLiteral("select TasksViewMode,TasksTimeScale,TasksWVTimeScale,TasksHideCompl from ParamView"));
    // With no row in ParamView the defaults of the struct stand: mode 0, both scales 4, completed
    // items shown.
    if (!q.Eof()) {
        row.Mode = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
        if (!q.Fields(1).IsNull()) row.DayScale = q.Fields(1).AsInteger();
        if (!q.Fields(2).IsNull()) row.WeekScale = q.Fields(2).AsInteger();
        row.HideCompleted = !q.Fields(3).IsNull() && q.Fields(3).AsInteger() == 1;
    }
    q.Close();
    return row;
}

void WriteTasksViewRow(const TTasksViewRow& Row) {
    TDB& db = TasksDB();
    WriteDatabaseParams(db, {{"TasksViewMode", Row.Mode},
                             {"TasksTimeScale", Row.DayScale},
                             {"TasksWVTimeScale", Row.WeekScale},
                             {"TasksHideCompl", Row.HideCompleted ? 1 : 0}});
}

TDateTime TasksItemDate(qint64 ID) {
    TDB& db = TasksDB();
    // Each later query runs only while the date is still empty, so an event costs one query and a
    // to-do with nothing but a due time costs three.
    TDateTime date = db.ReadFieldAsDateTime(QStringLiteral("select StartTime from TaskEditView where idTask=:P0"), ID);
    if (date.IsEmpty())
        date = db.ReadFieldAsDateTime(QStringLiteral("select StartTime from ToDoEditView where idToDo=:P0"), ID);
    if (date.IsEmpty())
        date = db.ReadFieldAsDateTime(QStringLiteral("select EndTime from ToDoEditView where idToDo=:P0"), ID);
    return date;
}

std::vector<qint64> TasksAttachmentOwners() {
    std::vector<qint64> ids;
    TSQL& q = *TasksDB().ExecReadSQL(QStringLiteral("select distinct idParent from Attachments order by idParent"));
    while (!q.Eof()) {
        ids.push_back(q.Fields(0).AsInt64());
        q.Next();
    }
    q.Close();
    return ids;
}

qint32 TasksDefaultCalendar(qint32 idAccount) {
    return GetDefaultCalendar(TasksDB(), idAccount, false, true);
}

// Returns true when the times may be used, and also when no database is connected. Item may be
// null, in which case id 0 is passed on. Exclusive events are counted whatever the new item is;
// plain overlaps matter only when the item itself is exclusive. At most one message is shown.
bool CheckBusyConflicts(TDateTime Start, TDateTime End, bool Exclusive, bool AllDay, TBaseTask* Item,
                        qint32 idCalendar) {
    if (!TasksDBConnected()) return true;
    TDB& db = TasksDB();
    const qint64 id = Item ? Item->idItem() : 0;
    if (CountExclusiveTasks(db, Start, End, id, AllDay, idCalendar) > 0) {
        TasksDataShowError(GetLangStr(890));
        return false;
    }
    if (Exclusive && CountOverlappingTasks(db, Start, End, id, AllDay, idCalendar) > 0) {
        TasksDataShowError(GetLangStr(891));
        return false;
    }
    return true;
}

// Returns -1 when the user cancels, 0 when just this item is concerned, and 1 or 2 when stored
// rows of its series were shifted. Item must still hold its old times on entry, as the shifts are
// measured from them. On 0 the item's own start and end are not set here.
int ChangeItemTime(TBaseTask* Item, TDateTime NewStart, TDateTime NewEnd, TUndoStack* UndoStack,
                   bool InTransaction) {
    auto* event = dynamic_cast<TTask*>(Item);
    const bool timesDiffer = Item->StartTime() != NewStart || Item->EndTime() != NewEnd;
    if (event && event->Repeating() == 1 && timesDiffer) {
        int choice = 0;
        const QString prompt = GetLangStr(957).replace(QStringLiteral("%s"), ShortenText(event->Title(), 30));
        QStringList choices;
        for (int i = 0; i < 3; ++i) choices << GetLangStrItem(955, i);
        if (!ShowRadioChoiceDialog(GetLangStr(956), prompt, choices, choice, false)) return -1;
        if (choice == 1 || choice == 2) {
            TDB& db = Item->List().DB();
            const qint64 master = event->idParent();
            const bool isMaster = master == event->idItem();
            // Start and end shift separately, in days, so a changed length reaches the whole
            // selection: 10:00-11:00 moved to 11:30-13:00 gives 0.0625 and about 0.0833.
            const double startShift = NewStart - Item->StartTime();
            const double endShift = NewEnd - Item->EndTime();
            struct TRow {
                qint64 ID;
                TDateTime Start, End;
            };
            std::vector<TRow> rows;
            {
                // From the master onwards means the whole series, so choice 1 on the master
                // selects the same rows as choice 2.
                const bool following = choice == 1 && !isMaster;
                TSQL& q = *db.PrepareReadSQL(
                    following ? QStringLiteral("select idTask,StartTime,EndTime from TaskEditView where idParent=:P0 "
                                               "and StartTime>=:P1 and Repeating<>2")
                              : QStringLiteral("select idTask,StartTime,EndTime from TaskEditView where idParent=:P0 "
                                               "and Repeating<>2"));
                q.Params()[0].SetAsInt64(master);
                if (following) q.Params()[1].SetAsDateTime(Item->StartTime());
                q.ExecQuery();
                while (!q.Eof()) {
                    rows.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsDateTime(), q.Fields(2).AsDateTime()});
                    q.Next();
                }
                q.Close();
            }
            TWriteTransaction tr(db);
            QStringList ids;
            QList<TEventTimes> times;
            for (const TRow& r : rows) {
                ids << QString::number(r.ID);
                times.append({r.ID, r.Start + startShift, r.End + endShift});
            }
            SetEventsTimes(db, times);
            TTaskList moved(db);
            if (!ids.isEmpty()) moved.Load(ids.join(QLatin1Char(',')));
            if (UndoStack && !ids.isEmpty())
                UndoStack->AddItems(ids.join(QLatin1Char(',')), moved, TItemAction::iaModify);
            // The master is in this list only if its own row was shifted; otherwise the rule keeps
            // its start date.
            if (auto* m = dynamic_cast<TTask*>(moved.FindItem(master))) {
                m->RepeatInfo().Load();
                m->RepeatInfo().SetStartDate(m->RepeatInfo().StartDate() + startShift);
                // Only the rule row: storing the whole rule would write the rows again.
                m->RepeatInfo().StoreInfo();
            }
            tr.Commit();
            return choice;
        }
    }
    // This item alone: its reminders move with it.
    const double shift = NewStart - Item->CalendarStartTime();
    if (shift != 0 && Item->HasReminders())
        for (qsizetype i = 0; i < Item->Reminders().Count(); ++i) {
            TReminder* r = Item->Reminders().Get(i);
            // A reminder without a time is skipped, since adding the shift would turn the empty
            // value into a date. One at 8:45 with a shift of 1 goes to 8:45 the next day.
            if (!r->Time().IsEmpty()) r->SetTime(r->Time() + shift);
        }
    // A repeating to-do's rule starts from its new day, so that the next
    // instance follows the move.
    if (auto* todo = dynamic_cast<TToDo*>(Item); todo && todo->IsRepeating()) {
        TToDoRepeatInfo& rule = todo->GetRepeatInfo();
        rule.Load();
        // A to-do without a start has just a due time, so the new end supplies the day.
        rule.SetStartDate((Item->StartTime().IsEmpty() ? NewEnd : NewStart).DatePart());
        rule.Store(InTransaction);
    }
    return 0;
}
