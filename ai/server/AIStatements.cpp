#include "ai/server/AIStatements_p.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

QString AIStatementText(const QString& SQLText) {
    return SQLText + u' ' + QLatin1String(NoCryptMarker);
}

std::unique_ptr<TIBSQL> AIStatement(TIBTransaction& Transaction, const QString& SQLText) {
    auto sql = std::make_unique<TIBSQL>();
    sql->SetDatabase(Transaction.DefaultDatabase());
    sql->SetTransaction(&Transaction);
    sql->SetSQL(AIStatementText(SQLText));
    return sql;
}

void AIExecute(TIBTransaction& Transaction, const QString& SQLText) {
    AIStatement(Transaction, SQLText)->ExecQuery();
}

std::unique_ptr<TIBSQL> AIStatement(TIBTransaction& Transaction, const QString& SQLText,
                                    std::initializer_list<qint64> Values) {
    std::unique_ptr<TIBSQL> sql = AIStatement(Transaction, SQLText);
    int i = 0;
    for (const qint64 value : Values)
        sql->ParamByName(QStringLiteral("P%1").arg(i++)).SetAsInt64(value);
    return sql;
}

void AIExecute(TIBTransaction& Transaction, const QString& SQLText, std::initializer_list<qint64> Values) {
    AIStatement(Transaction, SQLText, Values)->ExecQuery();
}

qint64 AICountByName(TIBTransaction& Transaction, const QString& SQLText, const QString& Name) {
    const std::unique_ptr<TIBSQL> sql = AIStatement(Transaction, SQLText);
    sql->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    sql->ExecQuery();
    const qint64 count = sql->Eof() ? 0 : sql->Fields(0).AsInt64();
    sql->Close();
    return count;
}

bool AITableExists(TIBTransaction& Transaction, const QString& Name) {
    return AICountByName(Transaction,
                         QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME=:NAME"),
                         Name) > 0;
}

bool AIProcedureExists(TIBTransaction& Transaction, const QString& Name) {
    return AICountByName(Transaction,
                         QStringLiteral("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME=:NAME"),
                         Name) > 0;
}
