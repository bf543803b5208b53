// Item kinds and identifiers: the generator's exact sequence, the identifier
// layout of both widths and reading the kind back.

#include "core/utils/ItemID.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The SplitMix64 words for seed 0 and the first xoshiro256** outputs from
// them, worked out from the published algorithms.
constexpr quint64 SplitMixOfZero[4] = {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full,
                                       0xF88BB8A8724C81ECull};
constexpr quint64 FirstOutputs[6] = {0x99EC5F36CB75F2B4ull, 0xBF6E1F784956452Aull, 0x1A5F849D4933E6E0ull,
                                     0x6AA594F1262D2D2Cull, 0xBBA5AD4A1F842E59ull, 0xFFEF8375D9EBCACAull};

quint64 Rotl(quint64 x, int k) {
    return (x << k) | (x >> (64 - k));
}

TEST(RandomGeneratorTest, splitMixOfSeedZeroGivesTheWellKnownWords) {
    // Checks the constants the other tests rely on against a plain rendering
    // of the algorithm, so a typo in a table is caught here.
    quint64 x = 0;
    for (const quint64 expected : SplitMixOfZero) {
        x += 0x9E3779B97F4A7C15ull;
        quint64 z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        EXPECT_EQ(z ^ (z >> 31), expected);
    }
    quint64 s[4] = {SplitMixOfZero[0], SplitMixOfZero[1], SplitMixOfZero[2], SplitMixOfZero[3]};
    const quint64 result = Rotl(s[1] * 5, 7) * 9;
    EXPECT_EQ(result, FirstOutputs[0]);
}

TEST(RandomGeneratorTest, seededThreadDrawsTheXoshiroSequence) {
    SeedRandomForTesting(0);
    for (const quint64 expected : FirstOutputs)
        EXPECT_EQ(NextRandom64(), expected);
}

TEST(RandomGeneratorTest, derivedDrawsUseOneStepEachAsRemainders) {
    SeedRandomForTesting(0);
    EXPECT_EQ(RandomInt31(), int(FirstOutputs[0] % (quint64(1) << 31)));
    EXPECT_EQ(NewRandomID(), qint64(FirstOutputs[1] & 0x7FFFFFFFFFFFFFFFull));
    EXPECT_EQ(RandomBelow(1000), FirstOutputs[2] % 1000);
    EXPECT_EQ(RandomBelow(~quint64(0)), FirstOutputs[3] % ~quint64(0));
}

TEST(RandomGeneratorTest, rangeZeroDrawsNothingAndRangeOneStillAdvances) {
    SeedRandomForTesting(0);
    EXPECT_EQ(RandomBelow(0), 0u);
    EXPECT_EQ(NextRandom64(), FirstOutputs[0]);
    EXPECT_EQ(RandomBelow(1), 0u);
    EXPECT_EQ(NextRandom64(), FirstOutputs[2]);
}

TEST(RandomGeneratorTest, randomIDFromDrawsUntilTheMinimumIsReached) {
    // The 31-bit draws of seed 0 are 1266021044, 1230390570, 1228138208,
    // 640494892, 528756313, 1508625098: only the sixth reaches the minimum.
    SeedRandomForTesting(0);
    EXPECT_EQ(RandomIDFrom(1300000000), 1508625098);
    SeedRandomForTesting(0);
    EXPECT_EQ(RandomIDFrom(1266021044), 1266021044);
    for (int i = 0; i < 200; ++i)
        EXPECT_GE(RandomIDFrom(10000), 10000);
}

TEST(RandomGeneratorTest, eachThreadSeedsItsOwnState) {
    SeedRandomForTesting(0);
    constexpr int Draws = 8;
    std::vector<quint64> a(Draws), b(Draws);
    std::thread first([&] {
        for (quint64& v : a)
            v = NextRandom64();
    });
    std::thread second([&] {
        for (quint64& v : b)
            v = NextRandom64();
    });
    first.join();
    second.join();
    EXPECT_NE(a, b);
    EXPECT_NE(a.front(), FirstOutputs[0]) << "a new thread must not inherit the seeded state";
    // The other threads' draws left this thread's sequence alone.
    EXPECT_EQ(NextRandom64(), FirstOutputs[0]);
}

TEST(ItemIDTest, newIdentifiersCarryTheirKindInTheLayoutOfTheirWidth) {
    const quint64 draw = FirstOutputs[0] & 0x7FFFFFFFFFFFFFFFull;
    struct Case {
        TItemType Type;
        quint64 Expected;
    } cases[] = {
        {itContact, draw & 0x00FFFFFFFFFFFFFFull},
        {itNote, (quint64(2) << 56) | (draw & 0x00FFFFFFFFFFFFFFull)},
        {itSMTPServer, (quint64(15) << 56) | (draw & 0x00FFFFFFFFFFFFFFull)},
        {itCalendar, (quint64(17) << 24) | (draw & 0xFFFFFF)},
        {itMailFolder, (quint64(8) << 24) | (draw & 0xFFFFFF)},
        {itNoteTree, (quint64(12) << 24) | (draw & 0xFFFFFF)},
        {itToDoList, (quint64(13) << 24) | (draw & 0xFFFFFF)},
        {itAnchor, (quint64(16) << 24) | (draw & 0xFFFFFF)},
    };
    for (const Case& c : cases) {
        SeedRandomForTesting(0);
        EXPECT_EQ(quint64(NewItemID(c.Type)), c.Expected) << "kind " << c.Type;
    }
}

TEST(ItemIDTest, everyKindReadsBackFromItsOwnIdentifiers) {
    SeedRandomForTesting(12345);
    for (int kind = 0; kind < ItemTypeCount; ++kind)
        for (int i = 0; i < 50; ++i) {
            const qint64 id = NewItemID(TItemType(kind));
            ASSERT_EQ(ItemTypeOfID(id), kind) << std::hex << id;
            ASSERT_GE(id, 0);
        }
    const qint64 calendar = NewItemID(itCalendar);
    EXPECT_LT(calendar, qint64(18) << 24);
    EXPECT_LT(NewItemID(itContact), qint64(1) << 56);
}

TEST(ItemIDTest, kindOfIdentifier) {
    struct Case {
        qint64 ID;
        TItemType Expected;
    } cases[] = {
        {(qint64(12) << 24) | 0x123, itNoteTree},
        {(qint64(17) << 24), itCalendar},
        {(qint64(5) << 24) | 1, itContact},  // 5 is no 32-bit kind
        {0x7FFFFFFF, itContact},             // 127 in bits 24 to 31
        {-1, itContact},                     // top byte 255
        {(qint64(18) << 56) | 1, itContact}, // no kind 18
        {(qint64(3) << 56) | 7, itTask},
        {(qint64(17) << 56), itCalendar},                    // a 32-bit kind widened into the top byte
        {(qint64(1) << 32) | (qint64(12) << 24), itContact}, // at or above 2^32 only the top byte counts
        {0, itContact},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemTypeOfID(c.ID), c.Expected) << std::hex << c.ID;
}

TEST(ItemIDTest, itemLinkIsRecognisedByItsSchemeInAnyCase) {
    struct Case {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"vexa://db.vexa/notes/1", true}, {"VEXA://x", true},   {"Vexa://", true},
        {"vexa:/notes/1", false},         {" vexa://x", false}, {"", false},
        {"/notes/12/34", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsItemLink(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

} // namespace
