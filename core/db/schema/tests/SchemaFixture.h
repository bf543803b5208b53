#pragma once
// A program database made by the creation scripts, for the schema tests:
// built once per test program through the project's own script runner, then
// copied for each test. The owner (SYSDBA, user 1, full access) and a second
// login with ordinary rights: a USERS row of its own with its own bit and
// the rights of the grant list, as the users dialog gives them.
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Schema.h"
#include "core/settings/Folders.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

// An empty Firebird database file as the program creates one.
inline void CreateEmptyDatabase(const QString& path) {
    TIBDatabase create;
    create.SetLoginPrompt(false);
    create.SetDatabaseName(path);
    create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
    create.CreateDatabase();
    create.Close();
}

class SchemaTest : public ::testing::Test {
protected:
    // The second login: user 2 with bit 2 in all three masks.
    static QString SecondLogin() { return QStringLiteral("ANNA"); }
    static constexpr qint64 SecondMask = 2;

    static void SetUpTestSuite() {
        Template = new TempFolder;
        LogsDir = Template->Path() + u'/';
        const QString path = TemplateFile();
        CreateEmptyDatabase(path);
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(path);
        RunCreationScripts(db);
        db.Close();
    }
    static void TearDownTestSuite() {
        delete Template;
        Template = nullptr;
    }
    static QString TemplateFile() { return Template->File(QStringLiteral("template.vexa")); }

    void SetUp() override {
        FPath = FFolder.File(QStringLiteral("test.vexa"));
        ASSERT_TRUE(QFile::copy(TemplateFile(), FPath));
        DB = Connect(QStringLiteral("SYSDBA"));
    }
    void TearDown() override {
        User.reset();
        DB.reset();
    }

    const QString& DatabaseFile() const { return FPath; }

    // A further connection to the test's database under the given login.
    std::unique_ptr<TDB> Connect(const QString& login) const {
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + login});
        db->Open(FPath);
        return db;
    }

    // Adds the USERS row of a login (active, no edit flags) and answers its
    // user number.
    qint32 InsertUser(const QString& login, qint64 mask, int fullAccess = 0, qint64 writeMask = -2) {
        if (writeMask == -2) writeMask = mask;
        DB->StartTransaction(1);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral(
                   "insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                   "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, USERACTIVE) values "
                   "(GEN_ID(GEN_USERS_ID, 1), '1.1.1', :NAME, :MASK, :RMASK, :WMASK, :FULL, 0, 0, 0, 1) "
                   "/*$NoCr*/"));
        sql.ParamByName(QStringLiteral("NAME")).SetAsString(login);
        sql.ParamByName(QStringLiteral("MASK")).SetAsInt64(mask);
        sql.ParamByName(QStringLiteral("RMASK")).SetAsInt64(mask);
        sql.ParamByName(QStringLiteral("WMASK")).SetAsInt64(writeMask);
        sql.ParamByName(QStringLiteral("FULL")).SetAsInteger(fullAccess);
        sql.ExecQuery();
        DB->CommitTransaction(1);
        return DB->ReadFieldAsInteger(QStringLiteral("select max(IDUSER) from USERS"));
    }
    // The same, and grants the login the list's rights; answers the lines
    // the engine refused (none for a complete schema).
    QStringList AddUser(const QString& login, qint64 mask, int fullAccess = 0, qint64 writeMask = -2) {
        InsertUser(login, mask, fullAccess, writeMask);
        return Grant(login);
    }
    QStringList Grant(const QString& login) {
        QStringList refused;
        for (const QString& right : GrantScriptLines()) {
            try {
                DB->ExecWriteSQL(1, QStringLiteral("GRANT %1 TO \"%2\"").arg(right, login), false);
            } catch (const EIBError& e) {
                refused << right + QStringLiteral(": ") + e.Message();
            }
        }
        return refused;
    }
    // The owner's database with the second login added and connected as User.
    void ConnectSecondLogin() {
        const QStringList refused = AddUser(SecondLogin(), SecondMask);
        EXPECT_TRUE(refused.isEmpty()) << refused.join(u'\n').toStdString();
        User = Connect(SecondLogin());
    }

    // Runs one statement in its own write transaction of the connection.
    static void Exec(TDB& db, const QString& sql) { db.ExecWriteSQL(1, sql, false); }
    void Exec(const QString& sql) { Exec(*DB, sql); }
    // True when the engine refuses the statement (nothing of it is left).
    static bool Refused(TDB& db, const QString& sql) {
        try {
            Exec(db, sql);
        } catch (const EIBError&) {
            return true;
        }
        return false;
    }
    bool Refused(const QString& sql) { return Refused(*DB, sql); }
    qint64 Int(const QString& sql) { return DB->ReadFieldAsInt64(sql); }
    static qint64 Int(TDB& db, const QString& sql) { return db.ReadFieldAsInt64(sql); }

    std::unique_ptr<TDB> DB;   // the owner
    std::unique_ptr<TDB> User; // the second login, after ConnectSecondLogin()

private:
    static inline TempFolder* Template = nullptr;
    TempFolder FFolder;
    QString FPath;
};

} // namespace vexatest
