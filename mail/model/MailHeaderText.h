#pragma once
// Text routines of the mail model over header values, addresses and
// outgoing bodies: the first address of a list, mail dates, a header of a
// raw header text, header parameters, line wrapping and address HTML.
// They raise nothing: text they cannot read gives an empty value or 0.

#include "core/utils/DateTime.h"
#include "core/utils/MailHeaders.h"

#include <QByteArray>
#include <QString>

// The first address of an address list that is not empty; empty when none.
QString FirstEMailAddress(const QString& Text);

// The local time of a date header value (RFC 5322 with the obsolete forms:
// two-digit years, named zones, no seconds, comments), converted with the
// zone rule in force on that date; 0 when it cannot be read.
TDateTime ParseMailDate(const QString& Text);

// RawHeaderValue over a raw header text split at CR, LF or CR LF.
QByteArray HeaderValueFromText(const QByteArray& Name, const QByteArray& Text);

// The value of a "name=value" parameter of a header value (quotes removed,
// blanks around the equals sign allowed); empty when absent.
QString GetHeaderParam(const QString& HeaderValue, const QString& ParamName);

// The text with its lines broken at blanks to at most Width characters where
// possible (the blank kept at the start of the next line with KeepBlank);
// blanks inside quoted face="..." values are never break points. Lines
// are joined by CR LF.
QString WrapLines(const QString& Text, bool KeepBlank, int Width = 78);

// HTML of one address ("Name <mailto link>", HTML specials written as
// character references) and of a list joined by ", ".
QString AddressToHTML(const TEMailAddressItem& Item);
QString AddressListToHTML(const TEMailAddressList& List);
