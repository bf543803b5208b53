// The "cid:" answerer over the registered attachment lists on the embedded
// database: an address no list knows falls through, the first list that
// knows it answers, a list whose read fails is skipped with a log line, the
// bytes come out whole in chunks, and nothing answers after the database
// closed.
#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/settings/Diagnostics.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/window/AttachmentRegistry.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

class CidHandler : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        SetDiagnosticSink([this](const QString& Component, const QString& Text) { FLog << Component + u':' + Text; });
    }
    void TearDown() override {
        for (auto& list : FLists) UnregisterAttachmentList(list.get());
        FLists.clear();
        SetDiagnosticSink({});
        MailModelDBTest::TearDown();
    }
    TAttachmentList& List(TDB& On, const QString& CID, const QByteArray& Data) {
        FLists.push_back(std::make_unique<TAttachmentList>(On, 1000 + qint64(FLists.size())));
        TAttachment* a = FLists.back()->AddNew();
        a->CID = CID;
        a->SetFileName(QStringLiteral("picture.png"));
        if (!Data.isNull()) {
            QBuffer buffer;
            buffer.setData(Data);
            buffer.open(QIODevice::ReadOnly);
            a->LoadDataFromStream(buffer);
        }
        RegisterAttachmentList(FLists.back().get());
        return *FLists.back();
    }

    std::vector<std::unique_ptr<TAttachmentList>> FLists;
    QStringList FLog;
    TDB FClosed; // never opened: every read from it fails
};

TEST_F(CidHandler, anAddressNoListKnowsFallsThrough) {
    List(*DB, QStringLiteral("cid:known@x"), QByteArray("abc"));
    TNSHandler handler;
    EXPECT_FALSE(handler.Start(QStringLiteral("cid:unknown@x")));
    EXPECT_EQ(handler.Size(), 0);
    qint64 count = -1;
    char buffer[4];
    EXPECT_TRUE(handler.Read(buffer, 4, count));
    EXPECT_EQ(count, 0);
}

TEST_F(CidHandler, theFirstRegisteredListAnswersInChunks) {
    QByteArray first;
    for (int i = 0; i < 1000; ++i) first.append(char(i * 7));
    List(*DB, QStringLiteral("cid:pic@x"), first);
    List(*DB, QStringLiteral("cid:pic@x"), QByteArray("second"));
    TNSHandler handler;
    ASSERT_TRUE(handler.Start(QStringLiteral("cid:pic@x")));
    QByteArray got;
    char chunk[64];
    qint64 count = 0;
    bool end = false;
    int reads = 0;
    while (!end && reads++ < 100) {
        end = handler.Read(chunk, sizeof chunk, count);
        got.append(chunk, count);
    }
    EXPECT_TRUE(end);
    EXPECT_EQ(got, first);
    handler.Terminate();
    EXPECT_EQ(handler.Size(), 0);
}

TEST_F(CidHandler, aListWhoseReadFailsIsSkippedWithALogLine) {
    List(FClosed, QStringLiteral("cid:pic@x"), QByteArray()); // its data would come from a closed database
    List(*DB, QStringLiteral("cid:pic@x"), QByteArray("from the second list"));
    TNSHandler handler;
    ASSERT_TRUE(handler.Start(QStringLiteral("cid:pic@x")));
    EXPECT_EQ(handler.ReadAll(), QByteArray("from the second list"));
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_TRUE(FLog[0].contains(QStringLiteral("cid:pic@x")));
}

TEST_F(CidHandler, nothingAnswersAfterTheDatabaseClosed) {
    List(*DB, QStringLiteral("cid:pic@x"), QByteArray("abc"));
    TNSHandler handler;
    EXPECT_TRUE(handler.Start(QStringLiteral("cid:pic@x")));
    TDBEvents::DoEvent(dbeAfterClose);
    EXPECT_FALSE(handler.Start(QStringLiteral("cid:pic@x")));
    EXPECT_EQ(handler.Size(), 0);
}

} // namespace
