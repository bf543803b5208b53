/*
 * Compares what CleanHTMLForView returns for short pieces of HTML with the exact text a reader
 * should see, and feeds it broken markup to prove that it comes back.
 */
#include "core/utils/HTMLText.h"

#include <gtest/gtest.h>

TEST(CleanHTML, visibleTextWithoutHiddenPartsAndWithAddressesInPlace) {
    const QString html = QStringLiteral(
        "<html><head><style>p{color:red}</style></head><body><!--[if mso]>hidden<![endif]-->"
        "<p>Hello   <img src=\"https://host.test/a.png\"> world</p><script>alert(1)</script>"
        "<div style=\"display:none\">secret</div><p>Visit https://host.test/x</p></body></html>");
    EXPECT_EQ(CleanHTMLForView(html, false, true), QStringLiteral("Hello world\r\nVisit https://host.test/x"));
}

TEST(CleanHTML, blankLinesAndBlanksCollapse) {
    // Four breaks in a row count as one, so "a<br><br><br><br>b" becomes "a\r\nb", and the blanks
    // before a break go too.
    const QString text = CleanHTMLForView("a<br><br><br><br>b &nbsp; c<br>d   <br>e", false, true);
    EXPECT_EQ(text, QStringLiteral("a\r\nb c\r\nd\r\ne"));
    EXPECT_FALSE(text.contains(QStringLiteral(" \r")));
}

TEST(CleanHTML, compatModeTurnsBreaksIntoBlanks) {
    EXPECT_EQ(CleanHTMLForView("one<br>two<BR>three", true, true), QStringLiteral("one two three"));
}

TEST(CleanHTML, oddInputEnds) {
    EXPECT_EQ(CleanHTMLForView("", false, true), QString());
    const QString inputs[] = {"<", "<>", "</>", "&", "&lt", "<a href=\"", "</ul>", "<li>", QString(QChar(0xD800)),
        QString(QChar(0)), "\r\r\r", QString(100000, u'<')};
    // The results are dropped on purpose: returning is the check, for unclosed tags, a lone
    // surrogate and 100000 opening brackets alike.
    for (const QString& in : inputs) CleanHTMLForView(in, false, true);
}
