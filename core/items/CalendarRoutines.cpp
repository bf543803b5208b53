/*
 * Answers questions about days and appointments and keeps accounts, calendars and to-do lists in
 * step with their synchronisation accounts. The count of entries per day comes from one cached
 * window of days, which is rebuilt when data changed, the day lies outside it or the database is
 * another one. The conflict counts are plain queries run on each call. The remaining functions
 * work through the item lists and store related changes in one transaction.
 */
#include "core/items/CalendarRoutines.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/items/Calendar.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/WriteTransaction.h"
#include "core/settings/Modules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int DaySummaryDays = 400;
// Added once to a day's counter to mark a holiday, so one number holds both facts: 1000003 is
// three entries, at least one of them a holiday.
constexpr int DaySummaryHoliday = 1000000;
// One millisecond as a fraction of a day, the unit of the date values here.
constexpr double DaySummaryOneMSec = 1.0 / 86400000.0;

struct TDaySummaryCache {
    bool Valid = false;
    qint64 Start = 0;
    qint32 idDB = 0;
    // The connection and file it was built on: asking them again needs no
    // statement (a database whose identifier is still 0 would read it on
    // every call).
    const TDB* Owner = nullptr;
    QString Name;
    std::array<qint32, DaySummaryDays> Counters{};
};

// There is a single cache for the whole process, so asking about two databases in turn rebuilds it
// each time.
TDaySummaryCache& DaySummaryCache() {
    static TDaySummaryCache cache;
    return cache;
}

// floor rather than a cast, so that times before day 0 fall on the right day: -0.5 gives -1, not
// 0.
qint64 DaySummaryDayOf(double t) { return qint64(std::floor(t)); }

bool DaySummaryIsHoliday(TSQL& Query) {
    // Both queries must select the category name as their third column. It is NULL for entries
    // without a category.
    auto& name = Query.Fields(2);
    return !name.IsNull() && name.AsString().startsWith(QStringLiteral("_$H$_"));
}

void DaySummaryCount(TDaySummaryCache& Cache, qint64 FirstDay, qint64 LastDay, bool Holiday) {
    // Cuts the inclusive range of days to the window. A range wholly outside gives first > last,
    // and the loop does not run.
    const qint64 first = std::max<qint64>(0, FirstDay - Cache.Start);
    const qint64 last = std::min<qint64>(DaySummaryDays - 1, LastDay - Cache.Start);
    for (qint64 i = first; i <= last; ++i) {
        qint32& c = Cache.Counters[size_t(i)];
        ++c;
        // The comparison keeps the mark from being added twice: the first holiday takes the
        // counter from 1 to 1000001, a second one to 1000002.
        if (Holiday && c < DaySummaryHoliday) c += DaySummaryHoliday;
    }
}

void DaySummaryRebuild(TDB& DB, qint64 Day) {
    TDaySummaryCache& cache = DaySummaryCache();
    // Invalid until the very end, so an exception in one of the queries leaves no half-filled
    // cache in use.
    cache.Valid = false;
    // The requested day sits at index 200, which leaves room on both sides for browsing without a
    // rebuild.
    cache.Start = Day - DaySummaryDays / 2;
    cache.Counters.fill(0);
    const double from = double(cache.Start), to = double(cache.Start + DaySummaryDays + 1);

    TSQL& events = *DB.PrepareReadSQL(QStringLiteral(
        "select StartTime,EndTime,C.Name from TaskEditView left join Categories C on C.idCategory=Category "
        "where EndTime>:P0 and StartTime<:P1 and Status=0 and Calendar in(select idCalendar from "
        "CalendarFullView where Selected=1 or Selected is null)"));
    events.Params()[0].SetAsDateTime(from);
    events.Params()[1].SetAsDateTime(to);
    events.ExecQuery();
    while (!events.Eof()) {
        const double s = events.Fields(0).AsDateTime().Value();
        const double e = events.Fields(1).AsDateTime().Value();
        // An end at midnight does not count for the day that begins there: 10.5 to 11.0 is day 10
        // only. max keeps an event without duration on its start day, as 11.0 to 11.0 would
        // otherwise end on day 10 and not be counted.
        DaySummaryCount(cache, DaySummaryDayOf(s), DaySummaryDayOf(std::max(s, e - DaySummaryOneMSec)),
                        DaySummaryIsHoliday(events));
        events.Next();
    }
    events.Close();

    TSQL& todos = *DB.PrepareReadSQL(QStringLiteral(
        "select StartTime,EndTime,C.Name from ToDoEditView left join Categories C on C.idCategory=Category "
        "where (EndTime>=:P0 or EndTime=:P1) and StartTime<:P2 and Status=0 and ShowInSch=1"));
    todos.Params()[0].SetAsDateTime(from);
    // An EndTime of 0 means that there is no due date, so such to-dos are fetched as well.
    todos.Params()[1].SetAsDateTime(0);
    todos.Params()[2].SetAsDateTime(to);
    todos.ExecQuery();
    while (!todos.Eof()) {
        double s = todos.Fields(0).AsDateTime().Value();
        double e = todos.Fields(1).AsDateTime().Value();
        // Only a due date: the day it is due (a bare date is the end of the day before).
        if (s == 0) s = e != std::floor(e) ? std::floor(e) : e - 1;
        // Without a due date the to-do counts for its start day alone: a start at 20.5 ends at 21
        // and so covers day 20.
        if (e == 0) e = std::floor(s) + 1;
        DaySummaryCount(cache, DaySummaryDayOf(s), DaySummaryDayOf(e - DaySummaryOneMSec), DaySummaryIsHoliday(todos));
        todos.Next();
    }
    todos.Close();

    EventDaysChanged = false;
    cache.idDB = DB.idDB();
    cache.Owner = &DB;
    cache.Name = DB.DatabaseName();
    cache.Valid = true;
}

int CalendarRoutinesCount(TDB& DB, const QString& SQL, qint64 idTask, TDateTime From, TDateTime To,
                          qint32 idCalendar, bool WithFromAgain) {
    // The statement must number its parameters as they are bound here: task, start, end, then the
    // start once more if WithFromAgain is set, and the calendar last.
    TSQL& q = *DB.PrepareReadSQL(SQL);
    int p = 0;
    q.Params()[p++].SetAsInt64(idTask);
    q.Params()[p++].SetAsDateTime(From);
    q.Params()[p++].SetAsDateTime(To);
    if (WithFromAgain) q.Params()[p++].SetAsDateTime(From);
    q.Params()[p].SetAsInteger(idCalendar);
    q.ExecQuery();
    const int n = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return n;
}

// The sync accounts naming container id, last first.
template <class F> void CalendarRoutinesForSyncAccounts(TThreadParamList& Accounts, qint64 id, F&& Step) {
    const QString key = QString::number(id);
    // Runs backwards so that Step may remove the current account without shifting those still to
    // be visited.
    for (qsizetype i = Accounts.Count() - 1; i >= 0; --i) {
        TThreadParam* account = Accounts.Get(i);
        const QString calendar = account->Params().Values(QStringLiteral("idCalendar"));
        // TreeID is compared only when idCalendar is empty.
        const bool names = !calendar.isEmpty() ? calendar == key
                                               : account->Params().Values(QStringLiteral("TreeID")) == key;
        if (names) Step(account);
    }
}

bool DaySummarySameDatabase(TDB& DB) {
    const TDaySummaryCache& cache = DaySummaryCache();
    // The cheap comparison comes first. The identifier then recognises the same database through
    // another connection, with 0 counting as unknown.
    if (cache.Owner == &DB && cache.Name == DB.DatabaseName()) return true;
    return cache.idDB != 0 && DB.idDB() == cache.idDB;
}

} // namespace

void ResetDaySummary() { DaySummaryCache() = TDaySummaryCache(); }

int GetDaySummary(TDB& DB, TDateTime Day, bool& Holiday) {
    // Set before the early return, so callers get false when there is no connection or the module
    // is disabled.
    Holiday = false;
    if (!DB.Connected() || !IsModuleEnabled(itTask)) return 0;
    const qint64 d = DaySummaryDayOf(Day.Value());
    TDaySummaryCache& cache = DaySummaryCache();
    if (EventDaysChanged || !cache.Valid || d < cache.Start || d >= cache.Start + DaySummaryDays ||
        !DaySummarySameDatabase(DB))
        DaySummaryRebuild(DB, d);
    const qint32 c = cache.Counters[size_t(d - cache.Start)];
    // A marked day holds at least 1000001, because the entry is counted before the mark is added.
    // The remainder below is the plain number of entries.
    Holiday = c > DaySummaryHoliday;
    return c % DaySummaryHoliday;
}

int CountOverlappingTasks(TDB& DB, TDateTime From, TDateTime To, qint64 idTask, bool AllDay, qint32 idCalendar) {
    // Both comparisons are strict, so an appointment from 9 to 10 does not collide with one from
    // 10 to 11. idTask leaves out the appointment being checked, and all-day entries are compared
    // with all-day entries only.
    return CalendarRoutinesCount(
        DB,
        QStringLiteral("select count(idTask) from TaskEditView where idTask<>:P0 and EndTime>:P1 and StartTime<:P2 "
                       "and Status=0 and Calendar=:P3") +
            (AllDay ? QStringLiteral(" and AllDay=1") : QStringLiteral(" and AllDay<>1")),
        idTask, From, To, idCalendar, false);
}

int CountExclusiveTasks(TDB& DB, TDateTime From, TDateTime To, qint64 idTask, bool AllDay, qint32 idCalendar) {
    // The extra test on StartTime also finds an entry without duration that starts exactly at
    // From. Unlike in CountOverlappingTasks, with AllDay false both timed and all-day entries
    // count.
    return CalendarRoutinesCount(
        DB,
        QStringLiteral("select count(idTask) from TaskEditView where idTask<>:P0 and (EndTime>:P1 and "
                       "StartTime<:P2 or StartTime=:P3) and Exclusive=1 and Status=0 and Calendar=:P4") +
            (AllDay ? QStringLiteral(" and AllDay=1") : QString()),
        idTask, From, To, idCalendar, true);
}

qint32 EnsureAccount(TDB& DB, qint32 idAccount, const QString& Name) {
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idAccount from Accounts where idAccount=:P0"));
    q.Params()[0].SetAsInteger(idAccount);
    q.ExecQuery();
    const bool found = !q.Eof();
    q.Close();
    // An existing account keeps its name. For a missing one, Store finds no row to update and
    // inserts it.
    if (!found) {
        TAccountList accounts(DB, itTask);
        TAccount* account = accounts.AddNew();
        account->SetidAccount(idAccount);
        account->SetName(Name);
        accounts.Store(false);
    }
    return idAccount;
}

QString GetAccountName(TDB& DB, qint32 idAccount, TItemType ItemType) {
    // ItemType matters for account 1, whose name depends on the kind of list. An unknown
    // identifier gives an empty name.
    TAccountList accounts(DB, ItemType);
    accounts.Load();
    const TAccount* account = accounts.FindAccount(idAccount);
    return account ? account->GetName() : QString();
}

void DeleteSyncAccountsOfContainer(TDB& DB, qint64 id) {
    TThreadParamList accounts(DB);
    accounts.LoadAll();
    CalendarRoutinesForSyncAccounts(accounts, id,
                                    [&](TThreadParam* account) { accounts.DeleteParam(account->idThreadParam()); });
}

void UpdateSyncAccountsOfContainer(TDB& DB, qint64 id, const QString& Name, qint32 Color) {
    TThreadParamList accounts(DB);
    accounts.LoadAll();
    CalendarRoutinesForSyncAccounts(accounts, id, [&](TThreadParam* account) {
        account->SetName(Name);
        account->Params().SetValue(QStringLiteral("Color"), QString::number(Color));
        // Each synchronisation account has its own transaction, so its new name and colour are
        // stored together with those of its container or not at all. The Store calls inside
        // therefore pass true.
        InWriteTransaction(DB, false, [&] {
            account->Store(true);
            const QString calendarID = account->Params().Values(QStringLiteral("idCalendar"));
            if (!calendarID.isEmpty()) {
                TCalendarList calendars(DB);
                calendars.Load(calendarID);
                // The parameter may name a calendar that no longer exists; the account is stored
                // all the same.
                if (calendars.Count() > 0) {
                    TCalendar* calendar = calendars.Get(0);
                    calendar->SetName(Name);
                    calendar->SetColor(Color);
                    calendar->Store(true);
                }
            }
            const QString listID = account->Params().Values(QStringLiteral("TreeID"));
            if (!listID.isEmpty()) {
                TToDoListInfoList lists(DB);
                lists.Load(listID);
                if (lists.Count() > 0) {
                    TTreeInfo* list = lists.Get(0);
                    // A subscription list is read-only while marked.
                    list->SetSubs(false);
                    list->SetName(Name);
                    list->SetColor(Color);
                    // Set again before Store, so that the list is written as a subscription.
                    list->SetSubs(true);
                    list->Store(true);
                }
            }
        });
    });
}

void LoadRecentLocations(TDB& DB, QStringList& List) {
    List.clear();
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral(
        "select Location,LastChanged,Status from (select Location,LastChanged,Status from TaskEditView union all "
        "select Location,LastChanged,Status from ToDoEditView) where Status=0 and Location<>'' "
        "order by LastChanged desc"));
    q.ExecQuery();
    while (!q.Eof() && List.size() < 20) {
        const QString location = q.Fields(0).AsUTF8String();
        // Rows come newest first, so of spellings that differ only in case the latest is kept.
        // Repeats do not count towards the 20 places, and reading goes on until they are filled or
        // the rows end.
        if (!List.contains(location, Qt::CaseInsensitive)) List.append(location);
        q.Next();
    }
    q.Close();
}

void StoreRecentLocations(TDB& DB, const QStringList& List) {
    WriteParam2(DB, QStringLiteral("Locations"), List.join(QStringLiteral("\r\n")), 0);
}
