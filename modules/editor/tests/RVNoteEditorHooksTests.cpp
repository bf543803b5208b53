// Links written by the note text's converters: the item's own target, and
// for an untagged link text a bookmark named after its number.
#include "modules/editor/RVNoteEditorHooks.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/tests/RichTextFixtures.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <gtest/gtest.h>

namespace {

// Holds one tagged and two untagged link texts with plain text between them. The links get the
// numbers 0, 1 and 2, so the untagged ones become Note1 and Note2; if plain text were counted, the
// numbers would be higher.
TRVContent NoteHooksDocument() {
    TRVContent C;
    C.Body.push_back(rvfix::Para({rvfix::Text("site", 1, "https://x.test/"), rvfix::Text(" and "),
                                  rvfix::Text("untagged", 1), rvfix::Text(" again ", 0),
                                  rvfix::Text("second", 1)}));
    // The content passes through a document and back, so the converters get it in the form a
    // document hands out.
    TRVDocument D;
    D.FromContent(C);
    return D.ToContent();
}

TRVIOHooks NoteHooks() {
    TRVIOHooks H;
    TRVNoteEditorHooks::Attach(H);
    return H;
}

TEST(NoteEditorHooks, untaggedLinksPointAtBookmarksOfTheirNumberInRtfAndHtml) {
    const TRVContent C = NoteHooksDocument();
    const QByteArray Rtf = RVSaveRtf(C, NoteHooks());
    // The brace right after the closing quote shows that no bookmark part follows a link that has
    // its own target.
    EXPECT_TRUE(Rtf.contains("HYPERLINK \"https://x.test/\"}")) << Rtf.constData();
    // The link texts are numbered from 0 across the save, tagged or not.
    EXPECT_TRUE(Rtf.contains("HYPERLINK \" \" \\l \"Note1\"")) << Rtf.constData();
    EXPECT_TRUE(Rtf.contains("HYPERLINK \" \" \\l \"Note2\"")) << Rtf.constData();

    // A second save with newly attached hooks starts numbering again at 0, so HTML gives the same
    // bookmark names as RTF.
    const QString Html = QString::fromUtf8(RVSaveHtml(C, NoteHooks()));
    EXPECT_TRUE(Html.contains(QStringLiteral("href=\"https://x.test/\""))) << Html.toStdString();
    EXPECT_TRUE(Html.contains(QStringLiteral("href=\"#Note1\""))) << Html.toStdString();
    EXPECT_TRUE(Html.contains(QStringLiteral("href=\"#Note2\""))) << Html.toStdString();
}

TEST(NoteEditorHooks, otherFormatsKeepTheEmptyTargetAndCheckBoxesCarryNoMarkdownLink) {
    struct Case { TRVItemKind Kind; const char* Tag; TRVSaveFormat Format; const char* Target; const char* Extras; };
    // Only HTML and RTF turn an empty tag into a bookmark. HTML puts it in the target as "#Note4",
    // while RTF leaves a single blank as target and names the bookmark in the extras. A tag of its
    // own passes through unchanged.
    const Case Cases[] = {
        {rvikText, "", rvsfMarkdown, "", ""},
        {rvikText, "", rvsfDocX, "", ""},
        {rvikText, "", rvsfHTML, "#Note4", ""},
        {rvikText, "", rvsfRTF, " ", "\\l \"Note4\""},
        {rvikText, "vexa://db/notes/5", rvsfRTF, "vexa://db/notes/5", ""},
        {rvikHotspot, "CHECKED", rvsfMarkdown, "", ""},
        {rvikHotspot, "UNCHECKED", rvsfMarkdown, "", ""},
    };
    for (const Case& c : Cases) {
        TRVItemData It;
        It.Kind = c.Kind;
        It.Text = QStringLiteral("x");
        It.Tag = QString::fromLatin1(c.Tag);
        // Target starts with a value no row expects, so a call that leaves it untouched fails even
        // where the result should be empty.
        QString Target = QStringLiteral("was"), Extras;
        TRVNoteEditorHooks::WriteHyperlink(4, It, c.Format, Target, Extras);
        // Several rows have an empty tag, so the format number is printed as well to tell them
        // apart.
        EXPECT_EQ(Target, QString::fromLatin1(c.Target)) << c.Tag << " " << int(c.Format);
        EXPECT_EQ(Extras, QString::fromLatin1(c.Extras)) << c.Tag << " " << int(c.Format);
    }
}

} // namespace
