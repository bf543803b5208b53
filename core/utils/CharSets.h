#pragma once
// Text to and from the 8-bit character sets of mail and of spelling
// dictionaries, over glibc iconv. A set is named as mail and dictionaries
// name it ("Windows-1251", "ISO8859-1", "koi8-r"); names are compared by
// their ASCII letters and digits only, without regard to case. A name that
// is not one of the known sets means UTF-8, the program's 8-bit default.

#include <QByteArray>
#include <QString>

// Text in the named set; characters the set cannot hold become
// Replacement and set ReplacementUsed.
QByteArray EncodeToCharSet(const QString& CharSet, const QString& Text, char Replacement, bool& ReplacementUsed);
// 8-bit text of the named set as text (bytes the set does not define become U+FFFD).
QString DecodeCharSetString(const QString& CharSet, const QByteArray& Text);
// The name reduced for comparison: ASCII letters and digits, upper-cased.
QString ReduceCharSetName(const QString& CharSet);
// The iconv name of a known set; empty for a name that is not known.
QByteArray KnownCharSetIconvName(const QString& CharSet);
