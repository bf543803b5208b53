/*
 * Sorts the tasks of one day into all-day items, timed items outside the printed hours and timed
 * items to be drawn, and gives the drawn ones a column and an extent in half-hour lines. The hour
 * setters keep the day range and the printed window consistent with each other. The first two
 * groups are collected anew on each query, while LayOutDay keeps its result for the last date
 * asked for. SetTasks resets that date when the list changes.
 */
#include "core/items/DayLayout.h"

#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Date values count days, so this is one millisecond. Starts are moved later and ends earlier by
// it, which keeps rounding from pushing a time on a line boundary into the neighbouring line.
constexpr double DayLayoutOneMSec = 1.0 / 86400000.0;
// 24 hours of two lines each, in hundredths of a line: 24 * 2 * 100.
constexpr int DayLayoutCells = 4800;

int DayLayoutClampHour(int H) { return std::clamp(H, 0, 23); }

QString DayLayoutPeriodText(const TTask& Task) {
    return FormatPeriod(Task.CalendarStartTime(), Task.CalendarEndTime(), QStringLiteral("t")) + u' ';
}

// The cells one record covers, hundredths of a line.
void DayLayoutCellRange(const TTaskDrawInfo& Info, int& First, int& Last) {
    const double start = std::floor((Info.StartLine + Info.StartOffset) * 100.0);
    First = start > 0 ? int(start) : 0;
    // The end is exclusive, hence the -1: an extent from 4.0 to 6.0 covers cells 400 to 599. The
    // upper bound keeps the index inside the cell array.
    Last = std::min(int(std::floor((Info.EndLine + Info.EndOffset) * 100.0)) - 1, DayLayoutCells - 1);
}

} // namespace

void TVisualTaskList::SetTasks(TTaskList* List) {
    if (List == FTasks) return;
    FTasks = List;
    FTaskDrawDate = 0;
}

void TVisualTaskList::LimitHoursCount() {
    // The window may not run past midnight: a first hour of 20 cuts a count of 12 to 4. The first
    // hour is at most 23, so the upper bound never drops below 1.
    FHoursCount = quint8(std::clamp(int(FHoursCount), 1, 24 - int(FFirstHour)));
}

void TVisualTaskList::SetFromHour(int H) {
    H = DayLayoutClampHour(H);
    if (H == FFromHour) return;
    FFromHour = quint8(H);
    // Moving the start past the last hour drags that along, and the window start follows below.
    // With the default values, 15 gives a window from 15 whose count is cut from 12 to 9.
    FToHourIncl = quint8(std::max(int(FToHourIncl), H));
    int first = std::max(int(FFirstHour), H);
    FFirstHour = quint8(first > 22 ? 23 : first);
    LimitHoursCount();
}

void TVisualTaskList::SetToHourIncl(int H) {
    H = DayLayoutClampHour(H);
    if (H == FToHourIncl) return;
    FToHourIncl = quint8(H);
    // Keeps the range in order: 8 to 23 with a new last hour of 5 becomes 5 to 5.
    FFromHour = quint8(std::min(int(FFromHour), H));
    int first = std::max(int(FFirstHour), int(FFromHour));
    FFirstHour = quint8(first > 22 ? 23 : first);
    LimitHoursCount();
}

void TVisualTaskList::SetFirstHour(int H) {
    H = DayLayoutClampHour(H);
    FFirstHour = quint8(H > 22 ? 23 : H);
    LimitHoursCount();
}

void TVisualTaskList::SetHoursCount(int N) {
    FHoursCount = quint8(std::clamp(N, 1, 24 - int(FFirstHour)));
}

bool TVisualTaskList::ShownAllDay(const TTask& Task) { return Task.GetAllDay() || Task.AsAllDay(); }

bool TVisualTaskList::InDay(const TTask& Task, TDateTime Date) const {
    const double s = Task.CalendarStartTime().Value(), e = Task.CalendarEndTime().Value();
    const double from = Date.Value() + FFromHour / 24.0, to = Date.Value() + (FToHourIncl + 1) / 24.0;
    // A task that ends exactly at the start of the range is outside, as is one that starts exactly
    // at its end. The last term admits a task of zero length sitting on the start, which the first
    // test would reject.
    return (e > from && s < to) || (s == e && e == from);
}

bool TVisualTaskList::InWindow(const TTask& Task, TDateTime Date) const {
    const double s = Task.CalendarStartTime().Value(), e = Task.CalendarEndTime().Value();
    // The same overlap rule as InDay, over the printed hours: first hour 7 and 12 hours mean 07:00
    // to 19:00.
    const double from = Date.Value() + FFirstHour / 24.0;
    const double to = Date.Value() + (FFirstHour + FHoursCount) / 24.0;
    return (e > from && s < to) || (s == e && e == from);
}

QList<TTask*> TVisualTaskList::AllDayItems(TDateTime Date) const {
    QList<TTask*> allDay, asAllDay;
    if (!FTasks) return allDay;
    const double day = Date.Value();
    for (qsizetype i = 0; i < FTasks->Count(); ++i) {
        TTask* t = FTasks->Get(i);
        // Tested against the whole calendar day, whatever the hour range is. A task ending at this
        // midnight belongs to the day before.
        if (!(t->CalendarEndTime().Value() > day && t->CalendarStartTime().Value() < day + 1)) continue;
        if (t->GetAllDay())
            allDay.append(t);
        else if (t->AsAllDay())
            asAllDay.append(t);
    }
    return allDay + asAllDay;
}

QList<TTask*> TVisualTaskList::NotTimeItems(TDateTime Date) const {
    QList<TTask*> items;
    if (!FTasks) return items;
    for (qsizetype i = 0; i < FTasks->Count(); ++i) {
        TTask* t = FTasks->Get(i);
        // Complements the filter in LayOutDay, which differs only in the window test, so a timed
        // task within the day range lands in exactly one of the two lists.
        if (InDay(*t, Date) && !ShownAllDay(*t) && !InWindow(*t, Date)) items.append(t);
    }
    return items;
}

int TVisualTaskList::GetAllDayCount(TDateTime Date) const { return int(AllDayItems(Date).size()); }

TTask* TVisualTaskList::GetAllDay(TDateTime Date, int AIndex) const {
    const QList<TTask*> items = AllDayItems(Date);
    return AIndex >= 0 && AIndex < items.size() ? items[AIndex] : nullptr;
}

int TVisualTaskList::GetNotTimeCount(TDateTime Date) const { return int(NotTimeItems(Date).size()); }

TTask* TVisualTaskList::GetNotTime(TDateTime Date, int AIndex) const {
    const QList<TTask*> items = NotTimeItems(Date);
    return AIndex >= 0 && AIndex < items.size() ? items[AIndex] : nullptr;
}

int TVisualTaskList::GetTaskDrawInfoCount(TDateTime Date) {
    LayOutDay(Date);
    return int(FTaskDrawInfo.size());
}

const TTaskDrawInfo* TVisualTaskList::GetTaskDrawInfo(TDateTime Date, int Index) {
    LayOutDay(Date);
    // Points into the stored layout, so it must not be kept across a call for another date, which
    // clears that list.
    return Index >= 0 && Index < FTaskDrawInfo.size() ? &FTaskDrawInfo[Index] : nullptr;
}

void TVisualTaskList::LayOutDay(TDateTime Date) {
    if (Date.Value() == FTaskDrawDate.Value()) return;
    FTaskDrawDate = Date;
    FTaskDrawInfo.clear();
    if (FTasks)
        for (qsizetype i = 0; i < FTasks->Count(); ++i) {
            TTask* t = FTasks->Get(i);
            if (InDay(*t, Date) && !ShownAllDay(*t) && InWindow(*t, Date)) {
                TTaskDrawInfo info;
                info.Task = t;
                FTaskDrawInfo.append(info);
            }
        }
    const double top = 2.0 * FFirstHour;
    const int lines = Lines();
    auto lineOf = [&](double t) { return (t - Date.Value()) * 48.0 - top; };
    const int showTimes = Settings::Tasks::ShowTimesType;
    const TFormatSettings& fs = *FormatSettings();

    std::array<int, DayLayoutCells> cells{};
    // Each pass fills one column in list order, and items that do not fit wait for the next pass.
    // For 9-11, 10-12 and 11-13, the first and third share column 1 and the second gets column 2.
    // The first waiting item is always placed, so the loop ends once none is left.
    for (int level = 1;; ++level) {
        const TTaskDrawInfo* last = nullptr;
        for (TTaskDrawInfo& info : FTaskDrawInfo) {
            if (info.Level != 0) continue;
            const TTask& task = *info.Task;
            const double start = task.CalendarStartTime().Value();
            if (last) {
                const double timeOfDay = start - std::floor(start);
                // Compares with the end as drawn, after stretching and clipping, so a short item
                // made taller also blocks its column for that long.
                if ((timeOfDay + DayLayoutOneMSec) * 48.0 - top < last->EndLine + last->EndOffset) continue;
            }
            info.Level = level;
            const double s = lineOf(start + DayLayoutOneMSec);
            const double e = lineOf(task.CalendarEndTime().Value() - DayLayoutOneMSec);
            // Truncation goes toward zero and the offset keeps the sign, so line plus offset stays
            // exact for a start above the window too.
            info.StartLine = qint32(std::trunc(s));
            info.StartOffset = s - info.StartLine;
            info.EndLine = qint32(std::trunc(e));
            info.EndOffset = e - info.EndLine;
            // Only an item wholly inside the window follows the time setting. A clipped one gets
            // its full period, because its drawn edges no longer show its real times.
            if (info.StartLine + info.StartOffset >= 0 && info.EndLine + info.EndOffset <= lines) {
                const QString from = FormatDateTime(QStringLiteral("t"), task.StartTime(), fs);
                const QString to = FormatDateTime(QStringLiteral("t"), task.EndTime(), fs);
                switch (showTimes) {
                case 1: info.TimeStr = from; break;
                case 2: info.TimeStr = QStringLiteral("- ") + to; break;
                case 3: info.TimeStr = from + QStringLiteral(" - ") + to; break;
                default: info.TimeStr.clear();
                }
            } else {
                if (info.StartLine + info.StartOffset < 0) {
                    info.StartLine = 0;
                    info.StartOffset = 0;
                }
                if (info.EndLine + info.EndOffset > lines) {
                    info.EndLine = lines;
                    info.EndOffset = 0;
                }
                info.TimeStr = DayLayoutPeriodText(task);
            }
            if ((info.EndLine + info.EndOffset) - (info.StartLine + info.StartOffset) < 0.9999) {
                const double end = info.StartOffset + 0.99;
                info.EndLine = info.StartLine + qint32(std::floor(end));
                info.EndOffset = end - std::floor(end);
                info.TimeStr = DayLayoutPeriodText(task);
            }
            // Stretching can overrun the bottom. With 24 lines, an item at 18:50 would end near
            // 24.66, so it takes the last whole line, 23 to 24.
            if (info.EndLine + info.EndOffset > lines) {
                info.StartLine = lines - 1;
                info.EndLine = lines;
                info.StartOffset = 0;
                info.EndOffset = 0;
            }
            int first = 0, lastCell = 0;
            DayLayoutCellRange(info, first, lastCell);
            for (int c = first; c <= lastCell; ++c) ++cells[size_t(c)];
            last = &info;
        }
        if (!last) break;
    }
    // Needs its own loop, since the cell counts are complete only after every column is filled.
    // The three items in the column example each get 2, as no moment holds all three.
    for (TTaskDrawInfo& info : FTaskDrawInfo) {
        int first = 0, lastCell = 0;
        DayLayoutCellRange(info, first, lastCell);
        int best = 0;
        for (int c = first; c <= lastCell; ++c) best = std::max(best, cells[size_t(c)]);
        info.MaxLevel = best;
    }
}
