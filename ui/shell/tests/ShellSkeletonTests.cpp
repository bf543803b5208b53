/*
 * Checks that a new main window has only null FForms entries.
 */
#include "ui/shell/MainForm.h"

#include <gtest/gtest.h>

TEST(MainFormSkeleton, StartsWithEightEmptySlots) {
    TMainForm Form;
    for (TSyncForm* Slot : Form.FForms) EXPECT_EQ(Slot, nullptr);
}
