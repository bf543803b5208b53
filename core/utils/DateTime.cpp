/*
 * Converts between the day serial and calendar fields, Qt values and milliseconds, and supplies
 * the program's clock. Whatever reads the fields goes through Split, and whatever puts a day and a
 * time together follows Join's sign rule, so both directions agree on serials before the epoch.
 * The clock is three atomics: the mode tells which of the other two counts, and is stored after
 * them and loaded before them. Each change to it ends in NotifyClockChanged, which raises the
 * serial and calls the listeners under one mutex.
 */
#include "core/utils/DateTime.h"

#include "core/platform/VexaError.h"
#include "core/utils/LocalZone.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// The day and the milliseconds since its midnight, rounded to the nearest
// millisecond as a whole: a value a hair below midnight (from arithmetic on
// doubles) is the next day at 00:00, not 23:59:59.999. Before the epoch the
// fraction still counts forward from the day's midnight. NaN and infinities
// read as the empty date.
void Split(double value, qint64& day, qint64& ms) {
    // The limit also turns huge finite values into day 0, so the cast below and later sums in
    // milliseconds stay within 64 bits.
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
        day = 0;
        ms = 0;
        return;
    }
    // Truncation goes toward zero: -1.25 gives day -1 and a quarter of a day, 06:00. Rounding down
    // would give day -2.
    day = static_cast<qint64>(std::trunc(value));
    ms = std::llround(std::fabs(value - double(day)) * TDateTime::MSecsPerDay);
    if (ms >= MSPerDay) {
        ++day;
        ms -= MSPerDay;
    }
}

// The inverse of Split. The time moves the serial away from zero, so day -1 with 21600000 ms
// becomes -1.25. ms must lie within one day.
double Join(qint64 day, qint64 ms) {
    const double t = double(ms) / TDateTime::MSecsPerDay;
    return day >= 0 ? double(day) + t : double(day) - t;
}
} // namespace

// result is written only on success; after a failure it keeps the caller's value.
bool TDateTime::TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
    result = TDateTime(double(QDate(year, month, day).toJulianDay() - EpochJulianDay));
    return true;
}

bool TDateTime::TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    result = TDateTime((((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay);
    return true;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime TDateTime::EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second, int msec) {
    const double d = EncodeDate(year, month, day);
    const double t = EncodeTime(hour, minute, second, msec);
    // Same sign rule as Join: 29.12.1899 06:00 is -1 - 0.25. Adding would give -0.75, which reads
    // as 30.12.1899 18:00.
    return TDateTime(d >= 0 ? d + t : d - t);
}

void TDateTime::DecodeDate(int& year, int& month, int& day) const {
    qint64 d, ms;
    Split(FValue, d, ms);
    QDate::fromJulianDay(d + EpochJulianDay).getDate(&year, &month, &day);
}

void TDateTime::DecodeTime(int& hour, int& minute, int& second, int& msec) const {
    qint64 d, ms;
    Split(FValue, d, ms);
    hour = int(ms / 3600000);
    ms %= 3600000;
    minute = int(ms / 60000);
    ms %= 60000;
    second = int(ms / 1000);
    msec = int(ms % 1000);
}

TDateTime TDateTime::DatePart() const {
    qint64 d, ms;
    Split(FValue, d, ms);
    return TDateTime(double(d));
}

TDateTime TDateTime::TimePart() const {
    qint64 d, ms;
    Split(FValue, d, ms);
    return TDateTime(double(ms) / MSecsPerDay);
}

int TDateTime::DayOfWeek() const {
    // Qt counts Monday as 1 and Sunday as 7; the remainder makes Sunday 0, so it becomes 1 and
    // Saturday 7.
    return ToQDate().dayOfWeek() % 7 + 1;
}

int TDateTime::ISODayOfWeek() const {
    return ToQDate().dayOfWeek();
}

namespace {
// The fixed clock of the tests; read by every thread. 0 the system's, 1 a
// local wall time, 2 a UTC instant.
std::atomic<int> DateTimeClockFixed{0};
std::atomic<double> DateTimeClockValue{0};
std::atomic<qint64> DateTimeClockUTC{0};

TDateTime DateTimeFixedNow(int mode) {
    if (mode == 1) return TDateTime(DateTimeClockValue.load());
    const qint64 utc = DateTimeClockUTC.load();
    return TDateTime::FromEpochMSecs(utc + qint64(TLocalZone::ForThread().OffsetAtUTC(utc)) * 1000);
}

struct TClockListener {
    TClockChangeProc Proc;
    void* Context;
};
std::mutex& DateTimeListenerLock() {
    static std::mutex lock;
    return lock;
}
std::vector<TClockListener>& DateTimeListeners() {
    static std::vector<TClockListener> listeners;
    return listeners;
}
std::atomic<quint64> DateTimeClockSerial{0};
} // namespace

TDateTime TDateTime::Now() {
    // The acquire load pairs with the release stores of the setters: a thread that sees mode 1 or
    // 2 also sees the value stored before it.
    if (const int mode = DateTimeClockFixed.load(std::memory_order_acquire)) return DateTimeFixedNow(mode);
    return LocalWallTimeAtUTC(QDateTime::currentMSecsSinceEpoch());
}

TDateTime TDateTime::Today() {
    if (const int mode = DateTimeClockFixed.load(std::memory_order_acquire))
        return DateTimeFixedNow(mode).DatePart();
    return LocalWallTimeAtUTC(QDateTime::currentMSecsSinceEpoch()).DatePart();
}

qint64 TDateTime::NowUTCMSecs() {
    const int mode = DateTimeClockFixed.load(std::memory_order_acquire);
    if (mode == 2) return DateTimeClockUTC.load();
    if (mode == 1) {
        const qint64 local = TDateTime(DateTimeClockValue.load()).ToEpochMSecs();
        // The fixed value is a wall time, so the offset (in seconds) that holds at that wall time
        // is taken off to get the instant.
        return local - qint64(TLocalZone::ForThread().OffsetAtLocal(local)) * 1000;
    }
    return QDateTime::currentMSecsSinceEpoch();
}

void TDateTime::SetClockForTesting(TDateTime now) {
    // The value goes in before the mode; the other way round, a reader could find mode 1 with a
    // stale value.
    DateTimeClockValue.store(now.Value());
    DateTimeClockFixed.store(1, std::memory_order_release);
    NotifyClockChanged();
}

void TDateTime::SetClockForTestingUTC(qint64 utcMSecs) {
    DateTimeClockUTC.store(utcMSecs);
    DateTimeClockFixed.store(2, std::memory_order_release);
    NotifyClockChanged();
}

void TDateTime::ReleaseClockForTesting() {
    DateTimeClockFixed.store(0, std::memory_order_release);
    NotifyClockChanged();
}

void AddClockChangeListener(TClockChangeProc Proc, void* Context) {
    std::lock_guard<std::mutex> guard(DateTimeListenerLock());
    DateTimeListeners().push_back({Proc, Context});
}

// Removes every registration of the pair, also one added twice. Callbacks run under the same lock,
// so none for this pair is still running when this returns. A listener must not call it, since its
// thread already holds that lock.
void RemoveClockChangeListener(TClockChangeProc Proc, void* Context) {
    std::lock_guard<std::mutex> guard(DateTimeListenerLock());
    auto& listeners = DateTimeListeners();
    std::erase_if(listeners, [&](const TClockListener& l) { return l.Proc == Proc && l.Context == Context; });
}

void NotifyClockChanged() {
    std::lock_guard<std::mutex> guard(DateTimeListenerLock());
    // Raised before the callbacks, so a listener reading ClockChangeSerial gets a count that
    // includes this change.
    DateTimeClockSerial.fetch_add(1);
    for (const TClockListener& l : DateTimeListeners()) l.Proc(l.Context);
}

quint64 ClockChangeSerial() {
    return DateTimeClockSerial.load();
}

// The empty date gives a valid 30.12.1899 here, unlike in ToQDateTime.
QDate TDateTime::ToQDate() const {
    int y, m, d;
    DecodeDate(y, m, d);
    return QDate(y, m, d);
}

QDateTime TDateTime::ToQDateTime() const {
    if (FValue == 0) return QDateTime();
    int h, n, s, ms;
    DecodeTime(h, n, s, ms);
    const QDateTime local(ToQDate(), QTime(h, n, s, ms), Qt::LocalTime);
    // A wall time skipped by a spring-forward transition has no value in Qt,
    // and one that falls back occurs twice, of which Qt may take either. The
    // program reads the first with the offset before the gap (02:30 is 03:30)
    // and the second as its first occurrence (summer time), as the zone
    // conversions and the reminders do.
    const qint64 wall = ToEpochMSecs();
    // wall is not a UTC instant, but it differs from the true one by less than a day, so the looks
    // one day before and after enclose it.
    TLocalZone& zone = TLocalZone::ForThread();
    // No transition within a day of it (most times): Qt's value is the one.
    if (local.isValid() && zone.CachedOffsetAtUTC(wall - MSPerDay) == zone.CachedOffsetAtUTC(wall + MSPerDay))
        return local;
    const int offset = zone.OffsetAtLocal(wall);
    if (local.isValid() && local.offsetFromUtc() == offset) return local;
    // With +1 hour before the gap and +2 after it, 02:30 less 1 hour is 01:30 UTC, which shows as
    // 03:30.
    return QDateTime::fromMSecsSinceEpoch(wall - qint64(offset) * 1000, Qt::LocalTime);
}

TDateTime TDateTime::FromQDate(const QDate& value) {
    if (!value.isValid()) return TDateTime();
    return TDateTime(double(value.toJulianDay() - EpochJulianDay));
}

TDateTime TDateTime::FromQDateTime(const QDateTime& value) {
    if (!value.isValid()) return TDateTime();
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    return TDateTime(Join(local.date().toJulianDay() - EpochJulianDay, local.time().msecsSinceStartOfDay()));
}

// The empty date is no special case: it counts as 30.12.1899 00:00, or -2209161600000. Callers
// that care test IsEmpty first.
qint64 TDateTime::ToEpochMSecs() const {
    qint64 d, ms;
    Split(FValue, d, ms);
    return (d - UnixEpochDays) * MSPerDay + ms;
}

TDateTime TDateTime::FromEpochMSecs(qint64 msecs) {
    qint64 day = msecs / MSPerDay;
    qint64 ms = msecs % MSPerDay;
    // Division truncates toward zero, so a negative remainder borrows a day: -1 becomes day -1
    // with 86399999 ms, 31.12.1969 23:59:59.999.
    if (ms < 0) {
        --day;
        ms += MSPerDay;
    }
    return TDateTime(Join(day + UnixEpochDays, ms));
}
