#pragma once
// MD5 digests and the 64-bit text fingerprint. Sync adapters, mail and
// imports store TextHash64 values as keys and change hashes, so its value
// must never change: MD5 of the UTF-16LE code units, first 8 bytes read
// little-endian.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The 16-byte MD5 digest (RFC 1321) of a buffer.
QByteArray MD5Digest(const void* Data, qsizetype Length);
// The first 8 digest bytes of a buffer as a little-endian signed number.
qint64 MD5Int64(const void* Data, qsizetype Length);
// The digest of the text's UTF-16LE code units, 2 bytes each, no terminator.
QByteArray MD5OfWideString(const QString& Text);
// The fingerprint of MD5OfWideString; 0 for the empty text.
qint64 TextHash64(const QString& Text);

// The 64 upper-case hexadecimal digits of the SHA-256 digest of the text's
// UTF-8 bytes (the same as ASCII for ASCII texts); empty when OpenSSL has
// no SHA-256.
QString SHA256Hex(const QString& AStr);
