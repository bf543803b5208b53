/*
 * Supplies titles, cell texts and row order for lists of due reminders. Titles, sorting and texts
 * each switch on the field id modulo 100, so a new column needs a look at all three. Due texts are
 * worked out from the clock on each call and change as time passes.
 */
#include "modules/calendar/reminders/ReminderView.h"

#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "modules/calendar/reminders/ReminderScheduler.h"

#include <cmath>
#include <cstdlib>

namespace Reminders {
namespace {

int ReminderViewCompareNumbers(qint64 A, qint64 B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

int ReminderViewCompareTimes(TDateTime A, TDateTime B) {
    return A.Value() < B.Value() ? -1 : (A.Value() > B.Value() ? 1 : 0);
}

bool ReminderViewHasTime(TDateTime Value) {
    // The fraction of a day is the time of day: 45000.5 has one, 45000.0 is midnight and has none.
    return Value.Value() != std::floor(Value.Value());
}

// Whole units between two moments, counted in milliseconds so that the
// day fractions' rounding never takes a unit away.
qint64 ReminderViewWholeUnits(TDateTime From, TDateTime To, qint64 UnitMs) {
    const qint64 ms = std::llround((To.Value() - From.Value()) * double(MSPerDay));
    // The sign is dropped and the rest cut off: 90 minutes either way is 1 hour.
    return std::llabs(ms) / UnitMs;
}

} // namespace

TReminderView::TReminderView(TDB& DB, bool Snoozed) : TView(DB, Snoozed ? 17 : 11), FSnoozed(Snoozed) {}

QString TReminderView::GetFieldName(qint32 idField) {
    switch (idField % 100) {
    case 1:
        return GetLangStr(2800);
    case 2:
        return GetLangStrItem(848, 0);
    case 3:
        return GetLangStrItem(848, 1);
    case 4:
        return GetLangStrItem(848, 2);
    case 5:
        return GetLangStrItem(848, 3);
    default:
        return {};
    }
}

int TReminderView::CompareItem(TVexaItem* /*Item1*/, TVexaItem* /*Item2*/) {
    // Rows are reminders, not items; CompareReminders orders them.
    return 0;
}

int TReminderView::CompareReminders(const TReminder& A, const TReminder& B) const {
    for (const QString& entry : SortFields()) {
        bool ok = false;
        const int field = entry.trimmed().toInt(&ok);
        if (!ok || field == 0) continue;
        int result = 0;
        // The sign goes before the modulo: -1104 gives 4, sorted descending, while -1104 % 100 is
        // -4 and would land in the default.
        switch (std::abs(field) % 100) {
        case 1:
            result = ReminderViewCompareNumbers(int(ItemTypeOfID(A.idTask)), int(ItemTypeOfID(B.idTask)));
            break;
        case 3:
            result = CompareTextNatural(A.TaskText, B.TaskText);
            break;
        case 4:
            result = ReminderViewCompareTimes(A.UserShowTime, B.UserShowTime);
            break;
        default:
            result = ReminderViewCompareTimes(A.StartTime, B.StartTime);
            break;
        }
        if (result != 0) return field < 0 ? -result : result;
    }
    // This last tie-break stays ascending even after descending fields.
    return ReminderViewCompareTimes(A.StartTime, B.StartTime);
}

QString ReminderFieldText(const TReminder& Reminder, qint32 idField) {
    switch (idField % 100) {
    case 2:
        return Reminder.TimeStr;
    case 3:
        return Reminder.TaskText;
    case 4:
        return Reminder.UserShowTime.IsEmpty() ? QString() : DateTimeToStr(Reminder.UserShowTime);
    case 5:
        return Reminder.StartTime.IsEmpty() ? QString()
                                            : ReminderDueText(Reminder.StartTime, Reminder.EndTime);
    default:
        return {};
    }
}

QString ReminderDueText(TDateTime Start, TDateTime End) {
    const TDateTime now = TDateTime::Now();
    const TDateTime today = TDateTime::Today();
    constexpr qint64 minuteMs = 60000;
    constexpr qint64 hourMs = 60 * minuteMs;
    enum { dueMinutes = 0, dueHours = 1, dueDays = 2 };
    int unit = dueDays;
    qint64 n = 0;
    if (ReminderViewHasTime(Start) || ReminderViewHasTime(End)) {
        // Days count from today's midnight, smaller units from now. At 14:10, a start at 14:30
        // today gives 0 days, 0 hours, then 20 minutes; a start tomorrow at 09:00 gives 1 day,
        // however few hours are left.
        n = ReminderViewWholeUnits(today, Start, MSPerDay);
        if (n == 0) {
            unit = dueHours;
            n = ReminderViewWholeUnits(now, Start, hourMs);
            if (n == 0) {
                unit = dueMinutes;
                n = ReminderViewWholeUnits(now, Start, minuteMs);
            }
        }
    } else {
        n = ReminderViewWholeUnits(today, Start, MSPerDay);
    }
    QString text = QStringLiteral("%1 %2").arg(n).arg(GetLangStrItem(n == 1 ? 929 : 904, unit));
    // Only items without a time of day get here with 0 days. This must precede the checks below,
    // or an item of today would show as running or overdue, its start being midnight.
    if (n == 0 && unit == dueDays) return GetLangStr(803);
    if (Start.Value() <= now.Value() && End.Value() >= now.Value()) return GetLangStr(63);
    // Overdue time counts from the start, not the end: for 08:00 to 09:00, at 10:30 it is 2 hours.
    if (Start.Value() < now.Value()) return GetLangStr(928).replace(QStringLiteral("%s"), text);
    return text;
}

} // namespace Reminders
