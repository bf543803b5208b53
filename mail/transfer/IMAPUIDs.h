#pragma once
// Text routines of the IMAP worker around UIDs and server answers: UID sets
// from lists of UIDs, the one-line error text of a refusal, response codes
// ([TRYCREATE], [TOOBIG], [COPYUID ...], [APPENDUID ...]) and mailbox
// names by their hash. The worker's methods over its mapping rows use them.

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct TIMAPCmdResult;
class TSyncInfoList;

// Takes the last MaxCount entries (all when 0 or more than there are) out
// of List and writes them as a UID set in ascending order: single numbers,
// "a,b" for a run of two, "a:c" for longer runs, joined by commas.
QString MakeUIDSet(QStringList& List, int MaxCount);

// Over message rows (idRecord the UID, idLocalRecord the local id): the UID
// set of those local ids that have a row, comparing the local side only;
// and the local ids of those UIDs that have a row, comparing the UID side
// only, List keeping just the UIDs found (turned into their local ids).
QString LocalIDsToUIDSet(const TSyncInfoList& Rows, const QString& IDs);
QString UIDsToLocalIDs(const TSyncInfoList& Rows, QStringList& List);

// The first (UseFirst) or last of Lines, trimmed; when that is empty "NO"
// or "BAD" for those codes, else "Invalid server response".
QString ReplyErrorText(const QStringList& Lines, const QString& Code, bool UseFirst);
// Text begins with "[" Code followed by "]" or a blank (Code ignoring case).
bool HasResponseCode(const QString& Text, const QString& Code);
bool IsTryCreate(const QString& Text);
bool IsTooBig(const QString& Text);

// The response code text of an answer: the first untagged "* OK [...]"
// line, else the completion text when it begins with "["; empty when none.
QString ResponseCodeText(const TIMAPCmdResult& Result);
// "[COPYUID validity source target]" with single numbers: true with both
// UIDs (0 where a range or set stands); false when the text is no such code.
bool ParseCopyUID(const QString& Text, qint64& SourceUID, qint64& TargetUID);
// "[APPENDUID validity uid]": true with the UID (0 for a set).
bool ParseAppendUID(const QString& Text, qint64& UID);

// The last index whose name's TextHash64 equals Hash; -1 when none.
qsizetype IndexOfMailBoxByHash(qint64 Hash, const QStringList& Names);
// The text after the last Separator (the whole name when none).
QString LastPathSegment(const QString& Name, QChar Separator);
