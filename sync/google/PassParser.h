#pragma once
// The password-store document of the Google password sync: three
// collections (additional field types, groups, passwords) and a version,
// read from and written to compact JSON, and the cipher that turns the
// document's UTF-8 bytes into the hexadecimal text of the Drive file and
// back. The parser owns every item; a password's group list and a field's
// type only refer to the parser's items.
//
// The cipher is a repeating-key exclusive or with no check value. It is
// kept because it is the stored format every copy of the program reads;
// the document, the master password and the key table are never logged and
// the plain document never touches the disk.

#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QJsonObject;
class TPassParser;
class TPPPassword;

// "Password item parsing error": a password element of the document that
// is no object.
class EPassParserError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A master password the cipher cannot use: its UTF-8 length is a whole
// multiple of 256 bytes (the stored length byte would be 0).
class EPassKeyError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TPPAdditionalType {
public:
    qint64 ID() const { return FID; }
    void SetID(qint64 Value) { FID = Value; }
    qint64 GlobalID() const { return FGlobalID; }
    void SetGlobalID(qint64 Value) { FGlobalID = Value; }
    TDateTime LastChanged() const { return FLastChanged; }
    void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
    const QString& TypeName() const { return FTypeName; }
    // A differing name stamps LastChanged.
    void SetTypeName(const QString& Value);

private:
    qint64 FID = 0;
    QString FTypeName;
    qint64 FGlobalID = 0;
    TDateTime FLastChanged;
};

class TPPGroup {
public:
    explicit TPPGroup(TPassParser& Parser) : FParser(&Parser) {}

    qint64 ID() const { return FID; }
    void SetID(qint64 Value) { FID = Value; }
    qint64 GlobalID() const { return FGlobalID; }
    void SetGlobalID(qint64 Value) { FGlobalID = Value; }
    TDateTime LastChanged() const { return FLastChanged; }
    void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
    const QString& Name() const { return FName; }
    // Differing values stamp LastChanged.
    void SetName(const QString& Value);
    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value);
    // The parser's group whose ID is ParentID; null for 0 or an unknown number.
    TPPGroup* Parent() const;
    // 0 without a parent, else the parent's level + 1. A group on a cycle of
    // parents counts as top level, so the walk always ends.
    int Level() const;

private:
    qint64 FID = 0;
    QString FName;
    qint64 FGlobalID = 0;
    TDateTime FLastChanged;
    qint64 FParentID = 0;
    TPassParser* FParser;
};

class TPPAdditionalField {
public:
    TPPAdditionalField(TPPPassword& Password, TPPAdditionalType* FieldType, const QString& Value)
        : FPPPassword(&Password), FType(FieldType), FValue(Value) {}

    TPPAdditionalType* FieldType() const { return FType; }
    void SetFieldType(TPPAdditionalType* Value) { FType = Value; }
    const QString& Value() const { return FValue; }
    // A differing value stamps the owning password's LastChanged.
    void SetValue(const QString& Value);

private:
    TPPPassword* FPPPassword;
    TPPAdditionalType* FType;
    QString FValue;
};

class TPPPassword {
public:
    explicit TPPPassword(TPassParser& Parser) : FParser(&Parser) {}
    TPPPassword(const TPPPassword&) = delete;
    TPPPassword& operator=(const TPPPassword&) = delete;

    TPassParser& Parser() const { return *FParser; }
    // The password's global identifier.
    qint64 ID() const { return FGlobalID; }
    void SetID(qint64 Value) { FGlobalID = Value; }
    TDateTime LastChanged() const { return FLastChanged; }
    void SetLastChanged(TDateTime Value) { FLastChanged = Value; }

    // Differing values stamp LastChanged.
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value);
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value);
    const QString& URL() const { return FURL; }
    void SetURL(const QString& Value);
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& Value);

    // Additions and removals stamp LastChanged.
    int AdditionalFieldCount() const { return int(FAdditionalFields.size()); }
    TPPAdditionalField* AdditionalField(int Index) const { return FAdditionalFields.at(size_t(Index)).get(); }
    TPPAdditionalField* NewAdditionalField(TPPAdditionalType* FieldType, const QString& Value);
    void RemoveAdditionalField(int Index);
    // The first field of the type; null when none.
    TPPAdditionalField* FieldOfType(const TPPAdditionalType* FieldType) const;

    const std::vector<TPPGroup*>& Groups() const { return FGroups; }
    bool HasGroup(const TPPGroup* Group) const;
    // Adds a group not yet held / removes a held one; either stamps.
    void AddGroup(TPPGroup* Group);
    void RemoveGroup(TPPGroup* Group);

private:
    friend class TPassParser;
    friend class TPPAdditionalField;
    void Stamp();

    QString FTitle;
    qint64 FGlobalID = 0;
    TDateTime FLastChanged;
    std::vector<std::unique_ptr<TPPAdditionalField>> FAdditionalFields;
    std::vector<TPPGroup*> FGroups;
    QString FNotes;
    QString FPassword;
    QString FURL;
    QString FUsername;
    TPassParser* FParser;
};

class TPassParser {
public:
    TPassParser() = default;
    ~TPassParser();
    TPassParser(const TPassParser&) = delete;
    TPassParser& operator=(const TPassParser&) = delete;

    int AdditionalTypeCount() const { return int(FAdditionalTypes.size()); }
    TPPAdditionalType* AdditionalType(int Index) const { return FAdditionalTypes.at(size_t(Index)).get(); }
    int GroupCount() const { return int(FGroups.size()); }
    TPPGroup* Group(int Index) const { return FGroups.at(size_t(Index)).get(); }
    int PasswordCount() const { return int(FPasswords.size()); }
    TPPPassword* Password(int Index) const { return FPasswords.at(size_t(Index)).get(); }
    qint32 Version() const { return FVersion; }

    // The document text (the writer).
    QString JSON() const;
    // Replaces the whole content (the reader). A text that is no JSON object
    // leaves the parser empty with Version 0; a password element that is no
    // object raises EPassParserError with what was read so far kept.
    void SetJSON(const QString& Text);

    // ID: the smallest free number from 1; GlobalID random.
    TPPAdditionalType* NewAdditionalType();
    TPPGroup* NewGroup();
    TPPPassword* NewPassword();

    TPPAdditionalType* TypeWithID(qint64 ID) const;
    TPPGroup* GroupWithID(qint64 ID) const;
    // Positions of the last item with the number; -1 when none.
    int IndexOfPassword(qint64 ID) const;
    int IndexOfGroup(qint64 ID) const;
    int IndexOfAdditionalType(qint64 ID) const;

    // Removals with their cascades: a type takes its fields out of every
    // password, a group leaves every password's group list.
    void RemoveAdditionalType(int Index);
    void RemoveGroup(int Index);
    void RemovePassword(int Index);

private:
    void Clear();
    void ReadPassword(const QJsonObject& Object);
    void SortGroupsByLevel();

    std::vector<std::unique_ptr<TPPAdditionalType>> FAdditionalTypes;
    std::vector<std::unique_ptr<TPPGroup>> FGroups;
    qint32 FVersion = 0;
    std::vector<std::unique_ptr<TPPPassword>> FPasswords;
};

// The file text of the document: each byte of Data exclusive-ored with the
// key stream of Key and Table, as two upper-case hexadecimal digits. Empty
// for an empty Key; raises EPassKeyError for a Key of 256, 512 ... bytes.
QString EncryptPassFile(const QByteArray& Data, const QByteArray& Key, const QByteArray& Table);
// The bytes of a file text (HexToBytes: other characters count as 0, a last
// odd digit is dropped) run through the same key stream.
QByteArray DecryptPassFile(const QByteArray& Data, const QByteArray& Key, const QByteArray& Table);
// Whether the cipher can use the key: empty, or a UTF-8 length that is no
// whole multiple of 256.
bool PassFileKeyUsable(const QByteArray& Key);
// The program's key table (the setting, as Latin-1 bytes).
QByteArray PassFileKeyTable();
