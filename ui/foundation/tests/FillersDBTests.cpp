// The shared chooser fillers against the program database: mail folders,
// accounts and identities through the mail model, calendars, lists and
// notebooks grouped by account, and the menus and combos filled from fixed
// tables (columns, modules, values, reminders).
#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/View.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Keeps the order of the items, so one comparison checks both which entries exist and where they
// stand.
QStringList FillersTestTexts(const QComboBox& Combo) {
    QStringList out;
    for (int i = 0; i < Combo.count(); ++i) out.append(Combo.itemText(i));
    return out;
}

// Supplies just enough of a view to own a field list. It has no data list and treats all items as
// equal, so it suits tests that touch only the columns.
class FillersTestView : public TView {
public:
    explicit FillersTestView(TDB& DB) : TView(DB, 999) {}
    QString GetFieldName(qint32 idField) override { return QStringLiteral("F%1").arg(idField); }
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem*, TVexaItem*) override { return 0; }
};

class FillersDBTest : public vexatest::ItemDBTest {
protected:
    // This static function hides the one of the base class, so the base must be called explicitly.
    // The services are installed once for the suite, after the base set-up.
    static void SetUpTestSuite() {
        ItemDBTest::SetUpTestSuite();
        InstallItemModelServices();
        InstallMailModel();
    }
    void SetUp() override {
        ItemDBTest::SetUp();
        ModuleEnabled[miMail] = true;
        SetLangTexts({{179, QStringLiteral("Me")},
                      {582, QStringLiteral("All modules")},
                      {121, QStringLiteral("Calendar")},
                      {122, QStringLiteral("Tasks")},
                      {123, QStringLiteral("Notes")},
                      {124, QStringLiteral("Contacts")},
                      {127, QStringLiteral("Mail")},
                      {128, QStringLiteral("Passwords")},
                      {899, QStringLiteral("None")},
                      {1437, QStringLiteral("Custom...")}});
    }
    // Module switches, private flags and language texts are global. They are reset here so that a
    // test that turns one off, or stops at a failed assertion, does not affect the next. The base
    // is torn down last.
    void TearDown() override {
        for (int i = 0; i < ModuleCount; ++i) ModuleEnabled[i] = true;
        HidePrivateInModule[miNotes] = false;
        ClearLangTexts();
        ItemDBTest::TearDown();
    }
    // Returns the new id for use in folders and identities. Global marks an account that uses the
    // global folders, whose own folders the combo leaves out.
    qint64 AddAccount(const QString& Name, int Index, bool Global = false) {
        const qint64 account = ++MailRowID;
        Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, UseGlobalFolders) "
                            "values (%1, '%2', %3, %4)")
                 .arg(account)
                 .arg(Name)
                 .arg(Index)
                 .arg(Global ? 1 : 0));
        return account;
    }
    // Parent is an id returned by an earlier call, or 0 for a top-level folder. A Sync of -1 makes
    // a folder that the combo does not list.
    qint64 AddFolder(qint64 Account, const QString& Name, qint64 Parent = 0, int Index = 0, int Sync = 0) {
        const qint64 folder = ++MailRowID;
        Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType) "
                            "values (%1, %2, %3, '%4', %5, %6)")
                 .arg(folder)
                 .arg(Parent)
                 .arg(Account)
                 .arg(Name)
                 .arg(Index)
                 .arg(Sync));
        return folder;
    }
    // The last call passes both texts at once, so a percent sign in the user name is not taken for
    // another placeholder.
    void AddIdentity(qint64 Account, const QString& User, const QString& Email) {
        Exec(QStringLiteral("insert into MailIdentityView (idIdentity, idAccount, UserName, EMail, idServer) "
                            "values (%1, %2, '%3', '%4', 0)")
                 .arg(++MailRowID)
                 .arg(Account)
                 .arg(User, Email));
    }
    // ReadOnly column of account 1: 0 ordinary, -1 read-only, 2 the to-do calendar.
    qint64 AddCalendar(const QString& Name, int ReadOnly) {
        const qint64 id = NewItemID(itCalendar);
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, '%2', 0, %3)")
                 .arg(id)
                 .arg(Name)
                 .arg(ReadOnly));
        return id;
    }
    // The mail tables keep 32-bit ids.
    qint64 MailRowID = 100;
    // Reads the table itself and not a loaded list, so it shows whether a fill has written a new
    // calendar to the database.
    int Calendars() { return int(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Calendars"))); }
};

TEST_F(FillersDBTest, MailFolderComboListsSynchronisedFoldersOfOwnAccounts) {
    const qint64 own = AddAccount(QStringLiteral("Work"), 1);
    const qint64 shared = AddAccount(QStringLiteral("Shared"), 2, true);
    const qint64 inbox = AddFolder(own, QStringLiteral("Inbox"), 0, 0);
    const qint64 sub = AddFolder(own, QStringLiteral("Sub"), inbox, 0);
    AddFolder(own, QStringLiteral("Archive"), 0, 1);
    // This folder and the next two are the ones expected to be missing: one not synchronised, one
    // with a bracketed name, and one in an account with global folders, whose heading is missing
    // as well.
    AddFolder(own, QStringLiteral("Local"), 0, 2, -1);
    AddFolder(own, QStringLiteral("[Gmail]"), 0, 3);
    AddFolder(shared, QStringLiteral("Elsewhere"));
    QComboBox combo;
    int changes = 0;
    // Connected before the fill, so that any signal sent while items are added or selected would
    // be counted.
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&changes] { ++changes; });
    FillMailFolderCombo(&combo, sub, DB.get());
    // Three spaces stand for one level below the account: Inbox has three and Sub, its child, has
    // six. Children follow their parent, so Sub comes before Archive.
    EXPECT_EQ(FillersTestTexts(combo), (QStringList{QStringLiteral("Work"), QStringLiteral("   Inbox"),
                                                    QStringLiteral("      Sub"), QStringLiteral("   Archive")}));
    // The account heading takes row 0 and Inbox row 1, so Sub is at row 2. The heading carries no
    // id and cannot be mistaken for a folder.
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.currentData().toLongLong(), sub);
    EXPECT_FALSE(combo.itemData(0).isValid());
    // A programmatic fill is no user's choice.
    EXPECT_EQ(changes, 0);
}

TEST_F(FillersDBTest, MailAccountComboSelectsTheAccountOrTheDefault) {
    const qint64 a = AddAccount(QStringLiteral("Alpha"), 1);
    const qint64 b = AddAccount(QStringLiteral("Beta"), 2);
    QComboBox combo;
    FillMailAccountCombo(&combo, b, DB.get());
    EXPECT_FALSE(FillersTestTexts(combo).isEmpty());
    // The account with id 1 must not be offered, though the combo has entries.
    EXPECT_EQ(combo.findData(qint64(1)), -1);
    EXPECT_EQ(combo.currentData().toLongLong(), b);
    // An unknown id is no error: the selection falls back to Alpha, the account with the lower
    // index of the two.
    FillMailAccountCombo(&combo, 424242, DB.get());
    EXPECT_EQ(combo.currentData().toLongLong(), a);
    // With the mail module off, the fill also removes what the earlier calls put in.
    ModuleEnabled[miMail] = false;
    FillMailAccountCombo(&combo, b, DB.get());
    EXPECT_EQ(combo.count(), 0);
}

TEST_F(FillersDBTest, IdentityComboShowsFromTextsAndSelectsTheFirst) {
    const qint64 a = AddAccount(QStringLiteral("Alpha"), 1);
    AddIdentity(a, QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    // Without a user name the entry is just the address in angle brackets, with no leading space.
    AddIdentity(a, QString(), QStringLiteral("bob@example.org"));
    QComboBox combo;
    FillIdentityCombo(&combo, DB.get());
    EXPECT_EQ(FillersTestTexts(combo),
              (QStringList{QStringLiteral("Ann Lee <ann@example.org>"), QStringLiteral("<bob@example.org>")}));
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(FillersDBTest, CalendarComboMakesAnOrdinaryCalendarBesideTheToDoCalendar) {
    // Leaves the to-do calendar added next as the only one. Since that one is not offered, the
    // fill has to create an ordinary calendar, and the row count rises from 1 to at least 2.
    Exec(QStringLiteral("delete from Calendars"));
    AddCalendar(QStringLiteral("To-dos"), 2);
    TCalendarList calendars(*DB);
    QComboBox combo;
    FillCalendarCombo(&calendars, &combo, 0, false);
    EXPECT_GE(Calendars(), 2);
    ASSERT_GE(combo.count(), 2);
    EXPECT_FALSE(combo.itemData(0).isValid()); // the account heading
    // Row 0 is the account heading, so the first calendar that can be selected is row 1.
    EXPECT_EQ(combo.currentIndex(), 1);
    // The calendar object is stored under a role of its own, beside the id in the normal item
    // data.
    EXPECT_NE(combo.itemData(1, ComboObjectRole).value<TCalendar*>(), nullptr);
    EXPECT_FALSE(FillersTestTexts(combo).contains(QStringLiteral("To-dos")));
}

TEST_F(FillersDBTest, ReadOnlyCalendarOnlyWhenSelectedOrAll) {
    const qint64 plain = AddCalendar(QStringLiteral("Home"), 0);
    const qint64 locked = AddCalendar(QStringLiteral("Locked"), -1);
    TCalendarList calendars(*DB);
    QComboBox combo;
    // The third argument is the id to select and the last one asks for all calendars. The
    // read-only one is missing here, appears when it is the selected one, and appears again when
    // all are asked for.
    FillCalendarCombo(&calendars, &combo, qint32(plain), false);
    EXPECT_EQ(combo.findData(locked), -1);
    EXPECT_EQ(combo.currentData().toLongLong(), plain);
    FillCalendarCombo(&calendars, &combo, qint32(locked), false);
    EXPECT_EQ(combo.currentData().toLongLong(), locked);
    FillCalendarCombo(&calendars, &combo, qint32(plain), true);
    EXPECT_GE(combo.findData(locked), 0);
    // A null list is accepted and leaves the combo disabled.
    FillCalendarCombo(nullptr, &combo, 0, false);
    EXPECT_FALSE(combo.isEnabled());
}

TEST_F(FillersDBTest, NoteTreeComboHidesPrivateNotebooksWhenNotesHideThem) {
    // Stored with both access columns 0, unlike the lists and calendars of the other tests that
    // use -1. This makes the notebook private as well as not writable.
    const qint32 privateTree = qint32(NewItemID(itNoteTree));
    Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, 0, 0, 'Diary')")
             .arg(privateTree));
    TNoteTreeInfoList trees(*DB);
    QComboBox combo;
    // Read-only for the user, so offered only as the selected one.
    FillNoteTreeCombo(&trees, &combo, Tree);
    EXPECT_FALSE(FillersTestTexts(combo).contains(QStringLiteral("Diary")));
    EXPECT_EQ(combo.currentData().toLongLong(), Tree);
    FillNoteTreeCombo(&trees, &combo, privateTree);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Diary"));
    // The flag outweighs the selection: the same call that offered the notebook above now leaves
    // it out.
    HidePrivateInModule[miNotes] = true;
    FillNoteTreeCombo(&trees, &combo, privateTree);
    EXPECT_FALSE(FillersTestTexts(combo).contains(QStringLiteral("Diary")));
    // Shows that only the private notebook went away and the combo was not simply left empty.
    EXPECT_TRUE(FillersTestTexts(combo).contains(QStringLiteral("Work")));
}

TEST_F(FillersDBTest, ToDoListComboSkipsReadOnlyListsUnlessChosenOrAll) {
    // The two lists differ only in WriteAccess, -1 against 0, and the 0 is what makes the second
    // one read-only.
    const qint32 mine = qint32(NewItemID(itToDoList));
    const qint32 locked = qint32(NewItemID(itToDoList));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (%1, 1, -1, -1, 'Mine')")
             .arg(mine));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (%1, 1, -1, 0, 'Locked')")
             .arg(locked));
    TToDoListInfoList lists(*DB);
    QComboBox combo;
    FillToDoListCombo(&lists, &combo, mine, false);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mine"));
    EXPECT_EQ(combo.findText(QStringLiteral("Locked")), -1);
    // Choosing the read-only list is enough to have it offered, so an item already in such a list
    // can still show where it belongs.
    FillToDoListCombo(&lists, &combo, locked, false);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Locked"));
    FillToDoListCombo(&lists, &combo, mine, true);
    EXPECT_GE(combo.findText(QStringLiteral("Locked")), 0);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mine"));
}

TEST_F(FillersDBTest, FieldsMenuDisablesTheLastVisibleColumn) {
    FillersTestView view(*DB);
    TFieldList& fields = view.Fields();
    // Removes any fields the view came with, so the menu positions checked below depend on the
    // three added here.
    fields.Clear();
    for (int id : {1, 2, 3}) {
        TField* f = fields.AddNew();
        f->SetidField(id);
        f->SetName(QStringLiteral("F%1").arg(id));
        // Only the second field is visible, which makes it the last column that could be hidden.
        f->SetVisible(id == 2);
    }
    QMenu menu;
    // Stands for an entry left from an earlier fill. Entries before the separator are replaced,
    // while the separator and what follows it are kept.
    menu.addAction(QStringLiteral("old"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Columns..."));
    QAction* clicked = nullptr;
    FillFieldsPopupMenu(&menu, [&](QAction* a) { clicked = a; }, fields);
    const QList<QAction*> items = menu.actions();
    // Three fields, the separator and the kept last action make five; the old entry is gone.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), QStringLiteral("F1"));
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    // Checked but disabled, so the user cannot switch off the only visible column. The hidden ones
    // stay enabled.
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());
    // The tag is the field's position in the list, 2, and not its id, which is 3.
    EXPECT_EQ(MenuItemData(items[2]).Tag, 2);
    EXPECT_TRUE(items[3]->isSeparator());
    items[2]->trigger();
    EXPECT_EQ(clicked, items[2]);
    // Filling again replaces the field entries only.
    fields.Get(0)->SetVisible(true);
    FillFieldsMenu(&menu, nullptr, fields);
    EXPECT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
}

} // namespace

TEST(Fillers, ModuleComboAndMenuListSwitchedOnModules) {
    SetLangTexts({{582, QStringLiteral("All modules")}, {121, QStringLiteral("Calendar")},
                  {122, QStringLiteral("Tasks")},      {123, QStringLiteral("Notes")},
                  {124, QStringLiteral("Contacts")},   {127, QStringLiteral("Mail")},
                  {128, QStringLiteral("Passwords")}});
    // This test has no fixture to reset the global switch, so it turns Notes on again itself at
    // the end.
    ModuleEnabled[miNotes] = false;
    QComboBox combo;
    FillModuleCombo(&combo);
    EXPECT_EQ(FillersTestTexts(combo),
              (QStringList{QStringLiteral("All modules"), QStringLiteral("Calendar"), QStringLiteral("Tasks"),
                           QStringLiteral("Contacts"), QStringLiteral("Mail"), QStringLiteral("Passwords")}));
    EXPECT_EQ(combo.currentIndex(), 0);
    // The item data is the module's number and not its row: Contacts stands in row 3 because Notes
    // is missing, but still carries 4.
    EXPECT_EQ(combo.itemData(3).toInt(), 4);
    // A second fill must keep the user's choice instead of going back to the first row.
    combo.setCurrentIndex(2);
    FillModuleCombo(&combo);
    EXPECT_EQ(combo.currentIndex(), 2);
    QMenu menu;
    menu.addAction(QStringLiteral("stale"));
    int picked = -1;
    FillModuleFilterMenu(&menu, [&](QAction* a) { picked = int(MenuItemData(a).Tag); });
    // Six entries, not seven: the stale one was removed. They stand in the same order as in the
    // combo, so position 4 is Mail.
    ASSERT_EQ(menu.actions().size(), 6);
    EXPECT_TRUE(menu.actions()[0]->isCheckable());
    menu.actions()[4]->trigger();
    EXPECT_EQ(picked, miMail);
    ModuleEnabled[miNotes] = true;
    ClearLangTexts();
}

TEST(Fillers, ComboValuesCarryCurrentInTheLastItemWhenMissing) {
    QComboBox combo;
    FillComboValues(&combo, {1, 5, 10}, 5, false);
    // Three values and one extra item at the end. Since 5 is among the values, it is selected at
    // row 1 and the extra item carries no data.
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_FALSE(combo.itemData(3).isValid());
    FillComboValues(&combo, {1, 5, 10}, 7, false);
    // 7 is not among the values, so the last item takes it as its data and is selected. No row is
    // inserted for it.
    EXPECT_EQ(combo.currentIndex(), 3);
    EXPECT_EQ(combo.currentData().toInt(), 7);
    // With the last argument true, a single value makes six items instead of two, and the
    // selection is at row 4, just before the last item.
    FillComboValues(&combo, {20}, 20, true);
    EXPECT_EQ(combo.count(), 6);
    EXPECT_EQ(combo.currentIndex(), 4);
}

TEST(Fillers, ReminderComboSelectsStandardOrAddsTheReminder) {
    SetLangTexts({{899, QStringLiteral("None")}, {1437, QStringLiteral("Custom...")}});
    QComboBox combo;
    // With no reminder set, the first entry is selected. The 26 entries include that one and the
    // custom one at the end.
    FillReminderCombo(&combo, 0, 0, false);
    EXPECT_EQ(combo.count(), 26);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemText(25), QStringLiteral("Custom..."));
    // 15 minutes before: the standard entry.
    FillReminderCombo(&combo, 45000.5, 15.0 / 1440, false);
    EXPECT_EQ(combo.count(), 26);
    // Reminders are passed in days and stored in seconds: 15 / 1440 of a day is 15 minutes, or 900
    // seconds.
    EXPECT_EQ(combo.currentData().toInt(), 900);
    // 20 minutes: its own entry before the custom one.
    FillReminderCombo(&combo, 45000.5, 20.0 / 1440, false);
    EXPECT_EQ(combo.count(), 27);
    // The added entry takes row 25 and pushes the custom one to 26. Its data is 20 * 60 = 1200
    // seconds.
    EXPECT_EQ(combo.currentIndex(), 25);
    EXPECT_EQ(combo.currentData().toLongLong(), 1200);
    EXPECT_EQ(combo.itemText(26), QStringLiteral("Custom..."));
    // An absolute reminder time (seconds ending in 1) shows as a date and time.
    const TDateTime absolute = 45000.5 + 1.0 / 86400;
    FillReminderCombo(&combo, absolute, 0.25, false);
    // The extra second is only a marker, so it is cut off before the time is shown: 12:00:01
    // appears as 12:00:00.
    EXPECT_EQ(combo.currentText(), DateTimeToStr(TruncToTenSeconds(absolute)));
    // The entry still carries the offset and not the absolute time: 0.25 of a day is 21600
    // seconds.
    EXPECT_EQ(combo.currentData().toLongLong(), 21600);
    // All day: the seven offsets.
    FillReminderCombo(&combo, 0, 0, true);
    // Seven offsets plus the first and the custom entry make nine, so the entry added by the
    // previous fill is gone as well.
    EXPECT_EQ(combo.count(), 9);
    // Positive values lie before the start, so -36000 seconds is ten hours after it.
    EXPECT_EQ(combo.itemData(2).toInt(), -36000);
    ClearLangTexts();
}
