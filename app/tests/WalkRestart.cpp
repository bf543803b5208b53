// The walk's last case of the first start: its files are listed last, so
// the cases of every other walk file have run before it.

#include "app/tests/WalkFixture.h"

using namespace vexawalk;

// The program ends as at an exit and is
// started again on the same files; the second start's cases run there.
TEST_F(Walk, startedAgainOnTheSameFilesTheProgramFindsEveryItemAndRunsEveryCommand) {
    StopProgram();
    EXPECT_EQ(RunSecondStart(QStringLiteral("WalkAfterRestart.*")), 0) << "the second start's cases failed (above)";
}
