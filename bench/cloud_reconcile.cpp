// The cloud run's reconciliation scheme on 10,000 to-do lists (records of
// the size of categories; the categories table itself holds at most 100): a
// run with nothing changed against downloading the table and loading the
// lists and pairings alone, and a first run against the same pairing rows
// written by prepared inserts and one upload of the table. The run is the
// real coordinator with a worker that reconciles the lists, against the
// loopback WebDAV server, on an embedded program database.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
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

constexpr int Records = 10000;

class TListsWorker : public TBaseOwnCloudThread {
public:
    using TBaseOwnCloudThread::TBaseOwnCloudThread;
    ~TListsWorker() override { Finish(); }

protected:
    void ExecuteSync() override {
        const TDateTime loadTime = TDateTime::Now();
        auto db = CreateDB();
        TToDoListInfoList lists(*db);
        lists.Load();
        TSyncInfoList pairs(*db, stOwnCloud);
        pairs.Load(idDevice(), -2);
        SyncTreeInfos(*db, lists, pairs, QStringLiteral("ToDoLists.csv"), loadTime);
    }
};

struct TCloudBench {
    QTemporaryDir Folder;
    QString Template; // 10,000 user categories, no pairings
    QString Paired;   // the same after one run
    qint32 Profile = 0;
    std::unique_ptr<vexatest::WebDAVServer> Server;
    QByteArray PairedTable;
    int BadRuns = 0;
};
TCloudBench* Ctx = nullptr;

QString FolderURL() {
    return Ctx->Server->Address() + QStringLiteral("/remote.php/webdav/VexaPlanner/");
}

std::unique_ptr<TDB> Open(const QString& Path) {
    auto db = std::make_unique<TDB>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    db->Open(Path);
    return db;
}

// One coordinator run of the profile on the database file; its time.
double RunOnce(const QString& Path) {
    auto db = Open(Path);
    TOwnCloudSyncThread run(Ctx->Profile, *db, stOwnCloud, true);
    QElapsedTimer clock;
    clock.start();
    run.Start();
    while (!run.isFinished()) run.wait(5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!run.Error().isEmpty()) {
        if (Ctx->BadRuns++ < 3) std::fprintf(stderr, "run failed: %s\n", qPrintable(run.Error()));
    }
    return seconds;
}

void Setup() {
    Ctx = new TCloudBench;
    TSecretStore::ResetForTests(Ctx->Folder.filePath(QStringLiteral("secrets")));
    Ctx->Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
    Ctx->Server->AddFolder(QStringLiteral("/remote.php/webdav"));
    Ctx->Server->AddFolder(QStringLiteral("/remote.php/webdav/VexaPlanner"));
    Settings::Backup::VCServer = Ctx->Server->Address();
    TCloudWorkers::ClearForTesting();
    TCloudWorkers::Register(cwTemplates, [](TOwnCloudSyncThread& M, TSyncEvent*) { return std::make_unique<TListsWorker>(M); });

    Ctx->Template = Ctx->Folder.filePath(QStringLiteral("template.vexa"));
    {
        TIBDatabase create;
        create.SetLoginPrompt(false);
        create.SetDatabaseName(Ctx->Template);
        create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
        create.CreateDatabase();
        create.Close();
        TDB db;
        CreateProgramDatabase(db, Ctx->Template);
        TToDoListInfoList list(db);
        list.Load();
        for (int i = 0; i < Records; ++i) list.AddNew()->SetName(QStringLiteral("List %1").arg(i));
        list.Store(false);
        TThreadParamList profiles(db);
        TThreadParam& p = *profiles.AddNew();
        p.SetSyncType(stOwnCloud);
        p.SetName(QStringLiteral("Cloud"));
        p.SetURL(Ctx->Server->Address() + QStringLiteral("/remote.php/dav/files/ann/"));
        p.SetLogin(QStringLiteral("ann"));
        p.SetPassword(QStringLiteral("pw"));
        p.SetItemTypes(0);
        p.Store(false);
        Ctx->Profile = p.idThreadParam();
    }
    Ctx->Paired = Ctx->Folder.filePath(QStringLiteral("paired.vexa"));
    QFile::copy(Ctx->Template, Ctx->Paired);
    RunOnce(Ctx->Paired);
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
            TWebDAV client;
            client.SetUserName(QStringLiteral("ann"));
            client.SetPassword(QStringLiteral("pw"));
            client.SetBaseURL(FolderURL() + QStringLiteral("ToDoLists.csv"));
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            client.RootObject()->DownloadFile(&buffer, nullptr, true);
            buffer.seek(0);
            const auto rows = ReadTreeInfos(buffer);
            auto db = Open(Ctx->Paired);
            TToDoListInfoList list(*db);
            list.Load();
            TSyncInfoList pairs(*db, stOwnCloud);
            pairs.Load(Ctx->Profile, -2);
            if (rows.size() != size_t(list.Count()) || pairs.Count() != list.Count() || list.Count() < Records - 100) {
                if (Ctx->BadRuns++ == 0) std::fprintf(stderr, "%d rows, %d pairs\n", int(rows.size()), int(pairs.Count()));
            }
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// A fresh copy of the database without pairings, and no table on the server.
QString FreshCopy() {
    const QString path = Ctx->Folder.filePath(QStringLiteral("fresh.vexa"));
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
        QElapsedTimer clock;
        clock.start();
        db->StartTransaction(1);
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
        db->CommitTransaction(1);
        TWebDAV client;
        client.SetUserName(QStringLiteral("ann"));
        client.SetPassword(QStringLiteral("pw"));
        client.SetBaseURL(FolderURL());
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
        v.Ratio(*reporter, "10,000 lists, first run / prepared inserts and one upload", "first_run/sync",
                "first_run/prepared_inserts", 0, 3.0, "3");
        v.WrongRuns(Ctx->BadRuns);
        return v.AllOk ? 0 : 1;
    });
}
