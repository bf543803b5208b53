#pragma once
// What every tool handler shares: the guard that opens and closes a tool
// call on the AI user's database connection and proves it is the AI
// user's, the connection of a running call, the per-call cache of account
// names, the one-line record operations and the hand-over of work to the
// user-interface thread.

#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TAccountList;
class TAIToolContext;
class TAIToolRecord;
class TAIToolResponse;
class TAIToolObject;
class TDB;

// Raised by the call guard; carries only its message.
class EAIDomainCall : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The host's user connection offers the AI user's TDB through this.
class IAIHostUserDB {
public:
    virtual ~IAIHostUserDB() = default;
    virtual TDB* HostUserDB() = 0;
};

// Opens a call on DB or raises EAIDomainCall, never leaving the call open
// after a failure of its own.
void AIBeginDomainCall(TDB* DB, qint32 IdUser);
void AIEndDomainCall(TDB& DB);
// The ids created during the call, reminders left out.
std::vector<qint64> AICreatedItemIds(TDB& DB);
// The database of a running call, from its context.
TDB& AICallDB(const TAIToolContext* Context);

// Account names for one handler run; one failed load silences the rest.
class TAIAccountNames {
public:
    using TLogProc = std::function<void(const QString& Line)>;
    static constexpr int UnknownOrder = 2147483647;

    TAIAccountNames(TDB& DB, QString Tool, TLogProc OnLog);
    ~TAIAccountNames();
    TAIAccountNames(const TAIAccountNames&) = delete;
    TAIAccountNames& operator=(const TAIAccountNames&) = delete;

    bool NameOf(TItemType ItemType, qint32 IdAccount, QString& Name);
    static int OrderOf(TAIAccountNames* Names, TItemType ItemType, qint32 IdAccount);
    // Member "account" as a related string, when the name is known.
    static void Write(TAIAccountNames* Names, TAIToolRecord& Rec, TItemType ItemType, qint32 IdAccount);

private:
    TAccountList* ListOf(TItemType ItemType);

    TDB* FDB;
    QString FTool;
    TLogProc FOnLog;
    std::map<TItemType, std::unique_ptr<TAccountList>> FLists;
    bool FFailed = false;
};

// The account filter of a search, as a criterion of the answer.
void AIAccountCriterion(TAIToolResponse& Response, TAIAccountNames* Names, TItemType ItemType, qint64 Id);

TAIToolRecord& AIAddItemRec(TAIToolObject& Parent, const QString& ArrayName, qint64 IdItem);
TAIToolRecord& AIItemAsRecord(TAIToolResponse& Response, qint64 IdItem);
void AIItemRef(TAIToolRecord& Rec, const QString& Name, qint64 IdItem);
void AIItemCreated(TAIToolResponse& Response, qint64 IdItem);

// Work on the user-interface thread with 30 s to take it and 10 s to
// finish; gives up when the call's listener is stopping.
void RunInMainThread(const TAIToolContext* Context, const std::function<void()>& Proc);
