#pragma once
// The encoders the web, sync and mail clients share: percent-encoding for
// URLs, MIME Base64 and quoted-printable. No state: any thread.

#include <QByteArray>
#include <QString>

class QIODevice;

// Letters, digits and "-._~" stay, every other byte becomes "%XX" (upper case).
QString URLEncode(const QByteArray& Bytes);
// A URL whose path is decoded text: scheme and authority stay, the rest is
// percent-encoded as UTF-8 except for unreserved characters, the
// sub-delimiters, ":", "@" and "/", so a server's href decoded and encoded
// again comes back as it was.
QString URLPathEncode(const QString& URL);
// Every "%XX" of the URL as its byte, the bytes read as UTF-8.
QString URLPathDecode(const QString& URL);

// MIME Base64: lines of 76 characters separated by CR LF.
QString Base64EncodeString(const QString& AString); // the text's ANSI bytes (UTF-8 here)
QString Base64EncodeBytes(const QByteArray& ABytes);
// The whole device from position 0; left at position 0.
QString Base64EncodeStreamText(QIODevice& Stream);
// Empties the device and writes the decoded bytes, left at position 0. Line
// breaks and blanks are skipped; any other stray character leaves the
// device empty and gives false.
bool Base64DecodeToStream(const QString& AString, QIODevice& Stream);

// Quoted-printable as in MIME: characters below U+0100 are one byte each
// (others "?"); decoding gives each byte as the character of that value.
// Malformed escapes pass unchanged.
QString QuotedPrintableEncode(const QString& AIn);
QString QuotedPrintableDecode(const QString& AIn);
