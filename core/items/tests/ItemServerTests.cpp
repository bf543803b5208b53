// The item base and the operations on a server database with two logins:
// the owner (full access) and a second login with bit 2 in its masks.
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Schema.h"
#include "core/db/ItemServices.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/items/tests/TestNoteKind.h"
#include "core/utils/ItemID.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::ItemServerTest;

// The second login's bit is 2. The write mask 2 of the first note includes it, 4 and 0 do not, and
// the fourth note has 4 as well but was written by her own connection.
TEST_F(ItemServerTest, networkReadOnlyFollowsTheMasksAndTheEditor) {
    ASSERT_TRUE(Anna->NetworkDB());
    const qint64 shared = InsertNote(*Owner, QStringLiteral("shared"), -1, SecondMask);
    const qint64 others = InsertNote(*Owner, QStringLiteral("others"), -1, 4);
    const qint64 frozen = InsertNote(*Owner, QStringLiteral("frozen"), -1, 0);
    const qint64 own = InsertNote(*Anna, QStringLiteral("own"), -1, 4);
    auto list = Loaded(*Anna);
    ASSERT_NE(list->FindItem(shared), nullptr);
    EXPECT_FALSE(list->FindItem(shared)->GetNetworkReadOnly());
    EXPECT_FALSE(list->FindItem(shared)->GetReadOnly());
    EXPECT_TRUE(list->FindItem(others)->GetNetworkReadOnly());
    EXPECT_TRUE(list->FindItem(frozen)->GetReadOnly());
    // Her own item stays writable for her whatever its write mask.
    EXPECT_FALSE(list->FindItem(own)->GetNetworkReadOnly());

    // The owner has full access; a status read-only item is not read-only on a server.
    auto mine = Loaded(*Owner);
    // Mask 4 does not include the second login, but full access goes before any mask.
    EXPECT_FALSE(mine->FindItem(others)->GetNetworkReadOnly());
    EXPECT_FALSE(mine->FindItem(frozen)->GetReadOnly());

    // Refused changes are silent and change nothing.
    auto* note = static_cast<TTestNote*>(list->FindItem(others));
    note->SetTitle(QStringLiteral("changed"));
    note->SetStatus(isPrivate);
    // The setters check the right themselves and return without marking the item, so nothing is
    // left for a later store to write.
    EXPECT_FALSE(note->Modified());
    EXPECT_EQ(note->Subject(), QStringLiteral("others"));

    // A mask of some users is custom on a server.
    EXPECT_EQ(mine->FindItem(shared)->GetStatus(), isPublic);
    // Read mask -1 counts as public and 0 as private; 2 is neither, so the status becomes custom.
    mine->FindItem(shared)->SetAccess(SecondMask);
    EXPECT_EQ(mine->FindItem(shared)->GetStatus(), isCustom);
}

TEST_F(ItemServerTest, aWriteTheTriggersRefuseRaisesAndChangesNothing) {
    const qint64 id = InsertNote(*Owner, QStringLiteral("before"), -1, SecondMask);
    // The list is loaded while the mask still includes her. It keeps that old mask, so the setters
    // below accept the changes and the refusal can only come from the database.
    auto list = Loaded(*Anna);
    auto* note = static_cast<TTestNote*>(list->FindItem(id));
    ASSERT_NE(note, nullptr);
    // Meanwhile the owner takes her right away.
    Owner->ExecWriteSQL(1, QStringLiteral("update NOTEEDITVIEW set WRITEACCESS=4 where IDNOTE=%1").arg(id), false);

    note->SetTitle(QStringLiteral("after"));
    // The title belongs to the note's row and the expanded state to NOTEUSERDATA, so one store has
    // two tables to write.
    note->SetExpanded(true);
    // Caught by hand rather than with EXPECT_THROW, because the text of the message is checked as
    // well.
    try {
        note->Store(false);
        FAIL() << "the write was not refused";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("No rights to perform operation"))) << e.what();
    }
    // The marks have to survive the failure, or the user's changes would count as saved and a
    // later store would skip them.
    EXPECT_TRUE(note->Modified());
    EXPECT_TRUE(note->UserDataModified());
    EXPECT_TRUE(note->IsStoredKnown());
    EXPECT_FALSE(Anna->InTransaction(1));
    EXPECT_EQ(Owner->ReadFieldAsString(QStringLiteral("select TITLE from NOTES where IDNOTE=:P0"), id),
              QStringLiteral("before"));
    // No user data row may remain either: both writes belong to one transaction, which is rolled
    // back as a whole.
    EXPECT_EQ(Owner->ReadFieldAsInteger(QStringLiteral("select count(*) from NOTEUSERDATA where IDNOTE=:P0"), id),
              0);

    // A refused delete reaches the caller too; the item stays in its list.
    EXPECT_THROW(list->DeleteItem(note, false, false), EIBError);
    // The list may drop the item only once the database has accepted the delete; otherwise this
    // pointer would dangle.
    EXPECT_EQ(list->FindItem(id), note);
    EXPECT_TRUE(ItemExists(*Owner, id));
}

TEST_F(ItemServerTest, accessKindsOnAServer) {
    const qint64 secret = InsertNote(*Owner, QStringLiteral("secret"), 0, 0);
    const qint64 open = InsertNote(*Owner, QStringLiteral("open"), -1, -1);
    // On a server 1 still means private, but an open item gives 2, where a local database gives 0.
    EXPECT_EQ(GetItemAccessKind(*Owner, secret), 1);
    EXPECT_EQ(GetItemAccessKind(*Owner, open), 2);
    // A message has no masks: always 2 on a server, without a statement on them.
    EXPECT_EQ(GetItemAccessKind(*Owner, NewItemID(itMessage)), 2);
}

// The read mask is 0 and cannot serve as the new write mask, so the write mask of her own USERS
// row is taken, which is 2. She may change the row because she wrote it.
TEST_F(ItemServerTest, writableAgainGivesPrivateItemsTheUsersOwnMask) {
    const qint64 secret = InsertNote(*Anna, QStringLiteral("hers"), 0, 0);
    SetItemsReadOnly(*Anna, itNote, false, QString::number(secret));
    // Read over the owner's connection, which sees only what hers has committed.
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select WRITEACCESS from NOTES where IDNOTE=:P0"), secret),
              SecondMask);
}

TEST_F(ItemServerTest, attachmentsOfAContactSheMayOnlyReadAreRefusedWhole) {
    // Everyone may read the contact, but its write mask of 4 does not include her bit 2. Its
    // attachments have no masks of their own, so the right to change them has to come from the
    // contact.
    const qint64 contact = NewItemID(itContact);
    Owner->ExecWriteSQL(1,
                        QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, "
                                       "SUBJECT, STATUS, COLLADR) values (%1, 1, -1, 4, 'Ann', 0, 0)")
                            .arg(contact),
                        false);
    TAttachmentList owners(*Owner, contact);
    TAttachment* first = owners.AddNew();
    first->SetFileName(QStringLiteral("cv.txt"));
    first->LoadDataFromStream(TMemoryStream(QByteArrayLiteral("owner's")));
    owners.Store(false);
    const qint64 link = NewRandomID();
    Owner->ExecWriteSQL(1,
                        QStringLiteral("insert into LINKS (IDLINK, IDITEM, NONTEXT, LINK) values (%1, %2, 1, '/notes/5')")
                            .arg(link)
                            .arg(contact),
                        false);

    // Her new attachment and her rename go in one store, which is refused whole.
    TAttachmentList hers(*Anna, contact);
    hers.Load(false);
    ASSERT_EQ(hers.Count(), 1);
    hers.Get(0)->SetFileName(QStringLiteral("renamed.txt"));
    TAttachment* added = hers.AddNew();
    added->SetFileName(QStringLiteral("mine.txt"));
    added->LoadDataFromStream(TMemoryStream(QByteArrayLiteral("hers")));
    EXPECT_THROW(hers.Store(false), EIBError);
    // A failed store must end its transaction, or the next write on this connection would run
    // inside it.
    EXPECT_FALSE(Anna->InTransaction(1));
    TAttachment& renamed = *hers.Get(0);
    // Storing the name alone is another way to write, and it has to be refused too.
    EXPECT_THROW(renamed.StoreFileName(), EIBError);

    TAttachmentList after(*Owner, contact);
    after.Load(true);
    // One attachment with the old name and the old data: neither her new row nor her rename got
    // through.
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(after.Get(0)->FileName(), QStringLiteral("cv.txt"));
    EXPECT_EQ(after.Get(0)->GetDataStream().Data(), QByteArray("owner's"));
    // The link inserted above belongs to the same contact and must not be lost through the refused
    // store.
    EXPECT_EQ(Owner->ReadFieldAsInteger(QStringLiteral("select count(*) from LINKS where IDITEM=:P0"), contact), 1);
}

// Settings are kept per user, so one name holds two values, and clearing hers leaves the owner's
// in place.
TEST_F(ItemServerTest, twoLoginsKeepTheirOwnSettingUnderOneName) {
    WriteParam2(*Owner, QStringLiteral("Shared"), QStringLiteral("owner's"), 0);
    WriteParam2(*Anna, QStringLiteral("Shared"), QStringLiteral("Anna's"), 0);
    EXPECT_EQ(ReadParam2(*Owner, QStringLiteral("Shared"), 0), QStringLiteral("owner's"));
    EXPECT_EQ(ReadParam2(*Anna, QStringLiteral("Shared"), 0), QStringLiteral("Anna's"));
    WriteParam2(*Anna, QStringLiteral("Shared"), QString(), 0);
    EXPECT_EQ(ReadParam2(*Owner, QStringLiteral("Shared"), 0), QStringLiteral("owner's"));
}

TEST_F(ItemServerTest, aContactTheTriggersRefuseStaysModifiedAndCountsFollowTheMasks) {
    // Tests of the suite share one database and may have left contacts, so the counts are compared
    // with those at the start.
    const qint32 before = CountContacts(*Anna, 1, false);
    const qint32 ownerBefore = CountContacts(*Owner, 1, false);
    TContactList owners(*Owner);
    TContact* shared = owners.AddNew();
    shared->SetFieldByID(1, QStringLiteral("Shared"));
    shared->Store(false);
    TContact* hidden = owners.AddNew();
    hidden->SetFieldByID(1, QStringLiteral("Hidden"));
    // Mask 4 does not include the second login, so the owner counts two more contacts and she only
    // one.
    hidden->SetAccess(4);
    hidden->Store(false);
    EXPECT_EQ(CountContacts(*Owner, 1, false), ownerBefore + 2);
    EXPECT_EQ(CountContacts(*Anna, 1, false), before + 1);

    TContactList hers(*Anna);
    hers.Load(QString::number(shared->idItem()));
    ASSERT_EQ(hers.Count(), 1);
    TContact* c = hers.Get(0);
    c->SetFieldByID(1, QStringLiteral("Changed"));
    // The setter still accepts the change, since the contact was loaded while its mask included
    // her.
    ASSERT_TRUE(c->Modified());
    // Meanwhile the owner takes her write bit away: the triggers refuse her change.
    Owner->ExecWriteSQL(1, QStringLiteral("update CONTACTS set WRITEACCESS=4 where IDCONTACT=%1").arg(shared->idItem()),
                        false);
    try {
        c->Store(false);
        FAIL() << "the write was not refused";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("No rights to perform operation"))) << e.what();
    }
    EXPECT_TRUE(c->Modified());
    EXPECT_FALSE(Anna->InTransaction(1));
    // Subject is derived from the fields, so it would show if the changed field had been written.
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select Subject from CONTACTS where IDCONTACT=:P0"),
                                           shared->idItem()),
              QStringLiteral("Shared"));
}

} // namespace

TEST_F(ItemServerTest, membersOfAGroupTheSecondLoginMayNotWriteStayAsTheyAre) {
    // The identifiers outlive the block, while the lists and the objects they were read from end
    // with it.
    qint64 ann = 0, bob = 0, group = 0;
    {
        TContactList contacts(*Owner);
        TContact* a = contacts.AddNew();
        a->SetFieldByID(1, QStringLiteral("Ann"));
        TContact* b = contacts.AddNew();
        b->SetFieldByID(1, QStringLiteral("Bob"));
        contacts.Store(false);
        ann = a->idItem();
        bob = b->idItem();
        TContactList groups(*Owner, true);
        auto* g = static_cast<TContactGroup*>(groups.AddNew());
        g->SetFieldByID(80, QStringLiteral("Owners' club"));
        g->AddContact(QString::number(ann));
        g->Store(false);
        group = g->idItem();
    }
    // Readable by everyone, writable by the owner alone.
    Owner->ExecWriteSQL(1, QStringLiteral("update GROUPS set READACCESS=-1, WRITEACCESS=1 where IDCONTACT=:P0"), group,
                        false);
    TContactList groups(*Anna, true);
    groups.Load(QString::number(group));
    ASSERT_EQ(groups.Count(), 1);
    auto* g = static_cast<TContactGroup*>(groups.Get(0));
    ASSERT_TRUE(g->GetNetworkReadOnly());
    // Adding and deleting a member are refused silently like the other setters, so the list does
    // not count as modified.
    g->AddContact(QString::number(bob));
    g->DeleteContact(QString::number(ann));
    EXPECT_FALSE(g->ContactsModified());
    // Replacing the whole list must be refused in the same way, without an exception.
    EXPECT_NO_THROW(g->SetContacts({QString::number(bob)}));
    // With nothing marked as changed there is nothing to write, so the triggers have no cause to
    // refuse.
    EXPECT_NO_THROW(g->Store(false));
    EXPECT_EQ(g->GetContacts(), QStringList{QString::number(ann)});
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select count(*) from Assignees where idTask=:P0"), group), 1);
    // Count and contact together show the table unchanged: one row, still the first member.
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select idContact from Assignees where idTask=:P0"), group), ann);
}
