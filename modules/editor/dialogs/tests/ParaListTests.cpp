// The list level editor offscreen: number formats and their edit text, the
// kind switches that keep a level's number or bullet, the level count, the
// bullet slots shared for the run, picture levels, and a percent sign typed
// into a number format, also through the RTF and DOCX files.
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/RVParaListFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

// Each test is bracketed by a reset of the bullet table, because BulletCharacters() outlives the
// dialogs and a test that picks a new character or font changes it for the tests that follow. The
// English texts are set first, since captions are compared with GetLangStr.
class ParaListTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        ResetBulletCharacters();
    }
    void TearDown() override {
        ResetBulletCharacters();
        // The hook is static as well. A lambda left in it would answer the font button of a later
        // test in the same run.
        TfrmRVParaList::FontDialogHook() = nullptr;
    }
};

// Only the kind, the format and the font are set; the start number, indents and picture keep the
// defaults of TRVListLevel, so a test that needs them sets them on the result, as with StartFrom =
// 4 further down.
TRVListLevel Numbered(int Type, const QString& Format, const QString& Font = QStringLiteral("Arial")) {
    TRVListLevel L;
    L.ListType = Type;
    L.FormatString = Format;
    L.FontName = Font;
    return L;
}

// The position in the vector is the zero-based number of the level, which is also the row in
// lstLevels and the index in a placeholder such as %1:s.
TRVListInfo ListOf(std::vector<TRVListLevel> Levels) {
    TRVListInfo I;
    I.StyleName = QStringLiteral("test");
    I.Levels = std::move(Levels);
    return I;
}

// Level is the zero-based index of the level that owns the format. Placeholders count from 0 in
// the stored format and from 1 in the edit text, so a format of level 2 may use <L1> to <L3>.
struct TFormatCase {
    const char* Format;
    int Level;
    const char* Edit;
};

TEST(ParaListFormatTest, formatStringsAndEditTextConvertBothWays) {
    const TFormatCase Cases[] = {
        {"%0:s.", 0, "<L1>."},
        {"%0:s.%1:s.%2:s.", 2, "<L1>.<L2>.<L3>."},
        {"(%1:s)", 1, "(<L2>)"},
        {"%0:s%%", 0, "<L1>%"},          // a percent sign of the text
        {"%%%0:s", 0, "%<L1>"},
        {"Item %0:s:", 0, "Item <L1>:"},
    };
    // Each row is converted in both directions, so the two functions must be exact inverses for
    // placeholders the level may use: "%0:s%%" gives "<L1>%", and that gives "%0:s%%" again.
    for (const TFormatCase& C : Cases) {
        EXPECT_EQ(TfrmRVParaList::FormatStringToEditText(QString::fromUtf8(C.Format), C.Level), QString::fromUtf8(C.Edit))
            << C.Format;
        EXPECT_EQ(TfrmRVParaList::EditTextToFormatString(QString::fromUtf8(C.Edit), C.Level), QString::fromUtf8(C.Format))
            << C.Edit;
    }
    // Placeholders of deeper levels: empty when shown, literal when typed.
    EXPECT_EQ(TfrmRVParaList::FormatStringToEditText(QStringLiteral("%0:s.%3:s."), 1), QStringLiteral("<L1>.."));
    // Level 2 allows indexes 0 to 2. <L1> becomes %0:s, but <L4> would be index 3 and is kept as
    // plain text.
    EXPECT_EQ(TfrmRVParaList::EditTextToFormatString(QStringLiteral("<L1>.<L4>"), 2), QStringLiteral("%0:s.<L4>"));
    // The marker shows a doubled percent sign once.
    EXPECT_EQ(RVListFormatMarker(QStringLiteral("%0:s%%"), QStringLiteral("7")), QStringLiteral("7%"));
}

TEST_F(ParaListTest, levelTwoShowsThePlaceholdersOfItsLevelsAndInsertsThem) {
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({Numbered(rvlstDecimal, QStringLiteral("%0:s.")), Numbered(rvlstDecimal, QStringLiteral("%0:s.%1:s.")),
                           Numbered(rvlstDecimal, QStringLiteral("%0:s.%1:s.%2:s."))}));
    // Row 2 is the third level, so the number field shows three placeholders and cmbLevel offers
    // one entry for each level down to this one.
    D.lstLevels->setCurrentRow(2);
    EXPECT_EQ(D.nb->currentIndex(), 1);
    EXPECT_EQ(D.txtNumbers->text(), QStringLiteral("<L1>.<L2>.<L3>."));
    ASSERT_EQ(D.cmbLevel->count(), 3);
    EXPECT_EQ(D.cmbLevel->itemText(2), GetLangStr(1350));
    EXPECT_EQ(D.cmbLevel->currentIndex(), -1);
    // With no placeholder chosen there is nothing to insert, so the button stays disabled until
    // cmbLevel gets an index.
    EXPECT_FALSE(D.btnInsert->isEnabled());
    EXPECT_EQ(D.gbListTextPos->title(), GetLangStr(1336));

    // Typed: a placeholder of level 4 stays text.
    D.txtNumbers->setText(QStringLiteral("<L1>-<L4>"));
    TRVListInfo Out;
    // The result is read through GetListStyle, so the typed text must have reached the level by
    // then without any further step by the user.
    D.GetListStyle(Out);
    EXPECT_EQ(Out.Levels[2].FormatString, QStringLiteral("%0:s-<L4>"));

    // Inserted at the caret, selected.
    D.txtNumbers->setText(QStringLiteral("()"));
    // setText leaves the caret at the end. Moving it to 1 puts it between the parentheses;
    // otherwise the placeholder would land after the closing one.
    D.txtNumbers->setCursorPosition(1);
    D.cmbLevel->setCurrentIndex(1);
    EXPECT_TRUE(D.btnInsert->isEnabled());
    D.btnInsertClick();
    EXPECT_EQ(D.txtNumbers->text(), QStringLiteral("(<L2>)"));
    EXPECT_EQ(D.txtNumbers->selectedText(), QStringLiteral("<L2>"));
    D.GetListStyle(Out);
    EXPECT_EQ(Out.Levels[2].FormatString, QStringLiteral("(%1:s)"));
}

TEST_F(ParaListTest, aTypedPercentSignIsStoredDoubledAndShownOnce) {
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({Numbered(rvlstDecimal, QStringLiteral("%0:s."))}));
    D.txtNumbers->setText(QStringLiteral("<L1>%"));
    TRVListInfo Out;
    D.GetListStyle(Out);
    EXPECT_EQ(Out.Levels[0].FormatString, QStringLiteral("%0:s%%"));
    // For the number 3, %0:s becomes "3" and the doubled sign becomes one, which gives "3%".
    EXPECT_EQ(RVListMarkerText(Out.Levels[0], 3), QStringLiteral("3%"));
    // Opened again, the field shows one percent sign.
    TfrmRVParaList D2(nullptr);
    D2.SetListStyle(Out);
    EXPECT_EQ(D2.txtNumbers->text(), QStringLiteral("<L1>%"));

    // The files carry one percent sign; reading them doubles it again.
    TRVContent C;
    C.Style.ListStyles.push_back(Out);
    TRVBlockData B;
    // ListNo is an index into Style.ListStyles, so 0 ties the paragraph to the list pushed above
    // and the saved files hold a list that is in use.
    B.Para.ListNo = 0;
    B.Para.Items.push_back(TRVItemData{});
    B.Para.Items[0].Text = QStringLiteral("x");
    C.Body.push_back(B);
    const QByteArray Rtf = RVSaveRtf(C);
    EXPECT_TRUE(Rtf.contains("%;}")) << Rtf.constData();
    TRVContent FromRtf;
    ASSERT_TRUE(RVLoadRtf(Rtf, FromRtf));
    // This has to stop the test, not just report: the next line indexes element 0, which is
    // undefined behaviour on an empty vector.
    ASSERT_FALSE(FromRtf.Style.ListStyles.empty());
    EXPECT_EQ(FromRtf.Style.ListStyles[0].Levels[0].FormatString, QStringLiteral("%0:s%%"));
    TRVContent FromDocx;
    ASSERT_TRUE(RVLoadDocx(RVSaveDocx(C), FromDocx));
    ASSERT_FALSE(FromDocx.Style.ListStyles.empty());
    EXPECT_EQ(FromDocx.Style.ListStyles[0].Levels[0].FormatString, QStringLiteral("%0:s%%"));
}

TEST_F(ParaListTest, switchingANumberedLevelToBulletAndBackRestoresItsFormatAndFont) {
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({Numbered(rvlstLowerAlpha, QStringLiteral("%0:s)"), QStringLiteral("Times"))}));
    // In these tests the kind box has bullet at 0, decimal at 1, lower roman at 3 and lower alpha
    // at 5. A change in its order breaks the indexes used throughout.
    EXPECT_EQ(D.cmbNumbers->currentIndex(), 5);
    D.cmbNumbers->setCurrentIndex(0);
    // The index is set first and the handler is then called by hand, which together stand for a
    // user picking an entry.
    D.cmbNumbersClick();
    EXPECT_EQ(D.Level().ListType, rvlstBullet);
    EXPECT_EQ(D.nb->currentIndex(), 0);
    // A bullet level keeps its character in the same FormatString that holds a number pattern. A
    // size of 1 shows that "%0:s)" has been replaced, without tying the test to a particular
    // bullet.
    EXPECT_EQ(D.Level().FormatString.size(), 1);
    D.cmbNumbers->setCurrentIndex(1);
    D.cmbNumbersClick();
    EXPECT_EQ(D.Level().ListType, rvlstDecimal);
    // The level returns as decimal, not lower alpha. The kind is the one newly chosen, while the
    // closing parenthesis and the font come from the level's earlier numbered state.
    EXPECT_EQ(D.Level().FormatString, QStringLiteral("%0:s)"));
    EXPECT_EQ(D.Level().FontName, QStringLiteral("Times"));
}

TEST_F(ParaListTest, switchingABulletLevelToNumbersAndBackRestoresItsCharacterAndFont) {
    TRVListLevel L;
    L.ListType = rvlstBullet;
    L.FormatString = QStringLiteral("v");
    L.FontName = QStringLiteral("Wingdings");
    L.FontCharset = 2;
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({L}));
    D.cmbNumbers->setCurrentIndex(3);
    D.cmbNumbersClick();
    EXPECT_EQ(D.Level().ListType, rvlstLowerRoman);
    // This level was never numbered, so there is nothing to restore and it gets a default pattern
    // and font instead of inheriting "v" in Wingdings.
    EXPECT_EQ(D.Level().FormatString, QStringLiteral("%0:s."));
    EXPECT_EQ(D.Level().FontName, QStringLiteral("Arial"));
    EXPECT_EQ(D.txtNumbers->text(), QStringLiteral("<L1>."));
    D.cmbNumbers->setCurrentIndex(0);
    D.cmbNumbersClick();
    EXPECT_EQ(D.Level().ListType, rvlstBullet);
    EXPECT_EQ(D.Level().FormatString, QStringLiteral("v"));
    EXPECT_EQ(D.Level().FontName, QStringLiteral("Wingdings"));
    // The charset has to come back together with the character and the font name, as the three
    // describe the bullet jointly.
    EXPECT_EQ(D.Level().FontCharset, 2);
}

TEST_F(ParaListTest, choosingBulletOnABulletLevelChangesNothing) {
    TRVListLevel L;
    L.ListType = rvlstBullet;
    L.FormatString = QStringLiteral("\xb7");
    L.FontName = QStringLiteral("Symbol");
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({L}));
    // The copy is taken before the handler runs, and the comparison covers the level as a whole
    // instead of single fields.
    const TRVListLevel Before = D.Level();
    D.cmbNumbers->setCurrentIndex(0);
    D.cmbNumbersClick();
    EXPECT_EQ(D.Level(), Before);
}

TEST_F(ParaListTest, loweringTheLevelCountKeepsEveryLevel) {
    std::vector<TRVListLevel> Levels;
    // arg() replaces %1 and leaves the percent sign before it, so k = 4 gives "%4:s." and each
    // level shows only its own number.
    for (int k = 0; k < 9; ++k) Levels.push_back(Numbered(rvlstDecimal, QStringLiteral("%%1:s.").arg(k)));
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf(Levels));
    EXPECT_EQ(D.lstLevels->count(), 9);
    D.lstLevels->setCurrentRow(6);
    // Row 6 is selected at this point. With three levels left the rows are 0 to 2, so the
    // selection has to move to the last of them, and the preview shrinks to three paragraphs.
    D.seLevels->SetValue(3);
    EXPECT_EQ(D.lstLevels->count(), 3);
    EXPECT_EQ(D.CurrentLevel(), 2);
    EXPECT_EQ(D.rv->document()->blockCount(), 3);
    TRVListInfo Out;
    D.GetListStyle(Out);
    // The level count limits the rows and the preview, not the stored list: all nine levels are
    // still handed back.
    EXPECT_EQ(Out.Levels.size(), 9u);
    // Raising it adds default levels only beyond the list's own.
    D.SetListStyle(ListOf({Numbered(rvlstDecimal, QStringLiteral("%0:s."))}));
    // The new list has one level of its own, so a count of 4 has to supply indexes 1 to 3. The
    // last of them is compared with a default level.
    D.seLevels->SetValue(4);
    D.GetListStyle(Out);
    EXPECT_EQ(Out.Levels.size(), 4u);
    EXPECT_EQ(Out.Levels[3], TRVListLevel());
}

TEST_F(ParaListTest, aCharacterFromTheSymbolDialogMakesAUnicodeBulletAndChangesTheSlotForTheRun) {
    TRVListLevel L;
    L.ListType = rvlstBullet;
    L.FormatString = QStringLiteral("v");
    L.FontName = QStringLiteral("Wingdings");
    L.FontCharset = 2;
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({L}));
    // This is the slot the level's bullet belongs to. The character picked below must overwrite
    // this same slot, which is why index 5 returns in the later checks.
    EXPECT_EQ(D.BulletIndex(), 5);
    // The answer is registered before the button is clicked, because the click does not return
    // until the symbol dialog has closed.
    AnswerNextDialog<TfrmRVInsertSymbol>([](TfrmRVInsertSymbol* S) {
        EXPECT_EQ(S->btnOk->text(), GetLangStr(10));
        // The block is found by the value stored with its row, not by its position, so the order
        // of the list does not matter.
        for (int i = 0; i < S->cmbBlock->count(); ++i)
            if (S->cmbBlock->item(i)->data(Qt::UserRole).toInt() == 8) S->cmbBlock->setCurrentRow(i);
        QFocusEvent In(QEvent::FocusIn);
        QApplication::sendEvent(S->dg, &In);
        // The Arrows block starts at U+2190, so the cell at offset 2 is U+2192, the character
        // expected below.
        S->SelectCell(0, 2);
        S->btnOk->click();
    });
    D.btnBulletClick();
    EXPECT_EQ(D.Level().ListType, rvlstUnicodeBullet);
    EXPECT_EQ(D.Level().FormatString, QString(QChar(0x2192)));
    EXPECT_EQ(D.Level().FontCharset, 1);
    const TBulletCharacter& Slot = BulletCharacters()[5];
    EXPECT_TRUE(Slot.Unicode);
    EXPECT_EQ(Slot.TextW, QString(QChar(0x2192)));
    EXPECT_EQ(Slot.Font.Name, D.Level().FontName);

    // A later editor offers the character in the same slot.
    TfrmRVParaList Later(nullptr);
    Later.SetListStyle(ListOf({Numbered(rvlstDecimal, QStringLiteral("%0:s."))}));
    EXPECT_EQ(Later.rgBulletItems[5]->text(), QString(QChar(0x2192)));
    Later.rgBulletItems[5]->setChecked(true);
    // This editor starts on a decimal level, so the click has to change the kind as well as copy
    // the character from the shared slot.
    Later.rgBulletClick();
    EXPECT_EQ(Later.Level().ListType, rvlstUnicodeBullet);
    EXPECT_EQ(Later.Level().FormatString, QString(QChar(0x2192)));
}

TEST_F(ParaListTest, theBulletFontGoesToSlotAndLevel) {
    TRVListLevel L;
    L.ListType = rvlstBullet;
    L.FormatString = QStringLiteral("o");
    L.FontName = QStringLiteral("Courier New");
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({L}));
    // The font parameter works both ways: it arrives filled with the level's current font, and the
    // changes count because the hook returns true. The size is in half points, so 28 means 14
    // points.
    TfrmRVParaList::FontDialogHook() = [](QWidget*, TRVListFont& F) {
        EXPECT_EQ(F.Name, QStringLiteral("Courier New"));
        F.Name = QStringLiteral("DejaVu Sans");
        F.SizeHalfPoints = 28;
        return true;
    };
    D.btnFontClick();
    EXPECT_EQ(D.Level().FontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(D.Level().FontSizeHalfPoints, 28);
    EXPECT_EQ(BulletCharacters()[5].Font.Name, QStringLiteral("DejaVu Sans"));
}

TEST_F(ParaListTest, aPictureLevelOpensOnThePicturePageAndBadPicturesAreReported) {
    TRVListLevel L;
    L.ListType = rvlstPicture;
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({L}));
    // The pages are 0 for bullets, 1 for numbers and 2 for pictures. The kind box has no entry for
    // pictures, hence its index of -1.
    EXPECT_EQ(D.nb->currentIndex(), 2);
    EXPECT_EQ(D.cmbNumbers->currentIndex(), -1);
    EXPECT_EQ(D.gbListTextPos->title(), GetLangStr(1337));

    QTemporaryDir Dir;
    const QString Bad = Dir.filePath(QStringLiteral("bad.png")), Good = Dir.filePath(QStringLiteral("good.png"));
    {
        // The inner block closes the file before the dialog opens it. Without that, the bytes
        // could still sit in the write buffer.
        QFile F(Bad);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("not a picture");
    }
    QImage Img(8, 8, QImage::Format_ARGB32);
    Img.fill(Qt::red);
    ASSERT_TRUE(Img.save(Good, "PNG"));

    TPromptAnswerer Answers;
    Answers.AnswerButton(IDOK);
    TDialogAnswerer Files;
    // Both answers, the file name and the OK for the message, must be queued before the click,
    // which runs through both dialogs before it returns.
    Files.AnswerFile(Bad);
    D.btnImageClick();
    ASSERT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(Files.Calls[0].Kind, TDialogKind::OpenFile);
    EXPECT_TRUE(Files.Calls[0].File.Filter.contains(QStringLiteral("*.png")));
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(1355));
    EXPECT_EQ(Answers.Calls()[0].Caption, GetLangStr(80));
    // A file that cannot be read as an image leaves the level without a picture; its raw bytes are
    // not stored.
    EXPECT_TRUE(D.Level().Picture.isEmpty());

    Files.AnswerFile(Good);
    D.btnImageClick();
    EXPECT_FALSE(D.Level().Picture.isEmpty());
    QImage Back;
    // The level holds encoded image data, not pixels, so the test decodes it and checks the 8 by 8
    // size of the source.
    EXPECT_TRUE(Back.loadFromData(D.Level().Picture));
    EXPECT_EQ(Back.size(), QSize(8, 8));
}

TEST_F(ParaListTest, positionsAndStartNumberGoToTheLevel) {
    TRVListLevel N = Numbered(rvlstDecimal, QStringLiteral("%0:s."));
    N.StartFrom = 4;
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf({N}));
    // isHidden() is used because the dialog itself is never shown here; isVisible() would be false
    // for the box in either case.
    EXPECT_FALSE(D.seStartAt->isHidden());
    EXPECT_EQ(D.seStartAt->AsInteger(), 4);
    // The values differ from one another, so a number written to the wrong field of the level
    // shows up in the checks.
    D.seStartAt->SetValue(7);
    D.seLeftIndent->SetValue(60);
    D.seFirstIndent->SetValue(5);
    D.seMarkerIndent->SetValue(12);
    D.cmbMarkerAlign->setCurrentIndex(2);
    D.cmbMarkerAlignClick();
    D.cbOneLevelPreview->setChecked(true);
    TRVListInfo Out;
    D.GetListStyle(Out);
    EXPECT_EQ(Out.Levels[0].StartFrom, 7);
    EXPECT_EQ(Out.Levels[0].LeftIndent, 60);
    EXPECT_EQ(Out.Levels[0].FirstIndent, 5);
    EXPECT_EQ(Out.Levels[0].MarkerIndent, 12);
    EXPECT_EQ(Out.Levels[0].MarkerAlignment, 2);
    EXPECT_TRUE(Out.OneLevelPreview);
    // A start number of 1 hides the box.
    N.StartFrom = 1;
    // The same dialog is loaded a second time, so SetListStyle must also hide a box that the
    // previous list had made visible.
    D.SetListStyle(ListOf({N}));
    EXPECT_TRUE(D.seStartAt->isHidden());
}

TEST_F(ParaListTest, thePreviewShowsEachLevelAndItsLinesSelectTheirLevel) {
    std::vector<TRVListLevel> Levels;
    for (int k = 0; k < 3; ++k) Levels.push_back(Numbered(rvlstDecimal, QStringLiteral("%%1:s.").arg(k)));
    Levels[1].LeftIndent = 50;
    TfrmRVParaList D(nullptr);
    D.SetListStyle(ListOf(Levels));
    const TRVContent C = D.rv->RVData().ToContent();
    ASSERT_EQ(C.Body.size(), 3u);
    EXPECT_EQ(C.Body[1].Para.ListLevel, 1);
    // The preview does not use the level's indent as it stands: 50 is drawn as 25.
    EXPECT_EQ(C.Style.ListStyles[0].Levels[1].LeftIndent, 25);
    EXPECT_EQ(C.Body[0].Para.Items[0].StyleNo, 1);  // the chosen level in bold
    EXPECT_EQ(C.Body[2].Para.Items[0].StyleNo, 0);
    EXPECT_EQ(C.Body[2].Para.Items[0].Tag, QStringLiteral("2"));
    // The tag of a preview item is its level index as text, and rvJump turns it back into a
    // selection. Tag "2" selects the third level, whose format "%2:s." is shown as "<L3>.".
    D.rvJump(QStringLiteral("2"));
    EXPECT_EQ(D.CurrentLevel(), 2);
    EXPECT_EQ(D.txtNumbers->text(), QStringLiteral("<L3>."));

    // A click on the second level's text selects it.
    D.show();
    QApplication::processEvents();
    const QTextBlock Second = D.rv->document()->findBlockByNumber(1);
    QTextCursor At(Second);
    // One character in, plus two pixels to the right, puts the click on the text itself and not at
    // the edge next to the marker.
    At.movePosition(QTextCursor::NextCharacter);
    const QRect Caret = D.rv->cursorRect(At);
    QTest::mouseClick(D.rv->viewport(), Qt::LeftButton, {}, Caret.center() + QPoint(2, 0));
    // Level 2 was current before the click, so 1 can only come from the click.
    EXPECT_EQ(D.CurrentLevel(), 1);
}

TEST_F(ParaListTest, kindListDropsItsLastItem) {
    TfrmRVParaList D(nullptr);
    EXPECT_EQ(D.cmbNumbers->count(), 7);
    EXPECT_EQ(D.windowTitle(), GetLangStr(1320));
    EXPECT_EQ(D.cmbMarkerAlign->count(), 3);
}

} // namespace
