/*
 * Keeps categories in memory and moves them to and from the Categories table and a stream. A
 * setter ignores an equal value; otherwise it announces the change, makes it and stamps the time,
 * which marks the category for Store. The holiday mark and the kind have no column of their own:
 * StoredName puts them in front of the name and LoadFromSQL takes them off again. The list draws
 * ids for new categories, and Store draws again when the database already has that number. The
 * counting routines at the end query the database and use no loaded list.
 */
#include "core/items/Category.h"
#include "core/items/ItemHelpers.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/MemoryStream.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <algorithm>

namespace {

// These prefixes are part of stored data: with a changed text, rows already written would no
// longer be recognised and would show the old prefix as part of their name.
const QString CategoryHolidayPrefix = QStringLiteral("_$H$_");
// This prefix and the next are both 16 characters long, and LoadFromSQL cuts exactly 16 for
// either; a prefix of another length needs a change there too.
const QString CategorySubscriptionPrefix = QStringLiteral("_$subscription$_");
const QString CategoryGoogleSharedPrefix = QStringLiteral("_$googleshared$_");

QString CategoryKindPrefix(TCategoryType Type) {
    switch (Type) {
    case ctSubscriptionCat: return CategorySubscriptionPrefix;
    case ctGoogleShared: return CategoryGoogleSharedPrefix;
    default: return QString();
    }
}

qint32 CategoryCount(TDB& DB, const QString& SQL, qint64 Param) {
    return qint32(DB.ReadFieldAsInt64(SQL, Param));
}

} // namespace

// Tests only the very start of the text, which is why LoadFromSQL removes the holiday prefix
// before it asks for the kind.
TCategoryType CategoryTypeOfName(const QString& Name) {
    if (Name.startsWith(CategorySubscriptionPrefix)) return ctSubscriptionCat;
    if (Name.startsWith(CategoryGoogleSharedPrefix)) return ctGoogleShared;
    return ctCategory;
}

// --- TCategory -------------------------------------------------------------------------------

TCategory::TCategory(TCategoryList* List) : FList(List), FLastChanged(TDateTime::Now()) {}

// Runs while the field still has its old value, so a handler can keep the state before the change.
void TCategory::DoBeforeChange() {
    if (OnBeforeChange) OnBeforeChange(*this);
}

// Called after the field is set: OnChanged sees the new value, the new time and the category
// already marked as modified.
void TCategory::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
    if (OnChanged) OnChanged(*this);
}

// Ids below 100 may have an empty name and then show a text from the language table, so the same
// row reads differently in each language. Ids from 100 up return their own name even when it is
// empty.
QString TCategory::GetName() const {
    if (FName.isEmpty() && FidCategory < 100) return GetLangStrItem(875, FidCategory);
    return FName;
}

// The holiday prefix comes first, then the kind: a holiday subscription named Bank is stored as
// _$H$__$subscription$_Bank. FName is used rather than GetName, so a language text does not get
// into the database by itself.
QString TCategory::StoredName() const {
    return (FIsHoliday ? CategoryHolidayPrefix : QString()) + CategoryKindPrefix(FType) + FName;
}

void TCategory::SetidCategory(qint32 Value) {
    if (Value == FidCategory) return;
    DoBeforeChange();
    FidCategory = Value;
    // Id 0 stands for no category, so colour and kind fall back to their defaults.
    if (Value == 0) {
        FColor = CategoryNoColor;
        FType = ctCategory;
    }
    Stamp();
}

// Compares with the shown name: setting a category below 100 to the language text it already shows
// changes nothing, and its name stays empty and tied to the language.
void TCategory::SetName(const QString& Value) {
    if (Value == GetName()) return;
    DoBeforeChange();
    FName = Value;
    Stamp();
}

void TCategory::SetColor(qint32 Value) {
    if (Value == FColor) return;
    DoBeforeChange();
    FColor = Value;
    Stamp();
}

void TCategory::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    DoBeforeChange();
    FIndex = Value;
    Stamp();
}

void TCategory::SetCategoryType(TCategoryType Value) {
    if (Value == FType) return;
    DoBeforeChange();
    FType = Value;
    Stamp();
}

void TCategory::SetIsHoliday(bool Value) {
    if (Value == FIsHoliday) return;
    DoBeforeChange();
    FIsHoliday = Value;
    Stamp();
}

// A full copy runs without the two handlers and takes over the source's time and modified mark.
// Otherwise the handlers fire for each field that differs, and a change gets the current time.
void TCategory::Assign(const TCategory* Category, bool FullCopy) {
    if (!Category) return;
    auto before = std::move(OnBeforeChange);
    auto changed = std::move(OnChanged);
    if (!FullCopy) {
        OnBeforeChange = before;
        OnChanged = changed;
    } else {
        // A moved-from std::function has an unspecified content, so both are cleared explicitly to
        // keep the setters below silent.
        OnBeforeChange = nullptr;
        OnChanged = nullptr;
    }
    SetidCategory(Category->FidCategory);
    // An empty name below 100 is not copied, since GetName would turn the language text into a
    // fixed name.
    if (!Category->FName.isEmpty() || Category->FidCategory >= 100) SetName(Category->GetName());
    SetColor(Category->FColor);
    SetIndex(Category->FIndex);
    SetCategoryType(Category->FType);
    SetIsHoliday(Category->FIsHoliday);
    // This has to follow the setters, each of which may have stamped the time and set the modified
    // mark.
    if (FullCopy) {
        FModified = Category->FModified;
        FLastChanged = Category->FLastChanged;
    }
    OnBeforeChange = std::move(before);
    OnChanged = std::move(changed);
}

// Expects the column order of the select in TCategoryList::Load. The fields are set directly,
// because the setters would replace the stored time with the current one.
void TCategory::LoadFromSQL(TSQL& Query) {
    SetidCategory(Query.Fields(0).AsInteger());
    if (FidCategory != 0) {
        FLastChanged = Query.Fields(1).AsDateTime();
        QString name = Query.Fields(2).AsUTF8String();
        FIsHoliday = name.startsWith(CategoryHolidayPrefix);
        if (FIsHoliday) name.remove(0, CategoryHolidayPrefix.size());
        FType = CategoryTypeOfName(name);
        if (FType != ctCategory) name.remove(0, 16);
        FName = name;
        FColor = Query.Fields(3).AsInteger();
        FIndex = Query.Fields(4).AsInteger();
    }
    // SetidCategory has marked the category as modified; a freshly read row must not be written
    // back.
    FModified = false;
    FStored = true;
}

void TCategory::Store(TDB& DB, bool InTransaction) {
    if (!FModified || DB.CategoryReadOnly()) return;
    TWriteTransaction tr(DB);
    // Both statements number their parameters alike, with the id last, so one binding serves the
    // insert and the update.
    const auto bind = [this](TSQL& sql) {
        sql.Params()[0].SetAsDateTime(FLastChanged);
        sql.Params()[1].SetAsUTF8String(StoredName());
        sql.Params()[2].SetAsInteger(FColor);
        sql.Params()[3].SetAsInteger(FIndex);
        sql.Params()[4].SetAsInteger(FidCategory);
    };
    const auto insert = [&] {
        TSQL& sql = *DB.PrepareWriteSQL(
            1, QStringLiteral("insert into Categories (LastChanged,Name,Color,CategoryIndex,idCategory) "
                              "values(:P0,:P1,:P2,:P3,:P4)"));
        // Binds again on each pass, because a failed insert may have changed FidCategory.
        for (int draw = 0;; ++draw) {
            bind(sql);
            try {
                sql.ExecQuery();
                return;
            } catch (const std::exception& Error) {
                // A new category whose drawn number another user's category
                // has: drawn again, never written over that one.
                if (FStored || FidCategory != FFreshID || draw >= FreshIDDraws || !IsTakenKeyError(Error)) throw;
                // The list may hold categories not yet stored, whose ids the database cannot
                // report as taken.
                const auto heldByAnother = [this] {
                    const qsizetype at = FList ? FList->IndexOfCategory(FidCategory) : -1;
                    return at >= 0 && FList->Get(at) != this;
                };
                do FidCategory = RandomIDFrom(100);
                while (heldByAnother());
                FFreshID = FidCategory;
            }
        }
    };
    // A category with a freshly drawn id goes straight to the insert. An update first could hit
    // another user's row that happens to have the same number and overwrite it.
    if (!FStored && FFreshID != 0 && FidCategory == FFreshID) {
        insert();
    } else {
        TSQL& update = *DB.PrepareWriteSQL(
            1, QStringLiteral("update Categories set LastChanged=:P0,Name=:P1,Color=:P2,CategoryIndex=:P3 where "
                              "idCategory=:P4"));
        bind(update);
        update.ExecQuery();
        // No row changed means the id is not in the table yet, as with a category copied from
        // another database.
        if (update.RowsAffected() == 0) insert();
    }
    tr.Commit();
    FModified = false;
    FStored = true;
}

// Id 0 is written alone. The layout has to match LoadFromStream; index and time are not part of
// it.
void TCategory::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(FidCategory);
    if (FidCategory == 0) return;
    WriteStringToStream(Stream, FName);
    Stream.WriteInt32(FColor);
    const qint8 type = FType;
    const qint8 holiday = FIsHoliday ? 1 : 0;
    Stream.WriteBuffer(&type, 1);
    Stream.WriteBuffer(&holiday, 1);
}

// Reads everything into locals first, so the before-change handler that SetidCategory may call
// still sees the old state.
void TCategory::LoadFromStream(TMemoryStream& Stream) {
    const qint32 id = Stream.ReadInt32();
    QString name = FName;
    qint32 color = FColor;
    qint8 type = FType, holiday = FIsHoliday ? 1 : 0;
    if (id != 0) {
        name = ReadStringFromStream(Stream);
        color = Stream.ReadInt32();
        Stream.ReadBuffer(&type, 1);
        Stream.ReadBuffer(&holiday, 1);
    }
    SetidCategory(id);
    if (id != 0) {
        FName = name;
        FColor = color;
        // An unknown number becomes an ordinary category: 2 is kept, 3 or -1 turns into
        // ctCategory.
        FType = type >= ctCategory && type <= ctGoogleShared ? TCategoryType(type) : ctCategory;
        FIsHoliday = holiday != 0;
    }
    FModified = true;
}

// --- TCategoryList ---------------------------------------------------------------------------

TCategoryList::TCategoryList(TDB& DB) : FDB(&DB) {}

bool TCategoryList::CanEdit() const {
    return !FDB->CategoryReadOnly();
}

TCategory* TCategoryList::AddNew() {
    auto category = std::make_unique<TCategory>(this);
    // A drawn identifier the list already holds is drawn again.
    do
        category->FidCategory = RandomIDFrom(100);
    while (IndexOfCategory(category->FidCategory) >= 0);
    // Remembering the drawn id tells Store that it may replace the number; once SetidCategory
    // gives another id, the two differ and the number is kept.
    category->FFreshID = category->FidCategory;
    TCategory* c = category.get();
    const bool had = !FItems.empty();
    const qint32 last = had ? FItems.back()->FIndex : -1;
    FItems.push_back(std::move(category));
    // Goes behind the last item: after index 4 the new one gets 5. In an empty list the index
    // stays -1.
    if (had) c->SetIndex(last + 1);
    return c;
}

// Searches from the end, so with duplicates the later one is found; -1 means none.
qsizetype TCategoryList::IndexOfCategory(qint32 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->idCategory() == ID) return i;
    return -1;
}

qsizetype TCategoryList::IndexOfCategory(const QString& AName) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->GetName() == AName) return i;
    return -1;
}

TCategory* TCategoryList::FindCategory(qint32 ID) const {
    const qsizetype i = IndexOfCategory(ID);
    return i >= 0 ? Get(i) : nullptr;
}

// Returns 0 for an empty name, for language text 899 and for a name not found that may not be
// added. The comparison is case-sensitive. A category added here exists only in the list until
// Store runs.
qint32 TCategoryList::FindCategory(const QString& AName, bool AllowAdd) {
    if (AName.isEmpty() || AName == GetLangStr(899)) return 0;
    const qsizetype i = IndexOfCategory(AName);
    if (i >= 0) return Get(i)->idCategory();
    if (!AllowAdd || !CanEdit()) return 0;
    TCategory* c = AddNew();
    c->SetName(AName);
    return c->idCategory();
}

void TCategoryList::AddCategory(const TCategory& Category) {
    if (!CanEdit() || Category.idCategory() == 0 || IndexOfCategory(Category.idCategory()) >= 0) return;
    auto c = std::make_unique<TCategory>(this);
    c->FidCategory = Category.FidCategory;
    // Takes the raw name, so an empty one goes on following the language.
    c->FName = Category.FName;
    c->FColor = Category.FColor;
    // Marked as modified so that Store writes it. FFreshID stays 0, so Store tries an update
    // before an insert.
    c->FModified = true;
    FItems.push_back(std::move(c));
}

void DeleteCategoryRow(TDB& DB, qint32 idCategory, bool InTransaction) {
    DB.ExecWriteSQL(1, QStringLiteral("delete from Categories where idCategory=:P0"), idCategory, InTransaction);
}

// Deletes the row even when the list does not hold the category. Pointers to the erased category
// become invalid.
void TCategoryList::DeleteCategory(qint32 idCategory, bool InTransaction) {
    if (!CanEdit()) return;
    DeleteCategoryRow(*FDB, idCategory, InTransaction);
    const qsizetype i = IndexOfCategory(idCategory);
    if (i >= 0) FItems.erase(FItems.begin() + i);
}

void TCategoryList::Load(TCategoryTypes Types) {
    TSQL& q = *FDB->ExecReadSQL(
        QStringLiteral("select idCategory,LastChanged,Name,Color,CategoryIndex from Categories order by CategoryIndex"));
    // Destroys the loaded categories, so pointers obtained from Get before this are invalid.
    Clear();
    while (!q.Eof()) {
        if (Types & CategoryTypeBit(CategoryTypeOfName(q.Fields(2).AsUTF8String()))) {
            auto c = std::make_unique<TCategory>(this);
            c->LoadFromSQL(q);
            FItems.push_back(std::move(c));
        }
        q.Next();
    }
    q.Close();
    // From the third item on, each index is raised above the one before: 0, 1, 1, 5 becomes 0, 1,
    // 2, 5. A raised index marks its category as modified, so the next Store writes it.
    for (qsizetype i = 2; i < Count(); ++i)
        Get(i)->SetIndex(std::max(Get(i)->Index(), Get(i - 1)->Index() + 1));
}

void TCategoryList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    // One transaction spans the whole list; categories that are not modified return at once from
    // their own Store.
    TWriteTransaction tr(*FDB);
    for (const auto& c : FItems)
        c->Store(*FDB, true);
    tr.Commit();
}

// --- Counts ----------------------------------------------------------------------------------

qint32 CategoryItemCount(TDB& DB, qint32 idCategory) {
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select ItemCount from CategoryItemCount(:P0)"));
    q.Params()[0].SetAsInt64(idCategory);
    q.ExecQuery();
    // The procedure may return no row, which counts as 0.
    const qint32 n = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return n;
}

qint32 CountCategoryEvents(TDB& DB, qint32 idCategory) {
    return CategoryCount(DB, QStringLiteral("select count(idTask) from TaskEditView where Status=0 and Category=:P0"),
                         idCategory);
}

qint32 CountListToDos(TDB& DB, qint32 idList) {
    return CategoryCount(DB, QStringLiteral("select count(idToDo) from ToDoEditView where Status=0 and idList=:P0"),
                         idList);
}

qint32 CountAccountToDos(TDB& DB, qint32 idAccount) {
    return CategoryCount(DB,
                         QStringLiteral("select count(idToDo) from ToDoEditView where Status=0 and idList=any(select "
                                        "idToDoList from ToDoListEditView where idAccount=:P0)"),
                         idAccount);
}

qint32 CountTreeNotes(TDB& DB, qint32 idTree) {
    return CategoryCount(DB, QStringLiteral("select count(idNote) from NoteEditView where Status=0 and idNoteTree=:P0"),
                         idTree);
}

qint32 CountAccountNotes(TDB& DB, qint32 idAccount) {
    return CategoryCount(DB,
                         QStringLiteral("select count(idNote) from NoteEditView where Status=0 and idNoteTree=any(select "
                                        "idNoteTree from NoteTreeEditView where idAccount=:P0)"),
                         idAccount);
}

// Groups keep their members in Assignees, with the group's id in idTask. The inner select leaves
// out members whose Status is not 0.
qint32 CountGroupContacts(TDB& DB, qint64 idGroup) {
    return CategoryCount(DB,
                         QStringLiteral("select count(idContact) from Assignees where idContact=any(select idContact "
                                        "from ContactEditView where Status=0) and idTask=:P0"),
                         idGroup);
}

// With Collected the count covers all accounts and idAccount is not used; otherwise collected
// addresses are left out.
qint32 CountContacts(TDB& DB, qint32 idAccount, bool Collected) {
    if (Collected)
        return qint32(DB.ReadFieldAsInt64(
            QStringLiteral("select count(idContact) from ContactEditView where Status=0 and CollAdr=1")));
    return CategoryCount(
        DB, QStringLiteral("select count(idContact) from ContactEditView where Status=0 and idAccount=:P0 and CollAdr=0"),
        idAccount);
}

// Group 0 counts every live entry, in a group or not. For other groups the idContact column of
// Assignees holds the entry's id.
qint32 CountPassEntries(TDB& DB, qint64 idGroup) {
    if (idGroup == 0)
        return qint32(DB.ReadFieldAsInt64(QStringLiteral("select count(idPassEntry) from PassEntryEditView where Status=0")));
    return CategoryCount(DB,
                         QStringLiteral("select count(idContact) from Assignees where idContact=any(select idPassEntry "
                                        "from PassEntryEditView where Status=0) and idTask=:P0"),
                         idGroup);
}
