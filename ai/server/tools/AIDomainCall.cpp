/*
 * Opens, checks and closes a tool call on the AI user's connection and serves the handlers that
 * run within it. A handler fetches the database from its context, which fails unless a call is
 * active, and builds a name cache on it for the length of its run. The cache loads one account
 * list per item type on first need and stops after a failed load, so that an answer loses its
 * account names but is still given. The record helpers put ids under common member names, and the
 * last function passes work to the main thread.
 */
#include "ai/server/tools/AIDomainCall.h"

#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/AIToolResponse.h"
#include "core/db/DB.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Calendar.h"

// The checks run inside the opened call, and a failed one closes it again before the exception
// leaves. A caller must therefore call AIEndDomainCall only after this has returned normally.
void AIBeginDomainCall(TDB* DB, qint32 IdUser) {
    if (!DB) throw EAIDomainCall(QStringLiteral("No product connection."));
    DB->AIBeginCall();
    try {
        if (!DB->Connected()) throw EAIDomainCall(QStringLiteral("The AI user's connection is closed."));
        DB->ResetRights();
        if (IdUser <= 0 || IdUser != DB->UserID()) throw EAIDomainCall(QStringLiteral("The connection is not the AI user's."));
        if (!DB->NetworkDB()) throw EAIDomainCall(QStringLiteral("The AI user's connection is not in the ACL mode."));
        quint64 Read = 0, Write = 0;
        DB->GetNewItemAccess(Read, Write);
        // Both masks need all 64 bits set; a single cleared bit in either one ends the call.
        if (Read != ~quint64(0) || Write != ~quint64(0))
            throw EAIDomainCall(QStringLiteral("The AI user's new records would not be public."));
    } catch (...) {
        DB->AIEndCall();
        throw;
    }
}

void AIEndDomainCall(TDB& DB) { DB.AIEndCall(); }

std::vector<qint64> AICreatedItemIds(TDB& DB) {
    std::vector<qint64> Ids;
    // An id counts as a reminder when ReminderEditView has a row for it. The others keep the order
    // in which the database listed them.
    for (const qint64 Id : DB.AICreatedIDs()) {
        TSQL* Q = DB.PrepareReadSQL(QStringLiteral("select count(*) from ReminderEditView where idReminder=:P0"));
        Q->ParamByName(QStringLiteral("P0")).SetAsInt64(Id);
        Q->ExecQuery();
        const qint64 Reminders = Q->Eof() ? 0 : Q->Fields(0).AsInt64();
        Q->Close();
        if (Reminders == 0) Ids.push_back(Id);
    }
    return Ids;
}

TDB& AICallDB(const TAIToolContext* Context) {
    // A null context and a connection that does not offer the interface both end as a null Host,
    // so one test covers both.
    auto* Host = Context ? dynamic_cast<IAIHostUserDB*>(Context->Connection().get()) : nullptr;
    if (!Host) throw EAIDomainCall(QStringLiteral("The call has no product connection."));
    TDB* DB = Host->HostUserDB();
    if (!DB || !DB->AICallActive()) throw EAIDomainCall(QStringLiteral("The product connection is not in a call."));
    return *DB;
}

// --- account names ---

TAIAccountNames::TAIAccountNames(TDB& DB, QString Tool, TLogProc OnLog)
    : FDB(&DB), FTool(std::move(Tool)), FOnLog(std::move(OnLog)) {}

TAIAccountNames::~TAIAccountNames() = default;

// Returns null after a failed load. Otherwise the pointer stays valid as long as this object,
// since the map owns the list and later entries do not move it.
TAccountList* TAIAccountNames::ListOf(TItemType ItemType) {
    const auto It = FLists.find(ItemType);
    if (It != FLists.end()) return It->second.get();
    auto List = std::make_unique<TAccountList>(*FDB, ItemType);
    try {
        List->Load();
    } catch (const EAIToolStopped&) {
        // A stop is passed on. Taken for a failed load, it would just cost the names and let the
        // handler run on.
        throw;
    } catch (const std::exception& E) {
        // NameOf tests this flag before it comes here, so one object logs the failure once and
        // does not try again for other item types.
        FFailed = true;
        if (FOnLog)
            FOnLog(QStringLiteral("tool %1: the account names were not read (%2); the field account is left out")
                       .arg(AILogText(FTool), AIExceptionClassName(E)));
        return nullptr;
    }
    return FLists.emplace(ItemType, std::move(List)).first->second.get();
}

bool TAIAccountNames::NameOf(TItemType ItemType, qint32 IdAccount, QString& Name) {
    Name.clear();
    if (FFailed) return false;
    TAccountList* List = ListOf(ItemType);
    if (!List) return false;
    const TAccount* Account = List->FindAccount(IdAccount);
    if (!Account) return false;
    Name = Account->GetName();
    return true;
}

int TAIAccountNames::OrderOf(TAIAccountNames* Names, TItemType ItemType, qint32 IdAccount) {
    QString Name;
    if (!Names || !Names->NameOf(ItemType, IdAccount, Name)) return UnknownOrder;
    // NameOf has succeeded, so the list is in the map and at() finds it.
    return int(Names->FLists.at(ItemType)->IndexOfAccount(IdAccount));
}

void TAIAccountNames::Write(TAIAccountNames* Names, TAIToolRecord& Rec, TItemType ItemType, qint32 IdAccount) {
    QString Name;
    if (Names && Names->NameOf(ItemType, IdAccount, Name)) Rec.RelatedStr(QStringLiteral("account"), Name, IdAccount);
}

void AIAccountCriterion(TAIToolResponse& Response, TAIAccountNames* Names, TItemType ItemType, qint64 Id) {
    QString Name;
    // The range test protects the cast to 32 bits. A filter whose account has no known name is
    // still reported, as a bare number under account_id.
    if (Names && Id <= 2147483647 && Id >= 0 && Names->NameOf(ItemType, qint32(Id), Name))
        Response.CriterionRecord(QStringLiteral("account"), Name, Id);
    else
        Response.CriterionParam(QStringLiteral("account_id"), QString::number(Id));
}

// --- record operations ---

TAIToolRecord& AIAddItemRec(TAIToolObject& Parent, const QString& ArrayName, qint64 IdItem) {
    return Parent.AddRec(ArrayName, IdItem, QStringLiteral("id"));
}

TAIToolRecord& AIItemAsRecord(TAIToolResponse& Response, qint64 IdItem) {
    return Response.AsRecord(IdItem, QStringLiteral("id"));
}

void AIItemRef(TAIToolRecord& Rec, const QString& Name, qint64 IdItem) { Rec.RefId(Name, IdItem); }

void AIItemCreated(TAIToolResponse& Response, qint64 IdItem) { Response.Created(IdItem); }

void RunInMainThread(const TAIToolContext* Context, const std::function<void()>& Proc) {
    // Without a context there is no stop to watch for, and only the two time limits apply.
    AIRunInMainThread(Proc, [Context] { return Context && Context->Stopping(); }, 30000, 10000);
}
