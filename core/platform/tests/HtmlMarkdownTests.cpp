// HTML and Markdown: our own documents come back as the same document in
// each format's terms and a second save gives the same text; what other
// programs put on the clipboard reads into the expected document; outside
// input of any shape ends quickly with a consistent document.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVText.h"
#include "core/platform/tests/RichTextCases.h"
#include "core/platform/tests/RichTextDump.h"
#include "core/platform/tests/RichTextFixtures.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QXmlStreamReader>

#include <ctime>

#include <gtest/gtest.h>

namespace {

// Both overloads give gtest a std::string, which it compares and prints as readable text when a
// check fails. A QString goes out as UTF-8, a QByteArray byte for byte.
std::string S(const QString& Q) { return Q.toStdString(); }
std::string S(const QByteArray& B) { return B.toStdString(); }

// Passes the content through a real document and back. The round trip tests do this to both sides
// of a comparison, so whatever FromContent and ToContent change is the same on each side, and a
// difference that remains comes from the format's writer or reader.
TRVContent HtmlTestShown(const TRVContent& C) {
    TRVDocument D;
    D.FromContent(C);
    return D.ToContent();
}

// Processor time of the calling thread, not wall clock time, so waiting while other processes run
// does not count. Work done on another thread would not be counted either.
double HtmlTestThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Pictures kept in memory under a name with the caller's prefix, as an
// export writes them into its folder.
struct THtmlTestPictures {
    // Keyed by the name handed back to the writer. The round trip test also compares two of these
    // maps, so both the names and the picture bytes have to match.
    QHash<QString, QByteArray> Files;
    // The name comes from the number of files kept so far: the first picture is Vexaimg1.png, the
    // next Vexaimg2.png. The same pictures in the same order therefore get the same names in a
    // fresh store. The callback holds this, so the store has to outlive it and stay where it is.
    TRVSavePicture Saver() {
        return [this](const QByteArray& Data, const TRVItemData&) {
            const QString Name = QStringLiteral("Vexaimg%1.png").arg(Files.size() + 1);
            Files.insert(Name, Data);
            return Name;
        };
    }
    // Answers only for names the Saver gave out. For an unknown name it returns false and leaves
    // Data as it was.
    TRVLoadPicture Loader() const {
        return [this](const QString& Src, QByteArray& Data) {
            if (!Files.contains(Src)) return false;
            Data = Files.value(Src);
            return true;
        };
    }
};

// The parts of a document that have to survive HTML. The same mask goes to Dump for the original
// and for the reloaded document, so taking a flag out loosens the round trip test for every case
// at once.
constexpr unsigned HtmlKeeps = rvdump::kMarks | rvdump::kFont | rvdump::kPara | rvdump::kListKind | rvdump::kTableProps |
                               rvdump::kPictureSize | rvdump::kCheckpoints | rvdump::kEmptyParas | rvdump::kListDetail;
// Markdown is held to less than HTML: the font, paragraph, table property, picture size and
// checkpoint flags are not in this mask.
constexpr unsigned MarkdownKeeps = rvdump::kMarks | rvdump::kListKind | rvdump::kCellText | rvdump::kBreaksSplit;

// Returns an empty string for well-formed XML, otherwise the parser's message with its line. The
// reader's atEnd() also turns true after an error, so the loop ends on broken input too.
QString HtmlWellFormedProblem(const QByteArray& Html) {
    QXmlStreamReader R(Html);
    while (!R.atEnd()) R.readNext();
    return R.hasError() ? QStringLiteral("%1 at line %2").arg(R.errorString()).arg(R.lineNumber()) : QString();
}

class HtmlRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Two checks in one: the reloaded document dumps the same as the one saved, and saving it again
// gives the same bytes. The second catches differences that the mask leaves out of the dump.
TEST_P(HtmlRoundTrip, ourHtmlComesBackAsTheSameDocument) {
    TRVContent Original;
    GetParam().Build(Original);
    const TRVContent Shown = HtmlTestShown(Original);
    THtmlTestPictures Pictures;
    const QByteArray Html = RVSaveHtml(Shown, {}, Pictures.Saver());
    EXPECT_EQ(HtmlWellFormedProblem(Html), QString());
    TRVContent Loaded;
    // The loader reads from the store the save has just filled, so a src in the HTML that differs
    // from the name the Saver returned finds no picture.
    ASSERT_TRUE(RVLoadHtml(QString::fromUtf8(Html), Loaded, {}, Pictures.Loader()));
    const TRVContent Back = HtmlTestShown(Loaded);
    EXPECT_EQ(S(rvdump::Dump(Back, HtmlKeeps)), S(rvdump::Dump(Shown, HtmlKeeps)));
    // The second save needs an empty store of its own. Reusing the first would continue the
    // numbering, and Vexaimg2.png in place of Vexaimg1.png would make the HTML differ.
    THtmlTestPictures Again;
    EXPECT_EQ(S(RVSaveHtml(Back, {}, Again.Saver())), S(Html));
    EXPECT_EQ(Again.Files, Pictures.Files);
}

// One test per document and format, named after the case. gtest accepts only letters, digits and
// underscores here and needs each name to be unique, which binds the Name of every round trip
// case.
INSTANTIATE_TEST_SUITE_P(Documents, HtmlRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class MarkdownRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Same scheme as for HTML with the smaller mask and without picture callbacks. The Markdown is
// added to the failure message, since the dumps alone do not show which text was misread.
TEST_P(MarkdownRoundTrip, ourMarkdownComesBackAsTheSameDocument) {
    TRVContent Original;
    GetParam().Build(Original);
    const TRVContent Shown = HtmlTestShown(Original);
    const QString Md = RVSaveMarkdown(Shown);
    TRVContent Loaded;
    ASSERT_TRUE(RVLoadMarkdown(Md, Loaded));
    const TRVContent Back = HtmlTestShown(Loaded);
    EXPECT_EQ(S(rvdump::Dump(Back, MarkdownKeeps)), S(rvdump::Dump(Shown, MarkdownKeeps))) << S(Md);
    EXPECT_EQ(S(RVSaveMarkdown(Back)), S(Md));
}

INSTANTIATE_TEST_SUITE_P(Documents, MarkdownRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(HtmlWriter, picturesGoThroughTheCallerAndLinksThroughTheHook) {
    TRVContent C;
    // The link is a text item whose tag holds the target. The picture is 4 by 3 pixels but shown
    // at 40 by 30, so the checks below can tell the shown size from the pixel size.
    C.Body.push_back(rvfix::Para({rvfix::Text("see "), rvfix::Text("here", 1, "vexa://db/notes/2"),
                                  rvfix::Picture(rvfix::Png(4, 3, 0xFF00FF00), 40, 30)}));
    TRVIOHooks H;
    // The hook adds a raw ampersand and raw quotes to the target. The writer has to escape after
    // the hook has run: &x="1" must arrive in the attribute as &amp;x=&quot;1&quot;, or the quote
    // would end the href early.
    H.WriteHyperlink = [](int, const TRVItemData&, TRVSaveFormat, QString& T, QString&) { T += "&x=\"1\""; };
    int Calls = 0;
    const QByteArray Html = RVSaveHtml(HtmlTestShown(C), H, [&](const QByteArray& Data, const TRVItemData& It) {
        ++Calls;
        EXPECT_TRUE(Data.startsWith("\x89PNG"));
        EXPECT_EQ(It.Picture.Width, 40);
        return QStringLiteral("cid:part1");
    });
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(Html.contains("<a href=\"vexa://db/notes/2&amp;x=&quot;1&quot;\">")) << Html.constData();
    EXPECT_TRUE(Html.contains("<img src=\"cid:part1\" width=\"40\" height=\"30\"")) << Html.constData();
    // Without a callback the picture travels inside the HTML.
    const QByteArray Inline = RVSaveHtml(HtmlTestShown(C));
    EXPECT_TRUE(Inline.contains("src=\"data:image/png;base64,")) << Inline.constData();
    TRVContent Back;
    // No loader is passed, so the reader has to decode the data URI itself for the third item to
    // come back as a picture.
    ASSERT_TRUE(RVLoadHtml(QString::fromUtf8(Inline), Back));
    ASSERT_EQ(Back.Body[0].Para.Items.size(), 3u);
    EXPECT_EQ(Back.Body[0].Para.Items[2].Kind, rvikPicture);
    EXPECT_EQ(Back.Body[0].Para.Items[2].Picture.Width, 40);
}

TEST(HtmlWriter, anchorsAtTheEndOfAParagraphComeBack) {
    // K is copied into each paragraph, so it can be renamed and used again for the second one.
    TRVItemData K;
    K.Kind = rvikCheckpoint;
    K.Name = "end";
    TRVContent C;
    C.Body.push_back(rvfix::Para({rvfix::Text("text"), K}));
    K.Name = "only";
    // A paragraph with nothing but an anchor has no text to carry it. It still has to come back as
    // a paragraph of its own, which the plain text below shows as the empty line between "text"
    // and "x".
    C.Body.push_back(rvfix::Para({K}));
    C.Body.push_back(rvfix::Para({rvfix::Text("x")}));
    const TRVContent Shown = HtmlTestShown(C);
    const QByteArray Html = RVSaveHtml(Shown);
    TRVContent Back;
    ASSERT_TRUE(RVLoadHtml(QString::fromUtf8(Html), Back));
    EXPECT_EQ(S(rvdump::Dump(HtmlTestShown(Back), HtmlKeeps)), S(rvdump::Dump(Shown, HtmlKeeps))) << Html.constData();
    EXPECT_EQ(S(RVSaveText(Back)), "text\r\n\r\nx");
}

TEST(HtmlWriter, defaultStyleCanBeTheBodyStyle) {
    TRVContent C;
    C.Style.TextStyles[0].FontName = "Verdana";
    // Copied after the font name is set, so the two styles differ in weight but not in font. That
    // is why the expected span for "b" carries font-weight and no font-family.
    TFontInfo Bold = C.Style.TextStyles[0];
    Bold.Style = rvfsBold;
    Bold.Standard = false;
    // The item "b" below refers to this style by index 2, so the push relies on a new TRVContent
    // starting with two text styles.
    C.Style.TextStyles.push_back(Bold);
    C.Body.push_back(rvfix::Para({rvfix::Text("a"), rvfix::Text("b", 2)}));
    TRVHtmlOptions O;
    O.DefaultStyleAsStyle0 = true;
    const QByteArray Html = RVSaveHtml(HtmlTestShown(C), {}, {}, O);
    EXPECT_TRUE(Html.contains("<body style=\"font-family:'Verdana';")) << Html.constData();
    // With the default style on the body, "a" needs no style attribute at all and "b" states only
    // what differs from the body.
    EXPECT_TRUE(Html.contains("<span>a</span><span style=\"font-weight:700\">b</span>")) << Html.constData();
    EXPECT_EQ(HtmlWellFormedProblem(Html), QString());
}

// Shared by the HTML and the Markdown reader tests; in the latter the Html field holds Markdown.
// Check looks at structure that plain text cannot show, and may be left empty.
struct THtmlForeignCase {
    const char* Name;
    const char* Html;
    const char* Text;               // RVSaveText of the result
    std::function<void(const TRVContent&)> Check;
};

TEST(HtmlReader, readsWhatOtherProgramsPutOnTheClipboard) {
    const std::vector<THtmlForeignCase> Cases = {
        {"clipboardHeaderAndFragment",
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000250\r\nStartFragment:0000000141\r\nEndFragment:0000000214\r\n"
         "<html><body>outside<!--StartFragment--><p>inside <b>bold</b></p><!--EndFragment-->after</body></html>",
         "inside bold", [](const TRVContent& C) {
             // Neither the header lines nor "outside" and "after" may reach the document; only
             // what stands between the fragment markers counts. The two items are "inside " with
             // its trailing space, and "bold".
             ASSERT_EQ(C.Body[0].Para.Items.size(), 2u);
             EXPECT_TRUE(C.Style.TextStyles[size_t(C.Body[0].Para.Items[1].StyleNo)].Bold());
         }},
        {"boldTagBesideBoldStyle",
         "<p><b>tag</b> and <span style=\"font-weight:bold\">style</span> and <strong>strong</strong></p>",
         "tag and style and strong", [](const TRVContent& C) {
             // Five runs: tag, and, style, and, strong. The three ways of asking for bold have to
             // end in one shared text style, not in three equal ones.
             const auto& Items = C.Body[0].Para.Items;
             ASSERT_EQ(Items.size(), 5u);
             EXPECT_EQ(Items[0].StyleNo, Items[2].StyleNo);
             EXPECT_EQ(Items[2].StyleNo, Items[4].StyleNo);
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[0].StyleNo)].Bold());
             EXPECT_FALSE(C.Style.TextStyles[size_t(Items[1].StyleNo)].Bold());
         }},
        {"breakInsideParagraph", "<p>one<br>two<br/>three</p><p>next</p>", "one\r\ntwo\r\nthree\r\nnext",
         [](const TRVContent& C) { EXPECT_EQ(C.Body.size(), 2u); }},
        {"backgroundTag", "<p>plain <fb color=\"#ffff00\">marked</fb> plain</p>", "plain marked plain",
         [](const TRVContent& C) {
             const auto& Items = C.Body[0].Para.Items;
             ASSERT_EQ(Items.size(), 3u);
             EXPECT_EQ(C.Style.TextStyles[size_t(Items[1].StyleNo)].BackColor, QColor(255, 255, 0));
             // An invalid colour stands for no background, so the unmarked text must not get white
             // or any other real colour.
             EXPECT_FALSE(C.Style.TextStyles[size_t(Items[0].StyleNo)].BackColor.isValid());
         }},
        {"remotePictureNeverFetched", "<p>a<img src=\"http://example.invalid/x.png\" width=\"10\">b</p>", "ab",
         [](const TRVContent& C) { EXPECT_EQ(C.Body[0].Para.Items.size(), 1u); }},
        {"anchorsAndLinks", "<p><a name=\"top\"></a>start <a href=\"https://a.test/?q=1&amp;r=2\">link</a></p>", "start link",
         [](const TRVContent& C) {
             // The empty named anchor becomes an item of its own ahead of the text, which puts
             // "start " at index 1 and the link at index 2. The link's target is kept with &amp;
             // already decoded.
             const auto& Items = C.Body[0].Para.Items;
             ASSERT_EQ(Items.size(), 3u);
             EXPECT_EQ(Items[0].Kind, rvikCheckpoint);
             EXPECT_EQ(Items[0].Name, "top");
             EXPECT_EQ(Items[2].Tag, "https://a.test/?q=1&r=2");
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[2].StyleNo)].Jump);
         }},
        {"nestedListsAndRule", "<ol><li>one<ul><li>inner</li></ul></li><li>two</li></ol><hr><p>end</p>",
         "one\r\ninner\r\ntwo\r\n\r\nend", [](const TRVContent& C) {
             // The blocks are one, inner, two, the rule and end. The rule is a paragraph of its
             // own without text, hence the empty line before "end" in the expected text.
             ASSERT_GE(C.Body.size(), 5u);
             EXPECT_EQ(C.Body[0].Para.ListLevel, 0);
             EXPECT_EQ(C.Body[1].Para.ListLevel, 1);
             // The inner list is a second level of the same list style, not a list of its own.
             // Numbering or bullets are then decided per level.
             EXPECT_EQ(C.Body[0].Para.ListNo, C.Body[1].Para.ListNo);
             const TRVListInfo& L = C.Style.ListStyles[size_t(C.Body[0].Para.ListNo)];
             EXPECT_TRUE(L.Levels[0].IsNumbered());
             EXPECT_FALSE(L.Levels[1].IsNumbered());
             EXPECT_TRUE(C.Body[3].Para.IsLine);
         }},
        {"tableWithSpans", "<table border=\"1\"><tr><td colspan=\"2\">wide</td></tr><tr><td>a</td><td>b</td></tr></table>",
         "wide\r\na\r\nb\r\n", [](const TRVContent& C) {
             ASSERT_TRUE(C.Body[0].IsTable);
             const TRVTableData& T = *C.Body[0].Table;
             EXPECT_EQ(T.Rows, 2);
             // The first row has a single cell, so the column count has to take its colspan of 2
             // into account.
             EXPECT_EQ(T.Cols, 2);
             EXPECT_EQ(T.Cells[0].ColSpan, 2);
         }},
    };
    for (const THtmlForeignCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRVContent C;
        // A failed ASSERT here ends the whole test, so later cases do not run. One inside a Check
        // leaves only that lambda, and the loop goes on.
        ASSERT_TRUE(RVLoadHtml(QString::fromUtf8(Case.Html), C));
        EXPECT_EQ(S(RVSaveText(C)), Case.Text);
        if (Case.Check) Case.Check(C);
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
    }
}

TEST(MarkdownReader, readsWhatPeoplePaste) {
    const std::vector<THtmlForeignCase> Cases = {
        {"taskList", "- [ ] open\n- [x] done\n", "[ ] open\r\n[x] done", [](const TRVContent& C) {
             // The box is not turned into an item of its own: the paragraph becomes a list item
             // and "[x] " stays at the front of its text.
             ASSERT_EQ(C.Body.size(), 2u);
             EXPECT_GE(C.Body[0].Para.ListNo, 0);
             EXPECT_EQ(C.Body[1].Para.Items[0].Text, "[x] done");
         }},
        {"pipeTable", "| a | b |\n|---|---|\n| c | d \\| e |\n", "a\r\nb\r\nc\r\nd | e\r\n", [](const TRVContent& C) {
             ASSERT_TRUE(C.Body[0].IsTable);
             // The source has three lines, but the dashes only separate the header and do not
             // count as a row. The escaped bar in the last cell is text and does not open a third
             // column.
             EXPECT_EQ(C.Body[0].Table->Rows, 2);
             EXPECT_EQ(C.Body[0].Table->Cols, 2);
             // The header row is not bold text of the document.
             EXPECT_FALSE(C.Style.TextStyles[size_t(C.Body[0].Table->Cells[0].Body[0].Para.Items[0].StyleNo)].Bold());
         }},
        {"nestedLists", "1. one\n   - inner\n     1. deep\n2. two\n", "one\r\ninner\r\ndeep\r\ntwo", [](const TRVContent& C) {
             ASSERT_EQ(C.Body.size(), 4u);
             EXPECT_EQ(C.Body[1].Para.ListLevel, 1);
             EXPECT_EQ(C.Body[2].Para.ListLevel, 2);
             EXPECT_EQ(C.Body[3].Para.ListLevel, 0);
             // Three nested lists, numbered, bulleted and numbered again, share one list style
             // with a marker kind for each level. The last item returns to level 0 of that same
             // list.
             for (const auto& B : C.Body) EXPECT_EQ(B.Para.ListNo, C.Body[0].Para.ListNo);
             const TRVListInfo& L = C.Style.ListStyles[size_t(C.Body[0].Para.ListNo)];
             EXPECT_TRUE(L.Levels[0].IsNumbered());
             EXPECT_FALSE(L.Levels[1].IsNumbered());
             EXPECT_TRUE(L.Levels[2].IsNumbered());
         }},
        {"escapedCharacters", "\\*not emphasis\\* \\# \\[x\\](y) a\\_b", "*not emphasis* # [x](y) a_b", [](const TRVContent& C) {
             // One item means that the escapes neither split the text into runs nor start a mark.
             ASSERT_EQ(C.Body[0].Para.Items.size(), 1u);
             EXPECT_FALSE(C.Style.TextStyles[size_t(C.Body[0].Para.Items[0].StyleNo)].Italic());
         }},
        {"marksAndLink", "**b** *i* ~~s~~ [l](https://a.test/)", "b i s l", [](const TRVContent& C) {
             const auto& Items = C.Body[0].Para.Items;
             // Four marked runs with a plain space between each pair make seven items, so the
             // marked ones stand at 0, 2, 4 and 6.
             ASSERT_EQ(Items.size(), 7u);
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[0].StyleNo)].Bold());
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[2].StyleNo)].Italic());
             EXPECT_TRUE(C.Style.TextStyles[size_t(Items[4].StyleNo)].StrikeOut());
             EXPECT_EQ(Items[6].Tag, "https://a.test/");
         }},
    };
    for (const THtmlForeignCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRVContent C;
        ASSERT_TRUE(RVLoadMarkdown(QString::fromUtf8(Case.Html), C));
        EXPECT_EQ(S(RVSaveText(C)), Case.Text);
        if (Case.Check) Case.Check(C);
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
    }
}

TEST(MarkdownWriter, escapesTextAndWritesCheckBoxesThroughTheHook) {
    TRVContent C;
    TRVItemData Box;
    Box.Kind = rvikHotspot;
    Box.Tag = "CHECKED";
    C.Body.push_back(rvfix::Para({Box, rvfix::Text("done")}));
    C.Body.push_back(rvfix::Para({rvfix::Text("# not *a* heading [x](y) 1. | ~")}));
    C.Body.push_back(rvfix::Para({rvfix::Text("1. not a list")}));
    TRVIOHooks H;
    // For a hotspot the hook supplies the Markdown and clears DoDefault to take the place of the
    // default output. Other items leave DoDefault untouched and are written as usual.
    H.SaveItem = [](TRVItemData& It, TRVSaveFormat F, QString& Out, bool& DoDefault) {
        EXPECT_EQ(F, rvsfMarkdown);
        if (It.Kind == rvikHotspot) { Out = It.Tag == "CHECKED" ? "* [X] " : "* [ ] "; DoDefault = false; }
    };
    const QString Md = RVSaveMarkdown(HtmlTestShown(C), H);
    EXPECT_TRUE(Md.startsWith("* [X] done\n\n")) << Md.toStdString();
    TRVContent Back;
    ASSERT_TRUE(RVLoadMarkdown(Md, Back));
    // The hook's "[X]" reads back as "[x]", as text of the list item. The other two paragraphs
    // return with exactly the characters they had.
    EXPECT_EQ(S(RVSaveText(Back)), std::string("[x] done\r\n# not *a* heading [x](y) 1. | ~\r\n1. not a list"));
    EXPECT_GE(Back.Body[0].Para.ListNo, 0);
    // A negative ListNo means the paragraph is in no list. "1. not a list" would come back
    // numbered if the writer left its start unescaped.
    EXPECT_LT(Back.Body[1].Para.ListNo, 0);
    EXPECT_LT(Back.Body[2].Para.ListNo, 0);
}

TEST(HtmlMarkdownReaders, oddInputsEndQuicklyWithAConsistentDocument) {
    QString DeepDivs;
    // The tags are never closed, so the reader meets 100000 open elements at once. A reader that
    // calls itself for each level would risk running out of stack here.
    for (int i = 0; i < 100000; ++i) DeepDivs += QLatin1String("<div>");
    DeepDivs += QLatin1String("deep");
    QString DeepTables;
    for (int i = 0; i < 200; ++i) DeepTables += QLatin1String("<table><tr><td>");
    DeepTables += QLatin1String("x");
    const std::vector<std::pair<const char*, QString>> Html = {
        {"nested divs", DeepDivs},
        {"table without rows", QStringLiteral("<table></table><table><tr></tr></table><p>after</p>")},
        {"remote picture", QStringLiteral("<img src=\"http://example.invalid/a.png\"><img src=\"file:///etc/passwd\">")},
        {"bad data uri", QStringLiteral("<img src=\"data:image/png;base64,AAAA\"><img src=\"data:,\">")},
        {"nested tables", DeepTables},
        {"huge spans", QStringLiteral("<table><tr><td colspan=\"99999\" rowspan=\"99999\">x</td></tr></table>")},
        {"unclosed", QStringLiteral("<p><b><i><a href=\"x\"><table><tr><td><ul><li>")},
        {"fb without end", QStringLiteral("<fb color=\"zzz\">a<fb>b</fb></fb></fb>")},
        {"many distinct styles", [] {
             QString S;
             // Each number becomes a colour of six hex digits, so 255 gives #0000ff. All 20000
             // spans need a different text style, which makes a linear search through the styles
             // for every span costly.
             for (int i = 0; i < 20000; ++i) S += QStringLiteral("<span style=\"color:#%1\">x</span>").arg(i, 6, 16, QChar('0'));
             return S;
         }()},
    };
    for (const auto& [Name, Input] : Html) {
        SCOPED_TRACE(Name);
        // The input is already built at this point. The measured time covers loading, copying and
        // normalizing, but not the two saves at the end.
        const double Start = HtmlTestThreadSeconds();
        TRVContent C;
        // The result is not checked, since a reader may turn such input down. What counts is that
        // the content it leaves behind can be normalized.
        RVLoadHtml(Input, C);
        // Normalizing works on a copy, so the two savers below get the content just as the reader
        // left it.
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
        // Each case takes well under half a second here; the bound catches
        // a reader gone quadratic while leaving room for a loaded machine,
        // where the thread's processor time grows too.
        EXPECT_LT(HtmlTestThreadSeconds() - Start, 2.0);
        (void)RVSaveHtml(C);
        (void)RVSaveMarkdown(C);
    }
    const std::vector<std::pair<const char*, QString>> Markdown = {
        {"nested quotes", QString(10000, u'>') + QStringLiteral(" deep")},
        {"stars", QString(100000, u'*')},
        {"brackets", QString(50000, u'[') + QString(50000, u']')},
        {"nested lists", [] { QString S; for (int i = 0; i < 2000; ++i) S += QString(i * 2, u' ') + QStringLiteral("- x\n"); return S; }()},
        {"remote picture", QStringLiteral("![a](http://example.invalid/a.png) ![b](/etc/passwd)")},
    };
    for (const auto& [Name, Input] : Markdown) {
        SCOPED_TRACE(Name);
        const double Start = HtmlTestThreadSeconds();
        TRVContent C;
        RVLoadMarkdown(Input, C);
        TRVContent Copy = C;
        EXPECT_TRUE(RVNormalizeContent(Copy));
        EXPECT_LT(HtmlTestThreadSeconds() - Start, 1.0);
        // Neither a web address nor a local path in the text may turn into a picture when no
        // loader is given.
        for (const auto& B : C.Body)
            if (!B.IsTable)
                for (const auto& It : B.Para.Items) EXPECT_NE(It.Kind, rvikPicture);
    }
}

// Markdown's characters are escaped wherever they stand in a text, and
// characters a text cannot hold are left out.
TEST(MarkdownWriter, escapesMarksAnywhereInATextAndDropsControlCharacters) {
    // An exclamation mark is escaped only in front of a bracket, where it would start a picture.
    // Tabs stay while the other control characters go. A line separator (U+2028) starts a new
    // paragraph, and the dash after it then needs an escape or it would begin a list. The literal
    // with "\x01" is split because the b after it would otherwise be read as another hex digit.
    const std::vector<std::pair<QString, QString>> Cases = {
        {QStringLiteral("a*b_c"), QStringLiteral("a\\*b\\_c")},
        {QStringLiteral("see ![img] and [x]"), QStringLiteral("see \\!\\[img\\] and \\[x\\]")},
        {QStringLiteral("ends with!"), QStringLiteral("ends with!")},
        {QStringLiteral("a\x01" "b\x1f" "c\td"), QStringLiteral("abc\td")},
        {QStringLiteral("#tag <b> & |x| ~y~ `z` \\"), QStringLiteral("\\#tag \\<b\\> \\& \\|x\\| \\~y\\~ \\`z\\` \\\\")},
        {QStringLiteral("one") + QChar(0x2028) + QStringLiteral("- two"), QStringLiteral("one\n\n\\- two")},
    };
    for (const auto& [Text, Expected] : Cases) {
        TRVContent C;
        C.Body.push_back(rvfix::Para({rvfix::Text(Text)}));
        // The content goes to the writer without passing through a document first, so the writer
        // itself has to handle the control characters and the line separator. Trimming removes the
        // line end after the last paragraph.
        EXPECT_EQ(S(RVSaveMarkdown(C).trimmed()), S(Expected)) << S(Text);
    }
}

} // namespace

TEST(HtmlReader, dataUrisCanBeLeftToTheCaller) {
    QImage Img(3, 3, QImage::Format_ARGB32);
    Img.fill(Qt::red);
    QByteArray Png;
    {
        // The block ends the buffer's life, and so closes it, before Png is used.
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        Img.save(&B, "PNG");
    }
    // One picture carries its bytes in the HTML, the other is a name only the caller knows.
    const QString Html = QStringLiteral("<p>a<img src=\"%1\"/>b<img src=\"mine\"/></p>").arg(RVPictureDataUri(Png));
    QStringList Asked;
    // Every request is recorded before it is answered, so Asked also shows the ones that were
    // refused.
    const TRVLoadPicture Loader = [&](const QString& Src, QByteArray& Data) {
        Asked << Src;
        if (Src != QStringLiteral("mine")) return false;
        Data = Png;
        return true;
    };
    const auto PictureCount = [](const TRVContent& C) {
        int N = 0;
        for (const TRVBlockData& B : C.Body)
            for (const TRVItemData& It : B.Para.Items) N += It.Kind == rvikPicture ? 1 : 0;
        return N;
    };
    TRVContent Both;
    ASSERT_TRUE(RVLoadHtml(Html, Both, {}, Loader));
    EXPECT_EQ(PictureCount(Both), 2);
    // By default the reader decodes the data URI itself and asks the caller only about the other
    // source.
    EXPECT_EQ(Asked, QStringList({"mine"}));
    // Emptied so that the count at the end covers the second load alone.
    Asked.clear();
    TRVHtmlReadOptions Options;
    Options.DataUris = false;
    TRVContent Own;
    ASSERT_TRUE(RVLoadHtml(Html, Own, {}, Loader, Options));
    // Only "mine" is left: once the caller has refused the data URI, the reader must not fall back
    // to decoding it.
    EXPECT_EQ(PictureCount(Own), 1);
    // The caller is asked about the data URI too, and refuses it.
    EXPECT_EQ(Asked.size(), 2);
}
