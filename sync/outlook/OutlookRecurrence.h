#pragma once
// The recurrence pattern of Outlook appointments and tasks: the binary
// structure of the pattern property (the published calendar format's
// RecurrencePattern with the appointment extension, 94 bytes as written
// here), the record between it and the program's repeat rule, and the minute
// counts from 1601 the structure uses.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QtGlobal>

class TRepeatInfo;

qint32 DateToOutlookMinutes(TDateTime DateTime);
qint32 MinutesOfDay(TDateTime DateTime);
TDateTime OutlookMinutesToDateTime(quint32 Minutes);

struct TOutlPattern {
    quint8 Kind = 0; // 0 daily, 1 weekly, 2 monthly on a day, 3 monthly n-th weekday, 4/5 yearly
    qint32 Period = 0;
    quint8 EndKind = 0; // 0 on a date, 1 after a count, 2 never
    qint32 Occurrences = 0;
    qint32 DayOrMask = 0; // day of month, or an Outlook weekday mask (bit 0 Sunday)
    qint32 Month = 0;
    qint32 WeekNumber = 0; // 1-4, 5 the last
    TDateTime Start;
    TDateTime End;
    TDateTime Duration;
};

constexpr int RecurrencePatternSize = 94;

// Program weekday mask (bit 0 Monday) to Outlook's (bit 0 Sunday) and back.
quint32 ProgramToOutlookMask(quint32 Mask);
quint32 OutlookToProgramMask(quint32 Mask);
// The 1-based position of the lowest set bit (1 Monday ... 7 Sunday), 0 for none.
int FirstWeekDay(quint32 Mask);

TOutlPattern RepeatInfoToPattern(const TRepeatInfo& RepeatInfo, TDateTime Start, TDateTime End,
                                 TDateTime Duration);
QByteArray WriteRecurrencePattern(const TOutlPattern& Pattern);
// Complete is false when the value is shorter than the fields it needs:
// nothing beyond it is read and the result does not repeat.
TOutlPattern ReadRecurrencePattern(const QByteArray& Bytes, bool* Complete = nullptr);
void PatternToRepeatInfo(const TOutlPattern& Pattern, TRepeatInfo& RepeatInfo);
