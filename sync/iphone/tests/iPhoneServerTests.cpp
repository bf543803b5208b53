// The iPhone server over loopback with a fake phone: framing, the single
// client, the device information, the store batches, hostile input, the
// deadlines of an unidentified peer and the announcement.
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"
#include "sync/framework/SynchrThread.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPhoneServer.h"
#include "sync/iphone/tests/iPhonePeer.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>

using namespace vexatest;

namespace {

// Announces nothing; records what the server asked of it.
class TFakeRegistrar : public TBonjourRegistrar {
public:
    // Lives outside the registrar because the server owns the registrar through a unique_ptr. The
    // holder of the state must outlive that server, since the destructor still writes to it.
    struct TState {
        QStringList Names;
        QString Type;
        quint16 Port = 0;
        int Unregistered = 0;
        bool Fail = false;
        // The way back to the registrar after ownership has moved to the server. A test needs it
        // to raise OnCollision. It is null once the registrar is destroyed, and it points to the
        // one built last when several share a state.
        TFakeRegistrar* Self = nullptr;
    };
    explicit TFakeRegistrar(TState& State) : FState(State) { FState.Self = this; }
    ~TFakeRegistrar() override { FState.Self = nullptr; }
    QString DefaultName() override { return QStringLiteral("testhost"); }
    QString AlternativeName(const QString& Name) override { return Name + QStringLiteral(" #2"); }
    // A refused registration records nothing, so Names holds one entry per successful call.
    // Renewals can therefore be counted by its size.
    bool Register(const QString& Name, const QString& Type, quint16 Port, QString& Error) override {
        if (FState.Fail) {
            Error = QStringLiteral("fake failure");
            return false;
        }
        FState.Names.append(Name);
        FState.Type = Type;
        FState.Port = Port;
        return true;
    }
    void Unregister() override { ++FState.Unregistered; }

private:
    TState& FState;
};

// The device information used here states 11:59 on the same day, so this noon gives a clock offset
// of exactly one minute.
const qint64 ClockUTC = QDateTime(QDate(2026, 12, 20), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();

class ServerTest : public ::testing::Test {
protected:
    // The clock is set before anything takes a time from it, and the handlers are set before Start
    // so that the lines and the announcement of the start itself are recorded. Port 0 lets the
    // system pick a free port, and Server.Port() then tells which one it was.
    void SetUp() override {
        TDateTime::SetClockForTestingUTC(ClockUTC);
        Server.SetPort(0);
        Server.SetBonjourRegistrar(std::make_unique<TFakeRegistrar>(Bonjour));
        Server.OnLog = [this](QObject*, const QString& Text) { Log.append(Text); };
        Server.OnReadFailure = [this](std::exception_ptr) { ++ReadFailures; };
        Server.OnInfoReceived = [this](QObject*) { ++InfoReceived; };
        Server.Start();
    }
    // Runs before the members are destroyed, so the server is taken down with the real clock back
    // in place.
    void TearDown() override { TDateTime::ReleaseClockForTesting(); }

    // Counts from ClockUTC, not from the last call: Advance(61) followed by Advance(6) leaves the
    // clock at 12:00:06. Between calls only real time passes, which lets a test tell a deadline by
    // this clock from mere waiting.
    void Advance(int Seconds) { TDateTime::SetClockForTestingUTC(ClockUTC + qint64(Seconds) * 1000); }

    // A fake phone that has connected and identified itself.
    std::unique_ptr<TiPhonePeer> Phone(TiPhonePeer::Handler Responder = {}) {
        // The connection has to be accepted before the information is sent, and the server has to
        // have identified the phone before a test sends records, because records from an
        // unidentified peer are dropped. EXPECT is used because ASSERT cannot return from a
        // function with a result.
        auto peer = std::make_unique<TiPhonePeer>(Server.Port(), std::move(Responder));
        EXPECT_TRUE(ProcessUntil([&] { return Server.ClientConnected(); }, 5000));
        peer->Send(DeviceInfoMessage());
        EXPECT_TRUE(ProcessUntil([&] { return Server.Identified(); }, 5000));
        return peer;
    }

    // Identifies the device without a connection, for ParseData cases.
    void Identify() {
        // A failing ASSERT leaves only this helper. The calling test goes on.
        ASSERT_TRUE(Server.ParseData(QString::fromUtf8(DeviceInfoMessage())));
        ASSERT_TRUE(Server.Identified());
    }

    // Counts entries equal to the whole text. Lines with a variable tail, such as an address or an
    // error text, need the prefix count below.
    int Lines(const QString& Text) const { return int(Log.count(Text)); }
    int LinesStartingWith(const QString& Text) const {
        return int(std::count_if(Log.begin(), Log.end(), [&](const QString& l) { return l.startsWith(Text); }));
    }

    // Stands before Server, so the zone is in force when the server is built and until it is gone.
    // With a zero offset, local times and UTC times have the same numbers.
    vexatest::TZoneScope Zone{"UTC0"};
    TFakeRegistrar::TState Bonjour;
    QStringList Log;
    int ReadFailures = 0;
    int InfoReceived = 0;
    // Last: it logs and counts into the members above until it is gone.
    TiPhoneServer Server;
};

// The count of 100 is the total the phone claims, whatever the chunk holds, and it comes back as
// the second number of the progress event. Without groups the element is left out altogether
// instead of being sent empty.
QByteArray ContactsChunk(int Id, const QByteArray& Contacts, const QByteArray& Groups = {}) {
    return PhoneMessage(1, Id, "<count>100</count>" + (Groups.isEmpty() ? QByteArray() : "<groups>" + Groups + "</groups>") +
                                   "<contacts>" + Contacts + "</contacts>");
}

// ---- framing -------------------------------------------------------------------

TEST_F(ServerTest, twoMessagesInOneWriteAreBothHandledInOrder) {
    auto phone = Phone();
    // The line break between the two messages belongs to neither. The framing has to step over it,
    // or the second message would not start cleanly.
    phone->Send(PhoneMessage(4, 1) + "\r\n" + PhoneMessage(4, 0));
    ASSERT_TRUE(ProcessUntil([&] { return Log.contains(QStringLiteral("Client deactivated")); }, 5000));
    EXPECT_LT(Log.indexOf(QStringLiteral("Client activated")), Log.indexOf(QStringLiteral("Client deactivated")));
    EXPECT_EQ(ReadFailures, 0);
}

TEST_F(ServerTest, messageSentByteByByteKeepsItsMultiByteCharacters) {
    auto phone = Phone();
    // The characters take two, three and four bytes in UTF-8. Sent in pieces of one byte, each of
    // them is cut, so the server may decode only a complete message and not what a single read
    // delivers.
    const QString name = QStringLiteral("Zo\u00eb \u65e5\u672c \U0001F600");
    phone->SendPieces(ContactsChunk(0, "<contact><firstName>" + name.toUtf8() + "</firstName></contact>"), 1);
    ASSERT_TRUE(ProcessUntil([&] { return Server.ContactsCount() == 1; }, 10000));
    EXPECT_EQ(Server.GetContact(0)->FirstName(), name);
}

TEST_F(ServerTest, partialMessageOlderThanAMinuteIsDropped) {
    auto phone = Phone();
    // Has no closing command tag, so it stays in the receive buffer waiting for the rest.
    const QByteArray partial = "<?xml version=\"1.0\"?><command><type>1</type><id>0</id><contacts><contact><firstName>Old";
    phone->Send(partial);
    // The clock may move only after the server has taken in the whole partial message. Otherwise
    // it could arrive under the new time and would not be old.
    ASSERT_TRUE(ProcessUntil([&] { return Server.ReceiveBufferBytes() == partial.size(); }, 5000));
    // One second past the minute. If the old bytes were kept, the next message would be appended
    // to them, and the result would be a parse failure and not a contact named New.
    Advance(61);
    phone->Send(ContactsChunk(0, "<contact><firstName>New</firstName></contact>"));
    ASSERT_TRUE(ProcessUntil([&] { return Server.ContactsCount() == 1; }, 5000));
    EXPECT_EQ(Server.GetContact(0)->FirstName(), QStringLiteral("New"));
    EXPECT_EQ(ReadFailures, 0);
}

TEST_F(ServerTest, oversizedMessageClosesTheConnectionUnparsed) {
    // The device information must still fit under this cap, because Phone() waits for the
    // identification. The 2000 bytes of the next message do not.
    Server.SetMessageCap(1000);
    auto phone = Phone();
    phone->Send(ContactsChunk(0, QByteArray(2000, 'x')));
    ASSERT_TRUE(ProcessUntil([&] { return phone->Closed(); }, 5000));
    EXPECT_EQ(Lines(QStringLiteral("Message too long")), 1);
    EXPECT_EQ(Server.ContactsCount(), 0);
    EXPECT_FALSE(Server.ClientConnected());
}

// ---- connection ----------------------------------------------------------------

TEST_F(ServerTest, secondPhoneIsRejectedAndTheFirstGoesOn) {
    auto first = Phone();
    int disconnects = 0;
    // Set after the first phone is in, so it would show a rejected peer being mistaken for the
    // client that left.
    Server.OnClientDisconnect = [&](QObject*) { ++disconnects; };
    TiPhonePeer second(Server.Port());
    ASSERT_TRUE(ProcessUntil([&] { return second.Closed(); }, 5000));
    EXPECT_EQ(LinesStartingWith(QStringLiteral("Client 127.0.0.1 rejected because of existing connected client")), 1);
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(Server.DeviceName(), QStringLiteral("Test Phone"));
    // The rejection must leave the first connection usable, not just open.
    first->Send(ContactsChunk(0, "<contact><lastName>Still</lastName></contact>"));
    EXPECT_TRUE(ProcessUntil([&] { return Server.ContactsCount() == 1; }, 5000));
}

TEST_F(ServerTest, ownersFailingHandlersAreReportedNotThrownThroughTheLoop) {
    // The two exceptions come from different places, accepting a connection and handling a
    // message. Each has to end in OnReadFailure. That the second is reached at all shows that the
    // connection outlives the first.
    Server.OnClientConnect = [](QObject*) { throw EVexaError(QStringLiteral("connect handler failed")); };
    Server.OnInfoReceived = [](QObject*) { throw EVexaError(QStringLiteral("info handler failed")); };
    TiPhonePeer phone(Server.Port());
    ASSERT_TRUE(ProcessUntil([&] { return ReadFailures == 1; }, 5000));
    phone.Send(DeviceInfoMessage());
    EXPECT_TRUE(ProcessUntil([&] { return ReadFailures == 2; }, 5000));
}

TEST_F(ServerTest, stopWithAClientRaisesDisconnectOnceWithoutALine) {
    auto phone = Phone();
    int disconnects = 0;
    Server.OnClientDisconnect = [&](QObject*) { ++disconnects; };
    // The event is raised from within Stop, so the count can be checked without running the loop.
    // The log gets the line of the stop but none for the client.
    Server.Stop();
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(LinesStartingWith(QStringLiteral("Client 127.0.0.1 disconnected")), 0);
    EXPECT_EQ(Lines(QStringLiteral("Server stopped")), 1);
    EXPECT_TRUE(Server.UUID().isEmpty());
    // A second Stop does nothing: the count of its log line stays at one.
    Server.Stop();
    EXPECT_EQ(Lines(QStringLiteral("Server stopped")), 1);
    // Without a client SyncDone is tolerated, while ClientDisconnect raises.
    Server.SyncDone();
    EXPECT_THROW(Server.ClientDisconnect(), EVexaError);
}

TEST_F(ServerTest, takenPortRaisesWithTheWinsockNumber) {
    TiPhoneServer other;
    other.SetBonjourRegistrar(std::make_unique<TFakeRegistrar>(Bonjour));
    // The fixture's server is already listening on this port, so the bind has to fail.
    other.SetPort(Server.Port());
    try {
        other.Start();
        FAIL() << "Start succeeded on a taken port";
    } catch (const EVexaError& e) {
        // The text carries Winsock's number for an address in use, so the message reads the same
        // whatever number the platform itself gives.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("(10048)"))) << e.Message().toStdString();
    }
}

// ---- device information --------------------------------------------------------

TEST_F(ServerTest, deviceInformationSetsEveryFieldAndTheClockOffset) {
    // UUID stands before type and id, so fields have to be kept from wherever they occur in the
    // command. The empty contact belongs to another kind of message and must not be stored.
    const QString text = QStringLiteral(
        "<command><UUID>u-1</UUID><type>4</type><id>3</id><name>Anna's phone</name><systemVersion>17.2</systemVersion>"
        "<syncVersion>4</syncVersion><NOW><year>2026</year><month>12</month><day>20</day><hour>11</hour><minute>59</minute>"
        "<second>0</second></NOW><contacts><contact/></contacts></command>");
    ASSERT_TRUE(Server.ParseData(text));
    EXPECT_EQ(InfoReceived, 1);
    EXPECT_EQ(Server.UUID(), QStringLiteral("u-1"));
    EXPECT_EQ(Server.DeviceName(), QStringLiteral("Anna's phone"));
    EXPECT_EQ(Server.iOSVersion(), QStringLiteral("17.2"));
    EXPECT_EQ(Server.SyncVersion(), 4);
    // TimeDiff is in days. The server's 12:00:00 less the phone's 11:59:00 is 1/1440 day, and
    // times 86400 that is 60 seconds. The tolerance covers the rounding of the floating-point
    // days.
    EXPECT_NEAR(Server.TimeDiff().Value() * 86400.0, 60.0, 0.01);
    EXPECT_EQ(Server.ContactsCount(), 0);
    EXPECT_EQ(Lines(QStringLiteral("XML Parsed")), 0);
}

TEST_F(ServerTest, incompleteDeviceInformationSetsNothing) {
    // A complete, valid time. The cases that are about something else use it, so that each fails
    // for the one reason in its name.
    const QByteArray now = "<year>2026</year><month>12</month><day>20</day><hour>11</hour><minute>59</minute><second>0</second>";
    struct TCase {
        const char* Name;
        QByteArray Body;
    };
    const TCase cases[] = {
        {"no syncVersion", "<UUID>u</UUID><NOW>" + now + "</NOW>"},
        {"no NOW", "<UUID>u</UUID><syncVersion>1</syncVersion>"},
        {"NOW without minute", "<UUID>u</UUID><syncVersion>1</syncVersion><NOW><year>2026</year><month>12</month><day>20</day>"
                               "<hour>11</hour><second>0</second></NOW>"},
        {"syncVersion no number", "<UUID>u</UUID><syncVersion>x</syncVersion><NOW>" + now + "</NOW>"},
        {"impossible date", "<UUID>u</UUID><syncVersion>1</syncVersion><NOW><year>2026</year><month>4</month><day>31</day>"
                            "<hour>1</hour><minute>0</minute><second>0</second></NOW>"},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        // Nothing is reset between the cases. Each relies on the one before having left the server
        // untouched, which is what the checks below establish.
        EXPECT_FALSE(Server.ParseData(QString::fromUtf8(PhoneMessage(4, 3, t.Body))));
        EXPECT_EQ(InfoReceived, 0);
        EXPECT_TRUE(Server.UUID().isEmpty());
        EXPECT_EQ(Server.SyncVersion(), 0);
        EXPECT_FALSE(Server.Identified());
    }
}

TEST_F(ServerTest, idBeforeTypeAndForeignRootDoNothing) {
    // The same type and id as device information, but in the wrong order. The message is well
    // formed, so it parses, yet it is not taken as that kind.
    EXPECT_TRUE(Server.ParseData(QStringLiteral("<command><id>3</id><type>4</type><UUID>u</UUID></command>")));
    EXPECT_EQ(InfoReceived, 0);
    // Emptied so that the comparison below covers the whole log: a message with a foreign root
    // leaves this single line and nothing else.
    Log.clear();
    EXPECT_TRUE(Server.ParseData(QStringLiteral("<answer><type>4</type><id>3</id></answer>")));
    EXPECT_EQ(Log, QStringList{QStringLiteral("XML Parsed")});
}

TEST_F(ServerTest, dataBeforeIdentificationIsDropped) {
    // Dropping is not a parse failure: the result is true, and only the count shows that the
    // contact was not taken.
    EXPECT_TRUE(Server.ParseData(QString::fromUtf8(ContactsChunk(0, "<contact/>"))));
    EXPECT_EQ(Server.ContactsCount(), 0);
    Server.SetExpectedDeviceUUID(QStringLiteral("paired"));
    // With an expected UUID set, a phone with another one still raises OnInfoReceived, so the
    // owner learns of it, but it does not count as identified and its records are dropped like
    // those of a silent peer.
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(DeviceInfoMessage("stranger"))));
    EXPECT_EQ(InfoReceived, 1);
    EXPECT_FALSE(Server.Identified());
    EXPECT_TRUE(Server.ParseData(QString::fromUtf8(ContactsChunk(0, "<contact/>"))));
    EXPECT_EQ(Server.ContactsCount(), 0);
    // The same server accepts the right device afterwards. The stranger's information does not
    // lock it out.
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(DeviceInfoMessage("paired"))));
    EXPECT_TRUE(Server.Identified());
    EXPECT_TRUE(Server.ParseData(QString::fromUtf8(ContactsChunk(0, "<contact/>"))));
    EXPECT_EQ(Server.ContactsCount(), 1);
}

TEST_F(ServerTest, idleUnidentifiedPeerIsClosedAfterAMinute) {
    TiPhonePeer peer(Server.Port());
    ASSERT_TRUE(ProcessUntil([&] { return Server.ClientConnected(); }, 5000));
    // Real time goes by while the testing clock stands still. The server gets the chance to check
    // its deadline and must find that it has not passed.
    ProcessFor(1200);
    EXPECT_FALSE(peer.Closed());
    Advance(61);
    EXPECT_TRUE(ProcessUntil([&] { return peer.Closed(); }, 5000));
    EXPECT_FALSE(Server.ClientConnected());
}

TEST_F(ServerTest, peerHoldingOnAfterDisconnectIsClosed) {
    auto phone = Phone();
    // Does not cut the connection itself: the phone gets time to leave. This one stays, so the
    // server has to close once its own clock is six seconds on, though not before.
    Server.ClientDisconnect();
    ProcessFor(1200);
    EXPECT_FALSE(phone->Closed());
    Advance(6);
    EXPECT_TRUE(ProcessUntil([&] { return phone->Closed(); }, 5000));
}

TEST_F(ServerTest, phoneStampsTakeTheClockOffset) {
    Identify(); // the phone's clock is a minute behind
    // The phone writes 10:00 by its own clock, and with the offset of one minute the record must
    // say 10:01. The tolerance of 1e-7 day is under nine milliseconds.
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(ContactsChunk(
        0, "<contact><dateModified><year>2026</year><month>12</month><day>20</day><hour>10</hour><minute>0</minute>"
           "<second>0</second></dateModified></contact>"))));
    ASSERT_EQ(Server.ContactsCount(), 1);
    EXPECT_NEAR(Server.GetContact(0)->UpdatedTime().Value(), TDateTime::Encode(2026, 12, 20, 10, 1).Value(), 1e-7);
}

// ---- hostile input -------------------------------------------------------------

TEST_F(ServerTest, malformedMessagesChangeNothing) {
    Identify();
    // The state that the cases must not disturb: one contact that is a member of one group, and
    // below it one calendar. The empty default element is enough to make that calendar the default
    // one.
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(ContactsChunk(0, "<contact><recordId>1</recordId><groupID>7</groupID></contact>",
                                                                 "<group><id>7</id><name>G</name></group>"))));
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(PhoneMessage(5, 0, "<calendars><calendar><recordId>c</recordId><default/></calendar></calendars>"))));
    TiPSContact* kept = Server.GetContact(0);
    // Marks the contact as changed without sending it. A failing message that replaced the contact
    // or reset it would lose the mark or the pointer.
    kept->Store(true);
    const QString uuid = Server.UUID();
    const QByteArray good = "<contact><firstName>ok</firstName></contact>";
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    // Several cases put valid data in front of the faulty part. A message is taken as a whole or
    // not at all, so the good contact before a bad recordId must not show up, nor may the group
    // ahead of an impossible birthday. Both spellings of a document type are refused, whether or
    // not a comment precedes it.
    const TCase cases[] = {
        {"not XML", "<command><type>1</type><id>0</id><contacts><contact>"},
        {"no XML at all", "\xff\xfe garbage </command>"},
        {"broken UTF-8", "<command><type>1</type><id>0</id><contacts><contact><firstName>\xc3\x28</firstName></contact></contacts>"},
        {"DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE command [<!ENTITY a \"aaaa\">]><command><type>1</type><id>0</id>"
                    "<contacts><contact><firstName>&a;</firstName></contact></contacts></command>"},
        {"doctype in small letters after a comment",
         "<?xml version=\"1.0\"?><!-- x --><!doctype command [<!ENTITY a \"aaaa\">]><command><type>1</type><id>0</id>"
         "<contacts><contact><firstName>&a;</firstName></contact></contacts></command>"},
        {"count no number", PhoneMessage(1, 0, "<count>many</count><contacts>" + good + "</contacts>")},
        {"good contact then bad recordId", PhoneMessage(1, 0, "<contacts>" + good + "<contact><recordId>x</recordId></contact></contacts>")},
        {"31 April birthday", PhoneMessage(1, 0, "<contacts>" + good + "<contact><birthday><year>2000</year><month>4</month><day>31</day></birthday></contact></contacts>")},
        {"29 February without year", PhoneMessage(1, 0, "<groups><group><id>8</id></group></groups><contacts><contact><birthday><month>2</month><day>29</day></birthday></contact></contacts>")},
        {"stamp without second", PhoneMessage(1, 0, "<contacts><contact><dateCreated><year>2026</year><month>1</month><day>1</day><hour>1</hour><minute>1</minute></dateCreated></contact></contacts>")},
        {"event colour part missing", PhoneMessage(5, 0, "<calendars><calendar><recordId>d</recordId><default/><color><r>1</r></color></calendar></calendars>")},
        {"event rule without interval", PhoneMessage(5, 0, "<events><event><recurrenceRule><frequency>1</frequency></recurrenceRule></event></events>")},
        {"status opNum no number", PhoneMessage(3, 0, "<statuses><status><opNum>one</opNum><code>0</code></status></statuses>")},
        {"status without opNum", PhoneMessage(3, 0, "<statuses><status><code>0</code></status></statuses>")},
        {"device info after good data", PhoneMessage(4, 3, "<UUID>other</UUID><syncVersion>1</syncVersion>")},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        EXPECT_FALSE(Server.ParseData(QString::fromUtf8(t.Bytes)));
        EXPECT_EQ(Server.ContactsCount(), 1);
        EXPECT_EQ(Server.ContGroupsCount(), 1);
        EXPECT_EQ(Server.CalendarsCount(), 1);
        EXPECT_EQ(Server.EventsCount(), 0);
        EXPECT_EQ(Server.DefaultCalendar(), Server.GetCalendar(0));
        // Compares the address and not just the contents: the owner may hold on to a record across
        // a failed message.
        EXPECT_EQ(Server.GetContact(0), kept);
        EXPECT_TRUE(kept->Updated());
        EXPECT_EQ(kept->GroupsCount(), 1);
        EXPECT_EQ(Server.UUID(), uuid);
        // No operation number has been used, so nothing was sent and the status cases had no
        // operation to settle.
        EXPECT_EQ(Server.OpNumCounter(), 0);
    }
}

TEST_F(ServerTest, parseFailureOverTheWireIsLoggedAndReported) {
    auto phone = Phone();
    phone->Send(PhoneMessage(1, 0, "<contacts><contact><recordId>x</recordId></contact></contacts>"));
    ASSERT_TRUE(ProcessUntil([&] { return ReadFailures == 1; }, 5000));
    EXPECT_EQ(Lines(QStringLiteral("XML Parsing error")), 1);
    // The connection stays and the next message is handled.
    phone->Send(ContactsChunk(0, "<contact/>"));
    EXPECT_TRUE(ProcessUntil([&] { return Server.ContactsCount() == 1; }, 5000));
}

// ---- fetches and stores ----------------------------------------------------------

// Answers every store batch with code 0 and a new identifier per creation.
QList<QByteArray> AnswerAll(const QByteArray& Message) {
    // Types 3 and 7 are the store batches for contacts and for calendars. Anything else, such as a
    // fetch request, gets no answer.
    const int type = MessageType(Message);
    if (type != 3 && type != 7) return {};
    QByteArray statuses;
    // The identifier is derived from the operation number, so operation 4 gives 1004. An ID above
    // 1000 therefore proves that the record was settled by an answer from here.
    for (qint64 op : BatchOpNums(Message))
        statuses += "<status><opNum>" + QByteArray::number(op) + "</opNum><code>0</code><recordId>" + QByteArray::number(1000 + op) +
                    "</recordId></status>";
    return {PhoneMessage(type, 0, "<statuses>" + statuses + "</statuses>")};
}

TEST_F(ServerTest, storeSendsContainersFirstInBatchesOfTwenty) {
    auto phone = Phone(AnswerAll);
    phone->Send(ContactsChunk(0, {}, "<group><id>1</id></group><group><id>2</id></group><group><id>3</id></group>"));
    ASSERT_TRUE(ProcessUntil([&] { return Server.ContGroupsCount() == 3; }, 5000));
    // These groups came from the phone with identifiers, so their deletion has to be sent. Passing
    // true leaves it for the batch store.
    for (int i = 0; i < 3; ++i) Server.GetContGroup(i)->Delete(true);
    for (int i = 0; i < 45; ++i) Server.NewContact()->Store(true);
    int statusesReceived = 0;
    Server.OnContactStatusesReceived = [&](QObject*) { ++statusesReceived; };
    // Returns after the last answer has been handled, which is why the checks below need no
    // further waiting.
    Server.BatchStoreContacts(true);
    QList<QList<qint64>> batches;
    for (const QByteArray& m : phone->Received())
        if (MessageType(m) == 3) batches.append(BatchOpNums(m));
    // The three group deletions form a batch of their own although there would be room for more.
    // The 45 contacts then split into 20, 20 and 5.
    ASSERT_EQ(batches.size(), 4);
    EXPECT_EQ(batches[0].size(), 3);
    EXPECT_EQ(batches[1].size(), 20);
    EXPECT_EQ(batches[2].size(), 20);
    EXPECT_EQ(batches[3].size(), 5);
    // The numbers run on across the batches without a gap or a restart: 1 to 3 for the groups and
    // 4 to 48 for the contacts.
    qint64 expected = 1;
    for (const auto& batch : batches)
        for (qint64 op : batch) EXPECT_EQ(op, expected++);
    EXPECT_TRUE(phone->Received().first().isEmpty() == false);
    EXPECT_EQ(Server.ContGroupsCount(), 0);
    ASSERT_EQ(Server.ContactsCount(), 45);
    for (qsizetype i = 0; i < 45; ++i) {
        EXPECT_FALSE(Server.GetContact(i)->Updated());
        // The contacts took the operations 4 to 48, so their identifiers lie between 1004 and
        // 1048.
        EXPECT_GT(Server.GetContact(i)->ID(), 1000);
    }
    // Raised once for the whole store, not once for each of the four batches.
    EXPECT_EQ(statusesReceived, 1);
    EXPECT_FALSE(Server.StoringBlocked());
}

TEST_F(ServerTest, storeWithNothingToSendReturnsAtOnce) {
    auto phone = Phone(AnswerAll);
    TiPSContGroup* unsent = Server.NewContGroup();
    // The phone has never heard of this group, so there is nothing to tell it. The group simply
    // goes, and the store must not wait for an answer that will not come.
    unsent->Delete(true);
    Server.BatchStoreContacts(true);
    EXPECT_EQ(Server.ContGroupsCount(), 0);
    // Gives a batch sent by mistake the time to reach the phone before the received messages are
    // looked through.
    ProcessFor(100);
    for (const QByteArray& m : phone->Received()) EXPECT_NE(MessageType(m), 3);
}

TEST_F(ServerTest, statusAnswersSettleTheRecords) {
    struct TCase {
        const char* Name;
        QByteArray Status; // %1 = the operation number
        // The store messages expected in all, the repeated one included.
        int Batches;
        qint32 ID;
        bool Updated;
        qint32 Error;
        QString LogLine;
    };
    // A creation confirmed with code 0 but without a recordId cannot be settled, as the record
    // would have no identifier. It is sent a second time and only then counts as failed. A missing
    // code fails at once with -1, and an error code is kept as the contact's error. After a
    // failure the contact stays marked as updated.
    const TCase cases[] = {
        {"recordId 42", "<code>0</code><recordId>42</recordId>", 1, 42, false, 0, {}},
        {"no recordId: sent once more, then a failure", "<code>0</code>", 2, 0, true, -1, QStringLiteral("Operation #%1 error -1: ")},
        {"no code", "<description>busy</description>", 1, 0, true, -1, QStringLiteral("Operation #%1 error -1: busy")},
        {"error code", "<code>5</code><description>full</description>", 1, 0, true, 5, QStringLiteral("Operation #%1 error 5: full")},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        auto phone = Phone([&t](const QByteArray& m) -> QList<QByteArray> {
            if (MessageType(m) != 3) return {};
            QByteArray statuses;
            for (qint64 op : BatchOpNums(m)) statuses += "<status><opNum>" + QByteArray::number(op) + "</opNum>" + t.Status + "</status>";
            return {PhoneMessage(3, 0, "<statuses>" + statuses + "</statuses>")};
        });
        // Empties the list of the previous case as well, which the count of one below depends on.
        // The request itself gets no answer from this phone.
        Server.GetContacts();
        TiPSContact* c = Server.NewContact();
        c->SetLastName(QStringLiteral("New"));
        c->Store(true);
        // The counter holds the number used last, so the next operation gets one more.
        const qint64 firstOp = Server.OpNumCounter() + 1;
        Server.BatchStoreContacts(true);
        int batches = 0;
        // The comparison adds 1 for each store message and 0 for any other.
        for (const QByteArray& m : phone->Received()) batches += MessageType(m) == 3;
        EXPECT_EQ(batches, t.Batches);
        ASSERT_EQ(Server.ContactsCount(), 1);
        EXPECT_EQ(c->ID(), t.ID);
        EXPECT_EQ(c->Updated(), t.Updated);
        EXPECT_EQ(c->Error(), t.Error);
        if (!t.LogLine.isEmpty()) {
            // The line names the last attempt, as a repeated operation takes a new number. With
            // firstOp 2 and two batches that is 2 + 2 - 1 = 3.
            EXPECT_EQ(Lines(t.LogLine.arg(firstOp + t.Batches - 1)), 1);
        }
        EXPECT_EQ(Server.PendingContactOperationsCount(), 0);
        phone->Close();
        // The server takes one client at a time. Without this wait the phone of the next case
        // could be rejected, or Phone() could mistake the old connection for the new one.
        ASSERT_TRUE(ProcessUntil([&] { return !Server.ClientConnected(); }, 5000));
    }
}

TEST_F(ServerTest, confirmedGroupDeletionLeavesEveryMembership) {
    auto phone = Phone(AnswerAll);
    phone->Send(ContactsChunk(0, "<contact><recordId>4</recordId><groupID>9</groupID></contact>", "<group><id>9</id></group>"));
    ASSERT_TRUE(ProcessUntil([&] { return Server.ContactsCount() == 1; }, 5000));
    ASSERT_EQ(Server.GetContact(0)->GroupsCount(), 1);
    // Once the phone confirms the deletion, the group object is gone. The contact must have left
    // it by then, or its membership would refer to a freed group.
    Server.GetContGroup(0)->Delete(true);
    Server.BatchStoreContacts(true);
    EXPECT_EQ(Server.ContGroupsCount(), 0);
    EXPECT_EQ(Server.GetContact(0)->GroupsCount(), 0);
}

TEST_F(ServerTest, deletingTheDefaultCalendarClearsIt) {
    auto phone = Phone(AnswerAll);
    phone->Send(PhoneMessage(5, 0, "<calendars><calendar><recordId>c1</recordId><default>1</default><title>Home</title></calendar></calendars>"
                                   "<events><event><recordId>e1</recordId><calendarId>c1</calendarId></event></events>"));
    ASSERT_TRUE(ProcessUntil([&] { return Server.EventsCount() == 1; }, 5000));
    ASSERT_NE(Server.DefaultCalendar(), nullptr);
    // The event finds its calendar by the calendarId, so both calls give the same object and not
    // two equal ones.
    EXPECT_EQ(Server.GetEvent(0)->Calendar(), Server.DefaultCalendar());
    Server.DefaultCalendar()->Delete(true);
    Server.BatchStoreCalendars(true);
    EXPECT_EQ(Server.DefaultCalendar(), nullptr);
    EXPECT_EQ(Server.CalendarsCount(), 0);
    // The event outlives its calendar and is left without one. The default calendar must be
    // cleared too, as both pointed to the deleted object.
    EXPECT_EQ(Server.GetEvent(0)->Calendar(), nullptr);
}

TEST_F(ServerTest, fetchAsksForTheNextChunkOrCancels) {
    auto phone = Phone();
    int received = 0;
    Server.OnContactsReceived = [&](QObject*) { ++received; };
    QList<QPair<qint32, qint32>> progress;
    Server.OnContactsReceivedCount = [&](qint32 Count, qint32 Total, bool&) { progress.append({Count, Total}); };
    // Its request is the first message the phone receives. That is why the checks below look at
    // positions 1 and 2.
    Server.GetContacts();
    phone->Send(ContactsChunk(1, "<contact/>"));
    // The chunk carries id 1, and the server answers by asking for more with type 2. Until the
    // fetch ends OnContactsReceived stays silent, and only the progress is reported: 1 contact of
    // the 100 announced.
    ASSERT_TRUE(ProcessUntil([&] { return phone->ReceivedCount() >= 2; }, 5000));
    EXPECT_EQ(MessageType(phone->Received()[1]), 2);
    EXPECT_EQ(MessageId(phone->Received()[1]), 1);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(progress, (QList<QPair<qint32, qint32>>{{1, 100}}));
    // Setting the flag makes the server send type 4 with id 5 in place of the next request. The
    // fetch still ends with OnContactsReceived, and the contacts taken so far, including those of
    // this chunk, are kept.
    Server.OnContactsReceivedCount = [](qint32, qint32, bool& Cancel) { Cancel = true; };
    phone->Send(ContactsChunk(1, "<contact/>"));
    ASSERT_TRUE(ProcessUntil([&] { return phone->ReceivedCount() >= 3; }, 5000));
    EXPECT_EQ(MessageType(phone->Received()[2]), 4);
    EXPECT_EQ(MessageId(phone->Received()[2]), 5);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(Server.ContactsCount(), 2);
}

TEST_F(ServerTest, phoneLeavingDuringTheWaitEndsTheStore) {
    auto phone = Phone();
    // The owner's loop runs while the store waits; the phone leaves once the
    // batch has reached it.
    Server.SetProcessMessages([&] {
        // Sleeps until there is something to handle, so the waiting store does not spin.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const QByteArray& m : phone->Received())
            if (MessageType(m) == 3 && !phone->Closed()) phone->Close();
    });
    Server.NewContact()->Store(true);
    Server.BatchStoreContacts(true);
    // The store comes back because the client is gone, with the batch unanswered. It must also
    // lift its block, or the server would stay in the storing state for the next phone.
    EXPECT_TRUE(phone->Closed());
    EXPECT_FALSE(Server.StoringBlocked());
    EXPECT_FALSE(Server.ClientConnected());
    try {
        // The contact is still waiting to be stored, but without a client the call raises instead
        // of starting to wait.
        Server.BatchStoreContacts(true);
        FAIL() << "stored without a client";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No client connected"));
    }
}

TEST_F(ServerTest, calendarRequestCarriesTheRange) {
    auto phone = Phone();
    Server.GetCalendars(TDateTime::EncodeDate(2026, 12, 1), TDateTime::EncodeDate(2027, 1, 31), false);
    ASSERT_TRUE(ProcessUntil([&] { return phone->ReceivedCount() >= 1; }, 5000));
    const QByteArray m = phone->Received().last();
    EXPECT_EQ(MessageType(m), 6);
    EXPECT_TRUE(m.contains("<startDate>")) << m.constData();
    EXPECT_TRUE(m.contains("<showRecurrences>0</showRecurrences>")) << m.constData();
    // The start date and the clock are both in 2026, so this year can come only from the end of
    // the range.
    EXPECT_TRUE(m.contains("<year>2027</year>")) << m.constData();
}

TEST_F(ServerTest, malformedAnswerDuringAStoreChangesNothingAndTheNextSettles) {
    auto phone = Phone([](const QByteArray& m) -> QList<QByteArray> {
        if (MessageType(m) != 3) return {};
        // The value call gives 0 for an empty list instead of reading past its end.
        const qint64 op = BatchOpNums(m).value(0);
        const QByteArray good = "<status><opNum>" + QByteArray::number(op) + "</opNum><code>0</code><recordId>77</recordId></status>";
        // The first answer has a valid status ahead of the broken one. Nothing of it may be
        // applied, so the operation stays pending and the store goes on waiting until the second
        // answer settles it.
        return {PhoneMessage(3, 0, "<statuses>" + good + "<status><opNum>x</opNum></status></statuses>"),
                PhoneMessage(3, 0, "<statuses>" + good + "</statuses>")};
    });
    TiPSContact* c = Server.NewContact();
    c->Store(true);
    Server.BatchStoreContacts(true);
    EXPECT_EQ(ReadFailures, 1);
    EXPECT_EQ(c->ID(), 77);
    EXPECT_FALSE(c->Updated());
    EXPECT_EQ(Server.PendingContactOperationsCount(), 0);
}

TEST_F(ServerTest, recordFreedDuringAStoreTakesItsPendingOperation) {
    // Links two sides: the owner's loop sets it and the phone's responder polls it. It is atomic
    // so that this holds when they run on different threads.
    std::atomic<bool> freed{false};
    auto phone = Phone([&freed](const QByteArray& m) -> QList<QByteArray> {
        if (MessageType(m) != 3) return {};
        // The answer waits until the owner has freed the record.
        for (int i = 0; i < 500 && !freed.load(); ++i) QThread::msleep(10);
        // This answer names an operation that no longer exists. The server has to pass over it
        // quietly, without a read failure and without touching the freed contact.
        return AnswerAll(m);
    });
    TiPSContact* doomed = Server.NewContact();
    doomed->Store(true);
    Server.SetProcessMessages([&] {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Waits for the moment when the batch has reached the phone but is still unanswered. The
        // check of the count keeps last() from being called on an empty list.
        if (freed.load() || phone->ReceivedCount() < 1 || MessageType(phone->Received().last()) != 3) return;
        EXPECT_EQ(Server.PendingContactOperationsCount(), 1);
        doomed->Delete(false); // never confirmed, so freed at once
        // The pending operation refers to the contact, so it has to go in the same step. Otherwise
        // the late answer would be written into freed memory.
        EXPECT_EQ(Server.PendingContactOperationsCount(), 0);
        // Set last, since it releases the phone's answer.
        freed = true;
    });
    Server.BatchStoreContacts(true);
    EXPECT_TRUE(freed.load());
    EXPECT_EQ(Server.ContactsCount(), 0);
    EXPECT_FALSE(Server.StoringBlocked());
    EXPECT_EQ(ReadFailures, 0);
}

TEST_F(ServerTest, sentMessagesFollowTheTemplate) {
    auto phone = Phone();
    Server.ClientReconnect();
    ASSERT_TRUE(ProcessUntil([&] { return phone->ReceivedCount() >= 1; }, 5000));
    // Compared byte by byte: CRLF line ends, an indentation of two spaces and no line break after
    // the closing tag.
    EXPECT_EQ(phone->Received().last(),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>4</type>\r\n  <id>4</id>\r\n</command>"));
}

TEST_F(ServerTest, logFileLinesAreScrubbed) {
    TempFolder folder;
    Server.SetLogFilename(folder.File(QStringLiteral("iphone.log")));
    // A lone line feed goes in, and both the file and OnLog get CRLF. The content of checkText
    // must not reach the file.
    Server.LogOut(QStringLiteral("Received:\n<command><checkText>hunter2</checkText></command>"));
    QFile file(folder.File(QStringLiteral("iphone.log")));
    // The file can be read straight after LogOut, while the server still exists, so a line may not
    // wait in a buffer until the end.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Received:\r\n")) << text.constData();
    EXPECT_FALSE(text.contains("hunter2")) << text.constData();
    EXPECT_TRUE(Log.last().contains(QStringLiteral("\r\n")));
}

// The server on a sync run's thread, in that thread's message loop: the
// phone identifies itself and the run stores three contacts from within the
// handling of the device information.
class TRunThread : public TSynchrThread {
public:
    // Written by the run's thread and read by the main thread, hence atomic. A value other than 0
    // also tells the main thread that the server is listening.
    std::atomic<quint16> Port{0};
    std::atomic<int> Stored{0};
    std::atomic<int> Failures{0};
    TFakeRegistrar::TState Bonjour;

protected:
    void DoSync() override {
        // Created inside DoSync so that the server and its sockets belong to the thread whose loop
        // serves them.
        TiPhoneServer server;
        server.SetBonjourRegistrar(std::make_unique<TFakeRegistrar>(Bonjour));
        server.SetPort(0);
        server.OnReadFailure = [this](std::exception_ptr) { ++Failures; };
        server.OnInfoReceived = [&](QObject*) {
            for (int i = 0; i < 3; ++i) server.NewContact()->Store(true);
            // Called while the device information is still being handled. The store waits for the
            // phone's answers here, so the server must be able to read and handle further messages
            // from within a handler.
            server.BatchStoreContacts(true);
            for (qsizetype i = 0; i < server.ContactsCount(); ++i) Stored += server.GetContact(i)->ID() > 1000 ? 1 : 0;
        };
        server.Start();
        // Published after Start, because with port 0 the real number is known only then.
        Port = server.Port();
        // Keeps the server alive and served until the run is terminated. After that the server
        // goes out of scope, still on its own thread.
        ExecuteMessages();
    }
};

TEST(RunThreadTest, serverServesInTheRunsLoop) {
    TRunThread run;
    run.start();
    ASSERT_TRUE(ProcessUntil([&] { return run.Port != 0; }, 5000));
    TiPhonePeer phone(run.Port, AnswerAll);
    phone.Send(DeviceInfoMessage());
    EXPECT_TRUE(ProcessUntil([&] { return run.Stored == 3; }, 5000));
    run.Terminate();
    // The thread has to have ended before run is destroyed at the end of the test, and only then
    // are its results final.
    EXPECT_TRUE(run.wait(5000));
    EXPECT_EQ(run.Failures, 0);
}

// ---- announcement --------------------------------------------------------------

TEST_F(ServerTest, announcementIsRegisteredRenewedRenamedAndRemoved) {
    EXPECT_EQ(Bonjour.Type, QStringLiteral("_vexa._tcp"));
    EXPECT_EQ(Bonjour.Port, Server.Port());
    ASSERT_EQ(Bonjour.Names, QStringList{QStringLiteral("testhost")});
    EXPECT_EQ(Lines(QStringLiteral("Announced by Bonjour")), 1);
    // The interval is set while the server is running and applies to the start that follows, hence
    // the restart.
    Server.SetBonjourInterval(30);
    Server.Stop();
    Server.Start();
    // One name comes from SetUp and one from the restart, so at least two more have to come from
    // renewals.
    ASSERT_TRUE(ProcessUntil([&] { return Bonjour.Names.size() >= 4; }, 5000));
    ASSERT_NE(Bonjour.Self, nullptr);
    // Plays a name conflict on the network. The server has to ask for an alternative name and
    // register again within the call, before the next renewal is due.
    Bonjour.Self->OnCollision();
    EXPECT_EQ(Bonjour.Names.last(), QStringLiteral("testhost #2"));
    // Earlier steps may have unregistered as well, so only the difference made by this Stop
    // counts.
    const int unregistered = Bonjour.Unregistered;
    Server.Stop();
    EXPECT_EQ(Bonjour.Unregistered, unregistered + 1);
    EXPECT_FALSE(Server.BonjourRenewing());
}

TEST_F(ServerTest, failingRegistrarGivesOneLineAndNoRenewal) {
    // SetUp has already announced the server successfully. That announcement and its log line have
    // to be out of the way before the failure is switched on.
    Server.Stop();
    Bonjour.Fail = true;
    Log.clear();
    Server.SetBonjourInterval(20);
    Server.Start();
    // Several times the interval of 20, so a renewal started in spite of the failure would have
    // tried again and logged a second line.
    ProcessFor(100);
    EXPECT_EQ(LinesStartingWith(QStringLiteral("Bonjour not available: fake failure")), 1);
    EXPECT_EQ(Lines(QStringLiteral("Announced by Bonjour")), 0);
    EXPECT_FALSE(Server.BonjourRenewing());
}

TEST(AvahiTest, withoutADaemonTheServerStillServes) {
    TempFolder folder;
    // Kept to be put back at the end, as the environment is shared by the whole process and so by
    // the tests that follow.
    const QByteArray old = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Points to a socket that does not exist in a fresh folder, so the system bus cannot be
    // reached even on a machine where it runs. It has to be set before the server starts.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.File(QStringLiteral("no-bus")).toUtf8());
    QStringList log;
    {
        // No registrar is set here, so the server uses its own. The log is declared outside this
        // block because the server may write to it until it is destroyed.
        TiPhoneServer server;
        server.SetPort(0);
        server.OnLog = [&](QObject*, const QString& Text) { log.append(Text); };
        server.Start();
        // The failed announcement is reported in one line and does not make Start raise. From here
        // on the server has to work as usual.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Bonjour not available: ")); }), 1);
        EXPECT_FALSE(log.contains(QStringLiteral("Announced by Bonjour")));
        EXPECT_FALSE(server.BonjourRenewing());
        TiPhonePeer phone(server.Port(), [](const QByteArray& m) -> QList<QByteArray> {
            // Type 2 is the fetch request. The whole answer fits in one chunk, with a count of 1
            // and id 0.
            if (MessageType(m) == 2) return {PhoneMessage(1, 0, "<count>1</count><contacts><contact><lastName>A</lastName></contact></contacts>")};
            return {};
        });
        ASSERT_TRUE(ProcessUntil([&] { return server.ClientConnected(); }, 5000));
        phone.Send(DeviceInfoMessage());
        ASSERT_TRUE(ProcessUntil([&] { return server.Identified(); }, 5000));
        server.GetContacts();
        EXPECT_TRUE(ProcessUntil([&] { return server.ContactsCount() == 1; }, 5000));
    }
    // An unset variable and an empty one read the same here, so both end up unset.
    if (old.isEmpty()) qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else qputenv("DBUS_SYSTEM_BUS_ADDRESS", old);
}

} // namespace
