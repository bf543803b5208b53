#include "sync/framework/SyncColors.h"
#include "sync/google/GoogleSyncItems.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace GoogleSync;

TColor RGB(int r, int g, int b) {
    return TColor(r | (g << 8) | (b << 16));
}

TEST(SyncColorsTest, distanceIsPlainRGBAndNearMeansBelow256WithTheFirstOfTies) {
    struct Case {
        TColor A, B;
        double Distance;
    } distances[] = {
        {RGB(0, 0, 0), RGB(0, 0, 0), 0},
        {RGB(255, 0, 0), RGB(0, 0, 0), 255},
        {RGB(0, 0, 0), RGB(0, 255, 0), 255},
        {RGB(3, 4, 0), RGB(0, 0, 0), 5},
        {RGB(10, 20, 30), RGB(13, 24, 30), 5},
        {RGB(0, 0, 0), RGB(255, 255, 255), std::sqrt(3.0) * 255},
    };
    for (const Case& c : distances) EXPECT_DOUBLE_EQ(SyncColors::ColorDistance(c.A, c.B), c.Distance);
    // The high byte (no colour flags) takes no part.
    EXPECT_DOUBLE_EQ(SyncColors::ColorDistance(TColor(0x01000000), 0), 0);

    struct Nearest {
        TColor Color;
        std::vector<TColor> Palette;
        int Expected;
    } nearest[] = {
        {RGB(0, 0, 0), {}, -1},
        {RGB(0, 0, 0), {RGB(255, 0, 0)}, 0},               // 255: near
        {RGB(0, 0, 0), {RGB(160, 0, 0) , RGB(0, 200, 0)}, 0},
        {RGB(0, 0, 0), {RGB(181, 181, 0)}, 0},              // 255.97: near
        {RGB(0, 0, 0), {RGB(148, 148, 148)}, -1},           // 256.34: too far
        {RGB(0, 0, 0), {RGB(148, 148, 148), RGB(181, 181, 0)}, 1},
        {RGB(10, 10, 10), {RGB(12, 10, 10), RGB(8, 10, 10)}, 0}, // a tie: the first
        {RGB(10, 10, 10), {RGB(40, 10, 10), RGB(8, 10, 10)}, 1},
    };
    for (const Nearest& c : nearest) EXPECT_EQ(SyncColors::NearestColor(c.Color, c.Palette), c.Expected);
}

TEST(GoogleRemoteKeyTest, theLaterOfTwoEntriesAnswersAndAnEmptyListGivesNone) {
    TItemInfoList list;
    EXPECT_EQ(IndexOfRemoteKey(list, 7), -1);
    TRemoteKeyIndex empty(list);
    EXPECT_EQ(empty.Find(7), nullptr);
    for (qint64 key : {5, 7, 9, 7, 0}) {
        list.push_back(std::make_unique<TItemInfo>());
        list.back()->ID = key;
    }
    EXPECT_EQ(IndexOfRemoteKey(list, 7), 3);
    EXPECT_EQ(IndexOfRemoteKey(list, 5), 0);
    EXPECT_EQ(IndexOfRemoteKey(list, 0), 4);
    EXPECT_EQ(IndexOfRemoteKey(list, 8), -1);

    // The index gives the same entries, also after removals and appends.
    TRemoteKeyIndex index(list);
    for (qint64 key : {5, 7, 9, 0, 8}) {
        const int i = IndexOfRemoteKey(list, key);
        EXPECT_EQ(index.Find(key), i < 0 ? nullptr : list[size_t(i)].get()) << key;
    }
    index.Removed(list[3].get());
    list.erase(list.begin() + 3);
    EXPECT_EQ(index.Find(7), list[1].get());
    list.push_back(std::make_unique<TItemInfo>());
    list.back()->ID = 5;
    index.Appended(list.back().get());
    EXPECT_EQ(index.Find(5), list.back().get());
    EXPECT_EQ(IndexOfRemoteKey(list, 5), int(list.size()) - 1);
    index.Removed(list[1].get());
    list.erase(list.begin() + 1);
    EXPECT_EQ(index.Find(7), nullptr);
    EXPECT_EQ(IndexOfRemoteKey(list, 7), -1);
}

} // namespace
