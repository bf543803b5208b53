#pragma once
// Small text and list helpers used throughout the program: hexadecimal
// digits, token fetching with 1-based positions, plain splitting and joining
// of lists, most-recent-first lists and shortening of texts. "Trimmed" here
// means without leading and trailing blanks and control characters.

#include "core/platform/StringList.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// Every character below 32 becomes a blank.
QString ControlCharsToSpaces(const QString& Text);

// 0-15 for '0'-'9', 'A'-'F' and 'a'-'f'; 0 for any other character.
int HexDigitValue(QChar Char);
// Each pair of digits shifts the value left by a byte; a trailing odd digit
// is ignored and more than eight digits wrap as 32-bit arithmetic does.
qint32 HexDigitsToInt(const QByteArray& Digits);
// One byte per pair of digits, a trailing odd digit ignored.
QByteArray HexToBytes(const QByteArray& Digits);

// The text from `Pos` (counted from 1) up to, not including, the next
// delimiter; Pos moves after that delimiter, or to length + 1 when there is
// none. A position past the end gives the empty text and stays.
QString FetchToken(const QString& Text, int& Pos, QChar Delimiter);
// The same with a separator string.
QString FetchTokenStr(const QString& Text, int& Pos, const QString& Separator);

// The list becomes the trimmed, non-empty parts between commas (or
// Separator); quotes have no meaning.
void SetCommaTextPlain(QStringList& List, const QString& Text);
void SetCommaTextPlain(TStringList& List, const QString& Text);
void SplitText(QStringList& List, const QString& Text, const QString& Separator);
void SplitText(TStringList& List, const QString& Text, const QString& Separator);
QString JoinList(const QStringList& List, const QString& Separator);
QString JoinList(const TStringList& List, const QString& Separator);

// Puts Text first in a most-recent-first list, dropping its earlier entry
// (compared without regard to case); nothing for an empty Text.
void MoveToTop(QStringList& List, const QString& Text);
void MoveToTop(TStringList& List, const QString& Text);

// Text trimmed; when longer than MaxLen, its first MaxLen - 3 characters
// trimmed on the right and "...".
QString ShortenText(const QString& Text, int MaxLen);
// The text before the Count-th line break, each CR and each LF counting as
// one; the whole text when it has fewer.
QString FirstLines(const QString& Text, int Count);

// The text after the first Marker up to the next Stop (or the end); empty
// when Marker does not occur.
QString TextAfter(const QString& Text, const QString& Marker, const QString& Stop);
// The "code" value of a sign-in redirect address.
QString RedirectCode(const QString& Url);
