#include "ai/server/AIToolContext.h"

#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIUserConnection.h"
#include "core/db/DB.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Reminder.h"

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
    // Time 0 stands for no reminder: the item layer would take it for the
    // removal of the item's reminders.
    if (Reminder.ShowTime.IsEmpty()) throw EAIToolContract(QStringLiteral("A reminder needs its time."));
    // The row is an item write: it goes through the item layer on the
    // call's connection, inside the call's transaction, never beside it.
    TDB* DB = FConnection ? FConnection->Database() : nullptr;
    if (!DB || !FTransaction || !FTransaction->Active() || DB->AIWriteTransaction() != FTransaction)
        throw EAIToolContract(QStringLiteral("A reminder is written in the call's own write transaction only."));
    // The item layer updates a row of the same id: a new reminder never
    // takes the place of one that is there.
    TIBSQL& Known = SQL(QStringLiteral("select count(*) from REMINDEREDITVIEW where IDREMINDER=:ID"));
    Known.ParamByName(QStringLiteral("ID")).SetAsInt64(Reminder.IdReminder);
    Known.ExecQuery();
    const bool Taken = !Known.Eof() && Known.Fields(0).AsInt64() > 0;
    Known.Close();
    if (Taken) throw EAIToolContract(QStringLiteral("A reminder is added, never written over."));
    TItemReminder Row(*DB, ItemId);
    Row.SetidReminder(Reminder.IdReminder);
    Row.SetTime(Reminder.ShowTime);
    Row.SetSoundType(qint8(Reminder.SoundType));
    Row.SetSoundFile(Reminder.SoundFile);
    Row.SetMessageType(qint8(Reminder.MessageType));
    Row.SetMessageText(Reminder.MessageText);
    Row.SetRunProgram(Reminder.RunProgram);
    // Stored even when every value is the default one.
    Row.SetModified(true);
    Row.Store(true);
    FResponse->Created(Reminder.IdReminder);
}

bool TAIToolContext::Stopping() const { return AIListenerStopping(); }

void TAIToolContext::CheckStop() const {
    if (Stopping()) throw EAIToolStopped(QStringLiteral("The listener is stopping."));
}
