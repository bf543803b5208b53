/*
 * Answers the two mail tools, one searching messages and one returning a single message. Both go
 * through the mail source and first build a dictionary of readable folders; a message whose folder
 * is not in it is never answered. A search has two stages: a narrow query collects ids and dates,
 * which are filtered and sorted newest first, and then the messages themselves are loaded, in
 * batches when there is text to match. Reading one message copies what is needed into a plain view
 * while the mail database is at hand; HTML conversion and the writing of the record follow
 * afterwards.
 */
#include "ai/server/tools/AIMailTools.h"

#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AIMailFolders.h"
#include "ai/server/tools/AIMailSource.h"
#include "core/db/DB.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Attachment.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "modules/frames/HtmlImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

namespace {

// More folders than this are not listed in the candidate query: the
// dictionary check on every row does the work then.
constexpr qsizetype MailFolderListLimit = 1000;

// The column order is fixed by the field numbers MailCandidates reads: 2 is received, 3 sent and 4
// created.
const QLatin1String CandidateColumns("select M.IDMESSAGE,M.IDFOLDER,M.RECEIVED,M.SENT,M.CREATED from ");

EAIToolError MailNotFound(const QString& Text) { return EAIToolError(QStringLiteral("not_found"), Text); }

// The handlers call this after reading their arguments, so a bad argument is reported before a
// missing source.
IAIMailSource& NeedMailSource(IAIMailSource* Source) {
    if (!Source) throw EAIToolContract(QStringLiteral("The mail tools have no mail source."));
    return *Source;
}

// NULL and an empty stored time both come back as an empty TDateTime without a time zone
// conversion, so callers need only test IsEmpty.
TDateTime StoredLocal(TIBXSQLVAR& Field) {
    if (Field.IsNull()) return TDateTime();
    const TDateTime Utc = Field.AsDateTime();
    return Utc.IsEmpty() ? Utc : UTCToLocalTime(Utc);
}

// Keep this order the same as in MailCandidates, or the date shown could differ from the one the
// search filtered and sorted by. The result is empty when all three dates are.
TDateTime FirstDate(TDateTime Received, TDateTime Created, TDateTime Sent) {
    if (!Received.IsEmpty()) return Received;
    if (!Created.IsEmpty()) return Created;
    return Sent;
}

bool IsEncrypted(const TMessage& M) { return (M.PGPFlags() & (pfEncrypted | pfEncryptedMIME)) != 0; }

// When the header yields no usable entry, the raw header text is given instead, so an odd sender
// is still shown.
QString FromText(TMessage& M) {
    const QStringList From = MailAddressTexts(M.GetFromFull());
    return From.isEmpty() ? M.GetFromFull().trimmed() : From.first();
}

// Cuts after the last separator of either kind: "tmp/a.pdf" and "C:\tmp\a.pdf" both become
// "a.pdf". A name without a separator is returned unchanged.
QString BareFileName(const QString& Name) {
    const qsizetype Cut = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    return Cut < 0 ? Name : Name.mid(Cut + 1);
}

// Milliseconds since the first call, so only differences between two results mean anything. The
// static Started starts the timer exactly once, even when several threads arrive together.
qint64 SteadyMs() {
    static QElapsedTimer Timer;
    static const bool Started = (Timer.start(), true);
    (void)Started;
    return Timer.elapsed();
}

// Callers must have checked that the message's folder is in Folders, since the folder name is
// looked up here without a test. "unread" is written in both cases, while "flagged" and
// "has_attachments" appear only when true.
void WriteSearchRecord(TAIToolResponse& Response, TMessage& M, const TAIMailFolderDictionary& Folders,
                       const QString& Query) {
    TAIToolRecord& Rec = AIAddItemRec(Response, QStringLiteral("messages"), M.idItem());
    Rec.Str(QStringLiteral("subject"), M.GetSubject());
    Rec.Str(QStringLiteral("from"), FromText(M));
    Rec.Str(QStringLiteral("to"), MailAddressTexts(M.GetRecipientFull()).join(QStringLiteral(", ")));
    const TDateTime Date = FirstDate(M.Received(), M.Created(), M.Sent());
    if (!Date.IsEmpty()) Rec.DateTime(QStringLiteral("date"), Date);
    Rec.RelatedStr(QStringLiteral("folder_name"), Folders.value(qint32(M.idFolder())), M.idFolder());
    Rec.Bool(QStringLiteral("unread"), M.Unread());
    if (M.Flagged()) Rec.Bool(QStringLiteral("flagged"), true);
    if (M.HasAttachmentsFlag()) Rec.Bool(QStringLiteral("has_attachments"), true);
    if (IsEncrypted(M)) {
        Rec.Bool(QStringLiteral("pgp_encrypted"), true);
        // The snippet is made from an empty text, so the body of an encrypted message is not asked
        // for.
        Rec.Snippet(QStringLiteral("snippet"), QString(), Query);
    } else {
        Rec.Snippet(QStringLiteral("snippet"), M.GetBodyText(), Query);
    }
}

// Subject, addresses and copies are tried first, and the body is fetched only when none of them
// contains the query. An encrypted message can therefore match by its header fields but not by its
// body.
bool MessageMatches(TMessage& M, const QString& Query) {
    for (const QString& Text : {M.GetSubject(), M.GetFromFull(), M.GetRecipientFull(), M.GetCC()})
        if (AIContainsText(Text, Query)) return true;
    return !IsEncrypted(M) && AIContainsText(M.GetBodyText(), Query);
}

// Covers From up to but not including To, in candidate order: ids 12 and 9 give "12,9". An empty
// range gives an empty string.
QString IdList(const std::vector<TMailCandidate>& Candidates, size_t From, size_t To) {
    QString Ids;
    for (size_t I = From; I < To; ++I) {
        if (!Ids.isEmpty()) Ids += u',';
        Ids += QString::number(Candidates[I].IdMessage);
    }
    return Ids;
}

} // namespace

// A test of shape only: the length limits, exactly one @ with something on each side, and no white
// space. "a@b" passes, while "@b" and "a@@b" do not.
bool AIIsMailSearchAddress(const QString& Address) {
    if (Address.size() < 3 || Address.size() > AIMailAddressLimit) return false;
    const qsizetype At = Address.indexOf(u'@');
    if (At <= 0 || At == Address.size() - 1) return false;
    if (Address.indexOf(u'@', At + 1) >= 0) return false;
    return std::none_of(Address.begin(), Address.end(), [](QChar Ch) { return Ch.isSpace(); });
}

TAIMailSearch ReadMailSearch(const QJsonValue& Params) {
    TAIMailSearch S;
    QString Text;
    if (AIReadString(Params, QStringLiteral("query"), false, Text)) S.Query = AICollapseSpaces(Text);
    if (AIReadString(Params, QStringLiteral("address"), false, Text)) {
        Text = Text.trimmed();
        if (!AIIsMailSearchAddress(Text))
            throw AIParamError(QStringLiteral("address"),
                               QStringLiteral("must be one e-mail address of at most %1 characters.").arg(AIMailAddressLimit));
        // MailCandidates compares the address with a plain = in SQL, so it is brought to lower
        // case here. An address that was not given stays empty, which means no address filter.
        S.Address = Text.toLower();
    }
    S.FolderGiven = AIReadId(Params, QStringLiteral("folder_id"), false, S.IdFolder);
    S.DateFromGiven = AIReadDateTime(Params, QStringLiteral("date_from"), false, adbLower, S.DateFrom);
    S.DateToGiven = AIReadDateTime(Params, QStringLiteral("date_to"), false, adbUpper, S.DateTo);
    S.UnreadOnly = AIReadBool(Params, QStringLiteral("unread_only"), false);
    S.Limit = AIReadLimit(Params);
    return S;
}

// The accounts are handed on in the order of the account list, and that order becomes the first
// sort key of the folder entries.
std::vector<TAIMailFolderEntry> AIMailReadableFolders(TDB& MailDB) {
    TMailAccountList Accounts(MailDB);
    Accounts.LoadAll();
    Accounts.LoadFolders();
    std::vector<TAIMailAccountInfo> AccountInfos;
    std::vector<TAIMailFolderInfo> FolderInfos;
    for (qsizetype I = 0; I < Accounts.Count(); ++I) {
        TMailAccount* A = Accounts.Get(I);
        TAIMailAccountInfo Info;
        Info.Id = qint32(A->GetidAccount());
        Info.Name = A->GetName();
        Info.UseGlobalFolders = A->GetUseGlobalFolders();
        // The index is the folder type number. AIMailAllowedFolders relies on this when it picks
        // the entries for mftDeletedItems and mftSpam.
        for (int T = 0; T < AIMailFolderTypeCount; ++T) Info.Special[size_t(T)] = qint32(A->GetSpecialFolders(T));
        AccountInfos.push_back(Info);
        TMailFolderList& Folders = A->Folders();
        for (qsizetype J = 0; J < Folders.Count(); ++J) {
            TMailFolder* F = Folders.Get(J);
            FolderInfos.push_back({qint32(F->idItem()), qint32(F->idParent()), Info.Id, F->GetName(), F->GetFolderType()});
        }
    }
    return AIMailAllowedFolders(AccountInfos, FolderInfos);
}

// The dictionary serves two purposes: its keys are the test for whether a folder may be read, and
// its values are the paths shown as folder names.
TAIMailFolderDictionary AIMailFolderDictionary(TDB& MailDB) {
    TAIMailFolderDictionary Dictionary;
    for (const TAIMailFolderEntry& E : AIMailReadableFolders(MailDB)) Dictionary.insert(E.Id, E.Path);
    return Dictionary;
}

// The SQL only narrows the rows; the Keep test below decides. The dates cannot be compared by one
// column, because each message uses the first date it has, turned into local time.
std::vector<TMailCandidate> MailCandidates(TDB& MailDB, const TAIMailSearch& Search,
                                           const TAIMailFolderDictionary& Folders) {
    std::vector<TMailCandidate> Out;
    QString Condition;
    if (Search.FolderGiven) {
        // The cast relies on SearchMailHandler having refused ids that do not fit into 32 bits.
        Condition = QStringLiteral("M.IDFOLDER=") + QString::number(qint32(Search.IdFolder));
    } else if (Folders.isEmpty()) {
        // Without a readable folder no row could pass, and an empty "in ()" list would not be
        // valid SQL.
        return Out;
    } else if (Folders.size() <= MailFolderListLimit) {
        QList<qint32> Ids = Folders.keys();
        // Sorted ids give the same statement text for the same set of folders, whatever order
        // keys() returns.
        std::sort(Ids.begin(), Ids.end());
        QStringList Texts;
        for (const qint32 Id : Ids) Texts << QString::number(Id);
        Condition = QStringLiteral("M.IDFOLDER in (") + Texts.join(u',') + u')';
    } else {
        Condition = QStringLiteral("M.IDFOLDER is not null");
    }
    // Only fixed text and numbers are joined into the statement. The address is the caller's text
    // and goes in as parameter P0.
    QString Sql = CandidateColumns;
    if (!Search.Address.isEmpty())
        Sql += QStringLiteral("MESSAGEEMAILVIEW E join MESSAGEVIEW M on M.IDMESSAGE=E.IDMESSAGE where E.EMAIL=:P0 and "
                              "E.EMAILTYPE<>3 and ");
    else
        Sql += QStringLiteral("MESSAGEVIEW M where ");
    Sql += Condition;
    if (Search.UnreadOnly) Sql += QStringLiteral(" and M.UNREAD=1");
    TSQL& Q = *MailDB.PrepareReadSQL(Sql);
    if (!Search.Address.isEmpty()) {
        TIBXSQLVAR& P = Q.ParamByName(QStringLiteral("P0"));
        P.SetAsString(Search.Address);
        MailDB.EncodeParam(P);
    }
    Q.ExecQuery();
    while (!Q.Eof()) {
        TMailCandidate C;
        C.IdMessage = Q.Fields(0).AsInt64();
        C.IdFolder = Q.Fields(1).AsInteger();
        // The first date there is, received, created or sent: only that one
        // is turned into local time.
        C.Date = StoredLocal(Q.Fields(2));
        if (C.Date.IsEmpty()) C.Date = StoredLocal(Q.Fields(4));
        if (C.Date.IsEmpty()) C.Date = StoredLocal(Q.Fields(3));
        // Both date limits are inclusive, so a message dated exactly at DateFrom or DateTo is
        // kept. The folder test is repeated for each row because the SQL condition may be as wide
        // as "is not null".
        const bool Keep = Folders.contains(C.IdFolder) &&
                          (!Search.DateFromGiven || AICompareDateTimes(C.Date, Search.DateFrom) >= 0) &&
                          (!Search.DateToGiven || AICompareDateTimes(C.Date, Search.DateTo) <= 0);
        if (Keep) Out.push_back(C);
        Q.Next();
    }
    Q.Close();
    // Newest first, and the higher id first for equal dates. The search handler depends on this
    // order: its limit, its batches and its note about the newest messages all count from the
    // front.
    std::sort(Out.begin(), Out.end(), [](const TMailCandidate& A, const TMailCandidate& B) {
        if (const int C = AICompareDateTimes(A.Date, B.Date); C != 0) return C > 0;
        return A.IdMessage > B.IdMessage;
    });
    return Out;
}

// An entry with a name gives the name and then the address in angle brackets; one without gives
// the bare address. Entries with neither are dropped, so the list can be empty even for a header
// that has text, the case FromText provides for.
QStringList MailAddressTexts(const QString& HeaderValue) {
    QStringList Out;
    for (const TEMailAddressItem& Item : ParseEMailAddressList(HeaderValue)) {
        if (Item.Address.isEmpty() && Item.Name.isEmpty()) continue;
        if (!Item.Name.isEmpty())
            Out << Item.Name + QStringLiteral(" <") + Item.Address + u'>';
        else
            Out << Item.Address;
    }
    return Out;
}

// The conversion is handed to the main thread. Context may be null, in which case the stop test
// just stays false.
QString MailHtmlText(const TAIToolContext* Context, const QString& Html) {
    QString Text;
    AIRunInMainThread(
        [&] {
            // The application may be gone or closing by the time the job runs, so this is tested
            // inside the job and not before it is handed over.
            if (!QCoreApplication::instance() || QCoreApplication::closingDown())
                throw EAIToolStopped(QStringLiteral("The main form is going away."));
            Text = HTMLToPlainText(Html).trimmed();
        },
        [Context] { return Context && Context->Stopping(); }, 10000, 10000);
    return Text;
}

void SearchMailHandler(TAIToolContext& Context, TAIToolResponse& Response, IAIMailSource* MailSource,
                       const TAIPipeLogProc& /*Log*/, const TAIMailClock& Clock) {
    const TAIMailSearch S = ReadMailSearch(Context.Params());
    IAIMailSource& Source = NeedMailSource(MailSource);
    // A clock passed in replaces the steady one, which lets the caller control when the search
    // runs out of time.
    const TAIMailClock Now = Clock ? Clock : TAIMailClock(SteadyMs);
    Source.RunWithMailDB([&](TDB& MailDB) {
        const TAIMailFolderDictionary Folders = AIMailFolderDictionary(MailDB);
        // The size is tested before the cast: 4294967301 would otherwise be cut down to 5 and
        // could match a readable folder. An unknown folder and one that may not be read give the
        // same error.
        if (S.FolderGiven && (S.IdFolder > 2147483647 || !Folders.contains(qint32(S.IdFolder))))
            throw MailNotFound(QStringLiteral("No such mail folder."));
        Context.CheckStop();
        const std::vector<TMailCandidate> Candidates = MailCandidates(MailDB, S, Folders);
        Context.CheckStop();
        if (!S.Query.isEmpty()) Response.CriterionParam(QStringLiteral("query"), S.Query);
        if (!S.Address.isEmpty()) Response.CriterionParam(QStringLiteral("address"), S.Address);
        if (S.FolderGiven)
            Response.CriterionRecord(QStringLiteral("folder"), Folders.value(qint32(S.IdFolder)), S.IdFolder);
        if (S.DateFromGiven) Response.CriterionDate(QStringLiteral("date_from"), S.DateFrom);
        if (S.DateToGiven) Response.CriterionDate(QStringLiteral("date_to"), S.DateTo);
        if (S.UnreadOnly) Response.CriterionParam(QStringLiteral("unread_only"), QStringLiteral("true"));
        Response.RecList(QStringLiteral("messages"));

        qint64 Count = 0;
        size_t Examined = 0;
        if (!S.Query.isEmpty()) {
            const qint64 Start = Now();
            int Written = 0;
            // Each round takes the next slice of candidates, the last one possibly shorter. With a
            // batch size of 100, 250 candidates would give 0 to 100, 100 to 200 and 200 to 250.
            for (size_t From = 0; From < Candidates.size(); From += AIMailBatchSize) {
                Context.CheckStop();
                // The time is looked at only between batches, so a batch once begun is finished
                // and Examined counts whole batches.
                if (Now() - Start >= AIMailSearchTimeMs) break;
                const size_t To = std::min(Candidates.size(), From + AIMailBatchSize);
                TMessageList Batch(MailDB);
                Batch.Load(IdList(Candidates, From, To));
                Examined = To;
                for (size_t I = From; I < To; ++I) {
                    // Looking messages up by id keeps the candidate order, whatever order the
                    // batch was loaded in.
                    TMessage* M = Batch.FindMessage(Candidates[I].IdMessage);
                    // The message may have been deleted or moved since the candidate query ran, so
                    // both its presence and its present folder are tested again.
                    if (!M || !Folders.contains(qint32(M->idFolder())) || !MessageMatches(*M, S.Query)) continue;
                    // Matches beyond the limit are still counted: with a limit of 25 and 40
                    // matches, 25 records are written and the summary gets 40.
                    ++Count;
                    if (Written < S.Limit) {
                        WriteSearchRecord(Response, *M, Folders, S.Query);
                        ++Written;
                    }
                }
            }
        } else {
            // Without a query nothing in the text needs testing, so only the messages to be shown
            // are loaded. The count is then the number of candidates.
            const size_t Shown = std::min(Candidates.size(), size_t(S.Limit));
            TMessageList First(MailDB);
            First.Load(IdList(Candidates, 0, Shown));
            for (size_t I = 0; I < Shown; ++I) {
                TMessage* M = First.FindMessage(Candidates[I].IdMessage);
                if (M && Folders.contains(qint32(M->idFolder()))) WriteSearchRecord(Response, *M, Folders, S.Query);
            }
            Count = qint64(Candidates.size());
            Examined = Candidates.size();
        }
        Response.Summary(QStringLiteral("messages"), Count);
        // This holds only when the time limit ended the loop early. Stopped after 300 of 1000
        // candidates, the note says the newest 300 of 1000 were searched; the count above then
        // covers just those 300.
        if (Examined < Candidates.size())
            Response.AddMessageNote(
                QStringLiteral("Searched the newest %1 of %2 messages; narrow the search with date_from, folder_id or address")
                    .arg(Examined)
                    .arg(Candidates.size()));
    });
    Response.ContentWarning();
}

void GetMailHandler(TAIToolContext& Context, TAIToolResponse& Response, IAIMailSource* MailSource,
                    const TAIPipeLogProc& Log) {
    qint64 Id = 0;
    Context.ParamId(QStringLiteral("id"), true, Id);
    IAIMailSource& Source = NeedMailSource(MailSource);
    // The message objects end with the list inside the routine, so everything the answer needs is
    // copied into this view.
    TAIMailMessageView V;
    Source.RunWithMailDB([&](TDB& MailDB) {
        const TAIMailFolderDictionary Folders = AIMailFolderDictionary(MailDB);
        TMessageList List(MailDB);
        List.Load(QString::number(Id));
        TMessage* M = List.FindMessage(Id);
        // A message in a folder that may not be read gets the same error as one that does not
        // exist, so the answer does not reveal which it was.
        if (!M || !Folders.contains(qint32(M->idFolder()))) throw MailNotFound(QStringLiteral("No such message."));
        V.Id = M->idItem();
        V.Subject = M->GetSubject();
        V.From = FromText(*M);
        V.To = MailAddressTexts(M->GetRecipientFull());
        V.Cc = MailAddressTexts(M->GetCC());
        V.Sent = M->Sent();
        V.Received = M->Received();
        V.Created = M->Created();
        V.IdFolder = qint32(M->idFolder());
        V.FolderName = Folders.value(V.IdFolder);
        V.Unread = M->Unread();
        V.Flagged = M->Flagged();
        V.HasAttachments = M->HasAttachmentsFlag();
        if (IsEncrypted(*M)) V.BodyState = ambEncrypted;
        TAttachmentList& Attachments = M->GetAttachments();
        Attachments.Load(false);
        for (qsizetype I = 0; I < Attachments.Count(); ++I) {
            TAttachment* A = Attachments.Get(I);
            // Mail HTML uses "cid:" to refer to parts embedded in the message; entries named that
            // way are not listed as attachments.
            if (A->FileName().startsWith(QLatin1String("cid:"))) continue;
            V.Attachments.push_back({A->idAttachment, BareFileName(A->FileName()), A->GetSize()});
        }
        // An encrypted message leaves here with its header fields and attachments filled in,
        // before its body is read.
        if (V.BodyState != ambText) return;
        // The text the program kept for the message comes first: it holds
        // for a large HTML body too. Only the stored column is read here;
        // the model would make a missing text from the HTML on this
        // thread, so an HTML body without one goes through the size check
        // and the converter of the user-interface thread instead.
        V.Body = QString::fromUtf8(M->ReadBlobColumn(QStringLiteral("BodyText")));
        if (!V.Body.isEmpty()) return;
        V.Html = M->GetBodyHTML();
        if (V.Html.size() > AIMailHtmlLimit) {
            // Clearing the HTML keeps the step after the routine from converting it; the state
            // alone then tells the reader why there is no body.
            V.Html.clear();
            V.BodyState = ambTooLarge;
        } else if (V.Html.isEmpty()) {
            // There is neither stored text nor HTML here, so asking the model for the text cannot
            // start an HTML conversion on this thread.
            V.Body = M->GetBodyText();
        }
    });
    // By now the mail routine has returned, so its connection is not held open while this thread
    // waits for the main one.
    if (!V.Html.isEmpty()) {
        try {
            V.Body = MailHtmlText(&Context, V.Html);
        } catch (const EAIToolStopped&) {
            // A stop has to end the whole call; handled as an ordinary failure, it would become an
            // answer with a missing body.
            throw;
        } catch (const std::exception& E) {
            // Other failures cost only the body, and the rest of the message is still answered.
            // The log gets the name of the exception's class, not its text.
            V.BodyState = ambUnread;
            AILog(Log, QStringLiteral("tool get_mail: the HTML of a message was not turned into text (%1); the body is "
                                      "left out")
                           .arg(AIExceptionClassName(E)));
        }
    }

    TAIToolRecord& Rec = AIItemAsRecord(Response, V.Id);
    Rec.Str(QStringLiteral("subject"), V.Subject);
    Rec.Str(QStringLiteral("from"), V.From);
    Rec.StrList(QStringLiteral("to"), V.To);
    if (!V.Cc.isEmpty()) Rec.StrList(QStringLiteral("cc"), V.Cc);
    const TDateTime Date = FirstDate(V.Received, V.Created, V.Sent);
    if (!Date.IsEmpty()) Rec.DateTime(QStringLiteral("date"), Date);
    // "date" is the first date available, while "received" is written only when that very date is
    // known. For a received message both hold the same time.
    if (!V.Received.IsEmpty()) Rec.DateTime(QStringLiteral("received"), V.Received);
    Rec.RelatedStr(QStringLiteral("folder_name"), V.FolderName, V.IdFolder);
    Rec.Bool(QStringLiteral("unread"), V.Unread);
    if (V.Flagged) Rec.Bool(QStringLiteral("flagged"), true);
    for (const TAIMailAttachmentView& A : V.Attachments) {
        TAIToolRecord& Part = Rec.AddPart(QStringLiteral("attachments"));
        Part.Str(QStringLiteral("name"), A.FileName);
        Part.Int(QStringLiteral("size"), A.Size);
        Part.SourceIds({A.IdAttachment});
    }
    // Each state gives one outcome. An empty text is still written as "body", so it can be told
    // apart from a body that was held back or could not be read.
    switch (V.BodyState) {
    case ambText: Rec.Text(QStringLiteral("body"), V.Body); break;
    case ambEncrypted: Rec.Bool(QStringLiteral("pgp_encrypted"), true); break;
    case ambTooLarge: Rec.Bool(QStringLiteral("body_too_large"), true); break;
    case ambUnread: Response.AddMessageNote(QStringLiteral("The text of this message could not be read.")); break;
    }
    Response.ContentWarning();
}

// Each handler keeps its own shared pointer, so the source lives at least as long as the
// registered handlers. A null source can be registered; the error comes only when a tool is
// called.
void AIToolMailAdd(TAIToolCatalog& Catalog, std::shared_ptr<IAIMailSource> MailSource, TAIPipeLogProc Log,
                   TAIMailClock Clock) {
    Catalog.Add(QStringLiteral("search_mail"), atkRead, atmMail,
                [MailSource, Log, Clock](TAIToolContext& C, TAIToolResponse& R) {
                    SearchMailHandler(C, R, MailSource.get(), Log, Clock);
                });
    Catalog.Add(QStringLiteral("get_mail"), atkRead, atmMail, [MailSource, Log](TAIToolContext& C, TAIToolResponse& R) {
        GetMailHandler(C, R, MailSource.get(), Log);
    });
}
