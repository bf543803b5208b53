// The catalogue sections of "Vexa.ini" read from and written to real files:
// migrations of older keys, clamping, defaults that depend on the run, keys
// removed at the next save, numbered-list maxima, and credentials that go to
// the secret store instead of the file.

#include "core/platform/tests/StandInKeyring.h"
#include "core/platform/SecretStore.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/Languages.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UIValues.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <mutex>

namespace {

namespace L = Settings::Layout;

// Gives a test its own folder for the ini file, the temp folder and the secret store. The usual
// path is Load, change some variables, SaveSettings, then look at OnDisk or FileBytes, or Restart
// to see what a later start reads. Paths, settings, store and hooks are process-wide, so whatever
// SetUp or a test changes has to be put back in TearDown.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        // TearDown reads this list by index, 0 to 3, so the order here and there must stay the
        // same.
        FSaved = {IniFileName, TempDir, DefaultOpenDir, OlderIniFileName};
        FSavedPortable = PortableMode;
        IniFileName = Dir.File("Vexa.ini");
        TempDir = Dir.File("temp/");
        QDir().mkpath(TempDir);
        DefaultOpenDir = Dir.File("data/");
        OlderIniFileName.clear();
        PortableMode = true;
        // At 96 the scaled defaults equal their plain numbers, for example a pane width of 200, so
        // the tests can expect literals whatever screen they run on.
        SetPixelsPerInch(96);
        TSecretStore::ResetForTests(StoreFolder());
        // The lock lets a line arrive from another thread while Log() copies the list.
        SetDiagnosticSink([this](const QString& component, const QString& text) {
            std::lock_guard lock(FLogLock);
            FLog << component + QStringLiteral(": ") + text;
        });
    }
    void TearDown() override {
        ResetSettingsForTesting();
        SetDarkThemeHook({});
        // The sink captures the fixture, so it has to be gone before the fixture is destroyed.
        SetDiagnosticSink({});
        TSecretStore::ResetForTests();
        SetPixelsPerInch(0);
        // Some tests add commands to the shortcut table, which settings loading uses to decide
        // what to keep; the table goes back to its own rows for the next test.
        ResetDefaultShortCuts();
        IniFileName = FSaved[0];
        TempDir = FSaved[1];
        DefaultOpenDir = FSaved[2];
        OlderIniFileName = FSaved[3];
        PortableMode = FSavedPortable;
    }

    QString StoreFolder() const { return Dir.File("secrets"); }

    // A file with [Files] (no first run) and the given lines.
    void Load(const QString& text, bool firstRun = false) {
        // Truncation replaces the whole file, so a second Load in one test sees none of the
        // earlier keys. The variables are not reset here; a test that must not inherit values from
        // an earlier pass calls ResetSettingsForTesting first.
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Without firstRun the text follows the [Files] section, so it has to open with a section
        // header of its own or its keys would belong to [Files].
        f.write((firstRun ? QString() : QStringLiteral("[Files]\nFileClosed=1\n")).toUtf8() + text.toUtf8());
        f.close();
        LoadSettings();
    }
    // A later start: every variable back to its default, a new store object
    // over the same folder, the file read again.
    void Restart() {
        // Changes not yet saved are lost here, as on a real exit without a save. What comes back
        // afterwards was therefore in the file or in the store folder.
        ResetSettingsForTesting();
        TSecretStore::ResetForTests(StoreFolder());
        LoadSettings();
    }
    // Parses the file anew at each call, so a copy taken before SaveSettings does not show what
    // the save wrote.
    static TMemIniFile OnDisk() {
        TMemIniFile ini;
        ini.LoadFromFile(IniFileName);
        return ini;
    }
    // Raw bytes rather than parsed keys: a secret is then found wherever it stands in the file,
    // not just under the key it is expected at.
    static QByteArray FileBytes() {
        QFile f(IniFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The section name is worked out for the current run, so tests insert it into their text
    // through %1 instead of spelling it out.
    static QString Layout() { return L::LayoutSection(); }
    QStringList Log() {
        std::lock_guard lock(FLogLock);
        return FLog;
    }

    vexatest::TempFolder Dir;

private:
    QStringList FSaved;
    bool FSavedPortable = false;
    std::mutex FLogLock;
    QStringList FLog;
};

// The per-module lists hold eight items, one for each module from 0 to 7.
QList<int> Eight(int value) {
    return QList<int>(8, value);
}

// --- Window layout --------------------------------------------------------------------

TEST_F(CatalogueTest, olderPaneKeysBuildThePaneOrderAndAreGoneAfterSave) {
    // The digits of the older keys are module numbers. Module 1 is in ShowSubForm alone and gets
    // 2; module 3 is in all three keys and gets 12, calendar before to-dos; the others get 0. The
    // stored row of ones is ignored, since the older keys win while they are present.
    Load(QStringLiteral("[%1]\nShowSubForm=13\nShowSubFormCalendar=3\nSubFormCalendarIsFirst=3\n"
                        "SubFormsOrder=1,1,1,1,1,1,1,1\n")
             .arg(Layout()));
    EXPECT_EQ(L::SubFormsOrder.Get(), (QList<int>{0, 2, 0, 12, 0, 0, 0, 0}));
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    for (const char* key : {"ShowSubForm", "ShowSubFormCalendar", "SubFormCalendarIsFirst"})
        EXPECT_FALSE(disk.ValueExists(Layout(), QLatin1String(key))) << key;
    EXPECT_EQ(disk.ReadString(Layout(), "SubFormsOrder"), "0,2,0,12,0,0,0,0");
    // Had the older keys stayed in the file, they would override the saved order at each start and
    // undo later changes by the user.
    Restart();
    EXPECT_EQ(L::SubFormsOrder.Get(), (QList<int>{0, 2, 0, 12, 0, 0, 0, 0}));
}

TEST_F(CatalogueTest, olderPaneKeysCoverEveryCombination) {
    // Module i: to-dos in 0-3, calendar in 2-5, calendar first in 3 and 5.
    Load(QStringLiteral("[%1]\nShowSubForm=0123\nShowSubFormCalendar=2345\nSubFormCalendarIsFirst=35\n")
             .arg(Layout()));
    // Modules 0 and 1 have to-dos alone, giving 2. Module 2 has both without the calendar first,
    // giving 21, and module 3 has both with it first, giving 12. Modules 4 and 5 have the calendar
    // alone, giving 1: being first in 5 makes no difference without a second pane. Modules 6 and 7
    // have neither.
    EXPECT_EQ(L::SubFormsOrder.Get(), (QList<int>{2, 2, 21, 12, 1, 1, 0, 0}));
}

TEST_F(CatalogueTest, paneOrderItemsTakeTheirDefaults) {
    // An item that is not a number, an empty one and a missing one are treated alike: each takes
    // its own default, and the good items around it keep their positions.
    Load(QStringLiteral("[%1]\nSubFormsOrder=3,x,,12\nSubFormSwitchable=1,y\n").arg(Layout()));
    EXPECT_EQ(L::SubFormsOrder.Get(), (QList<int>{3, 213, 213, 12, 213, 213, 213, 213}));
    EXPECT_EQ(L::SubFormSwitchable.Get(), (QList<int>{1, 0, 0, 0, 0, 0, 0, 0}));
    Load(QString());
    // Module 0 has a default of its own, 0, where the other seven have 213.
    EXPECT_EQ(L::SubFormsOrder.Get(), (QList<int>{0, 213, 213, 213, 213, 213, 213, 213}));
}

TEST_F(CatalogueTest, paneWidthsFollowModuleZero) {
    // Item 0 is settled first, with 200 in place of zero or a missing value, and then fills the
    // gaps of the others. "250,0,0" gives 250 throughout, because zeros and missing items both
    // take module 0's width. In "0,180,x" item 0 becomes 200, 180 stays, and the unreadable third
    // item and the rest become 200.
    struct TCase {
        const char* stored;
        QList<int> widths;
    } cases[] = {
        {"250,0,0", Eight(250)},
        {"0,180,x", {200, 180, 200, 200, 200, 200, 200, 200}},
        {"", Eight(200)},
        {"300,1,2,3,4,5,6,7", {300, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        Load(QStringLiteral("[%1]\nShowSubWidth=%2\n").arg(Layout(), QLatin1String(c.stored)));
        EXPECT_EQ(L::ShowSubWidth.Get(), c.widths);
    }
}

TEST_F(CatalogueTest, calendarPaneRowsAreAtLeastOneUnlessAsManyAsFit) {
    // -1 stands for as many rows as fit and passes through; 0 and -5 are raised to 1. The
    // unreadable x and the two missing items become 1 as well, and the blank before the last 2
    // does no harm.
    Load(QStringLiteral("[%1]\nSubCalRowsNumber=0,-1,3,x,-5, 2\n").arg(Layout()));
    EXPECT_EQ(L::SubCalRowsNumber.Get(), (QList<int>{1, -1, 3, 1, 1, 2, 1, 1}));
    SaveSettings();
    // The save writes the corrected list at its full length, not the text that was read.
    EXPECT_EQ(OnDisk().ReadString(Layout(), "SubCalRowsNumber"), "1,-1,3,1,1,2,1,1");
}

TEST_F(CatalogueTest, firstRunTakesPaneDefaultsWhateverTheSectionHolds) {
    // The resolution has to be set before the load, because the first-run widths and heights are
    // scaled while loading. 200 at 120 dots per inch is 200 * 120 / 96 = 250.
    SetPixelsPerInch(120);
    Load(QStringLiteral("[%1]\nSubFormsOrder=1,1,1,1,1,1,1,1\nSubFormSwitchable=3,3,3,3,3,3,3,3\n"
                        "ShowSubWidth=50,50,50,50,50,50,50,50\nSubCalHeight=7,7,7,7,7,7,7,7\n"
                        "SubCalRowsNumber=4,4,4,4,4,4,4,4\nShowSubForm=1\n")
             .arg(Layout()),
         /*firstRun=*/true);
    // Guards the expectations below: they describe first-run defaults, which differ from the
    // ordinary ones. SubFormSwitchable, for example, is 2 here and 0 for a missing item in a later
    // run. Each stored number differs from its default, so a value that was read from the section
    // would show.
    ASSERT_TRUE(FirstRun);
    QList<int> order = Eight(213);
    order[0] = 0;
    EXPECT_EQ(L::SubFormsOrder.Get(), order);
    EXPECT_EQ(L::SubFormSwitchable.Get(), Eight(2));
    EXPECT_EQ(L::ShowSubWidth.Get(), Eight(ScaleByDPI(200)));
    EXPECT_EQ(L::SubCalHeight.Get(), Eight(ScaleByDPI(300)));
    EXPECT_EQ(L::SubCalRowsNumber.Get(), Eight(1));
    EXPECT_EQ(ScaleByDPI(200), 250);
}

TEST_F(CatalogueTest, scaledDefaultsFollowTheScreenResolution) {
    // Not everything grows with the resolution: zoom goes from 100 to 125, but the font size falls
    // from 10 to 9. The widths at 120 are given through ScaleByDPI because 250 * 1.25 = 312.5
    // depends on how it rounds.
    struct TCase {
        double dpi;
        int zoom, todayMessages, fontSize, filterWidth;
    } cases[] = {{96, 100, 250, 10, 201}, {120, 125, ScaleByDPI(250, 120), 9, ScaleByDPI(201, 120)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        SetPixelsPerInch(c.dpi);
        // Follows the change of resolution, so that neither the reset nor the load works with the
        // old one and no value from the previous pass is left over.
        ResetSettingsForTesting();
        Load(QString());
        EXPECT_EQ(L::MailZoomScale, c.zoom);
        EXPECT_EQ(L::TodayMessagesWidth, c.todayMessages);
        EXPECT_EQ(L::FontSize, c.fontSize);
        EXPECT_EQ(UIValues::WindowSizes::FilterWindowWidth.Get(), c.filterWidth);
        EXPECT_EQ(L::NotesScalePercent, 100); // a percentage that is not scaled
        EXPECT_EQ(L::WindowBounds("TaskEd").size(), QSize(ScaleByDPI(920), ScaleByDPI(640)));
    }
}

TEST_F(CatalogueTest, packedColumnWidthDefaults) {
    // Four widths share one 64-bit number, 16 bits each, the first in the lowest bits, kept as
    // decimal text. The mail default is 200 + 220 * 2^16 + 100 * 2^32 + 164 * 2^48 =
    // 46162325691695304.
    EXPECT_EQ(L::UnpackColumnWidths(L::MailThreadsColumns.Default()), (QList<int>{200, 220, 100, 164}));
    EXPECT_EQ(L::UnpackColumnWidths(L::StatThreadsColumns.Default()), (QList<int>{220, 240, 100, 0}));
    EXPECT_EQ(L::PackColumnWidths({200, 220, 100, 164}), "46162325691695304");
    // A last width of 65535 sets the top bit, so the number is beyond a signed 64-bit integer and
    // has to be handled as unsigned.
    EXPECT_EQ(L::PackColumnWidths({65535, 1, 0, 65535}), QString::number(0xFFFF00000001FFFFull));
    EXPECT_TRUE(L::UnpackColumnWidths("not a number").isEmpty());
    // 429512458460 is 220 + 240 * 2^16 + 100 * 2^32, with nothing in the top 16 bits, hence a
    // fourth width of 0. It is also the default text of StatThreadsColumns.
    Load(QStringLiteral("[%1]\nMailThreadsColumns=429512458460\n").arg(Layout()));
    EXPECT_EQ(L::UnpackColumnWidths(L::MailThreadsColumns), (QList<int>{220, 240, 100, 0}));
    EXPECT_EQ(L::StatThreadsColumns.Get(), "429512458460");
}

TEST_F(CatalogueTest, windowBoundsAndMaximisedFlagsRoundTrip) {
    Load(QStringLiteral("[%1]\nTaskEdLeft=10\nTaskEdTop=20\nTaskEdWidth=300\nTaskEdHeight=200\n"
                        "AttRowsCount3=4\nAttFullMode=15\n")
             .arg(Layout()));
    EXPECT_EQ(L::WindowBounds("TaskEd"), QRect(10, 20, 300, 200));
    EXPECT_TRUE(L::PreviewMaximized);
    EXPECT_FALSE(L::TaskEdMaximized);
    EXPECT_EQ(L::AttRowsCount[3], 4);
    EXPECT_EQ(L::AttRowsCount[4], 1);
    // The stored text is a list of digits, not a number: "15" sets bit 1 and bit 5, which is
    // 0b100010 or 34. The save turns the bits back into the digits "15".
    EXPECT_EQ(L::AttFullMode.Get(), 0b100010u);
    // An unknown window name gives a null rectangle rather than an error, so a misspelt name
    // passes quietly.
    EXPECT_EQ(L::WindowBounds("NoSuchWindow"), QRect());
    // The shared rectangle of core/utils follows the layout section too.
    EXPECT_EQ(UIValues::WindowRects::SynchrForm.Get().size(), QSize(640, 480));

    // Each kind of window value is changed through its own route: a named setter, a plain flag and
    // the shared rectangle of core/utils. The save has to bring all three into the one layout
    // section, under keys made of the window name and Left, Top, Width, Height or Maximized.
    L::SetWindowBounds("Preview", QRect(1, 2, 3, 4));
    L::PreviewMaximized = false;
    UIValues::WindowRects::SelFieldsDlg = QRect(5, 6, 7, 8);
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_EQ(disk.ReadString(Layout(), "PreviewLeft"), "1");
    EXPECT_EQ(disk.ReadString(Layout(), "PreviewHeight"), "4");
    EXPECT_EQ(disk.ReadString(Layout(), "PreviewMaximized"), "0");
    EXPECT_EQ(disk.ReadString(Layout(), "SelFieldsDlgWidth"), "7");
    EXPECT_EQ(disk.ReadString(Layout(), "AttFullMode"), "15");
    // Main window keys have no prefix.
    EXPECT_TRUE(disk.ValueExists(Layout(), "Left"));
    EXPECT_TRUE(disk.ValueExists(Layout(), "Width"));
    // Nothing lands in a section named after the pattern.
    EXPECT_FALSE(disk.SectionExists("MainForm %dx%d"));
    Restart();
    EXPECT_EQ(L::WindowBounds("Preview"), QRect(1, 2, 3, 4));
    EXPECT_FALSE(L::PreviewMaximized);
    EXPECT_EQ(UIValues::WindowRects::SelFieldsDlg.Get(), QRect(5, 6, 7, 8));
}

// --- Today, calendar, to-dos -------------------------------------------------------------

TEST_F(CatalogueTest, yearViewMonthsIsHeldBetweenOneAndFortyEight) {
    // Numbers outside the range move to the nearer end, 100 to 48 and -3 to 1, whereas text that
    // is no number gives the default 12 instead of an end of the range.
    const std::pair<const char*, int> cases[] = {{"100", 48}, {"0", 1},   {"-3", 1}, {"48", 48},
                                                 {"1", 1},    {"24", 24}, {"x", 12}};
    for (const auto& [stored, months] : cases) {
        SCOPED_TRACE(stored);
        Load(QStringLiteral("[Tasks]\nYearViewMonths=%1\n").arg(QLatin1String(stored)));
        EXPECT_EQ(Settings::Tasks::YearViewMonths, months);
    }
}

TEST_F(CatalogueTest, olderDueDateModeGivesTheDateMode) {
    struct TCase {
        const char* lines;
        int mode;
    } cases[] = {
        {"ToDosDueDateMode=1\n", 1},
        {"ToDosDueDateMode=0\n", 0},
        {"", 0},
        {"ToDosDueDateMode=1\nToDosDateMode=2\n", 2},
        {"ToDosDueDateMode=1\nToDosDateMode=-1\n", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(QStringLiteral("[Today]\n") + QLatin1String(c.lines));
        EXPECT_EQ(Settings::Today::ToDosDateMode, c.mode);
    }
    Load(QStringLiteral("[Today]\nToDosDueDateMode=1\n"));
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Today", "ToDosDateMode"), "1");
}

TEST_F(CatalogueTest, workHoursAreDayFractionsWrittenAsMinutes) {
    // The file holds minutes after midnight and the variable a fraction of a day: 540 / 1440 =
    // 0.375, nine o'clock. The unreadable WorkEnd takes its default of 1020 minutes, 17:00.
    Load(QStringLiteral("[Tasks]\nWorkStart=540\nWorkEnd=bad\n"));
    EXPECT_DOUBLE_EQ(Settings::Tasks::WorkStart, 540 / 1440.0);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WorkEnd, 1020 / 1440.0);
    // 0.75 of a day times 1440 is 1080, the number expected in the file.
    Settings::Tasks::WorkEnd = 18 / 24.0;
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Tasks", "WorkStart"), "540");
    EXPECT_EQ(OnDisk().ReadString("Tasks", "WorkEnd"), "1080");
}

TEST_F(CatalogueTest, firstDayIsHandedToTheDateFunctions) {
    Load(QStringLiteral("[Tasks]\nFirstDay=3\n"));
    // Asks the date functions, not the setting: loading must pass the value on, or weeks would
    // still be worked out from another first day.
    EXPECT_EQ(FirstDay(), 3);
    Load(QString());
    EXPECT_EQ(Settings::Tasks::FirstDay.Get(), LocaleFirstDayOfWeek());
}

TEST_F(CatalogueTest, weatherCoordinatesReadWithEitherSeparator) {
    // A comma and a point are both accepted as decimal separator. Text that is no number under
    // either reading, such as "north" or "1.2.3", gives 999, which lies outside any latitude or
    // longitude and so cannot be taken for a place.
    Load(QStringLiteral("[Tasks]\nWeatherWeatherLat=52,5\nWeatherWeatherLng=13.25\n"
                        "WeatherWeatherCurrLat=north\nWeatherWeatherCurrLng=1.2.3\n"));
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLat, 52.5);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLng, 13.25);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherCurrLat, 999);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherCurrLng, 999);
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Tasks", "WeatherWeatherLat"), FloatToStr(52.5));
}

TEST_F(CatalogueTest, weatherCoordinatesSurviveAChangeOfTheDecimalSeparator) {
    // Keeps the settings in force at the start, which are process-wide and are put back after the
    // loop; the changes are made on a copy.
    const std::shared_ptr<const TFormatSettings> saved = FormatSettings();
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        TFormatSettings fs = *saved;
        fs.DecimalSeparator = separator;
        // The two separators trade places. Under a decimal comma the point in "-33.875" is then
        // the thousands separator, and a reader that skipped such separators would give -33875.
        fs.ThousandSeparator = separator == u'.' ? QChar(u',') : QChar(u'.');
        SetFormatSettings(fs);
        // Written under the other separator, or under this one.
        Load(QStringLiteral("[Tasks]\nWeatherWeatherLat=-33.875\nWeatherWeatherLng=151,25\n"));
        EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLat, -33.875);
        EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLng, 151.25);
        SaveSettings();
        // The save uses the separator now in force, so the text "151,25" becomes "151.25" under
        // the point. Reading has to accept both forms because the setting can change between two
        // runs.
        EXPECT_EQ(OnDisk().ReadString("Tasks", "WeatherWeatherLng"),
                  QStringLiteral("151") + separator + "25");
    }
    SetFormatSettings(*saved);
}

TEST_F(CatalogueTest, weatherHistoryStartsWithTheChosenLocation) {
    // An empty history is started with the chosen place as name=latitude;longitude. The locations
    // "0", "1" and blank count as no choice and start nothing. In the last row a history already
    // exists, so it stays as it is and Berlin is not added.
    struct TCase {
        QString lines;
        QStringList history;
    } cases[] = {
        {"[Tasks]\nWeatherLocation=Berlin\nWeatherWeatherLat=52.5\nWeatherWeatherLng=13.25\n",
         {"Berlin=" + FloatToStr(52.5) + ";" + FloatToStr(13.25)}},
        {"[Tasks]\nWeatherLocation=0\n", {}},
        {"[Tasks]\nWeatherLocation=1\n", {}},
        {"[Tasks]\nWeatherLocation=  \n", {}},
        {"[Tasks]\n", {}},
        {"[Tasks]\nWeatherLocation=Berlin\n[TasksWeatherLocHistory]\n1=Paris=48.8;2.3\n", {"Paris=48.8;2.3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        // Clears the history of the previous row; a list that is already filled would keep the
        // next one from being started.
        ResetSettingsForTesting();
        Load(c.lines);
        EXPECT_EQ(Settings::Tasks::WeatherLocHistory.Get(), c.history);
    }
}

// --- Notes, contacts, passwords ----------------------------------------------------------------

TEST_F(CatalogueTest, specialCharactersAtTheirDefaultAreStoredEmpty) {
    // The set is the 32 punctuation marks of ASCII plus a second question mark, 33 characters in
    // all. Together with the size, the startsWith check fixes the whole string.
    const QString standard = Settings::Passwords::DefaultSpecChars();
    EXPECT_EQ(standard.size(), 33);
    EXPECT_EQ(standard.count(u'?'), 2);
    EXPECT_TRUE(standard.startsWith("!\"#$%&'()*+,-./:;?<=>?@[\\]^_`{|}~"));

    // An empty value means the default set, not a set without characters, which is why the save at
    // the end can write the default as nothing.
    Load(QStringLiteral("[Passwords]\nSpecChars=\n"));
    EXPECT_EQ(Settings::Passwords::SpecChars.Get(), standard);
    Settings::Passwords::SpecChars = QStringLiteral("#!");
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Passwords", "SpecChars"), "#!");
    Restart();
    EXPECT_EQ(Settings::Passwords::SpecChars.Get(), "#!");
    // Back to the default set: the file holds the key, empty.
    Settings::Passwords::SpecChars = standard;
    SaveSettings();
    EXPECT_TRUE(OnDisk().ValueExists("Passwords", "SpecChars"));
    EXPECT_EQ(OnDisk().ReadString("Passwords", "SpecChars"), "");
    EXPECT_EQ(Settings::Passwords::SpecChars.Get(), standard);
    EXPECT_EQ(Settings::Passwords::Excluded.Get(), "1Ii0Ool!|^\",.");
}

TEST_F(CatalogueTest, verticalSplitIsReadOnlyWithTheEntryMode) {
    // What counts is whether VertEntryMode is present, not its value. Without it a stored
    // VerticalSplit=0 is ignored and the split stays on; with it, whether 0 or 1, the stored 0 is
    // used.
    struct TCase {
        const char* lines;
        bool split, entryMode;
    } cases[] = {
        {"VerticalSplit=0\n", true, true},
        {"VerticalSplit=0\nVertEntryMode=0\n", false, false},
        {"VerticalSplit=0\nVertEntryMode=1\n", false, true},
        {"", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(QStringLiteral("[Passwords]\n") + QLatin1String(c.lines));
        EXPECT_EQ(Settings::Passwords::VerticalSplit, c.split);
        EXPECT_EQ(Settings::Passwords::VertEntryMode, c.entryMode);
    }
}

TEST_F(CatalogueTest, letterBarsDefaultToTheLanguageInUse) {
    // The second field, 7, is the language's number and is what LettersLangs should default to.
    // The entry goes to the end of the list, and CurrentLanguage, an index into that list, is
    // pointed at it before the load works out the default.
    LanguageList.push_back({QStringLiteral("Deutsch"), 7, Dir.File("German.lng"), {}, {}});
    CurrentLanguage = int(LanguageList.size()) - 1;
    Load(QStringLiteral("[Passwords]\nLettersLangs=9,7\n"));
    EXPECT_EQ(Settings::Contacts::LettersLangs.Get(), "7");
    EXPECT_EQ(Settings::Passwords::LettersLangs.Get(), "9,7");
    // The language list is shared by the whole process, so the added entry is removed again.
    ClearLanguages();
}

TEST_F(CatalogueTest, defaultFontsAreFontObjects) {
    // Style is a sum of flags: 1 bold, 2 italic, 4 underline, 8 strike-out. The stored 5 is bold
    // and underline; italic and strike-out below are saved as 10. Color keeps red in its lowest
    // byte, so 255 is pure red. [NotesDefFont] is not in the file and shows the defaults.
    Load(QStringLiteral("[MailDefFont]\nName=Courier\nSize=14\nStyle=5\nColor=255\n"));
    const QFont notes = Settings::NotesDefFont::Keys.Font();
    EXPECT_EQ(notes.family(), "Calibri");
    EXPECT_EQ(notes.pointSize(), 11);
    EXPECT_FALSE(notes.bold());
    const QFont mail = Settings::MailDefFont::Keys.Font();
    EXPECT_EQ(mail.family(), "Courier");
    EXPECT_EQ(mail.pointSize(), 14);
    EXPECT_TRUE(mail.bold());
    EXPECT_FALSE(mail.italic());
    EXPECT_TRUE(mail.underline());
    EXPECT_EQ(ColorFromBGR(Settings::MailDefFont::Color), QColor(255, 0, 0));
    QFont changed("Arial", 9);
    changed.setItalic(true);
    changed.setStrikeOut(true);
    Settings::NotesDefFont::Keys.SetFont(changed);
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("NotesDefFont", "Style"), "10");
    EXPECT_EQ(OnDisk().ReadString("NotesDefFont", "Size"), "9");
}

// --- Mail ----------------------------------------------------------------------------------------

TEST_F(CatalogueTest, olderMailViewsSetTheLayoutAndTheCards) {
    // The stored views 3, 4 and 5 carry the layout and the card choice in one number, so they
    // override CardView: 3 becomes layout 2 with cards even beside CardView=0, and 5 becomes
    // layout 1 without cards even beside CardView=1. Views that are already in the newer form
    // leave CardView alone.
    struct TCase {
        const char* lines;
        int view;
        bool cards;
    } cases[] = {
        {"View=3\nCardView=0\n", 2, true},  {"View=4\n", 0, false}, {"View=5\nCardView=1\n", 1, false},
        {"View=1\nCardView=0\n", 1, false}, {"", 2, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(QStringLiteral("[Mail]\n") + QLatin1String(c.lines));
        EXPECT_EQ(Settings::Mail::View, c.view);
        EXPECT_EQ(Settings::Mail::CardView, c.cards);
    }
    // Both halves have to be written. The next start then finds view 0, which is not one of the
    // older numbers, and takes CardView as stored.
    Load(QStringLiteral("[Mail]\nView=4\n"));
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Mail", "View"), "0");
    EXPECT_EQ(OnDisk().ReadString("Mail", "CardView"), "0");
}

TEST_F(CatalogueTest, quickActionsAreNormalised) {
    // Short numbers are filled with zeros on the left, so 7 becomes 007. After that a non-zero
    // digit that occurs twice gives the default 123, as with 112 or 033, while zeros may repeat,
    // as in 100. Text that is no number also gives 123, and four or more digits are left as they
    // are.
    const std::pair<const char*, const char*> cases[] = {
        {"7", "007"}, {"112", "123"}, {"103", "103"}, {"1", "001"},   {"121", "123"},  {"100", "100"},
        {"x", "123"}, {"0", "000"},   {"321", "321"}, {"033", "123"}, {"1234", "1234"}};
    for (const auto& [stored, actions] : cases) {
        SCOPED_TRACE(stored);
        Load(QStringLiteral("[Mail]\nQAActions=%1\n").arg(QLatin1String(stored)));
        EXPECT_EQ(Settings::Mail::QAActions.Get(), QLatin1String(actions));
    }
    EXPECT_EQ(NormalizeQuickActions(""), "000");
    EXPECT_EQ(NormalizeQuickActions("12"), "012");
    // Filled up first, "11" is "011", and the repeated 1 then gives the default.
    EXPECT_EQ(NormalizeQuickActions("11"), "123");
    EXPECT_EQ(NormalizeQuickActions("12345"), "12345");
}

TEST_F(CatalogueTest, attachmentKeywordsComeBackWhenEmptied) {
    const QStringList standard{"file", "attach", "CV", "application letter"};
    Load(QString());
    EXPECT_EQ(Settings::Mail::MailAttachmentsKeywords.Get(), standard);
    // An empty list writes no numbered keys, which the next start cannot tell from a file that
    // never had the section, so the standard words return.
    Settings::Mail::MailAttachmentsKeywords = QStringList();
    SaveSettings();
    EXPECT_FALSE(OnDisk().ValueExists("MailAttachmentsKeywords", "1"));
    Restart();
    EXPECT_EQ(Settings::Mail::MailAttachmentsKeywords.Get(), standard);
    // A list in the file replaces the standard words; it is not added to them.
    Load(QStringLiteral("[MailAttachmentsKeywords]\n1=Anhang\n"));
    EXPECT_EQ(Settings::Mail::MailAttachmentsKeywords.Get(), QStringList{"Anhang"});
}

TEST_F(CatalogueTest, collapsedAccountsAreSortedWithoutDuplicates) {
    // Order and repeats in the file do not matter: work, home, work is read as home, work. The
    // save sorts and drops repeats for a list set by the program too, and numbers the result from
    // 1.
    Load(QStringLiteral("[MailCollapsedAccounts]\n1=work\n2=home\n3=work\n"));
    EXPECT_EQ(Settings::Mail::MailCollapsedAccounts.Get(), (QStringList{"home", "work"}));
    Settings::Mail::MailCollapsedAccounts = QStringList{"zeta", "alpha", "zeta"};
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_EQ(disk.ReadSectionValues("MailCollapsedAccounts"), (QStringList{"1=alpha", "2=zeta"}));
}

TEST_F(CatalogueTest, collapsedFieldSectionsAreReadOnceThenErased) {
    // The values are available for this run, but the save removes the section, so a later start
    // does not see them again.
    Load(QStringLiteral("[MailCollapsedFieldSections]\n1=Headers\n2=Links\n"));
    EXPECT_EQ(Settings::Mail::MailCollapsedFieldSections.Get(), (QStringList{"Headers", "Links"}));
    SaveSettings();
    EXPECT_FALSE(OnDisk().SectionExists("MailCollapsedFieldSections"));
}

// --- Backup, locking, shortcuts -----------------------------------------------------------------------

TEST_F(CatalogueTest, combinedBackupFolderTypeIsSplit) {
    // FolderType values of 3, 4 and 6 name an online service in the older form: they move to
    // OnlineType as 1, 2 and 0, and FolderType becomes -1. A stored OnlineType is overridden in
    // that case, as the 5 beside FolderType=6 shows. FolderType=2 is an ordinary value and leaves
    // both keys as stored.
    struct TCase {
        const char* lines;
        int folderType, onlineType;
    } cases[] = {
        {"FolderType=4\n", -1, 2},
        {"FolderType=6\nOnlineType=5\n", -1, 0},
        {"FolderType=3\n", -1, 1},
        {"FolderType=2\nOnlineType=1\n", 2, 1},
        {"", 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(QStringLiteral("[Backup]\n") + QLatin1String(c.lines));
        EXPECT_EQ(UIValues::Backup::FolderType.Get(), c.folderType);
        EXPECT_EQ(Settings::Backup::OnlineType, c.onlineType);
    }
    // After the save the file holds the split pair, so the next start has no combined number left
    // to convert.
    Load(QStringLiteral("[Backup]\nFolderType=4\n"));
    SaveSettings();
    EXPECT_EQ(OnDisk().ReadString("Backup", "FolderType"), "-1");
    EXPECT_EQ(OnDisk().ReadString("Backup", "OnlineType"), "2");
}

TEST_F(CatalogueTest, lockingMovesFromOlderSecurityKeys) {
    // MinimizeLock=1 becomes MinModules -1. A non-zero AutoLockTime becomes the interval and sets
    // Modules to -1, while 0 gives 0 for both. In the last row [Lock] already has MinModules, and
    // that one key is enough to ignore both older ones: Modules and Interval are 0 in spite of
    // AutoLockTime=15.
    struct TCase {
        const char* lines;
        int minModules, modules, interval;
    } cases[] = {
        {"[Security]\nMinimizeLock=1\nAutoLockTime=15\n", -1, -1, 15},
        {"[Security]\nMinimizeLock=0\nAutoLockTime=0\n", 0, 0, 0},
        {"[Security]\nAutoLockTime=5\n", 0, -1, 5},
        {"[Security]\nMinimizeLock=1\nAutoLockTime=15\n[Lock]\nMinModules=4\n", 4, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(QLatin1String(c.lines));
        EXPECT_EQ(Settings::Lock::MinModules, c.minModules);
        EXPECT_EQ(Settings::Lock::Modules, c.modules);
        EXPECT_EQ(Settings::Lock::Interval, c.interval);
    }
    // The save writes MinModules under [Lock], so although the older keys remain in the file,
    // later starts no longer take them over.
    Load(QStringLiteral("[Security]\nMinimizeLock=1\nAutoLockTime=15\n"));
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_EQ(disk.ReadString("Lock", "MinModules"), "-1");
    EXPECT_EQ(disk.ReadString("Lock", "Interval"), "15");
    // The older keys are left for an older version sharing the file.
    EXPECT_EQ(disk.ReadString("Security", "MinimizeLock"), "1");
    EXPECT_EQ(disk.ReadString("Security", "AutoLockTime"), "15");
}

TEST_F(CatalogueTest, theActionTableKeepsAUsersShortcutForEveryCommandAcrossASave) {
    // Has to come before the load, because loading drops the shortcuts of commands that are not in
    // the table. One shortcut then comes from the file, one from SetShortCut, and command 100
    // keeps its default, so the save and restart cover all three cases.
    AddShortCutActionDefaults();
    Load(QStringLiteral("[ShortCuts]\nEnabled=1\n103=%1\n").arg(int(scCtrl | scAlt | 'N')));
    SetShortCut(102, TShortCut(scCtrl | scAlt | 'T'));
    SaveSettings();
    Restart();
    EXPECT_EQ(GetShortCut(102, true), TShortCut(scCtrl | scAlt | 'T'));
    EXPECT_EQ(GetShortCut(103, true), TShortCut(scCtrl | scAlt | 'N'));
    EXPECT_EQ(GetShortCut(100, true), TShortCut(scCtrl | scShift | 'S'));
}

TEST_F(CatalogueTest, shortcutsKeepTheTablesCommandsOnly) {
    // The row with command 0 adds no command, as the list of saved keys below shows. Command 102
    // gets a default of Alt+X, so that a fallback to the default for its unreadable value could be
    // told from the expected 0.
    AddDefaultShortCuts({{0, 0, 0, 0}, {102, 0, 0, TShortCut(scAlt | 'X')}});
    Load(QStringLiteral("[ShortCuts]\nEnabled=0\n999=5\n100=0\nabc=7\n102=x\n"));
    const TShortCutSettings read = ShortCutSettings();
    EXPECT_FALSE(read.Enabled);
    EXPECT_EQ(read.Values.value("100"), "0");                     // no shortcut: the default is not put back
    EXPECT_EQ(read.Values.value("101"), QString::number(0x6054)); // missing: its default
    EXPECT_EQ(read.Values.value("102"), "0");                     // a value that is not decimal
    EXPECT_FALSE(read.Values.contains("abc"));
    // The second argument asks whether the Enabled switch counts: with false the stored shortcut
    // comes back, with true it is 0 while shortcuts are off.
    EXPECT_EQ(GetShortCut(101, false), 0x6054);
    EXPECT_EQ(GetShortCut(101, true), 0); // shortcuts are off

    SetShortCut(100, TShortCut(scCtrl | 'K'));
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    // The save rewrites the section from the table, so the unknown 999 and abc disappear from the
    // file. Command 101, missing before, is written with its default, 0x6054 = 24660.
    EXPECT_EQ(disk.ReadSectionValues("ShortCuts"),
              (QStringList{"100=" + QString::number(scCtrl | 'K'), "101=24660", "102=0", "Enabled=0"}));
    Restart();
    EXPECT_FALSE(ShortCutSettings().Values.contains("999"));
    EXPECT_EQ(GetShortCut(100, false), scCtrl | 'K');
}

TEST_F(CatalogueTest, defaultShortcutTableNamesItsOwnCommands) {
    const std::vector<TDefaultShortCut> table = DefaultShortCuts();
    ASSERT_GE(table.size(), 2u);
    EXPECT_EQ(table[0].Command, 100);
    // 0x6053 is Ctrl 0x4000 plus Shift 0x2000 plus 0x53, the letter S, as the key sequence below
    // confirms.
    EXPECT_EQ(table[0].ShortCut, 0x6053);
    EXPECT_EQ(table[1].Command, 101);
    EXPECT_EQ(table[1].ShortCut, 0x6054);
    EXPECT_EQ(table[1].ModuleBits, 0x200);
    EXPECT_EQ(ShortCutToKeySequence(table[0].ShortCut), QKeySequence("Ctrl+Shift+S"));
}

// --- Theme ----------------------------------------------------------------------------------------------

TEST_F(CatalogueTest, stockGridColoursFollowTheTheme) {
    // Each theme has a stock grid colour, 0x626262 for dark and 0xE3E3E3 for light. A stored stock
    // colour is exchanged when it belongs to the other theme; any other colour, such as 0x123456,
    // is the user's choice and stays.
    struct TCase {
        bool dark;
        int stored, grid;
    } cases[] = {
        {false, 0x626262, 0xE3E3E3}, {true, 0xE3E3E3, 0x626262}, {false, 0xE3E3E3, 0xE3E3E3},
        {true, 0x626262, 0x626262},  {true, 0x123456, 0x123456},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // Set before the load, since the colours are exchanged while the file is read.
        SetDarkThemeHook([dark = c.dark] { return dark; });
        // The alternate line colours form a pair of their own, 0x383838 for dark and 0xFFEEEE for
        // light. Each row stores the partner of its grid colour, and the result must again be the
        // partner of the expected one.
        const int alternate = c.stored == 0x626262 ? 0x383838 : c.stored == 0xE3E3E3 ? 0xFFEEEE : c.stored;
        Load(QStringLiteral("[Options]\nGridLinesColor=%1\nAlternateLinesColor=%2\n")
                 .arg(c.stored)
                 .arg(alternate));
        EXPECT_EQ(Settings::Options::GridLinesColor, c.grid);
        const int expected = c.grid == 0x626262 ? 0x383838 : c.grid == 0xE3E3E3 ? 0xFFEEEE : c.grid;
        EXPECT_EQ(Settings::Options::AlternateLinesColor, expected);
    }
}

// --- Removed keys and numbered lists ----------------------------------------------------------------

TEST_F(CatalogueTest, removedKeysAreGoneAfterASave) {
    // WordWrap is there to show that the save drops single keys and not whole sections.
    Load(QStringLiteral("[Notes]\nShowIcon=1\nWordWrap=0\n[Contacts]\nExportFields=a,b\n"
                        "[Mail]\nContactsShowType=2\nIMAPThreadCount=9\n[Options]\nUseOldIcon=1\n"));
    EXPECT_EQ(Settings::Mail::IMAPThreadCount, 9);
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    const std::pair<const char*, const char*> removed[] = {{"Notes", "ShowIcon"},
                                                           {"Contacts", "ExportFields"},
                                                           {"Mail", "ContactsShowType"},
                                                           {"Options", "UseOldIcon"}};
    for (const auto& [section, key] : removed)
        EXPECT_FALSE(disk.ValueExists(section, key)) << section << " " << key;
    EXPECT_EQ(disk.ReadString("Notes", "WordWrap"), "0");
    // Read only: left as it was, and not added where it was missing.
    EXPECT_EQ(disk.ReadString("Mail", "IMAPThreadCount"), "9");
    // IMAPThreadCount is read but not written: with the key missing, the save must not add it with
    // its default.
    Load(QString());
    SaveSettings();
    EXPECT_FALSE(OnDisk().ValueExists("Mail", "IMAPThreadCount"));
}

TEST_F(CatalogueTest, numberedListsKeepTheirMaximumAtSave) {
    // Thirty items are stored in each list, so a number below 30 says how many the save keeps. For
    // the lists marked 30 the check is that nothing was lost.
    const std::pair<const char*, int> lists[] = {
        {"TaskFind", 15},
        {"ToDoFind", 15},
        {"OutlSyncFiles", 10},
        {"iCalLocalFiles", 10},
        {"iCalWebFiles", 10},
        {"NotesFind", 15},
        {"ContFind", 15},
        {"PassFind", 15},
        {"TrashFind", 15},
        {"RecentFonts", 5},
        {"MailFind", 15},
        {"MailSubject", 10},
        {"MailMoveFoldersHistory", 6},
        {"MassMailName", 10},
        {"Servers", 10},
        {"ServerFiles", 10},
        {"SearchHistory", 10},
        {"SearchReplaceHistory", 10},
        {"CustomEnvelopesAddressPositions", 10},
        {"Bullets", 30},
        {"TasksWeatherLocHistory", 30},
        {"MailPinnedSubject", 30},
        {"TrashCollapsedFieldSections", 30},
        {"MailAttachmentsKeywords", 30},
    };
    QString text;
    for (const auto& [section, maximum] : lists) {
        text += QStringLiteral("[%1]\n").arg(QLatin1String(section));
        for (int i = 1; i <= 30; ++i)
            text += QStringLiteral("%1=item %2\n").arg(i).arg(i, 2, 10, QChar(u'0'));
    }
    Load(text);
    // The maximum applies at the save, not at the load: all thirty items are still in memory here,
    // although just 15 of them will be written.
    EXPECT_EQ(UIValues::SearchHistory::TaskFind.Get().size(), 30);
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    for (const auto& [section, maximum] : lists) {
        SCOPED_TRACE(section);
        const QStringList keys = disk.ReadSection(QLatin1String(section));
        EXPECT_EQ(keys.size(), maximum);
        // The cut falls at the end of the list, so the first item has to survive.
        EXPECT_EQ(disk.ReadString(QLatin1String(section), "1"), "item 01");
    }
}

TEST_F(CatalogueTest, valuesSharedWithCoreUtilsAreLoadedAndSaved) {
    Load(QStringLiteral("[ToDos]\nDontStrike=1\n[Notes]\nIconIndex=-5\n[Proxy]\nType=3\nHost=proxy.lan\n"
                        "Port=3128\nUsername=me\n[Mail]\nTranslationEnabled=0\n[Backup]\nFolder=/b/\n"
                        "[TaskFind]\n1=lunch\n"));
    EXPECT_TRUE(UIValues::ToDos::DontStrike.Get());
    EXPECT_EQ(UIValues::Notes::IconIndex.Get(), -5);
    EXPECT_EQ(UIValues::Proxy::Type.Get(), 3);
    EXPECT_EQ(UIValues::Proxy::Host.Get(), "proxy.lan");
    EXPECT_EQ(UIValues::Proxy::Port.Get(), 3128);
    EXPECT_EQ(UIValues::Proxy::Username.Get(), "me");
    EXPECT_FALSE(UIValues::Mail::TranslationEnabled.Get());
    EXPECT_EQ(UIValues::Backup::Folder.Get(), "/b/");
    EXPECT_EQ(UIValues::SearchHistory::TaskFind.Get(), QStringList{"lunch"});

    UIValues::ToDos::DontStrike = false;
    UIValues::Proxy::Port = 8080;
    // A new search goes to the front, ahead of "lunch". As the save cuts from the end, the oldest
    // searches are the ones that drop out.
    UIValues::SearchHistory::AddSearchText(UIValues::SearchHistory::TaskFind, "dinner");
    SaveSettings();
    const TMemIniFile disk = OnDisk();
    EXPECT_EQ(disk.ReadString("ToDos", "DontStrike"), "0");
    EXPECT_EQ(disk.ReadString("Proxy", "Port"), "8080");
    EXPECT_EQ(disk.ReadSectionValues("TaskFind"), (QStringList{"1=dinner", "2=lunch"}));
}

// --- Credentials ------------------------------------------------------------------------------------------

TEST_F(CatalogueTest, proxyPasswordLeavesNoTraceInTheFile) {
    Load(QStringLiteral("[Proxy]\nHost=proxy.lan\n"));
    // The accented letters make the UTF-8 and UTF-16 bytes differ from plain ASCII. The file is
    // therefore searched for the whole password in both encodings and for its ASCII beginning,
    // which would show even if the accents had been altered.
    const QString password = QStringLiteral("s3cr3t-Pässwörd");
    UIValues::Proxy::Password = password;
    SaveSettings();
    const QByteArray bytes = FileBytes();
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    EXPECT_FALSE(bytes.contains("s3cr3t"));
    EXPECT_FALSE(
        bytes.contains(QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
    EXPECT_FALSE(OnDisk().ValueExists("Proxy", "Password"));
    // Shows that the save did write the section, so the missing password is not just the result of
    // an unwritten file.
    EXPECT_EQ(OnDisk().ReadString("Proxy", "Host"), "proxy.lan");

    // Emptied in memory without a save, so the value found after the restart can have come from
    // the store alone.
    UIValues::Proxy::Password = QString();
    Restart();
    EXPECT_EQ(UIValues::Proxy::Password.Get(), password);
    // Cleared: gone from the store as well.
    UIValues::Proxy::Password = QString();
    SaveSettings();
    Restart();
    EXPECT_EQ(UIValues::Proxy::Password.Get(), "");
}

TEST_F(CatalogueTest, loginPairsKeepABarInTheLogin) {
    Load(QString());
    // In the file's older form login and password share one value, split at a bar. A login that
    // itself contains a bar has to survive the store, so "a|b" and "p|q" must come back whole and
    // not as "a" and "b|p|q".
    Settings::Logins::LastLogin = QStringLiteral("a|b");
    Settings::Logins::LastPassword = QStringLiteral("p|q");
    Settings::Backup::VCLogin = QStringLiteral("user|name");
    // An empty password must not cost the login stored beside it.
    Settings::Backup::VCPassword = QStringLiteral("");
    Settings::Logins::Logins = QStringList{"alice", "b|ob"};
    SaveSettings();
    EXPECT_FALSE(FileBytes().contains("p|q"));
    EXPECT_FALSE(OnDisk().SectionExists("Logins"));
    EXPECT_FALSE(OnDisk().ValueExists("Backup", "VCLogin"));
    Settings::Logins::LastLogin = QString();
    Settings::Logins::Logins = QStringList();
    Restart();
    EXPECT_EQ(Settings::Logins::LastLogin.Get(), "a|b");
    EXPECT_EQ(Settings::Logins::LastPassword.Get(), "p|q");
    EXPECT_EQ(Settings::Backup::VCLogin.Get(), "user|name");
    EXPECT_EQ(Settings::Backup::VCPassword.Get(), "");
    EXPECT_EQ(Settings::Logins::Logins.Get(), (QStringList{"alice", "b|ob"}));
    // A shorter list leaves no old names behind in the store.
    Settings::Logins::Logins = QStringList{"carol"};
    SaveSettings();
    Restart();
    EXPECT_EQ(Settings::Logins::Logins.Get(), QStringList{"carol"});
}

TEST_F(CatalogueTest, plainValuesInTheFileAreUsedAndMovedToTheStore) {
    // A pair is split at its first bar, so "me|pa|ss" is the login "me" with the password "pa|ss".
    // In [Logins] the key 0 holds the last login and its password, and the keys from 1 on hold the
    // list of names.
    Load(QStringLiteral(
        "[Backup]\nGDToken=1//plain-token\nVCLogin=me|pa|ss\n[Logins]\n0=admin|pw\n1=alice\n2=bob\n"
        "[Proxy]\nPassword=hunter2\n"));
    EXPECT_EQ(Settings::Backup::GDToken.Get(), "1//plain-token");
    EXPECT_EQ(Settings::Backup::VCLogin.Get(), "me");
    EXPECT_EQ(Settings::Backup::VCPassword.Get(), "pa|ss");
    EXPECT_EQ(Settings::Logins::LastLogin.Get(), "admin");
    EXPECT_EQ(Settings::Logins::LastPassword.Get(), "pw");
    EXPECT_EQ(Settings::Logins::Logins.Get(), (QStringList{"alice", "bob"}));
    EXPECT_EQ(UIValues::Proxy::Password.Get(), "hunter2");
    SaveSettings();
    const QByteArray bytes = FileBytes();
    // The names go as well as the passwords: "admin" and "alice" are looked for along with the
    // secrets. After the restart the same values are expected again, now without any copy in the
    // file.
    for (const char* secret : {"plain-token", "pa|ss", "admin", "hunter2", "alice"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    Restart();
    EXPECT_EQ(Settings::Backup::GDToken.Get(), "1//plain-token");
    EXPECT_EQ(Settings::Backup::VCPassword.Get(), "pa|ss");
    EXPECT_EQ(Settings::Logins::LastPassword.Get(), "pw");
    EXPECT_EQ(Settings::Logins::Logins.Get(), (QStringList{"alice", "bob"}));
    EXPECT_EQ(UIValues::Proxy::Password.Get(), "hunter2");
}

TEST_F(CatalogueTest, oldCipherTextsCountAsMissingAndAreLoggedWithoutTheirValue) {
    // Upper-case hexadecimal is taken for an older cipher text and counts as no value, so it is
    // not used as a password. The log names the key, so the user can be told what to enter again,
    // but must not repeat the text.
    Load(QStringLiteral("[Backup]\nODToken=0A1B2C3D4E\nDBToken=0a1b\n[Proxy]\nPassword=DEADBEEF\n"));
    EXPECT_EQ(Settings::Backup::ODToken.Get(), "");
    EXPECT_EQ(UIValues::Proxy::Password.Get(), "");
    // Lower-case hexadecimal is no cipher text of ours: a plain value.
    EXPECT_EQ(Settings::Backup::DBToken.Get(), "0a1b");
    const QStringList log = Log();
    const QString all = log.join(u'\n');
    EXPECT_TRUE(all.contains("ODToken"));
    EXPECT_TRUE(all.contains("Password"));
    EXPECT_FALSE(all.contains("0A1B2C3D4E"));
    EXPECT_FALSE(all.contains("DEADBEEF"));
    // The unusable texts are not moved to the store and do not stay in the file either.
    SaveSettings();
    EXPECT_FALSE(OnDisk().ValueExists("Backup", "ODToken"));
    EXPECT_FALSE(OnDisk().ValueExists("Proxy", "Password"));
}

TEST_F(CatalogueTest, aStoreThatRefusesKeepsTheValueAndTheOtherSettingsAreWritten) {
    Load(QStringLiteral("[Options]\nTheme=1\n"));
    // The store's folder cannot be made: a file stands in its way.
    QFile blocker(Dir.File("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Comes after the load, so the start has a working store and the save meets the one that
    // cannot write.
    TSecretStore::ResetForTests(Dir.File("blocker/secrets"));
    Settings::Options::Theme = 0;
    UIValues::Proxy::Password = QStringLiteral("kept");
    // A credential that cannot be stored must not stop the save: the theme still reaches the file,
    // the password stays in memory for this run, and the log says it was not stored. It must not
    // fall back to the file as plain text.
    EXPECT_NO_THROW(SaveSettings());
    EXPECT_EQ(UIValues::Proxy::Password.Get(), "kept");
    EXPECT_EQ(OnDisk().ReadString("Options", "Theme"), "0");
    EXPECT_FALSE(FileBytes().contains("kept"));
    EXPECT_TRUE(Log().join(u'\n').contains("[Proxy] Password not stored"));
}

TEST_F(CatalogueTest, aKeyringThatNeverAnswersHoldsUpNeitherTheStartNorTheExit) {
    const auto keyring = std::make_shared<vexatest::TStandInKeyring>();
    // Atomic, because the notice may be raised on a thread other than the one that reads the
    // count.
    std::atomic<int> notices = 0;
    TSecretStore::SetNoticeHook([&] { ++notices; });
    // Passes the store's own lines to the diagnostic sink, so that Log() shows them below. Both
    // hooks are in place before the store is opened, so nothing it reports is missed.
    TSecretStore::SetLogHook([](const QString& line) { LogDiagnosticLine(QStringLiteral("Settings"), line); });
    TSecretStore::ResetForTests(TSecretStore::OpenKeyringStore(keyring, StoreFolder(), 200));
    {
        // Written by hand instead of through Load, because LoadSettings has to run inside
        // FinishesInTime.
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Files]\nFileClosed=1\n[Options]\nTheme=1\n");
    }
    // The start reads every credential, the exit writes them; both under a
    // deadline that only a hang reaches.
    ASSERT_TRUE(vexatest::FinishesInTime([] { LoadSettings(); }));
    Settings::Options::Theme = 0;
    UIValues::Proxy::Password = QStringLiteral("s3cret-proxy");
    ASSERT_TRUE(vexatest::FinishesInTime([] { SaveSettings(); }));
    // The notice hook refers to the local counter, so it is removed before the test ends.
    TSecretStore::SetNoticeHook({});
    TSecretStore::SetLogHook({});

    // After the first unanswered call the keyring is not asked again. Otherwise each credential
    // read at the start and written at the exit would wait for the full timeout in turn.
    EXPECT_EQ(keyring->Calls(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(OnDisk().ReadString("Options", "Theme"), "0");
    EXPECT_FALSE(FileBytes().contains("s3cret-proxy"));
    const QStringList log = Log();
    // The fallback is reported once for the whole run, not once for each credential, and likewise
    // raises a single notice.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.contains("kept enciphered"); }),
              1)
        << log.join(u'\n').toStdString();
    // The next start, with a keyring that answers nothing, finds it in the program's own store.
    ResetSettingsForTesting();
    // The same folder is opened without the keyring, so the password can be found here just
    // because the fallback wrote it there.
    TSecretStore::ResetForTests(StoreFolder());
    LoadSettings();
    EXPECT_EQ(UIValues::Proxy::Password.Get(), "s3cret-proxy");
}

} // namespace
