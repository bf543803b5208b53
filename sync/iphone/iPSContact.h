#pragma once
// The phone's address book as the iPhone server keeps it: a contact with its
// e-mail addresses, postal addresses, dates, telephone numbers, messaging
// accounts and web addresses, and a contact group. The server's lists own the
// records; each reads itself from the phone's XML and writes itself for a
// store batch.

#include "core/utils/DateTime.h"

#include <QString>
#include <memory>
#include <vector>

class TiPhoneServer;
class TXMLNode;
class TiPSContGroup;

struct TiPSEMail {
    QString Address;
    QString FieldType;
};

struct TiPSAddress {
    QString FieldType;
    QString Country;
    QString City;
    QString State;
    QString Street; // several lines joined by CR LF
    QString ZIP;
};

// Year 1 stands for a date without year.
struct TiPSDate {
    QString FieldType;
    qint32 Year = 0;
    qint32 Month = 0;
    qint32 Day = 0;
};

struct TiPSPhone {
    QString Number;
    QString FieldType;
};

struct TiPSIM {
    QString Service;
    QString ID;
    QString FieldType;
};

struct TiPSURL {
    QString Link;
    QString FieldType;
};

class TiPSContact {
public:
    explicit TiPSContact(TiPhoneServer* Server);
    ~TiPSContact();
    TiPSContact(const TiPSContact&) = delete;
    TiPSContact& operator=(const TiPSContact&) = delete;

    // Fills the record from one element of the phone; the numbers it needs
    // must be whole numbers and its dates real ones, else EConvertError.
    void LoadFromNode(TXMLNode* Node);
    // The record as the store batches send it, LF line breaks.
    QString XML() const;
    void Store(bool Batch);
    // With Batch false a contact the phone has never seen is freed at once.
    void Delete(bool Batch);

    // The display name, else first and last name.
    QString Title() const;

#define VEXA_IPS_TEXT(Name)                                    \
    const QString& Name() const { return F##Name; }            \
    void Set##Name(const QString& Value) { F##Name = Value; }
    VEXA_IPS_TEXT(FirstName)
    VEXA_IPS_TEXT(LastName)
    VEXA_IPS_TEXT(MiddleName)
    VEXA_IPS_TEXT(Prefix)
    VEXA_IPS_TEXT(Suffix)
    VEXA_IPS_TEXT(NickName)
    VEXA_IPS_TEXT(FirstNamePhonetic)
    VEXA_IPS_TEXT(LastNamePhonetic)
    VEXA_IPS_TEXT(MiddleNamePhonetic)
    VEXA_IPS_TEXT(Organization)
    VEXA_IPS_TEXT(JobTitle)
    VEXA_IPS_TEXT(Department)
    VEXA_IPS_TEXT(Notes)
#undef VEXA_IPS_TEXT
    TDateTime Birthday() const { return FBirthday; }
    void SetBirthday(TDateTime Value) { FBirthday = Value; }
    const QString& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& Value) { FDisplayName = Value; }
    qint32 ID() const { return FID; }
    TDateTime CreatedTime() const { return FCreated; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

    qsizetype EMailsCount() const { return qsizetype(FEMails.size()); }
    TiPSEMail* NewEMail();
    TiPSEMail* GetEMail(qsizetype Index) const { return FEMails.at(size_t(Index)).get(); }
    void DeleteEMail(TiPSEMail* Entry);
    void ClearEMails() { FEMails.clear(); }
    qsizetype AddressesCount() const { return qsizetype(FAddresses.size()); }
    TiPSAddress* NewAddress();
    TiPSAddress* GetAddress(qsizetype Index) const { return FAddresses.at(size_t(Index)).get(); }
    void DeleteAddress(TiPSAddress* Entry);
    void ClearAddresses() { FAddresses.clear(); }
    qsizetype DatesCount() const { return qsizetype(FDates.size()); }
    TiPSDate* NewDate();
    TiPSDate* GetDate(qsizetype Index) const { return FDates.at(size_t(Index)).get(); }
    void DeleteDate(TiPSDate* Entry);
    void ClearDates() { FDates.clear(); }
    qsizetype PhonesCount() const { return qsizetype(FPhones.size()); }
    TiPSPhone* NewPhone();
    TiPSPhone* GetPhone(qsizetype Index) const { return FPhones.at(size_t(Index)).get(); }
    void DeletePhone(TiPSPhone* Entry);
    void ClearPhones() { FPhones.clear(); }
    qsizetype IMsCount() const { return qsizetype(FIMs.size()); }
    TiPSIM* NewIM();
    TiPSIM* GetIM(qsizetype Index) const { return FIMs.at(size_t(Index)).get(); }
    void DeleteIM(TiPSIM* Entry);
    void ClearIMs() { FIMs.clear(); }
    qsizetype URLsCount() const { return qsizetype(FURLs.size()); }
    TiPSURL* NewURL();
    TiPSURL* GetURL(qsizetype Index) const { return FURLs.at(size_t(Index)).get(); }
    void DeleteURL(TiPSURL* Entry);
    void ClearURLs() { FURLs.clear(); }

    qsizetype GroupsCount() const { return qsizetype(FGroups.size()); }
    TiPSContGroup* GetGroup(qsizetype Index) const { return FGroups.at(size_t(Index)); }
    // A null group counts as a member, so it is never added.
    bool IsInGroup(const TiPSContGroup* Group) const;
    void AddToGroup(TiPSContGroup* Group);
    void RemoveFromGroup(const TiPSContGroup* Group);
    void RemoveFromAllGroups() { FGroups.clear(); }

private:
    friend class TiPhoneServer;

    TiPhoneServer* FiPServer;
    qint32 FID = 0;
    TDateTime FCreated;
    TDateTime FUpdatedTime;
    QString FFirstName, FLastName, FMiddleName, FPrefix, FSuffix, FNickName;
    QString FFirstNamePhonetic, FLastNamePhonetic, FMiddleNamePhonetic;
    QString FOrganization, FJobTitle, FDepartment;
    TDateTime FBirthday;
    QString FNotes;
    std::vector<std::unique_ptr<TiPSEMail>> FEMails;
    std::vector<std::unique_ptr<TiPSAddress>> FAddresses;
    std::vector<std::unique_ptr<TiPSDate>> FDates;
    std::vector<std::unique_ptr<TiPSPhone>> FPhones;
    std::vector<std::unique_ptr<TiPSIM>> FIMs;
    std::vector<std::unique_ptr<TiPSURL>> FURLs;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    std::vector<TiPSContGroup*> FGroups;
    QString FDisplayName;
};

class TiPSContGroup {
public:
    explicit TiPSContGroup(TiPhoneServer* Server) : FiPServer(Server) {}

    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false a group the phone has never seen leaves every
    // contact's membership and is freed at once.
    void Delete(bool Batch);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    qint32 ID() const { return FID; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

private:
    friend class TiPhoneServer;

    TiPhoneServer* FiPServer;
    qint32 FID = 0;
    QString FName;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
};
