// The cloud run's reconciliation scheme on 10,000 to-do lists (records of
// the size of categories; the categories table itself holds at most 100): a
// run with nothing changed against downloading the table and loading the
// lists and pairings alone, and a first run against the same pairing rows
// written by prepared inserts and one upload of the table. The run is the
// real coordinator with a worker that reconciles the lists, against the
// loopback WebDAV server, on an embedded program database.

#include "bench/BenchCloudRun.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ItemID.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "testing/WebDAVServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

using namespace vexabench;

namespace {

// Times two cases of a to-do list sync, each against a baseline that does the bare work by hand.
// Setup stores the lists in a template database, copies it and syncs the copy once, which leaves a
// paired database and a table on the server. The unchanged pair works on that state; the first-run
// pair starts each time from a new copy of the template and an emptied server table. The bodies
// report their own times and share Ctx, so Setup comes first.
constexpr int Records = 10000;

class TListsWorker : public TBaseOwnCloudThread {
public:
    using TBaseOwnCloudThread::TBaseOwnCloudThread;
    // Finish is called here and not left to a base destructor: once this body has ended the object
    // is no longer a TListsWorker, and a virtual call would not reach this ExecuteSync.
    ~TListsWorker() override { Finish(); }

protected:
    void ExecuteSync() override {
        // Taken before the load, so that a change made while the lists are being read is later
        // than loadTime.
        const TDateTime loadTime = TDateTime::Now();
        auto db = CreateDB();
        TToDoListInfoList lists(*db);
        lists.Load();
        TSyncInfoList pairs(*db, stOwnCloud);
        // The -2 has to match the idDatabase that PreparedInserts writes and DownloadAndLoad
        // loads, or the sides would work on different pairings.
        pairs.Load(idDevice(), -2);
        SyncTreeInfos(lists, pairs, QStringLiteral("ToDoLists.csv"), loadTime);
    }
};

struct TReconcileBench : TCloudBench {
    QString Template; // 10,000 to-do lists, no pairings
    QString Paired;   // the same after one run
    QByteArray PairedTable;
};
TReconcileBench* Ctx = nullptr;

double RunOnce(const QString& Path) { return Ctx->RunOnce(Path); }
std::unique_ptr<TDB> Open(const QString& Path) { return TCloudBench::Open(Path); }

void Setup() {
    Ctx = new TReconcileBench;
    Ctx->StartServer();
    TCloudWorkers::Register(cwTemplates, [](TOwnCloudSyncThread& M, TSyncEvent*) { return std::make_unique<TListsWorker>(M); });

    Ctx->Template = Ctx->Folder.filePath(QStringLiteral("template.vexa"));
    Ctx->CreateDatabase(Ctx->Template, 0, [](TDB& db) {
        TToDoListInfoList list(db);
        list.Load();
        for (int i = 0; i < Records; ++i) list.AddNew()->SetName(QStringLiteral("List %1").arg(i));
        list.Store(false);
    });
    Ctx->Paired = Ctx->Folder.filePath(QStringLiteral("paired.vexa"));
    QFile::copy(Ctx->Template, Ctx->Paired);
    RunOnce(Ctx->Paired);
    // Saved now because FreshCopy later empties this file on the server; PreparedInserts uploads
    // these bytes, so its table is as large as a real one.
    Ctx->PairedTable = Ctx->Server->Content(QStringLiteral("/remote.php/webdav/VexaPlanner/ToDoLists.csv"));
}

void UnchangedRun(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(RunOnce(Ctx->Paired));
}

void DownloadAndLoad(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            QBuffer buffer;
            buffer.setData(Ctx->Download(QStringLiteral("ToDoLists.csv")));
            buffer.open(QIODevice::ReadOnly);
            const auto rows = ReadTreeInfos(buffer);
            auto db = Open(Ctx->Paired);
            TToDoListInfoList list(*db);
            list.Load();
            TSyncInfoList pairs(*db, stOwnCloud);
            pairs.Load(Ctx->Profile, -2);
            // Table rows, lists and pairings must agree in number, with at least 9,900 lists:
            // 10,000 of each passes, while 9,999 pairs against 10,000 lists make a bad run.
            if (rows.size() != size_t(list.Count()) || pairs.Count() != list.Count() || list.Count() < Records - 100) {
                if (Ctx->BadRuns++ == 0) std::fprintf(stderr, "%d rows, %d pairs\n", int(rows.size()), int(pairs.Count()));
            }
        }
        // The inner block has ended, so closing the connection and freeing the lists count in the
        // time.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// A fresh copy of the database without pairings, and no table on the server.
QString FreshCopy() {
    const QString path = Ctx->Folder.filePath(QStringLiteral("fresh.vexa"));
    // QFile::copy does not overwrite, so the last copy has to go first, or the next run would get
    // a database that already has pairings.
    QFile::remove(path);
    QFile::copy(Ctx->Template, path);
    Ctx->Server->AddFile(QStringLiteral("/remote.php/webdav/VexaPlanner/ToDoLists.csv"), QByteArray());
    return path;
}

void FirstRun(benchmark::State& state) {
    for (auto _ : state) {
        const QString path = FreshCopy();
        state.SetIterationTime(RunOnce(path));
    }
}

void PreparedInserts(benchmark::State& state) {
    for (auto _ : state) {
        const QString path = FreshCopy();
        auto db = Open(path);
        TToDoListInfoList list(*db);
        list.Load();
        // The clock starts after the copy, the opening and the list load, so the baseline covers
        // just the inserts, their commit and the upload.
        QElapsedTimer clock;
        clock.start();
        TWriteTransaction tr(*db);
        // Prepared once and executed for each list. P0 to P3 are the profile, a random record id,
        // the list's own id and the time, in the order in which Params is indexed below.
        TSQL& sql = *db->PrepareWriteSQL(
            1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                              "LastChanged,IDStr) values(24,:P0,-2,:P1,0,:P2,:P3,'')"));
        for (qsizetype i = 0; i < list.Count(); ++i) {
            sql.Params()[0].SetAsInteger(Ctx->Profile);
            sql.Params()[1].SetAsInt64(RandomInt31());
            sql.Params()[2].SetAsInt64(list.Get(i)->idItem());
            sql.Params()[3].SetAsDateTime(TDateTime::Now());
            sql.ExecQuery();
        }
        tr.Commit();
        TWebDAV client;
        Ctx->Client(client);
        QBuffer table;
        table.setData(Ctx->PairedTable);
        table.open(QIODevice::ReadOnly);
        client.RootObject()->UploadNewFile(QStringLiteral("ToDoLists2.csv"), table, nullptr, true);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void Register() {
    auto reg = [](TBenchFunction f) {
        return [f](const std::string& name, bool) {
            // UseManualTime takes the value given to SetIterationTime; without it the database
            // copying in FreshCopy would count as well.
            return benchmark::RegisterBenchmark(name.c_str(), f)->Iterations(1)->UseManualTime()->Unit(
                benchmark::kMillisecond);
        };
    };
    RegisterPair("unchanged_run", "sync", "download_and_load", [&](const std::string& name, bool subject) {
        return reg(subject ? UnchangedRun : DownloadAndLoad)(name, subject);
    }, 5);
    RegisterPair("first_run", "sync", "prepared_inserts", [&](const std::string& name, bool subject) {
        return reg(subject ? FirstRun : PreparedInserts)(name, subject);
    }, 3);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_cloud_reconcile", [](int& count, char** args) {
        Setup();
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "10,000 paired lists, unchanged run / downloading the table and loading the lists",
                "unchanged_run/sync", "unchanged_run/download_and_load", 0, 1.5, "1.5");
        // With a baseline of 2 s, the limit of 3 leaves the first run 6 s.
        v.Ratio(*reporter, "10,000 lists, first run / prepared inserts and one upload", "first_run/sync",
                "first_run/prepared_inserts", 0, 3.0, "3");
        v.WrongRuns(Ctx->BadRuns);
        return v.AllOk ? 0 : 1;
    });
}
