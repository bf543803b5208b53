// Cost of the optimisation: TDatabase::Compress of an embedded database file
// (contact rows with texts) against a raw backup and restore of the same
// file through the services components without verbose output, with the
// same restore settings. Compress reads the verbose output line by line
// (the program logs it and offers a cancel) and swaps the files; that must
// not pace the service. Limit: 1.25x. A file of half the rows checks that
// the time follows the file's size.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/IBServices.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/schema/Database.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

constexpr int Rows = 60000;
constexpr qint64 CacheBytes = 64 * 1024 * 1024;

struct TMaintenanceBench {
    std::unique_ptr<TBenchDatabase> Large;
    std::unique_ptr<TBenchDatabase> Small;
};
TMaintenanceBench* Ctx = nullptr;

// A contact row's texts: varied, so record compression keeps them long.
QString ContactText(int id, int k) {
    static const QString words =
        QStringLiteral("Anna Berger Hauptstrasse Koeln Meier Schmidt example mail office "
                       "phone mobile notes birthday company department street city ");
    QString v = QStringLiteral("%1-%2 ").arg(id).arg(k);
    int at = (id * 7 + k * 13) % words.size();
    while (v.size() < 60 + (id + k) % 40) {
        v += words[at];
        at = (at + 1) % words.size();
    }
    return v;
}

void FillContacts(TIBDatabase& db, int rows) {
    ExecuteDDL(db, "create table CONTACTS (IDCONTACT integer not null primary key, NAME varchar(120), "
                   "COMPANY varchar(120), STREET varchar(120), CITY varchar(120), EMAIL varchar(120), "
                   "NOTE varchar(200))");
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    StartOwnTransaction(tr, {});
    TIBSQL ins(&db);
    ins.SetTransaction(&tr);
    ins.SetSQL(QStringLiteral("insert into CONTACTS values (:P0, :P1, :P2, :P3, :P4, :P5, :P6)"));
    for (int id = 0; id < rows; ++id) {
        ins.Params()[0].SetAsInteger(id);
        for (int k = 1; k <= 6; ++k)
            ins.Params()[k].SetAsString(ContactText(id, k));
        ins.ExecQuery();
    }
    tr.Commit();
}

// The program database object with the services manager granted, as an
// open of a local file by SYSDBA finds it.
class TBenchProgramDatabase : public TDatabase {
public:
    explicit TBenchProgramDatabase(const QString& path) {
        DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=m")});
        TDB::Open(path);
        FBackupServiceEnabled = true;
    }
};

void BenchCompress(benchmark::State& state, const TBenchDatabase* file) {
    TBenchProgramDatabase db(file->Path());
    for (auto _ : state) {
        db.Compress(TBackupOptions());
        if (Settings::Backup::Error.Get() || !db.Connected()) {
            state.SkipWithError("the optimisation failed");
            break;
        }
    }
    db.Close();
}

// Reads a component's output to its end, as the service reports it.
void DrainOutput(TIBControlAndQueryService& service) {
    while (!service.Eof())
        service.GetNextLine();
    while (service.IsServiceRunning()) {
    }
}

void BenchRawBackupRestore(benchmark::State& state, const TBenchDatabase* file) {
    const QString folder = QFileInfo(file->Path()).absolutePath();
    const QString backup = folder + QStringLiteral("/raw.backup");
    const QString target = folder + QStringLiteral("/raw_restored.vexa");
    for (auto _ : state) {
        {
            TIBBackupService service;
            service.SetLoginPrompt(false);
            service.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=m")});
            service.DatabaseName = file->Path();
            service.BackupFile = {backup};
            service.Attach();
            service.ServiceStart();
            DrainOutput(service);
        }
        {
            TIBRestoreService service;
            service.SetLoginPrompt(false);
            service.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=m")});
            service.Options = {TRestoreOption::Replace, TRestoreOption::UseAllSpace};
            service.PageBuffers = 100;
            service.PageSize = 4096;
            service.DatabaseName = {target};
            service.BackupFile = {backup};
            service.Attach();
            service.ServiceStart();
            DrainOutput(service);
        }
        QFile::remove(backup);
        QFile::remove(target);
    }
}

int Run(int& argc, char** argv) {
    // The optimisation writes its log only when asked to.
    Settings::Sync::FullLogs.Set(false);
    Ctx = new TMaintenanceBench;
    Ctx->Large =
        std::make_unique<TBenchDatabase>(CacheBytes, [](TIBDatabase& db) { FillContacts(db, Rows); });
    Ctx->Small =
        std::make_unique<TBenchDatabase>(CacheBytes, [](TIBDatabase& db) { FillContacts(db, Rows / 2); });
    // One optimisation first, so that both sides measure the compact file.
    for (const TBenchDatabase* f : {Ctx->Large.get(), Ctx->Small.get()}) {
        TBenchProgramDatabase db(f->Path());
        db.Compress(TBackupOptions());
        db.Close();
    }
    const double largeBytes = double(QFileInfo(Ctx->Large->Path()).size());
    const double smallBytes = double(QFileInfo(Ctx->Small->Path()).size());
    std::printf("database files: %.1f MB (%d contacts), %.1f MB (%d contacts)\n", largeBytes / 1048576.0,
                Rows, smallBytes / 1048576.0, Rows / 2);

    for (const bool large : {true, false}) {
        const TBenchDatabase* file = large ? Ctx->Large.get() : Ctx->Small.get();
        const auto reg = [file](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchCompress : BenchRawBackupRestore,
                                                file)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair(large ? "optimise_large" : "optimise_small", "compress", "raw_backup_restore", reg, 7);
    }

    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    const TRecordingReporter& reporter = *rep;
    TVerdict v;
    v.Ratio(reporter, "Compress / raw backup and restore", "optimise_large/compress",
            "optimise_large/raw_backup_restore", 0, 1.25, "1.25");
    const auto median = [&](const std::string& name) {
        const auto it = reporter.Times.find(name);
        return it == reporter.Times.end() ? 0.0 : Median(it->second);
    };
    const double perByteLarge = median("optimise_large/compress") / largeBytes;
    const double perByteSmall = median("optimise_small/compress") / smallBytes;
    const double linear = perByteSmall > 0 ? perByteLarge / perByteSmall : 0;
    const bool linearOk = linear > 0.5 && linear < 2.0;
    std::printf("ratio Compress time per byte, full/half file = %.2f (limit 0.5-2) %s\n", linear,
                linearOk ? "ok" : "OVER LIMIT");
    return v.AllOk && linearOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_db_maintenance", Run);
}
