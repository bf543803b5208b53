/*
 * Models to-dos with their dates, tree, completion, assignees and repetition, and reads and writes
 * them through database views and streams. Setters clamp related dates and mark what changed;
 * Store then writes the item with its parts in one transaction and makes the next instance of a
 * completed repeating to-do. Sub-to-dos are found by scanning the owning list for a matching
 * parent id, so tree and completion steps reach only loaded to-dos. Lists add batch loading,
 * storing, deleting and renumbering of pasted items. Assignees and rules are read on demand and
 * cached with flags, which loading or a failed store resets.
 */
#include "core/items/ToDo.h"
#include "core/items/ItemTemplateText.h"

#include "core/items/Template.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/FieldData.h"
#include "core/items/ItemIDList.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/TaskField.h"
#include "core/items/TextTooLong.h"
#include "core/platform/FormatText.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"

#include <QDate>
#include <QSet>
#include <QHash>
#include <QSet>
#include <cmath>
#include <unordered_set>
#include <unordered_map>

namespace {

// Where the rich text is split between its column and its blob, in bytes.
constexpr qsizetype ToDoTextSplit = 2000;
// A rule starting on or before this day is not written (18 May 1927).
constexpr double ToDoRuleStoreFrom = 10000;

bool ToDoHasTime(TDateTime T) {
    return T.Value() != std::floor(T.Value());
}

double ToDoDay(TDateTime T) {
    return std::floor(T.Value());
}

double ToDoTimeOfDay(TDateTime T) {
    return T.Value() - std::floor(T.Value());
}

bool ToDoCalcParent() {
    return Settings::ToDos::CalcParentCompletion.Get() == 1;
}

// The to-dos one completion walk has visited: looped parent data ends the
// walk instead of sending it round. The first step of a walk opens it.
thread_local std::unordered_set<const TToDo*>* ToDoWalkVisited = nullptr;

// Put on the stack at the start of a completion step. Nested steps on the same thread share the
// visited set of the outermost one.
struct TToDoWalk {
    std::unordered_set<const TToDo*> Own;
    bool Opened = false;
    // Only the outermost object publishes its set; the nested ones leave Opened false and their
    // own set unused.
    TToDoWalk() {
        if (!ToDoWalkVisited) {
            ToDoWalkVisited = &Own;
            Opened = true;
        }
    }
    // The shared pointer refers to a member of this object, so the opener must clear it before it
    // goes, also when an exception unwinds the walk.
    ~TToDoWalk() {
        if (Opened) ToDoWalkVisited = nullptr;
    }
    // False when the to-do was visited in this walk already.
    bool Enter(const TToDo* ToDo) { return ToDoWalkVisited->insert(ToDo).second; }
};

qint8 ToDoReadByte(TMemoryStream& Stream) {
    qint8 b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

void ToDoWriteByte(TMemoryStream& Stream, qint8 Value) {
    Stream.WriteBuffer(&Value, 1);
}

QString ToDoDateAndTime(TDateTime T) {
    const auto fs = FormatSettings();
    return DateToStr(T, *fs) + u' ' + FormatDateTime(fs->ShortTimeFormat, T, *fs);
}

QString ToDoTime(TDateTime T) {
    const auto fs = FormatSettings();
    return FormatDateTime(fs->ShortTimeFormat, T, *fs);
}

// Yesterday, today, tomorrow as words, else the date.
QString ToDoDayWord(TDateTime Day) {
    const double d = ToDoDay(Day) - TDateTime::Today().Value();
    // The differences -1, 0 and 1 pick entries 0, 1 and 2 of the language text.
    if (d >= -1 && d <= 1) return GetLangStrItem(6320, int(d) + 1);
    return DateToStr(TDateTime(ToDoDay(Day)));
}

} // namespace

// --- TToDo: life cycle -----------------------------------------------------------------------

TToDo::TToDo(TBaseTaskList& List) : TBaseTask(List, itToDo) {
    Init();
    // A new to-do starts open in the tree.
    SetExpanded(true);
}

// Leaves out SetExpanded, which can mark the user data as modified; a to-do being loaded gets its
// expanded state from the row or stream.
TToDo::TToDo(TBaseTaskList& List, TForLoading Loading) : TBaseTask(List, Loading) {
    Init();
}

// -1 stands for "no completion", which differs from 0 percent when averages are taken and texts
// are built.
void TToDo::Init() {
    FCompletion = -1;
}

TToDo::~TToDo() {
    FRepeatInfo.reset();
}

// Null when the owning list is not a to-do list, for example a mixed one of events and to-dos, so
// callers test the result.
TToDoList* TToDo::ToDoList() const {
    return dynamic_cast<TToDoList*>(FList);
}

// Setters call this before they assign, so DoBeforeChange runs while the old value is still in
// place. False means the to-do is read-only and the setter must leave the field alone.
bool TToDo::BeginToDoChange() {
    if (GetNetworkReadOnly()) return false;
    DoBeforeChange();
    return true;
}

// --- Simple setters --------------------------------------------------------------------------

quint64 TToDo::ListReadMask(qint32 AidList) {
    // The list remembers the masks it read, which saves a query for each to-do; without such a
    // list the database is asked here.
    if (TToDoList* list = ToDoList()) return list->ListAccess(AidList);
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select ReadAccess from ToDoListEditView where idToDoList=:P0"));
    q.Params()[0].SetAsInteger(AidList);
    q.ExecQuery();
    // A list without a row gives a mask with all 64 bits set.
    const quint64 mask = q.Eof() ? quint64(-1) : quint64(q.Fields(0).AsInt64());
    q.Close();
    return mask;
}

void TToDo::SetidList(qint32 Value) {
    if (Value == FidList || !BeginToDoChange()) return;
    FidList = Value;
    Stamp();
    // The access belongs to the list, so moving a to-do replaces its access by that of the new
    // list and lifts the read-only status.
    SetAccess(ListReadMask(Value));
    SetStatusReadOnly(false);
}

// The expanded state lives in the user data row, so only that flag is set; LastChanged and the
// shared row's flag stay as they are.
void TToDo::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    FExpanded = Value;
    FUserDataModified = true;
}

void TToDo::SetShowInSchedule(bool Value) {
    if (Value == FShowInSchedule) return;
    // Showing needs at least one date: the calendar times below are worked out from whichever of
    // the two exists.
    if (Value && FStartTime.IsEmpty() && FEndTime.IsEmpty()) return;
    if (!BeginToDoChange()) return;
    FShowInSchedule = Value;
    Stamp();
}

void TToDo::SetFloating(bool Value) {
    if (Value == FFloating) return;
    // Floating moves the due date, so without one there is nothing to move and the flag is
    // refused.
    if (Value && FEndTime.IsEmpty()) return;
    if (!BeginToDoChange()) return;
    FFloating = Value;
    Stamp();
    // Takes effect at once: a due day already past jumps to today and does not wait for the next
    // store.
    MoveFloating();
}

void TToDo::SetFollowUpID(qint64 Value) {
    if (Value == FFollowUpID) return;
    FFollowUpID = Value;
    Stamp();
}

// Drops the calendar object held for the previous id. Nothing is marked as modified, as BindShared
// writes no calendar column.
void TToDo::SetidCalendar(qint32 Value) {
    FidCalendar = Value;
    FCalendar = nullptr;
}

// --- Dates -----------------------------------------------------------------------------------

TDateTime TToDo::GetDueDate() const {
    // An end without a time is the midnight after the due day: end 45001.0 means due on 45000,
    // while end 45000.75 is the due moment itself.
    if (FEndTime.IsEmpty()) return TDateTime(0);
    return ToDoHasTime(FEndTime) ? FEndTime : TDateTime(FEndTime.Value() - 1);
}

// The reverse of GetDueDate: due day 45000 becomes end 45001, and a due moment with a time is
// passed on unchanged.
void TToDo::SetDueDate(TDateTime Value) {
    if (!Value.IsEmpty() && !ToDoHasTime(Value))
        SetEndTime(TDateTime(Value.Value() + 1));
    else
        SetEndTime(Value);
}

void TToDo::SetStartTime(TDateTime Value) {
    if (Value.Value() == FStartTime.Value() || GetNetworkReadOnly()) return;
    // Removing the last date also takes the to-do out of the calendar, as SetShowInSchedule would
    // not allow it there without one.
    if (Value.IsEmpty() && FEndTime.IsEmpty()) SetShowInSchedule(false);
    DoBeforeChange();
    FStartTime = Value;
    Stamp();
    if (FStartTime.IsEmpty() || FEndTime.IsEmpty()) return;
    // With start 45003.4 and a whole-day end of 45002, least is 45004, so the due day becomes
    // 45003, the start day.
    if (!ToDoHasTime(FEndTime)) {
        // The due day never lies before the start day.
        const double least = ToDoDay(FStartTime) + 1;
        if (FEndTime.Value() < least) SetEndTime(TDateTime(least));
    } else if (FEndTime.Value() < FStartTime.Value()) {
        // A timed end before the start is pulled up to the start, leaving a length of zero.
        SetEndTime(FStartTime);
    }
}

// Brings the value into line with the start before the base class takes it, so callers may pass an
// end that is too early.
void TToDo::SetEndTime(TDateTime Value) {
    if (GetNetworkReadOnly()) return;
    TDateTime v = Value;
    if (v.IsEmpty()) {
        if (FStartTime.IsEmpty()) SetShowInSchedule(false);
        // A floating to-do must have a due date, so clearing the end clears the flag with it.
        SetFloating(false);
    } else if (!FStartTime.IsEmpty()) {
        if (ToDoHasTime(v)) {
            if (v.Value() < FStartTime.Value()) v = FStartTime;
        } else {
            // The earliest whole-day end is the midnight after the start day, which makes the
            // start day itself the due day.
            const double least = ToDoDay(FStartTime) + 1;
            if (v.Value() < least) v = TDateTime(least);
        }
    }
    TBaseTask::SetEndTime(v);
}

// An empty date has no fraction either, so a to-do without dates counts as all-day, as does one
// with a single whole-day date.
bool TToDo::GetAllDay() const {
    return !ToDoHasTime(FStartTime) && !ToDoHasTime(FEndTime);
}

TDateTime TToDo::GetCalendarStartTime() const {
    if (!FShowInSchedule) return TDateTime(0);
    if (!FStartTime.IsEmpty()) return FStartTime;
    if (ToDoHasTime(FEndTime)) return FEndTime;
    // Only a whole-day end is left here; the day before it is the due day, so the entry covers
    // just that day.
    return TDateTime(FEndTime.Value() - 1);
}

// Fills in for a missing end: a timed start gives an entry of zero length, a whole-day start 45000
// ends at 45001.
TDateTime TToDo::GetCalendarEndTime() const {
    if (!FShowInSchedule) return TDateTime(0);
    if (!FEndTime.IsEmpty()) return FEndTime;
    if (ToDoHasTime(FStartTime)) return FStartTime;
    return TDateTime(FStartTime.Value() + 1);
}

void TToDo::MoveFloating() {
    const TDateTime due = GetDueDate();
    const double today = TDateTime::Today().Value();
    // Today is a midnight value, so a to-do due earlier today is not moved; its due day must lie
    // wholly in the past.
    if (!FFloating || FCompletion >= 100 || due.IsEmpty() || due.Value() >= today) return;
    if (!FStartTime.IsEmpty()) {
        // Whole days only, so times of day survive: due 45000.75 with today 45003 gives 3 and a
        // new due moment of 45003.75. Start and end move by the same amount, which keeps the
        // length.
        const double d = today - ToDoDay(due);
        // The end first, so that the due day is not clamped to the old start.
        SetEndTime(TDateTime(FEndTime.Value() + d));
        SetStartTime(TDateTime(FStartTime.Value() + d));
    } else {
        // SetDueDate adds the extra day again when the due date has no time.
        SetDueDate(TDateTime(today + ToDoTimeOfDay(due)));
    }
}

// --- The tree --------------------------------------------------------------------------------

qsizetype TToDo::GetItemCount() const {
    // Sub-to-dos are not kept in a container of their own; the whole list is searched, and only
    // what is loaded counts.
    qsizetype n = 0;
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        const TVexaItem* item = FList->Get(i);
        if (item != this && item->idParent() == FidItem) ++n;
    }
    return n;
}

// The sub-to-do at the given place in list order, or null past the last one. Each call scans from
// the start, so looping over it costs far more than one pass over the list.
TToDo* TToDo::Get(qsizetype Index) const {
    qsizetype n = 0;
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        TVexaItem* item = FList->Get(i);
        if (item == this || item->idParent() != FidItem) continue;
        if (n++ == Index) return dynamic_cast<TToDo*>(item);
    }
    return nullptr;
}

TToDo* TToDo::ParentToDo() {
    return dynamic_cast<TToDo*>(GetParent());
}

void TToDo::SetidParent(qint64 ID) {
    // Fetched before the id changes; afterwards the old parent could no longer be reached for its
    // new average.
    TToDo* oldParent = ParentToDo();
    TVexaItem::SetidParent(ID);
    TToDo* newParent = ParentToDo();
    // A sub-to-do lives in the list of its parent, so it also takes over that list's access.
    if (newParent) SetidList(newParent->FidList);
    if (newParent == oldParent) return;
    if (ToDoCalcParent()) {
        // Both averages change: the old parent loses this to-do and the new one gains it.
        if (oldParent) oldParent->RecalcCompletion();
        if (newParent) newParent->RecalcCompletion();
    } else if (newParent && newParent->FCompletion == 100 && FCompletion != 100 &&
               !newParent->GetNetworkReadOnly()) {
        // An open to-do under a done parent reopens it.
        newParent->DoBeforeChange();
        // Written directly: going through SetCompletion would hand the 0 down to every loaded
        // sub-to-do and reopen those too.
        newParent->FCompletion = 0;
        newParent->FCompleted = TDateTime(0);
        newParent->Stamp();
    }
}

// --- Completion ------------------------------------------------------------------------------

void TToDo::SetCompletion(int Value) {
    // The first call opens a walk. Steps down to sub-to-dos and up to parents join it, and a to-do
    // visited before returns at once, so each is changed at most once by a walk.
    TToDoWalk walk;
    if (!walk.Enter(this)) return;
    ApplyCompletion(Value);
}

// Sub-to-dos call this on their parent after a change. When the parent itself started the walk by
// handing its value down, Enter fails and the value just set is not overwritten by an average.
void TToDo::RecalcCompletion() {
    TToDoWalk walk;
    if (!walk.Enter(this)) return;
    RecalcInWalk();
}

// Averages the direct sub-to-dos. s counts "none" as 0, while t keeps the raw -1 to tell whether a
// sub-to-do has any completion. With 100, 50 and -1 the result is 150 / 3 = 50; fractions are
// dropped, so 100, 0, 0 gives 33.
void TToDo::RecalcInWalk() {
    int n = 0, s = 0, t = 0;
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        auto* sub = dynamic_cast<TToDo*>(FList->Get(i));
        if (!sub || sub == this || sub->FidParent != FidItem) continue;
        ++n;
        s += std::max<int>(0, sub->FCompletion);
        t += sub->FCompletion;
    }
    // n + t is 0 exactly when each sub-to-do is at -1, for example 2 + (-2). The parent then keeps
    // its value, as it does when it has no sub-to-dos.
    if (n > 0 && n + t != 0) ApplyCompletion(s / n);
}

// Expects that the caller has entered this to-do into the walk. Values are limited to -1..100, and
// an unchanged value ends the step, so nothing spreads further.
void TToDo::ApplyCompletion(int Value) {
    if (GetNetworkReadOnly()) return;
    const int v = qBound(-1, Value, 100);
    if (v == FCompletion) return;
    TBaseTask::SetCompletion(v);
    // Goes on only when the base class took the value; otherwise the sub-to-dos and parents would
    // follow a change that did not happen.
    if (FCompletion != v) return;
    // Remembered until the store, which makes the next instance of a repeating to-do.
    if (v == 100) FSetCompleted = true;
    // Done, 0 and "none" are handed down to the sub-to-dos; a value from 1 to 99 says nothing
    // about the single ones and stays here.
    if (v == 100 || v <= 0) {
        // Collected first: a sub-to-do's own steps may change the list's order.
        std::vector<TToDo*> subs;
        for (qsizetype i = 0; i < FList->Count(); ++i) {
            auto* sub = dynamic_cast<TToDo*>(FList->Get(i));
            if (sub && sub != this && sub->FidParent == FidItem) subs.push_back(sub);
        }
        for (TToDo* sub : subs) sub->SetCompletion(v);
    }
    const bool calc = ToDoCalcParent();
    // Without averaging, reopening a to-do also reopens its ancestors that have progress. They are
    // written directly so that the value does not run down to their other sub-to-dos; the set ends
    // the climb if the parents form a loop.
    if (v <= 0 && !calc) {
        std::unordered_set<const TToDo*> seen{this};
        for (TToDo* up = ParentToDo(); up && seen.insert(up).second; up = up->ParentToDo()) {
            if (up->FCompletion > 0 && !up->GetNetworkReadOnly()) {
                up->DoBeforeChange();
                up->FCompletion = -1;
                up->FCompleted = TDateTime(0);
                up->Stamp();
            }
        }
    }
    // With averaging the parent works out its own value, and its ApplyCompletion carries the
    // change further up.
    if (calc)
        if (TToDo* parent = ParentToDo()) parent->RecalcCompletion();
}

// --- Assignees -------------------------------------------------------------------------------

const QStringList& TToDo::GetAssignees() {
    // Read on first use, and only for a to-do known to be stored, as a new one has no rows to
    // read.
    if (!FAssigneesLoaded && IsStoredKnown()) LoadAssignees();
    return FAssignees;
}

QString TToDo::GetAssignedNames() {
    if (!FAssigneesLoaded && IsStoredKnown()) LoadAssignees();
    return FAssignedNames;
}

// Assignees have rows of their own, hence the separate flag that StoreAssignees tests; LastChanged
// and FModified make the to-do's row follow.
void TToDo::AssigneesChanged() {
    FLastChanged = TDateTime::Now();
    FAssignessChanged = true;
    FModified = true;
}

void TToDo::SetAssignees(const QStringList& Value) {
    if (Value == FAssignees) return;
    FAssignees = Value;
    AssigneesChanged();
}

// Replaces the lists with the stored rows and clears the change flag, so assignees set but not
// stored are lost. Without the contacts module it returns with nothing marked as loaded.
void TToDo::LoadAssignees() {
    if (!IsModuleEnabled(itContact)) return;
    FAssignedNames.clear();
    FAssignees.clear();
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral(
        "select A.idContact,Subject from Assignees A left join ContactEditView C on A.idContact=C.idContact "
        "where A.idTask=:P0 and Status=0"));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    QStringList names;
    while (!q.Eof()) {
        FAssignees << QString::number(q.Fields(0).AsInt64());
        names << q.Fields(1).AsUTF8String();
        q.Next();
    }
    q.Close();
    FAssignedNames = names.join(QStringLiteral(", "));
    FAssignessChanged = false;
    FAssigneesLoaded = true;
}

// Does for the whole list what LoadAssignees does for one to-do, without a query for each. To-dos
// already read, not stored or without an id are passed over.
void TToDoList::ReadAssignees() {
    if (!IsModuleEnabled(itContact)) return;
    struct TRead {
        QStringList IDs, Names;
    };
    std::unordered_map<qint64, TRead> read;
    std::vector<TToDo*> pending;
    for (qsizetype i = 0; i < Count(); ++i) {
        TToDo* todo = Get(i);
        if (todo->FAssigneesLoaded || !todo->IsStoredKnown() || todo->idItem() == 0) continue;
        // An id is taken once, because its lists are moved out of the map below. A second to-do
        // with the same id stays unread and loads its assignees on first use.
        if (read.emplace(todo->idItem(), TRead()).second) pending.push_back(todo);
    }
    if (pending.empty()) return;
    // The statement of LoadAssignees, for a short list's own rows or for the
    // whole table; each to-do's rows keep the order its own statement reads.
    std::vector<qint64> ids;
    ids.reserve(pending.size());
    for (const TToDo* todo : pending) ids.push_back(todo->idItem());
    ReadRowsOfItems(DB(),
                    QStringLiteral("select A.idContact,Subject,A.idTask from Assignees A left join ContactEditView C "
                                   "on A.idContact=C.idContact where Status=0"),
                    QStringLiteral(" and A.idTask in(%1)"), ids, [&](TSQL& q) {
                        // The read may cover the whole table, so rows of to-dos that were not
                        // asked for are skipped here.
                        if (const auto at = read.find(q.Fields(2).AsInt64()); at != read.end()) {
                            at->second.IDs << QString::number(q.Fields(0).AsInt64());
                            at->second.Names << q.Fields(1).AsUTF8String();
                        }
                    });
    for (TToDo* todo : pending) {
        // A to-do without rows gets empty lists and is marked as loaded all the same, so it does
        // not ask again.
        TRead& r = read[todo->idItem()];
        todo->FAssignees = std::move(r.IDs);
        todo->FAssignedNames = r.Names.join(QStringLiteral(", "));
        todo->FAssignessChanged = false;
        todo->FAssigneesLoaded = true;
    }
}

// Writes only after a change, so assignees that were never loaded cannot replace the stored ones
// with an empty list.
void TToDo::StoreAssignees() {
    if (!FAssignessChanged) return;
    ::StoreAssignees(DB(), FidItem, FAssignees, true);
    FAssignessChanged = false;
}

// --- The rule --------------------------------------------------------------------------------

TToDoRepeatInfo& TToDo::GetRepeatInfo() {
    // Makes an empty rule and does not read the stored one; callers see this by the empty start
    // date and call Load.
    if (!FRepeatInfo) FRepeatInfo = std::make_unique<TToDoRepeatInfo>(this);
    return *FRepeatInfo;
}

void TToDo::DropRepeatInfo() {
    FRepeatInfo.reset();
}

// Caches the answer together with a time and asks again only when the to-do has changed after it
// or nothing was read yet.
bool TToDo::IsRepeating() {
    if (FLastChanged.Value() > FIsRepeatingLoaded.Value() || FIsRepeatingLoaded.IsEmpty()) {
        FIsRepeating = IsRepeatingItem(DB(), FidItem);
        // Takes the later of the two times: with a LastChanged ahead of this clock, the current
        // time alone would look outdated and cause a query on each call.
        FIsRepeatingLoaded = std::max(TDateTime::Now().Value(), FLastChanged.Value());
    }
    return FIsRepeating;
}

// Runs within Store's transaction for a to-do just completed. It works out the next date, copies
// the to-do to it, moves attachments and sub-to-dos to the copy and then removes the rule here, so
// that the series goes on from the copy.
void TToDo::CreateNextInstance() {
    // A rule object made empty by a getter is read too: an empty rule would
    // make no instance and delete the stored one.
    if (!FRepeatInfo || FRepeatInfo->StartDate().IsEmpty()) {
        GetRepeatInfo();
        FRepeatInfo->Load();
    }
    TToDoRepeatInfo& rule = *FRepeatInfo;
    if (rule.StartDate().IsEmpty() && FStartTime.IsEmpty() && FEndTime.IsEmpty()) return;
    // The date to go on from: the rule's start, else the to-do's start, else its due day.
    TDateTime r = rule.StartDate();
    if (r.IsEmpty()) r = FStartTime;
    if (r.IsEmpty()) r = ToDoHasTime(FEndTime) ? FEndTime : TDateTime(FEndTime.Value() - 1);
    TDB& db = DB();
    if (rule.OccurCount() > 0) {
        TDateTime b;
        // Without regeneration the rule gives the date: its first one when that lies after r, else
        // the second, so the to-do is not made again for the same day.
        if (rule.Regenerate < 1) {
            b = rule.GetDate(0).Value() > r.Value() ? rule.GetDate(0) : rule.GetDate(1);
        } else {
            // With regeneration the distance counts from the day of completion: done on 45010 with
            // a weekly rule and n = 2 gives 45024, whatever the original date was.
            const TDateTime done(ToDoDay(FCompleted));
            const int n = rule.Regenerate;
            switch (rule.RepeatType()) {
            case rtDaily:
                b = TDateTime(done.Value() + n);
                break;
            case rtWeekly:
            case rtWorkDays:
                b = TDateTime(done.Value() + 7.0 * n);
                break;
            case rtMonthly1:
            case rtMonthly2:
                // Calendar months through QDate, which falls back to the last day of a shorter
                // month: one month after 31 January is 28 or 29 February.
                b = TDateTime::FromQDate(done.ToQDate().addMonths(n));
                break;
            case rtYearly1:
            case rtYearly2:
                b = TDateTime::FromQDate(done.ToQDate().addMonths(12 * n));
                break;
            default:
                b = done;
                break;
            }
        }
        // No further date: this was the last instance.
        if (!b.IsEmpty()) {
            // Added to the same list, which is why loops over that list while storing must read
            // its count again.
            auto* next = static_cast<TToDo*>(TaskList()->AddNew(itToDo));
            try {
                next->Assign(*this, false);
                // The attachments move to the instance by their rows.
                next->FAttachments.reset();
                next->GetRepeatInfo().Assign(rule);
                next->SetidParent(FidParent);
                TToDoRepeatInfo& nextRule = next->GetRepeatInfo();
                double ruleStart = 0;
                if (!FStartTime.IsEmpty()) {
                    // The fields are set directly, as the setters would clamp one date against the
                    // old value of the other. Start 45000.375 and end 45002.5 with b = 45007
                    // become 45007.375 and 45009.5, the same length.
                    next->FStartTime = TDateTime(ToDoDay(b) + ToDoTimeOfDay(FStartTime));
                    if (!FEndTime.IsEmpty())
                        next->FEndTime = TDateTime(next->FStartTime.Value() + (FEndTime.Value() - FStartTime.Value()));
                    ruleStart = ToDoDay(next->FStartTime);
                } else if (ToDoHasTime(FEndTime)) {
                    // With only a timed due date the day is new and the time of day stays.
                    next->FEndTime = TDateTime(ToDoDay(b) + ToDoTimeOfDay(FEndTime));
                    ruleStart = ToDoDay(next->FEndTime);
                } else {
                    // A whole-day due date is kept as the midnight after it, while the rule starts
                    // on the due day itself.
                    next->FEndTime = TDateTime(ToDoDay(b) + 1);
                    ruleStart = ToDoDay(b);
                }
                next->Stamp();
                nextRule.SetStartDate(TDateTime(ruleStart));
                next->SetCompletion(-1);
                // Otherwise the store of the instance below could make a further instance.
                next->FSetCompleted = false;
                // Reminders: the instance's own copies, else this to-do's
                // stored ones (those already shown too), moved along.
                TReminderList reminders(this);
                reminders.Assign(next->Reminders(), false);
                if (reminders.Count() == 0) reminders.Load(true);
                if (reminders.Count() > 0) {
                    next->Reminders().Assign(reminders, false);
                    // The distance between the two instances, measured by the start when there is
                    // one and else by the end, so that reminders keep their lead time.
                    const double shift = !FStartTime.IsEmpty() ? next->FStartTime.Value() - FStartTime.Value()
                                                               : next->FEndTime.Value() - FEndTime.Value();
                    next->Reminders().ChangeTime(shift);
                    next->Reminders().SetModified(true);
                    // FReminder mirrors the first reminder of the list. It is marked unmodified
                    // because the list is what gets stored.
                    next->FReminder->Assign(*next->Reminders().Get(0), false);
                    next->FReminder->SetModified(false);
                }
                // A rule that ends after a number of times hands on one fewer: 3 here becomes 2
                // there. An instance left with 1 is the last and carries no rule.
                if (rule.RepeatEndType() == retOccurrence) nextRule.SetOccurCount(rule.OccurCount() - 1);
                if (nextRule.OccurCount() <= 1) next->DropRepeatInfo();
                // Stored before attachments and sub-to-dos are moved, so the row they will point
                // to exists.
                next->Store(true);
                // The names as they are before the move (the read transaction
                // would not see the move either).
                const QString attachmentNames = GetAttachmentNames();
                TSQL& attachments =
                    *db.PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set idParent=:P0 where idParent=:P1"));
                attachments.Params()[0].SetAsInt64(next->FidItem);
                attachments.Params()[1].SetAsInt64(FidItem);
                attachments.ExecQuery();
                // The instance gets the names read above, and this to-do drops both its
                // attachments and their names, since the rows no longer belong to it.
                next->FAttachmentNames = attachmentNames;
                next->FAttNamesLoaded = true;
                FAttachments.reset();
                SetNoAttachmentNames();
                // Every live sub-to-do moves, loaded here or not; the loaded
                // ones follow in memory and are stored.
                TSQL& subs = *db.PrepareWriteSQL(
                    1, QStringLiteral(
                           "update ToDoEditView set LastChanged=current_timestamp,idParent=:P0 where idParent=:P1"));
                subs.Params()[0].SetAsInt64(next->FidItem);
                subs.Params()[1].SetAsInt64(FidItem);
                subs.ExecQuery();
                // Collected before any is changed, because moving and storing them may alter the
                // list being scanned.
                std::vector<TToDo*> loaded;
                for (qsizetype i = 0; i < FList->Count(); ++i) {
                    auto* sub = dynamic_cast<TToDo*>(FList->Get(i));
                    if (sub && sub != this && sub != next && sub->FidParent == FidItem) loaded.push_back(sub);
                }
                for (TToDo* sub : loaded) {
                    // The objects must follow the statement above: each store writes the parent id
                    // it holds in memory and would put the old one back.
                    sub->SetidParent(next->FidItem);
                    sub->Store(true);
                }
            } catch (...) {
                // The instance was not made: it leaves the list again.
                if (const qsizetype at = FList->IndexOf(next); at >= 0) FList->Delete(at);
                // Passed on so that Store's handler restores its flags and the transaction is not
                // committed.
                throw;
            }
        }
    }
    // Also reached when no further date exists: a completed to-do does not keep its rule. The
    // cached answer is set to match, which saves asking the database.
    rule.Delete(true);
    FRepeatInfo.reset();
    FIsRepeating = false;
    FIsRepeatingLoaded = std::max(TDateTime::Now().Value(), FLastChanged.Value());
}

// --- Copies ----------------------------------------------------------------------------------

void TToDo::Assign(const TBaseTask& BaseTask, bool FullCopy) {
    // A read-only to-do refuses an ordinary copy; a full copy replaces its whole state and is let
    // through.
    if (GetNetworkReadOnly() && !FullCopy) return;
    if (&BaseTask == this) return;
    if (const auto* source = dynamic_cast<const TToDo*>(&BaseTask)) {
        // Getters such as GetAssignees load on first use, so reading the source can change its
        // caches though it arrives as const.
        auto& from = const_cast<TToDo&>(*source);
        FidList = from.FidList;
        FShowInSchedule = from.FShowInSchedule;
        FFloating = from.FFloating;
        FFollowUpID = from.FFollowUpID;
        SetExpanded(from.FExpanded);
        SetAssignees(from.GetAssignees());
        // SetAssignees takes ids only, so the names are copied beside them.
        FAssignedNames = from.FAssignedNames;
        // Only a rule held in memory is copied; one that the source has merely stored is not read
        // here.
        if (from.FRepeatInfo)
            GetRepeatInfo().Assign(*from.FRepeatInfo);
        else
            FRepeatInfo.reset();
        TBaseTask::Assign(BaseTask, FullCopy);
        // An ordinary copy keeps the change flag from SetAssignees, so its assignees get stored. A
        // full copy takes over the source's flags instead.
        if (FullCopy) {
            FAssignessChanged = from.FAssignessChanged;
            FAssigneesLoaded = from.FAssigneesLoaded;
        }
        return;
    }
    TBaseTask::Assign(BaseTask, FullCopy);
}

void TToDo::Assign(const TTemplate& Template) {
    Assign(Template.Text());
}

// Fills the to-do from the keys of a template. Dates are stored as minutes relative to today, so
// one template gives current dates whenever it is used.
void TToDo::Assign(const QStringList& Template) {
    namespace K = TemplateKeys;
    const TItemTemplateText values(Template);

    SetTitleHTML(values.Value(K::Title));
    SetTextHTML(values.Value(K::Text).replace(QStringLiteral("<br>"), QStringLiteral("\r\n")));
    SetPriority(int(values.Int(K::Priority, 0)));

    const qint64 status = values.Int(K::Status, 0);
    if (status >= 0 && status < 2) SetStatus(TItemStatus(status));
    const bool statusReadOnly = values.Bool(K::StatusReadOnly, false);
    // A read-only status leaves the read access in place and sets the write access to 0.
    if (DB().NetworkDB()) DB().SetNewItemAccess(FReadAccess, statusReadOnly ? 0 : FReadAccess);
    SetStatusReadOnly(statusReadOnly);
    SetLocation(values.Value(K::Location));
    // The id is looked up among the loaded categories; when it is not found, the category stays as
    // it was.
    if (values.Has(K::Category)) {
        TCategoryList categories(DB());
        categories.Load(CategoryTypeBit(ctCategory));
        if (const TCategory* found = categories.FindCategory(qint32(values.Int(K::Category, 0))))
            FCategory->Assign(found, true);
    }
    SetCompletion(int(values.Int(K::Completion, -1)));

    // Both dates are cleared first, since the setters would clamp the new ones against old values.
    // Clearing them also switches off floating and the calendar display.
    SetEndTime(TDateTime(0));
    SetStartTime(TDateTime(0));
    const double today = TDateTime::Today().Value();
    if (values.Has(K::StartTime)) {
        // Minutes after today's midnight: 540 / 1440 = 0.375, which is nine in the morning.
        const TDateTime start(today + double(values.Int(K::StartTime, 0)) / 1440.0);
        SetStartTime(start);
        if (values.Has(K::Duration)) {
            const TDateTime end(start.Value() + double(values.Int(K::Duration, 0)) / 1440.0);
            SetEndTime(ToDoHasTime(end) ? end : TDateTime(end.Value() - 1));
        }
    } else if (values.Has(K::EndTime)) {
        SetEndTime(TDateTime(today + double(values.Int(K::EndTime, 0)) / 1440.0));
    }
    // These two come after the dates, because their setters refuse true while the dates they need
    // are missing.
    SetShowInSchedule(values.Bool(K::ShowInCalendar, false));
    SetFloating(values.Bool(K::Floating, false));

    TReminderList& reminders = Reminders();
    reminders.Clear();
    reminders.SetModified(true);
    FReminder->Reset();
    FReminder->SetModified(true);
    // Reminders are stored as minutes before the start, or before the end when there is no start;
    // without either date there is nothing to count from.
    if (!FStartTime.IsEmpty() || !FEndTime.IsEmpty()) {
        const double base = !FStartTime.IsEmpty() ? FStartTime.Value() : FEndTime.Value();
        // Reminder keys are numbered without gaps; the first empty one ends the loop.
        for (int k = 0;; ++k) {
            const QString key = K::Reminder(k);
            if (values.Value(key).isEmpty()) break;
            TReminder* reminder = reminders.AddNew();
            // With a base of 45000.375 and a value of 15, the reminder falls a quarter of an hour
            // earlier, at about 45000.3646.
            reminder->SetTime(TDateTime(base - double(values.Int(key, 0)) / 1440.0));
            ReadTemplateReminderOptions(values, key, *reminder);
        }
        if (reminders.Count() > 0) FReminder->Assign(*reminders.Get(0), false);
    }

    ReadTemplateRepeatInfo(values, GetRepeatInfo());

    // The parent is set first and brings its own list along; a list named in the template then has
    // the last word.
    if (values.Has(K::idList)) {
        SetidParent(values.Int(K::idParent, 0));
        const qint64 list = values.Int(K::idList, 0);
        if (list > 0) SetidList(qint32(list));
    }
    for (int k = 0; values.Has(K::FieldID(k)); ++k)
        SetFieldByIDHTML(qint32(values.Int(K::FieldID(k), 0)), values.Value(K::FieldValue(k)));
    if (values.Has(K::Tags)) SetTags(values.Value(K::Tags));
}

void TToDo::GetReferencesItemsID(QStringList& IDs, bool BackTextOnly) {
    TBaseTask::GetReferencesItemsID(IDs, BackTextOnly);
    if (BackTextOnly) return;
    // On top of the base class's references, the assigned contacts count as referenced items, each
    // added once.
    for (const QString& id : GetAssignees())
        if (!IDs.contains(id)) IDs << id;
}

// --- Texts -----------------------------------------------------------------------------------

QString TToDo::GetTimeStr() {
    const bool hasStart = !FStartTime.IsEmpty();
    const bool hasEnd = !FEndTime.IsEmpty();
    if (!hasStart && !hasEnd) return QString();
    if (!hasEnd) return GetLangStr(1918) + QStringLiteral(": ") + ToDoDateAndTime(FStartTime);
    if (!hasStart) return GetLangStr(1901) + QStringLiteral(": ") + ToDoDateAndTime(GetDueDate());
    // One millisecond before the end, so that an end at midnight belongs to the day before. Start
    // 45000 with end 45001 is therefore a single day, and for longer spans this names the last
    // day.
    const TDateTime lastMoment(FEndTime.Value() - 1.0 / MSPerDay);
    const bool sameDay = ToDoDay(FStartTime) == ToDoDay(lastMoment);
    if (ToDoHasTime(FStartTime) || ToDoHasTime(FEndTime)) {
        if (sameDay) {
            QString s = Format(GetLangStr(6321), {ToDoDayWord(FStartTime), ToDoTime(FStartTime)});
            // With equal times only the start is shown and no range.
            if (FEndTime.Value() > FStartTime.Value()) s += QStringLiteral(" - ") + ToDoTime(FEndTime);
            return s;
        }
        return DateToStr(FStartTime) + u' ' + ToDoTime(FStartTime) + QStringLiteral(" - ") + DateToStr(FEndTime) +
               u' ' + ToDoTime(FEndTime);
    }
    if (sameDay) return ToDoDayWord(FStartTime);
    return DateToStr(FStartTime) + QStringLiteral(" - ") + DateToStr(lastMoment);
}

QString TToDo::GetFullText() {
    const QString crlf = QStringLiteral("\r\n");
    // One labelled line; the numbers passed below select the label from the language texts.
    const auto line = [&](int label, const QString& value) {
        return GetLangStr(label) + QStringLiteral(": ") + value + crlf;
    };
    QString s = FSubject + crlf + crlf;
    if (!FStartTime.IsEmpty()) s += line(1918, ToDoDateAndTime(FStartTime));
    if (!FEndTime.IsEmpty()) s += line(1901, ToDoDateAndTime(GetDueDate()));
    // Trimming before the blank line is added leaves a single blank line whether dates were
    // written or not.
    s = s.trimmed() + crlf + crlf;
    if (!FLocation.isEmpty()) s += line(1938, FLocation);
    const QString path = GetPath();
    if (!path.isEmpty()) s += line(1966, path);
    if (!FReminder->Time().IsEmpty()) {
        QStringList times;
        double previous = 0;
        TReminderList& reminders = Reminders();
        for (qsizetype i = 0; i < reminders.Count(); ++i) {
            const TDateTime t = reminders.Get(i)->Time();
            if (t.IsEmpty()) continue;
            // A reminder on the same day as the one before it shows only its time.
            times << (previous != 0 && ToDoDay(t) == std::floor(previous) ? ToDoTime(t) : ToDoDateAndTime(t));
            previous = t.Value();
        }
        s += line(8532, times.join(QStringLiteral(", ")));
    }
    // Priorities run from 3 down to -3 and the texts from 0 up to 6: priority 3 picks entry 0 and
    // -3 picks entry 6.
    if (FPriority != 0) s += line(1915, GetLangStrItem(865, 3 - FPriority));
    if (FCompletion >= 0) s += line(1903, QString::number(FCompletion) + u'%');
    if (FCategory->idCategory() != 0) s += line(1916, FCategory->GetName());
    const QString names = GetAssignedNames();
    if (!names.isEmpty()) s += line(1917, names);
    if (IsRepeating()) {
        TToDoRepeatInfo& rule = GetRepeatInfo();
        // The getter may just have made an empty rule, so the stored one is read before it is put
        // into words.
        if (rule.StartDate().IsEmpty()) rule.Load();
        s += rule.ToString() + crlf;
    }
    // Participants are asked for only when they are in memory or the to-do is stored.
    if (HasParticipants() || IsStoredKnown()) {
        TParticipantList& participants = Participants();
        if (!OrganizerName().isEmpty()) s += GetLangStr(6133) + u' ' + OrganizerName() + crlf;
        if (participants.Count() > 0) s += GetLangStr(6132) + u' ' + participants.AsTextList(false);
    }
    s = s.trimmed() + crlf + crlf + FText.trimmed() + crlf;
    if (TTaskFieldList* defs = FieldDefs()) {
        for (qsizetype i = 0; i < defs->EnabledCount(); ++i) {
            const QString v = GetField(i);
            if (!v.isEmpty()) s += crlf + v;
        }
    }
    s += crlf + GetTags();
    return s.trimmed();
}

// --- Rows ------------------------------------------------------------------------------------

void TToDo::LoadFromSQL(TSQL& Query) {
    // Field numbers depend on the column order of the list's load statement. Members are mostly
    // assigned directly, so loading neither clamps dates nor marks the to-do as modified.
    SetidItem(Query.Fields(0).AsInt64());
    FidParent = Query.Fields(1).AsInt64();
    // The cached parent object belongs to the previous parent id.
    FParent = nullptr;
    FidList = Query.Fields(2).AsInteger();
    FCreated = Query.Fields(3).AsDateTime();
    FLastChanged = Query.Fields(4).AsDateTime();
    FSubjectHTML = ControlCharsToSpaces(Query.Fields(5).AsUTF8String());
    FSubject = TagTextToPlain(FSubjectHTML);
    // The two columns are joined as bytes and decoded together: the text is split at a byte count,
    // which can fall inside a UTF-8 character.
    FTextHTML = QString::fromUtf8(Query.Fields(6).AsRawByteString() + Query.Fields(20).AsRawByteString());
    FText = TagTextToPlain(FTextHTML);
    FStartTime = Query.Fields(7).AsDateTime();
    FEndTime = Query.Fields(8).AsDateTime();
    FLocation = Query.Fields(9).AsUTF8String();
    FPriority = qint8(qBound(-3, Query.Fields(10).AsInteger(), 3));
    // A null column reads as 0 percent, not as -1 for "none".
    FCompletion = Query.Fields(11).IsNull() ? qint8(0) : qint8(qBound(-1, Query.Fields(11).AsInteger(), 100));
    FCompleted = Query.Fields(12).AsDateTime();
    LoadCategoryID(Query.Fields(13).AsInteger());
    FExpanded = Query.Fields(14).AsInteger() == 1;
    FIndex = Query.Fields(15).AsInteger();
    FShowInSchedule = Query.Fields(16).AsInteger() == 1;
    FidEditor = Query.Fields(17).AsInteger();
    FReadAccess = quint64(Query.Fields(18).AsInt64());
    FWriteAccess = quint64(Query.Fields(19).AsInt64());
    FTags = Query.Fields(21).AsUTF8String();
    SetFieldsText(Query.Fields(22).AsRawByteString() + Query.Fields(23).AsRawByteString());
    FFloating = Query.Fields(24).AsInteger() == 1;
    FFollowUpID = Query.Fields(25).AsInt64();
    // An object may be loaded again over older contents, so everything read on demand is
    // forgotten: assignees, rule and the cached repeating flag.
    FSetCompleted = false;
    FAssigneesLoaded = false;
    FAssignessChanged = false;
    FRepeatInfo.reset();
    FIsRepeatingLoaded = TDateTime(0);
    LoadTaskDone(Query);
}

// Binds the columns of the to-do's main row. The insert and update texts in Store number them
// alike with the id as P22, so a new column must be added to both texts and here.
void TToDo::BindShared(TSQL& Statement) {
    // The text links are rebuilt from the current texts by the encoding.
    if (HasLinks()) GetLinks().Clear();
    const QByteArray title = EncodeLinks(GetSubjectHTML()).toUtf8();
    const QByteArray text = EncodeLinks(TextHTML()).toUtf8();
    const auto [fieldsHead, fieldsRest] = SplitFieldData(GetFieldsText(), TaskFieldDataSplit);
    // An empty remainder is written as null, so texts that fit their first column leave the second
    // one null.
    const auto setBytes = [](TSQL& sql, int p, const QByteArray& bytes) {
        if (bytes.isEmpty())
            sql.Params()[p].Clear();
        else
            sql.Params()[p].SetAsRawByteString(bytes);
    };
    auto& p = Statement.Params();
    p[0].SetAsInt64(FidParent);
    p[1].SetAsInteger(FidList);
    p[2].SetAsDateTime(FCreated);
    p[3].SetAsDateTime(FLastChanged);
    p[4].SetAsRawByteString(title);
    // Split by bytes: a text of 2500 bytes puts 2000 here and 500 into P16. LoadFromSQL joins the
    // two again.
    p[5].SetAsRawByteString(text.left(ToDoTextSplit));
    p[6].SetAsDateTime(FStartTime);
    p[7].SetAsDateTime(FEndTime);
    p[8].SetAsUTF8String(FLocation);
    p[9].SetAsInteger(FPriority);
    p[10].SetAsInteger(FCompletion);
    p[11].SetAsDateTime(FCompleted);
    p[12].SetAsInteger(FCategory->idCategory());
    p[13].SetAsInteger(FShowInSchedule ? 1 : 0);
    p[14].SetAsInt64(qint64(FReadAccess));
    p[15].SetAsInt64(qint64(FWriteAccess));
    setBytes(Statement, 16, text.mid(ToDoTextSplit));
    p[17].SetAsUTF8String(FTags);
    p[18].SetAsRawByteString(fieldsHead);
    setBytes(Statement, 19, fieldsRest);
    p[20].SetAsInteger(FFloating ? 1 : 0);
    p[21].SetAsInt64(FFollowUpID);
    p[22].SetAsInt64(FidItem);
}

// Writes the to-do, its user data and its parts in one transaction, or nothing when none of them
// changed. A completed repeating to-do makes its next instance on the way.
void TToDo::Store(bool InTransaction) {
    // Before the flags are tested, because moving a floating to-do to today modifies it.
    MoveFloating();
    const bool categoryModified = FCategory->Modified();
    // Reminders and participants carry flags of their own, so a change there is stored even when
    // the to-do itself did not change.
    const bool partsModified = FReminder->Modified() || (FReminders && FReminders->Modified()) ||
                               (FParticipants && FParticipants->Modified());
    if (!FModified && !FUserDataModified && !categoryModified && !FAssignessChanged && !partsModified) return;
    // A text too long for its column is refused before anything is written.
    if (FModified) CheckTaskTextColumns(*this);
    TDB& db = DB();
    // A store of its own inside an AI tool call is refused before anything happens.
    if (!InTransaction) db.CheckAICall();
    // Kept for the handler below, since the steps clear these flags before the commit is certain.
    const bool wasSetCompleted = FSetCompleted;
    const bool wasAssignessChanged = FAssignessChanged;
    try {
        TWriteTransaction tr(db);
        if (FidList == 0) {
            // A mixed event and to-do list has no default list of its own:
            // the database's default list serves.
            if (TToDoList* list = ToDoList())
                SetidList(list->GetDefaultidList());
            else
                SetidList(GetDefaultToDoList(db, 0, true, true));
        }
        // Runs before the row is written, so the attachments, sub-to-dos and rule have left this
        // to-do by then. A rule in memory saves the query of IsRepeating, and a list with
        // BlockRepeat set makes no instances.
        if (FSetCompleted && !(ToDoList() && ToDoList()->BlockRepeat) &&
            ((FRepeatInfo && FRepeatInfo->StartDate().Value() > 1) || IsRepeating()))
            CreateNextInstance();
        if (categoryModified) {
            // Takes the category's time only when it is later, so LastChanged does not go
            // backwards.
            if (FCategory->LastChanged().Value() > FLastChanged.Value()) FLastChanged = FCategory->LastChanged();
            FModified = true;
        }
        TStoreSteps steps;
        steps.InsertSQL = QStringLiteral(
            "insert into ToDoEditView (idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,"
            "Priority,Completion,Completed,Category,ShowInSch,ReadAccess,WriteAccess,Text2,Tags,FieldsData,"
            "FieldsData2,Floating,FollowUpID,idToDo) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,"
            ":P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22)");
        steps.UpdateSQL = QStringLiteral(
            "update ToDoEditView set idParent=:P0,idList=:P1,Created=:P2,LastChanged=:P3,Title=:P4,Text=:P5,"
            "StartTime=:P6,EndTime=:P7,Location=:P8,Priority=:P9,Completion=:P10,Completed=:P11,Category=:P12,"
            "ShowInSch=:P13,ReadAccess=:P14,WriteAccess=:P15,Text2=:P16,Tags=:P17,FieldsData=:P18,"
            "FieldsData2=:P19,Floating=:P20,FollowUpID=:P21 where idToDo=:P22");
        // The flag that the callback receives is ignored, as insert and update bind the same way.
        steps.BindShared = [this](TSQL& sql, bool) { BindShared(sql); };
        steps.UserUpdateSQL =
            QStringLiteral("update ToDoUserDataView set Expanded=:P0,ToDoIndex=:P1 where idToDo=:P2");
        steps.UserInsertSQL =
            QStringLiteral("insert into ToDoUserDataView (Expanded,ToDoIndex,idToDo) values(:P0,:P1,:P2)");
        steps.BindUser = [this](TSQL& sql, bool) {
            sql.Params()[0].SetAsInteger(FExpanded ? 1 : 0);
            sql.Params()[1].SetAsInteger(FIndex);
            sql.Params()[2].SetAsInt64(FidItem);
        };
        steps.Force = true;
        steps.Extras = [this](bool) {
            FCategory->SetModified(false);
            // Cleared so that storing this to-do again does not make a second instance.
            FSetCompleted = false;
            // FReminder only mirrors the first entry once a list exists, so one of the two is
            // stored and not both.
            if (FReminders)
                FReminders->Store(true);
            else
                FReminder->Store(true);
            if (FParticipants) FParticipants->Store(true);
            StoreAssignees();
            if (FAttachments) FAttachments->Store(true);
            // Getters can leave an empty rule in memory; its start date of 0 lies below the limit,
            // so it is not written.
            if (FRepeatInfo && FRepeatInfo->StartDate().Value() > ToDoRuleStoreFrom) FRepeatInfo->Store(true);
        };
        StoreItem(true, steps);
        // Asked before the commit. Back links are updated only by a store that owned its
        // transaction; inside a caller's transaction this is left out.
        const bool own = tr.Owner();
        tr.Commit();
        if (own) UpdateBackLinks();
    } catch (...) {
        // A refused write stays to be stored: the flags come back.
        FSetCompleted = wasSetCompleted;
        // Without these two the next Store would skip the assignees and make no next instance,
        // although the database took neither.
        FAssignessChanged = wasAssignessChanged;
        if (categoryModified) FCategory->SetModified(true);
        // CreateNextInstance may have noted that the to-do no longer repeats; that was undone with
        // the transaction, so the database is asked again.
        FIsRepeatingLoaded = TDateTime(0);
        throw;
    }
}

// --- Streams ---------------------------------------------------------------------------------

void TToDo::StoreToStream(TMemoryStream& Stream) {
    TBaseTask::StoreToStream(Stream);
    Stream.WriteInt32(FidList);
    WriteStringToStream(Stream, GetAssignees().join(u','));
    ToDoWriteByte(Stream, FShowInSchedule ? 1 : 0);
    ToDoWriteByte(Stream, FExpanded ? 1 : 0);
    Stream.WriteInt64(FFollowUpID);
    TToDoRepeatInfo& rule = GetRepeatInfo();
    // A stored rule that was not read yet is loaded first, or the copy in the stream would not
    // repeat.
    if (rule.StartDate().IsEmpty() && IsStoredKnown() && IsRepeating()) rule.Load();
    rule.StoreToStream(Stream);
}

void TToDo::LoadFromStream(TMemoryStream& Stream) {
    // A stand-in reads the record first: a damaged one changes nothing here.
    const qint64 from = Stream.Position();
    {
        // These reads must match the real ones below in kind and order; a short or damaged record
        // throws here, while this to-do is still untouched.
        TToDo probe(*TaskList(), TForLoading{});
        probe.TBaseTask::LoadFromStream(Stream);
        Stream.ReadInt32();
        ReadStringFromStream(Stream);
        ToDoReadByte(Stream);
        ToDoReadByte(Stream);
        Stream.ReadInt64();
        TToDoRepeatInfo(nullptr).LoadFromStream(Stream);
    }
    // Back to the start of the record for the real read.
    Stream.SetPosition(from);
    TBaseTask::LoadFromStream(Stream);
    FidList = Stream.ReadInt32();
    const QString assignees = ReadStringFromStream(Stream);
    FShowInSchedule = ToDoReadByte(Stream) != 0;
    FExpanded = ToDoReadByte(Stream) != 0;
    FFollowUpID = Stream.ReadInt64();
    GetRepeatInfo().LoadFromStream(Stream);
    // The stream does not carry the floating flag, so it is cleared and not left from earlier
    // contents.
    FFloating = false;
    // Set first, so that no later getter replaces the assignees from the stream with database
    // rows.
    FAssigneesLoaded = true;
    if (assignees != FAssignees.join(u','))
        SetAssignees(assignees.isEmpty() ? QStringList() : assignees.split(u','));
    // A to-do from a stream counts as changed in both its rows, so the next store writes them.
    FModified = true;
    FUserDataModified = true;
}

// --- TToDoList -------------------------------------------------------------------------------

std::unique_ptr<TBaseTask> MakeToDo(TBaseTaskList& List, bool ForLoading) {
    // Given to the list as the factory for its items, which is what allows AddNew to cast its
    // result to TToDo.
    if (ForLoading) return std::make_unique<TToDo>(List, TVexaItem::TForLoading{});
    return std::make_unique<TToDo>(List);
}

TToDoList::TToDoList(TDB& DB, bool Trash) : TBaseTaskList(DB, itToDo) {
    SetKind(itToDo, MakeToDo);
    // Status 1 marks to-dos in the trash, 0 the live ones; one list shows one of the two.
    FSelectStr = Trash ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TToDo* TToDoList::AddNew() {
    return static_cast<TToDo*>(TBaseTaskList::AddNew(itToDo));
}

// The requested type is ignored, as this list holds to-dos only.
TBaseTask* TToDoList::AddNew(TItemType /*ItemType*/) {
    return TBaseTaskList::AddNew(itToDo);
}

// The default list belongs to the account, so it is forgotten and looked up again on the next use.
void TToDoList::SetDefaultidAccount(qint32 Value) {
    if (Value == FDefaultidAccount) return;
    FDefaultidAccount = Value;
    FDefaultidList = 0;
    FDefaultListAccess = 0;
}

// Reads the access mask together with the id, so that ListAccess can answer for the default list
// without a query.
void TToDoList::SetDefaultidList(qint32 Value) {
    if (Value == FDefaultidList) return;
    FDefaultidList = Value;
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select ReadAccess from ToDoListEditView where idToDoList=:P0"));
    q.Params()[0].SetAsInteger(Value);
    q.ExecQuery();
    FDefaultListAccess = q.Eof() ? quint64(-1) : quint64(q.Fields(0).AsInt64());
    q.Close();
}

qint32 TToDoList::GetDefaultidList() {
    // Looked up on first use only. With no writable list present this creates one, so the getter
    // may write to the database.
    if (FDefaultidList == 0) SetDefaultidList(GetDefaultToDoList(*FDB, FDefaultidAccount, FDB->InTransaction(1), true));
    return FDefaultidList;
}

// Remembers two answers, for the default list and for the list asked last, so a run of to-dos in
// one list costs a single query.
quint64 TToDoList::ListAccess(qint32 AidList) {
    if (AidList != 0 && AidList == FDefaultidList) return FDefaultListAccess;
    if (AidList != FLastidList || FLastidList == 0) {
        TSQL& q =
            *FDB->PrepareReadSQL(QStringLiteral("select ReadAccess from ToDoListEditView where idToDoList=:P0"));
        q.Params()[0].SetAsInteger(AidList);
        q.ExecQuery();
        FLastListAccess = q.Eof() ? quint64(-1) : quint64(q.Fields(0).AsInt64());
        q.Close();
        FLastidList = AidList;
    }
    return FLastListAccess;
}

void TToDoList::DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL) {
    if (!Item) return;
    // Read before the deletion, after which the item may no longer exist.
    const qint64 parent = Item->idParent();
    TBaseTaskList::DeleteItem(Item, ToTrash, InTransaction, ASQL);
    // The parent's average no longer includes the deleted to-do, so it is taken again from the
    // remaining ones.
    if (ToDoCalcParent())
        if (auto* up = dynamic_cast<TToDo*>(FindItem(parent))) up->RecalcCompletion();
}

bool TToDoList::DeleteCompletedToDos(bool InTransaction) {
    const int days = Settings::ToDos::DeleteCompletedDaysAfter.Get();
    // A negative number of days switches the clean-up off; 0 removes completed to-dos at once.
    if (IsEmpty() || days < 0) return false;
    SortByLevel(false);
    const double cutOff = TDateTime::Now().Value() - days;
    const bool trash = Settings::Trash::Enabled.Get();
    bool result = false;
    TWriteTransaction tr(*FDB);
    // One prepared statement serves the whole loop: moving to the trash takes the path and the id,
    // deleting takes the id alone.
    TSQL* sql = FDB->PrepareWriteSQL(
        1, trash ? QStringLiteral("update ToDoEditView set Status=1,Deleted=current_timestamp,Path=:P0 where "
                                  "idToDo=:P1")
                 : QStringLiteral("delete from ToDoEditView where idToDo=:P0"));
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        // Deleting a to-do can shorten the list by more than one. If 10 entries shrink to 6 while
        // i is 8, i becomes 6 and the loop's decrement resumes at 5, the last entry.
        if (i >= Count()) {
            i = Count();
            continue;
        }
        TToDo* todo = Get(i);
        // Completion time and cut-off are compared to the moment: with 30 days set, a to-do done
        // 29.5 days ago stays.
        if (todo->Completion() >= 100 && todo->Completed().Value() <= cutOff) {
            DeleteItem(todo, trash, true, sql);
            result = true;
        }
    }
    tr.Commit();
    return result;
}

// The condition becomes part of the statement text and is combined with the list's own selection.
// Loads by id below bind their value as a parameter instead.
void TToDoList::LoadWhere(const QString& Condition) {
    TSQL& q = *FDB->ExecReadSQL(
        QStringLiteral("select %1 from %2 where %3").arg(FLoadFields, FLoadTable, WhereSelection(Condition)));
    LoadFromSQL(q);
}

void TToDoList::LoadAccount(qint32 idAccount) {
    // New to-dos added after this load thus get their default list from the same account.
    SetDefaultidAccount(idAccount);
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3")
            .arg(FLoadFields, FLoadTable,
                 WhereSelection(QStringLiteral(
                     "idList in(select idToDoList from ToDoListEditView where idAccount=:P0)"))));
    q.Params()[0].SetAsInteger(idAccount);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TToDoList::LoadList(qint32 idList) {
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3")
                                       .arg(FLoadFields, FLoadTable, WhereSelection(QStringLiteral("idList=:P0"))));
    q.Params()[0].SetAsInteger(idList);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TToDoList::LoadRepeat() {
    LoadWhere(QStringLiteral("idToDo in(select idTask from RepeatInfo)"));
}

// One query answers for the whole list; otherwise IsRepeating would ask once for each to-do.
void TToDoList::LoadRepeatFlags() {
    if (IsEmpty()) return;
    QSet<qint64> repeating;
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select idTask from RepeatInfo"));
    q.ExecQuery();
    while (!q.Eof()) {
        repeating.insert(q.Fields(0).AsInt64());
        q.Next();
    }
    q.Close();
    const double now = TDateTime::Now().Value();
    for (qsizetype i = 0; i < Count(); ++i) {
        TToDo* todo = Get(i);
        todo->FIsRepeating = repeating.contains(todo->idItem());
        // The same rule as in IsRepeating: the later of both times, so the flag holds until the
        // to-do changes again.
        todo->FIsRepeatingLoaded = TDateTime(std::max(now, todo->LastChanged().Value()));
    }
}

void TToDoList::LoadFloating() {
    LoadWhere(QStringLiteral("Completion<100 and Floating=1"));
}

void TToDoList::LoadFollowUpFor(qint64 idItem) {
    // Starts from an empty list, so that only the follow-ups of this one item are in it.
    Clear();
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3")
                                       .arg(FLoadFields, FLoadTable, WhereSelection(QStringLiteral("FollowUpID=:P0"))));
    q.Params()[0].SetAsInt64(idItem);
    q.ExecQuery();
    LoadFromSQL(q);
}

// Reads again for each to-do, also those already loaded; ReadAssignees fills only the missing ones
// and needs far fewer queries.
void TToDoList::LoadAssignees() {
    if (!IsModuleEnabled(itContact)) return;
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->LoadAssignees();
}

void TToDoList::ClearAssigneesLoaded() {
    // The next getter call reads the assignees of a stored to-do from the database again.
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->SetAssigneesLoaded(false);
}

void TToDoList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    SetStatusText(GetLangStr(1003));
    SortByLevel(false);
    TWriteTransaction tr(*FDB);
    // The field definitions are stored in the same transaction, ahead of the to-dos that hold
    // values for them.
    Fields().Store(true);
    // By index, the count read again: a completed repeating to-do
    // appends its next instance to this list while it is stored.
    for (qsizetype i = 0; i < Count(); ++i) {
        Get(i)->Store(true);
        SetStatusPos(int(i), int(Count() - 1));
    }
    tr.Commit();
}

// Writes just the expanded state and the index, leaving the main rows alone. Null entries,
// duplicates, unchanged and not yet stored to-dos are skipped; the result is the number written.
qsizetype TToDoList::StoreUserData(const QList<TToDo*>& ToDos, bool InTransaction) {
    QList<TToDo*> due;
    QSet<const TToDo*> seen;
    for (TToDo* todo : ToDos)
        if (todo && todo->FUserDataModified && todo->GetIsStored() && !seen.contains(todo)) {
            seen.insert(todo);
            due << todo;
        }
    if (due.isEmpty()) return 0;
    if (!InTransaction) FDB->CheckAICall();
    TWriteTransaction tr(*FDB);
    for (TToDo* todo : due) {
        const auto bind = [todo](TSQL& Statement) {
            Statement.Params()[0].SetAsInteger(todo->FExpanded ? 1 : 0);
            Statement.Params()[1].SetAsInteger(todo->FIndex);
            Statement.Params()[2].SetAsInt64(todo->FidItem);
        };
        // Found again in the connection's statement pool each time (the
        // insert below takes a slot of its own).
        TSQL& update = *FDB->PrepareWriteSQL(
            1, QStringLiteral("update ToDoUserDataView set Expanded=:P0,ToDoIndex=:P1 where idToDo=:P2"));
        bind(update);
        update.ExecQuery();
        // No row matched, so this to-do has no user data yet and gets its first row.
        if (update.RowsAffected() == 0) {
            TSQL& insert = *FDB->PrepareWriteSQL(
                1, QStringLiteral("insert into ToDoUserDataView (Expanded,ToDoIndex,idToDo) values(:P0,:P1,:P2)"));
            bind(insert);
            insert.ExecQuery();
        }
    }
    tr.Commit();
    // Only a committed write clears the flags: a refused one is tried again.
    for (TToDo* todo : due) todo->FUserDataModified = false;
    return due.size();
}

void TToDoList::LoadFromStream(TMemoryStream& Stream) {
    // The stream's to-dos are stored as new rows (an id that exists here is
    // renumbered below): reading them asks nothing per to-do, neither
    // whether it exists nor for participants or reminders of a row.
    SetAssumeNotStored(true);
    try {
        TBaseTaskList::LoadFromStream(Stream);
    } catch (...) {
        // The assumption must not outlive a failed read, or later work on this list would treat
        // stored to-dos as new.
        SetAssumeNotStored(false);
        throw;
    }
    // One look-up of all the pasted ids: a paste of thousands of to-dos
    // asks the database a handful of times, not once per to-do.
    QList<qint64> asked;
    // Only ids of the to-do kind are looked up; the others are renumbered in any case.
    for (qsizetype i = 0; i < Count(); ++i)
        if (ItemTypeOfID(Get(i)->idItem()) == itToDo) asked << Get(i)->idItem();
    const QSet<qint64> existing = ExistingItemIDs(*FDB, itToDo, asked);
    QMultiHash<qint64, TToDo*> children;
    // Built from the parent ids of the stream before any id changes, so children are still found
    // under the old number.
    for (qsizetype i = 0; i < Count(); ++i) children.insert(Get(i)->idParent(), Get(i));
    QSet<qint64> seen;
    for (qsizetype i = 0; i < Count(); ++i) {
        TToDo* todo = Get(i);
        const qint64 old = todo->idItem();
        // An id of another kind, or one the stream repeats, would store a
        // to-do under a key that is not a to-do's: it is renumbered too.
        const bool repeated = seen.contains(old);
        seen.insert(old);
        // An id is kept when it is a to-do's, free in the database and met for the first time.
        if (ItemTypeOfID(old) == itToDo && !existing.contains(old) && !repeated) continue;
        const qint64 fresh = NewItemID(itToDo);
        // The children follow the first to-do of an id.
        if (!repeated) {
            // Set directly, because SetidParent would also change lists and recalculate completion
            // in the middle of the renumbering.
            for (TToDo* child : children.values(old))
                if (child != todo) child->FidParent = fresh;
            children.remove(old);
        }
        todo->SetidItem(fresh);
        // Reminders and links have identifiers of their own, which would clash with those of the
        // to-do they were copied from.
        if (todo->HasReminders())
            for (qsizetype r = 0; r < todo->Reminders().Count(); ++r)
                todo->Reminders().Get(r)->SetidReminder(NewRandomID());
        if (todo->HasNonTextLinks()) {
            TLinkList& links = todo->GetNonTextLinks();
            for (qsizetype l = 0; l < links.Count(); ++l) links.Get(l)->idLink = NewRandomID();
        }
    }
    for (qsizetype i = 0; i < Count(); ++i) {
        TToDo* todo = Get(i);
        // A parent that was not part of the stream cannot be shown, so the to-do moves to the top
        // level.
        if (todo->idParent() > 0 && !FindItem(todo->idParent())) todo->FidParent = 0;
    }
}

// --- TToDoListInfoList -----------------------------------------------------------------------

TToDoListInfoList::TToDoListInfoList(TDB& DB) : TTreeInfoList(DB, itToDoList) {
    FNewName = GetLangStr(1926) + u' ';
    FOrderBy = QStringLiteral("ListIndex");
    // Update and insert share one parameter order with the id last; the user data pair below does
    // the same.
    FStoreUpdSQL = QStringLiteral(
        "update ToDoListEditView set LastChanged=:P0,Name=:P1,Color=:P2,ReadAccess=:P3,WriteAccess=:P4,idAccount=:P5 "
        "where idToDoList=:P6");
    FStoreNewSQL = QStringLiteral(
        "insert into ToDoListEditView (LastChanged,Name,Color,ReadAccess,WriteAccess,idAccount,idToDoList) "
        "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)");
    FUserDataUpdSQL =
        QStringLiteral("update ToDoListUserDataView set SelectedToDo=:P0,ListIndex=:P1 where idToDoList=:P2");
    FUserDataNewSQL =
        QStringLiteral("insert into ToDoListUserDataView (SelectedToDo,ListIndex,idToDoList) values(:P0,:P1,:P2)");
}

std::unique_ptr<TVexaItemList> TToDoListInfoList::NewItemsInside(const QList<qint32>& Containers) {
    auto todos = std::make_unique<TToDoList>(*FDB);
    // Each call adds the to-dos of one container to the same list.
    for (const qint32 id : Containers) todos->LoadList(id);
    return todos;
}

// --- Free routines ---------------------------------------------------------------------------

void DeleteToDos(TDB& DB, const QString& IDs, bool ToTrash) {
    if (IDs.trimmed().isEmpty()) return;
    TToDoList todos(DB);
    // The whole set is loaded and not just the named ids, so that DeleteItem can find parents that
    // need a new average.
    todos.LoadAll();
    todos.DeleteItems(IDs, ToTrash, false);
}

void RestoreToDos(TDB& DB, const QString& IDs, qint32 idList) {
    if (IDs.trimmed().isEmpty()) return;
    // Settled before the transaction opens, since finding a default list may create and store one.
    if (idList == 0) idList = GetDefaultToDoList(DB, 0, false, true);
    TWriteTransaction tr(DB);
    DB.ExecSQLBatch(1, QStringLiteral("update ToDoEditView set Status=0,Deleted=null where idToDo=:P0"), IDs, true);
    // A to-do left at 100 would still match the clean-up of completed to-dos and could go straight
    // back to the trash, so it is reopened.
    DB.ExecSQLBatch(
        1, QStringLiteral("update ToDoEditView set Completion=0 where idToDo=:P0 and Completion=100"), IDs,
        true);
    // Covers every live to-do whose list no longer exists, not only the ones just restored.
    TSQL& lists = *DB.PrepareWriteSQL(
        1, QStringLiteral("update ToDoEditView set idList=:P0 where Status=0 and idList not in(select "
                          "idToDoList from ToDoListEditView)"));
    lists.Params()[0].SetAsInteger(idList);
    lists.ExecQuery();
    // Runs after the status change, so a parent and child restored together keep their link; a
    // to-do whose parent is still gone moves to the top level.
    TSQL& parents = *DB.PrepareWriteSQL(
        1,
        QStringLiteral("update ToDoEditView set idParent=0 where idParent<>0 and Status=0 and idParent not "
                       "in(select idToDo from ToDoEditView where Status=0)"));
    parents.ExecQuery();
    tr.Commit();
}

// Brings overdue floating to-dos to today: the store of each one calls MoveFloating first, and
// those it does not change are not written.
void StoreFloatingToDos(TDB& DB) {
    // Most databases hold no open floating to-do; the first user, who holds
    // rights on the table, learns that without the load through the view.
    if (DB.UserID() == 1 &&
        DB.ReadFieldAsInt64(QStringLiteral("select first 1 idToDo from ToDos where Completion<100 and Floating=1")) == 0)
        return;
    TToDoList todos(DB);
    todos.LoadFloating();
    todos.Store(false);
}

// Tries the list from the settings, then the first writable one, and creates a list as the last
// resort. Without Create the result is 0 when none was found.
qint32 GetDefaultToDoList(TDB& DB, qint32 idAccount, bool InTransaction, bool Create) {
    TToDoListInfoList lists(DB);
    if (idAccount != 0)
        lists.LoadAccount(idAccount);
    else
        lists.Load();
    bool ok = false;
    const qint64 preferred = ReadParam2(DB, QStringLiteral("DefaultToDoList"), 0).trimmed().toLongLong(&ok);
    // The saved id counts only if that list was loaded and can be written; for a given account a
    // preferred list of another account is thus passed over.
    if (ok && preferred != 0)
        if (TVexaItem* list = lists.FindItem(preferred); list && !list->GetReadOnly()) return qint32(preferred);
    for (qsizetype i = 0; i < lists.Count(); ++i)
        if (!lists.Get(i)->GetReadOnly()) return qint32(lists.Get(i)->idItem());
    if (!Create) return 0;
    TTreeInfo* list = lists.AddNew();
    if (idAccount != 0) list->SetidAccount(idAccount);
    lists.Store(InTransaction);
    return qint32(list->idItem());
}

bool TrashOldCompletedToDos(TDB& DB, bool InTransaction) {
    // Tested before loading, as the check in DeleteCompletedToDos would come only after all to-dos
    // were read.
    if (Settings::ToDos::DeleteCompletedDaysAfter.Get() < 0) return false;
    TToDoList todos(DB);
    todos.LoadAll();
    return todos.DeleteCompletedToDos(InTransaction);
}

QString ReadToDoFullText(TDB& DB, qint64 ID, qint64 /*SubID*/, bool Deleted) {
    TToDoList todos(DB, Deleted);
    todos.Load(QString::number(ID));
    if (todos.IsEmpty()) return QString();
    // The parent chain, so that the path names every ancestor.
    QSet<qint64> seen{ID};
    // Each pass loads the parent of the entry at this position, which is appended and becomes the
    // next entry. It ends at a top-level to-do, at an id already seen when parents form a loop, or
    // when the load adds nothing.
    for (qsizetype at = 0; at < todos.Count(); ++at) {
        const qint64 parent = todos.Get(at)->idParent();
        if (parent <= 0 || seen.contains(parent)) break;
        seen.insert(parent);
        const qsizetype before = todos.Count();
        todos.Load(QString::number(parent));
        if (todos.Count() == before) break;
    }
    // Entry 0 is the to-do that was asked for; the ancestors behind it serve only its path.
    return todos.Get(0)->GetFullText();
}
