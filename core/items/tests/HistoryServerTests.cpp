// Versions on a shared database: a login that may read but not write an
// item sees its versions but cannot restore one; nothing changes then.
#include "core/db/DB.h"
#include "core/items/History.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

class HistoryServerTest : public ItemServerTest {};

TEST_F(HistoryServerTest, restoreOverAnItemTheLoginMayNotWriteIsRefusedAndKeepsTheVersion) {
    const qint64 id = NewItemID(itContact);
    Owner->ExecWriteSQL(1,
                        QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, "
                                       "SUBJECT, STATUS) values (%1, 1, -1, 1, 'Shared first', 0)")
                            .arg(id),
                        false);
    Owner->ExecWriteSQL(
        1, QStringLiteral("update CONTACTEDITVIEW set SUBJECT='Shared second' where IDCONTACT=%1").arg(id), false);

    THistoryList theirs(*Anna);
    theirs.Load(id);
    ASSERT_EQ(theirs.Count(), 1);
    EXPECT_ANY_THROW(theirs[0]->Restore(id));
    EXPECT_FALSE(Anna->InTransaction(1));
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("Shared second"));

    THistoryList mine(*Owner);
    mine.Load(id);
    ASSERT_EQ(mine.Count(), 1) << "the version stays";
    mine[0]->Restore(id);
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("Shared first"));
}

} // namespace
} // namespace vexatest
