// The colour pop-up and the colour combo offscreen: what the combo shows for
// the automatic, transparent and undecided states, the pop-up's buttons and
// sizes (also at 144 dots per inch), picking by click, key and outside
// click around the double-click time, the keyboard moves, and the lightness
// and height formulas.
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVColorFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class RVColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        SetPixelsPerInch(96);
    }
    void TearDown() override { SetPixelsPerInch(0); }

    // Opens the combo's pop-up by a click and returns it.
    static TfrmColor* Open(TRVColorCombo& C) {
        QTest::mouseClick(&C, Qt::LeftButton);
        return C.PopupForm();
    }
    static QColor PixelAtFieldCentre(TRVColorCombo& C) {
        const QImage Shot = C.grab().toImage();
        return Shot.pixelColor(C.FieldRect().center());
    }
};

TEST_F(RVColorTest, aTransparentAutoColourShowsItsCaptionOnAnUnfilledField) {
    TRVColorCombo C;
    C.resize(120, 10);
    C.show();
    EXPECT_EQ(C.AutoColor(), clNone);
    EXPECT_EQ(C.ChosenColor(), clNone);
    EXPECT_EQ(C.ShownCaption(), GetLangStr(3715));
    EXPECT_FALSE(C.ShownCaption().isEmpty());
    EXPECT_FALSE(C.FillsField());
    // An automatic colour of its own shows the automatic caption, filled.
    C.SetAutoColor(clWindowText);
    C.SetChosenColor(clWindowText);
    EXPECT_EQ(C.ShownCaption(), GetLangStr(3714));
    EXPECT_TRUE(C.FillsField());
    C.SetDefaultCaption(QStringLiteral("Inherited"));
    EXPECT_EQ(C.ShownCaption(), QStringLiteral("Inherited"));
    // Another colour: filled with it, no caption.
    C.SetChosenColor(RGBColor(255, 0, 0));
    EXPECT_TRUE(C.ShownCaption().isEmpty());
    EXPECT_EQ(PixelAtFieldCentre(C), QColor(255, 0, 0));
}

TEST_F(RVColorTest, anUndecidedComboShowsNothingAndAPickDecidesIt) {
    TRVColorCombo C;
    C.SetChosenColor(RGBColor(0, 0, 255));
    C.SetIndeterminate(true);
    C.resize(120, 10);
    C.show();
    EXPECT_FALSE(C.FillsField());
    EXPECT_TRUE(C.ShownCaption().isEmpty());
    EXPECT_NE(PixelAtFieldCentre(C), QColor(0, 0, 255));
    int changes = 0;
    C.OnColorChange = [&] { ++changes; };
    TfrmColor* F = Open(C);
    ASSERT_NE(F, nullptr);
    // The palette's third button of the first row: Olive Green.
    F->ColorButtons[size_t(F->DefColorCount + 2)]->click();
    QApplication::processEvents();
    EXPECT_EQ(C.PopupForm(), nullptr);
    EXPECT_FALSE(C.Indeterminate());
    EXPECT_EQ(C.ChosenColor(), RGBColor(51, 51, 0));
    EXPECT_EQ(changes, 1);
}

TEST_F(RVColorTest, thePopupHoldsTheDefaultButtonThePaletteAndMoreColours) {
    struct Case {
        TColor autoColor;
        bool second;
        int buttons;
        QString firstCaption;
    } cases[] = {{clNone, false, 41, QStringLiteral("Tr&ansparent")},
                 {clWindowText, false, 41, QStringLiteral("&Auto")},
                 {clWindowText, true, 42, QStringLiteral("&Default")}};
    for (const Case& c : cases) {
        auto* F = new TfrmColor(nullptr);
        QPointer<TfrmColor> Guard(F);
        F->Init(c.autoColor, nullptr, RGBColor(0, 128, 0), 100000, false, true, c.second, RGBColor(1, 2, 3));
        EXPECT_EQ(int(F->ColorButtons.size()), c.buttons);
        EXPECT_EQ(F->ColorButtons[0]->text(), c.firstCaption);
        // The chosen colour's button is down and is the index.
        EXPECT_EQ(TfrmColor::ButtonColor(F->ColorButtons[size_t(F->Index)]), RGBColor(0, 128, 0));
        EXPECT_TRUE(F->ColorButtons[size_t(F->Index)]->isChecked());
        EXPECT_EQ(F->btnMore->text(), GetLangStr(3750));
        // Palette cells of 18 pixels; width 8 cells + 2 margins + 4.
        const QToolButton* First = F->ColorButtons[size_t(F->DefColorCount)];
        EXPECT_EQ(First->width(), 18);
        EXPECT_EQ(F->width(), 8 * 18 + 2 * 4 + 4);
        EXPECT_TRUE(F->seOpacity == nullptr);
        delete F;
    }
    // Without default colours: the palette alone.
    TfrmColor F(nullptr);
    F.Init(clNone, nullptr, clNone, 100000, false, false, false, clNone);
    EXPECT_EQ(F.ColorButtons.size(), 40u);
    EXPECT_EQ(F.Index, -1);
}

TEST_F(RVColorTest, paletteCellsAre27PixelsAt144DotsPerInch) {
    SetPixelsPerInch(144);
    TfrmColor F(nullptr);
    F.Init(clNone, nullptr, clNone, 100000, false, true, false, clNone);
    const QToolButton* First = F.ColorButtons[1];
    const QToolButton* Next = F.ColorButtons[2];
    EXPECT_EQ(First->width(), 27);
    EXPECT_EQ(First->height(), 27);
    EXPECT_EQ(Next->x() - First->x(), 27);
    EXPECT_EQ(F.width(), 8 * 27 + 2 * 6 + 4);
}

TEST_F(RVColorTest, theSwatchGlyphHasATransparentRingAFrameAndTheFill) {
    const QImage G = TfrmColor::SwatchGlyph(RGBColor(255, 0, 0), 14).toImage();
    EXPECT_EQ(G.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(G.pixelColor(13, 7).alpha(), 0);
    EXPECT_EQ(G.pixelColor(1, 5), ToQColor(clBtnShadow));
    EXPECT_EQ(G.pixelColor(7, 7), QColor(255, 0, 0));
}

TEST_F(RVColorTest, anOutsideClickClosesThePopupOnlyAfterTheDoubleClickTime) {
    TRVColorCombo C;
    C.SetChosenColor(RGBColor(255, 0, 0));
    C.resize(120, 10);
    C.show();
    int changes = 0;
    C.OnColorChange = [&] { ++changes; };
    QPointer<TfrmColor> F = Open(C);
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->isVisible());
    // At once: the click that opened it does not close it.
    QTest::mouseClick(F.data(), Qt::LeftButton, {}, QPoint(-20, -20));
    QApplication::processEvents();
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->isVisible());
    // Later than the double-click time: closed, nothing chosen.
    F->FPopupTime -= QApplication::doubleClickInterval() + 1;
    QTest::mouseClick(F.data(), Qt::LeftButton, {}, QPoint(-20, -20));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    EXPECT_EQ(C.PopupForm(), nullptr);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(C.ChosenColor(), RGBColor(255, 0, 0));
}

TEST_F(RVColorTest, aClickOnTheComboWhileOpenClosesAndDownAndF4Open) {
    TRVColorCombo C;
    C.resize(120, 10);
    C.show();
    QPointer<TfrmColor> F = Open(C);
    ASSERT_TRUE(F);
    C.DropDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    EXPECT_EQ(C.PopupForm(), nullptr);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_F4}) {
        QTest::keyClick(&C, key);
        ASSERT_NE(C.PopupForm(), nullptr);
        // Escape closes without a choice.
        QTest::keyClick(C.PopupForm(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(C.PopupForm(), nullptr);
    }
}

TEST_F(RVColorTest, keyboardMovesFollowTheButtonGrid) {
    TfrmColor F(nullptr);
    F.Init(clNone, nullptr, clNone, 100000, false, true, false, clNone);
    ASSERT_EQ(F.ColorButtons.size(), 41u);
    struct Case {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {0, Qt::Key_Down, 1},      // default button to the first palette button
        {1, Qt::Key_Up, 0},        // top row to the default button
        {0, Qt::Key_Up, 40},       // default button up to White
        {40, Qt::Key_Right, 0},    // White wraps to the first button
        {0, Qt::Key_Left, 40},     // and back
        {-1, Qt::Key_Left, 0},
        {-1, Qt::Key_Down, 0},
        {1, Qt::Key_Down, 9},      // one row down
        {12, Qt::Key_Up, 4},       // one row up
        {35, Qt::Key_Down, 4},     // past the last row: index + 8 - count + 2
        {40, Qt::Key_Down, 0},     // at or past the count + 7
    };
    for (const Case& c : cases) {
        F.Index = c.from;
        F.MoveIndex(c.key);
        EXPECT_EQ(F.Index, c.to) << c.from << " key " << c.key;
        EXPECT_EQ(F.FColor, TfrmColor::ButtonColor(F.ColorButtons[size_t(c.to)]));
        int down = 0;
        for (QToolButton* b : F.ColorButtons) down += b->isChecked();
        EXPECT_EQ(down, 1);
        EXPECT_TRUE(F.ColorButtons[size_t(c.to)]->isChecked());
    }
}

TEST_F(RVColorTest, enterPicksTheButtonMovedToAndTheOpacityFieldComesBack) {
    TRVColorCombo C;
    C.SetUseOpacity(true);
    C.SetChosenOpacity(40000);
    C.resize(120, 10);
    C.show();
    int changes = 0;
    C.OnColorChange = [&] { ++changes; };
    TfrmColor* F = Open(C);
    ASSERT_NE(F, nullptr);
    ASSERT_NE(F->seOpacity, nullptr);
    EXPECT_EQ(F->seOpacity->Value(), 40.0);
    EXPECT_EQ(F->lblOpacity->text(), GetLangStr(3751));
    F->seOpacity->SetValue(62.5);
    QTest::keyClick(F, Qt::Key_Right);   // from the transparent button (chosen) to Black
    QTest::keyClick(F, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(C.PopupForm(), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(C.ChosenColor(), RGBColor(0, 0, 0));
    EXPECT_EQ(C.ChosenOpacity(), 62500);
    // A negative opacity opens the field undecided.
    TfrmColor G(nullptr);
    G.Init(clNone, nullptr, clNone, -1, true, true, false, clNone);
    EXPECT_TRUE(G.seOpacity->Indeterminate());
}

TEST_F(RVColorTest, moreColoursOpensTheDialogWithYellowForNoColour) {
    TRVAControlPanel Panel;
    TColor asked = 0;
    Panel.ColorDialog = [&](QWidget*, TColor& c) {
        asked = c;
        c = RGBColor(10, 20, 30);
        return true;
    };
    TRVColorCombo C;
    C.SetControlPanel(&Panel);
    C.resize(120, 10);
    C.show();
    TfrmColor* F = Open(C);
    ASSERT_NE(F, nullptr);
    F->btnMore->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, TColor(0x0000FFFF));
    EXPECT_EQ(C.ChosenColor(), RGBColor(10, 20, 30));
    // A cancelled dialog leaves the pop-up open and the colour as it was.
    Panel.ColorDialog = [](QWidget*, TColor&) { return false; };
    F = Open(C);
    F->btnMore->click();
    EXPECT_EQ(C.PopupForm(), F);
    F->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(C.ChosenColor(), RGBColor(10, 20, 30));
}

TEST_F(RVColorTest, destroyingTheComboClosesItsPopup) {
    auto* C = new TRVColorCombo;
    C->resize(120, 10);
    C->show();
    QPointer<TfrmColor> F = Open(*C);
    ASSERT_TRUE(F);
    delete C;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
}

TEST(RVColorComboUnitTest, lightnessAndHeightFormulas) {
    struct Case {
        TColor color;
        int lightness;
    } cases[] = {{RGBColor(0, 0, 0), 0},       {RGBColor(255, 255, 255), 240}, {RGBColor(255, 0, 0), 120},
                 {RGBColor(128, 128, 128), 121}, {RGBColor(51, 51, 153), 96},  {RGBColor(255, 255, 153), 192}};
    for (const Case& c : cases) EXPECT_EQ(TRVColorCombo::Lightness(c.color), c.lightness) << c.color;
    // h + min(h, s) / 4 + 4 borders + 3.
    EXPECT_EQ(TRVColorCombo::HeightFor(16, 16), 16 + 4 + 4 + 3);
    EXPECT_EQ(TRVColorCombo::HeightFor(20, 12), 20 + 3 + 4 + 3);
}

} // namespace
