/*
 * Declares the contact and group records that are filled from the phone's XML, edited through
 * plain accessors and written back as XML. The simple setters change only the field, so an edit
 * has to be followed by Store, whereas the group's membership methods set the update mark
 * themselves. A contact owns its typed entries through TAnSEntryList and hands out bare pointers
 * to them. Its groups are not stored in it: it finds them through the server by its identifier.
 * Both classes have protected constructors, so other code obtains records from Create, which lists
 * them with the server, or from NewDetached.
 */
#pragma once
// The PC's copies of the program's own contacts and contact groups on the
// app: a contact with its name parts, notes, picture and four lists of
// typed entries; a group with its name, notes, picture, parent and member
// identifiers. Owned by the server's lists (akVexaContact, akVexaContGroup).

#include "sync/android/AndroidExtRecords.h"

// A postal address entry; its Value is not used.
struct TAnSVexaAddressField : TAnSVexaField {
    QString Country;
    QString City;
    QString State;
    QString Street; // lines end in CR LF
    QString ZIP;
};

// The group is the side that stores membership; a contact added or removed therefore changes the
// group's record and not the contact's.
class TAnSVexaContGroup : public TAnSVexaBaseItem {
public:
    static TAnSVexaContGroup* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSVexaContGroup> NewDetached(TAndroidServerExt* Server);
    ~TAnSVexaContGroup() override;
    QString ElementName() const override { return QStringLiteral("group"); }

    // The name is kept in the FTitle field of the base, which BuildXML writes as "name".
    const QString& Name() const { return FTitle; }
    void SetName(const QString& Value) { FTitle = Value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    // Gives the field itself for writing, so a change made through it sets no update mark. The
    // bytes are the decoded picture; Base64 is applied only in the XML. Empty means that no
    // picture is sent.
    QByteArray& Thumbnail() { return FThumbnail; }
    // 0: at the top.
    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value) { FParentID = Value; }
    // Offers the parent through the base's interface, so that code knowing only base records can
    // climb from a group to its parents.
    qint64 ChainParentID() const override { return FParentID; }

    // The members' identifiers; every change marks the group updated.
    const QStringList& ContactIDs() const { return FContactIDs; }
    void SetContactIDs(const QStringList& Value);
    // False when the identifier is already a member; the group is then not marked.
    bool AddContactID(const QString& ID);
    // Every occurrence; true when one went.
    bool RemoveContactID(const QString& ID);

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akVexaContGroup; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    explicit TAnSVexaContGroup(TAndroidServerExt* Server);
    // Sets the mark but sends nothing; the change goes out with a later batch.
    void MembersChanged() { FUpdated = true; }

    QString FNotes;
    QByteArray FThumbnail;
    QStringList FContactIDs;
    qint64 FParentID = 0;
};

// An owned list of entries of one kind (phones, internet fields, custom fields, addresses).
template <class T>
class TAnSEntryList {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    // Throws std::out_of_range for a bad index, a negative one included, as that becomes a huge
    // size_t. The list keeps ownership of the entry.
    T* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    // Appends an entry with default values. The pointer survives later calls of New, since growing
    // the vector moves the unique_ptrs and not the entries; it ends with Delete or Clear.
    T* New() {
        FItems.push_back(std::make_unique<T>());
        return FItems.back().get();
    }
    // Compares addresses, not contents, and frees the entry. A pointer that is not in the list
    // changes nothing.
    void Delete(T* Entry) {
        for (auto it = FItems.begin(); it != FItems.end(); ++it)
            if (it->get() == Entry) {
                FItems.erase(it);
                return;
            }
    }
    // An index out of range is ignored here, unlike in Get. Later entries move down by one, so a
    // loop that deletes by index should run from the last to the first.
    void Delete(qsizetype Index) {
        if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
    }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

// Holding its entries by unique_ptr makes the contact impossible to copy; contents pass between
// two records through TakeContents.
class TAnSVexaContact : public TAnSVexaItem {
public:
    static TAnSVexaContact* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSVexaContact> NewDetached(TAndroidServerExt* Server);
    ~TAnSVexaContact() override;
    QString ElementName() const override { return QStringLiteral("contact"); }

    const QString& LastName() const { return FLastName; }
    void SetLastName(const QString& Value) { FLastName = Value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    const QString& Company() const { return FCompany; }
    void SetCompany(const QString& Value) { FCompany = Value; }
    const QString& MiddleName() const { return FMiddleName; }
    void SetMiddleName(const QString& Value) { FMiddleName = Value; }
    const QString& FirstName() const { return FFirstName; }
    void SetFirstName(const QString& Value) { FFirstName = Value; }
    const QString& NickName() const { return FNickName; }
    void SetNickName(const QString& Value) { FNickName = Value; }
    QByteArray& Thumbnail() { return FThumbnail; }
    TDateTime LastChanged() const { return FUpdatedTime; }
    // Sets the same stamp that ReadElement takes from "lastChanged"; it does not mark the contact
    // updated.
    void SetLastChanged(TDateTime Value) { FUpdatedTime = Value; }
    // First and last name, trimmed.
    QString Title() const { return (FFirstName + u' ' + FLastName).trimmed(); }

    qsizetype PhonesCount() const { return FPhones.Count(); }
    // The entry may be edited in place, but the contact does not notice; call Store afterwards.
    TAnSVexaField* GetPhone(qsizetype Index) const { return FPhones.Get(Index); }
    TAnSVexaField* NewPhone() { return FPhones.New(); }
    void DeletePhone(TAnSVexaField* Entry) { FPhones.Delete(Entry); }
    void DeletePhone(qsizetype Index) { FPhones.Delete(Index); }
    void ClearPhones() { FPhones.Clear(); }
    qsizetype InternetFieldsCount() const { return FInternetFields.Count(); }
    TAnSVexaField* GetInternetField(qsizetype Index) const { return FInternetFields.Get(Index); }
    TAnSVexaField* NewInternetField() { return FInternetFields.New(); }
    void DeleteInternetField(TAnSVexaField* Entry) { FInternetFields.Delete(Entry); }
    void DeleteInternetField(qsizetype Index) { FInternetFields.Delete(Index); }
    void ClearInternetFields() { FInternetFields.Clear(); }
    qsizetype AddressesCount() const { return FAddresses.Count(); }
    TAnSVexaAddressField* GetAddress(qsizetype Index) const { return FAddresses.Get(Index); }
    TAnSVexaAddressField* NewAddress() { return FAddresses.New(); }
    void DeleteAddress(TAnSVexaAddressField* Entry) { FAddresses.Delete(Entry); }
    void DeleteAddress(qsizetype Index) { FAddresses.Delete(Index); }
    void ClearAddresses() { FAddresses.Clear(); }
    qsizetype AdditionalFieldsCount() const { return FAdditionalFields.Count(); }
    TAnSVexaField* GetAdditionalField(qsizetype Index) const { return FAdditionalFields.Get(Index); }
    TAnSVexaField* NewAdditionalField() { return FAdditionalFields.New(); }
    void DeleteAdditionalField(TAnSVexaField* Entry) { FAdditionalFields.Delete(Entry); }
    void DeleteAdditionalField(qsizetype Index) { FAdditionalFields.Delete(Index); }
    void ClearAdditionalFields() { FAdditionalFields.Clear(); }
    // The entry list of a section (1 phones, 2 internet, 4 custom; not 3).
    TAnSEntryList<TAnSVexaField>* EntryList(int Section);

    // Membership in the server's groups; each change marks the group updated.
    void AddToGroup(TAnSVexaContGroup* Group);
    // Compares the identifier as text; a null group gives false.
    bool IsInGroup(const TAnSVexaContGroup* Group) const;
    qint32 GroupsCount() const;
    void RemoveFromAllGroups();

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    // Both overloads are declared in this class because declaring only one would hide a base
    // method of the same name.
    void Delete(bool Batch) override { Delete(Batch, false); }
    void Delete(bool Batch, bool RawContactOnly);
    // A contact deleted on the phone leaves every group first.
    void BeforeDeleteSent() override { RemoveFromAllGroups(); }
    TAnSKind Kind() const override { return akVexaContact; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    // Lets the server use the protected constructor and fields directly.
    friend class TAndroidServerExt;
    explicit TAnSVexaContact(TAndroidServerExt* Server);

    QString FLastName;
    QString FNotes;
    QString FCompany;
    QString FMiddleName;
    QString FFirstName;
    QByteArray FThumbnail;
    TAnSEntryList<TAnSVexaField> FPhones;
    TAnSEntryList<TAnSVexaField> FInternetFields;
    // A list type of its own, which is why EntryList cannot return the addresses.
    TAnSEntryList<TAnSVexaAddressField> FAddresses;
    TAnSEntryList<TAnSVexaField> FAdditionalFields;
    QString FNickName;
};
