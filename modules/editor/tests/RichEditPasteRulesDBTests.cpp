// Which clipboard format wins in a real note editor frame (browser HTML,
// HTML alone, Markdown text, plain text, plain paste), the hashtags of
// pasted text, pictures an imported document refers to (the cache, a
// "cid:" attachment row, a file, a placeholder of the asked size), fitting
// pictures to the text width, and the picture properties dialog.
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVNative.h"
#include "core/utils/LangText.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/PasteRichText.h"
#include "modules/editor/TextLayout.h"
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include "testing/DialogAnswerer.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Exercises pasting, picture import, picture fitting and the properties dialog on loaded frames,
// and checks the resulting items, sizes and tags. Page or a note built in the test supplies the
// document, PictureItems reads the pictures back in document order, and WithPropDialog operates
// the modal dialog from a timer. The frame's hooks are static and the settings global, so values
// set by one test would reach the next; SetUp and TearDown reset those used most widely, and tests
// restore others themselves.
class RichEditPasteRulesDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Tags::DontDetect.Set(false);
        // Fitting pictures to the text width depends on word wrap, and one test below switches it
        // off.
        Settings::Notes::WordWrap.Set(true);
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        // The hook set by a test can hold a reference to a local variable of that test, which no
        // longer exists here.
        TRichEditFrame::PasteHTMLHook() = nullptr;
        EditorDBTest::TearDown();
    }
    // Runs Step on the picture properties dialog the call shows; whether it showed.
    static bool WithPropDialog(const std::function<void(TfrmRVItemProp&)>& Step, const std::function<void()>& Call) {
        bool shown = false;
        QTimer poll;
        // A zero interval fires whenever the event loop has nothing else to do. Call blocks in the
        // dialog's own loop, so the timer is what gets Step to run while the dialog is open.
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The cast gives null both when no modal window is up and when it is a different one;
            // the timer then simply tries again.
            auto* d = dynamic_cast<TfrmRVItemProp*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            // Stopped before Step, because Step may open a further dialog whose event loop would
            // fire the timer and enter Step again.
            poll.stop();
            shown = true;
            Step(*d);
        });
        poll.start();
        // Returns once the dialog has closed, so each Step ends by clicking OK or Cancel. If no
        // dialog appears, shown stays false and the timer ends with this scope.
        Call();
        return shown;
    }
    // An empty body stands for the single paragraph "start". The caret ends up behind the content,
    // where a paste appends.
    TRichEditFrame* Page(const TRVBody& body = {}) {
        TRVBody b = body;
        if (b.empty()) b.push_back(Block(Para({Text(QStringLiteral("start"))})));
        TNote* note = StoredNote(QStringLiteral("Paste"), {Rtf(b)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        const int end = F->RichViewEdit->document()->characterCount() - 1;
        F->RichViewEdit->SetSelection(end, end);
        return F;
    }
    // The order follows DocPictures, so an index into the result is the picture's ordinal in the
    // document.
    static std::vector<TRVItemData> PictureItems(TRichEditFrame* F) {
        std::vector<TRVItemData> out;
        for (int pos : DocPictures(F->RichViewEdit->document()))
            out.push_back(TRVDocument::ItemAt(F->RichViewEdit->document(), pos));
        return out;
    }
    // Data that does not decode leaves the image null, which gives a size of 0 x 0 and fails a
    // comparison with a real size.
    static QSize Decoded(const QByteArray& data) {
        QImage img;
        img.loadFromData(data);
        return img.size();
    }
    // A placeholder: the border black, the inside the window colour.
    static bool IsPlaceholder(const QByteArray& data) {
        QImage img;
        if (!img.loadFromData(data)) return false;
        img = img.convertToFormat(QImage::Format_ARGB32);
        const QColor window = QApplication::palette().color(QPalette::Base);
        // Looks at two opposite corners and the pixel diagonally inside the last one. For 40 x 30
        // these are (0,0), (39,29) and (38,28).
        return QColor(img.pixel(0, 0)) == QColor(Qt::black) &&
               QColor(img.pixel(img.width() - 1, img.height() - 1)) == QColor(Qt::black) &&
               QColor(img.pixel(img.width() - 2, img.height() - 2)) == window;
    }
};

TEST_F(RichEditPasteRulesDBTest, theClipboardsFormatsTakeTheirPathsInOrder) {
    // Which importer the HTML took: 1 via the importer, 0 the plain one, -1 none.
    int htmlPath = -1;
    // Stands in for the HTML import: it records which path was asked for and inserts a marker.
    // Returning true reports the HTML as handled.
    TRichEditFrame::PasteHTMLHook() = [&htmlPath](TRichViewEdit& E, bool ViaImporter) {
        htmlPath = ViaImporter ? 1 : 0;
        E.textCursor().insertText(QStringLiteral("[html]"));
        return true;
    };
    struct Case {
        const char* name;
        bool html, rtf, text;
        QString textValue;
        int wantHtmlPath;
        QString wantTail;
    };
    const QString rtf = QString::fromLatin1(Rtf({Block(Para({Text(QStringLiteral("from rtf"))}))}));
    // HTML accompanied by RTF goes through the importer although RTF and text are there too; HTML
    // by itself takes the plain path. The last two rows must leave the hook uncalled.
    const std::vector<Case> cases = {
        {"a browser's copy: HTML with RTF", true, true, true, "words", 1, "[html]"},
        {"a program offering only HTML", true, false, false, "", 0, "[html]"},
        {"RTF alone", false, true, false, "", -1, "from rtf"},
        {"plain text", false, false, true, "just words", -1, "just words"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared for each row, otherwise a row without HTML would still show the path of the row
        // before.
        htmlPath = -1;
        TRichEditFrame* F = Page();
        auto* m = new QMimeData;
        if (k.html) m->setHtml(QStringLiteral("<p>web <b>page</b></p>"));
        if (k.rtf) m->setData(QStringLiteral("text/rtf"), rtf.toLatin1());
        if (k.text) m->setText(k.textValue);
        QGuiApplication::clipboard()->setMimeData(m);
        F->PasteExecute();
        EXPECT_EQ(htmlPath, k.wantHtmlPath);
        EXPECT_TRUE(F->RichViewEdit->toPlainText().endsWith(k.wantTail)) << F->RichViewEdit->toPlainText().toStdString();
    }
}

TEST_F(RichEditPasteRulesDBTest, withoutAnImporterTheEnginesReaderInsertsTheHtmlAndPicturesFailToPlaceholders) {
    TRichEditFrame* F = Page();
    auto* m = new QMimeData;
    // The first picture asks for 40 x 30, the second for no size. Neither source exists, so both
    // must end as placeholders rather than disappear.
    m->setHtml(QStringLiteral("<p>before <img src=\"cid:nowhere@test\" width=\"40\" height=\"30\"> after "
                              "<img src=\"/no/such/file.png\"></p>"));
    QGuiApplication::clipboard()->setMimeData(m);
    F->PasteExecute();
    EXPECT_TRUE(F->RichViewEdit->toPlainText().contains(QStringLiteral("before")));
    const std::vector<TRVItemData> pics = PictureItems(F);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_TRUE(IsPlaceholder(pics[0].Picture.Data));
    EXPECT_EQ(Decoded(pics[0].Picture.Data), QSize(40, 30));
    EXPECT_EQ(pics[0].Picture.Width, 40);
    EXPECT_EQ(pics[0].Picture.Height, 30);
    EXPECT_TRUE(IsPlaceholder(pics[1].Picture.Data));
    // With no size asked for, each side falls back to 23.
    EXPECT_EQ(Decoded(pics[1].Picture.Data), QSize(23, 23));
    // The paste's cache is gone with it.
    ASSERT_TRUE(F->DownloadedImages);
    EXPECT_TRUE(F->DownloadedImages->empty());
}

TEST_F(RichEditPasteRulesDBTest, anHtmlPasteGivesTheStatusPanelItsTextBackAndWithoutThePanelShowsNone) {
    TRichEditFrame::PasteHTMLHook() = [](TRichViewEdit& E, bool) {
        E.textCursor().insertText(QStringLiteral("[html]"));
        return true;
    };
    // The pass without a panel comes first, while the two panel hooks have not yet been set by
    // this test.
    for (bool panel : {false, true}) {
        SCOPED_TRACE(panel);
        QStringList written;
        int read = 0;
        if (panel) {
            TRichEditFrame::StatusPanelTextHook() = [&read] {
                ++read;
                return QStringLiteral("3 notes");
            };
            TRichEditFrame::StatusPanelHook() = [&written](const QString& Text) { written << Text; };
        }
        TRichEditFrame* F = Page();
        auto* m = new QMimeData;
        m->setHtml(QStringLiteral("<p>web</p>"));
        QGuiApplication::clipboard()->setMimeData(m);
        F->PasteExecute();
        EXPECT_TRUE(F->RichViewEdit->toPlainText().endsWith(QStringLiteral("[html]")));
        // The panel's text is read once and the same text written back once. Without a panel
        // neither happens.
        EXPECT_EQ(read, panel ? 1 : 0);
        EXPECT_EQ(written, panel ? QStringList{QStringLiteral("3 notes")} : QStringList());
        // A null override cursor shows that any busy cursor set during the paste has been taken
        // off again.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The hooks refer to read and written, which ended with the loop pass, and TearDown does not
    // reset these two.
    TRichEditFrame::StatusPanelTextHook() = nullptr;
    TRichEditFrame::StatusPanelHook() = nullptr;
}

TEST_F(RichEditPasteRulesDBTest, markdownLikeTextPastesAsMarkdownOtherTextStaysInTheCurrentStyle) {
    TRichEditFrame* F = Page();
    // Heading, list item and task item: one sample of each kind of markup the checks below look
    // for. The markers must vanish while the words stay.
    QGuiApplication::clipboard()->setText(QStringLiteral("# Shopping\n- milk\n- [ ] eggs\n"));
    F->PasteExecute();
    const QString text = F->RichViewEdit->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Shopping")));
    EXPECT_FALSE(text.contains(QStringLiteral("# Shopping")));
    EXPECT_FALSE(text.contains(QStringLiteral("- milk")));
    // The task item became a check box.
    int boxes = 0;
    for (const TRVItem& it : F->RichViewEdit->RVData().Items())
        if (it.Tag == CheckBoxUnchecked) ++boxes;
    EXPECT_EQ(boxes, 1);

    TRichEditFrame* G = Page();
    // The number is kept from before the paste. The comparison goes through the style's
    // attributes, since the caret may have a different style number afterwards.
    const int style = G->RichViewEdit->CurTextStyleNo();
    QGuiApplication::clipboard()->setText(QStringLiteral("no markup here"));
    G->PasteExecute();
    EXPECT_TRUE(G->RichViewEdit->toPlainText().endsWith(QStringLiteral("no markup here")));
    // The same look as the text at the caret (a standard style comes back as its copy).
    const TFontInfo& was = G->RichViewEdit->Style().TextStyles[size_t(style)];
    const TFontInfo& now = G->RichViewEdit->Style().TextStyles[size_t(G->RichViewEdit->CurTextStyleNo())];
    EXPECT_EQ(now.FontName, was.FontName);
    EXPECT_EQ(now.SizeHalfPoints, was.SizeHalfPoints);
    EXPECT_EQ(now.Style, was.Style);
    EXPECT_EQ(now.Color, was.Color);
}

TEST_F(RichEditPasteRulesDBTest, onlyATagAtAWordStartIsReportedAndPlainPasteScansNone) {
    TRichEditFrame* F = Page();
    QStringList handed;
    F->FOnInputTag = [&handed](QObject*, const QString& tag) { handed << tag; };
    // Only the first word qualifies, its tag ending at the comma. "#sec#ond" has a second # inside
    // the word, and "mid#dle" does not begin with one.
    const QString text = QStringLiteral("#first, #sec#ond and mid#dle");
    QGuiApplication::clipboard()->setText(text);
    F->PasteExecute();
    EXPECT_EQ(handed, QStringList{QStringLiteral("first")});
    handed.clear();
    // The same text goes in again as plain text. The handler must stay silent, and the doubled
    // tail shows that both pastes left the text as it was.
    F->PastePlainExecute();
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_TRUE(F->RichViewEdit->toPlainText().endsWith(text + text));
}

TEST_F(RichEditPasteRulesDBTest, plainPasteInsideALinkExtendsTheLinkAndAnchorsStayBehind) {
    TRichEditFrame* F = Page();
    InsertHyperlink(F->RichViewEdit, QStringLiteral("site"), QStringLiteral("https://example.invalid/"));
    QTextCursor c = F->RichViewEdit->textCursor();
    // One step back from the end of "site" puts the caret between "t" and "e", inside the link, so
    // the pasted letters must give "sitXYe".
    c.movePosition(QTextCursor::Left);
    F->RichViewEdit->setTextCursor(c);
    // If the caret were not in a link style, the rest would not test extending a link.
    ASSERT_TRUE(F->RichViewEdit->Style().TextStyles[size_t(F->RichViewEdit->CurTextStyleNo())].Jump);
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    F->PastePlainExecute();
    int linked = 0;
    for (const TRVItem& it : F->RichViewEdit->RVData().Items())
        if (it.Kind == rvikText && it.Tag == QLatin1String("https://example.invalid/")) ++linked;
    EXPECT_GE(linked, 1);
    EXPECT_TRUE(F->RichViewEdit->toPlainText().contains(QStringLiteral("sitXYe")));

    // A copied anchor does not come along; an address becomes a link.
    TRVContent withAnchor;
    // The address is stored as ordinary text beside an anchor, so a link found afterwards can only
    // come from the paste recognising it.
    withAnchor.Body.push_back(Block(Para({Checkpoint(QStringLiteral("mark")), Text(QStringLiteral("see https://www.example.com/x"))})));
    auto* m = new QMimeData;
    m->setData(QString::fromLatin1(TRichViewEdit::NativeMime), RVSaveNative(withAnchor));
    QGuiApplication::clipboard()->setMimeData(m);
    TRichEditFrame* G = Page();
    // Calls the paste routine directly instead of going through the frame's command.
    PasteRichText(*G->RichViewEdit, false, G);
    bool anchor = false, link = false;
    for (const TRVItem& it : G->RichViewEdit->RVData().Items()) {
        if (it.Kind == rvikCheckpoint) anchor = true;
        // The length must equal that of the address alone; a link that also covered the leading
        // "see " would be longer.
        if (it.Kind == rvikText && G->RichViewEdit->Style().TextStyles[size_t(it.StyleNo)].Jump &&
            it.Length == QStringLiteral("https://www.example.com/x").size())
            link = true;
    }
    EXPECT_FALSE(anchor);
    EXPECT_TRUE(link);

}

TEST_F(RichEditPasteRulesDBTest, picturesComeFromTheCacheAnAttachmentRowAFileOrArePlaceholders) {
    TRichEditFrame* F = Page();
    // The two pictures differ in size and colour, so comparing bytes tells which source answered.
    const QByteArray blue = Png(8, 6, Qt::blue), green = Png(5, 4, Qt::green);
    // A real attachment row with a content id.
    TAttachmentList rows(*Program, F->FNote->idItem());
    TAttachment* att = rows.AddNew();
    att->idParent = F->FNote->idItem();
    att->CID = QStringLiteral("cid:part1@mail");
    att->SetFileName(QStringLiteral("blue.png"));
    att->LoadDataFromStream(TMemoryStream(blue));
    // Stored before the first import, so that the lookup by content id finds the row under this
    // note.
    rows.Store(false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("green.png"));
    {
        // The inner scope closes the file, which flushes the bytes before the import reads them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(green);
    }
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    QByteArray got;
    // The row holds the id with "cid:" and the request uses "CID:", so the prefix has to match
    // regardless of case.
    EXPECT_TRUE(F->RichViewEditImportPicture(QStringLiteral("CID:part1@mail"), 0, 0, got));
    EXPECT_EQ(got, blue);
    EXPECT_TRUE(F->RichViewEditImportPicture(file, 0, 0, got));
    EXPECT_EQ(got, green);
    // A file URL must lead to the same picture as the bare path.
    EXPECT_TRUE(F->RichViewEditImportPicture(QUrl::fromLocalFile(file).toString(), 0, 0, got));
    EXPECT_EQ(got, green);
    // The cache answers a second time, even with the file gone.
    QFile::remove(file);
    EXPECT_TRUE(F->RichViewEditImportPicture(file, 0, 0, got));
    EXPECT_EQ(got, green);
    // A picture that does not decode, and a content id nobody has.
    EXPECT_TRUE(F->RichViewEditImportPicture(junk, 12, 0, got));
    EXPECT_TRUE(IsPlaceholder(got));
    EXPECT_EQ(Decoded(got), QSize(12, 23));
    EXPECT_TRUE(F->RichViewEditImportPicture(QStringLiteral("cid:unknown"), -5, 9, got));
    EXPECT_EQ(Decoded(got), QSize(23, 9));
    // Drops the downloaded pictures and the attachment list together. The deleted file then yields
    // a placeholder, which shows that the earlier answer came from the cache.
    F->ClearCache();
    EXPECT_TRUE(F->DownloadedImages->empty());
    EXPECT_FALSE(F->FCidAttachments);
    EXPECT_TRUE(F->RichViewEditImportPicture(file, 0, 0, got));
    EXPECT_TRUE(IsPlaceholder(got));
}

TEST_F(RichEditPasteRulesDBTest, aWidePictureFitsTheTextWidthUntilTheUserSizesItAndNoWrapShowsItsOwnSize) {
    TRVBody body;
    TRVItemData wide = Picture(2000, 1000), other = Picture(2000, 500);
    // Zero for width and height means that no size is set, which leaves the picture open to
    // fitting.
    wide.Picture.Width = 0;
    wide.Picture.Height = 0;
    other.Picture.Width = 0;
    other.Picture.Height = 0;
    body.push_back(Block(Para({wide, other})));
    TNote* note = StoredNote(QStringLiteral("Pictures"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    // The width must be settled before loading, because the fitted size is derived from it;
    // processing events lets the resize take effect.
    F->resize(600, 500);
    QCoreApplication::processEvents();
    F->Load(note);
    F->ScaleUpdate(false);
    const int maxW = F->MaxPictureWidth();
    // Guards against a frame without a real layout, where the width comparisons below would mean
    // little.
    ASSERT_GT(maxW, 100);
    ASSERT_LT(maxW, 600);
    std::vector<TRVItemData> pics = PictureItems(F);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(pics[0].Picture.Width, maxW);
    // The height keeps the proportions: at a text width of 500, the 2000 x 1000 picture becomes
    // 500 x 250.
    EXPECT_EQ(pics[0].Picture.Height, RoundEven(1000.0 * maxW / 2000.0));
    EXPECT_EQ(pics[1].Picture.Width, maxW);
    // Every picture carries a positive numeric tag.
    for (const TRVItemData& p : pics) EXPECT_GT(p.Tag.toLongLong(), 0);
    // Fitting is a matter of display and must not mark the note as changed merely by opening it.
    EXPECT_FALSE(F->RichViewEdit->Modified());

    // The user sizes the first one.
    const std::vector<int> at = DocPictures(F->RichViewEdit->document());
    // A picture occupies one position, so a selection of one character makes it the current item.
    F->RichViewEdit->SetSelection(at[0], at[0] + 1);
    ASSERT_TRUE(F->RichViewEdit->SetCurrentItemExtraIntProperty(rvepImageWidth, 150));
    TRVItem item;
    ASSERT_TRUE(F->RichViewEdit->ItemAtPosition(at[0], item));
    // Changing the property alone is not the user's resize; this handler is what records the
    // picture as sized by hand.
    F->SRichViewEditItemResize(item);
    // A wider window refits the other one only.
    F->resize(1000, 500);
    QCoreApplication::processEvents();
    F->ScaleUpdate(false);
    const int wider = F->MaxPictureWidth();
    // The text width has to grow, or the refit of the second picture could not be told from no
    // refit.
    ASSERT_GT(wider, maxW);
    pics = PictureItems(F);
    EXPECT_EQ(pics[0].Picture.Width, 150);
    EXPECT_EQ(pics[1].Picture.Width, wider);
    EXPECT_EQ(pics[1].Picture.Height, RoundEven(500.0 * wider / 2000.0));
    // The sized picture is stored by its ordinal.
    EXPECT_EQ(F->GetResizedImageIndexes(), QStringLiteral("0"));

    // Without word wrap the other one shows at its own size.
    Settings::Notes::WordWrap.Set(false);
    // Runs the fitting again under the new setting. The fitted size goes back to 0 x 0, while the
    // hand-set 150 stays.
    F->CheckPictures(true);
    pics = PictureItems(F);
    EXPECT_EQ(pics[0].Picture.Width, 150);
    EXPECT_EQ(pics[1].Picture.Width, 0);
    EXPECT_EQ(pics[1].Picture.Height, 0);
    // Fitting never runs while the frame inserts a sized picture itself.
    Settings::Notes::WordWrap.Set(true);
    F->FDontCheckPictures = true;
    F->CheckPictures(true);
    // With word wrap on again the picture would be fitted; a width still at 0 shows that the flag
    // stopped it.
    EXPECT_EQ(PictureItems(F)[1].Picture.Width, 0);
    F->FDontCheckPictures = false;
}

TEST_F(RichEditPasteRulesDBTest, atTwoHundredPercentPicturesAreFittedAgainToTheNewTextWidth) {
    // Fixes the starting zoom, since the widths at 100 and 200 percent are compared with each
    // other.
    Settings::Layout::NotesScalePercent.Set(100);
    TRVBody body;
    TRVItemData wide = Picture(2000, 1000), sized = Picture(2000, 500);
    wide.Picture.Width = 0;
    wide.Picture.Height = 0;
    body.push_back(Block(Para({wide, sized})));
    TNote* note = StoredNote(QStringLiteral("Zoomed pictures"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->resize(600, 500);
    QCoreApplication::processEvents();
    F->Load(note);
    F->ScaleUpdate(false);
    const int at100 = F->MaxPictureWidth();
    ASSERT_EQ(PictureItems(F)[0].Picture.Width, at100);
    // The second one the user sized.
    const std::vector<int> at = DocPictures(F->RichViewEdit->document());
    F->RichViewEdit->SetSelection(at[1], at[1] + 1);
    ASSERT_TRUE(F->RichViewEdit->SetCurrentItemExtraIntProperty(rvepImageWidth, 120));
    TRVItem item;
    ASSERT_TRUE(F->RichViewEdit->ItemAtPosition(at[1], item));
    F->SRichViewEditItemResize(item);
    // Sizing the picture changed the note. Clearing the mark lets the last check see the effect of
    // zooming alone.
    F->RichViewEdit->SetModified(false);

    Settings::Layout::NotesScalePercent.Set(200);
    F->ScaleSet(false, true);
    // The same window holds half the text width at twice the size.
    const int at200 = F->MaxPictureWidth();
    EXPECT_LT(at200, at100);
    // Roughly half, with 20 pixels of tolerance: a width of 560 would accept 260 to 300.
    EXPECT_NEAR(at200, at100 / 2, 20);
    const std::vector<TRVItemData> pics = PictureItems(F);
    EXPECT_EQ(pics[0].Picture.Width, at200);
    EXPECT_EQ(pics[0].Picture.Height, RoundEven(1000.0 * at200 / 2000.0));
    // A size set by hand is kept as stored and is not recalculated for the zoom.
    EXPECT_EQ(pics[1].Picture.Width, 120);
    EXPECT_FALSE(F->RichViewEdit->Modified());
    // SetUp does not reset the zoom, so it is put back here for the tests that follow.
    Settings::Layout::NotesScalePercent.Set(100);
}

TEST_F(RichEditPasteRulesDBTest, aPastedPictureIsFittedByTheChangeHandler) {
    TRichEditFrame* F = Page();
    F->ScaleUpdate(false);
    // At 3000 pixels the picture is far wider than the text area. The test makes no fitting call
    // after the paste, so the paste itself has to trigger it.
    QImage big(3000, 300, QImage::Format_RGB32);
    big.fill(Qt::yellow);
    auto* m = new QMimeData;
    m->setImageData(big);
    QGuiApplication::clipboard()->setMimeData(m);
    F->PasteExecute();
    const std::vector<TRVItemData> pics = PictureItems(F);
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].Picture.Width, F->MaxPictureWidth());
    // The flag must be down again once the paste has finished.
    EXPECT_FALSE(F->FPicturesIn);
}

TEST_F(RichEditPasteRulesDBTest, thePropertiesDialogsSizeMarksThePictureResizedAndAutomaticFreesIt) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("a")), Picture(40, 20)})));
    TRichEditFrame* F = Page(body);
    // The position stays valid throughout, since the dialog changes the picture in place and no
    // text is added before it.
    const int at = DocPictures(F->RichViewEdit->document()).front();
    F->RichViewEdit->SetSelection(at, at + 1);
    QString caption;
    EXPECT_TRUE(WithPropDialog(
        [&caption](TfrmRVItemProp& D) {
            caption = D.windowTitle();
            // With proportions locked, a width of 30 would ask for a height of 15 on this 40 x 20
            // picture. Unlocking lets the height of 12 stand.
            D.cbImgScaleProportionally->setChecked(false);
            D.seWidth->SetValue(30);
            D.seHeight->SetValue(12);
            D.btnOk->click();
        },
        [&] { F->ImagePropMIClick(); }));
    EXPECT_EQ(caption, GetLangStr(8800));
    TRVItemData pic = TRVDocument::ItemAt(F->RichViewEdit->document(), at);
    EXPECT_EQ(pic.Picture.Width, 30);
    EXPECT_EQ(pic.Picture.Height, 12);
    // The set holds tags, so the picture is looked up by the tag it carries after the dialog.
    EXPECT_TRUE(F->FResizedPictures.count(pic.Tag));
    EXPECT_TRUE(F->RichViewEdit->Modified());

    F->RichViewEdit->SetSelection(at, at + 1);
    EXPECT_TRUE(WithPropDialog(
        [](TfrmRVItemProp& D) {
            // An indeterminate width stands for automatic size, which takes the picture out of the
            // set and gives it back to fitting.
            D.seWidth->SetIndeterminate(true);
            D.btnOk->click();
        },
        [&] { F->ImagePropMIClick(); }));
    pic = TRVDocument::ItemAt(F->RichViewEdit->document(), at);
    EXPECT_FALSE(F->FResizedPictures.count(pic.Tag));

    // Cancel changes nothing.
    const TRVItemData before = TRVDocument::ItemAt(F->RichViewEdit->document(), at);
    F->RichViewEdit->SetSelection(at, at + 1);
    EXPECT_TRUE(WithPropDialog(
        [](TfrmRVItemProp& D) {
            // The typed value must be dropped with the dialog; the comparison covers the whole
            // item, not just its width.
            D.seWidth->SetValue(5);
            D.btnCancel->click();
        },
        [&] { F->ImagePropMIClick(); }));
    EXPECT_EQ(TRVDocument::ItemAt(F->RichViewEdit->document(), at), before);
}

TEST_F(RichEditPasteRulesDBTest, aPictureReplacedInThePropertiesDialogTakesItsOwnSizeAndIsNoLongerSized) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("a")), Picture(40, 20)})));
    TRichEditFrame* F = Page(body);
    const int at = DocPictures(F->RichViewEdit->document()).front();
    const QString tag = TRVDocument::ItemAt(F->RichViewEdit->document(), at).Tag;
    // Marked as sized by hand up front, so that its removal after the replacement can be seen.
    F->FResizedPictures.insert(tag);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.png"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Png(64, 48, Qt::blue));
    }
    TDialogAnswerer files;
    for (bool widthField : {false, true}) {
        // Supplies the answer for the file dialog that the change button opens, once for each
        // pass.
        files.AnswerFile(file);
        SCOPED_TRACE(widthField);
        // The user changes the picture, and in the second run also types a
        // width, which the new picture's own size overrides.
        F->RichViewEdit->SetSelection(at, at + 1);
        EXPECT_TRUE(WithPropDialog(
            [widthField](TfrmRVItemProp& D) {
                // Opens the file dialog from inside the properties dialog, so two modal windows
                // are nested at this point.
                D.btnChangeImage->click();
                if (widthField) {
                    D.cbImgScaleProportionally->setChecked(false);
                    D.seWidth->SetValue(25);
                }
                D.btnOk->click();
            },
            [&] { F->ImagePropMIClick(); }));
        const TRVItemData pic = TRVDocument::ItemAt(F->RichViewEdit->document(), at);
        EXPECT_EQ(Decoded(pic.Picture.Data), QSize(64, 48));
        // The size comes from the new file in both passes: the 25 typed in the second one gives
        // way to 64 x 48.
        EXPECT_EQ(pic.Picture.Width, 64);
        EXPECT_EQ(pic.Picture.Height, 48);
        EXPECT_FALSE(F->FResizedPictures.count(pic.Tag));
        EXPECT_TRUE(F->RichViewEdit->Modified());
        // Back to a picture of another size for the second run.
        TRVItem item;
        ASSERT_TRUE(F->RichViewEdit->ItemAtPosition(at, item));
        TRVPictureInfo info = pic.Picture;
        // Puts a 40 x 20 picture back and marks it as sized again, so the second pass starts from
        // the same state and its replacement is a real change.
        info.Data = Png(40, 20, Qt::red);
        info.Width = 40;
        info.Height = 20;
        F->RichViewEdit->SetSelection(at, at + 1);
        F->RichViewEdit->SetCurrentPictureInfo(info, pic.Tag);
        F->FResizedPictures.insert(pic.Tag);
    }
}

TEST_F(RichEditPasteRulesDBTest, resizedPicturesLoadByOrdinalAndJunkIsIgnored) {
    TRVBody body;
    body.push_back(Block(Para({Picture(10, 10), Picture(10, 10), Picture(10, 10)})));
    TRichEditFrame* F = Page(body);
    // Tags as another program may have left them.
    const QStringList tags{QStringLiteral("0"), QStringLiteral("junk"), QStringLiteral("77")};
    const std::vector<int> at = DocPictures(F->RichViewEdit->document());
    ASSERT_EQ(at.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        TRVItem it;
        ASSERT_TRUE(F->RichViewEdit->ItemAtPosition(at[size_t(i)], it));
        // Covers a zero, a non-number and a usable number. Loading must give the first two a
        // positive tag and leave "77" alone.
        TRVDocument::SetItemTag(F->RichViewEdit->document(), it, tags[i]);
    }
    // Belongs to no picture here, so loading has to replace the set rather than add to it.
    F->FResizedPictures.insert(QStringLiteral("stale"));
    // Three pictures allow the ordinals 0 to 2. So 0 and 2 count, "x" and the empty entry are no
    // numbers, and 9 is out of range.
    F->LoadResizedPictures(QStringLiteral("0, x,2,,9"));
    std::vector<TRVItemData> pics = PictureItems(F);
    ASSERT_EQ(pics.size(), 3u);
    for (const TRVItemData& p : pics) EXPECT_GT(p.Tag.toLongLong(), 0);
    // The ordinals have been turned into the tags of the first and third picture, read after the
    // tags were repaired.
    EXPECT_EQ(F->FResizedPictures, (std::set<QString>{pics[0].Tag, pics[2].Tag}));
    EXPECT_EQ(pics[2].Tag, QStringLiteral("77"));
}

} // namespace
