#pragma once
// The schema test database with an AI user added the way the store keeps
// one: a USERS row with a bit of its own and its AIUSERS row, the name
// also its login. Rights are given by each test.
#include "ai/server/AIUsers.h"
#include "core/db/OwnTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vexatest {

// The change notices a store sends, as "id change" lines.
class TRecordingChanges : public IAIUserChangeObserver {
public:
    void AIUserChanged(qint32 IdUser, TAIUserChange Change) override {
        static const char* names[] = {"reissued", "removed", "rights"};
        std::lock_guard lock(FLock);
        FLines << QStringLiteral("%1 %2").arg(IdUser).arg(QLatin1String(names[Change]));
    }
    QStringList Lines() {
        std::lock_guard lock(FLock);
        return FLines;
    }

private:
    std::mutex FLock;
    QStringList FLines;
};

// A server's logins kept in memory, for the store's side of a server
// database; each call is recorded ("create CLAUDE"), and Fail names the
// call that raises.
class TMemoryFirebirdLogin : public IAIUserFirebirdLogin {
public:
    bool LoginExists(const QString& UserName) override {
        Record(QStringLiteral("exists"), UserName);
        return Logins.contains(UserName.trimmed().toUpper());
    }
    void CreateLogin(const QString& UserName, const QString& Password) override {
        Record(QStringLiteral("create"), UserName);
        Logins.insert(UserName.toUpper());
        Passwords[UserName.toUpper()] = Password;
    }
    void ChangePassword(const QString& UserName, const QString& Password) override {
        Record(QStringLiteral("change"), UserName);
        Passwords[UserName.toUpper()] = Password;
    }
    void DropLogin(const QString& UserName) override {
        Record(QStringLiteral("drop"), UserName);
        Logins.remove(UserName.toUpper());
    }

    QSet<QString> Logins;
    QHash<QString, QString> Passwords;
    QStringList Calls;
    QStringList Fail; // calls that raise: "exists", "create", "change", "drop"

private:
    void Record(const QString& call, const QString& name) {
        Calls << call + u' ' + name;
        if (Fail.contains(call)) throw std::runtime_error("the server went away");
    }
};

class AIUserTest : public SchemaTest {
protected:
    static QString AILogin() { return QStringLiteral("CLAUDE"); }

    // The USERS and AIUSERS rows; answers the user's id.
    qint32 AddAIUser(const QString& name = AILogin(), qint64 mask = 8, qint64 writeMask = 8) {
        const qint32 id = InsertUser(name, mask, 0, writeMask);
        DB->ExecWriteSQL(1,
                         QStringLiteral("insert into AIUSERS (IDUSER, CREATED, PASSWORDCHANGED) values "
                                        "(:P0, current_timestamp, current_timestamp)"),
                         id, false);
        return id;
    }

    // The rights the server lists for the login on whole objects, as keys
    // ("S CATEGORIES").
    QSet<QString> HeldKeys(const QString& login = AILogin()) {
        QSet<QString> keys;
        TSQL* sql = DB->PrepareReadSQL(QStringLiteral(
            "select trim(RDB$PRIVILEGE) || ' ' || trim(RDB$RELATION_NAME) from RDB$USER_PRIVILEGES "
            "where RDB$USER=:P0 and RDB$USER_TYPE=8 and RDB$FIELD_NAME is null /*$NoCr*/"));
        sql->ParamByName(QStringLiteral("P0")).SetAsString(login);
        sql->ExecQuery();
        while (!sql->Eof()) {
            keys.insert(sql->Fields(0).AsTrimString());
            sql->Next();
        }
        sql->Close();
        return keys;
    }
    // Every row the server lists for the login, column rights too.
    qint64 PrivilegeRows(const QString& login = AILogin()) {
        TSQL* sql = DB->PrepareReadSQL(QStringLiteral(
            "select count(*) from RDB$USER_PRIVILEGES where RDB$USER=:P0 and RDB$USER_TYPE=8 /*$NoCr*/"));
        sql->ParamByName(QStringLiteral("P0")).SetAsString(login);
        sql->ExecQuery();
        const qint64 n = sql->Fields(0).AsInt64();
        sql->Close();
        return n;
    }

    static QSet<QString> ListKeys(bool withJournal = true) {
        QSet<QString> keys;
        for (const TAIUserPrivilege& p : AIPrivilegeList())
            keys.insert(p.Key);
        if (!withJournal) keys.remove(QStringLiteral("X AIJOURNAL_ADD"));
        return keys;
    }

    // The parameters the AI parts write their own transactions with.
    static QStringList AIWriteParams() {
        return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    }

    // The whole list granted as a store's creation grants it, in a
    // transaction of its own on the owner's connection.
    void GrantList(const QString& login = AILogin()) {
        const std::unique_ptr<TIBTransaction> tr = StartOwnTransaction(*DB->DB(), AIWriteParams());
        TAIUserGrants().GrantUser(*tr, login);
        tr->Commit();
    }

    // A change of the schema: the owner's connection lets go of its
    // prepared statements first, which would keep their tables in use.
    void AlterSchema(const QString& sql) {
        DB->FreeWritePools();
        DB->FreeReadPool();
        Exec(sql);
    }

    // A new copy of the database, for each case of a table.
    void FreshDatabase() {
        User.reset();
        DB.reset();
        ASSERT_TRUE(QFile::remove(DatabaseFile()));
        SchemaTest::SetUp();
    }

    TAIUsers Users(TDB& db) { return TAIUsers(db.DB(), std::make_shared<TAIUserGrants>()); }
    TAIUsers Users() { return Users(*DB); }
    TAIUsers Users(std::shared_ptr<IAIUserFirebirdLogin> login, std::shared_ptr<IAIUserChangeObserver> observer) {
        return TAIUsers(DB->DB(), std::make_shared<TAIUserGrants>(), std::move(login), std::move(observer));
    }

    // The number of rows a statement's count(*) gives, with one text
    // parameter.
    qint64 CountFor(const QString& sql, const QString& name) {
        TSQL* q = DB->PrepareReadSQL(sql + QStringLiteral(" /*$NoCr*/"));
        q->ParamByName(QStringLiteral("P0")).SetAsString(name);
        q->ExecQuery();
        const qint64 n = q->Fields(0).AsInt64();
        q->Close();
        return n;
    }
    qint64 UsersNamed(const QString& name) {
        return CountFor(QStringLiteral("select count(*) from USERS where NAME=:P0"), name);
    }
    qint64 AIUserRows() { return Int(QStringLiteral("select count(*) from AIUSERS")); }
};

} // namespace vexatest
