#pragma once
// Small text routines the tool handlers share: whitespace, matching, cuts by
// code points and UTF-8 bytes, the snippet around a match, the answers'
// date-time and id texts, and JSON quoting for criteria and the journal.

#include <QJsonValue>
#include <QString>

class TDateTime;

bool AIIsSpace(QChar Ch);
// Runs of spaces become one blank; leading and trailing runs are dropped.
QString AICollapseSpaces(const QString& Text);
// Case-insensitive containment of the collapsed texts; an empty query matches.
bool AIContainsText(const QString& Text, const QString& Query);
// A surrogate pair counts once, every other UTF-16 unit once.
qsizetype AICodePointCount(const QString& Text);
// The first Count code points, never splitting a pair.
QString AICutToCodePoints(const QString& Text, qsizetype Count, bool& Cut);
// The longest prefix of whole code points of at most Bytes UTF-8 bytes
// (a lone surrogate counts three).
QString AICutToUtf8Bytes(const QString& Text, qsizetype Bytes);
// The collapsed text, or a window of 300 code points around the first match.
QString AISnippetOf(const QString& Text, const QString& Query);
// Every line break (CR LF, CR or LF) as CR LF, the stored form of item texts.
QString AICrLfLines(QString Text);
// "YYYY-MM-DDTHH:MM:SS", seconds truncated.
QString AIDateTimeText(const TDateTime& Value);
// Decimal id text; a negative id raises EArgumentOutOfRangeException.
QString AIRecordIdText(qint64 Id);
// A JSON string literal that leaves "/" and non-ASCII characters as they are.
QString AIJsonQuote(const QString& Text);
// Compact JSON in the same form (the journal's copy of a call's arguments).
QString AIJsonCompact(const QJsonValue& Value);
