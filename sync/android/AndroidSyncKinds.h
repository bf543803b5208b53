#pragma once
// What every reconciliation step of the Android run shares: the keys of the
// pairing rows by data kind, the item-info snapshot of a kind and the
// conflict record handed to the decision window.

#include "core/utils/DateTime.h"
#include "core/items/SyncDecisions.h"

#include <QHash>
#include <QSet>
#include <QtGlobal>
#include <memory>
#include <vector>

class TVexaItem;
class TSyncInfo;
class TAnSContact;
class TAnSVexaEvent;
class TAnSVexaContGroup;
class TAnSVexaContact;
class TAnSTask;
class TAnSPassword;
class TAnSNote;
class TAnSNoteSheet;

// idDatabase of the pairing rows (sync type 21), by data kind.
namespace AnSKey {
inline constexpr qint32 NativeGroups = -3;
inline constexpr qint32 NativeContacts = -4;
inline constexpr qint32 ToDoLists = -5;
inline constexpr qint32 ToDos = -6;
inline constexpr qint32 PassEntries = -7;
inline constexpr qint32 NoteTrees = -8;
inline constexpr qint32 Notes = -9;
inline constexpr qint32 NoteTabs = -10;
inline constexpr qint32 Categories = -11;
inline constexpr qint32 Events = -12;
inline constexpr qint32 ContactGroups = -13;
inline constexpr qint32 Contacts = -14;
inline constexpr qint32 ContactFieldTypes = -15;
inline constexpr qint32 PassGroups = -16;
inline constexpr qint32 ToDoFieldTypes = -17;
inline constexpr qint32 PassFieldTypes = -18;
// Attachments of the items of a kind: 100 + the TItemType ordinal.
inline constexpr qint32 AttachmentBase = 100;
} // namespace AnSKey

// A phone change counts only beyond this many milliseconds after the row's stamp.
inline constexpr qint64 AnSPhoneChangeToleranceMs = 5000;
// The phone record changed since the pair was last synchronised; counted in
// whole milliseconds, so that exactly five seconds is no change whatever
// the rounding of the day fractions.
inline bool AnSPhoneChanged(TDateTime PhoneUpdated, TDateTime RowStamp) {
    return qRound64((PhoneUpdated.Value() - RowStamp.Value()) * 86400000.0) > AnSPhoneChangeToleranceMs;
}
// The database item changed since then (no tolerance).
inline bool AnSDatabaseChanged(TDateTime ItemChanged, TDateTime RowStamp) {
    return ItemChanged.Value() > RowStamp.Value();
}

// One phone record taken into a run.
struct TAndroidItemInfo {
    enum TState : quint8 { isPaired = 0, isNewOnPhone = 1, isTakePhone = 2, isConflict = 3 };
    qint64 RemoteKey = 0;
    quint8 State = isPaired;
    TVexaItem* Item = nullptr;   // the paired database item (two-pass kinds)
    void* PhoneItem = nullptr;   // the phone record
    qint32 Hash = 0;             // phone-native kinds: the content hash
    TSyncInfo* Row = nullptr;    // the pairing row linked in the first pass
};

// The snapshot of a kind. A search by remote key answers what a walk from
// the last record to the first would find first, through an index.
class TAndroidItemInfoList {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TAndroidItemInfo* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TAndroidItemInfo* Add(qint64 RemoteKey, void* PhoneItem, quint8 State = TAndroidItemInfo::isPaired);
    void Delete(qsizetype Index);
    // Several at once, in one pass over the list.
    void Delete(const QSet<qsizetype>& Indexes);
    // The last record with that key, -1 when none.
    qsizetype IndexOf(qint64 RemoteKey) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TAndroidItemInfo>> FItems;
    mutable QHash<qint64, qsizetype> FLast;
    mutable bool FIndexValid = false;
};

namespace AndroidSync {
// The conflict record: the window's fields and the phone record of the
// step's kind (only that one set).
struct TSyncItems : ::TSyncItems {
    TAnSVexaEvent* Event = nullptr;
    TAnSContact* Contact = nullptr;
    TAnSVexaContGroup* VexaGroup = nullptr;
    TAnSVexaContact* VexaContact = nullptr;
    TAnSTask* Task = nullptr;
    TAnSPassword* Password = nullptr;
    TAnSNote* Note = nullptr;
    TAnSNoteSheet* Sheet = nullptr;
};
using TNotSynced = std::vector<TSyncItems>;
} // namespace AndroidSync
