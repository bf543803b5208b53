// The date and time formats of the run: the reshaping of the locale's or the
// user's formats, the outputs the grids and the date functions read, the
// rewrite of Qt's locale formats, and the [Formats] keys.

#include "core/platform/SecretStore.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/FormatSettings.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using vexatest::S;

namespace {

// Builds a locale in which a test names just the parts it varies. There is no date separator
// argument because the code under test takes it from the short date format. The texts are read as
// UTF-8 for the Cyrillic rows.
TLocaleFormats Locale(const char* shortDate, const char* time = "HH:mm:ss",
                      const char* longDate = "dddd, d MMMM yyyy", QChar timeSeparator = u':') {
    TLocaleFormats f;
    f.ShortDate = QString::fromUtf8(shortDate);
    f.LongDate = QString::fromUtf8(longDate);
    f.Time = QString::fromUtf8(time);
    f.TimeSeparator = timeSeparator;
    f.AMText = QStringLiteral("AM");
    f.PMText = QStringLiteral("PM");
    f.FirstDayOfWeek = 0;
    return f;
}

// The format settings, the locale source and the [Formats] values are shared by the whole program,
// so each test starts from a fixed state and puts the format settings back afterwards.
class DateTimeFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy, not the pointer: the object behind FormatSettings() is replaced during the
        // tests.
        FSaved = *FormatSettings();
        StartFresh();
        Settings::Formats::UseSystem.Set(true);
        Settings::Formats::ShortDate.Set(QString());
        Settings::Formats::Time.Set(QString());
    }
    void TearDown() override {
        // An empty source returns the code to the system locale, so later tests do not see a
        // test's invented one.
        SetLocaleFormatsSource({});
        Settings::Formats::UseSystem.Set(true);
        Settings::Formats::ShortDate.Set(QString());
        Settings::Formats::Time.Set(QString());
        SetFormatSettings(FSaved);
    }
    // A known start: the separator a format without one keeps, English names.
    static void StartFresh() {
        TFormatSettings base = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        base.DateSeparator = u'/';
        SetFormatSettings(base);
    }
    // The source captures the locale by value because it stays installed after this call and may
    // be asked again.
    void Setup(const TLocaleFormats& locale) {
        SetLocaleFormatsSource([locale] { return locale; });
        SetupDateTimeFormats();
    }

    TFormatSettings FSaved;
    // 5 March 2024, 14:07:09.
    const TDateTime When = TDateTime::Encode(2024, 3, 5, 14, 7, 9);
};

// One short date format drives five results: the reshaped format, the separator, the edit mask,
// the format without the year and the long format. "dd.MM.yy" becomes "dd.MM.yyyy" with separator
// '.', the mask takes "90" for day and for month and "0099" for the year, and dropping the year
// with its separator leaves "dd.MM".
TEST_F(DateTimeFormatsTest, shortDateFormatsAreReshapedWithAFourDigitYearAndAMask) {
    struct Case {
        const char* locale;
        const char* longDate;
        const char* shortDate; // DateFormatNormal
        char separator;
        const char* mask;
        const char* noYear;
        const char* longPicture;
        const char* shown; // When in the short date format
    };
    // In the long format, slashes are swapped for dots when the short date is numeric, so "dddd,
    // M/d/yyyy" turns into "dddd, M.d.yyyy". A short date with a month name cannot be typed
    // through a digit mask, hence the empty mask in those rows.
    const Case cases[] = {
        {"M/d/yyyy", "dddd, M/d/yyyy", "M/d/yyyy", '/', "90\\/90\\/0099;; ", "M/d", "dddd, M.d.yyyy",
         "3/5/2024"},
        // Day and month add "90" once, however many letters they have.
        {"dd.MM.yy", "dddd, d. MMMM yyyy", "dd.MM.yyyy", '.', "90\\.90\\.0099;; ", "dd.MM",
         "dddd, d. MMMM yyyy", "05.03.2024"},
        {"yyyy-MM-dd", "d/M/yyyy", "yyyy-MM-dd", '-', "0099\\-90\\-90;; ", "MM-dd", "d.M.yyyy", "2024-03-05"},
        // Quoted text does not reach the numeric format.
        {"d.M.yyyy'r.'", "d MMMM yyyy", "d.M.yyyy", '.', "90\\.90\\.0099;; ", "d.M", "d MMMM yyyy",
         "5.3.2024"},
        // and text at the end takes what sets it off along.
        {"d.MM.yy 'г'.", "d MMMM yyyy 'г'.", "d.MM.yyyy", '.', "90\\.90\\.0099;; ", "d.MM",
         "d MMMM yyyy 'г'.", "5.03.2024"},
        // With a month name the format stays and the long format keeps its slashes.
        {"d MMM yyyy", "dddd d/M/yyyy", "d MMM yyyy", '/', "", "d MMM", "dddd d/M/yyyy", "5 Mar 2024"},
        // A two-digit year next to a month name still becomes four digits.
        {"MMM d, yy", "MMMM d, yyyy", "MMM d, yyyy", '/', "", "MMM d,", "MMMM d, yyyy", "Mar 5, 2024"},
        {"ddd d MMM", "dddd d MMMM", "ddd d MMM", '/', "", "ddd d MMM", "dddd d MMMM", "Tue 5 Mar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Rows with a month name keep the separator that was there before. Without this reset they
        // would inherit the '.' of the previous row in place of the expected '/'.
        StartFresh();
        // A second run starts from the first one's results and must give the same.
        for (int run = 0; run < 2; ++run) {
            Setup(Locale(c.locale, "HH:mm:ss", c.longDate));
            const TFormatSettings& fs = *FormatSettings();
            EXPECT_EQ(S(DateFormatNormal), c.shortDate);
            EXPECT_EQ(fs.DateSeparator, QChar(c.separator));
            EXPECT_EQ(S(DateEditMask), c.mask);
            EXPECT_EQ(S(DateFormatNoYear), c.noYear);
            EXPECT_EQ(S(fs.LongDateFormat), c.longPicture);
            EXPECT_EQ(S(DateToStr(When, fs)), c.shown);
        }
    }
}

// The seconds go together with the separator before them, and the result exists in two notations.
// TimeFormatText keeps the locale's letters, while the picture writes hours as h, minutes as nn
// and the mark as AMPM: "h:mm:ss tt" gives "h:mm tt" and "h:nn AMPM".
TEST_F(DateTimeFormatsTest, timeFormatsLoseTheirSecondsAndTakeTheAmPmMark) {
    struct Case {
        const char* locale;
        QChar separator;
        const char* text;    // TimeFormatText
        const char* picture; // short and long time format
        const char* shown;
    };
    // In the picture a lower-case h is a 24-hour hour unless AMPM is present, so "h:nn" shows
    // 14:07 and "h:nn AMPM" shows 2:07 PM. Quoted text passes through unchanged, including the
    // letter h inside it.
    const Case cases[] = {
        {"HH:mm:ss", u':', "HH:mm", "hh:nn", "14:07"},
        {"h:mm:ss tt", u':', "h:mm tt", "h:nn AMPM", "2:07 PM"},
        {"tt h:mm:ss", u':', "tt h:mm", "AMPM h:nn", "PM 2:07"},
        {"H.mm.ss", u'.', "H.mm", "h.nn", "14.07"},
        {"H:mm:s", u':', "H:mm", "h:nn", "14:07"},
        {"HH:mm", u':', "HH:mm", "hh:nn", "14:07"},
        {"HH' h 'mm", u':', "HH' h 'mm", "hh' h 'nn", "14 h 07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The separator is handed over along with the format, since it is what identifies the
        // seconds part: "H.mm.ss" needs '.' to become "H.mm".
        Setup(Locale("dd.MM.yyyy", c.locale, "d MMMM yyyy", c.separator));
        const TFormatSettings& fs = *FormatSettings();
        EXPECT_EQ(S(TimeFormatText), c.text);
        EXPECT_EQ(S(fs.ShortTimeFormat), c.picture);
        EXPECT_EQ(S(fs.LongTimeFormat), c.picture);
        EXPECT_EQ(S(TimeToStr(When, fs)), c.shown);
    }
}

// Date and time are decided separately: an empty own format falls back to the locale for that one
// alone. Own formats are reshaped like the locale's, so "d/M/yy" still gains a four-digit year.
TEST_F(DateTimeFormatsTest, ownFormatsAreUsedOnlyWhenTheLocaleIsNotFollowedAndTheyAreSet) {
    struct Case {
        bool useSystem;
        const char* ownDate;
        const char* ownTime;
        const char* shortDate;
        const char* timeText;
    };
    const Case cases[] = {
        {true, "yyyy/MM/dd", "hh:mm tt", "dd.MM.yyyy", "HH:mm"},
        {false, "yyyy/MM/dd", "hh:mm tt", "yyyy/MM/dd", "hh:mm tt"},
        // An empty own short date still takes the locale's.
        {false, "", "hh:mm:ss tt", "dd.MM.yyyy", "hh:mm tt"},
        {false, "d/M/yy", "", "d/M/yyyy", "HH:mm"},
        // An own time format loses its seconds by its own separator.
        {false, "", "HH.mm.ss", "dd.MM.yyyy", "HH.mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useSystem << " " << c.ownDate << " " << c.ownTime);
        // The three values must be set before Setup, which computes the formats from them at that
        // moment.
        Settings::Formats::UseSystem.Set(c.useSystem);
        Settings::Formats::ShortDate.Set(QString::fromUtf8(c.ownDate));
        Settings::Formats::Time.Set(QString::fromUtf8(c.ownTime));
        Setup(Locale("dd.MM.yy"));
        EXPECT_EQ(S(DateFormatNormal), c.shortDate);
        EXPECT_EQ(S(TimeFormatText), c.timeText);
    }
}

// Checks both directions in turn: empty texts become AM and PM, and the locale's own texts then
// replace those, so the fallback does not stick.
TEST_F(DateTimeFormatsTest, amAndPmTextsFallBackToEnglishWhenTheLocaleHasNone) {
    TLocaleFormats locale = Locale("dd.MM.yyyy", "h:mm:ss tt");
    locale.AMText.clear();
    locale.PMText.clear();
    Setup(locale);
    EXPECT_EQ(S(FormatSettings()->TimeAMString), "AM");
    EXPECT_EQ(S(FormatSettings()->TimePMString), "PM");

    locale.AMText = QStringLiteral("vorm.");
    locale.PMText = QStringLiteral("nachm.");
    Setup(locale);
    EXPECT_EQ(S(TimeToStr(When, *FormatSettings())), "2:07 nachm.");
}

// Qt and the locale notation differ in three points covered here: the AM/PM mark becomes tt, the
// time zone goes with its brackets and spaces, and an h without a mark becomes H.
TEST_F(DateTimeFormatsTest, qtLocaleFormatsAreRewrittenInLocaleNotation) {
    struct Case {
        const char* qt;
        const char* local;
    };
    // In the last row the quoted a and t are literal text and the doubled quote is an escaped one,
    // so no AM/PM mark is found and the hour turns into H.
    const Case cases[] = {
        {"h:mm:ss AP t", "h:mm:ss tt"},
        {"HH:mm:ss (t)", "HH:mm:ss"},
        {"APh:mm:ss [t]", "tth:mm:ss"},
        {"t APh:mm:ss", "tth:mm:ss"},
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm ap", "h:mm tt"},
        {"A h:mm", "tt h:mm"},
        {"a h:mm", "tt h:mm"},
        {"t HH:mm", "HH:mm"},
        // Qt's "h" without AM/PM is a 24-hour hour.
        {"h.mm.ss", "H.mm.ss"},
        {"HH 'h' mm", "HH 'h' mm"},
        {"d MMM yyyy", "d MMM yyyy"},
        {"dd.MM.yy", "dd.MM.yy"},
        {"'a''t' h:mm", "'a''t' H:mm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(QtFormatToLocaleNotation(QString::fromUtf8(c.qt))), c.local) << c.qt;

    const TLocaleFormats us = TLocaleFormats::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt's "h:mm AP": the AM/PM mark in locale notation.
    EXPECT_EQ(S(us.Time), "h:mm tt");
    // Days count from Monday as 0, while Qt counts Monday as 1 and Sunday as 7, so Sunday comes
    // out as 6.
    EXPECT_EQ(us.FirstDayOfWeek, 6); // Sunday
    EXPECT_EQ(us.TimeSeparator, QChar(u':'));
    const TLocaleFormats de = TLocaleFormats::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.FirstDayOfWeek, 0); // Monday
    EXPECT_EQ(S(de.Time), "HH:mm");

    // A German locale end to end: four-digit years, 24-hour time without seconds.
    SetLocaleFormatsSource([de] { return de; });
    // Reads the source just installed, so the checks below cover the whole way from a QLocale to
    // the displayed text.
    SetupDateTimeFormats();
    EXPECT_EQ(S(DateToStr(When, *FormatSettings())), "05.03.2024");
    EXPECT_EQ(S(TimeToStr(When, *FormatSettings())), "14:07");
}

// Names and the decimal separator come from the system locale, the date format from the installed
// source. Renewing the settings after the reshaping would overwrite its result, which the last
// check would reveal.
TEST_F(DateTimeFormatsTest, aLocaleChangeRenewsNamesAndSeparatorsBeforeTheReshaping) {
    TFormatSettings stale = *FormatSettings();
    // The '#' and the "x" month names are recognisable leftovers: if either survives the update,
    // the old settings were not renewed.
    stale.DecimalSeparator = u'#';
    stale.ShortMonthNames = QStringList(12, QStringLiteral("x"));
    SetFormatSettings(stale);
    SetLocaleFormatsSource([] { return Locale("dd.MM.yy"); });
    UpdateLocaleFormats();
    const TFormatSettings system = TFormatSettings::FromLocale(QLocale::system());
    EXPECT_EQ(FormatSettings()->DecimalSeparator, system.DecimalSeparator);
    EXPECT_EQ(FormatSettings()->ShortMonthNames, system.ShortMonthNames);
    EXPECT_EQ(S(DateFormatNormal), "dd.MM.yyyy");
}

// The number from the source is passed on as it is. With the source removed, Qt's value is shifted
// by one, so Monday's 1 becomes 0.
TEST_F(DateTimeFormatsTest, theFirstDayOfTheWeekComesFromTheLocaleSource) {
    for (int day : {0, 3, 6}) {
        TLocaleFormats locale = Locale("dd.MM.yyyy");
        locale.FirstDayOfWeek = day;
        SetLocaleFormatsSource([locale] { return locale; });
        EXPECT_EQ(LocaleFirstDayOfWeek(), day);
    }
    SetLocaleFormatsSource({});
    EXPECT_EQ(LocaleFirstDayOfWeek(), int(QLocale::system().firstDayOfWeek()) - 1);
}

// Runs the real load and save against an ini file and a secrets location inside a temporary
// folder. The path, the portable flag and the shared values are program-wide, so TearDown puts
// them back or resets them.
class FormatsKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        FSavedIni = IniFileName;
        FSavedPortable = PortableMode;
        IniFileName = Dir.File(QStringLiteral("Vexa.ini"));
        PortableMode = true; // no take-over of an older file
        TSecretStore::ResetForTests(Dir.File(QStringLiteral("secrets")));
        // These values outlive a test, so they are reset at both ends and an earlier test's value
        // cannot pass for a loaded one.
        Settings::Formats::UseSystem.Reset();
        Settings::Formats::LastDateTimeFormat.Reset();
    }
    void TearDown() override {
        ResetSettingsForTesting();
        IniFileName = FSavedIni;
        PortableMode = FSavedPortable;
        TSecretStore::ResetForTests();
        Settings::Formats::UseSystem.Reset();
        Settings::Formats::LastDateTimeFormat.Reset();
    }
    // A failed ASSERT_TRUE leaves this helper but not the calling test, which then goes on without
    // the file. The QFile is closed on return, so the text is on disk before LoadSettings reads
    // it.
    void WriteIni(const QByteArray& text) {
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    vexatest::TempFolder Dir;
    QString FSavedIni;
    bool FSavedPortable = false;
};

// A full round trip: three of the four values are changed between load and save, and ShortDate is
// left alone to show that an untouched key is written back too.
TEST_F(FormatsKeysTest, formatsKeysLoadIntoTheSharedValuesAndSaveBack) {
    WriteIni("[Formats]\r\nUseSystem=0\r\nShortDate=dd/MM/yyyy\r\nTime=HH:mm\r\nLastDateTimeFormat=3\r\n");
    LoadSettings();
    EXPECT_FALSE(Settings::Formats::UseSystem.Get());
    EXPECT_EQ(S(Settings::Formats::ShortDate), "dd/MM/yyyy");
    EXPECT_EQ(S(Settings::Formats::Time), "HH:mm");
    EXPECT_EQ(Settings::Formats::LastDateTimeFormat.Get(), 3);

    Settings::Formats::UseSystem.Set(true);
    Settings::Formats::LastDateTimeFormat.Set(5);
    Settings::Formats::Time.Set(QStringLiteral("h:mm tt"));
    SaveSettings();
    // A separate reader of the file on disk, so the checks see what was written and not what the
    // program still holds in memory. The true flag is stored as "1".
    TMemIniFile saved;
    ASSERT_TRUE(saved.LoadFromFile(IniFileName));
    EXPECT_EQ(S(saved.ReadString(QStringLiteral("Formats"), QStringLiteral("UseSystem"))), "1");
    EXPECT_EQ(S(saved.ReadString(QStringLiteral("Formats"), QStringLiteral("ShortDate"))), "dd/MM/yyyy");
    EXPECT_EQ(S(saved.ReadString(QStringLiteral("Formats"), QStringLiteral("Time"))), "h:mm tt");
    EXPECT_EQ(S(saved.ReadString(QStringLiteral("Formats"), QStringLiteral("LastDateTimeFormat"))), "5");
}

// Both values start away from their defaults. A load that merely skipped unreadable keys would
// leave false and 9 in place, whereas the defaults true and 0 are expected. The keys absent from
// the section must come out as empty texts.
TEST_F(FormatsKeysTest, missingOrMalformedFormatsKeysTakeTheirDefaults) {
    Settings::Formats::UseSystem.Set(false);
    Settings::Formats::LastDateTimeFormat.Set(9);
    WriteIni("[Formats]\r\nUseSystem=yes\r\nLastDateTimeFormat=x\r\n");
    LoadSettings();
    EXPECT_TRUE(Settings::Formats::UseSystem.Get());
    EXPECT_EQ(Settings::Formats::LastDateTimeFormat.Get(), 0);
    EXPECT_EQ(S(Settings::Formats::ShortDate), "");
    EXPECT_EQ(S(Settings::Formats::Time), "");
}

} // namespace
