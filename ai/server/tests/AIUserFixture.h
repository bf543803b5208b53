#pragma once
// The schema test database with an AI user added the way the store keeps
// one: a USERS row with a bit of its own and its AIUSERS row, the name
// also its login. Rights are given by each test.
#include "ai/server/AIUsers.h"
#include "core/db/schema/tests/SchemaFixture.h"

#include <QSet>

namespace vexatest {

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

    // The whole list granted as a store's creation grants it, in a
    // transaction of its own on the owner's connection.
    void GrantList(const QString& login = AILogin()) {
        TIBTransaction tr;
        tr.SetDefaultDatabase(DB->DB());
        tr.StartTransaction();
        TAIUserGrants().GrantUser(tr, login);
        tr.Commit();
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
};

} // namespace vexatest
