/*
 * Answers search_contacts and get_contact: the arguments are read and checked first, then contact
 * lists are loaded over the running call's connection, turned into cards and written to the
 * response as records. The search makes one pass for each list its scope needs, drops contacts by
 * account, group and query, sorts the rest and writes them up to the limit, while the summary gets
 * the full count. The single read tries the ordinary contacts, then the collected ones, and looks
 * up groups just for an ordinary contact. Matches hold bare pointers into the loaded lists, so
 * those lists must live until the answer is written.
 */
#include "ai/server/tools/AIContactTools.h"

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/tools/AIContactGroups.h"
#include "ai/server/tools/AIDomainCall.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/ContactGroup.h"

#include <QSet>
#include <optional>
#include <algorithm>

namespace {

// The order must follow TAIContactScope, because a text's position is cast to the enum and back:
// "collected" stands at 1, which is acsCollected. The first entry is also handed to the reader as
// the default.
const QStringList ScopeTexts{QStringLiteral("contacts"), QStringLiteral("collected"), QStringLiteral("all")};

EAIToolError ContactParamError(const QString& Text) {
    return EAIToolError(QStringLiteral("invalid_params"), QStringLiteral("Invalid parameters: ") + Text);
}

EAIToolError ContactNotFound(const QString& Text) { return EAIToolError(QStringLiteral("not_found"), Text); }

// How often the long loops look whether the listener is stopping.
constexpr qsizetype ContactStopEvery = 256;

QStringList PairValues(const std::vector<TAIContactPair>& Pairs) {
    QStringList Values;
    for (const TAIContactPair& P : Pairs) Values << P.Value;
    return Values;
}

// The label's member name is a parameter because custom and extra fields call it "name" where the
// other arrays say "label". A pair without a label still gets its part, with the value alone.
void WritePairs(TAIToolRecord& Rec, const QString& Array, const QString& LabelName,
                const std::vector<TAIContactPair>& Pairs) {
    for (const TAIContactPair& P : Pairs) {
        TAIToolRecord& Part = Rec.AddPart(Array);
        if (!P.Label.isEmpty()) Part.RelatedStr(LabelName, P.Label, P.SourceId);
        Part.Str(QStringLiteral("value"), P.Value);
    }
}

void WriteAddresses(TAIToolRecord& Rec, const std::vector<TAIContactAddress>& Addresses) {
    for (const TAIContactAddress& A : Addresses) {
        TAIToolRecord& Part = Rec.AddPart(QStringLiteral("addresses"));
        if (!A.Label.isEmpty()) Part.RelatedStr(QStringLiteral("label"), A.Label, A.LabelSourceId);
        Part.OptStr(QStringLiteral("street"), A.Street);
        Part.OptStr(QStringLiteral("city"), A.City);
        Part.OptStr(QStringLiteral("state"), A.State);
        Part.OptStr(QStringLiteral("postal_code"), A.PostalCode);
        Part.OptStr(QStringLiteral("country"), A.Country);
        // These go into the address part, not the contact record, so that each address keeps its
        // own extra fields.
        WritePairs(Part, QStringLiteral("extra_fields"), QStringLiteral("name"), A.Extra);
    }
}

// The caller must have filled in the account name and the group lists before. A collected contact
// gets neither of them in the answer; the member "collected" stands in their place.
void WriteCard(TAIToolRecord& Rec, const TAIContactCard& Card, qint32 IdAccount, bool Collected) {
    Rec.Str(QStringLiteral("display_name"), Card.DisplayName);
    Rec.OptStr(QStringLiteral("first_name"), Card.FirstName);
    Rec.OptStr(QStringLiteral("middle_name"), Card.MiddleName);
    Rec.OptStr(QStringLiteral("last_name"), Card.LastName);
    Rec.OptStr(QStringLiteral("maiden_name"), Card.MaidenName);
    Rec.OptStr(QStringLiteral("nickname"), Card.Nickname);
    Rec.OptStr(QStringLiteral("organization"), Card.Organization);
    Rec.OptStr(QStringLiteral("job_title"), Card.JobTitle);
    Rec.OptStr(QStringLiteral("department"), Card.Department);
    Rec.OptStr(QStringLiteral("office_location"), Card.OfficeLocation);
    const QString Label = QStringLiteral("label");
    WritePairs(Rec, QStringLiteral("emails"), Label, Card.EMails);
    WritePairs(Rec, QStringLiteral("phones"), Label, Card.Phones);
    WritePairs(Rec, QStringLiteral("messengers"), Label, Card.Messengers);
    WritePairs(Rec, QStringLiteral("websites"), Label, Card.Websites);
    WriteAddresses(Rec, Card.Addresses);
    WritePairs(Rec, QStringLiteral("dates"), Label, Card.Dates);
    WritePairs(Rec, QStringLiteral("custom_fields"), QStringLiteral("name"), Card.CustomFields);
    if (!Card.Tags.isEmpty()) Rec.StrList(QStringLiteral("tags"), Card.Tags);
    if (!Collected && !Card.AccountName.isEmpty())
        Rec.RelatedStr(QStringLiteral("account"), Card.AccountName, IdAccount);
    if (!Collected && !Card.GroupPaths.isEmpty()) {
        // The list holds just the path texts, so the group ids are handed to the record
        // separately.
        Rec.StrList(QStringLiteral("groups"), Card.GroupPaths);
        Rec.SourceIds(Card.GroupIds);
    }
    if (Collected) Rec.Bool(QStringLiteral("collected"), true);
    Rec.OptStr(QStringLiteral("notes"), Card.Notes);
}

} // namespace

QString AIContactScopeText(TAIContactScope Scope) { return ScopeTexts.at(int(Scope)); }

// A search needs something that narrows it: a query, an account, a group or the scope collected.
// The scope "all" on its own is not enough and ends in the last exception.
TAIContactSearch ReadContactSearch(const QJsonValue& Params) {
    TAIContactSearch S;
    S.QueryGiven = AIReadString(Params, QStringLiteral("query"), false, S.QueryText);
    S.AccountGiven = AIReadId(Params, QStringLiteral("account_id"), false, S.IdAccount);
    S.GroupGiven = AIReadId(Params, QStringLiteral("group_id"), false, S.IdGroup);
    S.Scope = TAIContactScope(
        ScopeTexts.indexOf(AIReadChoice(Params, QStringLiteral("scope"), ScopeTexts, ScopeTexts.first())));
    S.Limit = AIReadLimit(Params);
    if (S.Scope != acsContacts && (S.AccountGiven || S.GroupGiven))
        throw ContactParamError(QStringLiteral("account_id and group_id need scope contacts."));
    if (S.QueryGiven) {
        // Collapsed before the empty test, so that the test and the matching see the same text;
        // the answer repeats QueryText as it was sent.
        S.Query = AICollapseSpaces(S.QueryText);
        if (S.Query.isEmpty()) {
            if (!S.AccountGiven && !S.GroupGiven && S.Scope != acsCollected)
                throw ContactParamError(QStringLiteral("query must not be empty."));
            // An empty query next to another filter counts as no query: with query "" and
            // account_id 5 the search lists the contacts of account 5. Clearing the flag also
            // keeps the query out of the answer's criteria.
            S.QueryGiven = false;
            S.QueryText.clear();
        }
    }
    if (!S.QueryGiven && !S.AccountGiven && !S.GroupGiven && S.Scope != acsCollected)
        throw ContactParamError(QStringLiteral("query is required without account_id, group_id or scope collected."));
    return S;
}

// The groups are added after the contacts so that an account which has groups but no contacts yet
// is known too. Seen spans both sources, while the "distinct" of the statement covers the contacts
// alone.
std::vector<qint32> AIContactAccountIds(TAIToolContext& Context, const TAIContactGroupList& Groups) {
    std::vector<qint32> Ids;
    QSet<qint32> Seen;
    TIBSQL& Q = Context.SQL(QStringLiteral("select distinct IDACCOUNT from CONTACTEDITVIEW where STATUS=0 and COLLADR=0"));
    Q.ExecQuery();
    while (!Q.Eof()) {
        const qint32 Id = Q.Fields(0).AsInteger();
        if (!Seen.contains(Id)) {
            Seen.insert(Id);
            Ids.push_back(Id);
        }
        Q.Next();
    }
    Q.Close();
    for (qsizetype I = 0; I < Groups.Count(); ++I) {
        const qint32 Id = Groups.Get(I)->idAccount();
        if (!Seen.contains(Id)) {
            Seen.insert(Id);
            Ids.push_back(Id);
        }
    }
    return Ids;
}

void SearchContactsHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAIContactSearch S = ReadContactSearch(Context.Params());
    TDB& DB = AICallDB(&Context);
    TAIAccountNames Names(DB, QStringLiteral("search_contacts"), Log);
    if (S.QueryGiven) Response.CriterionParam(QStringLiteral("query"), S.QueryText);
    if (S.Scope != acsContacts) Response.CriterionParam(QStringLiteral("scope"), AIContactScopeText(S.Scope));

    bool Members = false;
    QSet<qint64> MemberIds;
    // Both filters are checked before any contact is loaded, so an unknown id ends as not_found
    // and cannot be mistaken for a search without hits.
    if (S.AccountGiven || S.GroupGiven) {
        TAIContactGroupList Groups(DB);
        Groups.LoadVisible();
        if (S.AccountGiven) {
            const std::vector<qint32> Accounts = AIContactAccountIds(Context, Groups);
            // The range test has to come before the cast. IdAccount has 64 bits, and cut to 32
            // bits the id 4294967301 would become 5 and could hit an existing account.
            if (S.IdAccount > 2147483647 ||
                std::find(Accounts.begin(), Accounts.end(), qint32(S.IdAccount)) == Accounts.end())
                throw ContactNotFound(QStringLiteral("No such account."));
            AIAccountCriterion(Response, &Names, itContact, S.IdAccount);
        }
        if (S.GroupGiven) {
            const qsizetype Index = Groups.IndexOfItem(S.IdGroup);
            if (Index < 0) throw ContactNotFound(QStringLiteral("No such contact group."));
            Response.CriterionRecord(QStringLiteral("group"), Groups.Paths().at(Index), S.IdGroup);
            // The flag is kept apart from the set: an empty group leaves MemberIds empty and must
            // then match no contact, not all of them.
            Members = true;
            // The members come as texts. They are turned into numbers once, so that each contact
            // below costs one hash lookup.
            for (const QString& Id : static_cast<TContactGroup*>(Groups.Get(Index))->GetContacts())
                MemberIds.insert(Id.toLongLong());
        }
    }

    Context.CheckStop();
    std::vector<TToolContactsMatch> Matches;
    std::vector<std::unique_ptr<TContactList>> Lists;
    for (const bool Collected : {false, true}) {
        // The collected pass is skipped for scope contacts and the ordinary pass for scope
        // collected; scope all runs both.
        if (Collected ? S.Scope == acsContacts : S.Scope == acsCollected) continue;
        auto List = std::make_unique<TContactList>(DB, false, Collected, false);
        List->SetLoadPrivate(true);
        List->LoadAll();
        const std::vector<TAIContactFieldSlot> Order = FieldOrder(*List);
        // Most contacts of a search match nothing: a look at their stored
        // values tells, before a card is made.
        std::optional<TAIContactQuickMatch> Quick;
        // Without a query Quick stays empty, and each contact that passes the id filters gets a
        // card.
        if (S.QueryGiven) Quick.emplace(S.Query, Order);
        for (qsizetype I = 0; I < List->Count(); ++I) {
            // With 600 contacts the stop is looked for at index 256 and 512.
            if (I > 0 && I % ContactStopEvery == 0) Context.CheckStop();
            TContact* Contact = List->Get(I);
            // The tests run from cheap to costly: ids, then stored values, then the finished card.
            if (S.AccountGiven && Contact->idAccount() != S.IdAccount) continue;
            if (Members && !MemberIds.contains(Contact->idItem())) continue;
            if (Quick && !Quick->MayMatch(*Contact)) continue;
            TToolContactsMatch M;
            M.Card = BuildContactCard(*Contact, Order);
            // The quick look only sieves; whether the contact is a hit is decided on the card.
            if (S.QueryGiven && !ContactMatches(S.Query, M.Card)) continue;
            M.Contact = Contact;
            // Lower-cased once here, so the sort need not fold both names at each comparison.
            M.SortName = M.Card.DisplayName.toLower();
            M.IdItem = Contact->idItem();
            M.Collected = Collected;
            Matches.push_back(std::move(M));
        }
        // Moving the pointer leaves the list object where it is, so the M.Contact pointers taken
        // in this pass stay valid.
        Lists.push_back(std::move(List));
    }

    // The id breaks ties between equal names. Without it std::sort could order namesakes either
    // way, and the limit could cut off a different one each time.
    std::sort(Matches.begin(), Matches.end(), [](const TToolContactsMatch& A, const TToolContactsMatch& B) {
        if (const int C = A.SortName.compare(B.SortName); C != 0) return C < 0;
        return A.IdItem < B.IdItem;
    });
    Response.RecList(QStringLiteral("contacts"));
    const size_t Shown = std::min(Matches.size(), size_t(S.Limit));
    for (size_t I = 0; I < Shown; ++I) {
        const TToolContactsMatch& M = Matches[I];
        TAIToolRecord& Rec = AIAddItemRec(Response, QStringLiteral("contacts"), M.IdItem);
        Rec.Str(QStringLiteral("display_name"), M.Card.DisplayName);
        Rec.StrList(QStringLiteral("emails"), PairValues(M.Card.EMails));
        Rec.StrList(QStringLiteral("phones"), PairValues(M.Card.Phones));
        Rec.OptStr(QStringLiteral("organization"), M.Card.Organization);
        if (M.Collected)
            Rec.Bool(QStringLiteral("collected"), true);
        else
            TAIAccountNames::Write(&Names, Rec, itContact, M.Contact->idAccount());
    }
    // The count is taken before the limit: 40 matches with a limit of 25 give 25 records and the
    // number 40.
    Response.Summary(QStringLiteral("contacts"), qint64(Matches.size()));
}

void GetContactHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    qint64 Id = 0;
    Context.ParamId(QStringLiteral("id"), true, Id);
    TDB& DB = AICallDB(&Context);
    TAIAccountNames Names(DB, QStringLiteral("get_contact"), Log);
    bool Collected = false;
    auto List = std::make_unique<TContactList>(DB, false, false, false);
    List->SetLoadPrivate(true);
    List->Load(QString::number(Id));
    if (List->IsEmpty()) {
        // The kind of list is fixed by a constructor argument, so the second try needs a new
        // object. The id is looked for here only after the ordinary contacts did not have it.
        List = std::make_unique<TContactList>(DB, false, true, false);
        List->SetLoadPrivate(true);
        List->Load(QString::number(Id));
        Collected = true;
    }
    if (List->IsEmpty()) throw ContactNotFound(QStringLiteral("No such contact."));
    Context.CheckStop();
    TContact& Contact = *List->Get(0);
    TAIContactCard Card = BuildContactCard(Contact, FieldOrder(*List));
    if (!Collected) {
        // When the name is not known, NameOf leaves AccountName empty, and WriteCard then omits
        // the account.
        Names.NameOf(itContact, Contact.idAccount(), Card.AccountName);
        TAIContactGroupList Groups(DB);
        Groups.LoadVisible();
        Context.CheckStop();
        const QStringList Paths = Groups.Paths();
        const QString Own = QString::number(Contact.idItem());
        // Walks the groups in their sorted order, so paths and ids are appended in step and
        // describe the same groups in the same sequence.
        for (const qsizetype I : Groups.SortedOrder(&Names, Paths)) {
            auto* Group = static_cast<TContactGroup*>(Groups.Get(I));
            const QStringList& Members = Group->GetContacts();
            // Members are kept as texts, hence the contact's own id is compared in text form.
            if (Members.contains(Own)) {
                Card.GroupPaths << Paths.at(I);
                Card.GroupIds.push_back(Group->idItem());
            }
        }
    }
    // Must follow the group and account lookups, so that it sees the card as it will be written,
    // and precede the writing, which takes the trimmed values.
    TrimContactCard(Card);
    TAIToolRecord& Rec = AIItemAsRecord(Response, Contact.idItem());
    WriteCard(Rec, Card, Contact.idAccount(), Collected);
    if (Contact.Favorite()) Rec.Bool(QStringLiteral("favorite"), true);
    if (!Contact.Created().IsEmpty()) Rec.DateTime(QStringLiteral("created"), Contact.Created());
    Rec.DateTime(QStringLiteral("last_changed"), Contact.LastChanged());
    if (Card.Truncated) Rec.MarkTruncated();
}

// Each closure holds its own copy of Log, so the catalog can run the handlers after this function
// has returned.
void AIToolContactsAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("search_contacts"), atkRead, atmContacts,
                [Log](TAIToolContext& C, TAIToolResponse& R) { SearchContactsHandler(C, R, Log); });
    Catalog.Add(QStringLiteral("get_contact"), atkRead, atmContacts,
                [Log](TAIToolContext& C, TAIToolResponse& R) { GetContactHandler(C, R, Log); });
}
