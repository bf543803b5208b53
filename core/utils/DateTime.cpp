#include "core/utils/DateTime.h"

#include "core/platform/VexaError.h"

#include <atomic>
#include <cmath>

namespace {

// The day and the milliseconds since its midnight, rounded to the nearest
// millisecond as a whole: a value a hair below midnight (from arithmetic on
// doubles) is the next day at 00:00, not 23:59:59.999. Before the epoch the
// fraction still counts forward from the day's midnight. NaN and infinities
// read as the empty date.
void Split(double value, qint64& day, qint64& ms) {
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
        day = 0;
        ms = 0;
        return;
    }
    day = static_cast<qint64>(std::trunc(value));
    ms = std::llround(std::fabs(value - double(day)) * TDateTime::MSecsPerDay);
    if (ms >= MSPerDay) {
        ++day;
        ms -= MSPerDay;
    }
}

double Join(qint64 day, qint64 ms) {
    const double t = double(ms) / TDateTime::MSecsPerDay;
    return day >= 0 ? double(day) + t : double(day) - t;
}
} // namespace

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
    return ToQDate().dayOfWeek() % 7 + 1;
}

int TDateTime::ISODayOfWeek() const {
    return ToQDate().dayOfWeek();
}

namespace {
// The fixed clock of the tests; read by every thread.
std::atomic<bool> DateTimeClockFixed{false};
std::atomic<double> DateTimeClockValue{0};
} // namespace

TDateTime TDateTime::Now() {
    if (DateTimeClockFixed.load(std::memory_order_acquire)) return TDateTime(DateTimeClockValue.load());
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::Today() {
    if (DateTimeClockFixed.load(std::memory_order_acquire)) return TDateTime(DateTimeClockValue.load()).DatePart();
    return FromQDate(QDate::currentDate());
}

void TDateTime::SetClockForTesting(TDateTime now) {
    DateTimeClockValue.store(now.Value());
    DateTimeClockFixed.store(true, std::memory_order_release);
}

void TDateTime::ReleaseClockForTesting() {
    DateTimeClockFixed.store(false, std::memory_order_release);
}

QDate TDateTime::ToQDate() const {
    int y, m, d;
    DecodeDate(y, m, d);
    return QDate(y, m, d);
}

QDateTime TDateTime::ToQDateTime() const {
    if (FValue == 0) return QDateTime();
    int h, n, s, ms;
    DecodeTime(h, n, s, ms);
    return QDateTime(ToQDate(), QTime(h, n, s, ms), Qt::LocalTime);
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

qint64 TDateTime::ToEpochMSecs() const {
    qint64 d, ms;
    Split(FValue, d, ms);
    return (d - UnixEpochDays) * MSPerDay + ms;
}

TDateTime TDateTime::FromEpochMSecs(qint64 msecs) {
    qint64 day = msecs / MSPerDay;
    qint64 ms = msecs % MSPerDay;
    if (ms < 0) {
        --day;
        ms += MSPerDay;
    }
    return TDateTime(Join(day + UnixEpochDays, ms));
}
