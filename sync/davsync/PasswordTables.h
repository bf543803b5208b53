#pragma once
// The two tables of the password workers, "PassEntries.csv" and
// "PassGroups.csv" (enciphered in the cloud folder; here their plain
// bytes, which live in memory only), and the value lines of an entry's
// fields: "n=value" per field, escaped so that a value keeps its line breaks
// and backslashes.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

namespace CloudSync {

// One line of "PassEntries.csv".
struct TWDPassEntry {
    qint64 ID = 0;
    TDateTime LastChanged;
    bool IsPrivate = false;
    QString Fields;     // the older plain form; written empty
    bool ReadOnly = false;
    QString Tags;
    QString FieldsHTML; // the value lines
    qint32 IconIndex = 0;
};

// One line of "PassGroups.csv".
struct TWDPassGroup {
    qint64 ID = 0;
    qint64 idParent = 0;
    TDateTime LastChanged;
    QString Name;
    bool IsPrivate = false;
    qint32 IconIndex = 0;
    bool Expanded = false;
    qint32 Index = 0;
    QString PassEntries; // member ids, comma separated
    bool ReadOnly = false;
};

// The header lines: the entries' without a final ";", the groups' with one.
extern const char* const PassEntriesHeader;
extern const char* const PassGroupsHeader;

// Missing required columns raise (ETextDBError); an empty table gives none.
std::vector<std::unique_ptr<TWDPassEntry>> ReadWDPassEntries(const QByteArray& Data);
QByteArray WriteWDPassEntries(const std::vector<const TWDPassEntry*>& Records);
std::vector<std::unique_ptr<TWDPassGroup>> ReadWDPassGroups(const QByteArray& Data);
QByteArray WriteWDPassGroups(const std::vector<const TWDPassGroup*>& Records);

// Line breaks made CR LF, backslashes doubled, CR LF as "\n"; and back
// ("\\" a backslash, "\n" or "\N" CR LF, any other lone backslash dropped).
QString EscapePassValue(const QString& Value);
QString UnescapePassValue(const QString& Text);

// The value lines as (field id, escaped value), in order; a line without
// "=" or whose id is no number is left out.
QList<QPair<qint32, QString>> SplitPassFieldLines(const QString& Text);
// The lines of the fields with a value (escaped here), CR LF between them.
QString JoinPassFieldLines(const QList<QPair<qint32, QString>>& Values);
// The unescaped plain value of field idField of a record: from Fields, or
// when that is empty from FieldsHTML made plain text; empty when none.
QString PassRecordValue(const TWDPassEntry& Record, qint32 idField);
// A record without pair matches a local entry whose title (801) and user
// name (802) equal its own, values compared unescaped.
bool SamePassEntry(const TWDPassEntry& Record, const QString& Title, const QString& UserName);
// The member ids of a group record: blanks trimmed, empty items and what is
// no number dropped.
QList<qint64> PassGroupMembers(const TWDPassGroup& Record);

} // namespace CloudSync
