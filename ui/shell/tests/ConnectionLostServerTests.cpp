// The main connection to a database server cut under the window: it is
// made again after the pause and work goes on; a reconnect that fails
// tells the user and ends the program with a failure.
#include "ui/shell/MainForm.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "testing/TcpProxy.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class ConnectionLostServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        SetLangTexts({{3305, QStringLiteral("Lost for good")}, {3306, QStringLiteral("Lost")}});
        TMainForm::FReconnectDelayMs = 0;
        TMainForm::FEndProcess = [this](int Code) { Ended = Code; };
    }
    void TearDown() override {
        Form.reset();
        FirstIdleRunning = false;
        TMainForm::FReconnectDelayMs = 3000;
        TMainForm::FEndProcess = {};
        ClearLangTexts();
        ResetShellStateForTesting();
    }
    // The window's main connection attached to a fresh server database
    // through the proxy.
    void Attach(const vexatest::ServerSettings& S, vexatest::TcpProxy& Proxy) {
        const QString path = Folder.File(QStringLiteral("lost.vexa"));
        TIBDatabase create;
        create.SetLoginPrompt(false);
        create.SetDatabaseName(S.DatabaseName(path));
        create.SetParams({QStringLiteral("USER '%1' PASSWORD '%2'").arg(S.User, S.Password)});
        create.CreateDatabase();
        create.Close();
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        // The idle duties read program tables this bare database lacks.
        FirstIdleRunning = true;
        TIBDatabase* db = Form->FDB->DB();
        db->SetLoginPrompt(false);
        db->SetDatabaseName(QStringLiteral("127.0.0.1/%1:%2").arg(Proxy.Port()).arg(path));
        db->SetParams({"user_name=" + S.User, "password=" + S.Password});
        db->Open();
        Form->InstallConnectionLostHandler();
    }
    vexatest::TempFolder Folder;
    std::unique_ptr<TMainForm> Form;
    int Ended = -1;
};

TEST_F(ConnectionLostServerTest, aCutConnectionIsMadeAgainAndWorkGoesOn) {
    VEXA_REQUIRE_TEST_SERVER(s);
    vexatest::TcpProxy proxy("127.0.0.1", s.Port);
    Attach(s, proxy);
    proxy.CutAll();
    TIBDatabaseInfo(Form->FDB->DB()).PageSize();
    EXPECT_FALSE(Form->FDB->DB()->Connected());
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->FDB->DB()->Connected(); }));
    EXPECT_EQ(TIBDatabaseInfo(Form->FDB->DB()).PageSize(), 8192);
    EXPECT_EQ(Ended, -1);
}

TEST_F(ConnectionLostServerTest, aReconnectThatFailsEndsWithAFailure) {
    VEXA_REQUIRE_TEST_SERVER(s);
    auto proxy = std::make_unique<vexatest::TcpProxy>("127.0.0.1", s.Port);
    Attach(s, *proxy);
    TPromptAnswerer answers;
    proxy->CutAll();
    proxy.reset();
    TIBDatabaseInfo(Form->FDB->DB()).PageSize();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Ended != -1; }));
    EXPECT_EQ(Ended, 1);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Lost for good"));
}

} // namespace
