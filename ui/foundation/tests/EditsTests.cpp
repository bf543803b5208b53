/*
 * Checks the single-line and multi-line edits by sending keys and by comparing pictures of them. A
 * picture is taken before and after one setting changes: differing pixels mean that it was
 * painted, and zero means that it had no visible effect. Placeholder and marked words depend on
 * the focus, so the tests move it to a button to leave the edits unfocused.
 */
#include "core/settings/Languages.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/Edits.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Pixels inside Rect that differ between two pictures of one widget.
int EditsDifferingPixels(const QImage& A, const QImage& B, const QRect& Rect) {
    // The bounds are inclusive because QRect's bottom and right are the last pixels inside it.
    // Both pictures must cover Rect, so the widget must not be resized between them.
    int count = 0;
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y)) ++count;
    return count;
}

// One fixed format without alpha lets the pixel values be compared directly.
QImage EditsPicture(QWidget* W) {
    return W->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class EditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A steady caret: pictures of a focused edit compare equal.
        QApplication::setCursorFlashTime(0);
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(Before);
        layout->addWidget(Edit);
        layout->addWidget(Memo);
        layout->addWidget(After);
        // A fixed size keeps the layout from resizing the edits, so pictures taken at different
        // moments stay comparable.
        Edit->setFixedSize(200, 28);
        Memo->setFixedSize(200, 80);
        Window.show();
        QApplication::setActiveWindow(&Window);
        QCoreApplication::processEvents();
    }
    // The flash time belongs to the application, so it is set back for tests that run later.
    void TearDown() override { QApplication::setCursorFlashTime(1000); }
    void Focus(QWidget* W) {
        W->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), W);
    }

    QWidget Window;
    // Tab order follows the order of creation, hence of these members. Shift+Tab from Memo
    // therefore leads to Edit.
    QPushButton* Before = new QPushButton(&Window);
    TEdit* Edit = new TEdit(&Window);
    TMemo* Memo = new TMemo(&Window);
    QPushButton* After = new QPushButton(&Window);
};

TEST_F(EditsTest, enterInsertsNothingAndReachesTheForm) {
    Focus(Edit);
    for (const bool margins : {false, true}) {
        if (margins) Edit->SetTextLeft(6);
        Edit->setText("ab");
        // Created anew in each pass, so the two keys, Return and keypad Enter, must give two
        // signals both without and with margins.
        QSignalSpy returned(Edit, &QLineEdit::returnPressed);
        QTest::keyClick(Edit, Qt::Key_Return);
        QTest::keyClick(Edit, Qt::Key_Enter);
        EXPECT_EQ(Edit->text(), "ab");
        EXPECT_EQ(returned.count(), 2);
    }
}

// The right margin in Qt's terms is the left one plus the right one: 10 + 0 = 10 at first, then 10
// + 5 = 15. The getters return the separate values, and a resize must not undo the sum.
TEST_F(EditsTest, marginsKeepTheLeftOneOnTheRight) {
    Edit->SetTextLeft(10);
    EXPECT_EQ(Edit->textMargins(), QMargins(10, 0, 10, 0));
    Edit->SetTextRight(5);
    Edit->SetTextTop(3);
    EXPECT_EQ(Edit->textMargins(), QMargins(10, 3, 15, 0));
    EXPECT_EQ(Edit->TextLeft(), 10);
    EXPECT_EQ(Edit->TextRight(), 5);
    EXPECT_EQ(Edit->TextTop(), 3);
    Edit->setFixedSize(240, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(Edit->textMargins(), QMargins(10, 3, 15, 0));
}

TEST_F(EditsTest, placeholderShowsOnlyWhileUnfocusedAndEmpty) {
    Focus(Before);
    const QImage bare = EditsPicture(Edit);
    Edit->SetPlaceholder("Search here");
    const QImage unfocused = EditsPicture(Edit);
    const QRect text = Edit->FormattingRect();
    EXPECT_GT(EditsDifferingPixels(bare, unfocused, text), 0);
    // Nothing is painted outside the text rectangle.
    EXPECT_EQ(EditsDifferingPixels(bare, unfocused, Edit->rect()), EditsDifferingPixels(bare, unfocused, text));
    // The text is kept apart from Qt's own placeholder property, which must stay empty.
    EXPECT_TRUE(Edit->placeholderText().isEmpty());

    Focus(Edit);
    const QImage focused = EditsPicture(Edit);
    // Clearing the placeholder while focused must change no pixel, which proves that it was not
    // painted before.
    Edit->SetPlaceholder(QString());
    EXPECT_EQ(EditsDifferingPixels(focused, EditsPicture(Edit), Edit->rect()), 0);

    Edit->SetPlaceholder("Search here");
    Focus(Before);
    Edit->setText("x");
    const QImage withText = EditsPicture(Edit);
    Edit->SetPlaceholder(QString());
    EXPECT_EQ(EditsDifferingPixels(withText, EditsPicture(Edit), Edit->rect()), 0);
}

TEST_F(EditsTest, searchWordsAreMarkedOnlyWhileUnfocused) {
    Edit->setText("alpha beta gamma");
    Focus(Before);
    // Done before the first picture, so that the two pictures differ by the mark alone and not by
    // a scrolled text.
    Edit->setCursorPosition(0);
    const QImage plain = EditsPicture(Edit);
    Edit->SetTextToMark("beta");
    EXPECT_GT(EditsDifferingPixels(plain, EditsPicture(Edit), Edit->FormattingRect()), 0);

    Focus(Edit);
    const QImage focusedMarked = EditsPicture(Edit);
    Edit->SetTextToMark(QString());
    EXPECT_EQ(EditsDifferingPixels(focusedMarked, EditsPicture(Edit), Edit->rect()), 0);

    // A password is never drawn in the clear.
    Edit->setEchoMode(QLineEdit::Password);
    Focus(Before);
    const QImage hidden = EditsPicture(Edit);
    // The word is in the text and would be marked in normal display, so the zero below comes from
    // the password mode.
    Edit->SetTextToMark("beta");
    EXPECT_EQ(EditsDifferingPixels(hidden, EditsPicture(Edit), Edit->rect()), 0);
}

TEST_F(EditsTest, memoShiftTabMovesBackAndPaddingsIndentTheText) {
    Memo->setPlainText("line");
    Focus(Memo);
    QTest::keyClick(Memo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Edit);
    EXPECT_EQ(Memo->toPlainText(), "line");

    // The viewport's corner is measured in the memo's coordinates, so the frame is included and
    // only the shift counts.
    const QPoint before = Memo->viewport()->mapTo(Memo, QPoint(0, 0));
    Memo->SetWithPaddings(true);
    EXPECT_TRUE(Memo->WithPaddings());
    const QPoint after = Memo->viewport()->mapTo(Memo, QPoint(0, 0));
    EXPECT_EQ(after - before, QPoint(12, 8));
    // Twice the old offset covers the frame on both sides; the paddings add 12 on the left and 20
    // on the right. With a frame of 1 that makes 2 + 32 = 34.
    EXPECT_EQ(Memo->width() - Memo->viewport()->width(), (before.x() * 2) + 12 + 20);
}

TEST_F(EditsTest, memoPlaceholderShowsOnlyWhileUnfocusedAndEmpty) {
    for (const bool paddings : {false, true}) {
        Memo->SetWithPaddings(paddings);
        Memo->clear();
        Memo->SetPlaceholder(QString());
        Focus(Before);
        const QImage bare = EditsPicture(Memo);
        Memo->SetPlaceholder("Notes");
        const QImage shown = EditsPicture(Memo);
        // The picture shows the whole memo, so the viewport's rectangle has to be moved into the
        // memo's coordinates.
        const QRect viewport(Memo->viewport()->mapTo(Memo, QPoint(0, 0)), Memo->viewport()->size());
        EXPECT_GT(EditsDifferingPixels(bare, shown, viewport), 0) << paddings;
        Memo->SetPlaceholder("   "); // blank: nothing
        EXPECT_EQ(EditsDifferingPixels(bare, EditsPicture(Memo), Memo->rect()), 0) << paddings;
        Memo->SetPlaceholder("Notes");
        Focus(Memo);
        const QImage focused = EditsPicture(Memo);
        Memo->SetPlaceholder(QString());
        EXPECT_EQ(EditsDifferingPixels(focused, EditsPicture(Memo), Memo->rect()), 0) << paddings;
    }
}

TEST_F(EditsTest, languageTextsSetTheOwnPlaceholders) {
    SetLangTexts({{40, "Find"}, {41, "Type a note"}});
    // A negative tag selects the text with the positive number: -40 takes text 40, and it lands in
    // the placeholder.
    SetTag(Edit, -40);
    SetTag(Memo, -41);
    LocalizeComponent(&Window);
    EXPECT_EQ(Edit->Placeholder(), "Find");
    EXPECT_EQ(Memo->Placeholder(), "Type a note");
    // Qt's own placeholder would show while focused too.
    EXPECT_TRUE(Edit->placeholderText().isEmpty());
    EXPECT_TRUE(Memo->placeholderText().isEmpty());
    ClearLanguages();
}

} // namespace
