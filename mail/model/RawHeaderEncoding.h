#pragma once
// Repair of raw headers that carry UTF-8 text without RFC 2047 encoding:
// such values of the address and subject headers are rewritten as encoded
// words ("=?UTF-8?B?...?=") before a message is parsed or a value decoded.
// Values in other 8-bit character sets and plain ASCII stay as they are.

#include <QByteArray>
#include <QByteArrayList>

class TRawByteStringList;

// Whether the bytes form well-formed UTF-8; Has8Bit tells whether a byte
// above 127 occurs (up to the first fault).
bool IsValidUTF8(const QByteArray& Text, bool& Has8Bit);
// "=?UTF-8?B?" + Base64 of the bytes + "?=".
QByteArray EncodeWordUTF8(const QByteArray& Data);
// The value with its 8-bit text runs encoded, or unchanged when it is not
// valid UTF-8 or has no byte above 127. Header specials (quotes, brackets,
// commas ...) keep their places.
QByteArray EncodeHeaderValue(const QByteArray& Value);
// Rewrites in place the From, To, Cc, Bcc, Reply-To, Sender, Subject,
// Organization, Disposition-Notification-To and Return-Receipt-To lines of
// the header block whose value is 8-bit UTF-8 (a folded one is joined into
// one line). Lines after the first empty line are never touched.
void FixRawHeaders(QByteArrayList& Lines);
void FixRawHeaders(TRawByteStringList& Lines);
