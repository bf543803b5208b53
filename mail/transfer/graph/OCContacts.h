#pragma once
// The contact side of the Graph client: contact folders and contacts with
// their e-mail and postal addresses and photo. Both are owned by the
// client's caches; a contact owns its addresses and photo.

#include "core/utils/DateTime.h"
#include "mail/transfer/graph/OCMail.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QJsonObject;
class TOutlookCom;

class TOCContactFolder : public TOCItem {
public:
    explicit TOCContactFolder(TOutlookCom& Owner);
    void LoadFromJSON(const QJsonObject& Object) override;
    // Text that is no JSON object leaves the folder empty.
    void FromJSONText(const QString& Text);

    const QString& DisplayName() const { return FDisplayName; }
    const QString& ParentFolderID() const { return FParentFolderID; }

    QString FDisplayName;
    QString FParentFolderID;
};

struct TOCEMailAddress {
    QString FName;
    QString FAddress;
};

struct TOCAddress {
    QString FCountryOrRegion;
    QString FStreet;
    QString FPostalCode;
    QString FState;
    QString FCity;
};

class TOCContact : public TOCItem {
public:
    explicit TOCContact(TOutlookCom& Owner);
    ~TOCContact() override;
    void LoadFromJSON(const QJsonObject& Object) override { ReadJSONObject(Object); }

    QString ToJSONText() const;
    QJsonObject ToJSON() const;
    void FromJSONText(const QString& Text);
    // Replaces the content (photo aside); a read that fails leaves it reset.
    // A reply with more than three addresses keeps the first three.
    void ReadJSONObject(const QJsonObject& Object);
    // Creates or changes the contact, reads the answer back, then StorePhoto.
    void Store();
    // The photo from the server; a 404 leaves it as it is.
    void LoadPhoto();
    // Sends the photo (or its removal) when it changed.
    void StorePhoto();

    // Raises "Service does not allow more than 3 email addresses" when
    // three are there already.
    TOCEMailAddress& NewEmailAddress();
    qsizetype EMailAddressesCount() const { return qsizetype(FEMailAddresses.size()); }
    TOCEMailAddress& GetEMailAddress(qsizetype Index) { return *FEMailAddresses.at(size_t(Index)); }
    void DeleteEMailAddress(qsizetype Index);
    void DeleteEMailAddress(const TOCEMailAddress* Address);
    void ClearEMailAddresses() { FEMailAddresses.clear(); }

    TOCAddress* HomeAddress() const { return FHomeAddress.get(); }
    TOCAddress* BusinessAddress() const { return FBusinessAddress.get(); }
    TOCAddress* OtherAddress() const { return FOtherAddress.get(); }
    // The contact takes ownership (none removes the address).
    void SetHomeAddress(std::unique_ptr<TOCAddress> Value) { FHomeAddress = std::move(Value); }
    void SetBusinessAddress(std::unique_ptr<TOCAddress> Value) { FBusinessAddress = std::move(Value); }
    void SetOtherAddress(std::unique_ptr<TOCAddress> Value) { FOtherAddress = std::move(Value); }

    // The photo: a PNG picture stays PNG ("png"), any other becomes JPEG
    // ("jpeg"); a null image removes it. Marks the photo changed.
    void SetPhoto(const QImage& Picture, const QByteArray& Format);
    const QImage& Photo() const { return FPhoto; }
    // "png", "jpeg", or empty for no photo.
    const QByteArray& PhotoFormat() const { return FPhotoFormat; }
    bool PhotoChanged() const { return FPhotoChanged; }
    bool IsDeleted() const { return FIsDeleted; }

    QString FDisplayName;
    QString FParentFolderID;
    TDateTime FCreatedDateTime;
    TDateTime FLastModifiedDateTime;
    QString FFileAs;
    QString FProfession;
    QString FDepartment;
    TDateTime FBirthday;
    QString FYomiCompanyName;
    QString FCompanyName;
    QString FYomiSurname;
    QString FInitials;
    QString FManager;
    QString FSurname;
    QString FNickName;
    QString FTitle;
    QString FChangeKey;
    QString FGeneration;
    QString FOfficeLocation;
    QString FPersonalNotes;
    QString FBusinessHomePage;
    QString FMiddleName;
    QString FJobTitle;
    QString FYomiGivenName;
    QString FSpouseName;
    QString FGivenName;
    QString FAssistantName;
    QString FMobilePhone;
    QStringList FIMAddresses;
    QStringList FHomePhones;
    QStringList FBusinessPhones;
    QStringList FChildren;
    QStringList FCategories;

private:
    void Reset();
    void ReadMembers(const QJsonObject& Object);

    std::vector<std::unique_ptr<TOCEMailAddress>> FEMailAddresses;
    std::unique_ptr<TOCAddress> FOtherAddress;
    std::unique_ptr<TOCAddress> FHomeAddress;
    std::unique_ptr<TOCAddress> FBusinessAddress;
    QImage FPhoto;
    QByteArray FPhotoFormat;
    bool FPhotoChanged = false;
};
