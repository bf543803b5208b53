// Calendar replies and cancellations arriving by mail update the event
// they name; the small mail look-ups beside them.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/utils/Hashes.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailInvitation.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"

namespace {

using vexatest::MailModelDBTest;

// Feeds mails with calendar parts to ProcessInvitationReply and checks what becomes of the stored
// meeting, the message's processed mark and the notices shown. A test stores a meeting, builds the
// calendar text with Reply or Cancel, wraps it into a raw mail with Answer, and then reads the
// meeting back through a new list, so it sees the database and not an object in memory. Notices
// collects what the sink receives, and tests with several steps empty it between them. The later
// tests call the calendar reader, the organiser and address look-ups and the last mail dates
// directly.
QByteArray InviteCrlf(const QByteArray& Text) {
    QByteArray t(Text);
    // Expects bare line feeds: a text that already had \r\n would come out with \r\r\n.
    t.replace("\n", "\r\n");
    return t;
}

class MailInvitationDBTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        // The three invitation texts are added to a full copy of the base texts, and the whole set
        // is installed again, so the folder and account names stay available.
        TLangTexts texts = vexatest::MailModelTestTexts();
        texts.insert(6179, QStringLiteral("Accepted|Tentative|Declined"));
        texts.insert(6194, QStringLiteral("Cancelled"));
        texts.insert(6196, QStringLiteral("Meeting cancelled"));
        SetLangTexts(texts);
        // The sink captures this fixture, so TearDown has to take it out before the fixture goes
        // away.
        SetInvitationNoticeSink([this](const QString& Entry) { Notices << Entry; });
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        TMailIdentity* me = Account->GetDefIdentity();
        me->SetUserName(QStringLiteral("Me"));
        me->SetEmail(QStringLiteral("me@example.org"));
        me->Store(false);
        Account->SetModified(true);
        Account->Store(false);
        Calendar = qint32(NewItemID(itCalendar));
        // NewMeeting files its events under this calendar, so the row has to exist before a test
        // stores one.
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', "
                            "0, 0)")
                 .arg(Calendar));
    }
    // Runs against the order of SetUp: first the sink that points at this object, then the account
    // list built on the database, and the base class last.
    void TearDown() override {
        SetInvitationNoticeSink({});
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    // A stored meeting organised by Olga with Ann invited.
    qint64 NewMeeting(const QString& Organizer = QStringLiteral("olga@example.org")) {
        // The list is local and owns the event, so only the id leaves the method. Tests get at the
        // meeting again through Load.
        TTaskList events(*DB);
        TTask* event = events.AddNew();
        event->SetidCalendar(Calendar);
        event->SetTitle(QStringLiteral("Planning"));
        TParticipant* ann = event->Participants().AddNew();
        ann->SetName(QStringLiteral("Ann"));
        ann->SetEmail(QStringLiteral("Ann@Example.org"));
        event->SetOrganizerEMail(Organizer);
        event->Store(false);
        return event->idItem();
    }
    // Hands out the list and not the event, because the event and its participants belong to the
    // list. A pointer taken from it may be used while the list lives; in a one-line check the
    // temporary list lasts to the end of the full expression.
    std::unique_ptr<TTaskList> Load(qint64 ID) {
        auto events = std::make_unique<TTaskList>(*DB);
        events->Load(QString::number(ID));
        return events;
    }
    // A received message from From with a calendar part.
    TMessage* Answer(TMessageList& List, const QString& From, const QString& Calendar) {
        // The parameter Calendar hides the fixture's calendar id of the same name here. The text
        // is put together with bare line feeds, and InviteCrlf converts the whole mail once at the
        // end, calendar part included.
        QByteArray raw = "From: " + From.toUtf8() +
                         "\nTo: me@example.org\nSubject: Answer\nMIME-Version: 1.0\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n"
                         "See the calendar part.\n--b\nContent-Type: text/calendar\n"
                         "Content-Disposition: attachment; filename=\"reply.ics\"\n\n" +
                         Calendar.toUtf8() + "\n--b--\n";
        // The message belongs to List, so the returned pointer is good only as long as the
        // caller's list.
        TMessage* m = List.AddNew();
        m->SetSourceText(InviteCrlf(raw));
        // Needed for the reply to be looked at: badCalendarPartsChangeNothing puts another account
        // id in its place and expects no processing.
        m->SetidAccount(Account->GetidAccount());
        return m;
    }
    static QString Reply(const QString& Attendee, const QString& Status, const QString& UID,
                         const QString& Extra = QString()) {
        // The ATTENDEE line is folded before mailto, so each reply built here also needs unfolding
        // before its address can be read. Extra stands directly before UID and must bring its own
        // line feed; left empty, BEGIN:VEVENT is followed by the UID line. The four values go in
        // with one arg call, so a percent sign inside a value is not taken for a placeholder.
        return QStringLiteral("BEGIN:VCALENDAR\nMETHOD:REPLY\nBEGIN:VEVENT\n%4UID:%3\nATTENDEE;PARTSTAT=%2;CN=X:\n"
                              " mailto:%1\nEND:VEVENT\nEND:VCALENDAR")
            .arg(Attendee, Status, UID, Extra);
    }
    static QString Cancel(const QString& UID) {
        // The attendee is the fixture's own account address and not the sender, unlike in Reply,
        // where the tests mostly use the same address for both.
        return QStringLiteral("BEGIN:VCALENDAR\nMETHOD:CANCEL\nBEGIN:VEVENT\nUID:%1\n"
                              "ATTENDEE;CN=Me:mailto:me@example.org\nEND:VEVENT\nEND:VCALENDAR")
            .arg(UID);
    }
    TParticipant* Find(TBaseTask& Item, const QString& EMail) {
        for (qsizetype i = 0; i < Item.Participants().Count(); ++i)
            if (Item.Participants().Get(i)->Email().compare(EMail, Qt::CaseInsensitive) == 0)
                return Item.Participants().Get(i);
        return nullptr;
    }

    std::unique_ptr<TMailAccountList> Accounts;
    // Points into Accounts and must not be used once that list is reset.
    TMailAccount* Account = nullptr;
    qint32 Calendar = 0;
    // One entry per notice, as title, equals sign and detail. Filled by the sink set in SetUp.
    QStringList Notices;
};

// All rows work on the same stored meeting, so their order matters: the status one row leaves is
// where the next one starts.
TEST_F(MailInvitationDBTest, repliesSetTheAttendeesAnswer) {
    const qint64 id = NewMeeting();
    const QString uid = QString::number(id);
    struct Case {
        const char* From;
        const char* Status;
        int Expected; // the stored status; -1 no such participant
        bool Processed;
        const char* Notice;
    };
    // DELEGATED is not an answer that gets stored, so its row expects the Declined of the row
    // before, no processed mark and no notice. The last row answers for somebody who was not
    // invited, and that adds a participant.
    const Case cases[] = {
        {"ann@example.org", "ACCEPTED", tpsAccepted, true, "Accepted=Ann <Ann@Example.org>"},
        {"ANN@example.org", "TENTATIVE", tpsTentative, true, "Tentative=Ann <Ann@Example.org>"},
        {"ann@example.org", "DECLINED", tpsDeclined, true, "Declined=Ann <Ann@Example.org>"},
        {"ann@example.org", "DELEGATED", tpsDeclined, false, ""},
        {"new@example.org", "ACCEPTED", tpsAccepted, true, "Accepted=new@example.org <new@example.org>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        Notices.clear();
        TMessageList messages(*DB);
        TMessage* m = Answer(messages, QString::fromLatin1(c.From), Reply(QString::fromLatin1(c.From), QString::fromLatin1(c.Status), uid));
        ProcessInvitationReply(*m);
        EXPECT_EQ(m->HasProcessedInvite(), c.Processed);
        // Joined with a bar, a second unexpected notice would make the texts differ; an empty text
        // means no notice at all.
        EXPECT_EQ(Notices.join(u'|'), QString::fromLatin1(c.Notice));
        auto events = Load(id);
        ASSERT_EQ(events->Count(), 1);
        TParticipant* p = Find(*events->Get(0), QString::fromLatin1(c.From));
        ASSERT_TRUE(p);
        EXPECT_EQ(int(p->Status()), c.Expected);
    }
    auto events = Load(id);
    TParticipant* added = Find(*events->Get(0), QStringLiteral("new@example.org"));
    ASSERT_TRUE(added);
    // Somebody who answers without having been invited is added as optional. The name is the
    // address, although the reply carries CN=X, so the name in the calendar text is not used.
    EXPECT_TRUE(added->Optional());
    EXPECT_EQ(added->Name(), QStringLiteral("new@example.org"));
    // Ann and the added one. The four replies from Ann, one of them in capitals, made no second
    // entry for her.
    EXPECT_EQ(events->Get(0)->Participants().Count(), 2);

    // The same message again changes nothing.
    TMessageList messages(*DB);
    TMessage* m = Answer(messages, QStringLiteral("ann@example.org"),
                         Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"), uid));
    // With the mark already set the reply is passed over: it says ACCEPTED, yet the status checked
    // below is still the Declined from the third row.
    m->SetHasProcessedInvite(true);
    Notices.clear();
    ProcessInvitationReply(*m);
    EXPECT_EQ(Notices, QStringList());
    EXPECT_EQ(int(Find(*Load(id)->Get(0), QStringLiteral("ann@example.org"))->Status()), int(tpsDeclined));
}

// Arriving mail (a list that knows its messages are new) and mail of the
// database go the same way: the reply is read from a calendar part and from a
// message that is a calendar as a whole, never from plain text.
TEST_F(MailInvitationDBTest, repliesOfEveryShapeWhetherArrivingOrNot) {
    struct Case {
        const char* Name;
        const char* Head; // the top-level headers after MIME-Version
        bool Multipart;
        bool Processed;
    };
    // The last two rows are both text/plain and differ in the disposition: as the body of the mail
    // the calendar text is ignored, as an attachment named r.ics it is read. The folded row has
    // its type on the line after the header name.
    const Case cases[] = {
        {"calendar part", "", true, true},
        {"calendar message", "Content-Type: text/calendar; method=REPLY\n", false, true},
        {"calendar message, folded type", "Content-Type:\n text/calendar\n", false, true},
        {"plain text", "Content-Type: text/plain; charset=us-ascii\n", false, false},
        {"plain text as attachment", "Content-Type: text/plain\nContent-Disposition: attachment; filename=r.ics\n",
         false, true},
    };
    for (const bool arriving : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (arriving ? " arriving" : ""));
            // A new meeting for each case, so Ann starts without an answer. With a shared one, an
            // acceptance from an earlier row would still be there when the plain text row expects
            // none.
            const qint64 id = NewMeeting();
            const QString reply = Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"), QString::number(id));
            TMessageList messages(*DB);
            messages.SetAssumeNotStored(arriving);
            TMessage* m = nullptr;
            if (c.Multipart) {
                m = Answer(messages, QStringLiteral("ann@example.org"), reply);
            } else {
                m = messages.AddNew();
                // Each Head used here ends with its own line feed, so the single one added after
                // it makes the blank line that ends the headers.
                m->SetSourceText(InviteCrlf("From: ann@example.org\nTo: me@example.org\nSubject: Answer\n"
                                            "MIME-Version: 1.0\n" +
                                            QByteArray(c.Head) + "\n" + reply.toUtf8() + "\n"));
                m->SetidAccount(Account->GetidAccount());
            }
            ProcessInvitationReply(*m);
            EXPECT_EQ(m->HasProcessedInvite(), c.Processed);
            // The list owns the participant: it is kept while the test reads it.
            const auto loaded = Load(id);
            TParticipant* p = Find(*loaded->Get(0), QStringLiteral("ann@example.org"));
            ASSERT_TRUE(p);
            // Compares two truths, so it fails both when a processed reply did not set Accepted
            // and when an ignored one did.
            EXPECT_EQ(int(p->Status()) == int(tpsAccepted), c.Processed);
        }
    }
}

TEST_F(MailInvitationDBTest, anOccurrenceIsFoundThroughItsMapping) {
    const qint64 id = NewMeeting();
    // Ends with a line feed because Reply puts UID right behind it.
    const QString recurrence = QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20240110T100000\n");
    // Without a mapping the occurrence key is no number: nothing happens.
    {
        TMessageList messages(*DB);
        // The UID is the meeting's real id, but the recurrence text goes in front of it, so the
        // key is no longer that plain number and the meeting is not found.
        TMessage* m = Answer(messages, QStringLiteral("ann@example.org"),
                             Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"),
                                   QString::number(id), recurrence));
        ProcessInvitationReply(*m);
        EXPECT_FALSE(m->HasProcessedInvite());
        EXPECT_EQ(int(Find(*Load(id)->Get(0), QStringLiteral("ann@example.org"))->Status()), int(tpsNeedsAction));
    }
    // The text after "RECURRENCE-ID" and one separator, then the UID.
    const QString key = QStringLiteral("TZID=Europe/Berlin:20240110T100000series-1");
    {
        TSyncInfoList mappings(*DB, stImpiCal);
        mappings.Load(1, 1);
        // The mapping leads from the hash of the key to the event id, and the key text is stored
        // with it. The key must match the one made from the mail character for character, or the
        // hash differs.
        mappings.Add(TextHash64(key), id, key, QString());
        mappings.Store(false, false);
    }
    TMessageList messages(*DB);
    // series-1 is no number, so the event can be reached through the mapping alone.
    TMessage* m = Answer(messages, QStringLiteral("ann@example.org"),
                         Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"),
                               QStringLiteral("series-1"), recurrence));
    ProcessInvitationReply(*m);
    EXPECT_TRUE(m->HasProcessedInvite());
    EXPECT_EQ(int(Find(*Load(id)->Get(0), QStringLiteral("ann@example.org"))->Status()), int(tpsAccepted));
}

TEST_F(MailInvitationDBTest, onlyTheOrganiserCancels) {
    const qint64 id = NewMeeting();
    QStringList logged;
    // Writes into a local list, so the sink is taken out again before the test ends.
    SetInvitationLogSink([&](const QString& Line) { logged << Line; });
    const struct {
        const char* From;
        // The state of the event after this row, not whether this mail caused it: the third row
        // expects true because the second one cancelled the meeting.
        bool Cancelled;
        const char* Notices;
    } cases[] = {
        {"mallory@example.org", false, ""},
        {"Olga@Example.org", true, "Meeting cancelled=Planning"},
        // Once cancelled, a second copy changes nothing and shows nothing.
        {"olga@example.org", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.From);
        Notices.clear();
        TMessageList messages(*DB);
        TMessage* m = Answer(messages, QString::fromLatin1(c.From), Cancel(QString::number(id)));
        ProcessInvitationReply(*m);
        // Holds for the accepted cancellation as well: the processed mark belongs to replies.
        EXPECT_FALSE(m->HasProcessedInvite());
        EXPECT_EQ(Notices.join(u'|'), QString::fromLatin1(c.Notices));
        auto events = Load(id);
        EXPECT_EQ(events->Get(0)->OrganizerCancelled(), c.Cancelled);
        EXPECT_EQ(events->Get(0)->TitleHTML().startsWith(QStringLiteral("<b>Cancelled: </b>")), c.Cancelled);
        // Counts the word, so a second cancellation that put another mark in front of the title
        // would show up as 2.
        EXPECT_EQ(events->Get(0)->TitleHTML().count(QStringLiteral("Cancelled")), c.Cancelled ? 1 : 0);
    }
    SetInvitationLogSink({});
    // Only the refused sender is logged. The organiser's first cancellation and its repeat leave
    // no line.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("mallory@example.org")));
}

TEST_F(MailInvitationDBTest, theFirstRulePassReadsTheReplyFirst) {
    const qint64 id = NewMeeting();
    TMailRuleList rules(*DB);
    // The flag says whether the pass comes after the spam test. The later pass is tried first, on
    // the untouched meeting, and must leave the reply unread.
    for (bool pass : {true, false}) {
        TMessageList messages(*DB);
        TMessage* m = Answer(messages, QStringLiteral("ann@example.org"),
                             Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"), QString::number(id)));
        // The rule list is empty, so the result is false in both passes, even in the one that
        // reads the reply: that does not count as a rule having fired.
        EXPECT_FALSE(rules.ProcessMessage(*m, pass));
        EXPECT_EQ(m->HasProcessedInvite(), !pass) << "only the pass before the spam test";
    }
    EXPECT_EQ(int(Find(*Load(id)->Get(0), QStringLiteral("ann@example.org"))->Status()), int(tpsAccepted));
}

TEST_F(MailInvitationDBTest, badCalendarPartsChangeNothing) {
    const qint64 id = NewMeeting();
    const QString uid = QString::number(id);
    const struct {
        const char* What;
        QString Calendar;
    } cases[] = {
        {"no UID", QStringLiteral("BEGIN:VCALENDAR\nMETHOD:REPLY\nATTENDEE;PARTSTAT=ACCEPTED:mailto:ann@example.org\n"
                                  "END:VCALENDAR")},
        {"no METHOD", QStringLiteral("BEGIN:VCALENDAR\nUID:%1\nATTENDEE;PARTSTAT=ACCEPTED:mailto:ann@example.org\n"
                                     "END:VCALENDAR")
                          .arg(uid)},
        {"other attendees only",
         QStringLiteral("BEGIN:VCALENDAR\nMETHOD:REPLY\nUID:%1\nATTENDEE;PARTSTAT=ACCEPTED:mailto:zed@example.org\n"
                        "ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@example.org\nEND:VCALENDAR")
             .arg(uid)},
        {"unknown id", Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"), QStringLiteral("123"))},
        {"neither mapped nor a number",
         Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"), QStringLiteral("abc@host"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TMessageList messages(*DB);
        TMessage* m = Answer(messages, QStringLiteral("ann@example.org"), c.Calendar);
        ProcessInvitationReply(*m);
        EXPECT_FALSE(m->HasProcessedInvite());
        EXPECT_EQ(int(Find(*Load(id)->Get(0), QStringLiteral("ann@example.org"))->Status()), int(tpsNeedsAction));
    }
    // Mail without an account of its own is not looked at.
    TMessageList messages(*DB);
    TMessage* m = Answer(messages, QStringLiteral("ann@example.org"),
                         Reply(QStringLiteral("ann@example.org"), QStringLiteral("ACCEPTED"), uid));
    // Replaces the account id that Answer set. The calendar text is a valid acceptance, so the
    // account is the only reason left for ignoring it.
    m->SetidAccount(1);
    ProcessInvitationReply(*m);
    EXPECT_FALSE(m->HasProcessedInvite());
    // Notices is not emptied anywhere in this test, so this covers the bad parts above too.
    EXPECT_EQ(Notices, QStringList());
}

TEST_F(MailInvitationDBTest, readCalendarReplyScansUpwards) {
    TAttachmentList list(*DB, 0);
    // The search goes up from the sender's ATTENDEE line and a later find replaces an earlier one:
    // from the attendee it meets bottom and then top, and top stays. METHOD:CANCEL above a
    // DECLINED attendee gives 4 instead of 3. A RECURRENCE-ID goes in front of the UID even when
    // it stands below it, so s and 2024 give 2024s.
    const struct {
        const char* What;
        const char* Text;
        // 1 accepted, 2 tentative, 3 declined, 4 cancelled, 0 for any other status. The key is
        // filled in for 0 as well.
        int Code;
        const char* Key;
    } cases[] = {
        {"accepted", "UID:u1\nATTENDEE;PARTSTAT=ACCEPTED:mailto:Ann@x.org", 1, "u1"},
        {"folded line", "UID:u1\nATTENDEE;PARTSTAT=TENT\n ATIVE:mailto:ann@x.org", 2, "u1"},
        {"cancel above the attendee", "METHOD:CANCEL\nUID:u2\nATTENDEE;PARTSTAT=DECLINED:mailto:ann@x.org", 4, "u2"},
        {"topmost UID wins", "UID:top\nUID:bottom\nATTENDEE;PARTSTAT=DECLINED:mailto:ann@x.org", 3, "top"},
        {"recurrence in front", "UID:s\nRECURRENCE-ID:2024\nATTENDEE;PARTSTAT=ACCEPTED:mailto:ann@x.org", 1,
         "2024s"},
        {"other status", "UID:u\nATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:ann@x.org", 0, "u"},
    };
    for (const auto& c : cases) {
        TAttachment* a = list.AddNew();
        a->SetFileName(QStringLiteral("r.ics"));
        a->SetAsString(QString::fromLatin1(c.Text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        // A leftover value shows that the key is replaced and not added to.
        QString key = QStringLiteral("stale");
        EXPECT_EQ(ReadCalendarReply(QStringLiteral("ANN@x.org"), *a, key), c.Code) << c.What;
        EXPECT_EQ(key, QString::fromLatin1(c.Key)) << c.What;
    }
}

TEST_F(MailInvitationDBTest, lookupsBesideTheReplies) {
    // The organiser test: the user's own address is not foreign.
    TTaskList events(*DB);
    TTask* mine = events.AddNew();
    mine->SetOrganizerEMail(QStringLiteral("ME@example.org"));
    TTask* theirs = events.AddNew();
    theirs->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    // Has no organiser at all, which counts as not foreign with an account and without one.
    TTask* none = events.AddNew();
    EXPECT_FALSE(IsForeignOrganizer(*mine));
    EXPECT_TRUE(IsForeignOrganizer(*theirs));
    EXPECT_FALSE(IsForeignOrganizer(*none));
    EXPECT_EQ(GetAccountEMails(*DB), QStringLiteral("me@example.org"));
    // Account is not used after this line.
    Accounts->DeleteAccount(Account->GetidAccount());
    Exec(QStringLiteral("delete from MailAccountView"));
    EXPECT_TRUE(IsForeignOrganizer(*mine)) << "without an account every organiser is foreign";
    EXPECT_FALSE(IsForeignOrganizer(*none));

    // The date shown.
    TMessageList messages(*DB);
    TMessage* m = messages.AddNew();
    m->SetSent(TDateTime(3.0));
    m->SetReceived(TDateTime(5.0));
    EXPECT_EQ(m->GetMessageDate().Value(), 5.0);
    // With no received date the creation date is shown, not the sent date, which is still 3.0.
    m->SetReceived(TDateTime());
    // Makes sure the comparison below is not met by two empty dates.
    ASSERT_NE(m->Created().Value(), 0.0);
    EXPECT_EQ(m->GetMessageDate().Value(), m->Created().Value());
}

TEST_F(MailInvitationDBTest, lastMailDatesOverEveryAddressOfAContact) {
    TContactList contacts(*DB);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->SetFieldByID(5, QStringLiteral("Ann@Example.org"));
    // The second address of the same contact. The latest received mail belongs to this one and the
    // latest sent mail to the first, so a look-up by a single address would miss one of them.
    ann->SetFieldByID(14, QStringLiteral("ann.home@example.net"));
    ann->Store(false);
    struct Row {
        const char* Email;
        // In these rows type 0 goes with a received date, and types 1 and 2 go with a sent date.
        int Type;
        double Received, Sent;
    };
    // Of the received dates 100.5 and 200.25 the later must win, and of the sent dates 300.75 and
    // 150.0 the earlier row. The 900.0 of a stranger is the latest of all and must not count.
    const Row rows[] = {
        {"ann@example.org", 0, 100.5, 0}, {"ann.home@example.net", 0, 200.25, 0},
        {"ann@example.org", 1, 0, 300.75}, {"ann.home@example.net", 2, 0, 150.0},
        {"other@example.org", 0, 900.0, 0},
    };
    TMailFolder* folder = Account->Folders().AddNew();
    folder->SetName(QStringLiteral("Box"));
    Account->StoreFolders(false);
    QList<qint64> ids;
    for (const Row& r : rows) {
        const qint64 id = NewItemID(itMessage);
        // Kept in the order of rows, so ids[1] is the mail received at 200.25 and ids[2] the one
        // sent at 300.75.
        ids << id;
        TWriteTransaction tr(*DB);
        TSQL& insert = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                              "Headers, Body, BodyText, Received, Sent, MsgSize) values (:P0, 0, :P1, :P2, "
                              "current_timestamp, 'm', 'H', 'b', '', :P3, :P4, 10)"));
        insert.Params()[0].SetAsInt64(id);
        // The parent is a literal 0 in the statement, so parameter 1 is already the folder.
        insert.Params()[1].SetAsInt64(folder->idItem());
        insert.Params()[2].SetAsInt64(Account->GetidAccount());
        insert.Params()[3].SetAsDateTime(TDateTime(r.Received));
        insert.Params()[4].SetAsDateTime(TDateTime(r.Sent));
        insert.ExecQuery();
        TSQL& address = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into MessageEmailView (idMessage, Email, EmailType) values (:P0, :P1, :P2)"));
        address.Params()[0].SetAsInt64(id);
        address.Params()[1].SetAsString(QString::fromLatin1(r.Email));
        address.Params()[2].SetAsInteger(r.Type);
        address.ExecQuery();
        tr.Commit();
    }
    TDateTime sent, received;
    // No expected result is -1, so a look-up that left an id alone would be noticed.
    qint64 sentID = -1, receivedID = -1;
    GetLastMailDates(*DB, *ann, sent, received, sentID, receivedID);
    // The date has been through the database, so a tiny rounding difference is allowed.
    EXPECT_NEAR(received.Value(), 200.25, 1e-6);
    EXPECT_EQ(receivedID, ids[1]);
    EXPECT_NEAR(sent.Value(), 300.75, 1e-6);
    EXPECT_EQ(sentID, ids[2]);

    TContact* nobody = contacts.AddNew();
    nobody->SetFieldByID(1, QStringLiteral("No mail"));
    nobody->SetFieldByID(14, QStringLiteral("not an address"));
    // Uses the variables still filled with Ann's results, so the zeros below show that a contact
    // without usable addresses clears all four.
    GetLastMailDates(*DB, *nobody, sent, received, sentID, receivedID);
    EXPECT_EQ(sent.Value(), 0.0);
    EXPECT_EQ(received.Value(), 0.0);
    EXPECT_EQ(sentID, 0);
    EXPECT_EQ(receivedID, 0);
}

} // namespace
