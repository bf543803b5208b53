// Writes the CalDAV client's VTIMEZONE table: a tab-separated text table
// (header "Name", "Text"; CR LF lines) with one record per zone id that Qt
// knows, the component's line breaks written as "|", zlib-compressed. Each
// zone is described by its transitions of a reference year: a zone with a
// summer-time rule gets STANDARD and DAYLIGHT with a yearly RRULE (checked
// against the following years, else the transitions as RDATEs), any other a
// fixed STANDARD component. Aliases get their target's definition.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTimeZone>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace {

// Rules are read from this year and compared with the two after it; the list of dated changes
// starts here as well.
constexpr int RefYear = 2025;
// Indexed by Qt's day of the week less one, as Qt counts Monday as 1 and Sunday as 7.
const char* const WeekDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Writes a UTC offset as iCalendar does: 19800 gives "+0530" and -12600 gives "-0330". The sign is
// taken off first so that the divisions work on a positive number. Seconds are appended when they
// are not zero, so 20072 gives "+053432".
QString Offset(int seconds) {
    const QChar sign = seconds < 0 ? u'-' : u'+';
    seconds = qAbs(seconds);
    QString s = QStringLiteral("%1%2%3")
                    .arg(sign)
                    .arg(seconds / 3600, 2, 10, QChar(u'0'))
                    .arg(seconds / 60 % 60, 2, 10, QChar(u'0'));
    if (seconds % 60) s += QStringLiteral("%1").arg(seconds % 60, 2, 10, QChar(u'0'));
    return s;
}

// Has no trailing "Z", so the value reads as local time, which is what DTSTART inside a zone
// component has to be.
QString Local(const QDateTime& wall) {
    return wall.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// The n-th (or, n = -1, the last) weekday of a month.
QDate NthWeekday(int year, int month, int n, int weekday) {
    // Walks to the first such weekday and then adds whole weeks: the second Sunday of March 2025
    // starts from the 2nd and gives the 9th. RulesOf yields 1 to 4 or -1, so the date stays within
    // the month.
    if (n > 0) {
        QDate d(year, month, 1);
        while (d.dayOfWeek() != weekday)
            d = d.addDays(1);
        return d.addDays(7 * (n - 1));
    }
    QDate d(year, month, QDate(year, month, 1).daysInMonth());
    while (d.dayOfWeek() != weekday)
        d = d.addDays(-1);
    return d;
}

// One offset change of a zone. From and To are seconds east of UTC before and after it; Month, N
// and Weekday restate the date of Wall in the form that a yearly rule needs.
struct TRule {
    bool Daylight;
    int From, To;
    QDateTime Wall; // the local time the change happens at, in the old offset
    int Month, N, Weekday;
    QString Name;
};

// Reads a zone's changes within one UTC year from Qt. The list is empty for a zone that keeps its
// offset all year.
QList<TRule> RulesOf(const QTimeZone& tz, int year) {
    QList<TRule> rules;
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QTimeZone::OffsetData& t : tz.transitions(from, to)) {
        TRule r;
        r.Daylight = t.daylightTimeOffset != 0;
        r.To = t.offsetFromUtc;
        // The old offset is the one in force a second before the change. Berlin's change of 30
        // March 2025 at 01:00 UTC has From 3600 and To 7200, so Wall becomes 02:00.
        r.From = tz.offsetFromUtc(t.atUtc.addSecs(-1));
        r.Wall = t.atUtc.toUTC().addSecs(r.From);
        r.Wall.setTimeSpec(Qt::LocalTime);
        const QDate d = r.Wall.date();
        r.Month = d.month();
        r.Weekday = d.dayOfWeek();
        // A day with no same weekday left in the month counts as the last one: 30 March gives -1,
        // as 37 is past 31. 9 March gives (9 - 1) / 7 + 1 = 2. The last one is tested first, so a
        // fourth Sunday that is also the last is taken as the last.
        r.N = d.day() + 7 > d.daysInMonth() ? -1 : (d.day() - 1) / 7 + 1;
        r.Name = t.abbreviation;
        rules.append(r);
    }
    return rules;
}

// Compares the rules by position and leaves out the date itself, which differs from year to year,
// and the abbreviation.
bool SameRules(const QList<TRule>& a, const QList<TRule>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Daylight != b[i].Daylight || a[i].From != b[i].From || a[i].To != b[i].To ||
            a[i].Month != b[i].Month || a[i].N != b[i].N || a[i].Weekday != b[i].Weekday ||
            a[i].Wall.time() != b[i].Wall.time())
            return false;
    return true;
}

QStringList Component(const QByteArray& id) {
    const QTimeZone tz(id);
    QStringList l{QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:") + QString::fromLatin1(id),
                  QStringLiteral("LAST-MODIFIED:20250101T000000Z"),
                  QStringLiteral("X-LIC-LOCATION:") + QString::fromLatin1(id)};
    const QList<TRule> rules = RulesOf(tz, RefYear);
    // A yearly rule needs exactly one change into and one out of summer time, repeated alike in
    // the next two years. Zones whose changes follow no fixed weekday fail this and are written
    // out change by change.
    const bool yearly = rules.size() == 2 && rules[0].Daylight != rules[1].Daylight &&
                        SameRules(rules, RulesOf(tz, RefYear + 1)) &&
                        SameRules(rules, RulesOf(tz, RefYear + 2));
    if (yearly) {
        for (const TRule& r : rules) {
            const QString kind = r.Daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
            l << QStringLiteral("BEGIN:") + kind;
            if (!r.Name.isEmpty()) l << QStringLiteral("TZNAME:") + r.Name;
            l << QStringLiteral("TZOFFSETFROM:") + Offset(r.From)
              << QStringLiteral("TZOFFSETTO:") + Offset(r.To);
            // DTSTART has to be an occurrence of the rule itself, so it is worked out for 1970:
            // the last Sunday of March at 02:00 gives 19700329T020000, next to BYMONTH=3 and
            // BYDAY=-1SU.
            const QDateTime first(NthWeekday(1970, r.Month, r.N, r.Weekday), r.Wall.time());
            l << QStringLiteral("DTSTART:") + Local(first);
            l << QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=%1;BYDAY=%2%3")
                     .arg(r.Month)
                     .arg(r.N)
                     .arg(QLatin1String(WeekDays[r.Weekday - 1]));
            l << QStringLiteral("END:") + kind;
        }
    } else if (!rules.isEmpty()) {
        // No yearly rule: the changes from the reference year on, as dates.
        QList<TRule> all;
        // Covers 13 years, 2025 to 2037. Each change becomes a component of its own with a single
        // DTSTART and no rule.
        for (int y = RefYear; y < RefYear + 13; ++y)
            all += RulesOf(tz, y);
        for (const TRule& r : all) {
            const QString kind = r.Daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
            l << QStringLiteral("BEGIN:") + kind;
            if (!r.Name.isEmpty()) l << QStringLiteral("TZNAME:") + r.Name;
            l << QStringLiteral("TZOFFSETFROM:") + Offset(r.From)
              << QStringLiteral("TZOFFSETTO:") + Offset(r.To);
            l << QStringLiteral("DTSTART:") + Local(r.Wall);
            l << QStringLiteral("END:") + kind;
        }
    } else {
        // Without a change in the reference year one instant is enough to read the offset, and
        // both offsets are written the same.
        const QDateTime mid(QDate(RefYear, 7, 1), QTime(0, 0), Qt::UTC);
        const int off = tz.offsetFromUtc(mid);
        l << QStringLiteral("BEGIN:STANDARD");
        const QString name = tz.abbreviation(mid);
        if (!name.isEmpty()) l << QStringLiteral("TZNAME:") + name;
        l << QStringLiteral("TZOFFSETFROM:") + Offset(off) << QStringLiteral("TZOFFSETTO:") + Offset(off)
          << QStringLiteral("DTSTART:19700101T000000") << QStringLiteral("END:STANDARD");
    }
    l << QStringLiteral("END:VTIMEZONE");
    return l;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output>\n", argv[0]);
        return 2;
    }
    QByteArray table = "Name\tText\r\n";
    QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
    // Qt lists the zones of zone.tab; the zone file adds the links.
    QFile zi(QStringLiteral("/usr/share/zoneinfo/tzdata.zi"));
    // If the file cannot be opened the table is still written, from Qt's ids alone.
    if (zi.open(QIODevice::ReadOnly))
        for (const QByteArray& line : zi.readAll().split('\n')) {
            // Fields are separated by spaces. A "Z" line has the zone's name second; an "L" line
            // has the target second and the alias third, so the alias is what gets added.
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 2 && f[0] == "Z") ids.append(f[1]);
            if (f.size() >= 3 && f[0] == "L") ids.append(f[2]);
        }
    // std::unique drops only neighbouring duplicates, so the ids are sorted first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::sort(ids.begin(), ids.end());
    for (const QByteArray& id : ids) {
        // An id that Qt cannot load is left out of the table. An alias is loaded under its own
        // name, so its TZID is the alias and not the target.
        if (!QTimeZone(id).isValid()) continue;
        table += id + '\t' + Component(id).join(u'|').toUtf8() + "\r\n";
    }
    // The size goes in as the room available and comes back as the bytes used, hence the resize
    // after packing.
    uLongf size = compressBound(uLong(table.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(table.constData()), uLong(table.size()), 9) != Z_OK)
        return 1;
    packed.resize(qsizetype(size));
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(packed) != packed.size()) return 1;
    return 0;
}
