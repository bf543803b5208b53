#pragma once
// The rows of AIJOURNAL, the record of what the AI connector did. A tool
// call's row goes in through the procedure AIJOURNAL_ADD inside a
// transaction the caller holds (the call's own on the AI user's connection,
// so the row stands or falls with the call), or straight into the table in
// a short transaction of its own on the program's connection, committed at
// once, so it stays whatever becomes of the call (a call rolled back, a
// refused connect). The AI server's journal cuts the texts to their columns
// first; an empty text is stored as NULL.

#include <QString>
#include <QtGlobal>

class TIBDatabase;
class TIBTransaction;

// The texts of one journal row, cut to their columns.
struct TAIJournalColumns {
    QString Tool;
    QString Params;
    QString ResultCode;
    QString ReturnedIds;
    QString CreatedIds;
    QString SyncStatus;
};

// The row in Transaction, through AIJOURNAL_ADD.
void AIJournalAddInTransaction(TIBTransaction& Transaction, const TAIJournalColumns& Columns);
// A tool call's row (event type 4) of the user, in a transaction of its own
// on Database.
void AIJournalWriteToolCall(TIBDatabase& Database, qint32 IdUser, const TAIJournalColumns& Columns);
// A session's row (event type 0 connected, 1 refused, 2 ended, 3 lost) with
// its result code alone, the same way.
void AIJournalWriteSessionEvent(TIBDatabase& Database, qint32 IdUser, int EventType, const QString& ResultCode);
