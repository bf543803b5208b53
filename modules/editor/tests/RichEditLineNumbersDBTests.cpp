// The line-number gutter on a real frame: paragraphs and forced breaks are
// numbered, word wrap is not; the numbers follow scrolling without counting
// from the start again; long numbers are drawn in a font fitted to the gutter.
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Shows the line-number gutter beside a loaded note and checks which numbers it paints, how it
// follows scrolling and what a mouse drag on it selects. PageOf loads the paragraphs and switches
// the gutter on, and Numbers renders the pane so that its paint event fills FLinesDrawn, which the
// tests then read. TopParagraph and RowOf work from the document layout instead, so the expected
// values do not come from the gutter's own counting.
class RichEditLineNumbersDBTest : public vexatest::EditorDBTest {
protected:
    TRichEditFrame* PageOf(const QStringList& paras) {
        TRVBody body;
        for (const QString& p : paras) body.push_back(Block(Para({Text(p)})));
        TNote* note = StoredNote(QStringLiteral("Lines"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        // Cleared first because LineNumbersExecute toggles it: the gutter then ends up shown
        // whatever the setting was before.
        F->NotesShowLineNumbers = false;
        F->LineNumbersExecute(F);
        EXPECT_TRUE(F->RVLinesPB->isVisible());
        return F;
    }
    static std::vector<int> Numbers(TRichEditFrame* F) {
        // Rendering runs the gutter's own paint event.
        QPixmap shot(F->RVLinesPB->size());
        // FLinesDrawn describes the last painting, so it must be painted again after each scroll,
        // edit or resize before it is read.
        F->RVLinesPB->render(&shot);
        std::vector<int> n;
        for (const auto& d : F->FLinesDrawn) n.push_back(d.Number);
        return n;
    }
    static QStringList Many(int count) {
        QStringList l;
        for (int i = 1; i <= count; ++i) l << QStringLiteral("line %1").arg(i);
        return l;
    }
    // The paragraph at the top of the editor, counted from 1.
    static int TopParagraph(TRichEditFrame* F) {
        QTextDocument* doc = F->RichViewEdit->document();
        // The scroll value is the document's y at the top edge of the view. A fuzzy hit returns
        // the nearest position even where the point is not exactly on a character.
        const int pos = doc->documentLayout()->hitTest(QPointF(0, F->RichViewEdit->verticalScrollBar()->value()),
                                                       Qt::FuzzyHit);
        return doc->findBlock(pos).blockNumber() + 1;
    }
    // The gutter row through the middle of a paragraph (counted from 0).
    static int RowOf(TRichEditFrame* F, int block) {
        QTextDocument* doc = F->RichViewEdit->document();
        const QRectF r = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(block));
        // Layout coordinates become viewport coordinates by taking off the scroll value; the next
        // line goes through RVPanel to coordinates of the gutter, which need not start at the same
        // height as the viewport.
        const int vy = int(r.center().y()) - F->RichViewEdit->verticalScrollBar()->value();
        return vy + F->RichViewEdit->viewport()->mapTo(F->RVPanel, QPoint(0, 0)).y() - F->RVLinesPB->y();
    }
    static int EndOf(TRichEditFrame* F, int block) {
        const QTextBlock b = F->RichViewEdit->document()->findBlockByNumber(block);
        return b.position() + b.length() - 1;
    }
};

TEST_F(RichEditLineNumbersDBTest, draggingFromParagraphFiveUpToTwoSelectsTwoToFiveWithTheCaretAtTheTop) {
    TRichEditFrame* F = PageOf(Many(10));
    QTextDocument* doc = F->RichViewEdit->document();
    QWidget* pane = F->RVLinesPB;
    // Blocks count from 0, so index 4 is paragraph five.
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, RowOf(F, 4)));
    // The scroll timer runs only while the button is down: it is active after the press and
    // stopped after the release.
    EXPECT_TRUE(F->NumScrollTimer->isActive());
    QTextCursor c = F->RichViewEdit->textCursor();
    EXPECT_EQ(c.selectionStart(), doc->findBlockByNumber(4).position());
    EXPECT_EQ(c.selectionEnd(), EndOf(F, 4));
    QTest::mouseMove(pane, QPoint(5, RowOf(F, 1)));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, RowOf(F, 1)));
    EXPECT_FALSE(F->NumScrollTimer->isActive());
    // textCursor returns a copy, so it has to be fetched again after each change of the selection.
    c = F->RichViewEdit->textCursor();
    EXPECT_EQ(c.selectionStart(), doc->findBlockByNumber(1).position());
    EXPECT_EQ(c.selectionEnd(), EndOf(F, 4));
    // Dragging upwards leaves the anchor at the end of paragraph five and moves the caret to the
    // start of paragraph two.
    EXPECT_EQ(c.position(), c.selectionStart());
    // Downwards the caret ends at the bottom.
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, RowOf(F, 2)));
    QTest::mouseMove(pane, QPoint(5, RowOf(F, 6)));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, RowOf(F, 6)));
    c = F->RichViewEdit->textCursor();
    EXPECT_EQ(c.selectionStart(), doc->findBlockByNumber(2).position());
    EXPECT_EQ(c.position(), EndOf(F, 6));
}

TEST_F(RichEditLineNumbersDBTest, aPressBelowTheLastLineSelectsTheLastParagraph) {
    TRichEditFrame* F = PageOf(Many(3));
    const int below = RowOf(F, 2) + 200;
    // The point must still be on the gutter, or the press would not test the empty space below the
    // last line.
    ASSERT_LT(below, F->RVLinesPB->height());
    QTest::mousePress(F->RVLinesPB, Qt::LeftButton, Qt::NoModifier, QPoint(5, below));
    QTest::mouseRelease(F->RVLinesPB, Qt::LeftButton, Qt::NoModifier, QPoint(5, below));
    const QTextCursor c = F->RichViewEdit->textCursor();
    EXPECT_EQ(c.selectionStart(), F->RichViewEdit->document()->findBlockByNumber(2).position());
    EXPECT_EQ(c.selectionEnd(), EndOf(F, 2));
}

TEST_F(RichEditLineNumbersDBTest, aWrappedParagraphHasOneNumberAndAForcedBreakItsOwn) {
    QString longText;
    // 1500 characters, enough to wrap; the check on lineCount stops the test if they did not.
    for (int i = 0; i < 300; ++i) longText += QStringLiteral("word ");
    TRichEditFrame* F = PageOf({longText, QStringLiteral("first") + QChar(0x2028) + QStringLiteral("second"),
                                QStringLiteral("last")});
    const QTextLayout* wrapped = F->RichViewEdit->document()->begin().layout();
    ASSERT_GT(wrapped->lineCount(), 1);
    // 1 is the long paragraph with all its wrapped rows, 2 and 3 are "first" and "second" on
    // either side of the forced break, and 4 is "last".
    EXPECT_EQ(Numbers(F), (std::vector<int>{1, 2, 3, 4}));
    // The numbers go down the gutter, the third a line below the second.
    ASSERT_EQ(F->FLinesDrawn.size(), 4u);
    for (size_t i = 1; i < F->FLinesDrawn.size(); ++i)
        EXPECT_GT(F->FLinesDrawn[i].Rect.top(), F->FLinesDrawn[i - 1].Rect.top());
    // Each position answers the number of its own written line.
    QTextDocument* doc = F->RichViewEdit->document();
    const int second = doc->findBlockByNumber(1).position();
    const int last = doc->findBlockByNumber(2).position();
    // "first" has five characters and the break is at offset 5, so offset 2 belongs to number 2
    // and offset 7 to number 3. The position two before the end of the long text is in its last
    // wrapped row and still answers 1. The positions are asked out of order, so an answer cannot
    // rely on the ones before it.
    const std::vector<std::pair<int, int>> cases = {
        {last, 4}, {0, 1}, {second + 2, 2}, {second + 7, 3}, {int(longText.size()) - 2, 1}, {last + 3, 4}};
    for (const auto& [pos, want] : cases) EXPECT_EQ(F->ParagraphNumberOf(pos), want) << pos;
}

TEST_F(RichEditLineNumbersDBTest, scrollingAThousandParagraphsShowsTheTopNumberWithoutCountingFromTheStart) {
    TRichEditFrame* F = PageOf(Many(1000));
    EXPECT_EQ(Numbers(F).front(), 1);
    // Taken after the first painting, which may have to count in full; from here on scrolling must
    // not add to it.
    const int fullCounts = F->FLinesFullCounts;
    QScrollBar* s = F->RichViewEdit->verticalScrollBar();
    ASSERT_GT(s->maximum(), 0);
    // Jumps forwards, backwards and to both ends, so that stepping on from the last known line is
    // not enough.
    for (int value : {s->maximum() / 2, s->maximum(), s->maximum() / 4, 0, s->maximum() * 3 / 4}) {
        s->setValue(value);
        const std::vector<int> n = Numbers(F);
        ASSERT_FALSE(n.empty());
        // These paragraphs have no forced breaks, so the line number equals the paragraph's
        // number.
        EXPECT_EQ(n.front(), TopParagraph(F)) << value;
        for (size_t i = 1; i < n.size(); ++i) EXPECT_EQ(n[i], n[i - 1] + 1);
    }
    EXPECT_EQ(F->FLinesFullCounts, fullCounts);
    // A change: counted once in full, then the cache serves again.
    QTextCursor c(F->RichViewEdit->document());
    c.insertText(QStringLiteral("new first"));
    c.insertBlock();
    F->InvalidateCaches();
    const std::vector<int> n = Numbers(F);
    EXPECT_EQ(n.front(), TopParagraph(F));
    // Exactly one more full count for the change, and the scroll that follows must not cause
    // another.
    EXPECT_EQ(F->FLinesFullCounts, fullCounts + 1);
    s->setValue(s->value() / 2);
    EXPECT_EQ(Numbers(F).front(), TopParagraph(F));
    EXPECT_EQ(F->FLinesFullCounts, fullCounts + 1);
}

TEST_F(RichEditLineNumbersDBTest, fourDigitsInANarrowGutterAreDrawnSmallerButNeverBelowTwoPixels) {
    TRichEditFrame* F = PageOf(Many(1200));
    const int basePx = QFontMetrics(F->RVLinesPB->font()).height();
    QScrollBar* s = F->RichViewEdit->verticalScrollBar();
    s->setValue(s->maximum());
    // The fit below leaves 10 pixels of the width free: 30 remain at 40, 4 at 14, and at 4 nothing
    // is left, so only the lower limit of 2 can satisfy it.
    for (int width : {40, 14, 4}) {
        SCOPED_TRACE(width);
        F->RVLinesPB->setFixedWidth(width);
        F->RVLinesPB->resize(width, F->RVLinesPB->height());
        const std::vector<int> n = Numbers(F);
        ASSERT_FALSE(n.empty());
        EXPECT_GE(n.front(), 1000);
        for (const auto& d : F->FLinesDrawn) {
            EXPECT_GE(d.PixelSize, 2);
            EXPECT_LE(d.PixelSize, basePx);
            QFont f = F->RVLinesPB->font();
            f.setPixelSize(d.PixelSize);
            // Fitted: narrow enough, or as small as it gets.
            EXPECT_TRUE(d.PixelSize == 2 || QFontMetrics(f).horizontalAdvance(QString::number(d.Number)) <= width - 10);
        }
        // At 40 pixels the normal size may already fit, so shrinking is demanded only of the
        // narrower two.
        if (width <= 14) EXPECT_LT(F->FLinesDrawn.front().PixelSize, basePx);
    }
}

} // namespace
