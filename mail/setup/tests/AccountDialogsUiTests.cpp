// The outgoing-server and identity dialogs offscreen on the embedded
// database: what an OAuth server lets one edit, the method a server opens
// with, the port of each security choice, the deletion marks, and Cancel
// putting back every identity as it was.
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/setup/IdentityDlg.h"
#include "mail/setup/SMTPServerDlg.h"

#include "mail/setup/tests/ModalSteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Step on the next modal dialog of type T once it shows.

class AccountDialogsUi : public vexatest::MailModelDBTest {
protected:
    // Stores the server at once, so it is in the database before a dialog opens. Port and security
    // keep the values AddNew gave them.
    TMailSMTPServer* AddServer(TMailSMTPServerList& List, const QString& Host, const QString& Login,
                               const QString& Pass) {
        TMailSMTPServer* server = List.AddNew();
        server->SetServer(Host);
        server->SetLogin(Login);
        server->SetPass(Pass);
        server->Store(false);
        return server;
    }
};

// Covers both sides of the upper limit, 65535 and 65536, and zero just below the lower one,
// besides blanks, letters and a negative number.
TEST_F(AccountDialogsUi, portOfTypedTextFallsBackOutsideTheRange) {
    const struct {
        const char* Text;
        int Expected;
    } cases[] = {{"587", 587}, {" 465 ", 465}, {"", 25}, {"abc", 25}, {"0", 25}, {"65535", 65535}, {"65536", 25},
                 {"-5", 25}};
    for (const auto& c : cases) EXPECT_EQ(MailPortOfText(QString::fromLatin1(c.Text), 25), c.Expected) << c.Text;
}

// The order 2, 1, 0 makes each step change the index and the expected port.
TEST_F(AccountDialogsUi, securityChoiceSetsTheOutgoingPort) {
    TMailSMTPServerList servers(*DB);
    TMailSMTPServer* server = AddServer(servers, QStringLiteral("smtp.example.org"), QString(), QString());
    TSMTPServerDialog dialog(*server);
    for (const auto& [ssl, port] : {std::pair{2, 465}, {1, 587}, {0, 25}}) {
        dialog.SSLCB->setCurrentIndex(ssl);
        // Called by hand, because setCurrentIndex does not emit the activated signal that the
        // dialog listens to.
        dialog.SSLChange();
        EXPECT_EQ(dialog.PortEd->text(), QString::number(port)) << ssl;
    }
}

// The stored password must survive as well: OKClick leaves host, login and password of an OAuth
// server alone, although the password field was never filled.
TEST_F(AccountDialogsUi, oauthServerEditsOnlyItsNameAndAnEmptyNameDisablesOK) {
    TMailSMTPServerList servers(*DB);
    TMailSMTPServer* server = AddServer(servers, QStringLiteral("smtp.gmail.com"), QStringLiteral("XOAUTH2"),
                                        QStringLiteral("token"));
    server->SetDisplayLogin(QStringLiteral("me@gmail.com"));
    TSMTPServerDialog dialog(*server);
    EXPECT_TRUE(dialog.ServNameEd->isEnabled());
    // Panel1 is off for another reason than the first four: the method is 2, and ApplyMethodRule
    // enables the panel for method 1 only.
    for (QWidget* w : {static_cast<QWidget*>(dialog.ServEd), static_cast<QWidget*>(dialog.PortEd),
                       static_cast<QWidget*>(dialog.SSLCB), static_cast<QWidget*>(dialog.AuthMethodCB),
                       static_cast<QWidget*>(dialog.Panel1)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(dialog.Method(), 2);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.ServNameEd->setText(QStringLiteral("My Gmail"));
    // setText does not emit textEdited, so the test has to run the name rule itself.
    dialog.NameChange();
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    // Two blanks count as empty, because the name is trimmed before the check.
    dialog.ServNameEd->setText(QStringLiteral("  "));
    dialog.NameChange();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());

    dialog.ServNameEd->setText(QStringLiteral("My Gmail"));
    // The slot is called directly, so the button's state, still disabled from the blank name,
    // plays no part.
    dialog.OKClick();
    EXPECT_EQ(server->GetServerName(), QStringLiteral("My Gmail"));
    EXPECT_EQ(server->GetServer(), QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(server->GetLogin(), QStringLiteral("XOAUTH2"));
    EXPECT_EQ(server->GetPass(), QStringLiteral("token"));
}

// A login without a password opens as None with the panel off; login and password together open as
// Password with the fields on.
TEST_F(AccountDialogsUi, methodFollowsLoginAndPasswordAndNoneClearsThem) {
    TMailSMTPServerList servers(*DB);
    TMailSMTPServer* loginOnly = AddServer(servers, QStringLiteral("a.example"), QStringLiteral("me"), QString());
    TMailSMTPServer* both = AddServer(servers, QStringLiteral("b.example"), QStringLiteral("me"), QStringLiteral("pw"));
    {
        TSMTPServerDialog dialog(*loginOnly);
        EXPECT_EQ(dialog.AuthMethodCB->count(), 2); // no OAuth item
        EXPECT_EQ(dialog.Method(), 0);
        EXPECT_FALSE(dialog.Panel1->isEnabled());
    }
    TSMTPServerDialog dialog(*both);
    EXPECT_EQ(dialog.Method(), 1);
    EXPECT_TRUE(dialog.LoginEd->isEnabled());
    EXPECT_EQ(dialog.PassEd->echoMode(), QLineEdit::Password);
    // 99999 parses as a number but lies above 65535, so OK stores the fallback 25.
    dialog.PortEd->setText(QStringLiteral("99999"));
    // Clearing happens in OKClick, not here: changing the method merely disables the panel.
    dialog.SetMethod(0);
    dialog.OKClick();
    EXPECT_EQ(both->GetPort(), 25);
    EXPECT_TRUE(both->GetLogin().isEmpty());
    EXPECT_TRUE(both->GetPass().isEmpty());
}

TEST_F(AccountDialogsUi, deleteIsRefusedForAnAccountsServerAndMarksTheOthers) {
    TMailSMTPServerList servers(*DB);
    TMailSMTPServer* used = AddServer(servers, QStringLiteral("used.example"), QString(), QString());
    TMailSMTPServer* spare = AddServer(servers, QStringLiteral("spare.example"), QString(), QString());
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    // The link has to be stored, since the dialog loads its own account list from the database to
    // find servers in use.
    account->SetidOutServer(used->GetidServer());
    account->Store(false);

    TSMTPServersDialog dialog(servers);
    ASSERT_EQ(dialog.SMTPServersLB->count(), 2);
    // The first filling selects row 0 by itself, which is the server the account uses.
    EXPECT_EQ(dialog.Selected(), used);
    EXPECT_EQ(dialog.OutServLab->text(), QStringLiteral("used.example"));
    EXPECT_FALSE(dialog.ServDelBtn->isEnabled());
    EXPECT_TRUE(dialog.ServEdBtn->isEnabled());
    // Changing the row emits currentRowChanged, which looks up the use of the newly selected
    // server.
    dialog.SMTPServersLB->setCurrentRow(1);
    EXPECT_TRUE(dialog.ServDelBtn->isEnabled());
    dialog.DeleteClick();
    EXPECT_TRUE(spare->GetServer().isEmpty());
    EXPECT_EQ(servers.Count(), 2); // marked, not removed
    ASSERT_EQ(dialog.SMTPServersLB->count(), 1);
    // The deleted row was 1 and one row remains, so the selection moves back to 0.
    EXPECT_EQ(dialog.SMTPServersLB->currentRow(), 0);
    // Both rows are still in the database, because the dialog changes the object without storing
    // it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView")), 2);
}

TEST_F(AccountDialogsUi, addedServerStaysOnOKAndGoesOnCancel) {
    TMailSMTPServerList servers(*DB);
    AddServer(servers, QStringLiteral("one.example"), QString(), QString());
    TSMTPServersDialog dialog(servers);
    // The step has to be registered before AddClick, which blocks in exec() until the server
    // dialog closes.
    OnNextModal<TSMTPServerDialog>([](TSMTPServerDialog& d) { d.CancelBtn->click(); });
    dialog.AddClick();
    // AddNew had already put the server into the list, so a count of 1 shows that the cancelled
    // one was taken out.
    EXPECT_EQ(servers.Count(), 1);
    EXPECT_EQ(dialog.SMTPServersLB->count(), 1);

    OnNextModal<TSMTPServerDialog>([](TSMTPServerDialog& d) {
        // A new server starts with port 25 before anything is typed.
        EXPECT_EQ(d.PortEd->text(), QStringLiteral("25"));
        d.ServEd->setText(QStringLiteral("two.example"));
        d.OKBtn->click();
    });
    dialog.AddClick();
    ASSERT_EQ(servers.Count(), 2);
    EXPECT_EQ(dialog.SMTPServersLB->count(), 2);
    // After OK the last row is selected, which is where the added server appears, and the details
    // follow it.
    EXPECT_EQ(dialog.SMTPServersLB->currentRow(), 1);
    EXPECT_EQ(dialog.OutServLab->text(), QStringLiteral("two.example"));
}

// An OAuth server is listed by provider and display login, another one by its host here. The box
// has three entries for two servers, the first standing for the account's own server.
TEST_F(AccountDialogsUi, identityServerBoxNamesOAuthServersAndFallsBackToTheAccounts) {
    TMailSMTPServerList servers(*DB);
    AddServer(servers, QStringLiteral("smtp.example.org"), QString(), QString());
    TMailSMTPServer* google =
        AddServer(servers, QStringLiteral("smtp.gmail.com"), QStringLiteral("XOAUTH2"), QStringLiteral("t"));
    google->SetDisplayLogin(QStringLiteral("me@gmail.com"));
    google->Store(false);
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailIdentity* identity = account->GetDefIdentity();
    identity->SetidServer(424242); // a server that is gone
    TIdentityDialog dialog(*identity);
    ASSERT_EQ(dialog.ServerCB->count(), 3);
    // An id that matches no stored server selects entry 0 instead of leaving the box without a
    // choice.
    EXPECT_EQ(dialog.ServerCB->currentIndex(), 0);
    QStringList texts;
    // Starts at 1 to skip the account's entry, and the checks use contains so that the order of
    // the servers does not matter.
    for (int i = 1; i < 3; ++i) texts << dialog.ServerCB->itemText(i);
    EXPECT_TRUE(texts.contains(QStringLiteral("smtp.example.org")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Google Mail - me@gmail.com")));

    // The entry is found by the server id in its data, so the test does not rely on its position.
    dialog.ServerCB->setCurrentIndex(dialog.ServerCB->findData(google->GetidServer()));
    dialog.UserNameEd->setText(QStringLiteral("Ann"));
    dialog.EmailEd->setText(QStringLiteral("ann@example.org"));
    dialog.AlwaysRequestCB->setChecked(true);
    dialog.OKClick();
    EXPECT_EQ(identity->GetidServer(), google->GetidServer());
    EXPECT_EQ(IdentityListText(*identity), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_TRUE(identity->GetAlwaysRequestReadReceipt());
}

// Adds, deletes and changes the default within one run, so that Cancel has all three to undo
// together.
TEST_F(AccountDialogsUi, cancelOfTheIdentitiesDialogRestoresIdentitiesAndDefault) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailIdentity* first = account->GetDefIdentity();
    first->SetUserName(QStringLiteral("First"));
    TMailIdentity* second = account->GetIdentities().AddNew();
    second->SetUserName(QStringLiteral("Second"));
    TMailIdentity* third = account->GetIdentities().AddNew();
    third->SetUserName(QStringLiteral("Third"));
    // Identities and account are stored first, so the state to return to exists in the database as
    // well as in memory.
    account->GetIdentities().Store(false);
    account->Store(false);
    const qint64 defID = account->GetidIdentity();
    // Joins id, user name and account id of each identity in list order, so a changed order or a
    // new id would fail the comparison too.
    auto snapshot = [&] {
        QStringList s;
        TMailIdentityList& list = account->GetIdentities();
        for (qsizetype i = 0; i < list.Count(); ++i)
            s << QStringLiteral("%1:%2:%3")
                     .arg(list.Get(i)->GetidIdentity())
                     .arg(list.Get(i)->GetUserName())
                     .arg(list.Get(i)->GetidAccount());
        return s;
    };
    const QStringList before = snapshot();

    OnNextModal<TIdentitiesDialog>([](TIdentitiesDialog& d) {
        EXPECT_EQ(d.IdentitiesLB->count(), 3);
        EXPECT_TRUE(d.IdentitiesLB->item(0)->font().bold());
        EXPECT_FALSE(d.IdentDelBtn->isEnabled()); // the default
        // Registered inside the outer step, because the identity dialog opens while the identities
        // dialog is still running.
        OnNextModal<TIdentityDialog>([](TIdentityDialog& i) {
            i.UserNameEd->setText(QStringLiteral("Fourth"));
            i.OKBtn->click();
        });
        d.AddClick();
        EXPECT_EQ(d.IdentitiesLB->count(), 4);
        // Going from four identities to three, then choosing row 1 again, makes an identity other
        // than the original the default before Cancel.
        d.IdentitiesLB->setCurrentRow(1);
        d.DeleteClick();
        EXPECT_EQ(d.IdentitiesLB->count(), 3);
        d.IdentitiesLB->setCurrentRow(1);
        d.DefaultClick();
        EXPECT_TRUE(d.IdentitiesLB->item(1)->font().bold());
        d.CancelBtn->click();
    });
    // Blocks until the step above clicks Cancel, so the checks below see the final state.
    EXPECT_FALSE(EditIdentities(*account));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(account->GetidIdentity(), defID);
}

// Cancels the inner identity dialog while the outer one stays open, so the new identity must
// vanish without the outer Cancel.
TEST_F(AccountDialogsUi, cancelOfANewIdentityLeavesNoTrace) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    account->GetDefIdentity()->SetUserName(QStringLiteral("Only"));
    TIdentitiesDialog dialog(*account);
    OnNextModal<TIdentityDialog>([](TIdentityDialog& i) {
        i.UserNameEd->setText(QStringLiteral("Ghost"));
        i.CancelBtn->click();
    });
    dialog.AddClick();
    // One identity, the default, is left in memory, and the list box agrees with it.
    EXPECT_EQ(account->GetIdentities().Count(), 1);
    EXPECT_EQ(dialog.IdentitiesLB->count(), 1);
    // Zero rows, not one: neither the cancelled identity nor the default one was written to the
    // database along the way.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailIdentityView")), 0);
}

} // namespace
