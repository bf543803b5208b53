#pragma once
// The Windows-1252 code page, the "ANSI" text of files written on Western
// Windows systems: XML without a declared encoding, quoted-printable and
// inline iCalendar text without a charset.

#include <QByteArray>
#include <QString>

// Every byte as its character; 0x80-0x9F through the code page's table.
QString DecodeWindows1252(const QByteArray& Bytes);
// The code page's byte of a character, -1 when it has none.
int Windows1252Byte(char16_t Char);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252: how text of
// unknown origin is read.
QString DecodeUtf8OrWindows1252(const QByteArray& Bytes);
