// The language files: the choice of the language at start-up, the reading
// of [Texts], the lookups while the language changes under reading threads,
// the locale identifiers, and the shipped English file against the ids the
// program's sources use.

#include "core/settings/Folders.h"
#include "core/settings/Languages.h"
#include "core/settings/Settings.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>
#include <vector>

using vexatest::S;

namespace {

// The folder of the path is created first, so a test can name Languages/ or a deeper folder
// without setting it up. ASSERT_TRUE needs a function that returns void, and on failure it leaves
// this helper only; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << S(path);
    file.write(bytes);
}

// A language file with the given name and id whose text 1 is `one`.
QByteArray LanguageFile(const QByteArray& name, const QByteArray& id, const QByteArray& one) {
    // The id is hexadecimal text, so "07" stands for 0x07. The three values go in unescaped: a bar
    // or a line break in one of them would take effect in the file.
    return "[Info]\nLanguageName=" + name + "\nLanguageID=" + id + "\n[Texts]\n1=" + one + "\n";
}

// The language list, the current index and the loaded texts are shared by the whole process. They
// are cleared before each test, against what another suite left, and after it, so that no entry
// outlives the folder its file was written to.
class LanguagesTest : public ::testing::Test {
protected:
    void SetUp() override { ClearLanguages(); }
    void TearDown() override { ClearLanguages(); }

    // The closing slash belongs to the value: the tests append "Languages/" to it directly, and
    // ProgramDir is set from it as it stands.
    QString Program() const { return Dir.Path() + u'/'; }
    QString InLanguages(const QString& name) const { return Dir.File(QStringLiteral("Languages/") + name); }
    // An index of -1 means that no language is chosen. The empty name then makes a comparison
    // fail, where indexing the list would run outside it.
    QString CurrentName() const {
        return CurrentLanguage < 0 ? QString() : LanguageList[size_t(CurrentLanguage)].Name;
    }

    vexatest::TempFolder Dir;
};

// Two digits make one byte and the bytes join from high to low: "0C07" is 12 * 256 + 7 = 3079. The
// odd digit at the end is dropped, so "040" is just 04 and gives 4, and "9" gives 0.
TEST(HexToIntTest, readsTwoDigitsPerByteAndIgnoresAnOddLastDigit) {
    // A character that is no hexadecimal digit counts as 0 and does not stop the reading: "G9"
    // gives 9, and "0x09" is read as the bytes 00 and 09, which also gives 9.
    const std::map<QString, int> cases = {
        {"0409", 1033}, {"9", 0},    {"G9", 9},       {"09", 9},   {"07", 7},      {"", 0},
        {"040", 4},     {"ff", 255}, {"FFFF", 65535}, {"0x09", 9}, {"0C07", 3079}, {"zz", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(HexToInt(text), value) << S(text);
}

// The low byte of these identifiers is the primary language. 0x0C07 and 0x0407 both come down to
// 07 and find the German file; 0x0809 comes down to 09 and finds the English one. 0x0411 and 0
// match nothing and end at English.
TEST_F(LanguagesTest, thePrimaryLanguageOfTheLocaleChoosesAmongTheFiles) {
    struct TCase {
        quint32 Locale;
        const char* Chosen;
    };
    const TCase cases[] = {
        {0x0407, "Deutsch"}, // no file of 0x0407 itself: the primary language 07
        {0x0C07, "Deutsch"}, {0x0409, "English"},
        {0x0809, "English"}, {0x0411, "English"}, // no Japanese file: English
        {0, "English"},
    };
    WriteFile(InLanguages("German.lng"), LanguageFile("Deutsch", "07", "Eins"));
    WriteFile(InLanguages("English.lng"), LanguageFile("English", "09", "One"));
    for (const TCase& c : cases) {
        // A start leaves its choice in CurrentLanguageFile, and a saved file goes before the
        // locale. Without this line the first case would settle Deutsch for the cases after it.
        CurrentLanguageFile.clear();
        InitLanguages(Program(), c.Locale);
        EXPECT_EQ(S(CurrentName()), c.Chosen) << std::hex << c.Locale;
        // Repeated starts over the same folder must not add the files a second time.
        EXPECT_EQ(LanguageList.size(), 2u);
    }
    CurrentLanguageFile.clear();
    InitLanguages(Program(), 0x0407);
    EXPECT_EQ(S(GetLangStr(1)), "Eins");
    // After the choice the setting holds the full cleaned path, not the bare file name that a test
    // or a settings file may put there.
    EXPECT_EQ(S(CurrentLanguageFile), S(QDir::cleanPath(InLanguages("German.lng"))));
}

// Both files share the primary language 07, so the pair tells an exact match from a match on the
// primary language. 0x0807 equals the id of the Swiss file; 0x0C07 equals neither and falls back
// to the file whose id is 07 itself.
TEST_F(LanguagesTest, anExactLocaleIdentifierWinsOverThePrimaryLanguage) {
    WriteFile(InLanguages("German.lng"), LanguageFile("Deutsch", "07", "Eins"));
    WriteFile(InLanguages("Swiss.lng"), LanguageFile("Schwiizerdütsch", "0807", "Eis"));
    InitLanguages(Program(), 0x0807);
    EXPECT_EQ(S(GetLangStr(1)), "Eis");
    CurrentLanguageFile.clear();
    InitLanguages(Program(), 0x0C07);
    EXPECT_EQ(S(GetLangStr(1)), "Eins");
}

// The expected language differs from one start to the next: Deutsch, Čeština, Deutsch, English,
// Deutsch. A start that merely kept the language of the one before would therefore fail.
TEST_F(LanguagesTest, theSavedFileWinsAndAGoneOneFallsToTheLocale) {
    WriteFile(InLanguages("German.lng"), LanguageFile("Deutsch", "07", "Eins"));
    WriteFile(InLanguages("English.lng"), LanguageFile("English", "09", "One"));
    WriteFile(Dir.File("Czech.lng"), LanguageFile("Čeština", "05", "Jedna"));

    // The locale of this start is English, so Deutsch can only come from the saved name.
    CurrentLanguageFile = QStringLiteral("German.lng");
    InitLanguages(Program(), 0x0409);
    EXPECT_EQ(S(CurrentName()), "Deutsch");

    // A saved file beside the program is found there and joins the list.
    CurrentLanguageFile = QStringLiteral("Czech.lng");
    // The German locale would lead to Deutsch. The list grows to three because the Czech file lies
    // outside Languages/ and is added for the sake of the setting, next to the two files scanned
    // there.
    InitLanguages(Program(), 0x0407);
    EXPECT_EQ(S(CurrentName()), "Čeština");
    EXPECT_EQ(LanguageList.size(), 3u);

    // Gone, or not a language file: the locale decides.
    CurrentLanguageFile = QStringLiteral("French.lng");
    InitLanguages(Program(), 0x0407);
    EXPECT_EQ(S(CurrentName()), "Deutsch");
    // This file has an id and a text but no LanguageName, and that alone keeps it from being a
    // language file.
    WriteFile(InLanguages("Broken.lng"), "[Info]\nLanguageID=0C\n[Texts]\n1=Un\n");
    CurrentLanguageFile = QStringLiteral("Broken.lng");
    InitLanguages(Program(), 0x0409);
    EXPECT_EQ(S(CurrentName()), "English");

    // Only the file name of the setting counts.
    WriteFile(Dir.File("elsewhere/German.lng"), LanguageFile("Fremd", "07", "Fremd"));
    // The path does lead to an existing file, the one named Fremd. It is cut to German.lng and
    // looked up in Languages/, which gives Deutsch; the locale alone would have given English.
    CurrentLanguageFile = QStringLiteral("../elsewhere/German.lng");
    InitLanguages(Program(), 0x0409);
    EXPECT_EQ(S(CurrentName()), "Deutsch");
}

// The program folder is a fallback for the case that Languages/ yields no file. As soon as one is
// there, files beside the program no longer enter the list by scanning.
TEST_F(LanguagesTest, theProgramFolderIsScannedOnlyWithoutALanguagesFolderFile) {
    WriteFile(Dir.File("Polski.lng"), LanguageFile("Polski", "15", "Jeden"));
    InitLanguages(Program(), 0x0409);
    EXPECT_EQ(S(CurrentName()), "Polski"); // no English: the first file found
    ASSERT_EQ(LanguageList.size(), 1u);

    WriteFile(InLanguages("Magyar.lng"), LanguageFile("Magyar", "0E", "Egy"));
    CurrentLanguageFile.clear();
    // 0x0415 comes down to 15, the id of the Polish file beside the program, and still Magyar is
    // chosen. The list size of 1 also shows that the second start dropped the entry of the first.
    InitLanguages(Program(), 0x0415);
    EXPECT_EQ(S(CurrentName()), "Magyar");
    EXPECT_EQ(LanguageList.size(), 1u);
}

// Each file is turned away for a reason of its own, and the leading letters keep the names apart.
// One file remains, so a wrongly accepted one shows in the list size.
TEST_F(LanguagesTest, filesThatAreNoLanguageFilesAreSkipped) {
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end. Ten bytes are the four binary ones and the six of "[Info]".
    WriteFile(InLanguages("a-binary.lng"), QByteArray("\x00\x01\xff\xfe[Info]\x00", 10));
    WriteFile(InLanguages("b-noname.lng"), "[Info]\nLanguageID=09\n[Texts]\n1=x\n");
    WriteFile(InLanguages("c-empty.lng"), "");
    WriteFile(InLanguages("d-blank.lng"), "[Info]\nLanguageName=\n");
    // The content is a complete language file; the extension is what excludes it.
    WriteFile(InLanguages("e-other.txt"), LanguageFile("Text", "09", "no"));
    // An extension in capitals counts too, which matters on file systems that tell upper from
    // lower case.
    WriteFile(InLanguages("f-upper.LNG"), LanguageFile("Upper", "1F", "Bir"));
    // A folder can match the name pattern as well, and it must not be taken for a file.
    QDir().mkpath(InLanguages("g-folder.lng"));
    InitLanguages(Program(), 0x0409);
    ASSERT_EQ(LanguageList.size(), 1u);
    EXPECT_EQ(S(LanguageList[0].Name), "Upper");
    // No file has the id 09 and none is English, so the start takes the single entry, whatever its
    // language.
    EXPECT_EQ(LanguageList[0].LanguageID, 0x1F);
    EXPECT_EQ(CurrentLanguage, 0);
}

// AddLanguageFile returns the index of the entry, whether it was just added or already there, and
// -1 when the file cannot be used. The file here has no [Texts] section: being listed takes the
// [Info] section alone.
TEST_F(LanguagesTest, aFileIsListedOnceAndCarriesItsInfo) {
    WriteFile(InLanguages("German.lng"),
              "[Info]\nLanguageName=Deutsch\nLanguageID=0407\nTranslatorName=Anna\n"
              "TranslatorURL=https://example.org/\n");
    const int first = AddLanguageFile(InLanguages("German.lng"));
    ASSERT_EQ(first, 0);
    // These two spellings lead to the same file. They are recognised because paths are compared in
    // a normal form, not as written.
    EXPECT_EQ(AddLanguageFile(Dir.File("Languages/./German.lng")), first);
    EXPECT_EQ(AddLanguageFile(Dir.File("Languages/../Languages/German.lng")), first);
    EXPECT_EQ(AddLanguageFile(Dir.File("Languages/Missing.lng")), -1);
    ASSERT_EQ(LanguageList.size(), 1u);
    const TLanguageInfo& info = LanguageList[0];
    EXPECT_EQ(info.LanguageID, 0x0407);
    EXPECT_EQ(S(info.TranslatorName), "Anna");
    EXPECT_EQ(S(info.TranslatorURL), "https://example.org/");
    EXPECT_EQ(FindLanguageByID(0x0407), 0);
    // The lookup by id is exact: 0x07 does not find 0x0407. The fallback to the primary language
    // belongs to the choice at start-up and not to this function.
    EXPECT_EQ(FindLanguageByID(0x07), -1);
}

// An id counts when it is written the way the number itself prints: no leading zero, sign or blank
// around it. Values are kept to the last character, blanks and further equals signs included.
TEST_F(LanguagesTest, theTextsSectionKeepsValuesAsWrittenAndOnlyCanonicalIds) {
    // The file also carries a byte-order mark, CR LF line ends and a section name in small
    // letters. If the mark stuck to "[Info]", the name would not be found and the file would be
    // refused; if the CR stayed, it would show at the end of the values.
    QByteArray file = "\xEF\xBB\xBF[Info]\r\nLanguageName=Test\r\nLanguageID=09\r\n"
                      "[texts]\r\n"
                      "1=A|B|C\r\n"
                      "2=\r\n"
                      "3=  padded  \r\n"
                      "4=a=b=c\r\n"
                      "5=first\r\n"
                      "5=second\r\n"
                      "012=leading zero\r\n"
                      " 13=leading blank\r\n"
                      "14 =trailing blank\r\n"
                      "+15=sign\r\n"
                      "99999999999=too big\r\n"
                      "no equals sign\r\n"
                      "; 16=comment\r\n"
                      "0=zero\r\n"
                      "[Other]\r\n"
                      "17=elsewhere\r\n"
                      "[Texts]\r\n"
                      "18=joined|\r\n";
    WriteFile(InLanguages("Test.lng"), file);
    ASSERT_EQ(AddLanguageFile(InLanguages("Test.lng")), 0);
    ASSERT_TRUE(SetLanguage(0));

    // The bar of the file becomes a carriage return in memory, and the items are the parts between
    // those, counted from 0. An index past the last item gives an empty string.
    EXPECT_EQ(S(GetLangStr(1)), "A\rB\rC");
    EXPECT_EQ(S(GetLangStrItem(1, 0)), "A");
    EXPECT_EQ(S(GetLangStrItem(1, 1)), "B");
    EXPECT_EQ(S(GetLangStrItem(1, 2)), "C");
    EXPECT_EQ(S(GetLangStrItem(1, 3)), "");
    // A list text as the combo boxes and menus take it.
    EXPECT_EQ(GetLangStrItems(1), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // An id without a text gives a list with no items, not a list holding one empty string.
    EXPECT_TRUE(GetLangStrItems(12).isEmpty());
    EXPECT_EQ(S(GetLangStr(2)), "");
    EXPECT_EQ(S(GetLangStr(3)), "  padded  ");
    EXPECT_EQ(S(GetLangStr(4)), "a=b=c");
    // Of two lines with the same id the first one counts.
    EXPECT_EQ(S(GetLangStr(5)), "first");
    EXPECT_EQ(S(GetLangStr(0)), "zero");
    // From 12 to 15 the id is written in a form that is not accepted, 16 is in a comment, 17
    // stands in another section and 19 appears nowhere.
    for (int missing : {12, 13, 14, 15, 16, 17, 19})
        EXPECT_EQ(S(GetLangStr(missing)), "") << missing;
    // The second [Texts] section is read as a continuation of the first. Its value ends with a
    // bar, so item 1 exists and is empty while item 2 does not exist; both lookups look the same
    // to the caller.
    EXPECT_EQ(S(GetLangStr(18)), "joined\r");
    EXPECT_EQ(S(GetLangStrItem(18, 1)), "");
    EXPECT_EQ(S(GetLangStrItem(18, 2)), "");
}

// SetLanguage returns true only when the language really changed. In the refused cases here the
// index and the texts stay as they were.
TEST_F(LanguagesTest, setLanguageIgnoresTheCurrentIndexAndIndexesOutOfRange) {
    WriteFile(InLanguages("A.lng"), LanguageFile("A", "09", "a"));
    WriteFile(InLanguages("B.lng"), LanguageFile("B", "07", "b"));
    // Scanning fills the list but chooses nothing, so the index is still -1. That makes -1 the
    // current index and 2 the first one past the end.
    ScanLanguageFiles(Program() + QStringLiteral("Languages/"));
    ASSERT_EQ(LanguageList.size(), 2u);
    EXPECT_FALSE(SetLanguage(-1));
    EXPECT_FALSE(SetLanguage(2));
    EXPECT_EQ(CurrentLanguage, -1);
    EXPECT_FALSE(LangTextsLoaded());

    ASSERT_TRUE(SetLanguage(0));
    WriteFile(InLanguages("A.lng"), LanguageFile("A", "09", "changed"));
    // The file was rewritten, but its index is already the current one, so it is not read again
    // and the old text stays.
    EXPECT_FALSE(SetLanguage(0));
    EXPECT_EQ(S(GetLangStr(1)), "a");

    // A file gone since the scan leaves the language as it was.
    QFile::remove(InLanguages("B.lng"));
    // The entry is still in the list although its file is gone. The new file has to be read before
    // the old texts are given up, or the program would be left without any.
    EXPECT_FALSE(SetLanguage(1));
    EXPECT_EQ(CurrentLanguage, 0);
    EXPECT_EQ(S(GetLangStr(1)), "a");
}

// Readers on other threads see one whole language or the other while the
// user-interface thread switches a hundred times.
TEST_F(LanguagesTest, threadsReadConsistentTextsDuringLanguageSwitches) {
    // Every text can be checked on its own: id 7 of file A is "A7", a bar and forty times A. A
    // text put together from two languages, or one belonging to another id, would break that
    // pattern.
    auto file = [](char letter) {
        QByteArray text = "[Info]\nLanguageName=" + QByteArray(1, letter) + "\nLanguageID=09\n[Texts]\n";
        for (int id = 1; id <= 400; ++id)
            text += QByteArray::number(id) + '=' + QByteArray(1, letter) + QByteArray::number(id) + "|" +
                    QByteArray(40, letter) + "\n";
        return text;
    };
    WriteFile(InLanguages("A.lng"), file('A'));
    WriteFile(InLanguages("B.lng"), file('B'));
    ScanLanguageFiles(Program() + QStringLiteral("Languages/"));
    ASSERT_EQ(LanguageList.size(), 2u);
    ASSERT_TRUE(SetLanguage(0));

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::atomic<long> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // The readers start at different ids, from 1 to 4, so they do not walk the table in
            // step.
            int id = 1 + t;
            while (!done.load()) {
                // A switch may fall between these three lookups, so the letters of the three
                // results may differ. Each result is checked by itself.
                const QString whole = GetLangStr(id);
                const QString first = GetLangStrItem(id, 0);
                const QString second = GetLangStrItem(id, 1);
                const QString number = QString::number(id);
                // For id 7 the whole text is 1 + 1 + 1 + 40 = 43 characters long: the letter, the
                // digit, the separator and the forty letters. The length is tested first, so the
                // index after it stays inside the string.
                const bool wholeOk = whole.size() == number.size() + 42 &&
                                     whole[number.size() + 1] == u'\r' &&
                                     whole.mid(1, number.size()) == number;
                const bool firstOk = first.size() == number.size() + 1 && first.mid(1) == number &&
                                     (first[0] == u'A' || first[0] == u'B');
                // The count over the whole string finds a mixture of the two letters. The length
                // comes first here too, because second[0] needs a string that is not empty.
                const bool secondOk = second.size() == 40 && second.count(second[0]) == 40 &&
                                      (second[0] == u'A' || second[0] == u'B');
                // The threads only count; the judgement is made on the main thread after they have
                // ended.
                if (!wholeOk || !firstOk || !secondOk) ++bad;
                ++reads;
                // Runs through 1 to 400 and from 400 back to 1, so each id asked for exists in
                // both files.
                id = id % 400 + 1;
            }
        });
    // Without this wait all the switches could be over before the first reader had started.
    while (reads.load() == 0)
        std::this_thread::yield();
    // 1 - CurrentLanguage goes back and forth between 0 and 1, so the index is never the current
    // one and each call has to load a file.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(SetLanguage(1 - CurrentLanguage));
    // Let the readers overlap the last switch at least once more.
    while (reads.load() < 1000)
        std::this_thread::yield();
    // The flag must be set before the join, or the readers would loop for ever. The join must come
    // before the function returns, since the threads use its local variables.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST(NoLanguageFileTest, endsTheProcessWithExitCodeOne) {
    // In this style the child process runs the test program anew up to the statement below,
    // instead of going on from a bare fork, which is unreliable once a process has several
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vexatest::TempFolder empty;
    WriteFile(empty.File("Languages/NoName.lng"), "[Info]\nLanguageID=09\n");
    const QString folder = empty.Path() + u'/';
    // The statement runs in the child process, so the exit does not end the test run. The message
    // is matched as a pattern against what the child writes to its error output.
    EXPECT_EXIT(
        {
            ClearLanguages();
            InitLanguages(folder, 0x0409);
        },
        ::testing::ExitedWithCode(1), "Language file not found or corrupted");
}

// In a Windows language identifier the low ten bits are the language and the bits above them the
// territory or script: 0x0C07 is language 07 with variant 3. That is why nb_NO and nn_NO share 14
// and differ in the high byte.
TEST(LocaleIdentifierTest, mapsTheLocalesOfTheLanguageFilesToWindowsIdentifiers) {
    // The languages the program ships files for, and a few territories.
    const std::map<QString, quint32> cases = {
        {"be_BY", 0x0423},
        {"bn_IN", 0x0445},
        {"bn_BD", 0x0845},
        {"bg_BG", 0x0402},
        {"ca_ES", 0x0403},
        {"zh_CN", 0x0804},
        {"zh_SG", 0x1004},
        {"zh_TW", 0x0404},
        {"zh_HK", 0x0C04},
        {"hr_HR", 0x041A},
        {"cs_CZ", 0x0405},
        {"da_DK", 0x0406},
        {"nl_NL", 0x0413},
        {"nl_BE", 0x0813},
        {"en_US", 0x0409},
        {"en_GB", 0x0809},
        {"en_AU", 0x0C09},
        {"fa_IR", 0x0429},
        {"fr_FR", 0x040C},
        {"fr_CA", 0x0C0C},
        {"de_DE", 0x0407},
        {"de_AT", 0x0C07},
        {"de_CH", 0x0807},
        {"el_GR", 0x0408},
        {"he_IL", 0x040D},
        {"hi_IN", 0x0439},
        {"hu_HU", 0x040E},
        {"id_ID", 0x0421},
        {"it_IT", 0x0410},
        {"ko_KR", 0x0412},
        {"lv_LV", 0x0426},
        {"nb_NO", 0x0414},
        {"nn_NO", 0x0814},
        {"pl_PL", 0x0415},
        {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},
        {"ro_RO", 0x0418},
        {"ru_RU", 0x0419},
        {"sr_RS", 0x281A},
        {"sr_Cyrl_RS", 0x281A},
        {"sr_Latn_RS", 0x241A},
        {"sk_SK", 0x041B},
        {"es_ES", 0x0C0A},
        {"es_MX", 0x080A},
        {"tr_TR", 0x041F},
        {"uk_UA", 0x0422},
        {"vi_VN", 0x042A},
        {"ja_JP", 0x0411},
        {"sv_SE", 0x041D},
        {"fi_FI", 0x040B},
        {"de_BE", 0x0407}, // no own row: the language's
        {"C", 0},
    };
    // Serbian without a script gives the Cyrillic identifier, a territory without a row of its own
    // gives that of its language, and the "C" locale gives 0, with which InitLanguages ends at
    // English.
    for (const auto& [name, id] : cases)
        EXPECT_EQ(LocaleToLanguageID(QLocale(name)), id)
            << S(name) << " gave " << std::hex << LocaleToLanguageID(QLocale(name));
}

TEST_F(LanguagesTest, theSettingsLoadChoosesTheSavedLanguageAndTheSaveWritesItsName) {
    // The order of this list is the order of the indexes at the end of the test, where the values
    // are put back. A path added here needs its counterpart there.
    const QStringList saved = {IniFileName,      TempDir,      DefaultOpenDir,
                               OlderIniFileName, OlderDataDir, ProgramDir};
    const bool savedPortable = PortableMode;
    ResetSettingsForTesting();
    IniFileName = Dir.File("Vexa.ini");
    TempDir = Dir.File("temp/");
    QDir().mkpath(TempDir);
    DefaultOpenDir = Dir.File("data/");
    OlderIniFileName.clear();
    OlderDataDir.clear();
    PortableMode = true;
    ProgramDir = Program();

    WriteFile(InLanguages("English.lng"), LanguageFile("English", "09", "One"));
    WriteFile(InLanguages("German.lng"), LanguageFile("Deutsch", "07", "Eins"));
    WriteFile(IniFileName, "[Files]\n[Options]\nLanguageFile=German.lng\n");
    // InitLanguages is not called here: once InstallLanguages has run, loading the settings has to
    // bring about the choice by itself.
    InstallLanguages();
    LoadSettings();
    EXPECT_EQ(S(CurrentName()), "Deutsch");
    EXPECT_EQ(S(GetLangStr(1)), "Eins");

    // The language is changed after loading, so the name found on disk below cannot be the one
    // this test wrote there.
    ASSERT_TRUE(SetLanguage(FindLanguageByID(9)));
    SaveSettings();
    // A fresh object reads the file from disk, so the check covers what was written and not what
    // the settings hold in memory. The file name is saved without its folder, though the setting
    // holds a full path while running.
    TMemIniFile onDisk;
    ASSERT_TRUE(onDisk.LoadFromFile(IniFileName));
    EXPECT_EQ(S(onDisk.ReadString("Options", "LanguageFile")), "English.lng");

    ResetSettingsForTesting();
    IniFileName = saved[0];
    TempDir = saved[1];
    DefaultOpenDir = saved[2];
    OlderIniFileName = saved[3];
    OlderDataDir = saved[4];
    ProgramDir = saved[5];
    PortableMode = savedPortable;
}

// --- The shipped English file ----------------------------------------------------

QString SourceRoot() {
    // CTest names the source tree; __FILE__ is relative to it in our builds.
    const QString root = qEnvironmentVariable("VEXA_SOURCE_DIR");
    if (!root.isEmpty()) return root;
    // The three steps up lead from core/settings/tests to the root of the sources. Moving this
    // file to another depth means changing their number.
    return QDir::cleanPath(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() +
                           QStringLiteral("/../../.."));
}

QString EnglishFile() {
    return SourceRoot() + QStringLiteral("/core/resources/Languages/English.lng");
}

// A file that cannot be opened gives the same result as an empty one, so a caller that must tell
// them apart has to check for itself.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EnglishFileTest, isALanguageFileWithOrderedUniqueIds) {
    const QByteArray bytes = ReadAll(EnglishFile());
    ASSERT_FALSE(bytes.isEmpty()) << S(EnglishFile());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 without a byte-order mark";
    // Decoding replaces invalid bytes with a substitute character, so encoding the result again
    // gives the same bytes only if they were valid.
    EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes) << "valid UTF-8";

    ClearLanguages();
    ASSERT_EQ(AddLanguageFile(EnglishFile()), 0);
    EXPECT_EQ(S(LanguageList[0].Name), "English");
    EXPECT_EQ(LanguageList[0].LanguageID, 9);

    // The split is at the line feed alone, so that a carriage return stays at the end of its line
    // and is noticed below.
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    QString section;
    // Starting below 0 lets 0 be the first id.
    qint64 previous = -1;
    int count = 0;
    // The id must be written as the reader accepts it, without leading zeros. The text is the rest
    // of the line, further equals signs included.
    const QRegularExpression entry(QStringLiteral("^(0|[1-9][0-9]*)=(.*)$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        EXPECT_FALSE(line.endsWith(u'\r')) << "line " << i + 1 << " ends with CR";
        if (line.isEmpty()) continue;
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        if (section != QStringLiteral("[Texts]")) continue;
        const QRegularExpressionMatch m = entry.match(line);
        ASSERT_TRUE(m.hasMatch()) << "line " << i + 1 << ": " << S(line);
        // The wide type keeps an id that is too large for an int comparable, instead of letting it
        // turn into 0.
        const qint64 id = m.captured(1).toLongLong();
        // One comparison covers both rules: after 5, a second 5 fails as a duplicate and a 4 as
        // out of order.
        EXPECT_GT(id, previous) << "line " << i + 1 << ": id " << id << " duplicate or out of order";
        EXPECT_FALSE(m.captured(2).isEmpty()) << "line " << i + 1 << ": id " << id << " has no text";
        previous = id;
        ++count;
    }
    // If the section were missing or spelt differently, the loop would check nothing and the test
    // would pass without this line.
    EXPECT_GT(count, 0);
    ClearLanguages();
}

// The ids that the sources name literally: GetLangStr(n), GetLangStrItem(n,
// ...), a fallback helper Text(n, "..."), a negative Tag, and the Lang...
// constants the lookups are made with.
std::map<int, QString> IdsUsedBySources() {
    // In each pattern the first group is the number without its sign: a tag of -41 gives 41. Only
    // ids written as decimal digits are seen; one that is computed or passed in a variable is not.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(\bGetLangStr\s*\(\s*(\d+)\s*\))")),
        QRegularExpression(QStringLiteral(R"(\bGetLangStrItem\s*\(\s*(\d+)\s*,)")),
        QRegularExpression(QStringLiteral(R"(\bText\s*\(\s*(\d+)\s*,\s*")")),
        QRegularExpression(QStringLiteral(R"(\bSetTag\s*\([^;]*?,\s*-\s*(\d+)\s*\))")),
        QRegularExpression(QStringLiteral(R"(setProperty\s*\(\s*"Tag"\s*,\s*-\s*(\d+)\s*\))")),
        QRegularExpression(QStringLiteral(R"(\bconstexpr\s+int\s+Lang[A-Z]\w*\s*=\s*(\d+)\s*;)")),
    };
    std::map<int, QString> ids;
    const QString root = SourceRoot();
    // The scan covers these folders and what lies below them. Sources in a new top folder are not
    // checked until its name is added here.
    for (const char* top : {"core", "ui", "app", "modules", "mail", "ai", "exchange", "admin", "sync"}) {
        QDirIterator it(root + u'/' + QString::fromUtf8(top),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Tests use ids of their own fixtures.
            if (path.contains(QStringLiteral("/tests/"))) continue;
            // The file is searched as one text and not line by line, so a call broken over several
            // lines is found too.
            const QString text = QString::fromUtf8(ReadAll(path));
            for (const QRegularExpression& pattern : patterns) {
                auto matches = pattern.globalMatch(text);
                while (matches.hasNext()) {
                    const int id = matches.next().captured(1).toInt();
                    // emplace keeps the first file seen for an id, which is enough for the
                    // message. The path is cut to start below the root.
                    ids.emplace(id, path.mid(root.size() + 1));
                }
            }
        }
    }
    return ids;
}

TEST(EnglishFileTest, holdsEveryIdTheSourcesUse) {
    ClearLanguages();
    ASSERT_EQ(AddLanguageFile(EnglishFile()), 0);
    ASSERT_TRUE(SetLanguage(0));
    const std::map<int, QString> ids = IdsUsedBySources();
    // The scan itself works: the crash report window and the date texts.
    EXPECT_TRUE(ids.count(41) && ids.count(2250) && ids.count(900) && ids.count(1050));
    for (const auto& [id, file] : ids)
        EXPECT_FALSE(GetLangStr(id).isEmpty()) << "text " << id << " used in " << S(file) << " is missing";
    ClearLanguages();
}

TEST(EnglishFileTest, isCopiedBesideTheProgramAndChosenThere) {
    const QString program = QCoreApplication::applicationDirPath() + u'/';
    // The build has to place a copy beside the program; comparing the bytes finds one that is out
    // of date.
    EXPECT_EQ(ReadAll(program + QStringLiteral("Languages/English.lng")), ReadAll(EnglishFile()));
    ClearLanguages();
    InitLanguages(program, 0x0409);
    EXPECT_EQ(S(GetLangStr(41)), "Close");
    // Items count from 0, so this is the second part of text 900.
    EXPECT_EQ(S(GetLangStrItem(900, 1)), "hours");
    ClearLanguages();
}

} // namespace
