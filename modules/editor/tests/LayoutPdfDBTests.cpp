// The text layout of the note editor frame (margins, deferred relayout,
// zoom presets) and the PDF previews below a page's text, with PDFs made in
// the test: by QPdfWriter, and an encrypted one built byte by byte.
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/FramePdf.h"
#include "modules/editor/RVRuler.h"
#include "modules/editor/TextLayout.h"
#include "modules/editor/WPViewPDF.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vexatest::ProcessFor;
using vexatest::ProcessUntil;

// A PDF of the given pages (points), each filled with one colour.
QByteArray LayoutPdfMake(int pages, QSizeF size, QColor color) {
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    // At 72 dots per inch one painter unit is one point, so the page size in points also serves as
    // the rectangle to fill. Size and margins are set before the painter starts, because that
    // opens the first page.
    w.setResolution(72);
    w.setPageSize(QPageSize(size, QPageSize::Point));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    for (int i = 0; i < pages; ++i) {
        // The painter begins on an open page, so a break is needed only between pages: 3 pages
        // take 2 calls.
        if (i > 0) w.newPage();
        p.fillRect(QRectF(0, 0, size.width(), size.height()), color);
    }
    // Ending the painter completes the document; until then the buffer holds only part of a PDF.
    p.end();
    return data;
}

// ---- an encrypted PDF: standard security handler, revision 2, 40-bit RC4 ----

QByteArray LayoutPdfRc4(const QByteArray& key, const QByteArray& data) {
    // RC4 is symmetric, so the same function would also decrypt. The first loops mix the key into
    // the table, and the last one swaps entries as it goes and combines each data byte with one of
    // them, so the output is as long as the input. The key must not be empty, since its size is
    // the divisor of the index.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = (unsigned char)i;
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + (unsigned char)key[i % key.size()]) & 255;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (int k = 0, i = 0, j = 0; k < data.size(); ++k) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        out[k] = char(data[k] ^ s[(s[i] + s[j]) & 255]);
    }
    return out;
}

QByteArray LayoutPdfMd5(const QByteArray& data) {
    // Callers cut their key bytes from the front of this digest: 5 for the file key, 10 for the
    // key of an object.
    return MD5Digest(data.constData(), data.size());
}

QByteArray LayoutPdfPadded(const QByteArray& password) {
    static const unsigned char pad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    // The result has 32 bytes for a password of any length: "pw" is followed by the first 30 bytes
    // of the table, an empty password gives the whole table, and a longer one is cut. The explicit
    // length matters because the table contains zero bytes, at which a plain C string would end.
    return (password + QByteArray(reinterpret_cast<const char*>(pad), 32)).left(32);
}

// Builds a one-page document that opens with userPassword. The steps depend on each other: the
// owner entry goes into the file key, and the file key produces both the user entry and the key
// for the page content.
QByteArray EncryptedPdf(const QByteArray& userPassword) {
    // The id is hashed into the file key and also written to the trailer. Both must agree, because
    // a reader computes the key again from what the file says.
    const QByteArray id = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
    const qint32 permissions = -44;
    // Algorithm 3: the owner entry.
    const QByteArray ownerKey = LayoutPdfMd5(LayoutPdfPadded("owner")).left(5);
    const QByteArray O = LayoutPdfRc4(ownerKey, LayoutPdfPadded(userPassword));
    // Algorithm 2: the file key; algorithm 4: the user entry.
    QByteArray p(4, '\0');
    // The permissions enter the hash as four bytes, lowest first: -44 is FFFFFFD4 in hexadecimal
    // and gives D4 FF FF FF. The same number is written as /P below, so the two cannot be changed
    // separately.
    for (int i = 0; i < 4; ++i) p[i] = char((quint32(permissions) >> (8 * i)) & 0xFF);
    // The order of the parts is fixed by the standard. Five bytes make the 40-bit key.
    const QByteArray key = LayoutPdfMd5(LayoutPdfPadded(userPassword) + O + p + id).left(5);
    const QByteArray U = LayoutPdfRc4(key, LayoutPdfPadded(QByteArray()));
    // Algorithm 1: object 4's key.
    const QByteArray objKey = LayoutPdfMd5(key + QByteArray::fromHex("040000") + QByteArray::fromHex("0000")).left(10);
    const QByteArray content = LayoutPdfRc4(objKey, "0 0 1 rg 10 10 100 100 re f");

    QByteArray pdf = "%PDF-1.4\n";
    std::vector<int> offsets;
    auto obj = [&](const QByteArray& body) {
        // The offset is taken before the text is appended, so it points at the object's first
        // character. The object's number is the count of offsets so far, which means that the
        // order of the calls below must match the references inside the bodies, such as 4 0 R for
        // the content.
        offsets.push_back(int(pdf.size()));
        pdf += QByteArray::number(int(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    obj("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // Both entries are binary, so they are written as hexadecimal strings, which need no escaping.
    obj("<< /Filter /Standard /V 1 /R 2 /O <" + O.toHex() + "> /U <" + U.toHex() + "> /P " +
        QByteArray::number(permissions) + " >>");
    const int xref = int(pdf.size());
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    // A cross-reference entry is exactly 20 bytes long, including the blank before the line end.
    // The first object follows the 9 characters of the header line, so its entry starts with
    // 0000000009.
    for (int off : offsets) pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    // Size counts the five objects and the free entry 0.
    pdf += "trailer\n<< /Size 6 /Root 1 0 R /Encrypt 5 0 R /ID [<" + id.toHex() + "> <" + id.toHex() +
           ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

class LayoutPdfDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Notes::ShowPDF.Set(true);
        Settings::Notes::ShowEncrPDFWarning.Set(true);
        // Makes the viewer count as present, so that the previews do not depend on the machine the
        // tests run on.
        TWPViewPDF::SetLibraryLoadedForTests(true);
    }
    void TearDown() override {
        Settings::Notes::ShowPDF.Reset();
        Settings::Notes::ShowEncrPDFWarning.Reset();
        EditorDBTest::TearDown();
    }
    // Attach before the frame loads the note, as the tests here do. The CID ties the file to a
    // page: tab 42 gives "cid:42", while tab 0 leaves the CID unset, so the file is tied to no
    // page.
    void Attach(TNote* note, qint64 tab, const QString& name, const QByteArray& pdf) {
        TAttachmentList& list = note->GetAttachments();
        TAttachment* a = list.AddNew();
        a->SetFileName(name);
        if (tab) a->CID = QStringLiteral("cid:") + QString::number(tab);
        TMemoryStream s;
        s.Write(pdf.constData(), pdf.size());
        // Writing leaves the position at the end, so the stream is rewound before the attachment
        // reads it.
        s.SetPosition(0);
        a->LoadDataFromStream(s);
        list.Store(false);
    }
    QString Lines(int n) {
        QStringList l;
        for (int i = 0; i < n; ++i) l << QStringLiteral("line %1").arg(i);
        return l.join(QStringLiteral("\r\n"));
    }
    // Frames are kept for later pages, so the list in F can hold more than the page shows; this
    // picks the ones in use, in list order. isVisibleTo leaves aside whether F itself is on
    // screen. The pointers still belong to F.
    std::vector<TFramePdf*> Visible(TRichEditFrame* F) {
        std::vector<TFramePdf*> out;
        for (auto& e : F->FPDFFrames)
            if (e.Frame->isVisibleTo(F)) out.push_back(e.Frame);
        return out;
    }
};

TEST(TextLayoutTest, theLayoutComputationCaseByCase) {
    // The rows are filled by position, so a changed field order in either struct changes their
    // meaning without an error. In the first row 15 is lost on each side: 800 - 15 - 15 = 770. In
    // the fifth, a right margin of 600 out of 770 leaves 170 on the right.
    struct Case {
        TTextLayoutInput In;
        TTextLayout Out;
    } cases[] = {
        // Word wrap at 100 %, 96 dpi: the text fills the client width.
        {{800, 100, 96, 10, 0, 0, true, false, 0}, {10, 15, 15, 770, 0}},
        // Zoom 200 %: the width in document units halves.
        {{800, 200, 96, 10, 20, 0, true, false, 0}, {10, 35, 8, 350, 0}},
        // No wrap, no ruler: at least the document's own width.
        {{800, 100, 96, 10, 0, 0, false, false, 1200}, {10, 15, 15, 1200, 0}},
        // No wrap with the ruler and no right margin yet: the margin is made.
        {{800, 100, 96, 10, 0, 0, false, true, 0}, {10, 15, 15, 770, 800}},
        // No wrap with the ruler and a right margin.
        {{800, 100, 96, 10, 0, 600, false, true, 0}, {10, 15, 170, 770, 600}},
        // 144 dpi screens.
        {{900, 100, 144, 30, 30, 0, true, false, 0}, {20, 30, 15, 540, 0}},
    };
    for (const Case& c : cases) {
        const TTextLayout got = ComputeMargins(c.In);
        EXPECT_EQ(got.Top, c.Out.Top);
        EXPECT_EQ(got.Left, c.Out.Left);
        EXPECT_EQ(got.Right, c.Out.Right);
        EXPECT_EQ(got.TextWidth, c.Out.TextWidth);
        EXPECT_EQ(got.MarginRight, c.Out.MarginRight);
    }
    // Halves go to the even neighbour, so 2.5 becomes 2, where ordinary rounding would give 3.
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(3.5), 4);
}

TEST_F(LayoutPdfDBTest, aSingleResizeRelaysOutAfter10MsAndADragWaitsForA150MsPause) {
    TNote* note = StoredNote(QStringLiteral("Resize"), {QByteArray()}, {QStringLiteral("text")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // With the last resize set far back, the next one counts as a single resize and gets the short
    // delay.
    F->FLastResizeTick = 0;
    F->FrameCanResize();
    EXPECT_TRUE(F->ScaleUpdateTimer->isActive());
    EXPECT_EQ(F->ScaleUpdateTimer->interval(), 10);
    ASSERT_TRUE(ProcessUntil([&] { return !F->ScaleUpdateTimer->isActive(); }));

    // The user drags a window edge: the mouse is held, resizes come quickly.
    const auto probe = TRichEditFrame::MouseCaptureProbe();
    // The probe stands in for a held mouse button, which a test cannot hold for real. The old one
    // is kept and put back, because the probe is shared by all frames.
    TRichEditFrame::MouseCaptureProbe() = [] { return true; };
    F->FrameCanResize();
    // The second call follows the first at once, which together with the held button makes it a
    // drag. From here on the editor is frozen and the panel does not paint until the resizes
    // pause.
    F->FrameCanResize();
    EXPECT_EQ(F->ScaleUpdateTimer->interval(), 150);
    EXPECT_TRUE(F->FEditorFrozen);
    EXPECT_FALSE(F->RVPanel->updatesEnabled());
    ASSERT_TRUE(ProcessUntil([&] { return !F->ScaleUpdateTimer->isActive(); }));
    // The probe still reports a held button, so it is the pause that ends the freeze and not the
    // release of the mouse.
    EXPECT_FALSE(F->FEditorFrozen);
    EXPECT_TRUE(F->RVPanel->updatesEnabled());
    TRichEditFrame::MouseCaptureProbe() = probe;
}

TEST_F(LayoutPdfDBTest, zoomPresetsAndTheStoredRightMargin) {
    TNote* note = StoredNote(QStringLiteral("Zoom"), {QByteArray()}, {QStringLiteral("text")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // Triggering a preset writes the setting and zooms the editor in one step. Writing the setting
    // alone, as further down, needs ApplyZoom to reach the editor.
    F->N2001->trigger();
    EXPECT_EQ(Settings::Layout::NotesScalePercent.Get(), 200);
    EXPECT_EQ(F->RichViewEdit->Zoom(), 200);
    F->N751->trigger();
    EXPECT_EQ(Settings::Layout::NotesScalePercent.Get(), 75);
    // Out of range stays within 10 to 500.
    Settings::Layout::NotesScalePercent.Set(900);
    F->ApplyZoom();
    EXPECT_EQ(F->RichViewEdit->Zoom(), 500);
    Settings::Layout::NotesScalePercent.Set(100);
    F->ApplyZoom();

    // The fixture has word wrap on, and without a ruler there is no use for a right margin: the 50
    // becomes 0 in the frame and in the setting.
    F->NotesShowRuler = false;
    F->MarginRight = 50;
    F->UpdateTextLayout(true);
    EXPECT_EQ(F->MarginRight, 0);
    EXPECT_EQ(Settings::Notes::MarginRight.Get(), 0);
}

TEST_F(LayoutPdfDBTest, rulersFollowThePageAndTheItemSelector) {
    TNote* note = StoredNote(QStringLiteral("Ruler"), {QByteArray(), QByteArray()}, {QStringLiteral("a"), QStringLiteral("b")});
    TNoteTab* tab = note->Tabs().Get(0);
    // This flag is set for the first page only, so the switch to the second page must hide the
    // rulers again.
    tab->SetViewFlag(1, true);
    tab->SetMargin(0, 25);
    // Margin 3 does not hold a distance but the choice of the item selector, so the 2 comes back
    // as ActiveItem below.
    tab->SetMargin(3, 2);
    tab->SetModified(true);
    tab->Store(false);
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    EXPECT_TRUE(F->RulerH->isVisibleTo(F));
    EXPECT_TRUE(F->RulerV->isVisibleTo(F));
    // The ruler adds the fixed border of 15 to the page's own margin: 25 + 15 = 40.
    EXPECT_EQ(F->RulerH->MarginStart(), 25 + 15);
    EXPECT_EQ(F->MarginTop, 10); // never set on a stored page: the default
    EXPECT_EQ(F->RulerSel->ActiveItem(), 2);
    EXPECT_EQ(F->RulerH->Units(), SystemRulerUnits());
    F->SelectTab(note->Tabs().Get(1)->idItem());
    EXPECT_FALSE(F->RulerH->isVisibleTo(F));
    // Margins belong to the page, so the 25 of the first one must not carry over.
    EXPECT_EQ(F->MarginLeft, 0);
}

TEST_F(LayoutPdfDBTest, twoPdfsOfThePageShowBelowTheTextTenPixelsApart) {
    TNote* note = StoredNote(QStringLiteral("Pdfs"), {QByteArray(), QByteArray()}, {QStringLiteral("Text"), QStringLiteral("Other")});
    const qint64 first = note->Tabs().Get(0)->idItem();
    const qint64 second = note->Tabs().Get(1)->idItem();
    Attach(note, first, QStringLiteral("one.pdf"), LayoutPdfMake(1, {150, 60}, Qt::blue));
    // The capital extension checks that a PDF is recognised whatever the case of its ending.
    Attach(note, first, QStringLiteral("two.PDF"), LayoutPdfMake(2, {150, 60}, Qt::green));
    Attach(note, second, QStringLiteral("elsewhere.pdf"), LayoutPdfMake(1, {150, 60}, Qt::red));
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    const std::vector<TFramePdf*> shown = Visible(F);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->FFileName, QStringLiteral("one.pdf"));
    EXPECT_EQ(shown[1]->FFileName, QStringLiteral("two.PDF"));
    // Each preview starts below the one before it: with a first height of 100 the second lies 110
    // lower. The widgets must keep the same distance as the stored offsets.
    EXPECT_EQ(shown[1]->FTopOffs - shown[0]->FTopOffs, shown[0]->FInitHeight + 10);
    EXPECT_EQ(shown[1]->y() - shown[0]->y(), shown[0]->FInitHeight + 10);
    EXPECT_TRUE(F->HRPan->isVisibleTo(F));
    EXPECT_TRUE(F->PdfFramesShown());
    EXPECT_EQ(shown[1]->PDF->GetPageCount(), 2);
    // The text ends above them.
    const QRectF last = F->RichViewEdit->document()->documentLayout()->blockBoundingRect(
        F->RichViewEdit->document()->lastBlock());
    // The block's rectangle is in document coordinates, so its bottom is mapped to RVPanel, where
    // the previews have their positions too. This holds while the text is not scrolled.
    const int textBottom = F->RichViewEdit->mapTo(F->RVPanel, QPoint(0, int(last.bottom()))).y();
    EXPECT_LT(textBottom, shown[0]->y());

    // Another page: its own PDF only; a page without PDFs: none, no room.
    F->SelectTab(second);
    ASSERT_EQ(Visible(F).size(), 1u);
    EXPECT_EQ(Visible(F)[0]->FFileName, QStringLiteral("elsewhere.pdf"));
    // The page is added to the note object that the frame holds, so that RebuildTabs finds it;
    // index 2 is this third page.
    TNoteTab* third = F->FNote->Tabs().AddNew();
    third->SetText(QStringLiteral("none"));
    third->Store(false);
    F->RebuildTabs(2);
    EXPECT_TRUE(Visible(F).empty());
    EXPECT_FALSE(F->HRPan->isVisibleTo(F));
    // Without previews the space below the text goes back to 20.
    EXPECT_EQ(F->FEdBottom, 20);
    EXPECT_FALSE(F->PdfFramesShown());
    // The frames stay for the next page; asking for fewer makes none.
    const int frames = int(F->FPDFFrames.size());
    // The call returns the number of frames there are and does not reduce it: with 2 frames,
    // asking for 1 returns 2 and asking for 3 makes one more. A new frame stays hidden until it
    // has a PDF to show.
    EXPECT_EQ(F->EnsurePdfFrames(1), frames);
    EXPECT_EQ(F->EnsurePdfFrames(frames + 1), frames + 1);
    EXPECT_EQ(int(F->FPDFFrames.size()), frames + 1);
    EXPECT_FALSE(F->PdfFramesShown());
}

TEST_F(LayoutPdfDBTest, scrollingMovesThePreviewsAndHidesThoseOutOfView) {
    TNote* note = StoredNote(QStringLiteral("Scroll"), {QByteArray()}, {Lines(25)});
    Attach(note, note->Tabs().Get(0)->idItem(), QStringLiteral("s.pdf"), LayoutPdfMake(1, {150, 60}, Qt::blue));
    TRichEditFrame* F = NewFrame();
    // The small frame and the 25 lines make the content higher than the view; without a range to
    // scroll the test would prove nothing, hence the check of the maximum.
    F->resize(600, 500);
    F->Load(note);
    QScrollBar* bar = F->RichViewEdit->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ASSERT_EQ(Visible(F).size(), 1u);
    const int y = Visible(F)[0]->y();
    bar->setValue(bar->maximum() - 20);
    ASSERT_EQ(Visible(F).size(), 1u);
    // Scrolling back by 20 moves the text down, and the preview has to move by the same 20.
    EXPECT_EQ(Visible(F)[0]->y(), y + 20);
    bar->setValue(0);
    EXPECT_TRUE(Visible(F).empty());
    // Out of view, the preview still has its place below the text.
    EXPECT_TRUE(F->PdfFramesShown());
    // PdfFramesShown tells whether the page has previews in place, not whether one can be seen at
    // the moment, so it turns false only when they are taken away.
    F->HidePdfFrames(false);
    EXPECT_FALSE(F->PdfFramesShown());
}

TEST_F(LayoutPdfDBTest, anEncryptedPdfIsSkippedWithOneWarningPerLoad) {
    const QByteArray locked = EncryptedPdf("pw");
    {
        // The fixture is right: the password opens it.
        QTemporaryFile f;
        ASSERT_TRUE(f.open());
        f.write(locked);
        // The document is opened by name and not through this object, so the bytes must have
        // reached the file first.
        f.flush();
        QPdfDocument doc;
        EXPECT_EQ(doc.load(f.fileName()), QPdfDocument::Error::IncorrectPassword);
        doc.setPassword(QStringLiteral("pw"));
        EXPECT_EQ(doc.load(f.fileName()), QPdfDocument::Error::None);
        EXPECT_EQ(doc.pageCount(), 1);
    }
    TNote* note = StoredNote(QStringLiteral("Locked"), {QByteArray()}, {QStringLiteral("Text")});
    const qint64 tab = note->Tabs().Get(0)->idItem();
    Attach(note, tab, QStringLiteral("secret1.pdf"), locked);
    // A second locked file is needed to show that the warning comes once per load and not once per
    // file.
    Attach(note, tab, QStringLiteral("secret2.pdf"), locked);
    Attach(note, tab, QStringLiteral("open.pdf"), LayoutPdfMake(1, {100, 50}, Qt::blue));
    Attach(note, tab, QStringLiteral("broken.pdf"), QByteArray("%PDF-1.4 nothing here"));
    QStringList asked;
    TUserPromptsUI ui;
    ui.MessageDialog = [&](const QString& text, bool& show, int, int, int) {
        asked << text;
        // The flag stays true, so the single question below is not the result of the answer
        // switching the warning off.
        show = true;
        return true;
    };
    const TUserPromptsUI old = SetUserPromptsUI(ui);
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // The handler refers to local variables, so it is replaced as soon as the load is done.
    SetUserPromptsUI(old);
    EXPECT_EQ(asked, QStringList{QStringLiteral("secret1.pdf is encrypted")});
    const std::vector<TFramePdf*> shown = Visible(F);
    ASSERT_EQ(shown.size(), 2u); // the open one, and the damaged one keeping its place
    EXPECT_EQ(shown[0]->FFileName, QStringLiteral("open.pdf"));
    EXPECT_EQ(shown[1]->FFileName, QStringLiteral("broken.pdf"));
    // The damaged file is not taken for an encrypted one: it keeps a preview, with 0 pages.
    EXPECT_EQ(shown[1]->PDF->GetPageCount(), 0);
}

TEST_F(LayoutPdfDBTest, thePreviewOfAPageWithTableCheckBoxesAndALinkHoldsTheRenderedPdf) {
    TRVItemData link = Text(QStringLiteral("link"), 1);
    link.Tag = QStringLiteral("/tmp/readme.txt");
    TRVItemData box;
    box.Kind = rvikHotspot;
    box.Tag = QStringLiteral("CHECKED");
    box.Picture.Data = Png(12, 12, Qt::white);
    TRVBody body;
    body.push_back(Block(Para({box, Text(QStringLiteral(" done"))})));
    body.push_back(Block(Para({link})));
    body.push_back(Table({Para({Text(QStringLiteral("c1"))}), Para({Text(QStringLiteral("c2"))})}));
    TNote* note = StoredNote(QStringLiteral("Grab"), {Rtf(body)});
    // A plain blue page makes the rendered PDF easy to tell from the white of an empty viewer.
    Attach(note, note->Tabs().Get(0)->idItem(), QStringLiteral("blue.pdf"), LayoutPdfMake(1, {120, 60}, QColor(0, 0, 255)));
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    ASSERT_EQ(Visible(F).size(), 1u);
    TFramePdf* P = Visible(F)[0];
    const QImage shot = F->grab().toImage();
    // The picture covers the whole frame, so the viewer's corner is mapped to F before pixels are
    // read.
    const QRect viewer(P->PDF->mapTo(F, QPoint(0, 0)), P->PDF->size());
    ASSERT_GT(viewer.height(), 20);
    // The sample lies 40 to the right and 30 down from the viewer's corner, inside the 120 x 60
    // page. The limits leave room for small differences in rendering, yet white fails because its
    // red is 255.
    const QColor mid = shot.pixelColor(viewer.left() + 40, viewer.top() + 30);
    EXPECT_GT(mid.blue(), 200);
    EXPECT_LT(mid.red(), 60);
    // The text lies above the preview.
    const QRectF tableEnd = F->RichViewEdit->document()->documentLayout()->frameBoundingRect(
        F->RichViewEdit->document()->rootFrame());
    (void)tableEnd;
    const QRectF last = F->RichViewEdit->document()->documentLayout()->blockBoundingRect(
        F->RichViewEdit->document()->lastBlock());
    const QPoint textEnd = F->RichViewEdit->viewport()->mapTo(F, QPoint(0, int(last.bottom())));
    EXPECT_LE(textEnd.y(), P->mapTo(F, QPoint(0, 0)).y());
}

TEST_F(LayoutPdfDBTest, withoutTheViewerNoPreviewIsMade) {
    TNote* note = StoredNote(QStringLiteral("Off"), {QByteArray()}, {QStringLiteral("Text")});
    Attach(note, note->Tabs().Get(0)->idItem(), QStringLiteral("a.pdf"), LayoutPdfMake(1, {100, 50}, Qt::blue));
    // Switched off before the frame loads, because the previews are made during the load. The
    // attachment is there, so only the absent viewer can explain the empty list.
    TWPViewPDF::SetLibraryLoadedForTests(false);
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    EXPECT_TRUE(F->FPDFFrames.empty());
    EXPECT_FALSE(F->PdfFramesShown());
    TWPViewPDF::SetLibraryLoadedForTests(true);
}

TEST_F(LayoutPdfDBTest, thePreviewsPageBarAndCommands) {
    TNote* note = StoredNote(QStringLiteral("Bar"), {QByteArray()}, {QStringLiteral("Text")});
    Attach(note, note->Tabs().Get(0)->idItem(), QStringLiteral("three.pdf"), LayoutPdfMake(3, {100, 50}, Qt::blue));
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    ASSERT_EQ(Visible(F).size(), 1u);
    TFramePdf* P = Visible(F)[0];
    EXPECT_EQ(P->PageLbl->text(), QStringLiteral("1 / 3"));
    // Pages count from 1, and going back from the first one stays there; the same holds for going
    // on from the last.
    P->PrevMIClick();
    EXPECT_EQ(P->PDF->GetPage(), 1);
    P->LastMIClick();
    EXPECT_EQ(P->PageLbl->text(), QStringLiteral("3 / 3"));
    P->NextMIClick();
    EXPECT_EQ(P->PDF->GetPage(), 3);
    P->FirstMIClick();
    EXPECT_EQ(P->PDF->GetPage(), 1);
    P->ZoomInMIClick();
    EXPECT_GT(P->PDF->ZoomPercent(), 100);
    P->ZoomOutMIClick();
    // The first step down takes back the enlargement, and the second one goes below 100.
    P->ZoomOutMIClick();
    EXPECT_LT(P->PDF->ZoomPercent(), 100);
    P->RotLeftMIClick();
    // A turn to the left from 0 is reported as 270 and not as -90. The page index here starts at
    // 0, unlike GetPage, which starts at 1.
    EXPECT_EQ(P->PDF->GetPageRotation(0), 270);
    EXPECT_TRUE(P->SelectModeMI->isChecked());
    P->SelectModeMIClick();
    EXPECT_FALSE(P->SelectModeMI->isChecked());
    // The menu's state is brought up to date when it opens; with nothing selected there is nothing
    // to copy.
    P->EditPMPopup();
    EXPECT_FALSE(P->CopyMI->isEnabled());
    EXPECT_EQ(P->TitlePan->text(), QStringLiteral("three.pdf"));
}

TEST_F(LayoutPdfDBTest, ctrlCInAPreviewCopiesThePreviewsSelectionNotTheNotesText) {
    TNote* note = StoredNote(QStringLiteral("Copy"), {QByteArray()}, {QStringLiteral("Note words")});
    Attach(note, note->Tabs().Get(0)->idItem(), QStringLiteral("one.pdf"), LayoutPdfMake(1, {150, 60}, Qt::blue));
    TRichEditFrame* F = NewFrame();
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    F->Load(note);
    ASSERT_EQ(Visible(F).size(), 1u);
    TFramePdf* P = Visible(F)[0];
    int copies = 0;
    QObject::connect(P->CopyMI, &QAction::triggered, [&copies] { ++copies; });
    // "Note" is selected in the editor, so if the key went there the clipboard would change from
    // "before" to "Note".
    F->RichViewEdit->SetSelection(0, 4);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A click in the preview takes the keys there.
    QTest::mouseClick(P->PDF, Qt::LeftButton, {}, QPoint(5, 5));
    // The key press is sent only once the preview has the focus, since the focus decides which
    // copy command runs.
    QTRY_VERIFY(P->PDF->hasFocus());
    QTest::keyClick(P->PDF, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    // Nothing is selected in the preview: the clipboard keeps what it held.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QGuiApplication::clipboard()->clear();
}

} // namespace

namespace {

TEST(RVRulerTest, aMarginDragEndsInOneNotificationAtTheZoomedScale) {
    TRVRuler ruler(TRVRuler::roHorizontal, nullptr);
    ruler.resize(600, 22);
    ruler.SetZoom(200);
    ruler.SetMargins(20, 30);
    // At 200 % one document unit takes two pixels, so the margin of 20 lies at pixel 40, which is
    // where the drag has to start.
    EXPECT_EQ(ruler.ToWidget(20), 40);
    int changed = 0;
    ruler.OnMarginChanged = [&] { ++changed; };
    QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(40, 10));
    // Ten moves of 2 pixels lead from 40 to 60, and the one notification shows that the moves
    // between do not report. The end at pixel 60 is 60 / 2 = 30 units.
    for (int x = 42; x <= 60; x += 2) QTest::mouseMove(&ruler, QPoint(x, 10));
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(ruler.MarginStart(), 30);
    // A click without a move changes nothing.
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(changed, 1);
    ruler.SetZoom(1000);
    // The ruler has the same upper limit as the editor's zoom, so 1000 becomes 500.
    EXPECT_EQ(ruler.Zoom(), 500);
    TRVRulerItemSelector sel(nullptr);
    int downs = 0;
    sel.OnMouseDown = [&] { ++downs; };
    // Without a position the click lands in the middle of the widget; it moves the selector on to
    // another item and reports once.
    QTest::mouseClick(&sel, Qt::LeftButton);
    EXPECT_EQ(sel.ActiveItem(), TRVRuler::rtkCenter);
    EXPECT_EQ(downs, 1);
}

} // namespace
