#pragma once
// The stream cipher the phone apps use for password fields: each UTF-8 byte
// of the text is combined with a byte of a 128-byte key table and a byte of
// the master password, both positions advancing and wrapping, and written as
// two upper-case hexadecimal digits. The table is the app's protocol constant.

#include <QByteArray>
#include <QString>

// Empty for an empty text or an empty password.
QString PhoneFieldEncrypt(const QByteArray& Table, const QByteArray& Password, const QString& Plain);
// Pieces of two digits (a last single digit alone; lower case and a
// trailing "H" accepted); a piece that is not hexadecimal gives the byte 0.
// Empty for an empty password.
QString PhoneFieldDecrypt(const QByteArray& Table, const QByteArray& Password, const QString& Encrypted);
