// Mouse, keyboard, scrolling, dragging and row resizing of the tab strip,
// driven through QTest and real events.
#include "TabTestSupport.h"

#include "ui/foundation/tabs/ChangeMaxLineControl.h"
#include "ui/foundation/tabs/VexaTabScroller.h"
#include "ui/foundation/tabs/VexaTabsScrollBar.h"

#include <QAction>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Records drags instead of running the platform's drag loop.
class TDragProbe : public TVexaTabControl {
public:
    int Drags = 0;

protected:
    // Counts the drag and returns at once, so the test does not block. The drag is released with
    // deleteLater, which keeps the pointer valid until control is back in the event loop.
    void ExecDrag(QDrag* Drag) override {
        ++Drags;
        Drag->deleteLater();
    }
};

// Builds the data that marks a drag as the control's own: the tab mime type holding the control's
// address as decimal text. The caller owns the result; the tests keep it in a unique_ptr that
// outlives the events.
QMimeData* OwnDragData(TVexaCustomTabControl* C) {
    auto* M = new QMimeData;
    M->setData(QString::fromLatin1(VexaTabDragMimeType), QByteArray::number(quintptr(C)));
    return M;
}

// Delivers one drag event straight to the widget, without a platform drag loop. sendEvent returns
// only after the event is handled, so the events can live on the stack; they do not own Data.
// Every type other than DragEnter and DragMove is sent as a drop.
void SendDrag(QWidget* W, QEvent::Type Type, QPoint At, QMimeData* Data) {
    if (Type == QEvent::DragEnter) {
        QDragEnterEvent E(At, Qt::MoveAction, Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &E);
    } else if (Type == QEvent::DragMove) {
        QDragMoveEvent E(At, Qt::MoveAction, Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &E);
    } else {
        QDropEvent E(At, Qt::MoveAction, Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &E);
    }
}

QStringList Pages(int N) {
    QStringList L;
    for (int I = 0; I < N; ++I)
        L << QStringLiteral("Page %1").arg(I);
    return L;
}

} // namespace

// The same gesture runs with the tab disabled and enabled. The enabled run shows that it really
// selects and drags, which gives the zero counts of the disabled run their meaning.
TEST(TabInteraction, disabledTabNeitherSelectsNorDrags) {
    for (bool Enabled : {false, true}) {
        SCOPED_TRACE(Enabled);
        TDragProbe C;
        C.setFont(TestFont());
        C.resize(300, 100);
        for (const QString& S : Pages(3))
            C.Tabs().Add()->SetCaption(S);
        C.SetAllowTabDragging(true);
        C.SetTabIndex(0);
        C.Tabs().Items(1)->SetEnabled(Enabled);
        ShowAndWait(C);
        const QPoint At = C.TabClientRect(1).center();
        QTest::mousePress(&C, Qt::LeftButton, {}, At);
        QTest::mouseMove(&C, At + QPoint(QApplication::startDragDistance() + 5, 0));
        // This move is built by hand so that it states the left button as held. The button
        // argument before it is NoButton, since a move is not caused by a button. Both moves go
        // beyond the start distance, yet just one drag may begin.
        QMouseEvent Move(QEvent::MouseMove, QPointF(At + QPoint(QApplication::startDragDistance() + 6, 0)),
                         C.mapToGlobal(QPointF(At)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&C, &Move);
        QTest::mouseRelease(&C, Qt::LeftButton, {}, At);
        EXPECT_EQ(C.TabIndex(), Enabled ? 1 : 0);
        EXPECT_EQ(C.Drags, Enabled ? 1 : 0);
    }
}

TEST(TabInteraction, pressingTheCurrentTabTakesTheFocusAnotherTabDoesNot) {
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    auto* Edit = new QLineEdit;
    auto* C = new TVexaTabControl;
    C->setFont(TestFont());
    C->setMinimumSize(300, 100);
    for (const QString& S : Pages(3))
        C->Tabs().Add()->SetCaption(S);
    Layout->addWidget(Edit);
    Layout->addWidget(C);
    ShowAndWait(Window);
    // A widget has the keyboard focus only in the active window, so the focus checks below depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    C->SetTabIndex(0);
    Edit->setFocus();
    QTRY_VERIFY(Edit->hasFocus());
    int Clicks = 0;
    C->OnTabClick = [&](QObject*) { ++Clicks; };
    QTest::mouseClick(C, Qt::LeftButton, {}, C->TabClientRect(1).center());
    EXPECT_EQ(C->TabIndex(), 1);
    EXPECT_TRUE(Edit->hasFocus());
    // Same point as before, but the first click has made this tab the current one, so now the
    // control takes the focus. Both clicks count as tab clicks.
    QTest::mouseClick(C, Qt::LeftButton, {}, C->TabClientRect(1).center());
    EXPECT_TRUE(C->hasFocus());
    EXPECT_EQ(Clicks, 2);
}

// Tab 0 is disabled and tab 4 hidden, so the reachable ends are 1 and 3. The left side and the
// reverse sequence each swap Home and End; together they cancel out, so toLeft with tsReverse
// gives Home 1 and End 3 again.
TEST(TabInteraction, homeAndEndFollowTheSideAndSequence) {
    struct Case {
        TVexaTabOrientation Orientation;
        TVexaTabSequence Sequence;
        int Home, End;
    } Cases[] = {
        {toTop, tsStandard, 1, 3},  {toBottom, tsStandard, 1, 3}, {toRight, tsStandard, 1, 3},
        {toLeft, tsStandard, 3, 1}, {toTop, tsReverse, 3, 1},     {toBottom, tsReverse, 3, 1},
        {toRight, tsReverse, 3, 1}, {toLeft, tsReverse, 1, 3},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(int(K.Orientation) * 10 + int(K.Sequence));
        auto C = MakeTabs(Pages(5), {400, 300});
        C->SetTabOrientation(K.Orientation);
        C->SetTabSequence(K.Sequence);
        C->Tabs().Items(0)->SetEnabled(false);
        C->Tabs().Items(4)->SetVisible(false);
        C->SetTabIndex(2);
        QTest::keyClick(C.get(), Qt::Key_Home);
        EXPECT_EQ(C->TabIndex(), K.Home);
        C->SetTabIndex(2);
        QTest::keyClick(C.get(), Qt::Key_End);
        EXPECT_EQ(C->TabIndex(), K.End);
    }
}

// Right and Down step forwards, Left and Up backwards, wrapping at the ends: Left from tab 0
// reaches tab 3. With no current tab the search starts at the end it comes from, so Up with tab 3
// disabled finds tab 2. If nothing else is selectable the index stays, be it 1 or -1.
TEST(TabInteraction, arrowsStepToSelectableTabsAndEndWhenNoneIs) {
    struct Case {
        const char* Name;
        int Current;
        std::vector<int> Disabled;
        Qt::Key Key;
        int Expected;
    } Cases[] = {
        {"next", 1, {}, Qt::Key_Right, 2},
        {"previous wraps", 0, {}, Qt::Key_Left, 3},
        {"skips disabled", 1, {2}, Qt::Key_Down, 3},
        {"all others disabled", 1, {0, 2, 3}, Qt::Key_Right, 1},
        {"no current, nothing selectable", -1, {0, 1, 2, 3}, Qt::Key_Right, -1},
        {"no current, forwards from the start", -1, {0}, Qt::Key_Right, 1},
        {"no current, backwards from the end", -1, {3}, Qt::Key_Up, 2},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        auto C = MakeTabs(Pages(4));
        C->SetTabIndex(K.Current);
        for (int I : K.Disabled)
            C->Tabs().Items(I)->SetEnabled(false);
        int Asked = 0;
        // Set after SetTabIndex, so only the key press is counted. The limit of 4 below is one
        // full round over the four tabs.
        C->OnChanging = [&](QObject*, int, bool&) { ++Asked; };
        QTest::keyClick(C.get(), K.Key);
        EXPECT_EQ(C->TabIndex(), K.Expected);
        // Each candidate is asked once, the found tab not again.
        EXPECT_LE(Asked, 4);
    }
}

TEST(TabInteraction, quickScrollerClickScrollsOneTab) {
    auto C = MakeTabs(Pages(15), {300, 80});
    ShowAndWait(*C);
    ASSERT_TRUE(C->ScrollerNeeded());
    TVexaTabScroller* S = C->Scroller();
    ASSERT_NE(S, nullptr);
    EXPECT_TRUE(S->isVisible());
    EXPECT_TRUE(C->rect().contains(S->geometry()));
    int Scrolled = 0;
    C->OnScrolledTabs = [&](QObject*) { ++Scrolled; };
    // The strip starts at its first tab, so there is nothing to scroll back to and this half is
    // disabled until the click on the other one.
    EXPECT_FALSE(S->HalfEnabled(sbDownLeft));
    QTest::mouseClick(S, Qt::LeftButton, {}, S->HalfRect(sbUpRight).center());
    EXPECT_EQ(C->FirstInView(), 1);
    EXPECT_EQ(Scrolled, 1);
    EXPECT_TRUE(S->HalfEnabled(sbDownLeft));
    QTest::mouseClick(S, Qt::LeftButton, {}, S->HalfRect(sbDownLeft).center());
    EXPECT_EQ(C->FirstInView(), 0);
    // Holding repeats after the initial delay.
    QTest::mousePress(S, Qt::LeftButton, {}, S->HalfRect(sbUpRight).center());
    // The press itself can account for one step from 0, so reaching 2 shows that holding the
    // button repeats.
    QTRY_VERIFY_WITH_TIMEOUT(C->FirstInView() >= 2, 10000);
    // Ends the hold, so that the repeating does not go on after the check.
    QTest::mouseRelease(S, Qt::LeftButton, {}, S->HalfRect(sbUpRight).center());
}

TEST(TabInteraction, droppingADraggedTabMovesTheCurrentTab) {
    auto C = MakeTabs({"A", "B", "C", "D"}, {400, 100});
    C->SetAllowTabDragging(true);
    C->SetTabIndex(0);
    ShowAndWait(*C);
    std::vector<std::pair<int, int>> Orders;
    C->OnTabOrderChange = [&](QObject*, int Old, int New) { Orders.push_back({Old, New}); };
    int WindowDrops = 0;
    C->OnDragDrop = [&](QObject*, QDropEvent*) { ++WindowDrops; };
    std::unique_ptr<QMimeData> Data(OwnDragData(C.get()));
    const QPoint Target = C->TabClientRect(2).center();
    // The enter event comes first, as in a real drag: it puts up the marker that the drop must
    // take down.
    SendDrag(C.get(), QEvent::DragEnter, Target, Data.get());
    EXPECT_TRUE(C->DropMarkerVisible());
    SendDrag(C.get(), QEvent::Drop, Target, Data.get());
    EXPECT_FALSE(C->DropMarkerVisible());
    // Dropping A on C gives B, C, A, D: the dragged tab takes the target's index and the tabs
    // between close up. The current index follows it from 0 to 2.
    EXPECT_EQ(C->Tabs().Items(2)->Caption(), "A");
    EXPECT_EQ(C->Tabs().Items(0)->Caption(), "B");
    EXPECT_EQ(C->TabIndex(), 2);
    ASSERT_EQ(Orders.size(), 1u);
    EXPECT_EQ(Orders[0], std::make_pair(0, 2));
    // The window's drop event comes for the control's own drag too, not just for foreign data.
    EXPECT_EQ(WindowDrops, 1);
    // Foreign data a window accepts is not the control's own drag: nothing moves.
    int Asked = 0;
    C->OnDragOver = [&](QObject*, QDragMoveEvent*, bool& Accept) {
        ++Asked;
        Accept = true;
    };
    QMimeData Foreign;
    Foreign.setText("x");
    SendDrag(C.get(), QEvent::DragEnter, C->TabClientRect(0).center(), &Foreign);
    // For foreign data the window's handler decides, and the enter event asks it once. The drop
    // that follows raises WindowDrops to 2 and leaves the tab order alone.
    EXPECT_EQ(Asked, 1);
    SendDrag(C.get(), QEvent::Drop, C->TabClientRect(0).center(), &Foreign);
    EXPECT_EQ(C->Tabs().Items(2)->Caption(), "A");
    EXPECT_EQ(WindowDrops, 2);
}

// Tab 1 is current. A tab moved to a later index ends up behind its target, one moved to an
// earlier index in front of it, and the marker shows that side. On the left side the tabs run
// upwards, so behind means the top edge there. The current tab as its own target is marked like a
// later one.
TEST(TabInteraction, dropMarkerSitsOnTheEdgeFacingAwayFromTheCurrentTab) {
    struct Case {
        TVexaTabOrientation Orientation;
        int Target;
        const char* Edge;
    } Cases[] = {
        {toTop, 3, "right"}, {toTop, 0, "left"},    {toTop, 1, "right"},    {toBottom, 3, "right"},
        {toLeft, 3, "top"},  {toLeft, 0, "bottom"}, {toRight, 3, "bottom"}, {toRight, 0, "top"},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(std::string(K.Edge) + " " + std::to_string(K.Orientation) + "/" +
                     std::to_string(K.Target));
        auto C = MakeTabs(Pages(4), {400, 300});
        C->SetTabOrientation(K.Orientation);
        C->SetAllowTabDragging(true);
        C->SetTabIndex(1);
        std::unique_ptr<QMimeData> Data(OwnDragData(C.get()));
        const QRect T = C->TabClientRect(K.Target);
        SendDrag(C.get(), QEvent::DragEnter, T.center(), Data.get());
        const QRect M = C->DragOverRect();
        ASSERT_TRUE(C->DropMarkerVisible());
        const std::string Edge = K.Edge;
        // QRect's right() and bottom() name the last pixel inside, hence the + 1. A tab with left
        // 100 and width 50 has right() 149, so a marker behind it starts at 144, and one in front
        // of it at 92.
        if (Edge == "right")
            EXPECT_EQ(M.left(), T.right() + 1 - 6);
        else if (Edge == "left")
            EXPECT_EQ(M.left(), T.left() - 8);
        else if (Edge == "top")
            EXPECT_EQ(M.top(), T.top() - 8);
        else
            EXPECT_EQ(M.top(), T.bottom() + 1 - 6);
        // A drop outside the control ends the drag begun above before the control and its data go
        // away.
        SendDrag(C.get(), QEvent::Drop, QPoint(-50, -50), Data.get());
    }
}

TEST(TabInteraction, draggingOverTheEmptyEndScrollsAfterTheInitialDelay) {
    auto C = MakeTabs(Pages(15), {300, 80});
    C->SetAllowTabDragging(true);
    C->SetTabIndex(0);
    ShowAndWait(*C);
    ASSERT_TRUE(C->ScrollerNeeded());
    std::unique_ptr<QMimeData> Data(OwnDragData(C.get()));
    // Under the scroll buttons no tab is hit.
    const QPoint NoTab = C->Scroller()->geometry().center();
    // Entering where no tab is hit is what starts the scroll timer.
    SendDrag(C.get(), QEvent::DragEnter, NoTab, Data.get());
    ASSERT_NE(C->DragScrollTimer(), nullptr);
    EXPECT_TRUE(C->DragScrollTimer()->isActive());
    // The first step waits 400 ms; once it has run, the interval drops to 300 for the following
    // ones.
    EXPECT_EQ(C->DragScrollTimer()->interval(), 400);
    // The sent drag events do not move the real cursor, so it is placed by hand, 20 pixels past
    // the right edge, for scrolling towards the later tabs.
    QCursor::setPos(C->mapToGlobal(QPoint(C->width() + 20, 10)));
    QTRY_VERIFY_WITH_TIMEOUT(C->FirstInView() >= 1, 10000);
    EXPECT_EQ(C->DragScrollTimer()->interval(), 300);
    QTRY_VERIFY_WITH_TIMEOUT(C->FirstInView() >= 2, 10000);
    // The first tab in view has changed through the scrolling, so the point is worked out only
    // now. Being over a tab and then dropping must leave the timer stopped.
    const QPoint OnTab = C->TabClientRect(C->FirstInView()).center();
    SendDrag(C.get(), QEvent::DragMove, OnTab, Data.get());
    SendDrag(C.get(), QEvent::Drop, OnTab, Data.get());
    EXPECT_FALSE(C->DragScrollTimer()->isActive());
}

TEST(TabInteraction, draggingTheRowEdgeChangesTheRowsWithinTheHeight) {
    auto C = MakeTabs(Pages(12), {260, 200});
    C->SetNewLook(true);
    C->SetTabOrientation(toBottom);
    C->SetMultiLine(true);
    // Twelve tabs need more than one row at this width; the limit of one row is what brings up the
    // scroll bar required below.
    C->SetMaxLines(1);
    ShowAndWait(*C);
    ASSERT_TRUE(C->ShowVScrollbar());
    int Changes = 0;
    C->OnMaxLinesChanged = [&](QObject*) { ++Changes; };
    const QRect Strip = C->TabStripRect();
    // With the tabs at the bottom, the edge to drag is the strip's top one; this point lies one
    // pixel below it.
    const QPoint Band(Strip.left() + 20, Strip.top() + 1);
    QTest::mouseMove(C.get(), Band);
    EXPECT_EQ(C->cursor().shape(), Qt::SplitVCursor);
    QTest::mousePress(C.get(), Qt::LeftButton, {}, Band);
    // The press puts a separate surface over the control, and from here on the moves and the
    // release go to that surface, in its own coordinates.
    TChangeMaxLineControl* Surface = C->ChangeMaxLineSurface();
    ASSERT_NE(Surface, nullptr);
    const int FD = C->FixedDim();
    // Two row heights above the strip's bottom edge: two rows more... of one.
    QTest::mouseMove(Surface, QPoint(20, Surface->height() - 3 * FD));
    // The mouse is three row heights above the surface's bottom edge, which gives three rows.
    EXPECT_EQ(C->MaxLines(), 3);
    EXPECT_EQ(Changes, 1);
    // Far above the control: never more rows than the height allows.
    QTest::mouseMove(Surface, QPoint(20, 0));
    // One row height is kept free of tabs. At a height of 200 a row height of 20 would allow 200 /
    // 20 - 1 = 9 rows.
    EXPECT_EQ(C->MaxLines(), C->height() / FD - 1);
    QTest::mouseRelease(Surface, Qt::LeftButton, {}, QPoint(20, 0));
    // The surface is still handling the release when it is let go, so its end is awaited rather
    // than checked at once.
    QTRY_VERIFY(C->ChangeMaxLineSurface() == nullptr);
}

TEST(TabInteraction, hintsFollowTheTabOrTheAddButtonUnderTheMouse) {
    auto C = MakeTabs({"One", "Two"}, {400, 100});
    C->SetNewLook(true);
    C->OnPaintAddButton = [](QObject*, QPainter&, int, const QRect&, bool& Handled) { Handled = true; };
    C->SetTabHints(true);
    C->Tabs().Items(1)->SetHint("second page");
    C->AddButtonHint = "add a page";
    C->setToolTip("own hint");
    ShowAndWait(*C);
    QTest::mouseMove(C.get(), C->TabClientRect(1).center());
    EXPECT_EQ(C->HotTrackIndex(), 1);
    EXPECT_EQ(C->toolTip(), "second page");
    QTest::mouseMove(C.get(), C->AddBtnRect().center());
    // The add button is tracked as the index one past the last tab, here 2 with two tabs.
    // HotTrackIndex is therefore not always a valid index into Tabs().
    EXPECT_EQ(C->HotTrackIndex(), 2);
    EXPECT_EQ(C->toolTip(), "add a page");
    QTest::mouseMove(C.get(), C->DisplayRect().center());
    EXPECT_EQ(C->HotTrackIndex(), -1);
    // Off the tabs and the button the control's own tool tip must return, so it has to survive
    // while a hint stands in its place.
    EXPECT_EQ(C->toolTip(), "own hint");
}

TEST(TabInteraction, addButtonClickFiresItsEventAndSelectsNothing) {
    auto C = MakeTabs({"One", "Two"}, {400, 100});
    C->SetNewLook(true);
    C->OnPaintAddButton = [](QObject*, QPainter&, int, const QRect&, bool& Handled) { Handled = true; };
    C->SetTabIndex(0);
    ShowAndWait(*C);
    int Adds = 0;
    C->OnAddButtonClick = [&](QObject*) { ++Adds; };
    QTest::mouseClick(C.get(), Qt::LeftButton, {}, C->AddBtnRect().center());
    EXPECT_EQ(Adds, 1);
    // The add button lies on the strip, but a click on it must not be taken for a tab selection.
    EXPECT_EQ(C->TabIndex(), 0);
}

TEST(TabInteraction, acceleratorSelectsAnEnabledTab) {
    QWidget Window;
    auto* L = new QVBoxLayout(&Window);
    auto* P = new TVexaPageControl;
    P->setFont(TestFont());
    P->setMinimumSize(300, 120);
    L->addWidget(P);
    std::vector<TVexaTabSheet*> S;
    // The letter after the ampersand is the key: O, T and H, the last from the middle of its word.
    for (const char* C : {"&One", "&Two", "T&hree"}) {
        S.push_back(new TVexaTabSheet(P));
        S.back()->SetCaption(C);
    }
    P->SetActivePage(S[0]);
    S[2]->SetTabEnabled(false);
    ShowAndWait(Window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    int Clicks = 0;
    P->OnTabClick = [&](QObject*) { ++Clicks; };
    // The key goes to the window, not to the page control, so the page is found by its accelerator
    // alone. It behaves like a click on the tab, with focus and OnTabClick.
    QTest::keyClick(&Window, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(P->ActivePage(), S[1]);
    EXPECT_TRUE(P->hasFocus());
    EXPECT_EQ(Clicks, 1);
    // H belongs to the disabled page, so the second page stays active.
    QTest::keyClick(&Window, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(P->ActivePage(), S[1]);
}

TEST(TabInteraction, scrollerButtonEventReceivesTheHalfAndItsState) {
    auto C = MakeTabs(Pages(15), {300, 80});
    std::vector<int> States;
    C->OnPaintScrollerButton = [&](QObject*, QPainter&, int State, const QRect&, bool& Handled) {
        States.push_back(State);
        Handled = true;
    };
    ShowAndWait(*C);
    ASSERT_NE(C->Scroller(), nullptr);
    // Showing the control may already have painted the scroller. The list is emptied so that it
    // holds one repaint only, which runs before repaint() returns.
    States.clear();
    C->Scroller()->repaint();
    // Bit 0 the up-right half, bit 1 enabled: nothing to scroll back yet.
    ASSERT_EQ(States.size(), 2u);
    // The down-left half is painted first: 0 means neither bit is set, so it is disabled. The
    // up-right half gives 1 | 2 = 3, enabled.
    EXPECT_EQ(States[0], 0);
    EXPECT_EQ(States[1], 1 | 2);
    C->ScrollStrip(true);
    States.clear();
    C->Scroller()->repaint();
    ASSERT_EQ(States.size(), 2u);
    // After one step forwards there is something to scroll back to, so the first half now has bit
    // 1 set and reports 2.
    EXPECT_EQ(States[0], 2);
    EXPECT_EQ(States[1], 1 | 2);
}

TEST(TabInteraction, wheelScrollsTheRowsOfAMaxLinesStrip) {
    auto C = MakeTabs(Pages(12), {260, 260});
    C->SetNewLook(true);
    C->SetTabOrientation(toBottom);
    C->SetMultiLine(true);
    C->SetMaxLines(2);
    ShowAndWait(*C);
    ASSERT_TRUE(C->ShowVScrollbar());
    const QPoint At = C->TabStripRect().center();
    // An angle of 120 is one wheel notch; a negative one turns towards the user and scrolls one
    // row on.
    QWheelEvent Down(At, C->mapToGlobal(At), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(C.get(), &Down);
    EXPECT_EQ(C->VScrollBarPos(), 1);
    QWheelEvent Up(At, C->mapToGlobal(At), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(C.get(), &Up);
    // The first turn back already reaches row 0; the second must stop there and not go below it.
    QApplication::sendEvent(C.get(), &Up);
    EXPECT_EQ(C->VScrollBarPos(), 0);
}

TEST(TabInteraction, anAmpersandInAPageNameTakesNoKeyFromTheWindow) {
    // Page strips show "&" as written, so it is no accelerator: the window's
    // own Alt+D still works with a page called "R&D" on the strip.
    QWidget Window;
    auto* L = new QVBoxLayout(&Window);
    auto* C = new TVexaTabControl;
    C->setFont(TestFont());
    C->setMinimumSize(300, 80);
    L->addWidget(C);
    C->Tabs().Add()->SetCaption(QStringLiteral("Sales"));
    C->Tabs().Add()->SetCaption(QStringLiteral("R&D"));
    C->SetTabIndex(0);
    auto* Action = new QAction(&Window);
    Action->setShortcut(QKeySequence(Qt::AltModifier | Qt::Key_D));
    Window.addAction(Action);
    int Triggered = 0;
    QObject::connect(Action, &QAction::triggered, [&] { ++Triggered; });
    ShowAndWait(Window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QTest::keyClick(&Window, Qt::Key_D, Qt::AltModifier);
    // If the strip claimed Alt+D as well, Qt would treat the shortcut as ambiguous and not trigger
    // the action, so a count of 1 shows that the key was left to the window.
    EXPECT_EQ(Triggered, 1);
    EXPECT_EQ(C->TabIndex(), 0);
}
