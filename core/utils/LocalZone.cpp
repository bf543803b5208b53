#include "core/utils/LocalZone.h"

#include <QDate>
#include <QDateTime>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace {

// A millisecond clock that costs a few nanoseconds: the check runs on every
// conversion and needs no finer grain than the once-a-second rule.
qint64 CoarseMSecs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

qint64 YearStartMSecs(int year) {
    return (QDate(year, 1, 1).toJulianDay() - 2440588) * MSPerDay;
}
} // namespace

TLocalZone& TLocalZone::ForThread() {
    thread_local TLocalZone zone;
    return zone;
}

void TLocalZone::Refresh() {
    FCheckedAt = CoarseMSecs();
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!FLoaded || id != FId) Load(id);
}

void TLocalZone::Check() {
    if (FLoaded && CoarseMSecs() - FCheckedAt < 1000) return;
    Refresh();
}

void TLocalZone::Load(const QByteArray& id) {
    FId = id;
    FZone = QTimeZone(id);
    // An id the zone database does not know is UTC, as the C library reads it.
    if (!FZone.isValid()) FZone = QTimeZone::utc();
    FFixed = !FZone.hasTransitions();
    FFixedOffset = FFixed ? FZone.offsetFromUtc(QDateTime::currentDateTimeUtc()) : 0;
    // The table is made on the first cached conversion of this zone.
    FSpans.clear();
    FLoaded = true;
}

QByteArray TLocalZone::ZoneId() {
    Check();
    return FId;
}

int TLocalZone::OffsetAtUTC(qint64 utcMSecs) {
    Check();
    if (FFixed) return FFixedOffset;
    return FZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::UTC));
}

void TLocalZone::Fill(TSpan& span, quint64 index) {
    span = TSpan();
    span.Filled = true;
    span.At1 = span.At2 = std::numeric_limits<qint64>::max();
    const qint64 start = FTableStart + qint64(index << SpanShift);
    const qint64 end = start + (qint64(1) << SpanShift);
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC);
    span.Before = span.After1 = span.After2 = FZone.offsetFromUtc(from);
    int count = 0;
    for (const QTimeZone::OffsetData& t :
         FZone.transitions(from, QDateTime::fromMSecsSinceEpoch(end - 1, Qt::UTC))) {
        const qint64 at = t.atUtc.toMSecsSinceEpoch();
        if (at < start || at >= end) continue;
        if (++count > 2) {
            span.Slow = true;
            return;
        }
        if (count == 1) {
            span.At1 = at;
            span.After1 = span.After2 = t.offsetFromUtc;
        } else {
            span.At2 = at;
            span.After2 = t.offsetFromUtc;
        }
    }
}

int TLocalZone::CachedOffsetAtUTC(qint64 utcMSecs) {
    Check();
    if (FFixed) return FFixedOffset;
    if (FSpans.empty()) {
        FTableStart = YearStartMSecs(1900);
        FSpans.resize(size_t(quint64(YearStartMSecs(2200) - FTableStart) >> SpanShift) + 1);
    }
    const quint64 index = quint64(utcMSecs - FTableStart) >> SpanShift;
    if (index >= FSpans.size()) [[unlikely]]
        return OffsetAtUTC(utcMSecs);
    TSpan& span = FSpans[index];
    if (!span.Filled) [[unlikely]]
        Fill(span, index);
    if (span.Slow) [[unlikely]]
        return OffsetAtUTC(utcMSecs);
    // Selects rather than branches: random instants would mispredict.
    int offset = span.Before;
    offset = utcMSecs >= span.At1 ? span.After1 : offset;
    offset = utcMSecs >= span.At2 ? span.After2 : offset;
    return offset;
}

int TLocalZone::OffsetAtLocal(qint64 localMSecs) {
    Check();
    if (FFixed) return FFixedOffset;
    // Zone offsets stay within a day, so the offsets a day before and after
    // the wall time (read as UTC) are those on either side of any transition
    // that could touch it.
    const int before = OffsetAtUTC(localMSecs - MSPerDay);
    const int after = OffsetAtUTC(localMSecs + MSPerDay);
    const bool beforeFits = OffsetAtUTC(localMSecs - qint64(before) * 1000) == before;
    if (before == after || beforeFits) return before;
    const bool afterFits = OffsetAtUTC(localMSecs - qint64(after) * 1000) == after;
    // Neither fits: the wall time lies in a gap and keeps the offset before it.
    return afterFits ? after : before;
}

namespace {

// The offset of one UTC second in the zone the C library read, with what it
// was read under.
struct TSecondOffset {
    qint64 Second = std::numeric_limits<qint64>::min();
    quint64 Serial = 0;
    bool HasTZ = false;
    std::string TZ;
    qint64 OffsetMSecs = 0;
};

bool SameTZ(const TSecondOffset& kept, const char* tz) {
    return tz ? kept.HasTZ && std::strcmp(kept.TZ.c_str(), tz) == 0 : !kept.HasTZ;
}
} // namespace

TDateTime LocalWallTimeAtUTC(qint64 utcMSecs) {
    thread_local TSecondOffset kept;
    qint64 second = utcMSecs / 1000;
    if (utcMSecs % 1000 < 0) --second;
    const char* tz = std::getenv("TZ");
    const quint64 serial = ClockChangeSerial();
    if (second != kept.Second || serial != kept.Serial || !SameTZ(kept, tz)) [[unlikely]] {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        // Outside what the C library converts Qt has its own answer.
        if (!local.isValid()) return TDateTime::FromQDateTime(QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime));
        kept.OffsetMSecs = TDateTime::FromQDateTime(local).ToEpochMSecs() - second * 1000;
        kept.Second = second;
        kept.Serial = serial;
        kept.HasTZ = tz != nullptr;
        kept.TZ = tz ? tz : "";
    }
    return TDateTime::FromEpochMSecs(utcMSecs + kept.OffsetMSecs);
}

void RefreshLocalZone() {
    TLocalZone::ForThread().Refresh();
    // Timer threads read the zone on their own thread: they read it again now.
    NotifyClockChanged();
}
