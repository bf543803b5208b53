// The drop overlay on offscreen widgets: its pixels lit and unlit, with an
// icon, a caption or both, the hide rule while the button is up, and the
// light moving between two overlays.
#include "modules/frames/DropForm.h"

#include "core/platform/PointerButtons.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the drop overlay in two ways: PaintBox draws into an image whose pixels are read back,
// and the window is shown and polled through CheckMouse with a simulated left button. The fixture
// sets the resolution to 96, supplies one solid red 16 by 16 icon and holds the button down, since
// ShowInBounds shows nothing without it. Tests of the release rule switch the button off
// themselves.
class DropFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPixelsPerInch(96);
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        Icons.SetSize(16, 16);
        Icons.Add(red);
        SetDropIconList(&Icons);
        SetLeftMouseButtonForTesting(true);
    }
    void TearDown() override {
        // The pointer is cleared before Icons, a member of the fixture, is destroyed, so it does
        // not outlive the list.
        SetDropIconList(nullptr);
        ClearLeftMouseButtonForTesting();
        SetPixelsPerInch(0);
    }
    static QImage Paint(const TDropForm& form, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        // Grey differs from both fill colours, so a spot that PaintBox leaves unpainted shows up
        // in the comparisons.
        image.fill(Qt::gray);
        QPainter painter(&image);
        form.PaintBox(painter, w, h);
        return image;
    }
    // Columns holding a pixel that is neither the fill nor the border.
    static std::pair<int, int> InkColumns(const QImage& image, QRgb fill) {
        int first = -1, last = -1;
        for (int x = 1; x < image.width() - 1; ++x)
            for (int y = 1; y < image.height() - 1; ++y)
                if (image.pixel(x, y) != fill) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    TImageList Icons;
};

TEST_F(DropFormTest, fillsActiveAndIdleWithASilverBorder) {
    TDropForm form(nullptr);
    for (bool active : {false, true}) {
        form.FActive = active;
        const QImage image = Paint(form, 60, 30);
        const QRgb fill = active ? qRgb(230, 242, 250) : qRgb(255, 255, 255);
        EXPECT_EQ(image.pixel(30, 15), fill);
        EXPECT_EQ(image.pixel(0, 0), qRgb(192, 192, 192));
        EXPECT_EQ(image.pixel(59, 29), qRgb(192, 192, 192));
        EXPECT_EQ(image.pixel(59, 15), qRgb(192, 192, 192));
    }
}

TEST_F(DropFormTest, iconOnlyIsCentredWithItsGap) {
    TDropForm form(nullptr);
    form.FIconIndex = 0;
    const QImage image = Paint(form, 100, 40);
    // x = (100 - 0 - 16 - 10) / 2, y = (40 - 16) / 2.
    EXPECT_EQ(image.pixel(37, 12), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(52, 27), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(36, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(53, 20), qRgb(255, 255, 255));
    EXPECT_EQ(InkColumns(image, qRgb(255, 255, 255)), std::make_pair(37, 52));
}

TEST_F(DropFormTest, withoutAListOfItsOwnTheMainWindowsDropIconsAreDrawn) {
    SetDropIconList(nullptr);
    TDropForm form(nullptr);
    form.FIconIndex = 0;
    EXPECT_EQ(InkColumns(Paint(form, 100, 40), qRgb(255, 255, 255)).first, -1) << "no main window yet";
    SetMainImageList(TMainImageList::DropIconsIL, &Icons);
    EXPECT_EQ(Paint(form, 100, 40).pixel(37, 12), qRgb(255, 0, 0));
    SetMainImageList(TMainImageList::DropIconsIL, nullptr);
}

TEST_F(DropFormTest, captionOnlyIsCentred) {
    TDropForm form(nullptr);
    form.FDropCaption = QStringLiteral("Attach");
    const QImage image = Paint(form, 200, 40);
    const auto [first, last] = InkColumns(image, qRgb(255, 255, 255));
    ASSERT_GE(first, 0);
    // Glyphs do not fill their advance width exactly, so the middle of the ink may be a few pixels
    // off.
    EXPECT_LE(std::abs((first + last) / 2 - 100), 4);
}

TEST_F(DropFormTest, iconAndCaptionShareTheCentre) {
    TDropForm form(nullptr);
    form.FIconIndex = 0;
    form.FDropCaption = QStringLiteral("Link");
    QImage probe(1, 1, QImage::Format_RGB32);
    QFont font = form.font();
    font.setPointSize(12);
    // The width is measured for an image at 12 points so that tw matches the painted caption. With
    // tw = 30, x would be (200 - 30 - 16 - 10) / 2 = 72 and the caption would start at 98.
    const int tw = QFontMetrics(font, &probe).horizontalAdvance(form.FDropCaption);
    const QImage image = Paint(form, 200, 40);
    const int x = (200 - tw - 16 - 10) / 2;
    EXPECT_EQ(image.pixel(x, 12), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(x - 1, 12), qRgb(255, 255, 255));
    const auto [first, last] = InkColumns(image, qRgb(255, 255, 255));
    EXPECT_EQ(first, x);
    EXPECT_LE(last, x + 16 + 10 + tw + 1);
    EXPECT_GT(last, x + 16 + 10);
}

TEST_F(DropFormTest, showsOnlyWhileTheButtonIsHeldAndHidesEmpty) {
    TDropForm form(nullptr);
    form.ShowInBounds(10, 20, 120, 40);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), QRect(10, 20, 120, 40));
    EXPECT_EQ(form.DropPB->geometry(), QRect(0, 0, 120, 40));
    // Already visible: stays where it is.
    form.ShowInBounds(50, 50, 10, 10);
    EXPECT_EQ(form.geometry(), QRect(10, 20, 120, 40));
    SetLeftMouseButtonForTesting(false);
    form.CheckMouse();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.geometry().size(), QSize(0, 0));
    form.ShowInBounds(10, 20, 120, 40);
    EXPECT_FALSE(form.isVisible());
    // A mouse move over the box after the drag ended hides it too.
    SetLeftMouseButtonForTesting(true);
    form.ShowInBounds(10, 20, 120, 40);
    ASSERT_TRUE(form.isVisible());
    SetLeftMouseButtonForTesting(false);
    // The event carries no button, and 15, 25 on screen is 5, 5 inside a form at 10, 20. sendEvent
    // delivers it directly, so the result can be checked right after.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(15, 25), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.DropPB, &move);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(DropFormTest, theLightMovesFromOneOverlayToTheOther) {
    TDropForm first(nullptr), second(nullptr);
    first.ShowInBounds(100, 100, 80, 40);
    second.ShowInBounds(300, 100, 80, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QCursor::setPos(120, 120);
    // An overlay updates its own FActive from the cursor position, so both are polled after a
    // move. 120 lies in the first, which spans 100 to 179, and 320 in the second, from 300 to 379.
    first.CheckMouse();
    second.CheckMouse();
    EXPECT_TRUE(first.FActive);
    EXPECT_FALSE(second.FActive);
    QCursor::setPos(320, 120);
    first.CheckMouse();
    second.CheckMouse();
    EXPECT_FALSE(first.FActive);
    EXPECT_TRUE(second.FActive);
    // Released outside every overlay: both go at the next check.
    SetLeftMouseButtonForTesting(false);
    first.CheckMouse();
    second.CheckMouse();
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
}

TEST_F(DropFormTest, withoutAnXServerTheToolkitsButtonStateAnswers) {
    // The simulated button is removed so that the query set next gives the answer. No button is
    // pressed in the toolkit, so the overlay stays hidden.
    ClearLeftMouseButtonForTesting();
    SetLeftMouseButtonQuery(&DropFormLeftButtonHeld);
    EXPECT_FALSE(LeftMouseButtonHeld());
    TDropForm form(nullptr);
    form.ShowInBounds(0, 0, 50, 20);
    EXPECT_FALSE(form.isVisible());
    SetLeftMouseButtonQuery({});
}

TEST_F(DropFormTest, theFactoryMakesOverlaysOfTheEditorsHook) {
    QWidget parent;
    // overlay is declared after parent and so destroyed first. A parent destroyed earlier would
    // delete its Qt children itself, and the unique_ptr would then delete the form again.
    std::unique_ptr<IDropOverlay> overlay = CreateDropForm(&parent, 2);
    EXPECT_EQ(overlay->Mode(), 2);
    overlay->SetCaption(QStringLiteral("Insert links"));
    auto* form = dynamic_cast<TDropForm*>(overlay.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FDropCaption, QStringLiteral("Insert links"));
    // The mode passed to the factory doubles as the icon index.
    EXPECT_EQ(form->FIconIndex, 2);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_NEAR(form->windowOpacity(), 220.0 / 255.0, 0.01);
}

} // namespace
