#pragma once
// The system time zone as the calling thread last read it. The zone id
// (QTimeZone::systemTimeZoneId, which honours TZ) is read again at most once
// a second per thread, so a change of zone shows within a second without a
// lookup on every conversion. Offsets are in seconds, local = UTC + offset;
// instants are milliseconds since 1.1.1970 (TDateTime::ToEpochMSecs).
// Each thread has its own object, so nothing here is locked.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QTimeZone>
#include <vector>

class TLocalZone {
public:
    static TLocalZone& ForThread();

    // Reads the zone id at once instead of within the next second (after a
    // change of TZ that must show at once).
    void Refresh();
    QByteArray ZoneId();

    // The offset in force at a UTC instant, asked of the zone itself.
    int OffsetAtUTC(qint64 utcMSecs);
    // The same from the calling thread's table: the instants from 1900 to
    // 2199 fall into spans of 2^32 ms (about 50 days), each read from the
    // zone once with the offset at its start and the transitions in it
    // (at most two; a span with more asks the zone each time), kept until
    // the zone changes. One shift finds the span, so the cost per call does
    // not depend on how the instants are spread.
    int CachedOffsetAtUTC(qint64 utcMSecs);
    // The offset for a local wall time: a time that occurs twice (the hour
    // after a fall-back transition) is read as its first occurrence, a time
    // that does not occur (skipped by a spring-forward transition) with the
    // offset before the transition, so 02:30 on a spring-forward day is
    // 03:30 daylight time, as iCalendar reads such times.
    int OffsetAtLocal(qint64 localMSecs);

private:
    struct TSpan {
        qint64 At1 = 0; // transitions in the span, INT64_MAX when none
        qint64 At2 = 0;
        int Before = 0; // offset at the span's start
        int After1 = 0;
        int After2 = 0;
        bool Filled = false;
        bool Slow = false;
    };
    static constexpr int SpanShift = 32;

    void Check();
    void Load(const QByteArray& id);
    void Fill(TSpan& span, quint64 index);

    bool FLoaded = false;
    qint64 FCheckedAt = 0;
    QByteArray FId;
    QTimeZone FZone;
    bool FFixed = false;
    int FFixedOffset = 0;
    qint64 FTableStart = 0;
    std::vector<TSpan> FSpans;
};

// The local wall time of an instant (milliseconds since 1.1.1970 UTC) as
// QDateTime reads it in the system zone (the C library's, TZ honoured);
// TDateTime::Now and Today are this of the system clock. Zone offsets
// change only at whole seconds, so the calling thread keeps the offset of
// the last second it converted and asks the C library again for another
// second, another TZ value or after RefreshLocalZone: a list that stamps
// thousands of items no longer has glibc look at /etc/localtime for each.
TDateTime LocalWallTimeAtUTC(qint64 utcMSecs);

// Reads the system zone again on the calling thread at once, and has every
// timer thread read it again too (NotifyClockChanged).
void RefreshLocalZone();

// T moved by an offset in seconds. From the second day on the offset is
// added to the serial as it is; before that the serial's fraction runs the
// other way and the move goes through the wall fields.
inline TDateTime ShiftBySeconds(TDateTime t, int seconds) {
    if (t.Value() >= 1) return TDateTime(t.Value() + seconds / 86400.0);
    return TDateTime::FromEpochMSecs(t.ToEpochMSecs() + qint64(seconds) * 1000);
}
