// The module views on the program database: the columns each view adds to
// and drops from the shipped layouts, and their row order.
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ModuleViews.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

class ModuleViewDBTest : public vexatest::ItemDBTest {
protected:
    // Keeps the column order of the view, so tests can check positions as well as presence.
    static QList<qint32> Ids(const TView& view) {
        QList<qint32> ids;
        for (qsizetype i = 0; i < view.Fields().Count(); ++i)
            ids << view.Fields().Get(i)->idField();
        return ids;
    }
    // Rows of user -1 hold the shipped layout. Tests take the count before a view is stored and
    // compare it afterwards.
    qint64 DefaultRows() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Fields where idUser=-1"));
    }
};

TEST_F(ModuleViewDBTest, contactsNotesColumnOnlyFromTheLayoutAndCustomFieldsAtTheEnd) {
    const qint64 defaults = DefaultRows();
    TContactView view(*DB, false, false);
    view.Load(0);
    const QList<qint32> ids = Ids(view);
    EXPECT_EQ(ids.count(99), 1) << "the stored notes column, never a second one";
    EXPECT_FALSE(view.Fields().FindField(99)->Visible());
    EXPECT_EQ(ids.mid(0, 5), (QList<qint32>{92, 91, 97, 1, 2}));

    // A new field gets a column at the end; a switched-off field loses its.
    TContactFieldList& fields = view.Contacts().Fields();
    // AddField gives a position in the list; the id read from it is what the column is later found
    // by.
    const qsizetype at = fields.AddField(QStringLiteral("Shoe size"), ftText);
    const qint32 shoe = fields.Get(at)->idField();
    fields.Store(false);
    // The field stays in the list and FindField still returns it; what marks it as switched off is
    // an Enabled value of 0 or less.
    fields.DeleteField(28, true, false);
    ASSERT_LE(fields.FindField(28)->Enabled(), 0);
        // A reference to the same view, not a second one: loading again must rebuild the columns
        // without doubling those of the first load.
        TContactView& again = view;
    again.Load(0);
    const QList<qint32> now = Ids(again);
    EXPECT_EQ(now.last(), shoe);
    EXPECT_TRUE(again.Fields().FindField(shoe)->Visible());
    EXPECT_EQ(again.Fields().FindField(shoe)->Width(), 120);
    EXPECT_EQ(now.count(28), 0);
    EXPECT_EQ(now.count(99), 1);
    EXPECT_EQ(now.count(90) + now.count(93) + now.count(94), 3) << "pseudo fields are never dropped";

    again.Store();
    EXPECT_EQ(DefaultRows(), defaults) << "the shipped layout is never written";
}

TEST_F(ModuleViewDBTest, contactsDefaultContainersShowTheMainColumnsOnly) {
    for (const qint64 container : {qint64(-2), qint64(-9998)}) {
        TContactView view(*DB, false, false);
        view.Load(container);
        QList<qint32> shown;
        for (qsizetype i = 0; i < view.Fields().Count(); ++i)
            if (view.Fields().Get(i)->Visible()) shown << view.Fields().Get(i)->idField();
        // Sorted by id, so the check covers which columns are visible and not where they stand.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (QList<qint32>{1, 2, 21, 77, 94})) << container;
    }
}

TEST_F(ModuleViewDBTest, contactsSortByLastNameThenFirstNameThenNewestChange) {
    TContactView view(*DB, false, false);
    view.Load(0);
    TContactList& list = view.Contacts();
    auto add = [&](const char* first, const char* last) {
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QString::fromUtf8(first));
        c->SetFieldByID(2, QString::fromUtf8(last));
        return c;
    };
    // Added out of order, with two last names that differ just in case and two that differ in
    // their number.
    add("Ann", "Zeta");
    add("bob", "Alpha");
    add("Al", "alpha");
    add("Al", "Item 10");
    add("Al", "Item 9");
    // Levels are field ids as text, the first one leading: last name 2, then first name 1. "alpha"
    // and "Alpha" tie without regard to case, so "Al" goes before "bob". Numbers compare by value,
    // which puts "Item 9" before "Item 10"; plain text order would turn them round.
    view.SetSortFields({QStringLiteral("2"), QStringLiteral("1")});
    view.Sort();
    QStringList order;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        auto* c = static_cast<TContact*>(list.Get(i));
        order << c->GetFieldByID(2) + u' ' + c->GetFieldByID(1);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("alpha Al"), QStringLiteral("Alpha bob"),
                                  QStringLiteral("Item 9 Al"), QStringLiteral("Item 10 Al"),
                                  QStringLiteral("Zeta Ann")}));
    // A leading minus turns the level round, so the last name that came last, "Zeta", is now in
    // row 0.
    view.SetSortFields({QStringLiteral("-2")});
    view.Sort();
    EXPECT_EQ(static_cast<TContact*>(list.Get(0))->GetFieldByID(2), QStringLiteral("Zeta"));
    EXPECT_EQ(view.GetFieldText(*list.Get(0), 1, false), QStringLiteral("Ann"));
    EXPECT_EQ(view.GetFieldName(99), GetLangStr(226));
}

} // namespace
