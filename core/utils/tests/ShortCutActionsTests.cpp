// The table of assignable shortcut actions: its groups in order, each
// action once, and every row named by a language text or a sync kind.
#include "core/utils/ShortCutActions.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Walks the table returned by ShortCutActions() from top to bottom, where a title row opens a
// group and the rows after it belong to that group until the next title. The tests check the order
// of titles and actions, the uniqueness of action ids and name texts, and the Modules value that
// goes with an action's group. That group is computed from the id, not from the place in the
// table: 403 is listed among the 700s but counts as group 4.
TEST(ShortCutActionsTest, theGroupsComeInTheirOrderWithTheirActions) {
    const std::vector<int> Titles{1500, 1506, 1404, 1507, 1508, 1512, 1509, 1516, 1513, 168};
    const std::vector<std::vector<int>> Groups{
        {100, 101, 102, 103, 104, 105, 106, 107, 199, 198},
        {200, 201, 202, 203, 204, 205, 206, 207},
        {700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 403},
        {300, 301, 302, 303, 304, 305, 306, 307, 308, 309},
        {400, 401, 402, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415},
        {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514},
        {600, 601, 602},
        {800, 801, 802, 803, 804, 805, 806, 807, 808, 809, 810, 811},
        {900, 901, 902, 903, 904, 905},
        {1000, 1005, 1009, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019},
    };
    std::vector<int> SeenTitles;
    std::vector<std::vector<int>> Seen;
    for (const TShortCutAction& Row : ShortCutActions()) {
        if (IsShortCutGroupTitle(Row)) {
            SeenTitles.push_back(Row.NameText);
            Seen.emplace_back();
            continue;
        }
        // The table has to begin with a title; without one, back() would be called on an empty
        // vector.
        ASSERT_FALSE(Seen.empty());
        Seen.back().push_back(Row.ActionId);
    }
    EXPECT_EQ(SeenTitles, Titles);
    EXPECT_EQ(Seen, Groups);
}

TEST(ShortCutActionsTest, eachActionIsNamedOnceAndSyncRowsByTheirKind) {
    std::set<int> Ids, Texts;
    for (const TShortCutAction& Row : ShortCutActions()) {
        if (IsShortCutGroupTitle(Row)) continue;
        // insert reports false in second when the value was there already, which exposes a
        // duplicate.
        EXPECT_TRUE(Ids.insert(Row.ActionId).second) << Row.ActionId;
        // A row without a name text is a sync row, and its Modules field holds the kind instead of
        // module bits: action 1013 has kind 13.
        if (Row.NameText == 0) {
            EXPECT_EQ(ShortCutActionGroup(Row.ActionId), 10);
            EXPECT_EQ(Row.Modules, Row.ActionId - 1000);
        } else {
            EXPECT_TRUE(Texts.insert(Row.NameText).second) << Row.NameText;
        }
        EXPECT_GE(Row.DefaultShortCut, 0);
        EXPECT_LE(Row.DefaultShortCut, 0xFFFF);
    }
    EXPECT_EQ(ShortCutActionGroup(403), 4);
    EXPECT_EQ(ShortCutActionGroup(1013), 10);
}

TEST(ShortCutActionsTest, moduleRowsCarryTheirModuleBit) {
    for (const TShortCutAction& Row : ShortCutActions()) {
        // Sync rows are left out because their Modules value isn't a bit mask.
        if (IsShortCutGroupTitle(Row) || Row.NameText == 0) continue;
        const int G = ShortCutActionGroup(Row.ActionId);
        if (G == 3) {
            EXPECT_EQ(Row.Modules, 1 << 9) << Row.ActionId;
        }
        if (G == 4) {
            EXPECT_EQ(Row.Modules, 1 << 10) << Row.ActionId;
        }
        if (G == 8) {
            EXPECT_EQ(Row.Modules, 1 << 13) << Row.ActionId;
        }
        if (Row.ActionId == 100 || Row.ActionId == 700) {
            EXPECT_EQ(Row.Modules, 0);
        }
    }
}

} // namespace
