/*
 * Checks the conversion between plain text and HTML: recognising markup, escaping and linking
 * text, and removing elements that would not be displayed.
 */
#include "core/utils/HTMLText.h"

#include <gtest/gtest.h>

// Case is ignored, an entity needs its semicolon, and not every closing tag counts: "<p>x</p>" is
// still plain text.
TEST(HTMLText, looksLikeHTMLByClosingTagsAndEntities) {
    const struct {
        const char* Text;
        bool Expected;
    } cases[] = {{"a &lt; b", true}, {"a < b", false}, {"<b>x</B>", true}, {"<b>x", false}, {"x<BR>y", true},
        {"<div>", true}, {"<p>x</p>", false}, {"&nbsp;", true}, {"", false}, {"&amp", false}};
    for (const auto& c : cases) EXPECT_EQ(LooksLikeHTML(c.Text), c.Expected) << c.Text;
}

// Angle brackets are escaped but stay outside the link, while a bare & and line breaks pass
// through unchanged.
TEST(HTMLText, plainTextToHTMLKeepsBracketsOutsideLinks) {
    EXPECT_EQ(PlainTextToHTML("mail <user@host.test> & more"),
        "mail &lt;<a href=\"mailto:user@host.test\">user@host.test</a>&gt; & more");
    EXPECT_EQ(PlainTextToHTML("a < b\r\nc"), "a &lt; b\r\nc");
    EXPECT_EQ(PlainTextToHTML(""), "");
}

TEST(HTMLText, normalizedHTMLEscapesAndBreaks) {
    EXPECT_EQ(NormalizeHTMLViaMSHTML(""), "");
    // Here & is escaped too, and \r\n gives one break rather than two.
    EXPECT_EQ(NormalizeHTMLViaMSHTML("a & b < c > \"d\"\r\ne\rf\ng"), "a &amp; b &lt; c &gt; \"d\"<br>e<br>f<br>g");
    EXPECT_EQ(NormalizeHTMLViaMSHTML("see www.host.test\nnext"),
        "see <a href=\"https://www.host.test\">www.host.test</a><br>next");
    EXPECT_EQ(NormalizeHTMLViaMSHTML("<user@host.test>"), "&lt;<a href=\"mailto:user@host.test\">user@host.test</a>&gt;");
}

// Removal has to follow nesting: the inner </div> must not end the hidden div, or "z" would
// remain. A hidden img has no closing tag, so the text after it stays, while an unclosed script
// swallows the rest.
TEST(HTMLText, hiddenElementsAreRemoved) {
    const struct {
        const char* HTML;
        const char* Expected;
    } cases[] = {
        {"a<style>p{x:1}</style>b", "ab"},
        {"a<SCRIPT type='x'>if (a<b) {}</script>b", "ab"},
        {"a<div style=\"display: none\">x<div>y</div>z</div>b", "ab"},
        {"a<span style='color:red;DISPLAY:NONE'>x</span>b<i>c</i>", "ab<i>c</i>"},
        {"a<img style=\"display:none\" src=x>b", "ab"},
        {"a<script>never closed", "a"},
        {"a<b", "a<b"},
        {"<", "<"},
        {"a<p title=\"x>y\">b</p>", "a<p title=\"x>y\">b</p>"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveHiddenHTMLElements(c.HTML), QString(c.Expected)) << c.HTML;
}
