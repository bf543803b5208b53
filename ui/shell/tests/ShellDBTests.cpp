// The main window's open and close of a real program database.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/ItemServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

TEST_F(ShellDBTest, openAndCloseRunTheirStepsAndEventsInOrder) {
    QStringList calls;
    TShellServices& s = ShellServicesTable();
    s.BeforeDatabaseOpen = [&] { calls << QStringLiteral("before open"); };
    s.AfterDatabaseOpen = [&] { calls << QStringLiteral("after open"); };
    s.StartMailManagers = [&](bool now) { calls << QStringLiteral("mail managers %1").arg(now); };
    s.StartThreadManager = [&](bool run) { calls << QStringLiteral("sync scheduler %1").arg(run); };
    s.StopThreadManager = [&] { calls << QStringLiteral("exit profiles"); };
    s.FreeSyncScheduler = [&] { calls << QStringLiteral("free scheduler"); };

    ASSERT_TRUE(Open());
    EXPECT_TRUE(Form->Connected());
    EXPECT_TRUE(Form->NoDBOpenLab->isHidden());
    EXPECT_FALSE(Settings::Files::FileClosed.Get());
    EXPECT_EQ(Form->FDB->AlertCount(), 5);
    Form->DBClose(false);
    EXPECT_FALSE(Form->Connected());
    EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    EXPECT_TRUE(Settings::Files::FileClosed.Get());

    const QStringList order{QStringLiteral("DBOpen"),          QStringLiteral("event:AfterOpen"),
                            QStringLiteral("DBStartThreads"),  QStringLiteral("event:StartThreads"),
                            QStringLiteral("DBStartThreads OK"), QStringLiteral("DBOpen OK"),
                            QStringLiteral("DBClose"),         QStringLiteral("event:BeforeClose"),
                            QStringLiteral("DBSave"),          QStringLiteral("DBSave OK"),
                            QStringLiteral("DBStopThreads"),   QStringLiteral("event:StopThreads"),
                            QStringLiteral("DBStopThreads OK"), QStringLiteral("event:AfterClose"),
                            QStringLiteral("DBClose OK")};
    EXPECT_EQ(Only(order), order);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before open"), QStringLiteral("after open"),
                                  QStringLiteral("mail managers 1"), QStringLiteral("sync scheduler 1"),
                                  QStringLiteral("exit profiles"), QStringLiteral("free scheduler")}));
}

TEST_F(ShellDBTest, theOpenFileRequestedAgainShowsItsNoticeAndChangesNothing) {
    ASSERT_TRUE(Open());
    ShellRecord().clear();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    EXPECT_TRUE(Open());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("open already"));
    EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Information"));
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBClose")));
    EXPECT_TRUE(Form->Connected());
}

TEST_F(ShellDBTest, aRefusedOpenLeavesNoDatabaseAndTheNoticeShown) {
    EXPECT_FALSE(Form->DBOpen(QString(), false, -1, false));
    vexatest::TempFolder folder;
    const QString missing = folder.File(QStringLiteral("missing.vexa"));
    TPromptAnswerer answers;
    EXPECT_FALSE(Form->DBOpen(missing, false, -1, false));
    EXPECT_FALSE(Form->Connected());
    EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    EXPECT_FALSE(Form->FOpening);
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBOpen OK")));
}

TEST_F(ShellDBTest, withoutForceAClosedWindowClosesNothing) {
    Form->DBClose(false);
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBClose")));
}

} // namespace
} // namespace vexashelltest
