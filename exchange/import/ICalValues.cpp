// Reading iCalendar DATE, TIME, DATE-TIME and DURATION values. Nothing here
// throws: text from files and the web that does not parse reads as 0.
#include "exchange/import/ICalendar.h"
#include "exchange/import/ICalendar_p.h"

#include "core/utils/DateUtils.h"
#include "core/utils/LocalZone.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cmath>
#include <optional>

namespace iCal {

namespace {

// A field of ASCII digits only (no sign, no blanks), as the value grammar has it.
bool ValueICalDigits(QStringView Text, qsizetype From, qsizetype Count, int& Value) {
    if (From + Count > Text.size()) return false;
    int v = 0;
    for (qsizetype i = From; i < From + Count; ++i) {
        const QChar c = Text[i];
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    Value = v;
    return true;
}

bool ValueICalDateFields(QStringView Text, int& Year, int& Month, int& Day) {
    if (Text.size() < 8) return false;
    if (Text.size() > 4 && Text[4] == u'-')
        return ValueICalDigits(Text, 0, 4, Year) && ValueICalDigits(Text, 5, 2, Month) && ValueICalDigits(Text, 8, 2, Day);
    return ValueICalDigits(Text, 0, 4, Year) && ValueICalDigits(Text, 4, 2, Month) && ValueICalDigits(Text, 6, 2, Day);
}

bool ValueICalTimeFields(QStringView Text, int& Hour, int& Minute, int& Second) {
    if (Text.size() < 6) return false;
    bool ok;
    if (Text.size() > 2 && Text[2] == u':')
        ok = ValueICalDigits(Text, 0, 2, Hour) && ValueICalDigits(Text, 3, 2, Minute) && ValueICalDigits(Text, 6, 2, Second);
    else
        ok = ValueICalDigits(Text, 0, 2, Hour) && ValueICalDigits(Text, 2, 2, Minute) && ValueICalDigits(Text, 4, 2, Second);
    if (!ok) return false;
    // Some writers end a day at 24:00:00; a leap second is kept in its minute.
    if (Hour == 24) Hour = 0;
    if (Second == 60) Second = 59;
    return Hour < 24 && Minute < 60 && Second < 60;
}

std::optional<TDateTime> ValueICalDate(QStringView Text) {
    int y, m, d;
    TDateTime result;
    if (!ValueICalDateFields(Text, y, m, d) || !TDateTime::TryEncodeDate(y, m, d, result)) return std::nullopt;
    return result;
}

std::optional<TDateTime> ValueICalTime(QStringView Text) {
    int h, n, s;
    TDateTime result;
    if (!ValueICalTimeFields(Text, h, n, s) || !TDateTime::TryEncodeTime(h, n, s, 0, result)) return std::nullopt;
    return result;
}

// The day serial of a date and a time of day; before 1900 the serial's
// fraction runs the other way, so the fields are encoded together.
std::optional<TDateTime> ValueICalDateAndTime(QStringView DateText, QStringView TimeText) {
    int y, mo, d, h, n, s;
    TDateTime date;
    if (!ValueICalDateFields(DateText, y, mo, d) || !TDateTime::TryEncodeDate(y, mo, d, date)) return std::nullopt;
    if (!ValueICalTimeFields(TimeText, h, n, s)) return std::nullopt;
    return TDateTime::FromEpochMSecs(date.ToEpochMSecs() + ((h * 60 + n) * 60 + s) * qint64(1000));
}

std::optional<double> ValueICalDuration(QStringView Text) {
    double sum = 0;
    double number = 0;
    bool digits = false;
    for (const QChar c : Text) {
        if (c >= u'0' && c <= u'9') {
            number = number * 10 + (c.unicode() - u'0');
            digits = true;
            continue;
        }
        double unit = 0;
        switch (c.unicode()) {
        case u'W': unit = 7; break;
        case u'D': unit = 1; break;
        case u'H': unit = 1.0 / 24; break;
        case u'M': unit = 1.0 / 1440; break;
        case u'S': unit = 1.0 / 86400; break;
        default: break;
        }
        if (unit != 0) {
            if (!digits) return std::nullopt;
            sum += number * unit;
        }
        number = 0;
        digits = false;
    }
    // Beyond any calendar: junk, not a span.
    if (!std::isfinite(sum) || sum > 3650000) return std::nullopt;
    return sum;
}

// A zone id as the zone database files are named: no path tricks, no blanks.
bool ValueICalZoneIdShape(const QString& Id) {
    if (Id.isEmpty() || Id.size() > 100 || Id.contains(QLatin1String("..")) || Id.startsWith(u'/')) return false;
    for (const QChar c : Id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'/' || c == u'_' || c == u'-' || c == u'+' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

QTimeZone ValueICalLookUpZone(const QString& Name) {
    if (ValueICalZoneIdShape(Name)) {
        QTimeZone zone(Name.toLatin1());
        if (zone.isValid()) return zone;
    }
    // Zone names of Windows programs ("W. Europe Standard Time").
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(Name.toUtf8());
    if (!iana.isEmpty()) {
        QTimeZone zone(iana);
        if (zone.isValid()) return zone;
    }
    // A globally unique id ("/example.org/2005_1/Europe/Berlin", RFC 5545
    // 3.2.19): the zone database's name is the path's tail.
    if (Name.startsWith(u'/')) {
        qsizetype at = 0;
        while ((at = Name.indexOf(u'/', at + 1)) > 0) {
            const QString tail = Name.mid(at + 1);
            if (ValueICalZoneIdShape(tail)) {
                QTimeZone zone(tail.toLatin1());
                if (zone.isValid()) return zone;
            }
        }
    }
    return QTimeZone();
}

// UTCToLocal through the thread's table of the local zone's offsets, which
// gives the same offsets without asking the zone for every value of a feed.
TDateTime ValueICalUTCToLocal(TDateTime Value) {
    if (Value.IsEmpty()) return Value;
    return ShiftBySeconds(Value, TLocalZone::ForThread().CachedOffsetAtUTC(Value.ToEpochMSecs()));
}

int ValueICalZoneOffsetAt(const QTimeZone& Zone, qint64 UTCMSecs) {
    return Zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(UTCMSecs, QTimeZone::utc()));
}

} // namespace

// --- Values ----------------------------------------------------------------------

TDateTime ParseICalDate(const QString& Text) {
    return ValueICalDate(Text).value_or(TDateTime());
}

TDateTime ParseICalTime(const QString& Text) {
    return ValueICalTime(Text).value_or(TDateTime());
}

double ParseICalDuration(const QString& Text) {
    return ValueICalDuration(Text).value_or(0.0);
}

namespace {
// ParseICalDateTime of a view into its line: a feed reads several values
// per component, none of which needs a string of its own.
TDateTime ValueICalParse(QStringView Text, bool UTC) {
    if (Text.isEmpty()) return TDateTime();
    const qsizetype p = Text.indexOf(u'P');
    if (p >= 0) {
        // No zone applies to a span.
        const double days = ValueICalDuration(QStringView(Text).mid(p + 1)).value_or(0.0);
        return TDateTime(Text.startsWith(u'-') ? -days : days);
    }
    std::optional<TDateTime> value;
    const qsizetype t = Text.indexOf(u'T');
    if (t >= 0)
        value = ValueICalDateAndTime(Text, QStringView(Text).mid(t + 1));
    else if (Text.size() == 8 || Text.size() == 10)
        value = ValueICalDate(Text);
    else
        value = ValueICalTime(Text);
    if (!value) return TDateTime();
    if (UTC && Text.contains(u'Z')) return ValueICalUTCToLocal(*value);
    return *value;
}
} // namespace

TDateTime ParseICalDateTime(const QString& Text, bool UTC) {
    return ValueICalParse(Text, UTC);
}

TDateTime GetICalDateTimeValue(const QString& Line, bool UTC) {
    return ValueICalParse(ICalValueView(Line), UTC);
}

QTimeZone ICalTimeZone(const QString& TZID) {
    // A feed names the same few zones on every line: look each up once.
    thread_local QHash<QString, QTimeZone> zones;
    const auto found = zones.constFind(TZID);
    if (found != zones.constEnd()) return *found;
    if (zones.size() >= 64) zones.clear();
    QString name = TZID;
    name.remove(u'"');
    const QTimeZone zone = ValueICalLookUpZone(name.trimmed());
    zones.insert(TZID, zone);
    return zone;
}

TDateTime ICalZoneTimeToLocal(TDateTime WallTime, const QTimeZone& Zone) {
    if (WallTime.IsEmpty() || !Zone.isValid()) return WallTime;
    const qint64 wall = WallTime.ToEpochMSecs();
    // The offsets on either side of any transition near the wall time. Of
    // a time that occurs twice the first occurrence is taken; a time that
    // a spring-forward transition skips is read with the offset before it
    // (02:30 becomes 03:30 daylight time), as the local zone reads them.
    const qint64 reach = qint64(26) * 3600 * 1000;
    const int before = ValueICalZoneOffsetAt(Zone, wall - reach);
    const int after = ValueICalZoneOffsetAt(Zone, wall + reach);
    std::optional<qint64> utc;
    for (const int offset : {before, after}) {
        const qint64 candidate = wall - qint64(offset) * 1000;
        if (ValueICalZoneOffsetAt(Zone, candidate) == offset && (!utc || candidate < *utc)) utc = candidate;
    }
    if (!utc) utc = wall - qint64(before) * 1000;
    return ValueICalUTCToLocal(TDateTime::FromEpochMSecs(*utc));
}

TDateTime GetICalTimeValue(const QString& Line) {
    const QStringView text = ICalValueView(Line);
    const TDateTime value = ValueICalParse(text, true);
    if (value.IsEmpty()) return value;
    // Without parameters there is no VALUE and no TZID to apply.
    if (!Line.contains(u';')) return value;
    const QString params = GetICalParams(Line);
    // A DATE is never shifted, whatever else the line says; a UTC time was
    // converted above and a span has no zone.
    if (GetICalParam(params, QStringLiteral("VALUE")).compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
        return value;
    if (!text.contains(u'T') || text.contains(u'Z') || text.contains(u'P')) return value;
    const QString tzid = GetICalParam(params, QStringLiteral("TZID"));
    if (tzid.isEmpty()) return value;
    const QTimeZone zone = ICalTimeZone(tzid);
    // A zone nobody knows: the time is read as floating local time.
    if (!zone.isValid()) return value;
    return ICalZoneTimeToLocal(value, zone);
}

} // namespace iCal
