/*
 * Writes single AIJOURNAL rows by filling the named parameters of one prepared statement. The two
 * direct writers hand their SQL and a binding lambda to WriteOwn, which prepares, binds, runs and
 * commits in that order. The procedure path does the same steps on the caller's transaction and
 * leaves the commit to the caller. Both tool-call paths share BindColumns, so their statements
 * must use the same six parameter names.
 */
#include "core/db/AIJournalRows.h"

#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <memory>

namespace {

// A null QString counts as empty too, so both end up as NULL; a text of blanks is stored as it is.
void SetTextOrNull(TIBXSQLVAR& Param, const QString& Value) {
    if (Value.isEmpty()) Param.SetIsNull(true);
    else Param.SetAsUTF8String(Value);
}

void BindColumns(TIBSQL& Q, const TAIJournalColumns& Columns) {
    SetTextOrNull(Q.ParamByName(QStringLiteral("TOOL")), Columns.Tool);
    SetTextOrNull(Q.ParamByName(QStringLiteral("PARAMS")), Columns.Params);
    SetTextOrNull(Q.ParamByName(QStringLiteral("RESULTCODE")), Columns.ResultCode);
    SetTextOrNull(Q.ParamByName(QStringLiteral("RETURNEDIDS")), Columns.ReturnedIds);
    SetTextOrNull(Q.ParamByName(QStringLiteral("CREATEDIDS")), Columns.CreatedIds);
    SetTextOrNull(Q.ParamByName(QStringLiteral("SYNCSTATUS")), Columns.SyncStatus);
}

// Bind runs after Prepare, once the parameters exist, and before this returns, so the callers'
// lambdas may capture by reference. An exception on the way skips the Commit.
template <class TBind> void WriteOwn(TIBDatabase& Database, const QString& SQLText, const TBind& Bind) {
    // With nowait a lock conflict fails at once instead of holding up the caller.
    const std::unique_ptr<TIBTransaction> Tr = StartOwnTransaction(
        Database, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    // Declared after Tr, so it is destroyed first, while its transaction still exists.
    TIBSQL Q;
    Q.SetDatabase(&Database);
    Q.SetTransaction(Tr.get());
    Q.SetSQL(SQLText);
    Q.Prepare();
    Bind(Q);
    Q.ExecQuery();
    Q.Close();
    Tr->Commit();
}

} // namespace

void AIJournalAddInTransaction(TIBTransaction& Transaction, const TAIJournalColumns& Columns) {
    TIBSQL Q;
    Q.SetDatabase(Transaction.DefaultDatabase());
    Q.SetTransaction(&Transaction);
    Q.SetSQL(QStringLiteral(
        "execute procedure AIJOURNAL_ADD(:TOOL,:PARAMS,:RESULTCODE,:RETURNEDIDS,:CREATEDIDS,:SYNCSTATUS)"));
    Q.Prepare();
    BindColumns(Q, Columns);
    // The database layer runs the write hook itself for INSERT and UPDATE
    // only; this statement gets it here, so it runs once.
    TIBDatabase* Db = Q.Database();
    // Placed after binding and before execution, so the hook receives the statement with its
    // values set.
    if (Q.SQLType() != SQLInsert && Q.SQLType() != SQLUpdate && Db && Db->BeforeSQLWrite) Db->BeforeSQLWrite(&Q);
    Q.ExecQuery();
}

void AIJournalWriteToolCall(TIBDatabase& Database, qint32 IdUser, const TAIJournalColumns& Columns) {
    WriteOwn(Database,
             QStringLiteral("insert into AIJOURNAL (EVENTTIME,IDUSER,EVENTTYPE,TOOL,PARAMS,RESULTCODE,RETURNEDIDS,"
                            "CREATEDIDS,SYNCSTATUS) values (CURRENT_TIMESTAMP,:IDUSER,:EVENTTYPE,:TOOL,:PARAMS,"
                            ":RESULTCODE,:RETURNEDIDS,:CREATEDIDS,:SYNCSTATUS)"),
             [&](TIBSQL& Q) {
                 Q.ParamByName(QStringLiteral("IDUSER")).SetAsInteger(IdUser);
                 Q.ParamByName(QStringLiteral("EVENTTYPE")).SetAsInteger(4);
                 BindColumns(Q, Columns);
             });
}

// The insert leaves out the tool columns, so they take their column defaults. For example,
// EventType 2 with an empty ResultCode stores 2 and NULL.
void AIJournalWriteSessionEvent(TIBDatabase& Database, qint32 IdUser, int EventType, const QString& ResultCode) {
    WriteOwn(Database,
             QStringLiteral("insert into AIJOURNAL (EVENTTIME,IDUSER,EVENTTYPE,RESULTCODE) values "
                            "(CURRENT_TIMESTAMP,:IDUSER,:EVENTTYPE,:RESULTCODE)"),
             [&](TIBSQL& Q) {
                 Q.ParamByName(QStringLiteral("IDUSER")).SetAsInteger(IdUser);
                 Q.ParamByName(QStringLiteral("EVENTTYPE")).SetAsInteger(EventType);
                 SetTextOrNull(Q.ParamByName(QStringLiteral("RESULTCODE")), ResultCode);
             });
}
