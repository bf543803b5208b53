// The month view's model: the grid it shows, its week lists, item bars,
// hit testing, cell dates, navigation, drops and typed items.

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <QFontMetrics>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>

namespace {

// Wednesday 4 March 2026; with Monday starts its grid begins on the 2nd.
const TDateTime MonthTestWednesday = TDateTime::EncodeDate(2026, 3, 4);

// Day offsets may be negative: MonthAt(-2) is Monday 2 March, where the default grid starts, and
// MonthAt(-4, 20) is 28 February at 20:00.
TDateTime MonthAt(int DayFromWednesday, int Hour = 0, int Minute = 0) {
    return MonthTestWednesday.Value() + DayFromWednesday + (Hour * 60 + Minute) / 1440.0;
}

// Fixes the program-wide formats, screen scale and clock for each test and puts them back
// afterwards, since they would otherwise leak into later tests.
class MonthPlannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavedFormats = *FormatSettings();
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale::c());
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
        SetFormatSettings(fs);
        SetPixelsPerInch(96);
        // Today becomes Wednesday 4 March 2026, 10:15, which lies in row 0, column 2 of the
        // default grid.
        TDateTime::SetClockForTesting(MonthAt(0, 10, 15));
        View = MakeView();
    }
    void TearDown() override {
        // The view goes first, while the settings it was made with still hold. Clearing the
        // factory undoes what the typing test installs.
        View.reset();
        SetTagEditFrameFactory(nullptr);
        TDateTime::ReleaseClockForTesting();
        SetPixelsPerInch(0);
        SetFormatSettings(SavedFormats);
    }
    // Seven day columns share a width of 700 pixels. The view is connected to the fixture's Source
    // when it returns, so items added later show up in its week lists.
    std::unique_ptr<TSPMonthPlanner> MakeView() {
        auto v = std::make_unique<TSPMonthPlanner>();
        v->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        v->SetBorderStyle(bsNone);
        v->SetWeekStart(wsMonday);
        v->resize(700, 500);
        v->show();
        v->SetSource(&Source);
        return v;
    }
    // Compares times as whole milliseconds, because sums such as a date plus 9.5 / 24 need not be
    // equal to the last bit.
    static qint64 Ms(TDateTime Value) { return std::llrint(Value.Value() * TDateTime::MSecsPerDay); }
    // The source keeps the item, so the pointer is not to be used after Source.Clear. Ends are
    // exclusive: an all-day item from MonthAt(0) to MonthAt(1) covers Wednesday alone.
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E, bool AllDay = false) {
        return Source.AddItem({}, Title, {}, {}, S, E, AllDay, false, clRed, bsBusy, 0, {});
    }
    QRect ItemRect(TSPPlanItem* Item, int Col, int Row, bool* Before = nullptr, bool* After = nullptr) {
        QRect r;
        bool before = false, after = false;
        View->GetItemRectAt(Item, Col, Row, r, before, after);
        if (Before) *Before = before;
        if (After) *After = after;
        return r;
    }
    // In view coordinates; no scroll offset is taken off, as the month view stays at top row 0.
    QPoint CellCenter(int Col, int Row) const {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        const int top = View->ContentRect().y() + View->GetRowTop(Row);
        return QPoint((c->Left() + c->Right()) / 2, top + View->GetRowHeight(Row) / 2);
    }
    // Where a bar of line Line begins in row Row, as the layout gives it.
    int BarTop(int Row, int Line = 0) const {
        // The first bar lies below the day caption, which takes one line height, or 22 scaled
        // pixels in the new look. Bars are a line height plus 4 tall and follow each other every
        // line height plus 6, leaving 2 pixels between them.
        return View->ContentRect().y() + View->GetRowTop(Row) +
               (View->NewLook() ? ScaleByDPI(22) : View->LineHeight()) + (View->LineHeight() + 6) * Line;
    }
    // Looks the item up in the row's own list, so it tells whether the view assigned the item to
    // that week, not whether the item is painted.
    bool Listed(TSPPlanItem* Item, int Row) const {
        TSPDisplayItems* list = View->GetWeekItems(Row);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->Item() == Item) return true;
        return false;
    }

    TFormatSettings SavedFormats;
    TSPPlannerSource Source;
    std::unique_ptr<TSPMonthPlanner> View;
};

} // namespace

TEST_F(MonthPlannerTest, theGridStartsOnTheWeekStartDayAndTheSameDayRequestsNothing) {
    struct Case {
        TSPWeekStart Start;
        int FirstDay;  // days from the Wednesday
    };
    // With Thursday starts, the last Thursday on or before 4 March is 26 February, six days back,
    // so the Wednesday is the last cell of row 0.
    for (const Case& c : std::vector<Case>{{wsMonday, -2}, {wsSunday, -3}, {wsWednesday, 0}, {wsThursday, -6}}) {
        View->SetWeekStart(c.Start);
        EXPECT_EQ(View->StartDate().Value(), MonthAt(c.FirstDay).Value()) << int(c.Start);
        EXPECT_EQ(View->Date().Value(), MonthTestWednesday.Value());
    }
    View->SetWeekStart(wsMonday);
    std::vector<std::pair<double, double>> requests;
    // Requests land here, so an empty vector shows that a date change within the same day asked
    // the source for nothing.
    Source.OnRequestItems = [&](QObject*, TDateTime S, TDateTime E) { requests.emplace_back(S.Value(), E.Value()); };
    View->SetDate(MonthAt(0, 13, 30));
    View->SetDate(MonthAt(0, 23, 59));
    EXPECT_TRUE(requests.empty()) << "the same day at any time changes nothing";
    EXPECT_EQ(View->Date().Value(), MonthTestWednesday.Value());
    View->SetDate(MonthAt(1, 8));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(View->Date().Value(), MonthAt(1).Value()) << "the time part is dropped";
    // Thursday is in the same week, so the grid does not move, yet the 42 days from its Monday are
    // requested again.
    EXPECT_EQ(requests[0].first, MonthAt(-2).Value());
    EXPECT_EQ(requests[0].second, MonthAt(-2 + 42).Value());
    EXPECT_EQ(View->RowCount(), 6);
    EXPECT_EQ(View->Columns().Count(), 7);
}

// Dates are taken relative to the grid start left by the step before. The six rows hold days 0 to
// 41, so day 42 needs one week forward, day 49 two, day -1 one week back, and day 10 no move.
TEST_F(MonthPlannerTest, navigationMovesTheGridByWholeWeeksOnlyAsFarAsNeeded) {
    const double s0 = View->StartDate().Value();
    struct Step {
        double Date;  // days from the grid start before the step
        int Moved;    // days the grid start moves
    };
    double start = s0;
    for (const Step& st : std::vector<Step>{{42, 7}, {49, 14}, {-1, -7}, {10, 0}}) {
        // Set again for each step, because SetDate puts it back to sntNone.
        View->NavigateType = sntHoriz;
        View->SetDate(start + st.Date);
        EXPECT_EQ(View->StartDate().Value(), start + st.Moved) << st.Date;
        EXPECT_EQ(View->NavigateType, sntNone);
        start = View->StartDate().Value();
    }
    // Without navigation the date's own week comes first again.
    View->SetDate(start + 20);
    // Day 20 lies in the third week, so that week's start, 14 days on, becomes the first row.
    EXPECT_EQ(View->StartDate().Value(), start + 14);
}

TEST_F(MonthPlannerTest, weekdayColumnsLeaveWeekendItemsOutAndSplitBarsFlushAtHiddenDays) {
    View->SetVisibleDaysProperty(31);  // Monday to Friday
    ASSERT_EQ(View->Columns().Count(), 5);
    EXPECT_EQ(View->RealToVisibleCount(7), 5);
    EXPECT_EQ(View->RealToVisible(5), -1);
    EXPECT_EQ(View->VisibleToReal(4), 4);
    // From Saturday to the end of Sunday: both of its days are hidden, so no week lists it.
    TSPPlanItem* weekend = Add(QStringLiteral("Weekend"), MonthAt(3), MonthAt(5), true);
    // The end is Tuesday 0:00, so the item covers Friday to Monday and shows in row 0 on Friday
    // and in row 1 on Monday.
    TSPPlanItem* long4 = Add(QStringLiteral("Fri to Mon"), MonthAt(2), MonthAt(6), true);
    for (int r = 0; r < View->WeeksCount(); ++r)
        EXPECT_FALSE(Listed(weekend, r)) << r;
    ASSERT_TRUE(Listed(long4, 0));
    ASSERT_TRUE(Listed(long4, 1));
    const TSPPlannerColumn* fri = View->Columns().Items(4);
    const TSPPlannerColumn* mon = View->Columns().Items(0);
    bool before = false, after = false;
    QRect r = ItemRect(long4, 4, 0, &before, &after);
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    // A real start is set in 3 pixels from the column's left edge; an end that continues behind
    // hidden days runs up to the column edge.
    EXPECT_EQ(r, QRect(fri->Left() + 3, BarTop(0), fri->Right() - fri->Left() - 3, View->LineHeight() + 4));
    r = ItemRect(long4, 0, 1, &before, &after);
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    // Mirror case: the continued side is flush, while the real end stops 4 pixels before the
    // column's right edge.
    EXPECT_EQ(r, QRect(mon->Left(), BarTop(1), mon->Right() - 4 - mon->Left(), View->LineHeight() + 4));
    EXPECT_EQ(View->FindDisplayItem(long4, 0, 1)->DisplayRect, r);
}

TEST_F(MonthPlannerTest, onlyBarsResizeAndOnlyAtEndsInsideTheRow) {
    // 22:00 to 2:00 crosses midnight, so this four-hour item is drawn as a bar over two days and
    // can be resized, unlike the one within Wednesday.
    TSPPlanItem* night = Add(QStringLiteral("Night"), MonthAt(0, 22), MonthAt(1, 2));
    TSPPlanItem* timed = Add(QStringLiteral("Meeting"), MonthAt(0, 10), MonthAt(0, 11));
    // Starts before the grid and ends far after it, so neither of its ends lies in the grid.
    TSPPlanItem* open = Add(QStringLiteral("Forever"), MonthAt(-20), TDateTime::EncodeDate(9999, 12, 31), true);
    const TSPPlannerColumn* wed = View->Columns().Items(2);
    const TSPPlannerColumn* thu = View->Columns().Items(3);
    const QRect bar = ItemRect(night, 2, 0);
    EXPECT_EQ(bar.x(), wed->Left() + 3);
    EXPECT_EQ(bar.x() + bar.width(), thu->Right() - 4) << "one bar over both days";
    EXPECT_EQ(ItemRect(night, 3, 0), bar);
    const QRect meeting = ItemRect(timed, 2, 0);
    EXPECT_EQ(meeting.x() + meeting.width(), wed->Right() - 4);
    const int y = bar.y() + bar.height() / 2, ym = meeting.y() + meeting.height() / 2;
    struct Case {
        TSPPlanItem* Item;
        QPoint At;
        TSPItemHit Hit;
    };
    const QRect endless = ItemRect(open, 0, 2);
    // Points one or two pixels inside an end hit a resize edge of the night bar. The same points
    // on the timed item are plain content, and 3 pixels above the bar is no hit even though the
    // item is passed in.
    const std::vector<Case> cases = {
        {night, QPoint(bar.x() + 1, y), ihLeft},
        {night, QPoint(bar.x() + bar.width() - 2, y), ihRight},
        {night, QPoint(bar.x() + bar.width() / 2, y), ihContent},
        {night, QPoint(bar.x() + 1, bar.y() - 3), ihNone},
        {timed, QPoint(meeting.x() + 1, ym), ihContent},
        {timed, QPoint(meeting.x() + meeting.width() - 2, ym), ihContent},
        {open, QPoint(endless.x() + 1, endless.y() + 2), ihContent},
        {nullptr, QPoint(bar.x() + 1, y), ihNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(View->GetItemHit(c.Item, c.At), c.Hit) << (c.Item ? c.Item->Title().toStdString() : "none");
    EXPECT_EQ(View->FindItemAtPos(bar.x() + bar.width() / 2, y), night);
    // An item that never ends is a bar continued through every row, flush on both sides.
    for (int r = 1; r < View->WeeksCount(); ++r) {
        bool before = false, after = false;
        const QRect fr = ItemRect(open, 0, r, &before, &after);
        EXPECT_TRUE(before && after) << r;
        EXPECT_EQ(fr.x(), View->Columns().Items(0)->Left());
        EXPECT_EQ(fr.x() + fr.width(), View->Columns().Items(6)->Right());
    }
}

// The bar is 30 pixels and the new header 26 at 96 per inch, so 144 gives 45 and 39. The old
// header depends on the font, hence -1, which compares it with the line height plus 6.
TEST_F(MonthPlannerTest, theWeekBarAndHeaderAreScaledWithTheScreen) {
    struct Case {
        double Ppi;
        bool NewLook;
        int Bar, Header;
    };
    for (const Case& c : std::vector<Case>{{96, false, 30, -1}, {96, true, 30, 26}, {144, false, 45, -1},
                                           {144, true, 45, 39}}) {
        SetPixelsPerInch(c.Ppi);
        View = MakeView();
        View->SetNewLookProperty(c.NewLook);
        EXPECT_EQ(View->BarWidth(), 0);
        View->SetShowWeekNums(true);
        EXPECT_EQ(View->BarWidth(), c.Bar) << c.Ppi;
        EXPECT_EQ(View->HeaderHeight(), c.Header >= 0 ? c.Header : View->LineHeight() + 6) << c.Ppi;
    }
}

TEST_F(MonthPlannerTest, cellsGiveTheirDaysAndTheSelectionItsRange) {
    struct Case {
        int Col, Row;
        double Day;  // from the grid start, -1 for none
    };
    const double s = View->StartDate().Value();
    // Column 3 of row 2 is day 2 * 7 + 3 = 17. A column or row outside the grid gives -1 for both
    // times.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {6, 0, 6}, {3, 2, 17}, {6, 5, 41}, {7, 0, -1}, {0, 6, -1}}) {
        TDateTime a, b;
        View->GetCellTimes(c.Col, c.Row, a, b);
        EXPECT_EQ(a.Value(), c.Day < 0 ? -1 : s + c.Day) << c.Col << "," << c.Row;
        EXPECT_EQ(b.Value(), c.Day < 0 ? -1 : s + c.Day + 1);
    }
    QRect one;
    // setCoords takes the inclusive right and bottom cells, so equal corners select one cell.
    one.setCoords(3, 2, 3, 2);
    View->SetSelection(one);
    EXPECT_EQ(View->SelectionStart().Value(), s + 17);
    EXPECT_EQ(View->SelectionEnd().Value(), View->SelectionStart().Value() + 1);
    QRect span;
    span.setCoords(1, 1, 5, 3);
    View->SetSelection(span);
    // The bottom right cell is row 3, column 5, day 26; the end is exclusive, one day later.
    EXPECT_EQ(View->SelectionEnd().Value(), s + 21 + 5 + 1);
}

TEST_F(MonthPlannerTest, weekListsGrowAndNeverShrinkAndTheCountIsBounded) {
    EXPECT_EQ(View->WeekListCount(), 6);
    // A week list stays once it has been made: after 8 and then 4 rows there are 4 rows but still
    // 8 lists.
    View->SetWeeksCount(8);
    EXPECT_EQ(View->WeekListCount(), 8);
    View->SetWeeksCount(4);
    EXPECT_EQ(View->RowCount(), 4);
    EXPECT_EQ(View->WeekListCount(), 8);
    View->SetWeeksCount(0);
    EXPECT_EQ(View->WeeksCount(), 4) << "no rows is ignored";
    View->SetWeeksCount(-3);
    EXPECT_EQ(View->WeeksCount(), 4);
    // Too large a count is cut to the maximum, while zero and negative counts leave the old value.
    View->SetWeeksCount(5000);
    EXPECT_EQ(View->WeeksCount(), TSPMonthPlanner::MaxWeeksCount);
    EXPECT_EQ(View->RowCount(), TSPMonthPlanner::MaxWeeksCount);
    for (int r : {0, 999})
        EXPECT_EQ(View->GetWeekItems(r)->CellStart().Value(), View->StartDate().Value() + 7.0 * r);
}

TEST_F(MonthPlannerTest, movingRightPastTheLastColumnContinuesInTheNextWeek) {
    for (int i = 0; i < 7; ++i)
        View->MoveFocus(1, false);
    EXPECT_EQ(View->FocusCol(), 0);
    EXPECT_EQ(View->FocusRow(), 1);
    EXPECT_EQ(View->SelectionStart().Value(), View->StartDate().Value() + 7);
}

TEST_F(MonthPlannerTest, aDroppedItemKeepsItsTimeOfDay) {
    TSPPlanItem* item = Add(QStringLiteral("Move me"), MonthAt(0, 9, 30), MonthAt(0, 10, 30));
    const QRect r = ItemRect(item, 2, 0);
    // The press selects the item and marks where the drag begins; the drag is then driven by
    // direct calls to DragOver and DragDrop.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), View->mapToGlobal(QPointF(r.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View.get(), &press);
    ASSERT_EQ(View->SelectedCount(), 1);
    const QPoint target = CellCenter(3, 1);  // Thursday the 12th
    bool accept = false;
    View->DragOver(View.get(), target.x(), target.y(), dsDragMove, accept);
    ASSERT_TRUE(accept);
    // From Wednesday the 4th to Thursday the 12th is 8 whole days. The offset has no fraction,
    // although pointer and item stand at different heights in their cells, and so the time of day
    // survives.
    EXPECT_EQ(View->DragOffset, 8.0);
    EXPECT_EQ(View->FindDisplayItem(item, 2, 0), nullptr) << "laid out at its would-be day";
    ASSERT_NE(View->FindDisplayItem(item, 3, 1), nullptr);
    View->DragDrop(View.get(), target.x(), target.y());
    EXPECT_EQ(Ms(item->StartTime()), Ms(TDateTime::EncodeDate(2026, 3, 12).Value() + 9.5 / 24));
    EXPECT_EQ(Ms(item->EndTime()), Ms(TDateTime::EncodeDate(2026, 3, 12).Value() + 10.5 / 24));
}

TEST_F(MonthPlannerTest, theWheelRaisesTheScrollEventsAndScrollsNothing) {
    int up = 0, down = 0;
    View->OnScrollUp = [&](QObject*) { ++up; };
    View->OnScrollDown = [&](QObject*) { ++down; };
    // A delta of -240 is two wheel notches in one event and still raises OnScrollDown once.
    for (int delta : {120, -120, -240}) {
        QWheelEvent wheel(QPointF(10, 40), View->mapToGlobal(QPointF(10, 40)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View.get(), &wheel);
    }
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 2);
    EXPECT_EQ(View->TopRow(), 0);
}

TEST_F(MonthPlannerTest, aTypedItemIsAllDayWhileTheFilterShowsAllDayItems) {
    TTagEditFrame::InstallFactory();
    QApplication::setActiveWindow(View.get());
    // Activation comes from the window system and is not immediate, so the test waits and gives up
    // if it fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    for (bool allDayShown : {true, false}) {
        View->SetFilter(allDayShown ? AllPlanFilters : flNormal);
        QRect cell;
        cell.setCoords(2, 0, 2, 0);
        View->SetSelection(cell);
        View->ClearSelected();
        // Typing in a selected empty cell adds an item to the source straight away and opens its
        // editor. Cancelling removes the item again, which leaves the source empty for the second
        // pass.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(View.get(), &key);
        ASSERT_EQ(Source.Count(), 1);
        TSPPlanItem* item = Source.Items(0);
        EXPECT_EQ(item->AllDayEvent(), allDayShown);
        EXPECT_EQ(item->StartTime().Value(), MonthTestWednesday.Value());
        EXPECT_EQ(item->EndTime().Value(), MonthTestWednesday.Value() + 1);
        ASSERT_TRUE(View->Editing());
        View->CancelEdit();
        EXPECT_EQ(Source.Count(), 0);
    }
}

// --- Painting ---------------------------------------------------------------------

TEST_F(MonthPlannerTest, theMonthNameStandsOnTheFirstCellAndOnEachMonthsFirstShownDay) {
    // Saturday 1 August 2026: the grid starts on Monday 27 July.
    View->SetDate(TDateTime::EncodeDate(2026, 8, 1));
    // The cases below count on this start: column 5 of row 0 is 27 + 5, past July's 31 days, so 1
    // August.
    ASSERT_EQ(View->StartDate().Value(), TDateTime::EncodeDate(2026, 7, 27).Value());
    struct Case {
        int VisibleDays;
        bool NewLook;
        int Col, Row;
        const char* Caption;
    };
    // With all seven days shown, the 3rd carries no month name because the 1st had it. With
    // weekends hidden the 1st and 2nd have no cell, so the name moves to Monday the 3rd.
    for (const Case& c : std::vector<Case>{
             {127, false, 0, 0, "27 July"},
             {127, false, 5, 0, "1 August"},
             {127, false, 0, 1, "3"},
             {127, false, 4, 0, "31"},
             {127, true, 0, 0, "July, 27"},
             {127, true, 5, 0, "August, 1"},
             {31, false, 0, 1, "3 August"},  // the 1st and 2nd are hidden weekends
             {31, false, 1, 1, "4"},
             {31, false, 0, 0, "27 July"},
         }) {
        View->SetVisibleDaysProperty(c.VisibleDays);
        View->SetNewLookProperty(c.NewLook);
        EXPECT_EQ(View->DayCaption(c.Col, c.Row).toStdString(), c.Caption) << c.Col << "," << c.Row;
    }
}

TEST_F(MonthPlannerTest, weekNumbersAreThoseOfEachRowsTuesdayAndTodaysRowIsMarked) {
    struct Case {
        TSPWeekStart Start;
        int Row, Week;
    };
    // 31 December 2025 lies in ISO week 1 of 2026, which begins on Monday 29 December. With Sunday
    // or Saturday starts the row begins in week 52, but its Tuesday, 30 December, is in week 1, so
    // the row is numbered 1.
    for (const Case& c : std::vector<Case>{{wsMonday, 0, 1}, {wsMonday, 1, 2}, {wsSunday, 0, 1}, {wsSaturday, 0, 1}}) {
        View->SetWeekStart(c.Start);
        View->SetDate(TDateTime::EncodeDate(2025, 12, 31));
        EXPECT_EQ(View->WeekNumberOfRow(c.Row), c.Week) << int(c.Start) << " row " << c.Row;
    }
    View->SetWeekStart(wsMonday);
    View->SetDate(TDateTime::EncodeDate(2025, 12, 29));
    // The six rows from 29 December end on 8 February, before the test's today, 4 March.
    EXPECT_EQ(View->TodayRow(), -1) << "today lies after the grid";
    View->SetDate(TDateTime::EncodeDate(2026, 2, 20));
    // The grid starts on Monday 16 February; today (4 March) is in its third row.
    EXPECT_EQ(View->TodayRow(), 2);
    View->SetShowWeekNums(true);
    View->PaintBuffer();  // the bar paints without a fault in both looks
    View->SetNewLookProperty(true);
    View->PaintBuffer();
    EXPECT_EQ(View->BarWidth(), 30);
}

TEST_F(MonthPlannerTest, itemsThatDoNotFitGetAnArrowAndAMoreRect) {
    const int line = View->LineHeight() + 4;
    const int cellBottom = View->ContentRect().y() + View->GetRowTop(0) + View->GetRowHeight(0);
    // fit counts the bar lines that end above the cell bottom, clear those that also stay out of
    // the last line's height, where the arrow goes.
    int fit = 0, clear = 0;
    for (int k = 0; k < 20; ++k) {
        const int bottom = BarTop(0, k) + line;
        if (bottom < cellBottom) ++fit;
        if (bottom < cellBottom - line) ++clear;
    }
    ASSERT_GE(fit, 2);
    // Makes sure the last fitting bar reaches into that strip, which the pixel search has to step
    // over.
    ASSERT_GT(fit, clear);
    const int total = fit + 2;
    for (int i = 0; i < total; ++i)
        Add(QStringLiteral("Item %1").arg(i), MonthAt(0), MonthAt(1), true);
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u);
    const TSPMoreRect* more = View->MoreRects()[0].get();
    // With no host handler a day gives up no line for the mark, so exactly the two items beyond
    // the fitting lines are hidden.
    EXPECT_EQ(int(more->MoreItems().size()), total - fit);
    EXPECT_EQ(more->Date.Value(), MonthTestWednesday.Value());
    const QRect hiddenBar = ItemRect(Source.Items(total - 1), 2, 0);
    EXPECT_EQ(View->MoreRect(hiddenBar.x() + 2, cellBottom - 3), more) << "the mark covers the item's span";
    // The arrow is painted at the bottom of the span, over the cell fill.
    const QImage& img = View->BackBuffer();
    // Sampled near the top of the same cell, above the first bar, so it is the plain cell fill.
    const QColor fill = img.pixelColor(hiddenBar.x() + 1, View->ContentRect().y() + View->GetRowTop(0) + 3);
    bool arrow = false;
    // Searches the bottom strip, skipping rows up to the last fitting bar, so a pixel of that bar
    // is not taken for the arrow.
    for (int y = cellBottom - line; y < cellBottom && !arrow; ++y)
        for (int x = hiddenBar.x(); x < hiddenBar.x() + hiddenBar.width() && !arrow; ++x)
            arrow = img.pixelColor(x, y) != fill && y > BarTop(0, fit - 1) + line;
    EXPECT_TRUE(arrow);
}

TEST_F(MonthPlannerTest, withTheHostsMarkADayGivesOneLineAndABarHiddenOnOneDayIsHiddenOnAll) {
    const int line = View->LineHeight() + 4;
    const int cellBottom = View->ContentRect().y() + View->GetRowTop(0) + View->GetRowHeight(0);
    int fit = 0;
    for (int k = 0; k < 20; ++k)
        if (BarTop(0, k) + line < cellBottom) ++fit;
    ASSERT_GE(fit, 2);
    // Bars from Tuesday to Wednesday take the lines above; the Wednesday to
    // Thursday bar lies on the last line that fits a whole cell.
    for (int i = 0; i < fit - 1; ++i)
        Add(QStringLiteral("Tue %1").arg(i), MonthAt(-1), MonthAt(1), true);
    // This bar takes line fit - 1 on both days, the last that fits. The one-day item added next
    // overflows Wednesday, whose mark then needs that last line, so the bar is hidden there and
    // with it on Thursday, where nothing else lies.
    TSPPlanItem* bar = Add(QStringLiteral("Wed-Thu"), MonthAt(0), MonthAt(2), true);
    Add(QStringLiteral("Wed"), MonthAt(0), MonthAt(1), true);
    int asked = 0;
    // Setting this handler is what makes a day give up its last line to the mark.
    View->OnDrawMoreRect = [&](QObject*, TDateTime, QPainter&, QRect&, QRect&) { ++asked; };
    View->PaintBuffer();
    const QRect onThursday = ItemRect(bar, 3, 0);
    ASSERT_EQ(View->FindDisplayItem(bar, 3, 0)->SpanStart(), fit - 1);
    EXPECT_LT(onThursday.y() + onThursday.height(), cellBottom) << "it would fit on Thursday alone";
    EXPECT_TRUE(View->IsInMoreRect(View->FindDisplayItem(bar, 3, 0)));
    // A hidden bar cannot be hit, even where its rectangle would lie inside the cell.
    EXPECT_EQ(View->FindItemAtPos(onThursday.center().x(), onThursday.center().y()), nullptr);
    const TSPMoreRect* thursday = View->MoreRect(View->Columns().Items(3)->Left() + 5, cellBottom - 3);
    ASSERT_NE(thursday, nullptr);
    EXPECT_EQ(thursday->Date.Value(), MonthAt(1).Value());
    EXPECT_EQ(thursday->MoreItems().size(), 1u);
    EXPECT_EQ(asked, int(View->MoreRects().size()));
}

TEST_F(MonthPlannerTest, captionsCarryTimesInHashColoursAndCompletedItemsAreGreyedOrStruck) {
    TSPPlanItem* timed = Add(QStringLiteral("Meeting"), MonthAt(0, 10), MonthAt(0, 11));
    timed->HasLinks = true;
    struct Case {
        TSPShowTimesMode Mode;
        const char* Caption;
    };
    // stmEnd gives both times, the same as stmStartEnd, and the default gives the start alone. The
    // link sign follows the title in its own colour in each mode.
    for (const Case& c : std::vector<Case>{
             {stmDefault, "<font color=\"#CCCCCC\">10:00</font> Meeting <font color=\"#000000\">⧉</font>"},
             {stmStartEnd, "<font color=\"#CCCCCC\">10:00–11:00</font> Meeting <font color=\"#000000\">⧉</font>"},
             {stmStart, "<font color=\"#CCCCCC\">10:00</font> Meeting <font color=\"#000000\">⧉</font>"},
             {stmEnd, "<font color=\"#CCCCCC\">10:00–11:00</font> Meeting <font color=\"#000000\">⧉</font>"},
             {stmNone, "Meeting <font color=\"#000000\">⧉</font>"},
         }) {
        View->SetShowTimesMode(c.Mode);
        View->PaintBuffer();
        EXPECT_EQ(timed->DrawText.toStdString(), c.Caption);
        EXPECT_FALSE(timed->DrawText.contains(QLatin1Char('$')));
        EXPECT_FALSE(TagTextToPlain(timed->DrawText).contains(QStringLiteral("<font"))) << "the markup is read";
    }
    timed->HasLinks = false;
    View->SetShowTimesMode(stmNone);
    timed->SetCompletion(100);
    struct Strike {
        bool ToDo, DontStrike, DontStrikeNonEvents, Struck;
    };
    // The two options have opposite values in each row, so reading the wrong one would show. Items
    // without icon 22 follow DontStrike, those with it DontStrikeNonEvents; the first row is
    // struck because DontStrike is off.
    for (const Strike& s : std::vector<Strike>{{false, false, true, true},
                                               {false, true, false, false},
                                               {true, true, false, true},
                                               {true, false, true, false}}) {
        timed->Icons().Clear();
        if (s.ToDo) timed->Icons().Add(22);
        View->SetDontStrikeCompleted(s.DontStrike);
        View->SetDontStrikeCompletedNonEvents(s.DontStrikeNonEvents);
        View->PaintBuffer();
        const QString grey = QStringLiteral("<font color=\"#808080\">Meeting</font>");
        EXPECT_EQ(timed->DrawText, s.Struck ? QStringLiteral("<s>") + grey + QStringLiteral("</s>") : grey)
            << s.ToDo << s.DontStrike << s.DontStrikeNonEvents;
    }
}

TEST_F(MonthPlannerTest, headerNamesAreAbbreviatedWhereColumnsAreNarrow) {
    const int cw = View->CharWidth();
    ASSERT_GT(cw, 0);
    struct Case {
        bool NewLook;
        int CharsPerColumn;
        bool Short;
    };
    for (const Case& c : std::vector<Case>{{false, 10, true}, {false, 11, false}, {true, 16, true}, {true, 17, false}}) {
        View->SetNewLookProperty(c.NewLook);
        // The width is that of the whole header, so one column gets CharsPerColumn characters. The
        // full name needs more than 10 characters of room in the old look and more than 16 in the
        // new.
        const int width = 7 * cw * c.CharsPerColumn;
        // Column 0 is Monday under Monday starts; column 6 Sunday.
        EXPECT_EQ(View->HeaderDayName(0, width), c.Short ? QStringLiteral("Mon") : QStringLiteral("Monday"))
            << c.NewLook << " " << c.CharsPerColumn;
        EXPECT_EQ(View->HeaderDayName(6, width), c.Short ? QStringLiteral("Sun") : QStringLiteral("Sunday"));
    }
    View->SetWeekStart(wsSunday);
    EXPECT_EQ(View->HeaderDayName(0, 7 * cw * 20), QStringLiteral("Sunday"));
}

TEST_F(MonthPlannerTest, todayTheSelectionAndOtherMonthsArePaintedWhereTheLayoutPutsThem) {
    // Today is Wednesday the 4th: row 0, column 2. Tuesday 7 April is of another month.
    auto cell = [&](int Col, int Row) {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        const int top = View->ContentRect().y() + View->GetRowTop(Row);
        return QRect(c->Left(), top, c->Right() - c->Left(), View->GetRowHeight(Row));
    };
    QRect sel;
    sel.setCoords(3, 1, 3, 1);
    View->SetSelection(sel);
    for (bool newLook : {false, true}) {
        View->SetNewLookProperty(newLook);
        View->PaintBuffer();
        const QImage& img = View->BackBuffer();
        const QRect today = cell(2, 0);
        // The new look marks today with an accent line at the top of the cell; the old look draws
        // a frame around it, which is why the left side is sought in the neighbouring column.
        if (newLook) {
            EXPECT_EQ(img.pixelColor(today.center().x(), today.y() + 2), ToQColor(AccentColor()));
            EXPECT_EQ(img.pixelColor(cell(1, 5).center()), ToQColor(TColor(0xF0F0F0))) << "another month";
        } else {
            // The frame's left side, one pixel out into the previous column.
            EXPECT_EQ(img.pixelColor(today.x() - 1, today.center().y()), ToQColor(TColor(0x1193EE)));
            EXPECT_EQ(img.pixelColor(cell(1, 5).center()), ToQColor(View->Color())) << "another month";
        }
        // Tuesday the 3rd is probed at the same height as today and must not have the accent
        // there.
        EXPECT_NE(img.pixelColor(cell(1, 0).center().x(), cell(1, 0).y() + 2), ToQColor(AccentColor()));
        EXPECT_EQ(img.pixelColor(cell(3, 1).center()), ToQColor(SelectionColor())) << newLook;
        EXPECT_EQ(img.pixelColor(cell(4, 1).center()), ToQColor(CellBackgroundColor(View->BackgroundColor(), true)))
            << "a working day of the selection's month";
    }
}

TEST_F(MonthPlannerTest, draggedItemsAreLaidOutWhereTheyWouldLand) {
    // Wednesday the 4th, in row 0 (column 2) of the grid from Monday 2 March.
    TSPPlanItem* day = Add(QStringLiteral("Day"), MonthAt(0), MonthAt(1), true);
    TSPPlanItem* trip = Add(QStringLiteral("Trip"), MonthAt(0), MonthAt(2), true);
    TSPPlanItem* call = Add(QStringLiteral("Call"), MonthAt(0, 9), MonthAt(0, 10));
    TSPPlanItem* stays = Add(QStringLiteral("Stays"), MonthAt(0, 11), MonthAt(0, 12));
    // The view is named as the source of the drag, so FillItems moves its selected items by
    // DragOffset without a mouse being involved.
    View->SetDragPlanner(View.get());
    struct Case {
        std::vector<TSPPlanItem*> Dragged;
        double Offset;
        int Row;  // where the dragged items show; −1: nowhere
    };
    // An item on Wednesday is day 2 of the grid, so its row is (2 + offset) / 7: offset 8 gives
    // day 10, row 1, and 35 gives day 37, row 5. Day -5 and day 44 lie outside the 42 days.
    const std::vector<Case> cases = {
        {{day}, 8, 1},          // the single all-day day: moved as a whole day
        {{day}, 35, 5},
        {{day}, -7, -1},        // before the grid
        {{trip}, 7, 1},         // one item of two days: the dragged pass
        {{day, call}, 14, 2},   // several items: the dragged pass for all
        {{day, call}, 42, -1},  // past the grid
    };
    // Column 0 serves for the search in each row, since the lookup goes by the row's list. Offsets
    // are appended, so the caller passes an empty vector.
    auto rowsOf = [&](TSPPlanItem* Item, std::vector<double>& Offsets) {
        std::vector<int> rows;
        for (int r = 0; r < View->WeeksCount(); ++r)
            if (TSPDisplayItem* d = View->FindDisplayItem(Item, 0, r)) {
                rows.push_back(r);
                Offsets.push_back(d->Offset());
            }
        return rows;
    };
    for (const Case& c : cases) {
        View->ClearSelected();
        for (TSPPlanItem* item : c.Dragged)
            View->AddToSelected(item);
        View->DragOffset = c.Offset;
        View->FillItems();
        for (TSPPlanItem* item : c.Dragged) {
            std::vector<double> offsets;
            const std::vector<int> rows = rowsOf(item, offsets);
            EXPECT_EQ(rows, c.Row < 0 ? std::vector<int>{} : std::vector<int>{c.Row})
                << item->Title().toStdString() << " by " << c.Offset;
            // A second entry left at the old place would have offset 0 and fail here.
            for (double o : offsets)
                EXPECT_EQ(o, c.Offset) << "listed once, moved";
        }
        std::vector<double> offsets;
        EXPECT_EQ(rowsOf(stays, offsets), std::vector<int>{0}) << "an item not dragged stays";
        EXPECT_EQ(offsets, std::vector<double>{0});
    }
    // The dragged day's bar lies on the day it would land on.
    View->ClearSelected();
    View->AddToSelected(day);
    View->DragOffset = 8;
    View->FillItems();
    const TSPPlannerColumn* thu = View->Columns().Items(3);
    TSPDisplayItem* moved = View->FindDisplayItem(day, 0, 1);
    ASSERT_NE(moved, nullptr);
    QRect r;
    bool before = false, after = false;
    View->GetItemRect(moved, 3, 1, r, before, after);
    EXPECT_EQ(r.x(), thu->Left() + 3);
    EXPECT_EQ(r.x() + r.width(), thu->Right() - 4);
    // DragOffset is still 8 here; without a drag planner it has no effect.
    View->SetDragPlanner(nullptr);
    View->FillItems();
    std::vector<double> offsets;
    EXPECT_EQ(rowsOf(day, offsets), std::vector<int>{0}) << "back where it is once the drag ends";
}

TEST_F(MonthPlannerTest, aSingleDayDraggedInFromAnotherPlannerShowsWhereItWouldLand) {
    TSPPlanItem* stays = Add(QStringLiteral("Stays"), MonthAt(0), MonthAt(1), true);
    TSPPlannerSource foreign;
    TSPPlanItem* visitor = foreign.AddItem({}, QStringLiteral("Visitor"), {}, {}, MonthAt(-30), MonthAt(-29), true,
                                           false, clRed, bsBusy, 0, {});
    TSPPlanItem* week = foreign.AddItem({}, QStringLiteral("Week"), {}, {}, MonthAt(-30), MonthAt(-23), true, false,
                                        clRed, bsBusy, 0, {});
    TSPMonthPlanner other;
    other.SetSource(&foreign);
    // The items to move are selected in the other planner, while the offset is set on the view
    // that shows them.
    View->SetDragPlanner(&other);
    auto rowsOf = [&](TSPPlanItem* Item) {
        std::vector<int> rows;
        for (int r = 0; r < View->WeeksCount(); ++r)
            if (TSPDisplayItem* d = View->FindDisplayItem(Item, 0, r)) {
                rows.push_back(r);
                EXPECT_EQ(d->Offset(), View->DragOffset) << r;
            }
        return rows;
    };
    // 2 February is day -28 of the grid, so offset 30 gives day 2 and 45 gives day 17, row 2. The
    // seven-day item moved by 30 covers days 2 to 8 and so rows 0 and 1.
    struct Case {
        std::vector<TSPPlanItem*> Dragged;
        double Offset;
        std::vector<int> Rows;  // of the first dragged item
    };
    // The 4th lies in row 0; 30 days before it is 2 February, before the grid.
    for (const Case& c : std::vector<Case>{{{visitor}, 30, {0}},       // one all-day day
                                           {{visitor}, 45, {2}},
                                           {{visitor}, 0, {}},         // not over the grid
                                           {{week}, 30, {0, 1}},       // a week from Wednesday
                                           {{visitor, week}, 37, {1}}}) {
        other.ClearSelected();
        for (TSPPlanItem* item : c.Dragged)
            other.AddToSelected(item);
        View->DragOffset = c.Offset;
        View->SourceChanged();
        EXPECT_EQ(rowsOf(c.Dragged.front()), c.Rows) << c.Dragged.size() << " by " << c.Offset;
        ASSERT_NE(View->FindDisplayItem(stays, 0, 0), nullptr) << "the own items are not being dragged";
        EXPECT_EQ(View->FindDisplayItem(stays, 0, 0)->Offset(), 0);
    }
    View->SetDragPlanner(nullptr);
    View->DragOffset = 0;
    View->SourceChanged();
    EXPECT_TRUE(rowsOf(visitor).empty()) << "gone once the drag ends";
}

TEST_F(MonthPlannerTest, continuedBarsShowTheirDatesInTheFirstAndLastRowsAndAtHiddenDays) {
    // Times are shown; the short date format starts with the month, so dates read "Feb 28".
    const QFontMetrics fm(View->font());
    const int back = fm.horizontalAdvance(QStringLiteral("←")) + 5, on = fm.horizontalAdvance(QStringLiteral("→")) + 5;
    auto room = [&](const char* Text) { return *Text ? fm.horizontalAdvance(QString::fromUtf8(Text)) + 5 : 0; };
    struct Case {
        const char* Name;
        int VisibleDays;
        TSPShowTimesMode Times;
        TDateTime Start, End;
        int Row;
        bool Before, After;
        const char* StartText;
        const char* EndText;
    };
    // Visible days are one bit per weekday from Monday on: 126 hides Monday, and 110 hides Monday
    // and Friday. Given room, a date replaces the time where the bar's real end is outside the
    // grid or on a hidden day; where a bar merely runs on between two rows, neither is shown.
    const std::vector<Case> cases = {
        {"from before the grid, first row", 127, stmDefault, MonthAt(-4, 20), MonthAt(0, 8), 0, true, false, "Feb 28",
         "08:00"},
        {"the same without times", 127, stmNone, MonthAt(-4, 20), MonthAt(0, 8), 0, true, false, "", ""},
        {"continued into the second row", 127, stmDefault, MonthAt(1, 20), MonthAt(6, 8), 1, true, false, "", "08:00"},
        {"one column only: no room for the date", 127, stmDefault, MonthAt(-3, 20), MonthAt(-2, 8), 0, true, false, "",
         "08:00"},
        {"past the grid, last row", 127, stmDefault, MonthAt(38, 20), MonthAt(41, 8), 5, false, true, "20:00",
         "Apr 14"},
        {"from a hidden Monday", 126, stmDefault, MonthAt(5, 20), MonthAt(7, 8), 1, true, false, "Mar 9", "08:00"},
        {"to a hidden Friday", 110, stmDefault, MonthAt(6, 20), MonthAt(9, 8), 1, false, true, "20:00", "Mar 13"},
    };
    for (const Case& c : cases) {
        Source.Clear();
        View->SetVisibleDaysProperty(c.VisibleDays);
        View->SetShowTimesMode(c.Times);
        TSPPlanItem* item = Add(QStringLiteral("Away"), c.Start, c.End);
        bool before = false, after = false;
        // Any shown column of the row gives the bar's rectangle.
        const QRect bar = ItemRect(item, 0, c.Row, &before, &after);
        ASSERT_GT(bar.width(), 0) << c.Name;
        EXPECT_EQ(before, c.Before) << c.Name;
        EXPECT_EQ(after, c.After) << c.Name;
        View->PaintBuffer();
        // The box's insets, the multi-day item's own 2 pixels at the left
        // and 4 at the right, then each mark and text with 5 pixels after it.
        const QRect drawn = item->DrawRect;
        // For the first case this is the bar's left edge plus 4, the arrow's room and the room of
        // "Feb 28"; without times it is just 4 and the arrow.
        EXPECT_EQ(drawn.left(), bar.left() + 2 + 2 + (c.Before ? back : 0) + room(c.StartText)) << c.Name;
        EXPECT_EQ(drawn.right(), bar.right() - 2 - 4 - (c.After ? on : 0) - room(c.EndText)) << c.Name;
    }
}

TEST_F(MonthPlannerTest, rightToLeftRunsTheColumnsFromTheRightAndMirrorsTheEnds) {
    // Changing the direction is followed by an explicit column rebuild, so the column edges read
    // below are the mirrored ones.
    View->setLayoutDirection(Qt::RightToLeft);
    View->RebuildColumns();
    const TSPPlannerColumn* mon = View->Columns().Items(0);
    const TSPPlannerColumn* tue = View->Columns().Items(1);
    const TSPPlannerColumn* wed = View->Columns().Items(2);
    const TSPPlannerColumn* thu = View->Columns().Items(3);
    ASSERT_GT(mon->Left(), tue->Left()) << "Monday stands at the right";
    TSPPlanItem* two = Add(QStringLiteral("Wed-Thu"), MonthAt(0), MonthAt(2), true);
    // Saturday the 7th to Tuesday the 10th, so its real end lies in row 1 on Tuesday.
    TSPPlanItem* on = Add(QStringLiteral("Sat-Tue"), MonthAt(3), MonthAt(7), true);
    bool before = false, after = false;
    const QRect r = ItemRect(two, 2, 0, &before, &after);
    EXPECT_FALSE(before || after);
    EXPECT_EQ(r.x() + r.width(), wed->Right() - 3) << "the start at the right, inset";
    // The end side is inset by 4 pixels as with left to right, but now at the left.
    EXPECT_EQ(r.x(), thu->Left() + 1 + 3);
    const QRect c = ItemRect(on, 0, 1, &before, &after);
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(c.x() + c.width(), mon->Right()) << "continued from the week before: flush";
    EXPECT_EQ(c.x(), tue->Left() + 1 + 3);
    const int y = r.y() + r.height() / 2, yc = c.y() + c.height() / 2;
    // ihLeft and ihRight name the sides on the screen and not start and end. Here the left side is
    // the item's end, and a side where the bar continues is plain content.
    struct Hit {
        TSPPlanItem* Item;
        QPoint At;
        TSPItemHit Want;
    };
    for (const Hit& h : std::vector<Hit>{
             {two, QPoint(r.x() + 1, y), ihLeft},                  // its end
             {two, QPoint(r.x() + r.width() - 2, y), ihRight},     // its start
             {on, QPoint(c.x() + 1, yc), ihLeft},
             {on, QPoint(c.x() + c.width() - 2, yc), ihContent},   // continues on the right
         })
        EXPECT_EQ(View->GetItemHit(h.Item, h.At), h.Want) << h.At.x();
    // The more mark of a hidden bar sits at the reading side's start, the right.
    const int line = View->LineHeight() + 4;
    const int cellBottom = View->ContentRect().y() + View->GetRowTop(2) + View->GetRowHeight(2);
    // Counts the lines that fit in row 2; one item more is added, so exactly one is hidden.
    int fit = 0;
    for (int k = 0; k < 20; ++k)
        if (BarTop(2, k) + line < cellBottom) ++fit;
    for (int i = 0; i < fit + 1; ++i)
        Add(QStringLiteral("Item %1").arg(i), MonthAt(14), MonthAt(15), true);
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u);
    const TSPMoreRect* more = View->MoreRects()[0].get();
    const QRect bar = ItemRect(Source.Items(Source.Count() - 1), 2, 2);
    // The mark is 15 by 9 pixels, at the right end of the hidden bar's span and the bottom of the
    // cell.
    EXPECT_EQ(more->Rect, QRect(bar.x() + bar.width() - 15, cellBottom - 9, 15, 9));
    EXPECT_EQ(more->MoreItems().size(), 1u);
}

TEST_F(MonthPlannerTest, cellFillsAndCaptionColoursFollowTheStyleAndTheDay) {
    // The grid runs from 2 March to 12 April; 7 April (Tuesday, column 1 of
    // row 5) and 11 April (Saturday, column 5) are of another month than the
    // selection. The caption colour is read from the pen the caption was drawn with.
    std::map<double, QColor> pens;
    View->SetOnGetAlternativeCalendarDate([&](QObject*, TDateTime Date, QString&) {
        pens[Date.Value()] = View->Canvas().pen().color();
    });
    // Makes Thursday 5 March a holiday, so a weekday can be checked for the colour of a day of
    // rest.
    View->OnIsHolidayDate = [](QObject*, TDateTime Date, bool& Holiday) { Holiday = Date.Value() == MonthAt(1).Value(); };
    auto cell = [&](int Col, int Row) {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        const int top = View->ContentRect().y() + View->GetRowTop(Row);
        return QRect(c->Left(), top, c->Right() - c->Left(), View->GetRowHeight(Row));
    };
    // The style is program-wide. The destructor goes back to the light one at the end of each
    // pass, so a dark pass does not leak into the next pass or test.
    struct Style {
        explicit Style(bool Dark) {
            if (Dark)
                ApplyDarkStyle();
            else
                ApplyLightStyle();
        }
        ~Style() { ApplyLightStyle(); }
    };
    QRect sel;
    sel.setCoords(4, 1, 4, 1);  // Friday the 13th
    View->SetSelection(sel);
    for (bool dark : {false, true})
        for (bool newLook : {false, true}) {
            Style style(dark);
            View->SetNewLookProperty(newLook);
            // Emptied so that a colour from the pass before cannot stand in for a caption not
            // drawn this time.
            pens.clear();
            View->PaintBuffer();
            const QImage& img = View->BackBuffer();
            const QColor otherWork = img.pixelColor(cell(1, 5).center()), otherRest = img.pixelColor(cell(5, 5).center());
            if (dark) {
                EXPECT_EQ(otherWork, ToQColor(TColor(0x2B2B2B))) << newLook;
                EXPECT_EQ(otherRest, ToQColor(TColor(0x121212))) << newLook;
            } else {
                EXPECT_EQ(otherWork, ToQColor(newLook ? TColor(0xF0F0F0) : View->Color())) << newLook;
                EXPECT_EQ(otherRest, ToQColor(CellBackgroundColor(cl3DDkShadow, false))) << newLook;
            }
            EXPECT_EQ(img.pixelColor(cell(1, 2).center()), ToQColor(CellBackgroundColor(View->BackgroundColor(), true)))
                << "a working day of the selection's month, dark " << dark;
            EXPECT_EQ(img.pixelColor(cell(4, 1).center()), ToQColor(SelectionColor())) << dark << newLook;
            const QColor working = ToQColor(newLook ? (dark ? clWindowText : TColor(0x333333)) : clWindowText);
            const QColor resting = newLook ? ToQColor(dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF))
                                           : ToQColor(clRed);
            struct Day {
                int FromWednesday;
                QColor Want;
            };
            // A day whose caption was not drawn gets a default, invalid colour from the map and so
            // fails the comparison.
            for (const Day& d : std::vector<Day>{{6, working},     // Tuesday the 10th
                                                 {3, resting},     // Saturday the 7th
                                                 {1, resting},     // the host's holiday
                                                 {9, working},     // the selected Friday keeps its colour
                                                 {0, ToQColor(AccentColor())}})  // today
                EXPECT_EQ(pens[MonthAt(d.FromWednesday).Value()], d.Want)
                    << "dark " << dark << " new look " << newLook << " day " << d.FromWednesday;
        }
}

namespace {

// The more marks as the painting's passes describe them, gone through
// literally: per column, the first bar that reaches the bottom or is hidden
// elsewhere takes one line from the column, and every such bar goes to the
// column's strip; repeated until a pass adds nothing. Without the host's
// handler, every bar that reaches the cell bottom goes to the mark of its
// left edge.
struct TExpectedMark {
    QRect CellRect;
    double Date;
    // In the order in which the passes found them; the test compares the order too.
    std::vector<const TSPDisplayItem*> Items;
};

// Takes cells, columns and bar rectangles from the view and redoes just the choice of what is
// hidden. It is called after PaintBuffer, so both work on the same layout.
std::vector<TExpectedMark> MonthExpectedMarks(TSPMonthPlanner& View, bool Handler) {
    std::vector<TExpectedMark> marks;
    // Marks are found again by the top left corner of their rectangle, so bars with the same
    // corner share a mark and keep the first one's rectangle and date.
    std::map<std::pair<int, int>, size_t> byCorner;
    std::map<const TSPDisplayItem*, int> hidden;
    // Returns true only for an item new to that mark; the repeated passes stop when this no longer
    // happens.
    auto add = [&](const QRect& Cell, double Date, const TSPDisplayItem* D) {
        auto [at, made] = byCorner.try_emplace({Cell.x(), Cell.y()}, marks.size());
        if (made) marks.push_back({Cell, Date, {}});
        auto& items = marks[at->second].Items;
        if (std::find(items.begin(), items.end(), D) != items.end()) return false;
        items.push_back(D);
        ++hidden[D];
        return true;
    };
    const int line = View.LineHeight() + 4;
    for (int row = 0; row < View.RowCount(); ++row) {
        const int top = View.ContentRect().y() + View.GetRowTop(row), bottom = top + View.GetRowHeight(row);
        TSPDisplayItems* list = View.GetWeekItems(row);
        auto rectOf = [&](int I) {
            QRect r;
            bool b, a;
            // Column 0 will do, as a bar's rectangle is the same for each column of its row.
            View.GetItemRect(list->Items(I), 0, row, r, b, a);
            return r;
        };
        if (Handler) {
            // A bar hidden on Wednesday also takes a line from Thursday, which may hide another
            // bar that reaches into Friday, and so on. Passes repeat until this chain is followed
            // to its end, which must come because there are finitely many bars and columns.
            for (bool added = true; added;) {
                added = false;
                for (int k = 0; k < View.Columns().Count(); ++k) {
                    const TSPPlannerColumn* col = View.Columns().Items(k);
                    int usable = bottom;
                    bool shrunk = false;
                    for (int i = 0; i < list->Count(); ++i) {
                        const QRect r = rectOf(i);
                        if (r.width() <= 0 || !(r.x() < col->Right() && r.x() + r.width() > col->Left())) continue;
                        // A bar stays visible if it is hidden nowhere else and ends above the
                        // usable bottom.
                        if (!hidden.count(list->Items(i)) && r.y() + r.height() < usable) continue;
                        if (!shrunk) {
                            shrunk = true;
                            usable -= line;
                            // The first bar that does not fit costs the column one line, and then
                            // the bars are gone through from the start again (the loop's increment
                            // makes -1 into 0), since one passed before may now reach too low.
                            i = -1;
                            continue;
                        }
                        TDateTime day, end;
                        View.GetCellTimes(k, row, day, end);
                        // The strip has the insets of a bar, 3 pixels at the left and 4 at the
                        // right, is one bar tall and ends a pixel above the cell bottom.
                        const QRect strip(col->Left() + 3, bottom - 1 - line, col->Right() - 4 - col->Left() - 3, line);
                        // add comes first, so that it runs even when added is already true; the
                        // other order would skip it.
                        added = add(strip, day.Value(), list->Items(i)) || added;
                    }
                }
            }
        } else {
            for (int i = 0; i < list->Count(); ++i) {
                const QRect r = rectOf(i);
                // Here touching the bottom already hides a bar, and no line is given up for the
                // mark.
                if (r.width() <= 0 || r.y() + r.height() < bottom) continue;
                int col, cellRow;
                // One pixel inside the bar's left edge finds the column whose day the mark gets.
                View.GetCellAtPos(r.x() + 1, top + 1, col, cellRow);
                TDateTime day, end;
                View.GetCellTimes(col, cellRow, day, end);
                add(QRect(r.x(), top, r.width(), bottom - top), day.Value(), list->Items(i));
            }
        }
    }
    return marks;
}

} // namespace

TEST_F(MonthPlannerTest, moreMarksListTheHiddenBarsOfCrowdedWeeksInOrder) {
    // Bars of one to four days and timed items crowd the first two weeks;
    // chains of bars carry the hiding from one day to the next.
    View->resize(700, 300);
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Source.Clear();
        std::mt19937 random(seed);
        auto pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(random); };
        for (int i = 0; i < 40; ++i) {
            // Days -2 to 11 are the 14 days of rows 0 and 1; long bars from the end can reach into
            // row 2.
            const int day = pick(-2, 11);
            if (pick(0, 2) == 0)
                Add(QStringLiteral("Timed %1").arg(i), MonthAt(day, pick(8, 16)), MonthAt(day, 17));
            else
                Add(QStringLiteral("Bar %1").arg(i), MonthAt(day), MonthAt(day + pick(1, 4)), true);
        }
        for (bool handler : {false, true}) {
            int asked = 0;
            View->OnDrawMoreRect = nullptr;
            if (handler) View->OnDrawMoreRect = [&](QObject*, TDateTime, QPainter&, QRect&, QRect&) { ++asked; };
            View->PaintBuffer();
            const std::vector<TExpectedMark> want = MonthExpectedMarks(*View, handler);
            ASSERT_EQ(View->MoreRects().size(), want.size()) << "seed " << seed << " handler " << handler;
            ASSERT_FALSE(want.empty()) << "the weeks are crowded";
            size_t hiddenCount = 0;
            for (size_t m = 0; m < want.size(); ++m) {
                const TSPMoreRect& got = *View->MoreRects()[m];
                EXPECT_EQ(got.CellRect, want[m].CellRect) << "seed " << seed << " mark " << m;
                EXPECT_EQ(got.Date.Value(), want[m].Date) << "seed " << seed << " mark " << m;
                const std::vector<const TSPDisplayItem*> items(got.MoreItems().begin(), got.MoreItems().end());
                EXPECT_EQ(items, want[m].Items) << "seed " << seed << " handler " << handler << " mark " << m;
                hiddenCount += items.size();
            }
            if (handler) {
                EXPECT_EQ(asked, int(want.size()));
            }
            // What is listed is neither painted nor hit; the rest is.
            for (int row = 0; row < 2; ++row) {
                TSPDisplayItems* list = View->GetWeekItems(row);
                for (int i = 0; i < list->Count(); ++i) {
                    TSPDisplayItem* d = list->Items(i);
                    bool listed = false;
                    for (const TExpectedMark& m : want)
                        listed = listed || std::find(m.Items.begin(), m.Items.end(), d) != m.Items.end();
                    // Checks both ways: bars missing from the marks must not be reported as hidden
                    // either.
                    EXPECT_EQ(View->IsInMoreRect(d), listed);
                }
            }
            EXPECT_GT(hiddenCount, 0u);
        }
    }
    // The handler refers to a counter local to the loop above, so it is removed before the view
    // can paint again.
    View->OnDrawMoreRect = nullptr;
}

TEST_F(MonthPlannerTest, theProgramsDrawingHooksDrawMarkersIconsAndTagsOfViewsMadeAfterThem) {
    // Four distinct colours, so a pixel tells which hook painted it.
    const QColor cold(0x20, 0x40, 0xC0), hot(0x20, 0xC0, 0x40), tags(0xE0, 0x10, 0xE0), glyph(0x10, 0xE0, 0xE0);
    struct TCall {
        TSPBasePlanner* Planner;
        TSPDisplayItem* Item;
        QRect Space;
    };
    std::vector<TCall> tagCalls;
    std::vector<int> counts, glyphs;
    TSPPlannerDrawingHooks& hooks = PlannerDrawingHooks();
    // The hooks are the program's: whatever happens here, they are cleared again.
    struct TClearHooks {
        // The guard is declared after the vectors the hooks write to, so it is destroyed before
        // them and no hook is left that refers to them.
        ~TClearHooks() { PlannerDrawingHooks() = TSPPlannerDrawingHooks(); }
    } clearHooks;
    // Kept as a function because the hooks are set twice: once while a view is made and once for
    // drawing.
    auto install = [&] {
        hooks.DrawMoreMarker = [&](TSPBasePlanner&, QPainter& Canvas, const QRect& Rect, int Count, bool Hot) {
            counts.push_back(Count);
            Canvas.fillRect(Rect, Hot ? hot : cold);
        };
        hooks.DrawItemTags = [&](TSPBasePlanner& Planner, TSPDisplayItem* Item, QPainter& Canvas, const QRect& Space) {
            tagCalls.push_back({&Planner, Item, Space});
            Canvas.fillRect(Space, tags);
        };
        hooks.DrawIcon = [&](QObject*, TImageList*, int Index, QPainter& Canvas, int L, int T, int W, int H) {
            glyphs.push_back(Index);
            Canvas.fillRect(QRect(L, T, W, H), glyph);
        };
    };
    install();
    std::unique_ptr<TSPMonthPlanner> hooked = MakeView();
    // hooked keeps the events it got while the hooks were set, although the hooks are empty now;
    // the next view, made after this, gets none.
    hooks = TSPPlannerDrawingHooks();
    EXPECT_FALSE(View->OnDrawMoreRect || View->OnDrawRestSpace || View->OnDrawIcon) << "made before the hooks";
    ASSERT_TRUE(hooked->OnDrawMoreRect && hooked->OnDrawRestSpace && hooked->OnDrawIcon);
    std::unique_ptr<TSPMonthPlanner> later = MakeView();
    EXPECT_FALSE(later->OnDrawMoreRect || later->OnDrawRestSpace || later->OnDrawIcon) << "made after they were cleared";
    later.reset();
    View.reset();

    TImageList images(nullptr, QString(), 8, 8);
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    images.Add(icon);
    Source.SetImages(&images);
    // More all-day items on Wednesday than its cell holds; the first has a glyph.
    for (int i = 0; i < 12; ++i)
        Add(QStringLiteral("W%1").arg(i), MonthAt(0), MonthAt(1), true);
    Source.Items(0)->Icons().Add(0);
    // The view's events ask the hooks when it draws: set again, they draw.
    install();
    hooked->PaintBuffer();
    const QImage& img = hooked->BackBuffer();
    ASSERT_EQ(hooked->MoreRects().size(), 1u);
    const TSPMoreRect* mark = hooked->MoreRects()[0].get();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[0], int(mark->MoreItems().size()));
    EXPECT_EQ(img.pixelColor(mark->Rect.center()), cold);
    // Every painted bar gave its rest space to the tags hook, with its own display item.
    ASSERT_FALSE(tagCalls.empty());
    for (const TCall& call : tagCalls) {
        EXPECT_EQ(call.Planner, hooked.get());
        ASSERT_NE(call.Item, nullptr);
        // Items gathered under the mark are not painted, so they must not reach the tags hook.
        EXPECT_FALSE(hooked->IsInMoreRect(call.Item));
        EXPECT_EQ(img.pixelColor(call.Space.center()), tags);
    }
    EXPECT_EQ(glyphs, std::vector<int>{0});
    const QRect first = Source.Items(0)->DrawRect;
    bool glyphSeen = false;
    // Searches the 12 pixels left of the caption, at its middle height, for the glyph's colour.
    for (int x = first.x() - 12; x < first.x() && !glyphSeen; ++x)
        glyphSeen = img.pixelColor(x, first.center().y()) == glyph;
    EXPECT_TRUE(glyphSeen) << "the glyph stands before the caption";

    // The mouse over the marker makes it hot; leaving the view makes it cold again.
    const QPointF at(mark->Rect.center());
    QMouseEvent move(QEvent::MouseMove, at, hooked->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(hooked.get(), &move);
    EXPECT_EQ(hooked->HotMoreRect(), mark->Rect);
    hooked->PaintBuffer();
    // The mark is read afresh from the view after this paint, not through mark, which came from
    // the earlier one.
    EXPECT_EQ(hooked->BackBuffer().pixelColor(hooked->MoreRects()[0]->Rect.center()), hot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hooked.get(), &leave);
    EXPECT_TRUE(hooked->HotMoreRect().isNull());
    hooked->PaintBuffer();
    EXPECT_EQ(hooked->BackBuffer().pixelColor(hooked->MoreRects()[0]->Rect.center()), cold);
    // The view goes first, then the source lets go of images, a local that is destroyed before the
    // fixture's source.
    hooked.reset();
    Source.SetImages(nullptr);
}
