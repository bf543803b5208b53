#pragma once
// One run of an ownCloud/Nextcloud (type 24) or Vexa Cloud (type 25)
// profile: the coordinator finds the profile's WebDAV folder, tests the
// server, starts one worker per kind of item, waits for them in a fixed
// order, keeps the calendar CTags and sync tokens in the profile and
// reports progress and the first error. It owns what the workers share: the
// run-wide cancel event, the stored event of each kind, the list of running
// workers, the run log and the older-password protocol of the encrypted
// tables. The list of sync runs owns the coordinator.

#include "sync/framework/SynchrThread.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDB;
class TLog;
class TSyncEvent;
class TThreadParam;
class TThreadParamList;
class TStringList;
class TWebDAV;
class THTTPConnectionPool;
class TCDCalendar;
class TBaseOwnCloudThread;
class TOwnCloudSyncThread;

// Progress of one batch operation of a worker.
struct TProgressInfo {
    const void* Item = nullptr; // the reporting object; null once closed
    qint32 Current = 0;
    qint32 Total = 0;
};

// The first-level workers of a run, in the coordinator's order of creation.
enum TCloudWorkerKind {
    cwTemplates,
    cwCategories,
    cwCalendars,
    cwTasks,
    cwToDos,
    cwNoteIcons,
    cwNotes,
    cwContacts,
    cwPasswords,
    cwWorkerKindCount
};

// Makes (and starts) the worker of a kind; StoredEvent is the event the
// worker signals once its items and pairings are stored (null for the
// kinds the coordinator waits on otherwise). Each worker's folder fills its
// entry at start-up; a run that needs an empty entry fails naming the kind.
using TCloudWorkerFactory =
    std::function<std::unique_ptr<TBaseOwnCloudThread>(TOwnCloudSyncThread& Manager, TSyncEvent* StoredEvent)>;

namespace TCloudWorkers {
void Register(TCloudWorkerKind Kind, TCloudWorkerFactory Factory);
TCloudWorkerFactory Factory(TCloudWorkerKind Kind);
QString KindName(TCloudWorkerKind Kind);
void ClearForTesting();
} // namespace TCloudWorkers

// What the coordinator reads of the calendar collections worker for the
// CTag and sync-token bookkeeping at the end of a run; that worker
// implements it.
class ICloudCalendarWorker {
public:
    virtual ~ICloudCalendarWorker() = default;
    // The account client (FVexaCalendar) and the collection clients (FCDCalendars).
    virtual TCDCalendar* VexaCalendar() = 0;
    virtual TCDCalendar* FindCalendarClient(const QString& URL) = 0;
    // name=value lists keyed by collection URL.
    virtual TStringList& TaskCTags() = 0;
    virtual TStringList& ToDoCTags() = 0;
    virtual TStringList& TaskTokens() = 0;
    virtual TStringList& ToDoTokens() = 0;
};

class TOwnCloudSyncThread : public TSynchrThread {
public:
    // The one-character answers of the older-password protocol.
    static const QString EmptyAnswerMarker; // the user typed nothing
    static const QString GivenUpMarker;     // the user gave up the older password

    TOwnCloudSyncThread(qint32 idThread, TDB& DB, int SyncType, bool Scheduled = true);
    ~TOwnCloudSyncThread() override;

    TStatusPtr GetStatus() override;
    void Terminate() override;

    void LogText(const QString& Text);
    // Every client of the run: the run's log as its data log (its lines
    // are only made while the log takes lines: a folder listing is
    // megabytes of text), and the run's connections, kept open between
    // requests and taken in turn by the clients of all its workers.
    void AttachRun(TWebDAV& Client);
    void UpdateProgress(const void* Sender, qint32 Current, qint32 Total);
    // The OnWrongEncryptionPassword handler of the workers' table clients.
    void WrongEncryptionPassword(TWebDAV* Sender, bool& Cancel);
    // The login prompt on the user-interface thread; false when cancelled.
    bool AskAccountLogin();

    // The workers' view of the run.
    TThreadParam* Profile() const { return FThreadParam; }
    TDB* RunDB() const { return FDB.get(); }
    const QString& WDBaseURL() const { return FWDBaseURL; }
    TLog* Log() const { return FLog.get(); }
    TSyncEvent& SyncCancelEvent() const { return *FSyncCancelEvent; }
    TSyncEvent& CategStoredEvent() const { return *FCategStoredEvent; }
    TSyncEvent& TasksStoredEvent() const { return *FTasksStoredEvent; }
    TSyncEvent& ToDosStoredEvent() const { return *FToDosStoredEvent; }
    TSyncEvent& NoteIconsStoredEvent() const { return *FNoteIconsStoredEvent; }
    TSyncEvent& NotesStoredEvent() const { return *FNotesStoredEvent; }
    TSyncEvent& ContStoredEvent() const { return *FContStoredEvent; }
    TSyncEvent& PassStoredEvent() const { return *FPassStoredEvent; }
    TBaseOwnCloudThread* Worker(TCloudWorkerKind Kind) const;
    QString OldEncrPass() const;
    bool CancelOldEncrPass() const;
    // The status text the progress sums write.
    QString ProgressText() const;
    void RegisterThread(TBaseOwnCloudThread* Worker);
    void UnregisterThread(TBaseOwnCloudThread* Worker);

    std::atomic<bool> FToDosNeedSync{false};
    std::atomic<bool> FTasksNeedSync{false};
    std::atomic<bool> FContactsNeedSync{false};

    // The older-password dialogs; tests and the widget layer may replace
    // them (run on the user-interface thread through CallInUserInterface).
    std::function<bool(QString& Password)> AskOldEncryptionPassword;
    std::function<bool()> ConfirmWrongEncryptionPassword;

protected:
    void DoSync() override;
    void HandleException() override;

private:
    void ExecuteSync();
    // False: the run ends without error (no login).
    bool TestConnectionOK();
    void CreateWorkers();
    void StartWorker(TCloudWorkerKind Kind, TSyncEvent* StoredEvent);
    // True when the worker's done event came before the cancel event.
    bool WaitWorker(TCloudWorkerKind Kind);
    void CalendarBookkeeping();
    // Every started worker has ended its body (cancelled or not).
    void WaitWorkersDone();
    void FreeWorkers();
    bool CallUI(const std::function<void()>& Work);

    std::unique_ptr<TLog> FLog;
    // The run's kept connections (AttachRun); from its start to its end.
    std::shared_ptr<THTTPConnectionPool> FConnections;
    mutable std::mutex FThreadsLock;
    std::vector<TBaseOwnCloudThread*> FThreads;
    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TThreadParamList> FProfiles;
    TThreadParam* FThreadParam = nullptr;
    QString FWDBaseURL;
    std::unique_ptr<TSyncEvent> FSyncCancelEvent;
    std::unique_ptr<TSyncEvent> FCategStoredEvent, FTasksStoredEvent, FToDosStoredEvent, FNoteIconsStoredEvent,
        FNotesStoredEvent, FContStoredEvent, FPassStoredEvent;
    // FCategSyncThread ... FPassSyncThread, by TCloudWorkerKind.
    std::unique_ptr<TBaseOwnCloudThread> FWorkers[cwWorkerKindCount];
    QString FOldEncrPass;
    bool FCancelOldEncrPass = false;
    mutable std::mutex FInpOldEncrPassLock;
    mutable std::mutex FProgressLock;
    std::vector<TProgressInfo> FProgressInfoList;
    QString FProgressText;
    // The passwords of the run (profile, proxy, an older encryption
    // password), masked in the run log and the error text.
    void KeepSecrets(const QStringList& Secrets);
    mutable std::mutex FSecretsLock;
    QStringList FRunSecrets;
};

// The login check of the cloud login dialog: a PROPFIND of the maker's
// cloud root with the given login. The dialog polls Connected and
// ConnectError and owns the thread. A server error (5xx) is no sign-in:
// ServerError says so, beside Connected.
class TCheckVexaCloudConnectThread : public QThread {
public:
    // TimeoutMs bounds the connect and every wait for answer bytes, so the
    // check ends on a server that never answers.
    TCheckVexaCloudConnectThread(const QString& UserName, const QString& Password, int TimeoutMs = 20000);
    ~TCheckVexaCloudConnectThread() override;

    // Any thread: aborts the running request at once (the dialog's cancel).
    void Stop();

    std::atomic<bool> Connected{false};
    std::atomic<bool> ConnectError{false};
    std::atomic<bool> ServerError{false};

protected:
    void run() override;

private:
    QString FUserName;
    QString FPassword;
    int FTimeoutMs;
    std::mutex FClientLock;
    TWebDAV* FClient = nullptr;
    bool FStopped = false;
};

// Proxy settings of the program on a WebDAV client.
void ApplyProgramProxy(TWebDAV& Client);

// Registers types 24 and 25 with the sync framework; app/ calls it at start-up.
void RegisterCloudSync();
