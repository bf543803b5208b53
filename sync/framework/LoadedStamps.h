#pragma once

#include "core/utils/DateTime.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TSyncInfo;
class TSyncInfoList;
class TVexaItem;
class TVexaItemList;

// The stamps of a run's local items as the run read them. Between that read
// and the store of what the run brought from the server, the user may edit
// an item in a window of the program (another connection): the store asks
// the database for the stamps again, inside its own transaction, and takes
// every item whose stored stamp moved (or whose row went) out of the list,
// so the edit is kept. The caller leaves that item's pairing as it was: the
// next run then sees both sides changed and settles them by its rule.
class TLoadedStamps {
public:
    TLoadedStamps();
    ~TLoadedStamps();
    // After the list is loaded (again for items read later).
    void Keep(const TVexaItemList& List);
    void Keep(const TVexaItem& Item);
    // An item whose stamp the run read ahead of the item itself (a light
    // read the run's decisions went by).
    void Keep(qint64 ID, TDateTime Stamp);
    // Inside the write transaction open on List's connection, just before
    // List is stored: the changed items (Modified) that were edited since
    // they were read leave the list (kept alive here until this object
    // goes) and their ids are answered. Items read after Keep (new ones)
    // are never left out. WithChildren: the items whose parent is left out
    // go with it (the occurrences of a series belong to their series).
    QSet<qint64> LeaveOutEdited(TVexaItemList& List, bool WithChildren = false);
    bool LeftOut(qint64 ID) const { return FLeftOutIDs.contains(ID); }
    // Of IDs (items of List's kind), those kept here whose stored stamp
    // moved or whose row went since; asked like LeaveOutEdited. Nothing
    // leaves the list.
    QSet<qint64> EditedOf(const TVexaItemList& List, const QList<qint64>& IDs) const;
    // The stamps of IDs as stored now (after the run stored them itself).
    void Reread(const TVexaItemList& List, const QList<qint64>& IDs);
    // For rows kept in lists of their own (attachments, note icons): of
    // IDs, those kept here whose row in View (id column IDColumn, with a
    // LastChanged column) was stamped anew or went since. Asked inside the
    // write transaction, like LeaveOutEdited; ids never kept are not edited.
    QSet<qint64> EditedSince(TDB& DB, const QString& View, const QString& IDColumn, const QList<qint64>& IDs) const;
    // Item ID leaves List as an edited one would (a part of it was edited).
    void LeaveOut(TVexaItemList& List, qint64 ID);
    // Row's item was left out (here or with an item it belongs to): a new
    // pairing is kept as never in step, a changed one keeps its stored state.
    static void KeepPairOfEdited(TSyncInfoList& Pairs, TSyncInfo& Row);

    // The pairings of the items that were left out leave Rows (the rows of
    // the items this run wrote from the server): a new one is kept as never in
    // step (the next run settles both sides), a changed one keeps its stored
    // state. Log gets
    // each item's id.
    // Rows: a vector or map of (pair row, item or item id).
    template <class TRows>
    void KeepPairsOfEdited(TSyncInfoList& Pairs, TRows& Rows, const std::function<void(qint64 ID)>& Log) const {
        if (FLeftOutIDs.isEmpty()) return;
        for (auto it = Rows.begin(); it != Rows.end();) {
            const qint64 id = IdOf(it->second);
            if (!FLeftOutIDs.contains(id)) {
                ++it;
                continue;
            }
            if (Log) Log(id);
            KeepPairOfEdited(Pairs, *it->first);
            it = Rows.erase(it);
        }
    }

private:
    static qint64 IdOf(qint64 ID) { return ID; }
    template <class TItem> static qint64 IdOf(const TItem* Item) { return Item->idItem(); }
    QHash<qint64, TDateTime> FStamps;
    QSet<qint64> FLeftOutIDs;
    std::vector<std::unique_ptr<TVexaItem>> FLeftOut;
};
