// The CalDAV helpers: URL and href pieces, colours, and the VTIMEZONE
// table with the offsets its components give, worked out from the RFC 5545
// rules of the component rather than read from the machine's zone data.
#include "sync/dav/CalDAVUtils.h"
#include "testing/ZoneScope.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Lets gtest print both sides of a failed check as plain text.
std::string S(const QString& s) {
    return s.toStdString();
}

// Each row pairs an input with the helper it goes to. The host keeps its port, and without a
// scheme both host and server URL are empty. An href that ends in a slash has no file name.
// XMLLocalName cuts at the first colon only, so "a:b:c" gives "b:c". RemoveFileExt cuts at the
// last dot, but not at one before a backslash: "dir.d\file" stays whole.
TEST(CalDAVText, urlAndHrefPiecesFollowTheirRules) {
    struct Case {
        const char* Input;
        QString (*Fn)(const QString&);
        const char* Expected;
    } cases[] = {
        {"https://dav.example.test:8443/cal/home/", ExtractURLHost, "dav.example.test:8443"},
        {"https://dav.example.test", ExtractURLHost, "dav.example.test"},
        {"/cal/home/", ExtractURLHost, ""},
        {"https://dav.example.test:8443/cal/home/", ExtractServerURL, "https://dav.example.test:8443"},
        {"http://127.0.0.1:1234", ExtractServerURL, "http://127.0.0.1:1234"},
        {"/no/scheme/here", ExtractServerURL, ""},
        {"/cal/home/work/", ExtractHRefFileName, ""},
        {"/cal/home/work/event1.ics", ExtractHRefFileName, "event1.ics"},
        {"event1.ics", ExtractHRefFileName, "event1.ics"},
        {"d:multistatus", XMLLocalName, "multistatus"},
        {"multistatus", XMLLocalName, "multistatus"},
        {"a:b:c", XMLLocalName, "b:c"},
        {"event.1.ics", RemoveFileExt, "event.1"},
        {"noext", RemoveFileExt, "noext"},
        {"dir.d\\file", RemoveFileExt, "dir.d\\file"},
        {"c:file", RemoveFileExt, "c:file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.Fn(QString::fromUtf8(c.Input))), c.Expected) << c.Input;
}

// The text form is red, green, blue, while the number holds red in its lowest byte. "#123456"
// therefore becomes 0x563412.
TEST(CalDAVText, coloursTravelAsRRGGBB) {
    EXPECT_EQ(HexToColor(QStringLiteral("#FF0000")), 0x0000FF);
    EXPECT_EQ(HexToColor(QStringLiteral("#0000ff")), 0xFF0000);
    // Digits after the sixth are ignored.
    EXPECT_EQ(HexToColor(QStringLiteral("#12345678")), HexToColor(QStringLiteral("#123456")));
    EXPECT_EQ(HexToColor(QStringLiteral("#123456")), 0x563412);
    // A missing "#", a digit that is not hexadecimal, or text that is too short gives clNone
    // instead of an error.
    EXPECT_EQ(HexToColor(QStringLiteral("FF0000")), clNone);
    EXPECT_EQ(HexToColor(QStringLiteral("#GG0000")), clNone);
    EXPECT_EQ(HexToColor(QStringLiteral("#")), clNone);
    EXPECT_EQ(HexToColor(QString()), clNone);
    // Hex digits are written in upper case, although lower case is accepted when reading.
    EXPECT_EQ(S(ColorToHex(RGBColor(0, 0, 255))), "#0000FF");
    EXPECT_EQ(S(ColorToHex(RGBColor(0x12, 0xAB, 0x0C))), "#12AB0C");
    EXPECT_EQ(HexToColor(ColorToHex(RGBColor(1, 2, 3))), RGBColor(1, 2, 3));
}

TEST(CalDAVZones, theTableIsFoundByExactName) {
    const QString berlin = FindVTimeZone(QStringLiteral("Europe/Berlin"));
    EXPECT_TRUE(berlin.startsWith(QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n")));
    EXPECT_TRUE(berlin.endsWith(QStringLiteral("END:VTIMEZONE\r\n")));
    EXPECT_FALSE(berlin.contains(u'|'));
    // Case matters in the lookup, and an unknown or empty name gives an empty string, not an
    // exception.
    EXPECT_TRUE(FindVTimeZone(QStringLiteral("europe/berlin")).isEmpty());
    EXPECT_TRUE(FindVTimeZone(QStringLiteral("Mars/Olympus_Mons")).isEmpty());
    EXPECT_TRUE(FindVTimeZone(QString()).isEmpty());
    // An alias carries its target's definition under its own name.
    EXPECT_TRUE(FindVTimeZone(QStringLiteral("US/Eastern")).contains(QStringLiteral("TZOFFSETTO:-0400")));
}

TEST(CalDAVZones, theLocalZoneIsTheSystemsIanaZone) {
    {
        vexatest::TZoneScope zone("Europe/Berlin");
        EXPECT_EQ(S(LocalTimeZone().ID()), "Europe/Berlin");
    }
    {
        vexatest::TZoneScope zone("Not/A_Zone");
        // An unknown system zone gives a null zone here, unlike GetTimeZone, which raises for an
        // unknown name.
        EXPECT_TRUE(LocalTimeZone().IsNull());
    }
}

TEST(CalDAVZones, unknownZonesRaiseTheLibrarysText) {
    try {
        TBundledTimeZone::GetTimeZone(QStringLiteral("Mars/Olympus_Mons"));
        // Without this line the test would pass when nothing is raised.
        FAIL() << "no error";
    } catch (const EBundledTimeZoneError& e) {
        EXPECT_EQ(S(e.Message()), "Could not find any data for timezone Mars/Olympus_Mons");
    }
    const TBundledTimeZone berlin = TBundledTimeZone::GetTimeZone(QStringLiteral("Europe/Berlin"));
    // Berlin is two hours ahead of UTC in July and one hour ahead in January, so 12:00 local
    // becomes 10:00 UTC, and 10:00 UTC becomes 11:00 local.
    const TDateTime summer = TDateTime::Encode(2025, 7, 1, 12, 0);
    EXPECT_DOUBLE_EQ(berlin.ToUniversalTime(summer), TDateTime::Encode(2025, 7, 1, 10, 0));
    EXPECT_DOUBLE_EQ(berlin.ToLocalTime(TDateTime::Encode(2025, 1, 1, 10, 0)),
                     TDateTime::Encode(2025, 1, 1, 11, 0));
    EXPECT_TRUE(TBundledTimeZone::UTC().IsUTC());
}

// The offset a VTIMEZONE text gives at a UTC instant: each STANDARD or
// DAYLIGHT part starts at its DTSTART, repeated by a yearly RRULE of
// BYMONTH and BYDAY; the latest onset at or before the instant rules.
int OffsetAt(const QString& vtimezone, const QDateTime& utc) {
    // Reads "+hhmm" or "-hhmm" as seconds: "-0430" gives -(4 * 3600 + 30 * 60) = -16200.
    auto seconds = [](const QString& o) {
        const int sign = o.startsWith(u'-') ? -1 : 1;
        return sign * (o.mid(1, 2).toInt() * 3600 + o.mid(3, 2).toInt() * 60);
    };
    // One STANDARD or DAYLIGHT block. Month 0 means it has no yearly rule and starts once, at
    // Start. N is the week number from BYDAY, negative when counted from the end of the month.
    struct Part {
        int From = 0, To = 0;
        QDateTime Start;
        int Month = 0, N = 0, Weekday = 0;
    };
    std::vector<Part> parts;
    Part cur;
    bool in = false;
    for (const QString& line : vtimezone.split(QStringLiteral("\r\n"))) {
        if (line == QStringLiteral("BEGIN:STANDARD") || line == QStringLiteral("BEGIN:DAYLIGHT")) {
            // Starting from an empty part keeps a rule or offset of the previous block from
            // carrying over.
            cur = Part();
            in = true;
        } else if (in && line.startsWith(QStringLiteral("END:"))) {
            parts.push_back(cur);
            in = false;
        } else if (in && line.startsWith(QStringLiteral("TZOFFSETFROM:"))) {
            cur.From = seconds(line.mid(13));
        } else if (in && line.startsWith(QStringLiteral("TZOFFSETTO:"))) {
            cur.To = seconds(line.mid(11));
        } else if (in && line.startsWith(QStringLiteral("DTSTART:"))) {
            cur.Start = QDateTime::fromString(line.mid(8), QStringLiteral("yyyyMMdd'T'HHmmss"));
        } else if (in && line.startsWith(QStringLiteral("RRULE:"))) {
            for (const QString& p : line.mid(6).split(u';')) {
                if (p.startsWith(QStringLiteral("BYMONTH="))) cur.Month = p.mid(8).toInt();
                if (p.startsWith(QStringLiteral("BYDAY="))) {
                    const QString d = p.mid(6);
                    // The last two characters are the weekday and the rest is the number: "-1SU"
                    // gives N = -1 and Sunday.
                    cur.N = d.left(d.size() - 2).toInt();
                    // The list position plus one matches QDate::dayOfWeek, where Monday is 1 and
                    // Sunday is 7.
                    cur.Weekday =
                        QStringList{"MO", "TU", "WE", "TH", "FR", "SA", "SU"}.indexOf(d.right(2)) + 1;
                }
            }
        }
    }
    qint64 best = std::numeric_limits<qint64>::min();
    // An instant before every onset gets the first part's offset, and a text without parts gives
    // 0.
    int offset = parts.empty() ? 0 : parts.front().To;
    const qint64 at = utc.toSecsSinceEpoch();
    // The year before is tried too, because early in a year the last change still in force is
    // usually from the previous autumn.
    for (const Part& p : parts)
        for (int year = utc.date().year() - 1; year <= utc.date().year(); ++year) {
            QDate day = p.Start.date();
            if (p.Month) {
                if (p.N > 0) {
                    day = QDate(year, p.Month, 1);
                    // Moves to the first matching weekday, then on by whole weeks. For 2SU in
                    // March 2025 the first Sunday is the 2nd, and seven days more give the 9th.
                    while (day.dayOfWeek() != p.Weekday)
                        day = day.addDays(1);
                    day = day.addDays(7 * (p.N - 1));
                } else {
                    // Walks back from the last day of the month. 31 March 2025 is a Monday, so
                    // -1SU gives the 30th.
                    day = QDate(year, p.Month, QDate(year, p.Month, 1).daysInMonth());
                    while (day.dayOfWeek() != p.Weekday)
                        day = day.addDays(-1);
                }
            } else if (year != utc.date().year()) {
                // A part without a rule has one fixed date, so a single pass of the year loop is
                // enough.
                continue;
            }
            // DTSTART is local time under the offset that applied before the change, so From is
            // subtracted, not To. A change at 02:00 from +0100 happens at 01:00 UTC.
            const qint64 onset = QDateTime(day, p.Start.time(), Qt::UTC).toSecsSinceEpoch() - p.From;
            // An onset equal to the instant counts, so the new offset holds from the very second
            // of the change.
            if (onset <= at && onset > best) {
                best = onset;
                offset = p.To;
            }
        }
    return offset;
}

// The Berlin and New York rows sit one second before a change and exactly on it, in spring and in
// autumn. An onset that is off by even a second would fail one of each pair. Tokyo and UTC are
// checked at a single instant.
TEST(CalDAVZones, writtenDefinitionsGiveTheChangesOfTheirZone) {
    struct Case {
        const char* Zone;
        QDateTime UTC;
        int Offset;
    } cases[] = {
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 30), QTime(0, 59, 59), Qt::UTC), 3600},
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC), 7200},
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 26), QTime(0, 59, 59), Qt::UTC), 7200},
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 26), QTime(1, 0), Qt::UTC), 3600},
        {"America/New_York", QDateTime(QDate(2025, 3, 9), QTime(6, 59, 59), Qt::UTC), -5 * 3600},
        {"America/New_York", QDateTime(QDate(2025, 3, 9), QTime(7, 0), Qt::UTC), -4 * 3600},
        {"America/New_York", QDateTime(QDate(2025, 11, 2), QTime(5, 59, 59), Qt::UTC), -4 * 3600},
        {"America/New_York", QDateTime(QDate(2025, 11, 2), QTime(6, 0), Qt::UTC), -5 * 3600},
        {"Asia/Tokyo", QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::UTC), 9 * 3600},
        {"UTC", QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::UTC), 0},
    };
    for (const Case& c : cases) {
        const QString text = FindVTimeZone(QString::fromLatin1(c.Zone));
        // OffsetAt gives 0 for an empty text, which would let the UTC row pass without a
        // definition, so the text is required first.
        ASSERT_FALSE(text.isEmpty()) << c.Zone;
        EXPECT_EQ(OffsetAt(text, c.UTC), c.Offset) << c.Zone << " " << S(c.UTC.toString(Qt::ISODate));
    }
}

} // namespace
