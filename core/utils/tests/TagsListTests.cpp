/*
 * Feeds markup to TTagsList and checks the plain text, the tags it keeps per character and the
 * markup it writes back. The usual path is SetTagText, then Text for the characters,
 * Get(line).Get(index) for style, colour, link and list item, and GetTagText for the way back. A
 * tag carries its link as a number that has meaning only together with its list, so the tests read
 * targets through TagURL. Smaller tests cover the RTF encoding, the recognition of file paths and
 * the check for missing link targets. That last one installs a process-wide probe and callback,
 * which it must remove again.
 */
#include "core/utils/LinkPaths.h"
#include "core/utils/RtfText.h"
#include "core/utils/TagsList.h"
#include "core/utils/LinkWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(TagsList, boldFirstWordIsParsedAndWrittenBack) {
    TTagsList list;
    list.SetTagText(QStringLiteral("<b>Hello</b> world"));
    EXPECT_EQ(list.Text(), QStringLiteral("Hello world"));
    // There is one tag per character of the plain text, 5 + 1 + 5 = 11 here. The assertion ends
    // the test on a shorter line, because the lookups below index into it.
    ASSERT_EQ(list.Get(0).Count(), 11);
    EXPECT_TRUE(list.Get(0).Get(0).Style & fsBold);
    EXPECT_TRUE(list.Get(0).Get(4).Style & fsBold);
    // Index 5 is the space after the closing tag, the first character outside the bold run.
    EXPECT_FALSE(list.Get(0).Get(5).Style & fsBold);
    EXPECT_EQ(list.GetTagText(), QStringLiteral("<b>Hello</b> world"));
}

TEST(TagsList, unknownTagStaysTextAndIsWrittenAsEntities) {
    TTagsList list;
    list.SetTagText(QStringLiteral("a<br>b"));
    EXPECT_EQ(list.Text(), QStringLiteral("a<br>b"));
    // The brackets come back as entities so that the written markup parses to the same literal
    // text again.
    EXPECT_EQ(list.GetTagText(), QStringLiteral("a&lt;br&gt;b"));
}

TEST(TagsList, onlyLtAndGtEntitiesAreDecoded) {
    TTagsList list;
    list.SetTagText(QStringLiteral("&lt;b&gt;x &amp;"));
    // Decoded brackets are not looked at again as markup, so the result shows a literal <b> and
    // the x at index 3 stays plain. &amp; passes through unchanged, which means that text holding
    // an ampersand needs no escaping.
    EXPECT_EQ(list.Text(), QStringLiteral("<b>x &amp;"));
    EXPECT_FALSE(list.Get(0).Get(3).Style & fsBold);
}

// Color keeps red in the lowest byte, so #ff0000 is stored as 0x0000FF; the green rows read the
// same in either order. A refused opening tag stays in the text, while its </font> is still
// consumed. The last row shows that two blanks after the tag name are enough for refusal.
TEST(TagsList, colourForms) {
    struct Case {
        const char* markup;
        const char* text;
        int color;
    } cases[] = {
        {"<font color=\"#00ff00\">g</font>", "g", 0x00FF00},
        {"<font color=\"#ff0000\">r</font>", "r", 0x0000FF},
        {"<font color=green>g</font>", "g", 0x008000},
        {"<font color=\"#zzzzzz\">g</font>", "<font color=\"#zzzzzz\">g", 0},
        {"<font  color=\"#ff0000\">g</font>", "<font  color=\"#ff0000\">g", 0},
    };
    for (const Case& c : cases) {
        TTagsList list;
        list.SetTagText(QString::fromLatin1(c.markup));
        EXPECT_EQ(list.Text(), QString::fromLatin1(c.text)) << c.markup;
        const TTagsLine& line = list.Get(0);
        // The last character is the coloured one in every row; index 0 would be a bracket where
        // the tag was refused.
        EXPECT_EQ(line.Get(line.Count() - 1).Color, c.color) << c.markup;
    }
}

// A closing font tag goes back to the default colour 0, not to the colour that was active before.
// That is why c, still inside the outer red tag in the markup, is not red.
TEST(TagsList, noNestingOfColours) {
    TTagsList list;
    list.SetTagText(QStringLiteral("<font color=red>a<font color=blue>b</font>c</font>"));
    EXPECT_EQ(list.Text(), QStringLiteral("abc"));
    EXPECT_EQ(list.Get(0).Get(0).Color, 0x0000FF);
    EXPECT_EQ(list.Get(0).Get(1).Color, 0xFF0000);
    EXPECT_EQ(list.Get(0).Get(2).Color, 0);
}

TEST(TagsList, linkIsUnderlinedInLinkColourAndWrittenWithoutUnderlineTag) {
    TTagsList list;
    list.SetTagText(QStringLiteral("see <a href=\"vexa://x.vexa/notes/1\">this</a>!"));
    EXPECT_EQ(list.Text(), QStringLiteral("see this!"));
    const TTag& t = list.Get(0).Get(4);
    EXPECT_TRUE(t.Style & fsUnderline);
    // The underline and the colour come from the link itself. GetTagText therefore writes just the
    // a tag, as an added u tag would make the markup grow with a round trip.
    EXPECT_EQ(t.Color, list.FURLColor);
    EXPECT_EQ(list.TagURL(t), QStringLiteral("vexa://x.vexa/notes/1"));
    EXPECT_EQ(list.Get(0).Get(8).Color, 0);
    EXPECT_EQ(list.GetTagText(), QStringLiteral("see <a href=\"vexa://x.vexa/notes/1\">this</a>!"));
}

TEST(TagsList, linkToMissingFileUsesMissedColour) {
    TTagsList list;
    list.SetTagText(QStringLiteral("<a href=\"/nonexistent/vexa-test/file.txt\">f</a>"));
    // The colour is already decided when SetTagText returns, with no event processing in between.
    // Network paths differ, as their answer arrives later.
    EXPECT_EQ(list.Get(0).Get(0).Color, list.FMissedURLColor);
}

// The sign tells the kinds of list apart, positive for ol and negative for ul, and the next item
// of a list has the next number: 65537, then 65538. GetTagText rebuilds the li tags from these
// identifiers, so two neighbouring items must not share one.
TEST(TagsList, listItemIdentifiers) {
    TTagsList ol;
    ol.SetTagText(QStringLiteral("<ol><li>a</li><li>b</li></ol>"));
    EXPECT_EQ(ol.Get(0).Get(0).ListItemID, 65537);
    EXPECT_EQ(ol.Get(0).Get(1).ListItemID, 65538);
    EXPECT_EQ(ol.GetTagText(), QStringLiteral("<ol><li>a</li><li>b</li></ol>"));
    TTagsList ul;
    ul.SetTagText(QStringLiteral("<ul><li>x</li></ul>"));
    EXPECT_EQ(ul.Get(0).Get(0).ListItemID, -65537);
    EXPECT_EQ(ul.GetTagText(), QStringLiteral("<ul><li>x</li></ul>"));
}

TEST(TagsList, emptyStringGivesOneTag) {
    TTagsList list;
    list.SetTagText(QString());
    EXPECT_TRUE(list.Text().isEmpty());
    // An empty text still has a line with one tag, so Get(0).Get(0) is valid. The tag count can
    // thus exceed the text length, and loops over characters must use the length of Text.
    EXPECT_EQ(list.Get(0).Count(), 1);
    EXPECT_TRUE(TagTextToPlain(QString()).isEmpty());
    EXPECT_EQ(TagTextToPlain(QStringLiteral("<i>a</i>&gt;")), QStringLiteral("a>"));
}

TEST(TagsList, lineBreaksToBR) {
    // A CR LF pair gives a single <br>, the same as a lone LF.
    EXPECT_EQ(LineBreaksToBR(QStringLiteral("a\r\nb\nc")), QStringLiteral("a<br>b<br>c"));
}

TEST(RtfText, encodesEscapesCodePageAndUnicode) {
    EXPECT_EQ(RtfEncodeText(QStringLiteral("a\\b{c}")), QByteArray("a\\\\b\\{c\\}"));
    // Both characters exist in the Windows-1252 code page, é as E9 and the euro sign as 80, so
    // they are written as hex escapes.
    EXPECT_EQ(RtfEncodeText(QStringLiteral("\u00e9\u20ac")), QByteArray("\\'e9\\'80"));
    EXPECT_EQ(RtfEncodeText(QStringLiteral("\u0416")), QByteArray("\\u1046?"));
}

TEST(RtfText, decodesWhatItEncodes) {
    const QString text = QStringLiteral("Intro \u00e9 \u0416\u20ac {x}\\");
    EXPECT_EQ(RtfDecodeText(RtfEncodeText(text)), text);
    EXPECT_EQ(RtfDecodeText("\\u1046\\'3f x"), QStringLiteral("\u0416 x"));
}

// A leading slash alone does not decide: /home/u/a.txt is a path, but /notes/12/34 and /contacts/5
// are not. Drive letters and double backslashes count as paths on every platform the test runs on.
TEST(LinkPaths, filePathForms) {
    struct Case {
        const char* text;
        bool path;
    } cases[] = {
        {"C:\\data\\a.txt", true}, {"\\\\server\\share", true}, {"/home/u/a.txt", true},
        {"/notes/12/34", false},  {"/contacts/5", false},      {"vexa://a.vexa/notes/1", false},
        {"notes", false},         {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFilePath(QString::fromLatin1(c.text)), c.path) << c.text;
}

TEST(TagsList, rangesLinesAndContinuation) {
    TTagsList list;
    list.SetTagText(QStringLiteral("ab<b>cd</b>e"));
    // The second argument is a count, so (1, 3) covers b, c and d. A negative start moves to 0
    // without shortening the count, and a count beyond the end stops at the last character.
    EXPECT_EQ(list.TagsToText(1, 3), QStringLiteral("b<b>cd</b>"));
    EXPECT_EQ(list.TagsToText(-5, 2), QStringLiteral("ab"));
    EXPECT_EQ(list.TagsToText(4, 100), QStringLiteral("e"));
    // Default is false where the attributes change, at the c that begins the bold run, and true
    // for the d that continues it.
    EXPECT_FALSE(list.Get(0).Get(2).Default);
    EXPECT_TRUE(list.Get(0).Get(3).Default);
    // A second parse continues the style of the first on a new line.
    TTagsList lines;
    lines.SetTagText(QStringLiteral("<i>one"));
    lines.NewLine();
    lines.SetTagText(QStringLiteral("two"));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_TRUE(lines.Get(1).Get(0).Style & fsItalic);
    // PrevTag is the tag before the last one of the last line, here the w of "two". The addresses
    // are compared before SplitLine rearranges the tags.
    EXPECT_EQ(lines.PrevTag(), &lines.Get(1).Get(1));
    // The split applies to the last line and leaves one tag there, moving the other two to a new
    // line.
    lines.SplitLine(1);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Get(1).Count(), 1);
    EXPECT_EQ(lines.Get(2).Count(), 2);
    // Width does not clamp its range as TagsToText does: five tags asked of a line of two throw,
    // while a count of zero gives width 0.
    EXPECT_THROW(lines.Get(2).Width(0, 5), std::out_of_range);
    EXPECT_EQ(lines.Get(2).Width(1, 0), 0);
}

TEST(TagsList, linkTextsFollowTheirTagsOntoOtherLines) {
    const QString markup = QStringLiteral("a<a href=\"x\">bc</a>d<a href=\"y\">ef</a>g");
    // One letter per character of the plain text abcdefg: the target of its link, or a dash for
    // none.
    const char* const urls = "-xx-yy-";
    // From and To are offsets into the whole text, with To excluded, so k - From is the index
    // within the line. This lets one table serve however the text is cut up.
    auto expectLinks = [&](TTagsList& L, qsizetype Line, qsizetype From, qsizetype To, const char* What) {
        for (qsizetype k = From; k < To; ++k) {
            const char u = urls[k];
            EXPECT_EQ(L.TagURL(L.Get(Line).Get(k - From)), u == '-' ? QString() : QString(QChar(u)))
                << What << " line " << Line << " character " << k;
        }
    };
    {
        TTagsList list;
        list.SetTagText(markup);
        // The cut falls inside the first link, between b and c, so both halves must still lead to
        // x.
        list.SplitLine(2);
        ASSERT_EQ(list.Count(), 2);
        expectLinks(list, 0, 0, 2, "SplitLine");
        expectLinks(list, 1, 2, 7, "SplitLine");
    }
    {
        TTagsList list;
        list.SetTagText(markup);
        // The positions count from the start of the line as it was before the call, giving a, bc,
        // de and fg. The second cut to fall inside a link separates e from f.
        list.SplitLineAt({1, 3, 5});
        ASSERT_EQ(list.Count(), 4);
        const qsizetype starts[] = {0, 1, 3, 5, 7};
        for (qsizetype l = 0; l < 4; ++l) expectLinks(list, l, starts[l], starts[l + 1], "SplitLineAt");
        list.DeleteLinesFrom(2);
        ASSERT_EQ(list.Count(), 2);
        expectLinks(list, 0, 0, 1, "DeleteLinesFrom");
        expectLinks(list, 1, 1, 3, "DeleteLinesFrom");
    }
    {
        TTagsList list;
        list.SetTagText(markup);
        list.Get(0).Truncate(5);
        ASSERT_EQ(list.Get(0).Count(), 5);
        expectLinks(list, 0, 0, 5, "Truncate");
        // A tag added after the cut has no link.
        EXPECT_TRUE(list.TagURL(list.Get(0).Add()).isEmpty());
    }
    {
        // A second parse onto a new line shares the list's table.
        TTagsList list;
        list.SetTagText(QStringLiteral("<a href=\"y\">e</a>"));
        list.NewLine();
        list.SetTagText(markup);
        EXPECT_EQ(list.TagURL(list.Get(0).Get(0)), QStringLiteral("y"));
        expectLinks(list, 1, 0, 7, "second parse");
        // Starting afresh forgets the old table.
        list.SetDefaults(0, 0);
        list.SetTagText(QStringLiteral("<a href=\"z\">q</a>"));
        EXPECT_EQ(list.TagURL(list.Get(0).Get(0)), QStringLiteral("z"));
    }
}

TEST(TagsList, setTagURLLinksAndUnlinksAndOneTargetIsOneLink) {
    TTagsList list;
    list.SetTagText(QStringLiteral("<a href=\"x\">a</a><a href=\"x\">b</a>cd"));
    // Two runs to one target are one link.
    EXPECT_EQ(list.Get(0).Get(0).URL, list.Get(0).Get(1).URL);
    // Neighbouring characters with the same link number are written as one a tag, so the two
    // source links merge.
    EXPECT_EQ(list.GetTagText(), QStringLiteral("<a href=\"x\">ab</a>cd"));
    TTagsLine& line = list.Get(0);
    list.SetTagURL(line.Get(2), QStringLiteral("a \"q\""));
    EXPECT_EQ(list.TagURL(line.Get(2)), QStringLiteral("a \"q\""));
    // A quote inside a target is doubled when written, as a single one would end the attribute.
    EXPECT_EQ(list.GetTagText(), QStringLiteral("<a href=\"x\">ab</a><a href=\"a \"\"q\"\"\">c</a>d"));
    // An empty target removes the link from this tag alone; the a before it, which had the same
    // link number, keeps x.
    list.SetTagURL(line.Get(1), QString());
    EXPECT_TRUE(line.Get(1).URL.isEmpty());
    EXPECT_TRUE(list.TagURL(line.Get(1)).isEmpty());
    EXPECT_EQ(list.TagURL(line.Get(0)), QStringLiteral("x"));
    // A number this list never gave is no link.
    TTag stranger;
    // A number outside the list's table gives an empty target instead of failing, so a tag from
    // elsewhere can be asked about.
    stranger.URL.Index = 99;
    EXPECT_TRUE(list.TagURL(stranger).isEmpty());
}

// CharSpace has the range of a signed 16-bit integer, and SetCharSpace limits the value before
// storing it. Plain truncation would turn 1 << 30 into 0 and -40000 into 25536.
TEST(TagsList, measuredWidthsAreHeldToTheirRange) {
    const struct {
        int width, stored;
    } cases[] = {{0, 0}, {24, 24}, {-3, -3}, {32767, 32767}, {32768, 32767}, {1 << 30, 32767}, {-40000, -32768}};
    for (const auto& c : cases) {
        TTag tag;
        tag.SetCharSpace(c.width);
        EXPECT_EQ(tag.CharSpace, c.stored) << c.width;
    }
}

TEST(TagsList, lineBreaksComeBeforeClosingTagsInsideAndAfterThemAtTheEnd) {
    TTagsList list;
    list.SetTagText(QStringLiteral("<b>a\r\nb</b>\r\n"));
    EXPECT_EQ(list.GetTagText(), QStringLiteral("<b>a\r\nb</b>\r\n"));
    // A break between bold and plain text is written before the closing tag, even though the
    // source had it after. The first check shows the exception: a break at the very end of the
    // text follows the closing tag.
    EXPECT_EQ(NormalizeTagText(QStringLiteral("<b>x</b>\r\ny"), true), QStringLiteral("<b>x<br></b>y"));
}

} // namespace

namespace {
// The caller passes the input just for the messages, cut to 40 characters because one input is a
// million long. A failed ASSERT leaves this helper, not the calling test.
void TagsListTestsExpectSameTags(TTagsList& A, TTagsList& B, const QString& In) {
    ASSERT_EQ(A.Text(), B.Text()) << In.left(40).toStdString();
    ASSERT_GE(A.Get(0).Count(), qMax<qsizetype>(1, A.Text().size()));
    for (qsizetype k = 0; k < A.Text().size(); ++k) {
        const TTag &a = A.Get(0).Get(k), &b = B.Get(0).Get(k);
        EXPECT_EQ(a.Style, b.Style) << In.left(40).toStdString() << " at " << k;
        EXPECT_EQ(a.Color, b.Color) << In.left(40).toStdString() << " at " << k;
        // Targets are compared as text, since link numbers belong to their own list and need not
        // agree between two lists.
        EXPECT_EQ(A.TagURL(a), B.TagURL(b)) << In.left(40).toStdString() << " at " << k;
        EXPECT_EQ(a.ListItemID, b.ListItemID) << In.left(40).toStdString() << " at " << k;
    }
}
} // namespace

// The markup need not come back letter for letter, as a lone < is written as &lt;. What must hold
// is that parsing the written markup gives the same text, styles, colours, links and list items.
// The inputs include a lone surrogate, a NUL character and a text of 1048576 characters.
TEST(TagsList, oddInputEndsWithOneTagPerCharacterAndRoundTrips) {
    const QString inputs[] = {"<", "<>", "< >", "<<<", "</>", "<b", "<font color=>", "#", "<font color=#gg0000>x",
        "<font color=#ffffffff>x", "<font color=#123456789>x", "<a href=\"\">x</a>", "<a href=\"x>y", "&", "&lt",
        "&LT;", "</ul>", "<li>", QString(QChar(0xD800)), QString(QChar(0)), "\r\r\r", "<b>bold <i>both</b> it</i>",
        "<font color=clRed>r</font><fb color=#00ff00>g</fb>", "<a href=\"mailto:x@y.z\">m</a> <u>u</u> <s>s</s>",
        "<ol><li>one</li><li>two</li></ol>", "<ul><li>a</li></ul>", QString(1 << 20, u'x')};
    for (const QString& in : inputs) {
        TTagsList parsed;
        parsed.SetTagText(in);
        ASSERT_GE(parsed.Get(0).Count(), qMax<qsizetype>(1, parsed.Text().size()));
        TTagsList again;
        again.SetTagText(parsed.GetTagText());
        TagsListTestsExpectSameTags(parsed, again, in);
    }
}

TEST(TagsList, manyOpeningBracketsWithoutClosingParseInLinearTime) {
    TTagsList list;
    // Searching the rest of the text for a closing bracket at every < would take about 200000 *
    // 200000 / 2, or twenty billion, steps.
    list.SetTagText(QString(200000, u'<'));
    EXPECT_EQ(list.Text().size(), 200000);
    TTagsList closed;
    closed.SetTagText(QString(200000, u'<') + QStringLiteral("b>x"));
    EXPECT_EQ(closed.Text().size(), 200000);
    // Only the last < pairs with "b>", which leaves 199999 brackets and puts the bold x at index
    // 199999.
    EXPECT_TRUE(closed.Get(0).Get(199999).Style & fsBold);
    TTagsList blanks;
    blanks.SetTagText(QStringLiteral("< ").repeated(100000) + QStringLiteral(">"));
    EXPECT_EQ(blanks.Text().size(), 200001);
}

// Names match in any case and with or without the cl prefix. Eight hex digits are accepted, nine
// are not. In the rows with -1 the colour is refused, so the opening tag stays in the text and its
// < comes first.
TEST(TagsList, colourNamesIncludeSystemColoursButNotNoneOrDefault) {
    const struct {
        const char* Markup;
        int Expected;
    } cases[] = {{"<font color=clWindowText>x</font>", clWindowText}, {"<font color=MONEYGREEN>x</font>", clMoneyGreen},
        {"<font color=medgray>x</font>", clMedGray}, {"<font color=none>x</font>", -1},
        {"<font color=default>x</font>", -1}, {"<font color=#ffffffff>x</font>", clWhite},
        {"<font color=#123456789>x</font>", -1}, {"<font color=#gg0000>x</font>", -1}};
    for (const auto& c : cases) {
        TTagsList list;
        list.SetTagText(c.Markup);
        if (c.Expected < 0)
            EXPECT_EQ(list.Text().front(), u'<') << c.Markup;
        else
            EXPECT_EQ(list.Get(0).Get(0).Color, c.Expected) << c.Markup;
    }
}

TEST(TagsList, networkLinksAreCheckedByTheSharedWatch) {
    // The probe answers with an errno value, 0 for a target that exists. It has to be installed
    // before the first question, so that the check does not go to a real server.
    SetLinkCheckProbeForTesting([](const QString& Path) { return Path.endsWith(QStringLiteral("gone.txt")) ? ENOENT : 0; });
    int changes = 0;
    TTextLinks::SetOnChanged([&changes] { ++changes; });
    const QString gone = QStringLiteral("//server/share/gone.txt");
    // The first question about a network path returns at once with "not missing" and starts the
    // check. The answer is announced through OnChanged, after which the same question gives true.
    EXPECT_FALSE(TTextLinks::Missing(gone));
    QElapsedTimer guard;
    guard.start();
    // Waits for the answer itself; the timer only ends a hung check.
    while (changes == 0 && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(TTextLinks::Missing(gone));
    TTagsList list;
    list.SetTagText(QStringLiteral("<a href=\"//server/share/gone.txt\">x</a>"));
    EXPECT_EQ(list.Get(0).Get(0).Color, list.FMissedURLColor);
    // The callback refers to the local counter, so it must be removed before this function
    // returns. The probe is shared by the whole process and would answer for later tests too.
    TTextLinks::SetOnChanged(nullptr);
    SetLinkCheckProbeForTesting(nullptr);
}
