// The message thread rebuild on an embedded database: conversation columns
// and address rows from deflated headers, with workers sharing a queue.
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/UpdateMessagesThread.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/tests/DBTestSchema.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "testing/TestSupport.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

// compressBound gives the worst-case length, so one compress2 call cannot run out of room. The
// result is a zlib stream with header and checksum. The check is an EXPECT because gtest's ASSERT
// macros only work in functions that return void.
QByteArray Deflate(const QByteArray& text) {
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    // compress2 has replaced size with the number of bytes it wrote. Without this cut the stored
    // value would end in zero bytes that are not part of the stream.
    out.resize(qsizetype(size));
    return out;
}

struct TMessageRow {
    QString MessageID;
    QString Thread;
    // Parent 0 is what the tests expect for a message without a parent, so the default is a number
    // no expected row uses. A message that is not in the table then reads as -99 and cannot pass
    // for one without a parent.
    qint64 Parent = -99;
    // Compares all three members, so one EXPECT_EQ covers the whole row.
    bool operator==(const TMessageRow&) const = default;
};

// One address row of a message. The tests expect Type 0 for an address taken from From and 1 for
// one taken from To; User is the message's own user.
struct TEmailRow {
    QString Email;
    int Type = -1;
    int User = -1;
    bool operator==(const TEmailRow&) const = default;
};

// gtest finds PrintTo through the argument's namespace, so it has to stay beside the struct.
// Without it a failed comparison would show the row as raw bytes.
void PrintTo(const TMessageRow& r, std::ostream* os) {
    *os << "{\"" << r.MessageID.toStdString() << "\", \"" << r.Thread.toStdString() << "\", " << r.Parent
        << "}";
}

void PrintTo(const TEmailRow& r, std::ostream* os) {
    *os << "{\"" << r.Email.toStdString() << "\", " << r.Type << ", user " << r.User << "}";
}

// A database with the message tables, the SQL log writing no file, and
// helpers to store messages and run workers.
class UpdateMessagesTest : public ::testing::Test {
protected:
    // LogsDir and the FullLogs setting outlive the fixture, so their values are saved before they
    // are changed. Both are changed before the database is opened, so that it opens with the
    // test's values in place.
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        FSavedFullLogs = Settings::Sync::FullLogs.Get();
        LogsDir = FLogs.Path() + u'/';
        Settings::Sync::FullLogs = false;
        ClearActionLogForTesting();
        db = vexatest::OpenTestDB(file, true);
    }
    void TearDown() override {
        // Closed here and not left to the member's destructor, which runs only after TearDown,
        // when LogsDir already points to the saved folder again.
        db.reset();
        ClearActionLogForTesting();
        Settings::Sync::FullLogs = FSavedFullLogs;
        LogsDir = FSavedLogsDir;
    }

    // Headers as lines joined with CR LF, deflated; created in the order of the calls.
    void AddMessage(qint64 id, qint32 folder, const QStringList& headers, qint32 user = 1) {
        // The last line gets its CR LF as well: {"Message-ID: <a@x>", "Subject: start"} is stored
        // as the deflated form of "Message-ID: <a@x>\r\nSubject: start\r\n".
        AddRawMessage(id, folder,
                      Deflate((headers.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()),
                      user);
    }
    // Stored as given; a null array stores NULL.
    void AddRawMessage(qint64 id, qint32 folder, const QByteArray& stored, qint32 user = 1) {
        // Each message is committed before the call returns, so the workers, which start later,
        // find it in the table.
        db->StartTransaction(1);
        TSQL* sql = db->PrepareWriteSQL(
            1, QStringLiteral("insert into Messages (idMessage,idFolder,idUser,Created,Headers) "
                              "values(:P0,:P1,:P2,:P3,:P4)"));
        sql->Params()[0].SetAsInt64(id);
        sql->Params()[1].SetAsInteger(folder);
        sql->Params()[2].SetAsInteger(user);
        // A day is 1.0, so 1/1440 is a minute: the first message gets 00:00, the third 00:02. The
        // times must rise strictly, because the conversation tests depend on which message is
        // first or latest by CREATED.
        sql->Params()[3].SetAsDateTime(TDateTime::Encode(2024, 1, 1) + (FCreated++) / 1440.0);
        if (stored.isNull())
            sql->Params()[4].SetIsNull(true);
        else
            sql->Params()[4].SetAsRawByteString(stored);
        sql->ExecQuery();
        db->CommitTransaction(1);
        ++FMessageCount;
    }

    // Runs `workers` workers over the folders and waits for all of them.
    std::vector<std::unique_ptr<TUpdateMessagesThread>> Rebuild(std::initializer_list<qint32> folders,
                                                                int workers = 1) {
        // The queue is filled before the first worker exists, so none can find it empty too early.
        // It is a local that the workers use, so the wait() loop below must end them all before
        // this function returns.
        TFolderQueue queue;
        for (qint32 f : folders)
            queue.Add(f);
        std::vector<std::unique_ptr<TUpdateMessagesThread>> threads;
        // Nothing here calls start(): a worker has to begin by itself once it is constructed.
        for (int i = 0; i < workers; ++i)
            threads.push_back(std::make_unique<TUpdateMessagesThread>(*db, queue));
        // One limit of two minutes for all workers together, not for each.
        QDeadlineTimer deadline(120000);
        for (const auto& t : threads) {
            while (!t->FFinished.load() && !deadline.hasExpired())
                QThread::msleep(5);
            EXPECT_TRUE(t->FFinished.load()) << "a worker did not finish in time";
        }
        // wait() returns when the thread itself has ended, so the callers can read ErrorText(),
        // FailedFolder() and the counts with no worker still writing them.
        for (const auto& t : threads)
            t->wait();
        // Holds after a failure too: the other worker has to take the folders that are left.
        EXPECT_EQ(queue.Count(), 0);
        return threads;
    }

    TMessageRow Row(qint64 id) {
        TSQL* sql = db->PrepareReadSQL(
            QStringLiteral("select idMessageStr,idThread,idParent from Messages where idMessage=:P0"));
        sql->Params()[0].SetAsInt64(id);
        sql->ExecQuery();
        TMessageRow r;
        // Without a row the defaults stay, so a wrong id shows as {"", "", -99}.
        if (!sql->Eof()) r = {sql->Fields(0).AsString(), sql->Fields(1).AsString(), sql->Fields(2).AsInt64()};
        sql->Close();
        return r;
    }

    // Sorting by address makes the result independent of the order in which the rows were written.
    // An address stored twice gives two entries, so it fails a comparison with the expected list.
    std::vector<TEmailRow> Emails(qint64 id) {
        TSQL* sql = db->PrepareReadSQL(QStringLiteral(
            "select Email,EmailType,idUser from MessageEmails where idMessage=:P0 order by Email"));
        sql->Params()[0].SetAsInt64(id);
        sql->ExecQuery();
        std::vector<TEmailRow> rows;
        while (!sql->Eof()) {
            rows.push_back(
                {sql->Fields(0).AsString(), sql->Fields(1).AsInteger(), sql->Fields(2).AsInteger()});
            sql->Next();
        }
        sql->Close();
        return rows;
    }

    qint32 EmailRowCount() {
        return db->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageEmails"));
    }

    // The sum does not depend on which worker took which folder, and it includes a worker that
    // failed.
    static qint32 Total(const std::vector<std::unique_ptr<TUpdateMessagesThread>>& threads) {
        qint32 n = 0;
        for (const auto& t : threads)
            n += t->FTotalCount.load();
        return n;
    }

    // Declared before db, so that on destruction the database object goes before its file.
    vexatest::TempDatabase file;
    std::unique_ptr<TDB> db;
    int FMessageCount = 0;

private:
    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    bool FSavedFullLogs = true;
    // Minutes added to CREATED. gtest builds a new fixture for each test, so the count starts at 0
    // every time.
    int FCreated = 0;
};

// The expected Thread is the first id in References, or the In-Reply-To id when there are no
// References. It is text from the header and needs no such message in the folder; Parent is an
// idMessage found there, or 0.
TEST_F(UpdateMessagesTest, ConversationColumnsWithinAFolder) {
    // In the order of CREATED.
    AddMessage(1, 7, {"Message-ID: <a@x>", "Subject: start"});
    AddMessage(2, 7, {"Message-ID: <b@x>", "In-Reply-To: <a@x>", "References: <a@x>"});
    // Root and parent differ here: Thread is a@x, the first reference, while Parent is 2, the
    // message named by In-Reply-To.
    AddMessage(3, 7, {"Message-ID: <c@x>", "In-Reply-To: <b@x>", "References: <a@x> <b@x>"});
    // Parent missing: the latest message the References name.
    AddMessage(4, 7, {"Message-ID: <d@x>", "In-Reply-To: <zz@x>", "References: <a@x> <c@x> <yy@x>"});
    // Neither parent nor References in the folder: the first message with the same root.
    AddMessage(5, 7, {"Message-ID: <f@x>", "In-Reply-To: <p1@x>", "References: <r@x> <p1@x>"});
    // The comma between the ids must not become part of the root. Read as r@x, it matches message
    // 5, which is the parent.
    AddMessage(6, 7, {"Message-ID: <g@x>", "In-Reply-To: <p2@x>", "References: <r@x>, <p2@x>"});
    // Messages 5 and 6 both have the root r@x; the earlier one is taken, so Parent is 5.
    AddMessage(7, 7, {"Message-ID: <h@x>", "In-Reply-To: <p3@x>", "References: <r@x> <p3@x>"});
    // A reply stored before the message it answers does not find it.
    AddMessage(8, 7, {"Message-ID: <early@x>", "In-Reply-To: <late@x>"});
    AddMessage(9, 7, {"Message-ID: <late@x>"});
    // Message-IDs compare without regard to case; folded header lines.
    AddMessage(10, 7, {"Message-ID:", " <fold@x>", "In-Reply-To: <A@X>"});
    // A message naming itself is not its own parent.
    AddMessage(11, 7, {"Message-ID: <self@x>", "In-Reply-To: <self@x>"});
    // A second message with a known Message-ID: the first keeps it.
    AddMessage(12, 7, {"Message-ID: <A@x>"});
    // Both 1 and 12 carry this id apart from case. The expected parent is 1, although 12 is
    // nearer.
    AddMessage(13, 7, {"Message-ID: <i@x>", "In-Reply-To: <a@x>"});
    // A body line that looks like a header is not read.
    AddMessage(14, 7, {"Message-ID: <j@x>", "", "In-Reply-To: <a@x>"});

    const auto threads = Rebuild({7});
    EXPECT_EQ(threads[0]->ErrorText(), QString());
    EXPECT_EQ(Total(threads), 14);

    const std::map<qint64, TMessageRow> expected = {
        {1, {"a@x", "", 0}},        {2, {"b@x", "a@x", 1}},        {3, {"c@x", "a@x", 2}},
        {4, {"d@x", "a@x", 3}},     {5, {"f@x", "r@x", 0}},        {6, {"g@x", "r@x", 5}},
        {7, {"h@x", "r@x", 5}},     {8, {"early@x", "late@x", 0}}, {9, {"late@x", "", 0}},
        {10, {"fold@x", "A@X", 1}}, {11, {"self@x", "self@x", 0}}, {12, {"A@x", "", 0}},
        {13, {"i@x", "a@x", 1}},    {14, {"j@x", "", 0}},
    };
    for (const auto& [id, row] : expected)
        EXPECT_EQ(Row(id), row) << "message " << id;
}

// Addresses are expected in lower case, once per message, with the type of their first header: ann
// stays 0 from From despite the Cc, bob stays 1 from To. The comma inside the quoted "Smith, Carl"
// does not split the entry, and eve from Bcc gets no row.
TEST_F(UpdateMessagesTest, AddressRowsOncePerAddress) {
    AddMessage(1, 3,
               {"Message-ID: <m1@x>", "From: Ann <Ann@Example.com>",
                "To: bob@x.org, \"Smith, Carl\" <CARL@x.org>,", "  dora@x.org",
                "Cc: Bob <BOB@x.org>, ann@example.com", "Bcc: undisclosed-recipients:;", "Bcc: eve@x.org"},
               4);
    // The group's name and its closing semicolon belong to no address, which leaves gus and hal.
    // The Cc repeats gus and adds nothing.
    AddMessage(2, 3, {"Message-ID: <m2@x>", "To: Group: gus@x.org, Hal <hal@x.org>;", "Cc: gus@x.org"}, 5);
    const auto threads = Rebuild({3});
    EXPECT_EQ(threads[0]->ErrorText(), QString());
    EXPECT_EQ(
        Emails(1),
        (std::vector<TEmailRow>{
            {"ann@example.com", 0, 4}, {"bob@x.org", 1, 4}, {"carl@x.org", 1, 4}, {"dora@x.org", 1, 4}}));
    EXPECT_EQ(Emails(2), (std::vector<TEmailRow>{{"gus@x.org", 1, 5}, {"hal@x.org", 1, 5}}));
}

// Unreadable headers are not errors: the worker reports none and counts all seven messages.
// Message 1 exists so that a broken message read even in part would show, with known@x as its
// thread and 1 as its parent.
TEST_F(UpdateMessagesTest, UnreadableHeadersGiveEmptyColumnsAndNoAddresses) {
    AddMessage(1, 5, {"Message-ID: <known@x>"});
    AddRawMessage(2, 5, QByteArray());
    // Plain text is not a zlib stream.
    AddRawMessage(3, 5, "Message-ID: <plain@x>\r\nIn-Reply-To: <known@x>\r\nTo: a@x.org\r\n");
    // A stream cut short.
    const QByteArray whole = Deflate("Message-ID: <cut@x>\r\nIn-Reply-To: <known@x>\r\nTo: b@x.org\r\n");
    // The six bytes are the four-byte checksum and the last two of the compressed data. Much of
    // the text could still be inflated, but none of it may be used.
    AddRawMessage(4, 5, whole.left(whole.size() - 6));
    // A damaged stream.
    QByteArray damaged = whole;
    // XOR with a nonzero value always changes the byte. In the middle it leaves the zlib header
    // intact, so the damage shows only during inflating or at the checksum.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    AddRawMessage(5, 5, damaged);
    // Header lines that carry nothing usable.
    AddMessage(6, 5,
               {"Message-ID:", "In-Reply-To:  ", "References: , ,", "To: (unclosed", "Cc: \"", "From: <>",
                QString::fromLatin1("\x01\x02\xff\xfe no colon"), "Bcc: just a name"});
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first one and be empty.
    AddRawMessage(7, 5, Deflate(QByteArray("\0\0\xff Message-ID \0 <z@x>", 20)));

    const auto threads = Rebuild({5});
    EXPECT_EQ(threads[0]->ErrorText(), QString());
    EXPECT_EQ(Total(threads), 7);
    for (qint64 id = 2; id <= 7; ++id) {
        EXPECT_EQ(Row(id), (TMessageRow{"", "", 0})) << "message " << id;
        EXPECT_TRUE(Emails(id).empty()) << "message " << id;
    }
    EXPECT_EQ(Row(1), (TMessageRow{"known@x", "", 0}));
}

TEST_F(UpdateMessagesTest, TwoFoldersTwoWorkersEachFolderOnce) {
    for (qint32 folder : {10, 20}) {
        for (int i = 0; i < 30; ++i) {
            const qint64 id = folder * 100 + i;
            // Every message names three different addresses: 1005 has user5, all and user6. That
            // makes 60 * 3 = 180 rows when each folder is done once.
            QStringList headers = {QStringLiteral("Message-ID: <m%1@x>").arg(id),
                                   QStringLiteral("From: user%1@x.org").arg(i),
                                   QStringLiteral("To: all@x.org, user%1@x.org").arg(i + 1)};
            // Replies to the folder's first message; the first of folder 20
            // answers one in folder 10, which it must not find.
            if (i > 0 || folder == 20)
                headers << QStringLiteral("In-Reply-To: <m%1@x>").arg(i > 0 ? folder * 100 : 1000);
            AddMessage(id, folder, headers);
        }
    }
    const auto threads = Rebuild({10, 20}, 2);
    for (const auto& t : threads)
        EXPECT_EQ(t->ErrorText(), QString());
    EXPECT_EQ(Total(threads), 60);
    // A folder done twice would have doubled its address rows.
    EXPECT_EQ(EmailRowCount(), 60 * 3);
    EXPECT_EQ(Row(1000).Parent, 0);
    EXPECT_EQ(Row(1005).Parent, 1000);
    // The thread still names m1000@x from the header, while the parent is looked up within folder
    // 20 only and stays 0.
    EXPECT_EQ(Row(2000), (TMessageRow{"m2000@x", "m1000@x", 0}));
    EXPECT_EQ(Row(2005).Parent, 2000);
}

TEST_F(UpdateMessagesTest, FailingFolderIsLoggedAndTheOtherWorkerFinishes) {
    // The second message of folder 2 cannot be updated.
    vexatest::ExecuteImmediate(*db->DB(),
                               QStringLiteral("create exception E_REBUILD_REFUSED 'rebuild refused'"));
    // The trigger fires on updates only, so AddMessage can still insert message 202 and the error
    // comes first in the rebuild.
    vexatest::ExecuteImmediate(
        *db->DB(), QStringLiteral("create trigger MESSAGES_BU_TEST for MESSAGES before update as "
                                  "begin if (new.IDMESSAGE = 202) then exception E_REBUILD_REFUSED; end"));
    for (qint32 folder : {1, 2, 3})
        for (int i = 1; i <= 3; ++i)
            AddMessage(
                folder * 100 + i, folder,
                {QStringLiteral("Message-ID: <m%1@x>").arg(folder * 100 + i), QStringLiteral("To: t@x.org")});

    const auto threads = Rebuild({1, 2, 3}, 2);
    int failed = 0;
    // Which worker gets folder 2 depends on timing, so the loop looks for the failed one instead
    // of expecting it at a fixed index.
    for (const auto& t : threads) {
        if (t->ErrorText().isEmpty()) continue;
        ++failed;
        EXPECT_EQ(t->FailedFolder(), 2);
        EXPECT_TRUE(t->ErrorText().contains(QStringLiteral("rebuild refused")))
            << t->ErrorText().toStdString();
    }
    EXPECT_EQ(failed, 1);
    // SetUp cleared the log, so the text comes from this test alone.
    const QString log = ActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("folder 2 failed"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("rebuild refused"))) << log.toStdString();

    // Folders 1 and 3 are done; folder 2's work is rolled back, its first
    // message included.
    for (qint32 folder : {1, 3})
        for (int i = 1; i <= 3; ++i) {
            const qint64 id = folder * 100 + i;
            EXPECT_EQ(Row(id).MessageID, QStringLiteral("m%1@x").arg(id));
            EXPECT_EQ(Emails(id).size(), 1u) << id;
        }
    // Message 201 was updated before 202 failed, and it too must read as untouched. The worker's
    // counter is not undone with the transaction, hence the total of 3 + 3 + 1 = 7 below.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Row(200 + i), (TMessageRow{"", "", 0}));
        EXPECT_TRUE(Emails(200 + i).empty());
    }
    // The failing worker counted the message it finished before the error.
    EXPECT_EQ(Total(threads), 7);
}

TEST_F(UpdateMessagesTest, EmptyQueueAndEmptyFolder) {
    AddMessage(1, 1, {"Message-ID: <a@x>"});
    // With nothing queued both workers have to end by themselves. Message 1 is in folder 1, which
    // was not queued, so its Message-ID column stays empty.
    const auto none = Rebuild({}, 2);
    EXPECT_EQ(Total(none), 0);
    EXPECT_EQ(Row(1).MessageID, QString());
    // No message is in folder 99: that counts as done, with no error and a total of 0.
    const auto empty = Rebuild({99});
    EXPECT_EQ(empty[0]->ErrorText(), QString());
    EXPECT_EQ(Total(empty), 0);
}

} // namespace
