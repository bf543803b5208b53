#pragma once
// A program database made by the creation scripts, for the schema tests:
// built through the project's own script runner once for each version of
// the scripts (kept in the build folder's test cache, see
// SharedTemplateFile), then copied for each test. The owner (SYSDBA, user 1, full access) and a second
// login with ordinary rights: a USERS row of its own with its own bit and
// the rights of the grant list, as the users dialog gives them.
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Schema.h"
#include "core/db/schema/Upgrade.h"
#include "core/settings/Folders.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>
#include <cstdio>
#include <dlfcn.h>
#include <stdexcept>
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

// A database file made by the creation scripts at path.
inline void MakeSchemaDatabase(const QString& path) {
    CreateEmptyDatabase(path);
    TDB db;
    db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    db.Open(path);
    RunCreationScripts(db);
    db.Close();
}

// The made database that tests copy. Running the scripts takes about a
// second, so it is made once per build for each version of the scripts:
// kept in the test cache folder (VEXA_TEST_CACHE_DIR, which the build sets
// for every test program) under the scripts' digest. Programs that start at
// once each make their own file and move it into place, so none ever copies
// a half-made one. Run by hand without the variable, a program makes it
// once in a folder of its own. A rebuilt script runner makes a new one.
inline QString SharedTemplateFile() {
    static QString made;
    if (!made.isEmpty() && QFile::exists(made)) return made;
    const QByteArray scripts = (SchemaScript(QStringLiteral("NewDBScript")) + SchemaScript(QStringLiteral("To266Script")) +
                                SchemaVersionStatement())
                                   .toUtf8();
    // The code that runs them counts too: the library (or program) that
    // holds the script runner, by its size and time.
    QByteArray runner;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RunCreationScripts), &info) != 0 && info.dli_fname) {
        const QFileInfo file(QFile::decodeName(info.dli_fname));
        runner = file.absoluteFilePath().toUtf8() + ' ' + QByteArray::number(file.size()) + ' ' +
                 QByteArray::number(file.lastModified().toMSecsSinceEpoch());
    }
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(scripts + '\n' + runner, QCryptographicHash::Sha256).toHex().left(20));
    const QString cache = qEnvironmentVariable("VEXA_TEST_CACHE_DIR");
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString target = cache + QStringLiteral("/schema-%1.vexa").arg(digest);
        if (!QFile::exists(target)) {
            const QString part = cache + QStringLiteral("/schema-%1.%2.part").arg(digest).arg(QCoreApplication::applicationPid());
            QFile::remove(part);
            MakeSchemaDatabase(part);
            if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
                QFile::remove(part);
                throw std::runtime_error("cannot put the made database into the test cache");
            }
        }
        made = target;
        return made;
    }
    static TempFolder own;
    made = own.File(QStringLiteral("template.vexa"));
    MakeSchemaDatabase(made);
    return made;
}

class SchemaTest : public ::testing::Test {
protected:
    // The second login: user 2 with bit 2 in all three masks.
    static QString SecondLogin() { return QStringLiteral("ANNA"); }
    static constexpr qint64 SecondMask = 2;

    static void SetUpTestSuite() {
        Template = new TempFolder;
        LogsDir = Template->Path() + u'/';
        TemplatePath = SharedTemplateFile();
    }
    static void TearDownTestSuite() {
        delete Template;
        Template = nullptr;
    }
    // The made database to copy; never opened by a test itself.
    static QString TemplateFile() { return TemplatePath; }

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
    static inline QString TemplatePath;
    TempFolder FFolder;
    QString FPath;
};

} // namespace vexatest
