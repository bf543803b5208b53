// The data password change of a server database: the program's connection
// rows of other processes refuse it too, since other logins see only their
// own attachments in the monitoring tables.
#include "core/db/ColumnCrypto.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vexatest::ServerSettings;
using vexatest::TempFolder;

QString PwServerTemplate() {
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
        db.Close();
        return file;
    }();
    return path;
}

TEST(ChangePasswordServer, connectionRowsOfOtherProcessesRefuseTheChange) {
    VEXA_REQUIRE_TEST_SERVER(s);
    Settings::Files::FileClosed.Set(true);
    Settings::Backup::Error.Set(false);
    Settings::Options::DBSameUserWarning.Set(false);
    SetLangTexts({{3346, QStringLiteral("Other connections are open")}});
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("server.vexa"));
    ASSERT_TRUE(QFile::copy(PwServerTemplate(), path));
    TDatabase db;
    ASSERT_TRUE(db.Open(s.DatabaseName(path), s.User, s.Password, QString(), false));
    // A row as another process's connection leaves it.
    db.ExecWriteSQL(1,
                    QStringLiteral("insert into Connections (IDCONNECTION, USERNAME, REMOTEPID) values "
                                   "(-77, 'OTHER', %1)")
                        .arg(::getpid() + 100000),
                    false);
    try {
        db.ChangePassword(QStringLiteral("secret"), craRijndael_128);
        ADD_FAILURE() << "not refused";
    } catch (const EDataPassword& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Other connections are open"));
    }
    EXPECT_EQ(db.ReadFieldAsInt64(QStringLiteral("select PasswordHash from DBParams")), 0);
    db.ExecWriteSQL(1, QStringLiteral("delete from Connections where IDCONNECTION=-77"), false);
    db.ChangePassword(QStringLiteral("secret"), craRijndael_128);
    EXPECT_EQ(db.ReadFieldAsInt64(QStringLiteral("select PasswordHash from DBParams")),
              8093593409878377225LL);
    db.Close();
    ClearLangTexts();
}

} // namespace
