// Mail about events and to-dos on the program database, with the real
// writer: the composer and the desktop are replaced by recorders, and every
// calendar file handed on must pass the document checks.
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "testing/ZoneScope.h"
#include "core/items/Invitations.h"
#include "core/items/ItemLinks.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/SyncInfo.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LocalZone.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/ICalExport.h"
#include "exchange/import/ExportShell.h"
#include "exchange/import/ICalServices.h"
#include "core/formats/ICalendar.h"
#include "exchange/import/MailSending.h"
#include "testing/ICalDocumentChecks.h"
#include "core/formats/tests/ICalRecurrenceChecks.h"
#include "mail/model/MailAccount.h"
#include "testing/TestSupport.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellServices.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QUrlQuery>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Each test builds items, attachments and accounts in a test database, calls the real sending code
// and reads what came out at its two ends. Mail given to the composer lands in Messages, and
// addresses or folders given to the desktop land in Opened, so nothing leaves the process. SetUp
// must run first, because it fixes the zone, the language texts, the temporary folder and both
// handlers, which are global and are put back by TearDown. The helpers then fill the database, and
// CalendarFiles runs the document checks over the last message.
class MailSendingDBTest : public vexatest::TaskDBTest {
protected:
    // The zone is set before the base class creates its data, so expected times can be written out
    // as fixed strings. In May Berlin is two hours ahead of UTC, so an event at 10:00 local time
    // appears as 08:00Z.
    void SetUp() override {
        FZone.emplace("Europe/Berlin");
        TaskDBTest::SetUp();
        // The texts are looked up by number, and several hold variants split by a bar. The tests
        // compare against them literally: 1746 is the text of the prompt, 6307 the subject prefix
        // of a cancellation, and 922 and 923 hold the event form before the to-do form.
        SetLangTexts({{179, QStringLiteral("Me")},
                      {127, QStringLiteral("Mail")},
                      {204, QStringLiteral("Attachments")},
                      {833, QStringLiteral("End")},
                      {865, QStringLiteral("Highest|High|Above normal|Normal|Below normal|Low|Lowest")},
                      {910, QStringLiteral("Every %s")},
                      {911, QStringLiteral("day(s)|week(s)|month(s)|month(s)|year(s)|year(s)|work day")},
                      {916, QStringLiteral("Effective %s until %s")},
                      {922, QStringLiteral("Event|To-do")},
                      {923, QStringLiteral("The event:|The to-do:")},
                      {1746, QStringLiteral("Embed the attachments?")},
                      {1918, QStringLiteral("Start")},
                      {6307, QStringLiteral("Cancelled")},
                      {6320, QStringLiteral("Yesterday|Today|Tomorrow")},
                      {6321, QStringLiteral("%s, %s")}});
        // TempDir is a global, so its old value is kept for TearDown. Pointing it into Temp lets
        // the tests find the attachment folders and compare their paths. The trailing slash
        // belongs to the value set here.
        OldTempDir = TempDir;
        TempDir = Temp.Path() + u'/';
        InstallMailModel();
        // The handler records the message and returns true, which stands for a composer that
        // accepted it. It captures this, so it must not outlive the fixture.
        SetNewMessageHandler([this](const TNewMessage& m) {
            Messages << m;
            return true;
        });
        // Of the two desktop handlers, the first records a URL and reports success, and the second
        // refuses its call by returning false. A mail without an account shows up as two entries
        // in Opened, first the mailto address and then the folder with the files.
        SetDesktopHandOff({[this](const QUrl& url) {
                               Opened << url;
                               return true;
                           },
                           [](const QString&, const QStringList&) { return false; }});
    }
    void TearDown() override {
        // The folders are removed while TempDir still points into Temp. The handlers are emptied
        // next, because their lambdas hold a pointer to this fixture, which is destroyed after the
        // test.
        RemoveMailAttachmentFolders();
        SetNewMessageHandler({});
        SetDesktopHandOff({});
        SetMailAccountCheck({});
        TempDir = OldTempDir;
        // Some tests switch the mail module off to take the desktop route. The flag is global, so
        // without this line later tests would find no account.
        ModuleEnabled[miMail] = true;
        TaskDBTest::TearDown();
        FZone.reset();
    }
    // Switches the zone in the middle of a test while FZone stays in place, so TearDown's reset
    // still comes last. The test that loops over two zones relies on this.
    static void SetZone(const char* Zone) { vexatest::TZoneScope::Set(Zone); }

    // An account with an identity; CanSend: with an outgoing server.
    qint32 AddAccount(const QString& name, const QString& user, const QString& email, bool canSend,
                      int index) {
        // An account that cannot send gets server 0 and no row in the server view. The tests use
        // that to tell a mere account from a sending one.
        const qint32 server = canSend ? qint32(NewItemID(itSMTPServer)) : 0;
        if (canSend)
            Exec(QStringLiteral(
                     "insert into MailSMTPServerView (idServer, Server, Port) values (%1, 'smtp.test', 25)")
                     .arg(server));
        // Both numbers are drawn before either insert, because the rows point at each other: the
        // account names its identity and the identity names its account. The index becomes
        // AccountIndex, which decides the order of the accounts.
        const qint32 account = qint32(NewItemID(itMailAccount));
        const qint32 identity = qint32(NewItemID(itMailAccount));
        Exec(QStringLiteral(
                 "insert into MailAccountView (idAccount, Name, idIdentity, idOutServer, AccountIndex, "
                 "UseGlobalFolders) values (%1, '%2', %3, %4, %5, 0)")
                 .arg(account)
                 .arg(name)
                 .arg(identity)
                 .arg(server)
                 .arg(index));
        Exec(QStringLiteral(
                 "insert into MailIdentityView (idIdentity, idAccount, UserName, EMail, idServer) values "
                 "(%1, %2, '%3', '%4', 0)")
                 .arg(identity)
                 .arg(account)
                 .arg(user, email));
        return account;
    }
    // The event gets exactly one participant, Ann, who has already accepted, and no organizer.
    // Tests that need an organizer set one afterwards and store again. The participant is added
    // before Store, so it reaches the database with the event.
    TTask* Meeting(TTaskList& list, const QString& title, int hour = 10) {
        TTask* task = NewEvent(list, title, Day, hour);
        TParticipant* p = task->Participants().AddNew();
        p->SetName(QStringLiteral("Ann Lee"));
        p->SetEmail(QStringLiteral("ann@example.org"));
        p->SetStatus(tpsAccepted);
        task->Store(false);
        return task;
    }
    // A to-do needs a list to belong to, so the first call creates one and keeps its number in
    // ListID for later calls in the same test. The text is the title plus a word, so title and
    // text can be told apart in a mail body.
    TToDo* NewToDo(TToDoList& list, const QString& title) {
        if (ListID == 0) {
            ListID = qint32(NewItemID(itToDoList));
            Exec(QStringLiteral(
                     "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                     "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
                     .arg(ListID));
        }
        TToDo* todo = list.AddNew();
        todo->SetidList(ListID);
        todo->SetTitle(title);
        todo->SetText(title + QStringLiteral(" soon"));
        todo->Store(false);
        return todo;
    }
    // Puts the bytes themselves into the attachment, so no file on disk is needed. A linked file
    // is made differently, by setting only a path as the file name. The owner is given by its
    // number, so callers store the item first.
    void AttachStored(qint64 owner, const QString& name, const QByteArray& data) {
        TAttachmentList list(*DB, owner);
        TAttachment* a = list.AddNew();
        a->SetFileName(name);
        a->LoadDataFromStream(TMemoryStream(data));
        list.Store(false);
    }
    // Every calendar file of the last message, checked.
    QList<vexatest::TICalDocument> CalendarFiles(bool organizerKnown = true) {
        // Returns the checked documents in the order of the message's files, skipping names that
        // do not end in .ics. A failed check is reported with EXPECT, so the test goes on and the
        // document is still returned. Without a message the result is empty, so a test should know
        // that one arrived before it reads docs[0].
        QList<vexatest::TICalDocument> docs;
        if (Messages.isEmpty()) return docs;
        for (const TMailFile& f : Messages.last().Files) {
            if (!f.FileName.endsWith(QLatin1String(".ics"))) continue;
            docs << vexatest::CheckICalDocument(f.Data, organizerKnown);
            EXPECT_TRUE(docs.last().Errors.isEmpty())
                << f.FileName.toStdString() << ": " << docs.last().Errors.join(u'\n').toStdString();
        }
        return docs;
    }
    // Gives the names in the order the files were attached, which the comparisons rely on. With no
    // message it is an empty list, so a mail that never arrived shows up as a difference in names
    // instead of a read past the end.
    QStringList FileNames() const {
        QStringList names;
        if (!Messages.isEmpty())
            for (const TMailFile& f : Messages.last().Files)
                names << f.FileName;
        return names;
    }

    // Optional, because the zone has to begin in SetUp and end at a chosen point in TearDown,
    // after the base class has finished, and not simply with the fixture's lifetime.
    std::optional<vexatest::TZoneScope> FZone;
    vexatest::TempFolder Temp;
    QString OldTempDir;
    QList<TNewMessage> Messages;
    QList<QUrl> Opened;
    // Zero means that no to-do list exists yet. GoogleTest builds a new fixture for each test, so
    // the value starts at zero every time.
    qint32 ListID = 0;
};

// Follows the choice of the default account through four states: no account, the lowest account
// index, a preference stored in ParamView, and the mail module switched off.
TEST_F(MailSendingDBTest, mailAccountsAreReadInAccountOrderWithThePreferredDefault) {
    EXPECT_EQ(GetDefAccountID(*DB), 0);
    EXPECT_FALSE(HasMailAccount(*DB, false));
    // Created first but given index 2, so the expectation that First becomes the default shows
    // that AccountIndex counts and not the order of creation.
    const qint32 second =
        AddAccount(QStringLiteral("Second"), QString(), QStringLiteral("two@example.org"), false, 2);
    const qint32 first = AddAccount(QStringLiteral("First"), QStringLiteral("Me Myself"),
                                    QStringLiteral("me@example.org"), true, 1);
    EXPECT_EQ(GetDefAccountID(*DB), first);
    EXPECT_TRUE(HasMailAccount(*DB, true));
    QString name, address;
    ASSERT_TRUE(GetDefFromAddress(*DB, name, address));
    EXPECT_EQ(name, QStringLiteral("Me Myself"));
    EXPECT_EQ(address, QStringLiteral("me@example.org"));

    // ParamView may have no row yet, and an update would then change nothing without any error.
    // Hence an insert in that case and an update otherwise.
    if (DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ParamView")) == 0)
        Exec(QStringLiteral("insert into ParamView (MailDefAccount) values (%1)").arg(second));
    else
        Exec(QStringLiteral("update ParamView set MailDefAccount=%1").arg(second));
    // The stored preference wins over the account index, even though this account has no outgoing
    // server.
    EXPECT_EQ(GetDefAccountID(*DB), second);
    TMailAccountList accounts(*DB);
    accounts.LoadAll();
    // The preference changes the default but not the order of the list, where index 1 still comes
    // before index 2. The second account has no user name, so its sender text is the bare address
    // in angle brackets.
    ASSERT_EQ(accounts.Count(), 2);
    EXPECT_EQ(accounts.Get(0)->GetName(), QStringLiteral("First"));
    EXPECT_EQ(accounts.Get(1)->GetIdentities().Get(0)->GetFromText(), QStringLiteral("<two@example.org>"));
    EXPECT_EQ(accounts.Get(1)->GetidOutServer(), 0);

    // Both accounts are still in the database here. With the module off the answers are the same
    // as with none at all.
    ModuleEnabled[miMail] = false;
    EXPECT_EQ(GetDefAccountID(*DB), 0);
    EXPECT_FALSE(HasMailAccount(*DB, false));
}

// The stream writers the global search attaches to its mail.
TEST_F(MailSendingDBTest, theInstalledStreamWritersGiveOneDocumentOfTheListsItems) {
    // The writers are reached through the services object and not called directly, so this also
    // covers their installation. Both take a whole list and write into an open device.
    IExportShell& services = ExchangeExportShell();
    auto events = Events();
    NewEvent(*events, QStringLiteral("Dentist"), Day, 8)->Store(false);
    NewEvent(*events, QStringLiteral("Gym"), Day, 18)->Store(false);
    QBuffer calendar;
    // QBuffer has to be open for writing before a writer gets it. The bytes are read back with
    // data(), which needs no closing or seeking.
    calendar.open(QIODevice::WriteOnly);
    services.EventsToICalStream(*events, calendar);
    const vexatest::TICalDocument doc = vexatest::CheckICalDocument(calendar.data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    // Components are counted from zero, so asking for index 1 asks for a second event. A component
    // that is not there comes back as an empty list of lines.
    EXPECT_FALSE(doc.Component(QStringLiteral("VEVENT"), 1).isEmpty()) << "both events";
    EXPECT_FALSE(calendar.data().contains("METHOD:REQUEST")) << "a document, not an invitation";
    TToDoList todos(*DB);
    NewToDo(todos, QStringLiteral("Buy milk"));
    QBuffer tasks;
    tasks.open(QIODevice::WriteOnly);
    services.ToDosToICalStream(todos, tasks);
    EXPECT_TRUE(tasks.data().contains("BEGIN:VTODO"));
    EXPECT_TRUE(tasks.data().contains("Buy milk"));
}

// The items are split by kind: two events share one file with the general name Calendar.ics, while
// the single to-do gets a file named after its title. No one title fits three items, so the
// subject is empty and the texts in the body are set apart by a line of dashes.
TEST_F(MailSendingDBTest, twoEventsAndAToDoGiveTwoFilesAnEmptySubjectAndTheSeparator) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    auto events = Events();
    TTask* a = NewEvent(*events, QStringLiteral("Dentist"), Day, 8);
    a->Store(false);
    // The title makes a hard summary line. Its comma must be escaped, and with SUMMARY: and the
    // backslash it has 73 characters but 77 bytes in UTF-8, since the dash takes three bytes and
    // each umlaut two. The iCalendar limit of 75 counts bytes, so only a byte count finds that
    // this line needs folding.
    TTask* b = NewEvent(*events,
                        QString::fromUtf8("Geburtstag – Köln, mit Überraschung und sehr langer Beschreibung"),
                        Day, 14);
    b->Store(false);
    TToDoList todos(*DB);
    TToDo* todo = NewToDo(todos, QStringLiteral("Buy milk"));
    const QString ids = QStringLiteral("%1,%2,%3").arg(a->idItem()).arg(b->idItem()).arg(todo->idItem());

    TPromptAnswerer answers;
    // The empty address means that nobody was chosen, which is why ToGiven is false below. The
    // false after it asks for calendar files and not an invitation, and the null pointer means
    // that nobody is being cancelled.
    ASSERT_TRUE(SendItemsAsICalendar(*DB, ids, QString(), false, nullptr, false));
    EXPECT_TRUE(answers.Calls().isEmpty()) << "no attachments, no question";
    // An ASSERT and not an EXPECT, because the lines below index Messages[0] and must not run when
    // no message came.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(FileNames(), QStringList({"Calendar.ics", "Buy milk.ics"}));
    EXPECT_EQ(Messages[0].Subject, QString());
    EXPECT_TRUE(Messages[0].Body.contains(QStringLiteral("\r\n\r\n-------------------------\r\n\r\n")));
    EXPECT_FALSE(Messages[0].ToGiven);
    const auto docs = CalendarFiles();
    ASSERT_EQ(docs.size(), 2);
    // Calendar files for passing on carry PUBLISH. An invitation carries REQUEST, a cancellation
    // CANCEL and an answer REPLY, as the later tests expect.
    EXPECT_TRUE(docs[0].Lines.contains(QStringLiteral("METHOD:PUBLISH")));
    EXPECT_FALSE(docs[0].Component(QStringLiteral("VEVENT"), 1).isEmpty());
    EXPECT_EQ(docs[0].Property(docs[0].Component(QStringLiteral("VEVENT"), 1), QStringLiteral("SUMMARY")),
              QStringLiteral("SUMMARY:") + iCal::EscapeICalText(b->Title()));
    EXPECT_EQ(docs[1].Property(docs[1].Component(QStringLiteral("VTODO")), QStringLiteral("SUMMARY")),
              QStringLiteral("SUMMARY:Buy milk"));
}

// Takes one event with one attachment through the three answers. Cancel sends nothing and returns
// false, No puts the file beside the calendar file, and Yes writes it into the calendar file. Each
// block has its own answerer, so an answer counts for that block alone.
TEST_F(MailSendingDBTest, theAttachmentsQuestionDecidesWhereTheFilesGo) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    auto events = Events();
    TTask* task = NewEvent(*events, QStringLiteral("Review"), Day);
    task->Store(false);
    // The semicolon in the name is deliberate. It separates parameters in a calendar line, so the
    // embedded form must put the name in quotes, while the separate file keeps the name as it is.
    AttachStored(task->idItem(), QStringLiteral("notes;v2.txt"), QByteArray("hello"));
    const QString id = QString::number(task->idItem());
    {
        TPromptAnswerer answers;
        answers.AnswerCancel();
        EXPECT_FALSE(SendItemsAsICalendar(*DB, id, QString(), false, nullptr, false));
        EXPECT_TRUE(Messages.isEmpty());
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Embed the attachments?"));
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        ASSERT_TRUE(SendItemsAsICalendar(*DB, id, QString(), false, nullptr, false));
        EXPECT_EQ(FileNames(), QStringList({"Review.ics", "notes;v2.txt"}));
        EXPECT_EQ(Messages.last().Files[1].Data, QByteArray("hello"));
        const auto docs = CalendarFiles();
        // Property gives an empty string when the line is missing, so this says that the event has
        // no ATTACH line. The file must not travel twice.
        EXPECT_EQ(docs[0].Property(docs[0].Component(QStringLiteral("VEVENT")), QStringLiteral("ATTACH")),
                  QString());
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        ASSERT_TRUE(SendItemsAsICalendar(*DB, id, QString(), false, nullptr, false));
        EXPECT_EQ(FileNames(), QStringList({"Review.ics"}));
        const auto docs = CalendarFiles();
        const QString attach =
            docs[0].Property(docs[0].Component(QStringLiteral("VEVENT")), QStringLiteral("ATTACH"));
        EXPECT_TRUE(attach.contains(QStringLiteral(";FILENAME=\"notes;v2.txt\":"))) << attach.toStdString();
        // The value is decoded and compared as bytes, since the attachment is embedded as Base64.
        // The semicolon in the quoted name must not disturb finding where the value begins.
        EXPECT_EQ(QByteArray::fromBase64(iCal::GetICalValue(attach).toLatin1()), QByteArray("hello"));
    }
}

// The event has no organizer of its own, so the invitation takes name and address from the default
// account's identity. Sending also leaves a row in SyncInfoView that ties the event to what was
// sent.
TEST_F(MailSendingDBTest, anInvitationNamesTheDefaultIdentityAndIsRemembered) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me Myself"), QStringLiteral("me@example.org"), true,
               1);
    auto events = Events();
    TTask* task = Meeting(*events, QStringLiteral("Planning"));
    AttachStored(task->idItem(), QStringLiteral("agenda.txt"), QByteArray("1. plan"));
    TPromptAnswerer answers;
    // The true asks for an invitation. That changes the method to REQUEST, fixes the file name as
    // invite.ics, uses the bare title as subject and skips the question about attachments.
    ASSERT_TRUE(SendItemsAsICalendar(*DB, QString::number(task->idItem()), QStringLiteral("ann@example.org"),
                                     true, nullptr, false));
    EXPECT_TRUE(answers.Calls().isEmpty()) << "an invitation never asks";
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].Subject, QStringLiteral("Planning"));
    EXPECT_EQ(Messages[0].To, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(Messages[0].ToGiven);
    // The item's files go beside the invitation.
    EXPECT_EQ(FileNames(), QStringList({"invite.ics", "agenda.txt"}));
    const auto docs = CalendarFiles();
    const QStringList event = docs[0].Component(QStringLiteral("VEVENT"));
    EXPECT_TRUE(docs[0].Lines.contains(QStringLiteral("METHOD:REQUEST")));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("ORGANIZER")),
              QStringLiteral("ORGANIZER;CN=\"Me Myself\":mailto:me@example.org"));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("ATTENDEE")),
              QStringLiteral(
                  "ATTENDEE;CN=\"Ann Lee\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:ann@example.org"));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("UID")), QStringLiteral("UID:%1").arg(task->idItem()));
    // Ten o'clock in Berlin is 08:00 UTC in May. A single event is written in UTC, whereas the
    // events of a series below are written in local time with their zone.
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("DTSTART")), QStringLiteral("DTSTART:20240510T080000Z"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SyncInfoView where SyncType=4 and idDevice=1 and "
                                   "idDatabase=1 and idLocalRecord=%1")
                        .arg(task->idItem())),
              1);
    // Sent again: the same row.
    ASSERT_TRUE(SendItemsAsICalendar(*DB, QString::number(task->idItem()), QStringLiteral("ann@example.org"),
                                     true, nullptr, false));
    // This count has no condition on the event, so a second row for any item would show up too.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SyncInfoView where SyncType=4")), 1);
}

// Sends a cancellation with no mail account in the database. The mail therefore goes out as a
// mailto address, and because such an address carries no files, invite.ics is put in a folder that
// is opened beside it.
TEST_F(MailSendingDBTest, aCancellationCarriesThePrefixSequenceOneAndOnlyItsAddressees) {
    auto events = Events();
    TTask* task = Meeting(*events, QStringLiteral("Planning"));
    // There is no account whose identity could be named, so the organizer has to come from the
    // event itself.
    task->SetOrganizerName(QStringLiteral("Olga"));
    task->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    task->Store(false);
    AttachStored(task->idItem(), QStringLiteral("agenda.txt"), QByteArray("1. plan"));
    // This list belongs to no item and names the people to be cancelled. Bob is in it but not
    // among the event's participants, and Ann is a participant but not in it, so the expected
    // single ATTENDEE line shows which of the two lists is used.
    TParticipantList cancel(nullptr);
    TParticipant* p = cancel.AddNew();
    p->SetName(QStringLiteral("Bob"));
    p->SetEmail(QStringLiteral("bob@example.org"));
    TPromptAnswerer answers;
    // No mail account: the desktop's mail program and a folder for the file.
    ASSERT_TRUE(SendItemsAsICalendar(*DB, QString::number(task->idItem()), QStringLiteral("bob@example.org"),
                                     false, &cancel, false));
    EXPECT_TRUE(Messages.isEmpty());
    // The order matters for the indexes below: the mail address is opened first and the folder
    // second.
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_EQ(Opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(Opened[0].path(), QStringLiteral("bob@example.org"));
    // Read in decoded form, because the colon and the space of the subject may be percent-encoded
    // in the URL.
    EXPECT_EQ(QUrlQuery(Opened[0]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Cancelled: Planning"));
    ASSERT_TRUE(Opened[1].isLocalFile());
    const QString folder = Opened[1].toLocalFile();
    EXPECT_TRUE(folder.startsWith(Temp.Path()));
    // Only the calendar file is there. The event's stored agenda.txt does not go out with a
    // cancellation, unlike with an invitation.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"invite.ics"}));
    QFile file(folder + QStringLiteral("/invite.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const vexatest::TICalDocument doc = vexatest::CheckICalDocument(file.readAll());
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    const QStringList event = doc.Component(QStringLiteral("VEVENT"));
    EXPECT_TRUE(doc.Lines.contains(QStringLiteral("METHOD:CANCEL")));
    // iCalendar takes a missing SEQUENCE as 0, so 1 marks the cancellation as a later revision of
    // the event.
    EXPECT_EQ(doc.Property(event, QStringLiteral("SEQUENCE")), QStringLiteral("SEQUENCE:1"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("ORGANIZER")),
              QStringLiteral("ORGANIZER;CN=\"Olga\":mailto:olga@example.org"));
    EXPECT_EQ(event.filter(QStringLiteral("ATTENDEE")).size(), 1);
    EXPECT_TRUE(
        doc.Property(event, QStringLiteral("ATTENDEE")).endsWith(QStringLiteral(":mailto:bob@example.org")));
    // The folder goes at program end.
    RemoveMailAttachmentFolders();
    // TearDown calls the same removal again, so it has to cope with folders that are already gone.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Titles and attachment names become file names here, and they may hold path parts or characters
// that a file system refuses. The test checks both the resulting names and that nothing was
// written outside the new folder.
TEST_F(MailSendingDBTest, withoutAccountFileNamesAreMadeSafeInsideAFreshFolder) {
    auto events = Events();
    TTask* task = NewEvent(*events, QStringLiteral("../../etc/x"), Day);
    task->Store(false);
    AttachStored(task->idItem(), QStringLiteral(".."), QByteArray("dots"));
    AttachStored(task->idItem(), QStringLiteral("a:b?.txt"), QByteArray("odd"));
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    ASSERT_TRUE(SendItemsAsICalendar(*DB, QString::number(task->idItem()), QString(), false, nullptr, false));
    ASSERT_EQ(Opened.size(), 2);
    // The first fifteen characters end right after the word subject. They show that without an
    // addressee the question mark follows mailto: directly. The subject itself is not compared.
    EXPECT_EQ(Opened[0].toString(QUrl::FullyEncoded).left(15), QStringLiteral("mailto:?subject"));
    const QString folder = Opened[1].toLocalFile();
    // The folder is a direct child of the temporary folder, so the dots and slashes in the title
    // did not move it elsewhere.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(Temp.Path()).absoluteFilePath());
    // Hidden files are included because on Unix a name beginning with a dot would otherwise be
    // missing from the list, and a wrong name could go unnoticed.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    // Each slash of the title becomes an underscore and the name also begins with one, so it has
    // no leading dots. The attachment named with two dots becomes a single underscore, and
    // a:b?.txt becomes a_b_.txt.
    EXPECT_EQ(files, QStringList({"_", "_.._.._etc_x.ics", "a_b_.txt"}));
    EXPECT_EQ(QDir(Temp.Path()).entryList(QDir::Files), QStringList());
}

// An addressee without the invitation flag and without a cancellation list gives an ordinary mail.
// The kind of item is put before the title in the subject and at the top of the body, and no file
// is attached.
TEST_F(MailSendingDBTest, aPlainMailToSomeoneCarriesTheTextAndNoCalendarFile) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    auto events = Events();
    TTask* task = NewEvent(*events, QStringLiteral("Lunch"), Day, 12);
    task->Store(false);
    TToDoList todos(*DB);
    TToDo* todo = NewToDo(todos, QStringLiteral("Call Bob"));
    // One row for each kind of item. The expected words are the first and the second variant of
    // texts 922 and 923, so swapped variants would fail here.
    const struct {
        qint64 ID;
        const char* Subject;
        const char* BodyStart;
    } cases[] = {{task->idItem(), "Event: Lunch", "The event:\r\n\r\n"},
                 {todo->idItem(), "To-do: Call Bob", "The to-do:\r\n\r\n"}};
    for (const auto& c : cases) {
        TPromptAnswerer answers;
        ASSERT_TRUE(SendItemsAsICalendar(*DB, QString::number(c.ID), QStringLiteral("Bob <bob@example.org>"),
                                         false, nullptr, false));
        EXPECT_EQ(Messages.last().Subject, QLatin1String(c.Subject));
        EXPECT_TRUE(Messages.last().Body.startsWith(QLatin1String(c.BodyStart)))
            << Messages.last().Body.toStdString();
        EXPECT_TRUE(Messages.last().Files.isEmpty());
        EXPECT_TRUE(Messages.last().ToGiven);
    }
    // Neither part of this list leads to an item: one number belongs to nothing in the database
    // and the other part is no number. With nothing left to send the call returns false.
    EXPECT_FALSE(SendItemsAsICalendar(*DB, QStringLiteral("12345,junk"), QString(), false, nullptr, false));
}

// Tells exporting a series from inviting to one of its days. Rows of the same series are folded
// into the series with its rule, while an invitation to one row stays that single day and refers
// back to the series by UID and RECURRENCE-ID.
TEST_F(MailSendingDBTest, anOccurrenceInvitationCarriesTheMastersUIDAndRecurrenceID) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    auto events = Events();
    TTask* master = NewSerie(*events, 5);
    const std::vector<qint64> rows = SerieRows(master->idItem());
    // The third row is used below, so the test stops here if the series has fewer.
    ASSERT_GE(rows.size(), 3u);
    {
        // A view showing three occurrences exports the series once.
        TTaskList list(*DB);
        // Three rows are loaded, yet one VEVENT is expected, with the rule of all five days.
        // Written one by one, the rows would give the reader the same series three times.
        list.Load(QStringLiteral("%1,%2,%3").arg(rows[0]).arg(rows[1]).arg(rows[2]));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EventsToICalStream(list, buffer, nullptr, false, nullptr, false);
        const vexatest::TICalDocument doc = vexatest::CheckICalDocument(buffer.data());
        EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
        EXPECT_TRUE(doc.Component(QStringLiteral("VEVENT"), 1).isEmpty());
        EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VEVENT")), QStringLiteral("RRULE")),
                  QStringLiteral("RRULE:FREQ=DAILY;COUNT=5;INTERVAL=1"));
    }
    TTaskList list(*DB);
    list.Load(QString::number(rows[2]));
    ASSERT_EQ(list.Count(), 1);
    // Added in memory and not stored, so the database still holds the occurrence without Ann. The
    // second list further down loads it afresh and has to add her again.
    list.Get(0)->Participants().AddNew()->SetEmail(QStringLiteral("ann@example.org"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EventsToICalStream(list, buffer, nullptr, true, nullptr, false);
    const vexatest::TICalDocument doc = vexatest::CheckICalDocument(buffer.data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(doc.Component(QStringLiteral("VEVENT"), 1).isEmpty()) << "the master is not sent along";
    const QStringList event = doc.Component(QStringLiteral("VEVENT"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("UID")), QStringLiteral("UID:%1").arg(master->idItem()));
    // The series starts on 10 May and the third row is two days later, at 10:00 in Berlin or 08:00
    // UTC. RECURRENCE-ID names that moment in UTC, while DTSTART gives the same moment in local
    // time with the zone.
    EXPECT_EQ(doc.Property(event, QStringLiteral("RECURRENCE-ID")),
              QStringLiteral("RECURRENCE-ID:20240512T080000Z"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("RRULE")), QString());
    // In the series' zone, as the series itself is written.
    EXPECT_EQ(doc.Property(event, QStringLiteral("DTSTART")),
              QStringLiteral("DTSTART;TZID=Europe/Berlin:20240512T100000"));
    EXPECT_FALSE(doc.Component(QStringLiteral("VTIMEZONE")).isEmpty());
    // The mailer's single occurrence of a series the same way.
    TTaskList alone(*DB);
    alone.Load(QString::number(rows[2]));
    alone.Get(0)->Participants().AddNew()->SetEmail(QStringLiteral("ann@example.org"));
    QBuffer single;
    single.open(QIODevice::WriteOnly);
    EventsToICalStream(alone, single, nullptr, true, nullptr, true);
    const vexatest::TICalDocument one = vexatest::CheckICalDocument(single.data());
    EXPECT_TRUE(one.Errors.isEmpty()) << one.Errors.join(u'\n').toStdString();
    const QStringList occurrence = one.Component(QStringLiteral("VEVENT"));
    EXPECT_EQ(one.Property(occurrence, QStringLiteral("RECURRENCE-ID")),
              QStringLiteral("RECURRENCE-ID:20240512T080000Z"));
    EXPECT_EQ(one.Property(occurrence, QStringLiteral("DTSTART")),
              QStringLiteral("DTSTART;TZID=Europe/Berlin:20240512T100000"));
    // Days left out belong to the series. A single occurrence has no rule to take days from, so it
    // must have no EXDATE line.
    EXPECT_EQ(one.Property(occurrence, QStringLiteral("EXDATE")), QString());
}

// Two separate checks of values that change form on the way out: the last day of a series without
// times, and the priority and completion of to-dos.
TEST_F(MailSendingDBTest, anAllDaySeriesEndsWithADateAndToDoFieldsFollowTheirScale) {
    auto events = Events();
    TTask* task = events->AddNew();
    task->SetTitle(QStringLiteral("Holiday"));
    task->SetStartTime(Day);
    // Midnight to midnight one day later makes this a whole-day event, which is why DTSTART is
    // expected as a plain date without zone.
    task->SetEndTime(TDateTime(Day + 1.0));
    task->SetidCalendar(Calendar);
    task->Store(false);
    TTaskRepeatInfo& rule = task->RepeatInfo();
    rule.SetStartDate(Day);
    rule.SetRepeatType(rtWeekly);
    // Bit 0 is Monday, so bit 4 is Friday, the weekday of 10 May 2024. A mask without the start
    // day's weekday would describe a series that does not include its own start.
    rule.SetWeekMask(1 << 4);
    // Fourteen days on is 24 May, again a Friday, and the last day counts: the series falls on 10,
    // 17 and 24 May. UNTIL must be a plain date here, because iCalendar wants it in the same form
    // as DTSTART.
    rule.SetEndDate(TDateTime(Day + 14.0));
    rule.Store(false);
    task->Store(false);
    TTaskList list(*DB);
    list.Load(QString::number(task->idItem()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EventsToICalStream(list, buffer, nullptr, false, nullptr, false);
    vexatest::TICalDocument doc = vexatest::CheckICalDocument(buffer.data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    QStringList event = doc.Component(QStringLiteral("VEVENT"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("DTSTART")), QStringLiteral("DTSTART;VALUE=DATE:20240510"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("RRULE")),
              QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=FR;UNTIL=20240524;INTERVAL=1"));

    TToDoList todos(*DB);
    // An empty string means that the line must be missing. The scales run in opposite directions:
    // the program's 3 becomes iCalendar's 1, the highest, and -2 becomes 9, the lowest, while 0
    // and -3 give no line. A completion of -1 or 0 is not written, and 100 also sets the status.
    const struct {
        int Priority, Completion;
        const char* PriorityLine;
        const char* PercentLine;
        const char* StatusLine;
    } cases[] = {{-3, -1, "", "", ""},
                 {0, 0, "", "", ""},
                 {3, 40, "PRIORITY:1", "PERCENT-COMPLETE:40", ""},
                 {-2, 100, "PRIORITY:9", "PERCENT-COMPLETE:100", "STATUS:COMPLETED"}};
    for (const auto& c : cases) {
        TToDo* todo = NewToDo(todos, QStringLiteral("Task"));
        todo->SetPriority(c.Priority);
        todo->SetCompletion(c.Completion);
        todo->Store(false);
    }
    QBuffer todoBuffer;
    todoBuffer.open(QIODevice::WriteOnly);
    ToDosToICalStream(todos, todoBuffer, nullptr, false, nullptr);
    doc = vexatest::CheckICalDocument(todoBuffer.data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    // The documents are matched to the cases by position, so this needs the to-dos written in the
    // order in which they were added. The limit must follow the number of cases.
    for (int i = 0; i < 4; ++i) {
        const QStringList todo = doc.Component(QStringLiteral("VTODO"), i);
        EXPECT_EQ(doc.Property(todo, QStringLiteral("PRIORITY")), QLatin1String(cases[i].PriorityLine)) << i;
        EXPECT_EQ(doc.Property(todo, QStringLiteral("PERCENT-COMPLETE")), QLatin1String(cases[i].PercentLine))
            << i;
        EXPECT_EQ(doc.Property(todo, QStringLiteral("STATUS")), QLatin1String(cases[i].StatusLine)) << i;
        // The COMPLETED line must be there exactly when the status says so, in this table only for
        // the case with 100 percent.
        EXPECT_EQ(doc.Property(todo, QStringLiteral("COMPLETED")).isEmpty(), cases[i].StatusLine[0] == 0) << i;
    }
}

// The series runs for five days from 10 May at 18:00. The day after next is moved to 19:00 with a
// new title, and the day after that is dropped. The first change must come out as a second VEVENT
// and the second as an EXDATE line of the series.
TEST_F(MailSendingDBTest, aTimedSeriesIsWrittenInItsZoneWithItsChangedAndDeletedDays) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    auto events = Events();
    TTask* master = NewEvent(*events, QStringLiteral("Standup"), Day, 18);
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(Day);
    rule.SetOccurCount(5);
    // The result is the position of the new exception. It is used at once to fetch the replacement
    // task, before another exception is added to the same collection.
    const qsizetype changed = rule.AddChangingException(TDateTime(Day.Value() + 2));
    TTask* replacement = rule.GetExceptions().Task(changed);
    replacement->SetTitle(QStringLiteral("Standup, late"));
    replacement->SetStartTime(TDateTime(Day.Value() + 2 + 19.0 / 24));
    replacement->SetEndTime(TDateTime(Day.Value() + 2 + 20.0 / 24));
    // An exception with a task replaces its day, and one with a null pointer removes it. This one
    // removes 13 May.
    rule.GetExceptions().Add(TTaskExceptions::KeyOf(TDateTime(Day.Value() + 3)), nullptr);
    TWriteTransaction tr(*DB);
    // The exceptions exist only in memory until this call. It runs inside a write transaction that
    // is committed before the loop, since the loop loads the series from the database again.
    rule.StoreFromExceptions(true);
    tr.Commit();
    // A file and an invitation to the series carry the same exceptions.
    for (const bool invite : {false, true}) {
    SCOPED_TRACE(invite ? "invitation" : "file");
    TTaskList list(*DB);
    list.Load(QString::number(master->idItem()));
    // The participant turns the list into something to invite to. It is not stored, and the list
    // is created anew in each pass.
    if (invite) list.Get(0)->Participants().AddNew()->SetEmail(QStringLiteral("ann@example.org"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EventsToICalStream(list, buffer, nullptr, invite, nullptr, false);
    const vexatest::TICalDocument doc = vexatest::CheckICalDocument(buffer.data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    const QStringList series = doc.Component(QStringLiteral("VEVENT"));
    EXPECT_EQ(doc.Property(series, QStringLiteral("DTSTART")),
              QStringLiteral("DTSTART;TZID=Europe/Berlin:20240510T180000"));
    // The removed day is named with the time the occurrence would have had, 18:00, and in the same
    // zone as DTSTART. A bare date would not match an occurrence of a series with times.
    EXPECT_EQ(doc.Property(series, QStringLiteral("EXDATE")),
              QStringLiteral("EXDATE;TZID=Europe/Berlin:20240513T180000"));
    EXPECT_FALSE(doc.Component(QStringLiteral("VTIMEZONE")).isEmpty());
    const QStringList late = doc.Component(QStringLiteral("VEVENT"), 1);
    EXPECT_EQ(doc.Property(late, QStringLiteral("UID")), doc.Property(series, QStringLiteral("UID")));
    // RECURRENCE-ID keeps the old start, 18:00 in Berlin or 16:00 UTC, because that is how a
    // reader finds the day to replace. The new start of 19:00 stands in DTSTART alone.
    EXPECT_EQ(doc.Property(late, QStringLiteral("RECURRENCE-ID")), QStringLiteral("RECURRENCE-ID:20240512T160000Z"));
    EXPECT_EQ(doc.Property(late, QStringLiteral("DTSTART")),
              QStringLiteral("DTSTART;TZID=Europe/Berlin:20240512T190000"));
    // Read back, both describe the series' exceptions again.
    iCal::TCalendar back;
    back.LoadFromBytes(buffer.data());
    ASSERT_EQ(back.Events.size(), 2u);
    ASSERT_EQ(back.Events[0]->ExDates.size(), 1u);
    // Times are counted in days, so 18:00 is 0.75 of a day. The tolerance of 1e-8 days is just
    // under a millisecond, enough for rounding but far too small to hide a wrong hour or zone.
    EXPECT_NEAR(back.Events[0]->ExDates[0].Value(), Day.Value() + 3 + 18.0 / 24, 1e-8);
    EXPECT_NEAR(back.Events[1]->RecurrenceIDAsDateTime().Value(), Day.Value() + 2 + 18.0 / 24, 1e-8);
    EXPECT_EQ(back.Events[1]->Summary, QStringLiteral("Standup, late"));
    }
}

// An answer goes to the organizer from the account that owns the invited address. The UID must be
// the one the organizer used, so it comes from the stored invitation row and not from the number
// of the local event.
TEST_F(MailSendingDBTest, answeringAnInvitationRepliesToTheOrganizer) {
    const qint32 work =
        AddAccount(QStringLiteral("Work"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@home.example"), true, 2);
    auto events = Events();
    TTask* task = Meeting(*events, QString::fromUtf8("Réunion"));
    task->SetOrganizerName(QStringLiteral("Olga"));
    task->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    task->Store(false);
    TSyncInfoList rows(*DB, stImpiCal);
    rows.Load(1, 1);
    rows.Add(4711, task->idItem(), 0, QStringLiteral("20240510T080000Z:abc-uid@example.org"), QString());
    rows.Store(false, false);

    // The address is written in capitals on purpose. It must still be matched with the Work
    // account, while the ATTENDEE line repeats it as it was given.
    ASSERT_TRUE(SendItemsAsInvitation(*DB, task->idItem(), QStringLiteral("ME@example.org"),
                                      iCal::cpsAccepted, false));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].idAccount, work);
    EXPECT_EQ(Messages[0].To, QStringLiteral("olga@example.org"));
    EXPECT_EQ(Messages[0].Subject, QString::fromUtf8("Réunion"));
    EXPECT_TRUE(Messages[0].ToGiven);
    EXPECT_EQ(FileNames(), QStringList({"invite.ics"}));
    const auto docs = CalendarFiles();
    const QStringList event = docs[0].Component(QStringLiteral("VEVENT"));
    EXPECT_TRUE(docs[0].Lines.contains(QStringLiteral("METHOD:REPLY")));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("UID")), QStringLiteral("UID:abc-uid@example.org"));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("RECURRENCE-ID")),
              QStringLiteral("RECURRENCE-ID:20240510T080000Z"));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("ATTENDEE")),
              QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:ME@example.org"));
    EXPECT_EQ(docs[0].Property(event, QStringLiteral("ORGANIZER")),
              QStringLiteral("ORGANIZER;CN=\"Olga\":mailto:olga@example.org"));

    // A to-do's answer carries its UID alone.
    TToDoList todos(*DB);
    TToDo* todo = NewToDo(todos, QStringLiteral("Report"));
    todo->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    todo->Store(false);
    TSyncInfoList todoRows(*DB, stImpiCal);
    todoRows.Load(1, 1);
    // This key has no colon and so no occurrence part. The whole text is the UID.
    todoRows.Add(4712, todo->idItem(), 0, QStringLiteral("todo-uid"), QString());
    todoRows.Store(false, false);
    ASSERT_TRUE(SendItemsAsInvitation(*DB, todo->idItem(), QStringLiteral("me@home.example"),
                                      iCal::cpsDeclined, false));
    const auto todoDocs = CalendarFiles();
    const QStringList vtodo = todoDocs[0].Component(QStringLiteral("VTODO"));
    EXPECT_EQ(todoDocs[0].Property(vtodo, QStringLiteral("UID")), QStringLiteral("UID:todo-uid"));
    EXPECT_TRUE(todoDocs[0]
                    .Property(vtodo, QStringLiteral("ATTENDEE"))
                    .contains(QLatin1String(";PARTSTAT=DECLINED")));
    // The second address belongs to the Home account, so the account is chosen anew for each
    // answer.
    EXPECT_NE(Messages.last().idAccount, work);
}

// Each of the three conditions is broken on its own while the others hold, so a refusal can be put
// down to one cause. The last call meets all three.
TEST_F(MailSendingDBTest, anAnswerNeedsASendingAccountAnInvitationRowAndAnOrganizer) {
    auto events = Events();
    TTask* imported = Meeting(*events, QStringLiteral("Imported"));
    imported->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    imported->Store(false);
    // This event gets an invitation row below but no organizer, so there would be nobody to
    // answer. The next one has an organizer but no row.
    TTask* noOrganizer = Meeting(*events, QStringLiteral("Own"));
    TTask* noRow = Meeting(*events, QStringLiteral("Other"));
    noRow->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    noRow->Store(false);
    TSyncInfoList rows(*DB, stImpiCal);
    rows.Load(1, 1);
    rows.Add(1, imported->idItem(), 0, QStringLiteral("u1"), QString());
    rows.Add(2, noOrganizer->idItem(), 0, QStringLiteral("u2"), QString());
    rows.Store(false, false);

    // No account that can send: an IMAP account without an Outbox.
    const qint32 reader = AddAccount(QStringLiteral("Reader"), QString(), QStringLiteral("me@example.org"), false, 1);
    Exec(QStringLiteral("update MailAccountView set InProtocol=1 where idAccount=%1").arg(reader));
    EXPECT_FALSE(SendItemsAsInvitation(*DB, imported->idItem(), QStringLiteral("me@example.org"),
                                       iCal::cpsAccepted, false));
    // The default account decides.
    const qint32 sender = AddAccount(QStringLiteral("Sender"), QString(), QStringLiteral("me@example.org"), true, 2);
    // Both accounts have the same address, and the reader has the lower index, so without this
    // preference it would remain the default and the refusals below could still be its doing.
    if (DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ParamView")) == 0)
        Exec(QStringLiteral("insert into ParamView (MailDefAccount) values (%1)").arg(sender));
    else
        Exec(QStringLiteral("update ParamView set MailDefAccount=%1").arg(sender));
    EXPECT_FALSE(SendItemsAsInvitation(*DB, noOrganizer->idItem(), QStringLiteral("me@example.org"),
                                       iCal::cpsAccepted, false));
    EXPECT_FALSE(SendItemsAsInvitation(*DB, noRow->idItem(), QStringLiteral("me@example.org"),
                                       iCal::cpsAccepted, false));
    // Checked after all the refusals together: a call that returns false must not have handed over
    // a mail before giving up.
    EXPECT_TRUE(Messages.isEmpty());
    // The same event was refused above while only the reader account existed. That it goes out now
    // shows that the account was the cause.
    EXPECT_TRUE(SendItemsAsInvitation(*DB, imported->idItem(), QStringLiteral("me@example.org"),
                                      iCal::cpsTentative, false));
    EXPECT_EQ(Messages.size(), 1);
}

// Here the sending is started by the item model, which reaches the mail code only through an
// installed mailer. The calendar file must still come out as a cancellation.
TEST_F(MailSendingDBTest, theItemModelsMailerSendsInvitationsAndCancellations) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    InstallMailSending();
    auto events = Events();
    TTask* task = Meeting(*events, QStringLiteral("Sync"));
    ASSERT_TRUE(HasICalendarMailer());
    TPromptAnswerer answers;
    EXPECT_TRUE(SendCancellation(task, true, false));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0].Subject, QStringLiteral("Cancelled: Sync"));
    // Only the address is looked for, since the addressee may be written together with a name.
    EXPECT_TRUE(Messages[0].To.contains(QLatin1String("ann@example.org")));
    const auto docs = CalendarFiles();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_TRUE(docs[0].Lines.contains(QStringLiteral("METHOD:CANCEL")));
    // The mailer is global and TearDown does not clear it, so the test takes it out itself.
    // Otherwise later tests would run with it still installed.
    SetICalendarMailer({});
}

} // namespace

namespace {

// UNTIL of a series written with TZID is the UTC instant of the last day's
// local end, so the evening occurrences of that day count elsewhere too
// (labelled as UTC, the local end would drop those after 19:59 in New York).
TEST_F(MailSendingDBTest, aTimedSeriesEndsAtTheUTCInstantOfItsLastDaysLocalEnd) {
    // The last day is 24 May, which ends at 23:59:59 local time. Berlin is two hours ahead of UTC,
    // giving 21:59:59 on the same day, and New York is four hours behind, giving 03:59:59 on 25
    // May.
    const struct {
        const char* Zone;
        const char* Until;
    } zones[] = {{"Europe/Berlin", "20240524T215959Z"}, {"America/New_York", "20240525T035959Z"}};
    for (const auto& z : zones) {
        SetZone(z.Zone);
        // A morning time, an evening time and one shortly before midnight. In New York 20:30 and
        // 23:30 are already the next day in UTC, where a wrong end would lose the last occurrence.
        // The event lasts a quarter of an hour, so even the latest one ends on its own day.
        for (const double hour : {9.0, 20.5, 23.5}) {
            auto events = Events();
            TTask* task = NewEvent(*events, QStringLiteral("Weekly"), Day, 9);
            task->SetStartTime(TDateTime(Day.Value() + hour / 24));
            task->SetEndTime(TDateTime(Day.Value() + (hour + 0.25) / 24));
            task->Store(false);
            TTaskRepeatInfo& rule = task->RepeatInfo();
            rule.SetStartDate(Day);
            rule.SetRepeatType(rtWeekly);
            // Monday and Friday in every second week. From Friday 10 May this gives 10, 20 and 24
            // May: the Monday of the first week lies before the start, and the week from 13 May is
            // skipped.
            rule.SetWeekMask((1 << 0) | (1 << 4));
            rule.SetNumber(2);
            rule.SetEndDate(TDateTime(Day + 14.0));
            rule.Store(false);
            task->Store(false);
            TTaskList list(*DB);
            list.Load(QString::number(task->idItem()));
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            EventsToICalStream(list, buffer, nullptr, false, nullptr, false);
            const vexatest::TICalDocument doc = vexatest::CheckICalDocument(buffer.data());
            EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
            const QStringList event = doc.Component(QStringLiteral("VEVENT"));
            EXPECT_TRUE(doc.Property(event, QStringLiteral("DTSTART"))
                            .startsWith(QStringLiteral("DTSTART;TZID=%1:").arg(QLatin1String(z.Zone))));
            const QString rrule = doc.Property(event, QStringLiteral("RRULE"));
            EXPECT_EQ(rrule, QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,FR;UNTIL=%1;INTERVAL=2")
                                 .arg(QLatin1String(z.Until)))
                << z.Zone;
            // What other programs make of it: the program's own dates, the
            // last day's evening included.
            const vexatest::TICalOccurrences theirs = vexatest::ExpandICalRule(
                rrule.mid(6), task->StartTime(), TDateTime(Day + 60.0));
            EXPECT_TRUE(theirs.Errors.isEmpty()) << theirs.Errors.join(u'\n').toStdString();
            TTaskRepeatInfo& own = task->RepeatInfo();
            own.Load();
            // The sizes must agree before the loop indexes both lists with the same k. A different
            // number of dates is also the plainest sign of a wrong end. The rule was expanded over
            // 60 days, so dates after the 24th would be seen.
            ASSERT_EQ(theirs.Starts.size(), own.Dates().size()) << z.Zone << " at " << hour;
            // Rounding down leaves the day and drops the time, so this compares dates only and
            // does not depend on whether the program's own list carries a time of day.
            for (size_t k = 0; k < theirs.Starts.size(); ++k)
                EXPECT_EQ(std::floor(theirs.Starts[k].Value()), std::floor(own.Dates()[k].Value()))
                    << z.Zone << " at " << hour << ", date " << k;
            EXPECT_EQ(std::floor(theirs.Starts.back().Value()), Day + 14.0) << z.Zone << " at " << hour;
        }
    }
}

// The event has one attachment stored in the database and two that are only paths on disk, one of
// which does not exist. The mail is then composed twice, once for the composer and once for the
// desktop.
TEST_F(MailSendingDBTest, anItemsMailCarriesItsFilesAndLeavesOutMissingLinkedOnes) {
    auto events = Events();
    TTask* task = NewEvent(*events, QStringLiteral("Trip"), Day);
    task->Store(false);
    AttachStored(task->idItem(), QStringLiteral("plan.txt"), QByteArray("go"));
    const QString present = Temp.File(QStringLiteral("ticket.pdf"));
    {
        QFile file(present);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
    }
    {
        TAttachmentList list(*DB, task->idItem());
        // Only a path is set and no data is loaded, which makes these links. The second path is
        // never created, and it must not stop the mail.
        list.AddNew()->SetFileName(present);
        list.AddNew()->SetFileName(Temp.File(QStringLiteral("gone.pdf")));
        list.Store(false);
    }
    // With an account the composer is asked for the item's files.
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    ASSERT_TRUE(ComposeMail(*DB, QStringLiteral("About the trip"), QStringLiteral("See"), task->idItem(),
                            QStringLiteral("ann@example.org")));
    ASSERT_EQ(Messages.size(), 1);
    // The composer gets the number of the item and can fetch the files through it, so nothing is
    // opened on the desktop.
    EXPECT_EQ(Messages[0].ItemID, task->idItem());
    EXPECT_TRUE(Opened.isEmpty());

    // Without one the files wait in a folder beside the desktop's mail program.
    ModuleEnabled[miMail] = false;
    ASSERT_TRUE(ComposeMail(*DB, QStringLiteral("About the trip"), QStringLiteral("See"), task->idItem(),
                            QStringLiteral("Ann <ann@example.org>")));
    // Still the one message from before, so the second mail did not also reach the composer.
    EXPECT_EQ(Messages.size(), 1);
    ASSERT_EQ(Opened.size(), 2);
    // The mailto address holds the bare address, so the name and the angle brackets of the
    // addressee have been dropped.
    EXPECT_EQ(Opened[0].toString(), QStringLiteral("mailto:ann@example.org?subject=About the trip&body=See"));
    QStringList files = QDir(Opened[1].toLocalFile()).entryList(QDir::Files);
    files.sort();
    // The stored file was written out and the existing linked one copied beside it. The missing
    // one is left out, although the call returned true.
    EXPECT_EQ(files, QStringList({"plan.txt", "ticket.pdf"}));
    // One folder is noted for both files. This is the list that the removal at the end works from.
    EXPECT_EQ(MailAttachmentFolders().size(), 1);
}

// A formatted body points at its pictures by content id, so the id has to travel with the file. If
// it were lost, the composer could not tell which attachment belongs to the image tag.
TEST_F(MailSendingDBTest, aFormattedBodysPicturesReachTheComposerWithTheirContentIds) {
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), true, 1);
    // The list has owner 0 and is never stored. The files are taken from memory, so a mail can
    // carry attachments that belong to no item.
    TAttachmentList list(*DB, 0);
    TAttachment* picture = list.AddNew();
    picture->SetFileName(QStringLiteral("image1.png"));
    picture->LoadDataFromStream(TMemoryStream(QByteArray("\x89PNG")));
    // The id is kept with its cid: prefix, exactly as the image tag in the body writes it, and is
    // expected unchanged in the message.
    picture->CID = QStringLiteral("cid:1");
    TAttachment* plain = list.AddNew();
    plain->SetFileName(QStringLiteral("plan.txt"));
    plain->LoadDataFromStream(TMemoryStream(QByteArray("go")));
    ASSERT_TRUE(SendMailMessage(*DB, QStringLiteral("Page"), QStringLiteral("<p><img src=\"cid:1\"></p>"), &list,
                                QString(), false));
    ASSERT_EQ(Messages.size(), 1);
    ASSERT_EQ(Messages[0].Files.size(), 2);
    EXPECT_EQ(Messages[0].Files[0].CID, QStringLiteral("cid:1"));
    EXPECT_EQ(Messages[0].Files[0].Data, QByteArray("\x89PNG"));
    // A file without an id must stay an ordinary attachment. Both files are passed on in the order
    // of the list.
    EXPECT_TRUE(Messages[0].Files[1].CID.isEmpty());
}

// Links and the question about an account are answered for whichever database is open at the
// moment of asking, so the answers change as the database does.
TEST_F(MailSendingDBTest, linkQuestionsAnswerForTheOpenDatabase) {
    TDB* open = DB.get();
    // The lambda captures the variable by reference, so setting open to null further down takes
    // effect without installing anything again.
    InstallLinkQuestions([&open] { return open; });
    const TLinkServices& links = LinkServices();
    TItemLinkTarget target;
    // No note with this number is created. Resolving a link yields the module and the number from
    // its text and does not need the item to exist.
    const QString link = GetItemLink(*DB, itNote, 4711);
    ASSERT_TRUE(links.ResolveItemLink(link, target));
    EXPECT_EQ(target.Module, int(miNotes));
    EXPECT_EQ(target.ID, 4711);
    // This link names another database file, so its number would mean a different item here and
    // must not be resolved.
    EXPECT_FALSE(links.ResolveItemLink(QStringLiteral("vexa:///elsewhere/x.vexa/notes/3"), target));
    EXPECT_FALSE(links.HasDefaultMailAccount());
    // The account has no outgoing server and still counts, since the question is only whether
    // there is a default account.
    AddAccount(QStringLiteral("Home"), QStringLiteral("Me"), QStringLiteral("me@example.org"), false, 1);
    EXPECT_TRUE(links.HasDefaultMailAccount());
    // With no database open, both questions must answer false and not reach through the null
    // pointer. The same link was resolved above.
    open = nullptr;
    EXPECT_FALSE(links.HasDefaultMailAccount());
    EXPECT_FALSE(links.ResolveItemLink(link, target));
    // The installed lambda refers to a local variable of this test, so it has to be removed before
    // the test returns.
    SetLinkQuestions({}, {});
}

} // namespace
