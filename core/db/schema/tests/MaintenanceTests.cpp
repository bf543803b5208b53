// The program database's maintenance on real embedded databases: backup
// and restore, the restore of a backup copy at open, the optimisation with
// its file swap, the check and repair of a damaged file, and the scheduled
// backups with their copies and their state in the database.
#include "core/db/IBServices.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/DatabaseThreads.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/db/schema/tests/ProbeRun.h"
#include "testing/CountingLibrary.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

using vexatest::TempFolder;

// Large enough that the middle of the file, where DamagePages writes, lies among this table's data
// pages: 20000 rows of about 150 characters fill some 3 MB. The repair test also uses it as the
// yardstick for how many rows must survive.
constexpr int DamagedRows = 20000;

// A program database with a table of rows of our own, made once per test
// program; and the same file with three data pages overwritten.
struct TMaintenanceFixtures {
    // Declared first, as the two paths below lie in it; its lifetime bounds theirs.
    TempFolder Folder;
    // The file with 50 rows in MAINTROWS. It is shared by the whole test program, so a test opens
    // a copy from CopyOf and at most reads this one.
    QString Sound;
    // The file with DamagedRows rows and the overwritten pages. A repair changes the file it works
    // on, so tests take a copy of this one too.
    QString Damaged;
};

// Runs one statement in a connection of its own. AddRows relies on that: the insert runs in a
// later attachment than the create table, so it finds the table. The file is closed again on
// return, ready to be copied or patched byte by byte.
void MaintTestExec(const QString& path, const QString& sql) {
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=SYSDBA")});
    db.Open();
    vexatest::ExecuteImmediate(db, sql);
    db.Close();
}

// Gives the file a MAINTROWS table with the IDs 0 to rows - 1. It works once per file, since a
// second create table of that name fails. Row 7, for example, gets the text "7-abcdef...", with
// the pad string repeated up to 150 characters.
void AddRows(const QString& path, int rows) {
    MaintTestExec(
        path, QStringLiteral("create table MAINTROWS (ID integer not null primary key, TXT varchar(150))"));
    // Texts without runs of one character, so that record compression
    // keeps them long.
    MaintTestExec(path,
                  QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                                 "insert into MAINTROWS values (:i, rpad(:i || '-', 150, "
                                 "'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ')); "
                                 "i = i + 1; end end")
                      .arg(rows));
}

// 600 bytes of a fixed pseudo-random pattern at offset 40 of pages n/2,
// n/2+3 and n/2+7.
void DamagePages(const QString& path) {
    // The file is written past the engine, so no connection may be open on it. The ASSERTs leave
    // just this function when they fail, which is why it returns void.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Counts in pages of 4096 bytes, the size MakeOrphanPage uses as well. With another page size
    // the writes would land at other places within the pages.
    const qint64 pages = f.size() / 4096;
    // A fixed start value gives the same bytes in each run, so the engine's findings can be
    // compared with a fixed count.
    quint32 seed = 0x2545F491u;
    QByteArray pattern(600, 0);
    for (char& c : pattern) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte of the state: in a generator that wraps at 2^32 the low bits repeat
        // after a short period.
        c = char(seed >> 24);
    }
    // In a file of 1000 pages these are the pages 500, 503 and 507, the first written from byte
    // 500 * 4096 + 40 = 2048040. The check test expects exactly three data page errors, so all
    // three must fall on data pages; a change to the row count or the table can move them onto
    // pages of another kind.
    for (qint64 page : {pages / 2, pages / 2 + 3, pages / 2 + 7}) {
        ASSERT_TRUE(f.seek(page * 4096 + 40));
        ASSERT_EQ(f.write(pattern), 600);
    }
}

// Marks the highest free page of the first page inventory page as used:
// a page nothing points to, as a process killed between allocating a page
// and linking it leaves one. The inventory page is page 1; its bits begin
// after the 16-byte page header and three 32-bit counters, one bit a page,
// set while the page is free. Answers the page's number.
qint64 MakeOrphanPage(const QString& path) {
    // Must match the page size of the database, because the position of the inventory page and the
    // number of bits it holds are derived from it.
    constexpr int PageSize = 4096;
    // 16 + 12 = 28, so the bits for the pages 0 to 7 are in byte 28 of the page.
    constexpr int BitsOffset = 16 + 3 * 4;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return -1;
    const qint64 pages = f.size() / PageSize;
    if (!f.seek(PageSize)) return -1;
    QByteArray pip = f.read(PageSize);
    // The first byte of a page is its type. Anything but the expected type means the layout
    // assumed here does not hold, and the file is left as it was.
    if (pip.size() != PageSize || pip.at(0) != 2) return -1;
    // Starts at the lower of the file's last page and the last page this inventory page covers:
    // (4096 - 28) * 8 = 32544 bits, so page 32543 at most. Going down finds the highest free page
    // first, and stopping above 1 keeps the header page and the inventory page itself out of it.
    for (qint64 page = std::min<qint64>(pages, (PageSize - BitsOffset) * 8) - 1; page > 1; --page) {
        // Page 1000 is bit 0 of byte 28 + 125 = 153.
        char& byte = pip[BitsOffset + int(page / 8)];
        const char mask = char(1 << (page % 8));
        // A clear bit means the page is in use already, so marking it would change nothing.
        if (!(byte & mask)) continue;
        byte = char(byte & ~mask);
        // Writes the whole inventory page back with one bit changed. The page itself is not
        // touched, so the inventory alone says that it is in use.
        if (!f.seek(PageSize) || f.write(pip) != PageSize) return -1;
        return page;
    }
    // No free page was found. Callers that need an orphan assert a result above 1, which rules out
    // this answer too.
    return -1;
}

// Builds both files at the first call and hands out the same ones afterwards. The order inside
// matters: the empty program database is made once, copied, and then each of the two files gets
// its own MAINTROWS.
const TMaintenanceFixtures& Fixtures() {
    // Kept to the end of the program, whose exit removes the folder.
    static const std::unique_ptr<TMaintenanceFixtures> fixtures([] {
        auto* f = new TMaintenanceFixtures;
        // Set before the first database work, so that logs written while the fixtures are built go
        // into the temporary folder. SetUp calls this function before it saves LogsDir, so this
        // folder is also what TearDown goes back to.
        LogsDir = f->Folder.Path() + u'/';
        f->Sound = f->Folder.File(QStringLiteral("sound.vexa"));
        vexatest::CreateEmptyDatabase(f->Sound);
        {
            // The inner scope ends the connection before the file is copied; a copy made while the
            // engine has the file open could lack pages it still holds in memory.
            TDB db;
            db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            db.Open(f->Sound);
            RunCreationScripts(db);
            db.Close();
        }
        f->Damaged = f->Folder.File(QStringLiteral("damaged.vexa"));
        // Copied before any rows are added: AddRows creates the table, so it would fail on a copy
        // that has it already.
        QFile::copy(f->Sound, f->Damaged);
        AddRows(f->Damaged, DamagedRows);
        // Comes after the rows, as the damage has to hit their pages.
        DamagePages(f->Damaged);
        AddRows(f->Sound, 50);
        return f;
    }());
    return *fixtures;
}

// The entries of the ZIP archives of the "Backup" logs in a folder.
QString BackupLogText(const QString& folder) {
    QString text;
    for (const QFileInfo& zipFile :
         QDir(folder).entryInfoList({QStringLiteral("Backup_*.zip")}, QDir::Files)) {
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(zipFile.filePath()).constData(), ZIP_RDONLY, &error);
        if (!zip) continue;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(zip, zip_uint64_t(i), 0, &st);
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
            // A failed open counts as -1, like a failed read, and both end as an empty entry.
            const zip_int64_t n = file ? zip_fread(file, data.data(), st.size) : -1;
            if (file) zip_fclose(file);
            // The buffer was allocated without being filled, so it is cut to the bytes really
            // read; otherwise a short read would add random bytes to the text.
            data.resize(n < 0 ? 0 : qsizetype(n));
            text += QString::fromUtf8(data);
        }
        zip_close(zip);
    }
    return text;
}

// A program database with the maintenance fields in reach of the tests.
class TTestDatabase : public TDatabase {
public:
    // Lets a test decide whether a scheduled backup is due: the current time makes it not due, a
    // time two days back makes it due.
    void SetBackupLast(TDateTime value) { FBackupLast = value; }
    void SetBackupSizeValue(qint64 value) { FBackupSize = value; }
};

// Gives each test an empty folder for databases and copies, a separate one for logs, and known
// values for the global settings. Those globals are shared by the whole program, so a test that
// needs another value sets it after SetUp, in most cases before it opens the database.
class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Goes first, because building the fixtures changes LogsDir, which the next line saves.
        Fixtures();
        FOldLogs = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        // Together with the cleared backup error below, this keeps the open from checking the
        // file. A test that wants the check sets FileClosed to false or Backup::Error to true.
        Settings::Files::FileClosed.Set(true);
        Settings::Backup::Error.Set(false);
        // No upload target. With one set and OfflineMode on, a run does nothing at all.
        Settings::Backup::OnlineType.Set(-1);
        // The number of copies a run keeps; the test of the kept copies counts its expected files
        // from it.
        Settings::Backup::Copies.Set(3);
        Settings::Backup::Interval.Set(24);
        Settings::Sync::FullLogs.Set(true);
        // 0 puts the copies beside the database, 1 into the folder chosen by the user, and -1
        // keeps no copy. The value is also what a run records as BackupType.
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
        BackupFailureNotice = false;
        OfflineMode = false;
        SetCurrentLogin({QStringLiteral("SYSDBA"), QStringLiteral("m")});
    }
    // Takes back the globals that would redirect or stop the backups of other tests. The settings
    // keep what the test left in them until the next SetUp sets them anew.
    void TearDown() override {
        LogsDir = FOldLogs;
        OfflineMode = false;
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
    }

    // A copy of a fixture under the given name in the test's folder.
    QString CopyOf(const QString& fixture, const QString& name) {
        const QString path = FFolder.File(name);
        EXPECT_TRUE(QFile::copy(fixture, path));
        // Makes sure the owner can write the copy and nobody else can read it, whatever rights the
        // fixture has. The optimisation test starts from these rights and adds one.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // Opened as the program opens its database, without the check at open.
    std::unique_ptr<TTestDatabase> OpenProgramDatabase(const QString& path) {
        auto db = std::make_unique<TTestDatabase>();
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a failed open the caller still gets an object, and its own checks then
        // fail.
        EXPECT_TRUE(db->Open(path, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
        return db;
    }
    static qint32 Rows(TDB& db) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from MAINTROWS"));
    }
    // Counts through a plain TDB, not through TDatabase::Open, whose checks, prompts and clean-up
    // would change what the test is looking at.
    static qint32 RowsOf(const QString& path) {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        const qint32 rows = Rows(db);
        db.Close();
        return rows;
    }
    // Hidden files are not listed, so a work file with a leading dot goes unseen here; tests that
    // must notice one list with QDir::Hidden. The order is by name with upper case before lower
    // case, and expected lists have to follow it.
    QStringList FolderFiles() const { return QDir(FFolder.Path()).entryList(QDir::Files, QDir::Name); }
    // Reads through a connection of its own, so it sees a value only if the program has committed
    // it.
    static QString Param2Of(const QString& path, const QString& name) {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        const QString value = ReadParam2(db, name, 0);
        db.Close();
        return value;
    }

    TempFolder FFolder;
    // Kept apart from FFolder, so that log archives do not turn up in the exact file lists the
    // tests compare.
    TempFolder FLogs;
    QString FOldLogs;
};

// --- Backup and restore ----------------------------------------------------------

TEST_F(MaintenanceTest, backupAndRestoreRoundTripKeepsTheRows) {
    // The name holds characters that trip up careless handling: an apostrophe ends an SQL string,
    // square brackets are a wildcard set in file patterns, and the umlaut and the space test the
    // encoding and the splitting of arguments.
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("K\u00F6ln's [1].vexa"));
    auto db = OpenProgramDatabase(path);
    EXPECT_TRUE(db->BackupServiceEnabled());
    QStringList lines;
    db->OnBackupLine = [&](const QString& line) { lines << line; };
    const QString backup = FFolder.File(QStringLiteral("K\u00F6ln's [1].backup_20250201_0930.vexa"));
    const qint64 size = db->BackupToFile(backup, TBackupOptions());
    EXPECT_GT(size, 0);
    // The answer is the size of the finished file, so it must agree with the one on disk, not with
    // a count taken while writing.
    EXPECT_EQ(size, QFileInfo(backup).size());
    EXPECT_FALSE(Settings::Backup::Error.Get());
    EXPECT_FALSE(BackupFailureNotice.load());
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_TRUE(BackupLogText(FLogs.Path()).contains(lines.first()));

    const QString restored = FFolder.File(QStringLiteral("r\u00E9stored.vexa"));
    // The restore goes into a new file while the source database stays open; the two row counts
    // below show that the target is complete and that the source was not touched.
    EXPECT_TRUE(db->RestoreFromFile(backup, restored));
    EXPECT_EQ(RowsOf(restored), 50);
    EXPECT_EQ(Rows(*db), 50);
    // The copy and the restored file hold the user's data: only the user reads them.
    for (const QString& file : {backup, restored}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Mode 0600 & 077 gives 0, while 0640 would give 040 and fail.
        EXPECT_EQ(st.st_mode & 077, 0u) << file.toStdString();
    }
}

TEST_F(MaintenanceTest, aBackupIntoAMissingFolderFailsAndIsRemembered) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    const QString backup = FFolder.File(QStringLiteral("missing/test.backup_20250201_0930.vexa"));
    // A backup that fails for such a reason answers -1 and does not throw. It also leaves two
    // marks, the stored setting and the notice flag, and the test checks both.
    EXPECT_EQ(db->BackupToFile(backup, TBackupOptions()), -1);
    EXPECT_TRUE(Settings::Backup::Error.Get());
    EXPECT_TRUE(BackupFailureNotice.load());
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(BackupLogText(FLogs.Path()).contains(QStringLiteral("Error: ")));
    EXPECT_TRUE(db->Connected());

    // The next good backup clears both.
    EXPECT_GT(db->BackupToFile(FFolder.File(QStringLiteral("good.vexa")), TBackupOptions()), 0);
    EXPECT_FALSE(Settings::Backup::Error.Get());
    EXPECT_FALSE(BackupFailureNotice.load());
}

TEST_F(MaintenanceTest, aCancelAfterTheFirstLineLeavesNoFile) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    const QString backup = FFolder.File(QStringLiteral("cancelled.vexa"));
    int seen = 0;
    QStringList during;
    db->OnBackupLine = [&](const QString&) {
        if (++seen == 1) {
            // Taken inside the callback, because this is the one moment at which the unfinished
            // copy can be seen. The hidden entries are needed to see it at all.
            during = QDir(FFolder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            // The status is looked up by thread, so this works because the callback comes on the
            // thread that called ShowStatus. Without that call before the backup there would be no
            // status to cancel.
            FindStatus(StatusThreadID())->Cancel = true;
        }
    };
    ShowStatus(QString(), QStringLiteral("backup"), true);
    EXPECT_EQ(db->BackupToFile(backup, TBackupOptions()), -1);
    HideStatus();
    // A cancel set in the first line's callback is obeyed before a second line is handed out.
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(Settings::Backup::Error.Get());
    // While it ran, the copy had a hidden work name; afterwards neither is there.
    ASSERT_EQ(during.size(), 2) << during.join(u' ').toStdString();
    // The entries come sorted by name, and a leading dot sorts before the "t" of test.vexa, so the
    // work name is the first.
    EXPECT_TRUE(IsMaintenanceWorkFile(during[0])) << during[0].toStdString();
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_EQ(QDir(FFolder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("test.vexa")});
}

// Runs the probe's backup of path into backup; with killAtLine > 0 it is
// killed once the engine reported that many lines. Answers the lines seen.
int RunBackupProbe(const QString& path, const QString& backup, int killAtLine, bool& done) {
    // The backup runs in a process of its own, so that it can be killed without ending the tests.
    // A run counts as done when the probe prints a positive size: "done 40960" does, "done -1"
    // does not.
    return vexatest::RunProbe({QStringLiteral("--backup"), path, backup}, "line",
                              [](const QByteArray& line) { return line.startsWith("done ") && line.mid(5).toLongLong() > 0; },
                              killAtLine, done);
}

TEST_F(MaintenanceTest, aBackupKilledMidwayLeavesNoFileUnderTheFinalName) {
    // A larger file, so that the engine is still writing when the kill comes.
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("killed.vexa"));
    // Adds 20000 rows with the IDs 1000 to 20999. The fixture uses 0 to 49, so the primary key has
    // no duplicates.
    MaintTestExec(path,
                  QStringLiteral("execute block as declare i integer = 1000; begin while (i < 21000) do begin "
                                 "insert into MAINTROWS values (:i, rpad(:i || '-', 150, "
                                 "'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ')); "
                                 "i = i + 1; end end"));
    const QString backup = FFolder.File(QStringLiteral("killed.backup_20250201_0930.vexa"));
    bool done = false;
    // A first run with 0, which means no kill, tells how many lines the engine reports for this
    // file; the places to kill at are worked out from it.
    const int total = RunBackupProbe(path, backup, 0, done);
    ASSERT_TRUE(done);
    // With more than 10 lines the four places are distinct: 11 lines give 1, 3, 7 and 10.
    ASSERT_GT(total, 10);
    // The full run's copy has to go, or the checks below would find it and take it for one left by
    // a killed run.
    ASSERT_TRUE(QFile::remove(backup));

    for (const int at : {1, total / 3, total * 2 / 3, total - 1}) {
        const int reached = RunBackupProbe(path, backup, at, done);
        SCOPED_TRACE(QStringLiteral("killed at line %1 of %2").arg(reached).arg(total).toStdString());
        // A kill that came too late would let the backup finish, and the checks below would then
        // say nothing about killed runs.
        EXPECT_FALSE(done);
        EXPECT_FALSE(QFileInfo::exists(backup));
        // Nothing that looks like a copy: at most a hidden work file.
        for (const QString& name : QDir(FFolder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (name != QLatin1String("killed.vexa"))
                EXPECT_TRUE(IsMaintenanceWorkFile(name)) << name.toStdString();
        // The next open takes the leftover away.
        auto db = OpenProgramDatabase(path);
        db->Close();
        EXPECT_EQ(QDir(FFolder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("killed.vexa")});
    }
}

TEST_F(MaintenanceTest, onlyLeftoversNoProcessHoldsAreRemovedAtOpen) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("left.vexa"));
    // Its name fits the pattern of a leftover exactly; the lock taken on it further down is the
    // sole reason it has to stay.
    const QString held = FFolder.File(QStringLiteral(".left.vexa.restoring-0000ABCD"));
    // The three kinds of leftover that an open removes: a restore's work file and a backup's work
    // file, each ending in eight hexadecimal digits, and the optimisation's copy with its fixed
    // name.
    const QStringList gone = {QStringLiteral(".left.vexa.restoring-12345678"),
                              QStringLiteral(".left.backup_20250201_0930.vexa.backing-up-9ABCDEF0"),
                              QStringLiteral("left.backup_optimization.vexa")};
    // Names close to the pattern that must not be removed: a restored database belongs to the
    // user, and "123" is too short for the eight digits of a work name.
    const QStringList kept = {QStringLiteral("left_restored.vexa"), QStringLiteral(".left.vexa.restoring-123")};
    for (const QString& name : gone + kept + QStringList{QFileInfo(held).fileName()}) {
        QFile f(FFolder.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A backup's work folder: one no process holds goes, one whose copy is
    // held stays.
    const QString goneFolder = QStringLiteral(".left.backup_20250201_0931.vexa.backing-up-1111AAAA");
    const QString heldFolder = QStringLiteral(".left.backup_20250201_0932.vexa.backing-up-2222BBBB");
    for (const QString& folder : {goneFolder, heldFolder}) {
        ASSERT_TRUE(QDir(FFolder.Path()).mkdir(folder));
        // For a work folder the lock is on the copy inside, not on the folder, so the clean-up has
        // to look into the folder before it removes it.
        QFile f(FFolder.File(folder + QStringLiteral("/left.backup.vexa")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, not to the process. The program's own
    // attempt through a new descriptor is therefore refused although it runs in this same process,
    // just as it would be for another one.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const int folderFd =
        ::open(QFile::encodeName(FFolder.File(heldFolder + QStringLiteral("/left.backup.vexa"))).constData(),
               O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    ASSERT_EQ(::flock(folderFd, LOCK_EX | LOCK_NB), 0);
    {
        // Both descriptors must stay open during this call, as closing them releases the locks.
        auto db = OpenProgramDatabase(path);
        db->Close();
    }
    ::close(fd);
    ::close(folderFd);
    QStringList expected = kept + QStringList{QFileInfo(held).fileName(), heldFolder, QStringLiteral("left.vexa")};
    // Both lists are sorted in the same way, since the directory's order treats upper and lower
    // case differently from QStringList::sort.
    expected.sort();
    QStringList present = QDir(FFolder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    EXPECT_EQ(present, expected);
}

TEST_F(MaintenanceTest, theOwnersOpenGivesOlderHistoryViewsTheItemsRights) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("old.vexa"));
    // The history view as files made before it asked for the item's rights.
    MaintTestExec(path, QStringLiteral("alter view HISTNOTEVIEW as select * from HISTNOTES where READACCESS = -1 "
                                       "or (select FULLACCESS from USERS where NAME = CURRENT_USER) = 1"));
    // Reads the view's text from the engine's own catalogue, which shows what is stored in the
    // file and not what the program believes it wrote.
    auto source = [](TDB& db) {
        return db.ReadFieldAsString(QStringLiteral(
            "select RDB$VIEW_SOURCE from RDB$RELATIONS where RDB$RELATION_NAME='HISTNOTEVIEW'"));
    };
    auto db = OpenProgramDatabase(path);
    EXPECT_TRUE(source(*db).contains(QLatin1String("NOT EXISTS (SELECT 1 FROM NOTES I"))) << source(*db).toStdString();
    // The open has already replaced the view, so a further call finds nothing to do and says so
    // with false.
    EXPECT_FALSE(db->RepairHistoryViews()) << "once is enough";
    // Shows that the new text is valid and can be queried; the fixture has no history notes, hence
    // 0.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from HISTNOTEVIEW")), 0);
}

// An answer may hold several lines, and an error marker counts when it begins one of them, after
// optional blanks and the "gbak:" prefix. Inside a line it may be part of the user's data, such as
// a table or note name, and must not fail the run.
TEST(ServiceOutput, failuresAreSeenOnEveryLineOfAnAnswer) {
    struct Case {
        const char* output;
        bool fails;
    };
    // The third case is the reason for looking at each line: the answer begins with a harmless
    // prompt and the error follows two line breaks later.
    const std::vector<Case> cases = {
        {"gbak: ERROR:expected backup description record", true},
        {"gbak:ERROR: Backup incomplete", true},
        {"Done with volume #1, \"/tmp/x\"\tPress return to reopen that file\n\nERROR: Backup incomplete", true},
        {"gbak:Exiting before completion due to errors", true},
        {"  ERROR: trailing", true},
        {"gbak:writing data for note gbak: ERROR: inside", false},
        {"gbak:restoring data for table ERRORS", false},
        {"gbak:finishing, closing, and going home", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceOutputFails(QString::fromUtf8(c.output)), c.fails) << c.output;
}

TEST_F(MaintenanceTest, aTruncatedBackupIsNotRestoredAndTheOpenSaysSo) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("t.vexa"));
    auto db = OpenProgramDatabase(path);
    const QString whole = FFolder.File(QStringLiteral("whole.bin"));
    ASSERT_GT(db->BackupToFile(whole, TBackupOptions()), 0);
    const qint64 size = QFileInfo(whole).size();
    // Cuts a copy of 100000 bytes to 0, 30000, 70000 and 97000 bytes. The last is the hardest to
    // notice, because nearly the whole content is there and just the end is gone.
    for (const double part : {0.0, 0.3, 0.7, 0.97}) {
        SCOPED_TRACE(part);
        const QString cut = FFolder.File(QStringLiteral("t.backup_20250201_0930.vexa"));
        // QFile::copy does not overwrite an existing file, so the copy cut in the pass before has
        // to go first.
        QFile::remove(cut);
        ASSERT_TRUE(QFile::copy(whole, cut));
        ASSERT_TRUE(QFile::resize(cut, qint64(double(size) * part)));
        const QString target = FFolder.File(QStringLiteral("target.vexa"));
        // Depending on where the cut falls, the engine may end with an error line or with an
        // exception. Either counts as a refusal; starting from true makes sure that one of them
        // really happened.
        bool restored = true;
        try {
            restored = db->RestoreFromFile(cut, target);
        } catch (const EIBError&) {
            restored = false;
        }
        EXPECT_FALSE(restored);
        // The reasons are kept on the object in both cases, and the prompt is compared with them
        // further down.
        EXPECT_FALSE(db->RestoreErrors().isEmpty());
        // Nothing half-restored, under the target's name or a work name.
        const QStringList files = {QStringLiteral("t.backup_20250201_0930.vexa"), QStringLiteral("t.vexa"),
                                   QStringLiteral("whole.bin")};
        EXPECT_EQ(QDir(FFolder.Path()).entryList(QDir::Hidden | QDir::Files, QDir::Name), files);

        // Opening the copy tells the user in the program's words.
        SetLangTexts({{5200, QStringLiteral("Copy %s is incomplete")}});
        TDatabase other;
        QString name = cut;
        TPromptAnswerer answers;
        EXPECT_FALSE(other.Open(name, QString(), false));
        // Done before the assertions: a failing ASSERT leaves the test at once, and the replaced
        // texts would stay in force for the tests after it.
        ClearLangTexts();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("Copy %1 is incomplete\n\n").arg(cut)))
            << answers.Calls()[0].Text.toStdString();
        EXPECT_TRUE(answers.Calls()[0].Text.contains(db->RestoreErrors().first()));
        // Opening a copy restores it under this name, so a failed restore must not leave a file
        // there that looks like a database.
        EXPECT_FALSE(QFileInfo::exists(FFolder.File(QStringLiteral("t_restored.vexa"))));
    }
    EXPECT_EQ(Rows(*db), 50);
}

TEST_F(MaintenanceTest, aGarbageBackupLeavesNoTargetAndTheDatabaseUntouched) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    const QString garbage = FFolder.File(QStringLiteral("garbage.backup_20250201_0930.vexa"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 20000 bytes without any backup structure, so the restore fails at the start, unlike the
        // cut copies, which begin correctly.
        f.write(QByteArray(20000, 'g'));
    }
    const QString target = FFolder.File(QStringLiteral("target.vexa"));
    bool restored = true;
    QString message;
    try {
        restored = db->RestoreFromFile(garbage, target);
    } catch (const EIBError& e) {
        restored = false;
        // Kept for the second half of the test, which expects the prompt to carry exactly this
        // text.
        message = e.Message();
    }
    EXPECT_FALSE(restored);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(Rows(*db), 50);

    // Opening the garbage copy says so in the program's words, the
    // engine's message after them, and opens nothing.
    SetLangTexts({{5200, QStringLiteral("Copy %s is damaged")}});
    TDatabase other;
    QString name = garbage;
    TPromptAnswerer answers;
    EXPECT_FALSE(other.Open(name, QString(), false));
    ClearLangTexts();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Copy %1 is damaged\n\n%2").arg(garbage, message));
    // A successful open of a copy changes the name to that of the restored file; after a failure
    // it has to stay as it was given.
    EXPECT_EQ(name, garbage);
    EXPECT_FALSE(QFileInfo::exists(FFolder.File(QStringLiteral("garbage_restored.vexa"))));
}

TEST_F(MaintenanceTest, openingABackupCopyRestoresItUnderAFreeName) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("x.vexa"));
    const QString backup = FFolder.File(QStringLiteral("x.backup_20250201_0930.vexa"));
    {
        // The inner scope closes the source database before its copy is opened.
        auto db = OpenProgramDatabase(path);
        ASSERT_GT(db->BackupToFile(backup, TBackupOptions()), 0);
    }
    // The order is part of the test: the first pass takes x_restored.vexa, so the second finds the
    // name in use and moves on to the suffix -1.
    for (const QString& expected : {QStringLiteral("x_restored.vexa"), QStringLiteral("x_restored-1.vexa")}) {
        TDatabase db;
        QString name = backup;
        ASSERT_TRUE(db.Open(name, QString(), false));
        // Open gives the path of the restored file back through its argument, so the caller goes
        // on with the database and not with the copy.
        EXPECT_EQ(name, FFolder.File(expected));
        EXPECT_EQ(Rows(db), 50);
        db.Close();
    }
}

// Replaces one output line of the services manager with a line of the test's.
class TInjectedLine : public TGDSLibraryDecorator {
public:
    TInjectedLine(IGDSLibraryPtr inner, QByteArray line)
        : TGDSLibraryDecorator(std::move(inner)), FLine(std::move(line)) {}
    ISC_STATUS isc_service_query(ISC_STATUS* status, isc_svc_handle* handle, isc_resv_handle* reserved,
                                 unsigned short sendLength, const ISC_SCHAR* send, unsigned short itemsLength,
                                 const ISC_SCHAR* items, unsigned short bufferLength,
                                 ISC_SCHAR* buffer) override {
        // The real call is made first, so the service goes on as usual and just the text of one
        // answer is exchanged.
        const ISC_STATUS r = TGDSLibraryDecorator::isc_service_query(
            status, handle, reserved, sendLength, send, itemsLength, items, bufferLength, buffer);
        // The counter stands last in the condition, so only successful queries for a single line
        // raise it. It runs over the whole life of the object, so a test needs a new one for each
        // run it wants to change.
        if (r == 0 && itemsLength == 1 && items[0] == '>' && ++FSeen == 3) {
            // An answer is the item code, the length in two bytes with the low one first, the
            // text, and an end mark. The 28 characters of "gbak: ERROR:injected failure" give the
            // bytes 0x1C and 0, text at 3 to 30 and the end mark at 31. The line must fit the
            // caller's buffer, as its size is not looked at here.
            buffer[0] = '>';
            buffer[1] = char(FLine.size() & 0xFF);
            buffer[2] = char(FLine.size() >> 8);
            std::copy(FLine.begin(), FLine.end(), buffer + 3);
            buffer[3 + FLine.size()] = 1;
        }
        return r;
    }

private:
    QByteArray FLine;
    int FSeen = 0;
};

// Answers a line query of the services manager as a busy server may: first
// "nothing ready yet", then a line of the test's in two pieces, the first
// marked truncated; the server's own output follows unchanged.
class TPiecedLine : public TGDSLibraryDecorator {
public:
    TPiecedLine(IGDSLibraryPtr inner, QByteArray line) : TGDSLibraryDecorator(std::move(inner)), FLine(std::move(line)) {}
    ISC_STATUS isc_service_query(ISC_STATUS* status, isc_svc_handle* handle, isc_resv_handle* reserved,
                                 unsigned short sendLength, const ISC_SCHAR* send, unsigned short itemsLength,
                                 const ISC_SCHAR* items, unsigned short bufferLength,
                                 ISC_SCHAR* buffer) override {
        // The first three line queries are answered here without asking the server, so none of its
        // own lines is lost; from the fourth on the calls go through.
        if (itemsLength == 1 && items[0] == '>' && FStep < 3) {
            const qsizetype half = FLine.size() / 2;
            // "gbak:a line in two pieces" has 25 characters and is split into the 12 of "gbak:a
            // line " and the 13 of "in two pieces". The text of the first answer is empty.
            const QByteArray piece = FStep == 0 ? QByteArray() : FStep == 1 ? FLine.left(half) : FLine.mid(half);
            // The mark after the text is what tells the answers apart. A reader that went by the
            // empty text alone would take the first one for the end of the output and miss the
            // line that follows.
            const char after = FStep == 0 ? char(isc_info_data_not_ready) : FStep == 1 ? char(isc_info_truncated)
                                                                                     : char(isc_info_end);
            ++FStep;
            buffer[0] = '>';
            buffer[1] = char(piece.size() & 0xFF);
            buffer[2] = char(piece.size() >> 8);
            std::copy(piece.begin(), piece.end(), buffer + 3);
            buffer[3 + piece.size()] = after;
            // As the real library is not called, the status has to be set to success here;
            // otherwise the caller would read whatever an earlier call left in it.
            status[0] = 1;
            status[1] = 0;
            return 0;
        }
        // Queries for other items go straight to the server, even during the first three steps.
        return TGDSLibraryDecorator::isc_service_query(status, handle, reserved, sendLength, send, itemsLength,
                                                       items, bufferLength, buffer);
    }

private:
    QByteArray FLine;
    int FStep = 0;
};

TEST_F(MaintenanceTest, aLineInPiecesAndAnAnswerNotReadyYetAreReadAsOneLine) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    for (const bool error : {false, true}) {
        const QByteArray line = error ? "gbak: ERROR:injected in pieces" : "gbak:a line in two pieces";
        // The wrapper is built round the library in use, and the previous one is kept so that it
        // can be put back. A new wrapper for each pass starts again at step 0.
        IGDSLibraryPtr previous = SetClientLibraryForTesting(std::make_shared<TPiecedLine>(ClientLibrary(), line));
        const QString backup = FFolder.File(QStringLiteral("pieces.vexa"));
        const qint64 size = db->BackupToFile(backup, TBackupOptions());
        // Put back before anything is checked, so that later calls on the database reach the real
        // library.
        SetClientLibraryForTesting(previous);
        // Joined again, the error line is seen at its beginning.
        EXPECT_EQ(size == -1, error) << line.constData();
        EXPECT_EQ(QFileInfo::exists(backup), !error);
        QFile::remove(backup);
    }
}

TEST_F(MaintenanceTest, anErrorLineFailsTheBackupOnlyAtTheBeginningOfTheLine) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    struct Case {
        QByteArray line;
        bool fails;
    };
    // The failing case comes first, so the second one also shows that a good backup clears the
    // setting and the notice the first has left.
    const std::vector<Case> cases = {{"gbak: ERROR:injected failure", true},
                                     {"gbak:writing data for note gbak: ERROR: inside", false}};
    for (const Case& c : cases) {
        IGDSLibraryPtr previous =
            SetClientLibraryForTesting(std::make_shared<TInjectedLine>(ClientLibrary(), c.line));
        const QString backup = FFolder.File(QStringLiteral("lines.vexa"));
        const qint64 size = db->BackupToFile(backup, TBackupOptions());
        SetClientLibraryForTesting(previous);
        EXPECT_EQ(size == -1, c.fails) << c.line.constData();
        EXPECT_EQ(Settings::Backup::Error.Get(), c.fails);
        EXPECT_EQ(BackupFailureNotice.load(), c.fails);
        EXPECT_EQ(QFileInfo::exists(backup), !c.fails);
        QFile::remove(backup);
    }

    // A restore that reports an error line leaves no half-restored target.
    const QString backup = FFolder.File(QStringLiteral("good.vexa"));
    ASSERT_GT(db->BackupToFile(backup, TBackupOptions()), 0);
    IGDSLibraryPtr previous =
        SetClientLibraryForTesting(std::make_shared<TInjectedLine>(ClientLibrary(), "gbak: ERROR:injected"));
    const QString target = FFolder.File(QStringLiteral("target.vexa"));
    // An error line makes the restore answer false without an exception, although the engine
    // itself finished the work; the target therefore has to be removed by the restore and not by
    // the engine.
    const bool restored = db->RestoreFromFile(backup, target);
    SetClientLibraryForTesting(previous);
    EXPECT_FALSE(restored);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// --- Optimisation ----------------------------------------------------------------

TEST_F(MaintenanceTest, compressReplacesTheFileAndKeepsTheData) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.fdb"));
    // Group read is added, so the rights differ from the owner-only ones that a restored file
    // gets. Without it the test could not tell whether the swap carries them over.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    auto db = OpenProgramDatabase(path);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    db->Compress(TBackupOptions());
    EXPECT_TRUE(db->Connected());
    EXPECT_FALSE(db->Locked());
    EXPECT_FALSE(Settings::Backup::Error.Get());
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.fdb")});
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A new inode shows that another file has taken the place of the old one and that it was not
    // rewritten where it stood.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
    EXPECT_EQ(Rows(*db), 50);
    EXPECT_EQ(db->DatabaseName(), path);
}

TEST_F(MaintenanceTest, compressKeepsAFileInUseAndAUsersOwnRestoredFile) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    // Has the name that opening a copy of test.vexa would restore to, so the optimisation must not
    // use it for its own intermediate file.
    const QString own = FFolder.File(QStringLiteral("test_restored.vexa"));
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    auto db = OpenProgramDatabase(path);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        // A second attachment from outside the database object. While it exists the file must not
        // be swapped, or this connection would go on working in a file that no longer has a name.
        TDB second;
        second.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        second.Open(path);
        db->Compress(TBackupOptions());
        EXPECT_EQ(Rows(second), 50);
        second.Close();
    }
    EXPECT_TRUE(db->Connected());
    EXPECT_FALSE(db->Locked());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The same inode as before: the optimisation gave up the swap and connected again to the
    // original file.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(FolderFiles(),
              (QStringList{QStringLiteral("test.vexa"), QStringLiteral("test_restored.vexa")}));
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The name alone would not show it if the user's file had been overwritten, so the content is
    // compared as well.
    EXPECT_EQ(f.readAll(), QByteArray("mine"));

    // Without the other attachment the swap goes through; the user's file stays.
    db->Compress(TBackupOptions());
    struct stat swapped {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &swapped), 0);
    EXPECT_NE(before.st_ino, swapped.st_ino);
    EXPECT_EQ(FolderFiles(),
              (QStringList{QStringLiteral("test.vexa"), QStringLiteral("test_restored.vexa")}));
    EXPECT_EQ(Rows(*db), 50);
}

TEST_F(MaintenanceTest, compressDoesNothingWhenTheUserCancelsTheFreeSpaceQuestion) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    // A sparse tail makes the file larger than any free space here.
    const qint64 size = QFileInfo(path).size();
    // 1 << 42 bytes are 4 TiB. The added part is a hole, so it takes no room on the disk, but the
    // size reported for the file makes the free space look too small.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(1) << 42), 0);
    TPromptAnswerer answers;
    answers.AnswerCancel();
    db->Compress(TBackupOptions());
    // The queued answer has been used, which proves that the question was really asked and that
    // the run did not end for another reason.
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_EQ(Rows(*db), 50);
    db->Close();
    // The tail is cut off after the close, so the size does not change under an open connection.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
}

TEST_F(MaintenanceTest, aCancelDuringTheOptimisationBackupKeepsTheDatabaseAsItWas) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    int seen = 0;
    db->OnBackupLine = [&](const QString&) {
        if (++seen == 1) FindStatus(StatusThreadID())->Cancel = true;
    };
    ShowStatus(QString(), QStringLiteral("optimise"), true);
    // A cancel is the user's choice, not a failure to report.
    EXPECT_NO_THROW(db->Compress(TBackupOptions()));
    // Read before HideStatus, which ends the status that holds the answer.
    const bool cancelled = StatusCancelled();
    HideStatus();
    // The handler refers to the local counter, so it is taken off as soon as the run it was meant
    // for is over.
    db->OnBackupLine = nullptr;
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(db->Connected());
    EXPECT_FALSE(db->Locked());
    EXPECT_FALSE(Settings::Backup::Error.Get());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_EQ(Rows(*db), 50);
}

// --- Check and repair ------------------------------------------------------------

TEST_F(MaintenanceTest, theCheckReportsTheDamagedPages) {
    const QString path = CopyOf(Fixtures().Damaged, QStringLiteral("damaged.vexa"));
    TIBValidationService service;
    service.SetLoginPrompt(false);
    service.SetParams({QStringLiteral("user_name=SYSDBA")});
    service.SetDatabaseName(path);
    service.Options = CheckValidateOptions();
    service.Attach();
    QString findings;
    // The findings may come as lines or as the text of the exception, so both are gathered into
    // one string before it is looked at.
    try {
        service.ServiceStart();
        while (!service.Eof())
            findings += service.GetNextLine();
    } catch (const EIBError& e) {
        findings += e.Message();
    }
    // The engine reports its findings as the error of the run, which ends
    // the attachment; on a loaded machine that error may carry the summary
    // header without its count lines.
    EXPECT_TRUE(findings.contains(QStringLiteral("Number of data page errors\t: 3")) ||
                findings.trimmed() == QStringLiteral("Summary of validation errors"))
        << findings.toStdString();

    TDatabase db;
    db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    // Only the path and the login are set, and the database is not opened: the check attaches to
    // the services manager by itself. Opening a damaged file would bring up the repair question
    // instead.
    db.DB()->SetDatabaseName(path);
    EXPECT_FALSE(db.Validate(CheckValidateOptions()));
    TDatabase sound;
    sound.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    sound.DB()->SetDatabaseName(CopyOf(Fixtures().Sound, QStringLiteral("sound.vexa")));
    EXPECT_TRUE(sound.Validate(CheckValidateOptions()));
}

TEST_F(MaintenanceTest, anAttachmentCountsErrorsApartFromWarnings) {
    // The counts the check falls back on when the summary comes without them.
    const QStringList login{QStringLiteral("user_name=SYSDBA")};
    const QString orphans = CopyOf(Fixtures().Sound, QStringLiteral("orphans.vexa"));
    // Creating, filling and dropping a table leaves free pages in the file, which MakeOrphanPage
    // needs. The 3000 rows of 400 characters come to about 1.2 MB, close to 300 pages of 4096
    // bytes.
    MaintTestExec(orphans, QStringLiteral("create table SPARE (TXT varchar(400))"));
    MaintTestExec(orphans, QStringLiteral("execute block as declare i integer = 0; begin while (i < 3000) do begin "
                                          "insert into SPARE values (rpad(:i, 400, 'kq7w')); i = i + 1; end end"));
    MaintTestExec(orphans, QStringLiteral("drop table SPARE"));
    ASSERT_GT(MakeOrphanPage(orphans), 1);
    struct Case {
        QString path;
        bool errors;
        bool warnings;
    };
    const std::vector<Case> cases = {
        {CopyOf(Fixtures().Sound, QStringLiteral("sound.vexa")), false, false},
        {CopyOf(Fixtures().Damaged, QStringLiteral("damaged.vexa")), true, false},
        {orphans, false, true},
    };
    for (const Case& c : cases) {
        TValidationFindings found;
        // Starts from a value no count can have, so a field the function did not fill in is
        // noticed by the checks for at least 0.
        found.Errors = found.Warnings = -1;
        ASSERT_TRUE(CountValidationFindings(login, c.path, CheckValidateOptions(), found)) << c.path.toStdString();
        EXPECT_EQ(found.Errors > 0, c.errors) << c.path.toStdString() << " errors " << found.Errors;
        EXPECT_EQ(found.Warnings > 0, c.warnings) << c.path.toStdString() << " warnings " << found.Warnings;
        EXPECT_GE(found.Errors, 0);
        EXPECT_GE(found.Warnings, 0);
    }
    // The check changed nothing: the damaged copy is still damaged.
    TValidationFindings again;
    ASSERT_TRUE(CountValidationFindings(login, cases[1].path, CheckValidateOptions(), again));
    EXPECT_GT(again.Errors, 0);
    // A file that is not there is told apart from a sound one.
    TValidationFindings missing;
    // False means that no check took place. Zero findings with true is the answer for a sound
    // file, and the caller must be able to tell the two apart.
    EXPECT_FALSE(CountValidationFindings(login, FFolder.File(QStringLiteral("none.vexa")), CheckValidateOptions(),
                                         missing));
}

TEST_F(MaintenanceTest, aDamagedFileIsRepairedAtOpenWhenTheUserAgrees) {
    const QString path = CopyOf(Fixtures().Damaged, QStringLiteral("damaged.vexa"));
    // Stands for a program that did not close its file properly, which is what makes the open
    // check it.
    Settings::Files::FileClosed.Set(false);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    // Taken before the open, since the repair may run past a full minute. The copy then bears
    // either the minute of the start or that of the end, and the test accepts both.
    const QDateTime started = QDateTime::currentDateTime();
    TDatabase db;
    ASSERT_TRUE(db.Open(path, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
    EXPECT_TRUE(db.Connected());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(2608));
    EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(82));
    // The copy of the damaged file, named by the minute of the repair.
    QStringList copies;
    for (const QDateTime& t : {started, QDateTime::currentDateTime()})
        copies << QStringLiteral("damaged.backup_repair_") + t.toString(QStringLiteral("yyyyMMdd_HHmm")) +
                      QStringLiteral(".vexa.bak");
    EXPECT_TRUE(QFileInfo::exists(FFolder.File(copies[0])) || QFileInfo::exists(FFolder.File(copies[1])));
    const qint32 rows = Rows(db);
    // The bounds are 18000 and 20000 rows. The repair may lose the rows of the three damaged
    // pages, fewer than a hundred, but it must not throw away the table or add to it.
    EXPECT_GT(rows, DamagedRows * 9 / 10);
    EXPECT_LE(rows, DamagedRows);
    db.Close();
    // A fresh object checks the repaired file after it was closed, so the result does not rest on
    // anything the repairing one remembers.
    TDatabase check;
    check.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    check.DB()->SetDatabaseName(path);
    EXPECT_TRUE(check.Validate(CheckValidateOptions()));
}

TEST_F(MaintenanceTest, declinedRepairFailsTheOpenWithoutACopy) {
    const QString path = CopyOf(Fixtures().Damaged, QStringLiteral("damaged.vexa"));
    // FileClosed is still true from SetUp, so here the remembered backup failure alone leads to
    // the check.
    Settings::Backup::Error.Set(true);
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    TDatabase db;
    EXPECT_FALSE(db.Open(path, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(answers.Calls().size(), 1);
    // The copy belongs to the repair, so it is made after the user agrees; a refusal leaves the
    // folder as it was.
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("damaged.vexa")});
}

// Numbers on lines that speak of warnings are added up apart from those on lines that speak of
// errors. Text that cannot be placed counts as one error, so a doubtful answer leads to a question
// and does not pass as sound.
TEST(ValidationFindings, warningsAreToldFromErrors) {
    // Lines as the engine's validation summary writes them.
    struct Case {
        const char* output;
        int errors;
        int warnings;
    };
    // The third case with counts adds up 1 + 4 = 5 warnings. The separator before the number also
    // varies, with a tab in some lines and a blank in another.
    const std::vector<Case> cases = {
        {"", 0, 0},
        {"Summary of validation errors\r\n\r\n\tNumber of database page warnings\t: 2\r\n", 0, 2},
        {"Summary of validation errors\r\n\tNumber of inventory page warnings\t: 1\r\n", 0, 1},
        {"Summary of validation errors\r\n\tNumber of record level warnings\t: 1\r\n"
         "\tNumber of database page warnings\t: 4\r\n",
         0, 5},
        {"Summary of validation errors\r\n\r\n\tNumber of data page errors\t: 3\r\n", 3, 0},
        {"Summary of validation errors\r\n\tNumber of database page errors\t: 1\r\n"
         "\tNumber of database page warnings\t: 7\r\n",
         1, 7},
        {"Summary of validation errors\r\n\tNumber of transaction page errors : 2\r\n", 2, 0},
        // The header whose counts did not come: nothing tells they are warnings.
        {"Summary of validation errors\r\n", 1, 0},
        // A finding the reader does not know.
        {"Index 1 is corrupt on page 120 level 0: bad node\r\n", 1, 0},
    };
    for (const Case& c : cases) {
        const TValidationFindings f = ReadValidationFindings(QString::fromLatin1(c.output));
        EXPECT_EQ(f.Errors, c.errors) << c.output;
        EXPECT_EQ(f.Warnings, c.warnings) << c.output;
    }
}

TEST_F(MaintenanceTest, orphanPagesAloneAskNothingAtOpen) {
    // Pages freed by a dropped table, one of them marked used again.
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("orphans.vexa"));
    MaintTestExec(path, QStringLiteral("create table SPARE (TXT varchar(400))"));
    MaintTestExec(path, QStringLiteral("execute block as declare i integer = 0; begin while (i < 3000) do begin "
                                       "insert into SPARE values (rpad(:i, 400, 'kq7w')); i = i + 1; end end"));
    MaintTestExec(path, QStringLiteral("drop table SPARE"));
    ASSERT_GT(MakeOrphanPage(path), 1);
    TDatabase check;
    check.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    check.DB()->SetDatabaseName(path);
    // The orphan page is a warning, and warnings alone still let the file pass as sound.
    EXPECT_TRUE(check.Validate(CheckValidateOptions()));

    // The start after an unclean end checks the file and asks nothing.
    Settings::Files::FileClosed.Set(false);
    TPromptAnswerer answers;
    TDatabase db;
    ASSERT_TRUE(db.Open(path, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
    EXPECT_TRUE(db.Connected());
    // The repair question depends on errors, not on whether the check found anything at all; pages
    // nobody points to cost room but no data.
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("orphans.vexa")});
    db.Close();

    // Errors beside warnings still ask.
    const QString broken = CopyOf(Fixtures().Damaged, QStringLiteral("damaged.vexa"));
    // Puts a warning beside the errors if the file has a free page. The question has to come
    // either way, so the result is not checked.
    MakeOrphanPage(broken);
    TPromptAnswerer declined;
    declined.AnswerButton(IDNO);
    TDatabase damaged;
    EXPECT_FALSE(damaged.Open(broken, QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
    ASSERT_EQ(declined.Calls().size(), 1);
    EXPECT_EQ(declined.Calls()[0].Text, GetLangStr(2608));
}

TEST_F(MaintenanceTest, withoutTheServicesManagerTheCheckAnswersSoundWithoutAQuestion) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    auto failing = std::make_shared<vexatest::TCountingLibrary>(ClientLibrary());
    failing->Fail = [](const char* entry, ISC_STATUS* status) -> ISC_STATUS {
        // Just the attachment to the services manager fails; 0 lets the other calls through, so
        // the open database stays usable.
        if (std::string(entry) != "isc_service_attach") return 0;
        // A status vector as the engine writes it: the mark for an error code, the code itself,
        // and 0 as the end.
        status[0] = 1;
        status[1] = isc_network_error_code;
        status[2] = 0;
        return status[1];
    };
    IGDSLibraryPtr previous = SetClientLibraryForTesting(failing);
    TPromptAnswerer answers;
    const bool result = db->CheckError();
    SetClientLibraryForTesting(previous);
    // A check that could not be run says nothing about the file, so it must neither alarm the user
    // nor stop the program.
    EXPECT_TRUE(result);
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_TRUE(db->Connected());
    // Without this the test would also pass if the check had not tried the services manager at
    // all.
    EXPECT_GE(failing->Count("isc_service_attach"), 1);
}

// --- Scheduled backups -----------------------------------------------------------

TEST(BackupSchedule, aBackupIsDueStrictlyAfterTheInterval) {
    const TDateTime now = TDateTime::Encode(2025, 2, 1, 9, 30);
    struct Case {
        TDateTime last;
        int hours;
        bool due;
    };
    // Dates count in days, so 1.0 / 86400.0 is one second: exactly 24 hours is not yet due, one
    // second more is. An interval of -5 is not due after half an hour, so a setting below one does
    // not mean a backup at each look. A last time of 0 is due, as no backup was made yet.
    const std::vector<Case> cases = {
        {now - 1.0, 24, false},
        {now - 1.0 - 1.0 / 86400.0, 24, true},
        {now - 2.0 / 24.0, 2, false},
        {now - 2.0 / 24.0 - 1.0 / 86400.0, 2, true},
        {now - 1.5 / 24.0, 0, true},
        {now - 0.5 / 24.0, -5, false},
        {0, 24, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupDue(now, c.last, c.hours), c.due) << c.hours;
    // The name is built from the folder, the database's name without its extension, and the time
    // to the minute. The copy ends in .vexa even if the database is an .fdb file.
    EXPECT_EQ(BackupFileName(QStringLiteral("/b/"), QStringLiteral("/d/test.fdb"), now),
              QStringLiteral("/b/test.backup_20250201_0930.vexa"));
}

TEST_F(MaintenanceTest, aRunKeepsTheNewestCopiesOfThisDatabaseOnly) {
    // The asterisk is an ordinary character in this file name but a wildcard in a pattern. If it
    // were used as a pattern, teXst.backup_20190101_0000.vexa would match and, as the oldest, be
    // deleted.
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("te*st.vexa"));
    const QStringList old = {
        QStringLiteral("te*st.backup_20200101_0000.vexa"), QStringLiteral("te*st.backup_20200102_0000.vexa"),
        QStringLiteral("te*st.backup_20200103_0000.vexa"), QStringLiteral("te*st.backup_20200104_0000.vexa"),
        QStringLiteral("te*st.backup_optimization.vexa"),  QStringLiteral("teXst.backup_20190101_0000.vexa"),
        QStringLiteral("te*st.backup_20190101_0000.txt"),
        // Another database's: file names differ by case alone.
        QStringLiteral("TE*ST.backup_20200101_0000.vexa")};
    // Made after the open, which takes an optimisation's leftover copy away.
    auto db = OpenProgramDatabase(path);
    for (const QString& name : old) {
        QFile f(FFolder.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("copy");
    }
    // An empty copy, as a killed backup of an older program left one: not
    // counted (it would push out the newest whole one), and removed.
    {
        QFile f(FFolder.File(QStringLiteral("te*st.backup_20200105_0000.vexa")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    db->Backup();
    // The run records its own time in BackupLast, so the name can be worked out from it even if
    // the minute changed meanwhile.
    const QString made = QFileInfo(BackupFileName(FFolder.Path() + u'/', path, db->BackupLast())).fileName();
    // With Copies at 3, the new copy, 20200104 and the optimisation copy remain, and 20200101 to
    // 20200103 are gone, as is the empty file. The .txt file, teXst and TE*ST do not belong to
    // this database's copies.
    EXPECT_EQ(FolderFiles(),
              (QStringList{QStringLiteral("TE*ST.backup_20200101_0000.vexa"),
                           QStringLiteral("te*st.backup_20190101_0000.txt"),
                           QStringLiteral("te*st.backup_20200104_0000.vexa"), made,
                           QStringLiteral("te*st.backup_optimization.vexa"), QStringLiteral("te*st.vexa"),
                           QStringLiteral("teXst.backup_20190101_0000.vexa")}));
    EXPECT_EQ(db->BackupSize(), QFileInfo(FFolder.File(made)).size());
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupSize")), QString::number(db->BackupSize()));
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupType")), QStringLiteral("0"));

    // Fewer than one copy counts as one, and a run never deletes its own.
    Settings::Backup::Copies.Set(0);
    // May fall into the same minute as the run before and then has the same name, so the test
    // looks for the name of this run and makes no claim about the earlier one.
    db->Backup();
    const QString again = QFileInfo(BackupFileName(FFolder.Path() + u'/', path, db->BackupLast())).fileName();
    EXPECT_TRUE(QFileInfo::exists(FFolder.File(again)));
    EXPECT_TRUE(QFileInfo::exists(FFolder.File(QStringLiteral("te*st.backup_optimization.vexa"))));
    EXPECT_FALSE(QFileInfo::exists(FFolder.File(QStringLiteral("te*st.backup_20200104_0000.vexa"))));
    EXPECT_TRUE(QFileInfo::exists(FFolder.File(QStringLiteral("TE*ST.backup_20200101_0000.vexa"))));
}

TEST_F(MaintenanceTest, backUpNowWithoutKeptCopiesMakesAndDeletesTheFile) {
    UIValues::Backup::FolderType.Set(-1);
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    // Atomic, since the callback comes from the backup's own thread while the test waits on this
    // one.
    std::atomic<int> lines{0};
    db->OnBackupLine = [&](const QString&) { ++lines; };
    // Makes the scheduled start below not due, so that the thread started afterwards can come only
    // from the call with true.
    db->SetBackupLast(TDateTime::Now());
    db->CheckStartBackup(false);
    EXPECT_EQ(db->BackupThreadID(), 0u);
    db->CheckStartBackup(true);
    EXPECT_NE(db->BackupThreadID(), 0u);
    // Asked again while a run is in progress; the wait below still has to see the thread ID go
    // back to 0.
    db->CheckStartBackup(true);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return db->BackupThreadID() == 0; }, 60000));
    EXPECT_GT(lines.load(), 0);
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupType")), QStringLiteral("-1"));
    // No copy is kept, so there is no size to record, and -1 stands in its place.
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupSize")), QStringLiteral("-1"));
}

TEST_F(MaintenanceTest, aCancelledRunDeletesItsFileAndRecordsMinusTwo) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    std::atomic<bool> cancelled{false};
    db->OnBackupLine = [&](const QString&) {
        // Repeats the request with each line until CancelBackup reports success, and then leaves
        // it alone.
        if (!cancelled) cancelled = db->CancelBackup();
    };
    // Two days back is past the 24 hours set in SetUp, so the run starts by the schedule and
    // without being forced.
    db->SetBackupLast(TDateTime::Now() - 2.0);
    db->CheckStartBackup(false);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return db->BackupThreadID() == 0; }, 60000));
    EXPECT_TRUE(cancelled.load());
    // -2 is kept for a cancelled run, apart from the -1 of a failed one, so the two can be told
    // apart later.
    EXPECT_EQ(db->BackupSize(), -2);
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupSize")), QStringLiteral("-2"));
}

TEST_F(MaintenanceTest, aCancelledRunKeepsACopyMadeEarlierInTheSameMinute) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    // Copies under the names this run may take (its minute and the few after
    // it), as a run made a moment before would have left one.
    const TDateTime now = TDateTime::Now();
    QStringList earlier;
    // 1440 minutes make a day, so the loop covers six names: a test begun at 09:58 prepares 09:58
    // to 10:03. Whichever minute the run falls into, its name is taken already.
    for (int minute = 0; minute <= 5; ++minute) {
        const QString name = BackupFileName(FFolder.Path() + u'/', path, TDateTime(now.Value() + minute / 1440.0));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier copy");
        earlier << QFileInfo(name).fileName();
    }
    // Backup is called directly on this thread and the test shows no status itself, so the handler
    // relies on the one the run puts up.
    db->OnBackupLine = [&](const QString&) { FindStatus(StatusThreadID())->Cancel = true; };
    db->Backup();
    db->OnBackupLine = nullptr;
    EXPECT_EQ(db->BackupSize(), -2);
    earlier << QStringLiteral("test.vexa");
    earlier.sort();
    EXPECT_EQ(FolderFiles().join(u' ').toStdString(), earlier.join(u' ').toStdString());
    // After sorting, the names with "test.backup_" come before "test.vexa", so the first six are
    // the copies and the database is left out.
    for (const QString& name : earlier.mid(0, 6)) {
        QFile f(FFolder.File(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The names alone would not show it if the cancelled run had written over a copy, so the
        // content is compared.
        EXPECT_EQ(f.readAll(), QByteArray("an earlier copy")) << name.toStdString();
    }
}

TEST_F(MaintenanceTest, offlineWithAnUploadTargetDoesNothing) {
    Settings::Backup::OnlineType.Set(1);
    OfflineMode = true;
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    const TDateTime last = db->BackupLast();
    db->Backup();
    // The time of the last backup must stay as it was, or the skipped run would count as made and
    // the next one would come an interval too late.
    EXPECT_EQ(db->BackupLast(), last);
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_TRUE(Param2Of(path, QStringLiteral("BackupType")).isEmpty());
}

TEST_F(MaintenanceTest, aChosenFolderThatIsNotSetFailsTheRun) {
    UIValues::Backup::FolderType.Set(1);
    UIValues::Backup::Folder.Set(QString());
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    db->Backup();
    EXPECT_TRUE(Settings::Backup::Error.Get());
    // The failure is recorded like any other, with the setting, the size -1 and the type of folder
    // that was asked for, and the copy is not quietly put somewhere else.
    EXPECT_EQ(db->BackupSize(), -1);
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("test.vexa")});
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupType")), QStringLiteral("1"));
}

TEST_F(MaintenanceTest, theStateIsWrittenThroughAConnectionOfItsOwn) {
    const QString path = CopyOf(Fixtures().Sound, QStringLiteral("test.vexa"));
    auto db = OpenProgramDatabase(path);
    db->SetBackupLast(TDateTime::Encode(2020, 1, 1, 1, 0));
    db->SetBackupSizeValue(12345);
    db->WriteBackupState(3);
    // The time is stored as whole minutes since the start of 2020, so one o'clock on 1 January
    // 2020 gives 60. The new open at the end turns it back into the same time.
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupLast")), QStringLiteral("60"));
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupSize")), QStringLiteral("12345"));
    EXPECT_EQ(Param2Of(path, QStringLiteral("BackupType")), QStringLiteral("3"));
    db->Close();
    // A new object has none of the values set above, so what it reports must come from the file.
    auto again = OpenProgramDatabase(path);
    EXPECT_EQ(again->BackupLast(), TDateTime::Encode(2020, 1, 1, 1, 0));
    EXPECT_EQ(again->BackupSize(), 12345);
}

} // namespace
TEST_F(MaintenanceTest, eachKindOfDamagedFileIsToldInTheProgramsWords) {
    SetLangTexts({{5208, QStringLiteral("empty %s")}, {5209, QStringLiteral("cut %s")},
                  {5210, QStringLiteral("no database %s")}});
    QFile sound(Fixtures().Sound);
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    const QByteArray whole = sound.readAll();
    // Keeps the full size and changes just the first byte, so the file cannot be taken for a cut
    // one; the wrong page type alone has to give it away.
    QByteArray header = whole;
    header[0] = 9; // the header page's type
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* words;
    };
    // The text case comes to 33 * 200 = 6600 bytes, more than one page of 4096, so it is refused
    // for what it holds and not for being short. The first page alone is a valid header without
    // the pages it speaks of, hence "cut".
    const std::vector<Case> cases = {
        {"zero", QByteArray(), "empty"},
        {"half", whole.left(whole.size() / 2), "cut"},
        {"first page", whole.left(4096), "cut"},
        {"text", QByteArray("Dear diary,\nthis is no database.\n").repeated(200), "no database"},
        {"header", header, "no database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FFolder.File(QString::fromLatin1(c.name) + QStringLiteral(".vexa"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        TDatabase db;
        TPromptAnswerer answers;
        // A variable of its own, as Open takes the name by reference and may change it; path stays
        // as the value to compare with.
        QString name = path;
        EXPECT_FALSE(db.Open(name, QString(), false));
        ASSERT_EQ(answers.Calls().size(), 1u);
        const QString text = answers.Calls()[0].Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("%1 %2\n\n").arg(QLatin1String(c.words), path)))
            << text.toStdString();
        // A failed open must not write to the file, as the user may still want to have it rescued
        // by other means.
        EXPECT_EQ(QFileInfo(path).size(), c.bytes.size()) << "the file is left as it was";
    }
    ClearLangTexts();
}

TEST(OpenErrors, theEnginesMessagesOfDamagedFilesGetTheProgramsText) {
    SetLangTexts({{5208, QStringLiteral("empty %s")}, {5209, QStringLiteral("cut %s")},
                  {5210, QStringLiteral("no database %s")}, {5211, QStringLiteral("pages %s")},
                  {3325, QStringLiteral("lock")}});
    struct Case {
        const char* message;
        const char* expected; // empty: the message as it is
    };
    const QString file = QStringLiteral("/nowhere/x.vexa");
    // Three outcomes are covered: a known kind of damage gets the program's text with the engine's
    // message after a blank line, the lock error gets the program's text alone, and a message that
    // is not known comes back unchanged.
    const std::vector<Case> cases = {
        {"Missing crypt plugin, but page appears encrypted", "pages /nowhere/x.vexa"},
        {"file /nowhere/x.vexa is not a valid database", "no database /nowhere/x.vexa"},
        {"I/O error during \"read\" operation for file \"/nowhere/x.vexa\"", "cut /nowhere/x.vexa"},
        {"lock manager error", "lock"},
        {"arithmetic exception, numeric overflow", ""},
    };
    for (const Case& c : cases) {
        const QString message = QString::fromLatin1(c.message);
        const QString expected = QString::fromLatin1(c.expected);
        const QString text = TranslateOpenError(message, file);
        if (expected.isEmpty())
            EXPECT_EQ(text, message);
        else if (expected == QLatin1String("lock"))
            EXPECT_EQ(text, expected);
        else
            EXPECT_EQ(text, expected + QStringLiteral("\n\n") + message);
    }
    ClearLangTexts();
}
