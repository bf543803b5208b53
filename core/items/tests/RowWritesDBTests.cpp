// The writes of rows no list holds: the parameter row and bulk pair rows.
#include "core/db/DB.h"
#include "core/items/RowWrites.h"
#include "core/items/SyncInfo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/VexaError.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

using RowWritesDBTest = TaskDBTest;

// Calls the free functions that write rows directly and reads the outcome back with plain SQL, so
// no item list stands between write and check. The first test follows one parameter row through
// update, null, deletion and re-creation. The second fills the pair table and empties it step by
// step, so its checks depend on the calls before them.
TEST_F(RowWritesDBTest, theParameterRowTakesNumbersTextsAndNullsAndIsMadeWhenMissing) {
    auto read = [&](const char* Column) {
        TSQL& q = *DB->ExecReadSQL(QStringLiteral("select %1 from ParamView").arg(QLatin1String(Column)));
        // A missing row and a null column both give an invalid QVariant. Other values come back as
        // text, so the number 3 is compared with "3".
        const QVariant v = q.Eof() || q.Fields(0).IsNull() ? QVariant() : QVariant(q.Fields(0).AsUTF8String());
        q.Close();
        return v;
    };
    WriteDatabaseParams(*DB, {{"ViewMode", 3}, {"ContPrintFields", QStringLiteral("1,2,Ünïcode")}});
    EXPECT_EQ(read("ViewMode").toString(), QStringLiteral("3"));
    EXPECT_EQ(read("ContPrintFields").toString(), QStringLiteral("1,2,Ünïcode"));
    WriteDatabaseParams(*DB, {{"ContPrintFields", QVariant()}});
    EXPECT_FALSE(read("ContPrintFields").isValid());
    EXPECT_EQ(read("ViewMode").toString(), QStringLiteral("3"));
    // A user without a row yet gets one.
    Exec(QStringLiteral("delete from ParamView"));
    // With the row gone an update would match nothing, so the count of 1 shows that the call
    // inserted it.
    WriteDatabaseParams(*DB, {{"MailHideRead", 1}});
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")), 1);
    EXPECT_EQ(read("MailHideRead").toString(), QStringLiteral("1"));
    // A column name is the program's, never a piece of SQL.
    EXPECT_THROW(WriteDatabaseParams(*DB, {{"ViewMode=0,MailHideRead", 1}}), EVexaError);
}

TEST_F(RowWritesDBTest, pairRowsGoByKindProfileDatabaseOrRecordAndStaleOnesByTheirItem) {
    auto events = Events();
    TTask* kept = NewEvent(*events, QStringLiteral("Kept"), Day);
    kept->Store(false);
    const qint64 event = kept->idItem();
    auto add = [&](qint32 Type, qint32 Device, qint32 Database, qint64 Local, qint64 Remote) {
        // Load sets the device and database the added row is stored under. Add takes the remote id
        // first, the reverse of this lambda's order.
        TSyncInfoList list(*DB, TSyncType(Type));
        list.Load(Device, Database);
        list.Add(Remote, Local, QString(), QString());
        list.Store(true, false);
    };
    auto count = [&](const QString& Where) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfoView where ") + Where);
    };
    add(stCalDav, 1, 1, event, 10);
    add(stCalDav, 1, 1, event + 1000, 11);
    add(stCalDav, 1, 2, event + 1001, 12);
    add(stCalDav, 2, 1, event + 1002, 13);
    add(stGoogle, 1, 1, event + 1003, 14);
    // Two rows match this kind, device and database. The one for the stored event stays; the one
    // for event + 1000, which names no item, goes.
    DeleteStaleSyncInfos(*DB, stCalDav, 1, 1, true, true);
    EXPECT_EQ(count(QStringLiteral("SyncType=%1 and idDevice=1 and idDatabase=1").arg(int(stCalDav))), 1);
    MoveSyncInfosToLocal(*DB, stCalDav, 1, event + 1001, event + 2001);
    EXPECT_EQ(count(QStringLiteral("idLocalRecord=%1").arg(event + 1001)), 1); // database 2: not moved
    DeleteSyncInfoOfLocal(*DB, stCalDav, 1, 2, event + 1001);
    EXPECT_EQ(count(QStringLiteral("idDatabase=2")), 0);
    DeleteSyncInfos(*DB, stCalDav, 2);
    EXPECT_EQ(count(QStringLiteral("idDevice=2")), 0);
    // Without a device the whole kind goes, while the stGoogle row stays.
    DeleteSyncInfos(*DB, stCalDav);
    EXPECT_EQ(count(QStringLiteral("SyncType=%1").arg(int(stCalDav))), 0);
    EXPECT_EQ(count(QStringLiteral("SyncType=%1").arg(int(stGoogle))), 1);
}

} // namespace
} // namespace vexatest
