// The composer: its parameter strings, address checks, reply recipients,
// attachment-word check, send-later proposal and HTML clean-up as tables;
// building and storing the outgoing message on the embedded database.
#include "mail/messages/MsgEditStore.h"
#include "mail/messages/MsgEditText.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/MailSeam.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/window/tests/MailWindowFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(ComposerText, percentDecodeTable) {
    const struct {
        const char* In;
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
    for (const auto& C : Cases) EXPECT_EQ(PercentDecode(QString::fromUtf8(C.In)), C.Out) << C.In;
}

TEST(ComposerText, mailtoParseTable) {
    struct TCase {
        QString In;
        QString To, Cc, Bcc, Subject, Body, Attach, Template;
    };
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
    const QString Huge = QStringLiteral("a@x.org?subject=") + QString(200000, u'%');
    EXPECT_EQ(ParseComposerParams(Huge).Subject.size(), 200000);
    EXPECT_FALSE(ParseComposerParams(QString()).Mailto);
    const TComposerParams Marker = ParseComposerParams(QStringLiteral("$$$template$$$"));
    EXPECT_TRUE(Marker.Marker);
    EXPECT_FALSE(Marker.Mailto);
}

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
    EXPECT_TRUE(P.Encrypt);
    EXPECT_FALSE(P.Sign);
    EXPECT_EQ(ParseComposerParams(QStringLiteral("$$$qr$$$=Ident=x")).QRIdentId, 0);
    EXPECT_EQ(ParseComposerParams(QStringLiteral("$$$qr$$$=\"Ident=7")).QRIdentId, 7); // unclosed quote
}

TEST(ComposerText, invalidAddressesNamesOnlyTheBadOnes) {
    EXPECT_EQ(InvalidAddresses(QStringLiteral("Ann <ann@example.org>, bob@example.org")), QString());
    EXPECT_EQ(InvalidAddresses(QStringLiteral("Ann <ann@example.org>, Just A Name, bad@, c@x.org")),
              QStringLiteral("Just A Name, bad@"));
    EXPECT_EQ(InvalidAddresses(QString()), QString());
}

TEST(ComposerText, replyRecipientsTable) {
    const auto List = [](const char* T) { return ParseEMailAddressList(QString::fromUtf8(T)); };
    struct TCase {
        const char* Name;
        TReplyRecipientsInput In;
        QString To, Cc, Bcc;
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
    void SetUp() override { vexatest::UseEnglishTexts(); }
};

TEST_F(ComposerTextWithTexts, attachmentWordTable) {
    const QString Fwd = QStringLiteral("----- ") + GetLangStr(6027) + QStringLiteral(" -----");
    const QStringList Words = AttachmentKeywords();
    struct TCase {
        const char* Name;
        QString Body;
        bool HTML;
        TReplyType Type;
        QString Subject;
        QString Found;
    };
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

TEST(ComposerText, sendLaterProposal) {
    const TDateTime Day = TDateTime::EncodeDate(2026, 12, 16);
    const struct {
        int H, M;
        int EH, EM;
    } Cases[] = {{10, 10, 10, 30}, {10, 40, 11, 0}, {23, 50, 24, 0}};
    for (const auto& C : Cases) {
        const TDateTime Now = TDateTime(Day.Value() + TDateTime::EncodeTime(C.H, C.M, 0, 0).Value());
        const double Want = Day.Value() + (C.EH * 60 + C.EM) / 1440.0;
        EXPECT_NEAR(ProposeSendLaterTime(Now, TDateTime()).Value(), Want, 1e-9) << C.H << ":" << C.M;
    }
    const TDateTime Now = TDateTime(Day.Value() + 10.0 / 24);
    const TDateTime Tomorrow = TDateTime(Day.Value() + 1 + 9.0 / 24);
    EXPECT_EQ(ProposeSendLaterTime(Now, Tomorrow).Value(), Tomorrow.Value());
}

TEST(ComposerText, outgoingHTMLBreaksAndZeroWidthSpaces) {
    const QString Z(QChar(0x200B));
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

TEST(ComposerText, signatureOffsetsCountLineBreaksAsTwo) {
    EXPECT_EQ(OffsetWithCRLF(QStringLiteral("ab\ncd"), 4), 5);
    EXPECT_EQ(OffsetWithCRLF(QStringLiteral("ab\ncd"), 2), 2);
    EXPECT_EQ(OffsetWithCRLF(QStringLiteral("ab"), 3), -1);
}

// --- storing ---------------------------------------------------------------

class ComposerStore : public vexatest::MailWindowBaseTest {
protected:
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
        auto S = std::make_unique<TComposerState>(*Program);
        S->FAccounts->LoadAll();
        S->FAccounts->LoadFolders();
        S->FidAccount = Account->GetidAccount();
        S->FAccount = S->FAccounts->FindAccount(S->FidAccount);
        TMessage* M = S->FMessages->AddNew();
        M->SetidAccount(S->FidAccount);
        M->SetidFolder(S->FAccount->GetSpecialFolders(mftDrafts));
        M->SetCharSet(QStringLiteral("UTF-8"));
        S->FMessage = M;
        return S;
    }

    static TComposedContent Content() {
        TComposedContent C;
        C.From = QStringLiteral("Me <me@example.org>");
        C.To = QStringLiteral("Ann <ann@example.org>");
        C.Subject = QStringLiteral("Plan \u00fcber");
        C.HTML = QStringLiteral("<html><body><div>Hello</div><p>x</p></body></html>");
        return C;
    }

    qint64 CountIn(qint64 Folder) {
        return Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Folder);
    }

    TMailAccount* Account = nullptr;
};

TEST_F(ComposerStore, savingTwiceKeepsOneMessageIDAndTemplateGetsAFreshOne) {
    auto S = NewState();
    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, false, false));
    const QString First = S->FMessage->GetMessageID();
    EXPECT_EQ(First, QStringLiteral("%1@example.org").arg(S->FMessage->idItem()));
    EXPECT_TRUE(S->FMsgSaved);
    EXPECT_FALSE(S->FModified);
    EXPECT_EQ(S->FAutoSavedNewMessageID, -1);
    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, false, false));
    EXPECT_EQ(S->FMessage->GetMessageID(), First);
    EXPECT_EQ(CountIn(Account->GetSpecialFolders(mftDrafts)), 1);

    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, true, false));
    EXPECT_TRUE(Account->GetSpecialFolders(mftTemplates) > 0 || S->FAccount->GetSpecialFolders(mftTemplates) > 0);
    EXPECT_EQ(S->FMessage->idFolder(), S->FAccount->GetSpecialFolders(mftTemplates));
    const QString AsTemplate = S->FMessage->GetMessageID();
    EXPECT_FALSE(AsTemplate.isEmpty());
    EXPECT_EQ(S->FMessage->GetSubject(), QStringLiteral("Plan \u00fcber"));
    TMessageList Stored(*Program);
    Stored.Load(QString::number(S->FMessage->idItem()));
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->GetRecipientAddresses(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(Stored.Get(0)->Unread());
}

TEST_F(ComposerStore, aTemplateSavedNormallyMakesANewDraftAndStaysUnchanged) {
    auto S = NewState();
    TAttachment* A = S->FMessage->GetAttachments().AddNew();
    A->SetFileName(QStringLiteral("plan.txt"));
    A->LoadDataFromStream(TMemoryStream(QByteArray("plan")));
    ASSERT_TRUE(S->StoreComposedMessage(Content(), false, true, true, false));
    const qint64 TemplateID = S->FMessage->idItem();
    const QString TemplateMID = S->FMessage->GetMessageID();
    S->FTemplate = true;
    TComposedContent C = Content();
    C.Subject = QStringLiteral("From the template");
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    EXPECT_NE(S->FMessage->idItem(), TemplateID);
    EXPECT_FALSE(S->FTemplate);
    EXPECT_EQ(S->FMessages->Get(1)->idItem(), TemplateID);
    EXPECT_EQ(S->FMessage->idFolder(), S->FAccount->GetSpecialFolders(mftDrafts));
    EXPECT_NE(S->FMessage->GetMessageID(), TemplateMID);
    TMessageList Stored(*Program);
    Stored.Load(QString::number(TemplateID));
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->GetSubject(), QStringLiteral("Plan \u00fcber"));
    TAttachmentList Copies(*Program, S->FMessage->idItem());
    Copies.Load(true);
    ASSERT_EQ(Copies.Count(), 1);
    EXPECT_EQ(Copies.Get(0)->FileName(), QStringLiteral("plan.txt"));
    TAttachmentList Originals(*Program, TemplateID);
    Originals.Load(false);
    EXPECT_EQ(Originals.Count(), 1);
}

TEST_F(ComposerStore, mimeTreeWithAndWithoutInlinePictures) {
    auto S = NewState();
    TComposedContent C = Content();
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    {
        const auto& P = S->FMessage->Msg().Parts();
        ASSERT_EQ(P.size(), 3u);
        EXPECT_EQ(P[0].MediaType, QStringLiteral("multipart/alternative"));
        EXPECT_EQ(P[1].MediaType, QStringLiteral("text/plain"));
        EXPECT_EQ(P[2].MediaType, QStringLiteral("text/html"));
    }
    TAttachment* A = S->FMessage->GetAttachments().AddNew();
    A->SetFileName(QStringLiteral("p.png"));
    A->CID = QStringLiteral("cid:0123456789ABCDEF");
    A->LoadDataFromStream(TMemoryStream(QByteArray("\x89PNG....")));
    C.HTML = QStringLiteral("<html><body><img src=\"cid:0123456789ABCDEF\"></body></html>");
    C.InlinePictures = 1;
    ASSERT_TRUE(S->StoreComposedMessage(C, false, true, false, false));
    const auto& P = S->FMessage->Msg().Parts();
    ASSERT_EQ(P.size(), 4u);
    EXPECT_EQ(P[1].MediaType, QStringLiteral("text/plain"));
    EXPECT_EQ(P[2].MediaType, QStringLiteral("multipart/related"));
    EXPECT_EQ(P[3].MediaType, QStringLiteral("text/html"));
    EXPECT_EQ(P[3].ParentIndex, 2);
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
    EXPECT_EQ(S->FMessage->Msg().Parts().size(), 1u);
    EXPECT_EQ(S->FMessage->GetAttachments().Count(), 0);
}

TEST_F(ComposerStore, sendingGoesToTheOutboxWithHeadersOfTheWindow) {
    auto S = NewState();
    S->FInReplyTo = QStringLiteral("<orig@x.org>");
    S->FReferences = QStringLiteral("<a@x.org> <orig@x.org>");
    S->FReplyType = rtForwardSilent;
    TComposedContent C = Content();
    C.TextMode = true;
    C.PlainText = QStringLiteral("Body\r\n-- \r\nsig");
    C.SignStart = 6;
    C.SignEnd = 17;
    ASSERT_TRUE(S->StoreComposedMessage(C, true, true, false, false));
    TMessage& M = *S->FMessage;
    EXPECT_EQ(M.idFolder(), S->FAccount->GetSpecialFolders(mftOutbox));
    EXPECT_EQ(M.GetInReplyTo(), QStringLiteral("orig@x.org"));
    EXPECT_EQ(M.HeaderValue(QStringLiteral("X-VEXA-SILENT-FORWARD")), QStringLiteral("1"));
    EXPECT_EQ(M.HeaderValue(QStringLiteral("Reply-To")), QStringLiteral("replies@example.org"));
    EXPECT_EQ(M.GetSignStart(), 6);
    EXPECT_EQ(M.GetSignEnd(), 17);
    EXPECT_EQ(CountIn(S->FAccount->GetSpecialFolders(mftOutbox)), 1);
}

TEST_F(ComposerStore, aMissingTargetFolderRollsBackAndLeavesTheWindowUnsaved) {
    auto S = NewState();
    S->FMessage->SetidFolder(987654321);
    S->FModified = true;
    const qint64 Before = Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView"));
    EXPECT_ANY_THROW(S->StoreComposedMessage(Content(), false, true, false, false));
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(Program->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView")), Before);
    EXPECT_TRUE(S->FModified);
    EXPECT_FALSE(S->FMsgSaved);
    // The window can save again once the folder is right.
    S->FMessage->SetidFolder(S->FAccount->GetSpecialFolders(mftDrafts));
    EXPECT_TRUE(S->StoreComposedMessage(Content(), false, true, false, false));
}

TEST_F(ComposerStore, encryptWithoutKeysStoresNothing) {
    auto S = NewState();
    TComposedContent C = Content();
    C.Encrypt = true;
    EXPECT_FALSE(S->StoreComposedMessage(C, false, true, false, false));
    EXPECT_EQ(CountIn(S->FAccount->GetSpecialFolders(mftDrafts)), 0);
}

} // namespace
