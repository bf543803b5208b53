/*
 * Keeps the pairs of local and remote records of a synchronisation in memory, finds them by
 * identifier and writes changes to SyncInfoView. Setters mark a row as changed, and the store
 * methods insert rows marked new, update the changed ones and lower the marks. Lookups by number
 * use an index of row positions, built at the first search and dropped when rows are removed or
 * identifiers change. The second half collects short records of items (id, parent, change time)
 * from queries or loaded lists, with a sorted table for finding one by id.
 */
#include "core/items/SyncInfo.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/BaseTask.h"
#include "core/items/ItemTables.h"
#include "core/items/Reminder.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LocalZone.h"
#include "core/utils/Status.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The mail kinds keep their pair times in universal time.
bool SyncInfoUsesUTC(TSyncType Type) {
    return Type == stIMAP || Type == stExchange;
}

} // namespace

// The first and last row of each identifier on either side, and the pairs.
struct TSyncInfoIndex {
    // An identifier may occur in several rows. FindID answers from the first of them,
    // IndexOfSyncInfo from the last, so both ends are kept.
    struct TRows {
        qsizetype First, Last;
    };
    // The multiplication makes the order count: a plain xor would give (5,7) and (7,5) the same
    // hash, and where std::hash returns the number itself, each pair of equal ids would hash to 0.
    struct TPairHash {
        size_t operator()(const std::pair<qint64, qint64>& P) const {
            return std::hash<qint64>()(P.first) ^ (std::hash<qint64>()(P.second) * 0x9E3779B97F4A7C15ULL);
        }
    };
    std::unordered_map<qint64, TRows> Local, Record;
    std::unordered_set<std::pair<qint64, qint64>, TPairHash> Pairs; // (local, record)

    void Clear() {
        Local.clear();
        Record.clear();
        Pairs.clear();
    }
    // Rows must be noted in ascending order, since a later call simply overwrites Last: an ID
    // noted at rows 2, 5 and 9 ends as First 2, Last 9.
    static void Note(std::unordered_map<qint64, TRows>& Map, qint64 ID, qsizetype Row) {
        auto [it, added] = Map.try_emplace(ID, TRows{Row, Row});
        if (!added) it->second.Last = Row;
    }
};

// --- TSyncInfo -------------------------------------------------------------------------------

TSyncInfo::TSyncInfo(TSyncInfoList* List) : FList(List) {}

void TSyncInfo::SetHash(qint32 Value) {
    if (Value == FHash) return;
    FHash = Value;
    Changed = true;
}

// A new first identifier clears the second one, so set IDStr before ID2Str when both change.
void TSyncInfo::SetIDStr(const QString& Value) {
    if (Value == FIDStr) return;
    FIDStr = Value;
    FID2Str.clear();
    Changed = true;
}

void TSyncInfo::SetID2Str(const QString& Value) {
    if (Value == FID2Str) return;
    FID2Str = Value;
    Changed = true;
}

void TSyncInfo::SetidRecord(qint64 Value) {
    if (Value == FidRecord) return;
    FidRecord = Value;
    // The index is keyed by this number. Without the reset, lookups would go on finding the row
    // under its old identifier. A row without a list has no index to drop.
    if (FList) FList->FIndexBuilt = false;
    Changed = true;
}

void TSyncInfo::SetidLocalRecord(qint64 Value) {
    if (Value == FidLocalRecord) return;
    FidLocalRecord = Value;
    if (FList) FList->FIndexBuilt = false;
    Changed = true;
}

// Writes this one row and needs a list, which supplies the kind, device and database. A nonzero
// idDatabase puts a new row into that database instead of the list's.
void TSyncInfo::Store(qint32 idDatabase) {
    TDB& db = FList->DB();
    TWriteTransaction tr(db);
    if (IsNew) {
        TSQL& sql = *db.PrepareWriteSQL(1, FList->InsertSQL());
        FList->BindInsert(sql, *this, idDatabase != 0 ? idDatabase : FList->FidDatabase, FList->WriteTime());
        sql.ExecQuery();
        IsNew = false;
        Changed = false;
        // A stamp set on the row itself takes the place of the write time for one write only; the
        // next one uses the current time again.
        FHasStoreStamp = false;
    } else if (Changed) {
        // An existing row is moved by the set part, while the where part still names the list's
        // database: with a list of database 3, Store(5) sets idDatabase=5 where idDatabase=3.
        const QString move = idDatabase != 0 ? QStringLiteral(",idDatabase=%1").arg(idDatabase) : QString();
        TSQL& sql = *db.PrepareWriteSQL(
            1,
            QStringLiteral("update SyncInfoView set Hash=:P0,idRecord=:P1,LastChanged=:P2,IDStr=:P3%1 where "
                           "SyncType=%2 and idDevice=:P4 and idDatabase=:P5 and idLocalRecord=:P6")
                .arg(move)
                .arg(int(FList->FSyncType)));
        FList->BindUpdate(sql, *this, FList->WriteTime());
        sql.ExecQuery();
        Changed = false;
        FHasStoreStamp = false;
    }
    tr.Commit();
}

// --- TSyncInfoList ---------------------------------------------------------------------------

TSyncInfoList::TSyncInfoList(TDB& DB, TSyncType SyncType) : FDB(&DB), FSyncType(SyncType) {}

TSyncInfoList::~TSyncInfoList() = default;

TSyncInfo* TSyncInfoList::AddNew() {
    // The caller sets the row's identifiers after this: the index is made again.
    FIndexBuilt = false;
    // Rows are held by pointer, so the address returned stays valid when the vector grows, until
    // the row is removed.
    FItems.push_back(std::make_unique<TSyncInfo>(this));
    return FItems.back().get();
}

qsizetype TSyncInfoList::Add(qint64 AidRecord, qint64 AidLocalRecord, qint32 AHash, const QString& AIDStr,
                             const QString& AID2Str) {
    // Read before AddNew lowers the flag. The identifiers are complete here and the row is the
    // last one, so a built index can take just this row; a loop of searches and additions then
    // needs no rebuild each time.
    const bool indexed = FIndexBuilt;
    TSyncInfo* info = AddNew();
    // The fields are set directly, because the setters would drop the index again.
    info->FidRecord = AidRecord;
    info->FidLocalRecord = AidLocalRecord;
    info->FHash = AHash;
    info->FIDStr = AIDStr;
    info->FID2Str = AID2Str;
    if (indexed) {
        IndexRow(Count() - 1);
        FIndexBuilt = true;
    }
    return Count() - 1;
}

// FIndex must exist already. Both callers go through rows upwards, as Note requires.
void TSyncInfoList::IndexRow(qsizetype Row) const {
    const TSyncInfo& info = *FItems[size_t(Row)];
    TSyncInfoIndex::Note(FIndex->Local, info.FidLocalRecord, Row);
    TSyncInfoIndex::Note(FIndex->Record, info.FidRecord, Row);
    FIndex->Pairs.insert({info.FidLocalRecord, info.FidRecord});
}

// The reference and the positions in it hold until rows are added, removed or renumbered, so take
// what you need at once.
const TSyncInfoIndex& TSyncInfoList::Index() const {
    if (!FIndex) FIndex = std::make_unique<TSyncInfoIndex>();
    if (!FIndexBuilt) {
        FIndex->Clear();
        // Sized once: a list of thousands of rows is not rehashed on the way.
        FIndex->Local.reserve(size_t(Count()));
        FIndex->Record.reserve(size_t(Count()));
        FIndex->Pairs.reserve(size_t(Count()));
        for (qsizetype i = 0; i < Count(); ++i) IndexRow(i);
        FIndexBuilt = true;
    }
    return *FIndex;
}

qsizetype TSyncInfoList::Add(qint64 AidRecord, qint64 AidLocalRecord, const QString& AIDStr,
                             const QString& AID2Str) {
    return Add(AidRecord, AidLocalRecord, 0, AIDStr, AID2Str);
}

QString TSyncInfoList::JoinIDs(const QString& IDStr, const QString& ID2Str) {
    // "A" and "B" are stored as "A,B", "A" alone without a comma.
    return ID2Str.isEmpty() ? IDStr : IDStr + u',' + ID2Str;
}

// Splits at the first comma, so "a,b,c" gives "a" and "b,c". A first identifier must not contain a
// comma itself, or it comes back divided.
void TSyncInfoList::SplitIDs(const QString& Text, QString& IDStr, QString& ID2Str) {
    const qsizetype comma = Text.indexOf(u',');
    if (comma < 0) {
        IDStr = Text;
        ID2Str.clear();
    } else {
        IDStr = Text.left(comma);
        ID2Str = Text.mid(comma + 1);
    }
}

// Load turns the universal times of the mail kinds back into local ones; the two methods must
// agree on the kinds, which is why both ask SyncInfoUsesUTC.
TDateTime TSyncInfoList::WriteTime() const {
    const TDateTime now = TDateTime::Now();
    return SyncInfoUsesUTC(FSyncType) ? LocalToUTC(now) : now;
}

// Kind and device are part of the text; the placeholders follow the order in which BindInsert
// fills them.
QString TSyncInfoList::InsertSQL() const {
    return QStringLiteral(
               "insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
               "LastChanged,IDStr) values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)")
        .arg(int(FSyncType))
        .arg(FidDevice);
}

// The database is passed in, as a single row may be stored into another one than the list's.
void TSyncInfoList::BindInsert(TSQL& SQL, const TSyncInfo& Info, qint32 AidDatabase, TDateTime Stamp) const {
    SQL.Params()[0].SetAsInteger(AidDatabase);
    SQL.Params()[1].SetAsInt64(Info.FidRecord);
    SQL.Params()[2].SetAsInteger(Info.FHash);
    SQL.Params()[3].SetAsInt64(Info.FidLocalRecord);
    SQL.Params()[4].SetAsDateTime(Info.FHasStoreStamp ? Info.FStoreStamp : Stamp);
    SQL.Params()[5].SetAsUTF8String(JoinIDs(Info.FIDStr, Info.FID2Str));
}

// Parameters 0 to 3 are the new values, 4 to 6 the key together with the kind in the text. Both
// update statements rely on this order.
void TSyncInfoList::BindUpdate(TSQL& SQL, const TSyncInfo& Info, TDateTime Stamp) const {
    SQL.Params()[0].SetAsInteger(Info.FHash);
    SQL.Params()[1].SetAsInt64(Info.FidRecord);
    SQL.Params()[2].SetAsDateTime(Info.FHasStoreStamp ? Info.FStoreStamp : Stamp);
    SQL.Params()[3].SetAsUTF8String(JoinIDs(Info.FIDStr, Info.FID2Str));
    SQL.Params()[4].SetAsInteger(FidDevice);
    SQL.Params()[5].SetAsInteger(FidDatabase);
    SQL.Params()[6].SetAsInt64(Info.FidLocalRecord);
}

void TSyncInfoList::Delete(qsizetype Index, bool InTransaction) {
    if (Index < 0 || Index >= Count()) return;
    TWriteTransaction tr(*FDB);
    TSQL& sql =
        *FDB->PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and "
                                                "idDevice=%2 and idDatabase=:P0 and idLocalRecord=:P1")
                                     .arg(int(FSyncType))
                                     .arg(FidDevice));
    sql.Params()[0].SetAsInteger(FidDatabase);
    sql.Params()[1].SetAsInt64(Get(Index)->FidLocalRecord);
    sql.ExecQuery();
    tr.Commit();
    // The row leaves memory after the commit, so a failed delete that throws leaves the list
    // whole. Later rows move down by one, which makes the index stale.
    FItems.erase(FItems.begin() + Index);
    FIndexBuilt = false;
}

// Works on the table alone, for the device and database given; the rows in memory and the list's
// own device stay as they are.
void TSyncInfoList::Delete(qint32 AidDevice, qint32 AidDatabase) {
    TWriteTransaction tr(*FDB);
    TSQL& sql = *FDB->PrepareWriteSQL(
        1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=:P0")
               .arg(int(FSyncType))
               .arg(AidDevice));
    sql.Params()[0].SetAsInteger(AidDatabase);
    sql.ExecQuery();
    tr.Commit();
}

void TSyncInfoList::Delete(const QString& IDs, bool InTransaction) {
    // All entries are read first, so a bad one leaves the table untouched.
    std::vector<qint64> ids;
    // Empty entries are skipped, but one of blanks only is trimmed to nothing and raises the
    // error.
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part.trimmed()));
        ids.push_back(id);
    }
    // Each entry takes the last row of its local record not taken yet: one pass
    // from the end finds them all, so a long list costs no index rebuild per row.
    std::unordered_map<qint64, int> wanted;
    for (const qint64 id : ids) ++wanted[id];
    std::vector<qsizetype> rows;
    // With "5,5,9" and local ids 5, 9, 5, 5 in rows 0 to 3, two rows for 5 and one for 9 are
    // wanted: rows 3, 2 and 1 are taken and row 0 stays in the list. An entry that matches no row
    // is passed over.
    for (qsizetype i = Count() - 1; i >= 0 && rows.size() < ids.size(); --i) {
        const auto it = wanted.find(FItems[size_t(i)]->FidLocalRecord);
        if (it == wanted.end() || it->second == 0) continue;
        --it->second;
        rows.push_back(i);
    }
    if (rows.empty()) return;
    TWriteTransaction tr(*FDB);
    TSQL& sql =
        *FDB->PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and "
                                                "idDevice=%2 and idDatabase=:P0 and idLocalRecord=:P1")
                                     .arg(int(FSyncType))
                                     .arg(FidDevice));
    for (const qsizetype row : rows) {
        sql.Params()[0].SetAsInteger(FidDatabase);
        sql.Params()[1].SetAsInt64(FItems[size_t(row)]->FidLocalRecord);
        sql.ExecQuery();
    }
    tr.Commit();
    std::vector<bool> gone(FItems.size(), false);
    for (const qsizetype row : rows) gone[size_t(row)] = true;
    // Moves the kept rows forward in one pass and keeps their order. While kept equals i, a
    // pointer is moved onto itself, which unique_ptr allows without losing the row.
    size_t kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!gone[i]) FItems[kept++] = std::move(FItems[i]);
    FItems.resize(kept);
    FIndexBuilt = false;
}

// Drops the row from memory only; what the table holds stays.
void TSyncInfoList::Forget(qsizetype Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    FIndexBuilt = false;
}

// Local chooses the side to search. Of several rows with the identifier the last is answered, and
// -1 when there is none.
qsizetype TSyncInfoList::IndexOfSyncInfo(qint64 AidRecord, bool Local) const {
    const auto& map = Local ? Index().Local : Index().Record;
    const auto it = map.find(AidRecord);
    return it == map.end() ? -1 : it->second.Last;
}

qsizetype TSyncInfoList::IndexOfSyncInfo(qint32 AidRecord) const {
    return IndexOfSyncInfo(qint64(AidRecord), false);
}

qsizetype TSyncInfoList::IndexOfSyncInfo(const QString& ID) const {
    // Text identifiers are not indexed, so this walks the rows, from the end to answer the last
    // match like the numeric search.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FIDStr == ID) return i;
    return -1;
}

// Searches from either side and answers the partner. With rows (local 7, record 5) and (local 5,
// record 9), id 5 is found first as a record in row 0, giving 7; with OnlyLocal it is found in row
// 1, giving 9. Id 0 is refused, and id2 stays untouched when nothing is found.
bool TSyncInfoList::FindID(qint64 id1, qint64& id2, bool OnlyLocal) const {
    if (id1 == 0) return false;
    // The first row naming id1 on either side, the local side first within a row.
    const TSyncInfoIndex& index = Index();
    const auto local = index.Local.find(id1);
    const auto remote = OnlyLocal ? index.Record.end() : index.Record.find(id1);
    const qsizetype l = local == index.Local.end() ? -1 : local->second.First;
    const qsizetype r = remote == index.Record.end() ? -1 : remote->second.First;
    if (l < 0 && r < 0) return false;
    if (l >= 0 && (r < 0 || l <= r)) id2 = Get(l)->FidRecord;
    else id2 = Get(r)->FidLocalRecord;
    return true;
}

// Answers the first row of the local record, by a walk through the list.
bool TSyncInfoList::FindID(qint64 id1, QString& id2) const {
    for (const auto& info : FItems)
        if (info->FidLocalRecord == id1) {
            id2 = info->FIDStr;
            return true;
        }
    return false;
}

bool TSyncInfoList::FindIDs(qint64 id1, qint64 id2) const {
    // Two missing identifiers count as a pair.
    if (id1 == 0 && id2 == 0) return true;
    const TSyncInfoIndex& index = Index();
    // Both orders are tried, so the caller need not know which of the two is the local one.
    return index.Pairs.count({id1, id2}) != 0 || index.Pairs.count({id2, id1}) != 0;
}

// Replaces the rows, and also sets the device and database that later inserts, updates and deletes
// of this list use.
void TSyncInfoList::Load(qint32 AidDevice, qint32 AidDatabase) {
    Clear();
    FidDevice = AidDevice;
    FidDatabase = AidDatabase;
    TSQL& query =
        *FDB->PrepareReadSQL(QStringLiteral("select idRecord,Hash,idLocalRecord,LastChanged,IDStr from "
                                            "SyncInfoView where SyncType=%1 and idDevice=%2 and "
                                            "idDatabase=:P0")
                                 .arg(int(FSyncType))
                                 .arg(AidDevice));
    query.Params()[0].SetAsInteger(AidDatabase);
    query.ExecQuery();
    const bool utc = SyncInfoUsesUTC(FSyncType);
    // The thread's span table: one shift per row instead of a zone lookup.
    TLocalZone& zone = TLocalZone::ForThread();
    while (!query.Eof()) {
        TSyncInfo* info = AddNew();
        info->FidRecord = query.Fields(0).AsInt64();
        info->FHash = query.Fields(1).AsInteger();
        info->FidLocalRecord = query.Fields(2).AsInt64();
        info->LastChanged = query.Fields(3).AsDateTime();
        // An empty time stays empty, since a shift would turn it into a real one. Otherwise the
        // offset is added: 10:00 universal time at 7200 seconds becomes 12:00.
        if (utc && !info->LastChanged.IsEmpty())
            info->LastChanged =
                ShiftBySeconds(info->LastChanged, zone.CachedOffsetAtUTC(info->LastChanged.ToEpochMSecs()));
        SplitIDs(query.Fields(4).AsUTF8String(), info->FIDStr, info->FID2Str);
        info->IsNew = false;
        info->Changed = false;
        query.Next();
    }
    query.Close();
}

// From must be another list, because this one is cleared first. The kind is not taken over: the
// rows are stored under the kind of this list from now on.
void TSyncInfoList::TakeRows(TSyncInfoList& From) {
    Clear();
    FidDevice = From.FidDevice;
    FidDatabase = From.FidDatabase;
    FItems = std::move(From.FItems);
    From.Clear();
    // Each row reaches its index and its database through FList, so it must point to the new owner
    // before a setter or Store is called.
    for (const auto& info : FItems) info->FList = this;
}

void TSyncInfoList::Store(bool ChangeStatus, bool /*InTransaction*/) {
    StoreRows(*FDB, ChangeStatus, WriteTime());
}

// Stamp is written as given, without conversion, so for the mail kinds it has to be in universal
// time already.
void TSyncInfoList::Store(bool ChangeStatus, bool /*InTransaction*/, TDateTime Stamp) {
    StoreRows(*FDB, ChangeStatus, Stamp);
}

// Uses the connection passed in instead of the list's own, and shows no progress.
void TSyncInfoList::StoreThrough(TDB& DB, TDateTime Stamp) {
    StoreRows(DB, false, Stamp);
}

void TSyncInfoList::StoreRows(TDB& DB, bool ChangeStatus, TDateTime Stamp) {
    // Comes before the early returns, so the status moves on one step for an empty or unchanged
    // list too.
    if (ChangeStatus) NextStatusStep();
    if (FItems.empty()) return;
    const int n = int(Count());
    // The two loops show 1 to n and n to 2n-1. With 100 rows max is 199, and the positions set are
    // 1, 65, 100 and then 100, 164, 199.
    const int max = 2 * n - 1;
    // Nothing new or changed: no transaction, whose commit costs a disk write.
    if (std::none_of(FItems.begin(), FItems.end(), [](const auto& Info) { return Info->IsNew || Info->Changed; })) {
        if (ChangeStatus) SetStatusPos(max, max);
        return;
    }
    // The position goes through the same values from the first row to the
    // last, set for every 64th row and at both ends of each loop: each
    // setting looks the thread's status up.
    auto showPos = [&](int k, int Pos) {
        if (ChangeStatus && ((k & 63) == 0 || k == n - 1)) SetStatusPos(Pos, max);
    };
    TWriteTransaction tr(DB);
    TSQL& insert = *DB.PrepareWriteSQL(1, InsertSQL());
    for (int k = 0; k < n; ++k) {
        TSyncInfo& info = *FItems[size_t(k)];
        if (info.IsNew) {
            BindInsert(insert, info, FidDatabase, Stamp);
            insert.ExecQuery();
            info.IsNew = false;
            // Lowered here so the second loop does not update a row that was just inserted with
            // its current values.
            info.Changed = false;
            info.FHasStoreStamp = false;
        }
        showPos(k, k + 1);
    }
    TSQL& update = *DB.PrepareWriteSQL(
        1, QStringLiteral("update SyncInfoView set Hash=:P0,idRecord=:P1,LastChanged=:P2,IDStr=:P3 where "
                          "SyncType=%1 and idDevice=:P4 and idDatabase=:P5 and idLocalRecord=:P6")
               .arg(int(FSyncType)));
    for (int k = 0; k < n; ++k) {
        TSyncInfo& info = *FItems[size_t(k)];
        if (info.Changed) {
            BindUpdate(update, info, Stamp);
            update.ExecQuery();
            info.Changed = false;
            info.FHasStoreStamp = false;
        }
        showPos(k, n + k);
    }
    tr.Commit();
}

// --- TVexaItemInfoList -----------------------------------------------------------------------

void TVexaItemInfoList::Clear() {
    TMemList<TVexaItemInfo>::Clear();
    // The table holds row positions, which mean nothing once the rows are gone.
    FIDs.clear();
    FIDsBuilt = false;
}

// Builds a table of (id, row) sorted by id on the first search. The stable sort keeps equal ids in
// row order and lower_bound stops at the first, so ids 9, 4, 9 become (4,1), (9,0), (9,2) and 9
// answers row 0.
qsizetype TVexaItemInfoList::IndexOfItem(qint64 ID) {
    if (Count() == 0) return -1;
    if (!FIDsBuilt) {
        FIDs.clear();
        FIDs.reserve(size_t(Count()));
        for (qsizetype i = 0; i < Count(); ++i)
            FIDs.emplace_back(Get(i)->idItem, i);
        std::stable_sort(FIDs.begin(), FIDs.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        FIDsBuilt = true;
    }
    const auto it = std::lower_bound(FIDs.begin(), FIDs.end(), ID,
                                     [](const auto& entry, qint64 id) { return entry.first < id; });
    return it != FIDs.end() && it->first == ID ? it->second : -1;
}

// Appends to the rows already there. Query must give the id, then the change time, then the
// reminder time when WithShowTime is set; a parent comes last.
void TVexaItemInfoList::AddRows(TSQL& Query, bool WithShowTime) {
    FIDsBuilt = false;
    const int columns = Query.FieldCount();
    while (!Query.Eof()) {
        auto info = std::make_unique<TVexaItemInfo>();
        info->idItem = Query.Fields(0).AsInt64();
        info->LastChanged = Query.Fields(1).AsDateTime();
        if (WithShowTime) info->ReminderTime = Query.Fields(2).AsDateTime();
        // Three columns are ambiguous: the third is the reminder time with WithShowTime, else the
        // parent. With two there is no parent, and with four including the reminder time it is
        // column 3.
        if (columns > 2 && !(WithShowTime && columns == 3))
            info->idParent = Query.Fields(columns - 1).AsInt64();
        Add(std::move(info));
        Query.Next();
    }
    Query.Close();
}

void TVexaItemInfoList::Load(TDB& DB, TItemType ItemType, const QString& SearchStr, bool FullTable) {
    Clear();
    // The reminder time is asked for only with the full view and these three kinds; AddRows gets
    // the same flag, so text and reading agree.
    const bool showTime = FullTable && (ItemType == itNote || ItemType == itTask || ItemType == itToDo);
    const QString parent = QString::fromLatin1(ItemColumns(ItemType).Parent);
    QString extra;
    if (showTime) extra += QStringLiteral(",ShowTime");
    // The parent must stay behind ShowTime, as AddRows takes it from the last column.
    if (!parent.isEmpty()) extra += u',' + parent;
    QString sql = QStringLiteral("select %1,LastChanged%2 from %3")
                      .arg(ItemTypeIDColumn(ItemType), extra,
                           FullTable ? ItemReadView(ItemType) : ItemTypeEditView(ItemType));
    // Added after arg has run, so a percent sign in the condition, as in like '%1', is not taken
    // for a placeholder.
    if (!SearchStr.isEmpty()) sql += QStringLiteral(" where ") + SearchStr;
    AddRows(*DB.ExecReadSQL(sql), showTime);
}

// Does not clear, so the results of several queries can be gathered in one list.
void TVexaItemInfoList::Load(TDB& DB, const QString& SQL) {
    AddRows(*DB.ExecReadSQL(SQL), false);
}

TVexaItemInfo ItemInfoOf(TVexaItem& Item) {
    TVexaItemInfo info;
    info.idItem = Item.idItem();
    info.idParent = Item.GetidParent();
    info.LastChanged = Item.LastChanged();
    // Items that are not tasks in this sense keep the record's default reminder time.
    if (auto* task = dynamic_cast<TBaseTask*>(&Item)) info.ReminderTime = task->Reminder().Time();
    return info;
}

TVexaItemInfo ItemInfoOf(const TAttachment& Attachment) {
    TVexaItemInfo info;
    info.idItem = Attachment.idAttachment;
    info.idParent = Attachment.idParent;
    info.LastChanged = Attachment.LastChanged;
    return info;
}

void TVexaItemInfoList::Load(TVexaItemList& List) {
    Clear();
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TVexaItem* item = List.Get(i);
        // Items not stored yet are left out, so the list may be shorter than List and its
        // positions need not match.
        if (item->GetIsStored()) Add(std::make_unique<TVexaItemInfo>(ItemInfoOf(*item)));
    }
}

void TVexaItemInfoList::Load(TAttachmentList& List) {
    Clear();
    // Attachments are all taken, without a test for being stored, so positions match those of
    // List.
    for (qsizetype i = 0; i < List.Count(); ++i) Add(std::make_unique<TVexaItemInfo>(ItemInfoOf(*List.Get(i))));
}
