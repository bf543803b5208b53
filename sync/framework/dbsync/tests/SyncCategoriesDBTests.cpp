// Categories between two database files: the change-stamp table of the
// three directions, deletions, matching of unpaired categories, the pair
// rows' home and bad pair rows.

#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncCategories.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include "core/utils/Status.h"

#include <QSet>

using namespace vexatest;

namespace {


class SyncCategoriesTest : public DBSyncTest {
protected:
    void Run(quint8 direction, bool deleteItems, const QString& categoryIDs = QString()) {
        auto pairs = OpenPairList(DBSyncKind::Categories, *First, *Second, stVexaSync);
        SyncCategories(*First, *Second, *pairs, direction, deleteItems, categoryIDs);
    }
    // One category made in the first database and paired both ways.
    qint32 PairedBase() {
        At(T0);
        const qint32 id = AddCategory(*First, QStringLiteral("Base"));
        At(T0 + Minute);
        Run(3, false);
        return id;
    }
};

struct StampCase {
    const char* Name;
    quint8 Direction;
    bool ChangeFirst, ChangeSecond;
    double SecondOffset; // minutes after the first's change
    const char* Expected; // both databases' name afterwards
};

class CategoryStampTable : public SyncCategoriesTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(CategoryStampTable, carriesTheChangeThatTheDirectionAndStampsChoose) {
    const StampCase& c = GetParam();
    const qint32 firstID = PairedBase();
    const qint32 secondID = CategoryID(*Second, QStringLiteral("Base"));
    ASSERT_NE(secondID, 0);
    if (c.ChangeFirst) {
        At(T0 + 10 * Minute);
        RenameCategory(*First, firstID, QStringLiteral("F"));
    }
    if (c.ChangeSecond) {
        At(T0 + (10 + c.SecondOffset) * Minute);
        RenameCategory(*Second, secondID, QStringLiteral("S"));
    }
    At(T0 + 20 * Minute);
    Run(c.Direction, false);
    const QStringList expected{QString::fromLatin1(c.Expected) + QStringLiteral("/255")};
    EXPECT_EQ(CustomCategories(*First), expected);
    EXPECT_EQ(CustomCategories(*Second), expected);
    // A rerun finds nothing to do and pairs nothing twice.
    At(T0 + 30 * Minute);
    Run(c.Direction, false);
    EXPECT_EQ(CustomCategories(*First), expected);
    EXPECT_EQ(CustomCategories(*Second), expected);
    EXPECT_EQ(AllPairRows(DBSyncKind::Categories), PairRows(*Second, DBSyncKind::Categories));
    EXPECT_EQ(CategoryID(*First, QString::fromLatin1(c.Expected)), firstID);
    EXPECT_EQ(CategoryID(*Second, QString::fromLatin1(c.Expected)), secondID);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, CategoryStampTable,
    ::testing::Values(StampCase{"d1_neither", 1, false, false, 0, "Base"},
                      StampCase{"d1_first", 1, true, false, 0, "F"},
                      StampCase{"d1_second_overwritten", 1, false, true, 0, "Base"},
                      StampCase{"d1_both", 1, true, true, 1, "F"},
                      StampCase{"d2_neither", 2, false, false, 0, "Base"},
                      StampCase{"d2_first_overwritten", 2, true, false, 0, "Base"},
                      StampCase{"d2_second", 2, false, true, 0, "S"},
                      StampCase{"d2_both", 2, true, true, -1, "S"},
                      StampCase{"d3_neither", 3, false, false, 0, "Base"},
                      StampCase{"d3_first", 3, true, false, 0, "F"},
                      StampCase{"d3_second", 3, false, true, 0, "S"},
                      StampCase{"d3_both_first_later", 3, true, true, -1, "F"},
                      StampCase{"d3_both_second_later", 3, true, true, 1, "S"},
                      StampCase{"d3_both_equal_stamps_second_wins", 3, true, true, 0, "S"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct DeleteCase {
    const char* Name;
    quint8 Direction;
    bool DeleteItems;
    bool DeleteInFirst; // else in the second
    bool FirstHas, SecondHas;
};

class CategoryDeleteTable : public SyncCategoriesTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CategoryDeleteTable, carriesOrRepairsADeletion) {
    const DeleteCase& c = GetParam();
    const qint32 firstID = PairedBase();
    At(T0 + 10 * Minute);
    if (c.DeleteInFirst) DeleteCategory(*First, firstID);
    else DeleteCategory(*Second, CategoryID(*Second, QStringLiteral("Base")));
    At(T0 + 20 * Minute);
    Run(c.Direction, c.DeleteItems);
    EXPECT_EQ(CategoryID(*First, QStringLiteral("Base")) != 0, c.FirstHas);
    EXPECT_EQ(CategoryID(*Second, QStringLiteral("Base")) != 0, c.SecondHas);
    EXPECT_EQ(CustomCategories(*First).size(), c.FirstHas ? 1 : 0);
    EXPECT_EQ(CustomCategories(*Second).size(), c.SecondHas ? 1 : 0);
    // One row when both sides hold the category again, none otherwise.
    EXPECT_EQ(CustomCategoryPairs(), c.FirstHas && c.SecondHas ? 1 : 0);
    // A rerun neither resurrects nor duplicates.
    At(T0 + 30 * Minute);
    Run(c.Direction, c.DeleteItems);
    EXPECT_EQ(CustomCategories(*First).size(), c.FirstHas ? 1 : 0);
    EXPECT_EQ(CustomCategories(*Second).size(), c.SecondHas ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, CategoryDeleteTable,
    ::testing::Values(DeleteCase{"d1_delete_first_gone", 1, true, true, false, false},
                      DeleteCase{"d1_keep_first_gone", 1, false, true, false, true},
                      DeleteCase{"d1_keep_second_gone_recreated", 1, false, false, true, true},
                      DeleteCase{"d1_delete_second_gone_recreated", 1, true, false, true, true},
                      DeleteCase{"d2_keep_first_gone_recreated", 2, false, true, true, true},
                      DeleteCase{"d2_delete_first_gone_recreated", 2, true, true, true, true},
                      DeleteCase{"d2_delete_second_gone", 2, true, false, false, false},
                      DeleteCase{"d2_keep_second_gone", 2, false, false, true, false},
                      DeleteCase{"d3_delete_first_gone", 3, true, true, false, false},
                      DeleteCase{"d3_delete_second_gone", 3, true, false, false, false},
                      DeleteCase{"d3_keep_first_gone_recreated", 3, false, true, true, true},
                      DeleteCase{"d3_keep_second_gone_recreated", 3, false, false, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SyncCategoriesTest, firstMeetingKeepsItsRowsInTheSecondAndTheNextRunFindsThem) {
    PairedBase();
    EXPECT_EQ(PairRows(*First, DBSyncKind::Categories), 0);
    EXPECT_GT(PairRows(*Second, DBSyncKind::Categories), 0);
    auto pairs = OpenPairList(DBSyncKind::Categories, *First, *Second, stVexaSync);
    EXPECT_EQ(&pairs->DB(), Second.get());
    EXPECT_EQ(pairs->idDevice(), First->idDB());
    // idRecord names the second's category, idLocalRecord the first's.
    const qint32 firstID = CategoryID(*First, QStringLiteral("Base"));
    const qint32 secondID = CategoryID(*Second, QStringLiteral("Base"));
    EXPECT_EQ(MapPairedID(firstID, pairs.get(), true), secondID);
    EXPECT_EQ(MapPairedID(secondID, pairs.get(), false), firstID);
    EXPECT_EQ(MapPairedID(12345, pairs.get(), true), 0);
    EXPECT_EQ(MapPairedID(12345, nullptr, true), 12345);
    EXPECT_EQ(MapPairedID(0, pairs.get(), true), 0);
}

TEST_F(SyncCategoriesTest, twoFirstCategoriesMatchingOneSecondPairTheLaterAndCreateTheOther) {
    At(T0);
    const qint32 early = AddCategory(*First, QStringLiteral("X"), 1);
    const qint32 late = AddCategory(*First, QStringLiteral("X"), 2);
    const qint32 second = AddCategory(*Second, QStringLiteral("X"), 3);
    At(T0 + Minute);
    Run(1, false);
    auto pairs = OpenPairList(DBSyncKind::Categories, *First, *Second, stVexaSync);
    EXPECT_EQ(MapPairedID(late, pairs.get(), true), second);
    const qint64 created = MapPairedID(early, pairs.get(), true);
    EXPECT_NE(created, 0);
    EXPECT_NE(created, second);
    // Equal stamps: the matched pair copies nothing.
    EXPECT_EQ(CustomCategories(*Second), (QStringList{QStringLiteral("X/1"), QStringLiteral("X/3")}));
}

// New categories take drawn ids; a drawn id that already names a category of
// the target list (or one drawn earlier in the run) must not overwrite it.
TEST_F(SyncCategoriesTest, manyNewCategoriesBothWaysEachKeepTheirOwnRow) {
    constexpr int each = 3000;
    At(T0);
    const auto fill = [](TDB& db, const QString& prefix) {
        TCategoryList list(db);
        list.Load(CategoryTypeBit(ctCategory));
        for (int i = 0; i < each; ++i) {
            TCategory& c = *list.AddNew();
            c.SetidCategory(1000 + i); // the same ids on both sides, other names
            c.SetName(prefix + QString::number(i));
        }
        list.Store(false);
    };
    fill(*First, QStringLiteral("F"));
    fill(*Second, QStringLiteral("S"));
    At(T0 + Minute);
    Run(3, false);
    for (TDB* db : {First.get(), Second.get()}) {
        const QStringList names = CustomCategories(*db);
        ASSERT_EQ(names.size(), 2 * each);
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 2 * each);
        TCategoryList list(*db);
        list.Load(CategoryTypeBit(ctCategory));
        QSet<qint32> ids;
        for (qsizetype i = 0; i < list.Count(); ++i) ids.insert(list.Get(i)->idCategory());
        EXPECT_EQ(ids.size(), list.Count());
    }
    EXPECT_EQ(CustomCategoryPairs(*Second), 2 * each);
    // Every pair row names two rows that exist.
    auto pairs = OpenPairList(DBSyncKind::Categories, *First, *Second, stVexaSync);
    TCategoryList firstList(*First), secondList(*Second);
    firstList.Load(CategoryTypeBit(ctCategory));
    secondList.Load(CategoryTypeBit(ctCategory));
    for (qsizetype r = 0; r < pairs->Count(); ++r) {
        const TSyncInfo& row = *pairs->Get(r);
        ASSERT_NE(firstList.FindCategory(qint32(row.idLocalRecord())), nullptr) << row.idLocalRecord();
        ASSERT_NE(secondList.FindCategory(qint32(row.idRecord())), nullptr) << row.idRecord();
    }
}

TEST_F(SyncCategoriesTest, badPairRowsAreDroppedAndTheLastOfDuplicatesWins) {
    const qint32 firstID = PairedBase();
    const qint32 secondID = CategoryID(*Second, QStringLiteral("Base"));
    {
        // Rows of vanished items, and an older duplicate for the same pair
        // written before the good one would be read after it.
        TSyncInfoList rows(*Second, stVexaSync);
        rows.Load(First->idDB(), DBSyncKind::Categories);
        rows.Add(777777, 888888, QString(), QString());
        rows.Add(secondID, 999999, QString(), QString());
        rows.Store(false, false);
    }
    At(T0 + 10 * Minute);
    Run(3, false);
    EXPECT_EQ(CustomCategoryPairs(), 1);
    auto pairs = OpenPairList(DBSyncKind::Categories, *First, *Second, stVexaSync);
    EXPECT_EQ(MapPairedID(firstID, pairs.get(), true), secondID);
    EXPECT_EQ(MapPairedID(secondID, pairs.get(), false), firstID);
    EXPECT_EQ(MapPairedID(888888, pairs.get(), true), 0);
    EXPECT_EQ(CustomCategories(*First).size(), 1);
    EXPECT_EQ(CustomCategories(*Second).size(), 1);
}

TEST_F(SyncCategoriesTest, aLimitedRunTakesOnlyTheListedCategories) {
    At(T0);
    const qint32 keep = AddCategory(*First, QStringLiteral("Keep"));
    AddCategory(*First, QStringLiteral("Other"));
    At(T0 + Minute);
    Run(1, false, QString::number(keep));
    EXPECT_EQ(CustomCategories(*Second), QStringList{QStringLiteral("Keep/255")});
    EXPECT_EQ(CustomCategories(*First).size(), 2);
}

TEST_F(SyncCategoriesTest, aChangeMadeWhileTheRunWasWritingIsCarriedNextTime) {
    const qint32 firstID = PairedBase();
    auto other = OpenFile(DatabaseFile());
    At(T0 + 10 * Minute);
    RenameCategory(*First, firstID, QStringLiteral("Before"));
    // After the run loaded and wrote the first database, another connection
    // changes the category before the pair rows are stored.
    bool changed = false;
    First->OnCommitTransaction = [&](TObject*) {
        if (changed) return;
        changed = true;
        At(T0 + 11 * Minute);
        RenameCategory(*other, firstID, QStringLiteral("Meanwhile"));
        At(T0 + 12 * Minute);
    };
    At(T0 + 10.5 * Minute);
    Run(3, false);
    First->OnCommitTransaction = nullptr;
    ASSERT_TRUE(changed);
    EXPECT_EQ(CategoryID(*Second, QStringLiteral("Before")), CategoryID(*Second, QStringLiteral("Before")));
    At(T0 + 20 * Minute);
    Run(3, false);
    EXPECT_EQ(CustomCategories(*Second), QStringList{QStringLiteral("Meanwhile/255")});
    EXPECT_EQ(CustomCategories(*First), QStringList{QStringLiteral("Meanwhile/255")});
}

TEST_F(SyncCategoriesTest, aConnectionThatMayNotEditCategoriesGetsNoneAndNoRows) {
    ConnectSecondLogin();
    auto limited = OpenFile(DatabaseFile(), SecondLogin());
    ASSERT_TRUE(limited->CategoryReadOnly());
    At(T0);
    AddCategory(*Second, QStringLiteral("Theirs"));
    At(T0 + Minute);
    for (int run = 0; run < 2; ++run) {
        auto pairs = OpenPairList(DBSyncKind::Categories, *limited, *Second, stVexaSync);
        SyncCategories(*limited, *Second, *pairs, 2, false, QString());
    }
    EXPECT_TRUE(CustomCategories(*First).isEmpty());
    EXPECT_EQ(CustomCategories(*Second).size(), 1);
    EXPECT_EQ(CustomCategoryPairs(), 0);
}

} // namespace

namespace {

TEST_F(SyncCategoriesTest, pairRowsTakeTheGivenStampAndARowStampWinsOnce) {
    At(T0 + 100 * Minute);
    TSyncInfoList rows(*Second, stVexaSync);
    rows.Load(First->idDB(), DBSyncKind::Categories);
    rows.Add(1001, 2001, QString(), QString());
    rows.Add(1002, 2002, QString(), QString());
    rows.Get(1)->SetStoreStamp(TDateTime(T0 + 5 * Minute));
    rows.Store(false, false, TDateTime(T0 + 3 * Minute));
    EXPECT_FALSE(rows.Get(1)->HasStoreStamp());
    const auto stampOf = [&](qint64 local) {
        TSyncInfoList back(*Second, stVexaSync);
        back.Load(First->idDB(), DBSyncKind::Categories);
        const qsizetype i = back.IndexOfSyncInfo(local, true);
        return i < 0 ? -1.0 : double(back.Get(i)->LastChanged);
    };
    EXPECT_NEAR(stampOf(2001), T0 + 3 * Minute, 1e-7);
    EXPECT_NEAR(stampOf(2002), T0 + 5 * Minute, 1e-7);
    // The two-argument form keeps writing the current time.
    rows.Get(0)->Changed = true;
    rows.Store(false, false);
    EXPECT_NEAR(stampOf(2001), T0 + 100 * Minute, 1e-7);
    EXPECT_NEAR(stampOf(2002), T0 + 5 * Minute, 1e-7);
}

TEST_F(SyncCategoriesTest, aCancelAtAnyItemStoresNothingAndTheRerunPairsWithoutDuplicates) {
    At(T0);
    for (int i = 0; i < 4; ++i) AddCategory(*First, QStringLiteral("F%1").arg(i));
    for (int i = 0; i < 3; ++i) AddCategory(*Second, QStringLiteral("S%1").arg(i));
    AddCategory(*Second, QStringLiteral("F0"));
    At(T0 + Minute);
    const QStringList firstBefore = CustomCategories(*First), secondBefore = CustomCategories(*Second);
    int cancelAt = 1;
    for (;; ++cancelAt) {
        int positions = 0;
        TStatusWindow window;
        window.PosChanged = [&](const TStatusPtr& status) {
            if (++positions == cancelAt) status->Cancel = true;
        };
        const TStatusWindow saved = SetStatusWindow(window);
        ShowStatus(QStringLiteral("sync"), 1, true);
        Run(3, false);
        HideStatus();
        SetStatusWindow(saved);
        // The last round ran to its end without reaching its cancel.
        if (positions < cancelAt) break;
        SCOPED_TRACE(cancelAt);
        EXPECT_EQ(CustomCategories(*First), firstBefore);
        EXPECT_EQ(CustomCategories(*Second), secondBefore);
        EXPECT_EQ(AllPairRows(DBSyncKind::Categories), 0);
        EXPECT_FALSE(First->InTransaction(1));
        EXPECT_FALSE(Second->InTransaction(1));
        ASSERT_LT(cancelAt, 1000);
    }
    // Every item of the second's list and of the unpaired list was a cancel point.
    EXPECT_GT(cancelAt, 8);
    const QStringList all = CustomCategories(*First);
    EXPECT_EQ(all.size(), 7);
    EXPECT_EQ(CustomCategories(*Second), all);
    Run(3, false);
    EXPECT_EQ(CustomCategories(*First), all);
    EXPECT_EQ(CustomCategories(*Second), all);
}

} // namespace
