// The link text rewrites of a rename, over HTML and over a page's RTF.

#include "core/items/BackLinks.h"
#include "core/items/NoteTab.h"

#include <gtest/gtest.h>

namespace {

// Runs the two link text rewrites, for HTML and for RTF, over tables of texts held in memory. Each
// row names a rename, the text before it and the text expected after it, and an empty expectation
// means that the text must stay as it is. The same three links serve both tables: a contact, a
// note, and a page whose link continues the note's link.
const QString BackLinksContact = QStringLiteral("vexa://Main/contacts/12");
const QString BackLinksNote = QStringLiteral("vexa://Main/notes/5");
// Extends the note's link by one more step, so a rename of note 5 concerns this link too, though
// under a stricter rule for its text.
const QString BackLinksPage = QStringLiteral("vexa://Main/notes/5/7");

QString BackLinksAnchor(const QString& link, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(link, text);
}

// The text is inserted as it stands, so a caller must pass it already escaped for RTF. The
// formatting words before it let the table check that a rewrite leaves them alone.
QByteArray BackLinksField(const QString& link, const QByteArray& text) {
    return "{\\field{\\*\\fldinst HYPERLINK \"" + EncodeRTFLinkTarget(link) + "\"}{\\fldrslt \\plain \\f0\\fs20 " +
           text + "}}";
}

struct BackLinksHTMLCase {
    const char* Name;
    // Link, old name, new name, and a flag that is set when a page and not a whole item is
    // renamed.
    TBackLinkRename Rename;
    QString Before;
    QString After; // empty: unchanged
};

} // namespace

TEST(BackLinksRewrite, html) {
    const TBackLinkRename ann{BackLinksContact, QStringLiteral("Ann"), QStringLiteral("Ann Berg"), false};
    // Used with an anchor whose text is "Ann", a blank, a line break and "Lee". Line breaks inside
    // the text must not hide the match with "Ann Lee".
    const TBackLinkRename annLee{BackLinksContact, QStringLiteral("Ann Lee"), QStringLiteral("Ann Berg"), false};
    const TBackLinkRename note{BackLinksNote, QStringLiteral("Plan"), QStringLiteral("Budget"), false};
    const TBackLinkRename page{BackLinksPage, QStringLiteral("Plan (Intro)"), QStringLiteral("Plan (Start)"), true};
    // The contact's link with "3" added is contacts/123, another contact although it begins like
    // contacts/12. For the note, "Plan (Intro)" on the page link turns into "Budget (Intro)",
    // while a bare "Plan" there stays, because a link below the item is rewritten only if its text
    // has the form title and page name. An anchor without its closing tag is left untouched.
    const BackLinksHTMLCase cases[] = {
        {"the old name", ann, "x " + BackLinksAnchor(BackLinksContact, "Ann") + " y",
         "x " + BackLinksAnchor(BackLinksContact, "Ann Berg") + " y"},
        {"the old name and further words stay", ann, BackLinksAnchor(BackLinksContact, "Ann and Bob"), {}},
        {"a longer identifier is another item", ann, BackLinksAnchor(BackLinksContact + "3", "Ann"), {}},
        {"another text", ann, BackLinksAnchor(BackLinksContact, "Bob"), {}},
        {"every anchor", ann, BackLinksAnchor(BackLinksContact, "Ann") + BackLinksAnchor(BackLinksContact, "Ann"),
         BackLinksAnchor(BackLinksContact, "Ann Berg") + BackLinksAnchor(BackLinksContact, "Ann Berg")},
        {"CR LF inside", annLee, BackLinksAnchor(BackLinksContact, "Ann \r\nLee"),
         BackLinksAnchor(BackLinksContact, "Ann Berg")},
        {"a page link text takes the note's new title", note, BackLinksAnchor(BackLinksPage, "Plan (Intro)"),
         BackLinksAnchor(BackLinksPage, "Budget (Intro)")},
        {"a link below the item needs the page form", note, BackLinksAnchor(BackLinksPage, "Plan"), {}},
        {"a renamed page", page, BackLinksAnchor(BackLinksPage, "Plan (Intro)"),
         BackLinksAnchor(BackLinksPage, "Plan (Start)")},
        {"a renamed page, other text", page, BackLinksAnchor(BackLinksPage, "Plan (Other)"), {}},
        {"no closing tag", ann, "<a href=\"" + BackLinksContact + "\">Ann", {}},
    };
    for (const BackLinksHTMLCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString html = c.Before;
        // The rewrite works in place and answers whether it changed anything. Both are checked, as
        // a caller could rely on the answer to decide whether to store.
        const bool changed = RewriteBackLinksHTML(html, c.Rename);
        EXPECT_EQ(changed, !c.After.isEmpty());
        EXPECT_EQ(html, c.After.isEmpty() ? c.Before : c.After);
    }
}

// Follows the HTML rules, with the added demand that names are compared and written in their
// escaped form and that the rest of the field is kept byte for byte.
TEST(BackLinksRewrite, rtf) {
    struct Case {
        const char* Name;
        TBackLinkRename Rename;
        QByteArray Before;
        QByteArray After; // empty: unchanged
    };
    const TBackLinkRename ann{BackLinksContact, QStringLiteral("Ann"), QStringLiteral("Ann Berg"), false};
    // Braces and backslashes have a meaning in RTF. The old name A{1} stands in the page as
    // A\{1\}, and the new name B\2 must be written as B\\2; unescaped, it would upset the groups
    // of the document.
    const TBackLinkRename curly{BackLinksContact, QStringLiteral("A{1}"), QStringLiteral("B\\2"), false};
    const TBackLinkRename note{BackLinksNote, QStringLiteral("Plan"), QStringLiteral("Budget"), false};
    const TBackLinkRename page{BackLinksPage, QStringLiteral("Plan (Intro)"), QStringLiteral("Plan (Start)"), true};
    // The last row ends in the middle of the link target, with no closing quote and no result
    // group, and must come back unchanged.
    const Case cases[] = {
        {"the old name", ann, "{\\rtf1 " + BackLinksField(BackLinksContact, "Ann") + "}",
         "{\\rtf1 " + BackLinksField(BackLinksContact, "Ann Berg") + "}"},
        {"the old name and further words stay", ann, BackLinksField(BackLinksContact, "Ann and Bob"), {}},
        {"a longer identifier is another item", ann, BackLinksField(BackLinksContact + "3", "Ann"), {}},
        {"names in their RTF form", curly, BackLinksField(BackLinksContact, "A\\{1\\}"),
         BackLinksField(BackLinksContact, "B\\\\2")},
        {"two fields", ann, BackLinksField(BackLinksContact, "Ann") + BackLinksField(BackLinksContact, "Ann"),
         BackLinksField(BackLinksContact, "Ann Berg") + BackLinksField(BackLinksContact, "Ann Berg")},
        {"a page link text takes the note's new title", note, BackLinksField(BackLinksPage, "Plan (Intro)"),
         BackLinksField(BackLinksPage, "Budget (Intro)")},
        {"a link below the item needs the page form", note, BackLinksField(BackLinksPage, "Plan"), {}},
        {"a renamed page", page, BackLinksField(BackLinksPage, "Plan (Intro)"),
         BackLinksField(BackLinksPage, "Plan (Start)")},
        {"an unfinished field", ann, "{\\field{\\*\\fldinst HYPERLINK \"" + EncodeRTFLinkTarget(BackLinksContact),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray rtf = c.Before;
        const bool changed = RewriteBackLinksRTF(rtf, c.Rename);
        // An unchanged row must report false as well as return the same bytes, so a needless
        // rewrite fails even if its result looks right.
        EXPECT_EQ(changed, !c.After.isEmpty());
        EXPECT_EQ(rtf, c.After.isEmpty() ? c.Before : c.After);
    }
}
