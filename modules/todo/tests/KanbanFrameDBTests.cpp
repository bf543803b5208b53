/*
 * Tests the board that sorts to-dos into three columns, To do, In progress and Completed, together
 * with the free functions behind its cards. The fixture creates stored to-dos in a list, and the
 * tests add them to the board and check columns, captions, selection, order and durations.
 * Painting is tested by letting the tree's item delegate draw a card into an image and then
 * probing or counting its pixels. Several tests change settings, the palette or the style, which
 * are shared by the whole process, so they put them back at the end.
 */
#include "modules/todo/KanbanFrame.h"

#include "core/items/Category.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Times are counted in days, so a minute is 1/1440 of one.
constexpr double KanbanMinute = 1.0 / 1440;

// Owns the board and the list its to-dos come from, and offers helpers that create to-dos, select
// cards and measure painted ones.
class KanbanFrameTest : public vexatest::ToDoDBTest {
protected:
    // The column texts are set before the board is built, so they are in place whenever it reads
    // them for its captions.
    void SetUp() override {
        ToDoDBTest::SetUp();
        SetLangTexts({{5100, QStringLiteral("To do")},
                      {5101, QStringLiteral("In progress")},
                      {1914, QStringLiteral("Completed")}});
        Board = std::make_unique<TKanbanFrame>();
        Board->resize(900, 500);
        List = std::make_unique<TToDoList>(*DB);
    }
    // The board goes first because its cards refer to to-dos that came from the list.
    void TearDown() override {
        Board.reset();
        List.reset();
        ToDoDBTest::TearDown();
    }
    // A start or due time of 0 means the to-do has none and is not set. Completion is -1 for not
    // started, otherwise a percentage. The to-do is stored but not yet on the board; a test adds
    // it with AddToDo.
    TToDo* Make(const QString& title, int completion, double start = 0, double due = 0) {
        TToDo* todo = List->AddNew();
        todo->SetTitle(title);
        if (start) todo->SetStartTime(TDateTime(start));
        if (due) todo->SetEndTime(TDateTime(due));
        todo->SetCompletion(completion);
        todo->Store(false);
        return todo;
    }
    QString Id(const TToDo* todo) const { return QString::number(todo->idItem()); }
    QTreeView* Tree(TKanbanColumn c) const { return Board->Tree(c); }
    // Selects through the selection model, without any mouse event. Clearing the other columns is
    // therefore the board's reaction to the selection change, and the keys held come from
    // FQueryModifiers where a test sets it.
    void Click(TKanbanColumn c, int row) {
        QTreeView* tree = Tree(c);
        tree->selectionModel()->setCurrentIndex(
            tree->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The card of Node, neither selected nor focused, painted as its tree
    // paints it, in a font without antialiasing so that text pixels carry
    // the pen colour exactly.
    QImage PaintCard(const QModelIndex& Node) {
        // The model is a child of its tree, so the tree can be found from the index alone,
        // whichever column the card landed in.
        auto* tree = const_cast<QTreeView*>(static_cast<const QTreeView*>(Node.model()->parent()));
        Board->show(); // lays the columns out
        Board->ClearSelection();
        QFont font = tree->font();
        font.setPixelSize(14);
        font.setStyleStrategy(QFont::NoAntialias);
        tree->setFont(font);
        QStyleOptionViewItem option;
        option.widget = tree;
        option.font = font;
        option.state = QStyle::State_Enabled;
        // The delegate is asked for the height first, since the image, and then the rectangle to
        // paint in, are sized from its answer.
        const QSize hint = tree->itemDelegate()->sizeHint(option, Node);
        QImage image(tree->viewport()->width(), hint.height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        option.rect = image.rect();
        QPainter painter(&image);
        tree->itemDelegate()->paint(&painter, option, Node);
        return image;
    }
    // Counts exact matches only, so a blended pixel does not count. The area is cut to the image
    // first, which keeps pixelColor within bounds.
    static int CountPixels(const QImage& Image, const QRect& Area, const QColor& Color) {
        int n = 0;
        const QRect r = Area.intersected(Image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += Image.pixelColor(x, y) == Color;
        return n;
    }
    // Goes column by column from the left, so the first match is the leftmost one. Answers -1 when
    // the colour does not occur.
    static int LeftmostPixel(const QImage& Image, const QRect& Area, const QColor& Color) {
        const QRect r = Area.intersected(Image.rect());
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (Image.pixelColor(x, y) == Color) return x;
        return -1;
    }
    // The title part and the bottom line of a card image.
    static QRect TitleArea(const QImage& Image) {
        // The right and bottom of a QRect are inclusive, so a bottom 16 below the top covers 17
        // pixel rows.
        QRect r = KanbanCardRect(Image.width(), Image.height());
        r.setBottom(r.top() + 16);
        return r;
    }
    static QRect BottomLine(const QImage& Image) {
        // Starts from the card's own rectangle, then moves the left edge to 12 to stay clear of
        // the border and keeps the lowest 19 pixel rows.
        QRect r = KanbanCardRect(Image.width(), Image.height());
        r.setLeft(12);
        r.setTop(r.bottom() - 18);
        return r;
    }

    std::unique_ptr<TKanbanFrame> Board;
    std::unique_ptr<TToDoList> List;
};

TEST_F(KanbanFrameTest, theColumnRuleFollowsCompletionAndThePastStartOrDueTime) {
    const double now = Now.Value();
    struct Case {
        const char* Name;
        int Completion;
        double Start;
        double Due;
        TKanbanColumn Column;
    };
    // Completion is looked at first: 100 is always Completed, even with a start ten days ahead,
    // and 0 or 50 is In progress whatever the dates. Dates matter only at -1, where a start or a
    // due time that has passed moves the card to In progress. The cases one minute either side of
    // now mark that border.
    const Case cases[] = {
        {"not started, start a minute past", -1, now - KanbanMinute, 0, TKanbanColumn::InProgress},
        {"not started, start a minute ahead", -1, now + KanbanMinute, 0, TKanbanColumn::ToDo},
        {"not started, due a minute past", -1, 0, now - KanbanMinute, TKanbanColumn::InProgress},
        {"not started, due a minute ahead", -1, 0, now + KanbanMinute, TKanbanColumn::ToDo},
        {"no dates, completion 0", 0, 0, 0, TKanbanColumn::InProgress},
        {"no dates, not started", -1, 0, 0, TKanbanColumn::ToDo},
        {"half done, far ahead", 50, now + 36500, now + 36600, TKanbanColumn::InProgress},
        {"completed, start ahead", 100, now + 10, 0, TKanbanColumn::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TToDo* todo = Make(QString::fromLatin1(c.Name), c.Completion, c.Start, c.Due);
        EXPECT_EQ(KanbanColumnOf(*todo, Now), c.Column);
        // Cleared on each pass so that the total below counts this card alone.
        Board->Clear();
        const QModelIndex node = Board->AddToDo(todo);
        EXPECT_EQ(node.model(), Tree(c.Column)->model());
        // Drops land between cards, never onto one.
        EXPECT_FALSE(node.flags() & Qt::ItemIsDropEnabled);
        EXPECT_EQ(Tree(c.Column)->model()->data(node, Qt::CheckStateRole).toInt(),
                  c.Completion == 100 ? int(Qt::Checked) : int(Qt::Unchecked));
        EXPECT_EQ(Board->TotalCount(), 1);
    }
}

TEST_F(KanbanFrameTest, captionsAreUpperCaseWithTheCardCountOnlyWhenThereAreCards) {
    for (const QString& t : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        Board->AddToDo(Make(t, 0));
    EXPECT_EQ(Board->Caption(TKanbanColumn::ToDo)->text(), QStringLiteral("TO DO"));
    EXPECT_EQ(Board->Caption(TKanbanColumn::InProgress)->text(), QStringLiteral("IN PROGRESS 3"));
    EXPECT_EQ(Board->Caption(TKanbanColumn::Completed)->text(), QStringLiteral("COMPLETED"));
    // Completion 0 put all three cards in one column, so deleting any of them takes that caption
    // from 3 to 2.
    Board->DeleteID(List->Get(0)->idItem());
    EXPECT_EQ(Board->Caption(TKanbanColumn::InProgress)->text(), QStringLiteral("IN PROGRESS 2"));
    Board->Clear();
    EXPECT_EQ(Board->Caption(TKanbanColumn::InProgress)->text(), QStringLiteral("IN PROGRESS"));
    EXPECT_EQ(Board->TotalCount(), 0);
}

TEST_F(KanbanFrameTest, joinedListsDropEmptyEntriesAndLaterRepeatsOfTheFirst) {
    struct Case {
        QStringList Lists;
        QString Joined;
    };
    // Only repeats of the very first entry are dropped. From "7,8", "7" and "8" the second 7 goes
    // but the second 8 stays, which gives "7,8,8". When the leading lists are empty, the first
    // entry comes from a later one, as with the 5 in the third case.
    const Case cases[] = {
        {{QString(), QString(), QString()}, QString()},
        {{QStringLiteral("1,2"), QString(), QStringLiteral("3")}, QStringLiteral("1,2,3")},
        {{QString(), QStringLiteral("5"), QStringLiteral("6,5")}, QStringLiteral("5,6")},
        {{QStringLiteral("7,8"), QStringLiteral("7"), QStringLiteral("8")}, QStringLiteral("7,8,8")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KanbanJoinLists(c.Lists), c.Joined) << c.Lists.join(u'|').toStdString();
}

TEST_F(KanbanFrameTest, aClickInOneColumnClearsTheOthersAndSelectionsAreAnsweredInColumnOrder) {
    TToDo* open = Make(QStringLiteral("open"), -1);
    TToDo* busy = Make(QStringLiteral("busy"), 20);
    TToDo* done = Make(QStringLiteral("done"), 100);
    for (TToDo* t : {open, busy, done})
        Board->AddToDo(t);
    Click(TKanbanColumn::ToDo, 0);
    Click(TKanbanColumn::Completed, 0);
    // The second click cleared the first column's selection, so one card is left, while GetID goes
    // on listing all cards.
    EXPECT_EQ(Board->SelectedCount(), 1);
    EXPECT_EQ(Board->GetSelectionID(false), Id(done));
    EXPECT_EQ(Board->GetID(), QStringList({Id(open), Id(busy), Id(done)}).join(u','));

    // Selecting by identifiers keeps every column's part and focuses the
    // first listed card found.
    Board->SelectNodes({QStringLiteral("999999"), Id(busy), Id(open)});
    // The unknown 999999 is passed over, so busy is the first one found and gets the focus. The
    // answer below still lists open before busy, because it follows the columns and not the order
    // of the request.
    EXPECT_EQ(Board->SelectedCount(), 2);
    EXPECT_EQ(Board->FocusedID, busy->idItem());
    EXPECT_EQ(Tree(TKanbanColumn::InProgress)->currentIndex().row(), 0);
    EXPECT_EQ(Board->GetSelectionID(false), QStringList({Id(open), Id(busy)}).join(u','));

    EXPECT_EQ(Board->GetSelectionChildID(List.get(), 1), QStringList({Id(open), Id(busy)}).join(u','));

    // Only a focused card: its identifier.
    Board->ClearSelection();
    EXPECT_EQ(Board->FocusedID, 0);
    EXPECT_EQ(Board->SelectedCount(), 0);
    // NoUpdate moves the current index without selecting anything. That leaves a focused card with
    // no selection, the one case where the focused card's identifier is answered instead.
    Tree(TKanbanColumn::Completed)
        ->selectionModel()
        ->setCurrentIndex(Tree(TKanbanColumn::Completed)->model()->index(0, 0),
                          QItemSelectionModel::NoUpdate);
    EXPECT_EQ(Board->GetSelectionID(false), Id(done));
}

TEST_F(KanbanFrameTest, durationsCountCompletedOrDueTimeFromTheStart) {
    const double day = Today.Value();
    TToDo* due = Make(QStringLiteral("due"), -1, day + 1, day + 3);
    TToDo* noStart = Make(QStringLiteral("no start"), -1, 0, day + 5);
    TToDo* done = Make(QStringLiteral("done"), 100, day - 2, day + 9);
    done->SetCompleted(TDateTime(day - 0.5));
    for (TToDo* t : {due, noStart, done})
        Board->AddToDo(t);
    // The first card gives 3 - 1 = 2 days. The second has no start and adds nothing. The third
    // counts to its completion, -0.5 - (-2) = 1.5 days, and not to its due time, which would give
    // 11.
    EXPECT_DOUBLE_EQ(Board->GetNodesDuration(false), 2.0 + 1.5);
    // With true only selected cards count, and none is selected yet.
    EXPECT_DOUBLE_EQ(Board->GetNodesDuration(true), 0.0);
    Click(TKanbanColumn::ToDo, 0);
    EXPECT_DOUBLE_EQ(Board->GetNodesDuration(true), 2.0);
}

TEST_F(KanbanFrameTest, deleteIDKeepsTheNodesOfItsKeepListAndDeleteIDsPassesOverUnknownOnes) {
    TToDo* a = Make(QStringLiteral("a"), 0);
    TToDo* b = Make(QStringLiteral("b"), 0);
    const QModelIndex first = Board->AddToDo(a);
    const QModelIndex second = Board->AddToDo(a);
    Board->AddToDo(b);
    // The same to-do is on the board twice, and the list spares its second card. Persistent
    // indexes are needed because that card moves from row 1 to row 0 when the first one is
    // removed.
    const QList<QPersistentModelIndex> keep{QPersistentModelIndex(second)};
    Board->DeleteID(a->idItem(), &keep);
    EXPECT_EQ(Board->TotalCount(), 2);
    EXPECT_TRUE(keep.first().isValid());
    EXPECT_EQ(Board->GetID(), QStringList({Id(a), Id(b)}).join(u','));
    Q_UNUSED(first);
    // The unknown identifier comes first, so the test also shows that it does not stop the ones
    // after it.
    Board->DeleteIDs({QStringLiteral("123456789"), Id(b)});
    EXPECT_EQ(Board->GetID(), Id(a));
}

TEST_F(KanbanFrameTest, theColumnsShareTheBoardsWidthWithTheirMargins) {
    // At 900 the columns start at 6, 303 and 603 and are 291, 294 and 289 wide. The division by 3
    // rounds down, so at 901 and 902 the first two keep their widths and the last one takes the
    // extra pixels, 290 and 291.
    for (const int width : {900, 901, 902, 300}) {
        SCOPED_TRACE(width);
        Board->resize(width, 400);
        Board->show();
        QWidget* first = Board->ColumnPanel(TKanbanColumn::ToDo);
        QWidget* middle = Board->ColumnPanel(TKanbanColumn::InProgress);
        QWidget* last = Board->ColumnPanel(TKanbanColumn::Completed);
        EXPECT_EQ(first->x(), 6);
        EXPECT_EQ(first->width(), width / 3 - 9);
        EXPECT_EQ(middle->x(), first->x() + first->width() + 3 + 3);
        EXPECT_EQ(middle->width(), width / 3 - 6);
        EXPECT_EQ(last->x(), middle->x() + middle->width() + 3 + 3);
        EXPECT_EQ(last->x() + last->width() + 6, width - 3 + 1);
        EXPECT_EQ(first->y(), 6);
        EXPECT_EQ(first->height(), 400 - 12);
    }
}

TEST_F(KanbanFrameTest, dateTextsShortenWholeDaysAndSameDayTimes) {
    // Gives a time in May 2024 as a day count, since the cases below store plain doubles with 0
    // for no date.
    const auto at = [](int day, int hour, int minute) {
        return TDateTime::Encode(2024, 5, day, hour, minute).Value();
    };
    const QString dash = QStringLiteral(" \u2013 ");
    struct Case {
        const char* Name;
        double Start;
        double Due;
        QString Text;
    };
    // A due time at midnight ends the day before it. From the 5th to midnight of the 6th is
    // therefore one whole day and shows a single date, and up to midnight of the 8th shows the 5th
    // to the 7th. The same holds for a due date alone: midnight of the 6th reads as the 5th. When
    // both times fall on one day, the second date is left out.
    const Case cases[] = {
        {"one whole day", at(5, 0, 0), at(6, 0, 0), QStringLiteral("05.05.2024")},
        {"three whole days", at(5, 0, 0), at(8, 0, 0),
         QStringLiteral("05.05.2024") + dash + QStringLiteral("07.05.2024")},
        {"same day times", at(5, 9, 0), at(5, 10, 0),
         QStringLiteral("05.05.2024 09:00") + dash + QStringLiteral("10:00")},
        {"times on two days", at(5, 9, 0), at(6, 10, 0),
         QStringLiteral("05.05.2024 09:00") + dash + QStringLiteral("06.05.2024 10:00")},
        {"only a due date", 0, at(6, 0, 0), QStringLiteral("05.05.2024")},
        {"only a start date", at(5, 0, 0), 0, QStringLiteral("05.05.2024")},
        {"nothing", 0, 0, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KanbanDateText(TDateTime(c.Start), TDateTime(c.Due)), c.Text) << c.Name;
}

TEST_F(KanbanFrameTest, cardsWithoutABottomLineKeepTheFloorAndTheBottomLineAddsOneLine) {
    QFont font;
    font.setPixelSize(13);
    TToDo* plain = Make(QStringLiteral("Short"), -1);
    EXPECT_FALSE(KanbanHasBottomLine(*plain));
    // One short line needs less than the minimum height, so the minimum decides.
    EXPECT_EQ(KanbanCardHeight(*plain, font, 300), ScaleByDPI(50));

    const QString longTitle = QStringLiteral("word ").repeated(90);
    TToDo* tall = Make(longTitle, -1);
    // Differs from the card above only in its due date, so any difference in height comes from the
    // bottom line.
    TToDo* dated = Make(longTitle, -1, 0, Today.Value() + 3);
    EXPECT_FALSE(KanbanHasBottomLine(*tall));
    EXPECT_TRUE(KanbanHasBottomLine(*dated));
    const int tallHeight = KanbanCardHeight(*tall, font, 300);
    EXPECT_GT(tallHeight, ScaleByDPI(50));
    // Three lines at most, however long the title.
    EXPECT_LE(tallHeight, 15 + 3 * QFontMetrics(font).lineSpacing() + 4);
    EXPECT_EQ(KanbanCardHeight(*dated, font, 300), tallHeight + QFontMetrics(font).height());
}

TEST_F(KanbanFrameTest, cardTextColoursForCompletedSelectedAndOverdueCardsInBothStyles) {
    const double now = Now.Value();
    TToDo* overdue = Make(QStringLiteral("late"), -1, 0, now - KanbanMinute);
    TToDo* ahead = Make(QStringLiteral("ahead"), -1, 0, now + KanbanMinute);
    // Due a day ago but completed, so it must be grey and not in the overdue colour.
    TToDo* done = Make(QStringLiteral("done"), 100, 0, now - 1);
    // The palette belongs to the whole application and is put back at the end, or later tests
    // would run with the last case's colours.
    const QPalette oldPalette = QApplication::palette();
    struct Case {
        const char* Name;
        QColor Window;
        TColor Setting;
        QColor Overdue;
    };
    const Case cases[] = {
        {"light default", QColor(255, 255, 255), TColor(0x20000000), QColor(255, 0, 0)},
        {"dark default", QColor(30, 30, 30), TColor(0x20000000), QColor(255, 142, 142)},
        {"own colour", QColor(255, 255, 255), TColor(0x00FF00), QColor(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QPalette palette = oldPalette;
        // Only the window colour is changed, so it alone makes the function choose the lighter red
        // for a dark background.
        palette.setColor(QPalette::Window, c.Window);
        QApplication::setPalette(palette);
        Settings::ToDos::OverdueColor = c.Setting;
        EXPECT_EQ(KanbanTextColor(*overdue, false, Now), c.Overdue);
        // Being selected wins over being overdue, whatever colour is set.
        EXPECT_EQ(KanbanTextColor(*overdue, true, Now), ToQColor(ColorToRGB(clHighlightText)));
        EXPECT_EQ(KanbanTextColor(*ahead, false, Now), ToQColor(ColorToRGB(clWindowText)));
        EXPECT_EQ(KanbanTextColor(*done, false, Now), QColor(128, 128, 128));
    }
    // No overdue colour at all.
    Settings::ToDos::OverdueColor = TColor(0x1FFFFFFF);
    EXPECT_EQ(KanbanTextColor(*overdue, false, Now), ToQColor(ColorToRGB(clWindowText)));
    Settings::ToDos::OverdueColor.Reset();
    QApplication::setPalette(oldPalette);
}

TEST_F(KanbanFrameTest, ctrlKeepsTheOtherColumnsSelectedAndTheirLinksAreCopiedTogether) {
    TToDo* open = Make(QStringLiteral("open"), -1);
    TToDo* busy = Make(QStringLiteral("busy"), 20);
    TToDo* done = Make(QStringLiteral("done"), 100);
    for (TToDo* t : {open, busy, done})
        Board->AddToDo(t);
    struct Case {
        Qt::KeyboardModifiers Keys;
        int Selected;
    };
    // The Ctrl pass has to come last, because the copying below uses the two cards it leaves
    // selected. Without a key the second click clears the first, so one stays.
    for (const Case c : {Case{Qt::NoModifier, 1}, Case{Qt::ControlModifier, 2}}) {
        SCOPED_TRACE(int(c.Keys));
        Board->ClearSelection();
        Board->FQueryModifiers = [&c] { return c.Keys; };
        Click(TKanbanColumn::ToDo, 0);
        Click(TKanbanColumn::Completed, 0);
        EXPECT_EQ(Board->SelectedCount(), c.Selected);
    }
    Board->CopySelectedLinkToClipboard();
    // The links are joined in column order, and the clipboard also receives them in the
    // application's own format.
    EXPECT_EQ(GetClipboardText(), open->GetLink() + QStringLiteral(", ") + done->GetLink());
    EXPECT_FALSE(GetClipboardData(CF_VexaLink).isEmpty());
}

TEST_F(KanbanFrameTest, cardBackgroundsShowTheCategoryColourOnlyForDisplayZeroAndTheSelection) {
    TToDo* todo = Make(QStringLiteral("x"), -1);
    todo->Category().SetidCategory(7);
    todo->Category().SetColor(0x0000FF);
    const QModelIndex node = Board->AddToDo(todo);
    QTreeView* tree = Tree(TKanbanColumn::ToDo);
    const QColor face = ToQColor(ColorToRGB(clBtnFace));
    const QColor window = ToQColor(ColorToRGB(clWindow));
    // Goes through the same conversion as the other expected colours, so the test does not depend
    // on how a TColor orders its bytes.
    const QColor category = ToQColor(ColorToRGB(TColor(0x0000FF)));
    const QColor highlight = ToQColor(ColorToRGB(clHighlight));
    struct Case {
        int DisplCat;
        bool Selected;
        QColor Fill;
    };
    // The category fills the card only when DisplCat is 0, and a selection covers even that.
    for (const Case c : {Case{0, false, category}, Case{1, false, window}, Case{0, true, highlight}}) {
        SCOPED_TRACE(c.DisplCat * 10 + int(c.Selected));
        Settings::ToDos::DisplCat = c.DisplCat;
        QImage image(300, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | (c.Selected ? QStyle::State_Selected : QStyle::State_None);
        option.widget = tree;
        {
            QPainter painter(&image);
            tree->itemDelegate()->paint(&painter, option, node);
        }
        // Columns 2 and 298 lie outside the card, where the board's background shows on both
        // sides; column 12 lies inside it, clear of the border.
        EXPECT_EQ(image.pixelColor(2, 40), face);
        EXPECT_EQ(image.pixelColor(12, 40), c.Fill);
        EXPECT_EQ(image.pixelColor(298, 40), face);
    }
    Settings::ToDos::DisplCat.Reset();
}

TEST_F(KanbanFrameTest, sortFollowsTheHostsOrderAndCategoriesOfTheSelectionComeSortedOnce) {
    TToDo* c = Make(QStringLiteral("c"), 0);
    TToDo* a = Make(QStringLiteral("a"), 0);
    TToDo* b = Make(QStringLiteral("b"), 100);
    TToDo* d = Make(QStringLiteral("d"), 0);
    for (TToDo* t : {c, a, b, d})
        Board->AddToDo(t);
    Board->Sort();
    // With no compare function set, the cards are ordered by title. Each column is sorted on its
    // own, so b comes last although its title is second.
    EXPECT_EQ(Board->GetID(), QStringList({Id(a), Id(c), Id(d), Id(b)}).join(u','));
    // The host orders by title, descending.
    Board->FCompare = [](TToDo* x, TToDo* y) { return x->Subject() > y->Subject(); };
    Board->Sort();
    // The descending order turns a, c, d into d, c, a, while b stays behind them in its own
    // column.
    EXPECT_EQ(Board->GetID(), QStringList({Id(d), Id(c), Id(a), Id(b)}).join(u','));
    // The tick has to move with its card when the rows are rebuilt or moved.
    EXPECT_EQ(Tree(TKanbanColumn::Completed)->model()->index(0, 0).data(Qt::CheckStateRole).toInt(),
              int(Qt::Checked));

    c->Category().SetidCategory(9);
    a->Category().SetidCategory(4);
    d->Category().SetidCategory(9);
    Board->SelectNodes({Id(c), Id(a), Id(d), Id(b)});
    EXPECT_EQ(Board->SelectedCount(), 4);
    // Two of the four selected cards share category 9, which is listed once. The completed card
    // was given no category and adds nothing.
    EXPECT_EQ(Board->GetSelectedCategories(), QStringLiteral("4,9"));
}

TEST_F(KanbanFrameTest, cardPixelsShowTheCategoryAsFillOrSquareAndTheOverdueColourInBothThemes) {
    TToDo* late = Make(QStringLiteral("WWWW"), -1, 0, Now.Value() - KanbanMinute);
    late->Category().SetidCategory(7);
    late->Category().SetColor(0x00C000); // green
    const QModelIndex node = Board->AddToDo(late);
    Board->ClearSelection();
    const QColor category = ToQColor(ColorToRGB(TColor(0x00C000)));
    struct Case {
        const char* Name;
        bool Dark;
        int DisplCat;
        QColor Text;
    };
    const Case cases[] = {
        {"light, category as fill", false, 0, QColor(255, 0, 0)},
        {"light, category as square", false, 1, QColor(255, 0, 0)},
        {"dark, category as fill", true, 0, QColor(255, 142, 142)},
        {"dark, category as square", true, 1, QColor(255, 142, 142)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The style is switched before painting, so both the system colours and the overdue red
        // are those of the theme being tested.
        c.Dark ? ApplyDarkStyle() : ApplyLightStyle();
        Settings::ToDos::DisplCat = c.DisplCat;
        const QImage image = PaintCard(node);
        const QColor window = ToQColor(ColorToRGB(clWindow));
        EXPECT_EQ(image.pixelColor(2, image.height() / 2), ToQColor(ColorToRGB(clBtnFace)));
        // Column 8 is just inside the card at half its height, where no text is drawn over the
        // fill.
        EXPECT_EQ(image.pixelColor(8, image.height() / 2), c.DisplCat == 0 ? category : window);
        // The text is painted without antialiasing, so its pixels have the exact colour and can be
        // counted. The threshold only rules out a few stray matches.
        EXPECT_GT(CountPixels(image, TitleArea(image), c.Text), 10);
        // The due date on the bottom line's right, in the grey-text colour.
        const QRect bottom = BottomLine(image);
        EXPECT_GT(CountPixels(image, bottom.adjusted(bottom.width() / 2, 0, 0, 0), ToQColor(ColorToRGB(clGrayText))),
                  5);
        // The square of side S(13) at the bottom line's start only for 1;
        // for 0 the plain fill is there.
        const QRect start(bottom.topLeft(), QSize(ScaleByDPI(16), bottom.height()));
        // As a square, the category must cover at least its inside, 11 x 11 = 121 pixels at normal
        // scaling, which leaves a pixel on each side for a frame. As a fill, it must cover the
        // whole area, so no square or text may be drawn there.
        const int square = CountPixels(image, start, category);
        if (c.DisplCat == 1)
            EXPECT_GE(square, (ScaleByDPI(13) - 2) * (ScaleByDPI(13) - 2));
        else
            EXPECT_EQ(square, start.width() * start.height());
    }
    Settings::ToDos::DisplCat.Reset();
    ApplyLightStyle();
}

TEST_F(KanbanFrameTest, partlyDoneCardsShowTheCompletionInGreyAndAPriorityMovesTheTitleRight) {
    const QColor grey(0x88, 0x88, 0x88);
    struct Case {
        const char* Name;
        int Completion;
        int Priority;
        bool Percent;
    };
    const Case cases[] = {
        {"not started", -1, 0, false}, {"just started", 0, 0, false},
        {"partly done", 40, 0, true},  {"partly done, high priority", 40, 2, true},
    };
    // Set by the cases without a priority, so these have to come before the one that has it.
    int plainLeft = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TToDo* todo = Make(QStringLiteral("WWWW"), c.Completion);
        todo->SetPriority(c.Priority);
        Board->Clear();
        const QImage image = PaintCard(Board->AddToDo(todo));
        // The percentage shows at 40, but not at -1 or at 0, so a task that was just started looks
        // like one that was not.
        EXPECT_EQ(CountPixels(image, TitleArea(image), grey) > 0, c.Percent);
        const int left = LeftmostPixel(image, TitleArea(image), ToQColor(ColorToRGB(clWindowText)));
        ASSERT_GE(left, 0);
        if (c.Priority == 0) {
            plainLeft = left;
            EXPECT_LT(left, KanbanCardRect(image.width(), image.height()).left() + 4);
        } else {
            // The priority mark takes at least 16 pixels and a gap of 4, so the first text pixel
            // must move by 20 or more.
            EXPECT_GE(left, plainLeft + 16 + 4);
        }
    }
}

TEST_F(KanbanFrameTest, theFindTextMarksItsWordsInTheTitleAndTagChipsFollowTheHideTagsSetting) {
    TToDo* todo = Make(QStringLiteral("WWWW report"), -1);
    todo->SetTags(QStringLiteral("work"));
    const QModelIndex node = Board->AddToDo(todo);
    Board->ClearSelection();
    const QImage plain = PaintCard(node);
    // A search text that does not occur must leave the card identical, pixel by pixel. This also
    // shows that painting the same card twice gives the same image, which the comparison below
    // relies on.
    Board->FindText = QStringLiteral("zzz");
    EXPECT_EQ(PaintCard(node), plain);
    Board->FindText = QStringLiteral("report");
    const QImage marked = PaintCard(node);
    EXPECT_NE(marked.copy(TitleArea(marked)), plain.copy(TitleArea(plain)));
    Board->FindText.clear();

    // The chip on the bottom line; none while the tasks module hides tags.
    EXPECT_TRUE(KanbanHasBottomLine(*todo));
    const QColor window = ToQColor(ColorToRGB(clWindow));
    const QRect bottom = BottomLine(plain);
    const int shown = CountPixels(plain, bottom, window);
    Settings::Options::HideTags = 1u << 2;
    const QImage hidden = PaintCard(node);
    // With tags hidden the area is plain window colour throughout. With tags shown the chip covers
    // part of it, so fewer such pixels are left. The same rectangle is used for both images.
    EXPECT_EQ(CountPixels(hidden, bottom, window), bottom.width() * bottom.height());
    EXPECT_LT(shown, bottom.width() * bottom.height());
    Settings::Options::HideTags.Reset();
}

TEST_F(KanbanFrameTest, clickingTheCardsCheckBoxTicksItAndAClickBesideItDoesNot) {
    Board->show();
    TToDo* todo = Make(QStringLiteral("tick me"), -1);
    const QModelIndex node = Board->AddToDo(todo);
    QTreeView* tree = Tree(TKanbanColumn::ToDo);
    // The clicks are real mouse events sent to the viewport, so the window has to be on screen and
    // laid out before the row's position is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Board.get()));
    const QRect row = tree->visualRect(node);
    // The click beside the box comes first, while the card is still unticked; it is at the same
    // height, so only the horizontal position sets the two clicks apart.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 100, row.top() + ScaleByDPI(15)));
    EXPECT_EQ(node.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Aims at the middle of the box, which starts 13 pixels into the row: at normal scaling 13 +
    // 13 / 2 = 19 across and 15 down.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() + 13 + ScaleByDPI(13) / 2, row.top() + ScaleByDPI(15)));
    EXPECT_EQ(node.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

} // namespace
