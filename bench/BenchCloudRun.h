#pragma once
// What the cloud-run benchmarks share: the loopback WebDAV server with the
// program's folder, an empty database file made into a program database
// with an ownCloud profile for it, and one real coordinator run timed.

#include "bench/BenchProgramDatabase.h"
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsOther.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "testing/WebDAVServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace vexabench {

struct TCloudBench {
    QTemporaryDir Folder;
    qint32 Profile = 0;
    std::unique_ptr<vexatest::WebDAVServer> Server;
    int BadRuns = 0;

    // The server with "VexaPlanner" under the WebDAV root, the secret store
    // in the folder, and no cloud worker registered yet.
    void StartServer() {
        TSecretStore::ResetForTests(Folder.filePath(QStringLiteral("secrets")));
        Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav/VexaPlanner"));
        Settings::Backup::VCServer = Server->Address();
        TCloudWorkers::ClearForTesting();
    }

    QString FolderURL() const { return Server->Address() + QStringLiteral("/remote.php/webdav/VexaPlanner/"); }

    // A new program database at Path, filled by Fill, with the profile for
    // Kinds stored after it.
    template <typename TFill>
    void CreateDatabase(const QString& Path, TItemTypes Kinds, TFill&& Fill) {
        TIBDatabase create;
        create.SetLoginPrompt(false);
        create.SetDatabaseName(Path);
        create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
        create.CreateDatabase();
        create.Close();
        TDB db;
        CreateProgramDatabase(db, Path);
        Fill(db);
        TThreadParamList profiles(db);
        TThreadParam& p = *profiles.AddNew();
        p.SetSyncType(stOwnCloud);
        p.SetName(QStringLiteral("Cloud"));
        p.SetURL(Server->Address() + QStringLiteral("/remote.php/dav/files/ann/"));
        p.SetLogin(QStringLiteral("ann"));
        p.SetPassword(QStringLiteral("pw"));
        p.SetItemTypes(Kinds);
        p.Store(false);
        Profile = p.idThreadParam();
    }

    static std::unique_ptr<TDB> Open(const QString& Path) {
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db->Open(Path);
        return db;
    }

    // One coordinator run of the profile on the database file; its time.
    double RunOnce(const QString& Path) {
        auto db = Open(Path);
        TOwnCloudSyncThread run(Profile, *db, stOwnCloud, true);
        QElapsedTimer clock;
        clock.start();
        run.Start();
        while (!run.isFinished()) run.wait(5);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!run.Error().isEmpty() && BadRuns++ < 3) std::fprintf(stderr, "run failed: %s\n", qPrintable(run.Error()));
        return seconds;
    }

    // A client on the program's folder, or on Name inside it.
    TWebDAV& Client(TWebDAV& Into, const QString& Name = QString()) const {
        Into.SetUserName(QStringLiteral("ann"));
        Into.SetPassword(QStringLiteral("pw"));
        Into.SetBaseURL(FolderURL() + Name);
        return Into;
    }

    QByteArray Download(const QString& Name) const {
        TWebDAV client;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        Client(client, Name).RootObject()->DownloadFile(&buffer, nullptr, true);
        return buffer.data();
    }
};

} // namespace vexabench
