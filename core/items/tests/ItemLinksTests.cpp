// Item link texts taken apart, and the rewriting of anchor link texts in
// HTML and RTF after an anchor was renamed.
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/utils/RtfText.h"

#include <gtest/gtest.h>

namespace {

// A link may carry a database part or start at the module word, and both forms go through the same
// six getters. Each row therefore states all six answers, also for malformed links, where a getter
// falls back on a value of its own.
TEST(ItemLinkParsing, tableOfLinkForms) {
    struct Case {
        const char* link;
        const char* database;
        int pathStart;
        // The value is -1 where the word names no module. Case matters here: "/Notes/1" gives -1
        // although its identifier still reads as 1.
        int type;
        // A segment that is no number, as in "/tasks/abc", reads as 0.
        qint64 id;
        const char* sub;
        const char* anchor;
    } cases[] = {
        {"vexa://C:\\data\\a.vexa/notes/12/34", "C:\\data\\a.vexa", 23, itNote, 12, "34", ""},
        {"/notes/12/34", "", 2, itNote, 12, "34", ""},
        {"vexa:///home/ann/Work.vexa/contacts/5", "/home/ann/Work.vexa", 28, itContact, 5, "", ""},
        // A folder named ".vexa" does not end the database part.
        {"vexa:///home/ann/.vexa/Work.vexa/tasks/7", "/home/ann/.vexa/Work.vexa", 34, itTask, 7, "", ""},
        {"vexa://srv:/data/x.vexa/notes/1/2/268435460", "srv:/data/x.vexa", 25, itNote, 1, "2", "268435460"},
        {"VEXA://X.VEXA/todos/3", "X.VEXA", 15, itToDo, 3, "", ""},
        // No ".vexa": no database part, the module word reads as "vexa:".
        {"vexa://C:\\data\\a.fdb/notes/1", "", 1, -1, 0, "C:\\data\\a.fdb", "notes"},
        {"vexa://a.vexa//5", "a.vexa", 15, -1, 5, "", ""},
        {"/tasks/abc", "", 2, itTask, 0, "", ""},
        {"/passwords/9", "", 2, itPassEntry, 9, "", ""},
        {"/Notes/1", "", 2, -1, 1, "", ""},
        {"", "", 1, -1, 0, "", ""},
    };
    for (const Case& c : cases) {
        const QString link = QString::fromLatin1(c.link);
        // QString compares a null and an empty string as equal, so a getter may return either for
        // an absent part.
        EXPECT_EQ(GetItemLinkDatabase(link), QString::fromLatin1(c.database)) << c.link;
        EXPECT_EQ(GetItemLinkPathStart(link), c.pathStart) << c.link;
        EXPECT_EQ(GetItemLinkType(link), c.type) << c.link;
        EXPECT_EQ(GetItemLinkID(link), c.id) << c.link;
        EXPECT_EQ(GetItemLinkSubID(link), QString::fromLatin1(c.sub)) << c.link;
        EXPECT_EQ(GetItemLinkAnchorID(link), QString::fromLatin1(c.anchor)) << c.link;
    }
}

TEST(ItemLinkParsing, itemLinkTestIgnoresCaseAndNeedsTwoSlashes) {
    EXPECT_TRUE(IsItemLink(QStringLiteral("VEXA://x.vexa/notes/1")));
    EXPECT_FALSE(IsItemLink(QStringLiteral("vexa:/x.vexa/notes/1")));
    // A link starting at the module word fails this test although the getters above take it apart.
    EXPECT_FALSE(IsItemLink(QStringLiteral("/notes/1")));
}

// The two links differ only in the last digit of the anchor identifier, so a rewrite comparing
// less than the whole link would change the wrong one.
const QString LinksTestAnchorLink = QStringLiteral("vexa://C:\\data\\a.vexa/notes/1/2/268435460");
const QString LinksTestOtherAnchor = QStringLiteral("vexa://C:\\data\\a.vexa/notes/1/2/268435461");

TEST(AnchorLinkRewriting, htmlLinkShowingTheOldNameGetsTheNewOne) {
    // The second link has the right target but another text, the third the right text but another
    // target, and both must stay. The fourth breaks the name with CR LF, which does not count in
    // the comparison.
    QString html = QStringLiteral("<a href=\"%1\">Intro</a>, <a href=\"%1\">Other</a>, <a href=\"%2\">Intro</a>, "
                                  "<a href=\"%1\">In\r\ntro</a>")
                       .arg(LinksTestAnchorLink, LinksTestOtherAnchor);
    EXPECT_TRUE(RewriteAnchorLinksHTML(html, LinksTestAnchorLink, QStringLiteral("Intro"), QStringLiteral("Start")));
    EXPECT_EQ(html, QStringLiteral("<a href=\"%1\">Start</a>, <a href=\"%1\">Other</a>, <a href=\"%2\">Intro</a>, "
                                   "<a href=\"%1\">Start</a>")
                        .arg(LinksTestAnchorLink, LinksTestOtherAnchor));
    QString untouched = QStringLiteral("<a href=\"%1\">Other</a>").arg(LinksTestAnchorLink);
    // False means that no link was rewritten: a link to the anchor that shows a text of its own
    // keeps it.
    EXPECT_FALSE(RewriteAnchorLinksHTML(untouched, LinksTestAnchorLink, QStringLiteral("Intro"), QStringLiteral("Start")));
    // An anchor whose identifier begins with the same digits is another one.
    QString longer = QStringLiteral("<a href=\"") + LinksTestAnchorLink + QStringLiteral("5\">Intro</a>");
    // Here 268435460 followed by 5 makes 2684354605, so the comparison has to reach the closing
    // quote.
    EXPECT_FALSE(RewriteAnchorLinksHTML(longer, LinksTestAnchorLink, QStringLiteral("Intro"), QStringLiteral("Start")));
}

// Puts the address into the field's instruction and the shown text into its result. Both are
// encoded because the backslashes of a path and the braces of a name are RTF syntax.
QByteArray LinksTestRtfField(const QString& url, const QString& text) {
    return "{\\field{\\*\\fldinst HYPERLINK \"" + RtfEncodeText(url) + "\"}{\\fldrslt \\plain \\f0\\fs20 " +
           RtfEncodeText(text) + "}}";
}

TEST(AnchorLinkRewriting, rtfFieldShowingTheOldNameGetsTheNewOne) {
    const QString orig = QStringLiteral("Intro \u00e9\u0416");
    QByteArray rtf = "{\\rtf1 " + LinksTestRtfField(LinksTestAnchorLink, orig) + " x " + LinksTestRtfField(LinksTestAnchorLink, QStringLiteral("Other")) +
                     LinksTestRtfField(LinksTestOtherAnchor, orig) + "}";
    // Braces written raw would open and close a group. The expected text comes from the same
    // helper, so the rewrite has to encode the new name as RtfEncodeText does.
    const QByteArray expected = "{\\rtf1 " + LinksTestRtfField(LinksTestAnchorLink, QStringLiteral("Start {1}")) + " x " +
                                LinksTestRtfField(LinksTestAnchorLink, QStringLiteral("Other")) + LinksTestRtfField(LinksTestOtherAnchor, orig) + "}";
    EXPECT_TRUE(RewriteAnchorLinksRTF(rtf, LinksTestAnchorLink, orig, QStringLiteral("Start {1}")));
    EXPECT_EQ(rtf, expected);
    QByteArray none = LinksTestRtfField(LinksTestOtherAnchor, orig);
    EXPECT_FALSE(RewriteAnchorLinksRTF(none, LinksTestAnchorLink, orig, QStringLiteral("Start")));
}

TEST(AnchorLinkRewriting, rtfWrittenOnWindowsWithUnicodeFallbacksMatches) {
    // "\u1046?" and "\'e9": the forms a Windows writer uses.
    QByteArray rtf = "{\\field{\\*\\fldinst HYPERLINK \"" + RtfEncodeText(LinksTestAnchorLink) +
                     "\"}{\\fldrslt \\plain \\f1 \\'e9t\\u1046\\'3f}}";
    // 1046 is 0x0416, the Cyrillic letter of the name, and \'3f is the question mark shown by
    // readers without Unicode. It must be skipped along with the escape, or the text would be one
    // character longer than the name.
    EXPECT_TRUE(RewriteAnchorLinksRTF(rtf, LinksTestAnchorLink, QStringLiteral("\u00e9t\u0416"), QStringLiteral("Start")));
    // The formatting ahead of the text survives, while the escapes are replaced together with it.
    EXPECT_TRUE(rtf.endsWith("\\plain \\f1 Start}}"));
}

TEST(AnchorLinkRewriting, fieldsInThisProgramsOwnShapeMatchToo) {
    // The note editor writes the result as a group of its own with the
    // character formatting glued to the control words.
    const auto field = [](const QString& text) {
        // The space after \b ends the control word and is not part of the text, so the name must
        // match without it.
        return "{\\field{\\*\\fldinst HYPERLINK \"" + RtfEncodeText(LinksTestAnchorLink) +
               "\"}{\\fldrslt{\\plain\\cs12\\f0\\fs20\\b " + RtfEncodeText(text) + "}}}";
    };
    QByteArray rtf = "{\\rtf1 " + field(QStringLiteral("Intro")) + field(QStringLiteral("\u0416izn")) + "}";
    EXPECT_TRUE(RewriteAnchorLinksRTF(rtf, LinksTestAnchorLink, QStringLiteral("Intro"), QStringLiteral("Start")));
    // This call works on the buffer the one before has rewritten, so the first rewrite must leave
    // the neighbouring field intact.
    EXPECT_TRUE(RewriteAnchorLinksRTF(rtf, LinksTestAnchorLink, QStringLiteral("\u0416izn"), QStringLiteral("Life")));
    EXPECT_EQ(rtf, "{\\rtf1 " + field(QStringLiteral("Start")) + field(QStringLiteral("Life")) + "}");
}

} // namespace
