#pragma once
// TAIJournal: the writer of AIJOURNAL, the record of everything the AI
// connector did: every connect, accepted or refused, every end of a session
// and every tool call. A tool call's row goes through the procedure
// AIJOURNAL_ADD on the AI user's own connection (inside the call's
// transaction for a write), or through the system connection as a fallback;
// session rows always go through the system connection.

#include "ai/server/AISessionHandler.h"
#include "core/db/AIJournalRows.h"
#include "core/platform/VexaError.h"

#include <QString>
#include <memory>

class TDB;
class TIBSQL;
class TIBTransaction;

class EAIJournalError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A tool call's row: its texts as the call made them (the journal cuts them
// to their columns) and the user it ran for.
struct TAIToolCallRow : TAIJournalColumns {
    qint32 IdUser = 0;
};

class IAIToolJournal {
public:
    virtual ~IAIToolJournal() = default;
    // The row becomes part of Transaction (on the AI user's connection).
    virtual void AddToolCall(TIBTransaction* Transaction, const TAIToolCallRow& Row) = 0;
    // The fallback through the system connection, in a transaction of its own.
    virtual void WriteToolCall(const TAIToolCallRow& Row) = 0;
};

// The program's own connection, or none while the database is closed.
class IAIJournalConnection {
public:
    virtual ~IAIJournalConnection() = default;
    virtual TDB* Database() = 0;
};

class TAIJournal : public IAIToolJournal, public IAISessionObserver {
public:
    static constexpr qsizetype ToolBytes = 40;
    static constexpr qsizetype ParamsBytes = 1000;
    static constexpr qsizetype ResultCodeChars = 30;
    static constexpr qsizetype SyncStatusChars = 20;
    static constexpr qsizetype CreatedIdsChars = 500;

    // Raises EArgumentException without a connection source.
    explicit TAIJournal(std::shared_ptr<IAIJournalConnection> Connection);

    void AddToolCall(TIBTransaction* Transaction, const TAIToolCallRow& Row) override;
    void WriteToolCall(const TAIToolCallRow& Row) override;
    void SessionEvent(const TAISessionEvent& Event) override;

private:
    // Write runs on the system connection's database; its failures become EAIJournalError.
    template <class TWrite> void WriteOwn(const TWrite& Write);

    std::shared_ptr<IAIJournalConnection> FConnection;
};
