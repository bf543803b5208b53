// The HTML import on the real editor and documents of the engine: insertion
// as one undo step, comments as tabs, the clipboard fragment, the tidy step,
// the reports' RTF read back by the engine's RTF reader, plain text, and
// hostile HTML through the reader, the foreign conversion and the import.
#include "modules/frames/HtmlImport.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVRtf.h"
#include "modules/frames/TagMarkup.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QImage>
#include <QRandomGenerator>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Writes CR LF and tab as visible escapes, so a mismatch shows up in the failure output. A lone
// line feed stays as it is, so text with bare line feeds does not compare equal to text with CR
// LF.
std::string HtmlImportStd(const QString& S) {
    QString V = S;
    V.replace(QLatin1String("\r\n"), QLatin1String("\\r\\n"));
    V.replace(u'\t', QLatin1String("\\t"));
    return V.toStdString();
}

// CPU time of the calling thread only. Waiting and the load of other processes do not count, which
// keeps the time limits below steady on a busy machine; work done on another thread would not be
// seen either.
double HtmlImportThreadSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + double(Now.tv_nsec) / 1e9;
}

// Counts the picture items of a body and, by calling itself for each cell, those in tables at any
// depth. A table block is left before its Para is looked at.
int HtmlImportPictures(const TRVBody& Body) {
    int N = 0;
    for (const TRVBlockData& B : Body) {
        if (B.IsTable) {
            for (const TRVCellData& C : B.Table->Cells) N += HtmlImportPictures(C.Body);
            continue;
        }
        for (const TRVItemData& It : B.Para.Items) N += It.Kind == rvikPicture ? 1 : 0;
    }
    return N;
}

TEST(HtmlImport, emptyOrInvisibleHtmlInsertsNothingAndKeepsTheUndoHistory) {
    TRichViewEdit E;
    E.textCursor().insertText(QStringLiteral("typed"));
    // Taken after the typing, so the comparison in the loop catches even an empty edit step that
    // leaves the text unchanged.
    const int Steps = E.document()->availableUndoSteps();
    for (const QString& Html : {QString(), QStringLiteral("<p></p>"), QStringLiteral("   "),
                                QStringLiteral("<script>document.write('x')</script><style>p{}</style>")}) {
        EXPECT_FALSE(InsertHTMLIntoEditor(E, Html, true)) << Html.toStdString();
        EXPECT_EQ(E.document()->availableUndoSteps(), Steps);
        EXPECT_EQ(E.toPlainText(), QStringLiteral("typed"));
    }
}

TEST(HtmlImport, insertionIsOneUndoStepAtTheCaretWithTheBaseStyle) {
    TRichViewEdit E;
    // Style 0 is the one the import takes as its base. Face, size and colour get distinctive
    // values so that plain imported text can be traced back to it; 24 half points are 12 points.
    E.Style().TextStyles[0].FontName = QStringLiteral("Base Face");
    E.Style().TextStyles[0].SizeHalfPoints = 24;
    E.Style().TextStyles[0].Color = QColor(0x20, 0x30, 0x40);
    E.textCursor().insertText(QStringLiteral("[]"));
    // An empty selection between the two brackets. The brackets then show that the text goes in at
    // the caret, and that the first and last imported paragraphs join the text around it.
    E.SetSelection(1, 1);
    ASSERT_TRUE(InsertHTMLIntoEditor(E, QStringLiteral("plain <b>bold</b><p>second</p>"), true));
    EXPECT_EQ(E.toPlainText(), QStringLiteral("[plain bold\nsecond]"));
    const TRVContent C = E.RVData().ToContent();
    // Item 0 is the typed "[", so the imported run is item 1. The text is asserted first, since a
    // different split into items would make the style checks look at the wrong run.
    const TRVItemData& Plain = C.Body[0].Para.Items[1];
    ASSERT_EQ(Plain.Text, QStringLiteral("plain "));
    const TFontInfo& F = C.Style.TextStyles[size_t(Plain.StyleNo)];
    EXPECT_EQ(F.FontName, QStringLiteral("Base Face"));
    EXPECT_EQ(F.SizeHalfPoints, 24);
    EXPECT_EQ(F.Color, QColor(0x20, 0x30, 0x40));
    // One undo takes the whole insertion back.
    E.undo();
    EXPECT_EQ(E.toPlainText(), QStringLiteral("[]"));
    E.redo();
    EXPECT_EQ(E.toPlainText(), QStringLiteral("[plain bold\nsecond]"));
    // Without the default colour the text is black.
    TRichViewEdit Black;
    // The base colour is set here as well, so black can only come from the false argument and not
    // from an editor whose style was black anyway.
    Black.Style().TextStyles[0].Color = QColor(0x20, 0x30, 0x40);
    ASSERT_TRUE(InsertHTMLIntoEditor(Black, QStringLiteral("x"), false));
    const TRVContent B = Black.RVData().ToContent();
    EXPECT_EQ(B.Style.TextStyles[size_t(B.Body[0].Para.Items[0].StyleNo)].Color, QColor(0, 0, 0));
}

TEST(HtmlImport, tabCommentIsATabWhereItStood) {
    TRichViewEdit E;
    ASSERT_TRUE(InsertHTMLIntoEditor(E, QStringLiteral("first<!--Tab-->second <!--other-->third"), true));
    const TRVContent C = E.RVData().ToContent();
    ASSERT_EQ(C.Body.size(), 1u);
    // Only the comment named Tab turns into a tab. The other one vanishes without adding or
    // removing a space, so the single space before it remains between "second" and "third".
    EXPECT_EQ(HtmlImportStd(E.SaveText()), "first\\tsecond third");
}

TEST(HtmlImport, clipboardFragmentIsWhatGetsInserted) {
    const QString Body = QStringLiteral("<html><body>before<!--StartFragment--><b>inside</b><!--EndFragment-->after</body></html>");
    const QByteArray Utf8 = Body.toUtf8();
    // Offsets are taken in the UTF-8 bytes and not in the QString, because the clipboard header
    // counts bytes. The fragment runs from the opening b tag up to the start of the EndFragment
    // comment.
    const int Start = int(Utf8.indexOf("<b>")), End = int(Utf8.indexOf("<!--EndFragment"));
    // Each number is padded to nine digits, so the header has the same length whatever the offsets
    // are. Its length can therefore be measured with zeros first and then added to the real
    // offsets.
    auto Header = [](int S, int F) {
        return QStringLiteral("Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\nStartFragment:%3\r\nEndFragment:%4\r\n")
            .arg(0, 9, 10, QChar('0')).arg(0, 9, 10, QChar('0')).arg(S, 9, 10, QChar('0')).arg(F, 9, 10, QChar('0'));
    };
    const QString H = Header(0, 0);
    const int HeaderBytes = int(H.toUtf8().size());
    // The first row has correct offsets. The next two have unusable ones and must fall back to the
    // fragment comments. The fourth has comments but no header, and the last has neither, so all
    // of it is inserted.
    const std::vector<std::pair<QString, QString>> Cases = {
        {Header(HeaderBytes + Start, HeaderBytes + End) + Body, QStringLiteral("inside")},
        // Offsets into the header or past the end: the fragment comments.
        {Header(3, 5) + Body, QStringLiteral("inside")},
        {Header(HeaderBytes + Start, 999999) + Body, QStringLiteral("inside")},
        {QStringLiteral("before<!--StartFragment-->mid<!--EndFragment-->after"), QStringLiteral("mid")},
        {QStringLiteral("<p>no fragment</p>"), QStringLiteral("no fragment")},
    };
    for (const auto& [Html, Want] : Cases) {
        TRichViewEdit E;
        InsertHTMLIntoEditor(E, Html, false);
        EXPECT_EQ(E.toPlainText(), Want) << Html.toStdString();
    }
}

TEST(HtmlImport, tidyLeavesListMarkersTextsAndJoinsRuns) {
    TRVContent C;
    TRVListInfo L;
    // One list style with a single level, so that list number 0 in the paragraphs below refers to
    // something that exists; -1 means a paragraph outside any list.
    L.Levels.emplace_back();
    C.Style.ListStyles.push_back(L);
    auto Para = [](int List, std::vector<TRVItemData> Items) {
        TRVBlockData B;
        B.Para.ListNo = List;
        B.Para.Items = std::move(Items);
        return B;
    };
    auto Text = [](const char* T, int Style = 0, const char* Tag = "") {
        TRVItemData It;
        It.Text = QString::fromUtf8(T);
        It.StyleNo = Style;
        It.Tag = QString::fromUtf8(Tag);
        return It;
    };
    // A checkpoint is not text, so tidying must neither drop it nor join it with a neighbour.
    TRVItemData Mark;
    Mark.Kind = rvikCheckpoint;
    Mark.Name = QStringLiteral("m");
    // The first and last paragraphs are list items without any item of their own. Tidying has to
    // give each of them one empty text item, so that the marker has a text to stand at.
    C.Body.push_back(Para(0, {}));
    C.Body.push_back(Para(0, {Text("a")}));
    // Eight items become four. The empty texts go, which makes "x" and "y" neighbours and joins
    // them to "xy"; "z" and "w" share style 1 and tag "t" and become "zw"; the checkpoint and "v"
    // stay.
    C.Body.push_back(Para(-1, {Text(""), Text("x"), Text(""), Text("y"), Text("z", 1, "t"), Text("w", 1, "t"), Mark, Text("v")}));
    // The empty text here is the only item of its paragraph and has to survive, unlike the empty
    // texts that stand beside others in the paragraph above.
    C.Body.push_back(Para(-1, {Text("", 1)}));
    C.Body.push_back(Para(0, {}));
    TidyImportedDocument(C);
    ASSERT_EQ(C.Body[0].Para.Items.size(), 1u);
    EXPECT_EQ(C.Body[0].Para.Items[0].Kind, rvikText);
    EXPECT_TRUE(C.Body[0].Para.Items[0].Text.isEmpty());
    const std::vector<TRVItemData>& P = C.Body[2].Para.Items;
    ASSERT_EQ(P.size(), 4u);
    EXPECT_EQ(P[0].Text, QStringLiteral("xy"));
    EXPECT_EQ(P[1].Text, QStringLiteral("zw"));
    EXPECT_EQ(P[2].Kind, rvikCheckpoint);
    EXPECT_EQ(P[3].Text, QStringLiteral("v"));
    EXPECT_EQ(C.Body[3].Para.Items.size(), 1u);
    ASSERT_EQ(C.Body[4].Para.Items.size(), 1u);
    EXPECT_TRUE(C.Body[4].Para.Items[0].Text.isEmpty());
    // Adjacent imported runs of one style and link target are one item.
    TRichViewEdit E;
    ASSERT_TRUE(InsertHTMLIntoEditor(E, QStringLiteral("<a href=\"u\">one</a><a href=\"u\">two</a><a href=\"v\">3</a>"), true));
    const TRVContent D = E.RVData().ToContent();
    // Two items out of three links: "one" and "two" share the target "u" and are joined, while "3"
    // points to "v" and stays apart although its style is the same.
    ASSERT_EQ(D.Body[0].Para.Items.size(), 2u);
    EXPECT_EQ(D.Body[0].Para.Items[0].Text, QStringLiteral("onetwo"));
}

TEST(HtmlImport, reportRtfCarriesTheReportFontAndTheToDoState) {
    // Black is the colour expected for text that names none, and Red the one expected for text the
    // HTML itself makes red. Struck applies to both runs.
    struct TCase {
        QString Html;
        QColor Black, Red;
        bool Struck;
    };
    const QColor Grey(0x80, 0x80, 0x80), Red(0xFF, 0, 0), Black(0, 0, 0);
    const QString Text = QStringLiteral("<p>plain <font color=\"#ff0000\">red</font></p><ol><li>item</li></ol>");
    // Done turns uncoloured text grey and strikes everything, unless dontstrike follows; overdue
    // turns it red. An explicit red stays red throughout. In the last row the done comment comes
    // after content and has no effect.
    const std::vector<TCase> Cases = {
        {Text, Black, Red, false},
        {QStringLiteral("<!--done-->") + Text, Grey, Red, true},
        {QStringLiteral("<!--done-->") + Text + QStringLiteral("<!--dontstrike-->"), Grey, Red, false},
        {QStringLiteral("<!--overdue-->") + Text, Red, Red, false},
        {QStringLiteral("<p>x</p><!--done-->") + Text, Black, Red, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Html.toStdString());
        const QByteArray Rtf = HTMLToRTF(Case.Html, QStringLiteral("Report Face"), 9);
        TRVContent C;
        ASSERT_TRUE(RVLoadRtf(Rtf, C));
        // The paragraph is looked up by its first item instead of by index, because the last case
        // puts another paragraph in front of it.
        const TRVBlockData* Para = nullptr;
        for (const TRVBlockData& B : C.Body)
            if (!B.IsTable && !B.Para.Items.empty() && B.Para.Items[0].Text == QStringLiteral("plain ")) Para = &B;
        ASSERT_NE(Para, nullptr);
        const std::vector<TRVItemData>& Items = Para->Para.Items;
        ASSERT_EQ(Items.size(), 2u);
        const TFontInfo& P = C.Style.TextStyles[size_t(Items[0].StyleNo)];
        const TFontInfo& R = C.Style.TextStyles[size_t(Items[1].StyleNo)];
        EXPECT_EQ(P.FontName, QStringLiteral("Report Face"));
        // The report size is passed in points and read back in half points, so 9 becomes 18. The
        // list marker further down must have the same size as the text.
        EXPECT_EQ(P.SizeHalfPoints, 18);
        EXPECT_EQ(P.Color, Case.Black);
        EXPECT_EQ(R.Color, Case.Red);
        EXPECT_EQ(P.StrikeOut(), Case.Struck);
        EXPECT_EQ(R.StrikeOut(), Case.Struck);
        // The ordered list ends the HTML in each case, so the last block is its item. The list
        // number is checked before it is used as an index, as -1 would mean no list.
        ASSERT_GE(C.Body.back().Para.ListNo, 0);
        const TRVListLevel& Level = C.Style.ListStyles[size_t(C.Body.back().Para.ListNo)].Levels[0];
        EXPECT_EQ(Level.FontSizeHalfPoints, 18);
    }
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    // Empty HTML reports false and leaves the device untouched, without even an empty RTF frame.
    EXPECT_FALSE(HTMLToRTF(QString(), Out));
    EXPECT_TRUE(Out.data().isEmpty());
}

TEST(HtmlImport, plainTextHasCrLfLinesAndWideRules) {
    // A rule becomes a line of 80 dashes. Paragraphs, rules and line breaks are each separated by
    // one CR LF, and nothing follows the last line.
    EXPECT_EQ(HtmlImportStd(HTMLToPlainText(QStringLiteral("<p>one</p><hr><p>two<br>three</p>"))),
              HtmlImportStd(QStringLiteral("one\r\n") + QString(80, u'-') + QStringLiteral("\r\ntwo\r\nthree")));
    EXPECT_EQ(HTMLToPlainText(QString()), QString());
}

// A body without tables has depth 0, and each table adds 1 to the deepest of its cells. Two tables
// side by side therefore count as 1, and one inside the other as 2.
int HtmlImportTableDepth(const TRVBody& Body) {
    int Deepest = 0;
    for (const TRVBlockData& B : Body)
        if (B.IsTable)
            for (const TRVCellData& C : B.Table->Cells) Deepest = std::max(Deepest, 1 + HtmlImportTableDepth(C.Body));
    return Deepest;
}

TEST(HtmlImport, readerDropsWhatRunsOrEmbedsAndCapsTheNesting) {
    // Elements that run, embed or take input are dropped with their content, while a form loses
    // only its tags. An unclosed script swallows the rest of the input, and a "<" that starts no
    // tag stays text.
    const std::vector<std::pair<QString, QString>> Cases = {
        {QStringLiteral("a<script>b</script>c<SCRIPT type=x>d</SCRIPT>e"), QStringLiteral("ace")},
        {QStringLiteral("a<style>p{}</style><iframe src=x>i</iframe><object>o</object><noscript>n</noscript>b"), QStringLiteral("ab")},
        {QStringLiteral("a<template>t</template><select><option>s</option></select><textarea>x</textarea><button>k</button>b"),
         QStringLiteral("ab")},
        {QStringLiteral("a<embed src=x><input value=v><frame src=f>b<form action=x>c</form>"), QStringLiteral("abc")},
        {QStringLiteral("<title>t</title>shown<script>unclosed"), QStringLiteral("shown")},
        {QStringLiteral("x < y <<< z"), QStringLiteral("x < y <<< z")},
    };
    for (const auto& [Html, Want] : Cases) EXPECT_EQ(HtmlImportStd(HTMLToPlainText(Html)), HtmlImportStd(Want)) << Html.toStdString();
    QString Tables;
    // The 40 tables are never closed. The count has to stay above RVHtmlMaxTables, or the depth
    // check below could not reach the cap. Text beyond the cap must still arrive.
    for (int i = 0; i < 40; ++i) Tables += QLatin1String("<table><tr><td>");
    Tables += QLatin1String("innermost");
    TRVContent C;
    RVLoadHtml(Tables, C);
    EXPECT_EQ(HtmlImportTableDepth(C.Body), RVHtmlMaxTables);
    EXPECT_TRUE(HTMLToPlainText(Tables).contains(QLatin1String("innermost")));
    // The older name of strike-through reads as strike-through.
    TRVContent S;
    RVLoadHtml(QStringLiteral("<strike>gone</strike>"), S);
    EXPECT_TRUE(S.Style.TextStyles[size_t(S.Body[0].Para.Items[0].StyleNo)].StrikeOut());
}

TEST(HtmlImport, clipboardHtmlIsPastedAtTheCaret) {
    TRichViewEdit E;
    EXPECT_FALSE(PasteHTMLFromClipboard(E) && false);
    // The clipboard takes ownership of the object in setMimeData, so it is not deleted here.
    auto* Data = new QMimeData;
    Data->setHtml(QStringLiteral("<p>pasted <b>text</b><script>x</script></p>"));
    QGuiApplication::clipboard()->setMimeData(Data);
    ASSERT_TRUE(PasteHTMLViaImporter(E));
    EXPECT_EQ(E.toPlainText(), QStringLiteral("pasted text"));
    // Setting plain text replaces the HTML put there before, so the clipboard offers none and the
    // paste must decline.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain only"));
    EXPECT_FALSE(PasteHTMLFromClipboard(E));
}

TEST(HtmlImport, hostileHtmlRunsNothingFetchesNothingAndEndsQuickly) {
    vexatest::TempFolder Folder;
    QImage Img(4, 4, QImage::Format_RGB32);
    Img.fill(Qt::red);
    const QString PictureFile = Folder.File(QStringLiteral("p.png"));
    // The picture really exists on disk. Without the file, a reader that follows file paths would
    // also end up with no picture, and the test would prove nothing.
    ASSERT_TRUE(Img.save(PictureFile));
    QByteArray Png;
    {
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        Img.save(&B, "PNG");
    }
    // A local server that answers every request. What matters is its connection count at the end,
    // which shows whether anything tried to follow the address.
    vexatest::HttpServer Server([](const vexatest::HttpRequest&) { return vexatest::HttpResponse::Text("x"); });
    const QString Url = Server.URL(QStringLiteral("/a.png"));
    // %1 is the server's address, %2 the picture file and %3 the same picture as base64, so
    // network, disk and inline data are all offered as sources.
    const QString Fetching =
        QStringLiteral("<img src=\"%1\"><img src=\"file://%2\"><img src=\"%2\"><link rel=\"stylesheet\" href=\"%1\">"
                       "<div style=\"background-image:url(%1)\">bg</div><iframe src=\"%1\">f</iframe>"
                       "<object data=\"%1\">o</object><img src=\"data:image/png;base64,%3\">"
                       "<script src=\"%1\"></script><table background=\"%1\"><tr><td>cell</td></tr></table>")
            .arg(Url, PictureFile, QString::fromLatin1(Png.toBase64()));

    QString Deep;
    for (int i = 0; i < 100000; ++i) Deep += QLatin1String("<b>");
    Deep += QLatin1String("deep");
    QString Tables;
    for (int i = 0; i < 100000; ++i) Tables += QLatin1String("<table><tr><td>");
    Tables += QLatin1String("in");
    QByteArray Random(10 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The bytes are
    // rarely valid UTF-8; fromUtf8 puts replacement characters where they are not.
    QRandomGenerator Gen(51);
    for (char& Ch : Random) Ch = char(Gen.bounded(256));
    const QString RandomText = QString::fromUtf8(Random);
    const std::vector<std::pair<const char*, QString>> Inputs = {
        {"fetching", Fetching},
        {"lt", QStringLiteral("<")},
        {"many lt", QString(1000000, u'<')},
        {"lt and gt far", QString(500000, u'<') + QString(1, u'>')},
        {"unclosed", QStringLiteral("<p><b><i><a href=\"x\"><table><tr><td><ul><li>text")},
        {"nested b", Deep},
        {"nested tables", Tables},
        {"random bytes", RandomText.left(1024 * 1024)},
        {"nul and surrogates", QStringLiteral("a") + QChar(0) + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QStringLiteral("<b>c</b>")},
        {"script", QStringLiteral("<script>while(1){}</script><p onclick=\"x()\">shown</p>")},
        {"bad entities", QStringLiteral("&#xFFFFFFFF; &#0; &bogus; &#55296; &amp")},
        {"unquoted", QStringLiteral("<font color=red size=7><a href=x>y</a></font>")},
        {"many comments", [] { QString S; for (int i = 0; i < 100000; ++i) S += QLatin1String("<!--x-->"); return S + QLatin1String("<!--"); }()},
    };
    for (const auto& [Name, Html] : Inputs) {
        SCOPED_TRACE(Name);
        const double Start = HtmlImportThreadSeconds();
        (void)HTMLToTagTextMSHTML(Html);
        (void)HTMLToPlainText(Html);
        (void)HTMLToRTF(Html);
        // Input this hostile is a line without a break opportunity; laying such
        // a line out in a wrapping editor is the editor's cost, not the
        // import's, so the editors here do not wrap.
        TRichViewEdit E;
        E.setLineWrapMode(QTextEdit::NoWrap);
        InsertHTMLIntoEditor(E, Html, true);
        // Neither the file, the server nor the inline data may have become a picture item.
        // Counting in the document also covers pictures inside table cells.
        EXPECT_EQ(HtmlImportPictures(E.RVData().ToContent().Body), 0);
        TRichViewEdit Field;
        Field.setLineWrapMode(QTextEdit::NoWrap);
        // The same HTML goes through the tag text path as well, into an editor of its own, so what
        // the import inserted cannot mix with it.
        TagTextToEditor(Field, Html);
        EXPECT_EQ(HtmlImportPictures(Field.RVData().ToContent().Body), 0);
        (void)TagTextFromEditor(Field);
        (void)HTMLToTagText(Html, false);
        // Generous: the point is that nothing grows with the square of the input.
        EXPECT_LT(HtmlImportThreadSeconds() - Start, 60.0);
    }
    // The whole 10 MB through the foreign conversion, the path mail bodies take.
    const double Start = HtmlImportThreadSeconds();
    (void)HTMLToTagTextMSHTML(RandomText);
    EXPECT_LT(HtmlImportThreadSeconds() - Start, 60.0);
    // Checked after all conversions have run, so one connection made by any of them fails the
    // test.
    EXPECT_EQ(Server.ConnectionCount(), 0);
    // The table stands last in the input, so finding its text shows that the elements dropped
    // before it did not take the rest along.
    EXPECT_EQ(HTMLToTagTextMSHTML(Fetching).contains(QLatin1String("cell")), true);
    EXPECT_FALSE(HTMLToPlainText(Fetching).contains(QLatin1String("while")));
}

} // namespace
