/*
 * Checks how marked-up text is broken into lines, shortened, aligned, coloured and hit-tested, by
 * drawing it on an image in memory. A test draws through the fixture's painter and then reads what
 * the call left in the TDrawText object: the strings of the lines in FText and one tag per
 * character in FTags. Expected text widths are measured with the painter's own font rather than
 * written down as numbers. Where the look matters, tests search the image for colours or compare
 * two whole images. A further draw on the same object replaces its lines and tags, so results are
 * read before the next call.
 */
#include "ui/foundation/markup/DrawText.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/SystemColors.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A painter on a white image with a fixed pixel size; widths expected by the
// tests come from this font's metrics.
struct DrawTextFixture {
    QImage Image{400, 200, QImage::Format_RGB32};
    // Declared after Image so that it is destroyed first; a QPainter has to end before the image
    // it paints on goes away.
    std::unique_ptr<QPainter> Painter;
    DrawTextFixture() {
        // A new QImage holds undefined pixels, so this fill gives the pixel searches their known
        // background.
        Image.fill(Qt::white);
        Painter = std::make_unique<QPainter>(&Image);
        QFont font = Painter->font();
        // A size in pixels, unlike one in points, does not change with the screen's resolution.
        font.setPixelSize(14);
        Painter->setFont(font);
        Painter->setPen(Qt::black);
    }
    // Measures with the font the painter has at the time of the call, so changing the painter's
    // font changes later results too.
    int Advance(const QString& S) const { return QFontMetrics(Painter->font(), &Image).horizontalAdvance(S); }
    // Takes the size of the font that was really found, not the one asked for. With 14 pixels and
    // the default spacing a line is 16 pixels high.
    int LineHeight(int Spacing = 2) const { return QFontInfo(Painter->font()).pixelSize() + Spacing; }
};

// The area is cut to the image first, so parts outside it are ignored and an area wholly outside
// gives false. QRect's bottom and right are inclusive, which is why the loops use <=: a height of
// 14 from row 0 covers rows 0 to 13.
bool DrawTextTestsHasPixel(const QImage& Image, const QRect& Area, const std::function<bool(QColor)>& Test) {
    for (int y = qMax(0, Area.top()); y <= qMin(Image.height() - 1, Area.bottom()); ++y)
        for (int x = qMax(0, Area.left()); x <= qMin(Image.width() - 1, Area.right()); ++x)
            if (Test(Image.pixelColor(x, y))) return true;
    return false;
}

} // namespace

TEST(DrawText, breaksAtTheLastBlankThatFits) {
    DrawTextFixture f;
    // Halfway between the two measures: the second blank still fits, the first "c" does not, so
    // the only break that keeps the words whole is at that blank.
    const int width = (f.Advance("aaa bbb ") + f.Advance("aaa bbb c")) / 2;
    TDrawText d;
    const int height = d.DrawText(*f.Painter, "aaa bbb ccc", QRect(0, 0, width, 100), DT_WORDBREAK, false);
    // ASSERT rather than EXPECT, because the checks below index into the lines and must not run on
    // a wrong count.
    ASSERT_EQ(d.FText, QStringList({"aaa bbb", "ccc"}));
    EXPECT_EQ(height, 2 * f.LineHeight());
    ASSERT_EQ(d.FTags.Count(), 2);
    // The blank's tag stays at the end of the first tag line.
    EXPECT_EQ(d.FTags.Get(0).Count(), 8);
}

TEST(DrawText, splitsAWordLongerThanTheWidthBetweenCharacters) {
    DrawTextFixture f;
    // Room for four and a half letters, so ten of them fall into 4, 4 and 2.
    const int width = f.Advance("mmmm") + f.Advance("m") / 2;
    TDrawText d;
    d.DrawText(*f.Painter, "mmmmmmmmmm", QRect(0, 0, width, 100), DT_WORDBREAK, false);
    EXPECT_EQ(d.FText, QStringList({"mmmm", "mmmm", "mm"}));
    // No blank is dropped at these breaks, so tags and characters match one to one.
    for (qsizetype k = 0; k < d.FText.size(); ++k) EXPECT_EQ(d.FTags.Get(k).Count(), d.FText[k].size());
}

TEST(DrawText, aWordWiderThanABoxOneLineHighEndsInAnEllipsis) {
    DrawTextFixture f;
    const int width = f.Advance("mmmm") + f.Advance("m") / 2;
    const QString ellipsis(QChar(0x2026));
    // The longest start of the word that fits with the ellipsis, from this
    // font's metrics.
    QString start = QStringLiteral("mmmm");
    while (!start.isEmpty() && f.Advance(start + ellipsis) > width) start.chop(1);
    // One text in a box of the common width and a given height, with the lines that FText must
    // hold afterwards.
    struct TCase {
        const char* Text;
        int Lines;           // the box's height in lines
        QStringList Expected;
    };
    const TCase cases[] = {
        // One line high: the start of the word with "…", within the width.
        {"mmmmmmmmmm", 1, {start + ellipsis}},
        // Room for more lines: the word still breaks between characters.
        {"mmmmmmmmmm", 3, {"mmmm", "mmmm", "mm"}},
        // A word that fits is left alone.
        {"mmm", 1, {"mmm"}},
        // The first line ends at a blank: nothing of a word is cut on it.
        {"mm mmmmmmmmmm", 1, {"mm", "mmmm", "mmmm", "mm"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text << " in " << c.Lines << " lines");
        TDrawText d;
        // The extra half line keeps the height away from an exact multiple: for Lines = 1 and 16
        // pixel lines the box is 24 pixels high, enough for one whole line but not for two.
        const QRect box(0, 0, width, c.Lines * f.LineHeight() + f.LineHeight() / 2);
        d.DrawText(*f.Painter, QString::fromLatin1(c.Text), box, DT_WORDBREAK, false);
        EXPECT_EQ(d.FText, c.Expected);
        ASSERT_EQ(d.FTags.Count(), d.FText.size());
        for (qsizetype k = 0; k < d.FText.size(); ++k) {
            // Adds up the tags themselves and not the string's measured width, so the ellipsis and
            // a blank kept at a break count as well.
            int drawn = 0;
            for (qsizetype t = 0; t < d.FTags.Get(k).Count(); ++t) drawn += d.FTags.Get(k).Get(t).CharSpace;
            EXPECT_LE(drawn, width) << "line " << k;
        }
    }
}

TEST(DrawText, aCharacterWiderThanTheWidthStandsAlone) {
    DrawTextFixture f;
    TDrawText d;
    // Three pixels are less than any W of this font needs. Each line must still take one
    // character, otherwise the layout would never get through the text.
    d.DrawText(*f.Painter, "WWW", QRect(0, 0, 3, 100), DT_WORDBREAK, false);
    EXPECT_EQ(d.FText, QStringList({"W", "W", "W"}));
}

TEST(DrawText, endEllipsisWithoutLimitKeepsTheFirstLine) {
    DrawTextFixture f;
    TDrawText d;
    // FMaxLines is left at its default here; the two line breaks alone make text that has to be
    // cut.
    const int height = d.DrawText(*f.Painter, "one\ntwo\nthree", QRect(0, 0, 300, 100), DT_END_ELLIPSIS, false);
    EXPECT_EQ(d.FText, QStringList({"one..."}));
    EXPECT_EQ(height, f.LineHeight());
    // Three letters and three dots: the added dots have tags of their own, and the last one is as
    // wide as a dot measured alone.
    EXPECT_EQ(d.FTags.Get(0).Count(), 6);
    EXPECT_EQ(d.FTags.Get(0).Get(5).CharSpace, f.Advance("."));
}

TEST(DrawText, wordEllipsisWithALineLimitCutsTheLastWordEvenWhenItFits) {
    DrawTextFixture f;
    TDrawText d;
    // Has to be set before the draw, since it decides which line is the last one shown.
    d.FMaxLines = 2;
    const int height =
        d.DrawText(*f.Painter, "alpha beta\ngamma delta\nomega", QRect(0, 0, 300, 100), DT_WORD_ELLIPSIS, false);
    // "gamma delta" would fit into 300 pixels, but "omega" is hidden behind it. The last shown
    // line therefore gives up its last word to the dots.
    EXPECT_EQ(d.FText, QStringList({"alpha beta", "gamma..."}));
    EXPECT_EQ(height, 2 * f.LineHeight());
}

TEST(DrawText, endEllipsisCutsAWideLineToFit) {
    DrawTextFixture f;
    // One pixel more than six letters and the dots need, while the whole text of 16 letters does
    // not fit.
    const int width = f.Advance("abcdef...") + 1;
    TDrawText d;
    d.DrawText(*f.Painter, "abcdefghijklmnop", QRect(0, 0, width, 100), DT_END_ELLIPSIS, false);
    ASSERT_EQ(d.FText.size(), 1);
    EXPECT_TRUE(d.FText[0].endsWith("..."));
    // Without its three dots the line must be an unchanged beginning of the text.
    EXPECT_TRUE(QString("abcdefghijklmnop").startsWith(d.FText[0].chopped(3)));
    EXPECT_LE(d.FTags.Get(0).Width(0, d.FTags.Get(0).Count() - 1), width);
    // Five characters are the dots and at least two letters. The exact cut is left open, but a
    // line cut down to almost nothing would fail.
    EXPECT_GE(d.FText[0].size(), 5);
}

TEST(DrawText, numberedListLinesStartWithTheirNumberAndA24PixelTab) {
    DrawTextFixture f;
    TDrawText d;
    d.DrawText(*f.Painter, "<ol><li>one</li><li>two</li></ol>", QRect(0, 0, 300, 100), 0, false);
    // The list may leave further lines after its two items, so only a lower bound is asked for.
    ASSERT_GE(d.FText.size(), 2);
    EXPECT_EQ(d.FText[0], "1.\tone");
    EXPECT_EQ(d.FText[1], "2.\ttwo");
    for (int k = 0; k < 2; ++k) {
        const TTagsLine& line = d.FTags.Get(k);
        // Tags 0 to 2 are the digit, the dot and the tab, so the item's text starts at a multiple
        // of 24 pixels. The tab alone, tag 2, must have some width, or the text would touch the
        // dot.
        EXPECT_EQ(line.Width(0, 2) % 24, 0) << k;
        EXPECT_GT(line.Width(2, 2), 0);
        // Tag 3 is the first letter of the item's own text; it must carry an item's ID, where 0
        // would mean none.
        EXPECT_NE(line.Get(3).ListItemID, 0);
    }
}

TEST(DrawText, tabsOutsideListsReach48PixelsWithExpandTabs) {
    DrawTextFixture f;
    TDrawText d;
    d.DrawText(*f.Painter, "ab\tc", QRect(0, 0, 300, 100), DT_EXPANDTABS, false);
    const TTagsLine& line = d.FTags.Get(0);
    // The tab takes what "ab" leaves of 48 pixels: if the two letters were 16 wide, the tab would
    // be 32.
    EXPECT_EQ(line.Width(0, 2), 48);
    EXPECT_EQ(line.Get(2).CharSpace, 48 - line.Width(0, 1));
}

TEST(DrawText, alignsLinesRightAndCentred) {
    DrawTextFixture f;
    TDrawText d;
    d.DrawText(*f.Painter, "abc", QRect(10, 0, 200, 100), DT_RIGHT, false);
    const int w = d.FTags.Get(0).Width(0, 2);
    // The rectangle runs from 10 to 210, so the line starts its own width before 210.
    EXPECT_EQ(d.FTags.Get(0).FPosX, 10 + 200 - w);
    d.DrawText(*f.Painter, "abc", QRect(10, 0, 200, 100), DT_CENTER, false);
    // The text and font are unchanged, so w still holds. nearbyint rounds halves to the even
    // number in the default mode: a rest of 175 gives 87.5 and then 88, a rest of 173 gives 86.5
    // and then 86.
    EXPECT_EQ(d.FTags.Get(0).FPosX, 10 + int(std::nearbyint((200 - w) / 2.0)));
    QFont bold = f.Painter->font();
    bold.setBold(true);
    f.Painter->setFont(bold);
    d.DrawText(*f.Painter, "abc", QRect(10, 0, 200, 100), DT_RIGHT, false);
    // A bold line is expected one pixel further left than its measured width alone would put it.
    EXPECT_EQ(d.FTags.Get(0).FPosX, 10 + 200 - d.FTags.Get(0).Width(0, 2) - 1);
}

TEST(DrawText, tagAtFindsLinesFromTwoPixelsAboveTheTop) {
    DrawTextFixture f;
    const int width = (f.Advance("aaa bbb ") + f.Advance("aaa bbb c")) / 2;
    TDrawText d;
    d.DrawText(*f.Painter, "aaa bbb ccc", QRect(5, 20, width, 100), DT_WORDBREAK, false);
    // With a line height of 16 and top at 20, the first line answers for y from 18 to 37 and the
    // second from 38 to 53; the checks below sit on both sides of these limits.
    const int top = d.FTags.FPosY, lh = d.FTags.FLineHeight;
    ASSERT_EQ(top, 20);
    EXPECT_EQ(d.TagAt(6, top - 3), nullptr);
    // Compared by address: TagAt must return the very tag held in FTags, not a copy.
    EXPECT_EQ(d.TagAt(6, top - 2), &d.FTags.Get(0).Get(0));
    EXPECT_EQ(d.TagAt(6, top + 2 + lh - 1), &d.FTags.Get(0).Get(0));
    EXPECT_EQ(d.TagAt(6, top + 2 + lh), &d.FTags.Get(1).Get(0));
    // The rectangle starts at x = 5, so 4 lies left of the first character.
    EXPECT_EQ(d.TagAt(4, top + 2), nullptr);
    EXPECT_EQ(d.TagAt(6, top + 2 + 2 * lh), nullptr);
    EXPECT_EQ(d.TagAt(5 + width + 50, top + 2), nullptr);
}

TEST(DrawText, urlAtAnswersOnALinkAndNotBesideIt) {
    DrawTextFixture f;
    const QString text = "see <a href=\"mailto:user@localhost\">here</a> now";
    // The middle of the link's first letter, so rounding at the letter's edges does not matter.
    const int x = f.Advance("see ") + f.Advance("h") / 2;
    // Each call is given the text, rectangle and format along with the point, so no draw has to
    // come before it. The misses that follow lie on "see", right of the text and below the line.
    EXPECT_EQ(TagTextURLAt(*f.Painter, text, QRect(0, 0, 300, 100), 0, x, 5), "mailto:user@localhost");
    EXPECT_EQ(TagTextURLAt(*f.Painter, text, QRect(0, 0, 300, 100), 0, 2, 5), "");
    EXPECT_EQ(TagTextURLAt(*f.Painter, text, QRect(0, 0, 300, 100), 0, 290, 5), "");
    EXPECT_EQ(TagTextURLAt(*f.Painter, text, QRect(0, 0, 300, 100), 0, x, 60), "");
}

TEST(DrawText, emptyTextResults) {
    DrawTextFixture f;
    const int px = QFontInfo(f.Painter->font()).pixelSize();
    const QRect r(0, 0, 100, 100);
    // Empty text still counts as one line here: font size plus spacing, 2 + 14 = 16, and 5 + 14 =
    // 19 for the coloured call with a spacing of 5.
    EXPECT_EQ(DrawTagTextEx(*f.Painter, "", r, 0), 2 + px);
    EXPECT_EQ(DrawTagTextColored(*f.Painter, "", r, 0, 0xFF0000, 5), 5 + px);
    // This function returns a width and not a height, hence 0 for empty text and the advance of
    // "ab" at the end.
    EXPECT_EQ(DrawTagText(*f.Painter, "", r, 0), 0);
    EXPECT_EQ(TagTextURLAt(*f.Painter, "", r, 0, 1, 1), "");
    EXPECT_EQ(CalcTagTextHeight(*f.Painter, "abc", r, 0, 4), px + 4);
    EXPECT_EQ(DrawTagText(*f.Painter, "ab", r, 0), f.Advance("ab"));
}

TEST(DrawText, marksInsideBoldKeepTheBoldAndDrawTheHighlight) {
    DrawTextFixture f;
    TDrawText d;
    d.DrawText(*f.Painter, "<b>xx<m>MMMM</m>yy</b>", QRect(0, 0, 300, 100), 0, false);
    const TTagsLine& line = d.FTags.Get(0);
    // Markup gets no tags of its own: "xx" has tags 0 and 1, "MMMM" 2 to 5 and "yy" 6 and 7.
    ASSERT_EQ(line.Count(), 8);
    // Equality, not a bit test: the mark must neither remove the bold nor add another style.
    EXPECT_EQ(line.Get(3).Style, unsigned(fsBold));
    EXPECT_EQ(line.Get(3).BgColor, d.FTags.FHighlightBgColor);
    const QColor bg = ToQColor(d.FTags.FHighlightBgColor);
    const int x0 = line.Width(0, 1);
    EXPECT_TRUE(DrawTextTestsHasPixel(f.Image, QRect(x0, 0, line.Width(2, 5), 14), [&](QColor c) { return c == bg; }));
    // The area stops one column short of the highlight, at x0 - 2.
    EXPECT_FALSE(DrawTextTestsHasPixel(f.Image, QRect(0, 0, x0 - 1, 14), [&](QColor c) { return c == bg; }));
}

TEST(DrawText, checkBoxesAreDrawnAsTheSetImages) {
    DrawTextFixture f;
    QImage unchecked(12, 12, QImage::Format_RGB32), checked(12, 12, QImage::Format_RGB32);
    unchecked.fill(QColor(255, 0, 0));
    checked.fill(QColor(0, 0, 255));
    SetCheckBoxImages(unchecked, checked);
    TDrawText d;
    d.DrawText(*f.Painter, QString(QChar(0x2611)) + "a", QRect(0, 0, 300, 100), 0, false);
    // The images are set for all drawing, not for one TDrawText. They are cleared at once so that
    // the second draw below, and later tests, get the font's own character again.
    ClearCheckBoxImages();
    EXPECT_EQ(d.FTags.Get(0).Get(0).CharSpace, 12 + ScaleByDPI(4));
    const int dx = ScaleByDPI(2), dy = ScaleByDPI(3);
    // A point inside the 12 by 12 image placed at (dx, dy). U+2611 is the ticked box, so it must
    // show the blue image, and no red may appear anywhere.
    EXPECT_EQ(f.Image.pixelColor(dx + 5, dy + 5), QColor(0, 0, 255));
    EXPECT_FALSE(DrawTextTestsHasPixel(f.Image, f.Image.rect(), [](QColor c) { return c == QColor(255, 0, 0); }));
    TDrawText plain;
    plain.DrawText(*f.Painter, QString(QChar(0x2611)), QRect(0, 0, 300, 100), 0, false);
    EXPECT_EQ(plain.FTags.Get(0).Get(0).CharSpace, f.Advance(QString(QChar(0x2611))));
}

TEST(DrawText, aLinkOfTheBackgroundsLuminanceIsDrawnInTheTextColour) {
    DrawTextFixture f;
    f.Image.fill(QColor(0, 0, 255));
    TDrawText d;
    // Blue is in the high byte of this value, as the last check shows by finding blue pixels for
    // it on white.
    d.FURLColor = 0xFF0000;
    f.Painter->setPen(QColor(0, 0, 0));
    d.DrawText(*f.Painter, "<a href=\"mailto:user@localhost\">MMMM</a>", QRect(0, 0, 300, 100), 0, false);
    const int w = d.FTags.Get(0).Width(0, 3);
    // Limits instead of exact black, because smoothed letter edges mix with the background.
    EXPECT_TRUE(DrawTextTestsHasPixel(
        f.Image, QRect(0, 0, w, 16), [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }));
    // On white the link keeps its colour.
    f.Image.fill(Qt::white);
    // The same text and font as before, so w still covers the four letters.
    d.DrawText(*f.Painter, "<a href=\"mailto:user@localhost\">MMMM</a>", QRect(0, 0, 300, 100), 0, false);
    EXPECT_FALSE(DrawTextTestsHasPixel(
        f.Image, QRect(0, 0, w, 16), [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }));
    EXPECT_TRUE(DrawTextTestsHasPixel(
        f.Image, QRect(0, 0, w, 16), [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }));
}

TEST(DrawText, oddInputEndsWithOneTagPerCharacter) {
    DrawTextFixture f;
    // Unfinished tags and entities, closing tags without an opening one, half of a surrogate pair,
    // a string of one null character, bare carriage returns and a long row of "<".
    const QStringList inputs = {"<", "<>", "< >", "<<<", "</>", "<b", "<font color=>", "#", "&", "&lt", "&LT;",
        "</ul>", "<li>", QString(QChar(0xD800)), QString(QChar(0)), "\r\r\r", "<ol><li><b>x", QString(2000, u'<')};
    for (const QString& in : inputs) {
        TDrawText d;
        d.DrawText(*f.Painter, in, QRect(0, 0, 40, 60), DT_WORDBREAK | DT_END_ELLIPSIS, false);
        // There may be more tags than characters, as for a blank at a break, but not fewer: code
        // that looks up a tag by character position would run past the end.
        for (qsizetype k = 0; k < d.FText.size(); ++k)
            EXPECT_GE(d.FTags.Get(k).Count(), d.FText[k].size()) << in.left(20).toStdString();
        // The answer is not compared; the call only has to return for such a layout.
        d.TagAt(10, 10);
    }
}

TEST(DrawText, aLongCaptionWrapsIntoLinesThatFit) {
    DrawTextFixture f;
    QString text;
    // Each round adds five visible characters, 15000 in all, with every seventh word in bold so
    // that lines also break near style changes.
    for (int k = 0; k < 3000; ++k) text += (k % 7 == 0 ? "<b>word</b> " : "some ");
    TDrawText d;
    d.DrawText(*f.Painter, text, QRect(0, 0, 150, 100000), DT_WORDBREAK, false);
    ASSERT_GT(d.FText.size(), 50);
    ASSERT_EQ(d.FTags.Count(), d.FText.size());
    QString joined;
    for (qsizetype k = 0; k < d.FText.size(); ++k) {
        const TTagsLine& line = d.FTags.Get(k);
        // Measures only the characters in FText. The blank at a break has a tag too and may reach
        // past the 150 pixels.
        EXPECT_LE(line.Width(0, d.FText[k].size() - 1), 150) << k;
        // Each break between words took one blank out of the text, so one is put back between
        // lines; joined must then equal the plain text, with nothing lost or doubled.
        joined += d.FText[k] + (k + 1 < d.FText.size() ? " " : "");
    }
    EXPECT_EQ(joined.trimmed(), TagTextToPlain(text).trimmed());
}

// Runs are drawn from the glyphs shaped while measuring; the picture must be
// the one of each run drawn as text at its place, wrapped lines, a colour
// change inside one style, ligature letters at style changes and an
// underline (drawn as text) included.
TEST(DrawText, runsDrawnFromTheMeasuredGlyphsLookLikeEachRunDrawnAsText) {
    const QStringList texts = {
        "Call <b>Anna</b> about the <i>quarterly</i> report and the <font color=#c00000>budget review</font> "
        "before <u>Friday</u> noon, then book rooms.",
        "fi fl <b>fi</b>fl <i>f</i>i <b>f</b>fi Wa<b>V</b>e AV To",
        "caf\u00e9 <b>na\u00efve</b> \u00fcber <i>\u00e7a</i> \u00e9t\u00e9"};
    for (const QString& text : texts) {
        DrawTextFixture f;
        TDrawText d;
        const QRect rect(3, 2, 220, 150);
        d.DrawText(*f.Painter, text, rect, DT_WORDBREAK, false);
        const int lineHeight = f.LineHeight();
        f.Painter->end();
        QImage expected(f.Image.size(), f.Image.format());
        expected.fill(Qt::white);
        QPainter p(&expected);
        QFont base = p.font();
        base.setPixelSize(14);
        // Cuts the expected picture at the rectangle, so letters reaching past it do not make a
        // difference.
        p.setClipRect(rect);
        for (qsizetype k = 0; k < d.FText.size(); ++k) {
            const TTagsLine& line = d.FTags.Get(k);
            const QString& s = d.FText[k];
            int x = line.FPosX;
            // Goes through the line run by run: [a, b) is the longest stretch of characters with
            // one style and one colour.
            for (qsizetype a = 0; a < s.size();) {
                const TTag& first = line.Get(a);
                qsizetype b = a + 1;
                while (b < s.size() && line.Get(b).Style == first.Style && line.Get(b).Color == first.Color) ++b;
                QFont font = base;
                font.setBold(first.Style & fsBold);
                font.setItalic(first.Style & fsItalic);
                font.setUnderline(first.Style & fsUnderline);
                p.setFont(font);
                p.setPen(ToQColor(first.Color));
                // drawText with a point takes the baseline, so the ascent of the run's own font is
                // added to the line's top. Line k starts k line heights below FPosY.
                p.drawText(QPoint(x, d.FTags.FPosY + int(k) * lineHeight + QFontMetrics(font, &expected).ascent()),
                    s.mid(a, b - a));
                // The next run starts where the stored tag widths put it, so this also checks that
                // measuring and drawing agree.
                x += line.Width(a, b - 1);
                a = b;
            }
        }
        p.end();
        EXPECT_TRUE(f.Image == expected) << text.toStdString();
    }
}

TEST(DrawText, wrappingToTheHeightDrawsALongNoteAsItsVisiblePart) {
    // A note of thousands of characters under a small item: what lies below
    // the rectangle is not laid out, and the picture is the same as for the
    // part that shows.
    const QString visible = QStringLiteral("<b>Title</b>\r\n<i>") + QString(40, 'n') + "</i> w&lt;rd <u>" +
                            QString(40, 'i') + "</u>";
    const QString longNote = visible + QString(3000, 'n') + " " + QString(3000, 'x');
    const QRect rect(10, 10, 90, 50);
    const int format = DT_WORDBREAK | DT_EXTERNALLEADING | DT_EXPANDTABS;
    DrawTextFixture full, part;
    TDrawText a, b;
    a.DrawText(*full.Painter, longNote, rect, format, false);
    // The 200 letters stand in for the long rest; they are more than the few lines of 90 pixels
    // can show, so both texts agree in the visible part.
    b.DrawText(*part.Painter, visible + QString(200, 'n'), rect, format, false);
    full.Painter->end();
    part.Painter->end();
    EXPECT_EQ(full.Image, part.Image);
    // Two blank images would be equal as well, so something must have been drawn.
    EXPECT_TRUE(DrawTextTestsHasPixel(full.Image, rect, [](QColor c) { return c != Qt::white; }));
    // 50 / 16 gives 3 whole lines; one more may be laid out for the line cut by the lower edge.
    const int lines = rect.height() / full.LineHeight();
    EXPECT_LE(a.FText.size(), lines + 1) << "no line is laid out below the rectangle";
    qsizetype laidOut = 0;
    for (const QString& line : a.FText)
        laidOut += line.size();
    // The note has over 6000 characters, so a total below 1000 shows that layout stopped early.
    EXPECT_LT(laidOut, 1000) << "the hidden rest of the note is left out";
}
