// The iPhone run over a program database: a profile of type 20 started
// through the sync framework, the fake app on loopback, and reconciliation
// stand-ins that pair one record per kind.
#include "core/items/SyncInfo.h"
#include "core/platform/VexaError.h"
#include "core/items/SyncProfile.h"
#include "core/utils/Hashes.h"
#include "core/utils/UserPrompts.h"
#include "sync/framework/tests/SyncFrameworkFixture.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "sync/iphone/iPhoneReconcile.h"
#include "sync/iphone/iPhoneSync.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/utils/FormatSettings.h"
#include "core/items/Task.h"
#include "core/settings/SettingsOther.h"
#include "core/items/Reminder.h"
#include "core/items/TaskRepeatInfo.h"
#include "sync/iphone/iPSEvent.h"
#include "core/items/ToDo.h"
#include "core/items/PassEntry.h"
#include "sync/framework/PhoneFieldCipher.h"
#include "sync/iphone/iPhoneCipher.h"
#include "sync/iphone/tests/iPhonePeer.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/SynchrThread.h"
#include "ui/foundation/forms/SynchrFrm.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <map>
#include <set>
#include <gtest/gtest.h>

namespace {
// The program installs the decisions window at start-up; so do these tests.
struct TiPhoneDecisionsWindow : ::testing::Environment {
    // Google Test runs this once before the first test of the program and TearDown once after the
    // last, so the hook is in place for each fixture below. TearDown puts an empty function back,
    // so nothing keeps pointing at ShowSyncDecisions once the tests are over.
    void SetUp() override { SetSyncDecisionsWindow(&ShowSyncDecisions); }
    void TearDown() override { SetSyncDecisionsWindow({}); }
};
// The registration runs during static initialisation, which is early enough because an environment
// has to be added before RUN_ALL_TESTS. Google Test takes ownership of the object, so it must not
// be deleted here. The variable exists just to make the call happen, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const GiPhoneDecisionsWindow =
    ::testing::AddGlobalTestEnvironment(new TiPhoneDecisionsWindow);
} // namespace

namespace vexatest {
namespace {

using vexauitest::SpinUntil;

// One value serves three purposes: it is stored as the profile's DeviceID, sent by the fake phone
// in its device information, and hashed to find the pairing rows. If these drift apart, the run
// sends the phone away or the tests read the rows of some other device.
const QByteArray Device = "phone-uuid-1";
constexpr qint32 ContactKey = -10, ListKey = -40, ToDoKey = -41, PassKey = -50, PassGroupKey = -51;

// Runs one profile against a fake phone on loopback. A test fills App and the step table, stores a
// profile, calls StartRun, which waits until the run listens or reports an error, and then
// Connect. What came over the wire is read from Phone, the batches from App.Batches, and the
// stored result from the pairing rows. Connecting before StartRun has returned could find no
// listener.
class iPhoneRunTest : public SyncFrameworkTest {
protected:
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        // The tests compare messages with these texts, so the wording here is part of what they
        // expect. Text 4299 with text 124 put in for %s gives "Contacts not available", and text
        // 4254 is the "Port in use" looked for when the port is taken.
        SetLangTexts({{1914, QStringLiteral("Done")},
                      {6306, QStringLiteral("Stopping")},
                      {6307, QStringLiteral("Cancelled")},
                      {4215, QStringLiteral("Profile|State|Progress")},
                      {6312, QStringLiteral("No adapter for %s")},
                      {80, QStringLiteral("Error")},
                      {93, QStringLiteral("Wrong password")},
                      {122, QStringLiteral("To-Dos")},
                      {124, QStringLiteral("Contacts")},
                      {128, QStringLiteral("Passwords")},
                      {4254, QStringLiteral("Port in use")},
                      {4255, QStringLiteral("Master password?")},
                      {4299, QStringLiteral("%s not available")}});
        RegisterIPhoneSync();
        Settings::Sync::FullLogs = false;
        // A port picked per test keeps runs from meeting each other's listener. AddPhoneProfile
        // writes this value into the profile and Connect dials it, so a test that changes Port has
        // to do so before it stores the profile.
        Port = vexatest::FreeListenPort();
        Hooks = {};
        // The step table is shared by the whole program. Starting from an empty one matters to the
        // tests about a missing step, which rely on nothing being installed for contacts.
        iPhoneReconciliation() = {};
    }
    void TearDown() override {
        // The connection is closed before the base class tears down, while the peer object itself
        // is released after that. The step table is emptied afterwards because the installed
        // lambdas hold the fixture or a test's locals by reference, and a later test must not call
        // into them.
        if (Phone) Phone->Close();
        SyncFrameworkTest::TearDown();
        Phone.reset();
        iPhoneReconciliation() = {};
        Settings::Sync::FullLogs.Reset();
    }

    // Stores a new profile bound to Device and returns its identifier. A null PortText means the
    // fixture's port, whereas a given text goes in exactly as it is, so "abc" reaches the run as
    // "abc". The test is for null and not for empty, so an empty but non-null text would be stored
    // as an empty port.
    qint32 AddPhoneProfile(TItemTypes Types, const QString& PortText = QString()) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stiPhone);
        p.SetName(QStringLiteral("iPhone"));
        p.SetItemTypes(Types);
        p.Params().SetValue(QStringLiteral("Port"), PortText.isNull() ? QString::number(Port) : PortText);
        p.Params().SetValue(QStringLiteral("DeviceID"), QString::fromLatin1(Device));
        p.Store(false);
        return p.idThreadParam();
    }
    // Starts the run and waits until its hint names a port or its error is set. Both end the wait,
    // so returning without a failure does not prove that the run listens; the test of the taken
    // port depends on that. ASSERT_TRUE leaves just this function when it fails, and the calling
    // test goes on.
    void StartRun(qint32 Profile) {
        StartSyncThread(Profile);
        ASSERT_TRUE(SpinUntil([&] {
            TBaseSynchrThread* run = RunOf(Profile);
            return run && (run->Hint().contains(QStringLiteral("Port: ")) || !run->Error().isEmpty());
        }, 20000));
    }
    // Dials in as the phone and opens the talk with the device information, from which a pass
    // starts. Assigning Phone drops the previous peer together with the messages it had collected,
    // so counts made with Sent begin again at zero for each connection.
    void Connect(const QByteArray& UUID = Device) {
        Phone = std::make_unique<TiPhonePeer>(Port, AppResponder(App));
        Phone->Send(DeviceInfoMessage(UUID));
    }
    // Counts messages of one type that the current peer received. A negative Id matches any
    // message id: Sent(9) counts every message of type 9, while Sent(9, 0) counts those with id 0.
    // The condition is evaluated as a whole before the ?:, so each message adds one or nothing.
    int Sent(int Type, int Id = -1) const {
        int n = 0;
        for (const QByteArray& m : Phone->Received()) n += MessageType(m) == Type && (Id < 0 || MessageId(m) == Id) ? 1 : 0;
        return n;
    }
    // Waits for at least Count messages, so extra ones do not fail it; tests that care about an
    // exact number check Sent afterwards. Most tests wait for type 4 with id 2, which the server
    // sends when a pass has run to its end, and for id 6 when it ended the talk early.
    bool WaitSent(int Type, int Id, int Count = 1) {
        return SpinUntil([&] { return Sent(Type, Id) >= Count; }, 20000);
    }
    // Gives an empty text both when the run has no error and when there is no run for the profile.
    // An empty result therefore proves success just in combination with another check, such as the
    // end message having arrived.
    QString ErrorOf(qint32 Profile) {
        TBaseSynchrThread* run = RunOf(Profile);
        return run ? run->Error() : QString();
    }
    QList<qint64> Remote(qint32 Key) {
        TSyncInfoList rows(*DB, stiPhone);
        // The device number of a row is the low 32 bits of the 64-bit hash of the device
        // identifier, reinterpreted as signed. A hash of 0x1122334480000001, for example, gives
        // 0x80000001 and so -2147483647. The unsigned steps in between keep the sign bit out of
        // the masking. The same expression returns in the tests below and must agree with the
        // server's.
        rows.Load(qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu)), Key);
        QList<qint64> out;
        for (qsizetype i = 0; i < rows.Count(); ++i) out.append(rows[i]->idRecord());
        // Sorted, so that results do not depend on the order in which the rows were loaded;
        // first() is then the smallest phone identifier.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Stand-ins for the reconciliation: each pairs new PC records with rows
    // that wait for the phone's identifier.
    struct THooks {
        int ListsAuto = 0, ToDosAuto = 0, PassAuto = 0, GroupsAuto = 0;
    } Hooks;
    void InstallToDoHooks(int NewToDos) {
        TiPhoneReconciliation& r = iPhoneReconciliation();
        r.AutoSyncToDoList = [this](TiPhoneSync& Run, TSyncInfoList& Rows) {
            ++Hooks.ListsAuto;
            Rows.Load(Run.FidDevice, ListKey);
            // With true as second argument the search goes by local identifier, with false by the
            // phone's key. The check makes the step repeatable: when a later connection starts
            // another pass, the stored row is found and no second list is made.
            if (Rows.IndexOfSyncInfo(qint64(7001), true) >= 0) return; // paired in an earlier pass
            TiPSTaskList* list = Run.FiPhoneServer->NewTaskList();
            list->SetTitle(QStringLiteral("Errands"));
            list->Store(true);
            // Add takes the phone's key, the local identifier and the hash in that order. The key
            // 0 marks a row that still waits for the phone, and PRecord ties it to the new phone
            // record, so that the identifier from the phone's answer can be put into the right row
            // when the batch has been confirmed.
            Rows[Rows.Add(0, 7001, 1, QString(), QString())]->PRecord = list;
        };
        r.AutoSyncToDos = [this, NewToDos](TiPhoneSync& Run, TSyncInfoList& Rows, TSyncInfoList& ListRows, TiPhoneNotSynced&) {
            ++Hooks.ToDosAuto;
            Rows.Load(Run.FidDevice, ToDoKey);
            TiPhoneServerExt& s = *Run.FiPhoneServer;
            // Takes the last list the server holds, which in a first pass is the one the list step
            // has just added. Without any list the tasks get a null list.
            TiPSTaskList* list = s.TaskListsCount() ? s.GetTaskList(s.TaskListsCount() - 1) : nullptr;
            EXPECT_EQ(ListRows.Count(), 1);
            for (int i = 0; i < NewToDos; ++i) {
                // To-dos paired by an earlier pass are skipped, so a second pass creates just
                // those that the phone had not confirmed before.
                if (Rows.IndexOfSyncInfo(qint64(8000 + i), true) >= 0) continue;
                TiPSTask* t = s.NewTask();
                t->SetTitle(QStringLiteral("todo %1").arg(i));
                t->SetList(list);
                t->Store(true);
                Rows[Rows.Add(0, 8000 + i, 1, QString(), QString())]->PRecord = t;
            }
        };
    }

    quint16 Port = 0;
    TiPhoneAppData App;
    std::unique_ptr<TiPhonePeer> Phone;
};

TEST_F(iPhoneRunTest, onlyToDosFetchStoreFinaliseAndSyncDone) {
    // Three to-dos are offered and one is refused, so two rows have to remain. The rest of the
    // test shows that a profile holding to-dos alone causes no request for other kinds.
    InstallToDoHooks(3);
    // The phone refuses the second to-do it is sent.
    App.Status = [](int Type, qint64, const QByteArray& Element) -> QPair<int, QByteArray> {
        // A status other than 0 refuses the element. The refusal comes before the counter below is
        // touched, so a refused to-do uses up no identifier.
        if (Type == 10 && Element.contains("todo 1")) return {5, {}};
        // The counter is static and so keeps its value from call to call, giving r100, r101 and so
        // on. Just elements with operation 0, the ones that create something, get an identifier;
        // the others are accepted with an empty one.
        static int next = 100;
        return {0, Element.contains("<operation>0</operation>") ? "r" + QByteArray::number(next++) : QByteArray()};
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    // The end message comes last, so when it has arrived the batches are answered and the counts
    // and rows below can be read. The error text is printed on failure because a run that stopped
    // early explains itself there.
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    EXPECT_EQ(Sent(9, 0), 1);
    // Types 2, 6 and 12 belong to contacts, events and passwords. None may go out, since the
    // profile's item types contain the to-do bit alone.
    EXPECT_EQ(Sent(2), 0);
    EXPECT_EQ(Sent(6), 0);
    EXPECT_EQ(Sent(12), 0);
    EXPECT_EQ(Sent(10, 0), 2);
    EXPECT_EQ(Hooks.ListsAuto, 1);
    EXPECT_EQ(Hooks.ToDosAuto, 1);
    // The list's row carries its phone identifier; the refused to-do left no row.
    ASSERT_EQ(Remote(ListKey).size(), 1);
    EXPECT_NE(Remote(ListKey).first(), 0);
    EXPECT_NE(Remote(ListKey).first(), 1);
    const QList<qint64> toDos = Remote(ToDoKey);
    EXPECT_EQ(toDos.size(), 2);
    for (qint64 r : toDos) EXPECT_NE(r, 0);
}

// With no item type set, the end message must be the sole message of the pass. The extra
// processing time gives a late message the chance to arrive before the count is taken.
TEST_F(iPhoneRunTest, noKindEndsThePassAtOnce) {
    const qint32 id = AddPhoneProfile(0);
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2));
    ProcessFor(100);
    EXPECT_EQ(Phone->ReceivedCount(), 1);
}

// The identifier sent does not match the profile's DeviceID. The server has to end the talk before
// it asks for data and before a reconciliation step runs, and it must not count this as an error,
// since another phone may simply have dialled the same port.
TEST_F(iPhoneRunTest, anotherPhoneIsSentAwayBeforeAnyRequest) {
    InstallToDoHooks(1);
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect("someone-else");
    ASSERT_TRUE(WaitSent(4, 6));
    ProcessFor(200);
    EXPECT_EQ(Sent(9), 0);
    EXPECT_EQ(Hooks.ListsAuto, 0);
    EXPECT_TRUE(ErrorOf(id).isEmpty());
}

// SetUp has emptied the step table, so the contact kind has no step to call. The error names the
// kind through texts 4299 and 124, and Sent(2) being 0 shows that the check comes before the
// contacts are requested from the phone.
TEST_F(iPhoneRunTest, aKindWithoutItsReconciliationEndsThePassNamingIt) {
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 6));
    ASSERT_TRUE(SpinUntil([&] { return !ErrorOf(id).isEmpty(); }, 20000));
    EXPECT_EQ(ErrorOf(id), QStringLiteral("Contacts not available"));
    EXPECT_EQ(Sent(2), 0);
}

TEST_F(iPhoneRunTest, aPortThatIsNoNumberListensOnTheDefault) {
    // A text that is no number must not stop the run; it falls back to port 21113. StartRun
    // returns for a listening run and for a failed one alike, so both outcomes reach the check
    // below.
    const qint32 id = AddPhoneProfile(0, QStringLiteral("abc"));
    StartRun(id);
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    // Another program may hold the default port: then it is reported as taken.
    EXPECT_TRUE(run->Hint().endsWith(QStringLiteral("Port: 21113")) || run->Error() == QStringLiteral("Port in use"))
        << run->Hint().toStdString() << run->Error().toStdString();
}

TEST_F(iPhoneRunTest, aTakenPortIsReportedAndTheRunKeepsWaiting) {
    // The socket asks the system for a free port with 0 and then holds it. It has to stay alive to
    // the end of the test, and Port is replaced before the profile is stored, so that the run is
    // given exactly the occupied number.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    Port = taken.serverPort();
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    EXPECT_EQ(ErrorOf(id), QStringLiteral("Port in use"));
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    // The error leaves the run alive: it goes into its waiting state and its thread does not
    // finish, so the profile can try again without being started anew.
    EXPECT_TRUE(SpinUntil([&] { return run->Wait(); }, 20000));
    EXPECT_FALSE(run->isFinished());
}

TEST_F(iPhoneRunTest, stoppingTheProfileTellsTheConnectedPhone) {
    const qint32 id = AddPhoneProfile(0);
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2));
    StopProfileSyncThreads(id);
    // The first end message closed the empty pass, so the wait is for two. The second one is the
    // server telling the still connected phone that the profile is being stopped.
    ASSERT_TRUE(WaitSent(4, 2, 2));
}

void InstallPasswordHooks(int& Runs) {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.AutoSyncPassEntries = [&Runs](TiPhoneSync& Run, TSyncInfoList& Rows, TiPhoneNotSynced&) {
        ++Runs;
        Rows.Load(Run.FidDevice, PassKey);
        TiPSPassword* p = Run.FiPhoneServer->NewPassword();
        p->SetTitle(QStringLiteral("Bank"));
        // A recognisable plain text, searched for later in the batches to show that the password
        // does not go over the wire as it was typed.
        p->SetPassword(QStringLiteral("hunter2"));
        p->Store(true);
        Rows[Rows.Add(0, 9001, 1, QString(), QString())]->PRecord = p;
    };
    r.AutoSyncPassGroup = [](TiPhoneSync& Run, TSyncInfoList& Rows, TSyncInfoList&) {
        Rows.Load(Run.FidDevice, PassGroupKey);
        TiPSPassGroup* g = Run.FiPhoneServer->NewPassGroup();
        g->SetTitle(QStringLiteral("Money"));
        g->Store(true);
        Rows[Rows.Add(0, 9100, 1, QString(), QString())]->PRecord = g;
    };
}

// The profile holds "wrong" while the app expects "right", so the run has to ask. Typing the right
// password leads to a second attempt, which makes two messages of type 12 with id 2, one run of
// the entry step and a changed profile. Cancelling leaves one attempt, no step and the old value.
// In both cases the pass ends normally and without an error.
TEST_F(iPhoneRunTest, wrongMasterPasswordAsksAndKeepsTheRightOneAsASecret) {
    struct TCase {
        const char* Typed; // "" cancels the prompt
        bool Stored;
    } cases[] = {{"right", true}, {"", false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Typed);
        // Each case starts afresh: the phone is closed, the old run is freed, and a new port is
        // taken so that the new run does not depend on the old listener having let go of its port.
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        int runs = 0;
        InstallPasswordHooks(runs);
        // The answers are laid down before the run starts, because the questions come up while the
        // test is waiting for the end message. The answerer also records what was asked, which is
        // counted below.
        TPromptAnswerer answers;
        answers.AnswerButton(1);
        if (*k.Typed) answers.AnswerPassword(QString::fromLatin1(k.Typed));
        else answers.AnswerCancel();
        App = {};
        App.MasterPassword = "right";
        const qint32 id = AddPhoneProfile(ItemTypeBit(itPassEntry));
        {
            TThreadParamList list(*DB);
            list.Load(id);
            // Stored through the list class before the run starts, as the run takes its password
            // from the stored profile.
            list[0]->Params().SetValue(QStringLiteral("MasterPass"), QStringLiteral("wrong"));
            list[0]->Store(false);
        }
        StartRun(id);
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
        EXPECT_EQ(Sent(12, 2), k.Stored ? 2 : 1);
        EXPECT_EQ(runs, k.Stored ? 1 : 0);
        int prompts = 0, boxes = 0;
        // Exactly one message box and one password prompt are expected in either case. More
        // prompts would mean that the run asks again after the right password or after a cancel.
        for (const TPromptAnswerer::TCall& call : answers.Calls()) {
            prompts += call.Kind == TPromptAnswerer::pkPassword;
            boxes += call.Kind == TPromptAnswerer::pkBox;
        }
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(boxes, 1);
        TThreadParamList list(*DB);
        list.Load(id);
        EXPECT_EQ(list[0]->Params().Values(QStringLiteral("MasterPass")), k.Stored ? QStringLiteral("right") : QStringLiteral("wrong"));
        // The check above reads the value through TThreadParamList and sees plain text. This one
        // reads the column straight from the table, where the password must not appear legibly.
        // The parameters are stored as one text, so searching the whole text is enough.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Params from Threads where idThread=:P0"));
        q.Params()[0].SetAsInteger(id);
        q.ExecQuery();
        const QString stored = q.Fields(0).AsUTF8String();
        q.Close();
        EXPECT_FALSE(stored.contains(QStringLiteral("right")));
        if (k.Stored) {
            // The entry went out enciphered and its row took the phone's name.
            bool batch = false;
            // Type 13 is the batch that carries passwords. Its presence is checked first, because
            // the search for the plain password would also succeed if nothing had been sent at
            // all.
            for (const QByteArray& b : App.Batches) batch |= MessageType(b) == 13;
            EXPECT_TRUE(batch);
            for (const QByteArray& b : App.Batches) EXPECT_FALSE(b.contains("hunter2"));
            EXPECT_EQ(Remote(PassKey).size(), 1);
            EXPECT_EQ(Remote(PassGroupKey).size(), 1);
        }
    }
}

// An app that has no master password set cannot take part in the password step. The step is left
// out and the pass still ends normally, so other kinds of the same profile would not suffer from
// it.
TEST_F(iPhoneRunTest, anAppWithoutMasterPasswordSkipsThePasswordStep) {
    int runs = 0;
    InstallPasswordHooks(runs);
    App.MasterPassword = "";
    const qint32 id = AddPhoneProfile(ItemTypeBit(itPassEntry));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
}

// Four to-dos are sent, the phone confirms the first and goes away. The row of that one must be
// stored, or the next run would create it on the phone a second time. The other three must leave
// no row, since nothing is known about them.
TEST_F(iPhoneRunTest, phoneLeavingInAStoreKeepsTheRowsOfWhatItConfirmed) {
    InstallToDoHooks(4);
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    // The first to-do batch is answered for its first operation only, later
    // ones not at all; then the phone goes.
    std::atomic<int> toDoBatches{0};
    // The peer is built by hand instead of through Connect so that the ordinary responder can be
    // wrapped and its answers cut. The counter is atomic because the responder and the test may
    // run on different threads.
    Phone = std::make_unique<TiPhonePeer>(Port, [&toDoBatches, responder = AppResponder(App)](const QByteArray& m) mutable {
        QList<QByteArray> answers = responder(m);
        if (MessageType(m) == 10 && m.contains("todo")) {
            if (toDoBatches++ > 0) return QList<QByteArray>();
            QByteArray& a = answers.first();
            // Cuts the answer behind the first status element and closes the open tags again.
            // "</status>" is 9 characters long, so index plus 9 is the first position after it.
            // The result is well formed but tells about one operation out of four.
            a = a.left(a.indexOf("</status>") + 9) + "</statuses></command>";
        }
        return answers;
    });
    Phone->Send(DeviceInfoMessage(Device));
    ASSERT_TRUE(SpinUntil([&] { return toDoBatches.load() > 0; }, 20000));
    // Gives the run time to read the shortened answer before the connection goes. Closing at once
    // would race with the answer and could lose the one confirmation the test is about.
    ProcessFor(300);
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return Remote(ToDoKey).size() == 1; }, 20000)) << ErrorOf(id).toStdString();
    ProcessFor(200);
    EXPECT_EQ(Remote(ListKey).size(), 1);
    EXPECT_EQ(Remote(ToDoKey).size(), 1);
    // The pass broke off, so the message that marks a completed pass must not have gone out.
    EXPECT_EQ(Sent(4, 2), 0);
    // The next connection starts a new pass from the device information.
    Phone = std::make_unique<TiPhonePeer>(Port, AppResponder(App));
    Phone->Send(DeviceInfoMessage(Device));
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
}

// The profile has contacts and to-dos, and the contact batch stays unanswered. A cancel at that
// point must stop everything behind it: the group step, the request for to-dos and the end
// message. No row may be stored either, because the phone confirmed nothing.
TEST_F(iPhoneRunTest, cancelInTheContactStoreFinalisesNothingAndStartsNoLaterStep) {
    int contactRuns = 0, groupRuns = 0;
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.AutoSyncContacts = [&contactRuns](TiPhoneSync& Run, TSyncInfoList& Rows, TiPhoneNotSynced&) {
        ++contactRuns;
        Rows.Load(Run.FidDevice, ContactKey);
        TiPSContact* c = Run.FiPhoneServer->NewContact();
        c->SetLastName(QStringLiteral("New"));
        c->Store(true);
        Rows[Rows.Add(0, 6001, 1, QString(), QString())]->PRecord = c;
    };
    r.AutoSyncGroup = [&groupRuns](TiPhoneSync&, TSyncInfoList&, TSyncInfoList&) { ++groupRuns; };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact) | ItemTypeBit(itToDo));
    InstallToDoHooks(1);
    StartRun(id);
    // The contact batch is never answered; the user cancels meanwhile.
    std::atomic<bool> batch{false};
    Phone = std::make_unique<TiPhonePeer>(Port, [&batch, responder = AppResponder(App)](const QByteArray& m) mutable {
        // Swallows the contact batch and reports that it came. This leaves the run waiting for an
        // answer, the state in which the cancel has to work.
        if (MessageType(m) == 3) {
            batch = true;
            return QList<QByteArray>();
        }
        return responder(m);
    });
    Phone->Send(DeviceInfoMessage(Device));
    ASSERT_TRUE(SpinUntil([&] { return batch.load(); }, 20000)) << ErrorOf(id).toStdString();
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    TStatusPtr status = run->Status();
    ASSERT_TRUE(status);
    // Does what the user's cancel does, by setting the flag in the status shared with the run. The
    // processing time after it is there to let any wrong further step show up before the checks.
    status->Cancel = true;
    ProcessFor(500);
    EXPECT_EQ(contactRuns, 1);
    EXPECT_EQ(groupRuns, 0);
    EXPECT_EQ(Remote(ContactKey).size(), 0);
    EXPECT_EQ(Sent(9), 0);
    EXPECT_EQ(Sent(4, 2), 0);
    // Cancelling ends the work but does not hang up: the phone stays connected.
    EXPECT_FALSE(Phone->Closed());
}

// A missing, empty, non-numeric or negative number of days falls back to 9125, which is 25 times
// 365. So "30" gives 30, while "abc", "-3", an empty text and an absent parameter give 9125.
// SyncCalendars "1" selects calendars; "0" or no value selects categories.
TEST_F(iPhoneRunTest, eventStepTakesItsRangeAndMappingFromTheProfile) {
    struct TCase {
        const char* From;
        const char* To;
        const char* Calendars;
        int FromDays, ToDays;
        bool CalendarMapping;
    } cases[] = {
        {nullptr, "10", nullptr, 9125, 10, false},
        {"abc", "-3", "1", 9125, 9125, true},
        {"30", "", "0", 30, 9125, false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::string(k.From ? k.From : "(none)") + " " + (k.Calendars ? k.Calendars : "(none)"));
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        int categories = 0, calendars = 0, events = 0;
        TiPhoneReconciliation& r = iPhoneReconciliation();
        r.AutoSyncCategories = [&categories](TiPhoneSync&, TSyncInfoList&) { ++categories; };
        r.AutoSyncCalendars = [&calendars](TiPhoneSync&, TSyncInfoList&) { ++calendars; };
        r.AutoSyncTasks = [&events](TiPhoneSync&, TSyncInfoList&, TSyncInfoList* Categ, TSyncInfoList* Cal, TiPhoneNotSynced&,
                                    TDateTime, TDateTime) {
            ++events;
            // Exactly one of the two row lists is handed over, since events are mapped either to
            // categories or to calendars. Comparing the two null tests is an exclusive or: it
            // fails when both are given and when both are missing.
            EXPECT_NE(Categ == nullptr, Cal == nullptr);
        };
        const qint32 id = AddPhoneProfile(ItemTypeBit(itTask));
        {
            TThreadParamList list(*DB);
            list.Load(id);
            // A null case leaves the parameter out of the profile altogether, which is a different
            // input from an empty text. Both have to lead to the default.
            if (k.From) list[0]->Params().SetValue(QStringLiteral("DateRangeFrom"), QString::fromLatin1(k.From));
            if (k.To) list[0]->Params().SetValue(QStringLiteral("DateRangeTo"), QString::fromLatin1(k.To));
            if (k.Calendars) list[0]->Params().SetValue(QStringLiteral("SyncCalendars"), QString::fromLatin1(k.Calendars));
            list[0]->Store(false);
        }
        StartRun(id);
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_EQ(events, 1);
        // The mapping step that was not chosen must not run at all, so the two counters are 1 and
        // 0 or the reverse.
        EXPECT_EQ(categories, k.CalendarMapping ? 0 : 1);
        EXPECT_EQ(calendars, k.CalendarMapping ? 1 : 0);
        QByteArray request;
        for (const QByteArray& m : Phone->Received())
            if (MessageType(m) == 6) request = m;
        // Turns a day number into the year element expected in the request. Just the year is
        // compared, but DecodeDate fills in month and day as well and so needs variables for them.
        const auto date = [](double Day) {
            int y = 0, m = 0, d = 0;
            TDateTime(Day).DecodeDate(y, m, d);
            return QStringLiteral("<year>%1</year>").arg(y).toUtf8();
        };
        const double today = TDateTime::Today().Value();
        const qsizetype start = request.indexOf("<startDate>"), end = request.indexOf("<endDate>");
        ASSERT_GE(start, 0);
        ASSERT_GT(end, start);
        // The search is limited to the part between the two tags. Otherwise the year of the end
        // date could satisfy the check for the start date, which matters when a short range lies
        // within one year.
        EXPECT_TRUE(request.mid(start, end - start).contains(date(today - k.FromDays))) << request.constData();
        EXPECT_TRUE(request.mid(end).contains(date(today + k.ToDays))) << request.constData();
    }
}

// The step waits until the phone is gone and then throws an error of its own. The run must report
// that text and not cover it with a message about the lost connection, since the text tells what
// really went wrong.
TEST_F(iPhoneRunTest, anErrorAfterThePhoneLeftKeepsItsOwnText) {
    std::atomic<bool> started{false};
    iPhoneReconciliation().AutoSyncToDoList = [&started](TiPhoneSync& Run, TSyncInfoList&) {
        started = true;
        QDeadlineTimer limit(10000);
        // The loop has to process events, because the disconnect reaches the socket through the
        // event loop of this thread. The limit of ten seconds keeps a missed disconnect from
        // hanging the test.
        while (Run.FiPhoneServer->ClientConnected() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        throw EVexaError(QStringLiteral("reconciliation failed"));
    };
    // Installed though it does nothing, because a kind without its reconciliation ends the pass
    // with an error of its own, and that error would hide the one tested here.
    iPhoneReconciliation().AutoSyncToDos = [](TiPhoneSync&, TSyncInfoList&, TSyncInfoList&, TiPhoneNotSynced&) {};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }, 20000));
    Phone->Close();
    ASSERT_TRUE(SpinUntil([&] { return !ErrorOf(id).isEmpty(); }, 20000));
    EXPECT_EQ(ErrorOf(id), QStringLiteral("reconciliation failed"));
    // The run goes on waiting for the next connection.
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->isFinished());
}


// ---- calendars against categories and calendars, with the real steps -------------

QByteArray CalendarXML(const QByteArray& ID, const QByteArray& Title, qint32 Color, bool ContentReadOnly = false,
                       bool Immutable = false) {
    // Builds a calendar element as the app sends it. The colour is split from the low byte upwards
    // into red, green and blue: 0x123456 gives red 0x56 = 86, green 0x34 = 52 and blue 0x12 = 18.
    // ContentReadOnly is turned round, because the element says whether changes are allowed.
    return "<calendar><recordId>" + ID + "</recordId><title>" + Title + "</title><color><r>" + QByteArray::number(Color & 0xFF) +
           "</r><g>" + QByteArray::number((Color >> 8) & 0xFF) + "</g><b>" + QByteArray::number((Color >> 16) & 0xFF) +
           "</b></color><allowsContentModifications>" + (ContentReadOnly ? "0" : "1") + "</allowsContentModifications><immutable>" +
           (Immutable ? "1" : "0") + "</immutable></calendar>";
}

// Tests calendar pairing with the real steps, while events are kept out by an empty event step.
// Profile stores the settings, StartRun starts the run once, and Pass is then called for each
// connection. Between passes a test changes App or the database, and afterwards compares
// Categories, Rows and SentCalendars.
class iPhoneCalendarRunTest : public iPhoneRunTest {
protected:
    void SetUp() override {
        iPhoneRunTest::SetUp();
        SetLangTexts({{899, QStringLiteral("(none)")}, {121, QStringLiteral("Calendar")}});
        // Has to come after the base SetUp, which empties the step table, and before the event
        // step is replaced, as the installation would put the real one back.
        InstallIPhoneReconciliation();
        iPhoneReconciliation().AutoSyncTasks = [](TiPhoneSync&, TSyncInfoList&, TSyncInfoList*, TSyncInfoList*, TiPhoneNotSynced&,
                                                  TDateTime, TDateTime) {};
        // The schema's sample categories would only stand in the way.
        DB->ExecWriteSQL(1, QStringLiteral("delete from Categories"), false);
    }
    // Stores an event profile with the settings that steer calendar pairing and returns its
    // identifier. The two switches are kept as the texts "1" and "0".
    qint32 Profile(TSyncDirection Direction, bool Delete, bool Calendars, bool CreateCal) {
        const qint32 id = AddPhoneProfile(ItemTypeBit(itTask));
        TThreadParamList list(*DB);
        list.Load(id);
        list[0]->SetDirection(Direction);
        list[0]->SetDeleteItems(Delete);
        list[0]->Params().SetValue(QStringLiteral("SyncCalendars"), Calendars ? QStringLiteral("1") : QStringLiteral("0"));
        list[0]->Params().SetValue(QStringLiteral("CreateCal"), CreateCal ? QStringLiteral("1") : QStringLiteral("0"));
        list[0]->Store(false);
        return id;
    }
    // One pass: the phone connects, and the run is done with it.
    void Pass(qint32 Id) {
        // The run handles one phone after another, so the old connection is closed and the run
        // gets time to notice before the new one is opened. The new peer starts with no messages,
        // which is why waiting for one end message is enough in every pass.
        if (Phone) {
            Phone->Close();
            ProcessFor(200);
        }
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(Id).toStdString();
        EXPECT_TRUE(ErrorOf(Id).isEmpty()) << ErrorOf(Id).toStdString();
    }
    // Loads the present categories before adding, so that the store works on the complete list.
    // The identifier is read after the store, when the new record has been written.
    qint32 AddCategory(const QString& Name, qint32 Color) {
        TCategoryList list(*DB);
        list.Load();
        TCategory* c = list.AddNew();
        c->SetName(Name);
        c->SetColor(Color);
        list.Store(false);
        return c->idCategory();
    }
    std::map<QString, qint32> Categories() {
        TCategoryList list(*DB);
        // Restricted to real categories by the type bit. The map is keyed by name, so two
        // categories of one name would show up as one entry; the tests give each its own name.
        list.Load(CategoryTypeBit(ctCategory));
        std::map<QString, qint32> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out[list.Get(i)->GetName()] = list.Get(i)->idCategory();
        return out;
    }
    void AddEvent(qint32 idCategory) {
        TTaskList events(*DB);
        TTask* t = events.AddNew();
        t->SetTitle(QStringLiteral("Meeting"));
        t->SetStartTime(TDateTime::Encode(2026, 12, 21, 10, 0));
        t->SetEndTime(TDateTime::Encode(2026, 12, 21, 11, 0));
        // With idCategory 0 the event is left without a category. Such events belong to the
        // calendar titled with text 899, "(none)", which is paired with the local identifier 0.
        if (idCategory) t->Category().SetidCategory(idCategory);
        t->Store(false);
    }
    // Rows of a kind: local identifier → phone key.
    std::multimap<qint64, qint64> Rows(qint32 Kind) {
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu)), Kind);
        std::multimap<qint64, qint64> out;
        for (qsizetype i = 0; i < rows.Count(); ++i) out.emplace(rows[i]->idLocalRecord(), rows[i]->idRecord());
        return out;
    }
    // The calendar elements the server sent in store batches.
    QList<QByteArray> SentCalendars() {
        QList<QByteArray> out;
        // App.Batches grows over all passes until a test clears it. Tests that look at one pass
        // therefore compare the count before and after, or empty the batches first.
        for (const QByteArray& b : App.Batches) {
            if (MessageType(b) != 7) continue;
            qsizetype from = 0;
            // One batch can hold several calendars, so the search goes on from the end of the last
            // one found. The extracted text includes the opening tag and leaves out the closing
            // one.
            while ((from = b.indexOf("<calendar>", from)) >= 0) {
                const qsizetype end = b.indexOf("</calendar>", from);
                out.append(b.mid(from, end - from));
                from = end;
            }
        }
        return out;
    }
};

// "Work" exists on both sides and is paired by its name, although the colours differ. "Holidays"
// exists on the phone alone and becomes a category unless the direction is sdFromVexa. Even then,
// with the delete flag on, the phone's calendar must stay. "Shared" is read-only and is left out
// in every direction.
TEST_F(iPhoneCalendarRunTest, categoriesPairByNameTakeNewPhoneCalendarsAndNeverDeleteThem) {
    struct TCase {
        TSyncDirection Direction;
        bool Created; // the phone's "Holidays" becomes a category
    } cases[] = {{sd2Way, true}, {sdToVexa, true}, {sdFromVexa, false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(int(k.Direction));
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        DB->ExecWriteSQL(1, QStringLiteral("delete from Categories"), false);
        // The cases share one device identifier and so one set of rows. Pairings left over from
        // the previous case would be taken for this phone's own.
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
        App = {};
        const qint32 work = AddCategory(QStringLiteral("Work"), 0x0000FF);
        App.Calendars = {CalendarXML("c-work", "Work", 0x00FF00), CalendarXML("c-hol", "Holidays", 0x123456),
                         CalendarXML("c-ro", "Shared", 0x10, true)};
        const qint32 id = Profile(k.Direction, true, false, false);
        StartRun(id);
        Pass(id);
        const auto cats = Categories();
        const auto rows = Rows(iPhoneSync::ikCategories);
        // Matched by name: paired, nothing copied either way.
        ASSERT_EQ(rows.count(work), 1u);
        // The phone names calendars by text, while a row has a 64-bit key. The key is the hash of
        // that text, so expected keys are computed in the same way here.
        EXPECT_EQ(rows.find(work)->second, TextHash64(QStringLiteral("c-work")));
        EXPECT_EQ(cats.count(QStringLiteral("Holidays")), k.Created ? 1u : 0u);
        if (k.Created) {
            ASSERT_EQ(rows.count(cats.at(QStringLiteral("Holidays"))), 1u);
            TCategoryList list(*DB);
            list.Load();
            // A new category takes over the phone's colour along with its name.
            EXPECT_EQ(list.FindCategory(cats.at(QStringLiteral("Holidays")))->Color(), 0x123456);
        }
        // A calendar whose content may not change is never paired.
        EXPECT_EQ(cats.count(QStringLiteral("Shared")), 0u);
        EXPECT_EQ(rows.size(), k.Created ? 2u : 1u);
        // No phone calendar is deleted or changed, none created (CreateCal off).
        EXPECT_TRUE(SentCalendars().isEmpty()) << SentCalendars().value(0).constData();
    }
}

// "Busy" has an event, "Idle" has none, and one event has no category. With CreateCal on and
// events present, two calendars go out: "Busy" and the one for events without a category. In the
// other two cases, with events missing or CreateCal off, nothing is sent and no row may remain.
TEST_F(iPhoneCalendarRunTest, createCalSendsOnlyCategoriesWithLiveEventsAndTheNoneCalendar) {
    struct TCase {
        bool CreateCal;
        bool Events;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.CreateCal) + std::to_string(k.Events));
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        DB->ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
        DB->ExecWriteSQL(1, QStringLiteral("delete from Categories"), false);
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
        App = {};
        const qint32 busy = AddCategory(QStringLiteral("Busy"), 0x0000FF);
        const qint32 idle = AddCategory(QStringLiteral("Idle"), 0x00FF00);
        if (k.Events) {
            AddEvent(busy);
            AddEvent(0);
            // Makes sure of the starting point. If the events were not counted, the case would
            // expect calendars for the wrong reason.
            ASSERT_EQ(CountCategoryEvents(*DB, busy), 1);
            ASSERT_EQ(CountCategoryEvents(*DB, 0), 1);
        }
        const qint32 id = Profile(sd2Way, true, false, k.CreateCal);
        StartRun(id);
        Pass(id);
        const bool sent = k.CreateCal && k.Events;
        const QList<QByteArray> calendars = SentCalendars();
        // An assertion and not a mere expectation, because the two elements are accessed by index
        // further down.
        ASSERT_EQ(calendars.size(), sent ? 2 : 0);
        const auto rows = Rows(iPhoneSync::ikCategories);
        EXPECT_EQ(rows.count(idle), 0u);
        EXPECT_EQ(rows.count(busy), sent ? 1u : 0u);
        EXPECT_EQ(rows.count(0), sent ? 1u : 0u);
        if (sent) {
            EXPECT_TRUE(calendars[0].contains("<title>Busy</title>"));
            EXPECT_TRUE(calendars[1].contains("<title>(none)</title>"));
            // The calendar for events without a category goes out in white, each part being 255.
            // Blanks are removed from the element first, so that the comparison does not depend on
            // its layout.
            EXPECT_TRUE(calendars[1].simplified().replace(" ", "").contains("<r>255</r><g>255</g><b>255</b>")) << calendars[1].constData();
            for (const auto& [local, key] : rows) {
                EXPECT_NE(key, 0);
                EXPECT_NE(key, TextHash64(QString()));
            }
        }
    }
}

// First the phone refuses all calendars, then it accepts them. After the refusal no row may
// remain, because a stored row without the phone's identifier would make the category look paired
// and it would not be offered again.
TEST_F(iPhoneCalendarRunTest, aCalendarThePhoneRefusesLeavesNoPairingAndIsOfferedAgain) {
    const qint32 busy = AddCategory(QStringLiteral("Busy"), 0x0000FF);
    AddEvent(busy);
    bool refuse = true;
    // The flag is held by reference, so changing the variable between the passes changes how the
    // phone answers. Elements that already have a recordId get no new identifier.
    App.Status = [&refuse](int Type, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        if (Type == 7 && refuse) return {5, {}};
        return {0, Element.contains("recordId") ? QByteArray() : "cal-" + QByteArray::number(OpNum)};
    };
    const qint32 id = Profile(sd2Way, true, false, true);
    StartRun(id);
    Pass(id);
    const qsizetype sent = SentCalendars().size();
    EXPECT_GE(sent, 1);
    EXPECT_TRUE(Rows(iPhoneSync::ikCategories).empty());
    // The category is still there, and the next run sends it again.
    EXPECT_EQ(Categories().count(QStringLiteral("Busy")), 1u);
    refuse = false;
    Pass(id);
    // The batches of the first pass are still in the list, so a larger count shows that the
    // calendar went out again.
    EXPECT_GT(SentCalendars().size(), sent);
    const auto rows = Rows(iPhoneSync::ikCategories);
    ASSERT_EQ(rows.count(busy), 1u);
    EXPECT_NE(rows.find(busy)->second, 0);
}

TEST_F(iPhoneCalendarRunTest, theNoneCalendarPairsWithZeroAndBecomesACategoryWhenRenamed) {
    // The title has to equal text 899 from SetUp, as this is how the calendar for events without a
    // category is recognised.
    App.Calendars = {CalendarXML("c-none", "(none)", 0xFFFFFF)};
    const qint32 id = Profile(sd2Way, true, false, false);
    StartRun(id);
    Pass(id);
    auto rows = Rows(iPhoneSync::ikCategories);
    ASSERT_EQ(rows.size(), 1u);
    // Paired with the local identifier 0, and no category of that name is made. A second pass with
    // the same data has to leave it that way.
    EXPECT_EQ(rows.begin()->first, 0);
    EXPECT_TRUE(Categories().empty());
    // Unchanged: nothing happens at the next run either.
    Pass(id);
    EXPECT_EQ(Rows(iPhoneSync::ikCategories).size(), 1u);
    EXPECT_TRUE(Categories().empty());
    // Renamed on the phone: a real category, the zero pairing stays.
    App.Calendars = {CalendarXML("c-none", "Private", 0xFFFFFF)};
    // After the rename the phone's calendar no longer bears the special title, so it becomes an
    // ordinary category. Two rows now refer to it: the old one with local identifier 0 and one for
    // the new category.
    Pass(id);
    const auto cats = Categories();
    ASSERT_EQ(cats.count(QStringLiteral("Private")), 1u);
    rows = Rows(iPhoneSync::ikCategories);
    EXPECT_EQ(rows.count(0), 1u);
    EXPECT_EQ(rows.count(cats.at(QStringLiteral("Private"))), 1u);
}

// Three passes on one pairing. The first pairs by name, the second brings a rename from the phone
// alone, the third finds both sides renamed. The row's hash makes it possible to tell which side
// has changed since the last pass.
TEST_F(iPhoneCalendarRunTest, categoriesHashRuleRenamesOnEachSideAndTheDatabaseWinsBoth) {
    const qint32 work = AddCategory(QStringLiteral("Work"), 0x0000FF);
    App.Calendars = {CalendarXML("c-work", "Work", 0x0000FF)};
    const qint32 id = Profile(sd2Way, true, false, false);
    StartRun(id);
    Pass(id);
    ASSERT_EQ(Rows(iPhoneSync::ikCategories).count(work), 1u);
    // Renamed on the phone: the category takes the name.
    App.Calendars = {CalendarXML("c-work", "Office", 0x0000FF)};
    Pass(id);
    EXPECT_EQ(Categories().count(QStringLiteral("Office")), 1u);
    EXPECT_TRUE(SentCalendars().isEmpty());
    // Both sides renamed: the database's name goes to the phone.
    ProcessFor(20);
    {
        TCategoryList list(*DB);
        list.Load();
        list.FindCategory(work)->SetName(QStringLiteral("Desk"));
        list.Store(false);
    }
    App.Calendars = {CalendarXML("c-work", "Bureau", 0x0000FF)};
    Pass(id);
    EXPECT_EQ(Categories().count(QStringLiteral("Desk")), 1u);
    // Nothing had been sent before this pass, as checked above, so exactly one calendar in the
    // whole list means one for this pass.
    ASSERT_EQ(SentCalendars().size(), 1);
    EXPECT_TRUE(SentCalendars()[0].contains("<title>Desk</title>"));
}

// The calendars mode works on the account's calendars instead of categories. "Phone" and "Fixed"
// come in, the read-only "Feed" does not, and "Mine" goes to the phone. The second pass then shows
// that an immutable calendar renamed in the database is not sent.
TEST_F(iPhoneCalendarRunTest, calendarsModePairsCreatesSendsAndKeepsImmutableCalendars) {
    TCalendarList list(*DB);
    list.LoadAccount(1);
    TCalendar* mine = list.AddNew();
    mine->SetName(QStringLiteral("Mine"));
    mine->SetColor(0x00AA00);
    list.Store(false);
    const qint64 mineID = mine->idItem();
    // Counted after "Mine" has been stored, so the difference checked below is made up of what
    // came from the phone.
    const qsizetype before = list.Count();
    App.Calendars = {CalendarXML("c-phone", "Phone", 0x0000AA), CalendarXML("c-fixed", "Fixed", 0x1, false, true),
                     CalendarXML("c-ro", "Feed", 0x2, true)};
    // Without the delete flag the phone's missing copy of "Mine" is left be.
    const qint32 id = Profile(sd2Way, false, true, false);
    StartRun(id);
    Pass(id);
    TCalendarList after(*DB);
    after.LoadAccount(1);
    EXPECT_EQ(after.Count(), before + 2); // "Phone" and "Fixed"; never the read-only feed
    ASSERT_GE(after.IndexOfCalendar(QStringLiteral("Phone")), 0);
    EXPECT_LT(after.IndexOfCalendar(QStringLiteral("Feed")), 0);
    const auto rows = Rows(iPhoneSync::ikCalendars);
    EXPECT_EQ(rows.count(after.FindCalendar(QStringLiteral("Phone"))->idItem()), 1u);
    // The database's own calendar went to the phone at once and is paired.
    ASSERT_EQ(rows.count(mineID), 1u);
    EXPECT_NE(rows.find(mineID)->second, 0);
    bool mineSent = false;
    for (const QByteArray& c : SentCalendars()) mineSent |= c.contains("<title>Mine</title>");
    EXPECT_TRUE(mineSent);
    // The immutable calendar is never renamed from here, and its row keeps
    // its stamp: the rename stays pending, nothing goes out.
    const qsizetype sent = SentCalendars().size();
    TDateTime stamp;
    {
        TSyncInfoList r(*DB, stiPhone);
        r.Load(qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu)), iPhoneSync::ikCalendars);
        // Looks the row up by the phone's key, the hash of "c-fixed", so the test needs no local
        // identifier for it.
        const qsizetype i = r.IndexOfSyncInfo(TextHash64(QStringLiteral("c-fixed")), false);
        ASSERT_GE(i, 0);
        stamp = r[i]->LastChanged;
    }
    {
        TCalendarList l(*DB);
        l.LoadAccount(1);
        TCalendar* fixed = l.FindCalendar(QStringLiteral("Fixed"));
        ASSERT_TRUE(fixed);
        ProcessFor(20);
        fixed->SetName(QStringLiteral("Renamed"));
        l.Store(false);
    }
    Pass(id);
    // Starts at the count taken before the pass, so just the calendars sent by the second pass are
    // examined.
    for (qsizetype i = sent; i < SentCalendars().size(); ++i) EXPECT_FALSE(SentCalendars()[i].contains("Renamed"));
    TSyncInfoList r(*DB, stiPhone);
    r.Load(qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu)), iPhoneSync::ikCalendars);
    const qsizetype i = r.IndexOfSyncInfo(TextHash64(QStringLiteral("c-fixed")), false);
    ASSERT_GE(i, 0);
    EXPECT_EQ(r[i]->LastChanged.Value(), stamp.Value());
}

TEST_F(iPhoneCalendarRunTest, cancelInTheCategoryStepRollsBackWhatThePassDeleted) {
    // A paired category whose phone calendar is gone is deleted in the first
    // pass; the cancel right after that row takes the delete back.
    const qint32 gone = AddCategory(QStringLiteral("Gone"), 0x0000FF);
    {
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu)), iPhoneSync::ikCategories);
        // A pairing set up by hand: "c-gone" is not among the phone's calendars, while the hash
        // matches the category's present name and colour. The category therefore looks unchanged,
        // and with the delete flag on it is to be deleted.
        rows.Add(TextHash64(QStringLiteral("c-gone")), gone, iPhoneSync::CalendarHash(QStringLiteral("Gone"), 0x0000FF), QString(), QString());
        rows.Store(false, false);
    }
    App.Calendars = {CalendarXML("c-a", "A", 1)};
    const qint32 id = Profile(sd2Way, true, false, false);
    std::atomic<bool> ran{false};
    // Wraps the installed step. The capture copies the present function before the assignment
    // replaces it, so real is the true step and not this lambda. The flag is set before real is
    // called, which makes the cancel take effect inside the step.
    iPhoneReconciliation().AutoSyncCategories = [&ran, real = iPhoneReconciliation().AutoSyncCategories](TiPhoneSync& Run,
                                                                                                         TSyncInfoList& Rows) {
        ran = true;
        if (TStatusPtr status = Run.FThread->GetStatus()) status->Cancel = true;
        real(Run, Rows);
    };
    StartRun(id);
    Connect();
    ASSERT_TRUE(SpinUntil([&] { return ran.load(); }, 20000));
    ProcessFor(500);
    EXPECT_EQ(Sent(4, 2), 0);
    const auto cats = Categories();
    // Category and row must both be there again. If one came back without the other, the next run
    // would see either an unpaired category or a row that points nowhere.
    EXPECT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats.count(QStringLiteral("Gone")), 1u);
    const auto rows = Rows(iPhoneSync::ikCategories);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, gone);
}


// ---- contacts and groups ------------------------------------------------------------

class iPhoneContactTest : public iPhoneRunTest {
protected:
    // Adds the real steps for all kinds on top of the run fixture, so besides contacts the tests
    // for passwords, to-dos and events use it too. Installing has to follow the base SetUp, which
    // empties the table.
    void SetUp() override {
        iPhoneRunTest::SetUp();
        SetLangTexts({{254, QStringLiteral("Unlabelled number")}, {4299, QStringLiteral("%s not available")}});
        InstallIPhoneReconciliation();
    }
    // The label goes into FieldType exactly as the phone writes it. Built-in labels have the form
    // _$!<Work>!$_, others are plain text, and an empty one stands for a number without a label.
    static void AddPhone(TiPSContact& C, const QString& Label, const QString& Number) {
        TiPSPhone* p = C.NewPhone();
        p->FieldType = Label;
        p->Number = Number;
    }
    static void AddIM(TiPSContact& C, const QString& Label, const QString& Service, const QString& ID) {
        TiPSIM* m = C.NewIM();
        m->FieldType = Label;
        m->Service = Service;
        m->ID = ID;
    }
    static TiPSAddress* AddAddress(TiPSContact& C, const QString& Label, const QString& Street, const QString& City) {
        TiPSAddress* a = C.NewAddress();
        a->FieldType = Label;
        a->Street = Street;
        a->City = City;
        return a;
    }
    // Returns the numbers with this label in the order they have on the phone, so a test can check
    // both how many are left and which.
    static QStringList Numbers(const TiPSContact& C, const QString& Label) {
        QStringList out;
        for (qsizetype i = 0; i < C.PhonesCount(); ++i)
            if (C.GetPhone(i)->FieldType == Label) out << C.GetPhone(i)->Number;
        return out;
    }
};

// Of two work numbers the first, 111, fills field 24; the number labelled "custom" has no field in
// the expected table. From the two ICQ accounts the home one is taken, since field 11 is
// "home-icq" though the work account comes first.
TEST_F(iPhoneContactTest, contactFromPhoneTakesTheFirstLabelledValueAndTheHomeAccountOnly) {
    TContactList list(*DB);
    list.LoadAccount(1);
    // A built-in phone field bears the name (field 4's default): it is
    // never taken for the unlabelled number.
    const qsizetype builtIn = list.Fields().IndexOfField(QStringLiteral("Unlabelled number"), ftPhone, false);
    ASSERT_GE(builtIn, 0);
    ASSERT_EQ(list.Fields().Get(builtIn)->idField(), 4);
    TiPSContact phone(nullptr);
    phone.SetFirstName(QStringLiteral("Ann"));
    phone.SetLastName(QStringLiteral("Berg"));
    phone.SetOrganization(QStringLiteral("Acme"));
    AddPhone(phone, QStringLiteral("_$!<Work>!$_"), QStringLiteral("111"));
    AddPhone(phone, QStringLiteral("_$!<Work>!$_"), QStringLiteral("222"));
    AddPhone(phone, QStringLiteral("_$!<Other>!$_"), QStringLiteral("333"));
    AddPhone(phone, QString(), QStringLiteral("999"));
    AddPhone(phone, QStringLiteral("custom"), QStringLiteral("444"));
    AddPhone(phone, QStringLiteral("_$!<Home>!$_"), QStringLiteral("888"));
    AddIM(phone, QStringLiteral("_$!<Work>!$_"), QStringLiteral("ICQ"), QStringLiteral("work-icq"));
    AddIM(phone, QStringLiteral("_$!<Home>!$_"), QStringLiteral("ICQ"), QStringLiteral("home-icq"));
    AddAddress(phone, QStringLiteral("_$!<Home>!$_"), QStringLiteral("Main St 1"), QStringLiteral("Oslo"));
    TContact* c = list.AddNew();
    // Old values in fields the phone has nothing for. They have to be empty afterwards, which
    // shows that the contact is brought into line with the phone and not merely added to.
    c->SetFieldByID(15, QStringLiteral("old birthday"));
    c->SetFieldByID(27, QStringLiteral("old work street"));
    iPhoneSync::ContactFromPhone(phone, *c);
    const struct {
        qint32 Field;
        const char* Value;
    } expected[] = {{1, "Ann"}, {2, "Berg"}, {21, "Acme"}, {24, "111"}, {50, "333"}, {11, "home-icq"},
                    {6, "Main St 1"}, {7, "Oslo"}, {8, ""}, {15, ""}, {27, ""}, {3, ""}, {4, "888"}};
    for (const auto& e : expected) EXPECT_EQ(c->GetFieldByID(e.Field), QString::fromUtf8(e.Value)) << e.Field;
    // The unlabelled number made its field, named by text 254.
    qint32 made = 0;
    // Searches for a phone field of that name other than the built-in field 4. Finding one proves
    // that the contact's fields were extended, and the number 999 must be in it and not in field
    // 4, which has the home number 888.
    for (qsizetype i = 0; i < list.Fields().Count(); ++i)
        if (list.Fields().Get(i)->idField() != 4 && list.Fields().Get(i)->GetFieldType() == ftPhone &&
            static_cast<TContactField*>(list.Fields().Get(i))->GetName() == QStringLiteral("Unlabelled number"))
            made = list.Fields().Get(i)->idField();
    ASSERT_NE(made, 0);
    EXPECT_EQ(c->GetFieldByID(made), QStringLiteral("999"));
    // Case matters for the match of new contacts.
    EXPECT_TRUE(iPhoneSync::SameContact(phone, *c));
    phone.SetLastName(QStringLiteral("berg"));
    EXPECT_FALSE(iPhoneSync::SameContact(phone, *c));
}

// The contact has one work number, one ICQ account, a home city and no street. Labelled values on
// the phone are replaced as a set: 111 and 222 give way to 555, and the mobile number goes because
// the contact has none. The work ICQ account, which has no counterpart in the database, stays.
TEST_F(iPhoneContactTest, contactToPhoneRewritesLabelledListsAndLeavesOthersAlone) {
    TContactList list(*DB);
    list.LoadAccount(1);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(24, QStringLiteral("555"));
    c->SetFieldByID(11, QStringLiteral("new-icq"));
    // A birthday that cannot be read as a date clears the phone's date, so the value 0 is expected
    // below and not the old 3 May 1980.
    c->SetFieldByID(15, QStringLiteral("no date at all"));
    c->SetFieldByID(7, QStringLiteral("Oslo")); // home: street cleared, city kept
    struct TCase {
        const char* Name;
        bool ClearHomeCity;
        int HomeAddresses;
    } cases[] = {{"street only cleared", false, 1}, {"all five cleared", true, 0}};
    // Both cases use the same contact, and the second one empties its city for good. The order
    // therefore matters: the case with the city left in has to come first.
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        if (k.ClearHomeCity) c->SetFieldByID(7, QString());
        TiPSContact phone(nullptr);
        phone.SetBirthday(TDateTime::EncodeDate(1980, 5, 3));
        AddPhone(phone, QStringLiteral("_$!<Work>!$_"), QStringLiteral("111"));
        AddPhone(phone, QStringLiteral("_$!<Work>!$_"), QStringLiteral("222"));
        AddPhone(phone, QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("777"));
        AddIM(phone, QStringLiteral("_$!<Work>!$_"), QStringLiteral("ICQ"), QStringLiteral("work-icq"));
        AddIM(phone, QStringLiteral("_$!<Home>!$_"), QStringLiteral("ICQ"), QStringLiteral("home-icq"));
        AddAddress(phone, QStringLiteral("_$!<Home>!$_"), QStringLiteral("Main St 1"), QStringLiteral("Oslo"));
        AddAddress(phone, QStringLiteral("_$!<Home>!$_"), QStringLiteral("Second"), QStringLiteral("Bergen"));
        iPhoneSync::ContactToPhone(*c, phone);
        EXPECT_EQ(phone.FirstName(), QStringLiteral("Ann"));
        EXPECT_EQ(Numbers(phone, QStringLiteral("_$!<Work>!$_")), QStringList{QStringLiteral("555")});
        EXPECT_TRUE(Numbers(phone, QStringLiteral("_$!<Mobile>!$_")).isEmpty());
        EXPECT_EQ(phone.Birthday().Value(), 0.0);
        ASSERT_EQ(phone.IMsCount(), 2);
        // The order is kept: the work account stays first, and the home account behind it now has
        // the contact's new value.
        EXPECT_EQ(phone.GetIM(0)->ID, QStringLiteral("work-icq"));
        EXPECT_EQ(phone.GetIM(1)->ID, QStringLiteral("new-icq"));
        int home = 0;
        for (qsizetype i = 0; i < phone.AddressesCount(); ++i)
            if (phone.GetAddress(i)->FieldType == QStringLiteral("_$!<Home>!$_")) {
                ++home;
                EXPECT_TRUE(phone.GetAddress(i)->Street.isEmpty());
                EXPECT_EQ(phone.GetAddress(i)->City, QStringLiteral("Oslo"));
            }
        // One home address remains while any part is filled, although the phone had two. When all
        // parts are empty, none is left.
        EXPECT_EQ(home, k.HomeAddresses);
        EXPECT_TRUE(phone.Updated());
    }
}

QByteArray ContactXML(int ID, const QByteArray& First, const QByteArray& Last, const QByteArray& Extra = {}) {
    // Builds a contact element as the app sends it. Extra is put in before the closing tag, so a
    // test can add a note, a group membership or the time of the last change.
    return "<contact><recordId>" + QByteArray::number(ID) + "</recordId><firstName>" + First + "</firstName><lastName>" + Last +
           "</lastName>" + Extra + "</contact>";
}

// Shows the three ways a contact is handled in a first run. "Ann Berg" is on both sides and is
// paired, "Carl Dahl" goes to the phone, and "Eva Falk" comes into the database. The group "Team"
// then follows with its member, which needs the contact pairings to be known first.
TEST_F(iPhoneContactTest, newContactsPairByNameCrossOverAndGroupsTakeTheirPairedMembers) {
    iPhoneReconciliation().AutoSyncTasks = {};
    TContactList contacts(*DB);
    contacts.LoadAccount(1);
    TContact* same = contacts.AddNew();
    same->SetFieldByID(1, QStringLiteral("Ann"));
    same->SetFieldByID(2, QStringLiteral("Berg"));
    TContact* mine = contacts.AddNew();
    mine->SetFieldByID(1, QStringLiteral("Carl"));
    mine->SetFieldByID(2, QStringLiteral("Dahl"));
    contacts.Store(false);
    const qint64 sameID = same->idItem(), mineID = mine->idItem();
    // With true as second argument the list holds groups instead of contacts; their name is in
    // field 80.
    TContactList groups(*DB, true);
    groups.LoadAccount(1);
    auto* team = static_cast<TContactGroup*>(groups.AddNew());
    team->SetFieldByID(80, QStringLiteral("Team"));
    groups.Store(false);
    team->AddContact(QString::number(sameID));
    groups.Store(false);
    App.Contacts = {ContactXML(5, "Ann", "Berg"), ContactXML(6, "Eva", "Falk")};
    // New elements carry no recordId and get 100 plus their operation number, so identifiers given
    // here lie above 100 and cannot be confused with the phone's own 5 and 6. Elements with a
    // recordId exist already and keep theirs.
    App.Status = [](int, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        if (!Element.contains("<recordId>")) return {0, QByteArray::number(100 + OpNum)};
        return {0, {}};
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    TSyncInfoList rows(*DB, stiPhone);
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    rows.Load(device, iPhoneSync::ikContacts);
    // Same names: paired with the phone's 5, nothing copied.
    qint64 remote = 0;
    // Looks up the phone's key for a local identifier and writes it into remote. Using the same
    // variable for the next lookup is fine, as a failed lookup ends the test.
    ASSERT_TRUE(rows.FindID(sameID, remote, true));
    EXPECT_EQ(remote, 5);
    // The database's own contact went to the phone and took its identifier.
    ASSERT_TRUE(rows.FindID(mineID, remote, true));
    EXPECT_GT(remote, 100);
    // The phone's own contact is in the database now.
    const qsizetype eva = rows.IndexOfSyncInfo(qint64(6), false);
    ASSERT_GE(eva, 0);
    TContactList after(*DB);
    after.LoadAccount(1);
    TContact* evaContact = static_cast<TContact*>(after.FindItem(rows[eva]->idLocalRecord()));
    ASSERT_TRUE(evaContact);
    EXPECT_EQ(evaContact->GetFieldByID(1), QStringLiteral("Eva"));
    // The new group went to the phone with its paired member in it.
    QByteArray contactBatches;
    for (const QByteArray& b : App.Batches)
        if (MessageType(b) == 3) contactBatches += b;
    EXPECT_TRUE(contactBatches.contains("<name>Team</name>")) << contactBatches.constData();
    EXPECT_TRUE(contactBatches.contains("Carl"));
    TSyncInfoList groupRows(*DB, stiPhone);
    groupRows.Load(device, iPhoneSync::ikContGroups);
    ASSERT_EQ(groupRows.Count(), 1);
    EXPECT_EQ(groupRows[0]->idLocalRecord(), team->idItem());
    // The row keeps the hash of the group's name, by which a later run can tell whether the name
    // has changed.
    EXPECT_EQ(groupRows[0]->Hash(), iPhoneSync::Hash32(QStringLiteral("Team")));
}


// Several new contacts of one name: each phone record takes the last one
// not taken yet in the list's order, a record left without one comes in
// as new, and a contact that differs in its organisation is no match.
TEST_F(iPhoneContactTest, newContactsOfOneNamePairOneEachFromTheEndOfTheList) {
    iPhoneReconciliation().AutoSyncTasks = {};
    TContactList contacts(*DB);
    contacts.LoadAccount(1);
    // Three contacts named alike, the last of them with an organisation. The phone has three of
    // the name without one. Expected: 5 takes the second plain contact, 7 takes the first, 8 finds
    // none left and comes in as new, and the one with the organisation goes out by itself.
    TContact* made[3] = {contacts.AddNew(), contacts.AddNew(), contacts.AddNew()};
    for (TContact* c : made) {
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(2, QStringLiteral("Berg"));
    }
    made[2]->SetFieldByID(21, QStringLiteral("Acme"));
    contacts.Store(false);
    const qint64 firm = made[2]->idItem();
    // The order the step sees them in.
    std::vector<qint64> plain;
    // Loaded afresh, since the order in a newly loaded list can differ from the order in which the
    // contacts were added, and the pairing goes by the former.
    TContactList listed(*DB);
    listed.LoadAccount(1);
    for (qsizetype i = 0; i < listed.Count(); ++i)
        if (listed.Get(i)->idItem() == made[0]->idItem() || listed.Get(i)->idItem() == made[1]->idItem())
            plain.push_back(listed.Get(i)->idItem());
    ASSERT_EQ(plain.size(), 2u);
    App.Contacts = {ContactXML(5, "Ann", "Berg"), ContactXML(7, "Ann", "Berg"), ContactXML(8, "Ann", "Berg")};
    App.Status = [](int, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        if (!Element.contains("<recordId>")) return {0, QByteArray::number(100 + OpNum)};
        return {0, {}};
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    TSyncInfoList rows(*DB, stiPhone);
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    rows.Load(device, iPhoneSync::ikContacts);
    // Gives the local identifier paired with a phone record, or -1 when there is no row. The check
    // for a value above 0 further down thus also covers a missing row.
    const auto localOf = [&](qint64 Remote) {
        const qsizetype r = rows.IndexOfSyncInfo(Remote, false);
        return r < 0 ? qint64(-1) : rows[r]->idLocalRecord();
    };
    EXPECT_EQ(localOf(5), plain[1]);
    EXPECT_EQ(localOf(7), plain[0]);
    const qint64 third = localOf(8);
    EXPECT_GT(third, 0);
    EXPECT_NE(third, plain[0]);
    EXPECT_NE(third, plain[1]);
    EXPECT_NE(third, firm);
    // The contact of the firm went to the phone as a record of its own.
    qint64 remote = 0;
    ASSERT_TRUE(rows.FindID(firm, remote, true));
    EXPECT_GT(remote, 100);
}

// A run ended at either store point of the contacts (their store done, the
// batch not sent; the batch answered, its pairings not stored): the next
// run makes no contact twice on either side and pairs each.
TEST_F(iPhoneContactTest, aContactRunEndedAtAStorePointMakesNothingTwiceNextRun) {
    iPhoneReconciliation().AutoSyncTasks = {};
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    for (int point : {1, 2}) {
        SCOPED_TRACE(point);
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
        App = {};
        {
            TContactList contacts(*DB);
            contacts.LoadAccount(1);
            // Goes from the end to the start, because each deletion shortens the list and would
            // shift the entries still to come.
            for (qsizetype i = contacts.Count() - 1; i >= 0; --i) contacts.DeleteItem(contacts.Get(i), false, false);
            TContact* carl = contacts.AddNew();
            carl->SetFieldByID(1, QStringLiteral("Carl"));
            carl->SetFieldByID(2, QStringLiteral("Dahl"));
            contacts.Store(false);
        }
        App.Contacts = {ContactXML(6, "Eva", "Falk")};
        // The identifier for the new contact is fixed at 501, so the test can put the same record
        // on the phone for the second run and recognise its row.
        App.Status = [](int, qint64, const QByteArray& Element) -> QPair<int, QByteArray> {
            return {0, Element.contains("<recordId>") ? QByteArray() : QByteArray("501")};
        };
        // Throws when the run reaches the chosen point, as a crash or a lost database would end it
        // there. The hook is shared by the program, so it has to be removed again before the
        // second run.
        Reconcile::SetStorePointHookForTesting([point](int At) {
            if (At == point) throw EVexaError(QStringLiteral("ended at a store point"));
        });
        const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
        StartRun(id);
        Connect();
        const bool ended = SpinUntil([&] { return !ErrorOf(id).isEmpty(); }, 20000);
        // Removed before the result is asserted. A failing assertion leaves the test at once, and
        // the hook would then stay in place for the tests that follow.
        Reconcile::SetStorePointHookForTesting({});
        ASSERT_TRUE(ended);
        // What the phone keeps of a batch that went: the contact under the
        // identifier it gave.
        if (point == 2) App.Contacts.append(ContactXML(501, "Carl", "Dahl"));
        Phone->Close();
        ProcessFor(200);
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
        TContactList after(*DB);
        after.LoadAccount(1);
        std::map<QString, int> names;
        for (qsizetype i = 0; i < after.Count(); ++i) ++names[after.Get(i)->GetFieldByID(1)];
        EXPECT_EQ(names, (std::map<QString, int>{{QStringLiteral("Carl"), 1}, {QStringLiteral("Eva"), 1}}));
        int carlSent = 0;
        for (const QByteArray& b : App.Batches) carlSent += MessageType(b) == 3 && b.contains("Carl") ? 1 : 0;
        // Counts over both runs, as the batches are not cleared in between. At point 1 the first
        // run ended before sending, so the second sends Carl. At point 2 the first had sent him,
        // and the second has to recognise him on the phone by his name.
        EXPECT_EQ(carlSent, 1);
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikContacts);
        ASSERT_EQ(rows.Count(), 2);
        std::set<qint64> remote;
        for (qsizetype i = 0; i < rows.Count(); ++i) remote.insert(rows[i]->idRecord());
        EXPECT_EQ(remote, (std::set<qint64>{6, 501}));
    }
}

// In the first pass the group "Team" is paired by name with the phone's group 7. In the second a
// member added in the database goes out. In the third the phone's new name must come in, which
// requires that the second pass left the pairing settled.
TEST_F(iPhoneContactTest, aGroupWhoseMembersWentToThePhoneTakesTheNextPhoneRename) {
    iPhoneReconciliation().AutoSyncTasks = {};
    TContactList contacts(*DB);
    contacts.LoadAccount(1);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->SetFieldByID(2, QStringLiteral("Berg"));
    contacts.Store(false);
    TContactList groups(*DB, true);
    groups.LoadAccount(1);
    auto* team = static_cast<TContactGroup*>(groups.AddNew());
    team->SetFieldByID(80, QStringLiteral("Team"));
    groups.Store(false);
    const qint64 teamID = team->idItem();
    App.Groups = {"<group><id>7</id><name>Team</name></group>"};
    App.Contacts = {ContactXML(5, "Ann", "Berg")};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
    StartRun(id);
    // One connection from start to end message. The batches are cleared each time, so what a test
    // finds in them belongs to the latest pass.
    const auto pass = [&] {
        if (Phone) {
            Phone->Close();
            ProcessFor(200);
        }
        App.Batches.clear();
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    };
    pass();
    // Members changed in the database only: they go to the phone.
    ProcessFor(20);
    {
        TContactList g(*DB, true);
        g.LoadAccount(1);
        static_cast<TContactGroup*>(g.FindItem(teamID))->AddContact(QString::number(ann->idItem()));
        g.Store(false);
    }
    pass();
    QByteArray sent;
    for (const QByteArray& b : App.Batches) sent += b;
    // Membership travels with the contact: Ann's element goes out with the number of the phone's
    // group in it.
    EXPECT_TRUE(sent.contains("<groupID>7</groupID>")) << sent.constData();
    // Then renamed on the phone: the database takes the phone's name.
    ProcessFor(20);
    App.Groups = {"<group><id>7</id><name>Crew</name></group>"};
    // The phone now lists Ann as a member as well, so the name is the one difference left between
    // the two sides.
    App.Contacts = {ContactXML(5, "Ann", "Berg", "<groupID>7</groupID>")};
    pass();
    TContactList after(*DB, true);
    after.LoadAccount(1);
    EXPECT_EQ(static_cast<TContact*>(after.FindItem(teamID))->GetFieldByID(80), QStringLiteral("Crew"));
}


// ---- passwords ------------------------------------------------------------------------

QByteArray Enc(const QString& Text) {
    // Enciphers a text the way the app does, under the password "right". App.MasterPassword has to
    // be the same, or the server cannot read the test's data. Equal texts give equal results,
    // which is what allows the tests to search for an enciphered title in a batch.
    return PhoneFieldEncrypt(QByteArray(iPhoneCipherTable, 128), "right", Text).toLatin1();
}

// An entry is paired when title and user name agree, and its password is then left alone on both
// sides although they differ. Groups cross over in both directions, but nesting is taken over from
// the phone and not sent to it.
TEST_F(iPhoneContactTest, passwordsPairByTitleAndUserKeepTheHierarchyFromThePhoneOnly) {
    TPassEntryList entries(*DB);
    TPassEntry* bank = entries.AddNew();
    bank->SetFieldByID(801, QStringLiteral("Bank"));
    bank->SetFieldByID(802, QStringLiteral("ann"));
    bank->SetFieldByID(803, QStringLiteral("pc-secret"));
    entries.Store(false);
    const qint64 bankID = bank->idItem();
    TPassGroupList groups(*DB);
    TPassGroup* money = groups.AddNew();
    money->SetTitle(QStringLiteral("Money"));
    // Stored before the sub-group is made, because the sub-group needs the identifier of its
    // parent.
    groups.Store(false);
    TPassGroup* sub = groups.AddNew();
    sub->SetTitle(QStringLiteral("Sub"));
    sub->SetidParent(money->idItem());
    groups.Store(false);
    money->AddPassEntry(QString::number(bankID));
    groups.Store(false);
    const qint64 moneyID = money->idItem();
    App.MasterPassword = "right";
    App.PassGroups = {"<passwordGroup><recordId>pg1</recordId><title>" + Enc(QStringLiteral("Phone group")) + "</title></passwordGroup>",
                      "<passwordGroup><recordId>pg2</recordId><parentId>pg1</parentId><title>" + Enc(QStringLiteral("Phone sub")) +
                          "</title></passwordGroup>"};
    App.Passwords = {"<password><recordId>p1</recordId><title>" + Enc(QStringLiteral("Bank")) + "</title><username>" +
                     Enc(QStringLiteral("ann")) + "</username><password>" + Enc(QStringLiteral("phone-secret")) + "</password></password>"};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itPassEntry));
    {
        TThreadParamList list(*DB);
        list.Load(id);
        // Matches the app's password, so no prompt comes up during this run.
        list[0]->Params().SetValue(QStringLiteral("MasterPass"), QStringLiteral("right"));
        list[0]->Store(false);
    }
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    TSyncInfoList rows(*DB, stiPhone);
    rows.Load(device, iPhoneSync::ikPassEntries);
    // Same title and user name: paired, the passwords left as they were.
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->idLocalRecord(), bankID);
    EXPECT_EQ(rows[0]->idRecord(), TextHash64(QStringLiteral("p1")));
    TPassEntryList after(*DB);
    after.LoadAll();
    ASSERT_TRUE(after.FindItem(bankID));
    EXPECT_EQ(static_cast<TPassEntry*>(after.FindItem(bankID))->GetFieldByID(803), QStringLiteral("pc-secret"));
    // The phone's groups came in, the sub-group under its paired parent.
    TPassGroupList g(*DB);
    g.LoadAll();
    TPassGroup *phoneGroup = nullptr, *phoneSub = nullptr;
    for (qsizetype i = 0; i < g.Count(); ++i) {
        if (g[i]->Title() == QStringLiteral("Phone group")) phoneGroup = g[i];
        if (g[i]->Title() == QStringLiteral("Phone sub")) phoneSub = g[i];
    }
    ASSERT_TRUE(phoneGroup);
    ASSERT_TRUE(phoneSub);
    // The sub-group names its parent by the phone's "pg1". To get the right local parent, that
    // group has to be created and paired first.
    EXPECT_EQ(phoneSub->idParent(), phoneGroup->idItem());
    EXPECT_EQ(phoneGroup->idParent(), 0);
    // The database's groups went to the phone, the sub-group at the top,
    // and the paired entry into its group.
    QByteArray sent;
    for (const QByteArray& b : App.Batches)
        if (MessageType(b) == 13) sent += b;
    EXPECT_TRUE(sent.contains(Enc(QStringLiteral("Money")))) << sent.constData();
    EXPECT_TRUE(sent.contains(Enc(QStringLiteral("Sub"))));
    // "Sub" has a parent in the database, yet no parent is named in anything sent.
    EXPECT_FALSE(sent.contains("<parentId>"));
    EXPECT_FALSE(sent.contains("pc-secret"));
    TSyncInfoList groupRows(*DB, stiPhone);
    groupRows.Load(device, iPhoneSync::ikPassGroups);
    // Two groups from each side: "Money", "Sub", "Phone group" and "Phone sub". None share a
    // title, so none are merged.
    EXPECT_EQ(groupRows.Count(), 4);
    EXPECT_GE(groupRows.IndexOfSyncInfo(moneyID, true), 0);
}

TEST_F(iPhoneContactTest, aPasswordConflictShowsThePhoneVersionWithoutItsSecret) {
    TiPSPassword p(nullptr);
    p.SetTitle(QStringLiteral("Bank"));
    p.SetUsername(QStringLiteral("ann"));
    p.SetPassword(QStringLiteral("hunter2"));
    // The text is shown to the user when both sides have changed. Title and user name help to
    // decide, while the password is replaced by asterisks.
    const QString text = iPhoneSync::PasswordConflictText(p);
    EXPECT_TRUE(text.contains(QStringLiteral("***")));
    EXPECT_TRUE(text.contains(QStringLiteral("ann")));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
}


// ---- to-do lists and to-dos ------------------------------------------------------------

TEST_F(iPhoneContactTest, toDoPrioritiesAndCompletionFollowTheirTables) {
    // The phone's scale is coarser, so a round trip can change the value. A database priority of 3
    // becomes 1 on the phone and comes back as 2; both 1 and -3 become 0 and stay 0 on the way
    // back.
    struct TPriority {
        int Database, Phone, Back;
    } priorities[] = {{1, 0, 0}, {3, 1, 2}, {-3, 0, 0}, {-2, -1, -1}, {0, 0, 0}};
    for (const TPriority& k : priorities) {
        SCOPED_TRACE(k.Database);
        EXPECT_EQ(iPhoneSync::PriorityToPhone(k.Database), k.Phone);
        EXPECT_EQ(iPhoneSync::PriorityFromPhone(k.Phone), k.Back);
    }
    // Values outside the phone's range are brought to the nearest end: 7 is treated like 1 and
    // gives 2, and -9 is treated like -1.
    EXPECT_EQ(iPhoneSync::PriorityFromPhone(7), 2);
    EXPECT_EQ(iPhoneSync::PriorityFromPhone(-9), -1);
    TSyncInfoList lists(*DB, stiPhone), rows(*DB, stiPhone);
    // A phone value of 0 leaves -1 in the database as it is but turns 50 into 0. A value of 200 is
    // cut to 100, so a percentage above the whole cannot get into the database.
    struct TCompletion {
        int Database, Phone, After;
    } completions[] = {{-1, 0, -1}, {50, 0, 0}, {-1, 30, 30}, {10, 200, 100}};
    for (const TCompletion& k : completions) {
        SCOPED_TRACE(std::to_string(k.Database) + "/" + std::to_string(k.Phone));
        TToDoList list(*DB);
        TToDo* t = list.AddNew();
        t->SetCompletion(k.Database);
        ASSERT_EQ(t->Completion(), k.Database);
        TiPSTask phone(nullptr);
        // The phone's value is a single byte, so the number is limited to 255 before the
        // conversion; a larger one would otherwise wrap round.
        phone.SetCompletion(quint8(std::min(k.Phone, 255)));
        iPhoneSync::ToDoFromPhone(phone, *t, lists, rows);
        EXPECT_EQ(t->Completion(), k.After);
    }
}

TEST_F(iPhoneContactTest, newToDosGoParentFirstAndARefusedOneLeavesNoPairing) {
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* home = lists.AddNew();
    home->SetName(QStringLiteral("Chores"));
    lists.Store(false);
    const qint64 homeID = home->idItem();
    TToDoList toDos(*DB);
    TToDo* parent = toDos.AddNew();
    parent->SetTitle(QStringLiteral("Paint"));
    parent->SetidList(qint32(homeID));
    // The parent is stored first, since the child needs its identifier.
    toDos.Store(false);
    TToDo* child = toDos.AddNew();
    child->SetTitle(QStringLiteral("Buy paint"));
    child->SetidList(qint32(homeID));
    child->SetidParent(parent->idItem());
    TToDo* refused = toDos.AddNew();
    refused->SetTitle(QStringLiteral("Refused"));
    refused->SetidList(qint32(homeID));
    toDos.Store(false);
    const qint64 parentID = parent->idItem(), childID = child->idItem(), refusedID = refused->idItem();
    App.TaskLists = {"<taskList><recordId>l1</recordId><title>Chores</title></taskList>"};
    App.Status = [](int Type, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        // Refuses one to-do and accepts the rest, giving each new one a name made from its
        // operation number.
        if (Type == 10 && Element.contains("Refused")) return {5, {}};
        return {0, Element.contains("<recordId>") ? QByteArray() : "t-" + QByteArray::number(OpNum)};
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    TSyncInfoList listRows(*DB, stiPhone);
    listRows.Load(device, iPhoneSync::ikToDoLists);
    // The list is on both sides under the title "Chores", so it is paired with "l1" and no second
    // one is made. The to-dos below depend on this pairing for their list.
    EXPECT_TRUE(listRows.FindIDs(homeID, TextHash64(QStringLiteral("l1"))));
    TSyncInfoList rows(*DB, stiPhone);
    rows.Load(device, iPhoneSync::ikToDos);
    qint64 parentKey = 0, childKey = 0, none = 0;
    ASSERT_TRUE(rows.FindID(parentID, parentKey, true));
    ASSERT_TRUE(rows.FindID(childID, childKey, true));
    EXPECT_FALSE(rows.FindID(refusedID, none, true));
    for (qsizetype i = 0; i < rows.Count(); ++i) EXPECT_NE(rows[i]->idRecord(), 0);
    // The child went out naming its parent's phone task, in its list.
    QByteArray childElement;
    for (const QByteArray& b : App.Batches)
        if (b.contains("Buy paint")) childElement = b;
    ASSERT_FALSE(childElement.isEmpty());
    const qsizetype p = childElement.indexOf("<parentId>");
    ASSERT_GE(p, 0) << childElement.constData();
    // "<parentId>" is 10 characters long, so the value begins at p + 10 and runs up to the closing
    // tag. Its hash must equal the key in the parent's row. The phone assigns that identifier in
    // its answer, so the parent has to be sent and confirmed before the child can name it.
    const QByteArray parentRef = childElement.mid(p + 10, childElement.indexOf("</parentId>") - p - 10);
    EXPECT_EQ(TextHash64(QString::fromLatin1(parentRef)), parentKey);
    EXPECT_TRUE(childElement.contains("<listId>l1</listId>"));
}


// ---- events --------------------------------------------------------------------------

TEST_F(iPhoneContactTest, anAllDayEventAndItsReminderMakeTheRoundTrip) {
    // The phone ends an all-day event on its last day, the database at midnight after it. The end
    // on 10 May thus becomes 11 May 0:00, and on the way back 10 May 23:59:59. The alarm of -900
    // seconds is 15 minutes before the start, so the reminder falls on 9 May at 23:45.
    TTaskList list(*DB);
    TTask* t = list.AddNew();
    TiPSEvent phone(nullptr);
    phone.SetAllDay(true);
    phone.SetStartTime(TDateTime::Encode(2040, 5, 10));
    phone.SetEndTime(TDateTime::Encode(2040, 5, 10));
    phone.SetTitle(QStringLiteral("Holiday"));
    phone.NewAlarm()->RelativeOffset = -900;
    iPhoneSync::EventFromPhone(phone, *t, nullptr, nullptr, false);
    EXPECT_TRUE(t->AllDay());
    EXPECT_EQ(t->EndTime().Value(), TDateTime::Encode(2040, 5, 11).Value());
    // Times are fractions of a day, so they are compared with a tolerance. 1e-7 of a day is less
    // than a hundredth of a second.
    EXPECT_NEAR(t->Reminder().Time().Value(), TDateTime::Encode(2040, 5, 9, 23, 45).Value(), 1e-7);
    TiPSEvent back(nullptr);
    iPhoneSync::EventToPhone(*t, back, nullptr, nullptr, nullptr);
    EXPECT_NEAR(back.EndTime().Value(), TDateTime::Encode(2040, 5, 10, 23, 59, 59).Value(), 1e-7);
    ASSERT_EQ(back.AlarmsCount(), 1);
    EXPECT_EQ(back.GetAlarm(0)->RelativeOffset, -900);
    // A start before today's midnight leaves the reminder as it was.
    TTask* past = list.AddNew();
    past->SetStartTime(TDateTime::Encode(2001, 1, 1, 10, 0));
    past->Reminder().SetTime(TDateTime::Encode(2001, 1, 1, 9, 0));
    TiPSEvent old(nullptr);
    old.SetStartTime(TDateTime::Encode(2001, 1, 1, 10, 0));
    old.SetEndTime(TDateTime::Encode(2001, 1, 1, 11, 0));
    iPhoneSync::EventFromPhone(old, *past, nullptr, nullptr, false);
    EXPECT_NEAR(past->Reminder().Time().Value(), TDateTime::Encode(2001, 1, 1, 9, 0).Value(), 1e-7);
}

// The phone numbers weekdays from 1 for Sunday, while the mask starts with Monday as bit 0. So 2
// gives 0x1, 4 gives 0x4 and 1 gives 0x40. In a weekly rule the part after "=" is dropped, and an
// entry that is no number, such as "x", is skipped without an error. An EndCount of 0 means no
// end.
TEST_F(iPhoneContactTest, phoneRulesBecomeRepeatRulesWithoutEndingTheRun) {
    struct TCase {
        const char* Name;
        TiPSRecurrenceFrequency Frequency;
        QStringList WeekDays;
        qint32 EndCount;
        TRepeatType Type;
        quint8 WeekMask; // 0: not checked
        TRepeatEndType End;
    } cases[] = {
        {"weekly with week numbers", srfWeekly, {QStringLiteral("2=1"), QStringLiteral("4")}, 0, rtWeekly, 0x1 | 0x4, retNoEnd},
        {"weekly with no number", srfWeekly, {QStringLiteral("x"), QStringLiteral("1")}, 0, rtWeekly, 0x40, retNoEnd},
        {"one occurrence", srfDaily, {}, 1, rtDaily, 0, retOccurrence},
        {"last monday", srfMonthly, {QStringLiteral("2=-1")}, 3, rtMonthly2, 0, retOccurrence},
        {"monthly by day", srfMonthly, {}, 0, rtMonthly1, 0, retNoEnd},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TTaskList list(*DB);
        TTask* t = list.AddNew();
        TiPSEvent phone(nullptr);
        phone.SetStartTime(TDateTime::Encode(2040, 5, 14, 9, 0)); // a Monday
        phone.SetEndTime(TDateTime::Encode(2040, 5, 14, 10, 0));
        TiPSRecurrenceRule& rule = *phone.NewRecurrenceRule();
        rule.SetFrequency(k.Frequency);
        rule.SetInterval(1);
        rule.WeekDays() = k.WeekDays;
        rule.SetEndCount(k.EndCount);
        iPhoneSync::EventFromPhone(phone, *t, nullptr, nullptr, false);
        const TTaskRepeatInfo& r = t->RepeatInfo();
        EXPECT_EQ(r.RepeatType(), k.Type);
        EXPECT_EQ(r.RepeatEndType(), k.End);
        if (k.End == retOccurrence) EXPECT_EQ(r.OccurCount(), k.EndCount);
        if (k.WeekMask) EXPECT_EQ(r.WeekMask(), k.WeekMask);
    }
}


// One event from each side crosses over, and both have to end up in the category "Work", which is
// paired with the phone's calendar "c-work" in the step before. The third event belongs to a
// contact's date and must stay in the database without a row.
TEST_F(iPhoneContactTest, eventsCrossOverIntoTheirPairedCategoriesAndContactDatesStayHome) {
    DB->ExecWriteSQL(1, QStringLiteral("delete from Categories"), false);
    TCategoryList categories(*DB);
    categories.Load();
    TCategory* work = categories.AddNew();
    work->SetName(QStringLiteral("Work"));
    categories.Store(false);
    const qint32 workID = work->idCategory();
    TTaskList events(*DB);
    TTask* mine = events.AddNew();
    mine->SetTitle(QStringLiteral("PC meeting"));
    mine->SetStartTime(TDateTime::Encode(2027, 1, 6, 10, 0));
    mine->SetEndTime(TDateTime::Encode(2027, 1, 6, 11, 0));
    mine->Category().SetidCategory(workID);
    TTask* birthday = events.AddNew();
    birthday->SetTitle(QStringLiteral("Birthday of Ann"));
    birthday->SetStartTime(TDateTime::Encode(2027, 1, 7, 0, 0));
    birthday->SetEndTime(TDateTime::Encode(2027, 1, 8, 0, 0));
    // Links the event to a contact. This link, and not the title, is what marks it as a contact's
    // date that is not sent.
    birthday->SetidContact(12345);
    events.Store(false, false);
    const qint64 mineID = mine->idItem();
    App.Calendars = {CalendarXML("c-work", "Work", 0)};
    App.Events = {"<event><recordId>e1</recordId><title>Phone meeting</title><calendarId>c-work</calendarId>"
                  "<starts><year>2027</year><month>1</month><day>5</day><hour>10</hour><minute>0</minute></starts>"
                  "<ends><year>2027</year><month>1</month><day>5</day><hour>11</hour><minute>0</minute></ends></event>"};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itTask));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    QByteArray sent;
    for (const QByteArray& b : App.Batches)
        if (MessageType(b) == 7) sent += b;
    EXPECT_TRUE(sent.contains("PC meeting")) << sent.constData();
    // The local category is translated into the phone's calendar by way of its pairing.
    EXPECT_TRUE(sent.contains("<calendarId>c-work</calendarId>"));
    EXPECT_FALSE(sent.contains("Birthday"));
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    TSyncInfoList rows(*DB, stiPhone);
    rows.Load(device, iPhoneSync::ikEvents);
    // One row for each event that crossed over. A third row would mean that the birthday had been
    // paired.
    EXPECT_EQ(rows.Count(), 2);
    qint64 key = 0;
    ASSERT_TRUE(rows.FindID(mineID, key, true));
    EXPECT_NE(key, 0);
    const qsizetype phoneRow = rows.IndexOfSyncInfo(TextHash64(QStringLiteral("e1")), false);
    ASSERT_GE(phoneRow, 0);
    TTaskList after(*DB);
    // Loads by the local identifier found in the row, so the test checks the record that the
    // pairing really points to.
    after.Load(QString::number(rows[phoneRow]->idLocalRecord()));
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(after.Get(0)->Title(), QStringLiteral("Phone meeting"));
    EXPECT_EQ(after.Get(0)->Category().idCategory(), workID);
}


// The event step ended at either of its store points: the next run makes
// no event twice on either side and pairs each. The calendar step before
// it passes its own two points first.
TEST_F(iPhoneContactTest, anEventRunEndedAtAStorePointMakesNothingTwiceNextRun) {
    // Both runs and both sides use the same times, because an event has to agree in more than its
    // title to be recognised in the second run.
    const QByteArray times = "<starts><year>2027</year><month>1</month><day>6</day><hour>10</hour><minute>0</minute></starts>"
                             "<ends><year>2027</year><month>1</month><day>6</day><hour>11</hour><minute>0</minute></ends>";
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    for (int point : {1, 2}) {
        SCOPED_TRACE(point);
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
        DB->ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
        DB->ExecWriteSQL(1, QStringLiteral("delete from Categories"), false);
        App = {};
        TCategoryList categories(*DB);
        categories.Load();
        TCategory* work = categories.AddNew();
        work->SetName(QStringLiteral("Work"));
        categories.Store(false);
        TTaskList events(*DB);
        TTask* mine = events.AddNew();
        mine->SetTitle(QStringLiteral("PC meeting"));
        mine->SetStartTime(TDateTime::Encode(2027, 1, 6, 10, 0));
        mine->SetEndTime(TDateTime::Encode(2027, 1, 6, 11, 0));
        mine->Category().SetidCategory(work->idCategory());
        events.Store(false, false);
        App.Calendars = {CalendarXML("c-work", "Work", 0)};
        App.Events = {"<event><recordId>e1</recordId><title>Phone meeting</title><calendarId>c-work</calendarId>" + times +
                      "</event>"};
        App.Status = [](int, qint64, const QByteArray& Element) -> QPair<int, QByteArray> {
            return {0, Element.contains("<recordId>") ? QByteArray() : QByteArray("e-pc")};
        };
        int calls = 0;
        // Calls 1 and 2 come from the calendar step, calls 3 and 4 from the event step. With point
        // 1 the error is thrown at call 3, with point 2 at call 4. The counter is a local held by
        // reference, so the hook has to be removed before the loop body ends.
        Reconcile::SetStorePointHookForTesting([point, &calls](int At) {
            if (++calls > 2 && At == point) throw EVexaError(QStringLiteral("ended at a store point"));
        });
        const qint32 id = AddPhoneProfile(ItemTypeBit(itTask));
        StartRun(id);
        Connect();
        const bool ended = SpinUntil([&] { return !ErrorOf(id).isEmpty(); }, 20000);
        Reconcile::SetStorePointHookForTesting({});
        ASSERT_TRUE(ended);
        // At point 2 the batch had been answered, so from then on the phone holds the event under
        // the identifier it gave. At point 1 nothing had been sent, and the phone's data stays as
        // it was.
        if (point == 2)
            App.Events.append("<event><recordId>e-pc</recordId><title>PC meeting</title><calendarId>c-work</calendarId>" + times +
                              "</event>");
        Phone->Close();
        ProcessFor(200);
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
        TTaskList after(*DB);
        // The range from 2026 to 2028 takes in the events of January 2027, so a duplicate of
        // either would be counted.
        after.LoadAccount(1, TDateTime::Encode(2026, 1, 1), TDateTime::Encode(2028, 1, 1));
        std::map<QString, int> titles;
        for (qsizetype i = 0; i < after.Count(); ++i) ++titles[static_cast<TTask*>(after.Get(i))->Title()];
        EXPECT_EQ(titles, (std::map<QString, int>{{QStringLiteral("PC meeting"), 1}, {QStringLiteral("Phone meeting"), 1}}));
        int pcSent = 0;
        for (const QByteArray& b : App.Batches) pcSent += MessageType(b) == 7 && b.contains("PC meeting") ? 1 : 0;
        // Both runs together may send the event once: at point 1 in the second run, at point 2 in
        // the first.
        EXPECT_EQ(pcSent, 1);
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikEvents);
        std::set<qint64> remote;
        for (qsizetype i = 0; i < rows.Count(); ++i) remote.insert(rows[i]->idRecord());
        EXPECT_EQ(rows.Count(), 2);
        EXPECT_EQ(remote, (std::set<qint64>{TextHash64(QStringLiteral("e1")), TextHash64(QStringLiteral("e-pc"))}));
    }
}

// Ann is paired by name and Carl is new, so there is a contact batch during which the run can be
// held up. Ann is changed in that time. Her row must not be stored as if it covered this change,
// or the next run would take her for unchanged.
TEST_F(iPhoneContactTest, aContactChangedElsewhereBeforeTheRowsAreStoredIsCarriedNextRun) {
    iPhoneReconciliation().AutoSyncTasks = {};
    TContactList contacts(*DB);
    contacts.LoadAccount(1);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->SetFieldByID(2, QStringLiteral("Berg"));
    TContact* carl = contacts.AddNew();
    carl->SetFieldByID(1, QStringLiteral("Carl"));
    contacts.Store(false);
    const qint64 annID = ann->idItem();
    App.Contacts = {ContactXML(5, "Ann", "Berg")};
    App.Status = [](int, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        return {0, Element.contains("<recordId>") ? QByteArray() : QByteArray::number(100 + OpNum)};
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
    StartRun(id);
    // The contact batch waits until another user has changed Ann.
    std::atomic<bool> batch{false}, changed{false};
    // Holds back the answer to the first contact batch until the test has made its change. This
    // works because the responder runs on another thread than the test. The limit ends the wait if
    // the test has failed in the meantime.
    Phone = std::make_unique<TiPhonePeer>(Port, [&, responder = AppResponder(App)](const QByteArray& m) mutable {
        if (MessageType(m) == 3 && !changed.load()) {
            batch = true;
            QDeadlineTimer limit(20000);
            while (!changed.load() && !limit.hasExpired()) QThread::msleep(5);
        }
        return responder(m);
    });
    Phone->Send(DeviceInfoMessage(Device));
    ASSERT_TRUE(SpinUntil([&] { return batch.load(); }, 20000)) << ErrorOf(id).toStdString();
    ProcessFor(20);
    {
        TContactList other(*DB);
        other.LoadAccount(1);
        // A list of its own stands for another user: the run's list, loaded earlier, does not know
        // about this change.
        static_cast<TContact*>(other.FindItem(annID))->SetFieldByID(99, QStringLiteral("changed meanwhile"));
        other.Store(false);
    }
    changed = true;
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    // The next run finds Ann changed in the database and sends her.
    Phone->Close();
    ProcessFor(200);
    // Emptied while no phone is connected, so the text found below can come from the second run
    // alone.
    App.Batches.clear();
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    QByteArray sent;
    for (const QByteArray& b : App.Batches) sent += b;
    EXPECT_TRUE(sent.contains("changed meanwhile")) << sent.constData();
}


// Two broken pairings per case: the database contact "Gone" is paired with phone record 6, which
// does not exist, and phone record 7 is paired with a local contact that does not exist. The table
// tells what becomes of each. With sdFromVexa the database rules, so "Gone" is sent again and 7 is
// deleted; with sdToVexa and the delete flag it is the other way round.
TEST_F(iPhoneContactTest, aPairingMissingOnOneSideFollowsDirectionAndDeleteFlag) {
    iPhoneReconciliation().AutoSyncTasks = {};
    struct TCase {
        TSyncDirection Direction;
        bool Delete;
        bool GoneLives;     // the database contact whose phone record is gone
        bool GoneSent;      // … sent to the phone again as new
        bool GoneRow;       // … keeps a row
        bool PhoneDeleted;  // the phone contact whose database contact is gone: deleted
        bool PhoneTaken;    // … created in the database
    } cases[] = {
        {sd2Way, true, false, false, false, true, false},
        {sd2Way, false, true, false, true, false, false},
        {sdFromVexa, true, true, true, true, true, false},
        {sdToVexa, true, false, false, false, false, true},
        {sdToVexa, false, true, false, true, false, true},
    };
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::to_string(int(k.Direction)) + (k.Delete ? " delete" : " keep"));
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
        App = {};
        App.Status = [](int, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
            return {0, Element.contains("<recordId>") ? QByteArray() : QByteArray::number(100 + OpNum)};
        };
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        TContact* gone = contacts.AddNew();
        gone->SetFieldByID(1, QStringLiteral("Gone"));
        contacts.Store(false);
        const qint64 goneID = gone->idItem();
        {
            TSyncInfoList rows(*DB, stiPhone);
            rows.Load(device, iPhoneSync::ikContacts);
            // Both rows are written by hand with the phone's key first and the local identifier
            // second. 999999999 stands for a contact that has since been deleted from the
            // database.
            rows.Add(6, goneID, 0, QString(), QString());
            rows.Add(7, 999999999, 0, QString(), QString());
            rows.Store(false, false);
        }
        App.Contacts = {ContactXML(7, "Phone", "Only")};
        const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
        {
            TThreadParamList list(*DB);
            list.Load(id);
            list[0]->SetDirection(k.Direction);
            list[0]->SetDeleteItems(k.Delete);
            list[0]->Store(false);
        }
        StartRun(id);
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
        TContactList after(*DB);
        after.LoadAccount(1);
        EXPECT_EQ(after.FindItem(goneID) != nullptr, k.GoneLives);
        bool taken = false;
        for (qsizetype i = 0; i < after.Count(); ++i) taken |= after.Get(i)->GetFieldByID(1) == QStringLiteral("Phone");
        EXPECT_EQ(taken, k.PhoneTaken);
        QByteArray sent;
        for (const QByteArray& b : App.Batches)
            if (MessageType(b) == 3) sent += b;
        EXPECT_EQ(sent.contains("Gone"), k.GoneSent) << sent.constData();
        // Nothing else would mention record 7 in a contact batch, so its identifier shows that the
        // deletion was sent.
        EXPECT_EQ(sent.contains("<recordId>7</recordId>"), k.PhoneDeleted) << sent.constData();
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikContacts);
        EXPECT_EQ(rows.IndexOfSyncInfo(goneID, true) >= 0, k.GoneRow);
        // Cleaned up for the next case.
        TContactList clean(*DB);
        clean.LoadAccount(1);
        for (qsizetype i = clean.Count() - 1; i >= 0; --i) clean.DeleteItem(clean.Get(i), false, false);
    }
}


// A contact deleted in the program whose deletion the phone refuses keeps
// its pairing: the next run sends the deletion again instead of taking the
// phone's contact back in as new.
TEST_F(iPhoneContactTest, aDeletionThePhoneRefusesKeepsItsPairingAndIsSentAgain) {
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    {
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikContacts);
        rows.Add(7, 999999999, 0, QString(), QString());
        rows.Store(false, false);
    }
    App.Contacts = {ContactXML(7, "Gone", "Here")};
    bool refuse = true;
    App.Status = [&refuse](int, qint64, const QByteArray& Element) -> QPair<int, QByteArray> {
        // Operation 2 is a deletion. While the flag is set the phone refuses it with status 5 and
        // accepts everything else.
        if (refuse && Element.contains("<operation>2</operation>")) return {5, {}};
        return {0, {}};
    };
    // True when no contact with that first name is in the database, which means that the phone's
    // record was not taken back in.
    const auto gone = [&] {
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        for (qsizetype i = 0; i < contacts.Count(); ++i)
            if (contacts.Get(i)->GetFieldByID(1) == QStringLiteral("Gone")) return false;
        return true;
    };
    const auto paired = [&] {
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikContacts);
        return rows.IndexOfSyncInfo(qint64(7), false) >= 0;
    };
    // Counts the batches in which record 7 was to be deleted. The batches of both runs add up, so
    // the second run is judged by the increase.
    const auto deletions = [&] {
        int n = 0;
        for (const QByteArray& b : App.Batches)
            n += MessageType(b) == 3 && b.contains("<operation>2</operation>") && b.contains("<recordId>7</recordId>") ? 1 : 0;
        return n;
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    // Refused each time it went (the group batch sends what is left too).
    const int refused = deletions();
    EXPECT_GE(refused, 1);
    EXPECT_TRUE(gone());
    EXPECT_TRUE(paired());
    refuse = false;
    Phone->Close();
    ProcessFor(200);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    // One more deletion, accepted this time, after which the row is gone. A larger increase would
    // mean that it was sent again although the phone had already confirmed it.
    EXPECT_EQ(deletions(), refused + 1);
    EXPECT_TRUE(gone());
    EXPECT_FALSE(paired());
}

// The same contact is changed on both sides. With ConflictReplace the later change wins without a
// question, here the phone's. Without it a list is shown: confirming takes the later side, and
// cancelling leaves the database's "pc" as it is.
TEST_F(iPhoneContactTest, aContactChangedOnBothSidesIsAConflictUnlessTheLaterSideReplaces) {
    iPhoneReconciliation().AutoSyncTasks = {};
    struct TCase {
        const char* Name;
        bool Replace;
        bool Confirm;       // the conflict list: OK, else Cancel
        const char* Notes;  // the database's notes after the run
        bool Shown;
    } cases[] = {
        {"replace: the later phone wins", true, false, "phone", false},
        {"cancelled list applies nothing", false, false, "pc", true},
        {"confirmed list takes the later phone", false, true, "phone", true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        if (Phone) Phone->Close();
        FreeSyncThreads();
        Port = vexatest::FreeListenPort();
        DB->ExecWriteSQL(1, QStringLiteral("delete from SyncInfo"), false);
        // A setting of the whole program, put back after the last case so that the tests that
        // follow find its default.
        Settings::Sync::ConflictReplace = k.Replace;
        App = {};
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        for (qsizetype i = contacts.Count() - 1; i >= 0; --i) contacts.DeleteItem(contacts.Get(i), false, false);
        TContact* ann = contacts.AddNew();
        ann->SetFieldByID(1, QStringLiteral("Ann"));
        ann->SetFieldByID(2, QStringLiteral("Berg"));
        contacts.Store(false);
        const qint64 annID = ann->idItem();
        App.Contacts = {ContactXML(5, "Ann", "Berg")};
        const qint32 id = AddPhoneProfile(ItemTypeBit(itContact));
        StartRun(id);
        Connect();
        // This first pass makes the pairing. Without one, the changes below would be a matter of
        // matching new contacts and not a conflict.
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        // Both sides change Ann; the phone's change is the later one.
        ProcessFor(20);
        {
            TContactList c(*DB);
            c.LoadAccount(1);
            static_cast<TContact*>(c.FindItem(annID))->SetFieldByID(99, QStringLiteral("pc"));
            c.Store(false);
        }
        // The date in 2035 makes the phone's change later than the one just stored in the
        // database, whatever the present time.
        App.Contacts = {ContactXML(5, "Ann", "Berg",
                                   "<note>phone</note><dateModified><year>2035</year><month>1</month><day>1</day><hour>0</hour>"
                                   "<minute>0</minute><second>0</second></dateModified>")};
        // Armed only where the list must come: a waiting handler would take
        // the next case's list.
        std::shared_ptr<bool> shown = std::make_shared<bool>(false);
        if (k.Shown)
            shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm* Form) { (k.Confirm ? Form->OKBtn : Form->CancelBtn)->click(); });
        Phone->Close();
        ProcessFor(200);
        Connect();
        ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
        // Checks that the list appeared exactly in the cases that call for it. Where no handler
        // was armed the flag stays false.
        EXPECT_EQ(*shown, k.Shown);
        TContactList after(*DB);
        after.LoadAccount(1);
        EXPECT_EQ(static_cast<TContact*>(after.FindItem(annID))->GetFieldByID(99), QString::fromUtf8(k.Notes));
    }
    Settings::Sync::ConflictReplace.Reset();
}


TEST_F(iPhoneContactTest, groupMembersAreLookedUpByTheirPhoneKeyOnly) {
    TContactList contacts(*DB);
    contacts.LoadAccount(1);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    contacts.Store(false);
    TContactList groups(*DB, true);
    groups.LoadAccount(1);
    auto* team = static_cast<TContactGroup*>(groups.AddNew());
    team->SetFieldByID(80, QStringLiteral("Team"));
    groups.Store(false);
    // The server is fed directly, without a connection. The device information comes first, as in
    // a real talk, followed by an answer with one group and its one member.
    TiPhoneServerExt server;
    ASSERT_TRUE(server.ParseData(QString::fromUtf8(DeviceInfoMessage())));
    // Phone contact 42 is unpaired; 42 is also the local side of a row of
    // another pairing: it must not become Ann by that row.
    ASSERT_TRUE(server.ParseData(QString::fromUtf8(PhoneMessage(
        1, 0, "<count>1</count><groups><group><id>9</id><name>Crew</name></group></groups>"
              "<contacts><contact><recordId>42</recordId><firstName>Stranger</firstName><groupID>9</groupID></contact></contacts>"))));
    ASSERT_EQ(server.ContGroupsCount(), 1);
    ASSERT_EQ(server.ContactsCount(), 1);
    TiPSContGroup* phoneGroup = server.GetContGroup(0);
    ASSERT_TRUE(server.GetContact(0)->IsInGroup(phoneGroup));
    TSyncInfoList rows(*DB, stiPhone);
    // The row's phone key is Ann's local identifier and its local side is 42. Looking for the
    // phone contact 42 among the local identifiers would find this row and put Ann into the group
    // by mistake; looking among the phone keys finds nothing.
    rows.Add(ann->idItem(), 42, 0, QString(), QString());
    iPhoneSync::GroupFromPhone(*phoneGroup, *team, server, rows);
    // The group's name is taken over all the same, while the unpaired member is left out and does
    // not stop the rest.
    EXPECT_EQ(team->GetFieldByID(80), QStringLiteral("Crew"));
    EXPECT_TRUE(team->GetContacts().isEmpty());
}


// The phone's rename is dated 2035 and so is the later one, yet the database's "Home" has to win
// and go to the phone. For lists, unlike contacts, the time of the change does not decide.
TEST_F(iPhoneContactTest, aListRenamedOnBothSidesTakesTheDatabaseName) {
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* chores = lists.AddNew();
    chores->SetName(QStringLiteral("Chores"));
    lists.Store(false);
    const qint64 choresID = chores->idItem();
    App.TaskLists = {"<taskList><recordId>l1</recordId><title>Chores</title></taskList>"};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    ProcessFor(20);
    {
        TToDoListInfoList l(*DB);
        l.LoadAccount(1);
        static_cast<TTreeInfo*>(l.FindItem(choresID))->SetName(QStringLiteral("Home"));
        l.Store(false);
    }
    App.TaskLists = {"<taskList><recordId>l1</recordId><title>House</title><updated><year>2035</year><month>1</month><day>1</day>"
                     "<hour>0</hour><minute>0</minute><second>0</second></updated></taskList>"};
    App.Batches.clear();
    Phone->Close();
    ProcessFor(200);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    QByteArray sent;
    for (const QByteArray& b : App.Batches) sent += b;
    EXPECT_TRUE(sent.contains("<title>Home</title>")) << sent.constData();
    TToDoListInfoList after(*DB);
    after.LoadAccount(1);
    EXPECT_EQ(static_cast<TTreeInfo*>(after.FindItem(choresID))->GetName(), QStringLiteral("Home"));
}


// The user edits a to-do in the program while the run sends another one to
// the phone: the phone's change of it does not overwrite the edit, and its
// pairing keeps its stamp.
TEST_F(iPhoneContactTest, aToDoEditedWhileTheRunTalksToThePhoneKeepsTheEdit) {
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* chores = lists.AddNew();
    chores->SetName(QStringLiteral("Chores"));
    lists.Store(false);
    TToDoList toDos(*DB);
    TToDo* plan = toDos.AddNew();
    plan->SetTitle(QStringLiteral("Plan"));
    plan->SetidList(qint32(chores->idItem()));
    toDos.Store(false);
    const qint64 planID = plan->idItem();
    App.TaskLists = {"<taskList><recordId>l1</recordId><title>Chores</title></taskList>"};
    App.Tasks = {"<task><recordId>p1</recordId><listId>l1</listId><subject>Plan</subject></task>"};
    App.Status = [](int, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        return {0, Element.contains("<recordId>") ? QByteArray() : "t-" + QByteArray::number(OpNum)};
    };
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    // Reads the time stored in the pairing of "Plan", or -1 when there is no row. The check for at
    // least 0 thus makes sure that the first pass has paired it.
    const auto rowStamp = [&] {
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikToDos);
        const qsizetype at = rows.IndexOfSyncInfo(planID, true);
        return at >= 0 ? rows[at]->LastChanged.Value() : -1.0;
    };
    const double paired = rowStamp();
    ASSERT_GE(paired, 0.0);

    // The phone renamed the task; a new to-do goes out while the step holds that change.
    App.Tasks = {"<task><recordId>p1</recordId><listId>l1</listId><subject>Plan B</subject><updated><year>2035</year>"
                 "<month>1</month><day>1</day><hour>0</hour><minute>0</minute><second>0</second></updated></task>"};
    {
        // A second to-do, there to make the run send something. Its batch is the moment at which
        // the edit below is slipped in.
        TToDoList more(*DB);
        TToDo* sent = more.AddNew();
        sent->SetTitle(QStringLiteral("Sent"));
        sent->SetidList(qint32(chores->idItem()));
        more.Store(false);
    }
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    App.Status = [&](int Type, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        // exchange returns the old value, so the edit is made once even if the element comes by
        // again.
        if (Type == 10 && Element.contains("Sent") && !edited.exchange(true)) {
            // Opens a connection of its own to the same database file, as another program window
            // would. The change is thus committed outside the run, which still has the older
            // version of the to-do in memory.
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(file);
            TToDoList l(other);
            l.Load(QString::number(planID));
            if (l.Count() == 1) {
                static_cast<TToDo*>(l.Get(0))->SetTitle(QStringLiteral("Plan local"));
                l.Get(0)->Store(false);
            }
        }
        return {0, Element.contains("<recordId>") ? QByteArray() : "t-" + QByteArray::number(OpNum)};
    };
    Phone->Close();
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    // Waits for the run to say that it is ready for a connection, instead of allowing a fixed
    // time. Dialling in earlier could meet the run while it is still finishing with the old phone.
    ASSERT_TRUE(SpinUntil([&] {
        TStatusPtr status = run->Status();
        return status && status->Text() == QStringLiteral("Waiting for connection...");
    }, 20000));
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    ASSERT_TRUE(edited);
    TToDoList after(*DB);
    after.Load(QString::number(planID));
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(static_cast<TToDo*>(after.Get(0))->Title(), QStringLiteral("Plan local"));
    // An unchanged stamp leaves the edit newer than the pairing, so a later run still sees it as a
    // change to deal with.
    EXPECT_EQ(rowStamp(), paired);
}

TEST_F(iPhoneContactTest, aToDoSentBeforeACancelIsMatchedNextRunNotSentAgain) {
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* chores = lists.AddNew();
    chores->SetName(QStringLiteral("Chores"));
    lists.Store(false);
    TToDoList toDos(*DB);
    for (const char* title : {"Alpha", "Beta"}) {
        TToDo* t = toDos.AddNew();
        t->SetTitle(QString::fromLatin1(title));
        t->SetidList(qint32(chores->idItem()));
    }
    toDos.Store(false);
    App.TaskLists = {"<taskList><recordId>l1</recordId><title>Chores</title></taskList>"};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    // The status is fetched before the phone connects, because the handler below needs it as soon
    // as the first to-do arrives.
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    TStatusPtr status = run->Status();
    ASSERT_TRUE(status);
    // The user cancels while the phone takes the first new to-do.
    std::atomic<bool> cancelled{false};
    QByteArray alphaID;
    App.Status = [&](int Type, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        if (Element.contains("<recordId>")) return {0, {}};
        const QByteArray name = "t-" + QByteArray::number(OpNum);
        if (Type == 10 && Element.contains("Alpha") && !cancelled.load()) {
            // The name is written before the flag is set. The test reads it after it has seen the
            // flag, so the two threads do not touch it at the same time.
            alphaID = name;
            status->Cancel = true;
            cancelled = true;
        }
        return {0, name};
    };
    Connect();
    ASSERT_TRUE(SpinUntil([&] { return cancelled.load(); }, 20000)) << ErrorOf(id).toStdString();
    ProcessFor(500);
    EXPECT_EQ(Sent(4, 2), 0);
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    TSyncInfoList before(*DB, stiPhone);
    before.Load(device, iPhoneSync::ikToDos);
    // The phone has Alpha, but the cancel came before a pairing was stored. The next run therefore
    // has to find the match by itself.
    EXPECT_EQ(before.Count(), 0);
    // Next run: the phone holds Alpha; it is paired, not sent again.
    ASSERT_FALSE(alphaID.isEmpty());
    // The phone now reports the to-do under the identifier it had given, with the same list and
    // title as in the database.
    App.Tasks = {"<task><recordId>" + alphaID + "</recordId><listId>l1</listId><subject>Alpha</subject></task>"};
    App.Batches.clear();
    Phone->Close();
    ProcessFor(200);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    int alphaCreates = 0;
    for (const QByteArray& b : App.Batches)
        if (b.contains("Alpha") && !b.contains("<recordId>" + alphaID)) ++alphaCreates;
    EXPECT_EQ(alphaCreates, 0);
    TSyncInfoList rows(*DB, stiPhone);
    rows.Load(device, iPhoneSync::ikToDos);
    // Alpha by matching and Beta by being sent, so both are paired at the end.
    EXPECT_EQ(rows.Count(), 2);
    EXPECT_GE(rows.IndexOfSyncInfo(TextHash64(QString::fromLatin1(alphaID)), false), 0);
}


TEST_F(iPhoneContactTest, aParentDeletedForItsGoneTaskTakesItsChildAlongWithoutTouchingItAgain) {
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    TTreeInfo* chores = lists.AddNew();
    chores->SetName(QStringLiteral("Chores"));
    lists.Store(false);
    TToDoList toDos(*DB);
    // Parent and child are both paired with tasks that the phone no longer has. Deleting the
    // parent removes the child with it, so when the child's own row comes up, its record is
    // already gone. The run has to cope with that without an error and without sending the child
    // anew.
    TToDo* parent = toDos.AddNew();
    parent->SetTitle(QStringLiteral("Paint"));
    parent->SetidList(qint32(chores->idItem()));
    toDos.Store(false);
    TToDo* child = toDos.AddNew();
    child->SetTitle(QStringLiteral("Buy paint"));
    child->SetidList(qint32(chores->idItem()));
    child->SetidParent(parent->idItem());
    toDos.Store(false);
    const qint64 parentID = parent->idItem(), childID = child->idItem();
    const qint32 device = qint32(quint32(quint64(TextHash64(QString::fromLatin1(Device))) & 0xFFFFFFFFu));
    {
        // The child's row first: the parent's is met first, from the end.
        TSyncInfoList rows(*DB, stiPhone);
        rows.Load(device, iPhoneSync::ikToDos);
        rows.Add(TextHash64(QStringLiteral("t-child")), childID, 0, QString(), QString());
        rows.Add(TextHash64(QStringLiteral("t-parent")), parentID, 0, QString(), QString());
        rows.Store(false, false);
    }
    App.TaskLists = {"<taskList><recordId>l1</recordId><title>Chores</title></taskList>"};
    const qint32 id = AddPhoneProfile(ItemTypeBit(itToDo));
    StartRun(id);
    Connect();
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_TRUE(ErrorOf(id).isEmpty()) << ErrorOf(id).toStdString();
    TToDoList after(*DB);
    after.LoadAccount(1);
    EXPECT_FALSE(after.FindItem(parentID));
    EXPECT_FALSE(after.FindItem(childID));
    TSyncInfoList rows(*DB, stiPhone);
    rows.Load(device, iPhoneSync::ikToDos);
    // Both rows are gone as well. A row left behind for the child would point to a to-do that no
    // longer exists.
    EXPECT_EQ(rows.Count(), 0);
    for (const QByteArray& b : App.Batches) EXPECT_FALSE(b.contains("paint")) << b.constData();
}

} // namespace
} // namespace vexatest
