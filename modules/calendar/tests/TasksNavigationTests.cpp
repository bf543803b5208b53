// Navigation in the calendar module window: the modes keep the current
// date, the paging and arrow keys of each planner, the first shown day of
// the several-days view, the span menus and the navigation captions, and
// the month navigator's splitter, frames and date sync.
#include "modules/calendar/tests/TasksFormFixture.h"


#include <QMenu>
#include <QToolButton>
#include <QLabel>
#include <QComboBox>
#include <cmath>

namespace {

using namespace calendarwindowtest;

// Covers both halves of a mode switch: the numbers that SetTasksViewMode stores as they are, and
// mode 5, which sets up a filter and then reports another mode.
TEST_F(TasksFormTest, switchingThroughEveryModeKeepsTheCurrentDate) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    // The date carries a time of day on purpose. The comparison below is on the full value, so a
    // planner that cut the date down to midnight would fail as surely as one that moved the day.
    const TDateTime date = At(TDateTime::EncodeDate(2026, 8, 20), 15);
    TTasksForm::SetCalendarDate(date);
    // Modes 1, 2 and 3 come up twice, after different predecessors. A planner that wrote its own
    // start back as the date, such as the Monday of 20 August or the first of the month, would
    // change the value for the modes after it.
    for (int mode : {1, 10, 2, 3, 4, 0, 3, 1, 2}) {
        w->SetTasksViewMode(mode);
        EXPECT_EQ(w->TasksViewMode(), mode);
        EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().Value(), date.Value()) << mode;
    }
    // Mode 5 ends as the list of one day.
    TasksModule::PeriodStart = TDateTime::EncodeDate(2026, 8, 21);
    // Only PeriodStart is set beforehand, so the end must come from the switch itself: 21 August
    // gives a period up to 22 August. The mode then reads back as 4, with filter type 2.
    w->SetTasksViewMode(5);
    EXPECT_EQ(w->TasksViewMode(), 4);
    EXPECT_EQ(Settings::Tasks::FilterType.Get(), 2);
    EXPECT_DOUBLE_EQ(TasksModule::PeriodEnd.Value() - TasksModule::PeriodStart.Value(), 1.0);
}

// The list takes its period from the month of the current date. PeriodEnd is the first day after
// the period, so 11 February gives 1 February to 1 March, not to the 28th.
TEST_F(TasksFormTest, fromTheMonthViewIntoTheListThePeriodIsTheMonth) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(2);
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2026, 2, 11));
    w->SetTasksViewMode(4);
    EXPECT_DOUBLE_EQ(TasksModule::PeriodStart.Value(), TDateTime::EncodeDate(2026, 2, 1).Value());
    EXPECT_DOUBLE_EQ(TasksModule::PeriodEnd.Value(), TDateTime::EncodeDate(2026, 3, 1).Value());
}

// One key press in one planner. Weeks matters to the month view (mode 2), and Expected is ignored
// for mode 10, whose target depends on where the agenda starts.
struct PagingCase {
    int Mode;
    int Weeks;  // MonthViewWeeks
    int Key;
    TDateTime Expected;
};

TEST_F(TasksFormTest, pageUpAndDownMoveEachPlannerByItsPage) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::FirstDay.Set(0);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    const TDateTime start = At(TestToday, 10);
    // With six weeks the month view pages by a calendar month, 17 June to 17 July. With four weeks
    // it pages by what it shows, 28 days, which ends on 15 July. The time of day, 10, has to
    // survive every page.
    const PagingCase cases[] = {
        {0, 6, Qt::Key_PageDown, At(TestToday + 1, 10)},
        {0, 6, Qt::Key_PageUp, At(TestToday - 1, 10)},
        {1, 6, Qt::Key_PageDown, At(TestToday + 7, 10)},
        {2, 6, Qt::Key_PageDown, At(TDateTime::EncodeDate(2026, 7, 17), 10)},
        {2, 4, Qt::Key_PageDown, At(TestToday + 28, 10)},
        {3, 6, Qt::Key_PageUp, At(TDateTime::EncodeDate(2025, 6, 17), 10)},
        {10, 6, Qt::Key_PageDown, TDateTime(0)},
    };
    for (const PagingCase& c : cases) {
        Settings::Tasks::MonthViewWeeks.Set(c.Weeks);
        w->SetTasksViewMode(c.Mode);
        TTasksForm::SetCalendarDate(start);
        // Read before the key press, because paging moves the agenda's start and the expected date
        // is counted from the old one.
        const TDateTime agendaStart = calendarprobe::AgendaStart(*w);
        ASSERT_TRUE(w->HandleKey(c.Key, Qt::NoModifier)) << c.Mode;
        // The agenda goes to the first day of its next seven, whatever day was current before, and
        // keeps the time of day. The other planners count from the current date itself.
        const TDateTime expected = c.Mode == 10 ? TDateTime(agendaStart + 7 + start.TimePart()) : c.Expected;
        EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().Value(), expected.Value()) << c.Mode << " " << c.Weeks;
        // Leaves the date 100 days off, so that the next round's return to start is a real change
        // of date and no case begins where the last key press ended.
        TTasksForm::SetCalendarDate(start + 100);
    }
}

// Arrow steps differ from page steps. In the month view Left and Right go along a row by one day
// and Up and Down change the row by seven. The year view also takes Right as one day.
TEST_F(TasksFormTest, arrowsMoveDaysWeeksAndMonthsInEachPlanner) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::FirstDay.Set(0);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    const TDateTime start = At(TestToday, 10);
    struct Case {
        int Mode, Key;
        double Days;
    } cases[] = {{2, Qt::Key_Right, 1}, {2, Qt::Key_Down, 7}, {2, Qt::Key_Up, -7}, {0, Qt::Key_Left, -1},
                 {3, Qt::Key_Right, 1}, {10, Qt::Key_Up, 0}};
    for (const Case& c : cases) {
        w->SetTasksViewMode(c.Mode);
        TTasksForm::SetCalendarDate(start);
        ASSERT_TRUE(w->HandleKey(c.Key, Qt::NoModifier));
        // The agenda's step for Up is not pinned to a number of days, only its direction, so the 0
        // in the table stands unused.
        if (c.Mode == 10) {
            EXPECT_LT(TTasksForm::GetCalendarDate().Value(), start.Value()) << "agenda up goes back";
        } else {
            // Adding whole days to a value with a fraction can round, so the check allows 1e-9 of
            // a day, which is less than a tenth of a millisecond.
            EXPECT_NEAR(TTasksForm::GetCalendarDate().Value(), start.Value() + c.Days, 1e-9) << c.Mode;
        }
        TTasksForm::SetCalendarDate(start + 100);
    }
    // Year view: Up moves a month.
    w->SetTasksViewMode(3);
    TTasksForm::SetCalendarDate(start);
    w->HandleKey(Qt::Key_Up, Qt::NoModifier);
    // A calendar month back keeps the day number and the time: 17 June becomes 17 May, 31 days
    // earlier. A fixed step of 30 days would end on 18 May.
    EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().Value(), At(TDateTime::EncodeDate(2026, 5, 17), 10).Value());
}

TEST_F(TasksFormTest, theSeveralDaysViewScrollsOneDayBackWithLeftAndAWholeSpanWithPageUp) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::FirstDay.Set(0);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    // Mode 1 shows several days in the same day planner that mode 0 uses, which is why
    // DayPlannerDate gives its first shown day.
    w->SetTasksViewMode(1);
    TTasksForm::SetCalendarDate(At(TestToday, 10));
    // The week start: Monday 15 June.
    const TDateTime monday = TDateTime::EncodeDate(2026, 6, 15);
    // The value is floored because the planner's date may carry a time of day, while the test is
    // about the day. Today is Wednesday 17 June and FirstDay 0 puts Monday first, so the view goes
    // back two days.
    EXPECT_DOUBLE_EQ(std::floor(calendarprobe::DayPlannerDate(*w)), monday.Value());
    // The current date has to be on the first shown day, or Left would just move inside the
    // visible days without scrolling.
    TTasksForm::SetCalendarDate(At(monday, 10));
    ASSERT_TRUE(w->HandleKey(Qt::Key_Left, Qt::NoModifier));
    EXPECT_DOUBLE_EQ(std::floor(calendarprobe::DayPlannerDate(*w)), monday.Value() - 1) << "one day scrolled";
    ASSERT_TRUE(w->HandleKey(Qt::Key_PageUp, Qt::NoModifier));
    // The 8 is the day already scrolled plus a span of seven: 15 June, then 14 June, then 7 June.
    EXPECT_DOUBLE_EQ(std::floor(calendarprobe::DayPlannerDate(*w)), monday.Value() - 8) << "one whole span";
    // The view now starts on Sunday 7 June although weeks begin on Monday. SetFirstDay must leave
    // it so, or each scroll by a day would snap back to a week start.
    EXPECT_EQ(w->SetFirstDay(), sfdNoChange);
}

TEST_F(TasksFormTest, aDateWithoutTimeKeepsTheDayPlannerWithoutASelectedRow) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(0);
    // Row -1 is the all-day area, so the planner begins without a time row selected.
    calendarprobe::SetDaySelection(*w, 0, -1);
    TTasksForm::SetCalendarDate(TestToday + 3);
    // A value without a fraction names a day and no hour. Reading it as midnight would select a
    // time row and lose the all-day selection.
    EXPECT_EQ(calendarprobe::DaySelectionTop(*w), -1);
    TTasksForm::SetCalendarDate(At(TestToday + 3, 12));
    // With a time given, the selection has to leave the all-day area and land on a row below the
    // first one, as noon lies well after the start of the day.
    EXPECT_GT(calendarprobe::DaySelectionTop(*w), 0);
}

TEST_F(TasksFormTest, theMonthTodayModeTwoShowsThreeWeeksAboveTodaysWeek) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::FirstDay.Set(0);
    Settings::Tasks::MonthTodayMode.Set(2);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(2);
    const TDateTime monday = TDateTime::EncodeDate(2026, 6, 15);
    // Three weeks before Monday 15 June is 25 May, so today's week is the fourth row of the view.
    EXPECT_DOUBLE_EQ(calendarprobe::MonthStart(*w), monday.Value() - 21);
}

// ---- Captions and span menus ----------------------------------------------------------------

TEST_F(TasksFormTest, aTenDayWeekShowsTwoWeekNumbersAndThePeriodUnit) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::FirstDay.Set(0);
    // Set before the window opens, so the first switch to mode 1 already works with ten days.
    Settings::Tasks::WeekViewDays.Set(10);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(1);
    // Ten days from Monday 15 June end on Wednesday 24 June and so touch weeks 25 and 26. A span
    // that is not a whole week is also called a period in the button's hint.
    EXPECT_EQ(w->WeekLab->text(), QStringLiteral("Week 25–26"));
    EXPECT_TRUE(w->NavLeftBtn->toolTip().startsWith(QStringLiteral("Previous period"))) << vexatest::S(w->NavLeftBtn->toolTip());
    Settings::Tasks::WeekViewDays.Set(7);
    // Going out to the day view and back sets the week view up again with the new span. Seven
    // days, 15 to 21 June, lie in week 25 alone, and the hint speaks of a week again.
    w->SetTasksViewMode(0);
    w->SetTasksViewMode(1);
    EXPECT_EQ(w->WeekLab->text(), QStringLiteral("Week 25"));
    EXPECT_TRUE(w->NavLeftBtn->toolTip().startsWith(QStringLiteral("Previous week")));
}

TEST_F(TasksFormTest, aMonthViewAcrossTheYearEndNamesBothMonthsAndYears) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::FirstDay.Set(0);
    Settings::Tasks::MonthViewWeeks.Set(4);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(2);
    // Past the four shown weeks: today's week becomes the last row.
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2026, 12, 29));
    // 29 December is a Tuesday in the week of Monday 28 December. As the last of four rows, that
    // week puts the start three weeks earlier, on 7 December, and the view ends on 3 January 2027.
    EXPECT_DOUBLE_EQ(calendarprobe::MonthStart(*w), TDateTime::EncodeDate(2026, 12, 7).Value());
    // The three January days are enough to bring the second year into the caption, so both years
    // must appear, joined by a spaced dash.
    const QString caption = w->GoToBtn->text();
    EXPECT_TRUE(caption.contains(QStringLiteral("2026")) && caption.contains(QStringLiteral("2027")))
        << vexatest::S(caption);
    EXPECT_TRUE(caption.contains(QStringLiteral(" – "))) << vexatest::S(caption);
}

struct TMiniCalendarCase {
    int FirstDay;      // Settings::Tasks::FirstDay
    TDateTime From;    // the date shown before
    TDateTime Chosen;  // the day chosen in the mini-calendar
};

// Guards against a view that stays put because the chosen day is already visible. The days of the
// next month in the last rows are such a case: the day can be seen, but its month is cut off.
TEST_F(TasksFormTest, aMonthReachedThroughTheMiniCalendarShowsAllItsDays) {
    AddCalendar(QStringLiteral("Work"));
    const TDateTime jan1 = TDateTime::EncodeDate(2027, 1, 1);
    // Six weeks from Monday 30 November run to 10 January, so 1 and 2 January can be in view from
    // December while the rest of that month is not. Other rows jump from far away, go back a year,
    // or start the week on another day.
    const TMiniCalendarCase cases[] = {
        {0, TDateTime::EncodeDate(2026, 12, 5), jan1},
        {0, TDateTime::EncodeDate(2026, 12, 5), TDateTime::EncodeDate(2027, 1, 2)},
        {0, TDateTime::EncodeDate(2026, 12, 5), TDateTime::EncodeDate(2027, 1, 20)},
        {0, TDateTime::EncodeDate(2026, 6, 17), TDateTime::EncodeDate(2027, 1, 31)},
        {6, TDateTime::EncodeDate(2026, 12, 5), jan1},
        {6, TDateTime::EncodeDate(2027, 1, 20), TDateTime::EncodeDate(2026, 1, 20)},
        {5, TDateTime::EncodeDate(2026, 12, 31), TDateTime::EncodeDate(2027, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("first day %1, %2 to %3")
                         .arg(c.FirstDay)
                         .arg(c.From.ToQDate().toString(Qt::ISODate), c.Chosen.ToQDate().toString(Qt::ISODate))
                         .toStdString());
        // The week start is stored before the window opens and the month view is entered, so the
        // first layout of the case already follows it.
        Settings::Tasks::FirstDay.Set(c.FirstDay);
        TTasksForm* w = OpenCalendar();
        ASSERT_TRUE(w);
        w->SetTasksViewMode(2);
        TTasksForm::SetCalendarDate(c.From);
        // The mini-calendar hands over the day with the time of day shown.
        TTasksForm::SetCalendarDate(c.Chosen + 10.0 / 24);
        const TDateTime month = TDateTime::EncodeDate(c.Chosen.ToQDate().year(), c.Chosen.ToQDate().month(), 1);
        // One month on from the first, less a day, gives the last day for any month length: 1
        // January to 1 February to 31 January.
        const TDateTime last = TDateTime::FromQDate(month.ToQDate().addMonths(1)) - 1;
        const double start = calendarprobe::MonthStart(*w);
        EXPECT_LE(start, month.Value());
        // start + 42 is the first day no longer shown, hence the strict comparison. For January
        // 2027 with Monday first, a start on 28 December reaches up to 8 February, past the 31st.
        EXPECT_GT(start + 6 * 7, last.Value());
        EXPECT_TRUE(w->GoToBtn->text().contains(QString::number(c.Chosen.ToQDate().year()))) << vexatest::S(w->GoToBtn->text());
    }
}

TEST_F(TasksFormTest, eighteenMonthsFromJulyShowTheTwoYears) {
    AddCalendar(QStringLiteral("Work"));
    Settings::Tasks::YearViewMonths.Set(18);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(3);
    // Past the shown months: the view starts at the date's month.
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2028, 7, 5));
    EXPECT_EQ(calendarprobe::YearStartMonth(*w), 7);
    // Eighteen months from July 2028 end in December 2029, so the caption names two years.
    EXPECT_EQ(w->GoToBtn->text(), QStringLiteral("2028–2029"));
    // Twelve months always start in January when the view has to move.
    Settings::Tasks::YearViewMonths.Set(12);
    // The new number of months is taken over before the date moves; the jump to 2031 then leaves
    // the shown range and makes the view choose a new start.
    w->UpdateData();
    w->SetTasksViewMode(3);
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2031, 7, 5));
    // The same month, July, now leads to a January start, and a single year is enough for the
    // caption.
    EXPECT_EQ(calendarprobe::YearStartMonth(*w), 1);
    EXPECT_EQ(w->GoToBtn->text(), QStringLiteral("2031"));
}

TEST_F(TasksFormTest, theSpanMenusOfferTheirValuesCheckTheCurrentOneAndSwitchTheView) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    // Collects the entries a popup has made, known by a positive SpanTag. An action without that
    // property reads as 0, so fixed entries are left out of the count. The second value is the
    // checked caption, empty if none is checked.
    auto spans = [](QMenu* Menu) {
        QStringList captions;
        QString checked;
        for (QAction* a : Menu->actions())
            if (a->property("SpanTag").toInt() > 0) {
                captions << a->text();
                if (a->isChecked()) checked = a->text();
            }
        return std::make_pair(captions, checked);
    };
    w->WeekSMIPopup(w->WeekSMI);
    auto [week, weekChecked] = spans(w->WeekSMI);
    EXPECT_EQ(week.size(), 12);
    EXPECT_EQ(week.first(), QStringLiteral("3 days"));
    EXPECT_EQ(weekChecked, QStringLiteral("7 days"));
    // The same handler fills all three menus and tells them apart by the menu passed in.
    w->WeekSMIPopup(w->MonthSMI);
    auto [month, monthChecked] = spans(w->MonthSMI);
    EXPECT_EQ(month.size(), 9);
    EXPECT_EQ(monthChecked, QStringLiteral("6 weeks (default)"));
    EXPECT_EQ(w->MonthSMI->actions().last()->menu(), w->MonthTodayModeSMI) << "fixed entries stay below";
    // Opened twice on purpose: if the handler added entries without removing those of the popup
    // before, the year menu would count 20 instead of 10.
    w->WeekSMIPopup(w->YearSMI);
    w->WeekSMIPopup(w->YearSMI);
    auto [year, yearChecked] = spans(w->YearSMI);
    EXPECT_EQ(year.size(), 10) << "entries of the last popup are freed";
    EXPECT_EQ(yearChecked, QStringLiteral("12 months"));
    // The arguments are the view mode and the span. One click has to store the setting, switch to
    // the year view and hand the 18 months to its planner.
    w->SpanMenuItemClick(3, 18);
    EXPECT_EQ(Settings::Tasks::YearViewMonths.Get(), 18);
    EXPECT_EQ(w->TasksViewMode(), 3);
    EXPECT_EQ(calendarprobe::YearMonths(*w), 18);
}

TEST_F(TasksFormTest, theMoreMarkerOfTheWeekViewOpensThatDaysListAndOfTheMonthViewItsDay) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(2);
    // The flag false clicks a marker of the month planner. It leads to the day view on the
    // marker's day, not on the date that was current.
    calendarprobe::ClickMore(*w, false, TestToday + 2);
    EXPECT_EQ(w->TasksViewMode(), 0);
    EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().Value(), TestToday.Value() + 2);
    w->SetTasksViewMode(1);
    // A marker of the day planner leads to the list instead, with a period of just that day: 20
    // June up to, but not including, 21 June.
    calendarprobe::ClickMore(*w, true, TestToday + 3);
    EXPECT_EQ(w->TasksViewMode(), 4);
    EXPECT_DOUBLE_EQ(TasksModule::PeriodStart.Value(), TestToday.Value() + 3);
    EXPECT_DOUBLE_EQ(TasksModule::PeriodEnd.Value(), TestToday.Value() + 4);
}

// ---- The month navigator --------------------------------------------------------------------

TEST_F(TasksFormTest, theNavigatorSplitterSnapsToWholeMonthsAndKeepsThatManyFrames) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    Form->resize(1200, 1800);
    // The new size reaches the inner window through events, so the test waits for it. The height
    // has to hold four months and the 300 pixels kept free, or the snap to 4 * h below would be
    // capped.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->height() > 1400; }));
    const int h = w->CalendarHeight();
    ASSERT_GT(h, 0);
    EXPECT_EQ(w->MonthFrames().size(), 2u);
    // Halfway between two heights: the nearer whole month.
    EXPECT_EQ(w->Splitter3CanResize(h * 3 + h / 2 - 1), 3 * h);
    // With h at 160, for example, the middle between three and four months is 560: 559 goes back
    // to 480 and 561 goes on to 640.
    EXPECT_EQ(w->Splitter3CanResize(h * 3 + h / 2 + 1), 4 * h);
    // Never less than 300 pixels for the rest.
    const int most = w->Splitter3CanResize(100000);
    EXPECT_LE(most, w->height() - 300);
    // The cap must itself be a whole number of months, so the limit is applied first and then
    // rounded down, not the other way round.
    EXPECT_EQ(most % h, 0);
    // One pixel short of the middle leaves one month. Splitter3Moved also rebuilds the stack and
    // stores the count, which Splitter3CanResize is not asked to do here.
    w->Splitter3Moved(h + h / 2 - 1);
    EXPECT_EQ(w->MonthFrames().size(), 1u);
    EXPECT_EQ(Settings::Layout::CalendarCount.Get(), 1);
    w->Splitter3Moved(3 * h);
    ASSERT_EQ(w->MonthFrames().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        auto* f = static_cast<TCalendarFrame*>(w->MonthFrames()[size_t(i)]);
        EXPECT_EQ(f->objectName(), QStringLiteral("CalendarFrame%1").arg(i));
        // First and Last have to be given out anew when the count changes. Frame 0 was both while
        // it stood alone, and must lose Last now that two more follow.
        EXPECT_EQ(f->First(), i == 0);
        EXPECT_EQ(f->Last(), i == 2);
        EXPECT_EQ(f->Tag, i);
    }
}

TEST_F(TasksFormTest, theNavigatorFollowsTheDateAndADayChosenInTheThirdFrameKeepsTheStack) {
    AddCalendar(QStringLiteral("Work"));
    // The stored count decides how many frames the window builds, so it is set before opening.
    Settings::Layout::CalendarCount.Set(3);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->MonthFrames().size(), 3u);
    const auto& frames = w->MonthFrames();
    EXPECT_DOUBLE_EQ(frames[0]->Month().Value(), TDateTime::EncodeDate(2026, 6, 1).Value());
    // Inside the shown months: the frames stay, the day is selected.
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2026, 8, 3));
    EXPECT_DOUBLE_EQ(frames[0]->Month().Value(), TDateTime::EncodeDate(2026, 6, 1).Value());
    // The frames share one selected date, including the June and July frames, which do not own
    // that day.
    for (auto* f : frames) EXPECT_DOUBLE_EQ(f->SelectedDate().Value(), TDateTime::EncodeDate(2026, 8, 3).Value());
    // Past them: the stack starts at the date's month.
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2026, 11, 9));
    EXPECT_DOUBLE_EQ(frames[0]->Month().Value(), TDateTime::EncodeDate(2026, 11, 1).Value());
    EXPECT_DOUBLE_EQ(frames[2]->Month().Value(), TDateTime::EncodeDate(2027, 1, 1).Value());
    // A day chosen in the third frame: the module goes there, the months stay stacked.
    w->MonthFrameDateChanged(frames[2], TDateTime::EncodeDate(2027, 1, 20));
    // Compared by day, since the module may keep a time of day with the date.
    EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().DatePart().Value(), TDateTime::EncodeDate(2027, 1, 20).Value());
    // January stays in third place. If the stack restarted at the chosen month, the frame just
    // clicked would jump to the top.
    EXPECT_DOUBLE_EQ(frames[0]->Month().Value(), TDateTime::EncodeDate(2026, 11, 1).Value());
    EXPECT_DOUBLE_EQ(frames[2]->Month().Value(), TDateTime::EncodeDate(2027, 1, 1).Value());
}

// A duration of 0 must not give an empty period: as the end is exclusive, today alone is written
// as today to tomorrow. Both filter directions have to agree on that.
TEST_F(TasksFormTest, aDurationOfZeroDaysGivesTodayToTomorrowBothWays) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    for (int direction : {1, 0}) {
        Settings::Tasks::FilterDirection.Set(direction);
        Settings::Tasks::FilterUnits.Set(0);
        w->DuraAmmCB->setEditText(QStringLiteral("0"));
        // Cleared in each round, so that the result of the first direction cannot pass for that of
        // the second.
        TasksModule::PeriodStart = TasksModule::PeriodEnd = TDateTime();
        w->ApplyDurationFilter(true);
        EXPECT_DOUBLE_EQ(TasksModule::PeriodStart.Value(), TestToday.Value()) << direction;
        EXPECT_DOUBLE_EQ(TasksModule::PeriodEnd.Value(), TestToday.Value() + 1) << direction;
    }
    // Not a number counts as 0.
    w->DuraAmmCB->setEditText(QStringLiteral("abc"));
    w->ApplyDurationFilter(true);
    EXPECT_EQ(Settings::Tasks::FilterAmmount.Get(), 0);
    // The stored direction and amount go back to their defaults before the bar is built again.
    Settings::Tasks::FilterDirection.Reset();
    Settings::Tasks::FilterAmmount.Reset();
    // WeekViewDays 10 joins the day list between 7 and 14.
    Settings::Tasks::WeekViewDays.Set(10);
    w->UpdateDurationBar();
    QStringList items;
    for (int i = 0; i < w->DuraAmmCB->count(); ++i) items << w->DuraAmmCB->itemText(i);
    // The span of the week view is sorted in by value, not appended, so the list stays in rising
    // order.
    EXPECT_EQ(items, (QStringList{"7", "10", "14", "30", "90", "180", "360"}));
}

} // namespace
