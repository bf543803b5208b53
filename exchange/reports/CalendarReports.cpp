// The shared state of the calendar printouts: the visible days, the print
// order and row positions of events, the calendar datasets, the report
// variables and functions, and the entry that hands a view to the builder
// of its form.
#include "exchange/reports/ReportsDM.h"

#include "core/items/CalendarRoutines.h"
#include "core/items/DayLayout.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "modules/calendar/ChineseLunarDates.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// One minute as a fraction of a day, the unit in which event times are held.
constexpr double CalOneMinute = 1.0 / 1440;

// Day 0 of the serial numbers is 30 December 1899, and floor drops the time of day, also for
// numbers below zero. So 45292.75 becomes 1 January 2024.
QDate CalDate(double Day) { return QDate(1899, 12, 30).addDays(qint64(std::floor(Day))); }
double CalSerial(const QDate& Date) { return double(QDate(1899, 12, 30).daysTo(Date)); }

// The first day of the month of Day advanced by Months months.
double CalMonthStart(double Day, int Months) {
    const QDate d = CalDate(Day);
    // Months are added to the first of the month, so a short target month can't clip the day.
    // Months may also be zero or negative.
    return CalSerial(QDate(d.year(), d.month(), 1).addMonths(Months));
}

int CalYearMonths() { return std::clamp(Settings::Tasks::YearViewMonths.Get(), 1, 48); }
// A setting below 1 stands for the usual six weeks, and more than 12 is cut to 12. MonthByMonths
// compares this result with 6, so a change of the fallback also changes how month pages advance.
int CalMonthViewWeeks() {
    const int w = Settings::Tasks::MonthViewWeeks.Get();
    return w < 1 ? 6 : std::min(w, 12);
}

// Tests the event against the half-open day from Day to Day + 1, with Day given as a midnight
// value. An event that ends exactly at midnight does not reach the day that begins there, but one
// of zero length at that midnight does, or it would show on no day.
bool CalCovers(const TTask& Task, double Day) {
    const double s = Task.CalendarStartTime().Value(), e = Task.CalendarEndTime().Value();
    return (e > Day || (e == Day && e == s)) && s < Day + 1;
}

double CalTaskDays(const TTask& Task) {
    // Counts the midnights an event crosses. Taking off a minute first keeps an end at midnight in
    // the day before: 10.0 to 11.0 gives 0 and 10.0 to 12.0 gives 1.
    return std::floor(Task.EndTime().Value() - CalOneMinute) - std::floor(Task.StartTime().Value());
}

} // namespace

// Negative means that A prints first. The tests run from the strongest rule to the weakest, and
// their order matters because AssignPositions hands out rows in this sequence: an event that comes
// earlier gets the higher place on the page.
int CompareTasksForPrint(TTask* A, TTask* B) {
    if (A == B) return 0;
    const double sa = A->StartTime().Value(), sb = B->StartTime().Value();
    const double ea = A->EndTime().Value(), eb = B->EndTime().Value();
    // Among events that start on the same day, the one spanning more days comes first whatever its
    // hour, so long bars take the upper rows. An event from 10.5 to 12.5 spans 2 and goes before
    // one from 10.25 to 10.5, which spans 0.
    if (std::floor(sa) == std::floor(sb)) {
        const double da = CalTaskDays(*A), db = CalTaskDays(*B);
        if (da > db) return -1;
        if (db > da) return 1;
    }
    if (sb >= ea) return -1;
    if (sa >= eb) return 1;
    if (sa < sb) return -1;
    if (sb < sa) return 1;
    // From here on both events start at the same moment. A longer all-day event leads; otherwise
    // the earlier end wins, then all-day over timed, and last the title in natural order.
    if (A->GetAllDay() && ea - sa > eb - sb) return -1;
    if (B->GetAllDay() && eb - sb > ea - sa) return 1;
    if (ea < eb) return -1;
    if (eb < ea) return 1;
    if (A->GetAllDay() && !B->GetAllDay()) return -1;
    if (B->GetAllDay() && !A->GetAllDay()) return 1;
    return CompareTextNatural(A->Title(), B->Title());
}

// WorkStart and WorkEnd are fractions of a day, while FirstHour and LastHour are hours, where a
// negative value means not given. FromHour and ToHourIncl limit the hours; FirstHour and
// HoursCount describe the part that is laid out.
TReportHourRange CalendarHourRange(bool OnlyWorkTime, double WorkStart, double WorkEnd, int FirstHour,
                                   int LastHour) {
    TReportHourRange r;
    if (OnlyWorkTime) {
        // The end is inclusive, hence the minus one. Work from 0.375 to 0.75 is 9:00 to 18:00 and
        // gives the hours 9 to 17. Halves round to the even hour, so a start at 8:30 becomes 8 and
        // one at 9:30 becomes 10.
        r.FromHour = std::clamp(RoundHalfEven(WorkStart * 24), 0, 23);
        r.ToHourIncl = std::clamp(RoundHalfEven(WorkEnd * 24) - 1, 0, 23);
        // A work end before its start keeps at least the start's hour.
        if (r.ToHourIncl < r.FromHour) r.ToHourIncl = r.FromHour;
        r.FirstHour = r.FromHour >= 7 ? r.FromHour : 7;
    }
    // An hour passed by the caller overrides the one derived from the work time, so this must stay
    // after the block above.
    if (FirstHour >= 0) r.FirstHour = FirstHour > 22 ? 23 : FirstHour;
    // Without a last hour twelve rows are laid out. Otherwise both ends count: 8 to 19 gives 12
    // rows. A last hour before the first still leaves one row.
    if (LastHour < 0) r.HoursCount = 12;
    else r.HoursCount = std::max(1, (LastHour > 22 ? 23 : LastHour) - r.FirstHour + 1);
    return r;
}

QString ReportDateText(const QString& Picture, double Date) { return FormatDateTime(Picture, TDateTime(Date)); }

int TReportsDM::WeekDays() {
    const int n = Settings::Tasks::WeekViewDays.Get();
    return n < 1 ? 7 : std::min(n, 7);
}

int TReportsDM::MonthWeeks() { return CalMonthViewWeeks(); }

bool TReportsDM::IsDateVisible(double Date) const {
    // Bit 0 of the mask is Monday and bit 6 is Sunday, following the ISO weekday numbers 1 to 7.
    return (FVisibleDays >> (TDateTime(std::floor(Date)).ISODayOfWeek() - 1)) & 1;
}

// Turns a number of calendar days starting at FromDate into the number of them that are printed.
// Full weeks contribute the count of set mask bits, and the remaining days are tested singly. With
// Monday to Friday visible, 10 days from a Saturday give 5 for the week plus 1 for Saturday,
// Sunday and Monday, so 6.
int TReportsDM::RealToVisibleCount(int Count, double FromDate) const {
    if (Count <= 0) return 0;
    const int perWeek = __builtin_popcount(unsigned(FVisibleDays) & 127u);
    int result = (Count / 7) * perWeek;
    const double from = std::floor(FromDate);
    // The remaining days have the same weekdays as the first days after FromDate, so they can be
    // tested from there without skipping the full weeks.
    for (int i = 0; i < Count % 7; ++i)
        if (IsDateVisible(from + i)) ++result;
    return result;
}

int TReportsDM::VisibleToReal(int Index, double FromDate) const {
    return VisibleToRealIn(FVisibleDays, Index, FromDate);
}

int TReportsDM::VisibleDaysSetting() {
    // Only the seven weekday bits are kept. The result is never zero, so after TasksReport has
    // stored it VisibleToReal finds a day for every index.
    const int mask = Settings::Tasks::ShowOnlyWorkDays.Get() ? (Settings::Tasks::WorkDays.Get() & 127) : 127;
    return mask == 0 ? 127 : mask;
}

// Finds how many calendar days after FromDate the visible day with the zero-based Index lies. With
// Monday to Friday visible and a Monday as FromDate, index 4 gives 4 and index 5 gives 7, as the
// weekend is stepped over. Callers must handle the -1 of an empty mask: some stop their loop,
// others raise it to 0.
int TReportsDM::VisibleToRealIn(int Mask, int Index, double FromDate) {
    const double from = std::floor(FromDate);
    int seen = 0, empty = 0;
    for (int offset = 0;; ++offset) {
        if ((Mask >> (TDateTime(from + offset).ISODayOfWeek() - 1)) & 1) {
            empty = 0;
            if (++seen >= Index + 1) return offset;
        } else if (++empty > 7) {
            // No weekday is visible: nothing to map to.
            return -1;
        }
    }
}

// Builds what the day queries rest on: list indexes ordered by start, events by id, and the length
// of the longest event. With PrintOrder it first rearranges the view's own list, so list indexes
// taken before such a call are no longer valid.
void TReportsDM::IndexEvents(bool PrintOrder) {
    TTaskList* list = FTaskView ? &FTaskView->Tasks() : nullptr;
    if (!list) {
        FByStart.clear();
        FEventsById.clear();
        FIndexValid = true;
        return;
    }
    // Only another list or another count is noticed here. Code that changes the times or the order
    // of events in the same list must clear FIndexValid, as TasksReport does.
    const bool changed = !FIndexValid || FIndexedList != list || FIndexedCount != list->Count();
    if (PrintOrder && (!FPrintSorted || changed)) {
        // Sorted once, in place, as the week and month positions need it.
        std::vector<TTask*> order;
        order.reserve(size_t(list->Count()));
        for (qsizetype i = 0; i < list->Count(); ++i) order.push_back(list->Get(i));
        std::stable_sort(order.begin(), order.end(),
                         [](TTask* A, TTask* B) { return CompareTasksForPrint(A, B) < 0; });
        // Brings the list into the sorted order by exchanges, with the map holding where each
        // event is now. For a list C, A, B and the order A, B, C, the first step exchanges 0 and
        // 1, giving A, C, B, and the second exchanges 1 and 2.
        QHash<const TVexaItem*, qsizetype> at;
        for (qsizetype i = 0; i < list->Count(); ++i) at.insert(list->Get(i), i);
        for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
            const qsizetype j = at.value(order[size_t(i)]);
            if (j == i) continue;
            // Taken before the exchange, because afterwards slot i holds another event and the map
            // could not be corrected for the displaced one.
            TVexaItem* moved = list->Get(i);
            list->Exchange(i, j);
            at.insert(moved, j);
            at.insert(order[size_t(i)], i);
        }
        FPrintSorted = true;
    } else if (!changed) {
        return;
    }
    FByStart.clear();
    FEventsById.clear();
    FLongest = 0;
    FByStart.reserve(size_t(list->Count()));
    for (qsizetype i = 0; i < list->Count(); ++i) {
        TTask* t = list->Get(i);
        const double s = t->CalendarStartTime().Value();
        FByStart.push_back({s, int(i)});
        FEventsById.insert(t->idItem(), t);
        // EventsOfDay uses this length to bound its search, so it has to cover all events in the
        // index.
        FLongest = std::max(FLongest, t->CalendarEndTime().Value() - s);
    }
    std::stable_sort(FByStart.begin(), FByStart.end(),
                     [](const TStartEntry& A, const TStartEntry& B) { return A.Start < B.Start; });
    FIndexedList = list;
    FIndexedCount = list->Count();
    FIndexValid = true;
}

// Returns list indexes in ascending order, that is in the list's own order. The index is brought
// up to date without sorting the list, so a loop over the result can call this again without its
// indexes shifting.
std::vector<int> TReportsDM::EventsOfDay(double Day) {
    IndexEvents(false);
    std::vector<int> result;
    if (!FTaskView) return result;
    // Only events starting within the longest event's length before the
    // day can reach it.
    const double from = Day - FLongest - 1e-9, to = Day + 1;
    auto it = std::lower_bound(FByStart.begin(), FByStart.end(), from,
                               [](const TStartEntry& E, double V) { return E.Start < V; });
    TTaskList& list = FTaskView->Tasks();
    for (; it != FByStart.end() && it->Start < to; ++it)
        if (CalCovers(*list.Get(it->Index), Day)) result.push_back(it->Index);
    // The hits came in order of start. AssignPositions relies on list order, which after its
    // IndexEvents call is the print order.
    std::sort(result.begin(), result.end());
    return result;
}

bool TReportsDM::StillInView(qint64 idTask) const { return FEventsById.contains(idTask); }

// Returns -1 for an event that the last AssignPositions gave no row, which no position from 0 up
// can match.
int TReportsDM::TaskPosition(qint64 idTask) const { return FTaskRows.value(idTask, -1); }

// Gives each event one row for the whole period. Day by day, an event not yet placed takes the
// lowest row whose last holder no longer reaches that day. If A covers days 1 to 3, B day 2 and C
// day 4, then A gets row 0, B row 1 and C row 0 again. Days counts visible days, and each call
// discards the previous rows.
void TReportsDM::AssignPositions(double Start, int Days, bool AllDayOnly) {
    FTaskPositions.clear();
    FTaskRows.clear();
    // Must come before any list index is used, as it may reorder the list. It also runs without a
    // view, to empty the index.
    IndexEvents(true);
    if (!FTaskView) return;
    TTaskList& list = FTaskView->Tasks();
    // The last event given each row, as the search from the list's end finds it.
    std::vector<TTask*> rowLast;
    for (int i = 0; i < Days; ++i) {
        const int offset = VisibleToReal(i, Start);
        if (offset < 0) break;
        const double day = std::floor(Start) + offset;
        for (int index : EventsOfDay(day)) {
            TTask* t = list.Get(index);
            if (AllDayOnly && !t->GetAllDay() && !t->AsAllDay()) continue;
            // An event that was placed on an earlier day keeps its row, so it runs through its
            // days at one height.
            if (FTaskRows.contains(t->idItem())) continue;
            size_t row = 0;
            for (; row < rowLast.size(); ++row) {
                TTask* last = rowLast[row];
                if (!last || !StillInView(last->idItem())) break;
                const double s = last->CalendarStartTime().Value(), e = last->CalendarEndTime().Value();
                // An event ending exactly at this midnight frees its row, while one of zero length
                // at this midnight still holds it.
                if (!(e > day || (e == day && s == e))) break;
            }
            if (row == rowLast.size()) rowLast.push_back(nullptr);
            rowLast[row] = t;
            FTaskRows.insert(t->idItem(), int(row));
            // The line has the form id=row, and AllDayTask takes it apart at the equals sign. The
            // lines stand in the order in which the rows were given.
            FTaskPositions.append(QString::number(t->idItem()) + QLatin1Char('=') + QString::number(row));
        }
    }
}

void TReportsDM::SortWeekTasks(double WeekStart, bool AllDayOnly, int Days) {
    AssignPositions(WeekStart, Days, AllDayOnly);
}

void TReportsDM::SortMonthTasks(double MonthStart, int Days) { AssignPositions(MonthStart, Days, false); }

// Runs on each move of the Weeks cursor and assigns the all-day rows for the week just reached.
// AllDayTask reads these rows, so the all-day cells of a week can be read only after this move.
void TReportsDM::WeeksNext() {
    if (FTasksViewMode == 10) {
        SortWeekTasks(FStartDate + 7.0 * Weeks.RecNo(), true, 7);
        return;
    }
    const int n = WeekDays();
    const int offset = VisibleToReal(n * Weeks.RecNo(), FStartDate);
    const double start = FStartDate + std::max(0, offset);
    SortWeekTasks(start, true, RealToVisibleCount(n, start));
}

bool TReportsDM::MonthByMonths() const {
    // True when six weeks are shown and the 1st of a month falls within the first seven days. A
    // start on 29 January 2024 gives 4 February, day 4, so pages follow the months. A start on 8
    // January gives day 14, and pages follow blocks of weeks.
    return CalMonthViewWeeks() == 6 && CalDate(FStartDate + 6).day() <= 7;
}

// Works out the date under the cursors from their record numbers alone, so it is right at any
// moment, also within a cursor's move handler. Which cursors count depends on the view mode: Days
// takes part in all of them, the outer ones only where a form is nested.
double TReportsDM::CurrentDay() {
    const int days = Days.RecNo();
    // Counts from FStartDate. The weekday pattern repeats every seven days, so the offset also
    // fits a later block that begins on the same weekday.
    auto visible = [&](int Index) { return double(std::max(0, VisibleToReal(Index, FStartDate))); };
    switch (FTasksViewMode) {
    case -1: return std::floor(TDateTime::Today().Value()) + days - Settings::Today::TasksPreviewPrior.Get();
    case 1: return std::floor(FStartDate) + visible(WeekDays() * Weeks.RecNo() + days);
    case 2:
        if (MonthByMonths())
            return WeekStartDate(CalMonthStart(FStartDate + 7, Months.RecNo())).Value() + visible(days);
        return std::floor(FStartDate) + CalMonthViewWeeks() * 7.0 * Months.RecNo() + visible(days);
    case 3:
        // Pages and months form one running number: with 12 months a page, page 1 and month 2 are
        // 14 months on. Days are added directly, as this mode shows all weekdays.
        return WeekStartDate(CalMonthStart(FStartDate + 15, Years.RecNo() * CalYearMonths() + Months.RecNo()))
                   .Value() +
               days;
    case 10: return std::floor(FStartDate) + 7.0 * Weeks.RecNo() + days;
    default: return std::floor(FStartDate) + visible(days);
    }
}

void TReportsDM::DaysCheckEOF(bool& Eof) {
    int count = Days.RangeEndCount;
    // A count of -1 means that the length depends on the month. The sixth week is needed only if
    // the day 35 days after the grid's start is still in that month. With weeks from Monday,
    // September 2024 starts its grid on 26 August and reaches 30 September, so 42 days; June 2024
    // reaches 1 July, so 35.
    if (count == -1) {
        const double x = WeekStartDate(CalMonthStart(FStartDate + 7, Months.RecNo())).Value();
        count = CalDate(x + 35).month() == CalDate(x + 7).month() ? 42 : 35;
        // Hidden weekdays take no record, so 42 days with Monday to Friday visible become 30.
        count = RealToVisibleCount(count, FStartDate);
    }
    Eof = Days.RecNo() >= count;
}

// Refills the events of the day just reached, on the first record as well as on each next one.
// DayTasks runs over this list, so Days has to be moved before DayTasks is started.
void TReportsDM::DaysNext() {
    FDayTasks.clear();
    if (!FTaskView) return;
    const double d = CurrentDay();
    // In the day and week grids the events come from the layout in its own order. Row i here is
    // then draw info i, which DayTasksGetValue relies on when it adds the geometry.
    if ((FTasksViewMode == 0 || FTasksViewMode == 1) && FVisualTasks) {
        const int n = FVisualTasks->GetTaskDrawInfoCount(TDateTime(d));
        for (int i = 0; i < n; ++i) FDayTasks.append(FVisualTasks->GetTaskDrawInfo(TDateTime(d), i)->Task);
        return;
    }
    TTaskList& list = FTaskView->Tasks();
    for (int index : EventsOfDay(d)) FDayTasks.append(list.Get(index));
}

void TReportsDM::DaysGetValue(const QString& Name, QVariant& Value) {
    const QString n = Name.toLower();
    const int prior = Settings::Today::TasksPreviewPrior.Get();
    if (n == QLatin1String("day")) {
        Value = QDateTime(CalDate(CurrentDay()), QTime(0, 0));
    } else if (n == QLatin1String("dayno")) {
        // Counts from today: 0 is today and days before it are negative, as the preview begins
        // prior days earlier.
        Value = Days.RecNo() - prior;
    } else if (n == QLatin1String("alternative")) {
        QString text;
        if (Settings::Tasks::AlternativeCalendar.Get() == 1) {
            try {
                ChineseLunarDates().OnGetChineseLunarDate(nullptr, TDateTime(CurrentDay()), text);
            } catch (const std::exception&) {
                text.clear(); // the table is missing: no alternative dates
            }
        }
        Value = text;
    } else if (n == QLatin1String("date")) {
        const int k = Days.RecNo() - prior;
        // Yesterday and today get their own words, and the other days the full weekday name.
        if (k == -1) Value = GetLangStr(2204);
        else if (k == 0) Value = GetLangStr(803);
        else Value = ReportDateText(QStringLiteral("dddd"), std::floor(TDateTime::Today().Value()) + k);
    }
}

void TReportsDM::WeeksGetValue(const QString& Name, QVariant& Value) {
    const QString n = Name.toLower();
    const int row = Weeks.RecNo();
    const double start = std::floor(FStartDate);
    if (FTasksViewMode == 10) {
        if (n == QLatin1String("firstday")) Value = start + 7.0 * row;
        else if (n == QLatin1String("lastday")) Value = start + 7.0 * row + 6;
        return;
    }
    const int w = WeekDays();
    // With five days a week, Monday to Friday visible and a Monday start, row 1 has the indexes 5
    // to 9. They lie 7 and 11 days after the start, the next Monday and Friday.
    if (n == QLatin1String("firstday")) Value = start + std::max(0, VisibleToReal(w * row, FStartDate));
    else if (n == QLatin1String("lastday")) Value = start + std::max(0, VisibleToReal(w * (row + 1) - 1, FStartDate));
}

void TReportsDM::MonthsGetValue(const QString& Name, QVariant& Value) {
    const QString n = Name.toLower();
    const int row = Months.RecNo();
    const int m = CalYearMonths();
    const double month = CalMonthStart(FStartDate + 15, Years.RecNo() * m + row);
    if (n == QLatin1String("mname")) {
        const QDate d = CalDate(month);
        QString text = FormatSettings()->ShortMonthNames.value(d.month() - 1).toUpper();
        // The last day of the page's last month. The year is added to the first month only if the
        // page runs into another year, and to each later January. Twelve months from April 2024
        // show 2024 under April and 2025 under January; twelve from January show no year.
        const double pageLast = CalMonthStart(month, m) - 1;
        if ((row == 0 && d.year() != CalDate(pageLast).year()) || (row > 0 && d.month() == 1))
            text += QStringLiteral("\r\n") + QString::number(d.year());
        Value = text;
    } else if (n == QLatin1String("firstdayy")) {
        Value = QDateTime(CalDate(WeekStartDate(month).Value()), QTime(0, 0));
    } else if (n == QLatin1String("firstday")) {
        // Where pages follow the months, the grid begins with the week that holds the 1st.
        // Otherwise each page starts a fixed number of weeks after the last: with 4 weeks, row 2
        // is 56 days after the start.
        if (FTasksViewMode != 2 || MonthByMonths())
            Value = QDateTime(CalDate(WeekStartDate(CalMonthStart(FStartDate + 7, row)).Value()), QTime(0, 0));
        else
            Value = std::floor(FStartDate) + CalMonthViewWeeks() * 7.0 * row;
    }
}

void TReportsDM::YearsGetValue(const QString& Name, QVariant& Value) {
    const QString n = Name.toLower();
    const int m = CalYearMonths();
    const double first = CalMonthStart(FStartDate, m * Years.RecNo());
    if (n == QLatin1String("firstday")) {
        Value = first;
    } else if (n == QLatin1String("yeartext")) {
        // Compares the years of the page's first and last month. Twelve months from April 2024
        // give 24 - 25, while a page within one year gives 2024. Two digits are kept, so 2009
        // appears as 09.
        const int y1 = CalDate(first + 15).year();
        const int y2 = CalDate(CalMonthStart(first + 15, m - 1)).year();
        if (y1 == y2) Value = QString::asprintf("%.4d", y1);
        else
            Value = QString::asprintf("%.2d", y1 % 100) + QStringLiteral(" - ") + QString::asprintf("%.2d", y2 % 100);
    }
}

void TReportsDM::DayTasksGetValue(const QString& Name, QVariant& Value) {
    // Answered before the row is checked, as this setting does not depend on an event.
    if (Name.compare(QLatin1String("DontStrike"), Qt::CaseInsensitive) == 0) {
        Value = int(Settings::Tasks::DontStrike.Get());
        return;
    }
    const int row = DayTasks.RecNo();
    if (row < 0 || row >= FDayTasks.size()) return;
    // The event's own fields come first. In the day and week grids the layout names below then set
    // or replace the value.
    EventFieldValue(FDayTasks.at(row), Name, Value);
    if ((FTasksViewMode != 0 && FTasksViewMode != 1) || !FVisualTasks) return;
    const QString n = Name.toLower();
    const TDateTime d(CurrentDay());
    if (row >= FVisualTasks->GetTaskDrawInfoCount(d)) return;
    const TTaskDrawInfo* info = FVisualTasks->GetTaskDrawInfo(d, row);
    if (n == QLatin1String("startline")) Value = info->StartLine;
    else if (n == QLatin1String("startoffset")) Value = info->StartOffset;
    else if (n == QLatin1String("endline")) Value = info->EndLine + 1;
    else if (n == QLatin1String("endoffset")) Value = info->EndOffset;
    else if (n == QLatin1String("level")) Value = info->Level;
    else if (n == QLatin1String("maxlevel")) Value = info->MaxLevel;
    else if (n == QLatin1String("timestr")) Value = info->TimeStr;
}

// Finds the event for the current day and the row given by the AllDayTasks cursor, or null when
// that cell is empty. The day view asks the layout. Other modes search the id=row lines from the
// end, as a row can be used by several events in turn, and take one that overlaps the day.
TTask* TReportsDM::AllDayTask() {
    if (!FTaskView || !FVisualTasks) return nullptr;
    const double d = CurrentDay();
    const int row = AllDayTasks.RecNo();
    if (FTasksViewMode == 0) return FVisualTasks->GetAllDay(TDateTime(d), row);
    for (qsizetype i = FTaskPositions.size() - 1; i >= 0; --i) {
        const QString& line = FTaskPositions.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (QStringView(line).mid(eq + 1).toInt() != row) continue;
        TTask* t = FEventsById.value(QStringView(line).left(eq).toLongLong());
        if (t && t->CalendarEndTime().Value() > d && t->CalendarStartTime().Value() < d + 1) return t;
    }
    return nullptr;
}

void TReportsDM::AllDayTasksGetValue(const QString& Name, QVariant& Value) {
    if (Name.compare(QLatin1String("RecordCount"), Qt::CaseInsensitive) == 0) {
        Value = AllDayCount();
        return;
    }
    if (TTask* t = AllDayTask()) EventFieldValue(t, Name, Value);
}

// In the week grid this is the largest count of any day in the week, so all its columns have the
// same number of rows and shorter days end in empty cells. Other modes count the current day only.
// The AllDayTasks end test calls this at each step.
int TReportsDM::AllDayCount() {
    if (!FVisualTasks) return 0;
    if (FTasksViewMode == 1) {
        const int n = WeekDays();
        int most = 0;
        const int base = n * Weeks.RecNo();
        for (int i = 0; i < RealToVisibleCount(n, FStartDate); ++i) {
            const int offset = VisibleToReal(base + i, FStartDate);
            if (offset < 0) break;
            most = std::max(most, FVisualTasks->GetAllDayCount(TDateTime(std::floor(FStartDate) + offset)));
        }
        return most;
    }
    return FVisualTasks->GetAllDayCount(TDateTime(CurrentDay()));
}

void TReportsDM::NotTimeTasksGetValue(const QString& Name, QVariant& Value) {
    if (Name.compare(QLatin1String("RecordCount"), Qt::CaseInsensitive) == 0) {
        Value = NotTimeCount();
        return;
    }
    if (!FVisualTasks) return;
    if (TTask* t = FVisualTasks->GetNotTime(TDateTime(CurrentDay()), NotTimeTasks.RecNo())) EventFieldValue(t, Name, Value);
}

// Follows the same rule as AllDayCount: the fullest day sets the number of rows for the whole
// week.
int TReportsDM::NotTimeCount() {
    if (!FVisualTasks) return 0;
    if (FTasksViewMode == 1) {
        const int n = WeekDays();
        int most = 0;
        for (int i = 0; i < n; ++i) {
            const int offset = VisibleToReal(n * Weeks.RecNo() + i, FStartDate);
            if (offset < 0) break;
            most = std::max(most, FVisualTasks->GetNotTimeCount(TDateTime(std::floor(FStartDate) + offset)));
        }
        return most;
    }
    return FVisualTasks->GetNotTimeCount(TDateTime(CurrentDay()));
}

void TReportsDM::ReportGetValue(const QString& VarName, QVariant& Value) {
    const QString n = VarName.toLower();
    if (n == QLatin1String("firstdayofweek")) Value = FirstDay();
    else if (n == QLatin1String("tasksmonthviewweeks")) Value = FTasksViewMode == 2 ? CalMonthViewWeeks() : 6;
    else if (n == QLatin1String("tasksweekviewdays")) {
        if (FTasksViewMode == 0) Value = 1;
        else if (FTasksViewMode == 1) Value = WeekDays();
        else Value = RealToVisibleCount(7, FStartDate);
    } else if (n == QLatin1String("workdays")) Value = Settings::Tasks::WorkDays.Get();
    else if (n == QLatin1String("shorttimeformat")) Value = FormatSettings()->ShortTimeFormat;
    else if (n == QLatin1String("shortestdateformat"))
        Value = FormatSettings()->ShortDateFormat.startsWith(QLatin1Char('d'), Qt::CaseInsensitive)
                    ? QStringLiteral("d MMM")
                    : QStringLiteral("MMM d");
}

namespace {

// Walks the whole text, going into table cells by calling itself, and changes only pictures tagged
// as check boxes. They are centred on the line and given a little room on both sides.
void AlignCheckBoxes(TRVBody& Body) {
    for (auto block = Body.rbegin(); block != Body.rend(); ++block) {
        if (block->IsTable) {
            if (block->Table)
                for (TRVCellData& cell : block->Table->Cells) AlignCheckBoxes(cell.Body);
            continue;
        }
        for (auto item = block->Para.Items.rbegin(); item != block->Para.Items.rend(); ++item)
            if (item->Tag == QLatin1String("CHECKED") || item->Tag == QLatin1String("UNCHECKED")) {
                item->Picture.VAlign = rvvaAbsMiddle;
                item->Picture.SpacingH = 5;
                item->Picture.SpacingV = 1;
            }
    }
}

} // namespace

void AlignCheckBoxItems(TRVContent& Content) {
    AlignCheckBoxes(Content.Body);
}

QString TReportsDM::FunctionDeclaration(const QString& Name) {
    static const char* const declarations[] = {
        "function GetRVText(RichView: TfrxRichView): String",
        "function CalcRVHeight(RichView: TfrxRichView): Extended",
        "function CheckForCheckboxes(RichView: TfrxRichView): Boolean",
        "function TaskCount(Date: TDateTime): Integer",
        "function IsHoliday(Date: TDateTime): Boolean",
        "function DayByIndex(Index: Integer): TDateTime",
        "function SortWeekTasks(WeekStart: TDateTime): Boolean",
        "function SortMonthTasks(MonthStart: TDateTime; DaysCount: Integer): Boolean",
        "function FindTaskAtPos(Pos: Integer): Boolean;",
        "function RealToVisibleCount(Count: Integer; FromDate: TDateTime): Integer;",
    };
    for (const char* d : declarations) {
        const QString text = QString::fromLatin1(d);
        // The name lies between the nine characters of the leading word with its space and the
        // opening bracket, so new entries must keep that form. ReportUserFunction compares the
        // lower-case name and needs a matching branch.
        const QString name = text.mid(9, text.indexOf(QLatin1Char('(')) - 9);
        if (name.compare(Name, Qt::CaseInsensitive) == 0) return text;
    }
    return QString();
}

void TReportsDM::RegisterFunctions(TfrxReport& Report, const QStringList& Names) {
    for (const QString& name : Names) {
        const QString declaration = FunctionDeclaration(name);
        // Unknown names are passed over, and a declaration the report already has is not added
        // twice, so repeated calls do no harm.
        if (!declaration.isEmpty() && !Report.Functions.contains(declaration)) Report.Functions.append(declaration);
    }
    // The handler keeps a pointer to this object, which must therefore outlive the report's use of
    // its functions.
    Report.OnUserFunction = [this](const QString& Name, const QVariantList& Params) {
        return ReportUserFunction(Name, Params);
    };
}

namespace {

// A date can arrive as a date and time, a date, or a plain serial number, because the datasets
// hand out both kinds: day is a date and time, while the firstday of a week is a number.
double CalArgDate(const QVariant& Value) {
    if (Value.typeId() == QMetaType::QDateTime) return TDateTime::FromQDateTime(Value.toDateTime()).Value();
    if (Value.typeId() == QMetaType::QDate) return TDateTime::FromQDate(Value.toDate()).Value();
    return Value.toDouble();
}

TfrxRichView* CalArgRich(const QVariant& Value) {
    // The cast is unchecked, so the argument must be a pointer to a TfrxRichView stored as void*.
    // A missing argument gives null, which the callers test for.
    return static_cast<TfrxRichView*>(Value.value<void*>());
}

// The rich-text object's document, laid out at its width.
std::unique_ptr<TRVDocument> CalRichDocument(const TfrxRichView& Rich) {
    auto doc = std::make_unique<TRVDocument>();
    TRVContent content;
    // Text that does not begin as RTF, or that can't be read as RTF, is taken as plain UTF-8.
    if (Rich.RichText.startsWith("{\\rtf") && RVLoadRtf(Rich.RichText, content)) doc->FromContent(std::move(content));
    else doc->Document()->setPlainText(QString::fromUtf8(Rich.RichText));
    // Qt gives a document a margin of its own. It is removed because the gaps are already counted
    // here in the width and in CalcRVHeight.
    doc->Document()->setDocumentMargin(0);
    // A width of 200 with a gap of 2 leaves 196 for the text. The lower limit of 1 keeps the width
    // positive, as Qt does not wrap lines for a negative one.
    doc->Document()->setTextWidth(std::max(1.0, Rich.Width - 2 * Rich.GapX));
    return doc;
}

} // namespace

QVariant TReportsDM::ReportUserFunction(const QString& MethodName, const QVariantList& Params) {
    const QString n = MethodName.toLower();
    // A missing parameter becomes an empty variant, which later reads as 0 or a null pointer
    // instead of going past the end of the list.
    auto arg = [&](int I) { return I < Params.size() ? Params.at(I) : QVariant(); };
    if (n == QLatin1String("getrvtext")) {
        TfrxRichView* rich = CalArgRich(arg(0));
        return rich ? CalRichDocument(*rich)->Document()->toPlainText() : QString();
    }
    if (n == QLatin1String("calcrvheight")) {
        TfrxRichView* rich = CalArgRich(arg(0));
        if (!rich) return 0.0;
        return CalRichDocument(*rich)->Document()->documentLayout()->documentSize().height() + 2 * rich->GapY;
    }
    if (n == QLatin1String("checkforcheckboxes")) {
        // Rewrites the object's own text with the aligned check boxes, so it has to run before the
        // object is measured or drawn. Plain text and RTF that can't be read stay as they are.
        if (TfrxRichView* rich = CalArgRich(arg(0)); rich && rich->RichText.startsWith("{\\rtf")) {
            TRVContent content;
            if (RVLoadRtf(rich->RichText, content)) {
                AlignCheckBoxItems(content);
                rich->RichText = RVSaveRtf(content);
            }
        }
        return true;
    }
    if (n == QLatin1String("taskcount") || n == QLatin1String("isholiday")) {
        bool holiday = false;
        int count = 0;
        // One call yields both the count and the holiday flag, and the function name decides which
        // is returned. Without a view they stay 0 and false.
        if (FTaskView) count = GetDaySummary(FTaskView->Tasks().DB(), TDateTime(std::floor(CalArgDate(arg(0)))), holiday);
        return n == QLatin1String("taskcount") ? QVariant(count) : QVariant(holiday);
    }
    if (n == QLatin1String("daybyindex")) {
        // Only the week grid uses the argument, as a day within the current week. The other modes
        // answer for the record at which Days stands.
        const int index = FTasksViewMode == 1 ? WeekDays() * Weeks.RecNo() + arg(0).toInt() : Days.RecNo();
        return std::floor(FStartDate) + std::max(0, VisibleToReal(index, FStartDate));
    }
    if (n == QLatin1String("sortweektasks")) {
        SortWeekTasks(CalArgDate(arg(0)), false, 7);
        return true;
    }
    if (n == QLatin1String("sortmonthtasks")) {
        SortMonthTasks(CalArgDate(arg(0)), arg(1).toInt());
        return true;
    }
    if (n == QLatin1String("findtaskatpos")) {
        const int pos = arg(0).toInt();
        // Moves the DayTasks cursor itself and leaves it on the event found, so the form's next
        // field reads belong to that event. The rows must have been assigned before by one of the
        // sort functions.
        for (DayTasks.First(); !DayTasks.Eof(); DayTasks.Next()) {
            TVexaItem* item = FDayTasks.value(DayTasks.RecNo());
            if (item && TaskPosition(item->idItem()) == pos) return true;
        }
        return false;
    }
    if (n == QLatin1String("realtovisiblecount")) return RealToVisibleCount(arg(0).toInt(), CalArgDate(arg(1)));
    return QVariant();
}

// Connects the cursors to the methods above. Days, DayTasks and the two row sets end by a test,
// since their length changes with the outer cursors, while Weeks, Months and Years run for a
// count. Only Days and Weeks need work on a move; the values of Months and Years follow from their
// record numbers.
void TReportsDM::SetUpCalendarDataSets() {
    FVisualTasks = std::make_unique<TVisualTaskList>();
    Days.RangeEnd = TfrxUserDataSet::reEOF;
    Days.OnCheckEOF = [this](bool& Eof) { DaysCheckEOF(Eof); };
    Days.OnFirst = Days.OnNext = [this] { DaysNext(); };
    Days.OnGetValue = [this](const QString& Name, QVariant& Value) { DaysGetValue(Name, Value); };
    Weeks.RangeEnd = TfrxUserDataSet::reCount;
    Weeks.OnFirst = Weeks.OnNext = [this] { WeeksNext(); };
    Weeks.OnGetValue = [this](const QString& Name, QVariant& Value) { WeeksGetValue(Name, Value); };
    Months.RangeEnd = TfrxUserDataSet::reCount;
    Months.OnGetValue = [this](const QString& Name, QVariant& Value) { MonthsGetValue(Name, Value); };
    Years.RangeEnd = TfrxUserDataSet::reCount;
    Years.OnGetValue = [this](const QString& Name, QVariant& Value) { YearsGetValue(Name, Value); };
    DayTasks.RangeEnd = TfrxUserDataSet::reEOF;
    DayTasks.OnCheckEOF = [this](bool& Eof) { Eof = DayTasks.RecNo() >= FDayTasks.size(); };
    DayTasks.OnGetValue = [this](const QString& Name, QVariant& Value) { DayTasksGetValue(Name, Value); };
    AllDayTasks.RangeEnd = TfrxUserDataSet::reEOF;
    AllDayTasks.OnCheckEOF = [this](bool& Eof) { Eof = AllDayTasks.RecNo() >= AllDayCount(); };
    AllDayTasks.OnGetValue = [this](const QString& Name, QVariant& Value) { AllDayTasksGetValue(Name, Value); };
    NotTimeTasks.RangeEnd = TfrxUserDataSet::reEOF;
    NotTimeTasks.OnCheckEOF = [this](bool& Eof) { Eof = NotTimeTasks.RecNo() >= NotTimeCount(); };
    NotTimeTasks.OnGetValue = [this](const QString& Name, QVariant& Value) { NotTimeTasksGetValue(Name, Value); };
}

// Prepares the shared state and then calls the builder for the view. The order matters: sorting
// and clearing come first, then hours and visible days, then the layout and the mode, because the
// dataset handlers read all of these as soon as a form is run.
void TReportsDM::TasksReport(TfrxReport& Report, TTaskView& View, double FromDate, double ToDate, int ViewMode,
                             int FirstHour, int LastHour, TReportStyle Style) {
    const bool calendarForm = ViewMode == 0 || ViewMode == 1 || ViewMode == 2 || ViewMode == 3 || ViewMode == 10;
    if (calendarForm) View.SetSortField(204);
    View.Sort();
    if (!Settings::Tasks::PrintEmptyFields.Get()) View.HideEmptyFields();
    // Only the pointer is kept, so the view must live as long as the datasets are read.
    FTaskView = &View;
    // The sort above may have changed the order in a list with the same address and count, which
    // IndexEvents would not notice by itself.
    FIndexValid = FPrintSorted = false;
    FTaskPositions.clear();
    FTaskRows.clear();
    FDayTasks.clear();

    const TReportHourRange hours =
        CalendarHourRange(Settings::Tasks::ShowOnlyWorkTime.Get(), Settings::Tasks::WorkStart.Get(),
                          Settings::Tasks::WorkEnd.Get(), FirstHour, LastHour);
    FFromHour = quint8(hours.FromHour);
    FToHourIncl = quint8(hours.ToHourIncl);
    FFirstHour = quint8(hours.FirstHour);
    FHoursCount = quint8(hours.HoursCount);
    // No work day chosen: every day prints rather than none.
    FVisibleDays = VisibleDaysSetting();

    FVisualTasks = std::make_unique<TVisualTaskList>();
    FVisualTasks->SetFromHour(FFromHour);
    FVisualTasks->SetToHourIncl(FToHourIncl);
    FVisualTasks->SetFirstHour(FFirstHour);
    FVisualTasks->SetHoursCount(FHoursCount);
    FVisualTasks->SetTasks(&View.Tasks());
    // The layout may have kept the hours consistent in its own way.
    FFirstHour = FVisualTasks->FirstHour();
    FHoursCount = FVisualTasks->HoursCount();

    FTasksViewMode = ViewMode;
    // An end before the start is raised to the start, so the builders get whole days with from not
    // after to.
    const double from = std::floor(FromDate), to = std::floor(std::max(FromDate, ToDate));
    switch (ViewMode) {
    case 0: DayReport(Report, from, to, Style); break;
    case 1: WeekGridReport(Report, from, to, Style); break;
    case 2: MonthReport(Report, from, to, Style); break;
    case 3: YearReport(Report, from, to, Style); break;
    case 4: EventListReport(Report, View, Style); break;
    case 10: WeekBlocksReport(Report, from, to, Style); break;
    default: break;
    }
    // The event list, mode 4, gets no page stamps here, and an organizer style changes them only
    // for the other modes.
    const bool organizer = ViewMode != 4 && (Style == rsOrganizerA5 || Style == rsOrganizerClassic);
    if (ViewMode != 4)
        AddPageStamps(Report, organizer, Settings::Tasks::PrintDate.Get(), Settings::Tasks::PrintPageNum.Get());
}
