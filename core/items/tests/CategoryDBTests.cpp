// Categories and the live item counts of categories and containers.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

// Covers how a category keeps its kind and holiday mark inside its stored name, how a category
// list loads, repairs and stores its entries, and how the item counts follow rows in the database.
// A change is made on a list in memory, written by Store and checked through a second list or by
// direct SQL, so that the test sees the table and not the object it has just changed.
class CategoryDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The names in text 875 are separated by bars and counted from 0, so category 2 is
        // Business. Text 899 is the name that stands for no category.
        SetLangTexts({{179, QStringLiteral("Me")}, {875, QStringLiteral("Zero|Important|Business|Personal")},
                      {899, QStringLiteral("(none)")}});
    }
};

TEST(CategoryNames, prefixesAndKinds) {
    TCategory c;
    c.SetidCategory(120);
    c.SetName(QStringLiteral("School"));
    c.SetIsHoliday(true);
    c.SetCategoryType(ctSubscriptionCat);
    // The holiday prefix comes first, then that of the kind, then the name itself.
    EXPECT_EQ(c.StoredName(), QStringLiteral("_$H$__$subscription$_School"));
    EXPECT_TRUE(c.GetReadOnly());
    c.SetCategoryType(ctGoogleShared);
    EXPECT_EQ(c.StoredName(), QStringLiteral("_$H$__$googleshared$_School"));
    EXPECT_EQ(CategoryTypeOfName(QStringLiteral("_$subscription$_x")), ctSubscriptionCat);
    EXPECT_EQ(CategoryTypeOfName(QStringLiteral("_$googleshared$_x")), ctGoogleShared);
    // The kind is read from the very start of the name only, so a leading holiday prefix hides the
    // kind prefix behind it.
    EXPECT_EQ(CategoryTypeOfName(QStringLiteral("_$H$__$subscription$_x")), ctCategory);
    // Identifier 0 means no category: the type reads as ctCategory although ctGoogleShared was set
    // above.
    c.SetidCategory(0);
    EXPECT_EQ(c.Color(), CategoryNoColor);
    EXPECT_EQ(c.Type(), ctCategory);
}

TEST_F(CategoryDBTest, aNewDatabaseLoadsElevenWithTheirLanguageNames) {
    TCategoryList list(*DB);
    list.Load();
    ASSERT_EQ(list.Count(), 11);
    TCategory* business = list.FindCategory(2);
    ASSERT_NE(business, nullptr);
    EXPECT_EQ(business->GetName(), QStringLiteral("Business"));
    // Setting the value a category already has must not mark it as changed.
    business->SetName(QStringLiteral("Business"));
    EXPECT_FALSE(business->Modified());
    // The true asks for a missing name to be added. The text for no category and an empty name
    // must both give 0 without adding anything, which the unchanged count of 11 confirms.
    EXPECT_EQ(list.FindCategory(QStringLiteral("(none)"), true), 0);
    EXPECT_EQ(list.FindCategory(QString(), true), 0);
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(list.FindCategory(QStringLiteral("Business"), true), 2);
}

TEST_F(CategoryDBTest, equalPositionsAreRepairedFromTheThirdOn) {
    Exec(QStringLiteral("delete from Categories"));
    for (int id : {1, 2, 3, 4})
        Exec(QStringLiteral("insert into Categories (idCategory, LastChanged, Name, Color, CategoryIndex) values "
                            "(%1, current_timestamp, 'c%1', 0, 0)")
                 .arg(id));
    TCategoryList list(*DB);
    list.Load();
    ASSERT_EQ(list.Count(), 4);
    // All four rows are stored with position 0. The first two keep it, the third becomes 1 and the
    // fourth 2; only those two count as modified and would be written by a Store.
    const int expected[] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.Get(i)->Index(), expected[i]) << i;
        EXPECT_EQ(list.Get(i)->Modified(), i >= 2) << i;
    }
}

TEST_F(CategoryDBTest, aHolidaySubscriptionCategoryRoundTrips) {
    TCategoryList list(*DB);
    list.Load();
    TCategory* c = list.AddNew();
    // Eleven categories are loaded, so the new one takes position 11. In a list that was never
    // loaded, AddNew gives -1 instead, as the end of this test shows.
    EXPECT_EQ(c->Index(), 11);
    c->SetName(QStringLiteral("Holidays"));
    c->SetIsHoliday(true);
    c->SetCategoryType(ctSubscriptionCat);
    list.Store(false);
    TCategoryList all(*DB);
    all.Load();
    TCategory* r = all.FindCategory(c->idCategory());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetName(), QStringLiteral("Holidays"));
    EXPECT_TRUE(r->IsHoliday());
    EXPECT_EQ(r->Type(), ctSubscriptionCat);
    // The kind filter sees the holiday prefix first: an ordinary category.
    TCategoryList ordinary(*DB);
    ordinary.Load(CategoryTypeBit(ctCategory));
    EXPECT_NE(ordinary.FindCategory(c->idCategory()), nullptr);
    TCategoryList empty(*DB);
    TCategory* first = empty.AddNew();
    EXPECT_EQ(first->Index(), -1);
    EXPECT_FALSE(first->Modified());
}

TEST_F(CategoryDBTest, aNameWhosePrefixesPassTheColumnIsRefusedAndTheListRolledBack) {
    TCategoryList list(*DB);
    list.Load();
    // The stored form is kept for the comparison at the end, since it is what the column holds.
    const QString first = list.Get(0)->StoredName();
    list.Get(0)->SetName(QStringLiteral("Changed first"));
    // 50 characters fit the column alone; the holiday and subscription
    // prefixes take the stored name past 60.
    list.Get(1)->SetName(QString(50, QChar(u'n')));
    list.Get(1)->SetIsHoliday(true);
    list.Get(1)->SetCategoryType(ctSubscriptionCat);
    // The prefixes have 5 and 16 characters, so the stored name comes to 5 + 16 + 50 = 71. After
    // the failure no transaction may stay open, and the category must still count as modified so
    // that its change is not lost to a later Store.
    EXPECT_THROW(list.Store(false), EIBInterBaseError);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_TRUE(list.Get(1)->Modified());
    // The first category's write went back with the refused one.
    TCategoryList again(*DB);
    again.Load();
    EXPECT_EQ(again.Get(0)->StoredName(), first);
}

TEST_F(CategoryDBTest, withoutTheEditRightStoreAddAndDeleteDoNothing) {
    ConnectSecondLogin();
    // The steps below prove nothing for a login that may edit categories, hence the hard stop.
    ASSERT_TRUE(User->CategoryReadOnly());
    TCategoryList list(*User);
    list.Load();
    list.Get(0)->SetName(QStringLiteral("Renamed"));
    list.Store(false);
    // The name is changed in the second login's list only. The table is read through the first
    // connection and must not show it, although Store raised no error.
    EXPECT_NE(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from Categories where idCategory=:P0"),
                                        list.Get(0)->idCategory()),
              QStringLiteral("Renamed"));
    // Adding by name answers 0, as for no category, and adding an object leaves the list as it
    // was.
    EXPECT_EQ(list.FindCategory(QStringLiteral("New one"), true), 0);
    TCategory other;
    other.SetidCategory(500);
    list.AddCategory(other);
    EXPECT_EQ(list.FindCategory(500), nullptr);
    list.DeleteCategory(1, false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Categories")), 11);
}

TEST_F(CategoryDBTest, countsOfRowsInsertedBySQL) {
    // These rows go in by SQL, past the item classes, so the counts have to come from the tables.
    // Of the three notes the trashed one is left out, which gives 2.
    InsertNote(QStringLiteral("a"));
    InsertNote(QStringLiteral("b"));
    InsertNote(QStringLiteral("trashed"), 0, -1, -1, 1);
    EXPECT_EQ(CountTreeNotes(*DB, Tree), 2);
    EXPECT_EQ(CountAccountNotes(*DB, 1), 2);
    EXPECT_EQ(CountAccountNotes(*DB, 2), 0);
    TContactList contacts(*DB);
    contacts.AddNew()->SetFieldByID(1, QStringLiteral("Ann"));
    contacts.AddNew()->SetFieldByID(1, QStringLiteral("Bo"));
    contacts.Get(0)->Store(false);
    contacts.Get(1)->Store(false);
    EXPECT_EQ(CountContacts(*DB, 1, false), 2);
    EXPECT_EQ(CountContacts(*DB, 1, true), 0);
    const qint64 group = NewItemID(itContGroup);
    // Membership is a row in Assignees with the group's identifier as idTask. The group itself is
    // not stored here, so the count of 1 rests on that row.
    Exec(QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(group).arg(contacts.Get(0)->idItem()));
    EXPECT_EQ(CountGroupContacts(*DB, group), 1);
    // With no matching rows the counts must come back as 0.
    EXPECT_EQ(CountPassEntries(*DB, 0), 0);
    EXPECT_EQ(CountCategoryEvents(*DB, 2), 0);
    EXPECT_EQ(CountListToDos(*DB, 1), 0);
    EXPECT_EQ(CountAccountToDos(*DB, 1), 0);
    EXPECT_EQ(CategoryItemCount(*DB, 2), 0);
}

} // namespace
