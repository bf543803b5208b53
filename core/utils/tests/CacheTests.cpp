// The list views' small caches and bookkeeping: the size-limited cache,
// item stamps, branch counts, identifier positions and column shrinking.

#include "core/platform/VexaError.h"
#include "core/utils/LimitedCache.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// A cached object that reports when it is freed.
struct TTracked {
    TTracked(QString name, QSet<QString>& freed) : Name(std::move(name)), Freed(freed) {}
    // The name is all that remains of a freed object, so objects that share a key but need telling
    // apart get different names, such as A1 and A2.
    ~TTracked() { Freed.insert(Name); }
    QString Name;
    // A reference, so the set must outlive every tracked object. The caches are locals of the test
    // bodies and go before the fixture that holds the set.
    QSet<QString>& Freed;
};

class LimitedCacheTest : public ::testing::Test {
protected:
    // Ownership starts with the caller and moves into the cache with Add. From then on a name
    // turning up in Freed means that the cache let the object go.
    std::unique_ptr<TTracked> Make(const QString& name) { return std::make_unique<TTracked>(name, Freed); }
    // The result follows the order of the candidates, so it tells which keys are present and
    // nothing about their age.
    static QStringList KeysOf(const TLimitedCache<TTracked>& cache, const QStringList& candidates) {
        QStringList present;
        for (const QString& k : candidates)
            if (cache.Find(k)) present << k;
        return present;
    }
    // GoogleTest builds a new fixture for each test, so every test starts with an empty set.
    QSet<QString> Freed;
};

TEST_F(LimitedCacheTest, addingBeyondTheLimitEvictsTheOldestAndFreesIt) {
    TLimitedCache<TTracked> cache(2);
    cache.Add("A", Make("A"));
    cache.Add("B", Make("B"));
    // The third entry goes over the limit of 2, so A, the first one added, must leave and be
    // destroyed at once.
    cache.Add("C", Make("C"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(KeysOf(cache, {"A", "B", "C"}), QStringList({"B", "C"}));
    EXPECT_EQ(Freed, QSet<QString>({"A"}));
}

TEST_F(LimitedCacheTest, addingAPresentKeyFreesTheOldObjectAndMakesItNewest) {
    TLimitedCache<TTracked> cache(2);
    cache.Add("A", Make("A1"));
    cache.Add("B", Make("B"));
    // The cache is full here, but replacing A does not raise the count, so B must stay. Only the
    // old object A1 is freed, and the order of age becomes B, A.
    cache.Add("A", Make("A2"));
    EXPECT_EQ(Freed, QSet<QString>({"A1"}));
    ASSERT_NE(cache.Find("A"), nullptr);
    EXPECT_EQ(cache.Find("A")->Name, "A2");
    // B is now the oldest, so it goes first.
    cache.Add("C", Make("C"));
    EXPECT_EQ(KeysOf(cache, {"A", "B", "C"}), QStringList({"A", "C"}));
    EXPECT_EQ(Freed, QSet<QString>({"A1", "B"}));
}

TEST_F(LimitedCacheTest, evictionFollowsAddingNotUse) {
    TLimitedCache<TTracked> cache(2);
    cache.Add("A", Make("A"));
    cache.Add("B", Make("B"));
    // Five lookups would make A the most recently used entry. It is still evicted next, because
    // Find leaves the order of age alone.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(cache.Find("A"), nullptr);
    cache.Add("C", Make("C"));
    EXPECT_EQ(KeysOf(cache, {"A", "B", "C"}), QStringList({"B", "C"}));
}

TEST_F(LimitedCacheTest, limitOfZeroOrLessKeepsEverything) {
    // The smallest int stands at the far end of the range, where taking 1 from the limit would
    // overflow. Any value up to 0 has to mean no limit.
    for (const int limit : {0, -1, std::numeric_limits<int>::min()}) {
        TLimitedCache<TTracked> cache(limit);
        for (int i = 0; i < 1000; ++i)
            cache.Add(QString::number(i), Make(QString::number(i)));
        EXPECT_EQ(cache.Count(), 1000) << "limit " << limit;
        EXPECT_NE(cache.Find("0"), nullptr) << "limit " << limit;
    }
}

TEST_F(LimitedCacheTest, limitOfOneKeepsTheLastAdded) {
    TLimitedCache<TTracked> cache(1);
    cache.Add("A", Make("A"));
    cache.Add("B", Make("B"));
    // The new entry must survive its own Add: with room for one, it is the older entry that gives
    // way.
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Find("A"), nullptr);
    ASSERT_NE(cache.Find("B"), nullptr);
}

TEST_F(LimitedCacheTest, keysAreCaseSensitive) {
    // No limit, so that a count of 2 can only come from the two spellings being separate keys.
    TLimitedCache<TTracked> cache(0);
    cache.Add("a", Make("lower"));
    cache.Add("A", Make("upper"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Find("a")->Name, "lower");
    EXPECT_EQ(cache.Find("A")->Name, "upper");
}

TEST_F(LimitedCacheTest, findsEveryKeyAmongManyInAnyAddingOrder) {
    // The limit equals the number of keys, so a lookup that fails points to the search and not to
    // an eviction.
    TLimitedCache<TTracked> cache(500);
    std::mt19937 rng(7);
    QStringList keys;
    // The random front part makes the keys arrive in no sorted order, and the running number at
    // the end keeps them distinct even when the random part repeats.
    for (int i = 0; i < 500; ++i)
        keys << QStringLiteral("%1_%2_%3").arg(rng() % 100000).arg(48).arg(i);
    for (const QString& k : keys)
        cache.Add(k, Make(k));
    for (const QString& k : keys) {
        ASSERT_NE(cache.Find(k), nullptr) << k.toStdString();
        EXPECT_EQ(cache.Find(k)->Name, k);
    }
    EXPECT_EQ(cache.Find("missing"), nullptr);
    // A null key is looked up like any other absent key and gives a null pointer.
    EXPECT_EQ(cache.Find(QString()), nullptr);
}

TEST_F(LimitedCacheTest, removeAndClearFreeTheirEntries) {
    TLimitedCache<TTracked> cache(3);
    cache.Add("A", Make("A"));
    cache.Add("B", Make("B"));
    // Removing an absent key has to leave both the count and the other entries alone.
    cache.Remove("missing");
    EXPECT_EQ(cache.Count(), 2);
    cache.Remove("A");
    EXPECT_EQ(Freed, QSet<QString>({"A"}));
    EXPECT_EQ(cache.Find("A"), nullptr);
    // The removed key no longer counts as oldest: three more fit beside B.
    cache.Add("C", Make("C"));
    // B, C and D make three, exactly the limit. If A were still in the record of age, this Add
    // could count one entry too many and evict.
    cache.Add("D", Make("D"));
    EXPECT_EQ(KeysOf(cache, {"B", "C", "D"}), QStringList({"B", "C", "D"}));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    // The set gathers over the whole test: A came from Remove, the other three from Clear.
    EXPECT_EQ(Freed, QSet<QString>({"A", "B", "C", "D"}));
    // Clear must also reset the record of age, so that the cache can be filled again from the
    // start.
    cache.Add("E", Make("E"));
    EXPECT_EQ(cache.Count(), 1);
}

TEST_F(LimitedCacheTest, destroyingTheCacheFreesItsObjects) {
    {
        TLimitedCache<TTracked> cache(0);
        cache.Add("A", Make("A"));
        cache.Add("B", Make("B"));
    }
    EXPECT_EQ(Freed, QSet<QString>({"A", "B"}));
}

TEST(ItemStampTest, sameOnlyWhenAllFiveFieldsAreEqual) {
    // Only the addresses of these two are used, as two different objects; their values play no
    // part.
    int first = 0, second = 0;
    const TItemStamp base = MakeItemStamp(&first, 42, TDateTime(45000.5), false, "Find");
    struct TCase {
        const char* What;
        TItemStamp Other;
        bool Same;
    };
    // Each row that must differ changes exactly one field of the base stamp, so a field left out
    // of the comparison fails its own row. The time is a number of days, and one millisecond is
    // about 1.16e-8 of a day. A double near 45000 still resolves that, so the two times really are
    // different values.
    const TCase cases[] = {
        {"identical", MakeItemStamp(&first, 42, TDateTime(45000.5), false, "Find"), true},
        {"other object", MakeItemStamp(&second, 42, TDateTime(45000.5), false, "Find"), false},
        {"no object", MakeItemStamp(nullptr, 42, TDateTime(45000.5), false, "Find"), false},
        {"other id", MakeItemStamp(&first, 43, TDateTime(45000.5), false, "Find"), false},
        {"changed a millisecond later",
         MakeItemStamp(&first, 42, TDateTime(45000.5 + 1 / TDateTime::MSecsPerDay), false, "Find"), false},
        {"read-only", MakeItemStamp(&first, 42, TDateTime(45000.5), true, "Find"), false},
        {"find text in other case", MakeItemStamp(&first, 42, TDateTime(45000.5), false, "find"), false},
        {"no find text", MakeItemStamp(&first, 42, TDateTime(45000.5), false, QString()), false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SameItemStamp(base, c.Other), c.Same) << c.What;
        // Compared both ways round, since the answer must not depend on which stamp comes first.
        EXPECT_EQ(SameItemStamp(c.Other, base), c.Same) << c.What;
    }
    // An empty and a null text are the same text.
    EXPECT_TRUE(SameItemStamp(MakeItemStamp(nullptr, 0, TDateTime(), false, QString()),
                              MakeItemStamp(nullptr, 0, TDateTime(), false, QStringLiteral(""))));
    // A default stamp equals one made from no object, id 0, a default time and no text, so its
    // fields must all start at those values.
    EXPECT_TRUE(SameItemStamp(TItemStamp(), MakeItemStamp(nullptr, 0, TDateTime(), false, QString())));
}

TEST(ItemStampTest, stampChangedUnlessValueAndFlagAgree) {
    struct TCase {
        int OldValue, NewValue;
        bool OldFlag, NewFlag, Changed;
    };
    // The value and the flag are varied separately and together. The last row changes both, which
    // must not cancel out, and lowers the value, so the test is for a difference and not for
    // growth.
    const TCase cases[] = {
        {300, 300, false, false, false}, {300, 300, true, true, false}, {300, 301, false, false, true},
        {300, 300, false, true, true},   {300, 299, true, false, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(StampChanged(c.OldValue, c.NewValue, c.OldFlag, c.NewFlag), c.Changed)
            << c.OldValue << "->" << c.NewValue << " " << c.OldFlag << "->" << c.NewFlag;
}

void ExpectCount(const TBranchCounts& counts, qint64 id, int all, int checked, bool readOnlyBelow) {
    // Checked first because value() returns a default count for an absent id, which would pass
    // quietly wherever zeros are expected. The assertion leaves only this helper, and the calling
    // test goes on.
    ASSERT_TRUE(counts.contains(id)) << "id " << id;
    const TBranchCount c = counts.value(id);
    EXPECT_EQ(c.All, all) << "id " << id;
    EXPECT_EQ(c.Checked, checked) << "id " << id;
    EXPECT_EQ(c.ReadOnlyBelow, readOnlyBelow) << "id " << id;
}

TEST(BranchCountsTest, everyNodeCountsItselfAndItsDescendants) {
    // A (counted, checked); B under A (counted); C under B (not counted, read-only).
    const QList<qint64> ids = {10, 20, 30};
    // Parents are positions in these arrays, not identifiers, and -1 marks a root. The 1 in the
    // last place makes the item with id 20 the parent of the item with id 30.
    const QList<int> parents = {-1, 0, 1};
    const QList<bool> counted = {true, true, false};
    const QList<bool> checked = {true, false, false};
    const QList<bool> readOnly = {false, false, true};
    TBranchCounts counts;
    // The build has to empty the result first; with this entry left in, the size below would be 4.
    counts.insert(99, TBranchCount{5, 5, true}); // from an earlier build
    BuildBranchCounts(ids, parents, counted, checked, readOnly, counts);
    EXPECT_EQ(counts.size(), 3);
    // A counts itself and B, which gives 2, and only A is checked, which gives 1. The read-only
    // mark comes up from C two levels below, although C itself is not counted.
    ExpectCount(counts, 10, 2, 1, true);
    ExpectCount(counts, 20, 1, 0, true);
    // An item that is not counted still gets an entry with zeros, and its own read-only state is
    // enough to set the flag.
    ExpectCount(counts, 30, 0, 0, true);
}

TEST(BranchCountsTest, checkedCountsOnlyCountedItemsAndSiblingsAddUp) {
    // Root R with children X (counted, checked), Y (not counted but checked), Z (counted).
    const QList<qint64> ids = {1, 2, 3, 4};
    const QList<int> parents = {-1, 0, 0, 0};
    const QList<bool> counted = {false, true, false, true};
    const QList<bool> checked = {false, true, true, false};
    const QList<bool> readOnly = {false, false, false, false};
    TBranchCounts counts;
    BuildBranchCounts(ids, parents, counted, checked, readOnly, counts);
    // The root is not counted itself, so its 2 comes from X and Z. Y is checked but not counted,
    // so it adds nothing to the checked number, which stays at 1 from X.
    ExpectCount(counts, 1, 2, 1, false);
    ExpectCount(counts, 2, 1, 1, false);
    ExpectCount(counts, 3, 0, 0, false);
    ExpectCount(counts, 4, 1, 0, false);
}

TEST(BranchCountsTest, nodeWithoutIdentifierPassesCountsToItsAncestors) {
    // A <- (no id) <- C
    const QList<qint64> ids = {7, 0, 9};
    const QList<int> parents = {-1, 0, 1};
    const QList<bool> yes = {true, true, true};
    const QList<bool> no = {false, false, false};
    TBranchCounts counts;
    BuildBranchCounts(ids, parents, yes, yes, no, counts);
    // Id 0 means no identifier, so the middle item gets no entry, but the path from C to A still
    // runs through it.
    EXPECT_EQ(counts.size(), 2);
    EXPECT_FALSE(counts.contains(0));
    // A, the item without an id and C are each counted and checked, so A shows 3 and 3.
    ExpectCount(counts, 7, 3, 3, false);
    ExpectCount(counts, 9, 1, 1, false);
}

TEST(BranchCountsTest, loopingParentChainsAreWalkedOnce) {
    struct TCase {
        const char* What;
        QList<int> Parents;
        QList<int> ExpectedAll; // per item, in order
    };
    // Each item adds itself once to every distinct item on its way up, itself included, and stops
    // on meeting one already visited. With parents {1, 0}, item 0 adds to 0 and 1, and item 1 adds
    // to 1 and 0, so both reach 2. Without that stop the walk would never end.
    const TCase cases[] = {
        {"item is its own parent", {0}, {1}},
        {"two items parent each other", {1, 0}, {2, 2}},
        {"loop of three", {1, 2, 0}, {3, 3, 3}},
        {"a chain running into a loop", {-1, 2, 3, 1}, {1, 3, 3, 3}},
    };
    for (const TCase& c : cases) {
        QList<qint64> ids;
        QList<bool> yes, no;
        for (qsizetype i = 0; i < c.Parents.size(); ++i) {
            // Ids start at 100 because an id of 0 would get no entry.
            ids << 100 + i;
            yes << true;
            no << false;
        }
        TBranchCounts counts;
        BuildBranchCounts(ids, c.Parents, yes, no, no, counts);
        for (qsizetype i = 0; i < ids.size(); ++i)
            EXPECT_EQ(counts.value(ids[i]).All, c.ExpectedAll[i]) << c.What << ", item " << i;
    }
}

TEST(BranchCountsTest, emptyArraysGiveNoCounts) {
    TBranchCounts counts;
    // Even a build without items replaces the result, so this old entry has to go.
    counts.insert(1, TBranchCount{1, 0, false});
    BuildBranchCounts({}, {}, {}, {}, {}, counts);
    EXPECT_TRUE(counts.isEmpty());
}

TEST(BranchCountsTest, malformedArraysRaiseAndLeaveTheResult) {
    const QList<qint64> ids = {1, 2};
    const QList<bool> two = {true, true};
    const QList<bool> one = {true};
    struct TCase {
        const char* What;
        QList<int> Parents;
        QList<bool> Counted;
    };
    // One array is wrong in each row. With two items, the valid parents are -1, 0 and 1, so 2 and
    // -2 are the nearest values to be refused.
    const TCase cases[] = {
        {"short counted array", {-1, 0}, one},
        {"short parent array", {-1}, two},
        {"parent past the end", {-1, 2}, two},
        {"parent below -1", {-2, 0}, two},
    };
    for (const TCase& c : cases) {
        TBranchCounts counts;
        counts.insert(5, TBranchCount{1, 1, true});
        EXPECT_THROW(BuildBranchCounts(ids, c.Parents, c.Counted, two, two, counts), EListError) << c.What;
        // The arrays must be checked before the result is emptied, so a refused call leaves the
        // earlier counts in place.
        EXPECT_EQ(counts.size(), 1) << c.What;
        EXPECT_TRUE(counts.contains(5)) << c.What;
    }
}

TEST(IndexesOfIDsTest, mapsEachTextToTheFirstPositionOfItsIdentifier) {
    const QList<qint64> ids = {5, 7, 5, 0, -3, std::numeric_limits<qint64>::max()};
    struct TCase {
        const char* Text;
        int Index;
    };
    // The whole text has to be a decimal 64-bit number: a trailing letter, a decimal point, a hex
    // prefix or a value one past the maximum all give -1. The id 5 stands at positions 0 and 2,
    // and the first one wins.
    const TCase cases[] = {
        {"7", 1},    {"5", 0}, // first of two
        {"-3", 4},   {"9223372036854775807", 5},
        {"0", -1}, // 0 is never an identifier, though IDs holds one
        {"12", -1},  {"", -1},
        {"abc", -1}, {"7x", -1},
        {"5.0", -1}, {"9223372036854775808", -1}, // beyond 64 bits
        {"0x7", -1},
    };
    QStringList texts;
    for (const TCase& c : cases)
        texts << QString::fromLatin1(c.Text);
    const QList<int> result = IndexesOfIDs(ids, texts);
    // The loop below reads the result by position, so a wrong length has to end the test here.
    ASSERT_EQ(result.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(result[i], cases[i].Index) << "text \"" << cases[i].Text << "\"";
}

TEST(IndexesOfIDsTest, emptyInputs) {
    EXPECT_TRUE(IndexesOfIDs({}, {}).isEmpty());
    // Every text gets its own place in the result even with no ids to search, so the caller can
    // match texts and indexes by position.
    EXPECT_EQ(IndexesOfIDs({}, {"1", "2"}), QList<int>({-1, -1}));
    const QList<qint64> ids = {1};
    EXPECT_TRUE(IndexesOfIDs(ids, {}).isEmpty());
}

// One pixel per flexible column and walk, straight from the rule; the
// tested function takes whole walks at once.
void ShrinkPixelByPixel(std::vector<int>& widths, const QList<bool>& flexible, int& total, int target,
                        int minWidth) {
    // Each pass is one walk from left to right that takes at most one pixel from each flexible
    // column.
    while (total > target) {
        bool removed = false;
        // The target is tested inside the walk as well, so the last walk may stop halfway, and the
        // leftmost columns then end up one pixel smaller than the others.
        for (size_t c = 0; c < widths.size() && total > target; ++c) {
            if (flexible[c] && widths[c] > minWidth) {
                --widths[c];
                --total;
                removed = true;
            }
        }
        // A walk that took nothing means every flexible column is at its minimum or below. Without
        // this exit, a target out of reach would loop forever.
        if (!removed) break;
    }
}

TEST(ShrinkToFitTest, takesPixelsFromFlexibleColumnsInTurn) {
    struct TCase {
        const char* What;
        std::vector<int> Widths;
        QList<bool> Flexible;
        // The total is handed over separately and need not match the sum of the widths: in one
        // case a column of 50 comes with a total of 1000. It falls by the 18 pixels taken, to 982.
        int Total, Target, MinWidth;
        std::vector<int> ExpectedWidths;
        int ExpectedTotal;
    };
    // With 10 pixels to lose, two flexible columns give 5 each: 100 to 95 and 40 to 35. With 9,
    // four full walks take 8 and the fifth takes one from the first column only, leaving 95 and
    // 36. For {40, 100} with a minimum of 32, eight walks take 8 from each, and the second column
    // alone gives the remaining 24, ending at 68.
    const TCase cases[] = {
        {"even share", {100, 50, 40}, {true, false, true}, 190, 180, 32, {95, 50, 35}, 180},
        {"last walk stops at the target",
         {100, 50, 40},
         {true, false, true},
         190,
         181,
         32,
         {95, 50, 36},
         181},
        {"a column stops at the minimum", {40, 100}, {true, true}, 140, 100, 32, {32, 68}, 100},
        {"target out of reach", {40, 40, 90}, {true, true, false}, 170, 10, 32, {32, 32, 90}, 154},
        {"already fits", {100, 100}, {true, true}, 200, 200, 32, {100, 100}, 200},
        {"below the target", {100, 100}, {true, true}, 150, 200, 32, {100, 100}, 150},
        {"no flexible column", {100, 100}, {false, false}, 200, 100, 32, {100, 100}, 200},
        {"flexible columns at the minimum",
         {32, 20, 100},
         {true, true, false},
         152,
         100,
         32,
         {32, 20, 100},
         152},
        {"no columns", {}, {}, 50, 10, 32, {}, 50},
        {"total above the widths' sum", {50}, {true}, 1000, 0, 32, {32}, 982},
        {"very wide columns", {1000000000, 1000000000}, {true, true}, 2000000000, 4, 1, {2, 2}, 4},
        {"negative target", {40, 40}, {true, true}, 80, -100, 0, {0, 0}, 0},
    };
    for (const TCase& c : cases) {
        std::vector<int> widths = c.Widths;
        int total = c.Total;
        // The widths and the total are changed in place, so the call works on copies and the table
        // stays as written. The case with two columns of 1000000000 needs nearly a billion walks,
        // which is why they have to be taken in bulk.
        ShrinkToFit(widths, c.Flexible, total, c.Target, c.MinWidth);
        EXPECT_EQ(widths, c.ExpectedWidths) << c.What;
        EXPECT_EQ(total, c.ExpectedTotal) << c.What;
    }
}

TEST(ShrinkToFitTest, agreesWithPixelByPixelWalksOnRandomColumns) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        const int columns = static_cast<int>(rng() % 7);
        std::vector<int> widths;
        QList<bool> flexible;
        int sum = 0;
        for (int c = 0; c < columns; ++c) {
            // Widths run from 0 to 199 and the minimum from 0 to 49, so some columns start below
            // the minimum. Those must be left as they are and not widened.
            widths.push_back(static_cast<int>(rng() % 200));
            flexible << (rng() % 3 != 0);
            sum += widths.back();
        }
        const int minWidth = static_cast<int>(rng() % 50);
        // Targets run from -50 to 349, which covers ones that can never be reached and ones that
        // already fit.
        const int target = static_cast<int>(rng() % 400) - 50;
        std::vector<int> expected = widths;
        int expectedTotal = sum;
        // The slow walk runs on its own copy before ShrinkToFit changes the originals, so both
        // start from the same widths and total.
        ShrinkPixelByPixel(expected, flexible, expectedTotal, target, minWidth);
        int total = sum;
        ShrinkToFit(widths, flexible, total, target, minWidth);
        ASSERT_EQ(widths, expected) << "round " << round;
        ASSERT_EQ(total, expectedTotal) << "round " << round;
    }
}

TEST(ShrinkToFitTest, arraysOfDifferentLengthsRaise) {
    std::vector<int> widths = {100, 100};
    const QList<bool> flexible = {true};
    int total = 200;
    EXPECT_THROW(ShrinkToFit(widths, flexible, total, 100, 32), EListError);
    // The lengths are compared before any pixel is taken, so a refused call changes neither the
    // total nor the widths.
    EXPECT_EQ(total, 200);
    EXPECT_EQ(widths, std::vector<int>({100, 100}));
}

TEST(PickObjectTest, takesBOnlyWhenFlagIsOffAndBIsAssigned) {
    int a = 0, b = 0;
    struct TCase {
        bool Flag;
        int* B;
        int* Expected;
    };
    // These are all four combinations of the flag and a present or null second pointer. Only the
    // flag off together with a pointer that is set picks the second one.
    const TCase cases[] = {{false, &b, &b}, {false, nullptr, &a}, {true, &b, &a}, {true, nullptr, &a}};
    for (const TCase& c : cases)
        EXPECT_EQ(PickObject(c.Flag, &a, c.B), c.Expected) << c.Flag << " " << (c.B != nullptr);
    // The type is named because it cannot be deduced from nullptr. With nothing in second place
    // the first pointer is returned, even when that one is null as well.
    EXPECT_EQ(PickObject<int>(false, nullptr, nullptr), nullptr);
}

} // namespace
