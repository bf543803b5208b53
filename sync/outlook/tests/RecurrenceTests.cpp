// The recurrence pattern: bytes at the offsets of the published calendar
// format, and the repeat rule read back from them.
#include "core/items/RepeatInfo.h"
#include "sync/outlook/OutlookRecurrence.h"

#include <gtest/gtest.h>

namespace {

// Reads four bytes, lowest first: 22 20 00 00 gives 0x2022. The cast to quint8 matters where char
// is signed, as a byte from 0x80 up would otherwise set the higher bits as well. The caller must
// see to it that Offset + 4 bytes exist.
quint32 U32(const QByteArray& B, int Offset) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(B[Offset + i])) << (8 * i);
    return v;
}
quint16 U16(const QByteArray& B, int Offset) {
    return quint16(quint8(B[Offset]) | (quint8(B[Offset + 1]) << 8));
}
// Overwrites in place and does not grow the array, so the four bytes must be there already.
void Set32(QByteArray& B, int Offset, quint32 V) {
    for (int i = 0; i < 4; ++i)
        B[Offset + i] = char((V >> (8 * i)) & 0xFF);
}

TEST(OutlookMinutes, countFromSixteenOhOne) {
    EXPECT_EQ(DateToOutlookMinutes(TDateTime::EncodeDate(1601, 1, 2)), 1440);
    // 2 * 60 + 3 = 123; the 59 seconds are dropped, not rounded up. The round trip below works
    // because its time has no seconds.
    EXPECT_EQ(DateToOutlookMinutes(TDateTime::Encode(1601, 1, 1, 2, 3, 59)), 123);
    const TDateTime t = TDateTime::Encode(2024, 2, 29, 13, 45);
    EXPECT_EQ(OutlookMinutesToDateTime(quint32(DateToOutlookMinutes(t))), t);
    EXPECT_EQ(MinutesOfDay(t), 13 * 60 + 45);
}

TEST(WeekMasks, convertBetweenMondayAndSundayFirst) {
    // Outlook has Sunday in bit 0, the program Monday. Monday to Friday is therefore bits 1 to 5
    // (0x3E) there and bits 0 to 4 (0x1F) here.
    EXPECT_EQ(OutlookToProgramMask(0x3E), 0x1Fu);
    // Monday (bit 0) moves up to bit 1 and Sunday (bit 6) wraps round to bit 0, which gives 0x03.
    EXPECT_EQ(ProgramToOutlookMask(0x41), 0x03u);
    EXPECT_EQ(ProgramToOutlookMask(0x10), 0x20u); // Friday
    // Days count from 1 for Monday, so bit 4 is day 5; 0 is left to mean that no day is set.
    EXPECT_EQ(FirstWeekDay(0x10), 5);
    EXPECT_EQ(FirstWeekDay(0), 0);
}

// A rule of the given type starting on a Monday at 9:00, one hour long.
struct TRule {
    TRepeatInfo Info{nullptr};
    explicit TRule(TRepeatType Type, TDateTime Start = TDateTime::EncodeDate(2024, 3, 4)) {
        Info.SetStartDate(Start);
        Info.SetRepeatType(Type);
    }
    // Reads Info at the time of the call, so a test must finish setting the rule first. The hours
    // added here are the 540 and 600 minutes found near the end of the bytes.
    QByteArray Bytes() {
        const TDateTime start = Info.StartDate() + TDateTime::EncodeTime(9, 0, 0, 0);
        return WriteRecurrencePattern(RepeatInfoToPattern(Info, start,
                                                          Info.EndDate() + TDateTime::EncodeTime(10, 0, 0, 0),
                                                          TDateTime::EncodeTime(1, 0, 0, 0)));
    }
};

TEST(RecurrencePattern, dailyEveryFiftyDaysAndTheCapOnLongPeriods) {
    TRule r(rtDaily);
    r.Info.SetNumber(50);
    r.Info.SetOccurCount(3);
    const QByteArray b = r.Bytes();
    ASSERT_EQ(b.size(), 94);
    EXPECT_EQ(U16(b, 0), 0x3004);
    EXPECT_EQ(U16(b, 2), 0x3004);
    EXPECT_EQ(U16(b, 4), 0x200A);
    EXPECT_EQ(U16(b, 6), 0);
    EXPECT_EQ(U32(b, 10), 0u); // a Monday
    // Daily periods are stored in minutes: 50 * 1440 = 72000.
    EXPECT_EQ(U32(b, 14), 72000u);
    // A daily pattern has no day field, so the end type follows at 22. The weekly mask moves it to
    // 26, and the mask and week number of a monthly weekday rule move it to 30.
    EXPECT_EQ(U32(b, 22), 0x2022u);
    EXPECT_EQ(U32(b, 26), 3u);
    EXPECT_EQ(U32(b, 42), quint32(DateToOutlookMinutes(TDateTime::EncodeDate(2024, 3, 4))));
    EXPECT_EQ(U32(b, 50), 0x3005u);
    EXPECT_EQ(U32(b, 54), 0x3005u);
    EXPECT_EQ(U32(b, 58), 540u);
    EXPECT_EQ(U32(b, 62), 600u);
    TOutlPattern p = ReadRecurrencePattern(b);
    EXPECT_EQ(p.Kind, 0);
    EXPECT_EQ(p.Period, 50);
    EXPECT_EQ(p.EndKind, 1);
    EXPECT_EQ(p.Occurrences, 3);

    QByteArray longer = b;
    // 1001 days is beyond the longest period accepted and reads as 1, while the 50 days above are
    // kept.
    Set32(longer, 14, 1001 * 1440);
    EXPECT_EQ(ReadRecurrencePattern(longer).Period, 1);
}

TEST(RecurrencePattern, weeklyIntervalEight) {
    TRule r(rtWeekly);
    r.Info.SetNumber(8);
    r.Info.SetWeekMask(0x41);
    r.Info.SetRepeatEndType(retNoEnd);
    const QByteArray b = r.Bytes();
    EXPECT_EQ(U16(b, 4), 0x200B);
    EXPECT_EQ(U16(b, 6), 1);
    EXPECT_EQ(U16(b, 8), 0);       // CalendarType
    // Counted from the Sunday of the start week, 3 March 2024, which is 154559 days after 1
    // January 1601. The remainder by 56 days (8 weeks) is 55, and 55 * 1440 = 79200.
    EXPECT_EQ(U32(b, 10), 79200u); // FirstDateTime
    // Weekly periods are stored in weeks, not in minutes as daily ones are.
    EXPECT_EQ(U32(b, 14), 8u);
    EXPECT_EQ(U32(b, 18), 0u);    // SlidingFlag
    EXPECT_EQ(U32(b, 22), 0x03u); // Monday and Sunday
    EXPECT_EQ(U32(b, 26), 0x2023u);
    TRepeatInfo back(nullptr);
    back.SetStartDate(TDateTime::EncodeDate(2024, 3, 4));
    PatternToRepeatInfo(ReadRecurrencePattern(b), back);
    EXPECT_EQ(back.RepeatType(), rtWeekly);
    EXPECT_EQ(back.WeekMask(), 0x41);
    EXPECT_EQ(back.Number(), 8);
    EXPECT_EQ(back.RepeatEndType(), retNoEnd);
}

TEST(RecurrencePattern, yearlyFirstDateTimeByMonth) {
    struct Case {
        int Month;
        quint32 FirstDateTime;
    };
    // Minutes in the months before the given one, taken in 1601, which is no leap year: March
    // gives (31 + 28) * 1440 = 84960 although the rule starts in 2024, and December 334 * 1440 =
    // 480960.
    for (const Case& c : {Case{1, 0}, Case{2, 44640}, Case{3, 84960}, Case{12, 480960}}) {
        TRule r(rtYearly1, TDateTime::EncodeDate(2024, c.Month, 10));
        const QByteArray b = r.Bytes();
        EXPECT_EQ(U16(b, 4), 0x200D);
        EXPECT_EQ(U16(b, 6), 2);
        EXPECT_EQ(U32(b, 14), 12u);
        EXPECT_EQ(U32(b, 10), c.FirstDateTime) << c.Month;
        EXPECT_EQ(U32(b, 22), 10u);
        const TOutlPattern p = ReadRecurrencePattern(b);
        // The bytes hold pattern type 2 with a period of 12 months; the kind read back is 4, one
        // of its own for yearly rules.
        EXPECT_EQ(p.Kind, 4);
        EXPECT_EQ(p.DayOrMask, 10);
    }
}

TEST(RecurrencePattern, monthlyOnTheLastFriday) {
    TRule r(rtMonthly2, TDateTime::EncodeDate(2024, 3, 29)); // the last Friday of March
    // Week 5 stands for the last one, also in months where that weekday comes only four times.
    r.Info.SetWeekNumber(5);
    r.Info.SetWeekDay(5);
    r.Info.SetRepeatEndType(retNoEnd);
    const QByteArray b = r.Bytes();
    EXPECT_EQ(U16(b, 4), 0x200C);
    EXPECT_EQ(U16(b, 6), 3);
    EXPECT_EQ(U32(b, 22), 0x20u);
    EXPECT_EQ(U32(b, 26), 5u);
    EXPECT_EQ(U32(b, 30), 0x2023u);
    TRepeatInfo back(nullptr);
    // Starts on the 1st, not the 29th, so the week number 5 checked below has to come from the
    // pattern and not from the date.
    back.SetStartDate(TDateTime::EncodeDate(2024, 3, 1));
    PatternToRepeatInfo(ReadRecurrencePattern(b), back);
    EXPECT_EQ(back.RepeatType(), rtMonthly2);
    EXPECT_EQ(back.WeekDay(), 5);
    EXPECT_EQ(back.WeekNumber(), 5);
}

// A weekly Outlook pattern ending on a date, with deleted and modified
// occurrences in front of its dates.
QByteArray OutlookWeekly(quint32 EndType, int Deleted, int Modified, TDateTime End) {
    // 22 bytes of header and 4 for the day mask. What is not set below stays zero.
    QByteArray b(22 + 4, '\0');
    b[4] = char(0x0B);
    b[5] = char(0x20);
    b[6] = 1;
    Set32(b, 14, 1);
    Set32(b, 22, 0x3E);
    // Grows the array before writing, since Set32 needs the room. The first value lands at offset
    // 26, right after the mask.
    auto add = [&](quint32 v) {
        const int at = int(b.size());
        b.resize(at + 4);
        Set32(b, at, v);
    };
    add(EndType);
    add(4);
    add(0);
    // The count stands at offset 38, ahead of its dates; the last test overwrites it there.
    add(quint32(Deleted));
    for (int i = 0; i < Deleted; ++i)
        add(1000 + i);
    add(quint32(Modified));
    for (int i = 0; i < Modified; ++i)
        add(2000 + i);
    add(quint32(DateToOutlookMinutes(TDateTime::EncodeDate(2024, 1, 1))));
    add(quint32(DateToOutlookMinutes(End)));
    return b;
}

TEST(RecurrencePattern, deletedAndModifiedInstancesAreSkippedBeforeTheDates) {
    const TDateTime end = TDateTime::EncodeDate(2024, 6, 30);
    // Two deleted dates and one modified date push the end date from offset 50 to 62. A reader
    // with fixed offsets would take a filler value or a count for a date.
    const TOutlPattern p = ReadRecurrencePattern(OutlookWeekly(0x2021, 2, 1, end));
    EXPECT_EQ(p.Kind, 1);
    EXPECT_EQ(p.DayOrMask, 0x3E);
    // End kinds as read back: 0 for a date, 1 for a number of occurrences, 2 for no end.
    EXPECT_EQ(p.EndKind, 0);
    EXPECT_EQ(p.End, end);
    TRepeatInfo back(nullptr);
    back.SetStartDate(TDateTime::EncodeDate(2024, 1, 1));
    PatternToRepeatInfo(p, back);
    EXPECT_EQ(back.WeekMask(), 0x1F);
    EXPECT_EQ(back.RepeatEndType(), retDate);
    EXPECT_EQ(back.EndDate(), end);
}

TEST(RecurrencePattern, neverEndingAndUnknownAndShortValues) {
    EXPECT_EQ(
        ReadRecurrencePattern(OutlookWeekly(0xFFFFFFFF, 0, 0, TDateTime::EncodeDate(2024, 1, 1))).EndKind, 2);
    EXPECT_EQ(ReadRecurrencePattern(OutlookWeekly(0x2023, 0, 0, TDateTime::EncodeDate(2024, 1, 1))).EndKind,
              2);

    QByteArray unknown = OutlookWeekly(0x2022, 0, 0, TDateTime::EncodeDate(2024, 1, 1));
    unknown[4] = char(0x99);
    const TOutlPattern u = ReadRecurrencePattern(unknown);
    EXPECT_EQ(u.Kind, 0);
    // Kind 0 is also what a daily rule gives, so the period of 0 is what marks a pattern that was
    // not understood.
    EXPECT_EQ(u.Period, 0);

    // Cut inside the dates, or claiming more deleted dates than it holds.
    const QByteArray full = OutlookWeekly(0x2021, 1, 0, TDateTime::EncodeDate(2024, 6, 30));
    // The first loses half of the end date, the second stops before the period, and the third ends
    // within the count of deleted dates.
    for (const QByteArray& b :
         {full.left(full.size() - 2), full.left(10), OutlookWeekly(0x2021, 0, 0, 0).left(40), [&] {
              QByteArray c = full;
              // Four bytes for each of 0x40000000 dates make 2^32, which is 0 in 32 bits; a size
              // worked out in that width would seem to fit.
              Set32(c, 38, 0x40000000);
              return c;
          }()}) {
        // Starts as the opposite of what is expected, so the call has to write the flag itself;
        // the check of the full pattern below does the same with false.
        bool complete = true;
        const TOutlPattern p = ReadRecurrencePattern(b, &complete);
        EXPECT_FALSE(complete);
        EXPECT_EQ(p.Period, 0);
    }
    bool complete = false;
    ReadRecurrencePattern(full, &complete);
    EXPECT_TRUE(complete);
}

} // namespace
