// The object properties dialog on pictures of a real editor document: what
// it shows for natural and stretched sizes and for each kind of picture, the
// size-field rules, replacing (also by a file that is no picture), saving,
// transparency, and OK and Cancel checked against the document afterwards.
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/dialogs/tests/DialogTestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

// Encodes a picture of one colour in memory. If Qt has no writer for the format, the result is
// empty, which a caller can check.
QByteArray PictureBytes(int W, int H, const char* Format, QColor Fill = QColor(20, 120, 220)) {
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(Fill);
    QByteArray Out;
    QBuffer Buf(&Out);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, Format);
    return Out;
}

class ItemPropPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseEnglishTexts();
        Editor.resize(600, 400);
    }
    void TearDown() override {
    }

    // A document of "ab", the picture and "cd", the caret just after the picture.
    void Load(const TRVPictureInfo& Picture) {
        // Positions in the document are a 0, b 1, picture 2, c 3, d 4. The picture takes one
        // position like a letter, so position 3 is just behind it, where the dialog and Current
        // look for it.
        TRVContent C;
        TRVBlockData B;
        TRVItemData A, P, D;
        A.Text = QStringLiteral("ab");
        P.Kind = rvikPicture;
        P.Picture = Picture;
        D.Text = QStringLiteral("cd");
        B.Para.Items = {A, P, D};
        C.Body.push_back(B);
        Editor.RVData().FromContent(C);
        Editor.SetSelection(3, 3);
    }
    // Reads the picture back from the document and not from the dialog, so it shows what was
    // really written. It returns a value, so it can use EXPECT but not ASSERT; on a failure the
    // caller gets whatever P holds.
    TRVPictureInfo Current() {
        TRVPictureInfo P;
        QString Tag;
        EXPECT_TRUE(Editor.GetCurrentPictureInfo(P, Tag));
        return P;
    }
    // A width and height of 0 mean the natural size.
    static TRVPictureInfo Picture(const QByteArray& Data, int Width = 0, int Height = 0) {
        TRVPictureInfo P;
        P.Data = Data;
        P.Width = Width;
        P.Height = Height;
        return P;
    }

    TRichViewEdit Editor;
};

TEST_F(ItemPropPictureTest, aPictureAtItsNaturalSizeOpensEmptyAtHundredPercentAndOkWritesZero) {
    Load(Picture(PictureBytes(100, 100, "PNG")));
    TfrmRVItemProp D(nullptr);
    D.setWindowTitle(GetLangStr(8800));
    ASSERT_TRUE(D.SetItem(&Editor));
    // A size of 0 is shown as an empty field, not as 100. This lets OK write 0 back, so that
    // opening and accepting the dialog does not turn the natural size into a fixed one.
    EXPECT_TRUE(D.seWidth->Indeterminate());
    EXPECT_TRUE(D.seHeight->Indeterminate());
    EXPECT_EQ(D.seWidthPrc->AsInteger(), 100);
    EXPECT_EQ(D.seHeightPrc->AsInteger(), 100);
    EXPECT_TRUE(D.cbImgScaleProportionally->isChecked());
    EXPECT_EQ(D.lblDefSize->text(), QStringLiteral("Natural size: 100 x 100 pixels"));
    // Only the picture pages, the image page first.
    EXPECT_EQ(D.PageControl1->currentWidget(), D.tsImage);
    EXPECT_TRUE(D.PageControl1->isTabVisible(D.PageControl1->indexOf(D.tsImgAppearance)));
    EXPECT_FALSE(D.PageControl1->isTabVisible(D.PageControl1->indexOf(D.tsTable)));
    EXPECT_EQ(D.PageControl1->tabText(D.PageControl1->indexOf(D.tsImage)), GetLangStr(141));
    // The dialog was not shown, so isVisible would be false for everything; isHidden tells what
    // the dialog itself has hidden.
    EXPECT_TRUE(D.cbDefault->isHidden());
    const TRVPictureInfo Before = Current();
    // SetItem reads from the document and GetItem writes to it; comparing the whole record also
    // catches changes to fields the test does not name.
    D.GetItem(&Editor);
    const TRVPictureInfo After = Current();
    EXPECT_EQ(After.Width, 0);
    EXPECT_EQ(After.Height, 0);
    EXPECT_EQ(After, Before);
}

TEST_F(ItemPropPictureTest, aStretchedPictureShowsItsPercentsAndScalesByTheNaturalRatio) {
    // 200 x 50 on a natural 100 x 100 is 200 and 50 percent. The two differ, so the box for
    // proportional scaling must open unticked.
    Load(Picture(PictureBytes(100, 100, "PNG"), 200, 50));
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    EXPECT_EQ(D.seWidth->AsInteger(), 200);
    EXPECT_EQ(D.seHeight->AsInteger(), 50);
    EXPECT_EQ(D.seWidthPrc->AsInteger(), 200);
    EXPECT_EQ(D.seHeightPrc->AsInteger(), 50);
    EXPECT_FALSE(D.cbImgScaleProportionally->isChecked());
    D.show();
    // The fields must be on the page in front, because a hidden field cannot take the focus for
    // the typing below.
    D.PageControl1->setCurrentWidget(D.tsImgLayout);
    D.cbImgScaleProportionally->click();
    // Ticking fits the height to the width at the natural ratio (1:1).
    EXPECT_EQ(D.seHeight->AsInteger(), 200);
    // Selecting the old value makes the typed digits replace it; otherwise they would be added to
    // the 200.
    D.seWidth->Edit()->selectAll();
    D.seWidth->setFocus();
    QTest::keyClicks(D.seWidth, "300");
    EXPECT_EQ(D.seHeight->AsInteger(), 300);
    EXPECT_EQ(D.seWidthPrc->AsInteger(), 300);
    EXPECT_EQ(D.seHeightPrc->AsInteger(), 300);
    // A percent typed with the box ticked goes to both.
    D.seHeightPrc->Edit()->selectAll();
    D.seHeightPrc->setFocus();
    QTest::keyClicks(D.seHeightPrc, "50");
    EXPECT_EQ(D.seWidthPrc->AsInteger(), 50);
    EXPECT_EQ(D.seWidth->AsInteger(), 50);
    EXPECT_EQ(D.seHeight->AsInteger(), 50);
    D.GetItem(&Editor);
    EXPECT_EQ(Current().Width, 50);
    EXPECT_EQ(Current().Height, 50);
    // One undo takes the whole change back.
    Editor.document()->undo();
    // The caret is put back behind the picture after the undo, since Current reads the picture at
    // the caret.
    Editor.SetSelection(3, 3);
    EXPECT_EQ(Current().Width, 200);
    EXPECT_EQ(Current().Height, 50);
}

TEST_F(ItemPropPictureTest, theGroupsShownFollowThePicturesKind) {
    struct Case {
        // The bitmap is the one kind here with the transparency group, and the icon the one
        // without the size group.
        const char* format;
        bool transparency, stretch;
    } cases[] = {{"PNG", false, true}, {"JPEG", false, true}, {"BMP", true, true}, {"ICO", false, false}};
    for (const Case& c : cases) {
        const QByteArray Data = PictureBytes(32, 32, c.format);
        // Stops with the format's name if Qt could not write it, before an empty picture gives
        // misleading failures further on.
        ASSERT_FALSE(Data.isEmpty()) << c.format;
        Load(Picture(Data));
        TfrmRVItemProp D(nullptr);
        ASSERT_TRUE(D.SetItem(&Editor)) << c.format;
        EXPECT_EQ(!D.gbTransp->isHidden(), c.transparency) << c.format;
        EXPECT_EQ(!D.gbSize->isHidden(), c.stretch) << c.format;
    }
}

TEST_F(ItemPropPictureTest, aReplacementKeepsTheSizeFieldsAndResetGivesItsNaturalSize) {
    Load(Picture(PictureBytes(100, 100, "PNG"), 150, 120));
    QTemporaryDir Dir;
    const QString File = Dir.path() + QStringLiteral("/new.png");
    const QByteArray NewBytes = PictureBytes(300, 200, "PNG", QColor(200, 10, 10));
    {
        // The inner block closes the file, so its bytes are on disk before the dialog reads them.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(NewBytes);
    }
    TDialogAnswerer Files;
    Files.AnswerFile(File);
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    D.btnChangeImage->click();
    ASSERT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(Files.Calls[0].Kind, TDialogKind::OpenFile);
    // The new picture is 300 x 200, but the stretched size of the old one stays until the user
    // asks for a reset. Only the label for the natural size changes at once.
    EXPECT_EQ(D.seWidth->AsInteger(), 150);
    EXPECT_EQ(D.seHeight->AsInteger(), 120);
    EXPECT_EQ(D.lblDefSize->text(), QStringLiteral("Natural size: 300 x 200 pixels"));
    D.btnImgSizeReset->click();
    EXPECT_TRUE(D.seWidth->Indeterminate());
    EXPECT_TRUE(D.seHeight->Indeterminate());
    EXPECT_EQ(D.seWidthPrc->AsInteger(), 100);
    D.GetItem(&Editor);
    const TRVPictureInfo After = Current();
    // The document holds the bytes of the file itself, not a picture encoded again.
    EXPECT_EQ(After.Data, NewBytes);
    EXPECT_EQ(After.Width, 0);
    EXPECT_EQ(After.Height, 0);
}

TEST_F(ItemPropPictureTest, aFileThatIsNoPictureIsReportedAndThePreviousPictureStays) {
    const QByteArray Original = PictureBytes(100, 100, "PNG");
    Load(Picture(Original, 80, 80));
    QTemporaryDir Dir;
    const QString File = Dir.path() + QStringLiteral("/notes.txt");
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("this is no picture");
    }
    TDialogAnswerer Files;
    Files.AnswerFile(File);
    TPromptAnswerer Answers;
    // The answer to the error message must be waiting before the click, because the message
    // appears while the click is being handled.
    Answers.AnswerButton(IDOK);
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    EXPECT_NO_THROW(D.btnChangeImage->click());
    ASSERT_EQ(Answers.Calls().size(), 1);
    const TPromptAnswerer::TCall Call = Answers.Calls().front();
    EXPECT_EQ(Call.Text, GetLangStr(1355));
    EXPECT_FALSE(Call.Text.isEmpty());
    EXPECT_EQ(Call.Caption, GetLangStr(80));
    // The flags also carry the buttons, so the mask picks out the icon before the comparison.
    EXPECT_EQ(Call.Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(D.lblDefSize->text(), QStringLiteral("Natural size: 100 x 100 pixels"));
    // Accepting the dialog after the failed replacement must write the old picture with its
    // stretched size.
    D.GetItem(&Editor);
    EXPECT_EQ(Current().Data, Original);
    EXPECT_EQ(Current().Width, 80);
}

TEST_F(ItemPropPictureTest, borderWidthWithoutAnEntryIsKeptAndBorderColourWritten) {
    TRVPictureInfo P = Picture(PictureBytes(40, 40, "PNG"));
    P.BorderWidth = 10;
    P.SpacingH = 3;
    Load(P);
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    EXPECT_EQ(D.cmbImgBorderWidth->count(), 9);
    // None of the 9 entries stands for a width of 10, so nothing is selected. GetItem has to take
    // -1 as "leave it alone"; otherwise changing the colour would also lose the border width.
    EXPECT_EQ(D.cmbImgBorderWidth->currentIndex(), -1);
    D.cmbImgBorderColor->SetChosenColor(RGBColor(255, 0, 0));
    D.GetItem(&Editor);
    EXPECT_EQ(Current().BorderWidth, 10);
    EXPECT_EQ(Current().BorderColor, QColor(255, 0, 0));
    EXPECT_EQ(Current().SpacingH, 3);
    // A chosen entry replaces it.
    TfrmRVItemProp E(nullptr);
    ASSERT_TRUE(E.SetItem(&Editor));
    // Entry 2 stands for a width of 2, as the check below shows.
    E.cmbImgBorderWidth->setCurrentIndex(2);
    E.GetItem(&Editor);
    EXPECT_EQ(Current().BorderWidth, 2);
}

TEST_F(ItemPropPictureTest, cancelLeavesTheDocumentAsItWas) {
    Load(Picture(PictureBytes(100, 100, "PNG"), 120, 90));
    const TRVContent Before = Editor.RVData().ToContent();
    {
        TfrmRVItemProp D(nullptr);
        ASSERT_TRUE(D.SetItem(&Editor));
        // Two fields are changed first, so that there is something to lose when the dialog is
        // cancelled.
        D.seWidth->SetValue(33);
        D.cmbImgBorderWidth->setCurrentIndex(5);
        AnswerNextDialog<TfrmRVItemProp>([](TfrmRVItemProp* d) { d->btnCancel->click(); });
        // This is the pattern for using the dialog: the document is written by GetItem alone, and
        // only after OK.
        if (D.ShowModal() == mrOk) D.GetItem(&Editor);
    }
    EXPECT_EQ(Editor.RVData().ToContent().Body, Before.Body);
    // Equal content could also come from a change taken back; an empty undo history shows that
    // nothing was written at all.
    EXPECT_FALSE(Editor.document()->isUndoAvailable());
}

TEST_F(ItemPropPictureTest, aTransparentBitmapLosesItsAutomaticColour) {
    // A white bitmap with one black dot: white is the automatic colour that must become
    // transparent, and the dot shows that other colours stay. The format is BMP because the
    // transparency group is offered for it.
    QImage Img(20, 10, QImage::Format_RGB32);
    Img.fill(QColor(255, 255, 255));
    Img.setPixelColor(5, 5, QColor(0, 0, 0));
    QByteArray Bmp;
    QBuffer Buf(&Bmp);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "BMP");
    Load(Picture(Bmp));
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    EXPECT_FALSE(D.cbTransp->isChecked());
    EXPECT_EQ(D.cmbColor->ChosenColor(), D.cmbColor->AutoColor());
    // Only the box is ticked; the colour stays on the automatic entry checked above.
    D.cbTransp->setChecked(true);
    D.GetItem(&Editor);
    QImage Out;
    ASSERT_TRUE(Out.loadFromData(Current().Data));
    EXPECT_EQ(Out.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(Out.pixelColor(5, 5), QColor(0, 0, 0));
}

TEST_F(ItemPropPictureTest, choosingATransparentColourTicksTransparencyAndIsApplied) {
    QImage Img(8, 8, QImage::Format_RGB32);
    Img.fill(QColor(255, 0, 0));
    // The single green pixel shows that the chosen red goes and other colours stay.
    Img.setPixelColor(0, 7, QColor(0, 255, 0));
    QByteArray Bmp;
    QBuffer Buf(&Bmp);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "BMP");
    Load(Picture(Bmp));
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    D.show();
    // The palette has to be open before the keys are sent, because they go to its own window and
    // not to the combo box.
    D.cmbColor->DropDown();
    ASSERT_NE(D.cmbColor->PopupForm(), nullptr);
    // From the automatic entry one to the right: the palette's black, then
    // Red, the third button of the third row, through the keys.
    QTest::keyClick(D.cmbColor->PopupForm(), Qt::Key_Down);   // first palette button
    QTest::keyClick(D.cmbColor->PopupForm(), Qt::Key_Down);   // second row
    QTest::keyClick(D.cmbColor->PopupForm(), Qt::Key_Down);   // third row: Red
    QTest::keyClick(D.cmbColor->PopupForm(), Qt::Key_Return);
    // deleteLater waits for an event loop, and the test runs none here. This carries out the
    // waiting deletions, so the closed palette is gone before the test goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(D.cmbColor->ChosenColor(), RGBColor(255, 0, 0));
    // The test did not touch the box: choosing a colour ticked it.
    EXPECT_TRUE(D.cbTransp->isChecked());
    D.GetItem(&Editor);
    QImage Out;
    ASSERT_TRUE(Out.loadFromData(Current().Data));
    EXPECT_EQ(Out.pixelColor(3, 3).alpha(), 0);
    EXPECT_EQ(Out.pixelColor(0, 7), QColor(0, 255, 0));
}

TEST_F(ItemPropPictureTest, savingWritesThePreviewedBytesUnchanged) {
    // JPEG loses detail when it is encoded, so a picture decoded and saved again would be unlikely
    // to give the same bytes. Equal bytes show that the stored data is written directly.
    const QByteArray Bytes = PictureBytes(30, 30, "JPEG");
    Load(Picture(Bytes));
    QTemporaryDir Dir;
    const QString File = Dir.path() + QStringLiteral("/out.jpeg");
    TDialogAnswerer Files;
    Files.AnswerFile(File);
    TfrmRVItemProp D(nullptr);
    ASSERT_TRUE(D.SetItem(&Editor));
    D.btnSaveImage->click();
    ASSERT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(Files.Calls[0].Kind, TDialogKind::SaveFile);
    // The filter and the default extension follow the picture's own format, so a name typed
    // without an extension can get the matching one.
    EXPECT_TRUE(Files.Calls[0].File.Filter.contains(QStringLiteral("*.jpeg")));
    EXPECT_EQ(Files.Calls[0].File.DefaultExt, QStringLiteral("jpeg"));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Bytes);
}

TEST_F(ItemPropPictureTest, noPictureAtTheCaretIsRefused) {
    Load(Picture(PictureBytes(10, 10, "PNG")));
    // Position 5 is the end of the document, behind "cd". The picture at position 2 is not next to
    // the caret, so SetItem returns false, and a caller must check that before showing the dialog.
    Editor.SetSelection(5, 5);
    TfrmRVItemProp D(nullptr);
    EXPECT_FALSE(D.SetItem(&Editor));
}

} // namespace
