// Files and folders: per-user folders from the environment, deleting trees
// and old files, unique, valid and temporary names, listing, and packing a
// log into a ZIP archive that is read back with libzip.

#include "core/platform/VexaError.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/UIValues.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

namespace {

// Creates missing parent folders, so tests can name files such as "sub/c.log" directly, and
// replaces earlier content. A failed ASSERT leaves only this helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Call this after the content is written, since a later write would renew the time. ReadWrite
// keeps the content, where WriteOnly would empty the file.
void SetModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// QFileInfo::exists follows links and reports false for one whose target is gone. The second test
// still sees such a link, so a link left behind is not taken for a deleted one.
bool Exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Sets or clears environment variables for one test and puts them back.
class EnvironmentTest : public ::testing::Test {
protected:
    // Passing nullopt unsets the variable, which is not the same as setting it to an empty text.
    // The old value is saved on the first call for a name only; later calls would otherwise save a
    // value set by the test itself.
    void Set(const char* name, const std::optional<QString>& value) {
        if (!FSaved.contains(name))
            FSaved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name))
                                                                : std::nullopt);
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    // Variables that were unset before the test are unset again rather than left empty.
    void TearDown() override {
        for (auto it = FSaved.cbegin(); it != FSaved.cend(); ++it)
            if (it.value())
                qputenv(it.key().constData(), it.value()->toUtf8());
            else
                qunsetenv(it.key().constData());
    }

private:
    // The value each changed variable had before the test; nullopt means it was not set.
    QHash<QByteArray, std::optional<QString>> FSaved;
};

TEST_F(EnvironmentTest, specialFoldersFollowTheXDGVariablesAndFallBackToHome) {
    struct Folder {
        TSpecialFolder Id;
        const char* Variable;
        const char* Default;
    } folders[] = {
        {sfRoamingAppData, "XDG_DATA_HOME", "/home/u/.local/share"},
        {sfConfig, "XDG_CONFIG_HOME", "/home/u/.config"},
        {sfCache, "XDG_CACHE_HOME", "/home/u/.cache"},
        {sfState, "XDG_STATE_HOME", "/home/u/.local/state"},
    };
    // In Home and Value, nullopt means the variable is unset. With neither a usable variable nor
    // an absolute home the result is empty, not a relative path.
    struct Case {
        std::optional<QString> Home;
        std::optional<QString> Value;
        QString Expected; // "=" stands for the folder's default under /home/u
    } cases[] = {
        {"/home/u", "/x/base/", "/x/base"},
        {"/home/u/", std::nullopt, "="},
        {"/home/u", "", "="},
        {"/home/u", "relative/base", "="}, // relative values are ignored
        {std::nullopt, "/x/base", "/x/base"},
        {std::nullopt, std::nullopt, ""},
        {"relative-home", std::nullopt, ""},
    };
    for (const Folder& f : folders)
        for (const Case& c : cases) {
            // Both variables are written in every round, so nothing is left over from the previous
            // case.
            Set("HOME", c.Home);
            Set(f.Variable, c.Value);
            // For sfCache, for example, "=" becomes "/home/u/.cache".
            const QString expected = c.Expected == "=" ? QString::fromUtf8(f.Default) : c.Expected;
            EXPECT_EQ(GetSpecialFolderPath(f.Id), expected)
                << f.Variable << " home=" << c.Home.value_or("<unset>").toStdString()
                << " value=" << c.Value.value_or("<unset>").toStdString();
        }
}

// The mask applies to folders as well: "old.log" goes with its e.txt, although that name does not
// match. "sub" does not match, so it stays but is searched.
TEST(DeleteFolderTreeTest, deletesMatchingEntriesAtEveryLevelAndRemovesLinksNotTargets) {
    vexatest::TempFolder outside;
    WriteFile(outside.File("target.log"));
    vexatest::TempFolder temp;
    const QString root = temp.File("tree");
    for (const char* name : {"a.log", "b.txt", "sub/c.log", "sub/d.txt", "old.log/e.txt", ".hidden.log"})
        WriteFile(root + u'/' + QString::fromUtf8(name));
    // Both links lead to target.log, one directly and one through its folder. Following either
    // while deleting would destroy the file outside the tree.
    ASSERT_TRUE(QFile::link(outside.File("target.log"), root + QStringLiteral("/link.log")));
    ASSERT_TRUE(QFile::link(outside.Path(), root + QStringLiteral("/sub/outside")));

    DeleteFolderTree(root, QStringLiteral("*.log"));

    // Exists is needed here: had the target been deleted instead of the link, QFileInfo::exists
    // would report the remaining link.log as gone.
    for (const char* gone : {"a.log", "sub/c.log", "old.log", "link.log", ".hidden.log"})
        EXPECT_FALSE(Exists(root + u'/' + QString::fromUtf8(gone))) << gone;
    for (const char* kept : {"b.txt", "sub/d.txt", "sub/outside"})
        EXPECT_TRUE(Exists(root + u'/' + QString::fromUtf8(kept))) << kept;
    EXPECT_TRUE(QFileInfo::exists(outside.File("target.log")));
}

TEST(DeleteFolderTreeTest, everythingMaskEmptiesTheFolderWithoutEnteringLinkedFolders) {
    vexatest::TempFolder outside;
    WriteFile(outside.File("keep/inner.txt"));
    vexatest::TempFolder temp;
    const QString root = temp.File("tree");
    // A name without a dot must also fall to "*.*".
    WriteFile(root + QStringLiteral("/noext"));
    WriteFile(root + QStringLiteral("/deep/er/x.dat"));
    ASSERT_TRUE(QFile::link(outside.File("keep"), root + QStringLiteral("/linked")));

    // The first round clears files, nested folders and the link. The second finds just the link
    // made at the end of the first, and the link made last is there for DeleteFolder to meet.
    for (const QString& mask : {QStringLiteral("*.*"), QStringLiteral("*")}) {
        DeleteFolderTree(root, mask);
        // Hidden and System make dot files and broken links count, so a leftover of that kind
        // cannot pass as an empty folder.
        EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            << mask.toStdString();
        EXPECT_TRUE(QFileInfo::exists(outside.File("keep/inner.txt")));
        ASSERT_TRUE(QFile::link(outside.File("keep"), root + QStringLiteral("/linked")));
    }
    EXPECT_TRUE(DeleteFolder(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(outside.File("keep/inner.txt")));
    // The folder is already gone, and that is reported as false.
    EXPECT_FALSE(DeleteFolder(root));
}

// The fixed date makes the limit independent of the clock. Ninety days before 15 June 2024 is 17
// March: a file from 00:00 that day stays, while one from 23:59:59 on 16 March, a second older,
// goes. Whole days count, not hours.
TEST(DeleteFilesInTest, keepsFilesUpToTheirLastDayAndDeletesOlderOnes) {
    vexatest::TempFolder temp;
    const QDate today(2024, 6, 15);
    struct Case {
        const char* Name;
        int DaysAgo;
        QTime Time;
        bool Kept;
    } cases[] = {
        {"fresh.log", 0, QTime(8, 0), true},
        {"day90-late.log", 90, QTime(23, 59, 59), true},
        {"day90-early.log", 90, QTime(0, 0), true},
        {"day91-late.log", 91, QTime(23, 59, 59), false},
        {"day91-early.log", 91, QTime(0, 0, 1), false},
        {".hidden-old", 200, QTime(12, 0), false},
    };
    // The time is set after writing, because writing would set it to now.
    for (const Case& c : cases) {
        WriteFile(temp.File(c.Name));
        SetModified(temp.File(c.Name), QDateTime(today.addDays(-c.DaysAgo), c.Time));
    }
    // At 300 days this file is far past the limit, so it can survive only because subfolders are
    // left alone.
    WriteFile(temp.File("olddir/inner.log"));
    SetModified(temp.File("olddir/inner.log"), QDateTime(today.addDays(-300), QTime(12, 0)));

    DeleteFilesIn(temp.Path(), 90, today);

    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(temp.File(c.Name)), c.Kept) << c.Name;
    EXPECT_TRUE(QFileInfo::exists(temp.File("olddir/inner.log"))) << "subfolders are not entered";
}

// A counter at the end of the name is taken off and counting starts again at 1. "report-1.pdf"
// therefore passes 1 and 2 and becomes "report-3.pdf", while "x-7-2.txt" becomes the lower but
// free "x-7-1.txt". In "a-b.txt" the last part is no number, so a counter is added.
TEST(UniqueFileNameTest, countsUpPastExistingNames) {
    struct Case {
        QStringList Existing;
        QString Name;
        QString Expected;
    } cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report-1.pdf"},
        {{"report.pdf", "report-1.pdf"}, "report.pdf", "report-2.pdf"},
        {{"report-1.pdf", "report-2.pdf"}, "report-1.pdf", "report-3.pdf"},
        {{"a-b.txt"}, "a-b.txt", "a-b-1.txt"},
        {{"v-0.txt"}, "v-0.txt", "v-0-1.txt"},     // 0 is no counter
        {{"x-7-2.txt"}, "x-7-2.txt", "x-7-1.txt"}, // the counter is the last part
        {{"notes"}, "notes", "notes-1"},
        {{"dir.d/log"}, "dir.d/log", "dir.d/log-1"}, // a dot in the folder is no extension
    };
    // Each case gets its own folder, since files of an earlier case would push the counter up.
    for (const Case& c : cases) {
        vexatest::TempFolder temp;
        for (const QString& name : c.Existing)
            WriteFile(temp.File(name));
        EXPECT_EQ(UniqueFileName(temp.File(c.Name)), temp.File(c.Expected)) << c.Name.toStdString();
    }
}

// Forty rounds of five characters make 200, so the cut to 150 takes effect. Each forbidden
// character becomes one underscore, which keeps the length.
TEST(FileNameTest, validFileNameCutsTo150AndReplacesForbiddenCharacters) {
    QString subject;
    for (int i = 0; i < 40; ++i)
        subject += QStringLiteral("ab/:c");
    const QString valid = ValidFileName(subject);
    EXPECT_EQ(valid.size(), 150);
    EXPECT_EQ(valid.left(10), QStringLiteral("ab__cab__c"));
    // The literal is split after \x1f because the following "b" is a hex digit and would be read
    // as part of the escape. The eleven characters between "a" and "b" become eleven underscores;
    // the blank and "ü" stay.
    EXPECT_EQ(ValidFileName(QStringLiteral("a\"*/:<>?\\|\t\x1f"
                                           "b ü.txt")),
              QStringLiteral("a___________b ü.txt"));
}

// A missing file gives -1, which keeps it apart from an empty one with 0.
TEST(FileNameTest, fileSizeOfMissingEmptyAndFilledFiles) {
    vexatest::TempFolder temp;
    WriteFile(temp.File("empty"), QByteArray());
    WriteFile(temp.File("five"), "12345");
    EXPECT_EQ(FileSizeOf(temp.File("missing")), -1);
    EXPECT_EQ(FileSizeOf(QString()), -1);
    EXPECT_EQ(FileSizeOf(temp.File("empty")), 0);
    EXPECT_EQ(FileSizeOf(temp.File("five")), 5);
}

// The folder may be given with or without a closing slash, and the results are the same. "dir.log"
// matches the mask but is a folder, so it is not listed.
TEST(FileNameTest, listFilesGivesMatchingPlainFilesWithTheFolder) {
    vexatest::TempFolder temp;
    for (const char* name : {"a.log", "b.log", "c.txt", "dir.log/x"})
        WriteFile(temp.File(name));
    for (const QString& folder : {temp.Path(), temp.Path() + u'/'}) {
        // The old entry must disappear: ListFiles replaces the content of the list and does not
        // append to it.
        QStringList list{QStringLiteral("stale entry")};
        ListFiles(folder, QStringLiteral("*.log"), list);
        // Sorted because the test does not rely on the order in which the files are listed.
        list.sort();
        EXPECT_EQ(list, QStringList({temp.File("a.log"), temp.File("b.log")}));
        // The list still holds two names from the first call, so appending would give five instead
        // of three.
        ListFiles(folder, QStringLiteral("?.*"), list);
        EXPECT_EQ(list.size(), 3);
    }
}

// "temp." and 13 more characters make 18. "tmp.12345678901234" also has 18 but the wrong
// beginning. A host before the colon, with or without a port, makes the database remote, whereas
// the single letter in "C:" counts as a drive.
TEST(FileNameTest, tempDatabaseIsALocalTempFileOfEighteenCharacters) {
    struct Case {
        const char* Name;
        bool Expected;
    } cases[] = {
        {"/home/u/temp.1234567890123", true},
        {"TEMP.1234567890123", true},
        {"/home/u/temp.123456789012", false},
        {"/home/u/temp.12345678901234", false},
        {"/home/u/tmp.12345678901234", false},
        {"server:/data/temp.1234567890123", false},
        {"server/3050:/data/temp.1234567890123", false},
        {"C:/data/temp.1234567890123", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTempDatabase(QString::fromUtf8(c.Name)), c.Expected) << c.Name;
}

TEST(FileNameTest, newTempFileNameDrawsAgainWhileTheNameIsTaken) {
    vexatest::TempFolder temp;
    // Seeding with the same number repeats the sequence, so the test learns in advance which two
    // numbers NewTempFileName will draw. This holds only while that function draws with the same
    // bound and takes no other random number before.
    SeedRandomForTesting(0);
    const quint64 first = RandomBelow(1073741823);
    const quint64 second = RandomBelow(1073741823);
    // The first name is now taken, so the function has to go on to the second number.
    WriteFile(temp.File(QStringLiteral("tmp%1.dat").arg(first)));
    SeedRandomForTesting(0);
    EXPECT_EQ(NewTempFileName(temp.Path(), QStringLiteral(".dat")),
              temp.File(QStringLiteral("tmp%1.dat").arg(second)));
    // After the same seed the first number is good again, because its name is taken with ".dat"
    // and not with ".x". The closing slash of the folder must not be doubled.
    SeedRandomForTesting(0);
    EXPECT_EQ(NewTempFileName(temp.Path() + u'/', QStringLiteral(".x")),
              temp.File(QStringLiteral("tmp%1.x").arg(first)));
}

// Opens an archive for reading and closes it with the object. Archive stays null if opening fails,
// so tests check it before they call Read.
struct TZipReader {
    explicit TZipReader(const QString& path) {
        int error = 0;
        Archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    ~TZipReader() {
        // zip_discard closes the archive without writing anything back to it.
        if (Archive) zip_discard(Archive);
    }
    // Returns the whole entry, or an empty array on failure. An empty result thus does not tell a
    // failure from an empty entry.
    QByteArray Read(zip_uint64_t index) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(Archive, index, 0, &st) != 0) return {};
        // The buffer needs no initial values: zip_fread fills it completely, or the result is
        // dropped below.
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(Archive, index, 0);
        if (!file) return {};
        const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        return got == zip_int64_t(st.size) ? bytes : QByteArray();
    }
    zip_t* Archive = nullptr;
};

// The text is long and repetitive so that compression surely makes it smaller. The file already at
// the archive's name is not a ZIP archive at all and must be replaced, not opened and extended.
TEST(ZipAndDeleteLogTest, packsTheFileAsItsOnlyDeflatedEntryAndDeletesIt) {
    vexatest::TempFolder temp;
    const QString log = temp.File("vexa-2024-06-15.log");
    QByteArray content;
    for (int i = 0; i < 2000; ++i)
        content += "line " + QByteArray::number(i) + " of the log ü\n";
    WriteFile(log, content);
    WriteFile(temp.File("vexa-2024-06-15.zip"), "an older archive");

    ZipAndDeleteLog(log);

    EXPECT_FALSE(QFileInfo::exists(log));
    const QString zipName = temp.File("vexa-2024-06-15.zip");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(zipName).constData(), &st), 0);
    // Only the owner may read and write the archive. The mask leaves out the file type bits of
    // st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TZipReader reader(zipName);
    ASSERT_NE(reader.Archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(reader.Archive, 0), 1);
    zip_stat_t entry;
    zip_stat_init(&entry);
    ASSERT_EQ(zip_stat_index(reader.Archive, 0, 0, &entry), 0);
    // The entry carries the bare file name, without the folder.
    EXPECT_STREQ(entry.name, "vexa-2024-06-15.log");
    EXPECT_EQ(entry.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(entry.comp_size, entry.size);
    EXPECT_EQ(reader.Read(0), content);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"vexa-2024-06-15.zip"}))
        << "no temporary file may be left behind";
}

// With no extension to replace, "crash" becomes "crash.zip". An empty name is accepted silently,
// unlike the name of a missing file, which raises an error in the next test.
TEST(ZipAndDeleteLogTest, nameWithoutExtensionGetsZipAppendedAndEmptyNameDoesNothing) {
    vexatest::TempFolder temp;
    WriteFile(temp.File("crash"), "trace");
    ZipAndDeleteLog(temp.File("crash"));
    EXPECT_FALSE(QFileInfo::exists(temp.File("crash")));
    TZipReader reader(temp.File("crash.zip"));
    ASSERT_NE(reader.Archive, nullptr);
    EXPECT_EQ(reader.Read(0), QByteArray("trace"));
    EXPECT_NO_THROW(ZipAndDeleteLog(QString()));
}

TEST(ZipAndDeleteLogTest, failuresRaiseAndLeaveTheLogInPlace) {
    vexatest::TempFolder temp;
    EXPECT_THROW(ZipAndDeleteLog(temp.File("missing.log")), EOSError);
    // The failed call must not leave an archive without a log in it.
    EXPECT_FALSE(QFileInfo::exists(temp.File("missing.zip")));

    // The archive's name is taken by a folder, so it cannot be written.
    WriteFile(temp.File("blocked.log"), "kept");
    // The inner folder keeps "blocked.zip" from being empty, so it cannot simply be replaced by a
    // file.
    ASSERT_TRUE(QDir().mkpath(temp.File("blocked.zip/inner")));
    try {
        ZipAndDeleteLog(temp.File("blocked.log"));
        FAIL() << "no error raised";
    } catch (const EOSError& e) {
        // The message has to name the log, and the error code has to carry the system's reason,
        // not 0.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("blocked.log"))) << e.what();
        EXPECT_NE(e.ErrorCode(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(temp.File("blocked.log")));
    // Just files are listed, so the folder "blocked.zip" does not show, but a leftover temporary
    // file would.
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"blocked.log"}));
}

// A closing ".*" also matches a name without an extension, so "README" fits "readme.*". It does
// not loosen the part before it: "namex" fails on "name.*". A fixed extension stays required, as
// "report" against "report.pdf" shows. Case is ignored for "Ä" as well.
TEST(FileMaskTest, masksAreWindowsWildcardsWithoutRegardToCase) {
    struct Case {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"vexa.LOG", "*.log", true},
        {"Vexa.log", "VEXA.*", true},
        {"README", "readme.*", true},
        {"noext", "*.*", true},
        {"noext", "*", true},
        {".hidden", "*.*", true},
        {"a.txt", "?.TXT", true},
        {"ab.txt", "?.txt", false},
        {"Ärger.txt", "ä*", true},
        {"log.txt.bak", "*.txt", false},
        {"x-2024.log", "x-*.log", true},
        {"report", "report.pdf", false},
        {"a.b.c", "*.c", true},
        {"name.ext", "name.*", true},
        {"namex", "name.*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Matches)
            << c.Name << " " << c.Mask;

    // The same rules must hold where masks are used on real files, in listing and in deleting.
    vexatest::TempFolder temp;
    for (const char* name : {"A.LOG", "b.log", "c.txt"})
        WriteFile(temp.File(name));
    QStringList list;
    ListFiles(temp.Path(), QStringLiteral("*.Log"), list);
    list.sort();
    EXPECT_EQ(list, QStringList({temp.File("A.LOG"), temp.File("b.log")}));
    DeleteFolderTree(temp.Path(), QStringLiteral("*.LOG"));
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Files), QStringList({"c.txt"}));
}

// A Qt message handler is a plain function without a context argument, so it reaches the test's
// list through this pointer. It is null outside the capture, and messages are then dropped.
QStringList* CapturedLog = nullptr;
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (CapturedLog) CapturedLog->append(message);
}

// Runs the deletions from inside a folder of files that must all survive.
TEST(DeleteGuardTest, emptyOrRootFolderDeletesNothingAndLogs) {
    vexatest::TempFolder temp;
    WriteFile(temp.File("precious.txt"));
    // The file is made old so that an age limit of 0 days would delete it if the guard let the
    // call through.
    const struct utimbuf old = {0, 86400}; // 2 January 1970
    ASSERT_EQ(::utime(QFile::encodeName(temp.File("precious.txt")).constData(), &old), 0);
    const QString saved = QDir::currentPath();
    // An empty path could be taken for the current folder. Moving into the test folder makes
    // precious.txt the file that would then be lost.
    ASSERT_TRUE(QDir::setCurrent(temp.Path()));

    QStringList log;
    CapturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    DeleteFolderTree(QString(), QStringLiteral("*.*"));
    DeleteFilesIn(QString(), 0);
    EXPECT_FALSE(DeleteFolder(QString()));
    // The root, also spelled in other ways; masks and ages that would touch
    // nothing there even if the guard failed.
    DeleteFolderTree(QStringLiteral("/"), QStringLiteral("vexa-no-such-name-*"));
    DeleteFolderTree(QStringLiteral("/tmp/.."), QStringLiteral("vexa-no-such-name-*"));
    // No file is 365000 days old, about a thousand years.
    DeleteFilesIn(QStringLiteral("//"), 365000);
    // Handler, pointer and current folder are put back before the checks. The log is a local
    // variable, so the pointer must not outlive this test.
    qInstallMessageHandler(previous);
    CapturedLog = nullptr;
    QDir::setCurrent(saved);

    EXPECT_TRUE(QFileInfo::exists(temp.File("precious.txt")));
    // Three calls with an empty path and three with the root give one line each.
    EXPECT_EQ(log.size(), 6) << log.join(u'\n').toStdString();
    for (const QString& line : log)
        EXPECT_TRUE(line.contains(QLatin1String("refusing"))) << line.toStdString();
}

// Here the current date comes from the clock, as DeleteFilesIn is called without its third
// argument.
TEST(DeleteFilesInTest, filesAgedWithUtimeAreDeletedPastTheirDays) {
    vexatest::TempFolder temp;
    const QDate today = QDate::currentDate();
    // Writes the file and then sets both its access and its modification time, in whole seconds.
    const auto setTime = [&](const char* name, QDateTime when) {
        WriteFile(temp.File(name));
        const struct utimbuf times = {time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
        ASSERT_EQ(::utime(QFile::encodeName(temp.File(name)).constData(), &times), 0) << name;
    };
    setTime("now.log", QDateTime::currentDateTime());
    setTime("two-days.log", QDateTime(today.addDays(-2), QTime(12, 0)));
    setTime("ten-days.log", QDateTime(today.addDays(-10), QTime(12, 0)));
    setTime("future.log", QDateTime(today.addDays(30), QTime(12, 0)));

    // Of the four files only the ten-day-old one is past five days. A time in the future never
    // counts as old.
    DeleteFilesIn(temp.Path(), 5);
    QStringList left = QDir(temp.Path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"future.log", "now.log", "two-days.log"}));
    // With 0 days just today's and later files stay, so the two-day-old one goes now.
    DeleteFilesIn(temp.Path() + u'/', 0);
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Files), QStringList({"future.log", "now.log"}));
}

// "sub/link" does not match the mask, yet the folder behind it holds a matching victim.tmp.
// Searching through the link would delete that file.
TEST(DeleteFolderTreeTest, maskReachesIntoSubfoldersButNeverThroughALinkedFolder) {
    vexatest::TempFolder outside;
    WriteFile(outside.File("victim.tmp"));
    vexatest::TempFolder temp;
    WriteFile(temp.File("x.tmp"));
    WriteFile(temp.File("sub/y.TMP"));
    WriteFile(temp.File("sub/z.keep"));
    ASSERT_TRUE(QFile::link(outside.Path(), temp.File("sub/link")));
    DeleteFolderTree(temp.Path(), QStringLiteral("*.tmp"));
    EXPECT_FALSE(Exists(temp.File("x.tmp")));
    EXPECT_FALSE(Exists(temp.File("sub/y.TMP")));
    EXPECT_TRUE(Exists(temp.File("sub/z.keep")));
    EXPECT_TRUE(Exists(temp.File("sub/link")));
    EXPECT_TRUE(QFileInfo::exists(outside.File("victim.tmp")));
    // A linked folder whose own name matches goes as a link, its files stay.
    ASSERT_TRUE(QFile::link(outside.Path(), temp.File("gone.tmp")));
    DeleteFolderTree(temp.Path(), QStringLiteral("*.tmp"));
    EXPECT_FALSE(Exists(temp.File("gone.tmp")));
    EXPECT_TRUE(QFileInfo::exists(outside.File("victim.tmp")));
}

// Names made up only of dots and blanks become "_", since "." and ".." would name folders. The
// test for this comes after the replacing: "/.." turns into "_.." and is then an ordinary name.
TEST(FileNameTest, validFileNameNeverNamesTheFolderItselfOrSplitsACharacter) {
    struct Case {
        QString Text;
        QString Expected;
    } cases[] = {
        {".", "_"},   {"..", "_"},    {"...", "_"},           {" ", "_"},  {" . ", "_"},   {"", "_"},
        {"a.", "a."}, {"..a", "..a"}, {"../x", ".._x"}, {"a/../../b", "a_.._.._b"}, {".hidden", ".hidden"}, {"\t", "_"}, {"/..", "_.."}, // a replaced
                                                                                           // character is no
                                                                                           // longer a dot
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidFileName(c.Text), c.Expected) << c.Text.toStdString();

    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    // The cut at 150 units would fall between the two halves of the emoji, so the whole character
    // is left out and 149 remain.
    const QString split = QString(149, u'a') + face + QStringLiteral("tail");
    EXPECT_EQ(ValidFileName(split), QString(149, u'a'));
    // 148 units and the two of the emoji make exactly 150, so it stays.
    const QString fits = QString(148, u'a') + face + QStringLiteral("tail");
    EXPECT_EQ(ValidFileName(fits), QString(148, u'a') + face);
}

// The result ends in exactly one slash, whether or not the chosen folder was stored with one.
TEST(BackupFolderTest, besideTheDatabaseOrTheChosenFolder) {
    EXPECT_EQ(GetBackupFolder(QStringLiteral("/data/db/my.vexa")), QStringLiteral("/data/db/"));
    UIValues::Backup::FolderType = 1;
    UIValues::Backup::Folder = QStringLiteral("/backups");
    EXPECT_EQ(GetBackupFolder(QStringLiteral("/data/db/my.vexa")), QStringLiteral("/backups/"));
    UIValues::Backup::Folder = QStringLiteral("/backups/");
    EXPECT_EQ(GetBackupFolder(QStringLiteral("/data/db/my.vexa")), QStringLiteral("/backups/"));
    // These settings are shared by the whole program, so later tests would otherwise see the
    // chosen folder.
    UIValues::Backup::FolderType.Reset();
    UIValues::Backup::Folder.Reset();
}

// The shell's CSIDL numbers and the sf values must lead to the same folders.
TEST_F(EnvironmentTest, desktopAndProgramsAndTheShellIdsWithoutAFolder) {
    vexatest::TempFolder config;
    Set("HOME", QStringLiteral("/home/u"));
    Set("XDG_DATA_HOME", QStringLiteral("/x/data"));
    Set("XDG_CONFIG_HOME", config.Path());
    EXPECT_EQ(GetSpecialFolderPath(sfPrograms), QStringLiteral("/x/data/applications"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAMS), QStringLiteral("/x/data/applications"));
    EXPECT_EQ(GetSpecialFolderPath(sfDesktop), QStringLiteral("/home/u/Desktop"));
    // The desktop was already asked for once without this file. The new entry must still take
    // effect, with $HOME replaced by its value.
    WriteFile(config.File("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), QStringLiteral("/home/u/Schreibtisch"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), QStringLiteral("/x/data"));
    for (const int id : {0x0005, 0x0026, 0x0014, 0x7FFF}) // documents, program files, fonts, unknown
        EXPECT_EQ(GetSpecialFolderPath(id), QString()) << id;
}

// Restores the [ShortCuts] settings after each test.
class ShortCutTest : public ::testing::Test {
protected:
    // The shortcut settings are shared by the whole program, so every test here starts by saving
    // them and ends by putting them back.
    void SetUp() override { FSaved = ShortCutSettings(); }
    void TearDown() override { SetShortCutSettings(FSaved); }

private:
    TShortCutSettings FSaved;
};

// Values are stored as decimal text: "16449" is 0x4041, and " 8308 " with its blanks is 0x2074.
// Text that is no number, is negative or exceeds 16 bits, like 70000, gives 0, which means no
// shortcut.
TEST_F(ShortCutTest, storedValuesAreSixteenBitNumbersAndOffMeansNoneForEnabledLookups) {
    TShortCutSettings settings;
    settings.Values = {{"100", "16449"}, {"101", "abc"},    {"102", "70000"},
                       {"103", "-5"},    {"104", " 8308 "}, {"105", ""}};
    SetShortCutSettings(settings);
    EXPECT_EQ(GetShortCut(100, true), 0x4041); // Ctrl+A
    EXPECT_EQ(GetShortCut(101, true), 0);
    EXPECT_EQ(GetShortCut(102, true), 0);
    EXPECT_EQ(GetShortCut(103, true), 0);
    EXPECT_EQ(GetShortCut(104, true), 0x2074); // Shift+F5
    EXPECT_EQ(GetShortCut(105, true), 0);
    EXPECT_EQ(GetShortCut(999, false), 0);

    // 0x4000, 0x2000 and 0x53 add up to 0x6053, stored as "24659".
    SetShortCut(200, scCtrl | scShift | 0x53);
    EXPECT_EQ(ShortCutSettings().Values.value("200"), QStringLiteral("24659"));
    EXPECT_EQ(GetShortCut(200, true), 0x6053);

    // Starts from the current settings so that switching off changes nothing else.
    settings = ShortCutSettings();
    settings.Enabled = false;
    SetShortCutSettings(settings);
    EXPECT_EQ(GetShortCut(100, true), 0);
    // With false the lookup ignores the switch and still returns the stored value.
    EXPECT_EQ(GetShortCut(100, false), 0x4041);
}

// The low byte holds the key, and above it 0x2000 is Shift, 0x4000 Ctrl and 0x8000 Alt. 0xE05A is
// thus all three with 0x5A, the Z. Keypad keys have their own codes and carry Qt's keypad
// modifier.
TEST_F(ShortCutTest, keyTableMapsStoredValuesToKeySequencesAndBack) {
    struct Case {
        TShortCut Stored;
        QKeyCombination Keys;
    } cases[] = {
        {0x4041, QKeyCombination(Qt::ControlModifier, Qt::Key_A)},
        {0x2074, QKeyCombination(Qt::ShiftModifier, Qt::Key_F5)},
        {0x802E, QKeyCombination(Qt::AltModifier, Qt::Key_Delete)},
        {0x6031, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_1)},
        {0xE05A, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_Z)},
        {0x0065, QKeyCombination(Qt::KeypadModifier, Qt::Key_5)},
        {0x406B, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)},
        {0x40BB, QKeyCombination(Qt::ControlModifier, Qt::Key_Equal)},
        {0x40BD, QKeyCombination(Qt::ControlModifier, Qt::Key_Minus)},
        {0x000D, QKeyCombination(Qt::Key_Return)},
        {0x001B, QKeyCombination(Qt::Key_Escape)},
        {0x0087, QKeyCombination(Qt::Key_F24)},
        {0x0021, QKeyCombination(Qt::Key_PageUp)},
        {0x00DE, QKeyCombination(Qt::Key_Apostrophe)},
    };
    // Each row is checked in both directions, so a stored value survives the way to Qt and back.
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToKeySequence(c.Stored), QKeySequence(c.Keys)) << std::hex << c.Stored;
        EXPECT_EQ(KeySequenceToShortCut(QKeySequence(c.Keys)), c.Stored) << std::hex << c.Stored;
    }
    // The keypad's Enter is the same virtual key as Return.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter))),
              0x000D);
    // Nothing, a modifier alone, and keys the table does not know.
    EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
    EXPECT_TRUE(ShortCutToKeySequence(scCtrl).isEmpty());
    EXPECT_TRUE(ShortCutToKeySequence(0x00FF).isEmpty());
    // 0 stands for no shortcut in this direction too, both for an empty sequence and for a key
    // without a code in the table.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence()), 0);
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_Launch0)), 0);
}

} // namespace
