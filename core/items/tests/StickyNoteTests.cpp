// The cascade of new sticky windows and the sticky rectangle's packing.
#include "core/items/StickyNote.h"

#include <gtest/gtest.h>

namespace {

// Checks the cascade and the rectangle packing without a database. The cascade position and the
// screen size hook are shared by the whole process, so the fixture puts both back after each test.
class StickyCascadeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetStickyCascade(); }
    void TearDown() override {
        SetVirtualScreenSizeHook(nullptr);
        ResetStickyCascade();
    }
};

TEST_F(StickyCascadeTest, stepsTwentyPixelsFromTwoHundred) {
    const QPoint expected[] = {{220, 220}, {240, 240}, {260, 260}};
    for (const QPoint& p : expected) EXPECT_EQ(NextStickyCascadePoint(), p);
}

TEST_F(StickyCascadeTest, wrapsOnEachAxisAtTheScreenSizeLessTwoHundred) {
    SetVirtualScreenSizeHook([] { return QSize(1024, 768); });
    struct Step {
        int step;
        int x;
        int y;
    } table[] = {{1, 220, 220}, {18, 560, 560}, {19, 580, 200}, {31, 820, 440}, {32, 200, 460}, {33, 220, 480}};
    // Counts steps across the table, since the cascade only moves forward. The limits are 824 and
    // 568: step 19 would give y 580 and wraps to 200, step 32 would give x 840 and wraps likewise.
    int done = 0;
    for (const Step& s : table) {
        QPoint p;
        while (done < s.step) {
            p = NextStickyCascadePoint();
            ++done;
        }
        SCOPED_TRACE(s.step);
        EXPECT_EQ(p, QPoint(s.x, s.y));
    }
}

TEST(StickyRect, packsFourSignedWordsLittleEndian) {
    const TStickyRect r{-5, 300, 640, -2};
    // Left fills the lowest word: -5 is FFFB, 300 is 012C, 640 is 0280 and -2 is FFFE at the top.
    EXPECT_EQ(r.Packed(), quint64(0xFFFE0280012CFFFBull));
    EXPECT_EQ(TStickyRect::FromPacked(r.Packed()), r);
    EXPECT_EQ(TStickyRect::FromPacked(0).Width, 0);
}

} // namespace
