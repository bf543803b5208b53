// The look-ups of the sync pairs, the stored identifier texts, the names
// of the sync kinds and the mask bits of new users: no database needed.
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/User.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"

#include <gtest/gtest.h>

namespace {

// Holds four fixed rows, and the expected values in the tests below are positions and identifiers
// from this table. Rows 0 and 2 share remote id 5 and text "a" but have different local ids, so a
// search from the front and one from the back give different answers. Row 3 has remote id 0 and is
// known by its text alone.
class SyncLookupTest : public ::testing::Test {
protected:
    // The list never touches its connection for these calls.
    TDB Unopened;
    // Must stay below Unopened: members are built in declaration order, and the list is given the
    // connection when it is constructed.
    TSyncInfoList List{Unopened, stGoogle};
    void SetUp() override {
        // The remote id comes first and the local id second, so this row pairs remote 5 with local
        // 100.
        List.Add(5, 100, QStringLiteral("a"), QString());   // 0
        List.Add(6, 200, QStringLiteral("b"), QString());   // 1
        List.Add(5, 300, QStringLiteral("a"), QString());   // 2: duplicates of row 0
        List.Add(0, 400, QStringLiteral("txt"), QString()); // 3: text id only
    }
};

// Joining writes no comma when the second text is empty, and splitting cuts at the first comma.
// The round trip is therefore exact only for a first text without commas: "a,b" with no second
// text is stored as "a,b" and loads as "a" and "b".
TEST(SyncInfoTextTest, joinsAndSplitsTheStoredIdentifierText) {
    struct Case {
        QString idStr, id2Str, stored, loadedId, loadedId2;
    } cases[] = {
        {"abc", "", "abc", "abc", ""},
        {"abc", "etag1", "abc,etag1", "abc", "etag1"},
        {"a,b", "", "a,b", "a", "b"},      // a remote id with a comma comes back split
        {"x", "y,z", "x,y,z", "x", "y,z"}, // only the first comma splits
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TSyncInfoList::JoinIDs(c.idStr, c.id2Str), c.stored);
        // Starts with a leftover value so that a stored text without a comma proves that SplitIDs
        // empties the second part and does not merely leave it alone.
        QString id, id2 = QStringLiteral("left");
        TSyncInfoList::SplitIDs(c.stored, id, id2);
        EXPECT_EQ(id, c.loadedId) << c.stored.toStdString();
        EXPECT_EQ(id2, c.loadedId2) << c.stored.toStdString();
    }
}

// The second text belongs to one particular first text, so a new first text drops it. A caller
// that changes both has to set IDStr first and ID2Str afterwards, or the second value is lost.
TEST(SyncInfoTextTest, settingIDStrClearsID2StrAndSameValueChangesNothing) {
    TDB unopened;
    TSyncInfoList list(unopened, stCalDav);
    list.Add(1, 2, QStringLiteral("id"), QStringLiteral("etag"));
    TSyncInfo& info = *list[0];
    EXPECT_TRUE(info.IsNew);
    EXPECT_FALSE(info.Changed);
    // Setting the equal value must neither raise Changed nor clear the etag.
    info.SetIDStr(QStringLiteral("id"));
    EXPECT_FALSE(info.Changed);
    EXPECT_EQ(info.ID2Str(), QStringLiteral("etag"));
    info.SetIDStr(QStringLiteral("id2"));
    EXPECT_TRUE(info.Changed);
    EXPECT_TRUE(info.ID2Str().isEmpty());
    info.SetID2Str(QStringLiteral("tag2"));
    EXPECT_EQ(TSyncInfoList::JoinIDs(info.IDStr(), info.ID2Str()), QStringLiteral("id2,tag2"));
}

// With duplicates the highest row wins: remote 5 is in rows 0 and 2, and the answer is 2. A miss
// gives -1, the side flag keeps local and remote ids apart, and text is compared with regard to
// case. The 32-bit call without a flag searches the remote side.
TEST_F(SyncLookupTest, indexOfSyncInfoFindsTheLastMatch) {
    struct Case {
        const char* what;
        qsizetype got, expected;
    } cases[] = {
        {"remote 5", List.IndexOfSyncInfo(qint64(5), false), 2},
        {"remote 5, 32-bit", List.IndexOfSyncInfo(qint32(5)), 2},
        {"local 200", List.IndexOfSyncInfo(qint64(200), true), 1},
        {"local 5", List.IndexOfSyncInfo(qint64(5), true), -1},
        {"remote 7", List.IndexOfSyncInfo(qint64(7), false), -1},
        {"text a", List.IndexOfSyncInfo(QStringLiteral("a")), 2},
        {"text A", List.IndexOfSyncInfo(QStringLiteral("A")), -1},
        {"text txt", List.IndexOfSyncInfo(QStringLiteral("txt")), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// Unlike IndexOfSyncInfo, FindID takes the first matching row: remote 5 gives local 100 from row
// 0, not 300 from row 2. With onlyLocal set, the id is compared with local ids alone, so 5 is not
// found.
TEST_F(SyncLookupTest, findIDMapsBothWaysFromTheFront) {
    struct Case {
        qint64 id1;
        bool onlyLocal;
        bool found;
        qint64 id2;
    } cases[] = {
        {0, false, false, -7},                        // 0 is never looked up; id2 untouched
        {100, false, true, 5},                        // local to remote
        {300, true, true, 5},  {5, false, true, 100}, // remote to local: the first row wins
        {5, true, false, -7},  {999, false, false, -7},
    };
    for (const Case& c : cases) {
        // No row contains -7, so finding it afterwards shows that a failed look-up left the output
        // as it was.
        qint64 id2 = -7;
        EXPECT_EQ(List.FindID(c.id1, id2, c.onlyLocal), c.found) << c.id1;
        EXPECT_EQ(id2, c.id2) << c.id1;
    }
    // The text form searches by local id: 400 leads to "txt", while 5 exists only as a remote id
    // and is not found.
    QString text = QStringLiteral("none");
    EXPECT_TRUE(List.FindID(400, text));
    EXPECT_EQ(text, QStringLiteral("txt"));
    EXPECT_FALSE(List.FindID(5, text));
}

// The order of the two ids does not matter, but both must stand in the same row on opposite sides.
// Two zeros count as paired without any row. A single zero is compared like any other id, so 0 and
// 400 match row 3, and 6 with 6 fails because 6 is only a remote id.
TEST_F(SyncLookupTest, findIDsTellsWhetherTwoIdentifiersArePaired) {
    struct Case {
        qint64 a, b;
        bool paired;
    } cases[] = {{0, 0, true},   {100, 5, true}, {5, 100, true}, {200, 5, false},
                 {0, 400, true}, {400, 0, true}, {6, 6, false},  {0, 7, false}};
    for (const Case& c : cases)
        EXPECT_EQ(List.FindIDs(c.a, c.b), c.paired) << c.a << " " << c.b;
}

// The answers of a plain scan, which the indexed look-ups must give.
qsizetype ScanLast(const TSyncInfoList& L, qint64 ID, bool Local) {
    // Runs from the back so that the first hit is the last matching row.
    for (qsizetype i = L.Count() - 1; i >= 0; --i)
        if ((Local ? L[i]->idLocalRecord() : L[i]->idRecord()) == ID) return i;
    return -1;
}
// Partner is written only on a hit. Within one row the local id is tested before the remote one,
// which decides the answer when a number occurs on both sides.
bool ScanFindID(const TSyncInfoList& L, qint64 ID, qint64& Partner, bool OnlyLocal) {
    if (ID == 0) return false;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        if (L[i]->idLocalRecord() == ID) return Partner = L[i]->idRecord(), true;
        if (!OnlyLocal && L[i]->idRecord() == ID) return Partner = L[i]->idLocalRecord(), true;
    }
    return false;
}
// The early answer for two zeros has to come before the scan, since it holds for an empty list
// too.
bool ScanFindIDs(const TSyncInfoList& L, qint64 A, qint64 B) {
    if (A == 0 && B == 0) return true;
    for (qsizetype i = 0; i < L.Count(); ++i)
        if ((L[i]->idLocalRecord() == A && L[i]->idRecord() == B) || (L[i]->idRecord() == A && L[i]->idLocalRecord() == B))
            return true;
    return false;
}

// Compares the indexed look-ups with the plain scans after each of 300 mixed steps. Changing an id
// in a row that is already in the list is the delicate case, because the index must forget the old
// value and still find other rows that share it.
TEST_F(SyncLookupTest, indexedLookUpsAnswerAsTheScanThroughAddsDeletesAndChangedRows) {
    // Small identifiers so that rows share them on both sides and repeat.
    quint32 seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic repeat the same number sequence on each run.
    // The results lie between 0 and 8, the range that check covers in full.
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return qint64((seed >> 16) % 9);
    };
    const auto check = [&](int step) {
        for (qint64 id = 0; id < 9; ++id) {
            for (const bool local : {true, false})
                ASSERT_EQ(List.IndexOfSyncInfo(id, local), ScanLast(List, id, local)) << step << " " << id;
            for (const bool onlyLocal : {true, false}) {
                // Both outputs start equal, so comparing them after a miss also shows that FindID
                // wrote nothing.
                qint64 a = -1, b = -1;
                ASSERT_EQ(List.FindID(id, a, onlyLocal), ScanFindID(List, id, b, onlyLocal)) << step << " " << id;
                ASSERT_EQ(a, b) << step << " " << id;
            }
            // Covers all 81 ordered pairs, including those with zero and those with equal ids.
            for (qint64 other = 0; other < 9; ++other)
                ASSERT_EQ(List.FindIDs(id, other), ScanFindIDs(List, id, other)) << step << " " << id;
        }
    };
    // Drops the fixture's rows, whose local ids lie outside the range being checked.
    List.Clear();
    for (int step = 0; step < 300; ++step) {
        switch (next() % 5) {
        case 0:
        case 1: List.Add(next(), next(), QString(), QString()); break;
        case 2:
            // The count is tested first because a remainder by zero is undefined; on an empty list
            // the step changes nothing but is still checked.
            if (List.Count() > 0) List.Get(next() % List.Count())->SetidRecord(next());
            break;
        case 3:
            if (List.Count() > 0) List.Get(next() % List.Count())->SetidLocalRecord(next());
            break;
        default: List.AddNew(); break;
        }
        check(step);
    }
    // Clearing must empty the index along with the rows, or old ids would still be found.
    List.Clear();
    check(-1);
}

TEST(SyncProfileNamesTest, namesEveryKindAsTheProfileListShowsIt) {
    // Two of the names come from the language texts, so they must be set before the names are
    // asked for.
    SetLangTexts({{2421, QStringLiteral("Vexa Sync")}, {4231, QStringLiteral("Vexa Server")}});
    struct Case {
        TSyncType type;
        const char* name;
    } cases[] = {{stUnknown, ""},
                 {stOutlook, "Outlook"},
                 {stPPC, ""},
                 {stPalm, ""},
                 {stImpiCal, "iCal Import"},
                 {stVexaSync, "Vexa Sync"},
                 {stIMAP, "IMAP"},
                 {stEgroupware, "Stylite/Egroupware"},
                 {stHighRise, ""},
                 {stiPhone, "iPhone, iPad"},
                 {stOwnCloud, "ownCloud, NextCloud"},
                 {stiCalFeed, "iCal Feed"},
                 {stOutlookCom, "Office 365 / Outlook.com"},
                 {stMSToDo, "Microsoft To Do"},
                 {stVexaServer, "Vexa Server"},
                 {stExchange, "Microsoft 365"},
                 {TSyncType(31), ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TThreadParamList::GetSyncTypeName(c.type), QString::fromUtf8(c.name)) << int(c.type);
}

// One Assign of two lines reports one change, not two. Writing equal text through Put, SetValue or
// Assign reports none, which keeps a profile from looking edited when nothing differs.
TEST(SyncProfileParamsTest, aSameTextReplaceIsNoChangeAndALineWithoutEqualsReadsAsNoValue) {
    TThreadParamLines lines;
    int changes = 0;
    lines.OnChange = [&] { ++changes; };
    lines.Assign(QStringList{QStringLiteral("Color=5"), QStringLiteral("junk")});
    EXPECT_EQ(changes, 1);
    lines.Put(0, QStringLiteral("Color=5"));
    lines.SetValue(QStringLiteral("Color"), QStringLiteral("5"));
    lines.Assign(QStringList{QStringLiteral("Color=5"), QStringLiteral("junk")});
    EXPECT_EQ(changes, 1);
    // Replaces the value in its existing line: the count of changes rises to 2 while the number of
    // lines stays 2.
    lines.SetValue(QStringLiteral("Color"), QStringLiteral("6"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_TRUE(lines.Values(QStringLiteral("junk")).isEmpty());
}

// Each call also reserves the bit it returns. With 1, 2 and 8 used (mask 11) the first call gives
// 4 and the second 16. When only bit 63 is free, its value is negative as a signed number and must
// still be accepted.
TEST(UserMaskTest, nextFreeMaskTakesTheLowestUnusedBit) {
    struct Case {
        quint64 used;
        qint64 first, second;
    } cases[] = {
        {1 | 2 | 8, 4, 16},
        {0, 1, 2},
        {~quint64(0) >> 1, qint64(quint64(1) << 63), -1},
    };
    for (const Case& c : cases) {
        TDatabase unopened;
        TUserList users(unopened);
        users.AddUsedMask(c.used);
        EXPECT_EQ(users.NextFreeMask(), c.first);
        // Here -1 marks a case where the second call has to throw; it cannot be a real answer,
        // since a single bit never has that value.
        if (c.second == -1)
            EXPECT_THROW(users.NextFreeMask(), EVexaError);
        else
            EXPECT_EQ(users.NextFreeMask(), c.second);
    }
}

// Starting from no used bits, 64 calls take them all, and the next one must raise the error
// instead of handing out a bit twice.
TEST(UserMaskTest, allSixtyFourBitsUsedRaisesNoFreeUserBit) {
    TDatabase unopened;
    TUserList users(unopened);
    for (int i = 0; i < 64; ++i)
        users.NextFreeMask();
    try {
        users.NextFreeMask();
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_STREQ(e.what(), "No free user bit");
    }
}

} // namespace

// The kinds each sync type offers, as the masks over the kind numbers
// (bit 0 contacts ... bit 10 password entries) that the profiles store.
TEST(SyncTypeItemTypes, eachTypeOffersTheKindsOfItsMask) {
    // The position in the table is the number of the sync type, so the order must follow the
    // enumeration. For example, 0x49D at position 6 (stGoogle) sets bits 0, 2, 3, 4, 7 and 10.
    const TItemTypes masks[SyncTypeCount] = {0,     0x1D, 0x1D,  0x1D,  0,     0,     0x49D, 0,    0x1D, 0x18, 0x18,
                                             0x09,  0x1D, 0x09,  0x18,  0x14,  0x1D,  0x19,  0x11, 0x08, 0x419, 0x41D,
                                             0x89,  0x01, 0x41D, 0x41D, 0x18,  0x9D,  0x10,  0x41D, 0x9D};
    for (int type = 0; type < SyncTypeCount; ++type)
        EXPECT_EQ(SyncTypeItemTypes[type], masks[type]) << "sync type " << type;
    EXPECT_EQ(SyncTypeItemTypesOf(stGoogle), masks[stGoogle]);
    // Numbers just outside the table on either side offer no kinds and must not be used as an
    // index.
    EXPECT_EQ(SyncTypeItemTypesOf(-1), 0u);
    EXPECT_EQ(SyncTypeItemTypesOf(SyncTypeCount), 0u);
}
