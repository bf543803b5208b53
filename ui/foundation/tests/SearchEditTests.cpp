/*
 * Drives a TMySearchEdit in a real, shown window with key clicks and hand-made mouse events, and
 * checks its layout, its list of earlier searches, its keys, its painting and its history. The
 * fixture puts the box, focused and given four earlier searches, above a push button that gives
 * the tests another place for presses and focus. Typing goes through a helper that then waits for
 * the window to be active, because the opening list may disturb activation. An open list is a
 * widget and a closed one is null, so the tests ask for it again after each action that may close
 * it. Language texts and the history outlive a test, so the tests that set them also clear them.
 */
#include "core/settings/Languages.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Sends the event straight to W and returns once it is handled, so a test may check the outcome on
// the next line. Pos is in W's own coordinates.
void SearchEditMouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton) {
    // buttons() tells what is held after the event: a release has already let go, and a move here
    // is a plain hover, not a drag.
    const Qt::MouseButtons buttons = Type == QEvent::MouseButtonRelease || Type == QEvent::MouseMove ? Qt::NoButton : Button;
    QMouseEvent event(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Type == QEvent::MouseMove ? Qt::NoButton : Button,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &event);
}

// A closed list and an open one without rows both give an empty result, so tests that care about
// the difference check DropDown() for null.
QStringList SearchEditRows(const TMySearchEdit& Edit) {
    QStringList rows;
    if (auto* list = Edit.DropDown())
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
    return rows;
}

// The second number is the edge just past the rectangle, one more than QRect::right(): left 2 with
// width 30 gives "2..32". An empty rectangle at the origin gives "0..0". Top and height are not
// compared.
std::string SearchEditRect(const QRect& R) {
    return std::to_string(R.left()) + ".." + std::to_string(R.left() + R.width());
}

class SearchEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pixel sizes and places expected below hold for this density, so it is set before the
        // box is shown and measured.
        SetPixelsPerInch(96);
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(Edit);
        layout->addWidget(Other);
        // Typing "pro" tells the matching rule apart: "Project" and "prototype" begin with it in
        // either case, "improve" has it only in the middle, and "Prism" shares just "pr". Only the
        // first two are offered.
        Edit->SetListItems({"Project", "prototype", "improve", "Prism"});
        // Notes each key the box passes on to its owner, so a test can tell which keys an open
        // list kept for itself.
        Edit->OnKeyDown = [this](TMySearchEdit*, QKeyEvent* Event) { OwnerKeys << Event->key(); };
        Window.resize(300, 200);
        Window.show();
        // focusWidget() names a widget only once its window is active, hence the activation before
        // setFocus() and the events run before the check.
        QApplication::setActiveWindow(&Window);
        Edit->setFocus();
        QCoreApplication::processEvents();
        // A fatal failure in SetUp() makes gtest skip the test's body, so no test types into a box
        // without the focus.
        ASSERT_EQ(QApplication::focusWidget(), Edit);
    }
    // Adds to the text already there, one key at a time: "pro" is three changes, and a following
    // "x" makes "prox".
    void Type(const QString& Text) {
        QTest::keyClicks(Edit, Text);
        Settle();
    }
    // Lets a window manager's activation of the drop-down pass.
    void Settle() {
        QCoreApplication::processEvents();
        // The events run before this wait let a pending loss of activation arrive; otherwise the
        // wait could succeed at once on the old state.
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Window; }, 5000));
        QCoreApplication::processEvents();
    }

    // Must stay declared before Edit and Other: members are built in this order, and both take
    // this window as their parent, which also deletes them.
    QWidget Window;
    TMySearchEdit* Edit = new TMySearchEdit(&Window);
    QPushButton* Other = new QPushButton(QStringLiteral("other"), &Window);
    QList<int> OwnerKeys;
};

TEST_F(SearchEditTest, imagesHaveTheirSizesForTheScreen) {
    // Drawn for 192 dots per inch, shown at 96.
    EXPECT_EQ(TMySearchEdit::SearchImage().size(), QSize(24, 14));
    EXPECT_EQ(TMySearchEdit::CrossImage(false).size(), QSize(8, 8));
    EXPECT_EQ(TMySearchEdit::CrossImage(true).size(), QSize(8, 8));
    EXPECT_NE(TMySearchEdit::CrossImage(false), TMySearchEdit::CrossImage(true));
    // The height follows the font but never goes below 26: a font 15 high gives 24 and so 26, one
    // 18 high gives 27. A lower maximum height still caps the hint, as the last check shows.
    const int height = std::max(Edit->fontMetrics().height() + 9, 26);
    EXPECT_EQ(Edit->sizeHint(), QSize(186, height));
    Edit->setMaximumHeight(20);
    EXPECT_EQ(Edit->sizeHint().height(), 20);
}

TEST_F(SearchEditTest, layoutPlacesButtonCrossTextAndStrip) {
    QMenu menu;
    Edit->setFixedSize(186, 26);
    QCoreApplication::processEvents();
    struct Case {
        const char* Name;
        bool Popup, Right;
        int Additional;
        const char* Text;
        const char* Button;
        const char* Cross;
        const char* TextRect;
    };
    // All places are for a box 186 wide. A strip of 20 moves the button and the start of the text
    // by 20 (2..32 to 22..52, 38 to 58), while the cross and the end of the text stay. With the
    // button at the right, text in the box narrows it from 154..186 to 172..186, so that it no
    // longer covers the cross's middle.
    const Case cases[] = {
        {"no menu", false, false, 0, "", "0..0", "168..186", "2..166"},
        {"menu at the left", true, false, 0, "", "2..32", "168..186", "38..165"},
        {"menu and strip", true, false, 20, "", "22..52", "168..186", "58..165"},
        {"menu at the right", true, true, 0, "", "154..186", "162..178", "8..159"},
        {"menu at the right with text", true, true, 0, "a", "172..186", "162..178", "8..159"},
    };
    for (const Case& c : cases) {
        Edit->SetPopup(c.Popup ? &menu : nullptr);
        Edit->SetButtonToTheRight(c.Right);
        Edit->SetAdditionalWidth(c.Additional);
        Edit->setText(c.Text);
        // Comes after the text is set, since the place of a button at the right depends on whether
        // there is text.
        Edit->UpdateLayout();
        EXPECT_EQ(SearchEditRect(Edit->SearchButtonRect()), c.Button) << c.Name;
        EXPECT_EQ(SearchEditRect(Edit->CancelRect()), c.Cross) << c.Name;
        EXPECT_EQ(SearchEditRect(Edit->TextRect()), c.TextRect) << c.Name;
        EXPECT_EQ(SearchEditRect(Edit->AdditionalRect()), "0.." + std::to_string(c.Additional)) << c.Name;
        Edit->HideList(false);
    }
    // The edit lays its text out inside the text rectangle.
    Edit->SetPopup(&menu);
    Edit->SetButtonToTheRight(false);
    Edit->SetAdditionalWidth(0);
    Edit->UpdateLayout();
    // What the edit really uses for its text must agree with the "menu at the left" case, 38..165,
    // though the last case left "a" in the box.
    const QRect formatting = Edit->FormattingRect();
    EXPECT_EQ(formatting.left(), 38);
    EXPECT_EQ(formatting.left() + formatting.width(), 165);
}

TEST_F(SearchEditTest, typingOffersMatchingEarlierSearches) {
    Type("pro");
    EXPECT_EQ(SearchEditRows(*Edit), QStringList({"Project", "prototype"}));
    auto* list = Edit->DropDown();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The list starts on the box's last pixel row, so the two overlap by one pixel.
    EXPECT_EQ(list->geometry().topLeft(), Edit->mapToGlobal(QPoint(0, Edit->height() - 1)));
    EXPECT_EQ(list->width(), Edit->width());
    // The focus stays in the box, and its window stays the active one.
    EXPECT_EQ(QApplication::focusWidget(), Edit);
    EXPECT_EQ(QApplication::activeWindow(), &Window);
    EXPECT_TRUE(list->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(list->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    Type("x");
    EXPECT_EQ(Edit->DropDown(), nullptr); // no match: closed
    // An empty box offers nothing, rather than all earlier searches.
    Edit->clear();
    EXPECT_EQ(Edit->DropDown(), nullptr);
}

TEST_F(SearchEditTest, eightMatchesShowFiveRowsAndScroll) {
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << QStringLiteral("entry %1").arg(i);
    Edit->SetListItems(items);
    Type("e");
    auto* list = Edit->DropDown();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 8);
    // At most five rows show, plus 2 pixels beyond the rows: with rows 17 high that is 5 * 17 + 2
    // = 87. The other three of the eight are reached by scrolling.
    EXPECT_EQ(list->height(), 5 * list->sizeHintForRow(0) + 2);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    // Later refreshes keep the place and only resize.
    const QPoint place = list->pos();
    Window.move(Window.pos()); // no move: nothing closes
    // The text is now "entry 1", which matches one row. The same list widget must shrink in place,
    // not be closed and made anew.
    Type("ntry 1");
    ASSERT_EQ(Edit->DropDown(), list);
    EXPECT_EQ(list->pos(), place);
    EXPECT_EQ(list->height(), list->sizeHintForRow(0) + 2);
}

TEST_F(SearchEditTest, clickingARowTakesItWholeWithoutReopening) {
    QSignalSpy changed(Edit, &TMySearchEdit::Changed);
    Type("pro");
    OwnerKeys.clear(); // the first letter reached the owner: no list was open yet
    auto* list = Edit->DropDown();
    ASSERT_NE(list, nullptr);
    const QPoint row = list->visualItemRect(list->item(1)).center();
    // Hovering alone makes the row current; the press and release then take it.
    SearchEditMouse(list->viewport(), QEvent::MouseMove, row);
    EXPECT_EQ(list->currentRow(), 1);
    SearchEditMouse(list->viewport(), QEvent::MouseButtonPress, row);
    SearchEditMouse(list->viewport(), QEvent::MouseButtonRelease, row);
    QCoreApplication::processEvents();
    EXPECT_EQ(Edit->text(), "prototype");
    EXPECT_EQ(Edit->selectedText(), "prototype");
    EXPECT_EQ(Edit->DropDown(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), Edit);
    EXPECT_TRUE(OwnerKeys.isEmpty()); // the list's Enter went no further
    // Three typed letters and one change for the taken row make four.
    EXPECT_EQ(changed.count(), 4);
    // The next typed character offers again.
    Edit->setCursorPosition(0);
    Edit->deselect();
    // Text set by code offers matches too, so the list stayed closed above only because a row had
    // been taken.
    Edit->setText("pr");
    EXPECT_NE(Edit->DropDown(), nullptr);
}

TEST_F(SearchEditTest, keysWithTheListOpen) {
    Type("pro");
    ASSERT_NE(Edit->DropDown(), nullptr);
    OwnerKeys.clear();
    QTest::keyClick(Edit, Qt::Key_Down);
    QTest::keyClick(Edit, Qt::Key_Down);
    QTest::keyClick(Edit, Qt::Key_Up);
    // No row is current when the list opens, so Down, Down, Up goes to 0, to 1 and back to 0.
    EXPECT_EQ(Edit->DropDown()->currentRow(), 0);
    QTest::keyClick(Edit, Qt::Key_Home); // the owner sees nothing while open
    EXPECT_TRUE(OwnerKeys.isEmpty());
    // Esc only closes; a second Esc clears the box.
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_EQ(Edit->DropDown(), nullptr);
    EXPECT_EQ(Edit->text(), "pro");
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_EQ(Edit->text(), "");

    // Enter applies the selected row; with none selected it goes to the owner.
    Type("pro");
    // The first letter was typed with no list open and so reached the owner; it must not count
    // below.
    OwnerKeys.clear();
    QTest::keyClick(Edit, Qt::Key_Return);
    // With no current row, Enter neither closes the list nor changes the text.
    EXPECT_EQ(OwnerKeys, QList<int>({Qt::Key_Return}));
    EXPECT_NE(Edit->DropDown(), nullptr);
    QTest::keyClick(Edit, Qt::Key_Down);
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(Edit->text(), "Project");
    EXPECT_EQ(Edit->DropDown(), nullptr);
    // Still the one Enter from before: the Down and the Enter that took the row stayed with the
    // list.
    EXPECT_EQ(OwnerKeys.size(), 1);

    // Without the list: Enter is swallowed after the owner saw it, Ctrl+A
    // selects all.
    QTest::keyClick(Edit, Qt::Key_End);
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(OwnerKeys, QList<int>({Qt::Key_Return, Qt::Key_End, Qt::Key_Return}));
    EXPECT_EQ(Edit->text(), "Project");
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Edit->selectedText(), "Project");
}

TEST_F(SearchEditTest, pastedLineBreaksBecomeBlanks) {
    QStringList seen;
    // Records the text as a listener sees it, which shows that the paste is a single change and
    // that the line breaks are already gone when it is announced.
    QObject::connect(Edit, &TMySearchEdit::Changed, Edit, [&seen, this] { seen << Edit->text(); });
    QGuiApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\rthree\nfour"));
    Edit->paste();
    // The pair "\r\n" becomes one blank, not two, while a lone "\r" or "\n" becomes one each.
    EXPECT_EQ(Edit->text(), "one two three four");
    EXPECT_EQ(seen, QStringList({"one two three four"}));
    Edit->setText("a\nb");
    EXPECT_EQ(Edit->text(), "a b");
}

TEST_F(SearchEditTest, pressesOnTheFormAndMovesCloseTheList) {
    Type("pro");
    ASSERT_NE(Edit->DropDown(), nullptr);
    SearchEditMouse(Edit, QEvent::MouseButtonPress, QPoint(60, 5)); // in the box: stays
    SearchEditMouse(Edit, QEvent::MouseButtonRelease, QPoint(60, 5));
    EXPECT_NE(Edit->DropDown(), nullptr);
    // The right button is used to show that closing does not depend on a left click.
    SearchEditMouse(Other, QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton);
    EXPECT_EQ(Edit->DropDown(), nullptr);
    EXPECT_EQ(Edit->text(), "pro");

    // Each step closes the list, so the next letter has to open it again. "proj", "proje" and
    // "projec" all still begin "Project".
    Type("j");
    ASSERT_NE(Edit->DropDown(), nullptr);
    Window.move(Window.pos() + QPoint(15, 10));
    // Moves and resizes may reach the window later, through the window system, so the closing is
    // waited for and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Edit->DropDown() == nullptr; }, 5000));
    Type("e");
    ASSERT_NE(Edit->DropDown(), nullptr);
    Window.resize(Window.size() + QSize(10, 0));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Edit->DropDown() == nullptr; }, 5000));
    EXPECT_EQ(Edit->text(), "proje");

    Type("c");
    ASSERT_NE(Edit->DropDown(), nullptr);
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Edit->DropDown(), nullptr); // focus loss closes unapplied
    EXPECT_EQ(Edit->text(), "projec");
}

TEST_F(SearchEditTest, borderAndPlaceholderPixels) {
    Edit->setFixedSize(186, 26);
    Edit->SetHasTextBorderColor(RGBColor(255, 0, 0));
    QCoreApplication::processEvents();
    // RGB32 pixels read back as fully opaque, so they compare equal to qRgb() values.
    auto picture = [this] { return Edit->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QRgb red = qRgb(255, 0, 0);
    QImage empty = picture();
    EXPECT_NE(empty.pixel(0, 13), red);
    Edit->setText("x");
    QImage filled = picture();
    // These points touch all four edges of the 186 by 26 box: column 185 is the last one and row
    // 25 the lowest.
    for (const QPoint p : {QPoint(0, 0), QPoint(0, 13), QPoint(185, 13), QPoint(90, 25), QPoint(90, 0)})
        EXPECT_EQ(filled.pixel(p), red) << p.x() << "," << p.y();
    Edit->SetHasTextBorderColor(clNone);
    EXPECT_NE(picture().pixel(0, 13), red);

    // The placeholder shows while empty, focused or not, inside its rectangle.
    Edit->clear();
    // The two pictures differ only in the placeholder, so each differing pixel belongs to it and
    // must lie within GrayTextRect().
    const QImage bare = picture();
    Edit->SetGrayText("Search");
    const QImage withGray = picture();
    const QRect gray = Edit->GrayTextRect();
    int inside = 0, outside = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x)
            if (bare.pixel(x, y) != withGray.pixel(x, y)) ++(gray.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(gray.left(), 4 + 2);
    Edit->setText("x");
    Edit->SetGrayText(QString());
    // Taken with text and no placeholder, as the measure for the next picture: once there is text,
    // setting a placeholder must change no pixel.
    const QImage noGrayText = picture();
    Edit->SetGrayText("Search");
    EXPECT_EQ(picture(), noGrayText);
}

TEST_F(SearchEditTest, theCrossClearsAndTheMouseStatesFollow) {
    QMenu menu;
    Edit->SetPopup(&menu);
    Edit->SetAdditionalWidth(12);
    Edit->setText("find me");
    const QPoint cross = Edit->CancelRect().center();
    SearchEditMouse(Edit, QEvent::MouseMove, cross);
    EXPECT_TRUE(Edit->CancelActive());
    EXPECT_FALSE(Edit->AdditionalActive());
    EXPECT_EQ(Edit->cursor().shape(), Qt::ArrowCursor);
    // x = 5 lies in the strip, which spans 0..12. One move both lights the strip and puts out the
    // cross.
    SearchEditMouse(Edit, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_TRUE(Edit->AdditionalActive());
    EXPECT_FALSE(Edit->CancelActive());
    SearchEditMouse(Edit, QEvent::MouseMove, Edit->TextRect().center());
    EXPECT_EQ(Edit->cursor().shape(), Qt::IBeamCursor);
    QEvent leave(QEvent::Leave);
    // The move onto the text had left the strip inactive, so it is entered again to give the leave
    // event something to undo.
    SearchEditMouse(Edit, QEvent::MouseMove, QPoint(5, 5));
    QCoreApplication::sendEvent(Edit, &leave);
    EXPECT_FALSE(Edit->AdditionalActive());
    SearchEditMouse(Edit, QEvent::MouseButtonPress, cross);
    SearchEditMouse(Edit, QEvent::MouseButtonRelease, cross);
    EXPECT_EQ(Edit->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), Edit);

    std::vector<QRect> painted;
    Edit->OnAdditionalDraw = [&painted](TMySearchEdit*, QPainter&, const QRect& R) { painted.push_back(R); };
    // grab() paints the box before it returns, so the handler has run by the next line.
    Edit->grab();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back(), QRect(0, 0, 12, Edit->height()));
}

TEST_F(SearchEditTest, focusArrivingByMouseSelectsAllOnRelease) {
    Edit->setText("earlier");
    // The focus has to leave first: setFocus() on a widget that already has it brings no new focus
    // event.
    Other->setFocus();
    QCoreApplication::processEvents();
    Edit->setFocus(Qt::MouseFocusReason);
    // Drops whatever selection the arriving focus made, so the one checked below can come only
    // from the mouse release.
    Edit->deselect();
    SearchEditMouse(Edit, QEvent::MouseButtonPress, Edit->TextRect().center());
    SearchEditMouse(Edit, QEvent::MouseButtonRelease, Edit->TextRect().center());
    EXPECT_EQ(Edit->selectedText(), "earlier");
    // Only the first release after the focus came.
    SearchEditMouse(Edit, QEvent::MouseButtonPress, Edit->TextRect().center());
    SearchEditMouse(Edit, QEvent::MouseButtonRelease, Edit->TextRect().center());
    EXPECT_EQ(Edit->selectedText(), "");
}

TEST_F(SearchEditTest, theSearchButtonOpensItsMenuBelowTheBox) {
    auto* button = Edit->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisibleTo(Edit)); // no menu, no button
    QMenu menu;
    menu.addAction(QStringLiteral("Subject"));
    Edit->SetPopup(&menu);
    Edit->SetButtonHintText(QStringLiteral("Search in"));
    EXPECT_TRUE(button->isVisibleTo(Edit));
    EXPECT_EQ(button->geometry(), Edit->SearchButtonRect());
    EXPECT_EQ(button->toolTip(), "Search in");
    button->click();
    // click() has to return while the menu is open, or the test would never get to the line that
    // closes it.
    ASSERT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); }, 5000));
    // The menu starts just under the box, one pixel lower than the list of earlier searches does.
    EXPECT_EQ(menu.pos(), Edit->mapToGlobal(QPoint(0, Edit->height())));
    menu.close();
}

TEST_F(SearchEditTest, theOwnerMayPaintTheCross) {
    Edit->setFixedSize(186, 26);
    Edit->SetCancelWidth(12);
    EXPECT_EQ(Edit->CancelWidth(), 12);
    std::vector<QRect> painted;
    Edit->OnCancelDraw = [&painted](TMySearchEdit*, QPainter&, const QRect& R) { painted.push_back(R); };
    Edit->grab();
    EXPECT_TRUE(painted.empty()); // only while there is text
    Edit->setText("x");
    Edit->grab();
    ASSERT_FALSE(painted.empty());
    // The owner's rectangle begins 2 pixels inside the cross's area, has the width set above and
    // takes the box's full height.
    EXPECT_EQ(painted.back(), QRect(Edit->CancelRect().left() + 2, 0, 12, 26));
    // Zero does not hide the cross but goes back to the width of the built-in picture.
    Edit->SetCancelWidth(0);
    EXPECT_EQ(Edit->CancelWidth(), TMySearchEdit::CrossImage(false).width());
}

TEST_F(SearchEditTest, theLanguageTextIsItsPlaceholder) {
    SetLangTexts({{42, "Search to-dos"}});
    // A negative tag names the text to use: -42 picks text 42. Localizing the window reaches the
    // box as its child.
    SetTag(Edit, -42);
    LocalizeComponent(&Window);
    EXPECT_EQ(Edit->GrayText(), "Search to-dos");
    // The box paints its own placeholder, so Qt's must stay empty or both would show.
    EXPECT_TRUE(Edit->placeholderText().isEmpty());
    ClearLanguages();
}

TEST_F(SearchEditTest, historyTakesTheTextWhenTheFocusLeaves) {
    UIValues::SearchHistory::ToDoFind.Set({"older", "oldest"});
    BindSearchHistory(Edit, UIValues::SearchHistory::ToDoFind);
    EXPECT_EQ(Edit->ListItems(), QStringList({"older", "oldest"}));
    // This text is already the second entry, so leaving the box must move it to the front and not
    // add it twice: older, oldest becomes oldest, older. The bound box's own list follows.
    Edit->setText("oldest");
    Other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(UIValues::SearchHistory::ToDoFind.Get(), QStringList({"oldest", "older"}));
    EXPECT_EQ(Edit->ListItems(), QStringList({"oldest", "older"}));
    UIValues::SearchHistory::ToDoFind.Reset();
}

} // namespace
