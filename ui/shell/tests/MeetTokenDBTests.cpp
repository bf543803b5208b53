// The Meet account's refresh token: kept in the secret store under the
// database, never in the per-database row every user can read; a token
// still in the row of an older copy is read and moved at the next save.

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/platform/SecretStore.h"
#include "ui/shell/MainForm.h"
#include "testing/TestSupport.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

const QString MeetSecret = QStringLiteral("1//meet-secret-4711");
const QString MeetRow = QStringLiteral("TasksGoogleMeetRefreshToken").left(20);

class MeetTokenDBTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        TSecretStore::ResetForTests(Data.File(QStringLiteral("Secrets")));
    }
    void TearDown() override {
        ShellDBTest::TearDown();
        TSecretStore::ResetForTests();
    }
    std::optional<QString> Kept() {
        return TSecretStore::Instance().Read(QStringLiteral("database %1").arg(Form->FDB->idDB()),
                                             QStringLiteral("Google Meet"), QStringLiteral("RefreshToken"));
    }
    vexatest::TempFolder Data;
};

TEST_F(MeetTokenDBTest, theMeetTokenLivesInTheSecretStoreAndTheRowKeepsNone) {
    ASSERT_TRUE(Open());
    Form->FTasksGoogleMeetEMail = QStringLiteral("me@example.test");
    Form->FTasksGoogleMeetRefreshToken = MeetSecret;
    Form->DBSave();
    EXPECT_EQ(Kept().value_or(QString()), MeetSecret);
    EXPECT_TRUE(ReadParam2(*Form->FDB, MeetRow, 0).isEmpty());
    Form->DBClose(true);
    QFile file(DatabaseFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(MeetSecret.toUtf8()));
    file.close();

    ASSERT_TRUE(Open());
    EXPECT_EQ(Form->FTasksGoogleMeetRefreshToken, MeetSecret);
    EXPECT_EQ(Form->FTasksGoogleMeetEMail, QStringLiteral("me@example.test"));
    // Forgotten: the store holds it no longer.
    Form->FTasksGoogleMeetRefreshToken.clear();
    Form->FTasksGoogleMeetEMail.clear();
    Form->DBSave();
    EXPECT_FALSE(Kept().has_value());
}

TEST_F(MeetTokenDBTest, eachSaveLeavesTheStoreHoldingExactlyTheTokenInMemory) {
    ASSERT_TRUE(Open());
    // The token in memory before a save, and what the store holds after it.
    struct TCase {
        QString Token;
        std::optional<QString> Kept;
    } cases[] = {
        {QString(), std::nullopt},            // nothing to remove
        {MeetSecret, MeetSecret},             // written
        {MeetSecret, MeetSecret},             // unchanged
        {QStringLiteral("1//other"), QStringLiteral("1//other")},
        {QString(), std::nullopt},            // removed
        {QString(), std::nullopt},
    };
    for (const TCase& c : cases) {
        Form->FTasksGoogleMeetEMail = c.Token.isEmpty() ? QString() : QStringLiteral("me@example.test");
        Form->FTasksGoogleMeetRefreshToken = c.Token;
        Form->DBSave();
        EXPECT_EQ(Kept(), c.Kept) << c.Token.toStdString();
        EXPECT_TRUE(ReadParam2(*Form->FDB, MeetRow, 0).isEmpty());
    }
}

TEST_F(MeetTokenDBTest, aTokenStillInTheRowIsReadAndMovedAtTheNextSave) {
    // An older copy wrote both rows (the window is closed meanwhile).
    {
        std::unique_ptr<TDB> older = Connect(QStringLiteral("SYSDBA"));
        WriteParam2(*older, QStringLiteral("TasksGoogleMeetEMail"), QStringLiteral("me@example.test"), 0);
        WriteParam2(*older, MeetRow, MeetSecret, 0);
    }
    ASSERT_TRUE(Open());
    EXPECT_EQ(Form->FTasksGoogleMeetRefreshToken, MeetSecret);
    Form->DBSave();
    EXPECT_EQ(Kept().value_or(QString()), MeetSecret);
    EXPECT_TRUE(ReadParam2(*Form->FDB, MeetRow, 0).isEmpty());
}

} // namespace
} // namespace vexashelltest
