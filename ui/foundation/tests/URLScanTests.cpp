/*
 * Exercises the code that turns plain addresses in a rich text document into links, and the editor
 * helpers around it: sentence capitals, link formats and rich text copying. The link tests pass
 * one style callback to ScanURLs, DetectURL and LeaveHyperlinkStyle, then read the anchors back as
 * "text -> target" strings and compare them with literal lists. Undo is part of what is checked:
 * adding links changes formats only, and one undo takes them away again. The helper tests work
 * directly on strings, formats and small editors.
 */
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/markup/URLScan.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

// GetJumpStyleNo is also called with an editor in these tests, so its bare name is overloaded;
// this function has the one signature that a callback needs.
QTextCharFormat URLScanTestsStyle(const QTextCharFormat& Style, bool Jump) {
    return GetJumpStyleNo(Style, Jump);
}

// Anchor targets of the document with the text they cover, in order.
QStringList URLScanTestsLinks(const QTextDocument& Document) {
    QStringList out;
    // Walking block by block also reaches the paragraphs inside table cells, since Qt chains those
    // into the same block list. A fragment is a run of text with one format, so a link in a
    // uniform style comes out as one entry.
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out << it.fragment().text() + " -> " + it.fragment().charFormat().anchorHref();
    return out;
}

} // namespace

TEST(URLScan, documentAddressesBecomeLinksInTextAndTableCells) {
    QTextDocument document;
    QTextCursor cursor(&document);
    // Three traps in one text: the comma after the first address and the brackets and full stop
    // around the second must stay outside the links, and the bare host.test must not become one.
    cursor.insertText("see www.host.test, (user@host.test). and host.test plain");
    QTextTable* table = cursor.insertTable(1, 2);
    // The closing bracket belongs to this address because its partner is inside it, unlike the
    // bracket after the mail address above.
    table->cellAt(0, 1).firstCursorPosition().insertText("at http://host.test/a_(b) end");
    const QString before = document.toPlainText();
    EXPECT_TRUE(ScanURLs(&document, URLScanTestsStyle, true));
    EXPECT_EQ(document.toPlainText(), before);
    EXPECT_EQ(URLScanTestsLinks(document),
        QStringList({"www.host.test -> https://www.host.test", "user@host.test -> mailto:user@host.test",
            "http://host.test/a_(b) -> http://host.test/a_(b)"}));
    // The result tells whether anything changed, so a second scan over existing links answers
    // false.
    EXPECT_FALSE(ScanURLs(&document, URLScanTestsStyle, true));
    // A single undo removes all three links, so the scan has to group its changes into one undo
    // step.
    document.undo();
    EXPECT_TRUE(URLScanTestsLinks(document).isEmpty());
}

TEST(URLScan, aStyleThatIsAlreadyTheLinkStyleIsLeftAlone) {
    QTextDocument document;
    QTextCursor(&document).insertText("www.host.test");
    // The callback hands each format back as it came. With no difference to apply, the scan makes
    // no link and reports no change.
    EXPECT_FALSE(ScanURLs(&document, [](const QTextCharFormat& Style, bool) { return Style; }, true));
    EXPECT_TRUE(URLScanTestsLinks(document).isEmpty());
}

TEST(URLScan, typingAnAddressAndABlankMakesItALinkAndKeepsTheTypingStyle) {
    QTextEdit edit;
    edit.insertPlainText("go www.host.test ");
    const QTextCharFormat typing = edit.currentCharFormat();
    // The fourth argument makes this a question only: the answer is true, yet the document stays
    // without a link. The same call with false then does the work.
    EXPECT_TRUE(DetectURL(&edit, URLScanTestsStyle, true, true, -1, false));
    EXPECT_TRUE(URLScanTestsLinks(*edit.document()).isEmpty());
    EXPECT_TRUE(DetectURL(&edit, URLScanTestsStyle, true, false, -1, false));
    EXPECT_EQ(URLScanTestsLinks(*edit.document()), QStringList({"www.host.test -> https://www.host.test"}));
    // "go " is 3 characters, the address 13 and the blank 1, so the cursor must still be at 17.
    // The typing format must be the old one too, or the next words would continue the link.
    EXPECT_EQ(edit.textCursor().position(), 17);
    EXPECT_FALSE(edit.currentCharFormat().isAnchor());
    EXPECT_EQ(edit.currentCharFormat(), typing);
    EXPECT_FALSE(DetectURL(&edit, URLScanTestsStyle, true, false, 3, false));
    // The link is an undo step of its own: undoing it leaves the typed text complete.
    edit.undo();
    EXPECT_TRUE(URLScanTestsLinks(*edit.document()).isEmpty());
    EXPECT_EQ(edit.toPlainText(), "go www.host.test ");
}

TEST(URLScan, nothingHappensWithASelectionOrWithoutAnAddress) {
    QTextEdit edit;
    edit.insertPlainText("plain words ");
    EXPECT_FALSE(DetectURL(&edit, URLScanTestsStyle, true, false, -1, false));
    edit.selectAll();
    EXPECT_FALSE(DetectURL(&edit, URLScanTestsStyle, true, false, -1, true));
    QTextEdit empty;
    EXPECT_FALSE(DetectURL(&empty, URLScanTestsStyle, true, false, -1, true));
}

TEST(URLScan, leavingTheLinkStyle) {
    QTextEdit edit;
    edit.setCurrentCharFormat(GetJumpStyleNo(&edit, true));
    edit.insertPlainText("link");
    EXPECT_TRUE(edit.currentCharFormat().isAnchor());
    // With false as the last argument the link format stays on for further typing; the same call
    // with true drops the anchor and the underline.
    LeaveHyperlinkStyle(&edit, URLScanTestsStyle, false);
    EXPECT_TRUE(edit.currentCharFormat().isAnchor());
    LeaveHyperlinkStyle(&edit, URLScanTestsStyle, true);
    EXPECT_FALSE(edit.currentCharFormat().isAnchor());
    EXPECT_FALSE(edit.currentCharFormat().fontUnderline());
}

TEST(EditHelpers, sentenceStartInSingleLineBoxes) {
    // A start needs a word, an end mark and then a blank: "word." lacks the blank and ". " lacks
    // the word. Empty or blank text counts as a start, and so does "e.g. ", because abbreviations
    // are not told apart.
    const struct {
        const char* Before;
        bool Expected;
    } cases[] = {{"", true}, {"   ", true}, {"word. ", true}, {"word.", false}, {"e.g. ", true}, {"3. ", true},
        {". ", false}, {"word ", false}, {"why? ", true}, {"wow!  ", true}};
    for (const auto& c : cases) EXPECT_EQ(IsPlainSentenceStart(c.Before), c.Expected) << c.Before;
    EXPECT_TRUE(IsSentenceEnd(QChar(0x3002)));
    EXPECT_FALSE(IsSentenceEnd(u','));
    QChar key = u'a';
    EXPECT_TRUE(AutoCapitalizeEditKey(QString("one. "), key));
    EXPECT_EQ(key, u'A');
    key = u'b';
    EXPECT_FALSE(AutoCapitalizeEditKey(QString("one "), key));
    EXPECT_EQ(key, u'b');
    // A digit has no capital form, so the answer is false even at the start of an empty text.
    key = u'1';
    EXPECT_FALSE(AutoCapitalizeEditKey(QString(""), key));
    QLineEdit line;
    line.setText("done. next");
    // Position 6 is just behind "done. ", so only the text before the cursor decides and "next"
    // plays no part.
    line.setCursorPosition(6);
    key = u'x';
    EXPECT_TRUE(AutoCapitalizeEditKey(&line, key));
    QTextEdit edit;
    edit.insertPlainText("first\nsecond. ");
    key = u'y';
    EXPECT_TRUE(AutoCapitalizeEditKey(&edit, key));
    EXPECT_EQ(key, u'Y');
}

TEST(EditHelpers, linkAndPlainFormats) {
    QTextCharFormat base;
    base.setFontItalic(true);
    const QTextCharFormat link = GetJumpStyleNo(base, true);
    EXPECT_TRUE(link.isAnchor());
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_TRUE(link.fontItalic());
    // Applying the link style twice gives an equal format, which is what lets a repeated scan find
    // nothing to change.
    EXPECT_EQ(GetJumpStyleNo(link, true), link);
    const QTextCharFormat plain = GetJumpStyleNo(link, false);
    EXPECT_FALSE(plain.isAnchor());
    EXPECT_FALSE(plain.fontUnderline());
    // The colour is removed from the format, not set to some other colour, so the text falls back
    // to its surroundings' default.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
}

TEST(EditHelpers, copiesTheSelectionAsHTMLAndPlainText) {
    QTextEdit edit;
    edit.setHtml("<p>one <b>two</b> three</p>");
    // Without a selection there is nothing to copy and the answer is false.
    EXPECT_FALSE(CopyRichText(&edit));
    QTextCursor cursor = edit.textCursor();
    // In "one two three" the positions 4 to 7 enclose "two", the bold word, so the HTML has to
    // carry a font weight.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    ASSERT_TRUE(CopyRichText(&edit));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "two");
    EXPECT_TRUE(data->html().contains("font-weight"));
}
