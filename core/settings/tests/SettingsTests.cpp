// "Vexa.ini": value encodings, the load (take-over of an older file, the
// pending installer, first run) and the save (the [Files] rewrite, removed
// and read-only keys, the atomic write), and the single-value writer.

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FormatSettings.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace F = Settings::Files;
namespace O = Settings::Options;
namespace U = Settings::Update;

// Lowers the process's file size limit so that writing a larger file fails,
// which works even for root (folder permissions do not stop root).
class TFileSizeLimit {
public:
    // SIGXFSZ is ignored because its default action would end the process; with it ignored, a
    // write past the limit simply fails with an error. Only the soft limit is lowered and the hard
    // one kept, so that the destructor may raise it again without privileges.
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower{bytes, FOld.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The limit goes back first, so that the old signal handler is not in force while the low
    // limit still applies.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

// Points the settings globals at a temporary folder and restores them afterwards. A test starts
// with nothing loaded, portable mode on and the release build kind; it changes these globals
// before the load when it needs something else.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        // TearDown puts these back by index, so the order of this list and of the lines there must
        // agree.
        FSaved = {IniFileName, TempDir, DefaultOpenDir, OlderIniFileName, OlderDataDir};
        FSavedPortable = PortableMode;
        FSavedPreRelease = PreRelease;
        IniFileName = Dir.File("Vexa.ini");
        TempDir = Dir.File("temp/");
        QDir().mkpath(TempDir);
        DefaultOpenDir = Dir.File("data/");
        OlderIniFileName.clear();
        OlderDataDir.clear();
        PortableMode = true; // no take-over unless a test asks for it
        PreRelease = false;
    }
    void TearDown() override {
        ResetSettingsForTesting();
        IniFileName = FSaved[0];
        TempDir = FSaved[1];
        DefaultOpenDir = FSaved[2];
        OlderIniFileName = FSaved[3];
        OlderDataDir = FSaved[4];
        PortableMode = FSavedPortable;
        PreRelease = FSavedPreRelease;
    }

    // The file is closed when the function returns, so the bytes are there for whoever reads it
    // next.
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void WriteIni(const QByteArray& text) { WriteFile(IniFileName, text); }
    // The file as it is on the disk now.
    static TMemIniFile OnDisk() {
        TMemIniFile ini;
        ini.LoadFromFile(IniFileName);
        return ini;
    }
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Load(const QByteArray& text) {
        WriteIni(text);
        LoadSettings();
    }
    void Reload() {
        ResetSettingsForTesting();
        LoadSettings();
    }

    vexatest::TempFolder Dir;

private:
    QStringList FSaved;
    bool FSavedPortable = false;
    bool FSavedPreRelease = false;
};

// The section and key match those of IniWith, so a row made here finds the value written there.
// The row refers to the caller's variable, which must outlive it.
TSettingRow TestRow(TSettingEncoding encoding, TSettingVariable variable) {
    TSettingRow row;
    row.Section = "T";
    row.Key = "k";
    row.Encoding = encoding;
    row.Variable = variable;
    return row;
}

TMemIniFile IniWith(const QString& value) {
    TMemIniFile ini;
    ini.WriteString("T", "k", value);
    return ini;
}

} // namespace

// --- Encodings -------------------------------------------------------------------

TEST(SettingsEncoding, commaTextQuotesItemsWithBlanksCommasAndQuotes) {
    // An empty list and a list with one empty item must stay apart, so the latter is written as a
    // pair of quotes. With two items the comma already shows the empty one, so "a," needs no
    // quotes. A quote inside an item is doubled.
    struct TCase {
        QStringList items;
        QString text;
    } cases[] = {
        {{}, ""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c,d", "say \"hi\""}, "\"a b\",\"c,d\",\"say \"\"hi\"\"\""},
        {{""}, "\"\""},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{" lead"}, "\" lead\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EncodeCommaText(c.items), c.text);
        EXPECT_EQ(DecodeCommaText(c.text), c.items);
    }
    // Blanks around items outside quotes are not part of them.
    EXPECT_EQ(DecodeCommaText("  a , b c ,\"x, y\"  ,z "), QStringList({"a", "b c", "x, y", "z"}));
}

TEST(SettingsEncoding, indexSetsAndIntegersFollowTheFileRules) {
    // Bits 0, 2 and 5 are set, and each is written as its digit in rising order. Reading takes the
    // digits in whatever order they come, so "520" gives the same set, and skips characters other
    // than 0 to 7.
    EXPECT_EQ(EncodeIndexSet(0b100101), "025");
    EXPECT_EQ(EncodeIndexSet(0), "");
    EXPECT_EQ(EncodeIndexSet(0x1FF), "01234567"); // members above 7 do not exist
    EXPECT_EQ(DecodeIndexSet("520"), 0b100101u);
    EXPECT_EQ(DecodeIndexSet("89x"), 0u);

    struct TCase {
        const char* text;
        int expected;
        bool ok;
    } cases[] = {{"12", 12, true},   {"-3", -3, true},          {" 7 ", 7, true}, {"$FF", 255, true},
                 {"0x10", 16, true}, {"yes", -1, false},        {"", -1, false},  {"1.5", -1, false},
                 {"1 2", -1, false}, {"99999999999", -1, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with the opposite of the expected answer, so a call that left ok unset would
        // fail.
        bool ok = !c.ok;
        // A text that is no integer, or one too large for an int such as 99999999999, gives the
        // default passed in, here -1. Blanks around a number and the hex forms $FF and 0x10 are
        // accepted.
        EXPECT_EQ(ReadIniInteger(c.text, -1, &ok), c.expected);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(SettingsEncoding, integerListItemsThatAreNoNumbersTakeTheirDefault) {
    EXPECT_EQ(DecodeIntList("1,,3,x"), QList<int>({1, 0, 3, 0}));
    // A default is taken by position: the empty item at index 1 becomes 8, while the x at index 3
    // has no default left and becomes 0.
    EXPECT_EQ(DecodeIntList("1,,3,x", {7, 8, 9}), QList<int>({1, 8, 3, 0}));
    EXPECT_EQ(EncodeIntList({5, -1, 0}), "5,-1,0");
}

// Each case reads a stored text into a variable and writes that variable back over the same key.
// Times are stored as whole minutes and held as a fraction of a day: 90 becomes 90 / 1440 =
// 0.0625, and the default 0.5 is written as 720. The index set "70" sets bits 0 and 7, 0x81, and
// comes back sorted as "07". In the integer list, x takes the second default, 2.
TEST(SettingsEncoding, rowsReadAndWriteEveryScalarKind) {
    TBoolSetting b(true);
    TIntSetting i(4);
    TTimeSetting t(0.5);
    TIndexSetSetting s(0);
    TIntListSetting l(QList<int>{1, 2});
    struct TCase {
        const char* name;
        TSettingRow row;
        QString stored;
        std::function<bool()> readRight;
        QString written; // after the read
    } cases[] = {
        {"bool yes", TestRow(TSettingEncoding::seBoolean, &b), "yes", [&] { return b == true; }, "1"},
        {"bool 2", TestRow(TSettingEncoding::seBoolean, &b), "2", [&] { return b == true; }, "1"},
        {"bool 0", TestRow(TSettingEncoding::seBoolean, &b), "0", [&] { return b == false; }, "0"},
        {"int bad", TestRow(TSettingEncoding::seInteger, &i), "4x", [&] { return i == 4; }, "4"},
        {"time 90", TestRow(TSettingEncoding::seTime, &t), "90", [&] { return t == 90 / 1440.0; }, "90"},
        {"time bad", TestRow(TSettingEncoding::seTime, &t), "9:00", [&] { return t == 0.5; }, "720"},
        {"index set", TestRow(TSettingEncoding::seIndexSet, &s), "70", [&] { return s == 0x81u; }, "07"},
        {"int list", TestRow(TSettingEncoding::seIntList, &l), "3,x,5",
         [&] {
             return l.Get() == QList<int>({3, 2, 5});
         },
         "3,2,5"},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMemIniFile ini = IniWith(c.stored);
        ReadSettingRow(c.row, ini);
        EXPECT_TRUE(c.readRight());
        WriteSettingRow(c.row, ini);
        EXPECT_EQ(ini.ReadString("T", "k"), c.written);
    }
    // A time is written to the nearest minute.
    t = 90.4 / 1440.0;
    TMemIniFile ini;
    WriteSettingRow(TestRow(TSettingEncoding::seTime, &t), ini);
    EXPECT_EQ(ini.ReadString("T", "k"), "90");
}

TEST(SettingsEncoding, floatsUseTheProgramsNumberFormat) {
    const auto saved = FormatSettings();
    TFormatSettings comma = *saved;
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u'.';
    // The number format is shared by the whole program, so a comma as decimal separator changes
    // how the row below is read and written. It has to be put back at the end for the tests that
    // follow.
    SetFormatSettings(comma);
    TFloatSetting f(2.5);
    const TSettingRow row = TestRow(TSettingEncoding::seFloat, &f);
    ReadSettingRow(row, IniWith("1,25"));
    EXPECT_DOUBLE_EQ(f, 1.25);
    ReadSettingRow(row, IniWith("abc"));
    EXPECT_DOUBLE_EQ(f, 2.5);
    f = 0.75;
    TMemIniFile ini;
    WriteSettingRow(row, ini);
    EXPECT_EQ(ini.ReadString("T", "k"), "0,75");
    SetFormatSettings(*saved);
}

// The row says boolean but points to an integer setting; the mismatch raises instead of being
// converted.
TEST(SettingsEncoding, aRowWhoseVariableDoesNotFitItsEncodingIsRefused) {
    TIntSetting i(0);
    EXPECT_THROW(ReadSettingRow(TestRow(TSettingEncoding::seBoolean, &i), IniWith("1")), EVexaError);
}

// --- Load ----------------------------------------------------------------------------

TEST_F(SettingsTest, booleanKeysReadAnyIntegerAndFallBackToTheirDefault) {
    // "yes" is no number, so it means the default: true for MinimSave but false for SingleCopy.
    // The 2 of MinimizeToTray counts as true. The last two checks cover keys that are absent from
    // the file.
    Load("[Files]\n[Options]\nMinimSave=yes\nSingleCopy=yes\nMinimizeToTray=2\nShowMenuBar=0\nTheme=dark\n"
         "GridLinesColor=123\nHideTags=025\nModulesOrder=01234567\n");
    EXPECT_TRUE(O::MinimSave);      // default true
    EXPECT_FALSE(O::SingleCopy);    // default false
    EXPECT_TRUE(O::MinimizeToTray); // 2
    EXPECT_FALSE(O::ShowMenuBar);   // 0
    EXPECT_EQ(O::Theme, 2);         // not a number: default
    EXPECT_EQ(O::GridLinesColor, 123);
    EXPECT_EQ(O::HideTags, 0b100101u);
    EXPECT_EQ(O::ModulesOrder.Get(), "01234567");
    EXPECT_EQ(O::PrevVersionsDays, 90);
    EXPECT_EQ(O::SpellCheckModules, 0x7FFF);
}

TEST_F(SettingsTest, errorReportKeysOfMailAndSyncLoadAndSave) {
    Load("[Files]\n");
    EXPECT_TRUE(Settings::Sync::FullLogs); // written by default
    EXPECT_EQ(Settings::Mail::Threads, 0);
    Load("[Files]\n[Sync]\nFullLogs=0\n[Mail]\nThreads=2\n");
    EXPECT_FALSE(Settings::Sync::FullLogs);
    EXPECT_EQ(Settings::Mail::Threads, 2);
    Settings::Sync::FullLogs = true;
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Sync", "FullLogs", ""), "1");
    EXPECT_EQ(OnDisk().ReadString("Mail", "Threads", ""), "2");
}

// None of the three stops the program: the start is still allowed, but with defaults and as a
// first run. Each pass removes the file of the one before it, so the missing case really has none.
TEST_F(SettingsTest, aMissingEmptyOrUnreadableFileGivesDefaultsAndAFirstRun) {
    struct TCase {
        const char* name;
        const char* text; // null: no file
        bool unreadable;
    } cases[] = {{"missing", nullptr, false},
                 {"empty", "", false},
                 {"unreadable", "[Files]\n[Options]\nTheme=0\n", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsForTesting();
        QFile::remove(IniFileName);
        if (c.text) WriteIni(c.text);
        if (c.unreadable) QFile::setPermissions(IniFileName, {});
        LoadSettings();
        EXPECT_TRUE(StartAllowed);
        // Root reads any file, so the unreadable case proves nothing there.
        if (c.unreadable && ::geteuid() == 0) continue;
        EXPECT_TRUE(FirstRun);
        EXPECT_EQ(O::Theme, 2);
        EXPECT_TRUE(F::FileClosed);
        EXPECT_EQ(F::LastDir.Get(), DefaultOpenDir);
    }
}

// Theme=1 is read, yet the run counts as the first because there is no [Files] section. The save
// writes that section, so the reload no longer does.
TEST_F(SettingsTest, firstRunIsDecidedByTheFilesSectionAndEndsWithTheFirstSave) {
    Load("[Options]\nTheme=1\n");
    EXPECT_TRUE(FirstRun);
    SaveSettings();
    Reload();
    EXPECT_FALSE(FirstRun);
    EXPECT_EQ(O::Theme, 1);
}

TEST_F(SettingsTest, invalidUtf8ReadsAsReplacementCharacters) {
    // The literal is split because "\xFFb" would be taken as one hex escape. The byte FF cannot
    // occur in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD below.
    Load("[Files]\nLastExportDir=/a\xFF"
         "b\n");
    EXPECT_EQ(F::LastExportDir.Get(), QString::fromUtf8("/a\xEF\xBF\xBD"
                                                        "b"));
}

TEST_F(SettingsTest, sectionAndKeyNamesAreFoundWithoutRegardToCase) {
    Load("[FILES]\nopenfile=/x.vexa\n[options]\nTHEME=0\n");
    EXPECT_FALSE(FirstRun);
    EXPECT_EQ(F::LastOpenFile(), "/x.vexa");
    EXPECT_EQ(O::Theme, 0);
    SaveSettings();
    // The save must reuse the key as spelled in the file; a second key "Theme" beside THEME would
    // show up in this list.
    EXPECT_EQ(OnDisk().ReadSectionValues("Options").filter("theme", Qt::CaseInsensitive),
              QStringList({"THEME=0"}));
}

TEST_F(SettingsTest, channelDefaultsToTheBuildKindAndIsWrittenAsAnInteger) {
    for (const bool preRelease : {false, true}) {
        SCOPED_TRACE(preRelease);
        ResetSettingsForTesting();
        PreRelease = preRelease;
        Load("[Files]\n");
        EXPECT_EQ(U::Channel, preRelease);
        SaveSettings();
        EXPECT_EQ(OnDisk().ReadString("Update", "Channel"), preRelease ? "1" : "0");
    }
}

TEST_F(SettingsTest, theLanguageFileGoesToItsHookAndTheSaveWritesTheOneInUse) {
    QString handed;
    // The first hook receives the name read by the load, the second supplies the name for the
    // save. They differ here, so the check shows that the save does not simply write back what was
    // read.
    SetLanguageFileHooks([&](const QString& file) { handed = file; },
                         [] { return QStringLiteral("de.lng"); });
    Load("[Files]\n[Options]\nLanguageFile=fr.lng\n");
    EXPECT_EQ(handed, "fr.lng");
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Options", "LanguageFile"), "de.lng");
}

TEST_F(SettingsTest, theAfterLoadHookRunsOnceTheStartIsAllowed) {
    int calls = 0;
    bool allowed = false;
    SetAfterLoadHook([&] {
        ++calls;
        // Records the flag at the moment of the call; after Load returns it would be set even if
        // the hook had run too early.
        allowed = StartAllowed;
    });
    Load("[Files]\n");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allowed);
}

// The load by itself clears the request on disk, deletes the waiting installer and logs one
// message if there was one; the test calls no save.
TEST_F(SettingsTest, aPendingUpdateIsClearedAndTheInstallerNeverRun) {
    for (const bool withInstaller : {false, true}) {
        SCOPED_TRACE(withInstaller);
        ResetSettingsForTesting();
        const QString installer = TempDir + "vexa_install.exe";
        const QString marker = Dir.File("installer-ran");
        QFile::remove(marker);
        if (withInstaller) {
            // The installer is a script that would leave a marker file if it ran. It is made
            // executable so that a missing permission cannot be the reason for a missing marker.
            WriteFile(installer, "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
            QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QStringList logged;
        SetDiagnosticSink([&](const QString& component, const QString& text) {
            if (component == "Settings") logged << text;
        });
        Load("[Update]\nInstall=1\n[Files]\nOpenFile=/db.vexa\n");
        // The sink holds a reference to logged, which ends with this pass of the loop, so it is
        // taken out here.
        SetDiagnosticSink({});

        EXPECT_TRUE(StartAllowed);
        EXPECT_FALSE(U::Install);
        EXPECT_EQ(F::LastOpenFile(), "/db.vexa"); // the rest of the file was read
        EXPECT_EQ(OnDisk().ReadString("Update", "Install"), "0");
        EXPECT_FALSE(QFileInfo::exists(installer));
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(logged.size(), withInstaller ? 1 : 0);
    }
}

// A bare file name is relative to the older folder and gets that folder in front; a full path is
// kept. In a pre-release build this applies to OpenFileBeta, while OpenFile keeps its bare name.
TEST_F(SettingsTest, anOlderPerUserFileIsTakenOverAndABareDatabaseNamePlacedInItsFolder) {
    const QString olderDir = Dir.File("older/");
    QDir().mkpath(olderDir);
    struct TCase {
        const char* name;
        bool preRelease;
        QByteArray older;
        QString expected;
    } cases[] = {
        {"bare", false, "[Files]\nOpenFile=my.vexa\n", olderDir + "my.vexa"},
        {"full path", false, "[Files]\nOpenFile=/srv/db/my.vexa\n", "/srv/db/my.vexa"},
        {"bare, pre-release", true, "[Files]\nOpenFile=rel.vexa\nOpenFileBeta=beta.vexa\n",
         olderDir + "beta.vexa"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsForTesting();
        // The older file is taken over only where the new one is missing, so the file made by the
        // previous case has to go.
        QFile::remove(IniFileName);
        PortableMode = false;
        PreRelease = c.preRelease;
        OlderIniFileName = olderDir + "Vexa.ini";
        OlderDataDir = olderDir;
        WriteFile(OlderIniFileName, c.older);
        LoadSettings();
        EXPECT_TRUE(QFileInfo::exists(IniFileName));
        EXPECT_FALSE(FirstRun);
        EXPECT_EQ(F::LastOpenFile(), c.expected);
        if (c.preRelease) {
            EXPECT_EQ(F::OpenFile.Get(), "rel.vexa");
        }
    }
}

TEST_F(SettingsTest, anExistingFileIsNeverReplacedByTheOlderOne) {
    PortableMode = false;
    OlderIniFileName = Dir.File("older.ini");
    OlderDataDir = Dir.File("older/");
    WriteFile(OlderIniFileName, "[Files]\nOpenFile=old.vexa\n");
    // Load writes the program's own file before loading, so both files exist when the choice is
    // made.
    Load("[Files]\nOpenFile=mine.vexa\n");
    EXPECT_EQ(F::LastOpenFile(), "mine.vexa");
}

// --- Save ------------------------------------------------------------------------------

TEST_F(SettingsTest, unknownKeysAndSectionsSurviveASave) {
    Load("; kept note\n[Mine]\nAnything=goes\n[Options]\nFutureKey=7\nTheme=1\n[Files]\n");
    O::Theme = 0;
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_EQ(disk.ReadString("Mine", "Anything"), "goes");
    EXPECT_EQ(disk.ReadString("Options", "FutureKey"), "7");
    EXPECT_EQ(disk.ReadString("Options", "Theme"), "0");
    // Lines end with CR and LF after the save, and the file on disk starts with the UTF-8 byte
    // order mark, which is not part of the parsed text.
    EXPECT_TRUE(disk.Text().startsWith("; kept note\r\n"));
    EXPECT_TRUE(Bytes(IniFileName).startsWith("\xEF\xBB\xBF"));
}

// Seven recent files are read but five are written, the stray key is dropped, and the rest appears
// in a fixed order whatever the file had before.
TEST_F(SettingsTest, theFilesSectionIsRewrittenWhole) {
    Load("[Files]\n1=a\n2=b\n3=c\n4=d\n5=e\n6=f\n7=g\nStray=x\nOpenFile=/db.vexa\n");
    EXPECT_EQ(F::RecentFiles.Get(), QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_EQ(disk.ReadSection("Files"),
              QStringList({"1", "2", "3", "4", "5", "OpenFile", "LastDir", "LastExportDir", "LastImportDir",
                           "FileClosed", "FileNew", "LabelsDir", "EnvelopesDir", "DeleteOnStartup"}));
    EXPECT_EQ(disk.ReadString("Files", "FileClosed"), "1"); // removed by hand, back again
    EXPECT_EQ(disk.ReadString("Files", "OpenFile"), "/db.vexa");
}

// Reading stops at the missing 3, so 4=d is not taken in, and the rewrite of [Files] then removes
// it.
TEST_F(SettingsTest, aNumberedListEndsAtTheFirstGap) {
    Load("[Files]\n1=a\n2=b\n4=d\n");
    EXPECT_EQ(F::RecentFiles.Get(), QStringList({"a", "b"}));
    SaveSettings();
    const QStringList keys = OnDisk().ReadSection("Files");
    EXPECT_TRUE(keys.contains("1") && keys.contains("2"));
    EXPECT_FALSE(keys.contains("3") || keys.contains("4"));

    // A list of its own section: the section is erased, empty items left out.
    WriteIni("[Files]\n[Recent]\n1=x\n2=y\n3=z\nOther=1\n");
    Reload();
    // The limit of 2 counts items written, not items looked at: the empty text is passed over, q
    // takes number 2, and r is left out.
    WriteNumberedList("Recent", {"p", "", "q", "r"}, 2);
    QStringList back;
    ReadNumberedList("Recent", back);
    EXPECT_EQ(back, QStringList({"p", "q"}));
    EXPECT_EQ(SettingsIni()->ReadSection("Recent"), QStringList({"1", "2"}));
}

TEST_F(SettingsTest, clearFilesHistoryLeavesNoNumberedKeys) {
    Load("[Files]\n1=a\n2=b\n[Security]\nClearFilesHistory=1\n");
    SaveSettings();
    const QStringList keys = OnDisk().ReadSection("Files");
    EXPECT_FALSE(keys.isEmpty());
    EXPECT_FALSE(keys.contains("1"));
    EXPECT_FALSE(keys.contains("2"));
}

// The save writes only the key of the running build kind. The other one keeps its value, and where
// it was absent it is not created, not even empty.
TEST_F(SettingsTest, eachBuildKindUsesItsOwnLastOpenFileAndLeavesTheOtherAsItWas) {
    struct TCase {
        const char* name;
        bool preRelease;
        QByteArray file;
        QString usedKey, otherKey;
        QString read;
        const char* otherAfter; // null: the key stays absent
    } cases[] = {
        {"release", false, "[Files]\nOpenFile=rel.vexa\nOpenFileBeta=beta.vexa\n", "OpenFile", "OpenFileBeta",
         "rel.vexa", "beta.vexa"},
        {"pre-release", true, "[Files]\nOpenFile=rel.vexa\nOpenFileBeta=beta.vexa\n", "OpenFileBeta",
         "OpenFile", "beta.vexa", "rel.vexa"},
        {"release, no beta key", false, "[Files]\nOpenFile=rel.vexa\n", "OpenFile", "OpenFileBeta",
         "rel.vexa", nullptr},
        {"pre-release, no release key", true, "[Files]\nOpenFileBeta=beta.vexa\n", "OpenFileBeta", "OpenFile",
         "beta.vexa", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsForTesting();
        PreRelease = c.preRelease;
        Load(c.file);
        EXPECT_EQ(F::LastOpenFile(), c.read);
        F::SetLastOpenFile("/new.vexa");
        SaveSettings();
        const TMemIniFile disk = OnDisk();
        EXPECT_EQ(disk.ReadString("Files", c.usedKey), "/new.vexa");
        EXPECT_EQ(disk.ValueExists("Files", c.otherKey), c.otherAfter != nullptr);
        if (c.otherAfter) {
            EXPECT_EQ(disk.ReadString("Files", c.otherKey), c.otherAfter);
        }
    }
}

// UseOldIcon takes effect for this run, but the save removes its key, so the next start does not
// see it. OldFont is read-only: the text "yes" stays as found although the variable is now true,
// and where the key is missing the save adds none.
TEST_F(SettingsTest, useOldIconIsReadOnceAndOldFontNeverWritten) {
    Load("[Files]\n[Options]\nUseOldIcon=1\nOldFont=yes\n");
    EXPECT_TRUE(O::UseOldIcon);
    O::OldFont = true;
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_FALSE(disk.ValueExists("Options", "UseOldIcon"));
    EXPECT_EQ(disk.ReadString("Options", "OldFont"), "yes");

    WriteIni("[Files]\n");
    Reload();
    O::OldFont = true;
    SaveSettings();
    EXPECT_FALSE(OnDisk().ValueExists("Options", "OldFont"));
}

TEST_F(SettingsTest, aTextValueCannotAddKeysOrSections) {
    Load("[Files]\nOpenFile=/mine.vexa\n");
    // Written as it stands, this value would start a second [Files] section with another OpenFile.
    // The save turns each line break into a blank, so it stays a single line.
    O::CustomColors = "red\n[Files]\nOpenFile=x";
    SaveSettings();
    Reload();
    EXPECT_EQ(SettingsIni()->ReadSections().filter("Files", Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(F::LastOpenFile(), "/mine.vexa");
    EXPECT_EQ(O::CustomColors.Get(), "red [Files] OpenFile=x");
}

TEST_F(SettingsTest, aFailedSaveRaisesAndKeepsTheOldFile) {
    Load("[Files]\nOpenFile=/db.vexa\n");
    SaveSettings();
    const QByteArray before = Bytes(IniFileName);
    // A text of 64 KiB makes the file exceed the limit of 8 KiB set below, so the write breaks
    // off.
    F::LastExportDir = QString(64 * 1024, u'x');
    {
        const TFileSizeLimit limit(8 * 1024);
        EXPECT_THROW(SaveSettings(), EOSError);
    }
    EXPECT_EQ(Bytes(IniFileName), before);
    // Only files are listed, so the temp folder made by SetUp does not count.
    EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files), QStringList({"Vexa.ini"})); // no temporary left
}

// No load has run here. SaveSettings then returns without writing, while WriteSettingString
// reports false.
TEST_F(SettingsTest, nothingIsSavedBeforeTheStartWasAllowed) {
    SaveSettings();
    EXPECT_FALSE(QFileInfo::exists(IniFileName));
    EXPECT_FALSE(WriteSettingString("AI", "Port", "8080"));
    EXPECT_FALSE(QFileInfo::exists(IniFileName));
}

TEST_F(SettingsTest, writeSettingStringSavesAndChecksTheFile) {
    Load("[Files]\n");
    EXPECT_TRUE(WriteSettingString("AI", "Port", "8080"));
    EXPECT_EQ(OnDisk().ReadString("AI", "Port"), "8080");
    // A value the file cannot hold as given is reported and taken back.
    EXPECT_FALSE(WriteSettingString("AI", "Port", "80\n81"));
    EXPECT_EQ(SettingsIni()->ReadString("AI", "Port"), "8080");
}

// Port exists beforehand and must get its old value back, while Token is new and must vanish
// again. The limit lives for one pass of the loop, so each key meets it afresh.
TEST_F(SettingsTest, aFailedWriteSettingStringRestoresMemoryAndRaises) {
    Load("[Files]\n[AI]\nPort=1\n");
    const QString big(64 * 1024, u'y');
    for (const char* key : {"Port", "Token"}) {
        SCOPED_TRACE(key);
        const TFileSizeLimit limit(8 * 1024);
        EXPECT_THROW(WriteSettingString("AI", key, big), EOSError);
    }
    EXPECT_EQ(SettingsIni()->ReadString("AI", "Port"), "1");
    EXPECT_FALSE(SettingsIni()->ValueExists("AI", "Token"));
}

// --- Window bounds -------------------------------------------------------------------

TEST_F(SettingsTest, windowBoundsDefaultToTheGivenSizeAndRoundTrip) {
    Load("[Files]\n");
    // No screen here: the sizes stay as given and the window sits at 0, 0.
    EXPECT_EQ(ReadWindowBounds("Main", "Wnd", 800, 600), QRect(0, 0, 800, 600));
    // The bounds go into the settings in memory under keys that begin with the given name, such as
    // WndWidth, and once stored they outrank the default size.
    WriteWindowBounds("Main", "Wnd", QRect(10, 20, 300, 200));
    EXPECT_EQ(SettingsIni()->ReadString("Main", "WndWidth"), "300");
    EXPECT_EQ(ReadWindowBounds("Main", "Wnd", 800, 600), QRect(10, 20, 300, 200));
    // Positions 0 and 2 are true, which gives the digits "02".
    WriteIndexSet("Main", "Set", {true, false, true});
    WriteIntList("Main", "List", {1, 2});
    EXPECT_EQ(SettingsIni()->ReadString("Main", "Set"), "02");
    EXPECT_EQ(SettingsIni()->ReadString("Main", "List"), "1,2");
}
