// Pictures of the note editor: inserted from files in the dialog's order,
// unreadable files skipped, a picture saved in its own format, and a
// picture as wide as the text shown on a line of its own, saved and
// reopened alike.
#include "modules/editor/tests/EditorFixture.h"
#include "testing/TestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QAction>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

class RichEditPicturesDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        // The clipboard belongs to the whole process; a picture left on it would still be there
        // for the next test.
        QGuiApplication::clipboard()->clear();
        EditorDBTest::TearDown();
    }
    // Answers the file questions; unscripted ones are cancelled.
    TDialogAnswerer Files;
    QTemporaryDir Dir;
    // The file is closed when f goes out of scope on return, so the bytes are on disk before the
    // caller uses the path. A name used twice is overwritten.
    QString Write(const QString& name, const QByteArray& data) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // The result of the save is not checked: a format Qt cannot write would give an empty array.
    // RGB32 has no transparency, so JPEG and BMP can both take the picture.
    static QByteArray Encoded(int w, int h, const char* format) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, format);
        return data;
    }
    // Collects copies in document order, from the items of each block's own paragraph.
    static std::vector<TRVItemData> PicturesOf(const TRVBody& body) {
        std::vector<TRVItemData> p;
        for (const TRVBlockData& b : body)
            for (const TRVItemData& i : b.Para.Items)
                if (i.Kind == rvikPicture) p.push_back(i);
        return p;
    }
    // Goes through the document's content as it stands now, so the sizes are those after any
    // fitting to the page.
    static std::vector<TRVItemData> PicturesOf(TRichEditFrame* F) {
        return PicturesOf(F->RichViewEdit->RVData().ToContent().Body);
    }
    // An editable page of one paragraph with the caret at its end.
    TRichEditFrame* Page() {
        TRVBody body;
        body.push_back(Block(Para({Text(QStringLiteral("start"))})));
        TNote* note = StoredNote(QStringLiteral("Pictures"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        F->RichViewEdit->setReadOnly(false);
        // The character count includes the separator that ends the last paragraph: "start" counts
        // 6, so the last caret position is 5.
        const int end = F->RichViewEdit->document()->characterCount() - 1;
        F->RichViewEdit->SetSelection(end, end);
        return F;
    }
};

TEST_F(RichEditPicturesDBTest, threeFilesGoInInTheDialogsOrderAndAnUnreadableOneIsSkipped) {
    TNote* note = StoredNote(QStringLiteral("Pics"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->RichViewEdit->setReadOnly(false);
    // Each readable file has a width of its own, 10, 20 and 30, so the widths alone tell which
    // file went where. The broken one bears the extension .png, so it has to be refused for its
    // content.
    const QStringList files{Write("a.png", Png(10, 10, Qt::red)), Write("broken.png", "not a picture"),
                            Write("b.png", Png(20, 10, Qt::green)), Write("c.jpg", Encoded(30, 10, "JPG"))};
    Files.AnswerFiles(files);
    F->RichViewEdit->SetSelection(0, 0);
    F->InsImageExecute();
    ASSERT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(Files.Calls[0].Kind, TDialogKind::OpenFiles);
    EXPECT_TRUE(Files.Calls[0].File.Filter.contains(QStringLiteral("*.png")));
    std::vector<int> widths;
    const TRVContent c = F->RichViewEdit->RVData().ToContent();
    for (const TRVBlockData& b : c.Body)
        for (const TRVItemData& i : b.Para.Items)
            if (i.Kind == rvikPicture) widths.push_back(i.Picture.Width);
    // Widths in document order: the broken second file leaves neither an item nor a changed order
    // behind.
    EXPECT_EQ(widths, (std::vector<int>{10, 20, 30}));
    // A cancelled dialog inserts nothing.
    Files.AnswerCancel();
    const QString before = F->RichViewEdit->SaveText();
    F->InsImageExecute();
    EXPECT_EQ(F->RichViewEdit->SaveText(), before);
}

TEST_F(RichEditPicturesDBTest, aPictureIsSavedInItsOwnFormatFromTheContextMenuAndAFailedSaveIsSaid) {
    TRVBody body;
    TRVItemData pic;
    pic.Kind = rvikPicture;
    pic.Picture.Data = Encoded(16, 8, "JPG");
    pic.Picture.Width = 16;
    pic.Picture.Height = 8;
    body.push_back(Block(Para({pic})));
    body.push_back(Block(Para({Text(QStringLiteral("words after the picture"))})));
    TNote* note = StoredNote(QStringLiteral("Save"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // A picture takes one character position, so the selection from 0 to 1 covers exactly the
    // picture.
    F->RichViewEdit->SetSelection(0, 1);
    // Brings the command's state in line with the selection; the test calls it by hand after each
    // change of the selection.
    F->ImageSaveUpdate();
    ASSERT_TRUE(F->ImageSave->isEnabled());
    const QString target = Dir.filePath(QStringLiteral("saved.jpg"));
    Files.AnswerFile(target);
    // The user's way: the picture entry of the context menu.
    QAction* saveEntry = F->EditPM->findChild<QAction*>(QStringLiteral("SaveImageMI"));
    ASSERT_NE(saveEntry, nullptr);
    saveEntry->trigger();
    ASSERT_EQ(Files.Calls.size(), 1);
    EXPECT_EQ(Files.Calls[0].Kind, TDialogKind::SaveFile);
    // The proposed extension and the filter must follow the picture's own JPEG data; the note
    // itself holds no file name for it.
    EXPECT_EQ(Files.Calls[0].File.DefaultExt, QStringLiteral("jpg"));
    EXPECT_EQ(Files.Calls[0].File.Filter, QStringLiteral("JPG|*.jpg"));
    {
        QImageReader reader(target);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), QSize(16, 8));
    }
    // A folder that is not there: the user is told, nothing is written.
    SetLangTexts({{8040, QStringLiteral("Not saved: %s")}});
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString nowhere = Dir.filePath(QStringLiteral("missing/saved.jpg"));
    Files.AnswerFile(nowhere);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        saveEntry->trigger();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().first().Text,
                  QStringLiteral("Not saved: ") + QDir::toNativeSeparators(nowhere));
        // The message must carry the error icon, not just the right words.
        EXPECT_NE(answers.Calls().first().Flags & MB_ICONERROR, 0);
    }
    EXPECT_FALSE(QFile::exists(nowhere));
    // On text the command is off.
    F->RichViewEdit->SetSelection(8, 8);
    F->ImageSaveUpdate();
    EXPECT_FALSE(F->ImageSave->isEnabled());
}

TEST_F(RichEditPicturesDBTest, theHintOverAPictureNamesItNeverItsTag) {
    SetLangTexts({{141, QStringLiteral("Picture")}, {416, QStringLiteral("Ctrl+click to open the link")}});
    TRVStyle style;
    // A copy of the first text style with Jump set. It is added as style 1, the number the item
    // "site" refers to, and that makes the item a link.
    TFontInfo link = style.TextStyles[0];
    link.Jump = true;
    style.TextStyles.push_back(link);
    TRVItemData plain = Picture(40, 30);
    TRVItemData described = Picture(20, 10);
    described.Picture.Name = QStringLiteral("Floor plan");
    TRVItemData target = Text(QStringLiteral("site"), 1);
    target.Tag = QStringLiteral("https://example.org/");
    TRVBody body;
    body.push_back(Block(Para({plain})));
    body.push_back(Block(Para({described})));
    body.push_back(Block(Para({target})));
    body.push_back(Block(Para({Text(QStringLiteral("words"))})));
    TNote* note = StoredNote(QStringLiteral("Hints"), {Rtf(body, style)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    QApplication::processEvents();
    QTextDocument* doc = F->RichViewEdit->document();
    struct Case { const char* name; int block; QString hint; };
    // A picture without a name is described by its size, a named one by the name alone. A link
    // shows its address, a blank line and the text on how to open it; plain text has no hint.
    const Case cases[] = {
        {"picture", 0, QStringLiteral("Picture 40 \u00D7 30")},
        {"described picture", 1, QStringLiteral("Floor plan")},
        {"link", 2, QStringLiteral("https://example.org/\r\n\r\n  Ctrl+click to open the link")},
        {"text", 3, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor at(doc->findBlockByNumber(c.block));
        // The caret goes just behind the first character of the block, which is the picture in the
        // first two blocks and a letter in the others.
        at.setPosition(at.position() + 1);
        const QRect r = F->RichViewEdit->cursorRect(at);
        // The caret's left edge is where that character ends, so two pixels to the left of it the
        // point lies over the character.
        const QPoint p(r.left() - 2, r.center().y());
        const QString tag = TRVDocument::ItemAt(doc, at.position() - 1).Tag;
        // Blocks 0 and 1 hold the pictures. The tag has to be non-empty before the next check,
        // because every string contains the empty one and the check would then say nothing about
        // the tag.
        if (c.block < 2) {
            ASSERT_FALSE(tag.isEmpty());   // the picture keeps a tag of its own
            EXPECT_FALSE(F->ItemHintAt(p).contains(tag));
        }
        EXPECT_EQ(F->ItemHintAt(p), c.hint);
    }
}

TEST_F(RichEditPicturesDBTest, aLargePictureIsSavedAsItsOwnBytesWithoutDecodingIt) {
    // A photo-like 4000 x 3000 picture: smooth shades with grain, a PNG of
    // several megabytes that takes a while to decode.
    QImage img(4000, 3000, QImage::Format_RGB32);
    // The fixed seed gives the same grain, and so the same picture, on each run.
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // A grain of 0 to 7 is added to each shade, which keeps the PNG from shrinking to
            // almost nothing. The mask keeps a sum within one byte: at x = 3999 the shade is 249,
            // and with a grain of 7 the 256 becomes 0.
            const int grain = int(rng.bounded(8u));
            row[x] = qRgb((x / 16 + grain) & 255, (y / 12 + grain) & 255, ((x + y) / 28 + grain) & 255);
        }
    }
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "PNG"));
    }
    // The fastest of two decodes and of two saves: a neighbour's load on
    // the machine slows one run, not both.
    QElapsedTimer clock;
    // Starts at the largest value, so the first round replaces it whatever it measures.
    qint64 decodeMs = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 2; ++round) {
        clock.start();
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png));
        // A decode measured as 0 ms counts as 1, so that a save measured as 0 ms can still be
        // below it.
        decodeMs = std::min<qint64>(decodeMs, std::max<qint64>(clock.elapsed(), 1));
    }

    TRVItemData pic;
    pic.Kind = rvikPicture;
    pic.Picture.Data = png;
    // The shown size is a tenth of the real one; the stored bytes must still be those of the full
    // picture.
    pic.Picture.Width = 400;
    pic.Picture.Height = 300;
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("before"))})));
    body.push_back(Block(Para({pic})));
    TNote* note = StoredNote(QStringLiteral("Photo"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // The page's id is kept so that the stored RTF can be read from the database after the saves.
    const qint64 page = F->CurrentTab()->idItem();
    // Two saves; each writes the picture's bytes as they are, so the faster
    // stays below the time of decoding the picture once (a save that decoded
    // it would take that and the writing besides).
    qint64 saveMs = std::numeric_limits<qint64>::max();
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        F->RichViewEdit->setReadOnly(false);
        QTextCursor c(F->RichViewEdit->document());
        // A new cursor stands at the start of the document. The typed letter changes the page
        // before each save, so the second one has something new to write.
        c.insertText(QStringLiteral("x"));
        // The clock covers SaveRTF alone; the typing before it and the Store after it are not
        // measured.
        clock.start();
        const QByteArray rtf = F->RichViewEdit->SaveRTF();
        saveMs = std::min<qint64>(saveMs, clock.elapsed());
        // This holds only if the picture is written as raw bytes; the same data as hexadecimal
        // digits would not match.
        EXPECT_TRUE(rtf.contains(png));
        F->Store();
    }
    EXPECT_LT(saveMs, decodeMs) << "decoding once takes " << decodeMs << " ms, the picture has " << png.size()
                                << " bytes";
    TRVContent back;
    // Reads what Store put into the database, so the check covers the whole way there and back and
    // not only SaveRTF.
    ASSERT_TRUE(RVLoadRtf(StoredRtf(page), back));
    const std::vector<TRVItemData> pics = PicturesOf(back.Body);
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_TRUE(pics[0].Picture.Data == png);
}

TEST_F(RichEditPicturesDBTest, aPastedOrInsertedPictureKeepsItsJpegBytesAndOtherKindsBecomePngOnce) {
    const QByteArray jpeg = Encoded(64, 48, "JPG");
    const QByteArray bmp = Encoded(30, 20, "BMP");
    const QString jpegFile = Write(QStringLiteral("photo.jpg"), jpeg);
    const QString bmpFile = Write(QStringLiteral("drawing.bmp"), bmp);
    // The bytes in start are the signature of the expected format, JPEG or PNG. With same set, the
    // data must equal the original JPEG byte for byte, which a picture encoded again would hardly
    // do.
    struct Case { const char* name; std::function<void(TRichEditFrame*)> put; const char* start; QSize size; bool same; };
    const std::vector<Case> cases = {
        {"clipboard JPEG", [&](TRichEditFrame* F) {
             // The clipboard takes ownership of the mime data, so it is not deleted here.
             auto* m = new QMimeData;
             // Both the decoded image and the JPEG bytes are offered; the paste has to prefer the
             // bytes, or the picture would be encoded anew.
             m->setImageData(QImage::fromData(jpeg));
             m->setData(QStringLiteral("image/jpeg"), jpeg);
             QGuiApplication::clipboard()->setMimeData(m);
             F->PasteExecute();
         }, "\xFF\xD8", QSize(64, 48), true},
        {"copied JPEG file", [&](TRichEditFrame* F) {
             auto* m = new QMimeData;
             // The path is offered as text besides the address of the file, and the paste must
             // still make a picture of it.
             m->setUrls({QUrl::fromLocalFile(jpegFile)});
             m->setText(jpegFile);
             QGuiApplication::clipboard()->setMimeData(m);
             F->PasteExecute();
         }, "\xFF\xD8", QSize(64, 48), true},
        {"inserted BMP file", [&](TRichEditFrame* F) {
             Files.AnswerFiles({bmpFile});
             F->InsImageExecute();
         }, "\x89PNG", QSize(30, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a page of its own, so that one picture is the right count every time.
        TRichEditFrame* F = Page();
        c.put(F);
        const std::vector<TRVItemData> pics = PicturesOf(F);
        ASSERT_EQ(pics.size(), 1u);
        EXPECT_TRUE(pics[0].Picture.Data.startsWith(c.start));
        if (c.same) EXPECT_TRUE(pics[0].Picture.Data == jpeg);
        EXPECT_EQ(QImage::fromData(pics[0].Picture.Data).size(), c.size);
        // What the save writes is the picture's bytes as they are.
        EXPECT_TRUE(F->RichViewEdit->SaveRTF().contains(pics[0].Picture.Data));
    }
}

// One line of the laid-out page: where it stands, how tall it is, and what
// it should be measured against.
struct TShownLine {
    qreal Top = 0;
    qreal Height = 0;
    bool Picture = false;           // the line holds a picture
    // Worked out from the picture's size or the fonts, not from the layout, so it can serve as a
    // measure for Height.
    qreal Expected = 0;             // picture: its shown height; text: its font's height
    bool PictureFirst = false;      // the picture starts the line
    // Expected is left out, since it is no part of what the layout shows. The positions are
    // compared exactly: the same content laid out twice must give the same numbers.
    bool operator==(const TShownLine& O) const {
        return Top == O.Top && Height == O.Height && Picture == O.Picture && PictureFirst == O.PictureFirst;
    }
};

std::vector<TShownLine> ShownLines(TRichEditFrame* F) {
    QTextDocument* doc = F->RichViewEdit->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // Qt may lay out a long document bit by bit; asking for the size finishes it, so that later
    // blocks do not report missing lines or old positions.
    layout->documentSize();         // the whole page laid out
    QPaintDevice* device = layout->paintDevice();
    // Picture sizes count in pixels at 96 dpi. On a device of 120 dpi the scale is 1.25, and a
    // picture 300 high is expected to take 375.
    const qreal scale = device ? device->logicalDpiY() / 96.0 : 1.0;
    std::vector<TShownLine> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF block = layout->blockBoundingRect(b);
        const QTextLayout* lines = b.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine l = lines->lineAt(i);
            TShownLine s;
            // A line's y counts from the top of its block; adding the block's top gives its place
            // on the page.
            s.Top = block.top() + l.y();
            s.Height = l.height();
            qreal font = 0;
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fr = it.fragment();
                const int from = fr.position() - b.position();
                // Skips fragments that have no character on this line. With a line of 5 characters
                // from position 10, a fragment ending at 10 or one starting at 15 is outside. A
                // fragment that wraps counts for each line it touches.
                if (from + fr.length() <= l.textStart() || from >= l.textStart() + l.textLength()) continue;
                const QTextCharFormat cf = fr.charFormat();
                if (cf.objectType() == rvotPicture) {
                    const TRVPictureInfo p = TRVDocument::ItemAt(doc, fr.position()).Picture;
                    s.Picture = true;
                    // Spacing and border lie both above and below, hence twice: a picture 300 high
                    // with spacing 2 and border 1 needs 306 at scale 1. With several pictures on
                    // one line the tallest counts.
                    s.Expected = std::max(s.Expected, (p.Height + 2.0 * (p.SpacingV + p.BorderWidth)) * scale);
                    s.PictureFirst = s.PictureFirst || from == l.textStart();
                } else if (cf.objectType() == QTextFormat::NoObject) {
                    // Measured on the layout's own device, so that the font's height and the
                    // line's height are in the same units.
                    font = std::max(font, QFontMetricsF(cf.font(), device).height());
                }
            }
            // An empty paragraph has no fragment and keeps 0, which the test below refuses, so its
            // pages must not contain one.
            if (!s.Picture) s.Expected = font;
            out.push_back(s);
        }
    }
    return out;
}

// Words(3) gives "word0 word1 word2", without a space at either end.
QString Words(int n) {
    QStringList w;
    for (int i = 0; i < n; ++i) w << QStringLiteral("word%1").arg(i);
    return w.join(u' ');
}

TEST_F(RichEditPicturesDBTest, aPictureWiderThanThePageAfterTextKeepsTheTextLinesAtTheirHeightWhenReopened) {
    struct Case {
        const char* name;
        std::function<TRichEditFrame*()> make;
    };
    // The cases below hold this lambda by reference and call it from the loop, so it has to live
    // as long as they do.
    const auto stored = [this](const TRVBody& body) {
        TNote* note = StoredNote(QStringLiteral("Picture after text"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        return F;
    };
    // At their own sizes the pictures make each page taller than the
    // editor, fitted they do not: the scroll bar that goes must leave the
    // pictures as wide as the text, as they are when the page is reopened.
    const std::vector<Case> cases = {
        {"pasted after text in its paragraph", [this] {
             TRichEditFrame* F = Page();
             // Page left the caret behind "start", so the picture is pasted after text in the same
             // paragraph.
             F->RichViewEdit->textCursor().insertText(QStringLiteral(" and some more words"));
             QImage img(3000, 400, QImage::Format_RGB32);
             img.fill(Qt::darkGreen);
             auto* m = new QMimeData;
             m->setImageData(img);
             QGuiApplication::clipboard()->setMimeData(m);
             F->PasteExecute();
             // Text behind the picture and a further paragraph give lines below it, whose height
             // and place are checked too.
             QTextCursor c = F->RichViewEdit->textCursor();
             c.movePosition(QTextCursor::End);
             c.insertText(QStringLiteral(" the text after it"));
             c.insertBlock();
             c.insertText(QStringLiteral("another paragraph"));
             return F;
         }},
        {"stored after text in its paragraph", [&] {
             TRVBody body;
             body.push_back(Block(Para({Text(QStringLiteral("Words before ")), Picture(2400, 300),
                                        Text(QStringLiteral(" words after"))})));
             body.push_back(Block(Para({Text(QStringLiteral("another paragraph"))})));
             return stored(body);
         }},
        {"stored after text that wraps", [&] {
             TRVBody body;
             body.push_back(Block(Para({Text(Words(60)), Picture(1600, 320), Text(Words(20))})));
             return stored(body);
         }},
        {"two stored after text and each other", [&] {
             TRVBody body;
             // The second picture follows the first with nothing between them, so it needs a line
             // of its own just as the first does after "one".
             body.push_back(Block(Para({Text(QStringLiteral("one")), Picture(2000, 250), Picture(1800, 200),
                                        Text(QStringLiteral("two"))})));
             return stored(body);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRichEditFrame* F = c.make();
        const int maxW = F->MaxPictureWidth();
        for (const TRVItemData& p : PicturesOf(F)) EXPECT_EQ(p.Picture.Width, maxW) << "fitted to the text width";
        const std::vector<TShownLine> shown = ShownLines(F);
        int pictureLines = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            const TShownLine& l = shown[i];
            ASSERT_GT(l.Expected, 0.0);
            if (l.Picture) {
                ++pictureLines;
                EXPECT_TRUE(l.PictureFirst) << "the picture starts its line";
                EXPECT_GE(l.Height, l.Expected);
                // The upper bound leaves room for two font heights above the picture's own height;
                // a line that also held a second picture's height would exceed it.
                EXPECT_LE(l.Height, l.Expected + 2 * QFontMetricsF(F->RichViewEdit->font()).height());
            } else {
                // A text line is as tall as its font, never the picture's height.
                EXPECT_LE(l.Height, l.Expected + 1.0);
            }
        }
        // Two pictures sharing a line would count as one picture line, so equal numbers mean a
        // line for each picture.
        EXPECT_EQ(pictureLines, int(PicturesOf(F).size()));

        // Saved and shown again the way the notes window does it.
        const QString text = F->RichViewEdit->document()->toPlainText();
        // In the stored cases the test itself has edited nothing, so the page is marked as changed
        // before it is stored.
        F->RichViewEdit->SetModified(true);
        F->Store();
        // The note is loaded anew by its id instead of reusing the note object that F holds.
        TNoteList list(*Program);
        list.SetDefaultidTree(Tree);
        list.Load(QString::number(F->FNote->idItem()));
        ASSERT_EQ(list.Count(), 1);
        TRichEditFrame* G = NewFrame();
        G->Load(list.Get(0));
        EXPECT_EQ(G->RichViewEdit->document()->toPlainText(), text) << "nothing more added on the way back";
        // Fitting the pictures while loading must not count as an edit, or just opening the note
        // would make it look changed.
        EXPECT_FALSE(G->RichViewEdit->Modified());
        const std::vector<TShownLine> again = ShownLines(G);
        // The loop below uses one index for both lists, so their lengths must agree before it
        // starts.
        ASSERT_EQ(again.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(again[i] == shown[i]) << "top " << again[i].Top << " height " << again[i].Height
                                              << ", saved at top " << shown[i].Top << " height " << shown[i].Height;
        }
    }
}

TEST_F(RichEditPicturesDBTest, aPictureThatStartsItsLineOrFitsBesideTheTextGetsNoLineBreak) {
    TRVBody body;
    body.push_back(Block(Para({Picture(2400, 600), Text(QStringLiteral(" text after"))})));
    body.push_back(Block(Para({Text(QStringLiteral("small ")), Picture(40, 20), Text(QStringLiteral(" inline"))})));
    // The text already ends with a line separator, so this wide picture starts its line as stored
    // and needs no second break.
    body.push_back(Block(Para({Text(QStringLiteral("line\u2028")), Picture(2400, 600)})));
    TNote* note = StoredNote(QStringLiteral("Pictures in place"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    QTextDocument* doc = F->RichViewEdit->document();
    // In a block's text a picture is this single character. Comparing whole strings therefore
    // shows an added break on either side of it.
    const QString obj(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), obj + QStringLiteral(" text after"));
    EXPECT_EQ(doc->findBlockByNumber(1).text(), QStringLiteral("small ") + obj + QStringLiteral(" inline"));
    EXPECT_EQ(doc->findBlockByNumber(2).text(), QStringLiteral("line") + QChar(QChar::LineSeparator) + obj);
    EXPECT_FALSE(F->RichViewEdit->Modified());
}

} // namespace

