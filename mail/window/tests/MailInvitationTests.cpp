// Invitation answers: the rewrite of an invitation into one attendee's
// REPLY as a table over iCalendar texts, and on the fixture's mailbox the
// bar's buttons: the reply in the right Outbox, the import of accepted
// invitations, the processed flag, and answers and cancellations applied
// to stored events (only from the attendee or the organiser).
#include "mail/window/tests/MailWindowFixture.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Participant.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/utils/Hashes.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/settings/Languages.h"
#include "modules/frames/TagEditFrame.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/InvitationReply.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Splits at bare "\n" and keeps empty pieces, so a text ending in "\n" would yield an extra empty
// last line. The texts passed here have no final newline, which lets the tests count lines and
// index from the end.
QStringList Lines(const char* Text) { return QString::fromUtf8(Text).split(u'\n'); }

// Ann's line has a quoted name and no PARTSTAT, Bob's already has one, so the table meets both the
// appended and the replaced answer. The mailbox tests use the same text; AttachInvitation gives it
// CR LF line ends there.
const char* const Invitation =
    "BEGIN:VCALENDAR\n"
    "METHOD:REQUEST\n"
    "BEGIN:VEVENT\n"
    "UID:meeting-1\n"
    "SUMMARY:Planning\n"
    "ORGANIZER;CN=Olga:mailto:olga@example.org\n"
    "ATTENDEE;CN=\"Ann Smith\";RSVP=TRUE:mailto:ann@example.org\n"
    "ATTENDEE;CN=Bob;PARTSTAT=NEEDS-ACTION:mailto:bob@example.org\n"
    "END:VEVENT\n"
    "END:VCALENDAR";

// One answering attendee and what the reply should say of them. Expected is compared as a whole
// list, so a leftover line of another attendee fails a row just as a wrong line does.
struct TRewriteCase {
    const char* Name;
    const char* Address;
    const char* AttendeeName;
    QStringList Expected; // the attendee lines of the reply, in order
    bool Inserted = false; // the attendee line follows BEGIN:VEVENT
};

TEST(InvitationRewrite, attendeeLinesOfTheReplyAsATable) {
    const TRewriteCase cases[] = {
        {"common name and RSVP kept, PARTSTAT appended last",
         "ann@example.org",
         "Ann",
         {QStringLiteral("ATTENDEE;CN=\"Ann Smith\";RSVP=TRUE;PARTSTAT=ACCEPTED:mailto:ann@example.org")}},
        {"an existing PARTSTAT replaced in place",
         "bob@example.org",
         "Bob",
         {QStringLiteral("ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.org")}},
        {"an address written with capitals keeps the attendee's own line",
         "Ann@Example.ORG",
         "",
         {QStringLiteral("ATTENDEE;CN=\"Ann Smith\";RSVP=TRUE;PARTSTAT=ACCEPTED:mailto:Ann@Example.ORG")}},
        {"not listed: inserted after BEGIN:VEVENT, the others removed",
         "carl@example.org",
         "Carl \"C\" K\x01",
         {QStringLiteral("ATTENDEE;CN=\"Carl C K\";PARTSTAT=ACCEPTED:mailto:carl@example.org")},
         true},
        {"not listed without a name",
         "dora@example.org",
         "",
         {QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:dora@example.org")},
         true},
    };
    for (const TRewriteCase& c : cases) {
        // One call yields two texts: Reply goes to the organiser and names one attendee, Import is
        // meant for the user's calendar and keeps them all.
        const TInvitationRewrite r = RewriteInvitation(Lines(Invitation), QStringLiteral("ACCEPTED"),
                                                       QString::fromUtf8(c.Address), QString::fromUtf8(c.AttendeeName));
        QStringList attendees;
        for (const QString& l : r.Reply)
            if (l.startsWith(QLatin1String("ATTENDEE"))) attendees << l;
        EXPECT_EQ(attendees, c.Expected) << c.Name;
        // contains() on a string list compares whole lines, so METHOD must have been replaced as a
        // line of its own, with nothing added to it.
        EXPECT_TRUE(r.Reply.contains(QStringLiteral("METHOD:REPLY"))) << c.Name;
        EXPECT_FALSE(r.Reply.contains(QStringLiteral("METHOD:REQUEST"))) << c.Name;
        if (c.Inserted) {
            // If the line were missing, indexOf would give -1 and value(0) would return
            // BEGIN:VCALENDAR, which fails the comparison without reading out of range. The three
            // attendees of the import are Ann, Bob and the added one.
            const qsizetype begin = r.Reply.indexOf(QStringLiteral("BEGIN:VEVENT"));
            EXPECT_EQ(r.Reply.value(begin + 1), c.Expected.value(0)) << c.Name;
            // The import still lists the other attendees.
            EXPECT_EQ(r.Import.filter(QStringLiteral("ATTENDEE")).size(), 3) << c.Name;
        }
    }
}

// Checks the folding from both sides: each physical line must keep the limit and be valid UTF-8 by
// itself, and joining the lines again must give back the original text.
TEST(InvitationRewrite, replyIsFoldedAt75OctetsWithCRLFAndNeverSplitsACharacter) {
    // A long attendee line as the rewrite makes it, and a description of emoji.
    const TInvitationRewrite r = RewriteInvitation(
        Lines("BEGIN:VCALENDAR\nMETHOD:REQUEST\nBEGIN:VEVENT\nUID:x\nEND:VEVENT\nEND:VCALENDAR"),
        QStringLiteral("ACCEPTED"), QStringLiteral("ann@example.org"), QString(80, u'A'));
    // A copy, because the rewrite is const and a description still has to be added.
    QStringList lines = r.Reply;
    // 12 characters of "DESCRIPTION:" and 62 letters make 74 octets. The first emoji takes four
    // more, so a cut at exactly 75 would fall inside it; the line has to break after 74. A
    // continuation line has room for 18 emoji at most: 1 octet for the space and 72 for the emoji,
    // 73 in all.
    QString emoji = QStringLiteral("DESCRIPTION:") + QString(62, u'a');
    for (int i = 0; i < 40; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    // The last two lines are END:VEVENT and END:VCALENDAR, so this index puts the description
    // inside the event, just before END:VEVENT.
    lines.insert(lines.size() - 2, emoji);
    const QByteArray raw = InvitationReplySource(1, QStringLiteral("ann@example.org"), QStringLiteral("olga@example.org"),
                                                 QStringLiteral("Planning"), QString(), lines);
    // Drops the mail headers, which are not part of the calendar text and do not follow its
    // folding.
    const QByteArray body = raw.mid(raw.indexOf("BEGIN:VCALENDAR"));
    // The check also justifies removeLast below: a body ending in "\n" leaves one empty piece
    // after the split, which is no line.
    ASSERT_TRUE(body.endsWith("END:VCALENDAR\r\n"));
    QList<QByteArray> physical = body.split('\n');
    physical.removeLast();
    QByteArray unfolded;
    for (const QByteArray& l : std::as_const(physical)) {
        // Splitting at "\n" leaves the CR on each piece. It is required here and then left out of
        // the count, as the 75 octets do not include the line break.
        ASSERT_TRUE(l.endsWith('\r')) << l.constData();
        EXPECT_LE(l.size() - 1, 75) << l.constData();
        // Every physical line is whole UTF-8.
        EXPECT_EQ(QString::fromUtf8(l.chopped(1)).toUtf8(), l.chopped(1));
        // Undoes the folding: a line starting with a space continues the one before, so that one
        // space and the CR go and the rest is glued on. Any other line starts anew after "\n",
        // which leaves a harmless empty first line in the result.
        unfolded += l.startsWith(' ') ? l.mid(1).chopped(1) : "\n" + l.chopped(1);
    }
    // The whole description must come back as one line, so a lost or doubled space at a fold would
    // show here.
    EXPECT_TRUE(QString::fromUtf8(unfolded).split(u'\n').contains(emoji));
    // With 80 letters in the name, this line is longer than 75 octets too, so it is found only
    // after correct unfolding.
    EXPECT_TRUE(unfolded.contains("ATTENDEE;CN=\"" + QByteArray(80, 'A') + "\";PARTSTAT=ACCEPTED:mailto:ann@example.org"));
}

TEST(InvitationRewrite, outsideTextWithoutTheUsualLinesDoesNoHarm) {
    // No METHOD, no attendee, no event: nothing to insert after.
    const TInvitationRewrite r =
        RewriteInvitation(Lines("BEGIN:VCALENDAR\nX-JUNK:\xff\xfe\nEND:VCALENDAR"), QStringLiteral("DECLINED"),
                          QStringLiteral("ann@example.org"), QStringLiteral("Ann"));
    // Ann is not listed, but without BEGIN:VEVENT there is no place for her line, so it is left
    // out and not put somewhere else.
    EXPECT_TRUE(r.Reply.filter(QStringLiteral("ATTENDEE")).isEmpty());
    // Three lines in, three lines out: no METHOD is made up and the junk line is kept.
    EXPECT_EQ(r.Reply.size(), 3);
    // The answer replaces the attendee's own PARTSTAT, whatever its case,
    // and keeps a quoted ";" of another parameter.
    const TInvitationRewrite quoted = RewriteInvitation(
        Lines("BEGIN:VCALENDAR\nBEGIN:VEVENT\nATTENDEE;X=\"a;b\";partstat=X:mailto:ann@example.org\nEND:VEVENT\nEND:VCALENDAR"),
        QStringLiteral("DECLINED"), QStringLiteral("ann@example.org"), QStringLiteral("Ann"));
    // Index 2 follows BEGIN:VCALENDAR and BEGIN:VEVENT, so this also shows that no METHOD line was
    // inserted ahead of them. The lower-case partstat is replaced where it stood; a second
    // PARTSTAT at the end would fail the comparison.
    EXPECT_EQ(quoted.Reply.value(2), QStringLiteral("ATTENDEE;X=\"a;b\";PARTSTAT=DECLINED:mailto:ann@example.org"));
}

TEST(InvitationRewrite, replySourceHasTheCalendarTypeAndABracketedMessageID) {
    // The first argument is the reply's own number and becomes the left part of its Message-ID.
    // The identifier of the answered message is passed bare and gets its angle brackets in
    // References.
    const QByteArray raw = InvitationReplySource(4711, QStringLiteral("ann@example.org"),
                                                 QStringLiteral("olga@example.org"), QStringLiteral("Planning"),
                                                 QStringLiteral("abc@example.org"), {QStringLiteral("BEGIN:VCALENDAR")});
    EXPECT_TRUE(raw.contains("Content-Type: text/calendar;method=REPLY;charset=\"utf-8\"\r\n"));
    EXPECT_TRUE(raw.contains("Message-ID: <4711@example.org>\r\n"));
    EXPECT_TRUE(raw.contains("References: <abc@example.org>\r\n"));
    EXPECT_TRUE(raw.contains("Subject: Re: Planning\r\n"));
}

// ---- The bar's buttons on the mailbox ----

using vexatest::MailWindowTest;
using vexatest::TFixtureMessage;
using vexatest::TFixtureMessageShape;

// Runs the answers on the fixture's Work and Home accounts. The calendar import and the send job
// are replaced by recorders, so a test reads Imported and SentBy to see what would have been
// imported and which account was asked to send. The stored side is checked by loading messages and
// events afresh from the database.
class MailInvitationTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the code below would go on with accounts that may not exist.
        if (HasFatalFailure()) return;
        Imported.clear();
        // Each import becomes one string, its lines joined, so the size of Imported is the number
        // of imports. The hook captures this and has to be removed before the test object goes.
        SetInvitationImportHook([this](TDB&, const QStringList& L) { Imported << L.join(u'\n'); });
        // Records the account in place of sending. The job works for a mail thread while the test
        // polls the value, which is why SentBy is atomic.
        SetMailJob(mtmSend, [this](TMailThread&, TMailAccount& Account) { SentBy = Account.GetidAccount(); });
        Settings::Mail::View = 2;
        // The user's own address is the identity's: only its messages count
        // as the account's to send.
        for (TMailAccount* a : {Work.Account, Home.Account}) {
            a->GetDefIdentity()->SetEmail(QStringLiteral("ann@example.org"));
            // Stored before its identifier is read below, so that the account names an identity
            // that exists in the database.
            a->GetDefIdentity()->Store(false);
            // The account names the identity as its default.
            const qint64 identity = a->GetDefIdentity()->GetidIdentity();
            // Going through 0 makes the second call a real change of value, even if the account
            // already held this identity.
            a->SetidIdentity(0);
            a->SetidIdentity(identity);
            a->Store(false);
        }
    }
    void TearDown() override {
        // The threads stop first: their job writes to this object, so neither the job nor the
        // object may go while one still runs.
        StopMailThreads();
        SetInvitationImportHook({});
        SetMailJob(mtmSend, {});
        // The view setting is shared by the whole process and would otherwise carry over into the
        // next test.
        Settings::Mail::View.Reset();
        MailWindowTest::TearDown();
    }
    // Runs the event loop in slices of up to 20 ms, so timers and queued calls can fire while the
    // test waits. Done is asked first, so a condition already met costs nothing. Running out of
    // time is not reported: callers have to check the result themselves.
    static void WaitFor(const std::function<bool()>& Done, int Ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The window on the Work Inbox with the message focused.
    TMessage* Focus(TMailForm& F, qint64 idMessage) {
        // Loading the tree may start the timer and a load, so both are awaited before the list is
        // built and the node selected; a late refill could otherwise replace the list under the
        // selection. This selects the message without calling ShowFocusedMessage, and callers
        // check the returned pointer for null.
        F.LoadFolderTree(false, Work.Inbox());
        WaitFor([&] { return !F.ShowMessagesTimer->isActive() && !F.FLoading; });
        F.RebuildMessageList(true, QString(), true);
        SelectNodesByIDs(F.MessagesVT, QString::number(idMessage));
        return F.GetFocusedMessage();
    }
    // Stores a message from Olga without any calendar part. AttachInvitation adds one when a test
    // needs it.
    TFixtureMessage AddInvitation() {
        TFixtureMessageShape shape;
        shape.Folder = Work.Inbox();
        shape.Date = DaysAgo(0);
        shape.Subject = QStringLiteral("Planning");
        shape.From = QStringLiteral("Olga <olga@example.org>");
        return AddMessage(shape);
    }
    // Adds the calendar file to this message object and stores nothing. It must therefore be given
    // the object the window works with, as returned by Focus; another load of the same message
    // would not have the attachment.
    static void AttachInvitation(TMessage& Message) {
        TAttachment* a = Message.GetAttachments().AddNew();
        a->SetFileName(QStringLiteral("invite.ics"));
        a->SetAsString(QString::fromUtf8(Invitation).replace(u'\n', QStringLiteral("\r\n")));
    }
    // Reads the database, not the window's list, so it sees what was really stored. The query asks
    // for no order, so callers compare sizes or membership, not positions.
    QList<qint64> MessagesIn(qint64 Folder) {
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
    // Loads the message anew, so the answer is the stored flag and not one set in the window's
    // memory alone. A message that cannot be loaded counts as not processed.
    bool Processed(qint64 idMessage) {
        TMessageList list(*DB);
        list.Load(QString::number(idMessage));
        return list.Count() == 1 && list.Get(0)->HasProcessedInvite();
    }
    qint64 AddEvent(const QString& Organizer, const QStringList& Attendees) {
        TTaskList list(*DB);
        TTask* t = list.AddNew();
        t->SetTitle(QStringLiteral("Planning"));
        t->SetStartTime(FixedNow());
        // Times are counted in days, so 1.0 / 24 makes the event one hour long.
        t->SetEndTime(FixedNow() + 1.0 / 24);
        t->SetOrganizerEMail(Organizer);
        for (const QString& a : Attendees) {
            TParticipant* p = t->Participants().AddNew();
            p->SetEmail(a);
            p->SetName(a);
        }
        // The participants are filled in before the one Store call, and the identifier is read
        // after it.
        t->Store(false);
        return t->idItem();
    }
    // Returns the list, not the task, so that the caller keeps the loaded items alive. In
    // LoadEvent(id)->Get(0)->... the list lives to the end of the statement; a pointer kept longer
    // needs the list in a variable. An empty list means the event is gone.
    std::unique_ptr<TTaskList> LoadEvent(qint64 id) {
        auto list = std::make_unique<TTaskList>(*DB);
        list->Load(QString::number(id));
        return list;
    }
    QStringList Imported;
    std::atomic<qint64> SentBy{0};
};

TEST_F(MailInvitationTest, acceptQueuesTheReplyInTheOutboxImportsAndMarksProcessed) {
    const TFixtureMessage inv = AddInvitation();
    TMailForm& f = OpenForm();
    f.UpdateData();
    TMessage* m = Focus(f, inv.ID);
    ASSERT_TRUE(m);
    AttachInvitation(*m);
    // Focus does not fill the bar, so the test sets the bar's fields by hand. Zero stands for an
    // invitation with no stored event behind it.
    f.FInvitedTaskId = 0;
    f.FAttendeeAddress = QStringLiteral("ann@example.org");
    f.FAttendeeName = QStringLiteral("Ann");
    const qint64 outbox = Work.Roles.value(mftOutbox);
    ASSERT_TRUE(outbox);
    // The reply's identifier is not handed back by the click. It is found as the one message in
    // the Outbox that was not there before.
    const QList<qint64> before = MessagesIn(outbox);
    f.AcceptEventBtn->click();
    const QList<qint64> after = MessagesIn(outbox);
    ASSERT_EQ(after.size(), before.size() + 1);
    qint64 reply = 0;
    for (qint64 id : after)
        if (!before.contains(id)) reply = id;
    TMessageList list(*DB);
    list.Load(QString::number(reply));
    ASSERT_EQ(list.Count(), 1);
    const QByteArray raw = list.Get(0)->SourceText();
    EXPECT_TRUE(raw.contains("text/calendar;method=REPLY;charset=\"utf-8\"")) << raw.constData();
    EXPECT_TRUE(raw.contains("PARTSTAT=ACCEPTED:mailto:ann@example.org"));
    EXPECT_FALSE(raw.contains("bob@example.org")) << "the reply names the answering attendee alone";
    // The Message-ID contains the reply's own database identifier, so that number has to be known
    // before the source text is made.
    EXPECT_TRUE(raw.contains("Message-ID: <" + QByteArray::number(reply) + "@example.org>"));
    // The calendar part's lines are folded at 75 octets, each ended by CR LF.
    const QByteArray body = raw.mid(raw.indexOf("BEGIN:VCALENDAR"));
    // 76 and not 75, as splitting at "\n" leaves the CR on each line.
    for (const QByteArray& l : body.split('\n')) EXPECT_LE(l.size(), 76) << l.constData();
    EXPECT_TRUE(body.contains("END:VCALENDAR\r\n"));
    EXPECT_TRUE(list.Get(0)->Unread());
    EXPECT_TRUE(Processed(inv.ID));
    ASSERT_EQ(Imported.size(), 1);
    EXPECT_TRUE(Imported[0].contains(QStringLiteral("bob@example.org"))) << "the import keeps the meeting whole";
    // The click queues the sending and does not wait for it. If the job does not run in time,
    // SentBy is still 0 and the comparison below fails.
    WaitFor([&] { return SentBy.load() != 0; });
    EXPECT_EQ(SentBy.load(), Work.ID);
}

TEST_F(MailInvitationTest, declineLeavesTheCalendarAloneAndAMissingInvitationDoesNothing) {
    const TFixtureMessage inv = AddInvitation();
    TMailForm& f = OpenForm();
    f.UpdateData();
    TMessage* m = Focus(f, inv.ID);
    ASSERT_TRUE(m);
    const qint64 outbox = Work.Roles.value(mftOutbox);
    const qsizetype before = MessagesIn(outbox).size();
    // The address is set, so the missing calendar part is the one reason for the first click to do
    // nothing.
    f.FAttendeeAddress = QStringLiteral("ann@example.org");
    // No calendar part: nothing happens.
    f.RejectEventBtn->click();
    EXPECT_EQ(MessagesIn(outbox).size(), before);
    EXPECT_FALSE(Processed(inv.ID));
    // The same button works once the part is there, without showing the message again: the
    // attachments are looked at when the button is clicked.
    AttachInvitation(*m);
    f.RejectEventBtn->click();
    EXPECT_EQ(MessagesIn(outbox).size(), before + 1);
    // Declining still sends a reply and marks the message, but nothing is imported.
    EXPECT_TRUE(Imported.isEmpty());
    EXPECT_TRUE(Processed(inv.ID));
}

TEST_F(MailInvitationTest, withoutAnOutboxTheReplyGoesToTheFallbackAccountWhichSendsIt) {
    const TFixtureMessage inv = AddInvitation();
    // The list has to outlive m, which refers to an item in it. No window is involved here: the
    // function is called directly.
    TMessageList list(*DB);
    list.Load(QString::number(inv.ID));
    ASSERT_EQ(list.Count(), 1);
    TMessage& m = *list.Get(0);
    // Carries the request in and the outcome back: status, address and accounts are set by the
    // caller, while idOutbox, SentBy and idReply are read after the call.
    TInvitationReply r;
    r.Status = QStringLiteral("TENTATIVE");
    r.AttendeeAddress = QStringLiteral("ann@example.org");
    r.Selected = nullptr; // as for a message of the local folders
    r.Fallback = Home.Account;
    ASSERT_TRUE(SendInvitationReply(*DB, list, m, QString::fromUtf8(Invitation), r));
    // The message lies in the Work Inbox, yet the reply goes to Home: the accounts given in r
    // decide, not the folder of the message.
    EXPECT_EQ(r.idOutbox, Home.Roles.value(mftOutbox));
    EXPECT_EQ(r.SentBy, Home.Account);
    EXPECT_TRUE(MessagesIn(Home.Roles.value(mftOutbox)).contains(r.idReply));
    WaitFor([&] { return SentBy.load() != 0; });
    EXPECT_EQ(SentBy.load(), Home.ID);
    // Nowhere to put it: refused, nothing stored.
    TInvitationReply none;
    none.Status = QStringLiteral("ACCEPTED");
    none.AttendeeAddress = QStringLiteral("ann@example.org");
    // Neither Selected nor Fallback is set, so the call returns false and idReply keeps its 0.
    EXPECT_FALSE(SendInvitationReply(*DB, list, m, QString::fromUtf8(Invitation), none));
    EXPECT_EQ(none.idReply, 0);
}

TEST_F(MailInvitationTest, anAttendeesAnswerSetsOrAddsTheParticipantOnlyFromThatAttendee) {
    // The address is stored with capitals, and the answers below use other spellings, so a match
    // must ignore case. In the calls, 1 sets the participant to accepted and 2 to tentative; then
    // come the attendee the answer names and the sender of the message, which must be the same
    // address.
    const qint64 event = AddEvent(QStringLiteral("me@example.org"), {QStringLiteral("Ann@Example.org")});
    // A forged sender changes nothing.
    EXPECT_EQ(ApplyInvitationAnswer(*DB, event, 1, QStringLiteral("ann@example.org"),
                                    QStringLiteral("mallory@example.org")),
              iarIgnored);
    EXPECT_EQ(LoadEvent(event)->Get(0)->Participants().Get(0)->Status(), tpsNeedsAction);
    EXPECT_EQ(ApplyInvitationAnswer(*DB, event, 1, QStringLiteral("ANN@example.org"),
                                    QStringLiteral("ann@EXAMPLE.org")),
              iarProcessed);
    {
        auto l = LoadEvent(event);
        // Still one participant: the answer was matched to the stored one and did not add a second
        // under another spelling.
        ASSERT_EQ(l->Get(0)->Participants().Count(), 1);
        EXPECT_EQ(l->Get(0)->Participants().Get(0)->Status(), tpsAccepted);
    }
    // Someone the organiser did not list is added as optional.
    EXPECT_EQ(ApplyInvitationAnswer(*DB, event, 2, QStringLiteral("carl@example.org"),
                                    QStringLiteral("carl@example.org")),
              iarProcessed);
    auto l = LoadEvent(event);
    ASSERT_EQ(l->Get(0)->Participants().Count(), 2);
    TParticipant* carl = l->Get(0)->Participants().FindByAddress(QStringLiteral("carl@example.org"));
    ASSERT_TRUE(carl);
    EXPECT_EQ(carl->Status(), tpsTentative);
    EXPECT_TRUE(carl->Optional());
    // Attendee and sender agree here, so the answer is ignored for its unknown event alone; no
    // event is created for it.
    EXPECT_EQ(ApplyInvitationAnswer(*DB, 999999999, 1, QStringLiteral("a@b.c"), QStringLiteral("a@b.c")), iarIgnored);
}

TEST_F(MailInvitationTest, aCancellationTakesTwoClicksAndOnlyTheOrganiserMayCancel) {
    const qint64 event = AddEvent(QStringLiteral("olga@example.org"), {QStringLiteral("me@example.org")});
    // 4 is a cancellation. It names no attendee, so that argument is empty; the sender is compared
    // with the event's organiser.
    EXPECT_EQ(ApplyInvitationAnswer(*DB, event, 4, QString(), QStringLiteral("mallory@example.org")), iarIgnored);
    EXPECT_FALSE(LoadEvent(event)->Get(0)->OrganizerCancelled());
    // The first cancellation keeps the event and marks it, so the user still sees in its title
    // what was cancelled. The sender's capital O shows that case is ignored here too.
    EXPECT_EQ(ApplyInvitationAnswer(*DB, event, 4, QString(), QStringLiteral("Olga@example.org")),
              iarMarkedCancelled);
    {
        auto l = LoadEvent(event);
        ASSERT_EQ(l->Count(), 1);
        EXPECT_TRUE(l->Get(0)->OrganizerCancelled());
        EXPECT_TRUE(l->Get(0)->TitleHTML().startsWith(QStringLiteral("<b>") + GetLangStr(6194)));
    }
    // The same call again finds the mark already set and deletes the event.
    EXPECT_EQ(ApplyInvitationAnswer(*DB, event, 4, QString(), QStringLiteral("olga@example.org")), iarProcessed);
    EXPECT_EQ(LoadEvent(event)->Count(), 0);
}

TEST_F(MailInvitationTest, editingFirstOpensTheInvitationForTheAttendeeAndMarksProcessedOnSuccess) {
    const TFixtureMessage inv = AddInvitation();
    TMailForm& f = OpenForm();
    f.UpdateData();
    TMessage* m = Focus(f, inv.ID);
    ASSERT_TRUE(m);
    AttachInvitation(*m);
    f.FAttendeeAddress = QStringLiteral("Ann@Example.org");
    f.FAttendeeName = QStringLiteral("Ann");
    // The hook fills accepted and email with what the dialog would receive, and returns answer as
    // the dialog's outcome. All three are captured by reference, so changing answer later changes
    // the hook, and the hook must be cleared before this function ends.
    bool accepted = false;
    QString email;
    bool answer = false;
    TMailForm::OpenInvitationHook = [&](TAttachment& A) {
        accepted = A.InviteAccepted;
        email = A.InviteEMail;
        return answer;
    };
    // From the accept button's menu; the dialog cancelled: nothing changes.
    f.InviteBtnPMPopup(f.AcceptEventBtn);
    // The menu item is shared by the buttons. The popup call before it tells which button the menu
    // belongs to, and with it whether the invitation opens as accepted.
    f.InviteEditMI->trigger();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(email, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(Processed(inv.ID));
    // From the tentative button's, completed: processed, no reply queued.
    const qsizetype outbox = MessagesIn(Work.Roles.value(mftOutbox)).size();
    answer = true;
    f.InviteBtnPMPopup(f.TentEventBtn);
    f.InviteEditMI->trigger();
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(Processed(inv.ID));
    // Editing first leaves the Outbox as it was even when completed, unlike a direct click on an
    // answer button.
    EXPECT_EQ(MessagesIn(Work.Roles.value(mftOutbox)).size(), outbox);
    TMailForm::OpenInvitationHook = {};
}


// ---- The bar for the message shown in the preview ----

class MailInvitationBarTest : public MailInvitationTest {
protected:
    // A message of Olga whose calendar part is Calendar (CR LF lines), with
    // a text body before it unless Body is empty.
    TFixtureMessage AddCalendarMessage(const QString& Calendar, const QString& Body, const QString& Method,
                                       qint64 Folder = 0) {
        // Builds the complete mail source, so that the message goes through the real parsing and
        // preview, unlike the messages with an attachment added by hand.
        TFixtureMessageShape shape;
        shape.Folder = Folder ? Folder : Work.Inbox();
        shape.Date = DaysAgo(0);
        shape.Subject = QStringLiteral("Planning");
        QString cal = Calendar;
        // Reduces CR LF to LF first and expands afterwards. Expanding alone would turn an existing
        // CR LF into CR CR LF.
        cal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        // The counter gives each message of a test its own Message-ID. Here and below, arg() is
        // applied before the calendar and the body are joined on, so a "%1" inside them stays
        // untouched.
        QString raw = QStringLiteral("From: Olga <olga@example.org>\r\nTo: ann@example.org\r\nSubject: Planning\r\n"
                                     "Message-ID: <cal-%1@example.org>\r\nMIME-Version: 1.0\r\n")
                          .arg(++Made);
        // Without a body the message itself is the calendar text, with no multipart around it.
        if (Body.isEmpty()) {
            raw += QStringLiteral("Content-Type: text/calendar; method=%1; charset=utf-8\r\n\r\n").arg(Method) + cal;
        } else {
            raw += QStringLiteral("Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                                  "Content-Type: text/plain; charset=utf-8\r\n\r\n") +
                   Body +
                   QStringLiteral("\r\n--b1\r\nContent-Type: text/calendar; method=%1; charset=utf-8\r\n\r\n")
                       .arg(Method) +
                   cal + QStringLiteral("\r\n--b1--\r\n");
        }
        shape.Raw = raw.toUtf8();
        return AddMessage(shape);
    }
    // Attendees is put directly before END:VEVENT, so each of its lines has to end with "\n". The
    // summary contains tags and an ampersand to show later whether it is treated as plain text.
    static QString Request(const QString& Attendees) {
        return QStringLiteral("BEGIN:VCALENDAR\nMETHOD:REQUEST\nBEGIN:VEVENT\nUID:meeting-1\n"
                              "SUMMARY:<b>Planning</b> & more\nLOCATION:Room 4\nDESCRIPTION:Bring notes\n"
                              "DTSTART:20261217T100000Z\nDTEND:20261217T110000Z\n"
                              "ORGANIZER;CN=Olga:mailto:olga@example.org\n") +
               Attendees + QStringLiteral("END:VEVENT\nEND:VCALENDAR\n");
    }
    // Shows the message in the preview as the list's focus change does.
    TMessage* Show(TMailForm& F, qint64 idMessage) {
        TMessage* m = Focus(F, idMessage);
        F.ShowFocusedMessage(true);
        return m;
    }
    // Asks for the widget's own hidden state. isVisible would also be false whenever a parent is
    // not on screen. In turn, a button can count as shown inside a hidden panel, so the tests
    // check EventPnl separately.
    static bool Shown(QWidget* W) { return W && !W->isHidden(); }
    // An imported event of the user's calendar keyed by UID.
    qint64 AddImportedEvent(const QString& UID) {
        const qint64 event = AddEvent(QStringLiteral("ann@example.org"), {QStringLiteral("bob@example.org")});
        // The link from an outside UID to the event is a sync row: its key is the hash of the UID,
        // next to it the event's identifier and the UID's text. Without this row, a UID such as
        // meeting-7 would lead to no event.
        TSyncInfoList rows(*DB, stImpiCal);
        rows.Load(1, 1);
        rows.Add(TextHash64(UID), event, 0, UID, QString());
        rows.Store(false, false);
        return event;
    }
    // Google Test makes a new object for each test, so the count starts at 0 each time.
    int Made = 0;
};

TEST_F(MailInvitationBarTest, anInvitationInThePreviewShowsTheBarAndAcceptQueuesTheReply) {
    const TFixtureMessage inv = AddCalendarMessage(
        Request(QStringLiteral("ATTENDEE;CN=Ann;RSVP=TRUE:mailto:ann@example.org\n"
                               "ATTENDEE;CN=Bob:mailto:bob@example.org\n")),
        QStringLiteral("Please come."), QStringLiteral("REQUEST"));
    TMailForm& f = OpenForm();
    f.UpdateData();
    ASSERT_TRUE(Show(f, inv.ID));
    ASSERT_TRUE(Shown(f.EventPnl));
    EXPECT_EQ(f.FInvitedTaskReply, 0);
    EXPECT_EQ(f.FInvitedTaskId, 0);
    // Nobody set this field: it was picked from the two attendees because Ann's address is an
    // identity of the user.
    EXPECT_EQ(f.FAttendeeAddress, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(Shown(f.AcceptEventBtn));
    EXPECT_TRUE(Shown(f.TentEventBtn));
    EXPECT_TRUE(Shown(f.RejectEventBtn));
    EXPECT_EQ(f.EventLab->text(), GetLangStr(6122));
    EXPECT_EQ(f.RejectEventBtn->text(), GetLangStr(6124));
    // A text body of its own: no summary written over it.
    EXPECT_FALSE(f.TextMem->toPlainText().contains(GetLangStr(6176)));
    const qint64 outbox = Work.Roles.value(mftOutbox);
    const QList<qint64> before = MessagesIn(outbox);
    f.AcceptEventBtn->click();
    const QList<qint64> after = MessagesIn(outbox);
    ASSERT_EQ(after.size(), before.size() + 1);
    qint64 reply = 0;
    for (qint64 id : after)
        if (!before.contains(id)) reply = id;
    TMessageList list(*DB);
    list.Load(QString::number(reply));
    ASSERT_EQ(list.Count(), 1);
    const QByteArray raw = list.Get(0)->SourceText();
    EXPECT_TRUE(raw.contains("text/calendar;method=REPLY;charset=\"utf-8\""));
    EXPECT_TRUE(raw.contains("PARTSTAT=ACCEPTED:mailto:ann@example.org"));
    EXPECT_FALSE(raw.contains("bob@example.org"));
    EXPECT_FALSE(raw.contains("\xEF\xBB\xBF")) << "no byte-order mark inside the reply";
    EXPECT_TRUE(Processed(inv.ID));
    ASSERT_EQ(Imported.size(), 1);
    EXPECT_TRUE(Imported[0].contains(QStringLiteral("UID:meeting-1")));
    // Answered: only the statement stays.
    f.ShowFocusedMessage(true);
    // The message was shown again, and its processed flag now leaves the panel with another
    // statement and without the three buttons.
    EXPECT_TRUE(Shown(f.EventPnl));
    EXPECT_FALSE(Shown(f.AcceptEventBtn));
    EXPECT_FALSE(Shown(f.TentEventBtn));
    EXPECT_FALSE(Shown(f.RejectEventBtn));
    EXPECT_EQ(f.EventLab->text(), GetLangStr(6126));
}

TEST_F(MailInvitationBarTest, theAnsweringAddressIsAKnownIdentityElseTheDefaultIdentityWithItsName) {
    struct TCase {
        const char* Name;
        const char* Attendees;
        const char* UserName;
        const char* Organization;
        const char* Address;
        const char* AttendeeName;
    };
    // The name belongs to the identity that answers: the alias has none, so the first row expects
    // it empty although the default identity is called Ann. In the third row a user name of one
    // space counts as blank, and the organisation takes its place without its quotes.
    const TCase cases[] = {
        {"a secondary identity of another account", "ATTENDEE:mailto:Alias@Home.example\n", "Ann", "",
         "alias@home.example", ""},
        {"no known address: the default identity and its name without quotes",
         "ATTENDEE:mailto:team@example.org\n", "Ann \"A\" Smith", "Org", "ann@example.org", "Ann A Smith"},
        {"a blank user name: the organisation", "ATTENDEE:mailto:team@example.org\n", " ", "\"Quenterra\"",
         "ann@example.org", "Quenterra"},
    };
    // The alias belongs to Home while the invitations arrive in Work's Inbox, so the search must
    // cover the identities of both accounts.
    TMailIdentity* alias = Home.Account->GetIdentities().AddNew();
    alias->SetEmail(QStringLiteral("alias@home.example"));
    alias->Store(false);
    TMailForm& f = OpenForm();
    for (const TCase& c : cases) {
        TMailIdentity* own = Work.Account->GetDefIdentity();
        own->SetUserName(QString::fromUtf8(c.UserName));
        own->SetOrganization(QString::fromUtf8(c.Organization));
        own->Store(false);
        // Called after the identity is stored, so the window works with this row's names.
        f.UpdateData();
        const TFixtureMessage inv =
            AddCalendarMessage(Request(QString::fromUtf8(c.Attendees)), QStringLiteral("Hi"), QStringLiteral("REQUEST"));
        Show(f, inv.ID);
        // Makes sure the checks below look at this row's message and not at the bar left by the
        // row before.
        ASSERT_EQ(f.GetFocusedMessageID(), inv.ID) << c.Name;
        EXPECT_TRUE(Shown(f.EventPnl)) << c.Name;
        EXPECT_EQ(f.FAttendeeAddress, QString::fromUtf8(c.Address)) << c.Name;
        EXPECT_EQ(f.FAttendeeName, QString::fromUtf8(c.AttendeeName)) << c.Name;
        EXPECT_TRUE(Shown(f.AcceptEventBtn)) << c.Name;
    }
}

TEST_F(MailInvitationBarTest, aBodylessInvitationIsSummarisedAsPlainTextInTheTextView) {
    const TFixtureMessage inv =
        AddCalendarMessage(Request(QStringLiteral("ATTENDEE:mailto:ann@example.org\n")), QString(), QStringLiteral("REQUEST"));
    TMailForm& f = OpenForm();
    f.UpdateData();
    Show(f, inv.ID);
    ASSERT_TRUE(Shown(f.EventPnl));
    EXPECT_TRUE(Shown(f.TextMem));
    const QString text = f.TextMem->toPlainText();
    EXPECT_TRUE(text.startsWith(GetLangStr(6176))) << text.toStdString();
    // The tags must be readable in the plain text. Had the summary been set as HTML, they would
    // have become formatting and disappeared from it.
    EXPECT_TRUE(text.contains(GetLangStr(6129) + QStringLiteral(" <b>Planning</b> & more"))) << text.toStdString();
    EXPECT_TRUE(text.contains(GetLangStr(6130) + QStringLiteral(" Room 4")));
    // The organiser appears with the CN of the line, "Olga".
    EXPECT_TRUE(text.contains(GetLangStr(6133) + QStringLiteral(" Olga")));
    EXPECT_TRUE(text.contains(GetLangStr(6125) + QStringLiteral(" Bring notes")));
    EXPECT_TRUE(text.contains(QStringLiteral("ann@example.org")));
}

TEST_F(MailInvitationBarTest, theBarsTextsFollowALanguageChangeAtOnce) {
    const TFixtureMessage inv = AddCalendarMessage(
        Request(QStringLiteral("ATTENDEE;CN=Ann;RSVP=TRUE:mailto:ann@example.org\n")), QStringLiteral("Please come."),
        QStringLiteral("REQUEST"));
    TMailForm& f = OpenForm();
    f.UpdateData();
    ASSERT_TRUE(Show(f, inv.ID));
    ASSERT_TRUE(Shown(f.EventPnl));
    EXPECT_EQ(f.EventLab->text(), GetLangStr(6122));
    // A second language: the English file with the bar's texts translated.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Needs VEXA_SOURCE_DIR to point at the source tree; otherwise the file does not open and the
    // test stops at the next check.
    QFile english(QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR")) +
                  QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(english.readAll());
    const std::pair<const char*, const char*> translated[] = {
        {"LanguageName=", "Deutsch"},
        {"6122=", "Diese Nachricht ist eine Einladung."},
        {"6124=", "Ablehnen"},
        {"6150=", "Kurz antworten..."},
    };
    for (const auto& [key, value] : translated) {
        // With (?m), ^ and $ match at each line, so "6122=" is found at the start of a line only
        // and its whole text is replaced.
        const QRegularExpression line(QStringLiteral("(?m)^") + QLatin1String(key) + QStringLiteral(".*$"));
        // A key that is missing from the English file stops the test here, where the replacement
        // would otherwise change nothing unnoticed.
        ASSERT_TRUE(text.contains(line)) << key;
        text.replace(line, QLatin1String(key) + QString::fromUtf8(value));
    }
    QFile german(folder.filePath(QStringLiteral("Deutsch.lng")));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.write(text.toUtf8());
    // Closed before the file is registered, so that the complete text is on disk when it is read.
    german.close();
    const int index = AddLanguageFile(german.fileName());
    ASSERT_GE(index, 0);
    ASSERT_TRUE(SetLanguage(index));
    // The message is not shown again, so the bar has to renew its label and buttons from this call
    // alone.
    f.LanguageChanged();
    EXPECT_EQ(f.EventLab->text(), QStringLiteral("Diese Nachricht ist eine Einladung."));
    EXPECT_EQ(f.RejectEventBtn->text(), QStringLiteral("Ablehnen"));
    EXPECT_EQ(f.QREditEd->TextHint(), QStringLiteral("Kurz antworten..."));
    EXPECT_TRUE(Shown(f.EventPnl));
    EXPECT_TRUE(Shown(f.AcceptEventBtn)) << "the answers stay as they were";
}

TEST_F(MailInvitationBarTest, outgoingFoldersAndBrokenPartsShowNoBar) {
    TMailForm& f = OpenForm();
    f.UpdateData();
    // The same kind of invitation to Ann shows the bar in the Inbox; only the folder differs here.
    const TFixtureMessage sent = AddCalendarMessage(Request(QStringLiteral("ATTENDEE:mailto:ann@example.org\n")),
                                                    QStringLiteral("Hi"), QStringLiteral("REQUEST"),
                                                    Work.Roles.value(mftSentItems));
    // The message is shown from the Sent Items folder.
    f.LoadFolderTree(false, sent.Folder);
    // The steps of Focus are repeated by hand, because Focus opens the Work Inbox.
    WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
    f.RebuildMessageList(true, QString(), true);
    SelectNodesByIDs(f.MessagesVT, QString::number(sent.ID));
    f.ShowFocusedMessage(true);
    EXPECT_FALSE(Shown(f.EventPnl));
    // Outside text without METHOD, attendee or event, with bad bytes.
    const TFixtureMessage junk = AddCalendarMessage(
        QString::fromUtf8("BEGIN:VCALENDAR\nX-JUNK:\xff\xfe\nATTENDEE\nEND:VCALENDAR\n"), QStringLiteral("Hi"),
        QStringLiteral("REQUEST"));
    Show(f, junk.ID);
    EXPECT_FALSE(Shown(f.EventPnl));
}

TEST_F(MailInvitationBarTest, anAnswerFindsTheImportedEventAndAnUnknownKeyShowsNoBar) {
    const qint64 event = AddImportedEvent(QStringLiteral("meeting-7"));
    // The UID is left open as %1, so one answer text serves for the linked key, the event's own
    // number and the unknown keys.
    const QString answer = QStringLiteral("BEGIN:VCALENDAR\nMETHOD:REPLY\nBEGIN:VEVENT\nUID:%1\n"
                                          "ATTENDEE;PARTSTAT=TENTATIVE:mailto:Bob@Example.org\nEND:VEVENT\nEND:VCALENDAR\n");
    TMailForm& f = OpenForm();
    f.UpdateData();
    const TFixtureMessage known = AddCalendarMessage(answer.arg(QStringLiteral("meeting-7")), QStringLiteral("Ok"),
                                                     QStringLiteral("REPLY"));
    Show(f, known.ID);
    ASSERT_TRUE(Shown(f.EventPnl));
    // 2 comes from PARTSTAT=TENTATIVE, the same code that ApplyInvitationAnswer takes for a
    // tentative answer.
    EXPECT_EQ(f.FInvitedTaskReply, 2);
    EXPECT_EQ(f.FInvitedTaskId, event);
    EXPECT_EQ(f.FAttendeeAddress, QStringLiteral("bob@example.org"));
    EXPECT_FALSE(Shown(f.AcceptEventBtn));
    // For an answer there is nothing to accept or decline, so this one button remains, with
    // another caption, to apply it.
    ASSERT_TRUE(Shown(f.RejectEventBtn));
    EXPECT_EQ(f.EventLab->text(), GetLangStrItem(6179, 1));
    EXPECT_EQ(f.RejectEventBtn->text(), GetLangStr(22).toLower());
    // The key read as the item's own identifier.
    const TFixtureMessage byID = AddCalendarMessage(answer.arg(event), QStringLiteral("Ok"), QStringLiteral("REPLY"));
    Show(f, byID.ID);
    EXPECT_TRUE(Shown(f.EventPnl));
    EXPECT_EQ(f.FInvitedTaskId, event);
    // One key has no sync row, the other is a number without an event, so both ways of finding the
    // event must fail.
    for (const QString& uid : {QStringLiteral("meeting-unknown"), QStringLiteral("999999999")}) {
        const TFixtureMessage unknown = AddCalendarMessage(answer.arg(uid), QStringLiteral("Ok"), QStringLiteral("REPLY"));
        Show(f, unknown.ID);
        EXPECT_FALSE(Shown(f.EventPnl)) << uid.toStdString();
        // The message before had set this field to the event. It has to be cleared, or a later
        // click could act on an event that the shown message does not name.
        EXPECT_EQ(f.FInvitedTaskId, 0) << uid.toStdString();
    }
}

TEST_F(MailInvitationBarTest, aCancellationOfTheOrganiserIsAppliedInTwoClicks) {
    const qint64 event = AddImportedEvent(QStringLiteral("meeting-9"));
    {
        TTaskList list(*DB);
        list.Load(QString::number(event));
        ASSERT_EQ(list.Count(), 1);
        // AddImportedEvent makes Ann the organiser, but the cancellation comes from Olga. Unless
        // she is the organiser, it would be ignored.
        list.Get(0)->SetOrganizerEMail(QStringLiteral("olga@example.org"));
        list.Get(0)->Store(false);
    }
    const TFixtureMessage cancel = AddCalendarMessage(
        QStringLiteral("BEGIN:VCALENDAR\nMETHOD:CANCEL\nBEGIN:VEVENT\nUID:meeting-9\n"
                       "ATTENDEE:mailto:ann@example.org\nEND:VEVENT\nEND:VCALENDAR\n"),
        QStringLiteral("Sorry"), QStringLiteral("CANCEL"));
    TMailForm& f = OpenForm();
    f.UpdateData();
    Show(f, cancel.ID);
    ASSERT_TRUE(Shown(f.EventPnl));
    EXPECT_EQ(f.FInvitedTaskReply, 4);
    EXPECT_EQ(f.FInvitedTaskId, event);
    EXPECT_EQ(f.EventLab->text(), GetLangStr(6191));
    EXPECT_EQ(f.RejectEventBtn->text(), GetLangStr(22).toLower());
    f.RejectEventBtn->click();
    ASSERT_EQ(LoadEvent(event)->Count(), 1);
    EXPECT_TRUE(LoadEvent(event)->Get(0)->OrganizerCancelled());
    // The first click only marks the event, so the message must stay unprocessed; otherwise the
    // bar would lose the button for the second click.
    EXPECT_FALSE(Processed(cancel.ID));
    ASSERT_TRUE(Shown(f.RejectEventBtn));
    // The caption changes right after the click, without the message being shown again, to
    // announce that the next click does something else.
    EXPECT_EQ(f.RejectEventBtn->text(), GetLangStr(6193).toLower());
    f.RejectEventBtn->click();
    EXPECT_EQ(LoadEvent(event)->Count(), 0);
    // Processed only now, when the event has been deleted and nothing is left to do for this
    // message.
    EXPECT_TRUE(Processed(cancel.ID));
}

} // namespace
