/*
 * Drives a small grid planner through synthetic Qt events and checks its geometry, selection,
 * scrolling, painting and handling of a changing source. The fixture owns a source and a view; a
 * test builds the view with a chosen number of columns and rows, sizes it so that cells have known
 * pixel positions, attaches the source where items are needed and then clicks, hovers or presses
 * keys at computed points. Events are sent synchronously, so the state can be checked on the next
 * line. Many steps build on the state left by the step before, so their order matters.
 */
#include "GridTestPlanner.h"

#include "core/utils/DesktopServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A Monday, so day offsets read as weekdays: 0 is Monday, 5 is Saturday, and -1 is the Sunday
// before. The weekday tests depend on this.
const TDateTime PlannerTestMonday = TDateTime::EncodeDate(2026, 3, 2);

// Day counts from the Monday and the time becomes a fraction of a day: PlannerAt(0, 10, 30) adds
// 630 / 1440 = 0.4375.
TDateTime PlannerAt(int Day, int Hour, int Minute = 0) {
    return PlannerTestMonday.Value() + Day + (Hour * 60 + Minute) / 1440.0;
}

// Builds a cell range from its two corners, left and top being the start cell and right and bottom
// the end cell. setCoords stores the four numbers as given, so a run may end above or to the left
// of its start, as in (1, 5) to (3, 2).
QRect Coords(int L, int T, int R, int B) {
    QRect r;
    r.setCoords(L, T, R, B);
    return r;
}

class BasePlannerTest : public ::testing::Test {
protected:
    // A fixed density makes the pixel numbers in the tests independent of the machine's screen.
    void SetUp() override { SetPixelsPerInch(96); }
    void TearDown() override {
        // The view goes first, so it is no longer alive when the density changes, and it is gone
        // before the source member is destroyed.
        View.reset();
        SetPixelsPerInch(0);
    }

    // Three day columns 100 pixels wide, 48 half-hour rows 10 pixels tall.
    void Make(int Days = 3, int Rows = 48, bool AutoSize = true) {
        View = std::make_unique<TGridTestPlanner>(Days, Rows, 1.0 / 48, PlannerTestMonday);
        View->SetAutoSizeRows(AutoSize);
        // Shown before it is measured; a child such as the scroll bar reports itself visible only
        // while its window is shown.
        View->show();
        SetContent(100 * Days, 10 * Rows);
    }
    // Sizes the widget so that the client (without the scroll bar) is W × H.
    void SetContent(int W, int H) {
        // Measures the difference between widget and client at a known size and then adds it to
        // the wanted size. If the client were 384 wide in a 400 wide widget, a content of 100
        // would need a widget of 116. Header, bars and footer lie inside the client, so a test
        // that sets them gets a smaller content than W × H.
        View->resize(400, 400);
        const QRect client = View->ClientRect();
        View->resize(W + View->width() - client.width(), H + View->height() - client.height());
    }
    TSPPlanItem* Add(const QString& Title, TDateTime S, TDateTime E) {
        return Source.AddItem({}, Title, {}, {}, S, E, false, false, clRed, bsBusy, 0, {});
    }
    // Sends the event straight to the view, so neither the real cursor nor the window's activation
    // matters. As in real Qt events, the released button is no longer among the held ones.
    void Mouse(QEvent::Type Type, Qt::MouseButton Button, QPoint Pt, Qt::KeyboardModifiers Mods = {}) {
        const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
        QMouseEvent event(Type, QPointF(Pt), View->mapToGlobal(QPointF(Pt)), Button, held, Mods);
        QApplication::sendEvent(View.get(), &event);
    }
    void Click(QPoint Pt, Qt::KeyboardModifiers Mods = {}, Qt::MouseButton Button = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, Button, Pt, Mods);
        Mouse(QEvent::MouseButtonRelease, Button, Pt, Mods);
    }
    // A move with no button held, so it cannot start or extend a drag; the drag test builds its
    // own event for that.
    void Hover(QPoint Pt) {
        QMouseEvent event(QEvent::MouseMove, QPointF(Pt), View->mapToGlobal(QPointF(Pt)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View.get(), &event);
    }
    void Key(int K, Qt::KeyboardModifiers Mods = {}) {
        QKeyEvent event(QEvent::KeyPress, K, Mods);
        QApplication::sendEvent(View.get(), &event);
    }
    // Titles in the order the view keeps its selection. The comparisons are order-sensitive.
    QStringList Selected() const {
        QStringList out;
        for (int i = 0; i < View->SelectedCount(); ++i)
            out << View->GetSelectedItems(i)->Title();
        return out;
    }
    // The centre of an item 9:00–10:00 style: column Day, row of the hour.
    static QPoint At(int Day, int Hour, int Minute = 15) {
        // Valid for the default grid of Make, where an hour is two rows of 10 pixels. At(0, 9) is
        // (50, 185): 9 * 20 = 180 plus 15 * 20 / 60 = 5, which lies in row 18.
        return QPoint(100 * Day + 50, Hour * 20 + Minute * 20 / 60);
    }

    TSPPlannerSource Source;
    std::unique_ptr<TGridTestPlanner> View;
};

} // namespace

TEST_F(BasePlannerTest, columnsAndAutoSizedRowsShareTheContentExactly) {
    Make(6, 3);
    SetContent(100, 100);
    std::vector<int> widths;
    for (int i = 0; i < View->Columns().Count(); ++i)
        widths.push_back(View->Columns().Items(i)->Right() - View->Columns().Items(i)->Left());
    // The widths agree with giving each column its share of what is left, halves rounded to even:
    // 100 / 6 gives 17, 83 / 5 gives 17, 66 / 4 = 16.5 gives 16, 50 / 3 gives 17, 33 / 2 = 16.5
    // gives 16, and 17 remain. They add up to exactly 100, so no gap is left at the right edge.
    EXPECT_EQ(widths, (std::vector<int>{17, 17, 16, 17, 16, 17}));
    EXPECT_EQ(View->Columns().Items(5)->Right(), View->ContentRect().x() + 100);
    // The same sharing for rows: 100 / 3 gives 33, 67 / 2 = 33.5 gives 34, and 33 remain.
    EXPECT_EQ(View->RowHeights(), (std::vector<int>{33, 34, 33}));
    EXPECT_EQ(View->RowTops(), (std::vector<int>{0, 33, 67}));
    const int top = View->ContentRect().y(), left = View->ContentRect().x();
    struct Probe {
        int X, Y, Col, Row;
    };
    // The points sit on a boundary and one pixel past it: 17 is still column 0 and 18 is column 1,
    // and likewise 33 and 34 for the rows. The last two points are the first and the last pixel of
    // the content.
    for (const Probe& p : std::vector<Probe>{{left + 17, top + 33, 0, 0},
                                             {left + 18, top + 34, 1, 1},
                                             {left, top, 0, 0},
                                             {left + 99, top + 99, 5, 2}}) {
        int col, row;
        QRect cell;
        View->GetCellAtPos(p.X, p.Y, col, row, cell);
        EXPECT_EQ(col, p.Col) << p.X << "," << p.Y << ": a shared boundary belongs to the left column";
        EXPECT_EQ(row, p.Row) << p.X << "," << p.Y << ": and to the upper row";
    }
    int col, row;
    View->GetCellAtPos(left - 1, top, col, row);
    EXPECT_EQ(col, -1);
    // Row -1 stands for the sub-header, so a point in neither area needs a different value, -2.
    EXPECT_EQ(row, -2) << "outside the content and the sub-header";
}

TEST_F(BasePlannerTest, selectionNormalisesAndRunsInFlowOrder) {
    Make(4, 10);
    // In vertical flow a run goes down a column and on to the next. From (1, 5) to (3, 2) it
    // covers column 1 from row 5, all of column 2, and column 3 down to row 2, so (2, 0) is in and
    // (1, 4) is not.
    View->SetSelection(Coords(3, 2, 1, 5));
    EXPECT_EQ(View->Selection(), Coords(1, 5, 3, 2)) << "the corners swapped";
    EXPECT_TRUE(View->IsCellSelected(2, 0)) << "column 2 lies wholly inside the run";
    EXPECT_FALSE(View->IsCellSelected(1, 4));
    View->SetSelectionFlow(sfHorizontal);
    View->SetSelection(Coords(3, 2, 1, 2));
    EXPECT_EQ(View->Selection(), Coords(1, 2, 3, 2)) << "one row: the columns swapped";
    // In horizontal flow the row decides which corner comes first. The run from (2, 1) to (0, 5)
    // covers row 1 from column 2 on, so (3, 1) is in and (1, 1) is not.
    View->SetSelection(Coords(0, 5, 2, 1));
    EXPECT_EQ(View->Selection(), Coords(2, 1, 0, 5));
    EXPECT_TRUE(View->IsCellSelected(3, 1));
    EXPECT_FALSE(View->IsCellSelected(1, 1));
}

TEST_F(BasePlannerTest, arrowKeysWrapInBothFlows) {
    Make(3, 6);
    View->SetSelectionFlow(sfHorizontal);
    View->SetSelection(Coords(0, 4, 0, 4));
    struct Step {
        TSPSelectionFlow Flow;
        int FromCol, FromRow, Key, Col, Row;
    };
    // With 3 columns and 6 rows, Left from (0, 4) in horizontal flow goes to the last cell of the
    // row above, (2, 3), and Up from (1, 0) in vertical flow goes to the bottom of the column
    // before, (0, 5). All six rows are visible, so a page key reaches the first or last row of its
    // column.
    const std::vector<Step> steps = {
        {sfHorizontal, 0, 4, Qt::Key_Left, 2, 3},
        {sfHorizontal, 2, 3, Qt::Key_Right, 0, 4},
        {sfHorizontal, 1, 0, Qt::Key_Up, 1, 0},    // no wrap up and down
        {sfVertical, 1, 0, Qt::Key_Up, 0, 5},
        {sfVertical, 0, 5, Qt::Key_Down, 1, 0},
        {sfVertical, 2, 5, Qt::Key_Down, 2, 5},    // nothing after the last cell
        {sfVertical, 2, 3, Qt::Key_Home, 0, 0},
        {sfVertical, 0, 0, Qt::Key_End, 2, 5},
        {sfVertical, 1, 4, Qt::Key_PageUp, 1, 0},
        {sfVertical, 1, 0, Qt::Key_PageDown, 1, 5},
    };
    for (const Step& s : steps) {
        View->SetSelectionFlow(s.Flow);
        // Start each step from its own cell through a press on it.
        Click(QPoint(100 * s.FromCol + 50, 10 * s.FromRow + 5));
        ASSERT_EQ(View->FocusCol(), s.FromCol);
        ASSERT_EQ(View->FocusRow(), s.FromRow);
        Key(s.Key);
        EXPECT_EQ(View->FocusCol(), s.Col) << s.Key << " from " << s.FromCol << "," << s.FromRow;
        EXPECT_EQ(View->FocusRow(), s.Row) << s.Key << " from " << s.FromCol << "," << s.FromRow;
    }
    // The last step left the focus and the anchor at (1, 5). Shift+Left moves the focus to (0, 5)
    // while the anchor stays in column 1, and the selection is stored in flow order, from column 0
    // to column 1.
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(View->StartSelectCol(), 1) << "Shift extends from the anchor";
    EXPECT_EQ(View->FocusCol(), 0);
    EXPECT_EQ(View->Selection(), Coords(0, 5, 1, 5));
}

TEST_F(BasePlannerTest, visibleDaysCountOnlyShownWeekdays) {
    Make(7, 4);
    // Bit 0 is Monday, so 31 = 1 + 2 + 4 + 8 + 16 shows Monday to Friday, and the seven days
    // shrink to five columns.
    View->SetVisibleDaysProperty(31);
    EXPECT_EQ(View->Columns().Count(), 5);
    EXPECT_EQ(View->RealToVisible(PlannerTestMonday, 5), -1) << "Saturday is hidden";
    EXPECT_EQ(View->VisibleToReal(PlannerTestMonday, 5), 7) << "the next Monday";
    // Day 8 is the Tuesday of the next week: five shown days in the first week plus one gives
    // index 6.
    EXPECT_EQ(View->RealToVisible(PlannerTestMonday, 8), 6);
    EXPECT_EQ(View->RealToVisible(PlannerTestMonday, -3), -1) << "the Friday before";
    // A hidden day before the start answers 1 rather than -1, because on that side -1 is a real
    // index, that of the Friday before. After the start it is the other way round and -1 marks a
    // hidden day.
    EXPECT_EQ(View->RealToVisible(PlannerTestMonday, -1), 1) << "Sunday, hidden, before the start";
    EXPECT_EQ(View->VisibleToReal(PlannerTestMonday, -1), -3);
    View->SetWorkDays(31);
    EXPECT_TRUE(View->IsHolidayDate(PlannerAt(5, 0)));
    // The handler overrides the work days by writing the result itself. Here only Wednesday, ISO
    // day 3, is a holiday, so offset 2 is one and offset 1 is not.
    View->OnIsHolidayDate = [](QObject*, TDateTime D, bool& Holiday) { Holiday = D.ISODayOfWeek() == 3; };
    EXPECT_TRUE(View->IsHolidayDate(PlannerAt(2, 0)));
    EXPECT_FALSE(View->IsHolidayDate(PlannerAt(1, 0)));
}

TEST_F(BasePlannerTest, topRowClampsAndTheScrollBarFollowsTheRows) {
    Make(2, 48, false);
    SetContent(200, 100);
    auto* bar = View->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // Read from the view rather than assumed, since the height of fixed rows is the view's own.
    // The limits below follow from it: with 5 visible rows the last top row would be 43, a single
    // step back gives 42 and a page back from there 37.
    const int visible = View->VisibleRowCount();
    ASSERT_GT(View->GetRowsHeight(), View->ContentRect().height());
    View->SetTopRow(-5);
    EXPECT_EQ(View->TopRow(), 0);
    View->SetTopRow(1000);
    EXPECT_EQ(View->TopRow(), 48 - visible);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 48 - visible);
    EXPECT_EQ(bar->pageStep(), visible);
    EXPECT_EQ(bar->value(), View->TopRow());
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(View->TopRow(), 48 - visible - 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(View->TopRow(), std::max(0, 48 - 2 * visible - 1));
    // An angle of -120 is one wheel notch towards the user. It moves the top row by the system's
    // number of wheel lines, but not past the last allowed top row.
    QWheelEvent down(QPointF(10, 10), View->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    const int before = View->TopRow();
    QApplication::sendEvent(View.get(), &down);
    EXPECT_EQ(View->TopRow(), std::min(48 - visible, before + QApplication::wheelScrollLines()));
    View->SetAutoSizeRows(true);
    EXPECT_EQ(View->TopRow(), 0) << "the rows fit now";
    EXPECT_FALSE(bar->isEnabled());
    View->SetTopRow(1000);
    EXPECT_EQ(View->TopRow(), 0);
}

TEST_F(BasePlannerTest, areaRectanglesInBothDirectionsAndDensities) {
    struct Case {
        double PPI;
        bool RightToLeft, BothSides;
    };
    for (const Case& c : std::vector<Case>{{96, false, false}, {96, true, false}, {96, false, true},
                                           {144, false, false}, {144, true, false}, {144, true, true}}) {
        SetPixelsPerInch(c.PPI);
        Make(2, 4);
        View->setLayoutDirection(c.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        View->SetBarOnBothSides(c.BothSides);
        View->SetHeaderRows(-20);
        View->SetSubHeaderRows(-10);
        View->SetBarCols(-50);
        View->SetFooterRows(-30);
        // Negative sizes are pixels at 96 dpi and grow with the density: at 144 dpi the factor is
        // 1.5, so the header is 30 pixels, the sub-header 15, the bar 75 and the footer 45.
        const double s = c.PPI / 96;
        const int HH = int(20 * s), SH = int(10 * s), BW = int(50 * s), FH = int(30 * s);
        const QRect client = View->ClientRect();
        const int cL = client.x(), cR = client.x() + client.width(), cB = client.y() + client.height();
        // Takes edges with an exclusive right and bottom, unlike Coords, whose corners are
        // inclusive.
        auto R = [](int L, int T, int Ri, int B) { return QRect(L, T, Ri - L, B - T); };
        // The header, sub-header and content give way to a bar at the left when reading left to
        // right or with bars on both sides, and to one at the right when reading right to left or
        // with both. The footer runs below the bars and keeps the full client width.
        const int hL = (!c.RightToLeft || c.BothSides) ? cL + BW : cL;
        const int hR = (c.RightToLeft || c.BothSides) ? cR - BW : cR;
        const QString name = QStringLiteral("%1 dpi%2%3").arg(c.PPI).arg(c.RightToLeft ? " rtl" : "").arg(c.BothSides ? " both" : "");
        EXPECT_EQ(View->HeaderRect(), R(hL, 0, hR, HH)) << name.toStdString();
        EXPECT_EQ(View->SubHeaderRect(), R(hL, HH, hR, HH + SH)) << name.toStdString();
        EXPECT_EQ(View->ContentRect(), R(hL, HH + SH, hR, cB - FH)) << name.toStdString();
        EXPECT_EQ(View->FooterRect(), R(cL, cB - FH, cR, cB)) << name.toStdString();
        const QRect corner = c.RightToLeft ? R(cR - BW, 0, cR, HH + SH) : R(cL, 0, cL + BW, HH + SH);
        EXPECT_EQ(View->HeaderCornerRect(), corner) << name.toStdString();
        EXPECT_EQ(View->BarRect(), R(corner.x(), HH + SH, corner.x() + BW, cB - FH)) << name.toStdString();
        if (c.BothSides) {
            // The second bar and its corner mirror the first: at the right normally, at the left
            // when reading right to left.
            const QRect corner2 = c.RightToLeft ? R(cL, 0, cL + BW, HH + SH) : R(cR - BW, 0, cR, HH + SH);
            EXPECT_EQ(View->HeaderCornerRect2(), corner2) << name.toStdString();
            EXPECT_EQ(View->BarRect2(), R(corner2.x(), HH + SH, corner2.x() + BW, cB - FH)) << name.toStdString();
        } else {
            EXPECT_TRUE(View->HeaderCornerRect2().isEmpty());
            EXPECT_TRUE(View->BarRect2().isEmpty());
        }
        const TSPPlannerColumn* first = View->Columns().Items(0);
        if (c.RightToLeft)
            EXPECT_EQ(first->Right(), hR) << "the first column at the right";
        else
            EXPECT_EQ(first->Left(), hL);
        EXPECT_EQ(View->IsValidCell(0, -1), true) << "a sub-header row exists";
        View->SetSubHeaderRows(0);
        EXPECT_FALSE(View->IsValidCell(0, -1));
    }
}

TEST_F(BasePlannerTest, theMoreMarkKeepsItsPixelSizeAtEveryDensity) {
    SetPixelsPerInch(144);
    Make(2, 4);
    TSPDisplayItems list;
    TSPPlanItem item;
    TSPDisplayItem* a = list.Add(&item);
    // Two display items of the same plan item. A mark counts display items, so both are kept in
    // it.
    TSPDisplayItem* b = list.Add(&item);
    EXPECT_TRUE(View->AddToMoreRect(QRect(10, 20, 100, 50), PlannerAt(0, 0), a));
    EXPECT_FALSE(View->AddToMoreRect(QRect(10, 20, 100, 50), PlannerAt(0, 0), a)) << "once";
    // The smaller cell shares its top left corner with the first, so the item joins that mark, and
    // the mark keeps the rectangle it got from the first cell.
    EXPECT_TRUE(View->AddToMoreRect(QRect(10, 20, 90, 40), PlannerAt(0, 0), b)) << "same corner, same mark";
    ASSERT_EQ(View->MoreRects().size(), 1u);
    // The mark is 15 × 9 and sits in the cell's lower left corner: the cell ends at 20 + 50 = 70,
    // and 70 - 9 = 61.
    EXPECT_EQ(View->MoreRects()[0]->Rect, QRect(10, 61, 15, 9));
    EXPECT_EQ(View->MoreRects()[0]->MoreItems().size(), 2u);
    EXPECT_TRUE(View->IsInMoreRect(b));
    EXPECT_EQ(View->MoreRect(12, 65), View->MoreRects()[0].get());
    EXPECT_EQ(View->MoreRect(30, 65), nullptr);
    View->setLayoutDirection(Qt::RightToLeft);
    View->AddToMoreRect(QRect(200, 20, 100, 50), PlannerAt(1, 0), a);
    // Right to left the mark moves to the lower right corner: 200 + 100 - 15 = 285.
    EXPECT_EQ(View->MoreRects()[1]->Rect, QRect(285, 61, 15, 9));
    // Marks point to display items, so a rebuild of the lists has to drop them.
    View->DisplayItemsRebuilt();
    EXPECT_TRUE(View->MoreRects().empty());
    EXPECT_FALSE(View->IsInMoreRect(a));
}

TEST_F(BasePlannerTest, pressingItemsSelectsByTheModifiers) {
    Make();
    Add("A", PlannerAt(0, 9), PlannerAt(0, 10));
    Add("B", PlannerAt(0, 11), PlannerAt(0, 12));
    Add("C", PlannerAt(0, 13), PlannerAt(0, 14));
    Add("D", PlannerAt(1, 9), PlannerAt(1, 10));
    Add("E", PlannerAt(0, 10), PlannerAt(0, 10, 30));
    View->SetSource(&Source);
    int downs = 0;
    View->OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    struct Press {
        const char* What;
        QPoint Pt;
        Qt::KeyboardModifiers Mods;
        Qt::MouseButton Button;
        QStringList Want;
    };
    // Each press starts from the selection the one before left. The Shift range runs from A, the
    // last item clicked even though Ctrl had just deselected it, to C. It takes in E, which was
    // added last but lies between them in time, and leaves out D on the next day.
    const std::vector<Press> presses = {
        {"plain", At(0, 9), {}, Qt::LeftButton, {"A"}},
        {"ctrl adds", At(0, 11), Qt::ControlModifier, Qt::LeftButton, {"A", "B"}},
        {"ctrl toggles off", At(0, 9), Qt::ControlModifier, Qt::LeftButton, {"B"}},
        {"shift: the source items between, in source order", At(0, 13), Qt::ShiftModifier, Qt::LeftButton,
         {"A", "B", "C", "E"}},
        {"a right click keeps the selection", At(0, 11), {}, Qt::RightButton, {"A", "B", "C", "E"}},
        {"a right click elsewhere selects that item", At(1, 9), {}, Qt::RightButton, {"D"}},
        {"an empty cell empties it", At(2, 9), {}, Qt::LeftButton, {}},
    };
    for (const Press& p : presses) {
        Click(p.Pt, p.Mods, p.Button);
        EXPECT_EQ(Selected(), p.Want) << p.What;
    }
    EXPECT_EQ(downs, int(presses.size()));
    EXPECT_EQ(View->FocusCol(), 2);
    // Pressing empty space moves the focus there too: 9:00 is half-hour row 18.
    EXPECT_EQ(View->FocusRow(), 18);

    struct Hit {
        TSPItemHit Hit;
        bool RightToLeft, Allow;
        TSPItemResize Want;
    };
    // Left and right edges swap their meaning with the reading direction, top and bottom do not.
    // With resizing off the hit is still reported but starts no resize.
    for (const Hit& h : std::vector<Hit>{{ihTop, false, true, irStart},
                                         {ihBottom, false, true, irEnd},
                                         {ihLeft, false, true, irStart},
                                         {ihLeft, true, true, irEnd},
                                         {ihRight, false, true, irEnd},
                                         {ihRight, true, true, irStart},
                                         {ihContent, false, true, irNone},
                                         {ihBottom, false, false, irNone}}) {
        View->setLayoutDirection(h.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        View->ForcedHit = h.Hit;
        View->SetAllowResize(h.Allow);
        // Right to left the first of the three columns lies at the right, from 200 to 300, so its
        // centre is 250.
        const int x = h.RightToLeft ? 250 : 50;
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(x, At(0, 9).y()));
        EXPECT_EQ(View->ItemResize(), h.Want) << h.Hit << " rtl " << h.RightToLeft;
        EXPECT_EQ(View->ItemHit(), h.Hit);
        // Ends the press, so the next case starts without a resize in progress.
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(x, At(0, 9).y()));
    }
}

TEST_F(BasePlannerTest, theCornerButtonTakesThePressAndTheRelease) {
    Make();
    TSPPlanItem* a = Add("A", PlannerAt(0, 9), PlannerAt(0, 10));
    View->SetSource(&Source);
    // The item fills column 0 from y 180 to 200. The point (85, 185) falls on the button, while
    // (30, 185) is on the same item beside it.
    a->CornerButtonRect = QRect(80, 182, 10, 10);
    QStringList log;
    View->OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { log << "down"; };
    View->OnMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { log << "up"; };
    View->OnClick = [&](QObject*) { log << "click"; };
    View->OnCornerButtonClick = [&](QObject*, TSPPlanItem* Item) { log << "corner:" + Item->Title(); };
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(85, 185));
    EXPECT_TRUE(View->CornerButtonPressed());
    EXPECT_EQ(View->SelectedCount(), 0);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(85, 185));
    EXPECT_FALSE(View->CornerButtonPressed());
    // A press on the button reaches neither the mouse handlers nor the selection; the release
    // reports the button click alone.
    EXPECT_EQ(log, (QStringList{"corner:A"}));
    log.clear();
    Click(QPoint(30, 185));
    EXPECT_EQ(log, (QStringList{"down", "click", "up"})) << "the click comes before OnMouseUp";
    log.clear();
    View->OnDblClick = [&](QObject*) { log << "dblclick"; };
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(30, 185));
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(30, 185));
    Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(30, 185));
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(30, 185));
    // The second press of a double click arrives as its own event type. It reports the double
    // click before the mouse down, and its release gives an up without another click.
    EXPECT_EQ(log, (QStringList{"down", "click", "up", "dblclick", "down", "up"}));
}

TEST_F(BasePlannerTest, hoverRepaintsOnlyWhenTheItemUnderTheMouseChanges) {
    Make();
    TSPPlanItem* a = Add("A", PlannerAt(0, 9), PlannerAt(0, 10));
    View->SetSource(&Source);
    // Building the view and attaching the source may already have counted repaints.
    View->Invalidations = 0;
    Hover(At(0, 9));
    EXPECT_EQ(View->ItemUnderMouse(), a);
    EXPECT_NE(View->DisplayItemUnderMouse(), nullptr);
    EXPECT_EQ(View->Invalidations, 1);
    Hover(At(0, 9, 30));
    EXPECT_EQ(View->Invalidations, 1) << "the same item";
    a->CornerButtonRect = QRect(80, 182, 10, 10);
    // The point is (50, 193), outside the button's rectangle, and the item is unchanged. Having a
    // corner button is enough for the move to repaint.
    Hover(At(0, 9, 40));
    EXPECT_EQ(View->Invalidations, 2) << "a corner button shows its hover state";
    Hover(At(2, 9));
    EXPECT_EQ(View->ItemUnderMouse(), nullptr);
    EXPECT_EQ(View->Invalidations, 3);
    // Dragging over empty cells selects them from the anchor.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(150, 5));
    // A move carries no button of its own but lists the left one as held, which makes it a drag.
    // From (150, 5) to (250, 25) it spans the cells (1, 0) to (2, 2).
    QMouseEvent drag(QEvent::MouseMove, QPointF(250, 25), View->mapToGlobal(QPointF(250, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View.get(), &drag);
    EXPECT_EQ(View->Selection(), Coords(1, 0, 2, 2));
}

TEST_F(BasePlannerTest, aCollapsedPaneWithAutoSizedRowsDoesNotDivideByZero) {
    Make(2, 6);
    View->SetHeaderRows(-50);
    // A client 30 pixels high under a 50 pixel header leaves the content a height of -20, from
    // which the row heights come out as 0.
    SetContent(200, 30);
    ASSERT_LT(View->ContentRect().height(), 0);
    EXPECT_EQ(View->RowHeights()[0], 0);
    EXPECT_EQ(View->VisibleRowCount(), 6) << "a zero row height counts as all rows visible";
    View->SetSelection(Coords(0, 4, 1, 5));
    EXPECT_EQ(View->Selection(), Coords(0, 4, 1, 5));
    View->SetTopRow(1000);
    EXPECT_EQ(View->TopRow(), 0);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_Down);
    // Fits Page Down stopping at the last row of column 0 and Down then wrapping to the top of
    // column 1, so the keys work without any row height.
    EXPECT_EQ(View->FocusRow(), 0);
    EXPECT_EQ(View->FocusCol(), 1);
    View->SetAutoSizeRows(false);
    View->SetTopRow(1000);
    // At least one row counts as visible, which gives 6 - 1 = 5 as the last top row.
    EXPECT_EQ(View->TopRow(), 5) << "fixed rows in no height: the last row stays a row";
    Key(Qt::Key_PageUp);
    EXPECT_EQ(View->FocusRow(), 0);
}

TEST_F(BasePlannerTest, aRefilledSourceLeavesNoReferenceToFreedItems) {
    Make();
    Add("A", PlannerAt(0, 9), PlannerAt(0, 10));
    Add("D", PlannerAt(1, 9), PlannerAt(1, 10));
    View->SetSource(&Source);
    View->OnMoreRectClicked = [](TSPMoreRect*) {};
    // Fills the references a view can hold to items: the selection and last clicked item here, the
    // hovered item and its display item next, and a mark below.
    Click(At(0, 9));
    Hover(At(1, 9));
    ASSERT_NE(View->ItemUnderMouse(), nullptr);
    ASSERT_NE(View->LastClickedItem(), nullptr);
    ASSERT_NE(View->DisplayItemUnderMouse(), nullptr);
    View->AddToMoreRect(QRect(0, 0, 100, 40), PlannerAt(0, 0), View->DisplayItemUnderMouse());
    // The host refills after a save: every old item is freed.
    Source.BeginUpdate();
    // Frees the items while the view still refers to them; the view has to let go of them by the
    // end of the update.
    Source.Clear();
    Add("A2", PlannerAt(0, 9), PlannerAt(0, 10));
    Source.EndUpdate();
    EXPECT_EQ(View->ItemUnderMouse(), nullptr);
    EXPECT_EQ(View->LastClickedItem(), nullptr);
    EXPECT_EQ(View->DisplayItemUnderMouse(), nullptr);
    EXPECT_TRUE(View->MoreRects().empty());
    EXPECT_EQ(View->SelectedCount(), 0);
    // What used to read the freed items: a Shift click, a release, a hover.
    Click(At(0, 9), Qt::ShiftModifier);
    // With no last clicked item left to extend from, a Shift click selects just the pressed item.
    EXPECT_EQ(Selected(), (QStringList{"A2"}));
    // Nothing is compared after these two events; they exercise the paths that would touch a stale
    // item.
    Hover(At(1, 9));
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, At(1, 9));
}

TEST_F(BasePlannerTest, visibleDaysWithoutAWeekdayBitAreIgnored) {
    Make(7, 4);
    // 128 has none of the seven weekday bits, so nothing would be shown; the value is refused and
    // all days, 127, stay.
    View->SetVisibleDaysProperty(128);
    EXPECT_EQ(View->VisibleDays(), 127);
    EXPECT_EQ(View->VisibleToReal(PlannerTestMonday, 3), 3);
    View->SetVisibleDaysProperty(128 | 4);
    EXPECT_EQ(View->VisibleDays(), 4) << "the low seven bits are kept";
    EXPECT_EQ(View->Columns().Count(), 1);
    // With Wednesdays alone, index 0 is offset 2 and index 1 is a week later, offset 9.
    EXPECT_EQ(View->VisibleToReal(PlannerTestMonday, 1), 9);
    View->SetVisibleDaysProperty(0);
    EXPECT_EQ(View->VisibleDays(), 4);
}

TEST_F(BasePlannerTest, aDestroyedSourceLeavesItsViewsWithoutSourceOrSelection) {
    Make();
    // Held apart from the fixture's source so that it can be destroyed while both views are still
    // attached.
    auto source = std::make_unique<TSPPlannerSource>();
    source->AddItem({}, "A", {}, {}, PlannerAt(0, 9), PlannerAt(0, 10), false, false, clRed, bsBusy, 0, {});
    View->SetSource(source.get());
    TGridTestPlanner other(3, 4, 1.0 / 48, PlannerTestMonday);
    other.SetSource(source.get());
    Click(At(0, 9));
    ASSERT_EQ(View->SelectedCount(), 1);
    source.reset();
    EXPECT_EQ(View->Source(), nullptr);
    EXPECT_EQ(View->SelectedCount(), 0);
    EXPECT_EQ(View->LastClickedItem(), nullptr);
    EXPECT_EQ(other.Source(), nullptr);
    EXPECT_EQ(View->Link()->Sender(), nullptr);
    // A view that lost its source can take another, and detaching it by hand removes its link from
    // that source.
    View->SetSource(&Source);
    EXPECT_EQ(View->Link()->Sender(), &Source);
    View->SetSource(nullptr);
    EXPECT_FALSE(Source.HasLink(View->Link()));
}

TEST_F(BasePlannerTest, aRequestDuringTheViewsOwnRequestIsSkipped) {
    Make();
    View->SetSource(&Source);
    int requests = 0;
    // Refilling from inside the request changes the source, which rebuilds the view, and OnRebuilt
    // then requests again. Unless the nested request is skipped, this would recurse without end;
    // the counter must therefore stay at 1.
    Source.OnRequestItems = [&](QObject*, TDateTime S, TDateTime) {
        ++requests;
        // A host that refills on every request.
        Source.BeginUpdate();
        Source.Clear();
        Add("A", S, S.Value() + 1.0 / 24);
        Source.EndUpdate();
    };
    View->OnRebuilt = [&] { View->RequestSourceItems(PlannerAt(0, 9), PlannerAt(3, 0)); };
    const int before = View->Rebuilds;
    View->RequestSourceItems(PlannerAt(0, 9), PlannerAt(3, 0));
    EXPECT_EQ(requests, 1);
    EXPECT_GT(View->Rebuilds, before) << "the change still rebuilds";
    EXPECT_EQ(View->Lists()[0]->Count(), 1);
    // The test body's counter is gone once the test returns, so a rebuild during teardown must not
    // lead to another request.
    View->OnRebuilt = nullptr;
}

TEST_F(BasePlannerTest, paintsTheAreasIntoTheBackBuffer) {
    Make(2, 4);
    View->SetHeaderRows(-20);
    View->SetBarCols(-30);
    // TColor holds blue, green and red from the high byte to the low one, so 0x00FFFF is full
    // green and red without blue: yellow.
    View->Columns().Items(1)->SetBackColor(0x00FFFF);
    View->PaintBuffer();
    const QImage& buffer = View->BackBuffer();
    ASSERT_FALSE(buffer.isNull());
    const QRect col = View->ContentRect();
    const QColor yellow = buffer.pixelColor(View->Columns().Items(1)->Left() + 10, col.y() + 10);
    EXPECT_EQ(yellow, QColor(255, 255, 0)) << "a column's own background";
    EXPECT_EQ(TColor(View->FocusCol()), 0);
}

TEST_F(BasePlannerTest, paintsTheAreasInTheirOrderAndAsksTheHostForMarksAndItems) {
    Make(2, 4);
    View->SetBarCols(-30);
    View->PaintBuffer();
    EXPECT_EQ(View->PaintLog, (QStringList{"header", "subheader", "leftcorner", "leftbar", "footer", "content"}));
    View->PaintLog.clear();
    View->SetBarOnBothSides(true);
    View->PaintBuffer();
    EXPECT_EQ(View->PaintLog, (QStringList{"header", "subheader", "leftcorner", "rightcorner", "leftbar", "rightbar",
                                           "footer", "content"}));
    TSPDisplayItems list;
    TSPPlanItem item;
    std::vector<double> counts;
    // The number of hidden items travels in a date-time parameter, so its value is a plain count.
    // Both items share a cell, hence a single call with 2.
    View->OnDrawMoreRect = [&](QObject*, TDateTime Count, QPainter&, QRect& R, QRect&) {
        counts.push_back(Count.Value());
        EXPECT_EQ(R, QRect(0, 0, 100, 40)) << "the whole cell when the host draws the mark";
    };
    View->AddToMoreRect(QRect(0, 0, 100, 40), PlannerAt(0, 0), list.Add(&item));
    View->AddToMoreRect(QRect(0, 0, 100, 40), PlannerAt(0, 0), list.Add(&item));
    View->PaintBuffer();
    EXPECT_EQ(counts, (std::vector<double>{2})) << "the number of hidden items";

    View->AddWeatherIcon(QRect(5, 5, 10, 10), PlannerAt(1, 0));
    EXPECT_EQ(View->DateOfWeatherIcon(QPoint(7, 7)).Value(), PlannerAt(1, 0).Value());
    // A zero date means that no icon lies at the point.
    EXPECT_EQ(View->DateOfWeatherIcon(QPoint(20, 7)).Value(), 0);
    View->ClearWeatherIcons();
    EXPECT_TRUE(View->WeatherIconRects().empty());

    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    EXPECT_FALSE(View->DoDrawItem(&item, p, QRect(), false, false, false, false, QRect())) << "no handler";
    // Drawn is already true when the handler is called, so one that leaves it alone reports the
    // item as drawn. Without a handler the answer is false.
    View->OnDrawItem = [](QObject*, TSPPlanItem*, QPainter&, const QRect&, bool, bool, bool, bool, const QRect&,
                          bool& Drawn) { EXPECT_TRUE(Drawn) << "preset"; };
    EXPECT_TRUE(View->DoDrawItem(&item, p, QRect(), false, false, false, false, QRect()));
}
