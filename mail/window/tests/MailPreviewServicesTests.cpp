// The preview's services over the fixture's mailbox: the search-term
// matcher and the marks of both views, the read-receipt report and its
// answer in the window, and the translation bar against a loopback
// translator.
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailHighlight.h"
#include "mail/window/MailReadReceipt.h"
#include "mail/window/tests/MailWindowFixture.h"

#include "core/platform/FormatText.h"
#include "core/platform/SecretStore.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsWeb.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTTPClient.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "testing/mail/SMTPServer.h"
#include "mail/model/mime/MimeMessage.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimeZone>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using vexatest::MailWindowTest;
using vexatest::TFixtureMessageShape;

// ---- The matcher ----

struct TMatchCase {
    const char* Text;
    const char* Term;
    // Pairs of start and length, counted in the UTF-16 units of the text as it stands, not of its
    // folded form. World in Hello World is {6, 5}.
    std::vector<TTextRange> Expected;
};

// The ranges must fit the original text although the comparison ignores case and accents: cafe
// with a separate accent character is five units long for a term of four letters. Matches don't
// overlap: in \"aaa aa\" the search for AA goes on behind the first pair, so position 1 is no hit
// and the next one is at 4. Words in another order don't match, and signs such as * or ( stand for
// themselves.
TEST(MailHighlightMatcher, findsTermsFoldedLiterallyAndInsideWords) {
    const TMatchCase cases[] = {
        {"Hello World", "WORLD", {{6, 5}}},
        {"Caf\u00e9 cr\u00e8me", "CAFE", {{0, 4}}},
        {"Cafe creme", "CR\u00c8ME", {{5, 5}}},
        {"cafe\u0301 au lait", "caf\u00e9", {{0, 5}}},
        {"unbelievable", "LIEV", {{4, 4}}},
        {"a big red dog", "BIG RED", {{2, 7}}},
        {"a big red dog", "RED BIG", {}},
        {"say \"hi\" now", "\"HI\"", {{4, 4}}},
        {"a.b*c (x) a-b", "B*C", {{2, 3}}},
        {"a.b*c (x) a-b", "(X)", {{6, 3}}},
        {"path c:\\temp\\x", "\\TEMP", {{7, 5}}},
        {"aaa aa", "AA", {{0, 2}, {4, 2}}},
        {"nothing here", "", {}},
    };
    for (const TMatchCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        const auto found = FindTermRanges(QStringView(text), {QString::fromUtf8(c.Term)});
        // There is one list per term, even for the empty term, whose list is empty. Callers can
        // therefore go by the term's index.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], c.Expected) << c.Text << " / " << c.Term;
    }
}

TEST(MailHighlightMatcher, marksEachTermInOneEditBlock) {
    QTextDocument doc;
    // The bold part splits the first paragraph into several fragments, and each of the three
    // paragraphs holds a beta. ALPHA and BETA match three times each, which makes the six marks
    // expected below.
    doc.setHtml(QStringLiteral("<p>alpha beta <b>alpha</b></p><p>gamma beta alpha</p><p>Beta</p>"));
    doc.documentLayout(); // changes are laid out (and reported) once a layout exists
    int changes = 0;
    // Connected after the text was set, so that loading it isn't counted as a change.
    QObject::connect(&doc, &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    const QStringList terms{QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("none")};
    const TMarkResult r = MarkTerms(doc, terms, BrowserMarkFormat());
    EXPECT_EQ(r.Marks, 6);
    // Three terms give two changes, since the one that isn't found leaves the document untouched.
    EXPECT_EQ(changes, 2) << "one change (one layout) per term found, none per match";
    ASSERT_EQ(r.First.size(), 3u);
    EXPECT_EQ(r.First[0], (TTextRange{0, 5}));
    // First runs parallel to the terms. A length of 0 tells that the term has no match.
    EXPECT_EQ(r.First[2].Length, 0);
    // Every "beta" carries the mark; the text between does not.
    const QString raw = doc.toRawText();
    // Searching for eta finds beta and Beta alike without folding. charFormat describes the
    // character before the cursor, so at + 1 asks about the e itself.
    for (qsizetype at = raw.indexOf(u"eta"); at >= 0; at = raw.indexOf(u"eta", at + 1)) {
        QTextCursor c(&doc);
        c.setPosition(int(at + 1));
        EXPECT_EQ(c.charFormat().background().color(), QColor(0xFF, 0xFF, 0x00)) << at;
    }
    QTextCursor gap(&doc);
    // Position 6 asks about the character at 5, the space between alpha and beta.
    gap.setPosition(6);
    EXPECT_NE(gap.charFormat().background().color(), QColor(0xFF, 0xFF, 0x00));
}

// A listed zh-Hant does not cover zh, and f is not found inside fr. Blanks after the comma are
// ignored, and an empty list holds nothing.
TEST(MailTranslateNeverList, comparesWholeCodesAnyCase) {
    struct TCase {
        const char* Never;
        const char* Code;
        bool Listed;
    } cases[] = {
        {"zh-Hant", "zh", false}, {"zh-Hant", "zh-hant", true}, {"de, fr", "fr", true},
        {"de,fr", "f", false},    {"", "de", false},            {"DE", "de", true},
    };
    for (const TCase& c : cases) {
        Settings::Mail::TranslationNever = QString::fromUtf8(c.Never);
        EXPECT_EQ(TMailForm::TranslationNeverListed(QString::fromUtf8(c.Code)), c.Listed) << c.Never << " / " << c.Code;
    }
    // There is no fixture here to give the setting back, so the test does it.
    Settings::Mail::TranslationNever.Reset();
}

// ---- The receipt ----

// The language texts of the base fixture; no mailbox.
class MailReadReceiptSourceTest : public vexatest::MailWindowBaseTest {
protected:
    // Builds the data of one report with fixed ids and times, so that the expected headers can be
    // written out as plain text. The subject is left to the caller.
    static TReadReceiptData Data(const QString& Subject) {
        TReadReceiptData d;
        d.idReceipt = 4242;
        d.FromText = QStringLiteral("Me Myself <me@work.example>");
        d.IdentityAddress = QStringLiteral("me@work.example");
        // The middle entry is no address. It is here to show that it doesn't reach the To header.
        d.To = ReadReceiptRecipients(QStringLiteral("Ann <ann@example.org>, not an address, bob@example.org"));
        d.Subject = Subject;
        d.MessageID = QStringLiteral("orig-1@example.org");
        d.RawHeaders = "From: Ann <ann@example.org>\r\nSubject: Hi\r\nMessage-ID: <orig-1@example.org>\r\n";
        d.Sent = TDateTime::Encode(2026, 12, 15, 9, 30, 0);
        d.Now = TDateTime::Encode(2026, 12, 16, 10, 0, 0);
        d.ZoneName = QStringLiteral("UTC");
        d.DateHeader = QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());
        return d;
    }
};

TEST_F(MailReadReceiptSourceTest, reportIsWrittenAsTheLayoutSaysAndReadsBack) {
    // Over 200 characters with a run of 40 that has no blank, so that lines have to be broken. The
    // line break with a Bcc line at the end would add a recipient if it were written out as it is.
    const QString subject = QString(40, u'x') + QStringLiteral(" ") +
                            QStringLiteral("word ").repeated(32) + QStringLiteral("\r\nBcc: evil@example.org");
    const QByteArray raw = ReadReceiptSource(Data(subject));
    // The report is checked as a parsed message, so a mistake in the boundaries or empty lines
    // would show up as missing parts.
    const TMimeMessage m = TMimeMessage::Parse(raw);
    const TMimePart& root = m.Root();
    EXPECT_EQ(root.RawHeader("From"), QByteArray("Me Myself <me@work.example>"));
    EXPECT_EQ(root.RawHeader("To"), QByteArray("\"Ann\" <ann@example.org>, bob@example.org"))
        << "what is not an address is dropped";
    // Made of idReceipt and the domain of the identity's address: 4242 and work.example.
    EXPECT_EQ(root.RawHeader("Message-ID"), QByteArray("4242@work.example"));
    EXPECT_EQ(root.RawHeader("References"), QByteArray("orig-1@example.org"));
    EXPECT_TRUE(root.RawHeader("Bcc").isEmpty()) << "a subject's line break never makes a header";
    EXPECT_TRUE(root.RawHeader("Subject").startsWith(GetLangStr(6659).toUtf8() + " - xxx"));
    EXPECT_TRUE(root.RawHeader("Content-Type")
                    .startsWith("multipart/report; report-type=disposition-notification; boundary="));
    EXPECT_EQ(root.MediaType, QStringLiteral("multipart/report"));
    const std::vector<int> parts = m.Children(0);
    // The order of the three parts counts: first the text for people, then the fields for
    // programs, then the headers of the message being answered.
    ASSERT_EQ(parts.size(), 3u);
    const TMimePart& p1 = m.Parts()[size_t(parts[0])];
    const TMimePart& p2 = m.Parts()[size_t(parts[1])];
    const TMimePart& p3 = m.Parts()[size_t(parts[2])];
    EXPECT_EQ(p1.RawHeader("Content-Type"), QByteArray("text/plain; charset=UTF-8"));
    EXPECT_EQ(p1.RawHeader("Content-Transfer-Encoding"), QByteArray("8bit"));
    // Body is a list of lines, and the limit is checked in bytes. With the long subject in play,
    // unbroken text would go past 78.
    for (const QByteArray& line : p1.Body) EXPECT_LE(line.size(), 78) << line.constData();
    EXPECT_GE(p1.Body.size(), 4);
    EXPECT_TRUE(p1.Text().contains(QStringLiteral("Me Myself <me@work.example>")));
    EXPECT_EQ(p2.RawHeader("Content-Type"), QByteArray("message/disposition-notification;name=\"MDNPart2.txt\""))
        << "nothing added to part 2's type";
    EXPECT_EQ(p2.RawHeader("Content-Disposition"), QByteArray("inline"));
    EXPECT_EQ(p2.RawHeader("Content-Transfer-Encoding"), QByteArray("7bit"));
    // Compares the whole list, so an additional field, a missing one or another order fails.
    EXPECT_EQ(p2.Body, (QByteArrayList{"Final-Recipient: rfc822;me@work.example",
                                       "Original-Message-ID: orig-1@example.org",
                                       "Disposition: manual-action/MDN-sent-manually; displayed"}));
    EXPECT_EQ(p3.RawHeader("Content-Type"), QByteArray("text/rfc822-headers;name=\"MDNPart3.txt\""));
    EXPECT_EQ(p3.RawHeader("Content-Disposition"), QByteArray("inline"));
    EXPECT_EQ(p3.RawHeader("Content-Transfer-Encoding"), QByteArray("7bit"));
    // The raw headers were split at their line breaks, and the last break leaves no empty line
    // behind.
    EXPECT_EQ(p3.Body, (QByteArrayList{"From: Ann <ann@example.org>", "Subject: Hi",
                                       "Message-ID: <orig-1@example.org>"}));
}

TEST_F(MailReadReceiptSourceTest, requestWithoutAnyAddressGivesNoRecipients) {
    // Neither entry has an address, so the result is empty and there is nobody to answer.
    EXPECT_EQ(ReadReceiptRecipients(QStringLiteral("nobody, \"just a name\"")), QString());
    EXPECT_EQ(ReadReceiptRecipients(QStringLiteral("<a@example.org>")), QStringLiteral("a@example.org"));
}

// ---- The window ----

QByteArray ServicesMime(const QString& Headers, const QString& Body, bool Html) {
    QString raw = Headers;
    // Headers must end with a line break, since the MIME lines follow directly and their empty
    // line starts the body.
    raw += QStringLiteral("MIME-Version: 1.0\r\nContent-Type: text/%1; charset=utf-8\r\n\r\n")
               .arg(Html ? QStringLiteral("html") : QStringLiteral("plain"));
    raw += Body + QStringLiteral("\r\n");
    return raw.toUtf8();
}

// Common ground for the tests of marks, receipts and translation. What would reach outside the
// window, sending at once and detecting languages, is switched off here, and the derived fixtures
// switch on what they need after this SetUp has run.
class MailPreviewServicesTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Settings::Mail::DontDownloadImages = true;
        // Keeps a written report in the outbox, where OutboxOf can find it.
        Settings::Mail::SendImmediately = false;
        UIValues::Mail::TranslationEnabled = false;
        LastShownMessageID = 0;
    }
    void TearDown() override {
        Settings::Mail::DontDownloadImages.Reset();
        Settings::Mail::FindField.Reset();
        Settings::Mail::SendImmediately.Reset();
        Settings::Mail::NeverSendReadReceipt.Reset();
        Settings::Mail::TranslationNever.Reset();
        UIValues::Mail::TranslationEnabled.Reset();
        UIValues::Mail::TranslationLanguage.Reset();
        // The form goes first, while the mailbox it shows still exists.
        CloseForm();
        MailWindowTest::TearDown();
    }
    TMailForm& OpenIn(qint64 Folder) {
        TMailForm& f = OpenForm();
        f.UpdateData();
        QApplication::processEvents();
        f.LoadFolderTree(true, Folder);
        // Loading runs by timer, so events are processed for up to five seconds, until the timer
        // is idle and the loading flag is down.
        vexatest::ProcessUntil([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; }, 5000);
        EXPECT_EQ(f.GetSelectedFolderID(), Folder);
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // Doesn't process events afterwards, so an answer from the network can't be handled between
    // two calls in a row. The test that shows a message twice relies on this.
    void Show(TMailForm& F, qint64 ID, bool Force = false) {
        const QModelIndex node = FindNodeByID(F.MessagesVT, ID);
        ASSERT_TRUE(node.isValid()) << ID;
        F.MessagesVT->setCurrentIndex(node);
        F.ShowFocusedMessage(Force);
    }
    qint64 Add(qint64 Folder, const QString& Headers, const QString& Body, bool Html, bool Unread = false) {
        TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(0, 8);
        shape.Unread = Unread;
        shape.Raw = ServicesMime(Headers, Body, Html);
        return AddMessage(shape).ID;
    }
    // Positions of the document that carry a mark background.
    static int MarkedCharacters(QTextDocument* Doc, const QColor& Mark) {
        // Counts characters, not marks, so the result is the sum of the matched lengths. A brush
        // without a style has a colour too, hence the second condition on the style.
        int n = 0;
        for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().background().color() == Mark &&
                    it.fragment().charFormat().background().style() != Qt::NoBrush)
                    n += it.fragment().length();
        return n;
    }
};

TEST_F(MailPreviewServicesTest, browserMarksAllTermsNothingForASubjectSearchAndUnmarksWhenTermsGo) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Marks\r\n"),
                          QStringLiteral("<p>The quick brown fox</p><p>jumps over the <b>lazy</b> dog; Fox!</p>"), true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_FALSE(f.HTML->isHidden());
    const QColor yellow(0xFF, 0xFF, 0x00);
    // The two values used here differ in their effect on the body: with -1 the terms are marked in
    // it, with -2 they are not.
    Settings::Mail::FindField = -1;
    f.FTextToFind = QStringList{QStringLiteral("FOX"), QStringLiteral("LAZY DOG")};
    f.HighlightFindText();
    // fox and Fox with 3 each and lazy dog with 8. The last match runs across the end of the bold
    // text and so lies in two fragments, lazy and the rest.
    EXPECT_EQ(MarkedCharacters(f.HTML->document(), yellow), 3 + 3 + 8);
    // Names the message whose view carries marks. It goes back to 0 when the marks are taken away
    // without new ones.
    EXPECT_EQ(f.FMarkedID, id);
    // A second marking first takes the old marks away.
    f.FTextToFind = QStringList{QStringLiteral("QUICK")};
    f.HighlightFindText();
    EXPECT_EQ(MarkedCharacters(f.HTML->document(), yellow), 5);
    // The subject field alone marks nothing in the preview.
    Settings::Mail::FindField = -2;
    f.HighlightFindText();
    EXPECT_EQ(MarkedCharacters(f.HTML->document(), yellow), 0);
    EXPECT_EQ(f.FMarkedID, 0);
    Settings::Mail::FindField = -1;
    // The terms outlive the change of field, so marking works again without setting them anew.
    f.HighlightFindText();
    EXPECT_EQ(MarkedCharacters(f.HTML->document(), yellow), 5);
    f.FTextToFind.clear();
    f.HighlightFindText();
    EXPECT_EQ(MarkedCharacters(f.HTML->document(), yellow), 0) << "no terms: the unmarked text again";
    EXPECT_TRUE(f.HTML->toPlainText().contains(QStringLiteral("lazy dog; Fox!")));
}

TEST_F(MailPreviewServicesTest, textViewMarksAndScrollsToTheHighestFirstMatch) {
    QStringList lines;
    // 300 lines are far more than the window shows, so reaching a match takes scrolling.
    for (int i = 0; i < 300; ++i) lines << QStringLiteral("line %1 of filler text").arg(i);
    lines[150] = QStringLiteral("here is the zebra");
    lines[220] = QStringLiteral("and the \u00e9l\u00e9phant, then the zebra");
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Text\r\n"),
                          lines.join(QStringLiteral("\r\n")), false);
    TMailForm& f = OpenIn(Work.Inbox());
    f.resize(900, 700);
    Show(f, id);
    ASSERT_FALSE(f.TextMem->isHidden());
    Settings::Mail::FindField = -1;
    f.FTextToFind = QStringList{QStringLiteral("ELEPHANT"), QStringLiteral("ZEBRA")};
    f.HighlightFindText();
    const QColor mark(0xFF, 0xEE, 0x80);
    EXPECT_EQ(MarkedCharacters(f.TextMem->document(), mark), 8 + 5 + 5);
    // The caret sits behind the first zebra (line 150), above the elephant.
    const QTextCursor caret = f.TextMem->textCursor();
    // The caret is set behind the match without selecting it. As zebra ends its line, the place in
    // the block equals the line's length, 17.
    EXPECT_FALSE(caret.hasSelection());
    EXPECT_EQ(caret.block().blockNumber(), 150);
    EXPECT_EQ(caret.positionInBlock(), QStringLiteral("here is the zebra").size());
    f.FTextToFind.clear();
    f.HighlightFindText();
    EXPECT_EQ(MarkedCharacters(f.TextMem->document(), mark), 0);
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("here is the zebra")));
}

// ---- Read receipts in the window ----

class MailReadReceiptTest : public MailPreviewServicesTest {
protected:
    void SetUp() override {
        MailPreviewServicesTest::SetUp();
        if (HasFatalFailure()) return;
        // Two accounts with different addresses, so that a report's sender and outbox tell which
        // identity was chosen for the answer.
        for (auto* a : {Work.Account, Home.Account}) {
            a->GetDefIdentity()->SetEmail(a == Work.Account ? QStringLiteral("me@work.example")
                                                            : QStringLiteral("me@home.example"));
            a->GetDefIdentity()->SetUserName(a == Work.Account ? QStringLiteral("Me at Work")
                                                               : QStringLiteral("Me at Home"));
            a->GetDefIdentity()->Store(false);
            // The account row names its default identity.
            const qint64 identity = a->GetDefIdentity()->GetidIdentity();
            // Going through 0 makes the second call a real change of value, even if the account
            // already held this id.
            a->SetidIdentity(0);
            a->SetidIdentity(identity);
            a->Store(false);
        }
    }
    // Adds an unread message whose sender asks for a receipt; To decides which identity it is
    // meant for. The number of messages keeps the Message-IDs apart. The second arg works on the
    // result of the first, so To must not contain a place marker such as %2.
    qint64 AddRequest(qint64 Folder, const QString& To) {
        return Add(Folder,
                   QStringLiteral("From: Ann <ann@example.org>\r\nTo: %1\r\nSubject: Please confirm\r\n"
                                  "Message-ID: <ask-%2@example.org>\r\n"
                                  "Disposition-Notification-To: Ann <ann@example.org>\r\n")
                       .arg(To)
                       .arg(Messages.size()),
                   QStringLiteral("Body"), false, true);
    }
    std::vector<qint64> OutboxOf(TMailAccount* Account) {
        TMessageList list(*Program);
        // Loaded from the database on each call, so the result shows what was stored and not what
        // the window holds.
        list.LoadFromFolder(Account->GetSpecialFolders(mftOutbox));
        std::vector<qint64> ids;
        for (qsizetype i = 0; i < list.Count(); ++i) ids.push_back(list.Get(i)->idItem());
        return ids;
    }
    bool StoredMDNSent(qint64 ID) {
        TMessageList list(*Program);
        // Reads the stored row instead of the window's message object, which might know more than
        // the database does.
        list.Load(QString::number(ID));
        return list.Count() == 1 && list.Get(0)->MDNSent();
    }
};

TEST_F(MailReadReceiptTest, readingAsksOnceStoresTheReportInTheOutboxAndNoAsksAgain) {
    const qint64 id = AddRequest(Work.Inbox(), QStringLiteral("me@work.example"));
    TMailForm& f = OpenIn(Work.Inbox());
    // This is the object in the window's own list. Changing its read state is what sets off the
    // question about the receipt.
    TMessage* m = f.FView->Messages().FindMessage(id);
    ASSERT_NE(m, nullptr);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        // The question is asked and answered inside this call, so the answer had to be lined up
        // before it.
        m->SetUnread(false);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6658));
        EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(6660));
    }
    EXPECT_TRUE(OutboxOf(Work.Account).empty());
    // A No leaves no trace in the message, which is why the question comes back the next time.
    EXPECT_FALSE(StoredMDNSent(id));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // Back to unread first, because the question belongs to the change from unread to read.
        // The pair of calls asks once, so becoming unread asks nothing.
        m->SetUnread(true);
        m->SetUnread(false);
        EXPECT_EQ(answers.Calls().size(), 1) << "No asks again after unread and read";
    }
    const std::vector<qint64> outbox = OutboxOf(Work.Account);
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_TRUE(StoredMDNSent(id));
    TMessageList list(*Program);
    list.Load(QString::number(outbox[0]));
    ASSERT_EQ(list.Count(), 1);
    // A reference into list, which therefore has to live until the last check on the receipt.
    TMessage& receipt = *list.Get(0);
    EXPECT_TRUE(receipt.Unread());
    const TMimeMessage mime = TMimeMessage::Parse(receipt.SourceText());
    EXPECT_EQ(mime.Root().RawHeader("From"), QByteArray("Me at Work <me@work.example>"));
    // The id in front of the @ is that of the report's own row in the outbox, the domain that of
    // the answering identity.
    EXPECT_EQ(mime.Root().RawHeader("Message-ID"), QByteArray::number(outbox[0]) + "@work.example");
    EXPECT_EQ(mime.Root().RawHeader("To"), QByteArray("\"Ann\" <ann@example.org>"));
    {
        TPromptAnswerer answers;
        // No answer is lined up, so the empty list of calls shows that no question came. The
        // stored mark from the Yes is what separates this from the No above.
        m->SetUnread(true);
        m->SetUnread(false);
        EXPECT_TRUE(answers.Calls().isEmpty()) << "answered once";
    }
    EXPECT_EQ(OutboxOf(Work.Account).size(), 1u);
}

TEST_F(MailReadReceiptTest, neverSendReadReceiptChangesOnlyTheReadState) {
    const qint64 id = AddRequest(Work.Inbox(), QStringLiteral("me@work.example"));
    Settings::Mail::NeverSendReadReceipt = true;
    TMailForm& f = OpenIn(Work.Inbox());
    TMessage* m = f.FView->Messages().FindMessage(id);
    ASSERT_NE(m, nullptr);
    // Present although nothing should be asked: it would record a question.
    TPromptAnswerer answers;
    m->SetUnread(false);
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_FALSE(m->Unread());
    EXPECT_TRUE(OutboxOf(Work.Account).empty());
    // The request isn't marked as answered, as no report was written for it.
    EXPECT_FALSE(StoredMDNSent(id));
}

TEST_F(MailReadReceiptTest, sharedFoldersAnswerFromTheIdentitysAccountAndUnknownFromTheDefault) {
    TMailAccount* shared = Accounts->GetGlobalFolders();
    ASSERT_NE(shared, nullptr);
    const qint64 folder = AddFolder(*shared, QStringLiteral("Shared"));
    const qint64 toHome = AddRequest(folder, QStringLiteral("Me <me@home.example>"));
    const qint64 toNobody = AddRequest(folder, QStringLiteral("stranger@example.net"));
    TMailForm& f = OpenIn(folder);
    // The test needs the shared folders to be the selected account. They are no mail account of
    // their own, so the sender has to be found by other means.
    ASSERT_LE(f.GetSelectedAccount(false)->GetidAccount(), 1);
    TPromptAnswerer answers;
    // One answer for each of the two requests, used up in order.
    answers.AnswerButton(IDYES);
    answers.AnswerButton(IDYES);
    // Called directly, since its result is checked: the id of the queued report, which is greater
    // than 0 when one was written.
    const qint64 first = f.MDNToBeSent(*f.FView->Messages().FindMessage(toHome));
    ASSERT_GT(first, 0);
    // The report lies in Home's outbox although the request lies in the shared folders, because
    // the request was addressed to Home's identity.
    EXPECT_EQ(OutboxOf(Home.Account), std::vector<qint64>{first}) << "queued where it is sent from";
    const qint64 second = f.MDNToBeSent(*f.FView->Messages().FindMessage(toNobody));
    ASSERT_GT(second, 0);
    const qint64 def = GetDefAccountID(*Program);
    TMailAccount* fallback = Accounts->FindAccount(def);
    ASSERT_NE(fallback, nullptr);
    const std::vector<qint64> outbox = OutboxOf(fallback);
    // Searched for instead of compared as a whole, since the default account may be Home, whose
    // outbox already holds the first report.
    EXPECT_NE(std::find(outbox.begin(), outbox.end(), second), outbox.end());
    TMessageList list(*Program);
    list.Load(QString::number(second));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->idAccount(), def);
    EXPECT_TRUE(StoredMDNSent(toHome));
    EXPECT_TRUE(StoredMDNSent(toNobody));
}

// Sent at once: the send worker of the account the report is queued in
// starts, without the progress window.
class MailReadReceiptSendTest : public MailReadReceiptTest {
protected:
    void SetUp() override {
        MailReadReceiptTest::SetUp();
        if (HasFatalFailure()) return;
        // Set after the base SetUp, which turns it off.
        Settings::Mail::SendImmediately = true;
        // The worker's job records the account it runs for.
        SetMailJob(mtmSend, [this](TMailThread&, TMailAccount& Account) {
            // The job runs on the worker's thread while the test reads the list from its own, so
            // both sides take the lock.
            std::lock_guard lock(FMutex);
            FRanFor.push_back(Account.GetidAccount());
        });
    }
    void TearDown() override {
        // The workers stop before the job is removed and the fixture goes, because the job writes
        // into this object.
        StopMailThreads();
        SetMailJob(mtmSend, {});
        MailReadReceiptTest::TearDown();
    }
    std::vector<qint64> RanFor() {
        std::lock_guard lock(FMutex);
        // Returns a copy made under the lock, so the caller can compare it in peace while a worker
        // may still add to the original.
        return FRanFor;
    }
    std::mutex FMutex;
    std::vector<qint64> FRanFor;
};

TEST_F(MailReadReceiptSendTest, sendImmediatelyStartsTheSendWorkerOfTheAccountItIsQueuedIn) {
    TMailAccount* shared = Accounts->GetGlobalFolders();
    const qint64 folder = AddFolder(*shared, QStringLiteral("Shared"));
    // Addressed to Home but lying in the shared folders, so the two possible accounts differ and
    // the recorded id tells them apart.
    const qint64 id = AddRequest(folder, QStringLiteral("Me <me@home.example>"));
    TMailForm& f = OpenIn(folder);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    f.FView->Messages().FindMessage(id)->SetUnread(false);
    // The worker starts in its own time. Events are processed while waiting, for ten seconds at
    // the longest.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !RanFor().empty(); }, 10000));
    // Comparing the whole list also shows that no second worker ran.
    EXPECT_EQ(RanFor(), std::vector<qint64>{Home.ID}) << "the identity's account sends, not the shared folders";
    EXPECT_EQ(OutboxOf(Home.Account).size(), 1u);
}

// The report over the wire: the account's own send job delivers it to the
// loopback SMTP server.
class MailReadReceiptSMTPTest : public MailReadReceiptTest {
protected:
    void SetUp() override {
        // Passwords go to a temporary folder from here on. It comes before the base SetUp, so
        // nothing is written to the real store on the way.
        TSecretStore::ResetForTests(FSecrets.Path());
        MailReadReceiptTest::SetUp();
        if (HasFatalFailure()) return;
        // Clears a job another test may have left and then installs the real sending.
        SetMailJob(mtmSend, {});
        InstallMailSend();
        SetLocalHostAddressForTesting([] { return QStringLiteral("127.0.0.1"); });
        // The login and password have to be the same as those given to the server's row below.
        FServer.AddUser(QStringLiteral("pop-login"), QStringLiteral("pop-pass"));
        TMailSMTPServerList servers(*Program);
        TMailSMTPServer* s = servers.AddNew();
        s->SetServer(QStringLiteral("127.0.0.1"));
        s->SetPort(FServer.Port());
        s->SetLogin(QStringLiteral("pop-login"));
        s->SetPass(QStringLiteral("pop-pass"));
        // Stored before its id is used, so that the account refers to an existing row. s belongs
        // to servers and is valid as long as that list is.
        servers.Store(false);
        Pop.Account->SetidOutServer(s->GetidServer());
        Pop.Account->SetTimeout(10);
        Pop.Account->GetDefIdentity()->SetEmail(QStringLiteral("me@pop.example"));
        Pop.Account->GetIdentities().Store(false);
        Pop.Account->Store(false);
        // Turned on last, when account, server and job are all in place.
        Settings::Mail::SendImmediately = true;
    }
    void TearDown() override {
        // The workers end first, as they use the job, the address callback and the temporary
        // secrets that are taken away after this.
        StopMailThreads();
        SetMailJob(mtmSend, {});
        SetLocalHostAddressForTesting({});
        MailReadReceiptTest::TearDown();
        TSecretStore::ResetForTests();
    }
    vexatest::TempFolder FSecrets;
    vexatest::SMTPServer FServer;
};

TEST_F(MailReadReceiptSMTPTest, theReportGoesOutToTheRequestsAddress) {
    const qint64 id = AddRequest(Pop.Inbox(), QStringLiteral("me@pop.example"));
    TMailForm& f = OpenIn(Pop.Inbox());
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    // The send worker leaves messages created after its clock for later: the
    // real clock here, as the rows are stamped by it.
    TDateTime::ReleaseClockForTesting();
    f.FView->Messages().FindMessage(id)->SetUnread(false);
    // The real job sends over a socket from another thread, so the wait is longer than where the
    // job merely records its account.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !FServer.Messages().empty(); }, 15000));
    const auto sent = FServer.Messages();
    // From and Recipients are the envelope the server was told, separate from the headers within
    // Data.
    EXPECT_EQ(sent[0].From, QByteArray("me@pop.example"));
    EXPECT_EQ(sent[0].Recipients, QList<QByteArray>{"ann@example.org"});
    EXPECT_TRUE(sent[0].Data.contains("Content-Type: message/disposition-notification;name=\"MDNPart2.txt\"\r\n"));
    // The start of the Message-ID that AddRequest gave the message, so the report refers to the
    // right request.
    EXPECT_TRUE(sent[0].Data.contains("Original-Message-ID: ask-"));
}

// ---- The translation bar ----

class MailTranslateBarTest : public MailPreviewServicesTest {
protected:
    void SetUp() override {
        MailPreviewServicesTest::SetUp();
        if (HasFatalFailure()) return;
        OfflineMode = false;
        UIValues::Proxy::Type = 0;
        // The loopback server uses a certificate made for this fixture. Its authority has to be
        // known before the first request, or the connection would be refused.
        THTTPClient::SetDefaultCAFile(FIdentity.CAFile);
        Settings::Mail::TranslatorHost.Set(QStringLiteral("127.0.0.1:%1").arg(FServer.Port()));
        Settings::Mail::TranslatorKey.Set(QStringLiteral("0123456789abcdef0123456789abcdef"));
        // The base SetUp turned this off, so it comes after it.
        UIValues::Mail::TranslationEnabled = true;
        UIValues::Mail::TranslationLanguage = QStringLiteral("en");
        // The usual case: the text is German and the target is English. Tests that need other
        // answers call SetAnswers again before they show a message.
        SetAnswers(R"([{"language":"de","score":1.0,"isTranslationSupported":true}])",
                   R"([{"translations":[{"text":"Hello world","to":"en"}]}])");
    }
    void TearDown() override {
        THTTPClient::SetDefaultCAFile(QString());
        Settings::Mail::TranslatorHost.Reset();
        Settings::Mail::TranslatorKey.Reset();
        UIValues::Proxy::Type.Reset();
        MailPreviewServicesTest::TearDown();
    }
    void SetAnswers(const QByteArray& Detect, const QByteArray& Translate, int TranslateStatus = 200) {
        // The server's handler takes the same lock, so it sees the two answers and the status as
        // one set and not half replaced.
        std::lock_guard lock(FMutex);
        FDetect = Detect;
        FTranslate = Translate;
        FTranslateStatus = TranslateStatus;
    }
    int Requests(const QByteArray& Path) const {
        // Counts all requests to the path since the test began, including those of earlier steps.
        int n = 0;
        for (const auto& r : FServer.Requests()) n += r.Path() == Path;
        return n;
    }
    qint64 AddGerman(const QString& Body = QStringLiteral("Hallo Welt")) {
        return Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Gruss\r\n"), Body, false);
    }
    // The folder opened with nothing detected on the way: a message the
    // window shows by itself while it opens (on a busy machine its show
    // timer runs out before the test's own showing) is not sent, so that
    // the service sees only what each test shows.
    TMailForm& OpenIn(qint64 Folder) {
        UIValues::Mail::TranslationEnabled = false;
        TMailForm& f = MailPreviewServicesTest::OpenIn(Folder);
        // The timer is stopped before translation is switched back on. In the other order a show
        // still pending could send its text and spoil the counts.
        f.ShowMessageTimer->stop();
        UIValues::Mail::TranslationEnabled = true;
        return f;
    }
    // Shows the message and lets its detection come back.
    void ShowDetected(TMailForm& F, qint64 ID, int Detections) {
        Show(F, ID, true);
        // Detections is the total for the test so far, not for this message: the second message
        // shown passes 2.
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return Requests("/detect") >= Detections; }, 10000));
        // A request at the server doesn't mean its answer has been handled, so the bar gets up to
        // 1.5 seconds to appear. That it may stay away is no failure here, as one test expects
        // just that.
        vexatest::ProcessUntil([&] { return !F.TranslatePan->isHidden(); }, 1500);
    }

    // The order of these members matters. The identity is made in the folder's path, and the
    // server needs the identity. The server comes last and so is destroyed first, while the lock
    // and the answers its handler uses still exist.
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
    std::mutex FMutex;
    QByteArray FDetect, FTranslate;
    int FTranslateStatus = 200;
    vexatest::HttpServer FServer{FIdentity, [this](const vexatest::HttpRequest& R) {
                                     std::lock_guard lock(FMutex);
                                     // Detection is not touched by FTranslateStatus, so a test can
                                     // let a translation fail after the bar was offered normally.
                                     if (R.Path() == "/detect")
                                         return vexatest::HttpResponse::Text(FDetect, "application/json");
                                     vexatest::HttpResponse a = vexatest::HttpResponse::Text(FTranslate, "application/json");
                                     a.Status = FTranslateStatus;
                                     return a;
                                 }};
};

TEST_F(MailTranslateBarTest, detectionOffersTheBarTranslatesAndGoesBack) {
    const qint64 id = AddGerman();
    TMailForm& f = OpenIn(Work.Inbox());
    ShowDetected(f, id, 1);
    ASSERT_FALSE(f.TranslatePan->isHidden()) << "a language other than the target";
    ASSERT_GT(f.TranslateCB->count(), 1);
    // The detected language is the first entry, and the button for never translating takes its
    // name from that entry.
    EXPECT_EQ(f.TranslateCB->itemData(0).toString(), QStringLiteral("de"));
    EXPECT_EQ(f.TranslateNeverBtn->text(), Format(GetLangStr(1668), {f.TranslateCB->itemText(0)}));
    EXPECT_EQ(f.GetFocusedMessage()->DetectedLangs, QStringLiteral("de"));

    f.TranslateBtn->click();
    // The translation comes over the network and has to be waited for. The two switches further
    // down are checked at once, since both texts are at hand by then.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return f.TextMem->toPlainText().contains(QStringLiteral("Hello world")); }));
    // The button's text changes with its effect: one text while it translates, another while it
    // leads back to the original.
    EXPECT_EQ(f.TranslateBtn->text(), GetLangStr(1667));
    EXPECT_TRUE(f.TranslateCB->isHidden());
    EXPECT_TRUE(f.TranslateLab->text().startsWith(Format(GetLangStr(1666), {QString()}).trimmed()));
    EXPECT_EQ(Requests("/translate"), 1);

    f.TranslateBtn->click();
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("Hallo Welt")));
    EXPECT_EQ(f.TranslateBtn->text(), GetLangStr(1664));
    // The stored translation serves the second time: no request.
    f.TranslateBtn->click();
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("Hello world")));
    EXPECT_EQ(Requests("/translate"), 1);

    // Another target: the old pair is dropped and the bar offered again.
    UIValues::Mail::TranslationLanguage = QStringLiteral("fr");
    // The target is taken into account when the message is shown, so it has to be shown again
    // after the change.
    Show(f, id, true);
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return f.TextMem->toPlainText().contains(QStringLiteral("Hallo Welt")); }));
    EXPECT_TRUE(f.GetFocusedMessage()->CurrTranslationTo.isEmpty());
    EXPECT_FALSE(f.TranslatePan->isHidden());
    EXPECT_EQ(f.TranslateBtn->text(), GetLangStr(1664));
    // The detected language stays with the message and doesn't depend on the target, so a new
    // target needs no new detection.
    EXPECT_EQ(Requests("/detect"), 1) << "detected once";
}

// A message shown again while its language is still being asked for (a
// reload, a mark as read) sends its text no second time.
TEST_F(MailTranslateBarTest, aMessageShownAgainWhileItsLanguageIsAskedForIsSentOnce) {
    const qint64 id = AddGerman();
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id, true);
    // Show handles no events, so the answer to the first request can't have been taken in yet: the
    // second showing meets a detection under way.
    Show(f, id, true);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !f.TranslatePan->isHidden(); }, 10000));
    EXPECT_EQ(f.GetFocusedMessage()->DetectedLangs, QStringLiteral("de"));
    // By now the language is known, so the bar is there right after the call, without a request.
    Show(f, id, true);
    EXPECT_FALSE(f.TranslatePan->isHidden());
    EXPECT_EQ(Requests("/detect"), 1);
}

TEST_F(MailTranslateBarTest, targetLanguageAndTooLongTextsGetNoBar) {
    // The translation answer is an empty list because no translation is asked for in this test.
    SetAnswers(R"([{"language":"en","score":1.0,"isTranslationSupported":true}])", "[]");
    const qint64 english = AddGerman(QStringLiteral("Hello there"));
    // 49,001 characters is a length the preview no longer sends for detection.
    const qint64 longer = AddGerman(QString(49001, u'a'));
    TMailForm& f = OpenIn(Work.Inbox());
    ShowDetected(f, english, 1);
    EXPECT_TRUE(f.TranslatePan->isHidden()) << "the target language is not offered";
    Show(f, longer, true);
    // That no request comes can't be waited for, so an unwanted one is given 300 milliseconds to
    // show itself before counting.
    vexatest::ProcessFor(300);
    EXPECT_EQ(Requests("/detect"), 1) << "49,001 characters are not sent";
    EXPECT_TRUE(f.TranslatePan->isHidden());
}

TEST_F(MailTranslateBarTest, closingHidesOnlyThatMessagesBarAndNeverListsTheLanguage) {
    const qint64 first = AddGerman();
    const qint64 second = AddGerman(QStringLiteral("Guten Tag"));
    TMailForm& f = OpenIn(Work.Inbox());
    ShowDetected(f, first, 1);
    ASSERT_FALSE(f.TranslatePan->isHidden());
    f.TranslateCloseBtn->click();
    EXPECT_TRUE(f.TranslatePan->isHidden());
    // The second message is detected on its own, which brings the total to 2.
    ShowDetected(f, second, 2);
    EXPECT_FALSE(f.TranslatePan->isHidden()) << "the other message keeps its bar";
    // The first message's language is still known, so what keeps the bar away is that it was
    // closed for this message.
    Show(f, first, true);
    EXPECT_TRUE(f.TranslatePan->isHidden()) << "closed for this message";
    Show(f, second, true);
    ASSERT_FALSE(f.TranslatePan->isHidden());
    // The list starts with a related code. It doesn't count as de, so the button has to add de
    // behind a comma.
    Settings::Mail::TranslationNever = QStringLiteral("de-CH");
    f.TranslateNeverBtn->click();
    EXPECT_TRUE(f.TranslatePan->isHidden());
    EXPECT_EQ(Settings::Mail::TranslationNever.Get(), QStringLiteral("de-CH,de"));
    // The language is still stored with the message. The bar stays hidden because the list is
    // looked at on each showing.
    Show(f, second, true);
    EXPECT_TRUE(f.TranslatePan->isHidden()) << "never offered again";
}

TEST_F(MailTranslateBarTest, anErrorAnswerKeepsTheOriginalAndStoresNothing) {
    // Detection succeeds so that the bar is offered, and the translation alone is answered with
    // status 401.
    SetAnswers(R"([{"language":"de","score":1.0,"isTranslationSupported":true}])",
               R"({"error":{"code":401000,"message":"denied"}})", 401);
    const qint64 id = AddGerman();
    TMailForm& f = OpenIn(Work.Inbox());
    ShowDetected(f, id, 1);
    ASSERT_FALSE(f.TranslatePan->isHidden());
    f.TranslateBtn->click();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Requests("/translate") == 1; }));
    // The text is expected not to change, so there is nothing to wait for. The pause gives the
    // error answer time to be handled.
    vexatest::ProcessFor(300);
    TMessage* m = f.GetFocusedMessage();
    EXPECT_TRUE(m->CurrTranslationFrom.isEmpty());
    EXPECT_FALSE(m->HasTranslation(QStringLiteral("de"), QStringLiteral("en")));
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("Hallo Welt")));
    // The button still offers to translate, so the user can try again.
    EXPECT_EQ(f.TranslateBtn->text(), GetLangStr(1664));
}

} // namespace
