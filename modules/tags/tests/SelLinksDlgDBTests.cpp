// The link picker over a real database on offscreen widgets: more than ten
// rows into a text, a note chosen in the Look-in tree, a note page's name
// and link, the preselected row, the two event ranges, Cancel, the
// maximised window's settings, and the names' comma text.

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ItemLinks.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/SettingsOther.h"
#include "core/items/MailSeam.h"
#include "modules/tags/SelLinksDlg.h"
#include "modules/tags/tests/LinksTestMail.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include "core/utils/UserPrompts.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

using vexauitest::Once;

// The tests store their items through Main first and then open a dialog that reads them back from
// the database. Module numbers used below: 0 for all modules, 1 events, 3 notes, 4 contacts, 5
// mail.
class SelLinksDlgDBTest : public vexauitest::FormsDBTest {
protected:
    // The base sets up the database that NewItemID and Exec need, so it goes first. The tree is
    // the parent of the notes made by NewNote; its access masks of -1 have every bit set.
    void SetUp() override {
        FormsDBTest::SetUp();
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
    }
    // These settings live outside the dialog and the fixture, so a size or maximised state set by
    // one test would otherwise reach the next one.
    void TearDown() override {
        Settings::SelLinks::Maximized.Reset();
        Settings::SelLinks::Width.Reset();
        Settings::SelLinks::Height.Reset();
        FormsDBTest::TearDown();
    }
    // The list is local, so callers get the id and not the contact. The row must be stored before
    // the list goes out of scope.
    qint64 NewContact(const QString& Name) {
        TContactList list(*Main);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        c->Store(false);
        return c->idItem();
    }
    // A note with pages; answers the note and fills the pages' ids.
    qint64 NewNote(const QString& Title, const QStringList& Pages, QList<qint64>* PageIDs = nullptr) {
        TNoteList list(*Main);
        TNote* n = list.AddNew();
        n->SetidTree(Tree);
        n->SetTitle(Title);
        for (const QString& p : Pages) {
            TNoteTab* tab = n->Tabs().AddNew();
            tab->SetName(p);
        }
        n->Store(false);
        n->Tabs().Store(false);
        if (PageIDs)
            for (qsizetype i = 0; i < n->Tabs().Count(); ++i) *PageIDs << n->Tabs().Get(i)->idItem();
        return n->idItem();
    }
    // A dialog as ShowSelLinksDialog makes it, activated without a loop of
    // its own so that the test drives it step by step.
    std::unique_ptr<TSelLinksDialog> Open(int Module, bool Multiple, bool IntoText, const QString& Link = {}) {
        auto d = std::make_unique<TSelLinksDialog>(nullptr, *Main);
        d->SetMultiple(Multiple, IntoText);
        d->FModule = Module;
        d->FSelected = SelectedIDOfLink(Link.section(u',', 0, 0));
        d->Activate();
        return d;
    }
    // A failed ASSERT leaves only this helper, not the calling test. With Add the row joins the
    // selection, otherwise it replaces it; the Rows flag extends either to all columns.
    static void SelectRow(TSelLinksDialog* d, qint64 ID, bool Add = false) {
        const QModelIndex row = d->Model()->IndexOfItem(ID);
        ASSERT_TRUE(row.isValid()) << ID;
        d->ItemsVT->selectionModel()->setCurrentIndex(
            row, (Add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows);
    }
    qint32 Tree = 0;
};

TEST_F(SelLinksDlgDBTest, namesAreQuotedOnlyForCommasAndQuotesAndLinksParse) {
    // A comma inside a name would read as a separator, so such a name is put in quotes, and a
    // quote within a name is doubled. A plain name stays as it is.
    EXPECT_EQ(LinkNamesText({QStringLiteral("Ann Lee"), QStringLiteral("Lee, Ann"), QStringLiteral("The \"Boss\"")}),
              QStringLiteral("Ann Lee,\"Lee, Ann\",\"The \"\"Boss\"\"\""));
    // The last part of the path decides: "/notes/5/9/3" gives 3. If that part is not a number the
    // answer is 0, with no falling back to the 5 before it.
    struct Case {
        QString Link;
        qint64 Expected;
    } cases[] = {
        {QStringLiteral("/contacts/12"), 12},
        {QStringLiteral("/notes/5/9"), 9},
        {QStringLiteral("/notes/5/9/3"), 3},
        {QStringLiteral("/notes/5/x"), 0},
        {QStringLiteral("/contacts/abc"), 0},
        {QString(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectedIDOfLink(c.Link), c.Expected) << vexatest::S(c.Link);
}

TEST_F(SelLinksDlgDBTest, intoTextReturnsTheFirstTenSelectedRowsAfterTheWarning) {
    QList<qint64> ids;
    // Numbers are padded to two digits, "Person 00" to "Person 11", so that sorting by text and by
    // number agree.
    for (int i = 0; i < 12; ++i) ids << NewContact(QStringLiteral("Person %1").arg(i, 2, 10, QChar(u'0')));
    TPromptAnswerer prompts;
    // Answers are used up in the order they are given: the first click on OK meets Cancel, the
    // second meets OK.
    prompts.AnswerButton(IDCANCEL);
    prompts.AnswerButton(IDOK);
    auto d = Open(4, true, true);
    ASSERT_EQ(d->Model()->RowCount(), 12);
    // Twelve rows are selected, two more than a text takes. Making the first row current
    // afterwards uses Select without Clear, which would reduce the selection to that one row.
    d->ItemsVT->selectAll();
    d->ItemsVT->selectionModel()->setCurrentIndex(d->Model()->index(0, 0), QItemSelectionModel::Select |
                                                                               QItemSelectionModel::Rows);
    d->OKBtnClick();
    ASSERT_EQ(prompts.Calls().size(), 1);
    // The flags can also carry an icon or a default button, so only the bits for the button set
    // are compared.
    EXPECT_EQ(prompts.Calls()[0].Flags & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(d->result(), 0) << "Cancel in the warning keeps the dialog open";
    d->OKBtnClick();
    EXPECT_EQ(prompts.Calls().size(), 2);
    EXPECT_EQ(d->ModalResult(), int(mrOk));
    QString names, link;
    SelLinksResult(*d, names, link);
    // Links are joined by line breaks with none after the last, so ten links give exactly ten
    // lines. The names can be split at commas because none of them contains one.
    const QStringList lines = link.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_FALSE(link.endsWith(u'\n'));
    EXPECT_EQ(names.split(u',').size(), 10);
    // The first ten in the list's order.
    const std::vector<TVexaItem*> order = d->Model()->Items();
    // The ten links must follow the order of the rows in the model, not the order in which rows
    // were selected.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GetItemLinkID(lines[i]), order[size_t(i)]->idItem());
}

TEST_F(SelLinksDlgDBTest, aNoteChosenInTheLookInTreeWinsOverSelectedRows) {
    const qint64 note = NewNote(QStringLiteral("Plans"), {QStringLiteral("First")});
    NewContact(QStringLiteral("Ann"));
    auto d = Open(0, true, false);
    // Every row is selected, so if OK took the rows the contact would be in the result as well and
    // the names would not be "Plans" alone.
    d->ItemsVT->selectAll();
    ASSERT_TRUE(d->FocusModule(3));
    QTreeWidgetItem* notes = d->LookInVT->currentItem();
    // Nodes are expanded before their children are asked for, so the walk also works where a node
    // is filled only on expansion. Below the notes node comes the tree "Work", and below that the
    // note.
    notes->setExpanded(true);
    ASSERT_GT(notes->childCount(), 0);
    QTreeWidgetItem* tree = notes->child(0);
    tree->setExpanded(true);
    ASSERT_GT(tree->childCount(), 0);
    d->LookInVT->setCurrentItem(tree->child(0));
    // Set directly instead of by moving the focus. It makes OK take the current node of the
    // Look-in tree and ignore the rows.
    d->FLastFocusedLookIn = true;
    d->OKBtnClick();
    QString names, link;
    SelLinksResult(*d, names, link);
    EXPECT_EQ(GetItemLinkID(link), note);
    EXPECT_EQ(names, QStringLiteral("Plans"));
}

TEST_F(SelLinksDlgDBTest, aNotePageGivesItsNoteAndPageNameAndItsPageLink) {
    QList<qint64> pages;
    const qint64 note = NewNote(QStringLiteral("Trip"), {QStringLiteral("Hotels"), QStringLiteral("Trains")}, &pages);
    ASSERT_EQ(pages.size(), 2);
    // Confirms that both pages reached the database, so a failure further down points to the
    // dialog and not to the test data.
    ASSERT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteTabEditView where idNote=:P0"), note), 2);
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    // A second link follows the comma; the row to focus must come from the first one, Ann's.
    auto d = Open(0, false, false, GetItemLink(*Main, itContact, ann) + QStringLiteral(",/contacts/1"));
    // The incoming link's row is focused after the first fill.
    ASSERT_TRUE(d->ItemsVT->currentIndex().isValid());
    EXPECT_EQ(d->Model()->ItemOf(d->ItemsVT->currentIndex())->idItem(), ann);
    const QModelIndex noteRow = d->Model()->IndexOfItem(note);
    ASSERT_TRUE(noteRow.isValid());
    EXPECT_EQ(d->Model()->rowCount(noteRow), 2) << "the pages hang below their note";
    // The second page is picked, so returning the note itself or its first page would fail: the
    // name must be "Trip (Trains)" and the link must end in that page's id.
    SelectRow(d.get(), pages[1]);
    d->OKBtnClick();
    QString names, link;
    SelLinksResult(*d, names, link);
    EXPECT_EQ(names, QStringLiteral("Trip (Trains)"));
    EXPECT_EQ(GetItemLinkSubID(link), QString::number(pages[1]));
}

TEST_F(SelLinksDlgDBTest, olderEventsOnlyWithTheSecondRangeAndTypingFilters) {
    // This list stays alive through the test because old and soon point into it.
    TTaskList events(*Main);
    TTask* old = events.AddNew();
    old->SetTitle(QStringLiteral("Long ago"));
    // TDateTime values count days, so this event lies 800 days back and the other one three days
    // ahead.
    old->SetStartTime(TDateTime(TDateTime::Today().Value() - 800));
    old->Store(false);
    TTask* soon = events.AddNew();
    soon->SetTitle(QStringLiteral("Soon"));
    soon->SetStartTime(TDateTime(TDateTime::Today().Value() + 3));
    soon->Store(false);
    auto d = Open(1, true, false);
    EXPECT_TRUE(d->Model()->IndexOfItem(soon->idItem()).isValid());
    EXPECT_FALSE(d->Model()->IndexOfItem(old->idItem()).isValid());
    // Changing the range refills the list within the call; the next line reads the model without
    // running an event loop.
    d->DateRangeCB->setCurrentIndex(1);
    EXPECT_TRUE(d->Model()->IndexOfItem(old->idItem()).isValid());
    // The text matches "Long ago" whatever its case. A count of one shows that "Soon" has been
    // filtered out although the wider range is still on.
    d->FindCB->setText(QStringLiteral("long"));
    EXPECT_EQ(d->Model()->RowCount(), 1);
    EXPECT_TRUE(d->Model()->IndexOfItem(old->idItem()).isValid());
}

TEST_F(SelLinksDlgDBTest, typingDuringAFillRestartsItAndTheListMatchesTheLastText) {
    for (int i = 0; i < 5; ++i) NewContact(QStringLiteral("Person %1").arg(i));
    const qint64 wanted = NewContact(QStringLiteral("Wanted"));
    auto d = Open(4, true, false);
    ASSERT_EQ(d->Model()->RowCount(), 6);
    // The text changes while the next fill lets events run.
    QTimer::singleShot(0, d.get(), [&d] { d->FindCB->setText(QStringLiteral("wanted")); });
    // The timer above is due at once but can fire only when events are processed, which happens
    // inside ShowItems. Counting from here leaves out the passes of the opening fill.
    const int before = d->FillPasses();
    d->ShowItems(false, false);
    // One pass is the fill that was interrupted and at least one more belongs to the new text. A
    // fill that ignored the change would end with all six contacts.
    EXPECT_GE(d->FillPasses() - before, 2) << "the running fill started over";
    EXPECT_FALSE(d->Loading());
    ASSERT_EQ(d->Model()->RowCount(), 1);
    EXPECT_TRUE(d->Model()->IndexOfItem(wanted).isValid());
}

TEST_F(SelLinksDlgDBTest, aSeriesIsListedOnceUnderItsFirstOccurrenceWithTheOthersBelow) {
    TTaskList events(*Main);
    TTask* master = events.AddNew();
    const TDateTime day(TDateTime::Today().Value() + 1);
    master->SetTitle(QStringLiteral("Stand-up"));
    // Hours are fractions of a day: 10 / 24.0 is ten o'clock. The divisor must be a floating-point
    // number, since 10 / 24 in integers is 0.
    master->SetStartTime(TDateTime(day.Value() + 10 / 24.0));
    master->SetEndTime(TDateTime(day.Value() + 11 / 24.0));
    // The event is stored before its rule so that the rule has a row to belong to, and once more
    // after the rule is set. The occurrences are counted in the database afterwards.
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(day);
    rule.SetRepeatType(rtDaily);
    rule.SetOccurCount(5);
    rule.Store(false);
    master->Store(false);
    TTask* single = events.AddNew();
    single->SetTitle(QStringLiteral("Lunch"));
    single->SetStartTime(TDateTime(day.Value() + 12 / 24.0));
    single->Store(false);
    // The number of occurrences is read back instead of being assumed from the rule. Fewer than
    // two would leave nothing to hang below the top row and make the test pass for no reason.
    const int occurrences = Main->ReadFieldAsInteger(
        QStringLiteral("select count(*) from TaskEditView where idParent=:P0 and Repeating=1"), master->idItem());
    ASSERT_GE(occurrences, 2);

    auto d = Open(1, true, false);
    // Collects the top-level rows that are occurrences of the series, and the rows below them. It
    // reads the model anew on each call, so it can be used again after every change of the filter.
    const auto seriesRows = [&d, &master] {
        std::vector<TVexaItem*> top, below;
        for (int r = 0; r < d->Model()->rowCount(); ++r) {
            const QModelIndex row = d->Model()->index(r, 0);
            TVexaItem* item = d->Model()->ItemOf(row);
            // Rows without an item and events of their own, such as "Lunch", are skipped; an
            // occurrence is known by its parent id.
            if (!item || item->idParent() != master->idItem()) continue;
            top.push_back(item);
            for (int c = 0; c < d->Model()->rowCount(row); ++c) below.push_back(d->Model()->ItemOf(d->Model()->index(c, 0, row)));
        }
        return std::pair{top, below};
    };
    auto [top, below] = seriesRows();
    ASSERT_EQ(top.size(), 1u) << "one row per series";
    // With five occurrences, one is the top row and four hang below it.
    EXPECT_EQ(int(below.size()), occurrences - 1) << "the other occurrences below it";
    // The top row has to be the earliest occurrence, so none below it may start before it.
    for (TVexaItem* other : below)
        EXPECT_GE(static_cast<TTask*>(other)->StartTime().Value(), static_cast<TTask*>(top[0])->StartTime().Value());
    EXPECT_TRUE(d->Model()->IndexOfItem(single->idItem()).isValid());

    // A text matching the series keeps its occurrences below it; one that
    // matches only the single event leaves the series out.
    d->FindCB->setText(QStringLiteral("stand"));
    // Writes the new rows into the existing pair. The pointers from before belong to the previous
    // fill and are not used again.
    std::tie(top, below) = seriesRows();
    EXPECT_EQ(top.size(), 1u);
    EXPECT_EQ(int(below.size()), occurrences - 1);
    EXPECT_FALSE(d->Model()->IndexOfItem(single->idItem()).isValid());
    d->FindCB->setText(QStringLiteral("lunch"));
    std::tie(top, below) = seriesRows();
    EXPECT_TRUE(top.empty());
    // With the series gone, "Lunch" is the only row left.
    EXPECT_EQ(d->Model()->RowCount(), 1);
}

TEST_F(SelLinksDlgDBTest, cancelGivesFalseAndEmptyNames) {
    NewContact(QStringLiteral("Ann"));
    // ShowSelLinksDialog does not return until its dialog is closed, so the handler that closes it
    // must be in place before the call.
    auto handled = Once<TSelLinksDialog>([](TSelLinksDialog* d) { d->reject(); });
    // Names starts out filled, so finding it empty afterwards shows that Cancel cleared it.
    QString names = QStringLiteral("x"), link = QStringLiteral("/contacts/1");
    EXPECT_FALSE(ShowSelLinksDialog(nullptr, names, link, true, false, 0));
    // Without this check the test could pass although the handler never met a dialog.
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(SelLinksDlgDBTest, aMaximisedDialogKeepsTheSizeFromBefore) {
    NewContact(QStringLiteral("Ann"));
    // The three settings are written first because the dialog takes its size and state from them
    // when it opens.
    Settings::SelLinks::Width = 700;
    Settings::SelLinks::Height = 400;
    Settings::SelLinks::Maximized = true;
    auto handled = Once<TSelLinksDialog>([&](TSelLinksDialog* d) {
        EXPECT_TRUE(d->isMaximized());
        // Closing while maximised is the case that matters: the screen-filling size must not
        // replace 700 by 400, or restoring the window later would have no normal size to return
        // to.
        d->reject();
    });
    QString names, link;
    EXPECT_FALSE(ShowSelLinksDialog(nullptr, names, link, false, false, 0));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(Settings::SelLinks::Maximized.Get());
    EXPECT_EQ(Settings::SelLinks::Width.Get(), 700);
    EXPECT_EQ(Settings::SelLinks::Height.Get(), 400);
}

TEST_F(SelLinksDlgDBTest, detailsRebuildsKeepingTheFocusedItemAndTheModuleMenuMovesTheLookIn) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    NewNote(QStringLiteral("Plans"), {});
    auto d = Open(0, true, false);
    SelectRow(d.get(), ann);
    EXPECT_TRUE(d->Details->isEnabled());
    qint64 edited = 0;
    // The hook takes the place of the modal editor and reports success. It is static and its
    // lambda refers to locals of this test, so it is emptied again right after use.
    TSelLinksDialog::FEditModal = [&](QWidget*, TVexaItem& Item) {
        edited = Item.idItem();
        return true;
    };
    {
        // With signals blocked the new text starts no fill, so Ann stays selected. The refill
        // after Details is then the first to see "bob", a text that does not match her.
        const QSignalBlocker quiet(d->FindCB);
        d->FindCB->setText(QStringLiteral("bob"));
    }
    d->DetailsExecute();
    TSelLinksDialog::FEditModal = {};
    EXPECT_EQ(edited, ann);
    // Ann does not match the filter but is kept because she was just edited; Bob is listed because
    // he matches. The focus returns to Ann as well.
    EXPECT_TRUE(d->Model()->IndexOfItem(ann).isValid()) << "the edited item stays listed";
    EXPECT_TRUE(d->Model()->IndexOfItem(bob).isValid());
    ASSERT_TRUE(d->ItemsVT->currentIndex().isValid());
    EXPECT_EQ(d->Model()->ItemOf(d->ItemsVT->currentIndex())->idItem(), ann);

    // The entries are read after the popup handler has run, since it prepares the menu. Each entry
    // carries its module number as data, which is what the checks below go by.
    d->ModulesMIPopup();
    const QList<QAction*> entries = d->ModulesMI->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.first()->data().toInt(), 0);
    EXPECT_TRUE(entries.first()->isChecked()) << "the current module";
    QAction* contacts = nullptr;
    for (QAction* a : entries)
        if (a->data().toInt() == 4) contacts = a;
    ASSERT_NE(contacts, nullptr);
    {
        // The filter is cleared quietly, so that it is the menu entry that brings the refill. Both
        // contacts must then show, and the note must not.
        const QSignalBlocker quiet(d->FindCB);
        d->FindCB->clear();
    }
    contacts->trigger();
    EXPECT_EQ(d->CurrentModule(), 4);
    EXPECT_EQ(d->Model()->RowCount(), 2) << "the contacts only";
}

// Describes the same two accounts twice, once as database rows and once in the mail part. Folder
// and account numbers must agree on both sides, because the tree is built from the part while the
// messages come from the database.
class SelLinksMailDBTest : public SelLinksDlgDBTest {
protected:
    void SetUp() override {
        // The base fixture opens the database, so the mail rows can only be written after it.
        SelLinksDlgDBTest::SetUp();
        Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, DelFolder) values "
                            "(1, 'Mine', 1, 12)"));
        Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, DelFolder) values "
                            "(2, 'Gmail', 2, null)"));
        // Folder 22 lies inside folder 21. The rows are named "F11", "F12" and so on, unlike the
        // folders in the mail part, so finding a node called "Sent" shows that the tree takes its
        // names from the part.
        for (const auto& [folder, parent, account] : {std::tuple{11, 0, 1}, {12, 0, 1}, {21, 0, 2}, {22, 21, 2}})
            Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, "
                                "SyncType) values (%1, %2, %3, 'F%1', 0, 0)")
                     .arg(folder)
                     .arg(parent)
                     .arg(account));
        Mail = std::make_shared<LinksTestMailPart>();
        // Folders are given as id, parent and name, with parent 0 for the top level: "Sent" hangs
        // under "[Gmail]", the others directly under their account.
        Mail->Accounts = {{1, QStringLiteral("Mine"), {{11, 0, QStringLiteral("Inbox")}, {12, 0, QStringLiteral("Trash")}}},
                          {2, QStringLiteral("Gmail"), {{21, 0, QStringLiteral("[Gmail]")}, {22, 21, QStringLiteral("Sent")}}}};
        // The container is written in capitals here but not in the account's folder list, so a
        // comparison that minds case would leave it in the path.
        Mail->FolderPaths.insert(22, QStringLiteral("\\Gmail\\[GMAIL]\\Sent"));
        // Registered before a test opens its dialog, because whether there is a mail node depends
        // on it.
        SetMailMessageLoader(Mail);
    }
    void TearDown() override {
        // The registration is global. Left in place, it would give the test without a mail part a
        // mail node.
        SetMailMessageLoader(nullptr);
        SelLinksDlgDBTest::TearDown();
    }
    // Folder and account are separate arguments so that a test can make them contradict each
    // other. The subject is pasted into the statement and must not contain an apostrophe.
    qint64 AddMessage(const QString& Subject, int Folder, int Account) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject) "
                            "values (%1, 0, %2, %3, current_timestamp, '%4')")
                 .arg(id)
                 .arg(Folder)
                 .arg(Account)
                 .arg(Subject));
        return id;
    }
    // Looks only at direct children, by exact text, and answers null if there is none, so callers
    // check the result before going deeper.
    static QTreeWidgetItem* Child(QTreeWidgetItem* Node, const QString& Text) {
        Node->setExpanded(true);
        for (int i = 0; i < Node->childCount(); ++i)
            if (Node->child(i)->text(0) == Text) return Node->child(i);
        return nullptr;
    }
    std::shared_ptr<LinksTestMailPart> Mail;
};

TEST_F(SelLinksMailDBTest, accountsAndFoldersAreContainersAndAccountOneMeansItsFolders) {
    // Filed under account 2's number but lying in a folder of account 1, and the reverse.
    const qint64 inMine = AddMessage(QStringLiteral("Inside"), 11, 2);
    const qint64 markedOne = AddMessage(QStringLiteral("Outside"), 22, 1);
    auto d = Open(5, true, false);
    ASSERT_EQ(d->CurrentModule(), 5) << "the mail node is offered with a registered mail part";
    QTreeWidgetItem* mail = d->LookInVT->currentItem();
    QTreeWidgetItem* mine = Child(mail, QStringLiteral("Mine"));
    QTreeWidgetItem* gmail = Child(mail, QStringLiteral("Gmail"));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(gmail, nullptr);
    QTreeWidgetItem* container = Child(gmail, QStringLiteral("[Gmail]"));
    ASSERT_NE(container, nullptr);
    QTreeWidgetItem* sent = Child(container, QStringLiteral("Sent"));
    ASSERT_NE(sent, nullptr);
    // Folders must hang under their own account only.
    EXPECT_EQ(Child(mine, QStringLiteral("Sent")), nullptr);

    d->LookInVT->setCurrentItem(mine);
    // The container is the account's id on an account node and the folder's id on a folder node,
    // as the 22 further down shows.
    EXPECT_EQ(d->CurrentContainer(), 1);
    // "Inside" carries account 2 but lies in folder 11 of account 1, so it is listed. "Outside"
    // carries account 1 but lies in folder 22 of the other account, so it is not.
    d->ShowItems(false, true);
    EXPECT_TRUE(d->Model()->IndexOfItem(inMine).isValid()) << "its folder belongs to account 1";
    EXPECT_FALSE(d->Model()->IndexOfItem(markedOne).isValid()) << "not by its account number";

    d->LookInVT->setCurrentItem(sent);
    EXPECT_EQ(d->CurrentContainer(), 22);
    d->ShowItems(false, true);
    ASSERT_TRUE(d->Model()->IndexOfItem(markedOne).isValid());
    // A folder shows just its own messages: "Outside" is the only one in folder 22.
    EXPECT_EQ(d->Model()->RowCount(), 1);
    TVexaItem* message = d->Model()->ItemOf(d->Model()->IndexOfItem(markedOne));
    // The path "\Gmail\[GMAIL]\Sent" from the mail part loses its middle step and is shown as
    // "\Gmail\Sent".
    EXPECT_EQ(d->Columns().GetCellText(*message, 1004), QStringLiteral("\\Gmail\\Sent"))
        << "the Gmail container folder is left out, whatever its case";
}

TEST_F(SelLinksDlgDBTest, withoutAMailPartNoMailNodeIsOffered) {
    // Account, folder and message all exist, so a missing mail node can only come from the missing
    // mail part and not from an empty database.
    Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, DelFolder) values "
                        "(1, 'Mine', 1, 12)"));
    Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType) "
                        "values (11, 0, 1, 'Inbox', 0, 0)"));
    Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject) "
                        "values (%1, 0, 11, 1, current_timestamp, 'Hi')")
             .arg(NewItemID(itMessage)));
    NewContact(QStringLiteral("Ann"));
    auto d = Open(0, true, false);
    // Asking for the mail module is refused with false, and the module menu must not offer it
    // either.
    EXPECT_FALSE(d->FocusModule(5));
    d->ModulesMIPopup();
    for (QAction* a : d->ModulesMI->actions()) EXPECT_NE(a->data().toInt(), 5);
}

} // namespace
