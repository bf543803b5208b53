// The contact picker on the embedded database: the group choice, the find
// text, choosing, the mail-mode colours, the context menu and the modal run.
#include "modules/contacts/SelectContacts.h"

#include "modules/contacts/tests/ContEditFixture.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QListView>
#include <QPushButton>

namespace {

// Tests the contact picker on a small, fixed set of people and groups that SetUp writes to the
// database. Many tests build the dialog without running it, call SetChosen to fill its lists, and
// then change the group, the find text or the selection and read the two list models. Where a
// modal window opens, a handler is armed with Once before the call that blocks. The expected names
// and combo positions depend on the data from SetUp, so a contact or group added there changes
// several tests.
class SelectContactsTest : public ContEditTest {
protected:
    void SetUp() override {
        ContEditTest::SetUp();
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {102, QStringLiteral("Open")},
                      {134, QStringLiteral("New contact")},
                      {207, QStringLiteral("Collected addresses")},
                      {221, QStringLiteral("Delete")},
                      {237, QStringLiteral("My contacts")},
                      {1924, QStringLiteral("Filter")}});
        Ann = Make(QStringLiteral("Ann"), QStringLiteral("+1 555 0101"), QStringLiteral("ann@example.org"));
        Bob = Make(QStringLiteral("Bob"), QStringLiteral("+44 20 7946 0000"), QString());
        Cid = Make(QStringLiteral("Cid"), QString(), QStringLiteral("cid@example.org"));
        // Nameless has a phone number but no name, for the rule that a contact without a name is
        // not listed even when its number matches.
        Nameless = Make(QString(), QStringLiteral("+1 555 0199"), QString());
        Gone = Make(QStringLiteral("Gone"), QString(), QString());
        // Status 1 marks a contact as trashed. Gone is thus an id that exists but must not be
        // listed.
        Exec(QStringLiteral("update CONTACTS set STATUS=1 where IDCONTACT=%1").arg(Gone));
        {
            TContactList collected(*DB, false, true);
            TContact* c = collected.AddNew();
            c->SetFieldByID(1, QStringLiteral("Zed"));
            c->SetFieldByID(5, QStringLiteral("zed@example.org"));
            collected.Store(false);
            // The id is copied out here because the list ends with this block.
            Collected = c->idItem();
        }
        // Work is inserted before Friends, yet the combo shows Friends first, so the order there
        // does not follow insertion. Close is a child of Friends and gives the second level.
        Work = InsertGroup(QStringLiteral("Work"), 0);
        Friends = InsertGroup(QStringLiteral("Friends"), 0);
        Close = InsertGroup(QStringLiteral("Close"), Friends);
        Member(Friends, Bob);
        Member(Close, Cid);
    }
    void TearDown() override {
        // One test changes the theme, which is a global setting. Without the reset it would carry
        // over into later tests.
        Settings::Options::Theme.Reset();
        ContEditTest::TearDown();
    }
    qint64 Make(const QString& first, const QString& phone, const QString& mail) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        if (!first.isEmpty()) c->SetFieldByID(1, first);
        if (!phone.isEmpty()) c->SetFieldByID(3, phone);
        if (!mail.isEmpty()) c->SetFieldByID(5, mail);
        list.Store(false);
        return c->idItem();
    }
    qint64 InsertGroup(const QString& name, qint64 parent) {
        // The id is made before the insert so that it can be returned and used as the parent of
        // another group, as Friends is for Close.
        const qint64 id = NewItemID(itContGroup);
        Exec(QStringLiteral("insert into GroupEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                            "idParent) values (%1, 1, -1, -1, '%2', %3)")
                 .arg(id)
                 .arg(name)
                 .arg(parent));
        return id;
    }
    void Member(qint64 group, qint64 contact) {
        Exec(QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(group).arg(contact));
    }
    static QStringList Listed(const TSelContListModel* model) {
        QStringList names;
        for (int i = 0; i < model->rowCount(); ++i) names << model->index(i).data().toString();
        return names;
    }
    static void Select(QListView* list, const QList<qint64>& ids) {
        auto* model = static_cast<TSelContListModel*>(list->model());
        list->selectionModel()->clearSelection();
        for (const qint64 id : ids) {
            const QModelIndex index = model->index(model->RowOfID(id));
            // Selecting adds each row, and the next call moves the current index without touching
            // the selection. For Ann and Bob, both rows are selected and Bob is current.
            list->selectionModel()->select(index, QItemSelectionModel::Select);
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    static QString S(qint64 id) { return QString::number(id); }
    int LiveContacts() {
        // Counts contacts with status 0, so trashed ones are left out but nameless and collected
        // ones are not.
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from CONTACTS where STATUS=:P0"), 0);
    }

    qint64 Ann = 0, Bob = 0, Cid = 0, Nameless = 0, Gone = 0, Collected = 0;
    qint64 Work = 0, Friends = 0, Close = 0;
};

TEST_F(SelectContactsTest, theGroupChoiceListsAllContactsTheGroupsByLevelAndTheCollectedAddressesWhenOffered) {
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        TSelContDialog dialog(nullptr, *Main, offered);
        QStringList entries;
        for (int i = 0; i < dialog.GroupCB->count(); ++i) entries << dialog.GroupCB->itemText(i);
        // Each level is indented by four more spaces. The positions matter to other tests: 1 is
        // Friends, 2 is Close, 3 is Work and, when offered, 4 is the collected addresses.
        QStringList expected{QStringLiteral("My contacts"), QStringLiteral("    Friends"),
                             QStringLiteral("        Close"), QStringLiteral("    Work")};
        if (offered) expected << QStringLiteral("Collected addresses");
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(dialog.GroupCB->currentIndex(), 0);
    }
}

TEST_F(SelectContactsTest, theFindTextNarrowsTheLeftListByAnyEnabledValueAndAnEmptyOneListsEveryNamedContact) {
    TSelContDialog dialog(nullptr, *Main, true);
    // SetChosen is called even with nothing chosen, before the lists are read for the first time.
    dialog.SetChosen({});
    // Named, live, not collected; the nameless contact never shows.
    EXPECT_EQ(Listed(dialog.FAllModel), (QStringList{"Ann", "Bob", "Cid"}));
    struct Case {
        const char* Find;
        int Group;
        QStringList Expected;
    };
    const Case cases[] = {
        {"7946", 0, {"Bob"}},                // a part of a phone number
        {"Example.ORG", 0, {"Ann", "Cid"}},  // any case
        {"0199", 0, {}},                     // only the nameless contact holds it
        {"", 1, {"Bob"}},                    // Friends
        {"example", 2, {"Cid"}},             // Close
        {"example", 4, {"Zed"}},             // the collected addresses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Find);
        // Each case sets both the group and the text, so nothing is left from the case before. The
        // list is read after both changes, as the first one still runs with the old text.
        dialog.GroupCB->setCurrentIndex(c.Group);
        dialog.FindEd->setText(QString::fromLatin1(c.Find));
        EXPECT_EQ(Listed(dialog.FAllModel), c.Expected);
    }
}

TEST_F(SelectContactsTest, choosingKeepsEachContactOnceInItsOrderAndOnlyARebuildDropsADeletedId) {
    TSelContDialog dialog(nullptr, *Main, true);
    // A trashed contact and a repeat among the given ids.
    dialog.SetChosen({S(Cid), S(Gone), S(Cid), QStringLiteral(" x,"), S(Ann)});
    // Of the five ids given, the right list shows two: Gone is trashed, Cid is listed once
    // although given twice, and the malformed id is dropped.
    EXPECT_EQ(Listed(dialog.FSelModel), (QStringList{"Cid", "Ann"}));
    // Chosen still holds Gone at this point, although the list does not show it.
    EXPECT_EQ(dialog.Chosen(), (QStringList{S(Cid), S(Gone), S(Ann)}));

    Select(dialog.AllContactsLB, {Ann, Bob});
    dialog.AddBtnClick();
    EXPECT_EQ(Listed(dialog.FSelModel), (QStringList{"Cid", "Ann", "Bob"}));
    // Ann was chosen already, so just Bob is added, at the end. The change rebuilds the chosen
    // ids, and this is where Gone drops out.
    EXPECT_EQ(dialog.Chosen(), (QStringList{S(Cid), S(Ann), S(Bob)}));
    EXPECT_EQ(dialog.IndexOfChosen(Bob), 2);
    // A double click on the left list chooses as "->" does.
    Select(dialog.AllContactsLB, {Bob});
    emit dialog.AllContactsLB->doubleClicked(dialog.AllContactsLB->currentIndex());
    // Bob is in the right list already, so the double click must leave the count at three.
    EXPECT_EQ(dialog.FSelModel->rowCount(), 3);

    Select(dialog.SelContactsLB, {Ann});
    dialog.RemoveBtnClick();
    EXPECT_EQ(dialog.Chosen(), (QStringList{S(Cid), S(Bob)}));

    // A collected address chosen among the collected ones stays chosen
    // when the choice goes back to all contacts.
    dialog.GroupCB->setCurrentIndex(4);
    Select(dialog.AllContactsLB, {Collected});
    dialog.AddBtnClick();
    dialog.GroupCB->setCurrentIndex(0);
    // Zed is not among all contacts on the left, but the right list does not depend on the group
    // choice and keeps the entry.
    EXPECT_EQ(Listed(dialog.FSelModel), (QStringList{"Cid", "Bob", "Zed"}));
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.Chosen(), (QStringList{S(Cid), S(Bob), S(Collected)}));
}

TEST_F(SelectContactsTest, okReturnsTheIdsInOrderWithoutDeletedOnesAndCancelLeavesThem) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        QString caption;
        // The handler must be armed before SelectContacts, which blocks until a button is pressed.
        // The returned flag shows afterwards that the handler did run.
        auto handled = vexauitest::Once<TSelContDialog>([&](TSelContDialog* d) {
            caption = d->windowTitle();
            (ok ? d->OKBtn : d->CancelBtn)->click();
        });
        QString ids = S(Cid) + u',' + S(Gone) + u',' + S(Ann);
        const QString given = ids;
        EXPECT_EQ(SelectContacts(*Main, QStringLiteral("Pick"), ids, false, false), ok);
        EXPECT_TRUE(*handled);
        EXPECT_EQ(caption, QStringLiteral("Pick"));
        // With OK, the string is rewritten without Gone. With Cancel, it stays exactly as given,
        // with the trashed id still in it.
        EXPECT_EQ(ids, ok ? S(Cid) + u',' + S(Ann) : given);
    }
}

TEST_F(SelectContactsTest, inMailModeRecipientsWithoutAnAddressAreRedInBothLists) {
    // The last argument turns on mail mode.
    TSelContDialog dialog(nullptr, *Main, true, true);
    dialog.SetChosen({S(Bob), S(Ann), S(Collected)});
    const auto hasEmail = [](const TSelContListModel* model) {
        // Each entry becomes its name with a plus or minus for having an address, so one
        // comparison covers both the order and the flags.
        QStringList flags;
        for (int i = 0; i < model->rowCount(); ++i)
            flags << model->index(i).data().toString() +
                         (model->index(i).data(TSelContListModel::HasEmailRole).toBool() ? "+" : "-");
        return flags;
    };
    EXPECT_EQ(hasEmail(dialog.FAllModel), (QStringList{"Ann+", "Bob-", "Cid+"}));
    EXPECT_EQ(hasEmail(dialog.FSelModel), (QStringList{"Bob-", "Ann+", "Zed+"}));
    // The colour function is static and gets no theme argument, so the setting is changed before
    // each group of calls.
    Settings::Options::Theme = 0;
    EXPECT_EQ(TSelContDialog::EntryTextColor(false, true), QColor(255, 0, 0));
    Settings::Options::Theme = 1;
    EXPECT_EQ(TSelContDialog::EntryTextColor(false, false), QColor(255, 142, 142));
    // This call differs from the one before in its first argument alone, so the pale red belongs
    // to entries without an address.
    EXPECT_NE(TSelContDialog::EntryTextColor(true, false), QColor(255, 142, 142));
    // Outside mail mode every entry counts as addressed.
    TSelContDialog plain(nullptr, *Main, false);
    plain.SetChosen({});
    EXPECT_EQ(hasEmail(plain.FAllModel), (QStringList{"Ann+", "Bob+", "Cid+"}));
}

TEST_F(SelectContactsTest, theContextMenuEditsOneEntryAndAddsAndDeletesOnTheLeftOnly) {
    TSelContDialog dialog(nullptr, *Main, false);
    dialog.SetChosen({S(Ann)});
    // With two entries selected, Edit is disabled because it takes exactly one, while Delete
    // accepts several.
    Select(dialog.AllContactsLB, {Ann, Bob});
    dialog.ListPMPopup(dialog.AllContactsLB);
    EXPECT_FALSE(dialog.EditMI->isEnabled());
    EXPECT_TRUE(dialog.DeleteMI->isEnabled() && dialog.DeleteMI->isVisible() && dialog.AddMI->isVisible());
    // The same menu serves both lists. ListPMPopup is told which list it opens on and sets the
    // items to match, so it is called again after each change of list or selection.
    dialog.ListPMPopup(dialog.SelContactsLB);
    EXPECT_FALSE(dialog.AddMI->isVisible() || dialog.DeleteMI->isVisible());
    Select(dialog.SelContactsLB, {Ann});
    dialog.ListPMPopup(dialog.SelContactsLB);
    EXPECT_TRUE(dialog.EditMI->isEnabled());

    // Add, then Cancel in the editor: no contact is left behind.
    const int before = LiveContacts();
    auto cancelled = vexauitest::Once<TContEditDialog>([](TContEditDialog* d) { d->CancelBtn->click(); });
    dialog.ListPMPopup(dialog.AllContactsLB);
    dialog.AddMIClick();
    EXPECT_TRUE(*cancelled);
    // The database is counted because a leftover contact without a name would not show up in the
    // list.
    EXPECT_EQ(LiveContacts(), before);
    dialog.FillLists();
    EXPECT_EQ(Listed(dialog.FAllModel), (QStringList{"Ann", "Bob", "Cid"}));

    // Add, then OK: the new contact is listed and exactly it is selected.
    auto added = vexauitest::Once<TContEditDialog>([](TContEditDialog* d) {
        // Field 1 is the same field that Make fills with the first name, so the typed text gives
        // the new contact the name it needs to be listed.
        auto* rich = dynamic_cast<TTagEditFrame*>(d->FFieldFrames[0]->FindFieldWithID(1)->EditControl.data());
        ASSERT_NE(rich, nullptr);
        QTest::keyClicks(rich->RichViewEdit(), QStringLiteral("Dee"));
        d->OKBtn->click();
    });
    // Two other contacts are selected first, so that the test can show the new contact replaces
    // the old selection rather than joining it.
    Select(dialog.AllContactsLB, {Ann, Bob});
    dialog.ListPMPopup(dialog.AllContactsLB);
    dialog.AddMIClick();
    EXPECT_TRUE(*added);
    EXPECT_EQ(LiveContacts(), before + 1);
    EXPECT_EQ(Listed(dialog.FAllModel), (QStringList{"Ann", "Bob", "Cid", "Dee"}));
    const std::vector<int> selected = [&] {
        std::vector<int> rows;
        for (const QModelIndex& i : dialog.AllContactsLB->selectionModel()->selectedIndexes()) rows.push_back(i.row());
        return rows;
    }();
    // Dee comes after Ann, Bob and Cid in rows 0 to 2, so row 3 must be both the one selected row
    // and the current one.
    EXPECT_EQ(selected, std::vector<int>{3});
    EXPECT_EQ(dialog.AllContactsLB->currentIndex().row(), 3);

    // Delete sends the selected contacts to the trash without a question.
    Select(dialog.AllContactsLB, {Bob, Cid});
    dialog.ListPMPopup(dialog.AllContactsLB);
    dialog.DeleteMIClick();
    EXPECT_EQ(Listed(dialog.FAllModel), (QStringList{"Ann", "Dee"}));
    // Bob's row is still in the table with status 1, the same mark SetUp gives Gone, so the
    // contact was trashed and not removed.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select STATUS from CONTACTS where IDCONTACT=:P0"), Bob), 1);
    EXPECT_EQ(Listed(dialog.FSelModel), (QStringList{"Ann"}));
}

} // namespace
