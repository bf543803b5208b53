#pragma once
// The vCard text model: one card as its list of properties (TCDContact) and
// a list of cards that owns them (TCDContactList). A card reads any of the
// versions 2.1, 3.0 and 4.0 and is always written as 3.0, the version the
// address-book servers and the vCard files of the program share. The
// CardDAV address book derives from TCDContactList and adds its server side.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TCDContactList;

// One property line: group, name and parameters as written (names upper
// case), the value after its transfer encoding and charset were undone. Text
// values keep their backslash escapes; Binary holds an inline object
// (PHOTO) whose encoding was "b", "BASE64" or a "data:" address.
struct TVCardProperty {
    QString Group;
    QString Name;
    QList<QPair<QString, QStringList>> Params;
    QString Value;
    QByteArray Binary;
    bool HasBinary = false;

    // The values of the named parameter (upper-case name), joined by ",".
    QString Param(const QString& ParamName) const;
    // Every TYPE value, upper-cased, without duplicates.
    QStringList Types() const;
    bool HasType(const QString& Type) const { return Types().contains(Type); }
    void SetParam(const QString& ParamName, const QStringList& Values);

    // The value as one text, escapes undone.
    QString Text() const;
    // The components of a structured value (N, ADR, ORG), escapes undone.
    QStringList Components() const;
    // The comma-separated items of a list value (CATEGORIES, NICKNAME).
    QStringList ListItems() const;
};

// Escapes a text value: backslash, comma, semicolon and line breaks.
QString EscapeVCardText(const QString& Text);
// Undoes the escapes of a text value ("\n" and "\N" become a line break).
QString UnescapeVCardText(const QString& Text);
// Splits at separators that no backslash escapes; the parts keep their escapes.
QStringList SplitVCardValue(const QString& Value, QChar Separator);

class TCDContact {
public:
    explicit TCDContact(TCDContactList& List);
    virtual ~TCDContact();
    TCDContact(const TCDContact&) = delete;
    TCDContact& operator=(const TCDContact&) = delete;

    TCDContactList& List() const { return *FList; }

    // Reading replaces every property by those of the text; a line that
    // cannot be read is passed over, the rest of the card is kept.
    void SetvCard(const QString& Text);
    // The card as vCard 3.0 text, lines ending in CR LF and folded at 75
    // octets.
    QString GetvCard() const;
    // The same text as UTF-8 bytes.
    QByteArray GetvCardBytes() const;
    // The version the text read last declared (empty for a built card).
    const QString& ReadVersion() const { return FReadVersion; }

    std::vector<TVCardProperty>& Properties() { return FProperties; }
    const std::vector<TVCardProperty>& Properties() const { return FProperties; }
    // The first property of that name (any group), none when absent.
    const TVCardProperty* Find(const QString& Name) const;
    TVCardProperty& Add(const QString& Name, const QString& Value, const QString& Group = QString());
    // A text property, its value escaped.
    TVCardProperty& AddText(const QString& Name, const QString& Text, const QString& Group = QString());
    // A structured property of escaped components joined by ";".
    TVCardProperty& AddStructured(const QString& Name, const QStringList& Components);
    void Clear();

private:
    TCDContactList* FList;
    std::vector<TVCardProperty> FProperties;
    QString FReadVersion;
};

class TCDContactList {
public:
    TCDContactList();
    virtual ~TCDContactList();
    TCDContactList(const TCDContactList&) = delete;
    TCDContactList& operator=(const TCDContactList&) = delete;

    // A new empty card at the end of the list.
    virtual TCDContact* NewContact();
    qsizetype ContactCount() const { return qsizetype(FContacts.size()); }
    TCDContact* GetContact(qsizetype Index) const { return FContacts.at(size_t(Index)).get(); }
    void Clear() { FContacts.clear(); }

    // One card per "BEGIN:VCARD" … "END:VCARD" of the text (see SplitVCards).
    void LoadFromText(const QString& Text);

protected:
    std::vector<std::unique_ptr<TCDContact>> FContacts;
};

// The cards of a file's text, each from its BEGIN line to the END line that
// closes it. Names are compared without regard to case and nested cards
// (the AGENT of 2.1) are counted, so an inner END does not end the outer
// card; lines outside a card and a last card without its END are dropped.
QStringList SplitVCards(const QString& Text);

// The text of a vCard file's bytes: the byte-order mark's encoding (UTF-8,
// UTF-16 LE or BE), else UTF-8 when the bytes are valid UTF-8, else
// Windows-1252.
QString DecodeVCardFileText(const QByteArray& Bytes);

// The largest inline object read; a larger PHOTO is dropped.
inline constexpr qsizetype VCardMaxInlineObject = 10 * 1024 * 1024;
