// The group editor on a server database, working as the second login: the
// members it may not see stay members, its read-only box protects the group
// from others without locking the editor, and another login's protected
// group locks it.
#include "modules/contacts/tests/ContactsServerFixture.h"

#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContGroupEditDlg.h"
#include "modules/contacts/GroupMembFrame.h"

#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "modules/contacts/ContEditGrid.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/contacts/SelectContacts.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>

namespace vexatest {
namespace {

// Two connections matter here: Owner makes the data, and Main is the second login that opens the
// editor. Group holds one editor at a time, and the services record questions in Messages and
// errors in Errors instead of showing boxes.
class ContGroupServerTest : public ContactsServerTest {
protected:
    void SetUp() override {
        ContactsServerTest::SetUp();
        // A failed assertion or a skip in the base SetUp ends that function alone. Without this
        // return the code below would go on with a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped()) return;
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {179, QStringLiteral("me")},
                      {237, QStringLiteral("My contacts")},
                      {330, QStringLiteral("Group name")},
                      {611, QStringLiteral("Members")},
                      {614, QStringLiteral("Server delete?")},
                      {615, QStringLiteral("Values delete?")},
                      {3123, QStringLiteral("New group")}});
        TContEditServices& s = ContEditServices();
        // Defaults first, so that no handler of another test stays beside the two set here. The
        // message handler answers Yes, which is why a field deletion later in this file goes
        // through.
        s = TContEditServices();
        s.Message = [this](QWidget*, const QString& Text, const QString&, int) {
            Messages << Text;
            return IDYES;
        };
        s.ShowError = [this](const QString& Text) { Errors << Text; };
    }
    void TearDown() override {
        // The editor goes while its connection is still open, and the services are put back
        // because their lambdas hold this fixture.
        Group.reset();
        ContEditServices() = TContEditServices();
        ContactsServerTest::TearDown();
    }
    qint64 OwnerGroup(const QString& Name, const QList<qint64>& Members) {
        TContactList list(*Owner, true);
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, Name);
        for (qint64 m : Members) g->AddContact(QString::number(m));
        g->Store(false);
        return g->idItem();
    }
    TContGroupEditDialog* OpenAsSecond(qint64 ID) { return OpenAs(*Main, ID); }
    // The connection decides whose rights the editor works with. An ID of 0 opens a new group,
    // placed under Parent when one is given.
    TContGroupEditDialog* OpenAs(TDB& DB, qint64 ID, qint64 Parent = 0) {
        Group = std::make_unique<TContGroupEditDialog>(nullptr);
        Group->setAttribute(Qt::WA_DeleteOnClose, false);
        Group->FDB = &DB;
        Group->FidContact = ID;
        Group->FidGroup = Parent;
        Group->FormShow();
        return Group.get();
    }
    void StoreEditor() {
        Group->FModalResult = mrOk;
        Group->OKBtnClick();
    }
    QStringList StoredMembers(qint64 ID) {
        QStringList ids;
        // Asked on the owner's connection, so that a member hidden from the second login is still
        // counted.
        TSQL& q = *Owner->PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0 order by 1"));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        while (!q.Eof()) {
            ids << QString::number(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
        return ids;
    }
    // Sorted as numbers to agree with the "order by 1" of StoredMembers.
    static QStringList Ids(QList<qint64> List) {
        std::sort(List.begin(), List.end());
        QStringList ids;
        for (qint64 id : List) ids << QString::number(id);
        return ids;
    }

    std::unique_ptr<TContGroupEditDialog> Group;
    QStringList Messages;
};

TEST_F(ContGroupServerTest, anotherLoginsPrivateMemberStaysThroughSelectAndRemove) {
    qint64 hidden = 0;
    {
        TContactList list(*Owner);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Hidden"));
        // Stored as private by the owner, so the second login cannot see this contact although it
        // is a member of the group below.
        c->SetStatus(isPrivate);
        c->Store(false);
        hidden = c->idItem();
    }
    const qint64 seen = NewContact(*Owner, QStringLiteral("Seen"));
    const qint64 picked = NewContact(*Owner, QStringLiteral("Picked"));
    const qint64 id = OwnerGroup(QStringLiteral("Team"), {hidden, seen});

    TContGroupEditDialog* d = OpenAsSecond(id);
    TGroupMembFrame* frame = d->GroupMembFrame1;
    ASSERT_EQ(frame->ContactsLB->count(), 1) << "the private member is not listed";
    QStringList offered;
    // The handler takes out everything the right list shows and adds one contact. The hidden
    // member is not in that list, so nothing the user does here names it.
    auto handled = vexauitest::Once<TSelContDialog>([&](TSelContDialog* p) {
        offered = p->Chosen();
        p->SelContactsLB->selectAll();
        p->RemoveBtn->click();
        p->AllContactsLB->selectionModel()->select(p->FAllModel->index(p->FAllModel->RowOfID(picked)),
                                                   QItemSelectionModel::ClearAndSelect);
        p->AddBtn->click();
        p->OKBtn->click();
    });
    frame->SelectBtn->click();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(offered, QStringList{QString::number(seen)}) << "the picker is offered what the login sees";
    StoreEditor();
    // Traced: the group held hidden and seen, the picker removed seen and added picked, and hidden
    // has to survive because the editor was not shown it.
    EXPECT_EQ(StoredMembers(id), Ids({hidden, picked}));

    d = OpenAsSecond(id);
    frame = d->GroupMembFrame1;
    ASSERT_EQ(frame->ContactsLB->count(), 1);
    // The same rule through the frame's own remove button: with its one visible row gone, the list
    // is empty but the stored group still has the hidden member.
    frame->ContactsLB->item(0)->setSelected(true);
    frame->RemoveBtn->click();
    EXPECT_EQ(frame->ContactsLB->count(), 0);
    StoreEditor();
    EXPECT_EQ(StoredMembers(id), Ids({hidden}));
}

TEST_F(ContGroupServerTest, theReadOnlyBoxProtectsAgainstOthersButAnotherLoginsProtectedGroupLocks) {
    // Made on Main, so the group belongs to the login that opens it in the first half of the test.
    const qint64 own = [this] {
        TContactList list(*Main, true);
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, QStringLiteral("Own"));
        g->Store(false);
        return g->idItem();
    }();
    TContGroupEditDialog* d = OpenAsSecond(own);
    EXPECT_FALSE(d->AddFieldBtn->isEnabled()) << "the login may not change field definitions";
    d->ReadOnlyCB->click();
    ASSERT_TRUE(d->ReadOnlyCB->isChecked());
    EXPECT_FALSE(d->IsLocked()) << "the box alone does not lock on a server";
    EXPECT_FALSE(d->NotesMem->RichViewEdit()->isReadOnly());
    EXPECT_TRUE(d->StatusCB->isEnabled());
    StoreEditor();
    // The ticked box is stored as WriteAccess 0, and reopening below shows it ticked again without
    // locking its own user out.
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select WriteAccess from GroupEditView where idContact=:P0"), own),
              0);
    d = OpenAsSecond(own);
    EXPECT_TRUE(d->ReadOnlyCB->isChecked());
    EXPECT_FALSE(d->IsLocked()) << "still writable by its own user";

    const qint64 theirs = OwnerGroup(QStringLiteral("Theirs"), {});
    Owner->ExecWriteSQL(1, QStringLiteral("update GroupEditView set WriteAccess=1 where idContact=%1").arg(theirs),
                        false);
    d = OpenAsSecond(theirs);
    EXPECT_TRUE(d->IsLocked());
    EXPECT_FALSE(d->ReadOnlyCB->isEnabled());
    EXPECT_TRUE(d->NotesMem->RichViewEdit()->isReadOnly());
    EXPECT_FALSE(d->DeleteBtn->isEnabled());
    EXPECT_FALSE(d->GroupMembFrame1->SelectBtn->isEnabled());
}

TEST_F(ContGroupServerTest, aGroupUnderAParentWithChosenReadersGetsThemAndAFieldDeletionAlwaysAsks) {
    // The owner's own bit alone: readers chosen, neither everyone nor no one.
    const quint64 readers = Owner->UserMask();
    ASSERT_NE(readers, 0u);
    const qint64 parent = OwnerGroup(QStringLiteral("Board"), {});
    {
        TContactList list(*Owner, true);
        list.Load(QString::number(parent));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetAccess(readers);
        list.Get(0)->Store(false);
        ASSERT_EQ(list.Get(0)->GetStatus(), isCustom);
    }
    qint32 spare = 0;
    {
        TContactFieldList fields(*Owner, true);
        const qsizetype at = fields.AddField(QStringLiteral("Spare"), ftText);
        fields.Store(false);
        // Read back into a new list to learn the id under which the definition was stored.
        TContactFieldList again(*Owner, true);
        spare = again.Get(again.IndexOfFieldByName(QStringLiteral("Spare")))->idField();
        ASSERT_GE(at, 0);
    }
    TContGroupEditDialog* d = OpenAs(*Owner, 0, parent);
    EXPECT_EQ(d->FContact->Access(), readers);
    EXPECT_EQ(d->FContact->GetStatus(), isCustom);
    int row = -1;
    for (int r = 0; r < d->PersonalSG->rowCount(); ++r)
        if (d->PersonalSG->FieldID(r) == spare) row = r;
    ASSERT_GE(row, 0);
    d->PersonalSG->setCurrentCell(row, 1);
    d->DelFieldBtn->click();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Server delete?")}) << "an unused field is asked about on a server";
    d->PersonalSG->setCurrentCell(0, 1);
    auto* name = dynamic_cast<TTagEditFrame*>(d->PersonalSG->Object(0));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name->RichViewEdit(), QStringLiteral("Inner"));
    // Taken before the store; the group is found under this id afterwards, so the new group has
    // its id before OK is pressed.
    const qint64 inner = d->FidContact;
    StoreEditor();
    TContactList stored(*Owner, true);
    stored.Load(QString::number(inner));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->Access(), readers);
    TContactFieldList fresh(*Owner, true);
    // The field goes when the editor stores. A freshly read list is asked, as the one in the
    // editor would not prove the deletion reached the database.
    EXPECT_EQ(fresh.IndexOfField(spare, false), -1) << "Yes deleted it at OK";
}

} // namespace
} // namespace vexatest
