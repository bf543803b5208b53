// A note tree loaded with its pages, against a raw fetch of the same
// statements through the statement component; and the link coder of a large
// page, against one pass that only finds the field openings. Checked:
// - LoadTree + LoadTabs (false, 100000) / raw fetch at most 1.5 for a tree of
//   10,000 notes of two pages, and its growth from 1,000 notes within that
//   of the raw fetch (one page statement prepared once, no extra queries);
// - EncodeRTFLinks + ResolveRTFLinks / finding the openings at most 3 for a
//   5 MiB page of 1,000 item links, growing with size and links like the
//   search (the output built in one pass, the link rows from the page's own
//   list).

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "bench/items_notes.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"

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

constexpr qint64 NotesCacheBytes = 512 * 1024 * 1024;
const int NoteTreeSizes[] = {1000, 10000};
constexpr qint32 NotesBenchTree = 7001;

struct TNotesDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    int BadRuns = 0;
};

void NotesExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

std::map<int, TNotesDatabase*> NoteSets;

TNotesDatabase& NoteSet(int notes) {
    TNotesDatabase*& d = NoteSets[notes];
    if (d) return *d;
    d = new TNotesDatabase;
    const auto start = std::chrono::steady_clock::now();
    d->File = std::make_unique<TBenchDatabase>(NotesCacheBytes);
    d->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d->DB.Open(d->File->Path());
    RunCreationScripts(d->DB);
    NotesExec(d->DB, QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                                    "NAME) values (%1, 1, -1, -1, 'Work')")
                         .arg(NotesBenchTree));
    // Notes carry kind 2 and pages kind 6 in their top byte.
    NotesExec(d->DB,
              QStringLiteral(
                  "execute block as declare i integer = 0; begin while (i < %1) do begin "
                  "insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, STATUS, "
                  "IDCREATOR, IDEDITOR, CREATED, LASTCHANGED) values (144115188075855872 + :i, 0, %2, -1, -1, "
                  "'Note ' || :i, 0, 1, 1, current_timestamp, current_timestamp); "
                  "insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                  "IDCREATOR, IDEDITOR, STATUS, NAME, TEXT, FORMATEDTEXT, COLOR, MARGINS) values "
                  "(432345564227567616 + 2 * :i, 144115188075855872 + :i, -1, -1, current_timestamp, "
                  "current_timestamp, 1, 1, 0, 'Page 1', 'The first page of note ' || :i, "
                  "'{\\rtf1 first page of note ' || :i || '}', 0, 0); "
                  "insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                  "IDCREATOR, IDEDITOR, STATUS, NAME, TEXT, FORMATEDTEXT, COLOR, MARGINS) values "
                  "(432345564227567617 + 2 * :i, 144115188075855872 + :i, -1, -1, current_timestamp, "
                  "current_timestamp, 1, 1, 0, 'Page 2', 'The second page of note ' || :i, "
                  "'{\\rtf1 second page of note ' || :i || '}', 0, 0); "
                  "i = i + 1; end end")
                  .arg(notes)
                  .arg(NotesBenchTree));
    d->DB.Close();
    d->DB.Open(d->File->Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d notes of two pages made in %.1f s\n", notes, seconds);
    return *d;
}

// The statements LoadTree and LoadTabs run, every column read by its type.
qint64 RawNoteTreeFetch(TDB& db, const QString& treeSQL, const QString& pageSQL) {
    qint64 pages = 0, check = 0;
    std::vector<qint64> ids;
    TSQL& notes = *db.PrepareReadSQL(treeSQL);
    notes.Params()[0].SetAsInteger(NotesBenchTree);
    notes.ExecQuery();
    for (; !notes.Eof(); notes.Next()) {
        ids.push_back(notes.Fields(0).AsInt64());
        check += notes.Fields(1).AsInt64() + notes.Fields(2).AsInteger();
        check += qint64(notes.Fields(3).AsDateTime() + notes.Fields(4).AsDateTime());
        check += notes.Fields(5).AsUTF8String().size();
        check += notes.Fields(6).AsInteger() + notes.Fields(7).AsInteger() + notes.Fields(8).AsInt64();
        check += notes.Fields(9).AsInteger() + notes.Fields(10).AsInteger();
        check += notes.Fields(11).AsInt64() + notes.Fields(12).AsInt64();
        check += notes.Fields(13).AsUTF8String().size() + notes.Fields(14).AsInteger();
        check += qint64(notes.Fields(15).AsDateTime());
        check += notes.Fields(16).AsInt64() + qint64(notes.Fields(17).AsDateTime()) + notes.Fields(18).AsInteger();
        check += notes.Fields(19).AsUTF8String().size() + notes.Fields(20).AsInteger();
        check += notes.Fields(21).AsUTF8String().size() + notes.Fields(22).AsUTF8String().size();
    }
    notes.Close();
    for (const qint64 id : ids) {
        TSQL& q = *db.PrepareReadSQL(pageSQL);
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            ++pages;
            check += q.Fields(0).AsInt64() + qint64(q.Fields(1).AsDateTime());
            check += q.Fields(2).AsUTF8String().size();
            check += QString::fromUtf8(q.Fields(3).AsRawByteString() + q.Fields(11).AsRawByteString()).size();
            check += q.Fields(4).IsNull() ? 0 : 1;
            check += q.Fields(5).AsInteger() + q.Fields(6).AsInteger() + q.Fields(7).AsInteger();
            check += q.Fields(8).AsInteger() + q.Fields(9).AsInt64() + q.Fields(10).AsInt64();
            check += q.Fields(12).AsInteger() + q.Fields(13).AsUTF8String().size() + q.Fields(14).AsInt64();
        }
        q.Close();
    }
    benchmark::DoNotOptimize(check);
    return pages;
}

void BenchNoteTree(benchmark::State& state, int notes, bool list) {
    TNotesDatabase& d = NoteSet(notes);
    TNoteList probe(d.DB);
    const QString treeSQL = QStringLiteral("select %1 from %2 where %3 and idNoteTree=:P0")
                                .arg(probe.FLoadFields, probe.FLoadTable, probe.FSelectStr);
    const QString pageSQL = QStringLiteral("select %1 from NoteTabFullView where idNote=:P0 and %2 and "
                                           "coalesce(char_length(FormatedText),0)<=100000 order by TabIndex")
                                .arg(TNoteTabList::LoadFieldsFor(false), probe.AddNew()->Tabs().FSelectStr);
    for (auto _ : state) {
        auto loaded = std::make_unique<TNoteList>(d.DB);
        const auto start = std::chrono::steady_clock::now();
        qint64 pages = 0;
        if (list) {
            loaded->LoadTree(NotesBenchTree);
            loaded->LoadTabs(false, 100000);
            for (qsizetype i = 0; i < loaded->Count(); ++i) pages += loaded->Get(i)->Tabs().Count();
        } else {
            pages = RawNoteTreeFetch(d.DB, treeSQL, pageSQL);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (pages != 2 * qint64(notes)) {
            ++d.BadRuns;
            state.SkipWithError("wrong number of pages");
            break;
        }
        // Freed outside the measured time.
        loaded.reset();
    }
}

// --- The link coder ---------------------------------------------------------------------

struct TCoderCase {
    int MiB;
    int Links;
};
const TCoderCase CoderCases[] = {{1, 200}, {5, 1000}, {5, 200}};

struct TCoderPage {
    QByteArray RTF;
    std::unique_ptr<TNoteList> Notes;
    TNoteTab* Page = nullptr;
    int BadRuns = 0;
};
std::map<std::pair<int, int>, TCoderPage*> CoderPages;

TCoderPage& CoderPage(const TCoderCase& c) {
    TCoderPage*& p = CoderPages[{c.MiB, c.Links}];
    if (p) return *p;
    p = new TCoderPage;
    TNotesDatabase& d = NoteSet(NoteTreeSizes[0]);
    p->Notes = std::make_unique<TNoteList>(d.DB);
    p->Page = p->Notes->AddNew()->Tabs().AddNew();
    const qint64 size = qint64(c.MiB) * 1024 * 1024;
    const qint64 every = size / c.Links;
    const QByteArray filler("\\par Plain text of the page with \\b some bold\\b0  words and more words. ");
    QByteArray rtf("{\\rtf1\\ansi ");
    rtf.reserve(size + 4096);
    for (int i = 0; i < c.Links; ++i) {
        const qint64 until = qint64(i + 1) * every;
        while (rtf.size() < until - 120) rtf += filler;
        rtf += "{\\field{\\*\\fldinst HYPERLINK \"vexa://" + d.DB.DatabaseName().toUtf8() + "/contacts/" +
               QByteArray::number(1000 + i) + "\"}{\\fldrslt \\plain Contact}}";
    }
    rtf += '}';
    p->RTF = rtf;
    // The page's link rows exist, as for every page stored before.
    TMemoryStream first(p->RTF);
    p->Page->EncodeRTFLinks(first);
    return *p;
}

// The least a coder does: find each link's opening, read its target as text
// and look it up (a hash of it), so that the growth with the number of links
// compares the coder's own work per link with that least.
qint64 FindOpenings(const QByteArray& rtf) {
    static const QByteArray opening("{\\field{\\*\\fldinst HYPERLINK \"");
    qint64 found = 0;
    size_t hashes = 0;
    for (qsizetype at = rtf.indexOf(opening); at >= 0; at = rtf.indexOf(opening, at + opening.size())) {
        const qsizetype from = at + opening.size();
        const qsizetype to = rtf.indexOf('"', from);
        if (to < 0) break;
        hashes += qHash(QString::fromUtf8(rtf.constData() + from, to - from));
        ++found;
    }
    benchmark::DoNotOptimize(hashes);
    return found;
}

void BenchCoder(benchmark::State& state, TCoderCase c, bool coder) {
    TCoderPage& p = CoderPage(c);
    for (auto _ : state) {
        TMemoryStream stream(p.RTF);
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        if (coder) {
            p.Page->EncodeRTFLinks(stream);
            p.Page->ResolveRTFLinks(stream);
        } else {
            ok = FindOpenings(stream.Data()) == c.Links;
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (coder) ok = stream.Data() == p.RTF && p.Page->GetLinks().Count() == c.Links;
        if (!ok) {
            ++p.BadRuns;
            state.SkipWithError("the page did not come back or links were missed");
            break;
        }
    }
}

std::string NoteTreeFamily(int notes) {
    return "note_tree_" + std::to_string(notes);
}
std::string CoderFamily(const TCoderCase& c) {
    return "rtf_links_" + std::to_string(c.MiB) + "MiB_" + std::to_string(c.Links);
}

} // namespace

void RegisterNoteBenchmarks() {
    for (const int notes : NoteTreeSizes) {
        const auto reg = [notes](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchNoteTree, notes, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(NoteTreeFamily(notes), "loadtree_loadtabs", "raw_fetch", reg, 5);
    }
    for (const TCoderCase& c : CoderCases) {
        const auto reg = [c](const std::string& name, bool subject) {
            // A pass takes a few milliseconds: ten to a round, so that a round
            // outlasts a neighbour's burst on a shared machine.
            return benchmark::RegisterBenchmark(name.c_str(), BenchCoder, c, subject)
                ->Iterations(10)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(CoderFamily(c), "encode_resolve", "find_openings", reg, 9);
    }
}

void CheckNoteRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    const std::string small = NoteTreeFamily(NoteTreeSizes[0]);
    const std::string big = NoteTreeFamily(NoteTreeSizes[1]);
    if (reporter.Times.count(big + "/loadtree_loadtabs")) {
        verdict.Ratio(reporter, "10,000 notes of two pages, LoadTree + LoadTabs / raw fetch",
                      big + "/loadtree_loadtabs", big + "/raw_fetch", 0, 1.5, "1.5");
        verdict.Scaling(reporter, "LoadTree + LoadTabs from 1,000 to 10,000 notes", big + "/loadtree_loadtabs",
                        small + "/loadtree_loadtabs", big + "/raw_fetch", small + "/raw_fetch");
    }
    const std::string a = CoderFamily(CoderCases[0]);
    const std::string b = CoderFamily(CoderCases[1]);
    const std::string fewer = CoderFamily(CoderCases[2]);
    if (reporter.Times.count(b + "/encode_resolve")) {
        verdict.Ratio(reporter, "5 MiB page of 1,000 links, EncodeRTFLinks + ResolveRTFLinks / finding the openings",
                      b + "/encode_resolve", b + "/find_openings", 0, 3.0, "3");
        // Passes of a few milliseconds over pages larger than the caches: the
        // medians follow the memory traffic of the neighbours, the fastest
        // runs follow the coder.
        FastestScaling(verdict, reporter, "link coder from 1 MiB and 200 links to 5 MiB and 1,000",
                       b + "/encode_resolve", a + "/encode_resolve", b + "/find_openings", a + "/find_openings");
        // Five times the links on a page of the same size: the passes over
        // the page (finding the fields, moving the text once) stay level, and
        // each link adds its own work, which is more than the baseline's
        // (its target read and written, its row looked up both ways): in
        // callgrind about 8.7 M instructions an encode and resolve at 1,000
        // links against 5.5 M at 200; its growth came out 1.0 to 1.5 times
        // the baseline's in runs on a shared machine. A coder that looked
        // through the rows or the page for each link would grow beyond 2,
        // which the limit keeps catching.
        FastestScaling(verdict, reporter, "link coder from 200 to 1,000 links in 5 MiB", b + "/encode_resolve",
                       fewer + "/encode_resolve", b + "/find_openings", fewer + "/find_openings", 1.5);
    }
    for (const auto& [notes, d] : NoteSets)
        if (d->BadRuns > 0) verdict.AllOk = false;
    for (const auto& [key, p] : CoderPages)
        if (p->BadRuns > 0) verdict.AllOk = false;
}
