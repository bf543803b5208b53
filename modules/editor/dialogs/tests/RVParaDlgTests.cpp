// The paragraph dialog offscreen: the values it shows for an editor's
// paragraph and for a style record, how the controls keep each other
// consistent, line spacing typed in the user's number format, and what OK
// makes of the selection's paragraph styles.
#include "core/platform/richtext/RVDocument.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVParaDlg.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An editor with one paragraph per given style, each a word long.
void ParaTestsFill(TRichViewEdit& E, const std::vector<TParaInfo>& Styles, int LeftMargin = 0) {
    // Paragraph i gets style i, and equal styles in the list stay separate entries: {A, B,
    // Protected, A} gives four styles numbered 0 to 3. The test of the OK button counts on that.
    TRVContent C;
    C.Style.ParaStyles = Styles;
    for (int i = 0; i < int(Styles.size()); ++i) {
        TRVBlockData B;
        B.Para.ParaNo = i;
        TRVItemData I;
        I.Text = QStringLiteral("word%1").arg(i);
        B.Para.Items.push_back(I);
        C.Body.push_back(B);
    }
    E.RVData().FromContent(std::move(C));
    // The margins go on the root frame once the content is loaded. They are the room a negative
    // indent may use: 15 here becomes a minimum of -15 in the dialog, while the default of 0
    // leaves none.
    QTextFrameFormat F = E.document()->rootFrame()->frameFormat();
    F.setLeftMargin(LeftMargin);
    F.setRightMargin(LeftMargin);
    E.document()->rootFrame()->setFrameFormat(F);
}

// The parameter is a locale name, so each test body runs once per locale listed at the end of the
// file. Expected number texts therefore have to be built with QLocale, not written out.
class ParaDialogTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        UseEnglishTexts();
        // QLocale() copies the default in force, so it has to be read before setDefault replaces
        // it. The default belongs to the whole process, which is why TearDown puts it back.
        FOld = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(FOld); }
    QLocale FOld;
};

TEST_P(ParaDialogTest, theTextsAndListsComeFromTheLanguageFile) {
    TParaInfo P;
    // With a record and no editor, the dialog shows the record. Most value checks here use this
    // form because they need no document.
    TRVParaDialog D(nullptr, nullptr, &P);
    D.FormShow();
    EXPECT_EQ(D.windowTitle(), GetLangStr(3600));
    ASSERT_EQ(D.AlignmentCB->count(), 4);
    EXPECT_EQ(D.AlignmentCB->itemText(2), GetLangStrItem(3602, 2));
    ASSERT_EQ(D.FirstLineCB->count(), 2);
    EXPECT_EQ(D.FirstLineCB->itemText(1), GetLangStrItem(3607, 1));
    EXPECT_EQ(D.LineSpasingCB->count(), 4);
}

TEST_P(ParaDialogTest, aNegativeIndentIsHeldAtTheEditorsMargin) {
    TParaInfo P;
    P.LeftIndent = -10;
    TRichViewEdit E;
    ParaTestsFill(E, {P}, 15);
    TRVParaDialog D(nullptr, &E, nullptr);
    D.FormShow();
    EXPECT_EQ(D.IndLeftUD->value(), -10);
    // The lower limit is the negated page margin, the same for both sides. The stored indent of
    // -10 lies inside it and is shown unchanged.
    EXPECT_EQ(D.IndLeftUD->minimum(), -15);
    EXPECT_EQ(D.IndRightUD->minimum(), -15);
    // Values outside the range are moved to the nearest limit: -20 becomes -15, and 1200 becomes
    // 1000.
    D.IndLeftUD->setValue(-20);
    EXPECT_EQ(D.IndLeftUD->value(), -15);
    D.IndLeftUD->setValue(1200);
    EXPECT_EQ(D.IndLeftUD->value(), 1000);
}

TEST_P(ParaDialogTest, aHangingFirstLineAndTheLeftIndentFollowEachOther) {
    TParaInfo P;
    P.LeftIndent = 20;
    TRVParaDialog D(nullptr, nullptr, &P);
    D.FormShow();
    // Without an editor there is no margin to reach into, so the left indent cannot go below 0.
    EXPECT_EQ(D.IndLeftUD->minimum(), 0);
    // Entry 1 is the hanging first line. A hang of 30 is more than the left indent of 20, so the
    // indent is raised to 30. Lowering the indent to 10 then pulls the hang down to 10, and the
    // record stores it as a first indent of -10.
    D.FirstLineCB->setCurrentIndex(1);
    D.FistLineUD->setValue(30);
    EXPECT_EQ(D.IndLeftUD->value(), 30);
    D.IndLeftUD->setValue(10);
    EXPECT_EQ(D.FistLineUD->value(), 10);
    EXPECT_EQ(D.ParaValues(P).FirstIndent, -10);
}

TEST_P(ParaDialogTest, lineSpacingIsTypedAndShownInTheUsersNumberFormat) {
    // This takes the default set in SetUp, so the strings typed and expected below use the
    // separator of the locale under test.
    const QLocale L;
    TParaInfo P;
    TRVParaDialog D(nullptr, nullptr, &P);
    D.FormShow();
    EXPECT_EQ(D.LineSpacingEd->text(), QStringLiteral("1"));
    struct TCase {
        QString Typed;
        int Percent, Preset;
    };
    // The rows share one dialog and their order matters. The unreadable and the empty text expect
    // 125 because the row before them left that value. 12.5 would be 1250 percent and is held at
    // 1000. Preset 3 stands for values that match no fixed entry.
    const TCase Cases[] = {
        {L.toString(1.5, 'f', 1), 150, 1},          {L.toString(1.25, 'f', 2), 125, 3},
        {QStringLiteral("one and a half"), 125, 3}, {QString(), 125, 3},
        {L.toString(2.0, 'f', 0), 200, 2},          {L.toString(12.5, 'f', 1), 1000, 3},
    };
    for (const TCase& C : Cases) {
        D.LineSpacingEd->setText(C.Typed);
        // QLineEdit::setText emits textChanged but not textEdited. Calling the handler directly
        // makes the case independent of which signal the dialog listens to.
        D.LineSpacingEdChange();
        EXPECT_EQ(D.LineSpacingUD->value(), C.Percent) << C.Typed.toStdString();
        EXPECT_EQ(D.LineSpasingCB->currentIndex(), C.Preset) << C.Typed.toStdString();
    }
    D.LineSpasingCB->setCurrentIndex(1);
    D.LineSpasingCBChange();
    EXPECT_EQ(D.LineSpacingUD->value(), 150);
    EXPECT_EQ(D.LineSpacingEd->text(), L.toString(1.5, 'f', 1));
    // The spin box drives the other two controls as well: 170 matches no preset, so the list moves
    // to entry 3 and the text becomes 1.7 in the locale's format.
    D.LineSpacingUD->setValue(170);
    EXPECT_EQ(D.LineSpasingCB->currentIndex(), 3);
    EXPECT_EQ(D.LineSpacingEd->text(), L.toString(1.7, 'f', 1));
    // Choosing entry 3 by hand has no value of its own to set, so the 170 already there must
    // survive.
    D.LineSpasingCB->setCurrentIndex(3);
    D.LineSpasingCBChange();
    EXPECT_EQ(D.LineSpacingUD->value(), 170);
}

TEST_P(ParaDialogTest, aBorderedParagraphKeepsItsTextClearOfTheBorder) {
    TParaInfo P;
    P.Border.Style = 2;
    P.Border.Width = 1;
    P.Border.Padding = 2;
    // An exact line height goes in so that the last check can show ParaValues returning the
    // percent type instead.
    P.LineSpacingType = rvlsLineHeightExact;
    // Width 1 and padding 2 make 3. Distances have to exceed that, so 1, 0 and even 3 come back as
    // 4, while 9 is already large enough and stays.
    ASSERT_EQ(RVBorderTotalWidth(P.Border), 3);
    TRVParaDialog D(nullptr, nullptr, &P);
    D.FormShow();
    D.IndLeftUD->setValue(1);
    D.IndRightUD->setValue(0);
    D.SpBeforeUD->setValue(3);
    D.SpAfterUD->setValue(9);
    const TParaInfo R = D.ParaValues(P);
    EXPECT_EQ(R.LeftIndent, 4);
    EXPECT_EQ(R.RightIndent, 4);
    EXPECT_EQ(R.SpaceBefore, 4);
    EXPECT_EQ(R.SpaceAfter, 9);
    EXPECT_EQ(R.LineSpacingType, rvlsPercent);
}

TEST_P(ParaDialogTest, okGivesEachStyleOfTheSelectionOneNewStyleAndProtectedStylesStay) {
    TParaInfo A, B, Protected;
    // Only the background tells B from A. It is not a value the dialog sets, so it shows whether a
    // style's other properties survive.
    B.Background = QColor(0xFF, 0xFF, 0);
    Protected.Options = rvpaoStyleProtect;
    Protected.SpaceAfter = 1;
    TRichViewEdit E;
    // A stands at 0 and 3 so that two equal styles are converted in one command. They must share a
    // new style, which makes six in all: four given, one for A and one for B.
    ParaTestsFill(E, {A, B, Protected, A});
    E.selectAll();
    TRVParaDialog D(nullptr, &E, nullptr);
    D.FormShow();
    D.SpBeforeUD->setValue(7);
    D.OKBtnClick();
    const TRVStyle& S = E.Style();
    ASSERT_EQ(S.ParaStyles.size(), 6u); // four given, two new
    std::vector<int> Nos;
    // Blocks come in document order, so Nos[i] is the style number that paragraph i has after OK.
    for (QTextBlock Bl = E.document()->begin(); Bl.isValid(); Bl = Bl.next())
        Nos.push_back(TRVDocument::ParaOfBlock(Bl).ParaNo);
    ASSERT_EQ(Nos.size(), 4u);
    EXPECT_EQ(Nos[0], Nos[3]);
    EXPECT_NE(Nos[0], Nos[1]);
    // The protected style is neither copied nor changed: its paragraph keeps number 2 and, further
    // down, its space before is still 0.
    EXPECT_EQ(Nos[2], 2);
    EXPECT_EQ(S.ParaStyles[size_t(Nos[0])].SpaceBefore, 7);
    EXPECT_EQ(S.ParaStyles[size_t(Nos[1])].SpaceBefore, 7);
    // The first paragraph's values were shown, but each style keeps what
    // the dialog does not set.
    EXPECT_EQ(S.ParaStyles[size_t(Nos[1])].Background, QColor(0xFF, 0xFF, 0));
    EXPECT_FALSE(S.ParaStyles[size_t(Nos[0])].Background.isValid());
    EXPECT_EQ(S.ParaStyles[2].SpaceBefore, 0);
    // The handler is empty again, as it was before OK, so later conversions in this editor do not
    // run the dialog's code.
    EXPECT_FALSE(E.OnParaStyleConversion);
    // One undo reverts the command.
    E.undo();
    EXPECT_EQ(TRVDocument::ParaOfBlock(E.document()->begin()).ParaNo, 0);
    EXPECT_EQ(TRVDocument::ParaOfBlock(E.document()->begin().next()).ParaNo, 1);
    // Redo brings the converted paragraphs back, so the second dialog starts from the new styles.
    // OK without a change then finds equal styles and the count stays at 6.
    E.redo();
    // Once more: the equal styles are reused.
    E.selectAll();
    TRVParaDialog D2(nullptr, &E, nullptr);
    D2.FormShow();
    D2.OKBtnClick();
    EXPECT_EQ(E.Style().ParaStyles.size(), 6u);
}

TEST_P(ParaDialogTest, theEditorsOwnConversionHandlerComesBackAfterOk) {
    TRichViewEdit E;
    ParaTestsFill(E, {TParaInfo()});
    int Calls = 0;
    // The handler returns the number it was given, so it changes no paragraph and only counts its
    // calls.
    E.OnParaStyleConversion = [&Calls](int ParaNo, int) {
        ++Calls;
        return ParaNo;
    };
    E.selectAll();
    // The answer has to be set up before ExecuteParaDialog, which does not return until the window
    // is closed.
    AnswerNextWindow<TRVParaDialog>([](TRVParaDialog* D) {
        D->AlignmentCB->setCurrentIndex(rvaJustify);
        D->OKBtn->click();
    });
    EXPECT_TRUE(ExecuteParaDialog(nullptr, &E));
    EXPECT_EQ(E.Style().ParaStyles[size_t(TRVDocument::ParaOfBlock(E.document()->begin()).ParaNo)].Alignment,
              rvaJustify);
    ASSERT_TRUE(E.OnParaStyleConversion);
    // This direct call on the one selected paragraph gives the single count expected. A total of 1
    // therefore also shows that the dialog's own conversion did not go through this handler.
    E.ApplyParaStyleConversion(0);
    EXPECT_EQ(Calls, 1);

    AnswerNextWindow<TRVParaDialog>([](TRVParaDialog* D) {
        D->AlignmentCB->setCurrentIndex(rvaCenter);
        D->reject();
    });
    // Cancel must leave the paragraph justified by the first run, although centred was chosen in
    // the window.
    EXPECT_FALSE(ExecuteParaDialog(nullptr, &E));
    EXPECT_EQ(E.Style().ParaStyles[size_t(TRVDocument::ParaOfBlock(E.document()->begin()).ParaNo)].Alignment,
              rvaJustify);
}

TEST_P(ParaDialogTest, aSelectionStartingAtAParagraphEndShowsTheNextParagraph) {
    TParaInfo A, B;
    B.LeftIndent = 33;
    TRichViewEdit E;
    ParaTestsFill(E, {A, B});
    QTextCursor C(E.document());
    // A block's length includes its separator: "word0" has length 6, so position 5 is just behind
    // its last letter. The selection then holds no text of the first paragraph, and the dialog has
    // to show the second one's indent of 33.
    C.setPosition(E.document()->begin().length() - 1);
    C.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    E.setTextCursor(C);
    TRVParaDialog D(nullptr, &E, nullptr);
    D.FormShow();
    EXPECT_EQ(D.IndLeftUD->value(), 33);
}

TEST_P(ParaDialogTest, recordModeWritesOnlyOnOk) {
    TParaInfo P;
    P.SpaceAfter = 5;
    AnswerNextWindow<TRVParaDialog>([](TRVParaDialog* D) {
        D->SpAfterUD->setValue(50);
        D->reject();
    });
    // The record is passed by reference, so this shows that edits in the window do not reach it
    // before OK.
    EXPECT_FALSE(ExecuteParaInfoDialog(nullptr, P));
    EXPECT_EQ(P.SpaceAfter, 5);
    AnswerNextWindow<TRVParaDialog>([](TRVParaDialog* D) {
        D->SpAfterUD->setValue(50);
        D->AlignmentCB->setCurrentIndex(rvaCenter);
        D->OKBtn->click();
    });
    EXPECT_TRUE(ExecuteParaInfoDialog(nullptr, P));
    EXPECT_EQ(P.SpaceAfter, 50);
    EXPECT_EQ(P.Alignment, rvaCenter);
}

TEST_P(ParaDialogTest, thePreviewShowsHalfTheValues) {
    TParaInfo P;
    P.LeftIndent = 40;
    P.SpaceBefore = 21;
    TRVParaDialog D(nullptr, nullptr, &P);
    D.FormShow();
    // Style 1 is the preview's sample paragraph. Halving drops the remainder, so 21 becomes 10.
    EXPECT_EQ(D.RVS().ParaStyles[1].LeftIndent, 20);
    EXPECT_EQ(D.RVS().ParaStyles[1].SpaceBefore, 10);
    D.FirstLineCB->setCurrentIndex(1);
    D.FistLineUD->setValue(9);
    // The hang of 9 is stored as -9, and halving rounds towards zero, which gives -4 and not -5.
    EXPECT_EQ(D.RVS().ParaStyles[1].FirstIndent, -4);
    EXPECT_EQ(D.RV->document()->blockCount(), 3);
}

// The two locales differ in the decimal separator, 1,5 against 1.5, so a fixed separator in the
// dialog would fail under one of them.
INSTANTIATE_TEST_SUITE_P(Locales, ParaDialogTest, ::testing::Values("de_DE", "en_US"));

} // namespace
