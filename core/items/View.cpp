/*
 * Keeps a view's columns, sort levels and selected item, stores them under the view id together
 * with a parent id, and puts the view's rows in order. Loading sets the parent id first, because
 * the column queries read it back from the view; the setters then only mark changes, and the store
 * functions write what is marked. Sorting swaps entries of the data list, guided either by number
 * keys read beforehand or by comparing items pair by pair. Tree views compare items through their
 * ancestors, with note trees told apart by a reader function shared by the whole process. The
 * functions at the end adjust loaded columns in memory and leave the database alone.
 */
#include "core/items/View.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/items/ViewSort_p.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/LangText.h"

#include <cstdlib>
#include <limits>

namespace {

// Surrounding blanks are accepted, so " 12 " gives 12, while "3x", an empty text or a number
// beyond 32 bits answers false. Value is written only on success, so a caller's preset value
// survives a failure.
bool ViewIsNumber(const QString& Text, qint32* Value = nullptr) {
    bool ok = false;
    const qint32 v = Text.trimmed().toInt(&ok);
    if (ok && Value) *Value = v;
    return ok;
}

// The function-local static is built on first use and stays empty until a reader is set, so
// callers test it before calling.
std::function<qint64(TVexaItem&)>& ViewNoteTreeReader() {
    static std::function<qint64(TVexaItem&)> reader;
    return reader;
}

} // namespace

// --- TField ----------------------------------------------------------------------------------

void TField::SetVisible(bool Value) {
    // Setting the value already held leaves the field unmarked, so an edit that changes nothing
    // costs no database write.
    if (Value == FVisible) return;
    FVisible = Value;
    FModified = true;
}

void TField::SetWidth(qint32 Value) {
    if (Value == FWidth) return;
    FWidth = Value;
    FModified = true;
}

void TField::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    FIndex = Value;
    FModified = true;
}

// The field's own name wins; without one the view is asked on every call, so the answer can follow
// the view's data.
QString TField::Name() const {
    return FName.isEmpty() ? FList->View().GetFieldName(FidField) : FName;
}

// --- TFieldList ------------------------------------------------------------------------------

TFieldList::TFieldList(TView& View) : FView(&View) {}

TFieldList::~TFieldList() = default;

// The idTable column of the layout tables holds the view's id.
qint32 TFieldList::idTable() const {
    return FView->idView();
}

bool TFieldList::Modified() const {
    for (const auto& f : FItems)
        if (f->Modified()) return true;
    return false;
}

// Each field is a heap object of its own, so the returned pointer stays valid when the list grows
// or its entries are moved, until the field is deleted.
TField* TFieldList::AddNew() {
    FItems.push_back(std::make_unique<TField>(*this));
    return FItems.back().get();
}

TField* TFieldList::InsertNew(qsizetype Index) {
    // A position outside the list goes to the nearest end: with 3 columns, -1 becomes 0 and 10
    // becomes 3, which appends.
    Index = std::clamp<qsizetype>(Index, 0, Count());
    return FItems.insert(FItems.begin() + Index, std::make_unique<TField>(*this))->get();
}

// The search runs from the end, so the last of several columns with the same id is found; -1 means
// none.
qsizetype TFieldList::IndexOfField(qint32 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->idField() == ID) return i;
    return -1;
}

qsizetype TFieldList::IndexOfField(const QString& Name) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->Name() == Name) return i;
    return -1;
}

TField* TFieldList::FindField(qint32 ID) const {
    const qsizetype i = IndexOfField(ID);
    return i < 0 ? nullptr : Get(i);
}

// The index must lie between 0 and Count() - 1; nothing checks it here. The field is destroyed
// with its entry, and the stored row stays.
void TFieldList::Delete(qsizetype Index) {
    FItems.erase(FItems.begin() + Index);
}

// To counts positions after the field has been taken out: moving 0 to 2 in A B C D first leaves B
// C D and then gives B C A D. The FieldIndex values of the fields are not touched, so the new
// order is not stored by this alone.
void TFieldList::Move(qsizetype From, qsizetype To) {
    if (From == To) return;
    std::unique_ptr<TField> f = std::move(FItems.at(size_t(From)));
    FItems.erase(FItems.begin() + From);
    To = std::clamp<qsizetype>(To, 0, Count());
    FItems.insert(FItems.begin() + To, std::move(f));
}

// Replaces the columns by one of three readings chosen by the view's parent id. All three select
// seven values in the same positions, which is what lets a single loop read them.
void TFieldList::Load() {
    Clear();
    const qint64 container = FView->idParent();
    TDB& db = FView->DB();
    TSQL* q = nullptr;
    if (container == 0) {
        q = db.PrepareReadSQL(QStringLiteral(
            "select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView where "
            "idTable=:P0 and idParent=0 order by FieldIndex,DefFieldIndex"));
        q->Params()[0].SetAsInteger(idTable());
    } else if (container == -9999 || container == -9998) {
        // The defaults are selected in the places of the stored width, visibility and index, so
        // for these two parent ids the stored layout has no influence on the columns.
        q = db.PrepareReadSQL(
            QStringLiteral("select idField,DefVisible,DefWidth,DefFieldIndex,DefVisible,DefWidth,idParent "
                           "from FieldFullView "
                           "where idTable=:P0 and idParent=0 order by DefFieldIndex"));
        q->Params()[0].SetAsInteger(idTable());
    } else {
        // A parent's own rows come first, and the second half adds the shared columns it has no
        // row for. If the parent has rows for fields 1 and 2 and the shared layout has 1, 2 and 3,
        // the result is its own 1 and 2 and the shared 3. The order names result positions, 4
        // being FieldIndex.
        q = db.PrepareReadSQL(QStringLiteral(
            "select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView where "
            "idTable=:P0 and idParent=:P1 union select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,"
            "idParent from FieldFullView where idTable=:P2 and (idParent is null or idParent=0) and idField "
            "not "
            "in(select idField from FieldFullView where idTable=:P3 and idParent=:P4) order by 4,5"));
        q->Params()[0].SetAsInteger(idTable());
        q->Params()[1].SetAsInt64(container);
        q->Params()[2].SetAsInteger(idTable());
        q->Params()[3].SetAsInteger(idTable());
        q->Params()[4].SetAsInt64(container);
    }
    q->ExecQuery();
    while (!q->Eof()) {
        TField* f = AddNew();
        f->SetidField(q->Fields(0).AsInteger());
        // A null falls back to the default in column 4, and only the value 1 means visible.
        // Visible null with DefVisible 1 shows the column; Visible 0 hides it whatever the default
        // says.
        f->SetVisible((q->Fields(1).IsNull() ? q->Fields(4).AsInteger() : q->Fields(1).AsInteger()) == 1);
        f->SetWidth(q->Fields(2).IsNull() ? q->Fields(5).AsInteger() : q->Fields(2).AsInteger());
        // A column without a stored index gets -1, which marks it as having no position of its
        // own.
        f->SetIndex(q->Fields(3).IsNull() ? -1 : q->Fields(3).AsInteger());
        f->SetidParent(q->Fields(6).AsInt64());
        // The setters above have marked the field as changed. Without this reset, the next Store
        // would write every column just read.
        f->SetModified(false);
        q->Next();
    }
    q->Close();
}

// Writes the marked fields in one transaction, each by an update that turns into an insert when no
// row was there.
void TFieldList::Store() {
    if (!Modified()) return;
    TDB& db = FView->DB();
    TWriteTransaction tr(db);
    for (const auto& f : FItems) {
        if (!f->Modified()) continue;
        // Serves both statements, so their parameters must keep the same order: visible, width,
        // index, field, parent, table.
        auto bind = [&](TSQL& sql) {
            sql.Params()[0].SetAsInteger(f->Visible() ? 1 : 0);
            sql.Params()[1].SetAsInteger(f->Width());
            sql.Params()[2].SetAsInteger(f->Index());
            sql.Params()[3].SetAsInteger(f->idField());
            // The view's parent id is written, not the one the field was loaded with. A shared
            // column changed under parent 7 therefore finds no row to update there and gets its
            // own row for 7, while the shared row stays as it was.
            sql.Params()[4].SetAsInt64(FView->idParent());
            sql.Params()[5].SetAsInteger(idTable());
        };
        TSQL& update =
            *db.PrepareWriteSQL(1, QStringLiteral("update FieldEditView set Visible=:P0,Width=:P1,"
                                                  "FieldIndex=:P2 where idField=:P3 and idParent=:P4 "
                                                  "and idTable=:P5"));
        bind(update);
        update.ExecQuery();
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral(
                       "insert into FieldEditView (Visible,Width,FieldIndex,idField,idParent,idTable) "
                       "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
            bind(insert);
            insert.ExecQuery();
        }
    }
    tr.Commit();
    // The marks go only after the commit, so when a statement raises, the fields stay marked and a
    // later Store writes them again.
    for (const auto& f : FItems)
        f->SetModified(false);
}

// Removes the rows of all columns for this view and parent. Sort fields and selected item live in
// ViewParamView and are kept.
void DeleteFieldLayout(TDB& DB, qint32 idTable, qint64 idParent) {
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(1, QStringLiteral("delete from FieldEditView where idTable=:P0 and idParent=:P1"));
    sql.Params()[0].SetAsInteger(idTable);
    sql.Params()[1].SetAsInt64(idParent);
    sql.ExecQuery();
    tr.Commit();
}

// Loading again after the delete brings back the shared or default columns; changes not yet stored
// are lost with the old fields.
void TFieldList::Reset() {
    DeleteFieldLayout(FView->DB(), idTable(), FView->idParent());
    Load();
}

void TFieldList::DeleteField(qsizetype Index) {
    TField* f = Get(Index);
    TDB& db = FView->DB();
    TWriteTransaction tr(db);
    TSQL& sql = *db.PrepareWriteSQL(
        1, QStringLiteral("delete from FieldEditView where idField=:P0 and idTable=:P1 and idParent=:P2"));
    sql.Params()[0].SetAsInteger(f->idField());
    sql.Params()[1].SetAsInteger(idTable());
    sql.Params()[2].SetAsInt64(FView->idParent());
    sql.ExecQuery();
    const int deleted = sql.RowsAffected();
    tr.Commit();
    // The column leaves the list only if it had a row under this parent. One that came from the
    // shared layout deletes nothing and stays, since the next Load would bring it back anyway.
    if (deleted == 1) Delete(Index);
}

// Applies a text of id=width pairs, where the sign of the width carries the visibility:
// "5=120,7=-80" shows field 5 at width 120 and hides field 7, remembering width 80. Fields not
// named keep their state, and the entries of the list are not reordered, only their indexes set.
void TFieldList::LoadFromStr(const QString& Str) {
    struct Entry {
        qint32 id;
        qint32 width;
    };
    // The whole text is parsed before any field is touched, so a part that raises as no number
    // leaves the columns unchanged.
    std::vector<Entry> entries;
    for (const QString& part : Str.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString id = eq < 0 ? part : part.left(eq);
        const QString width = eq < 0 ? QString() : part.mid(eq + 1);
        entries.push_back({ViewSortLevel(id), ViewSortLevel(width)});
    }
    qint32 position = 0;
    for (const Entry& e : entries) {
        TField* f = FindField(e.id);
        // An unknown id uses up no position: in "5=120,99=50,7=80" without a field 99, field 5
        // gets index 0 and field 7 gets 1.
        if (!f) continue;
        f->SetVisible(e.width > 0);
        f->SetWidth(std::abs(e.width));
        f->SetIndex(position++);
    }
}

// --- TView -----------------------------------------------------------------------------------

TView::TView(TDB& DB, qint32 idView)
    : FDB(&DB), FidView(idView), FFields(std::make_unique<TFieldList>(*this)) {}

TView::~TView() = default;

// Marks every column as well, so that the next Store writes the complete layout under the new
// parent and not just the columns edited since.
void TView::SetidParent(qint64 Value) {
    if (Value == FidParent) return;
    FidParent = Value;
    for (qsizetype i = 0; i < FFields->Count(); ++i)
        FFields->Get(i)->SetModified(true);
    FModified = true;
}

void TView::SetSelectedID(qint64 Value) {
    if (Value == FSelectedID) return;
    FSelectedID = Value;
    FModified = true;
}

// Marks the view without comparing, and takes the entries unchecked; Sort checks them before it
// moves anything.
void TView::SetSortFields(const QStringList& Value) {
    FSortFields = Value;
    FModified = true;
}

// The sign is part of the answer: a first entry "-4" gives -4, field 4 in reverse. An empty list
// or a first entry that is no number gives the default.
qint32 TView::SortField() const {
    if (FSortFields.isEmpty()) return FDefSortField;
    qint32 v = 0;
    return ViewIsNumber(FSortFields.first(), &v) ? v : FDefSortField;
}

// Reduces the sort to one level, and the default is kept as an empty list. If Value is already the
// first level, nothing changes and further levels stay: with "4,7", setting 4 keeps the 7.
void TView::SetSortField(qint32 Value) {
    if (Value == SortField()) return;
    FSortFields.clear();
    if (Value != FDefSortField) FSortFields << QString::number(Value);
    FModified = true;
}

qint32 TView::GetFieldID(qsizetype Index) const {
    if (Index < 0 || Index >= FFields->Count()) return 0;
    return FFields->Get(Index)->idField();
}

// Adding a field already in the list turns its direction and keeps its rank: "3,-5" with 5 becomes
// "3,5", and with 7 it becomes "3,-5,7".
void TView::AddSortFiled(qint32 idField) {
    FModified = true;
    for (QString& entry : FSortFields) {
        qint32 v = 0;
        if (!ViewIsNumber(entry, &v)) continue;
        if (v == idField || v == -idField) {
            entry = QString::number(-v);
            return;
        }
    }
    FSortFields << QString::number(idField);
}

// Only hides, never shows. A column counts as empty until one item gives text for it, so with no
// data list or an empty one every visible column is hidden.
void TView::HideEmptyFields() {
    TVexaItemList* list = GetDataList();
    for (qsizetype i = 0; i < FFields->Count(); ++i) {
        TField* f = FFields->Get(i);
        if (!f->Visible()) continue;
        bool empty = true;
        for (qsizetype k = 0; list && k < list->Count() && empty; ++k)
            empty = GetFieldText(*list->Get(k), f->idField(), false).isEmpty();
        if (empty) f->SetVisible(false);
    }
}

QString TView::GetFieldText(TVexaItem& /*Item*/, qint32 /*idField*/, bool /*ExportFormat*/) {
    return QString();
}

// Called for the error ViewSortLevel raises on a text that is no number; the levels themselves are
// dropped.
void TView::CheckSortFields() const {
    for (const QString& entry : FSortFields)
        ViewSortLevel(entry);
}

void TView::Sort() {
    TVexaItemList* list = GetDataList();
    if (!list || list->Count() < 2) return;
    // A level that is no number would raise in the middle of the sort.
    CheckSortFields();
    auto exchange = [&](qsizetype a, qsizetype b) { list->Exchange(a, b); };
    const int width = std::min(SortKeyCount(), SortKeyLimit);
    if (width <= 0) {
        // Takes positions and looks the items up at each call, because this sort swaps the rows
        // while it is still comparing.
        auto compare = [&](qsizetype a, qsizetype b) { return CompareItem(list->Get(a), list->Get(b)); };
        ViewQuickSort(0, list->Count() - 1, compare, exchange);
        return;
    }
    // The keys read once into one block: the sort's comparisons then read
    // neighbouring numbers instead of each row's object, and the rows move
    // once, at the end.
    const qsizetype n = list->Count();
    // Row after row, width numbers each: with width 3 the keys of row 2 are at 6, 7 and 8.
    // GetSortKeys must stay within its row's share.
    std::vector<double> keys(size_t(n) * size_t(width));
    for (qsizetype i = 0; i < n; ++i)
        GetSortKeys(*list->Get(i), keys.data() + size_t(i) * size_t(width));
    // No row moves until the order is complete, so the positions handed to CompareItem still match
    // the rows of the key block.
    const std::vector<qsizetype> order = ViewKeyedOrder(
        keys, width, n, [&](qsizetype a, qsizetype b) { return CompareItem(list->Get(a), list->Get(b)); });
    ViewApplyOrder(order, exchange);
}

void TView::Load(qint64 AidParent) {
    // Must come before the columns are loaded, whose queries depend on it. It is assigned directly
    // because SetidParent would mark the old columns and the view as changed.
    FidParent = AidParent;
    FFields->Load();
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral(
        "select SortFields,SelectedItem from ViewParamView where idView=:P0 and idParent=:P1"));
    q.Params()[0].SetAsInteger(FidView);
    q.Params()[1].SetAsInt64(FidParent);
    q.ExecQuery();
    // Cleared before the row is looked at, so a parent without stored parameters gets the default
    // sort and no selection, not those of the parent shown before.
    FSortFields.clear();
    FSelectedID = 0;
    if (!q.Eof()) {
        // Entries of other versions that are no number are dropped here, so
        // that a sort never stops half-way.
        for (const QString& entry : q.Fields(0).AsString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (ViewIsNumber(entry)) FSortFields << entry.trimmed();
        FSelectedID = q.Fields(1).AsInt64();
    }
    q.Close();
    FModified = false;
}

void TView::Store() {
    // Columns keep their own marks and transaction, so they are stored even when the view itself
    // is unchanged, and stay stored if the write below fails.
    FFields->Store();
    if (!FModified) return;
    TWriteTransaction tr(*FDB);
    // The counterpart of the split in Load: the levels 3 and -5 are stored as "3,-5".
    const QString sortFields = FSortFields.join(QLatin1Char(',')).trimmed();
    auto bind = [&](TSQL& sql) {
        sql.Params()[0].SetAsString(sortFields);
        sql.Params()[1].SetAsInt64(FSelectedID);
        sql.Params()[2].SetAsInteger(FidView);
        sql.Params()[3].SetAsInt64(FidParent);
    };
    TSQL& update =
        *FDB->PrepareWriteSQL(1, QStringLiteral("update ViewParamView set SortFields=:P0,SelectedItem=:P1 "
                                                "where idView=:P2 and idParent=:P3"));
    bind(update);
    update.ExecQuery();
    if (update.RowsAffected() == 0) {
        TSQL& insert =
            *FDB->PrepareWriteSQL(1, QStringLiteral("insert into ViewParamView (SortFields,SelectedItem,"
                                                    "idView,idParent) values(:P0,:P1,:P2,:P3)"));
        bind(insert);
        insert.ExecQuery();
    }
    tr.Commit();
    FModified = false;
}

int TView::CompareTexts(const QString& A, const QString& B) {
    return CompareTextNatural(A, B);
}

int TView::CompareDates(TDateTime A, TDateTime B) {
    return A.Value() < B.Value() ? -1 : (A.Value() > B.Value() ? 1 : 0);
}

int TView::CompareBySortFields(TVexaItem& A, TVexaItem& B, const TFieldCompare& Compare,
                               const std::vector<qint32>& Chain) const {
    return ViewCompareLevels(FSortFields, Chain, [&](qint32 f) { return Compare(A, B, f); });
}

// --- Tree order ------------------------------------------------------------------------------

void SetTreeItemNoteTreeReader(std::function<qint64(TVexaItem& Note)> Reader) {
    // Replaces the reader for all views; an empty function removes it.
    ViewNoteTreeReader() = std::move(Reader);
}

qint64 TreeItemNoteTree(TVexaItem& Note) {
    const auto& tree = ViewNoteTreeReader();
    return tree ? tree(Note) : 0;
}

// Climbs parent by parent: from an item at level 3, level 1 is two steps up, and level 3 is the
// item itself. The answer is null for a level below the item and also when the parents run out
// early.
TVexaItem* GetAncestorAtLevel(TVexaItem* Item, int Level) {
    if (!Item || Level < 0) return nullptr;
    int depth = Item->GetLevel();
    if (Level > depth) return nullptr;
    while (Item && depth > Level) {
        Item = Item->GetParent();
        --depth;
    }
    return Item;
}

namespace {

// Compares two items of one level. The absolute value of Key chooses what is compared, ties go on
// to the change date and then to the id, and a negative Key turns the outcome round.
int TreeCompareOneLevel(TVexaItem& A, TVexaItem& B, qint32 Key) {
    int r = 0;
    const bool notes = A.ItemType() == itNote && B.ItemType() == itNote;
    switch (std::abs(Key)) {
    // Leaves r at 0 on purpose, so the tie-break below, the latest change first, becomes the sort
    // itself.
    case 2:
        break;
    case 3:
        r = TView::CompareTexts(A.Subject(), B.Subject());
        break;
    case 4:
        // B is passed before A to put newer items first: if A is from day 10 and B from day 5,
        // comparing 5 with 10 gives -1 and A leads.
        r = notes ? TView::CompareDates(B.GetTreeCreated(), A.GetTreeCreated())
                  : TView::CompareDates(B.Created(), A.Created());
        break;
    default:
        r = TView::CompareNumbers(A.Index(), B.Index());
        break;
    }
    if (r == 0) {
        if (notes) {
            // Notes of different trees are ordered by tree number, which keeps each tree's notes
            // together among equals; only within one tree does the later change decide. Without a
            // reader both numbers are 0 and the date decides at once.
            const auto& tree = ViewNoteTreeReader();
            const qint64 ta = tree ? tree(A) : 0;
            const qint64 tb = tree ? tree(B) : 0;
            r = ta != tb ? TView::CompareNumbers(ta, tb)
                         : TView::CompareDates(B.GetTreeLastChanged(), A.GetTreeLastChanged());
        } else {
            r = TView::CompareDates(B.LastChanged(), A.LastChanged());
        }
    }
    if (r == 0) r = qint32(quint32(quint64(A.idItem())) - quint32(quint64(B.idItem())));
    // The tie-breaks are turned as well: with key -3, items of equal subject come with the oldest
    // change first.
    if (Key >= 0) return r;
    // The one difference that has no negative.
    return r == std::numeric_limits<qint32>::min() ? 1 : -r;
}

} // namespace

int CompareTreeItemsBy(TVexaItem* Item1, TVexaItem* Item2, qint32 SortKey) {
    if (!Item1 || !Item2) return 0;
    if (Item1 == Item2) return 0;
    // The walk gets both levels, a way to climb to an ancestor and a comparison for one level, so
    // items in different branches are ordered by their branches and not by their own values alone.
    return ViewCompareTreeLevels(
        Item1, Item1->GetLevel(), Item2, Item2->GetLevel(), static_cast<TVexaItem*>(nullptr),
        [](TVexaItem* Item, int /*Depth*/, int Level) { return GetAncestorAtLevel(Item, Level); },
        [SortKey](TVexaItem* a, TVexaItem* b) { return TreeCompareOneLevel(*a, *b, SortKey); });
}

int CompareTreeItems(TVexaItem* Item1, TVexaItem* Item2) {
    // Key 0 ends in the default branch of TreeCompareOneLevel, the order by Index.
    return CompareTreeItemsBy(Item1, Item2, 0);
}

int TTreeView::CompareItem(TVexaItem* Item1, TVexaItem* Item2) {
    if (!Item1 || !Item2) return 0;
    qint32 key = DefSortField();
    // A tree uses the first sort level only; further entries have no effect on the order.
    if (!SortFields().isEmpty()) key = ViewSortLevel(SortFields().first());
    return CompareTreeItemsBy(Item1, Item2, key);
}

// Compares the two items directly, without climbing, so the result fits the tree's order only for
// items under the same parent.
int TTreeView::CompareSiblings(TVexaItem& Item1, TVexaItem& Item2) {
    if (&Item1 == &Item2) return 0;
    qint32 key = DefSortField();
    if (!SortFields().isEmpty()) key = ViewSortLevel(SortFields().first());
    return TreeCompareOneLevel(Item1, Item2, key);
}

// --- Contact-group tree ----------------------------------------------------------------------

QString ContactViewFieldName(TContactList& List, qint32 idField) {
    const bool groups = List.Group();
    switch (idField) {
    case 90:
        return GetLangStr(groups ? 233 : 220);
    case 91:
        return GetLangStr(242);
    case 92:
        return GetLangStr(2304);
    case 93:
        return GetLangStr(2801);
    case 94:
        return GetLangStr(406);
    case 95:
        return GetLangStr(225);
    case 99:
        return GetLangStr(226);
    default:
        break;
    }
    // For groups these three ids have no fixed name and go on to the field definitions below,
    // where an unknown id gives an empty name.
    if (!groups) {
        if (idField == 96) return GetLangStr(6856);
        if (idField == 97) return GetLangStr(249);
        if (idField == 98) return GetLangStr(230);
    }
    const TBaseField* f = List.Fields().FindField(idField);
    return f ? f->GetName() : QString();
}

TGroupView::TGroupView(TDB& DB) : TTreeView(DB, 6), FGroups(std::make_unique<TContactList>(DB, true)) {
    // Key 3 is the subject in TreeCompareOneLevel, so groups without stored sort fields are
    // ordered by subject.
    SetDefSortField(3);
}

TGroupView::~TGroupView() = default;

QString TGroupView::GetFieldName(qint32 idField) {
    return ContactViewFieldName(*FGroups, idField);
}

TVexaItemList* TGroupView::GetDataList() {
    return FGroups.get();
}

QString TGroupView::GetFieldText(TVexaItem& Item, qint32 idField, bool /*ExportFormat*/) {
    // The cast relies on the item being a TContact, as those of this view's own list are; other
    // items must not be passed.
    return static_cast<TContact&>(Item).GetFieldByID(idField);
}

void TGroupView::Load(qint64 AidParent) {
    // The stored columns have to be there first, since AddFieldColumns passes over the ids it
    // finds and would otherwise add them all anew.
    TView::Load(AidParent);
    TContactFieldList& fields = FGroups->Fields();
    std::vector<qint32> ids;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i)
        if (fields.Get(i)->idField() != 99) ids.push_back(fields.Get(i)->idField());
    AddFieldColumns(Fields(), ids, TNewColumnAt::Last);
}

// --- Columns added and dropped by the views' loads -------------------------------------------

void AddFieldColumns(TFieldList& Columns, const std::vector<qint32>& idFields, TNewColumnAt At) {
    for (const qint32 id : idFields) {
        // Also catches an id given twice, because its first occurrence is a column by then.
        if (Columns.IndexOfField(id) >= 0) continue;
        TField* f = Columns.AddNew();
        f->SetidField(id);
        f->SetVisible(true);
        f->SetWidth(120);
        const qint32 count = qint32(Columns.Count());
        // The count already includes the new column. With 4 columns before, AfterLast gives 5,
        // Last gives 4 and the remaining choice 0. The column itself is always appended; only its
        // index differs.
        f->SetIndex(At == TNewColumnAt::AfterLast ? count : (At == TNewColumnAt::Last ? count - 1 : 0));
    }
}

void DropFieldColumns(TFieldList& Columns, const std::function<bool(qint32 idField)>& Keep) {
    // Runs backwards so that a deletion shifts only positions already visited. The stored rows
    // remain, so a later Load brings the dropped columns back.
    for (qsizetype i = Columns.Count() - 1; i >= 0; --i)
        if (!Keep(Columns.Get(i)->idField())) Columns.Delete(i);
}

void ShowDefaultColumns(TFieldList& Columns, const std::function<bool(qint32 idField)>& Shown) {
    for (qsizetype i = 0; i < Columns.Count(); ++i) {
        TField* f = Columns.Get(i);
        // Parent id 0 marks a column that came from the shared layout. Columns with a row of the
        // parent's own keep the visibility stored there.
        if (f->idParent() == 0) f->SetVisible(Shown(f->idField()));
    }
}
