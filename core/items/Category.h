#pragma once
// Categories of events, to-dos and messages: a name and a colour shared by
// all users of a database, with a holiday mark and a kind for categories
// brought in by subscriptions and shared outside calendars (both kept as
// prefixes of the stored name). TCategoryList owns its categories. The
// free routines count the live items of a category or container.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TMemoryStream;
class TCategoryList;

enum TCategoryType : qint8 { ctCategory = 0, ctSubscriptionCat = 1, ctGoogleShared = 2 };
// A set of kinds, one bit per kind.
using TCategoryTypes = unsigned;
inline constexpr TCategoryTypes AllCategoryTypes = 0x7;
inline constexpr TCategoryTypes CategoryTypeBit(TCategoryType Type) { return 1u << unsigned(Type); }

inline constexpr int CategoryNoColor = 0x1FFFFFFF;

TCategoryType CategoryTypeOfName(const QString& Name);

class TCategory {
public:
    explicit TCategory(TCategoryList* List = nullptr);
    virtual ~TCategory() = default;
    TCategory(const TCategory&) = delete;
    TCategory& operator=(const TCategory&) = delete;

    TCategoryList* List() const { return FList; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    qint32 idCategory() const { return FidCategory; }
    void SetidCategory(qint32 Value);
    TDateTime LastChanged() const { return FLastChanged; }
    // A stamp taken over from elsewhere (a copy between databases): marks
    // the category for storing without stamping it anew.
    void SetLastChanged(TDateTime Value) {
        FLastChanged = Value;
        FModified = true;
    }
    QString GetName() const;
    void SetName(const QString& Value);
    // The name as stored: holiday and kind prefixes, then the name.
    QString StoredName() const;
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value);
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);
    TCategoryType Type() const { return FType; }
    void SetCategoryType(TCategoryType Value);
    bool IsHoliday() const { return FIsHoliday; }
    void SetIsHoliday(bool Value);
    bool GetReadOnly() const { return FType != ctCategory; }

    void Assign(const TCategory* Category, bool FullCopy);
    void LoadFromSQL(TSQL& Query);
    void Store(TDB& DB, bool InTransaction);
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

    std::function<void(TCategory& Sender)> OnBeforeChange;
    std::function<void(TCategory& Sender)> OnChanged;

protected:
    virtual void DoBeforeChange();
    void Stamp();

    TCategoryList* FList;
    bool FModified = false;
    // The identifier AddNew drew; a category read or given one has another.
    qint32 FFreshID = 0;
    bool FStored = false;
    qint32 FidCategory = 0;
    TDateTime FLastChanged;
    QString FName;
    qint32 FColor = CategoryNoColor;
    qint32 FIndex = -1;
    TCategoryType FType = ctCategory;
    bool FIsHoliday = false;

    friend class TCategoryList;
};

class TCategoryList {
public:
    explicit TCategoryList(TDB& DB);
    TCategoryList(const TCategoryList&) = delete;
    TCategoryList& operator=(const TCategoryList&) = delete;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TCategory* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }

    TCategory* AddNew();
    qsizetype IndexOfCategory(qint32 ID) const;
    qsizetype IndexOfCategory(const QString& AName) const;
    TCategory* FindCategory(qint32 ID) const;
    qint32 FindCategory(const QString& AName, bool AllowAdd);
    void AddCategory(const TCategory& Category);
    void DeleteCategory(qint32 idCategory, bool InTransaction);
    void Clear() { FItems.clear(); }
    void Load(TCategoryTypes Types = AllCategoryTypes);
    void Store(bool InTransaction);

private:
    bool CanEdit() const;

    TDB* FDB;
    std::vector<std::unique_ptr<TCategory>> FItems;
};

// Live items of a category or container, as the user may read them.
qint32 CategoryItemCount(TDB& DB, qint32 idCategory);
qint32 CountCategoryEvents(TDB& DB, qint32 idCategory);
qint32 CountListToDos(TDB& DB, qint32 idList);
qint32 CountAccountToDos(TDB& DB, qint32 idAccount);
qint32 CountTreeNotes(TDB& DB, qint32 idTree);
qint32 CountAccountNotes(TDB& DB, qint32 idAccount);
qint32 CountGroupContacts(TDB& DB, qint64 idGroup);
qint32 CountContacts(TDB& DB, qint32 idAccount, bool Collected);
qint32 CountPassEntries(TDB& DB, qint64 idGroup);
// The category's row alone (its items are the caller's).
void DeleteCategoryRow(TDB& DB, qint32 idCategory, bool InTransaction);
