/*
 * Keeps the links of an item and the anchors of a note page as lists in memory, and searches,
 * cleans and rewrites the links that point at an item. A list is filled by Load or from a stream,
 * edits raise its modified flag, and Store then replaces its rows as a whole inside the caller's
 * write transaction. Renaming an anchor runs from CheckLinks over the items that link to the note
 * to a handler registered for their kind. The handler table is shared by the whole process and
 * guarded by a mutex; the lists have no lock of their own.
 */
#include "core/items/Links.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBError.h"
#include "core/items/ItemLinks.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/VexaItem.h"
#include "core/utils/ItemID.h"
#include "core/utils/RtfText.h"

#include <QHash>
#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// A static inside the function is built on first use, so a handler can be registered during static
// initialization, whatever the order of the source files.
std::mutex& LinksHandlerLock() {
    static std::mutex lock;
    return lock;
}

// Hold LinksHandlerLock while touching the returned table.
QHash<int, TAnchorRenameHandler>& LinksRenameHandlers() {
    static QHash<int, TAnchorRenameHandler> handlers;
    return handlers;
}

// A count read from a stream that cannot be right for records of at least
// MinRecord bytes raises the read error before anything is made.
qint32 LinksReadCount(TMemoryStream& Stream, qint64 MinRecord) {
    // The product is formed in 64 bits, so a huge count cannot overflow its way past the test.
    // With MinRecord 12 and 500 bytes left, 41 records pass (492 bytes) and 42 raise the error
    // (504).
    const qint32 count = Stream.ReadInt32();
    if (count < 0 || qint64(count) * MinRecord > Stream.Remaining()) RaiseStreamReadError();
    return count;
}

} // namespace

// --- TLink --------------------------------------------------------------------------

TLink::TLink(TLinkList& List) : idLink(NewRandomID()), FList(&List) {}

// Setting the same text again leaves the list unmodified and the owner's stamp as it was.
void TLink::SetLink(const QString& Value) {
    if (Value == FLink) return;
    FLink = Value;
    FList->Changed();
}

// Both values are read before either is assigned, so a failure in the second read leaves the link
// as it was. The list is not told of the change.
void TLink::LoadFromStream(TMemoryStream& Stream) {
    const qint64 id = Stream.ReadInt64();
    const QString link = ReadStringFromStream(Stream);
    idLink = id;
    FLink = link;
}

void TLink::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt64(idLink);
    WriteStringToStream(Stream, FLink);
}

// --- TLinkList ----------------------------------------------------------------------

TLinkList::TLinkList(TVexaItem* Item, bool NonText) : FItem(Item), FNonText(NonText) {}

TLinkList::~TLinkList() {
    // Freeing the links must not stamp the owner.
    FItem = nullptr;
    FItems.clear();
}

// Raises the flag Store looks at and stamps the owner. A list without an owner gets the flag
// alone.
void TLinkList::Changed() {
    Modified = true;
    if (FItem) FItem->SetLastChanged(TDateTime::Now());
}

// Clearing an empty list is no change and does not stamp the owner.
void TLinkList::Clear() {
    if (FItems.empty()) return;
    Changed();
    FItems.clear();
}

// Index must be in range; it is not checked. The link is freed, so pointers to it end here.
void TLinkList::Delete(qsizetype Index) {
    FItems.erase(FItems.begin() + Index);
    Changed();
}

// Finds the link by its address; one that is not in the list is ignored. On a hit the list frees
// it, and the caller's pointer is dangling afterwards.
void TLinkList::Remove(TLink* Link) {
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& l) { return l.get() == Link; });
    if (it == FItems.end()) return;
    FItems.erase(it);
    Changed();
}

// Adds without calling Changed, so that Load can fill the list without stamping the owner. The
// list owns the link, and the pointer stays good while other links are added, because they are
// held by unique_ptr.
TLink* TLinkList::AppendLink() {
    FItems.push_back(std::make_unique<TLink>(*this));
    return FItems.back().get();
}

TLink* TLinkList::AddNew() {
    TLink* link = AppendLink();
    Changed();
    return link;
}

// Searches from the end, so of several links with the same identifier the last one is found.
qsizetype TLinkList::IndexOfLink(qint64 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->idLink == ID) return i;
    return -1;
}

// Matches a part of the text, not the whole: "/notes/12" also finds "/notes/123", and an empty
// string finds the last link.
qsizetype TLinkList::IndexOfLink(const QString& Link) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FLink.contains(Link)) return i;
    return -1;
}

// Source must be a different list, since Clear would empty it before the copy. Without FullCopy
// the new links keep the random identifiers from their constructor.
void TLinkList::Assign(const TLinkList& Source, bool FullCopy) {
    Clear();
    for (const auto& src : Source.FItems) {
        TLink* link = AddNew();
        if (FullCopy) link->idLink = src->idLink;
        link->SetLink(src->FLink);
    }
    // Has to come last: Clear, AddNew and SetLink above have set the flag and stamped the owner
    // with the present time, and a full copy puts the source's values over that.
    if (FullCopy) {
        Modified = Source.Modified;
        if (FItem && Source.FItem) {
            FItem->SetLastChanged(Source.FItem->LastChanged());
            FItem->SetModified(Source.FItem->Modified());
        }
    }
}

// Needs an owner, unlike Store, which does nothing without one. Fields are set directly, because
// SetLink would stamp the item for merely being read.
void TLinkList::Load() {
    FItems.clear();
    TDB& db = FItem->DB();
    TSQL& q = *db.PrepareReadSQL(QStringLiteral("select idLink,Link from Links where idItem=:P0 and NonText=:P1"));
    q.Params()[0].SetAsInt64(FItem->idItem());
    q.Params()[1].SetAsInteger(FNonText ? 1 : 0);
    q.ExecQuery();
    while (!q.Eof()) {
        TLink* link = AppendLink();
        link->idLink = q.Fields(0).AsInt64();
        link->FLink = q.Fields(1).AsUTF8String();
        q.Next();
    }
    q.Close();
    Modified = false;
}

// Replaces the item's rows of this list's NonText value; the other list of the same item is left
// alone. New says that the item has no rows yet and saves the delete. No transaction is opened or
// committed here.
void TLinkList::Store(bool New) {
    if (!Modified || !FItem) return;
    TDB& db = FItem->DB();
    if (!New) {
        TSQL& del = *db.PrepareWriteSQL(1, FNonText ? QStringLiteral("delete from Links where idItem=:P0 and NonText=1")
                                                   : QStringLiteral("delete from Links where idItem=:P0 and NonText=0"));
        del.Params()[0].SetAsInt64(FItem->idItem());
        del.ExecQuery();
    }
    // Stands after the delete, so that a list whose last link was removed still loses its rows.
    if (FItems.empty()) return;
    TSQL& ins =
        *db.PrepareWriteSQL(1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)"));
    for (const auto& link : FItems) {
        ins.Params()[0].SetAsInt64(link->idLink);
        ins.Params()[1].SetAsInt64(FItem->idItem());
        ins.Params()[2].SetAsInteger(FNonText ? 1 : 0);
        const QString stored = GetItemLinkStored(link->FLink, db);
        ins.Params()[3].SetAsUTF8String(stored);
        ins.ExecQuery();
    }
}

void TLinkList::LoadFromStream(TMemoryStream& Stream) {
    // The whole block is read first: a damaged record changes nothing.
    const qint32 count = LinksReadCount(Stream, 12);
    std::vector<std::pair<qint64, QString>> read;
    read.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        const qint64 id = Stream.ReadInt64();
        read.emplace_back(id, ReadStringFromStream(Stream));
    }
    // From here on nothing more is read from the stream, so the old links can go.
    Clear();
    for (auto& [id, text] : read) {
        TLink* link = AddNew();
        link->idLink = id;
        link->FLink = text;
    }
    // Needed for a block with no links read into an empty list: neither Clear nor AddNew has
    // reported a change then.
    Changed();
}

void TLinkList::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& link : FItems) link->StoreToStream(Stream);
}

// --- TAnchor ------------------------------------------------------------------------

TAnchor::TAnchor(TAnchorList& List)
    : FList(&List), FidAnchor(qint32(NewItemID(itAnchor))), FidParent(List.FidParent) {}

// The remembered answer of GetIsStored belongs to the old identifier and is dropped with it.
void TAnchor::SetidAnchor(qint32 Value) {
    if (Value == FidAnchor) return;
    FidAnchor = Value;
    FIsStored = false;
}

void TAnchor::SetName(const QString& Value) {
    if (Value == FName) return;
    FName = Value;
    FList->FModified = true;
}

// Without FullCopy the anchor keeps its own identifier. ItemNo is set without marking the list,
// which is enough for TAnchorList, since its AddNew has marked it already.
void TAnchor::Assign(const TAnchor& Anchor, bool FullCopy) {
    if (FullCopy) SetidAnchor(Anchor.FidAnchor);
    SetName(Anchor.FName);
    ItemNo = Anchor.ItemNo;
}

QString TAnchor::GetLink() {
    return GetItemLink(FList->DB(), itAnchor, FidAnchor, FidParent);
}

// A positive answer is remembered, a negative one is not: an anchor that is not stored now may be
// stored later, so the database is asked again.
bool TAnchor::GetIsStored() {
    if (FIsStored) return true;
    TSQL& q = *FList->DB().PrepareReadSQL(QStringLiteral("select idAnchor from AnchorFullView where idAnchor=:P0"));
    q.Params()[0].SetAsInteger(FidAnchor);
    q.ExecQuery();
    FIsStored = !q.Eof();
    q.Close();
    return FIsStored;
}

// Reads the complete record before changing anything, like TLink::LoadFromStream, but the setters
// used here do mark the list.
void TAnchor::LoadFromStream(TMemoryStream& Stream) {
    const qint32 id = Stream.ReadInt32();
    const QString name = ReadStringFromStream(Stream);
    const qint32 itemNo = Stream.ReadInt32();
    SetidAnchor(id);
    SetName(name);
    ItemNo = itemNo;
}

void TAnchor::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(FidAnchor);
    WriteStringToStream(Stream, FName);
    Stream.WriteInt32(ItemNo);
}

// Expects the new name to be set already and takes the old one as OrigName. An anchor that had no
// name, or still has the same one, needs no rewriting.
void TAnchor::CheckLinks(const QString& OrigName) {
    if (OrigName.isEmpty() || OrigName == FName) return;
    TDB& db = FList->DB();
    const qint64 note =
        db.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), FidParent);
    const std::vector<qint64> ids = FindItemsLinkingToNote(db, note);
    if (ids.empty()) return;
    // One bit per item kind found. Items of kinds 2 and 4 give 4 + 16 = 20, and the loop below
    // stops at those two kinds. 32 bits set the limit for ItemTypeCount.
    quint32 kinds = 0;
    for (const qint64 id : ids) kinds |= 1u << ItemTypeOfID(id);
    const QString link = GetLink();
    for (int kind = 0; kind < ItemTypeCount; ++kind) {
        if (!(kinds & (1u << kind))) continue;
        TAnchorRenameHandler handler = nullptr;
        {
            // The lock covers just the lookup. The handler runs without it, so it may take long or
            // register a handler itself; the mutex is not recursive and would deadlock otherwise.
            std::lock_guard<std::mutex> guard(LinksHandlerLock());
            handler = LinksRenameHandlers().value(kind, nullptr);
        }
        // Items of a kind nobody registered for are passed over and keep the old name in their
        // text.
        if (!handler) continue;
        std::vector<qint64> ofKind;
        for (const qint64 id : ids)
            if (ItemTypeOfID(id) == kind) ofKind.push_back(id);
        handler(db, ofKind, link, OrigName, FName);
    }
}

// Ends in a backslash after the page name; empty when the page is not among the notes loaded by
// GetNotes.
QString TAnchor::GetPath() {
    TNoteTab* page = FList->GetNotes().FindTab(FidParent);
    return page ? page->GetPath() + page->Name() + u'\\' : QString();
}

// 0 when the page or its note is not found.
qint32 TAnchor::GetidTree() {
    TNoteTab* page = FList->GetNotes().FindTab(FidParent);
    TNote* note = page ? page->Note() : nullptr;
    return note ? note->idTree() : 0;
}

// --- TAnchorList --------------------------------------------------------------------

TAnchorList::TAnchorList(TDB& DB, qint64 idParent) : FDB(&DB), FidParent(idParent) {}

TAnchorList::~TAnchorList() = default;

// Loads the notes and then their tabs at the first call and keeps them for the life of this list.
// That makes the first path or notebook lookup expensive and the later ones cheap, but notes
// changed in the meantime are not seen.
TNoteList& TAnchorList::GetNotes() {
    if (!FNotes) {
        FNotes = std::make_unique<TNoteList>(*FDB);
        FNotes->LoadAll();
        FNotes->LoadTabs(false);
    }
    return *FNotes;
}

void TAnchorList::Clear() {
    if (FItems.empty()) return;
    FModified = true;
    FItems.clear();
}

TAnchor* TAnchorList::AddNew() {
    FItems.push_back(std::make_unique<TAnchor>(*this));
    FModified = true;
    return FItems.back().get();
}

qsizetype TAnchorList::IndexOfAnchor(qint32 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FidAnchor == ID) return i;
    return -1;
}

qsizetype TAnchorList::IndexOfAnchor(const QString& Name) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FName == Name) return i;
    return -1;
}

// Unlike Clear, this writes to the database at once, so the modified flag is not raised. A bad
// index throws in at() before anything is deleted, and the anchor leaves the list after its row,
// so a failing statement keeps it in memory.
void TAnchorList::Delete(qsizetype Index, bool InTransaction) {
    const qint32 id = FItems.at(size_t(Index))->FidAnchor;
    FDB->ExecWriteSQL(1, QStringLiteral("delete from AnchorEditView where idAnchor=:P0"), id, InTransaction);
    FItems.erase(FItems.begin() + Index);
}

// An identifier that is not in the list does nothing, not even in the database.
void TAnchorList::DeleteAnchor(qint32 idAnchor, bool InTransaction) {
    const qsizetype at = IndexOfAnchor(idAnchor);
    if (at >= 0) Delete(at, InTransaction);
}

void TAnchorList::Assign(const TAnchorList& Anchors, bool FullCopy) {
    Clear();
    for (const auto& src : Anchors.FItems) AddNew()->Assign(*src, FullCopy);
    if (FullCopy) FModified = Anchors.FModified;
}

// Both statements must select idAnchor, idParent, Name and ItemNo in this order, as the fields are
// read by position. The parent comes from the row and replaces the list's own, which matters for
// LoadAll, where the anchors belong to different pages.
void TAnchorList::LoadRows(const QString& SQL, bool ByParent) {
    FItems.clear();
    TSQL& q = *FDB->PrepareReadSQL(SQL);
    if (ByParent) q.Params()[0].SetAsInt64(FidParent);
    q.ExecQuery();
    while (!q.Eof()) {
        TAnchor* a = AddNew();
        a->FidAnchor = q.Fields(0).AsInteger();
        a->FidParent = q.Fields(1).AsInt64();
        a->FName = q.Fields(2).AsUTF8String();
        a->ItemNo = q.Fields(3).AsInteger();
        // The row has just been read, so GetIsStored can answer without a query.
        a->FIsStored = true;
        q.Next();
    }
    q.Close();
    // AddNew has set the flag for each row; a freshly loaded list counts as unmodified.
    FModified = false;
}

void TAnchorList::Load() {
    LoadRows(QStringLiteral("select idAnchor,idParent,Name,ItemNo from AnchorFullView where idParent=:P0"), true);
}

void TAnchorList::LoadAll() {
    LoadRows(QStringLiteral("select idAnchor,idParent,Name,ItemNo from AnchorFullView where Status=0"), false);
}

// Deletes the rows of the list's own parent but inserts each anchor under the parent it carries,
// so it suits a list filled by Load, not one filled by LoadAll. The caller holds the write
// transaction.
void TAnchorList::Store(bool New) {
    if (!FModified) return;
    if (!New) {
        TSQL& del = *FDB->PrepareWriteSQL(1, QStringLiteral("delete from AnchorEditView where idParent=:P0"));
        del.Params()[0].SetAsInt64(FidParent);
        del.ExecQuery();
    }
    if (FItems.empty()) return;
    TSQL& ins = *FDB->PrepareWriteSQL(
        1, QStringLiteral("insert into AnchorEditView (idAnchor,idParent,Name,ItemNo) values(:P0,:P1,:P2,:P3)"));
    for (const auto& a : FItems) {
        ins.Params()[0].SetAsInteger(a->FidAnchor);
        ins.Params()[1].SetAsInt64(a->FidParent);
        ins.Params()[2].SetAsUTF8String(a->FName);
        ins.Params()[3].SetAsInteger(a->ItemNo);
        ins.ExecQuery();
    }
}

void TAnchorList::LoadFromStream(TMemoryStream& Stream) {
    const qint32 count = LinksReadCount(Stream, 12);
    // The block is read into a separate list first, so a damaged one leaves the present anchors
    // alone. If the stream holds anchors 7 and 8 and only 7 has a row in the database, 8 keeps its
    // number and 7 gets a new one.
    TAnchorList read(*FDB, FidParent);
    for (qint32 i = 0; i < count; ++i) read.AddNew()->LoadFromStream(Stream);
    Clear();
    // A copy pasted while its originals exist gets fresh identifiers.
    for (const auto& a : read.FItems) AddNew()->Assign(*a, !a->GetIsStored());
}

void TAnchorList::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& a : FItems) a->StoreToStream(Stream);
}

// --- Lookups and clean-up -------------------------------------------------------------

void ForEachLinkTo(TDB& DB, const QString& Target, bool TextOnly, const TLinkRowStep& Step) {
    // The slash keeps neighbours out: "/notes/5/" is the beginning of "/notes/5/7" but not of
    // "/notes/57".
    const QString below = Target + u'/';
    // A password on the database means that Link holds enciphered text. Equality and beginning
    // cannot be told apart exactly there, so that query asks for a shared beginning alone, and the
    // comparison in the loop decides.
    const bool enciphered = !DB.Password().isEmpty();
    // STARTING WITH keeps to the index on Link with a parameter (LIKE does
    // not) and never reads a byte of the bound value as a wildcard.
    QString sql = enciphered ? QStringLiteral("select idLink,idItem,Link,NonText from Links where Link starting with :P0")
                             : QStringLiteral("select idLink,idItem,Link,NonText from Links where (Link=:P0 or Link "
                                              "starting with :P1)");
    // "+0" keeps the optimizer off the index on NonText: nearly every row
    // is a text link, and a bitmap of them all would grow with the table.
    if (TextOnly) sql += QStringLiteral(" and NonText+0=0");
    TSQL& q = *DB.PrepareReadSQL(sql);
    if (enciphered) {
        // Whole enciphered blocks of the target; the trailing "%" only
        // tells the binder where the beginning ends.
        SetPrefixParam(DB, q.Params()[0], Target + u'%');
        QByteArray bytes = q.Params()[0].AsRawByteString();
        if (bytes.endsWith('%')) bytes.chop(1);
        q.Params()[0].SetAsRawByteString(bytes);
    } else {
        q.Params()[0].SetAsUTF8String(Target);
        q.Params()[1].SetAsUTF8String(below);
    }
    q.ExecQuery();
    // Step runs while this select is still open. The callers here merely collect identifiers in
    // it, and DeleteLinksToItem starts its deletes after the query is closed.
    while (!q.Eof()) {
        const QString link = q.Fields(2).AsUTF8String();
        // The shortened enciphered prefix also finds links to other items
        // whose identifiers begin with the same characters.
        if (link == Target || link.startsWith(below))
            Step(q.Fields(0).AsInt64(), q.Fields(1).AsInt64(), link, q.Fields(3).AsInteger() != 0);
        q.Next();
    }
    q.Close();
}

// Returns an item once, however many of its links lead to the note, in the order of the first hit.
// Links marked NonText are left out.
std::vector<qint64> FindItemsLinkingToNote(TDB& DB, qint64 idNote) {
    std::vector<qint64> ids;
    ForEachLinkTo(DB, QStringLiteral("/notes/%1").arg(idNote), true,
                           [&](qint64, qint64 idItem, const QString& link, bool) {
                               if (GetItemLinkType(link) == itNote && GetItemLinkID(link) == idNote &&
                                   std::find(ids.begin(), ids.end(), idItem) == ids.end())
                                   ids.push_back(idItem);
                           });
    return ids;
}

// Removes links whose text is exactly the item's own. For note 12 that is "/notes/12", while a
// link to its page 34, "/notes/12/34", stays.
void DeleteLinksToItem(TDB& DB, qint64 ID, bool InTransaction) {
    const TItemType kind = ItemTypeOfID(ID);
    QString target;
    if (kind == itNoteTab) {
        const qint64 note =
            DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), ID);
        // The link of a page contains its note, which is read from the page's row. Call this while
        // that row still exists; afterwards the links can no longer be found.
        if (note <= 0) return;
        target = QStringLiteral("/notes/%1/%2").arg(note).arg(ID);
    } else {
        const QString word = ItemLinkModuleWord(kind);
        // A kind without a module word cannot be the target of such a link.
        if (word.isEmpty()) return;
        target = QStringLiteral("/%1/%2").arg(word).arg(ID);
    }
    // The rows are gathered first, so that no delete runs under the open select and no write
    // transaction is opened when there is nothing to remove.
    std::vector<qint64> rows;
    ForEachLinkTo(DB, target, false, [&](qint64 idLink, qint64, const QString& link, bool) {
        if (link == target) rows.push_back(idLink);
    });
    if (rows.empty()) return;
    TWriteTransaction tr(DB);
    TSQL& del = *DB.PrepareWriteSQL(1, QStringLiteral("delete from Links where idLink=:P0"));
    for (const qint64 id : rows) {
        del.Params()[0].SetAsInt64(id);
        del.ExecQuery();
    }
    tr.Commit();
}

// One handler per kind: registering again for the same kind replaces the earlier one.
void RegisterAnchorRenameHandler(int ItemType, TAnchorRenameHandler Handler) {
    std::lock_guard<std::mutex> guard(LinksHandlerLock());
    LinksRenameHandlers().insert(ItemType, Handler);
}

// --- Rewriters ------------------------------------------------------------------------

bool RewriteAnchorLinksHTML(QString& HTML, const QString& AnchorLink, const QString& OrigName,
                            const QString& NewName) {
    // Matches this exact spelling, lower case and with href as the first attribute. An anchor tag
    // written differently is not touched.
    const QString search = QStringLiteral("<a href=\"") + AnchorLink;
    bool replaced = false;
    qsizetype pos = 0;
    while (true) {
        const qsizetype hit = HTML.indexOf(search, pos);
        if (hit < 0) break;
        const qsizetype quote = HTML.indexOf(QLatin1String("\">"), hit + search.size());
        if (quote < 0) break;
        const qsizetype start = quote + 2;
        const qsizetype end = HTML.indexOf(QLatin1String("</a>"), start);
        // A tag that is not closed ends the search; replacements made before it remain and are
        // reported.
        if (end < 0) break;
        // Only this anchor: a longer identifier behind the same digits is another one.
        if (quote == hit + search.size() && QString(HTML.mid(start, end - start)).remove(QLatin1String("\r\n")) == OrigName) {
            HTML.replace(start, end - start, NewName);
            replaced = true;
            // Continues behind the new name, whose length may differ from the old one, so inserted
            // text is not searched again.
            pos = start + NewName.size();
        } else {
            pos = end;
        }
    }
    return replaced;
}

namespace {
// Where the shown text of a field result starts, from just after
// "\fldrslt": the result's own group brace and its character formatting
// (control words) are skipped; a character written as a control word
// ("\u1046", "\'e9", "\tab", "\line") is text. -1 when the data ends.
qsizetype LinksRtfResultTextStart(const QByteArray& RTF, qsizetype Pos) {
    // The bounds check sits in the lambda, so the scans below may run up to the end of the data.
    const auto letter = [&](qsizetype i) { return i < RTF.size() && std::isalpha(uchar(RTF[i])); };
    while (Pos < RTF.size() && (RTF[Pos] == ' ' || RTF[Pos] == '{')) ++Pos;
    // In "{\plain\cs10\f0 Name}" the brace, the three control words and the blank after \f0 are
    // passed, and the result is the position of "N". An escape such as \'e9 has no letter after
    // the backslash and ends the loop.
    while (Pos + 1 < RTF.size() && RTF[Pos] == '\\' && letter(Pos + 1)) {
        qsizetype end = Pos + 1;
        while (letter(end)) ++end;
        const QByteArray word = RTF.mid(Pos + 1, end - Pos - 1);
        // "u" counts as text only with a number behind it. "ul" is read as a different word, and
        // its formatting is skipped.
        if (word == "tab" || word == "line" || (word == "u" && end < RTF.size() && (std::isdigit(uchar(RTF[end])) || RTF[end] == '-')))
            break;
        // A parameter may be negative; without this step the digits behind the minus would be
        // taken for shown text.
        if (end < RTF.size() && RTF[end] == '-') ++end;
        while (end < RTF.size() && std::isdigit(uchar(RTF[end]))) ++end;
        // A blank after a control word belongs to it.
        if (end < RTF.size() && RTF[end] == ' ') ++end;
        Pos = end;
    }
    return Pos < RTF.size() ? Pos : -1;
}
} // namespace

bool RewriteAnchorLinksRTF(QByteArray& RTF, const QString& AnchorLink, const QString& OrigName,
                           const QString& NewName) {
    // Both shapes of a link field: "{\fldrslt \plain \f0 text}}" and our
    // own "{\fldrslt{\plain\cs10\f0 text}}}".
    static const QByteArray fieldStart("{\\field{\\*\\fldinst HYPERLINK \"");
    static const QByteArray resultStart("\"}{\\fldrslt");
    // The address and the name stand in the data in encoded form, so both are encoded before being
    // searched for or inserted.
    const QByteArray link = RtfEncodeText(AnchorLink);
    const QByteArray newName = RtfEncodeText(NewName);
    bool replaced = false;
    qsizetype pos = 0;
    while (true) {
        const qsizetype field = RTF.indexOf(fieldStart, pos);
        if (field < 0) break;
        const qsizetype urlStart = field + fieldStart.size();
        const qsizetype result = RTF.indexOf(resultStart, urlStart);
        if (result < 0) break;
        const QByteArray url = RTF.mid(urlStart, result - urlStart);
        // A field with another address is left alone, and the search goes on just behind its
        // start, so the next field is not missed.
        if (url.isEmpty() || !url.contains(link)) {
            pos = field + 1;
            continue;
        }
        const qsizetype textStart = LinksRtfResultTextStart(RTF, result + resultStart.size());
        if (textStart < 0) break;
        // The first "}}" is right for both shapes: it closes the result and the field in one, the
        // inner group and the result in the other.
        qsizetype end = RTF.indexOf("}}", textStart);
        if (end < 0) break;
        // The brace found may be an escaped one that belongs to the name. In "a\}}}" the first
        // "}}" begins at the escaped brace, position 2; searching on from 3 finds the real end
        // there and gives "a\}" as the text.
        if (end > 0 && RTF[end - 1] == '\\') {
            end = RTF.indexOf("}}", end + 1);
            if (end < 0) break;
        }
        // Compares decoded text, because one character can be written in several ways in RTF. The
        // replacement starts behind the control words, so the link keeps its formatting.
        if (RtfDecodeText(RTF.mid(textStart, end - textStart)) == OrigName) {
            RTF.replace(textStart, end - textStart, newName);
            replaced = true;
        }
        pos = textStart + 1;
    }
    return replaced;
}
