// Password entries on a server database with two logins: a change the
// second login may not make is refused by the database and keeps the values.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/items/PassEntry.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace {

using vexatest::ItemServerTest;

TEST_F(ItemServerTest, anEntryTheSecondLoginMayNotWriteKeepsItsValues) {
    const QString secret = QStringLiteral("0wn3r-S3cret");
    TPassEntryList owners(*Owner);
    TPassEntry* e = owners.AddNew();
    e->SetFieldByID(801, QStringLiteral("Shared vault"));
    e->SetFieldByID(803, secret);
    e->Store(false);

    TPassEntryList hers(*Anna);
    hers.Load(QString::number(e->idItem()));
    ASSERT_EQ(hers.Count(), 1);
    TPassEntry* mine = hers.Get(0);
    EXPECT_EQ(mine->GetFieldByID(803), secret);
    mine->SetFieldByID(803, QStringLiteral("changed-by-anna"));
    ASSERT_TRUE(mine->Modified());
    // Meanwhile the owner takes her write bit away: the triggers refuse her change.
    Owner->ExecWriteSQL(
        1, QStringLiteral("update PASSENTRIES set WRITEACCESS=4 where IDPASSENTRY=%1").arg(e->idItem()), false);
    try {
        mine->Store(false);
        FAIL() << "the write was not refused";
    } catch (const EIBError& err) {
        EXPECT_TRUE(err.Message().contains(QLatin1String("No rights to perform operation"))) << err.what();
        EXPECT_FALSE(err.Message().contains(secret));
        EXPECT_FALSE(err.Message().contains(QLatin1String("changed-by-anna")));
    }
    EXPECT_TRUE(mine->Modified());
    EXPECT_FALSE(Anna->InTransaction(1));

    TPassEntryList check(*Owner);
    check.Load(QString::number(e->idItem()));
    ASSERT_EQ(check.Count(), 1);
    EXPECT_EQ(check.Get(0)->GetFieldByID(803), secret);

    // Loaded again she may not change it at all.
    TPassEntryList again(*Anna);
    again.Load(QString::number(e->idItem()));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_TRUE(again.Get(0)->GetNetworkReadOnly());
    again.Get(0)->SetFieldByID(803, QStringLiteral("x"));
    EXPECT_FALSE(again.Get(0)->Modified());
}

} // namespace
