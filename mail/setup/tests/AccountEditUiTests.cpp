// The account editor offscreen on the embedded database with a POP3 and an
// IMAP account, two outgoing servers and identities: what each protocol
// shows, the field rules, the ports of bad input, the one transaction of OK
// and the password that never reaches the account row without a data
// password.
#include "core/db/DB.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/setup/AccountEditDlg.h"
#include "mail/setup/SMTPServerDlg.h"

#include "mail/setup/tests/ModalSteps.h"
#include "mail/window/MailFoldersTree.h"
#include "ui/foundation/ImageList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {


// Seeds the database with two outgoing servers and two accounts before each test, then drives the
// account editor on them. The tests open a dialog on FPOP or FIMAP, set its widgets directly, end
// it with OKClick or reject, and judge the outcome mostly through Reload, which reads a new list,
// so a value that lives only in memory isn't mistaken for a stored one. FList owns both accounts,
// so the raw pointers end with it in TearDown. BeforeCommit is static and shared by the dialogs; a
// test that sets it affects the next OK of whichever dialog comes along.
class AccountEditUi : public vexatest::MailModelDBTest {
protected:
    // The base class goes first because everything below needs DB. The servers are stored before
    // the accounts are made, since Make takes the id of a stored server. The server list itself
    // ends with this method; just the ids are kept.
    void SetUp() override {
        MailModelDBTest::SetUp();
        TAccountEditDialog::AfterStore = nullptr;
        TAccountEditDialog::BeforeCommit = nullptr;
        TMailSMTPServerList servers(*DB);
        for (const char* host : {"smtp.one.example", "smtp.two.example"}) {
            TMailSMTPServer* s = servers.AddNew();
            s->SetServer(QString::fromLatin1(host));
            s->SetLogin(QStringLiteral("me"));
            s->SetPass(QStringLiteral("pw"));
            s->Store(false);
            FServerIDs.push_back(s->GetidServer());
        }
        FList = std::make_unique<TMailAccountList>(*DB);
        FPOP = Make(0, QStringLiteral("Pop"), FServerIDs[0]);
        FIMAP = Make(1, QStringLiteral("Imap"), FServerIDs[1]);
    }
    // Clears the hook here as well, because a test that stops at a failed ASSERT doesn't reach its
    // own reset. The list is released before the base class takes down the database it was built
    // on.
    void TearDown() override {
        TAccountEditDialog::BeforeCommit = nullptr;
        FList.reset();
        MailModelDBTest::TearDown();
    }
    TMailAccount* Make(int Protocol, const QString& Name, qint64 idServer) {
        TMailAccount* a = FList->AddNew();
        a->SetName(Name);
        a->SetInProtocol(Protocol);
        a->SetInServer(Name.toLower() + QStringLiteral(".example"));
        a->SetInLogin(QStringLiteral("user"));
        a->SetInPass(QStringLiteral("secret"));
        a->SetidOutServer(idServer);
        TMailIdentity* identity = a->GetDefIdentity();
        identity->SetUserName(Name + QStringLiteral(" User"));
        identity->SetEmail(Name.toLower() + QStringLiteral("@example.org"));
        a->GetIdentities().AddNew()->SetUserName(Name + QStringLiteral(" Second"));
        a->Store(false);
        a->GetIdentities().Store(false);
        return a;
    }
    // The account as stored now.
    std::unique_ptr<TMailAccountList> Reload() {
        // The accounts found belong to the returned list. Reload()->FindAccount(...) works within
        // one expression because the temporary list lives to its end; code that keeps the pointer
        // longer must hold the list in a variable.
        auto list = std::make_unique<TMailAccountList>(*DB);
        list->LoadAll();
        return list;
    }

    // In the order of creation: the first id is the server of FPOP, the second that of FIMAP.
    std::vector<qint64> FServerIDs;
    std::unique_ptr<TMailAccountList> FList;
    TMailAccount* FPOP = nullptr;
    TMailAccount* FIMAP = nullptr;
};

TEST_F(AccountEditUi, protocolDecidesDeliveryGroupAndIdle) {
    TAccountEditDialog pop(*FPOP);
    TAccountEditDialog imap(*FIMAP);
    for (TAccountEditDialog* d : {&pop, &imap}) {
        // Both dialogs get the same size because their geometry is compared below.
        d->resize(600, 500);
        d->show();
        // Widgets on a tab page that isn't current report isVisible() as false, so the page must
        // be chosen before the checks. The events then let the layout settle before positions are
        // read.
        d->Pages->setCurrentIndex(3);
        QApplication::processEvents();
    }
    EXPECT_EQ(pop.ImProtocolLab->text(), QStringLiteral("POP3"));
    EXPECT_EQ(imap.ImProtocolLab->text(), QStringLiteral("IMAP"));
    EXPECT_TRUE(pop.DeliveryGB->isVisible());
    EXPECT_FALSE(pop.UseIdleCB->isVisible());
    EXPECT_FALSE(imap.DeliveryGB->isVisible());
    EXPECT_TRUE(imap.UseIdleCB->isVisible());
    EXPECT_TRUE(imap.EmptyDelCB->isVisible());
    // Without the group the box sits where the group was.
    const int popGap = pop.DeliveryGB->y() - pop.UseIdleCB->parentWidget()->geometry().bottom();
    const int imapGap = imap.EmptyDelCB->y() - imap.UseIdleCB->parentWidget()->geometry().bottom();
    // Both gaps start at the bottom of the box around UseIdleCB. What follows that box is the
    // delivery group for POP3 and EmptyDelCB for IMAP, so equal gaps show that the hidden group
    // leaves no hole.
    EXPECT_EQ(imapGap, popGap);
    EXPECT_GT(pop.EmptyDelCB->y(), pop.DeliveryGB->geometry().bottom());
    // The title has the form "something - Pop"; section 1 is the part after the separator.
    EXPECT_EQ(pop.windowTitle().section(QStringLiteral(" - "), 1), QStringLiteral("Pop"));
}

TEST_F(AccountEditUi, securityChoiceSetsTheIncomingPortByProtocol) {
    const struct {
        int Protocol, SSL, Port;
    } cases[] = {{0, 0, 110}, {0, 1, 110}, {0, 2, 995}, {1, 0, 143}, {1, 1, 143},
                 {1, 2, 993}, {2, 0, 143}, {2, 2, 993}};
    // Choices 0 and 1 share the plain port and only 2 moves to the separate one: 110 becomes 995,
    // 143 becomes 993. Protocol 2 gets the same ports as protocol 1.
    for (const auto& c : cases) EXPECT_EQ(IncomingPortOfSecurity(c.Protocol, c.SSL), c.Port);
    TAccountEditDialog pop(*FPOP);
    TAccountEditDialog imap(*FIMAP);
    // The steps build on each other: the POP3 dialog goes to 995 first, so the following 110 shows
    // that the port also comes back. The first entry names std::tuple to give the bare braces
    // after it their type.
    for (const auto& [dialog, ssl, port] :
         {std::tuple{&pop, 2, "995"}, {&pop, 0, "110"}, {&imap, 2, "993"}, {&imap, 1, "143"}}) {
        dialog->InSSLCB->setCurrentIndex(ssl);
        // Called directly, so the check doesn't depend on whether an index set in code reaches the
        // handler.
        dialog->InSSLChange();
        EXPECT_EQ(dialog->InPortEd->text(), QLatin1String(port));
    }
}

TEST_F(AccountEditUi, tickBoxesAndTheirNumbersFollowEachOther) {
    TAccountEditDialog d(*FPOP);
    const struct {
        QCheckBox* Box;
        QSpinBox* Number;
        // The number that ticking the box fills in when the number was 0.
        int OnValue;
    } pairs[] = {{d.CheckEveryCB, d.CheckEveryUD, 10}, {d.SpamDelDaysCB, d.SpamDelDaysUD, 30},
                 {d.RemDaysCB, d.RemDaysUD, 1}};
    for (const auto& p : pairs) {
        // Zero gives a known start whatever the account loaded. From there the rule is that the
        // box is ticked exactly when the number is above 0, whichever of the two was changed.
        p.Number->setValue(0);
        EXPECT_FALSE(p.Box->isChecked());
        EXPECT_EQ(p.Number->text().trimmed(), QString()); // 0 shows empty
        p.Box->setChecked(true);
        EXPECT_EQ(p.Number->value(), p.OnValue);
        p.Number->setValue(5);
        EXPECT_TRUE(p.Box->isChecked());
        p.Box->setChecked(false);
        EXPECT_EQ(p.Number->value(), 0);
        // Leaves the three boxes ticked at the end of the loop; the checks below on RemDaysCB and
        // CheckEveryCB need that to see them go off.
        p.Number->setValue(3);
        EXPECT_TRUE(p.Box->isChecked());
    }
    // The days tick the leave box; unticking that one unticks the days.
    d.LeaveCB->setChecked(false);
    EXPECT_FALSE(d.RemDaysCB->isChecked());
    d.RemDaysUD->setValue(4);
    EXPECT_TRUE(d.LeaveCB->isChecked());
    // Leaving the receive-all group unticks the three check boxes.
    d.CheckStartupCB->setChecked(true);
    d.UseIdleCB->setChecked(true);
    // Ticked first so that the next line is a real change; setChecked with the value a box already
    // has emits no signal.
    d.InRecAllCB->setChecked(true);
    d.InRecAllCB->setChecked(false);
    EXPECT_FALSE(d.CheckStartupCB->isChecked());
    EXPECT_FALSE(d.CheckEveryCB->isChecked());
    EXPECT_FALSE(d.UseIdleCB->isChecked());
}

TEST_F(AccountEditUi, leaveMsgBelowZeroOpensUntickedAndZeroDaysStoresKeepForEver) {
    FPOP->SetLeaveMsg(-1);
    // Stored so that the row holds -1 too before the dialog opens.
    FPOP->Store(false);
    TAccountEditDialog d(*FPOP);
    EXPECT_FALSE(d.LeaveCB->isChecked());
    EXPECT_EQ(d.RemDaysUD->value(), 0);
    // Ticks the box but leaves the days at 0. The stored value must then go from -1, messages not
    // left on the server, to 0, left there without a limit of days.
    d.LeaveCB->setChecked(true);
    d.OKClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetLeaveMsg(), 0);
}

TEST_F(AccountEditUi, portThatIsNoNumberGetsTheProtocolsDefault) {
    const struct {
        bool IMAP;
        int SSL;
        const char* Text;
        int Port;
    } cases[] = {{false, 0, "abc", 110}, {false, 2, "", 995}, {true, 2, "0", 993},
                 {true, 0, "70000", 143}, {true, 1, "1143", 1143}};
    // Text that is no number, is empty, is 0 or exceeds 65535 falls back to the port for the
    // protocol and security; 1143 is a usable port and stays. The passes save over each other, but
    // the ports expected for one account differ (110, 995 and 993, 143, 1143), so from its second
    // pass on an OK that stored nothing would show.
    for (const auto& c : cases) {
        TMailAccount* account = c.IMAP ? FIMAP : FPOP;
        TAccountEditDialog d(*account);
        // The index goes first, because a change of security may write the port field and would
        // replace the text under test.
        d.InSSLCB->setCurrentIndex(c.SSL);
        d.InPortEd->setText(QString::fromLatin1(c.Text));
        d.OKClick();
        EXPECT_EQ(Reload()->FindAccount(account->GetidAccount())->GetInPort(), c.Port) << c.Text;
    }
}

TEST_F(AccountEditUi, serverDeletedInTheServersDialogGoesOnOKAndStaysOnCancel) {
    // Cancel has to run first: it leaves both servers for the second round, while OK removes one
    // for good.
    for (bool ok : {false, true}) {
        TAccountEditDialog d(*FPOP);
        ASSERT_EQ(d.SMTPServersCB->count(), 2);
        EXPECT_EQ(d.SMTPServersCB->currentData().toLongLong(), FServerIDs[0]);
        // The second server belongs to the IMAP account: give it the first.
        FIMAP->SetidOutServer(FServerIDs[0]);
        FIMAP->Store(false);
        // Queued before ManageServersClick, because that call opens a modal dialog and comes back
        // when the step has closed it.
        OnNextModal<TSMTPServersDialog>([this](TSMTPServersDialog& s) {
            s.SMTPServersLB->setCurrentRow(1);
            ASSERT_EQ(s.Selected()->GetidServer(), FServerIDs[1]);
            EXPECT_TRUE(s.ServDelBtn->isEnabled());
            s.DeleteClick();
            s.CloseBtn->click();
        });
        d.ManageServersClick();
        EXPECT_EQ(d.SMTPServersCB->count(), 1);
        if (ok) d.OKClick();
        else d.reject();
        // The box above lost its entry in both rounds, as the deletion is made in memory at once.
        // The view shows whether it reached the database.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView")), ok ? 1 : 2);
        // Gives the IMAP account its own server back, so that the second round starts like the
        // first.
        FIMAP->SetidOutServer(FServerIDs[1]);
        FIMAP->Store(false);
    }
}

TEST_F(AccountEditUi, oauthLoginShowsSignInAgainWithoutLoginFields) {
    // The login name alone marks the account as an OAuth one here; no other field is changed.
    FIMAP->SetInLogin(QStringLiteral("XOAUTH2"));
    FIMAP->Store(false);
    TAccountEditDialog d(*FIMAP);
    d.show();
    d.Pages->setCurrentIndex(1);
    EXPECT_TRUE(d.ReOAuthBtn->isVisible());
    EXPECT_FALSE(d.InLoginEd->isVisible());
    EXPECT_FALSE(d.InPassEd->isVisible());
    EXPECT_FALSE(d.InServEd->isEnabled());
    EXPECT_FALSE(d.InPortEd->isEnabled());
    // The language table may have no text in a test run; the literal is then the expected one.
    EXPECT_EQ(d.AuthLbl->text(), GetLangStrItem(6285, 2).isEmpty() ? QStringLiteral("OAuth") : GetLangStrItem(6285, 2));
    // The counter-check with an ordinary login, whose password field must hide what is typed.
    TAccountEditDialog p(*FPOP);
    p.show();
    p.Pages->setCurrentIndex(1);
    EXPECT_FALSE(p.ReOAuthBtn->isVisible());
    EXPECT_TRUE(p.InLoginEd->isVisible());
    EXPECT_EQ(p.InPassEd->echoMode(), QLineEdit::Password);
}

TEST_F(AccountEditUi, colourOfTheNormalTextIsStoredAsNone) {
    TAccountEditDialog d(*FPOP);
    d.ApplyColor(RGBColor(200, 10, 10));
    EXPECT_EQ(d.FColor, RGBColor(200, 10, 10));
    // Read from the dialog's palette and not assumed to be black, so the test holds under other
    // colour schemes. Setting a different colour before shows that FColor really changes back to
    // clNone.
    const QColor text = d.palette().color(QPalette::WindowText);
    d.ApplyColor(RGBColor(text.red(), text.green(), text.blue()));
    EXPECT_EQ(d.FColor, clNone);
    d.OKClick();
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetTextColor(), clNone);
}

TEST_F(AccountEditUi, theDefaultIconButtonShowsTheAccountsFolderTreePicture) {
    // The folder tree's pictures: 7 an account, 8 an IMAP account.
    for (const auto& [account, slot] : {std::pair{FPOP, 7}, std::pair{FIMAP, 8}}) {
        // A negative index means that no picture was chosen, which is the case where the default
        // one appears.
        ASSERT_LT(account->GetIconIndex(), 0);
        TAccountEditDialog d(*account);
        EXPECT_EQ(d.IconBtn->property("ImageIndex").toInt(), slot) << account->GetName().toStdString();
        const QPixmap want = MailFolderImages().Pixmap(slot);
        ASSERT_FALSE(want.isNull());
        EXPECT_FALSE(d.IconBtn->icon().isNull()) << account->GetName().toStdString();
        // The icon is asked for at the picture's own size so that nothing is scaled, and both
        // images get one format because QImage compares formats too.
        EXPECT_EQ(d.IconBtn->icon().pixmap(want.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                  want.toImage().convertToFormat(QImage::Format_ARGB32))
            << account->GetName().toStdString();
    }
}

TEST_F(AccountEditUi, identityEditsReachTheDefaultIdentityAndTheDatabaseOnOK) {
    TAccountEditDialog d(*FPOP);
    EXPECT_EQ(d.UserNameEd->text(), QStringLiteral("Pop User"));
    d.UserNameEd->setText(QStringLiteral("Renamed"));
    // The field writes to the dialog's own account at each change, before OK.
    EXPECT_EQ(d.FAccount->GetDefIdentity()->GetUserName(), QStringLiteral("Renamed"));
    EXPECT_NE(d.FAccount, FPOP); // a fresh copy, the caller's object unchanged
    EXPECT_EQ(FPOP->GetDefIdentity()->GetUserName(), QStringLiteral("Pop User"));
    d.OKClick();
    auto list = Reload();
    EXPECT_EQ(list->FindAccount(FPOP->GetidAccount())->GetDefIdentity()->GetUserName(), QStringLiteral("Renamed"));
}

TEST_F(AccountEditUi, failedStoreLeavesEveryRowAsBeforeAndKeepsTheEdits) {
    // A snapshot as texts, read from the database: number of servers, number of identities, then
    // the POP3 account's name, port and default user name. The indexes at the end of the test
    // follow this order.
    auto rows = [this] {
        QStringList r;
        for (const char* sql : {"select count(*) from MailSMTPServerView", "select count(*) from MailIdentityView"})
            r << QString::number(Count(QString::fromLatin1(sql)));
        auto list = Reload();
        TMailAccount* a = list->FindAccount(FPOP->GetidAccount());
        r << a->GetName() << QString::number(a->GetInPort()) << a->GetDefIdentity()->GetUserName();
        return r;
    };
    const QStringList before = rows();
    TAccountEditDialog d(*FPOP);
    FIMAP->SetidOutServer(FServerIDs[0]);
    FIMAP->Store(false);
    const QStringList beforeEdit = rows();
    d.AccNameEd->setText(QStringLiteral("Changed"));
    d.InPortEd->setText(QStringLiteral("2110"));
    d.UserNameEd->setText(QStringLiteral("Other"));
    d.FSMTPServers->FindServer(FServerIDs[1])->SetServer(QString()); // marked for deletion
    // An account id of -1 marks an identity for deletion. The default one is spared, so of the
    // account's two identities one goes.
    for (qsizetype i = 0; i < d.FAccount->GetIdentities().Count(); ++i) {
        TMailIdentity* identity = d.FAccount->GetIdentities().Get(i);
        if (identity->GetidIdentity() != d.FAccount->GetidIdentity()) identity->SetidAccount(-1);
    }
    // Stands for a store that fails at its last step, just before the commit.
    TAccountEditDialog::BeforeCommit = [] { throw std::runtime_error("disk full"); };
    // Shown so that isVisible() can tell below that the refused OK left the dialog open.
    d.show();
    d.OKClick();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(rows(), beforeEdit);
    EXPECT_EQ(d.AccNameEd->text(), QStringLiteral("Changed"));

    TAccountEditDialog::BeforeCommit = nullptr;
    // The same dialog tries again without new input, so the edits and both deletion marks must
    // have outlived the rollback.
    d.OKClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QStringList after = rows();
    EXPECT_EQ(after[0], QStringLiteral("1"));
    EXPECT_EQ(after[1], QString::number(before[1].toInt() - 1));
    EXPECT_EQ(after[2], QStringLiteral("Changed"));
    EXPECT_EQ(after[3], QStringLiteral("2110"));
    EXPECT_EQ(after[4], QStringLiteral("Other"));
}

TEST_F(AccountEditUi, changedPasswordStaysOutOfTheRowAndLoadsBack) {
    TAccountEditDialog d(*FPOP);
    EXPECT_EQ(d.InPassEd->text(), QStringLiteral("secret"));
    d.InPassEd->setText(QStringLiteral("n3w-Passw0rd"));
    d.OKClick();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // Plain SQL, because the account class hands the password back in clear, as the last check
    // shows.
    TSQL* q = DB->PrepareReadSQL(QStringLiteral("select InLogin from MailAccountView where idAccount=:P0"));
    q->Params()[0].SetAsInt64(FPOP->GetidAccount());
    q->ExecQuery();
    const QByteArray bytes = q->Fields(0).AsUTF8String().toUtf8();
    q->Close();
    EXPECT_FALSE(bytes.contains("n3w-Passw0rd"));
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetInPass(), QStringLiteral("n3w-Passw0rd"));
}

// A password is kept outside the rows; an OK whose rows are rolled back
// leaves the password the account had, and the next OK stores the new one.
TEST_F(AccountEditUi, aFailedStoreLeavesTheStoredPasswordAsItWas) {
    TAccountEditDialog d(*FPOP);
    d.InPassEd->setText(QStringLiteral("n3w-Passw0rd"));
    TAccountEditDialog::BeforeCommit = [] { throw std::runtime_error("disk full"); };
    d.show();
    d.OKClick();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetInPass(), QStringLiteral("secret"))
        << "the refused OK left its password behind";
    TAccountEditDialog::BeforeCommit = nullptr;
    // The dialog still holds the new password, so nothing is typed again.
    d.OKClick();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetInPass(), QStringLiteral("n3w-Passw0rd"));
}

TEST_F(AccountEditUi, anOutgoingServerThatIsGoneLeavesTheFirstChosenAndSavesIt) {
    // An id that neither of the two servers should have, as if the account's server had been
    // removed.
    FPOP->SetidOutServer(555555);
    FPOP->Store(false);
    TAccountEditDialog d(*FPOP);
    ASSERT_EQ(d.SMTPServersCB->count(), 2);
    EXPECT_EQ(d.SMTPServersCB->currentIndex(), 0);
    // Taken from the box, so the test doesn't presume how the servers are sorted.
    const qint64 first = d.SMTPServersCB->currentData().toLongLong();
    d.OKClick();
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetidOutServer(), first);
}

TEST_F(AccountEditUi, cancelLoadsTheEditedIdentitiesAgain) {
    // The step must be queued before ShowAccountEditDialog, which blocks until Cancel is clicked
    // in it.
    OnNextModal<TAccountEditDialog>([](TAccountEditDialog& d) {
        d.UserNameEd->setText(QStringLiteral("Not kept"));
        d.CancelBtn->click();
    });
    EXPECT_FALSE(ShowAccountEditDialog(*FPOP));
    // Checks the caller's object as well as the database, as the edit could have slipped into
    // either.
    EXPECT_EQ(FPOP->GetDefIdentity()->GetUserName(), QStringLiteral("Pop User"));
    EXPECT_EQ(Reload()->FindAccount(FPOP->GetidAccount())->GetDefIdentity()->GetUserName(), QStringLiteral("Pop User"));
}

TEST_F(AccountEditUi, pseudoAccountsOpenNoEditor) {
    TMailAccount* local = FList->AddNew();
    // Id 3 makes it a pseudo account; it isn't stored. No closing step is queued, so a modal
    // dialog that did open would hold up the test here.
    local->SetidAccount(3);
    EXPECT_FALSE(ShowAccountEditDialog(*local));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
