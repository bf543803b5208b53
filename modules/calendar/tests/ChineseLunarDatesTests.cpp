// The Chinese lunar dates: the shipped table's shape, the captions of the
// lunar days and months, lookups inside and outside the table (a leap month
// without its mark), the shared instance following [Tasks]
// AlternativeCalendar, and a malformed line ending the index.
#include "modules/calendar/ChineseLunarDates.h"

#include "core/settings/SettingsCalendar.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

namespace {

TDateTime Day(int Year, int Month, int D) {
    return TDateTime::EncodeDate(Year, Month, D);
}

TEST(ChineseLunarDatesTest, shippedTableInflatesToOneLinePerDayFrom1901To2100) {
    // The table covers 200 years: 200 * 365 = 73000 days plus 49 leap days (1904 to 2096, as 2100
    // is none) makes 73049 lines. Each is 16 characters and a line end of two, and 73049 * 18 =
    // 1314882 bytes.
    const QByteArray text = TChineseLunarDates::ReadTable();
    EXPECT_EQ(text.size(), 1314882);
    EXPECT_EQ(text.count("\r\n"), 73049);
    EXPECT_EQ(text.count('\n'), 73049);
    EXPECT_TRUE(text.startsWith("1901-01-01="));
    EXPECT_TRUE(text.endsWith("\r\n"));
    const QList<QByteArray> lines = text.split('\n');
    // One more than the number of lines, because the split leaves an empty part after the last
    // line end.
    ASSERT_EQ(lines.size(), 73050);
    EXPECT_TRUE(lines.at(73048).startsWith("2100-12-31="));
    // Every line has the fixed form YYYY-MM-DD=MM-DD, with no leap mark.
    for (qsizetype i = 0; i < 73049; ++i) {
        const QByteArray& line = lines.at(i);
        // 16 characters plus the carriage return that splitting at the line feed leaves behind.
        ASSERT_EQ(line.size(), 17) << i;
        ASSERT_EQ(line.at(10), '=') << i;
        const int month = line.mid(11, 2).toInt();
        const int day = line.mid(14, 2).toInt();
        ASSERT_TRUE(month >= 1 && month <= 12) << line.constData();
        ASSERT_TRUE(day >= 1 && day <= 30) << line.constData();
    }
    TChineseLunarDates dates;
    dates.LoadFromText(text);
    EXPECT_EQ(dates.DayCount(), 73049);
}

TEST(ChineseLunarDatesTest, captionsFollowTheLunarMonthAndDay) {
    // Day 1 shows the month's name, any other day its own number. A month number raised by 50
    // means the leap month, so 52 is the leap second month; 13 has no name and leaves just the
    // word for month.
    struct TCase {
        int Month, Day;
        const char16_t* Caption;
    } cases[] = {{1, 1, u"正月"},  {2, 1, u"二月"},    {10, 1, u"十月"},    {11, 1, u"十一月"}, {12, 1, u"十二月"},
                 {52, 1, u"闰二月"}, {13, 1, u"月"},      {1, 2, u"初二"},     {1, 9, u"初九"},    {1, 10, u"初十"},
                 {1, 11, u"十一"},  {1, 15, u"十五"},    {1, 19, u"十九"},    {1, 20, u"二十"},   {1, 21, u"二十一"},
                 {1, 29, u"二十九"}, {1, 30, u"三十"}};
    for (const TCase& c : cases)
        EXPECT_EQ(TChineseLunarDates::Caption(c.Month, c.Day), QString::fromUtf16(c.Caption))
            << c.Month << "-" << c.Day;
}

TEST(ChineseLunarDatesTest, looksUpDatesOfTheShippedTable) {
    // Nothing is loaded by hand: the first lookup has to do it, which the last check of the test
    // confirms.
    TChineseLunarDates dates;
    struct TCase {
        TDateTime Date;
        const char16_t* Caption;
    } cases[] = {
        {Day(2000, 2, 5), u"正月"},   // first day of lunar month 1
        {Day(2000, 2, 6), u"初二"},
        {Day(2000, 2, 14), u"初十"},  // lunar day 10
        {Day(2000, 2, 19), u"十五"},  // lunar day 15
        {Day(2000, 2, 24), u"二十"},  // lunar day 20
        {Day(2000, 2, 25), u"二十一"},
        {Day(2000, 3, 5), u"三十"},   // lunar month 1 of 2000 has 30 days
        {Day(2000, 3, 6), u"二月"},
        // 2023's leap month starts on 22 March: the name of the month
        // before it, without the leap mark.
        {Day(2023, 2, 20), u"二月"},
        {Day(2023, 3, 21), u"三十"},
        {Day(2023, 3, 22), u"二月"},
        {Day(2023, 4, 20), u"三月"},
        {Day(1901, 1, 1), u"十一"},
        {Day(2100, 12, 31), u"十二月"},
        // Outside the table.
        {Day(1900, 12, 31), u""},
        {Day(2101, 1, 1), u""},
    };
    for (const TCase& c : cases) {
        // Filled beforehand, so a date outside the table must clear the text and not just leave it
        // alone.
        QString text = QStringLiteral("stale");
        dates.OnGetChineseLunarDate(nullptr, c.Date, text);
        EXPECT_EQ(text, QString::fromUtf16(c.Caption)) << c.Date.ToQDate().toString(Qt::ISODate).toStdString();
    }
    EXPECT_TRUE(dates.IsLoaded());
}

TEST(ChineseLunarDatesTest, dayDecodingAgreesWithTheDateType) {
    // The range reaches past both ends of the table, since the decoding must also hold for dates
    // that have no entry.
    const qint64 from = qint64(TDateTime::EncodeDate(1890, 1, 1).Value());
    const qint64 to = qint64(TDateTime::EncodeDate(2110, 12, 31).Value());
    for (qint64 serial = from; serial <= to; ++serial) {
        int y = 0, m = 0, d = 0, ey = 0, em = 0, ed = 0;
        TChineseLunarDates::DecodeDay(serial, y, m, d);
        TDateTime(double(serial)).DecodeDate(ey, em, ed);
        // Year, month and day are packed into one number, 5 February 2000 as 20000205, so one
        // comparison covers all three.
        ASSERT_EQ(y * 10000 + m * 100 + d, ey * 10000 + em * 100 + ed) << serial;
    }
}

TEST(ChineseLunarDatesTest, aMalformedLineEndsTheIndex) {
    struct TCase {
        const char* Name;
        QByteArray Bad;
    } cases[] = {{"day zero", "2000-01-03=11-00"},
                 {"month zero", "2000-01-03=00-28"},
                 {"letters", "2000-01-03=1x-28"},
                 {"no value", "2000-01-03"}};
    for (const TCase& c : cases) {
        // The bad line stands third and a good one follows. The two days before it stay usable,
        // while 4 January is not found although its own line is well formed: reading stops at the
        // error and does not skip it.
        const QByteArray text = "2000-01-01=11-25\r\n2000-01-02=11-26\r\n" + c.Bad + "\r\n2000-01-04=11-29\r\n";
        TChineseLunarDates dates;
        dates.LoadFromText(text);
        EXPECT_EQ(dates.DayCount(), 2) << c.Name;
        EXPECT_EQ(dates.Lookup(Day(2000, 1, 2)), QStringLiteral("二十六")) << c.Name;
        EXPECT_EQ(dates.Lookup(Day(2000, 1, 4)), QString()) << c.Name;
    }
}

TEST(ChineseLunarDatesTest, aDayPastTheMonthsListIsEmpty) {
    TChineseLunarDates dates;
    // January has two entries and February follows at once. A lookup of 3 January must not run on
    // into the entry of 1 February, which is the next one in the text.
    dates.LoadFromText("2000-01-01=11-25\r\n2000-01-02=11-26\r\n2000-02-01=12-26\r\n");
    EXPECT_EQ(dates.Lookup(Day(2000, 1, 3)), QString());
    EXPECT_EQ(dates.Lookup(Day(2000, 2, 1)), QStringLiteral("二十六"));
    EXPECT_EQ(dates.Lookup(Day(2000, 3, 1)), QString());
}

TEST(ChineseLunarDatesTest, theSettingSwitchedOffFreesTheSharedInstance) {
    Settings::Tasks::AlternativeCalendar.Set(1);
    EXPECT_EQ(GetAlternativeDateText(Day(2000, 2, 5)), QStringLiteral("正月"));
    ASSERT_NE(SharedChineseLunarDates(), nullptr);
    EXPECT_TRUE(SharedChineseLunarDates()->IsLoaded());
    Settings::Tasks::AlternativeCalendar.Set(0);
    EXPECT_EQ(GetAlternativeDateText(Day(2000, 2, 5)), QString());
    // Looked at after a text was asked for with the setting off, so the order of these two lines
    // is part of what is tested.
    EXPECT_EQ(SharedChineseLunarDates(), nullptr);
    // Back on: loaded again on the next date.
    Settings::Tasks::AlternativeCalendar.Set(1);
    EXPECT_EQ(GetAlternativeDateText(Day(2000, 2, 6)), QStringLiteral("初二"));
    EXPECT_NE(SharedChineseLunarDates(), nullptr);
    // Another value than 1 counts as off too: no text, and the instance is gone.
    Settings::Tasks::AlternativeCalendar.Set(2);
    EXPECT_EQ(GetAlternativeDateText(Day(2000, 2, 6)), QString());
    EXPECT_EQ(SharedChineseLunarDates(), nullptr);
    // The setting outlives the test, so it is put back for those that follow.
    Settings::Tasks::AlternativeCalendar.Reset();
}

} // namespace
