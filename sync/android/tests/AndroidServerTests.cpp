/*
 * Runs the server against scripted phones over real loopback connections. In most tests the
 * fixture supplies a server, a thread that parses its messages and a phone; work on the server is
 * handed to that thread with Run or Post, while the test thread waits with WaitUntil for counters
 * or log lines. Phone messages of types 1 and 5 carry contacts and calendars, the PC asks for them
 * with 2 and 6, stores with 3 and 7, and uses 4 for control. In types 1 and 5, id 0 marks the last
 * portion and id 1 says that more follows. Some tests skip the connection and give text straight
 * to ParseData.
 */
#include "sync/android/tests/AndroidLinkFixture.h"

#include "sync/android/AndroidRecords.h"
#include "core/utils/DateUtils.h"
#include "testing/WaitBounds.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <thread>

namespace {

using P = AndroidPhonePeer;

QByteArray ContactsPortion(int Id, int Count, const QString& Items) {
    // Count is written as given and not worked out from Items, so a test can announce three
    // contacts and send two.
    return P::Command(1, Id, QStringLiteral("<count>%1</count>").arg(Count) + Items);
}

// The PC's messages of one type and id.
int CountOf(const std::vector<TPeerCommand>& Commands, int Type, int Id) {
    int n = 0;
    for (const TPeerCommand& c : Commands) n += c.Type == Type && c.Id == Id ? 1 : 0;
    return n;
}

// Keeps messages with id 0 that hold at least one operation, in the order sent, so other messages
// of the same type do not disturb the counts of batches.
std::vector<TPeerCommand> Batches(const std::vector<TPeerCommand>& Commands, int Type) {
    std::vector<TPeerCommand> out;
    for (const TPeerCommand& c : Commands)
        if (c.Type == Type && c.Id == 0 && !c.Operations.empty()) out.push_back(c);
    return out;
}

} // namespace

// -- Framing and connections --------------------------------------------------

TEST_F(AndroidLink, cutsMessagesExactlyAtTheirTerminatorAndParsesThemInOrder) {
    // The callbacks run on the parsing thread while the test thread reads the list, so each access
    // takes the lock.
    std::mutex lock;
    QStringList seen;
    Server.OnClientActivated = [&](TObject*) {
        std::lock_guard g(lock);
        seen << QStringLiteral("on");
    };
    Server.OnClientDeactivated = [&](TObject*) {
        std::lock_guard g(lock);
        seen << QStringLiteral("off");
    };
    // Takes the lock itself, so it must not be called by code that already holds it: a std::mutex
    // can't be locked twice by one thread.
    auto count = [&] {
        std::lock_guard g(lock);
        return seen.size();
    };
    // The phone does not identify itself here; the type 4 commands used below, id 1 for "on" and
    // id 0 for "off", are obeyed even so.
    ConnectPhone(Phone, false);
    // Byte by byte.
    Phone.Send(P::Command(4, 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return count() == 1; }));
    // Two messages in one write.
    Phone.Send(P::Command(4, 0) + "\r\n" + P::Command(4, 1));
    ASSERT_TRUE(WaitUntil([&] { return count() == 3; }));
    // 20 MB in writes of 1,400 bytes.
    const QByteArray pad = "<pad>" + QByteArray(20 * 1024 * 1024, 'x') + "</pad>";
    // At 1,400 bytes a write this takes about 15,000 writes, hence the longer wait. The second
    // command follows the first without a gap, so the cut must fall exactly behind the closing
    // tag.
    Phone.Send(P::Command(4, 0, QString::fromLatin1(pad)) + P::Command(4, 1), 1400);
    ASSERT_TRUE(WaitUntil([&] { return count() == 5; }, 60000));
    std::lock_guard g(lock);
    // The strict alternation shows that no message was lost, doubled or overtaken by a later one.
    EXPECT_EQ(seen, (QStringList{"on", "off", "on", "off", "on"}));
    EXPECT_TRUE(Server.ClientConnected());
}

TEST_F(AndroidLink, holdsOnePhoneAndRejectsTheSecond) {
    std::atomic<int> connects{0};
    Server.OnClientConnect = [&](TObject*) { ++connects; };
    ConnectPhone(Phone);
    AndroidPhonePeer second;
    // The second phone does get a connection at first; the refusal shows as the server closing it,
    // not as a failed connect.
    ASSERT_TRUE(second.Connect(Server.Port()));
    EXPECT_TRUE(second.WaitForDisconnect());
    EXPECT_TRUE(WaitUntil([&] { return Server.LinesWith(QStringLiteral(" rejected because of existing connected client")) == 1; }));
    // The first keeps working.
    Parse.Run([&] { Server.SyncDone(); });
    ASSERT_TRUE(Phone.WaitForReceived(2));
    EXPECT_EQ(CountOf(Phone.Commands(), 4, 2), 1);
    // The refused phone must not have raised the connect event.
    EXPECT_EQ(connects, 1);
}

TEST(AndroidLinkRace, twoSimultaneousPhonesHoldExactlyOne) {
    TParseThread parse;
    TTestAndroidServer server;
    // The parsing thread runs before the server listens and ends after the server has stopped, so
    // it is there for as long as a connection can bring messages.
    parse.Server = &server;
    parse.Start();
    server.SetParseThreadID(&parse);
    // Port 0 lets the system choose a free port; the phones then ask the server for the real one.
    server.SetPort(0);
    server.Start(QString());
    std::atomic<int> connects{0};
    server.OnClientConnect = [&](TObject*) { ++connects; };
    AndroidPhonePeer a, b;
    std::thread ta([&] { a.Connect(server.Port()); });
    std::thread tb([&] { b.Connect(server.Port()); });
    ta.join();
    tb.join();
    ASSERT_TRUE(WaitUntil([&] { return a.Disconnected() || b.Disconnected(); }));
    // The pause gives the server time to close the other phone as well, which the next check would
    // then report.
    QThread::msleep(100);
    // Exactly one of the two is disconnected: the check fails both when neither is and when both
    // are.
    EXPECT_NE(a.Disconnected(), b.Disconnected());
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(server.ClientConnected());
    server.Stop();
    parse.Finish();
}

TEST_F(AndroidLink, startsOnceStopsWithOneDisconnectAndNamesATakenPort) {
    std::atomic<int> disconnects{0};
    Server.OnClientDisconnect = [&](TObject*) { ++disconnects; };
    Server.Start(QStringLiteral("uuid-1")); // a no-op while listening
    EXPECT_EQ(Server.LinesWith(QStringLiteral("Server started at port ")), 1);
    EXPECT_TRUE(Server.Active());

    TTestAndroidServer other;
    // Takes the port the fixture's server is already listening on, so this start has to fail, with
    // the code 10048 in its message.
    other.SetPort(Server.Port());
    try {
        other.Start(QString());
        ADD_FAILURE() << "a taken port was bound";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("(10048)"))) << e.what();
    }
    // Without a client a reconnect is an error, while a disconnect is quietly accepted.
    EXPECT_THROW(other.ClientReconnect(), EVexaError);
    EXPECT_NO_THROW(other.ClientDisconnect());

    ConnectPhone(Phone);
    Server.Stop();
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(Phone.WaitForDisconnect());
    EXPECT_FALSE(Server.Active());
    EXPECT_TRUE(Server.DeviceUUID().isEmpty());
    // Leaves time for a second disconnect event, raised late by the closing connection, to show up
    // in the count.
    QThread::msleep(50);
    EXPECT_EQ(disconnects, 1);
    try {
        Server.ClientReconnect();
        ADD_FAILURE();
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No client connected"));
    }
}

// -- Device information ------------------------------------------------------

TEST(AndroidDeviceInfo, readsTheDeviceAndTheClockDifference) {
    TTestAndroidServer s;
    // The phone's clock is set 120 seconds behind the PC's, which must give a positive difference.
    const QDateTime twoMinutesBehind = QDateTime::currentDateTimeUtc().addSecs(-120);
    ASSERT_TRUE(s.ParseData(QString::fromUtf8(P::Info(QStringLiteral("u-9"), 17,
                                                      P::NowElement(twoMinutesBehind) + QStringLiteral("<newContactsType/>")))));
    EXPECT_EQ(s.DeviceUUID(), QStringLiteral("u-9"));
    EXPECT_EQ(s.ClientID(), 17);
    EXPECT_EQ(s.DeviceManufacturer(), QStringLiteral("Maker"));
    EXPECT_EQ(s.DeviceModel(), QStringLiteral("Model 5"));
    EXPECT_EQ(s.DeviceVersion(), 312);
    EXPECT_EQ(s.DeviceSyncVersion(), 4);
    EXPECT_TRUE(s.NewContactsType());
    // The difference is in days: two minutes are 2/1440. The tolerance of 1/86400 is one second,
    // for the time that passes between building the message and reading it.
    EXPECT_NEAR(double(s.TimeDiff()), 2.0 / 1440, 1.0 / 86400);
    EXPECT_EQ(s.VersionInfoSent, 1);
    const double diff = s.TimeDiff();
    // Without "NOW" the difference stays; without the empty element the type is cleared.
    ASSERT_TRUE(s.ParseData(QString::fromUtf8(P::Info(QStringLiteral("u-9"), 17,
                                                      QStringLiteral("<newContactsType></newContactsType>")))));
    EXPECT_FALSE(s.NewContactsType());
    EXPECT_DOUBLE_EQ(double(s.TimeDiff()), diff);
}

// -- Reading contacts ----------------------------------------------------------

TEST_F(AndroidLink, readsContactsInPortionsAndDropsARepeatedJoinedNumber) {
    std::atomic<int> received{0};
    Server.OnContactsReceived = [&](TObject*) { ++received; };
    int portion = 0;
    // Plays the phone: each request of type 2 gets the next portion, and other messages get no
    // answer.
    Phone.SetHandler([&](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 2) return {};
        ++portion;
        // The count of 4 stands for A, B, C and D. B2 in the next portion repeats the joined
        // number 11, so it is dropped and must not be counted, or the totals would not agree.
        if (portion == 1) return {ContactsPortion(1, 4, P::Group(3, "G") + P::Contact(1, 10, "A") + P::Contact(2, 11, "B"))};
        // Only the first portion carries the count: a count restarts the counter.
        if (portion == 2) return {P::Command(1, 1, P::Contact(3, 11, "B2") + P::Contact(4, 12, "C"))};
        return {P::Command(1, 0, P::Contact(5, 13, "D", "<groupID>3</groupID>"))};
    });
    ConnectPhone(Phone);
    EXPECT_EQ(Parse.Run([&] { Server.GetContacts(); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
    // One request with id 0 opens the transfer, and each of the two portions marked as unfinished
    // brings one request with id 1.
    EXPECT_EQ(CountOf(Phone.Commands(), 2, 1), 2);
    EXPECT_EQ(CountOf(Phone.Commands(), 2, 0), 1);
    ASSERT_EQ(Server.ContactsCount(), 4);
    EXPECT_EQ(Server.GetContact(2)->FirstName, QStringLiteral("C"));
    // Group 3 came with the first portion and is still found by a contact of the third.
    EXPECT_EQ(Server.GetContact(3)->GroupsCount(), 1);
    EXPECT_EQ(Server.TransferedContactsCount(), 4);
    EXPECT_TRUE(Parse.Errors().isEmpty());
}

TEST_F(AndroidLink, failsATransferWhoseCountDiffersAndStopsOnCancel) {
    std::atomic<int> received{0};
    Server.OnContactsReceived = [&](TObject*) { ++received; };
    ConnectPhone(Phone);
    // Announces three contacts but sends two in a portion marked as the last, so the totals differ
    // and the received event must not be raised.
    Phone.Send(ContactsPortion(0, 3, P::Contact(1, 1, "A") + P::Contact(2, 2, "B")));
    ASSERT_TRUE(WaitUntil([&] { return !Parse.Errors().isEmpty(); }));
    EXPECT_EQ(Parse.Errors().first(), QStringLiteral("Transfered and received numbers of items do not match!"));
    EXPECT_EQ(received, 0);

    // A counter handler that cancels after the first contact of three.
    Parse.Run([&] {
        // The handler is set on the parsing thread, the one that calls it, so the two can't meet
        // in the middle of the assignment.
        Server.OnContactsReceivedCount = [](qint32 Count, qint32, bool& Cancel) { Cancel = Count == 1; };
    });
    Parse.Run([&] { Server.GetContacts(); });
    Phone.Send(ContactsPortion(1, 1, P::Contact(1, 1, "A") + P::Contact(2, 2, "B") + P::Contact(3, 3, "C")));
    // Cancelling is told to the phone with type 4 id 5.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(Phone.Commands(), 4, 5) == 1; }));
    // The received event comes after a cancel too, with the one contact read until then.
    EXPECT_EQ(received, 1);
    EXPECT_EQ(Server.ContactsCount(), 1);
    // The portion said that more follows, but after a cancel the next one is not asked for.
    EXPECT_EQ(CountOf(Phone.Commands(), 2, 1), 0);
}

// -- Store batches -------------------------------------------------------------

class AndroidBatches : public AndroidLink {
protected:
    void SetUp() override {
        // The base goes first, since a phone can connect only once the server is up. Each test
        // thus begins with an identified phone and both counters at zero.
        AndroidLink::SetUp();
        ConnectPhone(Phone);
        Server.OnContactStatusesReceived = [this](TObject*) { ++ContactStatuses; };
        Server.OnCalendarsStatusesReceived = [this](TObject*) { ++CalendarStatuses; };
    }
    // Runs a store on the run's thread: it returns when every status came.
    QString Store(const std::function<void()>& Work) { return Parse.Run(Work); }
    std::atomic<int> ContactStatuses{0};
    std::atomic<int> CalendarStatuses{0};
};

TEST_F(AndroidBatches, sendsAHundredAndTwentyContactsInThreeConfirmedBatches) {
    Phone.ConfirmBatches();
    EXPECT_EQ(Store([&] {
                  for (int i = 0; i < 120; ++i) Server.NewContact()->Store(true);
                  Server.BatchStoreContacts(true);
              }),
              QString());
    const std::vector<TPeerCommand> batches = Batches(Phone.Commands(), 3);
    ASSERT_EQ(batches.size(), 3u);
    // A batch holds at most 50 operations, so 120 contacts go as 50, 50 and 20.
    EXPECT_EQ(batches[0].Operations.size(), 50u);
    EXPECT_EQ(batches[1].Operations.size(), 50u);
    EXPECT_EQ(batches[2].Operations.size(), 20u);
    EXPECT_EQ(batches[0].Containers, (std::vector<QString>{"contacts"}));
    // The event is raised once for the whole store, not once for each batch.
    EXPECT_EQ(ContactStatuses, 1);
    EXPECT_FALSE(Server.StoringBlocked());
    EXPECT_EQ(Server.PendingContactOperations(), 0);
    for (qsizetype i = 0; i < Server.ContactsCount(); ++i) {
        EXPECT_FALSE(Server.GetContact(i)->Updated());
        EXPECT_GE(Server.GetContact(i)->ID(), 1000);
    }
    // Last to first: the first operation is the last contact's.
    EXPECT_EQ(Server.GetContact(119)->ID(), 1000);
    // Operation numbers run on across batches: if the first is n, the 120th is n + 119.
    EXPECT_EQ(batches[0].Operations[0].OpNum + 119, batches[2].Operations[19].OpNum);
}

TEST_F(AndroidBatches, sendsGroupsBeforeContactsNeverInOneMessage) {
    Phone.ConfirmBatches();
    Store([&] {
        for (int i = 0; i < 3; ++i) {
            TAnSContGroup* g = Server.NewContGroup();
            g->Name = QStringLiteral("G%1").arg(i);
            g->Store(true);
        }
        for (int i = 0; i < 10; ++i) Server.NewContact()->Store(true);
        Server.BatchStoreContacts(true);
    });
    const std::vector<TPeerCommand> batches = Batches(Phone.Commands(), 3);
    // Three groups and ten contacts would fit into one batch of 50, yet they take two messages, so
    // the groups are confirmed with their new identifiers before the contacts go out.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].Containers, (std::vector<QString>{"groups"}));
    EXPECT_EQ(batches[0].Operations.size(), 3u);
    EXPECT_EQ(batches[1].Containers, (std::vector<QString>{"contacts"}));
    EXPECT_EQ(batches[1].Operations.size(), 10u);
    EXPECT_EQ(ContactStatuses, 1);
}

TEST_F(AndroidBatches, appliesStatusesAsTheAppAnswers) {
    // Contacts go out last to first, so operation 1 is contact 2, operation 2 is contact 1 and
    // operation 3 is contact 0. They are answered with an error code, with no code, and with
    // success and new numbers.
    Phone.ConfirmBatches([&](const TPeerOperation& op) {
        if (op.Operation == 2) return QStringLiteral("<code>0</code>");
        if (op.OpNum == 1) return QStringLiteral("<code>5</code>");
        if (op.OpNum == 2) return QStringLiteral("<description>no code</description>");
        return QStringLiteral("<code>0</code><id>812</id><contactId>400</contactId>");
    });
    Store([&] {
        TAnSContact* keep = Server.NewContact(); // sent third
        keep->FirstName = QStringLiteral("new");
        keep->Store(true);
        Server.NewContact()->Store(true); // second: missing code
        Server.NewContact()->Store(true); // first: code 5
        TAnSContact* never = Server.NewContact();
        never->Store(true);
        never->Delete(true); // inserted and deleted before it was sent
        Server.BatchStoreContacts(true);
    });
    ASSERT_EQ(Server.ContactsCount(), 3);
    EXPECT_EQ(Server.GetContact(2)->Error(), 5);
    // A status without a code counts as a failure and is recorded as -1.
    EXPECT_EQ(Server.GetContact(1)->Error(), -1);
    EXPECT_EQ(Server.GetContact(0)->ID(), 812);
    EXPECT_EQ(Server.GetContact(0)->JoinedContactID(), 400);
    EXPECT_FALSE(Server.GetContact(0)->Updated());
    ASSERT_EQ(Batches(Phone.Commands(), 3).size(), 1u); // failed ones are not sent again
    EXPECT_EQ(Batches(Phone.Commands(), 3)[0].Operations.size(), 3u);

    // Raw-only delete names no joined contact; a full one does.
    Store([&] {
        // The second argument limits the deletion to the raw contact, so the operation carries the
        // id 812 but no contactId.
        Server.GetContact(0)->Delete(true, true);
        Server.BatchStoreContacts(true);
    });
    const std::vector<TPeerCommand> after = Batches(Phone.Commands(), 3);
    ASSERT_EQ(after.size(), 2u); // the failed contacts go again (errors cleared) with the delete
    bool sawDelete = false;
    for (const TPeerCommand& b : after)
        for (const TPeerOperation& op : b.Operations)
            if (op.Operation == 2) {
                sawDelete = true;
                EXPECT_EQ(op.ID, QStringLiteral("812"));
                EXPECT_FALSE(op.HasContactID);
            }
    EXPECT_TRUE(sawDelete);
}

TEST_F(AndroidBatches, nothingChangedSendsNothing) {
    Phone.ConfirmBatches();
    Store([&] {
        TAnSContact* c = Server.NewContact();
        c->Store(true);
        c->Delete(false); // never on the phone: gone at once
        Server.BatchStoreContacts(true);
    });
    EXPECT_EQ(Server.ContactsCount(), 0);
    EXPECT_TRUE(Batches(Phone.Commands(), 3).empty());
    // With nothing to send no status will come, so the server must not stay blocked waiting for
    // one.
    EXPECT_FALSE(Server.StoringBlocked());
}

TEST_F(AndroidBatches, resendsANewEventConfirmedWithoutIdentifierOnlyOnce) {
    // Reports success for the insert but leaves out the new identifier, without which the event
    // can't be addressed later.
    Phone.ConfirmBatches([](const TPeerOperation&) { return QStringLiteral("<code>0</code>"); });
    Store([&] {
        TAnSCalendar* cal = Server.NewCalendar();
        cal->LoadFromXML(QStringLiteral("<calendar><id>c1</id><accountName>me</accountName></calendar>"));
        TAnSEvent* e = Server.NewEvent();
        e->Title = QStringLiteral("E");
        e->Store(true);
        Server.BatchStoreCalendars(true);
    });
    const std::vector<TPeerCommand> batches = Batches(Phone.Commands(), 7);
    // The first answer makes the server send the insert once more. The second answer lacks the
    // identifier too, and now the event is marked with error -1 instead of going out a third time.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].Operations[0].Operation, 0);
    // The calendar was loaded and not changed, so no batch of calendars goes out.
    EXPECT_EQ(batches[0].Containers, (std::vector<QString>{"events"}));
    ASSERT_EQ(Server.EventsCount(), 1);
    EXPECT_EQ(Server.GetEvent(0)->Error(), -1);
    EXPECT_EQ(CalendarStatuses, 1);
    EXPECT_FALSE(Server.StoringBlocked());
}

TEST_F(AndroidBatches, aStatusesMessageParsedInsideTheWaitOfAnEarlierOneLeavesBothIntact) {
    Phone.ConfirmBatches();
    // The received event of the last portion stores at once: the statuses
    // come in while that portion's parse still waits.
    std::atomic<bool> stored{false};
    // Runs while the message with the portion is still being parsed. BatchStoreContacts waits here
    // for the statuses, so their message is parsed inside the parse of the first one.
    Server.OnContactsReceived = [&](TObject*) {
        for (qsizetype i = 0; i < Server.ContactsCount(); ++i) Server.GetContact(i)->Store(true);
        Server.BatchStoreContacts(true);
        // Reached only when the wait has ended, so the test's wait on this flag also shows that
        // the nested parse does not block itself.
        stored = true;
    };
    Phone.Send(ContactsPortion(0, 2, P::Contact(1, 1, "A") + P::Contact(2, 2, "B")));
    ASSERT_TRUE(WaitUntil([&] { return stored.load(); }));
    EXPECT_EQ(Server.ContactsCount(), 2);
    EXPECT_EQ(Server.GetContact(1)->FirstName, QStringLiteral("B"));
    EXPECT_FALSE(Server.GetContact(0)->Updated());
    EXPECT_FALSE(Server.GetContact(1)->Updated());
    EXPECT_EQ(ContactStatuses, 1);
    EXPECT_TRUE(Server.LinesWith(QStringLiteral("XML Parsing error")) == 0);
    EXPECT_TRUE(Parse.Errors().isEmpty());
}

TEST_F(AndroidBatches, aStatusForAFreedRecordOrAnUnknownNumberIsIgnored) {
    // The app answers late: the test frees the record first.
    Phone.SetHandler({});
    // Post returns at once. Run would wait for the store to finish, and the store waits for a
    // status that the silent phone does not send.
    Parse.Post([&] {
        Server.NewContGroup()->Store(true);
        Server.BatchStoreContacts(true);
    });
    ASSERT_TRUE(WaitUntil([&] { return Batches(Phone.Commands(), 3).size() == 1; }));
    const qint64 op = Batches(Phone.Commands(), 3)[0].Operations[0].OpNum;
    // This work is carried out while the store above is still waiting for its status.
    Parse.Post([&] { Server.RemoveContGroup(Server.GetContGroup(0)); });
    ASSERT_TRUE(WaitUntil([&] { return Server.ContGroupsCount() == 0; }));
    // Removing the group also drops its operation from those still awaited.
    EXPECT_EQ(Server.PendingContactOperations(), 0);
    // The first status names the operation of the removed group, the second a number that was
    // never given out. Neither may touch a record, yet the message still ends the store.
    Phone.Send(P::Command(3, 0, P::Status(op, "<code>0</code><id>5</id>") + P::Status(op + 77, "<code>0</code>")));
    ASSERT_TRUE(WaitUntil([&] { return ContactStatuses == 1; }));
    EXPECT_FALSE(Server.StoringBlocked());
}

// -- Hostile input ---------------------------------------------------------------

namespace {

struct TSnapshot {
    qsizetype Contacts, Groups, Calendars, Events;
    qint32 Total, Transfered;
    QString UUID;
    // The default comparison covers each field, so one equality shows that neither the counts nor
    // the device changed.
    bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(const TAndroidServer& S) {
    return {S.ContactsCount(), S.ContGroupsCount(), S.CalendarsCount(), S.EventsCount(),
            S.TotalContactsCount(), S.TransferedContactsCount(), S.DeviceUUID()};
}

} // namespace

TEST(AndroidHostileInput, aRefusedMessageChangesNothing) {
    // The texts fail at different points, and several hold good records ahead of the bad part.
    // These must not stay behind when the message is refused, so the counts have to match the
    // state before it.
    const std::vector<std::pair<const char*, QByteArray>> Cases = {
        {"not XML", "hello </command>"},
        {"broken UTF-8", "<command><type>1</type><id>0</id><count>1</count><contact><firstName>\xff\xfe</firstName></contact" "</command>"},
        {"unclosed tag", "<command><type>1</type><id>0</id><count>1</count><contact><id>5</id></command>"},
        {"mismatched tags", "<command><type>1</type><id>0</id><group><id>1</id></contact></command>"},
        {"DOCTYPE", "<!DOCTYPE command><command><type>1</type><id>0</id><count>0</count></command>"},
        {"unknown entity", "<command><type>1</type><id>0</id><count>1</count><contact><firstName>&bogus;</firstName></contact></command>"},
        {"month 13 after a good record",
         "<command><type>5</type><id>0</id><count>2</count><calendar><id>c</id></calendar><event><id>1</id></event>"
         "<event><id>2</id><starts><year>2026</year><month>13</month><day>1</day></starts></event></command>"},
        {"date of the clock out of range",
         "<command><type>4</type><id>3</id><UUID>evil</UUID><NOW><year>2026</year><month>2</month><day>30</day></NOW></command>"},
        {"good contacts then garbage",
         "<command><type>1</type><id>1</id><count>9</count><contact><id>1</id><contactId>77</contactId></contact>"
         "<group><id>9</id></group><contact><id>2</id></command>"},
    };
    TTestAndroidServer s;
    ASSERT_TRUE(s.ParseData(QStringLiteral("<command><type>4</type><id>3</id><UUID>good</UUID></command>")));
    ASSERT_TRUE(s.ParseData(QString::fromUtf8(ContactsPortion(0, 1, P::Group(1, "G") + P::Contact(1, 1, "A")))));
    // The starting state is not empty: it has a device, a group and a contact, so a refusal that
    // cleared them would show as well.
    const TSnapshot before = Snap(s);
    for (const auto& [name, bytes] : Cases) {
        EXPECT_FALSE(s.ParseData(QString::fromUtf8(bytes))) << name;
        EXPECT_TRUE(Snap(s) == before) << name;
    }
    // The joined number 77 of the refused message may come again.
    ASSERT_TRUE(s.ParseData(QString::fromUtf8(ContactsPortion(0, 2, P::Contact(3, 77, "B")))));
    // Contact A from the starting state and B with the joined number 77 make two.
    EXPECT_EQ(s.ContactsCount(), 2);
    // Numbers that are no numbers, or too big, read as the defaults.
    ASSERT_TRUE(s.ParseData(QStringLiteral("<command><type>x</type><id>99999999999</id></command>")));
    ASSERT_TRUE(s.ParseData(QStringLiteral("<command><type>4</type><id>3</id><ClientID>big99999999999</ClientID></command>")));
    EXPECT_EQ(s.ClientID(), 0);
}

TEST_F(AndroidLink, keepsTheConnectionOpenAfterBadInputAndClosesItForAnOversizedMessage) {
    ConnectPhone(Phone);
    const TSnapshot before = Snap(Server);
    // The end tag does not match the open element, so the message is cut out correctly but its
    // parsing fails.
    Phone.Send("<command><type>1</type><id>0</id><contact></group></command>");
    ASSERT_TRUE(WaitUntil([&] { return Server.LinesWith(QStringLiteral("XML Parsing error")) == 1; }));
    EXPECT_TRUE(Snap(Server) == before);
    EXPECT_TRUE(Server.ClientConnected());
    Phone.Send(P::Command(4, 1));
    ASSERT_TRUE(WaitUntil([&] { return Server.LinesWith(QStringLiteral("XML Parsed")) >= 2; }));

    Server.SetMessageCap(4096);
    AndroidPhonePeer big;
    // The server holds one phone at a time, so the first has to be gone before the next can
    // connect.
    Phone.Close();
    ASSERT_TRUE(WaitUntil([&] { return !Server.ClientConnected(); }));
    ASSERT_TRUE(big.Connect(Server.Port()));
    // The 5,000 bytes pass the cap of 4,096 without a closing tag in them, so the server has to
    // close the connection while it is still collecting, without waiting for the end of a message.
    big.Send(QByteArray(5000, 'x'));
    EXPECT_TRUE(big.WaitForDisconnect());
    EXPECT_EQ(Server.LinesWith(QStringLiteral("Message too long")), 1);
}

TEST_F(AndroidLink, parsesNothingButControlCommandsBeforeTheDeviceHasIdentifiedItself) {
    // The first limit is the time a phone has to identify itself; a minute keeps it from running
    // out during the test.
    Server.SetConnectionLimits(60000, 5000);
    ConnectPhone(Phone, false);
    Phone.Send(ContactsPortion(0, 1, P::Contact(1, 1, "A")));
    // This device information is read and answered, but the UUID is not the one the server
    // expects, so the phone still counts as not identified.
    Phone.Send(P::Info(QStringLiteral("someone-else")));
    ASSERT_TRUE(WaitUntil([&] { return Server.VersionInfoSent == 1; }));
    EXPECT_EQ(Server.ContactsCount(), 0);
    EXPECT_FALSE(Server.ClientIdentified());
    Phone.Send(ContactsPortion(0, 1, P::Contact(1, 1, "A")));
    // Two portions were dropped: the one before the wrong device information and the one after it.
    ASSERT_TRUE(WaitUntil([&] { return Server.LinesWith(QStringLiteral("before the device information dropped")) == 2; }));
    EXPECT_EQ(Server.ContactsCount(), 0);
    Phone.Send(P::Info(QStringLiteral("uuid-1")));
    ASSERT_TRUE(WaitUntil([&] { return Server.ClientIdentified(); }));
    // The same portion that was dropped twice is accepted now that the phone has identified
    // itself.
    Phone.Send(ContactsPortion(0, 1, P::Contact(1, 1, "A")));
    ASSERT_TRUE(WaitUntil([&] { return Server.ContactsCount() == 1; }));
}

TEST_F(AndroidLink, closesAPhoneThatNeverIdentifiesOrIgnoresDisconnect) {
    // The limits are in milliseconds: 300 to identify and 200 to leave after being told to
    // disconnect.
    Server.SetConnectionLimits(300, 200);
    ConnectPhone(Phone, false);
    EXPECT_TRUE(Phone.WaitForDisconnect(5000));
    EXPECT_EQ(Server.LinesWith(QStringLiteral("did not identify itself in time")), 1);

    Server.SetConnectionLimits(1500, 200);
    AndroidPhonePeer stubborn;
    ConnectPhone(stubborn);
    QThread::msleep(1700); // identified: the first limit no longer applies
    EXPECT_TRUE(Server.ClientConnected());
    // The phone is told to leave with type 4 id 6. The peer does not react to it, so after 200
    // milliseconds the server closes the connection itself.
    Parse.Run([&] { Server.ClientDisconnect(); });
    EXPECT_TRUE(stubborn.WaitForDisconnect(5000));
    EXPECT_EQ(CountOf(stubborn.Commands(), 4, 6), 1);
    EXPECT_EQ(Server.LinesWith(QStringLiteral("kept the connection after disconnect")), 1);
}

TEST(AndroidUserInterfaceParse, parsesOnTheUserInterfaceThreadWithoutARunThread) {
    TTestAndroidServer s;
    s.SetPort(0);
    s.Start(QString());
    std::atomic<bool> onMain{false};
    // No parsing thread was given to this server, so the callback has to arrive on the
    // application's own thread.
    s.OnClientActivated = [&](TObject*) { onMain = QThread::currentThread() == QCoreApplication::instance()->thread(); };
    AndroidPhonePeer phone;
    ASSERT_TRUE(phone.Connect(s.Port()));
    phone.Send(P::Command(4, 1));
    EXPECT_TRUE(WaitUntil([&] { return onMain.load(); }));
    // A stop while the network thread waits for this thread to parse.
    phone.Send(P::Command(4, 0));
    // Sleeping keeps this thread from handling the waiting message, so Stop begins while the parse
    // is still outstanding.
    QThread::msleep(200);
    QElapsedTimer t;
    t.start();
    s.Stop();
    // Stop has to return within the bound. If it waited for the network thread while that thread
    // waited for this one, neither would go on.
    EXPECT_LT(t.elapsed(), vexatest::HangBoundMs);
    EXPECT_FALSE(s.Active());
    EXPECT_TRUE(phone.WaitForDisconnect());
}

TEST(AndroidLogFile, writesScrubbedLinesWithTheirTime) {
    TTestAndroidServer s;
    // The process number keeps test runs going on at the same time from sharing a file.
    const QString file = QDir::temp().filePath(QStringLiteral("android-log-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile::remove(file);
    s.SetLogFilename(file);
    s.LogOut(QStringLiteral("first\nsecond"));
    s.LogOut(QStringLiteral("<checktext>the master secret</checktext>"));
    QFile f(file);
    // Opened without text mode, so the line ends are compared as they stand in the file.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(all.contains(QStringLiteral("master secret")));
    // Cuts the text behind the first entry: "second" has six characters and the CRLF two, which
    // makes 8.
    const QString text = all.left(all.indexOf(QStringLiteral("second\r\n")) + 8);
    // One entry gets one time, so its second line starts without any, and the LF inside the entry
    // is written as CRLF.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}   first\r\nsecond\r\n$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    f.close();
    QFile::remove(file);
}

TEST_F(AndroidLink, readsCalendarsAndEventsInPortions) {
    std::atomic<int> received{0};
    std::atomic<int> counted{0};
    Parse.Run([&] {
        Server.OnCalendarsReceived = [&](TObject*) { ++received; };
        Server.OnEventsReceivedCount = [&](qint32, qint32, bool&) { ++counted; };
    });
    Phone.SetHandler([&](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 6) return {};
        // The opening request has id 0 and gets a portion marked as unfinished; the request with
        // id 1 that follows gets the last one.
        if (c.Id == 0)
            return {P::Command(5, 1,
                               "<count>2</count><calendar><id>c1</id><title>Home</title><accountName>me</accountName>"
                               "</calendar><event><id>e1</id><calendarId>c1</calendarId><title>A</title></event>")};
        return {P::Command(5, 0, "<event><id>e2</id><calendarId>c9</calendarId><title>B</title></event>")};
    });
    ConnectPhone(Phone);
    EXPECT_EQ(Parse.Run([&] { Server.GetCalendars(); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
    EXPECT_EQ(CountOf(Phone.Commands(), 6, 1), 1);
    ASSERT_EQ(Server.EventsCount(), 2);
    // The calendar is not counted: the 2 announced and the 2 calls stand for the events e1 and e2.
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(Server.GetEvent(0)->Calendar(), Server.GetCalendar(0));
    EXPECT_EQ(Server.GetEvent(1)->Calendar(), nullptr); // no such calendar

    // A calendar deleted on the phone leaves its events without a calendar.
    Phone.ConfirmBatches();
    Parse.Run([&] {
        Server.GetCalendar(0)->Delete(true);
        Server.BatchStoreCalendars(true);
    });
    const std::vector<TPeerCommand> batches = Batches(Phone.Commands(), 7);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Containers, (std::vector<QString>{"calendars"}));
    EXPECT_EQ(batches[0].Operations[0].ID, QStringLiteral("c1"));
    EXPECT_EQ(Server.CalendarsCount(), 0);
    // The event itself stays; its link to the removed calendar is cleared.
    EXPECT_EQ(Server.GetEvent(0)->Calendar(), nullptr);
}

TEST_F(AndroidBatches, aGroupDeletedOnThePhoneLeavesEveryContact) {
    Phone.ConfirmBatches();
    Store([&] {
        TAnSContGroup* g = Server.NewContGroup();
        g->LoadFromXML(QStringLiteral("<group><id>8</id><name>Club</name></group>"));
        TAnSContact* c = Server.NewContact();
        c->LoadFromXML(QStringLiteral("<contact><id>3</id><contactId>3</contactId><groupID>8</groupID></contact>"));
        // A failed assertion leaves this function only, not the test, so the checks after the
        // store would still run.
        ASSERT_EQ(c->GroupsCount(), 1);
        g->Delete(true);
        Server.BatchStoreContacts(true);
    });
    EXPECT_EQ(Server.ContGroupsCount(), 0);
    ASSERT_EQ(Server.ContactsCount(), 1);
    // The contact was never changed or sent. Its link to the group goes when the phone confirms
    // the group's deletion.
    EXPECT_EQ(Server.GetContact(0)->GroupsCount(), 0);
    EXPECT_EQ(ContactStatuses, 1);
}
