// The item list on the test kind: loading, the identifier index, deleting
// and trashing trees, versions, tags over a selection, sorting, streams.
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

using vexatest::ItemDBTest;

class VexaItemListTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        ClearActionLogForTesting();
    }
    // The "Delete" lines of the recent actions, in order.
    static QStringList DeleteLines() {
        QStringList lines;
        for (const QString& line : ActionLogText().split(u'\n'))
            if (const qsizetype at = line.indexOf(QLatin1String("Delete ")); at >= 0) lines << line.mid(at).trimmed();
        return lines;
    }
};

TEST_F(VexaItemListTest, loadAllReadsTheSelectionAndSkipsPrivateRowsWhenAsked) {
    const qint64 a = InsertNote(QStringLiteral("a"));
    const qint64 b = InsertNote(QStringLiteral("b"), 0, 0);
    InsertNote(QStringLiteral("trashed"), 0, -1, -1, 1);
    auto list = Notes();
    EXPECT_EQ(list->LoadAllSQL(), QStringLiteral("select %1 from NoteFullView where Status=0").arg(list->FLoadFields));
    list->LoadAll();
    EXPECT_EQ(list->Count(), 2);
    ASSERT_NE(list->FindItem(a), nullptr);
    EXPECT_EQ(list->FindItem(a)->Subject(), QStringLiteral("a"));
    EXPECT_FALSE(list->FindItem(a)->Modified());
    EXPECT_TRUE(list->FindItem(a)->IsStoredKnown());
    list->SetLoadPrivate(false);
    list->LoadAll();
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->FindItem(b), nullptr);

    auto trash = Notes(true);
    trash->LoadAll();
    EXPECT_EQ(trash->Count(), 1);
    EXPECT_EQ(trash->Note(0)->Subject(), QStringLiteral("trashed"));
}

TEST_F(VexaItemListTest, theIndexFollowsAddsRemovesAndNewIdentifiers) {
    auto list = Notes();
    EXPECT_EQ(list->FindItem(qint64(1)), nullptr); // empty list
    EXPECT_EQ(list->GetID(), QString());
    TTestNote* a = list->New();
    TTestNote* b = list->New();
    a->SetTitle(QStringLiteral("A"));
    EXPECT_EQ(list->FindItem(b->idItem()), b); // builds the index
    TTestNote* c = list->New();
    EXPECT_EQ(list->FindItem(c->idItem()), c); // added after the build
    const qint64 old = a->idItem();
    const qint64 fresh = NewItemID(itNote);
    a->SetidItem(fresh);
    EXPECT_EQ(list->FindItem(fresh), a);
    EXPECT_EQ(list->FindItem(old), nullptr);
    EXPECT_FALSE(a->IsStoredKnown());
    list->Delete(list->IndexOf(b));
    EXPECT_EQ(list->FindItem(c->idItem()), c);
    EXPECT_EQ(list->GetID(), QStringLiteral("%1,%2").arg(fresh).arg(c->idItem()));
    EXPECT_EQ(list->FindItem(QStringLiteral("A")), a);
    EXPECT_EQ(list->FindItem(QStringLiteral("a")), nullptr); // subjects compare exactly

    // A copy under the same id, renumbered later, leaves the original found.
    TTestNote* copy = list->New();
    copy->SetidItem(c->idItem());
    EXPECT_EQ(list->FindItem(c->idItem()), copy) << "the later entry wins while both share the id";
    const qint64 copyID = NewItemID(itNote);
    copy->SetidItem(copyID);
    EXPECT_EQ(list->FindItem(copyID), copy);
    EXPECT_EQ(list->FindItem(c->idItem()), c);
    list->Delete(list->IndexOf(copy));
    EXPECT_EQ(list->FindItem(copyID), nullptr);
    EXPECT_EQ(list->FindItem(c->idItem()), c);

    // 0 and -1 are never found, not even when an item carries them.
    c->SetidItem(0);
    EXPECT_EQ(list->FindItem(qint64(0)), nullptr);
    EXPECT_EQ(list->FindItem(qint64(-1)), nullptr);
    EXPECT_EQ(list->IndexOfItem(qint64(0)), 1);

    int cleared = 0;
    const TListenerHandle clearHook1 = list->OnClear.Connect([&](TVexaItemList&) { ++cleared; });
    list->Clear();
    list->Clear();
    EXPECT_EQ(cleared, 1); // only a list with items announces it
    EXPECT_EQ(list->FindItem(fresh), nullptr);
}

TEST_F(VexaItemListTest, deletingASetOfItemsKeepsTheRestInOrderWithItsIndexAndParents) {
    const qint64 root = InsertNote(QStringLiteral("Root"));
    const qint64 child = InsertNote(QStringLiteral("Child"), root);
    const qint64 other = InsertNote(QStringLiteral("Other"));
    const qint64 last = InsertNote(QStringLiteral("Last"));
    auto list = Notes();
    list->LoadAll();
    ASSERT_EQ(list->Count(), 4);
    EXPECT_FALSE(list->HasIDIndex());
    TVexaItem* childItem = list->FindItem(child);
    EXPECT_TRUE(list->HasIDIndex());
    ASSERT_EQ(childItem->GetParent(), list->FindItem(root));
    auto stranger = Notes();
    TTestNote* foreign = stranger->New();
    const QSet<const TVexaItem*> none;
    EXPECT_EQ(list->Delete(none), 0);
    EXPECT_EQ(list->Delete(QSet<const TVexaItem*>{foreign}), 0);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Delete(QSet<const TVexaItem*>{list->FindItem(root), list->FindItem(other), foreign}), 2);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetID(), QStringLiteral("%1,%2").arg(child).arg(last));
    EXPECT_EQ(list->FindItem(root), nullptr);
    EXPECT_EQ(list->FindItem(other), nullptr);
    EXPECT_EQ(list->FindItem(last), list->Get(1));
    // The child no longer points at the freed parent.
    EXPECT_EQ(childItem->GetParent(), nullptr);
    EXPECT_EQ(stranger->Count(), 1);
    list->LoadAll();
    EXPECT_FALSE(list->HasIDIndex());
}

TEST_F(VexaItemListTest, aNoteWithTwoChildrenGoesToTheTrashChildrenFirst) {
    const qint64 root = InsertNote(QStringLiteral("Root"));
    const qint64 first = InsertNote(QStringLiteral("First"), root);
    const qint64 second = InsertNote(QStringLiteral("Second"), root);
    auto list = Notes();
    list->LoadAll();
    QList<qint64> order;
    const TListenerHandle deleteHook2 = list->OnDelete.Connect([&](TVexaItem& item) { order << item.idItem(); });
    list->DeleteItem(root, true, false);
    EXPECT_EQ(list->Count(), 0);
    // The note is announced, then its children from the end of the list go
    // to the trash before its own row.
    EXPECT_EQ(order, (QList<qint64>{root, second, first}));
    for (const qint64 id : {root, first, second}) {
        EXPECT_EQ(Status(id), 1);
        EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Path from NOTES where IDNOTE=:P0"), id),
                  QStringLiteral("Work"));
        EXPECT_NE(DB->ReadFieldAsDateTime(QStringLiteral("select Deleted from NOTES where IDNOTE=:P0"), id).Value(),
                  0.0);
    }
    // Repeated lines are counted in one entry of the recent actions.
    const QStringList lines = DeleteLines();
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QLatin1String("Delete 2 1"))) << line.toStdString();
}

TEST_F(VexaItemListTest, withTheTrashOffOnlyTheNoteRowIsDeleted) {
    Settings::Trash::Enabled = false;
    const qint64 root = InsertNote(QStringLiteral("Root"));
    InsertNote(QStringLiteral("Child"), root);
    auto list = Notes();
    list->LoadAll();
    int announced = 0;
    const TListenerHandle deleteHook3 = list->OnDelete.Connect([&](TVexaItem&) { ++announced; });
    list->DeleteItem(root, true, false);
    EXPECT_EQ(announced, 1); // children are left to the database rules
    EXPECT_FALSE(ItemExists(*DB, root));
    const QStringList lines = DeleteLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("Delete 2 0"))) << lines.first().toStdString();
    EXPECT_EQ(list->Count(), 1); // the child is still loaded
}

TEST_F(VexaItemListTest, aReadOnlyChildStaysWhenItsParentGoesToTheTrash) {
    const qint64 root = InsertNote(QStringLiteral("Root"));
    const qint64 kept = InsertNote(QStringLiteral("Kept"), root, -1, 0);
    const qint64 gone = InsertNote(QStringLiteral("Gone"), root);
    auto list = Notes();
    list->LoadAll();
    list->DeleteItem(root, true, false);
    EXPECT_EQ(Status(gone), 1);
    EXPECT_EQ(Status(kept), 0);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Get(0)->idItem(), kept);
}

TEST_F(VexaItemListTest, damagedRowsLoadAndLoopedParentsEnd) {
    const qint64 a = InsertNote(QStringLiteral("a"));
    const qint64 b = InsertNote(QStringLiteral("b"));
    const qint64 blank = InsertNote(QStringLiteral("blank"));
    Exec(QStringLiteral("update NOTES set TITLE=null, TAGS=null, CREATED=null where IDNOTE=%1").arg(blank));
    auto list = Notes();
    list->LoadAll();
    ASSERT_EQ(list->Count(), 3);
    TTestNote* empty = static_cast<TTestNote*>(list->FindItem(blank));
    EXPECT_EQ(empty->Subject(), QString());
    EXPECT_EQ(empty->TagsRaw(), QString());
    EXPECT_EQ(empty->GetTagsHTML(), QString());
    // A parent id that names no loaded item, not even one of this kind.
    empty->ForceParent(qint64(200) << 56);
    EXPECT_EQ(empty->GetLevel(), 0);
    EXPECT_EQ(empty->GetPath(), QString());

    auto* na = static_cast<TTestNote*>(list->FindItem(a));
    auto* nb = static_cast<TTestNote*>(list->FindItem(b));
    na->ForceParent(b);
    nb->ForceParent(a);
    list->RemoveChildren(NewItemID(itNote)); // nothing below an unknown id
    EXPECT_EQ(list->Count(), 3);
    list->SortByLevel(false); // ends, the loop broken by the level
    na->ForceParent(b);
    nb->ForceParent(a);
    list->DeleteItem(a, true, false);
    EXPECT_EQ(Status(a), 1);
    EXPECT_EQ(Status(b), 1);
    EXPECT_EQ(list->Count(), 1);
}

TEST_F(VexaItemListTest, removeChildrenEndsOnLoopedParents) {
    auto list = Notes();
    TTestNote* a = list->New();
    TTestNote* b = list->New();
    a->ForceParent(b->idItem());
    b->ForceParent(a->idItem());
    list->RemoveChildren(a->idItem());
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(VexaItemListTest, removeChildrenFreesTheSubtreeWithoutTheDatabase) {
    auto list = Notes();
    TTestNote* root = list->New();
    TTestNote* a = list->New();
    a->SetidParent(root->idItem());
    TTestNote* aa = list->New();
    aa->SetidParent(a->idItem());
    TTestNote* other = list->New();
    const qint64 otherID = other->idItem();
    list->RemoveChildren(root->idItem());
    EXPECT_EQ(list->GetID(), QStringLiteral("%1,%2").arg(root->idItem()).arg(otherID));
}

TEST_F(VexaItemListTest, aVersionLoadsAsAReadOnlyItem) {
    const qint64 id = InsertNote(QStringLiteral("v1"));
    Exec(QStringLiteral("update NOTEEDITVIEW set TITLE='v2' where IDNOTE=%1").arg(id));
    const qint64 version =
        DB->ReadFieldAsInt64(QStringLiteral("select max(idHistory) from HistNoteView where idNote=:P0"), id);
    ASSERT_GT(version, 0);
    auto list = Notes();
    list->LoadHistory(qint32(version));
    ASSERT_EQ(list->Count(), 1);
    TTestNote* old = list->Note(0);
    EXPECT_TRUE(old->History());
    EXPECT_TRUE(old->GetReadOnly());
    old->SetTitle(QStringLiteral("changed"));
    old->SetStatus(isPrivate);
    old->SetTags(QStringLiteral("x"));
    EXPECT_FALSE(old->Modified());
    EXPECT_NE(old->Subject(), QStringLiteral("changed"));

    list->LoadHistory(-5); // no such version
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(VexaItemListTest, tagsOverASelectionSkipReadOnlyItems) {
    auto list = Notes();
    TTestNote* a = list->New();
    TTestNote* b = list->New();
    TTestNote* locked = list->New();
    locked->SetStatusReadOnly(true);
    list->AddTag(QStringLiteral("all"));
    EXPECT_TRUE(a->HasTag(QStringLiteral("all")));
    EXPECT_TRUE(b->HasTag(QStringLiteral("all")));
    EXPECT_FALSE(locked->HasTag(QStringLiteral("all")));
    list->SetTags(QStringLiteral("only"), QString::number(b->idItem()));
    EXPECT_EQ(b->TagsRaw(), QStringLiteral("only"));
    EXPECT_EQ(a->TagsRaw(), QStringLiteral("all"));
    list->RemoveTag(QStringLiteral("ALL"));
    EXPECT_EQ(a->TagsRaw(), QString());
}

TEST_F(VexaItemListTest, sortByLevelOrdersLevelsThenIndex) {
    auto list = Notes();
    TTestNote* child = list->New();
    TTestNote* root = list->New();
    child->SetidParent(root->idItem());
    root->SetIndex(5);
    child->SetIndex(0);
    list->SortByLevel(false);
    EXPECT_EQ(list->Get(0), root);
    list->SortByLevel(true);
    EXPECT_EQ(list->Get(0), child);
}

TEST_F(VexaItemListTest, fullTextAndStream) {
    auto list = Notes();
    list->New()->SetTitle(QStringLiteral("one"));
    EXPECT_EQ(list->GetFullText(), QStringLiteral("one"));
    list->New()->SetTitle(QStringLiteral("two"));
    EXPECT_EQ(list->GetFullText(), QStringLiteral("one\r\n\r\n-------------------------\r\n\r\ntwo"));
    TMemoryStream stream;
    list->StoreToStream(stream);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadInt32(), 2);
    EXPECT_THROW(list->Load(QStringLiteral("1")), EAbstractError);
}


// ---- Listener lists -------------------------------------------------------------------

TEST_F(VexaItemListTest, everyConnectedListenerHearsAStoreUntilItsHandleGoes) {
    auto list = Notes();
    QStringList heard;
    TListenerHandle first = list->OnStore.Connect([&](TVexaItem&) { heard << QStringLiteral("first"); });
    {
        const TListenerHandle second = list->OnStore.Connect([&](TVexaItem&) { heard << QStringLiteral("second"); });
        EXPECT_EQ(list->OnStore.Count(), 2);
        TTestNote* a = list->New();
        a->SetTitle(QStringLiteral("a"));
        a->Store(false);
        EXPECT_EQ(heard, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }
    // The closed window's handle took its listener along.
    heard.clear();
    TTestNote* b = list->New();
    b->SetTitle(QStringLiteral("b"));
    b->Store(false);
    EXPECT_EQ(heard, QStringList{QStringLiteral("first")});
    first.Disconnect();
    EXPECT_FALSE(first.Connected());
    EXPECT_FALSE(bool(list->OnStore));

    // A handle outliving its list does nothing when it goes.
    TListenerHandle late = list->OnDelete.Connect([&](TVexaItem&) {});
    EXPECT_TRUE(late.Connected());
    list.reset();
    EXPECT_FALSE(late.Connected());
    late.Disconnect();

    // A moved handle carries the connection; the empty one disconnects nothing.
    auto other = Notes();
    int calls = 0;
    TListenerHandle moved = other->OnCancel.Connect([&](TVexaItem&) { ++calls; });
    TListenerHandle target = std::move(moved);
    moved.Disconnect();
    TTestNote* c = other->New();
    other->OnCancel(*c);
    EXPECT_EQ(calls, 1);
    target = TListenerHandle();
    other->OnCancel(*c);
    EXPECT_EQ(calls, 1);
}

TEST_F(VexaItemListTest, listenersMayConnectAndDisconnectWhileAnEventRuns) {
    auto list = Notes();
    TTestNote* a = list->New();
    QStringList heard;
    TListenerHandle second;
    TListenerHandle added;
    const TListenerHandle first = list->OnDelete.Connect([&](TVexaItem&) {
        heard << QStringLiteral("first");
        second.Disconnect();
        if (!added.Connected()) added = list->OnDelete.Connect([&](TVexaItem&) { heard << QStringLiteral("added"); });
    });
    second = list->OnDelete.Connect([&](TVexaItem&) { heard << QStringLiteral("second"); });
    list->OnDelete(*a);
    EXPECT_EQ(heard, QStringList{QStringLiteral("first")}) << "a listener disconnected meanwhile is passed over";
    heard.clear();
    list->OnDelete(*a);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("first"), QStringLiteral("added")}));

    // A listener that lets go of its own handle while it runs.
    TListenerHandle self;
    int selfCalls = 0;
    self = list->OnTagsChange.Connect([&](TVexaItem&) {
        ++selfCalls;
        self.Disconnect();
    });
    list->OnTagsChange(*a);
    list->OnTagsChange(*a);
    EXPECT_EQ(selfCalls, 1);
}

TEST_F(VexaItemListTest, anOwnerAttachesOneListenerAndASuspensionSilencesAll) {
    auto list = Notes();
    TTestNote* a = list->New();
    int owner = 0, other = 0, replaced = 0;
    const int key = 0;
    list->OnBeforeChange.Attach(&key, [&](TVexaItem&) { ++replaced; });
    list->OnBeforeChange.Attach(&key, [&](TVexaItem&) { ++owner; });
    const TListenerHandle h = list->OnBeforeChange.Connect([&](TVexaItem&) { ++other; });
    list->OnBeforeChange(*a);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(other, 1);
    {
        TListenerList::TSuspend quiet(list->OnBeforeChange);
        TListenerList::TSuspend again(list->OnBeforeChange);
        EXPECT_FALSE(bool(list->OnBeforeChange));
        a->SetTitle(QStringLiteral("quiet"));
        list->OnBeforeChange(*a);
    }
    EXPECT_TRUE(bool(list->OnBeforeChange));
    list->OnBeforeChange(*a);
    EXPECT_EQ(owner, 2);
    EXPECT_EQ(other, 2);
    list->OnBeforeChange.Detach(&key);
    list->OnBeforeChange.Detach(nullptr); // no owner: nothing
    list->OnBeforeChange(*a);
    EXPECT_EQ(owner, 2);
    EXPECT_EQ(other, 3);
}

TEST_F(VexaItemListTest, aHelperListForwardsItsEditEventsForItsOwnLife) {
    auto main = Notes();
    QList<qint64> stored, deleted;
    const TListenerHandle s = main->OnStore.Connect([&](TVexaItem& Item) { stored << Item.idItem(); });
    const TListenerHandle d = main->OnDelete.Connect([&](TVexaItem& Item) { deleted << Item.idItem(); });
    qint64 id = 0;
    {
        auto helper = Notes();
        helper->ForwardEditEventsTo(*main);
        TTestNote* n = helper->New();
        n->SetTitle(QStringLiteral("copy"));
        n->Store(false);
        id = n->idItem();
        helper->DeleteItem(n, false, false);
        EXPECT_EQ(stored, QList<qint64>{id});
        EXPECT_EQ(deleted, QList<qint64>{id});
    }
    // A suspension on the target holds for forwarded events too.
    auto helper = Notes();
    helper->ForwardEditEventsTo(*main);
    TTestNote* n = helper->New();
    n->SetTitle(QStringLiteral("quiet"));
    {
        TListenerList::TSuspend quiet(main->OnStore);
        n->Store(false);
    }
    EXPECT_EQ(stored, QList<qint64>{id});
    main.reset();
    n->SetTitle(QStringLiteral("after"));
    n->Store(false); // the target is gone: nothing is called
    EXPECT_EQ(stored, QList<qint64>{id});
}

} // namespace

TEST_F(VexaItemListTest, aDeleteTheDatabaseRefusesEndsItsTransactionAndKeepsTheItem) {
    // Made before any statement is prepared: prepared statements keep the
    // triggers they were made with.
    Exec(QStringLiteral("create exception LIST_TEST_REFUSED 'delete refused'"));
    Exec(QStringLiteral("create trigger LIST_TEST_REFUSE for NOTES before delete as begin "
                        "if (old.TITLE = 'Kept') then exception LIST_TEST_REFUSED; end"));
    Settings::Trash::Enabled = false;
    const qint64 kept = InsertNote(QStringLiteral("Kept"));
    const qint64 other = InsertNote(QStringLiteral("Other"));
    auto list = Notes();
    list->LoadAll();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_ANY_THROW(list->DeleteItem(kept, true, false));
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_TRUE(ItemExists(*DB, kept));
    EXPECT_EQ(list->Count(), 2);
    // A set rolls back whole: the row deleted before the refused one is back.
    EXPECT_ANY_THROW(list->DeleteItems(QStringLiteral("%1,%2").arg(other).arg(kept), true, false));
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_TRUE(ItemExists(*DB, other));
    EXPECT_TRUE(ItemExists(*DB, kept));
    // ... and the list still holds both.
    EXPECT_EQ(list->Count(), 2);
    EXPECT_NE(list->FindItem(other), nullptr);
    // The database still takes a delete it allows.
    list = Notes();
    list->LoadAll();
    list->DeleteItem(other, true, false);
    EXPECT_FALSE(ItemExists(*DB, other));
    EXPECT_FALSE(DB->InTransaction(1));
}
