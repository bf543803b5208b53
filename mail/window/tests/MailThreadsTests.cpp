// Conversations of the message list: the thread-id rule against the plain
// double loop on random lists, the parents found and stored for replies,
// shared References, roots, chains and cycles, members from the Sent Items
// folder recorded for the Inbox, a pass stopped by input, and the mode
// commands.
#include "mail/window/MailFrm.h"
#include "mail/window/MailFrmThreads.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/tests/MailWindowFixture.h"

#include "core/db/DB.h"
#include "core/settings/SettingsCatalogue.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailQueries.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QThread>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowTest;
using vexatest::TFixtureMessageShape;

// The rule as first written: a double loop over the list.
void ResolveByDoubleLoop(std::vector<TThreadEntry>& E) {
    // A Parent of -1 is undecided, 0 marks a root, and another value is the parent's ID. With IDs
    // 1000, 1001 and 1002 in one thread, all undecided, the last entry becomes the root and the
    // other two get 1002.
    const int n = int(E.size());
    for (int i = n - 1; i >= 0; --i) {
        // Entries already decided keep their parent, and those without a thread id stay at -1.
        if (E[size_t(i)].Parent != -1 || E[size_t(i)].ThreadID.isEmpty()) continue;
        for (int j = n - 1; j >= 0; --j) {
            if (E[size_t(j)].ThreadID != E[size_t(i)].ThreadID) continue;
            if (E[size_t(i)].Parent == -1) {
                // j runs downwards, so the first match above i is the thread's entry with the
                // highest index. Reaching i itself without such a match makes i the root.
                if (j > i) E[size_t(i)].Parent = E[size_t(j)].ID;
                else if (j == i) E[size_t(i)].Parent = 0;
            } else if (E[size_t(j)].Parent == -1) {
                // Once i is settled, the undecided entries before it get the same parent: i itself
                // when it is a root, otherwise the parent of i. This keeps a thread one level
                // deep.
                E[size_t(j)].Parent = E[size_t(i)].Parent == 0 ? E[size_t(i)].ID : E[size_t(i)].Parent;
            }
        }
    }
}

TEST(MailThreadIDs, onePassGivesWhatTheDoubleLoopGives) {
    // The fixed seed gives the same 300 lists on each run, so a failing round can be repeated.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 300; ++round) {
        // The upper bound is exclusive: 1 to 39 entries, spread over five thread ids or none, so
        // longer lists are bound to repeat an id.
        const int n = random.bounded(1, 40);
        std::vector<TThreadEntry> list;
        for (int i = 0; i < n; ++i) {
            TThreadEntry e;
            e.ID = 1000 + i;
            const int thread = random.bounded(0, 6);
            e.ThreadID = thread == 0 ? QString() : QStringLiteral("t%1@example.org").arg(thread);
            const int state = random.bounded(0, 3);
            // A third of the entries start undecided, a third as roots, and the rest point at an
            // ID from the list, possibly their own.
            e.Parent = state == 0 ? -1 : state == 1 ? 0 : 1000 + random.bounded(0, n);
            // Half of the threaded entries are made undecided again, which brings their share to
            // about two thirds and gives the rule enough to decide.
            if (!e.ThreadID.isEmpty() && random.bounded(0, 2) == 0) e.Parent = -1;
            list.push_back(e);
        }
        // Both functions work in place, so the reference needs its own copy of the untouched list.
        std::vector<TThreadEntry> expected = list;
        ResolveByDoubleLoop(expected);
        ResolveByThreadID(list);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(list[size_t(i)].Parent, expected[size_t(i)].Parent) << "round " << round << " index " << i;
    }
}

// Messages are added as raw mail whose headers carry the reply links, and Forget sets their stored
// parents back to unknown. A test then opens the folder, or calls BuildConversations itself, and
// StoredParent reads the outcome from the database and not from the window's list.
class MailThreadsTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // Conversations start switched off. A test that wants them built by the load itself sets
        // the mode before it calls OpenIn.
        Settings::Mail::Threads = 0;
    }
    void TearDown() override {
        Settings::Mail::Threads.Reset();
        // The interval is a static member and outlives the form, so a test that changed it must
        // not pass its value on.
        TMailForm::ConversationCheckInterval = 200;
        CloseForm();
        MailWindowTest::TearDown();
    }
    // Extra is pasted between two header lines, so each header in it must end with its own CRLF.
    // The subject repeats the message id, and Hour orders messages of the same day.
    qint64 Add(qint64 Folder, const QString& MessageID, const QString& Extra, int DaysBack, int Hour = 9) {
        TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(DaysBack, Hour);
        shape.Subject = MessageID;
        shape.Raw = QStringLiteral("From: a@example.org\r\nTo: me@example.org\r\nSubject: %1\r\nMessage-ID: <%1>\r\n%2"
                                   "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nBody\r\n")
                        .arg(MessageID, Extra)
                        .toUtf8();
        return AddMessage(shape).ID;
    }
    // The stored parents of these messages become unknown again.
    void Forget(const QList<qint64>& IDs) {
        TMessageList list(*DB);
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        list.Load(ids.join(u','));
        for (qsizetype i = 0; i < list.Count(); ++i) {
            // -1 means not decided yet. The message is marked as modified before Store so that the
            // change counts as one to write.
            list.Get(i)->SetThreadParent(-1);
            list.Get(i)->SetModified(true);
            list.Get(i)->Store(false, false, false);
        }
    }
    qint64 StoredParent(qint64 ID) {
        return DB->ReadFieldAsInt64(QStringLiteral("select idParent from MessageView where idMessage=:P0"), ID);
    }
    TMailForm& OpenIn(qint64 Folder) {
        TMailForm& f = OpenForm();
        f.UpdateData();
        QApplication::processEvents();
        f.LoadFolderTree(true, Folder);
        // Selecting the folder starts a delayed load, and parents may be written during it, so the
        // stored values are read only after timer and load are finished.
        WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        EXPECT_EQ(f.GetSelectedFolderID(), Folder);
        return f;
    }
    static bool WaitFor(const std::function<bool()>& Done, int Ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < Ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // Asked once more after the loop, so a condition met just at the deadline still counts as
        // success.
        return Done();
    }
};

// One folder holds several independent cases, told apart by their headers, and a single load has
// to settle them all.
TEST_F(MailThreadsTest, parentsOfRepliesRootsSharedReferencesChainsAndCycles) {
    const qint64 family = HomeFamily;
    const qint64 a = Add(family, QStringLiteral("a@example.org"), QString(), 6);
    const qint64 b = Add(family, QStringLiteral("b@example.org"), QStringLiteral("In-Reply-To: <a@example.org>\r\n"), 5);
    const qint64 c = Add(family, QStringLiteral("c@example.org"), QStringLiteral("In-Reply-To: <b@example.org>\r\n"), 4);
    const qint64 root = Add(family, QStringLiteral("root@example.org"), QString(), 3);
    // Two replies to a message not here, sharing the start of their References.
    const qint64 older = Add(family, QStringLiteral("older@example.org"),
                             QStringLiteral("In-Reply-To: <gone1@example.org>\r\nReferences: <start@example.org> "
                                            "<gone1@example.org>\r\n"),
                             5, 8);
    // Neither reply's In-Reply-To is in the folder and the two differ. Only the first id of their
    // References is shared, so that alone joins them, and the older one becomes the root.
    const qint64 newer = Add(family, QStringLiteral("newer@example.org"),
                             QStringLiteral("In-Reply-To: <gone2@example.org>\r\nReferences: <start@example.org> "
                                            "<gone2@example.org>\r\n"),
                             2);
    // p and q name each other as parent. Following the links would never end unless the pass
    // notices the circle.
    const qint64 p = Add(family, QStringLiteral("p@example.org"), QStringLiteral("In-Reply-To: <q@example.org>\r\n"), 1);
    const qint64 q = Add(family, QStringLiteral("q@example.org"), QStringLiteral("In-Reply-To: <p@example.org>\r\n"), 1, 10);
    const qint64 self = Add(family, QStringLiteral("self@example.org"),
                            QStringLiteral("In-Reply-To: <self@example.org>\r\n"), 0, 7);
    // References of thousands of ids whose first one is here.
    QStringList many{QStringLiteral("<a@example.org>")};
    for (int i = 0; i < 3000; ++i) many << QStringLiteral("<lost%1@example.org>").arg(i);
    // There is no In-Reply-To here, so the parent must come from References: 3001 ids, of which
    // only the first belongs to a stored message.
    const qint64 crowd = Add(family, QStringLiteral("crowd@example.org"),
                             QStringLiteral("References: %1\r\n").arg(many.join(u' ')), 0, 6);
    Forget({a, b, c, root, older, newer, p, q, self, crowd});
    // Set before the window opens, so that loading the folder builds the conversations.
    Settings::Mail::Threads = -1;
    TMailForm& f = OpenIn(family);
    ASSERT_EQ(f.FView->FViewMode, -1);
    EXPECT_EQ(StoredParent(a), 0);
    // The stored parent is the root of the conversation and not the message answered: b gets a,
    // and c, which answers b, gets a as well.
    EXPECT_EQ(StoredParent(b), a);
    EXPECT_EQ(StoredParent(c), a) << "A <- B <- C ends at A";
    EXPECT_EQ(StoredParent(root), 0);
    EXPECT_EQ(StoredParent(older), 0);
    EXPECT_EQ(StoredParent(newer), older) << "joined under the older of the two";
    EXPECT_TRUE((StoredParent(p) == q || StoredParent(p) == p || StoredParent(p) == 0)) << "the cycle stops";
    EXPECT_NE(StoredParent(q), q);
    EXPECT_EQ(StoredParent(self), 0) << "never its own parent";
    EXPECT_EQ(StoredParent(crowd), a);
    // The replies hang under their root's row.
    const TMsgRow* rowC = f.RowOf(FindNodeByID(f.MessagesVT, c));
    ASSERT_NE(rowC, nullptr);
    ASSERT_NE(rowC->Parent, nullptr);
    // A row's parent could also be a group heading, so its kind is checked before it is read as a
    // message.
    EXPECT_EQ(rowC->Parent->Kind, rkMessage);
    EXPECT_EQ(f.MessageOf(rowC->Parent)->idItem(), a);
}

// The first reply to a message that is not here was decided by an earlier
// pass; a later reply of the same thread joins its conversation.
TEST_F(MailThreadsTest, aLaterReplyToAMissingMessageJoinsItsThreadDecidedEarlier) {
    // Two passes with the window closed between them. The first settles the two early messages;
    // the second finds only the late one undecided and has to fit it to what is stored.
    const qint64 family = HomeFamily;
    const qint64 first = Add(family, QStringLiteral("first@example.org"),
                             QStringLiteral("In-Reply-To: <lost@example.org>\r\nReferences: <lost@example.org>\r\n"), 5);
    const qint64 answer = Add(family, QStringLiteral("answer2@example.org"),
                              QStringLiteral("In-Reply-To: <first@example.org>\r\n"), 4);
    Forget({first, answer});
    Settings::Mail::Threads = -1;
    {
        // The inner scope ends the reference together with the form it names; the second window
        // then has to read the parents from the database.
        TMailForm& f = OpenIn(family);
        ASSERT_EQ(f.FView->FViewMode, -1);
        ASSERT_EQ(StoredParent(first), 0);
        ASSERT_EQ(StoredParent(answer), first);
        CloseForm();
    }
    const qint64 later = Add(family, QStringLiteral("later@example.org"),
                             QStringLiteral("In-Reply-To: <lost@example.org>\r\nReferences: <lost@example.org>\r\n"), 1);
    // Only the new message is forgotten, so the earlier decisions stand and must not change.
    Forget({later});
    TMailForm& f = OpenIn(family);
    EXPECT_EQ(StoredParent(later), first) << "under the oldest message of its thread";
    EXPECT_EQ(StoredParent(first), 0);
    const TMsgRow* row = f.RowOf(FindNodeByID(f.MessagesVT, later));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Parent, nullptr);
    EXPECT_EQ(f.MessageOf(row->Parent)->idItem(), first);
}

// The folder is opened with conversations off and the pass is started by hand, so the list can be
// prepared between the two.
TEST_F(MailThreadsTest, manyRepliesOfOneRootAndAPendingChangeAreWritten) {
    const qint64 family = HomeFamily;
    const qint64 root = Add(family, QStringLiteral("big@example.org"), QString(), 6);
    QList<qint64> replies;
    for (int i = 0; i < 120; ++i)
        replies << Add(family, QStringLiteral("r%1@example.org").arg(i), QStringLiteral("In-Reply-To: <big@example.org>\r\n"), 5);
    TMailForm& f = OpenIn(family);
    TMessageList& list = f.FView->Messages();
    // Resets the parents in memory only; nothing is stored, so the pass meets undecided messages.
    for (qsizetype i = 0; i < list.Count(); ++i) list.Get(i)->SetThreadParent(-1);
    // A change not yet stored goes into the database with the parent.
    TMessage* pending = list.FindMessage(replies.last());
    ASSERT_NE(pending, nullptr);
    // The flag is reversed, so the stored value can match only if the pass really wrote it.
    const bool unread = !pending->Unread();
    pending->SetUnread(unread);
    pending->SetModified(true);
    f.BuildConversations();
    EXPECT_EQ(StoredParent(root), 0);
    for (qint64 id : replies) EXPECT_EQ(StoredParent(id), root) << id;
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Unread from MessageView where idMessage=:P0"), replies.last()),
              unread ? 1 : 0);
    // The pass wrote the waiting change along with the parent, so the message no longer counts as
    // modified.
    EXPECT_FALSE(pending->Modified());
}

TEST_F(MailThreadsTest, aRebuildWritesOnlyTheRowsWhoseParentDiffers) {
    const qint64 family = HomeFamily;
    // The newest transaction that wrote any message row of the folder.
    const auto written = [&](qint64 folder) {
        // Firebird keeps in rdb$record_version the number of the transaction that wrote a row. An
        // unchanged maximum means that no row was written in between, a larger one that at least
        // one was; coalesce turns an empty folder into 0.
        return DB->ReadFieldAsInt64(
            QStringLiteral("select coalesce(max(rdb$record_version),0) from Messages where idFolder=:P0"), folder);
    };
    const qint64 root = Add(family, QStringLiteral("top@example.org"), QString(), 6);
    QList<qint64> replies;
    for (int i = 0; i < 3; ++i)
        replies << Add(family, QStringLiteral("t%1@example.org").arg(i), QStringLiteral("In-Reply-To: <top@example.org>\r\n"), 5);
    TMailForm& f = OpenIn(family);
    TMessageList& list = f.FView->Messages();
    // Makes the parents unknown in memory while the database keeps them, so the pass works
    // everything out again and must notice that the result is already stored.
    const auto rebuild = [&] {
        for (qsizetype i = 0; i < list.Count(); ++i) list.Get(i)->SetThreadParent(-1);
        f.BuildConversations();
    };
    // The first run brings the database to its settled state; only from there can a second run be
    // expected to write nothing.
    rebuild();
    for (qint64 id : replies) ASSERT_EQ(StoredParent(id), root);
    // Rows that hold their parent already are left alone: no row is written.
    const qint64 mark = written(family);
    rebuild();
    EXPECT_EQ(written(family), mark);
    // A row changed elsewhere is written again once the window has read it again.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set idParent=0 where idMessage=:P0"), replies[1], false);
    // Taken after the outside update, so that only a write by the pass itself can exceed it.
    const qint64 changed = written(family);
    // The open window still knows the parent it stored earlier and would see no difference; a new
    // one reads the changed row.
    CloseForm();
    TMailForm& again = OpenIn(family);
    TMessageList& reread = again.FView->Messages();
    // The rebuild lambda refers to the closed form and its list, so its steps are spelled out for
    // the new ones.
    for (qsizetype i = 0; i < reread.Count(); ++i) reread.Get(i)->SetThreadParent(-1);
    again.BuildConversations();
    EXPECT_EQ(StoredParent(replies[1]), root);
    EXPECT_GT(written(family), changed);
    // A parent this pass wrote is known after the commit: the next pass writes nothing.
    const qint64 after = written(family);
    // The parent corrected a moment ago must now be known as stored, without reading the folder
    // again; otherwise this pass would write the row a second time.
    for (qsizetype i = 0; i < reread.Count(); ++i) reread.Get(i)->SetThreadParent(-1);
    again.BuildConversations();
    EXPECT_EQ(written(family), after);
}

// The answered message lies in another folder than the reply, so the pass over the Inbox must look
// beyond its own list.
TEST_F(MailThreadsTest, replyToASentMessageJoinsTheInboxConversationAndIsRecorded) {
    const qint64 sent = Add(Work.Roles.value(mftSentItems), QStringLiteral("mine@example.org"), QString(), 3);
    const qint64 reply = Add(Work.Inbox(), QStringLiteral("answer@example.org"),
                             QStringLiteral("In-Reply-To: <mine@example.org>\r\n"), 2);
    Forget({reply});
    Settings::Mail::Threads = -1;
    TMailForm& f = OpenIn(Work.Inbox());
    EXPECT_EQ(StoredParent(reply), sent);
    // Besides the parent, one index row is expected that ties the sent message to the Inbox, and
    // exactly one, so that the message is not listed twice.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from IndexView where idItem=:P0 and idParent=%1")
                                       .arg(Work.Inbox()),
                                   sent),
              1);
    const TMsgRow* row = f.RowOf(FindNodeByID(f.MessagesVT, reply));
    ASSERT_NE(row, nullptr);
    // The sent message has a row of its own in the Inbox list, with the reply beneath it.
    ASSERT_EQ(row->Parent->Kind, rkMessage);
    EXPECT_EQ(f.MessageOf(row->Parent)->idItem(), sent);
}

TEST_F(MailThreadsTest, inputStopsThePassAfterACommittedBatchAndTheSortIsRestored) {
    TMailForm& f = OpenIn(Work.Inbox());
    const QStringList sort = f.FView->SortFields();
    QList<qint64> ids;
    for (const auto& m : MessagesOf(Work.Inbox())) ids << m.ID;
    // The pass needs more messages than it commits at one time, or none would be left undecided
    // when it stops.
    ASSERT_GT(ids.size(), 60);
    Forget(ids);
    // A negative interval has always run out, so the pass looks for waiting input at each
    // opportunity and not only every 200 milliseconds.
    TMailForm::ConversationCheckInterval = -1;
    // Posted before the click, so the key press is already in the queue when the pass first looks.
    // postEvent takes ownership, hence the event on the heap.
    QCoreApplication::postEvent(f.MessagesVT, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    f.ThreadsBtnClick();
    const qint64 unknown = DB->ReadFieldAsInt64(
        QStringLiteral("select count(*) from MessageView where idFolder=:P0 and idParent=-1"), Work.Inbox());
    EXPECT_GT(unknown, 0) << "stopped before the end";
    EXPECT_LT(unknown, ids.size()) << "the first batch stays committed";
    // Breaking off early must not leave the list in the order used for the build.
    EXPECT_EQ(f.FView->SortFields(), sort);
    // The chosen mode also survives the interruption, and the rest of the work is done under it.
    EXPECT_EQ(f.FView->FViewMode, 1);
    // The build asked again finishes the work.
    TMailForm::ConversationCheckInterval = 200;
    // No further click is needed: running the event loop is enough for the remaining messages to
    // be decided. The load must have ended too, so that the test does not finish in the middle of
    // it.
    EXPECT_TRUE(WaitFor([&] {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0 and "
                                                   "idParent=-1"),
                                    Work.Inbox()) == 0 &&
               !f.FLoading;
    }));
}

// Mode 0 is flat, 1 shows conversations with reversed threads, and -1 shows them unreversed. The
// main button switches between flat and conversations, the second one between the two orders.
TEST_F(MailThreadsTest, modeCommandsCycleAndSentItemsStaysFlat) {
    TMailForm& f = OpenIn(Work.Inbox());
    ASSERT_EQ(f.FView->FViewMode, 0);
    f.UpdateThreadActions();
    EXPECT_TRUE(f.Threads->isEnabled());
    // The order of threads means nothing while the list is flat, so this action is disabled until
    // conversations are on.
    EXPECT_FALSE(f.ThreadsNewOnTop->isEnabled());
    f.ThreadsBtnClick();
    EXPECT_EQ(f.FView->FViewMode, 1);
    EXPECT_TRUE(f.FView->Messages().FReverseThreads);
    EXPECT_TRUE(f.Threads->isChecked());
    EXPECT_TRUE(f.ThreadsNewOnTop->isChecked());
    // Turns the sign from 1 to -1 and clears the reverse flag, while the conversations stay on.
    f.ThreadsNewOnTopClick();
    EXPECT_EQ(f.FView->FViewMode, -1);
    EXPECT_FALSE(f.FView->Messages().FReverseThreads);
    f.ThreadsBtnClick();
    EXPECT_EQ(f.FView->FViewMode, 0) << "-1 turns conversations off";
    // Two clicks go from 0 to 1 and back to 0, which covers switching off from the reversed order.
    f.ThreadsBtnClick();
    f.ThreadsBtnClick();
    EXPECT_EQ(f.FView->FViewMode, 0) << "1 turns them off too";
    // Called while the list is flat and there are no threads to open; it only has to return
    // without harm.
    f.ExpandCollapseThreads(true);

    // Conversations are switched on before the folder changes, so that the 0 seen in Sent Items
    // comes from the folder and not from the earlier clicks.
    f.ThreadsBtnClick();
    SelectNodesByIDs(f.FoldersVT, QString::number(Work.Roles.value(mftSentItems)));
    WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
    EXPECT_EQ(f.FView->FViewMode, 0) << "Sent Items shows flat";
    EXPECT_FALSE(f.FView->Messages().FReverseThreads);
    f.UpdateThreadActions();
    EXPECT_FALSE(f.Threads->isEnabled());
    SelectNodesByIDs(f.FoldersVT, QString::number(Work.Inbox()));
    WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
    EXPECT_EQ(f.GetSelectedFolderID(), Work.Inbox());
    // Visiting the flat folder must not overwrite the chosen mode; either conversation order
    // passes this check.
    EXPECT_NE(f.FView->FViewMode, 0) << "back in the inbox the conversations return";
}

} // namespace
