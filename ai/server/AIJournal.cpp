#include "ai/server/AIJournal.h"

#include "ai/server/AIPipe.h"
#include "ai/server/AIToolText.h"
#include "ai/server/ArgumentException.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

namespace {

const char* const JournalNoRoom = "The AI journal has no room for the created ids.";
const char* const JournalNoTransaction = "The AI journal needs the active transaction of the call.";
const char* const JournalNoSystem = "The AI journal has no system connection.";

void CheckCreatedIds(const TAIToolCallRow& Row) {
    if (Row.CreatedIds.size() > TAIJournal::CreatedIdsChars) throw EAIJournalError(QString::fromLatin1(JournalNoRoom));
}

void SetTextOrNull(TIBXSQLVAR& Param, const QString& Value) {
    if (Value.isEmpty()) Param.SetIsNull(true);
    else Param.SetAsUTF8String(Value);
}

void BindToolColumns(TIBSQL& Q, const TAIToolCallRow& Row) {
    SetTextOrNull(Q.ParamByName(QStringLiteral("TOOL")), AICutToUtf8Bytes(Row.Tool, TAIJournal::ToolBytes));
    SetTextOrNull(Q.ParamByName(QStringLiteral("PARAMS")), AICutToUtf8Bytes(Row.Params, TAIJournal::ParamsBytes));
    SetTextOrNull(Q.ParamByName(QStringLiteral("RESULTCODE")), Row.ResultCode.left(TAIJournal::ResultCodeChars));
    SetTextOrNull(Q.ParamByName(QStringLiteral("RETURNEDIDS")), Row.ReturnedIds);
    SetTextOrNull(Q.ParamByName(QStringLiteral("CREATEDIDS")), Row.CreatedIds);
    SetTextOrNull(Q.ParamByName(QStringLiteral("SYNCSTATUS")), Row.SyncStatus.left(TAIJournal::SyncStatusChars));
}

} // namespace

TAIJournal::TAIJournal(std::shared_ptr<IAIJournalConnection> Connection) : FConnection(std::move(Connection)) {
    if (!FConnection) throw EArgumentException(QStringLiteral("TAIJournal needs a system connection source."));
}

void TAIJournal::AddToolCall(TIBTransaction* Transaction, const TAIToolCallRow& Row) {
    CheckCreatedIds(Row);
    if (!Transaction || !Transaction->Active()) throw EAIJournalError(QString::fromLatin1(JournalNoTransaction));
    try {
        TIBSQL Q;
        Q.SetDatabase(Transaction->DefaultDatabase());
        Q.SetTransaction(Transaction);
        Q.SetSQL(QStringLiteral(
            "execute procedure AIJOURNAL_ADD(:TOOL,:PARAMS,:RESULTCODE,:RETURNEDIDS,:CREATEDIDS,:SYNCSTATUS)"));
        Q.Prepare();
        BindToolColumns(Q, Row);
        // The database layer runs the write hook itself for INSERT and
        // UPDATE only; this statement gets it here, so it runs once.
        TIBDatabase* Db = Q.Database();
        if (Q.SQLType() != SQLInsert && Q.SQLType() != SQLUpdate && Db && Db->BeforeSQLWrite) Db->BeforeSQLWrite(&Q);
        Q.ExecQuery();
    } catch (const EAIJournalError&) {
        throw;
    } catch (const std::exception& E) {
        throw EAIJournalError(QStringLiteral("The AI journal could not add a tool call (%1).").arg(AIExceptionClassName(E)));
    }
}

template <class Bind> void TAIJournal::WriteOwn(const QString& Sql, const Bind& BindValues) {
    TDB* Db = FConnection->Database();
    if (!Db || !Db->Connected()) throw EAIJournalError(QString::fromLatin1(JournalNoSystem));
    try {
        const std::unique_ptr<TIBTransaction> Tr = StartOwnTransaction(
            *Db->DB(), {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        TIBSQL Q;
        Q.SetDatabase(Db->DB());
        Q.SetTransaction(Tr.get());
        Q.SetSQL(Sql);
        Q.Prepare();
        BindValues(Q);
        Q.ExecQuery();
        Q.Close();
        Tr->Commit();
    } catch (const std::exception& E) {
        throw EAIJournalError(QStringLiteral("The AI journal could not write an event (%1).").arg(AIExceptionClassName(E)));
    }
}

void TAIJournal::WriteToolCall(const TAIToolCallRow& Row) {
    CheckCreatedIds(Row);
    WriteOwn(QStringLiteral("insert into AIJOURNAL (EVENTTIME,IDUSER,EVENTTYPE,TOOL,PARAMS,RESULTCODE,RETURNEDIDS,"
                            "CREATEDIDS,SYNCSTATUS) values (CURRENT_TIMESTAMP,:IDUSER,:EVENTTYPE,:TOOL,:PARAMS,"
                            ":RESULTCODE,:RETURNEDIDS,:CREATEDIDS,:SYNCSTATUS)"),
             [&](TIBSQL& Q) {
                 Q.ParamByName(QStringLiteral("IDUSER")).SetAsInteger(Row.IdUser);
                 Q.ParamByName(QStringLiteral("EVENTTYPE")).SetAsInteger(4);
                 BindToolColumns(Q, Row);
             });
}

void TAIJournal::SessionEvent(const TAISessionEvent& Event) {
    int Type = 0;
    switch (Event.Kind) {
    case sekConnectOk: Type = 0; break;
    case sekConnectFail: Type = 1; break;
    case sekDisconnect: Type = 2; break;
    case sekConnectionLost: Type = 3; break;
    }
    const QString Code = Type == 0 ? QStringLiteral("ok") : Event.Code;
    WriteOwn(QStringLiteral("insert into AIJOURNAL (EVENTTIME,IDUSER,EVENTTYPE,RESULTCODE) values "
                            "(CURRENT_TIMESTAMP,:IDUSER,:EVENTTYPE,:RESULTCODE)"),
             [&](TIBSQL& Q) {
                 Q.ParamByName(QStringLiteral("IDUSER")).SetAsInteger(Event.UserId);
                 Q.ParamByName(QStringLiteral("EVENTTYPE")).SetAsInteger(Type);
                 SetTextOrNull(Q.ParamByName(QStringLiteral("RESULTCODE")), Code.left(TAIJournal::ResultCodeChars));
             });
}
