// The mail of a contact over a real database: the count with and without
// its limit, each message once however many of the addresses it carries,
// deleted-items folders left out (also beside an account without one),
// large address groups split into several statements, and the search
// thread's result event.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/utils/ItemID.h"
#include "modules/tags/MailSearch.h"
#include "testing/TestSupport.h"

#include <QObject>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Receives the search's result events.
class MailSearchTestWindow : public QObject {
public:
    QList<int> Requests;
    // A posted event is delivered on the thread this object lives in, so Requests needs no lock.
    // The cast relies on the event number alone. Other events must still reach QObject.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(MailSearchDoneEventType)) {
            Requests << static_cast<TMailSearchDoneEvent*>(e)->Request();
            return true;
        }
        return QObject::event(e);
    }
};

// Folder numbers carry their account: the inbox is account * 10 + 1 and the deleted-items folder
// account * 10 + 2. AddMessage and AddMessages get the account back by dividing by ten, so folder
// 21 belongs to account 2. Folders added by hand must follow the same scheme.
class MailSearchDBTest : public vexatest::SchemaTest {
protected:
    // An account with an inbox and, unless told otherwise, a deleted-items folder.
    void AddAccount(qint64 Account, bool WithDeletedFolder) {
        // The value for DelFolder goes in as bare SQL text, so an account without such a folder
        // gets a real null and not a number.
        Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, DelFolder) values "
                            "(%1, 'Account %1', %1, %2)")
                 .arg(Account)
                 .arg(WithDeletedFolder ? QString::number(Account * 10 + 2) : QStringLiteral("null")));
        AddFolder(Account * 10 + 1, Account, QStringLiteral("Inbox"));
        if (WithDeletedFolder) AddFolder(Account * 10 + 2, Account, QStringLiteral("Deleted"));
    }
    void AddFolder(qint64 Folder, qint64 Account, const QString& Name) {
        Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType) "
                            "values (%1, 0, %2, '%3', 0, 0)")
                 .arg(Folder)
                 .arg(Account)
                 .arg(Name));
    }
    // Addresses are pasted between quotes in the statement, so they must not contain an
    // apostrophe. Each address becomes a row of its own, which is what lets one message match a
    // search several times.
    qint64 AddMessage(qint64 Folder, const QStringList& Addresses) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, LastChanged, "
                            "Subject, CharSet) values (%1, 0, %2, %3, current_timestamp, current_timestamp, 'm', "
                            "'utf-8')")
                 .arg(id)
                 .arg(Folder)
                 .arg(Folder / 10));
        for (const QString& a : Addresses)
            Exec(QStringLiteral("insert into MessageEmailView (idMessage, Email, EmailType) values (%1, '%2', 1)")
                     .arg(id)
                     .arg(a));
        return id;
    }
    // Count messages in the folder, each carrying the address, in one block.
    void AddMessages(qint64 Folder, int Count, const QString& Address) {
        // Only one id is drawn; the messages get base + 1 up to base + Count from row_number.
        // Joining the system table with itself just supplies enough rows for "first" to cut down
        // to Count.
        const qint64 base = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject) "
                            "select first %1 %2 + row_number() over (), 0, %3, %4, current_timestamp, 'bulk' "
                            "from rdb$types a cross join rdb$types b")
                 .arg(Count)
                 .arg(base)
                 .arg(Folder)
                 .arg(Folder / 10));
        // The messages are found again by their subject, so a second call in the same test would
        // also give its address to the messages of the first.
        Exec(QStringLiteral("insert into MessageEmailView (idMessage, Email, EmailType) "
                            "select idMessage, '%1', 0 from MessageView where Subject = 'bulk'")
                 .arg(Address));
    }
    // Runs a search to its end; its result ids as a set.
    QSet<qint64> Search(const QString& Emails, bool Deleted, QString* Error = nullptr) {
        // The window is declared before the thread and so destroyed after it; the thread posts to
        // it until it ends.
        MailSearchTestWindow wnd;
        TMailSearchThread thread(&wnd, *DB, Emails, Deleted, 7);
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return !wnd.Requests.isEmpty(); }));
        EXPECT_EQ(wnd.Requests, QList<int>{7});
        // The event can arrive while the thread is still finishing, so the results are read only
        // after the wait.
        EXPECT_TRUE(thread.wait(10000));
        QSet<qint64> ids;
        for (const TMailSearchThread::TMessageInfo& m : thread.MessageInfo()) {
            // Checked before the insert, because the set would silently swallow a repeated id.
            EXPECT_FALSE(ids.contains(m.idItem)) << "a message is listed once";
            ids.insert(m.idItem);
        }
        if (Error) *Error = thread.ErrorText();
        return ids;
    }
};

TEST_F(MailSearchDBTest, addressConditionGrowsPerAddressAndIsBracketedForSeveral) {
    EXPECT_EQ(MailAddressCondition(1), QStringLiteral("Email=:P0"));
    EXPECT_EQ(MailAddressCondition(3), QStringLiteral("(Email=:P0 or Email=:P1 or Email=:P2)"));
    // Blanks around an address, empty entries and repeats are dropped, and the order of first
    // appearance stays: four entries become two.
    EXPECT_EQ(MailAddressList(QStringLiteral(" a@x.org,,b@y.org,a@x.org ")),
              (QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@y.org")}));
}

TEST_F(MailSearchDBTest, countsEachMessageOnceAndLeavesDeletedItemsFoldersOut) {
    EXPECT_FALSE(HasAnyMailAccount(*DB));
    AddAccount(1, true);
    AddAccount(2, false); // no deleted-items folder: must not hide every message
    ASSERT_TRUE(HasAnyMailAccount(*DB));
    const QString a = QStringLiteral("ann@example.org"), b = QStringLiteral("ann@home.example");
    // Folders 11 and 21 are the two inboxes and 12 is the deleted-items folder of account 1. The
    // messages differ in which of the two addresses they carry, so counting address rows instead
    // of messages would give wrong totals.
    const qint64 both = AddMessage(11, {a, b, QStringLiteral("other@example.org")});
    const qint64 fromA = AddMessage(21, {a});
    const qint64 toB = AddMessage(11, {b});
    AddMessage(12, {a}); // in the deleted-items folder
    const qint64 deletedB = AddMessage(12, {b, a});
    AddMessage(11, {QStringLiteral("someone@else.org")});

    // Address a alone finds "both" and "fromA", hence 2; with b comes "toB", hence 3. A limit of 0
    // counts everything, and a limit above the total changes nothing.
    struct Case {
        QString Emails;
        int Limit;
        qint32 Expected;
    } cases[] = {
        {QString(), 0, 0},
        {a, 0, 2},
        {a + u',' + b, 0, 3},
        {a + u',' + b, 1000, 3},
        {a + u',' + b, 1, 2}, // stops after limit + 1
        {QStringLiteral("nobody@example.org"), 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountContactMails(*DB, c.Emails, c.Limit), c.Expected) << vexatest::S(c.Emails) << " " << c.Limit;

    EXPECT_EQ(Search(a + u',' + b, false), (QSet<qint64>{both, fromA, toB}));
    // With the flag set, only the two messages in folder 12 come back, not the three from the
    // inboxes as well.
    const QSet<qint64> inTrash = Search(a + u',' + b, true);
    EXPECT_EQ(inTrash.size(), 2);
    EXPECT_TRUE(inTrash.contains(deletedB));
}

TEST_F(MailSearchDBTest, quickCountStopsAfterTheLimit) {
    AddAccount(1, true);
    const QString a = QStringLiteral("busy@example.org");
    AddMessages(11, 1500, a);
    // 1001 tells the caller that there are more than 1000 without counting on to 1500. The full
    // search below has no such limit.
    EXPECT_EQ(CountContactMails(*DB, a, 1000), 1001);
    EXPECT_EQ(CountContactMails(*DB, a, 0), 1500);
    EXPECT_EQ(Search(a, false).size(), 1500);
}

TEST_F(MailSearchDBTest, largeGroupsAreSplitIntoSeveralStatementsAndMerged) {
    AddAccount(1, true);
    // The messages sit at the start, middle and end of the 1200 addresses, so losing the results
    // of one statement, or the last partial one, shows up in the count.
    QStringList group;
    for (int i = 0; i < 1200; ++i) group << QStringLiteral("member%1@example.org").arg(i);
    const qint64 first = AddMessage(11, {group.at(0)});
    const qint64 middle = AddMessage(11, {group.at(700)});
    const qint64 last = AddMessage(11, {group.at(1199)});
    // Carries addresses of two different statements: still one message.
    const qint64 across = AddMessage(11, {group.at(10), group.at(900)});
    // The deleted-items folder has to be left out of a split search too.
    AddMessage(12, {group.at(5)});
    const QString emails = group.join(u',');
    EXPECT_EQ(CountContactMails(*DB, emails, 0), 4);
    // The limit holds for the merged total: counting ends at 2 + 1 although a fourth message
    // exists.
    EXPECT_EQ(CountContactMails(*DB, emails, 2), 3);
    EXPECT_EQ(Search(emails, false), (QSet<qint64>{first, middle, last, across}));
}

TEST_F(MailSearchDBTest, aFailingSearchStillPostsItsEventAndLogsTheError) {
    AddAccount(1, true);
    MailSearchTestWindow wnd;
    // Declared before the thread that refers to it, so it is still there when the thread object is
    // destroyed.
    TDB closed; // no database: the search cannot open one
    closed.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    TMailSearchThread thread(&wnd, closed, QStringLiteral("a@example.org"), false, 3);
    // A window waiting for its request number would wait for ever if a failure posted nothing.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !wnd.Requests.isEmpty(); }));
    EXPECT_EQ(wnd.Requests, QList<int>{3});
    // The error text and the empty result are read only once the thread has ended.
    thread.wait();
    EXPECT_TRUE(thread.MessageInfo().empty());
    EXPECT_FALSE(thread.ErrorText().isEmpty());
}

} // namespace
