// The notes worker of a cloud run with its pages pass over 5,000 paired
// notes with 10,000 pages of which 200 changed, against reading
// "Notes.csv", "NoteTabs.csv" and both pairing lists alone. The run is the
// real coordinator with the real note icons and notes workers, against the
// loopback WebDAV server, on an embedded program database.

#include "bench/BenchCloudRun.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TreeInfo.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsOther.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/NoteIconsSyncThread.h"
#include "sync/davsync/NotesSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TemplatesSyncThread.h"
#include "testing/WebDAVServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace vexabench;

namespace {

constexpr int Notes = 5000;
constexpr int PagesPerNote = 2;
constexpr int Changed = 200;

struct TNotesBench : TCloudBench {
    QString Paired; // after one full run
};
TNotesBench* Ctx = nullptr;

double RunOnce(const QString& Path) { return Ctx->RunOnce(Path); }
std::unique_ptr<TDB> Open(const QString& Path) { return TCloudBench::Open(Path); }

// A copy of the paired database with 200 pages edited; their ids go to
// Edited when asked.
QString ChangedCopy(std::vector<qint64>* Edited = nullptr) {
    const QString path = Ctx->Folder.filePath(QStringLiteral("changed.vexa"));
    QFile::remove(path);
    QFile::copy(Ctx->Paired, path);
    auto db = Open(path);
    TNoteList list(*db);
    list.LoadAccount(1);
    list.LoadTabs(false);
    int edited = 0;
    for (qsizetype i = 0; i < list.Count() && edited < Changed; i += list.Count() / Changed) {
        TNoteTab* page = list.Get(i)->Tabs().Get(0);
        page->SetText(page->Text() + QStringLiteral(" edited"));
        page->Store(false);
        if (Edited) Edited->push_back(page->idItem());
        ++edited;
    }
    return path;
}

void Setup() {
    Ctx = new TNotesBench;
    Ctx->StartServer();
    RegisterTemplatesWorker();
    RegisterNoteIconsWorker();
    RegisterNotesWorker();

    Ctx->Paired = Ctx->Folder.filePath(QStringLiteral("paired.vexa"));
    Ctx->CreateDatabase(Ctx->Paired, ItemTypeBit(itNote), [](TDB& db) {
        const qint32 tree = GetWritableNoteTree(db, 0, false, true);
        TNoteList list(db);
        for (int i = 0; i < Notes; ++i) {
            TNote* note = list.AddNew();
            note->SetidTree(tree);
            note->SetTitle(QStringLiteral("Note %1").arg(i));
            for (int p = 0; p < PagesPerNote; ++p) {
                TNoteTab* page = note->Tabs().AddNew();
                page->SetText(QStringLiteral("Page %1 of note %2").arg(p).arg(i));
            }
        }
        list.Store(false);
    });
    const double first = RunOnce(Ctx->Paired);
    std::fprintf(stderr, "first run: %.1f s\n", first);
    // VEXA_BENCH_DIAG: one unchanged and one changed run with their request counts, then exit.
    if (qEnvironmentVariableIsSet("VEXA_BENCH_DIAG")) {
        Ctx->Server->ClearRecords();
        const double again = RunOnce(Ctx->Paired);
        std::fprintf(stderr, "unchanged run: %.1f s, %d PUT, %d GET, %d PROPFIND\n", again,
                     int(Ctx->Server->RecordsOf("PUT").size()), int(Ctx->Server->RecordsOf("GET").size()),
                     int(Ctx->Server->RecordsOf("PROPFIND").size()));
        Ctx->Server->ClearRecords();
        const QString path = ChangedCopy();
        const double changed = RunOnce(path);
        std::fprintf(stderr, "changed run: %.1f s, %d PUT, %d GET, %d PROPFIND\n", changed,
                     int(Ctx->Server->RecordsOf("PUT").size()), int(Ctx->Server->RecordsOf("GET").size()),
                     int(Ctx->Server->RecordsOf("PROPFIND").size()));
        std::exit(0);
    }
}

// The process's processor time, user and system, in seconds.
double ProcessSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void ChangedRun(benchmark::State& state) {
    for (auto _ : state) {
        const QString path = ChangedCopy();
        const double before = ProcessSeconds();
        const double seconds = RunOnce(path);
        // VEXA_BENCH_CPU: the processor time of every thread during the run beside its time.
        if (qEnvironmentVariableIsSet("VEXA_BENCH_CPU"))
            std::fprintf(stderr, "run: %.1f ms, processor %.1f ms\n", seconds * 1e3, (ProcessSeconds() - before) * 1e3);
        state.SetIterationTime(seconds);
    }
}

QByteArray Download(const QString& Name) { return Ctx->Download(Name); }

void ReadTablesAndPairings(benchmark::State& state) {
    for (auto _ : state) {
        const QString path = ChangedCopy();
        QElapsedTimer clock;
        clock.start();
        const auto notes = ReadNotes(Download(QStringLiteral("Notes.csv")));
        const auto tabs = ReadNoteTabs(Download(QStringLiteral("NoteTabs.csv")));
        auto db = Open(path);
        TSyncInfoList notePairs(*db, stOwnCloud), tabPairs(*db, stOwnCloud);
        notePairs.Load(Ctx->Profile, -11);
        tabPairs.Load(Ctx->Profile, -12);
        if (int(notes.size()) != Notes || int(tabs.size()) != Notes * PagesPerNote || notePairs.Count() != Notes ||
            tabPairs.Count() != Notes * PagesPerNote) {
            if (Ctx->BadRuns++ == 0)
                std::fprintf(stderr, "%d notes, %d pages, %d and %d pairs\n", int(notes.size()), int(tabs.size()),
                             int(notePairs.Count()), int(tabPairs.Count()));
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// The floor of the run's own writes: the pairings of the 200 edited pages
// stored again through the program's pairing list, one transaction, on a
// copy as the run gets it. Their rows lie far apart in the table, and with
// forced writes the commit writes each of their pages to the disk at once,
// which no order of the run's steps hides: the run may commit its page
// pairings only after the tables are up.
double StorePairingsAlone() {
    std::vector<qint64> edited;
    const QString path = ChangedCopy(&edited);
    auto db = Open(path);
    TSyncInfoList tabPairs(*db, stOwnCloud);
    tabPairs.Load(Ctx->Profile, -12);
    int marked = 0;
    for (const qint64 id : edited) {
        const qsizetype at = tabPairs.IndexOfSyncInfo(id, true);
        if (at < 0) continue;
        tabPairs.Get(at)->Changed = true;
        ++marked;
    }
    if (marked != Changed) return 0;
    QElapsedTimer clock;
    clock.start();
    tabPairs.Store(false, false, TDateTime::Now());
    return clock.nsecsElapsed() / 1e9;
}

void Register() {
    RegisterPair("changed_pages", "sync", "read_tables", [&](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? ChangedRun : ReadTablesAndPairings)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }, 3);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_cloud_notes", [](int& count, char** args) {
        Setup();
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "5,000 notes, 10,000 pages, 200 changed: the notes run / reading both tables and pairings",
                "changed_pages/sync", "changed_pages/read_tables", 0, 3.0, "3");
        v.WrongRuns(Ctx->BadRuns);
        if (!reporter->Times.count("changed_pages/read_tables")) return v.AllOk ? 0 : 1;
        std::vector<double> floor;
        for (int i = 0; i < 3; ++i)
            if (const double t = StorePairingsAlone(); t > 0) floor.push_back(t);
        if (!floor.empty()) {
            const double reading = Median(reporter->Times.at("changed_pages/read_tables"));
            const double run = reporter->Times.count("changed_pages/sync") ? Median(reporter->Times.at("changed_pages/sync")) : 0;
            const double alone = Median(floor);
            std::printf("floor of the run's writes: the 200 page pairings stored alone %.3f s (median of %zu) = %.2f x "
                        "the reading's %.3f s; the run without it %.2f x the reading\n",
                        alone, floor.size(), alone / reading, reading, run > 0 ? (run - alone) / reading : 0.0);
        }
        return v.AllOk ? 0 : 1;
    });
}
