// The iPhone app's to-dos and passwords over loopback: the master-password
// exchange, the chunked transfers, the store batches and what the log shows.
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"
#include "core/utils/XMLDocument.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhoneCipher.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "sync/iphone/tests/iPhonePeer.h"
#include "sync/framework/PhoneFieldCipher.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class ExtTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.SetPort(0);
        Server.SetBonjourRegistrar(NewSilentRegistrar(QStringLiteral("testhost")));
        Server.OnLog = [this](QObject*, const QString& Text) { Log.append(Text); };
        Server.OnReadFailure = [this](std::exception_ptr E) {
            try {
                std::rethrow_exception(E);
            } catch (const EVexaError& e) {
                Failures.append(e.Message());
            } catch (const std::exception& e) {
                Failures.append(QString::fromUtf8(e.what()));
            }
        };
    }
    void Identify() { ASSERT_TRUE(Server.ParseData(QString::fromUtf8(DeviceInfoMessage()))); }
    // A reply of the phone's tasks, parsed directly (no connection: the
    // last chunk asks for nothing).
    void Tasks(int Id, const QByteArray& Lists, const QByteArray& Tasks) {
        Server.ParseData(QString::fromUtf8(PhoneMessage(8, Id, "<taskLists>" + Lists + "</taskLists><tasks>" + Tasks + "</tasks>")));
    }
    TiPSTask* Task(const QString& ID) const { return Server.TaskWithID(ID); }

    vexatest::TZoneScope Zone{"UTC0"};
    QStringList Log, Failures;
    TiPhoneServerExt Server;
};

const QByteArray List1 = "<taskList><recordId>L1</recordId><title>Home</title></taskList>";

QByteArray TaskXml(const QByteArray& Id, const QByteArray& Parent = {}, const QByteArray& List = "L1") {
    return "<task><recordId>" + Id + "</recordId><listId>" + List + "</listId>" +
           (Parent.isEmpty() ? QByteArray() : "<parentId>" + Parent + "</parentId>") + "<subject>" + Id + "</subject></task>";
}

// ---- over the wire ---------------------------------------------------------------

class ExtWireTest : public ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        Server.Start();
    }
    std::unique_ptr<TiPhonePeer> Phone() {
        auto peer = std::make_unique<TiPhonePeer>(Server.Port(), AppResponder(App));
        EXPECT_TRUE(ProcessUntil([&] { return Server.ClientConnected(); }, 5000));
        peer->Send(DeviceInfoMessage());
        EXPECT_TRUE(ProcessUntil([&] { return Server.Identified(); }, 5000));
        return peer;
    }
    QList<QPair<int, int>> Sent(const TiPhonePeer& P) const {
        QList<QPair<int, int>> out;
        for (const QByteArray& m : P.Received()) out.append({MessageType(m), MessageId(m)});
        return out;
    }
    TiPhoneAppData App;
};

TEST_F(ExtWireTest, matchingCheckAsksForDataThenEachChunkOnce) {
    App.MasterPassword = "pw";
    App.ChunkSize = 2;
    for (int i = 0; i < 5; ++i)
        App.Passwords.append("<password><recordId>p" + QByteArray::number(i) + "</recordId><title>" +
                             TiPhoneServerExt::Encrypt(QStringLiteral("pw"), QStringLiteral("T%1").arg(i)).toUtf8() + "</title></password>");
    auto phone = Phone();
    int received = 0;
    Server.OnPasswordsReceived = [&](QObject*) { ++received; };
    Server.GetPasswords(QStringLiteral("pw"));
    ASSERT_TRUE(ProcessUntil([&] { return received > 0; }, 5000));
    ProcessFor(50);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(Sent(*phone), (QList<QPair<int, int>>{{12, 2}, {12, 0}, {12, 1}, {12, 1}}));
    ASSERT_EQ(Server.PasswordsCount(), 5);
    EXPECT_EQ(Server.GetPassword(4)->Title(), QStringLiteral("T4"));
    // The log shows neither the check text nor the entries.
    const QString all = Log.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QString::fromLatin1(AppCheckText("pw"))));
    EXPECT_FALSE(all.contains(TiPhoneServerExt::Encrypt(QStringLiteral("pw"), QStringLiteral("T4"))));
    EXPECT_TRUE(all.contains(QStringLiteral("<checkText>***</checkText>")));
}

TEST_F(ExtWireTest, wrongOrMissingMasterPassword) {
    struct TCase {
        const char* Name;
        QByteArray AppPassword;
        bool Handler;
        int Wrong;
        QString Failure;
    } cases[] = {
        {"wrong, handler", "other", true, 1, {}},
        {"wrong, no handler", "other", false, 0, QStringLiteral("Wrong password")},
        {"app has none", "", true, 0, QStringLiteral("No master password on client")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        App.MasterPassword = c.AppPassword;
        App.Passwords = {"<password><recordId>p</recordId></password>"};
        Failures.clear();
        auto phone = Phone();
        int wrong = 0, received = 0;
        Server.OnWrongMasterPassword = c.Handler ? TiPhoneServer::TNotifyEvent([&](QObject*) { ++wrong; }) : nullptr;
        Server.OnPasswordsReceived = [&](QObject*) { ++received; };
        Server.GetPasswords(QStringLiteral("pw"));
        ASSERT_TRUE(ProcessUntil([&] { return wrong > 0 || !Failures.isEmpty(); }, 5000));
        ProcessFor(50);
        EXPECT_EQ(wrong, c.Wrong);
        EXPECT_EQ(received, 0);
        EXPECT_FALSE(Server.MasterPasswordChecked());
        EXPECT_EQ(Failures, c.Failure.isEmpty() ? QStringList() : QStringList{c.Failure});
        EXPECT_EQ(Sent(*phone), (QList<QPair<int, int>>{{12, 2}}));
        EXPECT_EQ(Server.PasswordsCount(), 0);
        phone->Close();
        ASSERT_TRUE(ProcessUntil([&] { return !Server.ClientConnected(); }, 5000));
    }
}

TEST_F(ExtWireTest, tasksAreStoredInBatchesOfTwentyListsFirst) {
    App.TaskLists = {List1, "<taskList><recordId>L2</recordId><title>Old</title></taskList>"};
    App.Tasks = {TaskXml("a"), TaskXml("b", {}, "L2"), TaskXml("c", "b", "L2")};
    auto phone = Phone();
    int received = 0, statuses = 0;
    Server.OnTasksReceived = [&](QObject*) { ++received; };
    Server.OnTasksStatusesReceived = [&](QObject*) { ++statuses; };
    Server.GetTasks();
    ASSERT_TRUE(ProcessUntil([&] { return received == 1; }, 5000));
    ASSERT_EQ(Server.TasksCount(), 3);

    TiPSTaskList* fresh = Server.NewTaskList();
    fresh->SetTitle(QStringLiteral("New"));
    fresh->Store(true);
    Server.TaskListWithID(QStringLiteral("L2"))->Delete(true);
    for (int i = 0; i < 41; ++i) {
        TiPSTask* t = Server.NewTask();
        t->SetTitle(QStringLiteral("n%1").arg(i));
        t->SetList(Server.TaskListWithID(QStringLiteral("L1")));
        t->Store(true);
    }
    TiPSTask* homeless = Server.NewTask();
    homeless->SetTitle(QStringLiteral("Homeless"));
    homeless->Store(true);
    Server.BatchStoreTasks(true);

    ASSERT_EQ(App.Batches.size(), 4);
    QList<int> sizes;
    for (const QByteArray& b : App.Batches) sizes.append(int(BatchOpNums(b).size()));
    EXPECT_EQ(sizes, (QList<int>{2, 20, 20, 1}));
    EXPECT_TRUE(App.Batches[0].contains("<taskLists>"));
    EXPECT_FALSE(App.Batches[1].contains("<taskLists>"));
    EXPECT_TRUE(App.Batches[0].contains("<operation>2</operation>"));
    // The deleted list took its tasks along; the new one has its name.
    EXPECT_EQ(Server.TaskListWithID(QStringLiteral("L2")), nullptr);
    EXPECT_EQ(Task("b"), nullptr);
    EXPECT_EQ(Task("c"), nullptr);
    EXPECT_TRUE(fresh->ID().startsWith(QStringLiteral("new-")));
    EXPECT_EQ(Server.TasksCount(), 43);
    EXPECT_EQ(homeless->Error(), -1);
    EXPECT_TRUE(homeless->ID().isEmpty());
    for (const QByteArray& b : App.Batches) EXPECT_FALSE(b.contains("Homeless"));
    EXPECT_EQ(Log.filter(QStringLiteral("Task \"Homeless\" (new) not sent")).size(), 1);
    EXPECT_EQ(statuses, 1);
    EXPECT_EQ(Server.PendingTasksOperationsCount(), 0);
    EXPECT_FALSE(Server.StoringBlocked());
}

TEST_F(ExtWireTest, aNewChildWaitsForItsNewParentsName) {
    App.TaskLists = {List1};
    auto phone = Phone();
    int received = 0;
    Server.OnTasksReceived = [&](QObject*) { ++received; };
    Server.GetTasks();
    ASSERT_TRUE(ProcessUntil([&] { return received == 1; }, 5000));
    TiPSTask* parent = Server.NewTask();
    parent->SetTitle(QStringLiteral("Parent"));
    parent->SetList(Server.TaskListWithID(QStringLiteral("L1")));
    parent->Store(true);
    TiPSTask* child = Server.NewTask();
    child->SetTitle(QStringLiteral("Child"));
    child->SetList(parent->List());
    child->SetParent(parent);
    child->Store(true);
    Server.BatchStoreTasks(true);
    ASSERT_EQ(App.Batches.size(), 2);
    EXPECT_TRUE(App.Batches[0].contains("Parent"));
    EXPECT_FALSE(App.Batches[0].contains("Child"));
    EXPECT_TRUE(App.Batches[1].contains("<parentId>" + parent->ID().toUtf8() + "</parentId>")) << App.Batches[1].constData();
    EXPECT_FALSE(parent->ID().isEmpty());
    EXPECT_FALSE(child->ID().isEmpty());
}

TEST_F(ExtWireTest, taskStatusesSettleTheRecords) {
    struct TCase {
        const char* Name;
        QByteArray Status; // the children after "opNum"
        int Batches;
        bool Named;
        qint32 Error;
    } cases[] = {
        {"recordId", "<code>0</code><recordId>T42</recordId>", 1, true, 0},
        {"no recordId: sent once more, then a failure", "<code>0</code>", 2, false, -1},
        {"no code", "<description>busy</description>", 1, false, -1},
        {"error code", "<code>5</code>", 1, false, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        App = {};
        App.TaskLists = {List1};
        int batches = 0;
        auto phone = std::make_unique<TiPhonePeer>(Server.Port(), [&, responder = AppResponder(App)](const QByteArray& m) mutable {
            if (MessageType(m) != 10) return responder(m);
            ++batches;
            QByteArray statuses;
            for (qint64 op : BatchOpNums(m)) statuses += "<status><opNum>" + QByteArray::number(op) + "</opNum>" + c.Status + "</status>";
            return QList<QByteArray>{PhoneMessage(10, 0, "<statuses>" + statuses + "</statuses>")};
        });
        ASSERT_TRUE(ProcessUntil([&] { return Server.ClientConnected(); }, 5000));
        phone->Send(DeviceInfoMessage());
        ASSERT_TRUE(ProcessUntil([&] { return Server.Identified(); }, 5000));
        int received = 0;
        Server.OnTasksReceived = [&](QObject*) { ++received; };
        Server.GetTasks();
        ASSERT_TRUE(ProcessUntil([&] { return received == 1; }, 5000));
        TiPSTask* t = Server.NewTask();
        t->SetList(Server.TaskListWithID(QStringLiteral("L1")));
        t->Store(true);
        Server.BatchStoreTasks(true);
        EXPECT_EQ(batches, c.Batches);
        EXPECT_EQ(t->ID().isEmpty(), !c.Named);
        EXPECT_EQ(t->Error(), c.Error);
        EXPECT_EQ(Server.PendingTasksOperationsCount(), 0);
        EXPECT_FALSE(Server.StoringBlocked());
        phone->Close();
        ASSERT_TRUE(ProcessUntil([&] { return !Server.ClientConnected(); }, 5000));
    }
}

TEST_F(ExtWireTest, passwordsStoreEncipheredAndRefusalsStayMarked) {
    App.MasterPassword = "pw";
    App.Status = [](int, qint64 OpNum, const QByteArray& Element) -> QPair<int, QByteArray> {
        if (OpNum % 2 == 0) return {7, {}};
        return {0, Element.contains("<operation>0</operation>") ? "id-" + QByteArray::number(OpNum) : QByteArray()};
    };
    auto phone = Phone();
    int received = 0;
    Server.OnPasswordsReceived = [&](QObject*) { ++received; };
    Server.GetPasswords(QStringLiteral("pw"));
    ASSERT_TRUE(ProcessUntil([&] { return received == 1; }, 5000));
    for (int i = 0; i < 4; ++i) {
        TiPSPassword* p = Server.NewPassword();
        p->SetTitle(QStringLiteral("E%1").arg(i));
        p->SetPassword(QStringLiteral("secret%1").arg(i));
        p->Store(true);
    }
    Server.BatchStorePasswords(true);
    ASSERT_EQ(App.Batches.size(), 1);
    EXPECT_FALSE(App.Batches[0].contains("secret"));
    int named = 0, refused = 0;
    for (qsizetype i = 0; i < Server.PasswordsCount(); ++i) {
        named += !Server.GetPassword(i)->ID().isEmpty();
        refused += Server.GetPassword(i)->Error() == 7;
    }
    EXPECT_EQ(named, 2);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(Log.filter(QStringLiteral(" error 7: ")).size(), 2);
    EXPECT_FALSE(Log.join(QString()).contains(QStringLiteral("secret")));
}

TEST_F(ExtTest, typeEightWithoutIdGoesToTheBase) {
    Identify();
    EXPECT_TRUE(Server.ParseData(QString::fromUtf8("<?xml version=\"1.0\"?><command><type>8</type><tasks>" + TaskXml("a") +
                                                   "</tasks></command>")));
    EXPECT_EQ(Server.TasksCount(), 0);
    EXPECT_TRUE(Log.contains(QStringLiteral("XML Parsed")));
}

} // namespace
