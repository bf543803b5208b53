#include "core/formats/RepeatRuleText.h"

#include "core/items/RepeatInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCalendar.h"
#include "core/formats/ICalendar.h"
#include "core/utils/DateUtils.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const char* const RepeatRuleDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

QString RepeatRuleDayCode(int WeekDay) {
    return (WeekDay >= 1 && WeekDay <= 7) ? QLatin1String(RepeatRuleDayCodes[WeekDay - 1]) : QString();
}

// 1 Monday … 7 Sunday; 0 for what is no code (codes compare exactly).
int RepeatRuleWeekDay(QStringView Code) {
    for (int i = 0; i < 7; ++i)
        if (Code == QLatin1String(RepeatRuleDayCodes[i])) return i + 1;
    return 0;
}

QString RepeatRuleTwo(int Value) {
    return QStringLiteral("%1").arg(Value, 2, 10, QChar(u'0'));
}

QString RepeatRuleCodes(unsigned Mask) {
    QStringList days;
    for (int bit = 0; bit < 7; ++bit)
        if (Mask & (1u << bit)) days << QLatin1String(RepeatRuleDayCodes[bit]);
    return days.join(u',');
}

// A whole number: an optional sign and digits, nothing else.
std::optional<int> RepeatRuleInt(QStringView Text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) negative = Text[i++] == u'-';
    if (i >= Text.size()) return std::nullopt;
    qint64 v = 0;
    for (; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 0x7FFFFFFF) return std::nullopt;
    }
    return int(negative ? -v : v);
}

int RepeatRuleIntDef(QStringView Text, int Default) {
    return RepeatRuleInt(Text).value_or(Default);
}

quint8 RepeatRuleInterval(QStringView Text) {
    return quint8(std::clamp(RepeatRuleIntDef(Text, 1), 1, 255));
}

// An ordinal of a weekday in its month: -1 (the last) or 1 to 5; WeekNumber 5 for the last.
std::optional<quint8> RepeatRuleWeekNumber(QStringView Text) {
    const std::optional<int> n = RepeatRuleInt(Text);
    if (!n || !(*n == -1 || (*n >= 1 && *n <= 5))) return std::nullopt;
    return quint8(*n == -1 ? 5 : *n);
}

// The type is set first, and the pattern fields start again from StartDate
// also when the type stays (a rule read into a used record must not keep
// the old rule's days); what is read afterwards is set over that.
void RepeatRuleStartType(TRepeatInfo& Info, TRepeatType Type) {
    if (Info.RepeatType() != Type) {
        Info.SetRepeatType(Type);
        return;
    }
    const qint32 regenerate = Info.Regenerate;
    Info.Reset();
    Info.Regenerate = regenerate;
}

// The setters change the end type only with a new value; the reader's
// ends hold whatever the record held before.
void RepeatRuleSetCount(TRepeatInfo& Info, int Count) {
    Info.SetOccurCount(Count);
    Info.SetRepeatEndType(retOccurrence);
}

void RepeatRuleSetEndDate(TRepeatInfo& Info, TDateTime Date) {
    Info.SetEndDate(Date);
    Info.SetRepeatEndType(retDate);
}

// --- iCalendar -------------------------------------------------------------------

// The rule's parts: names in upper case, values as written (an "RRULE:"
// prefix dropped).
struct TRepeatRuleParts {
    QStringList Names, Values;
    explicit TRepeatRuleParts(const QString& Text) {
        QString rule = Text.trimmed();
        if (rule.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) rule = rule.mid(6);
        for (const QString& part : rule.split(u';')) {
            const qsizetype eq = part.indexOf(u'=');
            Names << (eq < 0 ? part : part.left(eq)).trimmed().toUpper();
            Values << (eq < 0 ? QString() : part.mid(eq + 1).trimmed());
        }
    }
    QString Value(const char* Name) const {
        const qsizetype at = Names.indexOf(QLatin1String(Name));
        return at < 0 ? QString() : Values[at];
    }
};

// The record's kind for a FREQ value; false for a frequency it cannot hold.
bool RepeatRuleFreqType(const QString& Freq, TRepeatType& Type) {
    if (Freq == QLatin1String("YEARLY"))
        Type = rtYearly1;
    else if (Freq == QLatin1String("MONTHLY"))
        Type = rtMonthly1;
    else if (Freq == QLatin1String("WEEKLY"))
        Type = rtWeekly;
    else if (Freq == QLatin1String("DAILY"))
        Type = rtDaily;
    else
        return false;
    return true;
}

void RepeatRuleFromICal(const QString& Text, TRepeatInfo& Info, bool Timed) {
    const TRepeatRuleParts parts(Text);
    const auto value = [&](const char* Name) { return parts.Value(Name); };

    TRepeatType type;
    if (!RepeatRuleFreqType(value("FREQ"), type)) return;

    const QString byDay = value("BYDAY");
    const QString bySetPos = value("BYSETPOS");
    const std::optional<int> setPos =
        bySetPos.contains(u',') ? std::nullopt : RepeatRuleInt(QStringView(bySetPos));
    // One weekday with its ordinal in the month: "2TU", "-1FR", or "FR"
    // with BYSETPOS=-1 as other programs write the same.
    std::optional<quint8> weekNumber;
    int weekDay = 0;
    if (byDay.size() == 3 || byDay.size() == 4) {
        weekDay = RepeatRuleWeekDay(QStringView(byDay).right(2));
        weekNumber = RepeatRuleWeekNumber(QStringView(byDay).chopped(2));
    } else if (byDay.size() == 2 && setPos && (type == rtMonthly1 || type == rtYearly1)) {
        weekDay = RepeatRuleWeekDay(QStringView(byDay));
        weekNumber = RepeatRuleWeekNumber(QString::number(*setPos));
    }
    const bool ordinal = weekDay != 0 && weekNumber.has_value();
    if (ordinal && type == rtMonthly1) type = rtMonthly2;
    if (ordinal && type == rtYearly1) type = rtYearly2;

    RepeatRuleStartType(Info, type);
    Info.SetNumber(RepeatRuleInterval(value("INTERVAL")));
    Info.SetRepeatEndType(retNoEnd);
    const int count = RepeatRuleIntDef(value("COUNT"), 0);
    if (count > 0) RepeatRuleSetCount(Info, count);
    // A DATE and a floating time end the series on their day, and so does
    // any UNTIL of an all-day series. For a timed series a UTC time is an
    // instant (the last occurrence's start, or the end of the last local day
    // as this program and others write it) whose day is the one it falls on
    // here: its date digits are a day off on one side of UTC. A UTC time at
    // 23:59:59 or 00:00:00 still names its day by its digits: the first is
    // how calendars of this program kept the last day, the second how some
    // programs end a series of whole days.
    const QString until = value("UNTIL").trimmed();
    if (until.size() >= 8) {
        TDateTime end;
        const qsizetype t = until.indexOf(u'T', 0, Qt::CaseInsensitive);
        const QStringView clock = t < 0 ? QStringView() : QStringView(until).mid(t + 1, 6);
        if (Timed && until.endsWith(u'Z', Qt::CaseInsensitive) && t >= 0 && clock != u"235959" &&
            clock != u"000000") {
            const TDateTime local = iCal::ParseICalDateTime(until, true);
            if (!local.IsEmpty()) end = TDateTime(std::floor(local.Value()));
        }
        if (end.IsEmpty()) end = iCal::ParseICalDate(until);
        if (!end.IsEmpty()) RepeatRuleSetEndDate(Info, end);
    }
    const int month = RepeatRuleIntDef(value("BYMONTH").section(u',', 0, 0), 0);
    if (month >= 1 && month <= 12) Info.SetMonth(quint8(month));

    // The program clips a day to the month's end; its own rules say so as
    // the month's last day (-1) or as the last of a set of days (BYSETPOS=-1).
    const QStringList monthDays = value("BYMONTHDAY").split(u',', Qt::SkipEmptyParts);
    if (!monthDays.isEmpty()) {
        int day = RepeatRuleIntDef(QStringView(monthDays.first()).trimmed(), 0);
        if (setPos == -1) {
            for (const QString& entry : monthDays) day = std::max(day, RepeatRuleIntDef(QStringView(entry).trimmed(), 0));
        }
        if (day == -1) day = 31;
        if (day >= 1 && day <= 31) Info.SetDay(quint8(day));
    }

    if (ordinal) {
        Info.SetWeekMask(quint8(1u << (weekDay - 1)));
        Info.SetWeekNumber(*weekNumber);
        Info.SetWeekDay(quint8(weekDay));
    } else if (byDay.size() == 3 || byDay.size() == 4) {
        if (weekDay != 0) Info.SetWeekMask(quint8(1u << (weekDay - 1)));
    } else if (!byDay.isEmpty()) {
        // A list of codes; entries with ordinals the record cannot hold are left out.
        unsigned mask = 0;
        for (const QString& entry : byDay.split(u','))
            if (const int d = RepeatRuleWeekDay(QStringView(entry).trimmed())) mask |= 1u << (d - 1);
        // A DAILY rule keeps its type: the mask is kept but repeats nothing.
        if (mask != 0) Info.SetWeekMask(quint8(mask));
    }
}

// --- vCalendar 1.0 ---------------------------------------------------------------

[[noreturn]] void RepeatRuleMissingToken(const QString& Text) {
    throw EConvertError(QStringLiteral("The repeat rule \"%1\" lacks a token").arg(Text));
}

int RepeatRuleWholeToken(const QString& Token) {
    const std::optional<int> n = RepeatRuleInt(Token);
    if (!n) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Token));
    return *n;
}

void RepeatRuleFromVCal(const QString& Text, TRepeatInfo& Info) {
    const QStringList tokens = Text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty()) return;
    const QString& first = tokens.first();
    if (first.size() < 2) return;
    const QChar second = first[1];
    const QString code = (second == u'D' || second == u'M' || second == u'P') ? first.left(2) : first.left(1);
    const quint8 interval = RepeatRuleInterval(QStringView(first).mid(code.size()));

    // Everything is read before the record changes, so a rule that raises
    // leaves it as it was.
    TRepeatType type;
    unsigned mask = 0;
    int day = 0, weekNumber = 0, weekDay = 0, month = 0;
    switch (code[0].unicode()) {
    case u'D':
        type = rtDaily;
        break;
    case u'W':
        type = rtWeekly;
        for (qsizetype i = 1; i + 1 < tokens.size(); ++i)
            if (const int d = RepeatRuleWeekDay(tokens[i])) mask |= 1u << (d - 1);
        break;
    case u'M':
        if (code == QLatin1String("MD")) {
            type = rtMonthly1;
            if (tokens.size() < 2) RepeatRuleMissingToken(Text);
            const QString& t = tokens[1];
            if (t == QLatin1String("LD"))
                day = 31;
            else if (t.size() >= 2 && t.endsWith(u'-'))
                day = 32 - RepeatRuleIntDef(QStringView(t).chopped(1), 1);
            else
                day = RepeatRuleIntDef(t, 1);
            day = std::clamp(day, 1, 31);
        } else {
            type = rtMonthly2;
            if (tokens.size() < 3) RepeatRuleMissingToken(Text);
            const QString& t = tokens[1];
            if (t.endsWith(u'-'))
                weekNumber = 6 - RepeatRuleIntDef(QStringView(t).chopped(1), 1);
            else
                weekNumber = RepeatRuleIntDef(QStringView(t).chopped(1), 1);
            weekNumber = std::clamp(weekNumber, 1, 5);
            weekDay = RepeatRuleWeekDay(tokens[2]);
        }
        break;
    case u'Y':
        type = rtYearly1;
        if (tokens.size() < 2) RepeatRuleMissingToken(Text);
        if (code == QLatin1String("YM")) {
            month = RepeatRuleWholeToken(tokens[1]);
        } else {
            // A day of the year: its month and day in the year the series starts.
            const int n = std::clamp(RepeatRuleWholeToken(tokens[1]), 1, 366);
            int y, m, d;
            Info.StartDate().DecodeDate(y, m, d);
            const QDate date = QDate(std::max(y, 1), 1, 1).addDays(n - 1);
            const QDate inYear = date.year() == std::max(y, 1) ? date : QDate(std::max(y, 1), 12, 31);
            month = inYear.month();
            day = inYear.day();
        }
        break;
    default:
        return;
    }

    RepeatRuleStartType(Info, type);
    if (mask != 0) Info.SetWeekMask(quint8(mask));
    if (day != 0) Info.SetDay(quint8(day));
    if (weekNumber != 0) Info.SetWeekNumber(quint8(weekNumber));
    if (weekDay != 0) {
        Info.SetWeekMask(quint8(1u << (weekDay - 1)));
        Info.SetWeekDay(quint8(weekDay));
    }
    if (month >= 1 && month <= 12) Info.SetMonth(quint8(month));
    Info.SetNumber(interval);

    // The last token is the end, whatever the code.
    const QString& last = tokens.last();
    if (last.startsWith(u'#')) {
        const int n = RepeatRuleIntDef(QStringView(last).mid(1), -1);
        if (n == 0)
            Info.SetRepeatEndType(retNoEnd);
        else if (n > 0)
            RepeatRuleSetCount(Info, n);
    } else if (last.size() >= 8) {
        const TDateTime end = iCal::ParseICalDate(last.left(8));
        if (!end.IsEmpty()) RepeatRuleSetEndDate(Info, end);
    }
}

// The BYMONTHDAY part of a day the program clips to the month's end, and
// the BYSETPOS that goes with it.
QString RepeatRuleMonthDay(int Day, int Month) {
    // The longest the month (any month when 0) can be.
    const int longest = Month == 2 ? 29 : (Month == 4 || Month == 6 || Month == 9 || Month == 11) ? 30 : 31;
    const int shortest = Month == 0 || Month == 2 ? 28 : longest;
    if (Day <= shortest) return QStringLiteral("BYMONTHDAY=") + QString::number(Day);
    if (Day >= longest && Month != 2) return QStringLiteral("BYMONTHDAY=-1");
    QStringList days;
    for (int d = shortest; d <= std::min(Day, longest); ++d) days << QString::number(d);
    return QStringLiteral("BYMONTHDAY=") + days.join(u',') + QStringLiteral(";BYSETPOS=-1");
}

} // namespace

QString RepeatInfoToStr(TRepeatInfo& RepeatInfo, double Offset, bool UntilAsDate) {
    RepeatInfo.Load();
    const TRepeatType type = RepeatInfo.RepeatType();
    QStringList parts;
    switch (type) {
    case rtDaily:
        parts << QStringLiteral("FREQ=DAILY");
        break;
    case rtWeekly:
    case rtWorkDays:
        parts << QStringLiteral("FREQ=WEEKLY");
        break;
    case rtMonthly1:
    case rtMonthly2:
        parts << QStringLiteral("FREQ=MONTHLY");
        break;
    case rtYearly1:
    case rtYearly2:
        parts << QStringLiteral("FREQ=YEARLY");
        break;
    }
    if (type == rtWeekly) {
        const QString days = RepeatRuleCodes(RepeatInfo.WeekMask() & 0x7Fu);
        if (!days.isEmpty()) parts << QStringLiteral("BYDAY=") + days;
    } else if (type == rtWorkDays) {
        // The days the program repeats on: the work days of the settings.
        const QString days = RepeatRuleCodes(unsigned(Settings::Tasks::WorkDays.Get()) & 0x7Fu);
        parts << QStringLiteral("BYDAY=") + (days.isEmpty() ? QStringLiteral("MO,TU,WE,TH,FR") : days);
    }
    if (type == rtYearly1 || type == rtYearly2)
        parts << QStringLiteral("BYMONTH=") + QString::number(RepeatInfo.Month());
    switch (RepeatInfo.RepeatEndType()) {
    case retOccurrence:
        parts << QStringLiteral("COUNT=") + QString::number(RepeatInfo.OccurCount());
        break;
    case retDate: {
        int y, m, d;
        if (UntilAsDate) {
            TDateTime(std::floor(RepeatInfo.EndDate().Value() + Offset)).DecodeDate(y, m, d);
            parts << QStringLiteral("UNTIL=%1%2%3")
                         .arg(y, 4, 10, QChar(u'0'))
                         .arg(RepeatRuleTwo(m), RepeatRuleTwo(d));
            break;
        }
        // Whole seconds of the last day's 23:59:59 plus the offset.
        const double until = std::floor(RepeatInfo.EndDate().Value()) + 86399.0 / 86400.0 + Offset;
        const qint64 secs = std::llround(until * 86400.0);
        const TDateTime t(double(secs) / 86400.0);
        int h, mi, s, ms;
        t.DecodeDate(y, m, d);
        t.DecodeTime(h, mi, s, ms);
        parts << QStringLiteral("UNTIL=%1%2%3T%4%5%6Z")
                     .arg(y, 4, 10, QChar(u'0'))
                     .arg(RepeatRuleTwo(m), RepeatRuleTwo(d), RepeatRuleTwo(h), RepeatRuleTwo(mi),
                          RepeatRuleTwo(s));
        break;
    }
    case retNoEnd:
        break;
    }
    // The yearly kinds and work days repeat every Number-th period as well;
    // their interval is left out only when it is 1.
    if (type == rtDaily || type == rtWeekly || type == rtMonthly1 || type == rtMonthly2 || RepeatInfo.Number() != 1)
        parts << QStringLiteral("INTERVAL=") + QString::number(RepeatInfo.Number());
    if (type == rtMonthly1) parts << RepeatRuleMonthDay(RepeatInfo.Day(), 0);
    if (type == rtYearly1) parts << RepeatRuleMonthDay(RepeatInfo.Day(), RepeatInfo.Month());
    if (type == rtMonthly2 || type == rtYearly2)
        parts << QStringLiteral("BYDAY=") +
                     (RepeatInfo.WeekNumber() == 5 ? QStringLiteral("-1")
                                                   : QString::number(RepeatInfo.WeekNumber())) +
                     RepeatRuleDayCode(RepeatInfo.WeekDay());
    return parts.join(u';');
}

bool RepeatRuleReadable(const QString& Text) {
    if (Text.trimmed().isEmpty()) return false;
    if (!Text.contains(QLatin1String("FREQ"))) return true;
    TRepeatType type;
    return RepeatRuleFreqType(TRepeatRuleParts(Text).Value("FREQ"), type);
}

QString RepeatRulePart(const QString& Rule, const char* Name) {
    return TRepeatRuleParts(Rule).Value(QByteArray(Name).toUpper().constData());
}

void StrToRepeatInfo(const QString& Text, TRepeatInfo& RepeatInfo, bool Timed) {
    if (Text.trimmed().isEmpty()) return;
    if (Text.contains(QLatin1String("FREQ")))
        RepeatRuleFromICal(Text, RepeatInfo, Timed);
    else
        RepeatRuleFromVCal(Text, RepeatInfo);
}

// RepeatInfoToStr labels the local end as UTC; its Offset moves it to the
// instant.
QString RepeatRuleOfSeries(TRepeatInfo& Info, bool AllDay, bool Floating) {
    if (AllDay) return RepeatInfoToStr(Info, 0, true);
    Info.Load();
    double offset = 0;
    if (!Floating && Info.RepeatEndType() == retDate) {
        const TDateTime localEnd(std::floor(Info.EndDate().Value()) + 86399.0 / 86400.0);
        offset = LocalToUTC(localEnd).Value() - localEnd.Value();
    }
    QString rule = RepeatInfoToStr(Info, offset, false);
    if (Floating) {
        // A floating start takes a floating UNTIL: the same digits without "Z".
        const qsizetype at = rule.indexOf(QLatin1String("UNTIL="));
        if (at >= 0) {
            const qsizetype end = rule.indexOf(u';', at);
            const qsizetype z = (end < 0 ? rule.size() : end) - 1;
            if (rule[z] == u'Z') rule.remove(z, 1);
        }
    }
    return rule;
}
