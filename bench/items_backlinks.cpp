// Finding the items that link to a contact, and rewriting their link texts
// after a rename. LINKS holds 10,000, 100,000 and 400,000 rows, 50 of them
// to one contact. Checked:
// - GetReferencesItemsID (BackTextOnly) / the plain "Link like :P0" fetch at
//   100,000 rows at most 0.05 (an index range scan against a full scan);
// - its own time (runs back to back) flat within 1.5 from 10,000 to 400,000
//   rows;
// - UpdateBackLinks of the contact linked from 50 events and 50 to-dos
//   among 100,000 rows, against loading and storing those 100 items
//   through their lists: at most 2, and growing from 20 to 100 linking
//   items like that baseline (linear in the linking items).

#include "bench/items_backlinks.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using vexabench::MedianOf;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 BackLinksCacheBytes = 256 * 1024 * 1024;
// Both the number of link rows to the contact in the look-up sets and the number of hits a look-up
// must return. It is also the default of linkingPerKind.
constexpr int BackLinksToContact = 50;
// The order matters: CheckBackLinkRatios takes the middle entry for the ratio against the scan,
// and the first and last for the flat check.
const int BackLinksSizes[] = {10000, 100000, 400000};
constexpr int BackLinksRewriteRows = 100000;
// Linking events and to-dos each: the rename's cost grows with them.
const int BackLinksRewriteLinking[] = {10, 50};

// One prepared database with its contact. Sets are kept in BackLinksSets and used again by later
// runs of the same size, so a rename carries over from one run to the next.
struct TBackLinksDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TContactList> Contacts;
    // Comes from Contacts->AddNew(), so it is used only while Contacts is there.
    TContact* Contact = nullptr;
    QString Events, ToDos; // the linking items, comma lists
    // The name the contact holds now: false for "Ann", true for "Ann Berg". Only the rename flips
    // it; the baseline changes the items' texts and leaves it as it is.
    bool Renamed = false;
};
std::map<int, TBackLinksDatabase*> BackLinksSets;
// Counted by both benchmarks, so that a wrong result fails the verdict at the end and not just the
// run it happened in.
int BackLinksBadRuns = 0;

// Rows links to other contacts, among them the Linking items' rows to the contact.
void BackLinksFill(TDB& db, int rows, qint64 contact, const std::vector<qint64>& linking) {
    // One transaction spans all the rows, so the fill costs one commit and not hundreds of
    // thousands.
    TWriteTransaction tr(db);
    // Prepared once; the loop only changes the three parameters.
    TSQL& insert = *db.PrepareWriteSQL(
        1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,0,:P2)"));
    const QString target = QStringLiteral("/contacts/%1").arg(contact);
    for (int i = 0; i < rows; ++i) {
        // The first linking.size() rows point to the contact, the others to new random contact
        // ids. With 10,000 rows and 50 linking ids, rows 0 to 49 are the contact's and 9,950 are
        // not. An empty list gives no row to the contact.
        const bool mine = size_t(i) < linking.size();
        insert.Params()[0].SetAsInt64(NewRandomID());
        insert.Params()[1].SetAsInt64(mine ? linking[size_t(i)] : NewItemID(itNote));
        insert.Params()[2].SetAsUTF8String(mine ? target : QStringLiteral("/contacts/%1").arg(NewItemID(itContact)));
        insert.ExecQuery();
    }
    tr.Commit();
}

// withItems: Linking events and as many to-dos link to the contact in
// their texts; else Linking notes' rows, without the notes.
TBackLinksDatabase& BackLinksDatabase(int rows, bool withItems, int linkingPerKind = BackLinksToContact) {
    // Rows and linking count in one number: 100,000 rows give 100000000 without items, 100000010
    // with 10 per kind and 100000050 with 50. The linking count must stay from 1 to 999 or keys
    // would collide, and rows * 1000 must fit an int, which 400,000 rows do.
    const int key = rows * 1000 + (withItems ? linkingPerKind : 0);
    if (auto it = BackLinksSets.find(key); it != BackLinksSets.end()) return *it->second;
    auto* d = new TBackLinksDatabase;
    BackLinksSets[key] = d;
    d->File = std::make_unique<TBenchDatabase>(BackLinksCacheBytes);
    d->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d->DB.Open(d->File->Path());
    RunCreationScripts(d->DB);
    d->Contacts = std::make_unique<TContactList>(d->DB);
    d->Contact = d->Contacts->AddNew();
    d->Contact->SetFieldByID(1, QStringLiteral("Ann"));
    d->Contact->Store(false);
    std::vector<qint64> linking;
    if (!withItems) {
        for (int i = 0; i < BackLinksToContact; ++i) linking.push_back(NewItemID(itNote));
        BackLinksFill(d->DB, rows, d->Contact->idItem(), linking);
        return *d;
    }
    // The events and to-dos below belong to this calendar and this to-do list, so both rows are
    // inserted before any item is stored.
    const qint32 calendar = qint32(NewItemID(itCalendar));
    d->DB.ExecWriteSQL(1, QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                                         "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, "
                                         "current_timestamp, 'Work', 0, 0)")
                              .arg(calendar),
                       false);
    const qint32 todoList = qint32(NewItemID(itToDoList));
    d->DB.ExecWriteSQL(1, QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, "
                                         "WriteAccess, Name, LastChanged) values (%1, 1, -1, -1, 'Home', "
                                         "current_timestamp)")
                              .arg(todoList),
                       false);
    // BenchBackLinksRewrite builds this text again and compares it whole, so a change of the
    // wording here has to be made there too.
    const QString anchor = QStringLiteral("with <a href=\"%1\">Ann</a>").arg(d->Contact->GetLink());
    QStringList events, todos;
    TTaskList eventList(d->DB);
    eventList.SetDefaultidCalendar(calendar);
    TToDoList todoItems(d->DB);
    todoItems.SetDefaultidList(todoList);
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 10);
    for (int i = 0; i < linkingPerKind; ++i) {
        TTask* e = eventList.AddNew();
        e->SetTitle(QStringLiteral("Meeting %1").arg(i));
        // The fraction is a part of a day: 0.4 is 9:36 and 0.45 is 10:48. Each event falls one day
        // after the one before, from 10 May 2024 on.
        e->SetStartTime(TDateTime(day.Value() + i + 0.4));
        e->SetEndTime(TDateTime(day.Value() + i + 0.45));
        e->SetidCalendar(calendar);
        e->SetTextHTML(anchor);
        e->Store(false);
        events << QString::number(e->idItem());
        TToDo* t = todoItems.AddNew();
        t->SetTitle(QStringLiteral("Call %1").arg(i));
        t->SetTextHTML(anchor);
        t->Store(false);
        todos << QString::number(t->idItem());
    }
    // The baseline loads each list whole; the check after a rename takes only the first to-do id
    // from it.
    d->Events = events.join(u',');
    d->ToDos = todos.join(u',');
    // The items' own rows are there; the rest are links to other contacts.
    BackLinksFill(d->DB, rows - 2 * linkingPerKind, d->Contact->idItem(), {});
    return *d;
}

// The baseline of the look-up. The pattern comes in as a parameter, so its fixed beginning is not
// known when the statement is prepared.
qint64 BackLinksLikeFetch(TBackLinksDatabase& d) {
    TSQL& q = *d.DB.PrepareReadSQL(QStringLiteral("select idItem,NonText from Links where Link like :P0 and NonText=0"));
    q.Params()[0].SetAsString(QStringLiteral("/contacts/%1%").arg(d.Contact->idItem()));
    q.ExecQuery();
    qint64 rows = 0, check = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        // Both fields of each row are read and summed, and the sum is handed to DoNotOptimize, so
        // the reading stays part of the measured time.
        check += q.Fields(0).AsInt64() + q.Fields(1).AsInteger();
    }
    q.Close();
    benchmark::DoNotOptimize(check);
    return rows;
}

// The database is fetched, and on first use filled, before the loop, outside the measured time.
// The count is checked only after the clock has stopped.
void BenchBackLinksLookup(benchmark::State& state, int rows, bool subject) {
    TBackLinksDatabase& d = BackLinksDatabase(rows, false);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 found = 0;
        if (subject) {
            QStringList ids;
            d.Contact->GetReferencesItemsID(ids, true);
            found = ids.size();
        } else {
            found = BackLinksLikeFetch(d);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (found != BackLinksToContact) {
            ++BackLinksBadRuns;
            state.SkipWithError("wrong number of linking items");
            break;
        }
    }
}

// Rewrites the 100 linking texts through the contact's rename, or loads and
// stores the same 100 items through their lists with the same change.
void BenchBackLinksRewrite(benchmark::State& state, int linkingPerKind, bool subject) {
    TBackLinksDatabase& d = BackLinksDatabase(BackLinksRewriteRows, true, linkingPerKind);
    for (auto _ : state) {
        // Worked out before the rename flips Renamed, so the check further down still looks for
        // the new name. With Renamed false, from is "Ann" and to is "Ann Berg".
        const QString from = d.Renamed ? QStringLiteral("Ann Berg") : QStringLiteral("Ann");
        const QString to = d.Renamed ? QStringLiteral("Ann") : QStringLiteral("Ann Berg");
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            // Field 2 makes the difference between the two names: "Berg" gives "Ann Berg", an
            // empty field gives "Ann" again. Each run therefore has a real change to store.
            d.Contact->SetFieldByID(2, d.Renamed ? QString() : QStringLiteral("Berg"));
            d.Contact->Store(false);
            d.Renamed = !d.Renamed;
        } else {
            const QString link = d.Contact->GetLink();
            const QString oldText = QStringLiteral("with <a href=\"%1\">%2</a>").arg(link, from);
            const QString newText = QStringLiteral("with <a href=\"%1\">%2</a>").arg(link, to);
            TTaskList events(d.DB);
            events.Load(d.Events);
            for (qsizetype i = 0; i < events.Count(); ++i) {
                TTask* e = events.Get(i);
                // Swaps whichever text the item holds, since earlier baseline runs change it
                // without flipping Renamed. With Renamed false, a text with "Ann Berg" goes back
                // to "Ann", and one with "Ann" becomes "Ann Berg". The new text differs from the
                // present one either way, so no store is without a change.
                e->SetTextHTML(e->TextHTML() == oldText ? newText : oldText);
                // Each item is committed on its own, so the baseline's time holds one commit per
                // item.
                TWriteTransaction tr(d.DB);
                e->Store(true);
                tr.Commit();
            }
            TToDoList todos(d.DB);
            todos.Load(d.ToDos);
            for (qsizetype i = 0; i < todos.Count(); ++i) {
                TToDo* t = todos.Get(i);
                t->SetTextHTML(t->TextHTML() == oldText ? newText : oldText);
                TWriteTransaction tr(d.DB);
                t->Store(true);
                tr.Commit();
            }
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (subject) {
            // A new list loads the first to-do after the clock has stopped, in place of any object
            // used before. The ">" and "</a>" around the name keep "Ann" from matching inside "Ann
            // Berg".
            TToDoList check(d.DB);
            check.Load(d.ToDos.section(u',', 0, 0));
            if (check.Count() != 1 || !check.Get(0)->TextHTML().contains(QStringLiteral(">%1</a>").arg(to))) {
                ++BackLinksBadRuns;
                state.SkipWithError("the link texts were not rewritten");
                break;
            }
        }
    }
}

// Named by the total of linking items, events and to-dos together: 10 per kind gives
// backlinks_rewrite_20. Registration and check both build their names here, so they stay in step.
std::string BackLinksRewriteFamily(int perKind) {
    return "backlinks_rewrite_" + std::to_string(2 * perKind);
}

std::string BackLinksLookupFamily(int rows) {
    return "backlinks_lookup_" + std::to_string(rows);
}

// The look-up on its own, its runs back to back: the full scans of the
// paired baseline would leave it cold caches at the largest size.
std::string BackLinksAloneName(int rows) {
    return "backlinks_references_alone_" + std::to_string(rows);
}

} // namespace

// Has to run before the benchmarks do, and CheckBackLinkRatios after them. The names given to
// RegisterPair are the ones the check looks up after the slash, so a rename must be made in both
// places.
void RegisterBackLinkBenchmarks() {
    for (const int rows : BackLinksSizes) {
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchBackLinksLookup, rows, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        };
        vexabench::RegisterPair(BackLinksLookupFamily(rows), "references", "like_fetch", reg, 7);
    }
    // A single iteration repeated 15 times gives 15 separate times, from which the check takes the
    // median.
    for (const int rows : BackLinksSizes)
        benchmark::RegisterBenchmark(BackLinksAloneName(rows).c_str(), BenchBackLinksLookup, rows, true)
            ->Iterations(1)
            ->Repetitions(15)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    for (const int perKind : BackLinksRewriteLinking) {
        const auto rewrite = [perKind](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchBackLinksRewrite, perKind, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(BackLinksRewriteFamily(perKind), "update_back_links", "store_through_lists", rewrite,
                                7);
    }
}

void CheckBackLinkRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    const std::string mid = BackLinksLookupFamily(BackLinksSizes[1]);
    verdict.Ratio(reporter, "100,000 link rows, GetReferencesItemsID / Link like :P0", mid + "/references",
                  mid + "/like_fetch", 0, 0.05, "0.05");
    const std::string small = BackLinksAloneName(BackLinksSizes[0]);
    const std::string large = BackLinksAloneName(BackLinksSizes[2]);
    // Without times for the smallest size, as when a filter leaves that benchmark out, the flat
    // check is passed over.
    if (reporter.Times.find(small) != reporter.Times.end())
        // Flat in absolute time: the units are the same on both sides.
        verdict.Flat("GetReferencesItemsID from 10,000 to 400,000 link rows", MedianOf(reporter, small), 1,
                     MedianOf(reporter, large), 1, 1.5);
    const std::string few = BackLinksRewriteFamily(BackLinksRewriteLinking[0]);
    const std::string many = BackLinksRewriteFamily(BackLinksRewriteLinking[1]);
    verdict.Ratio(reporter, "rename linked from 100 items, UpdateBackLinks / storing them through their lists",
                  many + "/update_back_links", many + "/store_through_lists", 0, 2.0, "2");
    // Five times as many linking items should cost about five times as much on both sides.
    // Measuring the growth against the baseline's own growth leaves out what storing the items
    // costs anyway.
    verdict.Scaling(reporter, "UpdateBackLinks growth from 20 to 100 linking items", many + "/update_back_links",
                    few + "/update_back_links", many + "/store_through_lists", few + "/store_through_lists");
    // A run that found or wrote the wrong thing may still have been fast, so good ratios do not
    // count once there is one.
    if (BackLinksBadRuns > 0) {
        std::printf("back links: %d runs gave wrong results\n", BackLinksBadRuns);
        verdict.AllOk = false;
    }
}
