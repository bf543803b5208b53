#include "ai/server/AIToolContext.h"

#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIUserConnection.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"

TAIToolContext::TAIToolContext(const QJsonValue& Params, TIBTransaction* Transaction,
                               std::shared_ptr<IAIUserConnection> Connection, qint32 IdUser, TAIToolKind Kind,
                               TAIToolResponse* Response)
    : FParams(Params), FTransaction(Transaction), FConnection(std::move(Connection)), FIdUser(IdUser), FKind(Kind),
      FResponse(Response) {}

TAIToolContext::~TAIToolContext() { CloseStatements(); }

TIBSQL& TAIToolContext::SQL(const QString& Text) {
    CheckStop();
    auto Statement = std::make_unique<TIBSQL>();
    Statement->SetDatabase(FTransaction->DefaultDatabase());
    Statement->SetTransaction(FTransaction);
    Statement->SetSQL(Text);
    FStatements.push_back(std::move(Statement));
    return *FStatements.back();
}

void TAIToolContext::CloseStatements() {
    // Newest first, so a statement never outlives one it was made after.
    while (!FStatements.empty()) {
        try {
            FStatements.back()->Close();
        } catch (const std::exception&) {
            // A statement whose cursor cannot close is freed all the same.
        }
        FStatements.pop_back();
    }
}

bool TAIToolContext::ParamId(const QString& Name, bool Required, qint64& Id) const {
    return AIReadId(FParams, Name, Required, Id);
}

bool TAIToolContext::ParamDateTime(const QString& Name, bool Required, TAIDateBound Bound, TDateTime& Value) const {
    return AIReadDateTime(FParams, Name, Required, Bound, Value);
}

int TAIToolContext::Limit() const { return AIReadLimit(FParams); }

void TAIToolContext::ExpectOneRow(TIBSQL& Statement) {
    const int Rows = Statement.RowsAffected();
    if (Rows == 0) throw EAIToolError(QStringLiteral("not_found"), QStringLiteral("No such record."));
    if (Rows != 1) throw EAIToolContract(QStringLiteral("The statement did not touch exactly one record."));
}

void TAIToolContext::Modified(qint64 Id) { FResponse->MarkWritten(Id); }

void TAIToolContext::InsertReminder(qint64 ItemId, const TAIReminder& Reminder) {
    if (FKind != atkWrite) throw EAIToolContract(QStringLiteral("A reminder is written by a write tool only."));
    if (!FResponse->IsWritten(ItemId))
        throw EAIToolContract(QStringLiteral("A reminder only on a record this call created or changed."));
    TIBSQL& Q = SQL(QStringLiteral(
        "insert into REMINDEREDITVIEW (IDTASK,SHOWTIME,SOUNDTYPE,SOUNDFILE,MESSAGETYPE,MESSAGETEXT,RUNPROGRAM,IDREMINDER) "
        "values (:IDTASK,:SHOWTIME,:SOUNDTYPE,:SOUNDFILE,:MESSAGETYPE,:MESSAGETEXT,:RUNPROGRAM,:IDREMINDER)"));
    Q.ParamByName(QStringLiteral("IDTASK")).SetAsInt64(ItemId);
    Q.ParamByName(QStringLiteral("SHOWTIME")).SetAsDateTime(Reminder.ShowTime);
    Q.ParamByName(QStringLiteral("SOUNDTYPE")).SetAsInteger(Reminder.SoundType);
    Q.ParamByName(QStringLiteral("SOUNDFILE")).SetAsString(Reminder.SoundFile);
    Q.ParamByName(QStringLiteral("MESSAGETYPE")).SetAsInteger(Reminder.MessageType);
    Q.ParamByName(QStringLiteral("MESSAGETEXT")).SetAsUTF8String(Reminder.MessageText);
    Q.ParamByName(QStringLiteral("RUNPROGRAM")).SetAsString(Reminder.RunProgram);
    Q.ParamByName(QStringLiteral("IDREMINDER")).SetAsInt64(Reminder.IdReminder);
    Q.ExecQuery();
    FResponse->Created(Reminder.IdReminder);
}

bool TAIToolContext::Stopping() const { return AIListenerStopping(); }

void TAIToolContext::CheckStop() const {
    if (Stopping()) throw EAIToolStopped(QStringLiteral("The listener is stopping."));
}
