#pragma once
// The typed-property slots of a vCard record: which phone, e-mail, address,
// URL or IM entry stands for one program field, and the rules that read and
// write that field through it. A slot is a selection (types, or a group);
// the setters keep one entry per selection and drop later duplicates, so a
// card read from a server is rewritten without doubled entries. Shared by
// the cloud mapping and the vCard files.

#include "core/formats/VCardContact.h"

#include <QString>

class TContact;

// How a typed slot treats the entries' groups. Cloud: a phone slot by types
// takes entries of any group but the program's own "X-VEXA-" ones, a
// web-address slot by type entries without a group. AddressBook: a phone
// slot by types reads and fills the first entry without a group and removes
// later entries of those types whatever their group; a web-address slot by
// type takes any group; removing a phone or web address also removes the
// X-ABLABEL properties of its group.
enum class TSlotRule { Cloud, AddressBook };

// Attrs hold every Required member and no Excluded one.
bool PhoneTypesMatch(TVCardPhoneAttributes Attrs, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded);

// The index of the first matching entry, -1 when none. Group comparisons are
// exact (the reader upper-cases groups).
qsizetype IndexOfPhone(const TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded,
                       TSlotRule Rule = TSlotRule::Cloud);
// Excluded lets two slots share a group (a fax beside a voice number).
qsizetype IndexOfPrefixedPhone(const TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required,
                               TVCardPhoneAttributes Excluded = 0);
qsizetype IndexOfEMail(const TCDContact& Card, TVCardEMailType Type);
qsizetype IndexOfPrefixedEMail(const TCDContact& Card, const QString& Prefix);
qsizetype IndexOfAddress(const TCDContact& Card, TVCardAddressAttribute Attribute);
qsizetype IndexOfPrefixedAddress(const TCDContact& Card, const QString& Prefix);
qsizetype IndexOfURLType(const TCDContact& Card, TVCardURLType Type, TSlotRule Rule = TSlotRule::Cloud);
qsizetype IndexOfPrefixedURL(const TCDContact& Card, const QString& Prefix);
qsizetype IndexOfIM(const TCDContact& Card, TVCardOCIMServiseType Service);

// The value of the entry the finder gives, empty when none.
QString GetPhone(const TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded,
                 TSlotRule Rule = TSlotRule::Cloud);
QString GetPrefixedPhone(const TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required,
                         TVCardPhoneAttributes Excluded = 0);
QString GetEMail(const TCDContact& Card, TVCardEMailType Type);
QString GetPrefixedEMail(const TCDContact& Card, const QString& Prefix);
QString GetURLOfType(const TCDContact& Card, TVCardURLType Type, TSlotRule Rule = TSlotRule::Cloud);
QString GetPrefixedURL(const TCDContact& Card, const QString& Prefix);
QString GetIMValue(const TCDContact& Card, TVCardOCIMServiseType Service);

// An empty Value removes every selected entry; otherwise the first selected
// entry takes it (a new one carrying the selection when none) and later
// selected entries are removed.
void SetPhone(TCDContact& Card, TVCardPhoneAttributes Required, TVCardPhoneAttributes Excluded, const QString& Value,
              TSlotRule Rule = TSlotRule::Cloud);
void SetPrefixedPhone(TCDContact& Card, const QString& Prefix, TVCardPhoneAttributes Required, const QString& Value,
                      TVCardPhoneAttributes Excluded = 0, TSlotRule Rule = TSlotRule::Cloud);
void SetEMail(TCDContact& Card, TVCardEMailType Type, const QString& Value);
void SetPrefixedEMail(TCDContact& Card, const QString& Prefix, const QString& Value);
void SetURLOfType(TCDContact& Card, TVCardURLType Type, const QString& Value, TSlotRule Rule = TSlotRule::Cloud);
void SetPrefixedURL(TCDContact& Card, const QString& Prefix, const QString& Value, TSlotRule Rule = TSlotRule::Cloud);
// Removes the X-ABLABEL properties of a property group (none for no group).
void DeleteVCardLabels(TCDContact& Card, const QString& Group);
void SetIMValue(TCDContact& Card, TVCardOCIMServiseType Service, const QString& Value);

// A reminder's program to run as received from a server or a file is taken
// only when it is empty or equals the local one (a received program would
// run when the reminder fires); false: keep the local program.
bool AcceptReceivedRunProgram(const QString& Received, const QString& Local);

// "X-ADDRESSBOOKSERVER-KIND", trimmed, is exactly "group".
bool IsGroupVCard(const TCDContact& Card);

// The contact's picture as the card's photo ("BMP", "PNG", else "JPEG",
// the data in the picture's own format); an empty picture removes the
// photo. False, with the photo unchanged, when the picture does not decode.
bool PictureToVCardPhoto(TContact& Contact, TCDContact& Card);
