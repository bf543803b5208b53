// The quick-reply pane's send: the button's state, what reaches the
// composer for each kind of answer, the OpenPGP key checks, the
// missing-attachment question and the drafts after a send that worked or
// failed.
#include "mail/window/tests/MailWindowFixture.h"

#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/Message.h"
#include "mail/window/MessageWindowHooks.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowTest;

struct TOpened {
    qint64 Message = 0;
    TReplyType Type = rtNone;
    QString Params;
};

class MailQuickReplyTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        SetOpenMessageEditorHook([this](qint64, qint64, qint64 idMessage, qint64, TReplyType Type,
                                        const QString& Params) {
            Opened.push_back({idMessage, Type, Params});
            MessageWindows::QuickSendFailed = FailSend;
            return true;
        });
        MessageWindowHooks().FindPGPPublicKey = [this](TDB&, const QString& Address) {
            Asked << Address.toLower();
            return Keys.contains(Address.toLower()) ? QStringLiteral("KEY") : QString();
        };
        Settings::Mail::CheckForMissingAttachments.Set(false);
    }
    void TearDown() override {
        SetOpenMessageEditorHook({});
        MessageWindowHooks().FindPGPPublicKey = {};
        Settings::Mail::CheckForMissingAttachments.Reset();
        MailWindowTest::TearDown();
    }
    TMailForm& Show(const QByteArray& Raw) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = HomeFamily;
        shape.Date = DaysAgo(0, 8);
        shape.Raw = Raw;
        ID = AddMessage(shape).ID;
        TMailForm& f = OpenForm();
        f.UpdateData();
        f.LoadFolderTree(false, HomeFamily);
        QElapsedTimer clock;
        clock.start();
        while ((f.ShowMessagesTimer->isActive() || f.FLoading) && clock.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        f.RebuildMessageList(true, QString(), true);
        f.MessagesVT->selectionModel()->clearSelection();
        f.MessagesVT->selectionModel()->clearCurrentIndex();
        SelectNodesByIDs(f.MessagesVT, QString::number(ID));
        EXPECT_EQ(f.GetFocusedMessageID(), ID);
        return f;
    }
    static QByteArray Mail(const QByteArray& Extra = {}) {
        return "From: Ann <ann@example.org>\r\nTo: Me <me@example.org>\r\n" + Extra +
               "Subject: Question\r\nMessage-ID: <qr.fixture@example.org>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\nA question.\r\n";
    }
    static void Type(TMailForm& F, const QString& Text) { static_cast<QTextBrowser*>(F.QREditEd)->setPlainText(Text); }
    static QString Draft(const QStringList& List, qint64 ID) {
        const QString key = QString::number(ID) + u'=';
        for (const QString& line : List)
            if (line.startsWith(key)) return line.mid(key.size());
        return {};
    }

    std::vector<TOpened> Opened;
    QStringList Asked;
    QStringList Keys;
    bool FailSend = false;
    qint64 ID = 0;
};

TEST_F(MailQuickReplyTest, theSendButtonWantsTextOrAFile) {
    TMailForm& f = Show(Mail());
    ASSERT_NE(f.QRReplyCB, nullptr);
    EXPECT_EQ(f.QRReplyCB->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.QRReplyCB->itemText(i).isEmpty());
    EXPECT_FALSE(f.QRSendBtn->text().isEmpty());
    Type(f, QStringLiteral("   "));
    EXPECT_FALSE(f.QRSendBtn->isEnabled());
    f.FQRAttachments = QStringList{QStringLiteral("/tmp/plan.pdf")};
    Type(f, QString());
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    f.FQRAttachments.clear();
    Type(f, QStringLiteral("Yes."));
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
}

TEST_F(MailQuickReplyTest, aReplyGoesToTheComposerWithWhiteTextMadeBlackAndTheDraftGoes) {
    TMailForm& f = Show(Mail());
    QuickReplyDraftTexts() << QString::number(ID) + QStringLiteral("=old");
    Type(f, QStringLiteral("<FONT color=\"#FFFFFF\">Yes</FONT>"));
    f.QRReplyCB->setCurrentIndex(0);
    f.QRSendBtnClick(f.QRSendBtn);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Message, ID);
    EXPECT_EQ(Opened[0].Type, rtReply);
    EXPECT_TRUE(Opened[0].Params.startsWith(QStringLiteral("$$$qr$$$=")));
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("#000000"))) << Opened[0].Params.toStdString();
    EXPECT_FALSE(Opened[0].Params.contains(QStringLiteral("#FFFFFF")));
    EXPECT_TRUE(Draft(QuickReplyDraftTexts(), ID).isEmpty());
    EXPECT_TRUE(static_cast<QTextBrowser*>(f.QREditEd)->toPlainText().isEmpty());

    struct TCase {
        int Item;
        TReplyType Type;
    };
    for (const TCase& c : {TCase{1, rtReplyToAll}, TCase{2, rtForward}}) {
        Type(f, QStringLiteral("Again"));
        f.QRReplyCB->setCurrentIndex(c.Item);
        f.QRSendBtnClick(f.QRSendBtn);
        ASSERT_EQ(Opened.back().Type, c.Type) << c.Item;
    }
}

TEST_F(MailQuickReplyTest, aFailedSendKeepsTheDraftAndEnablesTheButtonAgain) {
    TMailForm& f = Show(Mail());
    QuickReplyDraftTexts() << QString::number(ID) + QStringLiteral("=kept");
    FailSend = true;
    Type(f, QStringLiteral("Yes."));
    f.QRSendBtnClick(f.QRSendBtn);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Draft(QuickReplyDraftTexts(), ID), QStringLiteral("kept"));
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    EXPECT_EQ(static_cast<QTextBrowser*>(f.QREditEd)->toPlainText(), QStringLiteral("Yes."));
    QuickReplyDraftTexts().clear();
}

TEST_F(MailQuickReplyTest, encryptionAsksForTheSenderWhenReplyToRepeatsItAndForEveryCopy) {
    TMailForm& f = Show(Mail("Reply-To: ann@example.org\r\nCc: Bob <bob@example.org>\r\n"));
    Keys = {QStringLiteral("ann@example.org")};
    f.QREncryptMI->setChecked(true);
    Type(f, QStringLiteral("Secret"));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDCANCEL);
        f.QRSendBtnClick(f.QRSendBtn);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("bob@example.org")));
        EXPECT_FALSE(answers.Calls()[0].Text.contains(QStringLiteral("ann@example.org")));
    }
    EXPECT_EQ(Asked, (QStringList{"ann@example.org", "bob@example.org"}));
    // Cancel goes on without encryption.
    EXPECT_FALSE(f.QREncryptMI->isChecked());
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_FALSE(Opened[0].Params.contains(QStringLiteral("Encrypt=1")));
}

TEST_F(MailQuickReplyTest, aMentionedAttachmentAsksOnceAndNoKeepsTheAnswer) {
    TMailForm& f = Show(Mail());
    Settings::Mail::CheckForMissingAttachments.Set(true);
    Type(f, QStringLiteral("See the attached file."));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        f.QRSendBtnClick(f.QRSendBtn);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        f.QRSendBtnClick(f.QRSendBtn);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Opened.size(), 1u);
}

} // namespace

namespace {

// The reply-template menus of the header's answer buttons.
class MailReplyTemplatesTest : public MailQuickReplyTest {};

TEST_F(MailReplyTemplatesTest, theTemplatesFolderFillsTheMenuAndATemplateAnswersTheSelection) {
    TMailAccount& work = *Work.Account;
    qint64 templates = work.GetSpecialFolders(mftTemplates);
    if (templates == 0) {
        work.CreateTemplatesFolder();
        work.StoreFolders(false);
        work.Store(false);
        templates = work.GetSpecialFolders(mftTemplates);
    }
    ASSERT_NE(templates, 0);
    const qint64 sub = AddFolder(work, QStringLiteral("Sales & more"), templates);
    auto add = [&](qint64 Folder, const QByteArray& Subject, const QByteArray& Body) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(3);
        shape.Raw = "From: Me <me@example.org>\r\n" + (Subject.isEmpty() ? QByteArray() : "Subject: " + Subject + "\r\n") +
                    "Message-ID: <" + Body.left(5) + ".tpl@example.org>\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: text/plain; charset=utf-8\r\n\r\n" + Body + "\r\n";
        return AddMessage(shape).ID;
    };
    const qint64 thanks = add(templates, "Thanks", "Thank you for your message.");
    add(templates, QByteArray(), "We will come back to you\r\nwithin two working days.");
    add(sub, "Offer", "Our offer.");

    vexatest::TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Date = DaysAgo(0, 8);
    shape.Subject = QStringLiteral("Answer me");
    const qint64 asked = AddMessage(shape).ID;
    TMailForm& f = OpenForm();
    f.UpdateData();
    f.LoadFolderTree(false, Work.Inbox());
    QElapsedTimer clock;
    clock.start();
    while ((f.ShowMessagesTimer->isActive() || f.FLoading) && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    f.RebuildMessageList(true, QString(), true);
    f.MessagesVT->selectionModel()->clearSelection();
    f.MessagesVT->selectionModel()->clearCurrentIndex();
    SelectNodesByIDs(f.MessagesVT, QString::number(asked));

    QMenu* menu = f.ReplyAllHMI->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList captions;
    QAction* thanksItem = nullptr;
    QMenu* subMenu = nullptr;
    for (QAction* a : menu->actions()) {
        captions << a->text();
        if (a->text() == u"Thanks") thanksItem = a;
        if (a->menu()) subMenu = a->menu();
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("[Sales && more]"))) << captions.join(u'|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("We will come back to you withi...")))
        << captions.join(u'|').toStdString();
    EXPECT_EQ(captions.last(), GetLangStr(1307));
    // Opened twice, the entries are not doubled.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), captions.size());
    ASSERT_NE(subMenu, nullptr);
    emit subMenu->aboutToShow();
    QStringList inSub;
    for (QAction* a : subMenu->actions()) inSub << a->text();
    EXPECT_TRUE(inSub.contains(QStringLiteral("Offer"))) << inSub.join(u'|').toStdString();

    ASSERT_NE(thanksItem, nullptr);
    // The menu was filled again: the entry of this filling.
    for (QAction* a : menu->actions())
        if (a->text() == u"Thanks") thanksItem = a;
    thanksItem->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Type, rtReplyToAll);
    EXPECT_EQ(Opened[0].Params, QStringLiteral("?template=") + QString::number(thanks));
    menu->actions().last()->trigger();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1].Type, rtTemplate);
}

} // namespace
