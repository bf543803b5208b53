/*
 * Brings one iCalendar document into the database. The overloads for a file and for the main
 * connection all end in the ImportICalStream that takes a DB, which branches by what the document
 * holds: a lone event or to-do is stored and then opened in its editor, more are imported in bulk
 * after a question. Pairing rows tie a hash of the UID to the local item, so a document opened
 * again updates the item it made before. A lone item is committed before its editor opens, so a
 * cancelled editor is undone by a second write, not by a rollback.
 */
#include "exchange/import/ICalFileImport.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/RowWrites.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/ExclusiveDialog.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/ToDoDlg.h"
#include "ui/foundation/MainServices.h"

#include <QFile>

namespace {

// The reference is to the one static set, built on first use, so SetICalOpenEditors replaces the
// editors for later imports by assigning through it.
TICalOpenEditors& ICalOpenEditors() {
    static TICalOpenEditors editors{
        [](qint64 id) { return EditTaskModal(id, false, true, false, true, false); },
        [](qint64 id) { return ShowToDoDialogModal(id, false, false, true); }};
    return editors;
}

// The invited address as a participant of the item: accepted, or tentative.
void ICalOpenMarkInvited(TBaseTask& Item, bool Accept, const QString& EMail, const QString& Name) {
    if (EMail.isEmpty()) return;
    TParticipantList& parts = Item.Participants();
    TParticipant* p = parts.FindByAddress(EMail);
    // An address already among the participants keeps its name and only changes status; an
    // unlisted one joins as optional.
    if (!p) {
        p = parts.AddNew();
        p->SetEmail(EMail);
        p->SetName(Name);
        p->SetOptional(true);
    }
    p->SetStatus(Accept ? tpsAccepted : tpsTentative);
}


bool ICalOpenEvent(TDB& DB, iCal::TCalendar& Calendar, TSyncInfoList& Rows, bool Accept, const QString& EMail,
                   const QString& Name) {
    // The caller must have checked that there is an event: front() on an empty list is undefined.
    iCal::TCalendarEvent& event = *Calendar.Events.front();
    TCategoryList categories(DB);
    categories.Load();
    TTaskList busy(DB);
    busy.LoadExclusive(GetDefaultCalendar(DB, 0, false, true));
    TTaskList list(DB);
    // The same key as ImportICalEvents builds, so both ways of importing recognise each other's
    // events. Without a RECURRENCE-ID it is the hash of the UID alone; a hash of 0 counts as no
    // key, and such an event is never paired.
    const qint64 remote = TextHash64(event.RecurrenceID + event.UID);
    TTask* task = nullptr;
    TMemoryStream snapshot;
    const qsizetype row = remote != 0 ? Rows.IndexOfSyncInfo(remote, false) : -1;
    if (row >= 0) {
        list.Load(QString::number(Rows.Get(row)->idLocalRecord()));
        if (list.Count() > 0) {
            task = list.Get(0);
            // Taken before the conversion overwrites the task, as the cancel branch below restores
            // from it.
            StoreItemToStream(task, &snapshot);
        }
    }
    const bool isNew = task == nullptr;
    if (isNew) task = list.AddNew();
    int answer = eaNoConflict;
    {
        // The block ends the transaction before the modal editor opens. When the conflict check
        // declines the event, the early return leaves without a commit and nothing is kept.
        TWriteTransaction transaction(DB);
        if (!ICalEventToTask(event, *task, DB, categories, busy, answer, TDateTime(), TDateTime(), false, nullptr))
            return false;
        // Must follow the conversion, which clears the participants and refills them from the
        // document's attendees; a status set earlier would be lost.
        ICalOpenMarkInvited(*task, Accept, EMail, Name);
        list.Store(true, false);
        categories.Store(true);
        // A row is written when there is none, or when the one found led to no item and must point
        // to the new task. A row whose item was loaded already fits and stays as it is.
        if (remote != 0 && (row < 0 || isNew)) {
            if (row < 0)
                Rows.Add(remote, task->idItem(), 0, event.RecurrenceID + u':' + event.UID, QString());
            else
                Rows.Get(row)->SetidLocalRecord(task->idItem());
            Rows.Store(false, true);
        }
        transaction.Commit();
    }
    if (ICalOpenEditors().EditEvent(task->idItem())) return true;
    if (isNew) {
        TTaskList again(DB);
        again.Load(QString::number(task->idItem()));
        // A repeating event was stored as a series, so undoing it takes the whole series.
        if (again.Count() > 0) DeleteTaskEx(again.Get(0), tdmSerie, false, false);
    } else {
        // The import is already committed, so the old state is stored over it as a further change.
        LoadItemFromStream(task, &snapshot);
        task->SetModified(true);
        task->Store(false);
    }
    return false;
}

bool ICalOpenToDo(TDB& DB, iCal::TCalendar& Calendar, TSyncInfoList& Rows, bool Accept, const QString& EMail,
                  const QString& Name) {
    iCal::TCalendarToDo& todo = *Calendar.ToDos.front();
    TCategoryList categories(DB);
    categories.Load();
    TToDoList list(DB);
    // To-dos are keyed by UID alone, without the RECURRENCE-ID that events put in front.
    const qint64 remote = TextHash64(todo.UID);
    TToDo* item = nullptr;
    TMemoryStream snapshot;
    const qsizetype row = remote != 0 ? Rows.IndexOfSyncInfo(remote, false) : -1;
    if (row >= 0) {
        list.Load(QString::number(Rows.Get(row)->idLocalRecord()));
        if (list.Count() > 0) {
            item = static_cast<TToDo*>(list.Get(0));
            StoreItemToStream(item, &snapshot);
        }
    }
    const bool isNew = item == nullptr;
    if (isNew) item = list.AddNew();
    {
        TWriteTransaction transaction(DB);
        // Unlike an event, a to-do passes no conflict check, so there is no refusal to handle. The
        // null row list leaves the item's parent untouched.
        ICalToDoToToDo(todo, *item, DB, categories, false, nullptr, nullptr);
        ICalOpenMarkInvited(*item, Accept, EMail, Name);
        list.Store(true);
        categories.Store(true);
        if (remote != 0 && (row < 0 || isNew)) {
            if (row < 0)
                Rows.Add(remote, item->idItem(), 0, todo.UID, QString());
            else
                Rows.Get(row)->SetidLocalRecord(item->idItem());
            Rows.Store(false, true);
        }
        transaction.Commit();
    }
    if (ICalOpenEditors().EditToDo(item->idItem())) return true;
    if (isNew) {
        list.DeleteItem(item, false, false);
    } else {
        LoadItemFromStream(item, &snapshot);
        item->SetModified(true);
        item->Store(false);
    }
    return false;
}

} // namespace

TICalOpenEditors SetICalOpenEditors(TICalOpenEditors Editors) {
    // The previous editors are copied out before the assignment, so a caller can put them back
    // afterwards.
    TICalOpenEditors old = ICalOpenEditors();
    ICalOpenEditors() = std::move(Editors);
    return old;
}

bool ImportICalStream(TDB& DB, TMemoryStream& Stream, bool Accept, const QString& EMail, const QString& Name) {
    Stream.SetPosition(0);
    // Rows of invitations whose item is gone: such an item is made afresh.
    DeleteStaleSyncInfos(DB, qint32(stImpiCal), 1, 1, true, true);
    iCal::TCalendar calendar;
    const QByteArray& bytes = Stream.Data();
    // Anything else than a calendar is refused before it changes anything.
    if (!bytes.contains("BEGIN:VCALENDAR") && !bytes.contains("begin:vcalendar")) {
        ShowMessageBox(GetLangStr(1106), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    calendar.LoadFromBytes(bytes);
    TSyncInfoList rows(DB, stImpiCal);
    rows.Load(1, 1);
    const int events = int(calendar.Events.size());
    const int todos = int(calendar.ToDos.size());
    if (events == 0 && todos == 0) {
        ShowMessageBox(GetLangStr(6699), QString(), MB_OK);
        return false;
    }
    // Both counts matter: one event together with one to-do fits neither of these lines and goes
    // on to the question.
    if (events == 1 && todos == 0) return ICalOpenEvent(DB, calendar, rows, Accept, EMail, Name);
    if (todos == 1 && events == 0) return ICalOpenToDo(DB, calendar, rows, Accept, EMail, Name);
    if (ShowMessageBox(Format(GetLangStr(1103), {events, todos}), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return false;
    // Shared by both runs, each of which adds the document's bad lines: 3 of them would be
    // reported as 6 without the assignment after the runs.
    TICalImportTally tally;
    // Empty dates set no range, and the null profile makes this a plain import that deletes no
    // items absent from the document. Each run has its own transaction, so events already
    // committed stay when the to-dos are cancelled.
    const int doneEvents = ImportICalEvents(DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, 0, &tally);
    const int doneToDos = ImportICalToDos(DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, 0, &tally);
    // Both runs counted the document's bad lines.
    tally.BadLines = calendar.BadLines;
    const QString leftOut = ICalImportTallyText(tally);
    // A run returns -1 when cancelled. Only two cancelled runs count as nothing imported; with 4
    // events and -1 for the to-dos the summary below shows 4 and 0.
    if (doneEvents < 0 && doneToDos < 0) {
        ShowMessageBox(GetLangStr(1738), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    ShowMessageBox(GetLangStr(1704) + u'\n' + GetLangStr(1706) + u'\n' + CountToText(std::max(doneEvents, 0), 3) +
                       u'\n' + CountToText(std::max(doneToDos, 0), 4) +
                       (leftOut.isEmpty() ? QString() : u'\n' + leftOut),
                   GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    return true;
}

bool ImportICalStream(TMemoryStream& Stream, bool Accept, const QString& EMail, const QString& Name) {
    TDatabase* db = MainDatabase();
    if (!db) {
        LogDiagnosticLine(QStringLiteral("iCalendar"), QStringLiteral("No database is open: the document is left"));
        return false;
    }
    return ImportICalStream(*db, Stream, Accept, EMail, Name);
}

bool ImportICalFile(TDB& DB, const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        LogDiagnosticLine(QStringLiteral("iCalendar"),
                          QStringLiteral("%1 cannot be read: %2").arg(FileName, file.errorString()));
        ShowMessageBox(GetLangStr(1106), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    TMemoryStream stream(file.readAll());
    // A file names no invited address, and with an empty one ICalOpenMarkInvited returns at once,
    // so the false for Accept has no effect.
    return ImportICalStream(DB, stream, false, QString(), QString());
}

bool ImportICalFile(const QString& FileName) {
    TDatabase* db = MainDatabase();
    if (!db) {
        LogDiagnosticLine(QStringLiteral("iCalendar"), QStringLiteral("No database is open: %1 is left").arg(FileName));
        return false;
    }
    return ImportICalFile(*db, FileName);
}
