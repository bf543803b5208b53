#include "core/utils/DateTime.h"

#include "core/platform/VexaError.h"

#include <cmath>

namespace {
qint64 DayNumber(double value) { return static_cast<qint64>(std::trunc(value)); }
// Milliseconds since midnight, rounded to the nearest one.
qint64 TimeMSecs(double value) {
    const double frac = std::fabs(value - std::trunc(value));
    qint64 ms = std::llround(frac * TDateTime::MSecsPerDay);
    if (ms >= qint64(TDateTime::MSecsPerDay)) ms = qint64(TDateTime::MSecsPerDay) - 1;
    return ms;
}
} // namespace

bool TDateTime::TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
    result = TDateTime(double(QDate(year, month, day).toJulianDay() - EpochJulianDay));
    return true;
}

bool TDateTime::TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    result = TDateTime((((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay);
    return true;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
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
    QDate::fromJulianDay(DayNumber(FValue) + EpochJulianDay).getDate(&year, &month, &day);
}

void TDateTime::DecodeTime(int& hour, int& minute, int& second, int& msec) const {
    qint64 ms = TimeMSecs(FValue);
    hour = int(ms / 3600000);
    ms %= 3600000;
    minute = int(ms / 60000);
    ms %= 60000;
    second = int(ms / 1000);
    msec = int(ms % 1000);
}

TDateTime TDateTime::DatePart() const { return TDateTime(std::trunc(FValue)); }

TDateTime TDateTime::TimePart() const { return TDateTime(std::fabs(FValue - std::trunc(FValue))); }

int TDateTime::DayOfWeek() const { return ToQDate().dayOfWeek() % 7 + 1; }

int TDateTime::ISODayOfWeek() const { return ToQDate().dayOfWeek(); }

TDateTime TDateTime::Now() { return FromQDateTime(QDateTime::currentDateTime()); }

TDateTime TDateTime::Today() { return FromQDate(QDate::currentDate()); }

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
    const double d = FromQDate(local.date());
    const double t = local.time().msecsSinceStartOfDay() / MSecsPerDay;
    return TDateTime(d >= 0 ? d + t : d - t);
}
