/*
 * Exercises the delayed item hint through its free functions, which share one pending request, one
 * hint window, a pair of delays and the last requested point. The fixture shows two labels and
 * moves the real cursor over one of them, because a hint appears only if the cursor is still over
 * the same control when the delay ends. Each test then requests a hint, lets the event loop run
 * until it appears or is dropped, and examines the window. As this state is global, TearDown hides
 * the hint and resets the delays.
 */
#include "core/utils/DesktopServices.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

bool ItemHintShown() {
    // The window pointer can be null, so it is checked before visibility is asked.
    return ItemHintWindow() && ItemHintWindow()->isVisible();
}

class ItemHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the scale, so that measured sizes do not depend on the screen's resolution.
        SetPixelsPerInch(96);
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(First);
        layout->addWidget(Second);
        First->setMinimumSize(200, 60);
        Second->setMinimumSize(200, 60);
        Window.move(50, 50);
        Window.show();
        QApplication::setActiveWindow(&Window);
        // The window must really be on screen before the cursor is placed, or no label would be
        // found under it.
        QCoreApplication::processEvents();
        Over(First);
    }
    void TearDown() override {
        HideItemHint();
        SetItemHintDelays(0, 0);
    }
    void Over(QWidget* W) {
        QCursor::setPos(W->mapToGlobal(W->rect().center()));
        QCoreApplication::processEvents();
        // The hint depends on the control under the cursor, so a covered or misplaced window is
        // reported here and not as a puzzling failure later.
        ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), W);
    }
    // A fresh point each time: a request at the last point is ignored.
    QPoint NextPoint() { return QPoint(300 + ++Requests, 300); }

    QWidget Window;
    QLabel* First = new QLabel(QStringLiteral("first"), &Window);
    QLabel* Second = new QLabel(QStringLiteral("second"), &Window);
    int Requests = 0;
};

TEST_F(ItemHintTest, showsASecondAfterTheRequestAndHidesLater) {
    QElapsedTimer clock;
    clock.start();
    const QPoint at = NextPoint();
    ShowItemHint(at, QStringLiteral("Due tomorrow"));
    EXPECT_TRUE(ItemHintPending());
    EXPECT_FALSE(ItemHintShown());
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    // Ten milliseconds below the full second leave room for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 990);
    QWidget* hint = ItemHintWindow();
    EXPECT_EQ(hint->pos(), at);
    EXPECT_EQ(hint->windowType(), Qt::ToolTip);
    EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
    // Showing the hint must not take the activation away from the window the user is working in.
    EXPECT_EQ(QApplication::activeWindow(), &Window);

    // Shown, it goes again after its time (shortened here).
    SetItemHintDelays(50, 200);
    clock.restart();
    ShowItemHint(NextPoint(), QStringLiteral("Again"), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    // Restarted once the hint is visible, so only its display time is measured. The wait may
    // notice the hint a little late, hence 150 and not the full 200 below.
    clock.restart();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ItemHintShown(); }, 5000));
    EXPECT_GE(clock.elapsed(), 150);
}

TEST_F(ItemHintTest, theSamePointStaysSilentAndEmptyTextHides) {
    SetItemHintDelays(50, 10000);
    const QPoint at = NextPoint();
    ShowItemHint(at, QStringLiteral("One"), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    HideItemHint();
    EXPECT_FALSE(ItemHintShown());
    // Hiding does not forget the last point, so a repeated request there starts nothing.
    ShowItemHint(at, QStringLiteral("One"), true);
    EXPECT_FALSE(ItemHintPending()); // no restart without movement
    EXPECT_FALSE(ItemHintShown());

    ShowItemHint(NextPoint(), QStringLiteral("Two"), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    // An empty text takes effect at once: the shown hint goes and no request is left, without
    // waiting for the event loop.
    ShowItemHint(NextPoint(), QString());
    EXPECT_FALSE(ItemHintShown());
    EXPECT_FALSE(ItemHintPending());
}

TEST_F(ItemHintTest, movingToAnotherControlWithinTheDelayGivesNoHint) {
    SetItemHintDelays(100, 10000);
    ShowItemHint(NextPoint(), QStringLiteral("For the first"));
    Over(Second);
    // The request has to run out first. Checked earlier, the hint would be absent merely because
    // its time had not come.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ItemHintPending(); }, 5000));
    EXPECT_FALSE(ItemHintShown());

    // A new request over the other control shows.
    ShowItemHint(NextPoint(), QStringLiteral("For the second"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
}

TEST_F(ItemHintTest, longTextWrapsAndIsCut) {
    SetItemHintDelays(50, 10000);
    const QFontMetrics metrics(QApplication::font("QToolTip"));
    QString medium;
    // At least twice the maximum width, so the text cannot fit on one line, yet it is short enough
    // to stay below the maximum height.
    while (metrics.horizontalAdvance(medium) < 2 * ItemHintMaxWidth)
        medium += QStringLiteral("word ");
    ShowItemHint(NextPoint(), medium, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    QWidget* hint = ItemHintWindow();
    EXPECT_LE(hint->width(), ItemHintMaxWidth + 20);
    EXPECT_GT(hint->height(), 2 * metrics.height());
    EXPECT_LT(hint->height(), ItemHintMaxHeight);

    // Twenty times as long, at least forty full lines of text, which reaches the height limit; the
    // window is then exactly that high.
    const QString huge = medium.repeated(20);
    ShowItemHint(NextPoint(), huge, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    EXPECT_EQ(hint->height(), ItemHintMaxHeight);
    EXPECT_LE(hint->width(), ItemHintMaxWindowWidth);

    ShowItemHint(NextPoint(), QStringLiteral("short"), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintShown(); }, 5000));
    // The same window is used again and must shrink, so the size of the long text does not stick.
    EXPECT_LT(hint->width(), ItemHintMaxWidth / 2);
}

} // namespace
