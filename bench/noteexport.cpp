// The export of 2,000 notes of three tabs each into one RTF file, against
// writing the same tabs' stored RTF bytes into one file in a loop (each
// tab's rich text read from the database in both): at most 3. Both load
// and release a tab's rich text one tab at a time; the export's peak
// memory growth over its runs is printed.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWidgets.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemModelServices.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/ItemID.h"
#include "exchange/import/NoteExchange.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// BenchExport compares each run's result with this number. The benchmark name and the verdict text
// in main spell out 2,000 and three, so change them together.
constexpr int NoteExportNotes = 2000;
constexpr int NoteExportTabs = 3;

// What both sides of the comparison share: the filled database, the folder for the output file,
// and the results that main reads after the runs.
struct TNoteExportSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    qint32 Tree = 0;
    QTemporaryDir Dir;
    qint64 BadRuns = 0;
    long PeakKB = 0;
};
// Null until the first benchmark asks for the data, which main uses to tell whether anything ran.
// The set is kept until the program ends.
TNoteExportSet* NoteExportData = nullptr;

// Peak resident memory of the process in kB, or 0 where the status file or the line is absent.
// "VmHWM:   204800 kB" loses its six-character label and the padding, and the part before the next
// space gives 204800. The file is read whole because files under /proc report a size of 0.
long PeakRssKB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// A tab's page: a few formatted paragraphs.
QByteArray NoteExportRtf(int Note, int Tab) {
    TRVContent content;
    TFontInfo bold;
    bold.Style = rvfsBold;
    content.Style.TextStyles.push_back(bold);
    for (int p = 0; p < 8; ++p) {
        TRVBlockData block;
        TRVItemData a, b;
        // Note, tab and paragraph numbers go into the text, so no two tabs store the same bytes.
        a.Text = QStringLiteral("Note %1, tab %2, paragraph %3: ").arg(Note).arg(Tab).arg(p);
        a.StyleNo = 2;
        b.Text = QStringLiteral("the plain words of a meeting's minutes, decisions and the next steps to take.");
        block.Para.Items = {a, b};
        content.Body.push_back(block);
    }
    return RVSaveRtf(content);
}

// Builds the data on the first call and returns the same set afterwards. The tree row is inserted
// first because every note is filed under its id.
TNoteExportSet& NoteExportSetUp() {
    if (NoteExportData) return *NoteExportData;
    auto* s = NoteExportData = new TNoteExportSet;
    s->File = std::make_unique<TBenchDatabase>(qint64(256) << 20);
    vexabench::CreateProgramDatabase(s->DB, s->File->Path());
    s->Tree = qint32(NewItemID(itNoteTree));
    vexabench::ExecuteScript(*s->DB.DB(), QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, "
                                                         "READACCESS, WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Work')")
                                              .arg(s->Tree));
    // One transaction spans all 2,000 notes and 6,000 tabs, instead of a commit for each.
    TWriteTransaction write(s->DB);
    for (int i = 0; i < NoteExportNotes; ++i) {
        // A new list for each note releases its rich text at the end of the round. One list for
        // all would hold every page at once and raise the process's peak before the export starts,
        // hiding the growth to be measured.
        TNoteList list(s->DB);
        list.SetDefaultidTree(s->Tree);
        TNote* note = list.AddNew();
        note->SetidTree(s->Tree);
        note->SetTitle(QStringLiteral("Note %1").arg(i));
        // The note is stored before its tabs, whose rows belong to it.
        note->Store(true);
        for (int k = 0; k < NoteExportTabs; ++k) {
            TNoteTab* tab = note->Tabs().AddNew();
            const QByteArray rtf = NoteExportRtf(i, k);
            tab->SetText(QStringLiteral("text"));
            tab->FormatedText().Write(rtf.constData(), rtf.size());
            tab->Store(true);
        }
    }
    write.Commit();
    return *s;
}

// Both sides build the view and load the notes and tabs within the timed part, so they differ only
// in how the file gets written.
void BenchExport(benchmark::State& state, bool subject) {
    TNoteExportSet& s = NoteExportSetUp();
    const QString path = s.Dir.filePath(QStringLiteral("notes.rtf"));
    for (auto _ : state) {
        // The peak never falls during a process's life, so a run shows growth only where it goes
        // beyond everything before it; a later run with the same needs adds about 0.
        const long before = PeakRssKB();
        const auto start = std::chrono::steady_clock::now();
        TNoteView view(s.DB, false, false);
        view.Notes().LoadTree(s.Tree);
        view.Notes().LoadTabs(false);
        int n = 0;
        if (subject) {
            n = ExportNotes(view, path, false);
        } else {
            // The stored documents are simply put one after another, which doesn't make one valid
            // RTF document; the file stands for the bare cost of reading and writing the bytes. A
            // failed write makes commit return false, so n becomes 0 and the check below catches
            // it.
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            TNoteList& notes = view.Notes();
            for (qsizetype i = 0; i < notes.Count(); ++i) {
                TNoteTabList& tabs = notes.Get(i)->Tabs();
                for (qsizetype k = 0; k < tabs.Count(); ++k) {
                    tabs.Get(k)->LoadFormatedText();
                    file.write(tabs.Get(k)->FormatedText().Data());
                    // Drops the text just written, so that one tab's rich text is held at a time.
                    tabs.Get(k)->FormatedText().Clear();
                }
            }
            n = file.commit() ? int(notes.Count()) : 0;
        }
        // Taken while the view still exists, so releasing it isn't timed.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Keeps the largest growth of a single run, not the sum.
        if (subject) s.PeakKB = std::max(s.PeakKB, PeakRssKB() - before);
        if (n != NoteExportNotes) {
            // Counted besides being skipped, so that main can turn it into a failing exit code.
            ++s.BadRuns;
            state.SkipWithError("not every note exported");
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::WidgetsBenchMain(argc, argv, "bench_noteexport", [](int& count, char** args) {
        InstallItemModelServices();
        // UseManualTime makes the library take the time BenchExport sets, leaving out the setup
        // done in the first call. Each run is a single export, as one pass is long enough to
        // measure.
        const auto reg = [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchExport, subject)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        // Family and name joined by a slash form the keys that the ratio below looks up.
        vexabench::RegisterPair("note_export_2000x3", "export_rtf", "stored_rtf_bytes", reg, 5);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "export of 2,000 notes of three tabs to RTF / their stored RTF bytes written",
                "note_export_2000x3/export_rtf", "note_export_2000x3/stored_rtf_bytes", 0, 3.0, "3");
        // With every benchmark filtered out there is no data set, hence no peak to print and no
        // bad run to count.
        if (NoteExportData) {
            std::printf("peak memory growth of the export over its runs: %ld kB\n", NoteExportData->PeakKB);
            if (NoteExportData->BadRuns > 0) v.AllOk = false;
        }
        return v.AllOk ? 0 : 1;
    });
}
