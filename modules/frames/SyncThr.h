#pragma once
// The refresh of a module window's list after a database change: a thread
// compares a snapshot of the list (taken when it is made) with the database
// in a connection of its own, loads only the new and changed rows, collects
// the ids that are gone and posts event 1224 to the window, which takes the
// result with GetRefreshResult, merges it and releases the thread with
// CancelRefreshThreads. The thread never touches the window's list.
// A thread keeps its connection open while its result may be read (a merge
// may still read through it); once it is released or has nothing to
// deliver it parks the connection for the next refresh of the same
// database, on its own thread. Parked connections are closed off the
// user-interface thread (closing one frees the engine's memory of it, which
// would cost that thread tens of milliseconds on a loaded machine): after
// idling a while, when too many are parked, and by the stop step.
// Its own namespace: the mail engine has a folder-sync class of this name.

#include "core/items/SyncInfo.h"
#include "core/utils/DateTime.h"

#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class TAttachmentList;
class TDB;
class TVexaItemList;

namespace ModuleRefresh {

// What a refresh connection is opened on: the connection it copies (and its
// attachment), the database, the login and the data password. A parked
// connection serves only a refresh with the same.
struct TSyncThrConnKey {
    const TDB* Source = nullptr;
    quint64 Attachment = 0;
    QString Name;
    QStringList Params;
    QByteArray Password;
    int Crypto = 0;
    bool operator==(const TSyncThrConnKey&) const = default;
};

// The snapshot a thread compares: the records of TVexaItemInfoList in one
// block, in the list's order, with the same look-up by id (a sorted index
// built on the first look-up). Taken on the user-interface thread and
// freed on the refresh thread: one block instead of a record each, whose
// thousands of small frees would leave the user-interface thread's heap to
// be swept through by its next large allocation (a paint's).
class TSyncThrSnapshot {
public:
    void Load(TVexaItemList& List);
    void Load(TAttachmentList& List);
    qsizetype Count() const { return qsizetype(FItems.size()); }
    const TVexaItemInfo* Get(qsizetype Index) const { return &FItems[size_t(Index)]; }
    TVexaItemInfo* Get(qsizetype Index) { return &FItems[size_t(Index)]; }
    qsizetype IndexOfItem(qint64 ID);
    void Clear();

private:
    std::vector<TVexaItemInfo> FItems;
    std::vector<std::pair<qint64, qsizetype>> FIDs;
    bool FIDsBuilt = false;
};

// Posted to the window when a finished thread has a result (no parameters).
inline constexpr int WM_REFRESHDONE = 1224;
// The kind of an attachment list's thread.
inline constexpr int RefreshAttachmentsKind = 5;

class TSyncThread : public QThread {
public:
    TSyncThread(TVexaItemList& List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd,
                std::function<void()> OnNoChange = {});
    TSyncThread(TAttachmentList& List, QObject* Window);
    // Leaves the refresh-thread list, releases a delivered result and waits
    // for the body to end (the body closes the connection).
    ~TSyncThread() override;

    const void* List() const { return FList; }
    // Alive now and destroyed so far (tests of the freeing rule). A released
    // thread is destroyed once its body has ended, on the next turn of the
    // event loop.
    static int LiveCount();
    static int DestroyedCount();
    // Connections the threads opened, those closed, and those of them
    // closed on the user-interface thread (tests: none should be); the
    // connections parked for the next refresh.
    static int OpenedCount();
    static int ClosedCount();
    static int ClosedOnUIThreadCount();
    static int IdleCount();
    // Tests: called on the closing thread just before each connection is
    // closed; empty to stop.
    static void SetCloseHookForTesting(std::function<void()> Hook);

protected:
    void run() override;

private:
    void Init(const void* List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd);
    void Execute();
    bool Cancelled() const { return FCancelled.load(); }
    // True when the window was told of a result.
    bool Finish();
    // Until CancelRefreshThreads, the stop step or the destructor lets go.
    void WaitForRelease();
    // The result lists, then the connection they were read through (parked
    // unless the body failed or it was lost).
    void FreeHeld();
    // A result whose window was gone before the notice reached it.
    static void ReleaseUnheard(quint64 Serial);

    const void* FList = nullptr;
    TSyncThrSnapshot FItems1;
    int FItemType = -1;
    bool FCollectedAdr = false;
    QPointer<QObject> FWindow;
    TDateTime FRangeStart;
    TDateTime FRangeEnd;
    TDB* FSourceDB = nullptr;
    // Read off the source when the thread was made: the thread opens its
    // connection from this, never from the source itself, which may be gone
    // by then.
    TSyncThrConnKey FKey;
    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TVexaItemList> FNewItems;
    std::unique_ptr<TAttachmentList> FAttachments;
    std::unique_ptr<QStringList> FDeleted;
    // Under the refresh-thread list's lock.
    std::atomic<bool> FCancelled{false};
    bool FFinished = false;
    bool FSelfFreeing = false;
    bool FListed = false;
    // Woken when FCancelled is set; with the refresh-thread list's lock.
    std::condition_variable FReleased;
    // Names the thread in the notice it posts (an address may be reused).
    quint64 FSerial = 0;
    // Without a window from the start the result is asked for, not posted.
    bool FHadWindow = false;
    // Run on the user-interface thread, while the window lives, when the
    // body ended without a failure or a cancel and found nothing to deliver.
    std::function<void()> FOnNoChange;
    bool FFailed = false;

    friend void CancelRefreshThreads(const void* List);
    friend bool RefreshResultOf(const void* List, TVexaItemList** Items, TAttachmentList** Attachments,
                                QStringList** Deleted);
    friend void StopRefreshThreads();
};

// User-interface thread only. Cancels the list's threads first; events of
// the calendar pass the shown range, everyone else 0, 0.
TSyncThread* StartRefreshThread(TVexaItemList& List, QObject* Window, TDateTime RangeStart = TDateTime(),
                                TDateTime RangeEnd = TDateTime());
// The same, and OnNoChange runs on the user-interface thread (while Window
// lives) when the thread found the list as the database holds it: no notice
// is posted then, and a window's "changed" flag would otherwise stay set and
// make its next showing read everything again. A change noticed after the
// thread started is the caller's to keep.
TSyncThread* StartRefreshThread(TVexaItemList& List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd,
                                std::function<void()> OnNoChange);
TSyncThread* StartRefreshThread(TAttachmentList& List, QObject* Window);
// Every thread of the list is cancelled; the finished ones holding a
// result are released: they free the result, close their connection and
// then free themselves. Nothing here waits for a thread.
void CancelRefreshThreads(const void* List);
// The newest finished, uncancelled result of the list: owned by its thread,
// valid until CancelRefreshThreads for the list. False (the out arguments
// untouched) when there is none.
bool GetRefreshResult(TVexaItemList& List, TVexaItemList*& Items, QStringList*& Deleted);
bool GetRefreshResult(TAttachmentList& List, TAttachmentList*& Items, QStringList*& Deleted);
// The stop-threads step: cancels every thread, frees the finished ones,
// gives the others 1000 ms and frees them too (waiting for each), then
// drops the list; the next start makes a new one. Every refresh connection,
// the parked ones too, is closed when it returns.
void StopRefreshThreads();
// Whether the refresh-thread list exists (tests).
bool RefreshThreadListExists();

// Steps 7 and 8 of the body: the snapshot ids missing from Current (in
// snapshot order) and the Current ids that are new, stamped later, or (with
// Reminders) whose reminder time differs; look-ups through the sorted id
// indexes.
void CompareItemInfos(TVexaItemInfoList& Snapshot, TVexaItemInfoList& Current, bool Reminders,
                      QStringList& Deleted, QStringList& Changed);
void CompareItemInfos(TSyncThrSnapshot& Snapshot, TVexaItemInfoList& Current, bool Reminders,
                      QStringList& Deleted, QStringList& Changed);

} // namespace ModuleRefresh
