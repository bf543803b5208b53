/*
 * Expands an iCalendar recurrence rule into the list of its start times, from the start up to the
 * day of a given last time. The text is first parsed into a rule, and a single error there ends
 * the work with the messages and no starts. The expansion then walks day, week, month or year
 * periods from the start, gathers each period's candidate days in a sorted set, narrows them by
 * set position and appends those after the start. Days are handled as plain dates, and the start's
 * time of day is added back only when an instant is needed, so each occurrence keeps the same wall
 * time.
 */
#include "core/formats/tests/ICalRecurrenceChecks.h"

#include "core/utils/DateUtils.h"

#include <QDate>
#include <algorithm>
#include <optional>
#include <set>

namespace vexatest {

namespace {

constexpr qint64 DayMSecs = 86400000;
constexpr qint64 UnixJulianDay = 2440588;

// The order matters: index plus one must equal the numbering of QDate::dayOfWeek, because the two
// are compared directly.
const char* const Codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// 1 Monday … 7 Sunday, 0 for no code.
int CodeDay(QStringView Code) {
    for (int i = 0; i < 7; ++i)
        if (Code == QLatin1String(Codes[i])) return i + 1;
    return 0;
}

// Strict integer parse. Qt's toInt tolerates surrounding whitespace, so the trimmed comparison
// rejects " 5". A leading plus still passes, and callers that don't allow a sign have to test for
// it themselves.
std::optional<int> Int(QStringView Text) {
    bool ok = false;
    const int v = Text.toInt(&ok);
    if (!ok || Text.isEmpty() || Text.trimmed() != Text) return std::nullopt;
    return v;
}

struct TByDay {
    int Ordinal; // 0: every such weekday of the period
    int WeekDay;
};

// The parsed rule. Empty BY lists mean no restriction, and days of the week run from 1 to 7 as in
// QDate.
struct TRule {
    QString Freq;
    int Interval = 1;
    // Unset means unlimited, which differs from 0: COUNT=0 is accepted and gives no occurrences at
    // all.
    std::optional<int> Count;
    // UNTIL: a day, a UTC instant or a floating wall time (epoch ms of the wall fields).
    std::optional<qint64> Until;
    // Says how to read Until and has no meaning while Until is unset.
    enum { UntilDate, UntilUTC, UntilFloating } UntilKind = UntilDate;
    std::vector<TByDay> ByDay;
    std::vector<int> ByMonthDay;
    std::vector<int> ByMonth;
    std::vector<int> BySetPos;
    int WeekStart = 1;
};

// Collects every problem instead of stopping at the first, so one call can report several. The
// rule is returned only if Errors is empty at the end, which means the caller must pass in an
// empty list.
std::optional<TRule> ParseRule(const QString& Text, QStringList& Errors) {
    TRule rule;
    QStringList seen;
    for (const QString& part : Text.split(u';')) {
        const qsizetype eq = part.indexOf(u'=');
        // Catches a part with no equals sign and one with an empty name. A trailing semicolon also
        // lands here, since split yields an empty last part.
        if (eq <= 0) {
            Errors << QStringLiteral("no name=value: \"%1\"").arg(part);
            continue;
        }
        const QString name = part.left(eq);
        const QString value = part.mid(eq + 1);
        if (seen.contains(name)) Errors << QStringLiteral("%1 twice").arg(name);
        seen << name;
        const QStringList list = value.split(u',');
        // Shared reader for the plain number lists. Low and High bound the magnitude, so with Low
        // at 1 a zero is refused, and with Signed a range of 1 to 31 also admits -31 to -1.
        const auto numbers = [&](int Low, int High, bool Signed, std::vector<int>& Out) {
            for (const QString& entry : list) {
                const std::optional<int> n = Int(entry);
                const int magnitude = n ? std::abs(*n) : 0;
                if (!n || magnitude < Low || magnitude > High || (*n < 0 && !Signed) ||
                    (!Signed && entry.startsWith(u'+')))
                    Errors << QStringLiteral("%1: bad entry \"%2\"").arg(name, entry);
                else
                    Out.push_back(*n);
            }
        };
        if (name == QLatin1String("FREQ")) {
            rule.Freq = value;
            if (value != QLatin1String("DAILY") && value != QLatin1String("WEEKLY") &&
                value != QLatin1String("MONTHLY") && value != QLatin1String("YEARLY"))
                Errors << QStringLiteral("FREQ=%1 not expanded").arg(value);
        } else if (name == QLatin1String("INTERVAL")) {
            const std::optional<int> n = Int(value);
            if (!n || *n < 1 || value.startsWith(u'+'))
                Errors << QStringLiteral("INTERVAL=%1").arg(value);
            else
                rule.Interval = *n;
        } else if (name == QLatin1String("COUNT")) {
            const std::optional<int> n = Int(value);
            if (!n || *n < 0 || value.startsWith(u'+'))
                Errors << QStringLiteral("COUNT=%1").arg(value);
            else
                rule.Count = *n;
        } else if (name == QLatin1String("UNTIL")) {
            const QDate date = QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd"));
            if (!date.isValid()) {
                Errors << QStringLiteral("UNTIL=%1").arg(value);
                continue;
            }
            // Midnight of the date as milliseconds since 1970-01-01, with no time zone applied.
            // 19700102 gives 86400000.
            const qint64 day = (date.toJulianDay() - UnixJulianDay) * DayMSecs;
            if (value.size() == 8) {
                rule.Until = day;
                rule.UntilKind = TRule::UntilDate;
                continue;
            }
            const QTime time = QTime::fromString(value.mid(9, 6), QStringLiteral("HHmmss"));
            // Eight date digits, the T and six time digits make 15 characters; a closing Z makes
            // 16 and marks UTC. Indexing value[8] below is within bounds because a valid date
            // needs eight characters and exactly eight was handled above.
            const bool utc = value.size() == 16 && value.endsWith(u'Z');
            if (value[8] != u'T' || !time.isValid() || !(value.size() == 15 || utc)) {
                Errors << QStringLiteral("UNTIL=%1").arg(value);
                continue;
            }
            rule.Until = day + time.msecsSinceStartOfDay();
            rule.UntilKind = utc ? TRule::UntilUTC : TRule::UntilFloating;
        } else if (name == QLatin1String("BYDAY")) {
            for (const QString& entry : list) {
                const int day = CodeDay(QStringView(entry).right(2));
                // What precedes the two-letter code is the ordinal: "-1FR" splits into -1 and day
                // 5, while "MO" leaves nothing and gets ordinal 0. The min keeps chopped within
                // the length of an entry shorter than two characters.
                const QStringView lead = QStringView(entry).chopped(std::min<qsizetype>(2, entry.size()));
                const std::optional<int> n = lead.isEmpty() ? std::optional<int>(0) : Int(lead);
                // A written zero such as "0MO" is an error, because 0 is reserved inside the
                // program for an entry without an ordinal.
                if (day == 0 || !n || (!lead.isEmpty() && (*n == 0 || std::abs(*n) > 53)))
                    Errors << QStringLiteral("BYDAY: bad entry \"%1\"").arg(entry);
                else
                    rule.ByDay.push_back({*n, day});
            }
        } else if (name == QLatin1String("BYMONTHDAY")) {
            numbers(1, 31, true, rule.ByMonthDay);
        } else if (name == QLatin1String("BYMONTH")) {
            numbers(1, 12, false, rule.ByMonth);
        } else if (name == QLatin1String("BYSETPOS")) {
            numbers(1, 366, true, rule.BySetPos);
        } else if (name == QLatin1String("WKST")) {
            rule.WeekStart = CodeDay(value);
            if (rule.WeekStart == 0) Errors << QStringLiteral("WKST=%1").arg(value);
        } else {
            Errors << QStringLiteral("%1 not expanded").arg(name);
        }
    }
    if (rule.Freq.isEmpty()) Errors << QStringLiteral("no FREQ");
    if (rule.Count && rule.Until) Errors << QStringLiteral("COUNT and UNTIL together");
    if (!rule.BySetPos.empty() && rule.ByDay.empty() && rule.ByMonthDay.empty() && rule.ByMonth.empty())
        Errors << QStringLiteral("BYSETPOS without another BYxxx part");
    if (rule.Freq == QLatin1String("WEEKLY") && !rule.ByMonthDay.empty())
        Errors << QStringLiteral("BYMONTHDAY in a WEEKLY rule");
    // Ordinals need a month or a year to count in. Refusing them for other frequencies matters
    // because WeekDayMatches, which those use, skips entries that have one.
    const bool ordinals = std::any_of(rule.ByDay.begin(), rule.ByDay.end(), [](const TByDay& b) { return b.Ordinal != 0; });
    if (ordinals && rule.Freq != QLatin1String("MONTHLY") && rule.Freq != QLatin1String("YEARLY"))
        Errors << QStringLiteral("BYDAY ordinals in a %1 rule").arg(rule.Freq);
    if (!Errors.isEmpty()) return std::nullopt;
    return rule;
}

bool InList(const std::vector<int>& List, int Value) {
    return List.empty() || std::find(List.begin(), List.end(), Value) != List.end();
}

// Negative entries count back from the month's end: in a 30-day month -1 gives 30 + 1 - 1 = 30. An
// entry the month is too short for matches nothing.
bool MonthDayMatches(const std::vector<int>& List, const QDate& Date) {
    if (List.empty()) return true;
    for (const int d : List)
        if (d > 0 ? Date.day() == d : Date.day() == Date.daysInMonth() + 1 + d) return true;
    return false;
}

bool WeekDayMatches(const std::vector<TByDay>& List, const QDate& Date) {
    if (List.empty()) return true;
    for (const TByDay& b : List)
        if (b.Ordinal == 0 && b.WeekDay == Date.dayOfWeek()) return true;
    return false;
}

// The days of [First, Last] on a BYDAY entry: every such weekday, or the
// n-th (from the end when negative).
void AddByDay(const TByDay& B, const QDate& First, const QDate& Last, std::set<QDate>& Out) {
    std::vector<QDate> days;
    for (QDate d = First; d <= Last; d = d.addDays(1))
        if (d.dayOfWeek() == B.WeekDay) days.push_back(d);
    if (B.Ordinal == 0) {
        Out.insert(days.begin(), days.end());
    } else {
        // Turns the ordinal into an index. With four Fridays in the period, -1 gives 4 - 1 = 3,
        // the last one, while 5 gives 4, which is out of range and adds nothing.
        const int at = B.Ordinal > 0 ? B.Ordinal - 1 : int(days.size()) + B.Ordinal;
        if (at >= 0 && at < int(days.size())) Out.insert(days[at]);
    }
}

// The candidate days of one month of a MONTHLY or YEARLY rule.
void MonthCandidates(const TRule& Rule, const QDate& StartDay, int Year, int Month, std::set<QDate>& Out) {
    const QDate first(Year, Month, 1);
    const QDate last(Year, Month, first.daysInMonth());
    // With both lists present a day must satisfy both, so BYMONTHDAY=13 with BYDAY=FR leaves only
    // a Friday the 13th.
    if (!Rule.ByMonthDay.empty()) {
        for (QDate d = first; d <= last; d = d.addDays(1))
            if (MonthDayMatches(Rule.ByMonthDay, d) && WeekDayMatches(Rule.ByDay, d)) Out.insert(d);
    } else if (!Rule.ByDay.empty()) {
        for (const TByDay& b : Rule.ByDay) AddByDay(b, first, last, Out);
    } else {
        // A day the month does not have gives no occurrence (RFC 5545 3.3.10).
        const QDate d(Year, Month, StartDay.day());
        if (d.isValid()) Out.insert(d);
    }
}

} // namespace

TICalOccurrences ExpandICalRule(const QString& Rule, TDateTime Start, TDateTime Last) {
    TICalOccurrences result;
    const std::optional<TRule> parsed = ParseRule(Rule, result.Errors);
    if (!parsed) return result;
    const TRule& rule = *parsed;

    const qint64 startMSecs = Start.ToEpochMSecs();
    // Rounds down to midnight for times before 1970 too, where plain division would round towards
    // zero. For -1 ms it gives day -1, leaving a time of day of 86399999 ms instead of a negative
    // one.
    const qint64 startDayMSecs = (startMSecs >= 0 ? startMSecs / DayMSecs : (startMSecs - DayMSecs + 1) / DayMSecs) * DayMSecs;
    const qint64 timeOfDay = startMSecs - startDayMSecs;
    const QDate startDay = QDate::fromJulianDay(startDayMSecs / DayMSecs + UnixJulianDay);
    const QDate lastDay = Last.ToQDate();
    const auto wall = [&](const QDate& d) { return (d.toJulianDay() - UnixJulianDay) * DayMSecs + timeOfDay; };
    const auto afterUntil = [&](const QDate& d) {
        if (!rule.Until) return false;
        switch (rule.UntilKind) {
        case TRule::UntilDate:
            return (d.toJulianDay() - UnixJulianDay) * DayMSecs > *rule.Until;
        case TRule::UntilFloating:
            return wall(d) > *rule.Until;
        case TRule::UntilUTC:
            // The limit is an instant, so the local wall time has to be converted to UTC before
            // the two can be compared.
            return LocalToUTC(TDateTime::FromEpochMSecs(wall(d))).ToEpochMSecs() > *rule.Until;
        }
        return false;
    };
    const auto add = [&](const QDate& d) { result.Starts.push_back(TDateTime::FromEpochMSecs(wall(d))); };
    // Starts already holds the first occurrence, so COUNT=1 stops at the first later candidate.
    const auto full = [&] { return rule.Count && int(result.Starts.size()) >= *rule.Count; };

    // DTSTART counts as the first occurrence whether or not the rule makes it.
    if ((rule.Count && *rule.Count == 0) || afterUntil(startDay)) return result;
    add(startDay);

    // Steps back to the most recent WKST day. A Wednesday start with WKST=SU gives (3 - 7 + 7) % 7
    // = 3 days back, to Sunday. This decides which weeks an INTERVAL above 1 skips.
    const QDate weekStart = startDay.addDays(-((startDay.dayOfWeek() - rule.WeekStart + 7) % 7));
    // The bound ends the search for rules that never match a day, even when the last day is very
    // far off.
    for (qint64 k = 0; k < 200000; ++k) {
        const qint64 step = k * rule.Interval;
        std::set<QDate> candidates;
        QDate periodStart;
        if (rule.Freq == QLatin1String("DAILY")) {
            periodStart = startDay.addDays(step);
            const QDate& d = periodStart;
            if (InList(rule.ByMonth, d.month()) && MonthDayMatches(rule.ByMonthDay, d) && WeekDayMatches(rule.ByDay, d))
                candidates.insert(d);
        } else if (rule.Freq == QLatin1String("WEEKLY")) {
            periodStart = weekStart.addDays(7 * step);
            for (int i = 0; i < 7; ++i) {
                const QDate d = periodStart.addDays(i);
                const bool day = rule.ByDay.empty() ? d.dayOfWeek() == startDay.dayOfWeek() : WeekDayMatches(rule.ByDay, d);
                if (day && InList(rule.ByMonth, d.month())) candidates.insert(d);
            }
        } else if (rule.Freq == QLatin1String("MONTHLY")) {
            // Counting from the first of the month keeps addMonths from clamping the day: January
            // 31 plus one month would otherwise become the end of February.
            periodStart = QDate(startDay.year(), startDay.month(), 1).addMonths(int(step));
            if (InList(rule.ByMonth, periodStart.month()))
                MonthCandidates(rule, startDay, periodStart.year(), periodStart.month(), candidates);
        } else {
            periodStart = QDate(startDay.year() + int(step), 1, 1);
            const std::vector<int> months = rule.ByMonth.empty() ? std::vector<int>{startDay.month()} : rule.ByMonth;
            // Without BYMONTH, ordinals count through the whole year, so 20MO is its twentieth
            // Monday. With BYMONTH they count within each listed month, through MonthCandidates.
            if (rule.ByMonth.empty() && !rule.ByDay.empty() && rule.ByMonthDay.empty()) {
                for (const TByDay& b : rule.ByDay)
                    AddByDay(b, periodStart, QDate(periodStart.year(), 12, 31), candidates);
            } else {
                for (const int m : months) MonthCandidates(rule, startDay, periodStart.year(), m, candidates);
            }
        }
        // Tests the period's first day, not its candidates, so an empty period doesn't end the
        // expansion.
        if (!periodStart.isValid() || periodStart > lastDay) break;
        // Copied to a vector for access by index; the set has already sorted the days and dropped
        // duplicates.
        std::vector<QDate> set(candidates.begin(), candidates.end());
        if (!rule.BySetPos.empty()) {
            std::set<QDate> picked;
            for (const int p : rule.BySetPos) {
                // Positions count over the whole period, including days before the start, which
                // are dropped only afterwards. With 21 candidates, -1 picks index 20, and a
                // position beyond the set picks nothing.
                const int at = p > 0 ? p - 1 : int(set.size()) + p;
                if (at >= 0 && at < int(set.size())) picked.insert(set[at]);
            }
            set.assign(picked.begin(), picked.end());
        }
        for (const QDate& d : set) {
            // The start itself was added before the loop, so skipping it here prevents a
            // duplicate.
            if (d <= startDay) continue;
            // Returning at once is right only because days arrive in ascending order, within a
            // period and from one period to the next.
            if (d > lastDay || afterUntil(d) || full()) return result;
            add(d);
        }
    }
    return result;
}

} // namespace vexatest
