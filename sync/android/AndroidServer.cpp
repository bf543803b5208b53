/*
 * Runs a TCP server that holds one Android phone connection at a time and turns the phone's XML
 * messages into contacts, groups, calendars and events. Incoming bytes are framed on a network
 * thread, queued by MessageReceived and taken out by DoParseData on the parsing thread; ParseData
 * then fills the record lists, and AnswerMessage replies or raises the events. Replies travel back
 * from SendCommand as queued calls to the network thread, which owns the sockets. Start comes
 * first, and until the phone has identified itself DoParseData drops everything but control
 * messages. The message queue, device data and log file each have their own lock.
 */
#include "sync/android/AndroidServer.h"

#include "core/settings/LogScrubber.h"
#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "core/web/InetUtils.h"
#include "sync/android/ASAnnounceThread.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"
#include "sync/framework/CommandFramer.h"
#include "sync/framework/SynchrThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>

namespace {


// Leading and trailing blanks and control characters off.
QString TrimControls(const QString& Text) {
    qsizetype from = 0;
    // The second loop stops at from, so a text of nothing but blanks ends with from equal to to
    // and gives an empty string.
    qsizetype to = Text.size();
    while (from < to && Text.at(from).unicode() <= 32) ++from;
    while (to > from && Text.at(to - 1).unicode() <= 32) --to;
    return Text.mid(from, to - from);
}

// Finds the record by its address and destroys it, since the list owns it; Item dangles
// afterwards. An item that is not in the list changes nothing.
template <typename T>
void EraseRecord(std::vector<std::unique_ptr<T>>& List, T* Item) {
    auto it = std::find_if(List.begin(), List.end(), [Item](const std::unique_ptr<T>& p) { return p.get() == Item; });
    if (it != List.end()) List.erase(it);
}

} // namespace

// The listening socket and the one held connection, on the server's network
// thread; everything here runs on that thread.
class TAndroidServer::TNetwork : public QObject {
public:
    explicit TNetwork(TAndroidServer& Owner) : FOwner(Owner) {}

    // Empty when listening, else the failure.
    QString Listen(quint16& Port) {
        // Made on the first call and not in the constructor: Start runs Listen on the network
        // thread, and a socket object has to be created on the thread that serves it.
        if (!FServer) {
            FServer = new QTcpServer(this);
            QObject::connect(FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
        }
        if (FServer->isListening()) return {};
        // With port 0 the system picks a free port, so the real number is read back through Port,
        // and Start keeps it in FPort for the log and the announcements.
        if (FServer->listen(QHostAddress::AnyIPv4, Port)) {
            Port = FServer->serverPort();
            return {};
        }
        if (FServer->serverError() == QAbstractSocket::AddressInUseError)
            return QStringLiteral("Could not bind socket. Address and port are already in use. (10048)");
        return QStringLiteral("%1 (%2)").arg(FServer->errorString()).arg(int(FServer->serverError()));
    }

    bool Listening() const { return FServer && FServer->isListening(); }

    // Frees the sockets (on this thread, before it ends).
    void Shutdown() {
        // The held connection has to go first: accepted sockets are children of the QTcpServer, so
        // deleting the server while FSocket is still set would leave that pointer dangling.
        StopListening();
        delete FServer;
        FServer = nullptr;
    }

    void StopListening() {
        // The empty reason leaves out the extra log line; ServerDisconnect still runs and reports
        // the disconnection.
        if (FSocket) Drop(QString());
        if (FServer) FServer->close();
    }

    void Write(const QByteArray& Bytes, quint64 Serial) {
        // Bytes are discarded without a message when no connection is held or when Serial is not
        // the number of the current one.
        if (FSocket && Serial == FSerial) FSocket->write(Bytes);
    }

    quint64 Serial() const { return FSerial; }

    // Closes the held connection with a log line (when Why is not empty).
    void Drop(const QString& Why) {
        if (!FSocket) return;
        // The member is cleared, the serial moved on and the signals cut before abort, because
        // abort can emit disconnected at once and would otherwise enter Drop again for the same
        // socket.
        QTcpSocket* s = FSocket;
        FSocket = nullptr;
        ++FSerial;
        QObject::disconnect(s, nullptr, this, nullptr);
        // Read before abort, since a closed socket no longer knows its peer address.
        const QString ip = s->peerAddress().toString();
        if (!Why.isEmpty()) FOwner.LogOut(QStringLiteral("Client ") + ip + u' ' + Why);
        s->abort();
        // Not a plain delete: Drop can be running inside a signal of this very socket, for example
        // readyRead through Read.
        s->deleteLater();
        FFramer.Clear();
        // Comes last, so that a disconnect handler finds the socket and the framer already
        // cleared.
        FOwner.ServerDisconnect(ip);
    }

    // After "disconnect": a phone that keeps the connection is closed.
    void WatchDisconnect(int Ms) {
        // The serial ties the timer to this connection. If the phone leaves and connects again
        // before the time is up, the numbers differ and the new connection stays open.
        const quint64 serial = FSerial;
        QTimer::singleShot(Ms, this, [this, serial] {
            if (FSocket && FSerial == serial) Drop(QStringLiteral("kept the connection after disconnect; closed"));
        });
    }

private:
    void Accept() {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied
        // each time.
        while (QTcpSocket* s = FServer->nextPendingConnection()) {
            const QString ip = s->peerAddress().toString();
            if (FSocket) {
                FOwner.LogOut(QStringLiteral("Client ") + ip + QStringLiteral(" rejected because of existing connected client"));
                // A second client is turned away without touching FSerial or the framer, so the
                // held connection goes on undisturbed.
                s->abort();
                s->deleteLater();
                continue;
            }
            FSocket = s;
            // Accepting and dropping both raise the number: the first connection gets 1, its drop
            // makes it 2, and the next connection gets 3. Callbacks that captured 1 can therefore
            // tell that they are out of date.
            const quint64 serial = ++FSerial;
            // A new framer discards any half-received message and takes the size cap as it is now;
            // a later change of the cap counts from the next connection.
            FFramer = TCommandFramer(FOwner.FMessageCap);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, serial] { Read(serial); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this, serial] {
                if (FSerial == serial) Drop(QString());
            });
            FOwner.ServerConnect(ip);
            // The timer is not cancelled on success. When it fires it looks at FIdentified, which
            // AnswerMessage sets once matching device information has been parsed.
            QTimer::singleShot(FOwner.FIdentifyMs.load(), this, [this, serial] {
                if (FSocket && FSerial == serial && !FOwner.FIdentified)
                    Drop(QStringLiteral("did not identify itself in time; closed"));
            });
        }
    }

    void Read(quint64 Serial) {
        if (!FSocket || FSerial != Serial) return;
        // A false result means the message has outgrown the cap. The connection is closed because
        // the rest of the stream could no longer be cut into messages reliably.
        if (!FFramer.Feed(FSocket->readAll())) {
            FOwner.LogOut(QStringLiteral("Message too long"));
            Drop(QStringLiteral("closed"));
            return;
        }
        // One read can hold several messages or only part of one. The connection is checked again
        // before each message, so what is left of a dropped connection is not passed on.
        while (FFramer.HasMessage() && FSocket && FSerial == Serial) {
            QByteArray message = FFramer.TakeMessage();
            // The line break after a message belongs to none: the next one
            // starts with its declaration.
            qsizetype lead = 0;
            while (lead < message.size() && quint8(message.at(lead)) <= 32) ++lead;
            message.remove(0, lead);
            // The terminator alone is an empty message: nothing to parse.
            if (message.size() == TCommandFramer::Terminator().size()) continue;
            // Decoding waits until the message is whole, so a multi-byte character split over two
            // reads is not damaged.
            FOwner.MessageReceived(QString::fromUtf8(message));
        }
    }

    TAndroidServer& FOwner;
    QTcpServer* FServer = nullptr;
    QTcpSocket* FSocket = nullptr;
    quint64 FSerial = 0;
    TCommandFramer FFramer;
};

namespace {

// Runs Work on Target's thread and waits for it (directly when already there).
template <typename F>
void RunOn(QObject* Target, F&& Work) {
    // A blocking queued call to the caller's own thread would wait for itself for ever, hence the
    // direct call.
    if (QThread::currentThread() == Target->thread()) {
        Work();
        return;
    }
    // Needs a running event loop on the target thread. Because the caller waits, Work may capture
    // local variables by reference, as Start does with error and port.
    QMetaObject::invokeMethod(Target, std::forward<F>(Work), Qt::BlockingQueuedConnection);
}

} // namespace

// No thread or socket exists yet; the first Start creates them. FAlive is shared because a parse
// call queued by MessageReceived may still run after this object is gone and has to find that out
// without touching it.
TAndroidServer::TAndroidServer()
    : FAlive(std::make_shared<std::atomic<bool>>(true)), FAnnounceGroup(QStringLiteral("224.15.1.80")),
      FAnnounceDestPort(10101) {}

TAndroidServer::~TAndroidServer() {
    *FAlive = false;
    // FAlive is already false here, so a parse call still waiting in the application's queue does
    // nothing when it gets its turn.
    Stop();
    if (FNetThread) {
        // The sockets must be freed on their own thread while its event loop still runs. Only
        // after quit and wait is it sound to delete FNet from here.
        RunOn(FNet.get(), [this] { FNet->Shutdown(); });
        FNetThread->quit();
        FNetThread->wait();
        FNet.reset();
    }
    // Records first: their documents and references go before the lists.
    FPendingContactOperations.clear();
    FPendingCalendarsOperations.clear();
    // Events point to their calendar and contacts refer to groups, so the referring records go
    // before the ones they refer to.
    FEvents.clear();
    FCalendars.clear();
    FContacts.clear();
    FContGroups.clear();
}

// The values are handed over when Start creates the announcer, so a change made while the server
// runs counts from the next Start.
void TAndroidServer::SetAnnounceTarget(const QString& Group, quint16 DestPort, const QString& ComputerName) {
    FAnnounceGroup = Group;
    FAnnounceDestPort = DestPort;
    FAnnounceComputerName = ComputerName;
}

// The first limit is read when a connection is accepted, the second when ClientDisconnect is
// called. Timers already running keep their old time.
void TAndroidServer::SetConnectionLimits(int IdentifyMs, int DisconnectGraceMs) {
    FIdentifyMs = IdentifyMs;
    FDisconnectGraceMs = DisconnectGraceMs;
}

// -- Start and stop -----------------------------------------------------------

void TAndroidServer::Start(const QString& SyncDeviceUUID) {
    if (Active()) return;
    // Thread and network object are made once and survive Stop; a later Start uses them again, and
    // the destructor ends them.
    if (!FNetThread) {
        FNetThread = std::make_unique<QThread>();
        FNetThread->setObjectName(QStringLiteral("AndroidServerNetwork"));
        FNet = std::make_unique<TNetwork>(*this);
        // Has to happen before Listen, so that the objects Listen creates with this parent belong
        // to the network thread.
        FNet->moveToThread(FNetThread.get());
        FNetThread->start();
    }
    QString error;
    quint16 port = FPort;
    RunOn(FNet.get(), [&] {
        error = FNet->Listen(port);
        FListening = FNet->Listening();
    });
    // Thrown before FPort or the device data are touched. The network thread stays, so Start can
    // simply be called again.
    if (!error.isEmpty()) throw EIdSocketError(error);
    FPort = port;
    {
        // Clears the identity of the last phone; ClientID, SyncVersion and TimeDiff keep their
        // values until new device information replaces them.
        std::lock_guard guard(FDeviceLock);
        FDevice.UUID.clear();
        FDevice.Manufacturer.clear();
        FDevice.Version = 0;
        FDevice.Model.clear();
    }
    FPendingContactOperations.clear();
    FPendingCalendarsOperations.clear();
    // Trimmed because AnswerMessage compares it with the phone's trimmed UUID. Left empty, it lets
    // any phone identify itself.
    FSyncDeviceUUID = SyncDeviceUUID.trimmed();
    FIdentified = false;
    LogOut(QStringLiteral("Server started at port ") + QString::number(FPort));
    LogOut(QStringLiteral("Local IP address(es):"));
    const QStringList addresses = GetIPList();
    for (const QString& a : addresses) LogOut(QStringLiteral("  ") + a);
    TASAnnounceThread::TTarget target;
    target.Group = FAnnounceGroup;
    target.Port = FAnnounceDestPort;
    target.ComputerName = FAnnounceComputerName;
    FAnnounceThread = std::make_unique<TASAnnounceThread>(addresses, FPort, SyncDeviceUUID, target,
                                                          [this](const QString& line) { LogOut(line); });
}

void TAndroidServer::Stop() {
    // Stands before the Active check, so the announcer is gone even when the server is not
    // listening, and the port is no longer announced while it closes.
    FAnnounceThread.reset();
    if (!Active()) return;
    // A network thread waiting for the user-interface thread to parse gives
    // up its wait, so that it can take the stop.
    FStopping = true;
    // Waits for the network thread. Dropping the held connection there also runs
    // OnClientDisconnect, so that handler has finished by the time Stop goes on.
    RunOn(FNet.get(), [this] {
        FNet->StopListening();
        FListening = false;
    });
    // Taken back only after the network thread has stopped listening, so that messages after the
    // next Start are waited for again.
    FStopping = false;
    FPendingContactOperations.clear();
    FPendingCalendarsOperations.clear();
    LogOut(QStringLiteral("Server stopped"));
}

bool TAndroidServer::Active() const { return FListening; }

bool TAndroidServer::ClientConnected() const { return FConnected; }

// -- Connection events (network thread) ---------------------------------------

void TAndroidServer::ServerConnect(const QString& PeerIP) {
    {
        // Each connection begins without the flag; the phone turns it on with an empty
        // newContactsType element in a message.
        std::lock_guard guard(FDeviceLock);
        FDevice.NewContactsType = false;
    }
    FIdentified = false;
    FConnected = true;
    LogOut(QStringLiteral("Client ") + PeerIP + QStringLiteral(" connected"));
    RaiseOnNetworkThread(OnClientConnect);
}

// The connection events run on the network thread, where nothing may escape.
void TAndroidServer::RaiseOnNetworkThread(const TNotifyEvent& Event) {
    if (!Event) return;
    try {
        Event(this);
    } catch (const EVexaError& e) {
        LogOut(e.Message());
    } catch (const std::exception& e) {
        LogOut(QString::fromUtf8(e.what()));
    }
}

void TAndroidServer::ServerDisconnect(const QString& PeerIP) {
    LogOut(QStringLiteral("Client ") + PeerIP + QStringLiteral(" disconnected"));
    FStoringBlocked = false;
    {
        std::lock_guard guard(FDeviceLock);
        FDevice.Manufacturer.clear();
        FDevice.UUID.clear();
        FDevice.Version = 0;
        FDevice.Model.clear();
    }
    // Both flags fall before the event is raised, so a handler that asks ClientConnected gets
    // false.
    FConnected = false;
    FIdentified = false;
    RaiseOnNetworkThread(OnClientDisconnect);
}

void TAndroidServer::MessageReceived(const QString& Text) {
    {
        // The lock covers just the push; parsing happens outside it, so the two threads do not
        // hold each other up.
        std::lock_guard guard(FQueueLock);
        FQueue.push_back(Text);
    }
    if (FParseThreadID) {
        // With a parse thread set, the network thread posts and goes straight on. There is one
        // post per message, matching DoParseData, which takes one message per call.
        FParseThreadID->PostThreadMessage(WM_ANDROID_DATA, 0, 0);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The user-interface thread parses; this thread waits for it, unless the
    // server is being stopped meanwhile (the stop may come from that thread).
    struct TDone {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Done = false;
    };
    // Shared and not on the stack: the wait below can end early, and the queued call then still
    // needs the lock and the flag after this method has returned.
    auto done = std::make_shared<TDone>();
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    // Exceptions are caught inside, so Done is set even after a failed parse and the network
    // thread is released.
    QMetaObject::invokeMethod(
        app,
        [this, done, alive] {
            if (*alive) {
                try {
                    DoParseData();
                } catch (const EVexaError& e) {
                    LogOut(e.Message());
                } catch (const std::exception& e) {
                    LogOut(QString::fromUtf8(e.what()));
                }
            }
            std::lock_guard guard(done->Lock);
            done->Done = true;
            done->Changed.notify_all();
        },
        Qt::QueuedConnection);
    // Woken by notify_all when parsing ends. Neither FStopping nor FAlive notifies, so the wait
    // also looks at them every 50 milliseconds.
    std::unique_lock guard(done->Lock);
    while (!done->Done && !FStopping && *alive) done->Changed.wait_for(guard, std::chrono::milliseconds(50));
}

// -- Sending ------------------------------------------------------------------

QString TAndroidServer::ControlCommandText(int Type, int Id) {
    // Type comes first, then id: ControlCommandText(4, 2) gives type 4 and id 2, the command
    // SyncDone sends. Control commands are type 4, and the id tells them apart, with 4 for
    // reconnect and 6 for disconnect.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>%1</type>\r\n  <id>%2</id>\r\n</command>")
        .arg(Type)
        .arg(Id);
}

std::unique_ptr<TXMLDocument> TAndroidServer::NewCommandDocument(int Type, int Id) {
    auto doc = std::make_unique<TXMLDocument>();
    // Starts the document with its type and id elements already in place; the caller owns it.
    doc->LoadFromXML(ControlCommandText(Type, Id));
    return doc;
}

void TAndroidServer::SendCommand(const QString& Text) {
    // Without a client the command is dropped silently. Callers that must report this check
    // ClientConnected first and throw, as SyncDone does.
    if (Text.isEmpty() || !ClientConnected() || !FNet) return;
    if (FFullLog) LogOut(FullLogText(Text));
    const QByteArray bytes = TrimControls(Text).toUtf8();
    TNetwork* net = FNet.get();
    // The socket may be used only on its own thread, so the bytes are captured by value and
    // written there later; this method returns before they are sent.
    QMetaObject::invokeMethod(net, [net, bytes] { net->Write(bytes, net->Serial()); }, Qt::QueuedConnection);
}

void TAndroidServer::SyncDone() {
    if (!ClientConnected()) throw EVexaError(QStringLiteral("No client connected"));
    SendCommand(ControlCommandText(4, 2));
}

void TAndroidServer::ClientReconnect() {
    if (!ClientConnected()) throw EVexaError(QStringLiteral("No client connected"));
    SendCommand(ControlCommandText(4, 4));
}

void TAndroidServer::ClientDisconnect() {
    // Unlike SyncDone and ClientReconnect, a missing client is no error here, since the wanted
    // state is already reached.
    if (!ClientConnected()) return;
    SendCommand(ControlCommandText(4, 6));
    TNetwork* net = FNet.get();
    const int ms = FDisconnectGraceMs;
    // Queued to the same object after the command, so the command is written before the grace time
    // starts to run.
    QMetaObject::invokeMethod(net, [net, ms] { net->WatchDisconnect(ms); }, Qt::QueuedConnection);
}

void TAndroidServer::CloseConnection(const QString& Why) {
    if (!FNet) return;
    TNetwork* net = FNet.get();
    // Drop does nothing if the connection has gone by the time this runs.
    QMetaObject::invokeMethod(net, [net, Why] { net->Drop(Why); }, Qt::QueuedConnection);
}

void GetLocalIPList(QStringList& List) { List = GetLocalIPAddresses(); }

// The list is filled anew on each call, and the returned reference points to the member, so a
// caller that needs the old addresses must copy them.
const QStringList& TAndroidServer::GetIPList() {
    if (FIPListSource) FIPList = FIPListSource();
    else GetLocalIPList(FIPList);
    return FIPList;
}

void TAndroidServer::LogOut(const QString& Text) {
    const QString text = NormalizeLineBreaks(Text);
    // The handler runs on whichever thread is logging, the network thread included, and gets the
    // text as it is; ScrubLogText is applied to the file line.
    if (OnLog) OnLog(this, text);
    if (FLogFileName.trimmed().isEmpty()) return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")) +
                         QStringLiteral("   ") + ScrubLogText(text) + QStringLiteral("\r\n");
    // Held from opening to writing, so lines from the network and parsing threads do not mix. A
    // file that cannot be opened loses the line without an error.
    std::lock_guard guard(FLogLock);
    QFile file(FLogFileName);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly)) file.write(line.toUtf8());
}

// -- Device data --------------------------------------------------------------

TAndroidServer::TDeviceData TAndroidServer::Device() const {
    // Returns a copy taken under the lock. The getters below each take their own, so code that
    // needs several matching values should call Device once.
    std::lock_guard guard(FDeviceLock);
    return FDevice;
}

qint32 TAndroidServer::DeviceVersion() const { return Device().Version; }
QString TAndroidServer::DeviceManufacturer() const { return Device().Manufacturer; }
QString TAndroidServer::DeviceModel() const { return Device().Model; }
QString TAndroidServer::DeviceUUID() const { return Device().UUID; }
qint32 TAndroidServer::ClientID() const { return Device().ClientID; }
qint32 TAndroidServer::DeviceSyncVersion() const { return Device().SyncVersion; }
bool TAndroidServer::NewContactsType() const { return Device().NewContactsType; }
TDateTime TAndroidServer::TimeDiff() const { return Device().TimeDiff; }

// -- Parsing ------------------------------------------------------------------

void TAndroidServer::DoParseData() {
    QString text;
    {
        std::lock_guard guard(FQueueLock);
        if (FQueue.empty()) return;
        text = std::move(FQueue.front());
        FQueue.pop_front();
    }
    FRecText = text;
    if (!FIdentified) {
        // Until the phone has told who it is, only control commands count.
        int type = 255, id = -1;
        // A message whose envelope cannot be read counts as type 255 and is dropped like any other
        // that is not a control command.
        try {
            ScanEnvelope(text, type, id);
        } catch (const EVexaError&) {
            type = 255;
        }
        if (type != 4) {
            LogOut(QStringLiteral("Message of type %1 before the device information dropped").arg(type));
            return;
        }
    }
    if (FFullLog) LogOut(FullLogText(text));
    // False means ParseData has already undone the message. Exceptions from AnswerMessage pass
    // through here to the caller.
    if (!ParseData(text)) LogOut(QStringLiteral("XML Parsing error"));
}

void TAndroidServer::ScanEnvelope(const QString& Text, int& Type, int& Id) {
    // These values stay when the message has no such element; neither matches a type or id handled
    // here.
    Type = 255;
    Id = -1;
    bool haveType = false, haveId = false;
    int depth = 0;
    TAnSXmlScanner S(Text);
    while (!(haveType && haveId) && S.Scan()) {
        if (S.PartType() == TAnSXmlScanner::ptStartTag) {
            ++depth;
        } else if (S.PartType() == TAnSXmlScanner::ptEndTag) {
            // Depth 2 at an end tag means a direct child of the root: command makes 1, type makes
            // 2. A type element inside a contact lies deeper and is passed over. The scan stops
            // once both values are found, so a long message is not read to its end when they stand
            // at the front.
            if (depth == 2) {
                if (!haveType && S.Name() == u"type") {
                    Type = AnSToInt(S.Content(), 0);
                    haveType = true;
                } else if (!haveId && S.Name() == u"id") {
                    Id = AnSToInt(S.Content(), 0);
                    haveId = true;
                }
            }
            --depth;
        }
    }
}

bool TAndroidServer::TransferCancelled(const TAnSOnItemsTransfered& Handler, qint32 Count, qint32 Total) {
    bool cancel = false;
    if (Handler) Handler(Count, Total, cancel);
    // Stays false without a handler, so a transfer that nobody watches runs on.
    return cancel;
}

bool TAndroidServer::ParseData(const QString& Data) {
    // Our own copy: a message parsed inside a batch wait replaces RecText.
    const QString Text = Data;
    int type = 255, id = -1;
    // What a failed message must leave as it was.
    const size_t contacts0 = FContacts.size(), groups0 = FContGroups.size(), calendars0 = FCalendars.size(),
                 events0 = FEvents.size();
    const qint32 transContacts0 = FTransferedContactsCount, totalContacts0 = FTotalContactsCount,
                 transEvents0 = FTransferedEventsCount, totalEvents0 = FTotalEventsCount;
    // Holds just the IDs this message added, because FAddedContactIDs also keeps those of earlier
    // batches, which must survive a failure.
    std::vector<qint32> addedIDs;
    // Work goes on in a copy, so other threads do not see half-read device data and a failed
    // message needs no restoring here.
    TDeviceData device = Device();
    std::vector<QString> statuses;
    bool more = false, cancelled = false;
    try {
        ScanEnvelope(Text, type, id);
        const bool info = type == 4 && id == 3;
        if (info) device.NewContactsType = false;
        int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
        qsizetype recordStart = -1;
        TAnSXmlScanner S(Text);
        bool ended = false;
        while (!ended && !cancelled && S.Scan()) {
            const TAnSXmlScanner::TPartType part = S.PartType();
            if (part == TAnSXmlScanner::ptContent) continue;
            const QStringView name = S.Name();
            if (part == TAnSXmlScanner::ptStartTag) {
                if (info && name == u"NOW") {
                    // Starts from defaults, so a date element read earlier in the message cannot
                    // slip into the phone's clock time.
                    year = month = day = 1;
                    hour = minute = second = msec = 0;
                } else if ((type == 3 || type == 7) && name == u"status") {
                    // Remembers where the element begins, so its whole text can be cut out at the
                    // end tag and handled after parsing has succeeded.
                    recordStart = S.PartStart();
                } else if (type == 1 && name == u"group") {
                    // A record reads its own element from the message's scanner.
                    NewContGroup()->LoadFromScanner(S);
                } else if (type == 1 && name == u"contact") {
                    TAnSContact* c = NewContact();
                    c->LoadFromScanner(S);
                    // The ID is known only after loading, so the contact is created first and
                    // taken off again if it is a duplicate. IDs 5, 7, 5 leave two contacts and a
                    // count of 2.
                    if (!FAddedContactIDs.contains(c->JoinedContactID())) {
                        FAddedContactIDs.insert(c->JoinedContactID());
                        addedIDs.push_back(c->JoinedContactID());
                        ++FTransferedContactsCount;
                    } else {
                        FContacts.pop_back();
                    }
                    // Also called for a duplicate, then with an unchanged count. A cancel ends the
                    // loop at once, and the rest of the message is not read.
                    cancelled = TransferCancelled(OnContactsReceivedCount, FTransferedContactsCount, FTotalContactsCount);
                } else if (type == 5 && name == u"calendar") {
                    NewCalendar()->LoadFromScanner(S);
                } else if (type == 5 && name == u"event") {
                    NewEvent()->LoadFromScanner(S);
                    ++FTransferedEventsCount;
                    cancelled = TransferCancelled(OnEventsReceivedCount, FTransferedEventsCount, FTotalEventsCount);
                }
                continue;
            }
            if (part == TAnSXmlScanner::ptEmptyTag) {
                if (name == u"newContactsType") device.NewContactsType = true;
                continue;
            }
            const QString& v = S.Content();
            // Cuts from the start tag up to and including the end tag that was just scanned.
            auto element = [&] { return Text.mid(recordStart, S.PartEnd() - recordStart); };
            if (name == u"status" && (type == 3 || type == 7) && recordStart >= 0) {
                statuses.push_back(element());
            } else if (name == u"command") {
                if (type == 4) {
                    if (id == 0 && OnClientDeactivated) OnClientDeactivated(this);
                    if (id == 1 && OnClientActivated) OnClientActivated(this);
                    ended = true;
                }
                // Id 1 on a contact or calendar message means another batch follows; with any
                // other id this batch is the last.
                if (type == 1 || type == 5) more = id == 1;
            } else if (name == u"count") {
                if (type == 1) {
                    // Sets the progress back to 0, so the count has to come before the records it
                    // counts.
                    FTotalContactsCount = AnSToInt(v, 0);
                    FTransferedContactsCount = 0;
                } else if (type == 5) {
                    FTotalEventsCount = AnSToInt(v, 0);
                    FTransferedEventsCount = 0;
                }
            } else if (name == u"day") day = AnSToInt(v, 1);
            else if (name == u"month") month = AnSToInt(v, 1);
            else if (name == u"year") year = AnSToInt(v, 1);
            else if (name == u"hour") hour = AnSToInt(v, 0);
            else if (name == u"minute") minute = AnSToInt(v, 0);
            else if (name == u"second") second = AnSToInt(v, 0);
            else if (name == u"millisecond") msec = AnSToInt(v, 0);
            else if (info) {
                if (name == u"UUID") device.UUID = v;
                else if (name == u"ClientID") device.ClientID = AnSToInt(v, 0);
                else if (name == u"MANUFACTURER") device.Manufacturer = v;
                else if (name == u"MODEL") device.Model = v;
                else if (name == u"VERSION") device.Version = AnSToInt(v, 0);
                else if (name == u"syncVersion") device.SyncVersion = AnSToInt(v, 0);
                else if (name == u"NOW") {
                    // The date parts are children of NOW and so are complete at its end tag. The
                    // phone sends UTC. The difference is positive when this computer is ahead:
                    // 12:00:30 here against 12:00:00 there gives plus 30 seconds.
                    const TDateTime phone = UTCToLocal(TDateTime::Encode(year, month, day, hour, minute, second, msec));
                    device.TimeDiff = TDateTime(double(TDateTime::Now()) - double(phone));
                }
            }
        }
    } catch (const std::exception& e) {
        // Nothing of a failed message stays.
        while (FEvents.size() > events0) FEvents.pop_back();
        while (FCalendars.size() > calendars0) FCalendars.pop_back();
        while (FContacts.size() > contacts0) FContacts.pop_back();
        while (FContGroups.size() > groups0) FContGroups.pop_back();
        // Without this, contacts sent again after the failure would be taken for duplicates and
        // left out.
        for (qint32 n : addedIDs) FAddedContactIDs.remove(n);
        FTransferedContactsCount = transContacts0;
        FTotalContactsCount = totalContacts0;
        FTransferedEventsCount = transEvents0;
        FTotalEventsCount = totalEvents0;
        const auto* ve = dynamic_cast<const EVexaError*>(&e);
        LogOut(ve ? ve->Message() : QString::fromUtf8(e.what()));
        return false;
    }
    {
        std::lock_guard guard(FDeviceLock);
        // Other messages write back just the flag, so an identity changed by a disconnect during
        // parsing is not overwritten with the older copy.
        if (type == 4 && id == 3) FDevice = device;
        else FDevice.NewContactsType = device.NewContactsType;
    }
    for (const QString& status : statuses) {
        // Each status has its own try, so one broken element does not keep the others from being
        // handled.
        try {
            if (type == 3) ReadContactStatus(status);
            else ReadCalendarStatus(status);
        } catch (const std::exception&) {
            // A broken status leaves its operation pending.
        }
    }
    LogOut(QStringLiteral("XML Parsed"));

    // Stands outside the try above, so an exception from here reaches the caller and the records
    // already read stay in the lists.
    AnswerMessage(type, id, more, cancelled, device);
    return true;
}

void TAndroidServer::AnswerMessage(int type, int id, bool more, bool cancelled, const TDeviceData& device) {
    if (!more || cancelled) {
        if (type == 1) {
            // Compares the whole list with the announced total after the last batch: 200 announced
            // and 199 held is an error, and OnContactsReceived is not raised.
            if (qint32(FContacts.size()) != FTotalContactsCount)
                throw EVexaError(QStringLiteral("Transfered and received numbers of items do not match!"));
            if (OnContactsReceived) OnContactsReceived(this);
        } else if (type == 5) {
            if (qint32(FEvents.size()) != FTotalEventsCount)
                throw EVexaError(QStringLiteral("Transfered and received numbers of items do not match!"));
            if (OnCalendarsReceived) OnCalendarsReceived(this);
        }
    }
    if (type == 3) {
        // The statuses were applied before this call. Completion is reported only if nothing is
        // pending after it; otherwise the next status message comes through here again.
        BatchStoreContacts(false);
        if (FPendingContactOperations.empty()) {
            StatusesAnswered(StoringContacts);
            if (OnContactStatusesReceived) OnContactStatusesReceived(this);
        }
    } else if (type == 7) {
        BatchStoreCalendars(false);
        if (FPendingCalendarsOperations.empty()) {
            StatusesAnswered(StoringCalendars);
            if (OnCalendarsStatusesReceived) OnCalendarsStatusesReceived(this);
        }
    }
    if (cancelled) {
        SendCommand(ControlCommandText(4, 5));
    } else if (more) {
        if (!ClientConnected()) throw EVexaError(QStringLiteral("No client connected"));
        // The next batch is asked for with another type than the one it arrives as: contacts come
        // as 1 and are requested with 2, calendars come as 5 and are requested with 6.
        if (type == 1) SendCommand(ControlCommandText(2, 1));
        else if (type == 5) SendCommand(ControlCommandText(6, 1));
    } else if (type == 4 && id == 3) {
        // Setting the flag lets data messages through DoParseData and satisfies the timer from
        // Accept. A phone with another UUID still gets the version information, but it stays
        // unidentified and is closed when that timer fires.
        if (FSyncDeviceUUID.isEmpty() || device.UUID.trimmed() == FSyncDeviceUUID) FIdentified = true;
        else LogOut(QStringLiteral("Device information of another phone: ") + device.UUID);
        SendVersionInfo();
        if (OnInfoReceived) OnInfoReceived(this);
    }
}

// -- Lists --------------------------------------------------------------------

TAnSContact* TAndroidServer::NewContact() {
    // The list owns the record; the returned pointer is good until the record is removed or a
    // failed message is undone.
    FContacts.push_back(std::make_unique<TAnSContact>(this));
    return FContacts.back().get();
}

TAnSContGroup* TAndroidServer::NewContGroup() {
    FContGroups.push_back(std::make_unique<TAnSContGroup>(this));
    return FContGroups.back().get();
}

TAnSCalendar* TAndroidServer::NewCalendar() {
    FCalendars.push_back(std::make_unique<TAnSCalendar>(this));
    return FCalendars.back().get();
}

TAnSEvent* TAndroidServer::NewEvent() {
    FEvents.push_back(std::make_unique<TAnSEvent>(this));
    TAnSEvent* e = FEvents.back().get();
    // Gives the event the first calendar that has an account name, so calendars must be in the
    // list before the events that should get one this way.
    for (const auto& c : FCalendars)
        if (!c->AccountName().isEmpty()) {
            e->FCalendar = c.get();
            break;
        }
    return e;
}

TAnSCalendar* TAndroidServer::CalendarWithID(const QString& ID) const {
    for (const auto& c : FCalendars)
        if (c->ID() == ID) return c.get();
    return nullptr;
}

TAnSContGroup* TAndroidServer::ContGroupWithID(qint32 ID) const {
    for (const auto& g : FContGroups)
        if (g->ID() == ID) return g.get();
    return nullptr;
}

TAnSContGroup* TAndroidServer::DefaultContGroup() const {
    for (const auto& g : FContGroups)
        if (g->SystemID() == u"Contacts") return g.get();
    return nullptr;
}

// Walks the whole map because it is keyed by number, not by record, and one record can stand under
// several: if 3 and 8 both point to it, both entries go.
void TAndroidServer::DropPending(std::map<qint64, TAnSRecord*>& Pending, TAnSRecord* Record) {
    for (auto it = Pending.begin(); it != Pending.end();) {
        if (it->second == Record) it = Pending.erase(it);
        else ++it;
    }
    // The set works by address, so the entry must go before the record is destroyed; a new record
    // could be given the same address.
    FResentWithoutID.remove(Record);
}

void TAndroidServer::RemoveContact(TAnSContact* Contact) {
    // Comes before the erase, which destroys the contact and would leave dangling pointers in the
    // pending map.
    DropPending(FPendingContactOperations, Contact);
    EraseRecord(FContacts, Contact);
}

void TAndroidServer::RemoveContGroup(TAnSContGroup* Group) {
    // Each contact lets go of the group while it still exists; the contacts themselves stay.
    for (const auto& c : FContacts) c->RemoveFromGroup(Group);
    DropPending(FPendingContactOperations, Group);
    EraseRecord(FContGroups, Group);
}

void TAndroidServer::RemoveCalendar(TAnSCalendar* Calendar) {
    // The events stay in the list without a calendar, so code that reads FCalendar has to allow
    // for null.
    for (const auto& e : FEvents)
        if (e->FCalendar == Calendar) e->FCalendar = nullptr;
    DropPending(FPendingCalendarsOperations, Calendar);
    EraseRecord(FCalendars, Calendar);
}

void TAndroidServer::RemoveEvent(TAnSEvent* Event) {
    DropPending(FPendingCalendarsOperations, Event);
    EraseRecord(FEvents, Event);
}
