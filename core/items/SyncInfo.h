#pragma once
// The pairs a sync adapter keeps between local items and remote records
// (table SyncInfo through SyncInfoView: the current user's rows), and the
// light item records background threads compare to find what changed.
// A TSyncInfoList belongs to one sync run on one connection.

#include "core/items/MemList.h"
#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TSyncInfoList;
class TVexaItemList;
class TAttachment;
class TAttachmentList;
class TVexaItem;
struct TSyncInfoIndex;

// The kinds of synchronisation; the numbers are stored.
enum TSyncType : quint8 {
    stUnknown = 0,
    stOutlook = 1,
    stPPC = 2,
    stPalm = 3,
    stImpiCal = 4,
    stVexaSync = 5,
    stGoogle = 6,
    stIMAP = 7,
    stSyncML = 8,
    stCalDav = 9,
    stYahoo = 10,
    stFunambol = 11,
    stMobical = 12,
    stAOL = 13,
    stGoo = 14,
    stToodledo = 15,
    stMemotoo = 16,
    stEgroupware = 17,
    stHighRise = 18,
    stBackPack = 19,
    stiPhone = 20,
    stAndroid = 21,
    stiCloud = 22,
    stCardDav = 23,
    stOwnCloud = 24,
    stVexaCloud = 25,
    stiCalFeed = 26,
    stOutlookCom = 27,
    stMSToDo = 28,
    stVexaServer = 29,
    stExchange = 30,
};

inline constexpr int SyncTypeCount = 31;

// Bit n for item kind n.
using TItemTypes = quint32;
constexpr TItemTypes ItemTypeBit(TItemType Type) {
    return TItemTypes(1) << int(Type);
}

// The item kinds each sync type can synchronise, by TSyncType value. The
// options dialog's account page and the account wizard offer only these.
namespace SyncTypeKinds {
inline constexpr TItemTypes C = ItemTypeBit(itContact);
inline constexpr TItemTypes N = ItemTypeBit(itNote);
inline constexpr TItemTypes E = ItemTypeBit(itTask);
inline constexpr TItemTypes T = ItemTypeBit(itToDo);
inline constexpr TItemTypes M = ItemTypeBit(itMessage);
inline constexpr TItemTypes P = ItemTypeBit(itPassEntry);
} // namespace SyncTypeKinds
inline constexpr TItemTypes SyncTypeItemTypes[SyncTypeCount] = {
    0,                                                                          // stUnknown
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T, // stOutlook
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T, // stPPC
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T, // stPalm
    0,                                                                          // stImpiCal
    0,                                                                          // stVexaSync
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::M |
        SyncTypeKinds::P,                                                       // stGoogle
    0,                                                                          // stIMAP
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T, // stSyncML
    SyncTypeKinds::E | SyncTypeKinds::T,                                        // stCalDav
    SyncTypeKinds::E | SyncTypeKinds::T,                                        // stYahoo
    SyncTypeKinds::C | SyncTypeKinds::E,                                        // stFunambol
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T, // stMobical
    SyncTypeKinds::C | SyncTypeKinds::E,                                        // stAOL
    SyncTypeKinds::E | SyncTypeKinds::T,                                        // stGoo
    SyncTypeKinds::N | SyncTypeKinds::T,                                        // stToodledo
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T, // stMemotoo
    SyncTypeKinds::C | SyncTypeKinds::E | SyncTypeKinds::T,                     // stEgroupware
    SyncTypeKinds::C | SyncTypeKinds::T,                                        // stHighRise
    SyncTypeKinds::E,                                                           // stBackPack
    SyncTypeKinds::C | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::P, // stiPhone
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::P, // stAndroid
    SyncTypeKinds::C | SyncTypeKinds::E | SyncTypeKinds::M,                     // stiCloud
    SyncTypeKinds::C,                                                           // stCardDav
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::P, // stOwnCloud
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::P, // stVexaCloud
    SyncTypeKinds::E | SyncTypeKinds::T,                                        // stiCalFeed
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::M, // stOutlookCom
    SyncTypeKinds::T,                                                           // stMSToDo
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::P, // stVexaServer
    SyncTypeKinds::C | SyncTypeKinds::N | SyncTypeKinds::E | SyncTypeKinds::T | SyncTypeKinds::M, // stExchange
};
// The entry of a stored type number; empty for numbers beyond the table.
constexpr TItemTypes SyncTypeItemTypesOf(int SyncType) {
    return SyncType >= 0 && SyncType < SyncTypeCount ? SyncTypeItemTypes[SyncType] : 0;
}

// Keys of a sync profile's Params lines that the account page and the
// account wizard write alike; the adapters own their meaning.
namespace SyncParamKey {
inline constexpr QLatin1StringView SyncCalendars("SyncCalendars");
inline constexpr QLatin1StringView CreateCal("CreateCal");
inline constexpr QLatin1StringView DateRangeFrom("DateRangeFrom");
inline constexpr QLatin1StringView DateRangeTo("DateRangeTo");
inline constexpr QLatin1StringView Port("Port");
inline constexpr QLatin1StringView MasterPass("MasterPass");
inline constexpr QLatin1StringView SyncAttachm("SyncAttachm");
inline constexpr QLatin1StringView Login("Login");
inline constexpr QLatin1StringView Password("Password");
inline constexpr QLatin1StringView DataPassword("DataPassword");
inline constexpr QLatin1StringView idCalendar("idCalendar");
inline constexpr QLatin1StringView TreeID("TreeID");
inline constexpr QLatin1StringView Color("Color");
inline constexpr QLatin1StringView RemoveAlerts("RemoveAlerts");
inline constexpr QLatin1StringView RemoveAttachments("RemoveAttachments");
inline constexpr QLatin1StringView AccessToken("AccessToken");
inline constexpr QLatin1StringView RefreshToken("RefreshToken");
inline constexpr QLatin1StringView SelectedCalendars("SelectedCalendars");
} // namespace SyncParamKey

// One pair, owned by its list.
class TSyncInfo {
public:
    explicit TSyncInfo(TSyncInfoList* List);
    virtual ~TSyncInfo() = default;
    TSyncInfo(const TSyncInfo&) = delete;
    TSyncInfo& operator=(const TSyncInfo&) = delete;

    bool IsNew = true;
    bool Changed = false;
    TDateTime LastChanged; // as loaded; never written from here
    // Scratch slots of an adapter during a run: never stored, not owned.
    void* PLocalRecord = nullptr;
    void* PRecord = nullptr;

    TSyncInfoList* List() const { return FList; }
    qint32 Hash() const { return FHash; }
    void SetHash(qint32 Value);
    const QString& IDStr() const { return FIDStr; }
    // Also clears ID2Str: set IDStr first, then ID2Str.
    void SetIDStr(const QString& Value);
    const QString& ID2Str() const { return FID2Str; }
    void SetID2Str(const QString& Value);
    qint64 idRecord() const { return FidRecord; }
    void SetidRecord(qint64 Value);
    qint64 idLocalRecord() const { return FidLocalRecord; }
    void SetidLocalRecord(qint64 Value);

    // The time the next list Store writes into this row instead of the
    // list's stamp; that Store clears it.
    void SetStoreStamp(TDateTime Value) {
        FStoreStamp = Value;
        FHasStoreStamp = true;
    }
    bool HasStoreStamp() const { return FHasStoreStamp; }

    // Writes this row at once in write transaction 1 of its own. A non-zero
    // idDatabase inserts the new row under that key, or moves a changed one.
    void Store(qint32 idDatabase = 0);

private:
    friend class TSyncInfoList;
    TSyncInfoList* FList;
    qint32 FHash = 0;
    QString FIDStr;
    QString FID2Str;
    qint64 FidRecord = 0;
    qint64 FidLocalRecord = 0;
    TDateTime FStoreStamp;
    bool FHasStoreStamp = false;
};

class TSyncInfoList {
public:
    TSyncInfoList(TDB& DB, TSyncType SyncType);
    virtual ~TSyncInfoList();
    TSyncInfoList(const TSyncInfoList&) = delete;
    TSyncInfoList& operator=(const TSyncInfoList&) = delete;

    TDB& DB() const { return *FDB; }
    TSyncType SyncType() const { return FSyncType; }
    qint32 idDevice() const { return FidDevice; }
    qint32 idDatabase() const { return FidDatabase; }

    qsizetype Count() const { return qsizetype(FItems.size()); }
    TSyncInfo* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TSyncInfo* operator[](qsizetype Index) const { return Get(Index); }
    void Clear() {
        FItems.clear();
        FIndexBuilt = false;
    }

    // Adapters with their own row type override this.
    virtual TSyncInfo* AddNew();
    // A new row (still IsNew, not Changed); answers its index.
    qsizetype Add(qint64 AidRecord, qint64 AidLocalRecord, qint32 AHash, const QString& AIDStr,
                  const QString& AID2Str);
    qsizetype Add(qint64 AidRecord, qint64 AidLocalRecord, const QString& AIDStr, const QString& AID2Str);

    // Removes the pair from the table and the list; -1 does nothing.
    void Delete(qsizetype Index, bool InTransaction);
    // Removes the entry from the list only: its stored row stays as it is.
    void Forget(qsizetype Index);
    // Every stored pair of this kind for the device and database; the
    // rows in memory stay.
    void Delete(qint32 AidDevice, qint32 AidDatabase);
    // The pairs of the local items of a comma list. Every entry is checked
    // before anything is deleted: one that is no number raises.
    void Delete(const QString& IDs, bool InTransaction);

    // Index of the last matching row, -1 when none. The look-ups by number
    // (this one, FindID and FindIDs) go through an index built on first use
    // and kept up to date by Add; other changes of the rows drop it.
    qsizetype IndexOfSyncInfo(qint64 AidRecord, bool Local) const;
    qsizetype IndexOfSyncInfo(qint32 AidRecord) const;
    qsizetype IndexOfSyncInfo(const QString& ID) const;
    bool FindID(qint64 id1, qint64& id2, bool OnlyLocal) const;
    bool FindID(qint64 id1, QString& id2) const;
    bool FindIDs(qint64 id1, qint64 id2) const;

    void Load(qint32 AidDevice, qint32 AidDatabase);
    // Takes over the rows of From, a list of the same sync type and row
    // type, read on another connection (from another thread): this list
    // then holds them as if it had loaded them, with From's device and
    // database, and From is left empty. Nothing is read or written.
    void TakeRows(TSyncInfoList& From);
    // New rows are inserted, changed ones updated. On a failure a
    // transaction this call started stays open uncommitted.
    void Store(bool ChangeStatus, bool InTransaction);
    // The same with the rows stamped Stamp (as given, local or universal as
    // the sync type keeps them): the time just before the items the pairs
    // describe were loaded, so a change made meanwhile is still seen as one.
    void Store(bool ChangeStatus, bool InTransaction, TDateTime Stamp);
    // The same through DB, another connection to the list's database (of
    // another thread), inside DB's write transaction 1 when one is open:
    // the caller commits it. No progress is shown. The list is touched by
    // nothing else meanwhile but look-ups.
    void StoreThrough(TDB& DB, TDateTime Stamp);

    // The stored text of a row: IDStr, or IDStr "," ID2Str.
    static QString JoinIDs(const QString& IDStr, const QString& ID2Str);
    // The stored text split at its first ",".
    static void SplitIDs(const QString& Text, QString& IDStr, QString& ID2Str);

private:
    friend class TSyncInfo;
    // The time written into LastChanged (universal for the mail kinds).
    TDateTime WriteTime() const;
    QString InsertSQL() const;
    void BindInsert(TSQL& SQL, const TSyncInfo& Info, qint32 AidDatabase, TDateTime Stamp) const;
    void BindUpdate(TSQL& SQL, const TSyncInfo& Info, TDateTime Stamp) const;
    void StoreRows(TDB& DB, bool ChangeStatus, TDateTime Stamp);
    const TSyncInfoIndex& Index() const;
    void IndexRow(qsizetype Row) const;

    TDB* FDB;
    TSyncType FSyncType;
    qint32 FidDevice = 0;
    qint32 FidDatabase = 0;
    std::vector<std::unique_ptr<TSyncInfo>> FItems;
    mutable std::unique_ptr<TSyncInfoIndex> FIndex;
    mutable bool FIndexBuilt = false;
};

// A light record of one stored item.
struct TVexaItemInfo {
    qint64 idItem = 0;
    qint64 idParent = 0;
    TDateTime LastChanged;
    TDateTime ReminderTime;
};

// The record of a stored item (a task's or to-do's with its reminder time)
// and of an attachment.
TVexaItemInfo ItemInfoOf(TVexaItem& Item);
TVexaItemInfo ItemInfoOf(const TAttachment& Attachment);

// A snapshot of the items of one kind; the id index is built on the first
// look-up and thrown away by Clear.
class TVexaItemInfoList : public TMemList<TVexaItemInfo> {
public:
    TVexaItemInfo* Get(qsizetype Index) const { return (*this)[Index]; }
    // Adding or deleting records drops the index; the next look-up builds it again.
    qsizetype Add(std::unique_ptr<TVexaItemInfo> P) {
        FIDsBuilt = false;
        return TMemList<TVexaItemInfo>::Add(std::move(P));
    }
    void Delete(qsizetype Index) {
        FIDsBuilt = false;
        TMemList<TVexaItemInfo>::Delete(Index);
    }
    void Clear();
    qsizetype IndexOfItem(qint64 ID);

    void Load(TDB& DB, TItemType ItemType, const QString& SearchStr, bool FullTable);
    // Adds the rows of any query (id, LastChanged[, parent]); keeps what is held.
    void Load(TDB& DB, const QString& SQL);
    void Load(TVexaItemList& List);
    void Load(TAttachmentList& List);

private:
    void AddRows(TSQL& Query, bool WithShowTime);
    // (id, index) pairs sorted by id: a binary search per look-up.
    std::vector<std::pair<qint64, qsizetype>> FIDs;
    bool FIDsBuilt = false;
};
