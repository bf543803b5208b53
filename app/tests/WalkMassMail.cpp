// The mass mail window in the composed program: the Tools menu's command
// with a contact selected opens it with that contact; its caption and
// buttons read as a user reads them; a subject and a body are written, the
// message is saved as a project through the name prompt and sent into the
// Outbox of a local account; the window then closes.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/Template.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "exchange/reports/massmail/MassMailDlg.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/shell/ProgramWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vexawalk;

TEST_F(Walk, theMassMailWindowOpensForTheSelectedContactSavesAProjectAndSendsToTheOutbox) {
    struct TModalReset {
        ~TModalReset() {
            SetModalHandler(nullptr);
            Settings::Mail::SendImmediately.Reset();
        }
    } modalReset;
    // The messages wait in the Outbox: no server answers for this account.
    Settings::Mail::SendImmediately = false;
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk mass mail"));
    SetOwnAddress(*account, QStringLiteral("massmail.walker@example.test"));
    const qint64 outbox = account->GetSpecialFolders(1);
    ASSERT_GT(outbox, 0);

    qint64 idContact = 0;
    {
        TContactList contacts(*db);
        TContact* c = contacts.AddNew();
        c->SetFieldByID(1, QStringLiteral("Mara"));
        c->SetFieldByID(2, QStringLiteral("Walkmail"));
        c->SetFieldByID(5, QStringLiteral("mara@example.test"));
        contacts.Store(false);
        idContact = c->idItem();
    }
    OpenFromGoMenu(vmContacts);
    ASSERT_NE(Form().ActiveForm(), nullptr);
    Form().ActiveForm()->LoadItems(QString::number(idContact));
    // The contact chosen in the module's list as a user does.
    ASSERT_TRUE(SpinUntil([] { return ClickShownRow(QStringLiteral("Walkmail")); }, 5000))
        << "the contacts list shows no row of the new contact";
    ASSERT_TRUE(SpinUntil([&] { 
        return Form().ActiveForm()->GetSelection(false).split(u',').contains(QString::number(idContact));
    }, 5000))
        << "the contact is not the module's selection: " << Form().ActiveForm()->GetSelection(false).toStdString();

    QAction* command = Form().CommandAction(QStringLiteral("MassMail"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    ASSERT_TRUE(SpinUntil([] { return MassMailDialog() && MassMailDialog()->isVisible(); }, 10000))
        << "the mass mail window did not open";
    QPointer<TMassMailDialog> window(MassMailDialog());
    EXPECT_EQ(window->windowTitle(), GetLangStr(169));
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->parent() == nullptr) continue;
        if (qobject_cast<QToolButton*>(button) && !button->icon().isNull()) continue;
        const QString caption = button->text();
        EXPECT_FALSE(caption.trimmed().isEmpty() && button->icon().isNull())
            << "a blank button: " << button->objectName().toStdString();
        if (!button->objectName().isEmpty()) {
            EXPECT_NE(caption, button->objectName()) << "a button shows its object name";
        }
    }
    EXPECT_EQ(window->OKBtn->text(), GetLangStr(8584));
    EXPECT_EQ(window->SaveProjectBtn->text(), GetLangStr(8578));
    EXPECT_EQ(window->OpenProjectBtn->text(), GetLangStr(8577));
    ASSERT_EQ(window->ContactsLB->count(), 1) << "the selected contact is the recipient";
    EXPECT_TRUE(window->ContactsLB->item(0)->text().contains(QStringLiteral("Walkmail")));

    // The sender: this account's identity, chosen in the list as a user does.
    const int sender = window->SenderCB->findText(QStringLiteral("massmail.walker@example.test"), Qt::MatchContains);
    ASSERT_GE(sender, 0) << "the account's identity is not offered as sender";
    window->SenderCB->setCurrentIndex(sender);
    QTest::keyClicks(window->SubjectEd, QStringLiteral("Walk news for <First name>"));
    window->FHTMLEd->setFocus();
    QTest::keyClicks(window->FHTMLEd, QStringLiteral("Dear <First name>, hello."));
    SpinUntil([&] { return window->PreviewSubjEd->text() == QStringLiteral("Walk news for Mara") && window->OKBtn->isEnabled(); },
              5000);
    EXPECT_EQ(window->PreviewSubjEd->text(), QStringLiteral("Walk news for Mara"));
    EXPECT_TRUE(window->OKBtn->isEnabled());
    SaveScreenshot(QStringLiteral("massmail"), window);

    // The project's name typed into the prompt.
    SetModalHandler([](QWidget* modal) {
        auto* prompt = dynamic_cast<TInputTextDialog*>(modal);
        if (!prompt) return false;
        prompt->TextEd->setText(QStringLiteral("Walk project"));
        prompt->OKBtn->click();
        return true;
    });
    QTest::mouseClick(window->SaveProjectBtn, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return window && window->FidTemplate > 0; }, 10000)) << "no project was saved";
    SetModalHandler(nullptr);
    {
        TTemplateList projects(*db);
        projects.Load(ttNewsletterProject);
        ASSERT_GE(projects.IndexOfTemplate(QStringLiteral("Walk project")), 0);
    }

    // Sent with the menu's item: straight to the Outbox.
    window->OKMI->trigger();
    ASSERT_TRUE(SpinUntil([&] { return window.isNull(); }, 10000)) << "the window stays open after sending";
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), outbox), 1);
}
