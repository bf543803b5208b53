#pragma once
// The store, delete and trash contract as a typed suite: every kind's tests
// instantiate it with traits of their kind.
//
// Traits provide:
//   using TList = ...;                                   the kind's list
//   static void Prepare(TDB& db);                        containers the kind needs
//   static std::unique_ptr<TList> MakeList(TDB& db, bool Trash);
//   static TVexaItem* NewItem(TList& list);             a new item of the list
//   static void ChangeShared(TVexaItem& item, const QString& text);  a shared column
//   static QString StoredText(TDB& db, qint64 id);       that column as stored
//   static void ChangeUserData(TVexaItem& item);         a per-user column
//   static int UserRows(TDB& db, qint64 id);             the user's per-user rows
//   static constexpr bool HasTrash;                      deletions may go to the trash
//   static constexpr bool NoUserRow;                     (optional) the kind keeps no per-user row

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/ItemOperations.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"

#include <gtest/gtest.h>

namespace vexatest {

template <class Traits> class ItemStoreSuite : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        Settings::Trash::Enabled = true;
        Traits::Prepare(*DB);
    }
    void TearDown() override {
        Settings::Trash::Enabled.Reset();
        SchemaTest::TearDown();
    }
    // A stored item of a fresh list, with its list.
    std::pair<std::unique_ptr<typename Traits::TList>, TVexaItem*> StoredItem(const QString& text) {
        auto list = Traits::MakeList(*DB, false);
        TVexaItem* item = Traits::NewItem(*list);
        Traits::ChangeShared(*item, text);
        item->Store(false);
        return {std::move(list), item};
    }
    qint64 RowStatus(TItemType kind, qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select Status from %1 where %2=:P0")
                                        .arg(ItemTypeEditView(kind), ItemTypeIDColumn(kind)),
                                    id);
    }
};

TYPED_TEST_SUITE_P(ItemStoreSuite);

TYPED_TEST_P(ItemStoreSuite, aNewItemIsInsertedOnceThenUpdated) {
    auto list = TypeParam::MakeList(*this->DB, false);
    TVexaItem* item = TypeParam::NewItem(*list);
    EXPECT_TRUE(item->Modified());
    EXPECT_FALSE(item->GetIsStored());
    TypeParam::ChangeShared(*item, QStringLiteral("first"));
    item->Store(false);
    EXPECT_FALSE(item->Modified());
    EXPECT_TRUE(item->GetIsStored());
    EXPECT_EQ(TypeParam::StoredText(*this->DB, item->idItem()), QStringLiteral("first"));

    TypeParam::ChangeShared(*item, QStringLiteral("second"));
    EXPECT_TRUE(item->Modified());
    item->Store(false);
    EXPECT_EQ(TypeParam::StoredText(*this->DB, item->idItem()), QStringLiteral("second"));
    const TItemType kind = list->ItemType();
    EXPECT_EQ(this->DB->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=:P0")
                                               .arg(ItemTypeEditView(kind), ItemTypeIDColumn(kind)),
                                           item->idItem()),
              1);
}

TYPED_TEST_P(ItemStoreSuite, nothingIsWrittenForACleanItem) {
    auto [list, item] = this->StoredItem(QStringLiteral("clean"));
    this->Exec(QStringLiteral("update %1 set LastChanged='1.1.2001' where %2=%3")
                   .arg(ItemTypeEditView(list->ItemType()), ItemTypeIDColumn(list->ItemType()))
                   .arg(item->idItem()));
    item->Store(false);
    EXPECT_EQ(this->DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from %1 where %2=:P0")
                                                .arg(ItemTypeEditView(list->ItemType()),
                                                     ItemTypeIDColumn(list->ItemType())),
                                            item->idItem())
                  .Value(),
              TDateTime::EncodeDate(2001, 1, 1).Value());
}

TYPED_TEST_P(ItemStoreSuite, theUserRowIsUpdatedElseInserted) {
    auto [list, item] = this->StoredItem(QStringLiteral("per user"));
    if constexpr (requires { TypeParam::NoUserRow; }) {
        // A kind without per-user rows: the change is taken, nothing is written.
        TypeParam::ChangeUserData(*item);
        EXPECT_TRUE(item->UserDataModified());
        item->Store(false);
        EXPECT_FALSE(item->UserDataModified());
        EXPECT_FALSE(item->Modified());
        EXPECT_EQ(TypeParam::UserRows(*this->DB, item->idItem()), 0);
        return;
    }
    const int before = TypeParam::UserRows(*this->DB, item->idItem());
    TypeParam::ChangeUserData(*item);
    EXPECT_TRUE(item->UserDataModified());
    EXPECT_FALSE(item->Modified());
    item->Store(false);
    EXPECT_FALSE(item->UserDataModified());
    EXPECT_EQ(TypeParam::UserRows(*this->DB, item->idItem()), 1);
    TypeParam::ChangeUserData(*item);
    item->Store(false);
    EXPECT_EQ(TypeParam::UserRows(*this->DB, item->idItem()), 1);
    EXPECT_LE(before, 1);
}

TYPED_TEST_P(ItemStoreSuite, anAICallRecordsTheCreatedIdentifier) {
    auto list = TypeParam::MakeList(*this->DB, false);
    TVexaItem* item = TypeParam::NewItem(*list);
    TypeParam::ChangeShared(*item, QStringLiteral("by the assistant"));
    TWriteTransaction tr(*this->DB);
    this->DB->AIBeginCall();
    // The call owns the transactions: a store of its own is refused and leaves the item dirty.
    EXPECT_THROW(item->Store(false), EAICallTransaction);
    EXPECT_TRUE(item->Modified());
    EXPECT_FALSE(item->IsStoredKnown());
    item->Store(true);
    this->DB->AIEndCall();
    tr.Commit();
    const std::vector<qint64> created = this->DB->AICreatedIDs();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front(), item->idItem());
    EXPECT_TRUE(ItemExists(*this->DB, item->idItem()));
}

TYPED_TEST_P(ItemStoreSuite, deletingToTheTrashMarksTheRowAndFreesTheItem) {
    auto [list, item] = this->StoredItem(QStringLiteral("to the trash"));
    const qint64 id = item->idItem();
    const TItemType kind = list->ItemType();
    list->DeleteItem(id, true, false);
    EXPECT_EQ(list->FindItem(id), nullptr);
    EXPECT_EQ(list->Count(), 0);
    if constexpr (TypeParam::HasTrash) {
        EXPECT_EQ(this->RowStatus(kind, id), 1);
        EXPECT_TRUE(IsItemDeleted(*this->DB, id));
        RestoreItemsByIDs(*this->DB, QString::number(id), kind, false);
        EXPECT_EQ(this->RowStatus(kind, id), 0);
    } else {
        EXPECT_FALSE(ItemExists(*this->DB, id));
    }
}

TYPED_TEST_P(ItemStoreSuite, withTheTrashOffTheRowIsDeleted) {
    Settings::Trash::Enabled = false;
    auto [list, item] = this->StoredItem(QStringLiteral("gone"));
    const qint64 id = item->idItem();
    list->DeleteItem(item, true, false);
    EXPECT_FALSE(this->DB->ReadFieldAsInt64(QStringLiteral("select count(*) from %1 where %2=:P0")
                                                .arg(ItemTypeEditView(list->ItemType()),
                                                     ItemTypeIDColumn(list->ItemType())),
                                            id) > 0);
    EXPECT_EQ(list->Count(), 0);
}

TYPED_TEST_P(ItemStoreSuite, deleteItemsSkipsIdentifiersNotLoaded) {
    auto [list, item] = this->StoredItem(QStringLiteral("loaded"));
    auto other = TypeParam::MakeList(*this->DB, false);
    TVexaItem* stranger = TypeParam::NewItem(*other);
    TypeParam::ChangeShared(*stranger, QStringLiteral("not loaded"));
    stranger->Store(false);
    list->DeleteItems(QStringLiteral("%1,%2").arg(stranger->idItem()).arg(item->idItem()), false, false);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(ItemExists(*this->DB, item->idItem()));
    EXPECT_TRUE(ItemExists(*this->DB, stranger->idItem()));
    list->DeleteItems(QString(), true, false); // nothing at all
}

TYPED_TEST_P(ItemStoreSuite, aReadOnlyItemIsNotDeleted) {
    auto [list, item] = this->StoredItem(QStringLiteral("kept"));
    item->SetStatusReadOnly(true);
    item->Store(false);
    ASSERT_TRUE(item->GetReadOnly()); // a local database: write mask 0 is read-only
    list->DeleteItem(item, true, false);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(ItemExists(*this->DB, item->idItem()));
}

REGISTER_TYPED_TEST_SUITE_P(ItemStoreSuite, aNewItemIsInsertedOnceThenUpdated, nothingIsWrittenForACleanItem,
                            theUserRowIsUpdatedElseInserted, anAICallRecordsTheCreatedIdentifier,
                            deletingToTheTrashMarksTheRowAndFreesTheItem, withTheTrashOffTheRowIsDeleted,
                            deleteItemsSkipsIdentifiersNotLoaded, aReadOnlyItemIsNotDeleted);

} // namespace vexatest
