#pragma once
// Helpers for raw mail headers: the value of a header in a block of raw
// header lines, Message-ID brackets, and the parser of address headers
// (From, To, Cc, Bcc) into single addresses. Plain functions without
// shared state; they raise nothing for input they cannot read.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

class TRawByteStringList;

// The value of the first header line named `name` (compared ignoring case)
// at or after line `startLine` (from 0) within the header block, which ends
// at the first empty line. Continuation lines (starting with a blank or a
// tab) are joined with single blanks. Empty when absent.
QByteArray RawHeaderValue(const QByteArray& name, const QByteArrayList& lines, int startLine = 0);
QByteArray RawHeaderValue(const QByteArray& name, const TRawByteStringList& lines, int startLine = 0);
// RawHeaderValue of every name, in one pass over the lines.
QByteArrayList RawHeaderValues(const QByteArrayList& names, const QByteArrayList& lines, int startLine = 0);

// The value without one leading "<" and one trailing ">".
QString StripAngleBrackets(const QString& value);
QByteArray StripAngleBrackets(const QByteArray& value);

// One address of an address header: the display name (quotes and escapes
// removed, encoded words left as they are) and the address, either of
// which may be empty.
struct TEMailAddressItem {
    QString Name;
    QString Address;
    bool operator==(const TEMailAddressItem&) const = default;
};
using TEMailAddressList = QList<TEMailAddressItem>;

// The addresses of an address header value in their order: display names
// with the address in angle brackets, bare addresses (a comment after one
// counting as its name), quoted strings, comments, groups ("name: a, b;",
// whose members are listed), separated by commas (or semicolons outside a
// group). Text without an address in brackets or an "@" gives an item with
// a name only. A value that cannot be read whole gives what was found.
TEMailAddressList ParseEMailAddressList(const QString& text);
