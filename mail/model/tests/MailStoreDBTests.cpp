// The message store on the program database: what each operation writes,
// and that a row refused in the middle of an operation leaves every row of
// it as it was, seen from a second connection.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailStore.h"
#include "mail/model/tests/MailModelDBFixture.h"

#include <functional>
#include <memory>

namespace {

using vexatest::MailModelDBTest;

// Each test starts from one account with the folders Inbox, Archive and Old, the last inside
// Inbox, and five messages whose IDs are kept in IDs. The tests call a TMailStore on the shared
// connection and then look at the rows, either through that connection with Value and Count or
// through a second one with Rows, which sees only what was committed.
class MailStoreDBTest : public MailModelDBTest {
protected:
    // The base class goes first because it provides DB. IDs[0] to IDs[3] lie in Inbox with the
    // parents 1000 to 1003; those at even positions are unread. IDs[4] lies in Sub, is unread and
    // has parent 0.
    void SetUp() override {
        MailModelDBTest::SetUp();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        Inbox = NewFolder(QStringLiteral("Inbox"), 0);
        Archive = NewFolder(QStringLiteral("Archive"), 0);
        Sub = NewFolder(QStringLiteral("Old"), Inbox);
        for (int i = 0; i < 4; ++i) IDs.push_back(AddMessage(Inbox, i % 2 == 0, 1000 + i));
        IDs.push_back(AddMessage(Sub, true, 0));
    }
    // The account list was built on *DB, so it is released before the base class takes the
    // database down. Account points into that list and ends with it.
    void TearDown() override {
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    // The folder is stored at once, so its row exists before messages refer to it. A Parent of 0
    // leaves the new folder's own default parent.
    qint64 NewFolder(const QString& Name, qint64 Parent) {
        TMailFolder* f = Account->Folders().AddNew();
        f->SetName(Name);
        if (Parent) f->SetidParent(Parent);
        f->Store(false);
        return f->idItem();
    }
    // Messages are inserted with SQL and not through the store under test. LastChanged gets a
    // fixed day in 2020, so any later restamping is easy to see.
    qint64 AddMessage(qint64 Folder, bool Unread, qint64 Parent) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, LastChanged, "
                            "Subject, Headers, Body, BodyText, Unread, MsgSize, Category) values (%1, %2, %3, %4, "
                            "current_timestamp, timestamp '2020-01-01 10:00:00', 'm', 'H', 'b', '', %5, 10, 0)")
                 .arg(id)
                 .arg(Parent)
                 .arg(Folder)
                 .arg(Account->GetidAccount())
                 .arg(Unread ? 1 : 0));
        return id;
    }
    // Turns positions in IDs into the comma-separated list of message IDs that the store's methods
    // take.
    QString List(std::initializer_list<size_t> At) const {
        QStringList ids;
        for (size_t i : At) ids << QString::number(IDs[i]);
        return ids.join(u',');
    }
    // Every message and folder row as committed, read on a connection of
    // its own.
    QStringList Rows() const {
        // LastChanged is among the columns, so a stamp left behind by an undone operation would
        // show too. Both queries are ordered, which lets two results be compared as lists, and
        // folder rows start with "F" to keep them apart from messages.
        std::unique_ptr<TDB> other = Connect(QStringLiteral("SYSDBA"));
        QStringList rows;
        TSQL& q = *other->PrepareReadSQL(QStringLiteral(
            "select idMessage,idFolder,Unread,Category,idParent,LastChanged,Status from MessageView order by idMessage"));
        q.ExecQuery();
        while (!q.Eof()) {
            QStringList r;
            for (int c = 0; c < 7; ++c) r << q.Fields(c).AsString();
            rows << r.join(u'|');
            q.Next();
        }
        q.Close();
        TSQL& f = *other->PrepareReadSQL(
            QStringLiteral("select idFolder,idParent,Name from MailFolderView order by idFolder"));
        f.ExecQuery();
        while (!f.Eof()) {
            rows << QStringLiteral("F%1|%2|%3").arg(f.Fields(0).AsString(), f.Fields(1).AsString(), f.Fields(2).AsString());
            f.Next();
        }
        f.Close();
        return rows;
    }
    qint64 Value(const QString& Column, qint64 ID) {
        return DB->ReadFieldAsInt64(QStringLiteral("select %1 from MessageView where idMessage=%2").arg(Column).arg(ID));
    }
    // Refuses any write of the trigger's kind to the row named.
    void Refuse(const QString& Table, const QString& Event, const QString& Column, qint64 ID) {
        // The exception must exist before the trigger that names it. Both have fixed names, so one
        // refusal has to be dropped before the next is made. The column is given as new.X for an
        // update and old.X for a delete, where the row has no new version.
        Exec(QStringLiteral("create exception MAILSTOREFAULT 'refused'"));
        Exec(QStringLiteral("create trigger MAILSTOREFAULT_T for %1 before %2 as begin if (%3 = %4) then "
                            "exception MAILSTOREFAULT; end")
                 .arg(Table, Event, Column)
                 .arg(ID));
    }

    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0, Archive = 0, Sub = 0;
    std::vector<qint64> IDs;
};

// The moved messages get the parent -1 in place of 1000 and 1001. The first was unread and the
// second read, so Keep gives 1 and 0, while Read and Unread bring both to the same mark.
TEST_F(MailStoreDBTest, aMoveTakesTheMessagesOutOfTheirConversationsAndSetsTheReadMarkAsAsked) {
    const struct {
        TMailReadMark Mark;
        qint64 Unread[2];
    } cases[] = {{TMailReadMark::Keep, {1, 0}}, {TMailReadMark::Read, {0, 0}}, {TMailReadMark::Unread, {1, 1}}};
    for (const auto& c : cases) {
        const QStringList moved = TMailStore(*DB).MoveMessages(List({0, 1}), Archive, c.Mark);
        EXPECT_EQ(moved, List({0, 1}).split(u','));
        for (size_t i : {0, 1}) {
            EXPECT_EQ(Value(QStringLiteral("idFolder"), IDs[i]), Archive);
            EXPECT_EQ(Value(QStringLiteral("idParent"), IDs[i]), -1);
            EXPECT_EQ(Value(QStringLiteral("Unread"), IDs[i]), c.Unread[i]) << int(c.Mark) << ' ' << i;
        }
        // Back as they were for the next case.
        Exec(QStringLiteral("update MessageView set idFolder=%1,Unread=1 where idMessage=%2").arg(Inbox).arg(IDs[0]));
        Exec(QStringLiteral("update MessageView set idFolder=%1,Unread=0 where idMessage=%2").arg(Inbox).arg(IDs[1]));
    }
    EXPECT_EQ(Value(QStringLiteral("idFolder"), IDs[2]), Inbox) << "a message not named stays";
}

TEST_F(MailStoreDBTest, aMoveStoppedByItsStepKeepsTheRowsDoneAndLeavesTheRest) {
    // The step is given the number of messages done and ends the move by returning false, here at
    // 2 of 4. Stopping is not a failure: the first two stay moved, and just their IDs are
    // returned.
    const QStringList moved =
        TMailStore(*DB).MoveMessages(List({0, 1, 2, 3}), Archive, TMailReadMark::Keep, [](int Done) { return Done < 2; });
    EXPECT_EQ(moved, List({0, 1}).split(u','));
    EXPECT_FALSE(DB->InTransaction(1)) << "the rows done are committed";
    const qint64 expected[] = {Archive, Archive, Inbox, Inbox};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Value(QStringLiteral("idFolder"), IDs[i]), expected[i]) << i;
}

// A changed stamp means a changed row, so rows that already hold the wanted value must not be
// written again.
TEST_F(MailStoreDBTest, marksAndCategoriesLeaveTheStampOfRowsThatHoldThemAlready) {
    auto stampOf = [&](qint64 ID) {
        return DB->ReadFieldAsString(QStringLiteral("select LastChanged from MessageView where idMessage=%1").arg(ID));
    };
    // This one stamp serves for all messages, since they were inserted with the same time. The
    // check after it makes sure the fixed 2020 value really was stored.
    const QString untouched = stampOf(IDs[1]);
    ASSERT_TRUE(untouched.contains(QStringLiteral("2020"))) << untouched.toStdString();
    TMailStore(*DB).SetUnread(List({0, 1}), false); // 0 was unread, 1 was read
    EXPECT_EQ(Value(QStringLiteral("Unread"), IDs[0]), 0);
    EXPECT_NE(stampOf(IDs[0]), untouched);
    EXPECT_EQ(stampOf(IDs[1]), untouched);
    TMailStore(*DB).SetCategory(List({2}), 7);
    // Message 2 goes from 7 back to 0, while message 3 had 0 all along and keeps its stamp.
    TMailStore(*DB).SetCategory(List({2, 3}), 0);
    EXPECT_EQ(Value(QStringLiteral("Category"), IDs[2]), 0);
    EXPECT_EQ(stampOf(IDs[3]), untouched) << "already without a category";
    // The shift binds first, so the value is 2 + 512 = 514 and has to be stored whole.
    TMailStore(*DB).SetMessageStatus(IDs[3], 2 | 1 << 9);
    EXPECT_EQ(Value(QStringLiteral("Status"), IDs[3]), 2 | 1 << 9);
}

// The caller's condition picks the rows; they keep their conversations but
// take a new change stamp (a database sync finds the move by it), and the
// other rows stay where they are, stamps and all.
TEST_F(MailStoreDBTest, aMoveByConditionMovesTheRowsItSelectsAndStampsThem) {
    auto stampOf = [&](qint64 ID) {
        return DB->ReadFieldAsString(QStringLiteral("select LastChanged from MessageView where idMessage=%1").arg(ID));
    };
    const QString stamp = stampOf(IDs[0]);
    ASSERT_TRUE(stamp.contains(QStringLiteral("2020"))) << stamp.toStdString();
    // The condition's parameters start at P1, and the callback fills exactly those two; slot 0 is
    // not the caller's.
    const int moved = TMailStore(*DB).MoveMessagesWhere(Archive, QStringLiteral("idFolder=:P1 and Unread=:P2"),
                                                        [&](TSQL& Statement) {
                                                            Statement.Params()[1].SetAsInt64(Inbox);
                                                            Statement.Params()[2].SetAsInteger(1);
                                                        });
    EXPECT_EQ(moved, 2);
    // Messages 0 and 2 are unread and in Inbox. Message 4 is unread as well but lies in Sub, so
    // the folder part of the condition keeps it out.
    const qint64 folders[] = {Archive, Inbox, Archive, Inbox, Sub};
    for (size_t i = 0; i < IDs.size(); ++i) EXPECT_EQ(Value(QStringLiteral("idFolder"), IDs[i]), folders[i]) << i;
    // The parent survives here, unlike in MoveMessages, which sets it to -1.
    EXPECT_EQ(Value(QStringLiteral("idParent"), IDs[2]), 1002);
    EXPECT_NE(stampOf(IDs[0]), stamp);
    EXPECT_NE(stampOf(IDs[2]), stamp);
    EXPECT_EQ(stampOf(IDs[1]), stamp) << "not selected";
    EXPECT_FALSE(DB->InTransaction(1));
}

TEST_F(MailStoreDBTest, threadParentsAreWrittenOnlyWhereTheyDifferWhenAsked) {
    TMailStore store(*DB);
    // With true as the last argument, rows that already have the parent are skipped and not
    // counted, so the same call gives 2 and then 0. With false both are written again. An empty
    // list writes nothing and gives 0.
    EXPECT_EQ(store.SetThreadParents({IDs[1], IDs[2]}, IDs[0], true), 2);
    EXPECT_EQ(Value(QStringLiteral("idParent"), IDs[2]), IDs[0]);
    EXPECT_EQ(store.SetThreadParents({IDs[1], IDs[2]}, IDs[0], true), 0) << "both hold that parent already";
    EXPECT_EQ(store.SetThreadParents({IDs[1], IDs[2]}, IDs[0], false), 2);
    EXPECT_EQ(store.SetThreadParents({}, IDs[0], false), 0);
}

TEST_F(MailStoreDBTest, emptyingAFolderTakesItsMessagesAndSubfoldersTogether) {
    // The count of 4 covers Inbox's own messages; the one in Sub is not part of it. Inbox itself
    // stays.
    const TMailStore::TEmptied e = TMailStore(*DB).EmptyFolder(Inbox);
    EXPECT_EQ(e.Messages, 4);
    EXPECT_EQ(e.Folders, 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView where idFolder=%1").arg(Inbox)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where idFolder=%1").arg(Sub)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where idFolder=%1").arg(Inbox)), 1);
}

TEST_F(MailStoreDBTest, theTrashMovesSomeAndDeletesTheOthers) {
    // Each pair is a message and its target folder, and a target of 0 means the message is
    // deleted. One call handles both kinds.
    TMailStore(*DB).TrashMessages({{IDs[0], Archive}, {IDs[1], 0}});
    EXPECT_EQ(Value(QStringLiteral("idFolder"), IDs[0]), Archive);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView where idMessage=%1").arg(IDs[1])), 0);
}

// A row refused after others of the same operation were written: nothing of
// the operation is committed, the error reaches the caller, and the
// connection is ready for the next write.
TEST_F(MailStoreDBTest, aRowRefusedInTheMiddleLeavesEveryRowOfTheOperationAsItWas) {
    struct TCase {
        const char* Name;
        QString Table, Event, Column;
        size_t Refused; // index into IDs, or the subfolder when >= IDs
        std::function<void(TMailStore&)> Run;
    };
    // The lambdas read IDs and Sub when they run, not when this table is built, so they still fit
    // after the loop has replaced the messages. For the read mark the refused row must be one that
    // is read, such as 3: rows 0 and 2 are unread already and would not be written, so the trigger
    // would never fire on them. The triggers sit on the tables beneath the views that the
    // statements use.
    const std::vector<TCase> cases = {
        {"move", "MESSAGES", "update", "new.IDMESSAGE", 2,
         [&](TMailStore& S) { S.MoveMessages(List({0, 1, 2, 3}), Archive, TMailReadMark::Read); }},
        {"delete", "MESSAGES", "delete", "old.IDMESSAGE", 2, [&](TMailStore& S) { S.DeleteMessages(List({0, 1, 2, 3})); }},
        {"read mark", "MESSAGES", "update", "new.IDMESSAGE", 3,
         [&](TMailStore& S) { S.SetUnread(List({0, 1, 2, 3}), true); }},
        {"category", "MESSAGES", "update", "new.IDMESSAGE", 3,
         [&](TMailStore& S) { S.SetCategory(List({0, 1, 2, 3}), 9); }},
        {"trash", "MESSAGES", "delete", "old.IDMESSAGE", 3,
         [&](TMailStore& S) { S.TrashMessages({{IDs[0], Archive}, {IDs[1], 0}, {IDs[2], Archive}, {IDs[3], 0}}); }},
        {"move by condition", "MESSAGES", "update", "new.IDMESSAGE", 2,
         [&](TMailStore& S) {
             S.MoveMessagesWhere(Archive, QStringLiteral("idFolder=:P1"),
                                 [&](TSQL& Statement) { Statement.Params()[1].SetAsInt64(Inbox); });
         }},
        {"empty folder", "MAILFOLDERS", "delete", "old.IDFOLDER", 99, [&](TMailStore& S) { S.EmptyFolder(Inbox); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 99 of the last case lies past the end of IDs and selects the subfolder.
        Refuse(c.Table, c.Event, c.Column, c.Refused < IDs.size() ? IDs[c.Refused] : Sub);
        // Taken after the trigger is in place and before the store runs, so the comparison covers
        // the operation alone.
        const QStringList before = Rows();
        TMailStore store(*DB);
        EXPECT_ANY_THROW(c.Run(store));
        EXPECT_FALSE(DB->InTransaction(1));
        EXPECT_EQ(Rows(), before);
        // The statements prepared with the trigger in place go first.
        DB->FreeWritePools();
        // The trigger goes before the exception it depends on.
        Exec(QStringLiteral("drop trigger MAILSTOREFAULT_T"));
        Exec(QStringLiteral("drop exception MAILSTOREFAULT"));
        // The same operation goes through once the row is accepted.
        EXPECT_NO_THROW(c.Run(store));
        // The same store object is used again after its failure, and this time its changes must be
        // committed for Rows to see them.
        EXPECT_NE(Rows(), before);
        // A fresh set for the next case.
        Exec(QStringLiteral("delete from MessageView"));
        // Only emptying Inbox removes the subfolder. It then comes back under a new ID, which the
        // last message below needs.
        if (Count(QStringLiteral("select count(*) from MailFolderView where idFolder=%1").arg(Sub)) == 0)
            Sub = NewFolder(QStringLiteral("Old"), Inbox);
        IDs.clear();
        for (int i = 0; i < 4; ++i) IDs.push_back(AddMessage(Inbox, i % 2 == 0, 1000 + i));
        IDs.push_back(AddMessage(Sub, true, 0));
    }
}

TEST_F(MailStoreDBTest, retrievedRowsAreForgottenByTheirIdsOrAllForOneAccountOnly) {
    const TDateTime when = TDateTime::Now();
    // Account 8 shares the ID "U1" with account 7, so forgetting by message ID alone would remove
    // a row too many.
    for (const char* uid : {"U1", "U2", "U3"}) AddRetrievedInfo(*DB, 7, QString::fromLatin1(uid), when);
    AddRetrievedInfo(*DB, 8, QStringLiteral("U1"), when);
    // The parameter hides the fixture's Account member; here it is a plain account number.
    auto rows = [&](qint64 Account) {
        return Count(QStringLiteral("select count(*) from ReceivedMessageView where idAccount=%1").arg(Account));
    };
    TMailStore(*DB).ForgetRetrieved(7, {QStringLiteral("U1"), QStringLiteral("U3")});
    EXPECT_EQ(rows(7), 1);
    EXPECT_EQ(rows(8), 1);
    TMailStore(*DB).ForgetAllRetrieved(7);
    EXPECT_EQ(rows(7), 0);
    EXPECT_EQ(rows(8), 1);
}

TEST_F(MailStoreDBTest, insideACallersTransactionTheStoreLeavesTheCommitToIt) {
    {
        // The caller's transaction is open before the store starts, so the deletion joins it and
        // must leave it open. The rollback then brings the message back, which could not happen
        // had the store committed by itself.
        TWriteTransaction outer(*DB);
        TMailStore(*DB).DeleteMessages(List({0}));
        EXPECT_TRUE(DB->InTransaction(1));
        outer.Rollback();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView where idMessage=%1").arg(IDs[0])), 1);
}

} // namespace
