// The membership dialog: a contact's account, groups and collected-address
// state with the check rules, a password entry in several groups, and the
// group commands on the way.
#include "modules/contacts/tests/ContGroupEditFixture.h"

#include "core/items/PassEntry.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/TreeNodes.h"

#include <QStandardItemModel>
#include <QTreeView>
#include <memory>

namespace {

// Runs the membership dialog against a test database and judges it by what is stored afterwards:
// group members, change stamps and the contact object. There are two ways in. For a modal run,
// WhenShown is armed first, then ShowContactMembership or ShowPassEntryMembership blocks until the
// armed callback presses a button. Shown instead builds the dialog with its fields set by hand,
// and the test calls its handlers directly. The clock is set to a fixed time in SetUp so that
// stamps can be compared for equality, and Boxes holds the questions asked since the last
// ForgetAsked.
class MembershDlgTest : public ContGroupEditTest {
protected:
    void SetUp() override {
        ContGroupEditTest::SetUp();
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 4, 10, 0, 0));
        ForgetAsked();
    }
    void TearDown() override {
        // The answerer goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        Boxes.reset();
        ContGroupEditTest::TearDown();
    }
    // The dialog's questions, each answered with its default button (Yes).
    void ForgetAsked() {
        // The old answerer is destroyed before the new one is built. A plain assignment would
        // build the new one first, and the two would overlap for a moment.
        Boxes.reset();
        Boxes = std::make_unique<TPromptAnswerer>();
    }
    // The texts come in the order they were asked. Comparing the whole list with one text
    // therefore also proves that no second question followed.
    QStringList Asked() const {
        QStringList texts;
        for (const TPromptAnswerer::TCall& call : Boxes->Calls()) texts << call.Text;
        return texts;
    }
    std::unique_ptr<TPromptAnswerer> Boxes;
    // The caller picks the id, so a test can put groups under the account and later compare the
    // contact's account with the same number, as with 7 for Club.
    void NewAccount(qint32 ID, const QString& Name) {
        Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) values (%1, '%2', current_timestamp)")
                 .arg(ID)
                 .arg(Name));
    }
    // Stores a group in the given account and hands back its id rather than the object, which is
    // used only while the local list lives. Members are contact ids as text, added before Store so
    // that they are written together with the group.
    qint64 MakeAccountGroup(const QString& Name, qint32 Account, const QStringList& Members = {}) {
        TContactList list(*DB, true);
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, Name);
        g->SetidAccount(Account);
        for (const QString& m : Members) g->AddContact(m);
        g->Store(false);
        return g->idItem();
    }
    // Runs Act on the modal dialog once it is shown.
    static void WhenShown(const std::function<void(TMembershDialog*)>& Act) {
        // A modal call does not return until the dialog closes, so this must be armed before that
        // call. The timer then fires inside the dialog's own event loop.
        auto* poll = new QTimer;
        // Act is captured by copy because the function object passed in may be a temporary that is
        // gone when the timer first fires. What Act itself captures by reference must live until
        // the modal call returns.
        QObject::connect(poll, &QTimer::timeout, [poll, Act] {
            auto* dialog = dynamic_cast<TMembershDialog*>(QApplication::activeModalWidget());
            // Until the dialog is up, each tick just returns and the next one tries again 10 ms
            // later.
            if (!dialog || !dialog->isVisible()) return;
            // The timer is stopped before Act runs, since Act may open a nested event loop, in
            // which a running timer would fire again and start Act a second time. deleteLater is
            // used because this code runs inside the timer's own signal.
            poll->stop();
            poll->deleteLater();
            Act(dialog);
        });
        poll->start(10);
    }
    // The check item of the node with the text.
    static QStandardItem* Node(TMembershDialog* D, const QString& Text) {
        // The texts are in column 1, and the search goes down through all levels. The first match
        // wins, so a test should give its nodes different names.
        const QList<QStandardItem*> found = D->FModel->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
    static bool Checked(TMembershDialog* D, const QString& Text) {
        QStandardItem* n = Node(D, Text);
        // A missing node counts as unchecked. A false result alone does not prove that the node is
        // there, so a test that needs this asks Node as well.
        return n && n->checkState() == Qt::Checked;
    }
    static void Check(TMembershDialog* D, const QString& Text, bool On) {
        QStandardItem* n = Node(D, Text);
        // A fatal assertion leaves just this helper. The failure is recorded, but the calling test
        // goes on.
        ASSERT_NE(n, nullptr) << Text.toStdString();
        // Setting the state through the item makes the model report the change, so the dialog's
        // check rules have already run when this returns.
        n->setCheckState(On ? Qt::Checked : Qt::Unchecked);
    }
    static void Select(TMembershDialog* D, const QStringList& Texts) {
        D->GroupsVT->selectionModel()->clear();
        for (const QString& t : Texts) {
            QStandardItem* n = Node(D, t);
            ASSERT_NE(n, nullptr) << t.toStdString();
            // The node is found by its text in column 1, but the current index is put in column 0
            // of the same row. The Rows flag extends the selection over the whole row.
            const QModelIndex at = n->index().siblingAtColumn(0);
            // Select adds to what is already selected, so several texts end up selected together
            // and the last one is the current row.
            D->GroupsVT->selectionModel()->setCurrentIndex(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // A dialog of the contact shown without its modal loop.
    std::unique_ptr<TMembershDialog> Shown(TContact& Contact, bool Collected) {
        auto d = std::make_unique<TMembershDialog>(nullptr, *Main);
        // The fields are filled in before show(), so that they are in place for whatever the
        // dialog reads as it appears.
        d->FidItem = QString::number(Contact.idItem());
        d->FidAccount = Contact.idAccount();
        // The dialog keeps a pointer to the contact, so the contact must outlive the returned
        // dialog.
        d->FContact = &Contact;
        d->FCollectedAdr = Collected;
        d->show();
        QApplication::processEvents();
        return d;
    }
    // Reads the change stamp straight from the database. The view and key names are put into the
    // text because SQL parameters can stand for values but not for names; the id is bound. A
    // missing row gives a default TDateTime.
    TDateTime Changed(const QString& View, const QString& Key, qint64 ID) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select LastChanged from %1 where %2=:P0").arg(View, Key));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        const TDateTime t = q.Eof() ? TDateTime() : q.Fields(0).AsDateTime();
        q.Close();
        return t;
    }
};

} // namespace

TEST_F(MembershDlgTest, checkingAGroupOfAnotherAccountMovesTheContactAndRewritesItsGroups) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    const QString id = QString::number(c->idItem());
    const qint32 home = c->idAccount();
    NewAccount(7, QStringLiteral("Club"));
    // Ann starts in two groups of her home account, while H in account 7 is empty. Moving her must
    // therefore empty two groups and fill one.
    const qint64 g1 = MakeAccountGroup(QStringLiteral("G1"), home, {id});
    const qint64 g2 = MakeAccountGroup(QStringLiteral("G2"), home, {id});
    const qint64 h = MakeAccountGroup(QStringLiteral("H"), 7);
    TContact* shownContact = Read(c->idItem());
    bool collected = false;
    bool seenBefore = false;
    WhenShown([&](TMembershDialog* d) {
        // The starting state is gathered into a flag here and checked after the dialog has closed.
        // Node is asked about the collected addresses because Checked would also be false for an
        // unchecked node.
        seenBefore = Checked(d, QStringLiteral("G1")) && Checked(d, QStringLiteral("G2")) &&
                     !Checked(d, QStringLiteral("Club")) && !Checked(d, QStringLiteral("H")) &&
                     !Node(d, QStringLiteral("Collected addresses"));
        // The only checked account stays checked.
        QStandardItem* own = d->FModel->item(0, 1);
        // The rule answers at once: the home account is the sole checked one, so the uncheck is
        // undone before the next line reads the state.
        own->setCheckState(Qt::Unchecked);
        seenBefore = seenBefore && own->checkState() == Qt::Checked;
        // One check sets off the whole chain: H pulls in its account Club, Club replaces the home
        // account, and G1 and G2 lose their marks with it.
        Check(d, QStringLiteral("H"), true);
        EXPECT_TRUE(Checked(d, QStringLiteral("Club")));
        EXPECT_EQ(own->checkState(), Qt::Unchecked);
        EXPECT_FALSE(Checked(d, QStringLiteral("G1")));
        EXPECT_FALSE(Checked(d, QStringLiteral("G2")));
        d->OKBtn->click();
    });
    ASSERT_TRUE(ShowContactMembership(nullptr, *shownContact, collected, -1, -1));
    EXPECT_TRUE(seenBefore) << "A with G1 and G2 checked; the lone account cannot be unchecked";
    // The new account is set on the object in memory, and Modified tells the caller that there is
    // something to store. The group members, in contrast, are already in the database by now.
    EXPECT_EQ(shownContact->idAccount(), 7) << "the caller stores the new account";
    EXPECT_TRUE(shownContact->Modified());
    EXPECT_EQ(shownContact->GetGroupNames(), QStringLiteral("H"));
    EXPECT_FALSE(collected);
    EXPECT_TRUE(StoredMembers(g1).isEmpty());
    EXPECT_TRUE(StoredMembers(g2).isEmpty());
    EXPECT_EQ(StoredMembers(h), QStringList{id});
}

TEST_F(MembershDlgTest, theCollectedAddressesNodeShowsWhereItAppliesAndSwitchingStampsTheContact) {
    TContact* plain = MakeContact(QStringLiteral("Plain"));
    {
        std::unique_ptr<TMembershDialog> d = Shown(*plain, false);
        EXPECT_EQ(d->CollectedNode(), nullptr) << "no node for a contact of an account";
    }
    // Lists keeps the list alive after this line, because the contact pointer taken from it is
    // used further down.
    Lists.push_back(std::make_unique<TContactList>(*DB, false, true));
    TContact* gathered = Lists.back()->AddNew();
    gathered->SetFieldByID(1, QStringLiteral("Gathered"));
    Lists.back()->Store(false);
    const qint64 g = MakeAccountGroup(QStringLiteral("G"), plain->idAccount());
    const TDateTime now = TDateTime::Now();
    // The two cases run in opposite directions. The first starts in account state and checks the
    // collected node, and the second starts as collected and checks G. G is therefore filled by
    // the last case, which is what the final check of its members reads.
    struct {
        bool CollectedBefore;
        const char* Check;
        bool CollectedAfter;
    } const cases[] = {{false, "Collected addresses", true}, {true, "G", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Check);
        // Each case loads the contact afresh, so changes made to the object in the case before do
        // not carry over.
        Lists.push_back(std::make_unique<TContactList>(*DB, false, true));
        Lists.back()->Load(QString::number(gathered->idItem()));
        ASSERT_EQ(Lists.back()->Count(), 1);
        TContact* contact = Lists.back()->Get(0);
        // The stamp is cleared first, so that a value equal to now can come only from the switch.
        contact->SetLastChanged(TDateTime());
        bool collected = c.CollectedBefore;
        WhenShown([&](TMembershDialog* d) {
            ASSERT_NE(d->CollectedNode(), nullptr) << "the contact is in the collected addresses";
            EXPECT_EQ(d->CollectedChecked(), c.CollectedBefore);
            // The account and the collected node exclude each other, so the first account is
            // checked exactly when the contact did not start as collected.
            EXPECT_EQ(d->FModel->item(0, 1)->checkState() == Qt::Checked, !c.CollectedBefore);
            Check(d, QString::fromLatin1(c.Check), true);
            if (c.CollectedAfter) {
                // The bound r + 1 leaves out the last top-level row, which is the collected node
                // itself. With two top-level rows, for example, just row 0 is checked here.
                for (int r = 0; r + 1 < d->FModel->rowCount(); ++r)
                    EXPECT_EQ(d->FModel->item(r, 1)->checkState(), Qt::Unchecked) << "every account unchecked";
                EXPECT_FALSE(Checked(d, QStringLiteral("G")));
            } else {
                EXPECT_FALSE(d->CollectedChecked());
            }
            d->OKBtn->click();
        });
        ASSERT_TRUE(ShowContactMembership(nullptr, *contact, collected, 40, 50));
        EXPECT_EQ(collected, c.CollectedAfter);
        EXPECT_EQ(contact->LastChanged(), now) << "a switch stamps the contact";
    }
    EXPECT_EQ(StoredMembers(g), QStringList{QString::number(gathered->idItem())});
}

TEST_F(MembershDlgTest, aPasswordEntryJoinsGroupsAtAnyDepthAndOnlyChangedGroupsAreStamped) {
    // The test stores no password entry. The groups and the dialog are given just its id.
    const qint64 entry = NewItemID(itPassEntry);
    const QString id = QString::number(entry);
    auto newGroup = [this](const QString& Title, qint64 Parent, const QStringList& Members) {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(Title);
        // A parent of 0 means a top-level group, and the field is then left unset.
        if (Parent) g->SetidParent(Parent);
        for (const QString& m : Members) g->AddPassEntry(m);
        list.Store(false);
        return g->idItem();
    };
    // The groups are made under an earlier clock, 1 January, and the dialog runs under 4 March. A
    // group the dialog stamps can thus be told from one it leaves alone.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 1, 1, 8, 0, 0));
    const qint64 top = newGroup(QStringLiteral("Top"), 0, {});
    const qint64 deep = newGroup(QStringLiteral("Deep"), top, {});
    const qint64 old = newGroup(QStringLiteral("Old"), 0, {id});
    const qint64 other = newGroup(QStringLiteral("Other"), 0, {});
    const TDateTime before = Changed(QStringLiteral("PassGroupEditView"), QStringLiteral("idPassGroup"), other);
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 4, 10, 0, 0));
    bool nested = false;
    WhenShown([&](TMembershDialog* d) {
        QStandardItem* node = Node(d, QStringLiteral("Deep"));
        // parent() gives the item in column 0, but the title is in column 1 of that row, so the
        // sibling is read.
        nested = node && node->parent() && node->parent()->index().siblingAtColumn(1).data() == QStringLiteral("Top");
        EXPECT_TRUE(Checked(d, QStringLiteral("Old")));
        Check(d, QStringLiteral("Deep"), true);
        // Checking a parent after its child is the case in which contact rules might clear the
        // child. Here Deep must still be checked afterwards.
        Check(d, QStringLiteral("Top"), true);
        Check(d, QStringLiteral("Old"), false);
        EXPECT_TRUE(Checked(d, QStringLiteral("Deep"))) << "no check rules for passwords";
        d->OKBtn->click();
    });
    ASSERT_TRUE(ShowPassEntryMembership(nullptr, entry));
    EXPECT_TRUE(nested);
    const QStringList in{id};
    EXPECT_EQ(StoredMembers(top), in);
    EXPECT_EQ(StoredMembers(deep), in);
    EXPECT_TRUE(StoredMembers(old).isEmpty());
    const TDateTime now = TDateTime::Now();
    // Top and Deep gained the entry and Old lost it, so all three carry the new time. Other was
    // not touched and keeps the stamp read earlier.
    for (qint64 g : {top, deep, old})
        EXPECT_EQ(Changed(QStringLiteral("PassGroupEditView"), QStringLiteral("idPassGroup"), g), now);
    EXPECT_EQ(Changed(QStringLiteral("PassGroupEditView"), QStringLiteral("idPassGroup"), other), before);
}

TEST_F(MembershDlgTest, cancelLeavesEverythingAndAnAddedGroupWhoseEditorIsCancelledIsGone) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    const qint64 g = MakeAccountGroup(QStringLiteral("G"), c->idAccount());
    // With 0 bound, the condition holds for each group whose id is not 0, so this counts the
    // groups. The same query after the dialog shows whether one was left behind.
    const int groups = Count(QStringLiteral("select count(*) from GroupEditView where idContact<>:P0"), 0);
    qint64 offered = 0;
    // The hook takes the place of the group editor's modal run. Returning false means the user
    // cancelled; the id is noted so that it can be checked later.
    TMembershDialog::EditGroupModalHook() = [&](TDB&, qint64 ID, TItemType Kind) {
        offered = ID;
        EXPECT_EQ(Kind, itContGroup);
        return false;
    };
    bool collected = false;
    WhenShown([&](TMembershDialog* d) {
        // The mark on G is set before Add and Cancel, so the test also shows that neither of them
        // writes a pending mark.
        Check(d, QStringLiteral("G"), true);
        d->AddBtn->click();
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ShowContactMembership(nullptr, *c, collected, -1, -1));
    EXPECT_NE(offered, 0) << "the editor got a new id";
    // The item type can be read from the id itself, so this holds although no group with that id
    // remains.
    EXPECT_EQ(ItemTypeOfID(offered), itContGroup);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from GroupEditView where idContact<>:P0"), 0), groups);
    EXPECT_TRUE(StoredMembers(g).isEmpty()) << "Cancel stores nothing";
}

TEST_F(MembershDlgTest, marksSetBeforeAGroupIsAddedOrEditedStayAndReachTheDatabaseAtOK) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    const QString id = QString::number(c->idItem());
    const qint64 g = MakeAccountGroup(QStringLiteral("G"), c->idAccount());
    const qint64 h = MakeAccountGroup(QStringLiteral("H"), c->idAccount());
    // The group editor stores what it is given: a new group, or the edited
    // one renamed with the contact as its member.
    TMembershDialog::EditGroupModalHook() = [&](TDB&, qint64 ID, TItemType) {
        TContactList list(*DB, true);
        // The same hook serves Add and Edit. The id tells them apart: H's id means Edit, and a
        // different one is the new id for Add.
        if (ID == h) {
            list.Load(QString::number(h));
            auto* group = static_cast<TContactGroup*>(list.Get(0));
            group->SetFieldByID(80, QStringLiteral("H2"));
            group->AddContact(id);
            group->Store(false);
            return true;
        }
        auto* group = static_cast<TContactGroup*>(list.AddNew());
        // The new group must be stored under the id the dialog handed over, since that is the id
        // the dialog knows it by.
        group->SetidItem(ID);
        group->SetFieldByID(80, QStringLiteral("New"));
        group->SetidAccount(c->idAccount());
        group->Store(false);
        return true;
    };
    TContact* shown = Read(c->idItem());
    bool collected = false;
    bool kept = false, edited = false;
    WhenShown([&](TMembershDialog* d) {
        Check(d, QStringLiteral("G"), true);
        d->AddBtn->click();
        // The tree now shows the added group, yet the mark on G, which is not in the database so
        // far, must still be there. New is unchecked because its editor gave it no members.
        kept = Checked(d, QStringLiteral("G")) && Node(d, QStringLiteral("New")) && !Checked(d, QStringLiteral("New"));
        // Edit works on the selected row, so H is looked up and selected after Add has changed the
        // tree.
        Select(d, {QStringLiteral("H")});
        d->EditBtn->click();
        // H was never checked in the dialog. Its mark comes from the member the editor stored,
        // while the mark on G is still the pending one.
        edited = Checked(d, QStringLiteral("H2")) && Checked(d, QStringLiteral("G"));
        d->OKBtn->click();
    });
    ASSERT_TRUE(ShowContactMembership(nullptr, *shown, collected, -1, -1));
    EXPECT_TRUE(kept) << "the mark on G outlives the added group";
    EXPECT_TRUE(edited) << "the edited group shows what its editor stored";
    EXPECT_EQ(StoredMembers(g), QStringList{id});
    // The editor already stored Ann in H, and OK must leave her there exactly once.
    EXPECT_EQ(StoredMembers(h), QStringList{id});
}

TEST_F(MembershDlgTest, deletingGoesToTheTrashOrWithShiftOutrightAndSparesReadOnlyGroups) {
    // A different text for each message lets the test tell from Asked which one was shown.
    SetLangTexts({{215, QStringLiteral("Read-only")}, {235, QStringLiteral("Delete?")}, {245, QStringLiteral("Some?")}});
    TContact* c = MakeContact(QStringLiteral("Ann"));
    const qint32 home = c->idAccount();
    const qint64 trashed = MakeAccountGroup(QStringLiteral("Trashed"), home);
    const qint64 gone = MakeAccountGroup(QStringLiteral("Gone"), home);
    const qint64 locked = MakeAccountGroup(QStringLiteral("Locked"), home);
    const qint64 spare = MakeAccountGroup(QStringLiteral("Spare"), home);
    // WriteAccess 0 is what makes the group read-only for the dialog. It is set in the table
    // before the dialog reads the groups.
    Exec(QStringLiteral("update Groups set WriteAccess=0 where idContact=%1").arg(locked));
    std::unique_ptr<TMembershDialog> d = Shown(*c, false);
    // The last flag chooses between live and trashed groups. An id found under neither value has
    // been deleted outright.
    auto inList = [this](qint64 ID, bool Deleted) {
        TContactList list(*DB, true, false, Deleted);
        list.Load(QString::number(ID));
        return list.Count() == 1;
    };

    // The name of the home account is not set in this test, so its text is taken from the first
    // row.
    Select(d.get(), {d->FModel->item(0, 1)->text()});
    EXPECT_FALSE(d->EditBtn->isEnabled()) << "the first account";
    EXPECT_FALSE(d->DeleteBtn->isEnabled());
    Select(d.get(), {QStringLiteral("Trashed")});
    EXPECT_TRUE(d->EditBtn->isEnabled());
    EXPECT_TRUE(d->DeleteBtn->isEnabled());
    // The argument true sends the group to the trash, and false deletes it for good, as a click
    // with Shift does.
    d->DeleteBtnClick(true);
    EXPECT_EQ(Asked().value(0), QStringLiteral("Delete?"));
    EXPECT_FALSE(inList(trashed, false));
    EXPECT_TRUE(inList(trashed, true)) << "in the trash";
    EXPECT_EQ(Node(d.get(), QStringLiteral("Trashed")), nullptr) << "refilled";

    ForgetAsked();
    Select(d.get(), {QStringLiteral("Gone")});
    d->DeleteBtnClick(false);
    EXPECT_FALSE(inList(gone, false));
    EXPECT_FALSE(inList(gone, true)) << "Shift deletes outright";

    ForgetAsked();
    Select(d.get(), {QStringLiteral("Locked")});
    d->DeleteBtnClick(true);
    // The list holds the notice alone, so no delete question came after it.
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("Read-only")});
    EXPECT_TRUE(inList(locked, false));

    ForgetAsked();
    Select(d.get(), {QStringLiteral("Locked"), QStringLiteral("Spare")});
    d->DeleteBtnClick(true);
    // A mixed selection brings one question for both groups. After Yes, Spare is deleted and
    // Locked stays.
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("Some?")});
    EXPECT_TRUE(inList(locked, false));
    EXPECT_FALSE(inList(spare, false));
}

// A trigger of the test refuses the second group's row after the first
// group's rows were rewritten in the same transaction.
TEST_F(MembershDlgTest, aRefusedMembershipWriteRollsBackAndKeepsTheDialogOpen) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    const QString id = QString::number(c->idItem());
    const qint64 g1 = MakeAccountGroup(QStringLiteral("G1"), c->idAccount(), {id});
    const qint64 g2 = MakeAccountGroup(QStringLiteral("G2"), c->idAccount());
    // The exception comes first because the trigger names it, and the database resolves that name
    // when the trigger is created.
    vexatest::ExecuteImmediate(*DB->DB(), QStringLiteral("create exception MEMBERSH_TEST_REFUSED 'refused by the test'"));
    // The trigger fires for rows of G2 alone. Taking Ann out of G1 goes through first, so there is
    // something to roll back when the insert for G2 fails.
    vexatest::ExecuteImmediate(*DB->DB(),
                               QStringLiteral("create trigger MEMBERSH_TEST_REFUSE for ASSIGNEES before insert as begin "
                                              "if (new.IDTASK = %1) then exception MEMBERSH_TEST_REFUSED; end")
                                   .arg(g2));
    std::unique_ptr<TMembershDialog> d = Shown(*c, false);
    Check(d.get(), QStringLiteral("G1"), false);
    Check(d.get(), QStringLiteral("G2"), true);
    // The dialog was shown without a modal loop, so the test reads the modal result and the
    // visibility right after the handler returns.
    d->OKBtnClick();
    EXPECT_NE(d->ModalResult(), mrOk);
    EXPECT_TRUE(d->isVisible());
    // After the refusal no transaction may stay open, or later work would run inside the failed
    // one.
    EXPECT_FALSE(Main->InTransaction(1));
    EXPECT_EQ(StoredMembers(g1), QStringList{id}) << "the first group's rewrite went back too";
    EXPECT_TRUE(StoredMembers(g2).isEmpty());
    EXPECT_TRUE(Checked(d.get(), QStringLiteral("G2"))) << "the choice stays for another try";
}

// A press in the narrow strip at the tree's left edge toggles the node in
// that row, whatever its depth; below the last node it does nothing.
TEST_F(MembershDlgTest, aPressAtTheLeftEdgeTogglesTheNodeOfItsRow) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    MakeAccountGroup(QStringLiteral("G"), c->idAccount());
    std::unique_ptr<TMembershDialog> d = Shown(*c, false);
    // The fixed size leaves empty space below the few rows, which the last part of the test needs.
    // Processing events lets the layout settle before positions are read.
    d->resize(320, 400);
    QApplication::processEvents();
    QWidget* viewport = d->GroupsVT->viewport();
    auto press = [viewport](const QPoint& At) {
        QMouseEvent e(QEvent::MouseButtonPress, At, viewport->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the check state can be read straight
        // after each press.
        QApplication::sendEvent(viewport, &e);
        QMouseEvent up(QEvent::MouseButtonRelease, At, viewport->mapToGlobal(At), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(viewport, &up);
    };
    QStandardItem* g = Node(d.get(), QStringLiteral("G"));
    ASSERT_NE(g, nullptr);
    // G sits one level below its account, so its own rectangle is indented. Just its vertical
    // centre is used, together with an x of 3 in the strip.
    const QRect row = d->GroupsVT->visualRect(g->index());
    ASSERT_TRUE(row.isValid());
    press(QPoint(3, row.center().y()));
    EXPECT_TRUE(Checked(d.get(), QStringLiteral("G")));
    press(QPoint(3, row.center().y()));
    EXPECT_FALSE(Checked(d.get(), QStringLiteral("G")));
    int last = 0;
    // indexBelow steps through the visible rows, including children of expanded nodes, so the loop
    // ends with the bottom edge of the lowest one.
    for (QModelIndex at = d->FModel->index(0, 1); at.isValid(); at = d->GroupsVT->indexBelow(at))
        last = std::max(last, d->GroupsVT->visualRect(at).bottom());
    // The press 10 pixels below the last row must still fall inside the viewport, or it would
    // prove nothing.
    ASSERT_LT(last + 10, viewport->height());
    std::vector<Qt::CheckState> before;
    for (int r = 0; r < d->FModel->rowCount(); ++r) before.push_back(d->FModel->item(r, 1)->checkState());
    press(QPoint(3, last + 10));
    for (int r = 0; r < d->FModel->rowCount(); ++r) EXPECT_EQ(d->FModel->item(r, 1)->checkState(), before[r]);
    // The loop above compares just the top-level rows; G is a child and needs its own check.
    EXPECT_FALSE(Checked(d.get(), QStringLiteral("G")));
}
