/*
 * Keeps notes in memory and moves them between database rows, streams and other notes, together
 * with their pages, reminder and attachments. A note's setters record whether its shared columns
 * or its user data changed, and Store writes the two to separate views. The list fills notes from
 * queries or a stream, caches the default note tree and the access rights of trees, and reads the
 * pages of many notes in few queries. Pages are loaded and stored apart from their note, so a
 * caller that needs them has to ask for them. The routines at the end change rows by SQL directly
 * or are registered as callbacks for full text, anchor renames and the tree order.
 */
#include "core/items/Note.h"
#include "core/items/ItemIDList.h"
#include "core/items/View.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/TextTooLong.h"
#include "core/items/TreeInfo.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/UIValues.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <set>

namespace {

void NoteWriteByte(TMemoryStream& Stream, bool Value) {
    const char b = Value ? 1 : 0;
    Stream.Write(&b, 1);
}

// Any byte other than 0 reads as true, though NoteWriteByte writes only 0 and 1.
bool NoteReadByte(TMemoryStream& Stream) {
    char b = 0;
    Stream.ReadBuffer(&b, 1);
    return b != 0;
}

// Runs Step in write transaction 1 of its own, rolled back when it fails.
template <class F> void NoteInOwnTransaction(TDB& DB, bool InTransaction, F&& Step) {
    // Inside a caller's transaction Step simply joins it, and commit or rollback stays with that
    // caller.
    if (InTransaction) {
        Step();
        return;
    }
    TWriteTransaction tr(DB);
    Step();
    tr.Commit();
}

// Bounds the climb in NoteFullTextReader, where each parent costs a query of its own.
constexpr int NoteMaxParentChain = 1000;

} // namespace

// --- TNote ------------------------------------------------------------------------------

TNote::TNote(TNoteList& List) : TVexaItem(List, itNote) {
    // No before-change event while the note is being made.
    FSubject = GetLangStr(410);
    FSubjectHTML = PlainTextToHTML(FSubject);
    FSubjectHTMLLinksLoaded = false;
    const int icon = UIValues::Notes::IconIndex.Get();
    // Values below -1 stand for an icon shifted by 3 and negated: -3 gives 0, -5 gives 2, and -2
    // gives -1. Values from -1 upward are taken as they are.
    FIconIndex = icon < -1 ? -icon - 3 : icon;
    SetExpanded(true);
    FTabs = std::make_unique<TNoteTabList>(List.DB(), this);
    FReminder = std::make_unique<TReminder>(this);
}

// Sets no title, icon or expanded state, as LoadFromSQL fills them. The reminder must exist
// already at that point, because LoadFromSQL hands it the same row.
TNote::TNote(TNoteList& List, TForLoading Loading) : TVexaItem(List, Loading) {
    FTabs = std::make_unique<TNoteTabList>(List.DB(), this);
    FReminder = std::make_unique<TReminder>(this);
}

// Reminder and pages were made with a pointer to this note, so they go first, while the note is
// still whole, in the reverse of the order they were made.
TNote::~TNote() {
    FReminder.reset();
    FTabs.reset();
}

// The cast holds because both constructors accept nothing but a TNoteList as the owner.
TNoteList& TNote::GetList() const {
    return static_cast<TNoteList&>(List());
}

void TNote::SetTitle(const QString& Value) {
    if (GetReadOnly()) return;
    QString v = Value;
    // Each control character becomes one space, so "a", CR, LF, "b" turns into "a" and "b" with
    // two spaces between. This comes before the comparison, so that a title differing only in such
    // characters counts as unchanged.
    for (QChar& c : v)
        if (c.unicode() < 32) c = u' ';
    if (v == FSubject) return;
    // FTabs is null until the constructor has made the pages, so a title set before then raises no
    // before-change event.
    if (FTabs) DoBeforeChange();
    FSubject = v;
    // The HTML title is rebuilt from the plain one, which drops any formatting. Setting the same
    // plain text again returns earlier and so keeps the formatting.
    FSubjectHTML = PlainTextToHTML(v);
    Stamp();
    FSubjectHTMLLinksLoaded = true;
}

// The counterpart of SetTitle: here the HTML leads and the plain title is derived from it. Both
// fields must change together, since other methods read either one.
void TNote::SetTitleHTML(const QString& Value) {
    if (GetReadOnly() || Value == GetSubjectHTML()) return;
    DoBeforeChange();
    FSubjectHTML = Value;
    FSubject = TagTextToPlain(Value);
    Stamp();
    FSubjectHTMLLinksLoaded = true;
}

// A note takes its access from its tree, so a change of tree replaces the access too and lifts the
// read-only status from the note and, through SetStatusReadOnly, from its pages. The tree id is
// set first, and the list is told of it, before the access is looked up.
void TNote::SetidTree(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FidTree) return;
    DoBeforeChange();
    FidTree = Value;
    GetList().NoteTreeChanged();
    Stamp();
    SetAccess(GetList().TreeAccess(Value));
    SetStatusReadOnly(false);
}

void TNote::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    FExpanded = Value;
    // Only the user-data flag is raised: no before-change event and no stamp, so opening or
    // closing a branch does not count as a change of the note itself.
    FUserDataModified = true;
}

void TNote::SetIconIndex(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FIconIndex) return;
    DoBeforeChange();
    FIconIndex = Value;
    Stamp();
}

void TNote::SetSelectedTab(qint64 Value) {
    if (Value == FSelectedTab) return;
    FSelectedTab = Value;
    FUserDataModified = true;
}

void TNote::SetFavorite(bool Value) {
    if (Value == FFavorite) return;
    DoBeforeChange();
    // Stored with the user data like the expanded state, but unlike it the favorite mark also
    // raises the before-change event and stamps the note.
    FFavorite = Value;
    FUserDataModified = true;
    Stamp();
}

void TNote::SetLastViewed(TDateTime Value) {
    if (Value.Value() == FLastViewed.Value()) return;
    FLastViewed = Value;
    FUserDataModified = true;
}

void TNote::SetidParent(qint64 ID) {
    TVexaItem::SetidParent(ID);
    // A note follows its parent into the parent's tree; without a parent it keeps its own. The
    // cast relies on a note's parent being a note.
    if (TVexaItem* parent = GetParent()) SetidTree(static_cast<TNote*>(parent)->FidTree);
}

void TNote::SetStatusReadOnly(bool Value) {
    TVexaItem::SetStatusReadOnly(Value);
    // Pages may not exist yet, or no longer, while the note is being made or destroyed.
    if (!FTabs) return;
    for (qsizetype i = 0; i < FTabs->Count(); ++i) FTabs->Get(i)->SetStatusReadOnly(Value);
}

// Works on the pages in memory, so without a LoadTabs before it the text holds just the title,
// path, reminder time and tags. Path and reminder lines are left out when empty, and the final
// trim removes the line break that empty tags would leave.
QString TNote::GetFullText() {
    QString text = FSubject;
    const QString path = GetPath();
    if (!path.isEmpty()) text += QStringLiteral("\r\n") + GetLangStr(1966) + QStringLiteral(": ") + path;
    if (!FReminder->Time().IsEmpty())
        text += QStringLiteral("\r\n") + GetLangStr(8532) + QStringLiteral(": ") + DateTimeToStr(FReminder->Time());
    for (qsizetype i = 0; i < FTabs->Count(); ++i) text += QStringLiteral("\r\n") + FTabs->Get(i)->GetFullText();
    text += QStringLiteral("\r\n") + GetTags();
    return text.trimmed();
}

QString TNote::AllTabsText() {
    QStringList texts;
    for (qsizetype i = 0; i < FTabs->Count(); ++i) texts << FTabs->Get(i)->GetFullText();
    return texts.join(QStringLiteral("\r\n\r\n"));
}

// Zero means sticky and -1 means not, as SetNotesSticky writes them, hence the comparison with 0
// instead of a test for nonzero.
bool TNote::IsSticky() {
    return DB().ReadFieldAsInteger(QStringLiteral("select Sticky from NoteUserDataView where idNote=:P0"), FidItem) >=
           0;
}

void TNote::LoadTabs(bool LoadFormatedText) {
    FTabs->Clear();
    // The pages' own selection: the note list's may name note columns.
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select %1 from NoteTabFullView where idNote=:P0 and %2 order by "
                                                  "TabIndex")
                                       .arg(TNoteTabList::LoadFieldsFor(LoadFormatedText), FTabs->FSelectStr));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    FTabs->LoadFromSQL(q);
}

// With FullCopy the copy goes ahead even on a network read-only note and takes over the selected
// page as well. The source is cast to non-const because its GetSubjectHTML cannot be called on a
// const note.
void TNote::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    auto& note = const_cast<TNote&>(static_cast<const TNote&>(Item));
    if (FidTree != note.FidTree) {
        // Set directly and not through SetidTree, so the access is not looked up from the tree
        // here; the list still has to hear of the change.
        FidTree = note.FidTree;
        GetList().NoteTreeChanged();
    }
    FSubject = note.FSubject;
    FSubjectHTML = note.GetSubjectHTML();
    FSubjectHTMLLinksLoaded = true;
    SetExpanded(note.FExpanded);
    SetIconIndex(note.FIconIndex);
    SetFavorite(note.FFavorite);
    SetLastViewed(note.FLastViewed);
    FReminder->Assign(*note.FReminder, FullCopy);
    if (FullCopy) SetSelectedTab(note.FSelectedTab);
    FTabs->Clear();
    // Maps the source pages' content ids to those of the copies. If page 12 is copied to a page
    // with id 57, the entry is "cid:12" to "cid:57".
    QHash<QString, QString> cids;
    for (qsizetype i = 0; i < note.FTabs->Count(); ++i) {
        TNoteTab* page = FTabs->AddNew();
        page->Assign(*note.FTabs->Get(i), FullCopy);
        cids.insert(QStringLiteral("cid:") + QString::number(note.FTabs->Get(i)->idItem()),
                    QStringLiteral("cid:") + QString::number(page->idItem()));
    }
    TVexaItem::Assign(Item, FullCopy);
    // Runs after the base Assign and after the pages are copied, as it needs both the attachments
    // and the finished map. A CID that names none of the source's pages stays as it is.
    if (FAttachments && !FullCopy) {
        for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
            TAttachment* att = FAttachments->Get(i);
            if (const auto it = cids.constFind(att->CID); it != cids.constEnd()) att->CID = it.value();
        }
    }
}

// Columns are read by position, so the order of the list's load fields must match these indexes;
// AppendFromSQL depends on index 11 too. Fields are set directly, not by the setters, so that
// loading raises no change event and no stamp.
void TNote::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FidParent = Query.Fields(1).AsInt64();
    FidTree = Query.Fields(2).AsInteger();
    GetList().NoteTreeChanged();
    FCreated = Query.Fields(3).AsDateTime();
    FLastChanged = Query.Fields(4).AsDateTime();
    FSubjectHTML = Query.Fields(5).AsUTF8String();
    FSubject = TagTextToPlain(FSubjectHTML);
    // StoreToSQL writes the title with its links encoded, so a title fresh from the database is
    // marked as not having its links loaded, while one set by a caller is marked as having them.
    FSubjectHTMLLinksLoaded = false;
    FExpanded = Query.Fields(6).AsInteger() == 1;
    FIconIndex = Query.Fields(7).AsInteger();
    FSelectedTab = Query.Fields(8).AsInt64();
    FIndex = Query.Fields(9).AsInteger();
    FidEditor = Query.Fields(10).AsInteger();
    FReadAccess = quint64(Query.Fields(11).AsInt64());
    FWriteAccess = quint64(Query.Fields(12).AsInt64());
    FTags = Query.Fields(13).AsUTF8String();
    FFavorite = Query.Fields(14).AsInteger() == 1;
    FLastViewed = Query.Fields(15).AsDateTime();
    FReminder->LoadFromSQL(Query);
    LoadDone();
}

// Serves both the insert and the update in Store: the two statements number their parameters
// alike, with the note's id last because the update needs it in its where clause. Any change of
// order must be made in all three places.
void TNote::StoreToSQL(TSQL& Statement) {
    Statement.Params()[0].SetAsInt64(FidParent);
    Statement.Params()[1].SetAsInteger(FidTree);
    Statement.Params()[2].SetAsDateTime(FCreated);
    Statement.Params()[3].SetAsDateTime(FLastChanged);
    Statement.Params()[4].SetAsUTF8String(EncodeLinks(GetSubjectHTML()));
    Statement.Params()[5].SetAsInteger(FIconIndex);
    // The access masks are unsigned 64-bit values; the cast keeps their bits, and LoadFromSQL
    // casts them back.
    Statement.Params()[6].SetAsInt64(qint64(FReadAccess));
    Statement.Params()[7].SetAsInt64(qint64(FWriteAccess));
    Statement.Params()[8].SetAsUTF8String(FTags);
    Statement.Params()[9].SetAsInt64(FidItem);
}

void TNote::Store(bool InTransaction) {
    if (!FModified && !FUserDataModified) return;
    // A title too long for its column is refused before anything is written.
    if (FModified) CheckColumnText(GetSubjectHTML(), NoteTitleChars);
    // A new note goes into the list's default tree, which may be made now.
    if (FidTree == 0) SetidTree(GetList().GetDefaultidTree());
    // The steps split the note over two views, NoteEditView for the shared columns and
    // NoteUserDataView for the rest, and StoreItem runs them. The pages are not among them:
    // TNoteList::Store writes those after each note.
    TStoreSteps steps;
    steps.InsertSQL = QStringLiteral(
        "insert into NoteEditView (idParent,idNoteTree,Created,LastChanged,Title,IconIndex,ReadAccess,WriteAccess,"
        "Tags,idNote) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)");
    steps.UpdateSQL = QStringLiteral(
        "update NoteEditView set idParent=:P0,idNoteTree=:P1,Created=:P2,LastChanged=:P3,Title=:P4,IconIndex=:P5,"
        "ReadAccess=:P6,WriteAccess=:P7,Tags=:P8 where idNote=:P9");
    steps.BindShared = [this](TSQL& sql, bool) { StoreToSQL(sql); };
    steps.UserUpdateSQL = QStringLiteral(
        "update NoteUserDataView set Expanded=:P0,SelectedTab=:P1,NoteIndex=:P2,Favorite=:P3,LastViewed=:P4 "
        "where idNote=:P5");
    steps.UserInsertSQL = QStringLiteral(
        "insert into NoteUserDataView (Expanded,SelectedTab,NoteIndex,Favorite,LastViewed,idNote) "
        "values(:P0,:P1,:P2,:P3,:P4,:P5)");
    // Update and insert of the user data again share one parameter order, with the id as P5.
    steps.BindUser = [this](TSQL& sql, bool) {
        sql.Params()[0].SetAsInteger(FExpanded ? 1 : 0);
        sql.Params()[1].SetAsInt64(FSelectedTab);
        sql.Params()[2].SetAsInteger(FIndex);
        sql.Params()[3].SetAsInteger(FFavorite ? 1 : 0);
        sql.Params()[4].SetAsDateTime(FLastViewed);
        sql.Params()[5].SetAsInt64(FidItem);
    };
    steps.Extras = [this](bool) {
        FReminder->Store(true);
        // The owner is set again: a pasted note was re-keyed after reading.
        if (FAttachments) GetAttachments().Store(true);
    };
    StoreItem(InTransaction, steps);
}

void TNote::StoreToStream(TMemoryStream& Stream) {
    // Page CIDs travel as page positions: the pages get new identifiers
    // when read. The note's own attachments keep theirs.
    std::vector<std::pair<TAttachment*, QString>> kept;
    // The CIDs of the live attachments are changed for the time of the base write only, and kept
    // remembers the old values. With pages 40 and 41, "cid:41" is written as "1"; a CID of a page
    // the note does not have is written empty.
    if (FAttachments) {
        QHash<QString, int> positions;
        for (qsizetype i = 0; i < FTabs->Count(); ++i)
            positions.insert(QStringLiteral("cid:") + QString::number(FTabs->Get(i)->idItem()), int(i));
        for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
            TAttachment* att = FAttachments->Get(i);
            if (!att->CID.startsWith(QLatin1String("cid:"))) continue;
            kept.emplace_back(att, att->CID);
            const auto it = positions.constFind(att->CID);
            att->CID = it == positions.constEnd() ? QString() : QString::number(it.value());
        }
    }
    try {
        TVexaItem::StoreToStream(Stream);
    } catch (...) {
        // The note must come out unchanged from a failed write too, so the CIDs are put back
        // before the exception goes on.
        for (auto& [att, cid] : kept) att->CID = cid;
        throw;
    }
    for (auto& [att, cid] : kept) att->CID = cid;
    // From here on the order of writes is the stream's format, and LoadFromStream must read in the
    // same order.
    NoteWriteByte(Stream, FExpanded);
    Stream.WriteInt32(FIconIndex);
    FReminder->StoreToStream(Stream);
    Stream.WriteInt32(qint32(FTabs->Count()));
    // The selected page is written by its position, because its id will not survive reading; -1
    // means that FSelectedTab matches none of the pages.
    qint32 selected = -1;
    for (qsizetype i = 0; i < FTabs->Count(); ++i) {
        FTabs->Get(i)->StoreToStream(Stream);
        if (FTabs->Get(i)->idItem() == FSelectedTab) selected = qint32(i);
    }
    Stream.WriteInt32(selected);
    NoteWriteByte(Stream, FFavorite);
    Stream.WriteDouble(FLastViewed.Value());
}

void TNote::LoadFromStream(TMemoryStream& Stream) {
    // Everything is read before anything changes.
    const TBaseRecord base = ReadBaseRecord(Stream);
    const bool expanded = NoteReadByte(Stream);
    const qint32 icon = Stream.ReadInt32();
    // Read into a temporary reminder, so that a stream that breaks off later leaves the note's own
    // untouched.
    TReminder reminder(this);
    reminder.LoadFromStream(Stream);
    const std::vector<TNoteTab::TRecord> pages = TNoteTabList::ReadRecords(Stream);
    const qint32 selected = Stream.ReadInt32();
    const bool favorite = NoteReadByte(Stream);
    const double lastViewed = Stream.ReadDouble();

    ApplyBaseRecord(base);
    FSubjectHTMLLinksLoaded = true;
    FExpanded = expanded;
    FIconIndex = icon;
    FReminder->Assign(reminder, true);
    FTabs->ApplyRecords(pages);
    FFavorite = favorite;
    FLastViewed = TDateTime(lastViewed);
    FUserDataModified = true;
    FModified = true;
    // Only possible after ApplyRecords, which makes the pages whose new ids are needed here. A
    // position of -1 or beyond the last page leaves the selection alone.
    if (selected >= 0 && selected < FTabs->Count()) FSelectedTab = FTabs->Get(selected)->idItem();
    if (FAttachments) {
        for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
            TAttachment* att = FAttachments->Get(i);
            // Undoes the change made in StoreToStream: "1" becomes "cid:" and the id of the second
            // page. Text that is no number, or a position without a page, gives an empty CID.
            if (att->CID.isEmpty() || att->CID.startsWith(QLatin1String("cid:"))) continue;
            bool ok = false;
            const int at = att->CID.toInt(&ok);
            att->CID = ok && at >= 0 && at < FTabs->Count()
                           ? QStringLiteral("cid:") + QString::number(FTabs->Get(at)->idItem())
                           : QString();
        }
    }
}

// --- TNoteList --------------------------------------------------------------------------

TNoteList::TNoteList(TDB& DB, bool Deleted) : TVexaItemList(DB, itNote) {
    // Fixed for the list's lifetime: the loading queries below that use this condition see either
    // trashed notes (Status 1) or the others, never both.
    FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TNoteList::~TNoteList() {
    // The notes have to go while this is still a TNoteList, since they cast their list to that
    // type and Notify counts in FTreeChanges. In the base destructor it would be too late for
    // both.
    Clear();
}

void TNoteList::Clear() {
    TVexaItemList::Clear();
    ++FTreeChanges;
}

void TNoteList::Notify(TVexaItem* Item, TListAction Action) {
    TVexaItemList::Notify(Item, Action);
    ++FTreeChanges;
}

void TNoteList::SetDefaultidAccount(qint32 Value) {
    if (Value == FDefaultidAccount) return;
    FDefaultidAccount = Value;
    // The default tree belongs to the account, so it is forgotten with its access, and
    // GetDefaultidTree finds the new one when it is next asked.
    FDefaultidTree = 0;
    FDefaultTreeAccess = 0;
}

qint32 TNoteList::GetDefaultidTree() {
    if (FDefaultidTree == 0)
        SetDefaultidTree(GetWritableNoteTree(*FDB, FDefaultidAccount, FDB->InTransaction(1), true));
    return FDefaultidTree;
}

// Id and access change together, because TreeAccess answers for the default tree from
// FDefaultTreeAccess without a query.
void TNoteList::SetDefaultidTree(qint32 Value) {
    if (Value == FDefaultidTree) return;
    FDefaultidTree = Value;
    FDefaultTreeAccess = quint64(
        FDB->ReadFieldAsInt64(QStringLiteral("select ReadAccess from NoteTreeEditView where idNoteTree=:P0"), Value));
}

// Two one-entry caches, the default tree and the tree asked for last, spare a query per note when
// many notes share a tree. With none of them the default, the trees 5, 5, 7, 5 cost three queries.
// Tree 0 is read anew each time.
quint64 TNoteList::TreeAccess(qint32 idTree) {
    if (idTree != 0 && idTree == FDefaultidTree) return FDefaultTreeAccess;
    if (idTree != FLastidTree || FLastidTree == 0) {
        FLastidTree = idTree;
        FLastTreeAccess = quint64(FDB->ReadFieldAsInt64(
            QStringLiteral("select ReadAccess from NoteTreeEditView where idNoteTree=:P0"), idTree));
    }
    return FLastTreeAccess;
}

TNote* TNoteList::AddNew() {
    TNote* note = static_cast<TNote*>(Add(std::make_unique<TNote>(*this)));
    // Takes the field and not GetDefaultidTree, which might create a tree. The note can thus have
    // tree 0 until Store gives it one.
    note->SetidTree(FDefaultidTree);
    return note;
}

std::unique_ptr<TNote> TNoteList::NewForLoading() {
    return std::make_unique<TNote>(*this, TVexaItem::TForLoading{});
}

// Finds only pages already loaded; null when none of the notes holds the id.
TNoteTab* TNoteList::FindTab(qint64 idTab) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (TVexaItem* page = Get(i)->Tabs().FindItem(idTab)) return static_cast<TNoteTab*>(page);
    return nullptr;
}

void TNoteList::AppendFromSQL(TSQL& Query) {
    while (!Query.Eof()) {
        // Column 11 is the read access. Rows where it is 0 are skipped unless the list is set to
        // load private notes.
        if (FLoadPrivate || Query.Fields(11).AsInt64() != 0) {
            std::unique_ptr<TNote> note = NewForLoading();
            // The note joins the list before its row is read, so whatever Add does sees none of
            // the row's values yet.
            TNote* added = static_cast<TNote*>(Add(std::move(note)));
            added->LoadFromSQL(Query);
        }
        Query.Next();
    }
    Query.Close();
}

void TNoteList::LoadFromSQL(TSQL& Query) {
    Clear();
    AppendFromSQL(Query);
}

// Appends to the list, unlike the LoadFromSQL used by LoadAccount and LoadTree, which clears it
// first. NoteFullTextReader relies on this to gather a chain of parents. An id without a row of
// the list's Status adds nothing.
void TNoteList::Load(const QString& IDs) {
    const QList<qint64> ids = ParseItemIDs(IDs);
    if (ids.isEmpty()) return;
    const QString sql = QStringLiteral("select %1 from %2 where %3 and idNote=:P0").arg(FLoadFields, FLoadTable, FSelectStr);
    for (const qint64 id : ids) {
        TSQL& q = *FDB->PrepareReadSQL(sql);
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        AppendFromSQL(q);
    }
}

void TNoteList::LoadAccount(qint32 idAccount) {
    // Comes first so that notes added later get a default tree of this account.
    SetDefaultidAccount(idAccount);
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3 and idNoteTree in(select idNoteTree from NoteTreeEditView where "
                       "idAccount=:P0)")
            .arg(FLoadFields, FLoadTable, FSelectStr));
    q.Params()[0].SetAsInteger(idAccount);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TNoteList::LoadTree(qint32 idTree) {
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3 and idNoteTree=:P0").arg(FLoadFields, FLoadTable, FSelectStr));
    q.Params()[0].SetAsInteger(idTree);
    q.ExecQuery();
    LoadFromSQL(q);
}

namespace {
// Lists of up to this many notes ask for each note's pages by its id.
constexpr qsizetype NoteTabLookupNotes = 16;
// Notes whose pages one range query reads in a larger list.
constexpr size_t NoteTabRangeNotes = 1000;
} // namespace

void TNoteList::LoadTabs(bool LoadFormatedText, qint32 MaxSize) {
    if (IsEmpty()) return;
    // The first note's page selection is used for the whole list, so the notes' pages are expected
    // to share it.
    QString selection = Get(0)->Tabs().FSelectStr;
    // Pages without formatted text count as length 0 and pass the limit; a MaxSize of 0 or less
    // means no limit.
    if (MaxSize > 0)
        selection += QStringLiteral(" and coalesce(char_length(FormatedText),0)<=") + QString::number(MaxSize);
    // A multi-hash, as the same id may stand in the list more than once: each such note gets its
    // own copy of the pages, while ids holds the id once so that it is queried once.
    QMultiHash<qint64, TNote*> byId;
    byId.reserve(Count());
    std::vector<qint64> ids;
    ids.reserve(size_t(Count()));
    for (qsizetype i = 0; i < Count(); ++i) {
        TNote* note = Get(i);
        note->Tabs().Clear();
        if (!byId.contains(note->idItem())) ids.push_back(note->idItem());
        byId.insert(note->idItem(), note);
    }
    // A large list reads the pages of a range of note ids per query and
    // keeps those of its own notes, rather than one query per note: the
    // engine looks up an "in" list on these views by reading every page.
    // The sorted ranges do not overlap, so no page is read twice.
    const bool few = Count() <= NoteTabLookupNotes;
    if (!few) std::sort(ids.begin(), ids.end());
    // The page fields come first, as the pages read them; the note's id
    // after them. The pages are put in order here: an engine sort of a
    // thousand notes' pages moves every row's full text columns.
    const QString sql =
        QStringLiteral("select %1,idNote from NoteTabFullView where %2 and %3")
            .arg(TNoteTabList::LoadFieldsFor(LoadFormatedText),
                 few ? QStringLiteral("idNote=:P0") : QStringLiteral("idNote between :P0 and :P1"), selection);
    const size_t step = few ? 1 : NoteTabRangeNotes;
    QSet<const TNoteTab*> unplacedPages; // without a TabIndex: first, as the engine orders them
    for (size_t from = 0; from < ids.size(); from += step) {
        TSQL& q = *FDB->PrepareReadSQL(sql);
        q.Params()[0].SetAsInt64(ids[from]);
        // The last range may be shorter than the step: with 2500 ids the ranges end at positions
        // 999, 1999 and 2499.
        if (!few) q.Params()[1].SetAsInt64(ids[std::min(ids.size(), from + step) - 1]);
        try {
            q.ExecQuery();
            // The note's id was put after the page fields in the select, so it is the last field
            // whichever page fields were asked for.
            const int idNoteField = q.FieldCount() - 1;
            for (; !q.Eof(); q.Next()) {
                const bool unplaced = q.Fields(7).IsNull();
                // A range also brings pages of notes that are not in the list; for these
                // equal_range is empty and the row is passed over.
                for (auto [it, end] = byId.equal_range(q.Fields(idNoteField).AsInt64()); it != end; ++it) {
                    TNoteTabList& tabs = it.value()->Tabs();
                    const qsizetype before = tabs.Count();
                    tabs.LoadRow(q);
                    // LoadRow need not add a page. Only when the count grew is there a new one, at
                    // the old count's position.
                    if (unplaced && tabs.Count() > before) unplacedPages.insert(tabs.Get(before));
                }
            }
            q.Close();
        } catch (...) {
            q.Close();
            throw;
        }
    }
    const auto before = [&](const TNoteTab* A, const TNoteTab* B) {
        const bool a = unplacedPages.contains(A), b = unplacedPages.contains(B);
        // Pages without a place come before all others and are equal among themselves; the rest go
        // by Index. The comparison is strict, so equal pages are never exchanged.
        return a != b ? a : !a && A->Index() < B->Index();
    };
    // An insertion sort that keeps the read order of equal places; the
    // pages mostly come in order already.
    for (qsizetype i = 0; i < Count(); ++i) {
        TNoteTabList& tabs = Get(i)->Tabs();
        for (qsizetype k = 1; k < tabs.Count(); ++k)
            for (qsizetype j = k; j > 0 && before(tabs.Get(j), tabs.Get(j - 1)); --j) tabs.Exchange(j, j - 1);
    }
}

void TNoteList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    SetStatusText(GetLangStr(1001));
    // Reorders the list itself, so positions a caller noted before Store may no longer fit.
    SortByLevel(false);
    NoteInOwnTransaction(*FDB, InTransaction, [&] {
        for (qsizetype i = 0; i < Count(); ++i) {
            // The note's row is written before its pages. In a transaction of the list's own, a
            // failure at any note undoes those before it as well.
            Get(i)->Store(true);
            Get(i)->Tabs().Store(true);
            SetStatusPos(int(i), int(Count() - 1));
        }
    });
}

void TNoteList::LoadFromStream(TMemoryStream& Stream) {
    // A trial read first: a damaged stream leaves the list as it was.
    const qint64 start = Stream.Position();
    auto readAll = [&Stream](TNoteList& Into) {
        const qint32 count = Stream.ReadInt32();
        // A note is taken to need at least 40 bytes, so a count of 100 requires 4000 remaining.
        // The product is 64-bit because a count of 100000000 gives 4000000000, too large for 32
        // bits.
        if (count < 0 || qint64(count) * 40 > Stream.Remaining()) RaiseStreamReadError();
        for (qint32 i = 0; i < count; ++i) Into.AddNew()->LoadFromStream(Stream);
    };
    {
        TNoteList trial(*FDB);
        // Set in the field, without the access query SetDefaultidTree would run, as the trial list
        // is thrown away after the read.
        trial.FDefaultidTree = FDefaultidTree;
        readAll(trial);
    }
    Stream.SetPosition(start);
    Clear();
    readAll(*this);
    for (qsizetype i = 0; i < Count(); ++i) {
        TNote* note = Get(i);
        // The copied note still exists, or the id is not a note's (data of
        // another kind): the paste is a new note.
        if (!note->GetIsStored() && ItemTypeOfID(note->idItem()) == itNote) continue;
        const qint64 old = note->idItem();
        const qint64 id = NewItemID(itNote);
        // Children in the list are pointed to the new id while the old one is still known, whether
        // they come before or after their parent. If note 10 becomes 90, a pasted child with
        // parent 10 gets parent 90.
        for (qsizetype j = 0; j < Count(); ++j)
            if (Get(j)->FidParent == old) Get(j)->FidParent = id;
        note->SetidItem(id);
        // The reminder and the links need new ids as well, or the pasted note would share them
        // with the one it was copied from.
        note->FReminder->SetidReminder(NewRandomID());
        if (note->HasNonTextLinks()) {
            TLinkList& links = note->GetNonTextLinks();
            for (qsizetype k = 0; k < links.Count(); ++k) links.Get(k)->idLink = NewRandomID();
        }
    }
    // A pass of its own, because a parent can be looked up by id only when all notes have their
    // final ids. A note whose parent was not pasted with it moves to the top level, and FParent is
    // cleared since it may date from before the change.
    for (qsizetype i = 0; i < Count(); ++i) {
        TNote* note = Get(i);
        if (note->FidParent > 0 && IndexOfItem(note->FidParent) < 0) note->FidParent = 0;
        note->FParent = nullptr;
    }
}

void TNoteList::LoadHistory(qint32 idHistory) {
    TVexaItemList::LoadHistory(idHistory);
    // Only the first note gets its pages from the history.
    if (!IsEmpty()) Get(0)->Tabs().LoadHistory(idHistory);
}

// --- Free routines ------------------------------------------------------------------------

void DeleteNotes(TDB& DB, const QString& IDs, bool ToTrash) {
    if (IDs.isEmpty()) return;
    TNoteList notes(DB);
    notes.LoadAll();
    notes.DeleteItems(IDs, ToTrash, false);
}

void RestoreNotes(TDB& DB, const QString& IDs, qint32 idTree) {
    if (IDs.isEmpty()) return;
    // The tree is settled before the transaction opens, since GetWritableNoteTree may have to
    // create one.
    if (idTree == 0) idTree = GetWritableNoteTree(DB, 0, false, true);
    NoteInOwnTransaction(DB, false, [&] {
        // Must come first: the statements after it select by Status=0, which the restored notes
        // have only from here on.
        DB.ExecSQLBatch(1, QStringLiteral("update NoteEditView set Status=0,Deleted=null where idNote=:P0"), IDs, true);
        // The note's trigger brings its pages back stamped with the time.
        DB.ExecSQLBatch(1,
                        QStringLiteral("update NoteTabEditView set Deleted=null where idNote=:P0 and Status=0 and "
                                       "Deleted is not null"),
                        IDs, true);
        // Only notes whose own tree is gone move to idTree, among them those that
        // DeleteNoteTreeRow left with tree 0; the others return to where they were.
        TSQL& tree = *DB.PrepareWriteSQL(
            1, QStringLiteral("update NoteEditView set idNoteTree=:P0 where Status=0 and idNoteTree not in(select "
                              "idNoteTree from NoteTreeEditView)"));
        tree.Params()[0].SetAsInteger(idTree);
        tree.ExecQuery();
        // Restoring note 8 while its parent 7 stays in the trash sets the parent of 8 to 0. If
        // both are restored, both already have Status 0 here and the link stays.
        DB.ExecWriteSQL(1,
                        QStringLiteral("update NoteEditView set idParent=0 where idParent<>0 and Status=0 and "
                                       "idParent not in(select idNote from NoteEditView where Status=0)"),
                        true);
    });
}

void DeleteNoteTreeRow(TDB& DB, qint32 idNoteTree) {
    TWriteTransaction tr(DB);
    // The notes are detached before their tree's row goes and are not deleted with it. One
    // transaction covers both, so no note is left pointing to a missing tree.
    DB.ExecWriteSQL(1, QStringLiteral("update NoteEditView set idNoteTree=0 where idNoteTree=:P0"), idNoteTree, true);
    DB.ExecWriteSQL(1, QStringLiteral("delete from NoteTreeEditView where idNoteTree=:P0"), idNoteTree, true);
    tr.Commit();
}

void TrashNoteRow(TDB& DB, qint64 idNote, const QString& Path) {
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(
        1, QStringLiteral("update NoteEditView set Status=1,Deleted=current_timestamp,Path=:P0 where idNote=:P1"));
    // The path is stored with the row as text, so it does not depend on the parents still being
    // there.
    sql.Params()[0].SetAsString(Path);
    sql.Params()[1].SetAsInt64(idNote);
    sql.ExecQuery();
    tr.Commit();
}

void SetNotesSticky(TDB& DB, const QString& IDs, bool Sticky) {
    const QList<qint64> ids = ParseItemIDs(IDs);
    if (ids.isEmpty()) return;
    const int value = Sticky ? 0 : -1;
    NoteInOwnTransaction(DB, false, [&] {
        for (const qint64 id : ids) {
            TSQL& update =
                *DB.PrepareWriteSQL(1, QStringLiteral("update NoteUserDataView set Sticky=:P0 where idNote=:P1"));
            update.Params()[0].SetAsInteger(value);
            update.Params()[1].SetAsInt64(id);
            update.ExecQuery();
            // A note may have no user-data row yet; then the update touches no row and the insert
            // makes one.
            if (update.RowsAffected() > 0) continue;
            TSQL& insert =
                *DB.PrepareWriteSQL(1, QStringLiteral("insert into NoteUserDataView (Sticky,idNote) values(:P0,:P1)"));
            insert.Params()[0].SetAsInteger(value);
            insert.Params()[1].SetAsInt64(id);
            insert.ExecQuery();
        }
    });
}

// --- Seams --------------------------------------------------------------------------------

namespace {

QString NoteFullTextReader(TDB& DB, qint64 ID, qint64 SubID, bool Deleted) {
    TNoteList notes(DB, Deleted);
    notes.Load(QString::number(ID));
    // The parent chain makes the note's path.
    for (qsizetype at = 0; at < notes.Count() && at < NoteMaxParentChain; ++at) {
        const qint64 parent = notes.Get(at)->idParent();
        // Each parent is appended behind its child, so the note asked for stays at position 0 and
        // the loop climbs one level per turn. It ends at a top-level note, at a parent already in
        // the list (a loop in the data), or when a parent yields no row.
        if (parent <= 0 || notes.IndexOfItem(parent) >= 0) break;
        notes.Load(QString::number(parent));
    }
    if (notes.IsEmpty()) return QString();
    TNote* note = notes.Get(0);
    note->LoadTabs(false);
    // A page id gives that page's text alone; 0 or an id the note does not have gives the whole
    // note.
    if (TVexaItem* page = note->Tabs().FindItem(SubID); page && SubID != 0) return page->GetFullText();
    return note->GetFullText();
}

void NoteAnchorRenameNotes(TDB& DB, const std::vector<qint64>& IDs, const QString& AnchorLink,
                           const QString& OrigName, const QString& NewName) {
    TNoteList notes(DB);
    QStringList ids;
    for (const qint64 id : IDs) ids << QString::number(id);
    notes.Load(ids.join(u','));
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        QString html = note->TitleHTML();
        // Only titles that were really rewritten are set and stored, each note in its own Store.
        if (RewriteAnchorLinksHTML(html, AnchorLink, OrigName, NewName)) {
            note->SetTitleHTML(html);
            note->Store(false);
        }
    }
}

void NoteAnchorRenamePages(TDB& DB, const std::vector<qint64>& IDs, const QString& AnchorLink,
                           const QString& OrigName, const QString& NewName) {
    // A set, so that a note with several of the pages is loaded and stored once.
    std::set<qint64> noteIDs;
    for (const qint64 page : IDs) {
        const qint64 note =
            DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), page);
        if (note > 0) noteIDs.insert(note);
    }
    if (noteIDs.empty()) return;
    QStringList ids;
    for (const qint64 id : noteIDs) ids << QString::number(id);
    TNoteList notes(DB);
    notes.Load(ids.join(u','));
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        // The formatted text is needed, since the links are rewritten in the pages' RTF.
        note->LoadTabs(true);
        bool any = false;
        for (qsizetype k = 0; k < note->Tabs().Count(); ++k) {
            TNoteTab* page = note->Tabs().Get(k);
            if (std::find(IDs.begin(), IDs.end(), page->idItem()) == IDs.end()) continue;
            QByteArray rtf = page->FormatedText().Data();
            const bool changed = RewriteAnchorLinksRTF(rtf, AnchorLink, OrigName, NewName);
            if (changed) {
                page->FormatedText().Clear();
                page->FormatedText().Write(rtf.constData(), rtf.size());
                // Back to the start, so that the next reader of the stream gets the whole text and
                // not its end.
                page->FormatedText().SetPosition(0);
                any = true;
            }
            // Sets the flag either way, so that of the pages in IDs only the rewritten ones are
            // marked for Store.
            page->SetModified(changed);
        }
        if (any) note->Tabs().Store(false);
    }
}

} // namespace

void InstallNoteServices() {
    RegisterItemFullTextReader(itNote, NoteFullTextReader);
    RegisterAnchorRenameHandler(itNote, &NoteAnchorRenameNotes);
    RegisterAnchorRenameHandler(itNoteTab, &NoteAnchorRenamePages);
    // The tree order of notes compares their note trees first.
    SetTreeItemNoteTreeReader([](TVexaItem& Item) -> qint64 {
        // The reader is handed items of any kind; those that are not notes report tree 0.
        const auto* note = dynamic_cast<const TNote*>(&Item);
        return note ? note->idTree() : 0;
    });
}
