#pragma once
// The PC end of the local-network link with the Android app: listens on one
// TCP port, serves one phone at a time, cuts the stream into XML command
// messages, hands each to the parse thread (the run's thread, or the
// user-interface thread without one), answers the control commands and keeps
// the phone-native records, the device data and the batch-store exchange.
// Created and owned by the Android sync run or by the sync wizard.

#include "core/platform/NotifyEvent.h"
#include "core/utils/DateTime.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class TASAnnounceThread;
class TAnSCalendar;
class TAnSContGroup;
class TAnSContact;
class TAnSEvent;
class TAnSRecord;
class TSynchrThread;
class TXMLDocument;

using TAnSOnLog = std::function<void(QObject* Sender, const QString& Text)>;
using TAnSOnItemsTransfered = std::function<void(qint32 Count, qint32 TotalCount, bool& Cancel)>;

// The computer's IPv4 addresses (running interfaces, no loopback), for the
// server's log and announcement and the options dialog.
void GetLocalIPList(QStringList& List);

// The thread message that tells the parse thread a received message waits.
inline constexpr int WM_ANDROID_DATA = 2024;

class TAndroidServer : public QObject, public TObject {
public:
    TAndroidServer();
    ~TAndroidServer() override;

    // Listens on Port (0: a free one, then kept in Port) and starts the
    // announcement; nothing while listening.
    // A port in use raises an error whose text contains "(10048)".
    virtual void Start(const QString& SyncDeviceUUID);
    void Stop();
    bool Active() const;
    bool ClientConnected() const;

    // Parses one message; true when the scan went through. A message that
    // fails to scan or to read changes no list, counter or device field.
    virtual bool ParseData(const QString& Data);
    // Parses the oldest received message (the target of the hand-off).
    void DoParseData();
    virtual void SendVersionInfo() = 0;
    void SendCommand(const QString& Text);
    void SyncDone();
    void ClientReconnect();
    void ClientDisconnect();
    const QStringList& GetIPList();
    void LogOut(const QString& Text);

    // The bare control command: five lines, CR LF between them.
    static QString ControlCommandText(int Type, int Id);
    // A document holding the bare command, to append children to.
    static std::unique_ptr<TXMLDocument> NewCommandDocument(int Type, int Id);

    // The phone-native records and their commands.
    TAnSContact* NewContact();
    TAnSContGroup* NewContGroup();
    TAnSCalendar* NewCalendar();
    TAnSEvent* NewEvent();
    qsizetype ContactsCount() const { return qsizetype(FContacts.size()); }
    TAnSContact* GetContact(qsizetype Index) const { return FContacts.at(size_t(Index)).get(); }
    qsizetype ContGroupsCount() const { return qsizetype(FContGroups.size()); }
    TAnSContGroup* GetContGroup(qsizetype Index) const { return FContGroups.at(size_t(Index)).get(); }
    qsizetype CalendarsCount() const { return qsizetype(FCalendars.size()); }
    TAnSCalendar* GetCalendar(qsizetype Index) const { return FCalendars.at(size_t(Index)).get(); }
    qsizetype EventsCount() const { return qsizetype(FEvents.size()); }
    TAnSEvent* GetEvent(qsizetype Index) const { return FEvents.at(size_t(Index)).get(); }
    TAnSCalendar* CalendarWithID(const QString& ID) const;
    TAnSContGroup* ContGroupWithID(qint32 ID) const;
    TAnSContGroup* DefaultContGroup() const;
    // Take a record out of its list and free it, with every pending
    // operation of it and every reference other records hold to it.
    void RemoveContact(TAnSContact* Contact);
    void RemoveContGroup(TAnSContGroup* Group);
    void RemoveCalendar(TAnSCalendar* Calendar);
    void RemoveEvent(TAnSEvent* Event);

    void GetContacts();
    void GetCalendars();
    void BatchStoreContacts(bool ClearErrors);
    void BatchStoreCalendars(bool ClearErrors);
    void ReadContactStatus(const QString& Text);
    void ReadCalendarStatus(const QString& Text);
    qsizetype PendingContactOperations() const { return qsizetype(FPendingContactOperations.size()); }
    qsizetype PendingCalendarsOperations() const { return qsizetype(FPendingCalendarsOperations.size()); }

    // Properties.
    quint16 Port() const { return FPort; }
    void SetPort(quint16 Value) { FPort = Value; }
    QString LogFilename() const { return FLogFileName; }
    void SetLogFilename(const QString& Value) { FLogFileName = Value; }
    bool FullLog() const { return FFullLog; }
    void SetFullLog(bool Value) { FFullLog = Value; }
    // The run's thread whose loop parses the messages; null: the
    // user-interface thread parses them.
    TSynchrThread* ParseThreadID() const { return FParseThreadID; }
    void SetParseThreadID(TSynchrThread* Value) { FParseThreadID = Value; }
    bool StoringBlocked() const { return FStoringBlocked; }
    void SetStoringBlocked(bool Value) { FStoringBlocked = Value; }
    qint32 DeviceVersion() const;
    QString DeviceManufacturer() const;
    QString DeviceModel() const;
    QString DeviceUUID() const;
    qint32 ClientID() const;
    qint32 DeviceSyncVersion() const;
    bool NewContactsType() const;
    TDateTime TimeDiff() const;
    qint32 TotalContactsCount() const { return FTotalContactsCount; }
    qint32 TotalEventsCount() const { return FTotalEventsCount; }
    qint32 TransferedContactsCount() const { return FTransferedContactsCount; }
    qint32 TransferedEventsCount() const { return FTransferedEventsCount; }
    qint64 OpNumCounter() const { return FOpNumCounter; }
    // The text being parsed.
    const QString& RecText() const { return FRecText; }
    // True once the phone sent device information with the expected identifier.
    bool ClientIdentified() const { return FIdentified; }

    // The events.
    TAnSOnLog OnLog;
    TNotifyEvent OnContactsReceived, OnCalendarsReceived;
    TNotifyEvent OnClientConnect, OnClientDisconnect; // on the network thread
    TNotifyEvent OnContactStatusesReceived, OnCalendarsStatusesReceived;
    TNotifyEvent OnClientDeactivated, OnClientActivated;
    TNotifyEvent OnInfoReceived;
    TAnSOnItemsTransfered OnEventsSentCount, OnContactsSentCount, OnEventsReceivedCount, OnContactsReceivedCount;
    // The message pump of a batch-store wait; unset, the thread's own events
    // are processed (with a wake-up every 100 ms).
    std::function<void()> ProcessMessages;

    // Seams for the tests and the options: where the addresses come from
    // (default: the running interfaces) and where the announcement goes.
    void SetIPListSource(std::function<QStringList()> Source) { FIPListSource = std::move(Source); }
    void SetAnnounceTarget(const QString& Group, quint16 DestPort, const QString& ComputerName = QString());
    // How long a connection may stay unidentified, and after "disconnect".
    void SetConnectionLimits(int IdentifyMs, int DisconnectGraceMs);
    // The longest message accepted (CommandMessageCap unless set).
    void SetMessageCap(qsizetype Bytes) { FMessageCap = Bytes; }

protected:
    // The device identifier Start was given (empty: any phone).
    const QString& SyncDeviceUUID() const { return FSyncDeviceUUID; }
    // Type and id of a message (255 and -1 when missing, 0 when not a
    // number); a text that does not scan raises EXMLException.
    static void ScanEnvelope(const QString& Text, int& Type, int& Id);
    // Identifiers still to be requested in paged gets.
    QStringList FReqItemsList;
    // A message as the full log shows it; kinds with secrets in their
    // messages blank them here.
    virtual QString FullLogText(const QString& Text) const { return Text; }
    // The next number of any batch's operation.
    qint64 NextOpNum() { return ++FOpNumCounter; }
    // Runs the message pump until no batch waits for statuses.
    void WaitWhileStoring();
    // The outermost batch of one kind (a tag of the caller's choosing) waits
    // for its statuses; only that kind's last status releases it, so a stray
    // status of another kind cannot end the wait early.
    void WaitForStatuses(int Owner);
    void StatusesAnswered(int Owner);
    static constexpr int StoringContacts = 100, StoringCalendars = 101;
    // Raises a transfer event; true when its handler asked to stop.
    bool TransferCancelled(const TAnSOnItemsTransfered& Handler, qint32 Count, qint32 Total);

private:
    class TNetwork;
    friend class TNetwork;
    friend class TAnSContact;
    friend class TAnSContGroup;
    friend class TAnSCalendar;
    friend class TAnSEvent;
    struct TDeviceData {
        qint32 Version = 0;
        QString Manufacturer, Model, UUID;
        qint32 ClientID = 0;
        qint32 SyncVersion = 0;
        bool NewContactsType = false;
        TDateTime TimeDiff;
    };

    // On the network thread.
    void ServerConnect(const QString& PeerIP);
    void ServerDisconnect(const QString& PeerIP);
    void RaiseOnNetworkThread(const TNotifyEvent& Event);
    void MessageReceived(const QString& Text);
    void DropPending(std::map<qint64, TAnSRecord*>& Pending, TAnSRecord* Record);
    void LeaveUnconfirmed(std::map<qint64, TAnSRecord*>& Pending, qint64 OpNum, TAnSRecord* Record);
    void CloseConnection(const QString& Why);
    TDeviceData Device() const;
    // What a message read whole leads to: the lists handed on, the batch
    // stored, the next page or the cancel asked for, the device taken.
    void AnswerMessage(int Type, int ID, bool More, bool Cancelled, const TDeviceData& Device);

    std::vector<std::unique_ptr<TAnSContact>> FContacts;
    QSet<qint32> FAddedContactIDs;
    std::vector<std::unique_ptr<TAnSContGroup>> FContGroups;
    std::vector<std::unique_ptr<TAnSEvent>> FEvents;
    std::vector<std::unique_ptr<TAnSCalendar>> FCalendars;
    quint16 FPort = 0;
    QString FLogFileName;
    std::map<qint64, TAnSRecord*> FPendingContactOperations;
    std::map<qint64, TAnSRecord*> FPendingCalendarsOperations;
    // Records confirmed once without identifier in the current store.
    QSet<TAnSRecord*> FResentWithoutID;
    QStringList FIPList;
    mutable std::mutex FDeviceLock;
    TDeviceData FDevice;
    qint32 FTransferedContactsCount = 0;
    qint32 FTransferedEventsCount = 0;
    std::unique_ptr<TASAnnounceThread> FAnnounceThread;
    qint32 FTotalContactsCount = 0;
    qint32 FTotalEventsCount = 0;
    TSynchrThread* FParseThreadID = nullptr;
    std::atomic<bool> FStoringBlocked{false};
    // Who set FStoringBlocked through WaitForStatuses; -1: none.
    int FStoringOwner = -1;
    qint64 FOpNumCounter = 0;
    QString FRecText;
    bool FFullLog = false;

    QString FSyncDeviceUUID;
    std::atomic<bool> FIdentified{false};
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FListening{false};
    std::atomic<bool> FStopping{false};
    std::shared_ptr<std::atomic<bool>> FAlive;
    std::unique_ptr<TNetwork> FNet;
    std::unique_ptr<QThread> FNetThread;
    std::mutex FQueueLock;
    std::deque<QString> FQueue;
    std::function<QStringList()> FIPListSource;
    QString FAnnounceGroup;
    quint16 FAnnounceDestPort;
    QString FAnnounceComputerName;
    std::atomic<int> FIdentifyMs{60000};
    std::atomic<int> FDisconnectGraceMs{5000};
    qsizetype FMessageCap = qsizetype(256) * 1024 * 1024;
    std::mutex FLogLock;
};
