// The notes side list over the embedded database: offscreen widgets, the
// real refresh thread on its own connection.
#include "core/db/schema/Database.h"
#include "core/items/tests/ItemDBFixture.h"
#include "modules/frames/SyncThr.h"
#include "modules/notes/NotesSubForm.h"
#include "ui/foundation/MainServices.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

class NotesSubFormTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
    }
    void TearDown() override {
        Pane.reset();
        ModuleRefresh::StopRefreshThreads();
        SetMainDatabase(nullptr);
        Program.reset();
        ItemDBTest::TearDown();
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TNotesSubForm> Pane;
};

TEST_F(NotesSubFormTest, thePaneScrollsEvery25MsWhileDragging) {
    Pane = std::make_unique<TNotesSubForm>();
    ASSERT_NE(Pane->ScrollTimer, nullptr);
    EXPECT_EQ(Pane->ScrollTimer->interval(), 25);
}

} // namespace vexatest
