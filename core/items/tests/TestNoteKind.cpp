/*
 * Implements a small note kind on top of the item base, with its list. Loading runs through the
 * list, which builds a note for each row, lets it read the columns by position and keeps those the
 * user may see. Storing goes the other way: the note fills a set of SQL texts and binding
 * functions and hands them to StoreItem, which is given the shared row, the user's own row and an
 * extra step. Column and parameter positions must therefore match the statements exactly.
 */
#include "core/items/tests/TestNoteKind.h"

#include "core/db/DB.h"
#include "core/items/MemoryStream.h"

TTestNote::TTestNote(TTestNoteList& List) : TVexaItem(List, itNote), FidNoteTree(List.FDefaultTree) {}

// Used for rows being read: the tree isn't taken from the list here, as LoadFromSQL sets it.
TTestNote::TTestNote(TTestNoteList& List, TForLoading Loading) : TVexaItem(List, Loading) {}

void TTestNote::SetTitle(const QString& Value) {
    // An equal title returns before the stamp, so setting the same text again does not mark the
    // note as changed.
    if (GetNetworkReadOnly() || Value == FSubject) return;
    DoBeforeChange();
    FSubject = Value;
    Stamp();
}

void TTestNote::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    FExpanded = Value;
    // Expanded belongs to the user's own row, so only that flag is set and the shared row gets no
    // new stamp.
    FUserDataModified = true;
}

// Positions follow the columns of the list's select; 7 and 8 are not used here. The access masks
// are read as signed 64-bit numbers and cast, so -1 becomes a mask with every bit set.
void TTestNote::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FidParent = Query.Fields(1).AsInt64();
    FidNoteTree = Query.Fields(2).AsInteger();
    FCreated = Query.Fields(3).AsDateTime();
    FLastChanged = Query.Fields(4).AsDateTime();
    FSubject = Query.Fields(5).AsUTF8String();
    FExpanded = Query.Fields(6).AsInteger() != 0;
    FIndex = Query.Fields(9).AsInteger();
    FidEditor = Query.Fields(10).AsInteger();
    FReadAccess = quint64(Query.Fields(11).AsInt64());
    FWriteAccess = quint64(Query.Fields(12).AsInt64());
    FTags = Query.Fields(13).AsUTF8String();
    LoadDone();
}

void TTestNote::Store(bool InTransaction) {
    TStoreSteps steps;
    steps.InsertSQL = QStringLiteral(
        "insert into NoteEditView (idNote,idParent,idNoteTree,Created,LastChanged,Title,ReadAccess,WriteAccess,"
        "Tags,Status) values (:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,0)");
    // Parameters are bound by position: the update names the id last.
    steps.UpdateSQL = QStringLiteral(
        "update NoteEditView set idParent=:P0,idNoteTree=:P1,Created=:P2,LastChanged=:P3,Title=:P4,"
        "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7 where idNote=:P8");
    // One function binds both statements, and the running index absorbs the difference. An insert
    // has the id at 0 and the tags at 8; an update has the parent at 0, the tags at 7 and the id
    // at 8.
    steps.BindShared = [this](TSQL& sql, bool New) {
        int p = 0;
        if (New) sql.Params()[p++].SetAsInt64(FidItem);
        sql.Params()[p++].SetAsInt64(FidParent);
        sql.Params()[p++].SetAsInteger(FidNoteTree);
        sql.Params()[p++].SetAsDateTime(FCreated);
        sql.Params()[p++].SetAsDateTime(FLastChanged);
        sql.Params()[p++].SetAsUTF8String(FSubject);
        sql.Params()[p++].SetAsInt64(qint64(FReadAccess));
        sql.Params()[p++].SetAsInt64(qint64(FWriteAccess));
        sql.Params()[p++].SetAsUTF8String(FTags);
        if (!New) sql.Params()[p].SetAsInt64(FidItem);
    };
    steps.UserUpdateSQL =
        QStringLiteral("update NoteUserDataView set NoteIndex=:P0,Expanded=:P1 where idNote=:P2");
    steps.UserInsertSQL =
        QStringLiteral("insert into NoteUserDataView (NoteIndex,Expanded,idNote) values (:P0,:P1,:P2)");
    // Both user statements name index, expanded and id in the same order, so fixed positions serve
    // for insert and update alike.
    steps.BindUser = [this](TSQL& sql, bool) {
        sql.Params()[0].SetAsInteger(FIndex);
        sql.Params()[1].SetAsInteger(FExpanded ? 1 : 0);
        sql.Params()[2].SetAsInt64(FidItem);
    };
    steps.Extras = [this](bool) { ++ExtrasRun; };
    StoreItem(InTransaction, steps);
}

void TTestNote::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    TVexaItem::Assign(Item, FullCopy);
    // The cast is unchecked: the caller must pass another TTestNote.
    const auto& note = static_cast<const TTestNote&>(Item);
    FSubject = note.FSubject;
    FidNoteTree = note.FidNoteTree;
}

void TTestNote::StoreToStream(TMemoryStream& Stream) {
    TVexaItem::StoreToStream(Stream);
    Stream.WriteInt32(FidNoteTree);
}

void TTestNote::LoadFromStream(TMemoryStream& Stream) {
    // Everything is read before anything is applied, so a read that throws on a short stream
    // leaves the note as it was. The order must match StoreToStream: base record, then tree.
    const TBaseRecord base = ReadBaseRecord(Stream);
    const qint32 tree = Stream.ReadInt32();
    ApplyBaseRecord(base);
    FidNoteTree = tree;
}

TTestNoteList::TTestNoteList(TDB& DB, bool Trash) : TVexaItemList(DB, itNote) {
    FSelectStr = Trash ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TTestNote* TTestNoteList::New() {
    return static_cast<TTestNote*>(Add(std::make_unique<TTestNote>(*this)));
}

void TTestNoteList::LoadFromSQL(TSQL& Query) {
    while (!Query.Eof()) {
        auto note = std::make_unique<TTestNote>(*this, TVexaItem::TForLoading{});
        note->LoadFromSQL(Query);
        // The row is read first because access is judged on the loaded note. One without access is
        // freed with its pointer unless private notes are wanted.
        if (FLoadPrivate || note->Access() != 0) Add(std::move(note));
        Query.Next();
    }
    Query.Close();
}
