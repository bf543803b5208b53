// The Android run over a program database: a profile of type 21 started
// through the sync framework, the fake app on loopback answering the run's
// requests, and the phone-native field copies.

#include "sync/android/AndroidCipher.h"
#include "sync/android/AndroidNativeSync.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidSyncVexaContacts.h"
#include "sync/android/AndroidVexaContact.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/tests/AndroidPhonePeer.h"
#include "sync/android/tests/AndroidExtServer.h"
#include "sync/android/tests/AndroidTestServer.h"
#include "sync/framework/tests/SyncFrameworkFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"
#include "core/items/Category.h"
#include "core/items/CalendarServices.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/MemoryStream.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncInfo.h"
#include "core/items/RowWrites.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UserPrompts.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/SynchrThread.h"
#include "ui/foundation/forms/SynchrFrm.h"
#include "ui/shell/ShellServices.h"
#include "testing/TestSupport.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QXmlStreamReader>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// The program installs the decisions window at start-up; so do these tests.
struct TAndroidDecisionsWindow : ::testing::Environment {
    // The conflict tests wait for a TSynchrForm to open during a run, so the hook has to be in
    // place before any run starts. GoogleTest calls the SetUp of a global environment ahead of the
    // first test.
    void SetUp() override { SetSyncDecisionsWindow(&ShowSyncDecisions); }
    // An empty value takes the hook off again after the last test has finished, so no window
    // function stays registered while the process shuts down.
    void TearDown() override { SetSyncDecisionsWindow({}); }
};
// The initializer runs before main, which is early enough for GoogleTest to pick the environment
// up. GoogleTest takes ownership of the object, so the plain new needs no delete. The variable
// exists for the side effect of its initializer, hence the maybe_unused.
[[maybe_unused]] ::testing::Environment* const GAndroidDecisionsWindow =
    ::testing::AddGlobalTestEnvironment(new TAndroidDecisionsWindow);
} // namespace

namespace vexatest {
namespace {

using P = AndroidPhonePeer;
using vexauitest::SpinUntil;

// The same text is written into the profile as DeviceID and sent by the phone in its information
// message. A run goes on with the phone when the two agree;
// anotherDeviceIsSentAwayAndItsDisconnectionRecorded sends a different one on purpose.
const QString UUID = QStringLiteral("uuid-1");

// The app's side of a run: answers each request of the PC from what the
// test put on the phone.
struct TPhoneScript {
    // Raw XML that Answer pastes behind the count. A default-built script describes an empty phone
    // that accepts everything: the texts are empty, the counts are 0, and each code is 0, which
    // the run takes as success.
    QString Contacts;   // native contact and group elements
    // The count is sent as given and is not derived from Contacts, so a test that adds a contact
    // element has to raise it too. Groups are not counted: the first test sends one contact and
    // one group with a count of 1.
    int ContactCount = 0;
    QString Categories; // category elements
    // Goes into the count element of the listing answer. As with the contacts, the test sets it by
    // hand next to the elements it writes into Categories.
    int CategoryCount = 0;
    // The code a native contact insert is answered with.
    int InsertCode = 0;
    // The codes native updates and deletions are answered with.
    int UpdateCode = 0;
    // Also answers any native operation that is neither 0 nor 1, since Answer picks the code with
    // a chain that ends here.
    int DeleteCode = 0;
    // The native contact batches as they came.
    std::vector<QByteArray> NativeBatches;
    // The contact batch is left unanswered (the test then lets the phone go).
    bool DropOnContactBatch = false;
    // Given out by accepted native inserts and raised after each one, so the identifier given last
    // is NextID - 1. The test that ends runs at store points relies on that to rebuild the contact
    // the phone now holds.
    int NextID = 5000;
    // The check text of the password answer (the master password's cipher).
    QString CheckText;
    // Runs when a calendar batch comes in, before it is answered.
    std::function<void()> OnCalendarBatch;
    // The code changes and deletions of categories are answered with.
    int CategoryRefuseCode = 0;
    // The calendar batch is left unanswered (the test then lets the phone go).
    bool DropOnCategoryBatch = false;
    // Each record has to be written with a plain vexaEvent opening tag without attributes, because
    // Requested finds the records by that exact text when the run fetches them by identifier.
    QString Events; // own-calendar event elements
    int EventCount = 0;
    // The calendar batches as they came.
    std::vector<QByteArray> CalendarBatches;
    // The app's own address book: "types", "contacts" and "groups" children.
    QString OwnContacts;
    int OwnContactCount = 0;
    // The codes inserts of field types and contacts are answered with.
    int TypeInsertCode = 0;
    int OwnContactInsertCode = 0;
    // The codes changes and deletions of field types are answered with.
    int TypeChangeCode = 0;
    int TypeDeleteCode = 0;
    // The codes changes and deletions of contact groups are answered with.
    int GroupChangeCode = 0;
    int GroupDeleteCode = 0;
    // Runs when a batch with field types comes in, before it is answered.
    std::function<void()> OnTypeBatch;
    // A contact batch that holds contacts is left unanswered.
    bool DropOnOwnContactBatch = false;
    // A batch is recorded before Answer decides whether to drop it, so a test can inspect what the
    // run sent even when the phone stayed silent. The list lives in the script and not in the
    // peer, so it spans several connections until the script is replaced or the test clears it.
    std::vector<QByteArray> ContactBatches;
    // The phone's attachments (their data as "data" children): listed without
    // it, fetched with it; the attachment batches as they came, answered
    // with AttachmentCode.
    QString Attachments;
    // Kept apart from the calendar batches, so that a test can compare which attachments went with
    // which event names them.
    std::vector<QByteArray> AttachmentBatches;
    // One code answers every operation of an attachment batch, whether upload, change or deletion.
    int AttachmentCode = 0;
    // Runs when the phone is asked for attachment data, before it answers.
    std::function<void()> OnAttachmentFetch;

    // The records of a fetch: only those whose identifiers the request names.
    static QString Requested(const QByteArray& Message, const QString& Records, QStringView Element) {
        // The closing bracket belongs to the search text: with it, a search for contact records
        // does not stop at the enclosing contacts element, nor one for vexaEvent at vexaEvents.
        const QString open = u'<' + Element.toString() + u'>';
        const QString close = QStringLiteral("</") + Element.toString() + u'>';
        QString out;
        // The search goes on one character behind the opening tag just found. Records of one
        // element do not nest in these scripts, so the next hit is the next record.
        for (qsizetype at = Records.indexOf(open); at >= 0; at = Records.indexOf(open, at + 1)) {
            const qsizetype end = Records.indexOf(close, at);
            // The closing tag is part of the record, so its length is added: a record that opens
            // at 10 and whose closing tag of 10 characters begins at 50 is cut out with 50 + 10 -
            // 10 = 50 characters.
            const QString record = Records.mid(at, end + close.size() - at);
            // The first id element of a record is its own identifier. It is cut out together with
            // its tags, 5 being the length of the closing tag. Comparing with the tags keeps 10
            // from matching a request for 100, as a bare number would.
            const qsizetype idAt = record.indexOf(QStringLiteral("<id>"));
            const QString id = record.mid(idAt, record.indexOf(QStringLiteral("</id>")) + 5 - idAt);
            if (Message.contains(id.toUtf8())) out += record;
        }
        return out;
    }

    // The checks are tried from top to bottom and the order matters: where a command type has a
    // special form (an Id of 2, or a marker in its text), that form is tested before the general
    // branch of the same type. An empty list means that the phone says nothing, which the run sees
    // as a phone that is still busy.
    QList<QByteArray> Answer(const QByteArray& Message) {
        const TPeerCommand c = P::Parse(Message);
        // The listing of attachments. Their contents are cut out of the copy, so the run learns
        // identifiers and names and has to fetch the data with a second request, which the
        // branches below answer with the contents included.
        if (c.Type == 23 && c.Id == 2) {
            QString listed = Attachments;
            // The pattern stops at the next opening bracket. That fits base64 text, which contains
            // none, and keeps one match from running over into the next attachment.
            listed.remove(QRegularExpression(QStringLiteral("<data>[^<]*</data>")));
            return {P::Command(25, 0, QStringLiteral("<count>0</count><attachments>%1</attachments>").arg(listed))};
        }
        // std::exchange empties the member before the old function is called, so the hook runs
        // once and a later fetch finds nothing to call. Tests also read the emptied member as
        // proof that the data was asked for.
        if (c.Type == 23 && OnAttachmentFetch) std::exchange(OnAttachmentFetch, {})();
        if (c.Type == 23)
            return {P::Command(25, 0, QStringLiteral("<attachments>%1</attachments>").arg(Requested(Message, Attachments, u"attachment")))};
        // A batch without operations does not come in here. It matches no later branch either and
        // ends at the empty answer at the bottom.
        if (c.Type == 24 && !c.Operations.empty()) {
            AttachmentBatches.push_back(Message);
            QString body = QStringLiteral("<statuses>");
            // Each status repeats the operation number the run gave, which is how the run finds
            // the record an answer belongs to. The operations of a batch are answered in the order
            // they came.
            for (const TPeerOperation& op : c.Operations)
                body += P::Status(op.OpNum, QStringLiteral("<code>%1</code>").arg(AttachmentCode));
            return {P::Command(24, 0, body + QStringLiteral("</statuses>"))};
        }
        if (c.Type == 2 && c.Id == 0)
            return {P::Command(1, 0, QStringLiteral("<count>%1</count>").arg(ContactCount) + Contacts)};
        // The native address book: contacts and groups share this batch. A dropped batch is
        // recorded first, so WaitSent and NativeBatches both still show it.
        if (c.Type == 3 && !c.Operations.empty()) {
            NativeBatches.push_back(Message);
            if (DropOnContactBatch) return {};
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) {
                // The three codes are chosen by operation: 0 is an insert, 1 an update, and what
                // remains is treated as a deletion.
                const int code = op.Operation == 0 ? InsertCode : op.Operation == 1 ? UpdateCode : DeleteCode;
                QString children = QStringLiteral("<code>%1</code>").arg(code);
                // Only an accepted insert gets an identifier back, because a refused record does
                // not exist on the phone. Native records get their identifier from the phone in
                // this way, and the run needs it to store a pairing.
                if (op.Operation == 0 && InsertCode == 0) children += QStringLiteral("<id>%1</id>").arg(NextID++);
                body += P::Status(op.OpNum, children);
            }
            return {P::Command(3, 0, body + QStringLiteral("</statuses>"))};
        }
        // Fetching named events and listing the calendar use the same command type and Id. The
        // vexaEvents element in the request tells the fetch apart, so this test has to stand
        // before the general one for type 18.
        if (c.Type == 18 && c.Id == 0 && Message.contains("<vexaEvents>"))
            return {P::Command(17, 0, QStringLiteral("<vexaEvents>%1</vexaEvents>").arg(Requested(Message, Events, u"vexaEvent")))};
        // Categories and events travel in one answer. The vexaEvents element is left out
        // altogether when the script holds no events, so a to-do test sees a calendar answer with
        // categories alone.
        if (c.Type == 18)
            return {P::Command(17, 0,
                               QStringLiteral("<count>%1</count><categories>%2</categories>").arg(CategoryCount).arg(Categories) +
                                   (Events.isEmpty() ? QString() : QStringLiteral("<vexaEvents>%1</vexaEvents>").arg(Events)))};
        if (c.Type == 19 && !c.Operations.empty()) {
            CalendarBatches.push_back(Message);
            // The hook runs before the statuses are made, so whatever it changes in the database
            // happens while the run still waits for its answer. It is emptied first and so runs
            // for the first calendar batch only.
            if (OnCalendarBatch) std::exchange(OnCalendarBatch, {})();
            if (DropOnCategoryBatch) return {};
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) {
                // Inserts of categories and all event operations are accepted; the refusal code is
                // for changes and deletions of categories. A category test can therefore refuse
                // one record while new ones still go through.
                const int code = op.Element == u"category" && op.Operation != 0 ? CategoryRefuseCode : 0;
                body += P::Status(op.OpNum, QStringLiteral("<code>%1</code>").arg(code));
            }
            return {P::Command(19, 0, body + QStringLiteral("</statuses>"))};
        }
        // With an Id of 2 the run asks for the whole address book. Other requests of this type
        // name the contacts wanted and are answered with those records alone.
        if (c.Type == 21 && c.Id == 2)
            return {P::Command(20, 0, QStringLiteral("<count>%1</count>").arg(OwnContactCount) + OwnContacts)};
        if (c.Type == 21)
            return {P::Command(20, 0, QStringLiteral("<contacts>%1</contacts>").arg(Requested(Message, OwnContacts, u"contact")))};
        if (c.Type == 22 && !c.Operations.empty()) {
            ContactBatches.push_back(Message);
            // The hook stays armed while batches without that tag pass, so it is not used up by a
            // batch that carries groups alone.
            if (OnTypeBatch && Message.contains("<type>")) std::exchange(OnTypeBatch, {})();
            // Field types come in an earlier batch and are still answered. That lets a test break
            // the run off with the types already paired and the contacts still open.
            if (DropOnOwnContactBatch && Message.contains("<contact>")) return {};
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) {
                // Combinations not listed below are accepted with 0, for example the change of a
                // contact or the insert of a group.
                int code = 0;
                if (op.Operation == 0 && op.Element == u"type") code = TypeInsertCode;
                if (op.Operation == 0 && op.Element == u"contact") code = OwnContactInsertCode;
                if (op.Operation == 1 && op.Element == u"type") code = TypeChangeCode;
                if (op.Operation == 2 && op.Element == u"type") code = TypeDeleteCode;
                if (op.Operation == 1 && op.Element == u"group") code = GroupChangeCode;
                if (op.Operation == 2 && op.Element == u"group") code = GroupDeleteCode;
                body += P::Status(op.OpNum, QStringLiteral("<code>%1</code>").arg(code));
            }
            return {P::Command(22, 0, body + QStringLiteral("</statuses>"))};
        }
        // The phone has no to-dos, so a to-do run finishes as soon as its categories are
        // reconciled.
        if (c.Type == 9 && c.Id == 2) return {P::Command(8, 0, QStringLiteral("<count>0</count>"))};
        // The password listing carries the check text along with a count of 0. The run can verify
        // the master password from it, although there are no entries to reconcile.
        if (c.Type == 12 && c.Id == 2)
            return {P::Command(11, 0, QStringLiteral("<checkText>%1</checkText><count>0</count>").arg(CheckText))};
        // What matches nothing above gets no reply, among it the closing commands of type 4, which
        // the tests merely wait for.
        return {};
    }
};

// One number serves for the first two arguments, so a test has a single identifier to name when it
// prepares a pairing for the contact.
QString NativeContact(int ID, const QString& First, const QString& Extra = QString()) {
    return P::Contact(ID, ID, First, Extra);
}

// Name and stamp are filled in by one call with two arguments, which replaces both in a single
// pass. A percent sign with a digit inside the name is therefore not taken for a further
// placeholder. The index is 1 for each category made here; a test that needs another one writes
// the element itself.
QString Category(qint64 ID, const QString& Name, const QString& Stamp = QStringLiteral("2026-01-01T10:00:00Z")) {
    return QStringLiteral("<category><id>%1</id><index>1</index><text>%2</text><color>1:2:3</color>"
                          "<lastModified>%3</lastModified></category>")
        .arg(ID)
        .arg(Name, Stamp);
}

// The usual order in a test: fill Script, add a profile, StartRun, Connect, then wait for the
// command that marks the point of interest. Command 4 with Id 2 is the end of a completed
// synchronisation, and what the run stores can be checked from there on.
class AndroidRunTest : public SyncFrameworkTest {
protected:
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        // The expected messages in the tests are these texts. An error such as "Phone went away"
        // can thus be compared literally, independent of any translation.
        SetLangTexts({{1914, QStringLiteral("Done")},
                      {6306, QStringLiteral("Stopping")},
                      {6307, QStringLiteral("Cancelled")},
                      {4215, QStringLiteral("Profile|State|Progress")},
                      {6312, QStringLiteral("No adapter for %s")},
                      {122, QStringLiteral("To-Dos")},
                      {128, QStringLiteral("Passwords")},
                      {4247, QStringLiteral("Master password?")},
                      {93, QStringLiteral("Wrong password")},
                      {80, QStringLiteral("Error")},
                      {4250, QStringLiteral("App too old")},
                      {4254, QStringLiteral("Port in use")},
                      {4292, QStringLiteral("Phone went away")},
                      {4298, QStringLiteral("%s not available")}});
        RegisterAndroidSync();
        Settings::Sync::FullLogs = false;
        // The port is chosen here but reaches the run through the profile. A test that wants
        // another port has to change this member before it calls AddAndroidProfile.
        Port = vexatest::FreeListenPort();
        Phone = std::make_unique<AndroidPhonePeer>();
    }
    void TearDown() override {
        // The connection is closed while the run still exists, so the run sees the phone leave
        // before the base class takes everything down. The peer object itself is destroyed after
        // that.
        Phone->Close();
        SyncFrameworkTest::TearDown();
        Phone.reset();
        // The shell interface lives in a program-wide registry and would otherwise still be found
        // by the next test, where PhoneSession would ask it. The lookup gives null when none is
        // registered, and then there is nothing to remove.
        if (IPhoneSyncShell* phone = ShellInterface<IPhoneSyncShell>()) UnregisterShellInterface<IPhoneSyncShell>(phone);
        Settings::Sync::FullLogs.Reset();
    }

    // Attachments are switched off by default to keep the command sequence short. Passing an empty
    // text leaves the parameter out of the profile; the first test shows that the run then asks
    // for the attachments' information.
    qint32 AddAndroidProfile(TItemTypes Types, const QString& Attachments = QStringLiteral("0"),
                             TSyncDirection Direction = sd2Way) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stAndroid);
        p.SetName(QStringLiteral("Phone"));
        p.SetItemTypes(Types);
        p.SetDirection(Direction);
        p.Params().SetValue(QStringLiteral("Port"), QString::number(Port));
        p.Params().SetValue(QStringLiteral("DeviceID"), UUID);
        if (!Attachments.isEmpty()) p.Params().SetValue(QStringLiteral("SyncAttachm"), Attachments);
        p.Store(false);
        return p.idThreadParam();
    }
    // Starts the run and waits until it listens.
    void StartRun(qint32 Profile) {
        // Waits until the run shows its port or reports an error. The second condition is what
        // lets the test with the occupied port get past this point. The assertion sits in a
        // helper, so a failure leaves the helper and not the calling test.
        StartSyncThread(Profile);
        ASSERT_TRUE(SpinUntil([&] {
            // The run may not be registered yet when the first polls happen, so the pointer is
            // checked each time and not kept.
            TBaseSynchrThread* run = RunOf(Profile);
            return run && (run->Hint().contains(QStringLiteral("Port: ")) || !run->Error().isEmpty());
        }, 20000));
    }
    // The information message comes with sync version 4, which is exchanged for the wanted one, 10
    // unless a test asks for less. QByteArray::replace leaves the message alone when the text is
    // absent, so this depends on P::Info writing exactly that element.
    void Connect(const QString& Device = UUID, int SyncVersion = 10) {
        // Set before the connection is made, so that the first request of the run already finds an
        // answerer. The handler goes through this, so a test may change Script or replace it while
        // the phone is connected.
        Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
        ASSERT_TRUE(Phone->Connect(Port));
        Phone->Send(P::Info(Device, 7).replace("<syncVersion>4</syncVersion>",
                                             QStringLiteral("<syncVersion>%1</syncVersion>").arg(SyncVersion).toUtf8()));
    }
    // Counts what the run sent to the current peer. A negative Id matches any. The count starts
    // anew with a new AndroidPhonePeer, not with a new synchronisation.
    int Sent(int Type, int Id = -1) const {
        int n = 0;
        for (const TPeerCommand& c : Phone->Commands()) n += c.Type == Type && (Id < 0 || c.Id == Id) ? 1 : 0;
        return n;
    }
    // At least Count commands have to be there, counted since the peer was made. Waiting for a
    // second completion on the same peer would need a Count of 2; the tests take a fresh peer for
    // that.
    bool WaitSent(int Type, int Id, int Count = 1) {
        return SpinUntil([&] { return Sent(Type, Id) >= Count; }, 20000);
    }
    // Reads the rows anew from the database, so it shows what was stored and not what a run holds
    // in memory. The argument selects the kind of record whose pairings are counted.
    qint32 RowCount(qint32 idDatabase) {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, idDatabase);
        return qint32(rows.Count());
    }
    qint64 AddContact(const QString& First) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, First);
        list.Store(false);
        return c->idItem();
    }
    // Sorted, so that comparisons with a literal list do not depend on the order in which the
    // contacts are loaded.
    QStringList ContactNames() {
        TContactList list(*DB);
        list.LoadAccount(1);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->GetFieldByID(1);
        names.sort();
        return names;
    }
    // Gives an empty text when there is no run as well, so an empty result alone does not prove
    // that a run went well. The tests wait for a command of the run first.
    QString ErrorOf(qint32 Profile) {
        TBaseSynchrThread* run = RunOf(Profile);
        return run ? run->Error() : QString();
    }

    quint16 Port = 0;
    // A member and not a local, because the handler reaches it through the fixture for as long as
    // the phone is connected.
    TPhoneScript Script;
    // Held by pointer so that a test can put a new phone in its place, with an empty command list,
    // while the fixture and the run stay.
    std::unique_ptr<AndroidPhonePeer> Phone;
};

// The main window's question whether the profile's phone session is active.
bool PhoneSession(qint32 Profile) {
    // False as well when no phone shell is registered, so callers can ask before the first run and
    // after the last.
    IPhoneSyncShell* phone = ShellInterface<IPhoneSyncShell>();
    return phone && phone->PhoneSessionActive(Profile);
}

// The run has seen the phone go: a connection made before that is turned
// away as a second client.
bool SessionEnded(qint32 Profile) {
    return SpinUntil([&] { return !PhoneSession(Profile); }, 20000);
}

// -- The run ---------------------------------------------------------------------

TEST_F(AndroidRunTest, addressBookOnlyRunsContactsThenSyncDoneAndPairsBothSides) {
    AddContact(QStringLiteral("Ann"));
    // Ann exists here only and Bob on the phone only, so the run has to copy one contact each way.
    // The group is there to show that this name is passed over.
    Script.Contacts = NativeContact(11, QStringLiteral("Bob")) + P::Group(3, QStringLiteral("My Contacts"));
    Script.ContactCount = 1;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact), QString());
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    // Attachments synced: their information came first; no event or to-do request.
    EXPECT_EQ(Sent(23, 2), 1);
    EXPECT_EQ(Sent(18), 0);
    EXPECT_EQ(Sent(9), 0);
    EXPECT_TRUE(ErrorOf(id).isEmpty());
    EXPECT_TRUE(PhoneSession(id));
    EXPECT_EQ(ContactNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::NativeContacts);
    ASSERT_EQ(rows.Count(), 2);
    for (qsizetype i = 0; i < rows.Count(); ++i) {
        EXPECT_NE(rows[i]->Hash(), 0);
        // Bob's identifier 11 came with the listing, Ann's has to come from the status of her
        // insert, the first of which hands out 5000. A zero would mean that the phone's answer did
        // not reach the stored row.
        EXPECT_NE(rows[i]->idRecord(), 0);
    }
    // "My Contacts" is never paired.
    EXPECT_EQ(RowCount(AnSKey::NativeGroups), 0);
    // Leaving after the end of a synchronisation is the normal way out: the session ends and no
    // error is recorded, unlike a disconnect in the middle of a batch.
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return !PhoneSession(id); }, 20000));
    EXPECT_TRUE(ErrorOf(id).isEmpty());
}

TEST_F(AndroidRunTest, toDosWithoutEventsReconcileTheCategoriesFirstThenAskForTheToDos) {
    Script.Categories = Category(5, QStringLiteral("Work"));
    Script.CategoryCount = 1;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(9, 2)) << ErrorOf(id).toStdString();
    EXPECT_EQ(Sent(18, 0), 1);
    EXPECT_EQ(Sent(23), 0); // attachments off: no information asked
    EXPECT_EQ(Sent(2), 0);
    // The phone's category came in, the database's went out: all paired.
    TCategoryList categories(*DB);
    categories.Load(CategoryTypeBit(ctCategory));
    EXPECT_GE(categories.IndexOfCategory(QStringLiteral("Work")), 0);
    EXPECT_EQ(RowCount(AnSKey::Categories), categories.Count());
    int inserts = 0;
    for (const TPeerCommand& c : Phone->Commands())
        if (c.Type == 19) inserts += int(c.Operations.size());
    // The category "Work" came from the phone and needs no insert; each other category had to go
    // out. With 6 categories after the run, 5 inserts are expected.
    EXPECT_EQ(inserts, categories.Count() - 1);
    // A phone without to-dos: the kind runs through and the run ends.
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_EQ(ErrorOf(id), QString());
}

TEST_F(AndroidRunTest, anotherDeviceIsSentAwayAndItsDisconnectionRecorded) {
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect(QStringLiteral("someone-else"));
    // Command 4 with Id 6 ends the connection before any data is exchanged. The old app below gets
    // the same command.
    ASSERT_TRUE(WaitSent(4, 6));
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    EXPECT_EQ(Sent(2), 0);
}

TEST_F(AndroidRunTest, anOldAppIsToldToUpdate) {
    TPromptAnswerer answers;
    // The answer has to be queued before the run starts, since the message box opens in the course
    // of the run and would otherwise find no answer.
    answers.AnswerButton(1);
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect(UUID, 8);
    ASSERT_TRUE(WaitSent(4, 6));
    // The command to the phone and the message to the user are awaited separately, as the test
    // does not assume an order between them.
    ASSERT_TRUE(SpinUntil([&] { return !answers.Calls().isEmpty(); }, 20000));
    EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("App too old"));
    EXPECT_EQ(Sent(2), 0);
}

TEST_F(AndroidRunTest, aTakenPortIsReportedAndTheRunKeepsWaiting) {
    QTcpServer taken;
    // Port 0 lets the system pick a free port. The server object holds it until the test ends, so
    // the run cannot get it in between.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    Port = taken.serverPort();
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    EXPECT_EQ(ErrorOf(id), QStringLiteral("Port in use"));
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    EXPECT_TRUE(SpinUntil([&] { return run->Wait(); }, 20000));
    // The occupied port is reported through the error text, but the thread goes on living and
    // waits.
    EXPECT_FALSE(run->isFinished());
}

TEST_F(AndroidRunTest, aDisconnectDuringTheContactBatchStoresNothingAndTheNextConnectionStartsAgain) {
    AddContact(QStringLiteral("Ann"));
    Script.DropOnContactBatch = true;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    // The batch waits for statuses that never come; the phone goes away.
    ASSERT_TRUE(WaitSent(3, 0));
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    // Ann's pairing would need the identifier from the phone's status. Without that answer no row
    // may be left, or the next run would take her for a contact already on the phone.
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 0);
    EXPECT_FALSE(PhoneSession(id));
    // The next connection runs from the first kind and finishes.
    Script.DropOnContactBatch = false;
    // A second peer and not the first one reconnected: its command list is empty, so finding the
    // closing command in it proves that this connection finished.
    AndroidPhonePeer second;
    second.SetHandler([&](const QByteArray& m) { return Script.Answer(m); });
    ASSERT_TRUE(second.Connect(Port));
    second.Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
    ASSERT_TRUE(SpinUntil([&] {
        for (const TPeerCommand& c : second.Commands())
            if (c.Type == 4 && c.Id == 2) return true;
        return false;
    }, 20000)) << ErrorOf(id).toStdString();
    // The one contact, now accepted, has its one row, and the error of the broken connection is
    // gone as well.
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 1);
    EXPECT_TRUE(ErrorOf(id).isEmpty());
    second.Close();
}

TEST_F(AndroidRunTest, aRefusedNewContactLeavesNoRowAndIsOfferedAgainNextRun) {
    AddContact(QStringLiteral("Ann"));
    Script.InsertCode = 3;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    // A refused record does not stop the run, which still reaches its normal end. The refusal
    // shows in the missing row alone.
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 0);
    // Counts inserts over all native batches of the connection, not batches, since one batch may
    // carry several operations.
    const int insertsBefore = [&] {
        int n = 0;
        for (const TPeerCommand& c : Phone->Commands())
            if (c.Type == 3)
                for (const TPeerOperation& op : c.Operations) n += op.Operation == 0 ? 1 : 0;
        return n;
    }();
    // The contact batch and the group batch (which clears the errors) both tried.
    EXPECT_GE(insertsBefore, 1);
    // A second sync of the same connection offers the contact again.
    Phone->Close();
    ASSERT_TRUE(Phone->WaitForDisconnect());
    ASSERT_TRUE(SessionEnded(id));
    // The phone's behaviour is switched once the old session is gone, so no late batch of the
    // first connection can be accepted by accident.
    Script.InsertCode = 0;
    AndroidPhonePeer second;
    second.SetHandler([&](const QByteArray& m) { return Script.Answer(m); });
    ASSERT_TRUE(second.Connect(Port));
    second.Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
    ASSERT_TRUE(SpinUntil([&] {
        for (const TPeerCommand& c : second.Commands())
            if (c.Type == 4 && c.Id == 2) return true;
        return false;
    }, 20000));
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 1);
    second.Close();
}

// Runs one more connection of the same run to sync done and waits until the
// run has let it go.
bool RunAgain(TPhoneScript& Script, quint16 Port, qint32 Profile) {
    // The peer is local and is closed before the wait for the session's end, so the run is free
    // for another connection when this returns true. Script is taken by reference: the batches of
    // each further run are added to those already recorded.
    AndroidPhonePeer phone;
    phone.SetHandler([&](const QByteArray& m) { return Script.Answer(m); });
    if (!phone.Connect(Port)) return false;
    phone.Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
    const bool done = SpinUntil([&] {
        for (const TPeerCommand& c : phone.Commands())
            if (c.Type == 4 && c.Id == 2) return true;
        return false;
    }, 20000);
    phone.Close();
    return done && SessionEnded(Profile);
}

TEST_F(AndroidRunTest, aContactOnBothSidesIsPairedUnchangedAndAGroupRenameTravelsButNotItsNotes) {
    AddContact(QStringLiteral("Ann"));
    // The group keeps the identifier 20 throughout, so a changed name is seen as a rename of the
    // paired group and not as a new one.
    const auto group = [](const QString& Name, const QString& Notes) {
        return QStringLiteral("<group><id>20</id><name>%1</name><notes>%2</notes></group>").arg(Name, Notes);
    };
    Script.Contacts = NativeContact(11, QStringLiteral("Ann")) + group(QStringLiteral("Friends"), QString());
    Script.ContactCount = 1;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    // "Add1 ": paired, nothing copied either way.
    EXPECT_EQ(ContactNames(), QStringList{QStringLiteral("Ann")});
    // No native batch at all goes out. Ann is on both sides with the same content, and the group
    // came from the phone, so the run has nothing to send.
    EXPECT_EQ(Sent(3), 0);
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 1);
    const auto groupName = [&] {
        TContactList groups(*DB, true);
        groups.LoadAccount(1);
        QStringList names;
        // Field 80 holds the name of a group and field 99 its notes. Joined with a slash,
        // "Friends/" shows the name and the empty notes in one comparison.
        for (qsizetype i = 0; i < groups.Count(); ++i)
            names << groups.Get(i)->GetFieldByID(80) + u'/' + groups.Get(i)->GetFieldByID(99);
        return names;
    };
    EXPECT_EQ(groupName(), QStringList{QStringLiteral("Friends/")});
    Phone->Close();
    ASSERT_TRUE(Phone->WaitForDisconnect());
    ASSERT_TRUE(SessionEnded(id));

    Script.Contacts = NativeContact(11, QStringLiteral("Ann")) + group(QStringLiteral("Pals"), QString());
    ASSERT_TRUE(RunAgain(Script, Port, id));
    EXPECT_EQ(groupName(), QStringList{QStringLiteral("Pals/")});
    // The notes are the only difference to the run before. The result stays "Pals/", so the notes
    // neither arrive nor count as a change that would copy the group.
    Script.Contacts = NativeContact(11, QStringLiteral("Ann")) + group(QStringLiteral("Pals"), QStringLiteral("met at work"));
    ASSERT_TRUE(RunAgain(Script, Port, id));
    EXPECT_EQ(groupName(), QStringList{QStringLiteral("Pals/")});
    EXPECT_TRUE(ErrorOf(id).isEmpty());
}

TEST_F(AndroidRunTest, aPhoneLabelTypedOnThePhoneBecomesAPhoneFieldOnlyWhenThePhoneMayWriteHere) {
    AddContact(QStringLiteral("Ann"));
    Script.Contacts = NativeContact(11, QStringLiteral("Bob"),
                                    QStringLiteral("<phones><phone><type>Boat</type><number>123</number></phone></phones>"));
    Script.ContactCount = 1;
    const auto boatField = [&]() -> qint32 {
        TContactFieldList fields(*DB, false);
        // The lookup gives a negative index for an unknown name, which is turned into 0 here, so
        // the tests below can simply compare with zero.
        const qsizetype at = fields.IndexOfField(QStringLiteral("Boat"), ftPhone, false);
        return at < 0 ? 0 : fields.Get(at)->idField();
    };
    struct TCase {
        TSyncDirection Direction;
        bool Defined;
    };
    // From the program to the phone only: the phone's labels change no
    // definition here; both ways they become custom phone fields.
    for (const TCase& k : {TCase{sdFromVexa, false}, TCase{sd2Way, true}}) {
        SCOPED_TRACE(int(k.Direction));
        // The run of the case before is still listening on its port, as RunAgain ends the
        // connection and not the run. Each profile therefore gets a port of its own.
        Port = vexatest::FreeListenPort();
        const qint32 id = AddAndroidProfile(ItemTypeBit(itContact), QStringLiteral("0"), k.Direction);
        StartRun(id);
        ASSERT_TRUE(RunAgain(Script, Port, id)) << ErrorOf(id).toStdString();
        EXPECT_TRUE(ErrorOf(id).isEmpty());
        // The one-way case has to come first. The two-way case defines the field, and the
        // definition would still be there for a later case that expects none.
        EXPECT_EQ(boatField() != 0, k.Defined);
    }
    TContactList list(*DB);
    list.LoadAccount(1);
    QString bobsBoat;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetFieldByID(1) == u"Bob") bobsBoat = list.Get(i)->GetFieldByID(boatField());
    // Defining the field is not enough: the number itself has to land in the new field of the
    // contact that carried the label.
    EXPECT_EQ(bobsBoat, QStringLiteral("123"));
}

class AndroidConflictTest : public AndroidRunTest {
protected:
    // A pair changed on both sides since it was synchronised.
    qint32 StartConflict() {
        // The pairing is stored with a hash of 1, which does not fit the phone's contact, so the
        // phone side counts as changed. Its stamp from 2020 is older than the contact just made,
        // so the database side counts as changed too.
        const qint64 contact = AddContact(QStringLiteral("Ann"));
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::NativeContacts);
        rows.Add(11, contact, 1, QString(), QString());
        rows.Store(true, false, TDateTime::Encode(2020, 1, 1, 0, 0, 0));
        QImage image(4, 4, QImage::Format_RGB32);
        // A real picture, written as PNG and sent in base64, so that the thumbnail can be decoded
        // and the test can check that the picture arrives with the contact.
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        Script.Contacts = NativeContact(11, QStringLiteral("Annie"),
                                        QStringLiteral("<thumbnail>%1</thumbnail>").arg(QString::fromLatin1(png.toBase64())));
        Script.ContactCount = 1;
        const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
        StartRun(id);
        return id;
    }
    qint32 RowHash() {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::NativeContacts);
        // Zero unless exactly one row exists. A test comparing with 1, the hash stored above, thus
        // also fails when the row went missing or was doubled.
        return rows.Count() == 1 ? rows[0]->Hash() : 0;
    }
};

TEST_F(AndroidConflictTest, theListProposesTheDatabaseAndAnsweringPhoneCopiesThePhoneContact) {
    const qint32 id = StartConflict();
    int proposed = -1;
    // Registered before the phone connects, because the window opens while the test is already
    // waiting for the run. The pointer given back tells afterwards whether the window was shown.
    auto shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm* Form) {
        ASSERT_EQ(Form->FItems->size(), 1u);
        // Direction 0 takes the database's version and 1 the phone's. The proposal is read before
        // it is overwritten with the answer of the user.
        proposed = (*Form->FItems)[0].Direction;
        (*Form->FItems)[0].Direction = 1;
        Form->accept();
    });
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(*shown);
    EXPECT_EQ(proposed, 0);
    EXPECT_EQ(ContactNames(), QStringList{QStringLiteral("Annie")});
    // The hash put in by StartConflict was 1. A different one shows that the pairing was stored
    // anew with the content that both sides now have.
    EXPECT_NE(RowHash(), 1);
    TContactList list(*DB);
    list.LoadAccount(1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Get(0)->HasPicture());
}

TEST_F(AndroidConflictTest, aContactChangedElsewhereWhileTheListIsOpenIsCarriedNextTime) {
    // Bob changed on the phone only: copied into the database by this run.
    const qint64 bob = AddContact(QStringLiteral("Bob"));
    {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::NativeContacts);
        rows.Add(12, bob, 1, QString(), QString());
        // Stamped now, so Bob's own record is not newer than his pairing. Only the hash of 1
        // disagrees with the phone, which makes this a one-sided change that needs no question.
        rows.Store(true, false, TDateTime::Now());
    }
    const qint32 id = StartConflict();
    // Appended after StartConflict, which assigns Script.Contacts and would overwrite an element
    // added earlier. The count is set again for the same reason.
    Script.Contacts += NativeContact(12, QStringLiteral("Bobby"));
    Script.ContactCount = 2;
    auto shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm* Form) {
        // Another user edits Bob meanwhile.
        TContactList list(*DB);
        // A list of its own, loaded by identifier, plays the other user. The change is stored
        // before the window is accepted, so it happens before the run goes on.
        list.Load(QString::number(bob));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(2, QStringLiteral("Smith"));
        list.Store(false);
        Form->accept();
    });
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(*shown);
    const TDateTime changed = DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from Contacts where idContact=:P0"), bob);
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::NativeContacts);
    const qsizetype r = rows.IndexOfSyncInfo(bob, true);
    ASSERT_GE(r, 0);
    // The stored stamp has to be older than Bob's last change. If the run stamped the row with a
    // later time, the next run would see no change here and "Smith" would not reach the phone.
    EXPECT_LT(rows[r]->LastChanged.Value(), changed.Value());
}

TEST_F(AndroidConflictTest, aDisconnectDuringTheListClosesItAndStoresNothing) {
    const qint32 id = StartConflict();
    // The phone leaves while the question is open and nobody answers it, so the window has to be
    // closed by the run.
    auto shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm*) { Phone->Close(); });
    Connect();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    EXPECT_TRUE(*shown);
    EXPECT_TRUE(SpinUntil([] { return !vexauitest::VisibleTopLevel<TSynchrForm>(); }, 20000));
    EXPECT_EQ(ContactNames(), QStringList{QStringLiteral("Ann")});
    // The hash of StartConflict is still in place and the name is still "Ann": a question without
    // an answer changes neither the contact nor its pairing, and the next run meets the same
    // conflict.
    EXPECT_EQ(RowHash(), 1);
}

// An answer taken from the phone for a contact the user edits in the program
// while the list is open: the edit stays, the pairing keeps its stored state
// (the next run sees both sides changed and asks again).
TEST_F(AndroidConflictTest, anAnswerForAContactEditedWhileTheListIsOpenLeavesTheEdit) {
    const qint32 id = StartConflict();
    auto shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm* Form) {
        TContactList list(*DB);
        list.LoadAccount(1);
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(2, QStringLiteral("Smith"));
        list.Store(false);
        (*Form->FItems)[0].Direction = 1;
        Form->accept();
    });
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(*shown);
    TContactList list(*DB);
    list.LoadAccount(1);
    ASSERT_EQ(list.Count(), 1);
    // The phone has "Annie". The first name still being "Ann" shows that the chosen copy was not
    // carried out, and the last name that the edit was not overwritten.
    EXPECT_EQ(list.Get(0)->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(list.Get(0)->GetFieldByID(2), QStringLiteral("Smith"));
    EXPECT_EQ(RowHash(), 1);
}

// The operations of the native contact batches the phone got (0 insert,
// 1 update, 2 delete), of one phone contact or of all.
int NativeOps(const TPhoneScript& Script, int Operation, const QString& ID = QString()) {
    // Read from the script and not from a peer, so the count spans all connections answered by
    // this script. Groups in the same batches are left out by the element name.
    int n = 0;
    for (const QByteArray& m : Script.NativeBatches)
        for (const TPeerOperation& op : P::Parse(m).Operations)
            n += op.Element == u"contact" && op.Operation == Operation && (ID.isEmpty() || op.ID == ID) ? 1 : 0;
    return n;
}

// A run ended once the contacts are stored (1) or once the batch went (2),
// and the next run: the contact that came from the phone is here once, the
// one that went to the phone went once, and each is paired once.
TEST_F(AndroidRunTest, aRunEndedAtEitherStorePointLeavesNoContactTwiceAfterTheNextRun) {
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    // How many inserts have already been turned into contacts of the phone. It grows over both
    // rounds, so each insert is taken over once.
    int inserts = 0;
    // The phone keeps the contact it was sent.
    const auto keepInserts = [&](const QString& Name) {
        // NextID - 1 is the identifier given to the latest insert. That is right while at most one
        // new insert is waiting per call, which holds here because each round adds one contact on
        // this side.
        for (; inserts < NativeOps(Script, 0); ++inserts) {
            Script.Contacts += NativeContact(Script.NextID - 1, Name);
            ++Script.ContactCount;
        }
    };
    // Point 1 lies before the batch and point 2 behind it. In the first round the insert therefore
    // goes with the following run; in the second it has gone already and must not be repeated.
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        const QString here = QStringLiteral("Here%1").arg(point);
        const QString there = QStringLiteral("There%1").arg(point);
        AddContact(here);
        Script.Contacts += NativeContact(10 + point, there);
        ++Script.ContactCount;
        const qint32 rowsBefore = RowCount(AnSKey::NativeContacts);
        const int insertsBefore = inserts;
        const QString ended = QStringLiteral("Ended at store point %1").arg(point);
        // The hook is called by the run, outside this function's own flow, so the flag is atomic.
        // exchange lets the first arrival throw and lets later ones pass.
        std::atomic<bool> raised = false;
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            if (Point == point && !raised.exchange(true)) throw EVexaError(ended);
        });
        {
            AndroidPhonePeer phone;
            phone.SetHandler([&](const QByteArray& m) { return Script.Answer(m); });
            ASSERT_TRUE(phone.Connect(Port));
            phone.Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
            // The expected message carries the number of the point, so an error left over from the
            // first round cannot satisfy the second.
            EXPECT_TRUE(SpinUntil([&] { return ErrorOf(id) == ended; }, 20000)) << ErrorOf(id).toStdString();
            phone.Close();
            ASSERT_TRUE(SessionEnded(id));
        }
        // The hook refers to locals of this loop and has to be taken off before they go out of
        // scope.
        Reconcile::SetStorePointHookForTesting({});
        // Called before the next run too: when the broken run had already sent the contact, the
        // phone must list it, or the run would see it as deleted there.
        keepInserts(here);
        ASSERT_TRUE(RunAgain(Script, Port, id)) << ErrorOf(id).toStdString();
        keepInserts(here);
        const QStringList names = ContactNames();
        EXPECT_EQ(names.count(here), 1);
        EXPECT_EQ(names.count(there), 1);
        EXPECT_EQ(inserts - insertsBefore, 1);
        // Each round adds two pairings, one for the contact that came and one for the contact that
        // went.
        EXPECT_EQ(RowCount(AnSKey::NativeContacts), rowsBefore + 2);
    }
}

// A change and a deletion the phone refused: the pairings keep their stored
// state, so the next run sends both again; the edit made here is not taken
// back from the phone's older version, the deleted contact does not return.
TEST_F(AndroidRunTest, aChangeAndADeletionThePhoneRefusedAreSentAgainNextRun) {
    const qint64 ann = AddContact(QStringLiteral("Ann"));
    const qint64 bea = AddContact(QStringLiteral("Bea"));
    Script.Contacts = NativeContact(11, QStringLiteral("Ann")) + NativeContact(12, QStringLiteral("Bea"));
    Script.ContactCount = 2;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    ASSERT_TRUE(RunAgain(Script, Port, id)) << ErrorOf(id).toStdString();
    ASSERT_EQ(RowCount(AnSKey::NativeContacts), 2);
    const auto annsHash = [&] {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::NativeContacts);
        const qsizetype r = rows.IndexOfSyncInfo(ann, true);
        return r < 0 ? 0 : rows[r]->Hash();
    };
    // The hash after the first clean run. It stands for the pairing's stored state and is compared
    // again after the refusal and after the accepted retry.
    const qint32 paired = annsHash();
    {
        TWriteTransaction tr(*DB);
        // Moves the pairings back to 2020. The edit and the deletion that follow are then clearly
        // later than the last synchronisation, without waiting in the test.
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update SyncInfo set LastChanged=:P0 where SyncType=21"));
        q.Params()[0].SetAsDateTime(TDateTime::Encode(2020, 1, 1, 0, 0, 0));
        q.ExecQuery();
        tr.Commit();
    }
    {
        TContactList list(*DB);
        list.LoadAccount(1);
        static_cast<TContact*>(list.FindItem(ann))->SetFieldByID(2, QStringLiteral("Smith"));
        list.Store(false);
        // Bea is deleted here while her pairing stays in the table. A pairing without a record on
        // this side is what tells the run to delete her on the phone.
        list.DeleteItem(list.FindItem(bea), true, false);
    }
    Script.UpdateCode = 5;
    Script.DeleteCode = 5;
    ASSERT_TRUE(RunAgain(Script, Port, id)) << ErrorOf(id).toStdString();
    const int updates = NativeOps(Script, 1, QStringLiteral("11"));
    const int deletes = NativeOps(Script, 2, QStringLiteral("12"));
    EXPECT_GE(updates, 1);
    EXPECT_GE(deletes, 1);
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 2);
    // Had the refused update moved the pairing forward, the next run would see Ann's older version
    // on the phone as a change there and copy it back over "Smith".
    EXPECT_EQ(annsHash(), paired);

    Script.UpdateCode = 0;
    Script.DeleteCode = 0;
    ASSERT_TRUE(RunAgain(Script, Port, id)) << ErrorOf(id).toStdString();
    // The script collects batches over all runs, so "sent again" shows as a count above the one
    // noted after the refusal.
    EXPECT_GT(NativeOps(Script, 1, QStringLiteral("11")), updates);
    EXPECT_GT(NativeOps(Script, 2, QStringLiteral("12")), deletes);
    EXPECT_EQ(ContactNames(), QStringList{QStringLiteral("Ann")});
    TContactList list(*DB);
    list.LoadAccount(1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->GetFieldByID(2), QStringLiteral("Smith"));
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 1);
    // Once accepted, the pairing holds the hash of the new content, with the last name in it.
    // Bea's row is gone, which leaves the single row checked above.
    EXPECT_NE(annsHash(), paired);
}

// -- Master password -------------------------------------------------------------

TEST_F(AndroidRunTest, theMasterPasswordIsAskedWhenWrongAndKeptOnlyInTheSecretStore) {
    // Used for its cipher alone, to make the check text a phone with the master password "right"
    // would send.
    TTestAndroidServerExt cipher;
    struct TCase {
        const char* Stored;
        QList<const char*> Typed; // the prompts' answers in turn; "" cancels
        int Prompts, Boxes;
        bool Kept; // "right" is the profile's master password afterwards
    } cases[] = {
        {"right", {}, 0, 0, true},
        {"wrong", {"right"}, 1, 0, true},
        {"wrong", {"also wrong", "right"}, 2, 1, true},
        {"wrong", {""}, 1, 0, false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Stored + std::to_string(k.Typed.size()));
        // Each case starts from nothing: the old phone leaves, the threads are freed, and a new
        // port is taken because a new profile is added for each case.
        Phone->Close();
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        TPromptAnswerer answers;
        for (const char* typed : k.Typed) {
            if (*typed) answers.AnswerPassword(QString::fromLatin1(typed));
            else answers.AnswerCancel();
        }
        // A known phrase encrypted under the right password. The run can tell a right password
        // from a wrong one by this text without the phone ever sending the password.
        Script.CheckText = cipher.Encrypt(QStringLiteral("right"), QString::fromLatin1(AndroidCheckPhrase));
        const qint32 id = AddAndroidProfile(ItemTypeBit(itPassEntry));
        {
            TThreadParamList list(*DB);
            list.Load(id);
            // Set on the loaded profile after it was added, so that this is the state a user would
            // have with a remembered password.
            list[0]->Params().SetValue(QStringLiteral("MasterPass"), QString::fromLatin1(k.Stored));
            list[0]->Store(false);
        }
        StartRun(id);
        Connect();
        if (k.Kept) {
            // Past the check the password kind runs over the phone's empty store.
            ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
            EXPECT_EQ(ErrorOf(id), QString());
        } else {
            // Cancelling the prompt also leads to the closing command. The connection is ended in
            // an orderly way and not left hanging.
            ASSERT_TRUE(WaitSent(4, 2));
        }
        int prompts = 0, boxes = 0;
        for (const TPromptAnswerer::TCall& call : answers.Calls()) {
            prompts += call.Kind == TPromptAnswerer::pkPassword ? 1 : 0;
            boxes += call.Kind == TPromptAnswerer::pkBox ? 1 : 0;
        }
        // Example, the third case: the stored "wrong" fails silently and opens prompt 1, "also
        // wrong" gives the box and prompt 2, and "right" is accepted. That makes 2 prompts and 1
        // box.
        EXPECT_EQ(prompts, k.Prompts);
        EXPECT_EQ(boxes, k.Boxes);
        TThreadParamList list(*DB);
        list.Load(id);
        EXPECT_EQ(list[0]->Params().Values(QStringLiteral("MasterPass")) == u"right", k.Kept);
        // The column is read directly, because the accessor used above gives the password back
        // even though it is not kept there. Only the raw text shows what is written into the
        // database.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Params from Threads where idThread=:P0"));
        q.Params()[0].SetAsInteger(id);
        q.ExecQuery();
        const QString stored = q.Fields(0).AsUTF8String();
        q.Close();
        EXPECT_FALSE(stored.contains(QStringLiteral("right")));
        EXPECT_FALSE(stored.contains(QStringLiteral("wrong")));
        EXPECT_FALSE(ErrorOf(id).contains(QStringLiteral("right")));
        // The run is over before the answers to its prompts go: a prompt
        // after them would reach the program's own password window from
        // the run's thread.
        Phone->Close();
        FreeSyncThreads();
    }
}

// -- Categories ------------------------------------------------------------------

class AndroidCategoryTest : public AndroidRunTest {
protected:
    // Clearing comes after the base has set up the database. The category tests count rows and
    // categories exactly, so records present from the start would disturb them.
    void SetUp() override {
        AndroidRunTest::SetUp();
        Clear();
    }
    void Clear() {
        // Categories and pairings go in one transaction. Removing only one of the two would leave
        // a state that a run reads as deletions.
        TWriteTransaction tr(*DB);
        DB->ExecWriteSQL(1, QStringLiteral("delete from Categories"), true);
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=21"), true);
        tr.Commit();
    }
    // A case of a table: no run, a new phone, no categories and no rows.
    void NextCase() {
        // The phone leaves and the threads are freed before new objects are made, so no earlier
        // run can write into the tables that are cleared at the end.
        Phone->Close();
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Script = TPhoneScript();
        Port = vexatest::FreeListenPort();
        Clear();
    }
    // Identifier and change time are given by the test, as both decide the outcome: the identifier
    // how a category pairs, the time which side counts as newer.
    void AddCategory(qint32 ID, const QString& Name, TDateTime Changed) {
        TCategoryList list(*DB);
        TCategory* c = list.AddNew();
        c->SetidCategory(ID);
        c->SetName(Name);
        c->SetLastChanged(Changed);
        list.Store(false);
    }
    // Makes a pairing as an earlier run would have left it. The two identifiers need not exist: a
    // row whose local or phone side is absent stands for a record deleted there since. The
    // parameter Phone hides the fixture's member of that name.
    void AddRow(qint64 Phone, qint64 Local, TDateTime Stamp) {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::Categories);
        rows.Add(Phone, Local, 0, QString(), QString());
        rows.Store(true, false, Stamp);
    }
    // Runs the to-do kind up to its request, after the categories.
    void RunCategories(TSyncDirection Direction = sd2Way, bool DeleteItems = true, int SyncVersion = 10) {
        // The wait is for the request for to-dos, which follows the categories. When it arrives,
        // the categories and their pairings have been dealt with and can be checked while the run
        // is still connected.
        const qint32 id = AddAndroidProfile(ItemTypeBit(itToDo), QStringLiteral("0"), Direction);
        TThreadParamList list(*DB);
        list.Load(id);
        list[0]->SetDeleteItems(DeleteItems);
        list[0]->Store(false);
        StartRun(id);
        Connect(UUID, SyncVersion);
        ASSERT_TRUE(WaitSent(9, 2)) << ErrorOf(id).toStdString();
    }
    QMap<qint32, QString> Categories() {
        TCategoryList list(*DB);
        list.Load(CategoryTypeBit(ctCategory));
        QMap<qint32, QString> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out.insert(list.Get(i)->idCategory(), list.Get(i)->GetName());
        return out;
    }
    // From the phone's identifier to the one in the database. A map keeps one entry per phone
    // identifier, so checks of its size count distinct phone categories.
    QMap<qint64, qint64> Rows() {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::Categories);
        QMap<qint64, qint64> out;
        for (qsizetype i = 0; i < rows.Count(); ++i) out.insert(rows[i]->idRecord(), rows[i]->idLocalRecord());
        return out;
    }
    // The operations of the calendar batches: (operation, id).
    QList<QPair<int, QString>> CategoryOperations() const {
        QList<QPair<int, QString>> out;
        for (const TPeerCommand& c : Phone->Commands())
            if (c.Type == 19)
                for (const TPeerOperation& op : c.Operations) out << qMakePair(op.Operation, op.ID);
        return out;
    }
    // A TDateTime value counts days, so milliseconds are added as a fraction of the 86400000 in a
    // day. Ms may be a full second or more: At(9, 1000) is second 10.
    static TDateTime At(int Second, int Ms = 0) {
        return TDateTime(TDateTime::Encode(2026, 1, 1, 10, 0, Second).Value() + Ms / 86400000.0);
    }
    // The phone's notation for the same moments, with leading zeros: Stamp(5) gives
    // 2026-01-01T10:00:05.000Z.
    static QString Stamp(int Second, int Ms = 0) {
        return QStringLiteral("2026-01-01T10:00:%1.%2Z").arg(Second, 2, 10, QLatin1Char('0')).arg(Ms, 3, 10, QLatin1Char('0'));
    }
};

TEST_F(AndroidCategoryTest, smallIdentifiersPairByIdentifierLargeOnesByTheExactName) {
    AddCategory(5, QStringLiteral("Home"), At(0));
    AddCategory(300, QStringLiteral("Work"), At(0));
    // 5 pairs with 5 by identifier although the names differ. 1235 takes category 300 because both
    // are "Work" to the letter. 1234 is "work" and finds no partner, so it arrives as a new
    // category.
    Script.Categories = Category(5, QStringLiteral("Private"), Stamp(30)) + Category(1234, QStringLiteral("work"), Stamp(30)) +
                        Category(1235, QStringLiteral("Work"), Stamp(30));
    Script.CategoryCount = 3;
    RunCategories();
    const QMap<qint64, qint64> rows = Rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.value(5), 5);
    EXPECT_EQ(rows.value(1235), 300);
    const QMap<qint32, QString> categories = Categories();
    // The phone's later versions were taken; "work" is new for the database.
    EXPECT_EQ(categories.value(5), QStringLiteral("Private"));
    EXPECT_EQ(categories.value(qint32(rows.value(1234))), QStringLiteral("work"));
    EXPECT_EQ(categories.size(), 3);
    // Nothing has to go out: the phone's versions are 30 seconds newer than the paired ones here,
    // and no category is left that the phone lacks.
    EXPECT_TRUE(CategoryOperations().isEmpty());
}

TEST_F(AndroidCategoryTest, aPhoneChangeCountsOnlyBeyondFiveSecondsAfterThePairing) {
    struct TCase {
        int Ms;
        bool Taken;
    } cases[] = {{5000, false}, {5001, true}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Ms);
        NextCase();
        // The phone keeps whole seconds: the row's stamp moves instead.
        AddCategory(400, QStringLiteral("Old"), At(0));
        // For 5000 the row is stamped At(9, 1000), second 10.000, exactly 5 seconds before the
        // phone's change at second 15. For 5001 it is second 9.999, and the extra millisecond
        // makes the change count.
        AddRow(700, 400, At(9, 1000 - (k.Ms - 5000)));
        Script.Categories = Category(700, QStringLiteral("New"), Stamp(15));
        Script.CategoryCount = 1;
        RunCategories();
        EXPECT_EQ(Categories().value(400), k.Taken ? QStringLiteral("New") : QStringLiteral("Old"));
        EXPECT_EQ(Rows().value(700), 400);
    }
}

TEST_F(AndroidCategoryTest, deletionsFollowTheDirectionAndTheDeleteFlag) {
    struct TCase {
        TSyncDirection Direction;
        bool DeleteItems;
        bool DatabaseKept; // the category whose phone side went
        bool PhoneDeleted; // the phone category whose database side went
        int RowsLeft;
    } cases[] = {
        {sd2Way, true, false, true, 0},
        {sd2Way, false, true, false, 2},
        {sdFromVexa, true, true, true, 1},  // the database's goes out again as new
        {sdToVexa, true, false, false, 1}, // the phone's comes in again as new
    };
    for (const TCase& k : cases) {
        // Direction and flag are packed into one number, so a failure names its case.
        SCOPED_TRACE(int(k.Direction) * 10 + int(k.DeleteItems));
        NextCase();
        AddCategory(401, QStringLiteral("Gone on the phone"), At(0));
        AddRow(801, 401, At(10));
        // No category 402 is ever made. The row alone says that one was synchronised before, which
        // makes the phone's 802 a record deleted on this side.
        AddRow(802, 402, At(10)); // its database category went
        Script.Categories = Category(802, QStringLiteral("Gone in the database"), Stamp(0));
        Script.CategoryCount = 1;
        RunCategories(k.Direction, k.DeleteItems);
        EXPECT_EQ(Categories().contains(401), k.DatabaseKept);
        bool phoneDeleted = false;
        for (const auto& op : CategoryOperations()) phoneDeleted |= op.first == 2 && op.second == u"802";
        EXPECT_EQ(phoneDeleted, k.PhoneDeleted);
        // In the one-way cases one row is left, since a deletion that may not cross that way turns
        // the surviving record into a new one. It is paired afresh, while the other pairing ends
        // with its record.
        EXPECT_EQ(Rows().size(), k.RowsLeft);
    }
}

TEST_F(AndroidCategoryTest, thePhonesIndexIsAppliedOnlyAboveSyncVersionNine) {
    for (const int version : {9, 10}) {
        SCOPED_TRACE(version);
        NextCase();
        AddCategory(410, QStringLiteral("A"), At(0));
        AddRow(810, 410, At(10));
        // Written out because the helper Category fixes the index at 1. The change time is 50
        // seconds after the pairing, far enough for the phone's version to be taken, so the index
        // is the only thing the version decides.
        Script.Categories = QStringLiteral("<category><id>810</id><index>7</index><text>B</text><color>1:2:3</color>"
                                           "<lastModified>2026-01-01T10:01:00Z</lastModified></category>");
        Script.CategoryCount = 1;
        RunCategories(sd2Way, true, version);
        TCategoryList list(*DB);
        list.Load(CategoryTypeBit(ctCategory));
        TCategory* c = list.FindCategory(410);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetName(), QStringLiteral("B"));
        // Two conditions compared with each other: the index has to be 7 for version 10 and must
        // not be 7 for version 9.
        EXPECT_EQ(c->Index() == 7, version == 10);
    }
}

TEST_F(AndroidCategoryTest, aCategoryChangedElsewhereDuringTheRunIsCarriedNextTime) {
    AddCategory(420, QStringLiteral("Old"), At(0));
    // This category is needed so that a batch goes out at all. The other one travels from the
    // phone to the database, and without a batch the hook below would not be called.
    AddCategory(421, QStringLiteral("Only here"), At(0));
    AddRow(820, 420, At(10));
    Script.Categories = Category(820, QStringLiteral("From the phone"), Stamp(50));
    Script.CategoryCount = 1;
    // Another user renames the category while the batch is on its way.
    Script.OnCalendarBatch = [this] {
        TDB& db = *DB;
        TWriteTransaction tr(db);
        // Name and change time are written together by a direct statement, behind the back of the
        // run, which has its own copy of the category in memory.
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("update Categories set Name=:P0,LastChanged=:P1 where idCategory=420"));
        sql.Params()[0].SetAsUTF8String(QStringLiteral("Elsewhere"));
        sql.Params()[1].SetAsDateTime(TDateTime::Now());
        sql.ExecQuery();
        tr.Commit();
    };
    RunCategories();
    const TDateTime changed = DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from Categories where idCategory=420"));
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::Categories);
    const qsizetype r = rows.IndexOfSyncInfo(qint64(820), false);
    ASSERT_GE(r, 0);
    // The pairing must stay older than the change made meanwhile. Otherwise the next run would
    // take "Elsewhere" for already synchronised.
    EXPECT_LT(rows[r]->LastChanged.Value(), changed.Value());
}

// The phone refuses what the run sends of a paired category: a deletion
// keeps its pairing, so the category does not come back from the phone; a
// change keeps the pairing's stamp, so it is sent again. Once the phone
// takes it, the pairing follows.
TEST_F(AndroidCategoryTest, aChangeOrDeletionThePhoneRefusedIsSentAgainNextRun) {
    struct TCase {
        bool Delete;
        qint64 Phone;
        qint32 Local;
    } cases[] = {{true, 830, 430}, {false, 831, 431}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Delete);
        NextCase();
        // For the deletion no category is made, so its row points to nothing here. For the change,
        // second 20 is 10 seconds after the pairing, while the phone's copy from second 0 is older
        // than the pairing and cannot win.
        if (!k.Delete) AddCategory(k.Local, QStringLiteral("Renamed here"), At(20));
        AddRow(k.Phone, k.Local, At(10));
        Script.Categories = Category(k.Phone, QStringLiteral("On the phone"), Stamp(0));
        Script.CategoryCount = 1;
        const QPair<int, QString> sent(k.Delete ? 2 : 1, QString::number(k.Phone));
        const auto stampKept = [&] {
            TSyncInfoList rows(*DB, stAndroid);
            rows.Load(7, AnSKey::Categories);
            const qsizetype r = rows.IndexOfSyncInfo(k.Phone, false);
            // The times are floating point numbers, so they are compared with a tolerance of one
            // millisecond. A missing row gives false as well, which the deletion relies on after
            // the accepted retry.
            return r >= 0 && qAbs(rows[r]->LastChanged.Value() - At(10).Value()) * 86400000.0 < 1.0;
        };
        Script.CategoryRefuseCode = 5;
        RunCategories();
        EXPECT_TRUE(CategoryOperations().contains(sent));
        EXPECT_TRUE(stampKept());
        EXPECT_FALSE(Categories().values().contains(QStringLiteral("On the phone")));
        // The same phone again, now taking it.
        Phone->Close();
        // The restart is spelled out and not done with NextCase, which would clear the categories
        // and pairings that the second run has to find.
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        Script.CategoryRefuseCode = 0;
        RunCategories();
        EXPECT_TRUE(CategoryOperations().contains(sent));
        EXPECT_FALSE(stampKept());
        // After the phone accepted, the changed category keeps its pairing with a new stamp, and
        // the deleted one loses it.
        EXPECT_EQ(Rows().contains(k.Phone), !k.Delete);
        EXPECT_FALSE(Categories().values().contains(QStringLiteral("On the phone")));
    }
}

// The phone goes away while the category batch waits for its answer: the
// category that came from the phone is stored with its pairing, so the next
// run neither makes it twice nor takes it for deleted here; the one that
// went out is sent again.
TEST_F(AndroidCategoryTest, aRunEndedDuringTheBatchLeavesEachCategoryOnceAfterTheNextRun) {
    AddCategory(440, QStringLiteral("From here"), At(0));
    Script.Categories = Category(940, QStringLiteral("From phone"), Stamp(0));
    Script.CategoryCount = 1;
    Script.DropOnCategoryBatch = true;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    // The run has sent its batch and is waiting. The category from the phone is already stored at
    // this moment, which the checks below confirm.
    ASSERT_TRUE(WaitSent(19, -1));
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    const auto named = [&](const QString& Name) { return Categories().keys(Name); };
    ASSERT_EQ(named(QStringLiteral("From phone")).size(), 1);
    EXPECT_EQ(Rows().value(940), named(QStringLiteral("From phone")).value(0));
    // One row, that of the category which came from the phone. The one sent out has no status and
    // so no pairing, which is why the next run sends it again.
    EXPECT_EQ(Rows().size(), 1);
    // The next connection of the same run.
    Script.DropOnCategoryBatch = false;
    // The run is the same and still listens on the same port, so the peer is replaced and Port
    // stays as it is.
    Phone = std::make_unique<AndroidPhonePeer>();
    Connect();
    ASSERT_TRUE(WaitSent(9, 2)) << ErrorOf(id).toStdString();
    EXPECT_EQ(named(QStringLiteral("From phone")).size(), 1);
    EXPECT_EQ(named(QStringLiteral("From here")).size(), 1);
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(Rows().value(940), named(QStringLiteral("From phone")).value(0));
    int inserts = 0;
    for (const auto& op : CategoryOperations()) inserts += op.first == 0;
    // Counts the new peer's operations only. The insert that went unanswered before the disconnect
    // is not included.
    EXPECT_EQ(inserts, 1);
}

// -- Phone-native copies ------------------------------------------------------------

class AndroidNativeCopyTest : public SchemaTest {
protected:
    // No network behind it: it holds the records of the phone and the state of operations, which
    // is all the copy functions ask of a server.
    TTestAndroidServer Server;
};

TEST_F(AndroidNativeCopyTest, birthdayWithoutYearAndJoinedHomePhonesTravelBothWays) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    TAnSContact phone(&Server);
    // Two numbers with the same label have to share one field here. They are joined with a comma
    // and a space, in the order in which they came.
    for (const char* number : {"111", "222"}) {
        TAnSPhone* p = phone.NewPhone();
        p->Number = QString::fromLatin1(number);
        p->FieldType = QStringLiteral("_$!<Home>!$_");
    }
    TAnSContactEvent* e = phone.NewEvent();
    // A date without a year. The field needs a full date, so 1900 stands in for the missing year,
    // as the check below shows.
    e->Date = QStringLiteral("--05-17");
    e->FieldType = QStringLiteral("_$!<Birthday>!$_");
    TAnSIM* im = phone.NewIM();
    im->Service = QStringLiteral("icq");
    im->ID = QStringLiteral("12345");
    CopyNativeContactFromPhone(phone, *c, false);
    EXPECT_EQ(c->GetFieldByID(4), QStringLiteral("111, 222"));
    EXPECT_EQ(c->GetFieldByID(11), QStringLiteral("12345"));
    EXPECT_EQ(StrToContactDate(c->GetFieldByID(15)), TDateTime::Encode(1900, 5, 17, 0, 0, 0));

    c->SetFieldByID(4, QStringLiteral("333"));
    CopyNativeContactToPhone(*c, phone);
    QStringList home;
    for (qsizetype i = 0; i < phone.PhonesCount(); ++i)
        if (phone.GetPhone(i)->FieldType == u"_$!<Home>!$_") home << phone.GetPhone(i)->Number;
    // The field now holds one number, so both old home entries have to give way to a single one. A
    // copy that only overwrote the first would leave 222 behind.
    EXPECT_EQ(home, QStringList{QStringLiteral("333")});
    ASSERT_EQ(phone.EventsCount(), 1);
    // The native copy sends the year 1900 as it stands. The copy for the app's own address book
    // goes the other way and drops it; see datesGoToThePhoneWithoutTheYear1900.
    EXPECT_EQ(phone.GetEvent(0)->Date, QStringLiteral("1900-05-17"));
    EXPECT_TRUE(phone.Updated());
}

TEST_F(AndroidNativeCopyTest, unreadableDatesClearTheBirthdayAndHashesAreNeverZero) {
    struct TCase {
        const char* Text;
        // 1980 was a leap year and 1981 was not, so February 29 separates a real date from one
        // that merely has the right form.
        bool Reads;
    } cases[] = {{"--05-17", true}, {"1980-02-29", true}, {"1981-02-29", false}, {"soon", false}, {"", false}};
    for (const TCase& k : cases) {
        TDateTime d;
        EXPECT_EQ(NativeBirthday(QString::fromLatin1(k.Text), d), k.Reads) << k.Text;
    }
    TContactList temp(*DB);
    TAnSContact empty(&Server);
    EXPECT_NE(NativeContactHash(empty, temp), 0);
    TAnSContact a(&Server), b(&Server);
    a.FirstName = QStringLiteral("Ann");
    b.FirstName = QStringLiteral("Ann");
    b.Notes = QStringLiteral("x");
    EXPECT_NE(NativeContactHash(a, temp), NativeContactHash(b, temp));
    // The list passed in serves as working space for the hash. It must be left empty, or the
    // records of one call would weigh on the next.
    EXPECT_EQ(temp.Count(), 0);
}

// The hasher gives what NativeContactHash gives, for the records it reads
// itself and for those it hands on (a value for a field switched off, which
// the copy switches on, and a label typed on the phone, which defines a
// field: both change the list the later records are hashed by).
TEST_F(AndroidNativeCopyTest, theHasherAgreesWithTheContactHashOnEveryKindOfRecord) {
    std::vector<std::unique_ptr<TAnSContact>> records;
    // Each record is held by its own pointer, so its address stays the same while the vector
    // grows, and each can be filled by a function of its own.
    const auto record = [&](const std::function<void(TAnSContact&)>& Fill) {
        records.push_back(std::make_unique<TAnSContact>(&Server));
        Fill(*records.back());
    };
    const auto phone = [](TAnSContact& C, const char* Label, const char* Number) {
        TAnSPhone* p = C.NewPhone();
        p->FieldType = QString::fromLatin1(Label);
        p->Number = QString::fromLatin1(Number);
    };
    const auto address = [](TAnSContact& C, const char* Label, const char* Street, const char* City) {
        TAnSAddress* a = C.NewAddress();
        a->FieldType = QString::fromLatin1(Label);
        a->Street = QString::fromLatin1(Street);
        a->City = QString::fromLatin1(City);
        a->Country = QStringLiteral("Land");
    };
    const auto birthday = [](TAnSContact& C, const char* Date) {
        TAnSContactEvent* e = C.NewEvent();
        e->FieldType = QStringLiteral("_$!<Birthday>!$_");
        e->Date = QString::fromLatin1(Date);
    };
    record([](TAnSContact&) {});
    record([](TAnSContact& c) {
        c.FirstName = QStringLiteral("Ann");
        c.LastName = QStringLiteral("Lee");
        c.MiddleName = QStringLiteral("M");
        c.NickName = QStringLiteral("Annie");
        c.Organization = QStringLiteral("Firm");
        c.JobTitle = QStringLiteral("Boss");
        c.Department = QStringLiteral("Sales");
        // A line break of two characters and a tab: the hasher that reads the record itself has to
        // treat such characters exactly as the copy into a contact does.
        c.Notes = QStringLiteral("line 1\r\nline 2\tend");
    });
    record([&](TAnSContact& c) {
        // A tab and a control character in a name, followed by several entries for one label, so
        // that cleaning of text and joining of values are both put to the test.
        c.FirstName = QStringLiteral("Tab\tbed\x01");
        phone(c, "_$!<Mobile>!$_", "1");
        phone(c, "_$!<Mobile>!$_", "2");
        phone(c, "_$!<Home>!$_", "3");
        phone(c, "_$!<WorkFAX>!$_", "4");
        phone(c, "_$!<Assistant>!$_", "5");
        for (const char* label : {"_$!<Home>!$_", "_$!<Work>!$_", "_$!<Other>!$_"}) {
            TAnSEMail* e = c.NewEMail();
            e->FieldType = QString::fromLatin1(label);
            e->Address = QStringLiteral("a@b.invalid");
        }
        for (const char* service : {"icq", "Skype", "Jabber"}) {
            TAnSIM* im = c.NewIM();
            im->Service = QString::fromLatin1(service);
            im->ID = QStringLiteral("id");
        }
        TAnSURL* u = c.NewURL();
        u->FieldType = QStringLiteral("_$!<Blog>!$_");
        u->Link = QStringLiteral("https://blog.invalid");
        address(c, "_$!<Home>!$_", "Main St 1", "Town");
        // A second home address, for which the fields are already taken by the first. The work
        // address after it has no street, which checks that an empty part is handled alike.
        address(c, "_$!<Home>!$_", "Second", "Ignored");
        address(c, "_$!<Work>!$_", "", "City");
        birthday(c, "--05-17");
    });
    record([&](TAnSContact& c) {
        c.LastName = QStringLiteral("Dates");
        // The unreadable date comes first and a good one follows. Both ways of hashing must agree
        // on which of them decides the birthday.
        birthday(c, "1981-02-29");
        birthday(c, "1980-02-29");
    });
    record([&](TAnSContact& c) {
        c.FirstName = QStringLiteral("Boat owner");
        // "Boat" is no built-in label. With define set it creates a field, which changes the list
        // for every record hashed after it.
        phone(c, "Boat", "123");
        phone(c, "_$!<Home>!$_", "9");
    });
    // Placed behind the boat owner deliberately in the order of records: its hash is taken with
    // the list as the new field left it.
    record([&](TAnSContact& c) {
        c.FirstName = QStringLiteral("After the boat");
        birthday(c, "2001-12-31");
        address(c, "_$!<Other>!$_", "Far", "Away");
    });
    for (const bool define : {false, true}) {
        SCOPED_TRACE(define);
        // A new list for each value of define, so that a field created in one pass cannot
        // influence the other.
        TContactList temp(*DB);
        TNativeHasher hasher(temp, define);
        // The first round switches on the fields the records fill, so that
        // the second reads them all itself.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < records.size(); ++i) {
                const qint32 hashed = hasher.Hash(*records[i]);
                // The reference hash is taken right after the hasher's, on the same list, so both
                // see the same set of fields switched on and defined.
                EXPECT_EQ(hashed, NativeContactHash(*records[i], temp, define)) << round << ' ' << i;
            }
        EXPECT_EQ(temp.Count(), 0);
    }
}

TEST_F(AndroidNativeCopyTest, attachmentNamesFromThePhoneAreFileNamesOnly) {
    // Both kinds of separators are cut off, together with everything in front of them, so a name
    // from the phone cannot choose a directory.
    EXPECT_EQ(AnSAttachmentFileName(QStringLiteral("../../etc/passwd")), QStringLiteral("passwd"));
    EXPECT_EQ(AnSAttachmentFileName(QStringLiteral("C:\\x\\a.txt")), QStringLiteral("a.txt"));
    // The tab and the line break each become one space, and the rest of the name is kept.
    EXPECT_EQ(AnSAttachmentFileName(QStringLiteral("a\tb\n.txt")), QStringLiteral("a b .txt"));
}

// -- Attachments -------------------------------------------------------------------

// A phone item of a kind that carries attachments.
class TTestAnSItem : public TAnSVexaItem {
public:
    // Most overrides are empty because an attachment pass asks the item for its list of attachment
    // identifiers and its kind. It is never sent or parsed.
    explicit TTestAnSItem(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
    QString ElementName() const override { return QStringLiteral("item"); }
    TXMLDocument* BuildXML(quint8, qint32) override { return nullptr; }
    void ReadElement(TAnSXmlScanner&, bool) override {}
    void Store(bool) override {}
    void Delete(bool) override {}
    // Agrees with Key in the fixture below, which is built from the item type for contacts.
    TAnSKind Kind() const override { return akVexaContact; }
};

class AndroidAttachmentTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        // The phone answers each upload at once: stored, or refused with UploadCode.
        Server.OnBatchStore = [this](TAnSFamily, bool) {
            for (qsizetype i = 0; i < Server.AttachmentsCount(); ++i) {
                TAnSAttachment* a = Server.GetAttachment(i);
                // Attachments with nothing to send are passed over, and so are those that already
                // carry an error, so a refused upload is not repeated within the same pass.
                if (!a->Updated() || a->Error() != 0) continue;
                Sent << a->Filename();
                const qint64 op = ++LastOp;
                // The operation has to be entered among the pending ones first, since ApplyStatus
                // is given only the number and finds the attachment through it.
                Server.Pending(afAttachments)[op] = a;
                Server.ApplyStatus(afAttachments, op, UploadCode);
            }
        };
        Contacts = std::make_unique<TContactList>(*DB);
        Item = Contacts->AddNew();
        Item->SetFieldByID(1, QStringLiteral("Ann"));
        Contacts->Store(false);
        Rows = std::make_unique<TSyncInfoList>(*DB, stAndroid);
        Rows->Load(7, Key);
    }
    void TearDown() override {
        // Both lists were made over the test's database, so they have to go before the base class
        // closes it.
        Rows.reset();
        Contacts.reset();
        SchemaTest::TearDown();
    }
    // The contents are Size times the letter x. The size is all that matters to the tests using
    // it.
    qint64 AddAttachment(const QString& Name, qsizetype Size) {
        TAttachment* a = Item->GetAttachments().AddNew();
        a->SetFileName(Name);
        TMemoryStream data(QByteArray(Size, 'x'));
        a->LoadDataFromStream(data);
        a->Store(false);
        return a->idAttachment;
    }
    // The record is created at the server and the item names it by identifier. A real phone does
    // the same in two places, and one test removes the record while the name stays. Without Data
    // it looks like an entry from the listing.
    TAnSAttachment* AddPhoneAttachment(const QString& Name, const QByteArray& Data = QByteArray()) {
        TAnSAttachment* a = TAnSAttachment::Create(&Server);
        a->SetFilename(Name);
        a->Stream().buffer() = Data;
        Phone.AttachmentIDs() << QString::number(a->ID());
        return a;
    }
    // The stored rows, read again.
    TSyncInfoList& Stored() {
        // Each call replaces the list, so references and row pointers from an earlier call are no
        // longer valid afterwards. Use the result at once and ask again after a further pass.
        Rows = std::make_unique<TSyncInfoList>(*DB, stAndroid);
        Rows->Load(7, Key);
        return *Rows;
    }
    // Null when the attachment has no pairing. The row belongs to the list that Stored just made
    // and lives until the next call of Stored or RowOf.
    const TSyncInfo* RowOf(qint64 idAttachment) {
        const qsizetype at = Stored().IndexOfSyncInfo(idAttachment, true);
        return at >= 0 ? Stored()[at] : nullptr;
    }
    // A pass to the phone over the item; the batch answers the deletions
    // with DeleteCode.
    void ToPhone() {
        // A new object for each pass, as in a real run. The item has to be announced with Owner
        // first; ToPhone then calls the function it is given at the point where the deletions are
        // sent.
        TAnSAttachments attachments(Server, *DB, 7, Key);
        TWriteTransaction tr(*DB);
        attachments.Owner(*Item, Phone, true);
        attachments.ToPhone([this] {
            // From the end to the start, so that an attachment removed while its deletion is
            // answered does not shift those still to be visited.
            for (qsizetype i = Server.AttachmentsCount() - 1; i >= 0; --i) {
                TAnSAttachment* a = Server.GetAttachment(i);
                if (!a->Deleted()) continue;
                Deletions << a->ID();
                const qint64 op = ++LastOp;
                Server.Pending(afAttachments)[op] = a;
                Server.ApplyStatus(afAttachments, op, DeleteCode);
            }
        });
        tr.Commit();
    }
    // Both round trips from the phone over the item.
    QStringList FromPhone() {
        TAnSAttachments attachments(Server, *DB, 7, Key);
        attachments.Owner(*Item, Phone, false);
        // The first trip yields the identifiers whose data has to be fetched, the second stores
        // what came. The test put the data into the records beforehand, so nothing has to happen
        // in between.
        const QStringList load = attachments.FromPhoneLoad();
        attachments.FromPhoneStore();
        return load;
    }
    QList<QByteArray> StoredData() {
        TAttachmentList stored(*DB, Item->idItem());
        stored.Load(true);
        QList<QByteArray> out;
        for (qsizetype i = 0; i < stored.Count(); ++i) out << stored.Get(i)->GetDataStream().Data();
        return out;
    }
    // Pairings of attachments are kept apart by the type of the item that owns them: the base plus
    // the number of the type.
    static constexpr qint32 Key = AnSKey::AttachmentBase + int(itContact);
    TTestAndroidServerExt Server;
    // Has to be declared after Server, whose address it takes, because members are initialised in
    // the order of their declaration.
    TTestAnSItem Phone{&Server};
    std::unique_ptr<TContactList> Contacts;
    // Belongs to the list in Contacts and is valid as long as that list is.
    TContact* Item = nullptr;
    std::unique_ptr<TSyncInfoList> Rows;
    QStringList Sent;
    QList<qint64> Deletions;
    qint64 LastOp = 0;
    qint32 UploadCode = 0;
    qint32 DeleteCode = 0;
};

TEST_F(AndroidAttachmentTest, tenMebibytesGoToThePhoneOneByteMoreDoesNot) {
    AddAttachment(QStringLiteral("fits.bin"), AnSMaxAttachmentSize);
    AddAttachment(QStringLiteral("big.bin"), AnSMaxAttachmentSize + 1);
    ToPhone();
    EXPECT_EQ(Sent, QStringList{QStringLiteral("fits.bin")});
    // The attachment over the limit gets no row either, and the item on the phone names just the
    // one it received.
    EXPECT_EQ(Stored().Count(), 1);
    EXPECT_EQ(Phone.AttachmentIDs().size(), 1);
    // Nothing changed since: nothing goes again.
    ToPhone();
    EXPECT_EQ(Sent.size(), 1);
}

TEST_F(AndroidAttachmentTest, sameNamesPairFromTheEndAndAMatchIsListedOnce) {
    const qint64 first = AddAttachment(QStringLiteral("a.txt"), 3);
    const qint64 second = AddAttachment(QStringLiteral("a.txt"), 4);
    TAnSAttachment* p1 = AddPhoneAttachment(QStringLiteral("a.txt"));
    TAnSAttachment* p2 = AddPhoneAttachment(QStringLiteral("a.txt"));
    ToPhone();
    ASSERT_EQ(Stored().Count(), 2);
    // The first database attachment takes the last phone attachment of its name.
    ASSERT_TRUE(RowOf(first) && RowOf(second));
    // Of two phone attachments with the same name the later one is taken first, so the pairs
    // cross: first goes with p2, second with p1.
    EXPECT_EQ(RowOf(first)->IDStr(), QString::number(p2->ID()));
    EXPECT_EQ(RowOf(second)->IDStr(), QString::number(p1->ID()));
    // Such a row carries three identifiers: the owning item, the attachment here, and as text the
    // attachment on the phone.
    EXPECT_EQ(RowOf(first)->idRecord(), Item->idItem());
    EXPECT_EQ(Phone.AttachmentIDs().size(), 2);
    // removeDuplicates returns how many entries it took out, so 0 means that no identifier was
    // listed twice.
    EXPECT_EQ(Phone.AttachmentIDs().removeDuplicates(), 0);
}

TEST_F(AndroidAttachmentTest, aNameThatDiffersInCaseIsFetchedAsNewAndTheOldOneDeleted) {
    const qint64 old = AddAttachment(QStringLiteral("A.txt"), 3);
    TAnSAttachment* p = AddPhoneAttachment(QStringLiteral("a.txt"), "abc");
    // The names are compared to the letter, so the phone's file is unknown here and its data has
    // to be fetched.
    EXPECT_EQ(FromPhone(), QStringList{QString::number(p->ID())});
    ASSERT_EQ(Stored().Count(), 1);
    EXPECT_NE(Stored()[0]->idLocalRecord(), old);
    TAttachmentList stored(*DB, Item->idItem());
    stored.Load(false);
    EXPECT_LT(stored.IndexOfItem(old), 0);
    EXPECT_EQ(StoredData(), QList<QByteArray>{"abc"});
}

// The phone's item names an attachment whose record did not come with the
// list: that is no deletion on the phone, so the program's attachment and
// its pairing stay as they were.
TEST_F(AndroidAttachmentTest, anAttachmentNamedWithoutItsRecordIsKeptWithItsPairing) {
    const qint64 kept = AddAttachment(QStringLiteral("kept.txt"), 3);
    // The first pass makes the pairing, so that the attachment is known on both sides before its
    // record disappears.
    ToPhone();
    ASSERT_TRUE(RowOf(kept));
    ASSERT_EQ(Phone.AttachmentIDs().size(), 1);
    TAnSAttachment* record = Server.FindAttachmentByID(Phone.AttachmentIDs().first().toLongLong());
    ASSERT_NE(record, nullptr);
    // The item still lists the identifier. Only a name missing from that list is a deletion on the
    // phone; a missing record means no more than that the data did not come.
    Server.RemoveRecord(record);
    FromPhone();
    TAttachmentList stored(*DB, Item->idItem());
    stored.Load(false);
    EXPECT_GE(stored.IndexOfItem(kept), 0);
    EXPECT_TRUE(RowOf(kept));
}

// An upload or a deletion the phone refused keeps the pairing as it was: the
// next run sends it again; once the phone took it, it is in step.
TEST_F(AndroidAttachmentTest, anUploadOrDeletionThePhoneRefusedIsSentAgainNextRun) {
    enum TCase { NewRefused, ChangeRefused, DeletionRefused };
    for (const TCase c : {NewRefused, ChangeRefused, DeletionRefused}) {
        SCOPED_TRACE(int(c));
        // The cases share one fixture, so the names on the phone, the logs and the codes are reset
        // at the start of each.
        Phone.AttachmentIDs().clear();
        Sent.clear();
        Deletions.clear();
        UploadCode = DeleteCode = 0;
        const qint64 att = AddAttachment(QStringLiteral("f%1.txt").arg(int(c)), 3);
        if (c == NewRefused) UploadCode = 5;
        ToPhone();
        UploadCode = 0;
        if (c == NewRefused) {
            // No row for a refused new attachment. With one, the next pass would take the file for
            // something the phone has and has since deleted.
            EXPECT_EQ(RowOf(att), nullptr);
            EXPECT_TRUE(Phone.AttachmentIDs().isEmpty()) << "the record names no attachment the phone lacks";
            ToPhone();
            EXPECT_EQ(Sent.size(), 2);
            ASSERT_NE(RowOf(att), nullptr);
            EXPECT_EQ(Phone.AttachmentIDs().size(), 1);
        } else if (c == ChangeRefused) {
            ASSERT_NE(RowOf(att), nullptr);
            // Edited here after the pairing: the pairing is older than the attachment.
            TSyncInfoList& rows = Stored();
            TSyncInfo* row = rows[rows.IndexOfSyncInfo(att, true)];
            // One hour back, as 1.0 / 24 of a day. That makes the attachment newer than its
            // pairing without editing it.
            row->SetStoreStamp(TDateTime(row->LastChanged.Value() - 1.0 / 24));
            row->Changed = true;
            rows.Store(false, false);
            UploadCode = 5;
            ToPhone();
            UploadCode = 0;
            // The count runs on within the case: 1 for the first upload, 2 with the refused
            // change, 3 with the repeated one. The last pass must leave it at 3.
            EXPECT_EQ(Sent.size(), 2);
            ToPhone();
            EXPECT_EQ(Sent.size(), 3) << "the refused change goes again";
            ToPhone();
            EXPECT_EQ(Sent.size(), 3);
        } else {
            ASSERT_NE(RowOf(att), nullptr);
            TAttachmentList list(*DB, Item->idItem());
            list.Load(false);
            // Deleted through a list of its own, so the pairing stays and points to an attachment
            // that no longer exists. That is what makes the next pass send a deletion.
            list.DeleteItem(att, false);
            DeleteCode = 5;
            ToPhone();
            DeleteCode = 0;
            EXPECT_EQ(Deletions.size(), 1);
            EXPECT_NE(RowOf(att), nullptr) << "a refused deletion keeps its pairing";
            // Named again by the record (the phone still holds it).
            Phone.AttachmentIDs() << QString::number(Deletions.front());
            // The refusal left its code on the record. It is cleared so that the record looks as
            // if it had been listed afresh by a new connection.
            Server.FindAttachmentByID(Deletions.front())->SetError(0);
            ToPhone();
            EXPECT_EQ(Deletions.size(), 2);
            EXPECT_EQ(RowOf(att), nullptr);
        }
        TAttachmentList left(*DB, Item->idItem());
        left.Load(false);
        while (left.Count()) left.Delete(0, false);
        // Attachments and pairings of this case are removed, so the next case counts from zero
        // under the same key.
        DeleteSyncInfos(*DB, qint32(stAndroid), 7, Key);
    }
}

// -- Own calendar events -------------------------------------------------------------

QString PhoneEvent(qint64 ID, const QString& Subject, const QString& Starts, const QString& Ends,
                   const QString& Extra = QString(), const QString& Stamp = QStringLiteral("2026-01-01T10:00:00Z")) {
    // Extra takes ready-made elements such as an index, notes or reminders. It is filled in
    // together with the other texts in one pass, so percent signs in it are not read as
    // placeholders.
    return QStringLiteral("<vexaEvent><id>%1</id><subject>%2</subject><starts>%3</starts><ends>%4</ends>%5"
                          "<lastModified>%6</lastModified></vexaEvent>")
        .arg(ID)
        .arg(Subject, Starts, Ends, Extra, Stamp);
}

// The leaves of each "vexaEvent" of a calendar batch, with its "operation".
QList<QMap<QString, QString>> BatchEvents(const std::vector<QByteArray>& Batches) {
    QList<QMap<QString, QString>> out;
    for (const QByteArray& m : Batches) {
        QXmlStreamReader r(m);
        QMap<QString, QString> current;
        bool inEvent = false;
        QString name, text;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (r.name() == u"vexaEvent") {
                    inEvent = true;
                    current.clear();
                }
                // Remembering the name of the last opened element is how leaves are told from
                // containers. After recType closes, the name is cleared, so the end of the
                // recurrence around it matches nothing and adds no entry.
                name = r.name().toString();
                text.clear();
            } else if (r.isCharacters()) {
                text += r.text();
            } else if (r.isEndElement()) {
                if (r.name() == u"vexaEvent") {
                    out << current;
                    inEvent = false;
                } else if (inEvent && r.name() == name) {
                    // A repeated leaf replaces the one before it, so of several reminder times the
                    // last is kept. BatchElements further down joins them instead.
                    current.insert(name, text);
                }
                name.clear();
            }
        }
    }
    return out;
}

class AndroidEventRunTest : public AndroidRunTest {
protected:
    qint32 DefaultCalendar() { return GetDefaultCalendar(*DB, 1, false, true); }
    // The event is added to the list and not yet stored, so the caller can set more on it. It
    // reaches the database with the caller's Store.
    TTask* AddEvent(TTaskList& List, const QString& Title, TDateTime Start, TDateTime End, int Priority = 0) {
        TTask* t = List.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(Start);
        t->SetEndTime(End);
        t->SetPriority(Priority);
        return t;
    }
    std::unique_ptr<TTaskList> Events() {
        auto list = std::make_unique<TTaskList>(*DB);
        // The defaults put each new event into account 1 and its default calendar, the one a run
        // takes when the profile names none.
        list->SetDefaultidAccount(1);
        list->SetDefaultidCalendar(DefaultCalendar());
        return list;
    }
    std::unique_ptr<TTaskList> StoredEvents() {
        auto list = Events();
        list->LoadCalendar(DefaultCalendar());
        return list;
    }
    TTask* Titled(TTaskList& List, const QString& Title) {
        // The first event with the title. The pointer leads into List, which therefore has to stay
        // alive while it is used.
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->Title() == Title) return List.Get(i);
        return nullptr;
    }
    // Runs one full synchronisation with a new profile. The checks inside are expectations and not
    // assertions, because a function that returns a value cannot contain GoogleTest's fatal kind.
    qint32 RunEvents(const QMap<QString, QString>& Params = {}, int SyncVersion = 10) {
        const qint32 id = AddAndroidProfile(ItemTypeBit(itTask));
        if (!Params.isEmpty()) {
            TThreadParamList list(*DB);
            list.Load(id);
            for (auto it = Params.begin(); it != Params.end(); ++it) list[0]->Params().SetValue(it.key(), it.value());
            list[0]->Store(false);
        }
        StartRun(id);
        Connect(UUID, SyncVersion);
        EXPECT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_EQ(ErrorOf(id), QString());
        return id;
    }
    QStringList SentSubjects(int Operation) {
        QStringList out;
        // All calendar batches of the script are searched, whichever connection they came from.
        // The result is sorted, since the order within a batch is not what the callers test.
        for (const auto& e : BatchEvents(Script.CalendarBatches))
            if (e.value(QStringLiteral("operation")).toInt() == Operation) out << e.value(QStringLiteral("subject"));
        out.sort();
        return out;
    }
    QMap<QString, QString> SentEvent(const QString& Subject) {
        // The first event with the subject, whatever its operation. When none was sent, the empty
        // map gives empty texts for every name asked.
        for (const auto& e : BatchEvents(Script.CalendarBatches))
            if (e.value(QStringLiteral("subject")) == Subject) return e;
        return {};
    }
    void NextCase() {
        Phone->Close();
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Script = TPhoneScript();
        Port = vexatest::FreeListenPort();
        TWriteTransaction tr(*DB);
        DB->ExecWriteSQL(1, QStringLiteral("delete from Tasks"), true);
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=21"), true);
        // Profiles are removed as well, because RunEvents adds one per call. Attachments are not
        // cleared here; the tests that make some delete them on their own.
        DB->ExecWriteSQL(1, QStringLiteral("delete from Threads"), true);
        tr.Commit();
    }
};

TEST_F(AndroidEventRunTest, newEventsTravelBothWaysIdenticalOnesPairAndAnniversariesStayHome) {
    auto list = Events();
    const TDateTime day = TDateTime::Encode(2026, 3, 2);
    AddEvent(*list, QStringLiteral("Dentist"), day + 9.0 / 24, day + 10.0 / 24);
    AddEvent(*list, QStringLiteral("Same"), day + 11.0 / 24, day + 12.0 / 24, -3);
    AddEvent(*list, QStringLiteral("Low"), day + 13.0 / 24, day + 14.0 / 24, 1);
    // The link to a contact is what makes this event an anniversary. It must neither be sent nor
    // paired, which the counts further down confirm.
    AddEvent(*list, QStringLiteral("Birthday of Ann"), day, day + 1)->SetidContact(AddContact(QStringLiteral("Ann")));
    list->Store(false, false);
    QString reminders;
    // Seven reminders, on the hour from 00:00 to 06:00. Five of them are kept, so the last one
    // stored is that of 04:00.
    for (int i = 0; i < 7; ++i) reminders += QStringLiteral("<reminderTime>2026-03-03 0%1:00:00</reminderTime>").arg(i);
    Script.Events = PhoneEvent(100, QStringLiteral("Same"), QStringLiteral("2026-03-02 11:00:00"), QStringLiteral("2026-03-02 12:00:00")) +
                    PhoneEvent(101, QStringLiteral("From phone"), QStringLiteral("2026-03-03 09:00:00"),
                               QStringLiteral("2026-03-03 10:00:00"), QStringLiteral("<priority>5</priority>") + reminders);
    Script.EventCount = 2;
    const qint32 profile = RunEvents();
    // The database's newer copy of the pair went out as a change, the others as inserts.
    EXPECT_EQ(SentSubjects(0), (QStringList{QStringLiteral("Dentist"), QStringLiteral("Low")}));
    EXPECT_EQ(SentSubjects(1), QStringList{QStringLiteral("Same")});
    // Database priorities -3 and 1 are the phone's normal one.
    EXPECT_EQ(SentEvent(QStringLiteral("Same")).value(QStringLiteral("priority")), QStringLiteral("1"));
    EXPECT_EQ(SentEvent(QStringLiteral("Low")).value(QStringLiteral("priority")), QStringLiteral("1"));
    auto stored = StoredEvents();
    TTask* fromPhone = Titled(*stored, QStringLiteral("From phone"));
    ASSERT_TRUE(fromPhone);
    EXPECT_EQ(fromPhone->Priority(), -3);
    EXPECT_EQ(fromPhone->Reminders().Count(), 5);
    EXPECT_EQ(fromPhone->Reminders().Get(4)->Time().Value(), TDateTime::Encode(2026, 3, 3, 4, 0, 0).Value());
    // Four events were made here and one came from the phone. The rows number one less, since the
    // anniversary has none.
    EXPECT_EQ(stored->Count(), 5);
    EXPECT_EQ(RowCount(AnSKey::Events), 4);
    TThreadParamList profiles(*DB);
    profiles.Load(profile);
    ASSERT_EQ(profiles.Count(), 1);
    // The profile named no calendar. The run fills in the one it used, so that later runs stay
    // with it.
    EXPECT_EQ(profiles[0]->Params().Values(QStringLiteral("idCalendar")), QString::number(DefaultCalendar()));
}

TEST_F(AndroidEventRunTest, aProfileWhoseCalendarWentTakesTheDefaultAndReplacesItsRows) {
    auto list = Events();
    const TDateTime day = TDateTime::Encode(2026, 4, 1);
    // Moved into the default calendar before its own was deleted; its old row stays.
    TTask* moved = AddEvent(*list, QStringLiteral("Moved"), day + 8.0 / 24, day + 9.0 / 24);
    list->Store(false, false);
    {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::Events);
        // The phone's event 500 still belongs to the moved event, while 501 points to an event
        // that went with its calendar. Both rows date from before the change of calendar.
        rows.Add(500, moved->idItem(), 0, QString(), QString());
        rows.Add(501, 999999, 0, QString(), QString());
        rows.Store(true, false, TDateTime::Encode(2026, 1, 1, 0, 0, 0));
    }
    Script.Events = PhoneEvent(500, QStringLiteral("Moved"), QStringLiteral("2026-04-01 08:00:00"), QStringLiteral("2026-04-01 09:00:00"));
    Script.EventCount = 1;
    RunEvents({{QStringLiteral("idCalendar"), QStringLiteral("987654")}});
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::Events);
    // The old rows are given up, and the phone's event finds the moved one again because the two
    // are the same. Row 501 has no event on either side and does not return; no event is doubled.
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->idRecord(), 500);
    EXPECT_EQ(rows[0]->idLocalRecord(), moved->idItem());
    EXPECT_EQ(StoredEvents()->Count(), 1);
}

TEST_F(AndroidEventRunTest, aRangeOfNoDaysTakesOnlyEventsAcrossTodaysMidnight) {
    const TDateTime today = TDateTime::Today();
    auto list = Events();
    AddEvent(*list, QStringLiteral("Across"), today - 1.0 / 24, today + 1.0 / 24);
    // Begins and ends at midnight itself, so it touches the edge without crossing it. "Across"
    // runs from 23:00 to 01:00 and does cross it.
    AddEvent(*list, QStringLiteral("At midnight"), today, today);
    AddEvent(*list, QStringLiteral("Tomorrow"), today + 1, today + 1 + 1.0 / 24);
    list->Store(false, false);
    RunEvents({{QStringLiteral("DateRangeFrom"), QStringLiteral("0")}, {QStringLiteral("DateRangeTo"), QStringLiteral("0")}});
    EXPECT_EQ(SentSubjects(0), QStringList{QStringLiteral("Across")});
    EXPECT_EQ(RowCount(AnSKey::Events), 1);
}

TEST_F(AndroidEventRunTest, theTextTravelsPlainBelowSyncVersionTenAndFormattedWithThePositionFromTen) {
    for (const int version : {9, 10}) {
        SCOPED_TRACE(version);
        NextCase();
        auto list = Events();
        AddEvent(*list, QStringLiteral("Mine"), TDateTime::Encode(2026, 5, 1, 9, 0, 0), TDateTime::Encode(2026, 5, 1, 10, 0, 0))
            ->SetTextHTML(QStringLiteral("<b>strong</b> words"));
        list->Store(false, false);
        Script.Events = PhoneEvent(200, QStringLiteral("Theirs"), QStringLiteral("2026-05-02 09:00:00"),
                                   QStringLiteral("2026-05-02 10:00:00"),
                                   QStringLiteral("<index>7</index><notes>&lt;b&gt;bold&lt;/b&gt; words</notes>"));
        Script.EventCount = 1;
        RunEvents({}, version);
        const QString notes = SentEvent(QStringLiteral("Mine")).value(QStringLiteral("notes"));
        if (version == 9) EXPECT_EQ(notes, QStringLiteral("strong words"));
        else EXPECT_TRUE(notes.contains(QStringLiteral("<b>strong</b>"))) << notes.toStdString();
        auto stored = StoredEvents();
        TTask* theirs = Titled(*stored, QStringLiteral("Theirs"));
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->Index() == 7, version == 10);
        // Below version 10 the notes are plain text and the tags stay visible as typed. From 10 on
        // they are read as formatting, and the plain view of the text shows the words alone.
        if (version == 9) EXPECT_EQ(theirs->Text(), QStringLiteral("<b>bold</b> words"));
        else EXPECT_EQ(theirs->Text(), QStringLiteral("bold words"));
    }
}

TEST_F(AndroidEventRunTest, aSeriesMasterComesFirstAndItsOccurrenceFindsIt) {
    const QString rule = QStringLiteral("<recurrence><recType>1</recType><recStartDate>2026-06-01</recStartDate>"
                                        "<recNumber>1</recNumber><recWeekMask>1</recWeekMask><recRange>0</recRange>"
                                        "<recOcurrences>4</recOcurrences></recurrence>");
    // Repeating 1 marks the head of a series, which names itself as its parent, and 2 a moved
    // occurrence, which names the head. The third event is a head whose rule repeats every 0
    // units.
    Script.Events = PhoneEvent(300, QStringLiteral("Weekly"), QStringLiteral("2026-06-01 09:00:00"), QStringLiteral("2026-06-01 10:00:00"),
                               QStringLiteral("<repeating>1</repeating><idParent>300</idParent>") + rule) +
                    PhoneEvent(301, QStringLiteral("Weekly moved"), QStringLiteral("2026-06-08 11:00:00"),
                               QStringLiteral("2026-06-08 12:00:00"), QStringLiteral("<repeating>2</repeating><idParent>300</idParent>")) +
                    PhoneEvent(302, QStringLiteral("Broken rule"), QStringLiteral("2026-06-02 09:00:00"), QStringLiteral("2026-06-02 10:00:00"),
                               QStringLiteral("<repeating>1</repeating><idParent>302</idParent><recurrence><recType>2</recType>"
                                              "<recNumber>0</recNumber></recurrence>"));
    Script.EventCount = 3;
    RunEvents();
    auto stored = StoredEvents();
    TTask* master = Titled(*stored, QStringLiteral("Weekly"));
    TTask* moved = Titled(*stored, QStringLiteral("Weekly moved"));
    TTask* broken = Titled(*stored, QStringLiteral("Broken rule"));
    ASSERT_TRUE(master && moved && broken);
    EXPECT_EQ(master->idParent(), master->idItem());
    // The phone's parent number 300 has to be translated into the identifier the head received
    // here. That works only if the head is stored before its occurrence.
    EXPECT_EQ(moved->idParent(), master->idItem());
    EXPECT_EQ(moved->Repeating(), 2);
    master->RepeatInfo().Load();
    EXPECT_EQ(master->RepeatInfo().RepeatType(), rtWeekly);
    EXPECT_EQ(master->RepeatInfo().OccurCount(), 4);
    // A rule the program cannot expand is not written.
    broken->RepeatInfo().Load();
    // A start date of 0 means that no rule was stored. The event itself is still taken over.
    EXPECT_EQ(broken->RepeatInfo().StartDate().Value(), 0.0);
}


// -- Own contacts -------------------------------------------------------------------

QString OwnContact(qint64 ID, const QString& Children, const QString& Stamp = QStringLiteral("2020-01-01T10:00:00Z")) {
    // The default change time in 2020 makes the phone's contact older than records a test creates
    // now. A test that wants the phone to win passes a later time.
    return QStringLiteral("<contact><id>%1</id>%2<lastChanged>%3</lastChanged></contact>").arg(ID).arg(Children, Stamp);
}

// The elements of one kind in the contact batches, each as its leaves.
QList<QMap<QString, QString>> BatchElements(const std::vector<QByteArray>& Batches, const QString& Element) {
    QList<QMap<QString, QString>> out;
    for (const QByteArray& m : Batches) {
        QXmlStreamReader r(m);
        QMap<QString, QString> current;
        // at holds the depth of the element being collected, or -1 outside of one. An inner
        // element with the same name does not start a new collection, since at is already set.
        int depth = 0, at = -1;
        QString text;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                ++depth;
                if (r.name() == Element && at < 0) {
                    at = depth;
                    current.clear();
                }
                text.clear();
            } else if (r.isCharacters()) {
                text += r.text();
            } else if (r.isEndElement()) {
                // Comparing the depth makes sure that it is the end of the collected element
                // itself and not of something inside it.
                if (at >= 0 && depth == at) {
                    out << current;
                    at = -1;
                } else if (at >= 0) {
                    const QString key = r.name().toString();
                    // Values of repeated elements are joined with a bar in the order they came, so
                    // a contact with two entries gives "555|--05-17" under value and "3|1" under
                    // type.
                    current.insert(key, current.contains(key) ? current.value(key) + u'|' + text : text);
                }
                text.clear();
                --depth;
            }
        }
    }
    return out;
}

class AndroidOwnContactTest : public AndroidRunTest {
protected:
    void SetUp() override {
        AndroidRunTest::SetUp();
        // Birthdays make anniversary events: the item model's calendars.
        InstallItemModelServices();
    }
    qint64 AddOwnContact(const QMap<qint32, QString>& Values) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        for (auto it = Values.begin(); it != Values.end(); ++it) c->SetFieldByID(it.key(), it.value());
        list.Store(false);
        return c->idItem();
    }
    // A missing contact gives a text of its own, so that a check for an empty field does not pass
    // because the contact was deleted.
    QString Field(qint64 Contact, qint32 idField) {
        TContactList list(*DB);
        list.Load(QString::number(Contact));
        return list.Count() == 1 ? list.Get(0)->GetFieldByID(idField) : QStringLiteral("<gone>");
    }
    // The newContactsType element in the phone's information makes the run use the app's own
    // address book and not the native one. Each call adds a profile on the current Port, so a
    // second call in a test has to free the threads and take a new port first.
    qint32 RunOwn() {
        const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
        StartRun(id);
        Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
        EXPECT_TRUE(Phone->Connect(Port));
        Phone->Send(P::Info(UUID, 7, QStringLiteral("<newContactsType/>"))
                        .replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
        EXPECT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_EQ(ErrorOf(id), QString());
        return id;
    }
    QMap<QString, QString> SentContact(const QString& First) {
        // The first contact sent with this first name. The callers use names that occur once in a
        // test.
        for (const auto& c : BatchElements(Script.ContactBatches, QStringLiteral("contact")))
            if (c.value(QStringLiteral("firstName")) == First) return c;
        return {};
    }
};

TEST_F(AndroidOwnContactTest, namesMailAndCompanyPairBeforeTheFirstRunAndBirthdaysTravelWithoutAYear) {
    const qint64 ann = AddOwnContact({{1, QStringLiteral("Ann")}, {2, QStringLiteral("Smith")}, {5, QStringLiteral("ann@example.org")},
                                      {21, QStringLiteral("Acme")}});
    AddOwnContact({{1, QStringLiteral("Bob")}, {15, DateToStr(TDateTime::Encode(1900, 5, 17))}, {4, QStringLiteral("555")}});
    Script.OwnContacts =
        QStringLiteral("<types><type><id>3</id><name>Home phone</name><section>1</section></type>"
                       "<type><id>4294967299</id><name>Spilled</name><section>4</section></type></types><contacts>") +
        OwnContact(900, QStringLiteral("<firstName>Ann</firstName><lastName>Smith</lastName><company>Acme</company>"
                                       "<internetFields><internetField><type>1</type><value>ann@example.org</value></internetField>"
                                       "</internetFields>")) +
        OwnContact(901, QStringLiteral("<firstName>Cid</firstName><additionalFields><additionalField><type>1</type>"
                                       "<value>--05-17</value></additionalField></additionalFields>")) +
        QStringLiteral("</contacts>");
    Script.OwnContactCount = 2;
    RunOwn();
    EXPECT_EQ(ContactNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid")}));
    EXPECT_EQ(RowCount(AnSKey::Contacts), 3);
    // The built-in home phone type pairs through the table, never by a row;
    // an identifier beyond 32 bits is passed over.
    EXPECT_EQ(RowCount(AnSKey::ContactFieldTypes), 0);
    TContactFieldList fields(*DB, false);
    EXPECT_LT(fields.IndexOfFieldByName(QStringLiteral("Spilled")), 0);
    const QMap<QString, QString> bob = SentContact(QStringLiteral("Bob"));
    // The phone number first, then the birthday, which is stored here with the year 1900 and sent
    // without one. The types belong to them in the same order: 3 in the phone section, 1 in the
    // additional one.
    EXPECT_EQ(bob.value(QStringLiteral("value")), QStringLiteral("555|--05-17"));
    EXPECT_EQ(bob.value(QStringLiteral("type")), QStringLiteral("3|1"));
    TContactList list(*DB);
    list.LoadAccount(1);
    TContact* cid = nullptr;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetFieldByID(1) == u"Cid") cid = list.Get(i);
    ASSERT_TRUE(cid);
    EXPECT_EQ(StrToContactDate(cid->GetFieldByID(15)).Value(), TDateTime::Encode(1900, 5, 17).Value());
    EXPECT_EQ(Field(ann, 5), QStringLiteral("ann@example.org"));
}

TEST_F(AndroidOwnContactTest, aGroupChangedOnThePhoneKeepsTheMembersThePhoneCannotHold) {
    const qint64 ann = AddOwnContact({{1, QStringLiteral("Ann")}});
    const qint64 pia = AddOwnContact({{1, QStringLiteral("Pia")}});
    qint64 group = 0;
    {
        TContactList groups(*DB, true);
        TContact* g = groups.AddNew();
        g->SetFieldByID(80, QStringLiteral("Team"));
        groups.Store(false);
        group = g->idItem();
        auto* cg = static_cast<TContactGroup*>(g);
        // Members are added once the group and both contacts exist, and a second Store writes
        // them.
        cg->AddContact(QString::number(ann));
        cg->AddContact(QString::number(pia));
        groups.Store(false);
    }
    {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::Contacts);
        // Ann and the group are paired, Pia is not. The run therefore offers Pia as new, and the
        // phone's refusal leaves her without a counterpart there.
        rows.Add(900, ann, 0, QString(), QString());
        rows.Store(true, false, TDateTime::Now());
        TSyncInfoList groupRows(*DB, stAndroid);
        groupRows.Load(7, AnSKey::ContactGroups);
        groupRows.Add(70, group, 0, QString(), QString());
        groupRows.Store(true, false, TDateTime::Now());
    }
    // Pia goes to the phone as new and is refused; the phone renamed the group.
    Script.OwnContactInsertCode = 3;
    Script.OwnContacts = QStringLiteral("<contacts>") + OwnContact(900, QStringLiteral("<firstName>Ann</firstName>")) +
                         QStringLiteral("</contacts><groups><group><id>70</id><name>Team B</name><contactIDs>900</contactIDs>"
                                        "<lastChanged>2035-01-01T10:00:00Z</lastChanged></group></groups>");
    Script.OwnContactCount = 1;
    RunOwn();
    TContactList groups(*DB, true);
    groups.LoadAccount(1);
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Get(0)->GetFieldByID(80), QStringLiteral("Team B"));
    QStringList members = static_cast<TContactGroup*>(groups.Get(0))->GetContacts();
    members.sort();
    QStringList expected{QString::number(ann), QString::number(pia)};
    expected.sort();
    EXPECT_EQ(members, expected);
    EXPECT_EQ(RowCount(AnSKey::Contacts), 1);
}


class AndroidFieldTypeTest : public SchemaTest {};

TEST_F(AndroidFieldTypeTest, theBuiltInTableAnswersBothWaysAndNothingOutsideIt) {
    struct TCase {
        // Each section has its own numbering: 1 means field 3 in section 1 but field 6 in section
        // 3. The entries right behind the end of a section (16, 21), a negative number and section
        // 0 all give 0, meaning no built-in field.
        qint64 Index;
        int Section;
        qint32 Field;
    } cases[] = {{0, 1, 0},   {1, 1, 3},   {3, 1, 4},  {15, 1, 40}, {16, 1, 0}, {20, 2, 63}, {21, 2, 0},
                 {1, 3, 6},   {3, 3, 44},  {4, 3, 0},  {7, 4, 17},  {1, 5, 0},  {-1, 1, 0},  {1, 0, 0}};
    for (const TCase& k : cases) EXPECT_EQ(BuiltinFieldOfType(k.Index, k.Section), k.Field) << k.Index << "/" << k.Section;
    TContactFieldList fields(*DB, false);
    struct TBack {
        qint32 Field;
        qint32 Index;
    } back[] = {{4, 3}, {63, 20}, {17, 7}, {44, 3}, {1, 0}, {99, 0}};
    for (const TBack& k : back) {
        const TContactField* f = fields.FindField(k.Field);
        ASSERT_TRUE(f) << k.Field;
        EXPECT_EQ(BuiltinFieldIndex(*f), k.Index) << k.Field;
    }
    qint64 key = 0;
    EXPECT_TRUE(AnSFieldTypeKey(1, 3, key));
    // The section fills the upper half of the key and the identifier the lower 32 bits: section 1
    // with identifier 3 gives 4294967296 + 3. The largest identifier that fits is 4294967295,
    // checked next.
    EXPECT_EQ(key, (qint64(1) << 32) | 3);
    EXPECT_TRUE(AnSFieldTypeKey(4, 0xFFFFFFFFll, key));
    // An identifier that spills into the section's bits has no key.
    EXPECT_FALSE(AnSFieldTypeKey(1, qint64(1) << 32, key));
    EXPECT_FALSE(AnSFieldTypeKey(1, -1, key));
}

TEST_F(AndroidFieldTypeTest, fieldTypesMatchByTheTableOrByKindAndNameAndCopyTheirKind) {
    TContactFieldList fields(*DB, false);
    TSyncInfoList rows(*DB, stAndroid);
    TTestAndroidServerExt server;
    const auto phoneType = [&](qint64 ID, int Section, const QString& Name) {
        TAnSVexaContFieldType* t = TAnSVexaContFieldType::Create(&server);
        t->SetID(ID);
        t->SetSection(quint8(Section));
        t->SetName(Name);
        return t;
    };
    // AddField returns an index, so the field itself is fetched with Get. Two fields share the
    // name "Blog" but differ in kind, which is what the comparison has to notice.
    TContactField* blog = fields.Get(fields.AddField(QStringLiteral("Blog"), ftInternet));
    TContactField* pager = fields.Get(fields.AddField(QStringLiteral("Blog"), ftPhone));
    TContactField* box = fields.Get(fields.AddField(QStringLiteral("Tick"), ftCheckBox));
    // Type 3 of section 1 stands for field 4 by the table, so the name on the phone is of no
    // importance. Field 24 is another field and must not match it.
    EXPECT_TRUE(SameFieldType(*fields.FindField(4), *phoneType(3, 1, QStringLiteral("Any")), rows));
    EXPECT_FALSE(SameFieldType(*fields.FindField(24), *phoneType(3, 1, QStringLiteral("Any")), rows));
    EXPECT_TRUE(SameFieldType(*blog, *phoneType(5000, 2, QStringLiteral("Blog")), rows));
    // The wrong section, another name, a type that stands for a built-in field.
    EXPECT_FALSE(SameFieldType(*pager, *phoneType(5000, 2, QStringLiteral("Blog")), rows));
    EXPECT_FALSE(SameFieldType(*blog, *phoneType(5000, 2, QStringLiteral("blog")), rows));
    // In section 2 the number 2 is a built-in entry, so a custom field of the same name must not
    // be taken for it.
    EXPECT_FALSE(SameFieldType(*blog, *phoneType(2, 2, QStringLiteral("Blog")), rows));
    EXPECT_EQ(FieldSection(*box), 4);
    EXPECT_EQ(FieldSection(*pager), 1);

    TContactField* custom = fields.Get(fields.AddField(QStringLiteral("Web"), ftText));
    CopyFieldTypeFromPhone(*phoneType(6000, 2, QStringLiteral("Homepage")), *custom);
    // The field was made for text. The section on the phone decides the kind, so it becomes an
    // internet field along with its new name.
    EXPECT_EQ(custom->GetFieldType(), ftInternet);
    EXPECT_EQ(custom->GetName(), QStringLiteral("Homepage"));
    TAnSVexaContFieldType* date = phoneType(6001, 4, QStringLiteral("Met"));
    date->SetIsDate(true);
    CopyFieldTypeFromPhone(*date, *custom);
    // Section 4 holds several kinds of field. The date mark picks ftDate among them.
    EXPECT_EQ(custom->GetFieldType(), ftDate);
    TAnSVexaContFieldType* out = phoneType(6002, 4, QStringLiteral("Met"));
    CopyFieldTypeToPhone(*custom, *out);
    EXPECT_FALSE(out->Updated()); // the same name: nothing to send
    custom->SetName(QStringLiteral("First met"));
    CopyFieldTypeToPhone(*custom, *out);
    EXPECT_TRUE(out->Updated());
    EXPECT_TRUE(out->IsDate());
}

TEST_F(AndroidFieldTypeTest, datesGoToThePhoneWithoutTheYear1900) {
    // The year 1900 stands for an unknown year, so it is replaced by dashes. Any text that is no
    // date gives an empty one.
    EXPECT_EQ(AnSPhoneDateText(DateToStr(TDateTime::Encode(1900, 5, 17))), QStringLiteral("--05-17"));
    EXPECT_EQ(AnSPhoneDateText(DateToStr(TDateTime::Encode(1984, 2, 29))), QStringLiteral("1984-02-29"));
    EXPECT_EQ(AnSPhoneDateText(QStringLiteral("no date")), QString());
}


TEST_F(AndroidOwnContactTest, clearingAPairedFieldTravelsBothWaysAndAFieldThePhoneNeverGotIsKept) {
    qint32 shoe = 0, locker = 0;
    {
        TContactFieldList fields(*DB, false);
        shoe = fields.Get(fields.AddField(QStringLiteral("Shoe size"), ftText))->idField();
        locker = fields.Get(fields.AddField(QStringLiteral("Locker"), ftText))->idField();
        fields.Store(false);
    }
    // Dan has a value in both custom fields. The two differ in one respect: the phone knows
    // "Locker", and it refuses "Shoe size".
    const qint64 dan = AddOwnContact({{1, QStringLiteral("Dan")}, {shoe, QStringLiteral("44")}, {locker, QStringLiteral("L7")}});
    const qint64 eve = AddOwnContact({{1, QStringLiteral("Eve")}});
    {
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::Contacts);
        rows.Add(901, eve, 0, QString(), QString());
        rows.Store(true, false, TDateTime::Encode(2020, 6, 1));
        // Store gives all rows one stamp, so the two pairings are written by two lists. The second
        // loads after the first has stored and adds its row to the one already there.
        TSyncInfoList later(*DB, stAndroid);
        later.Load(7, AnSKey::Contacts);
        later.Add(900, dan, 0, QString(), QString());
        later.Store(true, false, TDateTime::Now());
    }
    // The phone refuses the new "Shoe size" type; "Locker" it has already.
    Script.TypeInsertCode = 3;
    const QString lockerEntry =
        QStringLiteral("<additionalFields><additionalField><type>5000</type><value>B2</value></additionalField></additionalFields>");
    Script.OwnContacts =
        QStringLiteral("<types><type><id>5000</id><name>Locker</name><section>4</section></type></types><contacts>") +
        OwnContact(900, QStringLiteral("<firstName>Dan</firstName>"), QStringLiteral("2035-01-01T10:00:00Z")) +
        OwnContact(901, QStringLiteral("<firstName>Eve</firstName>") + lockerEntry) + QStringLiteral("</contacts>");
    Script.OwnContactCount = 2;
    RunOwn();
    // Dan from the phone: the paired field cleared, the other one kept.
    EXPECT_EQ(Field(dan, locker), QString());
    // The phone never had this field, so its absence there is no clearing and the 44 has to stay.
    EXPECT_EQ(Field(dan, shoe), QStringLiteral("44"));
    // Eve to the phone: her empty locker deletes the phone's entry.
    const QMap<QString, QString> sent = SentContact(QStringLiteral("Eve"));
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_FALSE(sent.value(QStringLiteral("type")).contains(QStringLiteral("5000")));
    // "Locker" found its field by kind and name and is paired. The refused type gets no row.
    EXPECT_EQ(RowCount(AnSKey::ContactFieldTypes), 1);
}


TEST_F(AndroidOwnContactTest, aDisconnectDuringTheContactBatchStoresNothingOfTheKindButTheFieldTypeRows) {
    {
        TContactFieldList fields(*DB, false);
        fields.AddField(QStringLiteral("Locker"), ftText);
        fields.Store(false);
    }
    AddOwnContact({{1, QStringLiteral("Ann")}});
    Script.DropOnOwnContactBatch = true;
    Script.OwnContacts = QStringLiteral("<contacts>") + OwnContact(900, QStringLiteral("<firstName>Zed</firstName>")) +
                         QStringLiteral("</contacts>");
    Script.OwnContactCount = 1;
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
    ASSERT_TRUE(Phone->Connect(Port));
    Phone->Send(P::Info(UUID, 7, QStringLiteral("<newContactsType/>")).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
    // Two batches of the own address book: the field types, which were answered, and the contacts,
    // which were not.
    ASSERT_TRUE(WaitSent(22, -1, 2));
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    // Neither side's contact is paired, and Zed has not been stored either. The next run can begin
    // the contacts from the start.
    EXPECT_EQ(RowCount(AnSKey::Contacts), 0);
    EXPECT_EQ(ContactNames(), QStringList{QStringLiteral("Ann")});
    // The field type went through before: its row stands.
    EXPECT_EQ(RowCount(AnSKey::ContactFieldTypes), 1);
}


TEST_F(AndroidEventRunTest, aPairChangedOnBothSidesIsAskedAndTheAnswerCopiesOneWay) {
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        NextCase();
        auto list = Events();
        TTask* t = AddEvent(*list, QStringLiteral("Ours"), TDateTime::Encode(2026, 7, 1, 9, 0, 0), TDateTime::Encode(2026, 7, 1, 10, 0, 0));
        t->Reminders().AddNew()->SetTime(TDateTime::Encode(2026, 7, 1, 8, 0, 0));
        t->Reminders().AddNew()->SetTime(TDateTime::Encode(2026, 7, 1, 8, 30, 0));
        list->Store(false, false);
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::Events);
        rows.Add(600, t->idItem(), 0, QString(), QString());
        // Paired at the start of 2026. The event here is stored now and the phone's change is
        // dated 2030, so both sides count as changed and the user has to be asked.
        rows.Store(true, false, TDateTime::Encode(2026, 1, 1));
        QString reminders;
        for (int i = 0; i < 4; ++i) reminders += QStringLiteral("<reminderTime>2026-07-01 0%1:00:00</reminderTime>").arg(i);
        Script.Events = PhoneEvent(600, QStringLiteral("Theirs"), QStringLiteral("2026-07-01 09:00:00"),
                                   QStringLiteral("2026-07-01 10:00:00"), reminders, QStringLiteral("2030-01-01T10:00:00Z"));
        Script.EventCount = 1;
        QString shownTitle;
        auto shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm* Form) {
            ASSERT_EQ(Form->FItems->size(), 1u);
            shownTitle = (*Form->FItems)[0].Title2;
            (*Form->FItems)[0].Direction = answer;
            Form->accept();
        });
        // Names the calendar outright, so that the pairing made above is kept. A profile whose
        // calendar cannot be found takes the default one and replaces its rows.
        RunEvents({{QStringLiteral("idCalendar"), QString::number(DefaultCalendar())}});
        EXPECT_TRUE(*shown);
        EXPECT_TRUE(shownTitle.contains(QStringLiteral("Theirs"))) << shownTitle.toStdString();
        auto stored = StoredEvents();
        ASSERT_EQ(stored->Count(), 1);
        EXPECT_EQ(stored->Get(0)->Title(), answer == 1 ? QStringLiteral("Theirs") : QStringLiteral("Ours"));
        if (answer == 0) {
            // The phone keeps as many reminders as the event has, with its times.
            const auto sent = BatchElements(Script.CalendarBatches, QStringLiteral("vexaEvent"));
            ASSERT_EQ(sent.size(), 1);
            // The phone had four reminders and the event has two. After the answer for the
            // database exactly the two are sent, with no leftover of the phone's own.
            EXPECT_EQ(sent[0].value(QStringLiteral("reminderTime")), QStringLiteral("2026-07-01 08:00:00|2026-07-01 08:30:00"));
        } else {
            EXPECT_EQ(stored->Get(0)->Reminders().Count(), 4);
        }
    }
}


TEST_F(AndroidOwnContactTest, anAddressBlockGoesAsOneTypeNamingItselfAndAFurtherFieldAsItsOwn) {
    qint32 head = 0, gate = 0;
    {
        TContactFieldList fields(*DB, false);
        head = fields.Get(fields.AddAddress(QStringLiteral("Cottage"), 0))->idField();
        // Made with the address head as its parent, as a field added to the block later.
        gate = fields.Get(fields.AddAddressField(QStringLiteral("Gate code"), head, 0))->idField();
        fields.Store(false);
    }
    // States what the test depends on. The four fields numbered directly behind the head travel as
    // part of the address; a field within that span would not be sent on its own, and the test
    // would prove nothing.
    ASSERT_FALSE(gate - head >= 1 && gate - head <= 4); // beyond the four that travel with the head
    RunOwn();
    QMap<QString, QMap<QString, QString>> types;
    // The contacts' own field entries also contain elements called type. They have no name leaf,
    // so asking for one leaves the definitions of field types.
    for (const auto& t : BatchElements(Script.ContactBatches, QStringLiteral("type")))
        if (t.contains(QStringLiteral("name"))) types.insert(t.value(QStringLiteral("name")), t);
    ASSERT_EQ(types.size(), 2) << types.keys().join(u',').toStdString();
    const QMap<QString, QString> cottage = types.value(QStringLiteral("Cottage"));
    EXPECT_EQ(cottage.value(QStringLiteral("section")), QStringLiteral("3"));
    // An address names itself as its parent. The further field names the address, and by that the
    // phone knows where it belongs.
    EXPECT_EQ(cottage.value(QStringLiteral("parentId")), cottage.value(QStringLiteral("id")));
    const QMap<QString, QString> code = types.value(QStringLiteral("Gate code"));
    EXPECT_TRUE(types.contains(QStringLiteral("Gate code"))) << types.keys().join(u'/').toStdString();
    EXPECT_EQ(code.value(QStringLiteral("section")), QStringLiteral("3"));
    EXPECT_EQ(code.value(QStringLiteral("parentId")), cottage.value(QStringLiteral("id")));
    EXPECT_EQ(RowCount(AnSKey::ContactFieldTypes), 2);
}

TEST_F(AndroidOwnContactTest, aGroupMovedOnThePhoneFollowsAPairedParentAndOtherwiseGoesToTheTop) {
    qint64 top = 0, child = 0;
    {
        TContactList groups(*DB, true);
        TContact* a = groups.AddNew();
        a->SetFieldByID(80, QStringLiteral("Top"));
        TContact* b = groups.AddNew();
        b->SetFieldByID(80, QStringLiteral("Child"));
        groups.Store(false);
        top = a->idItem();
        child = b->idItem();
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::ContactGroups);
        rows.Add(71, top, 0, QString(), QString());
        rows.Add(72, child, 0, QString(), QString());
        rows.Store(true, false, TDateTime::Now());
    }
    const auto run = [&](const QString& Parent) {
        Script.OwnContacts = QStringLiteral("<groups><group><id>71</id><name>Top</name><lastChanged>2020-01-01T10:00:00Z</lastChanged></group>"
                                            "<group><id>72</id><name>Child</name><parentId>%1</parentId>"
                                            "<lastChanged>2035-01-01T10:00:00Z</lastChanged></group></groups>")
                                 .arg(Parent);
        RunOwn();
        TContactList groups(*DB, true);
        groups.LoadAccount(1);
        TVexaItem* g = groups.FindItem(child);
        // Minus one for a group that has vanished, so it cannot be confused with 0, the top level.
        return g ? g->idParent() : qint64(-1);
    };
    // The phone gives its own number 71, which the pairing translates into the identifier of the
    // group here.
    EXPECT_EQ(run(QStringLiteral("71")), top);
    Phone->Close();
    ASSERT_TRUE(Phone->WaitForDisconnect());
    FreeSyncThreads();
    Phone = std::make_unique<AndroidPhonePeer>();
    Port = vexatest::FreeListenPort();
    // Stamped again by the first run: the phone's change must be later still.
    Script.ContactBatches.clear();
    // 999 is paired with nothing. A parent that cannot be found puts the group at the top and does
    // not leave it under the old one.
    EXPECT_EQ(run(QStringLiteral("999")), 0);
}


TEST_F(AndroidOwnContactTest, withContactFieldsReadOnlyThePhonesTypesChangeNoDefinitionButOursStillGo) {
    {
        TContactFieldList fields(*DB, false);
        fields.AddField(QStringLiteral("Locker"), ftText);
        fields.Store(false);
    }
    TWriteTransaction tr(*DB);
    DB->ExecWriteSQL(1, QStringLiteral("update Users set EditContField=0"), true);
    tr.Commit();
    // The rights are remembered by the database object. Without this it would go on with those
    // read before the update.
    DB->ResetRights();
    const qsizetype before = TContactFieldList(*DB, false).Count();
    Script.OwnContacts = QStringLiteral("<types><type><id>7000</id><name>Pager</name><section>1</section></type>"
                                        "<type><id>3</id><name>Renamed home</name><section>1</section></type></types>");
    // The phone offers one unknown type and a new name for a built-in one. Without the right
    // neither may change a definition, so the number of fields and the name of field 4 stay.
    RunOwn();
    TContactFieldList fields(*DB, false);
    EXPECT_EQ(fields.Count(), before);
    EXPECT_LT(fields.IndexOfFieldByName(QStringLiteral("Pager")), 0);
    EXPECT_NE(fields.FindField(4)->GetName(), QStringLiteral("Renamed home"));
    int sent = 0;
    for (const auto& t : BatchElements(Script.ContactBatches, QStringLiteral("type")))
        sent += t.value(QStringLiteral("name")) == u"Locker" ? 1 : 0;
    EXPECT_EQ(sent, 1);
}

// A paired field type changed or deleted here whose change the phone
// refuses, and one edited in the program while the phone holds the batch:
// the pairing keeps its stored state (a deleted field does not come back
// from the phone), and the next run sends the change, the deletion or the
// later edit.
TEST_F(AndroidOwnContactTest, aFieldTypeChangeRefusedOrEditedDuringTheBatchIsSentNextRun) {
    enum TCase { Refused, Deleted, EditedMeanwhile };
    // The first call of again can use the phone and port from SetUp. Later calls have to restart,
    // and the flag remembers that across the cases.
    bool ran = false;
    for (const TCase c : {Refused, Deleted, EditedMeanwhile}) {
        SCOPED_TRACE(int(c));
        const qint64 phoneID = 6100 + c;
        const QString name = QStringLiteral("Locker %1").arg(c), renamed = name + QStringLiteral(" here"),
                      later = name + QStringLiteral(" later");
        qint32 field = 0;
        qint64 key = 0;
        // Field types are paired under the combined key of section and identifier, so the rows are
        // searched by this key and not by phoneID.
        ASSERT_TRUE(AnSFieldTypeKey(4, phoneID, key));
        {
            TContactFieldList fields(*DB, false);
            field = fields.Get(fields.AddField(name, ftText))->idField();
            fields.Store(false);
            TSyncInfoList rows(*DB, stAndroid);
            rows.Load(7, AnSKey::ContactFieldTypes);
            rows.Add(key, field, 0, QString(), QString());
            rows.Store(true, false, TDateTime::Encode(2020, 1, 1));
            // The pairing is stored first, with a stamp from 2020. The rename or the deletion
            // follows, so it is later than the pairing and has to be sent.
            if (c == Deleted) fields.DeleteField(field, true, false);
            else fields.FindField(field)->SetName(renamed);
            fields.Store(false);
        }
        const auto stamp = [&] {
            TSyncInfoList rows(*DB, stAndroid);
            rows.Load(7, AnSKey::ContactFieldTypes);
            const qsizetype at = rows.IndexOfSyncInfo(key, false);
            // Minus one when there is no row, which no real stamp can be. The cases compare with
            // it to see that a pairing was removed.
            return at < 0 ? -1.0 : rows[at]->LastChanged.Value();
        };
        const double aged = stamp();
        ASSERT_GT(aged, 0.0);
        const QString operation = c == Deleted ? QStringLiteral("2") : QStringLiteral("1");
        const auto sent = [&](const QString& Name) {
            int n = 0;
            for (const auto& t : BatchElements(Script.ContactBatches, QStringLiteral("type")))
                n += t.value(QStringLiteral("id")) == QString::number(phoneID) &&
                     t.value(QStringLiteral("operation")) == operation && (Name.isEmpty() || t.value(QStringLiteral("name")) == Name);
            return n;
        };
        const auto names = [&] {
            TContactFieldList fields(*DB, false);
            QStringList out;
            for (qsizetype i = 0; i < fields.EnabledCount(); ++i) out << fields.Get(i)->GetName();
            return out;
        };
        const auto again = [&] {
            // exchange returns the old value and sets the new one, so the block is skipped on the
            // very first call and entered on each one after it.
            if (std::exchange(ran, true)) {
                Phone->Close();
                EXPECT_TRUE(Phone->WaitForDisconnect());
                FreeSyncThreads();
                Phone = std::make_unique<AndroidPhonePeer>();
                Port = vexatest::FreeListenPort();
            }
            Script.ContactBatches.clear();
            RunOwn();
        };
        const auto phoneType = [&](const QString& Name) {
            Script.OwnContacts = QStringLiteral("<types><type><id>%1</id><name>%2</name><section>4</section></type></types>")
                                     .arg(phoneID)
                                     .arg(Name);
        };
        // The phone still lists the old name. If the run dropped or advanced the pairing after a
        // refusal, this name would come back into the database, which the checks below would
        // catch.
        phoneType(name);
        Script.TypeChangeCode = c == Refused ? 5 : 0;
        Script.TypeDeleteCode = c == Deleted ? 5 : 0;
        const QString file = DB->DatabaseName();
        if (c == EditedMeanwhile)
            Script.OnTypeBatch = [&] {
                // A second connection to the same file plays the program: the edit is committed
                // from outside while the run waits for the statuses of its batch.
                TDB other;
                other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
                other.Open(file);
                TContactFieldList fields(other, false);
                fields.FindField(field)->SetName(later);
                fields.Store(false);
            };
        again();
        // The function refers to locals of this round. Taking it off here makes sure that it
        // cannot be called after they are gone.
        Script.OnTypeBatch = {};
        // (A refused record is offered again with the contacts' batch.)
        const int first = sent(c == Deleted ? QString() : renamed);
        EXPECT_GE(first, 1);
        if (c == EditedMeanwhile) {
            // The edit stays; the pairing takes no stamp hiding it.
            EXPECT_TRUE(names().contains(later));
            EXPECT_LT(stamp(), TContactFieldList(*DB, false).FindField(field)->LastChanged().Value());
        } else {
            // Compared for exact equality, since the row must not have been rewritten at all.
            EXPECT_EQ(stamp(), aged);
            EXPECT_FALSE(names().contains(name));
        }
        Script.TypeChangeCode = Script.TypeDeleteCode = 0;
        again();
        // The batches were cleared by again, so this counts the second run alone: the deletion by
        // its identifier, the refused rename under the same name, the edited field under its later
        // name.
        EXPECT_GE(sent(c == Deleted ? QString() : c == Refused ? renamed : later), 1);
        EXPECT_FALSE(names().contains(name));
        if (c == Deleted) EXPECT_EQ(stamp(), -1.0);
        else EXPECT_GT(stamp(), aged);
        Script.OwnContacts.clear();
    }
}

// A run ended once the field types are stored here (1) or once their batch
// went (2): after the next run the phone's new type is defined here once and
// ours went to the phone once, each paired once.
TEST_F(AndroidOwnContactTest, aRunEndedAtAFieldTypeStorePointLeavesNoTypeTwice) {
    QString types;
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        const QString ours = QStringLiteral("Ours %1").arg(point), theirs = QStringLiteral("Theirs %1").arg(point);
        {
            TContactFieldList fields(*DB, false);
            fields.AddField(ours, ftText);
            fields.Store(false);
        }
        const QString theirType =
            QStringLiteral("<type><id>%1</id><name>%2</name><section>4</section></type>").arg(7000 + point).arg(theirs);
        types += theirType;
        // Called again whenever types grows, because the script holds a copy of the text.
        const auto script = [&] { Script.OwnContacts = QStringLiteral("<types>") + types + QStringLiteral("</types>"); };
        script();
        const qint32 rowsBefore = RowCount(AnSKey::ContactFieldTypes);
        // Several passes of one run reach store points. Naming the pass makes the hook fire in
        // that of the field types and leaves the others alone.
        Reconcile::SetStorePointPassForTesting(QStringLiteral("Sync ContFields"));
        std::atomic<bool> raised = false;
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            if (Point == point && !raised.exchange(true)) throw EVexaError(QStringLiteral("Ended at store point"));
        });
        Phone->Close();
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
        StartRun(id);
        Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
        ASSERT_TRUE(Phone->Connect(Port));
        Phone->Send(P::Info(UUID, 7, QStringLiteral("<newContactsType/>"))
                        .replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
        ASSERT_TRUE(SpinUntil([&] { return !ErrorOf(id).isEmpty(); }, 20000));
        Reconcile::SetStorePointHookForTesting({});
        Reconcile::SetStorePointPassForTesting(QString());
        // The phone keeps the types it was sent.
        const auto keep = [&] {
            for (const auto& t : BatchElements(Script.ContactBatches, QStringLiteral("type")))
                if (t.value(QStringLiteral("operation")) == u"0" && !types.contains(t.value(QStringLiteral("name"))))
                    types += QStringLiteral("<type><id>%1</id><name>%2</name><section>%3</section></type>")
                                 .arg(t.value(QStringLiteral("id")), t.value(QStringLiteral("name")), t.value(QStringLiteral("section")));
            script();
        };
        keep();
        const auto inserts = [&] {
            int n = 0;
            for (const auto& t : BatchElements(Script.ContactBatches, QStringLiteral("type")))
                n += t.value(QStringLiteral("operation")) == u"0" && t.value(QStringLiteral("name")) == ours;
            return n;
        };
        const int first = inserts();
        Phone->Close();
        ASSERT_TRUE(Phone->WaitForDisconnect());
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        RunOwn();
        keep();
        // At point 1 the batch had not been sent yet, so no insert has gone. At point 2 it had,
        // and the insert is there.
        EXPECT_EQ(first, point == 1 ? 0 : 1);
        // The batches of both runs are still in the script, so this is the total: exactly one
        // insert, whichever of the two runs sent it.
        EXPECT_EQ(inserts(), 1);
        TContactFieldList fields(*DB, false);
        int defined = 0;
        for (qsizetype i = 0; i < fields.Count(); ++i) defined += fields.Get(i)->GetName() == theirs;
        EXPECT_EQ(defined, 1);
        // One pairing for our type and one for the phone's type, added to those of the round
        // before.
        EXPECT_EQ(RowCount(AnSKey::ContactFieldTypes), rowsBefore + 2);
        Script.ContactBatches.clear();
    }
}

// A paired group renamed or deleted here whose change the phone refuses:
// the pairing keeps its stored state (a deleted group does not come back
// from the phone), and the next run sends the change or the deletion again.
TEST_F(AndroidOwnContactTest, aGroupChangeOrDeletionThePhoneRefusedIsSentNextRun) {
    enum TCase { Renamed, Deleted };
    bool ran = false;
    for (const TCase c : {Renamed, Deleted}) {
        SCOPED_TRACE(int(c));
        // 7100 for the rename and 7101 for the deletion, so the operations of the two cases cannot
        // be mixed up.
        const qint64 phoneID = 7100 + c;
        const QString name = QStringLiteral("Crew %1").arg(c), renamed = name + QStringLiteral(" here");
        qint64 group = 0;
        {
            TContactList groups(*DB, true);
            TContact* g = groups.AddNew();
            g->SetFieldByID(80, name);
            groups.Store(false);
            group = g->idItem();
            TSyncInfoList rows(*DB, stAndroid);
            rows.Load(7, AnSKey::ContactGroups);
            rows.Add(phoneID, group, 0, QString(), QString());
            rows.Store(true, false, TDateTime::Encode(2020, 1, 1));
            if (c == Deleted) {
                // The group goes after its pairing was stored. The row then stands without a
                // group, which the run reads as a deletion to pass on.
                groups.DeleteItem(g, true, false);
            } else {
                g->SetFieldByID(80, renamed);
                groups.Store(false);
            }
        }
        const auto stamp = [&] {
            TSyncInfoList rows(*DB, stAndroid);
            rows.Load(7, AnSKey::ContactGroups);
            const qsizetype at = rows.IndexOfSyncInfo(phoneID, false);
            return at < 0 ? -1.0 : rows[at]->LastChanged.Value();
        };
        const double aged = stamp();
        ASSERT_GT(aged, 0.0);
        const QString operation = c == Deleted ? QStringLiteral("2") : QStringLiteral("1");
        const auto sent = [&] {
            int n = 0;
            for (const auto& g : BatchElements(Script.ContactBatches, QStringLiteral("group")))
                n += g.value(QStringLiteral("id")) == QString::number(phoneID) &&
                     g.value(QStringLiteral("operation")) == operation &&
                     (c == Deleted || g.value(QStringLiteral("name")) == renamed);
            return n;
        };
        const auto names = [&] {
            TContactList groups(*DB, true);
            groups.LoadAccount(1);
            QStringList out;
            for (qsizetype i = 0; i < groups.Count(); ++i) out << groups.Get(i)->GetFieldByID(80);
            return out;
        };
        const auto again = [&] {
            if (std::exchange(ran, true)) {
                Phone->Close();
                EXPECT_TRUE(Phone->WaitForDisconnect());
                FreeSyncThreads();
                Phone = std::make_unique<AndroidPhonePeer>();
                Port = vexatest::FreeListenPort();
            }
            Script.ContactBatches.clear();
            RunOwn();
        };
        Script.OwnContacts = QStringLiteral("<groups><group><id>%1</id><name>%2</name>"
                                            "<lastChanged>2019-01-01T10:00:00Z</lastChanged></group></groups>")
                                 .arg(phoneID)
                                 .arg(name);
        Script.GroupChangeCode = Script.GroupDeleteCode = 5;
        // First run, with refusals. The unchanged stamp checked below is what makes the second run
        // send the same operation again.
        again();
        EXPECT_GE(sent(), 1);
        EXPECT_EQ(stamp(), aged);
        EXPECT_FALSE(names().contains(name));
        Script.GroupChangeCode = Script.GroupDeleteCode = 0;
        again();
        EXPECT_GE(sent(), 1);
        EXPECT_FALSE(names().contains(name));
        if (c == Deleted) EXPECT_EQ(stamp(), -1.0);
        else EXPECT_GT(stamp(), aged);
        Script.OwnContacts.clear();
        // The renamed group outlives its case, unlike the deleted one. It is removed together with
        // its pairing, since it would otherwise be reconciled again in the next case and disturb
        // it.
        if (c == Renamed) {
            TContactList groups(*DB, true);
            groups.LoadAccount(1);
            if (TVexaItem* g = groups.FindItem(group)) groups.DeleteItem(g, true, false);
            TSyncInfoList rows(*DB, stAndroid);
            rows.Load(7, AnSKey::ContactGroups);
            // From the end to the start, as each deletion shortens the list.
            for (qsizetype i = rows.Count() - 1; i >= 0; --i) rows.Delete(i, false);
            rows.Store(true, false);
        }
    }
}

// A run ended once the groups are stored here (1) or once their batch went
// (2): after the next run the phone's new group is here once and ours went
// to the phone once, each paired once.
TEST_F(AndroidOwnContactTest, aRunEndedAtAGroupStorePointLeavesNoGroupTwice) {
    QString phoneGroups;
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        const QString ours = QStringLiteral("Our crew %1").arg(point), theirs = QStringLiteral("Their crew %1").arg(point);
        {
            TContactList groups(*DB, true);
            groups.AddNew()->SetFieldByID(80, ours);
            groups.Store(false);
        }
        // The phone's groups add up over both rounds, so in the second round the first round's
        // groups are still listed and must be found unchanged.
        phoneGroups += QStringLiteral("<group><id>%1</id><name>%2</name><lastChanged>2020-01-01T10:00:00Z</lastChanged></group>")
                           .arg(7200 + point)
                           .arg(theirs);
        const auto script = [&] { Script.OwnContacts = QStringLiteral("<groups>") + phoneGroups + QStringLiteral("</groups>"); };
        script();
        const qint32 rowsBefore = RowCount(AnSKey::ContactGroups);
        Reconcile::SetStorePointPassForTesting(QStringLiteral("Sync Groups"));
        std::atomic<bool> raised = false;
        Reconcile::SetStorePointHookForTesting([&](int Point) {
            if (Point == point && !raised.exchange(true)) throw EVexaError(QStringLiteral("Ended at store point"));
        });
        Phone->Close();
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
        StartRun(id);
        Phone->SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
        ASSERT_TRUE(Phone->Connect(Port));
        Phone->Send(P::Info(UUID, 7, QStringLiteral("<newContactsType/>"))
                        .replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
        ASSERT_TRUE(SpinUntil([&] { return !ErrorOf(id).isEmpty(); }, 20000));
        // The error alone could have another cause. The flag proves that the run was ended by the
        // hook, in the pass for groups.
        EXPECT_TRUE(raised.load());
        Reconcile::SetStorePointHookForTesting({});
        Reconcile::SetStorePointPassForTesting(QString());
        // The phone keeps the groups it was sent.
        const auto keep = [&] {
            for (const auto& g : BatchElements(Script.ContactBatches, QStringLiteral("group")))
                if (g.value(QStringLiteral("operation")) == u"0" && !phoneGroups.contains(g.value(QStringLiteral("name"))))
                    phoneGroups += QStringLiteral("<group><id>%1</id><name>%2</name><lastChanged>2020-01-01T10:00:00Z</lastChanged></group>")
                                       .arg(g.value(QStringLiteral("id")), g.value(QStringLiteral("name")));
            script();
        };
        keep();
        const auto inserts = [&] {
            int n = 0;
            for (const auto& g : BatchElements(Script.ContactBatches, QStringLiteral("group")))
                n += g.value(QStringLiteral("operation")) == u"0" && g.value(QStringLiteral("name")) == ours;
            return n;
        };
        const int first = inserts();
        Phone->Close();
        ASSERT_TRUE(Phone->WaitForDisconnect());
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        RunOwn();
        keep();
        // None before the batch, one after it. Together with the total of one below, the second
        // run has to send the group in the first round and must not repeat it in the second.
        EXPECT_EQ(first, point == 1 ? 0 : 1);
        EXPECT_EQ(inserts(), 1);
        TContactList groups(*DB, true);
        groups.LoadAccount(1);
        int here = 0, oursHere = 0;
        for (qsizetype i = 0; i < groups.Count(); ++i) {
            here += groups.Get(i)->GetFieldByID(80) == theirs;
            oursHere += groups.Get(i)->GetFieldByID(80) == ours;
        }
        EXPECT_EQ(here, 1);
        // Our own group is counted here too: it must not come back from the phone as a second
        // group of the same name.
        EXPECT_EQ(oursHere, 1);
        EXPECT_EQ(RowCount(AnSKey::ContactGroups), rowsBefore + 2);
        Script.ContactBatches.clear();
    }
}


// -- Attachments in a run ---------------------------------------------------------

// An event's attachments follow it both ways: ours goes to the phone once,
// named by our event; the phone's comes with its data; a second run moves
// nothing. A refused upload is not named by the event and goes next run.
TEST_F(AndroidEventRunTest, anEventsAttachmentsTravelWithItAndARefusedUploadGoesNextRun) {
    // The same course twice, once with a phone that stores the upload and once with one that
    // refuses it with 5. The differences in the checks all follow from this value.
    for (const int refused : {0, 5}) {
        SCOPED_TRACE(refused);
        auto list = Events();
        const TDateTime day = TDateTime::Encode(2026, 3, 2);
        TTask* ours = AddEvent(*list, QStringLiteral("Ours"), day + 9.0 / 24, day + 10.0 / 24);
        list->Store(false, false);
        {
            TAttachmentList attachments(*DB, ours->idItem());
            TAttachment* a = attachments.AddNew();
            a->SetFileName(QStringLiteral("mine.txt"));
            TMemoryStream data(QByteArray("MINE"));
            a->LoadDataFromStream(data);
            a->Store(false);
        }
        // The event names its attachment by the identifier 900. The attachment itself is listed
        // separately, so both have to be in the script.
        Script.Events = PhoneEvent(101, QStringLiteral("Theirs"), QStringLiteral("2026-03-03 09:00:00"),
                                   QStringLiteral("2026-03-03 10:00:00"), QStringLiteral("<attachmentIDs>900</attachmentIDs>"));
        Script.EventCount = 1;
        Script.Attachments = QStringLiteral("<attachment><id>900</id><filename>theirs.txt</filename><data>%1</data></attachment>")
                                 .arg(QString::fromLatin1(QByteArray("THEIRS").toBase64()));
        Script.AttachmentCode = refused;
        RunEvents({{QStringLiteral("SyncAttachm"), QStringLiteral("1")}});
        const auto uploads = [&] {
            QStringList ids;
            // The identifiers under which our file was uploaded. The filename keeps other
            // attachments of the same batches out of the count.
            for (const auto& a : BatchElements(Script.AttachmentBatches, QStringLiteral("attachment")))
                if (a.value(QStringLiteral("operation")) == u"0" && a.value(QStringLiteral("filename")) == u"mine.txt")
                    ids << a.value(QStringLiteral("id"));
            return ids;
        };
        ASSERT_GE(uploads().size(), 1);
        const QString named = SentEvent(QStringLiteral("Ours")).value(QStringLiteral("attachmentIDs"));
        // The event is sent after the upload was answered, so it can name the identifier the phone
        // stored, or none when the phone refused.
        if (refused) EXPECT_EQ(named, QString());
        else EXPECT_EQ(named, uploads().front());
        auto stored = StoredEvents();
        TTask* theirs = Titled(*stored, QStringLiteral("Theirs"));
        ASSERT_TRUE(theirs);
        TAttachmentList came(*DB, theirs->idItem());
        came.Load(true);
        ASSERT_EQ(came.Count(), 1);
        EXPECT_EQ(came.Get(0)->FileName(), QStringLiteral("theirs.txt"));
        EXPECT_EQ(came.Get(0)->GetDataStream().Data(), QByteArray("THEIRS"));
        // The phone's attachment is paired in both cases. Ours gets its row only when it was
        // stored.
        EXPECT_EQ(RowCount(AnSKey::AttachmentBase + int(itTask)), refused ? 1 : 2);

        // The next run: the phone holds what it stored; only a refused upload goes again.
        const qint32 sentBefore = qint32(uploads().size());
        QString events;
        for (const auto& e : BatchEvents(Script.CalendarBatches)) {
            if (e.value(QStringLiteral("subject")) != u"Ours") continue;
            // The phone's copy of our event for the next run, under the identifier it was inserted
            // with. It names the attachment just when the upload was accepted.
            events = PhoneEvent(e.value(QStringLiteral("id")).toLongLong(), QStringLiteral("Ours"),
                                QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("2026-03-02 10:00:00"),
                                named.isEmpty() ? QString() : QStringLiteral("<attachmentIDs>%1</attachmentIDs>").arg(named));
        }
        ASSERT_FALSE(events.isEmpty());
        TPhoneScript next;
        next.Events = Script.Events + events;
        next.EventCount = 2;
        next.Attachments = Script.Attachments +
                           (named.isEmpty() ? QString()
                                            : QStringLiteral("<attachment><id>%1</id><filename>mine.txt</filename></attachment>").arg(named));
        // Saved before the script is replaced, as the new script begins with no batches.
        const std::vector<QByteArray> batches = Script.AttachmentBatches;
        Phone->Close();
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        Script = next;
        RunEvents({{QStringLiteral("SyncAttachm"), QStringLiteral("1")}});
        // The earlier batches are put back in front, so that uploads counts both runs and can be
        // compared with the number from before.
        Script.AttachmentBatches.insert(Script.AttachmentBatches.begin(), batches.begin(), batches.end());
        // An accepted upload stays at the old number; a refused one goes once more and is accepted
        // this time, as the new script answers with 0.
        EXPECT_EQ(uploads().size(), sentBefore + (refused ? 1 : 0));
        EXPECT_EQ(RowCount(AnSKey::AttachmentBase + int(itTask)), 2);
        TAttachmentList again(*DB, theirs->idItem());
        again.Load(false);
        EXPECT_EQ(again.Count(), 1);
        NextCase();
        DB->ExecWriteSQL(1, QStringLiteral("delete from Attachments"), false);
    }
}

// An attachment the user edits in the program while the phone's data is on
// its way keeps the edit; left alone, it takes the phone's version.
TEST_F(AndroidEventRunTest, anAttachmentEditedWhileThePhonesDataComesKeepsTheEdit) {
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit);
        auto list = Events();
        const TDateTime day = TDateTime::Encode(2026, 3, 2);
        const qint64 same = AddEvent(*list, QStringLiteral("Same"), day + 11.0 / 24, day + 12.0 / 24)->idItem();
        list->Store(false, false);
        qint64 att = 0;
        {
            TAttachmentList attachments(*DB, same);
            TAttachment* a = attachments.AddNew();
            a->SetFileName(QStringLiteral("n.txt"));
            TMemoryStream data(QByteArray("OLD"));
            a->LoadDataFromStream(data);
            a->Store(false);
            att = a->idAttachment;
        }
        // The phone's event is the newer one: the pair takes it and its attachment.
        Script.Events = PhoneEvent(100, QStringLiteral("Same"), QStringLiteral("2026-03-02 11:00:00"),
                                   QStringLiteral("2026-03-02 12:00:00"), QStringLiteral("<attachmentIDs>900</attachmentIDs>"),
                                   QStringLiteral("2030-01-01T10:00:00Z"));
        Script.EventCount = 1;
        Script.Attachments = QStringLiteral("<attachment><id>900</id><filename>n.txt</filename><data>%1</data></attachment>")
                                 .arg(QString::fromLatin1(QByteArray("PHONE").toBase64()));
        const QString file = DB->DatabaseName();
        if (edit)
            Script.OnAttachmentFetch = [&] {
                // The edit is made over a second connection at the moment the phone is asked for
                // the data. It falls after the run has compared the attachments and before it
                // stores the new contents.
                TDB other;
                other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
                other.Open(file);
                TAttachmentList attachments(other, same);
                attachments.Load(true);
                TAttachment* a = attachments.FindItem(att);
                TMemoryStream data(QByteArray("MINE"));
                a->LoadDataFromStream(data);
                // Change time and mark are set by hand here, so that the stored attachment really
                // counts as edited after the run looked at it.
                a->LastChanged = TDateTime::Now();
                a->Modified = true;
                a->Store(false);
            };
        RunEvents({{QStringLiteral("SyncAttachm"), QStringLiteral("1")}});
        // The hook empties itself when it is called. Were it still set, the edit would not have
        // taken place and the comparison below would say nothing.
        EXPECT_FALSE(Script.OnAttachmentFetch) << "the data was asked for";
        TAttachmentList stored(*DB, same);
        stored.Load(true);
        ASSERT_EQ(stored.Count(), 1);
        EXPECT_EQ(stored.Get(0)->GetDataStream().Data(), edit ? QByteArray("MINE") : QByteArray("PHONE"));
        NextCase();
        DB->ExecWriteSQL(1, QStringLiteral("delete from Attachments"), false);
    }
}

// A run ended at a store point of the attachments' pass to the phone (1, 2)
// or of that from the phone (3, 4): after the next run each event is on both
// sides once with its one attachment, each attachment paired once.
TEST_F(AndroidEventRunTest, aRunEndedAtAnAttachmentStorePointLeavesNoAttachmentTwiceOrLost) {
    for (const int end : {1, 2, 3, 4}) {
        SCOPED_TRACE(end);
        auto list = Events();
        const TDateTime day = TDateTime::Encode(2026, 3, 2);
        const qint64 ours = AddEvent(*list, QStringLiteral("Ours"), day + 9.0 / 24, day + 10.0 / 24)->idItem();
        list->Store(false, false);
        {
            TAttachmentList attachments(*DB, ours);
            TAttachment* a = attachments.AddNew();
            a->SetFileName(QStringLiteral("mine.txt"));
            TMemoryStream data(QByteArray("MINE"));
            a->LoadDataFromStream(data);
            a->Store(false);
        }
        Script.Events = PhoneEvent(101, QStringLiteral("Theirs"), QStringLiteral("2026-03-03 09:00:00"),
                                   QStringLiteral("2026-03-03 10:00:00"), QStringLiteral("<attachmentIDs>900</attachmentIDs>"));
        Script.EventCount = 1;
        Script.Attachments = QStringLiteral("<attachment><id>900</id><filename>theirs.txt</filename><data>%1</data></attachment>")
                                 .arg(QString::fromLatin1(QByteArray("THEIRS").toBase64()));
        Reconcile::SetStorePointPassForTesting(QStringLiteral("Attachments"));
        // Counts the store points passed in both attachment passes together: 1 and 2 belong to the
        // pass to the phone, 3 and 4 to the one from it.
        std::atomic<int> met = 0;
        Reconcile::SetStorePointHookForTesting([&](int) {
            // The number of the point is ignored, since each pass starts numbering at 1. The
            // running count is equal to end once, so one exception is thrown.
            if (++met == end) throw EVexaError(QStringLiteral("Ended at store point"));
        });
        const qint32 first = AddAndroidProfile(ItemTypeBit(itTask), QStringLiteral("1"));
        StartRun(first);
        Connect();
        ASSERT_TRUE(SpinUntil([&] { return !ErrorOf(first).isEmpty(); }, 20000));
        // Shows that the run got as far as this point and met no further store point of these
        // passes after it.
        EXPECT_EQ(met.load(), end);
        Reconcile::SetStorePointHookForTesting({});
        Reconcile::SetStorePointPassForTesting(QString());
        // The phone keeps what it stored: the events and attachments it took.
        QString events = Script.Events, attachments = Script.Attachments;
        for (const auto& e : BatchEvents(Script.CalendarBatches))
            if (e.value(QStringLiteral("operation")) == u"0")
                events += PhoneEvent(e.value(QStringLiteral("id")).toLongLong(), e.value(QStringLiteral("subject")),
                                     e.value(QStringLiteral("starts")), e.value(QStringLiteral("ends")),
                                     QStringLiteral("<attachmentIDs>%1</attachmentIDs>").arg(e.value(QStringLiteral("attachmentIDs"))));
        for (const auto& a : BatchElements(Script.AttachmentBatches, QStringLiteral("attachment")))
            if (a.value(QStringLiteral("operation")) == u"0")
                attachments += QStringLiteral("<attachment><id>%1</id><filename>%2</filename></attachment>")
                                   .arg(a.value(QStringLiteral("id")), a.value(QStringLiteral("filename")));
        // Kept aside, because the new script starts without batches and the final checks look at
        // both runs together.
        const std::vector<QByteArray> calendarBatches = Script.CalendarBatches;
        Phone->Close();
        ASSERT_TRUE(Phone->WaitForDisconnect());
        FreeSyncThreads();
        Phone = std::make_unique<AndroidPhonePeer>();
        Port = vexatest::FreeListenPort();
        TPhoneScript next;
        next.Events = events;
        next.EventCount = 1;
        next.Attachments = attachments;
        Script = next;
        RunEvents({{QStringLiteral("SyncAttachm"), QStringLiteral("1")}});
        // Here: each event once, each with its one attachment.
        auto stored = StoredEvents();
        ASSERT_EQ(stored->Count(), 2);
        for (const QString& title : {QStringLiteral("Ours"), QStringLiteral("Theirs")}) {
            TTask* t = Titled(*stored, title);
            ASSERT_TRUE(t) << title.toStdString();
            TAttachmentList here(*DB, t->idItem());
            here.Load(true);
            ASSERT_EQ(here.Count(), 1) << title.toStdString();
            EXPECT_EQ(here.Get(0)->GetDataStream().Data(), title == u"Ours" ? QByteArray("MINE") : QByteArray("THEIRS"));
        }
        EXPECT_EQ(RowCount(AnSKey::AttachmentBase + int(itTask)), 2);
        EXPECT_EQ(RowCount(AnSKey::Events), 2);
        // There: ours went once in all and names the one attachment paired with ours.
        std::vector<QByteArray> all = calendarBatches;
        all.insert(all.end(), Script.CalendarBatches.begin(), Script.CalendarBatches.end());
        int inserts = 0;
        QString named;
        for (const auto& e : BatchEvents(all))
            if (e.value(QStringLiteral("subject")) == u"Ours") {
                // Counted over both runs. An event sent before the break must be recognised in the
                // next run and may not be inserted again.
                inserts += e.value(QStringLiteral("operation")) == u"0";
                named = e.value(QStringLiteral("attachmentIDs"));
            }
        // The last batch with our event may be without the names, for instance when the second run
        // had nothing to change about them. The first run's batch is then asked.
        if (named.isEmpty())
            for (const auto& e : BatchEvents(calendarBatches))
                if (e.value(QStringLiteral("subject")) == u"Ours") named = e.value(QStringLiteral("attachmentIDs"));
        EXPECT_EQ(inserts, 1);
        EXPECT_EQ(named.split(u',', Qt::SkipEmptyParts).size(), 1);
        TSyncInfoList rows(*DB, stAndroid);
        rows.Load(7, AnSKey::AttachmentBase + int(itTask));
        // The identifier the event names on the phone has to be the one in the pairing. Otherwise
        // the phone's event would point to a file that the program does not connect with its own.
        EXPECT_GE(rows.IndexOfSyncInfo(named), 0);
        NextCase();
        DB->ExecWriteSQL(1, QStringLiteral("delete from Attachments"), false);
    }
}

} // namespace
} // namespace vexatest
