/*
 * Keeps the note icons of a database as an owned list in memory and moves them between the
 * NoteIcons table, that list and an image list for display. Setters mark an icon as modified, and
 * storing writes just the modified ones, provided the database lets icons be edited. LoadAll fills
 * the list, and StoreToImageList then gives icons the image positions that GetImageListIndex and
 * FindByImageListIndex work with, so it has to run again after icons or pictures change.
 */
#include "core/items/NoteIcon.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/ItemID.h"

#include <algorithm>

namespace {

// An icon row or file whose bytes do not decode is an icon without picture.
void NoteIconSetPicture(TPicture& Picture, const QByteArray& Data) {
    try {
        if (Data.isEmpty())
            Picture.Clear();
        else
            Picture.LoadFromData(Data);
    } catch (const EPictureError&) {
        // Drops whatever was there before, so a failed decode doesn't leave the previous picture
        // showing. Other exception types still reach the caller.
        Picture.Clear();
    }
}

} // namespace

// --- TNoteIcon --------------------------------------------------------------------------

TNoteIcon::TNoteIcon(TNoteIconList& List) : FList(&List) {
    // The 100 matches the split in StoreToImageList, where an id below 100 is itself the image
    // position.
    idNoteIcon = RandomIDFrom(100);
    LastChanged = TDateTime::Now();
}

const TPicture& TNoteIcon::Icon() {
    if (!FIcon) FIcon = std::make_unique<TPicture>();
    return *FIcon;
}

void TNoteIcon::SetIconData(const QByteArray& Data) {
    if (!FIcon) FIcon = std::make_unique<TPicture>();
    NoteIconSetPicture(*FIcon, Data);
    LastChanged = TDateTime::Now();
    Modified = true;
}

// Marks the icon for storing but leaves LastChanged alone: use is not a change of the icon, and
// LoadAll orders by LastChanged.
void TNoteIcon::SetLastUsed(TDateTime Value) {
    if (Value.Value() == FLastUsed.Value()) return;
    FLastUsed = Value;
    Modified = true;
}

void TNoteIcon::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    FIndex = Value;
    LastChanged = TDateTime::Now();
    Modified = true;
}

// Expects the column order of the select in LoadAll. Fields are set directly because the setters
// would stamp a new LastChanged and mark the fresh row as modified.
void TNoteIcon::LoadFromSQL(TSQL& Query) {
    idNoteIcon = Query.Fields(0).AsInteger();
    if (!Query.Fields(2).IsNull()) {
        if (!FIcon) FIcon = std::make_unique<TPicture>();
        NoteIconSetPicture(*FIcon, Query.Fields(2).AsBytes());
    }
    FIndex = Query.Fields(3).AsInteger();
    FLastUsed = Query.Fields(4).AsDateTime();
    LastChanged = Query.Fields(1).AsDateTime();
    Modified = false;
}

// The parameter order serves both statements in Store: the id comes last because the update needs
// it in its where clause, and the insert lists its columns to match.
void TNoteIcon::StoreToSQL(TSQL& Statement) {
    Statement.Params()[0].SetAsDateTime(LastChanged);
    if (FIcon && FIcon->HasGraphic())
        Statement.Params()[1].SetAsBytes(FIcon->FileData());
    else
        Statement.Params()[1].SetIsNull(true);
    Statement.Params()[2].SetAsInteger(FIndex);
    Statement.Params()[3].SetAsDateTime(FLastUsed);
    Statement.Params()[4].SetAsInteger(idNoteIcon);
    Statement.ExecQuery();
    Modified = false;
}

void TNoteIcon::Store(bool InTransaction) {
    if (!Modified || !FList->CanEdit()) return;
    TDB& db = FList->DB();
    TWriteTransaction tr(db);
    try {
        TSQL& update = *db.PrepareWriteSQL(1, QStringLiteral("update NoteIcons set LastChanged=:P0,Icon=:P1,"
                                                             "IconIndex=:P2,LastUsed=:P3 where idNoteIcon=:P4"));
        StoreToSQL(update);
        // No row touched means the id isn't in the table yet, so the same values are inserted.
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(1, QStringLiteral("insert into NoteIcons (LastChanged,Icon,IconIndex,"
                                                                 "LastUsed,idNoteIcon) values(:P0,:P1,:P2,:P3,:P4)"));
            StoreToSQL(insert);
        }
        tr.Commit();
    } catch (...) {
        // StoreToSQL has already cleared the flag by the time an insert or commit can fail;
        // setting it again lets a later Store retry.
        Modified = true;
        throw;
    }
}

// --- TNoteIconList ----------------------------------------------------------------------

TNoteIconList::TNoteIconList(TDB& DB) : FDB(&DB) {}

TNoteIconList::~TNoteIconList() = default;

TNoteIcon* TNoteIconList::AddNew() {
    FItems.push_back(std::make_unique<TNoteIcon>(*this));
    return FItems.back().get();
}

// To is the position after the move: with A, B, C, D, Move(0, 2) gives B, C, A, D. The icons' own
// Index values stay as they were, so SortByIndex can undo the move.
void TNoteIconList::Move(qsizetype From, qsizetype To) {
    if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
    auto icon = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(icon));
}

// Stable, so icons with equal Index keep their present order.
void TNoteIconList::SortByIndex() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& A, const auto& B) { return A->Index() < B->Index(); });
}

// Destroys the icon in memory but leaves its row in the table, unlike DeleteIcon.
void TNoteIconList::Forget(qsizetype Index) {
    if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

qsizetype TNoteIconList::IndexOfIcon(qint32 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->idNoteIcon == ID) return i;
    return -1;
}

TNoteIcon* TNoteIconList::FindIcon(qint32 ID) const {
    const qsizetype at = IndexOfIcon(ID);
    return at < 0 ? nullptr : Get(at);
}

TNoteIcon* TNoteIconList::FindByImageListIndex(qint32 Index) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->ImageListIndex == Index) return Get(i);
    return nullptr;
}

qint32 TNoteIconList::GetImageListIndex(qint32 idNoteIcon) const {
    const TNoteIcon* icon = FindIcon(idNoteIcon);
    return icon ? icon->ImageListIndex : -1;
}

bool TNoteIconList::CanEdit() const {
    return !FDB->NoteIconReadOnly();
}

void TNoteIconList::LoadAll() {
    Clear();
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral(
        "select idNoteIcon,LastChanged,Icon,IconIndex,LastUsed from NoteIcons order by LastChanged,idNoteIcon"));
    q.ExecQuery();
    while (!q.Eof()) {
        AddNew()->LoadFromSQL(q);
        q.Next();
    }
    q.Close();
}

void TNoteIconList::Store(bool InTransaction) {
    if (FItems.empty() || !CanEdit()) return;
    TWriteTransaction tr(*FDB);
    for (const auto& icon : FItems)
        icon->Store(true);
    tr.Commit();
}

void TNoteIconList::DeleteIcon(qint32 idNoteIcon, bool InTransaction) {
    if (!CanEdit()) return;
    // The row goes first: if the statement throws, the icon is still in the list.
    FDB->ExecWriteSQL(1, QStringLiteral("delete from NoteIcons where idNoteIcon=:P0"), idNoteIcon, InTransaction);
    if (const qsizetype at = IndexOfIcon(idNoteIcon); at >= 0) FItems.erase(FItems.begin() + at);
}

void TNoteIconList::StoreToImageList(TItemImageList& ImageList) {
    while (ImageList.Count() > NoteIconBuiltInCount) ImageList.Delete(ImageList.Count() - 1);
    for (const auto& icon : FItems) {
        // An id such as 42 becomes image position 42 directly, and no picture is added for it.
        if (icon->idNoteIcon < 100) {
            icon->ImageListIndex = icon->idNoteIcon;
        } else if (icon->HasIcon() && icon->Icon().HasGraphic()) {
            icon->ImageListIndex = ImageList.AddImage(icon->Icon().Image());
        }
    }
}
