#pragma once
// The base of every worker of a cloud run: a thread with a connection of its
// own, made by the coordinator (or by a worker that starts workers of its
// own) and owned by its creator. It watches the run-wide cancel event,
// hands its failure to the coordinator (which cancels the run), waits for
// other kinds' stored events, and reads and writes the run's table files.
// Also the remote-item records of a reconciliation and the scheme itself on
// the tables of note trees and to-do lists.

#include "core/utils/DateTime.h"
#include "core/utils/Status.h"
#include "sync/framework/BaseSynchrThread.h"
#include "sync/framework/LoadedStamps.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QBuffer;
class TDB;
class TSyncEvent;
class TSyncInfo;
class TSyncInfoList;
class TThreadParam;
class TTreeInfoList;
class TVexaItem;
class TVexaItemList;
class TWebDAV;
class TWDObject;
class TCDCollection;
class TCDContact;
class TOwnCloudSyncThread;

// The Google and Microsoft adapters have records of the same names.
namespace CloudSync {

enum TItemState { isNoChange, isNew, isChanged };

// The remote record of a note tree or to-do list.
struct TWDTreeInfo {
    qint32 ID = 0;
    TDateTime LastChanged;
    QString Name;
    qint32 Color = 0;
    bool IsPrivate = false;
    bool ReadOnly = false;
};

// One remote item of a reconciliation; it does not own its record (exactly
// one record reference is set, by the worker's kind).
struct TItemInfo {
    qint64 ID = 0;
    TItemState State = isNoChange;
    TVexaItem* LocalItem = nullptr;
    void* Record = nullptr; // the record of the worker's kind (WDTreeInfo, WDCategory, ...)
    TCDCollection* Calendar = nullptr;
    TCDContact* CDContact = nullptr; // the vCard of an address-book pass
    qint32 Hash = 0;
    TWDTreeInfo* WDTreeInfo() const { return static_cast<TWDTreeInfo*>(Record); }
};

class TItemInfoList {
public:
    TSyncInfoList* SyncInfo = nullptr;
    const void* ObjectList = nullptr;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    TItemInfo* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TItemInfo* Add(qint64 ID, void* Record);
    void Delete(qsizetype Index);
    // The last entry with that id, -1 when none.
    qsizetype IndexOfItemInfo(qint64 ID) const;
    // Quicksort with the middle element as pivot.
    void Sort(const std::function<int(const TItemInfo* A, const TItemInfo* B)>& Compare);

private:
    std::vector<std::unique_ptr<TItemInfo>> FItems;
};

// The depth of a record in its parent chain, for the depth orderings that
// put parents before their children: 0 without a parent (idParent 0) or
// when no record has that id; else 1 + the parent's depth. Find gives the
// parent id of the last record with an id, false when there is none. A
// chain that runs in a circle ends where it would repeat.
int ParentChainDepth(qint64 idParent, const std::function<bool(qint64 ID, qint64& ParentOfID)>& Find);

// Shared with the other adapters (sync/framework).
using ::TLoadedStamps;

} // namespace CloudSync

class TBaseOwnCloudThread : public TBaseSynchrThread {
public:
    explicit TBaseOwnCloudThread(TOwnCloudSyncThread& ThreadManager);
    ~TBaseOwnCloudThread() override;

    // Ends the worker's life before its object goes: hands an unwinding
    // creator's error to the run, waits for the worker's end unless the run
    // stopped, leaves the coordinator's list and joins the thread. Owners
    // free workers through Free (a derived worker's members must outlive
    // its thread).
    void Finish();
    static void Free(std::unique_ptr<TBaseOwnCloudThread>& Worker);

    TOwnCloudSyncThread& ThreadManager() const { return FThreadManager; }
    qint32 idDevice() const;
    TThreadParam& ThreadParam() const;
    TSyncInfoList* SyncInfo() const { return FSyncInfo.get(); }
    // The pairings of a part this worker keeps beside its own kind (the
    // pages of the notes worker, the groups of the contacts and password
    // workers); null for the others.
    virtual TSyncInfoList* PartSyncInfo() const { return nullptr; }
    TSyncEvent& SyncDoneEvent() const { return *FSyncDoneEvent; }

    // The run is cancelled (the cancel event, else this worker's Cancel).
    bool Cancelled();
    // True only when Event came before the cancel event and neither this
    // worker nor the coordinator has an error.
    bool WaitEvent(TSyncEvent& Event);
    bool GetCategSyncInfo(TSyncInfoList*& List);
    bool GetNoteIconSyncInfo(TSyncInfoList*& List);
    bool GetContSyncInfo(TSyncInfoList*& List);
    void LogText(const QString& Text);
    void BatchStoreProgress(const void* Sender, quint32 Current, quint32 Total, bool& Cancel);

    // The table FileName below the run's folder into Stream; a missing
    // table leaves Stream empty. 401 cancels the run (text 1037).
    void DownloadTable(const QString& FileName, QIODevice& Stream, bool Encrypted);
    // Replaces the table, or creates it when that fails.
    void UploadTable(const QString& FileName, QIODevice& Stream, bool Encrypted);
    // The same through a buffer: the table's bytes (empty when missing),
    // and the bytes a table is replaced with.
    QByteArray DownloadTableData(const QString& FileName, bool Encrypted);
    void UploadTableData(const QString& FileName, const QByteArray& Data, bool Encrypted);

    // A client of the run for the files of a folder below the run's folder,
    // two transfers at a time, with the profile's login and the proxy.
    std::unique_ptr<TWebDAV> NewFilesClient();
    // The folder FolderName (at FolderURL), made when it is missing, then
    // listed whole; answers its root. A server without it raises.
    TWDObject* ListFilesFolder(TWebDAV& Client, const QString& FolderName, const QString& FolderURL);
    // Waits for the client's queued transfers; false when the run was
    // cancelled meanwhile (the transfers are cancelled). A failed transfer raises.
    bool WaitTransfers(TWebDAV& Client);

    // The reconciliation of note trees or to-do lists with their table.
    // LoadTime: the time just before Items and the pairings were loaded;
    // the pairing rows are stamped with it, so a change made during the
    // pass is still seen as one on the next pass.
    void SyncTreeInfos(TTreeInfoList& Items, TSyncInfoList& SyncInfo, const QString& FileName, TDateTime LoadTime);

    // A random 31-bit id not yet in Used; tests may replace the generator.
    static std::function<int()>& RandomIDSource();
    template <class Used> static qint64 NewRemoteID(const Used& IsUsed) {
        qint64 id;
        do id = qAbs(qint64(RandomIDSource()()));
        while (id == 0 || IsUsed(id));
        return id;
    }

    // Test seam: called at each cancel check of a reconciliation with its
    // step number; a test may cancel the run there.
    static std::function<void(TBaseOwnCloudThread& Worker, int Step)>& CheckpointHook();

protected:
    // The base of a worker's run state when its reconciliation is split
    // along its steps: the steps reach the worker's checks through it.
    class TRunSteps {
    protected:
        explicit TRunSteps(TBaseOwnCloudThread& Worker) : FWorker(Worker) {}
        void LogText(const QString& Text) { FWorker.LogText(Text); }
        bool Cancelled() { return FWorker.Cancelled(); }
        bool WaitEvent(TSyncEvent& Event) { return FWorker.WaitEvent(Event); }
        bool Checkpoint(int Step) { return FWorker.Checkpoint(Step); }
        TBaseOwnCloudThread& FWorker;
    };
    // The run state the events and to-dos workers share (CollectionItemsRun.h).
    struct TCollectionItemsRun;

    void run() override;
    void DoSync() override { ExecuteSync(); }
    virtual void ExecuteSync() = 0;
    void HandleException() override;
    // The pairing list of this worker (its owner).
    void SetSyncInfo(std::unique_ptr<TSyncInfoList> List);
    // DB, the worker's own connection, is closed on the worker's thread as
    // soon as its run is done, not when the object goes: the connections of
    // a run's workers then close while the others still work. Nothing may
    // read or write through DB after the run; its lists stay readable.
    void CloseWhenDone(TDB& DB) { FCloseWhenDone = &DB; }
    bool Checkpoint(int Step);
    // The position within a loop over Max entries, set for every 64th
    // entry and the last one: each setting looks the worker's status up.
    static void SetLoopPos(qsizetype Pos, qsizetype Max) {
        if ((Pos & 63) == 0 || Pos + 1 >= Max) SetStatusPos(int(Pos), int(Max));
    }
    std::unique_ptr<TWebDAV> NewTableClient(bool Encrypted, bool ForUpload);

private:
    TOwnCloudSyncThread& FThreadManager;
    std::unique_ptr<TSyncInfoList> FSyncInfo;
    std::unique_ptr<TSyncEvent> FSyncDoneEvent;
    TDB* FCloseWhenDone = nullptr;
    bool FFinishedOnce = false;
};

// The table of note trees or to-do lists ("ID;LastChanged;Name;Color;IsPrivate;ReadOnly;").
std::vector<std::unique_ptr<CloudSync::TWDTreeInfo>> ReadTreeInfos(QIODevice& Stream);
QByteArray WriteTreeInfos(const std::vector<const CloudSync::TWDTreeInfo*>& Records);

// Waits for whichever of the two comes first; true when Event did.
bool WaitFirstOf(TSyncEvent& Event, TSyncEvent& Cancel);
// A serial number of an event, for the wait log lines.
quint64 EventSerial(const TSyncEvent& Event);
