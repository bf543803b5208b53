// The rich-text field: markup loaded into its document and written back in
// canonical form, typed text and its flags, and the list cells' formatted
// text editor working with the real field.
#include "modules/frames/TagEditFrame.h"

#include "ui/foundation/widgets/VTEditors.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

QString TagEditRoundTrip(const QString& Markup) {
    QTextDocument doc;
    TagTextToDocument(Markup, doc, false);
    return DocumentToTagText(doc);
}

TEST(TagEditFrameTest, canonicalMarkupSurvivesLoadAndWrite) {
    const QString cases[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("<b>bold</b> and <i>italic</i>"),
        QStringLiteral("<u>under</u><s>struck</s>"),
        QStringLiteral("<font color=\"#ff8000\">orange</font> <fb color=\"#ffff00\">marked</fb>"),
        QStringLiteral("see <a href=\"https://example.org/a?b=1&c=2\">the page</a> now"),
        QStringLiteral("<ul><li>one</li><li>two</li></ul>\r\nafter"),
        QStringLiteral("<ol><li>first</li><li>second</li></ol>"),
        QStringLiteral("\u2610 open\r\n\u2611 <s><font color=\"#808080\">done</font></s>"),
        QStringLiteral("a &lt; b &gt; c & d"),
        QStringLiteral("line one\r\n\r\nline three"),
        QStringLiteral("tab\there"),
    };
    for (const QString& markup : cases) EXPECT_EQ(TagEditRoundTrip(markup), markup) << markup.toStdString();
}

TEST(TagEditFrameTest, typedSequencesComeBackUnaltered) {
    // Neither "%26", "%20" nor "&09;" is a code of the field's own.
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("50%26 off%20now &09; <tag> & more"));
    const QString markup = DocumentToTagText(doc);
    EXPECT_EQ(markup, QStringLiteral("50%26 off%20now &09; &lt;tag&gt; & more"));
    QTextDocument back;
    TagTextToDocument(markup, back, false);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("50%26 off%20now &09; <tag> & more"));
}

TEST(TagEditFrameTest, documentStructureFollowsTheMarkup) {
    QTextDocument doc;
    TagTextToDocument(QStringLiteral("<ul><li>a</li><li>b</li></ul>\r\n<a href=\"x:y\">link</a>"), doc, false);
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextList* list = doc.begin().textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(doc.begin().next().textList(), list);
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);
    const QTextCharFormat link = doc.lastBlock().begin().fragment().charFormat();
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("x:y"));
    // Black and the base colour are one: black text is written untagged.
    QTextDocument black;
    QTextCharFormat f;
    f.setForeground(QColor(0, 0, 0));
    QTextCursor(&black).insertText(QStringLiteral("dark"), f);
    EXPECT_EQ(DocumentToTagText(black), QStringLiteral("dark"));
}

TEST(TagEditFrameTest, singleLineFieldReadsBreaksAsBlanks) {
    TTagEditFrame frame;
    frame.FSingleLine = true;
    frame.SetText(QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(frame.RichViewEdit()->document()->blockCount(), 1);
    EXPECT_EQ(frame.RichViewEdit()->toPlainText(), QStringLiteral("first second"));
    // Unchanged since it was set: the text given is the text kept.
    EXPECT_EQ(frame.GetText(), QStringLiteral("first\r\nsecond"));
    EXPECT_FALSE(frame.RichViewEdit()->document()->isUndoAvailable());
}

TEST(TagEditFrameTest, keysGoToTheHandlerFirstAndEnterStaysOutOfOneLine) {
    TTagEditFrame frame;
    frame.FSingleLine = true;
    frame.FCapitalizeable = true;
    frame.show();
    QStringList seen;
    frame.FOnKeyDown = [&](QKeyEvent* Event) {
        seen << QString::number(Event->key());
        return Event->key() == Qt::Key_F2;
    };
    QTest::keyClick(frame.RichViewEdit(), Qt::Key_F2);
    QTest::keyClicks(frame.RichViewEdit(), QStringLiteral("hi. there"));
    QTest::keyClick(frame.RichViewEdit(), Qt::Key_Return);
    EXPECT_EQ(seen.first(), QString::number(Qt::Key_F2));
    EXPECT_EQ(frame.RichViewEdit()->toPlainText(), QStringLiteral("Hi. There"));
    EXPECT_EQ(frame.GetText(), QStringLiteral("Hi. There"));
    frame.SetLiveSpelling(true);
    EXPECT_TRUE(frame.LiveSpelling());
}

class TagTextCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        TTagEditFrame::InstallFactory();
        model.appendRow(new QStandardItem(QStringLiteral("<b>Bold</b> title")));
        model.appendRow(new QStandardItem(QStringLiteral("second")));
        view.setModel(&model);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.setItemDelegate(new TVTEditDelegate(&view, [this](QAbstractItemView*, const QModelIndex& Index, int) {
            auto editor = std::make_unique<TVTTagTextEdit>(Index.data().toString(),
                [this](QAbstractItemView*, const QVariant& Data) { reported << Data.toString(); });
            return std::unique_ptr<TVTCustomEditor>(std::move(editor));
        }));
        view.resize(400, 200);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setCurrentIndex(model.index(0, 0));
    }
    void TearDown() override { SetTagEditFrameFactory(nullptr); }

    TTagEditFrame* OpenFrame() {
        view.edit(model.index(0, 0));
        auto* delegate = static_cast<TVTEditDelegate*>(view.itemDelegate());
        return delegate->CurrentEditor() ? static_cast<TTagEditFrame*>(delegate->CurrentEditor()->Edit()) : nullptr;
    }

    QStandardItemModel model;
    QTreeView view;
    QStringList reported;
};

TEST_F(TagTextCellTest, enterStoresTheEditedMarkup) {
    TTagEditFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    QTextEdit* editor = frame->RichViewEdit();
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("Bold title"));
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(editor->property("Tag").toInt(), 999);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral(" <new>"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first(), QStringLiteral("<b>Bold</b> title &lt;new&gt;"));
    EXPECT_TRUE(TreeEditDoneWithEnterKey(&view));
    EXPECT_TRUE(view.hasFocus());
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("<b>Bold</b> title"));
}

TEST_F(TagTextCellTest, unchangedOrEscapedEditReportsNothing) {
    TTagEditFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_Return);
    EXPECT_TRUE(reported.isEmpty());
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    QTest::keyClicks(frame->RichViewEdit(), QStringLiteral("gone"));
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_Escape);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(view.hasFocus());
}

TEST_F(TagTextCellTest, widthFollowsTheTypedContent) {
    TTagEditFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    const int before = frame->width();
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_End);
    QTest::keyClicks(frame->RichViewEdit(), QStringLiteral(" with a much longer ending"));
    EXPECT_GT(frame->width(), before);
    frame->RichViewEdit()->selectAll();
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_Delete);
    EXPECT_EQ(frame->width(), 20);
}

} // namespace
