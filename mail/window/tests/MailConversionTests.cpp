// Messages made events, to-dos and notes from the list: the targets (the
// context-menu message alone, else the selection), silent creation of
// several with one notice, the title linking back to the message with its
// subject escaped, the bodies each creator gets, and the menu entries'
// visibility.
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/WaitBounds.h"

#include "core/items/Contact.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MessageListModel.h"
#include "modules/calendar/ToDoHooks.h"
#include "ui/foundation/TreeNodes.h"
#include "testing/NotesShellFake.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <optional>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowTest;

struct TMade {
    QString Title;
    QString Body;
    bool PlainText = false;
    bool Silent = false;
    qint64 Source = 0;
};

// Puts recording callbacks in place of the to-do and note creators for the length of one test, so
// a command can run without opening a window or storing an item.
class MailConversionTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it has to be asked for
        // here before anything is built on the base fixture.
        if (HasFatalFailure()) return;
        FSavedToDo = ToDoHooks().CreateToDoFrom;
        ToDoHooks().CreateToDoFrom = [this](const QString& Subject, const QString& Body, TAttachmentList*,
                                            TVexaItem* From, bool Silent) {
            // The to-do hook has no plain-text parameter, so PlainText is fixed at false here and
            // only means something for entries in Notes.
            ToDos.push_back({Subject, Body, false, Silent, From ? From->idItem() : 0});
            return true;
        };
        FNoteWindows.emplace([this](const QString& Title, const QString& Body, TAttachmentList*,
                                    bool PlainText, const QString&, TVexaItem* Source, bool Silent) {
            Notes.push_back({Title, Body, PlainText, Silent, Source ? Source->idItem() : 0});
        });
    }
    void TearDown() override {
        // Both callbacks capture this fixture, so they are taken out before the base tears down.
        // Putting the saved creator back also covers a test that emptied the hook itself.
        ToDoHooks().CreateToDoFrom = FSavedToDo;
        FNoteWindows.reset();
        MailWindowTest::TearDown();
    }
    // Opens a form on the folder and returns once its message list is built. Messages added after
    // this call are not covered by the rebuild, so tests add theirs first.
    TMailForm& ShowFolder(qint64 Folder) {
        TMailForm& f = OpenForm();
        f.UpdateData();
        f.LoadFolderTree(false, Folder);
        QElapsedTimer clock;
        clock.start();
        // Loading depends on a timer, which fires only while events are processed. The time bound
        // keeps a load that never ends from hanging the run; the checks that follow then fail
        // instead.
        while ((f.ShowMessagesTimer->isActive() || f.FLoading) && clock.elapsed() < vexatest::HangBoundMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // Makes exactly these messages the conversion targets. It returns void because the ASSERT
    // macros leave a function with a plain return.
    void Select(TMailForm& F, const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        // The window selects a row of its own when it shows the folder.
        F.MessagesVT->selectionModel()->clearSelection();
        F.MessagesVT->selectionModel()->clearCurrentIndex();
        ASSERT_TRUE(SelectNodesByIDs(F.MessagesVT, ids.join(u',')));
        // A menu message takes precedence over the selection, so it is cleared here. A test that
        // wants one has to set FPMNode after this call.
        F.FPMNode = nullptr;
        bool onMenu = true;
        // Confirms that the form itself sees as many targets as were asked for, so a later wrong
        // count points to the command and not to the selection.
        ASSERT_EQ(F.ConversionTargets(onMenu).size(), size_t(IDs.size()));
    }
    // Stores a message dated one day back and returns its ID. Without Raw, the fixture supplies a
    // body of numbered lines that mention the subject.
    qint64 Add(const QString& Subject, const QByteArray& Raw = {}) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = HomeFamily;
        shape.Date = DaysAgo(1);
        shape.Subject = Subject;
        shape.Raw = Raw;
        return AddMessage(shape).ID;
    }

    std::vector<TMade> ToDos, Notes;

private:
    decltype(TToDoHooks::CreateToDoFrom) FSavedToDo;
    // Optional, so that the fake is created after the base SetUp and destroyed before the base
    // TearDown, not together with the fixture object.
    std::optional<vexatest::TNoteWindowsShellFake> FNoteWindows;
};

TEST_F(MailConversionTest, fiveSelectedMessagesBecomeFiveSilentToDosWithOneNotice) {
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i) ids << Add(QStringLiteral("Topic %1").arg(i));
    TMailForm& f = ShowFolder(HomeFamily);
    Select(f, ids);
    TPromptAnswerer answers;
    // The answer is set before the command runs, because the notice comes up inside
    // ConvertToTaskExecute.
    answers.AnswerButton(IDOK);
    f.ConvertToTaskExecute();
    ASSERT_EQ(ToDos.size(), 5u);
    QList<qint64> sources;
    for (const TMade& m : ToDos) {
        EXPECT_TRUE(m.Silent);
        sources << m.Source;
    }
    // Both lists are sorted because the order of creation is not part of the check, only that each
    // message is the source of one to-do.
    std::sort(sources.begin(), sources.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(sources, ids);
    const QList<TPromptAnswerer::TCall> calls = answers.Calls();
    // Five creator calls must still give a single prompt, whose text ends with the number
    // converted.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Text, GetLangStr(1972) + u'\n' + GetLangStr(1973) + QStringLiteral(" 5 messages"));
    EXPECT_EQ(calls[0].Caption, GetLangStr(83));
}

TEST_F(MailConversionTest, theContextMenuMessageAloneOpensItsEditorWithoutANotice) {
    const qint64 a = Add(QStringLiteral("First")), b = Add(QStringLiteral("Second")),
                 outside = Add(QStringLiteral("Under the menu"));
    TMailForm& f = ShowFolder(HomeFamily);
    Select(f, {a, b});
    // The two selected rows stay selected, so a command that looked at the selection would make
    // two to-dos, neither with this source.
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, outside));
    ASSERT_NE(f.GetMenuMessage(), nullptr);
    TPromptAnswerer answers;
    f.ConvertToTaskExecute();
    ASSERT_EQ(ToDos.size(), 1u);
    EXPECT_EQ(ToDos[0].Source, outside);
    EXPECT_FALSE(ToDos[0].Silent);
    EXPECT_TRUE(answers.Calls().isEmpty());
}

TEST_F(MailConversionTest, theTitleLinksToTheMessageAroundItsEscapedSubject) {
    // The subject holds tags and an ampersand, so unescaped text would show up as markup inside
    // the link.
    const qint64 id = Add(QStringLiteral("<b>Q&A</b>"));
    TMailForm& f = ShowFolder(HomeFamily);
    Select(f, {id});
    f.ConvertToTaskExecute();
    ASSERT_EQ(ToDos.size(), 1u);
    TMessage* message = f.GetFocusedMessage();
    ASSERT_NE(message, nullptr);
    // The link is taken from the message, so this comparison holds whatever ID it was given; the
    // scheme is checked separately below.
    EXPECT_EQ(ToDos[0].Title, QStringLiteral("<a href=\"") + message->GetLink() +
                                  QStringLiteral("\">&lt;b&gt;Q&amp;A&lt;/b&gt;</a>"));
    EXPECT_TRUE(message->GetLink().startsWith(QStringLiteral("vexa://")));
    // Covers double quotes, which the stored subject lacks: each one becomes &quot; in the title.
    EXPECT_EQ(TMailForm::ConversionTitle(QStringLiteral("vexa://x"), QStringLiteral("a \"b\"")),
              QStringLiteral("<a href=\"vexa://x\">a &quot;b&quot;</a>"));
}

TEST_F(MailConversionTest, notesGetThePlainBodyWithItsFlagOrTheHTMLWithoutLineBreaks) {
    const qint64 plain = Add(QStringLiteral("Plain one"));
    // The HTML has a line break after nearly every tag, so the two paragraphs can only stand side
    // by side in the note if the breaks were removed.
    const QByteArray html = "From: Sender <sender@example.org>\r\nTo: Me <me@example.org>\r\nSubject: Rich one\r\n"
                            "Message-ID: <rich.fixture@example.org>\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n"
                            "<html>\r\n<body>\r\n<p>Hello</p>\r\n<p>World</p>\r\n</body>\r\n</html>\r\n";
    const qint64 rich = Add(QStringLiteral("Rich one"), html);
    TMailForm& f = ShowFolder(HomeFamily);
    Select(f, {plain});
    f.ConvertToNoteExecute();
    Select(f, {rich});
    f.ConvertToNoteExecute();
    ASSERT_EQ(Notes.size(), 2u);
    EXPECT_TRUE(Notes[0].PlainText);
    // One target is not created silently, the same as with to-dos.
    EXPECT_FALSE(Notes[0].Silent);
    EXPECT_TRUE(Notes[0].Body.contains(QStringLiteral("Line 1 of the message about Plain one")));
    EXPECT_FALSE(Notes[1].PlainText);
    EXPECT_TRUE(Notes[1].Body.contains(QStringLiteral("<p>Hello</p><p>World</p>"))) << Notes[1].Body.toStdString();
    EXPECT_FALSE(Notes[1].Body.contains(QStringLiteral("\r\n")));
}

TEST_F(MailConversionTest, theEntriesFollowTheCreatorsAndTheSelection) {
    QList<qint64> ids;
    for (int i = 0; i < 22; ++i) ids << Add(QStringLiteral("Bulk %1").arg(i));
    TMailForm& f = ShowFolder(HomeFamily);
    Select(f, ids.mid(0, 1));
    f.ConvertUpdate();
    EXPECT_TRUE(f.ConvertToTask->isVisible());
    EXPECT_TRUE(f.ConvertToNote->isVisible());
    EXPECT_TRUE(f.ConvertToTask->isEnabled());
    EXPECT_TRUE(f.PropMI->isVisible());
    for (QAction* a : {f.ConvertToAppointment, f.ConvertToTask, f.ConvertToNote, f.AddSenterToCont, f.PropMI})
        EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    // More than twenty rows are not converted from the menu.
    Select(f, ids.mid(0, 21));
    f.ConvertUpdate();
    EXPECT_FALSE(f.ConvertToTask->isEnabled());
    EXPECT_FALSE(f.PropMI->isVisible());
    // Without the to-do module's creator its entry goes.
    ToDoHooks().CreateToDoFrom = {};
    f.ConvertUpdate();
    EXPECT_FALSE(f.ConvertToTask->isVisible());
    // Calls the command directly, past the hidden entry, to check that it copes with an empty
    // hook.
    f.ConvertToTaskExecute();
    EXPECT_TRUE(ToDos.empty());
}

TEST_F(MailConversionTest, severalSendersBecomeContactsWithoutAnEditorAndAKnownOneIsNotAddedAgain) {
    // Builds a raw message so that the sender can be chosen; each one gets its own Message-ID,
    // even where two share a sender.
    auto mail = [](const QByteArray& From, const QByteArray& ID) {
        return "From: " + From + "\r\nTo: Me <me@example.org>\r\nSubject: Hello\r\nMessage-ID: <" + ID +
               ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHi.\r\n";
    };
    const qint64 a = Add(QStringLiteral("A"), mail("Carla Nuevo <carla.nuevo@example.net>", "a.conv@example.org"));
    const qint64 b = Add(QStringLiteral("B"), mail("Dan Neu <dan.neu@example.net>", "b.conv@example.org"));
    const qint64 c = Add(QStringLiteral("C"), mail("Carla Nuevo <carla.nuevo@example.net>", "c.conv@example.org"));
    // Loads the contacts afresh on each call, so it counts what was really stored, and ignores
    // case when comparing addresses.
    auto stored = [&](const QString& Address) {
        TContactList contacts(*DB);
        contacts.LoadAll();
        int n = 0;
        for (qsizetype i = 0; i < contacts.Count(); ++i)
            if (contacts.Get(i)->GetFieldByID(5).compare(Address, Qt::CaseInsensitive) == 0) ++n;
        return n;
    };
    TMailForm& f = ShowFolder(HomeFamily);
    Select(f, {a, b, c});
    // Three messages but two senders: the repeated one must be noticed within a single run.
    f.AddSenderToContMIClick();
    EXPECT_EQ(stored(QStringLiteral("carla.nuevo@example.net")), 1);
    EXPECT_EQ(stored(QStringLiteral("dan.neu@example.net")), 1);
    // The second run meets contacts that are already stored, so the counts must stay at one.
    Select(f, {a, b});
    f.AddSenderToContMIClick();
    EXPECT_EQ(stored(QStringLiteral("carla.nuevo@example.net")), 1);
    EXPECT_EQ(stored(QStringLiteral("dan.neu@example.net")), 1);
}

} // namespace
