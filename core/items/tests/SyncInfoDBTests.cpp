// The sync pairs and the light item records against a fresh program database.
#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Status.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace vexatest {
namespace {

class SyncInfoDBTest : public ItemDBTest {
protected:
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        ItemDBTest::TearDown();
    }
    qint64 StoredRows(const QString& where = QString()) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from SyncInfoView") +
                                    (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    }
};

TEST_F(SyncInfoDBTest, addedRowsAreInsertedOnceAndLoadBackWithTheirTexts) {
    TSyncInfoList list(*DB, stCalDav);
    list.Load(42, 3);
    list.Add(11, 1001, 77, QStringLiteral("remote-a"), QStringLiteral("etag-a"));
    list.Add(0, 1002, QStringLiteral("b,c"), QString());
    list.Store(false, false);
    EXPECT_FALSE(list[0]->IsNew);
    list.Store(false, false); // nothing new, nothing changed
    EXPECT_EQ(StoredRows(), 2);

    TSyncInfoList loaded(*DB, stCalDav);
    loaded.Load(42, 3);
    ASSERT_EQ(loaded.Count(), 2);
    const TSyncInfo& a = *loaded[loaded.IndexOfSyncInfo(qint64(1001), true)];
    EXPECT_EQ(a.idRecord(), 11);
    EXPECT_EQ(a.Hash(), 77);
    EXPECT_EQ(a.IDStr(), QStringLiteral("remote-a"));
    EXPECT_EQ(a.ID2Str(), QStringLiteral("etag-a"));
    EXPECT_FALSE(a.IsNew || a.Changed);
    const TSyncInfo& b = *loaded[loaded.IndexOfSyncInfo(qint64(1002), true)];
    EXPECT_EQ(b.IDStr(), QStringLiteral("b"));
    EXPECT_EQ(b.ID2Str(), QStringLiteral("c"));

    // Other keys see nothing.
    TSyncInfoList other(*DB, stCalDav);
    other.Load(42, 4);
    EXPECT_EQ(other.Count(), 0);
    TSyncInfoList otherKind(*DB, stGoogle);
    otherKind.Load(42, 3);
    EXPECT_EQ(otherKind.Count(), 0);

    // A changed row is updated by the second pass.
    loaded[0]->SetHash(5);
    loaded.Store(false, false);
    TSyncInfoList again(*DB, stCalDav);
    again.Load(42, 3);
    EXPECT_EQ(again[again.IndexOfSyncInfo(loaded[0]->idLocalRecord(), true)]->Hash(), 5);
}

// Rows read on another connection and taken over are the list's own: found
// by their ids, changed and deleted through the list's connection, with the
// device and database they were read under; the list they came from is
// left empty. A store with progress ends on the last position.
TEST_F(SyncInfoDBTest, rowsTakenFromAnotherConnectionAreStoredThroughTheTakersOwn) {
    {
        TSyncInfoList list(*DB, stOwnCloud);
        list.Load(8, -12);
        for (int i = 1; i <= 3; ++i) list.Add(100 + i, 1000 + i, 0, QString(), QString());
        list.Store(false, false);
    }
    TSyncInfoList taker(*DB, stOwnCloud);
    {
        const std::unique_ptr<TDB> other = Connect(QStringLiteral("SYSDBA"));
        TSyncInfoList read(*other, stOwnCloud);
        read.Load(8, -12);
        ASSERT_EQ(read.Count(), 3);
        taker.TakeRows(read);
        EXPECT_EQ(read.Count(), 0);
        EXPECT_EQ(read.IndexOfSyncInfo(qint64(1002), true), -1);
    }
    ASSERT_EQ(taker.Count(), 3);
    EXPECT_EQ(taker.idDevice(), 8);
    EXPECT_EQ(taker.idDatabase(), -12);
    const qsizetype at = taker.IndexOfSyncInfo(qint64(1002), true);
    ASSERT_GE(at, 0);
    EXPECT_EQ(taker[at]->idRecord(), 102);
    EXPECT_EQ(taker[at]->List(), &taker);
    EXPECT_FALSE(taker[at]->IsNew || taker[at]->Changed);
    taker[at]->SetidRecord(202);
    taker.Delete(taker.IndexOfSyncInfo(qint64(1003), true), false);
    // The store's progress ends where a position per row would end: the
    // last of two passes over the rows.
    ShowStatus(QStringLiteral("Pairs"), 3, false);
    taker.Store(true, false);
    const TStatusPtr status = FindStatus(StatusThreadID());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->ProgressStep.load(), 1);
    EXPECT_EQ(status->Pos.load(), 3);
    EXPECT_EQ(status->Max.load(), 3);
    HideStatus();
    TSyncInfoList again(*DB, stOwnCloud);
    again.Load(8, -12);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again[again.IndexOfSyncInfo(qint64(1002), true)]->idRecord(), 202);
    EXPECT_EQ(again.IndexOfSyncInfo(qint64(1003), true), -1);
}

TEST_F(SyncInfoDBTest, storeWithADatabaseKeyMovesAChangedRowAndInsertsANewOneThere) {
    TSyncInfoList list(*DB, stGoogle);
    list.Load(9, 3);
    list.Add(1, 500, QStringLiteral("x"), QString());
    list.Store(false, false);
    list[0]->SetHash(12);
    list[0]->Store(7); // moves database 3 to 7
    EXPECT_EQ(StoredRows(QStringLiteral("idDatabase=3")), 0);
    EXPECT_EQ(StoredRows(QStringLiteral("idDatabase=7 and Hash=12")), 1);

    TSyncInfoList fresh(*DB, stGoogle);
    fresh.Load(9, 3);
    fresh.Add(2, 600, QStringLiteral("y"), QString());
    fresh[0]->Store(7); // new: inserted under 7 whatever the list's key
    EXPECT_EQ(StoredRows(QStringLiteral("idDatabase=7")), 2);
    EXPECT_FALSE(fresh[0]->IsNew);
    fresh[0]->Store(0); // unchanged stored row: nothing
    EXPECT_EQ(StoredRows(), 2);
}

TEST_F(SyncInfoDBTest, mailKindsKeepUniversalTimeAndLoadLocalTime) {
    const TDateTime now = TDateTime::Encode(2026, 7, 1, 12, 30, 0);
    TDateTime::SetClockForTesting(now);
    struct Case {
        TSyncType type;
        TDateTime stored;
    } cases[] = {{stIMAP, LocalToUTC(now)}, {stExchange, LocalToUTC(now)}, {stGoogle, now}};
    for (const Case& c : cases) {
        TSyncInfoList list(*DB, c.type);
        list.Load(1, 1);
        list.Add(1, 700 + int(c.type), QStringLiteral("m"), QString());
        list.Store(false, false);
        const TDateTime raw = DB->ReadFieldAsDateTime(
            QStringLiteral("select LastChanged from SyncInfoView where SyncType=%1").arg(int(c.type)));
        EXPECT_NEAR(raw.Value(), c.stored.Value(), 1e-6) << int(c.type);
        TSyncInfoList loaded(*DB, c.type);
        loaded.Load(1, 1);
        ASSERT_EQ(loaded.Count(), 1);
        EXPECT_NEAR(loaded[0]->LastChanged.Value(), now.Value(), 1e-6) << int(c.type);
    }
}

// Universal stamps read back as the local time of their own instant, on
// both sides of the zone's transitions and far from today.
TEST_F(SyncInfoDBTest, universalStampsLoadInTheLocalTimeOfTheirInstant) {
    vexatest::TZoneScope zone("Europe/Berlin");
    const TDateTime stamps[] = {
        TDateTime::Encode(2026, 1, 15, 10, 0, 0),  TDateTime::Encode(2026, 3, 29, 0, 59, 59),
        TDateTime::Encode(2026, 3, 29, 1, 0, 0),   TDateTime::Encode(2026, 7, 1, 12, 30, 0),
        TDateTime::Encode(2026, 10, 25, 0, 59, 0), TDateTime::Encode(2026, 10, 25, 1, 0, 0),
        TDateTime::Encode(1975, 6, 1, 8, 0, 0),    TDateTime::Encode(2150, 6, 1, 8, 0, 0),
    };
    TSyncInfoList list(*DB, stIMAP);
    list.Load(2, 4);
    for (int i = 0; i < int(std::size(stamps)); ++i) {
        list.Add(i + 1, 900 + i, QString(), QString());
        list.Store(false, false, stamps[i]);
    }
    TSyncInfoList loaded(*DB, stIMAP);
    loaded.Load(2, 4);
    ASSERT_EQ(loaded.Count(), qsizetype(std::size(stamps)));
    for (qsizetype i = 0; i < loaded.Count(); ++i) {
        const qint64 n = loaded[i]->idLocalRecord() - 900;
        ASSERT_TRUE(n >= 0 && n < qint64(std::size(stamps)));
        EXPECT_EQ(loaded[i]->LastChanged.ToEpochMSecs(), UTCToLocal(stamps[n]).ToEpochMSecs()) << n;
    }
}

TEST_F(SyncInfoDBTest, deletesByIndexByKeyAndByLocalIdentifiers) {
    TSyncInfoList list(*DB, stToodledo);
    list.Load(5, 0);
    for (int i = 1; i <= 4; ++i)
        list.Add(i, 800 + i, QStringLiteral("r%1").arg(i), QString());
    list.Store(false, false);

    list.Delete(qsizetype(-1), false);
    EXPECT_EQ(list.Count(), 4);
    list.Delete(list.IndexOfSyncInfo(qint64(801), true), false);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(StoredRows(), 3);

    list.Delete(QStringLiteral("802, 803,999"), false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(StoredRows(), 1);
    EXPECT_EQ(list.IndexOfSyncInfo(qint64(804), true), 0);
    EXPECT_EQ(list.IndexOfSyncInfo(qint64(802), true), -1);

    // An entry that is no number raises before anything goes.
    EXPECT_THROW(list.Delete(QStringLiteral("804,x"), false), EConvertError);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(StoredRows(), 1);

    list.Delete(5, 0);
    EXPECT_EQ(list.Count(), 1); // memory untouched
    EXPECT_EQ(StoredRows(), 0);
}

TEST_F(SyncInfoDBTest, aTooLongTextOrADuplicateKeyRaisesAndRollsTheWholeStoreBack) {
    struct Case {
        const char* what;
        QString secondText;
        qint64 secondLocal;
    } cases[] = {{"text over 500", QString(501, u'x'), 902}, {"duplicate key", QStringLiteral("dup"), 901}};
    for (const Case& c : cases) {
        TSyncInfoList list(*DB, stAndroid);
        list.Load(3, 0);
        list.Add(1, 901, QStringLiteral("ok"), QString());
        list.Add(2, c.secondLocal, c.secondText, QString());
        EXPECT_ANY_THROW(list.Store(false, false)) << c.what;
        // The store's own transaction ends with it: no locks stay held.
        EXPECT_FALSE(DB->InTransaction(1)) << c.what;
        EXPECT_EQ(StoredRows(), 0) << c.what;
    }
}

TEST_F(SyncInfoDBTest, itemRecordsFindItemsByIdentifierThroughOneIndex) {
    TVexaItemInfoList records;
    EXPECT_EQ(records.IndexOfItem(1), -1);
    const qint64 parent = InsertNote(QStringLiteral("parent"));
    const qint64 child = InsertNote(QStringLiteral("child"), parent);
    records.Load(*DB, itNote, QString(), false);
    ASSERT_EQ(records.Count(), 2);
    const qsizetype index = records.IndexOfItem(child);
    ASSERT_GE(index, 0);
    EXPECT_EQ(records.Get(index)->idParent, parent);
    EXPECT_EQ(records.Get(records.IndexOfItem(parent))->idItem, parent);
    EXPECT_EQ(records.IndexOfItem(12345), -1);

    records.Load(*DB, itNote, QStringLiteral("idParent=0"), false);
    EXPECT_EQ(records.Count(), 1);
    EXPECT_EQ(records.IndexOfItem(child), -1); // the index was rebuilt
    EXPECT_EQ(records.IndexOfItem(parent), 0);

    // Any query adds its rows to the held ones.
    records.Load(*DB,
                 QStringLiteral("select idNote,LastChanged,idParent from NoteEditView where idParent<>0"));
    EXPECT_EQ(records.Count(), 2);
    EXPECT_EQ(records.Get(records.IndexOfItem(child))->idParent, parent);

    records.Load(*DB, itNote, QString(), true); // the read view with the reminder time
    EXPECT_EQ(records.Count(), 2);
    EXPECT_EQ(records.Get(records.IndexOfItem(child))->idParent, parent);
}

// The id index answers as the first row of the id in the list, for every
// kind of id: zero, negative, the extremes, repeated ones, ids that share
// their low bits, and after rows are added and deleted.
TEST(ItemInfoIndexTest, findsTheFirstRowOfEveryIdAsAScanDoes) {
    TVexaItemInfoList records;
    const auto add = [&](qint64 ID) {
        auto info = std::make_unique<TVexaItemInfo>();
        info->idItem = ID;
        records.Add(std::move(info));
    };
    const auto scan = [&](qint64 ID) -> qsizetype {
        for (qsizetype i = 0; i < records.Count(); ++i)
            if (records.Get(i)->idItem == ID) return i;
        return -1;
    };
    std::vector<qint64> ids = {0, -1, 1, 7, 7, std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min(), 42, 0, -1};
    for (qint64 i = 0; i < 200; ++i) ids.push_back(i << 32); // equal low bits
    for (qint64 i = 0; i < 300; ++i) ids.push_back(1000 + i * 3);
    for (qint64 i = 0; i < 50; ++i) ids.push_back(1000 + i * 6); // repeats of the ones before
    for (const qint64 id : ids) add(id);
    std::vector<qint64> asked = ids;
    for (const qint64 id : {qint64(2), qint64(1001), qint64(5) << 32, qint64(-2), qint64(1) << 62}) asked.push_back(id);
    for (const qint64 id : asked) ASSERT_EQ(records.IndexOfItem(id), scan(id)) << id;
    // Deleting the first row of a repeated id leaves the next one found.
    records.Delete(3);
    add(99);
    for (const qint64 id : asked) ASSERT_EQ(records.IndexOfItem(id), scan(id)) << "after the changes, " << id;
    EXPECT_EQ(records.IndexOfItem(7), 3);
    EXPECT_EQ(records.IndexOfItem(99), records.Count() - 1);
    records.Clear();
    EXPECT_EQ(records.IndexOfItem(0), -1);
}

TEST_F(SyncInfoDBTest, itemRecordsOfAListInMemoryLeaveOutItemsNotYetStored) {
    const qint64 parent = InsertNote(QStringLiteral("parent"));
    const qint64 child = InsertNote(QStringLiteral("child"), parent);
    auto notes = Notes();
    notes->LoadAll();
    notes->New()->SetTitle(QStringLiteral("not stored"));
    TVexaItemInfoList records;
    records.Load(*notes);
    ASSERT_EQ(records.Count(), 2);
    const TVexaItemInfo& info = *records.Get(records.IndexOfItem(child));
    EXPECT_EQ(info.idParent, parent);
    EXPECT_EQ(info.LastChanged.Value(), notes->FindItem(child)->LastChanged().Value());
}

} // namespace
} // namespace vexatest
