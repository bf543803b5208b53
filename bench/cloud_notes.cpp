// The notes worker of a cloud run with its pages pass over 5,000 paired
// notes with 10,000 pages of which 200 changed, against the floor of the
// work no run can leave out: reading "Notes.csv", "NoteTabs.csv" and both
// pairing lists, the same uploads (the changed pages and the table, the
// same byte sizes) made by the bare WebDAV client into a folder the run
// never looks at, and the 200 page pairings stored alone. The run against
// the reading alone is printed beside it. The run is the real coordinator
// with the real note icons and notes workers, against the loopback WebDAV
// server, on an embedded program database.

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
#include "core/web/HTTPClient.h"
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
#include <numeric>
#include <sys/resource.h>

using namespace vexabench;

namespace {

constexpr int Notes = 5000;
constexpr int PagesPerNote = 2;
constexpr int Changed = 200;

struct TNotesBench : TCloudBench {
    QString Paired;                 // after one full run
    std::vector<qint64> UploadSizes; // the bodies a changed run puts, in bytes
    // The parts of every floor run, seconds.
    std::vector<double> Reading, Uploads, Store;
    QString FloorURL() const { return Server->Address() + QStringLiteral("/remote.php/webdav/floor/"); }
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
    const bool diag = qEnvironmentVariableIsSet("VEXA_BENCH_DIAG");
    if (diag) {
        Ctx->Server->ClearRecords();
        const double again = RunOnce(Ctx->Paired);
        std::fprintf(stderr, "unchanged run: %.1f s, %d PUT, %d GET, %d PROPFIND\n", again,
                     int(Ctx->Server->RecordsOf("PUT").size()), int(Ctx->Server->RecordsOf("GET").size()),
                     int(Ctx->Server->RecordsOf("PROPFIND").size()));
    }
    // One changed run tells the floor what it uploads.
    Ctx->Server->ClearRecords();
    const double changed = RunOnce(ChangedCopy());
    for (const auto& put : Ctx->Server->RecordsOf("PUT")) Ctx->UploadSizes.push_back(put.BodySize);
    if (diag) {
        std::fprintf(stderr, "changed run: %.1f s, %d PUT (%lld bytes), %d GET, %d PROPFIND\n", changed,
                     int(Ctx->UploadSizes.size()),
                     static_cast<long long>(std::accumulate(Ctx->UploadSizes.begin(), Ctx->UploadSizes.end(), qint64(0))),
                     int(Ctx->Server->RecordsOf("GET").size()), int(Ctx->Server->RecordsOf("PROPFIND").size()));
        std::exit(0);
    }
    Ctx->Server->ClearRecords();
    // The floor's own folder, beside the program's.
    TWebDAV client;
    client.SetUserName(QStringLiteral("ann"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetBaseURL(Ctx->Server->Address() + QStringLiteral("/remote.php/webdav/"));
    client.RootObject()->CreateFolder(QStringLiteral("floor"));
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

// Both tables downloaded and read, both pairing lists loaded; false (with
// a line the first time) when they are not what the run left.
bool ReadTablesAndPairings(TSyncInfoList& notePairs, TSyncInfoList& tabPairs) {
    const auto notes = ReadNotes(Download(QStringLiteral("Notes.csv")));
    const auto tabs = ReadNoteTabs(Download(QStringLiteral("NoteTabs.csv")));
    notePairs.Load(Ctx->Profile, -11);
    tabPairs.Load(Ctx->Profile, -12);
    if (int(notes.size()) == Notes && int(tabs.size()) == Notes * PagesPerNote && notePairs.Count() == Notes &&
        tabPairs.Count() == Notes * PagesPerNote)
        return true;
    if (Ctx->BadRuns++ == 0)
        std::fprintf(stderr, "%d notes, %d pages, %d and %d pairs\n", int(notes.size()), int(tabs.size()),
                     int(notePairs.Count()), int(tabPairs.Count()));
    return false;
}

// The changed run's uploads, as many and as large, by the bare client in
// its own concurrency on connections kept open (as the run keeps them),
// into the floor's folder; the time from the first queued upload until
// none is left.
double UploadAlone() {
    std::vector<QByteArray> bodies;
    std::vector<std::unique_ptr<QBuffer>> streams;
    bodies.reserve(Ctx->UploadSizes.size()); // the streams point into it
    for (const qint64 size : Ctx->UploadSizes) {
        bodies.emplace_back(int(size), 'x');
        streams.push_back(std::make_unique<QBuffer>(&bodies.back()));
    }
    for (auto& stream : streams) stream->open(QIODevice::ReadOnly);
    TWebDAV client;
    client.SetUserName(QStringLiteral("ann"));
    client.SetPassword(QStringLiteral("pw"));
    client.ShareConnections(NewHTTPConnectionPool());
    client.SetBaseURL(Ctx->FloorURL());
    TWDObject* folder = client.RootObject();
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < streams.size(); ++i)
        folder->UploadNewFile(QStringLiteral("file%1.bin").arg(i), *streams[i], nullptr, false);
    while (!client.WaitUndone(1000)) {
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if ((client.UndoneOperationsCount() != 0 || !client.TransferError().isEmpty()) && Ctx->BadRuns++ == 0)
        std::fprintf(stderr, "floor uploads failed: %s\n", qPrintable(client.TransferError()));
    return seconds;
}

// The floor of the run's own writes: the pairings of the 200 edited pages
// stored again through the program's pairing list, one transaction, on a
// copy as the run gets it. Their rows lie far apart in the table, and with
// forced writes the commit writes each of their pages to the disk at once,
// which no order of the run's steps hides: the run may commit its page
// pairings only after the tables are up.
double StorePairingsAlone(TSyncInfoList& tabPairs, const std::vector<qint64>& edited) {
    int marked = 0;
    for (const qint64 id : edited) {
        const qsizetype at = tabPairs.IndexOfSyncInfo(id, true);
        if (at < 0) continue;
        tabPairs.Get(at)->Changed = true;
        ++marked;
    }
    if (marked != Changed) {
        if (Ctx->BadRuns++ == 0) std::fprintf(stderr, "%d of %d page pairings found\n", marked, Changed);
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    tabPairs.Store(false, false, TDateTime::Now());
    return clock.nsecsElapsed() / 1e9;
}

// Reading, uploads and pairings store in one run, on a fresh changed copy.
void Floor(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<qint64> edited;
        const QString path = ChangedCopy(&edited);
        QElapsedTimer clock;
        clock.start();
        auto db = Open(path);
        TSyncInfoList notePairs(*db, stOwnCloud), tabPairs(*db, stOwnCloud);
        ReadTablesAndPairings(notePairs, tabPairs);
        const double reading = clock.nsecsElapsed() / 1e9;
        const double uploads = UploadAlone();
        const double store = StorePairingsAlone(tabPairs, edited);
        Ctx->Reading.push_back(reading);
        Ctx->Uploads.push_back(uploads);
        Ctx->Store.push_back(store);
        // VEXA_BENCH_CPU: the floor's parts as well.
        if (qEnvironmentVariableIsSet("VEXA_BENCH_CPU"))
            std::fprintf(stderr, "floor: reading %.1f ms, uploads %.1f ms, pairings %.1f ms\n", reading * 1e3,
                         uploads * 1e3, store * 1e3);
        state.SetIterationTime(reading + uploads + store);
    }
}

void Register() {
    RegisterPair("changed_pages", "sync", "floor", [&](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? ChangedRun : Floor)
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
        v.Ratio(*reporter,
                "5,000 notes, 10,000 pages, 200 changed: the notes run / reading both tables and pairings, "
                "its 201 uploads and its 200 page pairings stored",
                "changed_pages/sync", "changed_pages/floor", 0, 3.0, "3");
        v.WrongRuns(Ctx->BadRuns);
        const double run = MedianOf(*reporter, "changed_pages/sync");
        if (run > 0 && !Ctx->Reading.empty()) {
            const double reading = Median(Ctx->Reading);
            std::printf("for information: the notes run / reading both tables and pairings alone = %.2f   "
                        "[medians %.3g s / %.3g s; the floor's uploads %.3g s, page pairings stored %.3g s]\n",
                        run / reading, run, reading, Median(Ctx->Uploads), Median(Ctx->Store));
        }
        return v.AllOk ? 0 : 1;
    });
}
