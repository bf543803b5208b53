// The attachments worker of the contacts kind in runs of two computers.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "sync/davsync/AttachmentsSyncThread.h"

#include <map>

using namespace vexatest;
using namespace CloudSync;

namespace {

const TDateTime AttBase = TDateTime::Encode(2026, 3, 2, 9, 0, 0);
// The contact's id on the server side. Both computers pair their own local contact with it, so
// uploaded rows must carry 77 as idParent whatever the local ids are.
constexpr qint64 RemoteContact = 77;

class AttachmentsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(AttBase);
        RegisterFakes({cwTemplates});
        // The contacts worker as the attachments worker sees it: its
        // pairings in memory, its stored event after the items.
        TCloudWorkers::Register(cwContacts, [this](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
            // This body serves the runs of both computers. It executes during a run, after SetUp
            // has filled LocalContact.
            return std::make_unique<TFakeWorker>(M, Stored, [this](TFakeWorker& W) {
                auto db = W.CreateDB();
                TSyncInfoList pairs(*db, stOwnCloud);
                // The run's database name tells which computer is syncing. at() throws if that
                // database has no contact entered.
                const qint64 local = LocalContact.at(W.ThreadManager().RunDB()->DatabaseName());
                pairs.Add(RemoteContact, local, QString(), QString());
                TSyncEvent stored(true, false);
                // The worker receives pointers or references to locals of this lambda, so pairs
                // and stored are declared before it and outlive it.
                TAttachmentsSyncThread attachments(W.ThreadManager(), itContact, &pairs,
                                                   QStringLiteral("ContAttachments.csv"),
                                                   QStringLiteral("ContAttachments"), stored);
                attachments.Start();
                // Signalled between Start and Finish, as the contacts worker would do once its
                // items are stored. Finish comes last, while the event and the pairs still exist.
                stored.Set();
                attachments.Finish();
            });
        });
        Server->AddFolder(QStringLiteral("/a"));
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/a"), ItemTypeBit(itContact));
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/a"), ItemTypeBit(itContact));
        LocalContact[DB->DatabaseName()] = NewContact(*DB, QStringLiteral("Ann"));
        LocalContact[Second().DatabaseName()] = NewContact(Second(), QStringLiteral("Ann"));
    }
    static qint64 NewContact(TDB& Db, const QString& Name) {
        TContactList list(Db);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        c->Store(false);
        return c->idItem();
    }
    // A null Data makes an attachment that only refers to a file on disk. QByteArray("") is empty
    // but not null, so it would still load data.
    void Attach(TDB& Db, const QString& FileName, const QByteArray& Data) {
        TContactList list(Db);
        list.Load(QString::number(LocalContact.at(Db.DatabaseName())));
        TAttachment* a = list.Get(0)->GetAttachments().AddNew();
        a->SetFileName(FileName);
        a->LastChanged = TDateTime::Now();
        if (!Data.isNull()) a->LoadDataFromStream(TMemoryStream(Data));
        list.Get(0)->GetAttachments().Store(false);
    }
    // File name -> data of the contact's attachments.
    std::map<QString, QByteArray> Attachments(TDB& Db) {
        // The result is keyed by file name, so attachments of equal name fold into one entry, and
        // a link reads as empty data.
        TAttachmentList list(Db, LocalContact.at(Db.DatabaseName()));
        list.Load(true);
        std::map<QString, QByteArray> out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out[list.Get(i)->FileName()] = list.Get(i)->IsLink() ? QByteArray() : list.Get(i)->GetDataStream().Data();
        return out;
    }
    QString Table() const { return QStringLiteral("/a/VexaPlanner/ContAttachments.csv"); }
    // The data file is named after the row's ID in the table, not after the attachment's file
    // name.
    QString DataFile(qint64 ID) const { return QStringLiteral("/a/VexaPlanner/ContAttachments/%1").arg(ID); }
    std::vector<std::unique_ptr<TWDAttachment>> Rows() const { return ReadAttachments(Server->Content(Table())); }
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }

    // Keyed by database name, since each computer has its own id for the contact.
    std::map<QString, qint64> LocalContact;
    qint32 ProfileA = 0, ProfileB = 0;
};

} // namespace

TEST_F(AttachmentsTest, dataAndOnDiskReferencesTravelToTheOtherComputer) {
    Attach(*DB, QStringLiteral("notes.txt"), QByteArray("hello"));
    Attach(*DB, QStringLiteral("/home/ann/big.iso"), QByteArray());
    ASSERT_EQ(SyncA(), QString());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        EXPECT_EQ(r->idParent, RemoteContact);
        // Compares two truths: notes.txt must have a data file, and the on-disk reference must
        // have a row but no data file.
        EXPECT_EQ(Server->Exists(DataFile(r->ID)), r->FileName == QLatin1String("notes.txt")) << r->FileName.toStdString();
        if (r->FileName == QLatin1String("notes.txt")) EXPECT_EQ(Server->Content(DataFile(r->ID)), QByteArray("hello"));
    }
    TDateTime::SetClockForTesting(AttBase + 1.0 / 24);
    ASSERT_EQ(SyncB(), QString());
    const auto b = Attachments(Second());
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b.at(QStringLiteral("notes.txt")), QByteArray("hello"));
    EXPECT_TRUE(b.count(QStringLiteral("/home/ann/big.iso")));
}

TEST_F(AttachmentsTest, rowsWithoutDataAndAttachmentsOfUnsynchronisedParentsLeaveTheServer) {
    Server->AddFolder(QStringLiteral("/a/VexaPlanner"));
    Server->AddFolder(QStringLiteral("/a/VexaPlanner/ContAttachments"));
    Server->AddFile(DataFile(2), QByteArray("orphan"));
    Server->AddFile(Table(), QByteArray("\xEF\xBB\xBFID;idParent;LastChanged;FileName;\r\n"
                                        "1;77;20260302T080000Z;lost.txt;\r\n"
                                        "2;999;20260302T080000Z;x.txt;\r\n"));
    Attach(*DB, QStringLiteral("kept.txt"), QByteArray("k"));
    ASSERT_EQ(SyncA(), QString());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->FileName, QStringLiteral("kept.txt"));
    EXPECT_FALSE(Server->Exists(DataFile(2)));
    EXPECT_EQ(Attachments(*DB).size(), 1u);
}

TEST_F(AttachmentsTest, sameNamedAttachmentsWithinFiveSecondsPairWithoutCopying) {
    Attach(*DB, QStringLiteral("notes.txt"), QByteArray("server"));
    ASSERT_EQ(SyncA(), QString());
    const QByteArray table = Server->Content(Table());
    // Clock values count days, so 3.0 / 86400 is three seconds, inside the five-second window.
    TDateTime::SetClockForTesting(AttBase + 3.0 / 86400);
    Attach(Second(), QStringLiteral("notes.txt"), QByteArray("local"));
    // Drops the uploads of SyncA, so that the PUT check below sees the run of the second computer
    // alone.
    Server->ClearRecords();
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(Attachments(Second()).at(QStringLiteral("notes.txt")), QByteArray("local"));
    EXPECT_EQ(Server->Content(Table()), table);
    EXPECT_TRUE(Server->RecordsOf("PUT").empty());
    TSyncInfoList pairs(Second(), stOwnCloud);
    pairs.Load(ProfileB, -100);
    EXPECT_EQ(pairs.Count(), 1);
}

TEST_F(AttachmentsTest, aCancelWhileTransfersRunCommitsNothing) {
    Attach(*DB, QStringLiteral("notes.txt"), QByteArray("hello"));
    ASSERT_EQ(SyncA(), QString());
    const QByteArray table = Server->Content(Table());
    TBaseOwnCloudThread::CheckpointHook() = [](TBaseOwnCloudThread& W, int Step) {
        if (Step == 6 || Step == 5) W.ThreadManager().Terminate();
    };
    // A cancelled run reports no error. EXPECT lets the test go on after a failure, so the hook is
    // still cleared.
    EXPECT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    EXPECT_TRUE(Attachments(Second()).empty());
    EXPECT_EQ(Server->Content(Table()), table);
    TSyncInfoList pairs(Second(), stOwnCloud);
    pairs.Load(ProfileB, -100);
    EXPECT_EQ(pairs.Count(), 0);
}

TEST_F(AttachmentsTest, anAttachmentChangedWhileTheRunHoldsTheOtherSidesDataKeepsTheUsers) {
    Attach(*DB, QStringLiteral("notes.txt"), QByteArray("first"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(AttBase + 1.0 / 24);
    ASSERT_EQ(SyncB(), QString());
    auto setData = [this](TDB& Db, const QByteArray& Data) {
        TAttachmentList list(Db, LocalContact.at(Db.DatabaseName()));
        list.Load(true);
        // Inside a lambda ASSERT leaves only the lambda, not the test.
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->LoadDataFromStream(TMemoryStream(Data));
        list.Get(0)->LastChanged = TDateTime::Now();
        list.Store(false);
    };
    TDateTime::SetClockForTesting(AttBase + 2.0 / 24);
    setData(*DB, QByteArray("server"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(AttBase + 3.0 / 24);
    // The edit goes in through Other at step 8 of the run, stamped 12:00, while the server's data
    // dates from 11:00. The later stamp lets "local" win in the following runs.
    const auto edited = EditDuringRun<TAttachmentsSyncThread>(
        8, Second().DatabaseName(), [&](TDB& Other) { setData(Other, QByteArray("local")); });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // Without this check the test could pass with no edit made during the run.
    ASSERT_TRUE(*edited);
    EXPECT_EQ(Attachments(Second()).at(QStringLiteral("notes.txt")), QByteArray("local"));
    // The second computer syncs first to send "local" up; only then can the first one fetch it.
    TDateTime::SetClockForTesting(AttBase + 4.0 / 24);
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(AttBase + 5.0 / 24);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Attachments(*DB).at(QStringLiteral("notes.txt")), QByteArray("local"));
    EXPECT_EQ(Attachments(Second()).at(QStringLiteral("notes.txt")), QByteArray("local"));
}
