#pragma once
// Two-way synchronisation of the program's contacts, events, to-dos and notes
// with the default folders of an Outlook store (sync type 1). Pairs are rows
// of the sync-info table keyed by the folder; an Outlook item's identity is
// the last 4 bytes of its entry id.

#include "core/items/SyncInfo.h"
#include "core/items/SyncDecisions.h"

#include <QHash>
#include <QString>
#include <functional>
#include <set>
#include <vector>

class TDB;
class TThreadParam;
class TSynchrThread;

namespace OutlSync {
// The conflict record: the window's six fields and the Outlook item.
struct TSyncItems : ::TSyncItems {
    QString idOutlRecord; // the full entry id text
    int Kind = 0;         // the item-type bit of the kind
};
} // namespace OutlSync

// The pairs of one Outlook folder (sync type 1, device 1, the folder's key).
// A row's Outlook identity is its idRecord: the 4 bytes of the last 8 hex
// digits of the entry id, little-endian.
class TOutlSyncInfoList : public TSyncInfoList {
public:
    explicit TOutlSyncInfoList(TDB& DB) : TSyncInfoList(DB, stOutlook) {}
    static QString idOutlRecord(const TSyncInfo& Row);
    QString idOutlRecord(qsizetype Index) const { return idOutlRecord(*Get(Index)); }
    qsizetype Add(const QString& idOutlRecord, qint64 idLocalRecord);
    // From the last row: the first live one of the identity (the last 8
    // characters of idOutlRecord); -1 when none.
    qsizetype IndexOfSyncInfo(const QString& idOutlRecord) const;
    qsizetype IndexOfLocal(qint64 idLocalRecord) const;
    void Load(const QString& idFolder);
    const QString& idFolder() const { return FidFolder; }
    static qint32 FolderKey(const QString& idFolder);
    // Left alone this run: the stored row stays, the run ignores it.
    void Drop(qsizetype Index) {
        FDropped.insert(Get(Index));
        FIndexBuilt = false;
    }
    bool Dropped(qsizetype Index) const { return FDropped.count(Get(Index)) > 0; }
    // Deletes the pair's row and entry.
    void DeleteRow(qsizetype Index, bool InTransaction) {
        FIndexBuilt = false;
        Delete(Index, InTransaction);
    }

private:
    void BuildIndex() const;
    QString FidFolder;
    std::set<const TSyncInfo*> FDropped;
    // The live rows by identity and by local id (the last one of each).
    mutable QHash<QString, qsizetype> FByIdentity;
    mutable QHash<qint64, qsizetype> FByLocal;
    mutable bool FIndexBuilt = false;
};

// Shows the conflicts and answers whether the user confirmed (the window's
// choices in each record's Direction).
using TOutlookConflictHandler = std::function<bool(std::vector<::TSyncItems>& Items)>;

void OutlookSync(TDB& DB, TThreadParam& Param, TSynchrThread& Thread);
// The run itself, with the conflicts going to Conflicts.
void OutlookSyncRun(TDB& DB, TThreadParam& Param, const TOutlookConflictHandler& Conflicts);
// The changed-since margin of Outlook items, in days.
constexpr double OutlookChangeMargin = 10.0 / 86400.0;
