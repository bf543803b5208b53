#pragma once
// What the program's own item kinds on the Android app share: a kind
// describes itself in a TAnSTwoPassKind and runs through the reconcile
// engine (AndroidEnginePass.h) in two round trips with the phone; what lives
// from one pass to the next is kept in a TAnSTwoPassState owned by the run.

#include "sync/android/AndroidSyncKinds.h"
#include "sync/framework/LoadedStamps.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TAndroidSync;
class TAnSItemList;
class TAnSVexaBaseItem;
struct TAnSEngineRun;
struct TAnSNotePages;
class TAnSVexaItem;
class TSyncInfo;
class TSyncInfoList;
class TVexaItem;
class TVexaItemList;

struct TAnSTwoPassState {
    // The engine's run from the second pass to the answered conflicts; the
    // phone records the first pass asked for in full; the records made for
    // new items, by their identifier, until the phone confirmed them; the
    // conflicts shown (positions in the engine's list); the pairings the
    // engine marked changed (also read by the benchmarks).
    std::shared_ptr<TAnSEngineRun> Engine;
    QSet<qint64> Fetched;
    QHash<qint64, TAnSVexaBaseItem*> NewRecords;
    // The records marked for deletion, by identifier, until the batch went.
    QHash<qint64, TAnSVexaBaseItem*> DeletedRecords;
    std::vector<size_t> Shown;
    QSet<qint64> EditedMeanwhile;
    int Copied = 0;
    // The note kind: its pages' pass on the engine, from the first pass to
    // the answered conflicts (AndroidSyncNotes.cpp).
    std::shared_ptr<TAnSNotePages> Pages;
};

struct TAnSTwoPassKind {
    qint32 Key = 0;
    // Log texts: the passes' start and end, the working list's count label
    // and the phone's count label.
    QString Start1, End1, Start2, End2, ItemsCount, PhoneCount;
    TVexaItemList* List = nullptr;
    // The phone records of the kind in the server's order.
    std::vector<TAnSVexaItem*> Phone;
    // The second pass sends the items new to the phone from the last to the
    // first (a list sorted deepest first then sends parents first).
    bool CopyNewFromLast = false;
    // Notes: a change on both sides goes to the phone when the phone's is
    // the older one and is otherwise taken from the phone (no conflict).
    bool NoConflicts = false;
    // The kind's range; empty: every item takes part.
    std::function<bool(TVexaItem&)> InRange;
    std::function<bool(TAnSVexaItem&)> PhoneInRange;
    std::function<void(TVexaItem&, TAnSVexaItem&)> ToPhone;
    std::function<void(TAnSVexaItem&, TVexaItem&)> FromPhone;
    std::function<TAnSVexaItem*()> NewPhone;
    std::function<TVexaItem*()> NewItem;
    // Into the trash inside the open transaction; Series: with its whole
    // series (events). The item leaves the list.
    std::function<void(TVexaItem&, bool Series)> DeleteLocal;
    // The duplicate test of a phone record new on the phone, through a key
    // both sides give (equal keys: the same item).
    std::function<QString(TVexaItem&)> ItemKey;
    std::function<QString(TAnSVexaItem&)> PhoneKey;
    // The conflict record's texts from a temporary item filled from the phone record.
    std::function<void(TAnSVexaItem&, QString& Title, QString& Text)> PhoneTexts;
    // Puts the phone record into the conflict record's field of the kind.
    std::function<void(AndroidSync::TSyncItems&, TAnSVexaItem*)> SetConflictRecord;
    std::function<TAnSVexaItem*(const AndroidSync::TSyncItems&)> ConflictRecord;
    // Stores the working list in the open transaction.
    std::function<void()> StoreList;
    // Kinds on the reconcile engine: the phone records go parents first
    // (sorted by their level), and the kind's batch to the phone.
    bool ParentsFirst = false;
    std::function<void()> SendBatch;
};

// Sorts the snapshot by the depth of each phone record in Records' parent
// chain, parents first (stable). Each level is computed once, through one
// map of the records by identifier; a chain that loops ends at the list's length.
void AnSSortSnapshotByLevel(TAndroidItemInfoList& Info, const TAnSItemList& Records);
