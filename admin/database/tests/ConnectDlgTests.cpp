// The connect dialog without a server: the remembered logins with and
// without password, the field rules, and a failed connection test that
// keeps the dialog open and remembers nothing.

#include "admin/database/ConnectDlg.h"

#include "core/db/schema/CheckDBConnect.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// The settings are global and outlive a test, so SetUp gives each test the same known values and
// TearDown resets them.
class ConnectDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{80, QStringLiteral("Error")}, {3313, QStringLiteral("Connect")}});
        Settings::Servers::Servers = QStringList{QStringLiteral("db.local")};
        Settings::Servers::ServerFiles = QStringList{QStringLiteral("/data/team.vexa")};
        // One login with a password after the bar and one without, for the two outcomes of picking
        // a login.
        Settings::Logins::Logins = QStringList{QStringLiteral("ALICE|secret"), QStringLiteral("BOB")};
        Settings::Logins::LastLogin = QStringLiteral("EARLIER");
        Settings::Logins::LastPassword = QStringLiteral("earlier");
    }
    void TearDown() override {
        Settings::Servers::Servers.Reset();
        Settings::Servers::ServerFiles.Reset();
        Settings::Logins::Logins.Reset();
        Settings::Logins::LastLogin.Reset();
        Settings::Logins::LastPassword.Reset();
        // Waits for the connection threads to end, so that none started by one test is still
        // running in the next.
        vexatest::ProcessUntil([] { return TCheckDBConnectThread::Running() == 0; });
    }
};

// The list must show the login alone: the stored "ALICE|secret" appears as ALICE.
TEST_F(ConnectDlgTest, pickingARememberedLoginFillsItsPasswordOrEmptiesIt) {
    TConnectDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connect"));
    ASSERT_EQ(dialog.LoginCB->count(), 2);
    EXPECT_EQ(dialog.LoginCB->itemText(0), QStringLiteral("ALICE"));
    EXPECT_EQ(dialog.LoginCB->itemText(1), QStringLiteral("BOB"));
    EXPECT_EQ(dialog.ServerCB->itemText(0), QStringLiteral("db.local"));
    EXPECT_EQ(dialog.FileCB->itemText(0), QStringLiteral("/data/team.vexa"));
    EXPECT_FALSE(dialog.SelServerBtn->isVisible()); // no network browser

    dialog.LoginCB->setCurrentIndex(0);
    // The handler is called directly, so the test does not depend on which signal of the combo box
    // leads to it.
    dialog.LoginCBClick();
    EXPECT_EQ(dialog.PasswordEd->text(), QStringLiteral("secret"));
    EXPECT_TRUE(dialog.RememberPassCB->isChecked());
    // BOB comes second on purpose: the field still holds "secret" from ALICE, so an empty field
    // proves that it was cleared.
    dialog.LoginCB->setCurrentIndex(1);
    dialog.LoginCBClick();
    EXPECT_TRUE(dialog.PasswordEd->text().isEmpty());
    EXPECT_FALSE(dialog.RememberPassCB->isChecked());
}

TEST_F(ConnectDlgTest, okNeedsAllFourFieldsAndLoginsAreUpperCaseOfAtMostThirtyCharacters) {
    TConnectDialog dialog;
    dialog.show();
    dialog.ServerCB->setEditText(QStringLiteral("db.local"));
    dialog.FileCB->setEditText(QStringLiteral("/data/team.vexa"));
    dialog.LoginCB->setEditText(QString());
    dialog.PasswordEd->clear();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    // Three fields are filled after this, and the button must stay disabled until the password
    // makes the fourth.
    dialog.LoginCB->lineEdit()->insert(QStringLiteral("carol"));
    EXPECT_EQ(dialog.LoginCB->currentText(), QStringLiteral("CAROL"));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.PasswordEd->setText(QStringLiteral("pw"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    // Emptying one field again must disable the button, so the rule is checked in both directions.
    dialog.FileCB->setEditText(QString());
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    // 40 characters go in and 30 come out, in upper case for the login; for the password only the
    // length is checked.
    dialog.LoginCB->lineEdit()->setText(QString(40, u'x'));
    EXPECT_EQ(dialog.LoginCB->currentText(), QString(30, u'X'));
    dialog.PasswordEd->setText(QString(40, u'p'));
    EXPECT_EQ(dialog.PasswordEd->text().size(), 30);
}

TEST_F(ConnectDlgTest, aFailedTestKeepsTheDialogOpenAndRemembersNothing) {
    // A port nobody listens on.
    QTcpServer probe;
    // Without a port number the system picks a free one. Closing the probe gives it up again, so
    // the connection attempt below finds no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    struct TCase {
        QString Server;
        QString Path;
        QString ExpectedServer;
        QString ExpectedPath;
    };
    // In the first case the leading backslashes of the server are dropped and the port stays. In
    // the second the host in the path replaces the server field, port included, and the share C
    // becomes the drive C:.
    const TCase cases[] = {
        {QStringLiteral("\\\\127.0.0.1/%1").arg(port), QStringLiteral("/data/x.vexa"),
         QStringLiteral("127.0.0.1/%1").arg(port), QStringLiteral("/data/x.vexa")},
        // A share path names the server's drive.
        {QStringLiteral("127.0.0.1/%1").arg(port), QStringLiteral("\\\\127.0.0.1\\C\\data\\x.vexa"),
         QStringLiteral("127.0.0.1"), QStringLiteral("C:\\data\\x.vexa")},
    };
    for (const TCase& c : cases) {
        TConnectDialog dialog;
        dialog.show();
        dialog.ServerCB->setEditText(c.Server);
        dialog.FileCB->setEditText(c.Path);
        dialog.LoginCB->setEditText(QStringLiteral("DAVE"));
        dialog.PasswordEd->setText(QStringLiteral("typed"));
        dialog.RememberPassCB->setChecked(true);
        // Must exist before the click, because the error is shown during it: the count of calls is
        // checked right afterwards without waiting.
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        dialog.OKBtn->click();
        EXPECT_EQ(dialog.FServer, c.ExpectedServer) << vexatest::S(c.Path);
        EXPECT_EQ(dialog.FFileName, c.ExpectedPath) << vexatest::S(c.Path);
        EXPECT_EQ(dialog.ConnectionName(), c.ExpectedServer + u':' + c.ExpectedPath);
        EXPECT_EQ(answers.Calls().size(), 1) << "the error of the test is shown";
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.ModalResult(), mrNone);
        EXPECT_EQ(dialog.PasswordEd->text(), QStringLiteral("typed"));
        // The remember box is ticked, yet the lists must still hold exactly what SetUp put there,
        // with no trace of DAVE or the typed password.
        EXPECT_EQ(Settings::Servers::Servers.Get(), QStringList{QStringLiteral("db.local")});
        EXPECT_EQ(Settings::Servers::ServerFiles.Get(), QStringList{QStringLiteral("/data/team.vexa")});
        EXPECT_EQ(Settings::Logins::Logins.Get(),
                  (QStringList{QStringLiteral("ALICE|secret"), QStringLiteral("BOB")}));
        EXPECT_EQ(Settings::Logins::LastPassword.Get(), QStringLiteral("earlier"));
    }
}

// The first dialog is closed and destroyed in its own block, so the second can get the width only
// from what was saved. Cancel is used, so the bounds must be kept without an OK.
TEST_F(ConnectDlgTest, theBoundsAreKeptWithTheFixedHeightAndAtLeastTheLeastWidth) {
    QRect closed;
    {
        TConnectDialog dialog;
        dialog.show();
        EXPECT_EQ(dialog.height(), ScaleByDPI(265));
        EXPECT_GE(dialog.width(), ScaleByDPI(260));
        // 420 is well above the least width of 260, so a dialog that merely opened at its minimum
        // would fail the last check.
        dialog.resize(ScaleByDPI(420), dialog.height());
        closed = dialog.geometry();
        dialog.CancelBtn->click();
    }
    // Only the size is compared, not the position.
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("ConnectDlg")).size(), closed.size());
    TConnectDialog again;
    again.show();
    EXPECT_EQ(again.width(), closed.width());
}

// From s0 to s11, moving s5 to the top should give s5, s0 to s4 and s6 to s9: s5 is moved rather
// than repeated, and s10 and s11 fall off the end.
TEST_F(ConnectDlgTest, recentListsKeepTenEntriesWithTheNewestFirst) {
    QStringList many;
    for (int i = 0; i < 12; ++i) many << QStringLiteral("s%1").arg(i);
    const QStringList moved = MovedToTop(many, QStringLiteral("s5"));
    EXPECT_EQ(moved.size(), 10);
    EXPECT_EQ(moved.first(), QStringLiteral("s5"));
    EXPECT_EQ(moved.count(QStringLiteral("s5")), 1);
    EXPECT_EQ(moved.at(1), QStringLiteral("s0"));
}

} // namespace
