// The link lists over real databases, each against a plain baseline of the
// same run. Checked:
// - the link picker's fill of all modules over 50,000 summary rows / the
//   summary rows' load plus a hashed resolution loop at most 2, linear
//   against 25,000 rows;
// - the links panel's FillList with 5,000 related items (2,000 events in
//   50 series) / a flat fill of the same items in the same order at most
//   2, linear against 2,500 items.

#include "bench/tags_bench.h"

#include "bench/BenchDatabase.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/Trash.h"
#include "core/items/VexaItemList.h"
#include "core/utils/ItemID.h"
#include "modules/tags/LinksFrame.h"
#include "modules/tags/SelLinksDlg.h"
#include "ui/foundation/MainServices.h"

#include <QAbstractListModel>
#include <QHash>
#include <QLineEdit>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint32 LinksBenchTree = 7401;
constexpr qint32 LinksBenchCalendar = 7402;
constexpr qint32 LinksBenchList = 7403;

// The identifier of a kind's first row; row i of a fill is this plus i. For the notes it is also
// the hub's identifier, which LinkHub and PanelBenchSet rely on.
QString LinksBenchBase(TItemType Kind) {
    return QString::number((qint64(Kind) << 56) + 1);
}

// The times start at the moment of the run and go on by a minute a row. The engine keeps
// current_timestamp fixed within a statement, so the steps are even however long the loop takes.
void LinksBenchFill(TDB& DB, int Rows, const QString& Insert) {
    vexabench::ExecuteScript(*DB.DB(),
                             QStringLiteral("execute block as declare i integer = 0; declare t timestamp; begin "
                                            "while (i < %1) do begin "
                                            "t = dateadd(i minute to current_timestamp); %2; "
                                            "i = i + 1; end end")
                                 .arg(Rows)
                                 .arg(Insert));
}

// Counts borrowed pointers and gives no cell data, so a reset costs little beyond taking over the
// vector.
class TLinksBenchFlatModel : public QAbstractListModel {
public:
    std::vector<TVexaItem*> Rows;
    void Reset(std::vector<TVexaItem*> R) {
        beginResetModel();
        Rows = std::move(R);
        endResetModel();
    }
    int rowCount(const QModelIndex&) const override { return int(Rows.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

// A database with Each items of five kinds; events in series of PerSeries.
struct TLinksBenchDB {
    // Declared before the database object so that it is destroyed after it: the connection goes
    // before the file under it.
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    // Makes Each contacts, to-dos and password entries, one note more for the hub, and Events
    // events. The links are left to LinkHub, as only the panel needs them.
    TLinksBenchDB(int Each, int Events, int PerSeries) {
        File = std::make_unique<TBenchDatabase>(TagsBenchCacheBytes);
        DB = std::make_unique<TDatabase>();
        DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*DB).Open(File->Path());
        TDB& db = *DB;
        RunCreationScripts(db);
        const auto Exec = [&](const QString& Text) { vexabench::ExecuteScript(*db.DB(), Text); };
        // The tree, the calendar and the list exist before the notes, events and to-dos that name
        // them.
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(LinksBenchTree));
        Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Home')")
                 .arg(LinksBenchCalendar));
        Exec(QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Jobs')")
                 .arg(LinksBenchList));
        const QString Cols = QStringLiteral("READACCESS, WRITEACCESS, CREATED, LASTCHANGED, STATUS");
        // In the order of Cols: both access values, both times, the status.
        const QString Common = QStringLiteral("-1, -1, :t, :t, 0");
        LinksBenchFill(db, Each,
                       QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, %1) values "
                                      "(%2 + :i, 1, 0, 'Contact ' || :i, %3)")
                           .arg(Cols, LinksBenchBase(itContact), Common));
        // Note 0 is the panel's hub; the others are ordinary notes.
        LinksBenchFill(db, Each + 1,
                       QStringLiteral("insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, TITLE, %1) values (%2 + :i, "
                                      "0, %4, 'Note ' || :i, %3)")
                           .arg(Cols, LinksBenchBase(itNote), Common)
                           .arg(LinksBenchTree));
        // Every event is an occurrence; a series' parent is its first row.
        LinksBenchFill(db, Events,
                       QStringLiteral("insert into TASKS (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, "
                                      "TITLE, %1) values (%2 + :i, %2 + (:i / %5) * %5, %4, 1, :t, :t, "
                                      "'Event ' || :i, %3)")
                           .arg(Cols, LinksBenchBase(itTask), Common)
                           .arg(LinksBenchCalendar)
                           .arg(PerSeries));
        LinksBenchFill(db, Each,
                       QStringLiteral("insert into TODOS (IDTODO, IDPARENT, IDLIST, TITLE, %1) values (%2 + :i, 0, "
                                      "%4, 'To-do ' || :i, %3)")
                           .arg(Cols, LinksBenchBase(itToDo), Common)
                           .arg(LinksBenchList));
        LinksBenchFill(db, Each,
                       QStringLiteral("insert into PASSENTRIES (IDPASSENTRY, SUBJECT, %1) values (%2 + :i, "
                                      "'Entry ' || :i, %3)")
                           .arg(Cols, LinksBenchBase(itPassEntry), Common));
    }
    // Non-text links of the hub note to the first Count items of each kind.
    void LinkHub(int Each, int Events) {
        TDB& db = *DB;
        // The first note, made with :i = 0.
        const qint64 hub = LinksBenchBase(itNote).toLongLong();
        int row = 0;
        // The kind, the number of links and the first row linked. Notes start at row 1, so that
        // the hub is not linked to itself; with 750 links they go from row 1 to row 750, which is
        // why the constructor makes one note more.
        for (const auto& [kind, count, first] : std::initializer_list<std::tuple<TItemType, int, int>>{
                 {itContact, Each, 0}, {itNote, Each, 1}, {itTask, Events, 0}, {itToDo, Each, 0}, {itPassEntry, Each, 0}}) {
            // A link to identifier 1 is made only for its stored text. Cutting off the last
            // character, the 1, leaves the part before the identifier, to which the statement
            // below adds each real one. This holds as long as the stored form ends with the
            // identifier.
            const QString stored = GetItemLinkStored(GetItemLink(db, kind, 1), db);
            const QString prefix = stored.left(stored.size() - 1);
            // The loop runs from first to count + first - 1, and the item's identifier is the
            // kind's base plus i. Each arg call fills the lowest marker left, so the calls must
            // stay in the order %1 to %6.
            vexabench::ExecuteScript(
                *db.DB(), QStringLiteral("execute block as declare i integer = %5; begin while (i < %1) do begin "
                                         "insert into LINKS (IDLINK, IDITEM, NONTEXT, LINK) values (%2 + :i, %3, 1, "
                                         "'%4' || (%6 + :i)); i = i + 1; end end")
                              .arg(count + first)
                              .arg(NewRandomID() / 4 + row)
                              .arg(hub)
                              .arg(prefix)
                              .arg(first)
                              .arg(LinksBenchBase(kind)));
            // Moves the next kind's link identifiers on by far more than the 2,000 links a kind
            // gets at most here.
            row += 100000;
        }
    }
};

// --- The picker ---------------------------------------------------------------

struct TPickBenchSet {
    std::unique_ptr<TLinksBenchDB> Data;
    std::unique_ptr<TSelLinksDialog> Dialog;
    // Points at items of the dialog's model, taken once after Activate. The baseline only tests
    // these pointers for null and never reads through them.
    QHash<qint64, TVexaItem*> Index;
    // Top rows, a series counting once: for Each = 10,000 that is 40,000 items, the hub note and
    // 500 series, 40,501.
    qsizetype Expected = 0;
};
// One set per size, both kept, so rounds of the two sizes can alternate without a new fill.
std::map<int, TPickBenchSet*> PickBenchSets;
int PickBenchBadRuns = 0;

TPickBenchSet& PickBenchSet(int Each) {
    // The lookup adds a null entry for a new size, which counts as not made yet and is filled in
    // below.
    if (TPickBenchSet* d = PickBenchSets[Each]) return *d;
    auto* d = PickBenchSets[Each] = new TPickBenchSet;
    const auto start = std::chrono::steady_clock::now();
    d->Data = std::make_unique<TLinksBenchDB>(Each, Each, 20);
    // Set before the dialog is made and activated.
    SetMainDatabase(d->Data->DB.get());
    d->Dialog = std::make_unique<TSelLinksDialog>(nullptr, *d->Data->DB);
    // With 0 the dialog lists all modules, the case measured here; it is chosen before Activate,
    // whose items then make up the index.
    d->Dialog->FModule = 0;
    d->Dialog->Activate();
    // The resolution the baseline uses: every listed item by id.
    for (TVexaItem* item : d->Dialog->Model()->Items()) d->Index.insert(item->idItem(), item);
    // Each kind once, a series (20 occurrences) once, the hub note too.
    d->Expected = 4 * Each + 1 + Each / 20;
    // All occurrences count here, so this is more than Expected: 50,001 rows against 40,501 for
    // the larger size.
    std::printf("%d summary rows made in %.1f s\n", 5 * Each + 1,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return *d;
}

void BenchPickerFill(benchmark::State& State, bool Subject, int Each) {
    TPickBenchSet& d = PickBenchSet(Each);
    // Each size has its own database, and a set that already exists is returned without touching
    // the main one, so it is switched here for every run, before the clock starts.
    SetMainDatabase(d.Data->DB.get());
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        qsizetype Got = 0;
        if (Subject) {
            d.Dialog->ShowItems(false, false);
            // Counts top rows only, so the 20 occurrences of a series add one, as in the baseline.
            Got = d.Dialog->Model()->TopCount();
        } else {
            // Loaded anew in every iteration and inside the timed part: the summary rows' load is
            // half of what the fill is compared with.
            TAllItemList rows(*d.Data->DB);
            rows.LoadPrivate = true;
            rows.Load(ItemTypeSetOf(itContact) | ItemTypeSetOf(itContGroup) | ItemTypeSetOf(itNote) |
                          ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo) | ItemTypeSetOf(itNoteTab) |
                          ItemTypeSetOf(itMessage) | ItemTypeSetOf(itPassEntry),
                      false, true);
            QSet<qint64> series;
            for (qsizetype i = 0; i < rows.Count(); ++i) {
                const TDeletedItem* row = rows.Get(i);
                TVexaItem* item = d.Index.value(row->idItem);
                // A row that the picker does not list is not counted.
                if (!item) continue;
                // Every event in this database belongs to a series, so there is no test for parent
                // 0; single events would all fall together under it.
                if (row->ItemType == itTask) {
                    if (series.contains(row->idParent)) continue;
                    series.insert(row->idParent);
                }
                ++Got;
            }
        }
        const auto Stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(Stop - Start).count());
        if (Got != d.Expected) {
            std::printf("picker rows %lld, expected %lld\n", static_cast<long long>(Got),
                        static_cast<long long>(d.Expected));
            ++PickBenchBadRuns;
            State.SkipWithError("wrong result");
            break;
        }
    }
}

// --- The panel ----------------------------------------------------------------

struct TPanelBenchSet {
    std::unique_ptr<TLinksBenchDB> Data;
    // Owns the hub note that the frame is loaded with, and is declared before the frame so that it
    // outlives it.
    std::unique_ptr<TNoteList> Hub;
    std::unique_ptr<TLinksFrame> Frame;
    // The model's items in the order of the first load, borrowed from the frame. Every baseline
    // round starts from a copy of this order.
    std::vector<TVexaItem*> Items;
    TLinksBenchFlatModel Flat;
    qsizetype Expected = 0;
};
std::map<int, TPanelBenchSet*> PanelBenchSets;
int PanelBenchBadRuns = 0;

TPanelBenchSet& PanelBenchSet(int Related) {
    // As with the picker, a null entry means that this size has not been made yet.
    if (TPanelBenchSet* d = PanelBenchSets[Related]) return *d;
    auto* d = PanelBenchSets[Related] = new TPanelBenchSet;
    // Of 5,000: 2,000 events in 50 series, 750 of each other kind.
    const int events = Related * 2 / 5;
    // 5,000 gives 2,000 events and 3,000 / 4 = 750 of each other kind; 2,500 gives 1,000 and 375.
    // Both divide evenly. A number that does not, such as 2,502, would make only 2,500 items, and
    // the expected count would not be reached.
    const int each = (Related - events) / 4;
    // Series of 40 make 50 of them out of 2,000 events and 25 out of 1,000.
    d->Data = std::make_unique<TLinksBenchDB>(each, events, 40);
    // The links must be in the database before the frame loads the hub's related items.
    d->Data->LinkHub(each, events);
    SetMainDatabase(d->Data->DB.get());
    d->Hub = std::make_unique<TNoteList>(*d->Data->DB);
    // Only the hub's identifier is asked for, so Get(0) below is the hub.
    d->Hub->Load(LinksBenchBase(itNote));
    d->Frame = std::make_unique<TLinksFrame>(nullptr, d->Data->DB.get());
    d->Frame->Load(d->Hub->Get(0), QString(), true, false, llShow);
    // Taken after the load, which fills the model.
    d->Items = d->Frame->Model()->Items();
    // Each related item once: the series' occurrences under their first.
    d->Expected = qsizetype(Related);
    std::printf("panel of %d related items: %d rows, %d top rows\n", Related, d->Frame->Model()->RowCount(),
                d->Frame->Model()->TopCount());
    return *d;
}

void BenchPanelFill(benchmark::State& State, bool Subject, int Related) {
    TPanelBenchSet& d = PanelBenchSet(Related);
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        qsizetype Got = 0;
        if (Subject) {
            d.Frame->FillList();
            // Counts all rows, those under a series too, unlike the picker's count of top rows, so
            // the number expected is that of the related items.
            Got = d.Frame->Model()->RowCount();
        } else {
            // Sorted as a copy, so that each round sorts the same starting order and not the last
            // round's result.
            std::vector<TVexaItem*> rows = d.Items;
            // The view belongs to the frame that the other side measures, so the sort field is set
            // for this sort only and cleared right after it; left in place, it would still be set
            // at the next FillList.
            d.Frame->Columns().GetAllItemsView().SetSortFields({QStringLiteral("1001")});
            d.Frame->Columns().GetAllItemsView().Sort(rows);
            d.Frame->Columns().GetAllItemsView().SetSortFields({});
            d.Flat.Reset(std::move(rows));
            // The vector was moved into the model, so the model is asked for the count.
            Got = qsizetype(d.Flat.Rows.size());
        }
        const auto Stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(Stop - Start).count());
        if (Got != d.Expected) {
            std::printf("panel rows %lld, expected %lld\n", static_cast<long long>(Got),
                        static_cast<long long>(d.Expected));
            ++PanelBenchBadRuns;
            State.SkipWithError("wrong result");
            break;
        }
    }
}

} // namespace

void RegisterTagsLinksBenchmarks() {
    // Items of each kind, not rows: five kinds and the hub make 25,001 and 50,001 summary rows,
    // which the case names round.
    for (int each : {5000, 10000}) {
        const auto reg = [each](const std::string& Name, bool Subject) {
            return benchmark::RegisterBenchmark(Name.c_str(), BenchPickerFill, Subject, each)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        // Single fills of a tenth to a third of a second: nine rounds, so
        // that the medians of the growth check do not follow one busy round.
        vexabench::RegisterPair(each == 10000 ? "picker_50000" : "picker_25000", "fill", "rows_hashed", reg, 9);
    }
    for (int related : {2500, 5000}) {
        const auto reg = [related](const std::string& Name, bool Subject) {
            // A fill takes a few milliseconds: twenty to a round, so that a
            // round's time is the fill's and not one scheduling moment's, and
            // fifteen rounds, since the small baseline's rounds spread widest.
            return benchmark::RegisterBenchmark(Name.c_str(), BenchPanelFill, Subject, related)
                ->Iterations(20)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(related == 5000 ? "panel_5000" : "panel_2500", "filllist", "flat_fill", reg, 15);
    }
}

// Each list gets two checks: its ratio to the baseline at the larger size, and its growth between
// the sizes, for which the baseline's times at both sizes are passed too. The names must match
// those registered above.
void CheckTagsLinksRatios(TVerdict& Verdict, const TRecordingReporter& Reporter) {
    Verdict.Ratio(Reporter, "50000 summary rows, picker fill / rows and a hashed resolution", "picker_50000/fill",
                  "picker_50000/rows_hashed", 0, 2.0, "2");
    Verdict.Scaling(Reporter, "picker fill from 25,000 to 50,000 rows", "picker_50000/fill", "picker_25000/fill",
                    "picker_50000/rows_hashed", "picker_25000/rows_hashed");
    Verdict.Ratio(Reporter, "5000 related items, panel FillList / a flat fill", "panel_5000/filllist",
                  "panel_5000/flat_fill", 0, 2.0, "2");
    Verdict.Scaling(Reporter, "panel FillList from 2,500 to 5,000 items", "panel_5000/filllist",
                    "panel_2500/filllist", "panel_5000/flat_fill", "panel_2500/flat_fill");
    // The counters stand outside the sets, since each list has one set per size; a single wrong
    // run of either list fails the verdict.
    if (PickBenchBadRuns + PanelBenchBadRuns > 0) {
        std::printf("%d link list runs gave wrong results\n", PickBenchBadRuns + PanelBenchBadRuns);
        Verdict.AllOk = false;
    }
}
