// The rules of a database-to-database run that need no database: which
// way a pair's change travels, name=value merging, comma lists, profile
// directions and the kinds' entry table.

#include "core/db/DB.h"
#include "core/platform/VexaError.h"
#include "core/items/SyncProfile.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/PairList.h"

#include <gtest/gtest.h>

namespace {

// One line of a decision table: the stamps are small day numbers of which only the order matters.
// The matching test has no pair row and leaves Row at 0.
struct WayCase {
    quint8 Direction;
    double Row, First, Second;
    TCopyWay Expected;
};

// In one-way runs any change, on either side, makes the source overwrite the target: {1, 10, 5,
// 11} changed only in the second, yet the first's copy wins and undoes that edit. The stamps
// choose the way only in direction 3.
TEST(DBSyncRules, pairedCopyWayFollowsTheStampTable) {
    const auto F = TCopyWay::FirstToSecond, S = TCopyWay::SecondToFirst, N = TCopyWay::None;
    const WayCase cases[] = {
        // second changed since the row
        {1, 10, 5, 11, F}, {2, 10, 5, 11, S}, {3, 10, 5, 11, S},
        // both changed: the later wins, equal stamps give the second's
        {3, 10, 12, 11, F}, {3, 10, 11, 12, S}, {3, 10, 11, 11, S},
        {1, 10, 11, 12, F}, {2, 10, 12, 11, S},
        // only the first changed
        {1, 10, 11, 5, F}, {2, 10, 11, 5, S}, {3, 10, 11, 5, F},
        // neither (a stamp equal to the row's is no change)
        {1, 10, 10, 10, N}, {2, 10, 9, 10, N}, {3, 10, 10, 9, N},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.Direction) << " row " << c.Row << " first " << c.First
                                          << " second " << c.Second);
        EXPECT_EQ(PairedCopyWay(c.Direction, c.Row, c.First, c.Second), c.Expected);
    }
}

// Without a pair row there is no stamp to measure a change against, so only the two items' stamps
// are compared. Equal ones mean no copy; a one-way run otherwise takes the source even when it is
// older, as in {1, 0, 4, 5}.
TEST(DBSyncRules, matchedCopyWayLetsTheSourceOrTheLaterWin) {
    const auto F = TCopyWay::FirstToSecond, S = TCopyWay::SecondToFirst, N = TCopyWay::None;
    const WayCase cases[] = {
        {1, 0, 5, 5, N}, {2, 0, 5, 5, N}, {3, 0, 5, 5, N},
        {1, 0, 4, 5, F}, {1, 0, 6, 5, F},
        {2, 0, 4, 5, S}, {2, 0, 6, 5, S},
        {3, 0, 6, 5, F}, {3, 0, 4, 5, S},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.Direction) << " first " << c.First << " second " << c.Second);
        EXPECT_EQ(MatchedCopyWay(c.Direction, c.First, c.Second), c.Expected);
    }
}

TEST(DBSyncRules, mergeNameValuesFillsOnlyEmptyValues) {
    QStringList a{QStringLiteral("red=1"), QStringLiteral("empty="), QStringLiteral("mine=7")};
    QStringList b{QStringLiteral("red=2"), QStringLiteral("empty=3"), QStringLiteral("theirs=4")};
    QStringList a2 = a, b2 = b;
    MergeNameValues(a2, b);
    // Merges from the already merged a2. "red" keeps 1 in one list and 2 in the other: a value
    // that is set is never overwritten, so the two lists need not end up equal.
    MergeNameValues(b2, a2);
    EXPECT_EQ(a2, (QStringList{QStringLiteral("red=1"), QStringLiteral("empty=3"), QStringLiteral("mine=7"),
                               QStringLiteral("theirs=4")}));
    EXPECT_EQ(b2, (QStringList{QStringLiteral("red=2"), QStringLiteral("empty=3"), QStringLiteral("theirs=4"),
                               QStringLiteral("mine=7")}));
    // A name that is a prefix of another is its own entry.
    QStringList c{QStringLiteral("re=")};
    // "red=5" must not fill "re=", so it is appended, while "re=6" fills the empty value in its
    // place.
    MergeNameValues(c, QStringList{QStringLiteral("red=5"), QStringLiteral("re=6")});
    EXPECT_EQ(c, (QStringList{QStringLiteral("re=6"), QStringLiteral("red=5")}));
}

// A plain substring search would find 2 in "12,3" and 5 in "-5". The leading comma in ",5" is how
// DropAIUsers builds its list, and an empty list holds no id, not even 0.
TEST(DBSyncRules, idListEntriesMatchWhole) {
    struct C {
        const char* IDs;
        qint64 ID;
        bool In;
    } cases[] = {{"1,2,3", 2, true}, {"12,3", 2, false}, {"3,12", 12, true}, {"", 0, false},
                 {",5", 5, true},    {"5", 5, true},     {"-5", 5, false}};
    for (const C& c : cases) EXPECT_EQ(IsInIDList(QString::fromLatin1(c.IDs), c.ID), c.In) << c.IDs << " " << c.ID;
}

TEST(DBSyncRules, profileDirectionsMapToRunDirections) {
    EXPECT_EQ(DirectionOfProfile(sd2Way), 3);
    EXPECT_EQ(DirectionOfProfile(sdFromVexa), 1);
    EXPECT_EQ(DirectionOfProfile(sdToVexa), 2);
}

// Pair rows are stored under these codes, so a changed code would no longer find the rows of
// earlier runs. Attachments add 100 to the code of the kind they hang on: 2 gives 102.
TEST(DBSyncRules, kindCodesAndAttachmentCodes) {
    EXPECT_EQ(DBSyncKind::Categories, 8);
    EXPECT_EQ(DBSyncKind::Users, 19);
    EXPECT_EQ(DBSyncKind::Calendars, 31);
    EXPECT_EQ(DBSyncKind::Attachments(2), 102);
    EXPECT_EQ(DBSyncKind::Attachments(14), 114);
}

TEST(DBSyncRules, anEmptyKindEntryRaisesNamingTheKind) {
    // Neither database is opened: the error has to come from the empty entry itself, before any
    // access to the data.
    TDB first, second;
    TDBSyncRun run(first, second, 3, false, stVexaSync);
    TDBSyncKinds::TEntry empty;
    try {
        RunDBSyncKind(empty, QStringLiteral("notes"), run);
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("notes")), -1) << e.what();
    }
}

TEST(DBSyncRules, countersAreResetOnlyByTheirCaller) {
    SyncCopiedCounts()[3] += 2;
    SyncSkippedCounts()[3] += 1;
    EXPECT_EQ(SyncCopiedCounts()[3].load(), 2);
    ResetDBSyncCounters(SyncCopiedCounts());
    EXPECT_EQ(SyncCopiedCounts()[3].load(), 0);
    EXPECT_EQ(SyncSkippedCounts()[3].load(), 1);
    // The counters are shared by the whole process, so the test leaves them at 0 for the tests
    // after it.
    ResetDBSyncCounters(SyncSkippedCounts());
}

} // namespace
