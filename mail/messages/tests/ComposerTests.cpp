// The composer: its parameter strings, address checks, reply recipients,
// attachment-word check, send-later proposal and HTML clean-up as tables;
// building and storing the outgoing message on the embedded database.
#include "mail/messages/MsgEditStore.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/ManageSubjDlg.h"
#include "ui/foundation/pickers/SelContEmailDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"
#include "modules/editor/FindDlg.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailHTML.h"
#include "mail/messages/VariableLinks.h"
#include "ui/foundation/PickMenus.h"
#include <QFontComboBox>
#include <QToolBar>
#include "modules/tags/TagsFrameNew.h"
#include "ui/foundation/TagEditing.h"
#include "core/items/ContactGroup.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "mail/window/TagsFr.h"
#include "mail/messages/PGPKeys.h"
#include "mail/messages/TemplateVars.h"
#include "mail/messages/TemplVarsDlg.h"
#include "modules/frames/AttachmFrame2.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/ShellServices.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/Colors.h"
#include "core/utils/UserPrompts.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsItems.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "core/items/MailSeam.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/Folders.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "modules/editor/spelling/tests/SpellTestSupport.h"
#include "modules/editor/spelling/AddictLiveRichEdit.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/shell/MainImageLists.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/DialogAnswerer.h"
#include "mail/window/MessageListModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeView>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QFile>
#include <QPointer>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTest>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QAbstractItemView>
#include <QUrl>
#include <QWheelEvent>
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/editor/spelling/RVHunSpell.h"

#include "testing/OutsideJudge.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include <gtest/gtest.h>

namespace {

// The rows fix the order of the decoder's work: escapes become bytes first, and the bytes are then
// read as UTF-8, or as one character per byte where they are no valid UTF-8. So "%C3%A9" gives one
// character, and so does the lone "%E9". Decoding runs once over the string, hence "%2541" ends as
// "%41" and not as "A".
TEST(ComposerText, percentDecodeTable) {
    const struct {
        const char* In;
        // Malformed escapes stay as typed, without an error: "100%" and "%4" have too few digits
        // and "%G1x" has a wrong one. In "%%41" the first sign has no digits after it and stands,
        // then "%41" becomes "A", which gives "%A".
        QString Out;
    } Cases[] = {
        {"plain", QStringLiteral("plain")},
        {"a%20b", QStringLiteral("a b")},
        {"%2541", QStringLiteral("%41")},                       // each escape once
        {"%C3%A9t%C3%A9", QStringLiteral("\u00e9t\u00e9")},    // UTF-8 sequence
        {"%E9t%E9", QStringLiteral("\u00e9t\u00e9")},          // not UTF-8: one character per byte
        {"%D0%9F%D1%80%D0%B8", QStringLiteral("\u041f\u0440\u0438")},
        {"100%", QStringLiteral("100%")},                      // no digits follow
        {"%4", QStringLiteral("%4")},
        {"%G1x", QStringLiteral("%G1x")},
        {"%%41", QStringLiteral("%A")},
        {"", QString()},
    };
    // The input is streamed into the failure text because the rows share one line. The empty row
    // compares with a null QString, which Qt treats as equal to an empty one, so either answer
    // passes.
    for (const auto& C : Cases) EXPECT_EQ(PercentDecode(QString::fromUtf8(C.In)), C.Out) << C.In;
}

TEST(ComposerText, mailtoParseTable) {
    // A row names the fields it expects up to the last filled one; aggregate initialisation leaves
    // the others empty. That way each row also proves that nothing leaks into a field the string
    // did not mention.
    struct TCase {
        QString In;
        QString To, Cc, Bcc, Subject, Body, Attach, Template;
    };
    // The fourth row strings together entries that must be skipped without ending the parse: one
    // without a name, one with an unknown name, and a "subject" without a value. The "subject=ok"
    // behind them still arrives. The list "12,x,14" is passed on as text, so the parser does not
    // sort out entries that are no numbers.
    const TCase Cases[] = {
        {QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org")},
        {QStringLiteral("ann@example.org?subject=Hello%20there"), QStringLiteral("ann@example.org"), {}, {}, QStringLiteral("Hello there")},
        {QStringLiteral("a@x.org?CC=b@x.org&BcC=c@x.org&Body=line%0D%0Atwo"), QStringLiteral("a@x.org"),
         QStringLiteral("b@x.org"), QStringLiteral("c@x.org"), {}, QStringLiteral("line\r\ntwo")},
        {QStringLiteral("?=oops&unknown=1&subject&subject=ok"), {}, {}, {}, QStringLiteral("ok")},
        {QStringLiteral("a%2Cb@x.org?attachmessages=12,x,14&template=77"), QStringLiteral("a,b@x.org"), {}, {}, {}, {},
         QStringLiteral("12,x,14"), QStringLiteral("77")},
        {QStringLiteral("x?subject=a=b"), QStringLiteral("x"), {}, {}, QStringLiteral("a=b")},
    };
    for (const TCase& C : Cases) {
        const TComposerParams P = ParseComposerParams(C.In);
        // A plain address without "?" counts as a mailto string too, so Mailto holds for every
        // row, and none of them may be taken for a quick reply.
        EXPECT_TRUE(P.Mailto) << C.In.toStdString();
        EXPECT_FALSE(P.QuickReply);
        EXPECT_EQ(P.To, C.To) << C.In.toStdString();
        EXPECT_EQ(P.Cc, C.Cc) << C.In.toStdString();
        EXPECT_EQ(P.Bcc, C.Bcc) << C.In.toStdString();
        EXPECT_EQ(P.Subject, C.Subject) << C.In.toStdString();
        EXPECT_EQ(P.Body, C.Body) << C.In.toStdString();
        EXPECT_EQ(P.AttachMessagesIDs, C.Attach) << C.In.toStdString();
        EXPECT_EQ(P.TemplateID, C.Template) << C.In.toStdString();
    }
    // 200,000 percent signs without digits are the longest run of malformed escapes here. Each
    // must stay as it is, so the subject keeps its exact length, and the parse has to cope with
    // the size.
    const QString Huge = QStringLiteral("a@x.org?subject=") + QString(200000, u'%');
    EXPECT_EQ(ParseComposerParams(Huge).Subject.size(), 200000);
    // An empty string sets no mailto flag, and the template marker sets Marker in place of Mailto.
    // Callers can therefore tell "no parameters", "marker" and "address string" apart from the
    // flags alone.
    EXPECT_FALSE(ParseComposerParams(QString()).Mailto);
    const TComposerParams Marker = ParseComposerParams(QStringLiteral("$$$template$$$"));
    EXPECT_TRUE(Marker.Marker);
    EXPECT_FALSE(Marker.Mailto);
}

// After the marker comes a comma-separated list of name=value entries. An entry wrapped whole in
// double quotes may hold commas, and a doubled quote inside it stands for one: "Text=Hi, ""you""
// there" is read as the value: Hi, "you" there. Without the quoting rule the text would end at its
// first comma.
TEST(ComposerText, quickReplyStringWithQuotedCommas) {
    const TComposerParams P = ParseComposerParams(
        QStringLiteral("$$$qr$$$=Ident=42,\"Text=Hi, \"\"you\"\" there\",\"Files=/tmp/a.txt,/tmp/b c.txt\","
                       "CustomQuote=<b>q</b>,Encrypt=1,Sign="));
    EXPECT_TRUE(P.QuickReply);
    EXPECT_TRUE(P.Marker);
    EXPECT_FALSE(P.Mailto);
    EXPECT_EQ(P.QRIdentId, 42);
    EXPECT_EQ(P.QuickReplyText, QStringLiteral("Hi, \"you\" there"));
    EXPECT_EQ(P.QRAttachments, QStringLiteral("/tmp/a.txt,/tmp/b c.txt"));
    EXPECT_EQ(P.CustomQuote, QStringLiteral("<b>q</b>"));
    // The flags are read from their values: "Encrypt=1" is on, while "Sign=" with nothing after it
    // is off, although the name is present.
    EXPECT_TRUE(P.Encrypt);
    EXPECT_FALSE(P.Sign);
    // An identity id that is no number reads as 0 and does not stop the parse. An opening quote
    // that is not closed runs to the end of the string, so the entry behind it still counts.
    EXPECT_EQ(ParseComposerParams(QStringLiteral("$$$qr$$$=Ident=x")).QRIdentId, 0);
    EXPECT_EQ(ParseComposerParams(QStringLiteral("$$$qr$$$=\"Ident=7")).QRIdentId, 7); // unclosed quote
}

// The function answers with the rejected entries in their original order, joined by ", ". An empty
// answer therefore means that nothing was found wrong. In the second row two good addresses stand
// around the two bad ones and are left out.
TEST(ComposerText, invalidAddressesNamesOnlyTheBadOnes) {
    EXPECT_EQ(InvalidAddresses(QStringLiteral("Ann <ann@example.org>, bob@example.org")), QString());
    EXPECT_EQ(InvalidAddresses(QStringLiteral("Ann <ann@example.org>, Just A Name, bad@, c@x.org")),
              QStringLiteral("Just A Name, bad@"));
    // An empty list also gives an empty answer, so this check alone does not notice that there is
    // no recipient at all; the window asks about that separately.
    EXPECT_EQ(InvalidAddresses(QString()), QString());
}

// The input holds the original's headers and the account's own addresses, the output the three
// recipient fields and the sender to switch to. The rows cover three questions: whether Reply-To
// or From is answered, who else joins in a reply to all, and what happens when the user answers a
// message of their own.
TEST(ComposerText, replyRecipientsTable) {
    // Builds the recipient lists from one line of text, through the same kind of parsing a header
    // gets, so names and bare addresses can be mixed in a row.
    const auto List = [](const char* T) { return ParseEMailAddressList(QString::fromUtf8(T)); };
    struct TCase {
        const char* Name;
        TReplyRecipientsInput In;
        QString To, Cc, Bcc;
        // An index into Senders when the reply should go out from another of the user's addresses,
        // or -1 to leave the sender alone.
        int Sender;
    };
    const QList<TSenderEntry> Senders{{QStringLiteral("me@example.org"), QStringLiteral("Me Myself")},
                                      {QStringLiteral("other@example.org"), QStringLiteral("Other")}};
    TCase Cases[] = {
        {"reply-to used", {QStringLiteral("list@example.org"), QStringLiteral("Ann <ann@example.org>"),
                           QStringLiteral("ann@example.org"), List("me@example.org"), {}, {}, false,
                           QStringLiteral("me@example.org"), Senders},
         QStringLiteral("list@example.org"), {}, {}, -1},
        {"reply-to same as from", {QStringLiteral("ann@example.org"), QStringLiteral("Ann <ann@example.org>"),
                                   QStringLiteral("ann@example.org"), List("me@example.org"), {}, {}, false,
                                   QStringLiteral("me@example.org"), Senders},
         QStringLiteral("Ann <ann@example.org>"), {}, {}, -1},
        {"reply-to invalid", {QStringLiteral("list@example.org, broken"), QStringLiteral("Ann <ann@example.org>"),
                              QStringLiteral("ann@example.org"), List("me@example.org"), {}, {}, false,
                              QStringLiteral("me@example.org"), Senders},
         QStringLiteral("Ann <ann@example.org>"), {}, {}, -1},
        {"all: own address in cc dropped", {QString(), QStringLiteral("Ann <ann@example.org>"),
                                            QStringLiteral("ann@example.org"), List("me@example.org, Bo <bo@x.org>"),
                                            List("ME@example.org, cy@x.org"), List("ann@example.org, dd@x.org"), true,
                                            QStringLiteral("me@example.org"), Senders},
         QStringLiteral("Ann <ann@example.org>"), QStringLiteral("cy@x.org, Bo <bo@x.org>"), QStringLiteral("dd@x.org"), -1},
        {"all: own sent message", {QString(), QStringLiteral("Other <other@example.org>"),
                                   QStringLiteral("other@example.org"), List("Zed <zed@x.org>, yo@x.org"),
                                   List("cy@x.org"), {}, true, QStringLiteral("me@example.org"), Senders},
         QStringLiteral("Zed <zed@x.org>"), QStringLiteral("cy@x.org, yo@x.org"), QString(), 1},
        {"plain reply keeps cc out", {QString(), QStringLiteral("Ann <ann@example.org>"),
                                      QStringLiteral("ann@example.org"), List("me@example.org, bo@x.org"),
                                      List("cy@x.org"), {}, false, QStringLiteral("me@example.org"), Senders},
         QStringLiteral("Ann <ann@example.org>"), QString(), QString(), -1},
    };
    for (const TCase& C : Cases) {
        const TReplyRecipients R = ComputeReplyRecipients(C.In);
        EXPECT_EQ(R.To, C.To) << C.Name;
        EXPECT_EQ(R.Cc, C.Cc) << C.Name;
        EXPECT_EQ(R.Bcc, C.Bcc) << C.Name;
        EXPECT_EQ(R.SenderIndex, C.Sender) << C.Name;
    }
}

class ComposerTextWithTexts : public ::testing::Test {
protected:
    // The keyword list and the forward separator come from the language texts, so they must be
    // loaded before a test in this fixture asks for them. The tests in plain ComposerText do
    // without.
    void SetUp() override { vexatest::UseEnglishTexts(); }
};

// Two calls work together here: AttachmentCheckText cuts the message down to what the user wrote,
// and FindAttachmentWord looks for the keywords in that. A word in quoted or forwarded text must
// not lead to a question about a forgotten attachment.
TEST_F(ComposerTextWithTexts, attachmentWordTable) {
    // Built from the language text just as the composer writes the line above a forwarded
    // original. The check text ends there, so "the file" below it is not found.
    const QString Fwd = QStringLiteral("----- ") + GetLangStr(6027) + QStringLiteral(" -----");
    // The order of this list decides, not the order in the text: "attach a file" answers "file",
    // although "attach" is written first.
    const QStringList Words = AttachmentKeywords();
    struct TCase {
        const char* Name;
        QString Body;
        bool HTML;
        TReplyType Type;
        QString Subject;
        QString Found;
    };
    // HTML quotations are cut by depth: after a nested blockquote has closed, "c" still belongs to
    // the outer one and only "my CV" counts as the user's own. A blockquote without an end runs to
    // the end of the body. The subject takes part for a new message (rtNone) alone, since a
    // reply's subject is the other person's words.
    const TCase Cases[] = {
        {"quoted line", QStringLiteral("Thanks\r\n  > see the attached file\r\n"), false, rtReply, {}, {}},
        {"own line", QStringLiteral("I attach it\r\n> old"), false, rtReply, {}, QStringLiteral("attach")},
        {"blockquote", QStringLiteral("<p>Thanks</p><blockquote>see <blockquote>file</blockquote> attach</blockquote>ok"),
         true, rtReply, {}, {}},
        {"after nested blockquote", QStringLiteral("<BLOCKQUOTE>a<blockquote>b</blockquote>c</BLOCKQUOTE>my CV"), true,
         rtReply, {}, QStringLiteral("CV")},
        {"unmatched blockquote", QStringLiteral("hello<blockquote>file attach"), true, rtReply, {}, {}},
        {"forward cut", QStringLiteral("\r\n") + Fwd + QStringLiteral("\r\nFrom: x\r\nthe file"), false, rtForward, {}, {}},
        {"subject of a new message", QStringLiteral("Hello"), false, rtNone, QStringLiteral("My application letter"),
         QStringLiteral("application letter")},
        {"subject of a reply ignored", QStringLiteral("Hello"), false, rtReply, QStringLiteral("Re: the file"), {}},
        {"word order", QStringLiteral("attach a file"), false, rtReply, {}, QStringLiteral("file")},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(FindAttachmentWord(AttachmentCheckText(C.Body, C.HTML, C.Type, C.Subject), Words), C.Found) << C.Name;
}

// Without an earlier choice the proposal is the next half-hour mark after now: 10:10 gives 10:30
// and 10:40 gives 11:00. 23:50 must roll over into the next day.
TEST(ComposerText, sendLaterProposal) {
    const TDateTime Day = TDateTime::EncodeDate(2026, 12, 16);
    const struct {
        int H, M;
        // The expected hour may be 24, because the time is worked out in minutes and added to the
        // day, so 24:00 is midnight of the following day.
        int EH, EM;
    } Cases[] = {{10, 10, 10, 30}, {10, 40, 11, 0}, {23, 50, 24, 0}};
    for (const auto& C : Cases) {
        const TDateTime Now = TDateTime(Day.Value() + TDateTime::EncodeTime(C.H, C.M, 0, 0).Value());
        // A TDateTime counts days, so minutes are divided by 1440: 10:30 is 630 / 1440 = 0.4375 of
        // the day.
        const double Want = Day.Value() + (C.EH * 60 + C.EM) / 1440.0;
        // The two sides reach the same moment through different floating-point sums, so they are
        // compared with a tolerance of 1e-9 days, under a tenth of a millisecond.
        EXPECT_NEAR(ProposeSendLaterTime(Now, TDateTime()).Value(), Want, 1e-9) << C.H << ":" << C.M;
    }
    const TDateTime Now = TDateTime(Day.Value() + 10.0 / 24);
    const TDateTime Tomorrow = TDateTime(Day.Value() + 1 + 9.0 / 24);
    // A later time passed in as the second argument is proposed again unchanged, so here an exact
    // comparison is right: no rounding to half hours may touch it.
    EXPECT_EQ(ProposeSendLaterTime(Now, Tomorrow).Value(), Tomorrow.Value());
}

// Two clean-ups run over the outgoing body. Zero-width spaces go, except one that is the sole
// content between two tags, as in "<div>…</div>", where removing it would leave the element empty.
// A line break is put before the div and font elements, which keeps the source from being a single
// long line.
TEST(ComposerText, outgoingHTMLBreaksAndZeroWidthSpaces) {
    const QString Z(QChar(0x200B));
    // In the fourth row the opening tags come out in lower case while "</DIV>" keeps its spelling,
    // so the rewriting touches the start of an element and not its end. The last row, a lone
    // zero-width space outside any tag, becomes an empty body.
    const struct {
        QString In, Out;
    } Cases[] = {
        {QStringLiteral("<p>a") + Z + QStringLiteral("b</p>"), QStringLiteral("<p>ab</p>")},
        {QStringLiteral("<div>") + Z + QStringLiteral("</div>"), QStringLiteral("<div>") + Z + QStringLiteral("</div>")},
        {QStringLiteral("<b>") + Z + QStringLiteral("x</b>"), QStringLiteral("<b>x</b>")},
        {QStringLiteral("<p>x</p><DIV>y</DIV><Font face=\"Arial\">z</font>"),
         QStringLiteral("<p>x</p>\r\n<div>y</DIV>\r\n<font face=\"Arial\">z</font>")},
        {Z, QString()},
    };
    for (const auto& C : Cases) EXPECT_EQ(PrepareOutgoingHTML(C.In), C.Out) << C.In.toStdString();
}

// The editor counts a line break as one character, the stored text as two. Offset 4 in "ab\ncd"
// has one break before it and becomes 5; offset 2 stands at the break itself, so nothing is added.
// An offset beyond the text answers -1 instead of a position that does not exist.
TEST(ComposerText, signatureOffsetsCountLineBreaksAsTwo) {
    EXPECT_EQ(OffsetWithCRLF(QStringLiteral("ab\ncd"), 4), 5);
    EXPECT_EQ(OffsetWithCRLF(QStringLiteral("ab\ncd"), 2), 2);
    EXPECT_EQ(OffsetWithCRLF(QStringLiteral("ab"), 3), -1);
}

// --- storing ---------------------------------------------------------------

class ComposerStore : public vexatest::MailWindowBaseTest {
protected:
    // The order matters: the identity takes the account's id, is stored, and then becomes the
    // account's main identity, and the account is stored last. NewState reads the accounts afresh
    // from the database, so a link that was only set in memory would be unknown to the composer
    // state.
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        Account = AddAccount(QStringLiteral("Work"), 1, false);
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.org"));
        Id->SetUserName(QStringLiteral("Me"));
        Id->SetReply(QStringLiteral("replies@example.org"));
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
    }

    // A composer state on a new message in Drafts.
    std::unique_ptr<TComposerState> NewState() {
        // The state holds account objects of its own. S->FAccount and the fixture's Account
        // describe the same row but are different objects, so a change made through one does not
        // show in the other until it is loaded again.
        auto S = std::make_unique<TComposerState>(*Program);
        S->FAccounts->LoadAll();
        S->FAccounts->LoadFolders();
        S->FidAccount = Account->GetidAccount();
        S->FAccount = S->FAccounts->FindAccount(S->FidAccount);
        // The message belongs to the state's list and FMessage merely points at it. The tests rely
        // on this when they read FMessages->Get(0) for the stored message, which can differ from
        // FMessage after an encrypted save.
        TMessage* M = S->FMessages->AddNew();
        M->SetidAccount(S->FidAccount);
        M->SetidFolder(S->FAccount->GetSpecialFolders(mftDrafts));
        M->SetCharSet(QStringLiteral("UTF-8"));
        S->FMessage = M;
        return S;
    }

    // The shared starting point of the store tests: one recipient with a name, a subject with a
    // letter outside ASCII so that header encoding takes part, and an HTML body of two blocks.
    // Tests change single fields of their own copy.
    static TComposedContent Content() {
        TComposedContent C;
        C.From = QStringLiteral("Me <me@example.org>");
        C.To = QStringLiteral("Ann <ann@example.org>");
        C.Subject = QStringLiteral("Plan \u00fcber");
        C.HTML = QStringLiteral("<html><body><div>Hello</div><p>x</p></body></html>");
        return C;
    }

    // Counts in the database and not in the state's list, so a message that exists only in memory
    // is not counted.
    qint64 CountIn(qint64 Folder) {
        return Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Folder);
    }

    TMailAccount* Account = nullptr;
};

// A first save, a second save and a save as template run on one state, because what is under test
// is what each step leaves behind for the next.
TEST_F(ComposerStore, savingTwiceKeepsOneMessageIDAndTemplateGetsAFreshOne) {
    auto S = NewState();
    // Of the four flags the first sends and the third stores as a template, as the other tests
    // here show; this is the plain save of a draft.
    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, false, false));
    const QString First = S->FMessage->GetMessageID();
    // The Message-ID is made of the item's id and the domain of the sender's address. It can exist
    // only once the item has its id, which is why it is checked after the save.
    EXPECT_EQ(First, QStringLiteral("%1@example.org").arg(S->FMessage->idItem()));
    EXPECT_TRUE(S->FMsgSaved);
    EXPECT_FALSE(S->FModified);
    // -1 says that no automatically saved copy is waiting to be removed when the window closes; a
    // save by the user settles that question.
    EXPECT_EQ(S->FAutoSavedNewMessageID, -1);
    // The second save must find the message already stored: same Message-ID and still one row in
    // Drafts. A fresh id on every save would make each copy look like a different message to a
    // mail reader.
    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, false, false));
    EXPECT_EQ(S->FMessage->GetMessageID(), First);
    EXPECT_EQ(CountIn(Account->GetSpecialFolders(mftDrafts)), 1);

    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, true, false));
    // The save works on the state's account object, so the Templates folder may be known to that
    // object while the fixture's own still has no id for it. Either one knowing it is enough.
    EXPECT_TRUE(Account->GetSpecialFolders(mftTemplates) > 0 || S->FAccount->GetSpecialFolders(mftTemplates) > 0);
    EXPECT_EQ(S->FMessage->idFolder(), S->FAccount->GetSpecialFolders(mftTemplates));
    const QString AsTemplate = S->FMessage->GetMessageID();
    EXPECT_FALSE(AsTemplate.isEmpty());
    EXPECT_EQ(S->FMessage->GetSubject(), QStringLiteral("Plan \u00fcber"));
    // A new list reads the row back from the database, so the checks see what was written and not
    // what the state still holds in memory.
    TMessageList Stored(*Program);
    Stored.Load(QString::number(S->FMessage->idItem()));
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->GetRecipientAddresses(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(Stored.Get(0)->Unread());
}

// A template works as a pattern: saving it without the template flag has to leave it alone and put
// the result in a new draft. The test gives the template an attachment, as that must be copied
// along with the fields.
TEST_F(ComposerStore, aTemplateSavedNormallyMakesANewDraftAndStaysUnchanged) {
    auto S = NewState();
    TAttachment* A = S->FMessage->GetAttachments().AddNew();
    A->SetFileName(QStringLiteral("plan.txt"));
    A->LoadDataFromStream(TMemoryStream(QByteArray("plan")));
    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, true, false));
    const qint64 TemplateID = S->FMessage->idItem();
    const QString TemplateMID = S->FMessage->GetMessageID();
    // Says that the message in the state is an opened template. This flag is what turns the next
    // ordinary save into a copy instead of an overwrite.
    S->FTemplate = true;
    TComposedContent C = Content();
    C.Subject = QStringLiteral("From the template");
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    EXPECT_NE(S->FMessage->idItem(), TemplateID);
    // The flag is cleared by the save, so a further save updates the new draft instead of making
    // yet another copy. The new message took place 0 in the list and the template moved to place
    // 1.
    EXPECT_FALSE(S->FTemplate);
    EXPECT_EQ(S->FMessages->Get(1)->idItem(), TemplateID);
    EXPECT_EQ(S->FMessage->idFolder(), S->FAccount->GetSpecialFolders(mftDrafts));
    // The draft needs a Message-ID of its own; sharing the template's would give every message
    // made from it the same identity.
    EXPECT_NE(S->FMessage->GetMessageID(), TemplateMID);
    TMessageList Stored(*Program);
    Stored.Load(QString::number(TemplateID));
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->GetSubject(), QStringLiteral("Plan \u00fcber"));
    // Both attachment lists are loaded by message id. The copy must have its own "plan.txt" and
    // the template must still have its one, so the file was neither moved nor shared.
    TAttachmentList Copies(*Program, S->FMessage->idItem());
    Copies.Load(true);
    ASSERT_EQ(Copies.Count(), 1);
    EXPECT_EQ(Copies.Get(0)->FileName(), QStringLiteral("plan.txt"));
    TAttachmentList Originals(*Program, TemplateID);
    Originals.Load(false);
    EXPECT_EQ(Originals.Count(), 1);
}

// The same state is saved three times with growing and shrinking content, so that the MIME tree is
// also shown to be rebuilt and not extended from the save before.
TEST_F(ComposerStore, mimeTreeWithAndWithoutInlinePictures) {
    auto S = NewState();
    TComposedContent C = Content();
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    {
        // Parts are listed flat, a container before its children. Without pictures that is the
        // alternative container, then the plain text, then the HTML: the richest form last, as
        // multipart/alternative wants it.
        const auto& P = S->FMessage->Msg().Parts();
        ASSERT_EQ(P.size(), 3u);
        EXPECT_EQ(P[0].MediaType, QStringLiteral("multipart/alternative"));
        EXPECT_EQ(P[1].MediaType, QStringLiteral("text/plain"));
        EXPECT_EQ(P[2].MediaType, QStringLiteral("text/html"));
    }
    TAttachment* A = S->FMessage->GetAttachments().AddNew();
    A->SetFileName(QStringLiteral("p.png"));
    // The CID field carries the "cid:" prefix just as the img tag writes it. The Content-ID in the
    // finished MIME source is the same id without the prefix, which the search further down relies
    // on.
    A->CID = QStringLiteral("cid:0123456789ABCDEF");
    A->LoadDataFromStream(TMemoryStream(QByteArray("\x89PNG....")));
    C.HTML = QStringLiteral("<html><body><img src=\"cid:0123456789ABCDEF\"></body></html>");
    // The count tells the store that the body refers to pictures; with it the HTML is wrapped in a
    // multipart/related container, into which the pictures go later.
    C.InlinePictures = 1;
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    // The tree is asked for again after the second save, since that save built a new one. It holds
    // four parts, but no picture yet: pictures are attachments in the store and join when the full
    // source is made.
    const auto& P = S->FMessage->Msg().Parts();
    ASSERT_EQ(P.size(), 4u);
    EXPECT_EQ(P[1].MediaType, QStringLiteral("text/plain"));
    EXPECT_EQ(P[2].MediaType, QStringLiteral("multipart/related"));
    EXPECT_EQ(P[3].MediaType, QStringLiteral("text/html"));
    // The HTML's parent is part 2, the related container, and not the alternative one at 0. A
    // reader finds a picture by its id among the parts beside the HTML, so this nesting decides
    // whether it is shown in place.
    EXPECT_EQ(P[3].ParentIndex, 2);
    // SourceFull puts the attachments back into the message. Parsing that text again checks the
    // picture's place as a receiver would find it.
    const TMimeMessage Full = TMimeMessage::Parse(S->FMessage->SourceFull());
    bool PictureInRelated = false;
    for (const TMimePart& Part : Full.Parts())
        if (Part.ContentID == QStringLiteral("0123456789ABCDEF"))
            PictureInRelated = Full.Parts()[size_t(Part.ParentIndex)].MediaType == QStringLiteral("multipart/related");
    EXPECT_TRUE(PictureInRelated);

    // Text mode drops the inline pictures and has one plain part.
    C.TextMode = true;
    C.PlainText = QStringLiteral("Hello\r\n");
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    // A plain text message has nowhere to show an inline picture, so the save removes its
    // attachment too; otherwise the receiver would get a file the user did not attach.
    EXPECT_EQ(S->FMessage->Msg().Parts().size(), 1u);
    EXPECT_EQ(S->FMessage->GetAttachments().Count(), 0);
}

// Checks what the window's state adds to the content on the way out: the thread headers, the mark
// of a silent forward and the identity's reply address, together with the target folder.
TEST_F(ComposerStore, sendingGoesToTheOutboxWithHeadersOfTheWindow) {
    auto S = NewState();
    S->FInReplyTo = QStringLiteral("<orig@x.org>");
    S->FReferences = QStringLiteral("<a@x.org> <orig@x.org>");
    S->FReplyType = rtForwardSilent;
    TComposedContent C = Content();
    C.TextMode = true;
    C.PlainText = QStringLiteral("Body\r\n-- \r\nsig");
    // The signature starts after "Body" and its two-character line break, at 4 + 2 = 6. The store
    // keeps the offsets it is given.
    C.SignStart = 6;
    C.SignEnd = 17;
    ASSERT_TRUE(S->StoreComposedMessage(C, true, true, false, false));
    TMessage& M = *S->FMessage;
    EXPECT_EQ(M.idFolder(), S->FAccount->GetSpecialFolders(mftOutbox));
    // The state holds the id with its angle brackets, as the original's header wrote it; the
    // message answers without them.
    EXPECT_EQ(M.GetInReplyTo(), QStringLiteral("orig@x.org"));
    EXPECT_EQ(M.HeaderValue(QStringLiteral("X-VEXA-SILENT-FORWARD")), QStringLiteral("1"));
    // The address comes from the identity the fixture stored, found through the sender, and not
    // from anything in the composed content.
    EXPECT_EQ(M.HeaderValue(QStringLiteral("Reply-To")), QStringLiteral("replies@example.org"));
    EXPECT_EQ(M.GetSignStart(), 6);
    EXPECT_EQ(M.GetSignEnd(), 17);
    EXPECT_EQ(CountIn(S->FAccount->GetSpecialFolders(mftOutbox)), 1);
}

// A header set as raw UTF-8 bytes must not leave the program like that, because message headers
// are ASCII unless both sides agree on more. The store has to turn the name into an encoded word
// while it keeps the address readable.
TEST_F(ComposerStore, aReadReceiptRequestWithANonAsciiNameTravelsEncoded) {
    auto S = NewState();
    // As the sender's identity sets it: its name and address as text.
    S->FMessage->Msg().Root().SetHeader("Disposition-Notification-To", QStringLiteral(u"Jörg Me <me@example.org>").toUtf8());
    TComposedContent C = Content();
    C.TextMode = true;
    C.PlainText = QStringLiteral("Body");
    ASSERT_TRUE(S->StoreComposedMessage(C, true, true, false, false));
    TMessageList Sent(*Program);
    // The stored message is the first of the state's list; it is loaded again by id so that the
    // source comes from the database.
    Sent.Load(QString::number(S->FMessages->Get(0)->idItem()));
    ASSERT_EQ(Sent.Count(), 1);
    const QByteArray Source = Sent.Get(0)->SourceFull();
    // The Python script reads the message on its standard input. It first checks that each byte
    // above the first blank line is below 128 and then that the decoded header gives back the same
    // name and address, so both the encoding and its meaning are tested by another implementation.
    const vexatest::TJudgeResult Judge = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy, email.utils
raw = sys.stdin.buffer.read()
head = raw.split(b'\r\n\r\n', 1)[0]
assert all(b < 128 for b in head), 'raw 8-bit bytes in the header block'
m = email.message_from_bytes(raw, policy=email.policy.default)
h = m['Disposition-Notification-To']
assert h is not None, 'no read-receipt request'
name, addr = email.utils.parseaddr(str(h))
assert name == 'J\u00f6rg Me' and addr == 'me@example.org', (name, addr)
print('ok')
)PY"),
                                                                  {}, Source);
    EXPECT_TRUE(Judge.Ok()) << vexatest::S(Judge.Describe()) << Source.left(1500).constData();
}

// The HTML part says inside itself the character set its MIME header says,
// whichever the message is written in, as a mail reader we did not write
// reads it (the editor's document declares UTF-8 in its head).
TEST_F(ComposerStore, theHTMLPartDeclaresTheCharacterSetItIsWrittenIn) {
    // CharSet is what the message is set to, Text what it has to carry, and Expected the set it
    // must really be written in.
    struct Case {
        const char* CharSet;
        const char* Text;
        const char* Expected;
    };
    // The wanted set is kept while it can hold the text and gives way to UTF-8 when it cannot.
    // ISO-8859-1 has the umlauts but no euro sign, Windows-1252 has the euro sign, and US-ASCII
    // holds plain words but no "ü".
    const Case Cases[] = {{"ISO-8859-1", "Gr\u00fc\u00dfe aus K\u00f6ln", "iso-8859-1"},
                          {"ISO-8859-1", "Preis 12 \u20ac", "utf-8"},
                          {"Windows-1252", "Preis 12 \u20ac", "windows-1252"},
                          // A set nothing knows (an original's label) cannot hold the text.
                          {"unknown-8bit", "Gr\u00fc\u00dfe aus K\u00f6ln", "utf-8"},
                          {"US-ASCII", "Gr\u00fc\u00dfe aus K\u00f6ln", "utf-8"},
                          {"US-ASCII", "Plain words", "us-ascii"}};
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.CharSet);
        auto S = NewState();
        S->FMessage->SetCharSet(QLatin1String(K.CharSet));
        TComposedContent C = Content();
        const QString Text = QString::fromUtf8(K.Text);
        // The head declares UTF-8 twice, once in each spelling HTML knows. Both must be rewritten
        // to the final set, and a row that ends in another set would catch one left behind.
        C.HTML = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n<html><head>"
                                "<meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" />"
                                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                "</head><body><p>") + Text + QStringLiteral("</p></body></html>");
        ASSERT_TRUE(S->StoreComposedMessage(C, true, true, false, false));
        TMessageList Stored(*Program);
        Stored.Load(QString::number(S->FMessages->Get(0)->idItem()));
        ASSERT_EQ(Stored.Count(), 1);
        const QByteArray Source = Stored.Get(0)->SourceFull();
        // The script gathers every "charset=" in the HTML and wants all of them equal to the set
        // of the MIME header. It also looks for the text itself, passed as an argument, so a
        // correct label over wrongly converted letters fails as well.
        const vexatest::TJudgeResult Judge = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, re, email, email.policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
html = m.get_body(preferencelist=('html',))
mime = html.get_content_charset()
text = html.get_content()
assert sys.argv[1] in text, text[:600]
inner = [c.lower() for c in re.findall(r'charset\s*=\s*["\']?([-\w]+)', text, re.I)]
assert inner and all(c == mime for c in inner), (mime, inner)
print(mime)
)PY"),
                                                                      {Text}, Source);
        EXPECT_TRUE(Judge.Ok()) << vexatest::S(Judge.Describe()) << Source.left(1500).constData();
        // The script prints the set found in the MIME header, which is compared with the row;
        // without this a consistent but needless switch to UTF-8 would pass.
        EXPECT_EQ(Judge.Out.trimmed().toStdString(), K.Expected);
    }
}

// The save is one transaction. When it fails half-way the database must be as before and the
// window must still know that it has unsaved changes, or the user could close it and lose the
// text.
TEST_F(ComposerStore, aMissingTargetFolderRollsBackAndLeavesTheWindowUnsaved) {
    auto S = NewState();
    S->FMessage->SetidFolder(987654321);
    // Set beforehand so that the check after the failure means something: a save that cleared the
    // flag too early would show.
    S->FModified = true;
    const qint64 Before = Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView"));
    EXPECT_ANY_THROW(S->StoreComposedMessage(Content(), false, true, false, false));
    // An open transaction would hold back or swallow later writes, so the failed save must have
    // closed it before the exception reaches the caller.
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView")), Before);
    EXPECT_TRUE(S->FModified);
    EXPECT_FALSE(S->FMsgSaved);
    // The window can save again once the folder is right.
    S->FMessage->SetidFolder(S->FAccount->GetSpecialFolders(mftDrafts));
    // The same state saves at the second try, so the failure left no half-changed message or list
    // behind.
    EXPECT_TRUE(S->StoreComposedMessage(Content(), false, true, false, false));
}

// With no key for the recipient the answer is false and not an exception, and nothing is stored: a
// plain copy must not turn up in Drafts when the user asked for encryption.
TEST_F(ComposerStore, encryptWithoutKeysStoresNothing) {
    auto S = NewState();
    TComposedContent C = Content();
    C.Encrypt = true;
    EXPECT_FALSE(S->StoreComposedMessage(C, false, true, false, false));
    EXPECT_EQ(CountIn(S->FAccount->GetSpecialFolders(mftDrafts)), 0);
}

// One long run over a real keyring: encrypted and signed plain text, signed plain text, then an
// HTML message with an attachment that is saved, edited and sent encrypted, and last sent in the
// clear. The last three steps share one state on purpose, since each could leave parts behind for
// the next.
TEST_F(ComposerStore, encryptedAndSignedMessagesThroughTheKeyring) {
    // The keyring works in files under TempDir, so that is pointed at a folder which disappears
    // with this object. The object has to live until the end of the test.
    QTemporaryDir Homes(QDir::currentPath() + QStringLiteral("/pgpXXXXXX"));
    TempDir = Homes.path();
    InstallPGPKeys();
    TPGPKeyList Keys(*Program);
    // Both people get a key pair: encrypting needs Ann's public key, signing needs the sender's
    // secret one, and decrypting in the test needs Ann's secret key.
    for (const char* Who : {"Ann <ann@example.org>", "Me <me@example.org>"}) {
        TPGPGeneratedKey K;
        ASSERT_TRUE(GeneratePGPKey(QString::fromLatin1(Who), QString(), 0, 0, TDateTime(), K));
        TPGPKey* Row = Keys.AddNew();
        Row->FidKey = K.KeyID;
        Row->FPublicData = K.PublicData;
        Row->FPrivateData = K.SecretData;
        Row->AddEmail(QString::fromLatin1(Who).section(u'<', 1).chopped(1));
    }
    // The store operations look the keys up in the database, so they must be written before the
    // first message is stored.
    Keys.Store(false);

    // Inline in plain text: the armoured body decrypts to the text, signed.
    auto S = NewState();
    TComposedContent C = Content();
    C.TextMode = true;
    C.PlainText = QStringLiteral(u"Привет, Ann");
    C.Encrypt = C.Sign = true;
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    // Read from the list and not through FMessage, since the list holds what was stored: the
    // armoured text.
    const QString Body = S->FMessages->Get(0)->GetBodyText();
    EXPECT_TRUE(Body.contains(QLatin1String("BEGIN PGP MESSAGE"))) << vexatest::S(Body.left(200));
    TPGPEvents Events;
    bool Changed = false;
    // Decrypting reports the signature through the callback, and Events keeps the verdict for the
    // check below. The result is trimmed because storing may add a final line break that was not
    // in the text.
    EXPECT_EQ(DecryptPGPText(*Program, nullptr, Body, Changed,
                             [&](TPGPOperation& Op, const GpgME::VerificationResult& R) { Events.Signatures(Op, R); })
                  .trimmed(),
              C.PlainText);
    EXPECT_TRUE(Events.SignValid);

    // Signed only: the clear signature keeps the text readable in the
    // message, as a mail reader decodes it, and it verifies.
    auto Signed = NewState();
    TComposedContent SC = Content();
    SC.TextMode = true;
    // A line beginning with a dash and filling a whole mail line: the
    // signature escapes it to a longer one, which must reach the reader as
    // signed.
    QString DashLine = QStringLiteral("- item");
    while (DashLine.size() < 78) DashLine += QStringLiteral(" item");
    // Cut to exactly 78 characters. Clear signing puts "- " before a line that begins with a dash,
    // so this one grows to 80 and passes the usual width of a mail line; if it were broken there
    // after signing, the signature would no longer match.
    DashLine.truncate(78);
    SC.PlainText = QStringLiteral(u"Привет, Ann — 東京\r\n") + DashLine;
    SC.Sign = true;
    ASSERT_TRUE(Signed->StoreComposedMessage(SC, false, true, false, false));
    const QString SignedBody = Signed->FMessages->Get(0)->GetBodyText();
    EXPECT_TRUE(SignedBody.contains(QLatin1String("BEGIN PGP SIGNED MESSAGE"))) << vexatest::S(SignedBody.left(300));
    // The first line holds Cyrillic, a long dash and Japanese, and must stand readable inside the
    // signed text. A clear signature covers the words without hiding them.
    EXPECT_TRUE(SignedBody.contains(SC.PlainText.section(QStringLiteral("\r\n"), 0, 0))) << vexatest::S(SignedBody.left(300));
    TPGPEvents SignedEvents;
    bool SignedChanged = false;
    // The signed words as written (a line may be wrapped, as stored mail is).
    EXPECT_EQ(DecryptPGPText(*Program, nullptr, SignedBody, SignedChanged,
                             [&](TPGPOperation& Op, const GpgME::VerificationResult& R) { SignedEvents.Signatures(Op, R); })
                  .simplified(),
              SC.PlainText.simplified());
    EXPECT_TRUE(SignedEvents.SignValid);
    {
        // The same is asked of the stored source through Python's mail reader, because the
        // characters must survive the transfer encoding too and not just our own decoding.
        TMessageList Stored(*Program);
        Stored.Load(QString::number(Signed->FMessages->Get(0)->idItem()));
        ASSERT_EQ(Stored.Count(), 1);
        const vexatest::TJudgeResult Judge = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
text = m.get_body(preferencelist=('plain',)).get_content()
assert 'BEGIN PGP SIGNED MESSAGE' in text and sys.argv[1] in text, text[:400]
print('ok')
)PY"),
                                                                      {SC.PlainText.section(QStringLiteral("\r\n"), 0, 0)},
                                                                      Stored.Get(0)->SourceFull());
        EXPECT_TRUE(Judge.Ok()) << vexatest::S(Judge.Describe());
    }

    // PGP/MIME in HTML: the stored message is encrypted, the window keeps a
    // plain copy.
    auto H = NewState();
    TComposedContent HC = Content();
    HC.Encrypt = true;
    TAttachment* File = H->FMessage->GetAttachments().AddNew();
    File->SetFileName(QStringLiteral("plan.txt"));
    File->LoadDataFromStream(TMemoryStream(QByteArray("the attached plan\r\n")));
    ASSERT_TRUE(H->StoreComposedMessage(HC, false, true, false, false));
    // After an encrypted save the two pointers part: the list holds the encrypted message, while
    // FMessage is the readable copy the window goes on editing. Code that assumes they are the
    // same would show or edit the encrypted text.
    EXPECT_NE(H->FMessage, H->FMessages->Get(0));
    // As the send reads it: the stored row with its attachments put back.
    TMessageList Sent(*Program);
    Sent.Load(QString::number(H->FMessages->Get(0)->idItem()));
    ASSERT_EQ(Sent.Count(), 1);
    // The flags are cast to int so that a failure prints numbers.
    EXPECT_EQ(int(Sent.Get(0)->PGPFlags()), int(pfEncryptedMIME));
    const QByteArray Stored = Sent.Get(0)->SourceFull();
    EXPECT_TRUE(Stored.contains("multipart/encrypted")) << Stored.left(2000).constData();
    // An attachment's file name in the outer message would already give away part of the content,
    // so it must occur inside the encrypted part alone.
    EXPECT_FALSE(Stored.contains("plan.txt")) << "no attachment in the clear";
    // What is encrypted is the whole message: its text and its attachment.
    const qsizetype From = Stored.indexOf("-----BEGIN PGP MESSAGE-----");
    const qsizetype To = Stored.indexOf("-----END PGP MESSAGE-----");
    ASSERT_GE(From, 0);
    ASSERT_GT(To, From);
    // The cut runs from the opening line to the end of the closing one, whose text is 25
    // characters long, hence "+ 25". The armour is ASCII, so reading it as Latin-1 changes
    // nothing.
    const QString Inner =
        DecryptPGPText(*Program, nullptr, QString::fromLatin1(Stored.mid(From, To - From + 25)));
    // Python's email package reads the decrypted message.
    const vexatest::TJudgeResult Judge = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
files = {p.get_filename(): p.get_content() for p in m.iter_attachments()}
body = m.get_body(preferencelist=('html', 'plain'))
assert body is not None and 'Hello' in body.get_content(), 'no text'
got = files.get('plan.txt')
if isinstance(got, bytes): got = got.decode()
assert got is not None and got.replace('\r\n', '\n') == 'the attached plan\n', files
print('ok')
)PY"),
                                                                  {}, Inner.toUtf8());
    EXPECT_TRUE(Judge.Ok()) << vexatest::S(Judge.Describe()) << vexatest::S(Inner.left(2000));

    // Saved once, then edited and sent: what goes to the Outbox is the
    // edited message, encrypted once, with the edited recipients.
    TComposedContent Edited = HC;
    // Recipients, subject and text all change. Each would show if the send picked up the message
    // encrypted at the first save instead of the edited copy.
    Edited.To = QStringLiteral("Ann <ann@example.org>, Me <me@example.org>");
    Edited.Subject = QStringLiteral("Second plan");
    Edited.HTML = QStringLiteral("<html><body><div>Second text</div></body></html>");
    ASSERT_TRUE(H->StoreComposedMessage(Edited, true, true, false, false));
    const qint64 Outbox = H->FAccount->GetSpecialFolders(mftOutbox);
    TMessageList Out(*Program);
    Out.Load(QString::number(H->FMessages->Get(0)->idItem()));
    ASSERT_EQ(Out.Count(), 1);
    // The row must have moved from Drafts to the Outbox; otherwise the sending side would not find
    // it.
    EXPECT_EQ(Out.Get(0)->idFolder(), Outbox) << "the sent message stays where it was";
    const QByteArray Again = Out.Get(0)->SourceFull();
    const qsizetype From2 = Again.indexOf("-----BEGIN PGP MESSAGE-----");
    const qsizetype To2 = Again.indexOf("-----END PGP MESSAGE-----");
    ASSERT_GE(From2, 0);
    ASSERT_GT(To2, From2);
    const QString Inner2 = DecryptPGPText(*Program, nullptr, QString::fromLatin1(Again.mid(From2, To2 - From2 + 25)));
    // The script gets two messages in one stream, the outer and the decrypted inner one, with a
    // separator line between them. It wants both recipients outside, the second text inside, no
    // further PGP block in the inner message and no trace of the first text.
    const vexatest::TJudgeResult Judge2 = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy
data = sys.stdin.buffer.read()
outer, inner = data.split(b'\n=====\n', 1)
o = email.message_from_bytes(outer, policy=email.policy.default)
assert o.get_content_type() == 'multipart/encrypted', o.get_content_type()
to = [a.addr_spec for a in o['To'].addresses]
assert to == ['ann@example.org', 'me@example.org'], to
m = email.message_from_bytes(inner, policy=email.policy.default)
assert b'BEGIN PGP MESSAGE' not in inner, 'encrypted twice'
body = m.get_body(preferencelist=('html', 'plain'))
assert body is not None and 'Second text' in body.get_content(), body
assert 'Hello' not in body.get_content(), 'the first save was sent'
print('ok')
)PY"),
                                                                   {}, Again + "\n=====\n" + Inner2.toUtf8());
    EXPECT_TRUE(Judge2.Ok()) << vexatest::S(Judge2.Describe()) << vexatest::S(Inner2.left(2000));

    // Encryption switched off and sent again: the plain edited message,
    // with nothing of the encrypted one left.
    TComposedContent Plain = Edited;
    // From encrypted back to plain on the same state: the encrypted container, its parts and the
    // flags must all go, while the attachment, which was hidden inside, must come back as a normal
    // one.
    Plain.Encrypt = false;
    Plain.HTML = QStringLiteral("<html><body><div>Third text</div></body></html>");
    ASSERT_TRUE(H->StoreComposedMessage(Plain, true, true, false, false));
    TMessageList Clear(*Program);
    Clear.Load(QString::number(H->FMessages->Get(0)->idItem()));
    ASSERT_EQ(Clear.Count(), 1);
    EXPECT_EQ(Clear.Get(0)->idFolder(), Outbox);
    // A flag left over from the encrypted save would make the program try to decrypt a message
    // that is plain.
    EXPECT_EQ(int(Clear.Get(0)->PGPFlags()), 0);
    const vexatest::TJudgeResult Judge3 = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy
data = sys.stdin.buffer.read()
assert b'BEGIN PGP' not in data and b'encrypted.asc' not in data, 'encrypted parts left'
m = email.message_from_bytes(data, policy=email.policy.default)
body = m.get_body(preferencelist=('html', 'plain'))
assert body is not None and 'Third text' in body.get_content(), data[:2000]
files = [p.get_filename() for p in m.iter_attachments()]
assert files == ['plan.txt'], files
assert m['Subject'] == 'Second plan', m['Subject']
print('ok')
)PY"),
                                                                   {}, Clear.Get(0)->SourceFull());
    EXPECT_TRUE(Judge3.Ok()) << vexatest::S(Judge3.Describe());
    // The cached keyring works in the temporary folder, so it is let go before TempDir is cleared
    // and the folder is removed.
    FreePGPKeyringCache();
    TempDir.clear();
}

} // namespace

// --- the window ---------------------------------------------------------------

namespace {

// Opens real composer windows through the program's own entry points. The account has one identity
// with one signature, which serves new messages and replies alike, and the settings are fixed so
// that a test need only change what it is about. Windows are looked up through Only(), and results
// are read from the window or counted in the database.
class ComposerWindow : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        vexatest::UseEnglishTexts();
        Account = AddAccount(QStringLiteral("Work"), 0, false);
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.org"));
        Id->SetUserName(QStringLiteral("Me"));
        Id->InsertSignature(0, QStringLiteral("Main"), QStringLiteral("Regards, Me"));
        Id->SetDefSignIndex(0);
        Id->SetDefRepSignIndex(0);
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
        Drafts = Account->GetSpecialFolders(mftDrafts);
        Inbox = Account->GetSpecialFolders(mftInbox);
        Outbox = Account->GetSpecialFolders(mftOutbox);
        // Plain text is the default here; HTML tests switch it off themselves. With ReplyFormat
        // off a reply does not follow the original: a plain original is answered in HTML when HTML
        // is the default.
        Settings::Mail::DefTextFormat = true;
        Settings::Mail::ReplyFormat = false;
        // Messages stay in the Outbox instead of going out at once, so tests can count them there.
        // Collecting addresses is off because it would add contacts as a side effect of every
        // send.
        Settings::Mail::SendImmediately = false;
        Settings::Contacts::CollectEmails = false;
        // Connects the composer to the seam ::OpenMessageEditor calls; without it the calls in the
        // tests would open nothing.
        InstallMessageEditor();
    }
    void TearDown() override {
        // The windows close first and their deletion, which Qt only posts, is then carried out by
        // hand. No event loop runs between two tests, and a window still alive would outlast the
        // database that the base class takes down.
        CloseAllMessageEditors();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The settings are program-wide. Those the fixture or several of its tests change are
        // reset here, and a test that changes others resets them itself.
        for (TBoolSetting* S : {&Settings::Mail::DefTextFormat, &Settings::Mail::ReplyFormat, &Settings::Mail::SendImmediately,
                                &Settings::Mail::DontQuote, &Settings::Contacts::CollectEmails})
            S->Reset();
        Settings::Mail::AutoSaveAfter.Reset();
        Settings::MailDefFont::Color.Reset();
        MailWindowBaseTest::TearDown();
    }

    // Puts a message into the database as if it had been received. The headers come without a
    // final line break, since the MIME lines are added behind them; folder 0 stands for the Inbox.
    // The list goes at the end of the call, so what is returned is the id and not the object.
    qint64 StoreOriginal(const QString& Headers, const QString& Body, qint64 Folder = 0) {
        TMessageList List(*Program);
        TMessage* M = List.AddNew();
        M->SetSourceText((Headers + QStringLiteral("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") +
                          Body + QStringLiteral("\r\n"))
                             .toUtf8());
        M->SetidFolder(Folder ? Folder : Inbox);
        M->SetidAccount(Account->GetidAccount());
        M->SetMessageStatus(msNew);
        // Both dates come from the fixed test clock, so nothing that depends on them changes from
        // run to run.
        M->SetReceived(FixedNow());
        M->SetSent(FixedNow());
        List.Store(false);
        return M->idItem();
    }

    // Gives null unless exactly one composer is open, so an ASSERT on it also proves that a call
    // opened one window and not two.
    static TMessageEditForm* Only() {
        const auto L = MessageEditorsList();
        return L.size() == 1 ? L.first() : nullptr;
    }

    qint64 CountIn(qint64 Folder) {
        return Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Folder);
    }

    TMailAccount* Account = nullptr;
    qint64 Drafts = 0, Inbox = 0, Outbox = 0;
};

// Three ways lead into the composer: the mail seam with an address string, the desktop's request
// with an item, and the shell's new message with files. Each is opened, checked and closed before
// the next, because Only() works with a single window.
TEST_F(ComposerWindow, theEntriesOpenOneComposerWithTheGivenFields) {
    // The mail model's seam with a mailto-style string.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?subject=Caf%C3%A9&cc=bo@example.org&body=Hi")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    EXPECT_EQ(F->ToTF->Tags(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(F->CcTF->Tags(), QStringLiteral("bo@example.org"));
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Caf\u00e9"));
    // The body from the string stands first and ends with a line break of its own, so the
    // signature that follows begins on a new line.
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("Hi\r\n")));
    EXPECT_FALSE(F->FromPan->isVisibleTo(F)) << "one identity: no sender line";
    CloseAllMessageEditors();

    // The desktop hand-off with an item: its attachments come along.
    const qint64 Item = StoreOriginal(QStringLiteral("From: a@example.org\r\nSubject: Item"), QStringLiteral("item"));
    // The item's attachment is stored under the item's id. The composer gets nothing but that id
    // and has to load the file itself.
    TAttachmentList ItemFiles(*Program, Item);
    TAttachment* A = ItemFiles.AddNew();
    A->SetFileName(QStringLiteral("minutes.txt"));
    A->LoadDataFromStream(TMemoryStream(QByteArray("minutes")));
    ItemFiles.Store(false);
    EXPECT_TRUE(ComposeMail(QStringLiteral("Minutes"), QStringLiteral("See attached"), Item, QStringLiteral("bo@example.org")));
    F = Only();
    ASSERT_TRUE(F);
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Minutes"));
    ASSERT_EQ(F->GetAttachmentList()->Count(), 1);
    EXPECT_EQ(F->GetAttachmentList()->Get(0)->FileName(), QStringLiteral("minutes.txt"));
    CloseAllMessageEditors();

    // The shell's entry with two files, one of which has gone.
    const QString Dir = QDir::tempPath() + QStringLiteral("/vexa-composer-%1").arg(QCoreApplication::applicationPid());
    // The process id in the folder's name keeps test programs that run side by side out of each
    // other's files.
    QDir().mkpath(Dir);
    QFile One(Dir + QStringLiteral("/one.txt"));
    ASSERT_TRUE(One.open(QIODevice::WriteOnly));
    One.write("one");
    One.close();
    QFile Two(Dir + QStringLiteral("/two.txt"));
    ASSERT_TRUE(Two.open(QIODevice::WriteOnly));
    Two.write("two!");
    Two.close();
    // Must exist before the call: the file that is gone leads to a message box, which would
    // otherwise wait for a user.
    TPromptAnswerer Answers;
    ShellInterface<IMessageWindowsShell>()->NewMessage(QStringLiteral("Files"), QStringLiteral("Body"), QStringLiteral("Ann <ann@example.org>"),
                                                       {{One.fileName(), QString()}, {Two.fileName(), QString()},
                                                        {Dir + QStringLiteral("/gone.txt"), QString()}});
    F = Only();
    ASSERT_TRUE(F);
    // The two files that exist are attached in the order given, although the third fails. "two!"
    // has four bytes, which shows that the content was read and not just the name noted.
    ASSERT_EQ(F->GetAttachmentList()->Count(), 2);
    EXPECT_EQ(F->GetAttachmentList()->Get(0)->FileName(), QStringLiteral("one.txt"));
    EXPECT_EQ(F->GetAttachmentList()->Get(1)->GetSize(), 4);
    ASSERT_EQ(Answers.Calls().size(), 1) << "the missing file is named once";
    EXPECT_TRUE(Answers.Calls()[0].Text.contains(QStringLiteral("gone.txt")));
    QDir(Dir).removeRecursively();
}

TEST_F(ComposerWindow, thePriorityBoxHoldsTheFiveMessagePrioritiesAndANewMessageIsNormal) {
    // The language text lists seven names, the box must show five: "Above normal" and "Below
    // normal" have no counterpart among the message priorities and are left out. An entry's place
    // in the box is therefore not its place in the text.
    SetLangTexts({{865, QStringLiteral("Highest|High|Above normal|Normal|Below normal|Low|Lowest")}});
    const qint64 Lowest = StoreOriginal(
        QStringLiteral("From: Me <me@example.org>\r\nTo: ann@example.org\r\nSubject: Low\r\nX-Priority: 5"),
        QStringLiteral("text"), Drafts);
    // With 0 for the message id the composer starts a new message. Further down the third argument
    // is the id of a stored draft, which is then opened for editing.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    QStringList entries;
    for (int i = 0; i < F->PriorityCB->count(); ++i) entries << F->PriorityCB->itemText(i);
    EXPECT_EQ(entries.join(u'|'), QStringLiteral("Highest|High|Normal|Low|Lowest"));
    EXPECT_EQ(F->PriorityCB->currentText(), QStringLiteral("Normal"));
    CloseAllMessageEditors();
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, Lowest, 0, rtNone, QString()));
    ASSERT_TRUE(Only());
    // "X-Priority: 5" in the stored message must select the last entry, so the draft's own
    // priority wins over the default of a new message.
    EXPECT_EQ(Only()->PriorityCB->currentText(), QStringLiteral("Lowest"));
}

// One draft may have one window, as two would overwrite each other's saves. A template is
// different: each opening starts a new message, so the marker opens a further window every time.
TEST_F(ComposerWindow, aDraftOpensOnceATemplateMarkerEveryTime) {
    const qint64 Draft = StoreOriginal(QStringLiteral("From: Me <me@example.org>\r\nTo: ann@example.org\r\nSubject: Draft"),
                                       QStringLiteral("draft text"), Drafts);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, Draft, 0, rtNone, QString()));
    // The same draft again: the call succeeds, but through the window that is already there.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, Draft, 0, rtNone, QString()));
    ASSERT_EQ(MessageEditorsList().size(), 1);
    EXPECT_EQ(Only()->SubjectCB->currentText(), QStringLiteral("Draft"));
    EXPECT_TRUE(Only()->GetPlainText().contains(QStringLiteral("draft text")));
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, Draft, 0, rtNone, QStringLiteral("$$$template$$$")));
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, Draft, 0, rtNone, QStringLiteral("$$$template$$$")));
    // One window for the draft and two for the template openings make three.
    EXPECT_EQ(MessageEditorsList().size(), 3);
}

// The same original is answered and forwarded, and the two differ in what they take along: a reply
// joins the thread and brings the inline pictures, a forward starts afresh and brings every file.
// A second original without a Message-ID shows what a reply does when there is no thread to join.
TEST_F(ComposerWindow, replyAndForwardSubjectsThreadHeadersAndPictures) {
    const qint64 WithID = StoreOriginal(
        QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Fw: Plan\r\nMessage-ID: <p1@example.org>\r\n"
                       "References: <p0@example.org>"),
        QStringLiteral("line one\r\n\r\nline three"));
    const qint64 NoID = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Bare"),
                                      QStringLiteral("x"));
    TAttachmentList Files(*Program, WithID);
    // One attachment has a content id and one has none. That id is how the composer tells a
    // picture inside the body from a file hanging on the message.
    TAttachment* Pic = Files.AddNew();
    Pic->SetFileName(QStringLiteral("p.png"));
    Pic->CID = QStringLiteral("cid:00000000000000AA");
    Pic->LoadDataFromStream(TMemoryStream(QByteArray("png")));
    TAttachment* Doc = Files.AddNew();
    Doc->SetFileName(QStringLiteral("doc.txt"));
    Doc->LoadDataFromStream(TMemoryStream(QByteArray("doc")));
    Files.Store(false);

    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, WithID, rtReply, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    // The expected subject comes from ReplySubject itself, so this line checks that the window
    // uses that function; how it treats prefixes is not pinned here.
    EXPECT_EQ(F->SubjectCB->currentText(), ReplySubject(QStringLiteral("Fw: Plan"), false));
    EXPECT_EQ(F->ToTF->Tags(), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_EQ(F->FInReplyTo, QStringLiteral("<p1@example.org>"));
    // The original's own References come first and its Message-ID is added at the end, so the list
    // keeps the whole line of answers in order.
    EXPECT_EQ(F->FReferences, QStringLiteral("<p0@example.org> <p1@example.org>"));
    ASSERT_EQ(F->GetAttachmentList()->Count(), 1) << "a reply takes the inline pictures only";
    EXPECT_EQ(F->GetAttachmentList()->Get(0)->CID, QStringLiteral("cid:00000000000000AA"));
    const QString Body = F->GetPlainText();
    // An empty line in the original still gets its ">" so that the quotation stays in one piece.
    EXPECT_TRUE(Body.contains(QStringLiteral(">line one\r\n>\r\n>line three\r\n"))) << Body.toStdString();
    // In a reply the signature stands above the quoted text, at the end of what the user writes.
    EXPECT_TRUE(Body.indexOf(QStringLiteral("Regards, Me")) < Body.indexOf(QStringLiteral(">line one")));
    CloseAllMessageEditors();

    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, WithID, rtForward, QString()));
    F = Only();
    ASSERT_TRUE(F);
    // A forward adds its prefix even where the subject already begins with one.
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Fw: Fw: Plan"));
    EXPECT_TRUE(F->FInReplyTo.isEmpty());
    EXPECT_EQ(F->GetAttachmentList()->Count(), 2) << "a forward takes every attachment";
    EXPECT_FALSE(F->GetPlainText().contains(GetLangStr(6006) + QStringLiteral(": "))) << "no Cc line without Cc";
    EXPECT_TRUE(F->GetPlainText().contains(QStringLiteral("----- ") + GetLangStr(6027) + QStringLiteral(" -----")));
    CloseAllMessageEditors();

    // Without a Message-ID in the original both thread headers stay empty, since a made-up id
    // would point at nothing.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, NoID, rtReplyToAll, QString()));
    F = Only();
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->FInReplyTo.isEmpty());
    EXPECT_TRUE(F->FReferences.isEmpty());
}

// The forward header of an HTML forward shows the original's subject as
// written, also when it holds the characters of markup.
TEST_F(ComposerWindow, anHTMLForwardHeaderShowsASubjectWithMarkupCharactersAsWritten) {
    Settings::Mail::DefTextFormat = false;
    const QString Subject = QStringLiteral("Plan <draft> & <b>notes</b>");
    const qint64 O = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: ") + Subject,
                                   QStringLiteral("the plan"));
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtForward, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    ASSERT_TRUE(F->FHTMLEd);
    const QString Shown = F->FHTMLEd->GetText();
    EXPECT_TRUE(Shown.contains(GetLangStr(1902) + QStringLiteral(": ") + Subject)) << vexatest::S(Shown);
    EXPECT_TRUE(Shown.contains(QStringLiteral("the plan"))) << vexatest::S(Shown);
}

// The setting takes the quotation out of replies alone. A forward without its original would have
// no content, so it keeps it, and text the user selected for quoting is an explicit wish that the
// setting does not overrule.
TEST_F(ComposerWindow, dontQuoteLeavesRepliesBareButForwardsQuoted) {
    Settings::Mail::DontQuote = true;
    const qint64 O = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Q"),
                                   QStringLiteral("quoted words"));
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtReply, QString()));
    EXPECT_FALSE(Only()->GetPlainText().contains(QStringLiteral("quoted words")));
    EXPECT_TRUE(Only()->GetPlainText().contains(QStringLiteral("Regards, Me")));
    CloseAllMessageEditors();
    // The quick-reply marker serves here to hand over a custom quote, with no identity and no
    // text, so a window opens as for any reply.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtReply,
                                    QStringLiteral("$$$qr$$$=CustomQuote=just this")));
    EXPECT_TRUE(Only()->GetPlainText().endsWith(QStringLiteral("just this"))) << "a custom quote stands unframed";
    EXPECT_FALSE(Only()->GetPlainText().contains(QStringLiteral(">just this")));
    CloseAllMessageEditors();
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtForward, QString()));
    EXPECT_TRUE(Only()->GetPlainText().contains(QStringLiteral("quoted words")));
}

// The original's body is an armoured block, and a reply that quoted it as stored would be of no
// use to anyone. The composer has to pass the text through the decryption hook before it quotes or
// forwards it.
TEST_F(ComposerWindow, aReplyToInlineEncryptedTextQuotesTheClearText) {
    const qint64 O = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Secret"),
                                   QStringLiteral("-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA1234\r\n-----END PGP MESSAGE-----"));
    // A reference to the program's own hook, which the test replaces. The old one is kept and put
    // back at the end, as the hook serves every window.
    auto& Hook = MessageWindowHooks().DecryptPGPText;
    const auto Saved = Hook;
    // Stands in for a real decryption. It reports success solely for text with an armour line and
    // gives other text back unchanged, so the composer must go by Done and not by the returned
    // string.
    Hook = [](TDB&, QWidget*, const QString& Text, bool& Done, const TPGPSignatureEvent&) {
        Done = Text.contains(QLatin1String("BEGIN PGP MESSAGE"));
        return Done ? QStringLiteral("meet at noon\r\nby the gate") : Text;
    };
    // The same clear text is framed differently: each line gets ">" in a reply, while a forward
    // carries it without marks.
    for (const TReplyType Type : {rtReply, rtForward}) {
        const bool Opened = ::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, Type, QString());
        ASSERT_TRUE(Opened);
        TMessageEditForm* F = Only();
        ASSERT_TRUE(F);
        ASSERT_TRUE(F->FTextMode);
        const QString Body = F->GetPlainText();
        EXPECT_FALSE(Body.contains(QLatin1String("BEGIN PGP"))) << int(Type) << Body.toStdString();
        EXPECT_TRUE(Body.contains(Type == rtReply ? QStringLiteral(">meet at noon\r\n>by the gate")
                                                  : QStringLiteral("meet at noon\r\nby the gate")))
            << int(Type) << Body.toStdString();
        CloseAllMessageEditors();
    }
    Hook = Saved;
}

// The template's text is filled from the message being answered: SenderName becomes the name in
// the original's From, without the address, and Subject its subject. In plain text the
// placeholders are replaced for good, so no "{{" may remain.
TEST_F(ComposerWindow, aPlainReplyFromATemplateShowsItsVariablesFilledIn) {
    const qint64 O = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Plan"),
                                   QStringLiteral("the plan"));
    const qint64 T = StoreOriginal(QStringLiteral("From: me@example.org\r\nSubject: Answer"),
                                   QStringLiteral("Dear {{Message.SenderName}}, noted: {{Message.Subject}}"),
                                   Account->GetSpecialFolders(mftTemplates));
    // The template is named by its id in the parameter string. The part before "?" is empty, so
    // the recipient still comes from the original.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtReply,
                                    QStringLiteral("?template=") + QString::number(T)));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    const QString Body = F->GetPlainText();
    EXPECT_TRUE(Body.contains(QStringLiteral("Dear Ann, noted: Plan"))) << Body.toStdString();
    EXPECT_FALSE(Body.contains(QStringLiteral("{{"))) << Body.toStdString();
}

// White text may suit the user's own new messages, but a reply would put it beside quoted text on
// a light page. Replies therefore take black, while new messages and forwards keep the chosen
// colour.
TEST_F(ComposerWindow, aLightDefaultFontColourTurnsBlackInRepliesOnly) {
    Settings::MailDefFont::Color = 0xFFFFFF;
    Settings::Mail::DefTextFormat = false;
    Settings::Mail::ReplyFormat = false;
    const qint64 O = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Q"),
                                   QStringLiteral("words"));
    struct TCase {
        TReplyType Type;
        qint64 Original;
        // True when the default block's tag must still hold the white colour.
        bool White;
    };
    // The new message has no original, so its id is 0. Each type opens a window of its own, since
    // the tag is built once as the window loads.
    for (const TCase& C : {TCase{rtReply, O, false}, TCase{rtReplyToAll, O, false}, TCase{rtForward, O, true},
                           TCase{rtNone, 0, true}}) {
        ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, C.Original, C.Type, QString()));
        TMessageEditForm* F = Only();
        ASSERT_TRUE(F);
        ASSERT_FALSE(F->FTextMode);
        // The tag is compared without regard to case because the spelling of the hex digits does
        // not matter here.
        EXPECT_EQ(F->FDefBlockTag.contains(QLatin1String("#ffffff"), Qt::CaseInsensitive), C.White)
            << int(C.Type) << F->FDefBlockTag.toStdString();
        CloseAllMessageEditors();
    }
}

// A plain original is put into an HTML reply in a fixed-width font, so that its columns and line
// breaks look as they did. A bare address in it becomes a link on the way.
TEST_F(ComposerWindow, htmlReplyQuotesAPlainOriginalInASmallCourierBlock) {
    Settings::Mail::DefTextFormat = false;
    const qint64 O = StoreOriginal(QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Plain"),
                                   QStringLiteral("see https://example.org/x"));
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtReply, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    ASSERT_TRUE(F->FHTMLEd);
    const QString HTML = F->FHTMLEd->Source();
    EXPECT_TRUE(HTML.contains(QStringLiteral("courier new"), Qt::CaseInsensitive)) << HTML.toStdString();
    EXPECT_TRUE(HTML.contains(QStringLiteral("href=\"https://example.org/x\""))) << HTML.toStdString();
}

// The signature is written between two comment marks even when it is empty. A later change of
// sender or signature looks for the marks, so a message without them would have no place to put
// the new one.
TEST_F(ComposerWindow, noSignatureChosenStillWritesTheMarks) {
    // Made directly and not through the seam, because the test sets the signature index before
    // anything is built. The account id has to be set before LoadMessages, which needs it to find
    // the identity.
    auto* F = new TMessageEditForm();
    F->FidAccount = Account->GetidAccount();
    F->LoadMessages(0, 0);
    F->FTextMode = true;
    // -2 stands for "no signature" chosen by the user, -1 for the identity's default. With 0 as
    // the default index, -1 gives "Regards, Me".
    F->FSigIndex = -2;
    QString Text;
    F->BuildSignature(Text);
    EXPECT_EQ(Text, QStringLiteral("<!--signature_start-->\r\n<!--signature_end-->"));
    F->FSigIndex = -1;
    Text.clear();
    F->BuildSignature(Text);
    EXPECT_EQ(Text, QStringLiteral("<!--signature_start-->\r\nRegards, Me\r\n<!--signature_end-->"));
    // The window was never handed to the list of open composers by the seam, so the test that made
    // it also deletes it.
    delete F;
}

// The identity has a signature for replies and none for new messages. HasSignature goes by the
// type of the message, true for the reply and false for the new one, while BuildSignature writes
// the two marks with nothing between them.
TEST_F(ComposerWindow, aReplySignatureOnlyIdentityGivesTheMarksAlone) {
    TMailIdentity* Id = Account->GetIdentities().FindIdentity(Account->GetidIdentity());
    ASSERT_TRUE(Id);
    Id->SetDefSignIndex(-1);
    Id->SetDefRepSignIndex(0);
    Account->GetIdentities().Store(false);
    auto* F = new TMessageEditForm();
    F->FidAccount = Account->GetidAccount();
    F->LoadMessages(0, 0);
    F->FTextMode = true;
    F->FReplyType = rtReply;
    EXPECT_TRUE(F->HasSignature());
    QString Text;
    F->BuildSignature(Text);
    EXPECT_EQ(Text, QStringLiteral("<!--signature_start-->\r\n<!--signature_end-->"));
    F->FReplyType = rtNone;
    EXPECT_FALSE(F->HasSignature());
    delete F;
}

// Sending to an unknown address must create two things: the account's group among the collected
// contacts, and the contact in it with the name and address split apart.
TEST_F(ComposerWindow, sentRecipientsJoinTheAccountsCollectedAddresses) {
    Settings::Contacts::CollectEmails = true;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("Zed%20Zulu%20%3Czed@example.org%3E?subject=Hi")));
    // A QPointer turns null once the window is deleted, which is how the test sees that sending
    // closed it.
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    F->SendClick(false);
    // Closing only posts the deletion. It is carried out here because no event loop runs in the
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    TContactList Groups(*Program, true, true);
    Groups.LoadAll();
    int Own = 0;
    // Counts the groups that hang under this account, so a group belonging to anything else does
    // not pass for it.
    for (qsizetype I = 0; I < Groups.Count(); ++I) Own += Groups.Get(I)->idParent() == Account->GetidAccount();
    EXPECT_EQ(Own, 1) << "the account's group was made";
    TContactList Collected(*Program, false, true);
    Collected.LoadAll();
    bool Found = false;
    // The address and the full name must be on the same contact; found apart on two contacts they
    // would not show that the recipient was split properly.
    for (qsizetype I = 0; I < Collected.Count(); ++I)
        Found = Found || (Collected.Get(I)->GetFieldByID(5) == QStringLiteral("zed@example.org") &&
                          Collected.Get(I)->FullName() == QStringLiteral("Zed Zulu"));
    EXPECT_TRUE(Found);
}

// In HTML the signature marks are comments in the body. Both the editor and the store have to
// carry them, although neither shows them, because the reopened draft needs them to find its
// signature.
TEST_F(ComposerWindow, signatureMarksSurviveSaveAndReopenInHTML) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    const qint64 ID = F->FMessage->idItem();
    const QString Stored = F->FMessage->GetBodyHTML();
    // The order counts as well as the presence: the start mark before the signature's text and the
    // end mark behind it.
    EXPECT_LT(Stored.indexOf(QStringLiteral("<!--signature_start-->")), Stored.indexOf(QStringLiteral("Regards, Me")));
    EXPECT_GT(Stored.indexOf(QStringLiteral("<!--signature_end-->")), Stored.indexOf(QStringLiteral("Regards, Me")));
    CloseAllMessageEditors();
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, ID, 0, rtNone, QString()));
    F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    const QString Again = F->FHTMLEd->Source();
    EXPECT_TRUE(Again.contains(QStringLiteral("<!--signature_start-->"))) << Again.toStdString();
    EXPECT_TRUE(Again.contains(QStringLiteral("<!--signature_end-->")));
}

// Plain text has no comments to hide marks in, so the signature is remembered as two offsets
// beside the text. The body itself must not show the marks.
TEST_F(ComposerWindow, signatureMarksSurviveSaveAndReopenInPlainText) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    EXPECT_FALSE(F->GetPlainText().contains(QStringLiteral("<!--")));
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    const qint64 ID = F->FMessage->idItem();
    const int Start = F->FMessage->GetSignStart();
    const int End = F->FMessage->GetSignEnd();
    // "Hello" has five characters and its line break counts as two, so the signature starts at 7.
    // The offsets are those of the stored text, with CR LF.
    EXPECT_EQ(Start, 7) << "after \"Hello\" and its line break";
    EXPECT_GT(End, Start);
    CloseAllMessageEditors();
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, ID, 0, rtNone, QString()));
    F = Only();
    ASSERT_TRUE(F);
    // The reopened window works the offsets out from its own text again, and they must come back
    // the same; a drift would grow with every save.
    const TComposedContent C = F->ComposedContent();
    EXPECT_EQ(C.SignStart, Start);
    EXPECT_EQ(C.SignEnd, End);
}

// A paragraph longer than a mail line is wrapped when stored; the signature
// of the reopened draft is still found where it is, so a later signature
// change replaces the signature and not the user's text.
TEST_F(ComposerWindow, aReopenedPlainDraftFindsItsSignatureAfterALongParagraph) {
    // 30 numbered words and a last one make some 200 characters, well beyond the 78 of a mail
    // line. The numbers make each word different, so a shift would be visible in the failure text.
    QString Long;
    for (int i = 0; i < 30; ++i) Long += QStringLiteral("word%1 ").arg(i);
    Long += QStringLiteral("lastword");
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?body=") + QString(Long).replace(u' ', QStringLiteral("%20"))));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    const qint64 ID = F->FMessage->idItem();
    CloseAllMessageEditors();
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, ID, 0, rtNone, QString()));
    F = Only();
    ASSERT_TRUE(F);
    const TComposedContent C = F->ComposedContent();
    const QString Text = F->GetPlainText();
    // -1 would mean that the signature was not found again; the text is cut by these offsets
    // below, so both are checked first.
    ASSERT_GE(C.SignStart, 0);
    ASSERT_GT(C.SignEnd, C.SignStart);
    EXPECT_TRUE(Text.left(C.SignStart).contains(QStringLiteral("lastword"))) << vexatest::S(Text);
    // The text between the offsets must be the signature and nothing else. If wrapping moved them,
    // part of the paragraph would be cut away at the next change of sender.
    EXPECT_EQ(Text.mid(C.SignStart, C.SignEnd - C.SignStart).trimmed(), QStringLiteral("Regards, Me")) << vexatest::S(Text);
}

// Follows one window through three moments: it starts without the timer, refuses to send without a
// recipient, and asks before it closes with a change in it.
TEST_F(ComposerWindow, autoSaveOffClosingAsksAndSendNeedsARecipient) {
    // 0 minutes turns automatic saving off, so nothing but the user's answer can bring the message
    // into Drafts.
    Settings::Mail::AutoSaveAfter = 0;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    EXPECT_FALSE(F->AutoSaveTimer->isActive());
    {
        TPromptAnswerer Answers;
        F->SendClick(false);
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(6223));
    }
    // The refused send may leave no trace: neither a message in the Outbox nor a draft saved on
    // the way.
    EXPECT_EQ(CountIn(Outbox), 0);
    EXPECT_EQ(CountIn(Drafts), 0);
    F->SubjectCB->setEditText(QStringLiteral("Changed"));
    {
        TPromptAnswerer Answers;
        // The answer is queued before the window is told to close, because close() shows the
        // question and waits in it. Yes saves the message and lets the window go.
        Answers.AnswerButton(IDYES);
        F->close();
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, Format(GetLangStr(6213), {QStringLiteral("Changed")}));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    EXPECT_EQ(CountIn(Drafts), 1);
}

// The label beside the field must be its own text and not the "Subject:" of the forward header,
// which is a different language entry.
TEST_F(ComposerWindow, theSubjectFieldIsLabelledSubject) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    QStringList labels;
    for (QLabel* L : F->SubjectPan->findChildren<QLabel*>()) labels << L->text();
    EXPECT_TRUE(labels.contains(GetLangStr(6129))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.contains(GetLangStr(1902) + u':'));
}

// One way of typing into a new message: what is typed and where. Name becomes part of the test's
// name.
struct TEscCase {
    const char* Name;
    const char* Typed;
    bool IntoRecipient; // else into the subject
};

// Adds the parameter to the window fixture, so each case gets a fresh account and window.
class ComposerEscape : public ComposerWindow, public ::testing::WithParamInterface<TEscCase> {};

// Escape closes the window, so text that was typed must lead to a question first. The test uses
// real key presses, because the change has to be noticed from typing, including an address that
// has not yet become an entry in the field.
TEST_P(ComposerEscape, escapeAfterTypingAsksBeforeTheMessageIsGone) {
    Settings::Mail::AutoSaveAfter = 0;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    F->show();
    // Without an active window Qt delivers no keyboard focus, and the key presses would not reach
    // the field.
    QApplication::setActiveWindow(F);
    // The recipient field is a field of chips with an edit line inside; the typing goes into that
    // inner line.
    QWidget* Target = GetParam().IntoRecipient ? static_cast<QWidget*>(F->ToTF->TagEd()) : F->SubjectCB;
    Target->setFocus();
    QTest::keyClicks(Target, QString::fromUtf8(GetParam().Typed));
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDCANCEL);
        QTest::keyClick(Target, Qt::Key_Escape);
        ASSERT_EQ(Answers.Calls().size(), 1);
        // The question holds the subject, which differs between the cases. Just the first ten
        // characters are compared, taken from the same text with an empty subject put in.
        EXPECT_TRUE(Answers.Calls()[0].Text.startsWith(Format(GetLangStr(6213), {QString()}).left(10)));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Cancel is checked after posted deletions have run, as a window that was merely waiting to be
    // deleted would still look alive before.
    ASSERT_TRUE(F) << "cancelled: the window stays";
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        QTest::keyClick(Target, Qt::Key_Escape);
        EXPECT_EQ(Answers.Calls().size(), 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    // The second Escape, answered with Yes, stores one draft; the cancelled first one must not
    // have stored another.
    EXPECT_EQ(CountIn(Drafts), 1);
}

INSTANTIATE_TEST_SUITE_P(Typed, ComposerEscape,
                         ::testing::Values(TEscCase{"anAddressNotYetAChip", "ann@example.org", true},
                                           TEscCase{"aSubject", "Plans", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Filling the HTML editor with its first content and the signature changes the document as typing
// does. That must not count as an edit, or every new window would ask before closing.
TEST_F(ComposerWindow, anUnchangedHTMLMessageClosesWithoutAQuestion) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    EXPECT_FALSE(F->FTextMode);
    // Gives the editor's posted events their turn before closing, so a change reported late would
    // show here as a question.
    QCoreApplication::processEvents();
    TPromptAnswerer Answers;
    F->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    EXPECT_TRUE(Answers.Calls().isEmpty());
    EXPECT_EQ(CountIn(Drafts), 0);
}

// Automatic saving protects against a crash and is not the user's decision. When the user says No
// at the end, the copy it made must go as well.
TEST_F(ComposerWindow, anAutoSavedNewMessageGoesWhenTheWindowClosesUnsaved) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?subject=Auto")));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    F->SubjectCB->setEditText(QStringLiteral("Auto saved"));
    // The fourth flag marks an automatic save. It records the item's id in FAutoSavedNewMessageID,
    // which the closing window uses to remove the right row.
    ASSERT_TRUE(F->SaveMessage(false, true, false, true));
    EXPECT_EQ(F->FAutoSavedNewMessageID, F->FMessage->idItem());
    EXPECT_EQ(CountIn(Drafts), 1);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDNO);
    F->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    // The window still asks, although the text is already in the database: an automatic save does
    // not count as saved by the user.
    EXPECT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(CountIn(Drafts), 0) << "the auto-saved copy is removed";
}

// Sending checks the recipients before anything is stored. The first try stops with a question,
// the second succeeds in the same window once the field holds a good address.
TEST_F(ComposerWindow, sendStoresInTheOutboxAndInvalidAddressesStopIt) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org, not an address?subject=Hello")));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    {
        TPromptAnswerer Answers;
        F->SendClick(false);
        ASSERT_EQ(Answers.Calls().size(), 1);
        // The message names the entry that is wrong and leaves the good one out, so the user knows
        // what to correct.
        EXPECT_TRUE(Answers.Calls()[0].Text.contains(QStringLiteral("not an address")));
        EXPECT_FALSE(Answers.Calls()[0].Text.contains(QStringLiteral("ann@example.org")));
    }
    EXPECT_EQ(CountIn(Outbox), 0);
    F->ToTF->SetTags(QStringLiteral("ann@example.org"));
    F->SendClick(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window goes only after the message has been stored; until then it is the one place where
    // the text exists.
    EXPECT_FALSE(F) << "the window closes once the message is stored";
    EXPECT_EQ(CountIn(Outbox), 1);
}

// The date question is answered by a hook that accepts whatever is proposed, so the proposal
// travels unchanged into the stored message and both can be compared.
TEST_F(ComposerWindow, sendLaterProposesTheNextHalfHourAndDatesTheMessage) {
    QString Prompt;
    TDateTime Proposed;
    // Returning true stands for OK in the dialog. Value holds the proposal on entry and, as the
    // hook leaves it alone, the user's choice on return.
    SetInputDateTimeHook([&](QWidget*, const QString& P, const QString&, TDateTime& Value) {
        Prompt = P;
        Proposed = Value;
        return true;
    });
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?subject=Later")));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    // The clock is set just for this call: at 10:10 the next half hour is 10:30. It goes back to
    // the fixture's time straight after, as the rest of the test and the teardown expect that.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 16, 10, 10, 0));
    F->SendClick(true);
    TDateTime::SetClockForTesting(FixedNow());
    SetInputDateTimeHook({});
    EXPECT_EQ(Prompt, GetLangStr(6239));
    EXPECT_NEAR(Proposed.Value(), TDateTime::Encode(2026, 12, 16, 10, 30, 0).Value(), 1e-6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(F);
    TMessageList Stored(*Program);
    Stored.LoadFromFolder(Outbox);
    ASSERT_EQ(Stored.Count(), 1);
    // The time of sending is kept in the message's date. One second of leeway (1 / 86400 of a day)
    // allows for a stored time without fractions.
    EXPECT_NEAR(Stored.Get(0)->Created().Value(), Proposed.Value(), 1.0 / 86400);
}

// A quick reply is sent without its window being shown. Here the original's From is no address, so
// there is nobody to send to, and the hidden window must come up with the text instead of losing
// it.
TEST_F(ComposerWindow, aFailedQuickSendShowsTheWindow) {
    const qint64 O = StoreOriginal(QStringLiteral("From: not valid\r\nTo: me@example.org\r\nSubject: Q"), QStringLiteral("x"));
    // The flag is program-wide and may still be set by an earlier send, so it is cleared to make
    // the check below mean something.
    MessageWindows::QuickSendFailed = false;
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDOK);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtReply,
                                    QStringLiteral("$$$qr$$$=Ident=%1,Text=Thanks").arg(Account->GetidIdentity())));
    EXPECT_TRUE(MessageWindows::QuickSendFailed);
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->isVisible());
    // Visible alone would not do: a minimised window also counts as visible, and the user would
    // not see the failed reply.
    EXPECT_FALSE(F->isMinimized());
}

} // namespace

// --- recipient completion ------------------------------------------------------------

TEST(RecipientCompletion, wordStartsFirstThenSubstringsWithGroupEntriesAndTheFortyCut) {
    struct Case {
        const char* Text;
        const char* Candidate;
        bool WordStart;
    } const Words[] = {
        {"ann", "\"Ann Smith\" <ann@example.org>", true},
        {"smi", "\"Ann Smith\" <ann@example.org>", true},
        {"ann@", "\"Ann Smith\" <ann@example.org>", true},
        {"EXAMPLE", "\"Ann Smith\" <ann@example.org>", false},
        {"nn", "Ann", false},
        {"(bo", "x (bob)", false},
        {"bo", "x (bob)", true},
        {"", "Ann", false},
    };
    for (const Case& C : Words)
        EXPECT_EQ(MatchesWordStart(QString::fromUtf8(C.Text), QString::fromUtf8(C.Candidate)), C.WordStart)
            << C.Text << " in " << C.Candidate;

    // Four sources feed the list. They are filled so that one text stands in two of them and so
    // that some entries hold the letter at a word start while others hold it inside a word.
    TRecipientSources S;
    S.Groups = {{QStringLiteral("Team"), {{QStringLiteral("E-mail"), 3}, {QStringLiteral("E-mail 2"), 5}}},
                {QStringLiteral("Other"), {{QStringLiteral("E-mail"), 3}}}};
    S.AccountCollected = {QStringLiteral("Tim <tim@work.example>")};
    S.Collected = {QStringLiteral("Tim <tim@work.example>"), QStringLiteral("Ute <ute@team.example>")};
    S.Contacts = {QStringLiteral("Tanja <tanja@example.org>"), QStringLiteral("Otto <otto@steam.example>")};
    TPopListEntries Out;
    // Word starts come first, in the order of the sources: groups, the account's collected
    // addresses, the other collected ones, contacts. Then follow Ute and Otto, who have the "t"
    // inside. Tim is offered once although two sources hold him. "Other" has a "t" inside too but
    // is not offered, so groups take part through their word starts alone.
    RecipientCompletions(S, QStringLiteral("t"), Out);
    QStringList Texts;
    for (const TPopListEntry& E : Out) Texts << E.Text;
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("Team: E-mail"), QStringLiteral("Team: E-mail 2"),
                                  QStringLiteral("Tim <tim@work.example>"), QStringLiteral("Tanja <tanja@example.org>"),
                                  QStringLiteral("Ute <ute@team.example>"), QStringLiteral("Otto <otto@steam.example>")}))
        << "word starts first, each text once, substrings after them";
    ASSERT_GE(Out.size(), 2u);
    // A group entry packs two numbers: the field's id with the 4096 bit in the upper part, and the
    // group's index in the lower 16 bits. For the first entry 3 | 4096 is 4099, shifted by 16,
    // with group 0. The second differs in its field, 5.
    EXPECT_EQ(Out[0].Object, (qint64(3 | 4096) << 16) | 0);
    EXPECT_EQ(Out[1].Object, (qint64(5 | 4096) << 16) | 0);
    // The mask is applied to the lower 32 bits. It shows that the packed number is recognised as a
    // chosen group, while an ordinary address has 0 and is taken as text.
    EXPECT_EQ(quint32(Out[0].Object) & TagsObjectSelectedMask, TagsObjectSelectedFlag);
    EXPECT_EQ(Out[2].Object, 0);

    // More than 40 word-start entries: no substring pass.
    TRecipientSources Many;
    // Sam0 to Sam40 are 41 word starts, one over the limit. Bob matches "sam" only inside his
    // domain, so he shows whether the second pass ran.
    for (int I = 0; I < 41; ++I) Many.Contacts << QStringLiteral("Sam%1 <sam%1@example.org>").arg(I);
    Many.Contacts << QStringLiteral("Bob <bob@samples.example>");
    RecipientCompletions(Many, QStringLiteral("sam"), Out);
    EXPECT_EQ(Out.size(), 41u);
    // With 40 word starts left the second pass runs again and adds Bob as the 41st. So 40 is the
    // highest number that still allows it, and the list itself is not cut at 40.
    Many.Contacts.removeFirst();
    RecipientCompletions(Many, QStringLiteral("sam"), Out);
    EXPECT_EQ(Out.size(), 41u) << "40 word starts and the substring one";
    EXPECT_EQ(Out.back().Text, QStringLiteral("Bob <bob@samples.example>"));
}

// --- the HTML editor's typing rules ------------------------------------------------------

TEST(ComposerEmoji, theRunThatEndsTheLastWord) {
    // Run is the index, in UTF-16 units, at which the emoji at the end of the text begin, or -1
    // when the text does not end with one. In "hi" and a space followed by two emoji it is 3,
    // although the two take four units.
    const struct {
        QString Text;
        qsizetype Run;
    } Cases[] = {
        {QStringLiteral("hi \U0001F600\U0001F601"), 3},
        {QStringLiteral("word\U0001F600\U0001F680"), 4},
        {QStringLiteral("word\U0001F600x"), -1},
        {QStringLiteral("a"), -1},
        {QString(QChar(0xFE0F)), 0},
        {QStringLiteral("\U0001F1E9\U0001F1EA"), 0},
        {QStringLiteral("\u2600 sun"), -1},
        {QString(), -1},
    };
    // Flags are pairs of letters from the symbol range, and the lone U+FE0F is a variation
    // selector that follows an emoji; both count as part of a run and give 0. A sun symbol
    // followed by a word gives -1, because the run must reach the end.
    for (const auto& C : Cases) EXPECT_EQ(TrailingEmojiRun(C.Text), C.Run) << C.Text.toStdString();
    // Marks the upper edge of the accepted range: 0x1F9FF belongs to it and 0x1FA00 no longer
    // does.
    EXPECT_TRUE(IsEmojiCodePoint(0x1F9FF));
    EXPECT_FALSE(IsEmojiCodePoint(0x1FA00));
    EXPECT_FALSE(IsEmojiCodePoint(U'A'));
}

// Runs the HTML editor's own typing rules in one document, one after the other, so each part sets
// the caret to where it needs it. The key handler gets the key by reference and sets it to 0 when
// it has dealt with it; any other value goes on to the editor.
TEST_F(ComposerWindow, theHTMLEditorsTabEmojiEmptyDocumentAndVariableRules) {
    Settings::Mail::DefTextFormat = false;
    Settings::MailDefFont::Name = QStringLiteral("Tahoma");
    Settings::MailDefFont::Size = 11;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    TWebBrowser* Ed = F->FHTMLEd;
    // Moves the caret behind a given text. ASSERT inside a lambda leaves only the lambda, so the
    // test would go on with the caret where it was.
    auto caretAtEndOf = [&](const QString& Text) {
        const int At = int(Ed->document()->toPlainText().indexOf(Text));
        ASSERT_GE(At, 0) << Text.toStdString();
        Ed->SetSelStart(At + int(Text.size()));
    };
    // charFormat gives the format of the character before the position, so familyAt(End) tells
    // about the last character typed.
    auto familyAt = [&](int Position) {
        QTextCursor C(Ed->document());
        C.setPosition(Position);
        return C.charFormat().fontFamilies().toStringList();
    };
    // Tab: three non-breaking spaces and a blank.
    caretAtEndOf(QStringLiteral("Hello"));
    int Key = 9;
    F->HTMLEdKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(Key, 0);
    EXPECT_TRUE(Ed->document()->toRawText().contains(QStringLiteral("Hello\u00a0\u00a0\u00a0 ")));
    // Emoji typed after a word take the emoji font; a letter does not.
    Ed->textCursor().insertText(QStringLiteral("hi\U0001F600\U0001F601"));
    // Two emoji take two UTF-16 units each, so End - 4 is the place right behind "hi" and tells
    // about the letter "i".
    const int End = Ed->textCursor().position();
    EXPECT_TRUE(familyAt(End).contains(QStringLiteral("Segoe UI Emoji")));
    EXPECT_FALSE(familyAt(End - 4).contains(QStringLiteral("Segoe UI Emoji"))) << "the word's letters stay";
    EXPECT_TRUE(Ed->Source().contains(QStringLiteral("Segoe UI Emoji")));
    Ed->textCursor().insertText(QStringLiteral(" x"));
    // The letter after the emoji must leave the emoji font again, otherwise the rest of the line
    // would go on in it.
    EXPECT_FALSE(familyAt(Ed->textCursor().position()).contains(QStringLiteral("Segoe UI Emoji")));
    Ed->textCursor().insertText(QStringLiteral(" ") + QChar(0xFE0F));
    EXPECT_TRUE(familyAt(Ed->textCursor().position()).contains(QStringLiteral("Segoe UI Emoji")));
    // Backspace after a variable link takes the whole link.
    Ed->SetSelStart(0);
    Ed->InsertHTML(QStringLiteral("<a href=\"var:Email.To\">To name</a>"));
    // Taken with the link in place, so that the expected text after Backspace can be built from it
    // by removing the link's words and nothing else.
    const QString Before = Ed->document()->toPlainText();
    Key = 8;
    F->HTMLEdKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(Key, 0);
    EXPECT_EQ(Ed->document()->toPlainText(), QString(Before).remove(QStringLiteral("To name")));
    Key = 8;
    F->HTMLEdKeyDown(Key, Qt::NoModifier);
    // The character before the caret is no longer a link, so the key keeps its value 8 and the
    // editor deletes in its usual way.
    EXPECT_EQ(Key, 8) << "plain text goes to the editor";
    // An emptied document types in the default font, set once.
    Ed->selectAll();
    Ed->textCursor().removeSelectedText();
    // Removing all text also removes the formats that came with it. The next letters must still
    // use the user's font and size, so these are put into the current format.
    EXPECT_EQ(Ed->currentCharFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Tahoma")});
    EXPECT_EQ(Ed->currentCharFormat().fontPointSize(), 11);
    const bool UndoBefore = Ed->document()->isUndoAvailable();
    F->HTMLEdChange();
    // Calling the change handler again on an empty document must not add an undo step, or each
    // call would put one more step between the user and their deleted text.
    EXPECT_EQ(Ed->document()->isUndoAvailable(), UndoBefore);
    Ed->textCursor().insertText(QStringLiteral("new"));
    EXPECT_TRUE(familyAt(1).contains(QStringLiteral("Tahoma")));
    // The shared teardown does not reset the font's name and size, so the test does it itself.
    Settings::MailDefFont::Name.Reset();
    Settings::MailDefFont::Size.Reset();
}

// A letter is made a capital at the start and after a full stop with a blank, but a user who
// deletes the capital and types again wants the small letter. Backspace and Delete therefore
// switch the rule off for what follows.
TEST_F(ComposerWindow, theSubjectCapitalisesSentenceStartsButNotAfterACorrection) {
    Settings::Options::CapitalizeFirstLetter = true;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    QLineEdit* Line = F->SubjectCB->lineEdit();
    ASSERT_TRUE(Line);
    Line->clear();
    QTest::keyClicks(Line, QStringLiteral("hello. world"));
    EXPECT_EQ(Line->text(), QStringLiteral("Hello. World"));
    Line->clear();
    // Clearing the field from code does not count as a new start for the rule, so the switch is
    // set back by hand before the second case.
    F->FDontCapitalizeSubj = false;
    QTest::keyClick(Line, Qt::Key_A);
    QTest::keyClick(Line, Qt::Key_Backspace);
    QTest::keyClicks(Line, QStringLiteral("ab"));
    // "a" was typed and made "A", then deleted. The "a" typed after Backspace stays small, and so
    // does the "b" behind it.
    EXPECT_EQ(Line->text(), QStringLiteral("ab")) << "after Backspace the letter stays as typed";
    Line->clear();
    // Delete in an empty field removes nothing and still counts as a correction.
    QTest::keyClick(Line, Qt::Key_Delete);
    QTest::keyClicks(Line, QStringLiteral("x"));
    EXPECT_EQ(Line->text(), QStringLiteral("x"));
    Settings::Options::CapitalizeFirstLetter = false;
    Line->clear();
    QTest::keyClicks(Line, QStringLiteral("off"));
    EXPECT_EQ(Line->text(), QStringLiteral("off"));
    Settings::Options::CapitalizeFirstLetter.Reset();
}

// The drop-down is built from two settings and the text in the field, and ends with an entry that
// opens a dialog instead of being a subject. Choosing that entry must not put its caption into the
// subject.
TEST_F(ComposerWindow, theSubjectListShowsTenRecentAfterPinnedAndTheManageEntryKeepsTheText) {
    QStringList Recent;
    for (int I = 0; I < 12; ++I) Recent << QStringLiteral("Recent %1").arg(I);
    Settings::Mail::MailSubject = Recent;
    Settings::Mail::MailPinnedSubject = QStringList{QStringLiteral("Pinned")};
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    EXPECT_EQ(F->windowTitle(), GetLangStr(6200)) << "a new message without a subject";
    F->SubjectCB->setEditText(QStringLiteral("Recent 3"));
    F->SubjectCBDropDown();
    // Building the list also cuts the stored setting: of twelve recent subjects ten are kept.
    EXPECT_EQ(Settings::Mail::MailSubject.Get().size(), 10);
    ASSERT_EQ(F->SubjectCB->count(), 1 + 10 + 1) << "Pinned, ten recent (the typed one moved first), the manage entry";
    // The typed subject goes to the top, then the pinned one, then the other nine recent ones at 2
    // to 10, and the manage entry at 11: twelve in all.
    EXPECT_EQ(F->SubjectCB->itemText(0), QStringLiteral("Recent 3"));
    EXPECT_EQ(F->SubjectCB->itemText(1), QStringLiteral("Pinned"));
    EXPECT_EQ(F->SubjectCB->itemText(11), GetLangStr(6233) + QStringLiteral("..."));
    // Remembers which entry matches the field's text. The manage entry uses it to put the subject
    // back after the dialog.
    EXPECT_EQ(F->FLastSubjIndex, 0);
    F->SubjectCB->setCurrentIndex(11);
    // Armed before the click, because the dialog is modal and the call returns only after it has
    // closed. *Managed tells whether the dialog really appeared.
    auto Managed = vexauitest::Once<TManageSubjectsDialog>([](TManageSubjectsDialog* D) { D->CancelBtn->click(); });
    F->SubjectCBClick(11);
    EXPECT_TRUE(*Managed) << "the manage entry opens the subjects dialog";
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Recent 3"));
    F->SubjectCB->setEditText(QString());
    F->SubjectCBDropDown();
    EXPECT_EQ(F->SubjectCB->count(), 1 + 10 + 1);
    // An empty field matches no entry, which -1 records; there is then no subject to go back to.
    EXPECT_EQ(F->FLastSubjIndex, -1);
    Settings::Mail::MailSubject = QStringList();
    Settings::Mail::MailPinnedSubject = QStringList();
}

// The steps move along seven HTML sizes with the point sizes 8 to 36. The test pins the upper end
// and the starting point for a selection that has no single size.
TEST_F(ComposerWindow, fontSizeStepsStopAtTheEndsAndStartFromTheDefaultForMixedSizes) {
    Settings::Mail::DefTextFormat = false;
    Settings::MailDefFont::Size = 10;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    TWebBrowser* Ed = F->FHTMLEd;
    const int At = int(Ed->document()->toPlainText().indexOf(QStringLiteral("Hello")));
    ASSERT_GE(At, 0);
    auto selectHello = [&] {
        Ed->SetSelStart(At);
        Ed->SetSelLength(5);
    };
    selectHello();
    Ed->SetFontHTMLSize(7);
    F->FontSizeUpExecute();
    EXPECT_EQ(Ed->GetFontHTMLSize(), 7) << "nothing above 7";
    F->FontSizeDownExecute();
    EXPECT_EQ(Ed->GetFontHTMLSize(), 6);
    // Two sizes in the selection: the step starts from the 10 pt default.
    Ed->SetSelStart(At);
    Ed->SetSelLength(2);
    Ed->SetFontHTMLSize(1);
    selectHello();
    // 0 is the editor's answer for a selection with several sizes. The step commands must not take
    // it for a size below 1.
    ASSERT_EQ(Ed->GetFontHTMLSize(), 0);
    // From the default of 10 points the next entry up is 12, which is HTML size 3.
    F->FontSizeUpExecute();
    EXPECT_EQ(Ed->GetFontHTMLSize(), 3) << "the entry 12";
    Ed->SetSelStart(At);
    Ed->SetSelLength(2);
    Ed->SetFontHTMLSize(7);
    selectHello();
    // One step down from 10 points is 8, which is HTML size 1. The 7 set on the first two letters
    // does not matter, just as the 1 did not before.
    F->FontSizeDownExecute();
    EXPECT_EQ(Ed->GetFontHTMLSize(), 1) << "the entry 8";
    Settings::MailDefFont::Size.Reset();
}

namespace {

// The sender list's places of the home and the work address, -1 when missing.
std::pair<int, int> SenderIndexes(TMessageEditForm& F) {
    // The order of the sender list depends on the accounts, so the tests look their entries up by
    // address and check that both were found.
    int Home = -1, Work = -1;
    for (int I = 0; I < F.FromCB->count(); ++I) {
        const QString Text = F.FromCB->itemText(I);
        if (Text.contains(QStringLiteral("me@home.example"))) Home = I;
        if (Text.contains(QStringLiteral("me@example.org"))) Work = I;
    }
    return {Home, Work};
}

} // namespace

// Choosing another sender touches four things at once: the draft's folder, the signature, the
// read-receipt header and the window's account. The test goes back and forth between two accounts
// and then to one the window does not know.
TEST_F(ComposerWindow, anotherSenderMovesTheDraftSwapsTheSignatureAndFollowsTheReadReceiptRule) {
    Settings::Mail::DefTextFormat = false;
    TMailAccount* Home = AddAccount(QStringLiteral("Home"), 0, false);
    TMailIdentity* HomeId = Home->GetIdentities().AddNew();
    HomeId->SetidAccount(Home->GetidAccount());
    HomeId->SetEmail(QStringLiteral("me@home.example"));
    HomeId->SetUserName(QStringLiteral("Me at home"));
    HomeId->InsertSignature(0, QStringLiteral("Home"), QStringLiteral("Cheers from home"));
    HomeId->SetDefSignIndex(0);
    HomeId->SetDefRepSignIndex(0);
    // Only the home identity asks for a receipt each time, so each switch has to set or clear the
    // header and the test can see both directions.
    HomeId->SetAlwaysRequestReadReceipt(true);
    Home->GetIdentities().Store(false);
    Home->SetidIdentity(HomeId->GetidIdentity());
    Home->Store(false);

    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    // The message is saved first so that it lies in the Drafts folder. The move applies to a
    // message in the old account's Drafts, as the step with the Inbox shows.
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    ASSERT_EQ(F->FMessage->idFolder(), Drafts);
    const std::pair<int, int> Senders = SenderIndexes(*F);
    const int HomeIndex = Senders.first, WorkIndex = Senders.second;
    ASSERT_GE(HomeIndex, 0);
    ASSERT_GE(WorkIndex, 0);
    F->FromCBChange(HomeIndex);
    EXPECT_EQ(F->FMessage->idFolder(), Home->GetSpecialFolders(mftDrafts)) << "the draft goes to the other Drafts";
    EXPECT_EQ(F->FidAccount, Home->GetidAccount());
    QString Body = F->FHTMLEd->Source();
    EXPECT_TRUE(Body.contains(QStringLiteral("Cheers from home")));
    EXPECT_FALSE(Body.contains(QStringLiteral("Regards, Me")));
    // A second start mark would mean that the new signature was added inside or beside the old
    // one; the next switch could then remove the wrong stretch.
    EXPECT_EQ(Body.count(QStringLiteral("<!--signature_start-->")), 1);
    EXPECT_TRUE(Body.contains(QStringLiteral("Hello")));
    EXPECT_FALSE(F->FMessage->Msg().Root().RawHeader("Disposition-Notification-To").isEmpty());
    EXPECT_TRUE(F->ReadReceipt->isChecked());
    // A message in another folder stays there; the receipt follows the identity.
    F->FMessage->SetidFolder(Inbox);
    F->FromCBChange(WorkIndex);
    // The account changes, the folder does not: a message that lies outside Drafts was put there
    // on purpose.
    EXPECT_EQ(F->FMessage->idFolder(), Inbox);
    EXPECT_TRUE(F->FMessage->Msg().Root().RawHeader("Disposition-Notification-To").isEmpty());
    EXPECT_FALSE(F->ReadReceipt->isChecked());
    // Asked for by hand: the sender's address is the request, and back.
    F->ReadReceipt->trigger();
    EXPECT_TRUE(F->ReadReceipt->isChecked());
    // The header holds the address the receipt should go to, here that of the sender chosen last,
    // not the one the window was opened with.
    EXPECT_TRUE(F->FMessage->Msg().Root().RawHeader("Disposition-Notification-To").contains("me@example.org"));
    F->ReadReceipt->trigger();
    EXPECT_FALSE(F->ReadReceipt->isChecked());
    EXPECT_TRUE(F->FMessage->Msg().Root().RawHeader("Disposition-Notification-To").isEmpty());
    Body = F->FHTMLEd->Source();
    EXPECT_TRUE(Body.contains(QStringLiteral("Regards, Me")));
    EXPECT_FALSE(Body.contains(QStringLiteral("Cheers from home")));
    // Without marks nothing is removed; the new signature goes to the end.
    F->FHTMLEd->SetSource(QStringLiteral("<p>bare</p>"));
    F->FromCBChange(HomeIndex);
    Body = F->FHTMLEd->Source();
    EXPECT_TRUE(Body.contains(QStringLiteral("bare")));
    // The body has no marks, so there is nothing to remove, and the text the user wrote may not be
    // touched. The new signature goes behind it.
    EXPECT_GT(Body.indexOf(QStringLiteral("Cheers from home")), Body.indexOf(QStringLiteral("bare")));
    // The placeholder marks the signature's place while the body is rebuilt; it must be gone
    // before the user sees the text.
    EXPECT_FALSE(Body.contains(QStringLiteral("____signature_placeholder____")));
    EXPECT_TRUE(F->ApplyTemplateSMI->isEnabled() == (Home->GetSpecialFolders(mftTemplates) != 0));
    // An identity of an account the window did not load: the folder stays.
    TMailAccountList Other(*Program);
    // Made in a list of its own, so the window's list has no account with this id. The sender
    // entry below is the only link to it.
    TMailAccount* Stray = Other.AddNew();
    Stray->SetName(QStringLiteral("Stray"));
    Stray->Store(false);
    TMailIdentity* StrayId = Stray->GetIdentities().AddNew();
    StrayId->SetidAccount(Stray->GetidAccount());
    StrayId->SetEmail(QStringLiteral("stray@example.org"));
    // A sender entry carries a pointer to its identity as plain data, and FromCBChange reads the
    // account's id from there.
    F->FromCB->addItem(QStringLiteral("stray@example.org"), QVariant::fromValue<void*>(StrayId));
    F->FMessage->SetidFolder(Drafts);
    F->FromCBChange(F->FromCB->count() - 1);
    EXPECT_EQ(F->FMessage->idFolder(), Drafts);
    // The account is not found, so the window has none. The draft keeps its folder, and commands
    // that need an account are off.
    EXPECT_EQ(F->FAccount, nullptr);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("is not loaded")));
    EXPECT_FALSE(F->ApplyTemplateSMI->isEnabled()) << "no account, no templates";
    // The entry points into a list that is destroyed at the end of the test, before the fixture
    // closes the window, so it is taken out first.
    F->FromCB->removeItem(F->FromCB->count() - 1);
}

// Plain text has no comment marks, so the window keeps the signature's place as checkpoints in the
// editor. They must be set anew with every swap, which is why the test switches three times and
// not once.
TEST_F(ComposerWindow, aPlainTextSignatureIsSwappedBetweenItsCheckpointsOrAppendedWithoutThem) {
    TMailAccount* Home = AddAccount(QStringLiteral("Home"), 0, false);
    TMailIdentity* HomeId = Home->GetIdentities().AddNew();
    HomeId->SetidAccount(Home->GetidAccount());
    HomeId->SetEmail(QStringLiteral("me@home.example"));
    HomeId->InsertSignature(0, QStringLiteral("Home"), QStringLiteral("Cheers from home"));
    HomeId->SetDefSignIndex(0);
    HomeId->SetDefRepSignIndex(0);
    Home->GetIdentities().Store(false);
    Home->SetidIdentity(HomeId->GetidIdentity());
    Home->Store(false);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    const std::pair<int, int> Senders = SenderIndexes(*F);
    const int HomeIndex = Senders.first, WorkIndex = Senders.second;
    ASSERT_GE(HomeIndex, 0);
    ASSERT_GE(WorkIndex, 0);
    ASSERT_TRUE(F->GetPlainText().contains(QStringLiteral("Regards, Me")));
    struct Step {
        int Index;
        const char* Shown;
        const char* Gone;
    } const Steps[] = {{HomeIndex, "Cheers from home", "Regards, Me"}, {WorkIndex, "Regards, Me", "Cheers from home"},
                       {HomeIndex, "Cheers from home", "Regards, Me"}};
    for (const Step& S : Steps) {
        SCOPED_TRACE(S.Shown);
        F->FromCBChange(S.Index);
        const QString Text = F->GetPlainText();
        EXPECT_TRUE(Text.contains(QString::fromLatin1(S.Shown)));
        EXPECT_FALSE(Text.contains(QString::fromLatin1(S.Gone))) << "the old one went, also the second time";
        EXPECT_TRUE(Text.startsWith(QStringLiteral("Hello")));
        EXPECT_FALSE(Text.contains(QStringLiteral("____signature_placeholder____")));
        // The swap stops the editor's painting while it rebuilds the text. It has to be allowed
        // again afterwards, or the field would look frozen.
        EXPECT_TRUE(F->TextEd->updatesEnabled());
    }
    // Without checkpoints the new signature follows the text.
    F->SetPlainText(QStringLiteral("bare\r\n"));
    // SetPlainText replaced the whole text, and the checkpoints went with it. The signature must
    // then follow the text instead of overwriting part of it.
    F->FromCBChange(WorkIndex);
    const QString Text = F->GetPlainText();
    EXPECT_TRUE(Text.startsWith(QStringLiteral("bare")));
    EXPECT_GT(Text.indexOf(QStringLiteral("Regards, Me")), 0);
}

// A group can be offered once for each address field its members use. Choosing the entry puts in
// the members' addresses from that one field and skips members who have none there.
TEST_F(ComposerWindow, aContactGroupIsOfferedPerAddressFieldAndChoosingItAddsEveryMember) {
    auto NewContact = [&](const QString& First, const QString& Mail1, const QString& Mail2) {
        TContactList List(*Program);
        TContact* C = List.AddNew();
        // In these records field 1 is shown as the name and fields 61 and 62 hold two mail
        // addresses. An empty address is not set, so Bea has no second one.
        C->SetFieldByID(1, First);
        if (!Mail1.isEmpty()) C->SetFieldByID(61, Mail1);
        if (!Mail2.isEmpty()) C->SetFieldByID(62, Mail2);
        C->Store(false);
        return C->idItem();
    };
    const qint64 Ann = NewContact(QStringLiteral("Ann"), QStringLiteral("ann@club.example"), QStringLiteral("ann@home.example"));
    const qint64 Bea = NewContact(QStringLiteral("Bea"), QStringLiteral("bea@club.example"), QString());
    {
        // The flag makes this a list of groups, so its new entry really is a TContactGroup and the
        // cast holds. Members are named by their ids as text.
        TContactList Groups(*Program, true);
        auto* G = static_cast<TContactGroup*>(Groups.AddNew());
        G->SetFieldByID(80, QStringLiteral("Chess club"));
        G->AddContact(QString::number(Ann));
        G->AddContact(QString::number(Bea));
        G->Store(false);
    }
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    TPopListEntries Strings;
    F->EdGetStrings(QStringLiteral("clu"), Strings);
    // Two fields of the members hold addresses: two group entries first.
    ASSERT_GE(Strings.size(), 2u);
    // The packed numbers are kept in the order offered, because GroupSelected takes them back to
    // find the group and the field.
    QList<qint64> Objects;
    for (const TPopListEntry& E : Strings)
        if (E.Text.startsWith(QStringLiteral("Chess club: "))) Objects << E.Object;
    ASSERT_EQ(Objects.size(), 2);
    for (qint64 Object : Objects)
        EXPECT_EQ(quint32(Object) & TagsObjectSelectedMask, TagsObjectSelectedFlag);
    EXPECT_TRUE(Strings[0].Text.startsWith(QStringLiteral("Chess club: ")));
    // The first field: both members; the second: only Ann has one.
    F->GroupSelected(F->ToTF, Objects[0]);
    QStringList Members = F->ToTF->TagsList();
    // Sorted before the comparison, since the order of the members in a group is not part of what
    // is promised here.
    Members.sort();
    EXPECT_EQ(Members, (QStringList{QStringLiteral("Ann <ann@club.example>"), QStringLiteral("Bea <bea@club.example>")}));
    F->GroupSelected(F->CcTF, Objects[1]);
    EXPECT_EQ(F->CcTF->TagsList(), QStringList{QStringLiteral("Ann <ann@home.example>")});
    // An entry of a group that is not there adds nothing.
    F->GroupSelected(F->BccTF, (qint64(61 | 4096) << 16) | 999);
    // The number names group 999, which does not exist. A list can be out of date when the user
    // chooses from it, so this has to end quietly.
    EXPECT_TRUE(F->BccTF->TagsList().isEmpty());
}

// The format bar mirrors the editor: commands are enabled by focus and mode, are checked by the
// selection, and change the selection when triggered. The test needs real focus, so it waits for
// the window to become active before it looks.
TEST_F(ComposerWindow, theFormatCommandsFollowTheHTMLEditorAndTheFontBoxesTheCaret) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    TWebBrowser* Ed = F->FHTMLEd;
    Ed->SetSource(QStringLiteral("<html><body><p>plain <b>bold</b> end</p></body></html>"));
    // The editor loads its content later, in steps. Selecting before it has finished would work on
    // the old document.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !Ed->Busy(); }, 5000));
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    Ed->setFocus();
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Ed->hasFocus(); }, 5000));
    EXPECT_TRUE(F->FormatTB->isEnabled()) << "the bar follows the HTML editor's focus";
    const QString Text = Ed->document()->toPlainText();
    // Selects a word, extended by Extra characters, and then updates the commands by hand, so the
    // test does not depend on when the window would do it by itself.
    const auto Select = [&](const QString& Word, int Extra = 0) {
        const int At = int(Text.indexOf(Word));
        QTextCursor C(Ed->document());
        C.setPosition(At);
        C.setPosition(At + int(Word.size()) + Extra, QTextCursor::KeepAnchor);
        Ed->setTextCursor(C);
        F->UpdateEditCommands();
    };
    struct Case {
        const char* Name;
        QString Word;
        // How many characters behind the word are selected too. With 2, "bold" is followed by a
        // blank and the "e" of "end", which are not bold.
        int Extra;
        bool BoldChecked;
    } const Cases[] = {
        {"a bold word", QStringLiteral("bold"), 0, true},
        {"half bold", QStringLiteral("bold"), 2, false},
        {"plain text", QStringLiteral("plain"), 0, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Select(C.Word, C.Extra);
        EXPECT_TRUE(F->BoldAC->isEnabled());
        // The button is checked only when the whole selection is bold, so triggering it on a mixed
        // one makes everything bold instead of taking bold away.
        EXPECT_EQ(F->BoldAC->isChecked(), C.BoldChecked);
    }
    // The half-bold selection ends bold, checked.
    Select(QStringLiteral("bold"), 2);
    F->BoldAC->trigger();
    EXPECT_TRUE(Ed->GetBold());
    EXPECT_TRUE(F->BoldAC->isChecked());
    F->CenterAC->trigger();
    EXPECT_EQ(Ed->GetJustify(), JustifyCenter);
    EXPECT_TRUE(F->CenterAC->isChecked());
    EXPECT_FALSE(F->LeftAC->isChecked());
    F->BulletsAC->trigger();
    EXPECT_TRUE(Ed->GetBullets());
    EXPECT_TRUE(F->BulletsAC->isChecked());
    // The size box: "8" ... "36" stand for the HTML sizes 1 to 7.
    ASSERT_EQ(F->FontSizeCB->count(), 7);
    EXPECT_EQ(F->FontSizeCB->itemText(0), QStringLiteral("8"));
    EXPECT_EQ(F->FontSizeCB->itemText(6), QStringLiteral("36"));
    Select(QStringLiteral("plain"));
    // The entries begin at 0 and the HTML sizes at 1, so index 4 sets size 5.
    F->FontSizeCB->setCurrentIndex(4);
    F->FontSizeCBChange();
    EXPECT_EQ(Ed->GetFontHTMLSize(), 5);
    // Choosing a font takes the old faces off and keeps the selection.
    const QTextCursor Before = Ed->textCursor();
    ASSERT_GT(F->FontsCB->count(), 0);
    F->FontsCB->setCurrentIndex(0);
    F->FontsCBChange();
    EXPECT_EQ(Ed->textCursor().selectionStart(), Before.selectionStart());
    EXPECT_EQ(Ed->textCursor().selectionEnd(), Before.selectionEnd());
    // The name read back for the whole selection is the chosen one; a face left on part of it
    // would make the selection mixed.
    EXPECT_EQ(Ed->GetFontName(), F->FontsCB->currentText());
    // The boxes follow the caret once the quiet time after a change is over.
    Select(QStringLiteral("end"));
    F->FontSizeCB->setCurrentIndex(0);
    // For a short while after a change the boxes ignore the editor, so the update is asked for
    // again until it takes effect, for five seconds at most.
    EXPECT_TRUE(vexauitest::SpinUntil([&] {
        F->HTMLEdDisplayChanged();
        return F->FontSizeCB->currentIndex() == Ed->GetFontHTMLSize() - 1;
    }, 5000));
    // Colours: the menu's entries apply and are remembered for the button;
    // "more colours" asks the dialog and Cancel changes nothing.
    Select(QStringLiteral("plain"));
    emit F->FontColorMI->aboutToShow();
    QAction* More = nullptr;
    // The menu is filled when it is about to show, so the signal is sent by hand before its
    // entries are searched. The entry for more colours has the tag -1.
    for (QAction* A : F->FontColorMI->actions())
        if (MenuItemData(A).Tag == -1) More = A;
    ASSERT_TRUE(More);
    // Two answers are queued for two dialogs: a colour for the font and then Cancel for the
    // highlight. Their order must match the clicks below.
    TDialogAnswerer Colours;
    Colours.AnswerColor(0x0000FF); // red in the program's colour order
    Colours.AnswerCancel();
    F->ColorMIClick(false, More);
    // The program's colours have blue in the top byte and red in the lowest, so 0x0000FF is red.
    EXPECT_EQ(Ed->GetForeColor(), 0x0000FF);
    EXPECT_EQ(F->FLastFontColor, 0x0000FF);
    Select(QStringLiteral("end"));
    F->FontColorBtn->click();
    EXPECT_EQ(Ed->GetForeColor(), 0x0000FF) << "the button applies the last colour";
    Select(QStringLiteral("plain"));
    F->ColorMIClick(true, More);
    EXPECT_EQ(F->FLastBackColor, 0x20000000) << "cancelled: nothing chosen";
    F->BackColorBtn->click();
    EXPECT_NE(Ed->GetBackColor(), 0x0000FF);
    // Two clicks on the menu entry and two on the buttons have been made. The count of 2 shows
    // that a button applies its colour without asking.
    ASSERT_EQ(Colours.Calls.size(), 2) << "the dialog is asked for more colours only";
    EXPECT_EQ(Colours.Calls[1].Kind, TDialogKind::ChooseColor);
    // In plain text every format command is off.
    F->SubjectCB->setFocus();
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !Ed->hasFocus(); }, 5000));
    EXPECT_FALSE(F->FormatTB->isEnabled());
    // Set directly and not through the command that converts the text, as the test needs only the
    // mode's effect on the buttons; it is set back before the window closes.
    F->FTextMode = true;
    F->UpdateEditCommands();
    for (QAction* A : {F->BoldAC, F->CenterAC, F->BulletsAC, F->IncIndentAC, F->FontSizeUpAC})
        EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    F->FTextMode = false;
}

// A link in the editor must stay editable, so a plain click places the caret and Ctrl+click opens
// it. The mouse pointer and the hint tell the user which of the two will happen.
TEST_F(ComposerWindow, ctrlClickOpensALinkAndHintsNameLinksAndTemplateVariables) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    TWebBrowser* Ed = F->FHTMLEd;
    Ed->SetSource(QStringLiteral("<html><body><p>see <a href=\"https://example.org/x\">the site</a> and </p></body></html>"));
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !Ed->Busy(); }, 5000));
    F->resize(700, 500);
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Ed->viewport()->width() > 100; }, 5000));
    const QString Text = Ed->document()->toPlainText();
    // The caret's rectangle lies between two characters; two pixels further right the point is on
    // the character after the position.
    const auto PointAt = [&](int Position) {
        QTextCursor C(Ed->document());
        C.setPosition(Position);
        return Ed->cursorRect(C).center() + QPoint(2, 0);
    };
    const QPoint OnLink = PointAt(int(Text.indexOf(QStringLiteral("site"))));
    ASSERT_EQ(Ed->anchorAt(OnLink), QStringLiteral("https://example.org/x"));
    struct Case {
        const char* Name;
        Qt::KeyboardModifiers Shift;
        QPoint At;
        bool LinkCursor;
        bool LinkHint;
    } const Cases[] = {
        {"over the link", Qt::NoModifier, OnLink, false, true},
        {"Ctrl over the link", Qt::ControlModifier, OnLink, true, false},
        {"off the link", Qt::NoModifier, PointAt(1), false, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        F->HTMLEdMouseMove(C.Shift, C.At);
        EXPECT_EQ(Ed->viewport()->cursor().shape() == Qt::PointingHandCursor, C.LinkCursor);
        EXPECT_EQ(F->FHTMLEdHint.startsWith(QStringLiteral("https://example.org/x\r\n\r\n  ")), C.LinkHint);
        if (C.LinkHint) EXPECT_TRUE(F->FHTMLEdHint.endsWith(GetLangStr(416)));
        else EXPECT_TRUE(F->FHTMLEdHint.isEmpty());
    }
    // Ctrl+click opens the link and keeps the selection for later.
    QStringList Opened;
    // Takes the place of the desktop, so the address is recorded and no browser starts. An empty
    // hand-off restores the normal way.
    SetDesktopHandOff({[&](const QUrl& U) {
                           Opened << U.toString();
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    // A selection of two characters from place 1. The Ctrl+click must not lose it, and FSS and FSL
    // hold its start and length afterwards.
    Ed->SetSelStart(1);
    Ed->SetSelLength(2);
    F->HTMLEdMouseDown(Qt::LeftButton, Qt::NoModifier, OnLink);
    EXPECT_TRUE(Opened.isEmpty()) << "a plain click edits";
    F->HTMLEdMouseDown(Qt::LeftButton, Qt::ControlModifier, OnLink);
    SetDesktopHandOff({});
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/x")});
    EXPECT_EQ(F->FSS, 1);
    EXPECT_EQ(F->FSL, 2);
    // A template variable: its name and caption as the hint, selected whole
    // on release.
    QTextCursor End(Ed->document());
    End.movePosition(QTextCursor::End);
    // The variable goes in at the very end of the document, so this place is also where it begins.
    const int VarAt = End.position();
    InsertVariableLink(End, QStringLiteral("Email.Subject"), QStringLiteral("Hello"));
    const QPoint OnVar = PointAt(VarAt);
    F->HTMLEdMouseMove(Qt::NoModifier, OnVar);
    EXPECT_EQ(F->FHTMLEdHint, QStringLiteral("Email.Subject\r\n\r\n  ") + TemplateVarCaption(QStringLiteral("Email.Subject")));
    F->show();
    F->HTMLEdMouseUp(Qt::LeftButton, Qt::NoModifier, OnVar);
    EXPECT_EQ(Ed->textCursor().selectionStart(), VarAt);
    // A variable is one character to the document whatever its caption, so selecting it whole
    // means one place further.
    EXPECT_EQ(Ed->textCursor().selectionEnd(), VarAt + 1);
}

// Tags chosen in the composer belong to a message that may not be stored yet. They are kept on the
// message object and reach the database with the next save.
TEST_F(ComposerWindow, theTagPickerAndTheStripChangeTheTagsKeptUntilSaved) {
    TagEditingHooks().CreateTagsFrame = [](QWidget* Parent) -> ITagsFrame* { return new TTagsFrameNew(Parent); };
    bool Stored = true;
    // Takes the place of the picker's window: it notes whether it was asked to store and sets two
    // tags. Stored starts as true, so the check fails if the hook is not called at all.
    TagEditingHooks().EditItemTags = [&](QWidget*, QPoint, TVexaItem& Item, bool Store) {
        Stored = Store;
        Item.SetTags(QStringLiteral("red, blue"));
        return true;
    };
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    F->SelectTagsACUpdate();
    EXPECT_TRUE(F->SelectTagsAC->isVisible());
    EXPECT_TRUE(F->SelectTagsAC->isEnabled());
    EXPECT_TRUE(F->TagsFrameNew->Widget()->isHidden()) << "no tags, no strip";
    F->SelectTagsAC->trigger();
    EXPECT_FALSE(Stored) << "stored with the message, not by the picker";
    EXPECT_EQ(F->FMessage->GetTags(), QStringLiteral("red, blue"));
    EXPECT_TRUE(F->FModified);
    EXPECT_FALSE(F->TagsFrameNew->Widget()->isHidden());
    EXPECT_GT(F->TagsFrameNew->TagsWidth(), 0);
    // Removing a tag in the strip works on the same text the picker set, so "red, blue" becomes
    // "blue" with no separator left over.
    F->TagsFrameDelTag(QStringLiteral("red"));
    EXPECT_EQ(F->FMessage->GetTags(), QStringLiteral("blue"));
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Tags from MessageView where idMessage=:P0"), F->FMessage->idItem()),
              QStringLiteral("blue"));
    // The hooks are program-wide, and the second one captures a variable of this test, so both are
    // cleared before it goes.
    TagEditingHooks() = {};
}

// The picker starts with what the three fields hold and gives all three back at once. Cancel is
// tried first, on the same window, to show that additions made in the dialog are dropped.
TEST_F(ComposerWindow, theRecipientPickerGetsAndFillsAllThreeFields) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?cc=bo@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    QStringList Given;
    // Arms an answer for the next picker: it notes the lists the dialog was given, adds one entry
    // to To and one to Bcc, and then presses OK or Cancel. It must be called before the button
    // that opens the dialog.
    const auto Pick = [&](bool OK) {
        return vexauitest::Once<TSelContEmailDialog>([&Given, OK](TSelContEmailDialog* D) {
            Given = QStringList{TSelContEmailDialog::ListText(D->ToLB), TSelContEmailDialog::ListText(D->CcLB),
                                TSelContEmailDialog::ListText(D->BccLB)};
            new QListWidgetItem(QStringLiteral("cy@example.org"), D->ToLB);
            new QListWidgetItem(QStringLiteral("di@example.org"), D->BccLB);
            (OK ? D->OKBtn : D->CancelBtn)->click();
        });
    };
    auto Picked = Pick(false);
    F->RecipBtnClick();
    EXPECT_TRUE(*Picked);
    EXPECT_EQ(Given, (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bo@example.org"), QString()}));
    EXPECT_EQ(F->ToTF->Tags(), QStringLiteral("ann@example.org")) << "Cancel changes nothing";
    Picked = Pick(true);
    // The second time the picker is opened from the button beside To, which has to lead to the
    // same dialog as the other command.
    F->ToBtn->click();
    EXPECT_TRUE(*Picked);
    EXPECT_EQ(F->ToTF->Tags(), QStringLiteral("ann@example.org,cy@example.org"));
    EXPECT_EQ(F->CcTF->Tags(), QStringLiteral("bo@example.org"));
    EXPECT_EQ(F->BccTF->Tags(), QStringLiteral("di@example.org"));
}

// Enter in the middle of a quotation is how a user answers between its lines. The quotation is
// split in two and an ordinary line put between them, and because this takes several edits they
// must be joined into one undo step.
TEST_F(ComposerWindow, enterInsideAQuotationSplitsItAroundADefaultFontLineInOneUndo) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    TWebBrowser* Ed = F->FHTMLEd;
    Ed->SetSource(QStringLiteral("<p>mine</p><blockquote><p>quoted line</p></blockquote>"));
    // Gives the quotation depth of the first paragraph with the text, 0 outside a quotation and -1
    // when there is no such paragraph.
    auto levelOf = [&](const QString& Text) {
        for (QTextBlock B = Ed->document()->begin(); B.isValid(); B = B.next())
            if (B.text().contains(Text)) return B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
        return -1;
    };
    ASSERT_GT(levelOf(QStringLiteral("quoted line")), 0);
    const QString Before = Ed->document()->toPlainText();
    // "quoted" has six letters, so the caret stands behind it and before the blank, which then
    // begins the second half.
    const int At = int(Before.indexOf(QStringLiteral("quoted"))) + 6;
    Ed->SetSelStart(At);
    int Key = 13;
    F->HTMLEdKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(Key, 0);
    QStringList Blocks;
    QList<int> Levels;
    for (QTextBlock B = Ed->document()->begin(); B.isValid(); B = B.next()) {
        // A zero-width space may stand in the new line to hold its format; it is invisible to the
        // user and is left out of the comparison.
        Blocks << QString(B.text()).remove(QChar(0x200B));
        Levels << B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
    }
    EXPECT_EQ(Blocks, (QStringList{QStringLiteral("mine"), QStringLiteral("quoted"), QString(), QStringLiteral(" line")}));
    ASSERT_EQ(Levels.size(), 4);
    EXPECT_GT(Levels[1], 0);
    // The new line is outside the quotation while the lines on both sides stay in it. Without this
    // the answer would look like part of the quoted text.
    EXPECT_EQ(Levels[2], 0);
    EXPECT_GT(Levels[3], 0);
    EXPECT_EQ(Ed->textCursor().block().blockNumber(), 2) << "the caret in the new line";
    Ed->undo();
    EXPECT_EQ(Ed->document()->toPlainText(), Before);
    // Outside a quotation Enter is the editor's own.
    Ed->SetSelStart(2);
    Key = 13;
    F->HTMLEdKeyDown(Key, Qt::NoModifier);
    // The key keeps its value, so the editor makes an ordinary new paragraph.
    EXPECT_EQ(Key, 13);

    // Delete at the end of the line before the quotation deletes inside it;
    // the quotation keeps its first line. Elsewhere Delete is the editor's.
    Ed->SetSource(QStringLiteral("<p>mine</p><blockquote><p>quoted line</p></blockquote>"));
    const struct {
        int At;
        const char* Mine;
        const char* Quoted;
    } Deletes[] = {{4, "mine", "uoted line"}, {2, "mie", "quoted line"}, {0, "ine", "quoted line"}};
    for (const auto& D : Deletes) {
        SCOPED_TRACE(D.At);
        // The source is set again for each row, since the row before has already deleted a
        // character.
        Ed->SetSource(QStringLiteral("<p>mine</p><blockquote><p>quoted line</p></blockquote>"));
        Ed->setFocus();
        Ed->SetSelStart(D.At);
        QTest::keyClick(Ed, Qt::Key_Delete);
        QStringList Texts;
        for (QTextBlock B = Ed->document()->begin(); B.isValid(); B = B.next()) Texts << B.text();
        EXPECT_EQ(Texts, (QStringList{QString::fromLatin1(D.Mine), QString::fromLatin1(D.Quoted)}));
        EXPECT_GT(levelOf(QString::fromLatin1(D.Quoted)), 0);
        EXPECT_EQ(levelOf(QString::fromLatin1(D.Mine)), 0);
    }
}

// The clipboard text holds "<b>" on purpose. It is plain text, so the tag must appear as written
// in both modes and not turn into bold print.
TEST_F(ComposerWindow, pasteAsQuotationInBothModes) {
    for (const bool Text : {true, false}) {
        SCOPED_TRACE(Text ? "plain text" : "HTML");
        Settings::Mail::DefTextFormat = Text;
        ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
        TMessageEditForm* F = Only();
        ASSERT_TRUE(F);
        ASSERT_EQ(F->FTextMode, Text);
        QGuiApplication::clipboard()->setText(QStringLiteral("one <b>\ntwo"));
        F->PasteAsQuoteExecute();
        if (Text) {
            // In plain text each line gets a ">" of its own.
            EXPECT_TRUE(F->TextEd->toPlainText().contains(QStringLiteral(">one <b>\n>two")));
        } else {
            const QString Plain = F->FHTMLEd->document()->toPlainText();
            EXPECT_TRUE(Plain.contains(QStringLiteral("one <b>"))) << Plain.toStdString();
            bool Quoted = false;
            // In HTML the text must stand in a paragraph with a quotation depth above 0; finding
            // the words alone would not show that they are quoted.
            for (QTextBlock B = F->FHTMLEd->document()->begin(); B.isValid(); B = B.next())
                Quoted |= B.text().contains(QStringLiteral("one <b>")) &&
                          B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
            EXPECT_TRUE(Quoted);
        }
        CloseAllMessageEditors();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The "Email." names read the window's fields as they are now, the "Message." names the original
// being answered. A value that is empty or a name that is unknown gives back its own placeholder,
// so the user can see what was not filled in.
TEST_F(ComposerWindow, templateVariablesOfTheFieldsAndTheOriginal) {
    const qint64 O = StoreOriginal(
        QStringLiteral("From: Ann Original <ann@example.org>\r\nTo: Me <me@example.org>\r\nSubject: {{Email.Bcc}} plan"),
        QStringLiteral("Original body"));
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, O, rtReply, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    F->SubjectCB->setEditText(QStringLiteral("Re: plan"));
    F->ToTF->SetTags(QStringLiteral("ann@example.org"));
    F->CcTF->SetTags(QString());
    F->BccTF->SetTags(QStringLiteral("hidden@example.org"));
    const struct {
        const char* Name;
        const char* Value; // nullptr: the placeholder
    } Values[] = {
        {"Email.Subject", "Re: plan"},
        {"email.subject", "Re: plan"},
        {"Email.To", "ann@example.org"},
        {"Email.Cc", nullptr},
        {"Email.SenderEmail", "me@example.org"},
        {"Email.SenderName", "Me"},
        {"Message.Subject", "{{Email.Bcc}} plan"},
        {"Message.SenderEmail", "ann@example.org"},
        {"Message.SenderName", "Ann Original"},
        {"Message.Unknown", nullptr},
    };
    // Asking for a single value ignores letter case, "email.subject" included. Expanding a whole
    // text does not: there "{{email.subject}}" stays as it is.
    for (const auto& C : Values) {
        SCOPED_TRACE(C.Name);
        const QString Name = QString::fromLatin1(C.Name);
        EXPECT_EQ(F->GetVariableValue(Name), C.Value ? QString::fromLatin1(C.Value) : QStringLiteral("{{") + Name + QStringLiteral("}}"));
    }
    // The body is checked by content and not as a whole, because its line ends depend on how it
    // was stored.
    EXPECT_TRUE(F->GetVariableValue(QStringLiteral("Message.Body")).contains(QLatin1String("Original body")));
    // One scan: the original's subject holding a placeholder is not
    // expanded again; other spellings stay; an empty Cc keeps its own.
    EXPECT_EQ(F->ExpandVariables(QStringLiteral("{{Message.Subject}} / {{email.subject}} / {{Email.Cc}} / {{Email.To}}")),
              QStringLiteral("{{Email.Bcc}} plan / {{email.subject}} / {{Email.Cc}} / ann@example.org"));
}

// With no original, every name of the "Message." group answers with its placeholder. A new message
// made from a reply template then shows plainly what is missing instead of having gaps.
TEST_F(ComposerWindow, templateVariablesWithoutAnOriginalAreTheirPlaceholders) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    for (int N : {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}) {
        const QString Name = TemplateVariableName(N);
        ASSERT_FALSE(Name.isEmpty());
        EXPECT_EQ(F->GetVariableValue(Name), QStringLiteral("{{") + Name + QStringLiteral("}}"));
    }
    EXPECT_EQ(F->ExpandVariables(QStringLiteral("Dear {{Message.SenderName}}")), QStringLiteral("Dear {{Message.SenderName}}"));
}

// This variable puts another person's HTML into the user's own message. Scripts must be gone by
// then, and so must the body element itself, since the content goes inside a document that has
// one.
TEST_F(ComposerWindow, theOriginalsHTMLBodyIsCleanedBeforeItBecomesContent) {
    TMessageList List(*Program);
    TMessage* M = List.AddNew();
    M->SetSourceText(QByteArray("From: Ann <ann@example.org>\r\nSubject: H\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                "<html><head><script>alert(1)</script></head><body><p onclick=\"x()\">Hello</p>"
                                "<script>steal()</script></body></html>\r\n"));
    M->SetidFolder(Inbox);
    M->SetidAccount(Account->GetidAccount());
    M->SetMessageStatus(msNew);
    List.Store(false);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, M->idItem(), rtReply, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    const QString Value = F->GetVariableValue(QStringLiteral("Message.HTMLBody"));
    EXPECT_TRUE(Value.contains(QLatin1String("Hello"))) << vexatest::S(Value);
    EXPECT_FALSE(Value.contains(QLatin1String("<script"), Qt::CaseInsensitive)) << vexatest::S(Value);
    EXPECT_FALSE(Value.contains(QLatin1String("<body"), Qt::CaseInsensitive));
}

// The link is the form a variable has in stored HTML, and the functions around it must fit each
// other: what one adds, another takes away without a rest.
TEST(TemplateVariableMarkup, linksStylesAndBodies) {
    const QString Link = TemplateVariableLink(QStringLiteral("Email.To"), QStringLiteral("a <b@c>"));
    // The value is escaped, so the address shows with its angle brackets. The bare name in href is
    // what finds the variable again, and contenteditable keeps the text inside from being changed
    // by hand.
    EXPECT_EQ(Link, QStringLiteral("<a href=\"Email.To\" class=\"vexa-variable\" contenteditable=\"false\">a &lt;b@c&gt;</a>"));
    const QString Doc = AddVariablesStyle(QStringLiteral("<html><head></head><body>Hi ") + Link + QStringLiteral("</body></html>"));
    EXPECT_EQ(Doc.count(QLatin1String("vexa_vars_css")), 1);
    // Adding the style twice gives the same document, which lets callers do it on every update
    // without looking first.
    EXPECT_EQ(AddVariablesStyle(Doc), Doc) << "added once";
    const QString Stripped = StripTemplateVariableMarkup(Doc);
    // Taking the markup off leaves the value as ordinary text, still escaped, and removes the
    // style element, so the receiver gets neither.
    EXPECT_EQ(Stripped, QStringLiteral("<html><head></head><body>Hi a &lt;b@c&gt;</body></html>"));
    EXPECT_EQ(RemoveVariablesStyle(Doc).count(QLatin1String("vexa_vars_css")), 0);
    const struct {
        const char* HTML;
        const char* Body;
    } Bodies[] = {
        {"<html><BODY class=\"x\">in\r\nside</body></html>", "in\r\nside"},
        {"no body at all", "no body at all"},
        {"<body>first</body><body>second</body>", "first"},
    };
    for (const auto& B : Bodies) EXPECT_EQ(ExtractBodyHTML(QString::fromLatin1(B.HTML)), QString::fromLatin1(B.Body));
    // Seven "Email." names with the numbers 1 to 7 and ten "Message." names with 100 to 109 make
    // 17. The numbers between the groups have no name and give an empty string.
    EXPECT_EQ(TemplateVariableNames().size(), 17);
    EXPECT_EQ(TemplateVariableName(1), QStringLiteral("Email.Subject"));
    EXPECT_EQ(TemplateVariableName(109), QStringLiteral("Message.Cc"));
    EXPECT_TRUE(TemplateVariableName(8).isEmpty());
}

// Switching modes goes through these two functions. They have to keep the signature's place,
// marked by the placeholder, and to avoid piling up empty lines each time the user switches back
// and forth.
TEST(ComposerModeText, conversionsBetweenHTMLAndPlainText) {
    const QString P = QStringLiteral("____signature_placeholder____");
    // Sig says that the text holds the signature's placeholder, and Quote is the beginning of the
    // quoted part, before which the empty lines are tidied.
    const struct {
        QString Text;
        bool Sig;
        QString Quote;
        QString Plain;
    } ToPlain[] = {
        {QStringLiteral("a\r\n\r\n\r\nb"), false, {}, QStringLiteral("a\r\n\r\nb")},
        {QStringLiteral("a\r\n\r\n\r\n\r\nb"), false, {}, QStringLiteral("a\r\n\r\nb")},
        {QStringLiteral(u"x\u200By"), false, {}, QStringLiteral("xy")},
        // The signature adds no empty line, and one line break parts it from the quote.
        {QStringLiteral("Hi\r\n\r\n") + P + QStringLiteral("On Monday"), true, QStringLiteral("On Monday"),
         QStringLiteral("Hi") + P + QStringLiteral("\r\nOn Monday")},
        {QStringLiteral("text\r\n\r\n\r\n\r\n\r\n\r\nOn Monday"), false, QStringLiteral("On Monday"),
         QStringLiteral("text\r\n\r\nOn Monday")},
    };
    for (const auto& C : ToPlain)
        EXPECT_EQ(HTMLBodyTextToPlainText(C.Text, C.Sig, C.Quote), C.Plain) << vexatest::S(C.Text);

    const QString Plain = PlainTextToBodyHTML(QStringLiteral("a < b\r\nsee https://example.org/x"), QStringLiteral("FONT-SIZE: 12pt"),
                                              false, {});
    // The text is escaped first and its line breaks become br elements inside one block with the
    // given style; an address in it becomes a link.
    EXPECT_TRUE(Plain.startsWith(QStringLiteral("<DIV style=\"FONT-SIZE: 12pt\">a &lt; b<br>"))) << vexatest::S(Plain);
    EXPECT_TRUE(Plain.contains(QStringLiteral("href=\"https://example.org/x\""))) << vexatest::S(Plain);
    // The zero-width space behind the block gives the caret a place outside it.
    EXPECT_TRUE(Plain.endsWith(QStringLiteral("</DIV>&#8203;")));
    const QString Signed = PlainTextToBodyHTML(QStringLiteral("Hi\r\n") + P, QStringLiteral("X"), true, {});
    // The signature's own block: after a zero-width space, bare at the end.
    EXPECT_EQ(Signed, QStringLiteral("<DIV style=\"X\">Hi<br>&#8203;</DIV>") + P);
}

// Plain text loses fonts and pictures, so the switch asks first, unless the user has ticked that
// it should not. Going back to HTML loses nothing and does not ask.
TEST_F(ComposerWindow, switchingToPlainTextWarnsUntilToldNotTo) {
    Settings::Mail::DefTextFormat = false;
    Settings::MsgEdit::PlainTextDontShow = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?body=Hello <you> at https://example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    {
        // No: nothing changes.
        TPromptAnswerer A;
        A.AnswerButton(IDCANCEL, false);
        // Refused: the mode stays, and since the box was not ticked, the next try must ask again.
        F->TextModeClick(true);
        EXPECT_FALSE(F->FTextMode);
        EXPECT_EQ(A.Calls().size(), 1);
    }
    {
        TPromptAnswerer A;
        A.AnswerButton(IDOK, true);
        F->TextModeClick(true);
        EXPECT_TRUE(F->FTextMode);
        // Ticking the box together with OK is stored as a setting, so it holds for later windows
        // too.
        EXPECT_TRUE(Settings::MsgEdit::PlainTextDontShow.Get());
        const QString Text = F->GetPlainText();
        EXPECT_TRUE(Text.contains(QLatin1String("Hello <you> at https://example.org"))) << vexatest::S(Text);
        EXPECT_TRUE(Text.contains(QLatin1String("Regards, Me"))) << "the signature kept its place";
        // Neither the zero-width spaces of the HTML side nor the placeholder used while converting
        // may remain in the text the user sees.
        EXPECT_FALSE(Text.contains(QChar(0x200B)));
        EXPECT_FALSE(Text.contains(QLatin1String("____signature_placeholder____")));
        // Back to HTML: no warning; "<" escaped and the address a link.
        F->TextModeClick(false);
        EXPECT_FALSE(F->FTextMode);
        const QString HTML = F->GetHTMLEd()->Source();
        EXPECT_TRUE(HTML.contains(QLatin1String("&lt;you&gt;"))) << vexatest::S(HTML);
        EXPECT_TRUE(HTML.contains(QLatin1String("href=\"https://example.org"))) << vexatest::S(HTML.mid(HTML.indexOf(QLatin1String("<body"))));
        EXPECT_TRUE(HTML.contains(QLatin1String("Regards, Me")));
        // Told not to: plain text again without asking.
        F->TextModeClick(true);
        EXPECT_TRUE(F->FTextMode);
        // Three switches were made with this answerer and one question was asked: the first. The
        // second went to HTML and the third came after the tick.
        EXPECT_EQ(A.Calls().size(), 1);
    }
    Settings::MsgEdit::PlainTextDontShow.Reset();
}

// In a menu "&" marks the access key, so it is doubled to be shown. A template without a subject
// is named by the start of its text, with blanks and line breaks drawn together: 10 digits, a
// blank and 19 more digits are the 30 characters kept. "..." shows that it is body text, even
// where nothing was cut.
TEST(ComposerTemplates, menuCaptions) {
    EXPECT_EQ(TemplateMenuCaption(QStringLiteral("Tom & Jerry"), QString()), QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(TemplateMenuCaption(QString(), QStringLiteral("  0123456789\r\n0123456789012345678901234567890123  ")),
              QStringLiteral("0123456789 0123456789012345678..."));
    EXPECT_EQ(TemplateMenuCaption(QString(), QStringLiteral("A & B")), QStringLiteral("A && B..."));
}

// A template fills the open message instead of replacing it: recipients are added, a subject is
// taken over only if the template has one, and the body is replaced. The message itself stays the
// draft it was.
TEST_F(ComposerWindow, applyingATemplateTakesItsFieldsBodyAndPictures) {
    Settings::Mail::DefTextFormat = false;
    const qint64 Templates = Inbox; // where the template lies is the menu's business
    TMessageList List(*Program);
    TMessage* T = List.AddNew();
    // The Subject header is there but empty, so "Kept" must survive. The title element in the head
    // shows whether just the body is taken over.
    T->SetSourceText(QByteArray("From: Me <me@example.org>\r\nTo: Ann <ann@example.org>\r\nSubject: \r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                "<html><head><title>t</title></head><body><p>Template body</p>"
                                "<img src=\"cid:00000000000000BB\"></body></html>\r\n"));
    T->SetidFolder(Templates);
    T->SetidAccount(Account->GetidAccount());
    List.Store(false);
    TAttachmentList Files(*Program, T->idItem());
    TAttachment* Pic = Files.AddNew();
    Pic->SetFileName(QStringLiteral("logo.png"));
    // The same id as in the template's img tag. The picture must come along as an attachment, or
    // the tag would point at nothing.
    Pic->CID = QStringLiteral("cid:00000000000000BB");
    Pic->LoadDataFromStream(TMemoryStream(QByteArray("png")));
    Files.Store(false);

    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("bo@example.org?subject=Kept")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    const qint64 Folder = F->FMessage->idFolder();
    TMessageList Loaded(*Program);
    // The template is loaded from the database as the menu would do it, and not handed over from
    // the list that made it.
    Loaded.LoadFromFolder(Templates, false, false, false);
    ASSERT_EQ(Loaded.Count(), 1);
    F->ApplyTemplate(*Loaded.Get(0));
    EXPECT_EQ(F->FMessage->idFolder(), Folder) << "still a draft";
    // Appended after ", " (the chip field gives its comma text back).
    EXPECT_EQ(F->ToTF->Tags(), QStringLiteral("bo@example.org,Ann <ann@example.org>"));
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Kept"));
    const QString HTML = F->GetHTMLEd()->Source();
    EXPECT_TRUE(HTML.contains(QLatin1String("Template body")));
    EXPECT_FALSE(HTML.contains(QLatin1String("<title>")));
    TAttachmentList* Registered = nullptr;
    qsizetype Index = -1;
    // The editor finds pictures by id through this registry, so being registered is what makes the
    // picture appear in the window.
    EXPECT_TRUE(FindRegisteredAttachment(QStringLiteral("cid:00000000000000BB"), Registered, Index))
        << "the template's picture shows";

    // A template without any body empties the body.
    TMessage* Empty = List.AddNew();
    Empty->SetSourceText(QByteArray("From: Me <me@example.org>\r\nSubject: Empty\r\nMIME-Version: 1.0\r\n"
                                    "Content-Type: text/plain; charset=utf-8\r\n\r\n"));
    Empty->SetidFolder(Templates);
    Empty->SetidAccount(Account->GetidAccount());
    List.Store(false);
    // The second template has a subject and no body: this time the subject is replaced, and the
    // first template's text must go.
    F->ApplyTemplate(*Empty);
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Empty"));
    EXPECT_FALSE(F->GetHTMLEd()->Source().contains(QLatin1String("Template body")));
}

// The check of a word depends on a setting with one bit for each place that checks spelling, and
// on the dictionaries that are active. Both are changed here and their effect is read through the
// same question.
TEST_F(ComposerWindow, spellingOfThePlainEditorAndTheDictionaryChoices) {
    // Provides the program's spell checker with its dictionaries for as long as this object lives.
    spelltest::ProgramSpell Spell;
    Settings::Options::SpellCheckModules = 0x7FFF;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    const struct {
        const char* Word;
        bool Misspelt;
    } Words[] = {{"wrld", true}, {"world", false}, {"q", false}, {"x", false}};
    // Single letters count as correct even where no dictionary has them, since they are mostly
    // initials or signs and not slips.
    for (const auto& W : Words) EXPECT_EQ(F->TextEdSpellingCheck(QString::fromLatin1(W.Word)), W.Misspelt) << W.Word;
    Settings::Options::SpellCheckModules = 0x7FFF & ~0x80;
    EXPECT_FALSE(F->TextEdSpellingCheck(QStringLiteral("wrld"))) << "the composer's bit off";
    Settings::Options::SpellCheckModules = 0x7FFF;

    // Switching the dictionary off records its language; all active again
    // empties the list.
    QMenu Menu;
    F->SpellCheckSMIPopup(Menu);
    ASSERT_GE(Menu.actions().size(), 4);
    QAction* Dict = Menu.actions().first();
    EXPECT_TRUE(Dict->isChecked());
    // The entry works as a switch: the dictionary was active, so clicking it turns it off, and its
    // language is written to the list of those that are not active.
    F->DictMIClick(Dict->text());
    EXPECT_EQ(Settings::Options::SpellNotActiveDict.Get(), QStringLiteral("en_US"));
    EXPECT_FALSE(F->TextEdSpellingCheck(QStringLiteral("wrld"))) << "no dictionary: nothing is misspelt";
    F->SpellCheckSMIPopup(Menu);
    EXPECT_FALSE(Menu.actions().first()->isChecked());
    // The menu has to be filled again to show the change. Its second entry makes sense only while
    // a dictionary is off, which is when it is enabled.
    EXPECT_TRUE(Menu.actions().at(1)->isEnabled()) << "all active offered";
    F->AllActiveDictMIClick();
    EXPECT_TRUE(Settings::Options::SpellNotActiveDict.Get().isEmpty());
    EXPECT_TRUE(F->TextEdSpellingCheck(QStringLiteral("wrld")));
    // The settings open at the spelling page.
    QString Page;
    // Catches the request for the options window and notes the page asked for, so no window opens.
    SetShowOptionsDialogHook([&](const QString& Name) { Page = Name; });
    F->SpellSettMIClick();
    SetShowOptionsDialogHook(nullptr);
    EXPECT_EQ(Page, QStringLiteral("SpellingTS"));
    Settings::Options::SpellCheckModules.Reset();
    Settings::Options::SpellNotActiveDict.Reset();
}

// The placeholder goes into the field that has the focus. In the subject and in plain text it is
// written out as "{{name}}", since neither can hold a link.
TEST_F(ComposerWindow, insertingAVariableWritesItsPlaceholderInSubjectAndPlainText) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?subject=Re")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    F->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
    F->activateWindow();
    F->SubjectCB->lineEdit()->setFocus();
    F->SubjectCB->lineEdit()->setCursorPosition(2);
    // Some platforms do not give a test window the focus. The subject part is skipped there,
    // because the text would rightly go elsewhere.
    if (F->SubjectCB->lineEdit()->hasFocus()) {
        F->InsertVariable(QStringLiteral("Email.To"));
        EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("Re{{Email.To}}"));
    }
    F->TextEd->setFocus();
    // The subject line gives up the focus, so the editor is the target even where the request for
    // focus above had no effect.
    F->SubjectCB->lineEdit()->clearFocus();
    F->TextEd->moveCursor(QTextCursor::Start);
    F->InsertVariable(QStringLiteral("Message.Subject"));
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("{{Message.Subject}}"))) << vexatest::S(F->GetPlainText());
}

// With no wrong word in the text the check has nothing to ask and shows just its final note, which
// is therefore the single message box.
TEST_F(ComposerWindow, checkSpellingEndsWithItsNoteAndLinksOpenAsAddresses) {
    spelltest::ProgramSpell Spell;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?body=Hello world")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    {
        TPromptAnswerer A;
        F->CheckSpellingExecute();
        ASSERT_EQ(A.Calls().size(), 1);
        EXPECT_EQ(A.Calls().first().Text, GetLangStr(733));
        EXPECT_EQ(A.Calls().first().Caption, GetLangStr(720));
    }
    QStringList Opened;
    SetDesktopHandOff({[&](const QUrl& U) {
                           Opened << U.toString();
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    // The address has no scheme, and the desktop needs one, so it is put in front. The test looks
    // at what follows "://" and leaves the scheme open. An empty address is ignored, hence one
    // opening for two calls.
    F->TextEdJump(QStringLiteral("www.example.org"));
    F->TextEdJump(QString());
    SetDesktopHandOff({});
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened.first().endsWith(QLatin1String("://www.example.org"))) << vexatest::S(Opened.first());
}

namespace {
// The one link of a body's markup, the anchor the store writes.
QString LinkOf(const char* Name, const QString& Value) {
    return TemplateVariableLink(QString::fromLatin1(Name), Value);
}
} // namespace

// Follows a variable link through its life in the editor: inserted, updated when a field changes,
// stripped for sending, cut and pasted, deleted, and read from other spellings. All along it is
// one character in the document, so the caret cannot get inside it.
TEST_F(ComposerWindow, variableLinksAreOnePieceThatFollowsTheFields) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?subject=Plan")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    TWebBrowser* Ed = F->GetHTMLEd();
    ASSERT_TRUE(Ed);
    Ed->moveCursor(QTextCursor::End);
    F->InsertVariable(QStringLiteral("Email.Subject"));
    QString HTML = Ed->Source();
    // The link shows the field's present value and keeps the name in its address. The style
    // element comes with the first link and must be there once.
    EXPECT_TRUE(HTML.contains(LinkOf("Email.Subject", QStringLiteral("Plan")))) << vexatest::S(HTML);
    EXPECT_EQ(HTML.count(QLatin1String("vexa_vars_css")), 1);
    EXPECT_TRUE(Ed->GetText().contains(QLatin1String("Plan")));
    EXPECT_EQ(Ed->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 1) << "one character";

    // The subject changes: the link follows.
    F->SubjectCB->setEditText(QStringLiteral("New & plan"));
    EXPECT_TRUE(Ed->Source().contains(LinkOf("Email.Subject", QStringLiteral("New & plan"))));
    // The send form: plain text, no style element.
    const QString Sent = F->StripVariableMarkup(Ed->Source());
    EXPECT_FALSE(Sent.contains(QLatin1String("vexa-variable")));
    EXPECT_FALSE(Sent.contains(QLatin1String("vexa_vars_css")));
    // Stripping works on markup, so the subject's "&" stays escaped in the result.
    EXPECT_TRUE(Sent.contains(QLatin1String("New &amp; plan")));

    // Cut and pasted elsewhere it moves whole and stays a link.
    Ed->SetSource(QStringLiteral("<html><body><p>A ") + LinkOf("Email.To", QStringLiteral("x")) +
                  QStringLiteral(" B</p></body></html>"));
    F->UpdateVariables();
    // The object replacement character stands for the link in the document's plain text; its place
    // is where the link is.
    const qsizetype At = Ed->document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(At, 0) << vexatest::S(Ed->document()->toPlainText());
    QTextCursor C = Ed->textCursor();
    C.setPosition(int(At));
    C.setPosition(int(At) + 1, QTextCursor::KeepAnchor);
    Ed->setTextCursor(C);
    // A link of several pieces could be torn when cut. Here one selected character takes it off
    // the page whole and onto the clipboard.
    ASSERT_TRUE(Ed->CutToClipboard());
    EXPECT_EQ(Ed->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 0);
    Ed->moveCursor(QTextCursor::End);
    ASSERT_TRUE(Ed->PasteFromClipboard());
    EXPECT_TRUE(Ed->document()->toPlainText().endsWith(QChar::ObjectReplacementCharacter));
    // The pasted link still has its name and shows the address filled in before the cut, so the
    // clipboard kept more than its text.
    EXPECT_TRUE(Ed->Source().contains(LinkOf("Email.To", QStringLiteral("ann@example.org")))) << vexatest::S(Ed->Source());

    // Backspace behind it takes it whole; then the style element goes.
    Ed->moveCursor(QTextCursor::End);
    const qsizetype Length = Ed->document()->toPlainText().size();
    Ed->setFocus();
    QTest::keyClick(Ed, Qt::Key_Backspace);
    // One character less means the whole link went with one key press.
    EXPECT_EQ(Ed->document()->toPlainText().size(), Length - 1);
    F->UpdateVariables();
    // The style element is there for links alone. UpdateVariables takes it out when the last one
    // is gone, so a message without variables carries no trace of them.
    EXPECT_FALSE(Ed->Source().contains(QLatin1String("vexa-variable")));
    EXPECT_FALSE(Ed->Source().contains(QLatin1String("vexa_vars_css")));

    // A name the engine resolved against "about:" is the bare name again.
    Ed->SetSource(QStringLiteral("<html><body><a href=\"about:Email.To\" class=\"vexa-variable\">old</a></body></html>"));
    F->UpdateVariables();
    // The name is found without the prefix, and the link is then written in its normal form with
    // the present value.
    EXPECT_TRUE(Ed->Source().contains(LinkOf("Email.To", QStringLiteral("ann@example.org")))) << vexatest::S(Ed->Source());
    // Text that looks like the reader's own markers stays text.
    Ed->SetSource(QStringLiteral("<html><body>") + QChar(0xE000) + QStringLiteral("0") + QChar(0xE001) + QStringLiteral(" ") +
                  LinkOf("Email.To", QStringLiteral("x")) + QStringLiteral("</body></html>"));
    // The reader marks the places of links with characters from the private-use range while it
    // loads. The same characters in the user's text must not be counted as a link, so there is one
    // and not two.
    EXPECT_EQ(Ed->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    // An empty field shows its placeholder.
    Ed->SetSource(QStringLiteral("<html><body>") + LinkOf("Email.Cc", QStringLiteral("x")) + QStringLiteral("</body></html>"));
    F->UpdateVariables();
    // An empty Cc gives no value, so the link shows its placeholder, and the user can still see
    // and remove it.
    EXPECT_TRUE(Ed->GetText().contains(QLatin1String("{{Email.Cc}}")));
}

// The original's body is too large and too rich to be the caption of a link, so it is inserted as
// ordinary content that the user can edit. No link and no style element may come with it.
TEST_F(ComposerWindow, theOriginalsHTMLBodyVariableBecomesContent) {
    Settings::Mail::DefTextFormat = false;
    TMessageList List(*Program);
    TMessage* M = List.AddNew();
    M->SetSourceText(QByteArray("From: Ann <ann@example.org>\r\nSubject: H\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                "<html><body><p>Hello <b>there</b></p></body></html>\r\n"));
    M->SetidFolder(Inbox);
    M->SetidAccount(Account->GetidAccount());
    List.Store(false);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, M->idItem(), rtReply, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    // The variable is content only in HTML; should the reply have opened in plain text, it is
    // switched first.
    if (F->FTextMode) F->TextModeClick(false);
    TWebBrowser* Ed = F->GetHTMLEd();
    ASSERT_TRUE(Ed);
    Ed->moveCursor(QTextCursor::Start);
    F->InsertVariable(QStringLiteral("Message.HTMLBody"));
    const QString HTML = Ed->Source();
    EXPECT_FALSE(HTML.contains(QLatin1String("vexa-variable"))) << vexatest::S(HTML);
    EXPECT_FALSE(HTML.contains(QLatin1String("vexa_vars_css")));
    EXPECT_TRUE(Ed->GetText().contains(QLatin1String("Hello there")));
    EXPECT_EQ(Ed->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 0);
}

// The dialog works with or without a composer behind it. Without one it lists the variables and
// explains them; with one it also shows what each would give at the moment.
TEST_F(ComposerWindow, theVariablesDialogListsGroupsAndPreviewsOnlyForAComposer) {
    {
        TTemplateVarsDialog D(nullptr);
        D.FormShow();
        // 17 variables and a heading for each of the two groups make 19 lines.
        ASSERT_EQ(D.VarsLB->count(), 19);
        const struct {
            int Line;
            int Number;
            const char* Text;
        } Lines[] = {{0, 0, nullptr}, {1, 1, "Subject"}, {7, 7, "SenderEmail"}, {8, 0, nullptr},
                     {9, 100, "Subject"}, {11, 102, "HTMLBody"}, {18, 109, "Cc"}};
        for (const auto& L : Lines) {
            SCOPED_TRACE(L.Line);
            EXPECT_EQ(D.LineNumber(L.Line), L.Number);
            if (L.Text) EXPECT_EQ(D.VarsLB->item(L.Line)->text(), QString::fromLatin1(L.Text));
        }
        EXPECT_EQ(D.VarsLB->item(0)->text(), GetLangStr(6991));
        EXPECT_EQ(D.VarsLB->currentRow(), 1);
        EXPECT_EQ(D.VarNameLab->text(), QStringLiteral("Email.Subject"));
        EXPECT_EQ(D.DescLab->text(), GetLangStr(6900));
        EXPECT_TRUE(D.InsertBtn->isEnabled());
        EXPECT_TRUE(D.PreviewEd->GetText().isEmpty()) << "no composer, no preview";
        D.VarsLB->setCurrentRow(8);
        // A heading explains its group but has no name to insert, so the button is off and the
        // name is hidden.
        EXPECT_FALSE(D.InsertBtn->isEnabled());
        EXPECT_TRUE(D.VarNameLab->isHidden());
        EXPECT_EQ(D.DescLab->text(), GetLangStr(6994));
        D.VarsLB->setCurrentRow(0);
        EXPECT_EQ(D.DescLab->text(), GetLangStr(6993));
    }
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?subject=Plan <now> www.example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    {
        TTemplateVarsDialog D(F);
        D.FormShow();
        EXPECT_TRUE(D.PreviewEd->GetText().contains(QLatin1String("Plan <now>"))) << vexatest::S(D.PreviewEd->GetText());
        // The preview shows the value as the message would: "<now>" as text and the bare address
        // as a link.
        EXPECT_TRUE(D.PreviewEd->Source().contains(QLatin1String("://www.example.org\""))) << vexatest::S(D.PreviewEd->Source());
        D.VarsLB->setCurrentRow(9);
        EXPECT_EQ(D.PreviewEd->GetText().trimmed(), QStringLiteral("{{Message.Subject}}")) << "no original";
    }
    // The command: the chosen name goes where the user types.
    ASSERT_TRUE(F->FTextMode);
    F->TextEd->moveCursor(QTextCursor::Start);
    // Answers the dialog once it shows.
    const auto Answer = [F](std::function<void(TTemplateVarsDialog*)> Do) {
        // The dialog blocks the caller until it closes, so the answer has to come from inside its
        // own event loop. A timer looks for it every 10 milliseconds and waits until it is
        // visible, as it may exist before it is shown.
        auto* Poll = new QTimer(F);
        QObject::connect(Poll, &QTimer::timeout, F, [F, Poll, Do] {
            auto* D = F->findChild<TTemplateVarsDialog*>();
            if (!D || !D->isVisible()) return;
            // The timer is given up before the answer is carried out, because a further tick could
            // otherwise answer the same dialog again.
            Poll->deleteLater();
            Do(D);
        });
        Poll->start(10);
    };
    Answer([](TTemplateVarsDialog* D) {
        // Row 2 is "Email.To": the heading is row 0 and "Email.Subject" row 1. The double click
        // stands for choosing it and pressing the button.
        D->VarsLB->setCurrentRow(2);
        D->VarsLBDblClick();
    });
    F->InsTemplVarMIClick();
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("{{Email.To}}"))) << vexatest::S(F->GetPlainText());
    // Cancel inserts nothing.
    const QString Before = F->GetPlainText();
    Answer([](TTemplateVarsDialog* D) { D->CancelBtn->click(); });
    F->InsTemplVarMIClick();
    EXPECT_EQ(F->GetPlainText(), Before);
}

// The menu shows the account's Templates folder: its subfolders as menus of their own and its
// templates as entries. It is filled each time it opens, so templates made in the meantime appear.
TEST_F(ComposerWindow, theTemplateMenuListsSubfoldersAndTemplatesAndAppliesOne) {
    Account->CreateTemplatesFolder();
    const qint64 Templates = Account->GetSpecialFolders(mftTemplates);
    ASSERT_NE(Templates, 0);
    const qint64 Sub = AddFolder(*Account, QStringLiteral("Sales & co"), Templates);
    // Writes a template straight into a folder. An empty subject is allowed, as the menu must then
    // make a caption from the body.
    const auto Store = [&](const QString& Subject, const QString& Body, qint64 Folder) {
        TMessageList List(*Program);
        TMessage* T = List.AddNew();
        T->SetSourceText((QStringLiteral("From: Me <me@example.org>\r\nSubject: ") + Subject +
                          QStringLiteral("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") + Body +
                          QStringLiteral("\r\n"))
                             .toUtf8());
        T->SetidFolder(Folder);
        T->SetidAccount(Account->GetidAccount());
        List.Store(false);
    };
    Store(QStringLiteral("A & B"), QStringLiteral("Dear {{Email.To}}"), Templates);
    Store(QString(), QStringLiteral("  0123456789\r\n0123456789012345678901234567890  "), Templates);
    Store(QStringLiteral("Deep"), QStringLiteral("deep"), Sub);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("bo@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->ApplyTemplateSMI);
    // Opening the menu twice must give the same three entries; without clearing it first the
    // second round would find six.
    for (int Round = 0; Round < 2; ++Round) {
        F->ApplyTemplateSMIPopup(F->ApplyTemplateSMI);
        QStringList Captions;
        for (QAction* A : F->ApplyTemplateSMI->actions()) Captions << A->text();
        // The folders first; the templates in the list's order.
        ASSERT_EQ(Captions.size(), 3) << "round " << Round;
        EXPECT_EQ(Captions.takeFirst(), QStringLiteral("[Sales && co]"));
        // The folder comes first and is checked by place. The templates are sorted for the
        // comparison, since their order follows the message list and is not fixed here.
        Captions.sort();
        EXPECT_EQ(Captions, (QStringList{QStringLiteral("0123456789 0123456789012345678..."), QStringLiteral("A && B")}));
    }
    QMenu* Folder = F->ApplyTemplateSMI->actions().first()->menu();
    ASSERT_TRUE(Folder);
    // A subfolder's menu is filled when it opens, not together with the main one, so its own
    // handler is called before the entries are read.
    F->TemplateFolderPopup(Folder);
    ASSERT_EQ(Folder->actions().size(), 1);
    EXPECT_EQ(Folder->actions().first()->text(), QStringLiteral("Deep"));
    // Choosing an entry applies its template, variables expanded in plain text.
    ASSERT_TRUE(F->FTextMode);
    for (QAction* A : F->ApplyTemplateSMI->actions())
        if (A->text() == QLatin1String("A && B")) A->trigger();
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("A & B"));
    // The placeholder takes the recipient the window was opened with. The template has no
    // recipient of its own that could be added.
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("Dear bo@example.org"))) << vexatest::S(F->GetPlainText());
    // The Templates menu holds its commands in order.
    QStringList Menu;
    for (QAction* A : F->TemplatesMI->actions()) Menu << (A->isSeparator() ? QStringLiteral("-") : A->text());
    EXPECT_EQ(Menu, (QStringList{GetLangStr(6997), GetLangStr(6996), QStringLiteral("-"), GetLangStr(1300)}));
}

// Saving as a template ends the work on it, so the window closes without a question and no copy
// stays behind in the editor.
TEST_F(ComposerWindow, savingAsTemplateStoresInTheTemplatesFolderAndCloses) {
    Account->CreateTemplatesFolder();
    const qint64 Templates = Account->GetSpecialFolders(mftTemplates);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?subject=Reusable&body=Text")));
    QPointer<TMessageEditForm> F = Only();
    ASSERT_TRUE(F);
    // Counted beforehand, so the check is about one more template and does not depend on what the
    // folder already holds.
    const qint64 Before = CountIn(Templates);
    F->FileSaveTemplateMI->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CountIn(Templates), Before + 1);
    EXPECT_TRUE(MessageEditorsList().isEmpty());
}

// Three commands lead to the same switch: two that name a mode and one that changes to the other.
// Whichever is used, the check marks and the caption of the third have to agree with the mode.
TEST_F(ComposerWindow, theFormatCommandsFollowTheModeAndSwitchIt) {
    Settings::Mail::DefTextFormat = false;
    // The warning is switched off, because it would stop the first change to plain text.
    Settings::MsgEdit::PlainTextDontShow = true;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hi")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    // Puts all that shows the mode into one line, so each step is compared as a whole and a
    // failure shows which part lags behind.
    const auto State = [F] {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(F->FTextMode)
            .arg(F->RichText->isChecked())
            .arg(F->PlainText->isChecked())
            .arg(F->SwitchFormat->text())
            .arg(F->SwitchFormat->property("Tag").toInt());
    };
    const QString HTMLState = QStringLiteral("0 1 0 %1 -6221").arg(GetLangStr(6270));
    const QString PlainState = QStringLiteral("1 0 1 %1 0").arg(GetLangStr(6271));
    EXPECT_EQ(State(), HTMLState);
    F->SwitchFormat->trigger();
    EXPECT_EQ(State(), PlainState);
    F->PlainText->trigger();
    // Choosing the mode that is already on changes nothing; in particular it must not take the
    // check mark away.
    EXPECT_EQ(State(), PlainState) << "already plain text";
    F->SwitchFormat->trigger();
    EXPECT_EQ(State(), HTMLState);
    F->PlainText->trigger();
    EXPECT_EQ(State(), PlainState);
    F->RichText->trigger();
    EXPECT_EQ(State(), HTMLState);
    EXPECT_EQ(F->CheckSpelling->shortcut(), QKeySequence(Qt::Key_F7));
    Settings::MsgEdit::PlainTextDontShow.Reset();
}

// Covers what the plain editor does while the user types and turns the wheel. Real events are
// sent, since these rules sit in the event handlers.
TEST_F(ComposerWindow, thePlainEditorLinksAddressesCapitalisesAndZooms) {
    Settings::Options::CapitalizeFirstLetter = true;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    F->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
    F->SetPlainText(QString());
    F->TextEd->setFocus();
    F->TextEd->moveCursor(QTextCursor::Start);
    QTest::keyClicks(F->TextEd, QStringLiteral("see www.example.org and"));
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("See www.example.org and"))) << vexatest::S(F->GetPlainText());
    const auto AnchorAt = [F](int Pos) {
        QTextCursor C(F->TextEd->document());
        C.setPosition(Pos);
        return C.charFormat().isAnchor();
    };
    EXPECT_TRUE(AnchorAt(8)) << "the address is a link";
    EXPECT_FALSE(AnchorAt(22)) << "typing goes on in plain text";

    // After Backspace the next letter stays as typed.
    F->SetPlainText(QString());
    F->TextEd->moveCursor(QTextCursor::Start);
    QTest::keyClicks(F->TextEd, QStringLiteral("a"));
    // The first letter becomes a capital; Backspace then tells the editor that the user did not
    // want it, and "b" stays small.
    EXPECT_TRUE(F->GetPlainText().startsWith(u'A'));
    QTest::keyClick(F->TextEd, Qt::Key_Backspace);
    QTest::keyClicks(F->TextEd, QStringLiteral("b"));
    EXPECT_TRUE(F->GetPlainText().startsWith(u'b')) << vexatest::S(F->GetPlainText());

    // Ctrl+wheel zooms and counts as handled; a plain wheel scrolls.
    const int Zoom = F->TextEd->Zoom();
    const auto Wheel = [F](Qt::KeyboardModifiers Mods, int Delta) {
        // 120 is one notch of a usual wheel, and the sign gives the direction. The event goes to
        // the viewport, which is the part of the editor that receives the wheel.
        QWheelEvent E(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(F->TextEd->viewport(), &E);
    };
    Wheel(Qt::ControlModifier, 120);
    EXPECT_GT(F->TextEd->Zoom(), Zoom);
    Wheel(Qt::ControlModifier, -120);
    // A step up and a step down end where they began, so the zoom does not drift.
    EXPECT_EQ(F->TextEd->Zoom(), Zoom);
    Wheel(Qt::NoModifier, 120);
    EXPECT_EQ(F->TextEd->Zoom(), Zoom);
    QList<bool> Steps;
    // With this handler set, the step is also reported: true for larger and false for smaller. The
    // window's owner can follow the zoom that way.
    F->OnZoomStep = [&](bool In) { Steps << In; };
    Wheel(Qt::ControlModifier, -120);
    EXPECT_EQ(Steps, QList<bool>{false});
    Settings::Options::CapitalizeFirstLetter.Reset();
}

// The menu reports through its two reference parameters what the user did: added the word, chose
// another, or nothing. The live speller acts on that answer, so the test checks the word and the
// result together.
TEST_F(ComposerWindow, theSpellingMenuAnswersAddedOrReplaced) {
    spelltest::ProgramSpell Spell;
    Settings::Options::SpellCheckModules = 0x7FFF;
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    // The live speller goes onto the HTML editor at the timer's tick.
    F->Timer1Timer();
    ASSERT_TRUE(F->FREHunSpell);
    EXPECT_EQ(F->FREHunSpell->Control(), F->GetHTMLEd());
    // The speller is attached once; the timer that waited for this has done its work and stops.
    EXPECT_FALSE(F->Timer1->isActive());

    // ShowSpellMenu returns only when the menu closes. The zero timer fires inside the menu's own
    // event loop, triggers the entry and closes the menu, so it must be set before the call.
    const auto Choose = [F](std::function<QAction*()> Pick) {
        QTimer::singleShot(0, F, [F, Pick] {
            if (QAction* A = Pick()) A->trigger();
            F->EditPM->close();
        });
    };
    QString Word = QStringLiteral("wrld");
    // Starts as spCancel, which is also what stays when nothing is chosen; any other value must
    // have been written by the menu.
    TSpellPopupOption Result = spCancel;
    Choose([F] { return F->AddToDictMI; });
    F->ShowSpellMenu(F->GetHTMLEd(), 10, 10, Word, Result);
    EXPECT_EQ(Result, spAdded);
    EXPECT_EQ(Word, QStringLiteral("wrld"));
    EXPECT_TRUE(GetSpell().CustomDict().Contains(QStringLiteral("wrld")));
    // The entry belongs to the spelling part of the shared edit menu and is hidden again, or it
    // would show in the ordinary menu later.
    EXPECT_FALSE(F->AddToDictMI->isVisible());

    Word = QStringLiteral("helo");
    Result = spCancel;
    QString Suggestion;
    // Suggestions stand at the top, above a separator. If the first entry is already the separator
    // there was none, and the empty text fails the check below.
    Choose([F, &Suggestion]() -> QAction* {
        QAction* First = F->EditPM->actions().value(0);
        if (!First || First->isSeparator()) return nullptr;
        Suggestion = First->text();
        return First;
    });
    F->ShowSpellMenu(F->GetHTMLEd(), 10, 10, Word, Result);
    ASSERT_FALSE(Suggestion.isEmpty()) << "suggestions at the top";
    EXPECT_EQ(Result, spReplace);
    EXPECT_EQ(Word, Suggestion);
    // The suggestions are entries made for this one word, so they must be gone when the menu opens
    // for another.
    EXPECT_TRUE(F->EditPM->actions().first()->isSeparator()) << "suggestions removed";

    // Nothing chosen: the result stays as passed.
    Word = QStringLiteral("helo");
    Result = spCancel;
    Choose([]() -> QAction* { return nullptr; });
    F->ShowSpellMenu(F->GetHTMLEd(), 10, 10, Word, Result);
    EXPECT_EQ(Result, spCancel);

    // The dictionaries-loaded message starts the plain editor's live spelling.
    Settings::MsgEdit::PlainTextDontShow = true;
    F->TextModeClick(true);
    ASSERT_TRUE(F->FTextMode);
    QEvent Loaded(QEvent::Type(1228));
    QCoreApplication::sendEvent(F, &Loaded);
    EXPECT_TRUE(F->TextEd->LiveSpellingActive());
    // A suggestion replaces the word at the caret; Ignore keeps the word for
    // this run and answers with its caption.
    F->SetPlainText(QStringLiteral("helo world"));
    QTextCursor At = F->TextEd->textCursor();
    // The caret is inside the word and nothing is selected, so the replacement has to find the
    // word's limits by itself.
    At.setPosition(2);
    F->TextEd->setTextCursor(At);
    QAction Suggested(QStringLiteral("hello"));
    F->SpellItemClick(&Suggested);
    EXPECT_TRUE(F->GetPlainText().startsWith(QStringLiteral("hello world"))) << vexatest::S(F->GetPlainText());
    F->FNewWord = QStringLiteral("qwzx");
    F->SpellItemClick(F->IgnoreWordMI);
    // The word goes into a list that lasts as long as the program runs and not into the
    // dictionary, so nothing is written to the user's own words.
    EXPECT_TRUE(GetSpell().FIgnore.Contains(QStringLiteral("qwzx")));
    EXPECT_EQ(F->FNewWord, GetLangStr(443));

    // A dictionary switched off and on again leaves the list empty.
    QMenu Menu;
    F->SpellCheckSMIPopup(Menu);
    const QString Dict = Menu.actions().first()->text();
    F->DictMIClick(Dict);
    EXPECT_FALSE(Settings::Options::SpellNotActiveDict.Get().isEmpty());
    F->DictMIClick(Dict);
    EXPECT_TRUE(Settings::Options::SpellNotActiveDict.Get().isEmpty());
    // The spellers stop before the test's spell checker goes.
    F->TextEd->ClearLiveSpelling();
    // The windows go before Spell, which is destroyed at the end of the test; a live speller that
    // outlived it would work with a checker that is gone.
    CloseAllMessageEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settings::MsgEdit::PlainTextDontShow.Reset();
    Settings::Options::SpellCheckModules.Reset();
    Settings::Options::SpellNotActiveDict.Reset();
}

// Certain characters end a word, and the check must then run at the key press itself. The table
// tells them from those that do not: after "-" or ";" or a further letter the word is left alone
// for the moment.
TEST_F(ComposerWindow, aWordEndTypedInTheHTMLEditorIsCheckedAtOnce) {
    spelltest::ProgramSpell Spell;
    Settings::Options::SpellCheckModules = 0x7FFF;
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    F->Timer1Timer();
    ASSERT_TRUE(F->FREHunSpell);
    TAddictRichEditSubclass* Live = F->FREHunSpell->LiveSpeller();
    ASSERT_TRUE(Live);
    TWebBrowser* Ed = F->GetHTMLEd();
    // Turns the speller's marks, which are a start and a length, into the words they cover, so a
    // failure shows the word and not two numbers.
    const auto Marked = [&] {
        QStringList R;
        const QString Text = Ed->document()->toPlainText();
        for (const auto& M : Live->Marks()) R << Text.mid(M.first, M.second);
        return R;
    };
    struct Case {
        const char* Typed;
        Qt::Key Last; // a key clicked after the text, or 0
        bool Checked;
    };
    // No events are processed between the keys and the look: a mark can only
    // come from the check the key ran itself, never from a paint.
    const Case Cases[] = {
        {"good wrld ", Qt::Key(0), true},  {"good wrld,", Qt::Key(0), true},  {"good wrld.", Qt::Key(0), true},
        {"good wrld?", Qt::Key(0), true},  {"good wrld)", Qt::Key(0), true},  {"good wrld\"", Qt::Key(0), true},
        {"good wrld!", Qt::Key(0), true},  {"good wrld:", Qt::Key(0), true},  {"good wrld>", Qt::Key(0), true},
        {"good wrld", Qt::Key_Tab, true},  {"good wrld", Qt::Key_Return, true},
        {"good wrld-", Qt::Key(0), false}, {"good wrld;", Qt::Key(0), false}, {"good wrldx", Qt::Key(0), false},
        {"good wrld", Qt::Key_Right, false},
    };
    // Each row starts from an empty document with no marks in it. Events are processed and a paint
    // is run before the typing, so nothing left from the row before can look like a result.
    for (const Case& C : Cases) {
        Ed->SetSource(QStringLiteral("<p></p>"));
        QCoreApplication::processEvents();
        Live->PaintSpellingMarks();
        ASSERT_TRUE(Marked().isEmpty()) << C.Typed;
        Ed->moveCursor(QTextCursor::End);
        QTest::keyClicks(Ed, QString::fromLatin1(C.Typed));
        // Tab and Return end a word as well but cannot be typed as text here. Moving the caret
        // with the arrow key ends none.
        if (C.Last) QTest::keyClick(Ed, C.Last);
        EXPECT_EQ(Marked(), C.Checked ? QStringList{QStringLiteral("wrld")} : QStringList()) << C.Typed << " " << int(C.Last);
    }
}

// Laying the bar out costs time and happens while the window is being resized, so the window
// compares the bar's width with the one it last used. Height alone must not start it.
TEST_F(ComposerWindow, theFormatToolbarIsLaidOutAgainOnlyWhenItsWidthChanged) {
    QList<int> LaidOut;
    // Takes the place of the real layout and counts its calls. It has to set FToolbarWidth itself,
    // because that is the number the window compares with the next time.
    TMessageEditForm::LayoutFormatToolbarHook() = [&](TMessageEditForm& Form) {
        Form.FToolbarWidth = Form.FormatTB->contentsRect().width();
        LaidOut << Form.FToolbarWidth;
    };
    // The hook refers to a variable of this test, so it is removed in a destructor, which also
    // runs when an ASSERT leaves the test early.
    struct Reset {
        ~Reset() { TMessageEditForm::LayoutFormatToolbarHook() = nullptr; }
    } Back;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    F->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
    F->resize(640, 460);
    // The platform may apply a new size later, so the test waits for it and then lets the events
    // it caused run out.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->size() == QSize(640, 460); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_FALSE(LaidOut.isEmpty());
    EXPECT_EQ(LaidOut.last(), F->FormatTB->contentsRect().width());
    // Taller only: the page area changes, the toolbar's width does not.
    const qsizetype Before = LaidOut.size();
    F->resize(640, 520);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->size() == QSize(640, 520); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(LaidOut.size(), Before);
    // Wider: laid out for the new width.
    F->resize(720, 520);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->size() == QSize(720, 520); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_GT(LaidOut.size(), Before);
    EXPECT_EQ(LaidOut.last(), F->FormatTB->contentsRect().width());
    // The width before the change is the last one noted up to then, at Before - 1. That the new
    // one differs shows that the bar really became wider.
    EXPECT_NE(LaidOut.last(), LaidOut.at(Before - 1));
}

// A window that is not on the screen cannot be used to correct anything, and leaving it there
// would keep an invisible composer open. One the user can see must stay, as its text would be
// lost.
TEST_F(ComposerWindow, aHiddenComposerClosesAfterAnOpenPGPFailureAShownOneStays) {
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hi")));
    QPointer<TMessageEditForm> Hidden = Only();
    ASSERT_TRUE(Hidden);
    Hidden->hide(); // as a quick reply's or an automatic send's window
    {
        TPromptAnswerer A;
        Hidden->PGPProtectionFailed(QStringLiteral("No usable key"));
        ASSERT_EQ(A.Calls().size(), 1);
        EXPECT_EQ(A.Calls().first().Text, QStringLiteral("No usable key"));
        EXPECT_EQ(A.Calls().first().Caption, GetLangStr(80));
        // The close is posted and not done within the call, so both the events and the deletion
        // have to run before the window is gone.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(A.Calls().size(), 1) << "closed without a question";
    }
    EXPECT_TRUE(Hidden.isNull());

    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    QPointer<TMessageEditForm> Shown = Only();
    ASSERT_TRUE(Shown);
    Shown->show();
    {
        TPromptAnswerer A;
        Shown->PGPProtectionFailed(QStringLiteral("No usable key"));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The same events were processed as for the hidden window, so a close that was merely delayed
    // would have shown.
    EXPECT_FALSE(Shown.isNull());
}

// A picture tag in a quoted original can name any file on this computer. If saving took such files
// along, the reply would send them to someone without the user knowing. Only files the user pasted
// or inserted are noted in FUserPictureFiles, and only those become attachments.
TEST_F(ComposerWindow, onlyPictureFilesTheUserPutInAreSentAlong) {
    Settings::Mail::DefTextFormat = false;
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Quoted = Dir.filePath(QStringLiteral("quoted.png"));
    const QString Mine = Dir.filePath(QStringLiteral("mine.png"));
    for (const QString& P : {Quoted, Mine}) {
        // Both files exist and are valid pictures, so the difference below comes from where they
        // were named and not from one that failed to load.
        QImage I(4, 4, QImage::Format_RGB32);
        I.fill(Qt::red);
        ASSERT_TRUE(I.save(P, "PNG"));
    }
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?subject=Pics")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    TWebBrowser* Ed = F->GetHTMLEd();
    ASSERT_TRUE(Ed);
    // A quoted original's picture points at a local file.
    Ed->SetSource(QStringLiteral("<html><body><p>Quote <img src=\"") + QUrl::fromLocalFile(Quoted).toString() +
                  QStringLiteral("\"></p></body></html>"));
    Ed->moveCursor(QTextCursor::End);
    auto* Data = new QMimeData;
    Data->setUrls({QUrl::fromLocalFile(Mine)});
    QGuiApplication::clipboard()->setMimeData(Data);
    ASSERT_TRUE(Ed->PasteFromClipboard());
    // Pasting is what adds a file to this set; the one that came with the source text is not in
    // it.
    EXPECT_EQ(F->FUserPictureFiles, QSet<QString>{Mine});
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    TAttachmentList* L = F->GetAttachmentList();
    ASSERT_TRUE(L);
    // Saving turned the noted picture into an attachment with a content id. The quoted one is not
    // attached, and its address is removed from the body as well, as the next lines show, so the
    // file's path is not sent either.
    ASSERT_EQ(L->Count(), 1) << "the pasted file only";
    EXPECT_FALSE(L->Get(0)->CID.isEmpty());
    const QString HTML = Ed->Source();
    EXPECT_FALSE(HTML.contains(QLatin1String("quoted.png"))) << vexatest::S(HTML);
    EXPECT_FALSE(HTML.contains(QLatin1String("mine.png"))) << "shown through its attachment";
}

// An encrypted save replaces the message the window works with by a plain copy. The attachment
// panel was filled from the old one and has to be pointed at the copy's list, or files added later
// would go to the wrong message.
TEST_F(ComposerWindow, afterThePGPMIMESwitchThePanelsShowThePlainCopy) {
    Settings::Mail::DefTextFormat = false;
    QTemporaryDir Homes(QDir::currentPath() + QStringLiteral("/pgpXXXXXX"));
    TempDir = Homes.path();
    InstallPGPKeys();
    TPGPKeyList Keys(*Program);
    TPGPGeneratedKey K;
    ASSERT_TRUE(GeneratePGPKey(QStringLiteral("Ann <ann@example.org>"), QString(), 0, 0, TDateTime(), K));
    TPGPKey* Row = Keys.AddNew();
    Row->FidKey = K.KeyID;
    // Just the public half is stored, since encrypting to Ann needs no more; nothing is signed or
    // decrypted here.
    Row->FPublicData = K.PublicData;
    Row->AddEmail(QStringLiteral("ann@example.org"));
    Keys.Store(false);
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("ann@example.org?subject=Secret&body=Hidden")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    TMessage* Before = F->FMessage;
    F->FEncrypt = true;
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    // The old pointer is only compared and not used, because the message behind it may be gone.
    EXPECT_NE(F->FMessage, Before) << "the window edits a plain copy";
    EXPECT_EQ(F->AttachmFilesFrame1->GetAttachments(), F->GetAttachmentList()) << "the panel shows the copy's list";
    // The window is closed and deleted before the keyring cache is freed, since the window may
    // still use it.
    CloseAllMessageEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreePGPKeyringCache();
    TempDir.clear();
}

// What a paste does depends on what lies on the clipboard: picture files go into the body, other
// files become attachments, a bitmap becomes both, and HTML is cleaned and inserted. The parts run
// in one window, so the counts of pictures and attachments go on growing from step to step.
TEST_F(ComposerWindow, pastingInsertsPictureFilesAttachesOtherFilesAndBitmapsAndCleansHTML) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org?body=Hello")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    TWebBrowser* Ed = F->GetHTMLEd();
    ASSERT_TRUE(Ed);
    const int Page = Ed->viewport()->width();
    ASSERT_GT(Page, 20);
    // The widest picture that is still shown at its own size is one pixel narrower than this. For
    // a page of 500 pixels the limit is 480: a picture 480 wide gets 96 %, one 479 wide gets no
    // width.
    const int Limit = int(Page * 0.96);
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const auto Picture = [&](const QString& Name, int Width) {
        QImage I(Width, 4, QImage::Format_RGB32);
        I.fill(Qt::red);
        const QString Path = Dir.filePath(Name);
        EXPECT_TRUE(I.save(Path));
        return Path;
    };
    // The extension in capitals checks that picture files are known by their type whatever the
    // spelling.
    const QString Wide = Picture(QStringLiteral("wide.PNG"), Limit);
    const QString Narrow = Picture(QStringLiteral("narrow.png"), Limit - 1);
    const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile T(Text);
        ASSERT_TRUE(T.open(QIODevice::WriteOnly));
        T.write("notes");
    }
    // Cuts out the img tag around a text in it, from the last "<img" before to the next ">". An
    // empty answer means that the body has no such picture.
    const auto ImgTag = [&](const QString& Needle) {
        const QString HTML = Ed->Source();
        const qsizetype At = HTML.indexOf(Needle);
        if (At < 0) return QString();
        const qsizetype Start = HTML.lastIndexOf(QLatin1String("<img"), At);
        return HTML.mid(Start, HTML.indexOf(u'>', At) - Start + 1);
    };
    const auto Pictures = [&] { return Ed->document()->toPlainText().count(QChar::ObjectReplacementCharacter); };
    // Makes clipboard content from file paths. The clipboard takes the object over, so it is not
    // deleted here.
    const auto Files = [](const QStringList& Paths) {
        auto* D = new QMimeData;
        QList<QUrl> Urls;
        for (const QString& P : Paths) Urls << QUrl::fromLocalFile(P);
        D->setUrls(Urls);
        return D;
    };
    TAttachmentList* List = F->GetAttachmentList();
    ASSERT_TRUE(List);
    // The window may start with attachments, so later counts are taken relative to this one.
    const qsizetype Attached = List->Count();

    // Files in clipboard order: the pictures in the body (the one as wide as
    // 96 % of the page at 96 %, one pixel less at its own size), the text
    // file among the attachments only.
    Ed->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setMimeData(Files({Wide, Text, Narrow}));
    F->EditPasteClick();
    // Two of the three files are pictures. The text file between them must neither stop the loop
    // nor leave a mark in the body.
    EXPECT_EQ(Pictures(), 2);
    EXPECT_TRUE(ImgTag(QStringLiteral("wide.PNG")).contains(QLatin1String("width=\"96%\""))) << vexatest::S(ImgTag(QStringLiteral("wide.PNG")));
    EXPECT_TRUE(ImgTag(QStringLiteral("wide.PNG")).contains(QUrl::fromLocalFile(Wide).toString()));
    EXPECT_FALSE(ImgTag(QStringLiteral("narrow.png")).isEmpty());
    EXPECT_FALSE(ImgTag(QStringLiteral("narrow.png")).contains(QLatin1String("width"))) << vexatest::S(ImgTag(QStringLiteral("narrow.png")));
    EXPECT_TRUE(F->FUserPictureFiles.contains(Wide));
    EXPECT_TRUE(F->FUserPictureFiles.contains(Narrow));
    ASSERT_EQ(List->Count(), Attached + 1);
    EXPECT_EQ(List->Get(Attached)->FileName(), QStringLiteral("notes.txt"));
    // No content id: the text file hangs on the message and is not part of the body.
    EXPECT_TRUE(List->Get(Attached)->CID.isEmpty());
    // The percentage survives a save and a new write of the body.
    const QString Saved = Ed->Source();
    Ed->SetSource(Saved);
    // The percentage is kept through a write and a read of the body, although the editor itself
    // works in pixels.
    EXPECT_TRUE(ImgTag(QStringLiteral("wide.PNG")).contains(QLatin1String("width=\"96%\"")));
    // A text file alone inserts nothing; one already attached is not
    // attached twice.
    const QString Other = Dir.filePath(QStringLiteral("other.txt"));
    {
        QFile T(Other);
        ASSERT_TRUE(T.open(QIODevice::WriteOnly));
        T.write("other");
    }
    QGuiApplication::clipboard()->setMimeData(Files({Other, Text}));
    F->EditPasteClick();
    EXPECT_EQ(Pictures(), 2);
    // "notes.txt" was attached in the step before, so of the two files just "other.txt" is new.
    EXPECT_EQ(List->Count(), Attached + 2);

    // A screenshot (a bitmap without text): a ".jpg" attachment shown
    // through its new content id.
    {
        auto* D = new QMimeData;
        // Twice the page's width, so the bitmap has to be limited like a wide file.
        QImage Shot(Page * 2, 10, QImage::Format_ARGB32);
        Shot.fill(Qt::blue);
        D->setImageData(Shot);
        QGuiApplication::clipboard()->setMimeData(D);
    }
    F->EditPasteClick();
    ASSERT_EQ(List->Count(), Attached + 3);
    TAttachment* Shot = nullptr;
    // The screenshot is the one attachment with a content id at this point: the pasted picture
    // files are still named by path and get theirs when the message is saved.
    for (qsizetype i = 0; i < List->Count(); ++i)
        if (!List->Get(i)->CID.isEmpty()) Shot = List->Get(i);
    ASSERT_TRUE(Shot);
    ASSERT_EQ(Shot->CID.size(), 4 + 16) << vexatest::S(Shot->CID);
    EXPECT_TRUE(Shot->CID.startsWith(QLatin1String("cid:")));
    // The id is "cid:" and 16 characters, and the file is named after those 16, so two screenshots
    // do not share a name.
    EXPECT_EQ(Shot->FileName(), Shot->CID.mid(4) + QStringLiteral(".jpg"));
    EXPECT_TRUE(Shot->GetDataStream().Data().startsWith("\xFF\xD8")) << "JPEG data";
    // The tag must name the new id. Its width of 96 % comes from the same rule as for files.
    EXPECT_TRUE(ImgTag(Shot->CID).contains(QLatin1String("width=\"96%\""))) << vexatest::S(ImgTag(Shot->CID));
    EXPECT_EQ(Pictures(), 3);

    // HTML: inserted as far as it parses, with nothing that could run.
    {
        auto* D = new QMimeData;
        // As a browser puts it on the clipboard, with the fragment marks around the part that was
        // copied. The handler on the paragraph and the script element must both go while the words
        // and the bold print stay.
        D->setHtml(QStringLiteral("<html><body><!--StartFragment--><p onclick=\"alert(1)\">Pasted <b>bold</b></p>"
                                  "<script>alert(2)</script><!--EndFragment--></body></html>"));
        D->setText(QStringLiteral("Pasted bold"));
        QGuiApplication::clipboard()->setMimeData(D);
    }
    F->EditPasteClick();
    EXPECT_TRUE(Ed->document()->toPlainText().contains(QLatin1String("Pasted bold")));
    EXPECT_FALSE(Ed->Source().contains(QLatin1String("alert"))) << vexatest::S(Ed->Source());
    EXPECT_EQ(List->Count(), Attached + 3);

    // Ctrl+V and Shift+Ins in the editor are the same paste.
    F->activateWindow();
    Ed->setFocus();
    // Both key combinations must lead to the same handling and not to the editor's built-in paste,
    // which would leave the other file out. Each round uses a new file name, because a file that
    // is already attached would not be added again.
    for (const auto& [Key, Mods] : {std::pair{Qt::Key_V, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                    std::pair{Qt::Key_Insert, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        const qsizetype Before = Pictures(), BeforeFiles = List->Count();
        const QString Note = Dir.filePath(QStringLiteral("key%1.txt").arg(int(Key)));
        QFile T(Note);
        ASSERT_TRUE(T.open(QIODevice::WriteOnly));
        T.write("key");
        T.close();
        QGuiApplication::clipboard()->setMimeData(Files({Narrow, Note}));
        QTest::keyClick(Ed, Key, Mods);
        EXPECT_EQ(Pictures(), Before + 1);
        EXPECT_EQ(List->Count(), BeforeFiles + 1) << "the other file attached";
    }
}

// The editor's document knows widths in pixels, while "96%" should follow the reader's window. The
// relative width has to be carried along separately and written back, whichever way the picture
// came in.
TEST(WebBrowserPictures, relativeWidthsAreKeptThroughWritesAndInsertions) {
    TWebBrowser Ed;
    Ed.resize(500, 300);
    Ed.SetBrowseMode(false);
    QTextDocument* D = nullptr;
    ASSERT_TRUE(Ed.GetDOM(D));
    // Spellings are brought into one form: with blanks, without quotes, and rounded, so 12.6%
    // becomes 13%. A pixel width stays as it is, and a width that cannot be read is dropped.
    const struct {
        const char* HTML;
        const char* Width; // the tag's width after a read back; nullptr: none
    } Cases[] = {
        {"<img src=\"a.png\" width=\"50%\">", "width=\"50%\""},
        {"<img src='a.png' width='96 %' border=0>", "width=\"96%\""},
        {"<img width=12.6% src=\"a.png\">", "width=\"13%\""},
        {"<img src=\"a.png\" width=\"120\">", "width=\"120\""},
        {"<img src=\"a.png\" width=\"x%\">", nullptr},
        {"<img src=\"a.png\">", nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.HTML);
        // Each tag is tried as part of a whole document and as an insertion into an existing one,
        // since these are separate paths that must agree.
        for (const bool Insert : {false, true}) {
            SCOPED_TRACE(Insert ? "inserted" : "written");
            const QString Tag = QString::fromLatin1(C.HTML);
            if (Insert) {
                // The other picture stands before the place of insertion, so a width given to the
                // wrong picture would show on it.
                Ed.SetSource(QStringLiteral("<html><body><p>one <img src=\"b.png\"> two</p></body></html>"));
                Ed.moveCursor(QTextCursor::End);
                ASSERT_TRUE(Ed.InsertHTML(Tag));
            } else {
                Ed.SetSource(QStringLiteral("<html><body><p>one <img src=\"b.png\"> ") + Tag +
                             QStringLiteral(" two</p></body></html>"));
            }
            const QString HTML = Ed.Source();
            const qsizetype At = HTML.indexOf(QLatin1String("a.png"));
            ASSERT_GE(At, 0) << vexatest::S(HTML);
            const qsizetype Start = HTML.lastIndexOf(QLatin1String("<img"), At);
            const QString Out = HTML.mid(Start, HTML.indexOf(u'>', At) - Start + 1);
            if (C.Width) EXPECT_TRUE(Out.contains(QLatin1String(C.Width))) << vexatest::S(Out);
            else EXPECT_FALSE(Out.contains(QLatin1String("width"))) << vexatest::S(Out);
            // A negative number must not come out as a width, for any picture in the document.
            EXPECT_FALSE(HTML.contains(QLatin1String("width=\"-"))) << vexatest::S(HTML);
            // The other picture keeps its own size.
            const qsizetype B = HTML.indexOf(QLatin1String("b.png"));
            const qsizetype BStart = HTML.lastIndexOf(QLatin1String("<img"), B);
            // The picture without a width must not take over the one of its neighbour.
            EXPECT_FALSE(HTML.mid(BStart, HTML.indexOf(u'>', B) - BStart).contains(QLatin1String("width")));
        }
    }
    // An insertion is one undo step, widths and all.
    Ed.SetSource(QStringLiteral("<html><body><p>one</p></body></html>"));
    Ed.moveCursor(QTextCursor::End);
    ASSERT_TRUE(Ed.InsertHTML(QStringLiteral("<img src=\"a.png\" width=\"40%\">")));
    // The width is set in addition to the insertion itself. If that were a step of its own, one
    // undo would leave the picture standing.
    ASSERT_TRUE(Ed.Undo());
    EXPECT_FALSE(Ed.Source().contains(QLatin1String("a.png")));
}

// The bar below the letter shows the colour a click would apply. Three states look different: a
// filled bar when a colour is chosen, a grey outline when none is or the button is off, and
// everything moved by one pixel while it is pressed.
TEST_F(ComposerWindow, theColourButtonsShowTheLastColourAsABarOrAGreyOutline) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    // Blue is in the top byte, so 0x563412 has red 0x12, green 0x34 and blue 0x56. The QColor
    // values below are the same colours written in the usual order.
    const TColor Text = 0x563412, Mark = 0x10C0E0; // in the program's order: blue, green, red from the top
    const QColor TextRGB(0x12, 0x34, 0x56), MarkRGB(0xE0, 0xC0, 0x10), Grey(0xA0, 0xA0, 0xA0);
    // The picture is drawn for 16 units and scaled to the screen, so the points that are looked at
    // are scaled in the same way.
    const int S16 = ScaleByDPI(16), S2 = ScaleByDPI(2), S14 = ScaleByDPI(14);
    const QRect Image(10, 10, 4 * S16, S16);
    // The bar's outline corner and a point inside it, before any shift.
    const QPoint Corner(Image.left() + S2, Image.top() + S14), Inside(Image.center().x(), Image.top() + S14 + 1);
    const struct {
        bool Highlight, Enabled, Pressed, Chosen;
        // The fill is compared at a point inside the bar. For a bar without a fill the canvas must
        // still be white there, and not grey.
        QColor Fill; // inside the bar; invalid: left as it was
        QColor Outline;
    } Cases[] = {
        {false, true, false, true, TextRGB, TextRGB},
        {true, true, false, true, MarkRGB, MarkRGB},
        {false, false, false, true, QColor(), Grey},
        {true, true, false, false, QColor(), Grey},
        {false, true, true, true, TextRGB, TextRGB},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Highlight << C.Enabled << C.Pressed << C.Chosen);
        // clDefault stands for "no colour chosen". Both colours are set in each row, so drawing
        // the wrong one of the two would be noticed.
        F->FLastFontColor = C.Chosen ? Text : clDefault;
        F->FLastBackColor = C.Chosen ? Mark : clDefault;
        // Larger than the image by a margin on each side, so that a bar shifted by the press still
        // falls on it.
        QImage Canvas(Image.right() + 20, Image.bottom() + 20, QImage::Format_RGB32);
        Canvas.fill(Qt::white);
        {
            QPainter P(&Canvas);
            F->ColorMIDrawImage(P, Image, C.Highlight, C.Enabled, C.Pressed);
        }
        const QPoint Shift = C.Pressed ? QPoint(1, 1) : QPoint(0, 0);
        EXPECT_EQ(Canvas.pixelColor(Corner + Shift), C.Outline);
        EXPECT_EQ(Canvas.pixelColor(Inside + Shift), C.Fill.isValid() ? C.Fill : QColor(Qt::white));
        // The old corner must be white again; otherwise the bar would have been drawn twice or
        // grown instead of moved.
        if (C.Pressed) EXPECT_EQ(Canvas.pixelColor(Corner), QColor(Qt::white)) << "moved one pixel on";
    }
    // The buttons paint their bar and follow a colour chosen in the menu.
    F->FLastFontColor = clDefault;
    F->FormatTB->setEnabled(true);
    // Takes a picture of the button and looks for one pixel of exactly this colour. That is
    // enough, as the colour occurs in no other part of the button, which the check before the
    // choice confirms.
    const auto Shows = [](QWidget* W, const QColor& Colour) {
        const QImage Shot = W->grab().toImage();
        for (int Y = 0; Y < Shot.height(); ++Y)
            for (int X = 0; X < Shot.width(); ++X)
                if (Shot.pixelColor(X, Y) == Colour) return true;
        return false;
    };
    EXPECT_FALSE(Shows(F->FontColorBtn, TextRGB));
    emit F->FontColorMI->aboutToShow();
    QAction* More = nullptr;
    for (QAction* A : F->FontColorMI->actions())
        if (MenuItemData(A).Tag == -1) More = A;
    ASSERT_TRUE(More);
    {
        TDialogAnswerer Colours;
        Colours.AnswerColor(Text);
        F->ColorMIClick(false, More);
        EXPECT_EQ(Colours.Calls.size(), 1);
    }
    EXPECT_TRUE(Shows(F->FontColorBtn, TextRGB));
    // The highlight button has a colour of its own and must not follow the font's.
    EXPECT_FALSE(Shows(F->BackColorBtn, TextRGB));
    F->FormatTB->setEnabled(false);
    EXPECT_FALSE(Shows(F->FontColorBtn, TextRGB)) << "disabled: the grey outline only";
    // The font box is narrow, its list of 20 rows wide.
    EXPECT_EQ(F->FontsCB->width(), ScaleByDPI(110));
    EXPECT_GE(F->FontsCB->view()->minimumWidth(), ScaleByDPI(300));
    EXPECT_EQ(F->FontsCB->maxVisibleItems(), 20);
    // Every row is 22 pixels high at 96 dots per inch, whatever its font.
    ASSERT_GT(F->FontsCB->count(), 1);
    // The row's height is asked from the delegate as the list would do it, for the first and the
    // last font, because fonts differ in height and rows of different heights would make the list
    // uneven.
    QStyleOptionViewItem Row;
    Row.initFrom(F->FontsCB->view());
    for (int i : {0, F->FontsCB->count() - 1})
        EXPECT_EQ(F->FontsCB->itemDelegate()->sizeHint(Row, F->FontsCB->model()->index(i, 0)).height(), ScaleByDPI(22)) << i;
}

// The picture on the command must be the one from the program's image list and the caption must
// stand beside it; both could be lost when the toolbar saves space.
TEST_F(ComposerWindow, theTagPickerButtonShowsItsPictureBesideItsCaption) {
    // The lists have to exist before the window, which takes its pictures from them while it is
    // built.
    vexatest::TTestImageLists Lists;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    TImageList* Buttons = MainImageList(TMainImageList::ButtonsIL);
    ASSERT_TRUE(Buttons);
    // Both images are brought to the same pixel format, since images are equal only if their
    // formats are too.
    const QImage Want = Buttons->Pixmap(83).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(F->SelectTagsAC->icon().isNull());
    EXPECT_EQ(F->SelectTagsAC->icon().pixmap(Want.size()).toImage().convertToFormat(QImage::Format_ARGB32), Want);
    // The main toolbar drops captions only while its buttons do not fit.
    F->resize(2000, F->height());
    // The toolbar decides about captions when it is laid out, so the resize has to be processed
    // first.
    QCoreApplication::processEvents();
    EXPECT_EQ(F->SelectTagsBtn->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(F->SelectTagsBtn->text(), GetLangStr(3229));
}

// Resizing a picture is a small sequence: a press on the picture notes its place, a start and
// further steps are passed to handlers, and the end lets it go. Between the events FResizingImg
// says which picture is meant, and -1 means none.
TEST_F(ComposerWindow, pressingAPictureGrabsItAndItsResizeEventsReachTheirHandlersUntilTheEnd) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    TWebBrowser* Ed = F->GetHTMLEd();
    ASSERT_TRUE(Ed);
    // The file does not exist, but the tag gives a size, so the picture takes up room and can be
    // hit. The letters on both sides give places to compare with.
    Ed->SetSource(QStringLiteral("<html><body><p>abcdef<img src=\"missing.png\" width=\"40\" height=\"30\">ghijkl</p></body></html>"));
    const int P = int(Ed->document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(P, 0);
    const auto Rect = [&](int At) {
        QTextCursor C(Ed->document());
        C.setPosition(At);
        return Ed->cursorRect(C);
    };
    // Half-way between the caret places before and after the picture. The height is taken behind
    // it, where the line already has the picture's height.
    const QPoint OnPicture((Rect(P).left() + Rect(P + 1).left()) / 2, Rect(P + 1).center().y());
    const QPoint OnText((Rect(1).left() + Rect(2).left()) / 2, Rect(2).center().y());
    int Starts = 0, Steps = 0;
    F->FOnPictureResizeStart = [&] { ++Starts; };
    F->FOnPictureResize = [&] { ++Steps; };
    // Text is not grabbed; a press on the picture (through the editor) is.
    F->HTMLEdMouseDown(Qt::LeftButton, Qt::NoModifier, OnText);
    EXPECT_EQ(F->FResizingImg, -1);
    QTest::mousePress(Ed->viewport(), Qt::LeftButton, Qt::NoModifier, OnPicture);
    // Press and release go through the editor itself, so this also shows that the window's handler
    // is connected. The release does not end the grab; that is left to the resize events.
    QTest::mouseRelease(Ed->viewport(), Qt::LeftButton, Qt::NoModifier, OnPicture);
    EXPECT_EQ(F->FResizingImg, P);
    // Each handler answers its own event only.
    const struct {
        // The numbers after the event are running totals: 1040 calls the start handler, each 1016
        // the step handler, and 999 neither. 1041 lets the picture go, and a 1016 after it no
        // longer counts.
        int DispID, Starts, Steps, Grabbed;
    } Events[] = {{1040, 1, 0, P}, {1016, 1, 1, P}, {1016, 1, 2, P}, {999, 1, 2, P}, {1041, 1, 2, -1}, {1016, 1, 2, -1}};
    for (const auto& E : Events) {
        SCOPED_TRACE(E.DispID);
        F->PictureEvent(E.DispID);
        EXPECT_EQ(Starts, E.Starts);
        EXPECT_EQ(Steps, E.Steps);
        EXPECT_EQ(F->FResizingImg, E.Grabbed);
    }
    // A right press grabs nothing; a left one the picture again.
    F->HTMLEdMouseDown(Qt::RightButton, Qt::NoModifier, OnPicture);
    // The right button opens the menu, so it must not prepare a resize.
    EXPECT_EQ(F->FResizingImg, -1);
    F->HTMLEdMouseDown(Qt::LeftButton, Qt::NoModifier, OnPicture);
    EXPECT_EQ(F->FResizingImg, P);
    // The handlers refer to counters of this test and are taken off while those still exist.
    F->FOnPictureResizeStart = nullptr;
    F->FOnPictureResize = nullptr;
}

// The same three commands serve two editors, and which one acts depends on the mode and the focus.
// The test runs them first in HTML and then in plain text within one window.
TEST_F(ComposerWindow, pasteAsPlainTextPasteAsQuotationAndFindFollowTheFocusedEditor) {
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FHTMLEd);
    TWebBrowser* Ed = F->FHTMLEd;
    Ed->SetSource(QStringLiteral("<html><body><p>start</p></body></html>"));
    F->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    Ed->setFocus();
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Ed->hasFocus(); }, 5000));
    EXPECT_EQ(F->PasteAsQuoteAC->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V));
    EXPECT_EQ(F->FindAC->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_FALSE(F->FormatTB->actions().contains(F->PasteAsQuoteAC));
    {
        auto* D = new QMimeData;
        D->setHtml(QStringLiteral("<b>strong</b>"));
        D->setText(QStringLiteral("strong"));
        QGuiApplication::clipboard()->setMimeData(D);
    }
    // The commands are enabled by what is on the clipboard as well as by the focus, so they are
    // updated after the clipboard has been filled.
    F->UpdateEditCommands();
    EXPECT_TRUE(F->PastePlainAC->isEnabled());
    EXPECT_TRUE(F->PasteAsQuoteAC->isEnabled());
    EXPECT_TRUE(F->FindAC->isEnabled());
    // As plain text: the words without their bold.
    Ed->moveCursor(QTextCursor::End);
    F->PastePlainAC->trigger();
    const int At = int(Ed->document()->toPlainText().indexOf(QStringLiteral("strong")));
    ASSERT_GE(At, 0) << vexatest::S(Ed->document()->toPlainText());
    QTextCursor C(Ed->document());
    C.setPosition(At + 1);
    // The position is one behind the word's start, so the format is that of its first letter.
    EXPECT_LT(C.charFormat().fontWeight(), int(QFont::Bold));
    // As a quotation, at the end of a line: the HTML in a quotation block
    // of its own, the line left as it was; one undo takes it back.
    const QString BeforeQuote = Ed->document()->toPlainText();
    F->PasteAsQuoteAC->trigger();
    QStringList Lines;
    QList<int> Levels;
    for (QTextBlock B = Ed->document()->begin(); B.isValid(); B = B.next()) {
        Lines << B.text();
        Levels << B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
    }
    // The first paste joined "start" to "startstrong". This line must stay a paragraph of its own
    // at depth 0; the quotation may not pull it in.
    const qsizetype Own = Lines.indexOf(QStringLiteral("startstrong"));
    ASSERT_GE(Own, 0) << vexatest::S(Lines.join(u'|'));
    EXPECT_EQ(Levels[Own], 0);
    ASSERT_LT(Own + 1, Lines.size());
    EXPECT_EQ(Lines[Own + 1], QStringLiteral("strong"));
    // The pasted paragraph is a quotation directly below, so the command made a new block and did
    // not paste into the line.
    EXPECT_GT(Levels[Own + 1], 0);
    Ed->undo();
    EXPECT_EQ(Ed->document()->toPlainText(), BeforeQuote);
    // Find: the editor's find dialog.
    F->FindAC->trigger();
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return vexauitest::VisibleTopLevel<TFindDialog>() != nullptr; }, 5000));
    if (TFindDialog* Find = vexauitest::VisibleTopLevel<TFindDialog>()) Find->close();

    // In plain text: the find question, then the next match is selected.
    F->TextModeClick(true);
    ASSERT_TRUE(F->FTextMode);
    F->SetPlainText(QStringLiteral("alpha beta gamma beta"));
    F->TextEd->moveCursor(QTextCursor::Start);
    F->TextEd->setFocus();
    F->UpdateEditCommands();
    EXPECT_TRUE(F->FindAC->isEnabled());
    EXPECT_TRUE(F->PastePlainAC->isEnabled());
    // Plain text has a simple question in place of the find dialog. It is answered by setting the
    // text and pressing OK, and has to be armed before the command.
    const auto Asked = vexauitest::Once<TInputTextDialog>([](TInputTextDialog* D) {
        D->TextEd->setText(QStringLiteral("beta"));
        D->OKBtn->click();
    });
    F->FindAC->trigger();
    EXPECT_TRUE(*Asked);
    EXPECT_EQ(F->TextEd->textCursor().selectedText(), QStringLiteral("beta"));
    // "alpha" and the blank are six characters, so the first "beta" begins at 6; the second one
    // further on must not be chosen.
    EXPECT_EQ(F->TextEd->textCursor().selectionStart(), 6);
    F->PastePlainAC->trigger();
    // Pasting replaces the match that find selected, which also shows that the selection is the
    // editor's real one.
    EXPECT_EQ(F->GetPlainText(), QStringLiteral("alpha strong gamma beta"));
}

// The document knows a quotation as a depth on each paragraph, HTML as nested elements. Writing
// has to open and close the elements where the depth changes, and reading has to give the same
// depths again, or quotations would be lost or grow with each save.
TEST(WebBrowserQuotations, quotedParagraphsAreWrittenBackAsQuotationsAndReadAgainAtTheirDepth) {
    TWebBrowser Ed;
    Ed.SetBrowseMode(false);
    QTextDocument* D = nullptr;
    ASSERT_TRUE(Ed.GetDOM(D));
    // Puts each paragraph and its depth into one line such as "a=0 q1=1". Empty paragraphs are
    // left out, as they carry no text to place.
    const auto Levels = [&] {
        QStringList Out;
        for (QTextBlock B = Ed.document()->begin(); B.isValid(); B = B.next())
            if (!B.text().isEmpty())
                Out << B.text() + u'=' + QString::number(B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel));
        return Out.join(u' ');
    };
    // Paragraphs of the same depth that follow each other share one element, so q1 and q2 give
    // one. In the nested row the outer element stays open around the inner, which makes two and
    // not three, while two quotations with a line between them are two separate ones.
    const struct {
        const char* Body;
        const char* Levels;
        int Quotations; // blockquote elements written
    } Cases[] = {
        {"<p>a</p><p>b</p>", "a=0 b=0", 0},
        {"<p>a</p><blockquote><p>q1</p><p>q2</p></blockquote><p>b</p>", "a=0 q1=1 q2=1 b=0", 1},
        {"<blockquote><p>x</p><blockquote><p>y</p></blockquote><p>z</p></blockquote>", "x=1 y=2 z=1", 2},
        {"<blockquote><p>one</p></blockquote><p>mid</p><blockquote><p>two</p></blockquote>", "one=1 mid=0 two=1", 2},
        {"<p>a</p><blockquote><p>last</p></blockquote>", "a=0 last=1", 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Body);
        Ed.SetSource(QStringLiteral("<html><body>") + QLatin1String(C.Body) + QStringLiteral("</body></html>"));
        ASSERT_EQ(Levels(), QLatin1String(C.Levels));
        const QString Saved = Ed.Source();
        EXPECT_EQ(Saved.count(QLatin1String("<blockquote")), C.Quotations) << vexatest::S(Saved);
        EXPECT_EQ(Saved.count(QLatin1String("</blockquote>")), C.Quotations);
        if (C.Quotations) EXPECT_TRUE(Saved.contains(QLatin1String("BORDER-LEFT:#0000ff 2px solid")));
        // These private-use characters mark the borders of quotations while the body is read and
        // written, and none may reach the saved text.
        EXPECT_FALSE(Saved.contains(QChar(0xE010)) || Saved.contains(QChar(0xE011)));
        // Read again, the depths are the same, and so is the next save.
        Ed.SetSource(Saved);
        EXPECT_EQ(Levels(), QLatin1String(C.Levels));
        const QString Again = Ed.Source();
        // The second save must equal the first to the letter. Any difference would be added again
        // with every further save of a draft.
        EXPECT_EQ(Again, Saved) << vexatest::S(Saved.mid(Saved.indexOf(QLatin1String("<body")))) << "\n----\n"
                                << vexatest::S(Again.mid(Again.indexOf(QLatin1String("<body"))));
    }
}

// ---- The mail list follows a saved draft ----

TEST_F(ComposerWindow, aDraftSavedInTheComposerRedrawsItsListRowAndPreviewWithoutAReset) {
    // The mail list and the composer are two windows on the same data. After a save the list must
    // change the one row and the preview without rebuilding, because a reset would lose the user's
    // selection and scroll position.
    Settings::Mail::ShowPreview = true;
    QList<qint64> drafts;
    for (int i = 0; i < 5; ++i)
        drafts << StoreOriginal(QStringLiteral("From: Me <me@example.org>\r\nTo: ann@example.org\r\nSubject: Draft %1").arg(i),
                                QStringLiteral("draft text %1").arg(i), Drafts);
    // The third of five drafts, so there are rows on both sides that could be hit by mistake or
    // could take over the selection.
    const qint64 draft = drafts[2];
    TMailForm& mail = OpenForm();
    mail.LoadFolderTree(true, Drafts);
    // The list loads with a delay and in the background; the timer and the loading flag together
    // tell when it has finished.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !mail.ShowMessagesTimer->isActive() && !mail.FLoading; }, 20000));
    mail.RebuildMessageList(true, QString(), true);
    const QModelIndex node = FindNodeByID(mail.MessagesVT, draft);
    ASSERT_TRUE(node.isValid());
    mail.MessagesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mail.ShowFocusedMessage(true);
    ASSERT_EQ(mail.SubjectEd->toPlainText(), QStringLiteral("Draft 2"));
    const int scroll = mail.MessagesVT->verticalScrollBar()->value();

    // The user edits the draft later on and saves it.
    ASSERT_TRUE(::OpenMessageEditor(Account->GetidAccount(), -1, draft, 0, rtNone, QString()));
    TMessageEditForm* F = Only();
    ASSERT_TRUE(F);
    // Five minutes later by the test clock (5 / 1440 of a day), so the draft gets a new time and
    // its row has a reason to change.
    TDateTime::SetClockForTesting(TDateTime(FixedNow().Value() + 5.0 / 1440));
    // Created after the list has been filled and before the save, so the two spies record what the
    // save causes and nothing of the first loading.
    QSignalSpy resets(mail.FListModel, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy changed(mail.FListModel, &QAbstractItemModel::dataChanged);
    F->SubjectCB->setEditText(QStringLiteral("Draft 2 revised"));
    F->SetPlainText(QStringLiteral("revised text\r\n"));
    ASSERT_TRUE(F->SaveMessage(false, false, false, false));

    // The list hears of it through its refresh.
    ASSERT_TRUE(vexauitest::SpinUntil(
        [&] {
            const QModelIndex row = FindNodeByID(mail.MessagesVT, draft);
            // Waiting for the new subject alone would not do: a refresh still pending could reset
            // the list after the checks. So the set of changed folders must be empty and the timer
            // at rest too.
            return row.isValid() && row.data().toString() == u"Draft 2 revised" && mail.FChangedFolders.isEmpty() &&
                   !mail.UpdateFolderTimer->isActive();
        },
        20000));
    EXPECT_EQ(resets.count(), 0);
    const QModelIndex row = FindNodeByID(mail.MessagesVT, draft);
    bool rowChanged = false;
    // A change is reported with the index it begins at. One of the reports must begin at the
    // draft's own row.
    for (const QList<QVariant>& s : changed)
        rowChanged |= s.at(0).value<QModelIndex>() == row;
    EXPECT_TRUE(rowChanged);
    // Focus, selection and scroll position are compared with what they were before the composer
    // was opened; together they show that the user's place in the list was kept.
    EXPECT_EQ(mail.GetFocusedMessageID(), draft);
    EXPECT_EQ(GetSelectedIDs(mail.MessagesVT, false, false), QString::number(draft));
    EXPECT_EQ(mail.MessagesVT->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(mail.SubjectEd->toPlainText(), QStringLiteral("Draft 2 revised"));
    EXPECT_TRUE(mail.TextMem->toPlainText().contains(QStringLiteral("revised text")))
        << mail.TextMem->toPlainText().toStdString();
    // The composer goes first and the mail window after it.
    CloseAllMessageEditors();
    CloseForm();
}
