// The backup upload to the maker's cloud end to end: TDatabase::Backup of an
// embedded database file, the program's WebDAV client and the loopback
// WebDAV server: chunks, retries, the move, the room check, the refused
// login with its prompt, a cancel in the chunk loop, pruning and the logs.
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/BackupTargets.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/platform/VexaError.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "sync/dav/WebDAVBackupClient.h"
#include "testing/TestSupport.h"
#include "testing/WebDAVServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <zip.h>

namespace {

using vexatest::TempFolder;
using vexatest::WebDAVServer;

const QString AppDavUser = QStringLiteral("anna");
const QString AppDavPassword = QStringLiteral("Pw-7781-never-logged");
// A text of the database's rows: it must never reach a log.
const char* const AppDavMarker = "ROWCONTENT-5521-";
constexpr qint64 AppDavChunk = 10485760;

void AppDavExec(const QString& path, const QString& sql) {
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=SYSDBA")});
    db.Open();
    vexatest::ExecuteImmediate(db, sql);
    db.Close();
}

void AppDavCreate(const QString& path) {
    TIBDatabase create;
    create.SetLoginPrompt(false);
    create.SetDatabaseName(path);
    create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
    create.CreateDatabase();
    create.Close();
    TDB db;
    db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    db.Open(path);
    RunCreationScripts(db);
    db.Close();
    AppDavExec(path,
               QStringLiteral("create table UPROWS (ID integer not null primary key, TXT varchar(32000) "
                              "character set none)"));
}

// A program database with a small backup, and one whose backup is
// between two and three chunks long.
struct TAppDavFixtures {
    TempFolder Folder;
    QString Small;
    QString Large;
};

const TAppDavFixtures& AppDavFixtures() {
    static TAppDavFixtures* f = [] {
        auto* fixtures = new TAppDavFixtures;
        LogsDir = fixtures->Folder.Path() + u'/';
        fixtures->Small = fixtures->Folder.File(QStringLiteral("small.vexa"));
        AppDavCreate(fixtures->Small);
        AppDavExec(
            fixtures->Small,
            QStringLiteral("insert into UPROWS values (1, '%1small')").arg(QLatin1String(AppDavMarker)));
        fixtures->Large = fixtures->Folder.File(QStringLiteral("large.vexa"));
        QFile::copy(fixtures->Small, fixtures->Large);
        // Rows of 32,000 characters: the backup keeps them at full length.
        AppDavExec(fixtures->Large,
                   QStringLiteral(
                       "execute block as declare i integer = 2; begin while (i < 780) do begin "
                       "insert into UPROWS values (:i, '%1' || lpad('', 31980, uuid_to_char(gen_uuid()))); "
                       "i = i + 1; end end")
                       .arg(QLatin1String(AppDavMarker)));
        return fixtures;
    }();
    return *f;
}

// Every text the program's logs hold, packed ones included.
QString AppDavLogsText(const QString& folder) {
    QString text;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.endsWith(QStringLiteral(".zip"))) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
            continue;
        }
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!zip) continue;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(zip, zip_uint64_t(i), 0, &st);
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
            const zip_int64_t n = entry ? zip_fread(entry, data.data(), st.size) : -1;
            if (entry) zip_fclose(entry);
            data.resize(n < 0 ? 0 : qsizetype(n));
            text += QString::fromUtf8(data);
        }
        zip_close(zip);
    }
    return text;
}

class BackupUploadAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppDavFixtures();
        FOldLogs = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        Server = std::make_unique<WebDAVServer>(AppDavUser, AppDavPassword);
        BackupTargets::SetWebDAVFactory(NewWebDAVBackupClient);
        Settings::Backup::Error.Set(false);
        Settings::Backup::OnlineType.Set(0);
        Settings::Backup::Copies.Set(3);
        Settings::Backup::VCServer.Set(Server->Address());
        Settings::Backup::VCLogin.Set(AppDavUser);
        Settings::Backup::VCPassword.Set(AppDavPassword);
        Settings::Sync::FullLogs.Set(true);
        Settings::Options::StoreStatistics.Set(true);
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
        OfflineMode = false;
        ResetAnaliticsForTesting();
        SetAnaliticsSink([this](const QString& name, const QString& value, const QString&) {
            std::lock_guard lock(FEventsLock);
            FEvents.append(name + u'/' + value);
        });
        SetCurrentLogin({QStringLiteral("SYSDBA"), QStringLiteral("m")});
    }
    void TearDown() override {
        SetAnaliticsSink({});
        BackupTargets::SetWebDAVFactory({});
        Settings::Backup::OnlineType.Set(-1);
        Settings::Backup::VCLogin.Set(QString());
        Settings::Backup::VCPassword.Set(QString());
        Server.reset();
        // Whatever happened: no password and no backup content in any log.
        const QString logs = AppDavLogsText(FLogs.Path());
        EXPECT_FALSE(logs.contains(AppDavPassword));
        EXPECT_FALSE(logs.contains(QLatin1String(AppDavMarker)));
        EXPECT_FALSE(
            logs.contains(QString::fromLatin1((AppDavUser + u':' + AppDavPassword).toUtf8().toBase64())));
        LogsDir = FOldLogs;
    }

    std::unique_ptr<TDatabase> Open(const QString& fixture) {
        FPath = FFolder.File(QStringLiteral("test.vexa"));
        // A fresh start: the earlier run's database (closed) and copies go.
        for (const QString& f : QDir(FFolder.Path()).entryList(QDir::Files))
            QFile::remove(FFolder.File(f));
        EXPECT_TRUE(QFile::copy(fixture, FPath));
        QFile::setPermissions(FPath, QFile::ReadOwner | QFile::WriteOwner);
        auto db = std::make_unique<TDatabase>();
        EXPECT_TRUE(db->Open(FPath, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
        return db;
    }
    // The run on its own backup thread, as the program starts it.
    void RunOnThread(TDatabase& db) {
        db.CheckStartBackup(true);
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return db.BackupThreadID() == 0; }, 120000));
    }
    QString Files() const { return QStringLiteral("/remote.php/dav/files/") + AppDavUser; }
    QString Uploads() const { return QStringLiteral("/remote.php/dav/uploads/") + AppDavUser; }
    QString Backups() const { return Files() + QStringLiteral("/Vexa Backups"); }
    QString LocalBackup() const {
        const QStringList made =
            QDir(FFolder.Path()).entryList({QStringLiteral("test.backup_*.vexa")}, QDir::Files, QDir::Name);
        return made.isEmpty() ? QString() : FFolder.File(made.last());
    }
    QStringList Events() {
        std::lock_guard lock(FEventsLock);
        return FEvents;
    }
    QString Param2(const QString& name) const {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(FPath);
        const QString value = ReadParam2(db, name, 0);
        db.Close();
        return value;
    }
    QStringList ChunkPaths() const {
        QStringList paths;
        for (const auto& r : Server->RecordsOf("PUT"))
            if (!paths.contains(r.Path)) paths.append(r.Path);
        return paths;
    }

    TempFolder FFolder;
    TempFolder FLogs;
    QString FOldLogs;
    QString FPath;
    std::unique_ptr<WebDAVServer> Server;
    std::mutex FEventsLock;
    QStringList FEvents;
};

TEST_F(BackupUploadAppTest, aLargeBackupGoesUpInChunksNamedByByteRangesAndOldOnesArePruned) {
    Server->AddFolder(Backups());
    for (int day = 1; day <= 5; ++day)
        Server->AddFile(Backups() + QStringLiteral("/test.backup_2020010%1_0000.vexa").arg(day), "old");
    Server->AddFile(Backups() + QStringLiteral("/mytest.backup_20190101_0000.vexa"), "other");
    Server->AddFile(Backups() + QStringLiteral("/atest.backup_20190101_0000.vexa"), "other");
    auto db = Open(AppDavFixtures().Large);
    db->Backup();

    const QString local = LocalBackup();
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const qint64 size = content.size();
    ASSERT_GT(size, 2 * AppDavChunk);
    ASSERT_LE(size, 3 * AppDavChunk);
    const QStringList chunks = ChunkPaths();
    ASSERT_EQ(chunks.size(), 3);
    const QString transfer = chunks[0].section(u'/', 0, -2);
    EXPECT_TRUE(transfer.startsWith(Uploads() + QStringLiteral("/Vexa-")));
    EXPECT_EQ(transfer.mid(Uploads().size() + 6).size(), 36);
    EXPECT_EQ(transfer.mid(Uploads().size() + 6), transfer.mid(Uploads().size() + 6).toUpper());
    EXPECT_EQ(chunks, (QStringList{transfer + QStringLiteral("/000000000000000-000000010485759"),
                                   transfer + QStringLiteral("/000000010485760-000000020971519"),
                                   transfer + QString::asprintf("/000000020971520-%.15lld", size - 1)}));
    const QString name = QFileInfo(local).fileName();
    EXPECT_EQ(Server->Content(Backups() + u'/' + name), content);
    EXPECT_FALSE(Server->Exists(transfer));
    EXPECT_EQ(Server->Children(Backups()),
              (QStringList{QStringLiteral("atest.backup_20190101_0000.vexa"),
                           QStringLiteral("mytest.backup_20190101_0000.vexa"),
                           QStringLiteral("test.backup_20200104_0000.vexa"),
                           QStringLiteral("test.backup_20200105_0000.vexa"), name}));
    EXPECT_EQ(db->BackupSize(), size);
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
    EXPECT_EQ(Param2(QStringLiteral("BackupType")), QStringLiteral("2"));
    // The folder existed: its MKCOL failed with 405 and the run went on.
    EXPECT_EQ(Server->RecordsOf("MKCOL").front().Status, 405);
    // The upload log was kept and holds the requests.
    EXPECT_TRUE(AppDavLogsText(FLogs.Path()).contains(QStringLiteral("<10485760 bytes>")));
}

TEST_F(BackupUploadAppTest, aChunkFailingFiveTimesIsStoredOnceAndSixFailuresEndTheRun) {
    auto db = Open(AppDavFixtures().Small);
    Server->Fail("PUT", QStringLiteral("/000000000000000-"), 5, 503);
    db->Backup();
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 6u);
    EXPECT_EQ(Server->Children(Backups()), QStringList{QFileInfo(LocalBackup()).fileName()});
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
    db->Close();

    Server->ClearRecords();
    ResetAnaliticsForTesting();
    Server->Fail("PUT", QStringLiteral("/000000000000000-"), 6, 503);
    auto again = Open(AppDavFixtures().Small);
    EXPECT_THROW(again->Backup(), EVexaError);
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 6u);
    EXPECT_TRUE(Server->RecordsOf("MOVE").empty());
    EXPECT_EQ(Settings::Backup::UploadError.Get(), QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    // The local copy stays and the run's state is written.
    EXPECT_FALSE(LocalBackup().isEmpty());
    EXPECT_EQ(Param2(QStringLiteral("BackupType")), QStringLiteral("2"));
}

TEST_F(BackupUploadAppTest, aForbiddenMoveIsIgnoredAndAnyOtherEndsTheRun) {
    auto db = Open(AppDavFixtures().Small);
    Server->Fail("MOVE", QStringLiteral("/.file"), 1, 403);
    db->Backup();
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
    EXPECT_FALSE(Server->RecordsOf("PROPFIND").empty());
    db->Close();

    Server->Fail("MOVE", QStringLiteral("/.file"), 1, 409);
    auto again = Open(AppDavFixtures().Small);
    EXPECT_THROW(again->Backup(), EVexaError);
    EXPECT_EQ(Settings::Backup::UploadError.Get(), QStringLiteral("HTTP/1.1 409 Conflict"));
}

TEST_F(BackupUploadAppTest, theRoomCheckRefusesOnlyWhenTheBackupDoesNotFit) {
    const struct {
        qint64 Delta; // available = backup size + Delta; unlimited when Negative
        bool Negative;
        bool Report;
        bool Uploads;
    } cases[] = {
        {0, false, true, false}, {1, false, true, true}, {0, true, true, true}, {0, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Delta << c.Negative << c.Report);
        Server = std::make_unique<WebDAVServer>(AppDavUser, AppDavPassword);
        Settings::Backup::VCServer.Set(Server->Address());
        ResetAnaliticsForTesting();
        {
            std::lock_guard lock(FEventsLock);
            FEvents.clear();
        }
        if (!c.Report)
            Server->SetQuota(0, false);
        else
            Server->SetQuotaSource(
                [this, c] { return c.Negative ? qint64(-3) : QFileInfo(LocalBackup()).size() + c.Delta; });
        QFile::remove(FFolder.File(QStringLiteral("test.vexa")));
        for (const QString& f : QDir(FFolder.Path()).entryList(QDir::Files))
            QFile::remove(FFolder.File(f));
        auto db = Open(AppDavFixtures().Small);
        db->Backup();
        const qint64 size = QFileInfo(LocalBackup()).size();
        if (c.Uploads) {
            EXPECT_EQ(Server->Children(Backups()).size(), 1);
            EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
        } else {
            EXPECT_TRUE(Server->RecordsOf("PUT").empty());
            EXPECT_EQ(Settings::Backup::UploadError.Get(),
                      QStringLiteral("storage-") + QString::number(c.Report ? size : 0));
            EXPECT_TRUE(Events().isEmpty());
        }
        db->Close();
    }
}

TEST_F(BackupUploadAppTest, withoutTheServerAddressOrTheLoginNothingIsUploaded) {
    Settings::Backup::VCServer.Set(QString());
    auto db = Open(AppDavFixtures().Small);
    db->Backup();
    EXPECT_EQ(Settings::Backup::UploadError.Get(),
              GetLangStr(1426).replace(QStringLiteral("%s"), QStringLiteral("Vexa Cloud")));
    EXPECT_TRUE(Events().isEmpty());
    db->Close();

    // No login: nothing is uploaded, but the statistics event is sent.
    Settings::Backup::VCServer.Set(Server->Address());
    Settings::Backup::VCPassword.Set(QString());
    auto again = Open(AppDavFixtures().Small);
    again->Backup();
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_TRUE(Server->Records().empty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
}

TEST_F(BackupUploadAppTest, aRefusedLoginAsksForTheLoginOnTheUserInterfaceThread) {
    Server->SetPassword(QStringLiteral("changed-on-the-server"));
    {
        TPromptAnswerer answers;
        answers.AnswerLogin(AppDavUser, QStringLiteral("typed-again"));
        auto db = Open(AppDavFixtures().Small);
        RunOnThread(*db);
        const auto calls = answers.Calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Kind, TPromptAnswerer::pkLogin);
        EXPECT_EQ(calls[0].Caption, GetLangStr(1412));
        EXPECT_EQ(Settings::Backup::VCPassword.Get(), QStringLiteral("typed-again"));
        // The run goes on with the login it started with, which the
        // transfer folder then refuses too.
        EXPECT_EQ(Settings::Backup::UploadError.Get(), GetLangStr(1037));
        EXPECT_TRUE(Server->RecordsOf("PUT").empty());
        EXPECT_TRUE(Events().isEmpty());
        db->Close();
    }
    {
        // The prompt never confirms an empty password; the login can still
        // be removed while it is open (the options dialog on the same
        // thread). Afterwards the run reads the password again and ends.
        Settings::Backup::VCPassword.Set(AppDavPassword);
        Server->ClearRecords();
        std::atomic<int> asked{0};
        std::atomic<bool> onUIThread{false};
        TUserPromptsUI ui;
        ui.Login = [&](TLoginPrompt& prompt) {
            ++asked;
            onUIThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            EXPECT_EQ(prompt.Login, AppDavUser);
            Settings::Backup::VCPassword.Set(QString());
            return false;
        };
        const TUserPromptsUI previous = SetUserPromptsUI(ui);
        auto db = Open(AppDavFixtures().Small);
        RunOnThread(*db);
        SetUserPromptsUI(previous);
        EXPECT_EQ(asked.load(), 1);
        EXPECT_TRUE(onUIThread.load());
        EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
        // The cleared password ends the upload right there.
        EXPECT_TRUE(Server->RecordsOf("MKCOL").empty());
        EXPECT_TRUE(Events().isEmpty());
    }
}

TEST_F(BackupUploadAppTest, aCancelInTheChunkLoopDeletesTheTransferFolderAndTheLocalFile) {
    auto db = Open(AppDavFixtures().Large);
    std::atomic<bool> cancelled{false};
    Server->SetOnRequest([&](const WebDAVServer::TRecord& r) {
        if (r.Method == "PUT" && !cancelled) cancelled = db->CancelBackup();
    });
    RunOnThread(*db);
    Server->SetOnRequest({});
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(ChunkPaths().size(), 1);
    const auto deletes = Server->RecordsOf("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_TRUE(deletes[0].Path.startsWith(Uploads() + QStringLiteral("/Vexa-")));
    EXPECT_EQ(Server->Children(Uploads()), QStringList());
    EXPECT_TRUE(Server->RecordsOf("MOVE").empty());
    EXPECT_TRUE(LocalBackup().isEmpty());
    EXPECT_EQ(db->BackupSize(), -2);
    EXPECT_EQ(Param2(QStringLiteral("BackupSize")), QStringLiteral("-2"));
    EXPECT_TRUE(Events().isEmpty());
}

} // namespace
