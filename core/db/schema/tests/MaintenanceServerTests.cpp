// The maintenance and the login administration against the test server:
// backup, restore and check of server files, the server's logins, and the
// security service at open.
#include "core/db/IBSecurityService.h"
#include "core/db/IBServices.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/DatabaseThreads.h"
#include "core/db/schema/Schema.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ItemID.h"
#include "testing/CountingLibrary.h"
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vexatest::ServerSettings;
using vexatest::TempFolder;

QStringList ServerLogin(const ServerSettings& s) {
    return {QStringLiteral("user_name=") + s.User, QStringLiteral("password=") + s.Password};
}

TIBSecurityService* ServerAttachSecurity(TIBSecurityService& security, const ServerSettings& s) {
    security.SetLoginPrompt(false);
    security.SetParams(ServerLogin(s));
    security.SetServerName(s.Address());
    security.Attach();
    return &security;
}

bool ServerLists(TIBSecurityService& security, const QString& name) {
    security.DisplayUsers();
    for (int i = 0; i < security.UserInfoCount(); ++i)
        if (security.GetUserInfo(i)->UserName == name) return true;
    return false;
}

QString ServerEngineErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EIBError& e) {
        return e.Message();
    }
    return QString();
}

// A login of the test's own, dropped again afterwards.
QString ServerNewLoginName() {
    static int counter = 0;
    return QStringLiteral("VEXA_T%1_%2_%3")
        .arg(::getpid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(++counter);
}

TEST(ServicesServer, theServersLoginsAreListedAddedChangedAndDeleted) {
    VEXA_REQUIRE_TEST_SERVER(s);
    const QString login = ServerNewLoginName();
    TIBSecurityService security;
    ServerAttachSecurity(security, s);
    EXPECT_TRUE(ServerLists(security, s.User));
    EXPECT_FALSE(ServerLists(security, login));

    security.SetUserName(login);
    security.SetPassword(QStringLiteral("first"));
    security.SetFirstName(QStringLiteral("Anna"));
    security.AddUser();
    EXPECT_TRUE(ServerLists(security, login));

    security.SetUserName(login);
    security.SetPassword(QStringLiteral("again"));
    EXPECT_FALSE(ServerEngineErrorOf([&] { security.AddUser(); }).isEmpty());
    // A failed call leaves the component detached.
    EXPECT_FALSE(security.Active());
    security.Attach();

    security.SetUserName(login);
    security.SetPassword(QStringLiteral("second"));
    security.ModifyUser();
    {
        // The new password is the one the server checks: the login is known.
        TIBSecurityService as;
        as.SetLoginPrompt(false);
        as.SetParams({QStringLiteral("user_name=") + login, QStringLiteral("password=second")});
        as.SetServerName(s.Address());
        as.Attach();
        as.DisplayUsers();
        ASSERT_EQ(as.UserInfoCount(), 1);
        EXPECT_EQ(as.GetUserInfo(0)->UserName, login);
        EXPECT_EQ(as.GetUserInfo(0)->FirstName, QStringLiteral("Anna"));
    }

    security.SetUserName(login);
    security.DeleteUser();
    EXPECT_FALSE(ServerLists(security, login));
    security.SetUserName(login);
    EXPECT_TRUE(
        ServerEngineErrorOf([&] {
            security.DeleteUser();
        }).contains(QStringLiteral("The user name specified was not found in the security database")));
}

class MaintenanceServerTest : public ::testing::Test {
protected:
    // A program database made on the embedded engine, then used only
    // through the server.
    QString MakeProgramDatabase(const QString& name) {
        const QString path = FFolder.File(name);
        EXPECT_TRUE(QFile::copy(Template(), path));
        return path;
    }
    // Made once per test program: the creation scripts take a while.
    static QString Template() {
        static TempFolder folder;
        static const QString path = [] {
            const QString file = folder.File(QStringLiteral("template.vexa"));
            TIBDatabase create;
            create.SetLoginPrompt(false);
            create.SetDatabaseName(file);
            create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
            create.CreateDatabase();
            create.Close();
            TDB db;
            db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            db.Open(file);
            RunCreationScripts(db);
            db.ExecSQLStrings(1, QStringLiteral("create table MAINTROWS (ID integer, TXT varchar(50));"),
                              false, true);
            for (int i = 0; i < 20; ++i)
                db.ExecWriteSQL(1, QStringLiteral("insert into MAINTROWS values (%1, 'row')").arg(i), false);
            db.Close();
            return file;
        }();
        return path;
    }
    void SetUp() override {
        Settings::Files::FileClosed.Set(true);
        Settings::Backup::Error.Set(false);
        Settings::Sync::FullLogs.Set(false);
    }
    TempFolder FFolder;
};

TEST_F(MaintenanceServerTest, serverFilesAreBackedUpRestoredAndChecked) {
    VEXA_REQUIRE_TEST_SERVER(s);
    const QString path = MakeProgramDatabase(QStringLiteral("server.vexa"));
    TDatabase db;
    ASSERT_TRUE(db.Open(s.DatabaseName(path), s.User, s.Password, QString(), false));
    EXPECT_TRUE(db.BackupServiceEnabled());
    EXPECT_TRUE(db.SecurityServiceEnabled());

    const QString backup = FFolder.File(QStringLiteral("server.backup_20250201_0930.vexa"));
    const qint64 size = db.BackupToFile(backup, TBackupOptions());
    EXPECT_GT(size, 0);
    EXPECT_FALSE(Settings::Backup::Error.Get());
    EXPECT_EQ(size, QFileInfo(backup).size());

    SetCurrentLogin({s.User, s.Password});
    const QString restored = s.DatabaseName(FFolder.File(QStringLiteral("server_restored.vexa")));
    ASSERT_TRUE(db.RestoreFromFile(backup, restored));
    {
        TDB check;
        check.DBParams().Assign(ServerLogin(s));
        check.Open(restored);
        EXPECT_EQ(check.ReadFieldAsInteger(QStringLiteral("select count(*) from MAINTROWS")), 20);
        check.Close();
    }
    db.Close();
    TDatabase closed;
    closed.DBParams().Assign(ServerLogin(s));
    closed.DB()->SetDatabaseName(s.DatabaseName(path));
    // The check ran on the server (attached and started) and found nothing.
    auto counting = std::make_shared<vexatest::TCountingLibrary>(ClientLibrary());
    IGDSLibraryPtr previous = SetClientLibraryForTesting(counting);
    const bool sound = closed.Validate(CheckValidateOptions());
    SetClientLibraryForTesting(previous);
    EXPECT_TRUE(sound);
    EXPECT_EQ(counting->Count("isc_service_start"), 1);
    EXPECT_GE(counting->Count("isc_service_query"), 1);
}

TEST_F(MaintenanceServerTest, theSecurityServiceIsProbedForTheOwnerOnly) {
    VEXA_REQUIRE_TEST_SERVER(s);
    const QString path = MakeProgramDatabase(QStringLiteral("owner.vexa"));
    const QString login = ServerNewLoginName();
    TIBSecurityService security;
    ServerAttachSecurity(security, s);
    security.SetUserName(login);
    security.SetPassword(QStringLiteral("pw"));
    security.AddUser();
    {
        TDB owner;
        owner.DBParams().Assign(ServerLogin(s));
        owner.Open(s.DatabaseName(path));
        owner.ExecWriteSQL(
            1,
            QStringLiteral(
                "insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, "
                "WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, USERACTIVE) "
                "values (GEN_ID(GEN_USERS_ID, 1), '1.1.1', '%1', 2, 2, 2, 0, 0, 0, 0, 1) /*$NoCr*/")
                .arg(login),
            false);
        for (const QString& right : GrantScriptLines()) {
            try {
                owner.ExecWriteSQL(1, QStringLiteral("GRANT %1 TO \"%2\"").arg(right, login), false);
            } catch (const EIBError&) {
            }
        }
        owner.Close();
    }
    {
        TDatabase db;
        ASSERT_TRUE(db.Open(s.DatabaseName(path), s.User, s.Password, QString(), false));
        EXPECT_EQ(db.UserID(), 1);
        EXPECT_TRUE(db.SecurityServiceEnabled());
        db.Close();
        EXPECT_FALSE(db.SecurityServiceEnabled());
    }
    {
        TDatabase db;
        ASSERT_TRUE(db.Open(s.DatabaseName(path), login, QStringLiteral("pw"), QString(), false));
        EXPECT_NE(db.UserID(), 1);
        EXPECT_FALSE(db.SecurityServiceEnabled());
        EXPECT_FALSE(db.BackupServiceEnabled());
        // A login that is neither SYSDBA nor the owner may not back up.
        EXPECT_EQ(db.BackupToFile(FFolder.File(QStringLiteral("refused.vexa")), TBackupOptions()), -1);
        EXPECT_TRUE(Settings::Backup::Error.Get());
        db.Close();
    }
    security.SetUserName(login);
    security.DeleteUser();
}

} // namespace
