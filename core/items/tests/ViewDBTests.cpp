// Saved views on the program database: a container's own columns beside
// the module's, the default layout stored under a real container, deleting
// a default column, sort fields of other versions and the group tree view.
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/View.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

// The contacts' view kind (1) with captions of its own: enough for the base.
class ViewDBTestView : public TView {
public:
    // Passes kind 1 to the base, so these views load and store the layout rows of that kind.
    // Several view objects in one test therefore see each other's data through the database.
    explicit ViewDBTestView(TDB& DB) : TView(DB, 1) {}
    QString GetFieldName(qint32 idField) override { return QString::number(idField); }
    // There is no list behind the view, so the tests here use loading, storing and columns but
    // never sort.
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem*, TVexaItem*) override { return 0; }
};

class ViewDBTest : public vexatest::ItemDBTest {
protected:
    // Gives the column identifiers in position order, so one comparison checks both which columns
    // there are and how they are arranged.
    static QList<qint32> Ids(const TView& view) {
        QList<qint32> ids;
        for (qsizetype i = 0; i < view.Fields().Count(); ++i)
            ids << view.Fields().Get(i)->idField();
        return ids;
    }
};

} // namespace

TEST_F(ViewDBTest, aContainerShowsItsOwnColumnsPlusTheModuleLayoutOfTheOthers) {
    ViewDBTestView view(*DB);
    view.Load(0);
    ASSERT_GT(view.Fields().Count(), 10);
    EXPECT_EQ(Ids(view).mid(0, 5), (QList<qint32>{92, 91, 97, 1, 2}))
        << "the default layout in position order";
    const qsizetype defaults = view.Fields().Count();
    EXPECT_FALSE(view.Modified());

    // Module level: field 2 narrower.
    view.Fields().FindField(2)->SetWidth(77);
    view.Store();
    // Container 500: field 1 moved to the end and hidden.
    ViewDBTestView group(*DB);
    group.Load(500);
    EXPECT_EQ(group.Fields().FindField(2)->Width(), 77)
        << "the module layout of a column without its own row";
    // The view was loaded for 500, but the columns without a row there came from the module.
    // Setting the parent makes the columns belong to 500 and marks them modified, which is why the
    // loop below clears that mark on all but one.
    group.SetidParent(500);
    TField* one = group.Fields().FindField(1);
    one->SetVisible(false);
    // 99 lies beyond the last column, so the field goes to the end.
    one->SetIndex(99);
    // Only this column is written for the container.
    for (qsizetype i = 0; i < group.Fields().Count(); ++i)
        if (group.Fields().Get(i) != one) group.Fields().Get(i)->SetModified(false);
    group.Store();
    ViewDBTestView again(*DB);
    again.Load(500);
    // The container's own row replaces the module's column and does not add a second one, so the
    // count stays the same.
    EXPECT_EQ(again.Fields().Count(), defaults);
    EXPECT_EQ(again.Fields().Get(again.Fields().Count() - 1)->idField(), 1);
    EXPECT_FALSE(again.Fields().FindField(1)->Visible());
    EXPECT_EQ(again.Fields().FindField(1)->idParent(), 500);
    EXPECT_EQ(again.Fields().FindField(2)->Width(), 77);
}

TEST_F(ViewDBTest, theDefaultLayoutStoredUnderTheRealContainer) {
    // The user's own module layout: field 1 wide and last.
    ViewDBTestView view(*DB);
    view.Load(0);
    view.Fields().FindField(1)->SetWidth(333);
    view.Fields().FindField(1)->SetIndex(99);
    view.Store();
    ViewDBTestView reset(*DB);
    // The parent -9999 asks for the built-in layout and passes over the stored module rows, so
    // field 1 has width 120 and not 333.
    reset.Load(-9999);
    ASSERT_NE(reset.Fields().FindField(1), nullptr);
    EXPECT_EQ(reset.Fields().FindField(1)->Width(), 120) << "the defaults whatever was stored";
    reset.SetidParent(700);
    // Nothing was edited; the change of parent alone marks the view and its columns modified.
    // Without that, Store would have nothing to write for 700, and loading it would show the
    // module's 333.
    EXPECT_TRUE(reset.Modified());
    EXPECT_TRUE(reset.Fields().Modified());
    reset.Store();
    ViewDBTestView again(*DB);
    again.Load(700);
    ASSERT_NE(again.Fields().FindField(1), nullptr);
    EXPECT_EQ(again.Fields().FindField(1)->Width(), 120);
    EXPECT_EQ(again.Fields().FindField(1)->idParent(), 700);
    // The default order starts with 92, 91, 97, 1, so field 1 is at position 3, counted from 0.
    EXPECT_EQ(again.Fields().IndexOfField(1), 3) << "in its default position";
    ViewDBTestView module(*DB);
    module.Load(0);
    EXPECT_EQ(module.Fields().FindField(1)->Width(), 333) << "the module layout stays";
}

TEST_F(ViewDBTest, deletingADefaultColumnKeepsItAndAStoredOneGoes) {
    ViewDBTestView view(*DB);
    view.Load(0);
    const qsizetype n = view.Fields().Count();
    // DeleteField takes a position, not a field identifier, hence the lookup.
    view.Fields().DeleteField(view.Fields().IndexOfField(1));
    EXPECT_EQ(view.Fields().Count(), n) << "no row of its own: nothing deleted";
    // A changed width makes Store write a row for this column. Deleting it then takes the column
    // out of the view, and the next load, finding no row, brings back the default of 120.
    view.Fields().FindField(1)->SetWidth(50);
    view.Store();
    view.Load(0);
    view.Fields().DeleteField(view.Fields().IndexOfField(1));
    EXPECT_EQ(view.Fields().Count(), n - 1);
    view.Load(0);
    EXPECT_EQ(view.Fields().FindField(1)->Width(), 120) << "the default again";
}

TEST_F(ViewDBTest, sortFieldsAndSelectionPerContainerWithBadEntriesDropped) {
    ViewDBTestView view(*DB);
    view.Load(42);
    view.AddSortFiled(5);
    view.AddSortFiled(-7);
    view.SetSelectedID(123);
    view.Store();
    ViewDBTestView again(*DB);
    again.Load(42);
    EXPECT_EQ(again.SortFields(), (QStringList{"5", "-7"}));
    EXPECT_EQ(again.SelectedID(), 123);
    EXPECT_FALSE(again.Modified());
    // Writes the column directly, with a word and an empty entry that the view's own setters would
    // not produce here. Loading keeps 3 and -4 and drops the other two without an error.
    DB->ExecWriteSQL(
        1, QStringLiteral("update ViewParamView set SortFields='3,abc,,-4' where idView=1 and idParent=42"),
        false);
    again.Load(42);
    EXPECT_EQ(again.SortFields(), (QStringList{"3", "-4"}));
    // The same object is loaded for another container. Nothing is stored for 43, so the sort
    // levels and the selection of 42 have to be cleared, not carried over.
    again.Load(43);
    EXPECT_TRUE(again.SortFields().isEmpty());
    EXPECT_EQ(again.SelectedID(), 0);
}

TEST_F(ViewDBTest, theGroupTreeAddsAColumnForEveryEnabledGroupField) {
    TGroupView view(*DB);
    view.Load(0);
    EXPECT_EQ(view.DefSortField(), 3);
    EXPECT_EQ(view.SortField(), 3);
    ASSERT_GT(view.Fields().Count(), 0);
    EXPECT_LT(view.Fields().IndexOfField(99), 0) << "never the notes";
    const TField* last = view.Fields().Get(view.Fields().Count() - 1);
    // The group columns are added after the others, and the position of the last must still be the
    // count less one: positions run without gaps.
    EXPECT_EQ(last->Index(), view.Fields().Count() - 1);
    EXPECT_EQ(last->Width(), 120);
    EXPECT_NE(view.Fields().IndexOfField(80), -1);
    TContact* g = view.Groups().AddNew();
    // Field 80 is one of the added columns: its text comes from the contact by the same
    // identifier, and its name agrees with the view's caption for it.
    g->SetFieldByID(80, QStringLiteral("Club"));
    EXPECT_EQ(view.GetFieldText(*g, 80, false), QStringLiteral("Club"));
    SetLangTexts({{233, QStringLiteral("Parent groups")}});
    EXPECT_EQ(view.GetFieldName(90), QStringLiteral("Parent groups"));
    EXPECT_EQ(view.Fields().FindField(80)->Name(), view.GetFieldName(80));
}
