#pragma once
// Definitions of the user-definable fields of contacts, groups, to-dos and
// password entries: identifier, name, kind, choices, whether shown, and the
// place in the user's order. TBaseFieldList keeps the enabled definitions
// first (positions 0 to EnabledCount - 1, in the user's order), then the
// switched-off and never-enabled ones; it owns its definitions. Kinds fill
// in the columns and statements.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TMemoryStream;
class TBaseFieldList;

class TBaseField {
public:
    explicit TBaseField(TBaseFieldList& List);
    virtual ~TBaseField();
    TBaseField(const TBaseField&) = delete;
    TBaseField& operator=(const TBaseField&) = delete;

    TBaseFieldList& List() const { return *FList; }
    qint32 idField() const { return FidField; }
    TDateTime LastChanged() const { return FLastChanged; }
    void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
    qint8 Enabled() const { return FEnabled; }
    bool Modified() const { return FModified; }
    // Unmarked, the definition is left as stored (a copy that must not be
    // written over the stored one); marking it again marks its content only.
    void SetModified(bool Value) {
        FModified = Value;
        if (!Value) FUserDataModified = false;
    }
    bool UserDataModified() const { return FUserDataModified; }
    const QString& StoredName() const { return FName; }
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);
    TFieldType StoredType() const { return FType; }
    // A kind code from another copy or version that this one does not know:
    // the definition works as text and keeps the code until its kind is
    // changed. -1 for a known kind.
    qint32 ForeignType() const { return FForeignType; }
    // The kind code written to the database and to streams.
    qint32 StoredTypeCode() const { return FForeignType >= 0 ? FForeignType : qint32(FType); }
    const QStringList& Values() const { return FValues; }
    void SetValues(const QStringList& Value);

    virtual TFieldType GetFieldType() const { return FType; }
    void SetFieldType(TFieldType Value);
    virtual QString GetName() const { return FName; }
    virtual void SetName(const QString& Value);
    virtual void LoadFromSQL(TSQL& Query) = 0;
    // Binds the list's update or insert statement and runs it.
    virtual void StoreToSQL(TSQL& Statement) = 0;
    virtual void LoadFromStream(TMemoryStream& Stream);
    virtual void StoreToStream(TMemoryStream& Stream) const;
    virtual void Assign(const TBaseField& Field);

    void Store(bool InTransaction);

protected:
    bool ReadOnly() const;
    // LastChanged := now and Modified.
    void Stamp();

    TBaseFieldList* FList;
    bool FModified = false;
    bool FUserDataModified = false;
    qint32 FidField = 0;
    TDateTime FLastChanged;
    qint8 FEnabled = -1;
    QString FName;
    qint32 FIndex = 0;
    TFieldType FType = ftText;
    qint32 FForeignType = -1;
    QStringList FValues;

    friend class TBaseFieldList;
};

// The whole of a definition list at one moment: each definition's record
// and per-user place, in list order, and how many were enabled.
struct TBaseFieldListState {
    struct TEntry {
        qint32 idField = 0;
        qint32 Index = 0;
        QByteArray Record;
    };
    std::vector<TEntry> Fields;
    qint32 EnabledCount = 0;
};

class TBaseFieldList {
public:
    virtual ~TBaseFieldList();
    TBaseFieldList(const TBaseFieldList&) = delete;
    TBaseFieldList& operator=(const TBaseFieldList&) = delete;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TBaseField* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    qint32 EnabledCount() const { return FEnabledCount; }
    qint32 idNoteField() const { return FidNoteField; }
    // Whether the user may not change definitions (a right of the login).
    bool DefinitionsReadOnly() const;

    virtual void Clear();
    virtual TBaseField* AddNew() = 0;
    virtual void LoadFromSQL(TSQL& Query);
    virtual void LoadFromStream(TMemoryStream& Stream);
    virtual void StoreToStream(TMemoryStream& Stream) const;
    virtual qsizetype IndexOfFieldByName(const QString& Name) const;
    virtual void DeleteField(qint32 idField, bool DeleteInDB, bool InTransaction);

    void Delete(qsizetype Index);
    QString GetEnabledID() const;
    qsizetype IndexOfField(qint32 ID, bool EnabledOnly) const;
    TBaseField* FindField(qint32 ID) const;
    qsizetype AddField(const QString& AName, qint32 AID);
    qsizetype AddField(const TBaseField& Field);
    void LoadAll();
    void LoadEnabled();
    void Store(bool InTransaction);
    // Whether Other holds the same definitions in the same places with the
    // same stored types, so that an item's values read under one list mean
    // the same under the other.
    bool SameLayout(const TBaseFieldList& Other) const;

    // Moves the definition at From to the place To without letting it
    // cross the end of the enabled ones; answers where it went.
    qsizetype MoveField(qsizetype From, qsizetype To);
    // What a dialog's Cancel puts back. Definitions still in the list keep
    // their objects (editors point at them); ones gone since are made
    // again and ones added since leave.
    TBaseFieldListState SaveState() const;
    void RestoreState(const TBaseFieldListState& State);

    QString FLoadTable;
    QString FLoadFields;
    QString FSelectStr;
    QString FLoadSQL;
    QString FUpdateSQL;
    QString FInsertSQL;
    QString FUserDataTable;
    QString FDeleteTable;

protected:
    explicit TBaseFieldList(TDB& DB);
    // The load statement from the load fields, table and selection.
    void BuildLoadSQL();
    TBaseField* Append(std::unique_ptr<TBaseField> Field);
    // Moves the definition at From to To; answers To.
    qsizetype Move(qsizetype From, qsizetype To);
    // Enables the definition at Index: moved to the end of the enabled block.
    qsizetype EnableAt(qsizetype Index);
    // Switches the definition at Index off: moved to the first switched-off place.
    qsizetype DisableAt(qsizetype Index);

    TDB* FDB;
    qint32 FEnabledCount = 0;
    qint32 FidNoteField = 0;
    std::vector<std::unique_ptr<TBaseField>> FItems;

    friend class TBaseField;
};
