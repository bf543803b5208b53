/*
 * Runs a TCP server for one phone at a time and exchanges contacts, groups, calendars and events
 * with it as XML commands. Bytes go from the socket through the framer into FReady; a queued call
 * then stages each message whole in a TParsed, and Apply moves it into the record lists. A store
 * is a loop over several messages: a BatchStore method sends one batch and waits in a local event
 * loop, the phone's statuses settle the pending entries, and Apply calls the same method again
 * until nothing is pending. FStoringBlocked joins the two ends: it is set while the first call
 * waits and cleared by Apply or by the end of the connection. A phone has to send its device
 * information before any of its records or statuses are accepted.
 */
#include "sync/iphone/iPhoneServer.h"

#include "core/platform/VexaError.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/LogScrubber.h"
#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "sync/framework/CommandFramer.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPSXml_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace ipsxml;

namespace {

// Says which record class the untyped Record of a pending entry points to. ReadContactStatus and
// ReadCalendarStatus cast by it, so the kind given to WalkBatch must match the list it walks.
enum TPendingKind { pkGroup, pkContact, pkCalendar, pkEvent };

// Rethrows the stored exception so that the catch clauses can sort it by type. E must not be null;
// ParseData passes the current exception from inside a catch block.
QString ErrorText(const std::exception_ptr& E) {
    try {
        std::rethrow_exception(E);
    } catch (const EVexaError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Whole seconds between two local times.
qint64 SecondsBetween(TDateTime From, TDateTime To) {
    // TDateTime values count days, so the difference is scaled by 86400. The small addend keeps a
    // whole second that came out slightly low from being floored away: 29.9999999 becomes 30, not
    // 29.
    return qint64(std::floor((To.Value() - From.Value()) * 86400.0 + 1e-6));
}

} // namespace

// One operation sent to the phone and not yet answered. Key is the operation number as decimal
// text. Record is a plain pointer into one of the record lists and owns nothing, so the entry has
// to go before the record is destroyed.
struct TiPhoneServer::TPending {
    QString Key;
    int Kind;
    void* Record;
};

// One answer of the phone to one operation. Code starts at -1 and keeps that value when the answer
// has no code element, so such an answer is handled as a failure.
struct TiPhoneServer::TStatusValues {
    qint64 OpNum = 0;
    qint32 Code = -1;
    QString Description;
    bool HasRecordID = false;
    qint32 RecordIDNumber = 0;
    QString RecordIDText;
};

// One message read whole: what it will change, applied only when the whole
// text has been read without a fault.
struct TiPhoneServer::TParsed {
    enum TStepKind { skContactCount, skEventCount, skGroups, skContacts, skCalendars, skEvents, skContactStatuses, skCalendarStatuses };
    // One element of the message; Kind tells which of the fields below are filled, the others stay
    // empty.
    struct TStep {
        explicit TStep(TStepKind K) : Kind(K) {}
        TStepKind Kind;
        qint32 Value = 0;
        std::vector<std::unique_ptr<TiPSContGroup>> Groups;
        std::vector<std::unique_ptr<TiPSContact>> Contacts;
        std::vector<std::unique_ptr<TiPSCalendar>> Calendars;
        std::vector<std::unique_ptr<TiPSEvent>> Events;
        std::vector<TStatusValues> Statuses;
    };
    // Kept in message order, because a count step sets the transferred total back to zero and has
    // to run before the records that add to it.
    std::vector<TStep> Steps;
    int Type = 0;
    bool More = false;
    // Set by any type element other than 4 and not taken back by a later one, so a message that
    // mixes types does not pass as a control message before the phone is identified.
    bool NonControl = false;
    // -1 means that no control id was read. From 0 up, Apply handles the message as a control
    // command and ignores its steps.
    int ControlID = -1;
    QString UUID, Name, SystemVersion;
    qint32 SyncVersion = 0;
    TDateTime PhoneTime;
    TiPSCalendar* Default = nullptr;
    // Separates a message that set the default calendar to null from one that said nothing about
    // it; in the second case FDefaultCalendar stays as it is.
    bool DefaultSet = false;
};

// Only prepares the parts; nothing listens before Start. The timers and the listening socket are
// children of this object and are deleted with it. Their signals go through Guarded, so a
// handler's exception does not reach the event loop.
TiPhoneServer::TiPhoneServer(QObject* Parent)
    : QObject(Parent), FBonjourTimer(new QTimer(this)), FServer(new QTcpServer(this)), FFramer(std::make_unique<TCommandFramer>()),
      FDeadlineTimer(new QTimer(this)) {
    FBonjourTimer->setInterval(BonjourRenewalMs);
    connect(FBonjourTimer, &QTimer::timeout, this, [this] { Guarded(&TiPhoneServer::BonjourTimerTimer); });
    connect(FServer, &QTcpServer::newConnection, this, [this] { Guarded(&TiPhoneServer::ServerClientConnect); });
    FDeadlineTimer->setInterval(1000);
    connect(FDeadlineTimer, &QTimer::timeout, this, [this] { Guarded(&TiPhoneServer::CheckPeerDeadlines); });
}

// SyncDone comes first because it needs the client that Stop drops. Both are wrapped because an
// exception leaving a destructor would end the program.
TiPhoneServer::~TiPhoneServer() {
    try {
        SyncDone();
    } catch (...) {
    }
    try {
        Stop();
    } catch (...) {
    }
    // The pending entries point into the record lists and are dropped before them. Events go
    // before the calendars that their FCalendar points to.
    ClearPending();
    FContacts.clear();
    FContGroups.clear();
    FEvents.clear();
    FCalendars.clear();
    FRegistrar.reset();
}

// ---- connection --------------------------------------------------------------

bool TiPhoneServer::Active() const { return FServer->isListening(); }

// A socket that is closing can still be in FClient but no longer counts as connected, so commands
// are refused even before EndConnection has run.
bool TiPhoneServer::ClientConnected() const {
    return FClient && FClient->state() == QAbstractSocket::ConnectedState;
}

void TiPhoneServer::RequireClient() const {
    if (!ClientConnected()) throw EVexaError(QStringLiteral("No client connected"));
}

// Does nothing when already listening. When the port cannot be opened it throws before any state
// has been reset.
void TiPhoneServer::Start() {
    if (Active()) return;
    if (!FServer->listen(QHostAddress::AnyIPv4, FPort)) {
        const QAbstractSocket::SocketError error = FServer->serverError();
        // The two common failures get the Windows socket numbers; any other Qt error is added to
        // 10000. SocketAddressNotAvailableError, which is 9 in Qt, gives 10009.
        const int code = error == QAbstractSocket::AddressInUseError ? 10048
                         : error == QAbstractSocket::SocketAccessError ? 10013
                                                                       : 10000 + int(error);
        throw EVexaError(QStringLiteral("Could not listen on port %1: %2 (%3)").arg(FPort).arg(FServer->errorString()).arg(code));
    }
    // Port 0 lets the system choose. The chosen number is kept, so Bonjour announces the real port
    // and a later Start asks for the same one.
    if (FPort == 0) FPort = FServer->serverPort();
    FFramer->Clear();
    FReady.clear();
    FDeviceName.clear();
    FUUID.clear();
    FiOSVersion.clear();
    FSyncVersion = 0;
    ClearPending();
    LogOut(QStringLiteral("Server started at port %1").arg(FPort));
    LogOut(QStringLiteral("Local IP address(es):"));
    for (const QString& address : GetIPList()) LogOut(QStringLiteral("  ") + address);
    // Allows one failure line for each start; BonjourFailed sets the flag again.
    FBonjourFailureLogged = false;
    BonjourRegister();
    // The server also runs without an announcement. The renewal timer starts only when there is a
    // registration to renew.
    if (FBonjourRegistered) {
        LogOut(QStringLiteral("Announced by Bonjour"));
        FBonjourTimer->start();
    }
}

void TiPhoneServer::Stop() {
    if (!Active()) return;
    if (FClient) {
        QTcpSocket* client = FClient;
        // Cut off from our handlers before abort(), which emits disconnected: the signal would
        // otherwise run ServerClientDisconnect and end the connection a second time.
        client->disconnect(this);
        client->abort();
        EndConnection(client, false);
    }
    FServer->close();
    ClearPending();
    LogOut(QStringLiteral("Server stopped"));
    FBonjourTimer->stop();
    BonjourUnregister();
}

// Takes all waiting connections in one go. While FClient is set, every newcomer is refused, even
// the same phone coming back before its old socket has been given up.
void TiPhoneServer::ServerClientConnect() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        const QString address = socket->peerAddress().toString();
        if (FClient) {
            LogOut(QStringLiteral("Client ") + address + QStringLiteral(" rejected because of existing connected client"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FClient = socket;
        FClientAddress = address;
        FIdentified = false;
        // Starts the time within which the phone must identify itself; CheckPeerDeadlines measures
        // from here.
        FConnectedAt = TDateTime::Now();
        FDisconnectAskedAt = TDateTime();
        // Gives the stale-buffer test in ServerClientRead a starting point before the first bytes
        // have come.
        FLastRead = FConnectedAt;
        FFramer->Clear();
        FReady.clear();
        connect(socket, &QTcpSocket::readyRead, this, [this] { Guarded(&TiPhoneServer::ServerClientRead); });
        // The socket is captured so that a late signal of an earlier one can be told from the
        // current client. Guarded takes handlers without arguments, hence the separate try block.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            try {
                ServerClientDisconnect(socket);
            } catch (...) {
                ReportReadFailure(std::current_exception());
            }
        });
        FDeadlineTimer->start();
        if (OnClientConnect) OnClientConnect(this);
        LogOut(QStringLiteral("Client ") + address + QStringLiteral(" connected"));
    }
}

void TiPhoneServer::ServerClientDisconnect(QTcpSocket* Connection) {
    if (Connection != FClient) return;
    Connection->disconnect(this);
    EndConnection(Connection, true);
}

// The one way a connection ends, used by Stop, CloseClient and ServerClientDisconnect. The
// received records stay in their lists; only the state that belongs to the connection is reset.
// LogLine is false when the server itself is being stopped.
void TiPhoneServer::EndConnection(QTcpSocket* Connection, bool LogLine) {
    // Cleared first, so the OnClientDisconnect handler already finds no client, and another
    // attempt to close it returns at once.
    FClient = nullptr;
    FDeadlineTimer->stop();
    FFramer->Clear();
    FReady.clear();
    FIdentified = false;
    FDisconnectAskedAt = TDateTime();
    // Releases a store that is waiting in WaitForAnswers. It returns to its caller without the
    // missing answers, and the unanswered records keep their FUpdated or FDeleted marks.
    FStoringBlocked = false;
    FDeviceName.clear();
    FUUID.clear();
    FiOSVersion.clear();
    FSyncVersion = 0;
    if (OnClientDisconnect) OnClientDisconnect(this);
    if (LogLine) LogOut(QStringLiteral("Client ") + FClientAddress + QStringLiteral(" disconnected"));
    // Deleted later, not here, because this can run inside a signal of that very socket.
    if (Connection) Connection->deleteLater();
}

// Drops the connection without waiting for unsent data. The log gets the reason first and then the
// usual line about the disconnected client.
void TiPhoneServer::CloseClient(const QString& Reason) {
    if (!FClient) return;
    LogOut(Reason);
    QTcpSocket* client = FClient;
    client->disconnect(this);
    client->abort();
    EndConnection(client, true);
}

// Runs every second while a client is connected. A phone whose UUID is not the expected one stays
// unidentified, so the first limit closes it although it did send its information. The second
// limit covers a phone that was asked to disconnect and did not.
void TiPhoneServer::CheckPeerDeadlines() {
    if (!FClient) return;
    const TDateTime now = TDateTime::Now();
    if (!FIdentified && SecondsBetween(FConnectedAt, now) >= IdentifyTimeoutSecs)
        CloseClient(QStringLiteral("Client ") + FClientAddress + QStringLiteral(" closed: no device information"));
    else if (!FDisconnectAskedAt.IsEmpty() && SecondsBetween(FDisconnectAskedAt, now) >= DisconnectGraceSecs)
        CloseClient(QStringLiteral("Client ") + FClientAddress + QStringLiteral(" closed: still connected after disconnect"));
}

void TiPhoneServer::ServerClientRead() {
    if (!FClient) return;
    const TDateTime now = TDateTime::Now();
    // A partial message older than a minute is a leftover of a broken send.
    if (SecondsBetween(FLastRead, now) > StaleBufferSecs) FFramer->Clear();
    FLastRead = now;
    // When the framer refuses the data, the connection ends, and complete messages that were still
    // waiting in FReady are discarded with it.
    if (!FFramer->Feed(FClient->readAll())) {
        FReady.clear();
        CloseClient(QStringLiteral("Message too long"));
        return;
    }
    while (FFramer->HasMessage()) FReady.push_back(FFramer->TakeMessage());
    // Parsing may wait for the phone's answers, which arrive through this
    // handler again: it runs from the loop, never inside the socket's signal.
    if (!FReady.empty() && !FParseQueued) {
        // One queued call is enough for several reads, because ProcessReceived empties the whole
        // of FReady.
        FParseQueued = true;
        QMetaObject::invokeMethod(this, [this] { Guarded(&TiPhoneServer::ProcessReceived); }, Qt::QueuedConnection);
    }
}

void TiPhoneServer::ProcessReceived() {
    // Cleared before the loop, not after it. The owner's handlers called from here may start a
    // store and wait, and the answers arriving meanwhile must be able to queue a nested call of
    // this method.
    FParseQueued = false;
    while (!FReady.empty()) {
        const QString text = QString::fromUtf8(FReady.front()).trimmed();
        // Removed before it is parsed, so a nested call goes on with the next message instead of
        // handling this one again.
        FReady.pop_front();
        // A whole message is copied into the log text only when a log takes it.
        if (Logging()) LogOut(QStringLiteral("Received:\r\n") + MaskLogText(text));
        // Caught for each message, so a faulty one or a failing handler does not keep the messages
        // behind it from being read.
        try {
            if (!ParseData(text)) {
                LogOut(QStringLiteral("XML Parsing error"));
                throw EVexaError(QStringLiteral("XML Parsing error"));
            }
        } catch (...) {
            ReportReadFailure(std::current_exception());
        }
    }
}

void TiPhoneServer::Guarded(void (TiPhoneServer::*Handler)()) {
    // Nothing is thrown through the event loop: the owner's handlers run
    // inside these, and their failures go where a parse failure goes.
    try {
        (this->*Handler)();
    } catch (...) {
        ReportReadFailure(std::current_exception());
    }
}

// OnReadFailure takes precedence over both general reports. It must not throw, because Guarded
// calls this from its catch block. Without it, the thread decides: errors of the application's
// main thread go to AppExceptionHandler, those of other threads to ReportThreadException.
void TiPhoneServer::ReportReadFailure(std::exception_ptr Error) {
    if (OnReadFailure) {
        OnReadFailure(Error);
        return;
    }
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        AppExceptionHandler(this, Error);
    else
        ReportThreadException(Error);
}

// Types as used here: 2 and 6 request contacts and calendars (id 0 begins, id 1 asks for the next
// part), 3 and 7 store them, 4 carries control commands. Callers that need more elements load this
// text and add to its root.
QString TiPhoneServer::CommandTemplate(int Type, int Id) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>%1</type>\r\n  <id>%2</id>\r\n</command>\r\n")
        .arg(Type)
        .arg(Id);
}

// Throws without a client. The write only fills the socket's buffer, so returning does not mean
// that the phone has the command.
void TiPhoneServer::SendCommand(const QString& Text) {
    RequireClient();
    const QString text = Text.trimmed();
    if (Logging()) LogOut(MaskLogText(text));
    FClient->write(text.toUtf8());
}

void TiPhoneServer::ClientDisconnect() {
    RequireClient();
    SendCommand(CommandTemplate(4, 6));
    // Stamped after the command was accepted for sending, so a call that throws starts no
    // deadline. From here the phone has DisconnectGraceSecs to close the connection itself.
    FDisconnectAskedAt = TDateTime::Now();
}

void TiPhoneServer::ClientReconnect() {
    RequireClient();
    SendCommand(CommandTemplate(4, 4));
}

// Returns quietly without a client, unlike the other commands, so it can be called when the
// connection may already be gone.
void TiPhoneServer::SyncDone() {
    if (!ClientConnected()) return;
    SendCommand(CommandTemplate(4, 2));
    // The server may stop right after: the message must not wait in the buffer.
    FClient->flush();
}

// Asks for the addresses anew at each call. The result refers to a member, so the next call
// changes a list obtained earlier.
const QStringList& TiPhoneServer::GetIPList() {
    FIPList = GetLocalIPAddresses();
    return FIPList;
}

// Callers test this before building costly text; LogOut tests it again for the others.
bool TiPhoneServer::Logging() const {
    return OnLog || !FLogFileName.trimmed().isEmpty();
}

// Whole messages are masked by the callers before they get here. OnLog receives the text without a
// time stamp; the file line gets the stamp and is scrubbed as well.
void TiPhoneServer::LogOut(const QString& Text) {
    if (!Logging()) return;
    const QString text = NormalizeLineBreaks(Text);
    if (OnLog) OnLog(this, text);
    if (FLogFileName.trimmed().isEmpty()) return;
    QFile file(FLogFileName.trimmed());
    // A log file that cannot be opened costs the line but raises no error, so logging cannot
    // interrupt a sync.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString stamp = TDateTime::Now().ToQDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    file.write((stamp + QStringLiteral("   ") + ScrubLogText(text) + QStringLiteral("\r\n")).toUtf8());
}

// ---- announcement ------------------------------------------------------------

void TiPhoneServer::SetBonjourRegistrar(std::unique_ptr<TBonjourRegistrar> Registrar) {
    // The old registrar withdraws its announcement before it is destroyed. The new one is first
    // used at the next Start or renewal.
    BonjourUnregister();
    FRegistrar = std::move(Registrar);
}

// Replaces the framer, and with it any partial message received so far, so set the cap before a
// client connects.
void TiPhoneServer::SetMessageCap(qsizetype Cap) { FFramer = std::make_unique<TCommandFramer>(Cap); }

void TiPhoneServer::SetBonjourInterval(int Ms) { FBonjourTimer->setInterval(Ms); }

bool TiPhoneServer::BonjourRenewing() const { return FBonjourTimer->isActive(); }

// Creates the registrar on first use, sets its callbacks and then announces the service. A failure
// is handled by BonjourFailed and not thrown, so Start succeeds without Bonjour.
void TiPhoneServer::BonjourRegister() {
    if (!FRegistrar) FRegistrar = NewAvahiRegistrar(this);
    FRegistrar->OnCollision = [this] {
        // Ignored when nothing is registered, so a late report does not announce a service that
        // was already withdrawn.
        if (!FBonjourRegistered) return;
        // The new name is kept in FServiceName, so the renewals go on using it instead of
        // colliding again under the default name.
        FServiceName = FRegistrar->AlternativeName(FServiceName.isEmpty() ? FRegistrar->DefaultName() : FServiceName);
        LogOut(QStringLiteral("Bonjour name taken, announced as ") + FServiceName);
        BonjourUnregister();
        BonjourRegister();
    };
    FRegistrar->OnFailure = [this](const QString& Error) {
        if (FBonjourRegistered) BonjourFailed(Error);
    };
    QString error;
    if (FServiceName.isEmpty()) FServiceName = FRegistrar->DefaultName();
    if (!FRegistrar->Register(FServiceName, ServiceType(), FPort, error)) {
        BonjourFailed(error);
        return;
    }
    FBonjourRegistered = true;
}

// Stops the renewals too, so no new attempt follows from the timer until a later Start succeeds.
void TiPhoneServer::BonjourFailed(const QString& Error) {
    // Cleared before Unregister, so a failure reported during the withdrawal is ignored by the
    // OnFailure callback and does not lead back here.
    FBonjourRegistered = false;
    FBonjourTimer->stop();
    if (FRegistrar) FRegistrar->Unregister();
    if (FBonjourFailureLogged) return;
    FBonjourFailureLogged = true;
    LogOut(QStringLiteral("Bonjour not available: ") + Error);
}

void TiPhoneServer::BonjourUnregister() {
    if (FRegistrar && FBonjourRegistered) FRegistrar->Unregister();
    FBonjourRegistered = false;
}

void TiPhoneServer::BonjourTimerTimer() {
    BonjourUnregister();
    BonjourRegister();
}

// ---- records -----------------------------------------------------------------

TiPSContact* TiPhoneServer::GetContact(qsizetype Index) const { return FContacts.at(size_t(Index)).get(); }
// at() throws for an index out of range. A negative index is caught as well, because the cast to
// size_t turns it into a huge number.
TiPSContGroup* TiPhoneServer::GetContGroup(qsizetype Index) const { return FContGroups.at(size_t(Index)).get(); }
TiPSEvent* TiPhoneServer::GetEvent(qsizetype Index) const { return FEvents.at(size_t(Index)).get(); }
TiPSCalendar* TiPhoneServer::GetCalendar(qsizetype Index) const { return FCalendars.at(size_t(Index)).get(); }

// The list owns the record. The pointer stays good while the list grows, since only the
// unique_ptrs move, and ends with RemoveContact or the next GetContacts.
TiPSContact* TiPhoneServer::NewContact() {
    FContacts.push_back(std::make_unique<TiPSContact>(this));
    return FContacts.back().get();
}

TiPSContGroup* TiPhoneServer::NewContGroup() {
    FContGroups.push_back(std::make_unique<TiPSContGroup>(this));
    return FContGroups.back().get();
}

TiPSEvent* TiPhoneServer::NewEvent() {
    FEvents.push_back(std::make_unique<TiPSEvent>(this));
    // A new event starts in the phone's default calendar, which is null until one has been marked.
    FEvents.back()->FCalendar = FDefaultCalendar;
    return FEvents.back().get();
}

TiPSCalendar* TiPhoneServer::NewCalendar() {
    FCalendars.push_back(std::make_unique<TiPSCalendar>(this));
    return FCalendars.back().get();
}

// Looks through the stored groups first, then through those of the message being read. A record
// can thus refer to a group that arrived earlier in the same message, before Apply has moved it.
// The pointer survives that move, because only the owning unique_ptr changes place. Returns null
// when no group has the number.
TiPSContGroup* TiPhoneServer::ContGroupWithID(qint32 Number) const {
    for (const auto& g : FContGroups)
        if (g->FID == Number) return g.get();
    if (FStaging)
        for (const auto& step : FStaging->Steps)
            for (const auto& g : step.Groups)
                if (g->FID == Number) return g.get();
    return nullptr;
}

// Works as ContGroupWithID does, with the text identifier of calendars; a stored calendar wins
// over a staged one.
TiPSCalendar* TiPhoneServer::CalendarWithID(const QString& Text) const {
    for (const auto& c : FCalendars)
        if (c->FID == Text) return c.get();
    if (FStaging)
        for (const auto& step : FStaging->Steps)
            for (const auto& c : step.Calendars)
                if (c->FID == Text) return c.get();
    return nullptr;
}

// While a message is being read the choice is only noted in it, so a message that turns out faulty
// leaves the current default alone.
void TiPhoneServer::MarkDefaultCalendar(TiPSCalendar* Calendar) {
    if (FStaging) {
        FStaging->Default = Calendar;
        FStaging->DefaultSet = true;
    } else {
        FDefaultCalendar = Calendar;
    }
}

// Has to run before the record is freed. An entry left behind would let a later status reach freed
// memory, and a new record at the same address could pass for one already confirmed without an
// identifier.
void TiPhoneServer::DropPendingFor(const void* Record) {
    for (auto* list : {&FPendingContactOperations, &FPendingCalendarsOperations})
        list->erase(std::remove_if(list->begin(), list->end(), [Record](const TPending& p) { return p.Record == Record; }), list->end());
    FConfirmedWithoutID.erase(std::remove(FConfirmedWithoutID.begin(), FConfirmedWithoutID.end(), Record), FConfirmedWithoutID.end());
}

void TiPhoneServer::RemoveContact(TiPSContact* Contact) {
    DropPendingFor(Contact);
    EraseEntry(FContacts, Contact);
}

void TiPhoneServer::RemoveContGroup(TiPSContGroup* Group) {
    // Contacts refer to their groups, so the group is taken out of each of them before it is
    // destroyed.
    for (auto it = FContacts.rbegin(); it != FContacts.rend(); ++it) (*it)->RemoveFromGroup(Group);
    DropPendingFor(Group);
    EraseEntry(FContGroups, Group);
}

void TiPhoneServer::RemoveEvent(TiPSEvent* Event) {
    DropPendingFor(Event);
    EraseEntry(FEvents, Event);
}

// The events of the calendar are kept but belong to none afterwards. The default is cleared as
// well, so NewEvent does not hand out a pointer to the destroyed calendar.
void TiPhoneServer::RemoveCalendar(TiPSCalendar* Calendar) {
    for (const auto& e : FEvents)
        if (e->FCalendar == Calendar) e->FCalendar = nullptr;
    if (FDefaultCalendar == Calendar) FDefaultCalendar = nullptr;
    DropPendingFor(Calendar);
    EraseEntry(FCalendars, Calendar);
}

void TiPhoneServer::ClearReceiveBuffer() { FFramer->Clear(); }

qsizetype TiPhoneServer::ReceiveBufferBytes() const { return FFramer->PendingBytes(); }

qsizetype TiPhoneServer::PendingContactOperationsCount() const { return qsizetype(FPendingContactOperations.size()); }
qsizetype TiPhoneServer::PendingCalendarsOperationsCount() const { return qsizetype(FPendingCalendarsOperations.size()); }

// Takes the current counter as the key, so it must follow directly after the operation that raised
// FOpNumCounter. Another increment in between would assign the phone's answer to the wrong record.
void TiPhoneServer::AddPending(std::vector<TPending>& List, int Kind, void* Record) {
    List.push_back(TPending{QString::number(FOpNumCounter), Kind, Record});
}

// Answers that still arrive for these operations find no entry and are ignored.
void TiPhoneServer::ClearPending() {
    FPendingContactOperations.clear();
    FPendingCalendarsOperations.clear();
}

// ---- parsing -----------------------------------------------------------------

namespace {
// Whether "<!DOCTYPE" occurs in any letter case. "<!" is rare in the phone's
// messages, so the case-blind comparison runs only where it begins (a
// case-blind search of the whole text would fold every character of it).
bool HasDocType(const QString& Text) {
    static const QLatin1String DocType("DOCTYPE");
    // Two characters were just matched, so At + 2 is at most the text's length and sliced() stays
    // in range even when the text ends with "<!".
    for (qsizetype At = Text.indexOf(QLatin1String("<!")); At >= 0; At = Text.indexOf(QLatin1String("<!"), At + 2))
        if (QStringView(Text).sliced(At + 2).startsWith(DocType, Qt::CaseInsensitive)) return true;
    return false;
}
} // namespace

// Returns false only when the text cannot be read; the message has then changed nothing. A
// readable document with another root counts as parsed and has no effect. Exceptions from Apply
// pass on to the caller.
bool TiPhoneServer::ParseData(const QString& Text) {
    TParsed parsed;
    try {
        // The reader would keep a DOCTYPE with internal entities; the phone
        // never sends one.
        if (HasDocType(Text))
            throw EXMLException(QStringLiteral("Document type declarations are not accepted"));
        TXMLDocument doc;
        doc.LoadFromXML(Text);
        TXMLNode* root = doc.DocumentElement();
        if (!root || root->NodeName() != QLatin1String("command")) {
            LogOut(QStringLiteral("XML Parsed"));
            return true;
        }
        // Lets ContGroupWithID, CalendarWithID and MarkDefaultCalendar reach the staged message.
        // It points to a local variable, so it is reset on the normal path and in the catch block
        // alike.
        FStaging = &parsed;
        StageChildren(parsed, root);
        FStaging = nullptr;
    } catch (...) {
        FStaging = nullptr;
        LogOut(ErrorText(std::current_exception()));
        return false;
    }
    // Until the phone has identified itself, only pure control messages get through. A type 1
    // message with contacts is dropped, while type 4 with id 3, the device information, is
    // applied.
    if (!FIdentified && (parsed.NonControl || parsed.ControlID < 0 || parsed.Type != 4)) {
        LogOut(QStringLiteral("Message ignored: the device has not identified itself"));
        return true;
    }
    // Outside the try block, so an error in one of the owner's handlers is not logged as a fault
    // of the XML.
    Apply(parsed);
    return true;
}

// Reads the children in document order. What id, count and the record lists mean depends on the
// type read before them: id 1 after type 1 says that more parts follow, while the same id ahead of
// the type is ignored.
void TiPhoneServer::StageChildren(TParsed& Parsed, TXMLNode* Root) {
    if (!Root->ChildList()) return;
    for (const auto& owned : *Root->ChildList()) {
        TXMLNode* child = owned.get();
        if (child->NodeType() != ntElement) continue;
        const QString name = child->NodeName();
        const int type = Parsed.Type;
        if (name == QLatin1String("type")) {
            Parsed.Type = ToInt(child->Text());
            if (Parsed.Type != 4) Parsed.NonControl = true;
        } else if (name == QLatin1String("id")) {
            if (type == 1 || type == 5) Parsed.More = ToInt(child->Text()) == 1;
            else if (type == 4) {
                Parsed.ControlID = ToInt(child->Text());
                // The device information is looked up by name from the root, so its elements may
                // stand before or after the id. Nothing after the id of a control message is
                // staged.
                if (Parsed.ControlID == 3) ReadDeviceInfo(Parsed, Root);
                return;
            }
        } else if (name == QLatin1String("count") && (type == 1 || type == 5)) {
            TParsed::TStep step{type == 1 ? TParsed::skContactCount : TParsed::skEventCount};
            step.Value = ToInt(child->Text());
            Parsed.Steps.push_back(std::move(step));
        } else if (type == 1 && (name == QLatin1String("groups") || name == QLatin1String("contacts"))) {
            const bool groups = name == QLatin1String("groups");
            // The step is added before its records are read, so these can already find one another
            // through ContGroupWithID. The reference below stays valid because Steps does not grow
            // during the loop.
            Parsed.Steps.push_back(TParsed::TStep{groups ? TParsed::skGroups : TParsed::skContacts});
            TParsed::TStep& step = Parsed.Steps.back();
            if (!child->ChildList()) continue;
            for (const auto& item : *child->ChildList()) {
                if (item->NodeType() != ntElement) continue;
                if (groups) {
                    step.Groups.push_back(std::make_unique<TiPSContGroup>(this));
                    step.Groups.back()->LoadFromNode(item.get());
                } else {
                    step.Contacts.push_back(std::make_unique<TiPSContact>(this));
                    step.Contacts.back()->LoadFromNode(item.get());
                }
            }
        } else if (type == 5 && (name == QLatin1String("calendars") || name == QLatin1String("events"))) {
            const bool calendars = name == QLatin1String("calendars");
            Parsed.Steps.push_back(TParsed::TStep{calendars ? TParsed::skCalendars : TParsed::skEvents});
            TParsed::TStep& step = Parsed.Steps.back();
            if (!child->ChildList()) continue;
            for (const auto& item : *child->ChildList()) {
                if (item->NodeType() != ntElement) continue;
                if (calendars) {
                    step.Calendars.push_back(std::make_unique<TiPSCalendar>(this));
                    step.Calendars.back()->LoadFromNode(item.get());
                } else {
                    step.Events.push_back(std::make_unique<TiPSEvent>(this));
                    // A default calendar set earlier in this message takes precedence over the
                    // stored one, even when it is null. It is assigned before loading, so what the
                    // node itself says comes last.
                    step.Events.back()->FCalendar = Parsed.DefaultSet ? Parsed.Default : FDefaultCalendar;
                    step.Events.back()->LoadFromNode(item.get());
                }
            }
        } else if (name == QLatin1String("statuses") && (type == 3 || type == 7)) {
            TParsed::TStep step{type == 3 ? TParsed::skContactStatuses : TParsed::skCalendarStatuses};
            if (child->ChildList())
                for (const auto& item : *child->ChildList()) {
                    TXMLNode* s = item.get();
                    if (s->NodeType() != ntElement || s->NodeName() != QLatin1String("status")) continue;
                    TStatusValues v;
                    v.OpNum = ToInt64(ChildText(s, QStringLiteral("opNum")));
                    v.Code = Child(s, QStringLiteral("code")) ? ToInt(ChildText(s, QStringLiteral("code"))) : -1;
                    v.Description = ChildText(s, QStringLiteral("description"));
                    // The identifier is read only from a successful answer; a failed operation
                    // leaves the record's own one unchanged.
                    if (v.Code == 0 && Child(s, QStringLiteral("recordId"))) {
                        v.RecordIDText = ChildText(s, QStringLiteral("recordId"));
                        if (type == 3) {
                            v.RecordIDNumber = ToInt(v.RecordIDText);
                            v.HasRecordID = true;
                        } else {
                            // An empty text counts as no identifier, and a new calendar or event
                            // then goes through ConfirmedWithoutID.
                            v.HasRecordID = !v.RecordIDText.isEmpty();
                        }
                    }
                    step.Statuses.push_back(std::move(v));
                }
            Parsed.Steps.push_back(std::move(step));
        }
    }
}

void TiPhoneServer::ReadDeviceInfo(TParsed& Parsed, TXMLNode* Root) {
    Parsed.UUID = ChildText(Root, QStringLiteral("UUID"));
    Parsed.Name = ChildText(Root, QStringLiteral("name"));
    Parsed.SystemVersion = ChildText(Root, QStringLiteral("systemVersion"));
    Parsed.SyncVersion = ChildInt(Root, QStringLiteral("syncVersion"));
    TXMLNode* now = Child(Root, QStringLiteral("NOW"));
    // The phone sends its clock in UTC. It is converted to local time because Apply compares it
    // with our local clock.
    Parsed.PhoneTime = UTCToLocal(TDateTime::Encode(ChildInt(now, QStringLiteral("year")), ChildInt(now, QStringLiteral("month")),
                                                    ChildInt(now, QStringLiteral("day")), ChildInt(now, QStringLiteral("hour")),
                                                    ChildInt(now, QStringLiteral("minute")), ChildInt(now, QStringLiteral("second"))));
}

// Carries out a message that was read without a fault. A control command is handled alone;
// otherwise the steps run in order, and only then is the next command sent. The owner's handlers
// are called directly from here and may start commands of their own.
void TiPhoneServer::Apply(TParsed& Parsed) {
    if (Parsed.ControlID >= 0) {
        switch (Parsed.ControlID) {
        case 0:
            LogOut(QStringLiteral("Client deactivated"));
            if (OnClientDeactivated) OnClientDeactivated(this);
            break;
        case 1:
            LogOut(QStringLiteral("Client activated"));
            if (OnClientActivated) OnClientActivated(this);
            break;
        case 3:
            FUUID = Parsed.UUID;
            FDeviceName = Parsed.Name;
            FiOSVersion = Parsed.SystemVersion;
            FSyncVersion = Parsed.SyncVersion;
            // Our clock minus the phone's, in days: 12:00:05 here and 12:00:00 there gives plus
            // five seconds, about 0.000058.
            FTimeDiff = TDateTime(TDateTime::Now().Value() - Parsed.PhoneTime.Value());
            // Without an expected UUID any phone is accepted. OnInfoReceived runs in either case,
            // so the owner also learns of a phone that did not match.
            if (FExpectedDeviceUUID.isEmpty() || FExpectedDeviceUUID == FUUID) FIdentified = true;
            if (OnInfoReceived) OnInfoReceived(this);
            break;
        default:
            break;
        }
        return;
    }

    // Either count handler can set this. The remaining steps of the message are still applied; the
    // request to stop is answered after them.
    bool cancel = false;
    bool contactStatuses = false, calendarStatuses = false;
    // The calendar still belongs to a staged step here. Moving its unique_ptr into FCalendars
    // keeps the address, so the pointer remains good.
    if (Parsed.DefaultSet) FDefaultCalendar = Parsed.Default;
    for (TParsed::TStep& step : Parsed.Steps) {
        switch (step.Kind) {
        case TParsed::skContactCount:
            FTotalContactsCount = step.Value;
            // A new count restarts the progress: after a count of 250, parts of 100, 100 and 50
            // report 100, 200 and 250 of 250.
            FTransferedContactsCount = 0;
            break;
        case TParsed::skEventCount:
            FTotalEventsCount = step.Value;
            FTransferedEventsCount = 0;
            break;
        case TParsed::skGroups:
            for (auto& g : step.Groups) FContGroups.push_back(std::move(g));
            break;
        case TParsed::skContacts:
            FTransferedContactsCount += qint32(step.Contacts.size());
            for (auto& c : step.Contacts) FContacts.push_back(std::move(c));
            if (OnContactsReceivedCount) OnContactsReceivedCount(FTransferedContactsCount, FTotalContactsCount, cancel);
            break;
        case TParsed::skCalendars:
            for (auto& c : step.Calendars) FCalendars.push_back(std::move(c));
            break;
        case TParsed::skEvents:
            FTransferedEventsCount += qint32(step.Events.size());
            for (auto& e : step.Events) FEvents.push_back(std::move(e));
            if (OnEventsReceivedCount) OnEventsReceivedCount(FTransferedEventsCount, FTotalEventsCount, cancel);
            break;
        case TParsed::skContactStatuses:
            // Only noted here, so the next batch is put together after all statuses of this
            // message have been settled.
            contactStatuses = true;
            for (const TStatusValues& s : step.Statuses) ReadContactStatus(s);
            break;
        case TParsed::skCalendarStatuses:
            calendarStatuses = true;
            for (const TStatusValues& s : step.Statuses) ReadCalendarStatus(s);
            break;
        }
    }
    LogOut(QStringLiteral("XML Parsed"));

    if (Parsed.Type == 1 || Parsed.Type == 5) {
        const bool contacts = Parsed.Type == 1;
        // A cancelled transfer ends like a complete one: the owner is told and keeps what has
        // arrived. The phone then gets the cancel command instead of the request for the next
        // part.
        if (!Parsed.More || cancel) {
            if (contacts && OnContactsReceived) OnContactsReceived(this);
            if (!contacts && OnCalendarsReceived) OnCalendarsReceived(this);
        }
        if (cancel) SendCommand(CommandTemplate(4, 5));
        else if (Parsed.More) SendCommand(CommandTemplate(contacts ? 2 : 6, 1));
    } else if (contactStatuses && FStoringBlocked) {
        // Statuses outside a running store change the records but send nothing.
        BatchStoreContacts(false);
        // The call above sent the next batch, or found nothing to send and left the list empty,
        // which ends the store. Clearing the flag lets the waiting first call return. Records that
        // the phone left unanswered are still marked and go out again under new numbers.
        if (FPendingContactOperations.empty()) {
            FStoringBlocked = false;
            if (OnContactStatusesReceived) OnContactStatusesReceived(this);
        }
    } else if (calendarStatuses && FStoringBlocked) {
        BatchStoreCalendars(false);
        if (FPendingCalendarsOperations.empty()) {
            FStoringBlocked = false;
            if (OnCalendarsStatusesReceived) OnCalendarsStatusesReceived(this);
        }
    }
}

// ---- commands ----------------------------------------------------------------

void TiPhoneServer::GetContacts() {
    // Discards the local records with any unsent changes, and does so before the client is
    // checked: without a client the call throws and the lists are already empty. The pending
    // entries go first because they point into the lists.
    FPendingContactOperations.clear();
    FConfirmedWithoutID.clear();
    FContacts.clear();
    FContGroups.clear();
    FFramer->Clear();
    RequireClient();
    SendCommand(CommandTemplate(2, 0));
}

void TiPhoneServer::GetCalendars(TDateTime StartDate, TDateTime EndDate, bool ShowRecurrences) {
    FPendingCalendarsOperations.clear();
    FConfirmedWithoutID.clear();
    FCalendars.clear();
    // Points into FCalendars and would be left dangling by the clearing above.
    FDefaultCalendar = nullptr;
    FEvents.clear();
    FFramer->Clear();
    RequireClient();
    TXMLDocument doc;
    doc.LoadFromXML(CommandTemplate(6, 0));
    TXMLNode* root = doc.DocumentElement();
    for (const auto& [name, date] : {std::pair{QStringLiteral("startDate"), StartDate}, std::pair{QStringLiteral("endDate"), EndDate}}) {
        int y = 0, m = 0, d = 0;
        // Only the date parts of the two limits are sent; a time of day is dropped.
        date.DecodeDate(y, m, d);
        TXMLNode* node = root->AddChild(name);
        AddInt(node, QStringLiteral("year"), y);
        AddInt(node, QStringLiteral("month"), m);
        AddInt(node, QStringLiteral("day"), d);
    }
    AddInt(root, QStringLiteral("showRecurrences"), ShowRecurrences ? 1 : 0);
    SendCommand(doc.SaveToXML());
}

namespace {

// Moves the record's element, with the operation and its number after its
// own children, under Parent.
void AppendRecordOperation(TXMLNode* Parent, const QString& RecordXML, int Operation, qint64 OpNum) {
    TXMLDocument record;
    record.LoadFromXML(RecordXML);
    TXMLNode* element = record.DocumentElement();
    AddInt(element, QStringLiteral("operation"), Operation);
    AddInt(element, QStringLiteral("opNum"), OpNum);
    Parent->ChildNodes().Add(element);
}

// A deletion names the record by its identifier alone. Operation 2 means delete; WalkBatch uses 0
// for a new record and 1 for a changed one.
void AppendDeletion(TXMLNode* Parent, const QString& Element, qint64 OpNum, const QString& IDName, const QString& ID) {
    TXMLNode* node = Parent->AddChild(Element);
    AddInt(node, QStringLiteral("opNum"), OpNum);
    AddInt(node, QStringLiteral("operation"), 2);
    AddText(node, IDName, ID);
}

// Limits one message. With 45 changed contacts the batches hold 20, 20 and 5 operations, each sent
// after the answers to the one before.
constexpr int MaxBatchOperations = 20;

// Contacts and groups carry a number, calendars and events a text.
QString IDText(qint32 ID) { return QString::number(ID); }
const QString& IDText(const QString& ID) { return ID; }
// 0 or an empty text means that the phone has not named the record yet. These overloads let one
// template serve both kinds of identifier.
bool HasID(qint32 ID) { return ID != 0; }
bool HasID(const QString& ID) { return !ID.isEmpty(); }

} // namespace

// Appends the operations of one list to Parent and notes each as pending. Returns how many were
// appended; 0 tells the caller to go on to the next list or to finish.
template <class R>
int TiPhoneServer::WalkBatch(std::vector<std::unique_ptr<R>>& List, const TBatchPart& Part, TXMLNode* Parent, bool ClearErrors,
                             int Kind, std::vector<TPending>& Pending, void (TiPhoneServer::*Remove)(R*)) {
    int ops = 0;
    // Runs backwards because Remove erases the current entry: only entries already visited move
    // up, so none is skipped.
    for (qsizetype i = qsizetype(List.size()) - 1; i >= 0 && ops < MaxBatchOperations; --i) {
        R* r = List[size_t(i)].get();
        if (ClearErrors) r->FError = 0;
        // A record that failed is passed over for the rest of the store. Otherwise it would be
        // sent again in each batch and the store would not end.
        if (r->FError != 0) continue;
        // Tested before FUpdated, so a record both changed and deleted is sent as a deletion.
        if (r->FDeleted) {
            if (Part.DeletedLog) LogOut(QLatin1String(Part.DeletedLog));
            // The phone needs no message about a record it never named, so that one is dropped
            // from the list at once and not counted.
            if (HasID(r->FID)) {
                AppendDeletion(Parent, QLatin1String(Part.Element), ++FOpNumCounter, QLatin1String(Part.IDName), IDText(r->FID));
                AddPending(Pending, Kind, r);
                ++ops;
            } else {
                (this->*Remove)(r);
            }
        } else if (r->FUpdated) {
            if (Part.UpdatedLog) LogOut(QLatin1String(Part.UpdatedLog));
            AppendRecordOperation(Parent, r->XML(), HasID(r->FID) ? 1 : 0, ++FOpNumCounter);
            AddPending(Pending, Kind, r);
            ++ops;
        }
    }
    return ops;
}

// The owner starts a store with ClearErrors true, which resets the progress and the repeat list.
// Apply continues it with false after each set of answers. Groups and contacts do not share a
// batch: contacts follow when no group is left to send, so by then new groups have been answered.
void TiPhoneServer::BatchStoreContacts(bool ClearErrors) {
    LogOut(QStringLiteral("BatchStoreContacts..."));
    RequireClient();
    FPendingContactOperations.clear();
    if (ClearErrors) {
        FConfirmedWithoutID.clear();
        FTransferedContactsCount = 0;
        FTotalContactsCount = qint32(std::count_if(FContacts.begin(), FContacts.end(), [](const auto& c) {
            return (c->FDeleted && c->FID != 0) || c->FUpdated;
        }));
        LogOut(QStringLiteral("Total contacts to send: %1").arg(FTotalContactsCount));
    }
    static const TBatchPart groups{"groups", "group", "id", "Group deleted...", "Group updated..."};
    static const TBatchPart contacts{"contacts", "contact", "recordId", "Contact deleted...", "Contact updated..."};
    TXMLDocument doc;
    doc.LoadFromXML(CommandTemplate(3, 0));
    TXMLNode* root = doc.DocumentElement();
    int ops = WalkBatch(FContGroups, groups, root->AddChild(QLatin1String(groups.Container)), ClearErrors, pkGroup,
                        FPendingContactOperations, &TiPhoneServer::RemoveContGroup);
    if (ops == 0) {
        // The empty container is taken out again, so a message of contacts carries no groups
        // element.
        root->ChildNodes().Delete(QLatin1String(groups.Container));
        ops = WalkBatch(FContacts, contacts, root->AddChild(QLatin1String(contacts.Container)), ClearErrors, pkContact,
                        FPendingContactOperations, &TiPhoneServer::RemoveContact);
    }
    // Returning with an empty pending list is how Apply learns that the store is finished.
    if (ops == 0) return;
    FTransferedContactsCount += ops;
    bool cancel = false;
    if (OnContactsSentCount) OnContactsSentCount(FTransferedContactsCount, FTotalContactsCount, cancel);
    if (cancel) return;
    SendCommand(doc.SaveToXML());
    WaitForAnswers();
}

// Follows the scheme of BatchStoreContacts, with calendars in the place of groups: events wait
// until no calendar is left to send. The first call waits for the whole store, the calls from
// Apply only send.
void TiPhoneServer::BatchStoreCalendars(bool ClearErrors) {
    RequireClient();
    FPendingCalendarsOperations.clear();
    if (ClearErrors) {
        FConfirmedWithoutID.clear();
        FTransferedEventsCount = 0;
        FTotalEventsCount = qint32(std::count_if(FEvents.begin(), FEvents.end(), [](const auto& e) {
            return (e->FDeleted && !e->FID.isEmpty()) || e->FUpdated;
        }));
    }
    // The null texts make WalkBatch write no log line for these records.
    static const TBatchPart calendars{"calendars", "calendar", "id", nullptr, nullptr};
    static const TBatchPart events{"events", "event", "recordId", nullptr, nullptr};
    TXMLDocument doc;
    doc.LoadFromXML(CommandTemplate(7, 0));
    TXMLNode* root = doc.DocumentElement();
    int ops = WalkBatch(FCalendars, calendars, root->AddChild(QLatin1String(calendars.Container)), ClearErrors, pkCalendar,
                        FPendingCalendarsOperations, &TiPhoneServer::RemoveCalendar);
    if (ops == 0) {
        root->ChildNodes().Delete(QLatin1String(calendars.Container));
        ops = WalkBatch(FEvents, events, root->AddChild(QLatin1String(events.Container)), ClearErrors, pkEvent,
                        FPendingCalendarsOperations, &TiPhoneServer::RemoveEvent);
        if (ops == 0) return;
        // Only a batch of events counts towards the progress.
        FTransferedEventsCount += ops;
        bool cancel = false;
        if (OnEventsSentCount) OnEventsSentCount(FTransferedEventsCount, FTotalEventsCount, cancel);
        if (cancel) return;
    }
    SendCommand(doc.SaveToXML());
    WaitForAnswers();
}

// Only the first call of a store loops here. The calls that Apply makes find the flag set and
// return at once, so the waits do not pile up. Other events run meanwhile, and confirmed deletions
// free their records, so callers must not rely on record pointers taken before the store.
void TiPhoneServer::WaitForAnswers() {
    if (FStoringBlocked) return;
    FStoringBlocked = true;
    // Wakes the event loop every 100 ms, so WaitForMoreEvents returns and the flag is tested again
    // even when nothing arrives from the phone.
    QTimer wake;
    wake.start(100);
    while (FStoringBlocked) {
        if (FProcessMessages) FProcessMessages();
        else QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// True means that the record has to be marked as failed. The list lasts for one store: a new
// contact confirmed without an identifier as operation 7 goes out again, say as 8, and fails if
// that answer names none either.
bool TiPhoneServer::ConfirmedWithoutID(const void* Record, const TStatusValues& Status) {
    // The phone confirmed a new record without naming it: it is sent once
    // more, and a second such answer counts as a failure.
    if (std::find(FConfirmedWithoutID.begin(), FConfirmedWithoutID.end(), Record) == FConfirmedWithoutID.end()) {
        FConfirmedWithoutID.push_back(Record);
        return false;
    }
    LogOut(QStringLiteral("Operation #%1 error -1: %2").arg(Status.OpNum).arg(Status.Description));
    return true;
}

// Applies one answer to its record. After a failure the record keeps its FUpdated or FDeleted mark
// along with the error, so this store passes over it while the change is not lost.
template <class R>
void TiPhoneServer::SettleStatus(std::vector<TPending>& List, R* Record, const TStatusValues& Status, void (TiPhoneServer::*Remove)(R*)) {
    const QString key = QString::number(Status.OpNum);
    auto drop = [&] {
        List.erase(std::remove_if(List.begin(), List.end(), [&key](const TPending& p) { return p.Key == key; }), List.end());
    };
    if (Status.Code != 0) {
        Record->FError = Status.Code;
        LogOut(QStringLiteral("Operation #%1 error %2: %3").arg(Status.OpNum).arg(Status.Code).arg(Status.Description));
        drop();
        return;
    }
    // Remove drops the pending entry and frees the record, so Record must not be touched after it.
    if (Record->FDeleted) {
        (this->*Remove)(Record);
        return;
    }
    if (Record->FUpdated && !HasID(Record->FID)) {
        if (!Status.HasRecordID) {
            // Leaving FUpdated set makes the next batch send the record again; that batch also
            // clears the entry still pending here.
            if (!ConfirmedWithoutID(Record, Status)) return;
            Record->FError = -1;
        } else {
            // Chosen at compile time by the type of FID: text for calendars and events, a number
            // for contacts and groups.
            if constexpr (std::is_same_v<decltype(Record->FID), QString>) Record->FID = Status.RecordIDText;
            else Record->FID = Status.RecordIDNumber;
            Record->FUpdated = false;
        }
    } else {
        // The phone already knew this record, so an identifier in the answer is ignored and the
        // record keeps its own.
        Record->FUpdated = false;
    }
    drop();
}

void TiPhoneServer::ReadContactStatus(const TStatusValues& Status) {
    const QString key = QString::number(Status.OpNum);
    auto it = std::find_if(FPendingContactOperations.begin(), FPendingContactOperations.end(),
                           [&key](const TPending& p) { return p.Key == key; });
    // An answer without a pending entry, such as a repeated one or one from an earlier batch, has
    // no effect.
    if (it == FPendingContactOperations.end()) return;
    if (it->Kind == pkGroup)
        SettleStatus(FPendingContactOperations, static_cast<TiPSContGroup*>(it->Record), Status, &TiPhoneServer::RemoveContGroup);
    else
        SettleStatus(FPendingContactOperations, static_cast<TiPSContact*>(it->Record), Status, &TiPhoneServer::RemoveContact);
}

// The counterpart of ReadContactStatus for the calendar list. The iterator must not be used after
// SettleStatus, which can erase its entry.
void TiPhoneServer::ReadCalendarStatus(const TStatusValues& Status) {
    const QString key = QString::number(Status.OpNum);
    auto it = std::find_if(FPendingCalendarsOperations.begin(), FPendingCalendarsOperations.end(),
                           [&key](const TPending& p) { return p.Key == key; });
    if (it == FPendingCalendarsOperations.end()) return;
    if (it->Kind == pkCalendar)
        SettleStatus(FPendingCalendarsOperations, static_cast<TiPSCalendar*>(it->Record), Status, &TiPhoneServer::RemoveCalendar);
    else
        SettleStatus(FPendingCalendarsOperations, static_cast<TiPSEvent*>(it->Record), Status, &TiPhoneServer::RemoveEvent);
}
