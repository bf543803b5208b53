// The year view: its month tables and columns, the period properties, the
// cells and focus, the month lists, item bars and hit testing, typed items.

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/YearPlanner.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <memory>

namespace {

// Whole days come from the encoded date and the hour becomes a fraction of a day, so hour 10 adds
// 10 / 24. Expected values built here can be compared exactly for whole days, since the fraction
// is then zero.
TDateTime YearDay(int Y, int M, int D, int Hour = 0) {
    return TDateTime::EncodeDate(Y, M, D).Value() + Hour / 24.0;
}

// Fixture that gives each test a view of 1000 by 600 without a border, Monday first, at 96 pixels
// per inch and with the clock fixed. The view is fed by a source whose request handler merely
// records what was asked, so a test sees just the items it adds itself.
class YearPlannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The format settings are shared by the whole process, so a copy is taken before the C
        // locale replaces them; TearDown puts it back for the tests that follow.
        SavedFormats = *FormatSettings();
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale::c());
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
        SetFormatSettings(fs);
        SetPixelsPerInch(96);
        // Wednesday 14 February 2024.
        TDateTime::SetClockForTesting(YearDay(2024, 2, 14, 10));
        // Created after the formats, the pixel density and the clock are set, because the view
        // takes its year from the current date at creation. With the real date the 2024
        // expectations would fail.
        View = std::make_unique<TSPYearPlanner>();
        View->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        View->SetBorderStyle(bsNone);
        View->SetWeekStart(wsMonday);
        View->resize(1000, 600);
        View->show();
        // Counts requests and keeps the last period asked for. It adds no items; tests put those
        // straight into the source.
        Source.OnRequestItems = [this](QObject*, TDateTime S, TDateTime E) {
            ++Requests;
            LastRequest = {S.Value(), E.Value()};
        };
        View->SetSource(&Source);
        // Requests made while the view was being set up are dropped, so the counts in the tests
        // begin at the test's own first change.
        Requests = 0;
    }
    void TearDown() override {
        // The view goes first, while its source, the fixed clock and the test formats are still in
        // place.
        View.reset();
        TDateTime::ReleaseClockForTesting();
        SetPixelsPerInch(0);
        SetFormatSettings(SavedFormats);
    }
    // E is exclusive: an all-day item from the 3rd to the 5th covers the 3rd and the 4th.
    // Everything a test doesn't choose gets a fixed neutral value, so items differ by title and
    // time alone.
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E, bool AllDay = false) {
        return Source.AddItem({}, Title, {}, {}, S, E, AllDay, false, clRed, bsBusy, 0, {});
    }
    // Asks for the item's bar in one month row. Column 0 is passed because a row has one item list
    // for the whole month, so the column doesn't affect the result. Before and After tell whether
    // the item goes on outside that row's month; either may be left null.
    QRect ItemRect(TSPPlanItem* Item, int Row, bool* Before = nullptr, bool* After = nullptr) {
        QRect r;
        bool before = false, after = false;
        View->GetItemRectAt(Item, 0, Row, r, before, after);
        if (Before) *Before = before;
        if (After) *After = after;
        return r;
    }
    // The column of day D of row R's month, when its weekday is shown.
    int ColumnOf(int Row, int Day) { return View->RealToVisible(View->FirstDayPosition(Row) + Day - 1); }
    // The bar a single line item would have over columns A … B of row R, on line Line.
    QRect ExpectedBar(int Row, int A, int B, int Line = 0) {
        const int top = View->ContentRect().y() + View->GetRowTop(Row) + View->LineHeight() +
                        (View->LineHeight() + 5) * Line;
        // The last pixel of column B is left out of the bar.
        const int left = View->Columns().Items(A)->Left(), right = View->Columns().Items(B)->Right() - 1;
        return QRect(left, top, right - left, View->LineHeight() + 4);
    }

    TFormatSettings SavedFormats;
    // Declared before View, so that even without TearDown the view would be destroyed before the
    // source it points to.
    TSPPlannerSource Source;
    std::unique_ptr<TSPYearPlanner> View;
    int Requests = 0;
    // Start and end of the last requested period; the end is the first day after it.
    std::pair<double, double> LastRequest;
};

} // namespace

TEST_F(YearPlannerTest, monthTablesFollowTheYearAndTheWeekStart) {
    EXPECT_EQ(View->Year(), 2024) << "the current year at creation";
    EXPECT_EQ(View->StartMonth(), 1);
    EXPECT_EQ(View->MonthsCount(), 12);
    EXPECT_EQ(View->RowCount(), 12);
    // A month may start as late as position 6 and have 31 days, so 6 + 31 = 37 columns hold every
    // month. December 2024 with Monday first needs them all.
    EXPECT_EQ(View->Columns().Count(), 37);
    struct Case {
        int Year;
        TSPWeekStart Start;
        int Row;
        int Length;
        // Zero-based position of the 1st, counted from the week start. The same Thursday is 3 with
        // Monday first, 4 with Sunday first and 0 with Thursday first.
        int FirstDay;
    };
    for (const Case& c : std::vector<Case>{{2024, wsMonday, 1, 29, 3},  // 1 February 2024 is a Thursday
                                           {2024, wsSunday, 1, 29, 4},
                                           {2024, wsThursday, 1, 29, 0},
                                           {2023, wsMonday, 1, 28, 2},
                                           {2024, wsMonday, 0, 31, 0},  // 1 January 2024 is a Monday
                                           {2024, wsSunday, 0, 31, 1},
                                           {2024, wsMonday, 11, 31, 6}}) {
        View->SetYear(c.Year);
        View->SetWeekStart(c.Start);
        EXPECT_EQ(View->MonthLength(c.Row), c.Length) << c.Year << " " << c.Row;
        EXPECT_EQ(View->FirstDayPosition(c.Row), c.FirstDay) << c.Year << " " << int(c.Start) << " " << c.Row;
        // For February 2024 with Monday first this gives positions 3 to 31.
        const int first = c.FirstDay, last = c.FirstDay + c.Length - 1;
        EXPECT_TRUE(View->IsValidCell(first, c.Row));
        EXPECT_TRUE(View->IsValidCell(last, c.Row));
        // Where the month starts at position 0 this asks for column -1, so a column outside the
        // table must be refused as well as a blank one.
        EXPECT_EQ(View->IsValidCell(first - 1, c.Row), false);
        EXPECT_FALSE(View->IsValidCell(last + 1, c.Row));
        TDateTime s, e;
        // The last cell checks both the offset from the 1st and the exclusive end, one day later.
        View->GetCellTimes(last, c.Row, s, e);
        EXPECT_EQ(s.Value(), YearDay(c.Year, c.Row + 1, c.Length).Value());
        EXPECT_EQ(e.Value(), s.Value() + 1);
        View->GetCellTimes(last + 1, c.Row, s, e);
        EXPECT_EQ(s.Value(), -1) << "a blank cell has no times";
        EXPECT_EQ(e.Value(), -1);
        EXPECT_EQ(View->GetMonthItems(c.Row)->CellStart().Value(), YearDay(c.Year, c.Row + 1, 1).Value());
    }
}

TEST_F(YearPlannerTest, periodPropertiesAreNormalisedAndRequestOnlyWhenTheyChange) {
    // Months beyond 12 wrap round, 14 becoming 2, and the year stays 2024: the requested period
    // starts on 1 February 2024.
    View->SetStartMonth(14);
    EXPECT_EQ(View->StartMonth(), 2);
    EXPECT_EQ(Requests, 1);
    EXPECT_EQ(LastRequest.first, YearDay(2024, 2, 1).Value());
    EXPECT_EQ(LastRequest.second, YearDay(2025, 2, 1).Value());
    struct Case {
        // Months is the value set, Stored the value after limiting to 1 … 48. The cases build on
        // each other: a request is due when the stored value differs from the one the previous
        // case left, so 1 after 0 and 48 after 60 ask for nothing.
        int Months;
        int Stored;
        int NewRequests;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 1}, {1, 1, 0}, {60, 48, 1}, {48, 48, 0}, {-3, 1, 1}, {12, 12, 1}}) {
        Requests = 0;
        View->SetMonthsCount(c.Months);
        EXPECT_EQ(View->MonthsCount(), c.Stored) << c.Months;
        EXPECT_EQ(View->RowCount(), c.Stored);
        EXPECT_EQ(Requests, c.NewRequests) << c.Months;
    }
    Requests = 0;
    View->SetStartMonth(2);
    // 26 wraps to 2, the month already stored, so it counts as no change.
    View->SetStartMonth(26);
    View->SetYear(2024);
    EXPECT_EQ(Requests, 0) << "the same values request nothing";
    // Refused: no date 48 months on, or no month at all; nothing changes.
    for (int year : {0, -1, 9996, 20000}) {
        // The limit reckons with 48 months although 12 are shown here. From 9996 they would run to
        // the year 10000, beyond the last date; 9995, set further down, still fits.
        View->SetYear(year);
        EXPECT_EQ(View->Year(), 2024) << year;
    }
    // Zero is refused and not wrapped to December, unlike the values above 12.
    View->SetStartMonth(0);
    EXPECT_EQ(View->StartMonth(), 2);
    EXPECT_EQ(Requests, 0);
    // The furthest period possible: 48 months from February 9995 end before 1 February 9999, which
    // makes row 47 January 9999.
    View->SetMonthsCount(48);
    View->SetYear(9995);
    EXPECT_EQ(View->Year(), 9995);
    EXPECT_EQ(LastRequest.second, YearDay(9999, 2, 1).Value());
    EXPECT_EQ(View->MonthLength(47), 31) << "January 9999";
}

TEST_F(YearPlannerTest, aSecondHalfYearStartRunsIntoTheNextYear) {
    // Rows count from the start month, so July is row 0, January 2025 row 6 and February 2025 row
    // 7. That February has 28 days where the one of 2024 has 29, so the length must come from the
    // row's own year.
    View->SetStartMonth(7);
    EXPECT_EQ(View->MonthStart(0).Value(), YearDay(2024, 7, 1).Value());
    EXPECT_EQ(View->MonthStart(6).Value(), YearDay(2025, 1, 1).Value());
    EXPECT_EQ(View->MonthLength(7), 28) << "February 2025";
    EXPECT_EQ(LastRequest.second, YearDay(2025, 7, 1).Value());
}

TEST_F(YearPlannerTest, columnHeadersUseTheLetterOrTheTextAfterACommonPrefix) {
    struct Case {
        // Day names run from Sunday as in the format settings, while Want runs from Monday as the
        // view shows them.
        QStringList Names;
        QStringList Want;  // the first seven headers, Monday first
    };
    const std::vector<Case> cases{
        {{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}, {"M", "T", "W", "T", "F", "S", "S"}},
        // Sunday and Monday share four characters: characters 5 and 6 tell them apart.
        {{"Day.Su", "Day.Mo", "Day.Tu", "Day.We", "Day.Th", "Day.Fr", "Day.Sa"}, {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}},
        // A shared prefix, but a name not longer than four characters keeps its letter.
        {{"Day.Su", "Day.Mo", "Day.", "Day.We", "Day.Th", "Day.Fr", "Day.Sa"}, {"Mo", "D", "We", "Th", "Fr", "Sa", "Su"}},
        // Long names without a shared prefix: the first letter.
        {{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, {"M", "T", "W", "T", "F", "S", "S"}},
        {{"", "", "", "", "", "", ""}, {"", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        TFormatSettings fs = *FormatSettings();
        fs.ShortDayNames = c.Names;
        SetFormatSettings(fs);
        // Changing the format settings doesn't rebuild the headers by itself; the month tables do.
        // Setting the year it already has would do nothing, so the year goes away and back.
        View->SetYear(2025);
        View->SetYear(2024);
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(View->Columns().Items(k)->Header(), c.Want[k]) << c.Names.join(',').toStdString() << " " << k;
            // Columns seven apart show the same weekday.
            EXPECT_EQ(View->Columns().Items(k + 7)->Header(), c.Want[k]) << "every week alike";
        }
    }
    TFormatSettings fs = *FormatSettings();
    fs.ShortDayNames = cases[2].Names;
    SetFormatSettings(fs);
    // Changing the week start rebuilds the headers too, so the year needn't be touched here.
    // Column 2 is now Tuesday, whose name in this case is just the four characters of the prefix.
    View->SetWeekStart(wsSunday);
    EXPECT_EQ(View->Columns().Items(0)->Header(), QStringLiteral("Su")) << "Sunday first";
    EXPECT_EQ(View->Columns().Items(1)->Header(), QStringLiteral("Mo"));
    EXPECT_EQ(View->Columns().Items(2)->Header(), QStringLiteral("D")) << "not longer than four: its letter";
}

TEST_F(YearPlannerTest, theBarFitsTheLongestMonthNameAndTheNewLookSizesAreFixed) {
    TFormatSettings fs = *FormatSettings();
    // December alone is long, 14 characters, so the width shows whether its row is counted.
    fs.LongMonthNames = QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                                    "Decemberrrrrrr"};
    SetFormatSettings(fs);
    // Eleven rows from January leave December out. The longest name left has 3 characters, below
    // the minimum of 8, so the bar is 10 characters plus 6 pixels wide.
    View->SetMonthsCount(11);
    EXPECT_EQ(View->BarWidth(), (8 + 2) * View->CharWidth() + 6) << "at least eight characters";
    View->SetMonthsCount(12);
    EXPECT_EQ(View->BarWidth(), (14 + 2) * View->CharWidth() + 6);
    View->SetNewLookProperty(true);
    EXPECT_EQ(View->BarWidth(), ScaleByDPI(40));
    EXPECT_EQ(View->HeaderHeight(), ScaleByDPI(25));
    // A new density is not picked up by itself; the fixed sizes are taken when the new look is
    // switched on, hence off and on again. At 144 pixels per inch 40 becomes 60, and 25 becomes
    // 37.5, rounded up to 38.
    SetPixelsPerInch(144);
    View->SetNewLookProperty(false);
    View->SetNewLookProperty(true);
    EXPECT_EQ(View->BarWidth(), 60);
    EXPECT_EQ(View->HeaderHeight(), 38);
    View->SetNewLookProperty(false);
    EXPECT_EQ(View->BarWidth(), View->CharWidth() + 6) << "one character until the month tables run again";
    // A different year runs the month tables, which measure the names again. December is among the
    // twelve rows, so its 14 characters count once more.
    View->SetYear(2025);
    EXPECT_EQ(View->BarWidth(), (14 + 2) * View->CharWidth() + 6);
}

TEST_F(YearPlannerTest, rowsShareTheContentHeightWhateverAutoSizeSays) {
    for (bool autoSize : {true, false}) {
        View->SetAutoSizeRows(autoSize);
        View->UpdateRowHeights();
        int top = 0;
        for (int i = 0; i < View->RowCount(); ++i) {
            EXPECT_EQ(View->GetRowTop(i), top);
            // The height seldom divides by 12, so a row may differ by one pixel from the
            // rounded-down share. A height of 575, for example, gives 47 with 11 pixels over, and
            // rows of 47 or 48 pass.
            EXPECT_LE(std::abs(View->GetRowHeight(i) - View->ContentRect().height() / 12), 1);
            top += View->GetRowHeight(i);
        }
        // The rows must use up the height exactly, with the leftover pixels spread among them and
        // no gap below the last one.
        EXPECT_EQ(top, View->ContentRect().height());
        EXPECT_EQ(View->TopRow(), 0);
    }
}

TEST_F(YearPlannerTest, hiddenWeekdaysLeaveOutTheirPositions) {
    View->SetVisibleDaysProperty(31);  // Monday to Friday
    // The 37 positions are five whole weeks and two days: 5 × 5 + 2 = 27 shown columns.
    EXPECT_EQ(View->RealToVisibleCount(37), 27);
    EXPECT_EQ(View->Columns().Count(), 27);
    struct Case {
        int Position;
        int Column;
    };
    // A hidden weekday maps to -1. Position 7, the second Monday, follows the first Friday
    // directly as column 5, and position 36 is 5 weeks and 1 day in: 25 + 1 = 26.
    for (const Case& c : std::vector<Case>{{0, 0}, {4, 4}, {5, -1}, {6, -1}, {7, 5}, {36, 26}})
        EXPECT_EQ(View->RealToVisible(c.Position), c.Column) << c.Position;
    // The way back, for columns that exist; hidden positions have no column to start from.
    for (const Case& c : std::vector<Case>{{0, 0}, {7, 5}, {36, 26}})
        EXPECT_EQ(View->VisibleToReal(c.Column), c.Position) << c.Column;
    // 3 and 4 February 2024 are a Saturday and a Sunday; the 2nd a Friday.
    TSPPlanItem* weekend = Add(QStringLiteral("Weekend"), YearDay(2024, 2, 3), YearDay(2024, 2, 5), true);
    // Covers the 2nd to the 5th. Friday the 2nd is position 4 and column 4, Monday the 5th is
    // position 7 and column 5, so the bar is two columns wide although it lasts four days.
    TSPPlanItem* across = Add(QStringLiteral("Across"), YearDay(2024, 2, 2), YearDay(2024, 2, 6), true);
    const QRect none = ItemRect(weekend, 1);
    EXPECT_LE(none.width(), 0) << "no shown day: no bar";
    EXPECT_EQ(none.x(), -1);
    const QRect r = ItemRect(across, 1);
    EXPECT_EQ(r, ExpectedBar(1, 4, 5)) << "from Friday's column to Monday's";
    // The empty rectangle must not be hit even at its own corner.
    EXPECT_EQ(View->FindItemAtPos(none.x(), none.y()), nullptr);
    EXPECT_EQ(View->FindItemAtPos(r.center().x(), r.center().y()), across);
}

TEST_F(YearPlannerTest, barsCoverTheirDaysAndContinueAcrossMonths) {
    TSPPlanItem* meeting = Add(QStringLiteral("Meeting"), YearDay(2024, 2, 5, 10), YearDay(2024, 2, 5, 11));
    TSPPlanItem* second = Add(QStringLiteral("Second"), YearDay(2024, 2, 5, 12), YearDay(2024, 2, 5, 13));
    // Ends before 3 February, so it covers 30 and 31 January in row 0 and 1 and 2 February in row
    // 1, with one bar in each row.
    TSPPlanItem* trip = Add(QStringLiteral("Trip"), YearDay(2024, 1, 30), YearDay(2024, 2, 3), true);
    TSPPlanItem* endless = Add(QStringLiteral("Forever"), YearDay(2024, 3, 10), YearDay(9999, 12, 31), true);
    const int c5 = ColumnOf(1, 5);
    // February 2024 starts at position 3, so the 5th is at 3 + 5 - 1 = 7.
    EXPECT_EQ(c5, 7);
    // After marks the end that goes on in the next month, Before the one that comes from the month
    // before.
    bool before = true, after = true;
    EXPECT_EQ(ItemRect(trip, 0, &before, &after), ExpectedBar(0, ColumnOf(0, 30), ColumnOf(0, 31)));
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_EQ(ItemRect(trip, 1, &before, &after), ExpectedBar(1, ColumnOf(1, 1), ColumnOf(1, 2)));
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(ItemRect(meeting, 1), ExpectedBar(1, c5, c5, 0));
    EXPECT_EQ(ItemRect(second, 1), ExpectedBar(1, c5, c5, 1)) << "lines are LineHeight + 5 apart";
    EXPECT_EQ(View->FindDisplayItem(meeting, 30, 1), View->FindDisplayItem(meeting, 0, 1)) << "the column plays no part";
    EXPECT_EQ(View->FindDisplayItem(meeting, 0, 0), nullptr);
    // Row 12 is past the last month and gives null, like a row the item doesn't touch.
    EXPECT_EQ(View->FindDisplayItem(meeting, 0, 12), nullptr);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(View->FindDisplayItem(endless, 0, row), nullptr);
    // The item starts in March, row 2, and outlasts the year, so each later row has a bar. Even
    // December's continues after it, although no row follows.
    for (int row = 2; row < 12; ++row) {
        ASSERT_NE(View->FindDisplayItem(endless, 0, row), nullptr) << row;
        ItemRect(endless, row, &before, &after);
        EXPECT_TRUE(after) << row;
        EXPECT_EQ(before, row > 2);
    }
    const QRect r = ItemRect(meeting, 1);
    // The editor sits 2 pixels inside the bar on each side. For a row without the item the
    // rectangle is empty.
    EXPECT_EQ(View->GetEditRect(meeting, c5, 1), r.adjusted(2, 2, -2, -2));
    EXPECT_LE(View->GetEditRect(meeting, c5, 0).width(), 0) << "not in that row";
}

TEST_F(YearPlannerTest, hitTestsFindBarsAndTheirEndsInsideTheRow) {
    TSPPlanItem* trip = Add(QStringLiteral("Trip"), YearDay(2024, 1, 30), YearDay(2024, 2, 3), true);
    TSPPlanItem* week = Add(QStringLiteral("Week"), YearDay(2024, 3, 4), YearDay(2024, 3, 9), true);
    const QRect w = ItemRect(week, 2);
    const int y = w.center().y();
    struct Case {
        int X;
        TSPItemHit Want;
    };
    // The handles are the 3 pixels at each end. In a bar 100 wide, offsets 0 to 2 are the left
    // one, 3 to 96 the content and 97 to 99 the right one.
    for (const Case& c : std::vector<Case>{{w.x(), ihLeft},
                                           {w.x() + 2, ihLeft},
                                           {w.x() + 3, ihContent},
                                           {w.center().x(), ihContent},
                                           {w.x() + w.width() - 4, ihContent},
                                           {w.x() + w.width() - 3, ihRight},
                                           {w.x() + w.width() - 1, ihRight},
                                           {w.x() + w.width() + 1, ihNone}})
        EXPECT_EQ(View->GetItemHit(week, QPoint(c.X, y)), c.Want) << c.X - w.x();
    EXPECT_EQ(View->GetItemHit(nullptr, w.center()), ihNone);
    // A continued end is no handle: the trip goes on into February.
    const QRect t0 = ItemRect(trip, 0), t1 = ItemRect(trip, 1);
    // January's part ends at the month's edge, not at the item's end, so its last pixels count as
    // content. The same goes for the first pixels of February's part.
    EXPECT_EQ(View->GetItemHit(trip, QPoint(t0.x() + t0.width() - 1, t0.center().y())), ihContent);
    EXPECT_EQ(View->GetItemHit(trip, QPoint(t0.x(), t0.center().y())), ihLeft);
    EXPECT_EQ(View->GetItemHit(trip, QPoint(t1.x(), t1.center().y())), ihContent);
    EXPECT_EQ(View->GetItemHit(trip, QPoint(t1.x() + t1.width() - 1, t1.center().y())), ihRight);
    EXPECT_EQ(View->FindItemAtPos(w.center().x(), y), week);
    // The search above also stores the display item it found, so this depends on FindItemAtPos
    // having just been called with the week's position.
    ASSERT_NE(View->DisplayItemUnderMouse(), nullptr);
    EXPECT_EQ(View->DisplayItemUnderMouse()->Item(), week);
    // Below the bars, and in a blank cell, there is nothing.
    EXPECT_EQ(View->FindItemAtPos(w.center().x(), w.y() + w.height() + 1), nullptr);
    // March 2024 starts on a Friday, position 4, so column 3 is the last blank cell before it. The
    // height is that of the week's bar, so the column alone makes the difference.
    const TSPPlannerColumn* blank = View->Columns().Items(View->FirstDayPosition(2) - 1);
    EXPECT_EQ(View->FindItemAtPos((blank->Left() + blank->Right()) / 2, y), nullptr);
}

TEST_F(YearPlannerTest, focusSkipsBlankCellsAndTheSelectionGivesDays) {
    // 1 January 2025 is a Wednesday: the first two cells of its row are blank.
    View->SetYear(2025);
    EXPECT_EQ(View->FocusCol(), 2);
    EXPECT_EQ(View->FocusRow(), 0);
    for (int i = 0; i < 30; ++i)
        View->MoveFocus(1, false);
    // 31 January is at position 2 + 30 = 32. The next step skips the blank cells at the end of
    // this row and the start of the next.
    EXPECT_EQ(View->FocusCol(), 32) << "31 January";
    View->MoveFocus(1, false);
    // 1 February 2025 is a Saturday.
    EXPECT_EQ(View->FocusCol(), 5);
    EXPECT_EQ(View->FocusRow(), 1);
    EXPECT_EQ(View->SelectionStart().Value(), YearDay(2025, 2, 1).Value());
    EXPECT_EQ(View->SelectionEnd().Value(), YearDay(2025, 2, 2).Value()) << "one cell: one day";
    // Direction 0 steps back, 1 forward and 3 down a row. Going back from the 1st must skip the
    // same blank cells the other way.
    View->MoveFocus(0, false);
    EXPECT_EQ(View->FocusCol(), 32);
    EXPECT_EQ(View->FocusRow(), 0);
    // True extends the selection and keeps its start on 31 January. February 2025 starts at
    // position 5, so column 32 is 32 - 5 + 1 = the 28th, and the exclusive end is 1 March.
    View->MoveFocus(3, true);
    EXPECT_EQ(View->SelectionStart().Value(), YearDay(2025, 1, 31).Value());
    EXPECT_EQ(View->SelectionEnd().Value(), YearDay(2025, 3, 1).Value()) << "down to the last of February's column";
}

TEST_F(YearPlannerTest, aTypedItemIsAllDayAndNotModified) {
    // Spans a whole day but isn't flagged all-day, so the flag tested below must come from
    // DoInsertItem.
    TSPPlanItem* typed = Add(QStringLiteral("Typed"), YearDay(2024, 2, 14), YearDay(2024, 2, 15));
    TSPPlanItem* other = Add(QStringLiteral("Other"), YearDay(2024, 2, 14), YearDay(2024, 2, 15));
    // The counterpart: it shows that setting the flag marks an item as modified. That the typed
    // item ends up unmarked is therefore the work of DoInsertItem, not a setter that leaves the
    // mark alone.
    other->SetAllDayEvent(true);
    ASSERT_TRUE(other->Modified()) << "making an item all-day marks it";
    TSPPlanItem* inserted = nullptr;
    View->OnInsertItem = [&](QObject* Sender, TSPPlanItem* Item) {
        EXPECT_EQ(Sender, View.get());
        EXPECT_TRUE(Item->AllDayEvent()) << "before the host hears of it";
        inserted = Item;
    };
    View->DoInsertItem(typed);
    EXPECT_EQ(inserted, typed);
    EXPECT_TRUE(typed->AllDayEvent());
    EXPECT_FALSE(typed->Modified());
}

TEST_F(YearPlannerTest, theWheelAsksTheHostToScroll) {
    int up = 0, down = 0;
    // The comparison adds 1 when the sender is the view and 0 otherwise, so a wrong sender shows
    // as a missing count.
    View->OnScrollUp = [&](QObject* Sender) { up += Sender == View.get(); };
    View->OnScrollDown = [&](QObject* Sender) { down += Sender == View.get(); };
    // Each call raises its event once, whatever the argument of 3.
    View->DoMouseWheelDown(3);
    View->DoMouseWheelUp(3);
    View->DoMouseWheelUp(3);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(up, 2);
    EXPECT_EQ(View->Year(), 2024) << "no scrolling of its own";
}

namespace {

// Reads the picture the last PaintBuffer call left, so a test must paint after its changes and
// before it samples.
QColor YearPixel(const TSPYearPlanner& View, int X, int Y) {
    return View.BackBuffer().pixelColor(X, Y);
}

} // namespace

TEST_F(YearPlannerTest, cellsPaintTodaySelectionAndBlankCellsInBothLooks) {
    // 14 February 2024 is today; 9 January (a Tuesday) is selected; 2 March 2024 is a Saturday.
    for (bool newLook : {true, false}) {
        View->SetNewLookProperty(newLook);
        // Switching the look leaves a provisional bar width in the classic look. Going to another
        // year and back runs the month tables, so the columns have their final places before any
        // pixel is sampled.
        View->SetYear(2025);
        View->SetYear(2024);
        QRect sel;
        // The selection is a rectangle of cells whose corners are inclusive, so equal corners mean
        // one cell. January 2024 starts at position 0, which puts the 9th in column 8. It is set
        // after the year changes because those can move the focus.
        sel.setCoords(8, 0, 8, 0);
        View->SetSelection(sel);
        View->PaintBuffer();
        // The cell's full area in buffer coordinates, including the grid strip at its right edge.
        auto cell = [&](int Col, int Row) {
            const TSPPlannerColumn* col = View->Columns().Items(Col);
            const int top = View->ContentRect().y() + View->GetRowTop(Row);
            return QRect(col->Left(), top, col->Right() - col->Left(), View->GetRowHeight(Row));
        };
        const QRect today = cell(ColumnOf(1, 14), 1);
        if (newLook) {
            EXPECT_EQ(YearPixel(*View, today.center().x(), today.y() + 1), ToQColor(AccentColor())) << "today's band";
            EXPECT_EQ(YearPixel(*View, today.x(), today.center().y()), ToQColor(AccentColor())) << "today's frame";
            EXPECT_EQ(YearPixel(*View, today.x() + today.width() - 2, today.center().y()), ToQColor(AccentColor()));
        } else {
            EXPECT_EQ(YearPixel(*View, today.center().x(), today.y() + 11), ToQColor(TColor(0x1193EE)))
                << "the line under today's gradient";
        }
        const QRect selected = cell(8, 0);
        // Sampled near the lower right corner, clear of the caption at the top and of the grid at
        // the edges.
        EXPECT_EQ(YearPixel(*View, selected.x() + selected.width() - 4, selected.y() + selected.height() - 4),
                  ToQColor(SelectionColor()))
            << newLook;
        // Column 0 is the Monday before 1 February. The 29th is at position 31, so two columns on
        // is 33, and 33 mod 7 = 5 makes it a Saturday.
        const QRect blankWork = cell(0, 1), blankRest = cell(ColumnOf(1, 29) + 2, 1);
        ASSERT_FALSE(View->IsValidCell(0, 1));
        EXPECT_EQ(YearPixel(*View, blankWork.center().x(), blankWork.center().y()),
                  ToQColor(newLook ? TColor(0xF0F0F0) : View->Color()))
            << newLook;
        EXPECT_EQ(YearPixel(*View, blankRest.center().x(), blankRest.center().y()),
                  ToQColor(CellBackgroundColor(cl3DDkShadow, false)))
            << "a blank Saturday";
        // The grid strip of a blank cell at its right; the new look draws its grid line over it.
        EXPECT_EQ(YearPixel(*View, blankWork.x() + blankWork.width() - 1, blankWork.center().y()),
                  newLook ? QColor(0xC8, 0xC8, 0xC8) : ToQColor(TintedBackgroundColor(clGray, true)));
    }
}

TEST_F(YearPlannerTest, aFirstLineBarIsCutAndLaterLinesGoBehindAMoreMark) {
    // Rows just two bars tall: the first line fits but for its last 3 pixels.
    const int rowHeight = 2 * View->LineHeight() + 6;
    // The height is made of the header and twelve equal rows, so each row gets exactly rowHeight;
    // the assertion guards the pixel sums below.
    View->resize(1000, View->HeaderHeight() + 12 * rowHeight);
    ASSERT_EQ(View->GetRowHeight(3), rowHeight);
    TSPPlanItem* first = Add(QStringLiteral("First"), YearDay(2024, 4, 10, 9), YearDay(2024, 4, 10, 10));
    TSPPlanItem* second = Add(QStringLiteral("Second"), YearDay(2024, 4, 10, 11), YearDay(2024, 4, 10, 12));
    const int cellBottom = View->ContentRect().y() + View->GetRowTop(3) + rowHeight;
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u);
    const TSPMoreRect* more = View->MoreRects()[0].get();
    ASSERT_EQ(more->MoreItems().size(), 1u);
    EXPECT_EQ(more->MoreItems()[0]->Item(), second);
    EXPECT_EQ(more->Date.Value(), YearDay(2024, 4, 10).Value());
    // The first bar is drawn, moved down by 2 and cut at cell bottom − 3.
    const QRect bar = ItemRect(first, 3);
    // Adds up to 3 pixels below the laid-out bar, 2 of them from moving it down.
    EXPECT_EQ(first->DrawRect.y(), bar.y() + 2 + 1 + 1 - 1);
    EXPECT_LE(first->DrawRect.y() + first->DrawRect.height(), cellBottom - 3);
    EXPECT_TRUE(second->DrawRect.isEmpty()) << "the hidden item is not drawn";
    // The layout still gives a hidden item its bar; hiding shows in DrawRect and in the marks, not
    // here.
    const QRect secondBar = ItemRect(second, 3);
    EXPECT_EQ(more->CellRect.x(), secondBar.x()) << "the mark spans the hidden bar, the cell's height";
    EXPECT_EQ(more->CellRect.width(), secondBar.width());
    EXPECT_EQ(more->CellRect.height(), rowHeight);

    // With the host's more strip, the first item that does not fit costs the day one item height.
    int strips = 0;
    // Setting this handler changes how the view lays out a crowded day: a first-line bar is no
    // longer cut to fit but goes to the strip as well. The handler draws nothing and counts its
    // calls.
    View->OnDrawMoreRect = [&](QObject*, TDateTime, QPainter&, QRect&, QRect&) { ++strips; };
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u);
    EXPECT_EQ(View->MoreRects()[0]->MoreItems().size(), 2u) << "both items go to the strip";
    // Hit testing relies on what the last paint hid; the same point lies on the first item's bar.
    EXPECT_EQ(View->FindItemAtPos(bar.center().x(), bar.center().y()), nullptr) << "hidden items are not hit";
    EXPECT_GT(strips, 0);
}

TEST_F(YearPlannerTest, theMonthBarNamesTheYearWhenTheRowsSpanTwo) {
    View->SetNewLookProperty(true);
    EXPECT_EQ(View->MonthBarText(0), QStringLiteral("Jan"));
    EXPECT_EQ(View->MonthBarText(11), QStringLiteral("Dec"));
    // Twelve months from July reach into 2025. The year then stands under the first row and under
    // January, where it changes, and the rows between go without it.
    View->SetStartMonth(7);
    EXPECT_EQ(View->MonthBarText(0), QStringLiteral("Jul\n2024"));
    EXPECT_EQ(View->MonthBarText(1), QStringLiteral("Aug"));
    EXPECT_EQ(View->MonthBarText(6), QStringLiteral("Jan\n2025"));
    View->SetNewLookProperty(false);
    EXPECT_EQ(View->MonthBarText(6), QStringLiteral("January")) << "the full name, no year, in the classic look";
}

TEST_F(YearPlannerTest, dayCaptionsCollectWeatherIconsAndAlternativeDates) {
    std::vector<double> captions;
    View->OnDrawDayCaption = [&](QObject*, TDateTime Date, QPainter&, QRect& Caption, QRect& Icon) {
        captions.push_back(Date.Value());
        // Icon is how the host hands back the area it used. One date fills it and the others leave
        // it as it came, so a single icon must be collected.
        if (Date.Value() == YearDay(2024, 5, 20).Value()) Icon = QRect(Caption.x(), Caption.y(), 8, 8);
    };
    int asked = 0;
    View->SetOnGetAlternativeCalendarDate([&](QObject*, TDateTime, QString& Text) {
        ++asked;
        Text = QStringLiteral("  ");
    });
    View->PaintBuffer();
    // 2024 is a leap year, so its twelve rows have 366 day cells; the blank ones ask for neither a
    // caption nor an alternative date.
    EXPECT_EQ(captions.size(), 366u) << "day cells only, once each";
    EXPECT_EQ(asked, 366);
    ASSERT_EQ(View->WeatherIconRects().size(), 1u);
    // Dates and rectangles are parallel lists: an icon's date has the same index as its rectangle.
    EXPECT_EQ(View->WeatherIconDates()[0].Value(), YearDay(2024, 5, 20).Value());
    EXPECT_EQ(View->DateOfWeatherIcon(View->WeatherIconRects()[0].center()).Value(), YearDay(2024, 5, 20).Value());
}

TEST_F(YearPlannerTest, captionColoursFollowTheDayAndTheLook) {
    // 13 February 2024 is a Tuesday, the 17th a Saturday; the 15th is selected.
    std::map<double, QColor> pens;
    View->OnDrawDayCaption = [&](QObject*, TDateTime Date, QPainter& Canvas, QRect&, QRect&) {
        // The pen already has the caption's colour when the host is called, so that colour can be
        // read here without sampling text pixels.
        pens[Date.Value()] = Canvas.pen().color();
    };
    // The 16th is a Friday, an ordinary working day, so its rest-day colour can come from this
    // answer alone.
    View->OnIsHolidayDate = [](QObject*, TDateTime Date, bool& Holiday) {
        Holiday = Date.Value() == YearDay(2024, 2, 16).Value();
    };
    struct Case {
        bool NewLook;
        int Day;
        QColor Want;
    };
    const QColor grey = ToQColor(TColor(0x333333)), rest = ToQColor(TColor(0x3F3FFF));
    for (const Case& c : std::vector<Case>{{true, 13, grey},
                                           {true, 17, rest},
                                           {true, 16, rest},  // the host's holiday
                                           {true, 15, grey},  // selected: the new look keeps its grey
                                           {false, 13, ToQColor(clWindowText)},
                                           {false, 17, ToQColor(clRed)},
                                           {false, 15, ToQColor(clHighlightText)}}) {
        View->SetNewLookProperty(c.NewLook);
        QRect sel;
        sel.setCoords(ColumnOf(1, 15), 1, ColumnOf(1, 15), 1);
        View->SetSelection(sel);
        // Without clearing, a date left out of this paint would pass with an earlier case's
        // colour. Now it yields an invalid colour and fails.
        pens.clear();
        View->PaintBuffer();
        EXPECT_EQ(pens[YearDay(2024, 2, c.Day).Value()], c.Want) << c.NewLook << " " << c.Day;
    }
}

TEST_F(YearPlannerTest, barCaptionsCarryTheTimesByModeAndCompletedItemsAreGreyed) {
    TSPPlanItem* timed = Add(QStringLiteral("Call"), YearDay(2024, 6, 3, 9), YearDay(2024, 6, 3, 10));
    TSPPlanItem* allDay = Add(QStringLiteral("Holiday"), YearDay(2024, 6, 4), YearDay(2024, 6, 5), true);
    timed->SetLocation(QStringLiteral("Office"));
    struct Case {
        TSPShowTimesMode Mode;
        QString Want;
    };
    // The time part goes in front with a space after it. With stmNone the part is empty but the
    // space stays, while stmDefault adds neither.
    for (const Case& c : std::vector<Case>{{stmDefault, QStringLiteral("Call; (Office)")},
                                           {stmNone, QStringLiteral(" Call; (Office)")},
                                           {stmStart, QStringLiteral("09:00 Call; (Office)")},
                                           {stmEnd, QStringLiteral("–10:00 Call; (Office)")},
                                           {stmStartEnd, QStringLiteral("09:00–10:00 Call; (Office)")}}) {
        View->SetShowTimesMode(c.Mode);
        View->PaintBuffer();
        EXPECT_EQ(timed->DrawText, c.Want) << int(c.Mode);
        EXPECT_EQ(allDay->DrawText, QStringLiteral("Holiday")) << "all-day items show no times";
        EXPECT_FALSE(timed->DrawText.contains(QStringLiteral("<font"))) << "nothing but the text";
    }
    View->SetShowTimesMode(stmDefault);
    // At 100 percent the item counts as completed: its text turns grey and is struck through
    // unless DontStrikeCompleted is set. DrawText is made during painting, hence a paint for each
    // case.
    allDay->SetCompletion(100);
    struct Strike {
        bool DontStrike;
        QString Want;
    };
    for (const Strike& s : std::vector<Strike>{
             {false, QStringLiteral("<s><font color=\"#808080\">Holiday</font></s>")},
             {true, QStringLiteral("<font color=\"#808080\">Holiday</font>")}}) {
        View->SetDontStrikeCompleted(s.DontStrike);
        View->PaintBuffer();
        EXPECT_EQ(allDay->DrawText, s.Want);
    }
}

TEST_F(YearPlannerTest, draggedItemsAreLaidOutWhereTheyWouldLand) {
    TSPPlanItem* day = Add(QStringLiteral("Day"), YearDay(2024, 1, 15), YearDay(2024, 1, 16), true);
    TSPPlanItem* call = Add(QStringLiteral("Call"), YearDay(2024, 3, 10, 9), YearDay(2024, 3, 10, 10));
    TSPPlanItem* stays = Add(QStringLiteral("Stays"), YearDay(2024, 1, 15, 9), YearDay(2024, 1, 15, 10));
    View->AddToSelected(day);
    // The view is its own drag source here, so DragOffset moves its selected items and leaves the
    // rest alone.
    View->SetDragPlanner(View.get());
    struct Case {
        bool WithCall;
        // Days added to an item's dates for the layout. 15 January plus 31 is 15 February, row 1,
        // and 10 March plus 31 is 10 April, row 3; minus 7 keeps both in their months.
        double Offset;
        int DayRow;   // −1: nowhere
        int CallRow;  // −1: nowhere (or not dragged: its own row)
    };
    for (const Case& c : std::vector<Case>{{false, 31, 1, 2},    // the single all-day day moves a month on
                                           {true, -7, 0, 2},     // both move a week back
                                           {true, 31, 1, 3},
                                           {true, -400, -1, -1}}) {  // before the year: shown nowhere
        // The selection carries over from case to case, so it is rebuilt to drop the call where it
        // isn't dragged.
        View->ClearSelected();
        View->AddToSelected(day);
        if (c.WithCall) View->AddToSelected(call);
        View->DragOffset = c.Offset;
        View->FillItems();
        for (int row = 0; row < 12; ++row) {
            TSPDisplayItem* d = View->FindDisplayItem(day, 0, row);
            EXPECT_EQ(d != nullptr, row == c.DayRow) << c.Offset << " " << row;
            if (d) {
                // The shift is kept in the display item, so drawing can show the new dates while
                // the plan item keeps its own.
                EXPECT_EQ(d->Offset(), c.Offset);
            }
            EXPECT_EQ(View->FindDisplayItem(call, 0, row) != nullptr, row == c.CallRow) << c.Offset << " " << row;
        }
        EXPECT_NE(View->FindDisplayItem(stays, 0, 0), nullptr) << "an item not dragged stays";
    }
    // A single day dragged in from a planner of another source shows where
    // it would land, as several of them do.
    TSPPlannerSource foreign;
    TSPPlanItem* visitor = foreign.AddItem({}, QStringLiteral("Visitor"), {}, {}, YearDay(2023, 12, 1),
                                           YearDay(2023, 12, 2), true, false, clRed, bsBusy, 0, {});
    TSPYearPlanner other;
    other.SetSource(&foreign);
    other.AddToSelected(visitor);
    View->SetDragPlanner(&other);
    // Offsets count from 1 December 2023: 31 + 10 days lead to 11 January, row 0, and 31 + 31 + 3
    // to 4 February, row 1. One day back is 30 November, outside the year.
    for (const auto& [offset, wantRow] : std::vector<std::pair<double, int>>{{31 + 10, 0}, {31 + 31 + 3, 1}, {-1, -1}}) {
        View->DragOffset = offset;
        View->FillItems();
        for (int row = 0; row < 12; ++row) {
            TSPDisplayItem* d = View->FindDisplayItem(visitor, 0, row);
            EXPECT_EQ(d != nullptr, row == wantRow) << offset << " " << row;
            if (d) {
                EXPECT_EQ(d->Offset(), offset);
            }
        }
        // The day is still selected in this view, but the other planner is the drag source now, so
        // the offset must not touch it.
        EXPECT_NE(View->FindDisplayItem(day, 0, 0), nullptr) << "the own items are not being dragged";
    }
    // The other planner is local to this test while the view lives until TearDown, so the view
    // must let go of it before the test ends.
    View->SetDragPlanner(nullptr);
    View->DragOffset = 0;
    View->FillItems();
    EXPECT_NE(View->FindDisplayItem(day, 0, 0), nullptr);
    EXPECT_EQ(View->FindDisplayItem(day, 0, 0)->Offset(), 0);
}

namespace {

// One expected strip: its rectangle, the day it stands for and the hidden display items in the
// order they were found. The pointers belong to the view's month lists and hold until these are
// filled again.
struct TYearExpectedMark {
    QRect CellRect;
    double Date;
    std::vector<const TSPDisplayItem*> Items;
};

// The host's marks of row Row as the repeated passes give them: column by
// column, the usable bottom shrinks once an item over the column is hidden
// or reaches 3 pixels above it, and the column is scanned again.
void YearExpectedMarks(TSPYearPlanner& View, int Row, std::vector<TYearExpectedMark>& Marks) {
    const int cellBottom = View.ContentRect().y() + View.GetRowTop(Row) + View.GetRowHeight(Row);
    TSPDisplayItems* list = View.GetMonthItems(Row);
    // Tells whether an item is already hidden on some day. A bar has to be hidden over its whole
    // length, so once one column lists it, its other columns must too.
    auto listed = [&](const TSPDisplayItem* D) {
        for (const TYearExpectedMark& m : Marks)
            if (std::find(m.Items.begin(), m.Items.end(), D) != m.Items.end()) return true;
        return false;
    };
    // A bar hidden in one column lowers the usable bottom in the other columns it crosses, even
    // those already scanned, so whole passes repeat until one adds nothing. This ends because an
    // item enters a mark at most once.
    for (bool added = true; added;) {
        added = false;
        for (int k = 0; k < View.Columns().Count(); ++k) {
            if (!View.IsDayCell(k, Row)) continue;
            const TSPPlannerColumn* col = View.Columns().Items(k);
            int usable = cellBottom;
            bool reduced = false;
            for (int i = 0; i < list->Count(); ++i) {
                TSPDisplayItem* d = list->Items(i);
                QRect r;
                bool before, after;
                View.GetItemRect(d, k, Row, r, before, after);
                // Leaves out items without a bar in this row and bars that don't touch this
                // column.
                if (r.width() <= 0 || r.x() >= col->Right() || r.x() + r.width() <= col->Left()) continue;
                // An item stays visible if no mark lists it and its bar ends more than 3 pixels
                // above the usable bottom.
                if (!listed(d) && r.y() + r.height() < usable - 3) continue;
                if (!reduced) {
                    reduced = true;
                    // The first item that doesn't fit makes room for the strip. With a bottom of
                    // 100 and bars 20 tall the usable bottom becomes 83, so bars must now end
                    // above 80 instead of 97. This happens once per column and pass.
                    usable = usable + 3 - r.height();
                    // The loop's increment brings it back to 0: items that passed under the old
                    // limit are tested against the new one, and the item that caused this is met
                    // again and listed then.
                    i = -1;
                    continue;
                }
                // The strip lies at the foot of the cell, one pixel above its bottom. For a column
                // from 100 to 127 and a bar height of 20 it starts at 102, is 22 wide and 18 tall.
                const QRect strip = QRect(col->Left() + 2, cellBottom - r.height() + 2, col->Right() - 3 - col->Left() - 2,
                                          r.height() - 2)
                                        .translated(0, -1);
                // A cell has one strip, so its corner identifies the mark. New marks go to the
                // end, which gives the order of discovery the painted marks are compared with.
                auto m = std::find_if(Marks.begin(), Marks.end(), [&](const TYearExpectedMark& M) {
                    return M.CellRect.topLeft() == strip.topLeft();
                });
                if (m == Marks.end())
                    m = Marks.insert(Marks.end(), {strip, View.CellDate(k, Row).Value(), {}});
                if (std::find(m->Items.begin(), m->Items.end(), d) == m->Items.end()) {
                    m->Items.push_back(d);
                    // Set for a new entry alone; setting it for an item already listed would keep
                    // the passes going for ever.
                    added = true;
                }
            }
        }
    }
}

} // namespace

TEST_F(YearPlannerTest, theHostsMarksListTheHiddenBarsOfCrowdedMonthsInOrder) {
    // Bars of one to six days and one-day items crowd February and March;
    // chains of bars carry the hiding from one day to the next.
    View->resize(1000, 400);
    View->SetYear(2024);
    int asked = 0;
    View->OnDrawMoreRect = [&](QObject*, TDateTime, QPainter&, QRect&, QRect&) { ++asked; };
    // Fixed seeds make a failure repeatable. Standard libraries may draw different numbers from
    // the same seed, which does no harm because the expected marks are worked out from the layout
    // that results.
    for (unsigned seed : {1u, 2u, 3u}) {
        Source.Clear();
        std::mt19937 random(seed);
        auto pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(random); };
        for (int i = 0; i < 60; ++i) {
            // Start days run from 29 January to 22 March 2024, so some bars cross the month edges
            // and are laid out in two rows.
            const double day = YearDay(2024, 2, 1).Value() + pick(-3, 50);
            // About one item in three is timed, starting between 8 and 16 o'clock and ending at
            // 17; the others are all-day bars.
            if (pick(0, 2) == 0)
                Add(QStringLiteral("Day %1").arg(i), day + pick(8, 16) / 24.0, day + 17 / 24.0);
            else
                Add(QStringLiteral("Bar %1").arg(i), day, day + pick(1, 6), true);
        }
        asked = 0;
        View->PaintBuffer();
        // Worked out after painting, from the same month lists. The items are compared by address
        // below, so nothing may fill the lists again in between.
        std::vector<TYearExpectedMark> want;
        for (int row = 0; row < View->MonthsCount(); ++row)
            YearExpectedMarks(*View, row, want);
        // Without this check a layout with no hidden items would compare two empty lists and prove
        // nothing.
        ASSERT_FALSE(want.empty()) << "the months are crowded";
        ASSERT_EQ(View->MoreRects().size(), want.size()) << "seed " << seed;
        // The host is asked once for each mark, however many passes the layout took.
        EXPECT_EQ(asked, int(want.size()));
        for (size_t m = 0; m < want.size(); ++m) {
            const TSPMoreRect& got = *View->MoreRects()[m];
            EXPECT_EQ(got.CellRect, want[m].CellRect) << "seed " << seed << " mark " << m;
            EXPECT_EQ(got.Date.Value(), want[m].Date) << "seed " << seed << " mark " << m;
            const std::vector<const TSPDisplayItem*> items(got.MoreItems().begin(), got.MoreItems().end());
            EXPECT_EQ(items, want[m].Items) << "seed " << seed << " mark " << m;
        }
    }
    // The handler refers to the local counter, so it is taken off before the counter goes out of
    // scope; the view lives on until TearDown.
    View->OnDrawMoreRect = nullptr;
}
