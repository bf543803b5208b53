#pragma once
// Operations on items known only by identifier, across kinds: existence,
// trash state, parent, access kind, creator and editor names, deleting,
// restoring and changing the access of identifier lists, counts, member
// rows, and small shared helpers (image numbers, series end dates, names
// of embedded pictures). One statement per kind, built from the kind
// tables; a kind whose view lacks the column gets no statement at all.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDB;
class TVexaItem;

// A row of the kind's edit view holds the id.
bool ItemExistsOfType(TDB& DB, TItemType ItemType, qint64 ID);
bool ItemExists(TDB& DB, qint64 ID);
// Which of the ids have a row in the kind's edit view: one statement per
// 200 ids, never one per id.
QSet<qint64> ExistingItemIDs(TDB& DB, TItemType ItemType, const QList<qint64>& IDs);
// In the trash (Status above 0); false for kinds without a trash and missing rows.
bool IsItemDeleted(TDB& DB, qint64 ID);
// The parent; 0 for kinds without a parent column; -1 for a missing row.
qint64 GetItemParentID(TDB& DB, qint64 ID);
// LastChanged := now; nothing for kinds without the column.
void TouchItem(TDB& DB, qint64 ID, bool InTransaction);
// 1 private; else 2 on a server database, 0 on a local one.
int GetItemAccessKind(TDB& DB, qint64 ID);
// The current user: language text 179; others by their USERS row.
QString GetUserName(TDB& DB, qint32 idUser);
// Empty for kinds without the column and for missing rows.
QString GetItemCreatorName(TDB& DB, qint64 ID);
QString GetItemEditorName(TDB& DB, qint64 ID);
// Server databases only: language text 3404 for an item every user reads,
// else the full names of the other users whose bit is in its read mask,
// joined by ", "; empty on a local database.
QString GetItemReadersText(TVexaItem& Item);

void DeleteItemsByIDs(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction);
void RestoreItemsByIDs(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction);
void SetItemsStatus(TDB& DB, TItemType ItemType, TItemStatus Status, const QString& IDs);
void SetItemsReadOnly(TDB& DB, TItemType ItemType, bool ReadOnly, const QString& IDs);

int GetItemCountOfType(TDB& DB, TItemType ItemType);
int CountItemsOfType(const QString& IDs, TItemType ItemType);
QString FilterIDsByType(const QString& IDs, TItemType ItemType);
QString FilterIDListByType(const QStringList& List, TItemType ItemType);
// On the program database.
void GetAttachmentParents(TDB& DB, QStringList& List);
int CountFavoriteContacts(TDB& DB);
bool IsRepeatingItem(TDB& DB, qint64 ID);
void StoreAssignees(TDB& DB, qint64 idOwner, const QStringList& IDs, bool InTransaction);
// The members of an owner as decimal ids, sorted as texts, each once.
QStringList ReadAssigneeIDs(TDB& DB, qint64 idOwner);

int PriorityImageIndex(int Priority);
// DB may be null: then repeating items are not looked for.
int GetItemTypeImageIndex(TDB* DB, qint64 ID);
// The end date of a series' rule; -1 without a rule row.
TDateTime GetSeriesEndDate(TDB& DB, qint64 idMaster);
using TSeriesEndDateCache = QHash<qint64, double>;
TDateTime GetCachedSeriesEndDate(TVexaItem& Item, TSeriesEndDateCache& Cache);

class TBaseTask;
// The kind image of an event or to-do in lists: 28 for an event of a
// series (21 else), 29 for a repeating to-do (22 else); the series' end
// dates come from the cache.
int GetImageIndex(TBaseTask& Item, TSeriesEndDateCache& Cache);
// The recurrence image: 42 on the last day of a series (or a to-do's last
// occurrence), 35 before it, 7 for a changed occurrence, 255 for none.
int GetRepeatImageIndex(TBaseTask& Item);

// "cid:" content-id "|" file name gives the file name (empty without "|");
// any other name is returned as it is.
QString GetCIDFileName(const QString& Name);
