#pragma once
// The PC's copies of the program's password groups and entries on the app.
// An entry's user name, password, web address and notes are held in clear
// here and travel only enciphered with the master password (the server's
// field cipher); custom field values travel in clear. Owned by the server's
// lists (akPassGroup, akPassword).

#include "sync/android/AndroidExtRecords.h"

class TAnSPassword;

class TAnSPassGroup : public TAnSVexaBaseItem {
public:
    static TAnSPassGroup* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSPassGroup> NewDetached(TAndroidServerExt* Server);
    ~TAnSPassGroup() override;
    QString ElementName() const override { return QStringLiteral("group"); }

    const QString& Name() const { return FTitle; }
    void SetName(const QString& Value) { FTitle = Value; }
    // 0: at the top.
    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value) { FParentID = Value; }
    qint64 ChainParentID() const override { return FParentID; }

    // The members' identifiers; every change marks the group updated.
    const QStringList& PasswordIDs() const { return FPasswordIDs; }
    void SetPasswordIDs(const QStringList& Value);
    bool AddPasswordID(const QString& ID);
    // Every occurrence; true when one went.
    bool RemovePasswordID(const QString& ID);
    void ClearPasswordIDs();

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    // Ends with Updated false, also when the reading fails.
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akPassGroup; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    explicit TAnSPassGroup(TAndroidServerExt* Server);
    void MembersChanged() { FUpdated = true; }

    QStringList FPasswordIDs;
    qint64 FParentID = 0;
};

class TAnSPassword : public TAnSVexaItem {
public:
    static TAnSPassword* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSPassword> NewDetached(TAndroidServerExt* Server);
    ~TAnSPassword() override;
    QString ElementName() const override { return QStringLiteral("password"); }

    // Lines end in CR LF.
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value) { FPassword = Value; }
    const QString& URL() const { return FURL; }
    void SetURL(const QString& Value) { FURL = Value; }
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& Value) { FUsername = Value; }
    TDateTime LastModified() const { return FUpdatedTime; }
    void SetLastModified(TDateTime Value) { FUpdatedTime = Value; }

    // Custom fields; FieldType is the ID of a password field type.
    qsizetype AdditionalFieldsCount() const { return FAdditionalFields.Count(); }
    TAnSVexaField* GetAdditionalField(qsizetype Index) const { return FAdditionalFields.Get(Index); }
    TAnSVexaField* NewAdditionalField() { return FAdditionalFields.New(); }
    void DeleteAdditionalField(TAnSVexaField* Field) { FAdditionalFields.Delete(Field); }
    void DeleteAdditionalField(qsizetype Index) { FAdditionalFields.Delete(Index); }
    void ClearAdditionalFields() { FAdditionalFields.Clear(); }

    // Membership in the server's groups; each change marks the group updated.
    void AddToGroup(TAnSPassGroup* Group);
    bool IsInGroup(const TAnSPassGroup* Group) const;
    qint32 GroupsCount() const;
    void RemoveFromAllGroups();

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    // A user name, password, web address or notes that does not decipher
    // raises EConvertError naming the record (never the text): the message
    // fails and nothing of it is applied.
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    void Delete(bool Batch) override;
    // Only the four enciphered fields need it; an entry without them goes as it is.
    bool NeedsMasterPassword() const override {
        return !AnSBlank(FUsername) || !AnSBlank(FPassword) || !AnSBlank(FURL) || !AnSBlank(FNotes);
    }
    // An entry deleted on the phone leaves every group first.
    void BeforeDeleteSent() override { RemoveFromAllGroups(); }
    TAnSKind Kind() const override { return akPassword; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    explicit TAnSPassword(TAndroidServerExt* Server);

    QString FNotes;
    QString FPassword;
    QString FURL;
    QString FUsername;
    TAnSVexaFieldList FAdditionalFields;
};
