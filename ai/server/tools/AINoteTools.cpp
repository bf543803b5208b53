/*
 * Answers the note tools search_notes, get_note and create_note and registers them in the tool
 * catalog. Each handler reads its arguments, loads trees and notes through the database of the
 * call, and writes records into the response; failures leave as exceptions. Pages are put in order
 * by the one rule in AITabBefore, both when a snippet is chosen and when a body is assembled. The
 * handlers call CheckStop between their longer steps, so a stopped call can end before its work is
 * done.
 */
#include "ai/server/tools/AINoteTools.h"

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AINaturalOrder.h"
#include "ai/server/tools/AINoteBody.h"
#include "ai/server/tools/AITextMatch.h"
#include "ai/server/tools/AIWhoami.h"
#include "core/db/DB.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_set>

// Index decides, then the caption in natural order, then the id, so tabs with different ids never
// tie.
bool AITabBefore(const TAITabOrderKey& A, const TAITabOrderKey& B) {
    if (A.Index != B.Index) return A.Index < B.Index;
    if (const int C = AINaturalCompare(A.Caption, B.Caption); C != 0) return C < 0;
    return A.IdTab < B.IdTab;
}

// Returns positions in Keys, so callers can get back to their own tabs. Keys with index and
// caption (2, "B 10"), (1, "A"), (2, "B 9") give 1, 2, 0.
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
    // Collapsed before the test, so a query of nothing but spaces counts as empty.
    S.Query = AICollapseSpaces(S.Query);
    if (S.Query.isEmpty()) throw AIParamError(QStringLiteral("query"), QStringLiteral("must not be empty."));
    S.TreeGiven = AIReadId(Params, QStringLiteral("tree_id"), false, S.IdTree);
    S.AccountGiven = AIReadId(Params, QStringLiteral("account_id"), false, S.IdAccount);
    S.Limit = AIReadLimit(Params);
    return S;
}

// A positive comparison means A changed later, so newer notes come first. Equal times go by the
// lower id, which keeps the cut at Limit the same from call to call.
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
    // An account counts as known only if one of the loaded trees belongs to it; an account without
    // a note tree gives not_found.
    if (S.AccountGiven) {
        bool Found = false;
        for (qsizetype I = 0; I < Trees.Count() && !Found; ++I) Found = Trees.Get(I)->idAccount() == S.IdAccount;
        if (!Found) throw NoteError("not_found", QStringLiteral("No such account."));
    }
    Context.CheckStop();

    // The notes: of the one tree, else of every tree the AI user sees (one
    // statement a tree, each by the tree's key).
    std::vector<std::unique_ptr<TNoteList>> Lists;
    for (qsizetype I = 0; I < Trees.Count(); ++I) {
        TTreeInfo* Each = Trees.Get(I);
        if (Tree && Each != Tree) continue;
        Lists.push_back(std::make_unique<TNoteList>(DB));
        Lists.back()->SetLoadPrivate(true);
        Lists.back()->LoadTree(qint32(Each->idItem()));
    }
    Context.CheckStop();

    // The pages whose text holds the query, read in one pass: the two text
    // columns together are the page's text.
    TAIQueryMatcher Match(S.Query);
    std::unordered_set<qint64> InText;
    {
        // Reads the pages of all trees, whatever tree or account was asked for. That does not
        // widen the answer: the loop over Lists below takes only notes loaded there and uses this
        // set just to look up their ids.
        TIBSQL& Q = Context.SQL(QStringLiteral("select IDNOTE,TEXT,TEXT2 from NOTETABEDITVIEW where STATUS=0"));
        Q.ExecQuery();
        qsizetype Row = 0;
        while (!Q.Eof()) {
            if (++Row % NoteStopEvery == 0) Context.CheckStop();
            const qint64 IdNote = Q.Fields(0).AsInt64();
            // One hit is enough, so further pages of a note already in the set are read but not
            // searched.
            if (!InText.count(IdNote) && Match.InUtf8(Q.Fields(1).AsRawByteString(), Q.Fields(2).AsRawByteString()))
                InText.insert(IdNote);
            Q.Next();
        }
        Q.Close();
    }

    // Matches points to notes owned by Lists, so Lists must stay untouched until the records are
    // written.
    std::vector<TToolNotesMatch> Matches;
    // Counted across all lists, so many small trees reach a stop check just as one large tree
    // does.
    qsizetype Seen = 0;
    for (const auto& List : Lists)
        for (qsizetype I = 0; I < List->Count(); ++I) {
            if (++Seen % NoteStopEvery == 0) Context.CheckStop();
            TNote* N = List->Get(I);
            if (S.AccountGiven) {
                TTreeInfo* Own = TreeOf(N->idTree());
                if (!Own || Own->idAccount() != S.IdAccount) continue;
            }
            // A note matches by the text of a page or by its title alone; in the second case the
            // snippet below may come from a page without the query.
            if (!InText.count(N->idItem()) && !Match.In(N->Title())) continue;
            Matches.push_back({N, N->LastChanged(), N->idItem()});
        }
    std::sort(Matches.begin(), Matches.end(), AINoteMatchBefore);

    Response.RecList(QStringLiteral("notes"));
    for (size_t I = 0; I < Matches.size() && I < size_t(S.Limit); ++I) {
        TNote& N = *Matches[I].Note;
        TAIToolRecord& Rec = AIAddItemRec(Response, QStringLiteral("notes"), N.idItem());
        Rec.Str(QStringLiteral("title"), N.Title());
        // Pages are loaded only for the notes that are returned, and cleared at the end of each
        // round, so the pages of one note at a time are held.
        N.LoadTabs(false);
        TNoteTabList& Tabs = N.Tabs();
        std::vector<TAITabOrderKey> Keys;
        for (qsizetype T = 0; T < Tabs.Count(); ++T)
            Keys.push_back({Tabs.Get(T)->Index(), Tabs.Get(T)->Name(), Tabs.Get(T)->idItem()});
        const std::vector<size_t> Order = SortedTabs(Keys);
        // The snippet's page is the first in page order that holds the query, else the first that
        // is not blank. If all are blank, From stays null, the snippet is empty and no source id
        // is given. From points into Tabs and must not be used after Tabs.Clear().
        TNoteTab* From = nullptr;
        for (const size_t T : Order)
            if (Match.In(Tabs.Get(qsizetype(T))->Text())) {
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
    // Counts all matches, not just the listed ones: with 40 matches and a limit of 25 there are 25
    // records and the summary gets 40.
    Response.Summary(QStringLiteral("notes"), qint64(Matches.size()));
}

// --- get_note ---

namespace {

// The pages of a note in page order.
std::vector<TNoteTab*> NotePagesInOrder(TNote& Note) {
    // The tabs must be loaded already. The returned pointers belong to the note and are void once
    // its tabs are cleared.
    TNoteTabList& Tabs = Note.Tabs();
    std::vector<TAITabOrderKey> Keys;
    for (qsizetype T = 0; T < Tabs.Count(); ++T)
        Keys.push_back({Tabs.Get(T)->Index(), Tabs.Get(T)->Name(), Tabs.Get(T)->idItem()});
    std::vector<TNoteTab*> Pages;
    for (const size_t T : SortedTabs(Keys)) Pages.push_back(Tabs.Get(qsizetype(T)));
    return Pages;
}

// LF line breaks and no white space at the end.
QString NoteMarkdownTidy(QString Text) {
    // CRLF has to go first; replacing the single CR first would turn each CRLF into two line
    // breaks.
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    // Only the end is trimmed, because white space at the start can have a meaning in Markdown,
    // such as an indented code block.
    qsizetype End = Text.size();
    while (End > 0 && Text.at(End - 1).isSpace()) --End;
    Text.truncate(End);
    return NormaliseItemLinks(Text);
}

// Blank entries are dropped: "a, ,b," gives "a" and "b".
QStringList NoteTags(const TNote& Note) {
    QStringList Tags;
    for (const QString& Tag : Note.TagsRaw().split(u',', Qt::SkipEmptyParts))
        if (const QString T = Tag.trimmed(); !T.isEmpty()) Tags << T;
    return Tags;
}

// ChooseNoteTree uses this test twice: to mark the candidates for the default tree, and on the
// tree finally chosen.
bool NoteTreeWritable(TTreeInfo& Tree) { return !Tree.GetNetworkReadOnly() && !Tree.Subs(); }

void LoadNoteTrees(TNoteTreeInfoList& Trees) {
    Trees.SetLoadPrivate(true);
    Trees.Load();
}

TTreeInfo* FindNoteTree(TNoteTreeInfoList& Trees, qint64 Id) { return static_cast<TTreeInfo*>(Trees.FindItem(Id)); }

// The note of that id as a list of private rows loads it; null when unseen.
TNote* LoadOneNote(TNoteList& List, qint64 Id) {
    // The note belongs to List, so List must live as long as the result is used.
    List.SetLoadPrivate(true);
    List.Load(QString::number(Id));
    auto* N = static_cast<TNote*>(List.FindItem(Id));
    return N && N->idItem() == Id ? N : nullptr;
}

void WriteNoteTree(TAIToolRecord& Rec, TTreeInfo* Tree, TAIAccountNames& Names) {
    // A note whose tree is not among the loaded ones is still answered, just without tree and
    // account fields.
    if (!Tree) return;
    Rec.RelatedStr(QStringLiteral("tree_name"), Tree->GetName(), Tree->idItem());
    TAIAccountNames::Write(&Names, Rec, itNote, Tree->idAccount());
}

} // namespace

// PageIds receives the ids of the pages that were converted, in page order, so the answer can name
// its sources. Load the note's tabs before calling.
QString NoteBodyMarkdown(const TAIToolContext& Context, TNote& Note, std::vector<qint64>& PageIds) {
    const std::vector<TNoteTab*> Pages = NotePagesInOrder(Note);
    // A single page stands without a heading. With two pages, "A" holding "x" and an empty "B",
    // the body is "## A", "x" and "## B" with blank lines between them.
    const bool Headings = Pages.size() > 1;
    QString Body;
    // The length is tested before a page, not after it, so the page that crosses the limit is
    // still added whole and the body can be longer than TextLimit.
    for (TNoteTab* Page : Pages) {
        // Pages after the limit are not converted at all.
        if (AICodePointCount(Body) > TAIToolRecord::TextLimit) break;
        Context.CheckStop();
        Page->LoadFormatedText();
        const QByteArray Formatted = Page->FormatedText().Data();
        // Released as soon as the data is taken, so formatted text does not pile up page by page.
        Page->FormatedText().Clear();
        const QString Markdown = NoteMarkdownTidy(AINoteBodyToMarkdown(&Context, Formatted, Page->Text()));
        QString Part = Markdown;
        if (Headings) {
            const QString Caption = AICollapseSpaces(Page->Name());
            Part = Caption.isEmpty() ? QStringLiteral("##") : QStringLiteral("## ") + Caption;
            if (!Markdown.isEmpty()) Part += QStringLiteral("\n\n") + Markdown;
        }
        // Recorded before the empty test, so a single page without text is still named as a
        // source.
        PageIds.push_back(Page->idItem());
        if (Part.isEmpty()) continue;
        if (!Body.isEmpty()) Body += QStringLiteral("\n\n");
        Body += Part;
    }
    return Body;
}

void GetNoteHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    qint64 Id = 0;
    Context.ParamId(QStringLiteral("id"), true, Id);
    TDB& DB = AICallDB(&Context);
    TNoteList Notes(DB);
    TNote* N = LoadOneNote(Notes, Id);
    if (!N) throw NoteError("not_found", QStringLiteral("No such note."));
    Context.CheckStop();
    TNoteTreeInfoList Trees(DB);
    LoadNoteTrees(Trees);
    N->LoadTabs(false);
    std::vector<qint64> PageIds;
    // Converted before the record is started, so a failing or stopped conversion leaves no
    // half-written note in the response.
    const QString Body = NoteBodyMarkdown(Context, *N, PageIds);

    TAIAccountNames Names(DB, QStringLiteral("get_note"), Log);
    TAIToolRecord& Rec = AIItemAsRecord(Response, Id);
    Rec.Str(QStringLiteral("title"), N->Title());
    Rec.Text(QStringLiteral("body"), Body);
    WriteNoteTree(Rec, FindNoteTree(Trees, N->idTree()), Names);
    Rec.StrList(QStringLiteral("tags"), NoteTags(*N));
    if (!N->Created().IsEmpty()) Rec.DateTime(QStringLiteral("created"), N->Created());
    Rec.DateTime(QStringLiteral("last_changed"), N->LastChanged());
    Rec.SourceIds(PageIds);
    N->Tabs().Clear();
}

// --- create_note ---

namespace {

// The longest body a client may send, in code points.
constexpr qsizetype NoteBodyLimit = 50000;
// The formatted title may take this many UTF-8 bytes.
constexpr qsizetype NoteTitleBytes = 400;

const QString NoteTreeRefused = QStringLiteral("This AI user is not allowed to add notes to this note tree.");

} // namespace

TAINoteCreate ReadNoteCreate(const QJsonValue& Params) {
    TAINoteCreate A;
    AIReadString(Params, QStringLiteral("title"), true, A.Title);
    // Only the test uses the collapsed title; the title is kept as the client wrote it.
    if (AICollapseSpaces(A.Title).isEmpty()) throw AIParamError(QStringLiteral("title"), QStringLiteral("must not be empty."));
    AIReadString(Params, QStringLiteral("body"), false, A.Body);
    // Counted in code points, so a character that takes two UTF-16 units counts once.
    if (AICodePointCount(A.Body) > NoteBodyLimit)
        throw AIParamError(QStringLiteral("body"), QStringLiteral("is longer than %1 characters.").arg(NoteBodyLimit));
    A.TreeGiven = AIReadId(Params, QStringLiteral("tree_id"), false, A.IdTree);
    A.ParentGiven = AIReadId(Params, QStringLiteral("parent_id"), false, A.IdParent);
    return A;
}

// An explicit tree_id comes first, then the parent's tree, then a default among the writable
// trees. If both ids are given they must agree, since the new note goes into the same tree as its
// parent.
TTreeInfo& ChooseNoteTree(TNoteTreeInfoList& Trees, const TAINoteCreate& A, const TNote* Parent) {
    TTreeInfo* Tree = nullptr;
    if (A.TreeGiven) {
        Tree = FindNoteTree(Trees, A.IdTree);
        if (!Tree) throw NoteError("not_found", QStringLiteral("No such note tree."));
        if (Parent && Parent->idTree() != Tree->idItem())
            throw EAIToolError(QStringLiteral("invalid_params"),
                               QStringLiteral("Invalid parameters: parent_id belongs to a different note tree than tree_id."));
    } else if (Parent) {
        Tree = FindNoteTree(Trees, Parent->idTree());
    } else {
        std::vector<TAIContainerChoice> Choices;
        for (qsizetype I = 0; I < Trees.Count(); ++I) {
            TTreeInfo* T = Trees.Get(I);
            // Trees that cannot be written to are entered too, so positions in Choices equal
            // positions in Trees and the returned index fits Trees.Get.
            Choices.push_back({qint32(I), T->GetName(), T->idItem(), NoteTreeWritable(*T)});
        }
        const qsizetype Index = ChooseDefaultContainer(Choices, 0);
        if (Index < 0)
            throw NoteError("permission_denied", QStringLiteral("This AI user has no note tree it may add notes to."));
        Tree = Trees.Get(Index);
    }
    // Tree can still be null here, when the parent's tree is not among the loaded ones; that gets
    // the same refusal as a tree that takes no notes.
    if (!Tree || !NoteTreeWritable(*Tree)) throw NoteError("permission_denied", NoteTreeRefused);
    return *Tree;
}

void CreateNoteHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAINoteCreate A = ReadNoteCreate(Context.Params());
    TDB& DB = AICallDB(&Context);
    TNoteTreeInfoList Trees(DB);
    LoadNoteTrees(Trees);
    TNoteList Notes(DB);
    TNote* Parent = nullptr;
    // Parent is owned by Notes, the list the new note is added to, so Notes must not be reloaded
    // while Parent is in use.
    if (A.ParentGiven && !(Parent = LoadOneNote(Notes, A.IdParent)))
        throw NoteError("not_found", QStringLiteral("No such parent note."));
    TTreeInfo& Tree = ChooseNoteTree(Trees, A, Parent);
    const qint32 IdTree = qint32(Tree.idItem());

    Context.CheckStop();
    QByteArray Rtf;
    QString Plain;
    // Done before the note is added, so a refused body or a stop request ends the call with
    // nothing created.
    AINoteBodyFromMarkdown(&Context, A.Body, DB.DatabaseName(), Rtf, Plain);
    Context.CheckStop();

    // The list's default tree is the chosen one, so nothing else is made.
    Notes.SetDefaultidTree(IdTree);
    TNote* N = Notes.AddNew();
    N->SetidTree(IdTree);
    if (Parent) N->SetidParent(Parent->idItem());
    N->SetTitle(A.Title);
    // The limit applies to the formatted title, which can be read only after SetTitle. Bytes are
    // counted, not characters: 250 letters "é" already take 500 bytes in UTF-8. The exception
    // comes before Store, so nothing has been written.
    if (N->TitleHTML().toUtf8().size() > NoteTitleBytes)
        throw EAIToolError(QStringLiteral("invalid_params"), QStringLiteral("Invalid parameters: title is too long."));
    TNoteTab* Page = N->Tabs().AddNew();
    Page->SetText(Plain);
    // Rtf is empty only for a blank body, as a failed save throws; the page then has its plain
    // text alone.
    if (!Rtf.isEmpty()) {
        Page->FormatedText().Clear();
        Page->FormatedText().Write(Rtf.constData(), Rtf.size());
        // Writing leaves the position at the end, so it is put back for whoever reads the stream
        // next.
        Page->FormatedText().SetPosition(0);
    }
    Page->SetModified(true);
    // The note goes first because the row of its page refers to it by id.
    N->Store(true);
    N->Tabs().Store(true);

    {
        // Reads the new row back through the call's own statement, to make sure Store wrote it
        // where this call can see it and under the chosen tree and parent. The fields are copied
        // before Close, and a note without a parent must read as 0.
        TIBSQL& Q = Context.SQL(QStringLiteral("select idNoteTree,idParent from NoteEditView where idNote=:ID and Status=0"));
        Q.ParamByName(QStringLiteral("ID")).SetAsInt64(N->idItem());
        Q.ExecQuery();
        const bool Found = !Q.Eof();
        const qint64 StoredTree = Found ? Q.Fields(0).AsInt64() : 0;
        const qint64 StoredParent = Found ? Q.Fields(1).AsInt64() : 0;
        Q.Close();
        if (!Found) throw EAIToolContract(QStringLiteral("The new note is not in the call's transaction."));
        if (StoredTree != IdTree || StoredParent != (Parent ? Parent->idItem() : 0))
            throw EAIToolContract(QStringLiteral("The new note is not where it was made for."));
    }
    {
        // The same check for the page, which must also point to the new note.
        TIBSQL& Q = Context.SQL(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:ID and Status=0"));
        Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Page->idItem());
        Q.ExecQuery();
        const bool Found = !Q.Eof() && Q.Fields(0).AsInt64() == N->idItem();
        Q.Close();
        if (!Found) throw EAIToolContract(QStringLiteral("The tab of the new note is not in the call's transaction."));
    }

    TAIAccountNames Names(DB, QStringLiteral("create_note"), Log);
    TAIToolRecord& Rec = Response.Rec(QStringLiteral("note"), N->idItem(), QStringLiteral("id"));
    Rec.Str(QStringLiteral("title"), N->Title());
    WriteNoteTree(Rec, &Tree, Names);
    if (Parent) AIItemRef(Rec, QStringLiteral("parent_id"), Parent->idItem());
    Rec.DateTime(QStringLiteral("created"), N->Created());
    Rec.DateTime(QStringLiteral("last_changed"), N->LastChanged());
    // The call made two items, so the page is reported as well as the note.
    AIItemCreated(Response, N->idItem());
    AIItemCreated(Response, Page->idItem());
}

void AIToolNotesAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("search_notes"), atkRead, atmNotes,
                [Log](TAIToolContext& C, TAIToolResponse& R) { SearchNotesHandler(C, R, Log); });
    Catalog.Add(QStringLiteral("get_note"), atkRead, atmNotes,
                [Log](TAIToolContext& C, TAIToolResponse& R) { GetNoteHandler(C, R, Log); });
}

// Registered apart from the reading tools, so a catalog can offer those without this one.
void AIToolNoteWriteAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("create_note"), atkWrite, atmNotes,
                [Log](TAIToolContext& C, TAIToolResponse& R) { CreateNoteHandler(C, R, Log); });
}
