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
#include <algorithm>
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
    // A thread with nothing to deliver frees itself once its body is over.
    connect(this, &QThread::finished, this, [this] {
        bool selfFreeing;
        {
            std::lock_guard<std::mutex> guard(SyncThrLock);
            selfFreeing = FSelfFreeing;
        }
        if (selfFreeing) deleteLater();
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
    FDB.reset();
    ++SyncThrClosed;
    if (SyncThrOnUIThread()) ++SyncThrClosedOnUI;
}

void TSyncThread::Execute() {
    const int kind = FItemType;
    // Any other kind ends at once without a result.
    if (!SyncThrKindHandled(kind)) return;
    if (!FSourceDB) throw EVexaError(QStringLiteral("The refresh has no database connection to copy."));
    FDB = CloneDB(*FSourceDB);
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
        SyncThrReadAhead(*FNewItems, kind);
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
    if (Cancelled()) return;
    if (!changed.isEmpty()) {
        const QString ids = changed.join(u',');
        if (kind == RefreshAttachmentsKind)
            FAttachments->Load(ids);
        else if (kind == itTask)
            static_cast<TBaseTaskList&>(*FNewItems).Load(ids, SyncThrEventKinds);
        else
            FNewItems->Load(ids);
        if (!Cancelled()) SyncThrReadAhead(*FNewItems, kind);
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
    {
        std::lock_guard<std::mutex> guard(SyncThrLock);
        if (!SyncThrList) return;
        for (auto it = SyncThrList->rbegin(); it != SyncThrList->rend(); ++it) {
            TSyncThread* thread = *it;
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
    std::lock_guard<std::mutex> guard(SyncThrLock);
    delete SyncThrList;
    SyncThrList = nullptr;
}

bool RefreshThreadListExists() {
    std::lock_guard<std::mutex> guard(SyncThrLock);
    return SyncThrList != nullptr;
}

void CompareItemInfos(TVexaItemInfoList& Snapshot, TVexaItemInfoList& Current, bool Reminders, QStringList& Deleted,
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

} // namespace ModuleRefresh
