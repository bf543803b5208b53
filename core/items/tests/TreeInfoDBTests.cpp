// Note trees and to-do list containers: generated names, subscription
// containers, setters and the user's row, the AI call's refusal of new
// containers, id lists, deletion with and without the trash, refused writes.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBError.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/items/tests/TestNoteKind.h"
#include "core/platform/VexaError.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Note trees whose trash step walks the test kind's notes.
class TTreesWithNotes : public TNoteTreeInfoList {
public:
    using TNoteTreeInfoList::TNoteTreeInfoList;
    // One entry per call of NewItemsInside, in the order given. Its size tells how often deletion
    // asked for the notes, and the inner lists tell for which containers.
    QList<QList<qint32>> Asked;

protected:
    // Records the request, then returns a loaded list that the caller owns. Containers needs at
    // least one id, as an empty one would give "in()", which is not valid SQL.
    std::unique_ptr<TVexaItemList> NewItemsInside(const QList<qint32>& Containers) override {
        Asked << Containers;
        QStringList ids;
        for (const qint32 id : Containers) ids << QString::number(id);
        auto notes = std::make_unique<TTestNoteList>(DB());
        // Status=0 keeps to live notes, so a note already in the trash is not trashed again. For
        // containers 7 and 9 the condition reads "Status=0 and idNoteTree in(7,9)".
        notes->FSelectStr = QStringLiteral("Status=0 and idNoteTree in(%1)").arg(ids.join(u','));
        notes->LoadAll();
        return notes;
    }
};

// The helpers write and read rows by SQL, past the list classes under test, so an expectation
// compares what the classes did with what the tables really hold.
class TreeInfoDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // Text 1926 is the stem of the generated names: the tests expect "List 1" and "List 8"
        // because it is set to "List" here.
        SetLangTexts({{179, QStringLiteral("Me")}, {1926, QStringLiteral("List")}});
    }

    // Returns the new id. The default masks of -1 have all bits set. Only the shared row is
    // written, not a user's row, so TreeRows gives 1 for a container made here.
    qint32 InsertTree(const QString& name, qint32 account = 1, qint64 readAccess = -1, qint64 writeAccess = -1) {
        const qint32 id = qint32(NewItemID(itNoteTree));
        // The account row is added only if it is missing, so two containers can be made in account
        // 5. rdb$database has exactly one row, so the select yields one row or, when the account
        // exists, none.
        if (account != 1)
            Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) select %1, 'Sync', "
                                "current_timestamp from rdb$database where not exists (select 1 from Accounts "
                                "where idAccount=%1)")
                     .arg(account));
        TWriteTransaction tr(*DB);
        // The name travels as a parameter, so one with an apostrophe, such as "Owner's", needs no
        // quoting. The Params indexes follow :P0 to :P4.
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name, "
                              "Color, LastChanged) values (:P0, :P1, :P2, :P3, :P4, 0, current_timestamp)"));
        sql.Params()[0].SetAsInteger(id);
        sql.Params()[1].SetAsInteger(account);
        sql.Params()[2].SetAsInt64(readAccess);
        sql.Params()[3].SetAsInt64(writeAccess);
        sql.Params()[4].SetAsUTF8String(name);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Parent 0 makes a top-level note, and status 1 makes one that is already in the trash. Note
    // ids take 64 bits, unlike the 32 of a container.
    qint64 NoteIn(qint32 tree, const QString& title, qint64 parent = 0, int status = 0) {
        const qint64 id = NewItemID(itNote);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into NoteEditView (idNote, idParent, idNoteTree, ReadAccess, WriteAccess, "
                              "Title, Status, Created, LastChanged) values (:P0, :P1, :P2, -1, -1, :P3, :P4, "
                              "current_timestamp, current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(parent);
        sql.Params()[2].SetAsInteger(tree);
        sql.Params()[3].SetAsUTF8String(title);
        sql.Params()[4].SetAsInteger(status);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Adds the shared row and the users' own rows: 0 means the container is wholly gone, 1 that
    // only the shared row exists, 2 that one user's row is there too.
    qint64 TreeRows(qint32 tree) {
        return Int(QStringLiteral("select count(*) from NoteTrees where idNoteTree=%1").arg(tree)) +
               Int(QStringLiteral("select count(*) from NoteTreeUserData where idNoteTree=%1").arg(tree));
    }
    // -1: the row is gone.
    qint64 NoteStatus(qint64 note) {
        // An aggregate gives one row even when nothing matches; max is then null, and coalesce
        // turns it into -1.
        return Int(QStringLiteral("select coalesce(max(Status), -1) from Notes where idNote=%1").arg(note));
    }
    QString NotePath(qint64 note) {
        return DB->ReadFieldAsUTF8String(QStringLiteral("select Path from Notes where idNote=:P0"), note);
    }
    // Reads the table itself, so the name of a subscription container comes with its mark, which
    // GetName leaves out.
    QString StoredName(qint32 tree) {
        return DB->ReadFieldAsUTF8String(QStringLiteral("select Name from NoteTrees where idNoteTree=:P0"), tree);
    }
};

// First checks the defaults of unsaved containers in memory, then one round trip through the
// database.
TEST_F(TreeInfoDBTest, newContainersAreNumberedAfterTheHighestGeneratedName) {
    // The new number is one above the highest N among names of the exact form "List N". "List abc"
    // and "List 2x" do not count, and numbers compare as numbers: 12 beats 3, giving "List 13".
    struct Case {
        QStringList names;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("List 1"), QStringLiteral("List 7"), QStringLiteral("Holidays")}, "List 8"},
        {{}, "List 1"},
        {{QStringLiteral("Holidays")}, "List 1"},
        {{QStringLiteral("List abc"), QStringLiteral("List 2x")}, "List 1"},
        {{QStringLiteral("List 12"), QStringLiteral("List 3")}, "List 13"},
    };
    for (const Case& c : cases) {
        TNoteTreeInfoList list(*DB);
        for (const QString& name : c.names) list.AddNew()->SetName(name);
        // The names are set before the position, and 20 leaves a gap after the earlier ones: the
        // new container must get 21, not the count of containers. In an empty list it gets 0.
        if (!list.IsEmpty()) list.Get(list.Count() - 1)->SetIndex(20);
        TTreeInfo* tree = list.AddNew();
        EXPECT_EQ(tree->GetName(), QString::fromLatin1(c.expected)) << c.names.join(u',').toStdString();
        EXPECT_EQ(tree->Index(), c.names.isEmpty() ? 0 : 21);
        EXPECT_EQ(tree->Color(), TTreeInfo::NoColor);
        EXPECT_EQ(tree->idAccount(), 1);
        // Both dates hold a fixed starting value, not the current time, until the container is
        // stored.
        EXPECT_DOUBLE_EQ(tree->LastChanged().Value(), TDateTime::EncodeDate(2001, 1, 1).Value());
        EXPECT_DOUBLE_EQ(tree->Created().Value(), TDateTime::EncodeDate(2001, 1, 1).Value());
        EXPECT_TRUE(tree->Modified());
        // The identifier exists from AddNew on, before any store, and carries the kind of the item
        // in itself.
        EXPECT_EQ(ItemTypeOfID(tree->idItem()), itNoteTree);
    }

    // Stored, a new container reads back with its name, position and account.
    TNoteTreeInfoList list(*DB);
    list.Load();
    TTreeInfo* tree = list.AddNew();
    // The fixture's container is the only one loaded, so the new one goes directly after it. Its
    // name is no "List N", which is why the new one reads back as "List 1".
    EXPECT_EQ(tree->Index(), list.Get(0)->Index() + 1);
    list.Store(false);
    // Store writes two rows, the shared one and the user's own, each with its own dirty flag; both
    // must be cleared.
    EXPECT_FALSE(tree->Modified());
    EXPECT_FALSE(tree->UserDataModified());
    TNoteTreeInfoList again(*DB);
    again.Load(QString::number(tree->idItem()));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->GetName(), QStringLiteral("List 1"));
    EXPECT_EQ(again.Get(0)->Index(), tree->Index());
    EXPECT_EQ(again.Get(0)->idAccount(), 1);
    EXPECT_EQ(again.Get(0)->idEditor(), 1);
}

// The short kinds draw 24 random bits: a new container whose identifier an
// older one (another user's, from a list this copy never loaded) already
// has draws another, never written over the older one.
TEST_F(TreeInfoDBTest, aNewContainerDrawingAnIdentifierInUseDrawsAnotherAndTheOlderStays) {
    SeedRandomForTesting(20261220);
    TNoteTreeInfoList first(*DB);
    TTreeInfo* older = first.AddNew();
    older->SetName(QStringLiteral("Older"));
    first.Store(false);
    // The same seed again makes the next draw repeat the one that gave the older container its
    // identifier.
    SeedRandomForTesting(20261220);
    TNoteTreeInfoList second(*DB);
    TTreeInfo* newer = second.AddNew();
    // Proves that the clash is really there. AddNew cannot notice it, since this list never loaded
    // the older container; it shows only when Store writes.
    ASSERT_EQ(newer->idItem(), older->idItem());
    newer->SetName(QStringLiteral("Newer"));
    ASSERT_NO_THROW(second.Store(false));
    // Store may thus change the identifier of a new container. An id read before the first Store
    // must not be kept.
    EXPECT_NE(newer->idItem(), older->idItem());
    EXPECT_EQ(StoredName(qint32(older->idItem())), QStringLiteral("Older"));
    EXPECT_EQ(StoredName(qint32(newer->idItem())), QStringLiteral("Newer"));
    EXPECT_FALSE(newer->Modified());
    // A stored container is updated as before.
    older->SetName(QStringLiteral("Older renamed"));
    first.Store(false);
    EXPECT_EQ(StoredName(qint32(older->idItem())), QStringLiteral("Older renamed"));
    EXPECT_EQ(StoredName(qint32(newer->idItem())), QStringLiteral("Newer"));
}

// Two new containers of one list never share an identifier: the second
// draws again, and both are stored.
TEST_F(TreeInfoDBTest, aNewContainerDrawingTheIdentifierOfAnotherNewOneOfItsListDrawsAgain) {
    TNoteTreeInfoList list(*DB);
    SeedRandomForTesting(20261222);
    TTreeInfo* first = list.AddNew();
    first->SetName(QStringLiteral("First"));
    // Seeded as before the first AddNew, so the first draw here is the identifier the list already
    // holds.
    SeedRandomForTesting(20261222);
    TTreeInfo* second = list.AddNew();
    second->SetName(QStringLiteral("Second"));
    // Within one list the clash is settled in AddNew, before anything is stored, unlike a clash
    // with a row known only to the database.
    ASSERT_NE(second->idItem(), first->idItem());
    ASSERT_NO_THROW(list.Store(false));
    EXPECT_EQ(StoredName(qint32(first->idItem())), QStringLiteral("First"));
    EXPECT_EQ(StoredName(qint32(second->idItem())), QStringLiteral("Second"));
}

TEST_F(TreeInfoDBTest, aSubscriptionContainerLoadsWithoutTheMarkIsReadOnlyAndStoresItBack) {
    const qint32 feed = InsertTree(QStringLiteral("_$subscription$_Feed"));
    // The mark with nothing after it is still a subscription container; its name loads as empty.
    const qint32 bare = InsertTree(QStringLiteral("_$subscription$_"));
    TNoteTreeInfoList list(*DB);
    list.Load(QStringLiteral("%1,%2,%3").arg(feed).arg(bare).arg(Tree));
    ASSERT_EQ(list.Count(), 3);
    // Looked up by id, so the test does not depend on the order in which the rows were loaded.
    TTreeInfo* subs = static_cast<TTreeInfo*>(list.FindItem(feed));
    TTreeInfo* empty = static_cast<TTreeInfo*>(list.FindItem(bare));
    TTreeInfo* work = static_cast<TTreeInfo*>(list.FindItem(Tree));
    EXPECT_EQ(subs->GetName(), QStringLiteral("Feed"));
    EXPECT_EQ(empty->GetName(), QString());
    EXPECT_TRUE(subs->Subs());
    EXPECT_TRUE(empty->Subs());
    EXPECT_FALSE(work->Subs());
    EXPECT_TRUE(subs->GetReadOnly());
    EXPECT_TRUE(subs->GetNetworkReadOnly());
    EXPECT_FALSE(work->GetReadOnly());

    // The setters refuse it; deleting it does nothing.
    subs->SetName(QStringLiteral("Other"));
    subs->SetColor(0x00FF00);
    EXPECT_EQ(subs->GetName(), QStringLiteral("Feed"));
    EXPECT_EQ(subs->Color(), 0);
    // A refused setter must not leave the container dirty either, or the next Store would write a
    // row that is read-only.
    EXPECT_FALSE(subs->Modified());
    list.DeleteItem(feed, true, false);
    EXPECT_EQ(TreeRows(feed), 1);
    EXPECT_NE(list.FindItem(feed), nullptr);

    // The code that renames one clears the mark for the change.
    subs->SetSubs(false);
    subs->SetName(QStringLiteral("Renamed"));
    subs->SetColor(0x00FF00);
    subs->SetSubs(true);
    list.Store(false);
    EXPECT_EQ(StoredName(feed), QStringLiteral("_$subscription$_Renamed"));
    TNoteTreeInfoList again(*DB);
    again.Load(QString::number(feed));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->GetName(), QStringLiteral("Renamed"));
    EXPECT_EQ(again.Get(0)->Color(), 0x00FF00);
    EXPECT_TRUE(again.Get(0)->Subs());
}

TEST_F(TreeInfoDBTest, settersStampTheSharedRowAndKeepTheUsersOwn) {
    TNoteTreeInfoList list(*DB);
    int beforeChange = 0;
    const TListenerHandle beforeChangeHook1 = list.OnBeforeChange.Connect([&](TVexaItem&) { ++beforeChange; });
    list.Load();
    ASSERT_EQ(list.Count(), 1);
    TTreeInfo* tree = list.Get(0);

    // The selection belongs to the user's row, so only that flag is set. The value needs 63 bits
    // and would not survive a trip through a 32-bit integer or a double.
    tree->SetSelectedItem(0x7123456789ABCDEF);
    EXPECT_FALSE(tree->Modified());
    EXPECT_TRUE(tree->UserDataModified());
    tree->SetColor(0x123456);
    EXPECT_EQ(beforeChange, 0); // the colour fires no before-change event
    EXPECT_TRUE(tree->Modified());
    tree->SetName(QStringLiteral("Work"));
    EXPECT_EQ(beforeChange, 0); // unchanged
    tree->SetName(QStringLiteral("Office"));
    tree->SetidAccount(1);
    // The one event comes from the change to "Office". Setting the account that the container
    // already has adds none.
    EXPECT_EQ(beforeChange, 1);
    tree->SetIndex(4);
    list.Store(false);
    EXPECT_FALSE(tree->Modified());
    EXPECT_FALSE(tree->UserDataModified());

    TNoteTreeInfoList again(*DB);
    again.LoadAccount(1);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->GetName(), QStringLiteral("Office"));
    EXPECT_EQ(again.Get(0)->Color(), 0x123456);
    EXPECT_EQ(again.Get(0)->SelectedItem(), 0x7123456789ABCDEF);
    EXPECT_EQ(again.Get(0)->Index(), 4);
    EXPECT_FALSE(again.Get(0)->Modified());

    // A copy takes name and colour, not the account, selection or mark.
    TNoteTreeInfoList copies(*DB);
    // New containers of this list start with account 9, so the copy shows whether Assign overwrote
    // it. The copies are never stored.
    copies.SetDefaultidAccount(9);
    TTreeInfo* copy = copies.AddNew();
    copy->SetSubs(false);
    copy->Assign(*again.Get(0), false);
    EXPECT_EQ(copy->GetName(), QStringLiteral("Office"));
    EXPECT_EQ(copy->Color(), 0x123456);
    EXPECT_EQ(copy->idAccount(), 9);
    EXPECT_EQ(copy->SelectedItem(), 0);
    // A read-only container takes nothing, unless it is a full copy.
    copy->SetSubs(true);
    again.Get(0)->SetName(QStringLiteral("Later"));
    copy->Assign(*again.Get(0), false);
    EXPECT_EQ(copy->GetName(), QStringLiteral("Office"));
    again.Get(0)->SetColor(0x654321);
    copy->Assign(*again.Get(0), true);
    EXPECT_EQ(copy->GetName(), QStringLiteral("Later"));
    EXPECT_EQ(copy->Color(), 0x654321);
    // With true, Assign takes the identifier as well, so the copy then stands for the same
    // container as its source.
    EXPECT_EQ(copy->idItem(), again.Get(0)->idItem());

    // Only readable rows of private containers are left out without LoadPrivate.
    const qint32 hidden = InsertTree(QStringLiteral("Private"), 1, 0, 0);
    TNoteTreeInfoList shared(*DB);
    shared.SetLoadPrivate(false);
    shared.Load();
    EXPECT_EQ(shared.FindItem(hidden), nullptr);
    EXPECT_NE(shared.FindItem(Tree), nullptr);
}

// Changing what exists is allowed in an AI call, creating is not. The refusal must leave the
// caller's transaction usable and the new container ready for a later store.
TEST_F(TreeInfoDBTest, anAICallStoresExistingContainersButCreatesNone) {
    TNoteTreeInfoList list(*DB);
    list.Load();
    TTreeInfo* work = list.Get(0);
    TTreeInfo* fresh = list.AddNew();
    work->SetName(QStringLiteral("Changed in the call"));
    // Store(true) works inside a transaction that the caller has opened and must commit;
    // Store(false) runs its own.
    TWriteTransaction tr(*DB);
    DB->AIBeginCall();
    work->Store(true);
    try {
        fresh->Store(true);
        ADD_FAILURE() << "a new container was stored in an AI call";
    } catch (const EAIContainerCreate& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("An AI tool call does not create containers"));
    }
    // Account 5 has no container, so the function would have to make one, and it meets the same
    // refusal as Store. The third argument says that a transaction is open, the last that creating
    // is wanted.
    EXPECT_THROW(GetWritableNoteTree(*DB, 5, true, true), EAIContainerCreate);
    DB->AIEndCall();
    // The commit after two refusals keeps the rename made before them.
    tr.Commit();
    EXPECT_TRUE(fresh->Modified());
    EXPECT_EQ(StoredName(Tree), QStringLiteral("Changed in the call"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NoteTrees")), 1);
    // Outside the call the same container is inserted.
    fresh->Store(false);
    // Two rows: the shared one and the user's own.
    EXPECT_EQ(TreeRows(qint32(fresh->idItem())), 2);
}

TEST_F(TreeInfoDBTest, idListsReachTheDatabaseAsNumbersOnlyAndInChunks) {
    const qint32 second = InsertTree(QStringLiteral("Second"));
    TNoteTreeInfoList list(*DB);
    list.Load();
    ASSERT_EQ(list.Count(), 2);
    // The whole text is one piece and no number, so no id remains. The result is an empty list,
    // not every container.
    list.Load(QStringLiteral("1) or (1=1"));
    EXPECT_EQ(list.Count(), 0);
    // Split at the commas this gives "x", the id with spaces, "2) or (1=1" and the id again. The
    // two non-numbers are dropped, the spaces ignored, and the repeated id loads one container.
    list.Load(QStringLiteral("x, %1 ,2) or (1=1,%1").arg(Tree));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->idItem(), Tree);
    // Empty: nothing is asked and the list stays as it is.
    list.Load(QString());
    EXPECT_EQ(list.Count(), 1);

    // More ids than one IN list of the engine takes.
    QStringList ids;
    for (int i = 0; i < 2600; ++i) ids << QString::number(100000 + i);
    // One real id stands near the front and the other at the very end of 2602, so the matches come
    // from different chunks and must be gathered in one list.
    ids.insert(5, QString::number(Tree));
    ids << QString::number(second);
    list.Load(ids.join(u','));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_NE(list.FindItem(Tree), nullptr);
    EXPECT_NE(list.FindItem(second), nullptr);

    // A delete list with a non-number deletes and announces nothing.
    int deleted = 0;
    const TListenerHandle deleteHook2 = list.OnDelete.Connect([&](TVexaItem&) { ++deleted; });
    // Load skips what is not a number, but a delete refuses the whole list. The valid id comes
    // first here, so the check has to be over before the first deletion. An empty piece between
    // two commas counts as a non-number too.
    EXPECT_THROW(list.DeleteItems(QStringLiteral("%1,x").arg(second), true, false), EConvertError);
    EXPECT_THROW(list.DeleteItems(QStringLiteral("%1,,%2").arg(second).arg(Tree), true, false), EConvertError);
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(TreeRows(second), 1);
    EXPECT_EQ(list.Count(), 2);
}

// Notes go to the trash only if both the setting and the caller's argument say so; in the other
// two cases they are deleted for good.
TEST_F(TreeInfoDBTest, deletedContainersTakeTheirLiveNotesToTheTrashOrAway) {
    struct Case {
        bool trashSetting;
        bool toTrash;
        bool trashed;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.trashSetting << ", to trash " << c.toTrash);
        // The setting is shared by the whole program, so each round sets its own value before
        // deleting.
        Settings::Trash::Enabled = c.trashSetting;
        const qint32 tree = InsertTree(QStringLiteral("Projects"));
        const qint64 parent = NoteIn(tree, QStringLiteral("Parent"));
        const qint64 child = NoteIn(tree, QStringLiteral("Child"), parent);
        const qint64 old = NoteIn(tree, QStringLiteral("Trashed before"), 0, 1);
        const qint64 elsewhere = NoteIn(Tree, QStringLiteral("Other tree"));
        TTreesWithNotes list(*DB);
        list.Load();
        TTreeInfo* info = static_cast<TTreeInfo*>(list.FindItem(tree));
        ASSERT_NE(info, nullptr);
        // A stored selection creates the user's row, which the deletion must remove together with
        // the shared one.
        info->SetSelectedItem(parent);
        list.Store(false);
        ASSERT_EQ(TreeRows(tree), 2);
        qint64 announced = 0;
        const TListenerHandle deleteHook3 = list.OnDelete.Connect([&](TVexaItem& item) {
            if (item.ItemType() == itNoteTree) announced = item.idItem();
        });

        list.DeleteItem(tree, c.toTrash, false);
        EXPECT_EQ(announced, tree);
        EXPECT_EQ(TreeRows(tree), 0);
        EXPECT_EQ(list.FindItem(tree), nullptr);
        EXPECT_FALSE(DB->InTransaction(1));
        // The notes are asked for only on the way to the trash. A deletion for good removes them
        // without calling NewItemsInside.
        EXPECT_EQ(list.Asked.size(), c.trashed ? 1 : 0);
        for (const qint64 note : {parent, child}) {
            EXPECT_EQ(NoteStatus(note), c.trashed ? 1 : -1);
            if (c.trashed) {
                // The path keeps the name of the deleted container, which can no longer be looked
                // up from the note.
                EXPECT_EQ(NotePath(note), QStringLiteral("Projects"));
            }
        }
        // A note trashed earlier stays in the trash in every round, even when the live notes of
        // its container are deleted for good.
        EXPECT_EQ(NoteStatus(old), 1);
        EXPECT_EQ(NoteStatus(elsewhere), 0);
    }
}

TEST_F(TreeInfoDBTest, severalContainersGoInOneTransactionAndRefusedOnesStay) {
    const qint32 a = InsertTree(QStringLiteral("A"));
    const qint32 b = InsertTree(QStringLiteral("B"));
    const qint32 feed = InsertTree(QStringLiteral("_$subscription$_Feed"));
    const qint64 inA = NoteIn(a, QStringLiteral("In A"));
    const qint64 inB = NoteIn(b, QStringLiteral("In B"));
    TTreesWithNotes list(*DB);
    list.Load();
    QList<qint64> announced;
    const TListenerHandle deleteHook4 = list.OnDelete.Connect([&](TVexaItem& item) { announced << item.idItem(); });

    // Inside a caller's transaction that is rolled back nothing changes.
    TWriteTransaction tr(*DB);
    // The last argument says that the caller's transaction is used, so the deletion does not
    // commit and the rollback below can undo it.
    list.DeleteItems(QStringLiteral("%1,%2").arg(a).arg(b), true, true);
    tr.Rollback();
    EXPECT_EQ(TreeRows(a), 1);
    EXPECT_EQ(NoteStatus(inA), 0);

    // A fresh list reads the rows as they are after the rollback, so the test does not lean on
    // what the first list still holds.
    TTreesWithNotes again(*DB);
    again.Load();
    announced.clear();
    const TListenerHandle deleteHook5 = again.OnDelete.Connect([&](TVexaItem& item) {
        if (item.ItemType() == itNoteTree) announced << item.idItem();
    });
    // Walked backwards: b is deleted, 12345 does not exist, feed is read-only, a is deleted. One
    // id that is skipped does not stop the others.
    again.DeleteItems(QStringLiteral("%1,%2,12345,%3").arg(a).arg(feed).arg(b), true, false);
    // From the last id to the first; missing and read-only ones are skipped.
    EXPECT_EQ(announced, (QList<qint64>{b, a}));
    // The notes of both containers are fetched by one call, and it names only the containers that
    // are really deleted.
    ASSERT_EQ(again.Asked.size(), 1);
    EXPECT_EQ(again.Asked[0], (QList<qint32>{b, a}));
    EXPECT_EQ(TreeRows(a), 0);
    EXPECT_EQ(TreeRows(b), 0);
    EXPECT_EQ(TreeRows(feed), 1);
    EXPECT_EQ(NoteStatus(inA), 1);
    // Although fetched together, each note gets the name of its own container as its path.
    EXPECT_EQ(NotePath(inB), QStringLiteral("B"));
    EXPECT_EQ(again.FindItem(a), nullptr);
    EXPECT_NE(again.FindItem(feed), nullptr);
    EXPECT_NE(again.FindItem(Tree), nullptr);

    // The note trees' own list of the notes inside takes them to the trash.
    const qint32 c = InsertTree(QStringLiteral("C"));
    const qint64 inC = NoteIn(c, QStringLiteral("In C"));
    // The plain class is used here, so its own NewItemsInside runs instead of the override above.
    TNoteTreeInfoList plain(*DB);
    plain.Load();
    plain.DeleteItems(QString::number(c), true, false);
    EXPECT_EQ(TreeRows(c), 0);
    EXPECT_EQ(NoteStatus(inC), 1);
}

TEST_F(TreeInfoDBTest, aNameOverItsColumnIsTheDatabasesErrorAndTheContainerStaysDirty) {
    TNoteTreeInfoList list(*DB);
    list.Load();
    TTreeInfo* work = list.Get(0);
    TTreeInfo* fresh = list.AddNew();
    work->SetName(QStringLiteral("Renamed"));
    // 101 characters are more than the column takes. The container comes after the loaded one in
    // the list, so the rename of "Work" has already been written when this insert fails.
    fresh->SetName(QString(101, QChar(u'n')));
    try {
        list.Store(false);
        FAIL() << "an over-long name was stored";
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("string right truncation"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_TRUE(fresh->Modified());
    EXPECT_TRUE(fresh->UserDataModified());
    // The first container's write went back with the refused one: it is
    // still to be stored.
    EXPECT_EQ(StoredName(Tree), QStringLiteral("Work"));
    // The dirty flag has to follow the transaction, not the single write. If it were cleared as
    // soon as the row was written, the rename would be lost after the rollback.
    EXPECT_TRUE(work->Modified());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NoteTrees")), 1);

    // The subscription mark counts against the column.
    fresh->SetName(QString(90, QChar(u'n')));
    fresh->SetSubs(true);
    EXPECT_THROW(fresh->Store(false), EIBInterBaseError);
    EXPECT_TRUE(fresh->Modified());
    // Without the mark the same name fits, and the next Store writes both containers, including
    // the rename held back earlier.
    fresh->SetSubs(false);
    list.Store(false);
    EXPECT_FALSE(fresh->Modified());
    EXPECT_EQ(StoredName(qint32(fresh->idItem())), QString(90, QChar(u'n')));
    EXPECT_EQ(StoredName(Tree), QStringLiteral("Renamed"));
}

TEST_F(TreeInfoDBTest, anotherUsersContainerIsRefusedByTheDatabaseAndStaysAsItWas) {
    // Read mask -1 lets the second login load the container; write mask 1 has only the lowest bit
    // set, which does not let that login write.
    const qint32 owners = InsertTree(QStringLiteral("Owner's"), 1, -1, 1);
    ConnectSecondLogin();
    // The list works on the second login's connection, while StoredName and TreeRows read through
    // the owner's.
    TNoteTreeInfoList list(*User);
    list.Load(QString::number(owners));
    ASSERT_EQ(list.Count(), 1);
    TTreeInfo* tree = list.Get(0);
    tree->SetName(QStringLiteral("Mine now"));
    try {
        tree->Store(false);
        FAIL() << "the write was not refused";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No rights to perform operation"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(tree->Modified());
    EXPECT_FALSE(User->InTransaction(1));
    // A refusal by the database is thrown, whereas deleting a subscription container passes
    // silently. The container stays in the list because its row is still there.
    EXPECT_THROW(list.DeleteItem(owners, false, false), EIBError);
    EXPECT_NE(list.FindItem(owners), nullptr);
    EXPECT_EQ(StoredName(owners), QStringLiteral("Owner's"));
    EXPECT_EQ(TreeRows(owners), 1);
    // The user's own row is the user's to write.
    tree->SetModified(false);
    tree->SetSelectedItem(77);
    tree->Store(false);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NoteTreeUserData where idNoteTree=%1").arg(owners)), 1);
}

TEST_F(TreeInfoDBTest, aWritableNoteTreeIsFoundOrMade) {
    // Account 5 starts with subscription containers only. They are read-only and must not be taken
    // for a writable one.
    InsertTree(QStringLiteral("_$subscription$_Feed"), 5);
    InsertTree(QStringLiteral("_$subscription$_News"), 5);
    EXPECT_EQ(GetWritableNoteTree(*DB, 1, false, false), Tree);
    // Account 0 finds the existing container although that belongs to account 1, and the wish to
    // create changes nothing when one is found.
    EXPECT_EQ(GetWritableNoteTree(*DB, 0, false, true), Tree);
    // Without leave to create, 0 means that there is none.
    EXPECT_EQ(GetWritableNoteTree(*DB, 5, false, false), 0);
    const qint32 made = GetWritableNoteTree(*DB, 5, false, true);
    ASSERT_NE(made, 0);
    EXPECT_EQ(ItemTypeOfID(made), itNoteTree);
    EXPECT_EQ(Int(QStringLiteral("select idAccount from NoteTrees where idNoteTree=%1").arg(made)), 5);
    EXPECT_EQ(StoredName(made), QStringLiteral("List 1"));
    // The second call finds the container made by the first, so repeated calls do not pile up new
    // ones.
    EXPECT_EQ(GetWritableNoteTree(*DB, 5, false, true), made);
}

} // namespace
