// The pick menus and the category combo: captions, checks, the data each
// entry carries, headings, holiday marks and the fixed entries kept.
#include "ui/foundation/PickMenus.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/Note.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Tags.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/tests/LoadedItems.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// Reduces a menu to one string for each action in display order, with a separator shown as "-".
// One list comparison then checks captions, order and separators together. Hidden actions are
// listed too, since QWidget::actions() doesn't filter by visibility.
QStringList PickTestCaptions(const QMenu& Menu) {
    QStringList out;
    for (QAction* a : Menu.actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Each test gets its own database and category list, but the language texts, TagNames and
// TagColors are global. SetUp therefore sets the texts anew, and the tag stores are emptied both
// before and after each test.
class PickMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Texts with bars hold several captions under one number. 865, for example, splits into
        // the seven priority names and 239 into the three status names. The tests expect these
        // words literally, so changing one here changes the expected captions below.
        SetLangTexts({{875, QStringLiteral("(none)|Important")},
                      {877, QStringLiteral("(&None)")},
                      {3203, QStringLiteral("Edit categories...")},
                      {1160, QStringLiteral("No category")},
                      {1161, QStringLiteral("Untagged")},
                      {865, QStringLiteral("Highest|High|Above|Normal|Below|Low|Lowest")},
                      {899, QStringLiteral("(none)")},
                      {1437, QStringLiteral("More colors...")},
                      {3714, QStringLiteral("Color")},
                      {3715, QStringLiteral("No color")},
                      {239, QStringLiteral("Public|Private|Custom")},
                      {3950, QStringLiteral("My calendars")},
                      {3954, QStringLiteral("My to-dos")}});
        TagNames.Clear();
        TagColors.Assign({});
    }
    void TearDown() override {
        TagNames.Clear();
        TagColors.Assign({});
    }
    // Appends a category and returns it; the list created the object, so callers must not delete
    // it. The order of the calls is the order in which the menus and the combo list the
    // categories.
    TCategory* Category(qint32 id, const QString& name, TColor color, bool holiday = false) {
        TCategory* c = Categories.AddNew();
        c->SetidCategory(id);
        c->SetName(name);
        c->SetColor(color);
        c->SetIsHoliday(holiday);
        return c;
    }

    // DB must stay above Categories: members are built in order of declaration, and the list is
    // constructed with this database.
    TDB DB;
    TCategoryList Categories{DB};
};

TEST_F(PickMenusTest, categoryMenuEntriesChecksDataAndHolidayMark) {
    Category(101, QStringLiteral("Work"), clRed);
    Category(102, QStringLiteral("Holidays"), clNone, true);
    QMenu menu;
    // An entry left over from earlier use. The caption check below shows that the build empties
    // the menu before it fills it.
    menu.addAction(QStringLiteral("stale"));
    int clicks = 0;
    qint64 clicked = -1;
    const TMenuClick onClick = [&](QAction* a) {
        ++clicks;
        clicked = MenuItemData(a).Tag;
    };
    // 102 is the current category, so the entry "Holidays" must come out checked. The holiday mark
    // follows the name after one space.
    BuildCategoryMenu(
        &menu, onClick, Categories, 102, true, [](QAction*) {}, true);
    EXPECT_EQ(PickTestCaptions(menu),
              QStringList({QStringLiteral("(none)"), QStringLiteral("Work"),
                           QStringLiteral("Holidays ") + HolidayMark(), QStringLiteral("-"),
                           QStringLiteral("Edit categories...")}));
    // A snapshot of the actions of this build. After the menu is built again, the entries have to
    // be fetched anew through menu.actions().
    const QList<QAction*> a = menu.actions();
    EXPECT_FALSE(a[0]->isChecked());
    EXPECT_FALSE(a[1]->isChecked());
    EXPECT_TRUE(a[2]->isChecked());
    EXPECT_EQ(MenuItemData(a[1]).Tag, 101);
    // In this menu ImageIndex carries the category's colour value, not the position of a picture,
    // and HelpContext stays clNone. The filter menu further down carries the colour in HelpContext
    // instead.
    EXPECT_EQ(MenuItemData(a[1]).ImageIndex, clRed);
    EXPECT_EQ(MenuItemData(a[1]).HelpContext, clNone);
    EXPECT_EQ(MenuItemData(a[1]).DrawKind, mdCategoryImage);
    // The entries share one action group, "(none)" included, which makes them exclude each other.
    // The ASSERT comes first because two null groups would also compare equal.
    ASSERT_NE(a[1]->actionGroup(), nullptr);
    EXPECT_EQ(a[1]->actionGroup(), a[0]->actionGroup());
    // trigger() runs the whole path of a click: the group moves the check from 102 to 101, and the
    // handler reads the id 101 back from the data of the action.
    a[1]->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicked, 101);
    EXPECT_FALSE(a[2]->isChecked());
    // Choosing the current entry again must not clear it. A plain checkable action would toggle
    // off here.
    a[1]->trigger();
    EXPECT_TRUE(a[1]->isChecked());

    // Without the right to edit categories no manage entry.
    BuildCategoryMenu(
        &menu, onClick, Categories, 0, false, [](QAction*) {}, false);
    // What remains is "(none)" and the two categories, without separator and manage entry. The
    // current id 0 matches no category, so "(none)" is the checked one.
    EXPECT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
}

TEST_F(PickMenusTest, emptyFilterListChecksEveryEntryAndKeepsTheFixedOnes) {
    Category(101, QStringLiteral("Work"), clRed);
    Category(102, QStringLiteral("Holidays"), clNone, true);
    QMenu menu;
    // The first two and the last two entries are fixed. Whatever lies between them, here old1 and
    // old2, belongs to the previous fill and is replaced.
    for (const char* t : {"All", "None", "old1", "old2", "Apply", "Close"})
        menu.addAction(QString::fromLatin1(t));
    BuildCategoryFilterMenu(&menu, {}, Categories, {});
    // Filter captions end in padding: three spaces after a plain name, or a space, the holiday
    // mark and another space. The blanks are part of the expected text.
    EXPECT_EQ(PickTestCaptions(menu),
              QStringList({QStringLiteral("All"), QStringLiteral("None"), QStringLiteral("No category   "),
                           QStringLiteral("-"), QStringLiteral("Work   "),
                           QStringLiteral("Holidays ") + HolidayMark() + u' ', QStringLiteral("Apply"),
                           QStringLiteral("Close")}));
    // An empty filter means no restriction, so the entry for no category and both categories are
    // checked. Index 3 is left out because it is the separator.
    for (int i : {2, 4, 5})
        EXPECT_TRUE(menu.actions()[i]->isChecked()) << i;
    EXPECT_EQ(MenuItemData(menu.actions()[4]).HelpContext, clRed);
    // A filter entry is the category id in double quotes, so 102 is passed as "102" with the
    // quotes inside the string. Only that category stays checked.
    BuildCategoryFilterMenu(&menu, {}, Categories, {QStringLiteral("\"102\"")});
    // Still 2 + 4 + 2 = 8 entries: filling again replaces the middle block and does not append a
    // second one.
    EXPECT_EQ(menu.actions().size(), 8);
    EXPECT_FALSE(menu.actions()[2]->isChecked());
    EXPECT_FALSE(menu.actions()[4]->isChecked());
    EXPECT_TRUE(menu.actions()[5]->isChecked());
    // Items without a category have a key of their own in the filter list, since they have no id
    // to name.
    BuildCategoryFilterMenu(&menu, {}, Categories, {NoCategoryFilterKey});
    EXPECT_TRUE(menu.actions()[2]->isChecked());

    TagNames.Assign({QStringLiteral("home"), QStringLiteral("work")});
    // Tag colours are stored as the decimal text of the colour value, looked up by the tag's name.
    // "home" gets none.
    TagColors.SetValue(QStringLiteral("work"), QString::number(clBlue));
    QMenu tags;
    for (const char* t : {"All", "None", "Apply", "Close"})
        tags.addAction(QString::fromLatin1(t));
    // Here the fixed entries stand side by side with nothing between them, so the block is
    // inserted between "None" and "Apply".
    FillTagFilterMenu(&tags, {}, {});
    EXPECT_EQ(PickTestCaptions(tags),
              QStringList({QStringLiteral("All"), QStringLiteral("None"), QStringLiteral("Untagged"),
                           QStringLiteral("-"), QStringLiteral("home"), QStringLiteral("work"),
                           QStringLiteral("Apply"), QStringLiteral("Close")}));
    EXPECT_TRUE(tags.actions()[2]->isChecked());
    EXPECT_EQ(MenuItemData(tags.actions()[2]).Tag, 999);
    EXPECT_EQ(MenuItemData(tags.actions()[5]).HelpContext, clBlue);
    // The blank before the opening quote is deliberate: a filter entry with leading space must
    // still match its tag.
    FillTagFilterMenu(&tags, {}, {QStringLiteral(" \"work\"")});
    EXPECT_FALSE(tags.actions()[2]->isChecked());
    EXPECT_FALSE(tags.actions()[4]->isChecked());
    EXPECT_TRUE(tags.actions()[5]->isChecked());
}

TEST_F(PickMenusTest, categoryComboShowsTheEmptyEntryAndSelectsById) {
    Category(101, QStringLiteral("Work"), clRed);
    Category(102, QStringLiteral("Home"), clNone);
    QComboBox combo;
    // Id 102 is the second category, but row 0 is the empty entry, so the selected row is 2. In
    // general category n of the list, counted from 0, sits in row n + 1.
    BuildCategoryList(Categories, &combo, 102, false);
    EXPECT_EQ(combo.count(), 3);
    // Text 877 is "(&None)". With the last argument false the combo shows it without the
    // ampersand, with true it keeps the text as it stands.
    EXPECT_EQ(combo.itemText(0), QStringLiteral("(None)"));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.maxVisibleItems(), 15);
    // The row carries the pointer to the category itself, not a copy, so the list must live as
    // long as the rows are read.
    EXPECT_EQ(combo.itemData(1, ComboObjectRole).value<TCategory*>(), Categories.Get(0));
    EXPECT_NE(dynamic_cast<TCategoryComboDelegate*>(combo.itemDelegate()), nullptr);
    // No category has the id 555. The selection falls back to the empty entry in row 0 instead of
    // keeping the earlier row 2.
    BuildCategoryList(Categories, &combo, 555, true);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("(&None)"));
    EXPECT_EQ(combo.currentIndex(), 0);
}

// Three calendars cover three cases: an ordinary one, a subscription, and a read-only one which is
// the sole calendar of its account. Account 1 has no name and appears as "My calendars", account 5
// under its own name.
TEST_F(PickMenusTest, calendarsOfAnAccountThatAreAllReadOnlyGiveNoHeading) {
    TAccountList accounts(DB, itTask);
    TAccount* local = accounts.AddNew();
    local->SetidAccount(1);
    TAccount* shared = accounts.AddNew();
    shared->SetidAccount(5);
    shared->SetName(QStringLiteral("Shared"));
    TCalendarList calendars(DB);
    TCalendar* home = AddLoadedItem<TCalendar>(calendars, itCalendar);
    home->SetidItem(1001);
    home->SetName(QStringLiteral("Home"));
    home->SetColor(clRed);
    TCalendar* birthdays = AddLoadedItem<TCalendar>(calendars, itCalendar);
    birthdays->SetidItem(1002);
    birthdays->SetName(QStringLiteral("Birthdays"));
    birthdays->SetCalendarType(ctSubscription);
    TCalendar* feed = AddLoadedItem<TCalendar>(calendars, itCalendar);
    feed->SetidItem(1003);
    feed->SetName(QStringLiteral("Feed"));
    feed->SetidAccount(5);
    feed->SetReadOnly(true);
    QMenu menu;
    // Birthdays is dropped as a subscription and Feed as read-only. That leaves account 5 with
    // nothing to list, so its heading "Shared" is not written either.
    BuildCalendarMenu(&menu, {}, accounts, calendars, qint32(home->idItem()), true);
    EXPECT_EQ(PickTestCaptions(menu),
              QStringList({QStringLiteral("My calendars"), QStringLiteral("   Home")}));
    // Headings are disabled actions, so they can't be chosen, but they do count in the index: Home
    // is action 1, not 0. Calendars are set in by three spaces.
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    EXPECT_EQ(MenuItemData(menu.actions()[1]).ImageIndex, clRed);
    EXPECT_EQ(MenuItemData(menu.actions()[1]).Tag, home->idItem());
    // The current calendar shows although it is read-only.
    BuildCalendarMenu(&menu, {}, accounts, calendars, qint32(feed->idItem()), false);
    EXPECT_EQ(PickTestCaptions(menu), QStringList({QStringLiteral("My calendars"), QStringLiteral("   Home"),
                                                   QStringLiteral("Shared"), QStringLiteral("   Feed")}));
    EXPECT_TRUE(menu.actions()[3]->isChecked());
    EXPECT_FALSE(menu.actions()[3]->isEnabled());
}

TEST_F(PickMenusTest, listMenuKeepsItsFixedEntriesAfterTheSeparator) {
    TAccountList accounts(DB, itToDo);
    accounts.AddNew()->SetidAccount(1);
    TToDoListInfoList lists(DB);
    TTreeInfo* work = AddLoadedItem<TTreeInfo>(lists, itToDoList);
    work->SetidItem(2001);
    work->SetName(QStringLiteral("Work"));
    work->SetColor(clGreen);
    TTreeInfo* home = AddLoadedItem<TTreeInfo>(lists, itToDoList);
    home->SetidItem(2002);
    home->SetName(QStringLiteral("Home"));
    QMenu menu;
    // Everything before the separator is rebuilt, while the separator and what follows it belong
    // to the caller. So "old" goes and "New list..." stays.
    menu.addAction(QStringLiteral("old"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("New list..."));
    BuildTreeInfoMenu(&menu, {}, accounts, lists, qint32(home->idItem()), true);
    EXPECT_EQ(PickTestCaptions(menu),
              QStringList({QStringLiteral("My to-dos"), QStringLiteral("Work"), QStringLiteral("Home"),
                           QStringLiteral("-"), QStringLiteral("New list...")}));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[2]->isChecked());
    EXPECT_EQ(MenuItemData(menu.actions()[1]).ImageIndex, clGreen);
    // A list that was given no colour carries -1 here, where the coloured one carries its colour
    // value.
    EXPECT_EQ(MenuItemData(menu.actions()[2]).ImageIndex, -1);
    // The kept entry gets the draw kind of the lists as well, although it was added as a plain
    // action.
    EXPECT_EQ(MenuItemData(menu.actions()[4]).DrawKind, mdCategoryToDo);
    BuildTreeInfoMenu(&menu, {}, accounts, lists, qint32(work->idItem()), true);
    // Three rebuilt entries plus two kept ones make 5 again, so repeated builds don't pile up.
    EXPECT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[1]->isChecked());
}

TEST_F(PickMenusTest, priorityAndStatusMenus) {
    QMenu menu;
    FillPriorityMenu(&menu, {}, true, nullptr);
    ASSERT_EQ(menu.actions().size(), 7);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Highest"));
    EXPECT_EQ(menu.actions()[6]->text(), QStringLiteral("Lowest"));
    for (int i = 0; i < 7; ++i) {
        // The tag is the priority itself and counts down from the top: Highest is 3, Normal at
        // index 3 is 0, Lowest at index 6 is -3.
        EXPECT_EQ(MenuItemData(menu.actions()[i]).Tag, 3 - i);
        EXPECT_FALSE(menu.actions()[i]->isChecked()) << i;
        EXPECT_TRUE(menu.actions()[i]->isCheckable());
    }
    // Kept to compare addresses after the second fill: equal captions alone would not tell reused
    // actions from new ones.
    QAction* first = menu.actions()[0];
    FillPriorityMenu(&menu, {}, false, nullptr);
    EXPECT_EQ(menu.actions().size(), 7);
    EXPECT_EQ(menu.actions()[0], first); // made once, then reused
    for (QAction* a : menu.actions())
        EXPECT_FALSE(a->isEnabled());

    TNoteList notes(DB);
    TNote* note = AddLoadedItem<TNote>(notes, itNote);
    QMenu status;
    FillStatusMenu(&status, note, true, {});
    // All three entries exist even when one is hidden, so their indexes stay fixed. Whether Custom
    // is offered shows in isVisible(), not in the count.
    ASSERT_EQ(status.actions().size(), 3);
    EXPECT_EQ(PickTestCaptions(status),
              QStringList({QStringLiteral("Public"), QStringLiteral("Private"), QStringLiteral("Custom")}));
    EXPECT_TRUE(status.actions()[0]->isChecked());
    // A local database gives new items to everyone: no custom entry.
    EXPECT_FALSE(status.actions()[2]->isVisible());
    // Access 0 checks the entry Private. The second fill must move the check on the existing menu.
    note->SetAccess(0);
    FillStatusMenu(&status, note, true, {});
    EXPECT_TRUE(status.actions()[1]->isChecked());
    // Without an item there is no access to show, so the check left from the fill before must go.
    // The database is then passed separately.
    FillStatusMenu(&status, nullptr, false, {}, &DB);
    EXPECT_FALSE(status.actions()[0]->isEnabled());
    EXPECT_FALSE(status.actions()[1]->isChecked());
}

TEST_F(PickMenusTest, colourMenus) {
    QMenu menu;
    QList<qint64> chosen;
    const TMenuClick onClick = [&](QAction* a) { chosen.append(MenuItemData(a).Tag); };
    // The third argument is the colour the first entry stands for, the fourth the current one.
    // They differ here, so the first entry is unchecked; clNone gives it the text "No color".
    FillColorMenu(&menu, onClick, clNone, clRed, QString());
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("No color"));
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_NE(qobject_cast<QWidgetAction*>(menu.actions()[1]), nullptr);
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("More colors..."));
    EXPECT_EQ(MenuItemData(menu.actions()[2]).Tag, -1);
    // More colors carries -1 in place of a colour, and the handler records it. This is the first
    // value in the list compared further down.
    menu.actions()[2]->trigger();
    FillColorMenu(&menu, onClick, clBlue, clBlue, QString());
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Color"));
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_EQ(MenuItemData(menu.actions()[0]).Tag, clBlue);
    // A caption that is not empty replaces the standard text of the first entry.
    FillColorMenu(&menu, onClick, clBlue, clRed, QStringLiteral("Tag colour"));
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Tag colour"));
    // A swatch of the palette chooses its colour.
    auto* palette = qobject_cast<QWidgetAction*>(menu.actions()[1]);
    // requestWidget() makes the palette for this menu without opening it, so the swatches can be
    // clicked in a test without a popup. It is paired with releaseWidget() below.
    QWidget* grid = palette->requestWidget(&menu);
    ASSERT_NE(grid, nullptr);
    auto* swatch = grid->findChild<QAbstractButton*>(QStringLiteral("Color16"));
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    // The -1 comes from the earlier trigger of More colors, the red from the swatch. The two fills
    // in between called no handler.
    EXPECT_EQ(chosen, QList<qint64>({-1, qint64(RGBColor(255, 0, 0))}));
    palette->releaseWidget(grid);

    QMenu colors;
    FillColorsMenu(&colors, onClick, clGreen, {clNone, clRed, clGreen});
    // Colour entries have no caption, as they are painted as swatches; only "(none)" and More
    // colors have text.
    EXPECT_EQ(PickTestCaptions(colors), QStringList({QStringLiteral("(none)"), QString(), QString(),
                                                     QStringLiteral("More colors...")}));
    EXPECT_TRUE(colors.actions()[2]->isChecked());
    EXPECT_EQ(MenuItemData(colors.actions()[1]).DrawKind, mdColorSwatch);
    EXPECT_FALSE(colors.actions()[3]->isChecked());
    // Yellow is not among the offered colours. With two colours, index 2 is now More colors, and
    // it takes the check for a current colour outside the list.
    FillColorsMenu(&colors, onClick, clYellow, {clNone, clRed});
    EXPECT_TRUE(colors.actions()[2]->isChecked());
}

TEST_F(PickMenusTest, aTagIsCheckedOnlyWhenEverySelectedItemCarriesIt) {
    TagNames.Assign({QStringLiteral("home"), QStringLiteral("work")});
    TNoteList notes(DB);
    TNote* a = AddLoadedItem<TNote>(notes, itNote);
    TNote* b = AddLoadedItem<TNote>(notes, itNote);
    a->SetTags(QStringLiteral("home,work"));
    b->SetTags(QStringLiteral("work"));
    QMenu menu;
    // The first five actions are fixed. The sixth, "fixed 5", stands where the tags begin and is
    // replaced by them.
    for (int i = 0; i < 6; ++i)
        menu.addAction(QStringLiteral("fixed %1").arg(i));
    // The selection is passed as ids joined by commas. Both notes carry work, only the first
    // carries home, so work is checked and home is not.
    FillTagsMenu(&menu, notes, QString::number(a->idItem()) + u',' + QString::number(b->idItem()), {});
    EXPECT_EQ(PickTestCaptions(menu).mid(4),
              QStringList({QStringLiteral("fixed 4"), QStringLiteral("home"), QStringLiteral("work")}));
    EXPECT_FALSE(menu.actions()[5]->isChecked());
    EXPECT_TRUE(menu.actions()[6]->isChecked());
    FillTagsMenu(&menu, notes, QString::number(a->idItem()), {});
    // Five fixed entries and two tags again. With the first note alone selected, home is checked
    // as well.
    EXPECT_EQ(menu.actions().size(), 7);
    EXPECT_TRUE(menu.actions()[5]->isChecked());
}

TEST_F(PickMenusTest, folderMenuShowsSubfoldersAndMessagesWithoutSubjectByTheirText) {
    // The smallest folder the menu can work with: an id, the parent's id and a name, with no mail
    // store behind it.
    struct Folder : TMenuMailFolder {
        qint64 Id, Parent;
        QString Name;
        Folder(qint64 i, qint64 p, QString n) : Id(i), Parent(p), Name(std::move(n)) {}
        qint64 FolderID() const override { return Id; }
        qint64 FolderParentID() const override { return Parent; }
        QString FolderName() const override { return Name; }
    };
    struct Message : TMenuMailMessage {
        // The id of the folder the message lies in. Inside Message this name hides the struct
        // Folder above.
        qint64 Folder;
        QString Subject, Body;
        Message(qint64 f, QString s, QString b) : Folder(f), Subject(std::move(s)), Body(std::move(b)) {}
        qint64 MessageFolderID() const override { return Folder; }
        QString MessageSubject() const override { return Subject; }
        QString MessageBodyText() const override { return Body; }
    };
    // The menu is filled for folder 1. Only inbox has 1 as its parent; other hangs below 2 and
    // must not appear.
    const Folder inbox(10, 1, QStringLiteral("Bills & Co")), other(11, 2, QStringLiteral("Elsewhere"));
    // m1 and m2 lie in folder 1. m3 lies in the subfolder 10, so it must not show at this level.
    const Message m1(1, QStringLiteral("Q&A"), QString()),
        m2(1, QString(), QStringLiteral("  First line of the text\r\nsecond line goes on  ")),
        m3(10, QStringLiteral("not here"), QString());
    QMenu menu;
    menu.addAction(QStringLiteral("stale"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move here"));
    QList<QMenu*> opened;
    FillFolderMenu(&menu, {&inbox, &other}, 1, {&m1, &m2, &m3}, [&](QMenu* m) { opened.append(m); }, {});
    // Ampersands are doubled, or the menu would take them as shortcut marks. Without a subject the
    // text is used: trimmed, the line break turned into a blank, and cut after 30 characters,
    // which here ends in the blank after "second", then three dots.
    EXPECT_EQ(PickTestCaptions(menu), QStringList({QStringLiteral("[Bills && Co]"), QStringLiteral("Q&&A"),
                                                   QStringLiteral("First line of the text second ..."),
                                                   QStringLiteral("-"), QStringLiteral("Move here")}));
    // The entries hold the addresses of the folder and message objects themselves. These are
    // declared before the menu and so outlive it.
    EXPECT_EQ(MenuItemData(menu.actions()[0]).Object, &inbox);
    EXPECT_EQ(MenuItemData(menu.actions()[2]).Object, &m2);
    QMenu* sub = menu.actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    // A submenu is filled when it is about to open. Emitting the signal by hand checks that the
    // callback gets this very submenu, without showing a popup.
    emit sub->aboutToShow();
    EXPECT_EQ(opened, QList<QMenu*>({sub}));

    // The submenu is empty at this call and has an entry at the next. After the second call the
    // folder entry is enabled, so that its submenu can still be opened, while the entry inside and
    // the message are disabled.
    EnableMenuLeaves(&menu, false);
    sub->addAction(QStringLiteral("deep"));
    EnableMenuLeaves(&menu, false);
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(sub->actions()[0]->isEnabled());
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
}

TEST_F(PickMenusTest, menusArePaintedWithTheirColourMarks) {
    Category(101, QStringLiteral("Work"), RGBColor(0, 200, 0));
    Category(102, QStringLiteral("Home"), clNone);
    QMenu menu;
    BuildCategoryMenu(&menu, {}, Categories, 101, true, {}, false);
    // The menu is never shown, so style and size have to be settled by hand before sizeHint() is
    // used for the image.
    menu.ensurePolished();
    menu.adjustSize();
    QImage image(menu.sizeHint(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill, leftover memory could be counted as a
    // mark.
    image.fill(Qt::white);
    menu.render(&image);
    int green = 0, checkedFill = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TColor c = FromQColor(image.pixelColor(x, y));
            // Adds 1 for a pixel of exactly this colour. Blended edge pixels don't count, and the
            // number depends on the style, so the test asks only for more than none.
            green += c == RGBColor(0, 200, 0);
            checkedFill += c == TColor(13999409);
        }
    EXPECT_GT(green, 0);
    EXPECT_GT(checkedFill, 0);
}

TEST_F(PickMenusTest, tagCaptionMarkupEscapesTheName) {
    // Three different bytes show a swap of red and blue at once: 0x12, 0x34, 0x56 must give
    // #123456. The name is escaped, so that its "<b>" is shown as text and not read as a tag.
    EXPECT_EQ(TCategoryDraw::TagCaptionMarkup(QStringLiteral("a<b>c"), RGBColor(0x12, 0x34, 0x56)),
              QStringLiteral("<fb color=\"#123456\"> a&lt;b&gt;c </fb>"));
}

TEST_F(PickMenusTest, categoryPicturesOfCheckedAndListEntries) {
    QMenu menu;
    QAction item(QStringLiteral("Work"), &menu);
    item.setCheckable(true);
    item.setChecked(true);
    TMenuItemData data;
    data.ImageIndex = clRed;
    SetMenuItemData(&item, data);
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The picture goes into x and y from 10 to 23. The checked fill reaches beyond it: (8,8) has
    // the fill, (16,16) the category colour, and (5,5) is still the white of the image.
    TCategoryDraw::CategoryDrawImage(p, item, QRect(10, 10, 14, 14));
    // A painter has to end before another one may begin on the same image, as q does below.
    p.end();
    EXPECT_EQ(FromQColor(image.pixelColor(8, 8)), TColor(13999409));
    EXPECT_EQ(FromQColor(image.pixelColor(16, 16)), clRed);
    EXPECT_EQ(FromQColor(image.pixelColor(5, 5)), clWhite);

    QAction list(QStringLiteral("List"), &menu);
    data.Tag = 5;
    data.ImageIndex = clBlue;
    SetMenuItemData(&list, data);
    // Black this time, so that the window colour found at (2,20) proves that the draw method
    // paints its own background.
    image.fill(Qt::black);
    QPainter q(&image);
    TCategoryDraw::CategoryToDoDrawItem(q, list, QRect(0, 0, 60, 40), false);
    q.end();
    EXPECT_EQ(FromQColor(image.pixelColor(12, 20)), clBlue);
    // clWindow is a system colour, so it is resolved to a plain RGB value before it can equal a
    // pixel.
    EXPECT_EQ(FromQColor(image.pixelColor(2, 20)), ColorToRGB(clWindow));
}

} // namespace
