// The one zoom of the note editors on real frames: the steps, the zoom bar
// and its snapping middle, the wheel through the bar's timer, the zoom
// reaching every open editor, and the check boxes following it.
#include "core/settings/SettingsLayout.h"
#include "core/utils/Colors.h"
#include "modules/editor/RVRuler.h"
#include "modules/editor/TextLayout.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class RichEditZoomDBTest : public vexatest::EditorDBTest {
protected:
    // The note is loaded and not just stored, because a frame without a note is not in the open
    // list. The check is an EXPECT, since a gtest ASSERT cannot stand in a method that returns a
    // value.
    TRichEditFrame* Shown(const QString& title) {
        TRVBody body;
        body.push_back(Block(Para({Text(title)})));
        TNote* note = StoredNote(title, {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    // The stored percentage. What an editor has applied is RichViewEdit->Zoom(), which can lag
    // behind while the timer runs, so the tests look at both.
    static int Zoom() { return Settings::Layout::NotesScalePercent.Get(); }
    // The first button argument is the one that changed, the second those still held: a drag
    // passes NoButton and LeftButton, a release the reverse. sendEvent delivers before it returns,
    // so the event can live on the stack.
    static void SendMouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF p(x, w->height() / 2);
        QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(RichEditZoomDBTest, stepsGoToTheNextTenAndStopAtTheEnds) {
    struct Case { int from, up, down; };
    // A step goes to the next multiple of ten and does not simply add ten: 125 becomes 130 or 120.
    // At 500 going up and at 10 going down the value stays.
    const Case cases[] = {{125, 130, 120}, {100, 110, 90}, {500, 500, 490}, {10, 20, 10}, {495, 500, 490}, {15, 20, 10}};
    TRichEditFrame* F = Shown(QStringLiteral("Steps"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Settings::Layout::NotesScalePercent.Set(c.from);
        F->ScaleUp();
        EXPECT_EQ(Zoom(), c.up);
        Settings::Layout::NotesScalePercent.Set(c.from);
        F->ScaleDown();
        EXPECT_EQ(Zoom(), c.down);
    }
    F->ScaleReset();
    EXPECT_EQ(Zoom(), 100);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 100);
    F->ScalePlusBtn->click();
    EXPECT_EQ(Zoom(), 110);
    EXPECT_EQ(F->ScalePercentLbl->text(), QStringLiteral("110%"));
    F->ScaleMinusBtn->click();
    EXPECT_EQ(Zoom(), 100);
}

TEST_F(RichEditZoomDBTest, theBarsMiddleIsOneHundredItsEndsTenAndFiveHundred) {
    struct Case { int zoom, position; };
    // The bar has two straight halves, 10 to 100 percent over positions 0 to 500 and 100 to 500
    // percent over the rest. So 55 gives (55 - 10) / 90 * 500 = 250, and 300 gives 500 + 200 / 400
    // * 500 = 750.
    const Case cases[] = {{10, 0}, {100, 500}, {500, 1000}, {55, 250}, {300, 750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(TRichEditFrame::ScaleTBPosition(c.zoom), c.position);
        EXPECT_EQ(TRichEditFrame::ZoomFromScaleTB(c.position), c.zoom);
    }
    TRichEditFrame* F = Shown(QStringLiteral("Bar"));
    // The middle lies at x = 511; 496 and 526, 15 pixels to either side, must still snap to it.
    const int w = 1022;
    struct At { int x; int position; bool snapped; };
    const At at[] = {{w / 2, 500, true}, {w / 2 + 15, 500, true}, {w / 2 - 15, 500, true},
                     {0, 0, false}, {w, 1000, false}};
    for (const At& a : at) {
        SCOPED_TRACE(a.x);
        // Starts as the opposite of the expected answer, so a call that left it untouched would
        // fail.
        bool snapped = !a.snapped;
        EXPECT_EQ(F->ScaleTBPositionAt(a.x, w, snapped), a.position);
        EXPECT_EQ(snapped, a.snapped);
    }
    bool snapped = true;
    const int far = F->ScaleTBPositionAt(w * 3 / 4, w, snapped);
    EXPECT_FALSE(snapped);
    EXPECT_GT(far, 700);
    EXPECT_LT(far, 800);
}

TEST_F(RichEditZoomDBTest, draggingTheBarNearItsMiddleSnapsToOneHundredOnceTheTimerRuns) {
    TRichEditFrame* F = Shown(QStringLiteral("Drag"));
    Settings::Layout::NotesScalePercent.Set(200);
    // Brings this frame to the stored 200, so the bar starts at 500 + 100 / 400 * 500 = 625, away
    // from the middle it is to snap to.
    F->ScaleSet(false, true);
    EXPECT_EQ(F->ScaleTB->value(), TRichEditFrame::ScaleTBPosition(200));
    QSlider* bar = F->ScaleTB;
    // A width of 300 puts the middle at 150, so the move to 153 is near enough to snap.
    bar->resize(300, bar->height());
    SendMouse(bar, QEvent::MouseButtonPress, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, 150 + 3, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(F->FSnapped);
    EXPECT_EQ(bar->value(), 500);
    SendMouse(bar, QEvent::MouseButtonRelease, 150 + 3, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(F->ScaleTimer->isActive());
    // The result is read once the timer has stopped; waiting on its state avoids a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([F] { return !F->ScaleTimer->isActive(); }, 10000));
    EXPECT_EQ(Zoom(), 100);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 100);
    EXPECT_EQ(F->ScalePercentLbl->text(), QStringLiteral("100%"));
}

TEST_F(RichEditZoomDBTest, aClickOnThePercentOpensThePresetsAndAPresetIsStoredAndApplied) {
    TRichEditFrame* F = Shown(QStringLiteral("Presets"));
    F->ScaleReset();
    SendMouse(F->ScalePercentLbl, QEvent::MouseButtonPress, 2, Qt::LeftButton, Qt::LeftButton);
    SendMouse(F->ScalePercentLbl, QEvent::MouseButtonRelease, 2, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([F] { return F->ScalePM->isVisible(); }, 10000));
    F->N2001->trigger();
    F->ScalePM->hide();
    EXPECT_EQ(Zoom(), 200);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 200);
    EXPECT_EQ(F->ScalePercentLbl->text(), QStringLiteral("200%"));
}

TEST_F(RichEditZoomDBTest, aWheelZoomIsAppliedByTheTimerAndMovesTheBar) {
    TRichEditFrame* F = Shown(QStringLiteral("Wheel"));
    EXPECT_TRUE(F->ZoomByWheel(120));
    // The setting has the new value at once. The editor and the bar are checked after the timer
    // has run, when FWheelScale is off again.
    EXPECT_EQ(Zoom(), 125);
    EXPECT_TRUE(F->ScaleTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([F] { return !F->ScaleTimer->isActive(); }, 10000));
    EXPECT_FALSE(F->FWheelScale);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 125);
    // On the bar's scale 125 percent is 531.25, so the expected position is taken from
    // ScaleTBPosition, which settles the rounding.
    EXPECT_EQ(F->ScaleTB->value(), TRichEditFrame::ScaleTBPosition(125));
}

TEST_F(RichEditZoomDBTest, oneEditorsZoomReachesEveryOpenEditorAndTheBoxesDoubleAtTwoHundred) {
    TRichEditFrame* A = Shown(QStringLiteral("First"));
    TRichEditFrame* B = Shown(QStringLiteral("Second"));
    const int box = A->ScaledCheckBoxIL[0].width();
    // Twice zero would be zero at any zoom, so an empty image would prove nothing below.
    ASSERT_GT(box, 0);
    Settings::Layout::NotesScalePercent.Set(190);
    A->ScaleUp();
    EXPECT_EQ(Zoom(), 200);
    for (TRichEditFrame* F : {A, B}) {
        EXPECT_EQ(F->RichViewEdit->Zoom(), 200);
        EXPECT_EQ(F->ScalePercentLbl->text(), QStringLiteral("200%"));
        EXPECT_EQ(F->ScaleTB->value(), TRichEditFrame::ScaleTBPosition(200));
        EXPECT_EQ(F->ScaledCheckBoxIL[0].width(), 2 * box);
    }
    // Kept to one frame, the other stays as it was.
    Settings::Layout::NotesScalePercent.Set(100);
    A->ScaleSet(false, true);
    EXPECT_EQ(A->RichViewEdit->Zoom(), 100);
    EXPECT_EQ(B->RichViewEdit->Zoom(), 200);
}

// The rows can be followed by hand. In the first, 35 is the left margin 20 plus 15, and 750 is 800
// - 35 - 15. At zoom 200 the client width counts half, 400 - 50 = 350, and the right side, 300 +
// 15, is halved to 157.5 and rounded to 158. Without the ruler a right margin of 300 changes
// nothing.
TEST(RichEditZoomGeometryTest, theMarginsOverWordWrapRulerAndRightMargin) {
    // 800 pixels at 96 dpi, top 10, left 20, a document at least 900 wide.
    struct Case {
        bool wrap, ruler;
        int marginRight, zoom;
        // Unwrapped, the document's least width replaces the window's: 900 where wrapping gives
        // 750. With the ruler and no right margin, the last value becomes 900 + 35 + 15 = 950.
        // With a right margin of 300 the width is 750 again, and 750 - 300 = 450 is left on the
        // right.
        TTextLayout out;
    } cases[] = {
        {true, false, 0, 100, {10, 35, 15, 750, 0}},
        {true, false, 300, 100, {10, 35, 15, 750, 0}},
        {true, true, 0, 100, {10, 35, 15, 750, 0}},
        {true, true, 300, 100, {10, 35, 315, 750, 300}},
        {true, true, 300, 200, {10, 35, 158, 350, 300}},
        {false, false, 0, 100, {10, 35, 15, 900, 0}},
        {false, false, 300, 100, {10, 35, 15, 900, 0}},
        // The ruler without a right margin yet: the page's width becomes it.
        {false, true, 0, 100, {10, 35, 15, 900, 950}},
        // The ruler's right margin: the text ends there, the rest is margin.
        {false, true, 300, 100, {10, 35, 450, 750, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wrap << c.ruler << " " << c.marginRight << " " << c.zoom);
        TTextLayoutInput in;
        in.ClientWidth = 800;
        in.Zoom = c.zoom;
        in.PixelsPerInch = 96;
        in.MarginTop = 10;
        in.MarginLeft = 20;
        in.MarginRight = c.marginRight;
        in.WordWrap = c.wrap;
        in.RulerShown = c.ruler;
        in.DocMinWidth = c.wrap ? 0 : 900;
        EXPECT_EQ(ComputeMargins(in), c.out);
    }
}

TEST_F(RichEditZoomDBTest, eachPageKeepsItsRulerAndMarginsAndTheCommandFollowsTheNotesModule) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("ruled"))})));
    TNote* note = StoredNote(QStringLiteral("Rulers"), {Rtf(body), Rtf(body)});
    TNoteTab* ruled = note->Tabs().Get(0);
    // View flag 1 is the page's ruler; margin slots 0, 2 and 3 come back below as MarginLeft,
    // MarginTop and TabType. They are set before Load so that the frame finds them in the page.
    ruled->SetViewFlag(1, true);
    ruled->SetMargin(0, 25);
    ruled->SetMargin(2, 12);
    ruled->SetMargin(3, 2);
    ruled->SetModified(true);
    ruled->Store(false);
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    EXPECT_TRUE(F->NotesShowRuler);
    EXPECT_EQ(F->MarginLeft, 25);
    EXPECT_EQ(F->MarginTop, 12);
    EXPECT_EQ(F->TabType, 2);
    // isVisibleTo asks for the ruler's own state, whether or not the frame is on the screen.
    EXPECT_TRUE(F->RulerV->isVisibleTo(F));
    // The rulers show the editor's margins.
    EXPECT_EQ(F->RulerH->MarginStart(), 25 + 15);
    // The horizontal ruler starts 15 further in than the margin, the same 15 that ComputeMargins
    // adds on the left; the vertical one has no such offset.
    EXPECT_EQ(F->RulerV->MarginStart(), 12);

    // The other page has none: the defaults, the rulers hidden.
    F->SelectTab(note->Tabs().Get(1)->idItem());
    EXPECT_FALSE(F->NotesShowRuler);
    EXPECT_FALSE(F->RulerV->isVisibleTo(F));
    EXPECT_EQ(F->MarginLeft, 0);
    EXPECT_EQ(F->MarginTop, 10);
    EXPECT_EQ(F->TabType, 0);

    // The command shows it for this page and marks the page changed.
    F->RulerUpdate();
    EXPECT_FALSE(F->Ruler->isVisible());
    // The hook is static and outlives the frame, so it is emptied at the end; another test here
    // asserts that it is unset.
    TRichEditFrame::MainViewModeHook() = [] { return 3; };
    F->RulerUpdate();
    EXPECT_TRUE(F->Ruler->isVisible());
    EXPECT_TRUE(F->Ruler->isEnabled());
    // Visible but unticked: the mode offers the command, while this page has no ruler yet.
    EXPECT_FALSE(F->Ruler->isChecked());
    F->Ruler->trigger();
    F->RulerUpdate();
    EXPECT_TRUE(F->Ruler->isChecked());
    EXPECT_TRUE(F->CurrentTab()->GetViewFlag(1));
    EXPECT_TRUE(F->CurrentTab()->Modified());
    EXPECT_EQ(F->MarginLeft, 0);
    EXPECT_EQ(F->MarginTop, 10);

    // A margin dragged on the ruler; the item selector's choice.
    const int right = F->RulerH->MarginEnd();
    // The handler turns ruler positions back into margins: 45 - 15 = 30 on the left, right - 15 on
    // the right, and 20 unchanged for the top.
    F->RulerH->SetMargins(15 + 30, right);
    F->RulerV->SetMargins(20, F->RulerV->MarginEnd());
    F->RulerHAfterMarginChanged();
    EXPECT_EQ(F->MarginLeft, 30);
    EXPECT_EQ(F->MarginTop, 20);
    EXPECT_EQ(F->MarginRight, right - 15);
    EXPECT_EQ(F->RulerH->MarginStart(), 45);
    F->RulerSel->SetActiveItem(3);
    F->RulerSelMouseDown();
    EXPECT_EQ(F->TabType, 3);

    // Back on the first page, its own margins again.
    F->SelectTab(note->Tabs().Get(0)->idItem());
    EXPECT_TRUE(F->NotesShowRuler);
    // The 30 dragged on the second page must not carry over: margins belong to the page, not to
    // the frame.
    EXPECT_EQ(F->MarginLeft, 25);
    TRichEditFrame::MainViewModeHook() = nullptr;
    F->RulerUpdate();
    EXPECT_FALSE(F->Ruler->isVisible());
}

TEST_F(RichEditZoomDBTest, theTickMarksTheBarsMiddleAndTheButtonsLightUpUnderTheMouse) {
    TRichEditFrame* F = Shown(QStringLiteral("Tick"));
    F->ScalePnl->resize(F->ScalePnl->width() + 40, F->ScalePnl->height());
    QCoreApplication::processEvents();
    // The tick is placed from the bar's geometry, so the layout has to settle first.
    F->SliderPnlResize();
    const QRect tick = F->ScaleTickPnl->geometry();
    EXPECT_EQ(tick.left(), F->ScaleTB->x() + F->ScaleTB->width() / 2);
    EXPECT_EQ(tick.top(), 0);
    EXPECT_EQ(tick.width(), 1);
    EXPECT_EQ(tick.height(), 3);

    F->UpdateScaleControls();
    const QColor theme = F->ScalePlusBtn->palette().color(QPalette::Button);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(F->ScalePlusBtn, &enter);
    EXPECT_EQ(F->ScalePlusBtn->palette().color(QPalette::Button), QApplication::palette().color(QPalette::Highlight));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(F->ScalePlusBtn, &leave);
    EXPECT_EQ(F->ScalePlusBtn->palette().color(QPalette::Button), theme);
}

TEST_F(RichEditZoomDBTest, withoutTheNotesModuleItsSeamsAreUnsetAndTheFrameDoesWithoutThem) {
    // Nothing in this program fills them before the notes module exists.
    ASSERT_FALSE(TRichEditFrame::MainViewModeHook());
    ASSERT_FALSE(TRichEditFrame::NotesModuleFrameHook());
    ASSERT_FALSE(TRichEditFrame::SelectNoteInModuleHook());
    ASSERT_FALSE(TRichEditFrame::StatusPanelTextHook());
    ASSERT_FALSE(TRichEditFrame::StatusPanelHook());
    TRichEditFrame* A = Shown(QStringLiteral("Alone"));
    TRichEditFrame* B = Shown(QStringLiteral("Beside"));
    // No module shown: the ruler command is hidden, the rulers stay as the page keeps them.
    A->RulerUpdate();
    EXPECT_FALSE(A->Ruler->isVisible());
    // The zoom still reaches every open note editor.
    Settings::Layout::NotesScalePercent.Set(100);
    A->ScaleUp();
    EXPECT_EQ(A->RichViewEdit->Zoom(), 110);
    EXPECT_EQ(B->RichViewEdit->Zoom(), 110);
    A->ScaleReset();
    EXPECT_EQ(B->RichViewEdit->Zoom(), 100);
}

TEST_F(RichEditZoomDBTest, aNoteWindowsZoomReachesTheNotesModulesEditor) {
    TRichEditFrame* Window = Shown(QStringLiteral("Window"));
    // The notes module's frame, showing no note (so not in the open list).
    TRichEditFrame* Module = NewFrame();
    // Module is not in the open list, so this hook is how the zoom finds it. The lambda holds a
    // plain pointer, so the hook must be emptied before the frame is gone.
    TRichEditFrame::NotesModuleFrameHook() = [Module] { return Module; };
    Settings::Layout::NotesScalePercent.Set(100);
    Window->ScaleUp();
    EXPECT_EQ(Module->RichViewEdit->Zoom(), 110);
    EXPECT_EQ(Module->ScalePercentLbl->text(), QStringLiteral("110%"));
    // A hook that is set but returns null is a case of its own: the step down to 100 has to do
    // without a module frame, and Module keeps its 110.
    TRichEditFrame::NotesModuleFrameHook() = [] { return nullptr; };
    Window->ScaleDown();
    EXPECT_EQ(Module->RichViewEdit->Zoom(), 110);
    TRichEditFrame::NotesModuleFrameHook() = nullptr;
}

} // namespace
