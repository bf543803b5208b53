#include "ai/server/AIUserWriteParams.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <memory>

namespace {

constexpr int MaxNameLength = 20;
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
    qint64 before = 0;
    qint32 tag = 0;
    {
        auto sql = Statement(Transaction,
                             QStringLiteral("select count(*), min(IDPARENT) from PARAM2VIEW /*$NoCr*/"));
        sql->ExecQuery();
        before = sql->Fields(0).AsInt64();
        const qint32 lowest = sql->Fields(1).IsNull() ? 0 : sql->Fields(1).AsInteger();
        sql->Close();
        // A parent id below every one the writer uses marks the new rows.
        tag = (lowest > 0 ? 0 : lowest) - 1;
    }
    {
        // No cipher-bypass marker: the values are enciphered as for any
        // settings write.
        auto sql = Statement(Transaction,
                             QStringLiteral("insert into PARAM2VIEW (IDPARENT,NAME,TEXT) values (:P,:N,:T)"));
        for (int i = 0; i < Names.size(); ++i) {
            sql->ParamByName(QStringLiteral("P")).SetAsInteger(tag);
            sql->ParamByName(QStringLiteral("N")).SetAsString(Names[i]);
            sql->ParamByName(QStringLiteral("T")).SetAsString(Values[i]);
            sql->ExecQuery();
        }
    }
    {
        auto sql = Statement(Transaction, QStringLiteral("update PARAM2VIEW set IDUSER=:U, IDPARENT=0 "
                                                         "where IDPARENT=:P /*$NoCr*/"));
        sql->ParamByName(QStringLiteral("U")).SetAsInteger(IdUser);
        sql->ParamByName(QStringLiteral("P")).SetAsInteger(tag);
        sql->ExecQuery();
        const int affected = sql->RowsAffected();
        if (affected != Names.size())
            Refuse(QStringLiteral("%1 of %2 rows were handed over").arg(affected).arg(Names.size()));
    }
    {
        auto sql = Statement(Transaction, QStringLiteral("select count(*) from PARAM2VIEW /*$NoCr*/"));
        sql->ExecQuery();
        const qint64 after = sql->Fields(0).AsInt64();
        sql->Close();
        if (after != before) Refuse(QStringLiteral("the rows stayed with the writer"));
    }
}

} // namespace

void AIUserWriteParams(TIBDatabase* Database, qint32 IdUser, const QStringList& Names,
                       const QStringList& Values) {
    CheckPairs(Names, Values);
    if (Names.isEmpty()) return;
    if (!Database) Refuse(QStringLiteral("a database is needed"));
    const std::unique_ptr<TIBTransaction> transaction =
        StartOwnTransaction(*Database, {QStringLiteral("concurrency"), QStringLiteral("nowait")});
    WriteAndHandOver(*transaction, IdUser, Names, Values);
    transaction->Commit();
}
