#pragma once
// The two passes shared by the program's own item kinds on the Android
// app: the first pass over the phone's information list and the pairing
// rows, the second over the full records, and the applying of answered
// conflicts. A kind describes itself in a TAnSTwoPassKind; what lives from
// one pass to the next is kept in a TAnSTwoPassState owned by the run.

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
    // Items taken out of the working list (by identifier): neither stored nor sent.
    QSet<qint64> Out;
    // Items paired in the second pass.
    QSet<qint64> Marked;
    // Items with a pairing row of the first pass.
    QHash<qint64, TSyncInfo*> RowOf;
    // The change time this run gave each item it stored.
    QHash<qint64, TDateTime> OwnStamps;
    // The working list's stamps as the first pass found them: an item the
    // user edits in the program while the run waits for the phone keeps the
    // edit (see KeepEdits).
    TLoadedStamps Loaded;
    // Items of a tree-shaped list to delete once the first pass has walked
    // it: deleting a parent takes its children along, which the walk still
    // holds.
    std::vector<qint64> PendingDeletes;

    // Kinds on the reconcile engine (AndroidEnginePass.h): the engine's run
    // from the second pass to the answered conflicts; the phone records the
    // first pass asked for in full; the records made for new items, by
    // their identifier, until the phone confirmed them; the conflicts shown
    // (positions in the engine's list); the pairings the engine marked
    // changed (also read by the benchmarks).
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

// Deletes the pending items into the trash inside the open transaction.
void AnSDeletePending(TVexaItemList& List, TAnSTwoPassState& State);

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
    // the older one and is otherwise taken from the phone (no conflict), and
    // items copied, paired or settled stay in the working list (their pages
    // follow).
    bool NoConflicts = false;
    bool KeepCopied = false;
    // Before the working list is stored, the items edited in the program
    // since the first pass read them leave it unwritten, their pairings keep
    // their stored state and their conflicts go: the next run sees both
    // sides changed. Off where later steps still need every item in the list.
    bool KeepEdits = true;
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

// After State.Loaded left out the items edited since the run read them:
// their pairs in Rows stay as they were (logged), and no conflict record is
// kept for them, so the next run sees both sides changed.
void AnSKeepPairsOfLeftOut(TAndroidSync& Run, TSyncInfoList& Rows, TAnSTwoPassState& State,
                           AndroidSync::TNotSynced& NotSynced);
// Answers the load list (phone identifiers, comma-separated).
QString AnSFirstPass(TAndroidSync& Run, TAnSTwoPassKind& Kind, TAnSTwoPassState& State);
void AnSSecondPass(TAndroidSync& Run, TAnSTwoPassKind& Kind, TAnSTwoPassState& State,
                   AndroidSync::TNotSynced& NotSynced);
void AnSApplyConflicts(TAndroidSync& Run, TAnSTwoPassKind& Kind, AndroidSync::TNotSynced& NotSynced);
// Sorts the snapshot by the depth of each phone record in Records' parent
// chain, parents first (stable). Each level is computed once, through one
// map of the records by identifier; a chain that loops ends at the list's length.
void AnSSortSnapshotByLevel(TAndroidItemInfoList& Info, const TAnSItemList& Records);
// The change times of the working list's items after a store.
void AnSRememberStamps(TVexaItemList& List, TAnSTwoPassState& State);
