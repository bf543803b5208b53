#include "sync/outlook/OutlookRecurrence.h"

#include "core/items/RepeatInfo.h"
#include "core/settings/SettingsCalendar.h"

#include <cmath>

namespace {

constexpr quint16 FreqDaily = 0x200A, FreqWeekly = 0x200B, FreqMonthly = 0x200C, FreqYearly = 0x200D;
constexpr quint32 EndAfterDate = 0x2021;

TDateTime Day1601() {
    return TDateTime::EncodeDate(1601, 1, 1);
}

void Put16(QByteArray& B, int Offset, quint32 V) {
    B[Offset] = char(V & 0xFF);
    B[Offset + 1] = char((V >> 8) & 0xFF);
}
void Put32(QByteArray& B, int Offset, quint32 V) {
    for (int i = 0; i < 4; ++i)
        B[Offset + i] = char((V >> (8 * i)) & 0xFF);
}

// Reads little-endian values, refusing any beyond the value's end.
struct TReader {
    const QByteArray& B;
    bool Ok = true;
    quint32 Get(qint64 Offset, int Width) {
        if (!Ok || Offset < 0 || Offset + Width > B.size()) {
            Ok = false;
            return 0;
        }
        quint32 v = 0;
        for (int i = 0; i < Width; ++i)
            v |= quint32(quint8(B[qsizetype(Offset + i)])) << (8 * i);
        return v;
    }
};

} // namespace

qint32 DateToOutlookMinutes(TDateTime DateTime) {
    int h, m, s, ms;
    DateTime.DecodeTime(h, m, s, ms);
    const qint64 days = qint64(std::trunc(DateTime.Value())) - qint64(Day1601().Value());
    return qint32(days * 1440 + h * 60 + m);
}

qint32 MinutesOfDay(TDateTime DateTime) {
    int h, m, s, ms;
    DateTime.DecodeTime(h, m, s, ms);
    return h * 60 + m;
}

TDateTime OutlookMinutesToDateTime(quint32 Minutes) {
    const quint32 r = Minutes % 1440;
    return TDateTime(Day1601().Value() + double(Minutes / 1440) +
                     TDateTime::EncodeTime(int(r / 60), int(r % 60), 0, 0).Value());
}

quint32 ProgramToOutlookMask(quint32 Mask) {
    return ((Mask << 1) & 0x7F) | (Mask >> 6);
}
quint32 OutlookToProgramMask(quint32 Mask) {
    return ((Mask >> 1) | ((Mask & 1) << 6)) & 0xFF;
}

int FirstWeekDay(quint32 Mask) {
    for (int i = 0; i < 32; ++i)
        if (Mask & (1u << i)) return i + 1;
    return 0;
}

TOutlPattern RepeatInfoToPattern(const TRepeatInfo& RepeatInfo, TDateTime Start, TDateTime End,
                                 TDateTime Duration) {
    TOutlPattern p;
    p.Start = Start;
    p.End = End;
    p.Duration = Duration;
    switch (RepeatInfo.RepeatEndType()) {
    case retOccurrence:
        p.EndKind = 1;
        p.Occurrences = RepeatInfo.OccurCount();
        break;
    case retDate:
        p.EndKind = 0;
        break;
    default:
        p.EndKind = 2;
        break;
    }
    const TRepeatType type = RepeatInfo.RepeatType();
    if (type == rtYearly1 || type == rtYearly2) {
        p.Period = 12;
        p.Month = RepeatInfo.Month();
    } else
        p.Period = RepeatInfo.Number();
    switch (type) {
    case rtDaily:
        p.Kind = 0;
        break;
    case rtWeekly:
        p.Kind = 1;
        p.DayOrMask = qint32(ProgramToOutlookMask(RepeatInfo.WeekMask()));
        break;
    case rtWorkDays:
        // Every work day: weekly on the work days of the settings.
        p.Kind = 1;
        p.Period = 1;
        p.DayOrMask = qint32(ProgramToOutlookMask(quint32(Settings::Tasks::WorkDays.Get()) & 0x7F));
        break;
    case rtMonthly1:
    case rtYearly1:
        p.Kind = type == rtMonthly1 ? 2 : 4;
        p.DayOrMask = RepeatInfo.Day();
        break;
    case rtMonthly2:
    case rtYearly2:
        p.Kind = type == rtMonthly2 ? 3 : 5;
        p.DayOrMask =
            RepeatInfo.WeekDay() >= 1 ? qint32(ProgramToOutlookMask(1u << (RepeatInfo.WeekDay() - 1))) : 0;
        p.WeekNumber = RepeatInfo.WeekNumber();
        break;
    default:
        break;
    }
    return p;
}

QByteArray WriteRecurrencePattern(const TOutlPattern& Pattern) {
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    QByteArray b(RecurrencePatternSize, '\0');
    Put16(b, 0, 0x3004);
    Put16(b, 2, 0x3004);
    quint16 freq = FreqDaily, patternType = 0;
    quint32 firstDateTime = 0, period = quint32(Pattern.Period);
    int s = 0;
    switch (Pattern.Kind) {
    case 0:
        firstDateTime = quint32((Pattern.Start.ISODayOfWeek() - 1) * 1440);
        period = quint32(Pattern.Period) * 1440;
        break;
    case 1:
        freq = FreqWeekly;
        patternType = 1;
        firstDateTime = quint32(Pattern.Period * 10080 - 1440);
        s = 4;
        break;
    case 2:
    case 3:
        freq = FreqMonthly;
        patternType = Pattern.Kind == 2 ? 2 : 3;
        s = Pattern.Kind == 2 ? 4 : 8;
        break;
    default: {
        freq = FreqYearly;
        patternType = Pattern.Kind == 4 ? 2 : 3;
        s = Pattern.Kind == 4 ? 4 : 8;
        int days = 0;
        for (int m = 1; m < Pattern.Month && m <= 12; ++m)
            days += monthDays[m - 1];
        firstDateTime = quint32(days * 1440);
        break;
    }
    }
    Put16(b, 4, freq);
    Put16(b, 6, patternType);
    Put16(b, 8, 0);
    Put32(b, 10, firstDateTime);
    Put32(b, 14, period);
    Put32(b, 18, 0);
    if (s >= 4) Put32(b, 22, quint32(Pattern.DayOrMask));
    if (s == 8) Put32(b, 26, quint32(Pattern.WeekNumber));
    Put32(b, 22 + s, EndAfterDate + Pattern.EndKind);
    Put32(b, 26 + s, quint32(Pattern.Occurrences));
    Put32(b, 30 + s, 0);
    Put32(b, 34 + s, 0);
    Put32(b, 38 + s, 0);
    Put32(b, 42 + s, quint32(DateToOutlookMinutes(Pattern.Start.DatePart())));
    Put32(b, 46 + s, quint32(DateToOutlookMinutes(Pattern.End.DatePart())));
    Put32(b, 50 + s, 0x3005);
    Put32(b, 54 + s, 0x3005);
    const qint32 startOffset = MinutesOfDay(Pattern.Start);
    Put32(b, 58 + s, quint32(startOffset));
    Put32(b, 62 + s,
          quint32(startOffset + qint32(std::trunc(Pattern.Duration.Value())) * 1440 +
                  MinutesOfDay(Pattern.Duration)));
    return b;
}

TOutlPattern ReadRecurrencePattern(const QByteArray& Bytes, bool* Complete) {
    TOutlPattern p;
    TReader r{Bytes};
    const quint16 freq = quint16(r.Get(4, 2));
    const quint16 patternType = quint16(r.Get(6, 2));
    const quint32 period = r.Get(14, 4);
    int s = 0;
    switch (freq) {
    case FreqDaily:
        p.Kind = 0;
        p.Period = qint32(period / 1440);
        if (p.Period > 1000) p.Period = 1;
        break;
    case FreqWeekly:
        p.Kind = 1;
        p.Period = qint32(period);
        p.DayOrMask = qint32(r.Get(22, 4));
        s = 4;
        break;
    case FreqMonthly:
    case FreqYearly:
        if (freq == FreqMonthly) p.Period = qint32(period);
        if (patternType == 2) {
            p.Kind = freq == FreqMonthly ? 2 : 4;
            p.DayOrMask = qint32(r.Get(22, 4));
            s = 4;
        } else {
            p.Kind = freq == FreqMonthly ? 3 : 5;
            p.DayOrMask = qint32(r.Get(22, 4));
            p.WeekNumber = qint32(r.Get(26, 4));
            s = 8;
        }
        if (freq == FreqYearly) p.Period = qint32(period);
        break;
    default:
        break; // unknown: Kind 0, Period 0
    }
    const quint32 endType = r.Get(22 + s, 4);
    p.EndKind = quint8((endType & 3) - 1);
    p.Occurrences = qint32(r.Get(26 + s, 4));
    qint64 pos = 34 + s;
    const quint32 deleted = r.Get(pos, 4);
    pos += 4 + qint64(deleted) * 4;
    const quint32 modified = r.Get(pos, 4);
    pos += 4 + qint64(modified) * 4;
    const quint32 startDate = r.Get(pos, 4);
    const quint32 endDate = r.Get(pos + 4, 4);
    if (!r.Ok) {
        if (Complete) *Complete = false;
        return TOutlPattern();
    }
    p.Start = OutlookMinutesToDateTime(startDate);
    p.End = OutlookMinutesToDateTime(endDate);
    if (Complete) *Complete = true;
    return p;
}

void PatternToRepeatInfo(const TOutlPattern& Pattern, TRepeatInfo& RepeatInfo) {
    switch (Pattern.EndKind) {
    case 0:
        RepeatInfo.SetEndDate(Pattern.End);
        break;
    case 1:
        RepeatInfo.SetOccurCount(Pattern.Occurrences);
        break;
    default:
        RepeatInfo.SetRepeatEndType(retNoEnd);
        break;
    }
    const quint32 programMask = OutlookToProgramMask(quint32(Pattern.DayOrMask));
    switch (Pattern.Kind) {
    case 0:
        RepeatInfo.SetRepeatType(rtDaily);
        break;
    case 1:
        RepeatInfo.SetRepeatType(rtWeekly);
        RepeatInfo.SetWeekMask(quint8(programMask));
        break;
    case 2:
        RepeatInfo.SetRepeatType(rtMonthly1);
        break;
    case 3:
        RepeatInfo.SetRepeatType(rtMonthly2);
        break;
    case 4:
        RepeatInfo.SetRepeatType(rtYearly1);
        break;
    default:
        RepeatInfo.SetRepeatType(rtYearly2);
        break;
    }
    if (Pattern.Kind <= 3) RepeatInfo.SetNumber(quint8(Pattern.Period & 0xFF));
    if (Pattern.Kind == 2 || Pattern.Kind == 4) RepeatInfo.SetDay(quint8(Pattern.DayOrMask & 0xFF));
    if (Pattern.Kind == 3 || Pattern.Kind == 5) {
        if (programMask & 0x7F) RepeatInfo.SetWeekDay(quint8(FirstWeekDay(programMask)));
        RepeatInfo.SetWeekNumber(quint8(Pattern.WeekNumber & 0xFF));
    }
}
