// Events and their series. Checked:
// - a one-month period with its series (LoadTimeInterval of the events,
//   then LoadRepeating without dropping the occurrences) against a raw
//   fetch of the same two statements reading every column through the
//   statement component, on 10,000 and 100,000 stored events (a fifth of
//   them occurrences of 1,000 weekly series): at most 1.5, and the ratio
//   flat (within 1.25) from 10,000 to 100,000 events — one statement for
//   the period and one per 1000 masters, no query per row;
// - TTaskRepeatInfo.Store of a daily rule with 4000 dates against the same
//   rows inserted through one prepared insert in one transaction: at most
//   3, and linear (its growth from 1000 to 4000 dates within 1.25 of the
//   insert's);
// - SetItemsPriority given one occurrence of a daily series of 4000 (the
//   whole series held by the list) against one prepared update looped over
//   the series' rows in one transaction: at most 1.3.
// Comparisons run in alternating rounds of the same run.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/calendar_lunar.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "ui/foundation/MainServices.h"
#include "core/items/ItemTables.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "modules/calendar/TasksBatch.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using vexabench::MedianOf;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// 512 * 1024 * 1024 is 536,870,912 and is multiplied as int before it widens, so a cache of 2 GiB
// or more needs a qint64 factor.
constexpr qint64 CalendarCacheBytes = 512 * 1024 * 1024;
// The smaller size comes first: CheckCalendarRatios takes index 1 as the grown set and index 0 as
// its start. Multiples of 5000 divide evenly in CalendarFill; with another size it would store
// fewer events than asked.
const int CalendarSizes[] = {10000, 100000};
// CheckCalendarRatios asks for 1000 and 4000 by literal numbers, so a change here has to be made
// there too.
const int CalendarRuleSizes[] = {1000, 4000};
// The fill spaces the masters' identifiers 1000 apart, so a series has room for at most 999
// occurrences.
constexpr int CalendarSeries = 1000;
constexpr int CalendarPrioritySeries = 4000;
// The text spells the size out and isn't derived from CalendarPrioritySeries, so the two change
// together.
const std::string PriorityFamily = "serie_priority_4000";
// Events spread over five years from 1 January 2020; the period is a month
// in the middle.
constexpr int CalendarSpanDays = 1825;
// Day 900 is 19 June 2022: 366 days of 2020 and 365 of 2021 leave 169. With 30 days the period
// ends before 19 July 2022.
constexpr int CalendarPeriodFrom = 900;
constexpr int CalendarPeriodDays = 30;
// Event identifiers carry their kind in the top byte.
constexpr qint64 CalendarTaskBase = qint64(itTask) << 56;

// One filled database with the list that loads from it and the statements of its baseline.
// CalendarSet builds it once per size and both sides of the pair share it.
struct TCalendarDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    qint32 Calendar = 0;
    std::unique_ptr<TTaskList> List;
    // Takes three parameters: the period's start twice, then its end.
    QString PeriodSQL;
    QString MastersSQL;
    qint64 Rows = 0; // what the period and its masters give
    // Counted apart from the timings, so that CheckCalendarRatios can fail the verdict for wrong
    // results however fast they came.
    qint64 BadRuns = 0;
};
// Keyed by the number of events. Only sizes whose case has run have an entry.
std::map<int, TCalendarDatabase*> CalendarSets;

void CalendarExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

// The value counts days and its fraction is the time of day, so a whole number added gives
// midnight of a later day.
TDateTime CalendarDay(int day) {
    return TDateTime(TDateTime::EncodeDate(2020, 1, 1).Value() + day);
}

// Single events, then 1,000 masters each followed weekly by its
// occurrences, made by the engine in one block.
void CalendarFill(TCalendarDatabase& c, int events) {
    // With 10,000 events: 2000 occurrences, 2 per series, and 7000 singles, which with the 1000
    // masters make 10,000 again. With 100,000 they are 20,000, 20 and 79,000.
    const int occurrences = events / 5;
    const int perSerie = occurrences / CalendarSeries;
    const int singles = events - occurrences - CalendarSeries;
    // Names the block variables id, parent, t, title and rep, so both blocks below must declare
    // and set them. The calendar is put in here, before the text goes into a block: a %1 left over
    // would be taken for one of the block's own markers.
    const QString insert = QStringLiteral("insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, "
                                          "CREATED, LASTCHANGED, IDCREATOR, IDEDITOR, "
                                          "STATUS, TITLE, STARTTIME, ENDTIME, TEXT, LOCATION, PRIORITY, "
                                          "CATEGORY, COMPLETION, EXCLUSIVE, REPEATING, "
                                          "ALLDAY, IDCONTACT, IDFIELD, TAGS, CALENDAR) values (:id, :parent, "
                                          "-1, -1, :t, :t, 1, 1, 0, :title, :t, "
                                          "dateadd(60 minute to :t), 'Agenda and notes of the meeting', "
                                          "'Room 4', 0, 0, -1, 1, :rep, 0, 0, 0, "
                                          "'work', %1); ")
                               .arg(c.Calendar);
    // The integer division spreads the singles evenly over the span: of 7000, number 3500 falls on
    // day 3500 * 1825 / 7000 = 912, at 10:00. Their identifiers follow the task base from 1
    // upward, far below the masters', which begin a thousand million later.
    CalendarExec(
        c.DB,
        QStringLiteral("execute block as declare i integer = 0; declare id bigint; declare parent bigint; "
                       "declare rep integer; declare title varchar(60); declare t timestamp; begin "
                       "while (i < %1) do begin "
                       "id = %2 + i; parent = 0; rep = 0; title = 'Event ' || i; "
                       "t = dateadd((i * %3 / %1) day to timestamp '2020-01-01 10:00'); %4"
                       "i = i + 1; end end")
            .arg(singles)
            .arg(CalendarTaskBase + 1)
            .arg(CalendarSpanDays)
            .arg(insert));
    // A master has its own identifier as its parent, and its occurrences take the numbers right
    // after it. With 2 per series, the rows lie on the master's day and 7 and 14 days later at
    // 14:00; the rule then stores 3 as its count, the master included, and the last of those days
    // as its end. The insert goes in twice through the same marker, once for the master and once
    // inside the loop.
    CalendarExec(c.DB,
                 QStringLiteral(
                     "execute block as declare k integer = 0; declare j integer; declare id bigint; "
                     "declare parent bigint; declare rep integer; declare title varchar(60); declare t "
                     "timestamp; declare m timestamp; begin "
                     "while (k < %1) do begin "
                     "parent = %2 + k * 1000; id = parent; rep = 1; title = 'Series ' || k; "
                     "m = dateadd((k * %3 / %1) day to timestamp '2020-01-01 14:00'); t = m; %5"
                     "j = 1; while (j <= %4) do begin id = parent + j; "
                     "t = dateadd((7 * j) day to m); %5 j = j + 1; end "
                     "insert into REPEATINFO (IDTASK, STARTDATE, REPEATTYPE, REPEATENDTYPE, OCCURCOUNT, "
                     "ENDDATE, NUMBER, NDAY, WEEKMASK, WEEKNUMBER, NWEEKDAY, NMONTH, REGENERATE) values "
                     "(:parent, cast(:m as date), 1, 0, %6, dateadd((7 * %4) day to cast(:m as date)), 1, 1, "
                     "1, 1, 1, 1, 0); "
                     "k = k + 1; end end")
                     .arg(CalendarSeries)
                     .arg(CalendarTaskBase + 1000000000LL)
                     .arg(CalendarSpanDays)
                     .arg(perSerie)
                     .arg(insert)
                     .arg(perSerie + 1));
}

// Gives the set for one size, building it at the first call. Callers fetch it before they start
// their clock, so the building isn't timed.
TCalendarDatabase& CalendarSet(int events) {
    // A reference to the map's slot: a new size gets a null entry, and the assignment below fills
    // that same entry.
    TCalendarDatabase*& c = CalendarSets[events];
    if (c) return *c;
    c = new TCalendarDatabase;
    const auto start = std::chrono::steady_clock::now();
    c->File = std::make_unique<TBenchDatabase>(CalendarCacheBytes);
    c->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    c->DB.Open(c->File->Path());
    RunCreationScripts(c->DB);
    // The cast keeps the low 32 bits, which drops the kind in the top byte. The calendar's row,
    // the events and the list's default all use this short number.
    c->Calendar = qint32(NewItemID(itCalendar));
    CalendarExec(
        c->DB, QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                              "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, "
                              "current_timestamp, 'Work', 0, 0)")
                   .arg(c->Calendar));
    CalendarFill(*c, events);
    // Reopened so that the list and the baseline work through a connection that begins on the
    // finished database, not the one that ran the scripts and the fill.
    c->DB.Close();
    c->DB.Open(c->File->Path());
    c->List = std::make_unique<TTaskList>(c->DB);
    c->List->SetDefaultidCalendar(c->Calendar);
    // One load to learn the statements the baseline runs and the rows.
    const TDateTime from = CalendarDay(CalendarPeriodFrom);
    const TDateTime to = CalendarDay(CalendarPeriodFrom + CalendarPeriodDays);
    // The masters are worked out between this call and LoadRepeating, while the list still lacks
    // those that lie outside the period.
    c->List->LoadTimeInterval(from, to, ItemTypeSetOf(itTask));
    QStringList masters;
    for (qsizetype i = 0; i < c->List->Count(); ++i) {
        TTask* t = c->List->Get(i);
        // Single events have parent 0, and a master within the period is found in the list, its
        // parent being itself. What remains are occurrences whose master starts earlier. A weekly
        // series has several rows in 30 days, so its master is taken once only. By the fill's
        // dates this gives 8 masters for 10,000 events and 77 for 100,000.
        if (t->idParent() != 0 && !c->List->FindItem(t->idParent()) &&
            !masters.contains(QString::number(t->idParent())))
            masters << QString::number(t->idParent());
    }
    masters.sort();
    c->List->LoadRepeating(false);
    // Occurrences, singles and masters together: the number that each timed run, of either side,
    // has to reach.
    c->Rows = c->List->Count();
    // Emptied so that the first timed load doesn't find these events already held.
    c->List->Clear();
    // An event belongs to the period when it ends after the start and begins before the end. One
    // from 23:00 to midnight of the first day stays out, but an event without duration at that
    // midnight comes in through the second condition, since "and" binds tighter than "or".
    c->PeriodSQL =
        QStringLiteral("select %1 from %2 where (EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and "
                       "StartTime<:P2 and Status=0")
            .arg(ItemLoadFields(itTask), ItemLoadTable(itTask));
    // The identifiers are fixed in the text, so the baseline spends no time finding them. The list
    // can't be empty, as "in()" isn't valid SQL; the fill ensures this with series that begin
    // shortly before the period and run into it.
    c->MastersSQL = QStringLiteral("select %1 from %2 where Status=0 and idTask in(%3)")
                        .arg(ItemLoadFields(itTask), ItemLoadTable(itTask), masters.join(QLatin1Char(',')));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d events made in %.1f s; the period gives %lld events with %lld masters\n", events, seconds,
                static_cast<long long>(c->Rows), static_cast<long long>(masters.size()));
    return *c;
}

// Every column of every row, through the statement and typed getters.
qint64 CalendarRawRows(TSQL& q) {
    qint64 rows = 0, check = 0;
    // Starts at the current row, so the query must have been executed by the caller.
    for (; !q.Eof(); q.Next()) {
        ++rows;
        // What is read is summed up, so that no getter's result goes unused.
        check += q.Fields(0).AsInt64() + q.Fields(1).AsInt64();
        // The positions follow the column order of ItemLoadFields(itTask). Here and below, columns
        // 0 to 32 are each read once, with a getter for their type; a column added or moved there
        // has to be followed here.
        double times = q.Fields(2).AsDateTime() + q.Fields(3).AsDateTime() + q.Fields(4).AsDateTime() +
                       q.Fields(5).AsDateTime() + q.Fields(14).AsDateTime() + q.Fields(27).AsDateTime();
        const QString title = q.Fields(6).AsUTF8String();
        const QString location = q.Fields(7).AsUTF8String();
        const QByteArray text = q.Fields(8).AsRawByteString() + q.Fields(21).AsRawByteString();
        for (const int i : {9, 10, 11, 12, 13, 15, 17, 18, 23, 24, 28, 30})
            check += q.Fields(i).AsInteger();
        check +=
            q.Fields(16).AsInt64() + q.Fields(19).AsInt64() + q.Fields(20).AsInt64() + q.Fields(26).AsInt64();
        const QString tags = q.Fields(22).AsUTF8String();
        const QString meeting = q.Fields(25).AsUTF8String();
        const QString sound = q.Fields(29).AsString();
        const QString message = q.Fields(31).AsString();
        const QString program = q.Fields(32).AsString();
        // The texts count by their length and the times by their whole days; the sum has no
        // meaning beyond keeping the values in use.
        check += title.size() + location.size() + text.size() + tags.size() + meeting.size() + sound.size() +
                 message.size() + program.size() + qint64(times);
    }
    q.Close();
    // Keeps the compiler from dropping the sum, and with it the reads that feed it.
    benchmark::DoNotOptimize(check);
    return rows;
}

// Times one side of the month's load: the list's two calls, or the two statements fetched raw. The
// set is built or found before the loop, outside the measured time.
void BenchPeriod(benchmark::State& state, int events, bool list) {
    TCalendarDatabase& c = CalendarSet(events);
    const TDateTime from = CalendarDay(CalendarPeriodFrom);
    const TDateTime to = CalendarDay(CalendarPeriodFrom + CalendarPeriodDays);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 rows = 0;
        if (list) {
            c.List->LoadTimeInterval(from, to, ItemTypeSetOf(itTask));
            // Has to follow LoadTimeInterval: it brings in the masters of the occurrences loaded
            // there.
            c.List->LoadRepeating(false);
            rows = c.List->Count();
        } else {
            TSQL& period = *c.DB.PrepareReadSQL(c.PeriodSQL);
            // The start is bound twice, once for events that end after it and once for those
            // without duration that lie on it.
            period.Params()[0].SetAsDateTime(from);
            period.Params()[1].SetAsDateTime(from);
            period.Params()[2].SetAsDateTime(to);
            period.ExecQuery();
            rows = CalendarRawRows(period);
            // The masters' rows are added to the period's, to give the same total as the list's
            // count.
            rows += CalendarRawRows(*c.DB.ExecReadSQL(c.MastersSQL));
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // A side that fetched too little would look fast, so a differing count voids the run.
        // SkipWithError doesn't leave the loop by itself, hence the break.
        if (rows != c.Rows) {
            ++c.BadRuns;
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
    // Outside the measured time, and reached after a failed run as well, so the next run starts
    // with an empty list.
    if (list) c.List->Clear();
}

// --- the series store ----------------------------------------------------------------------

struct TCalendarRule {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TTaskList> List;
    TTask* Master = nullptr;
    qint64 BadRuns = 0;
};
// Stays null as long as no series store case has run, which the final check allows for.
TCalendarRule* CalendarRuleSet = nullptr;

// A database with one calendar and one stored event, the master of the
// series the cases give it.
TCalendarRule* NewCalendarRule() {
    // Called once for the store cases and once for the priority case. Each gets a database of its
    // own, so that clearing the occurrences of one doesn't touch the series of the other.
    auto* r = new TCalendarRule;
    r->File = std::make_unique<TBenchDatabase>(CalendarCacheBytes);
    r->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    r->DB.Open(r->File->Path());
    RunCreationScripts(r->DB);
    const qint32 calendar = qint32(NewItemID(itCalendar));
    CalendarExec(
        r->DB, QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                              "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, "
                              "current_timestamp, 'Work', 0, 0)")
                   .arg(calendar));
    r->List = std::make_unique<TTaskList>(r->DB);
    r->List->SetDefaultidCalendar(calendar);
    r->Master = r->List->AddNew();
    r->Master->SetTitle(QStringLiteral("Daily stand-up"));
    r->Master->SetTextHTML(QStringLiteral("Agenda and notes of the meeting"));
    r->Master->SetLocation(QStringLiteral("Room 4"));
    // The value's unit is a day, so 10.0 / 24 is 10:00 and 10.5 / 24 is 10:30: a meeting of half
    // an hour on the day of the run.
    const TDateTime today = TDateTime::Today();
    r->Master->SetStartTime(TDateTime(today.Value() + 10.0 / 24));
    r->Master->SetEndTime(TDateTime(today.Value() + 10.5 / 24));
    r->Master->SetidCalendar(calendar);
    // The row is stored before any rule, because the occurrences made later refer to it as their
    // parent.
    r->Master->Store(false);
    return r;
}

TCalendarRule& CalendarRule() {
    if (!CalendarRuleSet) CalendarRuleSet = NewCalendarRule();
    return *CalendarRuleSet;
}

// Removes what either side stored: the rule's occurrences under the master and the baseline's rows
// under parent -7. The comparison of IDTASK with IDPARENT spares a master that is its own parent.
void CalendarClearOccurrences(TCalendarRule& r) {
    CalendarExec(r.DB,
                 QStringLiteral("delete from TASKS where IDPARENT=%1 and IDTASK<>IDPARENT or IDPARENT=-7")
                     .arg(r.Master->idItem()));
}

void BenchRuleStore(benchmark::State& state, int dates, bool rule) {
    TCalendarRule& r = CalendarRule();
    TTask& master = *r.Master;
    TTaskRepeatInfo& info = master.RepeatInfo();
    // The baseline needs the rule as well, since it takes its dates from the same info. The count
    // includes the master's own date.
    info.SetStartDate(master.StartTime());
    info.SetRepeatType(rtDaily);
    info.SetOccurCount(dates);
    for (auto _ : state) {
        // Done before the clock starts, so each run inserts into a table without earlier
        // occurrences and the delete isn't timed.
        CalendarClearOccurrences(r);
        const auto start = std::chrono::steady_clock::now();
        if (rule) {
            info.Store(false);
        } else {
            // The same rows through one prepared insert; a parent no series has.
            TWriteTransaction tr(r.DB);
            TSQL& insert = *r.DB.PrepareWriteSQL(
                1, QStringLiteral(
                       "insert into TaskEditView "
                       "(idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,"
                       "Priority,Category,Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField,"
                       "ReadAccess,WriteAccess,Text2,Tags,Calendar,GoogleMeeting,idTask) "
                       "values(:P0,:P1,:P2,:P3,:P4,"
                       ":P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22,"
                       ":P23)"));
            // Split into the length, 0.5 / 24 of a day, and the time of day, 10.0 / 24. Adding the
            // time to a rule's date gives the start of that occurrence, and adding the length
            // gives its end.
            const double duration = master.EndTime().Value() - master.StartTime().Value();
            const double time = master.StartTime().Value() - std::floor(master.StartTime().Value());
            // Date 0 is the master's, which is stored already. A rule of 4000 dates therefore
            // inserts 3999 rows.
            for (int i = 1; i < info.DateCount(); ++i) {
                auto& p = insert.Params();
                const TDateTime s(info.GetDate(i).Value() + time);
                // The same -7 stands in the delete of CalendarClearOccurrences and in the count
                // below; all three have to agree.
                p[0].SetAsInt64(-7);
                p[1].SetAsDateTime(master.Created());
                p[2].SetAsDateTime(master.LastChanged());
                p[3].SetAsDateTime(s);
                p[4].SetAsDateTime(TDateTime(s.Value() + duration));
                p[5].SetAsUTF8String(master.GetSubjectHTML());
                p[6].SetAsUTF8String(master.Location());
                p[7].SetAsRawByteString(master.TextHTML().toUtf8());
                p[8].SetAsInteger(master.Priority());
                p[9].SetAsInteger(0);
                p[10].SetAsInteger(master.Completion());
                p[11].SetAsInteger(0);
                p[12].SetAsInteger(1);
                p[13].SetAsInteger(0);
                p[14].SetAsDateTime(TDateTime(0));
                p[15].SetAsInt64(0);
                p[16].SetAsInteger(0);
                p[17].SetAsInt64(-1);
                p[18].SetAsInt64(-1);
                p[19].SetAsRawByteString(QByteArray());
                p[20].SetAsUTF8String(QString());
                p[21].SetAsInteger(master.idCalendar());
                p[22].SetAsUTF8String(QString());
                // A new identifier for each row, drawn within the measured time.
                p[23].SetAsInt64(NewItemID(itTask));
                insert.ExecQuery();
            }
            // The commit lies within the measured time, since the rows are stored for good only
            // with it.
            tr.Commit();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // One statement counts for both sides: the clearing before the run left neither kind of
        // row, so what is found comes from this run alone. A rule of 1000 dates must give 999.
        const qint64 rows = r.DB.ReadFieldAsInt64(
            QStringLiteral("select count(*) from TASKS where IDPARENT=%1 and IDTASK<>IDPARENT or IDPARENT=-7")
                .arg(master.idItem()));
        if (rows != dates - 1) {
            ++r.BadRuns;
            state.SkipWithError("wrong number of occurrence rows");
            break;
        }
    }
}

// --- the priority change over a series -------------------------------------------------------

// A daily series of CalendarPrioritySeries occurrences, every one held by
// the list, as after showing the series' whole span.
struct TPrioritySet {
    TCalendarRule* Rule = nullptr;
    QString Occurrence; // the one event the command is given
    QStringList Rows;   // every event row of the series, its master among them
    // The value written last. It is kept across runs and shared by both sides, so that a run
    // starts from what the previous one left in the database.
    int Priority = 0;
    qint64 BadRuns = 0;
};
TPrioritySet* PrioritySet = nullptr;

// Builds the series at the first call and gives the same one after that; neither the storing nor
// the loading is timed.
TPrioritySet& PriorityCase() {
    if (PrioritySet) return *PrioritySet;
    auto* p = PrioritySet = new TPrioritySet;
    p->Rule = NewCalendarRule();
    TTask& master = *p->Rule->Master;
    TTaskRepeatInfo& info = master.RepeatInfo();
    info.SetStartDate(master.StartTime());
    info.SetRepeatType(rtDaily);
    // One more than the occurrences wanted, because the master's date counts: 4001 dates make 4000
    // occurrences.
    info.SetOccurCount(CalendarPrioritySeries + 1);
    info.Store(false);
    const QString master_id = QString::number(master.idItem());
    // Read from the database after the rule is stored, as the occurrences get their identifiers
    // only then. The result is one text with commas, used whole for the load and split for the
    // baseline.
    const QString children = GetSerieChildIDs(p->Rule->DB, master_id, false);
    p->Rule->List->Load(children, ItemTypeSetOf(itTask));
    p->Rows = children.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // An event from the middle of the identifiers: of 4001, the one at index 2000.
    p->Occurrence = p->Rows.value(p->Rows.size() / 2);
    std::printf("series of %lld event rows made; the list holds %lld events\n",
                static_cast<long long>(p->Rows.size()), static_cast<long long>(p->Rule->List->Count()));
    return *p;
}

// Times the change of priority over the whole series: the command gets one occurrence and has to
// reach the rest itself, while the baseline is handed the identifiers of all rows.
void BenchPriority(benchmark::State& state, bool batch) {
    TPrioritySet& p = PriorityCase();
    TDB& db = p.Rule->DB;
    for (auto _ : state) {
        // Each run moves every row to a new value, so no row is skipped as unchanged.
        p.Priority = p.Priority == 2 ? 1 : 2;
        const auto start = std::chrono::steady_clock::now();
        if (batch) {
            SetItemsPriority(p.Occurrence, *p.Rule->List, p.Priority, nullptr);
        } else {
            TWriteTransaction tr(db);
            // Prepared once and run for each identifier in a single transaction, so the baseline
            // pays for one commit.
            TSQL& update = *db.PrepareWriteSQL(
                1, QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Priority=:P0 where "
                                  "idTask=:P1"));
            for (const QString& id : p.Rows) {
                update.Params()[0].SetAsInteger(p.Priority);
                update.Params()[1].SetAsInt64(id.toLongLong());
                update.ExecQuery();
            }
            tr.Commit();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Reads the stored rows back after the clock has stopped. The master is counted with its
        // occurrences because it has itself as parent, so the number must equal that of the
        // identifiers.
        const qint64 rows = db.ReadFieldAsInt64(
            QStringLiteral("select count(*) from TASKS where IDPARENT=%1 and PRIORITY=%2")
                .arg(p.Rule->Master->idItem())
                .arg(p.Priority));
        if (rows != p.Rows.size()) {
            ++p.BadRuns;
            state.SkipWithError("not every row of the series changed");
            break;
        }
    }
}

// Registration and checks both build the names here; a name put together differently in one place
// would not be found in the other.
std::string PeriodFamily(int events) {
    return "month_with_series_" + std::to_string(events);
}
std::string RuleFamily(int dates) {
    return "serie_store_daily_" + std::to_string(dates);
}

void RegisterCalendarBenchmarks() {
    for (const int events : CalendarSizes) {
        const auto reg = [events](const std::string& name, bool list) {
            // With manual time only the span given to SetIterationTime counts, which leaves out
            // building the set, clearing the list and checking the rows.
            return benchmark::RegisterBenchmark(name.c_str(), BenchPeriod, events, list)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(PeriodFamily(events), "load", "raw_fetch", reg, 9);
    }
    for (const int dates : CalendarRuleSizes) {
        const auto reg = [dates](const std::string& name, bool rule) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchRuleStore, dates, rule)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(RuleFamily(dates), "rule_store", "prepared_insert", reg, 7);
    }
    // Three iterations per run, each writing the other of the two priorities.
    const auto priority = [](const std::string& name, bool batch) {
        return benchmark::RegisterBenchmark(name.c_str(), BenchPriority, batch)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    vexabench::RegisterPair(PriorityFamily, "set_items_priority", "prepared_update", priority, 9);
}

// Judges the recorded times after the run, then the counters of wrong results, which fail the
// verdict even where the ratios hold.
void CheckCalendarRatios(TVerdict& v, const TRecordingReporter& rep) {
    for (const int events : CalendarSizes)
        v.Ratio(rep, std::to_string(events) + " events, a month with its series / raw fetch",
                PeriodFamily(events) + "/load", PeriodFamily(events) + "/raw_fetch", 0, 1.5, "1.5");
    // Compares growth with growth: if the raw fetch takes 10 times as long on the larger set, the
    // load may take up to 12.5 times as long.
    v.Scaling(rep, "a month with its series from 10,000 to 100,000 events",
              PeriodFamily(CalendarSizes[1]) + "/load", PeriodFamily(CalendarSizes[0]) + "/load",
              PeriodFamily(CalendarSizes[1]) + "/raw_fetch", PeriodFamily(CalendarSizes[0]) + "/raw_fetch",
              1.25);
    v.Ratio(rep, "TTaskRepeatInfo.Store of 4000 daily dates / one prepared insert of the rows",
            RuleFamily(4000) + "/rule_store", RuleFamily(4000) + "/prepared_insert", 0, 3.0, "3");
    v.Scaling(rep, "the series store from 1000 to 4000 dates", RuleFamily(4000) + "/rule_store",
              RuleFamily(1000) + "/rule_store", RuleFamily(4000) + "/prepared_insert",
              RuleFamily(1000) + "/prepared_insert", 1.25);
    v.Ratio(rep, "SetItemsPriority over a series of 4000 occurrences / one prepared update looped",
            PriorityFamily + "/set_items_priority", PriorityFamily + "/prepared_update", 0, 1.3, "1.3");
    // The set is null when the priority case never ran, and then there is nothing to report.
    if (PrioritySet && PrioritySet->BadRuns > 0) {
        std::printf("priority change: %lld runs gave wrong results\n",
                    static_cast<long long>(PrioritySet->BadRuns));
        v.AllOk = false;
    }
    for (const auto& [events, c] : CalendarSets)
        if (c->BadRuns > 0) {
            std::printf("%d events: %lld runs gave wrong results\n", events,
                        static_cast<long long>(c->BadRuns));
            v.AllOk = false;
        }
    if (CalendarRuleSet && CalendarRuleSet->BadRuns > 0) {
        std::printf("series store: %lld runs gave wrong results\n",
                    static_cast<long long>(CalendarRuleSet->BadRuns));
        v.AllOk = false;
    }
}

} // namespace

// The module window's database: the creation scripts on an empty file, the
// main connection of the program.
void OpenCalendarWindowDatabase(const QString& Path) {
    {
        // Lives in a block of its own, so the connection that creates the file is closed and gone
        // before the main one opens it.
        TIBDatabase create;
        create.SetLoginPrompt(false);
        create.SetDatabaseName(Path);
        create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
        create.CreateDatabase();
        create.Close();
    }
    InstallItemModelServices();
    // Static because SetMainDatabase is given its address, which must stay valid after this
    // function returns.
    static TDatabase Main;
    Main.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(Main).Open(Path);
    RunCreationScripts(Main);
    // Comes last, so the main database is announced only once its tables exist.
    SetMainDatabase(&Main);
}

// The module window's cases (calendar_window.cpp).
void RegisterCalendarWindowBenchmarks();
void CheckCalendarWindowRatios(vexabench::TVerdict& v, const vexabench::TRecordingReporter& rep);

int main(int argc, char** argv) {
    // The module window's cases need widgets: a widget application, offscreen.
    vexabench::UseOwnEngineLockFolder();
    // Has to be set before the QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // 0 when the checks hold, 1 when one of them fails, 2 when an exception ended the run.
    int rc = 0;
    try {
        RegisterCalendarBenchmarks();
        RegisterCalendarWindowBenchmarks();
        RegisterLunarBenchmarks();
        // Set by RunBenchmarks; the checks read the recorded times through it and so have to come
        // after the run.
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        CheckCalendarRatios(v, *reporter);
        CheckCalendarWindowRatios(v, *reporter);
        CheckLunarRatios(v, *reporter);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_calendar: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
