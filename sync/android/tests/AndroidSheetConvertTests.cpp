/*
 * Checks the conversion between a tab's rich text and the HTML text and images of a note sheet, in
 * both directions. Tests build a document in memory, save it to bytes and give it to TabToSheet,
 * which rewrites the sheet's CodedText and Images; SheetToTab then returns RTF that is loaded
 * again and compared by item text, kind, style and picture. Other tests write CodedText by hand to
 * show how foreign HTML is read. Steps within a test share one sheet, so each starts from what the
 * step before left there.
 */
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidSheetConvert.h"
#include "sync/android/tests/AndroidExtServer.h"

#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsItems.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace {

// One flat colour, encoded without loss, lets a test recognise the picture after a round trip by
// reading a single pixel.
QByteArray PngOf(QColor Color, int Size = 8) {
    QImage img(Size, Size, QImage::Format_ARGB32);
    img.fill(Color);
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return data;
}

TRVItemData Text(const QString& T, int Style = 0) {
    TRVItemData it;
    it.Kind = rvikText;
    it.Text = T;
    it.StyleNo = Style;
    return it;
}

TRVItemData Picture(const QByteArray& Png) {
    TRVItemData it;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void; the
    // item is returned even after a failure.
    EXPECT_TRUE(RVPictureItem(Png, it));
    return it;
}

void AddPara(TRVContent& C, std::vector<TRVItemData> Items) {
    TRVBlockData b;
    b.Para.Items = std::move(Items);
    C.Body.push_back(std::move(b));
}

// Every item of a document's paragraphs, in order.
std::vector<TRVItemData> Items(const TRVContent& C) {
    std::vector<TRVItemData> out;
    for (const TRVBlockData& b : C.Body)
        if (!b.IsTable)
            for (const TRVItemData& it : b.Para.Items) out.push_back(it);
    return out;
}

// Paragraphs are joined with no separator and pictures leave no trace, so "one", a picture and
// "two" read as "onetwo". Text in tables is missing here; DeepText covers that.
QString AllText(const TRVContent& C) {
    QString t;
    for (const TRVItemData& it : Items(C))
        if (it.Kind == rvikText) t += it.Text;
    return t;
}

// The text of paragraphs and table cells, in order.
QString DeepText(const TRVBody& Body) {
    // Calls itself for the body of each cell, so nested tables are read too. A table block without
    // a table adds nothing.
    QString t;
    for (const TRVBlockData& b : Body) {
        if (b.IsTable) {
            if (b.Table)
                for (const TRVCellData& cell : b.Table->Cells) t += DeepText(cell.Body);
            continue;
        }
        for (const TRVItemData& it : b.Para.Items)
            if (it.Kind == rvikText) t += it.Text;
    }
    return t;
}

int Pictures(const TRVContent& C) {
    int n = 0;
    for (const TRVItemData& it : Items(C)) n += it.Kind == rvikPicture ? 1 : 0;
    return n;
}

TRVContent FromRtf(const QByteArray& Rtf) {
    TRVContent c;
    EXPECT_TRUE(RVLoadRtf(Rtf, c));
    return c;
}

QStringList Sources(const QByteArray& Html) {
    // Sees only lower-case tags with a double-quoted src, and captures the value between the
    // quotes.
    static const QRegularExpression Src(QStringLiteral("<img[^>]*src=\"([^\"]*)\""));
    QStringList out;
    // next() moves the iterator on, so the loop has no step of its own.
    for (auto it = Src.globalMatch(QString::fromUtf8(Html)); it.hasNext();) out << it.next().captured(1);
    return out;
}

} // namespace

class AndroidSheetConvert : public ::testing::Test {
protected:
    // Members are initialised in this order, and it matters: the note takes the server's address
    // and the sheet is created from the note.
    TTestAndroidServerExt Server;
    TAnSNote* Note = TAnSNote::Create(&Server);
    TAnSNoteSheet* Sheet = Note->CreateSheet(-1, QStringLiteral("Tab"), QString());
    // Given a plain font explicitly, unlike the view in the default font test, which is built
    // without one.
    TAnSRichView View{TFontInfo()};
};

TEST_F(AndroidSheetConvert, theSpacingRuleMakesTabsOfFourBlankAndSpacePairs) {
    const QByteArray run(" &nbsp; &nbsp; &nbsp; &nbsp;");
    // The rule needs four full pairs: three stay as they are, eight give two tabs, and five give
    // one tab with the last pair left over. The entity is matched in lower case only.
    struct Case {
        QByteArray In, Out;
    } cases[] = {
        {"a" + run + "b", "a\tb"},
        {"a &nbsp; &nbsp; &nbsp;b", "a &nbsp; &nbsp; &nbsp;b"},
        {run + run, "\t\t"},
        {" &NBSP; &nbsp; &nbsp; &nbsp;", " &NBSP; &nbsp; &nbsp; &nbsp;"},
        {run + " &nbsp;", "\t &nbsp;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnSSheetSpacesToTabs(c.In), c.Out) << c.In.constData();
        // Checked from the tab side: a tab is widened to the run and must shrink back to the same
        // text, even with a spare pair behind it.
        if (!c.In.contains("NBSP") && c.Out.count('\t') > 0) EXPECT_EQ(AnSSheetSpacesToTabs(AnSSheetTabsToSpaces(c.Out)), c.Out);
    }
    // The way out: every tab, wherever it stands, as one run.
    const struct {
        QByteArray In, Out;
    } outward[] = {
        {"a\tb", "a" + run + "b"},
        {"\t", run},
        {"\t\tx\t", run + run + "x" + run},
        {"no tab", "no tab"},
        {"", ""},
    };
    for (const auto& c : outward) EXPECT_EQ(AnSSheetTabsToSpaces(c.In), c.Out) << c.In.constData();
    // Both ways through the documents: a tab of the tab arrives as the run
    // in the sheet and comes back as a tab.
    TRVContent c;
    AddPara(c, {Text(QStringLiteral("a\tb"))});
    View.TabToSheet(RVSaveRtf(c), *Sheet);
    EXPECT_TRUE(Sheet->CodedText().contains(run));
    EXPECT_FALSE(Sheet->CodedText().contains('\t'));
    EXPECT_EQ(AllText(FromRtf(View.SheetToTab(*Sheet))), QStringLiteral("a\tb"));
    // A sheet the app wrote with the run reads it as one tab.
    Sheet->CodedText() = "<html><body><p>x" + run + "y</p></body></html>";
    EXPECT_EQ(AllText(FromRtf(View.SheetToTab(*Sheet))), QStringLiteral("x\ty"));
    // In a table cell too; and HTML that holds the reader's own stand-in
    // character keeps it and still gets its tab.
    Sheet->CodedText() = "<table><tr><td>a" + run + "b</td></tr></table>";
    // DeepText is needed here, since AllText skips table blocks and would return nothing.
    EXPECT_TRUE(DeepText(FromRtf(View.SheetToTab(*Sheet)).Body).contains(QStringLiteral("a\tb")));
    // The three bytes are U+E009 in UTF-8. The literal is split before "d" because d is a hex
    // digit and would otherwise be taken into the escape.
    Sheet->CodedText() = "<p>c\xEE\x80\x89" "d" + run + "e</p>";
    EXPECT_EQ(AllText(FromRtf(View.SheetToTab(*Sheet))), QStringLiteral("c\uE009d\te"));
    // Tabs of the markup itself are white space as HTML has it, not text.
    Sheet->CodedText() = "<html>\n\t<body>\n\t\t<p>x</p>\n\t\t<p\tclass=\"a\">y</p>\n\t</body>\n</html>";
    const QString text = AllText(FromRtf(View.SheetToTab(*Sheet)));
    EXPECT_FALSE(text.contains(u'\t'));
    // Spaces are removed first, so the test does not fix how many the markup's white space leaves
    // behind.
    EXPECT_EQ(QString(text).remove(u' '), QStringLiteral("xy"));
}

TEST_F(AndroidSheetConvert, picturesComeOnlyFromTheSheetByIdentifier) {
    TAnSNoteImage* pic = Sheet->NewImage();
    pic->SetID(42);
    pic->Data() = PngOf(Qt::red);
    TAnSNoteImage* broken = Sheet->NewImage();
    broken->SetID(43);
    broken->Data() = QByteArray("not a picture");
    const TSheetImageImport import(Sheet);
    // The prefix matches in either case and outer spaces are ignored. 41 belongs to no image, 43
    // exists but holds no picture, and "cid:42" contains "id:42" without starting with it.
    struct Case {
        const char* Src;
        bool Found;
    } cases[] = {
        {"id:42", true}, {"ID:42", true}, {" Id:42 ", true}, {"id:abc", false}, {"id:0", false},
        {"id:41", false}, {"id:43", false}, {"42", false}, {"file:///etc/passwd", false},
        {"http://example.invalid/a.png", false}, {"cid:42", false},
    };
    for (const Case& c : cases) {
        QByteArray data;
        EXPECT_EQ(import.ImageRequired(QString::fromLatin1(c.Src), data), c.Found) << c.Src;
        // The bytes come back exactly as stored, not encoded anew.
        if (c.Found) EXPECT_EQ(data, pic->Data());
    }
    // A picture that does not decode is left out with a line in the run's log.
    EXPECT_EQ(Server.Lines().filter(QStringLiteral("Picture 43 of the sheet")).size(), 1);
    // In a whole sheet: the "id:" picture is read; a data URI, a file and an
    // address give nothing, and the picture's file name is never a path.
    const QString dataUri = RVPictureDataUri(PngOf(Qt::blue));
    Sheet->CodedText() = QStringLiteral("<p>a<img src=\"ID:42\"/>b<img src=\"%1\"/>c<img src=\"file:///tmp/x.png\"/>"
                                        "<img src=\"http://example.invalid/y.png\"/><img src=\"id:abc\"/></p>")
                             .arg(dataUri)
                             .toUtf8();
    pic->SetFilename(QStringLiteral("/etc/passwd"));
    const TRVContent tab = FromRtf(View.SheetToTab(*Sheet));
    EXPECT_EQ(AllText(tab), QStringLiteral("abc"));
    // Must stop the test on failure: with no pictures the loop below would check nothing and pass.
    ASSERT_EQ(Pictures(tab), 1);
    for (const TRVItemData& it : Items(tab))
        if (it.Kind == rvikPicture) EXPECT_EQ(QImage::fromData(it.Picture.Data).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(AndroidSheetConvert, exportsPicturesAsIdentifiedImagesOfTheSheetOnly) {
    TRVContent c;
    AddPara(c, {Text(QStringLiteral("one")), Picture(PngOf(Qt::red)), Text(QStringLiteral("two")), Picture(PngOf(Qt::green, 10))});
    const QByteArray rtf = RVSaveRtf(c);
    // The second round converts into a sheet that already has images; the count must stay at two,
    // so old images are replaced and not added to.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        View.TabToSheet(rtf, *Sheet);
        ASSERT_EQ(Sheet->ImagesCount(), 2);
        QStringList expected;
        for (const auto& i : Sheet->Images()) {
            expected << QStringLiteral("id:") + QString::number(i->ID());
            EXPECT_EQ(i->Filename(), QString::number(i->ID()) + QStringLiteral(".png"));
            EXPECT_FALSE(QImage::fromData(i->Data()).isNull());
        }
        // Comparing whole lists also checks the order: sources in the HTML follow the order of the
        // sheet's images. An image with ID 7 would be "7.png" by name and "id:7" as source.
        EXPECT_EQ(Sources(Sheet->CodedText()), expected);
    }
    // A page kept in the editor's own format gives the same sheet.
    const QByteArray html = Sheet->CodedText();
    View.TabToSheet(RVSaveNative(c), *Sheet);
    EXPECT_EQ(Sheet->ImagesCount(), 2);
    QByteArray unnamed = Sheet->CodedText(), expected = html;
    // Strips the numbers before comparing, so "id:7" and "id:9" count as equal and only the rest
    // of the HTML has to match.
    static const QRegularExpression Ids(QStringLiteral("id:[0-9]+"));
    EXPECT_EQ(QString::fromUtf8(unnamed).replace(Ids, QStringLiteral("id:")), QString::fromUtf8(expected).replace(Ids, QStringLiteral("id:")));
    View.TabToSheet(rtf, *Sheet);
    // And back: both pictures, in place.
    const TRVContent back = FromRtf(View.SheetToTab(*Sheet));
    EXPECT_EQ(AllText(back), QStringLiteral("onetwo"));
    EXPECT_EQ(Pictures(back), 2);
    // An empty tab empties the sheet's formatted text and pictures.
    View.TabToSheet(QByteArray(), *Sheet);
    EXPECT_TRUE(Sheet->CodedText().isEmpty());
    EXPECT_EQ(Sheet->ImagesCount(), 0);
    // Empty HTML gives empty bytes rather than an RTF document without text, so the result is not
    // passed to FromRtf.
    EXPECT_TRUE(View.SheetToTab(*Sheet).isEmpty());
}

TEST_F(AndroidSheetConvert, boldLinksAndCheckBoxesSurviveTheRoundTrip) {
    TRVContent c;
    // Starts from the document's first style where there is one, so that bold is the only
    // difference from the plain text.
    TFontInfo bold = c.Style.TextStyles.empty() ? TFontInfo() : c.Style.TextStyles[0];
    bold.Style |= 1; // bold
    const int boldNo = c.Style.FindOrAddTextStyle(bold);
    TFontInfo link = c.Style.TextStyles[0];
    link.Jump = true;
    link.Color = QColor(0, 0, 255);
    const int linkNo = c.Style.FindOrAddTextStyle(link);
    TRVItemData l = Text(QStringLiteral("site"), linkNo);
    // A link has two parts, the Jump flag in its style and the target in the item's Tag; both are
    // checked after the round trip.
    l.Tag = QStringLiteral("https://example.invalid/page");
    AddPara(c, {Text(QStringLiteral("plain ")), Text(QStringLiteral("strong"), boldNo), Text(QStringLiteral(" ")), l});
    AddPara(c, {CheckBoxItemData(true, 0), Text(QStringLiteral("buy milk"))});
    TRVIOHooks hooks;
    // This document holds a check box besides text, so it is saved with the item hook that the
    // other tests do without.
    hooks.SaveItem = SaveRichItemToFile;
    const QByteArray rtf = RVSaveRtf(c, hooks);

    View.TabToSheet(rtf, *Sheet);
    const QString html = QString::fromUtf8(Sheet->CodedText());
    EXPECT_TRUE(html.contains(QStringLiteral("https://example.invalid/page")));
    const TRVContent back = FromRtf(View.SheetToTab(*Sheet));
    EXPECT_EQ(AllText(back), QStringLiteral("plain strong sitebuy milk"));
    bool sawBold = false, sawLink = false, sawBox = false;
    for (const TRVItemData& it : Items(back)) {
        // Runs for every item, pictures included, so the style number goes through ValidTextNo
        // before it is used as an index.
        const TFontInfo& f = back.Style.TextStyles[size_t(back.Style.ValidTextNo(it.StyleNo))];
        // The text must match as a whole: if "strong" came back split into two items, the flag
        // would stay false and the test would fail.
        if (it.Kind == rvikText && it.Text == QStringLiteral("strong")) sawBold = (f.Style & 1) != 0;
        if (it.Kind == rvikText && it.Text == QStringLiteral("site"))
            sawLink = f.Jump && it.Tag == QStringLiteral("https://example.invalid/page");
        // A check box may return as a picture or as a hotspot; either counts, and its checked
        // state is not compared.
        if (it.Kind == rvikPicture || it.Kind == rvikHotspot) sawBox = true;
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawLink);
    EXPECT_TRUE(sawBox);
}

TEST_F(AndroidSheetConvert, readsAnyHtmlWithoutFailing) {
    // Covers unclosed tags, bytes that are not UTF-8, an identifier without a number, a long row
    // of opening brackets and a table without a body. Only the absence of an exception is checked,
    // not the result.
    for (const QByteArray& html : {QByteArray("<p><b>unclosed"), QByteArray("\xff\xfe garbage"), QByteArray("<img src=\"id:\">"),
                                   QByteArray(2000, '<'), QByteArray("<table><tr><td>x</td></tr></table>")}) {
        Sheet->CodedText() = html;
        EXPECT_NO_THROW(View.SheetToTab(*Sheet));
    }
}

TEST_F(AndroidSheetConvert, textWithoutAFontOfItsOwnTakesTheNotesDefaultFont) {
    // The settings outlive this test, so the destructor resets them on every way out. It is
    // declared before the first Set so that both changes are covered.
    struct TRestore {
        ~TRestore() {
            Settings::NotesDefFont::Name.Reset();
            Settings::NotesDefFont::Size.Reset();
        }
    } restore;
    Settings::NotesDefFont::Name.Set(QStringLiteral("Courier New"));
    Settings::NotesDefFont::Size.Set(14);
    // Must be built after the settings are changed, as it takes its default font from them; the
    // fixture's View already has its own.
    TAnSRichView view;
    EXPECT_EQ(view.DefaultFont().FontName, QStringLiteral("Courier New"));
    // Sizes are held in half points: 14 points are 28 here, and the 20pt span below becomes 40.
    EXPECT_EQ(view.DefaultFont().SizeHalfPoints, 28);
    Sheet->CodedText() = "<html><body><p>plain</p><p><span style=\"font-family:Arial; font-size:20pt\">own</span></p></body></html>";
    const TRVContent tab = FromRtf(view.SheetToTab(*Sheet));
    // Both start as false, so a text that is missing or merged with another fails the test just as
    // a wrong font does.
    bool plain = false, own = false;
    for (const TRVItemData& it : Items(tab)) {
        const TFontInfo& f = tab.Style.TextStyles[size_t(tab.Style.ValidTextNo(it.StyleNo))];
        if (it.Text == QStringLiteral("plain")) plain = f.FontName == QStringLiteral("Courier New") && f.SizeHalfPoints == 28;
        if (it.Text == QStringLiteral("own")) own = f.FontName == QStringLiteral("Arial") && f.SizeHalfPoints == 40;
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(own);
}
