// The passwords window as the main window makes it: registered for view 6,
// created on first switch, its toolbar in the main toolbar and its entries
// filled by the refresh after the window is shown.
#include "modules/passwords/PassFrm.h"

#include "core/items/PassEntry.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class PassFrmShellTest : public vexashelltest::ShellDBTest {
protected:
    void TearDown() override {
        ModuleRefresh::StopRefreshThreads();
        for (int i = 0; i < ViewCount; ++i) RegisterModuleForm(i, nullptr);
        ShellDBTest::TearDown();
        TPasswordsForm::PassUndoStack.reset();
    }
};

TEST_F(PassFrmShellTest, theMainWindowOpensThePasswordsModule) {
    {
        std::unique_ptr<TDB> db = Connect(QStringLiteral("SYSDBA"));
        TPassEntryList list(*db);
        list.AddNew()->SetFieldByID(801, QStringLiteral("Through the shell"));
        list.Get(0)->Store(false);
    }
    InstallPasswordsModule();
    vexashelltest::EnsureShellControls(*Form);
    ASSERT_TRUE(Open(vmPasswords));
    Form->show();
    Form->ChangeViewMode(vmPasswords, false);
    auto* module = dynamic_cast<TPasswordsForm*>(Form->FForms[vmPasswords]);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Form->FActiveForm, module);
    // The module's top panel sits in the main toolbar.
    auto* toolbar = Form->findChild<QToolBar*>(QStringLiteral("TBXToolbar2"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isAncestorOf(module->TopPan));
    QDeadlineTimer deadline(20000);
    while (module->GetEntryCount() != 1 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    ASSERT_EQ(module->GetEntryCount(), 1);
    ASSERT_NE(module->FPassView->Entries().Count(), 0);
    EXPECT_EQ(module->FPassView->Entries().Get(0)->GetFieldByID(801), QStringLiteral("Through the shell"));
}

} // namespace
