#pragma once
// TContact: a card of values, one per field of its list's contact field
// definitions, in a plain and a rich form; its subject is derived from the
// name fields. A contact group is a contact of a group list (name field 80).
// TContactList owns its contacts and the field definitions their values
// refer to; it reads live or trashed contacts or groups, ordinary ones or
// collected e-mail addresses.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QByteArray>
#include <QRect>
#include <QStringList>
#include <memory>

class TContactField;
class TContactFieldList;
class TContactList;

// Where the contact field data is split between its column and its blob.
inline constexpr qsizetype ContactFieldDataSplit = 3000;

class TContact : public TVexaItem {
public:
    explicit TContact(TContactList& List);
    TContact(TContactList& List, TForLoading Loading);
    ~TContact() override;

    TContactList& GetList() const;
    bool IsGroup() const;

    qint32 idAccount() const { return FidAccount; }
    void SetidAccount(qint32 Value);
    bool Favorite() const { return FFavorite; }
    void SetFavorite(bool Value);
    TDateTime LastUsed() const { return FLastUsed; }
    void SetLastUsed(TDateTime Value);
    qint32 AvaColor() const { return FAvaColor; }
    void SetAvaColor(qint32 Value) { FAvaColor = Value; }
    bool HasPicture() const { return FHasPicture; }
    bool PictureChanged() const { return FPictureChanged; }
    QRect ImageCropRect() const { return FImageCropRect; }
    bool SubjectChanged() const { return FSubjectChanged; }
    // Identifiers of date fields changed through the by-identifier setters.
    const QStringList& DateFieldsChanged() const { return FDateFieldChanged; }
    // Groups: the per-user expanded state.
    bool Expanded() const { return FExpanded; }

    QString GetField(qsizetype Index) const;
    QString GetFieldHTML(qsizetype Index);
    void SetField(qsizetype Index, const QString& Value);
    void SetFieldHTML(qsizetype Index, const QString& Value);
    QString GetFieldByID(qint32 idField);
    QString GetFieldByIDHTML(qint32 idField);
    void SetFieldByID(qint32 idField, const QString& Value);
    void SetFieldByIDHTML(qint32 idField, const QString& Value);

    const QString& FullName() const { return FSubject; }
    void SetFullName(const QString& Value);
    QString GetNotesHTML() { return GetFieldByIDHTML(99); }
    void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(99, Value); }
    QString GetGroupNames();
    void UpdateGroupNames();

    QString GetShortText() override;
    QString GetPath() override;
    QString GetFullText() override;
    QString GetForNoteText();
    QString GetFirstAddress() const;
    QString GetFirstEMail() const;
    QString GetFirstPhone() const;
    QString GetInitials(bool LastNameFirst);
    bool IsEmpty();
    bool IsEqual(TContact& Contact);
    void Assign(const TVexaItem& Item, bool FullCopy) override;

    // The encoded field data as it is written (favourite record first).
    QByteArray EncodeFieldsData();
    // Replaces the values from encoded data; disabled and unknown fields dropped.
    void DecodeFieldsData(const QByteArray& Data);
    // The colour a contact stored without one shows, made from its identifier.
    static qint32 ColorOfID(qint64 ID);

    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement);
    void Store(bool InTransaction) override;
    void StoreIndex(qint64 AidParent);
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // The picture and the yearly events of date fields are kept by their
    // own unit; until it is there these write nothing.
    virtual void StorePicture(bool /*InTransaction*/) {}
    virtual void StoreDateField(qsizetype /*Index*/) {}
    virtual void StoreContacts(bool /*InTransaction*/) {}

protected:
    TContactFieldList& Fields() const;
    TContactField* FieldAt(qsizetype Index) const;
    bool SetPlainValue(qsizetype Index, const QString& Value);
    bool SetRichValue(qsizetype Index, const QString& Value);
    // The enabled field at Index with room for its value in both lists, or
    // none; and a value as that field keeps it (dates checked, yes/no as
    // "1"/"0", check lists as their items, control characters blanked).
    const TContactField* FieldForValue(qsizetype Index);
    QString KeptValue(const TContactField& Field, const QString& Value, bool Plain) const;
    // After a value changed: the stamp, and the subject when it is a name.
    void ValueChanged(const TContactField& Field, const QString& PlainValue);
    bool SetValueByID(qint32 idField, const QString& Value, bool Rich);
    void ApplySubjectRule(qint32 idField, const QString& PlainValue);
    QString PlainByID(qint32 idField) const;
    QString AddressBlockText(qsizetype HeadIndex) const;
    QString ValuesText();
    void BindStatement(TSQL& Statement, bool New);

    qint32 FidAccount = 0;
    QStringList FFields;
    QStringList FFieldsHTML;
    bool FFieldsHTMLLinksLoaded = false;
    bool FHasPicture = false;
    // The picture block of the stream record, kept as it came.
    QByteArray FPictureData;
    QString FGroupNames;
    bool FSubjectChanged = false;
    QStringList FDateFieldChanged;
    bool FPictureChanged = false;
    qint32 FAvaColor = 0;
    QRect FImageCropRect;
    TDateTime FLastUsed;
    bool FFavorite = false;
    bool FExpanded = false;
};

class TContactList : public TVexaItemList {
public:
    explicit TContactList(TDB& DB, bool Group = false, bool CollectedAdr = false, bool Deleted = false);
    ~TContactList() override;

    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value) { FDefaultidAccount = Value; }
    TContactFieldList& Fields() const { return *FFields; }
    bool CollectedAdr() const { return FCollectedAdr; }
    bool Group() const { return FItemType == itContGroup; }
    bool GrNamesLoaded() const { return FGrNamesLoaded; }
    TContact* Get(qsizetype Index) const { return static_cast<TContact*>(TVexaItemList::Get(Index)); }
    TContact* operator[](qsizetype Index) const { return Get(Index); }

    TContact* AddNew();
    void LoadFromSQL(TSQL& Query) override;
    void Load(const QString& IDs) override;
    void LoadAccount(qint32 AidAccount);
    // Group names of the whole list in one pass; kept by the group unit.
    virtual void LoadGroupNames() { FGrNamesLoaded = true; }

private:
    qint32 FDefaultidAccount = 1;
    std::unique_ptr<TContactFieldList> FFields;
    bool FCollectedAdr = false;
    bool FGrNamesLoaded = false;
};
