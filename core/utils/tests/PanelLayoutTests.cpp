// The column arithmetic of the details panes.

#include "core/utils/PanelLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelLayoutTest, countEqualLeadingStopsAtTheFirstDifference) {
    struct Case {
        QStringList A, B;
        int Expected;
    };
    const Case cases[] = {
        {{}, {}, 0},
        {{"803:e0:9:25"}, {}, 0},
        {{"801:t", "802:t", "803:e0"}, {"801:t", "802:t", "803:e1"}, 2},
        {{"801:t", "802:t"}, {"801:t", "802:t", "805:t"}, 2},
        {{"a", "b", "c"}, {"x", "b", "c"}, 0},
        {{"a", "b", "c"}, {"a", "b", "c"}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(CountEqualLeading(c.A, c.B), c.Expected) << c.A.join(u'|').toStdString();
}

TEST(PanelLayoutTest, notesFitWhenTheOtherColumnAndTheSmallerNotesHeightFit) {
    struct Case {
        int Above, Other, Min, Needed, Visible;
        bool Expected;
    };
    const Case cases[] = {
        {100, 0, 134, 500, 234, true},    // the minimum is enough
        {100, 0, 134, 500, 233, false},
        {100, 0, 134, 50, 150, true},     // short notes need less than the minimum
        {100, 0, 134, 50, 149, false},
        {100, 400, 134, 50, 399, false},  // the other column is taller
        {100, 400, 134, 50, 400, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotesFitVisible(c.Above, c.Other, c.Min, c.Needed, c.Visible), c.Expected)
            << c.Above << ' ' << c.Other << ' ' << c.Needed << ' ' << c.Visible;
}

TEST(PanelLayoutTest, splitPanelsMovesFromTheEndWhileTheFirstColumnStaysTheTallerHalf) {
    struct Case {
        std::vector<int> Heights;
        int Last, Min, Visible, Expected;
    };
    const Case cases[] = {
        {{}, -1, 134, 500, 0},
        {{900}, 0, 134, 100, 0},               // one panel always stays
        {{300, 200}, 1, 134, 1000, 0},         // moving would make the first column the shorter
        {{1000, 100, 100}, 2, 134, 5000, 2},   // both small panels go, the first stays
        {{300, 400}, 1, 134, 500, 0},          // too tall: the second column would not fit
        {{300, 400}, 1, 134, 534, 1},          // just fits under the visible height
        {{300, 400}, 1, 134, 700, 0},          // everything fits in the first column
        {{1000, 100, 100}, 1, 134, 5000, 1},   // panels after LastIndex are not counted
        {{300, 400}, 7, 134, 534, 1},          // LastIndex past the end is the last panel
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitPanelsForColumns(c.Heights, c.Last, c.Min, c.Visible), c.Expected)
            << c.Heights.size() << " panels, last " << c.Last << ", visible " << c.Visible;
}

} // namespace
