// The one zoom of the note editors on real frames: the steps, the zoom bar
// and its snapping middle, the wheel through the bar's timer, the zoom
// reaching every open editor, and the check boxes following it.
#include "core/settings/SettingsLayout.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class RichEditZoomDBTest : public vexatest::EditorDBTest {
protected:
    TRichEditFrame* Shown(const QString& title) {
        TRVBody body;
        body.push_back(Block(Para({Text(title)})));
        TNote* note = StoredNote(title, {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    static int Zoom() { return Settings::Layout::NotesScalePercent.Get(); }
    static void SendMouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF p(x, w->height() / 2);
        QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(RichEditZoomDBTest, stepsGoToTheNextTenAndStopAtTheEnds) {
    struct Case { int from, up, down; };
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
    const Case cases[] = {{10, 0}, {100, 500}, {500, 1000}, {55, 250}, {300, 750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(TRichEditFrame::ScaleTBPosition(c.zoom), c.position);
        EXPECT_EQ(TRichEditFrame::ZoomFromScaleTB(c.position), c.zoom);
    }
    TRichEditFrame* F = Shown(QStringLiteral("Bar"));
    const int w = 1022;
    struct At { int x; int position; bool snapped; };
    const At at[] = {{w / 2, 500, true}, {w / 2 + 15, 500, true}, {w / 2 - 15, 500, true},
                     {0, 0, false}, {w, 1000, false}};
    for (const At& a : at) {
        SCOPED_TRACE(a.x);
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
    F->ScaleSet(false, true);
    EXPECT_EQ(F->ScaleTB->value(), TRichEditFrame::ScaleTBPosition(200));
    QSlider* bar = F->ScaleTB;
    bar->resize(300, bar->height());
    SendMouse(bar, QEvent::MouseButtonPress, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, 150 + 3, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(F->FSnapped);
    EXPECT_EQ(bar->value(), 500);
    SendMouse(bar, QEvent::MouseButtonRelease, 150 + 3, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(F->ScaleTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([F] { return !F->ScaleTimer->isActive(); }, 10000));
    EXPECT_EQ(Zoom(), 100);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 100);
    EXPECT_EQ(F->ScalePercentLbl->text(), QStringLiteral("100%"));
}

TEST_F(RichEditZoomDBTest, aWheelZoomIsAppliedByTheTimerAndMovesTheBar) {
    TRichEditFrame* F = Shown(QStringLiteral("Wheel"));
    EXPECT_TRUE(F->ZoomByWheel(120));
    EXPECT_EQ(Zoom(), 125);
    EXPECT_TRUE(F->ScaleTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([F] { return !F->ScaleTimer->isActive(); }, 10000));
    EXPECT_FALSE(F->FWheelScale);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 125);
    EXPECT_EQ(F->ScaleTB->value(), TRichEditFrame::ScaleTBPosition(125));
}

TEST_F(RichEditZoomDBTest, oneEditorsZoomReachesEveryOpenEditorAndTheBoxesDoubleAtTwoHundred) {
    TRichEditFrame* A = Shown(QStringLiteral("First"));
    TRichEditFrame* B = Shown(QStringLiteral("Second"));
    const int box = A->ScaledCheckBoxIL[0].width();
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

} // namespace
