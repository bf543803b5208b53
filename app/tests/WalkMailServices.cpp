// The walk through the preview's services in the composed program: a
// message that asks for a read receipt is marked read through the Message
// menu's command and the answer lands in the Outbox; a search marks its
// word in the shown text; the translation bar carries its captions and
// closes.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ProgramWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// Characters of the document under the text view's mark colour.
int ServicesMarkedCharacters(QTextDocument* Doc) {
    int n = 0;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().background().style() != Qt::NoBrush &&
                it.fragment().charFormat().background().color() == QColor(0xFF, 0xEE, 0x80))
                n += it.fragment().length();
    return n;
}

TEST_F(Walk, aReadReceiptIsQueuedTheSearchWordIsMarkedAndTheTranslationBarCloses) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    // Translation stays off the network here: the bar is fed the detection.
    UIValues::Mail::TranslationEnabled = false;
    Settings::Mail::SendImmediately = false;
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk receipts"));
    TMailIdentity* identity = account->GetDefIdentity();
    identity->SetEmail(QStringLiteral("me@example.test"));
    identity->Store(false);
    const qint64 idIdentity = identity->GetidIdentity();
    account->SetidIdentity(0);
    account->SetidIdentity(idIdentity);
    account->Store(false);
    const qint64 inbox = account->GetSpecialFolders(0);
    const qint64 outbox = account->GetSpecialFolders(mftOutbox);
    ASSERT_NE(inbox, 0);
    ASSERT_NE(outbox, 0);
    qint64 id = 0;
    {
        TMessageList list(*db);
        TMessage* m = list.AddNew();
        m->SetSourceText(QByteArrayLiteral("From: Asker <asker@example.test>\r\nTo: me@example.test\r\n"
                                           "Subject: Walk receipt\r\nMessage-ID: <walk-receipt@example.test>\r\n"
                                           "Disposition-Notification-To: Asker <asker@example.test>\r\n"
                                           "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                           "Hallo Welt, bitte lesen.\r\n"));
        m->SetidFolder(inbox);
        m->SetidAccount(account->GetidAccount());
        m->SetMessageStatus(msNew);
        m->SetReceived(TDateTime::Now());
        m->SetSent(TDateTime::Now());
        m->SetUnread(true);
        list.Store(false);
        id = m->idItem();
    }
    TMailForm* mail = nullptr;
    ShowTheOneMessage(inbox, mail);
    if (HasFatalFailure()) return;
    ASSERT_EQ(LastShownMessageID, id);

    // Marked read by the command: asked once, answered yes, queued.
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        ASSERT_FALSE(mail->MarkAsRead->text().isEmpty());
        mail->MarkAsRead->trigger();
        EXPECT_EQ(answers.Calls().size(), 1);
        if (!answers.Calls().isEmpty()) EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(6660));
    }
    TMessageList queued(*db);
    queued.LoadFromFolder(outbox);
    ASSERT_EQ(queued.Count(), 1);
    EXPECT_TRUE(queued.Get(0)->SourceText().contains("report-type=disposition-notification"));

    // The search box's word is marked in the shown text.
    Settings::Mail::FindField = -1;
    mail->FindCB->setText(QStringLiteral("welt"));
    EXPECT_TRUE(SpinUntil([&] { return ServicesMarkedCharacters(mail->TextMem->document()) == 4; }, 5000));
    mail->FindCB->setText(QString());
    EXPECT_TRUE(SpinUntil([&] { return ServicesMarkedCharacters(mail->TextMem->document()) == 0; }, 5000));
    SaveScreenshot(QStringLiteral("mail-search-marks"));

    // The translation bar: offered for the detected language, captions set.
    if (TMessage* shown = mail->GetFocusedMessage()) {
        shown->DetectedLangs = QStringLiteral("de");
        mail->LangDetectingDone(nullptr, shown);
        EXPECT_FALSE(mail->TranslatePan->isHidden());
        EXPECT_EQ(mail->TranslateLab->text(), GetLangStr(1663));
        EXPECT_EQ(mail->TranslateBtn->text(), GetLangStr(1664));
        EXPECT_EQ(mail->TranslateSettBtn->text(), GetLangStr(1665));
        EXPECT_EQ(mail->TranslateNeverBtn->text(), Format(GetLangStr(1668), {mail->TranslateCB->currentText()}));
        SaveScreenshot(QStringLiteral("mail-translation-bar"));
        mail->TranslateCloseBtn->click();
        EXPECT_TRUE(mail->TranslatePan->isHidden());
        EXPECT_TRUE(shown->TransIsHidden);
    }
    Settings::Mail::FindField.Reset();
    Settings::Mail::SendImmediately.Reset();
    UIValues::Mail::TranslationEnabled.Reset();
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

} // namespace
