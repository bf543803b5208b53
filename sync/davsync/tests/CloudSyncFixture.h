#pragma once
// A program database from the creation scripts (a second one stands for a
// second computer), the loopback WebDAV server as the cloud, and fake
// workers in the worker table that record what they did.

#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/platform/SyncEvent.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "testing/WebDAVServer.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <zip.h>

namespace vexatest {

// Every line of every run log in Folder, packed or not.
inline QByteArray RunLogsText(const QString& Folder) {
    QByteArray text;
    for (const QFileInfo& f : QDir(Folder).entryInfoList(QDir::Files)) {
        if (f.suffix() != QLatin1String("zip")) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly)) text += file.readAll();
            continue;
        }
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(f.filePath()).constData(), ZIP_RDONLY, &error);
        if (!zip) continue;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(zip, zip_uint64_t(i), 0, &st);
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
            const zip_int64_t n = entry ? zip_fread(entry, data.data(), st.size) : -1;
            if (entry) zip_fclose(entry);
            text += data.left(n < 0 ? 0 : qsizetype(n));
        }
        zip_close(zip);
    }
    return text;
}

struct TCloudLog {
    mutable QMutex Lock;
    QStringList Lines;
    void Add(const QString& Text) {
        QMutexLocker guard(&Lock);
        Lines << Text;
    }
    QStringList Get() const {
        QMutexLocker guard(&Lock);
        return Lines;
    }
};

// A worker whose body the test gives; it signals its stored event after
// the body, as the real workers do once their pairings are stored.
class TFakeWorker : public TBaseOwnCloudThread {
public:
    using TBody = std::function<void(TFakeWorker& Self)>;
    TFakeWorker(TOwnCloudSyncThread& Manager, TSyncEvent* Stored, TBody Body)
        : TBaseOwnCloudThread(Manager), FStored(Stored), FBody(std::move(Body)) {}
    ~TFakeWorker() override { Finish(); }

protected:
    void ExecuteSync() override {
        if (FBody) FBody(*this);
        if (FStored && !Cancelled()) FStored->Set();
    }

private:
    TSyncEvent* FStored;
    TBody FBody;
};

// A worker of another kind whose pairings (remote id, local id) the test
// gives: the categories or note icons as the other workers look them up.
class TPairsWorker : public TBaseOwnCloudThread {
public:
    TPairsWorker(TOwnCloudSyncThread& Manager, TSyncEvent* Stored, std::vector<std::pair<qint64, qint64>> Pairs)
        : TBaseOwnCloudThread(Manager), FStored(Stored), FPairs(std::move(Pairs)) {}
    ~TPairsWorker() override { Finish(); }

protected:
    void ExecuteSync() override {
        FDB = CreateDB();
        auto list = std::make_unique<TSyncInfoList>(*FDB, ThreadParam().SyncType());
        for (const auto& [remote, local] : FPairs) list->Add(remote, local, 0, QString(), QString());
        SetSyncInfo(std::move(list));
        if (FStored) FStored->Set();
    }

private:
    TSyncEvent* FStored;
    std::vector<std::pair<qint64, qint64>> FPairs;
    std::unique_ptr<TDB> FDB;
};

class CloudSyncTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        SetLangTexts({{80, QStringLiteral("Error")},
                      {1037, QStringLiteral("Cloud login refused")},
                      {1038, QStringLiteral("Connecting")},
                      {1372, QStringLiteral("Cloud unavailable")},
                      {1914, QStringLiteral("Done")},
                      {4269, QStringLiteral("Not allowed")},
                      {4271, QStringLiteral("Give up?")},
                      {4284, QStringLiteral("Older password")},
                      {4285, QStringLiteral("Older password note")},
                      {6031, QStringLiteral("Preparing")},
                      {6032, QStringLiteral("Freeing")}});
        TCloudWorkers::ClearForTesting();
        Server = std::make_unique<WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav"));
        FOldMaker = Settings::Backup::VCServer.Get();
        Settings::Backup::VCServer = Server->Address();
        TBaseOwnCloudThread::CheckpointHook() = nullptr;
    }
    void TearDown() override {
        TBaseOwnCloudThread::CheckpointHook() = nullptr;
        TBaseOwnCloudThread::RandomIDSource() = [] { return RandomInt31(); };
        TCloudWorkers::ClearForTesting();
        Server.reset();
        Settings::Backup::VCServer = FOldMaker;
        TDateTime::ReleaseClockForTesting();
        ClearLangTexts();
        TSecretStore::ResetForTests();
        SecondDB.reset();
        SchemaTest::TearDown();
    }

    // The second computer: a copy of the empty program database.
    TDB& Second() {
        if (!SecondDB) {
            const QString path = FSecond.File(QStringLiteral("second.vexa"));
            EXPECT_TRUE(QFile::copy(TemplateFile(), path));
            SecondDB = std::make_unique<TDB>();
            SecondDB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            SecondDB->Open(path);
        }
        return *SecondDB;
    }

    qint32 AddProfile(TDB& Db, int Type, const QString& URL, TItemTypes Types,
                      const QString& Password = QStringLiteral("pw"), TSyncDirection Direction = sd2Way,
                      bool DeleteItems = true) {
        TThreadParamList list(Db);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(TSyncType(Type));
        p.SetName(QStringLiteral("Cloud"));
        p.SetURL(URL);
        p.SetLogin(QStringLiteral("ann"));
        p.SetPassword(Password);
        p.SetItemTypes(Types);
        p.SetDirection(Direction);
        p.SetDeleteItems(DeleteItems);
        p.Store(false);
        return p.idThreadParam();
    }
    QString OwnServerURL() const { return Server->Address() + QStringLiteral("/remote.php/dav/files/ann/"); }

    // Runs the profile to its end (events are processed meanwhile: the
    // prompts of the run go through the user-interface thread).
    std::unique_ptr<TOwnCloudSyncThread> Run(TDB& Db, qint32 id, int Type,
                                             const std::function<void(TOwnCloudSyncThread&)>& Started = {}) {
        auto run = std::make_unique<TOwnCloudSyncThread>(id, Db, Type, true);
        run->Start();
        if (Started) Started(*run);
        EXPECT_TRUE(vexauitest::SpinUntil([&] { return run->Finished() && run->isFinished(); }));
        return run;
    }

    // Fake workers of the kinds, each logging "<kind>" when it runs.
    void RegisterFakes(std::initializer_list<TCloudWorkerKind> Kinds, TFakeWorker::TBody Body = {}) {
        for (TCloudWorkerKind kind : Kinds)
            TCloudWorkers::Register(kind, [this, kind, Body](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
                return std::make_unique<TFakeWorker>(M, Stored, [this, kind, Body](TFakeWorker& Self) {
                    Created.Add(TCloudWorkers::KindName(kind));
                    if (Body) Body(Self);
                });
            });
    }

    // The user edits an item in a window of the program while a run holds
    // it: the first time a worker of type TWorker reaches the checkpoint
    // Step, the clock moves on 5 s and Edit runs on a connection of its own
    // to the database file File. Answers the flag set once it ran.
    template <class TWorker>
    std::shared_ptr<std::atomic<bool>> EditDuringRun(int Step, const QString& File, std::function<void(TDB&)> Edit) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        TBaseOwnCloudThread::CheckpointHook() = [=](TBaseOwnCloudThread& W, int At) {
            if (At != Step || *done || !dynamic_cast<TWorker*>(&W)) return;
            *done = true;
            TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 5.0 / 86400.0));
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(File);
            Edit(other);
        };
        return done;
    }

    TThreadParam* LoadProfile(TThreadParamList& List, qint32 id) {
        List.Load(id);
        return List.Count() ? List.Get(0) : nullptr;
    }

    TempFolder Secrets;
    TempFolder FSecond;
    std::unique_ptr<TDB> SecondDB;
    std::unique_ptr<WebDAVServer> Server;
    TCloudLog Created;
    QString FOldMaker;
};

} // namespace vexatest
