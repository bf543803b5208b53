// The columns the link picker and the links panel share, over a real
// database: the numbering of module views, new-column widths, the default
// and reset layout, a contact field column's order on the all-items view,
// the header menu's last column, striking out per kind, and masked password
// fields (the password and every masked user definition) on screen and in
// print.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "modules/tags/LinkColumns.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs the column rules without any widget. Tests that check storing build a second TLinkColumns
// over the same database and read the layout back through it.
class LinkColumnsDBTest : public vexatest::SchemaTest {
protected:
    // This static function hides the base's one, so the base has to be called by name, and first.
    static void SetUpTestSuite() {
        SchemaTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    // These settings and texts are global and outlive a test, so they go back to their defaults
    // here even when a test ends early.
    void TearDown() override {
        Settings::Tasks::DontStrike.Reset();
        UIValues::ToDos::DontStrike.Reset();
        ClearLangTexts();
        SchemaTest::TearDown();
    }
    // Gives the visible fields in list order, so comparing the result checks the order of the
    // columns as well as their choice.
    static QList<qint32> FieldIDs(TView& View) {
        QList<qint32> ids;
        for (qsizetype i = 0; i < View.Fields().Count(); ++i)
            if (View.Fields().Get(i)->Visible()) ids << View.Fields().Get(i)->idField();
        return ids;
    }
};

// Fields with a common counterpart get its number: 206, 706 and 801 all become 1002. The other
// events, to-do, contact, mail and password fields here move up by 2100, so 204 gives 2304, 5
// gives 2105 and 803 gives 2903. Note fields 501 and 530 and the all-items and trash fields keep
// their numbers, except that the picker turns 501 into 1001.
TEST_F(LinkColumnsDBTest, moduleViewFieldsMapIntoTheCommonNumbering) {
    struct Case {
        TLinkViewKind Kind;
        qint32 Field;
        TLinkColumnsOwner Owner;
        qint32 Expected;
    } cases[] = {
        {lvkEvents, 206, TLinkColumnsOwner::Panel, 1002},  {lvkEvents, 218, TLinkColumnsOwner::Panel, 1010},
        {lvkEvents, 204, TLinkColumnsOwner::Panel, 2304},  {lvkToDos, 303, TLinkColumnsOwner::Picker, 1005},
        {lvkToDos, 316, TLinkColumnsOwner::Picker, 2416},  {lvkNotes, 511, TLinkColumnsOwner::Panel, 1004},
        {lvkNotes, 501, TLinkColumnsOwner::Panel, 501},    {lvkNotes, 501, TLinkColumnsOwner::Picker, 1001},
        {lvkNotes, 530, TLinkColumnsOwner::Picker, 530},   {lvkContacts, 92, TLinkColumnsOwner::Panel, 1006},
        {lvkContacts, 5, TLinkColumnsOwner::Panel, 2105},  {lvkMail, 706, TLinkColumnsOwner::Panel, 1002},
        {lvkMail, 709, TLinkColumnsOwner::Panel, 2809},    {lvkPasswords, 801, TLinkColumnsOwner::Panel, 1002},
        {lvkPasswords, 803, TLinkColumnsOwner::Picker, 2903}, {lvkAll, 2903, TLinkColumnsOwner::Panel, 2903},
        {lvkTrash, 401, TLinkColumnsOwner::Panel, 401},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkColumnFieldID(c.Kind, c.Field, c.Owner), c.Expected) << c.Kind << " " << c.Field;

    // Widths go by the common number and not by module: 2114 is 120 wide, its neighbour 2115 only
    // 80.
    struct Width {
        qint32 Column, Expected;
    } widths[] = {{1001, 28}, {2418, 28}, {1002, 200}, {2805, 200}, {1004, 120}, {2114, 120}, {2115, 80},
                  {2121, 120}, {2133, 100}, {2811, 110}, {1005, 90}, {2307, 70}, {2419, 60}, {2809, 48},
                  {2901, 100}};
    for (const Width& w : widths) EXPECT_EQ(NewLinkColumnWidth(w.Column), w.Expected) << w.Column;

    // The picker and the panel differ in the reminder and repeat images.
    EXPECT_EQ(LinkIconColumnImage(2316, TLinkColumnsOwner::Panel), 14);
    EXPECT_EQ(LinkIconColumnImage(2316, TLinkColumnsOwner::Picker), 7);
    // -1 means that the column has no header image, as for the subject column.
    EXPECT_EQ(LinkIconColumnImage(1002, TLinkColumnsOwner::Picker), -1);
    // Different parents keep the two stored layouts apart; a shared one would let the panel's
    // changes show up in the picker.
    EXPECT_EQ(LinkViewParent(TLinkColumnsOwner::Picker), -3);
    EXPECT_EQ(LinkViewParent(TLinkColumnsOwner::Panel), -2);
}

TEST_F(LinkColumnsDBTest, resetGivesTheFiveDefaultColumnsAndAddedOnesGetTheirWidth) {
    const QList<qint32> pickerInitial = TLinkColumns(*DB, TLinkColumnsOwner::Picker).ShownFields();
    TLinkColumns columns(*DB, TLinkColumnsOwner::Panel);
    const QList<qint32> initial = columns.ShownFields();
    ASSERT_FALSE(initial.isEmpty()) << "a fresh database shows the search view's default columns";

    // Drops one base field and appends two module fields, so one call covers hiding, adding and
    // the order of the added columns.
    QList<qint32> shown = initial;
    shown.removeAll(1003);
    shown << 2304 << 2903;
    columns.ApplyShownFields(shown, false);
    {
        // A fresh object has to read the layout from the database, so a match shows that it was
        // stored and not just changed in memory.
        TLinkColumns again(*DB, TLinkColumnsOwner::Panel);
        EXPECT_EQ(again.ShownFields(), shown);
        TFieldList& fields = again.GetAllItemsView().Fields();
        EXPECT_EQ(fields.FindField(2304)->Width(), 110);
        EXPECT_EQ(fields.FindField(2903)->Width(), 120);
        ASSERT_NE(fields.FindField(1003), nullptr) << "a base field is hidden, not deleted";
        EXPECT_FALSE(fields.FindField(1003)->Visible());
        // The picker keeps a layout of its own.
        TLinkColumns picker(*DB, TLinkColumnsOwner::Picker);
        EXPECT_FALSE(picker.ShownFields().contains(2304));
        EXPECT_FALSE(pickerInitial.isEmpty());
    }

    // The flag true asks for the reset: 2304 and 2903 go, and the hidden 1003 comes back with the
    // other four defaults.
    std::vector<qint32> defaults = DefaultLinkColumns();
    columns.ApplyShownFields(QList<qint32>(defaults.begin(), defaults.end()), true);
    TLinkColumns again(*DB, TLinkColumnsOwner::Panel);
    EXPECT_EQ(FieldIDs(again.GetAllItemsView()), (QList<qint32>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(again.GetAllItemsView().Fields().FindField(2903), nullptr) << "a module field is deleted";

    // The available list leaves out what is shown and the excluded fields.
    const auto base = again.AvailableFields(0, again.ShownFields());
    // With 1001 to 1005 shown, 1006 is the first base field still on offer.
    ASSERT_EQ(base.size(), 3u);
    EXPECT_EQ(base[0].first, 1006);
    // Module 6 is the passwords. Field 801 would be 2901 by the usual offset, but it is already
    // there as 1002 and would otherwise be offered twice.
    for (const auto& [id, caption] : again.AvailableFields(6, again.ShownFields())) {
        EXPECT_NE(id, 2901) << "the title is the base subject";
        EXPECT_NE(id, 2904);
    }
}

// Berg is added before Adams, so the expected order cannot come from the order of creation. Column
// 2101 is contact field 1 moved up by 2100.
TEST_F(LinkColumnsDBTest, aContactFieldColumnSortsContactsFirstInEitherDirection) {
    TContactList contacts(*DB);
    TContact* b = contacts.AddNew();
    b->SetFieldByID(1, QStringLiteral("Berg"));
    b->Store(false);
    TContact* a = contacts.AddNew();
    a->SetFieldByID(1, QStringLiteral("Adams"));
    a->Store(false);
    TNoteList notes(*DB);
    TVexaItem* note = notes.AddNew();
    note->Store(false);

    TLinkColumns columns(*DB, TLinkColumnsOwner::Panel);
    TSearchView& view = columns.GetAllItemsView();
    EXPECT_TRUE(columns.GetCellText(*note, 2101).isEmpty()) << "a contact column stays empty for a note";
    EXPECT_EQ(columns.GetCellText(*a, 2101), QStringLiteral("Adams"));
    view.SetSortFields({QStringLiteral("2101")});
    EXPECT_LT(columns.CompareItems(lvkAll, *a, *b), 0);
    EXPECT_LT(columns.CompareItems(lvkAll, *a, *note), 0);
    EXPECT_GT(columns.CompareItems(lvkAll, *note, *b), 0);
    // A leading minus sorts descending. Only the order among contacts turns round; simply negating
    // the whole comparison would bring the note to the top.
    view.SetSortFields({QStringLiteral("-2101")});
    EXPECT_GT(columns.CompareItems(lvkAll, *a, *b), 0);
    EXPECT_LT(columns.CompareItems(lvkAll, *a, *note), 0) << "contacts still first when descending";
    EXPECT_GT(columns.CompareItems(lvkAll, *note, *b), 0);
}

// Whether a column can be hidden depends on the others: the same first field is refused while it
// stands alone and allowed once a second one shows. The visibility is changed on the view object
// without storing it.
TEST_F(LinkColumnsDBTest, theLastVisibleColumnCannotBeHidden) {
    TLinkColumns columns(*DB, TLinkColumnsOwner::Panel);
    TFieldList& fields = columns.GetAllItemsView().Fields();
    for (qsizetype i = 1; i < fields.Count(); ++i) fields.Get(i)->SetVisible(false);
    fields.Get(0)->SetVisible(true);
    EXPECT_FALSE(columns.CanHideField(lvkAll, fields.Get(0)->idField()));
    if (fields.Count() > 1) {
        fields.Get(1)->SetVisible(true);
        EXPECT_TRUE(columns.CanHideField(lvkAll, fields.Get(0)->idField()));
    }
}

// Events and to-dos have a setting each, so the four combinations show that neither setting
// affects the other kind.
TEST_F(LinkColumnsDBTest, completedItemsAreStruckOutPerKind) {
    TTaskList events(*DB);
    TToDoList todos(*DB);
    TTask* event = events.AddNew();
    TToDo* todo = todos.AddNew();
    event->SetCompletion(100);
    todo->SetCompletion(100);
    struct Case {
        bool EventsDontStrike, ToDosDontStrike, EventStruck, ToDoStruck;
    } cases[] = {{false, false, true, true}, {true, false, false, true}, {false, true, true, false},
                 {true, true, false, false}};
    for (const Case& c : cases) {
        Settings::Tasks::DontStrike = c.EventsDontStrike;
        UIValues::ToDos::DontStrike.Set(c.ToDosDontStrike);
        EXPECT_EQ(LinkItemStruckOut(*event), c.EventStruck);
        EXPECT_EQ(LinkItemStruckOut(*todo), c.ToDoStruck);
    }
    // Both settings go off first, so the false result below can only come from the completion of
    // 50.
    Settings::Tasks::DontStrike = false;
    UIValues::ToDos::DontStrike.Set(false);
    todo->SetCompletion(50);
    EXPECT_FALSE(LinkItemStruckOut(*todo));
}

TEST_F(LinkColumnsDBTest, everyMaskedPasswordFieldShowsAsterisks) {
    {
        // The field list lives only in this block, so the mask has to reach the columns below
        // through what Store wrote.
        TPassEntryFieldList fields(*DB);
        fields.FindField(802)->SetMasked(true); // the user name, masked by the user
        fields.Store(false);
    }
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Bank"));
    e->SetFieldByID(802, QStringLiteral("jane"));
    e->SetFieldByID(803, QStringLiteral("s3cret"));
    e->SetFieldByID(805, QStringLiteral("bank.example"));
    e->Store(false);
    // This entry gets no password, which lets the same column be checked with a value and without
    // one.
    TPassEntry* empty = list.AddNew();
    empty->SetFieldByID(801, QStringLiteral("Shop"));

    for (const TLinkColumnsOwner owner : {TLinkColumnsOwner::Panel, TLinkColumnsOwner::Picker}) {
        TLinkColumns columns(*DB, owner);
        EXPECT_EQ(columns.GetCellText(*e, 2903), MaskedLinkText());
        // 2902 is the user name, field 802. The password, 803, is masked without any mark being
        // set in this test.
        EXPECT_EQ(columns.GetCellText(*e, 2902), MaskedLinkText()) << "a masked user definition";
        EXPECT_EQ(columns.GetCellText(*e, 2905), QStringLiteral("bank.example"));
        EXPECT_EQ(columns.GetCellText(*e, 1002), QStringLiteral("Bank"));
        EXPECT_TRUE(columns.GetCellText(*empty, 2903).isEmpty()) << "an empty value is not masked";
        // Masked values do not leak through the order either.
        columns.GetAllItemsView().SetSortFields({QStringLiteral("2902")});
        // Compared in clear, "jane" would sort after "aaa". The result has to be 0, as any other
        // value would tell something about the hidden texts.
        empty->SetFieldByID(802, QStringLiteral("aaa"));
        EXPECT_EQ(columns.CompareItems(lvkAll, *e, *empty), 0);
    }
}

} // namespace
