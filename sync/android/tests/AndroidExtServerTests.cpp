/*
 * Runs the server against a scripted phone over a real connection and checks the messages that go
 * out, the records that result and the events that are told. The phone's handler maps each command
 * to its answers, and the command's type number says which family it belongs to. Server calls run
 * on the thread that also parses incoming messages; Run hands them over and returns the error
 * text, empty when all went well. Stores wait for the phone's statuses inside the call, while
 * fetches return at once and are awaited through the event counters. A few tests at the end of
 * their topics feed a server directly, with no phone at all.
 */
#include "sync/android/AndroidCipher.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidPasswords.h"
#include "sync/android/AndroidTasks.h"
#include "sync/android/AndroidVexaContact.h"
#include "sync/android/AndroidVexaEvent.h"
#include "sync/android/tests/AndroidExtServer.h"
#include "sync/android/tests/AndroidLinkFixture.h"
#include "sync/framework/PhoneFieldCipher.h"

#include "core/platform/VexaError.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using P = AndroidPhonePeer;

namespace {

// The order of arrival is kept, so tests can index pages and batches by the order in which they
// were sent.
std::vector<TPeerCommand> OfType(const std::vector<TPeerCommand>& All, int Type) {
    std::vector<TPeerCommand> out;
    for (const TPeerCommand& c : All)
        if (c.Type == Type) out.push_back(c);
    return out;
}

// Name and Extra are filled in by one call, so a percent sign and digit inside Name is not
// mistaken for Extra's place. Neither text is escaped, which lets Extra carry whole elements.
QString Attachment(qint64 ID, const QString& Name, const QString& Extra = QString()) {
    return QStringLiteral("<attachment><id>%1</id><filename>%2</filename>%3</attachment>").arg(ID).arg(Name, Extra);
}

QString FieldType(qint64 ID, const QString& Name) {
    return QStringLiteral("<type><id>%1</id><name>%2</name></type>").arg(ID).arg(Name);
}

} // namespace

// Each test starts with a phone that is connected and has identified itself. The server and its
// parse thread refer to each other, so both are members that live through the whole test.
class AndroidExtLink : public ::testing::Test {
protected:
    // The order matters: the parse thread must be looping and known to the server before the first
    // message can arrive. The event counters are hooked up last, once the greeting is over.
    void SetUp() override {
        Parse.Server = &Server;
        Parse.StartLooping();
        Server.SetParseThreadID(&Parse);
        // Port 0 lets the system pick a free port; Port() tells the phone which one it became.
        Server.SetPort(0);
        Server.Start(QStringLiteral("uuid-1"));
        ASSERT_TRUE(Phone.Connect(Server.Port()));
        ASSERT_TRUE(WaitUntil([&] { return Server.ClientConnected(); }));
        Phone.Send(P::Info(QStringLiteral("uuid-1")));
        // The phone's first message is the version information that answers its own. Waiting for
        // it keeps that message out of what the tests look at afterwards.
        ASSERT_TRUE(WaitUntil([&] { return Server.ClientIdentified() && Phone.Received().size() == 1; }));
        for (int f = 0; f < afFamilyCount; ++f) {
            // f is captured by value, since the loop variable is gone by the time the hook runs.
            Server.OnReceived[f] = [this, f](TObject*) { ++Received[f]; };
            Server.OnStatusesReceived[f] = [this, f](TObject*) { ++Statuses[f]; };
        }
    }
    // The server stops first, so that no more messages come in for the thread that is about to
    // end.
    void TearDown() override {
        Server.Stop();
        Parse.Finish();
    }
    // Runs Work on the run's thread, where the messages are parsed.
    QString Run(const std::function<void()>& Work) { return Parse.Run(Work); }
    // Waits until Lines messages after the device information were parsed.
    bool WaitParsed(int Lines) {
        // A message that failed leaves an error instead of the log line, so both are counted. The
        // extra one is the device information from SetUp.
        return WaitUntil([&] { return Server.Lines().count(QStringLiteral("XML Parsed")) + Parse.Errors().size() >= Lines + 1; });
    }
    TTestAndroidServerExt Server;
    TParseThread Parse;
    AndroidPhonePeer Phone;
    // These count told events, not messages. The hooks run on the parse thread while the test
    // thread waits on the values, hence the atomics.
    std::atomic<int> Received[afFamilyCount] = {};
    std::atomic<int> Statuses[afFamilyCount] = {};
};

// -- Fetches -------------------------------------------------------------------

TEST_F(AndroidExtLink, fetchesAHundredAndTwentyIdentifiersInPagesAfterEachLastPart) {
    // The phone answers each page in two parts, the first announcing more.
    Phone.SetHandler([](const QByteArray& m) -> QList<QByteArray> {
        // Type 23 asks for attachments and 25 answers. In a request an Id of 1 means "continue";
        // in an answer it announces another part.
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 23) return {};
        // The continued part brings the same attachment 9999 for each page, to show that a record
        // arriving again is not doubled.
        if (c.Id == 1) return {P::Command(25, 0, QStringLiteral("<attachments>%1</attachments>").arg(Attachment(9999, "tail")))};
        QString body;
        for (const TPeerOperation& op : c.Operations) body += Attachment(op.ID.toLongLong(), QStringLiteral("a") + op.ID);
        return {P::Command(25, 1, QStringLiteral("<count>%1</count><attachments>%2</attachments>").arg(c.Operations.size()).arg(body))};
    });
    QStringList ids;
    for (int i = 1; i <= 120; ++i) ids << QString::number(i);
    // The list is given untidily on purpose: the spaces around 1 and the empty entries at the end
    // must not become identifiers, or the pages would not add up to 120.
    EXPECT_EQ(Run([&] { Server.GetAttachments(QStringLiteral(" 1 ,") + ids.mid(1).join(u',') + QStringLiteral(",,")); }), QString());
    // The event comes once, after the last part of the last page.
    ASSERT_TRUE(WaitUntil([&] { return Received[afAttachments] == 1; }));
    const std::vector<TPeerCommand> sent = OfType(Phone.Commands(), 23);
    // 120 identifiers at 50 a page make pages of 50, 50 and 20. Each takes a request and one
    // continue, and the next page is asked for only after the last part of the one before.
    ASSERT_EQ(sent.size(), 6u); // request, continue, three times
    for (size_t i : {0u, 2u, 4u}) EXPECT_EQ(sent[i].Id, 0);
    for (size_t i : {1u, 3u, 5u}) EXPECT_EQ(sent[i].Id, 1);
    EXPECT_EQ(sent[0].Operations.size(), 50u);
    EXPECT_EQ(sent[2].Operations.size(), 50u);
    EXPECT_EQ(sent[4].Operations.size(), 20u);
    EXPECT_EQ(sent[0].Operations.front().ID, QStringLiteral("1"));
    EXPECT_EQ(sent[4].Operations.back().ID, QStringLiteral("120"));
    // The tail record came three times: one record, completed in place.
    EXPECT_EQ(Server.AttachmentsCount(), 121);
    // The total is what the last page announced, 20. The transferred count is also the last
    // page's: its 20 records and the tail make 21.
    EXPECT_EQ(Server.TotalAttachmentsCount(), 20);
    EXPECT_EQ(Server.TransferedCount(afAttachments), 21);
}

// A first pass fetches names without contents, a second one the contents of chosen records. The
// second must fill the records already listed, because others may hold pointers to them.
TEST_F(AndroidExtLink, completesRecordsOfTheInformationPassInPlace) {
    Phone.SetHandler([](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 23) return {};
        // Id 2 marks the request for information only, so this answer carries no data.
        if (c.Id == 2) return {P::Command(25, 0, "<attachments>" + Attachment(1, "one") + Attachment(2, "two") + "</attachments>")};
        return {P::Command(25, 0, "<attachments>" + Attachment(2, "two", "<data>AAEC</data>") + "</attachments>")};
    });
    EXPECT_EQ(Run([&] { Server.GetAttachmentsInfo(); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return Received[afAttachments] == 1; }));
    ASSERT_EQ(Server.AttachmentsCount(), 2);
    TAnSAttachment* two = Server.GetAttachment(1);
    EXPECT_EQ(two->Stream().size(), 0);
    EXPECT_EQ(Run([&] { Server.GetAttachments(QStringLiteral("2")); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return Received[afAttachments] == 2; }));
    EXPECT_EQ(Server.AttachmentsCount(), 2);
    // The same object, not an equal one: the record was completed where it stood.
    EXPECT_EQ(Server.GetAttachment(1), two);
    // AAEC is base64 for the bytes 0, 1 and 2. The length is given because the text starts with a
    // zero byte.
    EXPECT_EQ(two->Stream().data(), QByteArray("\x00\x01\x02", 3));
    EXPECT_TRUE(Server.OnlyInfoRequested() == false);
}

// The answer below claims with its Id of 1 that more follows. For a request of categories alone no
// continue may go out, so exactly one command of type 18 is expected.
TEST_F(AndroidExtLink, asksForCategoriesOnlyWithoutBodyOrContinue) {
    Phone.SetHandler([](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 18) return {};
        return {P::Command(17, 1, "<categories><category><id>4</id><text>Home</text><color>0:0:255</color></category></categories>")};
    });
    EXPECT_EQ(Run([&] { Server.GetVexaCalendar(true, QStringLiteral("none")); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return Received[afVexaCalendar] == 1; }));
    const std::vector<TPeerCommand> sent = OfType(Phone.Commands(), 18);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].Containers.empty());
    ASSERT_EQ(Server.VexaCategoriesCount(), 1);
    // Blue is the high byte of the three: 0:0:255 reads as 255 * 65536.
    EXPECT_EQ(Server.GetVexaCategory(0)->Color(), 255 * 65536);
}

// One call turns into two requests, the second sent after the answer to the first, and a single
// event at the end. An answer without notes must not stop the sheets from being asked for.
TEST_F(AndroidExtLink, asksForNotesFirstThenSheets) {
    Phone.SetHandler([](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 15) return {};
        return {P::Command(14, 0, QStringLiteral("<notes/>"))};
    });
    EXPECT_EQ(Run([&] { Server.GetNotes(QStringLiteral("1,2"), QStringLiteral("3")); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return Received[afNotes] == 1; }));
    const std::vector<TPeerCommand> sent = OfType(Phone.Commands(), 15);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Containers, (std::vector<QString>{"noteTrees", "notes"}));
    EXPECT_EQ(sent[0].Operations.size(), 2u);
    // The request for sheets still names the two containers for trees and notes, but its only
    // operation is the sheet 3.
    EXPECT_EQ(sent[1].Containers, (std::vector<QString>{"noteTrees", "notes", "sheets"}));
    ASSERT_EQ(sent[1].Operations.size(), 1u);
    EXPECT_EQ(sent[1].Operations[0].Element, QStringLiteral("sheet"));
    EXPECT_EQ(sent[1].Operations[0].ID, QStringLiteral("3"));
}

// Without a phone each request fails with the same message. The last entry names the base class
// because the test server's own SendVersionInfo passes the call on only while a client is
// connected.
TEST(AndroidExtRequests, needAClient) {
    TTestAndroidServerExt s;
    TAnSAttachment::Create(&s);
    for (const auto& request : std::vector<std::function<void()>>{
             [&] { s.GetAttachmentsInfo(); }, [&] { s.GetTasks(QStringLiteral("1")); },
             [&] { s.BatchStoreAttachments(true); }, [&] { s.TAndroidServerExt::SendVersionInfo(); }}) {
        try {
            request();
            // Reached only if the request raised nothing.
            ADD_FAILURE();
        } catch (const EVexaError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No client connected"));
        }
    }
    EXPECT_EQ(s.AttachmentsCount(), 0) << "the information request empties the list first";
}

// -- Store batches -----------------------------------------------------------

TEST_F(AndroidExtLink, storesFieldTypesBeforeTheirItemsInBatchesOfFifty) {
    Phone.ConfirmOwnBatches();
    // Filled on the parse thread and read after Run has returned, so it needs no lock.
    std::vector<std::pair<int, int>> sentCounts;
    Server.OnSentCount[afTasks] = [&](qint32 Count, qint32 Total, bool&) { sentCounts.emplace_back(Count, Total); };
    // Nothing marked: nothing sent, the event still told.
    EXPECT_EQ(Run([&] { Server.BatchStoreTasks(true); }), QString());
    EXPECT_EQ(sentCounts, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(Run([&] {
                  // With true these calls only mark the field types; the single BatchStoreTasks
                  // below sends them all.
                  for (int i = 0; i < 120; ++i) TAnSTaskFieldType::Create(&Server)->Store(true);
                  TAnSTaskFieldType* unsent = TAnSTaskFieldType::Create(&Server);
                  unsent->Delete(true); // never on the phone: dropped unsent
                  Server.BatchStoreTasks(true);
              }),
              QString());
    const std::vector<TPeerCommand> batches = OfType(Phone.Commands(), 10);
    // 120 marked field types go out as 50, 50 and 20. The one deleted before it was ever sent
    // appears in none of them and is gone from the list.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].Operations.size(), 50u);
    EXPECT_EQ(batches[1].Operations.size(), 50u);
    EXPECT_EQ(batches[2].Operations.size(), 20u);
    EXPECT_EQ(batches[0].Containers, (std::vector<QString>{"types"}));
    EXPECT_EQ(batches[0].Operations[0].Operation, 0);
    EXPECT_EQ(Server.TaskFieldTypesCount(), 120);
    for (qsizetype i = 0; i < Server.TaskFieldTypesCount(); ++i) {
        // A confirmed record counts as held by the phone and is no longer marked, so the next
        // store passes it over.
        EXPECT_TRUE(Server.GetTaskFieldType(i)->StoredOnClientSide());
        EXPECT_FALSE(Server.GetTaskFieldType(i)->Updated());
    }
    // One event for the whole store, although the phone answered three batches.
    EXPECT_EQ(Statuses[afTasks], 1);
    EXPECT_FALSE(Server.StoringBlocked());
    // The item phase is reached only by the call after the last field types.
    EXPECT_EQ(sentCounts.size(), 2u);
}

// A child field type refers to its parent, so field types with parent -1 are sent ahead of the
// others, whatever their place in the list. Within each group the list's order is kept.
TEST_F(AndroidExtLink, sendsContactFieldTypesWithoutParentFirstAndDeletesWithTheirSection) {
    Phone.ConfirmOwnBatches();
    EXPECT_EQ(Run([&] {
                  TAnSVexaContFieldType* child = TAnSVexaContFieldType::Create(&Server);
                  child->SetParentID(77);
                  child->Store(true);
                  TAnSVexaContFieldType* top = TAnSVexaContFieldType::Create(&Server);
                  top->SetParentID(-1);
                  top->Store(true);
                  TAnSVexaContFieldType* gone = TAnSVexaContFieldType::Create(&Server);
                  // Read from XML, this one counts as the phone's own, so its delete has to be
                  // sent. It names no parent and therefore belongs to the first group.
                  gone->LoadFromXML(QStringLiteral("<type><id>5</id><section>2</section></type>"));
                  gone->Delete(true);
                  Server.BatchStoreVexaContacts(true);
              }),
              QString());
    const std::vector<TPeerCommand> batches = OfType(Phone.Commands(), 22);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].Operations.size(), 3u);
    // Parent -1 first (the second and third records), then the child.
    EXPECT_EQ(batches[0].Operations[0].ID, QString::number(Server.GetVexaContFieldType(1)->ID()));
    EXPECT_EQ(batches[0].Operations[1].Operation, 2);
    EXPECT_EQ(batches[0].Operations[1].ID, QStringLiteral("5"));
    const QByteArray message = Phone.Received().last();
    // A delete of a contact field type carries the section next to the identifier.
    EXPECT_TRUE(message.contains("<section>2</section>")) << message.toStdString();
    EXPECT_EQ(Server.VexaContFieldTypesCount(), 2) << "the confirmed delete freed its record";
}

// Four answers are told apart: a code other than 0 refuses the record, a status without a code
// counts as error -1, code 0 confirms, and an operation the phone does not mention is confirmed
// when the statuses element closes.
TEST_F(AndroidExtLink, appliesStatusCodesAsTheAppAnswers) {
    Phone.ConfirmOwnBatches([&](const TPeerOperation& op) {
        if (op.ID == QStringLiteral("11")) return QStringLiteral("<code>5</code>");
        if (op.ID == QStringLiteral("12")) return QStringLiteral("<description>no code</description>");
        if (op.ID == QStringLiteral("13")) return QString(); // unmentioned: confirmed by the close
        return QStringLiteral("<code>0</code>");
    });
    EXPECT_EQ(Run([&] {
                  for (qint64 id : {11, 12, 13, 14}) {
                      TAnSAttachment* a = TAnSAttachment::Create(&Server);
                      a->SetID(id);
                      a->Store(true);
                  }
                  Server.BatchStoreAttachments(true);
              }),
              QString());
    EXPECT_EQ(Server.FindAttachmentByID(11)->Error(), 5);
    EXPECT_EQ(Server.FindAttachmentByID(12)->Error(), -1);
    EXPECT_TRUE(Server.FindAttachmentByID(13)->StoredOnClientSide());
    EXPECT_TRUE(Server.FindAttachmentByID(14)->StoredOnClientSide());
    EXPECT_FALSE(Server.FindAttachmentByID(14)->Updated());
    // A refused record keeps its mark, so the change is not lost.
    EXPECT_TRUE(Server.FindAttachmentByID(11)->Updated());
    // Refused records wait for a store that clears the codes.
    const size_t before = OfType(Phone.Commands(), 24).size();
    // With false the error codes stay, and records with a code are left out. Only 11 and 12 are
    // still marked and both have one, so nothing is sent.
    EXPECT_EQ(Run([&] { Server.BatchStoreAttachments(false); }), QString());
    EXPECT_EQ(OfType(Phone.Commands(), 24).size(), before);
    Phone.ConfirmOwnBatches();
    // With true the codes are cleared first, and the two refused records go out again.
    EXPECT_EQ(Run([&] { Server.BatchStoreAttachments(true); }), QString());
    EXPECT_EQ(OfType(Phone.Commands(), 24).back().Operations.size(), 2u);
    EXPECT_EQ(Server.FindAttachmentByID(11)->Error(), 0);
    EXPECT_FALSE(Server.FindAttachmentByID(11)->Updated());
    // A confirmed delete frees the record.
    EXPECT_EQ(Run([&] {
                  Server.FindAttachmentByID(14)->Delete(true);
                  Server.BatchStoreAttachments(true);
              }),
              QString());
    EXPECT_EQ(Server.FindAttachmentByID(14), nullptr);
    // 11, 12 and 13 are left; 14 was freed once the phone confirmed its delete.
    EXPECT_EQ(Server.AttachmentsCount(), 3);
}

// The element written in its empty form has no end of its own that would confirm the unmentioned
// operations. For the server this is no answer at all, so it sends the batch again and finally
// gives up.
TEST_F(AndroidExtLink, anEmptyElementStatusesConfirmsNothingAndASilentPhoneIsGivenUp) {
    Phone.ConfirmOwnBatches({}, false);
    EXPECT_EQ(Run([&] {
                  for (int i = 0; i < 3; ++i) TAnSAttachment::Create(&Server)->Store(true);
                  Server.BatchStoreAttachments(true);
              }),
              QString());
    // The first batch and two resends, then the records are given up.
    EXPECT_EQ(OfType(Phone.Commands(), 24).size(), 3u);
    for (qsizetype i = 0; i < Server.AttachmentsCount(); ++i) {
        // Giving up sets error -1 and leaves the records as not held by the phone. Pending entries
        // and the storing block must go too, or later stores would be held up by a batch that is
        // over.
        EXPECT_EQ(Server.GetAttachment(i)->Error(), -1);
        EXPECT_FALSE(Server.GetAttachment(i)->StoredOnClientSide());
    }
    EXPECT_FALSE(Server.StoringBlocked());
    EXPECT_TRUE(Server.Pending(afAttachments).empty());
    EXPECT_EQ(Server.Lines().filter(QStringLiteral("answered none of 3 operations of the attachments family")).size(), 1);
}

// The progress event comes before the batch is sent and can cancel it. The operations noted for
// that batch must then be dropped, since a later closing of "statuses" would otherwise confirm
// records the phone has not seen.
TEST_F(AndroidExtLink, aCancelledBatchLeavesNothingPendingForALaterClose) {
    Phone.ConfirmOwnBatches();
    Server.OnSentCount[afAttachments] = [](qint32, qint32, bool& Cancel) { Cancel = true; };
    EXPECT_EQ(Run([&] {
                  TAnSAttachment::Create(&Server)->Store(true);
                  Server.BatchStoreAttachments(true);
              }),
              QString());
    EXPECT_TRUE(OfType(Phone.Commands(), 24).empty());
    EXPECT_TRUE(Server.Pending(afAttachments).empty());
    // A "statuses" close that arrives anyway confirms nothing.
    Phone.Send(P::Command(24, 0, QStringLiteral("<statuses></statuses>")));
    ASSERT_TRUE(WaitParsed(1));
    // The record is still marked, so a later store can send it.
    EXPECT_FALSE(Server.GetAttachment(0)->StoredOnClientSide());
    EXPECT_TRUE(Server.GetAttachment(0)->Updated());
}

// -- Mends ----------------------------------------------------------------------

TEST_F(AndroidExtLink, aMessageThatFailsChangesNothing) {
    // Holds the record that both messages below try to change. It is also entered as pending under
    // 99, to show that a failed message leaves the pending table alone.
    TAnSAttachment* known = nullptr;
    EXPECT_EQ(Run([&] {
                  known = TAnSAttachment::Create(&Server);
                  known->LoadFromXML(Attachment(7, "kept"));
                  Server.Pending(afAttachments)[99] = known;
              }),
              QString());
    // In each message something valid comes before the part that fails: a new record 8 ahead of
    // month 13, a changed name ahead of data that is no base64. Nothing of either may stay, so a
    // message takes effect only once all of it has been read.
    for (const QString& bad :
         {"<attachments>" + Attachment(8, "new") + Attachment(7, "changed", "<lastChanged>2024-13-01</lastChanged>") +
              "</attachments>",
          "<attachments>" + Attachment(7, "changed") + Attachment(9, "x", "<data>@@@</data>") + "</attachments>"}) {
        const int errors = Parse.Errors().size();
        Phone.Send(P::Command(25, 0, bad));
        ASSERT_TRUE(WaitUntil([&] { return Parse.Errors().size() > errors; }));
    }
    // Neither 8 nor 9 was added, 7 kept its name, and no event was told for the failed messages.
    EXPECT_EQ(Server.AttachmentsCount(), 1);
    EXPECT_EQ(known->Filename(), QStringLiteral("kept"));
    EXPECT_EQ(Server.Pending(afAttachments).size(), 1u);
    EXPECT_EQ(Received[afAttachments], 0);
}

// The pending table points at records the list owns. Removing a record has to take its entry out
// as well, or the status for operation 5 would reach a freed object.
TEST_F(AndroidExtLink, aRecordRemovedWhilePendingIgnoresItsLaterStatus) {
    EXPECT_EQ(Run([&] {
                  TAnSAttachment* a = TAnSAttachment::Create(&Server);
                  Server.Pending(afAttachments)[5] = a;
                  Server.RemoveRecord(a);
              }),
              QString());
    EXPECT_TRUE(Server.Pending(afAttachments).empty());
    Phone.Send(P::Command(24, 0, QStringLiteral("<statuses>") + P::Status(5, "<code>0</code>") + "</statuses>"));
    ASSERT_TRUE(WaitParsed(1));
    EXPECT_EQ(Server.AttachmentsCount(), 0);
    // A status for an unknown operation number is passed over and is no error.
    EXPECT_TRUE(Parse.Errors().isEmpty());
}

// -- Master password and version information -----------------------------------

TEST_F(AndroidExtLink, checksTheMasterPasswordBeforeReadingEntries) {
    // The phone's proof of its master password: the check phrase enciphered with "good".
    const QString check = Server.Encrypt(QStringLiteral("good"), QString::fromLatin1(AndroidCheckPhrase));
    auto message = [&](const QString& CheckElement) {
        return P::Command(11, 0, CheckElement + "<types>" + FieldType(3, "PIN") + "</types>");
    };
    int parsed = 0;
    // Each case gives the password held beforehand, what a prompt would answer and the form of the
    // check element, followed by what must come of them.
    struct Case {
        QString Password;     // held before the message
        QString Prompted;     // what the prompt gives; "-": no handler
        QString CheckElement;
        QString Error;        // the thread's error, if any
        bool Read;            // the field type was read
        bool Checked;
        bool NotSet;
    };
    // A mismatch without a prompt is an error, and a prompt answered with nothing skips the
    // entries silently. The two empty forms differ: the empty element lets the entries be read
    // unchecked, while a start and end tag with no text between them means the phone has no master
    // password, and nothing is read.
    const std::vector<Case> Cases = {
        {"good", "-", "<checkText>" + check + "</checkText>", "", true, true, false},
        {"bad", "-", "<checkText>" + check + "</checkText>", "Wrong password", false, false, false},
        {"bad", "good", "<checkText>" + check.toLower() + "</checkText>", "", true, true, false},
        {"bad", "", "<checkText>" + check + "</checkText>", "", false, false, false},
        {"good", "-", "<checkText/>", "", true, false, false},
        {"good", "-", "<checkText></checkText>", "", false, false, true},
    };
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.CheckElement.toStdString());
        EXPECT_EQ(Run([&] {
                      Server.Start(QStringLiteral("uuid-1")); // clears the master password state
                      // This has to follow Start, which clears the password state left by the case
                      // before.
                      Server.SetMasterPassword(k.Password);
                      Server.List(akPassFieldType).Clear();
                      if (k.Prompted == u"-") Server.OnWrongMasterPassword = nullptr;
                      else Server.OnWrongMasterPassword = [&](TObject*) { Server.SetMasterPassword(k.Prompted); };
                  }),
                  QString());
        const int errors = Parse.Errors().size();
        const int lines = Server.Lines().size();
        Phone.Send(message(k.CheckElement));
        // The cases end in different ways, with an error, a log line or just the flag, so the wait
        // takes whichever shows first. The short sleep lets the parse thread finish the message
        // before the results are compared.
        ASSERT_TRUE(WaitUntil([&] {
            return Parse.Errors().size() > errors || Server.Lines().size() > lines || Server.NotSetMasterPass();
        }));
        QThread::msleep(50);
        ++parsed;
        if (!k.Error.isEmpty()) {
            ASSERT_GT(Parse.Errors().size(), errors);
            EXPECT_EQ(Parse.Errors().last(), k.Error);
        }
        EXPECT_EQ(Server.PassFieldTypesCount(), k.Read ? 1 : 0);
        EXPECT_EQ(Server.MasterPasswordChecked(), k.Checked);
        EXPECT_EQ(Server.NotSetMasterPass(), k.NotSet);
    }
}

// The program may start a sync as soon as the information event comes, so the phone must have been
// told the version and the attachment setting by then. The event's handler counts the log lines to
// prove the order.
TEST_F(AndroidExtLink, sendsVersionInformationBeforeTheInfoEvent) {
    Server.SetFullLog(true);
    for (bool dont : {false, true}) {
        Server.SetVexaWinVersion(QStringLiteral("Pro 9.1"));
        Server.SetDontSyncAttachments(dont);
        // -1 stands for an event that has not come yet, since 0 lines would be a valid count.
        std::atomic<int> versionLinesAtEvent{-1};
        Server.OnInfoReceived = [&](TObject*) {
            versionLinesAtEvent = Server.Lines().filter(QStringLiteral("vexaWinVersion")).size();
        };
        const int before = Phone.Received().size();
        const int linesBefore = Server.Lines().filter(QStringLiteral("vexaWinVersion")).size();
        // A repeated device information is answered like the first one.
        Phone.Send(P::Info(QStringLiteral("uuid-1")));
        ASSERT_TRUE(WaitUntil([&] { return Phone.Received().size() > before && versionLinesAtEvent >= 0; }));
        const QByteArray m = Phone.Received().at(before);
        EXPECT_EQ(P::Parse(m).Type, 4);
        EXPECT_EQ(P::Parse(m).Id, 7);
        EXPECT_TRUE(m.contains("<vexaWinVersion>Pro 9.1</vexaWinVersion>"));
        // The message states the setting the other way round: not syncing attachments is sent as
        // 0.
        EXPECT_TRUE(m.contains(dont ? "<syncAttachments>0</syncAttachments>" : "<syncAttachments>1</syncAttachments>"));
        EXPECT_EQ(versionLinesAtEvent, linesBefore + 1) << "sent before the event";
    }
}

// The full log records whole messages, and enciphered texts must not end up in it. Only their
// contents are replaced, so the rest of the line stays useful.
TEST_F(AndroidExtLink, theFullLogHidesTheCheckTextAndTheEncipheredFields) {
    Server.SetFullLog(true);
    EXPECT_EQ(Run([&] { Server.SetMasterPassword(QStringLiteral("good")); }), QString());
    const QString check = Server.Encrypt(QStringLiteral("good"), QString::fromLatin1(AndroidCheckPhrase));
    const QString user = Server.Encrypt(QStringLiteral("good"), QStringLiteral("ann"));
    // The entry and one of its fields are both called "password". Only the inner one may be
    // hidden, or the entry's identifier would vanish along with it.
    Phone.Send(P::Command(11, 0,
                          "<checkText>" + check + "</checkText><passwords><password><id>4</id><username>" + user +
                              "</username><password>" + user + "</password><url>" + user + "</url><notes>" + user +
                              "</notes></password></passwords>"));
    ASSERT_TRUE(WaitParsed(1));
    const QStringList lines = Server.Lines().filter(QStringLiteral("<type>11</type>"));
    ASSERT_EQ(lines.size(), 1) << Server.Lines().join(u'|').toStdString();
    EXPECT_FALSE(lines[0].contains(check));
    EXPECT_FALSE(lines[0].contains(user));
    // The check text and the four enciphered fields make five.
    EXPECT_EQ(lines[0].count(QStringLiteral(">***</")), 5);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("<id>4</id>")));
    // Other families' messages are logged as they came.
    Phone.Send(P::Command(25, 0, "<attachments>" + Attachment(3, "x", "<notes>" + user + "</notes>") + "</attachments>"));
    ASSERT_TRUE(WaitParsed(2));
    // An element called "notes" in an attachment message is not an enciphered field. This one line
    // is the only place where the text shows.
    EXPECT_EQ(Server.Lines().filter(user).size(), 1);
}

// Two matters in one run: the event for a dropped category waits for the phone's confirmation and
// says so with true, and a password store with nothing marked sends no message and tells no
// progress.
TEST_F(AndroidExtLink, aConfirmedCategoryDeleteReleasesItsEventsAndPasswordBatchesTellNoProgress) {
    Phone.ConfirmOwnBatches();
    std::vector<std::pair<qint64, bool>> released;
    Server.OnCategoryDropped = [&](qint64 ID, bool Confirmed) { released.emplace_back(ID, Confirmed); };
    int passwordEvents = 0;
    Server.OnSentCount[afPasswords] = [&](qint32, qint32, bool&) { ++passwordEvents; };
    EXPECT_EQ(Run([&] {
                  TAnSVexaCategory* c = TAnSVexaCategory::Create(&Server);
                  c->LoadFromXML(QStringLiteral("<category><id>31</id><text>Old</text></category>"));
                  // With false the delete starts the calendar batch itself, so no store call
                  // follows.
                  c->Delete(false); // held by the phone: sent, then freed on its confirmation
                  Server.BatchStorePasswords(true);
              }),
              QString());
    EXPECT_EQ(released, (std::vector<std::pair<qint64, bool>>{{31, true}}));
    EXPECT_EQ(Server.VexaCategoriesCount(), 0);
    const std::vector<TPeerCommand> batches = OfType(Phone.Commands(), 19);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Operations.at(0).Operation, 2);
    // Only "categories" is in the message: there were no events to send with it.
    EXPECT_EQ(batches[0].Containers, (std::vector<QString>{"categories"}));
    EXPECT_EQ(passwordEvents, 0);
    EXPECT_TRUE(OfType(Phone.Commands(), 13).empty());
}

namespace {

// A password field type standing in for a kind whose element is enciphered.
class TEncipheredType : public TAnSPassFieldType {
public:
    explicit TEncipheredType(TAndroidServerExt* Server) : TAnSPassFieldType(Server) {}
    // Claims enciphered fields without having any, so the refusal can be tested apart from the
    // building of real entries.
    bool NeedsMasterPassword() const override { return true; }
};

} // namespace

// The check comes before any message is built. A store that lacks the password ends with an error
// and leaves nothing sent, nothing pending and the record still marked.
TEST_F(AndroidExtLink, buildsNoPasswordBatchWithEncipheredFieldsAndNoMasterPassword) {
    Phone.ConfirmOwnBatches();
    EXPECT_EQ(Run([&] {
                  auto t = std::make_unique<TEncipheredType>(&Server);
                  // With true the store only marks the record, so it may come before the record is
                  // in a list.
                  t->Store(true);
                  Server.AddRecord(std::move(t));
                  Server.BatchStorePasswords(true);
              }),
              QStringLiteral("Wrong password"));
    EXPECT_TRUE(OfType(Phone.Commands(), 13).empty());
    EXPECT_TRUE(Server.Pending(afPasswords).empty());
    EXPECT_EQ(Run([&] {
                  Server.SetMasterPassword(QStringLiteral("m"));
                  // Nothing was marked again in between; the mark from the first attempt is what
                  // this store sends.
                  Server.BatchStorePasswords(true);
              }),
              QString());
    EXPECT_EQ(OfType(Phone.Commands(), 13).size(), 1u);
    EXPECT_FALSE(Server.GetPassFieldType(0)->Updated());
}

// The store waits for its statuses on the very thread that parses messages, so whatever arrives
// meanwhile is read inside that wait. A calendar answer in between must be taken in without ending
// or upsetting the attachment batch.
TEST_F(AndroidExtLink, readsAnotherFamilysDataWhileABatchWaits) {
    Phone.SetHandler([](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 24) return {};
        QString statuses;
        for (const TPeerOperation& op : c.Operations) statuses += P::Status(op.OpNum, QStringLiteral("<code>0</code>"));
        // A "count" that promises more than arrives changes only the total.
        return {P::Command(17, 0, QStringLiteral("<count>9</count><categories><category><id>8</id></category></categories>")),
                P::Command(24, 0, "<statuses>" + statuses + "</statuses>")};
    });
    EXPECT_EQ(Run([&] {
                  TAnSAttachment::Create(&Server)->Store(true);
                  Server.BatchStoreAttachments(true);
              }),
              QString());
    EXPECT_TRUE(Server.GetAttachment(0)->StoredOnClientSide());
    EXPECT_EQ(Statuses[afAttachments], 1);
    ASSERT_EQ(Server.VexaCategoriesCount(), 1);
    EXPECT_EQ(Server.GetVexaCategory(0)->ID(), 8);
    // The total is simply the announced 9, while the list holds the one category that came.
    EXPECT_EQ(Server.TotalVexaEventsCount(), 9);
    EXPECT_EQ(Received[afVexaCalendar], 1);
}

// -- Repeat state and container cascades ---------------------------------------

TEST_F(AndroidExtLink, tellsThePhoneWhichEventsRepeatBeforeTheyAreWritten) {
    Phone.ConfirmOwnBatches();
    // Held is the state before the store and Sent the one expected in the message and in the
    // record afterwards.
    struct Case {
        qint64 ID;
        qint64 ParentID;
        bool Recurs;
        TAnSVexaEventRepeatState Held;
        TAnSVexaEventRepeatState Sent;
    };
    // 1 repeats, 2 does not; the occurrences point at them.
    const std::vector<Case> Cases = {
        {1, 0, true, erpSingleEvent, erpRepeatingEvent},     // a series
        {2, 0, false, erpSingleEvent, erpSingleEvent},       // a single event
        {3, 1, false, erpSingleEvent, erpRepeatingEvent},    // an occurrence of a series
        {4, 2, false, erpSingleEvent, erpSingleEvent},       // its master does not repeat
        {5, 5, false, erpSingleEvent, erpSingleEvent},       // its own parent
        {6, 99, false, erpSingleEvent, erpSingleEvent},      // a master the list lacks
        {7, 0, false, erpRepeatExcepted, erpRepeatExcepted}, // kept as it is
        {8, -1, false, erpRepeatExcepted, erpRepeatExcepted},
        {9, 1, false, erpRepeatExcepted, erpRepeatExcepted},  // a changed occurrence of a series
        {10, 1, true, erpRepeatExcepted, erpRepeatingEvent},  // with a rule of its own
    };
    // The state is worked out when the batch is written. Event 3 starts as single, but its master
    // 1 is in the list and has a rule, so it goes out as repeating. Event 4 stays single because
    // its master 2 has none, and an event that names itself or a missing master stays single too.
    EXPECT_EQ(Run([&] {
                  for (const Case& k : Cases) {
                      TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
                      e->SetID(k.ID);
                      e->SetParentID(k.ParentID);
                      e->SetRepeatState(k.Held);
                      // 0 is a rule like any other; an event without a rule holds 255.
                      if (k.Recurs) e->SetRecurrenceType(0);
                      e->Store(true);
                  }
                  // A stored record that is not sent keeps its state.
                  Server.VexaEventWithID(2)->SetRepeatState(erpSingleEvent);
                  Server.BatchStoreVexaCalendar(true);
              }),
              QString());
    const std::vector<TPeerCommand> sent = OfType(Phone.Commands(), 19);
    ASSERT_EQ(sent.size(), 1u);
    // All ten go into one batch, so masters and occurrences are judged from the same list.
    ASSERT_EQ(sent[0].Operations.size(), Cases.size());
    const QString message = QString::fromUtf8(Phone.Received().last());
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.ID);
        // Ties the flag to its event: "repeating" has to follow that event's own "id" and "index",
        // so another event's flag cannot match.
        const QRegularExpression written(
            QStringLiteral("<id>%1</id>\\s*<index>\\d+</index>\\s*<repeating>(\\d)</repeating>").arg(k.ID));
        const QRegularExpressionMatch m = written.match(message);
        ASSERT_TRUE(m.hasMatch()) << message.toStdString();
        EXPECT_EQ(m.captured(1).toInt(), int(k.Sent));
        // The record itself takes on the state it was sent with, not just the message.
        EXPECT_EQ(Server.VexaEventWithID(k.ID)->RepeatState(), k.Sent);
    }
}

// A container is deleted first, and what it holds is dealt with once the phone has confirmed that.
// Items that join the container after the delete was marked must be caught as well. To-dos and
// notes are deleted with their container, whereas events stay and only lose their category.
TEST_F(AndroidExtLink, aConfirmedContainerDeleteSendsWhatCameIntoItAfterwards) {
    Phone.ConfirmOwnBatches();
    struct Case {
        const char* Name;
        TAnSFamily Family;
        QString Container;          // the container's element, read as the phone's
        QString Held;               // a record in it, read as the phone's
        QString Elsewhere;          // a record of another container
        TAnSKind HeldKind;
        QString ContainerList, HeldList;
        int HeldOperation;          // what the next batch sends for the held record
    };
    const std::vector<Case> Cases = {
        {"to-do list", afTasks, "<taskList><id>1</id><title>L</title></taskList>",
         "<task><id>12</id><listId>1</listId></task>", "<task><id>13</id><listId>2</listId></task>", akTask,
         "taskLists", "tasks", 2},
        {"note tree", afNotes, "<noteTree><id>5</id><title>T</title></noteTree>",
         "<note><id>22</id><treeId>5</treeId></note>", "<note><id>23</id><treeId>6</treeId></note>", akNote,
         "noteTrees", "notes", 2},
        {"category", afVexaCalendar, "<category><id>31</id><text>C</text><color>1:2:3</color></category>",
         "<vexaEvent><id>41</id><categoryId>31</categoryId><starts>2024-05-10 10:00:00</starts></vexaEvent>",
         "<vexaEvent><id>42</id><categoryId>32</categoryId></vexaEvent>", akVexaEvent, "categories", "vexaEvents", 1},
    };
    // The store command of each family, in the order of the family numbers: to-dos 10, passwords
    // 13, notes 16, calendar 19, contacts 22, attachments 24.
    const int StoreTypes[afFamilyCount] = {10, 13, 16, 19, 22, 24};
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.Name);
        const size_t before = OfType(Phone.Commands(), StoreTypes[k.Family]).size();
        TAnSVexaBaseItem* unsent = nullptr;
        EXPECT_EQ(Run([&] {
                      const TAnSKind containerKind = k.Family == afTasks   ? akTaskList
                                                     : k.Family == afNotes ? akNoteTree
                                                                           : akVexaCategory;
                      // Reading from XML makes the record count as the phone's. The list takes
                      // ownership, and the returned pointer is good only while the record stays
                      // listed.
                      auto read = [&](TAnSKind Kind, const QString& XML) {
                          std::unique_ptr<TAnSVexaBaseItem> r = Server.NewDetachedRecord(Kind);
                          r->LoadFromXML(XML);
                          TAnSVexaBaseItem* raw = r.get();
                          Server.AddRecord(std::move(r));
                          return raw;
                      };
                      // With true the delete is only marked, which leaves room to add the held
                      // records before anything is sent.
                      read(containerKind, k.Container)->Delete(true);
                      // These come in after the delete was marked.
                      read(k.HeldKind, k.Held);
                      read(k.HeldKind, k.Elsewhere);
                      // One the phone never had goes without a message.
                      if (k.Family == afTasks) {
                          // A to-do made here and not yet sent, in the list that is going away. It
                          // has to disappear without a message, since the phone does not know it.
                          TAnSTask* t = TAnSTask::Create(&Server);
                          t->SetListID(1);
                          unsent = t;
                      } else if (k.Family == afNotes) {
                          TAnSNote* n = TAnSNote::Create(&Server);
                          n->SetTreeID(5);
                          unsent = n;
                      }
                      if (unsent) {
                          unsent->SetID(777);
                          unsent->Store(true);
                      }
                      Server.BatchStore(k.Family, true);
                  }),
                  QString());
        const std::vector<TPeerCommand> sent = OfType(Phone.Commands(), StoreTypes[k.Family]);
        // Exactly two messages: the container's delete alone, then the one record it held. The
        // record of the other container and the unsent one are in neither.
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent[before].Containers, (std::vector<QString>{k.ContainerList}));
        ASSERT_EQ(sent[before].Operations.size(), 1u);
        EXPECT_EQ(sent[before].Operations[0].Operation, 2);
        EXPECT_EQ(sent[before + 1].Containers, (std::vector<QString>{k.HeldList}));
        ASSERT_EQ(sent[before + 1].Operations.size(), 1u);
        // To-dos and notes go out as deletes, operation 2. The event goes out as a change,
        // operation 1, since it lives on without the category.
        EXPECT_EQ(sent[before + 1].Operations[0].Operation, k.HeldOperation);
        EXPECT_EQ(Run([&] {
                      const TAnSItemList& held = Server.List(k.HeldKind);
                      if (k.HeldOperation == 2) {
                          // The held record's confirmed delete freed it; the unsent one went unsent.
                          ASSERT_EQ(held.Count(), 1);
                          EXPECT_EQ(held.Item(0)->ID(), k.HeldKind == akTask ? 13 : 23);
                      } else {
                          ASSERT_EQ(held.Count(), 2);
                          const auto* e = static_cast<TAnSVexaEvent*>(held.FirstWithID(41));
                          // Event 41 lost category 31 and its change is already confirmed, so it
                          // is no longer marked. Event 42 belongs to category 32 and is untouched.
                          EXPECT_EQ(e->CategoryID(), -1);
                          EXPECT_FALSE(e->Updated());
                          EXPECT_EQ(static_cast<TAnSVexaEvent*>(held.FirstWithID(42))->CategoryID(), 32);
                      }
                      EXPECT_FALSE(held.Item(0)->Deleted());
                      EXPECT_FALSE(held.Item(0)->Updated());
                      EXPECT_EQ(held.FirstWithID(777), nullptr);
                      EXPECT_TRUE(Server.Pending(k.Family).empty());
                      EXPECT_FALSE(Server.StoringBlocked());
                      Server.List(k.HeldKind).Clear();
                  }),
                  QString());
    }
}

// Goes through the access functions of the kinds, to show that each reads the list of its own
// kind.
TEST(AndroidExtLookups, findEachKindByPositionAndIdentifier) {
    TTestAndroidServerExt s;
    for (int k = 0; k < akKindCount; ++k) {
        std::unique_ptr<TAnSVexaBaseItem> r = s.NewDetachedRecord(TAnSKind(k));
        ASSERT_NE(r, nullptr) << k;
        // The identifiers start at 40 and differ from kind to kind, so a function that searched
        // the wrong list would find nothing.
        r->SetID(40 + k);
        s.AddRecord(std::move(r));
    }
    // A later record of the same identifier is not the one found.
    std::unique_ptr<TAnSVexaBaseItem> twin = s.NewDetachedRecord(akTask);
    // The twin makes two to-dos with one identifier. The lookup below must still return the one at
    // position 0.
    twin->SetID(40 + akTask);
    s.AddRecord(std::move(twin));
    const std::vector<std::pair<qsizetype, qsizetype>> counts = {
        {s.TaskListsCount(), 1},     {s.TasksCount(), 2},         {s.PassGroupsCount(), 1},
        {s.PasswordsCount(), 1},     {s.NoteTreesCount(), 1},     {s.NotesCount(), 1},
        {s.VexaEventsCount(), 1},    {s.VexaContGroupsCount(), 1}, {s.VexaContactsCount(), 1},
        {s.VexaCategoriesCount(), 1}, {s.AttachmentsCount(), 1},
    };
    for (const auto& [got, want] : counts) EXPECT_EQ(got, want);
    const std::vector<std::pair<const TAnSVexaBaseItem*, TAnSKind>> atZero = {
        {s.GetTaskList(0), akTaskList},       {s.GetTask(0), akTask},
        {s.GetTaskFieldTypes(0), akTaskFieldType}, {s.GetPassGroup(0), akPassGroup},
        {s.GetPassword(0), akPassword},       {s.GetPassFieldTypes(0), akPassFieldType},
        {s.GetNoteTree(0), akNoteTree},       {s.GetNote(0), akNote},
        {s.GetVexaCategories(0), akVexaCategory}, {s.GetVexaEvents(0), akVexaEvent},
        {s.GetVexaContGroups(0), akVexaContGroup}, {s.GetVexaContact(0), akVexaContact},
        {s.GetVexaContFieldTypes(0), akVexaContFieldType}, {s.GetAttachment(0), akAttachment},
    };
    for (const auto& [r, kind] : atZero) EXPECT_EQ(r, s.List(kind).Item(0)) << int(kind);
    const std::vector<std::pair<const TAnSVexaBaseItem*, TAnSKind>> byID = {
        {s.TaskWithID(40 + akTask), akTask},
        {s.PasswordWithID(40 + akPassword), akPassword},
        {s.NoteWithID(40 + akNote), akNote},
        {s.VexaEventWithID(40 + akVexaEvent), akVexaEvent},
        {s.VexaContactWithID(40 + akVexaContact), akVexaContact},
        {s.AttachmentWithID(40 + akAttachment), akAttachment},
        {s.FindVexaCategoryByID(40 + akVexaCategory), akVexaCategory},
        {s.FindVexaContGroupByID(40 + akVexaContGroup), akVexaContGroup},
    };
    for (const auto& [r, kind] : byID) EXPECT_EQ(r, s.List(kind).Item(0)) << int(kind);
    EXPECT_EQ(s.TaskWithID(1), nullptr);
    EXPECT_EQ(s.FindVexaContGroupByID(40 + akVexaContact), nullptr) << "each kind its own list";
}

// Only the low byte of the type counts: 281 - 256 = 25. ParseData is called directly, so neither a
// phone nor a parse thread is needed.
TEST(AndroidExtParse, readsTheCommandTypeAsOneByte) {
    TTestAndroidServerExt s;
    int received = 0;
    s.OnReceived[afAttachments] = [&](TObject*) { ++received; };
    // 281 is 25 in its byte: an attachment answer.
    ASSERT_TRUE(s.ParseData(QString::fromUtf8(
        P::Command(281, 0, "<attachments>" + Attachment(3, "f") + "</attachments>"))));
    EXPECT_EQ(s.AttachmentsCount(), 1);
    EXPECT_EQ(received, 1);
}

// Sorting has to wait for the whole answer. The notes arrive as 4, 3, 2, 1, each the child of the
// next; sorting each part by itself would give 3, 4, 2, 1 and leave children ahead of parents.
TEST_F(AndroidExtLink, sortsParentsFirstOverEveryPartAndPageOfAnAnswer) {
    // Children come before their parents, across two parts and two pages.
    Phone.SetHandler([](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        if (c.Type != 15) return {};
        auto note = [](int ID, int Parent) {
            return QStringLiteral("<note><id>%1</id><parentId>%2</parentId></note>").arg(ID).arg(Parent);
        };
        // The second part of the first page. The next line answers the second page, known by its
        // identifier 51.
        if (c.Id == 1) return {P::Command(14, 0, "<notes>" + note(2, 1) + "</notes>")};
        if (m.contains("<id>51</id>")) return {P::Command(14, 0, "<notes>" + note(1, 0) + "</notes>")};
        return {P::Command(14, 1, "<notes>" + note(4, 3) + note(3, 2) + "</notes>")};
    });
    QStringList ids;
    // One more than a page of 50 holds, so a second request is needed.
    for (int i = 1; i <= 51; ++i) ids << QString::number(i);
    EXPECT_EQ(Run([&] { Server.GetNotes(ids.join(u','), QString()); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return Received[afNotes] == 1; }));
    EXPECT_EQ(Run([&] {
                  ASSERT_EQ(Server.NotesCount(), 4);
                  for (qsizetype i = 0; i < 4; ++i) {
                      EXPECT_EQ(Server.GetNote(i)->ID(), i + 1);
                      // Note 1 is the top at level 0 and note 4 hangs three levels below it, so
                      // position and level run together.
                      EXPECT_EQ(Server.GetNote(i)->GetLevel(), i);
                  }
              }),
              QString());
}

// A to-do names its list and may use field types, so the phone has to know both first. Each phase
// starts only when the one before has been confirmed.
TEST_F(AndroidExtLink, sendsToDosOnlyAfterTheirFieldTypesAndListsWereConfirmed) {
    Phone.ConfirmOwnBatches();
    std::vector<std::pair<int, int>> sentCounts;
    Server.OnSentCount[afTasks] = [&](qint32 Count, qint32 Total, bool&) { sentCounts.emplace_back(Count, Total); };
    EXPECT_EQ(Run([&] {
                  TAnSTaskFieldType::Create(&Server)->Store(true);
                  TAnSTaskList* list = TAnSTaskList::Create(&Server);
                  list->Store(true);
                  for (int i = 0; i < 120; ++i) {
                      TAnSTask* t = TAnSTask::Create(&Server);
                      // The list itself has not been sent yet at this point; the to-dos simply
                      // share its identifier.
                      t->SetListID(list->ID());
                      t->Store(true);
                  }
                  Server.BatchStoreTasks(true);
              }),
              QString());
    const std::vector<TPeerCommand> sent = OfType(Phone.Commands(), 10);
    ASSERT_EQ(sent.size(), 5u);
    // One batch each for field types and lists, then 120 to-dos as 50, 50 and 20. Kinds are not
    // mixed in a message.
    const std::vector<std::pair<QString, size_t>> expected = {
        {"types", 1}, {"taskLists", 1}, {"tasks", 50}, {"tasks", 50}, {"tasks", 20}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].Containers, (std::vector<QString>{expected[i].first})) << i;
        EXPECT_EQ(sent[i].Operations.size(), expected[i].second) << i;
        for (const TPeerOperation& op : sent[i].Operations) EXPECT_EQ(op.Operation, 0);
    }
    // The item phase is told each time it runs, last when nothing is left.
    EXPECT_EQ(sentCounts, (std::vector<std::pair<int, int>>{{50, 120}, {100, 120}, {120, 120}, {120, 120}}));
    EXPECT_EQ(Run([&] {
                  for (qsizetype i = 0; i < Server.TasksCount(); ++i) {
                      EXPECT_TRUE(Server.GetTask(i)->StoredOnClientSide());
                      EXPECT_FALSE(Server.GetTask(i)->Updated());
                  }
                  EXPECT_TRUE(Server.Pending(afTasks).empty());
              }),
              QString());
    EXPECT_EQ(Statuses[afTasks], 1);
}

// Follows a password entry on both of its ways out: the phone gets the four fields enciphered, and
// the log gets them in neither form. The title is not enciphered and serves to find the log line.
TEST_F(AndroidExtLink, thePasswordBatchTravelsAndIsLoggedWithoutItsClearOrEncipheredFields) {
    Phone.ConfirmOwnBatches();
    Server.SetFullLog(true);
    EXPECT_EQ(Run([&] {
                  Server.SetMasterPassword(QStringLiteral("m"));
                  TAnSPassword* p = TAnSPassword::Create(&Server);
                  p->SetTitle(QStringLiteral("Bank"));
                  p->SetUsername(QStringLiteral("ann"));
                  p->SetPassword(QStringLiteral("secret"));
                  p->SetURL(QStringLiteral("https://bank"));
                  p->SetNotes(QStringLiteral("pin 1234"));
                  p->Store(true);
                  Server.BatchStorePasswords(true);
              }),
              QString());
    ASSERT_EQ(OfType(Phone.Commands(), 13).size(), 1u);
    const QString sent = QString::fromUtf8(Phone.Received().last());
    // The batch's line (the phone's statuses have a line of their own).
    const QStringList lines = Server.Lines().filter(QStringLiteral("<type>13</type>")).filter(QStringLiteral("Bank"));
    ASSERT_EQ(lines.size(), 1) << Server.Lines().join(u'|').toStdString();
    for (const QString& clear : {QStringLiteral("ann"), QStringLiteral("secret"), QStringLiteral("https://bank"),
                                 QStringLiteral("pin 1234")}) {
        SCOPED_TRACE(clear.toStdString());
        // The cipher gives the same result for the same password and text, so enciphering again
        // yields exactly what the message must contain.
        const QString enciphered = Server.Encrypt(QStringLiteral("m"), clear);
        EXPECT_FALSE(sent.contains(clear));
        EXPECT_TRUE(sent.contains(enciphered));
        EXPECT_FALSE(lines[0].contains(clear));
        EXPECT_FALSE(lines[0].contains(enciphered));
    }
    EXPECT_EQ(lines[0].count(QStringLiteral(">***</")), 4);
}

// Several element names mean different things by place and by command: "password" is an entry or
// its field, "type" a field type or a field's reference to one, "group" a password group or a
// contact group. A record is therefore taken only at its own depth, straight below the command or
// inside its list.
TEST(AndroidExtParse, takesRecordElementsOnlyAtTheirDepths) {
    struct Case {
        const char* Name;
        int Type;
        QString Body;
        std::vector<std::pair<TAnSKind, qsizetype>> Counts;
        qint64 EntryWithPassword = 0; // an entry whose field deciphers to "pw"
    };
    // Enciphered by hand with the password "m" that each server below is given, so the entry must
    // read back as "pw".
    const QString pw = PhoneFieldEncrypt(QByteArray(AndroidCipherTable, int(sizeof(AndroidCipherTable) - 1)), "m", "pw");
    const std::vector<Case> Cases = {
        {"an entry holding its own password field is one record", 11,
         "<passwords><password><id>5</id><password>" + pw + "</password></password></passwords>",
         {{akPassword, 1}, {akPassFieldType, 0}}, 5},
        {"an entry straight below the command", 11, "<password><id>6</id></password>", {{akPassword, 1}}},
        {"a field type in a list", 8, "<types><type><id>9</id><name>n</name></type></types>",
         {{akTaskFieldType, 1}, {akTask, 0}}},
        {"a field's type inside a to-do", 8,
         "<tasks><task><id>3</id><additionalFields><additionalField><type>7</type><value>v</value></additionalField>"
         "</additionalFields></task></tasks>",
         {{akTask, 1}, {akTaskFieldType, 0}}},
        {"a type too deep in a list", 20, "<types><more><type><id>4</id></type></more></types>",
         {{akVexaContFieldType, 0}}},
        {"contact field types and groups", 20,
         "<types><type><id>4</id></type></types><groups><group><id>2</id></group></groups>",
         {{akVexaContFieldType, 1}, {akVexaContGroup, 1}}},
        {"a password group of the password answer", 11, "<groups><group><id>2</id><name>g</name></group></groups>",
         {{akPassGroup, 1}, {akVexaContGroup, 0}}},
        {"an empty-element record is not seen", 25, "<attachments><attachment/></attachments>", {{akAttachment, 0}}},
    };
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.Name);
        // A fresh server for each case, so the counts hold only what that message brought.
        TTestAndroidServerExt s;
        s.SetMasterPassword(QStringLiteral("m"));
        ASSERT_TRUE(s.ParseData(QString::fromUtf8(P::Command(k.Type, 0, k.Body))));
        for (const auto& [kind, count] : k.Counts) EXPECT_EQ(s.List(kind).Count(), count) << int(kind);
        if (k.EntryWithPassword) {
            // Finding entry 5 with its text shows that the inner "password" was read as a field of
            // the entry and opened no second record.
            ASSERT_NE(s.PasswordWithID(k.EntryWithPassword), nullptr);
            EXPECT_EQ(s.PasswordWithID(k.EntryWithPassword)->Password(), QStringLiteral("pw"));
        }
    }
}

// A store that finds nothing to send still tells a progress of 0 of 0, so a waiting display can
// finish. Passwords are the exception and tell nothing.
TEST_F(AndroidExtLink, aStoreWithNothingMarkedSendsNothingAndTellsNoProgressOnlyForPasswords) {
    // One list per family, so an event told for the wrong family would show up.
    std::vector<std::vector<std::pair<int, int>>> told(afFamilyCount);
    for (int f = 0; f < afFamilyCount; ++f)
        Server.OnSentCount[f] = [&told, f](qint32 Count, qint32 Total, bool&) { told[size_t(f)].emplace_back(Count, Total); };
    const size_t before = Phone.Commands().size();
    for (int f = 0; f < afFamilyCount; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Run([&] { Server.BatchStore(TAnSFamily(f), true); }), QString());
        if (f == afPasswords) EXPECT_TRUE(told[size_t(f)].empty());
        else EXPECT_EQ(told[size_t(f)], (std::vector<std::pair<int, int>>{{0, 0}}));
        // A store without work must not leave storing blocked for the family that follows.
        EXPECT_FALSE(Server.StoringBlocked());
    }
    EXPECT_EQ(Phone.Commands().size(), before);
}

// The phone does not know a category with identifier 0, so the delete needs no message: the
// category goes at once and its events are released on the spot.
TEST(AndroidExtCascades, anUnsentCategoryDeletedAtOnceReleasesItsEventsAndSendsNothing) {
    TTestAndroidServerExt s; // no phone: anything sent would fail
    TAnSVexaCategory* c = TAnSVexaCategory::Create(&s);
    c->SetID(0);
    TAnSVexaEvent* mine = TAnSVexaEvent::Create(&s);
    mine->SetCategoryID(0);
    TAnSVexaEvent* other = TAnSVexaEvent::Create(&s);
    other->SetCategoryID(5);
    // With false a delete normally starts a batch, which would fail here for want of a client.
    EXPECT_NO_THROW(c->Delete(false));
    EXPECT_EQ(s.VexaCategoriesCount(), 0);
    EXPECT_EQ(mine->CategoryID(), -1);
    EXPECT_FALSE(mine->Updated()) << "only the phone's own delete marks them";
    EXPECT_EQ(other->CategoryID(), 5);
}

// The master password is needed only when there is something to encipher. An entry with just a
// title goes out without it, but any one of the four enciphered fields holds the store back.
TEST_F(AndroidExtLink, withoutAMasterPasswordOnlyEntriesWithoutEncipheredFieldsGoOut) {
    Phone.ConfirmOwnBatches();
    EXPECT_EQ(Run([&] {
                  TAnSPassword* p = TAnSPassword::Create(&Server);
                  p->SetTitle(QStringLiteral("Title only"));
                  p->Store(true);
                  Server.BatchStorePasswords(true);
              }),
              QString());
    ASSERT_EQ(OfType(Phone.Commands(), 13).size(), 1u);
    EXPECT_FALSE(Server.GetPassword(0)->Updated());
    // Each function fills one of the four fields, so each is shown to need the password by itself.
    const std::vector<std::function<void(TAnSPassword&)>> fills = {
        [](TAnSPassword& P) { P.SetUsername(QStringLiteral("u")); },
        [](TAnSPassword& P) { P.SetPassword(QStringLiteral("p")); },
        [](TAnSPassword& P) { P.SetURL(QStringLiteral("w")); },
        [](TAnSPassword& P) { P.SetNotes(QStringLiteral("n")); },
    };
    for (size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Run([&] {
                      // The same entry is used throughout. The fields are emptied first, so that
                      // just one is filled in each round.
                      TAnSPassword* p = Server.GetPassword(0);
                      p->SetUsername(QString());
                      p->SetPassword(QString());
                      p->SetURL(QString());
                      p->SetNotes(QString());
                      fills[i](*p);
                      p->Store(true);
                      Server.BatchStorePasswords(true);
                  }),
                  QStringLiteral("Wrong password"));
        // Still the one batch from the beginning: none of the refused stores sent anything.
        EXPECT_EQ(OfType(Phone.Commands(), 13).size(), 1u);
    }
}

// The hiding must follow how the message is read, not how it is usually written. Each case is a
// spelling that XML or the reading of the type allows and that still carries the secret text.
TEST_F(AndroidExtLink, theFullLogHidesEncipheredFieldsInEveryFormTheyCome) {
    Server.SetFullLog(true);
    EXPECT_EQ(Run([&] { Server.SetMasterPassword(QStringLiteral("good")); }), QString());
    const QString secret = Server.Encrypt(QStringLiteral("good"), QStringLiteral("annabelle smith"));
    struct Case {
        const char* Name;
        int Type;
        QString Entry; // inside "password", after its "id"
    };
    // 267 is 11 in its byte, so this is a password answer too. In the comment case the text comes
    // in two pieces, and both have to be hidden. Type 13 shows that a batch's answer is treated
    // like a fetched one.
    const std::vector<Case> Cases = {
        {"the type as one byte", 267, "<username>" + secret + "</username>"},
        {"in CDATA", 11, "<username><![CDATA[" + secret + "]]></username>"},
        {"with spaced tags and an attribute", 11, "<url a=\"1\" >" + secret + "</url >"},
        {"split by a comment", 11, "<notes>" + secret + "<!-- x -->" + secret + "</notes>"},
        {"in a batch's statuses", 13, "<password>" + secret + "</password>"},
    };
    int id = 70;
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.Name);
        // A new identifier for each message, starting at 71, picks out its log line among all the
        // earlier ones.
        const QString marker = QStringLiteral("<id>%1</id>").arg(++id);
        Phone.Send(P::Command(k.Type, 0, "<passwords><password>" + marker + k.Entry + "</password></passwords>"));
        ASSERT_TRUE(WaitUntil([&] { return !Server.Lines().filter(marker).isEmpty(); }));
        const QStringList lines = Server.Lines().filter(marker);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_FALSE(lines[0].contains(secret)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral(">***</"))) << lines[0].toStdString();
    }
    // A record that holds no text of its own keeps its identifier in the line.
    const QString marker = QStringLiteral("<id>%1</id>").arg(++id);
    // With no enciphered field there is nothing to hide, and the line must still appear with its
    // identifier.
    Phone.Send(P::Command(11, 0, "<passwords><password>" + marker + "<title>T</title></password></passwords>"));
    ASSERT_TRUE(WaitUntil([&] { return !Server.Lines().filter(marker).isEmpty(); }));
}

// A fetch asks for its next page when an answer of its own family ends. An answer of another
// family must be read and told as usual, but must not use up a page or be mistaken for the end of
// the fetch.
TEST_F(AndroidExtLink, anotherFamilysAnswerDuringAFetchTakesNoneOfItsPages) {
    std::atomic<int> pages{0};
    Phone.SetHandler([&](const QByteArray& m) -> QList<QByteArray> {
        const TPeerCommand c = P::Parse(m);
        // Requests with another Id, such as a continue, get no answer, so a fetch that went astray
        // would not be helped along.
        if (c.Type != 9 || c.Id != 0) return {};
        QString tasks;
        for (const TPeerOperation& op : c.Operations) tasks += QStringLiteral("<task><id>%1</id></task>").arg(op.ID);
        QList<QByteArray> out;
        // The phone slips in a calendar answer nobody asked for.
        if (pages++ == 0)
            out << P::Command(17, 0, QStringLiteral("<categories><category><id>8</id></category></categories>"));
        out << P::Command(8, 0, "<tasks>" + tasks + "</tasks>");
        return out;
    });
    QStringList ids;
    for (int i = 1; i <= 120; ++i) ids << QString::number(i);
    EXPECT_EQ(Run([&] { Server.GetTasks(ids.join(u',')); }), QString());
    ASSERT_TRUE(WaitUntil([&] { return Received[afTasks] == 1; }));
    // Three requests of 50, 50 and 20. With a page lost to the calendar answer, fewer than 120
    // to-dos would have come.
    const std::vector<TPeerCommand> asked = OfType(Phone.Commands(), 9);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Operations.size(), 50u);
    EXPECT_EQ(asked[1].Operations.size(), 50u);
    EXPECT_EQ(asked[2].Operations.size(), 20u);
    // Nobody asked for calendar data, so the stray answer must not lead to requests for more of
    // it.
    EXPECT_TRUE(OfType(Phone.Commands(), 18).empty());
    EXPECT_EQ(Received[afVexaCalendar], 1);
    EXPECT_EQ(Run([&] { EXPECT_EQ(Server.TasksCount(), 120); }), QString());
}

// A waiting store ends when the statuses of its own kind are through. A closing "statuses" of
// another kind says nothing about this batch, even though that other kind has nothing pending. The
// program's own families and the phone contacts wait for each other's strays in both directions.
TEST_F(AndroidExtLink, aStrayStatusOfAnotherKindDoesNotEndTheWaitOfABatch) {
    struct Case {
        const char* Name;
        int StoreType;     // the batch that waits
        QByteArray Stray;  // a statuses message of another kind, with nothing of it pending
        std::function<void()> Store;
        std::function<bool()> Pending;
    };
    // Stray is of a different type from the batch's own statuses, and it is empty, so it names no
    // operation at all.
    const std::vector<Case> Cases = {
        {"attachments, a calendar status", 24, P::Command(19, 0, QStringLiteral("<statuses></statuses>")),
         [&] {
             TAnSAttachment::Create(&Server)->Store(true);
             Server.BatchStoreAttachments(true);
         },
         [&] { return !Server.Pending(afAttachments).empty(); }},
        {"attachments, a phone contact status", 24, P::Command(3, 0, QStringLiteral("<statuses></statuses>")),
         [&] {
             TAnSAttachment::Create(&Server)->Store(true);
             Server.BatchStoreAttachments(true);
         },
         [&] { return !Server.Pending(afAttachments).empty(); }},
        {"phone contacts, a calendar status", 3, P::Command(19, 0, QStringLiteral("<statuses></statuses>")),
         [&] {
             Server.NewContact()->Store(true);
             Server.BatchStoreContacts(true);
         },
         [&] { return Server.PendingContactOperations() != 0; }},
    };
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.Name);
        Phone.SetHandler([&k](const QByteArray& m) -> QList<QByteArray> {
            const TPeerCommand c = P::Parse(m);
            if (c.Type != k.StoreType || c.Operations.empty()) return {};
            QString statuses;
            // Each operation gets code 0 and an identifier made from its number: operation 1 is
            // answered with 501.
            for (const TPeerOperation& op : c.Operations)
                statuses += P::Status(op.OpNum, QStringLiteral("<code>0</code><id>%1</id>").arg(op.OpNum + 500));
            // The stray goes first. Were it taken for the answer, the store would return while its
            // own statuses were still on their way.
            return {k.Stray, P::Command(c.Type, 0, "<statuses>" + statuses + "</statuses>")};
        });
        // Starts as true, so the check below also fails if the store raised an error before the
        // value was taken.
        bool pendingAtReturn = true;
        EXPECT_EQ(Run([&] {
                      k.Store();
                      // The store returns only once its own statuses came.
                      pendingAtReturn = k.Pending();
                  }),
                  QString());
        EXPECT_FALSE(pendingAtReturn);
        EXPECT_FALSE(Server.StoringBlocked());
    }
}
