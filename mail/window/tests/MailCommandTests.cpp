// The window's message commands on the fixture's mailbox: read marks,
// deletion, archive and spam, moving and copying to folders and the drop
// rules of the folder tree. Every IMAP account gets an action queue that
// keeps what it is asked instead of running it, so each case checks both
// the database and the server requests of every account.
#include "mail/window/tests/MailWindowFixture.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/frames/TagEditFrame.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "testing/mail/IMAPServer.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MailFoldersModel.h"
#include "mail/window/MessageListDelegate.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MessagePrintDocument.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/model/ComposerSeam.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Category.h"
#include "core/settings/Tags.h"
#include "core/settings/Startup.h"
#include "core/items/Template.h"
#include "core/utils/FileUtils.h"
#include <QListWidget>
#include <QPointer>
#include <QComboBox>
#include <algorithm>
#include <initializer_list>
#include <QTemporaryDir>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QDir>
#include "core/settings/Folders.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "core/utils/Clipboard.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "core/items/NoteIcon.h"
#include "testing/DialogAnswerer.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QToolButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeView>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <set>

namespace {

using vexatest::MailWindowTest;

// An account's action queue that never hands anything to a worker.
class TKeepingIMAPManager : public TIMAPThreadManager {
public:
    using TIMAPThreadManager::TIMAPThreadManager;
    // The loop in Execute belongs to this class, so the thread has to be finished before the
    // derived part of the object goes away; a base destructor would run too late for that. The
    // interruption request is what the loop polls, so the wait ends after about one sleep of 5 ms.
    ~TKeepingIMAPManager() override {
        requestInterruption();
        wait();
    }

protected:
    // Nothing is taken from the queue here: the thread stays alive and idles until it is
    // interrupted. What the window adds through its normal calls therefore stays queued, and
    // Requests can read it back afterwards.
    void Execute() override {
        while (!isInterruptionRequested()) QThread::msleep(5);
    }
};

// A plain copy of one queued action, made to be compared in one go. What the texts hold depends on
// the action: a flag change has the flag in Data1 and "1", "0" or "-1" (set, take away, replace
// the whole string) in Data2; a move has the message ids in IDs and the target folder in Data1; a
// folder rename has a new name in Data1 or a new parent folder in IDs.
struct TRequest {
    int Action;
    qint64 Folder;
    QString IDs;
    QString Data1;
    QString Data2;
    // All five members take part in the comparison, so an expected request that leaves Data2 as {}
    // matches just a request with an empty Data2. A surplus argument in the queue makes the case
    // fail as much as a wrong one.
    bool operator==(const TRequest&) const = default;
};
// gtest prints a value through an operator<< found by argument lookup, so this one has to stay in
// the namespace of TRequest. Without it a failed comparison would show the raw bytes of the struct
// instead of the action, the folder and the texts.
std::ostream& operator<<(std::ostream& Out, const TRequest& R) {
    return Out << "{" << R.Action << ", " << R.Folder << ", " << R.IDs.toStdString() << ", " << R.Data1.toStdString()
               << ", " << R.Data2.toStdString() << "}";
}

// Each test opens the window through Open, lists a node with Show, chooses rows with Select and
// runs a command. The result is then read twice: from the database with FolderOf, UnreadOfMessage
// or MessagesIn, and from the idle action queues with Requests.
class MailCommandTest : public MailWindowTest {
protected:
    // The factory has to be in place before a test opens the window, because an action queue made
    // earlier would be a real one with its workers. An assertion that failed in the base set-up
    // returns from that function alone, hence the check before anything here uses the accounts.
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        SetMailManagerFactory([](TDB&, TMailAccount& Account) -> std::unique_ptr<TMailThread> {
            return std::make_unique<TKeepingIMAPManager>(Account);
        });
        // Layout 2 is the one the VerticalView action sets. The settings are global to the
        // process, so each test starts from these values instead of those an earlier one left
        // behind.
        Settings::Mail::View = 2;
        Settings::Mail::ShowAllInboxes = true;
        Settings::Mail::MailMoveFoldersHistory = QStringList();
        Settings::Mail::CollapsedConvDontAsk = false;
        // The tick of the last deletion is a static of the form and outlives a window. Put far
        // into the past, it keeps the 500 ms guard against a second delete from swallowing the
        // first delete of a test that follows quickly on another one.
        TMailForm::FLastDeleteTick = -1000000;
        ClearActionLogForTesting();
        // The IMAP accounts keep every folder on their server.
        for (TMailAccount* a : {Work.Account, Home.Account})
            for (qsizetype i = 0; i < a->Folders().Count(); ++i) {
                // The window loads account objects of its own from the database, so the kind of
                // synchronisation has to be stored as well as set. On the fixture's objects alone
                // it would not reach the commands under test.
                a->Folders().Get(i)->SetSyncType(2);
                a->Folders().Get(i)->Store(false);
            }
    }
    // The threads are stopped while the factory that made them is still installed, and before the
    // base class takes the fixture down. The settings changed in SetUp or by the cases go back to
    // their defaults here, so the order in which tests run does not matter.
    void TearDown() override {
        StopMailThreads();
        SetMailManagerFactory({});
        Settings::Mail::View.Reset();
        Settings::Mail::MailMoveFoldersHistory = QStringList();
        Settings::Mail::CollapsedConvDontAsk.Reset();
        Settings::SpamFilter::Delete.Reset();
        MailWindowTest::TearDown();
    }

    // Runs the event loop until the condition holds or the time is up, and asks the condition once
    // more at the end, so it must have no side effects. Running out of time is no failure here: a
    // caller that ignores the answer has to check the state itself afterwards.
    static bool WaitFor(const std::function<bool()>& Done, int Ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return Done();
    }
    // The window gets its data through UpdateData, and one round of events lets what was posted
    // meanwhile run, so that a test begins with a window at rest.
    TMailForm& Open() {
        TMailForm& f = OpenForm();
        f.UpdateData();
        QApplication::processEvents();
        return f;
    }
    // Takes a folder id, an account id or 2 for the all-inboxes node. The tree starts the loading
    // of its messages by a timer, so the list is usable once the timer has run out and the loading
    // has ended. The assertions leave just this helper; the calling test goes on after a failure.
    void Show(TMailForm& F, qint64 FolderOrAccount) {
        F.LoadFolderTree(false, FolderOrAccount);
        // Both conditions are needed: between the choice of the node and the start of the loading
        // only the timer tells that something is still to come, and after that only FLoading does.
        ASSERT_TRUE(WaitFor([&] { return !F.ShowMessagesTimer->isActive() && !F.FLoading; }, 20000));
        F.RebuildMessageList(true, QString(), true);
        ASSERT_FALSE(F.FLoading);
    }
    // The all-inboxes node, listing the Inbox messages of every account.
    void ShowAllInboxes(TMailForm& F) {
        // The node of all inboxes has the fixed id 2 in the folder tree. The row count is checked
        // too, because the cases that use this helper choose messages from the list and would say
        // nothing about an empty one.
        Show(F, 2);
        ASSERT_TRUE(F.IsAllInboxesSelected());
        ASSERT_GT(F.GetMessageRowCount(), 0);
    }
    // The ids of the messages the list shows, sorted.
    static QList<qint64> ShownIDs(TMailForm& F) {
        // Collects from the rows of the model instead of the database, so it tells what the user
        // sees. Group headers have no message and are passed over. The sorting lets the result be
        // compared with a set of stored ids whatever the sort field of the list is.
        QList<qint64> ids;
        F.FListModel->ForEach([&](TMsgRow* R) {
            if (TMessage* m = F.MessageOf(R)) ids << m->idItem();
        });
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A Shift+Delete press as the user types it.
    void ShiftDelete(TMailForm& F) {
        // The key goes to the native window and not to the list widget, so that it takes the way
        // of a real key press, with shortcuts and the application's modifier state. The extra
        // release of Shift matters for later steps: a cut or a delete asks whether the key is
        // down.
        F.MessagesVT->setFocus();
        QTest::keyClick(F.windowHandle(), Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyRelease(F.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    }
    // The first stored message of the folder that is unread (or read) and
    // not pinned.
    // The first stored message of the folder with that read state, other
    // than the pinned ones and than Except (ids are not made in order).
    qint64 FirstStored(qint64 Folder, bool Unread, std::initializer_list<qint64> Except = {}) {
        // Reads the database anew at each call, so after a message has been moved away the next
        // call answers another one. The pinned conversation is passed over because it is listed
        // and handled apart from the rest. The answer is 0 when nothing fits, which callers check
        // where it could happen.
        for (qint64 id : MessagesIn(Folder, Unread ? 1 : 0))
            if (id != PinnedRootID && id != PinnedReplyID && std::find(Except.begin(), Except.end(), id) == Except.end())
                return id;
        return 0;
    }
    // The count after the selection is what proves that the ids were in the list: an id without a
    // row would simply not be selected, and the command would run on fewer messages. The list must
    // not be empty, as splitting an empty text still gives one part.
    void Select(TMailForm& F, const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        SelectNodesByIDs(F.MessagesVT, ids.join(u','));
        ASSERT_EQ(GetSelectedIDs(F.MessagesVT, false, false).split(u',').size(), IDs.size()) << ids.join(u',').toStdString();
        // FPMNode is the row a context menu was opened on, and it goes before the selection when a
        // command looks for its messages. It is cleared so that the commands take the selection,
        // and the actions are updated because triggering a disabled one does nothing.
        F.FPMNode = nullptr;
        F.UpdateCommandActions();
    }
    // The requests queued on the account so far, and forgotten.
    std::vector<TRequest> Requests(qint64 idAccount) {
        std::vector<TRequest> out;
        // Reading leaves the queue as it is: the same requests come again at the next call, with
        // newer ones behind them. Cases therefore compare the last entry, an index such as [1] for
        // the second request, or the size against one taken before the command.
        auto* m = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(idAccount));
        // An account without an IMAP queue, such as the POP3 one, gives an empty list. So a check
        // that nothing was sent for a local folder can use the same call as the others.
        if (!m) return out;
        for (const TIMAPActionData& a : m->QueuedActions())
            out.push_back({int(a.Action), a.idFolder, a.ID, a.Data1, a.Data2});
        return out;
    }
    // Unread is 0 for read ones, 1 for unread ones and negative for both. The order by id is what
    // lets two results be compared as lists, for example the Inbox before and after a paste; it
    // says nothing about the order in the window.
    QList<qint64> MessagesIn(qint64 Folder, int Unread = -1) {
        QList<qint64> ids;
        TSQL& q = *DB->PrepareReadSQL(
            Unread < 0 ? QStringLiteral("select idMessage from MessageView where idFolder=:P0 order by idMessage")
                       : QStringLiteral("select idMessage from MessageView where idFolder=:P0 and Unread=:P1 order by "
                                        "idMessage"));
        q.Params()[0].SetAsInt64(Folder);
        if (Unread >= 0) q.Params()[1].SetAsInteger(Unread);
        q.ExecQuery();
        while (!q.Eof()) {
            ids << q.Fields(0).AsInt64();
            q.Next();
        }
        q.Close();
        return ids;
    }
    // The folder of a stored message; Gone when it is not stored.
    static constexpr qint64 Gone = -1;
    // Reads the row through the connection each time, so it sees what the command stored and not
    // an object the window still holds. When there is no row the answer equals Gone, which is how
    // a deletion for good is told from a move.
    qint64 FolderOf(qint64 idMessage) {
        return DB->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), idMessage);
    }
    int UnreadOfMessage(qint64 idMessage) {
        return DB->ReadFieldAsInteger(QStringLiteral("select Unread from MessageView where idMessage=:P0"), idMessage);
    }
    // Keeps the order of the argument, and a request is compared as text: {5, 3} gives "5,3" and
    // would not match a request that names them as "3,5".
    static QString IDs(const QList<qint64>& List) {
        QStringList out;
        for (qint64 id : List) out << QString::number(id);
        return out.join(u',');
    }
};

// ---- Read marks ----

TEST_F(MailCommandTest, markingReadStoresOnceAndQueuesSeenOnTheFolderOfItsOwnAccount) {
    // Three messages go into one call: an unread one of each account and one that is read already.
    // The last tells whether a row without a change is written, which its change stamp would give
    // away.
    TMailForm& f = Open();
    ShowAllInboxes(f);
    const qint64 work = FirstStored(Work.Inbox(), true), home = FirstStored(Home.Inbox(), true);
    const qint64 read = FirstStored(Work.Inbox(), false);
    ASSERT_TRUE(work && home && read);
    // The stamp is taken before the command. If read rows were written again, a refresh that goes
    // by the stamp would take them for changed, so an unchanged row must keep its old one.
    const QString stampBefore =
        DB->ReadFieldAsString(QStringLiteral("select LastChanged from MessageView where idMessage=:P0"), read);
    f.MarkMessagesRead(IDs({work, home, read}), false);
    EXPECT_EQ(UnreadOfMessage(work), 0);
    EXPECT_EQ(UnreadOfMessage(home), 0);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select LastChanged from MessageView where idMessage=:P0"), read),
              stampBefore)
        << "an already read message keeps its change stamp";
    const auto workRequests = Requests(Work.ID);
    const auto homeRequests = Requests(Home.ID);
    // One request covers the folder, not one for each message. The message that was read before is
    // left out of the database update but is in the request all the same, so the ids are those of
    // the call that lie in this folder, in the order given.
    ASSERT_EQ(workRequests.size(), 1u);
    EXPECT_EQ(workRequests[0], (TRequest{acChangeFlags, Work.Inbox(), IDs({work, read}), QStringLiteral("\\Seen"),
                                         QStringLiteral("1")}));
    ASSERT_EQ(homeRequests.size(), 1u);
    EXPECT_EQ(homeRequests[0],
              (TRequest{acChangeFlags, Home.Inbox(), IDs({home}), QStringLiteral("\\Seen"), QStringLiteral("1")}));
    // And back to unread.
    f.MarkMessagesRead(IDs({home}), true);
    // Taking the mark away uses the same action with "0" as its value. The queue still holds the
    // first request, so the new one is at index 1 and the size is 2.
    EXPECT_EQ(UnreadOfMessage(home), 1);
    ASSERT_EQ(Requests(Home.ID).size(), 2u);
    EXPECT_EQ(Requests(Home.ID)[1].Data2, QStringLiteral("0"));
}

// The command must take its messages from the list and not from the folder. A search leaves part
// of the folder listed, with unread messages both shown and hidden, and the two halves are counted
// separately.
TEST_F(MailCommandTest, markAllAsReadTouchesOnlyTheListedMessages) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const int before = int(MessagesIn(Work.Inbox(), 1).size());
    ASSERT_GT(before, 2);
    // The search narrows the list to some of the folder's messages.
    f.FBuiltFindText = QStringLiteral("Subject 3");
    f.FindCB->setText(QStringLiteral("Subject 3"));
    f.RebuildMessageList(false);
    WaitFor([&] { return !f.FLoading; });
    const QStringList shown = f.GetDisplayed().split(u',', Qt::SkipEmptyParts);
    ASSERT_FALSE(shown.isEmpty());
    // Some messages must be hidden by the search, or the last check would hold even for a command
    // that marks the whole folder.
    ASSERT_LT(shown.size(), int(MessagesOf(Work.Inbox()).size()));
    int shownUnread = 0;
    // Unread is stored as 0 or 1, so the sum is the number of unread messages among the listed
    // ones. With 12 unread in the folder and 4 of them listed, 8 have to remain at the end.
    for (const QString& id : shown) shownUnread += UnreadOfMessage(id.toLongLong());
    ASSERT_GT(shownUnread, 0);
    f.MarkAllAsRead->trigger();
    for (const QString& id : shown) EXPECT_EQ(UnreadOfMessage(id.toLongLong()), 0) << id.toStdString();
    EXPECT_EQ(int(MessagesIn(Work.Inbox(), 1).size()), before - shownUnread) << "the hidden ones stay unread";
}

// One key serves two actions: it sits on whichever of them fits the state of the selected message.
// The second part shows that a filter for unread messages does not drop a row at the moment it is
// read, but at the next click on the folder.
TEST_F(MailCommandTest, theReadKeyTogglesAndAnUnreadOnlyListKeepsTheReadMessageUntilTheFolderIsClicked) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 unread = FirstStored(Work.Inbox(), true);
    // The user's key for the read state (Ctrl+Q).
    SetShortCut(807, TShortCut(scCtrl | 0x51));
    f.HideReadMsg->setChecked(true);
    f.RebuildMessageList(false);
    Select(f, {unread});
    // The key is read after Select because that is where the actions are updated. Ctrl with the
    // virtual key 0x51 is Ctrl+Q for Qt, and the action for the other direction must have no key,
    // or the two would be ambiguous.
    const QKeySequence key = f.MarkAsRead->shortcut();
    EXPECT_EQ(key, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(key.isEmpty());
    EXPECT_TRUE(f.MarkAsRead->isVisible());
    EXPECT_TRUE(f.MarkAsUnread->shortcut().isEmpty());
    f.MarkAsRead->trigger();
    EXPECT_EQ(UnreadOfMessage(unread), 0);
    EXPECT_TRUE(FindNodeByID(f.MessagesVT, unread).isValid()) << "kept after reading";
    // Selecting the same message again looks superfluous, but it updates the actions, and just
    // that moves the key from one of them to the other.
    Select(f, {unread});
    EXPECT_EQ(f.MarkAsUnread->shortcut(), key) << "the same key now marks unread";
    EXPECT_TRUE(f.MarkAsRead->shortcut().isEmpty());
    f.MarkAsUnread->trigger();
    EXPECT_EQ(UnreadOfMessage(unread), 1);
    // Marked read once more, the row is one the filter would leave out. It is still there until
    // the click on the folder that is already current, which builds the list anew by the filter.
    f.MarkMessagesRead(QString::number(unread), false);
    EXPECT_TRUE(FindNodeByID(f.MessagesVT, unread).isValid());
    f.FoldersVTNodeClick(f.FoldersVT->currentIndex());
    EXPECT_FALSE(FindNodeByID(f.MessagesVT, unread).isValid()) << "the second click lets it go";
    // The filter and the key are put back by hand; the fixture's TearDown knows neither of them,
    // and the key table would carry Ctrl+Q into the next test.
    f.HideReadMsg->setChecked(false);
    SetShortCut(807, 0);
}

// ---- Deletion ----

TEST_F(MailCommandTest, deletionCases) {
    // Answers for message boxes are queued before the command that asks, since the command returns
    // when its box is closed. The calls are recorded, so a case can also show that nothing was
    // asked. All steps below use the same window and the same queues, so each looks at the newest
    // request.
    TPromptAnswerer answers;
    TMailForm& f = Open();
    const qint64 workDeleted = Work.Roles.value(mftDeletedItems);
    const qint64 homeDeleted = Home.Roles.value(mftDeletedItems);

    // Inbox without Shift: to Deleted Items, read and detached.
    Show(f, Work.Inbox());
    // An unread message is taken on purpose: that it is read afterwards can then come from the
    // deletion alone.
    const qint64 a = FirstStored(Work.Inbox(), true);
    Select(f, {a});
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(a), workDeleted);
    EXPECT_EQ(UnreadOfMessage(a), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MessageView where idMessage=:P0"), a), -1);
    EXPECT_FALSE(FindNodeByID(f.MessagesVT, a).isValid());
    auto work = Requests(Work.ID);
    ASSERT_EQ(work.size(), 1u);
    // One action marks as seen and moves, so the server cannot end up with one half done by a
    // separate request. The source folder stands in Folder, the target in Data1.
    EXPECT_EQ(work[0], (TRequest{acSeenAndMoveMessages, Work.Inbox(), QString::number(a), QString::number(workDeleted), {}}));
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("MailDelete 1 1")));

    // Within 500 ms a second delete is ignored (the last one is put just
    // before: a loaded machine may take longer than that to get here).
    const qint64 b = FirstStored(Work.Inbox(), false);
    Select(f, {b});
    TMailForm::FLastDeleteTick = MailTickCount();
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(b), Work.Inbox());

    // Inbox with Shift: gone for good, no question.
    TMailForm::FLastDeleteTick = -1000000;
    Select(f, {b});
    // The key is handled by the event loop, so the case waits for the row to go instead of looking
    // at once. The wait has no verdict of its own; the next line has.
    ShiftDelete(f);
    WaitFor([&] { return FolderOf(b) == Gone; });
    EXPECT_EQ(FolderOf(b), Gone);
    work = Requests(Work.ID);
    ASSERT_EQ(work.size(), 2u);
    // Deleting for good is told to the server as a flag on the message in its old folder, not as a
    // move. The first request of the queue is still the move from the step before, so this one is
    // at index 1.
    EXPECT_EQ(work[1], (TRequest{acChangeFlags, Work.Inbox(), QString::number(b), QStringLiteral("\\Deleted"),
                                 QStringLiteral("1")}));
    EXPECT_TRUE(answers.Calls().isEmpty());

    // Deleted Items without Shift: asks 6012, then deletes for good; No keeps it.
    Show(f, workDeleted);
    TMailForm::FLastDeleteTick = -1000000;
    Select(f, {a});
    // The answer has to be waiting before the command runs. With No, the message stays in Deleted
    // Items, and the text of the box shows that it was this question and not another.
    answers.AnswerButton(IDNO);
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(a), workDeleted);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().last().Text, GetLangStr(6012));
    // The tick is put back before the second attempt. The two calls follow each other within a few
    // milliseconds, so the 500 ms guard could otherwise ignore this one and the message would seem
    // to have been kept.
    TMailForm::FLastDeleteTick = -1000000;
    answers.AnswerButton(IDYES);
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(a), Gone);

    // All inboxes: each message to its own account's Deleted Items.
    ShowAllInboxes(f);
    const qint64 w = FirstStored(Work.Inbox(), true), h = FirstStored(Home.Inbox(), true);
    Select(f, {w, h});
    TMailForm::FLastDeleteTick = -1000000;
    // Both queues hold requests of the earlier steps by now, so the sizes are taken first and one
    // new entry is expected in each. That way a request sent twice, or to both accounts, shows up.
    const size_t workBefore = Requests(Work.ID).size(), homeBefore = Requests(Home.ID).size();
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(w), workDeleted);
    EXPECT_EQ(FolderOf(h), homeDeleted);
    ASSERT_EQ(Requests(Work.ID).size(), workBefore + 1);
    EXPECT_EQ(Requests(Work.ID).back(),
              (TRequest{acSeenAndMoveMessages, Work.Inbox(), QString::number(w), QString::number(workDeleted), {}}));
    ASSERT_EQ(Requests(Home.ID).size(), homeBefore + 1);
    EXPECT_EQ(Requests(Home.ID).back(),
              (TRequest{acSeenAndMoveMessages, Home.Inbox(), QString::number(h), QString::number(homeDeleted), {}}));

    // All inboxes with Shift: each server gets the "\Deleted" of its own messages.
    const qint64 w2 = MessagesIn(Work.Inbox()).first(), h2 = MessagesIn(Home.Inbox()).first();
    ShowAllInboxes(f);
    Select(f, {w2, h2});
    TMailForm::FLastDeleteTick = -1000000;
    ShiftDelete(f);
    // Both messages have to be gone before the check, as they belong to different accounts and may
    // not go in the same round of events.
    WaitFor([&] { return FolderOf(w2) == Gone && FolderOf(h2) == Gone; });
    EXPECT_EQ(FolderOf(w2), Gone);
    EXPECT_EQ(FolderOf(h2), Gone);
    EXPECT_EQ(Requests(Work.ID).back(), (TRequest{acChangeFlags, Work.Inbox(), QString::number(w2),
                                                  QStringLiteral("\\Deleted"), QStringLiteral("1")}));
    EXPECT_EQ(Requests(Home.ID).back(), (TRequest{acChangeFlags, Home.Inbox(), QString::number(h2),
                                                  QStringLiteral("\\Deleted"), QStringLiteral("1")}));

    // Quick reply typing: the key is the editor's, no message goes.
    Show(f, Work.Inbox());
    const qint64 kept = MessagesIn(Work.Inbox()).first();
    Select(f, {kept});
    f.QREditEd->setFocus();
    QApplication::processEvents();
    // Whether the editor gets the focus depends on the platform the tests run on. Without the
    // focus the Delete command would rightly act on the list, so the step is left out instead of
    // failing.
    if (f.QREditEd->hasFocus()) {
        TMailForm::FLastDeleteTick = -1000000;
        f.DeleteMIClick(f.DeleteAction);
        EXPECT_EQ(FolderOf(kept), Work.Inbox());
    }
}

// Three commands that move to a folder of a fixed role. Spam goes to the Spam folder or to Deleted
// Items as the setting says, the way back makes the message unread, and archiving makes the folder
// at its first use.
TEST_F(MailCommandTest, spamNotSpamAndArchive) {
    TMailForm& f = Open();
    // Spam with [SpamFilter] Delete goes to Deleted Items.
    Show(f, Work.Inbox());
    const qint64 s = FirstStored(Work.Inbox(), true);
    Select(f, {s});
    // The setting is read when the command runs, so changing it between the two calls in the same
    // window is enough to see both targets.
    Settings::SpamFilter::Delete = true;
    f.MarkAsSpamExecute();
    EXPECT_EQ(FolderOf(s), Work.Roles.value(mftDeletedItems));
    EXPECT_EQ(UnreadOfMessage(s), 0);
    Settings::SpamFilter::Delete = false;
    // A read message this time: the request is the one that marks as seen and moves all the same,
    // so the action does not depend on the state before.
    const qint64 s2 = FirstStored(Work.Inbox(), false);
    Select(f, {s2});
    f.MarkAsSpamExecute();
    EXPECT_EQ(FolderOf(s2), Work.Roles.value(mftSpam));
    EXPECT_EQ(Requests(Work.ID).back(), (TRequest{acSeenAndMoveMessages, Work.Inbox(), QString::number(s2),
                                                  QString::number(Work.Roles.value(mftSpam)), {}}));

    // Not spam: unread in the Inbox.
    Show(f, Home.Roles.value(mftSpam));
    // A message called no spam after all comes back unread, and the server is asked for that with
    // an action of its own. The request belongs to the folder the message leaves, the Spam folder,
    // with the Inbox as the target.
    const qint64 n = MessagesIn(Home.Roles.value(mftSpam)).first();
    Select(f, {n});
    f.MarkAsNotSpamExecute();
    EXPECT_EQ(FolderOf(n), Home.Inbox());
    EXPECT_EQ(UnreadOfMessage(n), 1);
    EXPECT_EQ(Requests(Home.ID).back(), (TRequest{acUnseenAndMoveMessages, Home.Roles.value(mftSpam),
                                                  QString::number(n), QString::number(Home.Inbox()), {}}));

    // Archive: the POP3 account has none; made once, and the tree reloads.
    Show(f, Pop.Inbox());
    // The window's own account object is needed here, not the fixture's: the command enters the
    // new Archive folder in this one.
    TMailAccount* pop = f.FFolderView->FAccounts.FindAccount(Pop.ID);
    ASSERT_NE(pop, nullptr);
    ASSERT_EQ(pop->GetSpecialFolders(mftArchive), 0);
    const QList<qint64> popIDs = MessagesIn(Pop.Inbox());
    Select(f, {popIDs[0]});
    f.ArchiveExecute();
    const qint64 archive = pop->GetSpecialFolders(mftArchive);
    ASSERT_NE(archive, 0);
    EXPECT_EQ(FolderOf(popIDs[0]), archive);
    // The second message goes the same way with the folder already there. The id must be the same
    // as before; a folder made at each call would give another one.
    Select(f, {popIDs[1]});
    f.ArchiveExecute();
    EXPECT_EQ(pop->GetSpecialFolders(mftArchive), archive);
    EXPECT_EQ(FolderOf(popIDs[1]), archive);
}

// ---- All inboxes ----

TEST_F(MailCommandTest, theAllInboxesNodeListsTheMessagesOfEveryInboxAndNoOtherFolder) {
    // The list is compared with the stored messages of all three Inboxes, the POP3 one included.
    // As both sides are sorted, a message of another folder in the list fails the case just as one
    // that is absent does.
    TMailForm& f = Open();
    QList<qint64> wanted = MessagesIn(Work.Inbox()) + MessagesIn(Home.Inbox()) + MessagesIn(Pop.Inbox());
    std::sort(wanted.begin(), wanted.end());
    ASSERT_FALSE(MessagesIn(Work.Inbox()).isEmpty());
    ASSERT_FALSE(MessagesIn(Home.Inbox()).isEmpty());
    Show(f, 2);
    ASSERT_TRUE(f.IsAllInboxesSelected());
    EXPECT_EQ(ShownIDs(f), wanted);
}

// ---- Moving and copying ----

TEST_F(MailCommandTest, moveFromAllInboxesQueuesEachMessageOnItsOwnAccount) {
    TMailForm& f = Open();
    ShowAllInboxes(f);
    // Two messages of the target's own account and one of the other account are moved in one
    // command, so both ways of moving can be seen in the same queues.
    const QList<qint64> work = MessagesIn(Work.Inbox());
    const qint64 home = MessagesIn(Home.Inbox()).first();
    Select(f, {work[0], work[1], home});
    f.MoveOrCopyToFolder(WorkProjects, false);
    for (qint64 id : {work[0], work[1], home}) EXPECT_EQ(FolderOf(id), WorkProjects);
    // The order of the requests is not part of the rule, so they are searched for and not indexed.
    // The two messages of Work share a single move, with both ids in it.
    const auto w = Requests(Work.ID);
    const auto h = Requests(Home.ID);
    const TRequest move{acMoveMessages, Work.Inbox(), IDs({work[0], work[1]}), QString::number(WorkProjects), {}};
    EXPECT_NE(std::find(w.begin(), w.end(), move), w.end());
    // Across accounts: both folders synchronise, no server move.
    EXPECT_NE(std::find(h.begin(), h.end(), (TRequest{acSyncFolder, Home.Inbox(), {}, {}, {}})), h.end());
    EXPECT_NE(std::find(w.begin(), w.end(), (TRequest{acSyncFolder, WorkProjects, {}, {}, {}})), w.end());
    // No move may be sent for the Home message: the target is not on the Home server, so a move
    // request there would name a folder that server does not have.
    for (const TRequest& r : h) EXPECT_NE(r.Action, int(acMoveMessages));
    // A target chosen by the command goes to the front of the recent targets, which the move menu
    // lists. The value is the folder id as text.
    EXPECT_EQ(Settings::Mail::MailMoveFoldersHistory.Get().value(0), QString::number(WorkProjects));
}

// The same command with one folder selected instead of all inboxes. The target decides: a folder
// of another account gives two synchronisations, Deleted Items adds the read mark, and the folder
// the message is in gives nothing.
TEST_F(MailCommandTest, menuMovesToAnotherAccountSynchroniseAndDeletedItemsMarksRead) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), true);
    Select(f, {m});
    f.MoveOrCopyToFolder(HomeFamily, false);
    EXPECT_EQ(FolderOf(m), HomeFamily);
    const auto w = Requests(Work.ID);
    for (const TRequest& r : w) EXPECT_NE(r.Action, int(acMoveMessages)) << "Home's folder is no folder of Work";
    EXPECT_NE(std::find(w.begin(), w.end(), (TRequest{acSyncFolder, Work.Inbox(), {}, {}, {}})), w.end());
    const auto h = Requests(Home.ID);
    EXPECT_NE(std::find(h.begin(), h.end(), (TRequest{acSyncFolder, HomeFamily, {}, {}, {}})), h.end());

    const qint64 u = FirstStored(Work.Inbox(), true);
    // The first message has left the Inbox, so the helper has to find another one. If it found the
    // same, the move before would not have been stored.
    ASSERT_NE(u, m);
    Select(f, {u});
    // Moving by the menu to Deleted Items has the effect of a deletion: the message is read
    // afterwards and the server gets the combined action, not the plain move used for other
    // folders.
    f.MoveOrCopyToFolder(Work.Roles.value(mftDeletedItems), false);
    EXPECT_EQ(UnreadOfMessage(u), 0);
    EXPECT_EQ(Requests(Work.ID).back(), (TRequest{acSeenAndMoveMessages, Work.Inbox(), QString::number(u),
                                                  QString::number(Work.Roles.value(mftDeletedItems)), {}}));
    // The selected folder itself: nothing.
    const qint64 v = FirstStored(Work.Inbox(), false);
    Select(f, {v});
    // A request for a move from a folder into itself would be pointless work for the server, so
    // the size of the queue must not change at all.
    const size_t before = Requests(Work.ID).size();
    f.MoveOrCopyToFolder(Work.Inbox(), false);
    EXPECT_EQ(FolderOf(v), Work.Inbox());
    EXPECT_EQ(Requests(Work.ID).size(), before);
}

// Two copies of one message into the same folder must remain two messages, which is why the same
// command runs twice and the new rows are counted.
TEST_F(MailCommandTest, copyingTwiceGivesTwoCopiesWithOwnMessageIDsUploadedToTheTarget) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), false);
    Select(f, {m});
    const QList<qint64> before = MessagesIn(WorkProjects);
    f.MoveOrCopyToFolder(WorkProjects, true);
    // The message is selected again before the second copy, so the repeat starts from the same
    // state as the first: one selected row, no menu row, updated actions.
    Select(f, {m});
    f.MoveOrCopyToFolder(WorkProjects, true);
    EXPECT_EQ(FolderOf(m), Work.Inbox());
    QList<qint64> copies = MessagesIn(WorkProjects);
    // The folder has messages of its own, so the ones known before are taken out and what remains
    // are the copies.
    for (qint64 id : before) copies.removeAll(id);
    ASSERT_EQ(copies.size(), 2);
    TMessageList list(*DB);
    list.Load(IDs(copies));
    ASSERT_EQ(list.Count(), 2);
    for (qsizetype i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Get(i)->GetMessageID(), QStringLiteral("__%1.fixture@example.org").arg(m));
    int appends = 0;
    // A copy is new to the server, so it is uploaded and not copied there. The request names the
    // copy by its own new id, and there has to be one for each of the two.
    for (const TRequest& r : Requests(Work.ID))
        if (r.Action == acAppendMessage && r.Folder == WorkProjects && copies.contains(r.IDs.toLongLong())) ++appends;
    EXPECT_EQ(appends, 2);
}

// A copy keeps the attachments of its original, byte for byte.
TEST_F(MailCommandTest, aCopyKeepsTheAttachmentsOfTheOriginal) {
    // The content is more than 3000 bytes long and is put into the message as base64, so the
    // comparison at the end covers the decoding and the storing of a body that is not trivial.
    const QByteArray data = QByteArray("%PDF-1.4 report body ") + QByteArray(3000, 'r');
    TMessageList made(*DB);
    // The list is told that its messages are not stored yet, which is the case for one made from
    // source text here. The id is read after Store.
    made.SetAssumeNotStored(true);
    TMessage* original = made.AddNew();
    // The source is a whole message written by hand: a text part and a PDF part between boundary
    // lines. Reading it sets subject, body and attachments from one text, so they cannot
    // contradict each other.
    original->SetSourceText(QByteArray("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: With a file\r\n"
                                       "Message-ID: <withfile@example.org>\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                       "--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
                                       "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                                       "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
                                       "Content-Transfer-Encoding: base64\r\n\r\n") +
                            data.toBase64() + "\r\n--b--\r\n");
    original->SetidFolder(Work.Inbox());
    original->SetidAccount(Work.ID);
    made.Store(false);
    const qint64 id = original->idItem();
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    Select(f, {id});
    const QList<qint64> before = MessagesIn(WorkProjects);
    f.MoveOrCopyToFolder(WorkProjects, true);
    QList<qint64> copies = MessagesIn(WorkProjects);
    for (qint64 c : before) copies.removeAll(c);
    ASSERT_EQ(copies.size(), 1);
    // The copy is read back by a list of its own, straight from the database. The window's objects
    // could still hold the data of the original.
    TMessageList list(*DB);
    list.Load(QString::number(copies.first()));
    ASSERT_EQ(list.Count(), 1);
    TAttachmentList& files = list.Get(0)->GetAttachments();
    files.Load(true);
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files.Get(0)->FileName(), QStringLiteral("report.pdf"));
    // The decoded bytes are compared with the data from before the base64 encoding, and the text
    // part is checked too, so a copy with just one of the two parts would fail.
    EXPECT_EQ(files.Get(0)->GetDataStream().Data(), data);
    EXPECT_TRUE(list.Get(0)->DecodedBodyText().contains(QStringLiteral("See the file.")));
}

// The menus are filled when they open, so each popup handler is called by hand before the entries
// are read. The list starts with the recent targets, then come a separator and the accounts, with
// the folders in nested submenus.
TEST_F(MailCommandTest, moveMenusListRecentTargetsThenAccounts) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    Settings::Mail::MailMoveFoldersHistory =
        QStringList{QStringLiteral("987654"), QStringLiteral("x"), QString::number(HomeFamily),
                    QString::number(WorkAlpha)};
    f.MoveToSMIPopup(f.MoveToSMI);
    // Of the four recent entries two lead nowhere: one is the id of no folder and one is not a
    // number. They are passed over without a gap, so the two real folders are the first entries,
    // in the order of the history.
    const QList<QAction*> items = f.MoveToSMI->actions();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Family - Home"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Alpha - Work"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Work"));
    ASSERT_NE(items[3]->menu(), nullptr);
    QMenu* workMenu = items[3]->menu();
    // The account's submenu is filled by its own handler as well. Projects has a child, so its
    // entry carries another menu instead of being a plain target.
    f.AccountFoldersPopup(workMenu);
    QMenu* projects = nullptr;
    QStringList names;
    for (QAction* a : workMenu->actions()) {
        names << a->text();
        if (a->text() == QStringLiteral("Projects")) projects = a->menu();
    }
    EXPECT_FALSE(names.contains(QStringLiteral("Alpha"))) << "subfolders come in their parent's submenu";
    ASSERT_NE(projects, nullptr);
    f.SubfoldersPopup(projects);
    ASSERT_GE(projects->actions().size(), 3);
    // As the entry with a submenu only opens that menu, the folder itself is offered inside it:
    // first the folder with its id as data, then a separator, then its children.
    EXPECT_EQ(projects->actions()[0]->text(), GetLangStr(6684));
    EXPECT_EQ(projects->actions()[0]->data().toLongLong(), WorkProjects);
    EXPECT_TRUE(projects->actions()[1]->isSeparator());
    EXPECT_EQ(projects->actions()[2]->text(), QStringLiteral("Alpha"));
    // A click there moves; from the copy menu it copies.
    const qint64 m = FirstStored(Work.Inbox(), false);
    Select(f, {m});
    // Triggering the entry runs the move, and the target goes to the front of the history, before
    // the two entries that were there.
    projects->actions()[2]->trigger();
    EXPECT_EQ(FolderOf(m), WorkAlpha);
    EXPECT_EQ(Settings::Mail::MailMoveFoldersHistory.Get().value(0), QString::number(WorkAlpha));
}

TEST_F(MailCommandTest, messageDropsAreAcceptedOnlyOnOtherFolders) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    TMailFoldersModel& model = *f.FoldersModel();
    const QModelIndex selected = f.FoldersVT->currentIndex();
    const QModelIndex projects = FindNodeByID(f.FoldersVT, WorkProjects);
    QModelIndex favouriteFolder;
    const QModelIndex heading = model.FavoritesHeading();
    // A favourite folder has a second node in the tree beside the one below its account. The
    // search goes through the whole tree and takes the node whose kind is 101 and whose folder is
    // Alpha, so the table can hold that copy and not the original.
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& Parent) {
        for (int r = 0; r < model.rowCount(Parent); ++r) {
            const QModelIndex n = model.index(r, 0, Parent);
            if (TMailFoldersModel::Kind(n) == 101 && MailFolderNodeInfo(n).Folder &&
                MailFolderNodeInfo(n).Folder->idItem() == WorkAlpha)
                favouriteFolder = n;
            find(n);
        }
    };
    find(QModelIndex());
    // FromList tells whether the drag comes from this window's message list. The same target is
    // accepted with it and refused without it, as the first and the last case show; all the other
    // rows differ in the target.
    struct TCase {
        const char* Name;
        QModelIndex Node;
        bool FromList;
        bool Accepted;
    } cases[] = {
        {"another folder", projects, true, true},
        {"the selected folder", selected, true, false},
        {"an account node", model.AccountNode(Work.ID), true, false},
        {"all inboxes", model.AccountNode(2), true, false},
        {"the favourites heading", heading, true, false},
        {"a favourite folder", favouriteFolder, true, true},
        {"from another window", projects, false, false},
    };
    for (const TCase& c : cases) {
        // An invalid index would be refused by the drop rule as well, so the rows that expect a
        // refusal would hold for the wrong reason. The check makes sure that the node was found.
        ASSERT_TRUE(c.Node.isValid()) << c.Name;
        EXPECT_EQ(f.FoldersVTMessageDragOver(c.Node, c.FromList), c.Accepted) << c.Name;
    }
    // The drop itself moves like the menu command does, but the history stays empty: recent
    // targets are those chosen from a menu.
    const qint64 m = FirstStored(Work.Inbox(), false);
    Select(f, {m});
    f.FoldersVTMessageDragDrop(projects);
    EXPECT_EQ(FolderOf(m), WorkProjects);
    EXPECT_TRUE(Settings::Mail::MailMoveFoldersHistory.Get().isEmpty()) << "drags leave the recent targets alone";
}

// ---- Folder commands ----

// Answers every name dialog that appears with the next name, in order.
class TNameAnswers {
public:
    // The dialogs are modal, so the call that opens one does not return until it is closed. A
    // timer still fires inside the dialog's own event loop, looks every 5 ms for a visible dialog
    // and answers it there.
    explicit TNameAnswers(QStringList Names) : FNames(std::move(Names)) {
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            auto* d = vexauitest::VisibleTopLevel<TInputTextDialog>();
            // A dialog can still be visible at the next tick after its button was clicked. The
            // property marks it as answered, so that one dialog does not use up two names.
            if (!d || d->property("answered").toBool()) return;
            d->setProperty("answered", true);
            ++Asked;
            // With no names left the dialog is cancelled. A command that asks again after a
            // refused name would otherwise keep the test waiting without end; an empty list of
            // names is also how cancelling is tested.
            if (FNames.isEmpty()) {
                d->reject();
                return;
            }
            d->TextEd->setText(FNames.takeFirst());
            d->OKBtn->click();
        });
        FTimer.start(5);
    }
    // Counts the dialogs, the cancelled ones included. Comparing it with the number of names tells
    // whether a refused name led to another question.
    int Asked = 0;

private:
    QStringList FNames;
    QTimer FTimer;
};

class MailFolderCommandTest : public MailCommandTest {
protected:
    // Looks by account and exact name and answers 0 when there is none, so it serves both to find
    // a new folder and to show that a refused one was not made.
    qint64 FolderNamed(qint64 Account, const QString& Name) {
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idFolder from MailFolderView where idAccount=:P0 and Name=:P1"));
        q.Params()[0].SetAsInt64(Account);
        q.Params()[1].SetAsString(Name);
        q.ExecQuery();
        const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    }
};

// The command asks again after a refused name, so one trigger goes through three dialogs. The
// refusals are message boxes, recorded in their order: first the one for the dot, then the one for
// the name that exists below Projects.
TEST_F(MailFolderCommandTest, addingRefusesDotsOnPlainIMAPDuplicatesAndStripsTheSeparator) {
    TPromptAnswerer boxes;
    TMailForm& f = Open();
    Show(f, WorkProjects);
    {
        // A dot, then a name Projects already has, then a good one.
        TNameAnswers names({QStringLiteral("a.b"), QStringLiteral("Alpha"), QStringLiteral("Beta")});
        f.FoldersAdd->trigger();
        EXPECT_EQ(names.Asked, 3);
    }
    ASSERT_EQ(boxes.Calls().size(), 2);
    EXPECT_EQ(boxes.Calls()[0].Text, GetLangStr(6064));
    EXPECT_EQ(boxes.Calls()[1].Text, GetLangStr(6128));
    // The folder is looked up by name because its id is made by the command. Its parent is the
    // folder that was selected, and afterwards the new folder is the selected one, which the next
    // step builds on.
    const qint64 beta = FolderNamed(Work.ID, QStringLiteral("Beta"));
    ASSERT_NE(beta, 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), beta),
              WorkProjects);
    EXPECT_EQ(f.GetSelectedFolderID(), beta) << "the new folder is selected";
    EXPECT_EQ(FolderNamed(Work.ID, QStringLiteral("a.b")), 0);
    bool syncAll = false;
    // The new folder gets to the server by a synchronisation of the account's folders, not by a
    // request that names it. So it is enough that such a request is in the queue.
    for (const TRequest& r : Requests(Work.ID)) syncAll |= r.Action == acSyncFolders;
    EXPECT_TRUE(syncAll);

    // The server's separator never reaches a name; cancelling adds nothing.
    auto* manager = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(Work.ID));
    ASSERT_NE(manager, nullptr);
    {
        // The queue's thread is running while the separator is changed from here, so the member is
        // set under the manager's own lock. With "/" as the separator the name "Q1/2025" becomes
        // "Q12025", as the server would take the stroke for a level of folders.
        std::lock_guard lock(manager->FLock);
        manager->FMailBoxSeparator = u'/';
    }
    {
        TNameAnswers names({QStringLiteral("Q1/2025")});
        f.FoldersAdd->trigger();
    }
    EXPECT_NE(FolderNamed(Work.ID, QStringLiteral("Q12025")), 0);
    // The total is counted before and after, because a cancelled dialog leaves no name that could
    // be looked up.
    const int before = DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MailFolderView"));
    {
        TNameAnswers names({});
        f.FoldersAdd->trigger();
    }
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MailFolderView")), before);
}

// A rule that moves mail into a folder loses its target when the folder goes. The question has an
// extra text when such a rule is enabled, and agreeing switches that rule off; a rule that is off
// already is not mentioned.
TEST_F(MailFolderCommandTest, deletingAFolderMovesItIntoDeletedItemsAndSwitchesOffItsEnabledRules) {
    TPromptAnswerer boxes;
    TMailForm& f = Open();
    // A rule that moves to Family, enabled, and one that is off.
    for (int enabled : {1, 0}) {
        // The rule and its action are written together in a transaction of their own, so the
        // window does not find a rule without an action. The enabled one has the id 900001 and the
        // target Family, the other one 900000 and Alpha.
        TWriteTransaction tr(*Program);
        const qint64 id = 900000 + enabled;
        TSQL* rule = Program->PrepareWriteSQL(
            1, QStringLiteral("insert into MailRuleView (LastChanged,Name,Enabled,ApplyAll,RuleIndex,idRule) values "
                              "(current_timestamp,:P0,:P1,0,0,:P2)"));
        rule->Params()[0].SetAsString(QStringLiteral("Rule %1").arg(enabled));
        rule->Params()[1].SetAsInteger(enabled);
        rule->Params()[2].SetAsInt64(id);
        rule->ExecQuery();
        TSQL* action = Program->PrepareWriteSQL(
            1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder) values (:P0,0,:P1)"));
        action->Params()[0].SetAsInt64(id);
        action->Params()[1].SetAsInt64(enabled ? HomeFamily : WorkAlpha);
        action->ExecQuery();
        tr.Commit();
    }
    const qint64 homeDeleted = Home.Roles.value(mftDeletedItems);
    Show(f, HomeFamily);
    boxes.AnswerButton(IDNO);
    f.FoldersDelMI->trigger();
    ASSERT_EQ(boxes.Calls().size(), 1);
    // The extra text stands at the end of the question, after the part about the folder itself, so
    // just the end is compared.
    EXPECT_TRUE(boxes.Calls()[0].Text.endsWith(GetLangStr(6168)));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), HomeFamily),
              0) << "No keeps it";
    boxes.AnswerButton(IDYES);
    f.FoldersDelMI->trigger();
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), HomeFamily),
              homeDeleted);
    // Both rules must be off now: the first one was switched off by the command, the second was
    // never on. A count above 0 means that the rule still moves mail into a deleted folder.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MailRuleView where Enabled=1")), 0);
    const auto home = Requests(Home.ID);
    ASSERT_FALSE(home.empty());
    // Moving a folder is a rename for an IMAP server, because the parent is part of a mailbox
    // name. The request carries the new parent in IDs and leaves the name empty.
    EXPECT_EQ(home.back().Action, int(acRename));
    EXPECT_EQ(home.back().Folder, HomeFamily);
    EXPECT_EQ(home.back().IDs, QString::number(homeDeleted));

    // Alpha's rule is off: no rule text, and the rule stays as it is.
    Show(f, WorkAlpha);
    boxes.AnswerButton(IDYES);
    f.FoldersDelMI->trigger();
    EXPECT_FALSE(boxes.Calls().last().Text.contains(GetLangStr(6168)));

    // Inside Deleted Items a folder goes for good.
    Show(f, HomeFamily);
    // The same command on the same folder now finds it below Deleted Items and removes it instead
    // of moving it. The server learns of that by a synchronisation of the folders and not by a
    // rename.
    boxes.AnswerButton(IDYES);
    f.FoldersDelMI->trigger();
    EXPECT_EQ(FolderNamed(Home.ID, QStringLiteral("Family")), 0);
    EXPECT_EQ(Requests(Home.ID).back().Action, int(acSyncFolders));
}

TEST_F(MailFolderCommandTest, deletingTheArchiveAsksAgainWhileFoldersArchiveIntoIt) {
    TPromptAnswerer boxes;
    TMailForm& f = Open();
    const qint64 archive = Work.Roles.value(mftArchive);
    // The Inbox is set to put its old messages into the Archive after 30 days, and is stored so
    // that the window's own objects have it too. Deleting the Archive would take the target from
    // that rule, which is why the second question comes.
    TMailFolder* inbox = Work.Account->FindFolder(Work.Inbox());
    inbox->SetAutoArchive(true);
    inbox->SetDeleteDays(30);
    inbox->Store(false);
    Show(f, archive);
    // The value is read back from the database and not assumed to be 30, since the later check
    // compares what is stored before and after.
    const int days = DB->ReadFieldAsInteger(QStringLiteral("select DeleteDays from MailFolderView where idFolder=:P0"),
                                            Work.Inbox());
    // Two answers are queued for one command: Yes to the deletion and No to the question about
    // folders that archive into this one. The second must stop everything, so the Archive keeps
    // its place at the top level, with the parent 0, and the Inbox keeps its days.
    boxes.AnswerButton(IDYES);
    boxes.AnswerButton(IDNO);
    f.FoldersDelMIClick();
    ASSERT_EQ(boxes.Calls().size(), 2);
    EXPECT_EQ(boxes.Calls()[1].Text, GetLangStr(6051));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), archive), 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select DeleteDays from MailFolderView where idFolder=:P0"),
                                     Work.Inbox()),
              days);
}

// Emptying has two parts with a request each: subfolders go by a synchronisation of the folders,
// messages by an expunge. An expunge for a folder without messages of its own would be work for
// nothing, so the two parts are tested apart.
TEST_F(MailFolderCommandTest, emptyingDeletedItemsWithOnlySubfoldersQueuesNoExpunge) {
    TPromptAnswerer boxes;
    TMailForm& f = Open();
    const qint64 deleted = Home.Roles.value(mftDeletedItems);
    AddFolder(*Home.Account, QStringLiteral("Old"), deleted);
    Show(f, deleted);
    // The handler of the context menu sets which entries are visible and enabled. It has to run
    // before each look at them, as it would when the menu opens.
    f.FoldersPMPopup();
    EXPECT_TRUE(f.EmptyDelItems->isVisible());
    EXPECT_TRUE(f.EmptyDelItems->isEnabled() || MessagesIn(deleted).isEmpty());
    boxes.AnswerButton(IDYES);
    f.EmpyDelItemsMIClick();
    EXPECT_EQ(FolderNamed(Home.ID, QStringLiteral("Old")), 0);
    bool expunge = false, syncAll = false;
    for (const TRequest& r : Requests(Home.ID)) {
        // The whole queue is searched, because neither the number nor the order of the requests is
        // part of the rule.
        expunge |= r.Action == acExpunge;
        syncAll |= r.Action == acSyncFolders;
    }
    EXPECT_FALSE(expunge);
    EXPECT_TRUE(syncAll);
    // The spam folder with messages: sync and expunge.
    const qint64 spam = Home.Roles.value(mftSpam);
    ASSERT_FALSE(MessagesIn(spam).isEmpty());
    Show(f, spam);
    f.FoldersPMPopup();
    EXPECT_TRUE(f.EmptySpam->isVisible());
    EXPECT_TRUE(f.EmptySpam->isEnabled());
    boxes.AnswerButton(IDYES);
    f.EmptySpam->trigger();
    EXPECT_TRUE(MessagesIn(spam).isEmpty());
    const auto home = Requests(Home.ID);
    EXPECT_NE(std::find(home.begin(), home.end(), (TRequest{acExpunge, spam, {}, {}, {}})), home.end());
}

TEST_F(MailFolderCommandTest, renamingAndTheSynchronisationKind) {
    TPromptAnswerer boxes;
    TMailForm& f = Open();
    Show(f, WorkProjects);
    const QModelIndex node = f.FoldersVT->currentIndex();
    // Asking whether a name may be edited is a step of its own, before any text is given. Folders
    // with a role are refused there, so the second handler does not get a new name for the Inbox.
    EXPECT_TRUE(f.FoldersVTEditing(node));
    EXPECT_FALSE(f.FoldersVTEditing(FindNodeByID(f.FoldersVT, Work.Inbox()))) << "special folders keep their names";
    // Three spaces count as an empty name. The check looks at the queue, as nothing must have been
    // asked of the server at this point; the real name after it leads to a request with the name
    // in Data1.
    f.FoldersVTNewText(node, QStringLiteral("   "));
    EXPECT_TRUE(Requests(Work.ID).empty()) << "an empty name changes nothing";
    f.FoldersVTNewText(node, QStringLiteral("Plans"));
    ASSERT_FALSE(Requests(Work.ID).empty());
    EXPECT_EQ(Requests(Work.ID).back(), (TRequest{acRename, WorkProjects, {}, QStringLiteral("Plans"), {}}));
    // The kinds in menu order with their texts; choosing one stores it.
    f.FolderSyncMIPopup();
    QList<int> kinds;
    for (QAction* a : f.FolderSyncMI->actions()) kinds << a->data().toInt();
    // The order of the menu is not the order of the values: 4 comes before 2. So the kind has to
    // be taken from the data of an entry and not from its place, while the text is found by its
    // place in the list of names.
    EXPECT_EQ(kinds, (QList<int>{0, 1, 4, 2}));
    EXPECT_EQ(f.FolderSyncMI->actions()[1]->text(), GetLangStrItems(6453).value(1));
    f.FolderSyncClick(4);
    // The kind is stored at once, and the folder is synchronised right after, because the new kind
    // changes what is kept here of its messages.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"),
                                     WorkProjects),
              4);
    EXPECT_EQ(Requests(Work.ID).back(), (TRequest{acSyncFolder, WorkProjects, {}, {}, {}}));
}

// Dragging folders is decided by the pair of dragged folder and target, and by the place: 1 is
// above the target, 2 onto it, 3 below it. The dragged folder is the current one of the tree, so
// it is set before each group of questions.
TEST_F(MailFolderCommandTest, folderDragsAreAcceptedByTheTreesRules) {
    TMailForm& f = Open();
    TMailFoldersModel& model = *f.FoldersModel();
    const QModelIndex workNode = model.AccountNode(Work.ID);
    auto node = [&](qint64 Folder) {
        // The account's own node of the folder, not its favourite copy.
        std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& Parent) -> QModelIndex {
            // Walks the subtree depth first and answers the first node of kind 0 with that folder.
            // The kind matters because a favourite copy carries the same folder, but other rules
            // apply to dropping on it.
            for (int r = 0; r < model.rowCount(Parent); ++r) {
                const QModelIndex n = model.index(r, 0, Parent);
                const TMailFolderNodeInfo info = MailFolderNodeInfo(n);
                if (info.Kind == 0 && info.Folder && info.Folder->idItem() == Folder) return n;
                if (QModelIndex below = find(n); below.isValid()) return below;
            }
            return {};
        };
        // The search starts at one account's node, so it does not need to look through the whole
        // tree: Home for its Family folder and Work for all the other folders asked for.
        return find(workNode.isValid() && Folder != HomeFamily ? workNode : model.AccountNode(Home.ID));
    };
    f.FoldersVT->setCurrentIndex(node(WorkProjects));
    ASSERT_EQ(f.GetSelectedFolderID(), WorkProjects);
    // In the cases of place 2 the target would become the parent. That is refused where nothing
    // would change, where a folder would end up inside itself, and where it would leave its
    // account. Place 1 gives a sibling of the target, so a top-level folder as the target leads to
    // the top level.
    const struct {
        const char* Name;
        QModelIndex Target;
        int Place;
        bool Accepted;
    } projects[] = {
        {"onto its own parent, the account", workNode, 2, false},
        {"onto itself", node(WorkProjects), 2, false},
        {"onto its subfolder", node(WorkAlpha), 2, false},
        {"onto another folder of the account", node(Work.Roles.value(mftSentItems)), 2, true},
        {"onto a folder of another account", node(HomeFamily), 2, false},
        {"above a top-level folder", node(Work.Roles.value(mftSentItems)), 1, true},
        {"onto the favourites heading", model.FavoritesHeading(), 2, false},
    };
    for (const auto& c : projects) {
        ASSERT_TRUE(c.Target.isValid()) << c.Name;
        EXPECT_EQ(f.FoldersVTFolderDragOver(c.Target, c.Place), c.Accepted) << c.Name;
    }
    // The Inbox: it only changes its place among the top-level folders.
    f.FoldersVT->setCurrentIndex(node(Work.Inbox()));
    EXPECT_FALSE(f.FoldersVTFolderDragOver(node(WorkProjects), 2)) << "a special folder is no subfolder";
    EXPECT_TRUE(f.FoldersVTFolderDragOver(node(WorkProjects), 3));
    // The drop has the same place as the accepted question above. The new order is stored as an
    // index among the siblings, so the check compares the two indexes instead of expecting a
    // certain number.
    f.FoldersVTFolderDragDrop(node(WorkProjects), 3);
    auto index = [&](qint64 Folder) {
        return DB->ReadFieldAsInteger(QStringLiteral("select FolderIndex from MailFolderView where idFolder=:P0"), Folder);
    };
    EXPECT_GT(index(Work.Inbox()), index(WorkProjects)) << "the Inbox now follows Projects";
    EXPECT_EQ(f.GetSelectedFolderID(), Work.Inbox());
}

// ---- The list's mouse and keys ----

class MailListInputTest : public MailCommandTest {
protected:
    // The hot spots belong to the cards, so the card layout is switched on for these tests. The
    // one about table cells switches it off again before it opens its window.
    void SetUp() override {
        MailCommandTest::SetUp();
        Settings::Mail::CardView = true;
        Settings::Mail::QAActions = QStringLiteral("235");
        Settings::Mail::QADelArch = 1;
    }
    // Several tests of this class install an editor hook that refers to their own local variables.
    // It is removed here before the base class closes things down, so that nothing can call into a
    // test that has ended.
    void TearDown() override {
        Settings::Mail::CardView.Reset();
        Settings::Mail::QAActions.Reset();
        Settings::Mail::QADelArch.Reset();
        SetOpenMessageEditorHook({});
        MailCommandTest::TearDown();
    }
    // Paints the message's card as the row under the mouse, which places
    // its hot spots, and answers the centre of the chosen one.
    QPoint HotSpot(TMailForm& F, qint64 ID, QRect TMailForm::*Spot) {
        // The places of the hot spots are known to the form only after a card was painted under
        // the mouse. So the card is painted here into an image, with the state of a hovered row,
        // and the delegate leaves the rectangles in the form's fields.
        const QModelIndex node = FindNodeByID(F.MessagesVT, ID);
        EXPECT_TRUE(node.isValid());
        // A row outside the visible part has no useful rectangle, so the list is scrolled to it
        // before the rectangle is asked for.
        F.MessagesVT->scrollTo(node);
        QStyleOptionViewItem option;
        option.initFrom(F.MessagesVT->viewport());
        option.rect = F.MessagesVT->visualRect(node);
        option.state |= QStyle::State_MouseOver | QStyle::State_Enabled;
        option.font = F.MessagesVT->font();
        QImage canvas(F.MessagesVT->viewport()->size(), QImage::Format_ARGB32);
        QPainter painter(&canvas);
        F.FListDelegate->paint(&painter, option, node);
        // The member pointer chooses which of the form's rectangles is read. The fields hold the
        // places of the card painted last, so the point is good until another card is painted;
        // tests ask for it right before the click.
        const QRect spot = F.*Spot;
        EXPECT_FALSE(spot.isEmpty());
        return spot.center();
    }
    // Press and release are sent one by one to the viewport, which is the widget that gets the
    // mouse in an item view; coordinates of a hot spot are those of the viewport as well.
    void Click(TMailForm& F, QPoint At) {
        QTest::mousePress(F.MessagesVT->viewport(), Qt::LeftButton, Qt::NoModifier, At);
        QTest::mouseRelease(F.MessagesVT->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    }
    // Gives the ids in the order of the rows, unlike MessagesIn, which sorts by id. Tests that
    // speak of the message above or below need this one.
    QList<qint64> ListedOrder(TMailForm& F) {
        QList<qint64> out;
        for (const QString& id : F.GetDisplayed().split(u',', Qt::SkipEmptyParts)) out << id.toLongLong();
        return out;
    }
};

// A click on a symbol of a card acts on that card, not on the selection, and leaves focus and
// selection where they were. Two rows with one between them are taken, so that a wrong row would
// show.
TEST_F(MailListInputTest, aHotSpotOfAnUnselectedCardActsOnThatCardAloneAndLeavesTheSelection) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const QList<qint64> order = ListedOrder(f);
    ASSERT_GE(order.size(), 6);
    const qint64 selected = order[3], other = order[5];
    Select(f, {selected});
    // The state before can be either, so the expected one is 1 minus it, and the value in the
    // server request follows it: an unread message becomes read and gets "1" for the seen flag.
    const int unread = UnreadOfMessage(other);
    const QPoint read = HotSpot(f, other, &TMailForm::FReadUnreadRect);
    EXPECT_TRUE(f.IsHotSpotAt(read));
    Click(f, read);
    EXPECT_EQ(UnreadOfMessage(other), 1 - unread);
    EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(selected));
    EXPECT_EQ(f.GetFocusedMessageID(), selected);
    const auto seen = Requests(Work.ID);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (TRequest{acChangeFlags, Work.Inbox(), QString::number(other), QStringLiteral("\\Seen"),
                                     unread ? QStringLiteral("1") : QStringLiteral("0")}));
    // The star the same way.
    const bool flagged = DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"),
                                                other) == 1;
    Click(f, HotSpot(f, other, &TMailForm::FStarredRect));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), other) == 1,
              !flagged);
    EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(selected));
    // Pinning an unselected card leaves no row selected.
    qint64 pinned = 0;
    // The hook runs in place of the pinning itself and notes the message the command would take.
    // GetMenuMessage answers the card that was clicked, although another one is selected.
    f.PinMessageHook = [&] {
        if (TMessage* m = f.GetMenuMessage()) pinned = m->idItem();
    };
    Click(f, HotSpot(f, other, &TMailForm::FPinRect));
    EXPECT_EQ(pinned, other);
    EXPECT_FALSE(f.MessagesVT->selectionModel()->hasSelection());
}

TEST_F(MailListInputTest, deletingTheSelectedCardThroughItsButtonSelectsTheSuccessor) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    QList<qint64> order = ListedOrder(f);
    // The third row from the end is deleted, so there is a row below it that has to be selected
    // next. The one after that is there for the second part, which deletes the last row.
    const qint64 card = order[order.size() - 3], below = order[order.size() - 2];
    Select(f, {card});
    Click(f, HotSpot(f, card, &TMailForm::FDeleteRect));
    EXPECT_EQ(FolderOf(card), Work.Roles.value(mftDeletedItems));
    EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(below)) << "the next one below";
    // At the end of the list: the one above.
    order = ListedOrder(f);
    // The order was read again because the first deletion took a row out. Nothing is left below
    // the last one, so the selection has to go upwards.
    const qint64 last = order.last(), above = order[order.size() - 2];
    Select(f, {last});
    TMailForm::FLastDeleteTick = -1000000;
    Click(f, HotSpot(f, last, &TMailForm::FDeleteRect));
    EXPECT_EQ(FolderOf(last), Work.Roles.value(mftDeletedItems));
    EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(above));
}

// The list needs two groups that follow each other directly. The cursor is put on the last message
// of the first one, and Down has to land on the first message of the next group and not on its
// header.
TEST_F(MailListInputTest, groupedDownPassesOverTheNextGroupHeaderAndPlusMinusAreSwallowed) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    f.FView->SetGroupBy(0);
    f.RebuildMessageList(false);
    ASSERT_FALSE(f.FLoading);
    // The last message of the first group with a message after a header.
    QModelIndex lastOfGroup;
    for (const auto& group : f.FListModel->Root()->Children) {
        if (!f.IsGroupRow(group.get()) || group->Children.empty()) continue;
        const QModelIndex candidate = f.NodeOf(group->Children.back().get());
        // indexBelow goes by the rows as drawn, so the group has to be open before its last
        // message has a row below it. The first group whose last message is followed by a header
        // is the one used.
        f.MessagesVT->expand(f.NodeOf(group.get()));
        const QModelIndex below = f.MessagesVT->indexBelow(candidate);
        if (below.isValid() && f.IsGroupRow(below)) {
            lastOfGroup = candidate;
            break;
        }
    }
    ASSERT_TRUE(lastOfGroup.isValid());
    // The next group must be open too, or there would be no message for the cursor to go to. Then
    // the position is set and the header asked for anew.
    for (const auto& group : f.FListModel->Root()->Children) f.MessagesVT->expand(f.NodeOf(group.get()));
    f.MessagesVT->setCurrentIndex(lastOfGroup);
    const QModelIndex header = f.MessagesVT->indexBelow(lastOfGroup);
    f.MessagesVT->setFocus();
    QTest::keyClick(f.MessagesVT, Qt::Key_Down);
    const QModelIndex now = f.MessagesVT->currentIndex();
    EXPECT_FALSE(f.IsGroupRow(now));
    EXPECT_EQ(now.parent(), header) << "the first message of the next group";
    EXPECT_TRUE(f.MessagesVT->selectionModel()->isSelected(now));
    // Plus and minus open and close branches in a tree view by default. The list takes the keys
    // away, so the state of the group after the key is compared with the one before.
    const bool expanded = f.MessagesVT->isExpanded(header);
    QTest::keyClick(f.MessagesVT, Qt::Key_Minus);
    EXPECT_EQ(f.MessagesVT->isExpanded(header), expanded);
}

TEST_F(MailListInputTest, typingFindsTheFirstMessageWhoseSortFieldStartsWithTheTextFromTheTop) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // Field 706 sorts by subject, so the typed letters are compared with subjects. The expected
    // row is worked out from the stored messages in the order of the list, independent of the
    // search under test.
    f.FView->SetSortField(706);
    f.RebuildMessageList(false);
    const QList<qint64> order = ListedOrder(f);
    ASSERT_GE(order.size(), 3);
    TMessageList listed(*DB);
    listed.Load(QString::number(order.last()));
    ASSERT_EQ(listed.Count(), 1);
    const QString subject = listed.Get(0)->GetSubject();
    ASSERT_GE(subject.size(), 2);
    // The first row whose subject starts with the text, whatever its case.
    qint64 expected = 0;
    for (qint64 id : order) {
        TMessageList one(*DB);
        one.Load(QString::number(id));
        // The first two letters are typed in upper case and must match in any case. Several
        // subjects can begin with them; the topmost one counts, whatever row the search starts
        // from.
        if (one.Count() && one.Get(0)->GetSubject().startsWith(subject.left(2), Qt::CaseInsensitive)) {
            expected = id;
            break;
        }
    }
    ASSERT_NE(expected, 0);
    Select(f, {order.first()});
    f.MessagesVT->setFocus();
    // Letters typed shortly after one another are collected into one text. The text and its time
    // are cleared so that nothing from before joins the two letters typed here.
    f.FTypeAhead.clear();
    f.FTypeAheadTick = 0;
    QTest::keyClicks(f.MessagesVT, subject.left(2).toUpper());
    EXPECT_EQ(f.GetFocusedMessageID(), expected);
    EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(expected));
    EXPECT_FALSE(f.MessagesVTIncrementalSearch(QStringLiteral("\u00A7no such subject")).isValid());
    // Group rows never match, even by their caption.
    const qint32 grouping = f.FView->GroupBy();
    f.FView->SetGroupBy(0);
    f.RebuildMessageList(false);
    // With groups switched on the captions are rows of the same tree, so the search has to pass
    // over them. A hit must be a message even if a caption begins with the same letters.
    const QModelIndex hit = f.MessagesVTIncrementalSearch(subject.left(2));
    ASSERT_TRUE(hit.isValid());
    EXPECT_FALSE(f.IsGroupRow(hit));
    f.FView->SetGroupBy(grouping);
}

TEST_F(MailListInputTest, tableCellsOfTheFocusedMessageToggleReadAndStarAndRunPinAndFollowUp) {
    Settings::Mail::CardView = false;
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const QList<qint64> order = ListedOrder(f);
    ASSERT_FALSE(order.isEmpty());
    const qint64 id = order.first();
    Select(f, {id});
    const QModelIndex focused = f.MessagesVT->currentIndex();
    // The columns can be arranged by the user, so the place of a column is looked up by its field
    // and not assumed. The cell lies in the row that was focused at the start, which the handler
    // compares with the current one.
    const auto cell = [&](qint32 Field) {
        const qsizetype column = f.FColumnFields.indexOf(Field);
        EXPECT_GE(column, 0) << Field;
        return focused.siblingAtColumn(int(column));
    };
    const int unread = UnreadOfMessage(id);
    // The field decides what a click does: 703 changes the read state, 712 the star, 793 pins and
    // 797 sets a follow-up. The last two run through hooks, so the case sees the call and changes
    // nothing.
    f.MessagesVTClick(cell(703));
    EXPECT_EQ(UnreadOfMessage(id), 1 - unread);
    const auto flagged = [&] {
        return DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), id) == 1;
    };
    const bool wasFlagged = flagged();
    f.MessagesVTClick(cell(712));
    EXPECT_EQ(flagged(), !wasFlagged);
    int pins = 0, followEntry = -1;
    f.PinMessageHook = [&] { ++pins; };
    f.FollowUpHook = [&](int Entry) { followEntry = Entry; };
    f.MessagesVTClick(cell(793));
    EXPECT_EQ(pins, 1);
    f.MessagesVTClick(cell(797));
    EXPECT_EQ(followEntry, 4702) << "a message without follow-up gets today's";
    // Another column, or a row other than the focused one, does nothing.
    f.MessagesVTClick(cell(706));
    // The star column of a row without the focus does nothing, since the first click on a row only
    // focuses it. If the list has a single message this part is left out.
    if (order.size() > 1) f.MessagesVTClick(FindNodeByID(f.MessagesVT, order[1]).siblingAtColumn(cell(712).column()));
    EXPECT_EQ(flagged(), !wasFlagged);
    EXPECT_EQ(pins, 1);
    // The hooks refer to variables of this function, so they are emptied before it returns.
    f.PinMessageHook = nullptr;
    f.FollowUpHook = nullptr;
}

TEST_F(MailListInputTest, theWheelOverTheBrowserScrollsItByFiftyPixelsUnlessCtrlIsHeld) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    f.HTML->setVisible(true);
    f.TextMem->setVisible(false);
    QString body;
    // The page has to be longer than the view for scrolling to mean anything. 400 paragraphs
    // should do, and where the view still has less than 200 pixels to scroll, the test is skipped
    // instead of failing.
    for (int i = 0; i < 400; ++i) body += QStringLiteral("<p>Line %1</p>").arg(i);
    f.HTML->setHtml(body);
    QApplication::processEvents();
    if (!f.HTML->isVisible() || f.HTML->verticalScrollBar()->maximum() < 200) GTEST_SKIP() << "no room to scroll";
    QScrollBar* bar = f.HTML->verticalScrollBar();
    bar->setValue(100);
    // The handler gets the position of the mouse on the screen, as the wheel can be turned over
    // the browser while the list has the focus. A position over the list itself gives false, so
    // the list scrolls as usual.
    const QPoint over = f.HTML->mapToGlobal(f.HTML->rect().center());
    // One notch away from the user is 120, towards the user -120, and each moves the page by 50
    // pixels: from 100 to 150 and back to 100. True tells that the event was used up.
    EXPECT_TRUE(f.MessagesVTMouseWheel(-120, over, Qt::NoModifier));
    EXPECT_EQ(bar->value(), 150);
    EXPECT_TRUE(f.MessagesVTMouseWheel(120, over, Qt::NoModifier));
    EXPECT_EQ(bar->value(), 100) << "a positive delta goes towards the top";
    EXPECT_FALSE(f.MessagesVTMouseWheel(-120, over, Qt::ControlModifier));
    const QPoint beside = f.MessagesVT->mapToGlobal(f.MessagesVT->rect().center());
    EXPECT_FALSE(f.MessagesVTMouseWheel(-120, beside, Qt::NoModifier));
    // When the plain-text view is shown, the browser is not what the user sees at that place, so
    // the position alone is not enough and the handler declines. The bar must not have moved.
    f.TextMem->setVisible(true);
    EXPECT_FALSE(f.MessagesVTMouseWheel(-120, over, Qt::NoModifier)) << "the plain-text view is shown";
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(MailListInputTest, openingDraftsAndTemplatesGoesToTheComposerOthersToTheReader) {
    TMailForm& f = Open();
    struct TOpened {
        qint64 Message;
        QString Params;
    };
    // Two lists record where a message went: to the composer through one hook, to the reader
    // window through the other. Neither window opens, as both hooks answer true themselves.
    std::vector<TOpened> composed;
    SetOpenMessageEditorHook([&](qint64, qint64, qint64 idMessage, qint64, TReplyType, const QString& Params) {
        composed.push_back({idMessage, Params});
        return true;
    });
    std::vector<qint64> read;
    // The reader hook is one of a shared set and may have been filled before, so the old one is
    // kept and put back at the end. The hook set here refers to local variables.
    auto previous = MessageWindowHooks().ShowMessageWindow;
    MessageWindowHooks().ShowMessageWindow = [&](qint64, qint64 idMessage, qint64) {
        read.push_back(idMessage);
        return true;
    };
    // The folder for templates is made on demand. Its id is entered in the fixture's table of
    // roles by hand, so that the loop can look up both folders in the same way.
    Work.Account->CreateTemplatesFolder();
    Work.Roles.insert(mftTemplates, Work.Account->GetSpecialFolders(mftTemplates));
    ASSERT_NE(Work.Roles.value(mftTemplates), 0);
    // Both kinds open in the composer, but a template must not be sent as itself: the parameter
    // marks it, while a draft is opened with empty parameters and so stays the draft.
    for (int role : {mftDrafts, mftTemplates}) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = Work.Roles.value(role);
        shape.Date = DaysAgo(1);
        shape.Subject = QStringLiteral("Draft %1").arg(role);
        const qint64 id = AddMessage(shape).ID;
        Show(f, shape.Folder);
        Select(f, {id});
        f.OpenAction->trigger();
        ASSERT_FALSE(composed.empty());
        EXPECT_EQ(composed.back().Message, id);
        EXPECT_EQ(composed.back().Params, role == mftTemplates ? QStringLiteral("$$$template$$$") : QString());
    }
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), true);
    Select(f, {m});
    f.MessagesVT->setFocus();
    QTest::keyClick(f.MessagesVT, Qt::Key_Return);
    // The Return key in the list goes the same way as the command. The message lands in the reader
    // just once, is read afterwards, and the composer's list still has the two entries from the
    // loop.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], m);
    EXPECT_EQ(UnreadOfMessage(m), 0) << "opening marks it read";
    EXPECT_EQ(composed.size(), 2u);
    MessageWindowHooks().ShowMessageWindow = previous;
}

// ---- Reply and forward ----

TEST(MailReplyParams, commaTextOfTheNonEmptyPairsInOrder) {
    using P = QList<QPair<QString, QString>>;
    // Pairs with an empty value are left out, and without any pair left the whole text is empty,
    // without its prefix. A pair with a comma or a quotation mark is put in quotes with the inner
    // ones doubled: Hi, "you" becomes "Text=Hi, ""you""...". A space alone needs no quotes, as the
    // case of the quoted part shows.
    const struct {
        const char* Name;
        P Values;
        QString Expected;
    } cases[] = {
        {"nothing", P{}, QString()},
        {"only empty values", P{{QStringLiteral("Text"), QString()}, {QStringLiteral("Files"), QString()}}, QString()},
        {"quick-reply text with commas and quotes",
         P{{QStringLiteral("Ident"), QStringLiteral("-1")}, {QStringLiteral("Text"), QStringLiteral("Hi, \"you\" there")}},
         QStringLiteral("$$$qr$$$=Ident=-1,\"Text=Hi, \"\"you\"\" there\"")},
        {"two files", P{{QStringLiteral("Files"), QStringLiteral("a.txt,b c.txt")}},
         QStringLiteral("$$$qr$$$=\"Files=a.txt,b c.txt\"")},
        {"quote", P{{QStringLiteral("CustomQuote"), QStringLiteral("<b>Quoted part</b>")}},
         QStringLiteral("$$$qr$$$=CustomQuote=<b>Quoted part</b>")},
        {"encrypt and sign",
         P{{QStringLiteral("Encrypt"), QStringLiteral("1")}, {QStringLiteral("Sign"), QStringLiteral("1")}},
         QStringLiteral("$$$qr$$$=Encrypt=1,Sign=1")},
    };
    for (const auto& c : cases) EXPECT_EQ(TMailForm::QuickReplyParams(c.Values), c.Expected) << c.Name;
}

// The hook takes the place of the composer and records what it would have been opened with. So the
// tests check the account, the message, the kind of reply and the parameters without a second
// window.
class MailReplyTest : public MailCommandTest {
protected:
    struct TOpened {
        qint64 Account, AccNot, Message;
        TReplyType Type;
        QString Params;
    };
    std::vector<TOpened> Opened;
    void SetUp() override {
        MailCommandTest::SetUp();
        // The hook refers to the fixture object, so it must be gone before the object is; TearDown
        // removes it first. Answering true tells the caller that the message was taken care of.
        SetOpenMessageEditorHook([this](qint64 A, qint64 N, qint64 M, qint64, TReplyType T, const QString& P) {
            Opened.push_back({A, N, M, T, P});
            return true;
        });
    }
    void TearDown() override {
        SetOpenMessageEditorHook({});
        Settings::Mail::QuoteSelected.Reset();
        MailCommandTest::TearDown();
    }
};

TEST_F(MailReplyTest, aQuoteAskedOfThePreviewOpensOneComposerWithoutAnEmptyQuote) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), true);
    Select(f, {m});
    Settings::Mail::QuoteSelected = true;
    // The quick-reply panel is hidden so that its text and settings do not travel along. What
    // remains as a possible parameter is the quote, and that has to be absent too.
    f.QuickReplyPnl->hide();
    // The preview's HTML view shown with nothing chosen in it, whatever
    // view a show timer that ran out early on a busy machine chose for the
    // plain message.
    f.ShowMessageTimer->stop();
    f.TextMem->hide();
    if (f.HTML2WindowParent) f.HTML2WindowParent->hide();
    f.HTML->show();
    ASSERT_TRUE(f.HTML->isVisible());
    f.Reply->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Message, m);
    EXPECT_EQ(Opened[0].Type, rtReply);
    // With quoting of the selection switched on but nothing chosen, the parameters are wholly
    // empty. A quote parameter without a text would be a different thing: a reply that quotes
    // nothing.
    EXPECT_EQ(Opened[0].Params, QString());
    EXPECT_EQ(Opened[0].Account, Work.ID);
    EXPECT_EQ(Opened[0].AccNot, Work.ID);
    EXPECT_TRUE(f.FCustomQuote.isEmpty());
    EXPECT_EQ(UnreadOfMessage(m), 0);
    f.ReplyToAll->trigger();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1].Type, rtReplyToAll);
}

// The second HTML view answers later than the call that asks it. The reply therefore opens in a
// later round of events, and it has to open once, with the quote that has arrived by then.
TEST_F(MailReplyTest, aQuoteAskedOfTheHTMLViewComesBackLaterAsItsSelection) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), true);
    Select(f, {m});
    Settings::Mail::QuoteSelected = true;
    f.QuickReplyPnl->hide();
    f.HTML->hide();
    f.TextMem->hide();
    if (f.HTML2WindowParent) f.HTML2WindowParent->show();
    f.HTML2->show();
    f.HTML2->setHtml(QStringLiteral("<p>first <b>chosen words</b> last</p>"));
    QTextCursor c(f.HTML2->document());
    // The text of the page is "first chosen words last". The first word and its space are 6
    // characters and the two chosen words 12, so the selection goes from 6 to 18.
    c.setPosition(6);
    c.setPosition(18, QTextCursor::KeepAnchor);
    f.HTML2->setTextCursor(c);
    ASSERT_TRUE(f.HTML2->isVisible());
    // The list of opened composers is looked at directly after the trigger, before events are
    // processed. It has to be empty there; a composer at this point would have been opened without
    // waiting for the quote.
    f.Reply->trigger();
    EXPECT_TRUE(Opened.empty()) << "the answer comes later, as a browser's does";
    WaitFor([&] { return !Opened.empty(); });
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("CustomQuote="))) << Opened[0].Params.toStdString();
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("chosen words"))) << Opened[0].Params.toStdString();
    // Nothing chosen: no quote at all.
    f.HTML2->setTextCursor(QTextCursor(f.HTML2->document()));
    f.Reply->trigger();
    WaitFor([&] { return Opened.size() == 2; });
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_FALSE(Opened[1].Params.contains(QStringLiteral("CustomQuote"))) << Opened[1].Params.toStdString();
}

TEST_F(MailReplyTest, theNewMessageCommandWritesFromTheSelectedAccountOrTheDefaultOneForAllInboxes) {
    TMailForm& f = Open();
    Show(f, Home.Inbox());
    ASSERT_NE(f.NewMessageAction, nullptr);
    // The state of the action is refreshed by hand before it is checked, as would happen when the
    // window is idle.
    f.AddUpdate();
    EXPECT_TRUE(f.NewMessageAction->isEnabled());
    f.NewMessageAction->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Account, Home.ID);
    EXPECT_EQ(Opened[0].AccNot, Home.ID);
    EXPECT_EQ(Opened[0].Type, rtNone);
    EXPECT_EQ(Opened[0].Message, 0);
    Show(f, 2);
    ASSERT_TRUE(f.IsAllInboxesSelected());
    f.NewMessageAction->trigger();
    ASSERT_EQ(Opened.size(), 2u);
    // No account is selected on the all-inboxes node, so the message is written from the default
    // one. The second account value is -1 there, while for a selected account both are its id.
    EXPECT_EQ(Opened[1].Account, GetDefAccountID(*Program));
    EXPECT_EQ(Opened[1].AccNot, -1);
}

TEST_F(MailReplyTest, theUsersKeysReachTheAnsweringCommandsNewMessageAndArchiveAtTheReload) {
    TMailForm& f = Open();
    // Each command has a number in the table of keys. The letter is a virtual key code, which for
    // A to Z equals the capital letter, so 0x52 is 0x11 above 0x41 and gives Key_A + 0x11, which
    // is Key_R.
    const struct {
        int ID;
        QAction* Action;
        int Letter; // a virtual key of A..Z
    } cases[] = {{800, f.Reply, 0x52},     {801, f.ReplyToAll, 0x4C}, {802, f.Forward, 0x57},
                 {809, f.NewMessageAction, 0x4E}, {811, f.Archive, 0x59}};
    for (const auto& c : cases) {
        ASSERT_NE(c.Action, nullptr) << c.ID;
        SetShortCut(c.ID, TShortCut(scCtrl | scShift | c.Letter));
    }
    // Changed keys take effect when the window reloads its data, so the reload stands between
    // setting and checking. The same holds for taking them away, and this also leaves the key
    // table empty for the next test.
    f.UpdateData();
    for (const auto& c : cases)
        EXPECT_EQ(c.Action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_A + c.Letter - 0x41)))
            << c.ID;
    for (const auto& c : cases) SetShortCut(c.ID, 0);
    f.UpdateData();
    for (const auto& c : cases) EXPECT_TRUE(c.Action->shortcut().isEmpty()) << c.ID;
}

// A reply started while the quick-reply panel is open takes over what was written there. The
// stored draft for the message is dropped then, or the same text would come up again at the next
// visit.
TEST_F(MailReplyTest, theQuickReplyGoesAlongAndItsDraftsAreEmptied) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), false);
    Select(f, {m});
    f.QuickReplyPnl->show();
    ASSERT_TRUE(f.QuickReplyPnl->isVisible());
    QTextCursor(f.QREditEd->RichViewEdit()->document()).insertText(QStringLiteral("Thanks, see you"));
    f.SetQRAttachments({QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")});
    f.QRSignMI->setChecked(true);
    // Drafts are kept as lines of the message id, an equals sign and the text. The line is put in
    // by hand so that its removal can be seen. In the parameters the text and the file names are
    // quoted because they contain commas, the sign flag is not.
    QuickReplyDraftTexts().append(QString::number(m) + QStringLiteral("=Thanks, see you"));
    f.Reply->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Params, QStringLiteral("$$$qr$$$=Ident=-1,\"Text=Thanks, see you\",\"Files=/tmp/a.txt,/tmp/b.txt\","
                                               "Sign=1"));
    EXPECT_FALSE(QuickReplyDraftTexts().contains(QString::number(m) + QStringLiteral("=Thanks, see you")));
}

// Two different messages are in play: the selected one, for which a quick reply is being written,
// and the one under the context menu. The command has to answer the second and must not take along
// the text meant for the first.
TEST_F(MailReplyTest, aContextMenuReplyMarksAndAnswersThatMessageWithoutTheQuickReply) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const QList<qint64> unread = MessagesIn(Work.Inbox(), 1);
    ASSERT_GE(unread.size(), 3);
    Select(f, {unread[0]});
    f.QuickReplyPnl->show();
    QTextCursor(f.QREditEd->RichViewEdit()->document()).insertText(QStringLiteral("Not for the other one"));
    // The menu row is set directly, as opening the menu would do. Select has cleared it before, so
    // it has to be set after the selection.
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, unread[2]));
    ASSERT_NE(f.GetMenuMessage(), nullptr);
    f.ReplyClick(f.Reply);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Message, unread[2]);
    EXPECT_EQ(Opened[0].Params, QString());
    // Just the answered message is marked read. The selected one is still unread, although it has
    // the focus in the list.
    EXPECT_EQ(UnreadOfMessage(unread[2]), 0);
    EXPECT_EQ(UnreadOfMessage(unread[0]), 1);
}

class MailForwardAsAttachmentTest : public MailReplyTest {
protected:
    // A message of the Work Inbox whose body is not downloaded yet.
    qint64 AddHeaderOnly() {
        // The source ends after the headers, so the message counts as not fully loaded, which is
        // checked before the id is handed out. Such a message cannot be attached to another one
        // until its body has come.
        TMessageList list(*DB);
        list.SetAssumeNotStored(true);
        TMessage* m = list.AddNew();
        m->SetSourceText(QByteArray("From: Far <far@example.org>\r\nSubject: Not here yet\r\nMessage-ID: <far@example.org>"
                                    "\r\n\r\n"));
        m->SetidFolder(Work.Inbox());
        m->SetidAccount(Work.ID);
        m->SetMessageStatus(msNew);
        m->SetReceived(DaysAgo(0));
        m->SetSent(DaysAgo(0));
        list.Store(false);
        EXPECT_FALSE(m->FullLoaded());
        return m->idItem();
    }
    // What the receiving worker does when the body arrives.
    void Download(qint64 ID) {
        // The message is loaded into a list of its own and gets a complete source with the same
        // Message-ID as before. The window learns nothing of it here; the test posts the reload
        // event for that.
        TMessageList list(*Program);
        list.Load(QString::number(ID));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetSourceText(RawMessage({}, QStringLiteral("far@example.org")));
        list.Get(0)->Store(false, true, false);
    }
};

TEST_F(MailForwardAsAttachmentTest, waitsForTheBodyThenOpensOneComposerWithTheFocusedFirst) {
    const qint64 far = AddHeaderOnly();
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // Fully loaded ones other than the header-only one (ids are not made in order).
    const qint64 first = FirstStored(Work.Inbox(), false, {far}), second = FirstStored(Work.Inbox(), false, {first, far});
    ASSERT_TRUE(first && second);
    const QList<qint64> loaded{first, second};
    Select(f, {loaded[0], far, loaded[1]});
    // The focus is put on the incomplete message without changing the selection. So the three stay
    // selected, and the focused one can be recognised as the first in the result.
    f.MessagesVT->selectionModel()->setCurrentIndex(FindNodeByID(f.MessagesVT, far), QItemSelectionModel::NoUpdate);
    f.UpdateCommandActions();
    EXPECT_TRUE(f.ForwardAsAttachment->isEnabled());
    bool statusSeen = false;
    // The trigger below does not return until the bodies are there, but it processes events while
    // it waits. The timer is set first and runs inside that wait: it looks for the status,
    // delivers the body and tells the window that the folder has changed.
    QTimer::singleShot(30, &f, [&] {
        statusSeen = FindStatus(StatusThreadID()) != nullptr;
        EXPECT_TRUE(Opened.empty()) << "nothing opens before the body is there";
        Download(far);
        QCoreApplication::postEvent(&f, new TMailWindowEvent(MailFoldersReloadEventType, 0, Work.Inbox()));
    });
    f.ForwardAsAttachment->trigger();
    EXPECT_TRUE(statusSeen);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Type, rtForwardAsAttachment);
    EXPECT_EQ(Opened[0].Message, 0);
    // The composer gets a single text: a fixed beginning and behind it the ids separated by
    // commas. No message id is passed separately, so that argument is 0, and the number of ids has
    // to be that of the selected messages.
    const QStringList ids = Opened[0].Params.mid(QStringLiteral("?attachmessages=").size()).split(u',');
    EXPECT_TRUE(Opened[0].Params.startsWith(QStringLiteral("?attachmessages=")));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], QString::number(far)) << "the focused one first";
    EXPECT_TRUE(f.FAttachingMessages.isEmpty());
    bool bodyAsked = false;
    // The body is asked for by a request to the message's own account. The two messages that are
    // complete need none, so the id is compared as well.
    for (const TRequest& r : Requests(Work.ID)) bodyAsked |= r.Action == acLoadMessageBody && r.IDs == QString::number(far);
    EXPECT_TRUE(bodyAsked);
}

// The wait can be ended by the user through its status. The flag is set from a timer inside the
// wait, as a click on the button would, and after that nothing opens, not even for the message
// that was complete.
TEST_F(MailForwardAsAttachmentTest, cancellingTheWaitOpensNothing) {
    const qint64 far = AddHeaderOnly();
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const QList<qint64> loaded{FirstStored(Work.Inbox(), false, {far})};
    Select(f, {loaded[0], far});
    QTimer::singleShot(30, &f, [] {
        if (TStatusPtr status = FindStatus(StatusThreadID())) status->Cancel = true;
    });
    f.ForwardAsAttachment->trigger();
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(f.FAttachingMessages.isEmpty());
}

// ---- The window's own commands ----

TEST(MailFollowUpChecks, theEntryCheckedForEachDueDateAgainstTheWeekBounds) {
    // Two days of the same week are taken as today, one in the middle and one at its end, because
    // the borders of this week and the next depend on the day. The clock of the machine plays no
    // part.
    const double wednesday = TDateTime::Encode(2026, 12, 16, 10, 0, 0).Value(); // the week began Monday the 14th
    const double sunday = TDateTime::Encode(2026, 12, 20, 10, 0, 0).Value();
    auto day = [](int D) { return TDateTime::Encode(2026, 12, D, 0, 0, 0).Value(); };
    // With the 16th as today, this week ends on the 20th and the next one goes from the 21st to
    // the 27th; the 28th is beyond both and gives the custom entry, as does a day in the past.
    // Tomorrow is asked before the week, so on Sunday the 20th the 21st is tomorrow and not next
    // week.
    const struct {
        const char* Name;
        double Today;
        double Due;
        int Completion;
        int Tag;
    } cases[] = {
        {"today", wednesday, day(16) + 0.7, 0, -4702},
        {"tomorrow", wednesday, day(17), 0, -4703},
        {"Friday of this week", wednesday, day(18), 0, -4704},
        {"Sunday, the week's last day", wednesday, day(20), 0, -4704},
        {"Monday of next week", wednesday, day(21), 0, -4705},
        {"Sunday of next week", wednesday, day(27), 0, -4705},
        {"the 14th day from the week's start", wednesday, day(28), 0, -4707},
        {"yesterday", wednesday, day(15), 0, -4707},
        {"no date", wednesday, 0, 0, -4706},
        {"on a Sunday: tomorrow", sunday, day(21), 0, -4703},
        {"on a Sunday: Tuesday is next week", sunday, day(22), 0, -4705},
        {"on a Sunday: the Monday after next", sunday, day(28), 0, -4707},
    };
    for (const auto& c : cases) EXPECT_EQ(TMailForm::FollowUpCheckTag(c.Due, c.Completion, c.Today), c.Tag) << c.Name;
}

// The tests below change the toolbar, the preview and the card layout through the window's own
// commands, which store them in the settings. They are put back before the base class ends the
// window.
class MailWindowCommandTest : public MailCommandTest {
protected:
    void TearDown() override {
        Settings::Mail::MainToolbarOrder.Reset();
        Settings::Mail::ShowPreview.Reset();
        Settings::Mail::CardView.Reset();
        MailCommandTest::TearDown();
    }
};

TEST_F(MailWindowCommandTest, receivingOneAccountIgnoresItsReceiveAllFlag) {
    TMailForm& f = Open();
    TMailAccount* home = f.FFolderView->FAccounts.FindAccount(Home.ID);
    TMailAccount* work = f.FFolderView->FAccounts.FindAccount(Work.ID);
    TMailAccount* pop = f.FFolderView->FAccounts.FindAccount(Pop.ID);
    ASSERT_TRUE(home && work && pop);
    // The flag says whether an account takes part in receiving all. Work alone has it, so the
    // general command and the one for a single account have to differ.
    home->SetInReceivingAll(false);
    pop->SetInReceivingAll(false);
    work->SetInReceivingAll(true);
    auto syncs = [&](qint64 Account) {
        int n = 0;
        for (const TRequest& r : Requests(Account)) n += r.Action == acSyncFolders;
        return n;
    };
    // Without a menu entry the command means all accounts, and those without the flag are left
    // out. With an entry it means the account whose id is the tag, and the flag is not asked.
    f.ReceiveMIClick(nullptr);
    EXPECT_EQ(syncs(Work.ID), 1);
    EXPECT_EQ(syncs(Home.ID), 0);
    QAction item;
    SetTag(&item, int(Home.ID));
    ASSERT_EQ(TagOf(&item), Home.ID) << "account ids fit a tag";
    f.ReceiveMIClick(&item);
    EXPECT_EQ(syncs(Home.ID), 1);
}

TEST_F(MailWindowCommandTest, theToolbarLayoutAndItsRemoveEntry) {
    // The default layout is stored as an empty text. So a user who never changed the toolbar, or
    // put it back, follows the default, and just a different layout is written out.
    TMailForm::StoreToolbarOrder(TMailForm::DefaultToolbarOrder);
    EXPECT_EQ(Settings::Mail::MainToolbarOrder.Get(), QString());
    TMailForm::StoreToolbarOrder(QStringLiteral("-6019,-6036"));
    EXPECT_EQ(Settings::Mail::MainToolbarOrder.Get(), QStringLiteral("-6019,-6036"));

    Settings::Mail::MainToolbarOrder.Reset();
    TMailForm& f = Open();
    // The command toolbar as made: new message and send-and-receive first,
    // then the buttons of the default layout, each tagged with its caption.
    const QList<QAction*> actions = f.TopTB->actions();
    // The first two buttons are fixed and come before the separator, so the buttons of the layout
    // begin at index 3. Each is found by its tag, which is the negative number of its caption
    // text.
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(f.TopTB->widgetForAction(actions[0])->objectName(), QStringLiteral("NewMessageTBI"));
    EXPECT_EQ(f.TopTB->widgetForAction(actions[1])->objectName(), QStringLiteral("SendReceiveTBI"));
    EXPECT_TRUE(actions[2]->isSeparator());
    QAction* reply = nullptr;
    for (QAction* a : actions)
        if (MenuItemData(a).Tag == -6036) reply = a;
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(actions.indexOf(reply), 3) << "the layout puts the reply button first";
    EXPECT_EQ(qobject_cast<QToolButton*>(f.TopTB->widgetForAction(reply))->defaultAction(), f.Reply);
    EXPECT_EQ(GetToolbarLayout(f.TopTB, false).section(u',', 0, 3), QStringLiteral("-6036,-6019,-6020,-6054"));

    // The entry for removing works by the position of the mouse, so the toolbar has to be laid out
    // with its real size before the places of its buttons are asked for.
    f.resize(1600, 400);
    f.TopTB->show();
    f.show();
    QApplication::processEvents();
    // The first two items stay.
    for (int i : {0, 1}) {
        f.CustToolbarPMPopup(f.TopTB->actionGeometry(f.TopTB->actions()[i]).center());
        EXPECT_FALSE(f.RemoveTBItemMI->isVisible()) << "item " << i;
    }
    f.CustToolbarPMPopup(f.TopTB->actionGeometry(reply).center());
    ASSERT_TRUE(f.RemoveTBItemMI->isVisible());
    // A removed button is not destroyed: it becomes invisible and goes to the end, from where it
    // can be brought back. The changed layout is no longer the default, so the setting is not
    // empty any more.
    f.RemoveTBItemMI->trigger();
    EXPECT_FALSE(reply->isVisible());
    EXPECT_EQ(f.TopTB->actions().last(), reply);
    EXPECT_EQ(std::abs(reply->property("GroupIndex").toInt()), 999);
    EXPECT_FALSE(QString(Settings::Mail::MainToolbarOrder).isEmpty());
}

TEST_F(MailWindowCommandTest, viewActionsSwitchTheLayoutAndTheirSettings) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    Settings::Mail::ShowPreview = true;
    // Each view action sets a value, changes the splitter and updates the checks of the actions.
    // The wide view puts the parts one above the other and the vertical one side by side, which is
    // what the orientation of the splitter tells.
    f.ViewActionExecute(f.WideView);
    EXPECT_EQ(Settings::Mail::View.Get(), 1);
    EXPECT_EQ(f.Splitter1->orientation(), Qt::Vertical);
    EXPECT_TRUE(f.WideView->isChecked());
    f.ViewActionExecute(f.VerticalView);
    EXPECT_EQ(Settings::Mail::View.Get(), 2);
    EXPECT_EQ(f.Splitter1->orientation(), Qt::Horizontal);
    EXPECT_FALSE(f.WideView->isChecked());
    // The action hides the preview and is checked while it is hidden, so its check is the opposite
    // of the setting. The layouts differ just in where the preview is, so they cannot be chosen
    // without it.
    f.ViewActionExecute(f.ViewPreview);
    EXPECT_FALSE(Settings::Mail::ShowPreview.Get());
    EXPECT_FALSE(f.MessagePan->isVisible());
    EXPECT_TRUE(f.ViewPreview->isChecked());
    EXPECT_FALSE(f.ClassicView->isEnabled()) << "the layouts need the preview";
    f.ViewActionExecute(f.ViewPreview);
    EXPECT_TRUE(f.MessagePan->isVisible());
    f.ViewActionExecute(f.TableView);
    EXPECT_FALSE(Settings::Mail::CardView.Get());
    EXPECT_FALSE(f.PreviewText->isEnabled());
    f.ViewActionExecute(f.CardView);
    EXPECT_TRUE(Settings::Mail::CardView.Get());
    EXPECT_TRUE(f.PreviewText->isEnabled());
    EXPECT_GT(f.GetMessageRowCount(), 0) << "the list is built again";
}

// ---- Deletion: conversations, groups and views without a folder ----

TEST_F(MailCommandTest, deletingACollapsedConversationAsksUntilTheBoxIsTicked) {
    // Two conversations in the Home Inbox, each a root with one reply.
    auto conversation = [&](const QString& Subject, int Day) {
        // The reply is made from the shape of the root with a later date and the subject of an
        // answer. For the conversation begun 5 days ago it is 4 days old.
        vexatest::TFixtureMessageShape root;
        root.Folder = Home.Inbox();
        root.Date = DaysAgo(Day);
        root.Subject = Subject;
        const qint64 rootID = AddMessage(root).ID;
        vexatest::TFixtureMessageShape reply = root;
        reply.Date = DaysAgo(Day - 1);
        reply.Subject = QStringLiteral("Re: ") + Subject;
        const qint64 replyID = AddMessage(reply).ID;
        // The link to the root is written to the database directly, with the ids the two messages
        // were given. It has to be done before the window opens, so that the list is built with
        // the reply below its root.
        TWriteTransaction tr(*Program);
        TSQL* q = Program->PrepareWriteSQL(1, QStringLiteral("update MessageView set idParent=:P0 where idMessage=:P1"));
        q->Params()[0].SetAsInt64(rootID);
        q->Params()[1].SetAsInt64(replyID);
        q->ExecQuery();
        tr.Commit();
        return std::pair{rootID, replyID};
    };
    const auto [trip, tripReply] = conversation(QStringLiteral("Trip"), 5);
    const auto [tour, tourReply] = conversation(QStringLiteral("Tour"), 8);

    TPromptAnswerer answers;
    TMailForm& f = Open();
    // Called again for the second conversation, because a deletion rebuilds parts of the list.
    // View mode -1 asks for conversations, and all of them are closed, as the question is about
    // replies the user cannot see.
    auto showThreads = [&] {
        Show(f, Home.Inbox());
        f.FView->FViewMode = -1;
        f.RebuildMessageList(true, QString(), false, true);
        f.MessagesVT->collapseAll();
    };
    showThreads();
    TMsgRow* row = f.RowOf(FindNodeByID(f.MessagesVT, trip));
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->Children.empty()) << "the reply lies below its root";
    // A read root over an unread reply is underlined only while collapsed.
    TMessage* reply = f.MessageOf(row->Children.front().get());
    // The read state is changed on the loaded object alone and put back afterwards, so the
    // database does not change and the list below starts as it was built.
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(f.FListDelegate->HasUnreadBelowCollapsed(row)) << "every message read";
    reply->SetUnread(true);
    EXPECT_TRUE(f.FListDelegate->HasUnreadBelowCollapsed(row));
    f.MessagesVT->expand(f.NodeOf(row));
    EXPECT_FALSE(f.FListDelegate->HasUnreadBelowCollapsed(row)) << "the open conversation shows the reply itself";
    f.MessagesVT->collapseAll();
    reply->SetUnread(false);
    // A reply's card is one line lower than its root's: its preview line
    // sits under its first line and stays inside the card.
    ASSERT_TRUE(Settings::Mail::CardView.Get());
    ASSERT_TRUE(f.ShowsPreviewText(reply));
    const int dnh = f.FListDelegate->DefaultRowHeight();
    // One line of preview text begins at the given top and is one line high, so top plus height
    // must not go beyond the row. Both kinds of row are checked, since their tops differ.
    EXPECT_LE(CardPreviewTop(dnh, true, false) + dnh, f.FListDelegate->RowHeight(row->Children.front().get()));
    EXPECT_LE(CardPreviewTop(dnh, false, false) + dnh, f.FListDelegate->RowHeight(row));
    Select(f, {trip});
    // The second argument is the state of the box for not asking again. Refusing must neither move
    // a message nor store the choice.
    answers.AnswerButton(IDCANCEL, false);
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(trip), Home.Inbox()) << "refused: nothing moves";
    EXPECT_FALSE(Settings::Mail::CollapsedConvDontAsk.Get());
    TMailForm::FLastDeleteTick = -1000000;
    // Agreeing with the box ticked deletes root and reply, although the root alone was selected,
    // and stores that the question is not to come again.
    answers.AnswerButton(IDOK, true);
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(trip), Home.Roles.value(mftDeletedItems));
    EXPECT_EQ(FolderOf(tripReply), Home.Roles.value(mftDeletedItems)) << "the reply goes with it";
    EXPECT_TRUE(Settings::Mail::CollapsedConvDontAsk.Get());
    // Two questions have been asked so far, one for each attempt. The second conversation is
    // deleted without a further one, so the number has to stay the same.
    const int asked = int(answers.Calls().size());
    EXPECT_EQ(asked, 2);
    // Never asked again.
    showThreads();
    Select(f, {tour});
    TMailForm::FLastDeleteTick = -1000000;
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(int(answers.Calls().size()), asked);
    EXPECT_EQ(FolderOf(tourReply), Home.Roles.value(mftDeletedItems));
}

TEST_F(MailCommandTest, deletingAFocusedGroupRowTakesItsMessagesAfterAQuestion) {
    TPromptAnswerer answers;
    TMailForm& f = Open();
    Show(f, Home.Inbox());
    f.FView->SetGroupBy(0);
    f.RebuildMessageList(false);
    TMsgRow* group = nullptr;
    // A group with at least two messages is taken, so that the whole group and not just its first
    // message has to go.
    for (const auto& r : f.FListModel->Root()->Children)
        if (f.IsGroupRow(r.get()) && r->Children.size() >= 2) {
            group = r.get();
            break;
        }
    ASSERT_NE(group, nullptr);
    QList<qint64> inGroup;
    // The ids are collected before the deletion, because the rows and their group may be gone from
    // the model afterwards.
    for (const auto& c : group->Children) inGroup << f.MessageOf(c.get())->idItem();
    f.MessagesVT->setFocus();
    // The group row is made current and is the only one selected. The command recognises the case
    // by the focused row, so the list has to have the focus as well.
    f.MessagesVT->selectionModel()->setCurrentIndex(f.NodeOf(group), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(f.MessagesVT->hasFocus());
    f.DeleteUpdate();
    EXPECT_TRUE(f.DeleteAction->isEnabled()) << "a focused group row can be deleted";
    answers.AnswerButton(IDYES);
    f.DeleteMIClick(f.DeleteAction);
    ASSERT_GE(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(358));
    for (qint64 id : inGroup) EXPECT_EQ(FolderOf(id), Home.Roles.value(mftDeletedItems)) << id;
}

TEST_F(MailCommandTest, deletingWithoutASelectedFolderAsksAndDeletesForGood) {
    TPromptAnswerer answers;
    TMailForm& f = Open();
    // Without a selected folder there is no single place the messages would go from, and the
    // command does not move them to Deleted Items. It asks with a text of its own and deletes for
    // good.
    Show(f, Work.ID); // the account node: every folder of the account
    ASSERT_EQ(f.GetSelectedFolder(), nullptr);
    ASSERT_FALSE(f.IsAllInboxesSelected());
    // The two messages lie in different folders of the same account, so the deletion has to be
    // split: each folder gets a request with its own id.
    const qint64 inbox = FirstStored(Work.Inbox(), false), projects = MessagesIn(WorkProjects).first();
    Select(f, {inbox, projects});
    answers.AnswerButton(IDNO);
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(inbox), Work.Inbox());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6694));
    TMailForm::FLastDeleteTick = -1000000;
    answers.AnswerButton(IDYES);
    f.DeleteMIClick(f.DeleteAction);
    EXPECT_EQ(FolderOf(inbox), Gone);
    EXPECT_EQ(FolderOf(projects), Gone);
    const auto work = Requests(Work.ID);
    EXPECT_NE(std::find(work.begin(), work.end(), (TRequest{acChangeFlags, Work.Inbox(), QString::number(inbox),
                                                            QStringLiteral("\\Deleted"), QStringLiteral("1")})),
              work.end());
    EXPECT_NE(std::find(work.begin(), work.end(), (TRequest{acChangeFlags, WorkProjects, QString::number(projects),
                                                            QStringLiteral("\\Deleted"), QStringLiteral("1")})),
              work.end());
}

// An account without Deleted Items, in all inboxes and in conversations:
// its messages go for good after the plain list's question, never only
// out of the list while they stay in the database.
TEST_F(MailCommandTest, deletingInAllInboxesOrConversationsWithoutDeletedItemsDeletesForGood) {
    TPromptAnswerer answers;
    TMailForm& f = Open();
    // The folder tree loads its accounts anew with each showing.
    auto dropDeletedItems = [&] {
        // The role is taken from the account object the window holds, and only there, so it is
        // lost when the tree is loaded again. That is why it is called after each showing of a
        // node and not once at the start.
        TMailAccount* home = f.FFolderView->FAccounts.FindAccount(Home.ID);
        ASSERT_NE(home, nullptr);
        home->SetSpecialFolders(mftDeletedItems, 0);
    };
    const qint64 workDeleted = Work.Roles.value(mftDeletedItems);

    struct TCase {
        const char* Name;
        bool AllInboxes;
        int Answer;
    };
    // In all inboxes both answers are tried, in conversations just the agreement. The refused case
    // comes first, so that its messages are still in place for the one after it.
    const TCase cases[] = {{"all inboxes, refused", true, IDNO},
                           {"all inboxes, agreed", true, IDYES},
                           {"conversations, agreed", false, IDYES}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The window and its recorded questions are shared by the cases, so the number is taken at
        // the start of each and one more is expected.
        const size_t asked = answers.Calls().size();
        const qint64 h = FirstStored(Home.Inbox(), false);
        // The Work message exists only in the cases with all inboxes; 0 stands for none, and the
        // later check is left out then. It shows that one account without the folder does not
        // change what happens to the messages of the other.
        qint64 w = 0;
        if (c.AllInboxes) {
            ShowAllInboxes(f);
            w = FirstStored(Work.Inbox(), false);
            Select(f, {w, h});
        } else {
            Show(f, Home.Inbox());
            f.FView->FViewMode = -1;
            f.RebuildMessageList(true, QString(), false, true);
            Select(f, {h});
        }
        dropDeletedItems();
        answers.AnswerButton(c.Answer);
        TMailForm::FLastDeleteTick = -1000000;
        f.DeleteMIClick(f.DeleteAction);
        ASSERT_EQ(answers.Calls().size(), asked + 1);
        EXPECT_EQ(answers.Calls().last().Text, GetLangStr(6012));
        if (c.Answer == IDNO) {
            EXPECT_EQ(FolderOf(h), Home.Inbox());
            EXPECT_EQ(FolderOf(w), Work.Inbox()) << "refused: nothing changes";
            EXPECT_TRUE(FindNodeByID(f.MessagesVT, h).isValid()) << "the row stays";
            continue;
        }
        EXPECT_EQ(FolderOf(h), Gone);
        EXPECT_EQ(Requests(Home.ID).back(), (TRequest{acChangeFlags, Home.Inbox(), QString::number(h),
                                                      QStringLiteral("\\Deleted"), QStringLiteral("1")}));
        if (w) EXPECT_EQ(FolderOf(w), workDeleted) << "an account with Deleted Items still moves there";
        // The list is built again from the database on purpose. A message that was just taken out
        // of the list but is still stored would come back here.
        f.RebuildMessageList(false);
        EXPECT_FALSE(FindNodeByID(f.MessagesVT, h).isValid()) << "it does not come back";
    }
    // The view mode belongs to the view that is shown, so it goes back to the plain list for
    // whatever uses it next.
    f.FView->FViewMode = 0;
}

// ---- The requests reaching the right server ----

// Two IMAP accounts, each on a loopback server of its own with a real
// action queue and its workers; the window's commands must change the
// messages on the server of each message's own account.
class MailNoAccountTest : public vexatest::MailWindowBaseTest {};

// The base fixture comes without accounts, so the window opens on an empty program. The action has
// to be off then, and after an account was added, a reload and an update of the actions have to
// switch it on.
TEST_F(MailNoAccountTest, newMessageIsOffUntilAnAccountExists) {
    TMailForm& f = OpenForm();
    f.UpdateData();
    QApplication::processEvents();
    ASSERT_NE(f.NewMessageAction, nullptr);
    f.UpdateCommandActions();
    EXPECT_FALSE(f.NewMessageAction->isEnabled());
    AddAccount(QStringLiteral("Home"), 1, false);
    f.UpdateData();
    QApplication::processEvents();
    f.UpdateCommandActions();
    EXPECT_TRUE(f.NewMessageAction->isEnabled());
}

// Uses real queues and workers instead of the idle ones above. SetUp makes two servers and an
// account for each, and fetches folders and Inbox; a test then runs a command in the window and
// waits until the servers' mailboxes look as expected.
class MailCommandNetTest : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        if (HasFatalFailure()) return;
        // The log directory is a global path. It points to a temporary folder during the test, and
        // the old value is put back in TearDown after the log was closed.
        FSavedLogsDir = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        // The servers speak TLS with a certificate made for this test. It has to be trusted before
        // the first connection, or the accounts could not log in at all.
        FIdentity = vexatest::TlsIdentity::Make(FLogs.Path());
        vexatest::TrustTestCA(FIdentity);
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        // Two workers for each account are enough and keep the number of connections small. The
        // old number is kept for TearDown, because it is a setting of the whole process.
        Settings::Mail::IMAPThreadCount.Set(2);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        Settings::Mail::ShowAllInboxes = true;
        for (int i = 0; i < 2; ++i) {
            TServer& s = Servers[i];
            s.User = i == 0 ? QByteArray("work@example.test") : QByteArray("home@example.test");
            s.Server = std::make_unique<vexatest::IMAPServer>(FIdentity);
            s.Server->AddUser(s.User, "pass");
            // One plain folder and one with the role of Deleted Items are added beside the Inbox.
            // The role is given by the attribute, as its name alone would not have to mean it.
            s.Server->AddMailbox(s.User, "Projects");
            s.Server->AddMailbox(s.User, "Trash", "\\Trash");
            for (int n = 0; n < 2; ++n)
                s.Server->AddMessage(s.User, "INBOX",
                                     "From: Ann <ann@example.test>\r\nTo: " + s.User + "\r\nSubject: Note " +
                                         QByteArray::number(n) + "\r\nMessage-ID: <" + QByteArray::number(i) + "." +
                                         QByteArray::number(n) + "@example.test>\r\n\r\nBody of the note.\r\n");
            // The account is set up as a user would have it, but with the address and port of the
            // loopback server. Its id is taken after it was stored.
            TMailAccount* a = Accounts->AddNew();
            a->SetName(i == 0 ? QStringLiteral("Work") : QStringLiteral("Home"));
            a->SetInProtocol(1);
            a->SetInServer(QStringLiteral("127.0.0.1"));
            a->SetInPort(s.Server->TlsPort());
            a->SetInSSL(2);
            a->SetInLogin(QString::fromUtf8(s.User));
            a->SetInPass(QStringLiteral("pass"));
            a->SetUseIdle(false);
            a->Store(false);
            s.ID = a->GetidAccount();
            // The folders have to be fetched first: the folder ids used afterwards are made by
            // this synchronisation. The messages of the Inbox come in a second run at the end of
            // the loop.
            Run(s, acSyncFolders, 0);
            // The synchronisation writes to the database and not to the object made above, so the
            // account is loaded into a new list to see its folders.
            TMailAccountList fresh(*DB);
            fresh.Load(s.ID, true);
            TMailAccount* loaded = fresh.FindAccount(s.ID);
            loaded->LoadFolders();
            s.Inbox = loaded->GetSpecialFolders(mftInbox);
            for (qsizetype k = 0; k < loaded->Folders().Count(); ++k)
                if (loaded->Folders().Get(k)->GetName() == u"Projects") s.Projects = loaded->Folders().Get(k)->idItem();
            // An id of 0 would mean that the folder was not fetched. The set-up stops there, as
            // the tests would otherwise run against a folder that does not exist.
            ASSERT_NE(s.Inbox, 0);
            ASSERT_NE(s.Projects, 0);
            Run(s, acSyncFolder, s.Inbox);
        }
    }
    // The order matters: the workers end while their servers still answer, the window closes
    // before the data it shows goes, and the log is closed before its directory is changed back.
    void TearDown() override {
        StopMailThreads();
        CloseForm();
        for (TServer& s : Servers) s.Server.reset();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        MailWindowBaseTest::TearDown();
    }
    struct TServer {
        QByteArray User;
        std::unique_ptr<vexatest::IMAPServer> Server;
        qint64 ID = 0, Inbox = 0, Projects = 0;
    } Servers[2];

    TIMAPThreadManager* ManagerOf(const TServer& S) {
        return dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(S.ID));
    }
    // A queue can be at rest for a moment between two actions, so one look is not enough. It has
    // to be quiet at three looks in a row, 20 ms apart; any activity starts the count again.
    // Events are processed meanwhile, and false means that the time ran out.
    bool WaitIdle(const TServer& S, int Ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (clock.elapsed() < Ms) {
            QCoreApplication::processEvents();
            TIMAPThreadManager* m = ManagerOf(S);
            if (!m || !m->IsRun()) {
                if (++quiet >= 3) return true;
            } else {
                quiet = 0;
            }
            QThread::msleep(20);
        }
        return false;
    }
    // Adds one action to the account's queue and comes back when it has been worked off, so that
    // set-up steps can build on each other. The assertions end only this function; a caller sees a
    // failure in what is absent afterwards.
    void Run(TServer& S, TIMAPAction Action, qint64 Folder) {
        TMailAccountList accounts(*DB);
        accounts.Load(S.ID, true);
        auto* m = dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(*accounts.FindAccount(S.ID), false));
        ASSERT_NE(m, nullptr);
        m->AddAction(Action, Folder);
        ASSERT_TRUE(WaitIdle(S));
    }
    QList<qint64> Stored(qint64 Folder) {
        QList<qint64> ids;
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select idMessage from MessageView where idFolder=:P0"));
        q.Params()[0].SetAsInt64(Folder);
        q.ExecQuery();
        while (!q.Eof()) {
            ids << q.Fields(0).AsInt64();
            q.Next();
        }
        q.Close();
        return ids;
    }
    // The work account's Projects folder kept as headers only, with one
    // message of that subject and body on the server, synced here; its id,
    // with the mail window open on it and the message selected.
    qint64 HeaderOnlyMessage(const char* Subject, const char* Body) {
        TServer& work = Servers[0];
        {
            // The account is loaded, changed and stored in a block of its own, so the list is gone
            // before the synchronisation below works with the same rows.
            TMailAccountList accounts(*DB);
            accounts.Load(work.ID, true);
            TMailAccount* a = accounts.FindAccount(work.ID);
            a->LoadFolders();
            TMailFolder* projects = a->FindFolder(work.Projects);
            EXPECT_TRUE(projects);
            if (!projects) return 0;
            // Kind 1 keeps just the headers of the folder's messages here, while the body stays on
            // the server. It has to be stored before the synchronisation, which goes by the stored
            // kind.
            projects->SetSyncType(1);
            projects->Store(false);
        }
        work.Server->AddMessage(work.User, "Projects",
                                QStringLiteral("From: Ann <ann@example.test>\r\nTo: work@example.test\r\n"
                                               "Subject: %1\r\nMessage-ID: <%2@example.test>\r\n\r\n%3\r\n")
                                    .arg(QLatin1String(Subject), QString::fromLatin1(Subject).toLower(), QLatin1String(Body))
                                    .toUtf8(),
                                {"\\Seen"});
        // The message arrives by a normal synchronisation, as it would for a user. The function
        // expects exactly one stored message and answers 0 otherwise, which the tests check.
        Run(work, acSyncFolder, work.Projects);
        const QList<qint64> stored = Stored(work.Projects);
        EXPECT_EQ(stored.size(), 1);
        if (stored.size() != 1) return 0;
        TMailForm& f = OpenForm();
        f.LoadFolderTree(false, 2);
        // The message is loaded into the view by its id, although the node is that of all inboxes
        // and the message lies in Projects. The list then shows it alone, and it can be selected
        // for the command.
        f.FView->Messages().Load(QString::number(stored.first()));
        f.RebuildMessageList(false);
        SelectNodesByIDs(f.MessagesVT, QString::number(stored.first()));
        return stored.first();
    }
    // Every message of the server's mailbox carries the flag.
    bool AllFlagged(const TServer& S, const QByteArray& Mailbox, const QByteArray& Flag) {
        // An empty mailbox counts as not flagged. Otherwise a wait for a flag would be over at
        // once when no message is there.
        const auto messages = S.Server->Messages(S.User, Mailbox);
        if (messages.empty()) return false;
        for (const vexatest::IMAPMessage& m : messages)
            if (!m.Flags.contains(Flag)) return false;
        return true;
    }
    // The condition is tried at least once, even without any time to wait. Commands go through
    // queue, worker and server here, so the limit is 20 seconds; the usual case ends after a few
    // rounds.
    bool WaitFor(const std::function<bool()>& Done, int Ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done()) {
            if (clock.elapsed() > Ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Loads the stored messages of both accounts directly into the view, without waiting for the
    // timer that would load them for the chosen node. Each account has two, so four rows are
    // expected.
    TMailForm& ShowBothInboxes() {
        TMailForm& f = OpenForm();
        f.LoadFolderTree(false, 2);
        QStringList ids;
        for (const TServer& s : Servers)
            for (qint64 id : Stored(s.Inbox)) ids << QString::number(id);
        f.FView->Messages().Load(ids.join(u','));
        f.RebuildMessageList(false);
        return f;
    }

    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    vexatest::TlsIdentity FIdentity;
    int FSavedCount = 5;
};

TEST_F(MailCommandNetTest, seenAndDeletedReachTheServerOfEachMessagesAccount) {
    ASSERT_EQ(Stored(Servers[0].Inbox).size(), 2);
    ASSERT_EQ(Stored(Servers[1].Inbox).size(), 2);
    TMailForm& f = ShowBothInboxes();
    ASSERT_TRUE(f.IsAllInboxesSelected());
    ASSERT_EQ(f.GetMessageRowCount(), 4);
    // One call covers the messages of both accounts. Whether each queue took its own part is seen
    // on the servers, since the ids of one account mean nothing to the other.
    f.MarkMessagesRead(f.GetDisplayed(), false);
    EXPECT_TRUE(WaitFor([&] { return AllFlagged(Servers[0], "INBOX", "\\Seen") && AllFlagged(Servers[1], "INBOX", "\\Seen"); }))
        << "\\Seen on both servers";
    // For good: every server gets the "\Deleted" of its own messages.
    const qint64 work = Stored(Servers[0].Inbox).first(), home = Stored(Servers[1].Inbox).first();
    SelectNodesByIDs(f.MessagesVT, QStringLiteral("%1,%2").arg(work).arg(home));
    f.MessagesVT->setFocus();
    TMailForm::FLastDeleteTick = -1000000;
    QTest::keyClick(f.windowHandle(), Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyRelease(f.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    // After the flag was set, a server may have the message still marked or already removed,
    // depending on when the look falls. Either one flagged message or one message left of the two
    // is the expected result.
    auto deletedOne = [&](const TServer& S) {
        int n = 0;
        for (const vexatest::IMAPMessage& m : S.Server->Messages(S.User, "INBOX")) n += m.Flags.contains("\\Deleted");
        return n == 1 || S.Server->Messages(S.User, "INBOX").size() == 1;
    };
    EXPECT_TRUE(WaitFor([&] { return deletedOne(Servers[0]) && deletedOne(Servers[1]); }));
}

TEST_F(MailCommandNetTest, aMoveGoesToTheServerOfTheMessagesAccount) {
    TMailForm& f = ShowBothInboxes();
    // A message of the second account is moved within that account. The first account is where a
    // mistake would show, so both of its mailboxes are compared at the end.
    const qint64 home = Stored(Servers[1].Inbox).first();
    SelectNodesByIDs(f.MessagesVT, QString::number(home));
    f.MoveOrCopyToFolder(Servers[1].Projects, false);
    // A copy and an expunge where the server has no MOVE: both have to be done.
    EXPECT_TRUE(WaitFor([&] {
        return Servers[1].Server->Messages(Servers[1].User, "Projects").size() == 1 &&
               Servers[1].Server->Messages(Servers[1].User, "INBOX").size() == 1;
    })) << "moved on the Home server";
    EXPECT_EQ(Servers[0].Server->Messages(Servers[0].User, "INBOX").size(), 2u) << "the Work server is left alone";
    EXPECT_TRUE(Servers[0].Server->Messages(Servers[0].User, "Projects").empty());
}

// A message kept as headers only, moved into another account's folder,
// reaches that account's server whole and leaves its own server: it was
// dropped by the next sync there, and gone from both.
TEST_F(MailCommandNetTest, aHeaderOnlyMessageMovedToAnotherAccountArrivesWholeOnItsServer) {
    TServer& work = Servers[0];
    TServer& home = Servers[1];
    // The helper leaves the window open with the message selected, so the command below can run at
    // once. Its body is known to the server alone at this point, which the length 0 in the
    // database confirms.
    const qint64 id = HeaderOnlyMessage("Plans", "Body of the moved note.");
    ASSERT_NE(id, 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select coalesce(char_length(Body),0) from MessageView where idMessage=:P0"), id), 0)
        << "kept as headers only";
    TMailForm& f = OpenForm();
    f.MoveOrCopyToFolder(home.Projects, false);
    EXPECT_TRUE(WaitFor([&] {
        const auto there = home.Server->Messages(home.User, "Projects");
        return there.size() == 1 && there.front().Bytes.contains("Body of the moved note.");
    })) << "whole on the other server";
    EXPECT_TRUE(WaitFor([&] {
        // A message marked as deleted counts as gone, as well as one that was removed. So what is
        // counted is the number of those left without the mark, and it has to reach 0.
        int left = 0;
        for (const vexatest::IMAPMessage& m : work.Server->Messages(work.User, "Projects")) left += !m.Flags.contains("\\Deleted");
        return left == 0;
    })) << "gone from its own server";
    // Both queues have to come to rest before the database is read, because the synchronisation
    // after the move could still take the message out again.
    ASSERT_TRUE(WaitIdle(work));
    ASSERT_TRUE(WaitIdle(home));
    // The message keeps its id in the other account's folder; it was not replaced by a newly
    // fetched one. The body has been stored here as well.
    EXPECT_EQ(Stored(home.Projects), QList<qint64>{id}) << "kept here, in the other account's folder";
    EXPECT_GT(DB->ReadFieldAsInt64(QStringLiteral("select coalesce(char_length(Body),0) from MessageView where idMessage=:P0"), id), 0);
}

// A copy is uploaded as well: one of a header-only message is made whole
// first (it was dropped by the next sync of its folder), the original kept.
TEST_F(MailCommandNetTest, aCopyOfAHeaderOnlyMessageIsUploadedWhole) {
    TServer& work = Servers[0];
    ASSERT_NE(HeaderOnlyMessage("Copied", "Body of the copied note."), 0);
    TMailForm& f = OpenForm();
    f.MoveOrCopyToFolder(work.Inbox, true);
    EXPECT_TRUE(WaitFor([&] {
        // The text of the body is searched for in all messages of the Inbox, because the two notes
        // are there too and the place of the copy among them is not fixed.
        for (const vexatest::IMAPMessage& m : work.Server->Messages(work.User, "INBOX"))
            if (m.Bytes.contains("Body of the copied note.")) return true;
        return false;
    })) << "the copy is on the server whole";
    ASSERT_TRUE(WaitIdle(work));
    // One more synchronisation shows that the copy is known to both sides. A copy the server did
    // not have would disappear here, and two instead of three messages would remain.
    Run(work, acSyncFolder, work.Inbox);
    EXPECT_EQ(Stored(work.Inbox).size(), 3) << "the two notes and the copy";
    EXPECT_EQ(work.Server->Messages(work.User, "Projects").size(), 1u) << "the original stays";
}

} // namespace

// ---- Stars, pins and follow-ups ----

#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "mail/window/FollowFrm.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// This week's entry starts in two days but not later than Friday, and is due on Friday: from
// Monday the 14th it starts on the 16th, from Thursday the 17th on the 18th. From Friday on there
// is nothing left of the week and the function declines. Next week's is Monday to Friday, the 21st
// to the 25th, from each day.
TEST(MailFollowUpDates, thisWeekAndNextWeekFromEveryWeekday) {
    // Monday 14 December 2026 to Sunday 20 December.
    struct Case {
        int Day;
        int ThisStart, ThisDue; // 0: unchanged
        int NextStart, NextDue;
    };
    const Case cases[] = {
        {14, 16, 18, 21, 25}, {15, 17, 18, 21, 25}, {16, 18, 18, 21, 25}, {17, 18, 18, 21, 25},
        {18, 0, 0, 21, 25},   {19, 0, 0, 21, 25},   {20, 0, 0, 21, 25},
    };
    for (const Case& c : cases) {
        const TDateTime today = TDateTime::Encode(2026, 12, c.Day, 15, 30, 0);
        TDateTime s(7), d(7);
        // The answer tells whether the entry can be used on that day at all. The dates are
        // compared only when it can, so the table has 0 for days without a result.
        const bool changed = TMailForm::FollowUpItemDates(4704, today, s, d);
        EXPECT_EQ(changed, c.ThisStart != 0) << c.Day;
        if (c.ThisStart) {
            EXPECT_EQ(s, TDateTime::EncodeDate(2026, 12, c.ThisStart)) << c.Day;
            EXPECT_EQ(d, TDateTime::EncodeDate(2026, 12, c.ThisDue)) << c.Day;
        }
        ASSERT_TRUE(TMailForm::FollowUpItemDates(4705, today, s, d));
        EXPECT_EQ(s, TDateTime::EncodeDate(2026, 12, c.NextStart)) << c.Day;
        EXPECT_EQ(d, TDateTime::EncodeDate(2026, 12, c.NextDue)) << c.Day;
    }
    TDateTime s, d;
    // Tomorrow of the last day of December has to cross the year. The entry without a date
    // succeeds as well, but leaves both dates empty, which is different from declining.
    ASSERT_TRUE(TMailForm::FollowUpItemDates(4703, TDateTime::Encode(2026, 12, 31, 9, 0, 0), s, d));
    EXPECT_EQ(d, TDateTime::EncodeDate(2027, 1, 1));
    ASSERT_TRUE(TMailForm::FollowUpItemDates(4706, TDateTime::Encode(2026, 12, 31, 9, 0, 0), s, d));
    EXPECT_TRUE(s.IsEmpty() && d.IsEmpty());
}

class MailFollowUpTest : public MailCommandTest {
protected:
    void TearDown() override {
        MailCommandTest::TearDown();
    }
    // Loads the follow-ups of the message from the database at each call. So the tests see what
    // was stored, not what the window or an older list still holds, and an empty list means that
    // there is none.
    std::unique_ptr<TToDoList> FollowUpsOf(qint64 idMessage) {
        auto list = std::make_unique<TToDoList>(*DB);
        list->LoadFollowUpFor(idMessage);
        return list;
    }
    // The entries carry their number with a minus sign as the tag, so the caller can write the
    // number of the text. An entry that is not found counts as a failure at once, with the number
    // in the message.
    QAction* Item(TMailForm& F, int Tag) {
        for (QAction* a : F.FollowUpCSMI->actions())
            if (TagOf(a) == -Tag) return a;
        ADD_FAILURE() << "no item " << Tag;
        return nullptr;
    }
};

// The star is a flag on the server like the read mark, so one command over two accounts gives a
// request in each queue, with the ids of that account. Taking it away sends the same flag with
// "0".
TEST_F(MailFollowUpTest, starQueuesFlaggedOnEachMessagesOwnAccountAndNothingForLocalFolders) {
    TMailForm& f = Open();
    ShowAllInboxes(f);
    const qint64 work = FirstStored(Work.Inbox(), true), home = FirstStored(Home.Inbox(), true);
    Select(f, {work, home});
    f.MarkAsStarredMIClick(f.MarkAsStarredMI);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), work), 1);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), home), 1);
    const auto w = Requests(Work.ID), h = Requests(Home.ID);
    ASSERT_EQ(w.size(), 1u);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(w[0], (TRequest{acChangeFlags, Work.Inbox(), IDs({work}), QStringLiteral("\\Flagged"), QStringLiteral("1")}));
    EXPECT_EQ(h[0], (TRequest{acChangeFlags, Home.Inbox(), IDs({home}), QStringLiteral("\\Flagged"), QStringLiteral("1")}));
    f.MarkAsStarredMIClick(f.MarkAsUnstarredMI);
    ASSERT_EQ(Requests(Work.ID).size(), 2u);
    EXPECT_EQ(Requests(Work.ID)[1].Data2, QStringLiteral("0"));

    // A local folder changes the database alone.
    Show(f, Pop.Inbox());
    const qint64 local = FirstStored(Pop.Inbox(), false);
    ASSERT_TRUE(local);
    Select(f, {local});
    f.MarkAsStarredMIClick(f.MarkAsStarredMI);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Flagged from MessageView where idMessage=:P0"), local), 1);
    // The queue of a POP3 account is empty by its nature, so the sizes of the two others are
    // compared as well: the local change must not be sent to a wrong account either.
    EXPECT_TRUE(Requests(Pop.ID).empty());
    EXPECT_EQ(Requests(Work.ID).size(), 2u);
    EXPECT_EQ(Requests(Home.ID).size(), 2u);
}

TEST_F(MailFollowUpTest, pinningThreeSelectedMessagesMovesThemIntoThePinnedGroupStillSelected) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    QList<qint64> three;
    for (qint64 id : MessagesIn(Work.Inbox()))
        if (id != PinnedRootID && id != PinnedReplyID && three.size() < 3) three << id;
    ASSERT_EQ(three.size(), 3);
    Select(f, three);
    // The caption of the action depends on the selected messages: it offers pinning while they are
    // not pinned and the opposite afterwards. It is refreshed by hand before each look.
    f.PinMessageUpdate();
    EXPECT_EQ(f.PinMessage->text(), GetLangStr(6310));
    f.PinMessageExecute();
    for (qint64 id : three) {
        // Being pinned is one bit, 512, of the stored status, so the other bits are masked out.
        // Then the row is looked up again, as pinning has put it below another parent in the list.
        EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select bin_and(Status, 512) from MessageView where idMessage=:P0"), id), 512)
            << id;
        TMsgRow* row = f.RowOf(FindNodeByID(f.MessagesVT, id));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(f.IsInPinned(row)) << id;
    }
    // Moving rows to another group would normally lose their selection. The three have to be
    // selected still, in whatever order, so that the command can be undone at once.
    const QStringList selected = GetSelectedIDs(f.MessagesVT, false, false).split(u',');
    EXPECT_EQ(selected.size(), 3);
    for (qint64 id : three) EXPECT_TRUE(selected.contains(QString::number(id)));
    f.PinMessageUpdate();
    EXPECT_EQ(f.PinMessage->text(), GetLangStr(6311));
    EXPECT_EQ(f.PinMessage->property("ImageIndex").toInt(), 50);
}

TEST_F(MailFollowUpTest, followUpItemsCreateCompleteReopenAndClear) {
    vexatest::TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Date = DaysAgo(0);
    // The subject contains markup and both kinds of characters that HTML needs escaped. In the
    // title it stands inside a link, so it must come out as text and not as a bold part.
    shape.Subject = QStringLiteral("<b>x</b> & \"y\"");
    const qint64 odd = AddMessage(shape).ID;
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 other = FirstStored(Work.Inbox(), false, {odd});
    ASSERT_NE(other, 0);
    Select(f, {odd});
    f.FolTodayCMIClick(Item(f, 4702));
    auto todos = FollowUpsOf(odd);
    ASSERT_EQ(todos->Count(), 1);
    const QString title = todos->Get(0)->TitleHTML();
    // The title is made of the wording, a colon and a link with the subject as its text. The
    // address of the link is not compared, just what stands before and after it.
    EXPECT_TRUE(title.startsWith(GetLangStrItem(4701, 2) + QStringLiteral(": <a href=\""))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(QStringLiteral("\">&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;</a>"))) << title.toStdString();
    EXPECT_FALSE(title.contains(QStringLiteral("<b>")));
    EXPECT_EQ(todos->Get(0)->GetDueDate().DatePart(), TDateTime::Today());
    // Complete, then reopen through the hot spot's call without an item.
    f.FolTodayCMIClick(Item(f, 4715));
    EXPECT_EQ(FollowUpsOf(odd)->Get(0)->Completion(), 100);
    // Without an entry the command means opening a completed follow-up again: 100 percent goes
    // back to 0. On a message that has none it does nothing, and above all creates none.
    f.FolTodayCMIClick(nullptr);
    EXPECT_EQ(FollowUpsOf(odd)->Get(0)->Completion(), 0);
    // The reopen call leaves a message without follow-up alone.
    Select(f, {other});
    f.FolTodayCMIClick(nullptr);
    EXPECT_EQ(FollowUpsOf(other)->Count(), 0);
    f.FolTodayCMIClick(Item(f, 4703));
    ASSERT_EQ(FollowUpsOf(other)->Count(), 1);

    // Clear flag from the context menu of the unselected row touches that row alone.
    Select(f, {other});
    // The row under the context menu is another one than the selected row, and both have a
    // follow-up now. Clearing must take the one of the menu row, and the selection must be as it
    // was.
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, odd));
    ASSERT_NE(f.GetMenuMessage(), nullptr);
    f.FollowUpSMIPopup(f.FollowUpCSMI);
    EXPECT_TRUE(Item(f, 4716)->isEnabled());
    f.FolTodayCMIClick(Item(f, 4716));
    f.FPMNode = nullptr;
    EXPECT_EQ(FollowUpsOf(odd)->Count(), 0);
    EXPECT_EQ(FollowUpsOf(other)->Count(), 1);
    EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(other));
}

TEST_F(MailFollowUpTest, reDatingKeepsTheReminderDistanceAndCustomProposesTheOwnPrefix) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 id = FirstStored(Work.Inbox(), false);
    Select(f, {id});
    f.FolTodayCMIClick(Item(f, 4702));
    {
        auto todos = FollowUpsOf(id);
        ASSERT_EQ(todos->Count(), 1);
        TToDo* t = todos->Get(0);
        // The reminder is set to noon two days before today, and today is the due date. A new date
        // must keep this distance, not the absolute time.
        t->Reminder().SetTime(TDateTime(double(TDateTime::Today()) - 2 + 0.5));
        t->Store(false);
    }
    f.FolTodayCMIClick(Item(f, 4705));
    {
        auto todos = FollowUpsOf(id);
        TToDo* t = todos->Get(0);
        // The due date is cut to its day, since the reminder's distance counts from there. If the
        // new due date is a Friday, the reminder has to be at noon on the Wednesday before.
        const double due = std::floor(double(t->GetDueDate()));
        EXPECT_DOUBLE_EQ(double(t->Reminder().Time()), due - 2 + 0.5);
        // A prefix of the user's own.
        t->SetTitleHTML(QStringLiteral("Ask Ann") + TMailForm::FollowUpLinkPart(*f.GetFocusedMessage()));
        t->Store(false);
    }
    QString proposed;
    // The dialog is modal, so what is to be done in it is registered before the command that opens
    // it. The answer tells afterwards whether the dialog came at all; without this check the lines
    // inside might simply not have run.
    auto asked = vexauitest::Once<TFollowForm>([&](TFollowForm* D) {
        proposed = D->FlagToCB->currentText();
        EXPECT_NE(D->FReminder, nullptr);
        D->StartDTP->SetDate(TDateTime::Today());
        // The handler is called after each date, as the dialog would do for a change by the user.
        // The start is set first, because a start after the due date would move the due date.
        D->StartDTPChange();
        D->DueDTP->SetDate(TDateTime(double(TDateTime::Today()) + 3));
        D->DueDTPChange();
        D->OKBtn->click();
    });
    f.FolTodayCMIClick(Item(f, 4707));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(proposed, QStringLiteral("Ask Ann"));
    // The wording of the user's own has been proposed by the dialog and is kept in the stored
    // title, while the link behind it is made again. The due date is the one chosen there.
    auto todos = FollowUpsOf(id);
    EXPECT_TRUE(todos->Get(0)->TitleHTML().startsWith(QStringLiteral("Ask Ann: <a href=")));
    EXPECT_EQ(todos->Get(0)->GetDueDate().DatePart(), TDateTime(double(TDateTime::Today()) + 3));
    // Cancel changes nothing.
    asked = vexauitest::Once<TFollowForm>([](TFollowForm* D) { D->CancelBtn->click(); });
    f.FolTodayCMIClick(Item(f, 4708));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(FollowUpsOf(id)->Get(0)->GetDueDate().DatePart(), TDateTime(double(TDateTime::Today()) + 3));
}

TEST(MailCalendarParts, classifyingTable) {
    struct Case {
        const char* Name;
        const char* Text;
        int Result;
        const char* UID;
    };
    // The result is 1 for accepted, 2 for tentative, 3 for declined, 4 for cancelled and 0 for
    // anything else. The first attendee line with the address decides, whatever its case, and a
    // long line may be continued on the next one after a space. A cancellation beats the attendee,
    // even further down, and a recurrence identifier is put before the UID.
    const Case cases[] = {
        {"invitation", "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nUID:abc\r\nATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:me@x.org\r\n", 0, "abc"},
        {"accepted", "METHOD:REPLY\r\nUID:u1\r\nATTENDEE;PARTSTAT=ACCEPTED:MAILTO:Me@X.org\r\n", 1, "u1"},
        {"tentative", "METHOD:REPLY\nATTENDEE;PARTSTAT=TENTATIVE:mailto:me@x.org\nUID:u2\n", 2, "u2"},
        {"declined, folded attendee line", "METHOD:REPLY\r\nATTENDEE;PARTSTAT=DECL\r\n INED:mailto:me@x.org\r\nUID:u3\r\n", 3, "u3"},
        {"garbage status leaves an invitation", "METHOD:REPLY\r\nATTENDEE;PARTSTAT=MAYBE:mailto:me@x.org\r\nUID:u4\r\n", 0, "u4"},
        {"another attendee is not the address", "METHOD:REPLY\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:you@x.org\r\n", 0, ""},
        {"the topmost attendee line decides",
         "ATTENDEE;PARTSTAT=DECLINED:mailto:me@x.org\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:me@x.org\r\nUID:u5\r\n", 3, "u5"},
        {"cancel after the attendee lines wins",
         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@x.org\r\nUID:u6\r\nMETHOD:CANCEL\r\n", 4, "u6"},
        {"first UID wins", "UID:first\r\nUID:second\r\n", 0, "first"},
        {"recurrence identifier in front", "UID:base\r\nRECURRENCE-ID:20270105T100000Z\r\n", 0, "20270105T100000Zbase"},
        {"no UID, no method", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        // The variable starts with a text of its own, so the cases without a UID show that the
        // function empties it and does not leave the caller with an old one.
        QString uid = QStringLiteral("stale");
        EXPECT_EQ(TMailForm::ClassifyCalendarPart(QStringLiteral("me@x.org"), QByteArray(c.Text), uid), c.Result) << c.Name;
        EXPECT_EQ(uid, QString::fromLatin1(c.UID)) << c.Name;
    }
}

TEST_F(MailFollowUpTest, theFollowUpBarTellsTitleDatesAndCompletion) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 id = FirstStored(Work.Inbox(), false);
    Select(f, {id});
    // The bar is filled by this call and not by the selection, so it stands before each look at
    // the label. Visibility is asked relative to the window, so the answer does not depend on
    // whether the window itself is on the screen.
    f.UpdateFollowUpBar();
    EXPECT_FALSE(f.FollowPan->isVisibleTo(&f)) << "no follow-up";
    f.FolTodayCMIClick(Item(f, 4706)); // no date: start and due cleared
    f.UpdateFollowUpBar();
    ASSERT_TRUE(f.FollowPan->isVisibleTo(&f));
    EXPECT_EQ(f.FollowLab->text(), GetLangStrItem(4701, 2) + u'.');
    EXPECT_EQ(f.FollowBtn->property("ImageIndex").toInt(), 44);
    const auto fs = FormatSettings();
    // The dates in the label have the long format of the program's own settings. The expected text
    // is made with the same settings, so the test does not depend on the language of the machine.
    const QString today = FormatDateTime(fs->LongDateFormat, TDateTime::Today());
    f.FolTodayCMIClick(Item(f, 4702));
    f.UpdateFollowUpBar();
    // The parts of the label are joined by a full stop and two spaces: wording, start, due. With
    // no dates just the wording and a full stop are left, as the step before showed.
    EXPECT_EQ(f.FollowLab->text(), GetLangStrItem(4701, 2) + QStringLiteral(".  ") + GetLangStr(4713) + u' ' + today +
                                       QStringLiteral(".  ") + GetLangStr(4714) + u' ' + today + u'.');
    {
        auto todos = FollowUpsOf(id);
        // The wording now differs from the standard one, the start is taken out, and a reminder at
        // noon today is added. So one part of the label has to disappear and another one to appear
        // behind the due date.
        todos->Get(0)->SetTitleHTML(QStringLiteral("Ask Ann") + TMailForm::FollowUpLinkPart(*f.GetFocusedMessage()));
        todos->Get(0)->SetStartTime(TDateTime(0));
        todos->Get(0)->Reminder().SetTime(TDateTime(double(TDateTime::Today()) + 0.5));
        todos->Get(0)->Store(false);
    }
    f.UpdateFollowUpBar();
    const QString at = FormatDateTime(fs->LongDateFormat, TDateTime(double(TDateTime::Today()) + 0.5)) + u' ' +
                       FormatDateTime(fs->ShortTimeFormat, TDateTime(double(TDateTime::Today()) + 0.5));
    // The word for the reminder is a caption with a mark for its access key, which has no place in
    // a sentence and is removed. The reminder is the one part with a time behind its date.
    EXPECT_EQ(f.FollowLab->text(), QStringLiteral("Ask Ann.  ") + GetLangStr(4714) + u' ' + today + QStringLiteral(".  ") +
                                       GetLangStr(866).remove(u'&') + QStringLiteral(": ") + at + u'.');
    f.FolTodayCMIClick(Item(f, 4715));
    f.UpdateFollowUpBar();
    EXPECT_EQ(f.FollowBtn->property("ImageIndex").toInt(), 45);
    // For a completed one the due date gives way to the text of completion. Just its first five
    // characters are compared, since the rest depends on the date.
    EXPECT_TRUE(f.FollowLab->text().startsWith(QStringLiteral("Ask Ann.  ") + GetLangStr(4717).left(5)))
        << f.FollowLab->text().toStdString();
    EXPECT_FALSE(f.FollowLab->text().contains(GetLangStr(4714)));
    // The context menu of an unselected row loads its follow-ups but hides the bar.
    const qint64 other = FirstStored(Work.Inbox(), true);
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, other));
    f.UpdateFollowUpBar();
    EXPECT_FALSE(f.FollowPan->isVisibleTo(&f));
    f.FPMNode = nullptr;
}

// ---- The follow-up dialog ----

class FollowFormTest : public MailCommandTest {};

TEST_F(FollowFormTest, openingWithoutDatesShowsTodayUncheckedAndTheThirdWording) {
    // The flags start with the opposite of what is expected. If the code in the dialog did not
    // run, the checks at the end would fail and not pass by accident.
    QString subject;
    TDateTime start, due;
    std::unique_ptr<TReminder> reminder;
    bool checkedStart = true, checkedDue = true;
    QString wording;
    bool remEnabled = true;
    auto done = vexauitest::Once<TFollowForm>([&](TFollowForm* F) {
        checkedStart = F->StartDTP->Checked();
        checkedDue = F->DueDTP->Checked();
        EXPECT_EQ(F->StartDTP->Date(), TDateTime::Today());
        EXPECT_EQ(F->DueDTP->Date(), TDateTime::Today());
        wording = F->FlagToCB->currentText();
        remEnabled = F->ReminderDateDTP->isEnabled();
        // Enter in the combo confirms.
        F->FlagToCB->setFocus();
        // The key goes to the line edit inside the combo, as it does when the user types there. It
        // must confirm the dialog, so no button is clicked in this case.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(F->FlagToCB->lineEdit(), &enter);
    });
    EXPECT_TRUE(EditFollowUp(nullptr, subject, start, due, reminder));
    EXPECT_TRUE(*done);
    EXPECT_FALSE(checkedStart);
    EXPECT_FALSE(checkedDue);
    EXPECT_FALSE(remEnabled);
    EXPECT_EQ(wording, GetLangStrItem(4701, 2));
    EXPECT_EQ(subject, wording);
    // The dialog shows today's date in both fields, but they are not checked. So what comes back
    // is no date at all, and the caller does not get today by mistake.
    EXPECT_TRUE(start.IsEmpty());
    EXPECT_TRUE(due.IsEmpty());
    ASSERT_NE(reminder, nullptr) << "a reminder made by the dialog comes back";
    EXPECT_TRUE(reminder->Time().IsEmpty()) << "unchecked: no time";
}

TEST_F(FollowFormTest, dateRulesAndTheReminderDistance) {
    QString subject = QStringLiteral("Mine");
    TDateTime start = TDateTime::EncodeDate(2027, 3, 20), due = TDateTime::EncodeDate(2027, 3, 27);
    auto reminder = std::make_unique<TReminder>(nullptr);
    // The due date is the 27th and the reminder is on the 29th at 0.375 of a day, which is 9:00.
    // The dates lie around the end of March, where many regions change their clocks.
    reminder->SetTime(TDateTime(double(TDateTime::EncodeDate(2027, 3, 29)) + 0.375));
    auto done = vexauitest::Once<TFollowForm>([&](TFollowForm* F) {
        EXPECT_EQ(F->FlagToCB->currentText(), QStringLiteral("Mine"));
        EXPECT_TRUE(F->ReminderCB->isChecked());
        EXPECT_EQ(F->FDaysRem, 0) << "the distance starts at 0";
        // The reminder two days after the due date, then the due date
        // across the change to summer time: the distance stays.
        F->ReminderDateDTP->setDate(QDate(2027, 3, 28));
        F->ReminderDateDTP->setDate(QDate(2027, 3, 29));
        EXPECT_EQ(F->FDaysRem, 2);
        F->DueDTP->SetDate(TDateTime::EncodeDate(2027, 3, 30));
        F->DueDTPChange();
        // The distance of two days is kept when the due date moves: the 30th of March plus 2 is
        // the 1st of April. It counts in calendar days, so an hour more or less at the change of
        // the clocks does not matter.
        EXPECT_EQ(F->ReminderDateDTP->date(), QDate(2027, 4, 1));
        // A start after the due date pulls the due date to it.
        F->StartDTP->SetDate(TDateTime::EncodeDate(2027, 4, 2));
        F->StartDTPChange();
        EXPECT_EQ(F->DueDTP->Date(), TDateTime::EncodeDate(2027, 4, 2));
        // Unchecking the due date unchecks the start.
        F->DueDTP->SetChecked(false);
        EXPECT_FALSE(F->StartDTP->Checked());
        F->DueDTP->SetChecked(true);
        F->StartDTP->SetChecked(true);
        F->OKBtn->click();
    });
    ASSERT_TRUE(EditFollowUp(nullptr, subject, start, due, reminder));
    EXPECT_TRUE(*done);
    EXPECT_EQ(start, TDateTime::EncodeDate(2027, 4, 2));
    EXPECT_EQ(due, TDateTime::EncodeDate(2027, 4, 2));
    // The start moved the due date to the 2nd of April, so the reminder is on the 4th. Its time of
    // day has not been touched by any of the moves and is compared with a small tolerance, since
    // it is a fraction of a day.
    EXPECT_EQ(reminder->Time().DatePart(), TDateTime::EncodeDate(2027, 4, 4));
    EXPECT_NEAR(double(reminder->Time().TimePart()), 0.375, 1e-6);
    // Escape cancels and changes nothing.
    auto esc = vexauitest::Once<TFollowForm>([](TFollowForm* F) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(F, &key);
    });
    QString s2 = QStringLiteral("keep");
    TDateTime st2, du2;
    std::unique_ptr<TReminder> r2;
    EXPECT_FALSE(EditFollowUp(nullptr, s2, st2, du2, r2));
    EXPECT_TRUE(*esc);
    EXPECT_EQ(s2, QStringLiteral("keep"));
    EXPECT_EQ(r2, nullptr);
}

// ---- Tags and categories ----

using vexatest::TFixtureMessageShape;

// The tags on offer are a global list of the program, so two known ones are put in for each test
// and taken out again. Tags and categories are then set through the window's menus and read from
// the database.
class MailTagCommandTest : public MailCommandTest {
protected:
    void SetUp() override {
        MailCommandTest::SetUp();
        TagNames.Assign({QStringLiteral("red"), QStringLiteral("blue")});
    }
    void TearDown() override {
        TagNames.Clear();
        MailCommandTest::TearDown();
    }
    static QAction* EntryOf(QMenu* Menu, const QString& Text) {
        // A menu shows an ampersand that is meant as text by doubling it. The captions are turned
        // back before they are compared, so a tag can be looked up by its plain name.
        for (QAction* a : Menu->actions())
            if (QString(a->text()).replace(QLatin1String("&&"), QLatin1String("&")) == Text) return a;
        return nullptr;
    }
    QString TagsOf(qint64 idMessage) {
        return DB->ReadFieldAsString(QStringLiteral("select Tags from MessageView where idMessage=:P0"), idMessage);
    }
    // Tags the loaded messages and stores them.
    static void Tag(TMailForm& F, const QList<qint64>& IDs, const QString& Tag) {
        // Works on the messages the window has loaded, so the change is both in the list and in
        // the database. An id that is not loaded is passed over. No request goes to a server, as
        // this is not the window's command.
        for (qint64 id : IDs)
            if (TMessage* m = F.FView->Messages().FindMessage(id)) m->AddTag(Tag);
        F.FView->Messages().Store(false);
    }
    // All categories are loaded before one is added, so that the list knows the ones that are
    // there. The id is read after the list was stored.
    qint32 AddCategory(const QString& Name) {
        TCategoryList list(*DB);
        list.Load();
        TCategory* c = list.AddNew();
        c->SetName(Name);
        list.Store(false);
        return c->idCategory();
    }
    QString StampOf(qint64 idMessage) {
        return DB->ReadFieldAsString(QStringLiteral("select LastChanged from MessageView where idMessage=:P0"),
                                     idMessage);
    }
};

TEST_F(MailTagCommandTest, tagItemOverThreeMessagesOfTwoAccountsAddsToAllAndSendsEachToItsOwnServer) {
    TMailForm& f = Open();
    ShowAllInboxes(f);
    QList<qint64> work;
    for (qint64 id : MessagesIn(Work.Inbox(), 0))
        if (id != PinnedRootID && id != PinnedReplyID) work << id;
    ASSERT_GE(work.size(), 2);
    const qint64 w1 = work[0], w2 = work[1], h1 = FirstStored(Home.Inbox(), false);
    // Two of the three have the tag already.
    Tag(f, {w1, h1}, QStringLiteral("red"));
    f.FView->Messages().Store(false);
    Select(f, {w1, w2, h1});
    // The menu is filled when it is about to open, so the signal is sent by hand before its
    // entries are read. Entries found before belong to the last filling and must be looked up
    // again.
    f.TagsMI->aboutToShow();
    QAction* red = EntryOf(f.TagsMI, QStringLiteral("red"));
    ASSERT_TRUE(red);
    EXPECT_FALSE(red->isChecked()) << "checked only when every target has the tag";
    const size_t workBefore = Requests(Work.ID).size(), homeBefore = Requests(Home.ID).size();
    red->trigger();
    for (qint64 id : {w1, w2, h1}) EXPECT_TRUE(TagsOf(id).contains(QStringLiteral("red"))) << id;
    const auto workAfter = Requests(Work.ID);
    const auto homeAfter = Requests(Home.ID);
    // A tag change sends the whole flag string of a message, and these strings can differ from
    // message to message. So there is one request for each: two for Work and one for Home, where a
    // read mark would need one for the folder.
    ASSERT_EQ(workAfter.size(), workBefore + 2);
    ASSERT_EQ(homeAfter.size(), homeBefore + 1);
    std::set<QString> workIDs;
    for (size_t i = workBefore; i < workAfter.size(); ++i) {
        EXPECT_EQ(workAfter[i].Action, int(acChangeFlags));
        EXPECT_EQ(workAfter[i].Folder, Work.Inbox());
        EXPECT_EQ(workAfter[i].Data2, QStringLiteral("-1")) << "the whole string replaces the server's flags";
        EXPECT_TRUE(workAfter[i].Data1.split(u' ').contains(QStringLiteral("red"))) << workAfter[i];
        // The ids are collected in a set, because the two requests may come in either order.
        // Together with the size checked above, this shows that neither message was sent twice.
        workIDs.insert(workAfter[i].IDs);
    }
    EXPECT_EQ(workIDs, (std::set<QString>{QString::number(w1), QString::number(w2)}));
    EXPECT_EQ(homeAfter.back().IDs, QString::number(h1)) << "the home message goes to the home server";
    EXPECT_EQ(homeAfter.back().Folder, Home.Inbox());
    // Now every target has it: the entry is checked and removes it from all.
    ShowAllInboxes(f);
    Select(f, {w1, w2, h1});
    f.TagsMI->aboutToShow();
    red = EntryOf(f.TagsMI, QStringLiteral("red"));
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->isChecked());
    red->trigger();
    for (qint64 id : {w1, w2, h1}) EXPECT_FALSE(TagsOf(id).contains(QStringLiteral("red"))) << id;
    EXPECT_FALSE(Requests(Home.ID).back().Data1.contains(QStringLiteral("red")));
}

// The string that goes to the server replaces all flags of the message there, so it must contain
// everything that is to stay. An unread message has no seen flag, and the string must not add it
// in passing.
TEST_F(MailTagCommandTest, addTagSendsTheWholeFlagStringOnceAndRemoveAllClearsTheKeywords) {
    TMailForm& f = Open();
    ShowAllInboxes(f);
    const qint64 h1 = MessagesIn(Home.Inbox(), 1).value(0);
    ASSERT_TRUE(h1);
    Select(f, {h1});
    f.AddTag(QStringLiteral("urgent"));
    const auto home = Requests(Home.ID);
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(home.back().Data2, QStringLiteral("-1"));
    EXPECT_EQ(home.back().IDs, QString::number(h1));
    const QStringList words = home.back().Data1.split(u' ');
    EXPECT_TRUE(words.contains(QStringLiteral("urgent"))) << home.back();
    EXPECT_FALSE(words.contains(QStringLiteral("\\Seen"))) << "an unread message keeps its flags as they are";
    EXPECT_TRUE(TagsOf(h1).contains(QStringLiteral("urgent")));
    EXPECT_TRUE(Requests(Work.ID).empty()) << "nothing for the other server";
    // The same tag again changes no flag string and sends nothing.
    const size_t before = Requests(Home.ID).size();
    f.AddTag(QStringLiteral("urgent"));
    EXPECT_EQ(Requests(Home.ID).size(), before);
    // Remove all clears the keywords, the system flags stay.
    Select(f, {h1});
    f.TagsRemoveAllMI->trigger();
    EXPECT_TRUE(TagsOf(h1).isEmpty());
    EXPECT_FALSE(Requests(Home.ID).back().Data1.contains(QStringLiteral("urgent")));
}

TEST_F(MailTagCommandTest, tagFilterClicksKeepTheOthersAndFillingBackMeansNoFilter) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    QList<qint64> ids;
    for (qint64 id : MessagesIn(Work.Inbox()))
        if (id != PinnedRootID && id != PinnedReplyID) ids << id;
    ASSERT_GE(ids.size(), 3);
    // One message has just the first tag and one has both, the others have none of the two. These
    // three kinds are what the filter has to tell apart.
    Tag(f, {ids[0], ids[1]}, QStringLiteral("red"));
    Tag(f, {ids[1]}, QStringLiteral("blue"));
    f.RebuildMessageList(true);
    const int all = f.GetMessageRowCount();
    f.FTagsFiltered.clear();
    f.TagsTBSMI->aboutToShow();
    QAction* red = EntryOf(f.TagsTBSMI, QStringLiteral("red"));
    ASSERT_TRUE(red);
    ASSERT_TRUE(red->isChecked()) << "an empty filter shows everything checked";
    red->trigger();
    // An empty filter stands for everything. Unchecking one entry turns that into the list of all
    // the others, the untagged messages included, which have a key of their own.
    EXPECT_EQ(f.FTagsFiltered, (QStringList{UntaggedFilterKey, QStringLiteral("blue")}));
    const QStringList shown = f.GetDisplayed().split(u',', Qt::SkipEmptyParts);
    EXPECT_FALSE(shown.contains(QString::number(ids[0]))) << "only red: hidden";
    EXPECT_TRUE(shown.contains(QString::number(ids[1]))) << "red and a shown tag: kept";
    // Only the message with the one tag is hidden: a message stays as long as at least one of its
    // tags is shown.
    EXPECT_EQ(f.GetMessageRowCount(), all - 1);
    // Checking it again fills the filter back: no filter at all.
    f.TagsTBSMI->aboutToShow();
    red = EntryOf(f.TagsTBSMI, QStringLiteral("red"));
    ASSERT_FALSE(red->isChecked());
    red->trigger();
    EXPECT_TRUE(f.FTagsFiltered.isEmpty());
    EXPECT_EQ(f.GetMessageRowCount(), all);
    // Only untagged.
    f.UnselectTagsTBMIClick();
    // Now both tagged messages are out, which makes two fewer than without a filter. The filter is
    // emptied afterwards so that it does not stay with the form.
    EXPECT_EQ(f.GetMessageRowCount(), all - 2);
    f.FTagsFiltered.clear();
}

TEST_F(MailTagCommandTest, theTagChooserOfTheFilterMenuSetsTheFilterOnOKOnly) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    f.FTagsFiltered.clear();
    f.TagsTBSMI->aboutToShow();
    QAction* chooser = nullptr;
    for (QAction* a : f.TagsTBSMI->actions())
        if (a->objectName() == u"ShowTagSelTBMI") chooser = a;
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->text().isEmpty());
    QStringList chosen;
    // The first entry alone is selected in the dialog. What the dialog itself takes for its result
    // is noted there, so the test does not need to know what kind of entry it is.
    auto handled = vexauitest::Once<TSelCatDialog>([&](TSelCatDialog* d) {
        ASSERT_GE(d->CategoriesLB->count(), 2);
        d->CategoriesLB->clearSelection();
        d->CategoriesLB->item(0)->setSelected(true);
        d->CategoriesLBClick();
        chosen = d->SelectedFilter();
        d->OKBtn->click();
    });
    chooser->trigger();
    ASSERT_TRUE(*handled);
    ASSERT_FALSE(chosen.isEmpty());
    // The filter is kept in sorted order, so the choice is sorted before the comparison.
    chosen.sort();
    EXPECT_EQ(f.FTagsFiltered, chosen);
    // Cancel keeps the filter.
    handled = vexauitest::Once<TSelCatDialog>([&](TSelCatDialog* d) { d->CancelBtn->click(); });
    chooser->trigger();
    ASSERT_TRUE(*handled);
    EXPECT_EQ(f.FTagsFiltered, chosen);
    f.FTagsFiltered.clear();
}

TEST_F(MailTagCommandTest, categoryChangeKeepsTheStampOfRowsThatHaveItAndTheFilterShowsTheUncategorised) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint32 business = AddCategory(QStringLiteral("Business"));
    const qint32 private_ = AddCategory(QStringLiteral("Private"));
    const QList<qint64> ids = MessagesIn(Work.Inbox());
    ASSERT_GE(ids.size(), 3);
    // The category of one message is written directly to the database, past the window, and the
    // list is built again to see it. The stamp is taken after that, so it can be changed just by
    // the command.
    Program->ExecSQLBatch(1, QStringLiteral("update MessageView set Category=:P1 where idMessage=:P0"),
                          QString::number(ids[0]), {QVariant(business)}, false);
    const QString stamp = StampOf(ids[0]);
    f.RebuildMessageList(true);
    Select(f, {ids[0], ids[1]});
    f.CategoryMI->aboutToShow();
    // The categories are found by their id in the tag, and an entry that cannot be checked is not
    // taken for one. One selected message has the category already, the other does not.
    QAction* entry = nullptr;
    for (QAction* a : f.CategoryMI->actions())
        if (MenuItemData(a).Tag == business && a->isCheckable()) entry = a;
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(StampOf(ids[0]), stamp) << "the same category changes no row";
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Category from MessageView where idMessage=:P0"), ids[1]),
              business);
    // The dialog opens with the selection's categories and takes its choice
    // for every selected message.
    QString given = QStringLiteral("not shown");
    int focusedGiven = -2;
    auto answer = [&](qint32 Choose, bool OK) {
        // The values to choose and to press are copied into the inner function, because it runs
        // later, when the dialog opens, and this one has returned by then. The results go to
        // variables of the test, which are still there.
        return vexauitest::Once<TCategoryDialog>([&, Choose, OK](TCategoryDialog* D) {
            given = D->FSelectionCategories;
            // No focused category counts as 0, the same number a message without a category has,
            // so the two can be compared directly.
            const TCategory* focusedRow = D->CategoryOf(D->FocusedRow());
            focusedGiven = focusedRow ? focusedRow->idCategory() : 0;
            for (int r = 0; r < D->RowCount({}); ++r)
                if (const TCategory* c = D->CategoryOf(D->Row(r, {})); c && c->idCategory() == Choose)
                    D->FocusRow(D->Row(r, {}));
            (OK ? D->OKBtn : D->CancelBtn)->click();
        });
    };
    Program->ExecSQLBatch(1, QStringLiteral("update MessageView set Category=:P1 where idMessage=:P0"),
                          QString::number(ids[1]), {QVariant(private_)}, false);
    f.RebuildMessageList(true);
    Select(f, {ids[0], ids[1], ids[2]});
    auto opened = answer(business, false);
    f.EditCategorTBXMIClick();
    EXPECT_TRUE(*opened);
    // Three messages are selected: two with different categories and one without. The dialog gets
    // the two ids in ascending order, whichever was made first, and the missing category is not
    // listed as a 0.
    EXPECT_EQ(given, QStringLiteral("%1,%2").arg(std::min(business, private_)).arg(std::max(business, private_)))
        << "the targets' categories, none left out, uncategorised not listed";
    ASSERT_TRUE(f.GetFocusedMessage());
    EXPECT_EQ(focusedGiven, f.GetFocusedMessage()->idCategory());
    Select(f, {ids[2]});
    opened = answer(private_, true);
    f.EditCategorTBXMIClick();
    EXPECT_TRUE(*opened);
    EXPECT_EQ(given, QString()) << "a message without a category";
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Category from MessageView where idMessage=:P0"), ids[2]),
              private_);
    // A cancelled dialog changes nothing.
    Select(f, {ids[2]});
    opened = answer(business, false);
    f.EditCategorTBXMIClick();
    EXPECT_TRUE(*opened);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Category from MessageView where idMessage=:P0"), ids[2]),
              private_);
    // Unselect: only the messages without a category.
    f.FCurCustTemplateID = 5;
    // The number of a saved view is set to an arbitrary one before, so that leaving it can be
    // seen: a filter changed by hand no longer belongs to the view that was saved.
    f.RebuildMessageList(true);
    f.UnselectCatTBMIClick();
    EXPECT_EQ(f.FView->ShowCategories(), QStringList{QStringLiteral("0")});
    EXPECT_NE(f.FCurCustTemplateID, 5) << "the saved view is left";
    const QStringList shown = f.GetDisplayed().split(u',', Qt::SkipEmptyParts);
    // Three messages have a category by now, all others do not. So the filter for the
    // uncategorised ones must hide exactly these three.
    EXPECT_EQ(shown.size(), ids.size() - 3);
    for (qint64 id : {ids[0], ids[1], ids[2]}) EXPECT_FALSE(shown.contains(QString::number(id)));
    // Checking every category back means no filter.
    for (int guard = 0; guard < 100; ++guard) {
        f.CategoriesTBSMI->aboutToShow();
        QAction* unchecked = nullptr;
        for (QAction* a : f.CategoriesTBSMI->actions())
            if (a->isCheckable() && !a->isChecked() && !unchecked) unchecked = a;
        if (!unchecked) break;
        unchecked->trigger();
    }
    EXPECT_TRUE(f.FView->ShowCategories().isEmpty());
    EXPECT_EQ(f.GetMessageRowCount(), int(ids.size()));
}

// ---- The list follows the window's changes by rows ----

// What the list's views hear while a change is applied.
struct TListSignals {
    // The spies listen from their construction on, so an object of this kind is made directly
    // before a change. A reset is heard as it is announced, since a list rebuilt as a whole would
    // lose selection and scroll position.
    explicit TListSignals(QAbstractItemModel* Model)
        : Resets(Model, &QAbstractItemModel::modelAboutToBeReset), Changed(Model, &QAbstractItemModel::dataChanged),
          Removed(Model, &QAbstractItemModel::rowsRemoved) {}
    // Whether a dataChanged covered Row over every column.
    bool ChangedWhole(const QModelIndex& Row, int Columns) const {
        // A signal names a block of rows below one parent by its first and last cell. It covers
        // the row when the parent is the same, the row lies between the two, and the block reaches
        // from the first column to the last; a signal for one cell is not enough.
        for (const QList<QVariant>& s : Changed) {
            const QModelIndex from = s.at(0).value<QModelIndex>(), to = s.at(1).value<QModelIndex>();
            if (from.parent() == Row.parent() && from.row() <= Row.row() && to.row() >= Row.row() && from.column() == 0 &&
                to.column() == Columns - 1)
                return true;
        }
        return false;
    }
    QSignalSpy Resets, Changed, Removed;
};

// In the card layout (one column) and in the table.
class MailListRowsTest : public MailTagCommandTest, public ::testing::WithParamInterface<bool> {};

// A list of changes runs against one focused message, and after each the same things must hold: no
// reset, no removed row, the row drawn again, and focus, selection, scroll position and preview as
// before. Then three commands take rows out, and just one row may go each time.
TEST_P(MailListRowsTest, eachChangeOfTheWindowRedrawsItsRowsWithoutAResetKeepingSelectionScrollAndPreview) {
    Settings::Mail::ShowPreview = true;
    Settings::Mail::CardView = GetParam();
    // The guard puts the layout back on each way out of the test, including a failed assertion,
    // which returns early.
    const auto layout = qScopeGuard([] { Settings::Mail::CardView.Reset(); });
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint32 business = AddCategory(QStringLiteral("Business"));
    // In date groups, as the mail comes by default.
    f.FView->SetGroupBy(0);
    f.RebuildMessageList(true);
    ASSERT_EQ(f.EffectiveGroupField(), 0);
    // A message in the middle of the list, focused and shown, the list
    // scrolled down to it; the message after it is the one moved away.
    std::vector<vexatest::TFixtureMessage> candidates;
    for (const vexatest::TFixtureMessage& m : MessagesOf(Work.Inbox()))
        if (m.Unread && !m.Flagged && m.ID != PinnedRootID && m.ID != PinnedReplyID) {
            // A candidate must have a neighbour behind it that is not pinned, since this neighbour
            // is the one moved away later. The candidate itself is unread and without a star, so
            // that each of the changes below really changes something.
            const qint64 after = f.GetMessage(Work.Inbox(), m.ID, true);
            if (after > 0 && after != PinnedRootID && after != PinnedReplyID) candidates.push_back(m);
        }
    ASSERT_GT(candidates.size(), 4u);
    // The middle of the candidates is taken so that the list has to scroll to it. At the very top
    // the scroll position would be 0, and a lost position could not be noticed.
    const vexatest::TFixtureMessage chosen = candidates[candidates.size() / 2];
    const qint64 focused = chosen.ID;
    const qint64 next = f.GetMessage(Work.Inbox(), focused, true);
    const QModelIndex node = FindNodeByID(f.MessagesVT, focused);
    ASSERT_TRUE(node.isValid());
    f.MessagesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f.MessagesVT->scrollTo(node, QAbstractItemView::PositionAtCenter);
    f.ShowFocusedMessage(true);
    const QString subject = f.FView->Messages().FindMessage(focused)->GetSubject();
    ASSERT_EQ(f.SubjectEd->toPlainText(), subject);
    const int scroll = f.MessagesVT->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0) << "the list is longer than its view";
    const int columns = f.FListModel->columnCount();
    // The message is looked up by its id at each question, since a refresh may put another object
    // in the place of the old one.
    const auto shown = [&]() -> TMessage* { return f.FView->Messages().FindMessage(focused); };
    // A refresh of a folder passes through three stages: noted as changed, waiting for the timer,
    // loading. It is over when none of them is left.
    const auto refreshed = [&] {
        return WaitFor([&] { return f.FChangedFolders.isEmpty() && !f.UpdateFolderTimer->isActive() && !f.FLoading; },
                       20000);
    };

    // Each case has a change and a question whether the list or the preview shows it. The order
    // counts: the message is unread at the start, is marked read and then unread again, and the
    // later cases build on what the earlier ones left.
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        std::function<bool()> Shows;
    } const cases[] = {
        {"read",
         [&] { f.MarkMessagesRead(QString::number(focused), false); },
         [&] { return shown() && !shown()->Unread(); }},
        {"unread",
         [&] { f.MarkMessagesRead(QString::number(focused), true); },
         [&] { return shown() && shown()->Unread(); }},
        {"star",
         [&] { f.MarkAsStarredMIClick(f.MarkAsStarredMI); },
         [&] { return shown() && shown()->Flagged(); }},
        {"tag",
         [&] {
             f.TagsMI->aboutToShow();
             QAction* red = EntryOf(f.TagsMI, QStringLiteral("red"));
             ASSERT_TRUE(red);
             red->trigger();
         },
         [&] { return shown() && shown()->HasTag(QStringLiteral("red")) && TagsOf(focused).contains(u"red"); }},
        {"edited elsewhere",
         [&] {
             // The change is made through a list of its own and so past the window, as another
             // part of the program would do it. The window hears of it by the refresh that is
             // queued at the end.
             TMessageList list(*Program);
             list.Load(QString::number(focused));
             ASSERT_EQ(list.Count(), 1);
             TFixtureMessageShape shape;
             shape.Folder = Work.Inbox();
             shape.Date = chosen.Date;
             shape.Subject = QStringLiteral("Edited subject");
             list.Get(0)->SetSourceText(RawMessage(shape, QStringLiteral("%1.fixture@example.org").arg(focused)));
             // A minute later, with its stamp: the refresh knows changed rows
             // by it (the database's own stamps, as the category's below, run
             // on the real clock, later than the fixed one).
             TDateTime::SetClockForTesting(TDateTime(FixedNow().Value() + 1.0 / 1440));
             list.Get(0)->SetLastChanged(TDateTime::Now());
             list.Store(false);
             f.QueueFolderRefresh(Work.Inbox());
             ASSERT_TRUE(refreshed());
         },
         [&] {
             const QModelIndex row = FindNodeByID(f.MessagesVT, focused);
             return row.data().toString() == u"Edited subject" && f.SubjectEd->toPlainText() == u"Edited subject";
         }},
        {"category",
         [&] {
             f.CategoryMI->aboutToShow();
             for (QAction* a : f.CategoryMI->actions())
                 if (MenuItemData(a).Tag == business && a->isCheckable()) a->trigger();
             ASSERT_TRUE(refreshed());
         },
         [&] { return shown() && shown()->idCategory() == business; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Made anew for each case, so the counts belong to this change alone.
        TListSignals signals_(f.FListModel);
        c.Change();
        QApplication::processEvents();
        EXPECT_TRUE(c.Shows());
        EXPECT_EQ(signals_.Resets.count(), 0);
        const QModelIndex row = FindNodeByID(f.MessagesVT, focused);
        ASSERT_TRUE(row.isValid());
        EXPECT_TRUE(signals_.ChangedWhole(row, columns)) << "the row is drawn again, every column";
        EXPECT_EQ(signals_.Removed.count(), 0);
        EXPECT_EQ(f.GetFocusedMessageID(), focused);
        EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(focused));
        EXPECT_EQ(f.MessagesVT->verticalScrollBar()->value(), scroll);
        EXPECT_EQ(LastShownMessageID, focused) << "the preview stays on the message";
    }

    // The cards have one column and the table several. The check makes sure that the parameter
    // really led to the two layouts, as the check for whole rows would mean little otherwise.
    ASSERT_EQ(columns > 1, !GetParam());

    // A move, a deletion and an archiving of the selected message each take
    // its row alone out; the focus and the preview go on to a neighbour.
    f.MessagesVT->selectionModel()->setCurrentIndex(FindNodeByID(f.MessagesVT, next),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    struct TTakeOut {
        // Each command takes the message that has the focus when its turn comes, which is the one
        // the command before left focused. So the three also show that the focus after a removal
        // can be worked with.
        const char* Name;
        std::function<void()> Run;
        qint64 Target;
    } const takeOuts[] = {
        {"move", [&] { f.MoveOrCopyToFolder(WorkProjects, false); }, WorkProjects},
        // Into Deleted Items or for good, as the modifier keys say: out of the Inbox.
        {"delete", [&] { f.DeleteMIClick(f.DeleteAction); }, 0},
        {"archive", [&] { f.ArchiveExecute(); }, Work.Roles.value(mftArchive)},
    };
    for (const TTakeOut& t : takeOuts) {
        SCOPED_TRACE(t.Name);
        // The id is noted before the command. Afterwards the focus has to be on another message,
        // never on none, and that one must be selected, shown in the preview and in line with the
        // subject field.
        const qint64 taken = f.GetFocusedMessageID();
        ASSERT_NE(taken, 0);
        f.UpdateCommandActions();
        const int scrolled = f.MessagesVT->verticalScrollBar()->value();
        TListSignals moving(f.FListModel);
        t.Run();
        if (t.Target) EXPECT_EQ(FolderOf(taken), t.Target);
        else EXPECT_NE(FolderOf(taken), Work.Inbox());
        EXPECT_EQ(moving.Resets.count(), 0);
        EXPECT_EQ(moving.Removed.count(), 1);
        EXPECT_FALSE(FindNodeByID(f.MessagesVT, taken).isValid());
        const qint64 after = f.GetFocusedMessageID();
        EXPECT_NE(after, 0);
        EXPECT_NE(after, taken);
        EXPECT_EQ(GetSelectedIDs(f.MessagesVT, false, false), QString::number(after));
        EXPECT_EQ(f.MessagesVT->verticalScrollBar()->value(), scrolled);
        EXPECT_TRUE(WaitFor([&] { return LastShownMessageID == after; }, 20000));
        ASSERT_TRUE(f.FView->Messages().FindMessage(after));
        EXPECT_EQ(f.SubjectEd->toPlainText(), f.FView->Messages().FindMessage(after)->GetSubject());
    }
}

// Runs each test of the class twice, once for the table and once for the cards, with these words
// in the name of the run instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Layouts, MailListRowsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "cards" : "table"; });

// Marking every shown message read, unread, starred or not, more than a
// screenful and under several date groups, draws each row again over every
// column without a reset or a removal, keeping the selection and the
// scroll; the marks are stored and go to the server in one request.
TEST_P(MailListRowsTest, markingAWholeLargeSelectionDrawsEveryRowAgainKeepingSelectionAndScroll) {
    Settings::Mail::CardView = GetParam();
    const auto layout = qScopeGuard([] { Settings::Mail::CardView.Reset(); });
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    f.FView->SetGroupBy(0);
    f.RebuildMessageList(true);
    const QList<qint64> shown = ShownIDs(f);
    // The number guards the point of the test: with a few rows, a signal for each of them would
    // not be noticed.
    ASSERT_GT(shown.size(), 100) << "a change larger than a screenful";
    f.MessagesVT->selectAll();
    const int selected = f.SelectedRowCount();
    // Half of the range is a position that neither the top nor the bottom can be confused with.
    // The position is read back, because the bar may round it.
    f.MessagesVT->verticalScrollBar()->setValue(f.MessagesVT->verticalScrollBar()->maximum() / 2);
    const int scroll = f.MessagesVT->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    const int columns = f.FListModel->columnCount();
    // The ids are taken from the selection once. The commands for the read state get them as a
    // text, the ones for the star take the selection itself, so the selection must survive each
    // case for the next one to work.
    const QString ids = GetSelectedIDs(f.MessagesVT, false, false);
    // The name of the column is put into the statement as text, since a column cannot be a
    // parameter; the names come from the table below. A count gives one row in any case, so there
    // is no check for an empty result.
    const auto stored = [&](const char* Column, int Value) {
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select count(*) from MessageView where idFolder=:P0 and %1=:P1").arg(QLatin1String(Column)));
        q.Params()[0].SetAsInt64(Work.Inbox());
        q.Params()[1].SetAsInteger(Value);
        q.ExecQuery();
        const int n = q.Fields(0).AsInteger();
        q.Close();
        return n;
    };
    struct TCase {
        const char* Name;
        std::function<void()> Run;
        const char* Column;
        bool Value;
        QString Flag;
        std::function<bool(TMessage&)> Shows;
    } const cases[] = {
        {"read", [&] { f.MarkMessagesRead(ids, false); }, "Unread", false, QStringLiteral("\\Seen"),
         [](TMessage& M) { return !M.Unread(); }},
        {"unread", [&] { f.MarkMessagesRead(ids, true); }, "Unread", true, QStringLiteral("\\Seen"),
         [](TMessage& M) { return M.Unread(); }},
        {"starred", [&] { f.MarkAsStarredMIClick(f.MarkAsStarredMI); }, "Flagged", true, QStringLiteral("\\Flagged"),
         [](TMessage& M) { return M.Flagged(); }},
        {"not starred", [&] { f.MarkAsStarredMIClick(f.MarkAsUnstarredMI); }, "Flagged", false,
         QStringLiteral("\\Flagged"), [](TMessage& M) { return !M.Flagged(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The queue grows from case to case, so its size is taken before each. However many
        // messages are marked, one request more is expected, with all ids in it.
        const size_t asked = Requests(Work.ID).size();
        TListSignals signals_(f.FListModel);
        c.Run();
        EXPECT_EQ(stored(c.Column, c.Value ? 1 : 0), int(shown.size()));
        EXPECT_EQ(signals_.Resets.count(), 0);
        EXPECT_EQ(signals_.Removed.count(), 0);
        EXPECT_LT(signals_.Changed.count(), 40) << "one signal for each run of neighbouring rows";
        // The few signals together still have to cover each row completely. Both checks are
        // needed: few signals alone could mean that rows were left out, complete rows alone that
        // each got its own signal.
        for (qint64 id : shown) {
            const QModelIndex row = FindNodeByID(f.MessagesVT, id);
            ASSERT_TRUE(row.isValid()) << id;
            EXPECT_TRUE(signals_.ChangedWhole(row, columns)) << id;
            EXPECT_TRUE(c.Shows(*f.FView->Messages().FindMessage(id))) << id;
        }
        EXPECT_EQ(f.SelectedRowCount(), selected);
        EXPECT_EQ(f.MessagesVT->verticalScrollBar()->value(), scroll);
        const auto requests = Requests(Work.ID);
        ASSERT_EQ(requests.size(), asked + 1) << "one request for the folder";
        EXPECT_EQ(requests.back().Data1, c.Flag);
        EXPECT_EQ(requests.back().IDs.split(u',').size(), shown.size());
    }
}

// A pinned card shows its preview text only while unread: marked read, and
// unread again, it takes the height of what it shows.
TEST_F(MailCommandTest, aPinnedCardMarkedReadOrUnreadTakesTheHeightOfWhatItShows) {
    Settings::Mail::CardView = true;
    Settings::Mail::ShowPreviewText = true;
    const auto layout = qScopeGuard([] {
        Settings::Mail::CardView.Reset();
        Settings::Mail::ShowPreviewText.Reset();
    });
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // The height is taken from the drawn row, not from the delegate, so it shows whether the view
    // has laid out the row again. Without a row the answer is -1, which none of the checks
    // accepts.
    const auto height = [&] {
        const QModelIndex row = FindNodeByID(f.MessagesVT, PinnedReplyID);
        return row.isValid() ? f.MessagesVT->visualRect(row).height() : -1;
    };
    ASSERT_TRUE(f.FView->Messages().FindMessage(PinnedReplyID)->Unread());
    const int unreadHeight = height();
    ASSERT_GT(unreadHeight, 0);
    // The pinned reply is unread at first and has its preview text. Marked read, it has to become
    // lower, and marked unread again exactly as high as before.
    f.MarkMessagesRead(QString::number(PinnedReplyID), false);
    QApplication::processEvents();
    const int readHeight = height();
    EXPECT_GT(readHeight, 0);
    EXPECT_LT(readHeight, unreadHeight) << "read, the card drops its preview text";
    f.MarkMessagesRead(QString::number(PinnedReplyID), true);
    QApplication::processEvents();
    EXPECT_EQ(height(), unreadHeight);
}

// ---- Clipboard ----

TEST_F(MailTagCommandTest, theCategoryFilterChooserSetsTheShownCategoriesAndStaysInTheMenu) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    ASSERT_NE(f.FView, nullptr);
    f.FView->SetShowCategories({});
    QStringList offered;
    bool confirm = false;
    // The hook takes the place of the dialog. It notes the list it was given and answers as the
    // variable says, so one hook serves for cancelling and for confirming.
    SetSelectCategoriesHook([&](TDB&, QStringList& Categories) {
        offered = Categories;
        if (confirm) Categories = {QStringLiteral("0")};
        return confirm;
    });
    for (QMenu* menu : {f.CategoriesTBSMI, f.CategoriesMMSMI}) {
        // The menu is opened twice in a row. Filling it removes the old entries, and the one for
        // the chooser must not go with them, or it would be gone at the second opening.
        emit menu->aboutToShow();
        emit menu->aboutToShow();
        QAction* chooser = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == u"ShowCatSelTBMI") chooser = a;
        ASSERT_NE(chooser, nullptr) << "the filling keeps the chooser";
        EXPECT_EQ(chooser->text(), GetLangStr(1939));
    }
    QAction* chooser = f.CategoriesTBSMI->findChild<QAction*>(QStringLiteral("ShowCatSelTBMI"));
    ASSERT_NE(chooser, nullptr);
    // Cancelled: nothing changes.
    chooser->trigger();
    // The first trigger is answered with a refusal and leaves the filter empty. With the variable
    // changed the same entry sets it, and a third call shows that the dialog is given the filter
    // as it is now.
    EXPECT_TRUE(f.FView->ShowCategories().isEmpty());
    confirm = true;
    chooser->trigger();
    EXPECT_EQ(f.FView->ShowCategories(), QStringList{QStringLiteral("0")});
    // The dialog starts from the view's list.
    chooser->trigger();
    EXPECT_EQ(offered, QStringList{QStringLiteral("0")});
    SetSelectCategoriesHook({});
    // The filter belongs to the stored view, so it is emptied and the view is stored, else the
    // next use of the view would start with it.
    f.FView->SetShowCategories({});
    f.FView->Store();
}

class MailClipboardTest : public MailCommandTest {
protected:
    // The clipboard is shared by the whole process and could give a later test something to paste,
    // so it is emptied first.
    void TearDown() override {
        ClearClipboard();
        MailCommandTest::TearDown();
    }
    qint64 AddUnloaded(qint64 Folder) {
        // The raw text has headers and the empty line after them, but no body. The message is
        // stored like any other, yet has nothing that could be put on the clipboard.
        TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(0);
        shape.Subject = QStringLiteral("Headers only");
        shape.Raw = QByteArray("From: a@example.org\r\nTo: b@example.org\r\nSubject: Headers only\r\n"
                               "Message-ID: <h1@example.org>\r\n\r\n");
        return AddMessage(shape).ID;
    }
};

TEST_F(MailClipboardTest, copyOfTwoMessagesPastesNewCopiesWithTheirCategoriesIntoAnotherFolder) {
    TCategoryList cats(*DB);
    cats.Load();
    TCategory* c = cats.AddNew();
    c->SetName(QStringLiteral("Business"));
    cats.Store(false);
    const qint32 business = c->idCategory();
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const QList<qint64> ids = MessagesIn(Work.Inbox());
    ASSERT_GE(ids.size(), 2);
    // One of the two messages gets a category and the other does not, so it can be seen that each
    // copy takes over the category of its own original.
    Program->ExecSQLBatch(1, QStringLiteral("update MessageView set Category=:P1 where idMessage=:P0"),
                          QString::number(ids[0]), {QVariant(business)}, false);
    f.RebuildMessageList(true);
    Select(f, {ids[0], ids[1]});
    f.MessagesVT->setFocus();
    f.CopyUpdate();
    ASSERT_TRUE(f.CopyAction->isEnabled());
    f.CopyAction->trigger();
    // Two forms are put on the clipboard: a readable text with a dividing line between the
    // messages, for other programs, and the program's own format, from which the copies are made.
    const QString text = GetClipboardText();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\n-------------------------\r\n\r\n"))) << text.toStdString();
    ASSERT_FALSE(GetClipboardData(CF_VexaMessage).isEmpty());
    Show(f, WorkProjects);
    const QList<qint64> before = MessagesIn(WorkProjects);
    f.PasteUpdate();
    EXPECT_TRUE(f.PasteAction->isEnabled());
    QSignalSpy resets(f.FListModel, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(f.FListModel, &QAbstractItemModel::rowsInserted);
    f.PasteAction->trigger();
    // The pasted messages have to come into the list as new rows, one signal for each, and not by
    // building the list again. The spies are made after the folder was shown, since that does
    // reset the list.
    EXPECT_EQ(resets.count(), 0) << "the copies come in as rows";
    EXPECT_EQ(inserted.count(), 2);
    const QList<qint64> after = MessagesIn(WorkProjects);
    ASSERT_EQ(after.size(), before.size() + 2);
    QList<qint64> made;
    // What is in the folder now and was not before are the copies. None of them may have the id of
    // an original, and the Inbox has to be unchanged.
    for (qint64 id : after)
        if (!before.contains(id)) made << id;
    for (qint64 id : made) EXPECT_FALSE(ids.contains(id)) << "copies get new identifiers";
    EXPECT_EQ(MessagesIn(Work.Inbox()), ids) << "the originals stay";
    QStringList selected = GetSelectedIDs(f.MessagesVT, false, false).split(u',', Qt::SkipEmptyParts);
    selected.sort();
    QStringList expected{QString::number(made[0]), QString::number(made[1])};
    expected.sort();
    EXPECT_EQ(selected, expected);
    // Each comparison adds 1 when the category is the one given above. Just one of the originals
    // had it, so the sum has to be 1 and not 2.
    int categorised = 0;
    for (qint64 id : made)
        categorised += DB->ReadFieldAsInteger(QStringLiteral("select Category from MessageView where idMessage=:P0"),
                                              id) == business;
    EXPECT_EQ(categorised, 1);
}

// The data on the clipboard can come from anywhere, so the reader has to refuse what it cannot
// read in full. The lengths are given explicitly because the data contains zero bytes, at which a
// plain text would end.
TEST_F(MailClipboardTest, aMalformedStreamStoresNothing) {
    TMailForm& f = Open();
    Show(f, WorkProjects);
    const qsizetype before = MessagesIn(WorkProjects).size();
    for (const QByteArray& bad : {QByteArray("\xff\xff\x00\x00junk", 8), QByteArray("\x05\x00\x00\x00", 4),
                                  QByteArray("\x01", 1)}) {
        PutClipboardData(bad, CF_VexaMessage, true);
        f.PasteExecute();
        EXPECT_EQ(MessagesIn(WorkProjects).size(), before);
    }
}

TEST_F(MailClipboardTest, cutWithShiftLeavesTheMessageWithoutBodyInPlace) {
    const qint64 unloaded = AddUnloaded(Work.Inbox());
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // The message without a body is read too, and ids are not made in order.
    const qint64 loaded = FirstStored(Work.Inbox(), false, {unloaded});
    ASSERT_TRUE(loaded && unloaded);
    // A message with a body and one without are cut together. Cutting deletes what was put on the
    // clipboard, and the message without a body was not, so it has to stay.
    Select(f, {loaded, unloaded});
    f.MessagesVT->setFocus();
    TMailForm::FLastDeleteTick = -1000000;
    // The command asks whether Shift is down to choose between deleting for good and moving. So
    // the key is pressed on the window, held during the call and released afterwards.
    QTest::keyPress(f.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    f.CutMIClick();
    QTest::keyRelease(f.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    QApplication::processEvents();
    WaitFor([&] { return FolderOf(loaded) == Gone; });
    EXPECT_EQ(FolderOf(loaded), Gone);
    EXPECT_EQ(FolderOf(unloaded), Work.Inbox()) << "never on the clipboard, so never deleted";
    // Only the unloaded one: nothing goes onto the clipboard, nothing is cut.
    ClearClipboard();
    TMailForm::FLastDeleteTick = -1000000;
    // With nothing that can be put on the clipboard there is nothing to delete either. The tick
    // was put back before, so the message does not stay just because of the guard.
    Select(f, {unloaded});
    f.CutMIClick();
    EXPECT_EQ(FolderOf(unloaded), Work.Inbox());
    // Without Shift a cut moves to Deleted Items.
    const qint64 other = FirstStored(Work.Inbox(), false, {unloaded});
    Select(f, {other});
    TMailForm::FLastDeleteTick = -1000000;
    // Makes sure that the release above has arrived. If Shift still counted as down, the message
    // would be deleted for good and the next check would fail for a reason hard to see.
    ASSERT_FALSE(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    f.CutMIClick();
    WaitFor([&] { return FolderOf(other) != Work.Inbox(); });
    EXPECT_EQ(FolderOf(other), Work.Roles.value(mftDeletedItems));
}

TEST_F(MailClipboardTest, templatesDisableCopyOfMessages) {
    TMailForm& f = Open();
    const qint64 templates = Work.Roles.value(mftTemplates);
    if (!templates) GTEST_SKIP() << "the fixture's account has no Templates folder";
    TFixtureMessageShape shape;
    shape.Folder = templates;
    shape.Date = DaysAgo(0);
    const qint64 t = AddMessage(shape).ID;
    Show(f, templates);
    Select(f, {t});
    f.MessagesVT->setFocus();
    // The state of the actions depends on the folder shown, the selection and the focus, so all
    // three are set before they are updated. The same steps in the Inbox then show that just the
    // folder makes the difference.
    f.CopyUpdate();
    EXPECT_FALSE(f.CopyAction->isEnabled());
    EXPECT_FALSE(f.CutAction->isEnabled());
    Show(f, Work.Inbox());
    Select(f, {FirstStored(Work.Inbox(), false)});
    f.MessagesVT->setFocus();
    f.CopyUpdate();
    EXPECT_TRUE(f.CopyAction->isEnabled());
}

TEST_F(MailClipboardTest, theMessageMenuFollowsTheSelectionAndTemplates) {
    // The folder for templates is made when the account has none, and is stored with the account
    // before the window opens, because the window reads its own copy from the database.
    qint64 templates = Work.Account->GetSpecialFolders(mftTemplates);
    if (!templates) {
        Work.Account->CreateTemplatesFolder();
        Work.Account->StoreFolders(false);
        Work.Account->Store(false);
        templates = Work.Account->GetSpecialFolders(mftTemplates);
    }
    ASSERT_NE(templates, 0);
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // The entries for moving, copying and converting need a message. They are submenus, so it is
    // the action that stands for the menu whose state is checked.
    f.MessagesVT->selectionModel()->clearSelection();
    emit f.MessageMenu->aboutToShow();
    EXPECT_FALSE(f.MoveToSMI->menuAction()->isEnabled());
    EXPECT_FALSE(f.CopyToSMI->menuAction()->isEnabled());
    EXPECT_FALSE(f.ConvertToSMI->menuAction()->isEnabled());
    Select(f, {FirstStored(Work.Inbox(), false)});
    emit f.MessageMenu->aboutToShow();
    EXPECT_TRUE(f.MoveToSMI->menuAction()->isEnabled());
    EXPECT_TRUE(f.CopyToSMI->menuAction()->isEnabled());
    EXPECT_TRUE(f.ConvertToSMI->menuAction()->isEnabled());
    TFixtureMessageShape shape;
    shape.Folder = templates;
    shape.Date = DaysAgo(0);
    const qint64 t = AddMessage(shape).ID;
    // A template can be selected like any message, but it must not be moved or copied away, so the
    // two entries are off again although there is a selection.
    Show(f, templates);
    Select(f, {t});
    emit f.MessageMenu->aboutToShow();
    EXPECT_FALSE(f.MoveToSMI->menuAction()->isEnabled());
    EXPECT_FALSE(f.CopyToSMI->menuAction()->isEnabled());
}

TEST_F(MailClipboardTest, theContextMenuSavesTemplatesShowsTheSourceAndOffersWhatTheProgramCanDo) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 id = FirstStored(Work.Inbox(), false);
    Select(f, {id});
    ASSERT_EQ(f.GetFocusedMessageID(), id);
    // One menu serves several places in the window. The property names the one it was opened from,
    // and the entries are made visible or hidden by it when the menu is about to show.
    f.MessagesPM->setProperty("PopupComponent", QStringLiteral("MessagesVT"));
    emit f.MessagesPM->aboutToShow();
    // Organise holds the conversions and the clipboard commands.
    const QList<QAction*> organise = f.OrganizeSMI->actions();
    for (QAction* a : {f.ConvertToSMI->menuAction(), f.CutAction, f.CopyAction, f.CopyLinkAction, f.PasteAction})
        EXPECT_TRUE(organise.contains(a)) << a->objectName().toStdString();
    EXPECT_TRUE(f.SaveAsSMI->menuAction()->isEnabled());
    EXPECT_TRUE(f.SaveAsTemplateMI->isEnabled());
    // One message saves through the window's own save dialog.
    EXPECT_TRUE(f.SaveAsFileMI->isEnabled());
    EXPECT_FALSE(f.MsgSourceOMI->isVisible()) << "the source entry is the header menu's";
    f.MessagesPM->setProperty("PopupComponent", QStringLiteral("Header1TB"));
    emit f.MessagesPM->aboutToShow();
    EXPECT_TRUE(f.MsgSourceOMI->isVisible());
    EXPECT_TRUE(f.MsgSourceOMI->isEnabled());

    // The source: the whole raw message, modal to the window.
    QString shown;
    QWidget* owner = nullptr;
    // The hook takes the place of the window for the source and records its owner and the text. It
    // refers to local variables, so it is taken out directly after the trigger.
    MessageWindowHooks().ShowMessageSource = [&](QWidget* Owner, const QString& Text) {
        owner = Owner;
        shown = Text;
        return true;
    };
    f.MsgSourceOMI->trigger();
    MessageWindowHooks().ShowMessageSource = {};
    EXPECT_EQ(owner, &f);
    TMessageList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    const QString subject = stored.Get(0)->GetSubject();
    EXPECT_TRUE(shown.contains(QStringLiteral("Subject:"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(subject));

    // Printing: the selected message as a job on the default printer (here
    // none is there, so nothing is printed).
    int jobs = 0;
    // The way to the printer is a replaceable function, which gets the printer to set up and
    // answers whether there is one. This one counts the calls and answers no, so the job ends
    // before anything is printed. The old function is put back after the trigger.
    const auto oldPrinter = MessagePrinting::DefaultPrinter();
    MessagePrinting::DefaultPrinter() = [&](QPrinter&) {
        ++jobs;
        return false;
    };
    f.MessagesVT->setFocus();
    emit f.MessagesPM->aboutToShow();
    EXPECT_TRUE(f.PrintAction->isEnabled()) << "by the copy rule";
    f.PrintAction->trigger();
    MessagePrinting::DefaultPrinter() = oldPrinter;
    EXPECT_EQ(jobs, 1);

    // A template copy: its own Message-ID, a draft, unread, in the Templates
    // folder (made on the first one); the source stays where it was.
    const QList<qint64> before = MessagesIn(Work.Inbox());
    // The copy is a message of its own and not a move: the Inbox is compared with the list taken
    // before. The folder is asked of the window's account after the command, because it may have
    // been made by it.
    f.SaveAsTemplateMI->trigger();
    TMailAccount* account = f.GetSelectedAccount(false);
    ASSERT_NE(account, nullptr);
    const qint64 made = account->GetSpecialFolders(mftTemplates);
    ASSERT_NE(made, 0) << "the account has a Templates folder now";
    const QList<qint64> copies = MessagesIn(made);
    ASSERT_EQ(copies.size(), 1);
    TMessageList copy(*DB);
    copy.Load(QString::number(copies.first()));
    ASSERT_EQ(copy.Count(), 1);
    TMessage& t = *copy.Get(0);
    // The copy is a draft and unread whatever the original was. Its Message-ID is made from its
    // own new id, so for the id 77 it begins with "<77@", and it differs from the one of the
    // source.
    EXPECT_EQ(t.MessageStatus(), msDraft);
    EXPECT_TRUE(t.Unread());
    EXPECT_EQ(t.GetSubject(), subject);
    const QString messageID = t.HeaderValue(QStringLiteral("Message-ID")).trimmed();
    EXPECT_TRUE(messageID.startsWith(u'<' + QString::number(t.idItem()) + u'@')) << messageID.toStdString();
    EXPECT_TRUE(messageID.endsWith(u'>'));
    EXPECT_NE(messageID, stored.Get(0)->HeaderValue(QStringLiteral("Message-ID")).trimmed());
    EXPECT_EQ(MessagesIn(Work.Inbox()), before);
}

// ---- Quick reply and canned responses ----

TEST(MailQuickReplyText, whiteFontsBecomeBlackInAnyCase) {
    // White text from a dark surface would not be readable in a mail, so exactly this colour is
    // replaced by black. The tag is recognised in any case and written in capitals, closing tags
    // stay as they are, and a colour that differs by one step is left alone.
    EXPECT_EQ(TMailForm::QuickReplyText(QStringLiteral("<FONT color=\"#FFFFFF\">a</FONT><font COLOR=\"#ffffff\">b")),
              QStringLiteral("<FONT color=\"#000000\">a</FONT><FONT color=\"#000000\">b"));
    EXPECT_EQ(TMailForm::QuickReplyText(QStringLiteral("<FONT color=\"#fffffe\">")),
              QStringLiteral("<FONT color=\"#fffffe\">"));
}

TEST_F(MailCommandTest, cannedShortcutsAreAddedUpdatedAndFreedWithTheirResponses) {
    TMailForm& f = Open();
    // Two responses are stored, one with a key and one without. Both get an action, since the
    // response can also be chosen without a key.
    TTemplateList list(*Program);
    TTemplate* a = list.AddNew();
    a->SetTemplateType(ttCannedResponse);
    a->SetName(QStringLiteral("Thanks"));
    a->SetCannedResponseShortcut(scCtrl | 'T');
    TTemplate* b = list.AddNew();
    b->SetTemplateType(ttCannedResponse);
    b->SetName(QStringLiteral("Later"));
    list.Store(false);
    const qint32 ida = a->idTemplate(), idb = b->idTemplate();
    // The actions are hung on a widget given by the caller, here an empty one, so they can be
    // found and counted without those of the window. The name of an action ends with the id of its
    // response.
    QWidget owner;
    f.UpdateCannedShortcuts(&owner);
    const auto action = [&](qint32 id) {
        return owner.findChild<QAction*>(QStringLiteral("CRAction") + QString::number(id));
    };
    ASSERT_TRUE(action(ida));
    ASSERT_TRUE(action(idb));
    EXPECT_EQ(action(ida)->text(), QStringLiteral("Thanks"));
    EXPECT_EQ(action(ida)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QList<qint32> ran;
    TMailForm::ReplyWithCannedResponseHook = [&](qint32 id) { ran << id; };
    action(ida)->trigger();
    EXPECT_EQ(ran, QList<qint32>{ida});
    // A response deleted after its action was made does nothing.
    QAction* stale = action(idb);
    // The action is kept from before and triggered after its response was deleted. The command has
    // to notice that by itself, because the actions are not brought up to date until the next
    // call.
    list.DeleteTemplate(idb, false);
    stale->trigger();
    EXPECT_EQ(ran, QList<qint32>{ida});
    // Rebuilt: the stale one freed, the other updated and kept (not doubled).
    TTemplateList again(*Program);
    again.Load(ttCannedResponse);
    TTemplate* t = again.FindTemplate(ida);
    ASSERT_TRUE(t);
    t->SetCannedResponseShortcut(scCtrl | scShift | 'T');
    again.Store(false);
    // The pointer becomes null when its object is destroyed. That the action found after the
    // update is the same object shows that it was updated and not made again, which keeps what
    // others have connected to it.
    QPointer<QAction> kept = action(ida);
    f.UpdateCannedShortcuts(&owner);
    EXPECT_FALSE(action(idb));
    EXPECT_EQ(action(ida), kept.data());
    EXPECT_EQ(action(ida)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    int count = 0;
    // Counting by the beginning of the name finds a doubled action as well as one left over from
    // the deleted response.
    for (QAction* x : owner.actions()) count += x->objectName().startsWith(QLatin1String("CRAction"));
    EXPECT_EQ(count, 1);
    TMailForm::ReplyWithCannedResponseHook = {};
}

// ---- Dragging messages out ----

TEST_F(MailCommandTest, aDragOutCarriesTheIdsAndEmlFilesNamedAfterTheSubjectsGoneWhenItEnds) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The directory for temporary files is a global path, so it leads to a folder of the test
    // during the drag and back afterwards.
    const QString savedTemp = TempDir;
    TempDir = temp.path();
    QList<qint64> ids;
    // Two equal subjects must give two files, and the third subject would lead out of the folder
    // if it were used as a path. Names are therefore made from subjects with both cases in mind.
    for (const char* subject : {"Report", "Report", "../../etc/passwd"}) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = WorkProjects;
        shape.Date = DaysAgo(0);
        shape.Subject = QString::fromLatin1(subject);
        ids << AddMessage(shape).ID;
    }
    TMailForm& f = Open();
    Show(f, WorkProjects);
    Select(f, ids);
    QStringList files, idsSeen;
    bool dragging = false;
    // The hook takes the place of the drag itself and looks at the data while the drag is still
    // going on. It notes the files, since they are expected to be gone later.
    TMailForm::MessageDragHook = [&](QMimeData* Data) {
        IMailWindowShell* window = ShellInterface<IMailWindowShell>();
        dragging = window && window->MailMessagesDragging(&f);
        idsSeen = QString::fromUtf8(Data->data(QString::fromLatin1(MailMessageIdsMimeType))).split(u',');
        for (const QUrl& u : Data->urls()) files << u.toLocalFile();
        // Asked again: the same files, written once.
        EXPECT_EQ(Data->urls().size(), files.size());
        for (const QString& file : files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    };
    // The module registers the interface through which the rest of the program asks about the
    // window. The hook above uses it, so it has to be installed before the drag starts.
    InstallMailModule();
    f.StartMessageDrag();
    TMailForm::MessageDragHook = {};
    TempDir = savedTemp;
    EXPECT_TRUE(dragging) << "the side panes see the drag";
    EXPECT_FALSE(f.FMessagesDragging);
    idsSeen.sort();
    QStringList expectedIDs;
    for (qint64 id : ids) expectedIDs << QString::number(id);
    expectedIDs.sort();
    EXPECT_EQ(idsSeen, expectedIDs);
    ASSERT_EQ(files.size(), 3);
    QStringList names;
    for (const QString& file : files) {
        // The directory of each file is compared with the temporary one in absolute form, so a
        // part such as ".." in a name would show. The second file of the same subject has a number
        // behind its name.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(temp.path()).absolutePath()) << "never outside the folder";
        names << QFileInfo(file).fileName();
        EXPECT_FALSE(QFile::exists(file)) << "gone after the drag";
    }
    names.sort();
    EXPECT_TRUE(names.contains(QStringLiteral("Report.eml"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Report-1.eml"))) << names.join(u' ').toStdString();
}

TEST_F(MailCommandTest, theSenderComboChoosesTheIdentityTheMessageWasSentTo) {
    // Both accounts get an address of their own that is easy to tell apart, stored so that the
    // window finds it when it fills the list of senders.
    Work.Account->GetDefIdentity()->SetEmail(QStringLiteral("me@work.example"));
    Work.Account->GetDefIdentity()->Store(false);
    Home.Account->GetDefIdentity()->SetEmail(QStringLiteral("me@home.example"));
    Home.Account->GetDefIdentity()->Store(false);
    vexatest::TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Date = DaysAgo(0);
    // The message lies in the Inbox of one account but is addressed to the other, with capitals in
    // the address. So the folder and the receiver lead to different senders.
    shape.Raw = QByteArray("From: a@example.org\r\nTo: Me <ME@home.example>\r\nSubject: To home\r\n"
                           "Message-ID: <home1@example.org>\r\n\r\nHello\r\n");
    const qint64 id = AddMessage(shape).ID;
    TMailForm& f = Open();
    Show(f, 2);
    // The messages are loaded into the view by hand, so that the list for all inboxes has those of
    // both accounts. In this view no account is given, and the address decides.
    f.FView->Messages().Load(IDs(MessagesIn(Work.Inbox()) + MessagesIn(Home.Inbox())));
    f.RebuildMessageList(false);
    Select(f, {id});
    ASSERT_EQ(f.GetFocusedMessageID(), id);
    f.FillQuickReplySenders();
    EXPECT_EQ(f.QRSenderCB->currentData().toString(), QStringLiteral("me@home.example"));
    EXPECT_GE(f.QRSenderCB->count(), 2);
    EXPECT_TRUE(f.QRSenderCB->isEnabled());
    // A folder of the Work account looks only among its identities.
    Show(f, Work.Inbox());
    Select(f, {id});
    f.FillQuickReplySenders();
    EXPECT_EQ(f.QRSenderCB->currentData().toString(), QStringLiteral("me@work.example"));
}

} // namespace

// ---- Folder properties, colours, icons, sorting; canned replies; focus ----

#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/Colors.h"
#include "mail/transfer/MailNotify.h"
#include "modules/frames/PropertiesDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QProgressBar>
#include <QGroupBox>
#include <atomic>

namespace {

// Records what the status window was asked to show.
class TStatusRecorder {
public:
    // Puts its own functions in the place of the status window, so nothing appears on the screen,
    // and counts how it is used. The functions refer to this object, which therefore has to live
    // until the window before it is put back.
    TStatusRecorder() {
        TStatusWindow w;
        w.Open = [this](const TStatusPtr&, bool) { ++Opened; };
        w.StepChanged = [this](const TStatusPtr& S) {
            ++Steps;
            // The status is cancelled from inside a report, as if the user had clicked at that
            // moment. A step number of 0 means never, and the position has a switch of its own, as
            // both kinds of reports occur.
            if (CancelAtStep && Steps >= CancelAtStep) S->Cancel = true;
        };
        w.PosChanged = [this](const TStatusPtr& S) {
            ++Positions;
            if (CancelAtPosition) S->Cancel = true;
        };
        w.TextChanged = [](const TStatusPtr&) {};
        w.StepsChanged = [](const TStatusPtr&) {};
        w.Close = [this] { ++Closed; };
        w.Visible = [this] { return Opened > Closed; };
        FPrevious = SetStatusWindow(std::move(w));
    }
    // The previous functions are put back whatever way a test ends, since the object is a local
    // variable there.
    ~TStatusRecorder() { SetStatusWindow(FPrevious); }
    int Opened = 0, Closed = 0, Steps = 0, Positions = 0;
    int CancelAtStep = 0;
    bool CancelAtPosition = false;

private:
    TStatusWindow FPrevious;
};

TEST_F(MailFolderCommandTest, sortSubfoldersOrdersTheChildrenByNameAndIsOfferedByTheirCount) {
    // The folders are added in an order that is not alphabetical, and the first check makes sure
    // that the tree shows them so. Otherwise the sorting could have done nothing and the test
    // would not see it.
    const qint64 zeta = AddFolder(*Work.Account, QStringLiteral("Zeta"), WorkProjects);
    const qint64 beta = AddFolder(*Work.Account, QStringLiteral("Beta"), WorkProjects);
    TMailForm& f = Open();
    Show(f, WorkProjects);
    auto childNames = [&] {
        QStringList names;
        // The names are read from the rows below the node, which is looked up at each call,
        // because sorting builds this part of the tree again.
        const QModelIndex node = f.FocusedFolderNode();
        for (int r = 0; r < node.model()->rowCount(node); ++r)
            if (TMailFolder* c = MailFolderNodeInfo(node.model()->index(r, 0, node)).Folder) names << c->GetName();
        return names;
    };
    ASSERT_EQ(childNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("Beta")}));
    f.FoldersPMPopup();
    EXPECT_TRUE(f.SortSubfoldersMI->isVisible());
    f.SortSubfoldersMI->trigger();
    EXPECT_EQ(f.GetSelectedFolderID(), WorkProjects);
    EXPECT_EQ(childNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    // The order is stored: a fresh load of the account sees it.
    TMailAccountList fresh(*DB);
    fresh.Load(Work.ID, true);
    fresh.FindAccount(Work.ID)->LoadFolders();
    TMailFolderList& folders = fresh.FindAccount(Work.ID)->Folders();
    // The position of a folder is stored with it, and -1 stands for one that was not found. Only
    // the order of the numbers is compared, not the numbers.
    auto indexOf = [&](qint64 ID) {
        for (qsizetype i = 0; i < folders.Count(); ++i)
            if (folders.Get(i)->idItem() == ID) return folders.Get(i)->Index();
        return -1;
    };
    EXPECT_LT(indexOf(WorkAlpha), indexOf(beta));
    EXPECT_LT(indexOf(beta), indexOf(zeta));

    // A folder with one child or none is not offered; an account node only
    // with more than six.
    Show(f, WorkAlpha);
    f.FoldersPMPopup();
    EXPECT_FALSE(f.SortSubfoldersMI->isVisible());
    Show(f, Work.ID);
    f.FoldersPMPopup();
    const QModelIndex account = f.FocusedFolderNode();
    // An account node has the entry just with more than six rows below it. The number of rows
    // depends on the fixture, so the expected state is worked out from it.
    EXPECT_EQ(f.SortSubfoldersMI->isVisible(), account.model()->rowCount(account) > 6);
}

TEST_F(MailFolderCommandTest, accountSettingsOnlyOnARealAccountNodeAndARebuildAfterAChange) {
    TMailForm& f = Open();
    std::vector<qint64> edited;
    auto previous = MessageWindowHooks().ShowEditDialog;
    // The hook stands for the account dialog, notes which account it was given and answers that
    // something was changed. That makes the window build its tree again, and the account has to be
    // selected afterwards too.
    MessageWindowHooks().ShowEditDialog = [&](TMailAccount& A) {
        edited.push_back(A.GetidAccount());
        return true;
    };
    const struct {
        const char* Name;
        qint64 Node;
        bool Visible;
    } cases[] = {
        {"IMAP account node", Work.ID, true},
        {"POP3 account node", Pop.ID, true},
        {"a folder", Work.Inbox(), false},
        {"all inboxes", 2, false},
    };
    for (const auto& c : cases) {
        Show(f, c.Node);
        f.FoldersPMPopup();
        EXPECT_EQ(f.AccSettingsMI->isVisible(), c.Visible) << c.Name;
        EXPECT_FALSE(f.AccSettingsMI->text().isEmpty()) << c.Name;
    }
    Show(f, Home.ID);
    f.AccSettingsMI->trigger();
    ASSERT_EQ(edited, std::vector<qint64>{Home.ID});
    EXPECT_EQ(f.GetSelectedAccount(true)->GetidAccount(), Home.ID) << "the rebuilt tree keeps the account selected";
    Show(f, 2);
    // The entry is triggered although the menu does not show it there, so the command itself has
    // to check the node. The number of calls stays at one.
    f.AccSettingsMI->trigger();
    EXPECT_EQ(edited.size(), 1u) << "all inboxes have no settings of their own";
    MessageWindowHooks().ShowEditDialog = previous;
}

// Counts the unread-counts messages posted to the main window.
class TUnreadCountsReceiver : public QObject {
public:
    // Registers itself as the main window while it lives, so that messages the mail code posts to
    // it arrive here. The destructor takes it out again, before the object that would get them is
    // gone.
    TUnreadCountsReceiver() { SetMailMainWindow(this); }
    ~TUnreadCountsReceiver() override { SetMailMainWindow(nullptr); }
    int Count = 0;

protected:
    bool event(QEvent* Event) override {
        // Only counts and passes on: the event goes to the base class in any case, so the object
        // behaves like any other receiver.
        if (Event->type() == QEvent::Type(MailUnreadCountsEventType)) ++Count;
        return QObject::event(Event);
    }
};

TEST_F(MailFolderCommandTest, propertiesOfAPOP3FolderOpenAtOnceWithTheQuotaUnknown) {
    TStatusRecorder status;
    TUnreadCountsReceiver main;
    TMailForm& f = Open();
    Show(f, Pop.Inbox());
    f.FoldersPMPopup();
    EXPECT_TRUE(f.FolderPropMI->isVisible());
    EXPECT_FALSE(f.FolderColorMI->menuAction()->isVisible()) << "colours have no entry in the folder menu";
    EXPECT_FALSE(f.FolderIconMI->menuAction()->isVisible());
    // The variable starts as true, so the check fails if the dialog did not come and not just if
    // it shows the group. A POP3 server has no quota to ask for, so the dialog opens within the
    // trigger and no status appears.
    bool quotaShown = true;
    auto handled = vexauitest::Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        quotaShown = d->QuotaGB->isVisible();
        d->OKBtn->click();
    });
    f.FolderPropMI->trigger();
    EXPECT_TRUE(*handled);
    EXPECT_FALSE(quotaShown);
    EXPECT_EQ(status.Opened, 0) << "no server to wait for";
    // The message to the main window is posted and comes with a later round of events, therefore
    // the wait. It must come once, not once for each step of the command.
    WaitFor([&] { return main.Count > 0; });
    EXPECT_EQ(main.Count, 1) << "the main window recounts its mail";
    ASSERT_NE(f.GetSelectedFolder(), nullptr);
    EXPECT_EQ(f.GetSelectedFolder()->QuotaUsage, -1);
    EXPECT_EQ(f.GetSelectedFolder()->QuotaLimit, -1);
    // The all-inboxes node has no properties.
    Show(f, 2);
    f.FoldersPMPopup();
    EXPECT_FALSE(f.FolderPropMI->isVisible());
}

TEST_F(MailFolderCommandTest, aQuotaRequestTheServerNeverAnswersEndsWithTheQuotaUnknown) {
    TStatusRecorder status;
    const int savedWait = TMailForm::QuotaWaitMs;
    // The longest wait for an answer is shortened to 200 ms, because the idle queue will never
    // give one. It is a static of the form, so the old value is put back at the end.
    TMailForm::QuotaWaitMs = 200;
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // The dialog opens only if the window still has the keyboard focus when the wait is over. So
    // the window is made active first, and the test makes sure that it really is.
    f.activateWindow();
    f.FoldersVT->setFocus();
    WaitFor([&] { return f.HoldsKeyboardFocus(); });
    ASSERT_TRUE(f.HoldsKeyboardFocus());
    qint64 usage = 0;
    auto handled = vexauitest::Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        // The usage is read while the dialog is open, as that is when its values are shown. It has
        // to be -1 for unknown, and the 0 the variable starts with would not be accepted.
        usage = f.GetSelectedFolder()->QuotaUsage;
        d->OKBtn->click();
    });
    Requests(Work.ID);
    f.FolderPropMI->trigger();
    bool asked = false;
    for (const TRequest& r : Requests(Work.ID)) asked |= r.Action == acGetQuota && r.Folder == Work.Inbox();
    EXPECT_TRUE(asked) << "the quota of the selected folder is asked for";
    EXPECT_EQ(status.Opened, 1);
    WaitFor([&] { return *handled; });
    EXPECT_TRUE(*handled) << "the dialog opens once the wait is over";
    EXPECT_EQ(usage, -1);
    EXPECT_EQ(status.Closed, 1);
    // After the wait no folder may be noted as waiting for its quota, so that an answer coming
    // later finds nothing to do.
    EXPECT_EQ(f.FQuotaFolderID, -1);
    TMailForm::QuotaWaitMs = savedWait;
}

TEST_F(MailFolderCommandTest, coloursAndIconsOfFoldersAndAccountsAreStoredAndRemoved) {
    TMailForm& f = Open();
    // Blue for the folder, the picture of its icon, blue for the account,
    // then a cancelled colour dialog.
    QTemporaryDir pictures;
    // The icon comes from a picture file made here, so the test does not need one of its own. The
    // dialogs for colours and files are answered in the order of the list below, whichever command
    // opens them.
    const QString picture = pictures.filePath(QStringLiteral("icon.png"));
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::green);
    ASSERT_TRUE(square.save(picture, "PNG"));
    TDialogAnswerer dialogs;
    dialogs.AnswerColor(0x0000FF);
    dialogs.AnswerFile(picture);
    dialogs.AnswerColor(0x0000FF);
    dialogs.AnswerCancel();
    // The picker takes a picture of the user's as a new icon and answers with it.
    int offered = -2, chosen = -2;
    // Adding a picture in the picker opens the file dialog, whose answer is already waiting. The
    // icon chosen before and after is noted, so it can be seen both where the picker started and
    // what it gave back.
    auto pickNew = [&] {
        return vexauitest::Once<TSelIconDialog>([&](TSelIconDialog* D) {
            offered = D->FidNoteIcon;
            D->AddBtnClick();
            chosen = D->FidNoteIcon;
            D->OKBtn->click();
        });
    };
    // Reads colour and icon through a freshly loaded account, so the stored values count and not
    // those of the tree. A folder that is not found gives a pair of zeros, which none of the
    // checks expects.
    auto storedFolder = [&](qint64 ID) {
        TMailAccountList fresh(*DB);
        fresh.Load(Work.ID, true);
        fresh.FindAccount(Work.ID)->LoadFolders();
        TMailFolder* folder = fresh.FindAccount(Work.ID)->Folders().FindFolder(ID);
        return folder ? std::pair<qint32, qint32>{folder->GetTextColor(), folder->GetIconIndex()}
                      : std::pair<qint32, qint32>{0, 0};
    };
    auto storedAccount = [&](qint64 ID) {
        TMailAccountList fresh(*DB);
        fresh.Load(ID, true);
        TMailAccount* a = fresh.FindAccount(ID);
        return std::pair<qint32, qint32>{a->GetTextColor(), a->GetIconIndex()};
    };
    Show(f, WorkProjects);
    // The commands for removing are off while there is nothing to remove. They are updated by hand
    // here and again after colour and icon have been set.
    f.RemoveColorUpdate();
    f.RemoveIconUpdate();
    EXPECT_FALSE(f.RemoveColor->isEnabled());
    EXPECT_FALSE(f.RemoveIcon->isEnabled());
    f.PickColor->trigger();
    auto picked = pickNew();
    f.PickIcon->trigger();
    ASSERT_TRUE(*picked);
    EXPECT_EQ(offered, -1) << "the picker starts at the folder's icon";
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(storedFolder(WorkProjects), (std::pair<qint32, qint32>{0x0000FF, chosen}));
    f.RemoveColorUpdate();
    f.RemoveIconUpdate();
    EXPECT_TRUE(f.RemoveColor->isEnabled());
    EXPECT_TRUE(f.RemoveIcon->isEnabled());
    f.RemoveColor->trigger();
    f.RemoveIcon->trigger();
    // Removing stores the values for none: the colour clNone and the icon -1, the same number the
    // picker started with above.
    EXPECT_EQ(storedFolder(WorkProjects), (std::pair<qint32, qint32>{qint32(clNone), -1}));

    // An account node colours the account; a cancelled dialog changes nothing.
    Show(f, Home.ID);
    // The first answer for the account is a colour and the second a cancelled dialog. The stored
    // colour is the same after both, so cancelling does not count as choosing none.
    f.PickColor->trigger();
    EXPECT_EQ(storedAccount(Home.ID).first, 0x0000FF);
    f.PickColor->trigger();
    EXPECT_EQ(storedAccount(Home.ID).first, 0x0000FF);
    // All inboxes take neither.
    Show(f, 2);
    f.RemoveColorUpdate();
    EXPECT_FALSE(f.RemoveColor->isEnabled());
    // Not opened: the guard ends with the next events.
    auto none = vexauitest::Once<TSelIconDialog>([](TSelIconDialog* D) { D->CancelBtn->click(); }, 0);
    f.PickIcon->trigger();
    EXPECT_FALSE(*none);
    // Four dialogs in all were opened: colour, file, colour, colour. All inboxes opened none of
    // them, which the number confirms.
    ASSERT_EQ(dialogs.Calls.size(), 4);
    EXPECT_EQ(dialogs.Calls[1].Kind, TDialogKind::OpenFile);
    for (int i : {0, 2, 3}) EXPECT_EQ(dialogs.Calls[i].Kind, TDialogKind::ChooseColor);
}

// ---- Canned responses as replies ----

TEST_F(MailReplyTest, aCannedResponseRepliesToAllOrGoesIntoTheQuickReplyAndAGoneOneDoesNothing) {
    // The response is written as HTML with a bold word, so the two formats can be told apart by
    // whether the tag is still there.
    TTemplateList list(*Program);
    TTemplate* t = list.AddNew();
    t->SetTemplateType(ttCannedResponse);
    t->SetName(QStringLiteral("Thanks"));
    t->SetText({QStringLiteral("<p>Thank you, <b>Ann</b></p>")});
    list.Store(false);
    const qint32 id = t->idTemplate();
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), true);
    Select(f, {m});
    f.QuickReplyPnl->hide();
    // An old draft of a quick reply is put in for the message. Answering by a canned response must
    // remove it just like an ordinary reply, although the panel is hidden.
    QuickReplyDraftTexts().append(QString::number(m) + QStringLiteral("=an old draft"));
    const struct {
        const char* Name;
        bool ReplyFormat, DefTextFormat;
        bool Plain;
    } cases[] = {
        {"the default format is plain text", false, true, true},
        {"the default format is HTML", false, false, false},
    };
    for (const auto& c : cases) {
        Settings::Mail::ReplyFormat = c.ReplyFormat;
        Settings::Mail::DefTextFormat = c.DefTextFormat;
        Opened.clear();
        // Through the canned-response menu's handler.
        ASSERT_TRUE(bool(TMailForm::ReplyWithCannedResponseHook));
        // The call goes through the hook that the window has installed, so the connection between
        // the menu and the form is tested as well. The check before it makes sure that there is
        // one.
        TMailForm::ReplyWithCannedResponseHook(id);
        ASSERT_EQ(Opened.size(), 1u) << c.Name;
        EXPECT_EQ(Opened[0].Message, m) << c.Name;
        EXPECT_EQ(Opened[0].Type, rtReplyToAll) << c.Name;
        EXPECT_EQ(Opened[0].Account, Work.ID) << c.Name;
        EXPECT_TRUE(Opened[0].Params.startsWith(QStringLiteral("$$$qr$$$=Ident=-1,"))) << c.Name;
        EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("Thank you"))) << c.Name;
        // The answer goes to all receivers with the text as a parameter. In plain text the tags
        // are gone, in HTML they are kept, and the default for new messages decides, as replying
        // in the format of the original is switched off.
        EXPECT_EQ(Opened[0].Params.contains(QStringLiteral("<b>")), !c.Plain) << Opened[0].Params.toStdString();
    }
    EXPECT_EQ(UnreadOfMessage(m), 0) << "the answered message is read";
    EXPECT_FALSE(QuickReplyDraftTexts().contains(QString::number(m) + QStringLiteral("=an old draft")));

    // A response deleted meanwhile: nothing.
    Opened.clear();
    f.ReplyWithCannedResponse(id + 100000);
    EXPECT_TRUE(Opened.empty());

    // With the quick-reply pane shown the text goes into its editor.
    f.QuickReplyPnl->show();
    ASSERT_TRUE(f.QuickReplyPnl->isVisible());
    // With the panel open the same call fills the editor and opens no composer. The text is read
    // as plain text there, so the bold word comes without its tags.
    f.ReplyWithCannedResponse(id);
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(f.QREditEd->RichViewEdit()->toPlainText().contains(QStringLiteral("Thank you, Ann")));
    Settings::Mail::ReplyFormat.Reset();
    Settings::Mail::DefTextFormat.Reset();
}

// ---- Leaving a message in the list ----

TEST_F(MailReplyTest, leavingAMessageKeepsItsQuickReplyDraftAndEndsSubjectEditing) {
    Settings::Mail::ShowPreview = true;
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 first = FirstStored(Work.Inbox(), false);
    const qint64 second = FirstStored(Work.Inbox(), false, {first});
    Select(f, {first});
    // The preview follows the selection later. The test waits for it, since the draft and the
    // subject are kept for the message that the preview shows.
    WaitFor([&] { return LastShownMessageID == first; });
    ASSERT_EQ(LastShownMessageID, first);
    f.QuickReplyPnl->show();
    ASSERT_TRUE(f.QuickReplyPnl->isVisible());
    QTextCursor(f.QREditEd->RichViewEdit()->document()).insertText(QStringLiteral("Half an answer"));
    // The subject field can normally not be edited. It is opened here as for a change of the
    // subject, and gets a text with spaces at its ends and several in a row.
    f.SubjectEd->setReadOnly(false);
    f.SubjectEd->setPlainText(QStringLiteral("  A better   subject "));
    // The focus moves on; the preview has not followed yet.
    Select(f, {second});
    // The draft is looked for by the id of the message that was left, because the focus is already
    // on the next one. Storing it under the new id would put the text under the wrong message.
    bool kept = false;
    for (const QString& line : QuickReplyDraftTexts())
        kept |= line.startsWith(QString::number(first) + u'=') && line.contains(QStringLiteral("Half an answer"));
    EXPECT_TRUE(kept);
    TMessage* left = f.FView->Messages().FindMessage(first);
    ASSERT_NE(left, nullptr);
    // The subject is stored on leaving, with the outer spaces removed and the inner ones reduced
    // to one each. The message that now has the focus must not have got it.
    EXPECT_EQ(left->GetSubject(), QStringLiteral("A better subject"));
    EXPECT_NE(f.FView->Messages().FindMessage(second)->GetSubject(), QStringLiteral("A better subject"));
    Settings::Mail::ShowPreview.Reset();
}

// ---- Outbox while sending, hints switched off ----

TEST_F(MailListInputTest, anOutboxMessageWhileTheAccountSendsTellsSoInsteadOfOpening) {
    // The sending job waits for this variable, so the test decides how long the account is
    // sending. It is atomic because the job runs in another thread.
    std::atomic<bool> release{false};
    SetMailJob(mtmSend, [&](TMailThread&, TMailAccount&) {
        while (!release.load()) QThread::msleep(5);
    });
    TPromptAnswerer boxes;
    std::vector<qint64> composed;
    SetOpenMessageEditorHook([&](qint64, qint64, qint64 idMessage, qint64, TReplyType, const QString&) {
        composed.push_back(idMessage);
        return true;
    });
    const qint64 outbox = Work.Roles.value(mftOutbox);
    ASSERT_NE(outbox, 0);
    vexatest::TFixtureMessageShape shape;
    shape.Folder = outbox;
    shape.Date = DaysAgo(0);
    shape.Subject = QStringLiteral("Waiting to go");
    // Sent from the account's own address, so the account has it to send.
    shape.From = QStringLiteral("Me <me@work.example>");
    // The account sends the messages that come from its own address, so the address is entered for
    // the account and used as the sender of the message.
    Work.Account->GetDefIdentity()->SetEmail(QStringLiteral("me@work.example"));
    Work.Account->GetDefIdentity()->Store(false);
    const qint64 id = AddMessage(shape).ID;
    TMailForm& f = Open();
    Show(f, outbox);
    Select(f, {id});
    // The status is set on the loaded message, so that opening it means the composer and not the
    // reader.
    f.FView->Messages().FindMessage(id)->SetMessageStatus(msDraft);
    // Sending is started as a real thread with the job from above, and the test waits until the
    // program reports it. Then opening must bring the message box, as a message could go out while
    // it is being edited.
    ASSERT_TRUE(StartMailThread(*Work.Account, mtmSend, false));
    WaitFor([&] { return IsSendingMail(Work.ID); });
    ASSERT_TRUE(IsSendingMail(Work.ID));
    f.OpenAction->trigger();
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text, GetLangStr(6682));
    EXPECT_TRUE(composed.empty());
    // The job ends by itself after the release. The same command on the same message now opens the
    // composer, and there is no second box.
    release = true;
    WaitFor([&] { return !IsSendingMail(Work.ID); });
    ASSERT_FALSE(IsSendingMail(Work.ID));
    f.OpenAction->trigger();
    EXPECT_EQ(composed, std::vector<qint64>{id}) << "once sent off, the composer opens";
    EXPECT_EQ(boxes.Calls().size(), 1);
    SetOpenMessageEditorHook({});
    SetMailJob(mtmSend, {});
}

TEST_F(MailListInputTest, noHintOverTheCardsHotSpotsWhileTooltipsAreOff) {
    // The hint would normally wait a moment. With the shortest delay it can be decided directly
    // after the mouse move whether one is coming; the delays are put back at the end.
    SetItemHintDelays(1, 0);
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    const qint64 m = FirstStored(Work.Inbox(), false);
    Select(f, {m});
    const QPoint at = HotSpot(f, m, &TMailForm::FStarredRect);
    // A hint counts from the moment it is waiting for its delay, not just when its window is
    // visible. So the check does not have to wait, and it also notices one that would come later.
    const auto hintShown = [] { return ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()); };
    HideItemHint();
    Settings::Options::DisableTooltips = true;
    f.MessagesVTMouseMove(at, f.MessagesVT->viewport()->mapToGlobal(at));
    EXPECT_FALSE(hintShown());
    Settings::Options::DisableTooltips = false;
    // The same move over the same spot has to ask for a hint now. Without this second half, the
    // first would also hold if no hint existed for the spot at all.
    f.MessagesVTMouseMove(at, f.MessagesVT->viewport()->mapToGlobal(at));
    EXPECT_TRUE(hintShown()) << "the same move with tooltips on asks for the hint";
    HideItemHint();
    Settings::Options::DisableTooltips.Reset();
    SetItemHintDelays(0, 0);
}

// ---- The search box's recent searches and keep-search pin ----

TEST_F(MailWindowCommandTest, aRecentSearchRunsAtOnceFromTheTopOfTheHistoryAndThePinKeepsTheSearch) {
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    Settings::Mail::MailFind = QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    // The menu of the search box is filled from the stored searches when it opens, and the order
    // of its entries is that of the list.
    f.FindFieldsPMPopup();
    const QList<QAction*> recent = f.RecentSMI->actions();
    ASSERT_EQ(recent.size(), 3);
    // The third search is taken, so it has to move to the top and push the two others down.
    // Because a chosen search is complete, the timer that waits for further typing must not run.
    recent[2]->trigger();
    EXPECT_EQ(f.FindCB->text(), QStringLiteral("third"));
    EXPECT_EQ(Settings::Mail::MailFind.Get(),
              (QStringList{QStringLiteral("third"), QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(f.FindTimer->isActive()) << "the search does not wait for more typing";

    // The pin at the box's right end switches keeping the search.
    const bool kept = Settings::Mail::KeepFind.Get();
    // The place of the pin is known after the box was painted, so it is painted here before the
    // rectangle is asked for.
    f.FindCB->repaint();
    const QRect pin = f.FindCB->AdditionalRect();
    ASSERT_FALSE(pin.isEmpty());
    QTest::mouseClick(f.FindCB, Qt::LeftButton, Qt::NoModifier, pin.center());
    // The setting may be on or off at the start, so the expected value is the opposite of it, and
    // a second click has to bring it back.
    EXPECT_EQ(Settings::Mail::KeepFind.Get(), !kept);
    QTest::mouseClick(f.FindCB, Qt::LeftButton, Qt::NoModifier, pin.center());
    EXPECT_EQ(Settings::Mail::KeepFind.Get(), kept);
    // The pin is drawn hot while the mouse is over it, and plain again once it left.
    const auto pinPicture = [&] { return f.FindCB->grab().toImage().copy(pin); };
    const QImage plain = pinPicture();
    QMouseEvent over(QEvent::MouseMove, QPointF(pin.center()), f.FindCB->mapToGlobal(QPointF(pin.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.FindCB, &over);
    EXPECT_NE(pinPicture(), plain) << "hot while the mouse is over the pin";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.FindCB, &leave);
    EXPECT_EQ(pinPicture(), plain) << "plain again once the mouse left";
    f.FindCB->setText(QString());
    Settings::Mail::MailFind = QStringList();
    Settings::Mail::KeepFind.Reset();
}

// ---- Moving: cancelling, recent targets across a restart ----

TEST_F(MailCommandTest, cancellingACopyKeepsTheCopiesMadeSoFar) {
    TStatusRecorder status;
    // The first step is reported and cancels the rest at once. One copy is finished by then, and a
    // finished copy is stored and uploaded like any other instead of being taken back.
    status.CancelAtStep = 1;
    TMailForm& f = Open();
    Show(f, Work.Inbox());
    // Read messages are taken so that opening or showing them changes nothing. Three are needed at
    // least: one that is copied and some that are not.
    const QList<qint64> ids = MessagesIn(Work.Inbox(), 0).mid(0, 3);
    ASSERT_EQ(ids.size(), 3);
    Select(f, ids);
    const int before = MessagesIn(WorkProjects).size();
    Requests(Work.ID);
    f.MoveOrCopyToFolder(WorkProjects, true);
    EXPECT_EQ(status.Opened, 1);
    EXPECT_GE(status.Closed, 1) << "the status goes with the command";
    // One more message than before is in the target. The number of uploads has to be the same, so
    // that database and server agree after the cancelling.
    EXPECT_EQ(MessagesIn(WorkProjects).size(), before + 1) << "the first copy stays, the rest is not made";
    int appends = 0;
    for (const TRequest& r : Requests(Work.ID)) appends += r.Action == acAppendMessage;
    EXPECT_EQ(appends, 1) << "only the stored copy is uploaded";
    for (qint64 id : ids) EXPECT_EQ(FolderOf(id), Work.Inbox()) << "a copy leaves the originals";
}

TEST_F(MailCommandTest, cancellingALongMoveKeepsTheMovedPartAndAsksTheServerForThatPartOnly) {
    // More messages than one status step.
    QList<qint64> ids;
    for (int i = 0; i < 300; ++i) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = WorkProjects;
        shape.Date = DaysAgo(i % 20);
        shape.Subject = QStringLiteral("Bulk %1").arg(i);
        ids << AddMessage(shape).ID;
    }
    TStatusRecorder status;
    status.CancelAtPosition = true;
    TMailForm& f = Open();
    Show(f, WorkProjects);
    // List, source and target are counted before the move, as all three have messages of their
    // own. What matters below is how each number changes.
    const int listed = f.GetMessageRowCount();
    const int inTarget = MessagesIn(WorkAlpha).size(), inSource = MessagesIn(WorkProjects).size();
    Select(f, ids);
    Requests(Work.ID);
    f.MoveOrCopyToFolder(WorkAlpha, false);
    EXPECT_EQ(status.Positions, 1) << "cancelled at the first report";
    // How many messages a step has is not fixed here: the number must be more than 0 and less than
    // 300, and all other checks are worked out from it.
    const int moved = MessagesIn(WorkAlpha).size() - inTarget;
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 300);
    EXPECT_EQ(MessagesIn(WorkProjects).size(), inSource - moved) << "the rest stays where it was";
    QStringList asked;
    // The ids of all move requests are put together, whether it is one or several. They have to be
    // as many as were moved here, and each of them has to lie in the target now.
    for (const TRequest& r : Requests(Work.ID))
        if (r.Action == acMoveMessages) asked += r.IDs.split(u',', Qt::SkipEmptyParts);
    EXPECT_EQ(asked.size(), moved) << "the server moves what was moved here, no more";
    for (const QString& id : asked) EXPECT_EQ(FolderOf(id.toLongLong()), WorkAlpha);
    EXPECT_EQ(f.GetMessageRowCount(), listed - moved) << "the list keeps the messages not moved";
}

TEST_F(MailCommandTest, theSixLatestMoveTargetsSurviveARestart) {
    TMailForm& f = Open();
    // Eight targets, each used once; the latest comes first.
    QList<qint64> targets;
    // Eight targets are two more than the history keeps, so the two oldest have to fall out. The
    // tree is loaded again afterwards, as the window does not know folders made past it.
    for (int i = 0; i < 8; ++i) targets << AddFolder(*Work.Account, QStringLiteral("Target %1").arg(i));
    f.LoadFolderTree(true, Work.Inbox());
    QApplication::processEvents();
    for (qint64 target : targets) {
        Show(f, Work.Inbox());
        Select(f, {FirstStored(Work.Inbox(), false)});
        f.MoveOrCopyToFolder(target, false);
    }
    QStringList expected;
    // The targets were used from 0 to 7, so the history goes from 7 down to 2, which makes six
    // entries.
    for (int i = 7; i >= 2; --i) expected << QString::number(targets[i]);
    EXPECT_EQ(Settings::Mail::MailMoveFoldersHistory.Get(), expected);

    // Written out and read back as at the next start.
    vexatest::TempFolder folder;
    // The settings file is a global name, so the test points it to a temporary folder and keeps
    // the old names, also that of an older file, to put them back after reading.
    const QString savedIni = IniFileName, savedOlder = OlderIniFileName;
    const bool savedAllowed = StartAllowed.load();
    IniFileName = folder.File(QStringLiteral("Vexa.ini"));
    OlderIniFileName.clear();
    LoadSettings(); // the program's settings file, empty at first
    ASSERT_TRUE(StartAllowed.load());
    // The history is filled with more than it should have: a folder id that is not among the
    // targets and each target twice. Using the six targets again, from 2 to 7, must bring it back
    // to the same six in the same order.
    Settings::Mail::MailMoveFoldersHistory = QStringList{QStringLiteral("1")} + expected + expected;
    for (int i = 2; i < 8; ++i) {
        Show(f, Work.Inbox());
        Select(f, {FirstStored(Work.Inbox(), false)});
        f.MoveOrCopyToFolder(targets[i], false);
    }
    ASSERT_EQ(Settings::Mail::MailMoveFoldersHistory.Get(), expected) << "duplicates and older ones are dropped";
    SaveSettings();
    // The list is emptied between writing and reading. What is there afterwards can only have come
    // from the file.
    Settings::Mail::MailMoveFoldersHistory = QStringList();
    LoadSettings();
    IniFileName = savedIni;
    OlderIniFileName = savedOlder;
    StartAllowed = savedAllowed;
    EXPECT_EQ(Settings::Mail::MailMoveFoldersHistory.Get(), expected);
    f.MoveToSMIPopup(f.MoveToSMI);
    const QList<QAction*> items = f.MoveToSMI->actions();
    ASSERT_GE(items.size(), 7);
    // The menu shows the folders by name with their account, the latest first: the entry 0 is
    // Target 7 and the entry 5 is Target 2. The separator follows directly behind the six.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(items[i]->text(), QStringLiteral("Target %1 - Work").arg(7 - i)) << i;
    EXPECT_TRUE(items[6]->isSeparator());
}

} // namespace

namespace {

// ---- The server's quota in the properties ----

TEST_F(MailCommandNetTest, propertiesAskTheServersQuotaAndALateAnswerIsDropped) {
    TStatusRecorder status;
    // The server reports 120 kilobytes used of 2048. The bar is expected at 59, which is 120 *
    // 1000 / 2048 = 58.6 rounded, so it is finer than whole percents.
    Servers[0].Server->SetQuota(Servers[0].User, 120, 2048);
    TMailForm& f = OpenForm();
    f.LoadFolderTree(false, Servers[0].Inbox);
    f.activateWindow();
    // The focus is a condition here: the answer opens the dialog only while the window has it. So
    // the test waits until the window really has the focus before it asks.
    f.FoldersVT->setFocus();
    ASSERT_TRUE(WaitFor([&] { return f.HoldsKeyboardFocus(); }));
    ASSERT_EQ(f.GetSelectedFolderID(), Servers[0].Inbox);
    qint64 usage = 0, limit = 0;
    int bar = -1;
    auto handled = vexauitest::Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        usage = f.GetSelectedFolder()->QuotaUsage;
        limit = f.GetSelectedFolder()->QuotaLimit;
        // The bar is read as -1 when its group is hidden, so one variable tells both whether a
        // quota is shown and how much it is.
        bar = d->QuotaGB->isVisible() ? d->QuotaPB->value() : -1;
        d->OKBtn->click();
    });
    f.FolderPropMI->trigger();
    EXPECT_EQ(status.Opened, 1) << "the status waits for the server";
    ASSERT_TRUE(WaitFor([&] { return *handled; }));
    EXPECT_EQ(usage, 120);
    EXPECT_EQ(limit, 2048);
    EXPECT_EQ(bar, 59) << "120 of 2048 kilobytes";
    EXPECT_EQ(status.Closed, 1) << "the answer hides the status";

    // A server without quotas: unknown, the dialog opens all the same.
    Servers[0].Server->DropCapability("QUOTA");
    // The values from the first dialog are still in the variables. They are set again in the
    // second one, so -1 proves that the quota of the first answer is not shown again.
    handled = vexauitest::Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        usage = f.GetSelectedFolder()->QuotaUsage;
        bar = d->QuotaGB->isVisible() ? d->QuotaPB->value() : -1;
        d->OKBtn->click();
    });
    // The closed dialog hands the focus back to the window a moment later;
    // an answer that comes while another window holds it opens nothing.
    ASSERT_TRUE(WaitFor([&] { return f.HoldsKeyboardFocus(); }));
    f.FolderPropMI->trigger();
    ASSERT_TRUE(WaitFor([&] { return *handled; }));
    EXPECT_EQ(usage, -1);
    EXPECT_EQ(bar, -1) << "no quota shown";

    // The user went to another window before the answer: only the status goes.
    QWidget other;
    // Another window takes the focus before the command runs, so the answer finds the user
    // elsewhere. The command itself is triggered directly and does not need the focus.
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(WaitFor([&] { return !f.HoldsKeyboardFocus(); }));
    // The number of closed states is taken before, as the two requests above have closed theirs.
    // The status has to go in this case too, or it would stay on the screen for an answer that was
    // dropped.
    const int closed = status.Closed;
    handled = vexauitest::Once<TPropertiesDialog>([&](TPropertiesDialog* d) { d->OKBtn->click(); }, 20000);
    f.FolderPropMI->trigger();
    // The folder noted for the quota goes back to -1 when the answer or the end of the wait has
    // been dealt with. Just then does it mean something that the dialog has not come.
    ASSERT_TRUE(WaitFor([&] { return f.FQuotaFolderID == -1; }));
    EXPECT_EQ(status.Closed, closed + 1);
    EXPECT_FALSE(*handled) << "no dialog for an answer the user no longer waits for";
}

} // namespace
