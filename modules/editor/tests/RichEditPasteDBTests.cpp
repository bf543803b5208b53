// Pasting into a real note editor frame: hashtags of the pasted text reach
// the note window, a bitmap becomes an opaque PNG picture, and the bitmap
// gives way to text or a document of ours on the same clipboard.
#include "core/settings/SettingsOther.h"
#include "core/settings/Startup.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Pastes from the system clipboard into a frame loaded with a stored note, then reads the outcome
// from the document's text and items. Most tests take a frame from Page, fill the clipboard, call
// PasteExecute and look at the result; the hashtag table calls the static parser alone. The
// clipboard and the tag setting outlive a single test, so SetUp turns detection on and TearDown
// empties the clipboard.
class RichEditPasteDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Tags::DontDetect.Set(false);
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        EditorDBTest::TearDown();
    }
    // Stores a one-paragraph note, loads it into a new frame, makes the editor writable and leaves
    // the caret at the end, so pasted content follows "start".
    TRichEditFrame* Page() {
        TRVBody body;
        body.push_back(Block(Para({Text(QStringLiteral("start"))})));
        TNote* note = StoredNote(QStringLiteral("Paste"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        // EXPECT is used because an ASSERT returns without a value, which does not compile in a
        // function returning a pointer.
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        // The count includes the closing paragraph separator: a document holding just "start"
        // counts 6, which puts the caret at 5, after the last letter.
        const int end = F->RichViewEdit->document()->characterCount() - 1;
        F->RichViewEdit->SetSelection(end, end);
        return F;
    }
    static std::vector<TRVItem> Pictures(TRichEditFrame* F) {
        std::vector<TRVItem> p;
        for (const TRVItem& it : F->RichViewEdit->RVData().Items())
            if (it.Kind == rvikPicture) p.push_back(it);
        return p;
    }
    // The alpha of 100 out of 255 matters: a paste that kept the transparency would fail the
    // opacity check.
    static QImage HalfTransparent(int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(QColor(10, 200, 30, 100));
        return img;
    }
};

TEST_F(RichEditPasteDBTest, hashtagsStartAfterASeparatorAndEndAtTheNext) {
    // A tag needs its # at the start of a word and no second # inside it, so "#a#b" and "##double"
    // give nothing, and a lone # has no name. Space, comma, dot, semicolon, tab and line end all
    // separate words.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"#one two #three", {"one", "three"}},
        {"see #a,#b.#c;#d\t#e\r\n#f", {"a", "b", "c", "d", "e", "f"}},
        {"mail#me not a tag", {}},
        {"#a#b stays text", {}},
        {"# #", {}},
        {"x #last", {"last"}},
        {"", {}},
        {"##double", {}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(TRichEditFrame::HashtagsOf(text), want) << text.toStdString();
}

TEST_F(RichEditPasteDBTest, pastedTextHandsItsHashtagsToTheNoteWindowUnlessDetectionIsOff) {
    TRichEditFrame* F = Page();
    QStringList handed;
    F->FOnInputTag = [&handed](QObject*, const QString& tag) { handed << tag; };
    // The closing dot ends the tag but stays in the document: "eggs" is handed over while the text
    // ends in "#eggs.".
    QGuiApplication::clipboard()->setText(QStringLiteral(" buy #milk and #eggs."));
    F->PasteExecute();
    EXPECT_EQ(handed, (QStringList{"milk", "eggs"}));
    EXPECT_TRUE(F->RichViewEdit->toPlainText().endsWith(QStringLiteral("#eggs.")));
    // The handler appends, so the list is emptied first. The clipboard is left as it was, which
    // makes the setting the only difference between the two pastes.
    handed.clear();
    Settings::Tags::DontDetect.Set(true);
    F->PasteExecute();
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(RichEditPasteDBTest, aBitmapIsPastedAsAnOpaquePngUnlessTextOrOurDocumentIsThere) {
    struct Case {
        const char* name;
        bool text, native, decodable;
        int pictures;
    };
    const std::vector<Case> cases = {
        {"bitmap alone", false, false, true, 1},
        {"bitmap with text", true, false, true, 0},
        {"bitmap with our document", false, true, true, 0},
        {"undecodable bitmap", false, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TRichEditFrame* F = Page();
        // The clipboard takes ownership of the object in setMimeData, so it is not deleted here.
        auto* m = new QMimeData;
        // The other branch offers the image/png format with bytes that are no picture; the format
        // alone must not produce a picture item.
        if (k.decodable) m->setImageData(HalfTransparent(7, 5));
        else m->setData(QStringLiteral("image/png"), QByteArray("not a picture"));
        if (k.text) m->setText(QStringLiteral("words"));
        if (k.native) {
            // Copying the five letters of "start" makes the editor itself produce native data. The
            // bytes move into m before setMimeData replaces the clipboard content that copied
            // points to.
            F->RichViewEdit->SetSelection(0, 5);
            F->RichViewEdit->copy();
            const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
            ASSERT_TRUE(copied->hasFormat(QString::fromLatin1(TRichViewEdit::NativeMime)));
            m->setData(QString::fromLatin1(TRichViewEdit::NativeMime),
                       copied->data(QString::fromLatin1(TRichViewEdit::NativeMime)));
            // Drops the selection, which the paste would otherwise replace.
            const int end = F->RichViewEdit->document()->characterCount() - 1;
            F->RichViewEdit->SetSelection(end, end);
        }
        QGuiApplication::clipboard()->setMimeData(m);
        F->PasteExecute();
        const std::vector<TRVItem> pics = Pictures(F);
        ASSERT_EQ(int(pics.size()), k.pictures);
        if (k.pictures == 1) {
            const TRVItemData item = TRVDocument::ItemAt(F->RichViewEdit->document(), pics[0].Position);
            EXPECT_TRUE(item.Picture.Data.startsWith("\x89PNG"));
            QImage img;
            ASSERT_TRUE(img.loadFromData(item.Picture.Data));
            EXPECT_EQ(img.size(), QSize(7, 5));
            // One known format for the pixel check: the source alpha of 100 must have become 255
            // in all 35 pixels.
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) EXPECT_EQ(qAlpha(img.pixel(x, y)), 255);
        }
    }
}

TEST_F(RichEditPasteDBTest, linksOfOursWinOverTextAndBitmapAndUnreadableOnesFallBack) {
    struct Case {
        const char* name;
        QByteArray links;
        QString wantTail;
        int linkTexts;
    };
    // Two records joined end to end form one clipboard value; the paste separates the links with a
    // comma and a space.
    const QByteArray two = TRichEditFrame::VexaLinkRecord(QStringLiteral("First"), QStringLiteral("vexa:1")) +
                           TRichEditFrame::VexaLinkRecord(QStringLiteral("Second"), QStringLiteral("vexa:2"));
    const std::vector<Case> cases = {
        {"two links", two, "First, Second", 2},
        {"empty link data", QByteArray(), "plain words", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TRichEditFrame* F = Page();
        auto* m = new QMimeData;
        // Text and a bitmap accompany the links in both cases. With empty link data the text is
        // inserted, and the bitmap still loses to it.
        m->setData(CF_VexaLink, k.links);
        m->setText(QStringLiteral("plain words"));
        m->setImageData(HalfTransparent(3, 3));
        QGuiApplication::clipboard()->setMimeData(m);
        F->PasteExecute();
        EXPECT_TRUE(F->RichViewEdit->toPlainText().endsWith(k.wantTail)) << F->RichViewEdit->toPlainText().toStdString();
        EXPECT_TRUE(Pictures(F).empty());
        int links = 0;
        const TRVStyle& st = F->RichViewEdit->Style();
        // A link is a text item whose style has Jump set and whose tag is not empty, so titles
        // inserted as bare text would not count.
        for (const TRVItem& it : F->RichViewEdit->RVData().Items())
            if (it.Kind == rvikText && st.TextStyles[size_t(st.ValidTextNo(it.StyleNo))].Jump && !it.Tag.isEmpty())
                ++links;
        EXPECT_EQ(links, k.linkTexts);
    }
}

} // namespace
