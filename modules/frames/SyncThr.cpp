#include "modules/frames/SyncThr.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <mutex>
#include <vector>

namespace ModuleRefresh {

namespace {

std::mutex SyncThrLock;
// Oldest first; searched from the newest.
std::vector<TSyncThread*>* SyncThrList = nullptr;
std::atomic<int> SyncThrLive{0};
std::atomic<int> SyncThrDestroyed{0};
std::atomic<int> SyncThrClosed{0};
std::atomic<int> SyncThrClosedOnUI{0};
std::atomic<quint64> SyncThrSerials{0};
// Under SyncThrLock.
std::function<void()>* SyncThrCloseHook = nullptr;

bool SyncThrOnUIThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

constexpr TItemTypeSet SyncThrEventKinds = ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo);

bool SyncThrHasReminders(int Kind) {
    return Kind == itNote || Kind == itTask || Kind == itToDo;
}

// The selection of the current rows per kind (the view is chosen by the kind).
QString SyncThrSelection(int Kind, bool CollectedAdr) {
    if (Kind == itContact) return QStringLiteral("Status=0 and CollAdr=%1").arg(CollectedAdr ? 1 : 0);
    return QStringLiteral("Status=0");
}

std::unique_ptr<TVexaItemList> SyncThrMakeList(TDB& DB, int Kind, bool CollectedAdr) {
    switch (Kind) {
    case itContact:
        return std::make_unique<TContactList>(DB, false, CollectedAdr);
    case itContGroup:
        return std::make_unique<TContactList>(DB, true);
    case itNote:
        return std::make_unique<TNoteList>(DB);
    case itTask:
        return std::make_unique<TTaskList>(DB);
    case itToDo:
        return std::make_unique<TToDoList>(DB);
    case itPassEntry:
        return std::make_unique<TPassEntryList>(DB);
    case itPassGroup:
        return std::make_unique<TPassGroupList>(DB);
    default:
        return nullptr;
    }
}

// What the window's merge would read next, read here on the thread's own
// connection: the re-read contacts' group memberships.
void SyncThrReadAhead(TVexaItemList& Items, int Kind) {
    if (Kind == itContact) static_cast<TContactList&>(Items).ReadMemberRows();
}

bool SyncThrKindHandled(int Kind) {
    return Kind == RefreshAttachmentsKind || Kind == itContact || Kind == itContGroup || Kind == itNote ||
           Kind == itTask || Kind == itToDo || Kind == itPassEntry || Kind == itPassGroup;
}

// The current rows: id, stamp and parent from the kind's edit view, and for
// notes and to-dos the show time of the reminder the full view would pick
// (the earliest one not dismissed; none when one has no time). One grouped
// query instead of the full view's look-up per row keeps the refresh far
// below a reload of the list.
void SyncThrLoadCurrent(TDB& DB, int Kind, bool CollectedAdr, TVexaItemInfoList& Current) {
    Current.Load(DB, Kind == RefreshAttachmentsKind ? itAttachment : TItemType(Kind),
                 SyncThrSelection(Kind, CollectedAdr), Kind == RefreshAttachmentsKind);
    if (Kind != itNote && Kind != itToDo) return;
    TSQL& q = *DB.PrepareReadSQL(
        QStringLiteral("select A.IDTASK, min(A.SHOWTIME), count(*) - count(A.SHOWTIME) from REMINDERS A where "
                       "A.ITEMTYPE=:P0 and not exists (select 1 from REMINDERUSERDATAVIEW D where "
                       "D.IDREMINDER=A.IDREMINDER and D.STATUS=2) group by A.IDTASK"));
    q.Params()[0].SetAsInteger(Kind);
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        const qsizetype at = Current.IndexOfItem(q.Fields(0).AsInt64());
        if (at >= 0 && q.Fields(2).AsInteger() == 0) Current.Get(at)->ReminderTime = q.Fields(1).AsDateTime();
    }
    q.Close();
}

void SyncThrEventsOf(TTaskList& Events, TDateTime RangeStart, TDateTime RangeEnd) {
    if (RangeStart.Value() != 0)
        Events.LoadTimeInterval(RangeStart, RangeEnd, SyncThrEventKinds);
    else
        Events.Load(SyncThrEventKinds);
}

// Deletes the threads taken from the list; called without the lock (each
// destructor takes it).
void SyncThrFree(std::vector<TSyncThread*>& Threads) {
    for (TSyncThread* thread : Threads) delete thread;
}

// Idle refresh connections. A thread done with its connection parks it here
// instead of closing it, and the next refresh of the same database takes it:
// opening and closing an attachment costs the embedded engine milliseconds
// of work on every refresh, and a close running beside the window's repaint
// after a merge delays that repaint. A parked connection is closed when it
// has idled for SyncThrIdleLife (on a pool thread), when the pool is full
// (on the parking thread), and by the stop step, which the program raises
// before it closes or replaces the database.
constexpr int SyncThrIdleMax = 3;
constexpr int SyncThrIdleLife = 20000;

struct TSyncThrIdle {
    TSyncThrConnKey Key;
    std::unique_ptr<TDB> DB;
    std::chrono::steady_clock::time_point Since;
};

// Under SyncThrLock.
std::vector<TSyncThrIdle>* SyncThrIdle = nullptr;
int SyncThrClosing = 0;
std::condition_variable SyncThrClosingDone;
std::atomic<int> SyncThrOpened{0};
// The user-interface thread's sweep of connections idle too long.
QTimer* SyncThrIdleTimer = nullptr;

// Closes a connection the refresh machinery let go, never on the
// user-interface thread (the callers see to that).
void SyncThrClose(std::unique_ptr<TDB> DB) {
    if (!DB) return;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        if (SyncThrCloseHook) hook = *SyncThrCloseHook;
    }
    try {
        if (hook) hook();
    } catch (...) {
        LogCurrentException();
    }
    // Never raises: a failing close is logged.
    DB.reset();
    ++SyncThrClosed;
    if (SyncThrOnUIThread()) ++SyncThrClosedOnUI;
}

// Closes the connections on a pool thread; the stop step waits for them.
// Called with SyncThrLock held.
void SyncThrCloseAside(std::vector<std::unique_ptr<TDB>> DBs) {
    if (DBs.empty()) return;
    ++SyncThrClosing;
    auto held = std::make_shared<std::vector<std::unique_ptr<TDB>>>(std::move(DBs));
    QThreadPool::globalInstance()->start([held] {
        for (auto& db : *held) SyncThrClose(std::move(db));
        std::lock_guard<std::mutex> guard(SyncThrLock);
        --SyncThrClosing;
        SyncThrClosingDone.notify_all();
    });
}

// User-interface thread: the parked connections that idled too long are
// closed aside; the sweep comes again while any are left.
void SyncThrSweepIdle() {
    bool left = false;
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        if (!SyncThrIdle) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<TDB>> expired;
        auto& idle = *SyncThrIdle;
        for (auto it = idle.begin(); it != idle.end();) {
            if (now - it->Since >= std::chrono::milliseconds(SyncThrIdleLife)) {
                expired.push_back(std::move(it->DB));
                it = idle.erase(it);
            } else {
                ++it;
            }
        }
        SyncThrCloseAside(std::move(expired));
        left = !idle.empty();
    }
    if (left && SyncThrIdleTimer) SyncThrIdleTimer->start();
}

// User-interface thread, after a thread ended: the sweep is due while
// connections are parked.
void SyncThrArmSweep() {
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        if (!SyncThrIdle || SyncThrIdle->empty()) return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (!SyncThrIdleTimer) {
        // Goes with the application.
        SyncThrIdleTimer = new QTimer(app);
        SyncThrIdleTimer->setSingleShot(true);
        SyncThrIdleTimer->setInterval(SyncThrIdleLife);
        QObject::connect(SyncThrIdleTimer, &QTimer::timeout, &SyncThrSweepIdle);
        QObject::connect(SyncThrIdleTimer, &QObject::destroyed, [] { SyncThrIdleTimer = nullptr; });
    }
    if (!SyncThrIdleTimer->isActive()) SyncThrIdleTimer->start();
}

// A parked connection of the same database and login, or none.
std::unique_ptr<TDB> SyncThrTakeIdle(const TSyncThrConnKey& Key) {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    if (!SyncThrIdle) return nullptr;
    auto& idle = *SyncThrIdle;
    // The newest first: the one most likely still warm.
    for (auto it = idle.rbegin(); it != idle.rend(); ++it)
        if (it->Key == Key) {
            std::unique_ptr<TDB> db = std::move(it->DB);
            idle.erase(std::next(it).base());
            return db;
        }
    return nullptr;
}

// Parks the connection; the oldest one goes when the pool is full and is
// closed here, on the parking thread.
void SyncThrPark(const TSyncThrConnKey& Key, std::unique_ptr<TDB> DB) {
    std::unique_ptr<TDB> oldest;
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        if (!SyncThrIdle) SyncThrIdle = new std::vector<TSyncThrIdle>();
        auto& idle = *SyncThrIdle;
        if (int(idle.size()) >= SyncThrIdleMax) {
            oldest = std::move(idle.front().DB);
            idle.erase(idle.begin());
        }
        idle.push_back({Key, std::move(DB), std::chrono::steady_clock::now()});
    }
    SyncThrClose(std::move(oldest));
}

// The stop step's end: every parked connection is closed on a pool thread
// and every close under way has ended when this returns.
void SyncThrCloseIdle() {
    std::unique_lock<std::mutex> guard(SyncThrLock);
    if (SyncThrIdle) {
        std::vector<std::unique_ptr<TDB>> all;
        for (TSyncThrIdle& entry : *SyncThrIdle) all.push_back(std::move(entry.DB));
        SyncThrIdle->clear();
        SyncThrCloseAside(std::move(all));
    }
    SyncThrClosingDone.wait(guard, [] { return SyncThrClosing == 0; });
}

} // namespace

TSyncThread::TSyncThread(TVexaItemList& List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd,
                         std::function<void()> OnNoChange)
    : FOnNoChange(std::move(OnNoChange)) {
    FItemType = List.ItemType();
    if (auto* contacts = dynamic_cast<TContactList*>(&List)) FCollectedAdr = contacts->CollectedAdr();
    FItems1.Load(List);
    // Notes keep their reminder beside the task fields: the snapshot takes
    // its show time as the current rows do.
    if (FItemType == itNote)
        for (qsizetype i = 0, k = 0; i < List.Count(); ++i) {
            TVexaItem* item = List.Get(i);
            if (!item->GetIsStored()) continue;
            if (auto* note = dynamic_cast<TNote*>(item)) FItems1.Get(k)->ReminderTime = note->Reminder().Time();
            ++k;
        }
    Init(&List, Window, RangeStart, RangeEnd);
}

TSyncThread::TSyncThread(TAttachmentList& List, QObject* Window) {
    FItemType = RefreshAttachmentsKind;
    FItems1.Load(List);
    Init(&List, Window, TDateTime(), TDateTime());
}

void TSyncThread::Init(const void* List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd) {
    ++SyncThrLive;
    FSerial = ++SyncThrSerials;
    FList = List;
    FWindow = Window;
    FHadWindow = Window != nullptr;
    FRangeStart = RangeStart;
    FRangeEnd = RangeEnd;
    FSourceDB = MainDatabase();
    if (FSourceDB) {
        // The handle is a number or a pointer, by the client's headers.
        const auto handle = FSourceDB->DB()->Handle();
        static_assert(sizeof(handle) <= sizeof(FKey.Attachment));
        std::memcpy(&FKey.Attachment, &handle, sizeof(handle));
        FKey.Source = FSourceDB;
        FKey.Name = FSourceDB->DatabaseName();
        FKey.Params = FSourceDB->DBParams().Lines();
        FKey.Password = FSourceDB->Password();
        FKey.Crypto = int(FSourceDB->CryptoAlg());
    }
    // A thread with nothing to deliver frees itself once its body is over.
    connect(this, &QThread::finished, this, [this] {
        bool selfFreeing;
        {
            std::lock_guard<std::mutex> guard(SyncThrLock);
            selfFreeing = FSelfFreeing;
        }
        if (selfFreeing) deleteLater();
        SyncThrArmSweep();
    });
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        if (!SyncThrList) {
            SyncThrList = new std::vector<TSyncThread*>();
            TDBEvents::RegisterEvent(dbeStopThreads, &StopRefreshThreads);
        }
        SyncThrList->push_back(this);
        FListed = true;
    }
    start();
}

TSyncThread::~TSyncThread() {
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        FCancelled = true;
        if (SyncThrList && FListed) {
            auto& threads = *SyncThrList;
            threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
        }
        FListed = false;
        FReleased.notify_all();
    }
    // The body frees what it holds before it ends; only a thread that never
    // ran leaves anything here.
    wait();
    FreeHeld();
    --SyncThrLive;
    ++SyncThrDestroyed;
}

int TSyncThread::LiveCount() {
    return SyncThrLive.load();
}

int TSyncThread::DestroyedCount() {
    return SyncThrDestroyed.load();
}

int TSyncThread::OpenedCount() {
    return SyncThrOpened.load();
}

int TSyncThread::IdleCount() {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    return SyncThrIdle ? int(SyncThrIdle->size()) : 0;
}

int TSyncThread::ClosedCount() {
    return SyncThrClosed.load();
}

int TSyncThread::ClosedOnUIThreadCount() {
    return SyncThrClosedOnUI.load();
}

void TSyncThread::SetCloseHookForTesting(std::function<void()> Hook) {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    delete SyncThrCloseHook;
    SyncThrCloseHook = Hook ? new std::function<void()>(std::move(Hook)) : nullptr;
}

void TSyncThread::run() {
    FNewItems.reset();
    FAttachments.reset();
    FDeleted.reset();
    try {
        Execute();
    } catch (...) {
        // Whatever was collected is still delivered; the failure is logged.
        FFailed = true;
        LogCurrentException();
    }
    if (Finish()) WaitForRelease();
    FreeHeld();
}

void TSyncThread::WaitForRelease() {
    std::unique_lock<std::mutex> guard(SyncThrLock);
    FReleased.wait(guard, [this] { return FCancelled.load(); });
}

void TSyncThread::FreeHeld() {
    // Nobody reads the lists any more: a result is read only before its
    // thread is cancelled, and one that is not posted not at all.
    FNewItems.reset();
    FAttachments.reset();
    FDeleted.reset();
    if (!FDB) return;
    // A connection that failed or was lost is not handed on.
    if (!FFailed && FDB->Connected() && !FDB->Lost() && !SyncThrOnUIThread())
        SyncThrPark(FKey, std::move(FDB));
    else
        SyncThrClose(std::move(FDB));
}

void TSyncThread::Execute() {
    const int kind = FItemType;
    // Any other kind ends at once without a result.
    if (!SyncThrKindHandled(kind)) return;
    if (!FSourceDB) throw EVexaError(QStringLiteral("The refresh has no database connection to copy."));
    FDB = SyncThrTakeIdle(FKey);
    if (!FDB) {
        FDB = CloneDB(FKey.Name, FKey.Params, FKey.Password, TABSCryptoAlgorithm(FKey.Crypto));
        ++SyncThrOpened;
    }
    if (Cancelled()) return;
    if (kind == RefreshAttachmentsKind)
        FAttachments = std::make_unique<TAttachmentList>(*FDB, 0);
    else
        FNewItems = SyncThrMakeList(*FDB, kind, FCollectedAdr);
    if (Cancelled()) return;
    FDeleted = std::make_unique<QStringList>();

    if (FItems1.Count() == 0) {
        if (kind == itTask)
            SyncThrEventsOf(static_cast<TTaskList&>(*FNewItems), FRangeStart, FRangeEnd);
        else if (kind == RefreshAttachmentsKind)
            FAttachments->LoadAll(false);
        else
            FNewItems->LoadAll();
        // The attachments' refresh has no item list.
        if (FNewItems) SyncThrReadAhead(*FNewItems, kind);
        return;
    }

    TVexaItemInfoList current;
    if (kind == itTask) {
        SyncThrEventsOf(static_cast<TTaskList&>(*FNewItems), FRangeStart, FRangeEnd);
        current.Load(*FNewItems);
        FNewItems->Clear();
    } else {
        SyncThrLoadCurrent(*FDB, kind, FCollectedAdr, current);
    }
    if (Cancelled()) return;
    QStringList changed;
    CompareItemInfos(FItems1, current, SyncThrHasReminders(kind), *FDeleted, changed);
    // The snapshot is done with: freed here rather than by the destructor
    // on the user-interface thread.
    FItems1.Clear();
    if (Cancelled()) return;
    if (!changed.isEmpty()) {
        const QString ids = changed.join(u',');
        if (kind == RefreshAttachmentsKind)
            FAttachments->Load(ids);
        else if (kind == itTask)
            static_cast<TBaseTaskList&>(*FNewItems).Load(ids, SyncThrEventKinds);
        else
            FNewItems->Load(ids);
        if (!Cancelled() && FNewItems) SyncThrReadAhead(*FNewItems, kind);
        // The changed items' attachment names, read here in one query: the
        // shown list takes them with the items, so painting their rows asks
        // the database for nothing. A first reading of a whole list leaves
        // them to the list.
        if (!Cancelled() && kind != RefreshAttachmentsKind) FNewItems->LoadAttachmentNames();
    }
    if (Cancelled()) {
        FNewItems.reset();
        FAttachments.reset();
    }
}

bool TSyncThread::Finish() {
    bool post = false;
    bool unchanged = false;
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        FFinished = true;
        const bool hasResult = (FDeleted && !FDeleted->isEmpty()) || (FNewItems && FNewItems->Count() > 0) ||
                               (FAttachments && FAttachments->Count() > 0);
        if (!FCancelled && hasResult)
            post = true;
        else
            FSelfFreeing = true;
        unchanged = !post && !FCancelled && !FFailed && FOnNoChange;
    }
    const QPointer<QObject> window = FWindow;
    if (unchanged) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [window, noChange = std::move(FOnNoChange)] {
                    if (window) noChange();
                },
                Qt::QueuedConnection);
        return false;
    }
    if (!post) return false;
    // Checked on the user-interface thread: a window that is gone gets
    // nothing, and its result is let go at once.
    const quint64 serial = FSerial;
    const bool hadWindow = FHadWindow;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [window, serial, hadWindow] {
                if (window) QCoreApplication::postEvent(window, new QEvent(QEvent::Type(WM_REFRESHDONE)));
                else if (hadWindow) ReleaseUnheard(serial);
            },
            Qt::QueuedConnection);
    return true;
}

void TSyncThread::ReleaseUnheard(quint64 Serial) {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    if (!SyncThrList) return;
    for (TSyncThread* thread : *SyncThrList) {
        if (thread->FSerial != Serial) continue;
        if (thread->FFinished && !thread->FSelfFreeing) {
            thread->FCancelled = true;
            thread->FSelfFreeing = true;
            thread->FReleased.notify_all();
        }
        return;
    }
}

TSyncThread* StartRefreshThread(TVexaItemList& List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd) {
    CancelRefreshThreads(&List);
    return new TSyncThread(List, Window, RangeStart, RangeEnd);
}

TSyncThread* StartRefreshThread(TVexaItemList& List, QObject* Window, TDateTime RangeStart, TDateTime RangeEnd,
                                std::function<void()> OnNoChange) {
    CancelRefreshThreads(&List);
    return new TSyncThread(List, Window, RangeStart, RangeEnd, std::move(OnNoChange));
}

TSyncThread* StartRefreshThread(TAttachmentList& List, QObject* Window) {
    CancelRefreshThreads(&List);
    return new TSyncThread(List, Window);
}

void CancelRefreshThreads(const void* List) {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    if (!SyncThrList) return;
    for (TSyncThread* thread : *SyncThrList) {
        if (thread->FList != List) continue;
        thread->FCancelled = true;
        // A delivered result: its thread closes its connection and goes.
        if (thread->FFinished && !thread->FSelfFreeing) {
            thread->FSelfFreeing = true;
            thread->FReleased.notify_all();
        }
    }
}

bool RefreshResultOf(const void* List, TVexaItemList** Items, TAttachmentList** Attachments, QStringList** Deleted) {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    if (!SyncThrList) return false;
    for (auto it = SyncThrList->rbegin(); it != SyncThrList->rend(); ++it) {
        TSyncThread* thread = *it;
        if (thread->FList != List || !thread->FFinished || thread->FCancelled) continue;
        if (thread->FSelfFreeing) continue;
        if (Items) *Items = thread->FNewItems.get();
        if (Attachments) *Attachments = thread->FAttachments.get();
        *Deleted = thread->FDeleted.get();
        return true;
    }
    return false;
}

bool GetRefreshResult(TVexaItemList& List, TVexaItemList*& Items, QStringList*& Deleted) {
    return RefreshResultOf(&List, &Items, nullptr, &Deleted);
}

bool GetRefreshResult(TAttachmentList& List, TAttachmentList*& Items, QStringList*& Deleted) {
    return RefreshResultOf(&List, nullptr, &Items, &Deleted);
}

void StopRefreshThreads() {
    std::vector<TSyncThread*> done;
    std::vector<TSyncThread*> remaining;
    bool listed;
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        listed = SyncThrList != nullptr;
        for (TSyncThread* thread : listed ? std::vector<TSyncThread*>(SyncThrList->rbegin(), SyncThrList->rend())
                                          : std::vector<TSyncThread*>()) {
            thread->FCancelled = true;
            // Every held result is let go first, so the connections close
            // side by side while the threads are freed one by one.
            thread->FReleased.notify_all();
            if (thread->FFinished && !thread->FSelfFreeing)
                done.push_back(thread);
            else
                remaining.push_back(thread);
        }
    }
    SyncThrFree(done);
    if (!remaining.empty()) {
        // A grace period for the running bodies to see the cancel.
        QElapsedTimer clock;
        clock.start();
        for (TSyncThread* thread : remaining) thread->wait(QDeadlineTimer(std::max<qint64>(0, 1000 - clock.elapsed())));
        // Freed here whether they free themselves or not: a pending
        // self-freeing goes with the object.
        SyncThrFree(remaining);
    }
    // The threads freed above parked their connections: they go too.
    SyncThrCloseIdle();
    if (!listed) return;
    std::lock_guard<std::mutex> guard(SyncThrLock);
    delete SyncThrList;
    SyncThrList = nullptr;
}

bool RefreshThreadListExists() {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    return SyncThrList != nullptr;
}

void TSyncThrSnapshot::Load(TVexaItemList& List) {
    Clear();
    FItems.reserve(size_t(List.Count()));
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TVexaItem* item = List.Get(i);
        if (item->GetIsStored()) FItems.push_back(ItemInfoOf(*item));
    }
}

void TSyncThrSnapshot::Load(TAttachmentList& List) {
    Clear();
    FItems.reserve(size_t(List.Count()));
    for (qsizetype i = 0; i < List.Count(); ++i) FItems.push_back(ItemInfoOf(*List.Get(i)));
}

qsizetype TSyncThrSnapshot::IndexOfItem(qint64 ID) {
    if (FItems.empty()) return -1;
    if (!FIDsBuilt) {
        FIDs.clear();
        FIDs.reserve(FItems.size());
        for (size_t i = 0; i < FItems.size(); ++i) FIDs.emplace_back(FItems[i].idItem, qsizetype(i));
        // The first of equal ids in list order, as the item-info list answers.
        std::stable_sort(FIDs.begin(), FIDs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        FIDsBuilt = true;
    }
    const auto it = std::lower_bound(FIDs.begin(), FIDs.end(), ID,
                                     [](const auto& entry, qint64 id) { return entry.first < id; });
    return it != FIDs.end() && it->first == ID ? it->second : -1;
}

void TSyncThrSnapshot::Clear() {
    // Released, not only emptied: the blocks go with the clear.
    std::vector<TVexaItemInfo>().swap(FItems);
    std::vector<std::pair<qint64, qsizetype>>().swap(FIDs);
    FIDsBuilt = false;
}

namespace {

template <class TSnapshot>
void SyncThrCompare(TSnapshot& Snapshot, TVexaItemInfoList& Current, bool Reminders, QStringList& Deleted,
                    QStringList& Changed) {
    for (qsizetype i = 0; i < Snapshot.Count(); ++i) {
        const TVexaItemInfo* old = Snapshot.Get(i);
        if (Current.IndexOfItem(old->idItem) < 0) Deleted.append(QString::number(old->idItem));
    }
    for (qsizetype i = 0; i < Current.Count(); ++i) {
        const TVexaItemInfo* now = Current.Get(i);
        const qsizetype at = Snapshot.IndexOfItem(now->idItem);
        bool changed = at < 0;
        if (!changed) {
            const TVexaItemInfo* old = Snapshot.Get(at);
            // Only a later stamp is a change; an older one is not.
            changed = now->LastChanged.Value() > old->LastChanged.Value();
            // Any difference of the reminder counts, also an unordered one.
            if (!changed && Reminders) changed = !(now->ReminderTime.Value() == old->ReminderTime.Value());
        }
        if (changed) Changed.append(QString::number(now->idItem));
    }
}

} // namespace

void CompareItemInfos(TVexaItemInfoList& Snapshot, TVexaItemInfoList& Current, bool Reminders, QStringList& Deleted,
                      QStringList& Changed) {
    SyncThrCompare(Snapshot, Current, Reminders, Deleted, Changed);
}

void CompareItemInfos(TSyncThrSnapshot& Snapshot, TVexaItemInfoList& Current, bool Reminders, QStringList& Deleted,
                      QStringList& Changed) {
    SyncThrCompare(Snapshot, Current, Reminders, Deleted, Changed);
}

} // namespace ModuleRefresh
