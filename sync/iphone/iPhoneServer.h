#pragma once
// The PC end of the iPhone link: a TCP server the app finds by DNS-SD, one
// phone at a time, XML "command" messages cut at their closing tag. It keeps
// what the phone sends in lists of phone-side records, sends requests and
// confirmed store batches back, and reports through its events. Everything
// runs on the thread that made it (the sync run's thread, or the user
// interface for the pairing wizard).

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class TCommandFramer;
class TBonjourRegistrar;
class TXMLNode;
class TiPSContact;
class TiPSContGroup;
class TiPSCalendar;
class TiPSEvent;

class TiPhoneServer : public QObject {
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TiPSOnLog = std::function<void(QObject* Sender, const QString& Text)>;
    using TiPSOnItemsTransfered = std::function<void(qint32 Count, qint32 TotalCount, bool& Cancel)>;
    using TThreadMethod = std::function<void()>;

    // A peer that has not identified itself is closed after this long, and
    // one told to disconnect that still holds on after the second.
    static constexpr int IdentifyTimeoutSecs = 60;
    static constexpr int DisconnectGraceSecs = 5;
    static constexpr int StaleBufferSecs = 60;
    static constexpr int BonjourRenewalMs = 120000;

    explicit TiPhoneServer(QObject* Parent = nullptr);
    ~TiPhoneServer() override;

    // One whole message; false when it could not be parsed.
    virtual bool ParseData(const QString& Text);
    virtual void Start();
    void Stop();
    bool Active() const;
    bool ClientConnected() const;
    void ClientDisconnect();
    void ClientReconnect();
    void SyncDone();
    const QStringList& GetIPList();
    void LogOut(const QString& Text);
    // Whether LogOut writes anywhere (a handler or a log file is set).
    bool Logging() const;

    qsizetype ContactsCount() const { return qsizetype(FContacts.size()); }
    TiPSContact* GetContact(qsizetype Index) const;
    TiPSContact* NewContact();
    qsizetype ContGroupsCount() const { return qsizetype(FContGroups.size()); }
    TiPSContGroup* GetContGroup(qsizetype Index) const;
    TiPSContGroup* NewContGroup();
    qsizetype EventsCount() const { return qsizetype(FEvents.size()); }
    TiPSEvent* GetEvent(qsizetype Index) const;
    TiPSEvent* NewEvent();
    qsizetype CalendarsCount() const { return qsizetype(FCalendars.size()); }
    TiPSCalendar* GetCalendar(qsizetype Index) const;
    TiPSCalendar* NewCalendar();
    TiPSContGroup* ContGroupWithID(qint32 Number) const;
    TiPSCalendar* CalendarWithID(const QString& Text) const;

    void GetContacts();
    void GetCalendars(TDateTime StartDate, TDateTime EndDate, bool ShowRecurrences);
    void BatchStoreContacts(bool ClearErrors);
    void BatchStoreCalendars(bool ClearErrors);

    // Frees a record and every pending operation that points at it; a
    // group leaves every contact's membership, a calendar every event.
    void RemoveContact(TiPSContact* Contact);
    void RemoveContGroup(TiPSContGroup* Group);
    void RemoveEvent(TiPSEvent* Event);
    void RemoveCalendar(TiPSCalendar* Calendar);
    qsizetype PendingContactOperationsCount() const;
    qsizetype PendingCalendarsOperationsCount() const;
    qint64 OpNumCounter() const { return FOpNumCounter; }
    // Bytes of a message not yet complete.
    qsizetype ReceiveBufferBytes() const;

    const QString& DeviceName() const { return FDeviceName; }
    const QString& UUID() const { return FUUID; }
    const QString& iOSVersion() const { return FiOSVersion; }
    qint32 SyncVersion() const { return FSyncVersion; }
    TDateTime TimeDiff() const { return FTimeDiff; }
    TiPSCalendar* DefaultCalendar() const { return FDefaultCalendar; }
    quint16 Port() const { return FPort; }
    void SetPort(quint16 Value) { FPort = Value; }
    const QString& LogFilename() const { return FLogFileName; }
    void SetLogFilename(const QString& Value) { FLogFileName = Value; }
    bool StoringBlocked() const { return FStoringBlocked; }
    void SetStoringBlocked(bool Value) { FStoringBlocked = Value; }
    void SetProcessMessages(TThreadMethod Value) { FProcessMessages = std::move(Value); }

    // The device the owner waits for (empty: any). Until a device
    // information with it has arrived, only control messages are handled.
    const QString& ExpectedDeviceUUID() const { return FExpectedDeviceUUID; }
    void SetExpectedDeviceUUID(const QString& Value) { FExpectedDeviceUUID = Value; }
    bool Identified() const { return FIdentified; }

    // Replaces the Avahi client (tests); the interval of the renewal too.
    void SetBonjourRegistrar(std::unique_ptr<TBonjourRegistrar> Registrar);
    void SetBonjourInterval(int Ms);
    // The longest message taken (the framer's cap unless a test lowers it).
    void SetMessageCap(qsizetype Cap);
    bool BonjourRenewing() const;
    const QString& ServiceName() const { return FServiceName; }
    static QString ServiceType() { return QStringLiteral("_vexa._tcp"); }

    // Failures of the read handler go here when set, else to the
    // program-wide handling.
    std::function<void(std::exception_ptr)> OnReadFailure;
    // Closes a peer past its deadline; runs once a second while connected.
    void CheckPeerDeadlines();

    TiPSOnLog OnLog;
    TNotifyEvent OnContactsReceived, OnCalendarsReceived, OnClientConnect, OnClientDisconnect;
    TNotifyEvent OnContactStatusesReceived, OnClientDeactivated, OnClientActivated, OnCalendarsStatusesReceived;
    TNotifyEvent OnInfoReceived;
    TiPSOnItemsTransfered OnEventsSentCount, OnContactsSentCount, OnEventsReceivedCount, OnContactsReceivedCount;

protected:
    void SendCommand(const QString& Text);
    // The declaration and "command" with "type" and "id", CR LF lines.
    static QString CommandTemplate(int Type, int Id);
    void RequireClient() const;
    // What a log line shows of a message sent or received.
    virtual QString MaskLogText(const QString& Text) const { return Text; }
    qint64 NextOpNum() { return ++FOpNumCounter; }
    // Pumps the owner's loop until the running store's answers are in.
    void WaitForAnswers();
    void ClearReceiveBuffer();

private:
    struct TPending;
    struct TParsed;
    struct TStatusValues;
    friend class TiPSContact;
    friend class TiPSContGroup;
    friend class TiPSCalendar;
    friend class TiPSEvent;

    void ServerClientConnect();
    void ServerClientDisconnect(QTcpSocket* Connection);
    void ServerClientRead();
    void ProcessReceived();
    void EndConnection(QTcpSocket* Connection, bool LogLine);
    void ReportReadFailure(std::exception_ptr Error);
    void Guarded(void (TiPhoneServer::*Handler)());
    void BonjourRegister();
    void BonjourUnregister();
    void BonjourTimerTimer();
    void BonjourFailed(const QString& Error);

    void StageChildren(TParsed& Parsed, TXMLNode* Root);
    void ReadDeviceInfo(TParsed& Parsed, TXMLNode* Root);
    void Apply(TParsed& Parsed);
    // A status read whole before anything of its message is applied.
    void ReadContactStatus(const TStatusValues& Status);
    void ReadCalendarStatus(const TStatusValues& Status);
    bool ConfirmedWithoutID(const void* Record, const TStatusValues& Status);
    // One side of a store batch: its container and element names, the id's
    // element in a deletion, the log lines (none when null).
    struct TBatchPart {
        const char* Container;
        const char* Element;
        const char* IDName;
        const char* DeletedLog;
        const char* UpdatedLog;
    };
    // Writes the list's marked records, last to first, into Parent.
    template <class R>
    int WalkBatch(std::vector<std::unique_ptr<R>>& List, const TBatchPart& Part, TXMLNode* Parent, bool ClearErrors, int Kind,
                  std::vector<TPending>& Pending, void (TiPhoneServer::*Remove)(R*));
    template <class R>
    void SettleStatus(std::vector<TPending>& List, R* Record, const TStatusValues& Status, void (TiPhoneServer::*Remove)(R*));
    void CloseClient(const QString& Reason);
    void MarkDefaultCalendar(TiPSCalendar* Calendar);
    void AddPending(std::vector<TPending>& List, int Kind, void* Record);
    void DropPendingFor(const void* Record);
    void ClearPending();

    std::vector<std::unique_ptr<TiPSContact>> FContacts;
    std::vector<std::unique_ptr<TiPSContGroup>> FContGroups;
    std::vector<std::unique_ptr<TiPSEvent>> FEvents;
    std::vector<std::unique_ptr<TiPSCalendar>> FCalendars;
    TiPSCalendar* FDefaultCalendar = nullptr;
    quint16 FPort = 21113;
    TDateTime FLastRead;
    QString FLogFileName;
    std::vector<TPending> FPendingContactOperations, FPendingCalendarsOperations;
    QStringList FIPList;
    QString FDeviceName, FUUID, FiOSVersion;
    bool FBonjourRegistered = false;
    TThreadMethod FProcessMessages;
    qint32 FSyncVersion = 0;
    qint32 FTotalContactsCount = 0, FTransferedContactsCount = 0, FTotalEventsCount = 0, FTransferedEventsCount = 0;
    QTimer* FBonjourTimer;
    QTcpServer* FServer;
    qint64 FOpNumCounter = 0;
    std::unique_ptr<TCommandFramer> FFramer;
    // Whole messages cut from the stream, waiting for the queued parse.
    std::deque<QByteArray> FReady;
    TDateTime FTimeDiff;
    bool FStoringBlocked = false;

    QTcpSocket* FClient = nullptr;
    QString FClientAddress;
    QTimer* FDeadlineTimer;
    TDateTime FConnectedAt;
    TDateTime FDisconnectAskedAt;
    bool FIdentified = false;
    QString FExpectedDeviceUUID;
    bool FParseQueued = false;
    std::unique_ptr<TBonjourRegistrar> FRegistrar;
    QString FServiceName;
    bool FBonjourFailureLogged = false;
    // The records of the message being read, before they join the lists.
    TParsed* FStaging = nullptr;
    // Created records confirmed without an identifier in this store.
    std::vector<const void*> FConfirmedWithoutID;
};
