// Contact groups and the contact list on the program database: members,
// group names, loading by groups, the manual order, the clipboard records
// of contacts and groups, restoring, full texts and the contact dates.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/MemoryStream.h"
#include "core/items/View.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/utils/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// The helpers hand back identifiers and not objects, because the lists that own the objects end
// with each helper. A test therefore loads what it needs again and works on stored rows.
class ContactGroupDBTest : public vexatest::ItemDBTest {
protected:
    qint64 NewContact(const QString& first, const QString& last = QString()) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        if (!last.isEmpty()) c->SetFieldByID(2, last);
        c->Store(false);
        return c->idItem();
    }
    // Members are given as identifiers in text form, and a parent of 0 leaves the group at the top
    // level.
    qint64 NewGroup(const QString& name, qint64 parent = 0, const QStringList& members = {}) {
        TContactList list(*DB, true);
        // The cast holds only because the list was made with true, which makes it a list of
        // groups.
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, name);
        if (parent) g->SetidParent(parent);
        for (const QString& m : members)
            g->AddContact(m);
        g->Store(false);
        return g->idItem();
    }
    // Reads the member rows directly, past TContactGroup, so that tests can tell what is stored
    // from what a group object holds in memory.
    QStringList StoredMembers(qint64 group) {
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idContact from Assignees where idTask=:P0"));
        q.Params()[0].SetAsInt64(group);
        q.ExecQuery();
        QStringList ids;
        while (!q.Eof()) {
            ids << QString::number(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
        // Compared with lists sorted as texts: ids differ in their digit count.
        ids.sort();
        return ids;
    }
    static QString Id(qint64 id) { return QString::number(id); }
    // Brings expected identifiers into the text order StoredMembers uses, in which 10 comes before
    // 9.
    static QStringList Sorted(QStringList l) {
        l.sort();
        return l;
    }
};

} // namespace

TEST_F(ContactGroupDBTest, groupNamesMoveAContactIntoExactlyTheNamedGroups) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    const qint64 friends = NewGroup(QStringLiteral("Friends"), 0, {Id(bob)});
    const qint64 family = NewGroup(QStringLiteral("Family"), 0, {Id(ann), Id(bob)});

    TContactList groups(*DB, true);
    // All groups are needed: Ann has to leave Family, which the new names do not mention, so it
    // must be in the list.
    groups.LoadAll();
    // Names are trimmed and the empty one between the commas is skipped. Friends exists and Work
    // does not, so Work is added and two groups become three.
    groups.SetGroupNames(Id(ann), QStringLiteral(" Friends, ,Work "));
    ASSERT_EQ(groups.Count(), 3);
    TContactGroup* work = static_cast<TContactGroup*>(groups.FindItem(QStringLiteral("Work")));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetContacts(), QStringList{Id(ann)});
    EXPECT_EQ(StoredMembers(family), Sorted({Id(ann), Id(bob)})) << "nothing is stored before the list is";
    // One Store of the list writes the new group and both changed memberships.
    groups.Store(false);
    EXPECT_EQ(StoredMembers(friends), Sorted({Id(ann), Id(bob)}));
    EXPECT_EQ(StoredMembers(family), QStringList{Id(bob)}) << "Bob stays in Family";
    EXPECT_EQ(StoredMembers(work->idItem()), QStringList{Id(ann)});

    TContactList contacts(*DB);
    // A separate contact list shows the names as read from the stored rows, not from the groups
    // changed above.
    contacts.Load(Id(ann));
    contacts.Get(0)->UpdateGroupNames();
    const QString names = contacts.Get(0)->GetGroupNames();
    EXPECT_TRUE(names.contains(QLatin1String("Friends")) && names.contains(QLatin1String("Work")) &&
                !names.contains(QLatin1String("Family")))
        << names.toStdString();
}

TEST_F(ContactGroupDBTest, membersAreReadOnFirstUseAndKeptWhenOneIsRemovedUnread) {
    const qint64 a = NewContact(QStringLiteral("A"));
    const qint64 b = NewContact(QStringLiteral("B"));
    const qint64 c = NewContact(QStringLiteral("C"));
    const qint64 group = NewGroup(QStringLiteral("Club"), 0, {Id(a), Id(b), Id(c)});

    TContactList groups(*DB, true);
    groups.Load(Id(group));
    auto* g = static_cast<TContactGroup*>(groups.Get(0));
    // Loading a group does not read its members; a null list means not read yet, which is
    // different from having none.
    EXPECT_EQ(g->LoadedContacts(), nullptr);
    // The members have to be read before one is taken out. Otherwise Store would write an empty
    // list and A and C would be lost with B.
    g->DeleteContact(Id(b));
    EXPECT_TRUE(g->ContactsModified());
    // A is already a member and must not appear twice; the two texts after it are no identifiers
    // and are ignored.
    g->AddContact(Id(a));
    g->AddContact(QStringLiteral("not a number"));
    g->AddContact(QString());
    g->Store(false);
    EXPECT_EQ(StoredMembers(group), Sorted({Id(a), Id(c)}));

    // Unlike AddContact and DeleteContact, SetContacts replaces the rows without a Store, and the
    // repeated identifier gives one row.
    g->SetContacts({Id(b), Id(b)});
    EXPECT_FALSE(g->ContactsModified()) << "written at once";
    EXPECT_EQ(StoredMembers(group), QStringList{Id(b)});

    TContactList fresh(*DB, true);
    TContact* added = fresh.AddNew();
    EXPECT_EQ(added->Index(), 0) << "a new group takes no list position";
    TContact* second = fresh.AddNew();
    EXPECT_EQ(second->Index(), 0);
}

TEST_F(ContactGroupDBTest, loadingByGroupsGivesEachContactOnceAndDropsWhatIsNoNumber) {
    const qint64 a = NewContact(QStringLiteral("A"));
    const qint64 b = NewContact(QStringLiteral("B"));
    const qint64 c = NewContact(QStringLiteral("C"));
    const qint64 g1 = NewGroup(QStringLiteral("One"), 0, {Id(a), Id(b)});
    const qint64 g2 = NewGroup(QStringLiteral("Two"), 0, {Id(b), Id(c)});
    NewContact(QStringLiteral("Outside"));

    TContactList list(*DB);
    // Split at the commas, only the first two pieces are numbers; the rest is dropped. One gives A
    // and B, Two gives B and C, and B is listed once, so three contacts remain.
    list.LoadGroups(Id(g1) + QStringLiteral(",") + Id(g2) + QStringLiteral(",0) or (1=1,,x"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_NE(list.FindItem(b), nullptr);
    EXPECT_EQ(list.FindItem(QStringLiteral("Outside")), nullptr);
    list.LoadGroups(QStringLiteral("1) or (1=1"));
    // No piece is a number, so no group is left to load. The list is emptied and does not keep the
    // three contacts from before.
    EXPECT_EQ(list.Count(), 0) << "outside text never reaches the statement";
}

TEST_F(ContactGroupDBTest, loadingByMoreGroupsThanOneStatementTakes) {
    const qint64 shared = NewContact(QStringLiteral("Shared"));
    const qint64 last = NewContact(QStringLiteral("Last"));
    TContactList groups(*DB, true);
    for (int i = 0; i < 1600; ++i)
        groups.AddNew()->SetFieldByID(80, QStringLiteral("G%1").arg(i));
    // The groups must be stored first, as the member rows below refer to their identifiers.
    groups.Store(false);
    TWriteTransaction tr(*DB);
    TSQL& insert =
        *DB->PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    QStringList ids;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        ids << Id(groups.Get(i)->idItem());
        // Every group goes into the identifier text, but only positions 0, 500, 1000, 1500 and
        // 1599 get a member. Shared is in the first four and Last in the final one, so duplicates
        // across statements and a dropped tail would both show.
        if (i % 500 != 0 && i != groups.Count() - 1) continue;
        insert.Params()[0].SetAsInt64(groups.Get(i)->idItem());
        insert.Params()[1].SetAsInt64(i == groups.Count() - 1 ? last : shared);
        insert.ExecQuery();
    }
    tr.Commit();
    TContactList list(*DB);
    // Passes all 1600 identifiers in a single call; splitting them up is left to LoadGroups.
    list.LoadGroups(ids.join(QLatin1Char(',')));
    ASSERT_EQ(list.Count(), 2)
        << "the shared member of groups in both chunks once, and the last group's member";
    EXPECT_NE(list.FindItem(last), nullptr);
}

TEST_F(ContactGroupDBTest, groupNamesOfAllContactsFollowTheGroupTreeOrder) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    NewContact(QStringLiteral("Cy"));
    const qint64 zoo = NewGroup(QStringLiteral("Zoo"), 0, {Id(ann)});
    NewGroup(QStringLiteral("Apes"), zoo, {Id(ann), Id(bob)});
    NewGroup(QStringLiteral("Birds"), 0, {Id(ann)});
    const qint64 gone = NewGroup(QStringLiteral("Gone"), 0, {Id(bob)});
    {
        TContactList groups(*DB, true);
        groups.Load(Id(gone));
        // Bob was in Gone and Apes, so with Gone in the trash only Apes may be named for him.
        groups.DeleteItem(groups.Get(0), true, false);
    }
    TContactList list(*DB);
    list.LoadAll();
    // LoadAll leaves the group names unread. The first GetGroupNames on one contact reads them for
    // the whole list, which the flag shows afterwards.
    EXPECT_FALSE(list.GrNamesLoaded());
    // Titles, and a child under its parent.
    EXPECT_EQ(static_cast<TContact*>(list.FindItem(ann))->GetGroupNames(),
              QStringLiteral("Birds, Zoo, Apes"));
    EXPECT_TRUE(list.GrNamesLoaded());
    EXPECT_EQ(static_cast<TContact*>(list.FindItem(bob))->GetGroupNames(), QStringLiteral("Apes"))
        << "a trashed group names nobody";
    EXPECT_EQ(static_cast<TContact*>(list.FindItem(QStringLiteral("Cy")))->GetGroupNames(), QString());

    // Sorted descending by title in the user's group tree.
    TGroupView view(*DB);
    view.Load(0);
    view.SetSortField(-3);
    // The order is taken from the stored view and not from this object, so it has to be written
    // before the contacts are loaded again.
    view.Store();
    // Loading again drops the names already read; without it Ann would keep the ascending order.
    list.LoadAll();
    EXPECT_EQ(static_cast<TContact*>(list.FindItem(ann))->GetGroupNames(),
              QStringLiteral("Zoo, Apes, Birds"));

    // A refresh's few re-read contacts take their names from groups already
    // loaded in the tree's order, reading only their own member rows.
    view.Groups().LoadAll();
    // LoadGroupNames takes the groups in the order they stand in the list, so the view has to be
    // sorted before they are passed on.
    view.Sort();
    TContactList reread(*DB);
    reread.Load(Id(bob) + QStringLiteral(",") + Id(ann));
    reread.LoadGroupNames(view.Groups());
    EXPECT_TRUE(reread.GrNamesLoaded());
    EXPECT_EQ(static_cast<TContact*>(reread.FindItem(ann))->GetGroupNames(), QStringLiteral("Zoo, Apes, Birds"));
    EXPECT_EQ(static_cast<TContact*>(reread.FindItem(bob))->GetGroupNames(), QStringLiteral("Apes"));
}

TEST_F(ContactGroupDBTest, manualOrderUnderTheWholeListLeavesOtherRowsAlone) {
    const qint64 a = NewContact(QStringLiteral("A"));
    const qint64 b = NewContact(QStringLiteral("B"));
    // This row shares idParent 0 with the order of the whole contact list. Storing that order may
    // replace the rows of its own contacts but must not clear everything under 0.
    DB->ExecWriteSQL(1, QStringLiteral("insert into IndexView (ItemIndex,idParent,idItem) values(4,0,1)"),
                     false);
    TContactList list(*DB);
    list.LoadAll();
    list.FindItem(a)->SetIndex(7);
    list.FindItem(b)->SetIndex(3);
    list.StoreIndex(nullptr);
    EXPECT_EQ(DB->ReadFieldAsInteger(
                  QStringLiteral("select ItemIndex from IndexView where idParent=0 and idItem=:P0"), 1),
              4)
        << "the account's row stays";
    TContactList again(*DB);
    again.LoadAll();
    // Positions are not part of LoadAll; they are read separately for the whole list or for one
    // group.
    again.LoadIndex(nullptr);
    EXPECT_EQ(again.FindItem(a)->Index(), 7);
    EXPECT_EQ(again.FindItem(b)->Index(), 3);
    // Reading positions goes through the contacts but must not mark them as changed, or the next
    // Store would write them without need.
    EXPECT_FALSE(again.FindItem(a)->UserDataModified());

    // Inside a group only its members take their rows.
    const qint64 group = NewGroup(QStringLiteral("G"), 0, {Id(a)});
    TContactList groups(*DB, true);
    groups.Load(Id(group));
    auto* g = static_cast<TContactGroup*>(groups.Get(0));
    again.FindItem(a)->SetIndex(1);
    again.FindItem(b)->SetIndex(2);
    // Both contacts have a new position, but B is no member of the group, so one row is written
    // under it.
    again.StoreIndex(g);
    EXPECT_EQ(
        DB->ReadFieldAsInteger(QStringLiteral("select count(*) from IndexView where idParent=:P0"), group),
        1);
    again.LoadIndex(g);
    EXPECT_EQ(again.FindItem(a)->Index(), 1);
}

TEST_F(ContactGroupDBTest, pastedContactsAreCopiesUnlessTheirSourceIsGone) {
    const qint64 kept = NewContact(QStringLiteral("Kept"), QStringLiteral("Source"));
    const qint64 gone = NewContact(QStringLiteral("Gone"), QStringLiteral("Source"));
    TMemoryStream stream;
    {
        TContactList list(*DB);
        list.Load(Id(kept) + QStringLiteral(",") + Id(gone));
        // The stream is filled while both contacts still exist; one is then removed to give the
        // two cases on pasting.
        list.StoreToStream(stream);
        // With the trash on, the deleted contact would still exist there. It has to be really gone
        // for the paste to bring it back under its old identifier.
        Settings::Trash::Enabled = false;
        list.DeleteItem(list.FindItem(gone), false, false);
    }
    stream.SetPosition(0);
    TContactList pasted(*DB);
    QStringList oldIDs;
    pasted.LoadFromStream(stream, &oldIDs);
    // The old identifiers come in stream order, matching the pasted contacts by position, so a
    // caller can map each source to its copy.
    EXPECT_EQ(oldIDs, (QStringList{Id(kept), Id(gone)}));
    ASSERT_EQ(pasted.Count(), 2);
    EXPECT_NE(pasted.Get(0)->idItem(), kept) << "the source exists: a copy";
    EXPECT_EQ(pasted.Get(1)->idItem(), gone) << "the source is gone: it comes back";
    EXPECT_EQ(pasted.Get(0)->Subject(), QStringLiteral("Kept Source"));
    pasted.Store(false);
    TContactList all(*DB);
    all.LoadAll();
    // Kept, its copy and the returned Gone make three.
    EXPECT_EQ(all.Count(), 3);

    // Truncated: raises and the list stays as it was; the other kind: empty.
    TMemoryStream cut(QByteArray(stream.Data().left(stream.Size() - 5)));
    // The failure has to come before the list is replaced, so the two contacts pasted earlier are
    // still there.
    EXPECT_THROW(pasted.LoadFromStream(cut), EStreamError);
    EXPECT_EQ(pasted.Count(), 2);
    TMemoryStream groupsStream;
    {
        TContactList groups(*DB, true);
        groups.AddNew()->SetFieldByID(80, QStringLiteral("G"));
        groups.StoreToStream(groupsStream);
    }
    groupsStream.SetPosition(0);
    // A stream of groups is no error for a contact list: nothing is raised, and the earlier
    // content is replaced by an empty list.
    pasted.LoadFromStream(groupsStream);
    EXPECT_EQ(pasted.Count(), 0);
}

TEST_F(ContactGroupDBTest, pastedGroupsKeepTheirMembersAndTheirParentsInTheStream) {
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    const qint64 top = NewGroup(QStringLiteral("Top"));
    const qint64 sub = NewGroup(QStringLiteral("Sub"), top, {Id(ann)});
    const qint64 lone = NewGroup(QStringLiteral("Lone"), top);
    TMemoryStream stream;
    {
        TContactList groups(*DB, true);
        groups.Load(Id(top) + QStringLiteral(",") + Id(sub));
        // The expanded state is set on the loaded group only and not stored, so the copy can have
        // it only from the stream.
        static_cast<TContactGroup*>(groups.Get(0))->SetExpanded(true);
        groups.StoreToStream(stream);
    }
    TMemoryStream loneStream;
    {
        TContactList groups(*DB, true);
        groups.Load(Id(lone));
        groups.StoreToStream(loneStream);
    }
    stream.SetPosition(0);
    TContactList pasted(*DB, true);
    pasted.LoadFromStream(stream);
    ASSERT_EQ(pasted.Count(), 2);
    auto* newTop = static_cast<TContactGroup*>(pasted.Get(0));
    auto* newSub = static_cast<TContactGroup*>(pasted.Get(1));
    EXPECT_NE(newTop->idItem(), top);
    // Top gets a new identifier on pasting, so the parent in Sub has to be changed to match.
    // Otherwise the copy would hang under the original Top.
    EXPECT_EQ(newSub->idParent(), newTop->idItem()) << "the copy of the parent";
    EXPECT_TRUE(newTop->Expanded());
    // Only the groups are copied. The members still refer to the same contact, so Ann is then in
    // both the source and the copy.
    EXPECT_EQ(newSub->GetContacts(), QStringList{Id(ann)});
    pasted.Store(false);
    EXPECT_EQ(StoredMembers(newSub->idItem()), QStringList{Id(ann)});
    EXPECT_EQ(StoredMembers(sub), QStringList{Id(ann)}) << "the source keeps its members";

    loneStream.SetPosition(0);
    pasted.LoadFromStream(loneStream);
    ASSERT_EQ(pasted.Count(), 1);
    // Top still exists in the database, but it is not in this stream, and that is what decides.
    EXPECT_EQ(pasted.Get(0)->idParent(), 0) << "a parent outside the list is reset";
}

TEST_F(ContactGroupDBTest, restoredGroupsWhoseParentStaysInTheTrashMoveToTheTop) {
    const qint64 top = NewGroup(QStringLiteral("Top"));
    const qint64 sub = NewGroup(QStringLiteral("Sub"), top);
    const qint64 ann = NewContact(QStringLiteral("Ann"));
    {
        TContactList groups(*DB, true);
        groups.LoadAll();
        groups.DeleteItem(groups.FindItem(top), true, false);
        TContactList contacts(*DB);
        contacts.LoadAll();
        contacts.DeleteItem(contacts.FindItem(ann), true, false);
    }
    // Only Sub is asked for, while its parent Top stays in the trash; the piece that is no number
    // is skipped.
    RestoreContactGroups(*DB, Id(sub) + QStringLiteral(",junk"));
    TContactList groups(*DB, true);
    groups.LoadAll();
    ASSERT_EQ(groups.Count(), 1);
    // A parent that is still in the trash would leave Sub without a place in the tree of loaded
    // groups.
    EXPECT_EQ(groups.Get(0)->idParent(), 0);
    // An empty list of identifiers is allowed and must pass without an error.
    RestoreContactGroups(*DB, QString());
    RestoreContacts(*DB, Id(ann));
    TContactList contacts(*DB);
    contacts.LoadAll();
    EXPECT_EQ(contacts.Count(), 1);
}

TEST_F(ContactGroupDBTest, fullTextsOfContactAndGroupLinks) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint64 group = NewGroup(QStringLiteral("Friends"));
    // With -1 no item type is named, and the contact is still found by its identifier alone.
    EXPECT_TRUE(GetItemFullText(*DB, ann, -1, 0, false).contains(QLatin1String("Ann")));
    EXPECT_TRUE(GetItemFullText(*DB, group, itContact, 0, false).contains(QLatin1String("Friends")))
        << "a group link carries the contacts' module word";
    // The last argument asks for trashed items, so a contact that is not in the trash gives an
    // empty text.
    EXPECT_EQ(GetItemFullText(*DB, ann, -1, 0, true), QString()) << "not in the trash";
}

TEST_F(ContactGroupDBTest, findTextSearchesFromTheLastContactIgnoringCase) {
    NewContact(QStringLiteral("Ärger"), QStringLiteral("One"));
    NewContact(QStringLiteral("ärger"), QStringLiteral("Two"));
    TContactList list(*DB);
    list.LoadAll();
    const qsizetype hit = list.FindText(QStringLiteral("ÄRGER"));
    ASSERT_GE(hit, 0);
    // Both contacts match once case is ignored, for Ä as well, so the position tells the
    // direction: a search from the front would have given an earlier one.
    EXPECT_EQ(hit, list.Count() - 1);
    EXPECT_EQ(list.FindText(QStringLiteral("nobody")), -1);
    // There is one search text for each contact, so both lists can be used with the same position.
    EXPECT_EQ(list.FindTexts().size(), list.Count());
}

TEST_F(ContactGroupDBTest, theContactDateListIsRebuiltOnlyWhenMarkedOrForAnotherDatabase) {
    TFormatSettings old = *FormatSettings();
    TFormatSettings fs = old;
    // The day comes first, so 10/06/1990 is 10 June. The date check below depends on this and not
    // on the settings of the machine.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.NoYearFormat = QStringLiteral("dd/mm");
    fs.DateSeparator = QLatin1Char('/');
    SetFormatSettings(fs);
    {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(15, QStringLiteral("10/06/1990"));
        c->Store(false);
    }
    // The date list is shared by the program, so it is marked here to get rid of anything left
    // from before.
    ContactDatesChanged = true;
    TContactDateList& dates = GetContactDates(*DB);
    ASSERT_EQ(dates.Count(), 1);
    EXPECT_EQ(dates.Get(0)->FullName, QStringLiteral("Ann"));
    EXPECT_EQ(dates.Get(0)->Date.Value(), TDateTime::EncodeDate(1990, 6, 10).Value());
    // The rebuild clears the mark; otherwise each call would read the database again.
    EXPECT_FALSE(ContactDatesChanged.load());
    {
        TContactList list(*DB);
        list.AddNew()->SetFieldByID(1, QStringLiteral("Bob"));
        list.Get(0)->SetFieldByID(15, QStringLiteral("01/01/1970"));
        list.Store(false);
    }
    EXPECT_EQ(GetContactDates(*DB).Count(), 1) << "cached until marked";
    MarkDateCachesStale(QStringLiteral("CONTACT"));
    // The mark makes the next call read again, and Bob, stored above, is now counted.
    EXPECT_EQ(GetContactDates(*DB).Count(), 2);
    // The rows stay the same and only the identifier of the database changes, which must be enough
    // to make the cached list invalid.
    DB->SetidDB(DB->idDB() + 1);
    {
        TContactList list(*DB);
        list.LoadAll();
        list.DeleteItem(list.FindItem(QStringLiteral("Bob")), true, false);
    }
    // Falling from two to one shows that the list was read again without a call to mark it.
    EXPECT_EQ(GetContactDates(*DB).Count(), 1) << "another database";
    // The format settings are global, so the earlier ones are put back for the tests that follow.
    SetFormatSettings(old);
}

TEST_F(ContactGroupDBTest, aListOnSomeoneElsesDefinitionsLeavesThemAlive) {
    auto owner = std::make_unique<TContactList>(*DB);
    {
        TContactList user(*DB);
        // The second list borrows the definitions and does not own them, so the owner has to live
        // longer than it.
        user.UseFields(owner->Fields());
        EXPECT_TRUE(user.NotOwnFields());
        user.AddNew()->SetFieldByID(1, QStringLiteral("Temp"));
    }
    // The borrowing list has ended here. Had it freed the definitions, the owner would now be
    // reading released memory.
    EXPECT_GT(owner->Fields().Count(), 0);
    // Setting a field looks up its definition, so this shows that the definitions still work and
    // not just that they are counted.
    owner->AddNew()->SetFieldByID(1, QStringLiteral("Still"));
    EXPECT_EQ(owner->Get(0)->GetFieldByID(1), QStringLiteral("Still"));
}
