/*
 * Writes journal rows by two routes. AddToolCall puts a row into the caller's active transaction
 * and leaves commit or rollback to the caller, while WriteToolCall and SessionEvent go through
 * WriteOwn on the system connection. Both tool call routes first check the created ids and then
 * cut the other texts in ColumnsOf, and failures of the write itself come out as EAIJournalError.
 */
#include "ai/server/AIJournal.h"

#include "ai/server/AIPipe.h"
#include "ai/server/AIToolText.h"
#include "ai/server/ArgumentException.h"
#include "core/db/AIJournalRows.h"
#include "core/db/DB.h"
#include "core/db/client/IBTransaction.h"

namespace {

const char* const JournalNoRoom = "The AI journal has no room for the created ids.";
const char* const JournalNoTransaction = "The AI journal needs the active transaction of the call.";
const char* const JournalNoSystem = "The AI journal has no system connection.";

// Created ids are refused, not cut, since a cut could turn "12,345" into "12,3", which names
// another record. Exactly 500 characters still pass.
void CheckCreatedIds(const TAIToolCallRow& Row) {
    if (Row.CreatedIds.size() > TAIJournal::CreatedIdsChars) throw EAIJournalError(QString::fromLatin1(JournalNoRoom));
}

// The row's texts cut to their columns.
TAIJournalColumns ColumnsOf(const TAIToolCallRow& Row) {
    TAIJournalColumns Columns;
    // Tool and Params are limited in UTF-8 bytes, the result code and sync status in characters,
    // so the two kinds of cut are not interchangeable.
    Columns.Tool = AICutToUtf8Bytes(Row.Tool, TAIJournal::ToolBytes);
    Columns.Params = AICutToUtf8Bytes(Row.Params, TAIJournal::ParamsBytes);
    Columns.ResultCode = Row.ResultCode.left(TAIJournal::ResultCodeChars);
    Columns.ReturnedIds = Row.ReturnedIds;
    Columns.CreatedIds = Row.CreatedIds;
    Columns.SyncStatus = Row.SyncStatus.left(TAIJournal::SyncStatusChars);
    return Columns;
}

} // namespace

TAIJournal::TAIJournal(std::shared_ptr<IAIJournalConnection> Connection) : FConnection(std::move(Connection)) {
    if (!FConnection) throw EArgumentException(QStringLiteral("TAIJournal needs a system connection source."));
}

void TAIJournal::AddToolCall(TIBTransaction* Transaction, const TAIToolCallRow& Row) {
    CheckCreatedIds(Row);
    if (!Transaction || !Transaction->Active()) throw EAIJournalError(QString::fromLatin1(JournalNoTransaction));
    try {
        AIJournalAddInTransaction(*Transaction, ColumnsOf(Row));
    } catch (const EAIJournalError&) {
        // Passed on as it is, so that the handler below does not wrap it a second time.
        throw;
    } catch (const std::exception& E) {
        throw EAIJournalError(QStringLiteral("The AI journal could not add a tool call (%1).").arg(AIExceptionClassName(E)));
    }
}

template <class TWrite> void TAIJournal::WriteOwn(const TWrite& Write) {
    // Asked for on each write, because the source may have no database while it is closed.
    TDB* Db = FConnection->Database();
    if (!Db || !Db->Connected()) throw EAIJournalError(QString::fromLatin1(JournalNoSystem));
    try {
        Write(*Db->DB());
    } catch (const std::exception& E) {
        throw EAIJournalError(QStringLiteral("The AI journal could not write an event (%1).").arg(AIExceptionClassName(E)));
    }
}

void TAIJournal::WriteToolCall(const TAIToolCallRow& Row) {
    CheckCreatedIds(Row);
    WriteOwn([&](TIBDatabase& Database) { AIJournalWriteToolCall(Database, Row.IdUser, ColumnsOf(Row)); });
}

void TAIJournal::SessionEvent(const TAISessionEvent& Event) {
    // The stored EVENTTYPE; the journal's reader picks its texts by these same numbers, so they
    // must stay in step.
    int Type = 0;
    switch (Event.Kind) {
    case sekConnectOk: Type = 0; break;
    case sekConnectFail: Type = 1; break;
    case sekDisconnect: Type = 2; break;
    case sekConnectionLost: Type = 3; break;
    }
    // An accepted connect is stored as "ok" whatever code the event carries.
    const QString Code = Type == 0 ? QStringLiteral("ok") : Event.Code;
    WriteOwn([&](TIBDatabase& Database) {
        AIJournalWriteSessionEvent(Database, Event.UserId, Type, Code.left(TAIJournal::ResultCodeChars));
    });
}
