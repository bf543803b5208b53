#pragma once
// The iPhone sync run: a profile of type 20 keeps a TiPhoneServerExt
// listening on the run's thread, and every time the paired phone connects it
// runs one pass (contacts, events, to-dos, passwords, as the profile asks).
// TiPhoneSync owns the server and the log; the reconciliation of each kind
// plugs in through TiPhoneReconciliation.

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"

#include <QHash>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TThreadParam;
class TSynchrThread;
class TThreadLog;
class TVexaItemList;
class TiPhoneServerExt;
class TiPhoneSync;
class QObject;
struct TSyncItems;

using TiPhoneNotSynced = std::vector<TSyncItems>;

// The reconciliation of each kind, filled by its unit at start-up. Each
// kind runs on the reconcile pass (the Run operations): it pairs, stores
// the items with the pairings of what came from the phone, sends the
// batch, gives the records the phone confirmed their pairings, asks the
// conflicts and applies the answers; false when cancelled. A kind may
// instead be given as AutoSync operations (a test's stand-in, which takes
// the Run operation's place): they leave rows for the run, a row that
// waits for the phone's identifier carrying the hash 1 and pointing at the
// record it created (PRecord), and the run sends the batch, finalises and
// stores them. A kind whose operations are missing ends the pass with an
// error that names it.
struct TiPhoneReconciliation {
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& ContSyncInfo)> RunContacts;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& ContSyncInfo)> RunContGroups;
    // CategSyncInfo or CalSyncInfo is null, as for AutoSyncTasks.
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& TaskSyncInfo, TSyncInfoList* CategSyncInfo, TSyncInfoList* CalSyncInfo)>
        RunEvents;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& ListSyncInfo)> RunToDoLists;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& ToDoSyncInfo, TSyncInfoList& ListSyncInfo)> RunToDos;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& CategSyncInfo)> RunCategories;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& SyncInfo)> RunCalendars;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& PassSyncInfo)> RunPassEntries;
    std::function<bool(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& PassSyncInfo)> RunPassGroups;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& ContSyncInfo, TiPhoneNotSynced& NotSynced)> AutoSyncContacts;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& ContSyncInfo, TiPhoneNotSynced& NotSynced)> SyncContacts;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& ContSyncInfo)> AutoSyncGroup;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& CategSyncInfo)> AutoSyncCategories;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& SyncInfo)> AutoSyncCalendars;
    // CategSyncInfo or CalSyncInfo is null: only one of them is used.
    std::function<void(TiPhoneSync& Run, TSyncInfoList& TaskSyncInfo, TSyncInfoList* CategSyncInfo, TSyncInfoList* CalSyncInfo,
                       TiPhoneNotSynced& NotSynced, TDateTime DateRangeFrom, TDateTime DateRangeTo)>
        AutoSyncTasks;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& TaskSyncInfo, TSyncInfoList* CategSyncInfo, TSyncInfoList* CalSyncInfo,
                       TiPhoneNotSynced& NotSynced)>
        SyncTasks;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& ListSyncInfo)> AutoSyncToDoList;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& ToDoSyncInfo, TSyncInfoList& ListSyncInfo, TiPhoneNotSynced& NotSynced)>
        AutoSyncToDos;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& ToDoSyncInfo, TSyncInfoList& ListSyncInfo, TiPhoneNotSynced& NotSynced)>
        SyncToDos;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& PassSyncInfo, TiPhoneNotSynced& NotSynced)> AutoSyncPassEntries;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& PassSyncInfo, TiPhoneNotSynced& NotSynced)> SyncPassEntries;
    std::function<void(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& PassSyncInfo)> AutoSyncPassGroup;
};
TiPhoneReconciliation& iPhoneReconciliation();

void iPhoneSyncEntry(TDB& DB, TThreadParam& ThreadParam, TSynchrThread& Thread);
// The adapter entry for type 20.
void RegisterIPhoneSync();

class TiPhoneSync {
public:
    static constexpr quint16 DefaultPort = 21113;
    static constexpr int DefaultDateRange = 9125;

    TiPhoneSync(TDB& DB, TThreadParam& ThreadParam, TSynchrThread& Thread);
    ~TiPhoneSync();
    TiPhoneSync(const TiPhoneSync&) = delete;
    TiPhoneSync& operator=(const TiPhoneSync&) = delete;

    TDB* FDB;
    TItemTypes FSyncItems = 0;
    qint32 FidDevice = 0;
    TSyncDirection FDirection = sd2Way;
    bool FDeleteItems = true;
    QString FMasterPass;
    std::unique_ptr<TiPhoneServerExt> FiPhoneServer;
    TThreadParam* FThreadParam;
    TSynchrThread* FThread;
    std::unique_ptr<TThreadLog> FLog;
    TDateTime FDateRangeFrom, FDateRangeTo;

    void LogOut(const QString& Text);
    // The user cancelled, the phone went away or the run is stopping.
    bool Cancelled() const;
    bool Disconnected() const { return FDisconnected; }

    void ConnectionStarted(QObject* Sender);
    void ConnectionEnded(QObject* Sender);
    void InfoReceived(QObject* Sender);
    void ContactsReceived(QObject* Sender);
    void CalendarsReceived(QObject* Sender);
    void TasksReceived(QObject* Sender);
    void PasswordsReceived(QObject* Sender);
    void WrongMasterPassword(QObject* Sender);
    void ItemsTransfered(qint32 Count, qint32 TotalCount, bool& Cancel);
    void ProcessServerMessages();
    void SyncError(TSynchrThread& Sender);
    // The conflict window for the kind in progress; true when confirmed.
    bool ConfirmConflicts(TiPhoneNotSynced& NotSynced);

private:
    class TStepScope;
    void ServerFailure(std::exception_ptr Error);
    void ReportError(const QString& Text);
    void StartStep(TItemType Kind);
    void NextStepAfter(TItemType Kind);
    void FinishPass();
    // At a cancel test after a store: with the phone gone, the rows of the
    // operations it confirmed are finalised and stored first.
    bool CancelTest(TSyncInfoList* Rows, int Kind);
    void FinaliseRows(TSyncInfoList& Rows, int Kind);
    void EndOfStep();
    void ShowWrongPassword();
    QString AskMasterPassword();
    QString ProfileParam(const QString& Key) const;
    [[noreturn]] void RaiseMissingKind(TItemType Kind);

    int FStepDepth = 0;
    bool FDisconnected = false;
    bool FPassDone = false;
};
