#include "exchange/import/RepeatRuleText.h"

#include "core/items/RepeatInfo.h"

#include <QStringList>
#include <cmath>

namespace {

const char* const RepeatRuleDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

QString RepeatRuleDayCode(int WeekDay) {
    return (WeekDay >= 1 && WeekDay <= 7) ? QLatin1String(RepeatRuleDayCodes[WeekDay - 1]) : QString();
}

QString RepeatRuleTwo(int Value) {
    return QStringLiteral("%1").arg(Value, 2, 10, QChar(u'0'));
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
        QStringList days;
        for (int bit = 0; bit < 7; ++bit)
            if (RepeatInfo.WeekMask() & (1u << bit)) days << QLatin1String(RepeatRuleDayCodes[bit]);
        if (!days.isEmpty()) parts << QStringLiteral("BYDAY=") + days.join(u',');
    } else if (type == rtWorkDays) {
        parts << QStringLiteral("BYDAY=MO,TU,WE,TH,FR");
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
    if (type == rtDaily || type == rtWeekly || type == rtMonthly1 || type == rtMonthly2)
        parts << QStringLiteral("INTERVAL=") + QString::number(RepeatInfo.Number());
    if (type == rtMonthly1 || type == rtYearly1)
        parts << QStringLiteral("BYMONTHDAY=") + QString::number(RepeatInfo.Day());
    if (type == rtMonthly2 || type == rtYearly2)
        parts << QStringLiteral("BYDAY=") +
                     (RepeatInfo.WeekNumber() == 5 ? QStringLiteral("-1")
                                                   : QString::number(RepeatInfo.WeekNumber())) +
                     RepeatRuleDayCode(RepeatInfo.WeekDay());
    return parts.join(u';');
}
