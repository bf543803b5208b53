// The connect dialog against the test server: a server typed with two
// leading backslashes connects, and what a successful connection remembers.

#include "admin/database/ConnectDlg.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/schema/CheckDBConnect.h"
#include "core/db/schema/Database.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using vexatest::ServerSettings;

// Drives the connect dialog against a live test server and compares what it leaves in the settings
// and in the current login. MakeDatabase first creates a file through that server, Connect then
// types the values into a TConnectDialog and clicks its OK button, and the test reads the settings
// afterwards. Those settings are shared by the whole process, so TearDown resets them and waits
// for running connection checks to end before the next test starts.
class ConnectServerTest : public ::testing::Test {
protected:
    void TearDown() override {
        Settings::Servers::Servers.Reset();
        Settings::Servers::ServerFiles.Reset();
        Settings::Logins::Logins.Reset();
        Settings::Logins::LastLogin.Reset();
        Settings::Logins::LastPassword.Reset();
        SetCurrentLogin({});
        vexatest::ProcessUntil([] { return TCheckDBConnectThread::Running() == 0; });
    }
    // A database file made through the test server; its path there.
    QString MakeDatabase(const ServerSettings& s) {
        const QString path = Folder.File(QStringLiteral("connect.vexa"));
        TIBDatabase db;
        db.SetLoginPrompt(false);
        db.SetDatabaseName(s.DatabaseName(path));
        db.SetParams({QStringLiteral("USER '%1' PASSWORD '%2'").arg(s.User, s.Password)});
        db.CreateDatabase();
        db.Close();
        return path;
    }
    // The dialog is shown without a modal loop, so click() runs the OK handler and returns here.
    // Name and the modal result are read before the dialog is destroyed, and Name is set after a
    // refused connection too.
    bool Connect(const QString& Server, const QString& Path, const QString& Login, const QString& Password,
                 bool Remember, QString& Name) {
        TConnectDialog dialog;
        dialog.show();
        dialog.ServerCB->setEditText(Server);
        dialog.FileCB->setEditText(Path);
        dialog.LoginCB->setEditText(Login);
        dialog.PasswordEd->setText(Password);
        dialog.RememberPassCB->setChecked(Remember);
        dialog.OKBtn->click();
        Name = dialog.ConnectionName();
        return dialog.ModalResult() == mrOk;
    }
    vexatest::TempFolder Folder;
};

TEST_F(ConnectServerTest, twoLeadingBackslashesReachTheSameServerAndTheLoginIsRememberedOnce) {
    VEXA_REQUIRE_TEST_SERVER(s);
    const QString path = MakeDatabase(s);
    TPromptAnswerer answers;
    QString name;
    // The literal is two backslashes in the typed text. The login goes in as lower case, so the
    // upper-case name expected below has to come from the dialog.
    ASSERT_TRUE(Connect(QStringLiteral("\\\\") + s.Address(), path, s.User.toLower(), s.Password, false, name));
    EXPECT_EQ(name, s.DatabaseName(path));
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_EQ(Settings::Logins::Logins.Get(), QStringList{s.User.toUpper()});
    EXPECT_EQ(Settings::Logins::LastLogin.Get(), s.User.toUpper());
    EXPECT_EQ(CurrentLogin().UserName, s.User.toUpper());
    EXPECT_EQ(CurrentLogin().Password, s.Password);
    EXPECT_EQ(Settings::Servers::ServerFiles.Get(), QStringList{path});

    // Again, now with the password remembered: one entry, at the top.
    Settings::Logins::Logins = QStringList{QStringLiteral("OTHER"), s.User.toUpper()};
    // The stored list already holds the plain login in second place. Remembering the password
    // turns that entry into login, bar, password and moves it to the front instead of adding a
    // second one.
    ASSERT_TRUE(Connect(s.Address(), path, s.User, s.Password, true, name));
    EXPECT_EQ(Settings::Logins::Logins.Get(),
              (QStringList{s.User.toUpper() + u'|' + s.Password, QStringLiteral("OTHER")}));
    EXPECT_EQ(Settings::Servers::Servers.Get().first(), s.Address());
}

} // namespace
