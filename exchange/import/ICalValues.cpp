// placeholder
// A minimal stand-in for the value readers until their own unit lands.
#include "exchange/import/ICalendar.h"

#include "core/utils/DateUtils.h"

#include <QDateTime>
#include <QTimeZone>

namespace iCal {

namespace {
bool ValuesNumber(const QString& Text, qsizetype From, qsizetype Count, int& Out) {
    if (From + Count > Text.size()) return false;
    Out = 0;
    for (qsizetype i = From; i < From + Count; ++i) {
        if (!Text[i].isDigit() || Text[i].unicode() > 127) return false;
        Out = Out * 10 + (Text[i].unicode() - u'0');
    }
    return true;
}

bool ValuesDate(const QString& Text, TDateTime& Out) {
    int y, m, d;
    const bool hyphens = Text.size() > 4 && Text[4] == u'-';
    if (hyphens ? !(ValuesNumber(Text, 0, 4, y) && ValuesNumber(Text, 5, 2, m) && ValuesNumber(Text, 8, 2, d))
                : !(ValuesNumber(Text, 0, 4, y) && ValuesNumber(Text, 4, 2, m) && ValuesNumber(Text, 6, 2, d)))
        return false;
    return TDateTime::TryEncodeDate(y, m, d, Out);
}

bool ValuesTime(const QString& Text, TDateTime& Out) {
    int h, m, s;
    const bool colons = Text.size() > 2 && Text[2] == u':';
    if (colons ? !(ValuesNumber(Text, 0, 2, h) && ValuesNumber(Text, 3, 2, m) && ValuesNumber(Text, 6, 2, s))
               : !(ValuesNumber(Text, 0, 2, h) && ValuesNumber(Text, 2, 2, m) && ValuesNumber(Text, 4, 2, s)))
        return false;
    if (h == 24) h = 0;
    if (s == 60) s = 59;
    return TDateTime::TryEncodeTime(h, m, s, 0, Out);
}
} // namespace

double ParseICalDuration(const QString& Text) {
    double sum = 0;
    qint64 number = 0;
    bool digits = false;
    for (const QChar c : Text) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            number = qMin<qint64>(number * 10 + (c.unicode() - u'0'), qint64(1) << 40);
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
            if (!digits) return 0;
            sum += double(number) * unit;
        }
        number = 0;
        digits = false;
    }
    return sum;
}

TDateTime ParseICalDate(const QString& Text) {
    TDateTime out;
    return ValuesDate(Text, out) ? out : TDateTime(0);
}

TDateTime ParseICalTime(const QString& Text) {
    TDateTime out;
    return ValuesTime(Text, out) ? out : TDateTime(0);
}

TDateTime ParseICalDateTime(const QString& Text, bool UTC) {
    if (Text.isEmpty()) return 0;
    const qsizetype p = Text.indexOf(u'P');
    if (p >= 0) {
        const double d = ParseICalDuration(Text.mid(p + 1));
        return Text.startsWith(u'-') ? -d : d;
    }
    TDateTime value;
    const qsizetype t = Text.indexOf(u'T');
    if (t >= 0) {
        TDateTime date, time;
        if (!ValuesDate(Text, date) || !ValuesTime(Text.mid(t + 1), time)) return 0;
        value = TDateTime(date.Value() + time.Value());
    } else if (Text.size() == 8 || Text.size() == 10) {
        if (!ValuesDate(Text, value)) return 0;
    } else {
        if (!ValuesTime(Text, value)) return 0;
    }
    if (UTC && Text.contains(u'Z')) value = UTCToLocal(value);
    return value;
}

TDateTime GetICalDateTimeValue(const QString& Line, bool UTC) {
    return ParseICalDateTime(GetICalValue(Line), UTC);
}

TDateTime GetICalTimeValue(const QString& Line) {
    TDateTime value = GetICalDateTimeValue(Line, true);
    const QString params = GetICalParams(Line).toLower();
    if (params.contains(QLatin1String("value=date")) && !params.contains(QLatin1String("value=date-time")))
        return value;
    if (value.IsEmpty() || std::abs(value.Value()) < 365 || GetICalValue(Line).contains(u'Z')) return value;
    QString zone = GetICalParam(GetICalParams(Line), QStringLiteral("TZID"));
    zone.remove(u'"');
    if (zone.isEmpty()) return value;
    QTimeZone tz(zone.toUtf8());
    if (!tz.isValid()) tz = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(zone.toUtf8()));
    if (!tz.isValid()) return value;
    int y, mo, d, h, mi, s, ms;
    value.DecodeDate(y, mo, d);
    value.DecodeTime(h, mi, s, ms);
    const QDateTime wall(QDate(y, mo, d), QTime(h, mi, s), tz);
    return UTCToLocal(TDateTime::FromEpochMSecs(wall.toMSecsSinceEpoch()));
}

} // namespace iCal
