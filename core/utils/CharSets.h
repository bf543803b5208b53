#pragma once
// The program's table of the character sets a mail can be written in, and
// the conversions between text and the bytes of such a set. Rows with a code
// page convert through glibc iconv under the equivalent name; GBK and
// TIS-620 have converters of their own. A name is found only by comparing
// its ASCII letters and digits, upper-cased; a name not in the table means
// the system ANSI conversion (UTF-8 here). 8-bit data travels as QByteArray,
// or as a string holding one byte per character (BytesToCharString).
// Every function is re-entrant: mail threads decode headers at the same time
// as the user-interface thread.

#include <QByteArray>
#include <QString>

// Bytes to one character: bytes used (1 or 2); -1 invalid sequence; -2 more
// bytes needed than Available; below -2: (minus the value) minus 2 bytes used
// without a character. State is zero at the start of a text.
using TCharSetToUnicode = int (*)(unsigned& State, char32_t& Char, const unsigned char* Bytes, int Available);
// One character to bytes: bytes written (1 or 2); -1 no mapping; -2 fewer
// than 2 bytes of room.
using TCharSetFromUnicode = int (*)(unsigned& State, unsigned char* Out, char32_t Char, int Room);
// Writes the bytes closing a converter's shift state; answers as FromUnicode.
using TCharSetReset = int (*)(unsigned& State, unsigned char* Out, int Room);

// One row of the table: a display caption, the MIME name lookups compare
// against, the code page that converts it (0 for a converter of its own).
struct TCharSet {
    const char* Caption;
    const char* Name;
    int CodePage;
    TCharSetToUnicode ToUnicode;
    TCharSetFromUnicode FromUnicode;
    TCharSetReset Reset;
};

constexpr int CharSetCount = 27;
// Row Index of the table, 0 to CharSetCount - 1.
const TCharSet& CharSetRow(int Index);

// The ASCII letters and digits of the name, upper-cased ("iso_8859-1" and
// "ISO-8859-1" both give "ISO88591").
QString NormalizeCharSetName(const QString& Name);
// The row whose normalised name equals the name's, searched from the last
// row down; -1 when none.
int FindCharSet(const QString& Name);

QString DecodeCharSet(const QString& CharSet, const QByteArray& Bytes);
// Characters the set lacks become DefaultChar; UsedDefault tells whether
// that happened (never for ISO-2022-JP, GB18030, UTF-7 and UTF-8).
QByteArray EncodeCharSet(const QString& CharSet, const QString& Text, char DefaultChar, bool& UsedDefault);
// Whether every character of the text has a mapping; false for an unknown name.
bool CanEncodeToCharSet(const QString& CharSet, const QString& Text);

// One character per byte, its code the byte value, and back (a character
// above 255 becomes "?").
QString BytesToCharString(const QByteArray& Bytes);
QByteArray CharStringToBytes(const QString& Text);
// A string of one byte per character decoded in the set.
QString DecodeCharSetString(const QString& CharSet, const QString& Text);
// The text encoded with "?" for what the set lacks, one byte per character.
QString EncodeToCharSet(const QString& CharSet, const QString& Text);

// The iconv name of a table row, or of one of the further encodings that
// spelling dictionaries are written in (ISO8859-3, TIS620-2533, ...); empty
// for a name that is known to neither. Dictionary names "microsoft-cpNNNN"
// are turned into "Windows-NNNN" by the caller first.
QByteArray KnownCharSetIconvName(const QString& CharSet);
// Conversions by iconv name (as KnownCharSetIconvName gives it), for the
// dictionary encodings outside the table; an empty or unknown name means
// the system ANSI conversion.
QString DecodeIconvCharSet(const QByteArray& IconvName, const QByteArray& Bytes);
QByteArray EncodeIconvCharSet(const QByteArray& IconvName, const QString& Text, char DefaultChar, bool& UsedDefault);
