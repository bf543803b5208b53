#pragma once
// The AI journal read back for people: pages of entries newest first, one
// display line per entry (what the assistant did, which records it touched,
// why it failed), the present state of a touched record, and the texts the
// journal window shows. Every read runs in a short read-only transaction of
// its own; nothing here writes to the database.

#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TDB;
class TIBSQL;
class TIBTransaction;

// One AIJOURNAL row; null columns read as empty texts. Event types: 0
// connect accepted, 1 connect refused, 2 session ended by one side,
// 3 connection lost, 4 tool call.
struct TAIJournalEntry {
    qint64 IdEntry = 0;
    TDateTime Time;
    qint32 EventType = 0;
    QString Tool;
    QString ResultCode;
    QString ReturnedIds;
    QString CreatedIds;
};

enum TAIJournalKind { ajkNone, ajkTask, ajkEvent, ajkNote, ajkContact, ajkMessage };

// A set of journal kinds.
class TAIJournalKinds {
public:
    constexpr TAIJournalKinds() = default;
    constexpr TAIJournalKinds(std::initializer_list<TAIJournalKind> Kinds) {
        for (TAIJournalKind K : Kinds)
            FBits |= Bit(K);
    }
    constexpr bool Contains(TAIJournalKind K) const { return (FBits & Bit(K)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    // The lowest kind of the set; ajkNone when empty.
    TAIJournalKind Lowest() const;
    constexpr bool operator==(const TAIJournalKinds&) const = default;

private:
    static constexpr unsigned Bit(TAIJournalKind K) { return 1u << unsigned(K); }
    unsigned FBits = 0;
};

// One record an entry touched.
struct TAIJournalRecord {
    TAIJournalKind Kind = ajkNone;
    qint64 Id = 0;
    bool operator==(const TAIJournalRecord&) const = default;
};

// The record a line's open and undo buttons act on; Kind none for no record.
struct TAIJournalTarget {
    TAIJournalKind Kind = ajkNone;
    qint64 Id = 0;
    bool CanOpen = false;
    bool CanUndo = false;
};

// What is known of a record's name: Found with an empty Title means the
// record exists but its title may not be shown.
struct TAIJournalName {
    bool Found = false;
    QString Title;
};
using TAIJournalNames = QHash<qint64, TAIJournalName>;

struct TAIJournalLine {
    TAIJournalEntry Entry;
    QString Action;
    // Empty until the names of the records are known.
    QString Details;
    std::vector<TAIJournalRecord> Records;
    TAIJournalTarget Target;
};

// The present state of a record, as the item views give it.
struct TAIJournalFacts {
    bool Found = false;
    bool InTrash = false;
    QString Title;
    TDateTime Created;
    TDateTime LastChanged;
    qint32 CreatorId = 0;
    qint32 EditorId = 0;
};

enum TRecordsFrom { rfNone, rfCreatedFirst, rfReturnedFirst, rfReturnedAll };

// A row of the tool table: the tool's action text, the text of a failed
// attempt (0 for none), where its records come from and of which kinds.
struct TActionName {
    const char* Tool;
    int Action;
    int Tried;
    TRecordsFrom From;
    TAIJournalKinds Kinds;
};

// A row of the result-code table.
struct TReasonName {
    const char* Code;
    int Reason;
};

// The fifteen tools and the twelve result codes, in table order.
const std::vector<TActionName>& AIJournalActionNames();
const std::vector<TReasonName>& AIJournalReasonNames();
// The tool's row, or null for a tool the table does not hold.
const TActionName* FindAIJournalAction(const QString& Tool);

class EAIJournalReadError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A read-only transaction of its own on the database's connection; freed
// unfinished, it rolls back.
class TReadSession {
public:
    // EAIJournalReadError when Database is null or not connected.
    explicit TReadSession(TDB* Database);
    ~TReadSession();
    TReadSession(const TReadSession&) = delete;
    TReadSession& operator=(const TReadSession&) = delete;

    // A statement on the session's transaction with exactly SQLText, owned
    // by the caller and freed before the session.
    std::unique_ptr<TIBSQL> Open(const QString& SQLText);
    // Commits when still active.
    void Finish();

private:
    TDB* FDatabase;
    std::unique_ptr<TIBTransaction> FTransaction;
};

// Up to Count entries, newest first; with Before above 0 only entries whose
// id lies below it. Count 0 or less reads nothing.
std::vector<TAIJournalEntry> ReadAIJournalPage(TDB* Database, qint64 Before, qint32 Count);
// The record's present state; empty facts when there is no such row, and
// for ajkNone and ajkContact without reading.
TAIJournalFacts ReadAIJournalFacts(TDB* Database, TAIJournalKind Kind, qint64 Id);

// The comma-separated ids of a journal column: each piece trimmed, kept
// when it is a decimal 64-bit integer above 0, order kept.
std::vector<qint64> AIJournalIdList(const QString& Ids);

// Which kind a record id stands for; the caller knows the id's encoding.
using TAIJournalKindOf = std::function<TAIJournalKind(qint64 Id)>;
TAIJournalLine BuildAIJournalLine(const TAIJournalEntry& Entry, const TAIJournalKindOf& KindOf);
// Refused connects and the tool calls of tools with a failure text.
bool AIJournalLineShown(qint32 EventType, const QString& Tool);
// How many entries of the whole journal get a line (AIJournalLineShown), in
// a read session of its own: the window's count, whatever pages it read.
qint64 CountAIJournalLines(TDB* Database);

// The next record whose name must be fetched; false when none is needed.
bool FirstUnnamedRecord(const TAIJournalLine& Line, const TAIJournalNames& Names, TAIJournalRecord& Record);
QString AIJournalDetails(const TAIJournalLine& Line, const TAIJournalNames& Names);

// 2 gone (not found or in the trash), 1 changed since it was created,
// 0 unchanged.
int AIJournalRecordState(const TAIJournalFacts& Facts);
QString AIJournalRecordDetail(TAIJournalKind Kind, const TAIJournalFacts& Facts);
// The kind's name; empty for ajkNone.
QString AIJournalKindText(TAIJournalKind Kind);
// The kind's name, with the title when there is one. The title goes in as
// an argument of the language text, never as its format.
QString AIJournalKindTitle(TAIJournalKind Kind, const QString& Title);
// Time is shown with the short date and the short time with seconds.
QString AIJournalTimeText(TDateTime Time);
// A time picture that shows seconds: TimeFormat itself when it already
// does, otherwise with ":ss" after its last minute letter (or at its end).
QString AIJournalTimeFormat(const QString& TimeFormat);
QString AIJournalCountText(int Count);
// False for the server's refusal of a permission, true for anything else.
bool IsRealJournalError(const std::exception& E);

// Texts for sizing the window's columns: the 168 time texts of 11:48:48 and
// 23:48:48 on the 22nd to the 28th of every month of 2026, and the action
// texts a listed line can show.
QStringList AIJournalTimeSamples();
QStringList AIJournalActionSamples();
