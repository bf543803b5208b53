// Batch operations on events and to-dos of the calendar module.
#include "modules/calendar/TasksBatch.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/TasksForm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TaskWrites.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

// Runs calendar commands over comma-separated id lists: setting a priority or category, deleting,
// copying, cutting and pasting events and to-dos. The id text is parsed, and split by kind where
// events and to-dos need different loading or write calls. Column changes first widen the ids to
// whole series and borrow the missing occurrences into the caller's list for the length of the
// command; deleting borrows missing events in the same way. Copy writes text and one binary stream
// for each kind present, which paste reads back, moves to the target date and stores. The choice
// dialog and the Shift test can be replaced through the one static hook object returned here.
TBatchPrompts& BatchPrompts() {
    static TBatchPrompts Prompts;
    return Prompts;
}

namespace {

// Throws instead of returning null, so the caller needs no test. CopyItemsToClipboard uses it
// because it is given no list; the other commands take the database from theirs.
TDB& MainDB() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("No database"));
    return static_cast<TDB&>(*db);
}

// Drops parts that are empty, not a number, too large for 64 bits or zero, but keeps order and
// duplicates: "7, x,0,7" gives 7 and 7. Callers that need each id once must see to it themselves.
QList<qint64> ParseIDs(const QString& IDs) {
    QList<qint64> out;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && id != 0) out << id;
    }
    return out;
}

// An empty list gives an empty string, which the callers test before they load or delete.
QString JoinIDs(const QList<qint64>& IDs) {
    QStringList parts;
    parts.reserve(IDs.size());
    for (qint64 id : IDs) parts << QString::number(id);
    return parts.join(u',');
}

// Ids of one kind among a list.
QString IDsOfKind(const QString& IDs, TItemType Kind) {
    // The kind is worked out from the id itself, so the split needs neither the list nor a query
    // and also works for items that are not loaded.
    QList<qint64> out;
    for (qint64 id : ParseIDs(IDs))
        if (ItemTypeOfID(id) == Kind) out << id;
    return JoinIDs(out);
}

// The list's id index answers as the search from the end would (the last
// entry under an id); it is built once and kept up to date by the list, so
// a command over a whole series looks each id up without a pass over the
// list per id. The index holds no entry for id -1.
TBaseTask* FindInList(TBaseTaskList& List, qint64 ID) {
    if (ID != -1) return static_cast<TBaseTask*>(List.FindItem(ID));
    const qsizetype i = List.IndexOfItem(ID);
    return i >= 0 ? List.Get(i) : nullptr;
}

bool AskChoice(const QString& Caption, const QString& Prompt, const QStringList& Choices, int& Choice,
               bool ApplyToAll) {
    // Choice carries the preselected entry in and the answer out. An answer of 100 or more means
    // that the box for all series was ticked; DeleteCalendarItems takes the two apart, so a hook
    // has to answer in the same form.
    if (BatchPrompts().AskChoice) return BatchPrompts().AskChoice(Caption, Prompt, Choices, Choice, ApplyToAll);
    return ShowRadioChoiceDialog(Caption, Prompt, Choices, Choice, ApplyToAll);
}

bool ShiftHeld() {
    if (BatchPrompts().ShiftHeld) return BatchPrompts().ShiftHeld();
    // Asks the system for the keys held at this moment, not for the state at the last event Qt has
    // processed.
    return QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// The update of one column over every listed event and to-do, in write
// transaction 1, recorded as one modify group.
void SetItemsColumn(const QString& IDs, TBaseTaskList& List, TTaskColumn Column, int Value,
                    TUndoStack* UndoStack) {
    // Has to live until the end of the function: its destructor takes the borrowed occurrences out
    // of the list again, and both the undo record and the loop at the end look items up there.
    TSeriesCompletion series(List, IDs);
    const QString all = series.IDs();
    if (all.isEmpty()) return;
    TDB& db = List.DB();
    const QString events = IDsOfKind(all, itTask);
    const QString todos = IDsOfKind(all, itToDo);
    // Recorded before the column is written and before the held objects change, while the items
    // still carry their old values.
    if (UndoStack) UndoStack->AddItems(all, List, TItemAction::iaModify);
    SetTasksColumn(db, events, todos, Column, Value);
    // The held objects follow the rows, so a later store keeps the value.
    for (qint64 id : ParseIDs(all))
        if (TBaseTask* item = FindInList(List, id)) {
            // Every column other than Priority ends up in the category branch, so a new column
            // needs a branch of its own here.
            if (Column == TTaskColumn::Priority) item->SetPriority(Value);
            else item->Category().SetidCategory(Value);
            // The row already holds the value, so the object must not stay marked as changed
            // because of the setter.
            item->SetModified(false);
        }
}

} // namespace

// Looks at items held by the list; to-dos, single events and ids the list does not hold add
// nothing. The set names each master once, in ascending order: occurrences 12 and 13 of master 10
// give "10".
QString GetSeriesParentIDs(TBaseTaskList& List, const QString& IDs) {
    std::set<qint64> parents;
    for (qint64 id : ParseIDs(IDs)) {
        auto* e = dynamic_cast<TTask*>(FindInList(List, id));
        if (e && e->Repeating() > 0 && e->idParent() != 0) parents.insert(e->idParent());
    }
    return JoinIDs(QList<qint64>(parents.begin(), parents.end()));
}

// The given ids keep their order and the other members of their series follow. With 12 given from
// a series whose query returns 11, 12 and 13, the result is 12,11,13. A series is recognised
// through an item the list holds, so an id missing from the list stays in the result but brings no
// series with it.
TSeriesCompletion::TSeriesCompletion(TBaseTaskList& List, const QString& IDs) : FList(List) {
    QList<qint64> ids = ParseIDs(IDs);
    const QString masters = GetSeriesParentIDs(List, IDs);
    if (!masters.isEmpty()) {
        QSet<qint64> listed(ids.begin(), ids.end());
        // Read from the database, since the list may hold just some of the occurrences.
        const QList<qint64> children = ParseIDs(GetSerieChildIDs(List.DB(), masters, false));
        QList<qint64> missing;
        for (qint64 id : children) {
            if (listed.contains(id)) continue;
            listed.insert(id);
            ids << id;
            if (!FindInList(List, id)) missing << id;
        }
        if (!missing.isEmpty()) {
            // Relies on Load appending: the entries from the old count onwards are the borrowed
            // ones. Their ids are kept, not their positions, because positions can shift before
            // the destructor runs.
            const qsizetype before = List.Count();
            List.Load(JoinIDs(missing), ItemTypeSetOf(itTask));
            for (qsizetype i = before; i < List.Count(); ++i) FLoaded << QString::number(List.Get(i)->idItem());
        }
    }
    FIDs = JoinIDs(ids);
}

// Removes just what the constructor loaded and passes over entries that have gone in the meantime.
// The list must outlive this object, and pointers to borrowed items must not be used afterwards.
TSeriesCompletion::~TSeriesCompletion() {
    for (const QString& id : FLoaded) {
        const qsizetype i = FList.IndexOfItem(id.toLongLong());
        if (i >= 0) FList.Delete(i);
    }
}

void SetItemsPriority(const QString& IDs, TBaseTaskList& List, int Priority, TUndoStack* UndoStack) {
    // Values outside the range are pulled to its nearest end, so 5 is stored as 3.
    SetItemsColumn(IDs, List, TTaskColumn::Priority, std::clamp(Priority, -3, 3), UndoStack);
}

void SetItemsCategory(const QString& IDs, TBaseTaskList& List, qint32 idCategory, TUndoStack* UndoStack) {
    SetItemsColumn(IDs, List, TTaskColumn::Category, idCategory, UndoStack);
}

// Returns false when the user declines or nothing is editable, and true once the deletions have
// run. The read-only, invitation and plain delete questions come before any write; the question
// about a series comes inside the loop, when its first event is reached.
bool DeleteCalendarItems(TBaseTaskList& List, const QString& EditableIDs, const QString& AllIDs) {
    // Read before any message box opens, so letting go of Shift while answering does not change
    // where the items go.
    const bool toTrash = !ShiftHeld();
    QList<qint64> editable = ParseIDs(EditableIDs);
    const QList<qint64> all = ParseIDs(AllIDs);
    bool askedReadOnly = false;
    // Compared as sets, so a different order or a repeated id does not count as a read-only item.
    if (QSet<qint64>(editable.begin(), editable.end()) != QSet<qint64>(all.begin(), all.end())) {
        if (editable.isEmpty()) {
            ShowMessageBox(GetLangStr(840), GetLangStr(81), MB_ICONWARNING | MB_OK);
            return false;
        }
        if (ShowMessageBox(GetLangStr(245), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES) return false;
        // The user has now agreed to delete the editable rest, so the plain confirmation further
        // down is left out.
        askedReadOnly = true;
    }
    TDB& db = List.DB();
    // The events held by the list or loaded for the command.
    QList<qint64> missing;
    // To-dos are not loaded, as they are deleted by id at the end.
    for (qint64 id : editable)
        if (ItemTypeOfID(id) == itTask && !FindInList(List, id)) missing << id;
    QStringList loaded;
    if (!missing.isEmpty()) {
        const qsizetype before = List.Count();
        List.Load(JoinIDs(missing), ItemTypeSetOf(itTask));
        for (qsizetype i = before; i < List.Count(); ++i) loaded << QString::number(List.Get(i)->idItem());
    }
    // Takes the borrowed events out of the list on every way out, early returns and exceptions
    // included. It is declared before the transaction and so destroyed after it: the write is
    // finished or undone while the events are still in the list.
    struct TUnload {
        TBaseTaskList& List;
        QStringList& IDs;
        ~TUnload() {
            for (const QString& id : IDs) {
                const qsizetype i = List.IndexOfItem(id.toLongLong());
                if (i >= 0) List.Delete(i);
            }
        }
    } unload{List, loaded};

    // The participants to tell.
    QSet<qint64> cancellations;
    // Collected before the transaction opens, because the result decides whether there is a shared
    // one: a single cancellation switches the whole command to separate transactions.
    for (qint64 id : editable) {
        TBaseTask* item = FindInList(List, id);
        if (!item || item->idItem() == 0) continue;
        if (AskSendInvitations(item, false) == 6) cancellations.insert(id);
    }
    // Series masters first.
    std::stable_partition(editable.begin(), editable.end(), [&List](qint64 id) {
        // A master is its own parent. With master 10, the order 12,10,13 becomes 10,12,13, so the
        // series question is asked on the master and its answer covers the occurrences after it.
        auto* e = dynamic_cast<TTask*>(FindInList(List, id));
        return e && e->Repeating() > 0 && e->idParent() == e->idItem();
    });
    bool plain = false, events = false;
    QSet<qint64> seriesSeen;
    for (qint64 id : editable) {
        // Sorts the items by who asks about them: to-dos and single events need the plain
        // confirmation, while a repeating event is covered by the question about its series.
        if (ItemTypeOfID(id) == itToDo) {
            plain = true;
            continue;
        }
        events = true;
        auto* e = dynamic_cast<TTask*>(FindInList(List, id));
        if (!e || e->Repeating() == 0) plain = true;
        else seriesSeen.insert(e->idParent());
    }
    if (plain && !askedReadOnly &&
        ShowMessageBox(GetLangStr(events ? 835 : 1911), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) != IDYES)
        return false;
    const bool shared = cancellations.isEmpty();
    // The box that applies one answer to all series is offered when more than one series is
    // involved.
    const bool severalSeries = seriesSeen.size() > 1;
    // With cancellations each deletion runs in a transaction of its own.
    std::optional<TWriteTransaction> tr;
    if (shared) tr.emplace(db);
    try {
        std::map<qint64, int> answers;
        int previous = 0;
        int applyToAll = -1;
        for (qint64 id : editable) {
            if (ItemTypeOfID(id) != itTask) continue;
            auto* e = dynamic_cast<TTask*>(FindInList(List, id));
            if (!e) continue;
            int mode = tdmThis;
            if (e->Repeating() > 0) {
                const qint64 serie = e->idParent();
                auto known = answers.find(serie);
                // One answer per series. After "whole series" the remaining occurrences need no
                // further work; the other answers are applied to each listed occurrence without
                // asking again.
                if (known != answers.end()) {
                    if (known->second == tdmSerie) continue;
                    mode = known->second;
                } else if (applyToAll >= 0) {
                    // The ticked answer holds for every later series of the command.
                    mode = applyToAll;
                    answers[serie] = mode;
                } else {
                    // Preselects the answer given for the series before.
                    int choice = previous;
                    const QString prompt = GetLangStr(954).replace(QStringLiteral("%s"), e->Title().left(30));
                    if (!AskChoice(GetLangStr(82), prompt, GetLangStrItems(955), choice, severalSeries)) {
                        // Nothing of the command's shared transaction is kept.
                        if (tr) tr->Rollback();
                        return false;
                    }
                    // The answer 102 is taken apart into ticked and mode 2. The mode is then used
                    // directly as a tdm value, so the order of the choices must match those
                    // constants.
                    const bool ticked = choice >= 100;
                    mode = std::clamp(choice % 100, 0, 2);
                    if (ticked) applyToAll = mode;
                    previous = mode;
                    answers[serie] = mode;
                }
                if (mode == tdmFollowing) {
                    // Everything from the master onwards is the whole series. The stored answer is
                    // changed too, so that later occurrences of the series are skipped.
                    if (e->idParent() == e->idItem()) {
                        mode = tdmSerie;
                        answers[serie] = tdmSerie;
                    } else {
                        // The series ends the day before this occurrence.
                        auto* master = dynamic_cast<TTask*>(FindInList(List, serie));
                        std::unique_ptr<TTaskList> own;
                        if (!master) {
                            // The master may lie outside the loaded list. This list owns the
                            // loaded object and has to stay alive until the rule is stored; when
                            // no row is found, the rule is left alone.
                            own = std::make_unique<TTaskList>(db);
                            own->Load(QString::number(serie));
                            master = own->Count() ? own->Get(0) : nullptr;
                        }
                        if (master) {
                            TTaskRepeatInfo& rule = master->RepeatInfo();
                            // Dropping the time first makes this a whole day: a start of 100.5
                            // gives 99.
                            const TDateTime dayBefore(std::floor(e->StartTime().Value()) - 1);
                            // The end is moved forward in time, not back. An end date of 105
                            // becomes 99 for the occurrence at 100.5; when the one at 107.5
                            // follows, 99 is not later than its start and the rule stays as it is.
                            const bool endsLater = rule.RepeatEndType() != retDate ||
                                                   rule.EndDate().Value() > e->StartTime().Value();
                            if (endsLater) {
                                rule.SetRepeatEndType(retDate);
                                rule.SetEndDate(dayBefore);
                                master->SetLastChanged(TDateTime::Now());
                                // Joins the command's transaction when it holds one.
                                TWriteTransaction own(db);
                                // The transaction hides the list pointer of the same name in this
                                // block. Rule and master are stored together under it.
                                rule.StoreInfo();
                                master->Store(true);
                                own.Commit();
                            }
                        }
                    }
                }
            }
            const bool cancel = cancellations.contains(id);
            // Declared outside the condition so that it lasts through DeleteTaskEx, and inside the
            // loop so that it ends with this event.
            TListenerHandle cancelHook;
            if (cancel)
                cancelHook = List.OnCancel.Connect([](TVexaItem& Item) {
                    if (auto* main = ShellMainWindow()) main->CancelTask(Item);
                });
            // Done before the deletion, while the event can still supply its ids.
            if (e->GoogleMeeting().startsWith(QStringLiteral("http"))) {
                if (TasksFormParts().RemoveGoogleMeetLink)
                    TasksFormParts().RemoveGoogleMeetLink(db, e->idItem(), e->idCalendar());
                else if (TasksFormParts().AddGoogleMeetLink)
                    TasksFormParts().AddGoogleMeetLink(e->idItem());
            }
            DeleteTaskEx(e, mode, toTrash, shared);
        }
        if (tr) tr->Commit();
    } catch (...) {
        // Undoes the events of the shared transaction before the caller sees the exception.
        // Without a shared transaction there is nothing to undo here.
        if (tr) tr->Rollback();
        throw;
    }
    // The to-dos follow once the events are committed, outside their transaction.
    const QString todos = IDsOfKind(JoinIDs(editable), itToDo);
    if (!todos.isEmpty()) DeleteToDos(db, todos, toTrash);
    return true;
}

// Works on fresh copies from the database, so the category change below does not touch the
// caller's items. Returns true when at least one item was loaded and each binary format needed was
// placed.
bool CopyItemsToClipboard(const QString& IDs) {
    TDB& db = MainDB();
    TTaskList events(db);
    TToDoList todos(db);
    const QString eventIDs = IDsOfKind(IDs, itTask);
    const QString todoIDs = IDsOfKind(IDs, itToDo);
    if (!eventIDs.isEmpty()) events.Load(eventIDs);
    if (!todoIDs.isEmpty()) {
        todos.Load(todoIDs);
        todos.LoadAssignees();
    }
    events.LoadCategories();
    todos.LoadCategories();
    // A copied item keeps only a plain category.
    for (TBaseTaskList* list : {static_cast<TBaseTaskList*>(&events), static_cast<TBaseTaskList*>(&todos)})
        for (qsizetype i = 0; i < list->Count(); ++i)
            if (list->Get(i)->Category().Type() != ctCategory) list->Get(i)->Category().SetidCategory(0);
    // The separator appears just when both kinds are present; two events and a to-do give two
    // event texts, the dashed line and the to-do's text.
    QString text;
    for (qsizetype i = 0; i < events.Count(); ++i) text += events.Get(i)->GetFullText() + QStringLiteral("\n");
    if (events.Count() > 0 && todos.Count() > 0)
        text += QStringLiteral("\n-------------------------\n\n");
    for (qsizetype i = 0; i < todos.Count(); ++i) text += todos.Get(i)->GetFullText() + QStringLiteral("\n");
    // Cleared once at the start; the text and up to two item formats then join one another, so
    // that a mixed selection can be pasted whole.
    ClearClipboard();
    SetClipboardText(text, false);
    bool placed = true;
    if (events.Count() > 0) {
        events.LoadAttachments(true);
        events.LoadNonTextLinks();
        TMemoryStream stream;
        events.StoreToStream(stream);
        placed = PutClipboardData(stream.Data(), CF_VexaTask, false);
    }
    // Skipped when placing the events failed, and the function then returns false, which keeps a
    // cut from deleting anything.
    if (placed && todos.Count() > 0) {
        // Parents before their children, so a paste can rebuild the tree.
        todos.SortByLevel(false);
        todos.LoadAttachments(true);
        todos.LoadNonTextLinks();
        TMemoryStream stream;
        todos.StoreToStream(stream);
        placed = PutClipboardData(stream.Data(), CF_VexaToDo, false);
    }
    return placed && (events.Count() > 0 || todos.Count() > 0);
}

// Copies all the ids but deletes the editable ones. Nothing is deleted unless the copy succeeded;
// with nothing editable it returns false, though the copy stays on the clipboard.
bool CutCalendarItems(TTaskList& List, const QString& AllIDs, const QString& EditableIDs) {
    if (AllIDs.isEmpty() || !CopyItemsToClipboard(AllIDs) || EditableIDs.isEmpty()) return false;
    List.DeleteTasks(IDsOfKind(EditableIDs, itTask), false);
    const QString todos = IDsOfKind(EditableIDs, itToDo);
    if (!todos.isEmpty()) DeleteToDos(List.DB(), todos, false);
    // The rows are gone by now; this brings the caller's list into line with the database.
    for (qint64 id : ParseIDs(EditableIDs)) {
        const qsizetype i = List.IndexOfItem(id);
        if (i >= 0) List.Delete(i);
    }
    return true;
}

// Returns the new ids through NewIDs, to-dos before events. With an empty TargetDate the items
// keep their dates. To-dos are each set to the target on their own, while events move as a group
// and keep their distances.
void PasteItems(QString& NewIDs, bool DateOnly, TDateTime TargetDate, TCategoryList* Categories,
                TBaseTaskList& List, qint32 idCalendar, TUndoStack* UndoStack) {
    NewIDs.clear();
    TDB& db = List.DB();
    TTaskList events(db);
    auto todos = std::make_unique<TToDoList>(db);
    const QByteArray todoData = GetClipboardData(CF_VexaToDo);
    const QByteArray eventData = GetClipboardData(CF_VexaTask);
    // A stream that cannot be read ends the paste before anything is written.
    if (!todoData.isEmpty()) {
        TMemoryStream s(todoData);
        todos->LoadFromStream(s);
    }
    if (!eventData.isEmpty()) {
        TMemoryStream s(eventData);
        events.LoadFromStream(s);
    }
    if (Categories) Categories->Load();
    // To-dos that came inside the event stream are pasted as to-dos.
    for (qsizetype i = events.Count() - 1; i >= 0; --i) {
        // Read through the base list, because an entry may be a to-do and the events list's own
        // Get hands out TTask pointers. Going from the end keeps the remaining positions valid
        // after a deletion.
        TBaseTask* item = static_cast<TBaseTaskList&>(events).Get(i);
        if (item->OwnKind() != itToDo) continue;
        todos->AddNew()->Assign(*item, false);
        events.Delete(i);
    }
    QList<qint64> newIDs;
    // A target without a time part names just a day, and the items then keep their own time of
    // day.
    const bool hasTime = !TargetDate.IsEmpty() && !TargetDate.TimePart().IsEmpty();
    if (todos->Count() > 0) {
        TToDoList* target = todos.get();
        if (UndoStack) UndoStack->RegisterList(*target);
        const qint32 defaultList = GetDefaultToDoList(db, 0, false, true);
        for (qsizetype i = 0; i < target->Count(); ++i) {
            TToDo* t = target->Get(i);
            if (!TargetDate.IsEmpty()) {
                // Taken before the start changes. A to-do from 100.25 to 102.25 pasted on day 200
                // runs from 200.25 to 202.25, or from 200 to 202 with DateOnly. Without a start
                // this difference means nothing: a to-do with just a due date has that date moved,
                // and one with neither gets the target as both.
                const double duration = t->EndTime().Value() - t->StartTime().Value();
                const bool hadStart = !t->StartTime().IsEmpty();
                if (hadStart || t->EndTime().IsEmpty()) {
                    const TDateTime start = hasTime ? TargetDate
                                                    : TDateTime(std::floor(TargetDate.Value()) +
                                                                t->StartTime().TimePart().Value());
                    t->SetStartTime(DateOnly ? start.DatePart() : start);
                    t->SetEndTime(hadStart ? TDateTime(t->StartTime().Value() + duration) : t->StartTime());
                } else {
                    const TDateTime end = hasTime ? TargetDate
                                                  : TDateTime(std::floor(TargetDate.Value()) +
                                                              t->EndTime().TimePart().Value());
                    t->SetEndTime(DateOnly ? end.DatePart() : end);
                }
            }
            // The list the to-do came from may no longer exist or be visible in this view; the
            // default list then takes its place.
            const bool listExists =
                t->idList() != 0 &&
                db.ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoListEditView where idToDoList=:P0"),
                                      qint64(t->idList())) > 0;
            if (!listExists) t->SetidList(defaultList);
            // Set after the dates, since the item model refuses the flag for a to-do without start
            // and due.
            t->SetShowInSchedule(true);
            if (Categories) Categories->AddCategory(t->Category());
        }
        target->Store(false);
        for (qsizetype i = 0; i < target->Count(); ++i) newIDs << target->Get(i)->idItem();
    }
    // Events: moved by the distance of the earliest start to the target.
    double anchor = 0;
    // Marks that the first start has been taken, since the initial zero would otherwise pass for
    // the earliest one.
    bool anchored = false;
    for (qsizetype i = 0; i < events.Count(); ++i) {
        const double s = events.Get(i)->StartTime().Value();
        if (!anchored || s < anchor) anchor = s;
        anchored = true;
    }
    std::vector<TTask*> added;
    for (qsizetype i = 0; i < events.Count(); ++i) {
        TTask* e = events.Get(i);
        if (!TargetDate.IsEmpty()) {
            // With starts at 100.375 and 101.5, the day 200 shifts both by 100, to 200.375 and
            // 201.5. A target of 200.5 shifts them by 100.125, to 200.5 and 201.625. All-day
            // events move by whole days so that they stay on midnight.
            double shift = (e->AllDay() || !hasTime) ? std::floor(TargetDate.Value()) - std::floor(anchor)
                                                    : TargetDate.Value() - anchor;
            // With DateOnly, timed events move by whole days too and keep their time of day.
            if (DateOnly && !e->AllDay()) shift = std::floor(TargetDate.Value()) - std::floor(anchor);
            const double duration = e->EndTime().Value() - e->StartTime().Value();
            e->SetStartTime(TDateTime(e->StartTime().Value() + shift));
            e->SetEndTime(TDateTime(e->StartTime().Value() + duration));
            // The reminders keep their lead time before the moved event.
            if (e->HasReminders()) e->Reminders().ChangeTime(shift);
        }
        // The event keeps its calendar if the open calendar window knows it; otherwise, or with no
        // window open, it goes to idCalendar.
        TTasksForm* form = TTasksForm::Live();
        const bool known = form && form->View().Calendars().IndexOfCalendar(qint64(e->idCalendar())) >= 0;
        if (!known) e->SetidCalendar(idCalendar);
        // Needs the moved times and the final calendar, so it comes after both. A refusal leaves
        // out this one event and the paste goes on with the next.
        if (!CheckBusyConflicts(e->StartTime(), e->EndTime(), e->Exclusive(), e->AllDay(), e, e->idCalendar()))
            continue;
        // A copied occurrence or master is pasted as a single event, not as part of a series.
        e->SetRepeating(0);
        // The new event belongs to the caller's list, as the list read from the clipboard ends
        // with this function.
        TBaseTask* copy = List.AddNew(itTask);
        copy->Assign(*e, false);
        added.push_back(static_cast<TTask*>(copy));
        if (Categories) Categories->AddCategory(e->Category());
    }
    // The categories the pasted items brought go in with the events.
    if (!added.empty() || (Categories && !newIDs.isEmpty())) {
        // Categories and events are committed together, so a failure while storing keeps neither.
        // At this point newIDs holds just to-dos, whose new categories must be stored even when no
        // event was added.
        TWriteTransaction tr(db);
        if (Categories) Categories->Store(true);
        for (TTask* e : added)
            e->Store(true);
        tr.Commit();
        // Ids and undo entries are taken after the commit, so they cover events that were really
        // stored.
        for (TTask* e : added) {
            newIDs << e->idItem();
            if (UndoStack) UndoStack->AddStored(*e);
        }
    }
    NewIDs = JoinIDs(newIDs);
}
