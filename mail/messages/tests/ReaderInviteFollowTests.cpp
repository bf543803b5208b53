// The reader's event bar and its answers (the reply lands in the Outbox, the
// send worker is a test job), the follow-up flag with its menus and banner
// under a fixed clock, the conversions, the rule from a message and the
// recipients made contacts; embedded database, offscreen widgets.
#include "mail/messages/MsgFrm.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/InvitationReply.h"
#include "mail/window/MailHTML.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "mail/window/FollowFrm.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "core/items/Reminder.h"
#include <QComboBox>
#include <QPushButton>
#include "testing/WaitBounds.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "testing/NotesShellFake.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <atomic>
#include <functional>

namespace {

// Shared by the invitation tests and, through ReaderFollow, by the follow-up and conversion tests.
// It replaces the import and the send with recorders, so a test can check what the reader asked
// for without a calendar import or a mail server.
class ReaderInvite : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this check the
        // code below would go on with a half-built base.
        if (HasFatalFailure()) return;
        Account = AddAccount(QStringLiteral("Work"), 1, false);
        Inbox = Account->GetSpecialFolders(mftInbox);
        Outbox = Account->GetSpecialFolders(mftOutbox);
        TMailIdentity* Own = Account->GetDefIdentity();
        Own->SetEmail(QStringLiteral("ann@example.org"));
        // The quotes are deliberate: the distribution list case expects them to be gone from the
        // CN of the attendee line it gets.
        Own->SetUserName(QStringLiteral("Ann \"A\" Smith"));
        Own->Store(false);
        const qint64 Identity = Own->GetidIdentity();
        // The id passes through 0, so that the second call is a real change of value although it
        // ends where it began.
        Account->SetidIdentity(0);
        Account->SetidIdentity(Identity);
        Account->Store(false);
        Settings::MsgView::ShowQuickReply = false;
        // Each import call adds one entry, its lines joined by LF, so the size of Imported counts
        // calls and not lines.
        SetInvitationImportHook([this](TDB&, const QStringList& L) { Imported << L.join(u'\n'); });
        // Runs on the account's mail thread in place of the real send and leaves the account id as
        // proof that it ran.
        SetMailJob(mtmSend, [this](TMailThread&, TMailAccount& A) { SentBy = A.GetidAccount(); });
        InstallMessageWindows();
    }
    // The windows go first and the mail threads stop next, because the hooks and the send job
    // capture this fixture or a test's locals. Clearing them while a job could still run would
    // leave it writing to SentBy of a fixture on its way out.
    void TearDown() override {
        CloseAllMessageWindows();
        StopMailThreads();
        SetInvitationImportHook({});
        SetMailJob(mtmSend, {});
        TMessageForm::OpenInvitationHook() = {};
        Settings::MsgView::ShowQuickReply.Reset();
        MailWindowBaseTest::TearDown();
    }

    // A message whose calendar part (LF lines, sent as CR LF) is an ".ics"
    // attachment; a text body before it unless Body is empty.
    qint64 StoreCalendar(const QString& From, const QString& Calendar, const QString& Body = QStringLiteral("Hi")) {
        // Calendar must hold bare LF: a CR LF passed in would become CR CR LF.
        QString Cal = Calendar;
        Cal.replace(u'\n', QStringLiteral("\r\n"));
        QString Raw = QStringLiteral("From: %1\r\nTo: ann@example.org\r\nSubject: Planning\r\n"
                                     "Message-ID: <cal-%2@example.org>\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n")
                          .arg(From)
                          .arg(++Made);
        // With an empty Body the calendar is the sole part of the multipart, which is how a test
        // gets an invitation without any text.
        if (!Body.isEmpty())
            Raw += QStringLiteral("--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") + Body + QStringLiteral("\r\n");
        Raw += QStringLiteral("--b1\r\nContent-Type: text/calendar; charset=utf-8\r\n"
                              "Content-Disposition: attachment; filename=\"invite.ics\"\r\n\r\n") +
               Cal + QStringLiteral("\r\n--b1--\r\n");
        return StoreRaw(Raw.toUtf8());
    }
    // Folder 0 stands for the Inbox. Received and sent times come from the fixed clock, so results
    // do not depend on the day of the run.
    qint64 StoreRaw(const QByteArray& Raw, qint64 Folder = 0) {
        TMessageList List(*DB);
        TMessage* M = List.AddNew();
        M->SetSourceText(Raw);
        M->SetidFolder(Folder ? Folder : Inbox);
        M->SetidAccount(Account->GetidAccount());
        M->SetMessageStatus(msNew);
        M->SetReceived(FixedNow());
        M->SetSent(FixedNow());
        List.Store(false);
        return M->idItem();
    }
    // A failed open is recorded but does not stop the test here; the caller gets null and has to
    // assert on it before using the form.
    TMessageForm* Open(qint64 idMessage) {
        EXPECT_TRUE(ShowMessageWindow(Account->GetidAccount(), idMessage, -1));
        for (TMessageForm* F : MessageWindowsList())
            if (F->Key() == QString::number(idMessage)) {
                WaitForBody(*F);
                return F;
            }
        return nullptr;
    }
    // Waits until the body timer has stopped and the message is loaded. Reaching the time bound
    // reports nothing by itself, so a hang shows up in the caller's next checks. The last
    // processEvents handles what the final step has posted.
    static void WaitForBody(TMessageForm& F) {
        QElapsedTimer Clock;
        Clock.start();
        while ((F.ShowBodyTimer->isActive() || !F.FMessage) && Clock.elapsed() < vexatest::HangBoundMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
    // Reads the ids from the database and not from a window, so it sees just what has been stored.
    QList<qint64> MessagesIn(qint64 Folder) {
        QList<qint64> IDs;
        TSQL& Q = *DB->PrepareReadSQL(QStringLiteral("select idMessage from MessageView where idFolder=:P0"));
        Q.Params()[0].SetAsInt64(Folder);
        Q.ExecQuery();
        while (!Q.Eof()) {
            IDs << Q.Fields(0).AsInt64();
            Q.Next();
        }
        // Q is a reference and closes nothing when it leaves scope, hence the explicit call.
        Q.Close();
        return IDs;
    }
    // The source of the one message that came into the Outbox since Before.
    QByteArray NewReply(const QList<qint64>& Before) {
        // Before has to be taken ahead of the click that answers. The first id not in it is the
        // reply; the result is empty when nothing came in or the message cannot be loaded.
        for (qint64 ID : MessagesIn(Outbox))
            if (!Before.contains(ID)) {
                TMessageList L(*DB);
                L.Load(QString::number(ID));
                return L.Count() ? L.Get(0)->SourceText() : QByteArray();
            }
        return {};
    }
    // Loads the message afresh, so it tests the stored flag and not the copy held by the open
    // window. A message that is gone counts as not processed.
    bool Processed(qint64 idMessage) {
        TMessageList L(*DB);
        L.Load(QString::number(idMessage));
        return L.Count() == 1 && L.Get(0)->HasProcessedInvite();
    }
    // Stores a one-hour meeting (1.0 / 24 of a day) and, when Key is given, the sync row that ties
    // this key to it. Key is what a later answer or cancellation is matched by: the UID, or for
    // one occurrence the recurrence id followed by the UID. With an empty Key no row is written.
    qint64 AddEvent(const QString& Organizer, const QStringList& Attendees, const QString& Key) {
        TTaskList L(*DB);
        TTask* T = L.AddNew();
        T->SetTitle(QStringLiteral("Planning"));
        T->SetStartTime(FixedNow());
        T->SetEndTime(FixedNow() + 1.0 / 24);
        T->SetOrganizerEMail(Organizer);
        for (const QString& A : Attendees) {
            TParticipant* P = T->Participants().AddNew();
            P->SetEmail(A);
            P->SetName(A);
        }
        T->Store(false);
        if (!Key.isEmpty()) {
            TSyncInfoList Rows(*DB, stImpiCal);
            Rows.Load(1, 1);
            Rows.Add(TextHash64(Key), T->idItem(), 0, Key, QString());
            Rows.Store(false, false);
        }
        return T->idItem();
    }
    // A fresh load, so changes made through the reader are seen. Items fetched from the list live
    // no longer than it does, so callers keep the returned pointer while they look at them. A
    // count of 0 means the event can no longer be loaded.
    std::unique_ptr<TTaskList> LoadEvent(qint64 ID) {
        auto L = std::make_unique<TTaskList>(*DB);
        L->Load(QString::number(ID));
        return L;
    }
    // Extra and Attendees are pasted in without separators, so each of their lines must end in LF;
    // otherwise END:VEVENT would run into the last one. The UID is the same in every request.
    static QString Request(const QString& Attendees, const QString& Extra = QString()) {
        return QStringLiteral("BEGIN:VCALENDAR\nMETHOD:REQUEST\nBEGIN:VEVENT\nUID:meeting-1\nSUMMARY:Planning\n"
                              "LOCATION:Room 4\nDTSTART:20261217T100000Z\nDTEND:20261217T110000Z\n"
                              "ORGANIZER;CN=Olga:mailto:olga@example.org\n") +
               Extra + Attendees + QStringLiteral("END:VEVENT\nEND:VCALENDAR");
    }
    // Lines needs a closing LF too. No UID is added here, so a test can leave it out on purpose.
    static QString Answer(const QString& Method, const QString& Lines) {
        return QStringLiteral("BEGIN:VCALENDAR\nMETHOD:") + Method + QStringLiteral("\nBEGIN:VEVENT\n") + Lines +
               QStringLiteral("END:VEVENT\nEND:VCALENDAR");
    }
    // Asks for the widget's own hidden state and not isVisible, which would also be false when
    // just a parent is hidden. Null counts as not shown.
    static bool Shown(QWidget* W) { return W && !W->isHidden(); }

    TMailAccount* Account = nullptr;
    qint64 Inbox = 0, Outbox = 0;
    // Keeps the Message-IDs apart. It starts at 0 for each test, so the first stored calendar
    // message is cal-1, a number the reply test relies on.
    int Made = 0;
    QStringList Imported;
    // Atomic because the mail thread writes it while the test thread polls it; 0 means nothing has
    // been sent yet.
    std::atomic<qint64> SentBy{0};
};

} // namespace

// ---- Invitations ----------------------------------------------------------------------------

TEST_F(ReaderInvite, answeringAnInvitationAsATable) {
    // A zero id would make every later look into the Outbox come back empty and hide the real
    // cause.
    ASSERT_TRUE(Outbox);
    struct TCase {
        const char* Name;
        QString Calendar;
        int Button; // 0 accept, 1 tentative, 2 decline
        // Byte sequences that the stored reply must hold, line ends included where the folding or
        // the order of lines matters.
        QList<QByteArray> Contains;
        QList<QByteArray> Lacks;
        bool Imports;
        // What the reader should have found as the answering attendee. The name stays empty when
        // the request already has a line for the identity, and is filled when a line has to be
        // made, as for the distribution list.
        QString Address;
        QString AttendeeName;
    };
    // "DESCRIPTION:" is 12 characters, so with 188 more the line is exactly 200 long. Folded, it
    // gives 75 characters, then a space and the next 74, then a space and the last 51, which makes
    // lines of 75, 75 and 52.
    const QString Long = QStringLiteral("DESCRIPTION:") + QString(188, u'd');
    // The first entry expects a reference to cal-1, so it has to stay first, or that number must
    // change with its place.
    const TCase Cases[] = {
        {"the identity's attendee line alone, with PARTSTAT and METHOD:REPLY",
         Request(QStringLiteral("ATTENDEE;CN=Ann;RSVP=TRUE:mailto:ann@example.org\n"
                                "ATTENDEE;CN=Bob:mailto:bob@example.org\n")),
         0,
         {"METHOD:REPLY\r\n", "ATTENDEE;CN=Ann;RSVP=TRUE;PARTSTAT=ACCEPTED:mailto:ann@example.org\r\n",
          "To: olga@example.org\r\n", "From: ann@example.org\r\n", "Subject: Re: Planning\r\n",
          "References: <cal-1@example.org>\r\n", "Content-Type: text/calendar;method=REPLY;charset=\"utf-8\""},
         {"bob@example.org", "METHOD:REQUEST"},
         true,
         QStringLiteral("ann@example.org"),
         QString()},
        {"a distribution list: an inserted attendee with the identity's name without quotes",
         Request(QStringLiteral("ATTENDEE;CN=Team:mailto:team@example.org\n")),
         1,
         {"BEGIN:VEVENT\r\nATTENDEE;CN=\"Ann A Smith\";PARTSTAT=TENTATIVE:mailto:ann@example.org\r\n"},
         {"team@example.org"},
         true,
         QStringLiteral("ann@example.org"),
         QStringLiteral("Ann A Smith")},
        {"declining sends the reply and imports nothing",
         Request(QStringLiteral("ATTENDEE:mailto:ann@example.org\n")),
         2,
         {"ATTENDEE;PARTSTAT=DECLINED:mailto:ann@example.org\r\n"},
         {},
         false,
         QStringLiteral("ann@example.org"),
         QString()},
        {"a line of 200 characters goes as 75, 75 and 52",
         Request(QStringLiteral("ATTENDEE:mailto:ann@example.org\n"), Long + u'\n'),
         0,
         {(Long.left(75) + QStringLiteral("\r\n ") + Long.mid(75, 74) + QStringLiteral("\r\n ") + Long.mid(149) +
           QStringLiteral("\r\n"))
              .toUtf8()},
         {},
         true,
         QStringLiteral("ann@example.org"),
         QString()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Both recorders are cleared per case; a value left from the case before would satisfy the
        // checks below at once.
        Imported.clear();
        SentBy = 0;
        const qint64 ID = StoreCalendar(QStringLiteral("Olga <olga@example.org>"), C.Calendar);
        TMessageForm* F = Open(ID);
        ASSERT_TRUE(F);
        ASSERT_TRUE(Shown(F->EventPnl));
        EXPECT_EQ(F->FAttendeeAddress, C.Address);
        EXPECT_EQ(F->FAttendeeName, C.AttendeeName);
        EXPECT_EQ(F->EventLab->text(), GetLangStr(6122));
        EXPECT_EQ(F->RejectEventBtn->text(), GetLangStr(6124));
        for (QToolButton* B : {F->AcceptEventBtn, F->TentEventBtn, F->RejectEventBtn}) EXPECT_TRUE(Shown(B));
        // Taken right before the click: replies of earlier cases are still in the Outbox and must
        // not be mistaken for this one.
        const QList<qint64> Before = MessagesIn(Outbox);
        // Same order as the numbers in TCase::Button.
        QToolButton* Buttons[] = {F->AcceptEventBtn, F->TentEventBtn, F->RejectEventBtn};
        Buttons[C.Button]->click();
        // Read without waiting: the click runs its handler directly, so the reply must be stored
        // by the time it returns. The sending alone happens later.
        const QByteArray Raw = NewReply(Before);
        ASSERT_FALSE(Raw.isEmpty()) << "no reply in the Outbox";
        for (const QByteArray& Part : C.Contains) EXPECT_TRUE(Raw.contains(Part)) << Part.constData() << "\n" << Raw.constData();
        for (const QByteArray& Part : C.Lacks) EXPECT_FALSE(Raw.contains(Part)) << Part.constData();
        // The reply's Message-ID is bracketed: its id, "@" and the sender's domain.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\nMessage-ID: <\\d+@example\\.org>\r\n"))
                        .match(QString::fromUtf8(Raw))
                        .hasMatch())
            << Raw.constData();
        // Accepting and accepting tentatively each import once; declining must leave the list
        // empty.
        EXPECT_EQ(Imported.size(), C.Imports ? 1 : 0);
        EXPECT_TRUE(Processed(ID));
        // Answered: the statement stays, the buttons go.
        EXPECT_EQ(F->EventLab->text(), GetLangStr(6126));
        for (QToolButton* B : {F->AcceptEventBtn, F->TentEventBtn, F->RejectEventBtn}) EXPECT_FALSE(Shown(B));
        QElapsedTimer Clock;
        Clock.start();
        // The send runs on the account's mail thread: a loaded machine may
        // take its time to start it.
        while (SentBy.load() == 0 && Clock.elapsed() < vexatest::HangBoundMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // If the wait above ran out, SentBy is still 0 and this is the check that fails.
        EXPECT_EQ(SentBy.load(), Account->GetidAccount());
        // The window is closed and its events handled before the next case opens its own.
        F->close();
        QApplication::processEvents();
    }
}

TEST_F(ReaderInvite, answersAndCancellationsUpdateTheStoredMeetingAsATable) {
    // Ann is the organiser here, so the message that follows is an answer to her own meeting and
    // not an invitation.
    const qint64 Event = AddEvent(QStringLiteral("ann@example.org"), {QStringLiteral("Bob@Example.ORG")},
                                  QStringLiteral("meeting-1"));
    // The answer of an attendee written with other capitals.
    const qint64 Reply = StoreCalendar(QStringLiteral("Bob <bob@example.org>"),
                                       Answer(QStringLiteral("REPLY"), QStringLiteral("UID:meeting-1\n"
                                                                                     "ATTENDEE;PARTSTAT=TENTATIVE:mailto:bob@example.org\n")));
    TMessageForm* F = Open(Reply);
    ASSERT_TRUE(F);
    ASSERT_TRUE(Shown(F->EventPnl));
    // The value is 2 for this tentative answer and 4 for the cancellation further down.
    EXPECT_EQ(F->FInvitedTaskReply, 2);
    EXPECT_EQ(F->FInvitedTaskId, Event);
    EXPECT_EQ(F->EventLab->text(), GetLangStrItem(6179, 1));
    // For answers and cancellations the bar has one button, and it is RejectEventBtn under another
    // caption. Clicking it applies the message to the meeting; it does not decline anything.
    EXPECT_EQ(F->RejectEventBtn->text(), GetLangStr(22).toLower());
    EXPECT_FALSE(Shown(F->AcceptEventBtn));
    F->RejectEventBtn->click();
    WaitForBody(*F);
    {
        auto L = LoadEvent(Event);
        ASSERT_EQ(L->Count(), 1);
        ASSERT_EQ(L->Get(0)->Participants().Count(), 1) << "the participant differing in case is updated";
        EXPECT_EQ(L->Get(0)->Participants().Get(0)->Status(), tpsTentative);
    }
    EXPECT_TRUE(Processed(Reply));
    EXPECT_EQ(F->EventLab->text(), GetLangStr(6190));
    EXPECT_FALSE(Shown(F->RejectEventBtn));
    F->close();

    // One occurrence of a series: the item imported for that occurrence.
    const qint64 Series = AddEvent(QStringLiteral("olga@example.org"), {}, QStringLiteral("series-1"));
    // The key is "20261218T100000Zseries-1", the recurrence id directly before the UID. The lookup
    // must prefer it to the plain "series-1", which belongs to the whole series.
    const qint64 Occurrence =
        AddEvent(QStringLiteral("olga@example.org"), {}, QStringLiteral("20261218T100000Z") + QStringLiteral("series-1"));
    // Were the two ids equal, the checks on which one was hit would prove nothing.
    ASSERT_NE(Series, Occurrence);
    // The sender is the organiser stored with the event; the next test shows that a cancellation
    // from another address has no effect.
    const qint64 Cancel = StoreCalendar(QStringLiteral("Olga <olga@example.org>"),
                                        Answer(QStringLiteral("CANCEL"), QStringLiteral("UID:series-1\n"
                                                                                       "RECURRENCE-ID:20261218T100000Z\n"
                                                                                       "ATTENDEE:mailto:ann@example.org\n")));
    F = Open(Cancel);
    ASSERT_TRUE(F);
    ASSERT_TRUE(Shown(F->EventPnl));
    EXPECT_EQ(F->FInvitedTaskReply, 4);
    EXPECT_EQ(F->FInvitedTaskId, Occurrence);
    EXPECT_EQ(F->EventLab->text(), GetLangStr(6191));
    EXPECT_EQ(F->RejectEventBtn->text(), GetLangStr(22).toLower());
    // First click: marked cancelled, the title prefixed, the bar stays.
    F->RejectEventBtn->click();
    WaitForBody(*F);
    {
        // The block ends the list's life before the second click, which is to remove this very
        // item.
        auto L = LoadEvent(Occurrence);
        ASSERT_EQ(L->Count(), 1);
        EXPECT_TRUE(L->Get(0)->OrganizerCancelled());
        EXPECT_TRUE(L->Get(0)->TitleHTML().startsWith(QStringLiteral("<b>") + GetLangStr(6194) + QStringLiteral(": </b>")));
    }
    // Still open, because the cancellation takes two steps and the button now offers the second
    // one.
    EXPECT_FALSE(Processed(Cancel));
    EXPECT_EQ(F->EventLab->text(), GetLangStr(6191));
    EXPECT_EQ(F->RejectEventBtn->text(), GetLangStr(6193).toLower());
    // Second click: into the trash, processed.
    F->RejectEventBtn->click();
    WaitForBody(*F);
    // The occurrence no longer loads by its id while the series does, so the removal has not
    // spread to the parent item.
    EXPECT_EQ(LoadEvent(Occurrence)->Count(), 0);
    EXPECT_EQ(LoadEvent(Series)->Count(), 1);
    EXPECT_TRUE(Processed(Cancel));
}

TEST_F(ReaderInvite, answersAndCancellationsFromForgedSendersChangeNothing) {
    const qint64 Event = AddEvent(QStringLiteral("ann@example.org"), {QStringLiteral("bob@example.org")},
                                  QStringLiteral("meeting-1"));
    // An answer in Bob's name from someone else.
    const qint64 Forged = StoreCalendar(QStringLiteral("Mallory <mallory@evil.example>"),
                                        Answer(QStringLiteral("REPLY"), QStringLiteral("UID:meeting-1\n"
                                                                                      "ATTENDEE;PARTSTAT=DECLINED:mailto:bob@example.org\n")));
    TMessageForm* F = Open(Forged);
    ASSERT_TRUE(F);
    // The bar and its button come up even when the sender does not match the attendee, so what
    // counts is the state after the click.
    ASSERT_TRUE(Shown(F->RejectEventBtn));
    F->RejectEventBtn->click();
    WaitForBody(*F);
    {
        auto L = LoadEvent(Event);
        ASSERT_EQ(L->Count(), 1);
        ASSERT_EQ(L->Get(0)->Participants().Count(), 1);
        EXPECT_NE(L->Get(0)->Participants().Get(0)->Status(), tpsDeclined);
    }
    // The message also stays unprocessed, so an ignored answer does not look like one that was
    // taken over.
    EXPECT_FALSE(Processed(Forged));
    F->close();
    // A cancellation from someone not the organiser.
    const qint64 Meeting = AddEvent(QStringLiteral("olga@example.org"), {}, QStringLiteral("meeting-2"));
    const qint64 Cancel = StoreCalendar(QStringLiteral("Mallory <mallory@evil.example>"),
                                        Answer(QStringLiteral("CANCEL"), QStringLiteral("UID:meeting-2\n"
                                                                                       "ATTENDEE:mailto:ann@example.org\n")));
    TMessageForm* G = Open(Cancel);
    ASSERT_TRUE(G);
    ASSERT_TRUE(Shown(G->RejectEventBtn));
    // Clicked twice because a genuine cancellation needs two clicks, one to mark the meeting and
    // one to remove it. The count below covers the second step and OrganizerCancelled the first.
    G->RejectEventBtn->click();
    WaitForBody(*G);
    G->RejectEventBtn->click();
    WaitForBody(*G);
    auto L = LoadEvent(Meeting);
    ASSERT_EQ(L->Count(), 1);
    EXPECT_FALSE(L->Get(0)->OrganizerCancelled());
    EXPECT_FALSE(Processed(Cancel));
}

TEST_F(ReaderInvite, barlessCasesAndTheSummaryOfABodylessInvitation) {
    // No UID in an answer, an answer for a meeting the database lacks, a
    // calendar part of junk: no bar, no crash.
    const QString Junk = QStringLiteral("BEGIN:VCALENDAR\n") + QString(10000, u'x') + QStringLiteral("\n \xe4\xf6\n");
    // No event is stored in this test, so the UID "gone" has nothing to match. The junk is a line
    // of 10000 characters and a continuation line with two letters outside ASCII.
    for (const QString& Cal : {Answer(QStringLiteral("REPLY"), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@example.org\n")),
                               Answer(QStringLiteral("REPLY"), QStringLiteral("UID:gone\nATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@example.org\n")),
                               Junk}) {
        TMessageForm* F = Open(StoreCalendar(QStringLiteral("Bob <bob@example.org>"), Cal));
        ASSERT_TRUE(F);
        EXPECT_FALSE(Shown(F->EventPnl));
        F->close();
    }
    // Thousands of attendees and no body: the bar and the summary.
    QString Many;
    // Ann's own line is added after these 3000, so the identity is found just when the whole list
    // is gone through.
    for (int I = 0; I < 3000; ++I) Many += QStringLiteral("ATTENDEE:mailto:p%1@example.org\n").arg(I);
    // The empty last argument leaves out the text part, so the reader has to write the text itself
    // from the calendar data.
    TMessageForm* F = Open(StoreCalendar(QStringLiteral("Olga <olga@example.org>"),
                                         Request(Many + QStringLiteral("ATTENDEE:mailto:ann@example.org\n")), QString()));
    ASSERT_TRUE(F);
    ASSERT_TRUE(Shown(F->EventPnl));
    EXPECT_TRUE(Shown(F->TextMem));
    const QString Text = F->TextMem->toPlainText();
    EXPECT_TRUE(Text.startsWith(GetLangStr(6176))) << Text.left(200).toStdString();
    EXPECT_TRUE(Text.contains(GetLangStr(6129) + QStringLiteral(" Planning")));
    EXPECT_TRUE(Text.contains(GetLangStr(6130) + QStringLiteral(" Room 4")));
    // A raw message (no account): no bar.
    TMemoryStream Stream;
    TMessageList Stored(*DB);
    // Stored once just to get a complete source; the same bytes are then opened from a stream,
    // where no account goes with them.
    Stored.Load(QString::number(StoreCalendar(QStringLiteral("Olga <olga@example.org>"),
                                              Request(QStringLiteral("ATTENDEE:mailto:ann@example.org\n")))));
    ASSERT_EQ(Stored.Count(), 1);
    const QByteArray Source = Stored.Get(0)->SourceText();
    Stream.WriteBuffer(Source.constData(), Source.size());
    // Writing leaves the position at the end, so without going back to 0 the reader would find
    // nothing to read.
    Stream.SetPosition(0);
    TMessageForm* Raw = ShowMessageFromStream(Stream);
    ASSERT_TRUE(Raw);
    WaitForBody(*Raw);
    EXPECT_FALSE(Shown(Raw->EventPnl));
}

TEST_F(ReaderInvite, theEditEntryOpensTheInvitationWithItsStateAndMarksItProcessedOnSuccess) {
    const qint64 ID = StoreCalendar(QStringLiteral("Olga <olga@example.org>"),
                                    Request(QStringLiteral("ATTENDEE:mailto:Ann@Example.org\n")));
    TMessageForm* F = Open(ID);
    ASSERT_TRUE(F);
    // Answer is what the hook returns in place of the editor: false for a cancelled one, true for
    // one that was saved. The hook reads it by reference, so the test can switch it between the
    // two rounds.
    bool Accepted = false, Answer = false;
    QString EMail;
    TMessageForm::OpenInvitationHook() = [&](TAttachment& A) {
        Accepted = A.InviteAccepted;
        EMail = A.InviteEMail;
        return Answer;
    };
    // The popup handler is given the button the menu belongs to, and that decides the state handed
    // to the editor: AcceptEventBtn gives InviteAccepted as true, TentEventBtn further down as
    // false.
    F->InviteBtnPMPopup(F->AcceptEventBtn);
    F->InviteEditMI->trigger();
    EXPECT_TRUE(Accepted);
    EXPECT_EQ(EMail, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(Processed(ID)) << "a cancelled editor leaves the invitation open";
    Answer = true;
    F->InviteBtnPMPopup(F->TentEventBtn);
    F->InviteEditMI->trigger();
    EXPECT_FALSE(Accepted);
    EXPECT_TRUE(Processed(ID));
    EXPECT_EQ(F->EventLab->text(), GetLangStr(6126));
}

// ---- Follow-up ----------------------------------------------------------------------------

namespace {

// Adds the follow-up helpers to the invitation fixture. Menu commands are named by their positive
// text id here, while the actions carry it negated as their tag.
class ReaderFollow : public ReaderInvite {
protected:
    // The recipients a, b and c and the separate sender are what the contacts test counts on. The
    // arg calls are chained, so a Subject holding "%2" or "%3" would be filled in by the later
    // ones. Extra needs its own leading CR LF.
    qint64 StoreText(const QString& Subject, const QString& Extra = QString()) {
        return StoreRaw(QStringLiteral("From: Sender <sender@example.org>\r\nTo: A <a@example.org>, b@example.org\r\n"
                                       "Cc: c@example.org\r\nSubject: %1\r\nMessage-ID: <t%2@example.org>%3\r\n"
                                       "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody\r\n")
                            .arg(Subject)
                            .arg(++Made)
                            .arg(Extra)
                            .toUtf8());
    }
    // Loads the to-dos linked to the message from the database; the list is empty when the message
    // has no follow-up.
    std::unique_ptr<TToDoList> FollowUps(qint64 idMessage) {
        auto L = std::make_unique<TToDoList>(*DB);
        L->LoadFollowUpFor(idMessage);
        return L;
    }
    // Command 4702 is the action tagged -4702. Null when the menu has no such entry.
    static QAction* Entry(QMenu* Menu, int ID) {
        for (QAction* A : Menu->actions())
            if (TagOf(A) == -ID) return A;
        return nullptr;
    }
    // The popup handler runs first, as it does when a user opens the menu, so the entry is
    // triggered in its current state. The assertion inside leaves just this helper; the test
    // itself goes on.
    void Click(TMessageForm& F, int ID) {
        F.FollowUpMenuPopup(F.FollowUpSMI);
        QAction* A = Entry(F.FollowUpSMI, ID);
        ASSERT_TRUE(A);
        A->trigger();
    }
};

} // namespace

TEST_F(ReaderFollow, todayWithoutAFollowUpMakesTheLinkedToDoAndTheBanner) {
    const qint64 ID = StoreText(QStringLiteral("<b>Bold</b> & \"co\""));
    {
        TMessageList L(*DB);
        L.Load(QString::number(ID));
        // An arbitrary category on the message, to show below that the to-do takes it over.
        L.Get(0)->SetidCategory(7);
        L.Get(0)->Store(false);
    }
    TMessageForm* F = Open(ID);
    ASSERT_TRUE(F);
    EXPECT_FALSE(Shown(F->FollowPan));
    Click(*F, 4702);
    auto L = FollowUps(ID);
    ASSERT_EQ(L->Count(), 1);
    TToDo* T = L->Get(0);
    const QString Title = T->TitleHTML();
    // The title is the prefix, a colon and a link to the message, with the subject as the link's
    // text.
    EXPECT_TRUE(Title.startsWith(GetLangStrItem(4701, 2) + QStringLiteral(": <a href=\"") + F->FMessage->GetLink() +
                                 QStringLiteral("\">")))
        << Title.toStdString();
    // The subject's markup must arrive escaped: the title is HTML, so a raw "<b>" would be
    // formatting and no longer text.
    EXPECT_TRUE(Title.endsWith(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;co&quot;</a>"))) << Title.toStdString();
    EXPECT_EQ(T->Category().idCategory(), 7);
    EXPECT_EQ(T->StartTime().DatePart(), FixedNow().DatePart());
    EXPECT_EQ(T->GetDueDate().DatePart(), FixedNow().DatePart());
    // The banner: the prefix, the start and the due day.
    ASSERT_TRUE(Shown(F->FollowPan));
    const QString Banner = F->FollowLab->text();
    // The banner shows the same prefix but closes it with a full stop in place of the title's
    // colon.
    EXPECT_TRUE(Banner.startsWith(GetLangStrItem(4701, 2) + u'.')) << Banner.toStdString();
    EXPECT_TRUE(Banner.contains(QStringLiteral("  ") + GetLangStr(4713) + u' '));
    EXPECT_TRUE(Banner.contains(QStringLiteral("  ") + GetLangStr(4714) + u' '));
    EXPECT_EQ(F->FollowBtn->property("ImageIndex").toInt(), 44);
    // Marked complete: image 45 and the completion text.
    Click(*F, 4715);
    EXPECT_EQ(F->FollowBtn->property("ImageIndex").toInt(), 45);
    // The text has a %s for a value filled in later, so just the part before it can be compared.
    // Without a placeholder indexOf gives -1, and left(-1) returns the whole string.
    const QString Done = GetLangStr(4717);
    EXPECT_TRUE(F->FollowLab->text().contains(Done.left(Done.indexOf(QStringLiteral("%s"))))) << F->FollowLab->text().toStdString();
    // Clear flag deletes it; without one it does nothing.
    Click(*F, 4716);
    EXPECT_EQ(FollowUps(ID)->Count(), 0);
    EXPECT_FALSE(Shown(F->FollowPan));
    // Called directly with the negated id, because in the menu this entry is disabled while there
    // is no follow-up.
    F->FolTodayMIClick(-4716);
    EXPECT_EQ(FollowUps(ID)->Count(), 0);
}

// The due day goes from Today + 3 to Today + 1, which is two days back. The reminder moves by the
// same two days and keeps its hour: from 9:00 on Today + 2 to 9:00 on Today.
TEST_F(ReaderFollow, tomorrowMovesTheDueDayAndTheReminderTogether) {
    const qint64 ID = StoreText(QStringLiteral("Moving"));
    const double Today = double(FixedNow().DatePart());
    {
        TToDoList L(*DB);
        TToDo* T = L.AddNew();
        T->SetFollowUpID(ID);
        // A prefix of its own, not one of the standard texts, to show that moving the date keeps
        // what was entered.
        T->SetTitleHTML(QStringLiteral("Call: <a href=\"x\">Moving</a>"));
        T->SetStartTime(TDateTime(Today));
        T->SetDueDate(TDateTime(Today + 3));
        T->Reminder().SetTime(TDateTime(Today + 2 + 9.0 / 24));
        T->Store(false);
    }
    TMessageForm* F = Open(ID);
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->FollowLab->text().startsWith(QStringLiteral("Call.")));
    // The menu text is used as a label here, so its "&" for the shortcut key is taken out.
    EXPECT_TRUE(F->FollowLab->text().contains(GetLangStr(866).remove(u'&') + QStringLiteral(": ")));
    Click(*F, 4703);
    auto L = FollowUps(ID);
    ASSERT_EQ(L->Count(), 1);
    EXPECT_EQ(double(L->Get(0)->GetDueDate().DatePart()), Today + 1);
    // Times are fractions of a day, so the tolerance of 1e-6 is about a tenth of a second.
    EXPECT_NEAR(double(L->Get(0)->Reminder().Time()), Today + 9.0 / 24, 1e-6);
    // The prefix stays.
    EXPECT_TRUE(L->Get(0)->TitleHTML().startsWith(QStringLiteral("Call: ")));
}

TEST_F(ReaderFollow, thisWeekOnWednesdayMondayAndSaturday) {
    struct TCase {
        int Day; // of December 2026
        // In these cases the start is two days ahead but not after Friday the 18th: Monday the
        // 14th gives the 16th, Wednesday the 16th gives the 18th. The due day is that Friday. On
        // Saturday the 19th the Friday has passed, and both fall on the Saturday itself.
        int StartDay, DueDay;
    };
    // 14 December 2026 is a Monday.
    const TCase Cases[] = {{16, 18, 18}, {14, 16, 18}, {19, 19, 19}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Day);
        // The clock has to be moved before the click, which works out the days from it. Each case
        // also stores a message of its own, so no earlier follow-up is changed in place of a new
        // one being made.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, C.Day, 10, 0, 0));
        const qint64 ID = StoreText(QStringLiteral("Week %1").arg(C.Day));
        TMessageForm* F = Open(ID);
        ASSERT_TRUE(F);
        Click(*F, 4704);
        auto L = FollowUps(ID);
        ASSERT_EQ(L->Count(), 1);
        EXPECT_EQ(L->Get(0)->StartTime().DatePart(), TDateTime::Encode(2026, 12, C.StartDay, 0, 0, 0));
        EXPECT_EQ(L->Get(0)->GetDueDate().DatePart(), TDateTime::Encode(2026, 12, C.DueDay, 0, 0, 0));
        F->close();
    }
    // The clock is global, so the fixed time is put back for whatever runs next.
    TDateTime::SetClockForTesting(FixedNow());
}

TEST_F(ReaderFollow, setReminderProposesTheWorkDayEndAndCancelChangesNothing) {
    const qint64 ID = StoreText(QStringLiteral("Remind"));
    TMessageForm* F = Open(ID);
    ASSERT_TRUE(F);
    TDateTime Proposed;
    QString Prefix;
    // Prepares a one-time response to the dialog and must be called before Click, which does not
    // return until the dialog has closed. The result tells afterwards whether the dialog came up
    // at all.
    const auto Answer = [&](bool Ok) {
        // Ok is captured by value because the inner function runs after Answer has returned, when
        // its parameter is gone. Prefix and Proposed belong to the test and can be references.
        return vexauitest::Once<TFollowForm>([&Prefix, &Proposed, Ok](TFollowForm* D) {
            Prefix = D->FlagToCB->currentText();
            // A dialog without a reminder gives an empty time, so a value from an earlier round
            // cannot pass for a proposal.
            Proposed = D->FReminder ? D->FReminder->Time() : TDateTime();
            if (Ok) D->FlagToCB->setEditText(QStringLiteral("Check"));
            (Ok ? D->OKBtn : D->CancelBtn)->click();
        });
    };
    auto Asked = Answer(false);
    Click(*F, 4708);
    EXPECT_TRUE(*Asked);
    EXPECT_EQ(Prefix, GetLangStrItem(4701, 2));
    // 17.0 / 24 of a day is 17:00, the end of the work day that the dialog proposes.
    EXPECT_NEAR(double(Proposed), double(FixedNow().DatePart()) + 17.0 / 24, 1e-6);
    EXPECT_EQ(FollowUps(ID)->Count(), 0) << "cancel stores nothing";
    Asked = Answer(true);
    // A different entry from the one above, and it opens the same dialog. The text typed there has
    // to become the prefix of both title and banner.
    Click(*F, 4707);
    EXPECT_TRUE(*Asked);
    auto L = FollowUps(ID);
    ASSERT_EQ(L->Count(), 1);
    EXPECT_TRUE(L->Get(0)->TitleHTML().startsWith(QStringLiteral("Check: <a href=")));
    EXPECT_TRUE(F->FollowLab->text().startsWith(QStringLiteral("Check.")));
}

TEST_F(ReaderFollow, theMenuChecksTheEntryOfTheDueDay) {
    const qint64 ID = StoreText(QStringLiteral("Checks"));
    TMessageForm* F = Open(ID);
    ASSERT_TRUE(F);
    // Updates the menu and returns the command of the first checked entry, or 0 when none is
    // checked. It uses FollowUpOCSMI, the second follow-up menu, while Click goes through
    // FollowUpSMI.
    const auto Checked = [&] {
        F->FollowUpMenuPopup(F->FollowUpOCSMI);
        for (QAction* A : F->FollowUpOCSMI->actions())
            if (A->isChecked()) return -TagOf(A);
        return 0;
    };
    EXPECT_EQ(Checked(), 0);
    // Clearing is offered just when there is something to clear; the loop below expects it enabled
    // after each command.
    EXPECT_FALSE(Entry(F->FollowUpOCSMI, 4716)->isEnabled());
    const struct {
        int Command, Checked;
    } Cases[] = {{4702, 4702}, {4703, 4703}, {4704, 4704}, {4705, 4705}, {4706, 4706}};
    // The commands follow each other on the same message, so after the first one each has to move
    // the existing due day and the check mark with it.
    for (const auto& C : Cases) {
        F->FolTodayMIClick(-C.Command);
        EXPECT_EQ(Checked(), C.Checked) << C.Command;
        EXPECT_TRUE(Entry(F->FollowUpOCSMI, 4716)->isEnabled());
    }
}

// ---- Conversions, rules and contacts -------------------------------------------------------------

TEST_F(ReaderFollow, conversionsOpenTheEditorsWithTheEscapedLinkedTitle) {
    const qint64 ID = StoreRaw(QByteArray("From: s@example.org\r\nTo: ann@example.org\r\nSubject: <b>x</b> & y\r\n"
                                          "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                          "<html><head><title>t</title></head>\r\n<BODY><p>Hello</p>\r\n</BODY></html>\r\n"));
    QString ToDoTitle, NoteTitle, NoteText;
    // Starts as true so that the check for false further down fails if the note window is never
    // asked for.
    bool NotePlain = true;
    auto& ToDo = ToDoHooks().CreateToDoFrom;
    // The hook is global and the reference above changes it in place, so the old value is kept and
    // put back at the end.
    const auto OldToDo = ToDo;
    ToDo = [&](const QString& Title, const QString&, TAttachmentList*, TVexaItem*, bool) {
        ToDoTitle = Title;
        return true;
    };
    vexatest::TNoteWindowsShellFake NoteWindows([&](const QString& Title, const QString& Text,
                                                    TAttachmentList*, bool Plain, const QString&, TVexaItem*,
                                                    bool) {
        NoteTitle = Title;
        NoteText = Text;
        NotePlain = Plain;
    });
    TMessageForm* F = Open(ID);
    ASSERT_TRUE(F);
    // Called by hand because no menu is opened here; it decides which conversion entries show.
    F->ConvertUpdate();
    EXPECT_TRUE(F->ConvertToTask->isVisible());
    EXPECT_TRUE(F->ConvertToNote->isVisible());
    F->ConvertToTask->trigger();
    const QString Expected = QStringLiteral("<a href=\"") + F->FMessage->GetLink() +
                             QStringLiteral("\">&lt;b&gt;x&lt;/b&gt; &amp; y</a>");
    EXPECT_EQ(ToDoTitle, Expected);
    F->ConvertToNote->trigger();
    EXPECT_EQ(NoteTitle, Expected);
    // The message is HTML, so the note gets formatted text. It starts at the BODY tag, which
    // leaves out the head with its title, and the CR LF pairs of the source are gone.
    EXPECT_FALSE(NotePlain);
    EXPECT_TRUE(NoteText.startsWith(QStringLiteral("<BODY><p>Hello</p>"))) << NoteText.toStdString();
    EXPECT_FALSE(NoteText.contains(QStringLiteral("\r\n")));
    // Without the to-do editor the entry hides.
    ToDo = {};
    F->ConvertUpdate();
    EXPECT_FALSE(F->ConvertToTask->isVisible());
    ToDo = OldToDo;
}

TEST_F(ReaderFollow, aRuleFromAMessageUnderSentItemsAppliesToOutgoingMailWithoutAccount) {
    // With a second account present, a condition on the account makes a difference; the Inbox case
    // expects one.
    AddAccount(QStringLiteral("Second"), 1, false);
    const qint64 Sent = Account->GetSpecialFolders(mftSentItems);
    ASSERT_TRUE(Sent);
    // A folder inside Sent Items and not Sent Items itself, so the reader has to look at the
    // parent folders to see that the mail is outgoing.
    const qint64 Sub = AddFolder(*Account, QStringLiteral("Old"), Sent);
    const struct {
        qint64 Folder;
        bool Out;
    } Cases[] = {{Sub, true}, {Inbox, false}};
    for (const auto& C : Cases) {
        TMessageForm* F = Open(StoreRaw(QByteArray("From: Sam <sam@example.org>\r\nTo: x@example.org\r\nSubject: Rule me\r\n"
                                                   "Content-Type: text/plain\r\n\r\nx\r\n"),
                                        C.Folder));
        ASSERT_TRUE(F);
        TMailRule* Rule = nullptr;
        // Rule is filled by the call, and the returned Rules is kept in a variable for as long as
        // Rule is used.
        auto Rules = F->RuleFromMessage(Rule);
        ASSERT_TRUE(Rule);
        EXPECT_EQ(Rule->ApplyToOutMessages(), C.Out);
        EXPECT_TRUE(Rule->ApplyAll());
        bool HasAccount = false;
        for (qsizetype I = 0; I < Rule->ConditionsCount(); ++I)
            if (Rule->GetCondition(I)->Field == rfAccount) HasAccount = true;
        // The account condition is expected for the incoming message and must be missing for the
        // outgoing one.
        EXPECT_EQ(HasAccount, !C.Out);
        F->close();
    }
}

TEST_F(ReaderFollow, addAllRecipientsMakesContactsOnlyForTheNewAddresses) {
    {
        TContactList L(*DB);
        L.LoadAll();
        TContact* B = L.AddNew();
        B->SetFullName(QStringLiteral("Bea"));
        // One of the message's recipients is thus already known, under a name by which it can be
        // counted later.
        B->SetFieldByID(5, QStringLiteral("b@example.org"));
        L.Store(false);
    }
    TMessageForm* F = Open(StoreText(QStringLiteral("People")));
    ASSERT_TRUE(F);
    F->AddToContAllMI->trigger();
    TContactList L(*DB);
    L.LoadAll();
    // FindText gives an index, and a negative one when nothing matches, so 0 is a hit.
    EXPECT_GE(L.FindText(QStringLiteral("a@example.org")), 0);
    EXPECT_GE(L.FindText(QStringLiteral("c@example.org")), 0);
    EXPECT_LT(L.FindText(QStringLiteral("sender@example.org")), 0) << "the sender is not a recipient";
    int Bs = 0;
    for (qsizetype I = 0; I < L.Count(); ++I)
        if (L.Get(I)->FullName() == QStringLiteral("Bea")) ++Bs;
    EXPECT_EQ(Bs, 1);
    // Bea from before plus a and c makes 3. A second contact for b or one for the sender would
    // raise the count.
    EXPECT_EQ(L.Count(), 3);
    // One address from the address menu: a cancelled editor deletes it again.
    int Edited = 0;
    // Stands in for the contact editor: it counts how often the editor is asked for and returns
    // false, as for a cancelled one.
    SetEditContactModalHook([&](TDB&, qint64, bool) {
        ++Edited;
        return false;
    });
    F->AddAdrMIClick(QStringLiteral("new@example.org"));
    // Bea holds this address already, so no editor may open and Edited stays at 1.
    F->AddAdrMIClick(QStringLiteral("b@example.org"));
    // The hook refers to the local Edited and must not outlive it.
    SetEditContactModalHook({});
    EXPECT_EQ(Edited, 1) << "an address a contact holds is not added";
    // Loaded anew, because L was read before these two clicks and would not show a contact left
    // behind.
    TContactList After(*DB);
    After.LoadAll();
    EXPECT_LT(After.FindText(QStringLiteral("new@example.org")), 0);
}
