#include "ai/server/tools/AINoteTools.h"

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AINaturalOrder.h"
#include "core/db/DB.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_set>

bool AITabBefore(const TAITabOrderKey& A, const TAITabOrderKey& B) {
    if (A.Index != B.Index) return A.Index < B.Index;
    if (const int C = AINaturalCompare(A.Caption, B.Caption); C != 0) return C < 0;
    return A.IdTab < B.IdTab;
}

std::vector<size_t> SortedTabs(const std::vector<TAITabOrderKey>& Keys) {
    std::vector<size_t> Order(Keys.size());
    std::iota(Order.begin(), Order.end(), size_t(0));
    std::stable_sort(Order.begin(), Order.end(), [&Keys](size_t A, size_t B) { return AITabBefore(Keys[A], Keys[B]); });
    return Order;
}

QString NormaliseItemLinks(const QString& Text) {
    if (!Text.contains(QLatin1String("//"))) return Text;
    static const QRegularExpression Link(
        QStringLiteral("vexa://(?!(?:notes|contacts|tasks|todos|mails|passwords)/[0-9])(?:(?!vexa://)[^\\r\\n])*?/"
                       "(notes|contacts|tasks|todos|mails|passwords)/(?=[0-9])"),
        QRegularExpression::MultilineOption);
    QString Result = Text;
    Result.replace(Link, QStringLiteral("vexa://\\1/"));
    return Result;
}

// --- search_notes ---

namespace {

constexpr qsizetype NoteStopEvery = 256;

EAIToolError NoteError(const char* Code, const QString& Text) { return EAIToolError(QLatin1String(Code), Text); }

} // namespace

TAINoteSearch ReadNoteSearch(const QJsonValue& Params) {
    TAINoteSearch S;
    AIReadString(Params, QStringLiteral("query"), true, S.Query);
    S.Query = AICollapseSpaces(S.Query);
    if (S.Query.isEmpty()) throw AIParamError(QStringLiteral("query"), QStringLiteral("must not be empty."));
    S.TreeGiven = AIReadId(Params, QStringLiteral("tree_id"), false, S.IdTree);
    S.AccountGiven = AIReadId(Params, QStringLiteral("account_id"), false, S.IdAccount);
    S.Limit = AIReadLimit(Params);
    return S;
}

bool AINoteMatchBefore(const TToolNotesMatch& A, const TToolNotesMatch& B) {
    if (const int C = AICompareDateTimes(A.LastChanged, B.LastChanged); C != 0) return C > 0;
    return A.IdItem < B.IdItem;
}

void SearchNotesHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAINoteSearch S = ReadNoteSearch(Context.Params());
    TDB& DB = AICallDB(&Context);
    TAIAccountNames Names(DB, QStringLiteral("search_notes"), Log);
    TNoteTreeInfoList Trees(DB);
    Trees.SetLoadPrivate(true);
    Trees.Load();
    const auto TreeOf = [&Trees](qint64 Id) { return static_cast<TTreeInfo*>(Trees.FindItem(Id)); };
    TTreeInfo* Tree = nullptr;
    if (S.TreeGiven && !(Tree = TreeOf(S.IdTree))) throw NoteError("not_found", QStringLiteral("No such note tree."));
    if (S.AccountGiven) {
        bool Found = false;
        for (qsizetype I = 0; I < Trees.Count() && !Found; ++I) Found = Trees.Get(I)->idAccount() == S.IdAccount;
        if (!Found) throw NoteError("not_found", QStringLiteral("No such account."));
    }
    Context.CheckStop();

    // The notes: of the one tree, else of every account that has a tree
    // (one list per account, each loaded by one statement).
    std::vector<std::unique_ptr<TNoteList>> Lists;
    if (Tree) {
        Lists.push_back(std::make_unique<TNoteList>(DB));
        Lists.back()->SetLoadPrivate(true);
        Lists.back()->LoadTree(qint32(Tree->idItem()));
    } else {
        std::vector<qint32> Accounts;
        for (qsizetype I = 0; I < Trees.Count(); ++I)
            if (std::find(Accounts.begin(), Accounts.end(), Trees.Get(I)->idAccount()) == Accounts.end())
                Accounts.push_back(Trees.Get(I)->idAccount());
        for (const qint32 Account : Accounts) {
            Lists.push_back(std::make_unique<TNoteList>(DB));
            Lists.back()->SetLoadPrivate(true);
            Lists.back()->LoadAccount(Account);
        }
    }
    Context.CheckStop();

    // The pages whose text holds the query, read in one pass: the two text
    // columns together are the page's text.
    std::unordered_set<qint64> InText;
    {
        TIBSQL& Q = Context.SQL(QStringLiteral("select IDNOTE,TEXT,TEXT2 from NOTETABEDITVIEW where STATUS=0"));
        Q.ExecQuery();
        qsizetype Row = 0;
        while (!Q.Eof()) {
            if (++Row % NoteStopEvery == 0) Context.CheckStop();
            const qint64 IdNote = Q.Fields(0).AsInt64();
            if (!InText.count(IdNote) &&
                AIContainsText(QString::fromUtf8(Q.Fields(1).AsRawByteString() + Q.Fields(2).AsRawByteString()), S.Query))
                InText.insert(IdNote);
            Q.Next();
        }
        Q.Close();
    }

    std::vector<TToolNotesMatch> Matches;
    qsizetype Seen = 0;
    for (const auto& List : Lists)
        for (qsizetype I = 0; I < List->Count(); ++I) {
            if (++Seen % NoteStopEvery == 0) Context.CheckStop();
            TNote* N = List->Get(I);
            if (S.AccountGiven) {
                TTreeInfo* Own = TreeOf(N->idTree());
                if (!Own || Own->idAccount() != S.IdAccount) continue;
            }
            if (!AIContainsText(N->Title(), S.Query) && !InText.count(N->idItem())) continue;
            Matches.push_back({N, N->LastChanged(), N->idItem()});
        }
    std::sort(Matches.begin(), Matches.end(), AINoteMatchBefore);

    Response.RecList(QStringLiteral("notes"));
    for (size_t I = 0; I < Matches.size() && I < size_t(S.Limit); ++I) {
        TNote& N = *Matches[I].Note;
        TAIToolRecord& Rec = AIAddItemRec(Response, QStringLiteral("notes"), N.idItem());
        Rec.Str(QStringLiteral("title"), N.Title());
        N.LoadTabs(false);
        TNoteTabList& Tabs = N.Tabs();
        std::vector<TAITabOrderKey> Keys;
        for (qsizetype T = 0; T < Tabs.Count(); ++T)
            Keys.push_back({Tabs.Get(T)->Index(), Tabs.Get(T)->Name(), Tabs.Get(T)->idItem()});
        const std::vector<size_t> Order = SortedTabs(Keys);
        TNoteTab* From = nullptr;
        for (const size_t T : Order)
            if (AIContainsText(Tabs.Get(qsizetype(T))->Text(), S.Query)) {
                From = Tabs.Get(qsizetype(T));
                break;
            }
        if (!From)
            for (const size_t T : Order)
                if (!AICollapseSpaces(Tabs.Get(qsizetype(T))->Text()).isEmpty()) {
                    From = Tabs.Get(qsizetype(T));
                    break;
                }
        Rec.Snippet(QStringLiteral("snippet"), From ? From->Text() : QString(), S.Query);
        if (From) Rec.SourceIds({From->idItem()});
        if (TTreeInfo* Own = TreeOf(N.idTree())) {
            Rec.RelatedStr(QStringLiteral("tree_name"), Own->GetName(), Own->idItem());
            TAIAccountNames::Write(&Names, Rec, itNote, Own->idAccount());
        }
        Rec.DateTime(QStringLiteral("last_changed"), N.LastChanged());
        Tabs.Clear();
    }
    Response.CriterionParam(QStringLiteral("query"), S.Query);
    if (Tree) Response.CriterionRecord(QStringLiteral("tree"), Tree->GetName(), Tree->idItem());
    if (S.AccountGiven) AIAccountCriterion(Response, &Names, itNote, S.IdAccount);
    Response.Summary(QStringLiteral("notes"), qint64(Matches.size()));
}

void AIToolNotesAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("search_notes"), atkRead, atmNotes,
                [Log](TAIToolContext& C, TAIToolResponse& R) { SearchNotesHandler(C, R, Log); });
}
