#pragma once
// The reconciliation pass every account adapter runs once per kind and run:
// it compares the local items of the kind, the remote items the adapter
// fetched and the pairs of earlier runs, and pairs, copies, creates,
// deletes, leaves alone or reports a conflict; then it stores the local
// items, sends one server batch and stores the pairs, in that order.
//
// An adapter fills a TPassKind with what differs for its kind (the log
// texts, the kind key of its pairs, the remote list, which local items take
// part, the matching rule, the change tests, the two converters and its
// extra steps) and runs it through the run object, which keeps the conflict
// list of the whole run and settles it after all passes (step 8):
//
//   Reconcile::TReconcileRun<CloudSync::TItemInfo, CloudSync::TSyncItems> run(Profile);
//   if (!run.Pass(ContactsKind, Contacts, ContactPairs).Run()) return; // cancelled
//   run.Pass(GroupsKind, Groups, GroupPairs).Run();
//   run.ApplyConflicts(Reconcile::AskThread(Thread, Profile.Name()), SendBatch);
//
// TEntry is the adapter's remote entry: it has a public `qint64 ID` (the
// remote key, TextHash64 of the remote identifier) and whatever reference
// to the remote object the adapter needs; the remote list owns the entries,
// never the remote objects. TRecord is the adapter's conflict record,
// derived from ::TSyncItems (the conflict window's six fields).
//
// The pass is single-threaded and holds no lock; the database work goes
// through the lists' connection (the calling thread's own).
//
// The steps, by the numbers the fields below, AfterStep and Stop use:
//   1  start: the pass's log line and status text;
//   2  load: the pairs of earlier runs, the local items, the remote list
//      (BuildRemote); entries without an identifier take no part;
//   3  prune the pairs: 3a gone on both sides (the pair goes), 3b the entry
//      is gone on the server (the local item goes, by the direction and the
//      deletion setting), 3c the local item is gone (the entry is marked
//      for deletion on the server);
//   4  the new local items: those without a pair that take part;
//   5  the remote walk: 5a an unpaired entry is matched to a new local item
//      or made locally, 5b a paired one is copied the way its change tests
//      say, or becomes a conflict record when both sides changed;
//   6  the new local items that are left are made on the server;
//   7  store: the local items with the pairs of what came from the server
//      in one write transaction (items edited in the program meanwhile left
//      out), then the server batch, then the pairs of what it carried;
//   8  the run, after all passes: the conflicts are asked and the answers
//      applied, stored and sent the same way (TReconcileRun::ApplyConflicts).

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/utils/DateTime.h"
#include "sync/framework/LoadedStamps.h"
#include "core/items/SyncDecisions.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class TSynchrThread;
class TWriteTransaction;

namespace Reconcile {

// A remote change counts only when it is more than this after the pair's
// stamp: 5 s, in days.
inline constexpr double RemoteChangeMargin = 5.0 / 86400.0;

// The remote side changed: its modification time (local time) is strictly
// more than 5 s after the pair's stamp. A time of 0 never counts. Both
// tests compare whole milliseconds.
bool RemoteChanged(TDateTime RemoteModified, TDateTime PairStamp);
// The local side changed: its LastChanged is strictly after the pair's stamp.
bool LocalChanged(TDateTime LocalLastChanged, TDateTime PairStamp);

// What a server batch reports: the remote keys whose own request failed
// (their pairs are not stored as sent) and the batch's error text (empty
// when everything went).
struct TBatchResult {
    QSet<qint64> Failed;
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};

// The log line writer of the passes (AddLog).
void Log(const QString& Text);

// Tests: called in every pass (and the answers of step 8) at two points of
// the store: 1 once the local items are committed, before the server batch;
// 2 after the batch, before the pairs of what it sent are stored. What it
// raises ends the run there, as a run killed at that point ends.
void SetStorePointHookForTesting(std::function<void(int Point)> Hook);
// The hook set now (a test that runs several passes at once may narrow it).
std::function<void(int Point)> StorePointHookForTesting();
void StorePointForTesting(int Point);
// Tests of one kind in a run of several passes, or of a pass stored inside
// another's store (the cloud note pages inside the notes'): only the store
// points of the passes named Pass (TPassKind::Name) reach the hook; empty:
// every pass's. Those of step 8 and SendHeld always reach it.
void SetStorePointPassForTesting(const QString& Pass);
void StorePointForTesting(int Point, const QString& Pass);

// Stores the items of the lists that were changed (Modified) in one write
// transaction, in list order, list by list.
void StoreModified(const std::vector<TVexaItemList*>& Lists);

// Stores the pairs inside the caller's transaction, less those Hold holds
// back for a later store: a held pair keeps its marks (new, changed)
// whatever this store did. With a Stamp, the stored pairs take it.
void StoreHoldingBack(TSyncInfoList& Pairs, const std::function<bool(const TSyncInfo& Pair)>& Hold,
                      std::optional<TDateTime> Stamp = std::nullopt);

// Pairs of a failed batch: the new pairs of failed requests are dropped
// from the list (the item counts as new again next run), the changed ones
// of failed requests lose their mark (the change is seen again next run).
// Key: the remote key of a pair (unset: idRecord).
void UnmarkFailed(TSyncInfoList& Pairs, const QSet<qint64>& Failed,
                  const std::function<qint64(const TSyncInfo& Pair)>& Key = {});

// The local side of a pass: the program's items unless an adapter pairs
// rows of a list of its own (categories, templates ...). It names the list
// and item types and answers what the pass asks of them; a side of an
// adapter has the same members.
struct TVexaSide {
    using TList = TVexaItemList;
    using TItem = TVexaItem;
    using TStamps = TLoadedStamps;
    static qint64 ID(const TItem& Item) { return Item.idItem(); }
    static bool CanExport(const TItem& Item) { return Item.CanExport(); }
    static TDateTime LastChanged(const TItem& Item) { return Item.LastChanged(); }
    static bool Modified(const TItem& Item) { return Item.Modified(); }
    static qsizetype Count(const TList& List) { return List.Count(); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Get(Index); }
    static TItem* Find(TList& List, qint64 ID) { return List.FindItem(ID); }
    static TDB& DB(const TList& List) { return List.DB(); }
    // Deletes the item (to the trash) and takes it out of the list.
    static void Delete(TList& List, TItem& Item, bool InTransaction) { List.DeleteItem(&Item, true, InTransaction); }
    // Takes items out of the list only: they leave the run.
    static void Remove(TList& List, TItem& Item) {
        const qsizetype at = List.IndexOf(&Item);
        if (at >= 0) List.Delete(at);
    }
    static void Remove(TList& List, const QSet<const TItem*>& Items) { List.Delete(Items); }
    // The modified items in one write transaction.
    static void Store(TList& List) { StoreModified({&List}); }
    static void Keep(TStamps& Stamps, const TList& List) { Stamps.Keep(List); }
    // Occurrences go with their series.
    static QSet<qint64> LeaveOutEdited(TStamps& Stamps, TList& List) {
        return Stamps.LeaveOutEdited(List, List.ItemType() == itTask);
    }
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        return Stamps.EditedOf(List, IDs);
    }
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) { Stamps.Reread(List, IDs); }
    // The conflict window's texts of the remote version (a scratch item).
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) {
        Title = Scratch.GetShortText();
        Text = Scratch.GetFullText();
    }
    // The conflict record's local item: set when it is made, read when the
    // answer is applied (Origin: the item the record was made for).
    static void SetRecordItem(::TSyncItems& Record, TItem* Item) { Record.Item1 = Item; }
    static TItem* RecordItem(const ::TSyncItems& Record, TItem* /*Origin*/) {
        auto* const* local = std::get_if<TVexaItem*>(&Record.Item1);
        return local ? *local : nullptr;
    }
};

// The labels of single-action log lines (label, blank, local id and/or
// remote key); an empty label writes no line.
struct TActionLabels {
    QString LocalDeleted;  // step 3b / 6: local item to the trash
    QString PairDeleted;   // step 3: pair row deleted
    QString RemoteDeleted; // step 3c / 5a: remote item marked for deletion
    QString Matched;       // step 5a: paired by the matching rule
    QString NewLocal;      // step 5a: remote item created locally
    QString ToServer;      // step 5b: local item copied to the server
    QString ToLocal;       // step 5b: remote item copied to the local item
    QString Conflict;      // step 5b: conflict record added
    QString NewRemote;     // step 6: local item created on the server
};

// The single actions of a pass, for adapters that write their own log
// lines (TPassKind::FormatAction).
enum class TAction {
    PairDeleted,         // 3a, 3b (direction 1), 3c (direction 2): pair row deleted
    LocalDeleted,        // 3b: local item to the trash
    RemoteDeleted,       // 3c: remote item deleted (its local one was)
    Matched,             // 5a: paired by the matching rule
    NewLocal,            // 5a: remote item created locally
    UnpairedDeleted,     // 5a, direction 1: unpaired remote item deleted
    ReplaceToServer,     // 5b, both changed, the newer local one replaces
    ReplaceToLocal,      // 5b, both changed, the newer remote one replaces
    RemoteChangedToServer, // 5b, remote changed, direction 1: local copied over it
    RemoteChangedToLocal,  // 5b, remote changed: copied to the local item
    LocalChangedToServer,  // 5b, local changed: copied to the server
    LocalChangedToLocal,   // 5b, local changed, direction 2: remote copied over it
    LocalWins,           // 5b, both changed, two-way with LocalWins: local to the server
    Conflict,            // 5b: conflict record added
    NewRemote,           // 6: local item created on the server
    NewDeleted,          // 6, direction 2: unpaired local item to the trash
    ApplyToServer,       // 8: the user chose the local version
    ApplyToLocal,        // 8: the user chose the remote version
};

// What step 3c does with a pair whose local item is gone while its remote
// entry is listed (TPassKind::LocalGone).
enum class TLocalGone {
    Default,        // the direction's rule (pair deleted, or the remote item too)
    DropPair,       // pair row deleted, the entry leaves the run, nothing remote
    ForgetPair,     // pair row kept, the entry leaves the run, nothing remote
    DropPairKeepEntry, // pair row deleted, the entry stays in the run unpaired (5a)
};

// What step 5b does with a paired item when either side changed
// (TPassKind::Changed).
enum class TChange {
    Default,  // the direction's rule
    None,     // nothing
    ToServer, // local copied to the server
    ToLocal,  // remote copied to the local item
    Conflict, // a conflict record
};

// Who finishes the batch of a pass that holds it (TPassKind::HoldBatch).
enum class THeldBatch {
    None,   // the pass sends its own batch
    // The run: TReconcileRun::SendHeld sends the batch and finishes the
    // pairs (store point 1 after each pass's store, 2 after the batch). The
    // pass keeps what it sent and deleted until then.
    Run,
    // The caller, with a batch of its own that goes after the run has
    // ended: at the end of the pass the sent pairs whose items were edited
    // since the load take the load time already, and the pass keeps no
    // record of its deletions (the caller deletes a deletion's pair once
    // the server deleted the object, keeps it otherwise). The store points
    // are the caller's: the pass meets none, so a test ending the caller's
    // step at its points is not stopped by this pass first.
    Caller,
};

// What a pass needs of its adapter. Callbacks marked optional may be left
// empty; every field added after the first ones keeps the earlier
// behaviour when left at its default.
template <class TEntry, class TRecord = ::TSyncItems, class TSide = TVexaSide> struct TPassKind {
    using TRemoteList = std::vector<std::unique_ptr<TEntry>>;
    using TLocalItem = typename TSide::TItem;
    using TLocalList = typename TSide::TList;

    // Log texts: Name ("SyncContacts", also "SyncContacts OK"), the local
    // count text ("Contacts.Count "), the store line ("ContactsStore") and
    // the batch line ("BatchStoreContacts", also "... OK").
    QString Name;
    // Optional: the first line when it differs from Name (empty: none).
    std::optional<QString> StartText;
    QString CountText;
    QString StoreText;
    QString BatchText;
    TActionLabels Labels;
    // idDatabase of the pairs (a small negative number per kind, or a
    // container number).
    qint32 KindKey = 0;
    // Progress per pair / entry with cancellation points (SetStatusPos,
    // StatusCancelled); off: neither.
    bool ReportProgress = true;

    // Optional: the device the pairs are loaded and stored under (a
    // collection key); unset: the profile's id.
    std::optional<qint32> PairDevice;
    // The count lines of steps 2 and 4 (the number follows); empty: no line.
    QString PairCountText = QStringLiteral("SyncInfo.Count ");
    QString RemoteCountText = QStringLiteral("ItemInfo.Count ");
    QString NewCountText = QStringLiteral("NewItems.Count ");
    // The label of the line for a local item edited while the run held it
    // (its id follows).
    QString EditedText = QStringLiteral("EditedMeanwhile");
    // Optional: the count line of step 6 when it differs from step 4's
    // (empty: no line); unset: NewCountText.
    std::optional<QString> PushCountText;
    // One write transaction (on the local list's connection) from just
    // after BuildRemote (so AfterStep(2) runs inside it) to the store of
    // the local items; it is rolled back at once
    // on a cancel or an exception; the pairs are stored after the commit.
    // Off: the pruning writes on its own, the store in its own transaction.
    bool OneTransaction = false;
    // Two-way, both sides changed: the local item is copied to the server
    // (TAction::LocalWins) instead of a conflict record or ConflictReplace.
    bool LocalWins = false;
    // One-way, a deletion on the copy's side (the server's in direction 1,
    // the local one in direction 2) keeps its pair row as the record of
    // the deletion: the source's item leaves the run instead of being
    // copied over again. Off: the pair row goes and the item comes back.
    bool KeepOneWayDeletions = false;
    // One-way from the program, step 5a: an unpaired remote entry that
    // matches no local item is deleted when deletions are allowed. Off: it
    // is left alone (a container the service keeps for itself).
    bool DeleteUnpairedRemote = true;
    // Optional: where the pass's lines go (a run's own log); unset: Log.
    std::function<void(const QString& Line)> LogLine;
    // Optional: the log line of one action (empty: no line); set, it
    // replaces Labels. Remote is null where the action has no entry.
    std::function<QString(TAction Action, qint64 LocalID, const TEntry* Remote, qint64 RemoteKey)> FormatAction;

    // Optional: loads the local list (left as given when empty).
    std::function<void(TLocalList& Local)> LoadLocal;
    // The remote entries that take part, in the client's order. Called
    // after the pairs are loaded (a listing may depend on them).
    std::function<void(TRemoteList& Remote)> BuildRemote;
    // Optional: whether the remote entry may be exported (false: it is
    // walked over; at 3c its pair is forgotten, never deleted remotely).
    std::function<bool(const TEntry& Remote)> RemoteCanExport;
    // Optional, step 3: the pair has no entry because the listing did not
    // report it (a listing of changes only): true leaves it as it is.
    std::function<bool(const TSyncInfo& Pair)> Unreported;
    // Optional, step 3c: what to do with the pair of a listed entry whose
    // local item is gone (TLocalGone::Default: the direction's rule).
    std::function<TLocalGone(const TSyncInfo& Pair, TEntry& Remote)> LocalGone;
    // Optional, step 3a: called with a pair whose entry and local item are
    // both missing, before its row is deleted (an adapter whose listing
    // holds only changes may delete the remote object by the pair).
    std::function<void(const TSyncInfo& Pair)> BothGone;
    // Optional, after step 5: called for each pair whose entry was not
    // listed but whose local item is there and exportable (pairs kept by
    // Unreported); true: the adapter wrote the item (the pair is marked).
    std::function<bool(TLocalItem& Local, TSyncInfo& Pair)> PairedUnlisted;
    // Optional: more that a local item needs to count as new (step 4).
    std::function<bool(TLocalItem& Local)> TakesPart;
    // Optional, step 6: further new local items (made by the walk) put
    // after the others before they are pushed.
    std::function<void(std::vector<TLocalItem*>& New)> MoreNew;
    // Optional: false keeps the local item from deletion (a read-only store,
    // an item the program needs): deleted on the server, it leaves the run
    // with its pair kept; new where the direction would delete it, it stays.
    std::function<bool(TLocalItem& Local)> MayDeleteLocal;
    // Step 5a: the new local item matches the unpaired remote entry.
    std::function<bool(TLocalItem& Local, TEntry& Remote)> Matches;
    // Optional, step 5a, both or neither: a key that two items must share
    // to match (the matching rule is still asked); the new local items are
    // then looked up by it instead of one by one.
    std::function<QString(TLocalItem& Local)> LocalMatchKey;
    std::function<QString(const TEntry& Remote)> RemoteMatchKey;
    // Optional, step 5a: what a match copies, by the profile's direction.
    std::function<void(TLocalItem& Local, TEntry& Remote, TSyncDirection Direction)> OnMatch;
    // Optional, step 5a, after OnMatch: true when the match copied the
    // local item to the server; its pair then waits for the batch, as the
    // pair of a copy does.
    std::function<bool(TLocalItem& Local, TEntry& Remote)> MatchSent;
    // The remote modification time in local time (0: unknown).
    std::function<TDateTime(const TEntry& Remote)> RemoteModified;
    // Optional: the remote change test instead of the 5-second rule
    // (adapters that test a content hash).
    std::function<bool(const TEntry& Remote, const TSyncInfo& Pair)> RemoteChangedTest;
    // Server to local. Scratch: the conflict's preview item, which must
    // write nothing to the database (no memberships, no reminders).
    std::function<void(TEntry& Remote, TLocalItem& Local, bool Scratch)> ToLocal;
    // Local to server: fills the remote object and marks it for the batch.
    std::function<void(TLocalItem& Local, TEntry& Remote)> ToRemote;
    // Optional, instead of ToRemote: writes the local item to the server at
    // once; false when it was not written (the pair is left unmarked, so
    // the change is seen again next run).
    std::function<bool(TLocalItem& Local, TEntry& Remote)> WriteRemote;
    // Optional, step 5b: asked when either side changed (after the change
    // tests) what to do; TChange::Default follows the direction's rule.
    std::function<TChange(TLocalItem& Local, TEntry& Remote, const TSyncInfo& Pair, bool RemoteChanged,
                          bool LocalChanged)>
        Changed;
    // A new empty local item in the local list (owned by it).
    std::function<TLocalItem*(TLocalList& Local)> NewLocal;
    // Optional, step 5a, instead of NewLocal: the new local item for that
    // entry (its identifier may come from the entry); null: none is made.
    std::function<TLocalItem*(TLocalList& Local, TEntry& Remote)> NewLocalFor;
    // Step 6: a new remote object filled from the local item and marked
    // for the batch; answers its remote key, 0 when nothing was made (the
    // item is then not paired).
    std::function<qint64(TLocalItem& Local)> CreateRemote;
    // Optional, instead of CreateRemote: the new remote item made (and
    // written, or marked) from the local item as an entry, which the pass
    // then owns; null when nothing was made (no pair).
    std::function<std::unique_ptr<TEntry>(TLocalItem& Local)> CreateRemoteEntry;
    // Optional, step 6, after each CreateRemoteEntry: further entries the
    // creation brought (the pass owns them); the new items still to come
    // are matched against them (Matches) before they are created.
    std::function<void(std::vector<std::unique_ptr<TEntry>>& More)> MoreEntries;
    // Marks the remote object for deletion in the batch (or deletes it).
    std::function<void(TEntry& Remote)> DeleteRemote;
    // Optional: deletes a local item (3b and 6) instead of the list's
    // DeleteItem; the pass takes it out of the list afterwards when it is
    // still there.
    std::function<void(TLocalItem& Local)> DeleteLocal;
    // Optional: called for every pair the pass adds or marks changed (an
    // adapter keeping Hash, IDStr or ID2Str fills them here).
    std::function<void(TSyncInfo& Pair, TLocalItem& Local)> PairWritten;
    // Optional: called with a pair and its entry after every step that
    // leaves them paired and agreed (matched, new on either side, copied,
    // unchanged, a conflict answer applied); not after a conflict record
    // or a server write that failed. For fields taken from the entry.
    std::function<void(TSyncInfo& Pair, TLocalItem& Local, TEntry& Remote)> PairEntry;
    // The conflict record's reference to the remote object.
    std::function<void(TRecord& Record, TEntry& Remote)> SetRecordRemote;
    // Optional: stores the local lists (default: the modified items of the
    // local list in one write transaction).
    std::function<void(TLocalList& Local)> StoreLocal;
    // Sends the client's batch (creations, updates, deletions). Optional:
    // left empty (with BatchText) when the adapter writes at once.
    std::function<TBatchResult()> SendBatch;
    // Optional: called after each step (1-7) has finished, for the
    // adapter's progress steps and extra work.
    std::function<void(int Step)> AfterStep;
    // Optional, step 7: the local items the user edited in the program while
    // the pass ran, left out of the store (an adapter reading a listing of
    // changes starts it again, so that the server's side is seen again).
    std::function<void(const QSet<qint64>& Edited)> EditedMeanwhile;
    // Optional: the adapter's own cancel check, asked with the step's number
    // once after the listing (2), after each pair (3), entry (5) and new
    // item (6), and once before the store (7); true ends the pass as a
    // cancel of the user does (nothing is stored).
    std::function<bool(int Step)> Stop;

    // --- For adapters whose helper workers read the pair list after the
    // local store (the cloud contacts' attachments and groups) ---
    // A pair the pass would forget (its row kept, its item or entry out of
    // the run) stays in the list too, unchanged, so such a helper still
    // finds the item paired. Off: it leaves the list.
    bool KeepForgottenPairs = false;

    // For an adapter that reads its pairs and local items before the pass
    // (to choose what to read of the local side, or to hand the list to
    // helper workers early): true leaves the pairs as loaded, the pass
    // reads none; LoadedAt is the time just before the local items were
    // read, which a sent pair whose item was edited since takes (unset:
    // the pass's own load).
    bool PairsLoaded = false;
    std::optional<TDateTime> LoadedAt;

    // For adapters whose listing holds some entries by reference only (the
    // cloud folders' events and to-dos): optional, after step 4, before the
    // remote walk: the entries the walk will copy are fetched, and the list
    // may be put in the order of the walk (parents before their children).
    std::function<void(TRemoteList& Remote)> BeforeWalk;

    // Pending pairs, for a server that names what it stores only in its
    // answer to the batch (a phone numbering its new records).
    // Optional, step 6, before CreateRemote: the new remote object made
    // from the local item and marked for the batch, as a handle (null:
    // nothing made, no pair). Its pair waits without a key for the batch.
    std::function<void*(TLocalItem& Local)> CreatePending;
    // After the batch: the key the server gave the pending object (0: not
    // stored there; the pair goes unstored, so the item is new again next
    // run).
    std::function<qint64(void* Handle)> PendingKey;

    // --- For adapters whose service replaces an item on some edits (a
    // renamed category is deleted there and made again) ---
    // Step 3b, two-way: a local item changed since its pair whose entry is
    // gone loses the pair and stays in the run as new (matched, else made
    // again), so a run ended before its pairs were stored loses no edit.
    // Off: the direction's rule (deleted with deletions on).
    bool KeepChangedOnRemoteGone = false;

    // --- For adapters whose copies from the server may leave one item out
    // (a file the account may not read) ---
    // Optional, instead of ToLocal (the conflict preview still uses
    // ToLocal): copies the remote item to the local one; false when nothing
    // was copied: a paired item's pair is left unmarked (the change is seen
    // again next run), an item just made for the entry (NewLocal,
    // NewLocalFor) leaves the run unpaired (the adapter undid it).
    std::function<bool(TEntry& Remote, TLocalItem& Local)> ReadRemote;
    // For adapters that write to the server at once (WriteRemote,
    // CreateRemote): a pair whose local item the user edited in the program
    // while the run wrote it (the server got the version read) is stamped
    // with the load time at the store, as a pair of a batch is after it, so
    // the next run sends the edit. Off: the pair takes the store's stamp.
    bool StampEditedWrites = false;

    // --- For adapters that ask the user about conflicts after the pass has
    // stored (the phone's address book) ---
    // Step 8: an answer whose local item the user edited in the program
    // since the pass read it (while the conflict window was open) is not
    // applied either way: the item keeps the edit, its pair its stored
    // state, and the next run sees both sides changed. Off: every answer
    // is applied.
    bool KeepEditsOnAnswers = false;

    // --- For a pass stored inside another pass's store, on its transaction
    // (the cloud note pages inside the notes') ---
    // Optional, step 7, after the batch: stores the pairs instead of the
    // pair list's own Store (an adapter that holds some back for a later
    // store of its own).
    std::function<void(TSyncInfoList& Pairs)> StorePairs;

    // --- For passes whose server batch goes after them, sent by someone
    // else: a document read once, changed in memory by every pass and
    // written back once (THeldBatch::Run); a phone's containers, which
    // travel in the message of the kind that follows them
    // (THeldBatch::Caller) ---
    // Step 7 stores the local items with the pairs of what came from the
    // server and ends there ("Name OK"); SendBatch is not called. The pairs
    // that wait for the batch stay in the pair list: those of items new or
    // copied there (and MarkSent) marked, a remote deletion's as stored, so
    // that a run ended before the batch finds its items paired and deletes
    // again instead of bringing an item back. The one who sends the batch
    // finishes them after it: unmarks the failed ones, deletes the pairs of
    // the deletions that went and stores the rest; a sent pair whose local
    // item was edited since the load is stamped with the load time, so the
    // edit goes out next run. Off: the pass sends its own batch.
    THeldBatch HoldBatch = THeldBatch::None;

    // --- For adapters that copy the answers of step 8 from the server one
    // by one while the user may still edit (documents downloaded in turn) ---
    // Step 8, at the store of the answers: the local items the user edited
    // in the program since the pass read them are left out of the store and
    // their pairs keep their stored state, as step 7 leaves them out, so a
    // version taken from the server while the user edited is not stored over
    // the edit (KeepEditsOnAnswers asks only before the copies). Off: the
    // answers' local items are stored as copied.
    bool LeaveOutEditedAnswers = false;

    // --- For pairs whose rows keep the remote key as a number in IDStr and
    // another identifier in idRecord (the phone's attachments, each row
    // under the item the attachment belongs to) ---
    // Optional, both or neither: the remote key of a pair, and a new pair
    // of Key and the local item added to Pairs (answers its row). Unset:
    // the key is idRecord. Not for pending pairs (CreatePending).
    std::function<qint64(const TSyncInfo& Pair)> PairKey;
    std::function<qsizetype(TSyncInfoList& Pairs, qint64 Key, TLocalItem& Local)> AddPair;
};

// The conflict list of one run, shared by its passes. TRecord derives from
// ::TSyncItems.
template <class TEntry, class TRecord, class TSide = TVexaSide> class TReconcileRun;

// One pass over one kind. Made by TReconcileRun::Pass, which owns it (and
// so its remote list) until the run ends.
template <class TEntry, class TRecord, class TSide = TVexaSide> class TReconcilePass {
public:
    using TKind = TPassKind<TEntry, TRecord, TSide>;
    using TRemoteList = typename TKind::TRemoteList;
    using TLocalItem = typename TSide::TItem;
    using TLocalList = typename TSide::TList;

    TReconcilePass(TReconcileRun<TEntry, TRecord, TSide>& Run, TKind Kind, TLocalList& Local, TSyncInfoList& Pairs);

    // Steps 1-7. False when the user cancelled (nothing of step 7 done);
    // raises the batch's error after the pairs of every request that did
    // not fail are stored.
    bool Run();

    const TKind& Kind() const { return FKind; }
    TLocalList& Local() const { return FLocal; }
    TSyncInfoList& Pairs() const { return FPairs; }
    const TRemoteList& Remote() const { return FRemote; }

    // For a pass whose batch the run sends (THeldBatch::Run), after its
    // Run: the adapter changed the remote object of Pair (one of this
    // pass's pairs) later, for another pass of the same batch. The pair is
    // stored after the batch, as the pair of a copy is, so the change is
    // not taken for one made on the server. A pair whose item was left out
    // of the store as edited keeps its stored state.
    void MarkSent(TSyncInfo& Pair);

private:
    friend class TReconcileRun<TEntry, TRecord, TSide>;
    // A line of the pass's log (LogLine, else Log).
    void Write(const QString& Line) const;
    void LogAction(const QString& Label, qint64 Local, qint64 Remote) const;
    // The line of one action: FormatAction's when set, else the label's.
    void Act(TAction Action, const QString& Label, qint64 Local, const TEntry* Remote, qint64 Key) const;
    void LogCount(const QString& Text, qsizetype Count) const;
    // The pair's remote key, the last pair of a key (-1: none) and a new
    // pair (its row), by PairKey and AddPair where the kind keeps the key
    // elsewhere.
    qint64 KeyOf(const TSyncInfo& Pair) const { return FKind.PairKey ? FKind.PairKey(Pair) : Pair.idRecord(); }
    qsizetype FindPair(qint64 Key) const;
    qsizetype AddPair(qint64 Key, TLocalItem& Item);
    bool Exportable(const TEntry& Remote) const { return !FKind.RemoteCanExport || FKind.RemoteCanExport(Remote); }
    void RemoveLocal(TLocalItem& Item);
    // The items the local list holds now (a deletion may take others along).
    QSet<const TLocalItem*> LiveItems() const;
    void Agreed(TSyncInfo& Pair, TLocalItem& Local, TEntry& Remote);
    // Copies to the server (WriteRemote or ToRemote); false: not written.
    bool SendToServer(TLocalItem& Item, TEntry& Entry);
    bool Progress(qsizetype Pos, qsizetype Max, int Step) const;
    void Prune();
    void CollectNew();
    void WalkEntry(TEntry& Entry);
    void Push();
    void Store();
    // The local list stored (the adapter's way or the side's); the pairs of
    // new items follow an identifier drawn again at the insert.
    void StoreLocalItems();
    bool CopyToServer(TLocalItem& Item, TEntry& Entry, TSyncInfo& Pair, TAction Action);
    // ReadRemote, else ToLocal; false: nothing copied.
    bool CopyFromServer(TEntry& Entry, TLocalItem& Item);
    // StampEditedWrites: the pairs written at once whose items were edited
    // since the load take the load time.
    void StampEditedWritten();
    // The new or changed pairs of Pairs whose items were edited since the
    // load take the load time (LeftOutToo: also those of items the store
    // left out).
    void StampEditedSinceLoad(const QSet<const TSyncInfo*>& Pairs, bool LeftOutToo);
    bool CopyToLocal(TEntry& Entry, TLocalItem& Item, TSyncInfo& Pair, TAction Action);
    void AddConflict(TLocalItem& Item, TEntry& Entry);
    void Written(TSyncInfo& Pair, TLocalItem& Local);
    // The pair's stored state rests on the server batch (a copy or a new
    // item marked for it): it is stored after the batch, the others with
    // the local items they pair.
    void Sent(TSyncInfo& Pair);
    // Stores the pairs not held back for the batch (inside the caller's
    // write transaction when it is on the pairs' connection).
    void StoreUnsent();
    // After the batch: the pairs of remote deletions that went are deleted;
    // a sent pair whose local item was edited since the load is stamped
    // with the load time, so the next run sees the edit as a local change.
    void AfterBatch(const TBatchResult& Result);
    // After the batch: the pending pairs take their keys, or go.
    void CompletePending();
    // After a batch sent for the pass by the run (step 8, SendHeld): the
    // failed ones are unmarked, AfterBatch, the pairs stored.
    void StoreSentPairs(const TBatchResult& Result);
    // The local items edited in the program since the pass read them leave
    // the store (steps 7 and, with LeaveOutEditedAnswers, 8): their pairs
    // keep their stored state.
    void LeaveOutEditedItems();

    TReconcileRun<TEntry, TRecord, TSide>& FRun;
    TKind FKind;
    TLocalList& FLocal;
    TSyncInfoList& FPairs;
    TRemoteList FRemote;
    std::vector<TLocalItem*> FNewItems;
    QSet<const TSyncInfo*> FSent;
    // StampEditedWrites: the pairs of items written to the server at once.
    QSet<const TSyncInfo*> FWritten;
    // Just before the local items were loaded.
    TDateTime FLoadTime;
    // Pairs of remote items marked for deletion: deleted once the batch went.
    std::vector<TSyncInfo*> FDeletedRemote;
    // Pairs of objects made with CreatePending, keyless until the batch went.
    std::vector<TSyncInfo*> FPending;
    // The new local items by match key, in FNewItems' order (step 5a with keys).
    QHash<QString, std::vector<TLocalItem*>> FNewByKey;
    bool FCancelled = false;
    // OneTransaction: open from step 3 to the store of the local items.
    std::unique_ptr<TWriteTransaction> FTransaction;
    // The local items' stamps as loaded: an item the user edits in the
    // program while the run holds the server's version keeps the edit.
    typename TSide::TStamps FStamps;
};

// How step 8 asks the user: true when confirmed, with each record's
// Direction set.
using TAskConflicts = std::function<bool(std::vector<::TSyncItems>& Records)>;
// The sync thread's conflict window, captioned with UI text 1208 (the
// profile's name) and explained by UI text 1201.
TAskConflicts AskThread(TSynchrThread& Thread, const QString& ProfileName);
// The conflict question after all passes (step 8), for an adapter that asks
// only some of the conflicts: those Take keeps (the others stay skipped,
// Direction 2) are asked, each answer goes
// to Answer (the k-th kept one's Direction) and, when the user confirmed,
// into Records; the status line says when an answer copies anything. True
// when confirmed.
bool AskKeptConflicts(std::vector<::TSyncItems>& Records, const std::function<bool(size_t Index)>& Take,
                      const std::function<void(size_t Kept, int Direction)>& Answer, const TAskConflicts& Ask);

template <class TEntry, class TRecord, class TSide> class TReconcileRun {
public:
    using TPass = TReconcilePass<TEntry, TRecord, TSide>;
    using TLocalItem = typename TSide::TItem;
    using TLocalList = typename TSide::TList;

    explicit TReconcileRun(TThreadParam& Profile) : FProfile(Profile) {}
    TReconcileRun(const TReconcileRun&) = delete;
    TReconcileRun& operator=(const TReconcileRun&) = delete;

    TThreadParam& Profile() const { return FProfile; }
    // A new pass of this run (owned by the run).
    TPass& Pass(typename TPass::TKind Kind, TLocalList& Local, TSyncInfoList& Pairs);

    // The conflicts of all passes so far, in the order they were found.
    std::vector<TRecord>& Conflicts() { return FConflicts; }

    // Step 8. Without conflicts nothing happens (false). Otherwise asks;
    // when confirmed, every record not skipped (Direction 2) whose pair is
    // still there is copied (0: to the server, else to the local item) and
    // its pair marked; then every pass's local lists are stored, the batch
    // is sent (SendBatch, or each pass's own when empty) and the pairs are
    // stored. Answers whether any record was applied; raises the batch's
    // error after the pairs of the requests that went are stored.
    bool ApplyConflicts(const TAskConflicts& Ask, const std::function<TBatchResult()>& SendBatch = {});

    // The end of a run whose passes hold their batch (THeldBatch::Run):
    // step 8 as ApplyConflicts has it when there are conflicts and the user
    // confirms, with SendBatch as its batch; else SendBatch is sent alone
    // (the passes stored their local items already, so store point 1 is not
    // met again) and the pairs of what it carried are stored. SendBatch may
    // be another run's SendHeld, so that runs of several local sides share
    // one batch. Answers whether any conflict answer was applied; raises the
    // batch's error after the pairs of the requests that went are stored.
    bool SendHeld(const TAskConflicts& Ask, const std::function<TBatchResult()>& SendBatch);

private:
    friend class TReconcilePass<TEntry, TRecord, TSide>;
    struct TOrigin {
        TPass* Pass;
        TEntry* Entry;
        typename TSide::TItem* Local;
    };
    TThreadParam& FProfile;
    std::vector<std::unique_ptr<TPass>> FPasses;
    std::vector<TRecord> FConflicts;
    std::vector<TOrigin> FOrigins; // one per conflict record
};

} // namespace Reconcile

#include "sync/framework/ReconcilePass_impl.h"
