/*
 * Serves the global search from the mail model: it lists accounts and folders, copies message
 * values out for matching, and keeps the result messages in a list bound to one database. Prefix
 * criteria are parsed into alternatives, turned into IMAP keys and queued, with hits coming back
 * through a callback. FResults ties much of this together: it is created on demand by the calls
 * that are handed a database, and the calls without one (server search, column texts, folder
 * places) take the database from it. Switching to another database replaces the list, and with it
 * the messages handed out earlier. Edits change the message in memory, and storing it is a
 * separate call.
 */
#include "mail/transfer/GlobalSearchMail.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "mail/model/MailStore.h"
#include "core/items/MailSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPAction.h"
#include "mail/transfer/MailAccountOps.h"

#include <QSet>

namespace {

// One key of a conjunction, negated or not.
struct TLiteral {
    TServerSearchRec Rec;
    bool Negated = false;
};
using TConjunction = std::vector<TLiteral>;
using TDisjunction = std::vector<TConjunction>;

// Upper limit on alternatives. Each alternative becomes a search of its own on the server, and
// combining ORs multiplies them: two ORs ANDed give 4, five give 32, which is refused.
constexpr size_t MaxSearches = 16;

// Recursive reader of the prefix criteria. Each Expr returns its part as an OR of ANDs, the only
// shape that can be sent as separate searches. Pos is shared by the whole recursion, and Failed
// stays set once raised, so a result counts only if Failed is still false at the end.
struct TParser {
    const TServerSearchList& L;
    size_t Pos = 0;
    bool Failed = false;

    // ANDs two sets of alternatives by pairing each one of A with each one of B: (a or b) and (c
    // or d) becomes ac, ad, bc, bd. An empty B therefore gives an empty result.
    TDisjunction And(TDisjunction A, const TDisjunction& B) {
        TDisjunction R;
        for (const TConjunction& X : A)
            for (const TConjunction& Y : B) {
                TConjunction C = X;
                C.insert(C.end(), Y.begin(), Y.end());
                R.push_back(std::move(C));
            }
        if (R.size() > MaxSearches) Failed = true;
        return R;
    }
    // Reads one complete operand at Pos and leaves Pos behind it. A call consumes at least one
    // record while any are left, which is what ends the loops calling it.
    TDisjunction Expr() {
        if (Pos >= L.size()) {
            // An operator came last without its operand, such as a closing NOT, or an OR followed
            // by a single key.
            Failed = true;
            return {};
        }
        const TServerSearchRec& R = L[Pos++];
        if (R.Key == QLatin1String("OR")) {
            // The operands are read in two statements because both move Pos: as arguments of one
            // call their order would be unspecified.
            TDisjunction A = Expr();
            TDisjunction B = Expr();
            A.insert(A.end(), B.begin(), B.end());
            if (A.size() > MaxSearches) Failed = true;
            return A;
        }
        if (R.Key == QLatin1String("NOT")) {
            TDisjunction A = Expr();
            // Only a single key can be negated by the worker's key set.
            if (A.size() != 1 || A[0].size() != 1) {
                Failed = true;
                return {};
            }
            // Flipped rather than set, so that a double NOT cancels out: NOT NOT SUBJECT is a
            // plain SUBJECT again and can be sent.
            A[0][0].Negated = !A[0][0].Negated;
            return A;
        }
        if (R.Key == QLatin1String("(")) {
            // One empty conjunction is the neutral start for And: paired with the first operand it
            // yields that operand unchanged. A list with no conjunction at all would keep the
            // result empty.
            TDisjunction A{{}};
            while (Pos < L.size() && L[Pos].Key != QLatin1String(")")) A = And(A, Expr());
            ++Pos;
            return A;
        }
        return {{TLiteral{R, false}}};
    }
};

// Translates one key for the worker. False for a name missing from the table or a negation without
// an opposite key; the caller then gives up the whole query, since dropping one key would change
// what is found.
bool ToIMAP(const TLiteral& Lit, TIMAPSearchRec& Rec) {
    const QString& K = Lit.Rec.Key;
    Rec = TIMAPSearchRec();
    Rec.Text = Lit.Rec.Text;
    Rec.Size = Lit.Rec.Size;
    struct TMap {
        const char* Name;
        TIMAPSearchKey Key;
        TIMAPSearchKey Negated;
        // Where this is false, the Negated column is only a filler and is not read. NOT SEEN
        // becomes skUnseen, while NOT FROM is refused.
        bool CanNegate;
    };
    static const TMap Map[] = {
        {"SUBJECT", skSubject, skAll, false}, {"BODY", skBody, skAll, false},   {"FROM", skFrom, skAll, false},
        {"TO", skTo, skAll, false},           {"CC", skCc, skAll, false},       {"BCC", skBcc, skAll, false},
        {"LARGER", skLarger, skAll, false},   {"SMALLER", skSmaller, skAll, false},
        {"SEEN", skSeen, skUnseen, true},     {"UNSEEN", skUnseen, skSeen, true},
        {"ANSWERED", skAnswered, skUnanswered, true}, {"UNANSWERED", skUnanswered, skAnswered, true},
        {"RECENT", skRecent, skOld, true},
    };
    for (const TMap& M : Map)
        if (K == QLatin1String(M.Name)) {
            if (Lit.Negated && !M.CanNegate) return false;
            Rec.SearchKey = Lit.Negated ? M.Negated : M.Key;
            return true;
        }
    return false;
}

} // namespace

// Records standing side by side at the top level are ANDed. For example, SEEN, OR, FROM x, TO x
// gives two searches: SEEN with FROM x, and SEEN with TO x. On failure Searches is left empty,
// never half filled.
bool TGlobalSearchMailImpl::ServerSearches(const TServerSearchList& Criteria,
                                           std::vector<std::vector<TIMAPSearchRec>>& Searches) {
    Searches.clear();
    if (Criteria.empty()) return false;
    TParser P{Criteria};
    TDisjunction D{{}};
    while (P.Pos < Criteria.size() && !P.Failed) D = P.And(D, P.Expr());
    if (P.Failed) return false;
    for (const TConjunction& C : D) {
        std::vector<TIMAPSearchRec> Keys;
        for (const TLiteral& Lit : C) {
            TIMAPSearchRec Rec;
            if (!ToIMAP(Lit, Rec)) {
                Searches.clear();
                return false;
            }
            Keys.push_back(Rec);
        }
        Searches.push_back(std::move(Keys));
    }
    return !Searches.empty();
}

// The owner exists from the start, as it is passed along with each queued server search.
TGlobalSearchMailImpl::TGlobalSearchMailImpl() : FOwner(std::make_unique<QObject>()) {}

// Defined here because the header only forward-declares the list and view types, and their
// unique_ptr members need the complete types to delete them.
TGlobalSearchMailImpl::~TGlobalSearchMailImpl() = default;

// Besides returning the accounts, this rebuilds the folder map that Place reads. The map is
// cleared first, so a TFolderPlace pointer obtained earlier must not be used after this call.
std::vector<TGlobalSearchAccount> TGlobalSearchMailImpl::Accounts(TDB& DB) {
    std::vector<TGlobalSearchAccount> R;
    if (!FResults || &FResults->DB() != &DB) FResults = std::make_unique<TMessageList>(DB);
    TMailAccountList List(DB);
    List.LoadAll();
    FPlaces.clear();
    FPlacesDB = &DB;
    FFirstDrafts = 0;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TMailAccount* A = List.Get(i);
        A->LoadFolders();
        TGlobalSearchAccount GA;
        GA.ID = A->AccountID();
        GA.Name = A->GetName();
        GA.InProtocol = A->GetInProtocol();
        TMailFolderList& Folders = A->Folders();
        for (qsizetype k = 0; k < Folders.Count(); ++k) {
            TMailFolder* F = Folders.Get(k);
            TGlobalSearchFolder GF;
            GF.ID = F->idItem();
            GF.Name = F->GetName();
            GF.Path = F->GetPath();
            GF.FolderType = F->GetFolderType();
            GF.IsDeletedItems = GF.FolderType == mftDeletedItems;
            GF.IsTemplates = GF.FolderType == mftTemplates;
            GF.IsDrafts = GF.FolderType == mftDrafts;
            QString Location = GA.Name;
            if (!GF.Path.isEmpty()) Location += u'\\' + GF.Path;
            // Account, path and name joined by backslashes: account Work, path Inbox and name
            // Bills give Work\Inbox\Bills. With an empty path it is Work\Bills.
            FPlaces[GF.ID] = {GA.ID, Location + u'\\' + GF.Name, GF.FolderType};
            // Only the first listed account counts, and of several Drafts folders in it the first
            // one is kept.
            if (i == 0 && GF.IsDrafts && FFirstDrafts == 0) FFirstDrafts = GF.ID;
            GA.Folders.push_back(GF);
        }
        R.push_back(std::move(GA));
    }
    return R;
}

namespace {

TGlobalSearchMessage SearchMessageOf(TMessage* M) {
    TGlobalSearchMessage G;
    G.ID = M->idItem();
    G.idFolder = M->idFolder();
    G.FullLoaded = M->FullLoaded();
    G.Subject = M->Subject();
    G.Tags = M->GetTags();
    G.Size = M->Size();
    G.Received = M->Received();
    G.Created = M->Created();
    G.LastChanged = M->LastChanged();
    G.idCategory = M->idCategory();
    G.Unread = M->Unread();
    G.Replied = M->MessageStatus() == msReply;
    G.Forwarded = M->MessageStatus() == msForward;
    // The texts below are copied only from a fully loaded message. Otherwise they stay at their
    // defaults, so a reader has to check FullLoaded before taking an empty body as really empty.
    if (G.FullLoaded) {
        G.FromFull = M->GetFromFull();
        G.RecipientFull = M->GetRecipientFull();
        G.CC = M->GetCC();
        G.BCC = M->GetBCC();
        G.BodyText = M->GetBodyText();
        G.Priority = M->GetPriority();
        G.AttachmentNames = M->GetAttachmentNames();
    }
    return G;
}

} // namespace

std::vector<TGlobalSearchMessage> TGlobalSearchMailImpl::FolderMessages(TDB& DB, qint64 idFolder) {
    std::vector<TGlobalSearchMessage> R;
    TMessageList List(DB);
    List.LoadFromFolder(idFolder);
    R.reserve(size_t(List.Count()));
    for (qsizetype i = 0; i < List.Count(); ++i) R.push_back(SearchMessageOf(static_cast<TMessage*>(List.Get(i))));
    return R;
}

// The result follows the loaded list, not the order of IDs, so callers should match entries by
// their ID.
std::vector<TGlobalSearchMessage> TGlobalSearchMailImpl::Messages(TDB& DB, const QList<qint64>& IDs) {
    std::vector<TGlobalSearchMessage> R;
    if (IDs.isEmpty()) return R;
    QStringList L;
    for (const qint64 ID : IDs) L << QString::number(ID);
    TMessageList List(DB);
    List.Load(L.join(u','));
    R.reserve(size_t(List.Count()));
    for (qsizetype i = 0; i < List.Count(); ++i) R.push_back(SearchMessageOf(static_cast<TMessage*>(List.Get(i))));
    return R;
}

// One text for the whole folder, to be compared with an earlier one. Sums do not depend on row
// order, so the query needs no sorting. Rows with a null LastChanged are counted separately
// because sum skips nulls.
QByteArray TGlobalSearchMailImpl::FolderDigest(TDB& DB, qint64 idFolder) {
    // The sums over what FolderStamps gives, the tags by a hash of theirs.
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral(
        "select count(*),sum(mod(idMessage,1000000007)),"
        "sum(cast(datediff(millisecond from timestamp '2000-01-01 00:00' to LastChanged) as bigint)),"
        "sum(iif(LastChanged is null,1,0)),sum(MsgSize),sum(char_length(Headers)),sum(char_length(Body)),"
        "sum(char_length(BodyText)),sum(mod(hash(coalesce(Tags,'')),1000003)) from MessageView where idFolder=:P0"));
    q.Params()[0].SetAsInt64(idFolder);
    q.ExecQuery();
    QByteArray R;
    if (!q.Eof())
        for (int c = 0; c < q.FieldCount(); ++c) {
            // The separator is written for null columns too, which keeps the values in their
            // places. An empty folder gives a count of 0 and null sums: |0 followed by eight bare
            // separators.
            R += '|';
            if (!q.Fields(c).IsNull()) R += q.Fields(c).AsString().toUtf8();
        }
    q.Close();
    return R;
}

bool TGlobalSearchMailImpl::FolderStamps(TDB& DB, qint64 idFolder, std::vector<TGlobalSearchStamp>& Rows) {
    Rows.clear();
    // What the searched texts are made of: the stored source, its plain
    // text, the tags; the change stamp for the rest.
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral(
        "select idMessage,LastChanged,MsgSize,char_length(Headers),char_length(Body),char_length(BodyText),Tags "
        "from MessageView where idFolder=:P0"));
    q.Params()[0].SetAsInt64(idFolder);
    q.ExecQuery();
    while (!q.Eof()) {
        TGlobalSearchStamp S;
        S.ID = q.Fields(0).AsInt64();
        QByteArray Stamp;
        for (int c = 1; c < 7; ++c) {
            // Added before the null test, so a missing value still leaves its gap: a null change
            // time with size 120 starts the text with |120.
            if (c > 1) Stamp += '|';
            if (q.Fields(c).IsNull()) continue;
            // The change time to the engine's full precision.
            Stamp += c == 1 ? QByteArray::number(q.Fields(c).AsDateTime().Value(), 'g', 17)
                            : q.Fields(c).AsString().toUtf8();
        }
        S.Stamp = TGlobalSearchIndex::StampOf(Stamp);
        Rows.push_back(std::move(S));
        q.Next();
    }
    q.Close();
    return true;
}

// Finds the message in FResults, or loads it there and looks once more; null if it is still not
// found. The message belongs to the list: do not keep the pointer across ClearResults, a
// ReloadResult of the same id, or a call with another database.
TVexaItem* TGlobalSearchMailImpl::LoadResult(TDB& DB, qint64 idMessage) {
    if (!FResults || &FResults->DB() != &DB) FResults = std::make_unique<TMessageList>(DB);
    // By a scan from the end: rows appended by Load need not reach the
    // list's id index.
    for (int Pass = 0; Pass < 2; ++Pass) {
        for (qsizetype i = FResults->Count() - 1; i >= 0; --i)
            if (FResults->Get(i)->idItem() == idMessage) return FResults->Get(i);
        if (Pass == 0) FResults->Load(QString::number(idMessage));
    }
    return nullptr;
}

void TGlobalSearchMailImpl::ClearResults() {
    // The list goes with its connection's database: a later run may be on another.
    FResults.reset();
    // The view is bound to the same database, so it goes too. The column methods answer with empty
    // values until a call creates FResults again.
    FView.reset();
}

QString TGlobalSearchMailImpl::BodyHTML(TDB& DB, qint64 idMessage) {
    auto* M = static_cast<TMessage*>(LoadResult(DB, idMessage));
    return M ? M->GetBodyHTML() : QString();
}

// Changes only the message held in FResults; nothing is written to the database here.
void TGlobalSearchMailImpl::SetBodyHTML(TDB& DB, qint64 idMessage, const QString& HTML) {
    if (auto* M = static_cast<TMessage*>(LoadResult(DB, idMessage))) M->SetBodyHTML(HTML);
}

// Does nothing before FResults exists, as no database is passed in. The alternatives are queued
// separately with the same callback, so a message matching both sides of an OR may be reported
// more than once.
void TGlobalSearchMailImpl::SearchOnServer(qint64 idAccount, qint64 idFolder, const TServerSearchList& Criteria,
                                           std::function<void(const QString& IDs)> Hits) {
    std::vector<std::vector<TIMAPSearchRec>> Searches;
    if (!ServerSearches(Criteria, Searches) || !FResults) return;
    TMailAccountList Accounts(FResults->DB());
    Accounts.LoadAll();
    TMailAccount* Account = Accounts.FindAccount(idAccount);
    if (!Account) return;
    for (const std::vector<TIMAPSearchRec>& Keys : Searches)
        ::SearchOnServer(Account, idFolder, EncodeIMAPSearchKeys(Keys), Hits, FOwner.get());
}

bool TGlobalSearchMailImpl::SearchRunning() {
    return IsIMAPActionRunning(acSearch);
}

void TGlobalSearchMailImpl::CancelSearches() {
    CancelIMAPAction(acSearch);
    // Answers still on their way are dropped with the owner.
    FOwner = std::make_unique<QObject>();
}

// Decides message by message. With Deleted Items as folder 7, a message in folder 3 moves to 7,
// while one already in 7 is deleted. Messages are also deleted with ForGood, or when the account
// or its Deleted Items folder is not found.
void TGlobalSearchMailImpl::DeleteMessages(TDB& DB, const QList<qint64>& IDs, bool ForGood) {
    if (IDs.isEmpty()) return;
    QStringList L;
    for (const qint64 ID : IDs) L << QString::number(ID);
    // The messages as stored now: their folder and account decide.
    TMessageList List(DB);
    List.Load(L.join(u','));
    TMailAccountList Accounts(DB);
    Accounts.LoadAll();
    // A server change noted for later. Target 0 means flagging the message as deleted instead of
    // moving it. Account points into Accounts, which must therefore outlive the steps.
    struct TServerStep {
        TMailAccount* Account;
        qint64 Folder;
        qint64 Target;
        qint64 ID;
    };
    std::vector<TServerStep> Steps;
    {
        // The store's writes join this transaction: all rows go or none.
        TWriteTransaction Tr(DB, 1);
        TMailStore Store(DB);
        for (qsizetype i = 0; i < List.Count(); ++i) {
            auto* M = static_cast<TMessage*>(List.Get(i));
            TMailAccount* Account = Accounts.FindAccount(M->idAccount());
            const qint64 Trash = Account ? Account->GetSpecialFolders(mftDeletedItems) : 0;
            if (!ForGood && Trash > 0 && M->idFolder() != Trash) {
                // To the account's Deleted Items, read.
                Store.MoveMessages(QString::number(M->idItem()), Trash, TMailReadMark::Read);
                Steps.push_back({Account, M->idFolder(), Trash, M->idItem()});
            } else {
                Store.DeleteMessages(QString::number(M->idItem()));
                // Without an account there is no server to tell, so only the local row goes.
                if (Account) Steps.push_back({Account, M->idFolder(), 0, M->idItem()});
            }
        }
        // If anything above throws, the steps are never reached and the server is left as it was.
        Tr.Commit();
    }
    // The server follows once the rows are committed.
    for (const TServerStep& S : Steps) {
        const QString ID = QString::number(S.ID);
        if (S.Target != 0)
            SeenAndMoveMessages(*S.Account, S.Folder, S.Target, ID);
        else
            ChangeFlags(*S.Account, S.Folder, ID, QStringLiteral("\\Deleted"), true, false);
    }
}

// Message must really be a TMessage, as the cast is unchecked; the same holds for the other
// methods taking a TVexaItem. A folder missing from the map counts as not deleted.
bool TGlobalSearchMailImpl::InDeletedItems(TVexaItem& Message) {
    const TFolderPlace* P = Place(static_cast<TMessage&>(Message).idFolder());
    return P && P->FolderType == mftDeletedItems;
}

// Drops the held copy so that LoadResult has to read the message again. Unsaved changes in that
// copy are lost.
TVexaItem* TGlobalSearchMailImpl::ReloadResult(TDB& DB, qint64 idMessage) {
    if (FResults && &FResults->DB() == &DB)
        for (qsizetype i = FResults->Count() - 1; i >= 0; --i)
            if (FResults->Get(i)->idItem() == idMessage) {
                FResults->Delete(i);
                break;
            }
    return LoadResult(DB, idMessage);
}

// Reads the accounts when the map is empty or came from another database than FResults. A folder
// added later is not found until Accounts runs again, hence the null that callers must handle.
const TGlobalSearchMailImpl::TFolderPlace* TGlobalSearchMailImpl::Place(qint64 idFolder) {
    if (FResults && (FPlacesDB != &FResults->DB() || FPlaces.empty())) Accounts(FResults->DB());
    const auto It = FPlaces.find(idFolder);
    return It == FPlaces.end() ? nullptr : &It->second;
}

// FResults must be set before the call, as its database is used to build the view; the callers
// test for it.
TMessageView& TGlobalSearchMailImpl::View() {
    // The mail module's own column layout.
    if (!FView || !FResults || &FView->DB() != &FResults->DB()) {
        FView = std::make_unique<TMessageView>(FResults->DB());
        FView->Load(0);
    }
    return *FView;
}

std::vector<qint32> TGlobalSearchMailImpl::MessageViewFields() {
    std::vector<qint32> R;
    if (!FResults) return R;
    TMessageView& V = View();
    for (qsizetype i = 0; i < V.Fields().Count(); ++i) R.push_back(V.Fields().Get(i)->idField());
    return R;
}

QString TGlobalSearchMailImpl::MessageFieldName(qint32 idField) {
    return FResults ? View().GetFieldName(idField) : QString();
}

QString TGlobalSearchMailImpl::MessageFieldText(TVexaItem& Message, qint32 idField) {
    return FResults ? View().GetFieldText(Message, idField, false) : QString();
}

QString TGlobalSearchMailImpl::MessageLocation(TVexaItem& Message) {
    const TFolderPlace* P = Place(static_cast<TMessage&>(Message).idFolder());
    return P ? P->Location : QString();
}

bool TGlobalSearchMailImpl::MessageLook(TVexaItem& Message, TGlobalSearchMessageLook& Look) {
    auto& M = static_cast<TMessage&>(Message);
    // The places (and with them the first account's Drafts folder) are read once.
    Place(M.idFolder());
    Look.FullLoaded = M.FullLoaded();
    // Priority is read only from a full message; 0 here may just mean that it is not loaded.
    Look.Priority = Look.FullLoaded ? M.GetPriority() : 0;
    Look.Status = int(M.MessageStatus());
    Look.Unread = M.Unread();
    Look.Flagged = M.Flagged();
    Look.PGP = M.PGPFlags() != 0;
    // The test for 0 keeps a message whose folder id is 0 from matching when there is no Drafts
    // folder.
    Look.InFirstDrafts = FFirstDrafts != 0 && M.idFolder() == FFirstDrafts;
    return true;
}

// True only for a fully loaded message in a Drafts or Templates folder; on false the output
// parameters are left untouched. The HTML body is preferred, with plain text as the fallback when
// it is empty.
bool TGlobalSearchMailImpl::EditableTexts(TVexaItem& Message, QString& Subject, QString& Body, bool& IsHTML) {
    auto& M = static_cast<TMessage&>(Message);
    const TFolderPlace* P = Place(M.idFolder());
    if (!P || (P->FolderType != mftDrafts && P->FolderType != mftTemplates) || !M.FullLoaded()) return false;
    Subject = M.GetSubject();
    Body = M.GetBodyHTML();
    IsHTML = !Body.isEmpty();
    if (!IsHTML) Body = M.GetBodyText();
    return true;
}

void TGlobalSearchMailImpl::SetEditableTexts(TVexaItem& Message, const QString& Subject, const QString& Body) {
    auto& M = static_cast<TMessage&>(Message);
    // An unchanged subject leaves the existing header exactly as it was, instead of encoding it
    // again.
    if (Subject != M.GetSubject()) {
        M.Msg().Root().SetHeader("Subject", EncodeHeaderWords(Subject));
        M.SubjectChanged = true;
    }
    if (!M.GetBodyHTML().isEmpty())
        M.SetBodyHTML(Body);
    else
        M.SetBodyText(Body);
    // Set even when the texts are equal to the old ones. Writing them to the database is left to
    // StoreMessage.
    M.SetModified(true);
}

void TGlobalSearchMailImpl::StoreMessage(TDB& DB, TVexaItem& Message) {
    Q_UNUSED(DB);
    static_cast<TMessage&>(Message).Store(false, true, true);
}

// Entries follow the order of IDs; an id whose message was not loaded is skipped, so the result
// can be shorter than the list.
std::vector<TGlobalSearchMessageFile> TGlobalSearchMailImpl::MessageFiles(TDB& DB, const QString& IDs) {
    std::vector<TGlobalSearchMessageFile> R;
    TMessageList List(DB);
    List.Load(IDs);
    if (List.Count() == 0) return R;
    // Place takes its database from FResults, so the list has to be on DB before the folders are
    // looked up.
    if (!FResults || &FResults->DB() != &DB) FResults = std::make_unique<TMessageList>(DB);
    for (const QString& S : IDs.split(u',', Qt::SkipEmptyParts)) {
        auto* M = static_cast<TMessage*>(List.FindItem(S.trimmed().toLongLong()));
        if (!M) continue;
        TGlobalSearchMessageFile F;
        F.ID = M->idItem();
        const TFolderPlace* P = Place(M->idFolder());
        // 0 tells the caller that the folder, and so its account, is not known.
        F.idAccount = P ? P->idAccount : 0;
        F.Subject = M->GetSubject();
        // The stored attachments go back into the MIME form.
        F.MIME = M->SourceFull();
        R.push_back(std::move(F));
    }
    return R;
}

bool TGlobalSearchMailImpl::OpenMessageEditor(qint64 idAccount, qint64 idIdentity, qint64 idMessage,
                                              qint64 idSecondMessage, int ReplyType, const QString& Params) {
    // The leading :: picks the free function; without it the name would find this method itself.
    return ::OpenMessageEditor(idAccount, idIdentity, idMessage, idSecondMessage, TReplyType(ReplyType), Params);
}
