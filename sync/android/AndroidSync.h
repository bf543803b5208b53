#pragma once
// The Android sync run: a profile of type 21 runs as a TAndroidSyncThread
// whose loop serves the paired phone connection after connection. TAndroidSync
// owns the server and, while a phone is connected, the working lists of the
// kind in progress; the thread owns nothing of it.

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"
#include "sync/android/AndroidSyncKinds.h"
#include "sync/framework/SynchrThread.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TAndroidServerExt;
class TAnSAttachments;
class TAndroidSync;
class TAnSRichView;
class TCategoryList;
class TContactList;
class TDB;
class TSyncInfoList;
class TThreadLog;
class TThreadParam;
class TVexaItemList;
class TWriteTransaction;
class TObject;
struct TAnSTwoPassState;

// Thread messages of the run besides the received message (2024): the
// connection's start and end, handed over by the network thread.
inline constexpr int WM_ANDROID_CONNECTED = 2025;
inline constexpr int WM_ANDROID_DISCONNECTED = 2026;

class TAndroidSyncThread : public TSynchrThread {
public:
    TAndroidSyncThread(qint32 idThread, TDB& DB, bool Scheduled);
    ~TAndroidSyncThread() override;

    // The server of the run and the run itself (not owned); set and cleared
    // by the run body.
    void SetRun(TAndroidSync* Run, TAndroidServerExt* Server);
    TAndroidServerExt* FAndroidServer = nullptr;
    // A phone is connected and has identified itself.
    bool PhoneSessionActive() const;

protected:
    void HandleMessage(int Msg, qintptr WParam, qintptr LParam) override;

private:
    void Dispatch(int Msg);
    mutable std::mutex FRunLock;
    TAndroidSync* FRun = nullptr;
    // Handlers running (a batch wait handles the statuses inside another).
    int FDepth = 0;
    // Messages kept for the end of the outermost handler: a connection's
    // end and what follows it must not run inside a handler of that connection.
    std::deque<int> FDeferred;
};

std::unique_ptr<TBaseSynchrThread> CreateAndroidSyncThread(qint32 idThread, TDB& DB, bool Scheduled);
void AndroidSyncEntry(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread);
// The adapter entry and thread class for type 21, and the shell's question
// whether a profile's phone session is active.
void RegisterAndroidSync();
bool IsPhoneSessionActive(qint32 idProfile);

// What a container pass (AnSContainers::RunPass) left for the store of its
// pairings after the phone's batch: when it read the database's side, the
// table or view the rows' change times are read from and its id column,
// and the change time each row had once the pass stored. A row someone
// edits while the phone holds the batch is told apart by its time.
struct TAnSPassStamps {
    TDateTime Loaded;
    QString Table, IDColumn;
    QHash<qint64, TDateTime> Left;
};
// The statement StoreRows reads the rows changed after :P0 with
// (identifier, LastChanged) from Table; empty without a table.
QString AnSChangedRowsSQL(const QString& Table, const QString& IDColumn);

// The steps of a two-pass kind, filled by the kind's unit. FirstPass
// answers the load list (phone identifiers, comma-separated).
struct TAndroidKindSteps {
    std::function<void(TAndroidSync& Run)> Containers;
    std::function<QString(TAndroidSync& Run)> FirstPass;
    std::function<void(TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced)> SecondPass;
    std::function<void(TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced)> Apply;
    std::function<void(TAndroidSync& Run)> AfterItems;
    // The kind's items changed after the time :P0 (identifier, LastChanged),
    // read before the rows are stored, and the stamp the run gave an item.
    QString ChangedItemsSQL;
    std::function<TDateTime(TAndroidSync& Run, qint64 idItem)> OwnStamp;
    // The field-type rows wait for the kind's batch (the field types travel
    // in it) and are stored with the item rows.
    bool KeepFieldRows = false;
    // After the kind's commit (the note tabs' rows, in their own transaction).
    std::function<void(TAndroidSync& Run)> AfterCommit;
    // The kind runs on the reconcile engine: its second pass stores the
    // working list and the pairings and sends the kind's batch itself
    // (TAndroidSync::SendKindBatch), all inside the kind's transaction.
    bool Engine = false;
    explicit operator bool() const { return FirstPass && SecondPass; }
};
// The steps of a kind (itTask, itToDo, itNote, itPassEntry, and itContact
// for contacts in the app's own format).
TAndroidKindSteps& AndroidKindSteps(TItemType Kind);

class TAndroidSync {
public:
    TAndroidSync(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread);
    ~TAndroidSync();
    TAndroidSync(const TAndroidSync&) = delete;
    TAndroidSync& operator=(const TAndroidSync&) = delete;

    TDB* FDB;
    TItemTypes FSyncItems = 0;
    TSyncDirection FDirection = sd2Way;
    bool FDeleteItems = true;
    QString FMasterPass;
    std::unique_ptr<TAndroidServerExt> FAndroidServer;
    TThreadParam* FThreadParam;
    TSynchrThread* FThread;
    bool FFirstMasterPass = false;
    bool FFirstStep = true;
    std::unique_ptr<TContactList> FContacts;
    std::unique_ptr<TSyncInfoList> FFieldSyncInfo;
    std::unique_ptr<TSyncInfoList> FSyncInfo;
    std::unique_ptr<TAndroidItemInfoList> FItemInfo;
    std::unique_ptr<TSyncInfoList> FContSyncInfo;
    std::unique_ptr<TSyncInfoList> FGrSyncInfo;
    std::unique_ptr<TSyncInfoList> FCategSyncInfo;
    std::unique_ptr<TVexaItemList> FTasks;
    std::unique_ptr<TSyncInfoList> FListSyncInfo;
    std::unique_ptr<TVexaItemList> FToDos;
    std::unique_ptr<TVexaItemList> FPassEntries;
    std::unique_ptr<TSyncInfoList> FTreeSyncInfo;
    std::unique_ptr<TVexaItemList> FNotes;
    std::unique_ptr<TSyncInfoList> FTabSyncInfo;
    std::unique_ptr<TAndroidItemInfoList> FTabItemInfo;
    QString FPassLoadIDs;
    // The attachments of the kind in progress (none when they are not
    // synchronised): the item copies name the owners.
    std::unique_ptr<TAnSAttachments> FAttachments;
    TItemTypes FAttSyncItems = 0;
    std::unique_ptr<TThreadLog> FLog;
    bool FSyncDone = false;
    // When the working list of the kind in progress was loaded: rows of
    // items changed after it are stamped with it.
    TDateTime FLoadTime;
    // What the category pass, and the field-type and group passes of the
    // kind in progress, left for the store of their rows (StorePassRows).
    TAnSPassStamps FCategStamps, FFieldStamps, FGrStamps;
    // The event range of the run: today minus "DateRangeFrom" days to today
    // plus "DateRangeTo" days, read once when the event kind starts.
    TDateTime FDateRangeFrom;
    TDateTime FDateRangeTo;
    // What a two-pass kind keeps from its first pass to its end.
    std::unique_ptr<TAnSTwoPassState> FTwoPass;
    // The write transaction of the kind in progress, from its first pass
    // to its store and that of its attachments from the phone; a kind that
    // does not get there (cancel, failure, the phone gone) leaves nothing
    // written.
    std::unique_ptr<TWriteTransaction> FKindTransaction;
    // The note tabs' share of it, and the sheet identifiers to fetch.
    std::unique_ptr<TAnSTwoPassState> FTabTwoPass;
    QString FSheetLoadIDs;
    // The document every tab conversion of a note run uses (made on first
    // use, on the run's thread: no widget is involved).
    std::unique_ptr<TAnSRichView> FRichView;
    TAnSRichView& GetRichView();
    void RichViewFree();

    // The thread has an error text or the user cancelled.
    bool SyncCancelled() const;
    void FinishSync();

    // The server's handlers; ConnectionStarted and ConnectionEnded run on the
    // network thread and hand over to the run's thread.
    void ConnectionStarted(TObject* Sender);
    void ConnectionEnded(TObject* Sender);
    // Their halves on the run's thread.
    void DoConnectionStarted();
    void DoConnectionEnded();
    void InfoReceived(TObject* Sender);
    void AttachmentsReceived(TObject* Sender);
    void ContactsReceived(TObject* Sender);
    void EventsReceived(TObject* Sender);
    void TasksReceived(TObject* Sender);
    void NotesReceived(TObject* Sender);
    void PasswordsReceived(TObject* Sender);
    void WrongMasterPassword(TObject* Sender);
    void ItemsTransfered(qint32 Count, qint32 TotalCount, bool& Cancel);
    void ProcessServerMessages();
    void SyncError(TSynchrThread& Sender);

    // The category step: loads CategSyncInfo with idDatabase -11 and fills it.
    void AutoSyncCategories(TSyncInfoList& CategSyncInfo);

    // Log lines of the steps: the server's log; "Copy01 "/"Copy02 " the thread's.
    void LogOut(const QString& Text);
    // Stores a kind's rows: a row whose item changed after FLoadTime (read
    // in one query of the items' LastChanged) keeps that time as its stamp.
    // OwnStamp answers the change time this run gave the item (0 when it
    // wrote none), so that the run's own writes do not count.
    void StoreRows(TSyncInfoList& Rows, const QString& ChangedSQL, TDateTime LoadTime, bool InTransaction,
                   const std::function<TDateTime(qint64 idItem)>& OwnStamp = {});
    // New rows whose phone record (the row's PRecord) the phone refused or
    // gave no identifier are taken out unstored: the next run offers the
    // item again instead of taking it for deleted on the phone. A changed
    // row naming its record loses its mark when the phone refused the
    // change; an unchanged one names a record to be deleted: its row goes
    // once the phone deleted it, else it stays stored for the next run.
    void ForgetRefusedRows(TSyncInfoList& Rows);
    // The rows of a container pass once the phone's batch went:
    // ForgetRefusedRows, then StoreRows with what the pass left, so a row
    // whose item was edited after the pass read it keeps the pass's load
    // time as its stamp and the edit goes to the phone next run.
    void StorePassRows(TSyncInfoList& Rows, const TAnSPassStamps& Stamps, bool InTransaction);

    // The batch of the kind in progress to the phone: its attachments, the
    // kind's own step before it (AfterItems) and its records.
    void SendKindBatch(TItemType Kind);
    // The attachments' pass to the phone of the kind in progress, its batch
    // led by the kind's store line (the log line alone without attachments).
    void SendAttachments();
    // A short wait that ends early on a cancel.
    void ShortWait(int Ms);

private:
    void StartKind(TItemType Kind);
    void NextKindAfter(TItemType Kind);
    void RunOwnKind(TItemType Kind, const QString& StoreLabel);
    void StoreOwnKindRows(TAndroidKindSteps& Steps);
    // The kind's commit (its attachments from the phone stored), then the next kind.
    void FinishOwnKind(TItemType Kind);
    QString FStoreLabel;
    void FreeWorkingLists();
    [[noreturn]] void RaiseMissingKind(TItemType Kind);
    QString ProfileParam(const QString& Key) const;
    bool FEnded = false;
};
