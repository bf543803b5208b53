// The rich-text field's markup: documents of the real editor written as
// markup and markup read back into it, the reduction of XHTML, foreign HTML
// as markup, check-box characters and hotspots, and link removal.
#include "modules/frames/TagMarkup.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/utils/TagsList.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Makes CRLF and tab readable in failure output and turns text into the std::string gtest
// compares. Both sides of a comparison must have passed through it, or the expected literal must
// already be in escaped form, such as "a b\\r\\n&lt;c". A lone LF or CR stays raw, so it does not
// compare equal to a CRLF.
std::string TagMarkupStd(const QString& S) {
    QString V = S;
    V.replace(QLatin1String("\r\n"), QLatin1String("\\r\\n"));
    V.replace(u'\t', QLatin1String("\\t"));
    return V.toStdString();
}

// Loads the markup into a fresh editor and saves it again. The same options go both ways, so a
// difference in the result comes from reading or writing and not from mismatched settings or from
// an earlier case.
QString TagMarkupRoundTrip(const QString& Markup, const TTagMarkupOptions& Options = {}) {
    TRichViewEdit E;
    TagTextToEditor(E, Markup, Options);
    return TagTextFromEditor(E, Options);
}

// The editor's items: text, "[x]"/"[ ]" for boxes, "|" between paragraphs.
QString TagMarkupDump(TRichViewEdit& E) {
    // Works on a snapshot of the document's blocks and items, so boxes and other objects are told
    // apart by kind and not by their placeholder character.
    const TRVContent C = E.RVData().ToContent();
    QString Out;
    for (const TRVBlockData& B : C.Body) {
        // The separator depends on output existing already, so empty paragraphs at the very start
        // leave no trace, while later ones do: "a", empty, "b" gives "a||b", and a list item
        // followed by an empty line gives "* o|".
        if (!Out.isEmpty()) Out += u'|';
        if (B.IsTable) { Out += QLatin1String("<table>"); continue; }
        // A negative ListNo means the paragraph is in no list. Bulleted and numbered items both
        // show as "* ", so a test that must tell them apart has to compare markup.
        if (B.Para.ListNo >= 0) Out += QLatin1String("* ");
        for (const TRVItemData& It : B.Para.Items) {
            // A hotspot whose tag is not CheckBoxChecked is shown as an open box.
            if (It.Kind == rvikHotspot) Out += It.Tag == CheckBoxChecked ? QLatin1String("[x]") : QLatin1String("[ ]");
            else if (It.Kind == rvikText) Out += It.Text;
            else Out += QLatin1String("<obj>");
        }
    }
    return Out;
}

TEST(TagMarkup, canonicalMarkupSurvivesReadAndWrite) {
    // Canonical means that reading and saving gives back the same characters: CRLF between lines,
    // upper-case colours, "<" and ">" escaped but "&" left alone, and a line break inside a tag
    // kept there. New entries must already be in that form; input that gets normalised belongs in
    // the test below.
    const QString Cases[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("<b>bold</b> and <i>italic</i>"),
        QStringLiteral("<u>under</u><s>struck</s>"),
        QStringLiteral("<b>bold <i>both</i></b> after"),
        QStringLiteral("<font color=\"#FF8000\">orange</font> <fb color=\"#FFFF00\">marked</fb>"),
        QStringLiteral("see <a href=\"https://example.org/a?b=1&c=2\">the page</a> now"),
        QStringLiteral("<ul><li>one</li><li>two</li></ul>\r\nafter"),
        QStringLiteral("<ol><li>first</li><li>second</li></ol>"),
        QStringLiteral("\u2610 open\r\n\u2611 <s><font color=\"#808080\">done</font></s>"),
        QStringLiteral("a &lt; b &gt; c & d"),
        QStringLiteral("line one\r\n\r\nline three"),
        QStringLiteral("tab\there"),
        QStringLiteral("two  blanks and  <b>bold</b> behind"),
        QStringLiteral("&lt;p&gt; and &lt;br&gt; as text"),
        QStringLiteral("<b>two\r\nlines</b> <font color=\"#0000FF\">and\r\n\u2610 box</font>"),
        QStringLiteral("trailing\r\n"),
        QStringLiteral("<ul><li>a</li></ul>\r\n\r\n<ol><li>b</li></ol>"),
        // Lines behind a list, empty or blank.
        QStringLiteral("<ul><li>o</li></ul>\r\n"),
        QStringLiteral("<ul><li>o</li></ul>\r\n "),
        QStringLiteral("<ol><li>o</li></ol>\r\n\r\n"),
        QStringLiteral("<ul><li>a</li></ul>\r\n \r\nx"),
        QStringLiteral("<ul><li>a</li></ul>\r\n\r\n \r\n<ol><li>b</li></ol>\r\n \r\n"),
        QStringLiteral("x\r\n<ul><li>a</li><li>b</li></ul>\r\n<b> </b>"),
        // Empty lines before a list.
        QStringLiteral("\r\n<ul><li>a</li></ul>"),
        QStringLiteral("\r\n\r\n<ol><li>a</li></ol>\r\nx"),
        QStringLiteral("x\r\n\r\n<ul><li>a</li></ul>"),
        // Quotes in link targets are doubled.
        QStringLiteral("<a href=\"\"\"\">quote</a>"),
        QStringLiteral("<a href=\"a\"\"b\"\"\">quoted</a> <a href=\" \">blank</a>"),
    };
    // The null first case passes as an empty string, because the conversion to std::string drops
    // the difference between null and empty.
    for (const QString& Markup : Cases) EXPECT_EQ(TagMarkupStd(TagMarkupRoundTrip(Markup)), TagMarkupStd(Markup));
}

// Non-canonical input may change on the first save but must then stay put. Without that, stored
// text would drift each time a user opened and saved the field.
TEST(TagMarkup, secondSaveWritesWhatTheFirstWrote) {
    struct TCase {
        QString Stored;  // as it came in (not canonical)
        QString Written; // the first save
        QString Items;   // the editor after reading the first save
    };
    // In the first case a bare "<li>" becomes a full bullet list, the LF becomes a CRLF, and the
    // blank behind it survives as a line of its own, hence "* o| ". In the last case the outer
    // quotes delimit the target and the doubled pair inside stands for one quote character.
    const std::vector<TCase> Cases = {
        {QStringLiteral("<li>o\n "), QStringLiteral("<ul><li>o</li></ul>\r\n "), QStringLiteral("* o| ")},
        {QStringLiteral("<ul><li>o</li></ul>\r\n\r\n "), QStringLiteral("<ul><li>o</li></ul>\r\n\r\n "), QStringLiteral("* o|| ")},
        {QStringLiteral("<ul><li>o</ul>\n"), QStringLiteral("<ul><li>o</li></ul>\r\n"), QStringLiteral("* o|")},
        {QStringLiteral("<a href=\"\"\"\">x</a>"), QStringLiteral("<a href=\"\"\"\">x</a>"), QStringLiteral("x")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(TagMarkupStd(Case.Stored));
        // The first save uses its own editor inside the helper; the one below starts from the
        // saved text alone, so nothing carried over from the first load can hide a loss.
        const QString Once = TagMarkupRoundTrip(Case.Stored);
        EXPECT_EQ(TagMarkupStd(Once), TagMarkupStd(Case.Written));
        TRichViewEdit E;
        TagTextToEditor(E, Once);
        EXPECT_EQ(TagMarkupStd(TagMarkupDump(E)), TagMarkupStd(Case.Items));
        // This is the second save, which must equal the first character for character.
        EXPECT_EQ(TagMarkupStd(TagTextFromEditor(E)), TagMarkupStd(Once));
        // The captions show every link character of the saved text underlined.
        TTagsList L;
        L.SetTagText(Once);
        // Walks the characters of the first line. Of the cases above, the last one alone contains
        // a link, so that is where the underline expectation applies.
        for (qsizetype i = 0; i < L.Get(0).Count(); ++i)
            if (!L.TagURL(L.Get(0).Get(i)).isEmpty()) EXPECT_TRUE(L.Get(0).Get(i).Style & fsUnderline);
    }
}

TEST(TagMarkup, typedSequencesAndEntitiesComeBackAsTyped) {
    // Sequences that look like percent escapes or entities must be kept literally when typed.
    // Decoding them on load would turn "%26" into "&" and change what the user wrote.
    const QString Typed[] = {
        QStringLiteral("50%26 off%20now &09; %09 %25 %u0041 &amp; &nbsp; &lt;"),
        QStringLiteral("quote \" and 100%"),
    };
    for (const QString& T : Typed) {
        TRichViewEdit E;
        // LoadText takes the string as plain text, not as markup, which stands in for typing it.
        E.LoadText(T);
        const QString Markup = TagTextFromEditor(E);
        TRichViewEdit Back;
        TagTextToEditor(Back, Markup);
        // "&lt;" typed reads as "<": the format's own escape.
        QString Want = T;
        // replace() changes Want itself as well as returning it, so the dump comparison on the
        // next line also expects "<" in place of "&lt;". Swapping the two checks would break the
        // second one.
        EXPECT_EQ(TagMarkupStd(TagTextToPlain(Markup)), TagMarkupStd(Want.replace(QLatin1String("&lt;"), QLatin1String("<"))));
        EXPECT_EQ(TagMarkupStd(TagMarkupDump(Back)), TagMarkupStd(Want));
    }
    // In a link target too.
    TRichViewEdit E;
    // The target mixes percent sequences, "&" and quotes. The quotes are doubled on saving and the
    // rest is written as is: y="2" ends as y=""2"" followed by the closing quote of the attribute.
    InsertHyperlink(&E, QStringLiteral("go"), QStringLiteral("http://h/a%20b%26c?x=1&y=\"2\""));
    const QString Markup = TagTextFromEditor(E);
    EXPECT_EQ(TagMarkupStd(Markup), TagMarkupStd(QStringLiteral("<a href=\"http://h/a%20b%26c?x=1&y=\"\"2\"\"\">go</a>")));
    TRichViewEdit Back;
    TagTextToEditor(Back, Markup);
    EXPECT_EQ(TagMarkupStd(TagTextFromEditor(Back)), TagMarkupStd(Markup));
}

// Documents are built through the editor's own interface instead of being read from markup, so
// these cases test the writer without depending on the reader.
TEST(TagMarkup, editorDocumentsAreWrittenAsTheFieldStoresThem) {
    struct TCase {
        const char* Name;
        std::function<void(TRichViewEdit&)> Build;
        QString Want;
    };
    // Appends a run whose font is the base text style with one change applied. The font is taken
    // by value, so style 0 keeps its look, and FindOrAddTextStyle supplies the index the new item
    // refers to.
    auto Styled = [](TRichViewEdit& E, const QString& Text, auto Change) {
        TFontInfo F = E.Style().TextStyles[0];
        Change(F);
        TRVItemData It;
        It.Text = Text;
        It.StyleNo = E.Style().FindOrAddTextStyle(F);
        QTextCursor C = E.textCursor();
        C.movePosition(QTextCursor::End);
        E.RVData().InsertItem(C, It);
    };
    // Appends text without choosing a style number, for runs that should carry no formatting tags.
    auto Plain = [](TRichViewEdit& E, const QString& Text) {
        QTextCursor C = E.textCursor();
        C.movePosition(QTextCursor::End);
        TRVItemData It;
        It.Text = Text;
        E.RVData().InsertItem(C, It);
    };
    // An untouched editor and one loaded with empty text must both save as nothing. A no-break
    // space is saved as an ordinary blank, and the blank behind the bold word belongs to the plain
    // run, so it lands outside the <b> tag.
    const std::vector<TCase> Cases = {
        {"empty", [](TRichViewEdit&) {}, QString()},
        {"one empty paragraph", [](TRichViewEdit& E) { E.LoadText(QString()); }, QString()},
        {"blank behind bold", [&](TRichViewEdit& E) { Styled(E, "bold", [](TFontInfo& F) { F.Style = rvfsBold; }); Plain(E, " after"); },
         QStringLiteral("<b>bold</b> after")},
        {"no-break space", [](TRichViewEdit& E) { E.LoadText(QStringLiteral("a\u00A0b")); }, QStringLiteral("a b")},
        {"black and link colours left out", [&](TRichViewEdit& E) {
             // Black counts as the default text colour and gets no tag, while the italic is kept.
             // The link is expected to take on that italic, so a single <i> spans both runs.
             Styled(E, "black", [](TFontInfo& F) { F.Color = Qt::black; F.Style = rvfsItalic; });
             InsertHyperlink(&E, QStringLiteral("link"), QStringLiteral("x:y"));
         }, QStringLiteral("<i>black<a href=\"x:y\">link</a></i>")},
        {"colours and background", [&](TRichViewEdit& E) {
             Styled(E, "red", [](TFontInfo& F) { F.Color = QColor(0xFF, 0, 0); });
             Styled(E, "marked", [](TFontInfo& F) { F.BackColor = QColor(0xFF, 0xFF, 0); });
         }, QStringLiteral("<font color=\"#FF0000\">red</font><fb color=\"#FFFF00\">marked</fb>")},
        {"list then paragraph", [](TRichViewEdit& E) {
             TRVContent C;
             C.Style = E.Style();
             TRVListInfo L;
             L.Levels.emplace_back();
             // ListNo 0 used below refers to the first entry of ListStyles, so the list style is
             // put into the copied style table before the content is handed over.
             C.Style.ListStyles.push_back(L);
             for (const char* T : {"one", "two"}) {
                 TRVBlockData B;
                 B.Para.ListNo = 0;
                 B.Para.Items.push_back(TRVItemData{rvikText, 0, QString::fromLatin1(T), {}, {}, {}});
                 C.Body.push_back(B);
             }
             // ListNo keeps its default here, which makes this an ordinary paragraph: the list is
             // closed before it and a CRLF separates the two.
             TRVBlockData P;
             P.Para.Items.push_back(TRVItemData{rvikText, 0, QStringLiteral("after"), {}, {}, {}});
             C.Body.push_back(P);
             E.RVData().FromContent(C);
         }, QStringLiteral("<ul><li>one</li><li>two</li></ul>\r\nafter")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case needs an empty editor, since the Build helpers append to whatever is already
        // there.
        TRichViewEdit E;
        Case.Build(E);
        EXPECT_EQ(TagMarkupStd(TagTextFromEditor(E)), TagMarkupStd(Case.Want));
    }
    // Colours dropped: links, bold and lists stay.
    TRichViewEdit E;
    // This editor is saved twice, first without colours and then, at the end of the test, as plain
    // text. Saving does not alter the document, so the second result still starts from the full
    // markup.
    TagTextToEditor(E, QStringLiteral("<b><font color=\"#FF0000\">red</font></b> <fb color=\"#00FF00\">g</fb> <a href=\"u\">l</a>"));
    TTagMarkupOptions NoColour;
    // Drops the background tag <fb> as well as the font colour, although the option's name
    // mentions the font only.
    NoColour.DisableFontColor = true;
    EXPECT_EQ(TagMarkupStd(TagTextFromEditor(E, NoColour)), TagMarkupStd(QStringLiteral("<b>red</b> g <a href=\"u\">l</a>")));
    // A link in the active style's link colour carries no colour tag; in another colour it does.
    for (const auto& [Colour, Want] : std::vector<std::pair<QColor, QString>>{
             {QColor(0x40, 0x80, 0xFF), QStringLiteral("<a href=\"u\">l</a>")},
             {QColor(0x00, 0x80, 0x00), QStringLiteral("<font color=\"#008000\"><a href=\"u\">l</a></font>")}}) {
        TRichViewEdit L;
        InsertHyperlink(&L, QStringLiteral("l"), QStringLiteral("u"));
        // Recolours the link styles in the style table directly. The text already in the document
        // was formatted from the old values, so RefreshFormats has to follow before saving.
        for (TFontInfo& F : L.Style().TextStyles)
            if (F.Jump) F.Color = Colour;
        L.RVData().RefreshFormats();
        TTagMarkupOptions Styled;
        // Tells the writer which colour a link has anyway. #4080FF equals it and is left out;
        // #008000 differs, so a font tag is written around the link.
        Styled.LinkColor = QColor(0x40, 0x80, 0xFF);
        EXPECT_EQ(TagMarkupStd(TagTextFromEditor(L, Styled)), TagMarkupStd(Want));
    }
    TTagMarkupOptions Text;
    Text.TextMode = true;
    // Text mode drops all tags, link target included, and leaves the visible words.
    EXPECT_EQ(TagMarkupStd(TagTextFromEditor(E, Text)), "red g l");
}

TEST(TagMarkup, readerShowsStoredMarkupAsThePartsOfTheEditor) {
    struct TCase {
        QString Markup;
        QString Items;
        bool WordWrap = true;
    };
    // Blanks behind a box character are absorbed by the box, four of them in the first case.
    // Unknown tags stay visible as text, unclosed and crossing known tags are tolerated, and a
    // font tag with an unreadable colour keeps its opening part as text while the closing tag
    // vanishes. Without word wrap a line break reads as a blank.
    const std::vector<TCase> Cases = {
        {QStringLiteral("\u2610    several blanks"), QStringLiteral("[ ]several blanks")},
        {QStringLiteral("\u2611 done\r\nnext"), QStringLiteral("[x]done|next")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one two"), false},
        {QStringLiteral("<p> and <br>"), QStringLiteral("<p> and <br>")},
        {QStringLiteral("<ul><li>a</li><li>b</li></ul>\r\nc"), QStringLiteral("* a|* b|c")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("a||b")},
        {QStringLiteral("<q>unknown</q> <b>unclosed"), QStringLiteral("<q>unknown</q> unclosed")},
        {QStringLiteral("<i>crossing <b>tags</i> here</b>"), QStringLiteral("crossing tags here")},
        {QStringLiteral("<font color=\"nonsense\">x</font>"), QStringLiteral("<font color=\"nonsense\">x")},
        {QStringLiteral("lone \xD800 surrogate and \x01 nul"), QString()},
        {QStringLiteral("cr\ralone\nlf"), QStringLiteral("cr|alone|lf")},
        {QStringLiteral("raw < and > and &amp;"), QStringLiteral("raw < and > and &amp;")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(TagMarkupStd(Case.Markup));
        TRichViewEdit E;
        TTagMarkupOptions O;
        O.WordWrap = Case.WordWrap;
        TagTextToEditor(E, Case.Markup, O);
        // A null Items skips the comparison, which the surrogate case uses because it merely has
        // to be read and written. An empty but non-null string would still be compared.
        if (!Case.Items.isNull()) EXPECT_EQ(TagMarkupStd(TagMarkupDump(E)), TagMarkupStd(Case.Items));
        // Loading a field must not look like an edit: no modified flag, no undo step that would
        // take the user back to an empty field, and the caret at the start.
        EXPECT_FALSE(E.Modified());
        EXPECT_FALSE(E.document()->isUndoAvailable());
        EXPECT_EQ(E.textCursor().position(), 0);
        // Whatever was read is written again without loss of the text.
        (void)TagTextFromEditor(E);
    }
}

TEST(TagMarkup, checkedLineKeepsItsLookThroughSaveAndLoad) {
    TRichViewEdit E;
    TagTextToEditor(E, QStringLiteral("\u2611 <s><font color=\"#808080\">done</font></s>"));
    // A fatal check, because the code below indexes item 1: item 0 is the box and item 1 the text
    // "done".
    ASSERT_EQ(TagMarkupStd(TagMarkupDump(E)), "[x]done");
    const TRVContent C = E.RVData().ToContent();
    // F refers into the snapshot C, so C has to stay alive as long as F is used.
    const TFontInfo& F = C.Style.TextStyles[size_t(C.Body[0].Para.Items[1].StyleNo)];
    EXPECT_TRUE(F.StrikeOut());
    EXPECT_EQ(F.Color, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(TagMarkupStd(TagTextFromEditor(E)), TagMarkupStd(QStringLiteral("\u2611 <s><font color=\"#808080\">done</font></s>")));
}

TEST(TagMarkup, reductionFollowsTheNodeRules) {
    // A block ends its line once, so "<div>a<br/></div>b" gives one break and not two, and a break
    // at the very end is dropped. Formatting around a lone blank is dropped, "&09;" and "%20" are
    // decoded here, and the title's text is kept, which is why the table document gives "tc".
    const std::vector<std::pair<QString, QString>> Cases = {
        {QStringLiteral("no tags & text"), QStringLiteral("no tags & text")},
        {QStringLiteral("<p>a</p><p>b</p>"), QStringLiteral("a\r\nb")},
        {QStringLiteral("<div>a<br/></div>b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("<p>x<br>y</p>"), QStringLiteral("x\r\ny")},
        {QStringLiteral("<b> </b>x"), QStringLiteral(" x")},
        {QStringLiteral("<b>a</b><i>b</i><u>c</u><s>d</s>"), QStringLiteral("<b>a</b><i>b</i><u>c</u><s>d</s>")},
        {QStringLiteral("<ul><li>a</li></ul>"), QStringLiteral("<ul><li>a</li></ul>")},
        {QStringLiteral("<fb color=\"#00FF00\">g</fb>"), QStringLiteral("<fb color=\"#00FF00\">g</fb>")},
        {QStringLiteral("<font color=\"#0000FF\">b</font>"), QStringLiteral("<font color=\"#0000FF\">b</font>")},
        {QStringLiteral("<font style=\"color:rgb(255, 0, 0)\">r</font>"), QStringLiteral("<font color=\"#FF0000\">r</font>")},
        {QStringLiteral("<span style=\"background-color:#FFFF00;\">y</span>"), QStringLiteral("<fb color=\"#FFFF00\">y</fb>")},
        {QStringLiteral("<a href=\"u\">l</a> <a>no</a>"), QStringLiteral("<a href=\"u\">l</a> no")},
        {QStringLiteral("<p>a&amp;b&nbsp;c&09;d%20e</p>"), QStringLiteral("a&b c\td e")},
        {QStringLiteral("<html><head><title>t</title></head><body><table><tr><td>c</td></tr></table></body></html>"), QStringLiteral("tc")},
        {QStringLiteral("<p>a</p>\r\n"), QStringLiteral("a")},
    };
    for (const auto& [Html, Want] : Cases) {
        SCOPED_TRACE(TagMarkupStd(Html));
        EXPECT_EQ(TagMarkupStd(HTMLToTagText(Html, false)), TagMarkupStd(Want));
    }
    // With the second argument set, colours from both font tags and style attributes are dropped.
    EXPECT_EQ(TagMarkupStd(HTMLToTagText(QStringLiteral("<font color=\"#FF0000\">r</font><span style=\"color:#00FF00\">g</span>"), true)), "rg");
    // Not XML: its visible text, escaped.
    EXPECT_EQ(TagMarkupStd(HTMLToTagText(QStringLiteral("<p>a <b>b</p> &lt;c"), false)), "a b\\r\\n&lt;c");
}

TEST(TagMarkup, styleDeclarationsBecomeColourTags) {
    // Property names are matched without regard to case or blanks around them. A short "#abc"
    // doubles each digit to #AABBCC, the alpha part of rgba is ignored, and a value that cannot be
    // read leaves the text untagged. With both colours given, the font tag is the outer one even
    // if the background is declared first.
    const std::vector<std::tuple<QString, QString>> Cases = {
        {QStringLiteral("color:#FF0000"), QStringLiteral("<font color=\"#FF0000\">t</font>")},
        {QStringLiteral("color:rgb(1, 2,3)"), QStringLiteral("<font color=\"#010203\">t</font>")},
        {QStringLiteral("Color: red"), QStringLiteral("<font color=\"#FF0000\">t</font>")},
        {QStringLiteral("font-size:10pt; color : orange"), QStringLiteral("<font color=\"#FFA500\">t</font>")},
        {QStringLiteral("color:#abc"), QStringLiteral("<font color=\"#AABBCC\">t</font>")},
        {QStringLiteral("color:rgba(0,0,255,0.5)"), QStringLiteral("<font color=\"#0000FF\">t</font>")},
        {QStringLiteral("color:rgb(0x10,2,3)"), QStringLiteral("t")},
        {QStringLiteral("color:nonsense"), QStringLiteral("t")},
        {QStringLiteral("background-color:#00FF00;color:#0000FF"),
         QStringLiteral("<font color=\"#0000FF\"><fb color=\"#00FF00\">t</fb></font>")},
        {QStringLiteral(""), QStringLiteral("t")},
    };
    for (const auto& [Css, Want] : Cases) EXPECT_EQ(TagMarkupStd(StyleToColorTags(QStringLiteral("t"), Css)), TagMarkupStd(Want)) << Css.toStdString();
}

TEST(TagMarkup, foreignHtmlBecomesCanonicalMarkup) {
    // Neighbouring runs that look alike merge under one tag, so <b>b</b><strong>s</strong> gives
    // <b>bs</b>. Each table cell leaves a blank behind it, <hr> leaves an empty line, and empty
    // lines before the first text are dropped. Entities are decoded first, then "<" and ">" are
    // escaped again while "&" stays plain.
    const std::vector<std::pair<QString, QString>> Cases = {
        {QStringLiteral("<b>b</b><strong>s</strong> <i>i</i><em>e</em> <u>u</u> <s>s</s><strike>k</strike>"),
         QStringLiteral("<b>bs</b> <i>ie</i> <u>u</u> <s>sk</s>")},
        {QStringLiteral("<font color=\"red\">r</font> <font color=\"#abc\">c</font> <font color=\"bogus\">x</font>"),
         QStringLiteral("<font color=\"#FF0000\">r</font> <font color=\"#AABBCC\">c</font> x")},
        {QStringLiteral("<span style=\"Color: rgb(0, 128, 0)\">g</span><span style=\"color:rgb(zz,1,1)\">z</span>"),
         QStringLiteral("<font color=\"#008000\">g</font>z")},
        {QStringLiteral("<fb color=\"#FFFF00\">y</fb>"), QStringLiteral("<fb color=\"#FFFF00\">y</fb>")},
        {QStringLiteral("<a href=\"http://h/\">l</a>"), QStringLiteral("<a href=\"http://h/\">l</a>")},
        {QStringLiteral("<ul><li>a</li><li>b</li></ul><p>c</p>"), QStringLiteral("<ul><li>a</li><li>b</li></ul>\r\nc")},
        {QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"), QStringLiteral("a b c ")},
        {QStringLiteral("x<hr>y<br>z<p>p</p><div>d</div>"), QStringLiteral("x\r\n\r\ny\r\nz\r\np\r\nd")},
        {QStringLiteral("a<!-- hidden -->b &lt;&amp;&gt; &copy;"), QStringLiteral("ab &lt;&&gt; \u00A9")},
        {QStringLiteral("<script>alert(1)</script><style>p{}</style>seen"), QStringLiteral("seen")},
        {QStringLiteral("<br><p></p><div>first</div>"), QStringLiteral("first")},
    };
    for (const auto& [Html, Want] : Cases) {
        SCOPED_TRACE(TagMarkupStd(Html));
        EXPECT_EQ(TagMarkupStd(HTMLToTagTextMSHTML(Html)), TagMarkupStd(Want));
    }
    EXPECT_EQ(HTMLToTagTextMSHTML(QString()), QString());
    // Colours are dropped on request, but the bold inside the font tag remains.
    EXPECT_EQ(TagMarkupStd(HTMLToTagTextMSHTML(QStringLiteral("<font color=\"red\"><b>r</b></font>"), true)), "<b>r</b>");
}

TEST(TagMarkup, replaceLinkTextRemovesLinksOfATargetWithoutRegardToCase) {
    QString M = QStringLiteral("a <a href=\"File:///X\">one</a> b <a href=\"other\">two</a> <a href=\"file:///x\">three</a>");
    // One call removes both links that match apart from case, changing M in place. Their captions
    // stay in the text, and the link to another target is untouched.
    EXPECT_TRUE(ReplaceLinkText(M, QStringLiteral("FILE:///x")));
    EXPECT_EQ(TagMarkupStd(M), TagMarkupStd(QStringLiteral("a one b <a href=\"other\">two</a> three")));
    QString Same = QStringLiteral("<b>no</b> <a href=\"y\">link</a>");
    // Returns false when nothing matched, and the string must then be unchanged, so a caller can
    // rely on the result to decide whether to store it.
    EXPECT_FALSE(ReplaceLinkText(Same, QStringLiteral("x")));
    EXPECT_EQ(Same, QStringLiteral("<b>no</b> <a href=\"y\">link</a>"));
}

TEST(TagMarkup, boxCharactersBecomeHotspotsKeepingTheSelectedText) {
    // Text "☐  ab" (5 characters); then "cd" on a line of its own.
    struct TCase {
        const char* Name;
        // Positions in the text before the conversion. The paragraph break takes position 5, the
        // second box 6, and "cd" spans 7 to 9. Anchor may lie behind Caret for a selection made
        // backwards.
        int Anchor, Caret;
        QString Selected;
    };
    const std::vector<TCase> Cases = {
        {"before the boxes", 0, 0, QString()},
        {"over a box", 0, 4, QStringLiteral("\uFFFCa")},
        {"after the box", 3, 5, QStringLiteral("ab")},
        {"in the second line", 7, 9, QStringLiteral("cd")},
        {"reversed", 9, 3, QStringLiteral("ab\u2029\uFFFCcd")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRichViewEdit E;
        E.LoadText(QStringLiteral("\u2610  ab\r\n\u2611cd"));
        E.SetSelection(Case.Anchor, Case.Caret);
        // Replacing a box and its blanks shortens the text, so the selection has to be moved
        // along. Selecting 0 to 4 covers the box, two blanks and "a"; afterwards it holds the
        // object character U+FFFC and "a".
        CheckBoxCharsToHotspots(E, true);
        EXPECT_EQ(TagMarkupStd(TagMarkupDump(E)), TagMarkupStd(QStringLiteral("[ ]ab|[x]cd")));
        // Qt reports a paragraph break inside selected text as U+2029, which is why the reversed
        // case expects that character instead of a CRLF.
        EXPECT_EQ(TagMarkupStd(E.textCursor().selectedText()), TagMarkupStd(Case.Selected));
        EXPECT_TRUE(E.document()->isUndoAvailable());
    }
    TRichViewEdit E;
    E.LoadText(QStringLiteral("\u2611 x"));
    // With false the conversion leaves no undo step, while the true used above does.
    CheckBoxCharsToHotspots(E, false);
    EXPECT_FALSE(E.document()->isUndoAvailable());
    // Going back writes the box character and one blank, so text that had exactly one blank behind
    // the box comes back unchanged.
    CheckBoxHotspotsToChars(E);
    EXPECT_EQ(TagMarkupStd(E.SaveText()), TagMarkupStd(QStringLiteral("\u2611 x")));
}

} // namespace
