// The contacts window over an embedded database: the groups tree, the
// filter test as a table, loading with its re-entrance and selection
// rules, the module slots, the avatars, the quick find and the count
// display, and the East Asian name helpers.
#include "modules/contacts/ContactsForm.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "testing/TestSupport.h"

#include "core/items/Calendar.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/ContactNames.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/items/MemoryStream.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/UIValues.h"
#include "core/items/View.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/tests/ContactsSelection.h"
#include "modules/contacts/tests/RecordingLinksPanel.h"
#include "core/db/SQLLog.h"
#include "modules/frames/RemBeforeDlg.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ContactsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <cmath>
#include <QHeaderView>
#include <QTextEdit>
#include <QUrl>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QContextMenuEvent>
#include <QToolBar>
#include <QToolButton>
#include <QPainter>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include "modules/contacts/ContEditGrid.h"
#include "testing/MailAccountsShellFake.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"
#include <QTableWidgetItem>
#include <QDateEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <gtest/gtest.h>
#include <tuple>
#include <atomic>
#include <memory>

namespace {

// The window under test lives in Form and works on the embedded database behind DB. Open shows it
// and waits for its refresh, Focus moves the tree without the delayed reload that follows a user's
// click, and Listed, TopTexts and Children read the models instead of painted widgets. Several
// flags of TContactsForm and the Settings values are static and outlive a test, so SetUp gives
// them known values and TearDown puts them back.
class ContactsFormTest : public vexauitest::FormsDBTest {
protected:
    // The mail accounts as the module asks them.
    vexatest::TMailAccountsShellFake MailAccountsShell;
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{207, QStringLiteral("Collected")}, {237, QStringLiteral("My contacts")},
                      {244, QStringLiteral("Items: %d")}, {996, QStringLiteral("Favorite|Favorites")},
                      {1725, QStringLiteral("Selected")}, {3970, QStringLiteral("New group")},
                      {8840, QStringLiteral("None for %s")}, {8841, QStringLiteral("Not found")},
                      {8842, QStringLiteral("Found: %d")}, {209, QStringLiteral("Search in")},
                      {208, QStringLiteral("All fields")}});
        Settings::Contacts::QuickAdd = true;
        Settings::Contacts::ShowFav = true;
        Settings::Contacts::ShowCount = true;
        Settings::Contacts::FindField = 0;
        Settings::Contacts::VerticalSplit2 = 0;
        HidePrivateInModule[miContacts] = false;
        ModuleEnabled[miMail] = true;
        // With the three flags up a new window takes fields, contacts and groups as unread. A test
        // that lowered one would otherwise leave the next window with nothing to refresh.
        TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
        MailAccounts.clear();
        // A refused write would open a message box: the tests see its text.
        Boxes = std::make_unique<TErrorBoxes>(Errors, 80);
        // An id that is not in MailAccounts gives an empty name, which stands for a mail account
        // that was deleted. Test bodies fill the table before they open the window.
        MailAccountsShell.AccountName = [this](qint64 id) { return MailAccounts.value(id); };
    }
    void TearDown() override {
        // The order matters: the window goes first, then the refresh threads that may still read
        // for it, then the undo stack that refers to the database, and the base class last with
        // the database itself.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        // The unit-wide undo stack refers to this test's database.
        TContactsForm::ContactsUndoStack.reset();
        // A refused write anywhere in a test ends up here as a failure. A test that provokes an
        // error on purpose has to check Errors and clear it before it ends.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        SetShellTickSource({});
        HidePrivateInModule[miContacts] = false;
        for (auto* s : {&Settings::Contacts::QuickAdd, &Settings::Contacts::ShowFav, &Settings::Contacts::ShowCount,
                        &Settings::Contacts::HideGroups})
            s->Reset();
        Settings::Contacts::FindField.Reset();
        Settings::Contacts::VerticalSplit2.Reset();
        Settings::Contacts::MainToolbarOrder = QString();
        UIValues::SearchHistory::ContFind = QStringList();
        TContactsForm::QuickFilterPhones = TContactsForm::QuickFilterEmails = false;
        TContactsForm::QuickFilterAddresses = TContactsForm::QuickFilterAttachments = false;
        FormsDBTest::TearDown();
    }

    // Stores one contact through the item model and returns its id. Fields 1 and 2 take the first
    // and the last name. For a collected address the mark is also written by SQL after the store,
    // because the id the statement needs exists by then.
    qint64 NewContact(const QString& first, const QString& last = QString(), qint32 account = 1, bool favorite = false,
                      bool collected = false) {
        TContactList list(*DB, false, collected);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        if (!last.isEmpty()) c->SetFieldByID(2, last);
        c->SetidAccount(account);
        if (favorite) c->SetFavorite(true);
        c->Store(false);
        if (collected)
            Exec(QStringLiteral("update ContactEditView set CollAdr=1 where idContact=%1").arg(c->idItem()));
        return c->idItem();
    }
    // Members are given as contact ids and joined before the store, so group and memberships are
    // written together. A hidden group gets its ReadAccess of 0 by SQL afterwards, past the rules
    // of the item model.
    qint64 NewGroup(const QString& name, const QList<qint64>& members, qint32 account = 1, qint64 parent = 0,
                    bool hidden = false, bool collected = false) {
        TContactList list(*DB, true, collected);
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, name);
        g->SetidAccount(account);
        if (parent) g->SetidParent(parent);
        for (qint64 m : members) g->AddContact(QString::number(m));
        list.Store(false);
        if (hidden) Exec(QStringLiteral("update Groups set ReadAccess=0 where idContact=%1").arg(g->idItem()));
        return g->idItem();
    }
    // The name is put between quotes in the statement as it stands, so it must not contain an
    // apostrophe.
    void NewAccount(qint32 id, const QString& name) {
        Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) values (%1, '%2', current_timestamp)")
                 .arg(id)
                 .arg(name));
    }
    // Gives an account a synchronisation profile for the current database user, whose id the inner
    // select looks up. The item types decide whether the contacts window shows an account that has
    // no contacts of its own: the tree test gives one account the value 1 and another the value 2.
    void NewProfile(qint32 account, int syncType, int itemTypes) {
        Exec(QStringLiteral("insert into Threads (idUser, idThread, LastChanged, SyncType, Name, ItemTypes) values "
                            "((select idUser from Users where Name=current_user), %1, current_timestamp, %2, 'p', %3)")
                 .arg(account)
                 .arg(syncType)
                 .arg(itemTypes));
    }
    // Runs the event loop while it waits, so timers, posted messages and repaints go on meanwhile
    // and can change what the next line finds. It returns false when the time is up; callers
    // assert on it instead of sleeping.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
        return vexatest::ProcessUntil(condition, ms);
    }
    // Opens the window as the first show does: the refresh of what changed
    // fills the lists.
    void Open(int expected, QSize size = QSize(1000, 700)) {
        Form = std::make_unique<TContactsForm>();
        Form->resize(size);
        Form->UpdateData();
        Form->show();
        // For a positive count the wait ends when the list has that many rows and the refresh has
        // lowered ContactsChanged. With 0 the condition may hold at the first look, so Open(0)
        // does not promise that the refresh is over. A failed assertion leaves Open alone, not the
        // test that called it.
        ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == expected && (expected == 0 || !TContactsForm::ContactsChanged); }))
            << Form->GetListContactCount() << " " << Listed().join(u',').toStdString() << " "
            << TopTexts().join(u'|').toStdString();
    }
    QStringList TopTexts() const {
        QStringList texts;
        QAbstractItemModel* model = Form->GroupsVT->model();
        for (int r = 0; r < model->rowCount(); ++r) texts << model->index(r, 0).data().toString();
        return texts;
    }
    QStringList Children(int row) const {
        QStringList texts;
        QAbstractItemModel* model = Form->GroupsVT->model();
        // The row has to exist. An invalid index stands for the root of a Qt model, so a row past
        // the end would give the top entries again instead of an empty list.
        const QModelIndex parent = model->index(row, 0);
        for (int r = 0; r < model->rowCount(parent); ++r) texts << model->index(r, 0, parent).data().toString();
        return texts;
    }
    QStringList Listed() const {
        QStringList names;
        // Rows with a mark, such as the quick-add row, are not contacts and are passed over. The
        // names are sorted before they are returned, so this tells what is listed but not in which
        // order; tests of the order walk the model themselves.
        for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
            if (Form->FContactsModel->MarkAt(r) == 0) names << Form->FContactsModel->ContactAt(r)->GetFieldByID(1);
        names.sort();
        return names;
    }
    // Moving the focus starts the timer for a delayed reload. It is stopped here so that the list
    // changes when the test calls LoadContacts and not at some later moment inside a wait.
    void Focus(const QModelIndex& node) {
        Form->GroupsVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
        Form->ShowContactsTimer->stop();
    }
    QModelIndex GroupNode(const QString& name) const {
        QAbstractItemModel* model = Form->GroupsVT->model();
        // Searches the whole tree for the exact text and stops at the first hit, so a name must be
        // unique in the tree for this to find the node meant. Without a hit the index is invalid,
        // and callers that rely on it assert that first.
        const QModelIndexList hits =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    }

    std::unique_ptr<TContactsForm> Form;
    QHash<qint64, QString> MailAccounts;
    QStringList Errors;
    // Puts the text of error boxes into Errors. Declared after Errors, so it is destroyed before
    // the list it was given.
    std::unique_ptr<TErrorBoxes> Boxes;
};

TEST_F(ContactsFormTest, changeFlagsAreSetAtCreationAndTheDefaultToolbarLayoutApplies) {
    // Lowered first, so that the checks below can succeed through the creation of the window
    // alone.
    TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = false;
    Form = std::make_unique<TContactsForm>();
    EXPECT_TRUE(TContactsForm::FieldsChanged);
    EXPECT_TRUE(TContactsForm::ContactsChanged);
    EXPECT_TRUE(TContactsForm::GroupsChanged);
    // The default layout: the add button, then the filter button.
    const QString layout = GetToolbarLayout(Form->TopTB, false);
    // Compares the places of two item numbers in the layout text: the smaller place is further
    // left on the toolbar. The second window is built after the stored order is set and has to
    // show the two the other way round.
    EXPECT_LT(layout.indexOf(QStringLiteral("-228")), layout.indexOf(QStringLiteral("-1924"))) << layout.toStdString();
    // A stored layout is applied.
    Settings::Contacts::MainToolbarOrder = QStringLiteral("-1924,-228");
    Form = std::make_unique<TContactsForm>();
    const QString stored = GetToolbarLayout(Form->TopTB, false);
    EXPECT_GT(stored.indexOf(QStringLiteral("-228")), stored.indexOf(QStringLiteral("-1924"))) << stored.toStdString();
    // Two windows have been created by now and one alert is registered on the connection; the
    // third window below must leave it at one as well.
    EXPECT_EQ(Main->AlertCount(), 1);
    // A second window registers nothing more on the connection.
    auto second = std::make_unique<TContactsForm>();
    EXPECT_EQ(Main->AlertCount(), 1);
}

TEST_F(ContactsFormTest, groupsTreeShowsFavouritesAccountsGroupsCollectedAndTheNewGroupRowLast) {
    // The accounts cover the ways into the tree. Cloud has a profile with item type 1 and no
    // contacts, "Only contacts" has a contact and no profile, and both are shown. "Nothing" has
    // neither, and "Notes only" has a profile with item type 2; both stay out.
    NewAccount(2, QStringLiteral("Cloud"));
    NewProfile(2, 23, 1);
    NewAccount(3, QStringLiteral("Only contacts"));
    NewAccount(4, QStringLiteral("Nothing"));
    NewAccount(5, QStringLiteral("Notes only"));
    NewProfile(5, 23, 2);
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"), QString(), 3);
    NewContact(QStringLiteral("zed@example.org"), QString(), 1, false, true);
    // A private group is hidden; a group whose parent is not shown goes
    // under its account (the database keeps a private group's children
    // private, so the missing parent stands for it).
    const qint64 secret = NewGroup(QStringLiteral("Secret"), {}, 1, 0, true);
    const qint64 child = NewGroup(QStringLiteral("Child"), {ann});
    Exec(QStringLiteral("update Groups set idParent=987654 where idContact=%1").arg(child));
    NewGroup(QStringLiteral("Work"), {ann});
    // A group of collected addresses names its mail account through idParent. This one points to
    // 77, which MailAccounts knows as "Mail box", so the tree is expected to show that name in
    // place of the stored "g". The next group has no known account and is left out.
    const qint64 collGroup = NewGroup(QStringLiteral("g"), {}, 1, 0, false, true);
    Exec(QStringLiteral("update GroupEditView set idParent=77 where idContact=%1").arg(collGroup));
    NewGroup(QStringLiteral("gone"), {}, 1, 0, false, true);
    MailAccounts.insert(77, QStringLiteral("Mail box"));
    HidePrivateInModule[miContacts] = true;
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select ReadAccess from Groups where idContact=:P0"), secret), 0);
    // One contact is listed although three were made: Bob belongs to account 3, the third is a
    // collected address, and the window starts on account 1.
    Open(1);
    EXPECT_EQ(TopTexts(), (QStringList{QStringLiteral("Favorites"), QStringLiteral("My contacts"), QStringLiteral("Cloud"),
                                       QStringLiteral("Only contacts"), QStringLiteral("Collected"),
                                       QStringLiteral(" +  New group")}));
    // The private parent is hidden: its child goes under the account.
    QStringList accountGroups = Children(1);
    accountGroups.sort();
    EXPECT_EQ(accountGroups, (QStringList{QStringLiteral("Child"), QStringLiteral("Work")})) << accountGroups.join(u',').toStdString();
    // The collected group of a deleted mail account is left out.
    EXPECT_EQ(Children(4), QStringList{QStringLiteral("Mail box")});
    EXPECT_EQ(NodeMark(Form->GroupsVT->model()->index(5, 0)), nmGrNewGroup);
    EXPECT_EQ(NodeMark(Form->GroupsVT->model()->index(0, 0)), nmGrFavorites);
    // Counts: the account's contacts, none shown for 0, none with ShowCount off.
    EXPECT_EQ(Form->GroupsVTCountText(Form->GroupsVT->model()->index(1, 0)), QStringLiteral("1"));
    EXPECT_EQ(Form->GroupsVTCountText(Form->GroupsVT->model()->index(0, 0)), QString());
    // The count 0 is known and kept under the favourites' key, yet its text is empty. A missing
    // key would give the -1 passed as default, which tells "not read" from "none".
    EXPECT_EQ(Form->FItemCounts.value(QStringLiteral("-200"), -1), 0);
    EXPECT_EQ(Form->FItemCounts.value(QStringLiteral("1"), -1), 1);
    EXPECT_EQ(Form->GroupsVTCountText(Form->GroupsVT->model()->index(4, 0)), QStringLiteral("1"));
    EXPECT_TRUE(Form->FItemCounts.contains(QStringLiteral("0")));
    Settings::Contacts::ShowCount = false;
    EXPECT_EQ(Form->GroupsVTCountText(Form->GroupsVT->model()->index(1, 0)), QString());
    // The focus fell on account 1.
    EXPECT_EQ(Form->GroupsVT->currentIndex().row(), 1);
    EXPECT_EQ(Form->GetSelectedidAccount(), 1);

    // Favourites off, mail off: neither entry.
    Settings::Contacts::ShowFav = false;
    ModuleEnabled[miMail] = false;
    // Reads the tree again with the two settings changed. The favourites and the collected
    // addresses go, and the row for a new group stays last.
    Form->LoadGroups();
    EXPECT_EQ(TopTexts(), (QStringList{QStringLiteral("My contacts"), QStringLiteral("Cloud"),
                                       QStringLiteral("Only contacts"), QStringLiteral(" +  New group")}));
}

// The groups tree paints without asking the database for its counts; the
// counts of the shown nodes are read just after and painted then.
TEST_F(ContactsFormTest, groupCountsAreReadAfterThePaintNotInIt) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"), QString(), 1, true);
    NewContact(QStringLiteral("zed@example.org"), QString(), 1, false, true);
    Open(2);
    QAbstractItemModel* model = Form->GroupsVT->model();
    ASSERT_EQ(NodeMark(model->index(0, 0)), nmGrFavorites);
    // Lets the work left over from opening finish, so that a late count cannot fill the table
    // again after it is cleared.
    QCoreApplication::processEvents();
    Form->FItemCounts.clear();
    // A repaint runs before it returns. Had painting asked the database, the counts would already
    // be in FItemCounts when the next line looks.
    Form->GroupsVT->viewport()->repaint();
    EXPECT_TRUE(Form->FItemCounts.isEmpty());
    // With true as second argument the text comes from the known counts alone and is empty while
    // there is none. Without it the count is read on the spot, as other tests in this file rely
    // on.
    EXPECT_EQ(Form->GroupsVTCountText(model->index(1, 0), true), QString());
    ASSERT_TRUE(WaitFor([&] { return Form->FItemCounts.contains(QStringLiteral("1")); }));
    struct TCase {
        const char* key;
        int count;
    };
    // Keys -200, 1 and 0 stand for the favourites, account 1 and the collected addresses. Bob is
    // the one favourite, Ann and Bob make 2 in the account, and zed is the one collected address.
    for (const TCase& c : {TCase{"-200", 1}, TCase{"1", 2}, TCase{"0", 1}})
        EXPECT_EQ(Form->FItemCounts.value(QLatin1String(c.key), -1), c.count) << c.key;
    EXPECT_EQ(Form->GroupsVTCountText(model->index(1, 0), true), QStringLiteral("2"));
    EXPECT_EQ(Form->GroupsVTCountText(model->index(0, 0), true), QStringLiteral("1"));
}

// The refresh of a list of the window run to its end without the window
// hearing of it; its result until the window merges.
TVexaItemList* ContactsFormTestRefreshed(TContactList& List) {
    // No window is named as receiver, so nothing is merged behind the test's back. The result
    // stays with the refresh until the test calls the window's merge.
    ModuleRefresh::StartRefreshThread(List, nullptr);
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    // Null comes back when the time runs out and also when the refresh read no item, as after a
    // deletion. Callers that expect items assert on the pointer; the one that deletes ignores it.
    if (!vexatest::ProcessUntil([&] { return ModuleRefresh::GetRefreshResult(List, result, deleted); }, 20000))
        return nullptr;
    return result;
}

// Every text the details pane shows: the card's caption and the field grid's cells.
QString ContFormTestPaneText(TContactsForm& Form) {
    QStringList texts{Form.FContNewNameLblText};
    // The grid may not exist yet, which ends the loop at once, and a cell without an item adds
    // nothing. The bars keep neighbouring texts apart.
    for (int r = 0; Form.AllSG && r < Form.AllSG->rowCount(); ++r)
        for (int c = 0; c < Form.AllSG->columnCount(); ++c)
            if (const QTableWidgetItem* item = Form.AllSG->item(r, c)) texts << item->text();
    return texts.join(u'|');
}

TEST_F(ContactsFormTest, thePaneFollowsAnEditOfTheShownContact) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    Form->ContactsVT->selectionModel()->setCurrentIndex(Form->FContactsModel->index(Form->FContactsModel->RowOfID(ann), 0),
                                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Choosing the row started a timer that fills the pane. Once it has run out, ShowContact is
    // called directly so that the pane is filled before the text is read.
    ASSERT_TRUE(WaitFor([&] { return !Form->ShowContactTimer->isActive(); }));
    Form->ShowContact(true);
    ASSERT_TRUE(ContFormTestPaneText(*Form).contains(QStringLiteral("Ann"))) << ContFormTestPaneText(*Form).toStdString();
    // The editor stores through a list of its own; the window hears of it by its refresh.
    {
        TContactList list(*DB);
        list.Load(QString::number(ann));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(1, QStringLiteral("Annabel"));
        list.Store(false);
    }
    // The list hears of it by rows: no reset, the selection stays where it was.
    int resets = 0;
    // Counts full resets of the list model. A reset would drop selection and scroll position, so a
    // merge of one changed contact has to get by without one. The connection is cut below, before
    // anything else can reset the model.
    const QMetaObject::Connection counting =
        QObject::connect(Form->FContactsModel, &QAbstractItemModel::modelReset, [&] { ++resets; });
    TContactList& contacts = Form->FContView->Contacts();
    ASSERT_TRUE(ContactsFormTestRefreshed(contacts));
    // The refresh has ended and its result waits. Calling the handler directly merges it now,
    // where a running window would get a posted notice.
    Form->WMSyncFinished();
    ASSERT_TRUE(WaitFor([&] { return !Form->ShowContactTimer->isActive(); }));
    QObject::disconnect(counting);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(ContFormTestPaneText(*Form).contains(QStringLiteral("Annabel"))) << ContFormTestPaneText(*Form).toStdString();
    const int row = Form->FContactsModel->RowOfID(ann);
    ASSERT_GE(row, 0);
    QStringList cells;
    for (int c = 0; c < Form->FContactsModel->columnCount(); ++c)
        cells << Form->FContactsModel->index(row, c).data().toString();
    EXPECT_TRUE(cells.join(u'|').contains(QStringLiteral("Annabel"))) << cells.join(u'|').toStdString();
    // The current row is compared with the row that holds the contact after the merge, since a new
    // name may move it.
    EXPECT_EQ(Form->ContactsVT->selectionModel()->currentIndex().row(), row);
}

TEST_F(ContactsFormTest, theFirstReadingOfTheContactsKeepsTheContactsReadAndLaterOnesMergeIntoTheListed) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    NewContact(QStringLiteral("Bob"));
    Form = std::make_unique<TContactsForm>();
    Form->resize(1000, 700);
    Form->UpdateData();
    TContactList& contacts = Form->FContView->Contacts();
    // UpdateData alone does not read the contacts. The list is still empty, which makes the next
    // merge a first reading.
    ASSERT_TRUE(contacts.IsEmpty());
    TVexaItemList* read = ContactsFormTestRefreshed(contacts);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Count(), 2);
    // The addresses of the items the thread read. After the merge the same addresses must be in
    // the window's list, which shows that the items were handed over and not copied.
    const QSet<TVexaItem*> readItems{read->Get(0), read->Get(1)};
    ASSERT_TRUE(Form->MergeContactResult(contacts));
    // The contacts the thread read are the list's now, not copies of them.
    ASSERT_EQ(contacts.Count(), 2);
    for (qsizetype i = 0; i < contacts.Count(); ++i) {
        EXPECT_TRUE(readItems.contains(contacts.Get(i)));
        // Items handed over have to refer to their new list and its connection, not to those of
        // the thread that read them.
        EXPECT_EQ(&contacts.Get(i)->GetList(), &contacts);
        EXPECT_EQ(&contacts.Get(i)->DB(), &contacts.DB());
    }
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    TContact* ann = nullptr;
    for (qsizetype i = 0; i < contacts.Count(); ++i)
        if (contacts.Get(i)->GetFieldByID(1) == u"Ann") ann = contacts.Get(i);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->GetFieldByID(2), QStringLiteral("Lee"));
    // A later refresh copies into the listed contacts: they stay the same objects.
    const QSet<TVexaItem*> listed{contacts.Get(0), contacts.Get(1)};
    NewContact(QStringLiteral("Cy"));
    TVexaItemList* later = ContactsFormTestRefreshed(contacts);
    ASSERT_TRUE(later);
    // A later refresh brings what is new since the last one, here Cy alone, and not the three
    // contacts there are.
    ASSERT_EQ(later->Count(), 1);
    TVexaItem* readCy = later->Get(0);
    ASSERT_TRUE(Form->MergeContactResult(contacts));
    ASSERT_EQ(contacts.Count(), 3);
    for (qsizetype i = 0; i < contacts.Count(); ++i) {
        // The item read for Cy must not be in the list itself: a later merge copies. The pointer
        // is used for its address only, as the item may be gone after the merge.
        EXPECT_NE(contacts.Get(i), readCy);
        if (contacts.Get(i)->GetFieldByID(1) != u"Cy") EXPECT_TRUE(listed.contains(contacts.Get(i)));
    }
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")}));
}

// The merge names each contact's groups from the group tree the window read,
// with groups or without: no group is read again on the user-interface
// thread.
TEST_F(ContactsFormTest, theMergeNamesTheGroupsFromTheReadGroupTreeEvenWhenItHoldsNone) {
    struct TCase {
        bool WithGroup;
        const char* AnnsGroups;
    };
    // In this order: the group joins for the second case.
    const TCase cases[] = {{false, ""}, {true, "Work"}};
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.WithGroup ? "a group" : "no group");
        if (c.WithGroup) {
            // The group's notice lands before the window reads its tree.
            TContactsForm::GroupsChanged = false;
            NewGroup(QStringLiteral("Work"), {ann});
            ASSERT_TRUE(WaitFor([] { return TContactsForm::GroupsChanged; }));
        }
        Form = std::make_unique<TContactsForm>();
        Form->resize(1000, 700);
        Form->UpdateData();
        TContactList& contacts = Form->FContView->Contacts();
        ASSERT_TRUE(ContactsFormTestRefreshed(contacts));
        // Atomic because the hook can be called from refresh threads too. Only statements on the
        // user-interface thread count; the threads may read groups as they like.
        std::atomic<int> groupReads{0};
        SetSQLStepHookForTesting([&](const QString& line) {
            if (QThread::currentThread() == qApp->thread() &&
                line.contains(QStringLiteral("GroupFullView"), Qt::CaseInsensitive))
                ++groupReads;
        });
        const bool merged = Form->MergeContactResult(contacts);
        // Taken away before the assertions, since a failed one leaves the function and the hook
        // would still refer to the local counter.
        SetSQLStepHookForTesting({});
        ASSERT_TRUE(merged);
        EXPECT_EQ(groupReads.load(), 0);
        ASSERT_EQ(contacts.Count(), 2);
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact* contact = contacts.Get(i);
            // Ann's names come from the tree: an empty text in the first round, "Work" in the
            // second. Bob has none in either, which shows that the names go to the right contact.
            EXPECT_EQ(contact->GetGroupNames(),
                      contact->idItem() == ann ? QString::fromLatin1(c.AnnsGroups) : QString())
                << contact->GetFieldByID(1).toStdString();
        }
        // The old window goes before the next round stores its group, so that the notice awaited
        // there meets no window of the round before.
        Form.reset();
    }
    Settings::Contacts::VerticalSplit2.Reset();
}

TEST_F(ContactsFormTest, theFirstShowingCountsTheGroupsOnlyOnceTheContactsAreRead) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"), QString(), 1, true);
    Form = std::make_unique<TContactsForm>();
    Form->resize(1000, 700);
    Form->UpdateData();
    // Counts read while the contacts are still on their way, and after.
    std::atomic<int> early{0}, late{0};
    SetSQLStepHookForTesting([&](const QString& line) {
        if (QThread::currentThread() != qApp->thread() ||
            !line.contains(QStringLiteral("count(idContact)"), Qt::CaseInsensitive))
            return;
        ++(Form->FContView->Contacts().IsEmpty() ? early : late);
    });
    Form->show();
    // The first showing holds the counts back. Painting and the direct call to CountShownGroups
    // below must both leave the table empty while that lasts.
    EXPECT_TRUE(Form->FCountsHeld);
    QAbstractItemModel* model = Form->GroupsVT->model();
    Form->GroupsVT->viewport()->repaint();
    Form->CountShownGroups();
    EXPECT_TRUE(Form->FItemCounts.isEmpty());
    EXPECT_EQ(Form->GroupsVTCountText(model->index(1, 0), true), QString());
    const bool read = WaitFor([&] { return Form->GetListContactCount() == 2 && !TContactsForm::ContactsChanged; });
    const bool counted = read && WaitFor([&] { return Form->FItemCounts.contains(QStringLiteral("1")); });
    SetSQLStepHookForTesting({});
    ASSERT_TRUE(counted);
    EXPECT_FALSE(Form->FCountsHeld);
    EXPECT_EQ(early.load(), 0);
    // One statement for the favourites and one for account 1. There are no collected addresses and
    // no groups here that would add another.
    EXPECT_EQ(late.load(), 2) << "the favourites and the account";
    EXPECT_EQ(Form->GroupsVTCountText(model->index(1, 0), true), QStringLiteral("2"));
    EXPECT_EQ(Form->GroupsVTCountText(model->index(0, 0), true), QStringLiteral("1"));
    // A later showing refreshes listed contacts: the counts are not held.
    Form->hide();
    // The flag asks for a refresh, as a change made while hidden would. The list has contacts this
    // time, so the numbers shown meanwhile are not wrong by much and need no holding.
    TContactsForm::ContactsChanged = true;
    Form->show();
    EXPECT_FALSE(Form->FCountsHeld);
}

TEST_F(ContactsFormTest, theFirstShowingLeavesTheGroupsToTheDataUpdateAndALaterOneRefreshesThem) {
    NewGroup(QStringLiteral("Work"), {NewContact(QStringLiteral("Ann"))});
    // Threads destroyed plus threads alive gives the number ever started. A thread that ends
    // between two readings moves from one part to the other and leaves the sum unchanged.
    const auto started = [] {
        return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
    };
    Form = std::make_unique<TContactsForm>();
    Form->resize(1000, 700);
    const int before = started();
    // As the main window switches: the showing, then the data update.
    Form->show();
    // The groups are unread too, but the showing leaves them to UpdateData, which follows at once.
    // Reading them in a thread as well would do the work twice.
    EXPECT_EQ(started(), before + 1) << "the contacts' refresh only";
    Form->UpdateData();
    EXPECT_FALSE(TContactsForm::GroupsChanged);
    ASSERT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 1 && !TContactsForm::ContactsChanged; }));
    EXPECT_EQ(Children(1), QStringList{QStringLiteral("Work")});
    // A change to the groups while hidden is fetched by the next showing.
    Form->hide();
    TContactsForm::GroupsChanged = true;
    const int again = started();
    Form->show();
    // This time no UpdateData follows, so the showing itself has to start a refresh for the
    // groups. The contacts are unchanged and get no thread.
    EXPECT_EQ(started(), again + 1) << "the groups' refresh";
}

TEST_F(ContactsFormTest, focusFallsBackToTheFocusedSpecialEntryAfterARebuild) {
    NewContact(QStringLiteral("zed@example.org"), QString(), 1, false, true);
    Open(0);
    Focus(Form->FindGroupsRootNode(nmGrCollAdr, 1));
    // Without the remembered id the rebuild has to find the focused entry by its kind. The
    // collected addresses and the favourites are tried in turn, and neither may fall back to the
    // account.
    Form->FGrSelectedID.clear();
    Form->LoadGroups();
    EXPECT_TRUE(Form->IsCollAdrActive());
    EXPECT_EQ(Form->GetSelectedidAccount(), 1);
    Focus(Form->FindGroupsRootNode(nmGrFavorites, 1));
    Form->FGrSelectedID.clear();
    Form->LoadGroups();
    EXPECT_TRUE(Form->IsFavoritesActive());
    EXPECT_EQ(Form->GetSelectedidAccount(), 1);
}

TEST_F(ContactsFormTest, filterTestAcceptsWhatEachFilterAllows) {
    NewAccount(2, QStringLiteral("Other"));
    NewContact(QStringLiteral("x"));
    Open(1);
    TContactList& list = Form->FContView->Contacts();
    // The contacts are added to the window's own list but not stored. The filter test looks at the
    // object it is given, so no reload is needed between the cases.
    const auto make = [&](const QString& first, const QString& last, qint32 account) {
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        c->SetFieldByID(2, last);
        c->SetidAccount(account);
        return c;
    };
    TContact* ann = make(QStringLiteral("Ann"), QStringLiteral("Lee"), 1);
    TContact* bob = make(QStringLiteral("Bob"), QStringLiteral("Stone"), 2);
    bob->SetTags(QStringLiteral("work"));
    ann->SetTags(QStringLiteral("home,work"));
    struct TCase {
        const char* Name;
        std::function<void()> Set;
        TContact* Contact;
        int Account;
        QString Find;
        bool Expected;
    };
    const auto none = [] {};
    // Column filter lines read "field=value". Alone, "1=Ann" hides the contacts with that value;
    // together with "1=~INCLUDE~" it lets through just those. So Ann fails the first form and
    // passes the second, and Bob fails the second. For the tags in field 95 the line "95=~AND~"
    // asks for every listed tag at once: "home,work" passes, "work" alone does not.
    const std::vector<TCase> cases = {
        {"plain", none, ann, 1, {}, true},
        {"account", none, bob, 1, {}, false},
        {"no account test", none, bob, 0, {}, true},
        {"lower case", none, ann, 0, QStringLiteral("le"), true},
        {"or", none, bob, 0, QStringLiteral("ann OR stone"), true},
        {"blank as and", none, bob, 0, QStringLiteral("bob lee"), false},
        {"not", none, bob, 0, QStringLiteral("NOT lee"), true},
        {"one field", [] { Settings::Contacts::FindField = 2; }, ann, 0, QStringLiteral("ann"), false},
        {"one field hit", [] { Settings::Contacts::FindField = 2; }, ann, 0, QStringLiteral("lee"), true},
        {"negative field", [] { Settings::Contacts::FindField = -5; }, ann, 0, QStringLiteral("ann"), false},
        {"phones", [] { TContactsForm::QuickFilterPhones = true; }, ann, 0, {}, false},
        {"emails", [] { TContactsForm::QuickFilterEmails = true; }, ann, 0, {}, false},
        {"addresses", [] { TContactsForm::QuickFilterAddresses = true; }, ann, 0, {}, false},
        {"column excludes", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("1=Ann")}); }, ann, 0, {}, false},
        {"column other value", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("1=Bob")}); }, ann, 0, {}, true},
        {"column includes", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("1=~INCLUDE~"), QStringLiteral("1=Ann")}); }, ann, 0, {}, true},
        {"column includes other", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("1=~INCLUDE~"), QStringLiteral("1=Ann")}); }, bob, 0, {}, false},
        {"empty value excludes", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("16=")}); }, ann, 0, {}, false},
        {"empty value includes", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("16=~INCLUDE~"), QStringLiteral("16=")}); }, ann, 0, {}, true},
        {"bad filter lines skipped", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("junk"), QStringLiteral("x=Ann")}); }, ann, 0, {}, true},
        {"tags all", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("95=~AND~"), QStringLiteral("95=home"), QStringLiteral("95=work")}); }, bob, 0, {}, false},
        {"tags all hit", [&] { Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("95=~AND~"), QStringLiteral("95=home"), QStringLiteral("95=work")}); }, ann, 0, {}, true},
        {"tag filter", [&] { Form->FTagsFiltered = QStringList{QStringLiteral("home")}; }, bob, 0, {}, false},
        {"modified range", [&] { Form->FModiFilterAfter = TDateTime(1); Form->FModiFilterBefore = TDateTime(2); }, ann, 0, {}, false},
        {"one bound filters nothing", [&] { Form->FModiFilterAfter = TDateTime(1); }, ann, 0, {}, true},
        {"private hidden", [&] { HidePrivateInModule[miContacts] = true; ann->SetStatus(isPrivate); }, ann, 0, {}, false},
    };
    for (const TCase& c : cases) {
        // A case changes settings, filters or the contact itself. The lines after the check undo
        // what the cases may have set, so a new case that touches something else has to be undone
        // there too.
        c.Set();
        Form->FFindTextOf = nullptr;
        EXPECT_EQ(Form->ContactPassesFilters(*c.Contact, nullptr, c.Account, c.Find, 0), c.Expected) << c.Name;
        Settings::Contacts::FindField = 0;
        TContactsForm::QuickFilterPhones = TContactsForm::QuickFilterEmails = TContactsForm::QuickFilterAddresses = false;
        Form->FFilters.reset();
        Form->FTagsFiltered.clear();
        Form->FModiFilterAfter = Form->FModiFilterBefore = TDateTime(0);
        HidePrivateInModule[miContacts] = false;
        ann->SetStatus(isPublic);
    }
    // The drop-down's own column is left out of the column test.
    Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("1=Ann")});
    // The same filter made Ann fail in the table. Here the last argument names column 1 itself, so
    // its lines are passed over: a drop-down has to offer the values its own filter hides.
    EXPECT_TRUE(Form->ContactPassesFilters(*ann, nullptr, 0, {}, 1));
}

TEST_F(ContactsFormTest, favouritesOfEveryAccountAndFavouriteCollectedAddressesAreListed) {
    NewAccount(2, QStringLiteral("Other"));
    NewContact(QStringLiteral("Ann"), QString(), 1, true);
    NewContact(QStringLiteral("Bob"), QString(), 2, true);
    NewContact(QStringLiteral("Cid"), QString(), 1, false);
    NewContact(QStringLiteral("col@example.org"), QString(), 1, true, true);
    NewContact(QStringLiteral("off@example.org"), QString(), 1, false, true);
    // Ann and Cid are the contacts of account 1. Bob is in account 2, and the two addresses are
    // collected ones, so none of those three counts here.
    Open(2);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Cid")}));
    Focus(Form->FindGroupsRootNode(nmGrFavorites, 1));
    Form->LoadContacts(QString(), false);
    // A synchronised account's favourite is there too: the entry counts them all.
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("col@example.org")}));
    Focus(Form->FindGroupsRootNode(nmGrCollAdr, 1));
    Form->LoadContacts(QString(), false);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("col@example.org"), QStringLiteral("off@example.org")}));
}

TEST_F(ContactsFormTest, groupMembersAreListedForAFocusedGroup) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    NewGroup(QStringLiteral("Work"), {ann});
    Open(2);
    Focus(GroupNode(QStringLiteral("Work")));
    Form->LoadContacts(QString(), false);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Ann")});
    // The group object and the id are got by separate calls and have to name the same group.
    EXPECT_EQ(Form->GetFocusedGroup()->idItem(), Form->GetFocusedGroupID());
}

TEST_F(ContactsFormTest, aLoadFromInsideAYieldClearsTheListAndTheFillRepeatsOnceWithItsSelection) {
    NewContact(QStringLiteral("first"));
    Open(1);
    TContactList& list = Form->FContView->Contacts();
    // The contacts live in memory only; their ids start at 900000 to keep clear of stored ones.
    // With the stored contact there are 2501, enough for the load to yield more than once.
    for (int i = 0; i < 2500; ++i) {
        TContact* c = list.AddNew();
        c->SetidItem(900000 + i);
        c->SetFieldByID(1, QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')));
        c->SetidAccount(1);
    }
    // Every tick is 300 ms later: each thousandth contact yields.
    quint64 now = 0;
    SetShellTickSource([&now] { return now += 300; });
    bool cleared = false;
    bool fired = false;
    // Runs when the outer load first lets events through. The inner call cannot fill the list
    // while the outer one is at work, so it empties it and leaves its own selection, 900123, for
    // the repeat.
    QTimer::singleShot(0, Form.get(), [&] {
        fired = true;
        Form->LoadContacts(QStringLiteral("900123"), false);
        cleared = Form->GetListContactCount() == 0 && Form->FContactsModel->NodeCount() == 0;
    });
    const int fillsBefore = Form->FFillCount;
    Form->LoadContacts(QStringLiteral("900007"), false);
    SetShellTickSource({});
    EXPECT_TRUE(fired);
    EXPECT_TRUE(cleared);
    // One fill that was overtaken and one repeat. A third would mean that the inner call had
    // filled the list itself or that the repeat was asked for twice.
    EXPECT_EQ(Form->FFillCount - fillsBefore, 2);
    EXPECT_EQ(Form->GetListContactCount(), 2501);
    // The inner call's contact wins over 900007 of the outer call, because it is the later wish.
    EXPECT_EQ(Form->GetFocusedContact()->idItem(), 900123);
    EXPECT_FALSE(Form->FLoading);
}

TEST_F(ContactsFormTest, justCommittedContactWinsAndQuickAddOffLeavesNoQuickAddNode) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    Open(2);
    EXPECT_EQ(Form->FContactsModel->MarkAt(0), nmContQuickAdd);
    EXPECT_EQ(Form->FAddNewModel->NodeCount(), 1);
    // A contact just stored from the quick-add row takes the selection, whatever id the load is
    // given. The mark is used up by that load, as the 0 below shows; otherwise later loads would
    // jump back to it.
    Form->FJustCommitedID = bob;
    Form->LoadContacts(QString::number(ann), false);
    EXPECT_EQ(Form->GetFocusedContact()->idItem(), bob);
    EXPECT_EQ(Form->FJustCommitedID, 0);
    Settings::Contacts::QuickAdd = false;
    Form->LoadContacts(QString(), false);
    // Two contacts and nothing else. Before, the list had a third node, the quick-add copy in row
    // 0, so row numbers shift by one with this setting.
    EXPECT_EQ(Form->FContactsModel->NodeCount(), 2);
    EXPECT_EQ(Form->FContactsModel->MarkAt(0), 0);
    EXPECT_FALSE(Form->ContactsAddNewVT->isVisible());
    // With neither a current row nor a remembered id the load has nothing to restore and takes the
    // first row.
    Form->ContactsVT->selectionModel()->clearCurrentIndex();
    Form->FContView->SetSelectedID(0);
    Form->LoadContacts(QString(), false);
    EXPECT_EQ(Form->ContactsVT->currentIndex().row(), 0);
}

TEST_F(ContactsFormTest, messagesArrivingDuringALoadArePostedOnceWhenItEnds) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    int logs = 0;
    TContactsForm::LoadLogHook = [&logs](const QString& Text) {
        if (Text == u"Loading end") ++logs;
    };
    // Set by hand to what a notice leaves when it arrives while a load is running. The end of the
    // next load has to lower both and post the messages again.
    Form->FSyncAgain = true;
    Form->FAttachAgain = true;
    Form->LoadContacts(QString(), false);
    EXPECT_FALSE(Form->FSyncAgain);
    EXPECT_FALSE(Form->FAttachAgain);
    // The posted 1224 reloads once (a field change reloads whatever the
    // refresh threads found); nothing is posted again after it.
    TContactsForm::FieldsChanged = true;
    logs = 0;
    // The first round delivers what the load posted. The second would deliver anything posted in
    // turn, so a count of 1 after both shows that the messages do not feed each other.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(logs, 1);
    // The hook is static and refers to the local counter, so it must not stay behind.
    TContactsForm::LoadLogHook = nullptr;
}

TEST_F(ContactsFormTest, anAlertWhileHiddenOnlySetsTheFlagAndShowingStartsTheRefresh) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->hide();
    // Lowered after hiding, so that the alert alone can raise it again.
    TContactsForm::ContactsChanged = false;
    NewContact(QStringLiteral("Bob"));
    ContactsEventAlert(QStringLiteral("CONTACT"));
    EXPECT_TRUE(TContactsForm::ContactsChanged);
    // Gives a refresh the chance to run if one had been started. The count stays at 1 because a
    // hidden window only remembers that something changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->GetListContactCount(), 1);
    Form->show();
    EXPECT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 2; }));
    EXPECT_FALSE(TContactsForm::ContactsChanged);
}

TEST_F(ContactsFormTest, aReadingAheadFillsTheListsAndTheFirstShowingListsThemWithoutReadingAgain) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewGroup(QStringLiteral("Work"), {ann});
    NewContact(QStringLiteral("Bob"));
    NewContact(QStringLiteral("cy@example.org"), QString(), 1, false, true);
    const auto started = [] {
        return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
    };
    Form = std::make_unique<TContactsForm>();
    Form->resize(1000, 700);
    // Called on a window that was not shown yet. It starts the reading, and the result is taken
    // without a showing.
    Form->ReadAhead();
    ASSERT_TRUE(WaitFor([&] { return Form->FContView->Contacts().Count() == 2 && !TContactsForm::ContactsChanged; }));
    EXPECT_EQ(Form->FCollAdrs->Count(), 1) << "the collected addresses are read with the contacts";
    ASSERT_TRUE(Form->FContView->Contacts().GrNamesLoaded());
    // Read by a thread, but by now part of the window's list: the contact has to answer with the
    // window's connection, and the names of its groups must already be there.
    auto* read = static_cast<TContact*>(Form->FContView->Contacts().FindItem(ann));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(&read->DB(), static_cast<TDB*>(MainDatabase())) << "the list is the window's, on its connection";
    EXPECT_EQ(read->GetGroupNames(), QStringLiteral("Work"));
    const int before = started();
    // As the main window switches: the showing, then the data update.
    Form->show();
    Form->UpdateData();
    // The same number of threads as before the showing: both the showing and the data update find
    // everything read and the flags lowered.
    EXPECT_EQ(started(), before) << "no refresh of its own";
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    // Once shown, a reading ahead does nothing.
    Form->hide();
    TContactsForm::ContactsChanged = true;
    const int shown = started();
    Form->ReadAhead();
    // The flag is up and the window hidden, yet nothing starts. Reading ahead serves the time
    // before the first showing; from then on a showing does its own refresh.
    EXPECT_EQ(started(), shown);
}

TEST_F(ContactsFormTest, theListFindsEachRowByIdAcrossManyRowsTakenOutAndPutBackOneByOne) {
    for (int i = 0; i < 12; ++i) NewContact(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
    Open(12);
    TContactsModel& model = *Form->FContactsModel;
    ASSERT_GE(model.NodeCount(), 12);
    // Compares the row the model finds for an id with the row the contact is in, over the whole
    // list. An assertion in this lambda leaves the lambda only, which is why the loop below asks
    // HasFatalFailure.
    const auto expectRowsFound = [&model](int Step) {
        for (int r = 0; r < model.NodeCount(); ++r) {
            if (model.MarkAt(r) != 0) continue;
            TContact* c = model.ContactAt(r);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(model.RowOfID(c->idItem()), r) << "step " << Step;
        }
    };
    // Rows out and back in at places spread over the list, more of them
    // than the list lets its id map fall behind before it renumbers.
    for (int step = 0; step < 80; ++step) {
        // Twelve contacts and the quick-add row make 13 nodes. Step 0 takes row 3 out and puts it
        // back at 1, step 1 takes row 10, step 2 row 17 % 13 = 4, so the places spread over the
        // list. The quick-add row itself is left where it is.
        const int from = (step * 7 + 3) % model.NodeCount();
        if (model.MarkAt(from) != 0) continue;
        TContact* c = model.ContactAt(from);
        model.RemoveNode(from);
        EXPECT_EQ(model.RowOfID(c->idItem()), -1) << "a row taken out is still found";
        expectRowsFound(step);
        // One more place than there are rows, since a row can also go behind the last one.
        model.InsertNode((step * 5 + 1) % (model.NodeCount() + 1), c);
        expectRowsFound(step);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(model.RowOfID(123456789), -1);
}

TEST_F(ContactsFormTest, aColumnFittedToItsContentsIsMeasuredByItsTextsWhileRowHeightsAreNot) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("An exceptionally long family name for a column"));
    Open(1);
    const int column = Form->FContactsModel->ColumnOfField(2);
    // Whether the column exists depends on the view; without it there is nothing to measure.
    if (column < 0) GTEST_SKIP() << "the list shows no last-name column";
    const QModelIndex cell = Form->FContactsModel->index(Form->FContactsModel->NodeCount() - 1, column);
    ASSERT_TRUE(cell.isValid());
    // What Qt asks when a column is fitted to its contents. The width has to follow the text, so
    // the full name in the view's font is the lower limit.
    const int wide = Form->ContactsVT->sizeHintForColumn(column);
    EXPECT_GE(wide, Form->ContactsVT->fontMetrics().horizontalAdvance(
                        QStringLiteral("An exceptionally long family name for a column")))
        << "the fitted column is narrower than its text";
    // The list measures in a special state while it works out widths. It has to be left again, or
    // the row heights asked for next would be measured the wrong way.
    EXPECT_FALSE(Form->ContactsVT->MeasuringWidths());
    EXPECT_GT(Form->ContactsVT->sizeHintForIndex(cell).height(), 0);
}

TEST_F(ContactsFormTest, aChangeWhileReadingAheadLetsTheReadingGoAndTheShowingReadsTheList) {
    NewContact(QStringLiteral("Ann"));
    Form = std::make_unique<TContactsForm>();
    Form->resize(1000, 700);
    Form->ReadAhead();
    // Stored while the reading may still be under way, and followed by the alert. Which of the two
    // comes first is not fixed, so the checks below accept both outcomes.
    NewContact(QStringLiteral("Bob"));
    ContactsEventAlert(QStringLiteral("CONTACT"));
    // No thread is alive any more, and the events handled next deliver what the threads had
    // posted.
    ASSERT_TRUE(WaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    // Never the list as it was before the change: nothing is taken and the
    // showing reads it, or the reading had ended before the change and its
    // notice made the window (whose fields are still to be read) read
    // everything again, after the change.
    if (const TContactList& read = Form->FContView->Contacts(); read.IsEmpty()) {
        EXPECT_TRUE(TContactsForm::ContactsChanged);
    } else {
        // One contact would be the list from before the change. Two means that it was read again
        // after it.
        EXPECT_EQ(read.Count(), 2) << "the result read before the change is taken";
        EXPECT_FALSE(TContactsForm::ContactsChanged);
    }
    Form->show();
    Form->UpdateData();
    EXPECT_TRUE(WaitFor([&] { return Form->GetListContactCount() == 2 && !TContactsForm::ContactsChanged; }));
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
}

TEST_F(ContactsFormTest, selectRecordMovesTheTreeWhereTheContactIsShown) {
    NewAccount(2, QStringLiteral("Other"));
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"), QString(), 2);
    const qint64 col = NewContact(QStringLiteral("col@example.org"), QString(), 1, false, true);
    const qint64 fav = NewContact(QStringLiteral("Fav"), QString(), 2, true);
    Open(1);
    // A collected address while an account is focused.
    Form->SelectRecord(col, QString());
    EXPECT_TRUE(Form->IsCollAdrActive());
    EXPECT_EQ(Form->GetFocusedContact()->idItem(), col);
    // A non-favourite while favourites are shown: its account.
    Focus(Form->FindGroupsRootNode(nmGrFavorites, 1));
    Form->LoadContacts(QString(), false);
    // Bob is no favourite and belongs to account 2, so the favourites are left for his own account
    // and not for account 1.
    Form->SelectRecord(bob, QString());
    EXPECT_EQ(Form->GetSelectedidAccount(), 2);
    EXPECT_EQ(Form->GetFocusedContact()->idItem(), bob);
    // Any favourite keeps the favourites entry.
    Focus(Form->FindGroupsRootNode(nmGrFavorites, 1));
    Form->LoadContacts(QString(), false);
    Form->SelectRecord(fav, QString());
    EXPECT_TRUE(Form->IsFavoritesActive());
    EXPECT_EQ(Form->GetFocusedContact()->idItem(), fav);
    // An unknown id: the default account, nothing of it selected.
    Form->SelectRecord(123456789, QString());
    EXPECT_EQ(Form->GetSelectedidAccount(), 1);
    // The id is kept although no row has it, so a contact that arrives later can still be
    // selected.
    EXPECT_EQ(Form->FContView->SelectedID(), 123456789);
    // Selection and displayed texts.
    Form->SelectRecord(ann, QString());
    const QString groups = Form->GetGroupsSelection();
    // The selection text is the contact's id, followed by a comma and the groups' part when there
    // is one.
    EXPECT_EQ(Form->GetSelection(false), QString::number(ann) + (groups.isEmpty() ? QString() : u',' + groups));
    EXPECT_EQ(Form->GetDisplayed(), QString::number(ann));
}

TEST_F(ContactsFormTest, saveDataKeepsThePaneSizeOfTheLayout) {
    NewContact(QStringLiteral("Ann"));
    for (int mode : {0, 1, 3}) {
        Settings::Contacts::VerticalSplit2 = mode;
        // Both sizes get a value no pane has, so an unchanged 11 proves that the other layout's
        // size was left alone.
        Settings::Layout::ContactsHeight = 11;
        Settings::Layout::ContListWidth = 11;
        // The previous window goes first; two windows would otherwise be alive while the next one
        // opens.
        Form.reset();
        Open(1);
        Form->SaveData();
        if (mode == 0) {
            // With the pane below the list its height is kept. In the layouts side by side, modes
            // 1 and 3, the width of the lists is kept instead.
            EXPECT_EQ(Settings::Layout::ContactsHeight, Form->PreviewPnl->height());
            EXPECT_EQ(Settings::Layout::ContListWidth, 11);
        } else {
            EXPECT_EQ(Settings::Layout::ContListWidth, Form->ListsPan->width()) << mode;
            EXPECT_EQ(Settings::Layout::ContactsHeight, 11) << mode;
        }
    }
    // Odd values other than 3 put the pane beside the lists; 3 is the people layout.
    Settings::Contacts::VerticalSplit2 = 5;
    // 5 is odd and gives mode 1, 4 is even and gives mode 0. Only 3 is taken as itself, which
    // PeopleLayout confirms.
    EXPECT_EQ(TContactsForm::LayoutMode(), 1);
    Settings::Contacts::VerticalSplit2 = 4;
    EXPECT_EQ(TContactsForm::LayoutMode(), 0);
    Settings::Contacts::VerticalSplit2 = 3;
    EXPECT_TRUE(TContactsForm::PeopleLayout());
}

TEST_F(ContactsFormTest, cardFieldsMoveTheFocusWithEnterAndArrows) {
    Open(0);
    // The panel is the parent and owns both boxes. Their order in the layout is the order in which
    // the focus is to move.
    auto* a = new QLineEdit(Form->ContNewNamesPan);
    auto* b = new QLineEdit(Form->ContNewNamesPan);
    Form->ContNewNamesPan->layout()->addWidget(a);
    Form->ContNewNamesPan->layout()->addWidget(b);
    a->setProperty("HelpContext", 99);
    b->setProperty("HelpContext", 99);
    Form->AllNewTS->show();
    a->show();
    b->show();
    QApplication::setActiveWindow(Form.get());
    a->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == a; }, 2000));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // True means that the key was used up. Enter goes on to the next box, and Up below comes back
    // to the first.
    EXPECT_TRUE(Form->FormKeyDown(&enter));
    EXPECT_EQ(QApplication::focusWidget(), b);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_TRUE(Form->FormKeyDown(&up));
    EXPECT_EQ(QApplication::focusWidget(), a);
    // Elsewhere the keys keep their meaning.
    Form->FindCB->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == Form->FindCB; }, 2000));
    // The same Enter in the search box is not taken, since there it starts the search.
    EXPECT_FALSE(Form->FormKeyDown(&enter));
}

TEST_F(ContactsFormTest, avatarsDrawInitialsInTheContrastingColourAndSize) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(2, QStringLiteral("Zed"));
    // Draws one avatar and returns the darkest and lightest grey in the middle half of the
    // picture, for size 64 the pixels 16 to 47. The corners are left out because they lie outside
    // the disc.
    const auto centre = [&](qint32 color, int size) {
        c->SetAvaColor(color);
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        TContactsForm::DrawAva(c, p, QRect(0, 0, size, size), false, nullptr);
        p.end();
        // The darkest or lightest pixel inside the disc is the text's.
        int dark = 255, light = 0;
        for (int y = size / 4; y < size * 3 / 4; ++y)
            for (int x = size / 4; x < size * 3 / 4; ++x) {
                const int g = qGray(image.pixel(x, y));
                dark = std::min(dark, g);
                light = std::max(light, g);
            }
        return std::pair{dark, light};
    };
    // Light colour (luminance at least 0.6): black text; dark: white.
    EXPECT_LT(centre(0xF0F0F0, 64).first, 60);
    EXPECT_GT(centre(0x202020, 64).second, 200);
    // Initials: first-name first, last-name first when sorted by last name.
    EXPECT_EQ(c->GetInitials(false), QStringLiteral("AZ"));
    EXPECT_EQ(c->GetInitials(true), QStringLiteral("ZA"));
}

TEST_F(ContactsFormTest, avatarInitialsStayInsideTheirCircleAtEverySize) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    // A dark colour, so the initials are drawn light and can be told from the disc by their
    // brightness.
    c->SetAvaColor(0x202060);
    // Wide capitals and narrow ones.
    for (const auto& [first, last] : {std::pair{"Wanda", "Moore"}, std::pair{"Will", "Wu"}, std::pair{"Ian", "Ill"}}) {
        c->SetFieldByID(1, QString::fromLatin1(first));
        c->SetFieldByID(2, QString::fromLatin1(last));
        for (const int size : {16, 24, 32, 48, 96}) {
            SCOPED_TRACE(QStringLiteral("%1 %2 at %3").arg(QLatin1String(first), QLatin1String(last)).arg(size).toStdString());
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            TContactsForm::DrawAva(c, p, QRect(0, 0, size, size), false, nullptr);
            p.end();
            const double r = size / 2.0;
            int outside = 0, text = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QRgb px = image.pixel(x, y);
                    // Distance of the pixel's centre from the disc's centre. For size 16 the
                    // radius is 8 and the corner pixel lies at about 10.6, beyond 9, so it must be
                    // fully transparent. The margins of 1.0 and 1.5 leave out the smoothed edge.
                    const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
                    if (d > r + 1.0 && qAlpha(px) != 0) ++outside;
                    // Inside the disc, light pixels are the initials' ink.
                    if (d < r - 1.5 && qGray(px) > 160) ++text;
                }
            EXPECT_EQ(outside, 0);
            // Keeps the test honest at the smallest size: letters shrunk to nothing would also
            // stay inside the circle.
            EXPECT_GT(text, 0);
        }
    }
}

TEST_F(ContactsFormTest, displayNameFollowsTheNameRules) {
    Open(0);
    TContactList& list = Form->FContView->Contacts();
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(16, QStringLiteral("B."));
    c->SetFieldByID(2, QStringLiteral("Lee"));
    EXPECT_EQ(Form->GetDisplayName(c), QStringLiteral("Ann B. Lee"));
    // Sorting by last name, here downwards, also turns the displayed name round. The middle part
    // keeps its place between the two others.
    Form->FContView->SetSortField(-2);
    EXPECT_EQ(Form->GetDisplayName(c), QStringLiteral("Lee B. Ann"));
    TContact* cjk = list.AddNew();
    cjk->SetFieldByID(1, QStringLiteral("太郎"));
    cjk->SetFieldByID(2, QStringLiteral("山田"));
    // East Asian names are joined last name first and without a blank.
    EXPECT_EQ(Form->GetDisplayName(cjk), QStringLiteral("山田太郎"));
    TContact* company = list.AddNew();
    company->SetFieldByID(21, QStringLiteral("Acme"));
    // With no name parts at all the company from field 21 stands in.
    EXPECT_EQ(Form->GetDisplayName(company), QStringLiteral("Acme"));
    EXPECT_EQ(Form->GetDisplayName(nullptr), QString());
}

TEST_F(ContactsFormTest, quickFindWaitsForTheTimerOrEnterAndShowsTheCounts) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    NewContact(QStringLiteral("Bob"), QStringLiteral("Stone"));
    Open(2);
    QTest::keyClicks(Form->FindCB, QStringLiteral("ann"));
    EXPECT_TRUE(Form->FindTimer->isActive());
    EXPECT_EQ(Form->FindTimer->interval(), 300);
    // The letters are in the box but the list is untouched: typing only restarts the wait of 300
    // ms, so a quick typist causes one search and not three.
    EXPECT_EQ(Form->GetListContactCount(), 2);
    QTest::keyClick(Form->FindCB, Qt::Key_Return);
    // Enter searches at once and stops the timer; left running it would search a second time.
    EXPECT_FALSE(Form->FindTimer->isActive());
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(Form->FindLbl->text(), QStringLiteral("Found: 1"));
    Form->FindCB->setText(QStringLiteral("nobody"));
    // Calls the timer's handler directly instead of waiting for it.
    Form->FindTimerTimer();
    EXPECT_EQ(Form->GetListContactCount(), 0);
    EXPECT_EQ(Form->FindLbl->text(), QStringLiteral("Not found"));
    EXPECT_EQ(Form->FindCB->palette().color(QPalette::Text), QColor(Qt::red));
    // Clearing the box reloads at once; two rows selected show in the status text.
    Form->FindCB->clear();
    EXPECT_EQ(Form->GetListContactCount(), 2);
    // Selecting through the view also reaches the hidden quick-add row, which must not count: the
    // text below says 2 and not 3.
    Form->ContactsVT->selectAll();
    Form->UpdateCountDisplay();
    EXPECT_EQ(Form->property("StatusText").toString(), QStringLiteral("Items: 2      Selected: 2"));
    // The history keeps one entry, at the top.
    Form->FindCB->setText(QStringLiteral("Lee"));
    Form->FindCBExit();
    Form->FindCB->setText(QStringLiteral("other"));
    Form->FindCBExit();
    Form->FindCB->setText(QStringLiteral("lee"));
    Form->FindCBExit();
    // "Lee", "other" and "lee" were entered. The last differs from the first in case only, so it
    // replaces that entry and moves to the top.
    EXPECT_EQ(UIValues::SearchHistory::ContFind.Get(), (QStringList{QStringLiteral("lee"), QStringLiteral("other")}));
}

// The texts a search reads are kept between keystrokes, by place in the
// list and by contact: a contact that moved in the list is still searched in
// its own text, and one changed since is searched in its new text.
TEST_F(ContactsFormTest, quickFindSearchesContactsThatMovedOrChangedSinceTheLastSearchInTheirOwnTexts) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    NewContact(QStringLiteral("Bob"), QStringLiteral("Stone"));
    NewContact(QStringLiteral("Cid"), QStringLiteral("Lee"));
    const qint64 dan = NewContact(QStringLiteral("Dan"), QStringLiteral("Moss"));
    // One stamp for all: only the contact tells apart the texts of a place.
    Exec(QStringLiteral("update ContactEditView set LastChanged=timestamp '2024-05-09 09:00:00'"));
    Open(4);
    const auto find = [&](const QString& Text) {
        Form->FindCB->setText(Text);
        Form->FindTimerTimer();
        return Listed();
    };
    EXPECT_EQ(find(QStringLiteral("lee")), (QStringList{QStringLiteral("Ann"), QStringLiteral("Cid")}));
    // Ann goes to the end of the list by her new name; every other contact
    // moves up one place. Dan takes the searched name.
    TContactList& contacts = Form->FContView->Contacts();
    // Ann and Dan are changed in the window's own list, as a merge would do it. Ann's new name
    // sends her to the end, and Dan receives the last name searched for.
    for (const auto& [id, field, value] : {std::tuple{ann, 1, QStringLiteral("Zoe")}, std::tuple{dan, 2, QStringLiteral("Lee")}}) {
        TContact* c = static_cast<TContact*>(contacts.FindItem(id));
        ASSERT_NE(c, nullptr);
        c->SetFieldByID(field, value);
        // Dates count in days, so 1/24 is one hour later. The newer stamp is what tells the search
        // that its kept text is out of date.
        c->SetLastChanged(c->LastChanged() + TDateTime(1.0 / 24));
    }
    // Cid still matches from his new place, Dan by his changed name, and Zoe is Ann under her new
    // first name with the old last name. Bob has moved too and must not be found through the text
    // of his former neighbour.
    EXPECT_EQ(find(QStringLiteral("lee")), (QStringList{QStringLiteral("Cid"), QStringLiteral("Dan"), QStringLiteral("Zoe")}));
    EXPECT_EQ(Form->FContactsModel->ContactAt(Form->FContactsModel->NodeCount() - 1)->idItem(), ann);
    EXPECT_EQ(find(QStringLiteral("stone")), QStringList{QStringLiteral("Bob")});
    // Dan's old name must not be found any more.
    EXPECT_EQ(find(QStringLiteral("moss")), QStringList());
}

TEST_F(ContactsFormTest, aFindFieldNamingNoViewFieldReadsAsAllFields) {
    Settings::Contacts::FindField = 12345;
    Open(0);
    // The setting itself is put back to 0 while the window opens, not only read as if it were. A
    // change of language checks it again, as the second value shows.
    EXPECT_EQ(Settings::Contacts::FindField, 0);
    EXPECT_EQ(Form->FindCB->GrayText(), QStringLiteral("Search in All fields"));
    Settings::Contacts::FindField = -40;
    Form->LanguageChanged();
    EXPECT_EQ(Settings::Contacts::FindField, 0);
}

TEST_F(ContactsFormTest, shellServicesAnswerForTheWindow) {
    NewContact(QStringLiteral("zed@example.org"), QString(), 1, false, true);
    Open(0);
    // Registers the module's services, which answer for whichever window they are handed.
    InstallContactsModule();
    IContactsShell* contacts = ShellInterface<IContactsShell>();
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->ContactsSelectedAccount(Form.get()), 1);
    EXPECT_FALSE(contacts->ContactsCollectedActive(Form.get()));
    Focus(Form->FindGroupsRootNode(nmGrCollAdr, 1));
    EXPECT_TRUE(contacts->ContactsCollectedActive(Form.get()));
    EXPECT_EQ(contacts->ContactsSelectedAccount(Form.get()), 1);
    // The collected entry is at the top of the tree, which counts as depth 1.
    EXPECT_EQ(contacts->ContactsFocusedGroup(Form.get()).Depth, 1);
    // Takes back what the installation registered, so that later tests find neither the form entry
    // nor the service.
    RegisterModuleForm(4, nullptr);
    UnregisterShellInterface<IContactsShell>(contacts);
}

TEST_F(ContactsFormTest, contactsDroppedOntoAnotherAccountsGroupMoveAndJoinIt) {
    NewAccount(2, QStringLiteral("Cloud"));
    NewProfile(2, 23, 1);
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    const qint64 source = NewGroup(QStringLiteral("Source"), {ann, bob});
    // The group is in account 2 while both contacts are in account 1, so the drop has to move the
    // contacts and not only add a membership.
    const qint64 target = NewGroup(QStringLiteral("Target"), {}, 2);
    Open(2);
    const auto members = [&](qint64 group) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Assignees where idTask=:P0"), group);
    };
    // Selects one row and makes it current. The row is looked up again each time because the list
    // may have been filled anew by the drop before.
    const auto selectOnly = [&](qint64 id) {
        const QModelIndex row = Form->FContactsModel->index(Form->FContactsModel->RowOfID(id), 0);
        Form->ContactsVT->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    Focus(GroupNode(QStringLiteral("Source")));
    Form->LoadContacts(QString(), false);
    ASSERT_EQ(Form->GetListContactCount(), 2);
    // With Ctrl the contact stays in the source group.
    selectOnly(ann);
    // The second argument is the Ctrl key. Afterwards Ann is in both groups, 1 in Target and 2 in
    // Source; Bob's drop without it then makes that 2 and 1.
    Form->GroupsVTDropContacts(GroupNode(QStringLiteral("Target")), true);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select idAccount from ContactEditView where idContact=:P0"), ann), 2);
    EXPECT_EQ(members(target), 1);
    EXPECT_EQ(members(source), 2);
    // Without it the contact leaves the source group.
    selectOnly(bob);
    Form->GroupsVTDropContacts(GroupNode(QStringLiteral("Target")), false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select idAccount from ContactEditView where idContact=:P0"), bob), 2);
    EXPECT_EQ(members(target), 2);
    EXPECT_EQ(members(source), 1);
}

TEST_F(ContactsFormTest, contactsDroppedOntoTheCollectedAddressesAreMarkedAndBack) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("col@example.org"), QString(), 1, false, true);
    Open(1);
    const auto collected = [&] {
        return DB->ReadFieldAsInteger(QStringLiteral("select CollAdr from ContactEditView where idContact=:P0"), ann);
    };
    Form->ContactsVT->selectAll();
    // The drop marks the contact as collected and leaves it in account 1. Since the window still
    // shows the account, the contact disappears from the list.
    Form->GroupsVTDropContacts(Form->FindGroupsRootNode(nmGrCollAdr, 1), false);
    EXPECT_EQ(collected(), 1);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select idAccount from ContactEditView where idContact=:P0"), ann), 1);
    EXPECT_EQ(Form->GetListContactCount(), 0);
    Focus(Form->FindGroupsRootNode(nmGrCollAdr, 1));
    Form->LoadContacts(QString::number(ann), false);
    ASSERT_EQ(Form->GetFocusedContact()->idItem(), ann);
    Form->ContactsVT->selectionModel()->select(Form->ContactsVT->currentIndex(),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Mark 0 with account 1 means the account's own entry. Dropping there takes the mark off
    // again.
    Form->GroupsVTDropContacts(Form->FindGroupsRootNode(0, 1), false);
    EXPECT_EQ(collected(), 0);
}

TEST_F(ContactsFormTest, theStarAndAFavouritesDropSkipAContactTheLoginMayNotWrite) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    Open(2);
    TContactList& list = Form->FContView->Contacts();
    TContact* locked = list.Get(list.IndexOfItem(bob));
    // Locked in the window's list only; the stored contact stays writable. The modified mark is
    // cleared next, so that the lock itself is not taken for a change to be stored.
    locked->SetStatusReadOnly(true);
    locked->SetModified(false);
    Form->ContactsVTStarClick(*locked);
    EXPECT_FALSE(locked->Favorite());
    Form->ContactsVT->selectAll();
    // Both contacts are selected, and the drop has to pass over the locked one without an error
    // box and still mark the other. The query below checks that in the stored data.
    Form->GroupsVTDropContacts(Form->FindGroupsRootNode(nmGrFavorites, 1), false);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_FALSE(locked->Favorite());
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView where idContact=:P0 and "
                                                    "FieldsData like '0000006100011%'"),
                                     ann),
              1);
}

// ---- The list's layout and painting --------------------------------------------------

TEST_F(ContactsFormTest, rowHeightsFollowTheLayoutTheFirstRowAndTheFocusedPhotoRow) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    NewContact(QStringLiteral("Cid"));
    Settings::Contacts::VerticalSplit2 = 3;
    Open(3);
    // Asks the list for the height it would give a row. This works without painting, so the focus
    // and the layout can be changed between two calls.
    const auto height = [&](int row) {
        return Form->ContactsVTMeasureItem(Form->ContactsVT, Form->FContactsModel->index(row, 0));
    };
    // Row 0 is the hidden copy of the quick-add row: row 1 is the first card.
    ASSERT_TRUE(Form->ContactsVT->isRowHidden(0, QModelIndex()));
    // The first card is 4 pixels higher than those after it; the visible rectangle checked below
    // has to agree with the measured height.
    EXPECT_EQ(height(1), height(2) + 4);
    EXPECT_EQ(height(2), height(3));
    EXPECT_EQ(Form->ContactsVT->visualRect(Form->FContactsModel->index(1, 0)).height(), height(1));
    // The table layout: the focused row grows with a visible photo column,
    // only while the list has the focus.
    Settings::Contacts::VerticalSplit2 = 0;
    // Makes the next load read the columns again for the table layout.
    TContactsForm::FieldsChanged = true;
    Form->LoadContacts(QString(), false);
    // A photo column beside the first names.
    Form->FContactsModel->SetFields({1, 98}, {QStringLiteral("FIRST"), QString()});
    Form->ContactsVT->setColumnHidden(0, false);
    Form->ContactsVT->setColumnHidden(1, false);
    // Changing the model's fields lays the rows out afresh, so the quick-add copy in row 0 is
    // hidden again by hand.
    Form->ContactsVT->setRowHidden(0, QModelIndex(), true);
    ASSERT_TRUE(Form->PhotoColumnVisible());
    Form->ContactsVT->setCurrentIndex(Form->FContactsModel->index(2, 0));
    const int plain = height(3);
    EXPECT_EQ(height(2), plain);
    Form->activateWindow();
    Form->ContactsVT->setFocus();
    // Checked only if the window system really gave the list the focus, which is not certain where
    // tests run without a desktop.
    if (Form->ContactsVT->hasFocus()) EXPECT_EQ(height(2), ScaleByDPI(38));
    EXPECT_EQ(height(1), plain + 2);
}

TEST_F(ContactsFormTest, anEmptyFindResultSaysSoAndCellsShowTheirValues) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->FindCB->setText(QStringLiteral("zzz"));
    Form->FindTimerTimer();
    ASSERT_EQ(Form->GetListContactCount(), 0);
    const QImage image = Form->ContactsVT->viewport()->grab().toImage();
    // Grey text under the top margin, nothing above it.
    const QColor base = Form->ContactsVT->viewport()->palette().color(QPalette::Base);
    int firstInk = -1;
    // Walks down from the top to the first line that has a pixel unlike the background. That line
    // is the upper edge of the message.
    for (int y = 0; y < image.height() && firstInk < 0; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) != base) {
                firstInk = y;
                break;
            }
    // The grabbed picture is in device pixels, so the margin is multiplied: with a ratio of 2 it
    // starts at twice the scaled value.
    EXPECT_GE(firstInk, ScaleByDPI(20) * image.devicePixelRatio());
    // On a local database the stamps are the date only.
    SetLangTexts({{188, QStringLiteral("by")}});
    TContact* ann = Form->FContView->Contacts().Get(0);
    EXPECT_FALSE(Form->ContactsCellText(*ann, 93).isEmpty());
    // The word for "by" was just given a text. It would show in the cell if the name of the user
    // who made the change were added to the date.
    EXPECT_FALSE(Form->ContactsCellText(*ann, 93).contains(QStringLiteral(" by ")));
}

TEST_F(ContactsFormTest, thumbnailsAreCachedUntilTheContactChangesAndDrawnThroughTheRoundMask) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    Open(1);
    TContactList& list = Form->FContView->Contacts();
    TContact* contact = list.Get(list.IndexOfItem(ann));
    QImage red(60, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    TPicture picture;
    picture.SetImage(red);
    contact->SetPicture(&picture);
    // The photo is 60 by 40 but the thumbnail is a square of 30, so the wide picture has been
    // fitted and not merely scaled.
    const QImage first = Form->GetContactThumbnail(*contact, 30);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(30, 30));
    EXPECT_EQ(QColor(first.pixel(15, 15)), QColor(Qt::red));
    // The same contact unchanged: the cached bitmap.
    EXPECT_EQ(Form->GetContactThumbnail(*contact, 30).cacheKey(), first.cacheKey());
    // Changed since: made anew.
    contact->SetLastChanged(contact->LastChanged() + 1.0);
    EXPECT_NE(Form->GetContactThumbnail(*contact, 30).cacheKey(), first.cacheKey());
    // Through the mask: the photo inside the circle, the row outside.
    QImage row(40, 40, QImage::Format_ARGB32);
    row.fill(Qt::white);
    QPainter p(&row);
    // Drawn at 5,5 with a size of 30, the circle has its centre near 20,20 and a radius of 15. The
    // point 6,6 lies in the square but about 19 from the centre, so the white row must show there.
    Form->DrawMaskedThumbnail(p, 5, 5, first);
    p.end();
    EXPECT_EQ(QColor(row.pixel(20, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(row.pixel(6, 6)), QColor(Qt::white));
    // No photo: none.
    contact->SetPicture(nullptr);
    TContactList other(*DB);
    TContact* plain = other.AddNew();
    EXPECT_TRUE(Form->GetContactThumbnail(*plain, 30).isNull());
}

// ---- The list's interaction ----------------------------------------------------------

TEST_F(ContactsFormTest, headerClicksOpenTheFilterMarkZoneOrSortWithTheHalfSecondRule) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("Zed"));
    NewContact(QStringLiteral("Bob"), QStringLiteral("Abe"));
    Open(2);
    quint64 now = 100000;
    SetShellTickSource([&] { return now; });
    // An empty list still means that the column filters are shown: the headers have their marks,
    // and nothing is filtered. A null pointer means they are off.
    Form->FFilters = std::make_unique<QStringList>();
    QHeaderView* header = Form->ContactsVT->header();
    int column = -1;
    for (int c = 0; c < Form->FContactsModel->columnCount(); ++c)
        if (Form->FContactsModel->FieldOf(c) == 2) column = c;
    ASSERT_GE(column, 0);
    Form->ContactsVT->setColumnHidden(column, false);
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    const qint32 sortBefore = Form->FContView->SortField();
    // The mark covers the last 17 pixels of the header. At right - 17 a click asks for the filter,
    // at right - 18 it sorts, as the clicks further down show.
    Form->ContactsVTHeaderClick(column, Qt::NoModifier, right - 17);
    EXPECT_EQ(Form->FColumnFilterRequests, 1);
    EXPECT_EQ(Form->FContView->SortField(), sortBefore);
    // Closed just now: a second click on the mark does nothing.
    Form->FFilterClosedTick = now;
    // Exactly 500 ms after the drop-down closed the click is still ignored, and at 501 it opens
    // again. Otherwise the click that closes the drop-down would open it anew.
    now += 500;
    Form->ContactsVTHeaderClick(column, Qt::NoModifier, right - 1);
    EXPECT_EQ(Form->FColumnFilterRequests, 1);
    now += 1;
    Form->ContactsVTHeaderClick(column, Qt::NoModifier, right - 1);
    EXPECT_EQ(Form->FColumnFilterRequests, 2);
    // Left of the mark the column sorts; again, the other way.
    Form->ContactsVTHeaderClick(column, Qt::NoModifier, right - 18);
    EXPECT_EQ(Form->FColumnFilterRequests, 2);
    EXPECT_EQ(Form->FContView->SortField(), 2);
    // Sorted by last name Abe comes before Zed, so Bob is first; the second click turns it round
    // and Ann is. Row 0 is the quick-add copy, which is why row 1 is looked at.
    EXPECT_EQ(Form->FContactsModel->ContactAt(1)->GetFieldByID(1), QStringLiteral("Bob"));
    Form->ContactsVTHeaderClick(column, Qt::NoModifier, right - 18);
    EXPECT_EQ(Form->FContView->SortField(), -2);
    EXPECT_EQ(Form->FContactsModel->ContactAt(1)->GetFieldByID(1), QStringLiteral("Ann"));
    // Columns are moved only while no filter is shown.
    EXPECT_FALSE(Form->ContactsVTHeaderDragging());
    Form->FFilters.reset();
    // With filters shown a press near the edge belongs to the mark, so dragging a column is
    // refused until they are gone.
    EXPECT_TRUE(Form->ContactsVTHeaderDragging());
}

TEST_F(ContactsFormTest, draggingContactsBelowAnotherSetsTheManualOrderKeptAfterAReload) {
    for (const char* name : {"Ann", "Bob", "Cid", "Dan", "Eve"}) NewContact(QString::fromLatin1(name));
    Open(5);
    const auto order = [&] {
        QStringList names;
        for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
            if (Form->FContactsModel->MarkAt(r) == 0) names << Form->FContactsModel->ContactAt(r)->GetFieldByID(1);
        return names;
    };
    ASSERT_EQ(order(), (QStringList{"Ann", "Bob", "Cid", "Dan", "Eve"}));
    const auto rowOf = [&](const char* name) {
        for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
            if (Form->FContactsModel->MarkAt(r) == 0 &&
                Form->FContactsModel->ContactAt(r)->GetFieldByID(1) == QString::fromLatin1(name))
                return Form->FContactsModel->index(r, 0);
        return QModelIndex();
    };
    QItemSelectionModel* selection = Form->ContactsVT->selectionModel();
    selection->clearSelection();
    for (const char* name : {"Ann", "Bob", "Cid"})
        selection->select(rowOf(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Only between rows of the list, never onto one or from elsewhere.
    EXPECT_FALSE(Form->ContactsVTDragOver(Form->ContactsVT, 100, rowOf("Eve"), dpOnNode));
    EXPECT_FALSE(Form->ContactsVTDragOver(Form->GroupsVT, 100, rowOf("Eve"), dpBelow));
    EXPECT_TRUE(Form->ContactsVTDragOver(Form->ContactsVT, 100, rowOf("Eve"), dpBelow));
    // A call without a source ends the drag and lets go of what it had set up.
    Form->ContactsVTDragOver(nullptr, 0, {}, -1);
    // The three selected rows keep their order among themselves and land behind Dan: Dan, Ann,
    // Bob, Cid, then Eve. The sort becomes "0", the manual one, or the next load would put the
    // names back in alphabetical order.
    Form->ContactsVTDragDrop(rowOf("Dan"), dpBelow);
    EXPECT_EQ(Form->FContView->SortFields(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(order(), (QStringList{"Dan", "Ann", "Bob", "Cid", "Eve"}));
    Form->LoadContacts(QString(), false);
    EXPECT_EQ(order(), (QStringList{"Dan", "Ann", "Bob", "Cid", "Eve"}));
}

TEST_F(ContactsFormTest, theStarNeitherSelectsNorFocusesAndAnAddressCellOpensLeftOfItsLastPixels) {
    const qint64 ann = NewContact(QStringLiteral("ann@example.org"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    QList<QUrl> opened;
    // Addresses are recorded instead of being handed to the desktop, so no mail program starts.
    SetDesktopHandOff({[&](const QUrl& url) {
                           opened << url;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return true; }});
    int column = -1;
    for (int c = 0; c < Form->FContactsModel->columnCount(); ++c)
        if (Form->FContactsModel->FieldOf(c) == 1 && !Form->ContactsVT->isColumnHidden(c)) column = c;
    ASSERT_GE(column, 0);
    const QModelIndex cell = Form->FContactsModel->index(Form->FContactsModel->RowOfID(ann), column);
    const QRect rect = Form->ContactsVT->visualRect(cell);
    QWidget* viewport = Form->ContactsVT->viewport();
    // The last pixels of the cell are kept free for selecting, since a click on the address itself
    // opens it. The second click, 12 pixels from the left, hits the text.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(rect.right() - 1, rect.center().y()));
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(rect.left() + 12, rect.center().y()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("mailto:ann@example.org"));
    SetDesktopHandOff({});
    // The star of the people layout: the mark flips, the focus stays.
    Settings::Contacts::VerticalSplit2 = 3;
    TContactsForm::FieldsChanged = true;
    Form->LoadContacts(QString(), false);
    // The list has two contacts in an order the test does not fix, so the one that is not Ann is
    // taken.
    const qint64 bob = Form->FContView->Contacts().Get(1)->idItem() == ann ? Form->FContView->Contacts().Get(0)->idItem()
                                                                         : Form->FContView->Contacts().Get(1)->idItem();
    const QModelIndex annRow = Form->FContactsModel->index(Form->FContactsModel->RowOfID(ann), 0);
    const QModelIndex bobRow = Form->FContactsModel->index(Form->FContactsModel->RowOfID(bob), 0);
    Form->ContactsVT->selectionModel()->setCurrentIndex(annRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The star is drawn in the row under the pointer. Setting that row by hand and painting it
    // makes the list note where the star is.
    Form->ContactsVT->HotNode = bobRow;
    viewport->repaint();
    ASSERT_FALSE(Form->FFavIconRect.isNull());
    const QRect bobRect = Form->ContactsVT->visualRect(bobRow);
    // The noted rectangle knows neither the horizontal scrolling nor the row, so both are added to
    // get a point of the viewport.
    const QPoint star = Form->FFavIconRect.center() + QPoint(-Form->ContactsVT->header()->offset(), bobRect.top());
    // A press and a release of their own: no double click from the clicks above.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(star), viewport->mapToGlobal(QPointF(star)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // Ann is still current and Bob is not selected, yet Bob's stored data now has the mark: the
    // click on the star was used up before the list could treat it as a choice.
    EXPECT_EQ(Form->ContactsVT->currentIndex().row(), annRow.row());
    EXPECT_FALSE(Form->ContactsVT->selectionModel()->isRowSelected(bobRow.row(), {}));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView where idContact=:P0 and "
                                                    "FieldsData like '0000006100011%'"),
                                     bob),
              1);
}

TEST_F(ContactsFormTest, typingOnAFocusedCellOpensItsEditorWithTheCharacterAndDoubleClicksRunTheCommands) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    // Lets the list make its rich-text editors. The factory is taken away at the end, after the
    // window and with it the editors are gone.
    TTagEditFrame::InstallFactory();
    Open(1);
    int column = -1;
    for (int c = 0; c < Form->FContactsModel->columnCount(); ++c)
        if (Form->FContactsModel->FieldOf(c) == 1 && !Form->ContactsVT->isColumnHidden(c)) column = c;
    ASSERT_GE(column, 0);
    const QModelIndex cell = Form->FContactsModel->index(Form->FContactsModel->RowOfID(ann), column);
    Form->ContactsVT->setCurrentIndex(cell);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The typed character opens the editor and is already in it, so the first key of a new value
    // is not lost. It replaces "Ann" instead of joining it.
    ASSERT_TRUE(Form->ContactsVTKeyPress(&key));
    QWidget* editor = Form->ContactsVT->indexWidget(cell);
    ASSERT_TRUE(editor);
    QString text;
    // The editor may be of either kind, depending on the factory and the column, so its text is
    // read from whichever is found.
    if (auto* edit = editor->findChild<QTextEdit*>()) text = edit->toPlainText();
    else if (auto* line = editor->findChild<QLineEdit*>()) text = line->text();
    EXPECT_EQ(text, QStringLiteral("a"));
    Form->ContactsVT->closePersistentEditor(cell);
    // Read-only contacts and the pseudo fields are not edited.
    TContact* contact = Form->FContactsModel->ContactAt(cell.row());
    contact->SetStatusReadOnly(true);
    // Asked before an editor opens: a contact marked read-only is refused even though the column
    // is editable.
    EXPECT_FALSE(Form->ContactsVTEditing(Form->ContactsVT, cell));
    contact->SetStatusReadOnly(false);
    contact->SetModified(false);
    // Double clicks: on empty space the add command, on a contact the edit one.
    int added = 0, edited = 0;
    QObject::connect(Form->AddAction, &QAction::triggered, [&] { ++added; });
    QObject::connect(Form->EditAction, &QAction::triggered, [&] { ++edited; });
    Form->ContactsVTDblClick(Form->ContactsVT, Form->ContactsVT->visualRect(cell).center());
    // Two pixels above the lower edge, far below the single row, so this is the empty part of the
    // list and means "add".
    Form->ContactsVTDblClick(Form->ContactsVT, QPoint(5, Form->ContactsVT->viewport()->height() - 2));
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(added, 1);
    // A hint over a link names the linked text once per link.
    EXPECT_EQ(Form->GetLinkHintText(QStringLiteral("https://example.org")), QStringLiteral("https://example.org"));
    Form.reset();
    SetTagEditFrameFactory(nullptr);
}

TEST_F(ContactsFormTest, statusCellsToggleOnClickUnlessReadOnlyAndTheHeaderShowsFilterMarks) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    Open(2);
    // Two columns are enough: the name and the status. The widths are set below so that the cells
    // have a known place to click on.
    Form->FContactsModel->SetFields({1, 91}, {QStringLiteral("FIRST"), QString()});
    for (int c = 0; c < 2; ++c) Form->ContactsVT->setColumnHidden(c, false);
    Form->ContactsVT->setRowHidden(0, QModelIndex(), true);
    Form->ContactsVT->setColumnWidth(0, 150);
    Form->ContactsVT->setColumnWidth(1, 60);
    // The status as stored.
    const auto statusOf = [&](qint64 id) {
        TContactList stored(*DB);
        stored.LoadAll();
        return int(stored.Get(stored.IndexOfItem(id))->GetStatus());
    };
    // Looked up by id each time, because a refresh may have moved the contact.
    const auto list0 = [&](qint64 id) {
        TContactList& contacts = Form->FContView->Contacts();
        return contacts.Get(contacts.IndexOfItem(id));
    };
    const auto clickStatus = [&](qint64 id) {
        const QModelIndex cell = Form->FContactsModel->index(Form->FContactsModel->RowOfID(id), 1);
        Form->ContactsVTClick(Form->ContactsVT, Form->ContactsVT->visualRect(cell).center());
    };
    const int before = statusOf(ann);
    clickStatus(ann);
    // The click switches the stored status, and the second click below switches it back to what it
    // was. On the locked contact the same click must change nothing.
    EXPECT_NE(statusOf(ann), before);
    // A private contact draws the private glyph.
    EXPECT_EQ(TContactsForm::GetAccessImageIndex(*list0(ann), true), 34);
    clickStatus(ann);
    EXPECT_EQ(statusOf(ann), before);
    // A read-only contact keeps its status.
    TContactList& list = Form->FContView->Contacts();
    TContact* locked = list.Get(list.IndexOfItem(bob));
    locked->SetStatusReadOnly(true);
    locked->SetModified(false);
    clickStatus(bob);
    EXPECT_EQ(statusOf(bob), before);
    // The header: a filter mark in each column while column filters are shown.
    QHeaderView* header = Form->ContactsVT->header();
    // Cuts out the part of the first header where the filter mark is drawn. Comparing two such
    // pictures shows whether the mark is there without knowing what it looks like.
    const auto markArea = [&] {
        const int right = header->sectionViewportPosition(0) + header->sectionSize(0);
        return header->viewport()->grab().toImage().copy(QRect(right - 17, 3, 12, 12));
    };
    const QImage plain = markArea();
    Form->FFilters = std::make_unique<QStringList>();
    EXPECT_NE(markArea(), plain);
    Form->FFilters.reset();
    EXPECT_EQ(markArea(), plain);
}

// ---- The groups tree --------------------------------------------------------------------

TEST_F(ContactsFormTest, aGroupDroppedOntoAnotherAccountsGroupTakesItsDescendantsAndMembersAlong) {
    NewAccount(2, QStringLiteral("Cloud"));
    NewProfile(2, 23, 1);
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 moved = NewGroup(QStringLiteral("Moved"), {ann});
    // A group below the moved one, empty and in the same account. It has to change the account
    // together with its parent.
    const qint64 child = NewGroup(QStringLiteral("Child"), {}, 1, moved);
    NewGroup(QStringLiteral("Target"), {}, 2);
    Open(1);
    const auto accountOf = [&](qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select idAccount from ContactEditView where idContact=:P0"), id);
    };
    Focus(GroupNode(QStringLiteral("Moved")));
    // A group may not go into itself or its descendants, nor onto favourites.
    EXPECT_FALSE(Form->GroupsVTDragOver(Form->GroupsVT, 50, GroupNode(QStringLiteral("Child")), dpOnNode));
    EXPECT_FALSE(Form->GroupsVTDragOver(Form->GroupsVT, 50, Form->FindGroupsRootNode(nmGrFavorites, 1), dpOnNode));
    EXPECT_TRUE(Form->GroupsVTDragOver(Form->GroupsVT, 50, GroupNode(QStringLiteral("Target")), dpOnNode));
    // Contacts from the list only onto an entry, never onto the new-group row.
    EXPECT_TRUE(Form->GroupsVTDragOver(Form->ContactsVT, 50, GroupNode(QStringLiteral("Target")), dpOnNode));
    EXPECT_FALSE(Form->GroupsVTDragOver(Form->ContactsVT, 50, GroupNode(QStringLiteral("Target")), dpAbove));
    const QModelIndex last = Form->GroupsVT->model()->index(Form->GroupsVT->model()->rowCount() - 1, 0);
    EXPECT_FALSE(Form->GroupsVTDragOver(Form->ContactsVT, 50, last, dpOnNode));
    Form->GroupsVTDragOver(nullptr, 0, {}, -1);
    // With the group's members in the list: they follow it.
    Focus(Form->FindGroupsRootNode(0, 1));
    // The members are loaded in the list while the group itself is dragged. They follow the group
    // into account 2 although no contact is selected.
    Form->LoadContacts(QString(), false);
    Form->GroupsVT->selectionModel()->select(GroupNode(QStringLiteral("Moved")), QItemSelectionModel::ClearAndSelect);
    // Sets the current node without touching the selection made just before.
    Form->GroupsVT->selectionModel()->setCurrentIndex(GroupNode(QStringLiteral("Moved")), QItemSelectionModel::NoUpdate);
    // Three things have to arrive in account 2: the group, its subgroup and the member. The checks
    // below read each from the database.
    Form->GroupsVTDropEntries(GroupNode(QStringLiteral("Target")), dpOnNode);
    EXPECT_TRUE(Errors.isEmpty());
    const auto groupAccountOf = [&](qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select idAccount from Groups where idContact=:P0"), id);
    };
    EXPECT_EQ(groupAccountOf(moved), 2);
    EXPECT_EQ(groupAccountOf(child), 2);
    EXPECT_EQ(accountOf(ann), 2);
}

TEST_F(ContactsFormTest, groupsDroppedBetweenOthersKeepTheManualOrderAfterARebuildAndAccountsTheirs) {
    NewAccount(2, QStringLiteral("Beta"));
    NewAccount(3, QStringLiteral("Gamma"));
    NewProfile(2, 23, 1);
    NewProfile(3, 23, 1);
    NewGroup(QStringLiteral("Alpha"), {});
    NewGroup(QStringLiteral("Omega"), {});
    Open(0);
    const auto groupsOf = [&]() { return Children(1); };
    ASSERT_EQ(groupsOf(), (QStringList{"Alpha", "Omega"}));
    Focus(GroupNode(QStringLiteral("Omega")));
    Form->GroupsVT->selectionModel()->select(GroupNode(QStringLiteral("Omega")), QItemSelectionModel::ClearAndSelect);
    Form->GroupsVTDropEntries(GroupNode(QStringLiteral("Alpha")), dpAbove);
    // Dropping between two groups switches the tree to the manual order 0. With the order by name
    // still in force Alpha would return to the top.
    EXPECT_EQ(Form->FGrView->SortField(), 0);
    // Without the remembered focus the rebuild shows the order as it is stored.
    Form->FGrSelectedID.clear();
    Form->LoadGroups();
    EXPECT_EQ(groupsOf(), (QStringList{"Omega", "Alpha"}));
    // An account above another: the order is stored.
    QStringList tops = TopTexts();
    ASSERT_GE(tops.indexOf(QStringLiteral("Gamma")), 0);
    const QModelIndex gamma = GroupNode(QStringLiteral("Gamma"));
    Focus(gamma);
    Form->GroupsVT->selectionModel()->select(gamma, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(Form->GroupsVTDragOver(Form->GroupsVT, 50, GroupNode(QStringLiteral("Beta")), dpAbove));
    // The accounts have an order of their own, apart from that of the groups. It is read again by
    // the rebuild that follows.
    Form->GroupsVTDropEntries(GroupNode(QStringLiteral("Beta")), dpAbove);
    Form->LoadGroups();
    tops = TopTexts();
    EXPECT_LT(tops.indexOf(QStringLiteral("Gamma")), tops.indexOf(QStringLiteral("Beta")));
}

TEST_F(ContactsFormTest, groupsTreeRenameRulesDoubleClickAfterExpandAndLinksInGroupNames) {
    NewAccount(2, QStringLiteral("Cloud"));
    NewProfile(2, 23, 1);
    NewContact(QStringLiteral("col@example.org"), QString(), 1, false, true);
    const qint64 locked = NewGroup(QStringLiteral("Locked"), {});
    NewGroup(QStringLiteral("www.example.org"), {});
    Open(0);
    Exec(QStringLiteral("update Groups set WriteAccess=0 where idContact=%1").arg(locked));
    QAbstractItemModel* model = Form->GroupsVT->model();
    const QModelIndex newGroupRow = model->index(model->rowCount() - 1, 0);
    // The row for a new group is edited in place to name it. The favourites, the first account and
    // the collected addresses have fixed names, while a further account may be renamed.
    EXPECT_TRUE(Form->GroupsVTEditing(newGroupRow));
    EXPECT_FALSE(Form->GroupsVTEditing(Form->FindGroupsRootNode(nmGrFavorites, 1)));
    EXPECT_FALSE(Form->GroupsVTEditing(Form->FindGroupsRootNode(0, 1)));
    EXPECT_FALSE(Form->GroupsVTEditing(Form->FindGroupsRootNode(nmGrCollAdr, 1)));
    EXPECT_TRUE(Form->GroupsVTEditing(Form->FindGroupsRootNode(0, 2)));
    EXPECT_TRUE(Form->GroupsVTEditing(GroupNode(QStringLiteral("www.example.org"))));
    // An account renamed in place is stored; an empty name is ignored.
    Form->GroupsVTNewText(Form->FindGroupsRootNode(0, 2), QStringLiteral("Renamed"));
    // Blanks only count as no name, so the first change stands and "Renamed" is what the database
    // has.
    Form->GroupsVTNewText(Form->FindGroupsRootNode(0, 2), QStringLiteral("  "));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from Accounts where idAccount=2")), QStringLiteral("Renamed"));
    // A double click right after an expand opens nothing.
    quint64 now = 50000;
    SetShellTickSource([&] { return now; });
    int edited = 0;
    QObject::connect(Form->EditAction, &QAction::triggered, [&] { ++edited; });
    const QModelIndex linked = GroupNode(QStringLiteral("www.example.org"));
    // Qt reports an expansion only when the state really changes. Whatever it was before, the
    // collapse in between makes the last call a real one and sets its time.
    Form->GroupsVT->expand(linked.parent());
    Form->GroupsVT->collapse(linked.parent());
    Form->GroupsVT->expand(linked.parent());
    const QPoint at = Form->GroupsVT->visualRect(linked).center();
    // No time has passed since the node was opened, so this counts as part of the same clicks and
    // edits nothing. After 1001 ms the same double click is meant as one.
    Form->GroupsVTDblClick(at);
    EXPECT_EQ(edited, 0);
    now += 1001;
    Form->GroupsVTDblClick(at);
    EXPECT_EQ(edited, 1);
    // Ctrl+click on a name that is an address opens it; a plain click does not.
    QList<QUrl> opened;
    SetDesktopHandOff({[&](const QUrl& url) {
                           opened << url;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return true; }});
    const QRect rect = Form->GroupsVT->visualRect(linked);
    const QPoint onName(rect.left() + 10, rect.center().y());
    Form->GroupsVTClick(onName, Qt::NoModifier);
    EXPECT_TRUE(opened.isEmpty());
    Form->GroupsVTClick(onName, Qt::ControlModifier);
    SetDesktopHandOff({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), QStringLiteral("www.example.org"));
    // The count's hint.
    SetLangTexts({{3268, QStringLiteral("Number of items")}});
    Form->GroupsVT->viewport()->repaint();
    const QModelIndex account = Form->FindGroupsRootNode(0, 1);
    const QRect count = Form->GroupsCountRect(account);
    // The place and the text of the count depend on the paint and the settings; where there is
    // none the hint has nothing to belong to.
    if (!Form->GroupsVTCountText(account).isEmpty() && count.width() > 0) {
        Form->GroupsVTMouseMove(count.center());
        EXPECT_EQ(Form->FGroupsHint, QStringLiteral("Number of items"));
    }
}

TEST(ContactNamesCJK, namePartsJoinLastNameFirst) {
    // The parts are first, middle and last name. A first name alone is not enough, a blank inside
    // a part or a Latin part rules the joining out, and Korean names are taken like Chinese and
    // Japanese ones.
    EXPECT_TRUE(IsCJKNameParts(QStringLiteral("太郎"), QString(), QStringLiteral("山田")));
    EXPECT_FALSE(IsCJKNameParts(QStringLiteral("太郎"), QString(), QString()));
    EXPECT_FALSE(IsCJKNameParts(QStringLiteral("太 郎"), QString(), QStringLiteral("山田")));
    EXPECT_FALSE(IsCJKNameParts(QStringLiteral("Ann"), QString(), QStringLiteral("山田")));
    EXPECT_TRUE(IsCJKNameParts(QStringLiteral("민준"), QStringLiteral("김"), QStringLiteral("박")));
    // A name partly in kana is parted by a blank, one in characters alone is not.
    EXPECT_EQ(CJKNameSeparator(QStringLiteral("たろう"), QString(), QStringLiteral("山田")), QStringLiteral(" "));
    EXPECT_EQ(CJKNameSeparator(QStringLiteral("太郎"), QString(), QStringLiteral("山田")), QString());
    // The blanks around a part are cut off before joining. The next line shows the order with
    // letters: last, middle, first.
    EXPECT_EQ(CJKNameJoin(QStringLiteral(" 太郎 "), QString(), QStringLiteral("山田"), QString()), QStringLiteral("山田太郎"));
    EXPECT_EQ(CJKNameJoin(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral(" ")),
              QStringLiteral("c b a"));
}


// ---- Commands -------------------------------------------------------------------------------

class ContactsCommandsTest : public ContactsFormTest {
protected:
    // Gives the commands their texts. The tree's captions set by the base are not in this table,
    // so tests that compare such captions set them again.
    void SetUp() override {
        ContactsFormTest::SetUp();
        SetLangTexts({{114, QStringLiteral("Copy")}, {203, QStringLiteral("Delete?")}, {215, QStringLiteral("Read-only")},
                      {245, QStringLiteral("Some read-only")}, {82, QStringLiteral("Question")},
                      {1981, QStringLiteral("(Empty)")}, {80, QStringLiteral("Error")}});
    }
    void SelectNames(const QStringList& names) { SelectContactNames(*Form, names); }
    int Count(const QString& SQL) { return DB->ReadFieldAsInteger(SQL); }
    // Reads the account from the database into a list of its own, sorted by name, so the result
    // does not depend on what the window shows or has merged.
    QStringList StoredFirstNames(qint32 account = 1) {
        TContactList list(*DB);
        list.LoadAccount(account);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->GetFieldByID(1);
        names.sort();
        return names;
    }
};

TEST_F(ContactsCommandsTest, deleteMovesToTheTrashAndShiftDeletesForGood) {
    Settings::Trash::Enabled = true;
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    NewContact(QStringLiteral("Cid"));
    Open(3);
    TPromptAnswerer answers;
    // One button is queued for the next question, so an answer has to be set before each command
    // that asks.
    answers.AnswerButton(IDYES);
    SelectNames({QStringLiteral("Ann")});
    Form->DeleteMIClick(false);
    // Status 1 marks a contact in the trash; its row is still there. The delete with Shift below
    // takes the row itself, so the query counts 0.
    EXPECT_EQ(Count(QStringLiteral("select Status from Contacts where idContact=%1").arg(ann)), 1);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Bob"), QStringLiteral("Cid")}));
    answers.AnswerButton(IDYES);
    SelectNames({QStringLiteral("Bob")});
    Form->DeleteMIClick(true);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1").arg(bob)), 0);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Cid")});
    // No: nothing changes.
    answers.AnswerButton(IDNO);
    SelectNames({QStringLiteral("Cid")});
    Form->DeleteMIClick(false);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Cid")});
    // The trash setting is not among those the fixture's TearDown puts back.
    Settings::Trash::Enabled.Reset();
}

TEST_F(ContactsCommandsTest, deleteWithAGroupFocusedAndNoOnlyTakesTheContactsOutOfTheGroup) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    const qint64 group = NewGroup(QStringLiteral("Team"), {ann, bob});
    NewGroup(QStringLiteral("Other"), {ann});
    Open(2);
    Focus(GroupNode(QStringLiteral("Team")));
    Form->LoadContacts(QString(), false);
    ASSERT_EQ(Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    TPromptAnswerer answers;
    // With a group focused the answer No does not cancel: it takes the contact out of the group
    // and keeps it otherwise.
    answers.AnswerButton(IDNO);
    SelectNames({QStringLiteral("Ann")});
    Form->DeleteMIClick(false);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Bob")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees where idTask=%1 and idContact=%2").arg(group).arg(ann)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1 and Status=0").arg(ann)), 1);
    // Ann was in Team and in Other. One membership is left, so only the focused group let her go.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees where idContact=%1").arg(ann)), 1);
}

TEST_F(ContactsCommandsTest, copyThenPasteNamesTheCopiesAndCutThenPasteKeepsTheIDs) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    Open(2);
    SelectNames({QStringLiteral("Ann")});
    ASSERT_TRUE(Form->CopyToClipboard());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Ann")));
    Form->PasteMIClick();
    Form->PasteMIClick();
    // Each paste from the same clipboard gets the next free number, since "Ann" and after the
    // first paste "Ann (Copy 1)" are taken.
    EXPECT_EQ(StoredFirstNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Ann (Copy 1)"),
                                               QStringLiteral("Ann (Copy 2)"), QStringLiteral("Bob")}));
    // The pasted ones are selected.
    EXPECT_EQ(Form->GetFocusedContact()->GetFieldByID(1), QStringLiteral("Ann (Copy 2)"));
    SelectNames({QStringLiteral("Bob")});
    Form->CutMIClick();
    // Cutting removes the row at once, although the trash is not asked. The paste then brings the
    // contact back under its old id and without a "(Copy)" in its name, as there is no original
    // beside it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1").arg(bob)), 0);
    Form->PasteMIClick();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactEditView where idContact=%1").arg(bob)), 1);
    EXPECT_EQ(StoredFirstNames().count(QStringLiteral("Bob")), 1);
}

TEST_F(ContactsCommandsTest, aTruncatedOrWrongKindClipboardStreamPastesNothing) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    SelectNames({QStringLiteral("Ann")});
    ASSERT_TRUE(Form->CopyToClipboard());
    // The stream as the copy wrote it. The length check makes sure that cutting off 7 bytes leaves
    // something to read.
    const QByteArray whole = GetClipboardData(QString::fromLatin1(ContactClipboardFormat));
    ASSERT_GT(whole.size(), 20);
    // Cut short: the read error, nothing added.
    PutClipboardData(whole.left(whole.size() - 7), QString::fromLatin1(ContactClipboardFormat), true);
    Form->PasteMIClick();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], QStringLiteral("Stream read error"));
    // Cleared because the check in TearDown would take the expected error for a failure.
    Errors.clear();
    EXPECT_EQ(StoredFirstNames(), QStringList{QStringLiteral("Ann")});
    // Two group lists: the contacts' part is of the wrong kind and empty.
    TContactList groups(*DB, true);
    TMemoryStream stream;
    groups.StoreToStream(stream);
    // Written twice, so the stream has as many parts as a real copy but a list of groups where the
    // contacts belong. No error is expected, and nothing is pasted.
    groups.StoreToStream(stream);
    PutClipboardData(stream.Data(), QString::fromLatin1(ContactClipboardFormat), true);
    Form->PasteMIClick();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(StoredFirstNames(), QStringList{QStringLiteral("Ann")});
}

TEST_F(ContactsCommandsTest, copiedGroupsCarrySubgroupsAndMembersPointAtThePastedContacts) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    const qint64 team = NewGroup(QStringLiteral("Team"), {ann});
    NewGroup(QStringLiteral("Sub"), {bob}, 1, team);
    Open(2);
    Focus(GroupNode(QStringLiteral("Team")));
    // Tells the window that its commands are meant for the groups tree. Otherwise the copy would
    // take the contacts chosen in the list.
    Form->FGroupActive = true;
    ASSERT_TRUE(Form->CopyToClipboard());
    Form->PasteMIClick();
    // Two more groups, two more contacts; the copies' members are the copies
    // (which also join the focused group).
    EXPECT_EQ(Count(QStringLiteral("select count(*) from GroupEditView where Status=0")), 4);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactEditView where Status=0 and CollAdr=0")), 4);
    // Ann was in Team before; the two pasted contacts join it as the focused group, which makes 3.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees where idTask=%1").arg(team)), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees a join GroupEditView g on g.idContact=a.idTask "
                                   "where a.idContact in (%1,%2)").arg(ann).arg(bob)),
              2);
    // Team has 3 members, Sub has Bob, and the two copied groups have one copied contact each: 3 +
    // 1 + 1 + 1 = 6. The query before it shows that the originals gained no membership.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees")), 6);
}

TEST_F(ContactsCommandsTest, editIsDisabledWithSixteenSelectedAndDeleteRulesFollowTheFocus) {
    QStringList names;
    for (int i = 0; i < 16; ++i) {
        names << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
        NewContact(names.last());
    }
    Open(16);
    // Fifteen is the largest number that can still be edited. The first check fails for another
    // reason: the command belongs to the list that has the focus.
    SelectNames(names.mid(0, 15));
    EXPECT_FALSE(Form->EditUpdate()) << "the list does not have the focus";
    QApplication::setActiveWindow(Form.get());
    Form->ContactsVT->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->ContactsVT->hasFocus(); }, 5000));
    SelectNames(names.mid(0, 15));
    EXPECT_TRUE(Form->EditUpdate());
    EXPECT_TRUE(Form->DeleteUpdate());
    SelectNames(names);
    EXPECT_FALSE(Form->EditUpdate());
    // The editor seam gets every selected contact.
    int opened = 0;
    // Receives what would open an editor. It counts the calls and returns false, so no dialog
    // appears.
    TContactsForm::EditContactHook = [&](const TContactsForm::TContactEditRequest& R) {
        EXPECT_FALSE(R.Group);
        ++opened;
        return false;
    };
    Form->EditMIClick();
    // The command itself takes all 16: the limit is applied where the button is enabled and not
    // again here.
    EXPECT_EQ(opened, 16);
    TContactsForm::EditContactHook = nullptr;
}

// The default toolbar holds the delete button beside the add button; the
// favourite button waits to be added; both follow the rows chosen, and the
// contact menu marks favourites too.
TEST_F(ContactsCommandsTest, theToolbarDeletesAndMarksFavouritesAsTheRowsChosenAllow) {
    Settings::Trash::Enabled = true;
    SetLangTexts({{221, QStringLiteral("Delete")}, {6166, QStringLiteral("Add to favorites")},
                  {249, QStringLiteral("Favorite")}, {1924, QStringLiteral("Filter")}});
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    const QString layout = GetToolbarLayout(Form->TopTB, false);
    // Checks the start of the layout only, so entries after the delete button may change without
    // touching this test.
    EXPECT_TRUE(layout.startsWith(QStringLiteral("-228,-229,"))) << layout.toStdString();
    ASSERT_NE(Form->DeleteTBI, nullptr);
    ASSERT_NE(Form->FavoriteTBI, nullptr);
    EXPECT_TRUE(Form->DeleteTBI->isVisible());
    EXPECT_FALSE(Form->FavoriteTBI->isVisible());
    EXPECT_FALSE(layout.contains(QStringLiteral("-6166")));
    // Added by the user, the favourite button stays.
    SetToolbarLayout(Form->TopTB, QStringLiteral("-228,-229,2,-6166,-1924,-6042"), false, false);
    EXPECT_TRUE(Form->FavoriteTBI->isVisible());
    auto* deleteButton = qobject_cast<QToolButton*>(Form->TopTB->widgetForAction(Form->DeleteTBI));
    auto* favoriteButton = qobject_cast<QToolButton*>(Form->TopTB->widgetForAction(Form->FavoriteTBI));
    ASSERT_NE(deleteButton, nullptr);
    ASSERT_NE(favoriteButton, nullptr);
    QApplication::setActiveWindow(Form.get());
    Form->ContactsVT->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->ContactsVT->hasFocus(); }, 5000));
    // Nothing chosen: nothing to delete or mark.
    Form->ContactsVT->selectionModel()->clear();
    EXPECT_FALSE(deleteButton->isEnabled());
    EXPECT_FALSE(favoriteButton->isEnabled());
    // Choosing a row, with the focus staying in the list, enables both.
    SelectNames({QStringLiteral("Ann")});
    EXPECT_TRUE(deleteButton->isEnabled());
    EXPECT_TRUE(favoriteButton->isEnabled());
    favoriteButton->click();
    TContact* ann = nullptr;
    for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
        if (Form->FContactsModel->MarkAt(r) == 0 && Form->FContactsModel->ContactAt(r)->GetFieldByID(1) == u"Ann")
            ann = Form->FContactsModel->ContactAt(r);
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(ann->Favorite());
    // The contact menu offers the same mark, checked for a favourite.
    EXPECT_TRUE(Form->ContactPM->actions().contains(Form->FavoriteAction));
    // Selected again because marking a contact can move or refresh its row. The update then sets
    // the check mark for the contact that is focused.
    SelectNames({QStringLiteral("Ann")});
    Form->FavoriteForTBUpdate();
    EXPECT_TRUE(Form->FavoriteAction->isVisible());
    EXPECT_TRUE(Form->FavoriteAction->isChecked());
    // The delete button takes the chosen contact into the trash.
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    SelectNames({QStringLiteral("Bob")});
    deleteButton->click();
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Ann")});
    Settings::Trash::Enabled.Reset();
    // The Actions menu switches the column filters of the table layout.
    ASSERT_NE(Form->FilterAMI, nullptr);
    EXPECT_TRUE(Form->TBXSubmenuItem4->actions().contains(Form->FilterAMI));
    EXPECT_EQ(Form->FilterAMI->text(), QStringLiteral("Filter"));
    // The column filters belong to the table layout, so that is switched on first. The menu's
    // entries are brought up to date when it is about to open, which the emitted signal stands
    // for.
    Form->SplitModeClick(1);
    emit Form->TBXSubmenuItem4->aboutToShow();
    ASSERT_TRUE(Form->FilterAMI->isEnabled());
    EXPECT_FALSE(Form->FilterAMI->isChecked());
    Form->FilterAMI->trigger();
    EXPECT_TRUE(Form->FFilters != nullptr);
    emit Form->TBXSubmenuItem4->aboutToShow();
    EXPECT_TRUE(Form->FilterAMI->isChecked());
}

// A right click opens the menu of the list it is made in: the contact menu
// over the contacts, the group menu over the groups, the add menu over the
// new-group row.
TEST_F(ContactsCommandsTest, aRightClickOpensTheMenuOfItsList) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewGroup(QStringLiteral("Team"), {ann});
    Open(1);
    // Builds the event a mouse would cause, aimed at the middle of the node. It goes to the
    // viewport, where the view expects it, with the matching place on the screen.
    const auto rightClick = [](QAbstractItemView* View, const QModelIndex& Node) {
        const QPoint at = View->visualRect(Node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, View->viewport()->mapToGlobal(at));
        QApplication::sendEvent(View->viewport(), &event);
    };
    // Any contact will do; the loop ends with the last one. The quick-add copy has a mark and
    // would not open the contact menu.
    int row = -1;
    for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
        if (Form->FContactsModel->MarkAt(r) == 0) row = r;
    ASSERT_GE(row, 0);
    QAbstractItemModel* groups = Form->GroupsVT->model();
    QModelIndex newGroupRow;
    for (int r = 0; r < groups->rowCount(); ++r)
        if (NodeMark(groups->index(r, 0)) == nmGrNewGroup) newGroupRow = groups->index(r, 0);
    ASSERT_TRUE(newGroupRow.isValid());
    struct TCase {
        QAbstractItemView* View;
        QModelIndex Node;
        QMenu* Menu;
    };
    const TCase cases[] = {
        {Form->ContactsVT, Form->FContactsModel->index(row, 0), Form->ContactPM},
        {Form->GroupsVT, GroupNode(QStringLiteral("Team")), Form->GroupPM},
        {Form->GroupsVT, newGroupRow, Form->AddNewGroupPM},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(c.Node.isValid()) << c.Menu->objectName().toStdString();
        rightClick(c.View, c.Node);
        EXPECT_TRUE(WaitFor([&] { return c.Menu->isVisible(); }, 5000)) << c.Menu->objectName().toStdString();
        // The other two menus have to stay closed, or a right click would open two at once.
        for (QMenu* other : {Form->ContactPM, Form->GroupPM, Form->AddNewGroupPM})
            if (other != c.Menu) {
                EXPECT_FALSE(other->isVisible()) << other->objectName().toStdString();
            }
        // Closed and awaited before the next round, since an open menu would take the following
        // click.
        c.Menu->close();
        EXPECT_TRUE(WaitFor([&] { return !c.Menu->isVisible(); }, 5000));
    }
}

TEST_F(ContactsCommandsTest, theToolbarsAddButtonOpensTheEditorForANewContact) {
    Open(0);
    int opened = 0;
    TContactsForm::EditContactHook = [&](const TContactsForm::TContactEditRequest& R) {
        EXPECT_FALSE(R.Group);
        ++opened;
        return false;
    };
    Form->AddBtn->click();
    EXPECT_EQ(opened, 1);
    // Insert in the groups tree, the group menu's key for a new contact.
    QApplication::setActiveWindow(Form.get());
    Form->GroupsVT->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->GroupsVT->hasFocus(); }, 5000));
    // The key has to reach the tree as the focused widget, which is why the window is made active
    // first. With the button's click this makes two requests for a new contact.
    QTest::keyClick(Form->GroupsVT, Qt::Key_Insert);
    TContactsForm::EditContactHook = nullptr;
    EXPECT_EQ(opened, 2);
}

TEST_F(ContactsCommandsTest, theNewGroupRowsMenuOffersANewGroupWithoutTheAccountDialog) {
    Open(0);
    // Without this service the entry for a new account cannot work. The test needs that state, so
    // it is checked and not assumed.
    ASSERT_EQ(ShellInterface<ISyncAccountsShell>(), nullptr);
    emit Form->AddNewGroupPM->aboutToShow();
    QList<QAction*> shown;
    for (QAction* a : Form->AddNewGroupPM->actions())
        if (a->isVisible() && a->isEnabled()) shown << a;
    // One usable entry is left. An empty menu would open as nothing at all and the row would seem
    // dead.
    ASSERT_EQ(shown.size(), 1) << "the row's menu is not empty without the account dialog";
    EXPECT_EQ(shown.front()->text(), GetLangStr(3971));
    std::vector<bool> groups;
    TContactsForm::EditContactHook = [&](const TContactsForm::TContactEditRequest& R) {
        groups.push_back(R.Group);
        return false;
    };
    shown.front()->trigger();
    TContactsForm::EditContactHook = nullptr;
    // One request, and it asks for a group and not for a contact.
    EXPECT_EQ(groups, std::vector<bool>{true});
}

TEST_F(ContactsCommandsTest, statusCommandsChangeTheAccessAndRecordAnUndoStep) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    Open(1);
    // Emptied so that the step found below is the one this command records.
    TContactsForm::ContactsUndoStack->Reset();
    SelectNames({QStringLiteral("Ann")});
    Form->StatusMIClick(1, false);
    // A ReadAccess of 0 is private and -1 is public. Both values appear again in the undo and redo
    // checks.
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), 0);
    ASSERT_TRUE(TContactsForm::ContactsUndoStack->CanUndo());
    const auto listedAccess = [&] {
        TVexaItem* item = Form->FContView->Contacts().FindItem(ann);
        // A contact missing from the list gives 1, which is neither of the two values waited for,
        // so a lost contact cannot pass as a change.
        return item ? qint64(item->Access()) : qint64(1);
    };
    EXPECT_TRUE(WaitFor([&] { return listedAccess() == 0; }, 5000)) << "the window shows the change";
    // Undo brings back the access the contact had; redo makes it private again.
    Form->UndoExecute();
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), -1);
    EXPECT_TRUE(WaitFor([&] { return listedAccess() == -1; }, 5000)) << "the window shows the undo";
    ASSERT_TRUE(TContactsForm::ContactsUndoStack->CanRedo());
    Form->RedoExecute();
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), 0);
    EXPECT_TRUE(WaitFor([&] { return listedAccess() == 0; }, 5000)) << "the window shows the redo";
    // Back to public, and undone to private again.
    SelectNames({QStringLiteral("Ann")});
    Form->StatusMIClick(0, false);
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), -1);
    Form->UndoExecute();
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), 0);
}

TEST_F(ContactsCommandsTest, aSecondStatusChangeBeforeTheWindowRefreshesUndoesToTheFirst) {
    // The second change comes before the window has merged the first one.
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    Open(1);
    TContactsForm::ContactsUndoStack->Reset();
    SelectNames({QStringLiteral("Ann")});
    Form->StatusMIClick(1, false);
    Form->StatusMIClick(0, false);
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), -1);
    // The two commands led from -1 to 0 and back to -1. The first undo has to return to 0, which
    // the window had not shown yet when the second command ran, and the second undo returns to -1.
    Form->UndoExecute();
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), 0);
    Form->UndoExecute();
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts where idContact=%1").arg(ann)), -1);
}

TEST_F(ContactsCommandsTest, escInTheQuickAddRowWritesNothingAndACommitMakesAMemberWithTheGroupsAccess) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 team = NewGroup(QStringLiteral("Team"), {ann});
    // An access that is neither public nor private, so it can be recognised on the contact added
    // below.
    Exec(QStringLiteral("update Groups set ReadAccess=5, WriteAccess=5 where idContact=%1").arg(team));
    Open(1);
    // Makes the next load read the groups again, so that the window knows the access just written
    // by SQL.
    Form->GroupsChanged = true;
    Form->LoadContacts(QString(), false);
    Focus(GroupNode(QStringLiteral("Team")));
    Form->LoadContacts(QString(), false);
    const int members = Count(QStringLiteral("select count(*) from Assignees where idTask=%1").arg(team));
    // Typed, then cancelled: no contact, no member row.
    Form->FAddNewEditColumn = 0;
    // Hands over a value as the closing editor would. The cancel that follows must win over the
    // storing that was about to begin, so both counts stay as they were.
    Form->ContactsAddNewVTNewData(Form->FAddNewModel->ColumnOfField(1), QStringLiteral("Zed"));
    Form->ContactsAddNewVTEditCancelled();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees where idTask=%1").arg(team)), members);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts")), 1);
    ASSERT_TRUE(WaitFor([&] { return Form->FAddNewModel->NodeCount() == 1; }, 5000));
    // Typed and committed: a member with the group's access, listed.
    Form->FAddNewEditColumn = 0;
    // While this is set a finished value is taken as followed by Tab: it stays in the row and is
    // not stored. CommitQuickAdd then stores at a moment the test chooses.
    Form->FQuickAddTabbing = true;
    Form->ContactsAddNewVTNewData(Form->FAddNewModel->ColumnOfField(1), QStringLiteral("Zoe"));
    Form->FQuickAddTabbing = false;
    Form->CommitQuickAdd(false);
    ASSERT_TRUE(WaitFor([&] { return Listed().contains(QStringLiteral("Zoe")); }, 5000));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Assignees where idTask=%1").arg(team)), members + 1);
    // Picks the member that is not Ann. Its access must be the group's 5 and not the default of a
    // new contact.
    EXPECT_EQ(Count(QStringLiteral("select ReadAccess from Contacts c where exists (select 1 from Assignees a where "
                                   "a.idContact=c.idContact and a.idTask=%1) and c.idContact<>%2").arg(team).arg(ann)),
              5);
    EXPECT_EQ(Form->GetFocusedContact()->GetFieldByID(1), QStringLiteral("Zoe"));
}

TEST_F(ContactsCommandsTest, quickAddInThePeopleLayoutSplitsTheNameAndFavouritesMarkIt) {
    Settings::Contacts::VerticalSplit2 = 3;
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Focus(Form->FindGroupsRootNode(nmGrFavorites, 1));
    Form->LoadContacts(QString(), false);
    Form->FAddNewEditColumn = 0;
    Form->FQuickAddTabbing = true;
    // The people layout has one column for the whole name, so the text has to be split: "Kim" goes
    // to field 1 and "Park" to field 2.
    Form->ContactsAddNewVTNewData(0, QStringLiteral("Kim Park"));
    Form->FQuickAddTabbing = false;
    Form->CommitQuickAdd(false);
    ASSERT_TRUE(WaitFor([&] { return Listed().contains(QStringLiteral("Kim")); }, 5000));
    TContactList list(*DB);
    list.LoadAll();
    TContact* kim = nullptr;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetFieldByID(1) == u"Kim") kim = list.Get(i);
    ASSERT_TRUE(kim);
    EXPECT_EQ(kim->GetFieldByID(2), QStringLiteral("Park"));
    // The contact was made while the favourites were shown. Without the mark it would vanish from
    // the list as soon as it is stored.
    EXPECT_TRUE(kim->Favorite());
    // A fresh idle row follows.
    EXPECT_EQ(Form->FAddNewModel->MarkAt(0), nmContQuickAdd);
}

TEST_F(ContactsCommandsTest, filtersOffDeletesEveryContainersTemplateAndTheDateEntriesToggle) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // Switches the column filters on and stores a template for the focused container.
    Form->FilterExecute();
    ASSERT_TRUE(Form->FFilters);
    // A second template for a container that does not exist in the tree. Switching the filters off
    // has to delete this one too, or old filters would come back when that container is opened.
    TTemplate* other = Form->FSavedFilters->FindTemplate(QStringLiteral("12345"), true);
    other->SetTemplateType(ttContactsFilter);
    other->SetText(QStringList{QStringLiteral("1=Ann")});
    other->Store(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Templates where TemplateType=%1").arg(int(ttContactsFilter))), 2);
    Form->FilterExecute();
    EXPECT_FALSE(Form->FFilters);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Templates where TemplateType=%1").arg(int(ttContactsFilter))), 0);
    // Today twice clears; a custom range keeps whole days, D1 = D2 admits none.
    Form->ModiFilterTodayTBMIClick(1);
    EXPECT_EQ(Form->CheckedModiFilter(), 1);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Ann")});
    Form->ModiFilterTodayTBMIClick(1);
    EXPECT_EQ(Form->FModiFilterAfter, 0);
    EXPECT_EQ(Form->CheckedModiFilter(), -1);
    // Dates are numbers of days, so cutting off the fraction leaves midnight of today.
    const TDateTime today(std::floor(double(TDateTime::Now())));
    // The user picks today for both ends of the range.
    auto handled = vexauitest::Once<TDateRangeDialog>([&](TDateRangeDialog* d) {
        // Setting a date box normally informs the dialog, which could then adjust the other end.
        // The blockers let both dates through as given.
        const QSignalBlocker a(d->AfterDTP);
        const QSignalBlocker b(d->BeforeDTP);
        d->AfterDTP->setDate(today.ToQDate());
        d->BeforeDTP->setDate(today.ToQDate());
        d->OKBtn->click();
    });
    Form->ModiFilterTodayTBMIClick(0);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(Form->FModiFilterAfter, today);
    EXPECT_EQ(Form->FModiFilterBefore, today);
    // The range takes in its start and leaves out its end. With today at both ends nothing fits,
    // although Ann was changed today.
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(Form->CheckedModiFilter(), 0);
    // Cancelled: unchanged.
    handled = vexauitest::Once<TDateRangeDialog>([](TDateRangeDialog* d) { d->CancelBtn->click(); });
    Form->ModiFilterTodayTBMIClick(0);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(Form->FModiFilterAfter, today);
    // Last year: 1 January last year to 1 January this year.
    Form->ModiFilterTodayTBMIClick(5);
    int y = 0, m = 0, d = 0;
    TDateTime::Now().DecodeDate(y, m, d);
    // Checked against the current year, so the expected bounds move along with the clock: both are
    // a 1 January, one year apart.
    EXPECT_EQ(Form->FModiFilterAfter, TDateTime::EncodeDate(y - 1, 1, 1));
    EXPECT_EQ(Form->FModiFilterBefore, TDateTime::EncodeDate(y, 1, 1));
    EXPECT_EQ(Form->CheckedModiFilter(), 5);
}

TEST_F(ContactsCommandsTest, theFavouriteToggleGivesEverySelectedContactTheFocusedOnesOpposite) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"), QString(), 1, true);
    NewContact(QStringLiteral("Cid"));
    Open(3);
    SelectNames({QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid")});
    ASSERT_EQ(Form->GetFocusedContact()->GetFieldByID(1), QStringLiteral("Ann"));
    // Ann has the focus and is no favourite, so the command sets the mark for all three. Bob
    // already has it and keeps it instead of being switched off.
    Form->FavoriteForTBExecute();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactEditView where Status=0")), 3);
    TContactList list(*DB);
    list.LoadAll();
    for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.Get(i)->Favorite()) << i;
}

TEST_F(ContactsCommandsTest, groupsSortTwiceReversesAndTheLastVisibleColumnStays) {
    NewContact(QStringLiteral("Ann"));
    NewGroup(QStringLiteral("A"), {});
    NewGroup(QStringLiteral("B"), {});
    Open(1);
    SetLangTexts({{406, QStringLiteral("Last changed")}, {405, QStringLiteral("Name")}});
    Form->SortGroupsBy(2);
    EXPECT_EQ(Form->FGrView->SortField(), 2);
    // Choosing the same order again changes the sign. The caption then shows the other direction,
    // and the arrow's sense depends on the field: dates start with the newest, names with A.
    Form->SortGroupsBy(2);
    EXPECT_EQ(Form->FGrView->SortField(), -2);
    EXPECT_EQ(Form->GroupSortCaption(2), QStringLiteral("Last changed \u2191"));
    Form->SortGroupsBy(3);
    EXPECT_EQ(Form->GroupSortCaption(3), QStringLiteral("Name \u2191"));
    // Hide every column but one: the last stays.
    TFieldList& fields = Form->FContView->Fields();
    std::vector<qint32> visible;
    for (qsizetype i = 0; i < fields.Count(); ++i)
        if (fields.Get(i)->Visible()) visible.push_back(fields.Get(i)->idField());
    ASSERT_GE(visible.size(), 2u);
    // Hides the visible columns one by one except the last. The call returns true when it did so
    // and false when it refuses, as it must for the column left over.
    for (size_t i = 0; i + 1 < visible.size(); ++i) EXPECT_TRUE(Form->ContactFieldsPMClick(visible[i]));
    EXPECT_FALSE(Form->ContactFieldsPMClick(visible.back()));
    EXPECT_TRUE(Form->FContView->Fields().FindField(visible.back())->Visible());
}

// The groups' order is reached from the group menu and from both layout
// menus, whose entries show the order chosen and reorder the tree.
TEST_F(ContactsCommandsTest, theGroupMenuAndTheLayoutMenusOfferTheGroupsOrder) {
    SetLangTexts({{405, QStringLiteral("Name")}, {406, QStringLiteral("Last changed")}, {2801, QStringLiteral("Created")},
                  {533, QStringLiteral("Custom order")}, {404, QStringLiteral("Sort")}, {8050, QStringLiteral("Sort groups")}});
    const qint64 alpha = NewGroup(QStringLiteral("Alpha"), {});
    const qint64 omega = NewGroup(QStringLiteral("Omega"), {});
    // Omega was made later.
    Exec(QStringLiteral("update Groups set Created='2020-01-01 10:00:00' where idContact=%1").arg(alpha));
    Exec(QStringLiteral("update Groups set Created='2021-01-01 10:00:00' where idContact=%1").arg(omega));
    Open(0);
    ASSERT_EQ(Children(1), (QStringList{"Alpha", "Omega"}));
    // The three sort menus are found by object name. They have the same kind of entries, so one
    // table of steps can go through all of them.
    QMenu* groupMenu = Form->findChild<QMenu*>(QStringLiteral("GrSortMI"));
    ASSERT_NE(groupMenu, nullptr);
    EXPECT_TRUE(Form->GroupPM->actions().contains(groupMenu->menuAction()));
    QMenu* layoutMenu = Form->LayoutTBSMI;
    ASSERT_NE(layoutMenu, nullptr);
    auto* layoutButton = Form->TopTB->findChild<QToolButton*>(QStringLiteral("TableViewTBSMIBtn"));
    ASSERT_NE(layoutButton, nullptr);
    EXPECT_EQ(layoutButton->menu(), layoutMenu);
    // The toolbar's Layout menu holds the table view and the layout switches.
    for (QAction* a : {Form->TableViewTBSMI->menuAction(), Form->HideGroupAction, Form->ViewLettersAction,
                       Form->QuickAddBarAction, Form->ShowNumberAction})
        EXPECT_TRUE(layoutMenu->actions().contains(a)) << a->objectName().toStdString();
    QMenu* toolbarSort = Form->findChild<QMenu*>(QStringLiteral("SortGrTBSMI"));
    QMenu* viewSort = Form->findChild<QMenu*>(QStringLiteral("SortGrVSMI"));
    ASSERT_NE(toolbarSort, nullptr);
    ASSERT_NE(viewSort, nullptr);
    EXPECT_TRUE(layoutMenu->actions().contains(toolbarSort->menuAction()));
    EXPECT_TRUE(Form->ContViewMI->actions().contains(viewSort->menuAction()));
    EXPECT_EQ(viewSort->title(), QStringLiteral("Sort groups"));
    EXPECT_EQ(groupMenu->title(), QStringLiteral("Sort"));
    const auto entry = [](QMenu* Menu, const char* Name) {
        return Menu->findChild<QAction*>(QString::fromLatin1(Name));
    };
    // One choice in one menu and what the tree and the menu must show afterwards. The steps build
    // on each other: choosing the order already in force reverses it.
    struct TStep {
        QMenu* Menu;
        const char* Entry;
        qint32 Sort;
        QStringList Order;
        QString Caption;  // of the entry after the choice, as the menu shows it
    };
    const TStep steps[] = {
        {groupMenu, "SortNameMI", -3, {"Omega", "Alpha"}, QStringLiteral("Name \u2193")},
        {toolbarSort, "SortNameMI", 3, {"Alpha", "Omega"}, QStringLiteral("Name \u2191")},
        // Dates come newest first, and reversed oldest first.
        {viewSort, "SortCreatMI", 4, {"Omega", "Alpha"}, QStringLiteral("Created \u2193")},
        {viewSort, "SortCreatMI", -4, {"Alpha", "Omega"}, QStringLiteral("Created \u2191")},
        // Both groups share the manual position: only the choice is checked.
        {groupMenu, "SortCustomMI", 0, {}, QStringLiteral("Custom order")},
    };
    // The view starts ordered by name, so the first choice reverses it.
    Form->FGrView->SetSortField(3);
    for (const TStep& step : steps) {
        QAction* a = entry(step.Menu, step.Entry);
        ASSERT_NE(a, nullptr) << step.Entry;
        a->trigger();
        EXPECT_EQ(Form->FGrView->SortField(), step.Sort) << step.Entry;
        if (!step.Order.isEmpty()) {
            EXPECT_EQ(Children(1), step.Order) << step.Entry;
        }
        // Brings the entries up to date as opening the menu would, so that check mark and caption
        // can be compared without showing it.
        Form->SortTBXMIPopup(step.Menu);
        EXPECT_TRUE(a->isChecked()) << step.Entry;
        EXPECT_EQ(a->text(), step.Caption) << step.Entry;
        // One entry at a time may be checked, also after a choice that was made in another menu.
        for (QAction* other : step.Menu->actions())
            if (other != a) {
                EXPECT_FALSE(other->isChecked()) << other->objectName().toStdString();
            }
    }
}

TEST_F(ContactsCommandsTest, aContactChangedOrDeletedElsewhereIsMergedKeepingSelectionAndUndo) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    NewContact(QStringLiteral("Cid"));
    Open(3);
    SelectNames({QStringLiteral("Cid")});
    const bool couldUndo = TContactsForm::ContactsUndoStack->CanUndo();
    {
        // A connection of its own stands for another program. It ends with the block, so nothing
        // of it is open when the window refreshes.
        auto other = Connect(QStringLiteral("SYSDBA"));
        TContactList list(*other);
        list.Load(QString::number(ann));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(2, QStringLiteral("Changed"));
        list.Get(0)->Store(false);
        list.DeleteItems(QString::number(bob), false, false);
        list.Load(QString::number(bob));
    }
    {
        auto other = Connect(QStringLiteral("SYSDBA"));
        other->ExecWriteSQL(2, QStringLiteral("delete from Contacts where idContact=%1").arg(bob), false);
    }
    TContactsForm::ContactsChanged = true;
    // The window is named as receiver here, so the merge takes the usual way through its message.
    ModuleRefresh::StartRefreshThread(Form->FContView->Contacts(), Form.get());
    // The window hears the other connection's change events too, at a time of
    // their own: one arriving after the merge marks the list changed again,
    // so the wait is for what the list shows.
    ASSERT_TRUE(WaitFor([&] {
        auto* contact = static_cast<TContact*>(Form->FContView->Contacts().FindItem(ann));
        return Listed() == QStringList{QStringLiteral("Ann"), QStringLiteral("Cid")} && contact &&
               contact->GetFieldByID(2) == u"Changed";
    })) << Listed().join(u',').toStdString();
    TContact* changed = static_cast<TContact*>(Form->FContView->Contacts().FindItem(ann));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->GetFieldByID(2), QStringLiteral("Changed"));
    // Cid was selected before and keeps the focus, although a row above has gone and another has
    // changed.
    EXPECT_EQ(Form->GetFocusedContact()->GetFieldByID(1), QStringLiteral("Cid"));
    // Changes made elsewhere are not the user's own steps, so the undo stack must be as it was.
    EXPECT_EQ(TContactsForm::ContactsUndoStack->CanUndo(), couldUndo);
}

// A merge follows the changed contacts row by row, without a fill: a change
// that keeps the place draws the row again, a deletion drops it, a change
// that moves the contact or a new contact puts its row where the order wants
// it. Each case's rows, focus and selection against what a full fill shows.
TEST_F(ContactsCommandsTest, aMergeUpdatesOnlyTheRowsOfTheChangedContacts) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    const qint64 cid = NewContact(QStringLiteral("Cid"));
    Open(3);
    // The rows in the order shown, with first and last name, so that a row painted with an old
    // value would differ as well.
    const auto shown = [this] {
        QStringList rows;
        for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
            if (Form->FContactsModel->MarkAt(r) == 0)
                rows << Form->FContactsModel->ContactAt(r)->GetFieldByID(1) + u' ' +
                            Form->FContactsModel->ContactAt(r)->GetFieldByID(2);
        return rows;
    };
    // Loads one contact on another connection and lets the caller change it there. The window's
    // own objects are not touched, so it can learn of the change by its refresh alone.
    const auto elsewhere = [this](qint64 id, const std::function<void(TContactList&)>& change) {
        auto other = Connect(QStringLiteral("SYSDBA"));
        TContactList list(*other);
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1);
        change(list);
    };
    const auto rename = [&](qint64 id, qint32 field, const QString& value) {
        elsewhere(id, [&](TContactList& l) {
            l.Get(0)->SetFieldByID(field, value);
            l.Get(0)->Store(false);
        });
    };
    Form->SelectRecord(bob, QString());
    ASSERT_TRUE(Form->GetFocusedContact());
    ASSERT_EQ(Form->GetFocusedContact()->idItem(), bob);
    // Each case starts from the rows the one before it left, so the order of the table matters:
    // Cid is renamed, then deleted, and Ann becomes Zed before the new contacts are put around
    // her.
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        QStringList Rows;
    };
    const TCase cases[] = {
        {"a change that keeps the place", [&] { rename(cid, 2, QStringLiteral("Zz")); },
         {QStringLiteral("Ann "), QStringLiteral("Bob "), QStringLiteral("Cid Zz")}},
        {"a deletion",
         [&] { elsewhere(cid, [&](TContactList& l) { l.DeleteItems(QString::number(cid), false, false); }); },
         {QStringLiteral("Ann "), QStringLiteral("Bob ")}},
        {"a change that moves the contact", [&] { rename(ann, 1, QStringLiteral("Zed")); },
         {QStringLiteral("Bob "), QStringLiteral("Zed ")}},
        {"a new contact first", [&] { NewContact(QStringLiteral("Al")); },
         {QStringLiteral("Al "), QStringLiteral("Bob "), QStringLiteral("Zed ")}},
        {"a new contact in the middle", [&] { NewContact(QStringLiteral("Kim")); },
         {QStringLiteral("Al "), QStringLiteral("Bob "), QStringLiteral("Kim "), QStringLiteral("Zed ")}},
        {"the focused contact moved", [&] { rename(bob, 1, QStringLiteral("Lou")); },
         {QStringLiteral("Al "), QStringLiteral("Kim "), QStringLiteral("Lou "), QStringLiteral("Zed ")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        const int fills = Form->FFillCount;
        TContactsForm::ContactsChanged = true;
        ModuleRefresh::StartRefreshThread(Form->FContView->Contacts(), Form.get());
        // The rows shown, not the changed mark: a change event the window
        // hears after the merge marks the list changed again.
        ASSERT_TRUE(WaitFor([&] { return shown() == c.Rows; })) << shown().join(u',').toStdString();
        // No fill took place: the rows were moved, added or dropped one by one. The full load at
        // the end of the round counts as a fill and therefore comes after this check.
        EXPECT_EQ(Form->FFillCount, fills);
        ASSERT_TRUE(Form->GetFocusedContact());
        EXPECT_EQ(Form->GetFocusedContact()->idItem(), bob);
        const QString selection = Form->GetContactsSelection(false);
        EXPECT_EQ(selection, QString::number(bob));
        // Fills the list anew and compares. What the row-by-row merge showed has to be the same,
        // including focus and selection.
        Form->LoadContacts(QString(), false);
        EXPECT_EQ(shown(), c.Rows);
        EXPECT_EQ(Form->GetContactsSelection(false), selection);
        ASSERT_TRUE(Form->GetFocusedContact());
        EXPECT_EQ(Form->GetFocusedContact()->idItem(), bob);
    }
}


// ---- Timers, column menu, toolbar, dialling, conversions, e-mail ------------------------------

class ContactsMoreCommandsTest : public ContactsCommandsTest {
protected:
    void SetUp() override {
        ContactsCommandsTest::SetUp();
        // The table is replaced whole: the texts of the tree and of these commands.
        SetLangTexts({{207, QStringLiteral("Collected")}, {237, QStringLiteral("My contacts")},
                      {996, QStringLiteral("Favorite|Favorites")}, {3970, QStringLiteral("New group")},
                      {1972, QStringLiteral("Created.")}, {1973, QStringLiteral("Count:")},
                      {83, QStringLiteral("Information")}, {1991, QStringLiteral("Apply columns to")},
                      {1993, QStringLiteral("All groups")}, {82, QStringLiteral("Question")},
                      {80, QStringLiteral("Error")}, {114, QStringLiteral("Copy")}});
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
                           [](const QString&, const QStringList&) { return true; }});
        // Notes the addressees and reports success, so no mail window opens.
        SetComposeMailHandler([this](const QString&, const QString&, qint64, const QString& To) {
            Mailed << To;
            return true;
        });
    }
    void TearDown() override {
        // These hooks are global and some of them hold this fixture or a test's local variables,
        // so they are cleared before the base takes the window and database down.
        ToDoHooks().CreateToDoFrom = {};
        TContactsForm::LoadLogHook = nullptr;
        SetComposeMailHandler(nullptr);
        SetDesktopHandOff({});
        Settings::Options::AutoResizeColumns.Reset();
        ContactsCommandsTest::TearDown();
    }
    // Finds an entry by its shown text, null if there is none.
    QAction* Entry(QMenu* Menu, const QString& Text) {
        for (QAction* a : Menu->actions())
            if (a->text() == Text) return a;
        return nullptr;
    }
    QStringList Texts(QMenu* Menu) {
        QStringList texts;
        for (QAction* a : Menu->actions())
            if (!a->isSeparator()) texts << a->text();
        return texts;
    }
    QStringList Opened, Mailed;
};

TEST_F(ContactsMoreCommandsTest, theDeferredReloadFiresOnceAndTheLinksCountWaitsForTheLoad) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    // Made before the window opens, because the window asks the factory for its links panel at
    // that time.
    TRecordingLinksFactory links;
    Open(2);
    ASSERT_TRUE(links.Panel);
    // The first show's refreshes are over.
    ASSERT_TRUE(WaitFor([] { return !TContactsForm::GroupsChanged && !TContactsForm::ContactsChanged; }));
    int loads = 0;
    TContactsForm::LoadLogHook = [&loads](const QString& Text) { loads += Text == QLatin1String("Loading") ? 1 : 0; };
    Form->ShowContactsTimer->start();
    // One timer has one deadline: starting it twice must give one load and not two.
    Form->ShowContactsTimer->start(); // a restart moves the deadline only
    ASSERT_TRUE(WaitFor([&] { return loads > 0 && !Form->ShowContactsTimer->isActive(); }));
    EXPECT_EQ(loads, 1);

    SelectNames({QStringLiteral("Ann")});
    Form->ShowContactTimer->stop();
    // Forgets what opening and selecting have loaded, so the requests counted below come from the
    // timer's handler.
    links.Panel->Loads.clear();
    const auto modes = [&links] { return links.Panel->Modes(); };
    Form->FLinksCountID = ann;
    // A load runs: the count is tried again 200 ms later.
    Form->FLoading = true;
    Form->LinksCountTimerTimer();
    EXPECT_TRUE(Form->LinksCountTimer->isActive());
    EXPECT_TRUE(modes().empty());
    Form->FLoading = false;
    ASSERT_TRUE(WaitFor([&] { return !modes().empty(); }));
    EXPECT_EQ(modes(), std::vector<int>{1});
    EXPECT_FALSE(Form->LinksCountTimer->isActive());
    // Another contact is about to be shown, or the item moved on: nothing.
    Form->ShowContactTimer->start();
    Form->LinksCountTimerTimer();
    Form->ShowContactTimer->stop();
    // An id the focused contact does not have: the count was meant for an item that is no longer
    // shown, so it is dropped and no new wait begins.
    Form->FLinksCountID = ann + 1000;
    Form->LinksCountTimerTimer();
    EXPECT_EQ(modes().size(), 1u);
    EXPECT_FALSE(Form->LinksCountTimer->isActive());

    // The deferred detail refresh shows the focused contact, only while shown.
    TContactsForm::LastShownContactID = -1;
    Form->hide();
    Form->ShowContactTimerTimer();
    EXPECT_EQ(TContactsForm::LastShownContactID, -1);
    Form->show();
    Form->ShowContactTimerTimer();
    EXPECT_EQ(TContactsForm::LastShownContactID, ann);
}

TEST_F(ContactsMoreCommandsTest, theColumnMenuOffersTheOtherContainersAndAppliesTheColumnsToThem) {
    NewContact(QStringLiteral("Ann"));
    const qint64 family = NewGroup(QStringLiteral("Family"), {});
    NewGroup(QStringLiteral("Cousins"), {}, 1, family);
    NewAccount(2, QStringLiteral("Work"));
    Open(1);
    // An account is focused: the other top-level nodes share its container.
    Focus(Form->FindGroupsRootNode(0, 1));
    ASSERT_TRUE(Form->GroupsVT->currentIndex().isValid());
    Form->FieldsPMPopup();
    const QStringList targets = Texts(Form->ApplyColumnsMI);
    // Two blanks of indent per level put Family at four and its subgroup Cousins at six. The
    // account called "Work" is missing because it shares its columns with the focused account.
    EXPECT_EQ(targets, (QStringList{QStringLiteral("All groups"), QStringLiteral("    Family"),
                                    QStringLiteral("      Cousins")}));
    EXPECT_TRUE(Form->ApplyColumnsMI->menuAction()->isVisible());
    // One check entry per column before the first separator, in column order.
    TFieldList& fields = Form->FContView->Fields();
    const QList<QAction*> items = Form->FieldsPM->actions();
    // The first entries of the menu stand for the columns, so place i in the menu is column i of
    // the view. The separator comes right after the last of them.
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        ASSERT_LT(i, items.size());
        EXPECT_EQ(items[i]->isChecked(), fields.Get(i)->Visible()) << i;
    }
    EXPECT_TRUE(items[fields.Count()]->isSeparator());
    Settings::Options::AutoResizeColumns = false;
    Form->FieldsPMPopup();
    EXPECT_TRUE(Form->FieldsPreventMI->isChecked());

    // A group focused: the top-level nodes appear, not the group itself.
    Focus(GroupNode(QStringLiteral("Family")));
    Form->FieldsPMPopup();
    const QStringList fromGroup = Texts(Form->ApplyColumnsMI);
    EXPECT_FALSE(fromGroup.contains(QStringLiteral("    Family")));
    EXPECT_TRUE(fromGroup.contains(QStringLiteral("      Cousins")));
    QStringList tops;
    QAbstractItemModel* tree = Form->GroupsVT->model();
    for (int r = 0; r < tree->rowCount(); ++r)
        if (NodeMark(tree->index(r, 0)) != nmGrNewGroup) tops << tree->index(r, 0).data().toString();
    ASSERT_GE(tops.size(), 2) << TopTexts().join(u'|').toStdString();
    for (const QString& top : tops) EXPECT_TRUE(fromGroup.contains(top)) << top.toStdString();
    // "All groups", the top entries and Cousins. Family is the focused group and cannot be a
    // target for its own columns.
    EXPECT_EQ(fromGroup.size(), 1 + tops.size() + 1) << fromGroup.join(u'|').toStdString();

    // Hiding a column here and applying the columns to Cousins stores them
    // for that container.
    qint32 hidden = 0;
    // Takes the first visible column other than the first name, so the test does not depend on
    // which columns the view begins with.
    for (qsizetype i = 0; i < fields.Count() && !hidden; ++i)
        if (fields.Get(i)->Visible() && fields.Get(i)->idField() != 1) hidden = fields.Get(i)->idField();
    ASSERT_NE(hidden, 0);
    ASSERT_TRUE(Form->ContactFieldsPMClick(hidden));
    const qint64 cousins = NodeObject(GroupNode(QStringLiteral("Cousins"))).Item->idItem();
    Form->ApplyColumnsClick(cousins);
    // A new view object reads the columns as stored for Cousins, apart from the view the window
    // has open.
    TContactView stored(*DB, false, false);
    stored.Load(cousins);
    ASSERT_TRUE(stored.Fields().FindField(hidden));
    EXPECT_FALSE(stored.Fields().FindField(hidden)->Visible());
}

TEST_F(ContactsMoreCommandsTest, customisingColumnsStoresOnlyWhenConfirmedAndAutomaticWidthsToggle) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // Cancelled first, then confirmed as it stands.
    auto asked = vexauitest::Once<TCustomizeDialog>([](TCustomizeDialog* d) { d->CancelBtn->click(); });
    // Lowered so that a cancelled dialog can be seen to leave it alone.
    TContactsForm::FieldsChanged = false;
    Form->ContCustMIClick();
    EXPECT_TRUE(*asked);
    EXPECT_FALSE(TContactsForm::FieldsChanged);
    int loads = 0;
    TContactsForm::LoadLogHook = [&loads](const QString& Text) { loads += Text == QLatin1String("Loading") ? 1 : 0; };
    asked = vexauitest::Once<TCustomizeDialog>([](TCustomizeDialog* d) { d->OKBtn->click(); });
    Form->ContCustMIClick();
    EXPECT_TRUE(*asked);
    // Confirming reloads the list once even though nothing was changed in the dialog.
    EXPECT_EQ(loads, 1);
    // Reset: the shipped visibility comes back and is stored for this container.
    TFieldList& fields = Form->FContView->Fields();
    qint32 shown = 0;
    for (qsizetype i = 0; i < fields.Count() && !shown; ++i)
        if (fields.Get(i)->Visible() && fields.Get(i)->idField() != 1) shown = fields.Get(i)->idField();
    ASSERT_NE(shown, 0);
    ASSERT_TRUE(Form->ContactFieldsPMClick(shown));
    {
        TContactView stored(*DB, false, false);
        // Container 0 is the one the accounts share. The hidden column must be stored there first,
        // or the reset below would prove nothing.
        stored.Load(0);
        ASSERT_FALSE(stored.Fields().FindField(shown)->Visible());
    }
    Form->FieldsResetMIClick();
    EXPECT_TRUE(Form->FContView->Fields().FindField(shown)->Visible());
    {
        TContactView stored(*DB, false, false);
        stored.Load(0);
        EXPECT_TRUE(stored.Fields().FindField(shown)->Visible());
    }
    Settings::Options::AutoResizeColumns = true;
    // Switches the automatic widths: the first call turns them off and the second on again.
    Form->FieldsPreventMIClick();
    EXPECT_FALSE(Settings::Options::AutoResizeColumns);
    Form->FieldsPreventMIClick();
    EXPECT_TRUE(Settings::Options::AutoResizeColumns);
}

TEST_F(ContactsMoreCommandsTest, anItemRemovedFromTheToolbarIsHiddenLastAndLeftOutOfTheLayout) {
    Open(0);
    QAction* filter = nullptr;
    // The button is found by the item number in its data and not by its caption, which depends on
    // the language.
    for (QAction* a : Form->TopTB->actions())
        if (MenuItemData(a).Tag == -1924) filter = a;
    ASSERT_TRUE(filter);
    ASSERT_TRUE(GetToolbarLayout(Form->TopTB, false).contains(QStringLiteral("-1924")));
    Form->RemoveToolbarItemClick(filter);
    EXPECT_FALSE(filter->isVisible());
    // A removed item is not destroyed. It is hidden and moved to the end, so that it can be added
    // again later.
    EXPECT_EQ(Form->TopTB->actions().last(), filter);
    // The stored order is the layout now shown, without the removed item and with the others still
    // in it.
    EXPECT_EQ(QString(Settings::Contacts::MainToolbarOrder), GetToolbarLayout(Form->TopTB, false));
    EXPECT_FALSE(QString(Settings::Contacts::MainToolbarOrder).contains(QStringLiteral("-1924")));
    EXPECT_TRUE(QString(Settings::Contacts::MainToolbarOrder).contains(QStringLiteral("-228")));
}

TEST_F(ContactsMoreCommandsTest, theFilterMenuEnablesClearAndChecksTheQuickFilters) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->FilterTBSMIPopup(Form->FilterMenu);
    // Nothing is filtered yet, so there is nothing to clear. After the phone filter is chosen the
    // same entry has to be enabled.
    EXPECT_FALSE(Form->ClearFilterVMI->isEnabled());
    QAction* phones = nullptr;
    for (QAction* a : Form->FilterMenu->actions())
        if (a->objectName() == QLatin1String("HasPhoneTBMI")) phones = a;
    ASSERT_TRUE(phones);
    phones->trigger();
    EXPECT_TRUE(TContactsForm::QuickFilterPhones);
    // Ann has no phone number and drops out of the list at once, without a reload by the test.
    EXPECT_EQ(Form->GetListContactCount(), 0);
    Form->FilterTBSMIPopup(Form->FilterMenu);
    EXPECT_TRUE(Form->ClearFilterVMI->isEnabled());
    EXPECT_TRUE(phones->isChecked());
}

TEST_F(ContactsMoreCommandsTest, theDialMenuListsTheNumbersAndDialsTheChosenOne) {
    TContactList list(*DB);
    TContact* ann = list.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    // Field 3 is a phone number; the menu entry below carries the same field number as its tag.
    ann->SetFieldByID(3, QStringLiteral("+1 555 0100"));
    ann->Store(false);
    NewContact(QStringLiteral("Bob"));
    Open(2);
    SelectNames({QStringLiteral("Bob")});
    EXPECT_FALSE(Form->ContactHasPhone());
    // Opening the menu decides what it shows. Bob has no number, so the submenu for dialling is
    // hidden for him.
    Form->ContactPMPopup();
    EXPECT_FALSE(Form->DialSMI->menuAction()->isVisible());
    SelectNames({QStringLiteral("Ann")});
    ASSERT_TRUE(Form->ContactHasPhone());
    Form->ContactPMPopup();
    EXPECT_TRUE(Form->DialSMI->menuAction()->isVisible());
    Form->DialSMIPopup(Form->DialSMI);
    ASSERT_EQ(Form->DialSMI->actions().size(), 1);
    QAction* entry = Form->DialSMI->actions().first();
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral(": +1 555 0100"))) << entry->text().toStdString();
    EXPECT_EQ(TagOf(entry), 3);
    entry->trigger();
    ASSERT_EQ(Opened.size(), 1);
    // The address may have its blanks and plus sign encoded, so it is decoded before it is
    // compared.
    EXPECT_EQ(QUrl(Opened[0]).toString(QUrl::FullyDecoded), QStringLiteral("tel:+1 555 0100"));
}

TEST_F(ContactsMoreCommandsTest, convertingOneContactOpensItsEditorAndSeveralAreStoredAndCounted) {
    QStringList names;
    for (int i = 0; i < 21; ++i) names << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& n : names) NewContact(n);
    Open(21);
    struct TMade {
        QString Subject;
        qint64 ID;
        bool Silent;
    };
    std::vector<TMade> made;
    // Stands in for the to-do module: it notes what it is asked to make and reports success.
    ToDoHooks().CreateToDoFrom = [&made](const QString& Subject, const QString&, TAttachmentList*, TVexaItem* Item,
                                         bool Silent) {
        made.push_back({Subject, Item->idItem(), Silent});
        return true;
    };
    ModuleEnabled[miToDo] = true;
    SelectNames(names);
    Form->ContactsVT->setFocus();
    Form->ContactPMPopup();
    // Converting is refused for all 21 contacts together and offered for one.
    EXPECT_FALSE(Form->ConvertSMI->menuAction()->isEnabled());
    SelectNames({names[0]});
    Form->ContactPMPopup();
    EXPECT_TRUE(Form->ConvertSMI->menuAction()->isEnabled());
    TPromptAnswerer answers;
    Form->ConvertContacts(itToDo);
    ASSERT_EQ(made.size(), 1u);
    // A single contact opens its editor, so it is not silent and no message follows. The subject
    // is a link back to the contact.
    EXPECT_FALSE(made[0].Silent);
    TContact* first = Form->GetFocusedContact();
    EXPECT_EQ(made[0].Subject,
              QStringLiteral("<a href=\"") + first->GetLink() + QStringLiteral("\">") + first->Subject() +
                  QStringLiteral("</a>"));
    EXPECT_TRUE(answers.Calls().isEmpty());
    made.clear();
    SelectNames({names[2], names[1]});
    answers.AnswerButton(IDOK);
    Form->ConvertContacts(itToDo);
    ASSERT_EQ(made.size(), 2u);
    // With several contacts no editor opens; one message at the end gives the count instead.
    EXPECT_TRUE(made[0].Silent && made[1].Silent);
    // In list order, whatever the order of selecting.
    SelectNames({names[1]});
    EXPECT_EQ(made[0].ID, Form->GetFocusedContact()->idItem());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("Created.\nCount: ")));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Information"));
}

TEST_F(ContactsMoreCommandsTest, theEmailCommandsAddressTheSelectedContactsField) {
    TContactList list(*DB);
    // Cid's field has a text that is no address, so he is selected with the others and has to be
    // left out of the message.
    for (const auto& [first, mail] : {std::pair{QStringLiteral("Ann"), QStringLiteral("ann@example.org")},
                                      std::pair{QStringLiteral("Bob"), QStringLiteral("bob@example.org")},
                                      std::pair{QStringLiteral("Cid"), QStringLiteral("no address")}}) {
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        c->SetFieldByID(5, mail);
    }
    list.Store(false);
    Open(3);
    SelectNames({QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid")});
    Form->ContactsVT->setFocus();
    // One field of these contacts holds addresses, so the menu offers the plain command. The
    // submenu for choosing a field stays hidden.
    ASSERT_EQ(Form->GetEmailFieldIDs(), QStringLiteral("5"));
    Form->ContactPMPopup();
    EXPECT_TRUE(Form->SendMailMMI->isEnabled());
    EXPECT_TRUE(Form->SendMailMMI->isVisible());
    EXPECT_FALSE(Form->SendMailSMI->menuAction()->isVisible());
    Form->SendEmailMIClick();
    ASSERT_EQ(Mailed.size(), 1);
    // The name is put before the address in angle brackets, and the addressees are parted by
    // commas in list order.
    EXPECT_EQ(Mailed[0], QStringLiteral("Ann <ann@example.org>, Bob <bob@example.org>"));
    SelectNames({QStringLiteral("Ann")});
    Form->SendMailSMIPopup(Form->SendMailSMI);
    ASSERT_EQ(Form->SendMailSMI->actions().size(), 1);
    EXPECT_TRUE(Form->SendMailSMI->actions()[0]->text().endsWith(QStringLiteral(": ann@example.org")));
    // Nobody to write to: no message.
    SelectNames({QStringLiteral("Cid")});
    Form->SendEmailMIClick();
    // Still the one message from before: with nobody to write to the command does nothing.
    EXPECT_EQ(Mailed.size(), 1);
}

TEST_F(ContactsMoreCommandsTest, copiedContactsCarryTheirLinksToOtherItemsIntoThePaste) {
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    TContactList list(*DB);
    TContact* ann = list.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    {
        TContactList bobs(*DB);
        bobs.Load(QString::number(bob));
        // Ann gets a link to Bob before she is stored. Bob is loaded in a list of his own just to
        // ask him for the text of his link.
        ann->GetNonTextLinks().AddNew()->SetLink(bobs.Get(0)->GetLink());
    }
    ann->Store(false);
    const qint64 annID = ann->idItem();
    Open(2);
    SelectNames({QStringLiteral("Ann")});
    Form->ContactsVT->setFocus();
    Form->CutMIClick();
    // Ann is gone from the database, so the link found after the paste can only have come through
    // the clipboard.
    ASSERT_EQ(Count(QStringLiteral("select count(*) from ContactEditView where idContact=%1").arg(annID)), 0);
    Form->ContactsVT->setFocus();
    Form->PasteMIClick();
    TContactList again(*DB);
    again.Load(QString::number(annID));
    ASSERT_EQ(again.Count(), 1);
    TLinkList& links = again.Get(0)->GetNonTextLinks();
    links.Load();
    ASSERT_EQ(links.Count(), 1);
    // The link has to name Bob, who was not copied, by his unchanged id.
    EXPECT_EQ(GetItemLinkID(links.Get(0)->Link()), bob);
}

TEST_F(ContactsMoreCommandsTest, aGroupDeletedElsewhereLeavesTheTreeAndAContactCreatedInTheEditorIsSelected) {
    NewContact(QStringLiteral("Ann"));
    const qint64 family = NewGroup(QStringLiteral("Family"), {});
    NewGroup(QStringLiteral("Work"), {});
    Open(1);
    ASSERT_TRUE(GroupNode(QStringLiteral("Family")).isValid());
    {
        auto other = Connect(QStringLiteral("SYSDBA"));
        TContactList groups(*other, true);
        // The groups are loaded before the deletion, which works on the items of the list.
        groups.LoadAll();
        groups.DeleteItems(QString::number(family), false, false);
    }
    TContactsForm::GroupsChanged = true;
    // Refreshes the groups' list with the window as receiver. The deleted group has to disappear
    // from the tree and from the list behind it.
    ModuleRefresh::StartRefreshThread(Form->FGrView->Groups(), Form.get());
    ASSERT_TRUE(WaitFor([&] { return !GroupNode(QStringLiteral("Family")).isValid(); }));
    EXPECT_TRUE(GroupNode(QStringLiteral("Work")).isValid());
    EXPECT_FALSE(Form->FGrView->Groups().FindItem(family));
    // The groups' refresh is over and what it posted (the tree's focus moving
    // off the deleted group, which forgets a just-created contact) is handled
    // before the next step names one.
    ASSERT_TRUE(WaitFor([&] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The focus move also asks for the list of the group now focused, after
    // a short delay; that load forgets a just-created contact too, so it is
    // over before the next step names one.
    ASSERT_TRUE(WaitFor([&] { return !Form->ShowContactsTimer->isActive() && !Form->FLoading; }));
    QCoreApplication::processEvents();

    // Made by another window and named as just created: selected after the merge.
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    // Set as the editor sets it for a contact it has just stored. The merge that brings the
    // contact in must select it and then forget the id.
    Form->FJustCreatedID = bob;
    TContactsForm::ContactsChanged = true;
    ModuleRefresh::StartRefreshThread(Form->FContView->Contacts(), Form.get());
    ASSERT_TRUE(WaitFor([&] {
        return !TContactsForm::ContactsChanged && Form->FJustCreatedID == 0 && Form->GetFocusedContact() &&
               Form->GetFocusedContact()->idItem() == bob;
    }));
    EXPECT_EQ(Form->GetFocusedContact()->idItem(), bob);
}

TEST_F(ContactsMoreCommandsTest, aFieldDefinitionChangeReloadsEveryContactAndCollectedAddress) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 zed = NewContact(QStringLiteral("zed@example.org"), QString(), 1, false, true);
    Open(1);
    ASSERT_TRUE(WaitFor([] { return !TContactsForm::GroupsChanged && !TContactsForm::ContactsChanged; }));
    {
        auto other = Connect(QStringLiteral("SYSDBA"));
        TContactList list(*other);
        list.Load(QString::number(ann));
        ASSERT_EQ(list.Count(), 1);
        // The change is made on another connection and the window is not refreshed for it, so its
        // copy of Ann has no last name at this point.
        list.Get(0)->SetFieldByID(2, QStringLiteral("Lee"));
        list.Get(0)->Store(false);
    }
    // No refresh thread: the changed definitions alone read everything again.
    TContactsForm::FieldsChanged = true;
    // Called without a finished refresh. The raised flag makes the handler read the contacts and
    // the collected addresses anew and lowers the flag again.
    Form->WMSyncFinished();
    EXPECT_FALSE(TContactsForm::FieldsChanged);
    auto* changed = static_cast<TContact*>(Form->FContView->Contacts().FindItem(ann));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->GetFieldByID(2), QStringLiteral("Lee"));
    EXPECT_TRUE(Form->FCollAdrs->FindItem(zed));
    EXPECT_EQ(Form->GetListContactCount(), 1);
}

TEST_F(ContactsCommandsTest, aTabbedValueWaitsInTheQuickAddRowLeavingItStoresAndDownGoesToTheFirstContact) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    // The pointer away from the row, as after a click elsewhere.
    QCursor::setPos(QPoint(-2000, -2000));
    const int first = Form->FAddNewModel->ColumnOfField(1);
    const int last = Form->FAddNewModel->ColumnOfField(2);
    ASSERT_GE(first, 0);
    ASSERT_GE(last, 0);
    // Tab: the value stays in the row and nothing is stored.
    Form->FAddNewEditColumn = first;
    Form->FQuickAddTabbing = true;
    Form->ContactsAddNewVTNewData(first, QStringLiteral("Zed"));
    Form->FQuickAddTabbing = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts")), 2);
    ASSERT_FALSE(Form->FAddNewList->IsEmpty());
    // The value is kept in a contact of the row's own list, which has not been written: the
    // database still counts two.
    EXPECT_EQ(Form->FAddNewList->Get(0)->GetFieldByID(1), QStringLiteral("Zed"));
    // The next value, with the row left: the contact is stored with both.
    Form->FAddNewEditColumn = last;
    // No Tab this time, so finishing the value means leaving the row. Both names are stored in one
    // contact, and the count rises from 2 to 3.
    Form->ContactsAddNewVTNewData(last, QStringLiteral("Young"));
    ASSERT_TRUE(WaitFor([&] { return Listed().contains(QStringLiteral("Zed")); }, 5000));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts")), 3);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select first 1 Subject from ContactEditView where "
                                                       "Subject starting with 'Zed'")),
              QStringLiteral("Zed Young"));
    // Down in the idle row goes to the first contact of the list.
    ASSERT_TRUE(WaitFor([&] {
        return Form->FAddNewModel->NodeCount() == 1 && Form->FAddNewModel->MarkAt(0) == nmContQuickAdd;
    }, 5000));
    Form->ContactsAddNewVT->selectionModel()->setCurrentIndex(Form->FAddNewModel->index(0, first),
                                                              QItemSelectionModel::NoUpdate);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(Form->ContactsAddNewVTKeyDown(&down));
    const QModelIndex current = Form->ContactsVT->currentIndex();
    ASSERT_TRUE(current.isValid());
    // The list begins with the hidden quick-add copy if that is switched on. The first contact is
    // then in row 1, otherwise in row 0.
    EXPECT_EQ(current.row(), Form->FContactsModel->MarkAt(0) != 0 ? 1 : 0);
    EXPECT_EQ(Form->FContactsModel->MarkAt(current.row()), 0);
}

TEST_F(ContactsCommandsTest, hidingTheFocusedFavouritesEntryMovesToTheFirstNodeAndReloads) {
    NewContact(QStringLiteral("Ann"), QString(), 1, true);
    NewContact(QStringLiteral("Bob"));
    Settings::Contacts::ShowFav = true;
    Open(2);
    Focus(Form->FindGroupsRootNode(nmGrFavorites, 1));
    Form->LoadContacts(QString(), false);
    ASSERT_EQ(Listed(), QStringList{QStringLiteral("Ann")});
    // Switches the favourites entry off while it has the focus. The focus has to go somewhere, and
    // it moves to the first node that is left.
    Form->FavoritesVMIClick();
    EXPECT_FALSE(Settings::Contacts::ShowFav);
    EXPECT_FALSE(Form->FavoritesAction->isChecked());
    EXPECT_FALSE(Form->FindGroupsRootNode(nmGrFavorites, 1).isValid());
    EXPECT_EQ(Form->GroupsVT->currentIndex(), Form->FGroupsModel->index(0, 0));
    // The list follows the new focus by its delayed reload, so the result is waited for.
    ASSERT_TRUE(WaitFor([&] { return Listed() == (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}); }, 5000));
    // Shown again: the entry is back and the focus stays where it is. (The
    // groups are read anew, so the node is remembered by what it is, not by
    // an index into the tree that is replaced.)
    const QModelIndex focused = Form->GroupsVT->currentIndex();
    const int focusedMark = NodeMark(focused);
    const QString focusedText = focused.data().toString();
    Form->FavoritesVMIClick();
    EXPECT_TRUE(Settings::Contacts::ShowFav);
    EXPECT_TRUE(Form->FindGroupsRootNode(nmGrFavorites, 1).isValid());
    EXPECT_NE(NodeMark(Form->GroupsVT->currentIndex()), nmGrFavorites);
    // Mark and text together describe the focused node. Both must be unchanged after the entry has
    // returned above it.
    EXPECT_EQ(NodeMark(Form->GroupsVT->currentIndex()), focusedMark);
    EXPECT_EQ(Form->GroupsVT->currentIndex().data().toString(), focusedText);
}

TEST_F(ContactsCommandsTest, tagsChosenWithAndStoreBothMarkersAndListOnlyContactsWithEveryTag) {
    const auto tagged = [this](const QString& first, const QString& tags) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        c->SetTags(tags);
        c->Store(false);
    };
    tagged(QStringLiteral("Ann"), QStringLiteral("home,work"));
    tagged(QStringLiteral("Bob"), QStringLiteral("home"));
    tagged(QStringLiteral("Cid"), QString());
    Open(3);
    Form->FilterExecute();
    ASSERT_TRUE(Form->FFilters);
    // Opens the drop-down of the tags column, which is the one with the choice between "or" and
    // "and".
    Form->ShowColumnFilter(95);
    auto* filter = dynamic_cast<TFilterForm*>(Form->FFilterForm);
    ASSERT_TRUE(filter);
    ASSERT_TRUE(filter->LogicCB->isVisibleTo(filter));
    // home and work, both of them.
    for (int r = 1; r < filter->VariantsLB->count(); ++r) {
        QListWidgetItem* item = filter->VariantsLB->item(r);
        if (item->text() == u"home" || item->text() == u"work") continue;
        item->setCheckState(Qt::Unchecked);
        // Changing a check mark from code does not run the handler a click would, so it is called
        // here for each row changed.
        filter->VariantsLBClickCheck(item);
    }
    // The second choice asks for all the tags together. Ann has home and work and passes; Bob has
    // only home, and Cid has no tags.
    filter->LogicCB->setCurrentIndex(1);
    filter->OKBtnClick();
    EXPECT_FALSE(Form->FFilterForm);
    for (const QString& line : {QStringLiteral("95=home"), QStringLiteral("95=work"), QStringLiteral("95=~INCLUDE~"),
                                QStringLiteral("95=~AND~")}) {
        EXPECT_TRUE(Form->FFilters->contains(line)) << line.toStdString();
        // The same lines must be in the template of the focused container, or the filter would be
        // lost when the window is opened again.
        TTemplate* stored = Form->FSavedFilters->FindTemplate(QString::number(Form->GetFocusedGroupID()), false);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->Text().contains(line)) << line.toStdString();
    }
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("Ann")});
}


// Holds back the refresh notices: the test says when the window merges.
class TContFormTestNoticeHold : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Returning true uses the message up, so the window does not hear of it. The test calls
        // WMSyncFinished itself, after it has set up its counters.
        if (int(Event->type()) == ModuleRefresh::WM_REFRESHDONE) return true;
        return QObject::eventFilter(Watched, Event);
    }
};

QImage ContFormTestScreen(QWidget& Window) {
    // Paints what is waiting to be painted and nothing more. Grabbing the screen shows the pixels
    // as they are, whereas grabbing the widget would draw it anew and hide a part that was missed.
    QApplication::processEvents();
    QScreen* screen = Window.screen();
    return screen ? screen->grabWindow(Window.winId()).toImage() : QImage();
}

// With the quick-add row (the list's hidden first row), a contact that
// comes or goes elsewhere moves the rows without laying them all out
// again, and the counts of its account and of the favourites follow
// without a count of the database; the groups' counts are read again.
// What the window then shows is what a paint of all of it shows.
TEST_F(ContactsFormTest, aMergeByRowsBesideTheHiddenQuickAddRowKeepsTheLayoutAndTheCounts) {
    std::vector<qint64> ids;
    // Every tenth contact is a favourite: 0, 10, 20 and 30, which gives the counts 4 and 40 that
    // the table starts from.
    for (int i = 0; i < 40; ++i)
        ids.push_back(NewContact(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), QString(), 1, i % 10 == 0));
    const qint64 work = NewGroup(QStringLiteral("Work"), {ids[1], ids[2]});
    Open(40);
    ASSERT_TRUE(Form->ContactsVT->isRowHidden(0, QModelIndex()));
    // The counts of the favourites and the account known, as after a paint.
    QAbstractItemModel* tree = Form->GroupsVT->model();
    ASSERT_EQ(NodeMark(tree->index(0, 0)), nmGrFavorites);
    ASSERT_EQ(Form->GroupsVTCountText(tree->index(0, 0)), QStringLiteral("4"));
    ASSERT_EQ(Form->GroupsVTCountText(tree->index(1, 0)), QStringLiteral("40"));
    // The focus on a contact that stays: its pane shows the same.
    Form->ContactsVT->selectionModel()->setCurrentIndex(
        Form->FContactsModel->index(Form->FContactsModel->RowOfID(ids[20]), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(WaitFor([&] { return !Form->ShowContactTimer->isActive(); }));
    Form->GroupsVT->viewport()->update();
    TContFormTestNoticeHold hold;
    Form->installEventFilter(&hold);
    TContactList& contacts = Form->FContView->Contacts();
    const auto change = [this](qint64 id, const std::function<void(TContact&)>& Edit) {
        TContactList list(*DB);
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1);
        Edit(*list.Get(0));
        list.Store(false);
    };
    const auto remove = [this](qint64 id) {
        TContactList list(*DB);
        list.Load(QString::number(id));
        list.DeleteItems(QString::number(id), false, false);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        int Shown;
        QString Favourites, Account;
        // Contacts came or went: the groups' counts are read again.
        bool GroupsRead;
    };
    // The counts run on from case to case: 40 contacts become 41 and 42, then 41 and 40 by the two
    // deletions. The favourites go from 4 to 5, back to 4 when contact 0 is deleted, and to 5
    // again by the mark.
    const TCase cases[] = {
        {"a new favourite first", [&] { NewContact(QStringLiteral("Aaron"), QString(), 1, true); }, 41,
         QStringLiteral("5"), QStringLiteral("41"), true},
        {"a new contact last", [&] { NewContact(QStringLiteral("Zoe")); }, 42, QStringLiteral("5"),
         QStringLiteral("42"), true},
        {"a favourite deleted", [&] { remove(ids[0]); }, 41, QStringLiteral("4"), QStringLiteral("41"), true},
        {"a group member deleted", [&] { remove(ids[2]); }, 40, QStringLiteral("4"), QStringLiteral("40"), true},
        {"a contact made a favourite", [&] { change(ids[5], [](TContact& c) { c.SetFavorite(true); }); }, 40,
         QStringLiteral("5"), QStringLiteral("40"), false},
    };
    const QModelIndex workNode = GroupNode(QStringLiteral("Work"));
    ASSERT_TRUE(workNode.isValid());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Everything still waiting is painted before the change, so it cannot be taken for work of
        // the merge.
        ContFormTestScreen(*Form);
        const QString workBefore = Form->GroupsVTCountText(workNode);
        c.Change();
        // The refresh runs to its end; a deletion reads no contact.
        ContactsFormTestRefreshed(contacts);
        const int fills = Form->FFillCount;
        // Counts how often the list had to lay out all its rows. It must not rise, since with many
        // contacts that is the slow part of a merge.
        const int relaid = Form->ContactsVT->RelaidChanges();
        std::atomic<int> countReads{0};
        SetSQLStepHookForTesting([&](const QString& line) {
            if (QThread::currentThread() == qApp->thread() && line.contains(QStringLiteral("count("), Qt::CaseInsensitive))
                ++countReads;
        });
        Form->WMSyncFinished();
        EXPECT_EQ(Form->FFillCount, fills);
        EXPECT_EQ(Form->ContactsVT->RelaidChanges(), relaid);
        EXPECT_EQ(Form->GetListContactCount(), c.Shown);
        EXPECT_EQ(Form->GroupsVTCountText(tree->index(0, 0), true), c.Favourites);
        EXPECT_EQ(Form->GroupsVTCountText(tree->index(1, 0), true), c.Account);
        // The numbers of the favourites and of the account are worked out from the contacts that
        // changed; the merge asks the database for no count on this thread.
        EXPECT_EQ(countReads.load(), 0);
        SetSQLStepHookForTesting(nullptr);
        // The group's count is read again after the paint, or kept.
        EXPECT_EQ(Form->FItemCounts.contains(QString::number(work)), !c.GroupsRead);
        if (!c.GroupsRead) EXPECT_EQ(Form->GroupsVTCountText(workNode, true), workBefore);
        ASSERT_TRUE(WaitFor([&] { return Form->FItemCounts.contains(QString::number(work)); }));
        const QImage merged = ContFormTestScreen(*Form);
        ASSERT_FALSE(merged.isNull());
        // Marks the whole window for painting. The picture taken after this is complete by force,
        // and the one taken before has to equal it.
        for (QWidget* w : Form->findChildren<QWidget*>()) w->update();
        Form->update();
        const QImage fullShot = ContFormTestScreen(*Form);
        EXPECT_TRUE(merged == fullShot) << "a part the merge changed was not painted again";
        // The counts kept are the database's.
        Form->FItemCounts.clear();
        EXPECT_EQ(Form->GroupsVTCountText(tree->index(0, 0)), c.Favourites);
        EXPECT_EQ(Form->GroupsVTCountText(tree->index(1, 0)), c.Account);
    }
    Form->removeEventFilter(&hold);
}

// A merge of more contacts than the rows follow one by one reloads the
// list: the contacts it changed or added are put in place among the others
// rather than the whole list sorted again, and the rows come in the order a
// sort of the whole list gives, over two sort levels with equal first keys.
TEST_F(ContactsFormTest, aLargeMergeListsTheContactsInTheOrderOfAWholeSort) {
    std::vector<qint64> ids;
    // 37 and 120 have no common factor, so the first names N000 to N119 are all different and come
    // out of order: 0, 37, 74, 111, 28. The last names repeat after seven, so the second sort
    // level decides in many places.
    for (int i = 0; i < 120; ++i)
        ids.push_back(NewContact(QStringLiteral("N%1").arg((i * 37) % 120, 3, 10, QLatin1Char('0')),
                                 QStringLiteral("L%1").arg(i % 7)));
    Open(120);
    Form->FContView->SetSortFields({QStringLiteral("2"), QStringLiteral("1")});
    // Makes the load forget how the list was last sorted, so that it sorts all of it by the new
    // levels.
    Form->FSortSignature = 0;
    Form->LoadContacts(QString(), false);
    TContFormTestNoticeHold hold;
    Form->installEventFilter(&hold);
    const auto shownOrder = [this] {
        QStringList rows;
        for (int r = 0; r < Form->FContactsModel->NodeCount(); ++r)
            if (Form->FContactsModel->MarkAt(r) == 0)
                rows << QString::number(Form->FContactsModel->ContactAt(r)->idItem());
        return rows;
    };
    // The order of the list behind the rows. It is compared as well, because the next merge puts
    // its contacts in place relative to this list.
    const auto listOrder = [this] {
        QStringList rows;
        TContactList& list = Form->FContView->Contacts();
        for (qsizetype i = 0; i < list.Count(); ++i) rows << QString::number(list.Get(i)->idItem());
        return rows;
    };
    {
        QStringList changed, gone;
        // Every third contact is changed, 40 in all, and every fourth from 1 on is deleted, which
        // is 30. The two overlap, for example at 9, so some contacts are changed and then gone.
        for (int i = 0; i < 120; i += 3) changed << QString::number(ids[size_t(i)]);
        for (int i = 1; i < 120; i += 4) gone << QString::number(ids[size_t(i)]);
        TContactList other(*DB);
        other.Load(changed.join(u','));
        ASSERT_EQ(other.Count(), 40);
        for (qsizetype i = 0; i < other.Count(); ++i) {
            // 11 and 40 have no common factor, so the new first names differ from each other.
            // Every second one also gets another last name and so moves on the first level too.
            other.Get(i)->SetFieldByID(1, QStringLiteral("M%1").arg((i * 11) % 40, 3, 10, QLatin1Char('0')));
            if (i % 2 == 0) other.Get(i)->SetFieldByID(2, QStringLiteral("L%1").arg(i % 9));
        }
        other.Store(false);
        TContactList removed(*DB);
        removed.Load(gone.join(u','));
        removed.DeleteItems(gone.join(u','), false, false);
    }
    NewContact(QStringLiteral("A new"), QStringLiteral("L3"));
    NewContact(QStringLiteral("Z new"), QStringLiteral("L0"));
    ASSERT_TRUE(ContactsFormTestRefreshed(Form->FContView->Contacts()));
    const int fills = Form->FFillCount;
    Form->WMSyncFinished();
    // One fill: so many changes are not followed row by row. The count is 120 contacts less 30
    // deleted plus 2 new, which makes 92.
    EXPECT_EQ(Form->FFillCount, fills + 1);
    EXPECT_EQ(Form->GetListContactCount(), 120 - 30 + 2);
    const QStringList merged = shownOrder();
    const QStringList mergedList = listOrder();
    // Sorts everything from the beginning and loads again. Rows and list must come out as the
    // merge left them.
    Form->FSortSignature = 0;
    Form->LoadContacts(QString(), false);
    EXPECT_EQ(shownOrder(), merged);
    EXPECT_EQ(listOrder(), mergedList);
    Form->removeEventFilter(&hold);
}

} // namespace

// In an 800 by 600 main window the module gets about 550 pixels beside the
// navigation and the side pane; a large window keeps the stored widths.
TEST_F(ContactsFormTest, theCardListKeepsRoomForANameInASmallWindow) {
    const QString name = QStringLiteral("John Sample");
    NewContact(QStringLiteral("John"), QStringLiteral("Sample"));
    // The card layout with the details beside the lists.
    Settings::Contacts::VerticalSplit2 = 3;
    // The small window is the hard case, where the lists and the details compete for the width.
    // The large one shows that the rule for small windows does no harm there.
    for (const QSize& size : {QSize(550, 540), QSize(1350, 900)}) {
        SCOPED_TRACE(size.width());
        Open(1, size);
        ASSERT_TRUE(WaitFor([&] { return Form->ContactsVT->viewport()->width() > 0 && Form->PreviewPnl->width() > 0; }));
        // Measured in the list's own font, so the required width follows the font of the machine
        // the test runs on.
        const QFontMetrics metrics(Form->ContactsVT->font(), Form->ContactsVT);
        // The name beside a circle of the initials two lines high; the
        // details keep room for their texts too.
        EXPECT_GE(Form->ContactsVT->viewport()->width(), metrics.horizontalAdvance(name) + 2 * metrics.height());
        EXPECT_GE(Form->PreviewPnl->width(), 20 * metrics.averageCharWidth());
        // Closed before the next size opens, so that the two windows do not share the stored
        // widths while both are alive.
        Form.reset();
    }
    Settings::Contacts::VerticalSplit2.Reset();
}
