#pragma once
// The typed-property slots of a vCard record: which phone, e-mail, address,
// URL or IM entry stands for one program field, and the rules that read and
// write that field through it. A slot is a selection (types, or a group);
// the setters keep one entry per selection and drop later duplicates, so a
// card read from a server is rewritten without doubled entries. Shared by
// the cloud mapping and the vCard files.

#include "exchange/import/vcard/VCardContact.h"

#include <QString>

class TContact;

// Attrs hold every Required member and no Excluded one.
bool PhoneTypesMatch(TVCardPhoneAttributes Attrs, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded);

// The index of the first matching entry, -1 when none. Group comparisons are
// exact (the reader upper-cases groups).
qsizetype IndexOfPhone(const TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded);
// Excluded lets two slots share a group (a fax beside a voice number).
qsizetype IndexOfPrefixedPhone(const TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required,
                               TVCardPhoneAttributes Excluded = 0);
qsizetype IndexOfEMail(const TCDContact& Card, TVCardEMailType Type);
qsizetype IndexOfPrefixedEMail(const TCDContact& Card, const QString& Prefix);
qsizetype IndexOfAddress(const TCDContact& Card, TVCardAddressAttribute Attribute);
qsizetype IndexOfPrefixedAddress(const TCDContact& Card, const QString& Prefix);
qsizetype IndexOfURLType(const TCDContact& Card, TVCardURLType Type);
qsizetype IndexOfPrefixedURL(const TCDContact& Card, const QString& Prefix);
qsizetype IndexOfIM(const TCDContact& Card, TVCardOCIMServiseType Service);

// The value of the entry the finder gives, empty when none.
QString GetPhone(const TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded);
QString GetPrefixedPhone(const TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required,
                         TVCardPhoneAttributes Excluded = 0);
QString GetEMail(const TCDContact& Card, TVCardEMailType Type);
QString GetPrefixedEMail(const TCDContact& Card, const QString& Prefix);
QString GetURLOfType(const TCDContact& Card, TVCardURLType Type);
QString GetPrefixedURL(const TCDContact& Card, const QString& Prefix);
QString GetIMValue(const TCDContact& Card, TVCardOCIMServiseType Service);

// An empty Value removes every selected entry; otherwise the first selected
// entry takes it (a new one carrying the selection when none) and later
// selected entries are removed.
void SetPhone(TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded, const QString& Value);
void SetPrefixedPhone(TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required, const QString& Value,
                      TVCardPhoneAttributes Excluded = 0);
void SetEMail(TCDContact& Card, TVCardEMailType Type, const QString& Value);
void SetPrefixedEMail(TCDContact& Card, const QString& Prefix, const QString& Value);
void SetURLOfType(TCDContact& Card, TVCardURLType Type, const QString& Value);
void SetPrefixedURL(TCDContact& Card, const QString& Prefix, const QString& Value);
void SetIMValue(TCDContact& Card, TVCardOCIMServiseType Service, const QString& Value);

// "X-ADDRESSBOOKSERVER-KIND" is exactly "group".
bool IsGroupVCard(const TCDContact& Card);

// The contact's picture as the card's photo ("BMP", "PNG", else "JPEG",
// the data in the picture's own format); an empty picture removes the
// photo. False, with the photo unchanged, when the picture does not decode.
bool PictureToVCardPhoto(TContact& Contact, TCDContact& Card);
