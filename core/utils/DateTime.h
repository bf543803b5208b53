#pragma once
// The program's date-time value: days since 30.12.1899 as a double, in local
// wall time. The whole part counts days, the fraction is the time of day;
// before the epoch the fraction still counts forward from midnight
// (-1.25 is 29.12.1899 06:00). 0 is the empty date.

#include <QDate>
#include <QDateTime>
#include <QTime>

// Milliseconds of a day, for the conversions between day serials and times.
inline constexpr qint64 MSPerDay = 86400000;

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double value) : FValue(value) {}
    constexpr operator double() const { return FValue; }
    constexpr double Value() const { return FValue; }
    constexpr bool IsEmpty() const { return FValue == 0; }

    // Impossible values raise EConvertError.
    static TDateTime EncodeDate(int year, int month, int day);
    static TDateTime EncodeTime(int hour, int minute, int second, int msec);
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int msec = 0);
    static bool TryEncodeDate(int year, int month, int day, TDateTime& result);
    static bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);

    void DecodeDate(int& year, int& month, int& day) const;
    void DecodeTime(int& hour, int& minute, int& second, int& msec) const;

    TDateTime DatePart() const;
    TDateTime TimePart() const;
    // 1 = Sunday … 7 = Saturday.
    int DayOfWeek() const;
    // 1 = Monday … 7 = Sunday.
    int ISODayOfWeek() const;

    // The program's clock: the system's, unless a test fixed it.
    static TDateTime Now();
    static TDateTime Today();
    // Fixes Now (and Today, its date) at the value until released; tests only.
    static void SetClockForTesting(TDateTime now);
    // Fixes the clock at an instant (milliseconds since 1.1.1970 UTC); Now
    // reads it in the calling thread's zone, so a change of zone shows.
    static void SetClockForTestingUTC(qint64 utcMSecs);
    static void ReleaseClockForTesting();
    // The clock as an instant, milliseconds since 1.1.1970 UTC.
    static qint64 NowUTCMSecs();

    // Local wall time; the empty date converts to an invalid QDateTime and back to 0.
    QDateTime ToQDateTime() const;
    QDate ToQDate() const;
    static TDateTime FromQDateTime(const QDateTime& value);
    static TDateTime FromQDate(const QDate& value);

    // The value's fields read as a wall time of no zone, in milliseconds
    // since 1.1.1970 00:00 (the zone conversions count in these), and back.
    qint64 ToEpochMSecs() const;
    static TDateTime FromEpochMSecs(qint64 msecs);

    static constexpr double MSecsPerDay = 86400000.0;
    // Julian day of 30.12.1899.
    static constexpr qint64 EpochJulianDay = 2415019;
    // Day serial of 1.1.1970.
    static constexpr qint64 UnixEpochDays = 25569;

private:
    double FValue = 0;
};

// Listeners told when the program's clock is set or released for tests, or
// when the zone is read again at once (RefreshLocalZone): timer threads wake
// on it instead of waiting for their next look at the clock. Called on the
// thread that made the change, under the registry's lock, so a listener must
// be short and must not change the clock itself.
using TClockChangeProc = void (*)(void* Context);
void AddClockChangeListener(TClockChangeProc Proc, void* Context);
void RemoveClockChangeListener(TClockChangeProc Proc, void* Context);
void NotifyClockChanged();
// Counts the notifications; a listener that read it before it looked at the
// clock has seen every change up to that count.
quint64 ClockChangeSerial();
