/*
 * Checks the pairs, then does all database work in one transaction of its own. The rows are
 * written under the connected login and handed to the AI user by HandOverParam2Rows. Each failed
 * check throws through Refuse, so Commit is reached only when the users and the row counts are
 * right.
 */
#include "ai/server/AIUserWriteParams.h"

#include "core/db/ItemServices.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <memory>

namespace {

constexpr int MaxNameLength = 20;
// Counted in UTF-8 bytes, unlike names, which are counted in UTF-16 units: 100 ASCII letters fit,
// but only 33 euro signs.
constexpr int MaxValueBytes = 100;

std::unique_ptr<TIBSQL> Statement(TIBTransaction& Transaction, const QString& Text) {
    auto sql = std::make_unique<TIBSQL>();
    sql->SetDatabase(Transaction.DefaultDatabase());
    sql->SetTransaction(&Transaction);
    sql->SetSQL(Text);
    return sql;
}

void Refuse(const QString& Text) {
    throw EAIUserParamsError(QStringLiteral("AIUserWriteParams: ") + Text);
}

void CheckPairs(const QStringList& Names, const QStringList& Values) {
    // Must come first, because the loop reads Values with the index of Names.
    if (Names.size() != Values.size()) Refuse(QStringLiteral("as many values as names are needed"));
    for (int i = 0; i < Names.size(); ++i) {
        if (Names[i].isEmpty() || Names[i].size() > MaxNameLength)
            Refuse(QStringLiteral("invalid parameter name \"%1\"").arg(Names[i]));
        if (Values[i].toUtf8().size() > MaxValueBytes)
            Refuse(QStringLiteral("the value of \"%1\" is too long").arg(Names[i]));
    }
}

void WriteAndHandOver(TIBTransaction& Transaction, qint32 IdUser, const QStringList& Names,
                      const QStringList& Values) {
    // Stays 0 when no USERS row carries the connected login's name. If the target is the connected
    // user, one row sets both results, and the writer == IdUser test refuses it.
    qint32 writer = 0;
    bool targetFound = false;
    {
        auto sql =
            Statement(Transaction, QStringLiteral("select IDUSER, case when NAME=USER then 1 else 0 end "
                                                  "from USERS where IDUSER=:ID or NAME=USER /*$NoCr*/"));
        sql->ParamByName(QStringLiteral("ID")).SetAsInteger(IdUser);
        sql->ExecQuery();
        while (!sql->Eof()) {
            const qint32 id = sql->Fields(0).AsInteger();
            if (id == IdUser) targetFound = true;
            if (sql->Fields(1).AsInteger() == 1) writer = id;
            sql->Next();
        }
        sql->Close();
    }
    if (!targetFound) Refuse(QStringLiteral("there is no user %1").arg(IdUser));
    if (writer == 0 || writer == IdUser)
        Refuse(QStringLiteral("the rows of another user are written by a user of this database"));
    {
        auto sql =
            Statement(Transaction, QStringLiteral("select count(*) from AIUSERS where IDUSER=:ID /*$NoCr*/"));
        sql->ParamByName(QStringLiteral("ID")).SetAsInteger(IdUser);
        sql->ExecQuery();
        const qint64 n = sql->Eof() ? 0 : sql->Fields(0).AsInt64();
        sql->Close();
        if (n != 1) Refuse(QStringLiteral("user %1 is not the AI user").arg(IdUser));
    }
    const TParam2HandOver done = HandOverParam2Rows(Transaction, IdUser, Names, Values);
    // Both counts must agree: for three names, HandedOver must be 3, and a writer who had 7 rows
    // before must have 7 again.
    if (done.HandedOver != Names.size())
        Refuse(QStringLiteral("%1 of %2 rows were handed over").arg(done.HandedOver).arg(Names.size()));
    if (done.WriterRowsAfter != done.WriterRowsBefore) Refuse(QStringLiteral("the rows stayed with the writer"));
}

} // namespace

void AIUserWriteParams(TIBDatabase* Database, qint32 IdUser, const QStringList& Names,
                       const QStringList& Values) {
    CheckPairs(Names, Values);
    // Nothing to write is a success, even with a null Database.
    if (Names.isEmpty()) return;
    if (!Database) Refuse(QStringLiteral("a database is needed"));
    // With "concurrency" the counts come from one snapshot, unaffected by other users' commits;
    // "nowait" makes a lock conflict raise at once instead of blocking.
    const std::unique_ptr<TIBTransaction> transaction =
        StartOwnTransaction(*Database, {QStringLiteral("concurrency"), QStringLiteral("nowait")});
    WriteAndHandOver(*transaction, IdUser, Names, Values);
    transaction->Commit();
}
