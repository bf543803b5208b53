#include "core/utils/DateTime.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(ClockTests, aFixedClockServesNowAndTodayUntilReleased) {
    const TDateTime fixed = TDateTime::Encode(2024, 2, 29, 13, 45);
    TDateTime::SetClockForTesting(fixed);
    EXPECT_EQ(TDateTime::Now().Value(), fixed.Value());
    EXPECT_EQ(TDateTime::Today().Value(), TDateTime::EncodeDate(2024, 2, 29).Value());
    TDateTime::ReleaseClockForTesting();
    const double system = TDateTime::FromQDateTime(QDateTime::currentDateTime()).Value();
    EXPECT_LT(std::abs(TDateTime::Now().Value() - system), 1.0 / 24);
}

} // namespace
