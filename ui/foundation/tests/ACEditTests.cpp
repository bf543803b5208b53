// The autocomplete memo on the offscreen platform: the entry the owner is
// asked about, what accepting a suggestion replaces (only the entry, up to
// the next delimiter), the keys with the list open, one line of text after
// a paste, the height by lines, the wheel, the hint and colour emoji while
// unfocused.

#include "ui/foundation/widgets/ACEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The form holds the edit and a plain line edit that serves to take the focus away. Each question
// to OnGetStrings records the entry in Asked and offers the Suggestions that begin with it in
// either case, so a test steers the list through Suggestions and reads from Asked what the widget
// took for the current entry. Tests about text alone set OnGetStrings to nullptr, so that no
// suggestions are offered while they change the text.
class ACEditTest : public ::testing::Test {
protected:
    // The focus is asked for after the form is shown and made active, since keyboard focus belongs
    // to the active window. Processing the events lets it arrive before a test types.
    void SetUp() override {
        FForm = std::make_unique<QWidget>();
        FForm->setGeometry(100, 100, 400, 200);
        Edit = new TACEdit(FForm.get());
        // Only the place and the width are chosen here. The height stays as the widget set it,
        // because it follows the number of lines.
        Edit->setGeometry(10, 10, 240, Edit->height());
        Other = new QLineEdit(FForm.get());
        Other->setGeometry(10, 150, 100, 24);
        Edit->OnGetStrings = [this](TACEdit*, const QString& Entry, QStringList& Strings) {
            Asked << Entry;
            for (const QString& s : Suggestions)
                if (s.startsWith(Entry, Qt::CaseInsensitive)) Strings << s;
        };
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        Edit->setFocus();
        QCoreApplication::processEvents();
    }
    // Deletes Edit and Other too, as children of the form. FForm is declared first and would
    // otherwise be destroyed last, after Suggestions and Asked, which the handler reaches through
    // this.
    void TearDown() override { FForm.reset(); }

    // Keys go to the edit itself even with the list open, so the tests check what the edit does
    // with them on the list's behalf.
    void Type(const QString& Text) { QTest::keyClicks(Edit, Text); }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) { QTest::keyClick(Edit, Qt::Key(K), Mods); }
    QString Text() const { return Edit->toPlainText(); }
    int Caret() const { return Edit->textCursor().position(); }
    void PutCaret(int At) {
        QTextCursor c = Edit->textCursor();
        c.setPosition(At);
        Edit->setTextCursor(c);
    }

    std::unique_ptr<QWidget> FForm;
    TACEdit* Edit = nullptr;
    QLineEdit* Other = nullptr;
    // The entry "jo" matches the first two, "joa" only the second and "b" only the third. Tests
    // count on this order for the rows.
    QStringList Suggestions{QStringLiteral("John <john@example.org>"), QStringLiteral("Joan <joan@example.org>"),
                            QStringLiteral("Bob <bob@example.org>")};
    // Grows through the whole test, so a test looks at the last question or clears the list first.
    QStringList Asked;
};

// Only the part after the last delimiter counts as the entry: "jo", not the whole line. John is
// selected when the list opens, so one Down reaches Joan, and Return puts her in place of "jo"
// with ", " behind, ready for the next entry.
TEST_F(ACEditTest, asksForTheEntryBeingTypedAndAppendsTheAcceptedSuggestion) {
    Type(QStringLiteral("ann@example.org, jo"));
    EXPECT_EQ(Asked.last(), QStringLiteral("jo"));
    EXPECT_FALSE(Asked.contains(QStringLiteral("ann@example.org, jo")));
    ASSERT_NE(Edit->DropDown(), nullptr);
    EXPECT_EQ(Edit->DropDown()->count(), 2);
    EXPECT_EQ(Edit->DropDown()->currentRow(), 0);
    EXPECT_TRUE(Edit->DropDown()->isVisible());
    // The list must leave the focus with the edit, or the user could not go on typing while it is
    // open.
    EXPECT_TRUE(Edit->hasFocus());
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("ann@example.org, Joan <joan@example.org>, "));
    EXPECT_EQ(Caret(), Text().size());
    EXPECT_EQ(Edit->DropDown(), nullptr);
}

// The entry reaches past the caret. In "ann, joxyz" position 7 lies after "jo", yet the widget
// asks for "joxyz", and accepting replaces positions 5 to 10 instead of leaving "xyz" behind the
// suggestion.
TEST_F(ACEditTest, textAfterTheCaretInTheEntryIsReplaced) {
    Edit->setPlainText(QStringLiteral("ann, joxyz"));
    // Closes a list the change of text may have opened, so that what follows comes from ShowAC.
    Edit->HideAC(false);
    PutCaret(7); // after "jo"
    Edit->ShowAC();
    EXPECT_EQ(Asked.last(), QStringLiteral("joxyz"));
    // Nothing matched "joxyz" before, so the list has a row only after this suggestion is added
    // and ShowAC asks again.
    Suggestions << QStringLiteral("joxyzzy");
    Edit->ShowAC();
    ASSERT_NE(Edit->DropDown(), nullptr);
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("ann, joxyzzy, "));
}

// Here a delimiter already follows the entry, so accepting must not add a second one. The caret
// moves behind the existing ", ": 5 characters before, 23 of the suggestion and 2 of the delimiter
// put it at 30, in front of the later entry.
TEST_F(ACEditTest, acceptingInAnEarlierEntryKeepsTheLaterOnes) {
    Edit->setPlainText(QStringLiteral("ann, jo, bob@example.org"));
    Edit->HideAC(false);
    PutCaret(7); // after "jo", before the second comma
    // Without this a question left from setting the text could satisfy the check below even if
    // ShowAC asked nothing.
    Asked.clear();
    Edit->ShowAC();
    ASSERT_FALSE(Asked.isEmpty());
    EXPECT_EQ(Asked.last(), QStringLiteral("jo")); // the entry ends before the next delimiter
    ASSERT_NE(Edit->DropDown(), nullptr);
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("ann, John <john@example.org>, bob@example.org"));
    EXPECT_EQ(Caret(), QStringLiteral("ann, John <john@example.org>, ").size());
}

// With OnSelect set, accepting hands over the row and its string and leaves the text alone, so "b"
// stays. Key_Enter, the keypad key, must accept just as Key_Return does in the other tests.
TEST_F(ACEditTest, onSelectGetsTheRowInsteadOfTheText) {
    // Starts at -1 so that a handler never called cannot pass for row 0.
    int index = -1;
    QString chosen;
    Edit->OnSelect = [&](TACEdit*, int AIndex, const QString& AString) {
        index = AIndex;
        chosen = AString;
    };
    Type(QStringLiteral("b"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    Key(Qt::Key_Enter);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(chosen, QStringLiteral("Bob <bob@example.org>"));
    EXPECT_EQ(Text(), QStringLiteral("b"));
}

// Home, Left and Escape are used up by closing the list: were they passed on, Home would put the
// caret at 0 and Left at 1 instead of 2. Ctrl+A and the blank close the list and still do their
// usual work.
TEST_F(ACEditTest, keysWithTheListOpen) {
    for (int key : {int(Qt::Key_Home), int(Qt::Key_Left), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        Edit->clear();
        Type(QStringLiteral("jo"));
        ASSERT_NE(Edit->DropDown(), nullptr);
        Key(key); // only closes the list: the caret stays
        EXPECT_EQ(Edit->DropDown(), nullptr);
        EXPECT_EQ(Caret(), 2);
        EXPECT_EQ(Text(), QStringLiteral("jo"));
    }
    // The loop leaves "jo" with the list closed. Typing "a" makes "joa", which still matches Joan
    // and opens it again.
    Type(QStringLiteral("a"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Edit->DropDown(), nullptr);
    EXPECT_EQ(Edit->textCursor().selectedText(), QStringLiteral("joa"));
    // A blank closes the list before it is typed; Enter never makes a line.
    Edit->clear();
    Type(QStringLiteral("jo"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    Key(Qt::Key_Space);
    EXPECT_EQ(Edit->DropDown(), nullptr);
    EXPECT_EQ(Text(), QStringLiteral("jo "));
    // The list is closed now, so Return has nothing to accept, and it must not start a second line
    // either.
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("jo "));
}

TEST_F(ACEditTest, releasingOnARowAcceptsIt) {
    Type(QStringLiteral("jo"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    auto* list = Edit->DropDown();
    // visualItemRect answers in the coordinates of the list's viewport, which is why the mouse
    // events go there and not to the list. Row 1 is Joan.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseMove(list->viewport(), second);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(Text(), QStringLiteral("Joan <joan@example.org>, "));
    // After the click the pointer in list is not used again, because accepting has closed the
    // list.
    EXPECT_EQ(Edit->DropDown(), nullptr);
}

TEST_F(ACEditTest, focusLossAndOutsidePressCloseWithoutApplying) {
    Type(QStringLiteral("jo"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    // The point lies on the bare form: the edit ends at x 250, and the line edit covers x 10 to
    // 110. A press there closes the list and leaves "jo" as typed.
    QTest::mouseClick(FForm.get(), Qt::LeftButton, {}, QPoint(350, 180));
    EXPECT_EQ(Edit->DropDown(), nullptr);
    // "joh" still matches John, so the list opens once more for the second way of closing it, the
    // loss of focus.
    Type(QStringLiteral("h"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Edit->DropDown(), nullptr);
    EXPECT_EQ(Text(), QStringLiteral("joh"));
}

// All three kinds of line break are dropped without a blank in their place, so the words run
// together. The text stays one block with the caret behind the pasted part.
TEST_F(ACEditTest, pastedLinesBecomeOneLine) {
    Edit->OnGetStrings = nullptr;
    Type(QStringLiteral("ab"));
    QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\rthree\nfour"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("abonetwothreefour"));
    EXPECT_EQ(Edit->document()->blockCount(), 1);
    EXPECT_EQ(Caret(), Text().size());
}

TEST_F(ACEditTest, heightFollowsTheLinesUpToMaxLines) {
    Edit->OnGetStrings = nullptr;
    Edit->SetMaxLines(2);
    EXPECT_EQ(Edit->height(), Edit->HeightForLines(1));
    // Measured while the text is short. A text of one and a half widths then wraps to two lines,
    // which the limit of 2 still allows; one of four widths needs more, so the height stops and
    // the scroll bar appears.
    const int lineWidth = Edit->viewport()->width();
    QString text;
    while (QFontMetrics(Edit->font()).horizontalAdvance(text) < lineWidth * 3 / 2) text += QStringLiteral("word ");
    int resized = 0;
    // Set after SetMaxLines, so that only the growth from one line to two is counted, and that
    // must call it exactly once.
    Edit->OnResize = [&](TACEdit*) { ++resized; };
    Edit->setPlainText(text);
    EXPECT_EQ(Edit->height(), Edit->HeightForLines(2));
    EXPECT_EQ(Edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(resized, 1);
    while (QFontMetrics(Edit->font()).horizontalAdvance(text) < lineWidth * 4) text += QStringLiteral("word ");
    Edit->setPlainText(text);
    EXPECT_EQ(Edit->height(), Edit->HeightForLines(2));
    EXPECT_EQ(Edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    Edit->setPlainText(QStringLiteral("short"));
    EXPECT_EQ(Edit->height(), Edit->HeightForLines(1));
    EXPECT_EQ(Edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Edit->TextWidth(), QFontMetrics(Edit->font()).horizontalAdvance(QStringLiteral("short")));
}

// While no list is open the wheel must not move the text, even when it is longer than the box.
// With a list open the same event, still sent to the edit's viewport, scrolls the list.
TEST_F(ACEditTest, wheelScrollsOnlyAnOpenList) {
    Edit->OnGetStrings = nullptr;
    Edit->SetMaxLines(1);
    QString text;
    while (QFontMetrics(Edit->font()).horizontalAdvance(text) < Edit->viewport()->width() * 5) text += QStringLiteral("word ");
    Edit->setPlainText(text);
    Edit->verticalScrollBar()->setValue(1);
    // Read back rather than taken as 1, because the scroll bar holds a value within its range.
    const int before = Edit->verticalScrollBar()->value();
    auto wheel = [&](QWidget* Target) {
        // An angle of -120 is one notch down. sendEvent delivers at once, so the event can live on
        // the stack.
        QWheelEvent event(QPointF(5, 5), Target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Target, &event);
    };
    wheel(Edit->viewport());
    EXPECT_EQ(Edit->verticalScrollBar()->value(), before);

    // Adds x00 to x19. The three earlier suggestions do not begin with "x", so the list gets
    // exactly 20 rows, enough to scroll.
    for (int i = 0; i < 20; ++i) Suggestions << QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0'));
    Edit->OnGetStrings = [this](TACEdit*, const QString& Entry, QStringList& Strings) {
        for (const QString& s : Suggestions)
            if (s.startsWith(Entry)) Strings << s;
    };
    Edit->clear();
    Type(QStringLiteral("x"));
    ASSERT_NE(Edit->DropDown(), nullptr);
    ASSERT_EQ(Edit->DropDown()->count(), 20);
    // Lets pending show, layout and focus events run. The list must survive them with the edit
    // still focused before its scroll position is compared.
    QCoreApplication::processEvents();
    ASSERT_NE(Edit->DropDown(), nullptr);
    EXPECT_TRUE(Edit->hasFocus());
    const int listBefore = Edit->DropDown()->verticalScrollBar()->value();
    wheel(Edit->viewport());
    EXPECT_GT(Edit->DropDown()->verticalScrollBar()->value(), listBefore);
}

TEST_F(ACEditTest, hintIsPaintedOnlyUnfocused) {
    Edit->SetPlaceholder(QStringLiteral("Subject line"));
    // Pixels other than the background, outside the caret's first columns.
    auto inked = [&] {
        const QImage image = Edit->viewport()->grab().toImage();
        const QColor base = Edit->palette().color(QPalette::Base);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 8; x < image.width(); ++x)
                if (image.pixelColor(x, y) != base) ++count;
        return count;
    };
    // The edit is empty but has the focus, so the hint must not show.
    EXPECT_EQ(inked(), 0);
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_GT(inked(), 10);
    // A single blank leaves no ink of its own, so a count of zero proves that the hint has gone.
    Edit->setPlainText(QStringLiteral(" "));
    EXPECT_EQ(inked(), 0); // with text the hint goes
}

TEST_F(ACEditTest, colourEmojiShowWhileUnfocused) {
    bool found = false;
    for (const QString& family : QFontDatabase::families())
        if (family.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive)) found = true;
    if (!found) GTEST_SKIP() << "no colour emoji font installed (Debian package fonts-noto-color-emoji)";
    Edit->OnGetStrings = nullptr;
    Edit->SetColorEmoji(true);
    QFont font = Edit->font();
    font.setPixelSize(24);
    Edit->setFont(font);
    Edit->setPlainText(QStringLiteral("Party \U0001F389\U0001F600"));
    Other->setFocus();
    QCoreApplication::processEvents();
    const QImage image = Edit->viewport()->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts only strongly coloured, fairly bright pixels, so the white ground and black
            // or grey letters are left out. An emoji drawn in one dark colour would fail the test.
            if (c.hsvSaturation() > 120 && c.value() > 80) ++coloured;
        }
    EXPECT_GT(coloured, 20);
}

} // namespace

namespace {

// Three suggestions match "jo" here, John, Joan and Joanna, so the list is three rows high plus 4
// pixels. The second half moves the form so that the edit begins near the right edge of the screen
// and runs past it, and the long row must still end on the screen.
TEST_F(ACEditTest, listOpensBelowTheCaretInsideTheBoxOrTheScreen) {
    Suggestions << QStringLiteral("Joanna Longname-Somebody <joanna.longname-somebody@example.org>");
    Type(QStringLiteral("ann@example.org, bob@example.org, jo"));
    ACEdit::TDropDownListBox* list = Edit->DropDown();
    ASSERT_NE(list, nullptr);
    // The list's position is compared in screen coordinates, so the edit's rectangle is mapped to
    // them as well.
    const QRect box(Edit->mapToGlobal(QPoint(0, 0)), Edit->size());
    EXPECT_GT(list->y(), box.top() + QFontMetrics(Edit->font()).boundingRect(QStringLiteral("8")).height());
    EXPECT_GE(list->x(), box.left());
    EXPECT_EQ(list->height(), list->sizeHintForRow(0) * 3 + 4);
    Edit->HideAC(false);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    FForm->move(screen.right() - 200, 100);
    QCoreApplication::processEvents();
    Edit->SetUseScreenBounds(true);
    Edit->ShowAC();
    // Fetched again, since HideAC closed the first list and its pointer must not be used any more.
    list = Edit->DropDown();
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->geometry().right(), screen.right());
}

} // namespace
