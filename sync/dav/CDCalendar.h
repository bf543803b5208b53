#pragma once
// The CalDAV client of one account and one calendar collection: BaseURL
// names the collection; from it the client finds the account's principal,
// calendar home and collections, and creates, renames, recolours and
// deletes collections. It owns one DAV connection (each request on a fresh
// one), the collections it listed or made and the items of its collection.
// Used by the one thread that made it.

#include "core/utils/Colors.h"
#include "core/web/HTTPClient.h"
#include "sync/dav/CalDAVUtils.h"
#include "sync/dav/IdWebDAV.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TCDItem;
class TCDEvent;
class TCDTask;
class TXMLNode;
class TSyncEvent;
class TStoreThread;
template <class T> class THRefIndex;
namespace CalDAV {
class TMultigetThread;
struct TMultigetCall;
}

// One calendar collection of the account.
class TCDCollection {
public:
    const QString& Name() const { return FName; }
    bool SupportVTODO() const { return FSupportVTODO; }
    bool SupportVEVENT() const { return FSupportVEVENT; }
    const QString& URL() const { return FURL; }
    const QString& CTag() const { return FCTag; }
    TColor CalendarColor() const { return FCalendarColor; }

private:
    friend class TCDCalendar;
    QString FName;
    bool FSupportVTODO = false;
    bool FSupportVEVENT = false;
    QString FURL;
    QString FCTag;
    TColor FCalendarColor = clNone;
};

using TStoreProgressEvent = std::function<void(quint32 Current, quint32 Total, bool& Cancel)>;
using TStoreErrorEvent = std::function<void(TCDItem* Sender, const QString& ErrorMessage)>;

class TCDCalendar {
public:
    TCDCalendar();
    ~TCDCalendar();
    TCDCalendar(const TCDCalendar&) = delete;
    TCDCalendar& operator=(const TCDCalendar&) = delete;

    const QString& BaseURL() const { return FBaseURL; }
    void SetBaseURL(const QString& Value);
    QString UserName() const;
    void SetUserName(const QString& Value);
    // Held in memory only; never logged.
    void SetPassword(const QString& Value);

    const QString& ProxyServer() const { return FProxyServer; }
    quint16 ProxyPort() const { return FProxyPort; }
    TProxyType ProxyType() const { return FProxyType; }
    const QString& ProxyUsername() const { return FProxyUsername; }
    void SetProxyServer(const QString& Value);
    void SetProxyPort(quint16 Value);
    void SetProxyType(TProxyType Value);
    void SetProxyUsername(const QString& Value);
    void SetProxyPassword(const QString& Value);

    const TBundledTimeZone& DefaultTimeZone() const { return FDefaultTZ; }
    // None stores the "UTC" zone.
    void SetDefaultTimeZone(const TBundledTimeZone& Zone);
    bool TimeZoneAvailable(const QString& TZID) const { return !FindVTimeZone(TZID).isEmpty(); }
    QString GetVTimeZone(const TBundledTimeZone& Zone) const { return FindVTimeZone(Zone.ID()); }

    bool IsiCloud() const;
    // Basic credentials go with the first request (iCloud, the maker's cloud).
    bool BasicAuthentication() const { return FBasicAuthentication; }
    void StopAllThreads();

    // Discovery: each read makes requests.
    QString UserPrincipalURL();
    QString CalendarHomeSetURL();
    QString CalendarDisplayName();
    const std::vector<std::unique_ptr<TCDCollection>>& GetCalendars();
    const std::vector<std::unique_ptr<TCDCollection>>& Calendars() const { return FCalendars; }
    QString GetCalendarCTag();
    bool BaseURLIsCalendar();

    // Type 0: events and to-dos, 1: events only, 2: to-dos only. The new
    // collection is added to Calendars(); the caller gets its own copy,
    // which the next listing (that replaces the list) leaves valid.
    TCDCollection CreateCalendar(const QString& NewCalendarName, int NewCalendarType, TColor CalColor);
    void DeleteCalendar();
    void RenameCalendar(const QString& NewCalendarName) {
        SetCollectionDisplayName(FBaseURL, NewCalendarName);
    }
    void ChangeCalendarColor(TColor NewCalendarColor) { SetCollectionColor(FBaseURL, NewCalendarColor); }
    void SetCollectionDisplayName(const QString& URL, const QString& Name);
    void SetCollectionColor(const QString& URL, TColor Color);

    const QString& UsedExtension() const { return FUsedExtension; }
    void SetUsedExtension(const QString& Value) { FUsedExtension = Value; }
    const QString& SyncToken() const { return FSyncToken; }
    bool ChangesOnly() const { return FChangesOnly; }

    TOnLog OnLog;
    QString ProdId;
    bool NotZeroDepth = false;
    TStoreProgressEvent OnBatchStoreProgress;
    TStoreErrorEvent OnBatchStoreError;

    TIdWebDAV& HTTP() { return *FHTTP; }

    // Item lists; the lists own their items.
    TCDEvent* NewEvent();
    TCDTask* NewTask();
    TCDItem* NewItem();
    TCDEvent* GetEvent(int Index) const;
    TCDTask* GetTask(int Index) const;
    TCDItem* GetItem(int Index) const;
    int EventCount() const { return int(FEvents.size()); }
    int TaskCount() const { return int(FTasks.size()); }
    int ItemsCount() const { return int(FItems.size()); }
    void ClearEvents();
    void ClearTasks();
    void ClearItems();
    int IndexOfTask(const QString& ID) const;
    TCDItem* FindItemByHRef(const QString& HRef) const;
    TCDEvent* FindEventByHRef(const QString& HRef) const;
    TCDTask* FindTaskByHRef(const QString& HRef) const;
    // Removes and frees the item from the event, task and item lists.
    void RemoveItem(TCDItem* Item);

    // Sends every marked event or to-do (PUT, or DELETE when marked so), or
    // the DELETE of every marked placeholder, over at most MaxThreads
    // workers (at least 1); failures raise one line per item.
    void BatchStoreEvents(int MaxThreads);
    void BatchStoreTasks(int MaxThreads);
    void BatchDeleteItemsInAllItemsETags(int MaxThreads);
    void ResetEventsStoring();
    void ResetTasksStoring();
    void ResetItemsStoring();

    // Change detection: every resource as a placeholder (href, ETag, time),
    // or the changes since SyncToken by sync-collection (false: the server
    // refused; list everything then). Reported names the changed and
    // deleted resources of the last report, each also URL-decoded.
    void LoadAllItemsETags();
    bool LoadChangedItemsETags(const QString& SyncToken, bool Append);
    bool IsReported(const QString& ID) const;
    bool IsReportedFile(const QString& FileName) const;
    const QStringList& Reported() const { return FReported; }
    TCDItem* AddItemToLoad(const QString& FileName);

    // Loading by calendar-query, then a threaded multiget of what came
    // without data.
    void LoadEvents(TDateTime LastModified, quint16 MaxThreads, quint16 ItemsInThread);
    void LoadEvents(TDateTime StartTime, TDateTime EndTime, quint16 MaxThreads, quint16 ItemsInThread);
    void LoadTasks(TDateTime LastModified, quint16 MaxThreads, quint16 ItemsInThread);
    void LoadEventsETags();
    void LoadEventsETags(TDateTime StartTime, TDateTime EndTime);
    void LoadTasksETags();

    // Fetching the marked items: over at most MaxThreads workers of
    // ItemsInThread (1 to 1000) each, or on this thread, 1000 a request.
    void MultiGetEvents(quint16 MaxThreads, quint16 ItemsInThread);
    void MultiGetTasks(quint16 MaxThreads, quint16 ItemsInThread);
    void MultiGetFromAllItemsETags(quint16 MaxThreads, quint16 ItemsInThread);
    void MultiGetEvents();
    void MultiGetTasks();

    // One multistatus answer taken in (also by the multiget workers).
    void ParseReport(const QByteArray& Body, const QByteArray& Answer, bool IsEvent, TDateTime LastModified,
                     QString& State);
    // Until the workers of the multiget are done (all answered or ended).
    void WaitForMultigetThreads(CalDAV::TMultigetCall& Call);

private:
    friend class TStoreThread;
    friend class CalDAV::TMultigetThread;
    friend class TCDItem;
    // Every change of an item's href comes here: the lists look items up by it.
    void ItemHRefChanged(const TCDItem* Item, const QString& From);
    // A new event whose SetiCal follows at once (see TCDEvent::TReadsText).
    TCDEvent* NewEventToRead();
    enum class TFetchList { Events, Tasks, Items };
    void ThreadedMultiget(TFetchList List, int MaxThreads, int ItemsInThread);
    void CheckMultigetResult(const std::vector<TCDItem*>& Requested, bool AllItems);
    void SyncMultiget(bool Events);
    void RunReport(QByteArray Body, QString State, bool IsEvent, TDateTime LastModified, QByteArray Depth,
                   quint16 MaxThreads, quint16 ItemsInThread);
    void CalendarQuery(bool Events, TDateTime StartTime, TDateTime EndTime, TDateTime LastModified,
                       quint16 MaxThreads, quint16 ItemsInThread);
    void AddReported(const QString& HRef);
    TCDItem* FindUnloadedItemByPath(const QString& HRef) const;
    void NoteExtension(const QString& HRef);
    // Under the lock.
    void TerminateMultigetThreads();
    enum class TBatchList { Events, Tasks, Items };
    void BatchRun(TBatchList List, int MaxThreads);
    void LogTraffic(const QString& Text);
    void QueueStoreError(TCDItem* Item, const QString& Message);
    bool HoldsItem(const TCDItem* Item) const;
    // A request with the client's standing headers; a final answer outside
    // 2xx raises its status line unless AnyStatus.
    void Request(const QByteArray& Method, const QString& URL, const QByteArray& Body, THTTPHeaders Headers,
                 bool AnyStatus = false);
    void PropFind(const QString& URL, const QByteArray& Body, const QByteArray& Depth);
    QString PrincipalRequest();
    QString PrincipalAnswer(const QString& AnswerURL);
    // The URL that answered.
    QString FollowWellKnown(const QString& URL, const QByteArray& Body);
    void ApplyProxy();

    std::unique_ptr<TIdWebDAV> FHTTP;
    std::shared_ptr<TOnLog> FLogHook;
    QString FBaseURL;
    // Changed only together with their href indexes below.
    std::vector<std::unique_ptr<TCDEvent>> FEvents;
    std::vector<std::unique_ptr<TCDItem>> FItems;
    std::vector<std::unique_ptr<TCDTask>> FTasks;
    std::unique_ptr<THRefIndex<TCDItem>> FEventsByHRef, FItemsByHRef, FTasksByHRef;
    std::vector<std::unique_ptr<TCDCollection>> FCalendars;
    TBundledTimeZone FDefaultTZ;
    QString FUsedExtension;
    std::atomic<bool> FCancelMultiget{false};
    std::atomic<bool> FCancelStore{false};
    QString FProxyServer;
    quint16 FProxyPort = 0;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword;
    QString FProxyUsername;
    std::mutex FCriticalSection;
    std::vector<TStoreThread*> FStoreThreads;
    std::vector<CalDAV::TMultigetThread*> FMultigetThreads;
    // Told, under the lock, each time a worker left its list.
    std::condition_variable_any FWorkersEnded;
    // Expires with the client: queued store-error calls check it.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    QString FCalendarHomeSet;
    QString FSyncToken;
    bool FChangesOnly = false;
    QStringList FReported;
    bool FBasicAuthentication = false;
    // Headers that stay set for later requests (CreateCalendar's Accept).
    THTTPHeaders FStandingHeaders;
};
