#pragma once
// The definitions of the fields of contacts or of contact groups: the
// built-in fields the database creates (their kinds fixed by identifier,
// their default names from the language texts) and the user's own, and the
// address blocks: five consecutive definitions holding one postal address,
// the first of them (the head) carrying the block's name.

#include "core/items/BaseField.h"

class TContactFieldList;

// The language text naming a built-in field (1 to 99).
qint32 ContactFieldTextID(qint32 ID);

class TContactField : public TBaseField {
public:
    explicit TContactField(TContactFieldList& List);

    qint32 GetidParent() const;
    void SetidParent(qint32 Value);
    qint32 TaskCategory() const { return FTaskCategory; }
    void SetTaskCategory(qint32 Value);
    bool ShowAtBottom() const { return FShowAtBottom; }
    void SetShowAtBottom(bool Value);
    QString GetAddressName() const;
    void SetAddressName(const QString& Value);

    TFieldType GetFieldType() const override;
    QString GetName() const override;
    void SetName(const QString& Value) override;
    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement) override;
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) const override;
    void Assign(const TBaseField& Field) override;

private:
    TContactFieldList& ContactList() const;
    // The default text of the part of an address block.
    QString PartDefaultName() const;

    qint32 FTaskCategory = -1;
    bool FShowAtBottom = false;
    mutable qint32 FidParent = 0;

    friend class TContactFieldList;
};

class TContactFieldList : public TBaseFieldList {
public:
    // Load false: an empty list (filled by a stream).
    TContactFieldList(TDB& DB, bool Group, bool Load = true);

    bool Group() const { return FGroup; }
    TContactField* Get(qsizetype Index) const { return static_cast<TContactField*>(TBaseFieldList::Get(Index)); }
    TContactField* FindField(qint32 ID) const { return static_cast<TContactField*>(TBaseFieldList::FindField(ID)); }

    TBaseField* AddNew() override;
    using TBaseFieldList::AddField;
    using TBaseFieldList::IndexOfField;
    qsizetype IndexOfField(const QString& Name, TFieldType FieldType, bool EnabledOnly) const;
    qsizetype AddField(const QString& AName, TFieldType AFieldType);
    qsizetype AddAddress(const QString& AName, qint32 AID);
    qsizetype IndexOfAddressField(const QString& AName, qint32 AidParent, bool EnabledOnly = true) const;
    qsizetype AddAddressField(const QString& AName, qint32 AidParent, qint32 AID);
    void DeleteField(qint32 idField, bool DeleteInDB, bool InTransaction) override;

private:
    bool FGroup;
};
