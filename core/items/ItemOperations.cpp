/*
 * Turns an item id, or a comma-separated list of ids, into SQL on the edit view and key column of
 * its kind. Functions given a single id take the kind from the id itself; the list functions rely
 * on the caller's ItemType. The kind tables are asked first whether an optional column exists,
 * because a statement naming a missing column would fail. Single-value reads share one helper
 * whose found flag keeps a missing row apart from a stored zero. Changes that need several
 * statements run inside one TWriteTransaction, with the inner calls passing true and Commit last.
 * The image helpers build on the repeat-rule lookups and can share a series cache held by the
 * caller.
 */
#include "core/items/ItemOperations.h"

#include <algorithm>

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Task.h"
#include "core/items/User.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ModuleLocks.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/LangText.h"

namespace {

// View and column names are pasted into the SQL text, as SQL cannot bind identifiers; :P0 stands
// for the id.
QString ItemOpsView(TItemType kind) {
    return ItemTypeEditView(kind);
}

QString ItemOpsKey(TItemType kind) {
    return ItemTypeIDColumn(kind);
}

// The first column of the id's row as a 64-bit value; found is false for a missing row.
qint64 ItemOpsReadInt64(TDB& db, const QString& sql, qint64 id, bool& found) {
    TSQL& q = *db.PrepareReadSQL(sql);
    q.Params()[0].SetAsInt64(id);
    q.ExecQuery();
    found = !q.Eof();
    // A NULL column reads as 0 with found still true, so callers cannot tell NULL from a stored 0.
    // The value is taken before Close ends the result.
    const qint64 value = found && !q.Fields(0).IsNull() ? q.Fields(0).AsInt64() : 0;
    q.Close();
    return value;
}

// Blank parts are dropped and the rest trimmed: " 12,, 7 ," gives "12" and "7".
QStringList ItemOpsSplitIDs(const QString& IDs) {
    QStringList result;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts))
        if (const QString t = part.trimmed(); !t.isEmpty()) result << t;
    return result;
}

// Decides from the number alone, without the database, so an id whose row is gone still passes.
// Text that is no number fails.
bool ItemOpsIDHasType(const QString& text, TItemType kind) {
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok && ItemTypeOfID(id) == kind;
}

} // namespace

// Only found counts here; the value read is dropped. Status is not tested, so being in the trash
// does not by itself make an item missing.
bool ItemExistsOfType(TDB& DB, TItemType ItemType, qint64 ID) {
    bool found = false;
    ItemOpsReadInt64(DB,
                     QStringLiteral("select %1 from %2 where %1=:P0").arg(ItemOpsKey(ItemType), ItemOpsView(ItemType)),
                     ID, found);
    return found;
}

QSet<qint64> ExistingItemIDs(TDB& DB, TItemType ItemType, const QList<qint64>& IDs) {
    // The ids come as a derived table joined to the kind's view: the engine
    // looks each one up by the key, where an IN list over the view's access
    // conditions reads the whole table. A union branch is a context of its
    // own, and a statement holds at most 255 of them.
    constexpr qsizetype chunk = 200;
    QSet<qint64> found;
    // 450 ids make three statements, of 200, 200 and 50 branches; an empty list makes none.
    for (qsizetype from = 0; from < IDs.size(); from += chunk) {
        const qsizetype n = std::min(chunk, IDs.size() - from);
        QStringList rows;
        // Each id becomes a one-row select from RDB$DATABASE. The cast gives the parameter a type,
        // which Firebird cannot derive from a bare parameter in a select list.
        for (qsizetype k = 0; k < n; ++k)
            rows << QStringLiteral("select cast(:P%1 as bigint) as ID from RDB$DATABASE").arg(k);
        TSQL& q = *DB.PrepareReadSQL(
            QStringLiteral("select v.%1 from (%3) p join %2 v on v.%1 = p.ID")
                .arg(ItemOpsKey(ItemType), ItemOpsView(ItemType), rows.join(QStringLiteral(" union all "))));
        // Parameters are bound by position, so this loop must run over the same k as the one that
        // built the branches.
        for (qsizetype k = 0; k < n; ++k) q.Params()[int(k)].SetAsInt64(IDs[from + k]);
        q.ExecQuery();
        // An id without a row drops out in the join, and one given twice ends up once in the set.
        for (; !q.Eof(); q.Next()) found.insert(q.Fields(0).AsInt64());
        q.Close();
    }
    return found;
}

bool ItemExists(TDB& DB, qint64 ID) {
    return ItemExistsOfType(DB, ItemTypeOfID(ID), ID);
}

bool IsItemDeleted(TDB& DB, qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    // Messages leave before the column table is asked, and so always count as not deleted.
    if (kind == itMessage || !ItemColumns(kind).Status) return false;
    bool found = false;
    const qint64 status = ItemOpsReadInt64(
        DB, QStringLiteral("select Status from %1 where %2=:P0").arg(ItemOpsView(kind), ItemOpsKey(kind)), ID, found);
    return found && status > 0;
}

qint64 GetItemParentID(TDB& DB, qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    const QString parent = QString::fromLatin1(ItemColumns(kind).Parent);
    if (parent.isEmpty()) return 0;
    bool found = false;
    const qint64 value = ItemOpsReadInt64(
        DB, QStringLiteral("select %1 from %2 where %3=:P0").arg(parent, ItemOpsView(kind), ItemOpsKey(kind)), ID,
        found);
    // A NULL parent arrives as 0, the same answer as for a kind without parents; only a missing
    // row gives -1.
    return found ? value : -1;
}

void TouchItem(TDB& DB, qint64 ID, bool InTransaction) {
    const TItemType kind = ItemTypeOfID(ID);
    if (!ItemColumns(kind).LastChanged) return;
    DB.ExecWriteSQL(1,
                    QStringLiteral("update %1 set LastChanged=current_timestamp where %2=:P0")
                        .arg(ItemOpsView(kind), ItemOpsKey(kind)),
                    ID, InTransaction);
}

int GetItemAccessKind(TDB& DB, qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    if (kind != itMessage && ItemColumns(kind).Access) {
        bool found = false;
        const qint64 mask = ItemOpsReadInt64(
            DB, QStringLiteral("select ReadAccess from %1 where %2=:P0").arg(ItemOpsView(kind), ItemOpsKey(kind)),
            ID, found);
        // A zero read mask means private. A missing row is not reported as an error but falls
        // through to the answer for a shared item.
        if (found && mask == 0) return 1;
    }
    return DB.NetworkDB() ? 2 : 0;
}

QString GetUserName(TDB& DB, qint32 idUser) {
    // The current user is answered from the language texts, without a query.
    if (idUser == DB.UserID()) return GetLangStr(179);
    return DB.ReadFieldAsString(QStringLiteral("select Name from Users where idUser=:P0 /*$NoCr*/"), idUser);
}

QString GetItemCreatorName(TDB& DB, qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    if (!ItemColumns(kind).Creator) return QString();
    bool found = false;
    const qint64 user = ItemOpsReadInt64(
        DB, QStringLiteral("select idCreator from %1 where %2=:P0").arg(ItemOpsView(kind), ItemOpsKey(kind)), ID,
        found);
    // The found test keeps a missing item from being looked up as user 0.
    return found ? GetUserName(DB, qint32(user)) : QString();
}

QString GetItemEditorName(TDB& DB, qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    if (!ItemColumns(kind).Editor) return QString();
    bool found = false;
    const qint64 user = ItemOpsReadInt64(
        DB, QStringLiteral("select idEditor from %1 where %2=:P0").arg(ItemOpsView(kind), ItemOpsKey(kind)), ID,
        found);
    return found ? GetUserName(DB, qint32(user)) : QString();
}

void DeleteItemsByIDs(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction) {
    if (IDs.isEmpty()) return;
    if (!DB.Password().isEmpty()) {
        // The delete triggers cannot match enciphered link texts: the rows
        // that point at the items go in the same transaction.
        TWriteTransaction tr(DB);
        // Links go before the items, and both become final with the one Commit below.
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
            DeleteLinksToItem(DB, id.trimmed().toLongLong(), true);
        DB.ExecSQLBatch(
            1, QStringLiteral("delete from %1 where %2=:P0").arg(ItemOpsView(ItemType), ItemOpsKey(ItemType)),
            IDs, true);
        tr.Commit();
        return;
    }
    // Without a data password the link texts are readable to the delete triggers, so deleting the
    // items is enough and can join the caller's transaction.
    DB.ExecSQLBatch(1, QStringLiteral("delete from %1 where %2=:P0").arg(ItemOpsView(ItemType), ItemOpsKey(ItemType)),
                    IDs, InTransaction);
}

void RestoreItemsByIDs(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction) {
    // Kinds without a Status column have no trash to restore from.
    if (IDs.isEmpty() || !ItemColumns(ItemType).Status) return;
    // A restored item keeps no time of deletion: a later trash clean-up by
    // age would take it for one deleted back then.
    DB.ExecSQLBatch(1,
                    QStringLiteral("update %1 set Status=0,Deleted=null where %2=:P0")
                        .arg(ItemOpsView(ItemType), ItemOpsKey(ItemType)),
                    IDs, InTransaction);
}

// Each update skips rows that already hold the wanted mask, so setting the same status again
// leaves their LastChanged alone.
void SetItemsStatus(TDB& DB, TItemType ItemType, TItemStatus Status, const QString& IDs) {
    if (IDs.isEmpty() || !ItemColumns(ItemType).Access) return;
    const QString view = ItemOpsView(ItemType);
    const QString key = ItemOpsKey(ItemType);
    switch (Status) {
    // Only ReadAccess is cleared; WriteAccess keeps its value, which SetItemsReadOnly later relies
    // on for private items.
    case isPrivate:
        DB.ExecSQLBatch(
            1,
            QStringLiteral("update %1 set LastChanged=current_timestamp,ReadAccess=0 where %2=:P0 and ReadAccess<>0")
                .arg(view, key),
            IDs, false);
        break;
    // The mask is loaded once, so the assignments and the conditions use the same value even if
    // the global changes meanwhile. A row is rewritten when either of its two masks differs.
    case isCustom: {
        // The mask as a signed 64-bit decimal: every bit of it is kept.
        const QString mask = QString::number(qint64(CustomAccessMask.load()));
        DB.ExecSQLBatch(1,
                        QStringLiteral("update %1 set LastChanged=current_timestamp,ReadAccess=%3,WriteAccess=%3 "
                                       "where %2=:P0 and (ReadAccess<>%3 or WriteAccess<>%3)")
                            .arg(view, key, mask),
                        IDs, false);
        break;
    }
    // -1 has all 64 bits set, which means everyone. Read and write have a statement each, so a row
    // that is already public to read but has WriteAccess 0 is changed by the second only; the
    // transaction keeps the two together.
    case isPublic:
        TWriteTransaction tr(DB);
        DB.ExecSQLBatch(
            1,
            QStringLiteral("update %1 set LastChanged=current_timestamp,ReadAccess=-1 where %2=:P0 and ReadAccess<>-1")
                .arg(view, key),
            IDs, true);
        DB.ExecSQLBatch(
            1,
            QStringLiteral(
                "update %1 set LastChanged=current_timestamp,WriteAccess=-1 where %2=:P0 and WriteAccess<>-1")
                .arg(view, key),
            IDs, true);
        tr.Commit();
        break;
    }
}

void SetItemsReadOnly(TDB& DB, TItemType ItemType, bool ReadOnly, const QString& IDs) {
    if (!ItemColumns(ItemType).Access) return;
    const QString view = ItemOpsView(ItemType);
    const QString key = ItemOpsKey(ItemType);
    // Read-only means a write mask of 0; who may read is left as it is.
    if (ReadOnly) {
        if (IDs.isEmpty()) return;
        DB.ExecSQLBatch(1,
                        QStringLiteral("update %1 set LastChanged=current_timestamp,WriteAccess=0 where %2=:P0 and "
                                       "WriteAccess<>0")
                            .arg(view, key),
                        IDs, false);
        return;
    }
    TWriteTransaction tr(DB);
    // Giving write access back takes two steps. Read 6, write 0 becomes write 6 in the first, and
    // the second then passes it by. Read 0, write 0 is skipped by the first, as copying would
    // leave it at 0, and gets the database's write mask from the second. A private item with a
    // nonzero write mask is left alone by both.
    if (!IDs.isEmpty()) {
        DB.ExecSQLBatch(1,
                        QStringLiteral("update %1 set LastChanged=current_timestamp,WriteAccess=ReadAccess where "
                                       "%2=:P0 and ReadAccess<>0 and WriteAccess<>ReadAccess")
                            .arg(view, key),
                        IDs, true);
        const QString mask = QString::number(qint64(DB.WriteAccessMask()));
        DB.ExecSQLBatch(1,
                        QStringLiteral("update %1 set LastChanged=current_timestamp,WriteAccess=%3 where %2=:P0 and "
                                       "WriteAccess=0")
                            .arg(view, key, mask),
                        IDs, true);
    }
    tr.Commit();
}

int GetItemCountOfType(TDB& DB, TItemType ItemType) {
    // Trashed rows are left out for the kinds listed below, and contacts and groups must also have
    // CollAdr 0. Any other kind counts all rows of its view.
    QString sql = QStringLiteral("select count(%1) from %2").arg(ItemOpsKey(ItemType), ItemOpsView(ItemType));
    switch (ItemType) {
    case itContact:
    case itContGroup:
        sql += QStringLiteral(" where Status=0 and CollAdr=0");
        break;
    case itNote:
    case itTask:
    case itToDo:
    case itNoteTab:
    case itPassEntry:
    case itPassGroup:
        sql += QStringLiteral(" where Status=0");
        break;
    default:
        break;
    }
    return DB.ReadFieldAsInteger(sql);
}

// Counts entries of the text, not rows: an id listed twice counts twice, whether or not the item
// exists.
int CountItemsOfType(const QString& IDs, TItemType ItemType) {
    int count = 0;
    for (const QString& id : ItemOpsSplitIDs(IDs))
        if (ItemOpsIDHasType(id, ItemType)) ++count;
    return count;
}

QString FilterIDsByType(const QString& IDs, TItemType ItemType) {
    return FilterIDListByType(ItemOpsSplitIDs(IDs), ItemType);
}

// Keeps the order and any duplicates, and drops entries that are no number or carry another kind.
// Trimming is repeated here because callers may pass a list that was not split by ItemOpsSplitIDs.
QString FilterIDListByType(const QStringList& List, TItemType ItemType) {
    QStringList kept;
    for (const QString& id : List)
        if (ItemOpsIDHasType(id, ItemType)) kept << id.trimmed();
    return kept.join(u',');
}

// Appends to List without clearing it, so the ids are distinct only among those added by this
// call.
void GetAttachmentParents(TDB& DB, QStringList& List) {
    TSQL& q = *DB.ExecReadSQL(QStringLiteral("select distinct idParent from AttachmentNameView"));
    while (!q.Eof()) {
        List << QString::number(q.Fields(0).AsInt64());
        q.Next();
    }
    q.Close();
}

int CountFavoriteContacts(TDB& DB) {
    // The same prefix is written out again in the LIKE pattern below; both must change together,
    // or the count would depend on whether a password is set.
    static const QLatin1String favourite("0000006100011");
    if (DB.Password().isEmpty())
        return DB.ReadFieldAsInteger(QStringLiteral(
            "select count(idContact) from ContactEditView where FieldsData LIKE '0000006100011%' AND Status=0"));
    // Under a data password the column is enciphered: compare after fetching.
    int count = 0;
    TSQL& q = *DB.ExecReadSQL(QStringLiteral("select FieldsData from ContactEditView where Status=0"));
    while (!q.Eof()) {
        if (q.Fields(0).AsString().startsWith(favourite)) ++count;
        q.Next();
    }
    q.Close();
    return count;
}

bool IsRepeatingItem(TDB& DB, qint64 ID) {
    qint64 id = ID;
    // The rule of a series is stored under its master, so an event is looked up by its parent.
    // To-dos carry their own rule and keep their id.
    if (ItemTypeOfID(ID) == itTask) {
        bool found = false;
        const qint64 master =
            ItemOpsReadInt64(DB, QStringLiteral("select idParent from TaskEditView where idTask=:P0"), ID, found);
        if (found) id = master;
    }
    bool found = false;
    ItemOpsReadInt64(DB, QStringLiteral("select idTask from RepeatInfo where idTask=:P0"), id, found);
    return found;
}

QStringList ReadAssigneeIDs(TDB& DB, qint64 idOwner) {
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
    q.Params()[0].SetAsInt64(idOwner);
    q.ExecQuery();
    QStringList ids;
    while (!q.Eof()) {
        ids << QString::number(q.Fields(0).AsInt64());
        q.Next();
    }
    q.Close();
    // std::unique removes only neighbours, so the sort must come first. The order is that of text:
    // rows 9, 10, 9 give "10", "9".
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void StoreAssignees(TDB& DB, qint64 idOwner, const QStringList& IDs, bool InTransaction) {
    TWriteTransaction tr(DB);
    // The new list replaces the old one entirely, so an empty list leaves the owner without
    // members. Both steps share the transaction, so the delete is not committed without the
    // inserts.
    DB.ExecWriteSQL(1, QStringLiteral("delete from Assignees where idTask=:P0"), idOwner, true);
    if (!IDs.isEmpty()) {
        TSQL& insert = *DB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
        // One prepared insert serves all members; both parameters are set again for each row.
        for (const QString& id : IDs) {
            insert.Params()[0].SetAsInt64(idOwner);
            insert.Params()[1].SetAsInt64(id.trimmed().toLongLong());
            insert.ExecQuery();
        }
    }
    tr.Commit();
}

// Positive priorities count down from 10 (1 gives 10, 3 gives 8), negative ones up from 11 (-1
// gives 11, -3 gives 13), so the two ranges do not meet. 0 has no image.
int PriorityImageIndex(int Priority) {
    if (Priority > 0) return 11 - Priority;
    if (Priority < 0) return 10 - Priority;
    return -1;
}

int GetItemTypeImageIndex(TDB* DB, qint64 ID) {
    const TItemType kind = ItemTypeOfID(ID);
    // Repetition is checked before the switch because it overrides the plain image of the kind. It
    // costs one query for a to-do and two for an event, so lists of loaded items use GetImageIndex
    // with its cache instead.
    if (DB && (kind == itTask || kind == itToDo) && IsRepeatingItem(*DB, ID)) return kind == itTask ? 28 : 29;
    switch (kind) {
    case itContact:
        return 24;
    case itContGroup:
        return 30;
    case itNote:
    case itNoteTab:
        return 23;
    case itTask:
        return 21;
    case itToDo:
        return 22;
    case itMessage:
        return 25;
    case itPassEntry:
    case itPassGroup:
        return 26;
    case itAnchor:
        return 41;
    default:
        return -1;
    }
}

TDateTime GetSeriesEndDate(TDB& DB, qint64 idMaster) {
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select EndDate from RepeatInfo where idTask=:P0"));
    q.Params()[0].SetAsInt64(idMaster);
    q.ExecQuery();
    // -1 marks a missing rule row; GetImageIndex compares with exactly this value.
    const TDateTime result = q.Eof() ? TDateTime(-1) : q.Fields(0).AsDateTime();
    q.Close();
    return result;
}

// A missing rule is cached as -1 too, so it is not queried again. Nothing here removes entries:
// after a rule changes, the caller has to drop the cache or will keep getting the old date.
TDateTime GetCachedSeriesEndDate(TVexaItem& Item, TSeriesEndDateCache& Cache) {
    const qint64 master = Item.idParent();
    if (const auto it = Cache.constFind(master); it != Cache.constEnd()) return TDateTime(it.value());
    const TDateTime end = GetSeriesEndDate(Item.DB(), master);
    Cache.insert(master, end.Value());
    return end;
}

int GetImageIndex(TBaseTask& Item, TSeriesEndDateCache& Cache) {
    switch (Item.OwnKind()) {
    case itTask:
        // A single event has parent 0 and is settled without a lookup. An event whose parent has
        // no rule row also gets 21.
        return Item.idParent() != 0 && GetCachedSeriesEndDate(Item, Cache).Value() != -1.0 ? 28 : 21;
    case itToDo:
        // To-dos bypass the cache, so each call runs a query.
        return IsRepeatingItem(Item.DB(), Item.idItem()) ? 29 : 22;
    default:
        return GetItemTypeImageIndex(&Item.DB(), Item.idItem());
    }
}

int GetRepeatImageIndex(TBaseTask& Item) {
    if (auto* event = dynamic_cast<TTask*>(&Item)) {
        // The series' end date is read anew on each call and set against this occurrence's start
        // to choose the image.
        if (event->Repeating() == 1)
            return RepeatIconIndex(GetSeriesEndDate(Item.DB(), event->idParent()).Value(),
                                   event->StartTime().Value());
        if (event->Repeating() == 2) return 7;
        return 255;
    }
    if (Item.OwnKind() == itToDo) {
        // The rule as stored; a to-do without a rule row does not repeat.
        TToDoRepeatInfo rule(&Item);
        rule.Load();
        if (rule.StartDate().IsEmpty()) return 255;
        // An occurrence count of 1 means that this is the last one.
        return rule.OccurCount() == 1 ? 42 : 35;
    }
    return 255;
}

QString GetCIDFileName(const QString& Name) {
    if (!Name.startsWith(QLatin1String("cid:"))) return Name;
    const qsizetype bar = Name.indexOf(u'|');
    // The first bar splits: "cid:a|b.png" gives "b.png", and "cid:a|b|c" gives "b|c".
    return bar < 0 ? QString() : Name.mid(bar + 1);
}

QString GetItemReadersText(TVexaItem& Item) {
    TDB& db = Item.DB();
    if (!db.NetworkDB()) return QString();
    const quint64 readers = Item.Access();
    // All 64 bits set is the same value as the -1 that SetItemsStatus writes for public items. It
    // is tested first, so the user list is not loaded for them.
    if (readers == ~quint64(0)) return GetLangStr(3404);
    TUserInfoList users;
    users.Load(db);
    QStringList names;
    // One common bit is enough: with readers 6, a user of mask 2 is named and one of mask 8 is
    // not. A private item, with mask 0, gives an empty text.
    for (qsizetype i = 0; i < users.Count(); ++i)
        if ((users[i]->Mask & readers) != 0) names << users[i]->FullName;
    return names.join(QStringLiteral(", "));
}
