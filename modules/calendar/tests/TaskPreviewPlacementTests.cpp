// Where the event preview card goes, as a table of anchors, work areas and
// main window rectangles.
#include "modules/calendar/TaskPreviewDlg.h"

#include <gtest/gtest.h>

namespace {

struct TPlacementCase {
    const char* Name;
    QRect Anchor;
    QPoint Mouse;
    QRect Work;
    QRect Client;
    QPoint Expected;
};

TEST(PreviewCardPlacement, followsTheRulesBesideAboveAndBelowTheItem) {
    const QSize card(297, 200);
    const QRect work(0, 0, 1920, 1040);
    const QRect client(100, 100, 1600, 900);
    const TPlacementCase cases[] = {
        // Room on the right: beside the item, top aligned.
        {"right of the item", QRect(300, 300, 100, 40), QPoint(350, 320), work, client, QPoint(408, 300)},
        // Near the window's right edge: to its left.
        {"left of the item", QRect(1500, 300, 100, 40), QPoint(1550, 320), work, client, QPoint(1195, 300)},
        // As wide as the window: below, centred on the mouse.
        {"below, centred on the mouse", QRect(110, 300, 1580, 20), QPoint(700, 310), work, client,
         QPoint(552, 328)},
        // The same bar near the window's bottom: above.
        {"above, centred on the mouse", QRect(110, 900, 1580, 20), QPoint(700, 910), work, client,
         QPoint(552, 692)},
        // No anchor: the mouse as a point.
        {"at the mouse", QRect(), QPoint(500, 500), work, client, QPoint(508, 500)},
        // A second monitor right of the first: its own work area and the window on it.
        {"second monitor", QRect(3700, 300, 100, 40), QPoint(3750, 320), QRect(1920, 0, 1920, 1040),
         QRect(2000, 50, 1830, 980), QPoint(3395, 300)},
        // A window smaller than the card: the work area is used instead.
        {"window smaller than the card", QRect(60, 60, 40, 20), QPoint(70, 70), work, QRect(50, 50, 200, 150),
         QPoint(108, 60)},
        // Clamped into the area at its bottom.
        {"clamped at the bottom", QRect(300, 950, 100, 40), QPoint(350, 960), work, client, QPoint(408, 792)},
    };
    for (const TPlacementCase& c : cases)
        EXPECT_EQ(PlacePreviewCard(c.Anchor, c.Mouse, card, c.Work, c.Client, 8), c.Expected) << c.Name;
}

} // namespace
