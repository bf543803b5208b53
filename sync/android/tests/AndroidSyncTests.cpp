// The Android run over a program database: a profile of type 21 started
// through the sync framework, the fake app on loopback answering the run's
// requests, and the phone-native field copies.

#include "sync/android/AndroidNativeSync.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/tests/AndroidPhonePeer.h"
#include "sync/android/tests/AndroidTestServer.h"
#include "sync/framework/tests/SyncFrameworkFixture.h"

#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/ShellServices.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

using P = AndroidPhonePeer;
using vexauitest::SpinUntil;

const QString UUID = QStringLiteral("uuid-1");

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The app's side of a run: answers each request of the PC from what the
// test put on the phone.
struct TPhoneScript {
    QString Contacts;   // native contact and group elements
    int ContactCount = 0;
    QString Categories; // category elements
    int CategoryCount = 0;
    // The code a native contact insert is answered with.
    int InsertCode = 0;
    // The contact batch is left unanswered (the test then lets the phone go).
    bool DropOnContactBatch = false;
    int NextID = 5000;

    QList<QByteArray> Answer(const QByteArray& Message) {
        const TPeerCommand c = P::Parse(Message);
        if (c.Type == 23 && c.Id == 2) return {P::Command(25, 0, QStringLiteral("<count>0</count><attachments></attachments>"))};
        if (c.Type == 2 && c.Id == 0)
            return {P::Command(1, 0, QStringLiteral("<count>%1</count>").arg(ContactCount) + Contacts)};
        if (c.Type == 3 && !c.Operations.empty()) {
            if (DropOnContactBatch) return {};
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) {
                QString children = QStringLiteral("<code>%1</code>").arg(op.Operation == 0 ? InsertCode : 0);
                if (op.Operation == 0 && InsertCode == 0) children += QStringLiteral("<id>%1</id>").arg(NextID++);
                body += P::Status(op.OpNum, children);
            }
            return {P::Command(3, 0, body + QStringLiteral("</statuses>"))};
        }
        if (c.Type == 18)
            return {P::Command(17, 0,
                               QStringLiteral("<count>%1</count><categories>%2</categories>").arg(CategoryCount).arg(Categories))};
        if (c.Type == 19 && !c.Operations.empty()) {
            QString body = QStringLiteral("<statuses>");
            for (const TPeerOperation& op : c.Operations) body += P::Status(op.OpNum, QStringLiteral("<code>0</code>"));
            return {P::Command(19, 0, body + QStringLiteral("</statuses>"))};
        }
        if (c.Type == 9 && c.Id == 2) return {P::Command(8, 0, QStringLiteral("<count>0</count>"))};
        return {};
    }
};

QString NativeContact(int ID, const QString& First, const QString& Extra = QString()) {
    return P::Contact(ID, ID, First, Extra);
}

QString Category(qint64 ID, const QString& Name, const QString& Stamp = QStringLiteral("2026-01-01T10:00:00Z")) {
    return QStringLiteral("<category><id>%1</id><index>1</index><text>%2</text><color>1:2:3</color>"
                          "<lastModified>%3</lastModified></category>")
        .arg(ID)
        .arg(Name, Stamp);
}

class AndroidRunTest : public SyncFrameworkTest {
protected:
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        SetLangTexts({{1914, QStringLiteral("Done")},
                      {6306, QStringLiteral("Stopping")},
                      {6307, QStringLiteral("Cancelled")},
                      {4215, QStringLiteral("Profile|State|Progress")},
                      {6312, QStringLiteral("No adapter for %s")},
                      {122, QStringLiteral("To-Dos")},
                      {4250, QStringLiteral("App too old")},
                      {4254, QStringLiteral("Port in use")},
                      {4292, QStringLiteral("Phone went away")},
                      {4298, QStringLiteral("%s not available")}});
        RegisterAndroidSync();
        Settings::Sync::FullLogs = false;
        Port = FreePort();
    }
    void TearDown() override {
        Phone.Close();
        SyncFrameworkTest::TearDown();
        ShellServicesTable().PhoneSessionActive = {};
        Settings::Sync::FullLogs.Reset();
    }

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
        StartSyncThread(Profile);
        ASSERT_TRUE(SpinUntil([&] {
            TBaseSynchrThread* run = RunOf(Profile);
            return run && (run->Hint().contains(QStringLiteral("Port: ")) || !run->Error().isEmpty());
        }, 20000));
    }
    void Connect(const QString& Device = UUID, int SyncVersion = 10) {
        Phone.SetHandler([this](const QByteArray& m) { return Script.Answer(m); });
        ASSERT_TRUE(Phone.Connect(Port));
        Phone.Send(P::Info(Device, 7).replace("<syncVersion>4</syncVersion>",
                                             QStringLiteral("<syncVersion>%1</syncVersion>").arg(SyncVersion).toUtf8()));
    }
    int Sent(int Type, int Id = -1) const {
        int n = 0;
        for (const TPeerCommand& c : Phone.Commands()) n += c.Type == Type && (Id < 0 || c.Id == Id) ? 1 : 0;
        return n;
    }
    bool WaitSent(int Type, int Id, int Count = 1) {
        return SpinUntil([&] { return Sent(Type, Id) >= Count; }, 20000);
    }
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
    QStringList ContactNames() {
        TContactList list(*DB);
        list.LoadAccount(1);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->GetFieldByID(1);
        names.sort();
        return names;
    }
    QString ErrorOf(qint32 Profile) {
        TBaseSynchrThread* run = RunOf(Profile);
        return run ? run->Error() : QString();
    }

    quint16 Port = 0;
    TPhoneScript Script;
    AndroidPhonePeer Phone;
};

// -- The run ---------------------------------------------------------------------

TEST_F(AndroidRunTest, addressBookOnlyRunsContactsThenSyncDoneAndPairsBothSides) {
    AddContact(QStringLiteral("Ann"));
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
    EXPECT_TRUE(ShellServicesTable().PhoneSessionActive(id));
    EXPECT_EQ(ContactNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    TSyncInfoList rows(*DB, stAndroid);
    rows.Load(7, AnSKey::NativeContacts);
    ASSERT_EQ(rows.Count(), 2);
    for (qsizetype i = 0; i < rows.Count(); ++i) {
        EXPECT_NE(rows[i]->Hash(), 0);
        EXPECT_NE(rows[i]->idRecord(), 0);
    }
    // "My Contacts" is never paired.
    EXPECT_EQ(RowCount(AnSKey::NativeGroups), 0);
    Phone.Close();
    ASSERT_TRUE(SpinUntil([&] { return !ShellServicesTable().PhoneSessionActive(id); }, 20000));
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
    for (const TPeerCommand& c : Phone.Commands())
        if (c.Type == 19) inserts += int(c.Operations.size());
    EXPECT_EQ(inserts, categories.Count() - 1);
    // The to-do steps are not part of this build: an error that names them.
    ASSERT_TRUE(WaitSent(4, 6));
    EXPECT_EQ(ErrorOf(id), QStringLiteral("To-Dos not available"));
}

TEST_F(AndroidRunTest, anotherDeviceIsSentAwayAndItsDisconnectionRecorded) {
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect(QStringLiteral("someone-else"));
    ASSERT_TRUE(WaitSent(4, 6));
    Phone.Close();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    EXPECT_EQ(Sent(2), 0);
}

TEST_F(AndroidRunTest, anOldAppIsToldToUpdate) {
    TPromptAnswerer answers;
    answers.AnswerButton(1);
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    Connect(UUID, 8);
    ASSERT_TRUE(WaitSent(4, 6));
    ASSERT_TRUE(SpinUntil([&] { return !answers.Calls().isEmpty(); }, 20000));
    EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("App too old"));
    EXPECT_EQ(Sent(2), 0);
}

TEST_F(AndroidRunTest, aTakenPortIsReportedAndTheRunKeepsWaiting) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    Port = taken.serverPort();
    const qint32 id = AddAndroidProfile(ItemTypeBit(itContact));
    StartRun(id);
    EXPECT_EQ(ErrorOf(id), QStringLiteral("Port in use"));
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run);
    EXPECT_TRUE(SpinUntil([&] { return run->Wait(); }, 20000));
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
    Phone.Close();
    ASSERT_TRUE(SpinUntil([&] { return ErrorOf(id) == QStringLiteral("Phone went away"); }, 20000));
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 0);
    EXPECT_FALSE(ShellServicesTable().PhoneSessionActive(id));
    // The next connection runs from the first kind and finishes.
    Script.DropOnContactBatch = false;
    AndroidPhonePeer second;
    second.SetHandler([&](const QByteArray& m) { return Script.Answer(m); });
    ASSERT_TRUE(second.Connect(Port));
    second.Send(P::Info(UUID, 7).replace("<syncVersion>4</syncVersion>", "<syncVersion>10</syncVersion>"));
    ASSERT_TRUE(SpinUntil([&] {
        for (const TPeerCommand& c : second.Commands())
            if (c.Type == 4 && c.Id == 2) return true;
        return false;
    }, 20000)) << ErrorOf(id).toStdString();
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
    ASSERT_TRUE(WaitSent(4, 2)) << ErrorOf(id).toStdString();
    EXPECT_EQ(RowCount(AnSKey::NativeContacts), 0);
    const int insertsBefore = [&] {
        int n = 0;
        for (const TPeerCommand& c : Phone.Commands())
            if (c.Type == 3)
                for (const TPeerOperation& op : c.Operations) n += op.Operation == 0 ? 1 : 0;
        return n;
    }();
    // The contact batch and the group batch (which clears the errors) both tried.
    EXPECT_GE(insertsBefore, 1);
    // A second sync of the same connection offers the contact again.
    Phone.Close();
    ASSERT_TRUE(Phone.WaitForDisconnect());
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

// -- Phone-native copies ------------------------------------------------------------

class AndroidNativeCopyTest : public SchemaTest {
protected:
    TTestAndroidServer Server;
};

TEST_F(AndroidNativeCopyTest, birthdayWithoutYearAndJoinedHomePhonesTravelBothWays) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    TAnSContact phone(&Server);
    for (const char* number : {"111", "222"}) {
        TAnSPhone* p = phone.NewPhone();
        p->Number = QString::fromLatin1(number);
        p->FieldType = QStringLiteral("_$!<Home>!$_");
    }
    TAnSContactEvent* e = phone.NewEvent();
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
    EXPECT_EQ(home, QStringList{QStringLiteral("333")});
    ASSERT_EQ(phone.EventsCount(), 1);
    EXPECT_EQ(phone.GetEvent(0)->Date, QStringLiteral("1900-05-17"));
    EXPECT_TRUE(phone.Updated());
}

TEST_F(AndroidNativeCopyTest, unreadableDatesClearTheBirthdayAndHashesAreNeverZero) {
    struct TCase {
        const char* Text;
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
    EXPECT_EQ(temp.Count(), 0);
}

TEST_F(AndroidNativeCopyTest, attachmentNamesFromThePhoneAreFileNamesOnly) {
    EXPECT_EQ(AnSAttachmentFileName(QStringLiteral("../../etc/passwd")), QStringLiteral("passwd"));
    EXPECT_EQ(AnSAttachmentFileName(QStringLiteral("C:\\x\\a.txt")), QStringLiteral("a.txt"));
    EXPECT_EQ(AnSAttachmentFileName(QStringLiteral("a\tb\n.txt")), QStringLiteral("a b .txt"));
}

} // namespace
} // namespace vexatest
