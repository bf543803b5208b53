// The calendar window's view modes and navigation: the mode switch, the
// current date and the positioning of the planners on it, the navigation
// keys, Today and Go to date, the list period and the duration bar, the
// navigation caption, the span menus and the month navigator.
#include "modules/calendar/TasksForm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UIValues.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/calendar/ItemsCompletion.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/YearPlanner.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/CalendarFrameHook.h"
#include "ui/foundation/forms/GoToDlg.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

using namespace TasksModule;

namespace {

TDateTime NavDay(TDateTime Value) {
    return TDateTime(std::floor(Value.Value()));
}

// The user's first weekday, counted from 0 for Monday to 6 for Sunday. The clamp matters to the
// week arithmetic: with 7 added, a value within 0 to 6 keeps the left side of the modulo from
// going negative.
int NavFirstDay() {
    return std::clamp(Settings::Tasks::FirstDay.Get(), 0, 6);
}

// The first day of the user's week on or before Date.
TDateTime NavWeekStart(TDateTime Date) {
    // Counts the days since the week began. With Sunday as first day (6) and a Wednesday (ISO day
    // 3), 3 - 1 - 6 + 7 = 3, so the week started three days earlier.
    const int offset = (Date.ISODayOfWeek() - 1 - NavFirstDay() + 7) % 7;
    return NavDay(Date) - offset;
}

// Moves by calendar months and keeps the time of day. QDate cuts the day to the length of the
// target month, so 31 January plus one month is the last day of February, and going back from
// there does not return to the 31st.
TDateTime NavAddMonths(TDateTime Date, int N) {
    const QDate d = Date.ToQDate().addMonths(N);
    return TDateTime::FromQDate(d) + Date.TimePart();
}

// The result is midnight on the 1st, so two dates lie in the same month and year exactly when
// their month starts are equal. Comparing NavMonthOf alone would ignore the year.
TDateTime NavMonthStart(TDateTime Date) {
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return TDateTime::EncodeDate(y, m, 1);
}

int NavMonthOf(TDateTime Date) {
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return m;
}

int NavYearOf(TDateTime Date) {
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return y;
}

// Formats with the system locale, so month names come out in the system's language.
QString NavFormat(TDateTime Date, const QString& Format) {
    return QLocale::system().toString(Date.ToQDate(), Format);
}

IMainWindow* NavMainForm() {
    return ShellMainWindow();
}

// The planner's navigate type lasts for one key's date change.
struct TNavigateScope {
    TSPBasePlanner* Planner;
    // P must not be null and must outlive the scope. The end of the scope sets sntNone and does
    // not restore an earlier type, so an inner scope would end the outer one's effect on the same
    // planner.
    TNavigateScope(TSPBasePlanner* P, TSPNavigateType Type) : Planner(P) { Planner->NavigateType = Type; }
    ~TNavigateScope() { Planner->NavigateType = sntNone; }
};


// Scrolls the year view so that Date's month is shown: a date before the
// first shown month starts the view there, one past the last ends it there.
void NavBringIntoYearView(TSPYearPlanner& Planner, TDateTime Date) {
    // The view covers the half-open range from the first day of its start month to the same day
    // this many months later.
    const int months = Settings::Tasks::YearViewMonths.Get();
    const TDateTime first = TDateTime::EncodeDate(Planner.Year(), Planner.StartMonth(), 1);
    if (Date < first) {
        Planner.SetYear(NavYearOf(Date));
        Planner.SetStartMonth(NavMonthOf(Date));
    } else if (Date >= NavAddMonths(first, months)) {
        // Makes Date's month the last one shown. With 12 months from January 2024 and a date in
        // March 2025, the view goes back 11 months from March and starts in April 2024.
        const TDateTime start = NavAddMonths(NavMonthStart(Date), -(months - 1));
        Planner.SetYear(NavYearOf(start));
        Planner.SetStartMonth(NavMonthOf(start));
    }
}

} // namespace

// ---- View modes -----------------------------------------------------------------------

int TTasksForm::WeekDayIndex(TDateTime Date) {
    // Position of Date in the user's week, from 1 on the first day to 7 on the last. With Monday
    // as first day a Wednesday gives 3. Callers that need a column subtract 1.
    return (Date.ISODayOfWeek() - 1 - NavFirstDay() + 7) % 7 + 1;
}

// Steps N of the days the active planner shows, negative N going back, and keeps the time of day.
// The planner turns the count of visible days into real days. Without a planner, or with none of
// the seven weekday bits set, it falls back to plain calendar days.
TDateTime TTasksForm::AddVisibleDays(TDateTime Date, int N) const {
    if (N == 0 || !FActivePlanner || (FActivePlanner->VisibleDays() & 127) == 0) return Date + N;
    const int offset = FActivePlanner->VisibleToReal(Date, N);
    return Date + offset;
}

// Makes the planner for Mode the active one. Modes 0 and 1 share the day planner and differ in day
// count, view mode and time scale; a mode without a planner, such as 4 or 5, leaves FActivePlanner
// null and brings up the table page.
void TTasksForm::ActivatePlanner(int Mode) {
    TSPBasePlanner* next = nullptr;
    switch (Mode) {
    case 0:
    case 1: next = DayViewDP; break;
    case 2: next = MonthViewMP; break;
    case 3: next = YearViewYP; break;
    case 10: next = WeekViewWP; break;
    default: next = nullptr; break;
    }
    // The old planner lets go of the source before it is cleared and handed on, so two planners
    // are not attached at once. Between modes 0 and 1 the planner stays the same and this step is
    // skipped.
    if (FActivePlanner && FActivePlanner != next) {
        FActivePlanner->CancelEdit();
        FActivePlanner->SetSource(nullptr);
        TasksSource->Clear();
    }
    FActivePlanner = next;
    if (Mode == 1) {
        DayViewDP->CancelEdit();
        DayViewDP->SetDayCount(Settings::Tasks::WeekViewDays.Get());
        DayViewDP->SetViewMode(vmDays);
        // Each of the two modes has its own remembered scale, because the single planner can hold
        // just one at a time.
        DayViewDP->SetTimeScale(TSPTimeScale(FWeekViewTimeScale));
    } else if (Mode == 0) {
        DayViewDP->SetViewMode(vmOneDay);
        DayViewDP->SetTimeScale(TSPTimeScale(FDayViewTimeScale));
    }
    ViewStack->setCurrentWidget(next ? static_cast<QWidget*>(next) : TableSubPan);
    // The source is attached last, once the day count, view mode and scale are in place.
    if (next) next->SetSource(TasksSource);
}

// FilterType 0 means no filter, 1 a duration counted from today, 2 a from-to range. The filter
// panels belong to the list; the planners show the navigation panel instead.
void TTasksForm::UpdateSearchBar() {
    const int filter = Settings::Tasks::FilterType.Get();
    const bool list = FTasksViewMode == 4;
    SearchBar->setVisible(!(list && filter == 0));
    NavPan->setVisible(!list);
    DuraPan->setVisible(list && filter == 1);
    FromPan->setVisible(list && filter == 2);
    ToPan->setVisible(list && filter == 2);
}

// Switches the view, or applies changed settings again when Value is already the current mode.
// Modes 0 and 1 are the day planner, 2 the month, 3 the year, 10 the week and 4 the list. Mode 5
// is a request for the list of one day: it becomes 4 before the method ends, so later code finds 4
// in FTasksViewMode.
void TTasksForm::SetTasksViewMode(int Value) {
    const int current = FTasksViewMode;
    const bool intoMonth = Value == 2 && current != 2;
    const int weeks = Settings::Tasks::MonthViewWeeks.Get();
    // Six weeks hold any month whole: at most 6 days before the 1st plus 31 days make 37, within
    // 42. With that span the month view pages by calendar month, otherwise by its number of weeks.
    FByMonth = Value == 2 && weeks == 6;
    {
        // Shows the month from its first week if the current date is still visible then. With two
        // weeks, Monday as first day and 20 May 2024, the weeks from 29 April end before 13 May,
        // so the planner is set to the 20th itself.
        const TDateTime month = NavMonthStart(CurrentDate);
        if (CurrentDate < NavWeekStart(month) + weeks * 7) MonthViewMP->SetDate(month);
        else MonthViewMP->SetDate(CurrentDate);
    }
    int mode = Value;
    if (Value != current) {
        FPreviewLoaded = false;
        // Tells ShowCurrentDate, called further down, to line a several-day view up with the start
        // of the week.
        FSetFirstDay = sfdWeekStart;
        // Going from the month to the list starts with the current month as the period. Remembered
        // table dates, if that setting is on, replace it below.
        if (current == 2 && Value == 4) {
            PeriodStart = NavMonthStart(CurrentDate);
            PeriodEnd = NavAddMonths(PeriodStart, 1);
        }
        // The scale of the mode being left has to be saved before ActivatePlanner, which sets the
        // shared planner to the new mode's scale.
        if (current == 0) FDayViewTimeScale = int(DayViewDP->TimeScale());
        else if (current == 1) FWeekViewTimeScale = int(DayViewDP->TimeScale());
        FTasksViewMode = Value;
        // List modes are not recorded, so that GoToItemMIClick has a planner view to return to.
        if (Value != 4 && Value != 5) Settings::Tasks::LastPlannerView.Set(Value);
        ActivatePlanner(Value);
        if (Value == 5) {
            // The caller has put the wanted day into PeriodStart beforehand. It is widened to the
            // whole day, with PeriodEnd as the excluded midnight after it.
            Settings::Tasks::FilterType.Set(2);
            FTasksViewMode = mode = 4;
            PeriodStart = NavDay(PeriodStart);
            PeriodEnd = PeriodStart + 1;
        } else if (Value == 4 && Settings::Tasks::RemembTableDates.Get()) {
            PeriodStart = Settings::Tasks::TableStartDate.Get();
            PeriodEnd = Settings::Tasks::TableEndDate.Get();
        }
        if (mode == 4) {
            DataOutdated = true;
        } else if (TasksSource->Count() > 0) {
            // ActivatePlanner clears the source when it leaves a planner for another view. Items
            // can still be there when the planner stays the same, as between modes 0 and 1, and
            // they belong to the former span.
            DataOutdated = true;
        }
    }
    // The comparison uses FTasksViewMode and not Value, so a request for mode 5 ticks the action
    // of the list.
    for (auto it = ViewActions.constBegin(); it != ViewActions.constEnd(); ++it)
        it.value()->setChecked(it.key() == FTasksViewMode);
    UpdateSearchBar();
    ShowCurrentDate();
    // The planner has been positioned by now. If this reads the period at once it clears
    // DataOutdated, and the refresh two steps below is not started; otherwise LoadItems works with
    // what there is and the refresh brings the rest.
    ReadFirstPeriod();
    LoadItems(false, false, QString(), true);
    if (DataOutdated && isVisible()) StartRefresh();
    if (FTasksViewMode == 4) UpdateLayout();
    // Moves the month to today's week just on entering the month view, not when the mode is
    // applied again.
    if (intoMonth) CheckMoveToday();
}

// Reads the first period directly in the calling thread, so the view opens with its items. It
// works once: later calls, current data, a missing view or a list that already has items end it at
// once, and SetTasksViewMode then relies on its refresh.
void TTasksForm::ReadFirstPeriod() {
    if (FPeriodRead || !DataOutdated || !FView || Tasks().Count() > 0) return;
    // The list view without a period reads everything: a thread keeps that.
    if (FTasksViewMode == 4 && Settings::Tasks::FilterType.Get() == 0) return;
    // Works out PeriodStart and PeriodEnd from the duration settings. The argument true stops it
    // from starting a thread for a period that is about to be read here.
    if (FTasksViewMode == 4 && Settings::Tasks::FilterType.Get() == 1) ApplyDurationFilter(true);
    // A start of zero means that no period has been set.
    if (PeriodStart.Value() == 0) return;
    TTaskList& list = Tasks();
    // What a refresh of the period reads (its events and to-dos), taken in
    // as its result is, so that the items are made the same way.
    const std::unique_ptr<TTaskList> ahead = std::move(FEventsAhead);
    // The events read ahead have been moved out of the member, so they are used at most once and
    // freed on return even if they do not cover the period.
    TTaskList read(list.DB());
    const double from = PeriodStart.Value();
    const double to = PeriodEnd.Value();
    // The period must lie completely inside the range read ahead. If it sticks out by a day, the
    // whole period is read from the database instead.
    if (ahead && from >= FEventsAheadFrom.Value() && to <= FEventsAheadTo.Value()) {
        // The period's events out of those read ahead, chosen as the
        // period's statement chooses them; the to-dos are read as ever.
        QSet<const TVexaItem*> outside;
        // Items to drop are collected first and deleted after the loop, so the indexes stay valid
        // during it. The cast relies on ReadAhead having loaded nothing but itTask items.
        for (qsizetype i = 0; i < ahead->Count(); ++i) {
            const auto* task = static_cast<const TBaseTask*>(ahead->Get(i));
            const double start = task->StartTime().Value();
            const double end = task->EndTime().Value();
            // Keeps events that overlap the period, whose end is excluded. For a period from 100
            // to 101 an event from 99.5 to 100 is dropped, one without length at 100 is kept, and
            // one starting at 101 is dropped.
            if (!((end > from || (end == from && end == start)) && start < to)) outside.insert(task);
        }
        ahead->Delete(outside);
        read.TakeItems(*ahead);
        // ReadAhead loads events alone, so the to-dos of the period still have to be fetched,
        // unless they are switched off.
        if (!FNoToDosScheduled) {
            TTaskList toDos(list.DB());
            toDos.LoadTimeInterval(PeriodStart, PeriodEnd, ItemTypeSetOf(itToDo));
            read.TakeItems(toDos);
        }
    } else {
        read.LoadTimeInterval(PeriodStart, PeriodEnd,
                              FNoToDosScheduled ? ItemTypeSetOf(itTask) : ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
    }
    MergeRefreshResult(list, &read, nullptr);
    // The list now has its period, so refresh threads begun for it earlier are cancelled.
    ModuleRefresh::CancelRefreshThreads(&list);
    FPeriodRead = true;
    // This keeps SetTasksViewMode from starting a refresh for the period just read.
    DataOutdated = false;
}

// Loads events around the current date before the window is shown, for ReadFirstPeriod to pick
// from. It changes neither the shown list nor the period, and does nothing once a period has been
// read or a batch is waiting.
void TTasksForm::ReadAhead() {
    // Only before the first read of a period, while nothing is shown.
    if (FPeriodRead || FEventsAhead || isVisible() || !FView || Tasks().Count() > 0 || !TasksDBConnected()) return;
    // The day, week and month views of the current date fall inside these
    // days; a period outside them is read as ever.
    const TDateTime day = NavDay(CurrentDate.Value() > 0 ? CurrentDate : TDateTime::Today());
    // The range covers a month view of ten weeks, the longest span the menu offers: centred by
    // CheckMoveToday it starts at most 35 + 6 = 41 days before the date, and from a start on or
    // before the date it ends within 70 days after it.
    auto ahead = std::make_unique<TTaskList>(Tasks().DB());
    ahead->LoadTimeInterval(day - 42, day + 71, ItemTypeSetOf(itTask));
    FEventsAheadFrom = day - 42;
    FEventsAheadTo = day + 71;
    // The bounds and the list are kept together, as ReadFirstPeriod can judge the batch only by
    // these bounds.
    FEventsAhead = std::move(ahead);
}

void TTasksForm::UpdateLayout() {
    const bool show = Settings::Tasks::ShowPreview.Get();
    PreviewPnl->setVisible(show);
    // A splitter's orientation is the direction in which its panes are lined up, so the Vertical
    // setting, with the preview beside the list, needs Qt::Horizontal.
    Splitter1->setOrientation(Settings::Tasks::Vertical.Get() ? Qt::Horizontal : Qt::Vertical);
    if (show) {
        const int size = Settings::Tasks::Vertical.Get() ? Settings::Layout::TasksWidth.Get()
                                                         : Settings::Layout::TasksHeight.Get();
        const int total = Settings::Tasks::Vertical.Get() ? Splitter1->width() : Splitter1->height();
        // The preview gets its stored size and the list what is left. The minimum of 1 covers a
        // splitter that is still smaller than the stored preview size.
        Splitter1->setSizes({std::max(1, total - size), size});
    }
}

// ---- The current date ------------------------------------------------------------------

void TTasksForm::SetCalendarDate(TDateTime Date) {
    // Works through Live() instead of this form. The date is stored and reported even when there
    // is no calendar form, it has no view yet or another form is active; just the repositioning is
    // left out then.
    if (Date == CurrentDate) return;
    // A saved first date belongs to the old current date. Dropping it makes ShowCurrentDate place
    // the view by the new one.
    SavedFirstDate = TDateTime();
    CurrentDate = Date;
    if (CalendarDateMoved) CalendarDateMoved(CurrentDate);
    TTasksForm* form = Live();
    if (!form || !form->FView || form->FTasksViewMode < 0) return;
    IMainWindow* main = NavMainForm();
    if (main && main->ActiveForm() != form) return;
    if (form->FTasksViewMode == 2) {
        TSPMonthPlanner* mp = form->MonthViewMP;
        const int weeks = Settings::Tasks::MonthViewWeeks.Get();
        // During an arrow key a TNavigateScope is in force and the planner gets the date itself
        // along with the direction of the move, not the start of a month or week.
        if (mp->NavigateType != sntNone) {
            mp->SetDate(Date);
        } else if (form->FByMonth) {
            mp->SetDate(NavMonthStart(Date));
        } else {
            // For a span other than six weeks three corrections follow in order: go to the date's
            // month if another is set, go back to its week if the date lies before the first row,
            // and go on if it lies after the last.
            if (NavMonthOf(mp->Date()) != NavMonthOf(CurrentDate)) mp->SetDate(NavMonthStart(CurrentDate));
            if (mp->StartDate() > CurrentDate) mp->SetDate(NavWeekStart(CurrentDate));
            // Makes the date's week the last row. With four weeks the start is the date's week
            // minus 28 plus 7 days, so three rows come before it.
            if (CurrentDate >= mp->StartDate() + weeks * 7) mp->SetDate(NavWeekStart(CurrentDate) - weeks * 7 + 7);
        }
    } else if (form->FTasksViewMode == 10) {
        form->WeekViewWP->SetDate(Date);
    }
    // The planner has its new range by now, so the cell can be worked out and selected before
    // listeners hear of the change.
    form->ShowCurrentDate();
    form->DateChanged();
}

// One callback serves the whole class, so it can be told of a date without a live form. It may be
// empty, and is tested before each call here.
std::function<void(TDateTime Date)> TTasksForm::CalendarDateMoved;

void TTasksForm::DateChanged() {
    if (OnDateChange) OnDateChange(this);
    if (CalendarDateMoved) CalendarDateMoved(CurrentDate);
}

// Turns CurrentDate into a column and row of the active planner, moves the planner if the date is
// not in view, and selects that cell. FSetFirstDay and SavedFirstDate steer the move and are used
// up by it; the list modes return before that and leave both as they are.
void TTasksForm::ShowCurrentDate() {
    UpdateBirthdays();
    if (FTasksViewMode == 4 || FTasksViewMode == 5 || !FActivePlanner) return;
    const TDateTime today = NavDay(CurrentDate);
    int col = 0;
    int row = 0;
    if (FTasksViewMode == 0 || FTasksViewMode == 1) {
        TSPDayPlanner* dp = DayViewDP;
        if (FTasksViewMode == 0) {
            dp->SetDate(SavedFirstDate > 0 ? SavedFirstDate : today);
        } else {
            const int days = Settings::Tasks::WeekViewDays.Get();
            // Real days covered by one page of visible days. With hidden weekdays this can exceed
            // the setting, so distances between real dates are compared with the span and not with
            // the number of columns.
            auto spanFrom = [&](TDateTime From) { return int(AddVisibleDays(From, days) - NavDay(From)); };
            if (SavedFirstDate > 0) {
                dp->SetDate(SavedFirstDate);
            } else if (FSetFirstDay == sfdWeekStart) {
                const TDateTime start = NavWeekStart(CurrentDate);
                // Starts at the beginning of the week if the date fits on that page. With three
                // visible days from Monday a Wednesday shows Monday to Wednesday, while a Thursday
                // makes the view start on Thursday itself.
                dp->SetDate(CurrentDate < start + spanFrom(start) ? start : today);
            } else {
                const TDateTime first = NavDay(dp->Date());
                const int span = spanFrom(first);
                // A date already on the page moves nothing but the selection.
                if (!(today >= first && today < first + span)) {
                    const int d = int(today - first);
                    if (d < 0) {
                        // When scrolling, a step onto the visible day just before the page shifts
                        // the view by that one day instead of a page.
                        if (FSetFirstDay == sfdScroll && AddVisibleDays(first, -1) == today) dp->SetDate(today);
                        else {
                            // Rounds up to whole pages going back. With a span of 7, a date 7 days
                            // before the first day needs (7 - 1) / 7 + 1 = 1 page and one 8 days
                            // before needs 2.
                            const int pages = FSetFirstDay == sfdPage && -d <= span ? 1 : (-d - 1) / span + 1;
                            TDateTime to = first;
                            // Goes page by page, so the planner counts the hidden days afresh from
                            // each new start.
                            for (int i = 0; i < pages; ++i) to = AddVisibleDays(to, -days);
                            dp->SetDate(to);
                        }
                    } else if (d == span && FSetFirstDay == sfdScroll) {
                        // The date is the first day after the page, so scrolling moves the view on
                        // by one visible day.
                        dp->SetDate(AddVisibleDays(first, 1));
                    } else {
                        // Rounds down going forward, as the page after the shown one begins
                        // exactly one span on. With a span of 7, distances 7 to 13 need one page
                        // and 14 needs two.
                        const int pages = std::max(1, d / span);
                        TDateTime to = first;
                        for (int i = 0; i < pages; ++i) to = AddVisibleDays(to, days);
                        dp->SetDate(to);
                    }
                }
            }
        }
        const int limit = FTasksViewMode == 1 ? Settings::Tasks::WeekViewDays.Get() - 1 : 0;
        // The real distance from the first day is turned into a visible column and then kept
        // within the page.
        col = std::clamp(dp->RealToVisible(dp->Date(), int(today - NavDay(dp->Date()))), 0, std::max(0, limit));
        const double time = CurrentDate.TimePart();
        // Midnight stands for a date without a time: the first row is selected, or none if the
        // planner had no row selected before.
        if (time == 0) {
            row = dp->Selection().top() < 0 ? -1 : 0;
        } else {
            const int rows = dp->RowCount();
            if (dp->ShowActiveTimeOnly() && dp->ActiveDayEnd() > 0) {
                const int perHour = dp->RowsPerHour();
                // Rows are counted from the start of the active day. At noon with a start at 08:00
                // and two rows an hour, 4 hours give row 8. The added millisecond keeps a time
                // stored a hair below a row boundary from falling into the row above.
                row = int(std::floor((time + 1.0 / 86400000 - dp->ActiveDayStart()) * 24 * perHour));
            } else {
                row = int(std::floor((time + 1.0 / 86400000) * rows));
            }
            // A time outside the active hours would give a row that does not exist, so it goes to
            // the nearest end.
            row = std::clamp(row, 0, std::max(0, rows - 1));
        }
    } else if (FTasksViewMode == 2) {
        if (SavedFirstDate > 0) MonthViewMP->SetDate(SavedFirstDate);
        col = MonthViewMP->RealToVisible(WeekDayIndex(CurrentDate) - 1);
        // Rows are weeks: 16 days after the first shown day is row 2.
        row = int(today - NavDay(MonthViewMP->StartDate())) / 7;
    } else if (FTasksViewMode == 10) {
        if (SavedFirstDate > 0) {
            // Moves two weeks past the saved date first, so that the second call is a real move
            // back to it, made under the vertical navigate type. The scope ends with this block.
            WeekViewWP->SetDate(SavedFirstDate + 14);
            TNavigateScope scope(WeekViewWP, sntVert);
            WeekViewWP->SetDate(SavedFirstDate);
        } else {
            WeekViewWP->SetDate(today);
        }
        col = 0;
        // The week planner has one cell a day, so the row is the distance in days from its start.
        row = int(today - NavDay(WeekViewWP->StartDate()));
    } else if (FTasksViewMode == 3) {
        TSPYearPlanner* yp = YearViewYP;
        const int months = Settings::Tasks::YearViewMonths.Get();
        const TDateTime first = TDateTime::EncodeDate(yp->Year(), yp->StartMonth(), 1);
        if (CurrentDate < first || CurrentDate >= NavAddMonths(first, months)) {
            yp->SetYear(NavYearOf(CurrentDate));
            // A twelve-month view begins in January; for other lengths the date's month comes
            // first.
            yp->SetStartMonth(months == 12 ? 1 : NavMonthOf(CurrentDate));
        }
        int y, m, d;
        CurrentDate.DecodeDate(y, m, d);
        // Each row is a month whose days are shifted to their weekday. If the 1st is a Wednesday
        // in a week from Monday, its column is 1 + 3 - 2 = 2, the third one.
        col = yp->RealToVisible(d + WeekDayIndex(TDateTime::EncodeDate(y, m, 1)) - 2);
        row = (y - yp->Year()) * 12 + m - yp->StartMonth();
    }
    FActivePlanner->SetSelection(QRect(QPoint(col, row), QPoint(col, row)));
    UpdateNavigationCaption();
    // Both hints apply to one positioning. Left in place, they would move the view again at the
    // next unrelated call.
    FSetFirstDay = sfdNoChange;
    SavedFirstDate = TDateTime();
}

// Places today's week in the month view as MonthTodayMode says: 0 leaves the view alone, 1 puts
// the week in the first row, and other values put it in the middle. The view moves just when the
// current date is in today's month.
void TTasksForm::CheckMoveToday() {
    if (FTasksViewMode != 2) return;
    const int mode = Settings::Tasks::MonthTodayMode.Get();
    if (mode == 0) return;
    const TDateTime now = TDateTime::Now();
    const int weeks = Settings::Tasks::MonthViewWeeks.Get();
    if (NavMonthStart(CurrentDate) == NavMonthStart(now)) {
        // The middle is half the number of weeks, rounded down, above today's week: with six weeks
        // the view starts 21 days earlier and today is in the fourth row.
        if (mode == 1) MonthViewMP->SetDate(NavWeekStart(now));
        else MonthViewMP->SetDate(NavWeekStart(now) - (weeks / 2) * 7);
    }
    PeriodStart = MonthViewMP->StartDate();
    PeriodEnd = PeriodStart + weeks * 7 - 1;
    UpdateNavigationCaption();
}

void TTasksForm::MonthTodayModeSMIPopup() {
    const QList<QAction*> items = MonthTodayModeSMI->actions();
    // The position of an action in the menu is the value stored in the setting, so the order of
    // the menu must match the modes.
    for (int i = 0; i < items.size(); ++i) items.at(i)->setChecked(i == Settings::Tasks::MonthTodayMode.Get());
}

void TTasksForm::MonthTodayDefMIClick(int Index) {
    Settings::Tasks::MonthTodayMode.Set(Index);
    SetTasksViewMode(2);
    SaveData();
    UpdateData();
}

// ---- Keys ------------------------------------------------------------------------------

bool TTasksForm::NavigationKey(int Key) {
    // Handles a key for the active planner and returns true if it was used. In the list, while an
    // item is being edited or while the calendar tree has the focus, it returns false and changes
    // nothing.
    const bool planner = FTasksViewMode >= 0 && FTasksViewMode != 4 && FActivePlanner;
    if (!planner || FActivePlanner->Editing()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && CalendarsVT && (focus == CalendarsVT || CalendarsVT->isAncestorOf(focus))) return false;
    const bool agendaLToR = FTasksViewMode == 10 && WeekViewWP->IsLToROrientation();
    switch (Key) {
    case Qt::Key_Space: {
        if (FActivePlanner->SelectedCount() == 0) return false;
        TBaseTask* focused = FocusedEvent();
        // The focused item decides for the whole selection: if it is at 100 all selected items go
        // to 0, otherwise, or with no focused item, all go to 100.
        const int completion = focused && focused->Completion() == 100 ? 0 : 100;
        const QString ids = GetSelection(true);
        if (!ids.isEmpty()) SetItemsCompletion(ids, completion);
        return true;
    }
    case Qt::Key_PageUp: PageKey(-1); return true;
    case Qt::Key_PageDown: PageKey(1); return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // In the left-to-right week layout neighbouring days lie side by side, so all four arrows
        // need their own step sizes.
        if (agendaLToR) {
            AgendaLeftToRightKey(Key);
        } else if (Key == Qt::Key_Left || Key == Qt::Key_Right) {
            HorizontalKey(Key == Qt::Key_Left ? -1 : 1);
        } else {
            VerticalKey(Key == Qt::Key_Up ? -1 : 1);
        }
        FActivePlanner->ClearSelected();
        return true;
    default: return false;
    }
}

// Moves one page back (-1) or on (1). The page of each view is its own span: a visible day, the
// set number of days, a month or the shown weeks, the set number of months, or a week.
void TTasksForm::PageKey(int N) {
    FSetFirstDay = sfdPage;
    switch (FTasksViewMode) {
    case 0: SetCalendarDate(AddVisibleDays(CurrentDate, N)); break;
    case 1: SetCalendarDate(AddVisibleDays(CurrentDate, N * Settings::Tasks::WeekViewDays.Get())); break;
    case 2:
        if (FByMonth) {
            SetCalendarDate(NavAddMonths(CurrentDate, N));
        } else {
            const int days = N * 7 * Settings::Tasks::MonthViewWeeks.Get();
            // Planner and date move by the same number of days, so the selected cell stays where
            // it is. SavedFirstDate makes ShowCurrentDate keep this exact start. CurrentDate is
            // set directly because SetCalendarDate would clear that and place the weeks itself.
            MonthViewMP->SetDate(MonthViewMP->StartDate() + days);
            SavedFirstDate = MonthViewMP->StartDate();
            CurrentDate = CurrentDate + days;
            ShowCurrentDate();
            DateChanged();
        }
        break;
    case 3: SetCalendarDate(NavAddMonths(CurrentDate, N * Settings::Tasks::YearViewMonths.Get())); break;
    // Selects the first day of the neighbouring week and keeps the time of day, wherever the
    // selection was.
    case 10: SetCalendarDate(NavDay(WeekViewWP->StartDate()) + N * 7 + CurrentDate.TimePart()); break;
    default: break;
    }
}

void TTasksForm::HorizontalKey(int N) {
    if (FTasksViewMode == 2) {
        // The scope must still be open when SetCalendarDate runs, as that looks at the navigate
        // type to choose how the month planner is moved.
        TNavigateScope scope(MonthViewMP, sntHoriz);
        SetCalendarDate(AddVisibleDays(CurrentDate, N));
        return;
    }
    if (FTasksViewMode == 3) {
        const TDateTime target = AddVisibleDays(CurrentDate, N);
        // Scrolls just far enough before the date changes. Otherwise ShowCurrentDate would find
        // the month out of view and restart the view at that month, or in January with twelve
        // months.
        NavBringIntoYearView(*YearViewYP, target);
        SetCalendarDate(target);
        return;
    }
    FSetFirstDay = sfdScroll;
    if (FTasksViewMode == 10) {
        const int rows = WeekViewWP->RowCount();
        // The days are treated as two columns, the first with half of them rounded down: of seven
        // rows, 0 to 2 on the left and 3 to 6 on the right.
        const int c = rows / 2;
        const int sel = WeekViewWP->Selection().top();
        const bool second = (sel >= c && sel != rows - 1) || (N < 0 && sel == c - 1);
        int days;
        // With seven rows, Right goes from row 0 by 3 to row 3, and from row 3 by 4 to row 0 of
        // the next week. The last row pairs with row 2: Left from row 6 goes back 4 to it, and
        // Left from row 2 goes back 3 to row 6 of the week before.
        if (N < 0) days = second ? -c : -(rows - c);
        else days = second ? rows - c : c;
        TNavigateScope scope(WeekViewWP, sntVert);
        SetCalendarDate(CurrentDate + days);
        return;
    }
    SetCalendarDate(AddVisibleDays(CurrentDate, N));
}

// Moves one row up (-1) or down (1): a time row in the day planner, a week in the month, a month
// in the year view and a day in the week view.
void TTasksForm::VerticalKey(int N) {
    if (FTasksViewMode == 0 || FTasksViewMode == 1) {
        TSPDayPlanner* dp = DayViewDP;
        QRect sel = dp->Selection();
        int row = sel.top() + N;
        const int rows = dp->RowCount();
        if (row < 0 || row >= rows) {
            // Past the top or bottom the selection wraps to the other end of the column and the
            // planner moves by a day, or by a whole page in mode 1.
            row = row < 0 ? rows - 1 : 0;
            const int step = FTasksViewMode == 0 ? 1 : Settings::Tasks::WeekViewDays.Get();
            dp->SetDate(AddVisibleDays(dp->Date(), N * step));
        }
        const int col = std::max(0, sel.left());
        dp->SetSelection(QRect(QPoint(col, row), QPoint(col, row)));
        SavedFirstDate = dp->Date();
        // The date is read back from the selected cell, so it carries the time of that row.
        SetCalendarDate(dp->SelectionStart());
        return;
    }
    if (FTasksViewMode == 2) {
        TNavigateScope scope(MonthViewMP, sntVert);
        SetCalendarDate(CurrentDate + N * 7);
        return;
    }
    if (FTasksViewMode == 3) {
        const TDateTime target = NavAddMonths(CurrentDate, N);
        NavBringIntoYearView(*YearViewYP, target);
        SetCalendarDate(target);
        return;
    }
    if (FTasksViewMode == 10) {
        TNavigateScope scope(WeekViewWP, sntVert);
        SetCalendarDate(CurrentDate + N);
    }
}

// Arrow keys for the layout that runs left to right in two columns. With seven rows, 0, 2 and 4
// are on the left and 1, 3, 5 and 6 on the right, 6 below 5. Left and Right simply go to the day
// before or after.
void TTasksForm::AgendaLeftToRightKey(int Key) {
    TSPWeekPlanner* wp = WeekViewWP;
    const int rows = wp->RowCount();
    const int sel = wp->Selection().top();
    const bool odd = rows % 2 == 1;
    if (Key == Qt::Key_Left || Key == Qt::Key_Right) {
        TNavigateScope scope(wp, sntVert);
        SetCalendarDate(CurrentDate + (Key == Qt::Key_Left ? -1 : 1));
        return;
    }
    if (Key == Qt::Key_Up) {
        if (sel == 0 || sel == 1) {
            TNavigateScope scope(wp, sntHoriz);
            // Leaves the week at the top. With seven rows, Up from 1 goes back 2 days to row 6,
            // and from 0 it goes back 3 to row 4, the lowest cell of the same column.
            SetCalendarDate(CurrentDate - 2 - (sel == 0 && odd ? 1 : 0));
        } else {
            TNavigateScope scope(wp, sntVert);
            // A step up is two days within a column. Just the odd last row sits directly below the
            // day before it and needs one.
            SetCalendarDate(CurrentDate - (odd && sel == rows - 1 ? 1 : 2));
        }
        return;
    }
    // The lowest left cell: 7 - 1 - 2 = 4 for seven rows, 6 - 0 - 2 = 4 for six.
    const int lastPair = rows - rows % 2 - 2;
    if (sel == rows - 1 || sel == lastPair) {
        TNavigateScope scope(wp, sntHoriz);
        // Goes to the top of the same column in the next week. With seven rows, 6 plus 2 is its
        // row 1 and 4 plus 3 its row 0.
        SetCalendarDate(CurrentDate + 2 + (sel != rows - 1 && odd ? 1 : 0));
    } else {
        TNavigateScope scope(wp, sntVert);
        SetCalendarDate(CurrentDate + (odd && sel >= rows - 2 ? 1 : 2));
    }
}

// ---- Commands ------------------------------------------------------------------------

void TTasksForm::TodayMIClick() {
    // Now carries the time of day, so the day planner selects the row of the present time and not
    // the first one.
    SetCalendarDate(TDateTime::Now());
    CheckMoveToday();
    if (FActivePlanner) FActivePlanner->ClearSelected();
}

void TTasksForm::DateMIClick() {
    TDateTime date = CurrentDate;
    int mode = FTasksViewMode;
    if (GoToDate(date, mode)) {
        // The mode is changed before the date, so the chosen date is placed in the new view. When
        // GoToDate returns false, date and mode are left unused.
        if (mode != FTasksViewMode) SetTasksViewMode(mode);
        SetCalendarDate(date);
    }
    CheckMoveToday();
}

void TTasksForm::TasksViewModeClick(int Mode) {
    SavedTopRow = -1;
    SetTasksViewMode(Mode);
}

void TTasksForm::TaskScaleMIClick(int Index) {
    // Entry 5 switches automatic row height on or off and is no scale, so it is dealt with before
    // the range check.
    if (Index == 5) {
        Settings::Tasks::AutoScale.Set(!Settings::Tasks::AutoScale.Get());
        DayViewDP->SetAutoSizeRows(Settings::Tasks::AutoScale.Get());
        return;
    }
    // In the order of the menu entries; TimeScaleTBXMIPopup ticks them by the same positions.
    static const TSPTimeScale scales[] = {ts1Hour, ts30Minutes, ts15Minutes, ts10Minutes, ts5Minutes};
    if (Index < 0 || Index > 4) return;
    DayViewDP->SetTimeScale(scales[Index]);
    // Remembered for the mode as well, because ActivatePlanner sets the planner from these fields
    // when the mode is entered again.
    if (FTasksViewMode == 0) FDayViewTimeScale = int(scales[Index]);
    else if (FTasksViewMode == 1) FWeekViewTimeScale = int(scales[Index]);
}

void TTasksForm::TimeScaleTBXMIPopup() {
    const QList<QAction*> items = TimeScaleTBXMI->actions();
    int checked = 1;
    // A scale of 20 minutes has no entry of its own and ticks the one for 30 minutes.
    switch (DayViewDP->TimeScale()) {
    case ts1Hour: checked = 0; break;
    case ts30Minutes:
    case ts20Minutes: checked = 1; break;
    case ts15Minutes: checked = 2; break;
    case ts10Minutes: checked = 3; break;
    case ts5Minutes: checked = 4; break;
    }
    const bool dayViews = FTasksViewMode == 0 || FTasksViewMode == 1;
    for (int i = 0; i < items.size() && i < 5; ++i) {
        items.at(i)->setChecked(i == checked);
        items.at(i)->setEnabled(dayViews);
    }
    if (items.size() > 5) items.at(5)->setChecked(Settings::Tasks::AutoScale.Get());
}

void TTasksForm::LayoutTBSMIPopup() {
    const bool list = FTasksViewMode == 4;
    // The time scale submenu is for the two day views, the other layout entries for the list.
    for (QAction* a : LayoutTBSMI->actions()) {
        if (a->menu() == TimeScaleTBXMI) a->setEnabled(FTasksViewMode == 0 || FTasksViewMode == 1);
        else a->setEnabled(list);
    }
}

void TTasksForm::GoToItemMIClick() {
    TBaseTask* item = FocusedEvent();
    if (!item) return;
    // The id is taken before the mode changes, since the switch may reload the items and the
    // pointer need not outlive that.
    const qint64 id = item->idItem();
    SetTasksViewMode(Settings::Tasks::LastPlannerView.Get());
    SelectRecord(id, QString());
}

// ---- The list period -------------------------------------------------------------------

void TTasksForm::DurationTBMIClick() {
    // Switches between the duration filter and none; a from-to filter also turns into the duration
    // filter.
    Settings::Tasks::FilterType.Set(Settings::Tasks::FilterType.Get() == 1 ? 0 : 1);
    if (Settings::Tasks::FilterType.Get() == 1) {
        UpdateDurationBar();
        // The period is just set here. Marking the data outdated makes SetTasksViewMode do the
        // reading.
        ApplyDurationFilter(true);
    }
    DataOutdated = true;
    SetTasksViewMode(4);
}

// Turns amount, unit and direction into PeriodStart and PeriodEnd. With NoReload the caller sees
// to the reading; without it a changed period starts a refresh thread.
void TTasksForm::ApplyDurationFilter(bool NoReload) {
    bool ok = false;
    int amount = DuraAmmCB ? DuraAmmCB->currentText().trimmed().toInt(&ok) : 0;
    // An empty or missing box means the stored amount. Text that is no number, such as 7x, and
    // negative numbers count as 0, which leaves today alone.
    if (!DuraAmmCB || DuraAmmCB->currentText().trimmed().isEmpty()) {
        amount = Settings::Tasks::FilterAmmount.Get();
        ok = true;
    }
    if (!ok || amount < 0) amount = 0;
    Settings::Tasks::FilterAmmount.Set(amount);
    UpdateDurationBar();
    const TDateTime today = TDateTime::Today();
    const int units = Settings::Tasks::FilterUnits.Get();
    TDateTime start, end;
    auto shifted = [&](TDateTime From, int N) -> TDateTime {
        if (units == 0) return From + N;
        // Unit 0 is days, 1 months, and the rest years, counted as 12 months each. A date outside
        // QDate's range comes back empty and is caught by the limits below.
        const QDate d = From.ToQDate().addMonths(units == 1 ? N : N * 12);
        return d.isValid() ? TDateTime::FromQDate(d) : TDateTime();
    };
    if (Settings::Tasks::FilterDirection.Get() != 0) {
        start = today;
        // The end is excluded, so the day after today is what gets shifted: an amount of 7 covers
        // today and the seven days after it.
        end = shifted(today + 1, amount);
        if (end.IsEmpty() || end > MaxDate) end = MaxDate;
    } else {
        start = shifted(today, -amount);
        // The start stays at 1 or later, because ReadFirstPeriod takes a start of 0 to mean no
        // period.
        if (start.IsEmpty() || start < 1) start = TDateTime(1);
        end = today + 1;
    }
    // An unchanged period is not read again.
    if (start == PeriodStart && end == PeriodEnd) return;
    PeriodStart = start;
    PeriodEnd = end;
    if (!NoReload) {
        DataOutdated = true;
        UpdateNavigationCaption();
        if (FView) ModuleRefresh::StartRefreshThread(Tasks(), this, PeriodStart, PeriodEnd);
    }
}

void TTasksForm::UpdateDurationBar() {
    if (!DuraLbl1) return;
    const int direction = Settings::Tasks::FilterDirection.Get() != 0 ? 1 : 0;
    const QString text = GetLangStr(994);
    DuraLbl1->setText(QString(text).replace(QStringLiteral("%s"), GetLangStrItem(995, direction)));
    DuraLbl3->setText(GetLangStrItem(995, direction));
    DuraLbl3->setVisible(text.contains(QLatin1Char('%')));
    // Units 0 to 2 are entries 2 to 4 of this text list; WeekSMIPopup takes its words for days and
    // months from the same entries 2 and 3.
    DuraLbl2->setText(GetLangStrItem(904, Settings::Tasks::FilterUnits.Get() + 2));
    QList<int> values;
    switch (Settings::Tasks::FilterUnits.Get()) {
    case 1: values = {1, 2, 3, 4, 6, 9, 12}; break;
    case 2: values = {1, 2, 3, 5, 10}; break;
    default: {
        values = {7, 14, 30, 90, 180, 360};
        const int days = Settings::Tasks::WeekViewDays.Get();
        // The day count of the week view is offered too if it is missing, and sorting puts it in
        // its place: 5 comes before 7.
        if (!values.contains(days)) {
            values << days;
            std::sort(values.begin(), values.end());
        }
    }
    }
    // Filling the box would otherwise send change signals as if the user had picked an amount.
    const bool was = DuraAmmCB->blockSignals(true);
    DuraAmmCB->clear();
    for (int v : values) DuraAmmCB->addItem(QString::number(v));
    // The box shows the stored amount even if it is not among the offered values.
    DuraAmmCB->setEditText(QString::number(Settings::Tasks::FilterAmmount.Get()));
    DuraAmmCB->blockSignals(was);
}

void TTasksForm::FilterSelCBChange() {
    if (Settings::Tasks::FilterType.Get() == 1) {
        UpdateDurationBar();
        ApplyDurationFilter(true);
    }
    DataOutdated = true;
    SetTasksViewMode(4);
}

// ---- The navigation caption ----------------------------------------------------------

void TTasksForm::UpdateNavigationCaption() {
    // Builds three things for the current view: the text of the date button, the week number
    // label, and tool tips naming the periods before and after. It reads the planners' own start
    // dates, so they must be positioned first.
    if (!GoToBtn || !FView) return;
    // The list sets no tool tips, so those of the former view have to go here.
    NavLeftBtn->setToolTip(QString());
    NavRightBtn->setToolTip(QString());
    const bool useSystem = UIValues::Formats::UseSystem.Get();
    const QString shortFormat = FormatSettings()->ShortDateFormat;
    auto dayText = [&](TDateTime A) {
        return useSystem ? FormatDayRange(A, A) : FormatPeriod(A, A, shortFormat);
    };
    auto rangeText = [&](TDateTime A, TDateTime B) {
        return useSystem ? FormatDayRange(A, B) : FormatPeriod(A, B, shortFormat);
    };
    auto hints = [&](int Unit, const QString& Prev, const QString& Next) {
        const QString unit = GetLangStrItem(944, Unit);
        NavLeftBtn->setToolTip(GetLangStr(942).replace(QStringLiteral("%s"), unit) + QStringLiteral("\r\n") + Prev);
        NavRightBtn->setToolTip(GetLangStr(943).replace(QStringLiteral("%s"), unit) + QStringLiteral("\r\n") + Next);
    };
    // QDate gives ISO week numbers, whose weeks run from Monday to Sunday whatever first day the
    // user has chosen.
    auto week = [](TDateTime D) { return D.ToQDate().weekNumber(); };
    auto weekLabel = [&](int A, int B) {
        return GetLangStr(825) + QLatin1Char(' ') +
               (A == B ? QString::number(A) : QStringLiteral("%1–%2").arg(A).arg(B));
    };
    const int fd = NavFirstDay() + 1;
    QString caption;
    QString weeks;
    switch (FTasksViewMode) {
    case 0: {
        const TDateTime d = NavDay(DayViewDP->Date());
        caption = dayText(d);
        hints(0, dayText(AddVisibleDays(d, -1)), dayText(AddVisibleDays(d, 1)));
        weeks = weekLabel(week(d), week(d));
        break;
    }
    case 1: {
        const int days = Settings::Tasks::WeekViewDays.Get();
        const TDateTime first = NavDay(DayViewDP->Date());
        // The shown range ends on the day before the next page, which includes hidden days in
        // between.
        const TDateTime next = AddVisibleDays(first, days);
        const TDateTime prev = AddVisibleDays(first, -days);
        const int realDays = DayViewDP->DayCount();
        hints(realDays == days && days == 7 ? 1 : 4, rangeText(prev, first - 1),
              rangeText(next, AddVisibleDays(next, days) - 1));
        caption = rangeText(first, next - 1);
        // Moves from the first day of the user's week to its Monday, as a Sunday still belongs to
        // the ISO week before. With Sunday first, fd is 7 and (8 - 7) % 7 = 1 day is added; with
        // Monday, none.
        const TDateTime anchor = first + (8 - fd) % 7;
        weeks = days >= 8 ? weekLabel(week(anchor), week(anchor + 7)) : weekLabel(week(anchor), week(anchor));
        break;
    }
    case 2: {
        const TDateTime start = NavDay(MonthViewMP->StartDate());
        const int count = Settings::Tasks::MonthViewWeeks.Get();
        const TDateTime last = start + count * 7 - 1;
        hints(2, NavFormat(NavAddMonths(CurrentDate, -1), QStringLiteral("MMMM yyyy")),
              NavFormat(NavAddMonths(CurrentDate, 1), QStringLiteral("MMMM yyyy")));
        // If the first and fourth rows end in the same month, that month alone names the view:
        // rows from 29 April 2024 end on 5 May and 26 May, giving May 2024. Six weeks from 13 May
        // end the fourth row on 9 June, and the caption becomes May – June 2024.
        if (NavMonthStart(start + 6) == NavMonthStart(start + 27)) {
            caption = NavFormat(start + 6, QStringLiteral("MMMM yyyy"));
        } else {
            caption = NavFormat(start, QStringLiteral("MMMM"));
            if (NavYearOf(start) != NavYearOf(last)) caption += QLatin1Char(' ') + NavFormat(start, QStringLiteral("yyyy"));
            if (NavMonthOf(start) != NavMonthOf(last))
                caption += QStringLiteral(" – ") + NavFormat(last, QStringLiteral("MMMM"));
            caption += QLatin1Char(' ') + NavFormat(last, QStringLiteral("yyyy"));
        }
        // Takes the second day of the first and last rows, so that a row beginning on Sunday gets
        // the week number of its Monday.
        weeks = weekLabel(week(start + 1), week(start + count * 7 - 6));
        break;
    }
    case 3: {
        const int count = Settings::Tasks::YearViewMonths.Get();
        const TDateTime first = TDateTime::EncodeDate(YearViewYP->Year(), YearViewYP->StartMonth(), 1);
        const TDateTime lastMonth = NavAddMonths(first, count - 1);
        auto year = [](TDateTime D) { return QString::number(NavYearOf(D)); };
        if (count == 12) {
            hints(3, year(NavAddMonths(CurrentDate, -12)), year(NavAddMonths(CurrentDate, 12)));
        } else {
            // A page may touch several years. In June 2024 with 18 months, the page before runs
            // from December 2022 to May 2024 and shows 2022–2024, and the one after shows
            // 2025–2027.
            QString prev = year(NavAddMonths(CurrentDate, -count));
            if (year(NavAddMonths(CurrentDate, -1)) != prev) prev += QStringLiteral("–") + year(NavAddMonths(CurrentDate, -1));
            QString next = year(NavAddMonths(CurrentDate, count));
            if (year(NavAddMonths(CurrentDate, 2 * count - 1)) != next)
                next += QStringLiteral("–") + year(NavAddMonths(CurrentDate, 2 * count - 1));
            hints(4, prev, next);
        }
        caption = year(first);
        // The view runs past December: twelve months from April give 4 + 12 - 1 = 15, so the year
        // of the last month is added.
        if (YearViewYP->StartMonth() + count - 1 > 12) caption += QStringLiteral("–") + year(lastMonth);
        weeks.clear();
        break;
    }
    case 4: {
        if (Settings::Tasks::FilterType.Get() == 2) {
            // PeriodEnd is excluded, so the last day shown is the one before it. With the other
            // filters caption and week label stay empty.
            const TDateTime last = PeriodEnd - 1;
            caption = rangeText(PeriodStart, last);
            if (week(PeriodStart) == week(last) && last - PeriodStart <= 8)
                weeks = weekLabel(week(PeriodStart), week(PeriodStart));
            else
                weeks = weekLabel(week(PeriodStart), week(last));
        }
        break;
    }
    case 10: {
        const TDateTime first = NavDay(WeekViewWP->StartDate());
        caption = rangeText(first, first + 6);
        const TDateTime prev = NavWeekStart(first - 7);
        const TDateTime next = NavWeekStart(first + 7);
        hints(1, rangeText(prev, prev + 6), rangeText(next, next + 6));
        const TDateTime anchor = first + (8 - fd) % 7;
        weeks = weekLabel(week(anchor), week(anchor));
        break;
    }
    default: break;
    }
    GoToBtn->setText(caption);
    WeekLab->setText(weeks);
    // Lets the button grow with its text, with a margin of 16 pixels, so a long range is not cut
    // off.
    GoToBtn->setMinimumWidth(GoToBtn->fontMetrics().horizontalAdvance(caption) + 16);
}

void TTasksForm::NavBtnClick(bool Right) {
    // NavigationKey refuses keys while the calendar tree has the focus, so the planner gets it
    // before the button is passed on as a page key.
    if (FActivePlanner) FActivePlanner->setFocus();
    HandleKey(Right ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
}

void TTasksForm::PlannerScrollUp(QObject* Sender) {
    // In the left-to-right week layout the day before is reached with Left; Up would go back a row
    // of two days.
    const bool lToR = Sender == WeekViewWP && WeekViewWP->IsLToROrientation();
    HandleKey(lToR ? Qt::Key_Left : Qt::Key_Up, Qt::NoModifier);
}

void TTasksForm::PlannerScrollDown(QObject* Sender) {
    const bool lToR = Sender == WeekViewWP && WeekViewWP->IsLToROrientation();
    HandleKey(lToR ? Qt::Key_Right : Qt::Key_Down, Qt::NoModifier);
}

void TTasksForm::MoreRectClicked(TSPMoreRect* Sender) {
    if (!Sender) return;
    // Date and planner are copied first and Sender is not used again, as the calls below move or
    // replace the view it belongs to.
    const TDateTime date = Sender->Date;
    TSPBasePlanner* planner = Sender->Parent;
    SetCalendarDate(date);
    // From another planner the day opens in the day view. The day view has nothing finer to offer,
    // so from there the day opens as a list; mode 5 expects it in PeriodStart.
    if (planner != DayViewDP) {
        SetTasksViewMode(0);
    } else {
        PeriodStart = NavDay(date);
        SetTasksViewMode(5);
    }
}

void TTasksForm::ShowTaskTime(TDateTime Time) {
    if (FTasksViewMode == 2) {
        const TDateTime start = MonthViewMP->StartDate();
        // If the month view already shows the time, just the selection moves. SetCalendarDate
        // could shift the weeks under the user.
        if (Time >= start && Time < start + Settings::Tasks::MonthViewWeeks.Get() * 7) {
            CurrentDate = Time;
            ShowCurrentDate();
            if (CalendarDateMoved) CalendarDateMoved(CurrentDate);
            return;
        }
    }
    SetCalendarDate(Time);
}

// ---- Span menus ------------------------------------------------------------------------

void TTasksForm::WeekSMIPopup(QMenu* Menu) {
    // Removes the entries of the last popup, known by their SpanTag, and leaves the fixed ones.
    // The loop runs over a copy of the action list, so removing from the menu does not disturb it.
    for (QAction* a : Menu->actions())
        if (a->property("SpanTag").toInt() >= 1) {
            Menu->removeAction(a);
            a->deleteLater();
        }
    const int kind = Menu->property("Tag").toInt();
    QList<int> values;
    // The tag is also the view mode that the span belongs to: 1 for days, 2 for weeks and 3 for
    // months.
    int tag = 0;
    int current = 0;
    QString unit;
    if (kind == 825) {
        values = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        tag = 1;
        current = Settings::Tasks::WeekViewDays.Get();
        unit = GetLangStrItem(904, 2);
    } else if (kind == 826) {
        values = {2, 3, 4, 5, 6, 7, 8, 9, 10};
        tag = 2;
        current = Settings::Tasks::MonthViewWeeks.Get();
        unit = GetLangStr(969);
    } else {
        values = {3, 6, 9, 12, 18, 24, 30, 36, 42, 48};
        tag = 3;
        current = Settings::Tasks::YearViewMonths.Get();
        unit = GetLangStrItem(904, 3);
    }
    // Read after the old entries are gone, so it is the first fixed action, or null to append.
    // Inserting each value before the same action keeps them in rising order.
    QAction* before = Menu->actions().isEmpty() ? nullptr : Menu->actions().first();
    for (int v : values) {
        QString caption = QString::number(v) + QLatin1Char(' ') + unit;
        // Six weeks is the span with which the month view pages by calendar month, and this entry
        // gets an extra label.
        if (tag == 2 && v == 6) caption += QStringLiteral(" (") + GetLangStr(6429) + QLatin1Char(')');
        auto* a = new QAction(caption, Menu);
        a->setProperty("SpanTag", tag);
        a->setProperty("HelpContext", v);
        a->setCheckable(true);
        a->setChecked(v == current);
        connect(a, &QAction::triggered, this, [this, tag, v] { SpanMenuItemClick(tag, v); });
        Menu->insertAction(before, a);
    }
}

void TTasksForm::SpanMenuItemClick(int Tag, int Value) {
    if (Tag == 1) Settings::Tasks::WeekViewDays.Set(Value);
    else if (Tag == 2) Settings::Tasks::MonthViewWeeks.Set(Value);
    else if (Tag == 3) Settings::Tasks::YearViewMonths.Set(Value);
    else return;
    // Switches to the view whose span was chosen, using the tag as its mode.
    SetTasksViewMode(Tag);
    SaveData();
    UpdateData();
}

// ---- The month navigator ---------------------------------------------------------------

int TTasksForm::Splitter3CanResize(int NewHeight) const {
    // Returns the nearest height that holds whole month frames and leaves 300 pixels for the rest
    // of the form. With frames of 150 and a form 700 high, 380 rounds to 450, passes the limit of
    // 400 and drops to 300.
    const int limit = std::max(0, height() - 300);
    const int h = std::clamp(NewHeight, 0, limit);
    if (FCalendarHeight <= 0) return h;
    int snapped = int(std::lround(double(h) / FCalendarHeight)) * FCalendarHeight;
    while (snapped > limit && snapped > 0) snapped -= FCalendarHeight;
    return snapped;
}

void TTasksForm::Splitter3Moved(int NewHeight) {
    const int h = Splitter3CanResize(NewHeight);
    Settings::Layout::CalendarCount.Set(FCalendarHeight > 0 ? h / FCalendarHeight : 0);
    // New frames are given months counted from today, so the navigator is synchronised after they
    // are made.
    CreateMonthFrames();
    SyncMonthNavigator();
}

// Adds or removes frames at the end until their number matches the setting. Existing frames keep
// their months, and a frame that cannot be made ends the adding early.
void TTasksForm::CreateMonthFrames() {
    const int count = std::max(0, Settings::Layout::CalendarCount.Get());
    const TDateTime thisMonth = NavMonthStart(TDateTime::Today());
    while (int(FMonthFrames.size()) < count) {
        const int i = int(FMonthFrames.size());
        TCalendarFrameBase* frame = TCalendarFrameNew(CalendarPan);
        if (!frame) break;
        frame->setObjectName(QStringLiteral("CalendarFrame%1").arg(i));
        frame->setGeometry(0, i * FCalendarHeight + 1, CalendarPan->width(), FCalendarHeight);
        // The tag is the frame's position. MonthFrameDateChanged uses it to find the first month
        // of the row.
        frame->Tag = i;
        frame->OnDateClick = [](TCalendarFrameBase*, TDateTime) {};
        frame->OnDateChanged = [this](TCalendarFrameBase* F, TDateTime D) { MonthFrameDateChanged(F, D); };
        frame->SetMonth(NavAddMonths(thisMonth, i));
        if (FCreated) WireMonthFrameDrop(frame);
        frame->show();
        FMonthFrames.push_back(frame);
    }
    while (int(FMonthFrames.size()) > count) {
        // The frames are deleted here and at once. Taking the last one keeps every remaining tag
        // equal to its index.
        delete FMonthFrames.back();
        FMonthFrames.pop_back();
    }
    const int n = int(FMonthFrames.size());
    // Set for all frames again, since adding or removing one changes which is last.
    for (int i = 0; i < n; ++i) FMonthFrames[size_t(i)]->SetFirstLast(i == 0, i == n - 1);
    CalendarPan->setMinimumHeight(n * FCalendarHeight);
    if (Splitter3) {
        const int total = std::max(Splitter3->height(), n * FCalendarHeight + 1);
        // The frames get their exact height and the upper pane the rest; the total is raised if
        // the splitter is still too low to hold them.
        Splitter3->setSizes({std::max(0, total - n * FCalendarHeight), n * FCalendarHeight});
    }
}

void TTasksForm::UpdateCalendar() {
    if (Settings::Layout::CalendarCount.Get() == 0) return;
    for (TCalendarFrameBase* f : FMonthFrames) f->UpdateCalendar();
    SyncMonthNavigator();
}

void TTasksForm::SyncMonthNavigator() {
    const int count = int(FMonthFrames.size());
    if (count == 0) return;
    const TDateTime first = FMonthFrames.front()->Month();
    // The months move just when the current date is outside them. With March to May shown, a date
    // in April changes nothing and one in June gives June to August.
    if (CurrentDate < first || CurrentDate >= NavAddMonths(first, count)) {
        const TDateTime month = NavMonthStart(CurrentDate);
        for (int i = 0; i < count; ++i) FMonthFrames[size_t(i)]->SetMonth(NavAddMonths(month, i));
    }
    for (TCalendarFrameBase* f : FMonthFrames) f->SetSelectedDate(CurrentDate);
}

// A frame reports a new date, possibly after it has been turned to another month. All frames are
// then lined up again as consecutive months around that frame.
void TTasksForm::MonthFrameDateChanged(TCalendarFrameBase* Frame, TDateTime Date) {
    if (!Frame) return;
    // Worked out before the date changes, because listeners of that change may set the frames to
    // other months. If the third frame (tag 2) shows May, the row starts in March.
    const TDateTime first = NavAddMonths(Frame->Month(), -Frame->Tag);
    // The clicked day comes without the wanted time, so the present time of day is carried over.
    SetCalendarDate(NavDay(Date) + CurrentDate.TimePart());
    for (size_t i = 0; i < FMonthFrames.size(); ++i) {
        FMonthFrames[i]->SetMonth(NavAddMonths(first, int(i)));
        FMonthFrames[i]->SetSelectedDate(Date);
    }
}
