// The tag explorer's item load over 20,000 tagged items of five kinds
// (contacts, notes, events with 50 series, to-dos, password entries)
// against loading the same lists by id and filling a flat model, same run.
// Checked:
// - LoadItems with no tag selected / lists by id plus flat fill at most 1.5;
// - linear: the same pair for the 10,000 items of one tag.

#include "bench/tags_bench.h"

#include "bench/BenchDatabase.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Tags.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Tags.h"
#include "core/utils/ItemID.h"
#include "modules/tags/TagExplorerFrm.h"
#include "ui/foundation/MainServices.h"

#include <QAbstractListModel>
#include <QHash>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Rows of each kind; five kinds make the 20,000 items that the case names state.
constexpr int ExplBenchEach = 4000;
// 50 series of 20 occurrences take 1,000 of the 4,000 events and leave 3,000 single ones. Both
// series numbers must stay even, or the count for the "half" tag in ExplBenchExpected no longer
// follows from its formula.
constexpr int ExplBenchSeries = 50;
constexpr int ExplBenchPerSeries = 20;
constexpr qint32 ExplBenchTree = 7301;
constexpr qint32 ExplBenchCalendar = 7302;
constexpr qint32 ExplBenchList = 7303;

QString ExplBenchBase(TItemType Kind) {
    return QString::number((qint64(Kind) << 56) + 1);
}

// Every row carries "all", the even ones also "half".
const char* const ExplBenchTags = "'all' || iif(mod(:i, 2) = 0, ',half', '')";

// Row i gets the time i minutes after a fixed start, so the dates are the same on every run: the
// last of 4,000 rows falls on 4 January 2020 at 02:39. The insert reads it as :t.
void ExplBenchFill(TDB& DB, int Rows, const QString& Insert) {
    vexabench::ExecuteScript(*DB.DB(),
                             QStringLiteral("execute block as declare i integer = 0; declare t timestamp; begin "
                                            "while (i < %1) do begin "
                                            "t = dateadd(i minute to timestamp '2020-01-01 08:00'); %2; "
                                            "i = i + 1; end end")
                                 .arg(Rows)
                                 .arg(Insert));
}

// The flat model the baseline fills: the rows' items, no texts made.
class TExplBenchFlatModel : public QAbstractListModel {
public:
    // Borrowed pointers: the items belong to the lists that loaded them, and this model never
    // looks into them, only counts them.
    std::vector<TVexaItem*> Rows;
    void Reset(std::vector<TVexaItem*> R) {
        beginResetModel();
        Rows = std::move(R);
        endResetModel();
    }
    int rowCount(const QModelIndex&) const override { return int(Rows.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

struct TExplBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    TTagExplorerForm* Form = nullptr;
    TExplBenchFlatModel Flat;
    int BadRuns = 0;
};
// Null until the first explorer case runs; the check after the run then has no bad runs to report.
TExplBenchSet* ExplBenchData = nullptr;

// Made once and shared by both sizes, which differ only in the selected tag, not in the database.
TExplBenchSet& ExplBenchSet() {
    if (ExplBenchData) return *ExplBenchData;
    auto* d = ExplBenchData = new TExplBenchSet;
    const auto start = std::chrono::steady_clock::now();
    d->File = std::make_unique<TBenchDatabase>(TagsBenchCacheBytes);
    d->DB = std::make_unique<TDatabase>();
    d->DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*d->DB).Open(d->File->Path());
    TDB& db = *d->DB;
    RunCreationScripts(db);
    auto Exec = [&](const QString& Text) { vexabench::ExecuteScript(*db.DB(), Text); };
    // The containers come before the rows that carry their identifiers; contacts and password
    // entries need none here.
    Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Work')")
             .arg(ExplBenchTree));
    Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Home')")
             .arg(ExplBenchCalendar));
    Exec(QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Jobs')")
             .arg(ExplBenchList));
    const QString Tags = QLatin1String(ExplBenchTags);
    const QString Cols = QStringLiteral("READACCESS, WRITEACCESS, CREATED, LASTCHANGED, STATUS, TAGS");
    // These values stand in the order of the columns in Cols, so the two strings must change
    // together. Row 0 gets the tags 'all,half', row 1 only 'all'.
    const QString Common = QStringLiteral("-1, -1, :t, :t, 0, ") + Tags;
    ExplBenchFill(db, ExplBenchEach,
                  QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, %1) values (%2 + :i, "
                                 "1, 0, 'Contact ' || :i, %3)")
                      .arg(Cols, ExplBenchBase(itContact), Common));
    ExplBenchFill(db, ExplBenchEach,
                  QStringLiteral("insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, TITLE, %1) values (%2 + :i, 0, "
                                 "%4, 'Note ' || :i, %3)")
                      .arg(Cols, ExplBenchBase(itNote), Common)
                      .arg(ExplBenchTree));
    // Events: the first ones single, the last 50 × 20 occurrences of series
    // (the parent is the series' first row).
    const int Singles = ExplBenchEach - ExplBenchSeries * ExplBenchPerSeries;
    // The call with three arguments fills %1 to %3 at once, and each later one fills the lowest
    // marker left, so their order is calendar, singles, series length. Rows below 3,000 get parent
    // 0. Row 3,025 gets 3,000 + (25 / 20) * 20 = 3,020, the first row of its series, as the
    // division drops the remainder.
    ExplBenchFill(db, ExplBenchEach,
                  QStringLiteral("insert into TASKS (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, "
                                 "TITLE, %1) values (%2 + :i, iif(:i < %5, 0, %2 + %5 + ((:i - %5) / %6) * %6), "
                                 "%4, iif(:i < %5, 0, 1), :t, :t, 'Event ' || :i, %3)")
                      .arg(Cols, ExplBenchBase(itTask), Common)
                      .arg(ExplBenchCalendar)
                      .arg(Singles)
                      .arg(ExplBenchPerSeries));
    ExplBenchFill(db, ExplBenchEach,
                  QStringLiteral("insert into TODOS (IDTODO, IDPARENT, IDLIST, TITLE, %1) values (%2 + :i, 0, %4, "
                                 "'To-do ' || :i, %3)")
                      .arg(Cols, ExplBenchBase(itToDo), Common)
                      .arg(ExplBenchList));
    ExplBenchFill(db, ExplBenchEach,
                  QStringLiteral("insert into PASSENTRIES (IDPASSENTRY, SUBJECT, %1) values (%2 + :i, 'Entry ' || :i, "
                                 "%3)")
                      .arg(Cols, ExplBenchBase(itPassEntry), Common));
    // The form is given no database of its own, so the main one is set before it is made.
    SetMainDatabase(d->DB.get());
    d->Form = new TTagExplorerForm;
    // The form is not shown here, so the flag is set directly, before the tags are loaded.
    d->Form->FActivated = true;
    // ExplBenchSelect uses the node of "half" without a null check, so the tags must be in the
    // tree before the first selection.
    d->Form->LoadTags();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d tagged items made in %.1f s\n", 5 * ExplBenchEach, Seconds);
    return *d;
}

// The explorer's rows expected: every item once, a series once.
qsizetype ExplBenchExpected(bool Half) {
    // The whole load gives 16,000 items of the four other kinds, 3,000 single events and 50
    // series, 19,050 rows; the half gives 8,000 + 1,500 + 50 = 9,550.
    const int Singles = ExplBenchEach - ExplBenchSeries * ExplBenchPerSeries;
    if (!Half) return 4 * ExplBenchEach + Singles + ExplBenchSeries;
    // Even rows; a series' first row is even (its offset from the singles is a multiple of 20).
    return 4 * (ExplBenchEach / 2) + Singles / 2 + ExplBenchSeries;
}

void ExplBenchSelect(TTagExplorerForm& Form, bool Half) {
    // Keeps the tree's selection signals from reaching their handlers, so that changing the
    // selection starts no work of its own before the timed load.
    const QSignalBlocker Block(Form.TagsVT);
    Form.TagsVT->clearSelection();
    if (Half) Form.TagNode(QStringLiteral("half"))->setSelected(true);
}

// The baseline: the ids, each kind's list loaded by them, an index per list,
// the rows in id order into the flat model.
qsizetype ExplBenchBaseline(TExplBenchSet& d, bool Half) {
    TDB& db = *d.DB;
    // The set drops repeated identifiers and keeps the rest in ascending order, which groups them
    // by kind, as the kind is in the highest bits.
    std::set<qint64> Ids;
    // Without a tag the call gets "\r" in place of a name; the expected 19,050 rows come out only
    // if this finds every item. Empty parts are skipped, so an empty answer gives no identifier.
    for (const QString& S : FindItemsByTag(db, Half ? QStringLiteral("half") : QStringLiteral("\r")).split(u','))
        if (!S.isEmpty()) Ids.insert(S.toLongLong());
    // Owns the loaded items. Index and Rows only point into these lists, so the lists have to last
    // until the rows are made.
    std::vector<std::unique_ptr<TVexaItemList>> Lists;
    QHash<qint64, TVexaItem*> Index;
    // Picks one kind's identifiers out of the whole set, loads them as one comma separated list
    // and enters each loaded item in the index. The list object then moves to Lists, which leaves
    // the item pointers valid.
    auto Load = [&](std::unique_ptr<TVexaItemList> List, TItemType Kind) {
        QStringList Of;
        for (qint64 I : Ids)
            if (ItemTypeOfID(I) == Kind) Of << QString::number(I);
        List->Load(Of.join(u','));
        for (qsizetype i = 0; i < List->Count(); ++i)
            Index.insert(List->Get(i)->idItem(), List->Get(i));
        Lists.push_back(std::move(List));
    };
    Load(std::make_unique<TContactList>(db), itContact);
    Load(std::make_unique<TNoteList>(db), itNote);
    Load(std::make_unique<TTaskList>(db), itTask);
    Load(std::make_unique<TToDoList>(db), itToDo);
    Load(std::make_unique<TPassEntryList>(db), itPassEntry);
    std::vector<TVexaItem*> Rows;
    Rows.reserve(Ids.size());
    QSet<qint64> Series;
    for (qint64 I : Ids)
        if (TVexaItem* Item = Index.value(I)) {
            // Single events have parent 0 and pass. Of a series only the occurrence with the
            // lowest identifier is kept, as the identifiers come in ascending order.
            if (Item->ItemType() == itTask && Item->idParent() != 0) {
                if (Series.contains(Item->idParent())) continue;
                Series.insert(Item->idParent());
            }
            Rows.push_back(Item);
        }
    d.Flat.Reset(std::move(Rows));
    // Counted in the model, since Rows has been moved from.
    return qsizetype(d.Flat.Rows.size());
}

void BenchExplorerLoad(benchmark::State& State, bool Subject, bool Half) {
    TExplBenchSet& d = ExplBenchSet();
    // Set once before the loop, as neither side changes it; the baseline does not read the
    // selection but takes Half itself.
    ExplBenchSelect(*d.Form, Half);
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        qsizetype Got = 0;
        if (Subject) {
            d.Form->LoadItems(true, false, false);
            Got = qsizetype(d.Form->Rows().size());
        } else {
            Got = ExplBenchBaseline(d, Half);
        }
        const auto Stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(Stop - Start).count());
        // Both sides must reach the same number of rows, so a load that leaves items out cannot
        // pass as a fast one.
        if (Got != ExplBenchExpected(Half)) {
            std::printf("rows %lld, expected %lld\n", static_cast<long long>(Got),
                        static_cast<long long>(ExplBenchExpected(Half)));
            ++d.BadRuns;
            State.SkipWithError("wrong result");
            break;
        }
    }
}

} // namespace

void RegisterTagsExplorerBenchmarks() {
    for (bool Half : {false, true}) {
        // The identifiers and the selection depend on Half alone, so one factory per value serves
        // both the form's load and the baseline.
        const auto Reg = [Half](const std::string& Name, bool Subject) {
            return benchmark::RegisterBenchmark(Name.c_str(), BenchExplorerLoad, Subject, Half)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        // Single loads of a third to half a second: seven rounds, so that one
        // busy round does not move the growth check's medians.
        vexabench::RegisterPair(Half ? "explorer_10000" : "explorer_20000", "loaditems", "lists_flat_fill", Reg, 7);
    }
}

// The names are those given to RegisterPair plus the side, and a renamed case must be renamed here
// too. The scaling check gets the baseline's times at both sizes beside the form's own.
void CheckTagsExplorerRatios(TVerdict& Verdict, const TRecordingReporter& Reporter) {
    Verdict.Ratio(Reporter, "20000 tagged items, explorer LoadItems / lists by id and a flat fill",
                  "explorer_20000/loaditems", "explorer_20000/lists_flat_fill", 0, 1.5, "1.5");
    Verdict.Scaling(Reporter, "explorer LoadItems from 10,000 to 20,000 items", "explorer_20000/loaditems",
                    "explorer_10000/loaditems", "explorer_20000/lists_flat_fill", "explorer_10000/lists_flat_fill");
    if (ExplBenchData && ExplBenchData->BadRuns > 0) {
        std::printf("%d explorer runs gave wrong results\n", ExplBenchData->BadRuns);
        Verdict.AllOk = false;
    }
}
