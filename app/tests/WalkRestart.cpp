// The walk's last case of the first start: its files are listed last, so
// the cases of every other walk file have run before it.

#include "app/tests/WalkFixture.h"

using namespace vexawalk;

// The program ends as at an exit and is
// started again on the same files; the second start's cases run there.
TEST_F(Walk, startedAgainOnTheSameFilesTheProgramFindsEveryItemAndRunsEveryCommand) {
    // Every other case of the first start has had its turn: this one is
    // the suite's last.
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(::testing::UnitTest::GetInstance()->current_test_info()->name(),
              std::string(suite->GetTestInfo(suite->total_test_count() - 1)->name()))
        << "the start again is not the last case of the first start";
    StopProgram();
    EXPECT_EQ(RunSecondStart(QStringLiteral("WalkAfterRestart.*")), 0) << "the second start's cases failed (above)";
}
