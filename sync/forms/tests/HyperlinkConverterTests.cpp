// The handlers the sync adapters hook on their hidden RTF converters.
#include "sync/forms/HyperlinkConverter.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/tests/RichTextFixtures.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Saves one sample page to RTF through the hooks that THyperlinkConverter attaches, checks the
// bytes, then loads them back through the same hooks and checks the items. ConverterPage builds
// the page and ItemsOf picks items of one kind out of a loaded result. The last test needs no
// page: it calls WriteHyperlink directly, one tag at a time.
TRVIOHooks ConverterHooks() {
    TRVIOHooks H;
    THyperlinkConverter::Attach(H);
    return H;
}

// A note page as the note editor keeps it: links with their targets as
// tags, check boxes and a picture wider than the export allows.
TRVContent ConverterPage() {
    TRVContent C;
    // Plain blanks separate the links, so each stays an item of its own. The last one, "bare", has
    // a link number but no tag.
    C.Body.push_back(
        rvfix::Para({rvfix::Text(QStringLiteral("item"), 1, QStringLiteral("vexa://My%20Notes/notes/5")),
                     rvfix::Text(QStringLiteral(" ")),
                     rvfix::Text(QStringLiteral("upper"), 1, QStringLiteral("VEXA://Other%20DB/tasks/7")),
                     rvfix::Text(QStringLiteral(" ")),
                     rvfix::Text(QStringLiteral("web"), 1, QStringLiteral("https://x.test/a%20b")),
                     rvfix::Text(QStringLiteral(" ")), rvfix::Text(QStringLiteral("bare"), 1)}));
    C.Body.push_back(rvfix::Para({CheckBoxItemData(true, 0), rvfix::Text(QStringLiteral("done")),
                                  CheckBoxItemData(false, 0), rvfix::Text(QStringLiteral("open"))}));
    C.Body.push_back(rvfix::Para({rvfix::Picture(rvfix::Png(5000, 50, qRgb(10, 20, 30)), 5000, 50)}));
    // Passing the content through a document makes the tests save what a document hands out, not
    // the hand-built lists.
    TRVDocument D;
    D.FromContent(C);
    return D.ToContent();
}

// The pointers lead into C, so C must outlive the result; a temporary page would leave them
// dangling.
std::vector<const TRVItemData*> ItemsOf(const TRVContent& C, TRVItemKind Kind) {
    std::vector<const TRVItemData*> Items;
    for (const TRVBlockData& B : C.Body)
        for (const TRVItemData& It : B.Para.Items)
            if (It.Kind == Kind) Items.push_back(&It);
    return Items;
}

TEST(HyperlinkConverter, writesItemLinksWithBlanksAndKeepsOtherTargetsAsRead) {
    const QByteArray Rtf = RVSaveRtf(ConverterPage(), ConverterHooks());
    EXPECT_TRUE(
        Rtf.contains("HYPERLINK \"" + RVRtfLinkTarget(QStringLiteral("vexa://My Notes/notes/5")) + "\""))
        << Rtf.left(2000).constData();
    // The scheme is matched without regard to case but written as it stood: VEXA stays in capitals
    // while %20 becomes a blank.
    EXPECT_TRUE(
        Rtf.contains("HYPERLINK \"" + RVRtfLinkTarget(QStringLiteral("VEXA://Other DB/tasks/7")) + "\""));
    EXPECT_TRUE(
        Rtf.contains("HYPERLINK \"" + RVRtfLinkTarget(QStringLiteral("https://x.test/a%20b")) + "\""));
    EXPECT_FALSE(Rtf.contains("My%20Notes"));
    // The link without a target is written without a link.
    EXPECT_EQ(Rtf.count("HYPERLINK"), 3);

    // Read back through the same handlers, every link has its target as tag.
    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(Rtf, Back, ConverterHooks()));
    QStringList Tags;
    for (const TRVItemData* It : ItemsOf(Back, rvikText))
        if (!It->Tag.isEmpty()) Tags << It->Tag;
    EXPECT_EQ(Tags, QStringList({QStringLiteral("vexa://My Notes/notes/5"),
                                 QStringLiteral("VEXA://Other DB/tasks/7"),
                                 QStringLiteral("https://x.test/a%20b")}));
}

TEST(HyperlinkConverter, checkBoxesBecomeTwoPicturesAndLargePicturesShrinkTo4000) {
    const QByteArray Rtf = RVSaveRtf(ConverterPage(), ConverterHooks());
    const QByteArray Ticked = CheckBoxRtfFragment(true), Unticked = CheckBoxRtfFragment(false);
    // If both fragments were equal, one picture would satisfy both checks below.
    ASSERT_NE(Ticked, Unticked);
    EXPECT_TRUE(Rtf.contains(Ticked));
    EXPECT_TRUE(Rtf.contains(Unticked));

    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(Rtf, Back, ConverterHooks()));
    int Widest = 0;
    for (const TRVItemData* It : ItemsOf(Back, rvikPicture)) {
        QImage Img;
        ASSERT_TRUE(Img.loadFromData(It->Picture.Data));
        Widest = std::max(Widest, Img.width());
    }
    // The 5000 pixel picture must come back at exactly 4000, so dropping it or shrinking it
    // further fails too.
    EXPECT_EQ(Widest, 4000);
}

TEST(HyperlinkConverter, targetsByScheme) {
    const std::pair<const char*, const char*> Cases[] = {
        {"vexa://a%20b/c%20d", "vexa://a b/c d"},     {"Vexa://x%20y", "Vexa://x y"},
        {"https://h.test/%20", "https://h.test/%20"}, {"mailto:a%20b@h.test", "mailto:a%20b@h.test"},
        {"file:///tmp/a%20b", "file:///tmp/a%20b"},   {"", ""},
    };
    for (const auto& [Tag, Target] : Cases) {
        TRVItemData It;
        It.Tag = QString::fromLatin1(Tag);
        // The preset text shows that the handler overwrites its output even for an empty tag,
        // where the result must be empty.
        QString Written = QStringLiteral("before"), Extras;
        THyperlinkConverter::WriteHyperlink(0, It, rvsfRTF, Written, Extras);
        EXPECT_EQ(Written, QString::fromLatin1(Target)) << Tag;
        EXPECT_TRUE(Extras.isEmpty());
    }
}

} // namespace
