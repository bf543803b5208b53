#pragma once
// What the Android contact benchmarks share: an embedded program database
// with an Android profile on a free loopback port and the run object over
// it, and the stamps of a sync that ran before, with a tenth of the
// contacts changed in the database since.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/framework/SynchrThread.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexabench {

struct TAndroidBenchRun {
    std::unique_ptr<TBenchDatabase> File;
    TDatabase DB;
    std::unique_ptr<TThreadParamList> Profiles;
    TThreadParam* Profile = nullptr;
    TSynchrThread Thread;
    std::unique_ptr<TAndroidSync> Run;
    // The database's contacts in the order they were made.
    std::vector<qint64> Local;
    int Count = 0;
    int Bad = 0;
};

// A new database of Cache bytes, the profile for contacts and the run; the
// secret store goes to a temporary folder (once for the process).
inline void OpenAndroidBenchRun(TAndroidBenchRun& S, int Count, qint64 Cache) {
    static QTemporaryDir* secrets = nullptr;
    if (!secrets) {
        secrets = new QTemporaryDir;
        TSecretStore::ResetForTests(secrets->path());
        Settings::Sync::FullLogs = false;
    }
    S.Count = Count;
    S.File = std::make_unique<TBenchDatabase>(Cache);
    CreateProgramDatabase(S.DB, S.File->Path());
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    S.Profiles = std::make_unique<TThreadParamList>(S.DB);
    S.Profile = S.Profiles->AddNew();
    S.Profile->SetSyncType(stAndroid);
    S.Profile->SetName(QStringLiteral("Phone"));
    S.Profile->SetItemTypes(ItemTypeBit(itContact));
    S.Profile->Params().SetValue(QStringLiteral("Port"), QString::number(port));
    S.Profile->Params().SetValue(QStringLiteral("DeviceID"), QStringLiteral("bench"));
    S.Profile->Store(false);
    S.Run = std::make_unique<TAndroidSync>(S.DB, *S.Profile, S.Thread);
}

// The rows as last synchronised, and every tenth contact (from the sixth
// on) changed in the database since.
inline void ResetAndroidBenchStamps(TAndroidBenchRun& S) {
    TDB& db = S.DB;
    TWriteTransaction tr(db);
    TSQL& rows = *db.PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=21"));
    rows.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 1, 1, 0, 0, 0));
    rows.ExecQuery();
    TSQL& all = *db.PrepareWriteSQL(1, QStringLiteral("update Contacts set LastChanged=:P0"));
    all.Params()[0].SetAsDateTime(TDateTime::Encode(2024, 1, 1, 0, 0, 0));
    all.ExecQuery();
    TSQL& changed = *db.PrepareWriteSQL(1, QStringLiteral("update Contacts set LastChanged=:P0 where idContact=:P1"));
    for (size_t i = 5; i < S.Local.size(); i += 10) {
        changed.Params()[0].SetAsDateTime(TDateTime::Encode(2025, 6, 1, 0, 0, 0));
        changed.Params()[1].SetAsInt64(S.Local[i]);
        changed.ExecQuery();
    }
    tr.Commit();
}

// What one kind's two passes decided in a round, and how many list and
// pairing entries they held.
struct TAndroidPassesResult {
    int Copied = 0;   // pairings the passes marked changed
    int Loads = 0;    // records they asked the phone for
    size_t Conflicts = 0;
    qint64 Seen = 0;
    bool As(int Count) const { return Copied == Count / 5 && Loads == Count / 10 && Conflicts == 0; }
    std::string Why() const {
        return "the passes decided otherwise: " + std::to_string(Copied) + " copied, " + std::to_string(Loads) +
               " fetched, " + std::to_string(Conflicts) + " conflicts";
    }
};

// Runs one kind's two passes inside a write transaction that is rolled back,
// so that every round starts alike. Listed counts the run's list of the kind,
// Forget drops it (and any other list of the kind) afterwards.
inline TAndroidPassesResult RunAndroidKindPasses(TAndroidSync& Run, TDB& DB, TItemType Kind,
                                                 const std::function<qint64()>& Listed,
                                                 const std::function<void()>& Forget) {
    Run.FSyncInfo = std::make_unique<TSyncInfoList>(DB, stAndroid);
    Run.FItemInfo = std::make_unique<TAndroidItemInfoList>();
    TWriteTransaction tr(DB);
    // No phone is connected: a kind on the engine sends its batch into nothing.
    Run.FAndroidServer->OnBatchStore = [](TAnSFamily, bool) {};
    TAndroidKindSteps& steps = AndroidKindSteps(Kind);
    const QString load = steps.FirstPass(Run);
    AndroidSync::TNotSynced notSynced;
    steps.SecondPass(Run, notSynced);
    TAndroidPassesResult r;
    // A kind on the engine stored its pairings already and counted its copies.
    for (qsizetype i = 0; i < Run.FSyncInfo->Count(); ++i) r.Copied += (*Run.FSyncInfo)[i]->Changed ? 1 : 0;
    if (Run.FTwoPass) r.Copied += Run.FTwoPass->Copied;
    r.Seen = Listed() + Run.FSyncInfo->Count();
    tr.Rollback();
    r.Loads = load.isEmpty() ? 0 : int(load.count(u',')) + 1;
    r.Conflicts = notSynced.size();
    Run.FSyncInfo.reset();
    Run.FItemInfo.reset();
    Forget();
    Run.FTwoPass.reset();
    return r;
}

} // namespace vexabench
