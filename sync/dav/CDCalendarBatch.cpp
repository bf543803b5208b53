// The write side of the CalDAV client: each marked item sent by a store
// worker of its own, at most MaxThreads at once, with one error report.
#include "core/platform/SyncEvent.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/web/InetUtils.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/DAVWorkers.h"
#include "sync/dav/CDEvent.h"
#include "sync/dav/CDItem.h"
#include "core/formats/HRefIndex.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <exception>
#include <thread>
#include <unordered_set>

// Uploads or deletes one item on a thread of its own; the thread frees the
// worker as its last act.
class TStoreThread {
public:
    // Called with the calendar's lock held.
    TStoreThread(TCDCalendar* Calendar, TCDItem* Item, TSyncEvent* WaitEvent)
        : FItem(Item), FHTTP(std::make_unique<TIdWebDAV>(TIdWebDAV::TRole::Thread)), FWaitEvent(WaitEvent),
          FCalendar(Calendar), FBaseURL(Calendar->FBaseURL) {
        THTTPClient& http = FHTTP->HTTP();
        const THTTPClient& main = Calendar->FHTTP->HTTP();
        http.TLSHandler = true;
        http.KeepCookies = true;
        http.HandleRedirects = true;
        http.MaxRedirects = 10;
        http.ConnectTimeoutMs = 600000;
        http.ReadTimeoutMs = 600000;
        http.UserAgent = main.UserAgent;
        http.Username = main.Username;
        http.Password = main.Password;
        http.SocketBufferSize = 51200;
        FHTTP->LogHook = Calendar->FLogHook;
        FHTTP->LogWanted = Calendar->FHTTP->LogWanted;
        SetupHTTPClient(http, int(Calendar->FProxyType), Calendar->FProxyServer, Calendar->FProxyPort,
                        Calendar->FProxyUsername, Calendar->FProxyPassword);
        Calendar->FStoreThreads.push_back(this);
        FItem->StoreThread = this;
        try {
            StartDAVWorker([this] {
                Execute();
                delete this;
            });
        } catch (...) {
            Calendar->FStoreThreads.pop_back();
            FItem->StoreThread = nullptr;
            throw;
        }
    }
    void Terminate() { FHTTP->Cancel(); }

private:
    void Send(const QByteArray& Method, const QString& URL, const QByteArray& Body, const THTTPHeaders& Headers) {
        FHTTP->DoRequest(Method, URL, Body, nullptr, {}, Headers);
        const int status = FHTTP->HTTP().Status();
        if (status / 100 != 2) {
            QString line = QString::fromLatin1(FHTTP->HTTP().StatusLine()).trimmed();
            if (line.isEmpty()) line = QStringLiteral("HTTP/1.1 %1").arg(status);
            throw EWebDAVError(line, status);
        }
    }
    void Execute() {
        QString result = QStringLiteral("OK");
        try {
            if (FItem->ToDelete) {
                if (!FItem->HRef().isEmpty())
                    Send("DELETE", FBaseURL + ExtractHRefFileName(FItem->HRef()), {}, FItem->WriteConditions());
            } else if (FItem->ToStore) {
                // The clock in UTC straight away: no local-zone round trip.
                const QDateTime now = QDateTime::currentDateTimeUtc();
                const TDateTime stamp = TDateTime::Encode(now.date().year(), now.date().month(), now.date().day(),
                                                          now.time().hour(), now.time().minute(), now.time().second());
                FItem->SetProperty(QStringLiteral("DTSTAMP"), CalDAV::FormatCalDAVDateTime(stamp) + u'Z');
                FItem->RemoveProperty(QStringLiteral("LAST-MODIFIED"));
                FItem->SetSequence(FItem->Sequence() + 1);
                const QString url = FBaseURL + ExtractHRefFileName(FItem->HRef());
                const QByteArray body = FItem->GetiCal().toUtf8();
                THTTPHeaders headers{{"Content-Type", "text/calendar; charset=UTF-8"}};
                // A new item must not replace a resource of the same name.
                headers.append(FItem->WriteConditions());
                Send("PUT", url, body, headers);
                // The lists' href indexes change with it: under the lock.
                std::lock_guard lock(FCalendar->FCriticalSection);
                FItem->SetHRef(url);
                FItem->Stored = true;
                FItem->TakeETag(FHTTP->HTTP().ResponseHeader("ETag"));
            }
        } catch (const EVexaError& e) {
            result = FItem->ETag + QStringLiteral("\r\n") + e.Message();
        } catch (const std::exception& e) {
            result = FItem->ETag + QStringLiteral("\r\n") + QString::fromUtf8(e.what());
        } catch (...) {
            result = FItem->ETag + QStringLiteral("\r\nUnknown error");
        }
        if (result != QStringLiteral("OK")) FCalendar->QueueStoreError(FItem, result);
        std::lock_guard lock(FCalendar->FCriticalSection);
        FItem->StoreError = result;
        auto& list = FCalendar->FStoreThreads;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FItem->StoreThread = nullptr;
        FWaitEvent->Set();
        FCalendar->FWorkersEnded.notify_all();
    }

    TCDItem* FItem;
    std::unique_ptr<TIdWebDAV> FHTTP;
    TSyncEvent* FWaitEvent;
    TCDCalendar* FCalendar;
    QString FBaseURL;
};

void TCDCalendar::LogTraffic(const QString& Text) {
    if (OnLog) OnLog(Text);
}

bool TCDCalendar::HoldsItem(const TCDItem* Item) const {
    const auto holds = [Item](const auto& List) {
        return std::any_of(List.begin(), List.end(), [Item](const auto& p) { return p.get() == Item; });
    };
    return holds(FEvents) || holds(FTasks) || holds(FItems);
}

void TCDCalendar::QueueStoreError(TCDItem* Item, const QString& Message) {
    if (!OnBatchStoreError) return;
    TCDCalendar* calendar = this;
    QueueDAVReport(
        FAlive, &FCriticalSection, [calendar, Item] { return calendar->HoldsItem(Item); },
        [calendar, Item, Message] {
            if (calendar->OnBatchStoreError) calendar->OnBatchStoreError(Item, Message);
        });
}

void TCDCalendar::StopAllThreads() {
    FCancelMultiget = true;
    FCancelStore = true;
    FHTTP->Cancel();
    FHTTP->HTTP().ResetCancel();
    std::lock_guard lock(FCriticalSection);
    TerminateMultigetThreads();
    for (auto it = FStoreThreads.rbegin(); it != FStoreThreads.rend(); ++it) (*it)->Terminate();
}

void TCDCalendar::BatchRun(TBatchList List, int MaxThreads) {
    const int maxThreads = std::max(1, MaxThreads);
    const auto marked = [List](const TCDItem* Item) {
        return List == TBatchList::Items ? Item->ToDelete : (Item->ToStore || Item->ToDelete);
    };
    FCancelStore = false;
    TSyncEvent event;
    int busy = 0;
    std::exception_ptr failure;
    // The passes visit the items marked when the batch began, in list
    // order, so the unmarked rest of a large list costs nothing per pass.
    std::vector<TCDItem*> batch;
    {
        std::lock_guard lock(FCriticalSection);
        const auto collect = [&](const auto& Items) {
            for (const auto& p : Items)
                if (marked(p.get())) batch.push_back(p.get());
        };
        switch (List) {
        case TBatchList::Events:
            collect(FEvents);
            break;
        case TBatchList::Tasks:
            collect(FTasks);
            break;
        case TBatchList::Items:
            collect(FItems);
            break;
        }
    }
    // The progress handler is called for events and tasks only.
    const auto reports = [&] { return List != TBatchList::Items && bool(OnBatchStoreProgress); };
    size_t nextToStart = 0;
    const auto drain = [&] {
        for (;;) {
            bool any = false;
            {
                std::lock_guard lock(FCriticalSection);
                for (const TCDItem* item : batch) any = any || item->StoreThread;
            }
            if (!any) break;
            event.Wait(100);
        }
    };
    try {
        int running;
        do {
            event.Reset();
            running = 0;
            quint32 total = 0, done = 0;
            {
                std::lock_guard lock(FCriticalSection);
                if (!reports()) {
                    // With no progress to report nothing changes the marks
                    // while the batch runs: the items before the cursor are
                    // started or were finished before, so a pass looks only
                    // at the next ones, and the workers alive are the listed ones.
                    busy = int(FStoreThreads.size());
                    for (; nextToStart < batch.size() && busy < maxThreads && !FCancelStore; ++nextToStart) {
                        TCDItem* item = batch[nextToStart];
                        if (item->StoreThread || !marked(item) || !item->StoreError.isEmpty()) continue;
                        ++busy;
                        new TStoreThread(this, item, &event);
                    }
                    running = busy;
                } else {
                    // The workers alive now, counted afresh: a signal taken
                    // early must not make room for one more.
                    busy = 0;
                    for (const TCDItem* item : batch) busy += item->StoreThread ? 1 : 0;
                    for (TCDItem* item : batch) {
                        if (item->StoreThread) {
                            ++running;
                            if (marked(item)) {
                                ++total;
                                if (!item->StoreError.isEmpty()) ++done;
                            }
                        } else if (marked(item)) {
                            ++total;
                            if (!item->StoreError.isEmpty()) {
                                ++done;
                            } else if (busy < maxThreads && !FCancelStore) {
                                ++running;
                                ++busy;
                                new TStoreThread(this, item, &event);
                            }
                        }
                    }
                }
            }
            busy = running;
            if (reports()) {
                bool cancel = FCancelStore;
                OnBatchStoreProgress(done, total, cancel);
                if (cancel) FCancelStore = true;
            }
            if (running > 0) {
                event.Wait();
                --busy;
            }
        } while (running > 0 && !FCancelStore);
    } catch (...) {
        // Settled and reported below all the same.
        failure = std::current_exception();
    }
    drain();
    std::lock_guard lock(FCriticalSection);
    const QString prefix = List == TBatchList::Events  ? QStringLiteral("Event [")
                           : List == TBatchList::Tasks ? QStringLiteral("Task [")
                                                       : QStringLiteral("Item [");
    QString errors;
    // From the last item, as the report lists them; the deleted ones leave
    // the list in one pass afterwards.
    const auto settle = [&](auto& Items, THRefIndex<TCDItem>& Index) {
        std::unordered_set<const TCDItem*> deleted;
        for (qsizetype i = qsizetype(Items.size()) - 1; i >= 0; --i) {
            TCDItem* item = Items[size_t(i)].get();
            if (item->StoreError == QStringLiteral("OK")) {
                item->StoreError.clear();
                item->ToStore = false;
                if (item->ToDelete) deleted.insert(item);
            } else if (!item->StoreError.isEmpty()) {
                if (!errors.isEmpty()) errors += QStringLiteral("\r\n");
                errors += prefix + item->Title() + QStringLiteral("]: ") + item->StoreError;
            }
        }
        if (deleted.empty()) return;
        std::erase_if(Items, [&](const auto& p) {
            if (!deleted.count(p.get())) return false;
            Index.Remove(p.get(), p->HRef());
            return true;
        });
    };
    switch (List) {
    case TBatchList::Events:
        settle(FEvents, *FEventsByHRef);
        break;
    case TBatchList::Tasks:
        settle(FTasks, *FTasksByHRef);
        break;
    case TBatchList::Items:
        settle(FItems, *FItemsByHRef);
        break;
    }
    if (!errors.isEmpty()) throw EVexaError(errors);
    if (failure) std::rethrow_exception(failure);
}

void TCDCalendar::BatchStoreEvents(int MaxThreads) {
    BatchRun(TBatchList::Events, MaxThreads);
}

void TCDCalendar::BatchStoreTasks(int MaxThreads) {
    BatchRun(TBatchList::Tasks, MaxThreads);
}

void TCDCalendar::BatchDeleteItemsInAllItemsETags(int MaxThreads) {
    BatchRun(TBatchList::Items, MaxThreads);
}

void TCDCalendar::ResetEventsStoring() {
    for (auto it = FEvents.rbegin(); it != FEvents.rend(); ++it) (*it)->ResetStoring();
}

void TCDCalendar::ResetTasksStoring() {
    for (auto it = FTasks.rbegin(); it != FTasks.rend(); ++it) (*it)->ResetStoring();
}

void TCDCalendar::ResetItemsStoring() {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) (*it)->ResetStoring();
}
