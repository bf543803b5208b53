// The calendar printouts: visible days, print order and row positions, the
// calendar datasets and report variables over events of an event view, and
// the day, week, month and year printouts printed to PDF and read back.
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendar/ChineseLunarDates.h"
#include "testing/PdfProbe.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

// Declared at global scope because the same declaration inside the unnamed namespace below would
// name a different function with internal linkage, and the call would not link. The planner-day
// test calls it before it asks for the IReportShell interface.
void InstallReportServices();

namespace {

using vexatest::TPdfProbe;

// Gives a moment as a day serial: the whole part counts days and the fraction is the time of day.
// Hence the arithmetic throughout the tests: D(2025, 1, 6) is 45663, adding 1 gives 7 January, and
// adding 9.0 / 24 gives nine in the morning.
double D(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    return TDateTime::Encode(Year, Month, Day, Hour, Minute).Value();
}

// Shared ground for the tests: an in-memory event view, a data module and fixed locale settings. A
// test adds events with Add, then either calls TasksReport (directly or through Print) or sets the
// data module's fields by hand and steps its datasets with MoveTo. The settings, TempDir and
// CurrentModule outlive a test, so whatever SetUp or a test changes there has to be put back in
// TearDown.
class CalendarReportTest : public vexatest::ToDoDBTest {
protected:
    // The base SetUp comes first because the view is built on its database. A failed font
    // registration is fatal here, which makes the test framework skip the test body, since the
    // measured positions and text fits would mean nothing with another font.
    void SetUp() override {
        ToDoDBTest::SetUp();
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        SetLangTexts({{803, QStringLiteral("Today")}, {2204, QStringLiteral("Yesterday")},
                      {2203, QStringLiteral("All day")}, {2202, QStringLiteral("All days")}});
        // The expected month and weekday names are English and the short date is day first, so the
        // locale is fixed here rather than taken from the machine the tests run on.
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        SetFormatSettings(fs);
        // With 0 the weeks start on Monday, which the expected dates build on; for instance the
        // week holding 1 February 2025 is expected to start on 27 January.
        SavedFirstDay = FirstDay();
        SetFirstDay(0);
        SavedTemp = TempDir;
        TempDir = Dir.path();
        SavedModule = CurrentModule.load();
        CurrentModule = 1;
        Settings::Tasks::PrintEmptyFields = true;
        View = std::make_unique<TTaskView>(*DB);
        // The test that reads events back from the database gives its own view the same two field
        // ids, so both views feed the printouts alike.
        for (int field : {204, 206}) View->Fields().AddNew()->SetidField(field);
    }
    // The view goes first because it was built on the database that the base TearDown winds up at
    // the end. A test that touches a further setting has to add it to the resets below, or its
    // value leaks into the tests that run after it.
    void TearDown() override {
        View.reset();
        TempDir = SavedTemp;
        CurrentModule = SavedModule;
        SetFirstDay(SavedFirstDay);
        for (TBoolSetting* s : {&Settings::Tasks::PrintEmptyFields, &Settings::Tasks::ShowOnlyWorkDays,
                                &Settings::Tasks::ShowOnlyWorkTime, &Settings::Tasks::AgendaLeftToRight,
                                &Settings::Tasks::PrintDate, &Settings::Tasks::PrintPageNum,
                                &Settings::Tasks::PrintBgColor})
            s->Reset();
        for (TIntSetting* s : {&Settings::Tasks::WorkDays, &Settings::Tasks::WeekViewDays,
                               &Settings::Tasks::MonthViewWeeks, &Settings::Tasks::YearViewMonths,
                               &Settings::Today::TasksPreviewPrior, &Settings::Tasks::AlternativeCalendar})
            s->Reset();
        Settings::Tasks::DisplCat.Reset();
        Settings::Tasks::WorkStart.Reset();
        Settings::Tasks::WorkEnd.Reset();
        ToDoDBTest::TearDown();
    }
    // Puts an event into the view's list only; a test that needs it in the database calls Store on
    // the result. The end of an all-day event is exclusive: mon to mon + 3 covers Monday, Tuesday
    // and Wednesday.
    TTask* Add(const QString& Title, double Start, double End, bool AllDay = false) {
        TTask* task = View->Tasks().AddNew();
        task->SetTitle(Title);
        task->SetAllDay(AllDay);
        task->SetStartTime(TDateTime(Start));
        task->SetEndTime(TDateTime(End));
        return task;
    }
    // Runs the whole way from the view through the prepared report to a PDF and reads that file
    // back. From and To are both printed days, so mon to mon + 2 gives three day pages; -1 stands
    // for an hour not given. The checks are EXPECT because the ASSERT forms return without a value
    // and do not compile in a function that returns one. A later call writes over the same file.
    TPdfProbe Print(int ViewMode, double From, double To, int FirstHour = -1, int LastHour = -1,
                    TReportStyle Style = rsStandart) {
        TfrxReport report;
        DM.TasksReport(report, *View, From, To, ViewMode, FirstHour, LastHour, Style);
        EXPECT_TRUE(report.PrepareReport());
        const QString file = Dir.filePath(QStringLiteral("calendar.pdf"));
        EXPECT_TRUE(report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }
    // Adds up the hits of all pages. Find also matches inside longer text, as the tests searching
    // for "Busy " rely on, so a short Text can count more than the one label meant.
    static int Count(const TPdfProbe& Probe, const QString& Text) {
        int n = 0;
        for (int p = 0; p < Probe.PageCount(); ++p) n += int(Probe.Page(p).Find(Text).size());
        return n;
    }
    // The record positions a printout sets before it reads the datasets.
    static void MoveTo(TfrxUserDataSet& DataSet, int Row) {
        // Rows count from 0. The walk goes by First and Next, as a report goes through its bands,
        // so what hangs on the record position follows: tests read FDayTasks straight after moving
        // Days. Move the outer datasets (Years, Months, Weeks) before Days, since the current day
        // depends on all of them.
        DataSet.First();
        while (DataSet.RecNo() < Row) DataSet.Next();
    }

    // Serves as TempDir and takes the printed PDF; the directory is deleted together with the
    // fixture object.
    QTemporaryDir Dir;
    QString SavedTemp;
    int SavedModule = 0, SavedFirstDay = 0;
    std::unique_ptr<TTaskView> View;
    // New for each test, but its fields carry over between calls within one: a second TasksReport
    // replaces the view, range and mode of the first, so dataset checks belong right after the
    // report they are about.
    TReportsDM DM;
};

// --- Visible days, hour range, order, positions --------------------------------

TEST_F(CalendarReportTest, visibleDaysMapToCalendarDaysByTheMask) {
    // The mask has one bit per weekday with Monday lowest, so 127 shows the whole week and 31
    // Monday to Friday. With 31, visible days 0 to 4 from a Monday are offsets 0 to 4 and visible
    // day 5 is the next Monday, offset 7. From a Saturday the first visible day is two days on.
    const double monday = D(2025, 1, 6), saturday = D(2025, 1, 11);
    struct TCase {
        int Mask;
        int Count7, FifthAfterMonday, FirstFromSaturday;
    };
    // A mask of 0 shows no day at all, so counts are 0 and the way back answers -1 for "no such
    // day". Callers that want "none chosen" to mean the whole week have to turn 0 into a full mask
    // beforehand.
    for (const TCase c : {TCase{127, 7, 5, 0}, TCase{31, 5, 7, 2}, TCase{0, 0, -1, -1}}) {
        DM.FVisibleDays = c.Mask;
        // Any seven days in a row hold the same number of visible days, so the count must not
        // depend on the weekday it starts from; the Saturday start below checks that.
        EXPECT_EQ(DM.RealToVisibleCount(7, monday), c.Count7) << c.Mask;
        EXPECT_EQ(DM.RealToVisibleCount(7, saturday), c.Count7) << c.Mask;
        EXPECT_EQ(DM.RealToVisibleCount(0, monday), 0) << c.Mask;
        EXPECT_EQ(DM.VisibleToReal(5, monday), c.FifthAfterMonday) << c.Mask;
        EXPECT_EQ(DM.VisibleToReal(0, saturday), c.FirstFromSaturday) << c.Mask;
    }
}

// The same counting through the shell interface, where the mask comes from the settings and not
// from FVisibleDays. Here an empty work-day mask answers 5 for five days, while the data module
// itself gives -1 for its own empty mask.
TEST_F(CalendarReportTest, theShellCountsPlannerDaysOverTheWorkDaySettings) {
    InstallReportServices();
    IReportShell* reports = ShellInterface<IReportShell>();
    ASSERT_TRUE(reports);
    const auto visibleToReal = [reports](int Days, TDateTime From) { return reports->VisibleToReal(Days, From); };
    Settings::Tasks::ShowOnlyWorkDays = true;
    Settings::Tasks::WorkDays = 31;
    EXPECT_EQ(visibleToReal(5, TDateTime(D(2025, 1, 6))), 7);
    Settings::Tasks::WorkDays = 0; // none chosen: every day counts
    EXPECT_EQ(visibleToReal(5, TDateTime(D(2025, 1, 6))), 5);
}

// The start hour and the number of hour rows come from the work time or from hours given by the
// caller, with odd input brought into range instead of refused.
TEST_F(CalendarReportTest, hourRangeFollowsWorkTimeAndGivenHours) {
    struct TCase {
        bool OnlyWork;
        double Start, End;
        int First, Last;
        int WantFirst, WantCount;
    };
    // Without a last hour the count is 12 in each row here, even from 17 or 23: it is a fixed grid
    // height and not last minus first. With a last hour given it is counted inclusively, so 8 to
    // 40 becomes 8 to 23, which is 23 - 8 + 1 = 16 rows.
    const TCase cases[] = {
        {true, 6.0 / 24, 17.0 / 24, -1, -1, 7, 12},   // work from 6:00 still starts at 7
        {true, 9.5 / 24, 17.0 / 24, -1, -1, 10, 12},  // 9.5 rounds to the even 10
        {true, 8.5 / 24, 17.0 / 24, -1, -1, 8, 12},   // 8.5 rounds to the even 8
        {false, 0, 0, 10, 5, 10, 1},                  // last before first: one row
        {false, 0, 0, 30, -1, 23, 12},                // first 30 counts as 23
        {false, 0, 0, 8, 40, 8, 16},                  // last above 22 counts as 23
        {false, 0, 0, -1, -1, 7, 12},                 // nothing given
        {true, 17.0 / 24, 9.0 / 24, -1, -1, 17, 12},  // work end before its start
    };
    for (const TCase& c : cases) {
        const TReportHourRange r = CalendarHourRange(c.OnlyWork, c.Start, c.End, c.First, c.Last);
        EXPECT_EQ(r.FirstHour, c.WantFirst) << c.Start * 24 << " " << c.First << " " << c.Last;
        EXPECT_EQ(r.HoursCount, c.WantCount) << c.Start * 24 << " " << c.First << " " << c.Last;
        // Must hold for reversed work time (17 to 9) as well, so that code going from FromHour to
        // ToHourIncl has at least one hour to go through.
        EXPECT_LE(r.FromHour, r.ToHourIncl);
    }
}

// The comparison applies its rules in turn, and the first one that tells the two events apart
// decides. The table has a row for each rule in that order; moving a rule in the code changes
// which row fails.
TEST_F(CalendarReportTest, printOrderFollowsItsRulesInTurn) {
    struct TCase {
        const char* Rule;
        double SA, EA;
        bool AllDayA;
        const char* TitleA;
        double SB, EB;
        bool AllDayB;
        const char* TitleB;
        int Want; // the sign of the comparison of A with B
    };
    const double d = D(2025, 1, 6);
    // Several rows set a later rule against the one they test. In the first, A starts later (0.5
    // against 0.25) yet wins because it lasts two days; in the fourth, A has the later title "b"
    // yet wins by starting earlier. In the last, digits compare as numbers and case is ignored, so
    // 9 comes before 10.
    const TCase cases[] = {
        {"longer on the same start day", d + 0.5, d + 2.5, false, "a", d + 0.25, d + 0.3, false, "b", -1},
        {"B ends before A starts", d + 0.5, d + 0.6, false, "a", d + 0.2, d + 0.3, false, "b", 1},
        {"A ends when B starts", d - 1 + 0.5, d + 0.25, false, "a", d + 0.25, d + 0.3, false, "b", -1},
        {"earlier start", d + 0.3, d + 0.6, false, "b", d + 0.4, d + 0.7, false, "a", -1},
        {"longer all-day at the same start", d, d + 1, true, "b", d, d + 0.5, false, "a", -1},
        {"earlier end", d + 0.3, d + 0.4, false, "b", d + 0.3, d + 0.5, false, "a", -1},
        {"all-day before timed at equal times", d, d + 1, false, "b", d, d + 1, true, "a", 1},
        {"natural title order", d + 0.3, d + 0.4, false, "Item 9", d + 0.3, d + 0.4, false, "item 10", -1},
    };
    for (const TCase& c : cases) {
        TTask* a = Add(QString::fromLatin1(c.TitleA), c.SA, c.EA, c.AllDayA);
        TTask* b = Add(QString::fromLatin1(c.TitleB), c.SB, c.EB, c.AllDayB);
        const int ab = CompareTasksForPrint(a, b), ba = CompareTasksForPrint(b, a);
        // Only the sign of the result has a meaning, so it is reduced to -1, 0 or 1 before it is
        // compared.
        EXPECT_EQ((ab > 0) - (ab < 0), c.Want) << c.Rule;
        // Swapping the events must turn the sign round, and an event must equal itself as checked
        // after the loop; a sort given a comparison without these properties can leave the list in
        // a wrong order.
        EXPECT_EQ((ba > 0) - (ba < 0), -c.Want) << c.Rule;
    }
    TTask* same = Add(QStringLiteral("x"), d, d + 1);
    EXPECT_EQ(CompareTasksForPrint(same, same), 0);
}

// An event gets a row on the first day it touches and keeps it to its last day, so a bar can be
// drawn straight across; other events take the lowest row free on their own days.
TEST_F(CalendarReportTest, rowPositionsKeepMultiDayEventsAndFreeEndedRows) {
    const double mon = D(2025, 1, 6);
    // Set by hand because this test calls the sort passes directly, without the TasksReport call
    // that otherwise hands the view over.
    DM.FTaskView = View.get();
    TTask* three = Add(QStringLiteral("Conference"), mon, mon + 3, true);
    TTask* monday = Add(QStringLiteral("Monday call"), mon, mon + 1, true);
    TTask* tuesday = Add(QStringLiteral("Tuesday call"), mon + 1, mon + 2, true);
    TTask* untilMidnight = Add(QStringLiteral("Ends at midnight"), mon + 1.5, mon + 2);
    TTask* zero = Add(QStringLiteral("Zero at midnight"), mon + 2, mon + 2);
    // Traced by day: Monday has the conference in row 0 and the Monday call in 1. On Tuesday the
    // conference stays in 0, the all-day call takes 1 because it is longer than the afternoon
    // event, and that one takes 2. On Wednesday the zero-length event finds 1 free.
    DM.SortMonthTasks(mon, 7);
    // The three-day event sorts first on its start day and keeps row 0.
    EXPECT_EQ(DM.TaskPosition(three->idItem()), 0);
    EXPECT_EQ(DM.TaskPosition(monday->idItem()), 1);
    // Monday's row 1 is free again on Tuesday.
    EXPECT_EQ(DM.TaskPosition(tuesday->idItem()), 1);
    EXPECT_EQ(DM.TaskPosition(untilMidnight->idItem()), 2);
    // Ending at Wednesday's midnight leaves Wednesday's rows free; a
    // zero-length event there belongs to Wednesday, under the conference.
    EXPECT_EQ(DM.TaskPosition(zero->idItem()), 1);
    // The all-day pass of the week grid leaves timed events without a row.
    DM.SortWeekTasks(mon, true, 7);
    EXPECT_EQ(DM.TaskPosition(three->idItem()), 0);
    // -1 says that an event has no row in the latest pass. The timed event had row 2 before, so
    // this also shows that a pass starts afresh and keeps nothing of the previous one.
    EXPECT_EQ(DM.TaskPosition(untilMidnight->idItem()), -1);
    EXPECT_EQ(DM.FTaskPositions.size(), 3);
    // Positions are kept as "id=row" text keyed by the event's id and not by its pointer, so an
    // entry can outlive the event object it was made for.
    EXPECT_EQ(DM.FTaskPositions.first(), QString::number(three->idItem()) + QStringLiteral("=0"));

    // An event removed from the view frees its row for the next pass.
    DM.SortMonthTasks(mon, 7);
    // The conference is taken out after a pass that gave it row 0. The pass from Tuesday must then
    // give that row to the Tuesday call, so the leftovers of the earlier pass may not block it.
    View->Tasks().Delete(View->Tasks().IndexOf(three));
    DM.SortMonthTasks(mon + 1, 6);
    EXPECT_EQ(DM.TaskPosition(tuesday->idItem()), 0);
}

// --- Datasets and variables --------------------------------------------------

TEST_F(CalendarReportTest, currentDayFollowsTheViewModeAndRecordPositions) {
    // CurrentDay turns the record positions of the four datasets into one date, and each view mode
    // combines them in its own way. The report's other values hang on this date.
    DM.FTaskView = View.get();
    DM.FVisibleDays = 31;
    DM.FStartDate = D(2025, 1, 6); // a Monday
    struct TCase {
        int Mode;
        int Years, Months, Weeks, Days;
        double Want;
    };
    Settings::Tasks::WeekViewDays = 7;
    Settings::Tasks::MonthViewWeeks = 4;
    // Mode 1 counts visible days: row 1 starts at visible day 7, and with work days only from 6
    // January those run 6 to 10, then 13, 14, 15. Mode 10 ignores the mask: 7 + 5 = 12 days on is
    // 18 January. In mode 2 a four-week block is 28 calendar days, so row 1 starts on 3 February
    // and day 1 is the 4th.
    const TCase cases[] = {
        {0, 0, 0, 0, 5, D(2025, 1, 13)},  // the sixth work day is the next Monday
        {1, 0, 0, 1, 0, D(2025, 1, 15)},  // week row 1 starts at visible day 7
        {10, 0, 0, 1, 5, D(2025, 1, 18)}, // week blocks count every day
        {2, 0, 1, 0, 1, D(2025, 2, 4)},   // four-week blocks
        {3, 0, 1, 0, 0, D(2025, 1, 27)},  // February's first week of the year page
    };
    for (const TCase& c : cases) {
        DM.FTasksViewMode = c.Mode;
        // Ranges wider than any row used below, so that moving to a row is not cut short by the
        // end of a dataset.
        DM.Years.RangeEndCount = DM.Months.RangeEndCount = DM.Weeks.RangeEndCount = 10;
        DM.Days.RangeEndCount = 40;
        MoveTo(DM.Years, c.Years);
        MoveTo(DM.Months, c.Months);
        MoveTo(DM.Weeks, c.Weeks);
        MoveTo(DM.Days, c.Days);
        EXPECT_EQ(DM.CurrentDay(), c.Want) << c.Mode;
    }
    // A month page by calendar months (six weeks from a week holding the first).
    Settings::Tasks::MonthViewWeeks = 6;
    // The Monday of the week that holds 1 January. With six weeks set, the month page goes by
    // calendar months, and moving one month on means the week start holding the next first of the
    // month, not a fixed number of days.
    DM.FStartDate = D(2024, 12, 30);
    DM.FTasksViewMode = 2;
    ASSERT_TRUE(DM.MonthByMonths());
    MoveTo(DM.Months, 1);
    MoveTo(DM.Days, 0);
    EXPECT_EQ(DM.CurrentDay(), D(2025, 1, 27)); // the week holding 1 February
    // Today's printout counts from the days shown before today.
    Settings::Today::TasksPreviewPrior = 1;
    // This mode leaves FStartDate aside and counts from the current date, so with one earlier day
    // shown row 0 is yesterday.
    DM.FTasksViewMode = -1;
    MoveTo(DM.Days, 0);
    EXPECT_EQ(DM.CurrentDay(), std::floor(TDateTime::Today().Value()) - 1);
}

// The number of cells depends on how far into the week the month starts. March 2025 has five days
// before its first, and 5 + 31 = 36 does not fit 35 cells; May has three, and 3 + 31 = 34 does.
// February 2021 would fit four rows but still gets five. With work days only, six rows of five
// give 30.
TEST_F(CalendarReportTest, monthGridHasFortyTwoCellsOnlyWhenASixthRowIsNeeded) {
    DM.FTaskView = View.get();
    DM.FTasksViewMode = 2;
    Settings::Tasks::MonthViewWeeks = 6;
    struct TCase {
        double Start; // the week start holding the first of the month
        int Mask, Cells;
    };
    // March 2025 starts on a Saturday and needs six rows; May 2025 (from a
    // Thursday) and February 2021 (from a Monday) fit five.
    for (const TCase c : {TCase{D(2025, 2, 24), 127, 42}, TCase{D(2025, 4, 28), 127, 35},
                          TCase{D(2025, 2, 24), 31, 30}, TCase{D(2021, 1, 25), 127, 35}}) {
        DM.FStartDate = c.Start;
        DM.FVisibleDays = c.Mask;
        // With no fixed count the dataset has to find its end from the month itself, which is what
        // is tested here.
        DM.Days.RangeEndCount = -1;
        MoveTo(DM.Months, 0);
        int cells = 0;
        // The limit of 100 turns an end that does not come into a failed comparison instead of a
        // test that hangs.
        for (DM.Days.First(); !DM.Days.Eof() && cells < 100; DM.Days.Next()) ++cells;
        EXPECT_EQ(cells, c.Cells) << c.Start << " " << c.Mask;
    }
}

TEST_F(CalendarReportTest, yearPageMonthNamesCarryTheYearWhereItChanges) {
    DM.FTasksViewMode = 3;
    Settings::Tasks::YearViewMonths = 12;
    DM.Years.RangeEndCount = 1;
    DM.Months.RangeEndCount = 12;
    MoveTo(DM.Years, 0);
    // Reads the captions of one page by walking the months to their end; FStartDate is set first
    // because the captions follow from it.
    auto names = [&](double Start) {
        DM.FStartDate = Start;
        QStringList result;
        for (DM.Months.First(); !DM.Months.Eof(); DM.Months.Next())
            result.append(DM.Months.Value(QStringLiteral("MName")).toString());
        return result;
    };
    const QStringList july = names(D(2025, 7, 1));
    EXPECT_EQ(july.at(0), QStringLiteral("JUL\r\n2025"));
    EXPECT_EQ(july.at(1), QStringLiteral("AUG"));
    // From July, row 6 is January, the first month of the new year, so it carries the year on a
    // second line; August to December go without because the year is still the one named at July.
    EXPECT_EQ(july.at(6), QStringLiteral("JAN\r\n2026"));
    const QStringList january = names(D(2025, 1, 1));
    // One year on the page: its label says it, no month repeats it.
    EXPECT_EQ(january.at(0), QStringLiteral("JAN"));
    for (const QString& name : january) EXPECT_FALSE(name.contains(QLatin1Char('\n'))) << name.toStdString();
}

// A page of twelve months from January lies in one year and shows it in full; from another month
// it spans two, written with two digits each. The 1999 row makes sure that 2000 comes out as "00"
// and not as "0".
TEST_F(CalendarReportTest, yearLabelsAreOneYearOrTwoShortOnes) {
    Settings::Tasks::YearViewMonths = 12;
    DM.Years.RangeEndCount = 2;
    struct TCase {
        double Start;
        int Page;
        const char* Text;
    };
    for (const TCase c : {TCase{D(2025, 1, 1), 0, "2025"}, TCase{D(2025, 7, 1), 0, "25 - 26"},
                          TCase{D(2025, 7, 1), 1, "26 - 27"}, TCase{D(1999, 7, 1), 0, "99 - 00"}}) {
        DM.FStartDate = c.Start;
        MoveTo(DM.Years, c.Page);
        QVariant value;
        DM.YearsGetValue(QStringLiteral("YearText"), value);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.Text));
    }
    DM.FStartDate = D(2025, 7, 1);
    // The second page starts twelve months after the first, so its first day is 1 July 2026 and
    // not the start of a calendar year.
    MoveTo(DM.Years, 1);
    EXPECT_EQ(DM.Years.Value(QStringLiteral("FirstDay")).toDouble(), D(2026, 7, 1));
}

// In the week grid the days stand side by side, so the all-day area needs one height for all of
// them: Tuesday's three events set it, and Monday and Wednesday answer 3 as well.
TEST_F(CalendarReportTest, weekGridRowsTakeTheBusiestDaysAllDayCount) {
    const double mon = D(2025, 1, 6);
    Add(QStringLiteral("Monday"), mon, mon + 1, true);
    for (int i = 0; i < 3; ++i) Add(QStringLiteral("Tuesday %1").arg(i), mon + 1, mon + 2, true);
    TfrxReport report;
    DM.TasksReport(report, *View, mon, mon + 6, 1, -1, -1, rsStandart);
    MoveTo(DM.Weeks, 0);
    for (int day = 0; day < 3; ++day) {
        MoveTo(DM.Days, day);
        EXPECT_EQ(DM.AllDayCount(), 3) << day;
    }
    // The day printout counts the day's own rows.
    TfrxReport dayReport;
    // The same data module is used for a second report. On separate day pages nothing has to line
    // up, so each day answers with its own number.
    DM.TasksReport(dayReport, *View, mon, mon + 2, 0, -1, -1, rsStandart);
    const int want[] = {1, 3, 0};
    for (int day = 0; day < 3; ++day) {
        MoveTo(DM.Days, day);
        EXPECT_EQ(DM.AllDayCount(), want[day]) << day;
    }
}

// The first three rows with one earlier day shown: the two nearest days go by the language texts
// set in SetUp and the next by its weekday name. DayNo is the distance from today, so row 0 is -1.
TEST_F(CalendarReportTest, todayPrintoutNamesYesterdayTodayAndWeekdays) {
    Settings::Today::TasksPreviewPrior = 1;
    DM.FTasksViewMode = -1;
    DM.Days.RangeEndCount = 3;
    const QString want[] = {QStringLiteral("Yesterday"), QStringLiteral("Today"),
                            FormatDateTime(QStringLiteral("dddd"), TDateTime(TDateTime::Today().Value() + 1))};
    for (int row = 0; row < 3; ++row) {
        MoveTo(DM.Days, row);
        EXPECT_EQ(DM.Days.Value(QStringLiteral("Date")).toString(), want[row]);
        EXPECT_EQ(DM.Days.Value(QStringLiteral("DayNo")).toInt(), row - 1);
    }
    // Holds only while the test clock stands on a Friday. It pins that date, since the
    // expectations above are worked out from the same clock and would pass on any day.
    EXPECT_EQ(want[2], QStringLiteral("Saturday")); // 11 May 2024
}

// The compact date form takes only the order of day and month from the short date: day before
// month gives "d MMM", month before day gives "MMM d". A year in front does not matter, so
// yyyy-mm-dd counts as month first.
TEST_F(CalendarReportTest, reportVariablesAnswerTheirNamesAndLeaveOthers) {
    struct TCase {
        const char* ShortDate;
        const char* Want;
    };
    for (const TCase c : {TCase{"dd/mm/yyyy", "d MMM"}, TCase{"d.m.yy", "d MMM"}, TCase{"m/d/yyyy", "MMM d"},
                          TCase{"yyyy-mm-dd", "MMM d"}}) {
        TFormatSettings fs = *FormatSettings();
        fs.ShortDateFormat = QString::fromLatin1(c.ShortDate);
        SetFormatSettings(fs);
        QVariant value;
        // The odd capitals are on purpose: variable names are matched without regard to case.
        DM.ReportGetValue(QStringLiteral("shortestDATEformat"), value);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.Want)) << c.ShortDate;
    }
    DM.FTasksViewMode = 0;
    QVariant days;
    DM.ReportGetValue(QStringLiteral("TasksWeekViewDays"), days);
    EXPECT_EQ(days.toInt(), 1);
    // A stored 0 would leave a week without days, so the variable answers 7 for it. In the day
    // view above the answer is 1, whatever the setting holds.
    Settings::Tasks::WeekViewDays = 0; // out of range: the whole week
    DM.FTasksViewMode = 1;
    DM.ReportGetValue(QStringLiteral("TasksWeekViewDays"), days);
    EXPECT_EQ(days.toInt(), 7);
    // An unknown name must leave the value as it came, so the caller can tell that nobody
    // answered; clearing it would hide values supplied from elsewhere.
    QVariant untouched = 42;
    DM.ReportGetValue(QStringLiteral("SomethingElse"), untouched);
    EXPECT_EQ(untouched.toInt(), 42);
}

// A report asks for functions by name, and only those known are declared to it. Names match
// without regard to case but are declared in their own spelling, and "Unknown" is dropped without
// an error. The declarations are compared as whole text, punctuation included.
TEST_F(CalendarReportTest, reportFunctionsAreRegisteredWordForWord) {
    TfrxReport report;
    DM.RegisterFunctions(report, {QStringLiteral("FindTaskAtPos"), QStringLiteral("realtovisiblecount"),
                                  QStringLiteral("SortMonthTasks"), QStringLiteral("Unknown")});
    EXPECT_EQ(report.Functions,
              QStringList({QStringLiteral("function FindTaskAtPos(Pos: Integer): Boolean;"),
                           QStringLiteral("function RealToVisibleCount(Count: Integer; FromDate: TDateTime): Integer;"),
                           QStringLiteral("function SortMonthTasks(MonthStart: TDateTime; DaysCount: Integer): Boolean")}));
    DM.FVisibleDays = 31;
    ASSERT_TRUE(report.OnUserFunction);
    // Fourteen days from a Monday hold ten work days. The next check goes the longer way, through
    // an expression in the report, where 45663 is the serial of Monday 6 January 2025.
    EXPECT_EQ(report.OnUserFunction(QStringLiteral("RealToVisibleCount"), {14, D(2025, 1, 6)}).toInt(), 10);
    EXPECT_EQ(report.Calc(QStringLiteral("[RealToVisibleCount(7, 45663)]")).toInt(), 5);
}

// Month pictures use "m" and minutes use "nn", so a time picture cannot be mistaken for a month.
// The sample is 1 January 2025, 14:05, with a one-digit day and minute to show where zeros are
// padded.
TEST_F(CalendarReportTest, dateTokensFollowTheLocaleNames) {
    struct TCase {
        const char* Picture;
        const char* Want;
    };
    const double day = D(2025, 1, 1, 14, 5);
    for (const TCase c : {TCase{"dddd", "Wednesday"}, TCase{"d mmmm yyyy", "1 January 2025"}, TCase{"ddd", "Wed"},
                          TCase{"d ddd", "1 Wed"}, TCase{"dddd, mmmm d", "Wednesday, January 1"},
                          TCase{"mmmm yyyy", "January 2025"}, TCase{"hh:nn", "14:05"}})
        EXPECT_EQ(ReportDateText(QString::fromLatin1(c.Picture), day), QString::fromLatin1(c.Want)) << c.Picture;
}

// --- Over stored events --------------------------------------------------------

TEST_F(CalendarReportTest, datasetsReadEventsLoadedFromTheDatabase) {
    // Goes through the database: events are stored, read into a second view by date range and then
    // handed to the datasets, so a field that is lost on the way shows up here and not in the
    // tests with the in-memory view.
    const double mon = D(2025, 1, 6);
    Add(QStringLiteral("Standup"), mon + 9.0 / 24, mon + 9.5 / 24)->Store(false);
    Add(QStringLiteral("Holiday trip"), mon + 1, mon + 3, true)->Store(false);
    Add(QStringLiteral("Late call"), mon + 22.0 / 24, mon + 23.0 / 24)->Store(false);
    Add(QStringLiteral("Next week"), mon + 8, mon + 8.1)->Store(false);
    TTaskView loaded(*DB);
    for (int field : {204, 206}) loaded.Fields().AddNew()->SetidField(field);
    // The range ends at the next Monday's midnight, so "Next week", which starts a day after that,
    // stays out and three of the four are loaded.
    loaded.Tasks().LoadTimeInterval(TDateTime(mon), TDateTime(mon + 7), ItemTypeSetOf(itTask));
    ASSERT_EQ(loaded.Tasks().Count(), 3);
    TfrxReport report;
    // The hours 8 to 19 split the timed events of a day: those inside go to DayTasks and are laid
    // out in the grid, those outside go to NotTimeTasks. All-day events are kept apart from both.
    DM.TasksReport(report, loaded, mon, mon + 1, 0, 8, 19, rsStandart);
    MoveTo(DM.Days, 0);
    // The timed event in the hours, laid out; the late one outside them.
    ASSERT_EQ(DM.FDayTasks.size(), 1);
    EXPECT_EQ(DM.DayTasks.Value(QStringLiteral("TitlePlain")).toString(), QStringLiteral("Standup"));
    DM.DayTasks.First();
    EXPECT_EQ(DM.DayTasks.Value(QStringLiteral("StartLine")).toInt(), 2);
    EXPECT_EQ(DM.DayTasks.Value(QStringLiteral("EndLine")).toInt(), 3);
    EXPECT_EQ(DM.NotTimeCount(), 1);
    DM.NotTimeTasks.First();
    EXPECT_EQ(DM.NotTimeTasks.Value(QStringLiteral("TitlePlain")).toString(), QStringLiteral("Late call"));
    EXPECT_EQ(DM.AllDayCount(), 0);
    MoveTo(DM.Days, 1);
    EXPECT_EQ(DM.AllDayCount(), 1);
    DM.AllDayTasks.First();
    EXPECT_EQ(DM.AllDayTasks.Value(QStringLiteral("TitlePlain")).toString(), QStringLiteral("Holiday trip"));
    // The month form lists every event touching the day, in view order.
    TfrxReport month;
    // One week per block makes the month form start at mon itself, so day rows 0 and 1 are Monday
    // and Tuesday.
    Settings::Tasks::MonthViewWeeks = 1;
    DM.TasksReport(month, loaded, mon, mon + 6, 2, -1, -1, rsStandart);
    MoveTo(DM.Months, 0);
    MoveTo(DM.Days, 1);
    ASSERT_EQ(DM.FDayTasks.size(), 1);
    EXPECT_EQ(DM.DayTasks.Value(QStringLiteral("TitlePlain")).toString(), QStringLiteral("Holiday trip"));
    MoveTo(DM.Days, 0);
    // The month form has no hour grid, so the call at 22:00, listed apart in the day form, now
    // counts among the day's events beside the standup.
    EXPECT_EQ(DM.FDayTasks.size(), 2);
}

// --- Printouts ---------------------------------------------------------------------

TEST_F(CalendarReportTest, dayPrintoutGivesAPagePerDayAndContinuesALongGrid) {
    // Without hours given a day shows twelve rows and fits one page; with all 24 it needs two, so
    // three days make six pages and page 1 is the rest of the first day.
    const double mon = D(2025, 1, 6);
    Add(QStringLiteral("Across the cut"), mon + 15.0 / 24, mon + 20.0 / 24);
    Add(QStringLiteral("Morning"), mon + 8.0 / 24, mon + 9.0 / 24);
    const TPdfProbe three = Print(0, mon, mon + 2);
    ASSERT_EQ(three.PageCount(), 3);
    const char* titles[] = {"6 January 2025", "7 January 2025", "8 January 2025"};
    for (int p = 0; p < 3; ++p) EXPECT_EQ(three.Page(p).Find(QString::fromLatin1(titles[p])).size(), 1u) << p;
    EXPECT_EQ(three.Page(0).Find(QStringLiteral("Monday")).size(), 1u);
    EXPECT_EQ(Count(three, QStringLiteral("Morning")), 1);

    // Hours 0 to 23 do not fit: each day continues on a page of its own.
    const TPdfProbe full = Print(0, mon, mon + 2, 0, 23);
    ASSERT_EQ(full.PageCount(), 6);
    // The event from 15 to 20 lies over the page cut, so it has to be drawn on both parts with its
    // title on each.
    EXPECT_EQ(full.Page(0).Find(QStringLiteral("Across the cut")).size(), 1u);
    EXPECT_EQ(full.Page(1).Find(QStringLiteral("Across the cut")).size(), 1u);
    EXPECT_FALSE(full.Page(1).AllText().contains(QStringLiteral("6 January 2025")));
    EXPECT_EQ(full.Page(2).Find(QStringLiteral("7 January 2025")).size(), 1u);
    // The continuation starts with the hours after the cut.
    bool late = false;
    // Compares whole runs because Find would also accept "23" inside a longer text.
    for (const auto& run : full.Page(1).Texts) late |= run.Text == QLatin1String("23");
    EXPECT_TRUE(late);
}

TEST_F(CalendarReportTest, weekGridPrintsWorkDaysOnlyWhenAskedAndAllDayBarsOnce) {
    const double mon = D(2025, 1, 6);
    // The lowest byte of a colour value is red, so this is pure red and not blue.
    Add(QStringLiteral("Three day workshop"), mon, mon + 3, true)->Category().SetColor(0x0000FF);
    Settings::Tasks::PrintBgColor = true;
    Settings::Tasks::DisplCat = 0;
    Settings::Tasks::ShowOnlyWorkDays = true;
    Settings::Tasks::WorkDays = 31;
    // Fourteen days make two week pages, each with only five columns.
    const TPdfProbe probe = Print(1, mon, mon + 13);
    ASSERT_EQ(probe.PageCount(), 2);
    // The blank in front makes the search fit captions such as "11 Sat", where the day number
    // comes before the short weekday name.
    for (int p = 0; p < 2; ++p)
        for (const char* weekend : {" Sat", " Sun"}) EXPECT_TRUE(probe.Page(p).Find(QString::fromLatin1(weekend)).empty());
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("6 Mon")).size(), 1u);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("10 Fri")).size(), 1u);
    // The bar prints once, spanning its three columns.
    const auto bar = probe.Page(0).Find(QStringLiteral("Three day workshop"));
    ASSERT_EQ(bar.size(), 1u);
    const auto mondayCaption = probe.Page(0).Find(QStringLiteral("6 Mon"));
    const auto thursday = probe.Page(0).Find(QStringLiteral("9 Thu"));
    ASSERT_EQ(thursday.size(), 1u);
    const auto tuesday = probe.Page(0).Find(QStringLiteral("7 Tue"));
    ASSERT_EQ(tuesday.size(), 1u);
    // The width of a column is measured from two neighbouring captions, so the checks below hold
    // for any paper width.
    const double column = tuesday[0].X - mondayCaption[0].X;
    // It starts in Monday's column, and its fill (red halfway to white)
    // spans three columns.
    EXPECT_LT(bar[0].X, mondayCaption[0].X);
    EXPECT_GT(bar[0].X, mondayCaption[0].X - column / 2);
    // Halfway from red to white is 255, 127, 127. One step of tolerance allows for rounding on the
    // way through the PDF, and the widest match is taken because a bar may be drawn in several
    // pieces.
    double widest = 0;
    for (const auto& rect : probe.Page(0).Rects)
        if (std::abs(rect.Color.red() - 255) <= 1 && std::abs(rect.Color.green() - 127) <= 1)
            widest = std::max(widest, rect.Rect.width());
    // The limits leave room for gaps at the bar's edges, yet a bar of two or four columns falls
    // outside them.
    EXPECT_GT(widest, 2.5 * column);
    EXPECT_LT(widest, 3.1 * column);

    // No work day chosen: every day prints, one page for a week.
    Settings::Tasks::WorkDays = 0;
    const TPdfProbe all = Print(1, mon, mon + 6);
    ASSERT_EQ(all.PageCount(), 1);
    EXPECT_EQ(all.Page(0).Find(QStringLiteral("12 Sun")).size(), 1u);
}

// The same week printed in both reading orders: across, Tuesday stands level with Monday and to
// its right; down, it stands below. The weekend shares one block in either order, so a week of
// seven days still makes one page.
TEST_F(CalendarReportTest, weekBlocksRunAcrossOrDownByTheReadingOrder) {
    const double mon = D(2025, 1, 6);
    Add(QStringLiteral("Dentist"), mon + 1 + 10.0 / 24, mon + 1 + 11.0 / 24);
    struct TCase {
        bool LTR;
    };
    for (const TCase c : {TCase{true}, TCase{false}}) {
        Settings::Tasks::AgendaLeftToRight = c.LTR;
        const TPdfProbe probe = Print(10, mon, mon + 6);
        ASSERT_EQ(probe.PageCount(), 1);
        const auto monday = probe.Page(0).Find(QStringLiteral("Monday, January 6"));
        const auto tuesday = probe.Page(0).Find(QStringLiteral("Tuesday, January 7"));
        const auto saturday = probe.Page(0).Find(QStringLiteral("Saturday, January 11"));
        const auto sunday = probe.Page(0).Find(QStringLiteral("Sunday, January 12"));
        ASSERT_EQ(monday.size(), 1u);
        ASSERT_EQ(tuesday.size(), 1u);
        ASSERT_EQ(saturday.size(), 1u);
        ASSERT_EQ(sunday.size(), 1u);
        if (c.LTR) {
            EXPECT_GT(tuesday[0].X, monday[0].X); // beside it
            EXPECT_NEAR(tuesday[0].Y, monday[0].Y, 1);
        } else {
            EXPECT_GT(tuesday[0].Y, monday[0].Y + 20); // below it
        }
        // Sunday shares Saturday's block, below it.
        EXPECT_NEAR(sunday[0].X, saturday[0].X, 30);
        EXPECT_GT(sunday[0].Y, saturday[0].Y);
        EXPECT_EQ(probe.Page(0).Find(QStringLiteral("Dentist")).size(), 1u);
    }
}

TEST_F(CalendarReportTest, weekBlocksHideEventsBeyondTheirBlock) {
    const double mon = D(2025, 1, 6);
    // Starts one minute apart from 8:00 (1440 minutes make a day), each half an hour long. The
    // numbers are padded to three digits, so "Busy 000" matches one event and no other.
    for (int i = 0; i < 300; ++i)
        Add(QStringLiteral("Busy %1").arg(i, 3, 10, QLatin1Char('0')), mon + 8.0 / 24 + i / 1440.0,
            mon + 8.0 / 24 + (i + 30) / 1440.0);
    const TPdfProbe probe = Print(10, mon, mon + 6);
    ASSERT_EQ(probe.PageCount(), 1);
    const auto first = probe.Page(0).Find(QStringLiteral("Busy 000"));
    ASSERT_EQ(first.size(), 1u);
    const int shown = int(probe.Page(0).Find(QStringLiteral("Busy ")).size());
    // How many lines fit depends on the font and the paper, so only loose limits are set: some are
    // shown and some are left out.
    EXPECT_GT(shown, 3);
    EXPECT_LT(shown, 300);
    // Nothing of Monday's block runs into Wednesday's below it.
    const auto wednesday = probe.Page(0).Find(QStringLiteral("Wednesday, January 8"));
    ASSERT_EQ(wednesday.size(), 1u);
    // Y grows down the page, so a line of Monday that ran over its block would stand level with
    // Wednesday's heading or below it.
    for (const auto& run : probe.Page(0).Find(QStringLiteral("Busy "))) EXPECT_LT(run.Y, wednesday[0].Y);
}

TEST_F(CalendarReportTest, monthPrintoutGoesByMonthsOrByBlocksOfWeeks) {
    Add(QStringLiteral("Kick-off"), D(2025, 1, 15, 9), D(2025, 1, 15, 10));
    const TPdfProbe months = Print(2, D(2025, 1, 1), D(2025, 3, 31));
    ASSERT_EQ(months.PageCount(), 3);
    const char* titles[] = {"January 2025", "February 2025", "March 2025"};
    for (int p = 0; p < 3; ++p) {
        bool title = false;
        // The size tells the page title from a mini calendar's title, which can have the same text
        // in smaller print.
        for (const auto& run : months.Page(p).Texts) title |= run.Text == QLatin1String(titles[p]) && run.Size > 12;
        EXPECT_TRUE(title) << p;
    }
    EXPECT_EQ(Count(months, QStringLiteral("Kick-off")), 1);
    // Mini calendars: the months before and after.
    EXPECT_FALSE(months.Page(0).Find(QStringLiteral("December 2024")).empty());
    EXPECT_FALSE(months.Page(0).Find(QStringLiteral("February 2025")).empty());

    Settings::Tasks::MonthViewWeeks = 4;
    // 20 January to 16 February are exactly 28 days, one block of four weeks. It lies in two
    // months of one year, so the title names both months and the year once.
    const TPdfProbe weeks = Print(2, D(2025, 1, 20), D(2025, 2, 16));
    ASSERT_EQ(weeks.PageCount(), 1);
    bool crossing = false;
    for (const auto& run : weeks.Page(0).Texts) crossing |= run.Text == QLatin1String("January - February 2025");
    EXPECT_TRUE(crossing) << weeks.Page(0).AllText().left(300).toStdString();
}

TEST_F(CalendarReportTest, monthPrintoutLeavesOutWeekendsWhenOnlyWorkDaysPrint) {
    Settings::Tasks::ShowOnlyWorkDays = true;
    Settings::Tasks::WorkDays = 31;
    const TPdfProbe probe = Print(2, D(2025, 1, 1), D(2025, 1, 31));
    ASSERT_EQ(probe.PageCount(), 1);
    // The Friday heading shows that weekday names are printed at all; without it the two empty
    // results below would prove little.
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("Friday")).size(), 1u);
    EXPECT_TRUE(probe.Page(0).Find(QStringLiteral("Saturday")).empty());
    EXPECT_TRUE(probe.Page(0).Find(QStringLiteral("Sunday")).empty());
}

// Pages are counted by the calendar months touched and not by length in days. January 2025 to
// January 2026 touches 13 months and needs a second page of twelve; 3 to 20 March touches one and
// still gets its page.
TEST_F(CalendarReportTest, yearPrintoutCountsCalendarMonthsForItsPages) {
    Settings::Tasks::YearViewMonths = 12;
    struct TCase {
        double From, To;
        int Pages;
        const char* Label;
    };
    for (const TCase c : {TCase{D(2025, 1, 1), D(2025, 12, 31), 1, "2025"},
                          TCase{D(2025, 7, 1), D(2026, 6, 30), 1, "25 - 26"},
                          TCase{D(2025, 3, 3), D(2025, 3, 20), 1, "2025"},     // under an average month
                          TCase{D(2025, 1, 1), D(2026, 1, 31), 2, "2025"}}) {  // January 2026 is kept
        const TPdfProbe probe = Print(3, c.From, c.To);
        ASSERT_EQ(probe.PageCount(), c.Pages) << c.Label;
        // The label stands on the page twice. For the one-year rows this also shows that no month
        // caption repeats the year, which would add a hit.
        EXPECT_EQ(probe.Page(0).Find(QString::fromLatin1(c.Label)).size(), 2u) << c.Label;
    }
}

// Four events on one day are one more than a standard year cell shows and two more than an
// organizer cell does. Those left out are the latest, so "#1" at nine o'clock must be there in
// both styles.
TEST_F(CalendarReportTest, yearCellsShowThreeEventsOrTwoOnOrganizerPages) {
    const double day = D(2025, 1, 15);
    // Titles short enough for a year cell's few letters.
    for (int i = 1; i <= 4; ++i) Add(QStringLiteral("#%1").arg(i), day + (8 + i) / 24.0, day + (8.5 + i) / 24.0);
    struct TCase {
        TReportStyle Style;
        int Shown;
    };
    for (const TCase c : {TCase{rsStandart, 3}, TCase{rsOrganizerA5, 2}}) {
        const TPdfProbe probe = Print(3, D(2025, 1, 1), D(2025, 12, 31), -1, -1, c.Style);
        ASSERT_EQ(probe.PageCount(), 1);
        EXPECT_EQ(int(probe.Page(0).Find(QStringLiteral("#")).size()), c.Shown) << c.Style;
        EXPECT_EQ(probe.Page(0).Find(QStringLiteral("#1")).size(), 1u) << c.Style;
    }
}

TEST_F(CalendarReportTest, yearCellsLeadAnEventWithItsPriorityAndCompletionMarks) {
    Settings::Tasks::YearViewMonths = 12;
    // Three days in a row, each with one event: with a priority, finished, and plain. All have the
    // same title, so only their places on the page tell them apart.
    const double day = D(2025, 1, 15);
    // One letter each: little room is left beside the marks of a year cell.
    Add(QStringLiteral("#"), day + 9 / 24.0, day + 10 / 24.0)->SetPriority(1);
    Add(QStringLiteral("#"), day + 1 + 9 / 24.0, day + 1 + 10 / 24.0)->SetCompletion(100);
    Add(QStringLiteral("#"), day + 2 + 9 / 24.0, day + 2 + 10 / 24.0);
    TfrxReport report;
    DM.TasksReport(report, *View, D(2025, 1, 1), D(2025, 12, 31), 3, -1, -1, rsStandart);
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedPages().Count(), 1);
    // Read from the prepared page and not from a PDF, because the marks are images and their
    // rectangles are needed here. The pointers taken below stay good only as long as the report
    // exists.
    const auto& items = report.PreparedPages().Page(0).Items;
    std::vector<QRectF> marks;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkImage && !item.Image.isNull()) marks.push_back(item.Rect);
    // Priority 1 and a finished event: one mark each; a plain event none.
    ASSERT_EQ(marks.size(), 2u);
    std::vector<const TPreparedItem*> titles;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkText && item.Text == QLatin1String("#")) titles.push_back(&item);
    ASSERT_EQ(titles.size(), 3u);
    // Sorted from left to right the titles come in date order, so the two marked events are first
    // and pair with the two marks by index; the plain event is last and the loop leaves it out.
    std::sort(titles.begin(), titles.end(), [](auto* a, auto* b) { return a->Rect.left() < b->Rect.left(); });
    std::sort(marks.begin(), marks.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    // Each mark sits in its event's line, before the title's text.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(marks[size_t(i)].right(), titles[size_t(i)]->Rect.left() + 0.5);
        EXPECT_GT(marks[size_t(i)].right(), titles[size_t(i)]->Rect.left() - 4);
        EXPECT_LT(std::abs(marks[size_t(i)].center().y() - titles[size_t(i)]->Rect.center().y()), 3);
    }
}

// The 31st is chosen because February has no such day: the calendar of the following month must
// still be February and not slip into March.
TEST_F(CalendarReportTest, dayPagesShowTheMonthCalendarsOfTheirDay) {
    const TPdfProbe probe = Print(0, D(2025, 1, 31), D(2025, 1, 31));
    ASSERT_EQ(probe.PageCount(), 1);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("January 2025")).size(), 2u); // title and calendar
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("February 2025")).size(), 1u);
}

// Runs each page style with each view mode: day (0), week grid (1), month (2), year (3) and week
// blocks (10). The events are few on purpose, since this is about the frame and not about crowded
// cells.
TEST_F(CalendarReportTest, everyStyleKeepsItsTextInsideThePaper) {
    const double mon = D(2025, 1, 6);
    Add(QStringLiteral("Planning"), mon + 10.0 / 24, mon + 11.0 / 24);
    Add(QStringLiteral("Trip"), mon + 1, mon + 3, true);
    for (const TReportStyle style : {rsStandart, rsOrganizerA5, rsOrganizerClassic}) {
        for (const int mode : {0, 1, 2, 3, 10}) {
            TfrxReport report;
            DM.TasksReport(report, *View, mon, mode == 3 ? D(2025, 12, 31) : mon + 6, mode, -1, -1, style);
            ASSERT_TRUE(report.PrepareReport());
            const TfrxReportPage& design = *report.Page(0);
            const double u = ReportUnitsPerMM;
            const TPreparedPages& pages = report.PreparedPages();
            ASSERT_GT(pages.Count(), 0);
            for (int p = 0; p < pages.Count(); ++p) {
                const TPreparedPage& page = pages.Page(p);
                // Margins and paper sizes are in millimetres and item rectangles in report units,
                // hence the factor. The paper size comes from the prepared page, and half a unit
                // on each side allows for rounding.
                const double left = design.LeftMargin * u - 0.5, right = (page.PaperWidth - design.RightMargin) * u + 0.5;
                const double top = design.TopMargin * u - 0.5, bottom = (page.PaperHeight - design.BottomMargin) * u + 0.5;
                for (const TPreparedItem& item : page.Items) {
                    if (item.Kind != TPreparedItem::pkText) continue;
                    // The organizer frame's own titles stand in the margin.
                    if (item.Text.contains(ProgramTitle) || item.Text.contains(QStringLiteral("http"))) continue;
                    // These four checks place the upper left corner of each text between the
                    // margins, for the two directions in turn.
                    EXPECT_GE(item.Rect.left(), left) << style << " " << mode << " " << item.Text.toStdString();
                    EXPECT_LE(item.Rect.top(), bottom) << style << " " << mode << " " << item.Text.toStdString();
                    EXPECT_GE(item.Rect.top(), top) << style << " " << mode << " " << item.Text.toStdString();
                    EXPECT_LE(item.Rect.left(), right) << style << " " << mode << " " << item.Text.toStdString();
                }
            }
        }
    }
}

// With work from 8:30 to 17:30 the first and last rows of the grid are half inside work time, so
// grey has to be cut at the half hour there instead of filling the row.
TEST_F(CalendarReportTest, hourGridGreysTimeOutsideWorkWithHalfHourEdges) {
    Settings::Tasks::WorkStart = 8.5 / 24;
    Settings::Tasks::WorkEnd = 17.5 / 24;
    const double mon = D(2025, 1, 6);
    TfrxReport report;
    DM.TasksReport(report, *View, mon, mon + 6, 1, 8, 17, rsStandart);
    ASSERT_TRUE(report.PrepareReport());
    const TPreparedPage& page = report.PreparedPages().Page(0);
    // The hour numbers' tops are the rows' tops (their memo stands 6 below).
    std::map<int, double> rowTop;
    for (const TPreparedItem& item : page.Items)
        if (item.Kind == TPreparedItem::pkText && item.Rect.left() < 80 && item.Text.size() == 2 &&
            item.Text.at(0).isDigit())
            rowTop[item.Text.toInt()] = item.Rect.top();
    ASSERT_EQ(rowTop.size(), 10u);
    struct TCase {
        int Hour;
        int Column; // 0 Monday ... 5 Saturday
        double Top, Height; // of the grey part, in row heights
    };
    const double rowHeight = rowTop[9] - rowTop[8];
    // Finds grey rectangles in one cell. The hour column is 56 units wide after a margin of 10 mm,
    // and the seven days share the rest. The search band is one row high, shifted up by 20 units
    // because the number stands below the top of its row, so a half cell is found in its own row
    // only.
    auto greys = [&](int Hour, int Column) {
        std::vector<QRectF> found;
        const double left = 10 * ReportUnitsPerMM + 56 + Column * (report.PrintableWidth() - 56) / 7;
        for (const TPreparedItem& item : page.Items)
            if (item.Kind == TPreparedItem::pkRect && item.FillColor == QColor(0xF0, 0xF0, 0xF0) &&
                std::abs(item.Rect.left() - left) < 1 && item.Rect.top() >= rowTop[Hour] - 20 &&
                item.Rect.top() < rowTop[Hour] - 20 + rowHeight - 1)
                found.push_back(item.Rect);
        return found;
    };
    // Monday at 8 is grey until 8:30 and at 17 from 17:30, half a row each. Saturday is no work
    // day, so its cells are grey in full, even at noon.
    for (const TCase c : {TCase{8, 0, 0, 0.5}, TCase{17, 0, 0.5, 0.5}, TCase{12, 5, 0, 1}, TCase{8, 5, 0, 1}}) {
        const auto found = greys(c.Hour, c.Column);
        ASSERT_EQ(found.size(), 1u) << c.Hour << " " << c.Column;
        EXPECT_NEAR(found[0].height(), c.Height * rowHeight, 1) << c.Hour << " " << c.Column;
    }
    // Cells wholly inside work time get no grey rectangle at all, not one of zero height.
    EXPECT_TRUE(greys(12, 0).empty());
    EXPECT_TRUE(greys(9, 4).empty());
}

TEST_F(CalendarReportTest, twelveHourClockMarksTheFirstAndNoonRows) {
    TFormatSettings fs = *FormatSettings();
    fs.ShortTimeFormat = QStringLiteral("hh:nn AMPM");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    SetFormatSettings(fs);
    // The rows run from 9 to 14, so they cross noon: 12 stays 12, while 13 and 14 become 01 and
    // 02.
    const TPdfProbe probe = Print(0, D(2025, 1, 6), D(2025, 1, 6), 9, 14);
    ASSERT_EQ(probe.PageCount(), 1);
    QStringList hours;
    for (const auto& run : probe.Page(0).Texts)
        if (run.X < 40 && run.Text.size() == 2 && run.Text.at(0).isDigit()) hours.append(run.Text);
    EXPECT_EQ(hours, QStringList({"09", "10", "11", "12", "01", "02"}));
    // The half of the day is written once where the page starts and once at noon, not beside each
    // hour.
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("AM")).size(), 1u);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("PM")).size(), 1u);
}

TEST_F(CalendarReportTest, miniCalendarsColourWeekendsAndBusyDaysOfTheirMonthOnly) {
    Add(QStringLiteral("Stored"), D(2025, 1, 15, 9), D(2025, 1, 15, 10))->Store(false);
    Add(QStringLiteral("Next month"), D(2025, 2, 3, 9), D(2025, 2, 3, 10))->Store(false);
    TfrxReport report;
    DM.TasksReport(report, *View, D(2025, 1, 15), D(2025, 1, 15), 0, -1, -1, rsStandart);
    ASSERT_TRUE(report.PrepareReport());
    const TPreparedPage& page = report.PreparedPages().Page(0);
    // The first calendar (January) is left of the second, whose title is
    // centred over its seven 17-unit columns.
    double second = 0;
    // The second calendar's left edge is worked out from its title: half of seven columns of 17
    // units, 59.5, to the left of the title's centre. It decides below which calendar a number
    // belongs to.
    for (const TPreparedItem& item : page.Items)
        if (item.Kind == TPreparedItem::pkText && item.Text == QLatin1String("February 2025"))
            second = item.Rect.center().x() - 7 * 17 / 2.0;
    ASSERT_GT(second, 0);
    // Both calendars hold the same numbers, so a cell is looked up by text and side. The limit at
    // 150 keeps to the top of the page, and 5 units of slack keep the second calendar's first
    // column on its own side.
    auto cell = [&](const QString& Text, bool January) -> const TPreparedItem* {
        for (const TPreparedItem& item : page.Items)
            if (item.Kind == TPreparedItem::pkText && item.Text == Text && item.Rect.top() < 150 &&
                (item.Rect.left() < second - 5) == January)
                return &item;
        return nullptr;
    };
    const TPreparedItem* fifteenth = cell(QStringLiteral("15"), true);
    const TPreparedItem* eleventh = cell(QStringLiteral("11"), true); // a Saturday
    const TPreparedItem* sixteenth = cell(QStringLiteral("16"), true);
    ASSERT_TRUE(fifteenth && eleventh && sixteenth);
    EXPECT_EQ(eleventh->Color, QColor(Qt::red));
    // The busy Wednesday keeps black text: events show in the background and weekends in the text
    // colour, so the two signs can be told apart.
    EXPECT_EQ(fifteenth->Color, QColor(Qt::black));
    // Grey behind the busy day only.
    auto greyBehind = [&](const TPreparedItem& Text) {
        for (const TPreparedItem& item : page.Items)
            if (item.Kind == TPreparedItem::pkRect && item.FillColor == QColor(0xD0, 0xD0, 0xD0) &&
                item.Rect.contains(Text.Rect.center()))
                return true;
        return false;
    };
    EXPECT_TRUE(greyBehind(*fifteenth));
    EXPECT_FALSE(greyBehind(*sixteenth));
    // February's calendar leaves January's days out: no "31" beside its "3".
    EXPECT_EQ(cell(QStringLiteral("31"), false), nullptr);
    const TPreparedItem* third = cell(QStringLiteral("3"), false);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(greyBehind(*third));
}

TEST_F(CalendarReportTest, alternativeDatesComeFromTheLunarTable) {
    // The table holds every day of a month from its first.
    QByteArray table;
    // Each line reads "date=month-day" with the lunar day one ahead of the date, so 7 January
    // gives 12-08. The shift makes sure that the caption comes from the table and not from the
    // date itself.
    for (int day = 1; day <= 10; ++day) table += QStringLiteral("2025-01-%1=12-%2\n").arg(day, 2, 10, QLatin1Char('0')).arg(day + 1, 2, 10, QLatin1Char('0')).toLatin1();
    ChineseLunarDates().LoadFromText(table);
    Settings::Tasks::AlternativeCalendar = 1;
    DM.FTasksViewMode = 0;
    DM.FVisibleDays = 127;
    DM.FStartDate = D(2025, 1, 6);
    DM.Days.RangeEndCount = 2;
    // Row 1 from 6 January is the 7th, the day that the table maps to 12-08.
    MoveTo(DM.Days, 1);
    EXPECT_EQ(DM.Days.Value(QStringLiteral("Alternative")).toString(), TChineseLunarDates::Caption(12, 8));
    Settings::Tasks::AlternativeCalendar = 0;
    EXPECT_TRUE(DM.Days.Value(QStringLiteral("Alternative")).toString().isEmpty());
    // The table is shared by the whole program, so it is released here lest later tests find these
    // made-up dates.
    FreeChineseLunarDates();
}

// In a crowded month cell the number of events left out shares a line with the alternative date,
// so the two must not overlap.
TEST_F(CalendarReportTest, theCountOfEventsWithoutRoomFollowsTheAlternativeDate) {
    QByteArray table;
    // The remainder keeps lunar days between 1 and 29: the 15th becomes 16, and the 29th starts
    // again at 1.
    for (int day = 1; day <= 31; ++day)
        table += QStringLiteral("2025-01-%1=12-%2\n").arg(day, 2, 10, QLatin1Char('0')).arg(day % 29 + 1, 2, 10, QLatin1Char('0')).toLatin1();
    ChineseLunarDates().LoadFromText(table);
    Settings::Tasks::AlternativeCalendar = 1;
    const double day = D(2025, 1, 15);
    for (int i = 1; i <= 8; ++i) Add(QStringLiteral("Item%1").arg(i), day + (8 + i) / 24.0, day + (8.5 + i) / 24.0);
    TfrxReport report;
    DM.TasksReport(report, *View, D(2025, 1, 1), D(2025, 1, 31), 2, -1, -1, rsStandart);
    ASSERT_TRUE(report.PrepareReport());
    const auto& items = report.PreparedPages().Page(0).Items;
    const QString alternative = TChineseLunarDates::Caption(12, 16);
    const TPreparedItem* more = nullptr;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkText && item.Text.startsWith(u'+')) more = &item;
    ASSERT_NE(more, nullptr);
    // The caption is looked for on the line of the count, within 2 units, so that a match
    // elsewhere on the page is not taken for this cell's.
    const TPreparedItem* alt = nullptr;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkText && item.Text == alternative &&
            std::abs(item.Rect.top() - more->Rect.top()) < 2)
            alt = &item;
    ASSERT_NE(alt, nullptr) << alternative.toStdString();
    // Eight events with room for five leave "+3". In a narrow cell the text may be cut, and then
    // it has to end with the ellipsis character.
    EXPECT_TRUE(more->Text == QLatin1String("+3") || more->Text.endsWith(QChar(0x2026))) << more->Text.toStdString();
    EXPECT_GE(more->Rect.left(), alt->Rect.right());
    FreeChineseLunarDates();
}

TEST_F(CalendarReportTest, aTimedEventOverDaysShowsWhereItStartedAndEnds) {
    const double mon = D(2025, 1, 6);
    // From Monday 20:00 to Wednesday 6:00, so Tuesday is covered from end to end and neither the
    // start nor the end shows in its own hours. The day page names them with arrows instead: left
    // for the start, right for the end.
    Add(QStringLiteral("Long shift"), mon + 20.0 / 24, mon + 2 + 6.0 / 24);
    // The Tuesday alone: the event began the day before and ends after it.
    const TPdfProbe probe = Print(0, mon + 1, mon + 1);
    ASSERT_EQ(probe.PageCount(), 1);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("Long shift")).size(), 1u);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("\u2190 6 Jan")).size(), 1u);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("8 Jan \u2192")).size(), 1u);
}

// Settings can hold values out of range and an event can end before it starts. Neither may stop a
// printout, loop without end or change the number of pages.
TEST_F(CalendarReportTest, settingsOutOfRangeAndBackwardEventsStillPrint) {
    const double mon = D(2025, 1, 6);
    Add(QStringLiteral("Backwards"), mon + 0.6, mon + 0.4);
    // Square brackets mark expressions in report text, as the Calc call in an earlier test shows,
    // so a title holding them must reach the page without being evaluated.
    Add(QStringLiteral("Plan [draft] <v2>"), mon + 1 + 0.4, mon + 1 + 0.45);
    Settings::Tasks::WeekViewDays = 0;
    Settings::Tasks::MonthViewWeeks = 0;
    Settings::Tasks::YearViewMonths = 100;
    Settings::Tasks::WorkStart = 18.0 / 24;
    Settings::Tasks::WorkEnd = 6.0 / 24;
    Settings::Tasks::ShowOnlyWorkTime = true;
    struct TCase {
        int Mode;
        double To;
        int Pages;
    };
    // The end dates fit one page per mode apart from the two separate days of mode 0; mon + 34
    // closes 35 days, which is five whole weeks.
    for (const TCase c : {TCase{0, mon + 1, 2}, TCase{1, mon + 6, 1}, TCase{2, mon + 34, 1}, TCase{10, mon + 6, 1},
                          TCase{3, mon + 300, 1}}) {
        const TPdfProbe probe = Print(c.Mode, mon, c.To);
        EXPECT_EQ(probe.PageCount(), c.Pages) << c.Mode;
        // A title prints as it was typed: brackets and angles are text
        // (the day and week grids leave it out: it lies outside the one
        // hour that the backward work time leaves the day layout, and a
        // year cell shows no more than the title's first letters).
        if (c.Mode >= 2 && c.Mode != 3) EXPECT_EQ(Count(probe, QStringLiteral("Plan [draft] <v2>")), 1) << c.Mode;
    }
}

TEST_F(CalendarReportTest, aShortEventsNotesStayInsideItsBox) {
    const double mon = D(2025, 1, 6);
    // Half an hour leaves little height for twelve lines of notes, and the half hour free before
    // the next event is where an overflow would show.
    TTask* event = Add(QStringLiteral("Quick sync"), mon + 9.0 / 24, mon + 9.5 / 24);
    QStringList lines;
    for (int i = 1; i <= 12; ++i) lines.append(QStringLiteral("Note line %1").arg(i));
    event->SetText(lines.join(QLatin1Char('\n')));
    Add(QStringLiteral("Right after"), mon + 10.0 / 24, mon + 11.0 / 24);
    const TPdfProbe probe = Print(0, mon, mon);
    ASSERT_EQ(probe.PageCount(), 1);
    const auto title = probe.Page(0).Find(QStringLiteral("Quick sync"));
    const auto next = probe.Page(0).Find(QStringLiteral("Right after"));
    ASSERT_EQ(title.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    // What does not fit half an hour is left out rather than drawn over
    // the next event.
    EXPECT_TRUE(probe.Page(0).Find(QStringLiteral("Note line 12")).empty());
    // The 20 units keep the notes clear of the next event's box and not only of its title text.
    for (const auto& run : probe.Page(0).Find(QStringLiteral("Note line"))) EXPECT_LT(run.Y, next[0].Y - 20);
}

// A view mode without a layout of its own adds no page, and the page number setting does not bring
// one about either, so the caller gets an empty report and no error.
TEST_F(CalendarReportTest, otherViewModesBuildOnlyTheStamps) {
    Settings::Tasks::PrintPageNum = true;
    TfrxReport report;
    DM.TasksReport(report, *View, D(2025, 1, 6), D(2025, 1, 12), 7, -1, -1, rsStandart);
    EXPECT_EQ(report.PageCount(), 0);
}

} // namespace
