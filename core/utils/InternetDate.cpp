/*
 * Reads a date text from a server and gives the moment in UTC. Texts that begin like "1994-11-06"
 * go to Qt's ISO parser. Others are cut into tokens that are told apart by their shape, with
 * position deciding only between day and year, so one loop serves several layouts. The zone offset
 * is collected on the way and applied at the end.
 */
#include "core/utils/InternetDate.h"

#include <QStringList>
#include <QTimeZone>

namespace {

int MonthOf(const QString& Token) {
    static const char* const Months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    // Three letters decide, so "Nov" and "November" both give 11; 0 means no month.
    const QString t = Token.left(3).toLower();
    for (int i = 0; i < 12; ++i)
        if (t == QLatin1String(Months[i])) return i + 1;
    return 0;
}

// Accepts ASCII digits only, and an empty token is not a number.
bool AllDigits(const QString& Token) {
    if (Token.isEmpty()) return false;
    for (QChar c : Token)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

QDateTime InternetDateToUTC(const QString& Text) {
    const QString t = Text.trimmed();
    // The length is tested first, since t[4] and t[7] must exist.
    if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-' && AllDigits(t.left(4))) {
        QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!d.isValid()) return {};
        // Without an offset the time is taken as written, so UTC.
        if (d.timeSpec() == Qt::LocalTime) d = QDateTime(d.date(), d.time(), Qt::UTC);
        return d.toUTC();
    }
    QString s = t;
    s.replace(u',', u' ');
    // "06-Nov-94" is three tokens; a zone offset keeps its sign.
    QStringList tokens;
    for (const QString& part : s.split(u' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(u'+') || part.startsWith(u'-'))
            tokens.append(part);
        else
            tokens.append(part.split(u'-', Qt::SkipEmptyParts));
    }
    // The year starts at -1 because "00" is a real two-digit year; day and month can use 0 for
    // "not seen".
    int day = 0, month = 0, year = -1, offsetSeconds = 0;
    QTime time;
    bool zoneSeen = false;
    for (const QString& token : tokens) {
        if (token.contains(u':')) {
            time = QTime::fromString(token, token.count(u':') == 2 ? QStringLiteral("H:m:s")
                                                                   : QStringLiteral("H:m"));
            if (!time.isValid()) return {};
        } else if (AllDigits(token)) {
            // The first number of one or two digits is the day and the next number the year: "Nov
            // 6 08:49:37 1994" gives 6 and 1994. A third number rejects the text.
            if (day == 0 && token.size() <= 2 && year < 0)
                day = token.toInt();
            else if (year < 0)
                year = token.toInt();
            else
                return {};
        } else if ((token.startsWith(u'+') || token.startsWith(u'-')) && token.size() == 5 &&
                   AllDigits(token.mid(1))) {
            // "-0530" gives v = 530, so 5 * 3600 + 30 * 60 = 19800 seconds, negated. The offset is
            // subtracted at the end, which turns 08:00 -0530 into 13:30 UTC.
            const int v = token.mid(1).toInt();
            offsetSeconds = (v / 100 * 3600 + v % 100 * 60) * (token[0] == u'-' ? -1 : 1);
            zoneSeen = true;
        } else if (const int m = MonthOf(token); m > 0 && month == 0 && token.size() >= 3) {
            month = m;
        } else {
            const QString z = token.toUpper();
            if (z == QLatin1String("GMT") || z == QLatin1String("UTC") || z == QLatin1String("UT") ||
                z == QLatin1String("Z"))
                zoneSeen = true;
            // A weekday or an unknown zone name is passed over.
        }
    }
    Q_UNUSED(zoneSeen);
    // 69 becomes 2069 and 70 becomes 1970.
    if (year >= 0 && year < 100) year += year < 70 ? 2000 : 1900;
    // A day or month never seen is still 0, which makes the date invalid; a time never seen is a
    // null QTime and fails the same test.
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid()) return {};
    QDateTime d(date, time, Qt::UTC);
    return d.addSecs(-offsetSeconds);
}
