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
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TContactField;
class TContactGroup;
class TPicture;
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
    // Contacts only: the picture, read from the row on first use (null for
    // a group). A block that does not decode raises EPictureError.
    TPicture* GetPicture();
    // Copies the graphic; null or a picture without one clears it.
    void SetPicture(const TPicture* Picture);
    void SetImageCropRect(const QRect& Value);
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
    // The stored values as the load left them, until the lists are first
    // made (empty after that, and for a contact not loaded): each value
    // behind two characters, its index in the field list (the top bit set
    // for a date, whose value is its day number) and its length.
    QStringView PackedValues() const { return FPackedValues; }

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
    // Every e-mail address of the contact, lower-cased, each once.
    QStringList GetEMails() const;
    QString GetFirstPhone() const;
    QString GetInitials(bool LastNameFirst);
    bool IsEmpty();
    bool IsEqual(TContact& Contact);
    void Assign(const TVexaItem& Item, bool FullCopy) override;

    // The encoded field data as it is written (favourite record first).
    QByteArray EncodeFieldsData();
    // Replaces the values from encoded data; disabled and unknown fields dropped.
    void DecodeFieldsData(QByteArrayView Data);
    // The colour a contact stored without one shows, made from its identifier.
    static qint32 ColorOfID(qint64 ID);

    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement);
    void Store(bool InTransaction) override;
    void StoreIndex(qint64 AidParent);
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // Writes the picture block, or NULL for a cleared picture, when it changed.
    void StorePicture(bool InTransaction);
    // Keeps the yearly event of the date field at Index in step with its
    // value and the contact's name: made, moved to this year's day and
    // retitled, or deleted when the date is cleared or the field keeps no
    // event. Inside the caller's write transaction 1. New: the contact's row
    // was inserted by this store, so no event of it can exist yet.
    virtual void StoreDateField(qsizetype Index, bool New = false);
    // Groups: the member rows.
    virtual void StoreContacts(bool /*InTransaction*/) {}
    virtual bool ContactsModified() const { return false; }

protected:
    // Reads the kind's own part of the stream record; the answer applies it
    // once the whole record has been read.
    virtual std::function<void()> ReadKindRecord(TMemoryStream& /*Stream*/) { return {}; }
    TContactFieldList& Fields() const;
    TContactField* FieldAt(qsizetype Index) const;
    // Assign's two ways with the values: whole, for a stored row under the
    // same field definitions, or value by value through the setters.
    bool TakesValuesWhole(const TContact& Source, bool FullCopy) const;
    void AssignValues(TContact& Source);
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
    // The picture object with its change hook, created when missing.
    TPicture& MakePicture();
    // The stored block of the row, empty when none.
    QByteArray StoredPictureBlock();
    // The block as it is to be written now, the picture loaded or not.
    QByteArray CurrentPictureBlock();

    // A loaded contact keeps its values as one decoded text, each value
    // behind two characters (its list index, with the top bit set for a
    // date, and its length), until they are first used: most of a large
    // list is never looked at value by value. EnsureValues makes the two
    // lists from it.
    void EnsureValues() const;
    // The plain value at Index straight from the packed values.
    QString PackedPlainValue(qsizetype Index) const;

    qint32 FidAccount = 0;
    mutable QString FPackedValues;
    mutable QStringList FFields;
    mutable QStringList FFieldsHTML;
    bool FFieldsHTMLLinksLoaded = false;
    bool FHasPicture = false;
    std::unique_ptr<TPicture> FPicture;
    QString FGroupNames;
    bool FSubjectChanged = false;
    QStringList FDateFieldChanged;
    bool FPictureChanged = false;
    qint32 FAvaColor = 0;
    QRect FImageCropRect;
    TDateTime FLastUsed;
    bool FFavorite = false;
    bool FExpanded = false;

    friend class TContactList;
    friend class TContactGroup;
};

class TContactList : public TVexaItemList {
public:
    explicit TContactList(TDB& DB, bool Group = false, bool CollectedAdr = false, bool Deleted = false);
    ~TContactList() override;

    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value) { FDefaultidAccount = Value; }
    TContactFieldList& Fields() const { return *FFieldsRef; }
    // The list works on someone else's definitions, which it does not free.
    void UseFields(TContactFieldList& Fields);
    bool NotOwnFields() const { return FNotOwnFields; }
    bool CollectedAdr() const { return FCollectedAdr; }
    bool Group() const { return FItemType == itContGroup; }
    bool GrNamesLoaded() const { return FGrNamesLoaded; }
    TContact* Get(qsizetype Index) const { return static_cast<TContact*>(TVexaItemList::Get(Index)); }
    TContact* operator[](qsizetype Index) const { return Get(Index); }

    TContact* AddNew();
    void LoadFromSQL(TSQL& Query) override;
    void Load(const QString& IDs) override;
    void LoadAccount(qint32 AidAccount);
    // The contacts of any of the groups (a comma list of identifiers; what
    // is no number is dropped), each once.
    void LoadGroups(const QString& IDs);
    // Every contact's group names in the group tree's order, in one pass.
    void LoadGroupNames();
    // The same from groups already loaded in the group tree's order (the
    // contacts window's own); a short list reads only its members' rows.
    void LoadGroupNames(TContactList& SortedGroups);
    // Reads ahead, on this list's own connection, the member rows that the
    // next LoadGroupNames would read (a refresh thread does this, so the
    // window's merge reads nothing). The rows are used once.
    void ReadMemberRows();
    // Groups: the contact ID becomes a member of exactly the named groups;
    // missing groups are added. Nothing is stored.
    void SetGroupNames(const QString& ID, const QString& GroupNames);
    void SetGroupNames(const QString& ID, const QStringList& AGroupNames);
    // From the last contact back: the first whose values contain Text
    // (both lower-cased in the user's locale); -1 when none.
    qsizetype FindText(const QString& Text);
    // Every contact's values as one text, in list order.
    QStringList FindTexts();
    // The user's manual order under the group (null: the whole list).
    void LoadIndex(TContactGroup* Group);
    void StoreIndex(TContactGroup* Group);
    // The definitions, then every contact, with progress.
    void Store(bool InTransaction);
    void StoreToStream(TMemoryStream& Stream) override;
    // A record of the other kind leaves the list empty. OldIDs, when given,
    // receives the identifiers the records carried.
    void LoadFromStream(TMemoryStream& Stream, QStringList* OldIDs = nullptr);
    // The hidden calendar of the birthdays, asked once.
    qint32 BirthdaysCalendar();
    // Whether the category (of kind ctCategory) exists, for a date field's
    // event: read once while Store runs over the list, afresh for a contact
    // stored alone. CategoryMade records one made again during the run.
    bool CategoryExists(qint32 idCategory);
    void CategoryMade(qint32 idCategory);

private:
    std::unique_ptr<TContact> NewItem(bool ForLoading);
    TContact* AddLoaded(TSQL& Query);
    // The (group, contact) rows of this list's contacts through DB.
    std::vector<std::pair<qint64, qint64>> MemberRows(TDB& DB);

    qint32 FDefaultidAccount = 1;
    // Owned unless the list works on someone else's (FNotOwnFields).
    std::unique_ptr<TContactFieldList> FFields;
    TContactFieldList* FFieldsRef = nullptr;
    bool FNotOwnFields = false;
    qint32 FBirthdaysCalendar = 0;
    bool FStoringList = false;
    std::unique_ptr<std::vector<qint32>> FStoreCategories;
    bool FCollectedAdr = false;
    bool FGrNamesLoaded = false;
    std::unique_ptr<std::vector<std::pair<qint64, qint64>>> FMemberRows;
    qsizetype FMemberRowsFor = -1;
};
