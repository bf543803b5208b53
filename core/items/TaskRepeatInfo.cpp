/*
 * Keeps the rows of an event series in step with its rule. Store replaces the unchanged
 * occurrences, while StoreFromExceptions rewrites all of them, taking changed and deleted dates
 * from the exceptions; both start with PrepareMaster and build rows through AddOccurrence.
 * LoadToExceptions goes the other way and works out from the stored rows which dates were changed
 * or deleted. The exceptions only point to events that FTasks owns, so the two are made and
 * cleared together.
 */
#include "core/items/TaskRepeatInfo.h"
#include "core/items/WriteTransaction.h"

#include "core/db/DB.h"
#include "core/items/Links.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace {

// The master is the row whose id equals its parent id, and both statements spare it. This one also
// spares the changed occurrences (Repeating 2).
const QString TaskRuleDeleteUnchangedSQL =
    QStringLiteral("delete from TaskEditView where idParent=:P0 and idTask<>idParent and Repeating<>2");
const QString TaskRuleDeleteAllSQL =
    QStringLiteral("delete from TaskEditView where idParent=:P0 and idTask<>idParent");

double TaskRuleTimeOfDay(TDateTime Value) {
    return Value.Value() - std::floor(Value.Value());
}

} // namespace

// --- TTaskExceptions -----------------------------------------------------------------------

qsizetype TTaskExceptions::IndexOf(const QString& Key) const {
    // With a key added twice, the first entry is found.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].first == Key) return qsizetype(i);
    return -1;
}

qsizetype TTaskExceptions::Add(const QString& Key, TTask* Task) {
    FItems.emplace_back(Key, Task);
    return qsizetype(FItems.size()) - 1;
}

// The key holds the day without the time, so an occurrence matches its date whatever its hour.
QString TTaskExceptions::KeyOf(TDateTime Date) {
    return Date.ToQDate().toString(QStringLiteral("yyyyMMdd"));
}

// --- TTaskRepeatInfo -----------------------------------------------------------------------

TTaskRepeatInfo::TTaskRepeatInfo(TBaseTask* Parent) : TRepeatInfo(Parent) {}

TTaskRepeatInfo::~TTaskRepeatInfo() {
    // The exceptions point into FTasks and therefore go first.
    FExceptions.reset();
    FTasks.reset();
}

TTask& TTaskRepeatInfo::Master() const {
    return *static_cast<TTask*>(FParent);
}

TTaskExceptions& TTaskRepeatInfo::GetExceptions() {
    if (!FExceptions) {
        FExceptions = std::make_unique<TTaskExceptions>();
        FTasks = std::make_unique<TTaskList>(FParent->DB());
    }
    return *FExceptions;
}

TTaskList& TTaskRepeatInfo::Tasks() {
    // Called for its side effect: it makes FTasks along with the exceptions.
    GetExceptions();
    return *FTasks;
}

// The new occurrence belongs to List and is not stored here. Its fields are set directly, which is
// why it is marked modified at the end.
TTask* TTaskRepeatInfo::AddOccurrence(TTaskList& List, TDateTime Date, double Duration) {
    TTask& master = Master();
    TTask* task = List.AddNew();
    task->SetKnownNew();
    task->FidParent = master.idItem();
    task->AssignOccurrence(master);
    // The day comes from Date and the time from the start copied off the master: a master at
    // 45000.375 and a date of 45007 give 45007.375.
    task->FStartTime = TDateTime(std::floor(Date.Value()) + TaskRuleTimeOfDay(task->FStartTime));
    task->FEndTime = TDateTime(task->FStartTime.Value() + Duration);
    task->FRepeating = 1;
    // Whole distance from the master, 7.0 in the example above; reminders move by the same amount
    // and so keep their lead time.
    const double shift = task->FStartTime.Value() - master.StartTime().Value();
    if (task->HasReminders()) {
        task->Reminders().ChangeTime(shift);
        // The single reminder mirrors the first of the list, so it is copied after the shift.
        if (task->Reminders().Count() > 0) task->Reminder().Assign(*task->Reminders().Get(0), false);
    } else if (!task->Reminder().Time().IsEmpty()) {
        task->Reminder().SetTime(TDateTime(task->Reminder().Time().Value() + shift));
    }
    task->SetModified(true);
    return task;
}

// Must run inside the caller's write transaction, because the master is stored as part of one
// already open. The old rows go before any new ones are written, and DeleteSQL decides whether
// changed occurrences are among them.
double TTaskRepeatInfo::PrepareMaster(const QString& DeleteSQL) {
    TTask& master = Master();
    TDB& db = master.DB();
    master.SetRepeating(1);
    // A master never stored has no occurrences yet; the delete would only
    // search the table for them.
    if (!master.KnownNew()) db.ExecWriteSQL(1, DeleteSQL, master.idItem(), true);
    // Repeating() answers 0 for an event without a parent, so the 1 set above shows only from here
    // on.
    master.SetidParent(master.idItem());
    const double duration = master.EndTime().Value() - master.StartTime().Value();
    // The attached links every occurrence takes, read once.
    TLinkList& links = master.GetNonTextLinks();
    // Links are read only for a stored master whose list is empty and untouched; a list the user
    // has just emptied is not filled again.
    if (links.Count() == 0 && !links.Modified && master.IsStoredKnown()) links.Load();
    StoreInfo();
    // The master row names itself as its series' master at once, in the
    // same transaction as its occurrences.
    if (master.Modified()) master.Store(true);
    return duration;
}

void TTaskRepeatInfo::Store(bool InTransaction) {
    TTask& master = Master();
    master.CheckWritable();
    TDB& db = master.DB();
    InWriteTransaction(db, InTransaction, [&] {
        master.SetRepeating(1);
        SetStartDate(master.StartTime());
        const double duration = PrepareMaster(TaskRuleDeleteUnchangedSQL);
        TTaskList occurrences(db);
        // Date 0 is the master's own row, so occurrences start at 1.
        for (int i = 1; i < DateCount(); ++i)
            AddOccurrence(occurrences, FDates[size_t(i)], duration);
        occurrences.Store(true, false);
    });
}

// Works from the master or from any occurrence, since the series id is the parent id if there is
// one. The master row and the changed occurrences stay.
void TTaskRepeatInfo::Delete(bool InTransaction) {
    Master().CheckWritable();
    TBaseTask& parent = *FParent;
    const qint64 serie = parent.idParent() != 0 ? parent.idParent() : parent.idItem();
    TDB& db = parent.DB();
    InWriteTransaction(db, InTransaction, [&] {
        db.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), serie, true);
        db.ExecWriteSQL(1, TaskRuleDeleteUnchangedSQL, serie, true);
    });
    // A zero start date makes LoadToExceptions read the rule again.
    FStartDate = 0;
}

// The entry keeps the key of the original date even if the caller then moves the event to another
// day.
qsizetype TTaskRepeatInfo::AddChangingException(TDateTime Date) {
    TTaskExceptions& exceptions = GetExceptions();
    TTask& master = Master();
    TTask* task = AddOccurrence(*FTasks, Date, master.EndTime().Value() - master.StartTime().Value());
    return exceptions.Add(TTaskExceptions::KeyOf(Date), task);
}

// Example: the rule gives the 1st, 8th, 15th and 22nd, and the rows are the 1st, the 8th and a
// changed one now on the 16th. The 15th and 22nd stay unmatched; the changed row takes the 15th,
// and the 22nd is listed as deleted.
void TTaskRepeatInfo::LoadToExceptions() {
    TTaskExceptions& exceptions = GetExceptions();
    exceptions.Clear();
    FTasks->Clear();
    TBaseTask& parent = *FParent;
    FTasks->LoadSerie(parent.idParent() != 0 ? parent.idParent() : parent.idItem());
    if (FStartDate == 0) Load();
    // The loaded rows by key; changed occurrences under the empty key, in
    // the order of the series.
    std::vector<std::pair<QString, TTask*>> index;
    for (qsizetype i = 0; i < FTasks->Count(); ++i) {
        TTask* task = FTasks->Get(i);
        index.emplace_back(task->Repeating() == 2 ? QString() : TTaskExceptions::KeyOf(task->StartTime()),
                           task);
    }
    std::vector<TDateTime> unmatched;
    for (const TDateTime date : FDates) {
        const QString key = TTaskExceptions::KeyOf(date);
        auto found = std::find_if(index.begin(), index.end(), [&](const auto& e) { return e.first == key; });
        // A matched row leaves the index, so it answers for one date only.
        if (found != index.end())
            index.erase(found);
        else
            unmatched.push_back(date);
    }
    // A changed occurrence still on a date of its own series is that
    // date's; the others take the remaining dates in order. Taking them all
    // in order would name a deleted date as the changed one and the other
    // way round.
    std::vector<bool> taken(unmatched.size(), false);
    std::vector<TTask*> moved;
    for (const auto& [key, task] : index) {
        if (!key.isEmpty()) continue;
        const QString own = TTaskExceptions::KeyOf(task->StartTime());
        size_t at = 0;
        while (at < unmatched.size() && (taken[at] || TTaskExceptions::KeyOf(unmatched[at]) != own)) ++at;
        if (at < unmatched.size()) {
            taken[at] = true;
            exceptions.Add(own, task);
        } else {
            moved.push_back(task);
        }
    }
    size_t next = 0;
    for (TTask* task : moved) {
        while (next < unmatched.size() && taken[next]) ++next;
        // With no free date left, the remaining changed occurrences get no entry, though FTasks
        // still holds them.
        if (next >= unmatched.size()) break;
        taken[next] = true;
        exceptions.Add(TTaskExceptions::KeyOf(unmatched[next++]), task);
    }
    // A date that no row accounts for is a deleted occurrence, entered without an event.
    for (size_t i = 0; i < unmatched.size(); ++i)
        if (!taken[i]) exceptions.Add(TTaskExceptions::KeyOf(unmatched[i]), nullptr);
}

// Every occurrence row is deleted first, so a changed occurrence survives only through its entry
// in the exceptions.
void TTaskRepeatInfo::StoreFromExceptions(bool InTransaction) {
    TTask& master = Master();
    master.CheckWritable();
    TDB& db = master.DB();
    TTaskExceptions& exceptions = GetExceptions();
    InWriteTransaction(db, InTransaction, [&] {
        const double duration = PrepareMaster(TaskRuleDeleteAllSQL);
        for (int i = 1; i < DateCount(); ++i) {
            const TDateTime date = FDates[size_t(i)];
            const qsizetype at = exceptions.IndexOf(TTaskExceptions::KeyOf(date));
            if (at < 0)
                AddOccurrence(*FTasks, date, duration)->Store(true);
            else if (TTask* task = exceptions.Task(at))
                task->Store(true);
        }
    });
}
