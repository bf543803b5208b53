// The shared rules of the CalDAV account run: tokens in the profile, keys,
// the date range, file names, category text and the priority and reminder
// tables.

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"
#include "core/utils/Hashes.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDItem.h"
#include "sync/davsync/CalDAVSyncCommon.h"

#include <gtest/gtest.h>

using namespace CalDAVSync;
using iCal::DateTimeToICalUTC;

namespace {

// The run's clock fixed for one test.
struct TFixedClock {
    // The clock is set through static calls and so is shared by the whole program. Ending the
    // override in the destructor keeps a test that leaves early from passing its fixed time on to
    // the next one.
    explicit TFixedClock(TDateTime Now) { TDateTime::SetClockForTesting(Now); }
    ~TFixedClock() { TDateTime::ReleaseClockForTesting(); }
};

// A time within the day, not midnight, so that the date range test can tell counting from the
// start of the day from counting from the current moment.
const TDateTime ClockNow = TDateTime::Encode(2026, 7, 14, 9, 30, 0);

} // namespace

TEST(CalDAVSyncTokens, StaleWhenEmptyWithoutTimeOrOlderThanFiveDays) {
    TFixedClock clock(ClockNow);
    TThreadParam p(nullptr);
    // Must run before the loop below stores a time under this name.
    EXPECT_TRUE(SyncTokenStale(p, QStringLiteral("TaskSyncTokenTime"))) << "no time stored";
    struct TCase {
        QString Stored;
        bool Stale;
    };
    // Date values count in days, so a second is 1/86400. The limit itself is still fresh: with the
    // clock at 14 July 09:30:00, a token of 9 July 09:30:00 is good and one of 09:29:59 is stale.
    // Text that is no time counts as stale too.
    const double second = 1.0 / 86400;
    const TCase cases[] = {
        {DateTimeToICalUTC(TDateTime(ClockNow - 5)), false},
        {DateTimeToICalUTC(TDateTime(ClockNow - 5 - second)), true},
        {DateTimeToICalUTC(TDateTime(ClockNow - 1)), false},
        {QStringLiteral("no time"), true},
    };
    for (const TCase& c : cases) {
        p.Params().SetValue(QStringLiteral("TaskSyncTokenTime"), c.Stored);
        EXPECT_EQ(SyncTokenStale(p, QStringLiteral("TaskSyncTokenTime")), c.Stale) << c.Stored.toStdString();
    }
}

TEST(CalDAVSyncTokens, SavedTokensReadBackWithCommasAndQuotes) {
    TFixedClock clock(ClockNow);
    TThreadParam p(nullptr);
    // A parameter that has nothing to do with tokens, to show at the end that clearing them leaves
    // the rest of the profile alone.
    p.Params().SetValue(QStringLiteral("Other"), QStringLiteral("kept"));
    TTokenList tokens;
    tokens.SetValue(QStringLiteral("https://h/cal/a,b/"), QStringLiteral("tok,1"));
    tokens.SetValue(QStringLiteral("https://h/cal/say \"hi\"/"), QStringLiteral("t\"2"));
    tokens.SetValue(QStringLiteral("https://h/cal/plain/"), QStringLiteral("vexa-sync:3"));
    SaveSyncToken(p, QStringLiteral("TaskSyncToken"), tokens);

    TTokenList back;
    // The whole list is held as one parameter value, so it has to pass through ReadTokenText
    // before it is split into lines again. Saving also writes the current time under the same name
    // with "Time" appended, which is what the stale check reads.
    back.Assign(ReadTokenText(p.Params().Values(QStringLiteral("TaskSyncToken"))));
    EXPECT_EQ(back.Lines(), tokens.Lines());
    EXPECT_EQ(p.Params().Values(QStringLiteral("TaskSyncTokenTime")), DateTimeToICalUTC(ClockNow));
    EXPECT_FALSE(SyncTokenStale(p, QStringLiteral("TaskSyncTokenTime")));

    // Saving an empty list takes out both the tokens and their time, rather than leaving empty
    // values; a negative index means the name is gone.
    SaveSyncToken(p, QStringLiteral("TaskSyncToken"), TTokenList());
    EXPECT_LT(p.Params().IndexOfName(QStringLiteral("TaskSyncToken")), 0);
    EXPECT_LT(p.Params().IndexOfName(QStringLiteral("TaskSyncTokenTime")), 0);
    EXPECT_EQ(p.Params().Values(QStringLiteral("Other")), QStringLiteral("kept"));
}

TEST(CalDAVSyncKeys, ItemKeysAreTheLowHalfOfTheCollectionText) {
    const QString url = QStringLiteral("https://h/calendars/ann/home/");
    // The cast to 32 bits drops the upper half of the hash, and the cast to signed keeps the bits,
    // so keys may be negative: 0x00000001FFFFFFFF would give -1. The hashed text is spelled out
    // here because another separator or flag digit would give the same collection a different key.
    EXPECT_EQ(CollectionItemKey(url, 4711, false),
              qint32(quint32(quint64(TextHash64(url + QStringLiteral("|4711|0"))))));
    EXPECT_EQ(CollectionItemKey(url, 4711, true),
              qint32(quint32(quint64(TextHash64(url + QStringLiteral("|4711|1"))))));
    EXPECT_NE(CollectionItemKey(url, 4711, false), CollectionItemKey(url, 4711, true));
}

TEST(CalDAVSyncKeys, CollectionKeyIgnoresOneTrailingSlash) {
    // Only the last part of the path is hashed, without host or parent folders, and all 64 bits
    // are kept, unlike in the item keys.
    EXPECT_EQ(CollectionKey(QStringLiteral("https://h/calendars/ann/home/")), TextHash64(QStringLiteral("home")));
    EXPECT_EQ(CollectionKey(QStringLiteral("https://h/calendars/ann/home")), TextHash64(QStringLiteral("home")));
    EXPECT_EQ(CollectionNameHash(QStringLiteral("Work")),
              qint32(quint32(quint64(TextHash64(QStringLiteral("Work"))))));
    EXPECT_EQ(CollectionHash(QStringLiteral("Work"), 255),
              qint32(quint32(quint64(TextHash64(QStringLiteral("Work|255"))))));
}

TEST(CalDAVSyncFileNames, FileNameOnlyBelowTheColumnLimit) {
    const QString uid = QStringLiteral("uid-1");
    // "uid-1," takes 6 bytes: 249 more make 255, 250 make 256.
    const QString fits = QString(245, u'a') + QStringLiteral(".ics");
    const QString over = QString(246, u'a') + QStringLiteral(".ics");
    EXPECT_EQ(HRefFileName(uid, QStringLiteral("/cal/home/") + fits), fits);
    // A name over the limit gives an empty result, never a shortened name.
    EXPECT_EQ(HRefFileName(uid, QStringLiteral("/cal/home/") + over), QString());
    // Bytes of UTF-8, not characters: "ä" takes two; "," + 4 bytes of ".ics".
    const QString wideFits = QString(125, QChar(0xE4)) + QStringLiteral(".ics"); // 255 bytes with ","
    // Each added character brings two bytes, so the total steps from 255 to 257. Counted in
    // characters it would be only 131 and would wrongly fit.
    const QString wideOver = QString(126, QChar(0xE4)) + QStringLiteral(".ics"); // 257
    EXPECT_EQ(HRefFileName(QString(), QStringLiteral("/x/") + wideFits), wideFits);
    EXPECT_EQ(HRefFileName(QString(), QStringLiteral("/x/") + wideOver), QString());
    EXPECT_EQ(HRefFileName(QString(), QStringLiteral("plain.ics")), QStringLiteral("plain.ics"));

    TSyncInfo pair(nullptr);
    pair.Changed = false;
    SetPairFileName(pair, QStringLiteral("/cal/home/e1.ics"));
    EXPECT_EQ(pair.ID2Str(), QStringLiteral("e1.ics"));
    EXPECT_TRUE(pair.Changed);
    // Reset by hand, so that the next check sees only what the following call does.
    pair.Changed = false;
    SetPairFileName(pair, QStringLiteral("/cal/home/e1.ics"));
    EXPECT_FALSE(pair.Changed) << "the same name is no change";
    // 300 bytes pass the limit of 255 even before the uid and the comma are counted.
    SetPairFileName(pair, QStringLiteral("/cal/home/") + QString(300, u'x'));
    EXPECT_EQ(pair.ID2Str(), QStringLiteral("e1.ics")) << "a name too long keeps the old one";
    EXPECT_FALSE(pair.Changed);
}

TEST(CalDAVSyncText, CategoryTextStaysOneCategory) {
    struct TCase {
        QString In, Out;
    };
    // The C++ literals double each backslash: the first result is really a\,b\;c. An unescaped
    // comma would start a second category in iCalendar. Backslashes in the input have to be
    // doubled before the others are added, or the new ones would be doubled as well.
    const TCase cases[] = {
        {QStringLiteral("a,b;c"), QStringLiteral("a\\,b\\;c")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\\\slash")},
        {QStringLiteral("two\nlines"), QStringLiteral("two\\nlines")},
        {QStringLiteral("Work"), QStringLiteral("Work")},
    };
    for (const TCase& c : cases) EXPECT_EQ(EscapeCategoryText(c.In), c.Out) << c.In.toStdString();
}

TEST(CalDAVSyncTables, PrioritiesBothWays) {
    struct TCase {
        int Local, Other, iCloud;
    };
    // In iCalendar 1 is the highest priority, 9 the lowest and 0 means none. The iCloud column
    // knows just 1, 5 and 9, so neighbouring local levels fall together; a local value outside the
    // table, such as -3, becomes 0.
    const TCase out[] = {{3, 1, 1}, {2, 3, 1}, {1, 5, 5}, {0, 0, 0}, {-1, 7, 9}, {-2, 9, 9}, {-3, 0, 0}};
    for (const TCase& c : out) {
        EXPECT_EQ(PriorityToServer(c.Local, false), c.Other) << c.Local;
        EXPECT_EQ(PriorityToServer(c.Local, true), c.iCloud) << c.Local;
    }
    // Reading covers every server value from 1 to 9. The non-iCloud numbers come back unchanged,
    // as 2 goes out as 3 and returns as 2, but over iCloud 2 goes out as 1 and returns as 3.
    const int in[][2] = {{1, 3}, {2, 3}, {3, 2}, {4, 2}, {5, 1}, {6, -1}, {7, -1}, {8, -2}, {9, -2}, {0, 0},
                         {10, 0}, {-4, 0}};
    for (const auto& c : in) EXPECT_EQ(PriorityFromServer(c[0]), c[1]) << c[0];
}

TEST(CalDAVSyncTables, ReminderPeriodsAndOffsets) {
    EXPECT_DOUBLE_EQ(ReminderPeriodDays(rpMinutes), 1.0 / 1440);
    EXPECT_DOUBLE_EQ(ReminderPeriodDays(rpHours), 1.0 / 24);
    EXPECT_DOUBLE_EQ(ReminderPeriodDays(rpDays), 1);
    EXPECT_DOUBLE_EQ(ReminderPeriodDays(rpWeeks), 7);
    EXPECT_DOUBLE_EQ(ReminderPeriodDays(rpDateTime), 0);
    struct TCase {
        double Offset;
        int Period, Count;
    };
    // On this date clocks go forward in much of Europe. The times are plain wall times, so the
    // same hour on the day before must come out as one day, not 23 hours.
    const TDateTime start = TDateTime::Encode(2026, 3, 29, 10, 0, 0);
    // Whole days are given in days, anything else here in minutes: -1.5 hours is -90 minutes. A
    // difference of two date values is not exact in binary, so the count must be rounded; cutting
    // off could turn -15 into -14.
    const TCase cases[] = {
        {TDateTime::Encode(2026, 3, 29, 9, 45, 0) - start, rpMinutes, -15},
        {TDateTime::Encode(2026, 3, 28, 10, 0, 0) - start, rpDays, -1},
        {-2.0, rpDays, -2},
        {-1.5 / 24, rpMinutes, -90},
        {0.0, rpDays, 0},
    };
    for (const TCase& c : cases) {
        int period = -1, count = 0;
        ReminderOffsetToPeriod(c.Offset, period, count);
        EXPECT_EQ(period, c.Period) << c.Offset;
        EXPECT_EQ(count, c.Count) << c.Offset;
    }
}

TEST(CalDAVSyncRange, DateRangeRules) {
    TFixedClock clock(ClockNow);
    // Midnight of the fixed day, since the range counts from the start of the day and not from
    // 09:30.
    const double today = TDateTime::Encode(2026, 7, 14).Value();
    struct TCase {
        QString From, To;
        TSyncType Type;
        bool Provider;
        double ExpFrom, ExpTo; // 0: no range
    };
    // The start decides whether there is a range: empty, not a number or 9125 and above gives
    // none. A missing or unreadable end falls back to 9125 days ahead. With 30 and 60 the range
    // runs from 14 June to 12 September 2026, yet the iCloud type or the provider flag switches it
    // off even for good numbers.
    const TCase cases[] = {
        {QString(), QStringLiteral("10"), stCalDav, false, 0, 0},
        {QStringLiteral("abc"), QStringLiteral("10"), stCalDav, false, 0, 0},
        {QStringLiteral("9125"), QStringLiteral("10"), stCalDav, false, 0, 0},
        {QStringLiteral("9999"), QString(), stCalDav, false, 0, 0},
        {QStringLiteral("30"), QString(), stCalDav, false, today - 30, today + 9125},
        {QStringLiteral("30"), QStringLiteral("x"), stCalDav, false, today - 30, today + 9125},
        {QStringLiteral("30"), QStringLiteral("60"), stCalDav, false, today - 30, today + 60},
        {QStringLiteral("30"), QStringLiteral("60"), stiCloud, false, 0, 0},
        {QStringLiteral("30"), QStringLiteral("60"), stCalDav, true, 0, 0},
    };
    for (const TCase& c : cases) {
        // A fresh profile for each case, so no type or value carries over from the one before.
        TThreadParam p(nullptr);
        p.SetSyncType(c.Type);
        p.Params().SetValue(QStringLiteral("DateRangeFrom"), c.From);
        p.Params().SetValue(QStringLiteral("DateRangeTo"), c.To);
        const TDateRange r = ProfileDateRange(p, c.Provider);
        EXPECT_DOUBLE_EQ(r.From.Value(), c.ExpFrom) << c.From.toStdString() << "/" << c.To.toStdString();
        EXPECT_DOUBLE_EQ(r.To.Value(), c.ExpTo) << c.From.toStdString() << "/" << c.To.toStdString();
    }
}
