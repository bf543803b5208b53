// The title search that offers link targets, against a raw fetch of the
// same statements; and an attachment stored from a file and saved to a file
// again, against writing and reading the same bytes as one blob through the
// statement component. Checked:
// - FindItemsByTitle / raw fetch at most 1.5 over 10,000 notes and 10,000
//   contacts, and its time per row at 20,000 rows at most 2 times that at
//   2,000 (one pass over each statement's rows);
// - StoreFromFile + StoreToFile / direct blob write and read (the file saved
//   as StoreToFile saves it, flushed to the disk) at most 1.3 for an
//   incompressible 32 MiB file, and the time per byte at 32 MiB at most
//   2 times that at 4 MiB (streamed, no growth by size).

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/items_links.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Schema.h"
#include "core/items/Attachment.h"
#include "core/items/ItemLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using vexabench::Median;
using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Computed in int before widening: 536,870,912 still fits, while four times as much would not.
constexpr qint64 LinksCacheBytes = 512 * 1024 * 1024;
// Smallest first: CheckLinkRatios takes element 0 as the base of the growth check and element 1 as
// the large size. The same holds for FileSizes.
const int TitleSizes[] = {1000, 10000};
const int FileSizes[] = {4, 32}; // MiB

struct TLinksDatabase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    // The note that the stored attachments belong to.
    qint64 Parent = 0;
    int BadRuns = 0;
};

void LinksExec(TDB& db, const QString& text) {
    vexabench::ExecuteScript(*db.DB(), text);
}

// Makes a new database with one note tree, the given number of notes and as many contacts, and one
// more note titled 'Files'. With rows 0 only the tree and that note are added, which is all the
// attachment benchmark needs.
std::unique_ptr<TLinksDatabase> MakeLinksDatabase(int rows) {
    auto d = std::make_unique<TLinksDatabase>();
    d->File = std::make_unique<TBenchDatabase>(LinksCacheBytes);
    d->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    d->DB.Open(d->File->Path());
    RunCreationScripts(d->DB);
    const qint64 tree = NewItemID(itNoteTree);
    LinksExec(d->DB, QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                                    "NAME) values (%1, 1, -1, -1, 'Work')")
                         .arg(tree));
    if (rows > 0) {
        // The note identifiers start at 2^57, which is 2 in the top byte, and count up from there.
        // The contacts' stay far below: the last of 10,000 is 9,999 * 7919 + 1 = 79,182,082. So
        // the two kinds never share an identifier.
        LinksExec(d->DB,
                  QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                                 "insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, "
                                 "STATUS, IDCREATOR, IDEDITOR, CREATED, LASTCHANGED) values (144115188075855872 + :i, "
                                 "0, %2, -1, -1, 'Note ' || :i, 0, 1, 1, current_timestamp, current_timestamp); "
                                 "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, "
                                 "IDEDITOR, STATUS, SUBJECT, COLLADR) values (:i * 7919 + 1, 1, -1, -1, 1, 1, 0, "
                                 "'Contact Nora ' || :i, 0); i = i + 1; end end")
                      .arg(rows)
                      .arg(tree));
    }
    // The benchmarks get a connection opened after the fill; only the 'Files' note is inserted
    // through it.
    d->DB.Close();
    d->DB.Open(d->File->Path());
    // Added to every database, the title sets included, which is why the raw title fetch sees one
    // note more than rows.
    d->Parent = NewItemID(itNote);
    LinksExec(d->DB, QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, "
                                    "TITLE, STATUS) values (%1, 0, %2, -1, -1, 'Files', 0)")
                         .arg(d->Parent)
                         .arg(tree));
    return d;
}

// One database per row count, made on demand and kept, so that both sides and repeated runs of a
// size share it.
std::map<int, TLinksDatabase*> TitleSets;
TLinksDatabase* FileSet = nullptr;

TLinksDatabase& TitleSet(int rows) {
    // A reference to the map's own slot: operator[] puts in a null pointer for a new size, and the
    // assignment below fills that slot for later calls.
    TLinksDatabase*& d = TitleSets[rows];
    if (!d) d = MakeLinksDatabase(rows).release();
    return *d;
}

// Every row of the statements the search runs, reading the same columns.
qint64 RawTitleFetch(TDB& db, TDateTime today) {
    qint64 rows = 0, check = 0;
    // Executes a prepared statement and reads its first columns, where the count includes the
    // identifier in column 0. The rest are read as text and lower-cased, so that the raw side pays
    // for case folding too.
    auto run = [&](TSQL& q, int columns) {
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            ++rows;
            check += q.Fields(0).AsInt64();
            for (int c = 1; c < columns; ++c) check += q.Fields(c).AsUTF8String().toLower().size();
        }
        q.Close();
    };
    // Events that start within 30 days before and 180 days after today, both ends excluded.
    TSQL& events = *db.PrepareReadSQL(QStringLiteral(
        "select idTask,idParent,Title,Text,StartTime,EndTime from TaskEditView where StartTime>:P0 and "
        "StartTime<:P1 and Status=0 order by StartTime"));
    events.Params()[0].SetAsDateTime(TDateTime(today.Value() - 30));
    events.Params()[1].SetAsDateTime(TDateTime(today.Value() + 180));
    // Reads columns 0 to 3, up to Text; the two times are selected but not read.
    run(events, 4);
    // A zero date stands for no date here: to-dos without an end are taken as well as those ending
    // from 30 days ago on, and open ones as well as those completed in the last 30 days.
    TSQL& todos = *db.PrepareReadSQL(QStringLiteral(
        "select idToDo,Title,Text,StartTime,EndTime from ToDoEditView where (EndTime>=:P0 or EndTime=:P1) and "
        "StartTime<:P2 and (Completed=:P3 or Completed>:P4) and Status=0 order by StartTime"));
    todos.Params()[0].SetAsDateTime(TDateTime(today.Value() - 30));
    todos.Params()[1].SetAsDateTime(TDateTime(0.0));
    todos.Params()[2].SetAsDateTime(TDateTime(today.Value() + 180));
    todos.Params()[3].SetAsDateTime(TDateTime(0.0));
    todos.Params()[4].SetAsDateTime(TDateTime(today.Value() - 30));
    run(todos, 3);
    // In these databases the rows counted come from the notes and the contacts; the other
    // statements have to return none for the count in BenchTitles to come out.
    run(*db.PrepareReadSQL(QStringLiteral("select idNote,Title from NoteEditView where Status=0")), 2);
    run(*db.PrepareReadSQL(QStringLiteral("select idAnchor,idParent,Name,ItemNo from AnchorFullView where Status=0")), 3);
    run(*db.PrepareReadSQL(QStringLiteral("select idContact,Subject from ContactEditView where Status=0 and CollAdr=0")), 2);
    run(*db.PrepareReadSQL(QStringLiteral("select idContact,Subject from GroupFullView where Status=0 and CollAdr=0")), 2);
    run(*db.PrepareReadSQL(QStringLiteral("select idPassEntry,Subject from PassEntryEditView where Status=0")), 2);
    benchmark::DoNotOptimize(check);
    return rows;
}

// Runs the search or the raw fetch once per iteration on the database of that size, which is made
// before the clock starts.
void BenchTitles(benchmark::State& state, int rows, bool subject) {
    TLinksDatabase& d = TitleSet(rows);
    // A fixed day, so that the date windows of the statements do not move with the day of the run.
    const TDateTime today = TDateTime::Encode(2026, 5, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 found = 0;
        if (subject) {
            // Lives only in this block, so freeing the hits is part of the measured time.
            TVexaSearchInfoList hits;
            FindItemsByTitle(d.DB, QStringLiteral("no"), hits, today);
            found = hits.Count();
        } else {
            found = RawTitleFetch(d.DB, today);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // "no" begins every note title and a word of every contact name.
        if (found != 2 * qint64(rows) + (subject ? 0 : 1)) { // the raw fetch also reads the files note
            // With 1,000 rows the search must give 2,000 hits and the raw fetch 2,001 rows. The
            // title 'Files' does not contain "no", so the search leaves that note out.
            ++d.BadRuns;
            state.SkipWithError("wrong number of hits");
            break;
        }
    }
}

struct TLinksFiles {
    QTemporaryDir Dir;
    // Path by size in MiB. References into a std::map stay valid when other sizes are added, so
    // SourceFile can return one.
    std::map<int, QString> Sources;
};
TLinksFiles* Files = nullptr;

// Returns the path of a file of the given size, writing it on the first request. It also creates
// Files, so it has to run before anything else uses that pointer.
const QString& SourceFile(int mib) {
    if (!Files) Files = new TLinksFiles;
    QString& path = Files->Sources[mib];
    if (path.isEmpty()) {
        path = Files->Dir.filePath(QStringLiteral("noise%1.bin").arg(mib));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Seeded with the size, so a given size has the same bytes in every run; random bytes
        // leave compression nothing to gain.
        QRandomGenerator gen{quint32(mib)};
        // One block of 1 MiB, written once per MiB of the file. It can start uninitialised because
        // fillRange overwrites all of it.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int m = 0; m < mib; ++m) {
            // The count is in 32-bit numbers, not bytes: 1,048,576 / 4 = 262,144.
            gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            f.write(block);
        }
    }
    return path;
}

// Sends a file into the database and back to disk, through TAttachment or through plain
// statements. Each run stores a row under a new identifier and deletes it after the clock has
// stopped.
void BenchFile(benchmark::State& state, int mib, bool subject) {
    // One database serves both file sizes and both sides.
    if (!FileSet) FileSet = MakeLinksDatabase(0).release();
    TLinksDatabase& d = *FileSet;
    const QString& source = SourceFile(mib);
    // Files is set by now, because SourceFile was called just above.
    const QString target = Files->Dir.filePath(QStringLiteral("back.bin"));
    for (auto _ : state) {
        // Otherwise a file left by the run before could pass the size check although this run
        // wrote nothing.
        QFile::remove(target);
        const qint64 id = NewItemID(itAttachment);
        const auto start = std::chrono::steady_clock::now();
        if (subject) {
            TAttachmentList list(d.DB, d.Parent);
            TAttachment* a = list.AddNew();
            // Set before storing, so that the row carries the identifier the delete below looks
            // for.
            a->idAttachment = id;
            a->StoreFromFile(source);
            a->StoreToFile(target);
        } else {
            QFile in(source);
            in.open(QIODevice::ReadOnly);
            // The insert is committed before the data is read back, so the select finds the row
            // whichever transaction it runs in.
            TWriteTransaction tr(d.DB);
            TSQL& ins = *d.DB.PrepareWriteSQL(
                1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,"
                                  "idAttachment) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
            ins.Params()[0].SetAsDateTime(TDateTime::Now());
            ins.Params()[1].SetAsUTF8String(QStringLiteral("noise.bin"));
            ins.Params()[2].LoadFromStream(in);
            ins.Params()[3].SetAsInt64(d.Parent);
            // The size goes in as a 32-bit number: 32 MiB is 33,554,432, and a test file has to
            // stay below 2 GiB.
            ins.Params()[4].SetAsInteger(qint32(in.size()));
            ins.Params()[5].SetAsInt64(id);
            ins.ExecQuery();
            tr.Commit();
            // Saved the way a careful save writes a file (StoreToFile's too):
            // beside the target, flushed to the disk, then put in its place.
            // The flush of 32 MiB is the disk's time, shared with every
            // neighbour; both sides pay it, so that the ratio judges the
            // streaming between file and blob.
            QSaveFile out(target);
            out.open(QIODevice::WriteOnly);
            TSQL& q = *d.DB.PrepareReadSQL(QStringLiteral("select Data from AttachmentFullView where idAttachment=:P0"));
            q.Params()[0].SetAsInt64(id);
            q.ExecQuery();
            // The blob is read through the open query, so the query is closed only after the copy.
            q.Fields(0).SaveToStream(out);
            q.Close();
            // Puts the finished file in the target's place. Without the commit QSaveFile would
            // discard what was written, and the target would not exist.
            out.commit();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // The shift binds tighter than the comparison: for 4 MiB the size must be 4 << 20 =
        // 4,194,304. Only the length is checked, not the bytes.
        if (QFileInfo(target).size() != qint64(mib) << 20) {
            ++d.BadRuns;
            state.SkipWithError("the file did not come back whole");
            break;
        }
        // Outside the measured time, so that the table does not grow from run to run.
        d.DB.ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"), id, false);
    }
}

// Registration and check both build their names here and in FileFamily, so the keys looked up in
// the reporter match the registered ones.
std::string TitleFamily(int rows) {
    return "find_items_by_title_" + std::to_string(rows);
}
std::string FileFamily(int mib) {
    return "attachment_file_" + std::to_string(mib) + "MiB";
}

} // namespace

void RegisterLinkBenchmarks() {
    for (const int rows : TitleSizes) {
        // The size is captured by value; RegisterPair supplies the name and the side.
        const auto reg = [rows](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchTitles, rows, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(TitleFamily(rows), "find_items_by_title", "raw_fetch", reg, 7);
    }
    for (const int mib : FileSizes) {
        const auto reg = [mib](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchFile, mib, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair(FileFamily(mib), "store_from_file_to_file", "direct_blob", reg, 5);
    }
}

void CheckLinkRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    const std::string big = TitleFamily(TitleSizes[1]);
    // Absent when a filter left this family out; the checks are then skipped instead of judged on
    // missing times.
    if (reporter.Times.count(big + "/find_items_by_title")) {
        verdict.Ratio(reporter, "10,000 notes and 10,000 contacts, FindItemsByTitle / raw fetch",
                      big + "/find_items_by_title", big + "/raw_fetch", 0, 1.5, "1.5");
        // Each set holds twice as many rows as the size passed, but the factor cancels out. With a
        // limit of 2, ten times the rows may take at most twenty times as long: 5 ms at the small
        // size allows 100 ms at the large one.
        verdict.Flat("FindItemsByTitle time per row",
                     MedianOf(reporter, TitleFamily(TitleSizes[0]) + "/find_items_by_title"), TitleSizes[0],
                     MedianOf(reporter, big + "/find_items_by_title"), TitleSizes[1], 2.0);
    }
    const std::string file = FileFamily(FileSizes[1]);
    if (reporter.Times.count(file + "/store_from_file_to_file")) {
        verdict.Ratio(reporter, "32 MiB incompressible file, StoreFromFile + StoreToFile / direct blob",
                      file + "/store_from_file_to_file", file + "/direct_blob", 0, 1.3, "1.3");
        // The sizes are in MiB, which gives the same growth as bytes would: 8 times the data may
        // take at most 16 times as long.
        verdict.Flat("attachment file time per byte",
                     MedianOf(reporter, FileFamily(FileSizes[0]) + "/store_from_file_to_file"), FileSizes[0],
                     MedianOf(reporter, file + "/store_from_file_to_file"), FileSizes[1], 2.0);
    }
    // Goes through the sets that were really made, so sizes that did not run add nothing. One bad
    // run fails the verdict, however good the ratios are.
    for (const auto& [rows, d] : TitleSets)
        if (d->BadRuns > 0) verdict.AllOk = false;
    if (FileSet && FileSet->BadRuns > 0) verdict.AllOk = false;
}
