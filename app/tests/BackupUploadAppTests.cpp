// The backup upload end to end: TDatabase::Backup of an embedded database
// file, the program's own clients and their loopback servers. The maker's
// cloud (WebDAV): chunks, retries, the move, the room check, the refused
// login with its prompt, a cancel in the chunk loop, pruning and the logs.
// Google Drive, OneDrive and Dropbox: the backup folder, pruning, a failed
// upload, a missing credential or registration, a rotated refresh token, and
// no secret in any file of the program's folders.
#include "admin/dropbox/DropboxBackupClient.h"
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
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "sync/dav/WebDAVBackupClient.h"
#include "sync/google/GoogleDrive.h"
#include "sync/microsoft/OneDrive.h"
#include "testing/DropboxServer.h"
#include "testing/GoogleDriveServer.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/WebDAVServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <memory>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <zip.h>

namespace {

using vexatest::TempFolder;
using vexatest::WebDAVServer;

// Runs real backups of prepared databases against loopback servers, then compares what the server
// holds, the stored settings, the statistics events and the logs. AppDavFixtures() builds the
// source databases once per process; Open() copies one into the test's folder, and Backup() or
// RunOnThread() writes the local backup file and uploads it through the client that a factory in
// BackupTargets supplies. BackupUploadAppTest holds the WebDAV set-up and the shared helpers, and
// BackupUploadDriveAppTest extends it to run its tests against three services behind
// TAppDriveTarget. Settings, LogsDir and the factories are global to the process, so TearDown has
// to take back credentials, factories and log folder. A fault must be armed on the server before
// the backup that is to meet it.
const QString AppDavUser = QStringLiteral("anna");
// Distinctive on purpose of the search in TearDown: if this text turns up in a log, it can only
// have come from the login.
const QString AppDavPassword = QStringLiteral("Pw-7781-never-logged");
// A text of the database's rows: it must never reach a log.
const char* const AppDavMarker = "ROWCONTENT-5521-";
// 10 * 1024 * 1024 bytes. This is what the tests expect of the client and does not configure it: a
// first chunk covers bytes 0 to 10485759.
constexpr qint64 AppDavChunk = 10485760;

// Uses a connection of its own and closes it before returning, so the caller can copy the file
// right afterwards.
void AppDavExec(const QString& path, const QString& sql) {
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=SYSDBA")});
    db.Open();
    vexatest::ExecuteImmediate(db, sql);
    db.Close();
}

// Works in three steps, each on its own connection: create the empty file, run the program's
// creation scripts in it, then add the test's table. The path must not hold a database yet.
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
    // With character set none a character takes one byte, so 32000 of them stay below Firebird's
    // limit of 32765 bytes for a varchar. A four-byte character set would go far beyond it.
    AppDavExec(path,
               QStringLiteral("create table UPROWS (ID integer not null primary key, TXT varchar(32000) "
                              "character set none)"));
}

// A program database with a small backup, and one whose backup is
// between two and three chunks long.
struct TAppDavFixtures {
    // Owns the folder in which both database files lie, so the paths are valid only as long as
    // this object lives.
    TempFolder Folder;
    QString Small;
    QString Large;
};

// The lambda runs at the first call alone; later calls return the same files. Tests must not
// change them and work on the copies that Open() makes.
const TAppDavFixtures& AppDavFixtures() {
    // Kept to the end of the program, whose exit removes the folder.
    static const std::unique_ptr<TAppDavFixtures> f([] {
        auto* fixtures = new TAppDavFixtures;
        // Logs written while the databases are built go to the fixture folder. SetUp saves LogsDir
        // after this call, so this is also the value that TearDown puts back.
        LogsDir = fixtures->Folder.Path() + u'/';
        fixtures->Small = fixtures->Folder.File(QStringLiteral("small.vexa"));
        AppDavCreate(fixtures->Small);
        AppDavExec(
            fixtures->Small,
            QStringLiteral("insert into UPROWS values (1, '%1small')").arg(QLatin1String(AppDavMarker)));
        fixtures->Large = fixtures->Folder.File(QStringLiteral("large.vexa"));
        // Row 1 comes with the copy, so the block below starts at 2 and adds 778 rows. Each holds
        // 16 + 31980 = 31996 bytes, together about 24.9 million, which lies between two chunks
        // (20971520) and three (31457280).
        QFile::copy(fixtures->Small, fixtures->Large);
        // Rows of 32,000 characters: the backup keeps them at full length.
        AppDavExec(fixtures->Large,
                   QStringLiteral(
                       "execute block as declare i integer = 2; begin while (i < 780) do begin "
                       "insert into UPROWS values (:i, '%1' || lpad('', 31980, uuid_to_char(gen_uuid()))); "
                       "i = i + 1; end end")
                       .arg(QLatin1String(AppDavMarker)));
        return fixtures;
    }());
    return *f;
}

// Every text the program's logs hold, packed ones included.
QString AppDavLogsText(const QString& folder) {
    QString text;
    // Subfolders are searched too, so a log moved into one is still read.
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
        // A file that does not open as an archive adds nothing to the text.
        if (!zip) continue;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(zip, zip_uint64_t(i), 0, &st);
            // The buffer starts with undefined bytes and is cut below to the number really read.
            // An entry that cannot be opened or read counts as -1 and so gives an empty text
            // instead of leftover memory.
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
            const zip_int64_t n = entry ? zip_fread(entry, data.data(), st.size) : -1;
            if (entry) zip_fclose(entry);
            data.resize(n < 0 ? 0 : qsizetype(n));
            // Bytes that are not valid UTF-8 become replacement characters, while plain ASCII such
            // as the password and the row marker stays searchable.
            text += QString::fromUtf8(data);
        }
        zip_close(zip);
    }
    return text;
}

// Serves the drive tests as well: their SetUp runs this one first and then selects another
// service, so the WebDAV server made here gets none of their uploads.
class BackupUploadAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before LogsDir is saved, because the first call changes it.
        AppDavFixtures();
        FOldLogs = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        Server = std::make_unique<WebDAVServer>(AppDavUser, AppDavPassword);
        BackupTargets::SetWebDAVFactory(NewWebDAVBackupClient);
        Settings::Backup::Error.Set(false);
        Settings::Backup::OnlineType.Set(0);
        // The number of copies that pruning leaves on the server, the new one included; the
        // expected file lists of the pruning tests are worked out from it.
        Settings::Backup::Copies.Set(3);
        Settings::Backup::VCServer.Set(Server->Address());
        Settings::Backup::VCLogin.Set(AppDavUser);
        Settings::Backup::VCPassword.Set(AppDavPassword);
        // With full logs the requests are written down. Tests look for them there, and the search
        // for secrets in TearDown has something to search.
        Settings::Sync::FullLogs.Set(true);
        Settings::Options::StoreStatistics.Set(true);
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
        OfflineMode = false;
        ResetAnaliticsForTesting();
        // RunOnThread() has the backup run on another thread than the test's, so the list is
        // written and read under FEventsLock. The sink captures this fixture, which is why
        // TearDown removes it first.
        SetAnaliticsSink([this](const QString& name, const QString& value, const QString&) {
            std::lock_guard lock(FEventsLock);
            FEvents.append(name + u'/' + value);
        });
        // The same user and password that Open() passes to the database.
        SetCurrentLogin({QStringLiteral("SYSDBA"), QStringLiteral("m")});
    }
    void TearDown() override {
        SetAnaliticsSink({});
        BackupTargets::SetWebDAVFactory({});
        Settings::Backup::OnlineType.Set(-1);
        Settings::Backup::VCLogin.Set(QString());
        Settings::Backup::VCPassword.Set(QString());
        // The server is gone before the logs are searched, so no further request can come in
        // meanwhile.
        Server.reset();
        // Whatever happened: no password and no backup content in any log.
        const QString logs = AppDavLogsText(FLogs.Path());
        EXPECT_FALSE(logs.contains(AppDavPassword));
        EXPECT_FALSE(logs.contains(QLatin1String(AppDavMarker)));
        // HTTP Basic login sends "user:password" in base64, so a logged request header would show
        // the password in this form and escape the plain search above.
        EXPECT_FALSE(
            logs.contains(QString::fromLatin1((AppDavUser + u':' + AppDavPassword).toUtf8().toBase64())));
        // Only now, since the search above needs the test's own log folder; the next SetUp saves
        // this value again.
        LogsDir = FOldLogs;
    }

    // Puts a fresh copy of the fixture at the same path and opens it. Any database that the test
    // opened before must be closed first, because its file is deleted here. The old backup copies
    // go too, so LocalBackup() then finds just those of the new run.
    std::unique_ptr<TDatabase> Open(const QString& fixture) {
        FPath = FFolder.File(QStringLiteral("test.vexa"));
        // A fresh start: the earlier run's database (closed) and copies go.
        for (const QString& f : QDir(FFolder.Path()).entryList(QDir::Files))
            QFile::remove(FFolder.File(f));
        // Backups write to the database, for instance their type and size, so the shared fixture
        // itself is never opened by a test.
        EXPECT_TRUE(QFile::copy(fixture, FPath));
        QFile::setPermissions(FPath, QFile::ReadOwner | QFile::WriteOwner);
        auto db = std::make_unique<TDatabase>();
        EXPECT_TRUE(db->Open(FPath, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
        return db;
    }
    // The run on its own backup thread, as the program starts it.
    void RunOnThread(TDatabase& db) {
        // The wait ends when the thread number is back to 0. It has to process the test thread's
        // events meanwhile: a login prompt raised by the run is answered on this thread, and a
        // plain sleep would leave both waiting.
        db.CheckStartBackup(true);
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return db.BackupThreadID() == 0; }, 120000));
    }
    QString Files() const { return QStringLiteral("/remote.php/dav/files/") + AppDavUser; }
    QString Uploads() const { return QStringLiteral("/remote.php/dav/uploads/") + AppDavUser; }
    QString Backups() const { return Files() + QStringLiteral("/Vexa Backups"); }
    // The date and time in the name make name order the same as age order, so the last entry is
    // the newest. An empty result means that there is no local copy, which is what the cancel test
    // expects.
    QString LocalBackup() const {
        const QStringList made =
            QDir(FFolder.Path()).entryList({QStringLiteral("test.backup_*.vexa")}, QDir::Files, QDir::Name);
        return made.isEmpty() ? QString() : FFolder.File(made.last());
    }
    QStringList Events() {
        std::lock_guard lock(FEventsLock);
        return FEvents;
    }
    // Reads over a second connection, also while the test's TDatabase still has the file open, so
    // it sees what the run has committed.
    QString Param2(const QString& name) const {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(FPath);
        const QString value = ReadParam2(db, name, 0);
        db.Close();
        return value;
    }
    // Each path counts once, in the order of its first request, so a retried chunk does not add to
    // the list. RecordsOf("PUT") counts the attempts.
    QStringList ChunkPaths() const {
        QStringList paths;
        for (const auto& r : Server->RecordsOf("PUT"))
            if (!paths.contains(r.Path)) paths.append(r.Path);
        return paths;
    }

    // Kept apart from the log folder because Open() deletes the files in this one.
    TempFolder FFolder;
    TempFolder FLogs;
    QString FOldLogs;
    QString FPath;
    // A pointer, so that the room check can replace the server for each of its cases and TearDown
    // can end it early.
    std::unique_ptr<WebDAVServer> Server;
    std::mutex FEventsLock;
    QStringList FEvents;
};

TEST_F(BackupUploadAppTest, aLargeBackupGoesUpInChunksNamedByByteRangesAndOldOnesArePruned) {
    // The folder is there before the run, so the client's attempt to make it is refused with 405,
    // which must not stop the upload.
    Server->AddFolder(Backups());
    for (int day = 1; day <= 5; ++day)
        Server->AddFile(Backups() + QStringLiteral("/test.backup_2020010%1_0000.vexa").arg(day), "old");
    // This name and the next contain "test.backup_" but do not begin with it. They are older than
    // the others, so pruning that matched inside the name would delete them first.
    Server->AddFile(Backups() + QStringLiteral("/mytest.backup_20190101_0000.vexa"), "other");
    Server->AddFile(Backups() + QStringLiteral("/atest.backup_20190101_0000.vexa"), "other");
    auto db = Open(AppDavFixtures().Large);
    db->Backup();

    const QString local = LocalBackup();
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const qint64 size = content.size();
    // Guards the fixture: with a size outside these bounds the three expected chunk names below
    // would be wrong.
    ASSERT_GT(size, 2 * AppDavChunk);
    ASSERT_LE(size, 3 * AppDavChunk);
    const QStringList chunks = ChunkPaths();
    ASSERT_EQ(chunks.size(), 3);
    // Drops the last path part, the chunk's name, and leaves the transfer folder.
    const QString transfer = chunks[0].section(u'/', 0, -2);
    EXPECT_TRUE(transfer.startsWith(Uploads() + QStringLiteral("/Vexa-")));
    // "/Vexa-" takes 6 characters; what follows is 36 long, the length of a GUID with its hyphens,
    // and in capitals.
    EXPECT_EQ(transfer.mid(Uploads().size() + 6).size(), 36);
    EXPECT_EQ(transfer.mid(Uploads().size() + 6), transfer.mid(Uploads().size() + 6).toUpper());
    // A chunk is named by its first and last byte, both included and padded to 15 digits. The
    // second starts at 10485760, right after the first ends, and the last one ends at the file
    // size minus one.
    EXPECT_EQ(chunks, (QStringList{transfer + QStringLiteral("/000000000000000-000000010485759"),
                                   transfer + QStringLiteral("/000000010485760-000000020971519"),
                                   transfer + QString::asprintf("/000000020971520-%.15lld", size - 1)}));
    const QString name = QFileInfo(local).fileName();
    EXPECT_EQ(Server->Content(Backups() + u'/' + name), content);
    // The transfer folder must not remain on the server once its chunks have been joined into the
    // backup.
    EXPECT_FALSE(Server->Exists(transfer));
    // Three copies stay: the new one and those of 4 and 5 January. The ones of 1 to 3 January are
    // pruned, and the two files of other databases are still there.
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
    // The path part is the start of the first chunk's name. A small backup has just this one
    // chunk, so the five failures all hit it.
    Server->Fail("PUT", QStringLiteral("/000000000000000-"), 5, 503);
    db->Backup();
    // Five refused attempts and the sixth that succeeds.
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 6u);
    EXPECT_EQ(Server->Children(Backups()), QStringList{QFileInfo(LocalBackup()).fileName()});
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
    db->Close();

    // Starts the count of requests again, so that the six attempts below belong to the second run
    // alone.
    Server->ClearRecords();
    ResetAnaliticsForTesting();
    Server->Fail("PUT", QStringLiteral("/000000000000000-"), 6, 503);
    auto again = Open(AppDavFixtures().Small);
    // Called directly on the test's thread, a failed WebDAV upload comes out of Backup() as an
    // exception. The drive tests further down expect a failed upload to return normally and leave
    // just the stored error.
    EXPECT_THROW(again->Backup(), EVexaError);
    // The same number as above, but now the sixth attempt failed too and there is no seventh. The
    // missing MOVE shows that no incomplete file was put in place.
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 6u);
    EXPECT_TRUE(Server->RecordsOf("MOVE").empty());
    EXPECT_EQ(Settings::Backup::UploadError.Get(), QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    // The local copy stays and the run's state is written.
    EXPECT_FALSE(LocalBackup().isEmpty());
    EXPECT_EQ(Param2(QStringLiteral("BackupType")), QStringLiteral("2"));
}

TEST_F(BackupUploadAppTest, aForbiddenMoveIsIgnoredAndAnyOtherEndsTheRun) {
    auto db = Open(AppDavFixtures().Small);
    // The move asks for "/.file" in the transfer folder, which stands for the joined chunks. A 403
    // on it is passed over: the run stores no error and still sends its event.
    Server->Fail("MOVE", QStringLiteral("/.file"), 1, 403);
    db->Backup();
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
    EXPECT_FALSE(Server->RecordsOf("PROPFIND").empty());
    db->Close();

    Server->Fail("MOVE", QStringLiteral("/.file"), 1, 409);
    auto again = Open(AppDavFixtures().Small);
    // One refusal other than 403 is enough; the status line of the answer becomes the stored
    // error.
    EXPECT_THROW(again->Backup(), EVexaError);
    EXPECT_EQ(Settings::Backup::UploadError.Get(), QStringLiteral("HTTP/1.1 409 Conflict"));
}

TEST_F(BackupUploadAppTest, theRoomCheckRefusesOnlyWhenTheBackupDoesNotFit) {
    // The free room must be larger than the backup: with exactly its size the run refuses, with
    // one byte more it uploads. A negative quota counts as unlimited, and a server that reports
    // none is treated as having no room.
    const struct {
        qint64 Delta; // available = backup size + Delta; unlimited when Negative
        bool Negative;
        bool Report;
        bool Uploads;
    } cases[] = {
        {0, false, true, false}, {1, false, true, true}, {0, true, true, true}, {0, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Delta << c.Negative << c.Report);
        // A new server per case starts with empty storage. Its address has to be stored again,
        // because the setting still names the previous one.
        Server = std::make_unique<WebDAVServer>(AppDavUser, AppDavPassword);
        Settings::Backup::VCServer.Set(Server->Address());
        ResetAnaliticsForTesting();
        {
            std::lock_guard lock(FEventsLock);
            FEvents.clear();
        }
        // The quota is worked out when the server is asked, not here: the size of the backup is
        // known only after the run has written its local file. The case is captured by value for
        // the same reason.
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
            // The stored text carries the size that did not fit, in bytes, or 0 when the server
            // reported no quota.
            EXPECT_EQ(Settings::Backup::UploadError.Get(),
                      QStringLiteral("storage-") + QString::number(c.Report ? size : 0));
            EXPECT_TRUE(Events().isEmpty());
        }
        // The next case deletes and replaces this file, so it has to be closed here.
        db->Close();
    }
}

TEST_F(BackupUploadAppTest, withoutTheServerAddressOrTheLoginNothingIsUploaded) {
    // Without an address the run stores an error that names the service and sends no event, unlike
    // the run without a password below.
    Settings::Backup::VCServer.Set(QString());
    auto db = Open(AppDavFixtures().Small);
    db->Backup();
    EXPECT_EQ(Settings::Backup::UploadError.Get(),
              GetLangStr(1426).replace(QStringLiteral("%s"), QStringLiteral("Vexa Cloud")));
    EXPECT_TRUE(Events().isEmpty());
    db->Close();

    // No login: nothing is uploaded, but the statistics event is sent.
    Settings::Backup::VCServer.Set(Server->Address());
    // Address and user are set again by now, so the empty password is the one thing missing.
    Settings::Backup::VCPassword.Set(QString());
    auto again = Open(AppDavFixtures().Small);
    again->Backup();
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_TRUE(Server->Records().empty());
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Backup/Vexa Cloud")});
}

TEST_F(BackupUploadAppTest, aRefusedLoginAsksForTheLoginOnTheUserInterfaceThread) {
    // The settings still hold the old password, so the first request that needs a login is
    // refused.
    Server->SetPassword(QStringLiteral("changed-on-the-server"));
    {
        TPromptAnswerer answers;
        answers.AnswerLogin(AppDavUser, QStringLiteral("typed-again"));
        auto db = Open(AppDavFixtures().Small);
        // The prompt must be reached from a backup thread, which a direct call of Backup() would
        // not show.
        RunOnThread(*db);
        const auto calls = answers.Calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Kind, TPromptAnswerer::pkLogin);
        EXPECT_EQ(calls[0].Caption, GetLangStr(1412));
        // The typed password is stored for later runs even though this run still fails.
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
        // Atomic, because the callback's thread is the very thing being tested and need not be the
        // one that reads these values.
        std::atomic<int> asked{0};
        std::atomic<bool> onUIThread{false};
        TUserPromptsUI ui;
        ui.Login = [&](TLoginPrompt& prompt) {
            ++asked;
            onUIThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            EXPECT_EQ(prompt.Login, AppDavUser);
            // Changes the setting while the run waits for the answer. The run has to read it again
            // after the prompt, otherwise it would go on with the password it had.
            Settings::Backup::VCPassword.Set(QString());
            return false;
        };
        const TUserPromptsUI previous = SetUserPromptsUI(ui);
        auto db = Open(AppDavFixtures().Small);
        RunOnThread(*db);
        // The callbacks refer to locals of this block, so the earlier ones are put back once the
        // backup thread has ended.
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
    // The large database has three chunks, so there is still something left to upload when the
    // cancel comes.
    auto db = Open(AppDavFixtures().Large);
    std::atomic<bool> cancelled{false};
    // Cancels from inside the server's handling of the first PUT, when the run is certainly in its
    // chunk loop. The flag records that CancelBackup() agreed and keeps later requests from
    // calling it again.
    Server->SetOnRequest([&](const WebDAVServer::TRecord& r) {
        if (r.Method == "PUT" && !cancelled) cancelled = db->CancelBackup();
    });
    RunOnThread(*db);
    // The handler refers to the database and the flag, both locals of this test, so it is taken
    // off before they go.
    Server->SetOnRequest({});
    EXPECT_TRUE(cancelled.load());
    // One chunk of three: the request under way may finish, but no other begins.
    EXPECT_EQ(ChunkPaths().size(), 1);
    const auto deletes = Server->RecordsOf("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_TRUE(deletes[0].Path.startsWith(Uploads() + QStringLiteral("/Vexa-")));
    EXPECT_EQ(Server->Children(Uploads()), QStringList());
    EXPECT_TRUE(Server->RecordsOf("MOVE").empty());
    EXPECT_TRUE(LocalBackup().isEmpty());
    // A cancelled run reports -2 instead of a size and writes the same value to the database's
    // parameters.
    EXPECT_EQ(db->BackupSize(), -2);
    EXPECT_EQ(Param2(QStringLiteral("BackupSize")), QStringLiteral("-2"));
    EXPECT_TRUE(Events().isEmpty());
}

// --- Google Drive, OneDrive and Dropbox ---------------------------------------

const QString AppDriveFolder = QStringLiteral("Vexa Backups");

// One cloud storage with its loopback server, as the backup run meets it:
// its settings and client factory, its store and its faults.
class TAppDriveTarget {
public:
    // The tests hold the targets through a pointer to this base, so the destructor must be virtual
    // for the server inside to be ended.
    virtual ~TAppDriveTarget() = default;
    virtual int OnlineType() const = 0;
    virtual QString Name() const = 0; // the statistics event's
    // The server's registration, the program's settings and the factory.
    void Install() {
        // The server has to know its client and token before a run signs in. The factory comes
        // last, when the settings that its clients need are in place.
        PrepareServer();
        for (const auto& [setting, value] : Addresses())
            setting->Set(value);
        for (const auto& [setting, value] : Registration())
            setting->Set(value);
        Token().Set(FirstToken());
        SetFactory(true);
    }
    void Uninstall() {
        // Takes the factory away first, then the settings. It must run while the target exists,
        // because Addresses() asks its server.
        SetFactory(false);
        for (const auto& [setting, value] : Addresses())
            setting->Reset();
        ClearRegistration();
        Token().Set(QString());
    }
    // Leaves addresses and token as they are, so that a test can show a missing registration as
    // the single cause.
    void ClearRegistration() {
        for (const auto& [setting, value] : Registration())
            setting->Set(QString());
    }
    // The program's own setting, not a copy: the client stores a rotated token in it, and the
    // tests compare it with the server's.
    virtual TTextSetting& Token() const = 0;
    virtual void AddFolder() = 0;
    // Folders named "Vexa Backups" where the run keeps its backups.
    virtual int FolderCount() const = 0;
    // A file in that folder (made first when missing).
    virtual void AddBackup(const QString& Title) = 0;
    // The file names in that folder, sorted.
    virtual QStringList Backups() const = 0;
    // For an unknown title the result compares unequal to a real backup.
    virtual QByteArray Content(const QString& Title) const = 0;
    virtual void FailUpload() = 0;
    // The token the service would accept next. A stored one that differs from it would make the
    // following run fail to sign in.
    virtual QString ServerRefreshToken() const = 0;
    virtual bool Rotates() const = 0;
    // Counts requests of any kind, sign-in included, so 0 proves that the service was not
    // contacted at all.
    virtual size_t Requests() const = 0;
    // Texts of the credentials that no file may hold.
    virtual QStringList Secrets() const = 0;

protected:
    using TSettingValues = QList<QPair<TTextSetting*, QString>>;
    virtual void PrepareServer() = 0;
    virtual TSettingValues Addresses() const = 0;
    virtual TSettingValues Registration() const = 0;
    virtual QString FirstToken() const = 0;
    virtual void SetFactory(bool On) = 0;
};

// Items here are known by ID, and several may have the same title in one folder. That is why the
// folders are counted and not merely looked up: a run that made a second "Vexa Backups" would show
// as 2.
class TAppGoogleTarget : public TAppDriveTarget {
public:
    int OnlineType() const override { return 1; }
    QString Name() const override { return QStringLiteral("Google"); }
    TTextSetting& Token() const override { return Settings::Backup::GDToken; }
    void AddFolder() override { FServer.AddFolder(AppDriveFolder, FServer.RootID()); }
    int FolderCount() const override {
        int n = 0;
        for (const auto& f : FServer.Files())
            if (f.Title == AppDriveFolder && f.ParentID == FServer.RootID() && IsFolder(f) && !f.Trashed) ++n;
        return n;
    }
    void AddBackup(const QString& Title) override {
        if (FolderCount() == 0) AddFolder();
        FServer.AddFile(Title, FolderID(), "old backup");
    }
    QStringList Backups() const override {
        QStringList titles;
        // Without the folder the ID is empty, and the check in the loop then keeps files without a
        // parent out of the list.
        const QString folder = FolderID();
        for (const auto& f : FServer.Files())
            if (!folder.isEmpty() && f.ParentID == folder && !IsFolder(f) && !f.Trashed) titles << f.Title;
        titles.sort();
        return titles;
    }
    QByteArray Content(const QString& Title) const override { return FServer.FindByTitle(Title).Content; }
    void FailUpload() override {
        FServer.FailNext("POST", "/upload/drive/v2/files", vexatest::GoogleDriveServer::Fault::ServerError);
    }
    QString ServerRefreshToken() const override { return FServer.CurrentRefreshToken(); }
    bool Rotates() const override { return true; }
    size_t Requests() const override { return FServer.Requests().size(); }
    QStringList Secrets() const override {
        // Two of these are beginnings, not whole tokens, so that tokens the server hands out later
        // with the same beginning are found as well.
        return {QStringLiteral("gd-secret-Hq2"), QStringLiteral("1//"), QStringLiteral("ya29.access-")};
    }

protected:
    void PrepareServer() override {
        FServer.SetClient(QStringLiteral("gd-client-77"), QStringLiteral("gd-secret-Hq2"));
        FServer.SetRefreshToken(FirstToken());
        // With rotation on, a sign-in replaces the refresh token, and a client that did not store
        // the new one would hold an outdated token at the next run.
        FServer.SetRotateRefreshTokens(true);
    }
    // Sign-in and file requests go to the same loopback server, so both settings get its address.
    TSettingValues Addresses() const override {
        return {{&Settings::CloudApps::GoogleDriveURL, FServer.URL()},
                {&Settings::CloudApps::GoogleAuthURL, FServer.URL()}};
    }
    TSettingValues Registration() const override {
        return {{&Settings::CloudApps::GoogleClientID, QStringLiteral("gd-client-77")},
                {&Settings::CloudApps::GoogleClientSecret, QStringLiteral("gd-secret-Hq2")}};
    }
    QString FirstToken() const override { return QStringLiteral("1//gd-refresh-A1"); }
    // An empty factory takes the client away again; a set one makes a new client whenever it is
    // called.
    void SetFactory(bool On) override {
        BackupTargets::SetGoogleDriveFactory(
            On ? BackupTargets::TGoogleDriveFactory([] { return std::make_unique<TGoogleDrive>(); })
               : BackupTargets::TGoogleDriveFactory());
    }

private:
    static bool IsFolder(const vexatest::GoogleDriveServer::File& f) {
        return f.MimeType == QLatin1String("application/vnd.google-apps.folder");
    }
    QString FolderID() const {
        for (const auto& f : FServer.Files())
            if (f.Title == AppDriveFolder && IsFolder(f) && !f.Trashed) return f.ID;
        return QString();
    }
    vexatest::GoogleDriveServer FServer;
};

// The backups lie below the application's own folder and not at the root of the drive, so a folder
// of the same name elsewhere is not counted.
class TAppOneDriveTarget : public TAppDriveTarget {
public:
    int OnlineType() const override { return 2; }
    QString Name() const override { return QStringLiteral("OneDrive"); }
    TTextSetting& Token() const override { return Settings::Backup::ODToken; }
    void AddFolder() override { FServer.AddFolder(AppDriveFolder, FServer.AppFolderID()); }
    int FolderCount() const override {
        int n = 0;
        for (const auto& i : FServer.Items())
            if (i.Folder && i.Name == AppDriveFolder && i.ParentID == FServer.AppFolderID()) ++n;
        return n;
    }
    void AddBackup(const QString& Title) override {
        if (FolderCount() == 0) AddFolder();
        FServer.AddFile(Title, FolderID(), "old backup");
    }
    QStringList Backups() const override {
        QStringList names;
        const QString folder = FolderID();
        for (const auto& i : FServer.Items())
            if (!folder.isEmpty() && i.ParentID == folder && !i.Folder) names << i.Name;
        names.sort();
        return names;
    }
    QByteArray Content(const QString& Title) const override { return FServer.FindByName(Title).Content; }
    void FailUpload() override {
        // Armed for the PUT requests that carry the file; the sign-in and the folder listing are
        // still answered, so pruning and token storage can be checked after the failure.
        FServer.FailNext("PUT", "/v1.0/", vexatest::MicrosoftGraphServer::Fault::ServerError);
    }
    QString ServerRefreshToken() const override { return FServer.CurrentRefreshToken(); }
    bool Rotates() const override { return true; }
    size_t Requests() const override { return FServer.Requests().size(); }
    QStringList Secrets() const override {
        return {QStringLiteral("M.R3_refresh-"), QStringLiteral("EwB-access-")};
    }

protected:
    void PrepareServer() override {
        FServer.SetClientID(QStringLiteral("od-client-31"));
        FServer.SetRefreshToken(FirstToken());
    }
    TSettingValues Addresses() const override {
        return {{&Settings::CloudApps::MicrosoftGraphURL, FServer.URL()},
                {&Settings::CloudApps::MicrosoftAuthURL, FServer.URL()}};
    }
    TSettingValues Registration() const override {
        // There is a client ID but no secret here, so clearing this one value removes the whole
        // registration.
        return {{&Settings::CloudApps::MicrosoftClientID, QStringLiteral("od-client-31")}};
    }
    QString FirstToken() const override { return QStringLiteral("M.R3_refresh-first"); }
    void SetFactory(bool On) override {
        BackupTargets::SetOneDriveFactory(
            On ? BackupTargets::TOneDriveFactory([] { return std::make_unique<TOneDrive>(); })
               : BackupTargets::TOneDriveFactory());
    }

private:
    QString FolderID() const {
        for (const auto& i : FServer.Items())
            if (i.Folder && i.Name == AppDriveFolder && i.ParentID == FServer.AppFolderID()) return i.ID;
        return QString();
    }
    vexatest::MicrosoftGraphServer FServer;
};

// This service works with paths instead of IDs. The server's entries are keyed by the lower-case
// path and keep the written form in Display, so lookups use toLower() while names for comparison
// come from Display.
class TAppDropboxTarget : public TAppDriveTarget {
public:
    int OnlineType() const override { return 3; }
    QString Name() const override { return QStringLiteral("Dropbox"); }
    TTextSetting& Token() const override { return Settings::Backup::DBToken; }
    void AddFolder() override { FServer.AddFolder(u'/' + AppDriveFolder); }
    int FolderCount() const override {
        const auto entries = FServer.Entries();
        const auto it = entries.find(u'/' + AppDriveFolder.toLower());
        // A path exists once at most, so the count is 0 or 1.
        return it != entries.end() && it->Folder ? 1 : 0;
    }
    void AddBackup(const QString& Title) override {
        FServer.AddFile(u'/' + AppDriveFolder + u'/' + Title, "old backup");
    }
    QStringList Backups() const override {
        QStringList names;
        const QString folder = u'/' + AppDriveFolder.toLower() + u'/';
        const auto entries = FServer.Entries();
        // Takes files directly in the folder: for "/vexa backups/a.vexa" the rest "a.vexa" has no
        // slash and is listed, while "/vexa backups/sub/a.vexa" is passed over.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!it->Folder && it.key().startsWith(folder) && !it.key().mid(folder.size()).contains(u'/'))
                names << it->Display.mid(it->Display.lastIndexOf(u'/') + 1);
        names.sort();
        return names;
    }
    QByteArray Content(const QString& Title) const override {
        return FServer.Entries().value(u'/' + AppDriveFolder.toLower() + u'/' + Title.toLower()).Content;
    }
    void FailUpload() override { FServer.FailNext("/2/files/upload", 500, "oops"); }
    // The service keeps its refresh tokens.
    QString ServerRefreshToken() const override { return FirstToken(); }
    // The token test uses this to demand the opposite here: the stored token must stay exactly as
    // it was.
    bool Rotates() const override { return false; }
    size_t Requests() const override { return size_t(FServer.Http().RequestCount()); }
    QStringList Secrets() const override {
        return {QStringLiteral("dbx-secret-Wm3"), QStringLiteral("dbx-refresh-Pq8"),
                QStringLiteral("sl.access-")};
    }

protected:
    void PrepareServer() override {
        FServer.SetApp(QStringLiteral("dbx-key-5"), QStringLiteral("dbx-secret-Wm3"), FirstToken());
    }
    TSettingValues Addresses() const override {
        return {{&Settings::CloudApps::DropboxAPIURL, FServer.URL()},
                {&Settings::CloudApps::DropboxContentURL, FServer.URL()}};
    }
    TSettingValues Registration() const override {
        return {{&Settings::CloudApps::DropboxAppKey, QStringLiteral("dbx-key-5")},
                {&Settings::CloudApps::DropboxAppSecret, QStringLiteral("dbx-secret-Wm3")}};
    }
    QString FirstToken() const override { return QStringLiteral("dbx-refresh-Pq8"); }
    void SetFactory(bool On) override {
        if (On)
            InstallDropboxBackupClient();
        else
            BackupTargets::SetDropboxFactory({});
    }

private:
    vexatest::DropboxServer FServer;
};

// The numbers are those of each target's OnlineType() and of the suite's parameter list. Any other
// number would get the Dropbox target.
std::unique_ptr<TAppDriveTarget> AppDriveTargetOf(int OnlineType) {
    switch (OnlineType) {
    case 1:
        return std::make_unique<TAppGoogleTarget>();
    case 2:
        return std::make_unique<TAppOneDriveTarget>();
    default:
        return std::make_unique<TAppDropboxTarget>();
    }
}

// Every file below the program's folders (the logs, the settings, the
// user's data folder with the secret store), packed logs unpacked.
QString AppDriveProgramFilesText(const QString& Logs) {
    QString text = AppDavLogsText(Logs);
    // Folders that coincide are read once. An unset XDG_DATA_HOME gives an empty entry, which the
    // loop passes over.
    QStringList folders{SettingsDir, DataDir, CacheDir, QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))};
    folders.removeDuplicates();
    for (const QString& folder : folders)
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !Logs.startsWith(folder))
            text += AppDavLogsText(folder);
    return text;
}

// The parameter is the value for Settings::Backup::OnlineType; it selects both the program's
// client and the matching target.
class BackupUploadDriveAppTest : public BackupUploadAppTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // The base comes first because it sets OnlineType for its own server and installs the
        // event sink; the next lines then replace the type and empty the event list.
        BackupUploadAppTest::SetUp();
        Settings::Backup::OnlineType.Set(GetParam());
        NewTarget();
    }
    void TearDown() override {
        // After every run: no credential in any file of the program's
        // folders, and no backup content in a log.
        const QString text = AppDriveProgramFilesText(FLogs.Path());
        // Needs the target for its list of secrets, so the search comes before Uninstall() and
        // reset(). The base's TearDown follows last, as it puts back the log folder that is
        // searched here.
        for (const QString& secret : Target->Secrets())
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(AppDavLogsText(FLogs.Path()).contains(QLatin1String(AppDavMarker)));
        Target->Uninstall();
        Target.reset();
        BackupUploadAppTest::TearDown();
    }
    // A fresh server with its settings; the statistics start again.
    void NewTarget() {
        // The old target must be uninstalled before the new one is installed. The other way round
        // it would clear the settings just made, since both write to the same ones.
        if (Target) Target->Uninstall();
        Target = AppDriveTargetOf(GetParam());
        Target->Install();
        ResetAnaliticsForTesting();
        std::lock_guard lock(FEventsLock);
        FEvents.clear();
    }
    QStringList OldBackups() const {
        QStringList titles;
        // From the oldest to the newest, so mid(n) drops the n oldest; the pruning test relies on
        // this.
        for (int day = 1; day <= 5; ++day)
            titles << QStringLiteral("test.backup_2020010%1_0000.vexa").arg(day);
        return titles;
    }
    QString Event() const { return QStringLiteral("Backup/") + Target->Name(); }

    std::unique_ptr<TAppDriveTarget> Target;
};

TEST_P(BackupUploadDriveAppTest, theBackupFolderIsMadeWhenMissingAndUsedWhenThere) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "folder present" : "folder missing");
        NewTarget();
        if (present) Target->AddFolder();
        auto db = Open(AppDavFixtures().Small);
        db->Backup();
        const QString local = LocalBackup();
        ASSERT_FALSE(local.isEmpty());
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // One folder in both passes: the run makes a missing one and does not add a second beside
        // an existing one.
        EXPECT_EQ(Target->FolderCount(), 1);
        EXPECT_EQ(Target->Backups(), QStringList{QFileInfo(local).fileName()});
        EXPECT_EQ(Target->Content(QFileInfo(local).fileName()), content);
        EXPECT_EQ(db->BackupSize(), content.size());
        EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty())
            << Settings::Backup::UploadError.Get().toStdString();
        EXPECT_EQ(Events(), QStringList{Event()});
        // The upload log was kept, with the requests in it.
        EXPECT_TRUE(AppDavLogsText(FLogs.Path()).contains(QStringLiteral("Sent: ")));
        db->Close();
    }
}

TEST_P(BackupUploadDriveAppTest, theThreeNewestStayAndAnotherDatabasesBackupsAreNeverDeleted) {
    const QStringList others{QStringLiteral("atest.backup_20190101_0000.vexa"),
                             QStringLiteral("mytest.backup_20190101_0000.vexa")};
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the upload fails" : "the upload succeeds");
        NewTarget();
        for (const QString& title : OldBackups() + others)
            Target->AddBackup(title);
        // Armed after the files are in place and before the run, so that the failure meets the
        // backup's upload.
        if (fails) Target->FailUpload();
        auto db = Open(AppDavFixtures().Small);
        db->Backup();
        // Three copies stay in both cases. After a success those are the new file and the ones of
        // 4 and 5 January; after a failure the old ones of 3 to 5 January, since pruning still
        // takes place.
        QStringList expected = others + OldBackups().mid(fails ? 2 : 3);
        if (!fails) expected << QFileInfo(LocalBackup()).fileName();
        expected.sort();
        EXPECT_EQ(Target->Backups(), expected);
        // A failed upload is reported through this setting alone: Backup() returned normally
        // above, and the local copy is kept.
        EXPECT_EQ(Settings::Backup::UploadError.Get().isEmpty(), !fails)
            << Settings::Backup::UploadError.Get().toStdString();
        EXPECT_FALSE(LocalBackup().isEmpty());
        db->Close();
    }
}

TEST_P(BackupUploadDriveAppTest, withoutACredentialNothingGoesUpButTheEventIsSent) {
    Target->Token().Set(QString());
    auto db = Open(AppDavFixtures().Small);
    db->Backup();
    // Not even a sign-in is tried without a token, and the run stores no error for it.
    EXPECT_EQ(Target->Requests(), 0u);
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Events(), QStringList{Event()});
    db->Close();

    // Without the program's registration with the service: nothing either,
    // and the run says so.
    NewTarget();
    // NewTarget() has stored the token again, so the registration is all that is missing. This
    // case stores an error and sends no event, the reverse of the one above.
    Target->ClearRegistration();
    auto again = Open(AppDavFixtures().Small);
    again->Backup();
    EXPECT_EQ(Target->Requests(), 0u);
    EXPECT_EQ(Settings::Backup::UploadError.Get(),
              GetLangStr(1426).replace(QStringLiteral("%s"), Target->Name()));
    EXPECT_TRUE(Events().isEmpty());
}

TEST_P(BackupUploadDriveAppTest, aRotatedRefreshTokenIsStoredAndServesTheNextRuns) {
    const QString first = Target->Token().Get();
    auto db = Open(AppDavFixtures().Small);
    db->Backup();
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty())
        << Settings::Backup::UploadError.Get().toStdString();
    // If the client kept the old token after a rotation, the two would differ and the next run
    // could not sign in.
    EXPECT_EQ(Target->Token().Get(), Target->ServerRefreshToken());
    // The token must have changed where the service rotates and must be the same where it does
    // not, so one line covers the three services.
    EXPECT_EQ(Target->Token().Get() != first, Target->Rotates());
    db->Close();

    // A run whose upload fails keeps the token it was given too; the one
    // after it still signs in.
    const QString second = Target->Token().Get();
    // The sign-in comes before the upload and may already have replaced the token. It therefore
    // has to be stored at once and not only after a successful upload.
    Target->FailUpload();
    auto failing = Open(AppDavFixtures().Small);
    failing->Backup();
    EXPECT_FALSE(Settings::Backup::UploadError.Get().isEmpty());
    EXPECT_EQ(Target->Token().Get(), Target->ServerRefreshToken());
    EXPECT_EQ(Target->Token().Get() != second, Target->Rotates());
    failing->Close();

    // Signs in with the token that the failed run left behind, which is the real proof that it was
    // stored correctly.
    auto last = Open(AppDavFixtures().Small);
    last->Backup();
    EXPECT_TRUE(Settings::Backup::UploadError.Get().isEmpty())
        << Settings::Backup::UploadError.Get().toStdString();
    // Runs in the same minute make the same name: the service keeps one
    // file of it or (Google Drive) several.
    EXPECT_TRUE(Target->Backups().contains(QFileInfo(LocalBackup()).fileName()));
}

// Runs each test of the suite once per service. The names become part of the test names, where
// googletest allows letters, digits and underscores and demands that they differ.
INSTANTIATE_TEST_SUITE_P(Targets, BackupUploadDriveAppTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Builds a whole target, server included, just to ask for its name;
                             // it is never installed, so no setting changes.
                             return AppDriveTargetOf(info.param)->Name().toStdString();
                         });

} // namespace
