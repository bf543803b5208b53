// Identifiers drawn at random for new rows: a drawn identifier another row
// already has (another user's, made from a list this copy never loaded) is
// drawn again. It never fails the store and never writes over that row.
#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/Template.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/utils/ItemID.h"

#include <gtest/gtest.h>

namespace {

class FreshIDDBTest : public vexatest::ItemDBTest {
protected:
    QString NameOf(const QString& Table, const QString& Column, qint64 ID) {
        return DB->ReadFieldAsString(QStringLiteral("select Name from %1 where %2=:P0").arg(Table, Column), ID);
    }
    qint64 Rows(const QString& Table) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from %1").arg(Table));
    }
};

// Two lists stand for two users of one database: the second draws the
// first one's identifier (the same seed) and must store a row of its own.
// (Calendars, which draw 24 bits, have their own test; mail folders too.)
TEST_F(FreshIDDBTest, aNewRowWhoseDrawnIdentifierIsTakenDrawsAnother) {
    {
        SCOPED_TRACE("template");
        TTemplateList mine(*DB), theirs(*DB);
        SeedRandomForTesting(777);
        TTemplate* first = theirs.AddNew();
        first->SetName(QStringLiteral("Theirs"));
        first->Store(false);
        SeedRandomForTesting(777);
        TTemplate* second = mine.AddNew();
        ASSERT_EQ(second->idTemplate(), first->idTemplate());
        second->SetName(QStringLiteral("Mine"));
        ASSERT_NO_THROW(second->Store(false));
        EXPECT_NE(second->idTemplate(), first->idTemplate());
        EXPECT_EQ(NameOf(QStringLiteral("TemplateView"), QStringLiteral("idTemplate"), first->idTemplate()), "Theirs");
        EXPECT_EQ(NameOf(QStringLiteral("TemplateView"), QStringLiteral("idTemplate"), second->idTemplate()), "Mine");
        // A later change of the stored template is an update of its own row.
        second->SetName(QStringLiteral("Mine, renamed"));
        second->Store(false);
        EXPECT_EQ(NameOf(QStringLiteral("TemplateView"), QStringLiteral("idTemplate"), second->idTemplate()),
                  "Mine, renamed");
        EXPECT_EQ(NameOf(QStringLiteral("TemplateView"), QStringLiteral("idTemplate"), first->idTemplate()), "Theirs");
    }
    {
        SCOPED_TRACE("category");
        TCategoryList mine(*DB), theirs(*DB);
        SeedRandomForTesting(99);
        TCategory* first = theirs.AddNew();
        first->SetName(QStringLiteral("Theirs"));
        first->Store(*DB, false);
        SeedRandomForTesting(99);
        TCategory* second = mine.AddNew();
        ASSERT_EQ(second->idCategory(), first->idCategory());
        second->SetName(QStringLiteral("Mine"));
        ASSERT_NO_THROW(second->Store(*DB, false));
        EXPECT_NE(second->idCategory(), first->idCategory());
        EXPECT_EQ(NameOf(QStringLiteral("Categories"), QStringLiteral("idCategory"), first->idCategory()), "Theirs");
        EXPECT_EQ(NameOf(QStringLiteral("Categories"), QStringLiteral("idCategory"), second->idCategory()), "Mine");
    }
}

} // namespace
