// The table spacing, cell border and visible-sides dialogs offscreen: what
// they show for the values given, the rules that tie their controls
// together, and what they give back.
#include "core/platform/richtext/RVContent.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVSpacingFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/RVTableBrdrFrm.h"
#include "modules/editor/dialogs/RVVisibleSidesFrm.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TableSubDialogTest : public ::testing::Test {
protected:
    void SetUp() override { UseEnglishTexts(); }
};

// One GetSpacing result: four distances, each with a flag telling whether the dialog decided it.
// Where a flag is false, the matching distance is no answer.
struct TSpacing {
    int bh = 0, ch = 0, bv = 0, cv = 0;
    bool bhs = false, chs = false, bvs = false, cvs = false;
};
TSpacing ReadSpacing(const TfrmRVSpacing& D) {
    TSpacing S;
    D.GetSpacing(S.bh, S.ch, S.bv, S.cv, S.bhs, S.chs, S.bvs, S.cvs);
    return S;
}

TEST_F(TableSubDialogTest, spacingDialogTextsAndBoxes) {
    TfrmRVSpacing D(nullptr);
    EXPECT_EQ(D.windowTitle(), GetLangStr(3752));
    EXPECT_EQ(D.gb->title(), GetLangStr(3608));
    EXPECT_EQ(D.cbCellSpacing->text(), GetLangStr(3759));
    EXPECT_EQ(D.cbEqual->text(), GetLangStr(3760));
    EXPECT_EQ(D.Label6->text(), GetLangStr(3758));
    EXPECT_EQ(D.lblTop->text(), GetLangStr(3754));
    EXPECT_EQ(D.seLeft->MaxValue(), 10000);
    EXPECT_EQ(D.seLeft->MinValue(), 0);
}

TEST_F(TableSubDialogTest, touchingCellsOpenWithAnEmptyCellColumnAndComeBackAsMinusOne) {
    TfrmRVSpacing D(nullptr);
    // The second and fourth arguments are the cell distances, and -1 there means touching cells.
    // The 3 and the 4 go to the border boxes seLeft and seRight.
    D.SetSpacing(3, -1, 4, -1);
    EXPECT_FALSE(D.cbCellSpacing->isChecked());
    EXPECT_TRUE(D.seTop->Indeterminate());
    EXPECT_TRUE(D.seBottom->Indeterminate());
    EXPECT_EQ(D.seLeft->AsInteger(), 3);
    EXPECT_EQ(D.seRight->AsInteger(), 4);
    const TSpacing S = ReadSpacing(D);
    EXPECT_EQ(S.ch, -1);
    EXPECT_EQ(S.cv, -1);
    // An unchecked cbCellSpacing is a decision of its own, so the cell flags are true although
    // both cell boxes are empty. With it checked, an empty cell box gives a false flag instead.
    EXPECT_TRUE(S.chs && S.cvs && S.bhs && S.bvs);
    EXPECT_EQ(S.bh, 3);
    EXPECT_EQ(S.bv, 4);
}

TEST_F(TableSubDialogTest, typingIntoAnEmptyCellBoxSeparatesTheCellsAgain) {
    TfrmRVSpacing D(nullptr);
    D.SetSpacing(0, -1, 0, -1);
    D.show();
    D.seTop->setFocus();
    QTest::keyClicks(D.seTop, "5");
    // The check box is never clicked here: the typed digit alone turns it on, and with it the
    // other empty box changes its meaning from touching to undecided.
    EXPECT_TRUE(D.cbCellSpacing->isChecked());
    const TSpacing S = ReadSpacing(D);
    EXPECT_EQ(S.ch, 5);
    EXPECT_TRUE(S.chs);
    // The other cell box stays empty: not set, the caller keeps its value.
    EXPECT_FALSE(S.cvs);
}

TEST_F(TableSubDialogTest, withEqualValuesABorderBoxChangeGoesToAllFourAndSeparatesTheCells) {
    TfrmRVSpacing D(nullptr);
    D.SetSpacing(2, -1, 2, -1);
    D.show();
    D.cbEqual->click();
    EXPECT_TRUE(D.cbEqual->isChecked());
    D.seLeft->setFocus();
    // Selecting the old 2 lets the typed 7 replace it; otherwise the digit would join the 2 and
    // the boxes would not read 7.
    D.seLeft->Edit()->selectAll();
    QTest::keyClicks(D.seLeft, "7");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(D.Side(i)->AsInteger(), 7) << i;
    EXPECT_TRUE(D.cbCellSpacing->isChecked());
    const TSpacing S = ReadSpacing(D);
    // Four sevens make 28. One cell distance still given back as -1 would lower the sum to 20.
    EXPECT_EQ(S.bh + S.ch + S.bv + S.cv, 28);
}

TEST_F(TableSubDialogTest, uncheckingCellSpacingUnchecksEqualAndEmptiesTheCellBoxes) {
    TfrmRVSpacing D(nullptr);
    D.SetSpacing(4, 4, 4, 4);
    EXPECT_TRUE(D.cbEqual->isChecked());
    D.show();
    D.cbCellSpacing->click();
    EXPECT_FALSE(D.cbEqual->isChecked());
    EXPECT_TRUE(D.seTop->Indeterminate());
    EXPECT_EQ(D.seLeft->AsInteger(), 4);
    D.cbCellSpacing->click();
    EXPECT_TRUE(D.cbCellSpacing->isChecked());
}

struct TBorder {
    int style = -1;
    TColor light = clNone, dark = clNone;
    int width = -1;
};
// Start is a copy whose members GetData writes through, so a caller chooses what stands in each
// one beforehand and can see which the dialog leaves alone.
TBorder ReadBorder(const TfrmRVTableBrdr& D, TBorder Start) {
    D.GetData(Start.style, Start.light, Start.dark, Start.width);
    return Start;
}

TEST_F(TableSubDialogTest, borderDialogShowsTheKindColoursAndWidthForEachStyle) {
    struct Case {
        int style, width;
        int kind, widthEntry;
        bool colorsAutomatic;
    } cases[] = {{rvtbColor, 0, rvbkNone, -1, false},     {rvtbColor, 2, rvbkFlat, 1, false},
                 {rvtbLowered, 1, rvbkSunken, 0, true},    {rvtbLoweredColor, 3, rvbkSunken, 2, false},
                 {rvtbRaised, 8, rvbkRaised, 7, true},     {rvtbRaisedColor, 1, rvbkRaised, 0, false}};
    for (const Case& c : cases) {
        TfrmRVTableBrdr D(nullptr);
        D.SetData(c.style, RGBColor(1, 1, 1), RGBColor(200, 0, 0), c.width);
        EXPECT_EQ(D.rgBorderType->ItemIndex(), c.kind) << c.style << "/" << c.width;
        // Entries count from 0 and widths from 1, so the entry is the width minus one: 8 gives 7,
        // and 0 gives -1, no entry chosen.
        EXPECT_EQ(D.cmbBorderWidth->currentIndex(), c.widthEntry) << c.style << "/" << c.width;
        // In these rows the plain lowered and raised styles open with the automatic colour, while
        // the styles that carry colours do not.
        EXPECT_EQ(D.cmbBorderColor->ChosenColor() == D.cmbBorderColor->AutoColor(), c.colorsAutomatic) << c.style;
        EXPECT_FALSE(D.cmbBorderColor->Indeterminate());
    }
}

TEST_F(TableSubDialogTest, aZeroWidthOpensAsNoneAndAColourSwitchesToSunkenOnePixel) {
    TfrmRVTableBrdr D(nullptr);
    D.SetData(rvtbColor, clNone, RGBColor(0, 0, 0), 0);
    D.show();
    EXPECT_EQ(D.rgBorderType->ItemIndex(), rvbkNone);
    EXPECT_EQ(D.cmbBorderWidth->currentIndex(), -1);
    TBorder B = ReadBorder(D, {rvtbColor, clNone, RGBColor(0, 0, 0), 5});
    EXPECT_EQ(B.width, 0);
    EXPECT_EQ(B.style, rvtbColor);
    // The user picks a colour in the main box.
    D.cmbBorderColor->DropDown();
    ASSERT_NE(D.cmbBorderColor->PopupForm(), nullptr);
    QTest::keyClick(D.cmbBorderColor->PopupForm(), Qt::Key_Right);
    QTest::keyClick(D.cmbBorderColor->PopupForm(), Qt::Key_Return);
    // No event loop runs at this point, so objects waiting for deleteLater are destroyed by hand
    // before the dialog is examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(D.rgBorderType->ItemIndex(), rvbkSunken);
    EXPECT_EQ(D.SelectedWidth(), 1);
    B = ReadBorder(D, {});
    EXPECT_EQ(B.width, 1);
    EXPECT_EQ(B.style, rvtbLoweredColor);
}

TEST_F(TableSubDialogTest, borderKindsGiveTheirStylesAndLabels) {
    TfrmRVTableBrdr D(nullptr);
    D.SetData(rvtbColor, clNone, RGBColor(0, 0, 0), 1);
    // isVisible() is false for a child of a window that is not shown, so the light box checks
    // below depend on this call.
    D.show();
    // Flat with a custom colour: the colour style with that colour; no light box.
    D.cmbBorderColor->SetChosenColor(RGBColor(0, 0, 200));
    EXPECT_EQ(D.lblTableBorderColor->text(), GetLangStr(3762));
    EXPECT_FALSE(D.cmbBorderLightColor->isVisible());
    // The light colour 9, 9, 9 is a marker: the flat kind must leave it untouched, while the style
    // of -1 has to be overwritten.
    TBorder B = ReadBorder(D, {-1, RGBColor(9, 9, 9), clNone, -1});
    EXPECT_EQ(B.style, rvtbColor);
    EXPECT_EQ(B.dark, RGBColor(0, 0, 200));
    EXPECT_EQ(B.light, RGBColor(9, 9, 9));
    // Sunken with both colours automatic: the plain lowered style.
    D.rgBorderType->Button(rvbkSunken)->click();
    EXPECT_EQ(D.lblTableBorderColor->text(), GetLangStr(3747));
    EXPECT_TRUE(D.cmbBorderLightColor->isVisible());
    // The plain style needs both boxes automatic; the raised step below shows that one custom
    // colour is enough for the coloured style.
    D.cmbBorderColor->SetChosenColor(D.cmbBorderColor->AutoColor());
    D.cmbBorderLightColor->SetChosenColor(D.cmbBorderLightColor->AutoColor());
    B = ReadBorder(D, {});
    EXPECT_EQ(B.style, rvtbLowered);
    EXPECT_EQ(B.width, 1);
    // Raised with a light colour of its own: raised with colours.
    D.rgBorderType->Button(rvbkRaised)->click();
    D.cmbBorderLightColor->SetChosenColor(RGBColor(250, 250, 0));
    B = ReadBorder(D, {});
    EXPECT_EQ(B.style, rvtbRaisedColor);
    EXPECT_EQ(B.light, RGBColor(250, 250, 0));
    // None clears the width and gives 0.
    D.rgBorderType->Button(rvbkNone)->click();
    EXPECT_EQ(D.cmbBorderWidth->currentIndex(), -1);
    EXPECT_EQ(ReadBorder(D, {}).width, 0);
    // Choosing a width with kind none switches to sunken.
    D.cmbBorderWidth->setCurrentIndex(3);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it itself. Entry 3 stands for width 4.
    emit D.cmbBorderWidth->activated(3);
    EXPECT_EQ(D.rgBorderType->ItemIndex(), rvbkSunken);
    EXPECT_EQ(ReadBorder(D, {}).width, 4);
}

TEST(TableBorderKindTest, borderKindMapping) {
    struct Case {
        int style, width, kind;
    } kinds[] = {{rvtbRaised, 1, rvbkRaised},       {rvtbLowered, 1, rvbkSunken}, {rvtbColor, 1, rvbkFlat},
                 {rvtbRaisedColor, 2, rvbkRaised},  {rvtbLoweredColor, 2, rvbkSunken}, {rvtbLowered, 0, rvbkNone}};
    // A width of 0 wins over the style: lowered with width 0 counts as none.
    for (const Case& c : kinds) EXPECT_EQ(TfrmRVTableBrdr::KindOf(c.style, c.width), c.kind) << c.style;
    struct Back {
        int kind;
        bool automatic;
        int style;
    } back[] = {{rvbkSunken, true, rvtbLowered}, {rvbkSunken, false, rvtbLoweredColor},
                {rvbkRaised, true, rvtbRaised},  {rvbkRaised, false, rvtbRaisedColor},
                {rvbkFlat, true, rvtbColor},     {rvbkFlat, false, rvtbColor}};
    // The automatic flag picks between the plain and the coloured style for sunken and raised;
    // flat gives rvtbColor either way.
    for (const Back& b : back) EXPECT_EQ(TfrmRVTableBrdr::StyleOf(b.kind, b.automatic), b.style) << b.kind;
}

TEST_F(TableSubDialogTest, visibleSidesKeepUndecidedSidesGrey) {
    TfrmRVVisibleSides D(nullptr);
    EXPECT_EQ(D.windowTitle(), GetLangStr(3770));
    EXPECT_EQ(D.cbLeft->text(), GetLangStr(3773));
    for (QCheckBox* b : {D.cbTop, D.cbLeft, D.cbRight, D.cbBottom}) EXPECT_EQ(b->checkState(), Qt::PartiallyChecked);
    // Left undecided, top false, right and bottom true.
    D.SetSides(true, false, true, true, false, true, true, true);
    EXPECT_EQ(D.cbLeft->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(D.cbTop->checkState(), Qt::Unchecked);
    EXPECT_EQ(D.cbRight->checkState(), Qt::Checked);
    // Each start value except l is the opposite of what the dialog should give, so an argument it
    // failed to write would be noticed.
    bool l = true, t = true, r = false, b = false, ls = true, ts = false, rs = false, bs = false;
    D.GetSides(l, t, r, b, ls, ts, rs, bs);
    EXPECT_FALSE(ls);
    EXPECT_TRUE(l);   // left as it was
    EXPECT_TRUE(ts && rs && bs);
    EXPECT_FALSE(t);
    EXPECT_TRUE(r && b);
    // Deciding the grey side.
    D.cbLeft->setCheckState(Qt::Unchecked);
    // The variables still hold the first results, so ls must go from false to true and l from true
    // to false.
    D.GetSides(l, t, r, b, ls, ts, rs, bs);
    EXPECT_TRUE(ls);
    EXPECT_FALSE(l);
}

} // namespace
