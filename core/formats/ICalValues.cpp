// Reading iCalendar DATE, TIME, DATE-TIME and DURATION values. Nothing here
// throws: text from files and the web that does not parse reads as 0.
#include "core/formats/ICalendar.h"
#include "core/formats/ICalendar_p.h"

#include "core/utils/DateUtils.h"
#include "core/utils/LocalZone.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cmath>
#include <optional>
#include <vector>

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

namespace {
thread_local const QHash<QString, QTimeZone>* ValueICalDocZones = nullptr;
} // namespace

TICalDocumentZones::TICalDocumentZones(const QHash<QString, QTimeZone>& Zones) {
    ValueICalDocZones = &Zones;
}

TICalDocumentZones::~TICalDocumentZones() {
    ValueICalDocZones = nullptr;
}

QTimeZone ICalTimeZone(const QString& TZID) {
    if (ValueICalDocZones && !ValueICalDocZones->isEmpty()) {
        QString name = TZID;
        name.remove(u'"');
        const auto own = ValueICalDocZones->constFind(name.trimmed());
        if (own != ValueICalDocZones->constEnd()) return *own;
    }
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


namespace {

// "+0530", "-0400", "+013000" in seconds; nullopt when not an offset.
std::optional<int> ValueICalOffset(QStringView Text) {
    Text = Text.trimmed();
    if (Text.size() < 5 || (Text[0] != u'+' && Text[0] != u'-')) return std::nullopt;
    int h = 0, m = 0, sec = 0;
    if (!ValueICalDigits(Text, 1, 2, h) || !ValueICalDigits(Text, 3, 2, m)) return std::nullopt;
    if (Text.size() >= 7 && !ValueICalDigits(Text, 5, 2, sec)) return std::nullopt;
    const int total = h * 3600 + m * 60 + sec;
    return Text[0] == u'-' ? -total : total;
}

// One STANDARD or DAYLIGHT part of a VTIMEZONE.
struct TValueICalZonePart {
    bool Daylight = false;
    int From = 0;
    int To = 0;
    QDateTime Start; // DTSTART, a wall time in the From offset
    int Month = 0;   // the RRULE's BYMONTH, 0 without a rule
    int WeekNumber = 0; // 1-5 or -1 (the last); 0 for a fixed day
    int WeekDay = 0; // ISO 1-7
};

int ValueICalWeekDayCode(QStringView Code) {
    static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int i = 0; i < 7; ++i)
        if (Code.compare(QLatin1String(codes[i]), Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

// The wall time of the part's change in Year, in UTC msecs; nullopt when
// the part has no yearly rule and does not start in that year.
std::optional<qint64> ValueICalChangeIn(const TValueICalZonePart& Part, int Year) {
    QDate day;
    if (Part.Month != 0 && Part.WeekDay != 0 && Part.WeekNumber != 0) {
        if (Part.WeekNumber > 0) {
            QDate first(Year, Part.Month, 1);
            day = first.addDays((Part.WeekDay - first.dayOfWeek() + 7) % 7 + 7 * (Part.WeekNumber - 1));
            if (day.month() != Part.Month) day = day.addDays(-7);
        } else {
            QDate last(Year, Part.Month, QDate(Year, Part.Month, 1).daysInMonth());
            day = last.addDays(-((last.dayOfWeek() - Part.WeekDay + 7) % 7));
        }
    } else if (Part.Start.isValid() && Part.Start.date().year() == Year) {
        day = Part.Start.date();
    } else {
        return std::nullopt;
    }
    const QDateTime wall(day, Part.Start.isValid() ? Part.Start.time() : QTime(2, 0), QTimeZone::utc());
    return wall.toMSecsSinceEpoch() - qint64(Part.From) * 1000;
}

} // namespace

QTimeZone ICalZoneOfBlock(const QStringList& Block) {
    std::vector<TValueICalZonePart> parts;
    TValueICalZonePart* part = nullptr;
    for (const QString& line : Block) {
        const QString name = GetICalPropName(line);
        const QStringView value = ICalValueView(line);
        if (name == QLatin1String("BEGIN") && (value == QLatin1String("STANDARD") || value == QLatin1String("DAYLIGHT"))) {
            parts.emplace_back();
            part = &parts.back();
            part->Daylight = value == QLatin1String("DAYLIGHT");
        } else if (name == QLatin1String("END") && (value == QLatin1String("STANDARD") || value == QLatin1String("DAYLIGHT"))) {
            part = nullptr;
        } else if (!part) {
            continue;
        } else if (name == QLatin1String("TZOFFSETFROM")) {
            part->From = ValueICalOffset(value).value_or(0);
        } else if (name == QLatin1String("TZOFFSETTO")) {
            part->To = ValueICalOffset(value).value_or(0);
        } else if (name == QLatin1String("DTSTART")) {
            const qsizetype t = value.indexOf(u'T');
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
            if (ValueICalDigits(value, 0, 4, y) && ValueICalDigits(value, 4, 2, mo) && ValueICalDigits(value, 6, 2, d)) {
                if (t == 8) {
                    ValueICalDigits(value, 9, 2, h);
                    ValueICalDigits(value, 11, 2, mi);
                    ValueICalDigits(value, 13, 2, se);
                }
                part->Start = QDateTime(QDate(y, mo, d), QTime(h % 24, mi % 60, se % 60), QTimeZone::utc());
            }
        } else if (name == QLatin1String("RRULE")) {
            for (const QStringView rule : value.split(u';')) {
                if (rule.startsWith(u"BYMONTH=", Qt::CaseInsensitive)) {
                    part->Month = rule.mid(8).split(u',').first().toInt();
                } else if (rule.startsWith(u"BYDAY=", Qt::CaseInsensitive)) {
                    const QStringView day = rule.mid(6).split(u',').first();
                    if (day.size() >= 3) {
                        part->WeekDay = ValueICalWeekDayCode(day.right(2));
                        part->WeekNumber = day.chopped(2).toInt();
                    }
                }
            }
            if (part->Month < 1 || part->Month > 12) part->Month = 0;
            if (part->WeekNumber < -1 || part->WeekNumber > 5) part->WeekNumber = 0;
        }
    }
    if (parts.empty()) return QTimeZone();
    // The latest rules of each kind decide (older parts describe the past).
    const TValueICalZonePart* standard = nullptr;
    const TValueICalZonePart* daylight = nullptr;
    for (const auto& p : parts) {
        const TValueICalZonePart*& slot = p.Daylight ? daylight : standard;
        if (!slot || (p.Start.isValid() && (!slot->Start.isValid() || slot->Start < p.Start))) slot = &p;
    }
    if (!standard) standard = daylight;
    if (!daylight || daylight->To == standard->To) {
        const QTimeZone fixed(standard->To);
        return fixed.isValid() ? fixed : QTimeZone();
    }
    // A zone of the database with the same offsets on either side of both
    // changes, in the year the rules start and in the current year.
    // Rules given from long ago (Outlook writes 1601) describe the present:
    // this year's and last year's changes are compared.
    const int year = QDate::currentDate().year();
    QList<int> years{year, year - 1};
    if (daylight->Month == 0 && daylight->Start.isValid()) years = {daylight->Start.date().year()};
    std::vector<std::pair<qint64, int>> probes; // instant, offset expected there
    const qint64 hour = 3600 * 1000;
    for (const int year : years) {
        const std::optional<qint64> on = ValueICalChangeIn(*daylight, year);
        const std::optional<qint64> off = ValueICalChangeIn(*standard, year);
        if (!on || !off) continue;
        probes.emplace_back(*on - hour, standard->To);
        probes.emplace_back(*on + hour, daylight->To);
        probes.emplace_back(*off - hour, daylight->To);
        probes.emplace_back(*off + hour, standard->To);
    }
    if (probes.empty()) return QTimeZone();
    const auto fits = [&](const QTimeZone& zone) {
        for (const auto& [at, offset] : probes)
            if (ValueICalZoneOffsetAt(zone, at) != offset) return false;
        return true;
    };
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        // Region names first: "Etc/" and bare abbreviations say less to the user.
        if (!id.contains('/') || id.startsWith("Etc/")) continue;
        const QTimeZone zone(id);
        if (zone.isValid() && zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) == standard->To && fits(zone))
            return zone;
    }
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        const QTimeZone zone(id);
        if (zone.isValid() && fits(zone)) return zone;
    }
    return QTimeZone();
}

} // namespace iCal
