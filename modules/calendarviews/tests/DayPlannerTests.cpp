/*
 * Checks the day view's layout, hit testing, captions, dragging and painting by calling the view
 * directly and sending it mouse events within the process. The fixture fixes density, style, clock
 * and formats, Make builds a view on the shared Source, and Add fills that source. Layout tests
 * look an item up with Timed or AllDay, take its rectangle from Place and compare it with
 * positions worked out from RowY and Lane. Painting tests call PaintBuffer first and then read
 * pixels, or the texts and rectangles the paint left on the items. Columns and rows count from 0,
 * row -1 is the all-day strip, and with half-hour rows row 16 is 8:00.
 */
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Monday 2 March 2026; the clock stands on Wednesday 10:15.
const TDateTime DayTestMonday = TDateTime::EncodeDate(2026, 3, 2);

// Day + hours and minutes as a fraction of a day. Values may run over: DayAt(0, 24) is the next
// midnight, DayAt(-1, 0) the Sunday before, and minutes above 59 carry into the hours.
TDateTime DayAt(int Day, int Hour, int Minute = 0) {
    return DayTestMonday.Value() + Day + (Hour * 60 + Minute) / 1440.0;
}

// Layout rectangles: Right and Bottom are the first pixels outside.
QRect DayTestRect(int L, int T, int R, int B) {
    // QRect takes a width and a height, and its own right() is one less than R here: L 10 and R 30
    // give width 20 and right() 29.
    return QRect(L, T, R - L, B - T);
}

class DayPlannerTest : public ::testing::Test {
protected:
    // These settings are global to the process and have to stand before a test builds its view, so
    // the view itself is left to Make.
    void SetUp() override {
        SetPixelsPerInch(96);
        ApplyLightStyle();
        TDateTime::SetClockForTesting(DayAt(2, 10, 15));
        FSavedFormats = *FormatSettings();
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale::c());
        fs.ShortTimeFormat = "hh:nn";
        fs.ShortDateFormat = "dd/mm/yyyy";
        SetFormatSettings(fs);
    }
    void TearDown() override {
        // The view is destroyed while the source and the test's settings are still in place; the
        // old settings come back after it.
        View.reset();
        SetFormatSettings(FSavedFormats);
        TDateTime::ReleaseClockForTesting();
        SetPixelsPerInch(0);
    }

    // A view of Days columns from Date, in the given look, with the test font.
    void Make(int Days, TDateTime Date = DayTestMonday, bool NewLook = false) {
        // Replaces an earlier view but not the source, so items added before a second Make are
        // still there. Pointers to the old view's columns and display items must not be used
        // afterwards.
        View = std::make_unique<TSPDayPlanner>();
        View->SetBorderStyle(bsNone);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        View->setFont(font);
        View->SetNewLookProperty(NewLook);
        View->SetSource(&Source);
        View->SetDate(Date);
        // One day is a view mode of its own; another count goes through SetDayCount, which
        // switches to the free mode and keeps Date as the first column.
        if (Days == 1)
            View->SetViewMode(vmOneDay);
        else
            View->SetDayCount(Days);
        // Three days give 550 pixels: 150 a column and 100 beside them.
        View->resize(100 + 150 * Days, 600);
        View->show();
    }
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E, bool AllDay = false) {
        return Source.AddItem({}, Title, {}, {}, S, E, AllDay, false, 0x80C0FF, bsBusy, 0, {});
    }
    // The height the layout works with, known before the first paint, when MeasuredRowHeight is
    // still 0.
    int RowH() const { return View->LineHeight() + 6; }
    int ContentTop() const { return View->ContentRect().y(); }
    // The y of grid row Row's top on the screen.
    int RowY(int Row) const { return ContentTop() + (Row - View->TopRow()) * RowH(); }
    // Null means the item is not shown in that column, which many tests check on purpose. The
    // lookup is made anew after a change to the view or source.
    TSPDisplayItem* Timed(int Col, const TSPPlanItem* Item) const {
        TSPDisplayItems* list = View->GetColumnItems(Col);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->Item() == Item) return list->Items(i);
        return nullptr;
    }
    // List 0 is the all-day strip across the shown days as long as no resources are set up.
    TSPDisplayItem* AllDay(const TSPPlanItem* Item) const {
        TSPDisplayItems* list = View->GetDayItems(0);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->Item() == Item) return list->Items(i);
        return nullptr;
    }
    struct Placed {
        QRect Rect;
        bool Before = false, After = false;
    };
    // Gathers the three outputs of GetItemRect. Before and After tell that the item runs past the
    // first or last edge of what the column or strip shows.
    Placed Place(TSPDisplayItem* D, int Col, int Row) {
        Placed p;
        View->GetItemRect(D, Col, Row, p.Rect, p.Before, p.After);
        return p;
    }
    // Lane bounds of a column as the layout computes them.
    void Lane(int Col, int Lanes, int Lane, int& L, int& R) const {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        // Integer division makes the lanes equally wide and leaves any remainder at the right. A
        // column of 150 pixels with two lanes gives W = 74: lane 1 starts 74 pixels in and ends at
        // 145, the last 3 pixels being the gap.
        const int W = (c->Right() - c->Left() - 2) / Lanes;
        L = c->Left() + W * Lane;
        R = L + W - 3;
    }
    void Mouse(QEvent::Type Type, QPoint Pt) {
        // Qt reports the buttons held after the event, so a release has none while a press or
        // double click has the left one.
        const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(Type, QPointF(Pt), View->mapToGlobal(QPointF(Pt)), Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent runs the handlers before it returns, so a test can check the outcome on the
        // next line.
        QApplication::sendEvent(View.get(), &event);
    }
    void Click(QPoint Pt) {
        Mouse(QEvent::MouseButtonPress, Pt);
        Mouse(QEvent::MouseButtonRelease, Pt);
    }

    TFormatSettings FSavedFormats;
    // Declared before View and so destroyed after it.
    TSPPlannerSource Source;
    std::unique_ptr<TSPDayPlanner> View;
};

} // namespace

TEST_F(DayPlannerTest, timeScaleTablesGiveRowsAndMinutes) {
    const std::vector<std::tuple<TSPTimeScale, int, int>> cases = {
        {ts5Minutes, 12, 5}, {ts10Minutes, 6, 10}, {ts15Minutes, 4, 15},
        {ts20Minutes, 3, 20}, {ts30Minutes, 2, 30}, {ts1Hour, 1, 60}};
    Make(1);
    for (const auto& [scale, rows, minutes] : cases) {
        EXPECT_EQ(TimeScaleRowsPerHour(scale), rows);
        EXPECT_EQ(TimeScaleMinutesPerRow(scale), minutes);
        // Setting the scale also scrolls. At five minutes 8:00 is row 96 of 288; at one hour it is
        // row 8 of 24, and the clamp below holds it back when fewer rows than that are left to
        // scroll.
        View->SetTimeScale(scale);
        EXPECT_EQ(View->RowCount(), rows * 24) << minutes;
        // The working hours' start is the top row.
        EXPECT_EQ(View->TopRow(), std::clamp(8 * rows, 0, std::max(0, View->RowCount() - View->VisibleRowCount())))
            << minutes;
    }
}

TEST_F(DayPlannerTest, viewModesChooseTheDaysAndTheFirstDay) {
    struct Case {
        const char* Name;
        TSPDayViewMode Mode;
        TSPWeekStart Start;
        // Three columns beforehand, so the vmWeek case can show that this mode moves the date but
        // keeps the count.
        int DayCountBefore;
        TDateTime Date;
        int WantDays;
        TDateTime WantDate;
    };
    // Thursday goes back to Monday the 2nd, or to the Sunday before it (day -1) when weeks start
    // on Sunday. Day 7 is a Monday already and must not slip back a week.
    const TDateTime thursday = DayAt(3, 0);
    const std::vector<Case> cases = {
        {"work week from Monday", vmWorkWeek, wsMonday, 3, thursday, 5, DayAt(0, 0)},
        {"work week from Sunday", vmWorkWeek, wsSunday, 3, thursday, 5, DayAt(-1, 0)},
        {"long work week", vmLongWorkWeek, wsMonday, 3, thursday, 6, DayAt(0, 0)},
        {"week keeps the day count", vmWeek, wsMonday, 3, thursday, 3, DayAt(0, 0)},
        {"one day keeps the date", vmOneDay, wsMonday, 3, thursday, 1, thursday},
        {"a day on the week start stays", vmWorkWeek, wsMonday, 3, DayAt(7, 0), 5, DayAt(7, 0)},
    };
    for (const Case& c : cases) {
        Make(c.DayCountBefore);
        // Week start and date are set before the mode, since choosing the mode is what moves the
        // date to the week start.
        View->SetWeekStart(c.Start);
        View->SetDate(c.Date);
        View->SetViewMode(c.Mode);
        EXPECT_EQ(View->DayCount(), c.WantDays) << c.Name;
        EXPECT_EQ(View->Columns().Count(), c.WantDays) << c.Name;
        EXPECT_EQ(View->ColumnItemsCount(), c.WantDays) << c.Name;
        EXPECT_DOUBLE_EQ(View->Date().Value(), c.WantDate.Value()) << c.Name;
        EXPECT_EQ(View->ViewMode(), c.Mode) << c.Name;
    }
    // A day count of its own switches to the free mode; nonsense is ignored or clamped.
    Make(1);
    View->SetViewMode(vmWorkWeek);
    View->SetDayCount(4);
    EXPECT_EQ(View->ViewMode(), vmDays);
    EXPECT_EQ(View->Columns().Count(), 4);
    View->SetDayCount(0);
    View->SetDayCount(-5);
    EXPECT_EQ(View->DayCount(), 4) << "a count below 1 is ignored";
    // The largest int: one column and one item list are made per day, so the count has to be
    // capped before they are built.
    View->SetDayCount(2147483647);
    EXPECT_EQ(View->DayCount(), TSPDayPlanner::MaxDayCount) << "a hand-edited count is clamped";
    EXPECT_EQ(View->ColumnItemsCount(), TSPDayPlanner::MaxDayCount);
}

TEST_F(DayPlannerTest, activeTimeOnlyRowsFollowTheWorkingHours) {
    struct Case {
        int EndHour, EndMinute, Rows;
    };
    // With half-hour rows from 8:00, an end at 17:00 gives 9 * 2 = 18 rows. An end at 17:30 counts
    // up to the full hour, so 20 rows, and 8:30 likewise gives 2.
    for (const Case& c : std::vector<Case>{{17, 0, 18}, {17, 30, 20}, {8, 30, 2}}) {
        Make(1);
        View->SetShowActiveTimeOnly(true);
        View->SetActiveDayEnd((c.EndHour * 60 + c.EndMinute) / 1440.0);
        // The end is not recalculated by its own setter: the next recalculation takes it.
        View->SetTimeScale(ts1Hour);
        View->SetTimeScale(ts30Minutes);
        EXPECT_EQ(View->RowCount(), c.Rows) << c.EndHour << ":" << c.EndMinute;
        // Rows on the screen count from the working start, and FirstCell holds their distance from
        // midnight: 8:00 is half hour 16.
        EXPECT_EQ(View->FirstCell(), 16);
    }
    // The start after the end takes the end along; the end before the start takes the start.
    View->SetActiveDayStart(18.0 / 24);
    // The end stood at 8:30 from the last case, before the new start of 18:00, so it moves up to
    // 18:00 too.
    EXPECT_DOUBLE_EQ(View->ActiveDayEnd().Value(), 18.0 / 24);
    // Saturday 6:00: the day is dropped, and as 6:00 lies before the start of 18:00 the start
    // comes down to it.
    View->SetActiveDayEnd(DayAt(5, 6).Value());
    EXPECT_DOUBLE_EQ(View->ActiveDayStart().Value(), 6.0 / 24) << "only the time part counts";
}

TEST_F(DayPlannerTest, anItemAcrossMidnightIsShownInBothDaysWithoutInnerEdges) {
    Make(2);
    // 22:00 is row 44 and 2:00 is row 4 of the next day, so the item is split into two display
    // items, one per column.
    TSPPlanItem* item = Add("Night", DayAt(0, 22), DayAt(1, 2));
    TSPDisplayItem* first = Timed(0, item);
    TSPDisplayItem* second = Timed(1, item);
    ASSERT_TRUE(first && second);
    int L, R;
    Lane(0, 1, 0, L, R);
    const Placed a = Place(first, 0, 0);
    EXPECT_FALSE(a.Before);
    EXPECT_TRUE(a.After);
    // The rectangle ends one pixel above the next row's top. Rectangles are not cut to the visible
    // rows, so they can be compared wherever the grid is scrolled.
    EXPECT_EQ(a.Rect, DayTestRect(L, RowY(44), R, RowY(48) - 1)) << "down to the bottom of the grid";
    Lane(1, 1, 0, L, R);
    const Placed b = Place(second, 1, 0);
    EXPECT_TRUE(b.Before);
    EXPECT_FALSE(b.After);
    EXPECT_EQ(b.Rect, DayTestRect(L, RowY(0), R, RowY(4) - 1)) << "from the top of the grid";
    EXPECT_EQ(first->DisplayRect, a.Rect);
}

TEST_F(DayPlannerTest, longItemsGoToTheAllDayStripAndShorterOnesStayInTheGrid) {
    Make(3);
    struct Case {
        const char* Name;
        TDateTime S, E;
        bool AllDayFlag;
        bool InStrip;
    };
    // What counts is the length, not the crossing of midnight: 24 hours go to the strip while 23
    // hours stay in the grid and are split over two columns. The last case starts on day 3, just
    // past columns 0 to 2.
    const std::vector<Case> cases = {
        {"24 hours across midnight", DayAt(0, 12), DayAt(1, 12), false, true},
        {"23 hours across midnight", DayAt(0, 12), DayAt(1, 11), false, false},
        {"an all-day item", DayAt(1, 0), DayAt(2, 0), true, true},
        {"a plain hour", DayAt(1, 9), DayAt(1, 10), false, false},
        {"after the shown days", DayAt(3, 9), DayAt(3, 10), false, false},
    };
    std::vector<TSPPlanItem*> items;
    // The items go in as one batch, and the layout is read once the batch is closed.
    Source.BeginUpdate();
    for (const Case& c : cases)
        items.push_back(Add(c.Name, c.S, c.E, c.AllDayFlag));
    Source.EndUpdate();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(AllDay(items[i]) != nullptr, cases[i].InStrip) << cases[i].Name;
        bool inGrid = false;
        for (int c = 0; c < 3; ++c)
            inGrid |= Timed(c, items[i]) != nullptr;
        // Case 4 is outside the shown days, so it must be in neither place; the others are in
        // exactly one of the two.
        EXPECT_EQ(inGrid, !cases[i].InStrip && i != 4) << cases[i].Name;
    }
}

TEST_F(DayPlannerTest, aShortItemAtTheBottomIsOneRowHighAndStaysInside) {
    Make(1);
    // Five minutes are a sixth of a row. Growing the item downwards to a full row would push it
    // out of the grid, so it has to extend upwards from midnight.
    TSPPlanItem* item = Add("Late", DayAt(0, 23, 55), DayAt(0, 24));
    // The grid scrolled to its end, its last row ending on the content's bottom.
    View->resize(View->width(), View->height() - View->ContentRect().height() % RowH());
    // A row number past the end is clamped to the last possible top row.
    View->SetTopRow(View->RowCount());
    // Makes sure the resize worked: midnight, row 48, falls exactly on the content's bottom, which
    // the expected rectangle relies on.
    ASSERT_EQ(View->ContentRect().y() + View->ContentRect().height(), RowY(48));
    int L, R;
    Lane(0, 1, 0, L, R);
    const int bottom = View->ContentRect().y() + View->ContentRect().height();
    EXPECT_EQ(Place(Timed(0, item), 0, 0).Rect, DayTestRect(L, bottom - RowH(), R, bottom - 1));
    // Higher up, the short item is laid out a full row tall from its start.
    TSPPlanItem* early = Add("Early", DayAt(0, 20, 10), DayAt(0, 20, 15));
    const TSPDisplayItem* d = Timed(0, early);
    // Row 40 starts at 20:00 and the item 10 minutes into it, so the top lies the start marker's
    // share of a row lower, cut to whole pixels.
    const int top = RowY(40) + int(std::trunc(d->StartTimeMarker() * RowH()));
    // The end worked out from the marker gives way to top + one row - 1 when that is lower, which
    // is the minimum height being tested.
    const int end = std::max(RowY(42) - 1 - int(std::trunc((1 - d->EndTimeMarker()) * RowH())), top + RowH() - 1);
    EXPECT_EQ(Place(Timed(0, early), 0, 0).Rect, DayTestRect(L, top, R, end));
    EXPECT_GE(end - top, RowH() - 1);
}

TEST_F(DayPlannerTest, overlappingItemsShareTheColumnInLanes) {
    Make(1);
    Source.BeginUpdate();
    // A and C touch at 10:00 without overlapping, and B overlaps both. Two lanes are therefore
    // enough, with C below A.
    TSPPlanItem* a = Add("A", DayAt(0, 9), DayAt(0, 10));
    TSPPlanItem* b = Add("B", DayAt(0, 9, 30), DayAt(0, 10, 30));
    TSPPlanItem* c = Add("C", DayAt(0, 10), DayAt(0, 11));
    Source.EndUpdate();
    std::vector<int> lefts;
    for (TSPPlanItem* item : {a, b, c}) {
        TSPDisplayItem* d = Timed(0, item);
        ASSERT_TRUE(d);
        int L, R;
        // The expected edges come from the lane the item says it has, so the test checks that
        // rectangle and lane agree without fixing who gets which lane.
        Lane(0, d->SpanRange(), d->SpanStart(), L, R);
        const Placed p = Place(d, 0, 0);
        EXPECT_EQ(p.Rect.x(), L) << item->Title().toStdString();
        EXPECT_EQ(p.Rect.x() + p.Rect.width(), R) << item->Title().toStdString();
        lefts.push_back(d->SpanStart());
    }
    // Each lane is the same integer width; neighbours keep a 3-pixel gap.
    const TSPDisplayItem* da = Timed(0, a);
    const TSPDisplayItem* db = Timed(0, b);
    EXPECT_EQ(da->SpanRange(), 2) << "C takes A's lane again after it ends";
    EXPECT_EQ(Place(Timed(0, b), 0, 0).Rect.x() - (Place(Timed(0, a), 0, 0).Rect.x() + Place(Timed(0, a), 0, 0).Rect.width()), 3);
    (void)db;
    // With four lanes at least, a lone item takes a quarter of the column.
    TSPPlanItem* lone = Add("Lone", DayAt(0, 14), DayAt(0, 15));
    // The minimum applies even where nothing overlaps: 150 pixels give lanes of (150 - 2) / 4 =
    // 37, and the lone item is 34 wide after the gap.
    View->SetMinCols(4);
    int L, R;
    Lane(0, 4, 0, L, R);
    EXPECT_EQ(Place(Timed(0, lone), 0, 0).Rect, DayTestRect(L, RowY(28), R, RowY(30) - 1));
}

TEST_F(DayPlannerTest, threeLanesOfItemsStartingTogether) {
    Make(1);
    Source.BeginUpdate();
    // The starts are equal and the ends differ, so the three overlap from 9:00 to 10:00 and none
    // can share a lane.
    TSPPlanItem* items[3] = {Add("A", DayAt(0, 9), DayAt(0, 10)), Add("B", DayAt(0, 9), DayAt(0, 10, 30)),
                             Add("C", DayAt(0, 9), DayAt(0, 11))};
    Source.EndUpdate();
    std::vector<QRect> rects;
    for (TSPPlanItem* item : items) {
        TSPDisplayItem* d = Timed(0, item);
        ASSERT_EQ(d->SpanRange(), 3);
        rects.push_back(Place(d, 0, 0).Rect);
    }
    // Which item gets which lane is left open. Sorted by x, the rectangles must fill lanes 0, 1
    // and 2 without a hole.
    std::sort(rects.begin(), rects.end(), [](const QRect& x, const QRect& y) { return x.x() < y.x(); });
    const TSPPlannerColumn* col = View->Columns().Items(0);
    const int W = (col->Right() - col->Left() - 2) / 3;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rects[size_t(k)].x(), col->Left() + k * W);
        EXPECT_EQ(rects[size_t(k)].width(), W - 3);
    }
}

TEST_F(DayPlannerTest, theAllDayStripLimitLeavesMoreIndicators) {
    Make(3);
    Source.BeginUpdate();
    // Twelve items on the same Tuesday need a lane each, so the strip wants 12 rows.
    for (int i = 0; i < 12; ++i)
        Add(QStringLiteral("Day %1").arg(i), DayAt(1, 0), DayAt(2, 0), true);
    Source.EndUpdate();
    EXPECT_EQ(View->SubHeaderRowsTotal(), 12);
    EXPECT_EQ(View->SubHeaderRows(), 12) << "no limit";
    View->SetMaxAllDayAreaPercent(20);
    View->UpdateLayout();
    const int available = View->ClientRect().height() - View->HeaderHeight() - View->FooterHeight();
    // The strip's share is rounded down, loses 2 pixels of margin and is cut to whole rows: 20
    // percent of 550 is 110, and with rows of 20 pixels (110 - 2) / 20 = 5 rows, a strip 102 high.
    const int limit = (int(std::floor(available * 20 / 100.0)) - 2) / RowH();
    // Without this the limit would not bite and the checks below would prove nothing.
    ASSERT_LT(limit, 12);
    EXPECT_EQ(View->SubHeaderRows(), limit);
    EXPECT_EQ(View->SubHeaderRect().height(), limit * RowH() + 2);
    // The marks are built while painting, so MoreRects is read after a paint.
    View->PaintBuffer();
    ASSERT_EQ(View->MoreRects().size(), 1u) << "one mark, for the Tuesday";
    // The mark lists the items that found no row, 7 of the 12 in a strip of 5 rows.
    EXPECT_EQ(int(View->MoreRects()[0]->MoreItems().size()), 12 - limit);
    EXPECT_DOUBLE_EQ(View->MoreRects()[0]->Date.Value(), DayAt(1, 0).Value());
    // With room for every lane again, the next paint leaves no mark.
    View->SetMaxAllDayAreaPercent(0);
    View->UpdateLayout();
    View->PaintBuffer();
    EXPECT_TRUE(View->MoreRects().empty());
}

TEST_F(DayPlannerTest, clicksBelowTheLastRowRaiseNoClick) {
    Make(1);
    int clicks = 0;
    View->OnClick = [&](QObject*) { ++clicks; };
    View->SetTimeScale(ts1Hour);
    // 24 hour rows fill far less than 2000 pixels, which leaves an empty stretch below midnight to
    // click in.
    View->resize(View->width(), 2000);
    ASSERT_LT(RowY(24), View->ContentRect().y() + View->ContentRect().height()) << "space below the rows";
    const int x = View->Columns().Items(0)->Left() + 20;
    Click(QPoint(x, RowY(24) + 5));
    EXPECT_EQ(clicks, 0) << "below the last row";
    Click(QPoint(x, RowY(3) + 5));
    EXPECT_EQ(clicks, 1) << "on a row";
    Click(QPoint(x, View->SubHeaderRect().y() + 3));
    EXPECT_EQ(clicks, 2) << "in the all-day strip";
    int doubles = 0;
    View->OnDblClick = [&](QObject*) { ++doubles; };
    // The events follow the order Qt delivers for a double click: press, release, double click,
    // release. The first round is below the last row and the second on row 5, so one of the two
    // counts.
    for (int y : {RowY(24) + 5, RowY(5) + 5}) {
        Mouse(QEvent::MouseButtonPress, QPoint(x, y));
        Mouse(QEvent::MouseButtonRelease, QPoint(x, y));
        Mouse(QEvent::MouseButtonDblClick, QPoint(x, y));
        Mouse(QEvent::MouseButtonRelease, QPoint(x, y));
    }
    EXPECT_EQ(doubles, 1) << "only the double click on a row";
}

TEST_F(DayPlannerTest, anAllDayItemStartingOnAHiddenDayStartsAtTheFirstColumn) {
    Make(3);
    // Monday hidden: the columns show Tuesday, Wednesday and Thursday.
    View->SetVisibleDaysProperty(127 & ~1);
    // Bit 0 of the visible days is Monday. With it cleared the view still fills three columns and
    // moves on to Tuesday.
    ASSERT_EQ(View->Columns().Count(), 3);
    // The end, Thursday's midnight, is exclusive: the last day is Wednesday, column 1, and so
    // After is false although Thursday is shown too.
    TSPPlanItem* item = Add("Trip", DayAt(0, 0), DayAt(3, 0), true);
    TSPDisplayItem* d = AllDay(item);
    ASSERT_TRUE(d);
    const Placed p = Place(d, 0, -1);
    EXPECT_TRUE(p.Before);
    EXPECT_FALSE(p.After);
    // The strip has 2 pixels of margin above its first lane, and each further lane is one row
    // lower. The item is LineHeight + 4 high, 2 pixels less than a row.
    const int top = View->SubHeaderRect().y() + 2 + RowH() * d->SpanStart();
    EXPECT_EQ(p.Rect, DayTestRect(View->Columns().Items(0)->Left() + 2, top, View->Columns().Items(1)->Right() - 3,
                                  top + View->LineHeight() + 4));
    // Item spaces are taken off the width and height, scaled.
    View->SetItemRightSpace(4);
    View->SetItemBottomSpace(2);
    const Placed q = Place(d, 0, -1);
    // The fixture runs at 96 pixels per inch, where scaling leaves 4 and 2 as they are.
    EXPECT_EQ(q.Rect.width(), p.Rect.width() - 4);
    EXPECT_EQ(q.Rect.height(), p.Rect.height() - 2);
}

TEST_F(DayPlannerTest, hitZonesAreFixedPixelsAtAnyDensity) {
    // Set before the view is made, so that its layout is worked out at one and a half times the
    // density while the zones below keep their pixel sizes.
    SetPixelsPerInch(144);
    Make(2);
    TSPPlanItem* timed = Add("Timed", DayAt(0, 9), DayAt(0, 11));
    TSPPlanItem* allDay = Add("All day", DayAt(1, 0), DayAt(2, 0), true);
    const QRect t = Place(Timed(0, timed), 0, 0).Rect;
    const QRect a = Place(AllDay(allDay), 0, -1).Rect;
    // tr, tb and ar are the first pixels outside, so tb - 4 to tb - 1 is the bottom band.
    const int tr = t.x() + t.width(), tb = t.y() + t.height(), ar = a.x() + a.width();
    const int midY = t.y() + t.height() / 2, midX = t.x() + t.width() / 2, ay = a.y() + a.height() / 2;
    struct Case {
        const char* Name;
        TSPPlanItem* Item;
        QPoint Pt;
        TSPItemHit Want;
    };
    // The cases come in pairs, the last pixel of a zone and the first one past it: 4 pixels for
    // the top and bottom bands, 6 for the leading strip and 3 for the all-day handles.
    const std::vector<Case> cases = {
        {"top band", timed, {midX, t.y() + 3}, ihTop},
        {"below the top band", timed, {midX, t.y() + 4}, ihContent},
        {"bottom band", timed, {midX, tb - 4}, ihBottom},
        {"above the bottom band", timed, {midX, tb - 5}, ihContent},
        {"leading strip", timed, {t.x() + 5, midY}, ihSelect},
        {"past the strip", timed, {t.x() + 6, midY}, ihContent},
        {"left handle", allDay, {a.x() + 2, ay}, ihLeft},
        {"past the left handle", allDay, {a.x() + 3, ay}, ihContent},
        {"right handle", allDay, {ar - 3, ay}, ihRight},
        {"before the right handle", allDay, {ar - 4, ay}, ihContent},
        {"outside the item", timed, {tr + 1, midY}, ihNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(View->GetItemHit(c.Item, c.Pt), c.Want) << c.Name;
    // The handles of an edge the item runs past are no handles.
    TSPPlanItem* night = Add("Night", DayAt(0, 22), DayAt(1, 2));
    const QRect n = Place(Timed(0, night), 0, 0).Rect;
    View->SetTopRow(View->RowCount());
    // Placed again because scrolling moved the rectangle; the one taken before is no longer where
    // the item is.
    const QRect n2 = Place(Timed(0, night), 0, 0).Rect;
    // Two pixels above the bottom would be the bottom band, but the item's real end is on the next
    // day, so there is nothing to resize here.
    EXPECT_EQ(View->GetItemHit(night, QPoint(n2.x() + 20, n2.y() + n2.height() - 2)), ihContent)
        << "runs on into the next day";
    (void)n;
}

TEST_F(DayPlannerTest, editRectCellTimesAndSelectionPeriods) {
    Make(3);
    TSPPlanItem* item = Add("Edit", DayAt(1, 9), DayAt(1, 10));
    TSPDisplayItem* d = Timed(1, item);
    const QRect r = Place(d, 1, 0).Rect;
    // Two pixels are taken off on all sides and 5 more on the left, so the editor leaves the
    // status strip visible.
    EXPECT_EQ(View->GetEditRect(item, 1, 18), r.adjusted(2 + 5, 2, -2, -2)) << "inset, and past the status strip";
    TSPPlanItem* day = Add("Day", DayAt(2, 0), DayAt(3, 0), true);
    const QRect a = Place(AllDay(day), 2, -1).Rect;
    // In the strip the rectangle is first cut to the strip's area, so an editor cannot reach into
    // the grid, and there is no status strip to leave out.
    EXPECT_EQ(View->GetEditRect(day, 2, -1), a.intersected(View->SubHeaderRect()).adjusted(2, 2, -2, -2));
    EXPECT_EQ(View->GetEditRect(nullptr, 1, 3), QRect(0, 0, 0, 0));

    struct TimesCase {
        int Col, Row;
        TDateTime S, E;
    };
    // Row 27 is 27 * 30 minutes = 13:30, and row -1 covers the whole day. Column 3 and row 48 are
    // one past the last, and both times come back as -1.
    for (const TimesCase& c : std::vector<TimesCase>{{0, 0, DayAt(0, 0), DayAt(0, 0, 30)},
                                                      {2, 27, DayAt(2, 13, 30), DayAt(2, 14)},
                                                      {1, -1, DayAt(1, 0), DayAt(2, 0)},
                                                      {3, 0, -1, -1},
                                                      {0, 48, -1, -1}}) {
        TDateTime s, e;
        View->GetCellTimes(c.Col, c.Row, s, e);
        EXPECT_EQ(s.Value(), c.S.Value()) << c.Col << "/" << c.Row;
        EXPECT_EQ(e.Value(), c.E.Value()) << c.Col << "/" << c.Row;
    }
    QRect sel;
    // setCoords takes corners that are included: rows 18 and 19 run from 9:00 to 10:00, and the
    // period goes from the first column's start to the last column's end.
    sel.setCoords(0, 18, 1, 19);
    View->SetSelection(sel);
    EXPECT_EQ(View->SelectionStart().Value(), DayAt(0, 9).Value());
    EXPECT_EQ(View->SelectionEnd().Value(), DayAt(1, 10).Value());
    // In the strip the end is the midnight after the last chosen day.
    sel.setCoords(1, -1, 2, -1);
    View->SetSelection(sel);
    EXPECT_EQ(View->SelectionStart().Value(), DayAt(1, 0).Value());
    EXPECT_EQ(View->SelectionEnd().Value(), DayAt(3, 0).Value());
    View->SetShowActiveTimeOnly(true);
    // Rows now start at 8:00, so row 2 is 9:00 and not 1:00.
    sel.setCoords(0, 2, 0, 3);
    View->SetSelection(sel);
    EXPECT_EQ(View->SelectionStart().Value(), DayAt(0, 9).Value()) << "rows count from the working start";
    EXPECT_EQ(View->SelectionEnd().Value(), DayAt(0, 10).Value());
    TDateTime s, e;
    View->GetCellTimes(0, 2, s, e);
    EXPECT_EQ(s.Value(), DayAt(0, 9).Value());
}

TEST_F(DayPlannerTest, scrollingToTheWorkingStartAndBringingATimeIntoView) {
    Make(1);
    // So low a view shows only part of the day, which leaves room to scroll.
    View->resize(View->width(), 300);
    View->SetActiveDayStart(7.5 / 24);
    // 7:30 is row 15 in half hours. With hour rows it falls inside row 7, and the top row is
    // rounded down so that the start stays in view.
    EXPECT_EQ(View->TopRow(), 15);
    View->SetTimeScale(ts1Hour);
    EXPECT_EQ(View->TopRow(), 7);
    View->SetTimeScale(ts30Minutes);
    // Before any paint: the layout's row height counts.
    ASSERT_EQ(View->MeasuredRowHeight(), 0);
    // Rows that fit completely; one that is cut off at the bottom is not counted.
    const int visible = View->ContentRect().height() / RowH();
    View->SetTopRow(0);
    View->BringTimeToView(DayAt(0, 0, 30 * (visible - 1)));
    EXPECT_EQ(View->TopRow(), 0) << "already in view";
    // If 10 rows fit, this is 30 * 12 + 10 = 370 minutes, 6:10, inside row 12. That row becomes
    // the top row, not the bottom one.
    View->BringTimeToView(DayAt(0, 0, 30 * (visible + 2) + 10));
    EXPECT_EQ(View->TopRow(), visible + 2);
    // 1:00 is row 2 and lies above the top row, yet the view stays where it is.
    View->BringTimeToView(DayAt(0, 1));
    EXPECT_EQ(View->TopRow(), visible + 2) << "never up";
}

TEST_F(DayPlannerTest, theSourceIsAskedForTheShownDays) {
    std::vector<std::pair<double, double>> requests;
    // Records the period of each request as start and exclusive end.
    Source.OnRequestItems = [&](QObject*, TDateTime S, TDateTime E) { requests.push_back({S.Value(), E.Value()}); };
    Make(1);
    // Building the view makes requests of its own, which are dropped here.
    requests.clear();
    // Bit 0 is Monday, so bits 5 and 6 hide Saturday and Sunday.
    View->SetVisibleDaysProperty(127 & ~(1 << 5) & ~(1 << 6));
    View->SetDayCount(5);
    ASSERT_FALSE(requests.empty());
    EXPECT_DOUBLE_EQ(requests.back().first, DayAt(0, 0).Value());
    // The last column is Friday, and the next shown day after it is Monday, day 7.
    EXPECT_DOUBLE_EQ(requests.back().second, DayAt(7, 0).Value()) << "up to the day after the last column";
    View->SetDate(DayAt(4, 12));
    // The noon part of the date is dropped. From Friday the columns are days 4, 7, 8, 9 and 10, so
    // the period ends at day 11.
    EXPECT_DOUBLE_EQ(requests.back().first, DayAt(4, 0).Value());
    EXPECT_DOUBLE_EQ(requests.back().second, DayAt(11, 0).Value()) << "five working days reach over the weekend";
}

// --- Painting -------------------------------------------------------------------

TEST_F(DayPlannerTest, hourLabelsFollowTheShortTimeFormat) {
    struct Case {
        const char* Format;
        int Hour;
        const char* Want;
    };
    // Two h pad the hour to two digits and one does not. An am/pm mark, in capitals, small letters
    // or as ampm, turns to the 12-hour clock: 0 gives 12, 13 gives 1 and 14 gives 02.
    const std::vector<Case> cases = {
        {"hh:nn", 9, "09"},      {"hh:nn", 0, "00"},      {"hh:nn", 13, "13"},   {"h:nn", 9, "9"},
        {"h:nn am/pm", 0, "12"}, {"h:nn am/pm", 13, "1"}, {"h:nn AM/PM", 12, "12"}, {"hh:nn ampm", 9, "09"},
        {"hh:nn ampm", 14, "02"},
    };
    for (const Case& c : cases) {
        TFormatSettings fs = *FormatSettings();
        fs.ShortTimeFormat = c.Format;
        // The label is made from the global format, so it has to be in place before the call;
        // TearDown brings the saved one back.
        SetFormatSettings(fs);
        EXPECT_EQ(FormatHourLabel(c.Hour), QString(c.Want)) << c.Format << " " << c.Hour;
    }
}

TEST_F(DayPlannerTest, timedCaptionsForEachTimesModeAndHeight) {
    Make(1);
    TSPPlanItem* item = Add("Review", DayAt(0, 9), DayAt(0, 10, 30));
    // Start and end are the same, so the to-do shows a single time in the modes that show one,
    // without a dash.
    TSPPlanItem* todo = Add("Call", DayAt(0, 11), DayAt(0, 11));
    todo->IsToDo = true;
    // The height given decides the form of the caption: ten lines allow a break after each part, a
    // single line puts the parts on one line.
    const int tall = 10 * QFontMetrics(View->font()).height(), low = QFontMetrics(View->font()).height();
    struct Case {
        TSPShowTimesMode Mode;
        const char* Item;
        const char* Want;
    };
    // The default mode shows a time for the to-do but none for the ordinary item, and stmNone
    // hides it for both.
    const std::vector<Case> cases = {
        {stmDefault, "Review", "<b>Review</b>\r\n"},
        {stmStart, "Review", "09:00 <b>Review</b>\r\n"},
        {stmEnd, "Review", "–10:30 <b>Review</b>\r\n"},
        {stmStartEnd, "Review", "09:00–10:30 <b>Review</b>\r\n"},
        {stmNone, "Review", "<b>Review</b>\r\n"},
        {stmEnd, "Call", "11:00 <b>Call</b>\r\n"},
        {stmStartEnd, "Call", "11:00 <b>Call</b>\r\n"},
        {stmDefault, "Call", "11:00 <b>Call</b>\r\n"},
        {stmNone, "Call", "<b>Call</b>\r\n"},
    };
    for (const Case& c : cases) {
        View->SetShowTimesMode(c.Mode);
        TSPDisplayItem* d = Timed(0, QString(c.Item) == "Call" ? todo : item);
        ASSERT_TRUE(d);
        // Starts at the opposite of what is expected, so the check shows that the call really set
        // it.
        bool wordBreak = false;
        EXPECT_EQ(View->TimedItemCaption(d, tall, wordBreak), QString::fromUtf8(c.Want)) << c.Mode << c.Item;
        EXPECT_TRUE(wordBreak);
    }
    View->SetShowTimesMode(stmDefault);
    item->SetLocation("Room 4");
    item->SetParticipants("Ann, Bob");
    // A tag inside the title would end the bold text too early, so it has to be gone from the
    // caption.
    item->SetTitle("Re</b>view");
    bool wordBreak = true;
    EXPECT_EQ(View->TimedItemCaption(Timed(0, item), low, wordBreak), "<b>Review</b>; (Room 4)\r\n")
        << "too low for two lines: one line, no participants";
    EXPECT_FALSE(wordBreak);
    EXPECT_EQ(View->TimedItemCaption(Timed(0, item), tall, wordBreak),
              "<b>Review</b>\r\n(Room 4)\r\nAnn, Bob\r\n");
    // Notes end the caption, cut at 2,000 characters but never inside a pair.
    QString notes = QString(1999, 'n') + QString::fromUcs4(U"\U0001F600") + "tail";
    item->SetNotes(notes);
    const QString caption = View->TimedItemCaption(Timed(0, item), tall, wordBreak);
    // The emoji takes two UTF-16 units, numbers 2000 and 2001. A cut after 2000 would keep the
    // first half alone, so the text ends at the 1999 letters before it.
    EXPECT_TRUE(caption.endsWith(QString(1999, 'n'))) << "the emoji would be cut in half: left out";
    item->HasLinks = true;
    // Notes and location are cleared to leave title, link sign and participants in the expected
    // text.
    item->SetNotes({});
    item->SetLocation({});
    EXPECT_EQ(View->TimedItemCaption(Timed(0, item), tall, wordBreak),
              QString::fromUtf8("<b>Review</b> <font color=\"#000000\">⧉</font> \r\nAnn, Bob\r\n"));
}

TEST_F(DayPlannerTest, completedItemsAreGreyAndStruckUnlessTheHostSaysOtherwise) {
    Make(1);
    TSPPlanItem* event = Add("Done", DayAt(0, 9), DayAt(0, 10));
    TSPPlanItem* task = Add("Task", DayAt(0, 11), DayAt(0, 12));
    event->SetCompletion(100);
    task->SetCompletion(100);
    // The two items are alike but for this icon, so the missing strike-through below can come from
    // nothing else.
    task->Icons().Add(22);
    View->SetDontStrikeCompletedNonEvents(true);
    View->SetTopRow(16);
    // DrawText is filled while painting; row 16 at the top brings both items into the painted
    // part.
    View->PaintBuffer();
    EXPECT_TRUE(event->DrawText.startsWith("<s><font color=\"#808080\">")) << event->DrawText.toStdString();
    EXPECT_TRUE(task->DrawText.startsWith("<font color=\"#808080\">")) << "icon 22 with the non-event flag";
    EXPECT_FALSE(task->DrawText.contains("<s>"));
}

TEST_F(DayPlannerTest, headerCaptionFormatFollowsTheColumnWidth) {
    struct Case {
        int Chars;
        bool NewLook;
        int Days;
        const char* Want;
    };
    const std::vector<Case> cases = {
        {40, false, 3, "dddd dd mmmm"}, {37, false, 3, "dddd dd mmmm"}, {30, false, 3, "ddd dd mmmm"},
        {12, false, 3, "ddd d"},        {6, false, 3, "d"},             {40, true, 1, "dd dddd"},
        {6, true, 1, "dd dddd"},
    };
    for (const Case& c : cases) {
        Make(c.Days, DayTestMonday, c.NewLook);
        // Chooses a header that divides back to exactly Chars: 40 characters of 7 pixels in 3
        // columns make 840 + 1 = 841, then 841 / 3 = 280 and 280 / 7 = 40.
        const int header = c.Chars * View->CharWidth() * c.Days + c.Days / 2;
        // Only the header's width is known to matter, so the window is changed by the difference
        // between its present and wanted width.
        View->resize(View->width() - View->HeaderRect().width() + header, View->height());
        // Shows that the width came out as planned before the format is judged by it.
        ASSERT_EQ((View->HeaderRect().width() / c.Days) / View->CharWidth(), c.Chars);
        EXPECT_EQ(View->HeaderCaptionFormat(), QString(c.Want)) << c.Chars << " " << c.NewLook;
    }
}

TEST_F(DayPlannerTest, theGridBufferIsReallocatedOnlyPastItsMargin) {
    Make(2);
    View->PaintBuffer();
    EXPECT_EQ(View->ContentBitmapAllocations(), 1);
    const QSize start = View->size();
    struct Step {
        int Grow;
        bool Reallocated;
    };
    // The buffer is the client size plus 32. From the start that covers 20 and 32 but not 33,
    // which makes one of 33 + 32 = 65. It covers 50 but not 66, which makes one of 98. At 60 that
    // has 38 to spare, more than the margin, so it is made anew.
    for (const Step& s : std::vector<Step>{{20, false}, {32, false}, {33, true}, {50, false}, {66, true}, {60, true}}) {
        const int before = View->ContentBitmapAllocations();
        // Sizes are counted from the starting size, not from the step before.
        View->resize(start + QSize(s.Grow, s.Grow));
        View->PaintBuffer();
        EXPECT_EQ(View->ContentBitmapAllocations() - before, s.Reallocated ? 1 : 0) << s.Grow;
        if (s.Reallocated) {
            const QRect client = View->ClientRect();
            EXPECT_EQ(View->ContentBitmap().size(), client.size() + QSize(32, 32));
        }
    }
}

TEST_F(DayPlannerTest, theCurrentTimeLineIsDottedBeforeTodayAndSolidOnToday) {
    Make(3, DayTestMonday, true);
    View->SetTopRow(16);
    View->PaintBuffer();
    const TColor accent = AccentColor();
    // 10:15: row 20, half way into it.
    const int y = RowY(20) + int(std::nearbyint(0.5 * RowH())) - 1;
    // Reads through View at each call, so after another Make it looks at the new view's columns
    // and picture. Eight pixels are left out at both sides of the column.
    auto accentPixels = [&](int Col, int Y) {
        const TSPPlannerColumn* c = View->Columns().Items(Col);
        int n = 0;
        for (int x = c->Left() + 8; x < c->Right() - 8; ++x)
            n += FromQColor(View->BackBuffer().pixelColor(x, Y)) == accent;
        return std::pair<int, int>(n, c->Right() - c->Left() - 16);
    };
    const auto today = accentPixels(2, y);
    EXPECT_EQ(today.first, today.second) << "solid on Wednesday";
    EXPECT_EQ(accentPixels(2, y + 1).first, today.second) << "two pixels thick";
    for (int col : {0, 1}) {
        const auto earlier = accentPixels(col, y);
        EXPECT_GT(earlier.first, earlier.second / 4) << "dotted on day " << col;
        EXPECT_LT(earlier.first, earlier.second * 3 / 4) << "dotted on day " << col;
        EXPECT_EQ(accentPixels(col, y + 1).first, 0) << "one pixel thick";
    }
    // Today's caption carries the accent bar at its top.
    const QImage& image = View->BackBuffer();
    const TSPPlannerColumn* c = View->Columns().Items(2);
    EXPECT_EQ(FromQColor(image.pixelColor((c->Left() + c->Right()) / 2, View->HeaderRect().y() + 1)), accent);
    EXPECT_NE(FromQColor(image.pixelColor((View->Columns().Items(1)->Left() + View->Columns().Items(1)->Right()) / 2,
                                          View->HeaderRect().y() + 1)),
              accent);
    // The classic look draws no current-time line; nor does a view without today.
    Make(3, DayTestMonday, false);
    View->SetTopRow(16);
    View->PaintBuffer();
    EXPECT_EQ(accentPixels(2, y).first, 0);
    // The week from day 7 does not hold the Wednesday of the clock, so the new look has no today
    // to draw the line for.
    Make(3, DayAt(7, 0), true);
    View->SetTopRow(16);
    View->PaintBuffer();
    EXPECT_EQ(accentPixels(0, y).first, 0);
}

TEST_F(DayPlannerTest, restSpaceStartsRightOfTheTextAndTheCornerButtonGivesWay) {
    Make(1, DayTestMonday, true);
    View->resize(700, 600);
    TSPPlanItem* item = Add("Hello", DayAt(0, 9), DayAt(0, 11));
    std::vector<QRect> spaces;
    // Called during the paint, with the free space beside the text given as left, top, width and
    // height. DrawingRestSpaceItem names the item concerned for the length of the call.
    View->OnDrawRestSpace = [&](QObject* Sender, TImageList*, int, QPainter&, int L, int T, int W, int H) {
        EXPECT_EQ(Sender, View.get());
        EXPECT_EQ(View->DrawingRestSpaceItem, Timed(0, item));
        spaces.push_back(QRect(L, T, W, H));
    };
    View->SetTopRow(16);
    View->PaintBuffer();
    ASSERT_EQ(spaces.size(), 1u);
    const QRect s = spaces[0];
    const QImage& bitmap = View->ContentBitmap();
    const QPoint origin = View->ContentRect().topLeft();
    // The bitmap holds the content area alone, so view coordinates are shifted by its top left
    // corner.
    auto px = [&](int X, int Y) { return bitmap.pixel(X - origin.x(), Y - origin.y()); };
    const int edge = s.x() - 7;
    bool edgeFound = false;
    // Three scan lines, at the top, middle and bottom of the space. A change of colour right after
    // the edge column on one of them shows that the text reaches it, and equal neighbours further
    // right show that nothing is drawn there.
    for (int y : {s.y(), s.y() + s.height() / 2, s.y() + s.height()}) {
        edgeFound |= px(edge, y) != px(edge + 1, y);
        for (int x = edge + 1; x < s.x() + s.width(); ++x)
            ASSERT_EQ(px(x, y), px(x + 1, y)) << "nothing drawn right of the text at " << x << "," << y;
    }
    EXPECT_TRUE(edgeFound) << "the text ends 7 pixels left of the space";
    EXPECT_LT(s.x(), item->DrawRect.x() + item->DrawRect.width() / 2) << "a short title leaves most of the line";

    // Category marks stand at the right end, the last category rightmost; the space ends before them.
    item->AddCategory("Work", clRed);
    item->AddCategory("Home", clBlue);
    // The handler adds to the list on each paint, so it is emptied to count the next paint alone.
    spaces.clear();
    View->PaintBuffer();
    ASSERT_EQ(spaces.size(), 1u);
    // X is the first pixel right of the item, and the marks' samples are counted back from it.
    const int X = item->DrawRect.x() + item->DrawRect.width();
    const int markBottom = item->DrawRect.y() + item->DrawRect.height() - 3 - 1;
    EXPECT_EQ(FromQColor(QColor(px(X - 6, markBottom - 4))), clBlue) << "the last category, rightmost, partly covered";
    EXPECT_EQ(FromQColor(QColor(px(X - 16, markBottom - 4))), clRed);
    // The two marks take 24 pixels from the right edge.
    EXPECT_EQ(spaces[0].x() + spaces[0].width(), X - 24 - 3) << "the space stops 3 pixels before the marks";
    item->ClearCategories();

    // A corner button fits beside the short title; beside a long one it is left out.
    TImageList buttons(nullptr, {}, 16, 16);
    QImage button(16, 16, QImage::Format_ARGB32);
    button.fill(Qt::red);
    buttons.Add(button);
    View->SetCornerButtonImages(&buttons);
    item->SetCornerButtonImageIndex(0);
    View->PaintBuffer();
    const QRect d = item->DrawRect;
    // The 16-pixel picture keeps 3 pixels from the right and bottom: an item ending at x 300 has
    // its button at 281.
    EXPECT_EQ(item->CornerButtonRect, QRect(d.x() + d.width() - 16 - 3, d.y() + d.height() - 16 - 3, 16, 16));
    item->SetTitle(QString(400, 'W'));
    View->PaintBuffer();
    EXPECT_TRUE(item->CornerButtonRect.isEmpty()) << "it would cover the caption";
    // The image list is local to this test while the view lives on until TearDown, so the view has
    // to let go of it here.
    View->SetCornerButtonImages(nullptr);
}

TEST_F(DayPlannerTest, draggedItemsAreShownWhereTheDropWouldPutThem) {
    Make(3);
    TSPPlanItem* meeting = Add("Meeting", DayAt(0, 9, 30), DayAt(0, 10, 30));
    TSPPlanItem* stays = Add("Stays", DayAt(0, 12), DayAt(0, 13));
    TSPPlanItem* holiday = Add("Holiday", DayAt(0, 0), DayAt(1, 0), true);
    // What is being dragged is the selection of the planner set as DragPlanner, here a second view
    // on the same source.
    TSPDayPlanner other;
    other.SetSource(&Source);
    other.AddToSelected(meeting);
    other.AddToSelected(holiday);
    View->SetDragPlanner(&other);
    View->DragOffset = 1 + 4.5 / 24;  // to Tuesday 14:00
    // DragOffset is a plain field, so the display items are rebuilt by this call and not by
    // setting it.
    View->SourceChanged();
    EXPECT_EQ(Timed(0, meeting), nullptr) << "not at its old place";
    TSPDisplayItem* moved = Timed(1, meeting);
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->Offset(), View->DragOffset);
    int L, R;
    // The lane is taken from the item because it does not have the column to itself: with the same
    // offset the holiday runs from Tuesday 4:30 to Wednesday 4:30 and overlaps the meeting.
    Lane(1, moved->SpanRange(), moved->SpanStart(), L, R);
    EXPECT_EQ(Place(moved, 1, 0).Rect, DayTestRect(L, RowY(28), R, RowY(30) - 1));
    EXPECT_TRUE(Timed(0, stays)) << "what is not dragged stays";
    EXPECT_EQ(AllDay(holiday), nullptr) << "an all-day item moved off midnight leaves the strip";
    EXPECT_TRUE(Timed(1, holiday)) << "and shows in the grid where it would land";
    // A whole-day step keeps an all-day item in the strip, a day later.
    View->DragOffset = 1;
    View->SourceChanged();
    TSPDisplayItem* day = AllDay(holiday);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->StartCell(), 1);
    // Items dragged from another source join this view's own.
    TSPPlannerSource foreign;
    // Monday 8:00 with an offset of 2 lands on Wednesday, column 2, although the item is not in
    // this view's source.
    TSPPlanItem* visitor = foreign.AddItem({}, "Visitor", {}, {}, DayAt(0, 8), DayAt(0, 9), false, false, clRed,
                                           bsBusy, 0, {});
    TSPDayPlanner far;
    far.SetSource(&foreign);
    far.AddToSelected(visitor);
    View->SetDragPlanner(&far);
    View->DragOffset = 2;
    View->SourceChanged();
    EXPECT_TRUE(Timed(2, visitor));
    EXPECT_TRUE(Timed(0, meeting)) << "the own items are not being dragged now";
    // The planners are locals and end before the view does, so it must not keep a pointer to one
    // of them.
    View->SetDragPlanner(nullptr);
    View->DragOffset = 0;
    View->SourceChanged();
    EXPECT_EQ(Timed(2, visitor), nullptr);
}

TEST_F(DayPlannerTest, groupingByDateWithoutResourcesPlacesByDay) {
    Make(3);
    View->SetGroupBy(grDate);
    TSPPlanItem* item = Add("Wed", DayAt(2, 9), DayAt(2, 10));
    EXPECT_TRUE(Timed(2, item));
    EXPECT_EQ(View->DayItemsCount(), 1);
    View->Resources().Add();
    View->Resources().Add();
    EXPECT_EQ(View->DayItemsCount(), 2) << "one all-day list per resource; the first is used";
    // Day d goes to column d × resources, clamped to the last.
    EXPECT_TRUE(Timed(2, item));
    // With two resources and three columns Tuesday goes to 1 * 2 = 2, and Wednesday to 2 * 2 = 4,
    // clamped to 2. Both items are therefore in column 2.
    TSPPlanItem* tuesday = Add("Tue", DayAt(1, 9), DayAt(1, 10));
    EXPECT_TRUE(Timed(2, tuesday));
}

TEST_F(DayPlannerTest, theTimeBarMeasuresTheRowsAndMarksItemsOutOfView) {
    Make(1);
    View->resize(View->width(), 300);
    Add("Early", DayAt(0, 2), DayAt(0, 3));
    Add("Late", DayAt(0, 21), DayAt(0, 22));
    // 8:00 at the top puts the early item above the visible rows and the late one below them.
    View->SetTopRow(16);
    View->PaintBuffer();
    EXPECT_EQ(View->MeasuredRowHeight(), RowH());
    // The smallest end and the largest start among the items, in rows: 3:00 is row 6 and 21:00 is
    // row 42. They tell whether something is hidden above or below.
    EXPECT_EQ(View->MinEndCell(), 6);
    EXPECT_EQ(View->MaxStartCell(), 42);
    const QImage& image = View->BackBuffer();
    // The scroll arrows sit at the bar's top and bottom right.
    const QRect bar = View->BarRect();
    // Counts the pixels in the 20 columns at the bar's right that differ from its background,
    // sampled one pixel inside the corner. Labels may count too, so two paints are compared
    // instead of testing for 0.
    auto ink = [&](int Y0, int Y1) {
        int n = 0;
        for (int y = Y0; y < Y1; ++y)
            for (int x = bar.x() + bar.width() - 21; x < bar.x() + bar.width() - 1; ++x)
                n += FromQColor(image.pixelColor(x, y)) != FromQColor(image.pixelColor(bar.x() + 1, bar.y() + 1));
        return n;
    };
    const int withArrows = ink(bar.y(), bar.y() + 8);
    // With no items there is nothing out of view, so the second picture lacks the arrow while the
    // rest of the bar stays the same.
    Source.Clear();
    View->PaintBuffer();
    EXPECT_GT(withArrows, ink(View->BarRect().y(), View->BarRect().y() + 8)) << "the up arrow";
}

TEST_F(DayPlannerTest, rightToLeftMirrorsLanesAndTheLeadingStrip) {
    Make(2);
    View->setLayoutDirection(Qt::RightToLeft);
    Source.BeginUpdate();
    TSPPlanItem* a = Add("A", DayAt(0, 9), DayAt(0, 10));
    TSPPlanItem* b = Add("B", DayAt(0, 9), DayAt(0, 11));
    Source.EndUpdate();
    const TSPPlannerColumn* col = View->Columns().Items(0);
    // The lane width is the same as from left to right; only the side from which lanes are counted
    // changes.
    const int W = (col->Right() - col->Left() - 2) / 2;
    for (TSPPlanItem* item : {a, b}) {
        TSPDisplayItem* d = Timed(0, item);
        const QRect r = Place(d, 0, 0).Rect;
        // Lane 0 ends at the column's right edge and the gap moves to the left of a lane. A column
        // from 100 to 250 has W = 74: lane 0 covers 179 to 250 and lane 1 covers 105 to 176.
        const int right = col->Right() - W * d->SpanStart();
        EXPECT_EQ(r.x() + r.width(), right) << item->Title().toStdString();
        EXPECT_EQ(r.x(), right - W + 3) << item->Title().toStdString();
        const int y = r.y() + r.height() / 2;
        // The strip is 6 pixels wide here as well, counted from the right edge, where the item now
        // begins.
        EXPECT_EQ(View->GetItemHit(item, QPoint(r.x() + r.width() - 6, y)), ihSelect);
        EXPECT_EQ(View->GetItemHit(item, QPoint(r.x() + r.width() - 7, y)), ihContent);
        EXPECT_EQ(View->GetItemHit(item, QPoint(r.x() + 1, y)), ihContent) << "no strip on the left";
    }
    // The 5 pixels kept free for the status strip come off the right side.
    EXPECT_EQ(View->GetEditRect(a, 0, 18), Place(Timed(0, a), 0, 0).Rect.adjusted(2, 2, -2 - 5, -2));
    // The all-day handles swap sides: the start is on the right.
    TSPPlanItem* trip = Add("Trip", DayAt(-1, 0), DayAt(1, 0), true);
    // The trip began on the Sunday before the first column, so its start is cut off, and that cut
    // edge is the right one.
    const Placed p = Place(AllDay(trip), 0, -1);
    ASSERT_TRUE(p.Before);
    const int y = p.Rect.y() + p.Rect.height() / 2;
    EXPECT_EQ(View->GetItemHit(trip, QPoint(p.Rect.x() + p.Rect.width() - 1, y)), ihContent)
        << "the start side runs on before the first day";
    EXPECT_EQ(View->GetItemHit(trip, QPoint(p.Rect.x() + 1, y)), ihLeft) << "the end side is a handle";
}

TEST_F(DayPlannerTest, hourRowsGetFullLabelsAndFineScalesLargeHourNumbers) {
    // The ink of the time bar in the row of 10:00: "10:00" per row, or a large "10".
    auto inkWidth = [&](TSPTimeScale Scale) {
        // Builds a new view for each scale, so picture, bar and row positions are read from it
        // after the paint.
        Make(1, DayTestMonday, true);
        View->SetTimeScale(Scale);
        // Puts 8:00 at the top whatever the scale, so the row of 10:00 is in the picture.
        View->SetTopRow(View->RowsPerHour() * 8);
        View->PaintBuffer();
        const QImage& image = View->BackBuffer();
        const QRect bar = View->BarRect();
        const QRgb paper = image.pixel(bar.x() + 2, bar.y() + 2);
        // The whole hour from 10:00 to 11:00 is searched: one row at the hour scale, two at half
        // hours.
        const int top = RowY(10 * View->RowsPerHour()), bottom = top + RowH() * View->RowsPerHour() - 1;
        // The bounds start crossed over, so without ink the result is negative; a width above 0
        // proves that something was drawn.
        int left = bar.x() + bar.width(), right = bar.x();
        for (int y = top + 1; y < bottom - 1; ++y)
            for (int x = bar.x() + 2; x < bar.x() + bar.width() - 3; ++x)
                if (image.pixel(x, y) != paper && qGray(image.pixel(x, y)) < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int hourLabel = inkWidth(ts1Hour);
    const int largeNumber = inkWidth(ts30Minutes);
    EXPECT_GT(hourLabel, largeNumber) << "the hour rows carry \":00\"";
    EXPECT_GT(largeNumber, 0) << "fine rows carry the large number";
}

TEST_F(DayPlannerTest, aDropOnTheGridMovesTheItemToTheCellsTimeInWholeMilliseconds) {
    Make(5);
    TSPPlanItem* item = Add("Meeting", DayAt(2, 9, 30), DayAt(2, 10, 30));
    std::vector<std::pair<double, double>> saves;
    Source.OnItemSave = [&](QObject*, TSPPlanItem* Saved) {
        saves.push_back({Saved->StartTime().Value(), Saved->EndTime().Value()});
    };
    View->SetTopRow(16);
    const QRect r = Place(Timed(2, item), 2, 0).Rect;
    // A press and release inside the content selects the item, and the selection is what DragOver
    // and DragDrop then move.
    Mouse(QEvent::MouseButtonPress, QPoint(r.x() + 20, r.y() + 8));
    Mouse(QEvent::MouseButtonRelease, QPoint(r.x() + 20, r.y() + 8));
    ASSERT_EQ(View->SelectedCount(), 1);
    // Over Thursday's 14:00 row the item is shown where the drop would put it.
    const TSPPlannerColumn* thursday = View->Columns().Items(3);
    const QPoint target(thursday->Left() + 30, RowY(28) + RowH() / 2);
    bool accept = false;
    // The handlers are called directly, without a drag loop. The move has to come before the drop,
    // as it works out the offset and shows the preview.
    View->DragOver(View.get(), target.x(), target.y(), dsDragMove, accept);
    ASSERT_TRUE(accept);
    EXPECT_TRUE(Timed(3, item)) << "the preview";
    EXPECT_EQ(Timed(2, item), nullptr);
    View->DragDrop(View.get(), target.x(), target.y());
    ASSERT_EQ(saves.size(), 1u);
    // Compared in whole milliseconds because a day fraction such as 14/24 is not exact in a
    // double.
    EXPECT_EQ(std::llrint(saves[0].first * 86400000.0), std::llrint(DayAt(3, 14).Value() * 86400000.0));
    EXPECT_EQ(std::llrint(saves[0].second * 86400000.0), std::llrint(DayAt(3, 15).Value() * 86400000.0))
        << "the length is kept";
    ASSERT_TRUE(Timed(3, item));
    // Into the all-day strip: whole days.
    const QPoint strip(View->Columns().Items(4)->Left() + 30, View->SubHeaderRect().y() + 4);
    View->DragOver(View.get(), strip.x(), strip.y(), dsDragMove, accept);
    View->DragDrop(View.get(), strip.x(), strip.y());
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(std::llrint(saves[1].first * 86400000.0), std::llrint(DayAt(4, 14).Value() * 86400000.0))
        << "a strip cell moves by whole days and keeps the time";
}

TEST_F(DayPlannerTest, allDayCaptionsCarryTitleLinksLocationOrNotes) {
    Make(1);
    // Belongs to no source and is not shown: the caption is made from the item's own fields.
    TSPPlanItem item;
    struct Case {
        const char* Title;
        bool Links;
        const char* Location;
        const char* Notes;
        const char* Want;
    };
    // In these cases the notes come in only where there is no title, with the blanks around them
    // removed. The location stands in brackets, and a closing tag inside the title is taken out so
    // that the bold text does not end early.
    const std::vector<Case> cases = {
        {"Trip", false, "", "", "<b>Trip</b>"},
        {"Tr</b>ip", true, "", "", "<b>Trip</b> <font color=\"#000000\">⧉</font>"},
        {"Trip", false, "Rome", "n", "<b>Trip</b>; (Rome)"},
        {"", false, "", " Pack bags ", "Pack bags"},
        {"", false, "Rome", "Pack", "(Rome);  Pack"},
        {"", true, "", "Pack", "<font color=\"#000000\">⧉</font> Pack"},
    };
    for (const Case& c : cases) {
        item.SetTitle(c.Title);
        item.HasLinks = c.Links;
        item.SetLocation(c.Location);
        item.SetNotes(c.Notes);
        EXPECT_EQ(View->AllDayItemCaption(&item), QString::fromUtf8(c.Want)) << c.Title << "/" << c.Notes;
    }
}

TEST_F(DayPlannerTest, multiDayTimedItemsShowTheirTimesOrDatesAtBothEnds) {
    Make(3);
    const QFontMetrics fm(View->font());
    struct Case {
        const char* Name;
        TDateTime S, E;
        QString Left, Right;  // the texts drawn before and after the caption
    };
    // The items last 50, 50 and 74 hours, so though they are timed they go to the strip, where the
    // times have to be written out at the ends.
    const std::vector<Case> cases = {
        {"inside the days", DayAt(0, 10), DayAt(2, 12), "10:00", "12:00"},
        {"from before the first day", DayAt(-1, 10), DayAt(1, 12), QString("←"), "12:00"},
        {"past the last day", DayAt(1, 10), DayAt(4, 12), "10:00", QString("→")},
    };
    for (const Case& c : cases) {
        Source.Clear();
        TSPPlanItem* item = Add(c.Name, c.S, c.E);
        TSPDisplayItem* d = AllDay(item);
        ASSERT_TRUE(d) << c.Name;
        const Placed p = Place(d, 0, -1);
        // DrawRect is left by the paint and holds the room for the caption between the two end
        // texts.
        View->PaintBuffer();
        // Before the first day the start shows as an arrow and the date; past the last, the end likewise.
        int left = p.Rect.x() + 2 + 2 + fm.horizontalAdvance(c.Left) + 5;
        if (p.Before) left += fm.horizontalAdvance(FormatDateTime("d mmm", c.S)) + 5;
        // right() names the last pixel inside, one less than x + width, hence the extra 1.
        int right = p.Rect.x() + p.Rect.width() - 1 - 2 - 4 - fm.horizontalAdvance(c.Right) - 5;
        // The date is taken one millisecond before the end, so an item that ends at midnight would
        // name its last day and not the day after.
        if (p.After) right -= fm.horizontalAdvance(FormatDateTime("d mmm", c.E.Value() - 1.0 / 86400000)) + 5;
        EXPECT_EQ(item->DrawRect.left(), left) << c.Name;
        EXPECT_EQ(item->DrawRect.right(), right) << c.Name;
    }
    // Without times the ends carry nothing but the arrows.
    View->SetShowTimesMode(stmNone);
    Source.Clear();
    TSPPlanItem* item = Add("quiet", DayAt(0, 10), DayAt(2, 12));
    const Placed p = Place(AllDay(item), 0, -1);
    View->PaintBuffer();
    // Just the margins are left, 4 pixels on the left and 6 on the right.
    EXPECT_EQ(item->DrawRect.left(), p.Rect.x() + 2 + 2);
    EXPECT_EQ(item->DrawRect.right(), p.Rect.x() + p.Rect.width() - 1 - 2 - 4);
}

TEST_F(DayPlannerTest, withWorkingHoursOnlyItemsOutsideThemAreNeitherListedNorPainted) {
    Make(1, DayTestMonday, true);
    View->SetShowActiveTimeOnly(true);
    Source.BeginUpdate();
    TSPPlanItem* inside = Add("Inside", DayAt(0, 9), DayAt(0, 10));
    TSPPlanItem* evening = Add("Evening", DayAt(0, 19), DayAt(0, 20));
    // Starts inside the working hours and ends after them, so it is listed and cut at the last
    // row.
    TSPPlanItem* across = Add("Across", DayAt(0, 16), DayAt(0, 19));
    Source.EndUpdate();
    EXPECT_TRUE(Timed(0, inside));
    EXPECT_EQ(Timed(0, evening), nullptr) << "after the working hours";
    ASSERT_TRUE(Timed(0, across));
    const Placed p = Place(Timed(0, across), 0, 0);
    EXPECT_TRUE(p.After) << "runs past the last working row";
    // GetRowOffset of the row count is the height of all rows, so the item stops one pixel above
    // the grid's end.
    EXPECT_EQ(p.Rect.y() + p.Rect.height(), ContentTop() + View->GetRowOffset(View->RowCount()) - 1);
    View->PaintBuffer();
    EXPECT_FALSE(inside->DrawRect.isEmpty());
    EXPECT_FALSE(across->DrawRect.isEmpty());
    // DrawRect is set by painting, so an empty one shows that the evening item was left out of the
    // paint.
    EXPECT_TRUE(evening->DrawRect.isEmpty());
    // The rows count from the working start: 9:00 is the third row.
    EXPECT_EQ(Place(Timed(0, inside), 0, 0).Rect.y(), RowY(2));
}
