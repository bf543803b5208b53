// The shared gestures on a small grid view: resizing with quarter-hour
// snapping, drag and drop within and between views, the slow click and the
// in-place editor (the program's rich-text field), and typing a new item.

#include "GridTestPlanner.h"

#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "modules/frames/TagEditFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// 2 March 2026 is a Monday, so day offset 1 is Tuesday and 2 is Wednesday. A three-column test
// view starts here, which makes the column index equal to the day offset used in the expectations.
const TDateTime GesturesTestMonday = TDateTime::EncodeDate(2026, 3, 2);

// A date is a count of days with the time as its fraction: GesturesAt(0, 9, 30) adds 570 / 1440 to
// the Monday. Such fractions are rarely exact in binary, so the tests compare through GesturesMsOf
// instead of comparing the doubles.
TDateTime GesturesAt(int Day, int Hour, int Minute = 0) {
    return GesturesTestMonday.Value() + Day + (Hour * 60 + Minute) / 1440.0;
}
// Milliseconds since the test Monday: the views write whole milliseconds.
qint64 GesturesMsOf(TDateTime Value) {
    // Rounding to the nearest millisecond removes the floating-point residue, so equality checks
    // are exact. 9:30 on the Monday becomes 34200000 whichever way the date was computed.
    return std::llrint((Value.Value() - GesturesTestMonday.Value()) * TDateTime::MSecsPerDay);
}
// The expected side is built in integers alone, so it carries no rounding of its own. Minutes may
// run past 59: GesturesMs(0, 0, 810) is 13:30, or 48600000.
qint64 GesturesMs(int Day, int Hour, int Minute = 0) {
    return ((qint64(Day) * 24 + Hour) * 60 + Minute) * 60000;
}

// The grid view with an all-day strip, one resource per column, an edit
// rectangle over the item, and a drag that runs the test's steps.
class TGestureTestPlanner : public TGridTestPlanner {
public:
    using TGridTestPlanner::TGridTestPlanner;
    // Holds the steps a user would make while the drag is running. It runs inside ExecDrag, so it
    // may capture the test's locals by reference; when it is empty the drag is merely counted.
    std::function<void()> OnExec;
    int Drags = 0;

    // Row -1 stands for the all-day strip, whose cell covers the column's whole day from midnight
    // to midnight. The base class handles the timed rows.
    void GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) override {
        if (ARow == -1) {
            StartTime = StartDate().Value() + VisibleToReal(ACol);
            EndTime = StartTime.Value() + 1;
            return;
        }
        TGridTestPlanner::GetCellTimes(ACol, ARow, StartTime, EndTime);
    }
    // The resource depends on the column alone. Without resources, or past the last one, a cell
    // has none, so the tests that add no names get nullptr throughout.
    TSPPlannerResource* GetResourceAt(int ACol, int) override {
        return ACol >= 0 && ACol < Resources().Count() ? Resources().Items(ACol) : nullptr;
    }
    // The editor lies one pixel inside the item's rectangle on each side. The two flags are
    // required by GetItemRectAt and play no part here.
    QRect GetEditRect(TSPPlanItem* Item, int ACol, int ARow) override {
        QRect r;
        bool before, after;
        GetItemRectAt(Item, ACol, ARow, r, before, after);
        return r.adjusted(1, 1, -1, -1);
    }

protected:
    // Replaces the blocking drag loop of QDrag, which would wait for a real pointer. OnExec plays
    // the hovering and the drop synchronously, so everything is finished when the move event that
    // started the drag returns.
    Qt::DropAction ExecDrag(QDrag*) override {
        ++Drags;
        if (OnExec) OnExec();
        return Qt::MoveAction;
    }
};

class PlannerGesturesTest : public ::testing::Test {
protected:
    // A fixed 96 DPI keeps the pixel distances in the tests the same on any screen. The factory
    // supplies the editor frame that the in-place editing tests reach through View->Editor.
    void SetUp() override {
        SetPixelsPerInch(96);
        TTagEditFrame::InstallFactory();
    }
    // The views go first, while the editor factory and the fixed DPI they were built with are
    // still in place. Both settings are global, so they must not stay behind for the next test.
    void TearDown() override {
        Other.reset();
        View.reset();
        SetTagEditFrameFactory(nullptr);
        SetPixelsPerInch(0);
    }

    // Days columns 100 pixels wide; rows of RowHeight pixels, SlotMinutes each.
    std::unique_ptr<TGestureTestPlanner> MakeView(TSPCustomSource& From, int SlotMinutes, int Days = 3,
                                                  bool AllDayStrip = false, int RowHeight = 40) {
        // A whole day is laid out: 60-minute slots give 24 rows, 10-minute slots 144. A row number
        // is therefore minutes after midnight divided by the slot, so 9:00 is row 9, 18 or 54.
        const int rows = 1440 / SlotMinutes;
        auto view = std::make_unique<TGestureTestPlanner>(Days, rows, SlotMinutes / 1440.0, GesturesTestMonday);
        view->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        if (AllDayStrip) view->SetSubHeaderRows(1);
        view->SetAutoSizeRows(true);
        view->show();
        view->resize(400, 400);
        const QRect client = view->ClientRect();
        // The first size serves to measure what borders and the strip take away from the rows.
        // Adding that to RowHeight * rows makes the automatic row height come out at RowHeight,
        // for example 24 * 40 = 960 pixels for hour cells. The strip must be switched on before
        // this, or its height would be missing.
        const int chrome = view->height() - client.height() + view->SubHeaderHeight();
        view->resize(100 * Days + view->width() - client.width(), RowHeight * rows + chrome);
        view->SetSource(&From);
        return view;
    }
    // The new view is built and connected before the assignment destroys the old one. The counters
    // keep their values, so a test that calls this in a loop resets those it checks.
    void Make(int SlotMinutes, int Days = 3, bool AllDayStrip = false) {
        View = MakeView(Source, SlotMinutes, Days, AllDayStrip);
        Watch(Source);
    }
    void Activate(QWidget* W) {
        W->show();
        QApplication::setActiveWindow(W->window());
        // The editor tests depend on keyboard focus, which needs an active window. A failed
        // assertion here returns from this helper alone, so the calling test continues with the
        // failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(W->window()));
    }
    // Records the item as it was at the moment of storing. The values are copied before OnSave
    // runs because that hook may free the item. Installing the handlers replaces those the source
    // had before.
    void Watch(TSPCustomSource& S) {
        S.OnItemSave = [this](QObject*, TSPPlanItem* Item) {
            ++Saves;
            SavedStart = GesturesMsOf(Item->StartTime());
            SavedEnd = GesturesMsOf(Item->EndTime());
            SavedTitle = Item->Title();
            if (OnSave) OnSave(Item);
        };
        S.OnItemChange = [this](QObject*, TSPPlanItem*) { ++Changes; };
    }
    // The pointer belongs to an item of the source: after Clear or Delete it must not be used
    // again, which is why the loops add a fresh item on each pass.
    TSPPlanItem* Add(TSPCustomSource& S, const QString& Title, TDateTime Start, TDateTime End, bool AllDay = false,
                     const QString& Resource = {}) {
        return S.AddItem(Resource, Title, {}, {}, Start, End, AllDay, false, clRed, bsBusy, 0, {});
    }
    TSPPlanItem* Add(const QString& Title, TDateTime Start, TDateTime End, bool AllDay = false) {
        return Add(Source, Title, Start, End, AllDay);
    }
    // A point in cell (Col, Row), F of the way down the row (below its first pixel).
    static QPoint CellPoint(TSPBasePlanner& V, int Col, int Row, double F = 0.5) {
        const TSPPlannerColumn* col = V.Columns().Items(Col);
        const int x = (col->Left() + col->Right()) / 2;
        // A negative row means the all-day strip, where F is ignored and the middle of the strip
        // is used.
        if (Row < 0) return QPoint(x, V.SubHeaderRect().center().y());
        // With 40-pixel rows, F = 0.4 lands 17 pixels below the top of the row and 0.9 lands 37
        // below it. F must stay under 1: 1.0 would give 41, which is already the next row.
        const int y = V.ContentRect().y() + V.GetRowTop(Row) + 1 + int(std::lround(F * V.GetRowHeight(Row)));
        return QPoint(x, y);
    }
    QPoint CellPoint(int Col, int Row, double F = 0.5) { return CellPoint(*View, Col, Row, F); }
    void Mouse(TSPBasePlanner& V, QEvent::Type Type, QPoint Pt, Qt::MouseButtons Held = Qt::LeftButton,
               Qt::KeyboardModifiers Mods = {}) {
        // Qt reports no causing button for a move, only the held ones, so the button argument
        // depends on the type. sendEvent delivers at once, and the view has finished reacting when
        // this returns.
        QMouseEvent event(Type, QPointF(Pt), V.mapToGlobal(QPointF(Pt)), Type == QEvent::MouseMove ? Qt::NoButton
                                                                                                   : Qt::LeftButton,
                          Held, Mods);
        QApplication::sendEvent(&V, &event);
    }
    void Press(QPoint Pt, Qt::KeyboardModifiers Mods = {}) { Mouse(*View, QEvent::MouseButtonPress, Pt, Qt::LeftButton, Mods); }
    void Move(QPoint Pt) { Mouse(*View, QEvent::MouseMove, Pt); }
    // In a Qt release event the held buttons no longer include the one that went up, hence
    // NoButton here while Move keeps the left button held.
    void Release(QPoint Pt) { Mouse(*View, QEvent::MouseButtonRelease, Pt, Qt::NoButton); }
    void Key(QWidget* W, int K, const QString& Text = {}) {
        QKeyEvent event(QEvent::KeyPress, K, Qt::NoModifier, Text);
        QApplication::sendEvent(W, &event);
    }
    // Null whenever no editor is open, so tests assert Editing() before they use the field.
    QTextEdit* EditorField() const { return View->Editor ? View->Editor->RichViewEdit() : nullptr; }

    // Declared ahead of the views so that it is destroyed after them, since they show its items.
    TSPPlannerSource Source;
    std::unique_ptr<TGestureTestPlanner> View, Other;
    int Saves = 0, Changes = 0;
    // -1 means nothing has been stored yet; the times used in these tests are zero or later.
    qint64 SavedStart = -1, SavedEnd = -1;
    QString SavedTitle;
    // Runs last in the save handler, after the values are recorded, and may free or replace the
    // item it is given.
    std::function<void(TSPPlanItem*)> OnSave;
};

} // namespace

TEST_F(PlannerGesturesTest, resizingSnapsToQuarterHoursOnHalfHourAndHourCells) {
    struct Case {
        int Slot;
        TSPItemHit Edge;
        int Row;
        double F;
        qint64 Want;  // the changed end or start, minutes after midnight
    };
    const std::vector<Case> cases = {
        {60, ihBottom, 13, 0.4, 13 * 60 + 30}, {60, ihBottom, 13, 0.8, 14 * 60},
        {60, ihBottom, 13, 0.1, 13 * 60 + 15}, {60, ihTop, 7, 0.2, 7 * 60 + 15},
        {60, ihTop, 7, 0.5, 7 * 60 + 30},     {60, ihTop, 7, 0.9, 8 * 60},
        {30, ihTop, 14, 0.25, 7 * 60},        {30, ihTop, 14, 0.5, 7 * 60 + 15},
        {30, ihTop, 14, 0.9, 7 * 60 + 30},    {30, ihBottom, 26, 0.4, 13 * 60 + 15},
        {30, ihBottom, 26, 0.6, 13 * 60 + 30},
    };
    for (const Case& c : cases) {
        Source.Clear();
        Make(c.Slot);
        TSPPlanItem* item = Add("A", GesturesAt(0, 9), GesturesAt(0, 10));
        // The press lands in the middle of the cell, nowhere near an edge. ForcedHit decides which
        // zone of the item the view takes it for, so the choice of edge does not depend on pixel
        // positions.
        View->ForcedHit = c.Edge;
        // The counter belongs to the fixture and would otherwise carry the stores of the earlier
        // cases into this one.
        Saves = 0;
        Press(CellPoint(0, 9 * 60 / c.Slot));
        ASSERT_EQ(View->ItemResize(), c.Edge == ihTop ? irStart : irEnd);
        Move(CellPoint(0, c.Row, c.F));
        Release(CellPoint(0, c.Row, c.F));
        // The wanted time is passed as minutes alone: 13 * 60 + 30 = 810 becomes 48600000
        // milliseconds.
        const qint64 want = GesturesMs(0, 0, int(c.Want));
        const std::string what = std::to_string(c.Slot) + "-minute cells, f " + std::to_string(c.F);
        if (c.Edge == ihTop) {
            EXPECT_EQ(GesturesMsOf(item->StartTime()), want) << what;
            EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 10)) << what;
        } else {
            EXPECT_EQ(GesturesMsOf(item->EndTime()), want) << what;
            EXPECT_EQ(GesturesMsOf(item->StartTime()), GesturesMs(0, 9)) << what;
        }
        EXPECT_EQ(Saves, 1) << what << ": the release stores the item once";
        // The handler saw the final start time, so the item was already up to date when it was
        // stored.
        EXPECT_EQ(SavedStart, GesturesMsOf(item->StartTime())) << what;
        EXPECT_EQ(View->ItemResize(), irNone);
    }
}

// With ten-minute cells the edge moves by the number of cells the pointer crossed instead of
// jumping to the pointer. The second half checks, on coarse and fine grids, that a move which
// would leave no positive length is refused.
TEST_F(PlannerGesturesTest, resizingOnAFineGridMovesByWholeCellsAndNeverInverts) {
    Make(10);
    TSPPlanItem* item = Add("A", GesturesAt(0, 9), GesturesAt(0, 9, 30));
    View->ForcedHit = ihBottom;
    Press(CellPoint(0, 55));  // 9:10
    Move(CellPoint(0, 57, 0.9));  // 9:30: two cells further
    // From row 55 to row 57 is two cells, so 9:30 becomes 9:50 although the pointer is in the 9:30
    // cell. F plays no part in the result.
    EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 9, 50));
    Move(CellPoint(0, 58, 0.1));  // one more cell from where it last changed
    // One cell on from row 57 adds ten minutes. Were the distance counted again from the press at
    // row 55, three cells would be added to 9:50 and the end would be 10:20.
    EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 10));
    Release(CellPoint(0, 58));

    struct Case {
        const char* What;
        int Slot;
        TSPItemHit Edge;
        int Row;
        double F;
    };
    // Item 9:00–10:00 each time: these would end at or before the start, or start at or after the end.
    for (const Case& c : std::vector<Case>{{"the start onto the end", 60, ihTop, 9, 0.9},
                                           {"the start past the end", 60, ihTop, 11, 0.5},
                                           {"the end onto the start", 60, ihBottom, 8, 0.5},
                                           {"the end before the start, fine grid", 10, ihBottom, 50, 0.5},
                                           {"the start after the end, fine grid", 10, ihTop, 62, 0.5}}) {
        Source.Clear();
        Make(c.Slot);
        TSPPlanItem* one = Add("A", GesturesAt(0, 9), GesturesAt(0, 10));
        View->ForcedHit = c.Edge;
        // Reset after the item is added, so that whatever the setup reported is not taken for a
        // change by the move.
        Changes = 0;
        Press(CellPoint(0, 9 * 60 / c.Slot));
        Move(CellPoint(0, c.Row, c.F));
        // A refused move must not touch the item even briefly: setting a time and putting it back
        // would show up here as changes.
        EXPECT_EQ(Changes, 0) << c.What;
        EXPECT_EQ(GesturesMsOf(one->StartTime()), GesturesMs(0, 9)) << c.What;
        EXPECT_EQ(GesturesMsOf(one->EndTime()), GesturesMs(0, 10)) << c.What;
        Release(CellPoint(0, c.Row, c.F));
    }
}

TEST_F(PlannerGesturesTest, escapeRestoresTheTimesAndStoresNothing) {
    Make(60);
    TSPPlanItem* item = Add("A", GesturesAt(0, 9), GesturesAt(0, 10));
    View->ForcedHit = ihBottom;
    Press(CellPoint(0, 9));
    Move(CellPoint(0, 13, 0.8));
    ASSERT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 14));
    // The move above has already reported changes, so the revert is measured against this value
    // and not against zero.
    const int before = Changes;
    Key(View.get(), Qt::Key_Escape);
    EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 10));
    EXPECT_EQ(Changes, before + 1) << "the revert is a change";
    EXPECT_EQ(View->ItemResize(), irNone);
    // The button is still down after Escape. The rest of the gesture has to be swallowed, or this
    // move would resize again or be taken for the start of a drag.
    Move(CellPoint(0, 15, 0.8));
    EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 10)) << "moves do nothing until the release";
    EXPECT_EQ(View->Drags, 0) << "nor start a drag";
    Release(CellPoint(0, 15));
    EXPECT_EQ(Saves, 0);
}

// The item runs from 9:30 to 10:45 and is grabbed in its second cell. Dropped on Tuesday's 14:00
// cell it starts at 14:00 exactly and ends 75 minutes later at 15:15: neither the half hour of the
// old start nor the grab point is carried over.
TEST_F(PlannerGesturesTest, aDraggedItemTakesTheCellsStartAndKeepsItsLength) {
    Make(60);
    TSPPlanItem* item = Add("A", GesturesAt(0, 9, 30), GesturesAt(0, 10, 45));
    View->ForcedHit = ihContent;
    const QPoint target = CellPoint(1, 14);
    bool accepted = false;
    // Plays the hover and the drop while the drag is running. The state checked in between, such
    // as DragPlanner and DragOffset, exists for that time alone and is cleared by the end of the
    // gesture.
    View->OnExec = [&] {
        View->DragOver(View.get(), target.x(), target.y(), dsDragMove, accepted);
        EXPECT_TRUE(View->DragAcceptItems);
        EXPECT_EQ(View->DragPlanner(), View.get());
        // The offset is a number of days that is added to the item's times. From Monday 9:30 to
        // Tuesday 14:00 it is 28.5 hours, or 102600000 milliseconds.
        EXPECT_EQ(std::llrint(View->DragOffset * TDateTime::MSecsPerDay), GesturesMs(1, 14) - GesturesMs(0, 9, 30));
        View->DragDrop(View.get(), target.x(), target.y());
    };
    const QPoint press = CellPoint(0, 10, 0.1);
    Press(press);
    // Five pixels on both axes make a diagonal of about seven, and still no drag starts. The
    // distance is therefore judged per axis, and six pixels on one axis are enough.
    Move(press + QPoint(5, 5));
    EXPECT_EQ(View->Drags, 0) << "5 pixels are no drag yet";
    Move(press + QPoint(0, 6));
    EXPECT_EQ(View->Drags, 1);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(GesturesMsOf(item->StartTime()), GesturesMs(1, 14)) << "14:00:00.000 on Tuesday";
    EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(1, 15, 15));
    EXPECT_EQ(Saves, 1);
    EXPECT_EQ(View->DragPlanner(), nullptr);
    EXPECT_EQ(View->DragOffset, 0);
    // No release event reached the view, because a drag loop consumes it. The view must have ended
    // the press by itself, or this move would begin a second drag.
    Move(press + QPoint(0, 20));
    EXPECT_EQ(View->Drags, 1) << "the drag took the release";
}

// Entering the strip makes an item all-day but keeps its time of day and length: 9:00–10:00 on
// Monday becomes 9:00–10:00 on Tuesday. Leaving it takes the cell's start and keeps the 24 hours,
// so an item dropped on Tuesday 14:00 ends on Wednesday 14:00.
TEST_F(PlannerGesturesTest, dropsIntoAndOutOfTheAllDayStrip) {
    struct Case {
        const char* What;
        bool AllDay;
        int StartHour, EndDay, EndHour;
        int Col, Row;
        bool WantAllDay;
        qint64 WantStart, WantEnd;
    };
    const std::vector<Case> cases = {
        {"a timed item into the strip", false, 9, 0, 10, 1, -1, true, GesturesMs(1, 9), GesturesMs(1, 10)},
        {"an all-day item onto another day", true, 0, 1, 0, 2, -1, true, GesturesMs(2, 0), GesturesMs(3, 0)},
        {"an all-day item onto a timed cell", true, 0, 1, 0, 1, 14, false, GesturesMs(1, 14), GesturesMs(2, 14)},
        {"a timed item onto a timed cell", false, 9, 0, 10, 2, 8, false, GesturesMs(2, 8), GesturesMs(2, 9)},
    };
    for (const Case& c : cases) {
        Source.Clear();
        Make(60, 3, true);
        TSPPlanItem* item = Add("A", GesturesAt(0, c.StartHour), GesturesAt(c.EndDay, c.EndHour), c.AllDay);
        View->ForcedHit = ihContent;
        // The all-day item covers the whole Monday, so a press in row 12 finds it, while the timed
        // item has to be pressed in its own row 9.
        Press(c.AllDay ? CellPoint(0, 12) : CellPoint(0, 9));
        ASSERT_EQ(View->SelectedCount(), 1) << c.What;
        const QPoint target = CellPoint(c.Col, c.Row);
        bool accept = false;
        // Hover and drop are called directly, without starting a drag. The press alone is enough,
        // because what gets dropped is the selection of the view it comes from.
        View->DragOver(View.get(), target.x(), target.y(), dsDragMove, accept);
        EXPECT_TRUE(accept) << c.What;
        View->DragDrop(View.get(), target.x(), target.y());
        EXPECT_EQ(item->AllDayEvent(), c.WantAllDay) << c.What;
        EXPECT_EQ(GesturesMsOf(item->StartTime()), c.WantStart) << c.What;
        EXPECT_EQ(GesturesMsOf(item->EndTime()), c.WantEnd) << c.What;
        Release(target);
    }
}

// A drop is a copy when the item comes from another source, or when CopyOnDrop is set and the
// resource changes. In the other cases the item itself moves and takes the resource of the column
// it lands on.
TEST_F(PlannerGesturesTest, aDropCopiesFromAnotherSourceAndAcrossResourcesWithCopyOnDrop) {
    struct Case {
        const char* What;
        bool OtherSource, CopyOnDrop;
        int Col;
        bool WantCopy;
        const char* WantResource;
    };
    const std::vector<Case> cases = {
        {"another source always copies", true, false, 1, true, "Bob"},
        {"copy on drop, another resource", false, true, 1, true, "Bob"},
        {"copy on drop, the same resource", false, true, 0, false, "Ann"},
        {"no copy on drop, another resource", false, false, 2, false, "Cid"},
    };
    for (const Case& c : cases) {
        TSPPlannerSource other;
        Source.Clear();
        Make(60);
        // GetResourceAt maps columns to these names in order: column 0 is Ann, 1 is Bob and 2 is
        // Cid. A drop column therefore chooses both the day and the resource.
        for (const char* name : {"Ann", "Bob", "Cid"})
            View->Resources().Add()->SetName(QString::fromLatin1(name));
        View->CopyOnDrop = c.CopyOnDrop;
        // Make watches Source alone, so a store in the local source would not be recorded. That is
        // how SavedStart can show later that a copy was stored through the target's source.
        TSPCustomSource& from = c.OtherSource ? static_cast<TSPCustomSource&>(other) : Source;
        TSPPlanItem* item = Add(from, "A", GesturesAt(0, 9), GesturesAt(0, 10), false, "Ann");
        TSPBasePlanner* origin = View.get();
        if (c.OtherSource) {
            Other = MakeView(other, 60);
            origin = Other.get();
            Other->ForcedHit = ihContent;
            Mouse(*Other, QEvent::MouseButtonPress, CellPoint(*Other, 0, 9));
        } else {
            View->ForcedHit = ihContent;
            Press(CellPoint(0, 9));
        }
        ASSERT_EQ(origin->SelectedCount(), 1) << c.What;
        // Taken after the item was added: 0 when the item lives in the other source, 1 when it is
        // in the target's own.
        const int sourceCount = Source.Count();
        const QPoint target = CellPoint(c.Col, 14);
        bool accept = false;
        View->DragOver(origin, target.x(), target.y(), dsDragMove, accept);
        EXPECT_TRUE(accept) << c.What;
        EXPECT_EQ(View->DragResourceName, QString::fromLatin1(c.WantResource)) << c.What;
        View->DragDrop(origin, target.x(), target.y());
        TSPPlanItem* placed = Source.Items(Source.Count() - 1);
        if (c.WantCopy) {
            EXPECT_EQ(Source.Count(), sourceCount + 1) << c.What;
            EXPECT_NE(placed, item) << c.What;
            EXPECT_EQ(GesturesMsOf(item->StartTime()), GesturesMs(0, 9)) << c.What << ": the original stays";
            EXPECT_EQ(item->Resource(), QStringLiteral("Ann")) << c.What;
        } else {
            EXPECT_EQ(Source.Count(), sourceCount) << c.What;
            placed = item;
        }
        EXPECT_EQ(placed->Title(), QStringLiteral("A")) << c.What;
        EXPECT_EQ(GesturesMsOf(placed->StartTime()), GesturesMs(c.Col, 14)) << c.What;
        EXPECT_EQ(placed->Resource(), QString::fromLatin1(c.WantResource)) << c.What;
        EXPECT_EQ(SavedStart, GesturesMs(c.Col, 14)) << c.What << ": stored through the target's source";
        // The second view shows a source that is local to this pass, so it has to be gone before
        // that source is destroyed at the closing brace.
        Other.reset();
        View.reset();
    }
}

// The host's handler accepts everything, yet the view's own refusal wins for items dragged from a
// planner. For a drag from any other object the host's answer stands, even though the source is
// read-only.
TEST_F(PlannerGesturesTest, aReadOnlyTargetRefusesPlannersItemsWhateverTheHostSays) {
    TSPPlannerSource locked;
    Make(60);
    TSPPlanItem* item = Add("A", GesturesAt(0, 9), GesturesAt(0, 10));
    Other = MakeView(locked, 60);
    locked.SetReadOnly(true);
    int asked = 0;
    Other->OnDragOver = [&](QObject*, QObject*, int, int, TDragState, bool& Accept) {
        ++asked;
        Accept = true;
    };
    View->ForcedHit = ihContent;
    Press(CellPoint(0, 9));
    const QPoint target = CellPoint(*Other, 1, 14);
    // Starts as true, so a false afterwards must have been set by the view.
    bool accept = true;
    Other->DragOver(View.get(), target.x(), target.y(), dsDragMove, accept);
    EXPECT_EQ(asked, 1) << "the host is still told";
    EXPECT_FALSE(accept);
    EXPECT_FALSE(Other->DragAcceptItems);
    // A drop sent in spite of the refusal must change nothing, in the target or in the origin.
    Other->DragDrop(View.get(), target.x(), target.y());
    EXPECT_EQ(locked.Count(), 0);
    EXPECT_EQ(GesturesMsOf(item->StartTime()), GesturesMs(0, 9));
    EXPECT_EQ(Saves, 0);

    // Another drag source stays the host's to judge.
    QObject outsider;
    accept = false;
    Other->DragOver(&outsider, target.x(), target.y(), dsDragMove, accept);
    EXPECT_TRUE(accept);
}

// Two items are dragged together, one of them read-only. Within one source the drop is a move and
// skips the locked item; into another source it is a copy, which leaves the original alone and so
// may include it.
TEST_F(PlannerGesturesTest, aMoveLeavesReadOnlyItemsAndACopyTakesThem) {
    for (bool copy : {false, true}) {
        TSPPlannerSource other;
        Source.Clear();
        Make(60);
        TSPCustomSource& from = copy ? static_cast<TSPCustomSource&>(other) : Source;
        TSPPlanItem* editable = Add(from, "A", GesturesAt(0, 9), GesturesAt(0, 10));
        TSPPlanItem* locked = Add(from, "B", GesturesAt(0, 11), GesturesAt(0, 12));
        locked->ReadOnly = true;
        Other = MakeView(from, 60);
        Other->ForcedHit = ihContent;
        // The item pressed last leads the drag. A goes from Monday 9:00 to Tuesday 14:00, 29 hours
        // on, and B takes the same shift from 11:00 to 16:00. B was selected first, so its copy is
        // the first one in the target.
        Mouse(*Other, QEvent::MouseButtonPress, CellPoint(*Other, 0, 11), Qt::LeftButton, Qt::ControlModifier);
        Mouse(*Other, QEvent::MouseButtonPress, CellPoint(*Other, 0, 9), Qt::LeftButton, Qt::ControlModifier);
        ASSERT_EQ(Other->SelectedCount(), 2);
        const QPoint target = CellPoint(1, 14);
        bool accept = false;
        View->DragOver(Other.get(), target.x(), target.y(), dsDragMove, accept);
        ASSERT_TRUE(accept);
        View->DragDrop(Other.get(), target.x(), target.y());
        if (copy) {
            ASSERT_EQ(Source.Count(), 2) << "a copy takes both";
            EXPECT_EQ(GesturesMsOf(Source.Items(0)->StartTime()), GesturesMs(1, 16)) << "B keeps its distance";
            EXPECT_EQ(GesturesMsOf(Source.Items(1)->StartTime()), GesturesMs(1, 14));
        } else {
            EXPECT_EQ(GesturesMsOf(editable->StartTime()), GesturesMs(1, 14));
            EXPECT_EQ(GesturesMsOf(locked->StartTime()), GesturesMs(0, 11)) << "a move leaves the read-only item";
            // Saves is not reset in the loop; the move pass runs first, so the count still starts
            // from zero.
            EXPECT_EQ(Saves, 1);
        }
        Other.reset();
        View.reset();
    }
}

// Saving may free the items the view is working with. The view has to notice this between the
// items of one drop, at the end of a resize and in the middle of one, and stop using the old
// pointers.
TEST_F(PlannerGesturesTest, hostsThatRefillTheSourceInTheirHandlersLeaveNoFreedItemBehind) {
    Make(60);
    Add("A", GesturesAt(0, 9), GesturesAt(0, 10));
    Add("B", GesturesAt(0, 11), GesturesAt(0, 12));
    // The host stores, then fills the source again with fresh items.
    auto refill = [this](TSPPlanItem*) {
        struct Copy {
            QString Title;
            TDateTime S, E;
        };
        std::vector<Copy> copies;
        for (int i = 0; i < Source.Count(); ++i)
            copies.push_back({Source.Items(i)->Title(), Source.Items(i)->StartTime(), Source.Items(i)->EndTime()});
        Source.BeginUpdate();
        Source.Clear();
        for (const Copy& c : copies)
            Add(c.Title, c.S, c.E);
        Source.EndUpdate();
    };
    OnSave = refill;
    View->ForcedHit = ihContent;
    Press(CellPoint(0, 9));
    Press(CellPoint(0, 11), Qt::ControlModifier);
    ASSERT_EQ(View->SelectedCount(), 2);
    const QPoint target = CellPoint(1, 14);
    bool accept = false;
    View->DragOver(View.get(), target.x(), target.y(), dsDragMove, accept);
    View->DragDrop(View.get(), target.x(), target.y());
    EXPECT_EQ(Saves, 1) << "the second item was freed by the refill";
    // The selection pointed to freed items. It must be emptied and not carried over to the new
    // ones that look the same.
    EXPECT_EQ(View->SelectedCount(), 0);
    Release(target);

    // A resize whose save refills.
    View->ForcedHit = ihBottom;
    // B is still at Monday 11:00: the drop stopped after the first item, and the refill put B back
    // unchanged.
    Press(CellPoint(0, 11));
    Move(CellPoint(0, 12, 0.8));
    Release(CellPoint(0, 12, 0.8));
    EXPECT_EQ(Saves, 2);
    EXPECT_EQ(View->ItemUnderMouse(), nullptr);

    // A host that frees the item at every change, in the middle of a resize.
    OnSave = nullptr;
    // The first move changes the end and thereby frees the item. The second move and the release
    // then have no item to work on, so nothing more is stored.
    Source.OnItemChange = [this](QObject*, TSPPlanItem* Item) { Source.Delete(Source.IndexOf(Item)); };
    Press(CellPoint(0, 11));
    Move(CellPoint(0, 13, 0.8));
    Move(CellPoint(0, 14, 0.8));
    Release(CellPoint(0, 14, 0.8));
    EXPECT_EQ(Saves, 2);
}

TEST_F(PlannerGesturesTest, typingOverEmptyCellsCreatesAnItemAndOpensTheEditorWithTheLetter) {
    Make(60);
    Activate(View.get());
    int inserted = 0;
    View->OnInsertItem = [&](QObject*, TSPPlanItem*) { ++inserted; };
    // Escape goes first because it leaves the source empty, which the count of one in the next
    // pass relies on. The item left by Return is used by the checks after the loop.
    for (int finish : {Qt::Key_Escape, Qt::Key_Return}) {
        QRect cells;
        // setCoords takes the corners as left, top, right, bottom, both ends included. Rows 9 to
        // 11 are three cells, so the new item runs from 9:00 to 12:00.
        cells.setCoords(0, 9, 0, 11);
        View->SetSelection(cells);
        Key(View.get(), Qt::Key_A, QStringLiteral("a"));
        ASSERT_EQ(Source.Count(), 1);
        TSPPlanItem* item = Source.Items(0);
        EXPECT_EQ(GesturesMsOf(item->StartTime()), GesturesMs(0, 9));
        EXPECT_EQ(GesturesMsOf(item->EndTime()), GesturesMs(0, 12)) << "three hour cells";
        EXPECT_FALSE(item->AllDayEvent());
        EXPECT_EQ(item->Completion(), -1);
        ASSERT_TRUE(View->Editing());
        // This flag separates a typed item from an existing one: cancelling removes the new item
        // altogether instead of just dropping the text.
        EXPECT_TRUE(View->EditingNewItem);
        EXPECT_EQ(EditorField()->toPlainText(), QStringLiteral("a"));
        EXPECT_TRUE(EditorField()->hasFocus());
        Key(EditorField(), finish);
        EXPECT_FALSE(View->Editing());
        EXPECT_TRUE(View->hasFocus()) << "the view takes the focus back";
        if (finish == Qt::Key_Escape) {
            EXPECT_EQ(Source.Count(), 0) << "Escape removes the new item";
            EXPECT_EQ(Saves, 0);
        } else {
            ASSERT_EQ(Source.Count(), 1);
            EXPECT_EQ(Source.Items(0)->Title(), QStringLiteral("a"));
            EXPECT_EQ(Saves, 1);
            EXPECT_EQ(SavedTitle, QStringLiteral("a"));
        }
    }
    // The host is told of both items, including the one that Escape removed again.
    EXPECT_EQ(inserted, 2);

    // With an item selected, or with a modifier, typing creates nothing.
    View->AddToSelected(Source.Items(0));
    Key(View.get(), Qt::Key_B, QStringLiteral("b"));
    View->ClearSelected();
    // Built by hand because the Key helper sends no modifiers. The selection is cleared before it,
    // so the modifier is what keeps the letter from creating an item.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(View.get(), &ctrl);
    EXPECT_EQ(Source.Count(), 1);
    EXPECT_FALSE(View->Editing());
}

TEST_F(PlannerGesturesTest, aHostThatFreesTheTypedItemLeavesNoEditor) {
    Make(60);
    Activate(View.get());
    // The host deletes the item while the view is still creating it. The view must check that it
    // survived before selecting it or opening an editor on it.
    View->OnInsertItem = [&](QObject*, TSPPlanItem* Item) { Source.Delete(Source.IndexOf(Item)); };
    QRect cells;
    cells.setCoords(1, 9, 1, 9);
    View->SetSelection(cells);
    Key(View.get(), Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(Source.Count(), 0);
    EXPECT_FALSE(View->Editing());
    EXPECT_EQ(View->SelectedCount(), 0);
}

// A click on an item's content marks it for editing, and the editor opens once the double-click
// time has passed. A double click in that time takes the mark away, and so no editor follows.
TEST_F(PlannerGesturesTest, aSlowClickOpensTheEditorAndADoubleClickNever) {
    Make(60);
    Activate(View.get());
    // A short interval keeps the test quick; the wait is for the editor, not a time.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(60);
    TSPPlanItem* item = Add("Meeting", GesturesAt(0, 9), GesturesAt(0, 10));
    View->ForcedHit = ihContent;
    const QPoint pt = CellPoint(0, 9);
    int doubles = 0;
    View->OnDblClick = [&](QObject*) { ++doubles; };
    Press(pt);
    Release(pt);
    EXPECT_EQ(View->ItemToEdit, item);
    EXPECT_FALSE(View->Editing()) << "not before the double-click time";
    // Returns as soon as the editor is open; the five seconds are just an upper limit for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return View->Editing(); }, 5000));
    EXPECT_EQ(View->EditedItem, item);
    EXPECT_EQ(EditorField()->toPlainText(), QStringLiteral("Meeting"));
    EXPECT_EQ(EditorField()->textCursor().selectedText(), QStringLiteral("Meeting")) << "all selected";
    EXPECT_TRUE(View->ClientRect().contains(View->Editor->geometry()));
    Key(EditorField(), Qt::Key_Escape);
    EXPECT_FALSE(View->Editing());

    Press(pt);
    Release(pt);
    // Follows the order in which Qt reports a double click: press, release, double click, release.
    // The first release has already marked the item, so the double click has to take the mark
    // back.
    Mouse(*View, QEvent::MouseButtonDblClick, pt);
    Release(pt);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(View->ItemToEdit, nullptr) << "nothing waits for the timer";

    struct Case {
        const char* What;
        std::function<void()> Set, Reset;
    };
    // Each pass sets one obstacle, clicks and removes it again, so no case hides behind another.
    // Looking at ItemToEdit right after the release is enough: with no item marked the timer has
    // nothing to open.
    for (const Case& c : std::vector<Case>{
             {"no edits", [&] { View->SetNoEdits(true); }, [&] { View->SetNoEdits(false); }},
             {"a read-only item", [&] { item->ReadOnly = true; }, [&] { item->ReadOnly = false; }},
             {"a read-only view", [&] { View->SetReadOnly(true); }, [&] { View->SetReadOnly(false); }},
             {"an edge", [&] { View->ForcedHit = ihBottom; }, [&] { View->ForcedHit = ihContent; }}}) {
        c.Set();
        Press(pt);
        Release(pt);
        EXPECT_EQ(View->ItemToEdit, nullptr) << c.What;
        c.Reset();
    }
    QApplication::setDoubleClickInterval(interval);
}

// The title is edited when it has text or when both fields are empty; the notes are edited when
// they alone have text. The new text goes back into the field that was shown, and the other one
// stays as it was.
TEST_F(PlannerGesturesTest, endingAnEditWritesTitleOrNotesByTheRule) {
    struct Case {
        const char* Title;
        const char* Notes;
        const char* Shown;
        bool IntoTitle;
    };
    for (const Case& c : std::vector<Case>{{"Title", "Notes", "Title", true},
                                           {"", "Notes", "Notes", false},
                                           {"", "", "", true}}) {
        Source.Clear();
        Make(60);
        Activate(View.get());
        TSPPlanItem* item = Add(QString::fromLatin1(c.Title), GesturesAt(0, 9), GesturesAt(0, 10));
        item->SetNotes(QString::fromLatin1(c.Notes));
        item->AcceptChanges();
        // Reset after AcceptChanges, so that a store caused by the setup does not count for the
        // edit.
        Saves = 0;
        // A click would have set the cell to edit in. EditItem is called directly here, so the
        // test names column 0, row 9 itself.
        View->ItemToEditCol = 0;
        View->ItemToEditRow = 9;
        View->EditItem(item);
        ASSERT_TRUE(View->Editing()) << c.Shown;
        EXPECT_EQ(EditorField()->toPlainText(), QString::fromLatin1(c.Shown));
        // The editor opens with its text selected, so typing replaces it: the result is New and
        // not TitleNew.
        QTest::keyClicks(EditorField(), QStringLiteral("New"));
        View->EndEdit(true);
        EXPECT_EQ(Saves, 1);
        EXPECT_EQ(item->Title(), c.IntoTitle ? QStringLiteral("New") : QString::fromLatin1(c.Title)) << c.Shown;
        EXPECT_EQ(item->Notes(), c.IntoTitle ? QString::fromLatin1(c.Notes) : QStringLiteral("New")) << c.Shown;
        EXPECT_TRUE(View->Editor.isNull()) << "the editor is freed with every end";
    }
}

TEST_F(PlannerGesturesTest, focusLeavingTheEditorStoresAndALostItemClosesIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(&window);
    layout->addWidget(line);
    Make(60);
    View->setParent(&window);
    layout->addWidget(View.get());
    window.resize(400, 1100);
    Activate(&window);
    TSPPlanItem* item = Add("Call", GesturesAt(0, 9), GesturesAt(0, 10));
    View->ItemToEditCol = 0;
    View->ItemToEditRow = 9;
    View->EditItem(item);
    ASSERT_TRUE(View->Editing());
    QTest::keyClicks(EditorField(), QStringLiteral("Visit"));
    // Moving the focus to another widget ends the edit like a confirmation: the text is stored and
    // not discarded.
    line->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(View->Editing());
    EXPECT_EQ(Saves, 1);
    EXPECT_EQ(item->Title(), QStringLiteral("Visit"));

    View->EditItem(item);
    ASSERT_TRUE(View->Editing());
    // The edited item vanishes under the open editor. The editor has to close without writing,
    // since there is no item left to store.
    Source.Clear();
    EXPECT_FALSE(View->Editing()) << "the item has gone";
    EXPECT_EQ(Saves, 1);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("edited in place was removed")));
    // The window would delete its children, but the view is owned by the fixture's unique_ptr.
    // Taking it out of the window first avoids a double deletion.
    View->setParent(nullptr);
}

TEST_F(PlannerGesturesTest, theCursorShowsTheGestureTheHitWouldStart) {
    Make(60);
    TSPPlanItem* item = Add("A", GesturesAt(0, 9), GesturesAt(0, 10));
    struct Case {
        TSPItemHit Hit;
        bool ReadOnly;
        Qt::CursorShape Want;
    };
    for (const Case& c : std::vector<Case>{{ihLeft, false, Qt::SizeHorCursor},
                                           {ihRight, false, Qt::SizeHorCursor},
                                           {ihTop, false, Qt::SizeVerCursor},
                                           {ihBottom, false, Qt::SizeVerCursor},
                                           {ihSelect, false, Qt::SizeAllCursor},
                                           {ihContent, false, Qt::ArrowCursor},
                                           {ihBottom, true, Qt::ArrowCursor}}) {
        View->ForcedHit = c.Hit;
        item->ReadOnly = c.ReadOnly;
        // No button is held, so this is a hover: the cursor announces what a press would start. On
        // a read-only item the edge shows the plain arrow, because no resize would begin there.
        Mouse(*View, QEvent::MouseMove, CellPoint(0, 9), Qt::NoButton);
        EXPECT_EQ(View->cursor().shape(), c.Want) << int(c.Hit) << (c.ReadOnly ? " read-only" : "");
        // Cell (2, 3) holds no item. Going there between the cases also resets the cursor, so no
        // case passes on the shape left by the one before.
        Mouse(*View, QEvent::MouseMove, CellPoint(2, 3), Qt::NoButton);
        EXPECT_EQ(View->cursor().shape(), Qt::ArrowCursor) << "off the item";
    }
}

TEST_F(PlannerGesturesTest, aHostThatRefusesTheTypedTitleFreesItWithoutAStore) {
    Make(60);
    Activate(View.get());
    QRect cells;
    cells.setCoords(2, 9, 2, 9);
    View->SetSelection(cells);
    Key(View.get(), Qt::Key_Q, QStringLiteral("q"));
    ASSERT_TRUE(View->Editing());
    // The host frees the new item as soon as its title changes.
    Source.OnItemChange = [this](QObject*, TSPPlanItem* Item) { Source.Delete(Source.IndexOf(Item)); };
    // Return writes the title, the change handler frees the item, and the view must then skip the
    // store and forget the item, even though the edit itself was confirmed.
    Key(EditorField(), Qt::Key_Return);
    EXPECT_FALSE(View->Editing());
    EXPECT_EQ(Source.Count(), 0);
    EXPECT_EQ(Saves, 0);
    EXPECT_TRUE(View->Editor.isNull());
    EXPECT_EQ(View->SelectedCount(), 0);
}
