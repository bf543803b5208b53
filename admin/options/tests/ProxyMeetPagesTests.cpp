// The proxy page's enabling rules and the Google Meet page's authorisation
// through the calendar module's hooks, over a program database.

#include "admin/options/OptionsDlg.h"
#include "admin/options/ProxyMeetPages.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Each test seeds UIValues::Proxy or the program's Google Meet account, calls Show to build a
// dialog from those globals, works its controls, and then compares three things: the controls, the
// dialog's own copy of the account and the globals. Seeding has to come before Show, because the
// pages take their values when the dialog is shown. Proxy values, account, hooks and texts are
// process-wide, so SetUp starts from a known state and TearDown clears what a test has seeded.
class ProxyMeetPagesTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        // The Meet page skips its token check while offline, so the test that counts checks needs
        // the flag off from the start.
        OfflineMode = false;
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = true;
        OptionsPageHooks() = TOptionsPageHooks();
        TasksFormParts() = TTasksFormParts();
        SetLangTexts({{961, QStringLiteral("Authorised as %s")},
                      {962, QStringLiteral("Not authorised")},
                      {999, QStringLiteral("Authorise")},
                      {1363, QStringLiteral("Authorise again")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // Open is called through the base class, so the name is looked up in TDB and not among the
        // members of TDatabase.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // The global only borrows the pointer; Program stays the owner.
        SetMainDatabase(Program.get());
        SetAccount({}, {});
        ClearProxy();
    }
    void TearDown() override {
        // The dialog goes first, while the database, hooks and texts it was built over still
        // exist.
        Dialog.reset();
        SetAccount({}, {});
        ClearProxy();
        // Hooks set by the tests capture local variables by reference, so none may stay behind for
        // a later test to call.
        TasksFormParts() = TTasksFormParts();
        // Cleared before Program is deleted, or the global would point at a destroyed database.
        SetMainDatabase(nullptr);
        Program.reset();
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }
    // A type of -1 lies outside the values 1 to 3 that the tests store, so a test that seeds
    // nothing here inherits no proxy from the one before.
    static void ClearProxy() {
        UIValues::Proxy::Type = -1;
        UIValues::Proxy::Host = QString();
        UIValues::Proxy::Port = 0;
        UIValues::Proxy::Username = QString();
        UIValues::Proxy::Password = QString();
    }
    // The account object is const and can still be assigned through, because it only refers to
    // strings kept elsewhere. Writing to its members changes the program's account itself.
    static void SetAccount(const QString& Token, const QString& EMail) {
        const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
        account.RefreshToken = Token;
        account.EMail = EMail;
    }
    // The returned page belongs to Dialog. A second call deletes the earlier dialog, so a
    // reference from the first call must not be used after it.
    TProxyMeetPages& Show() {
        Dialog = std::make_unique<TOptionsDialog>();
        Dialog->FormShow();
        TProxyMeetPages* pages = ProxyMeetPagesOf(*Dialog);
        EXPECT_NE(pages, nullptr);
        return *pages;
    }
    // Every control of the proxy group, two levels deep.
    QList<QWidget*> ProxyControls(TProxyMeetPages& P) {
        QList<QWidget*> all;
        // Both searches take direct children only. Parts that Qt nests deeper inside a control
        // stay out of the list, and their state is not judged.
        for (QWidget* child : P.ProxyGB->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            all << child;
            all << child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        }
        return all;
    }

    // Declared before Dialog, so it is destroyed after it even without the explicit resets in
    // TearDown.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TOptionsDialog> Dialog;
};

TEST_F(ProxyMeetPagesTest, theLoginFieldsFollowTheProxySwitchTheTypeAndTheLoginBox) {
    UIValues::Proxy::Type = 1;
    UIValues::Proxy::Username = QStringLiteral("me");
    UIValues::Proxy::Password = QStringLiteral("pw");
    TProxyMeetPages& p = Show();
    ASSERT_TRUE(p.ProxyAuthCB->isChecked());
    struct TCase {
        bool Proxy;
        const char* Type;
        bool Login;
        bool AuthEnabled;
        bool FieldsEnabled;
    };
    // SOCKS4 takes no login here, so its row has the box and the fields off although the box is
    // ticked. In the fourth row the box is available but unticked, which turns off the fields
    // alone. In the last row the proxy switch overrides type and login.
    const TCase cases[] = {
        {true, "HTTP/HTTPS", true, true, true},  {true, "SOCKS5", true, true, true},
        {true, "SOCKS4", true, false, false},    {true, "SOCKS5", false, true, false},
        {false, "HTTP/HTTPS", true, false, false},
    };
    for (const TCase& c : cases) {
        // setChecked does not emit clicked, so the handler is called by hand once both boxes are
        // set. The type comes last and tests the combo box's own reaction: in the SOCKS4 row the
        // handler still sees SOCKS5 from the row before, and only the change of type turns the
        // login off.
        p.ProxyCB->setChecked(c.Proxy);
        p.ProxyAuthCB->setChecked(c.Login);
        p.ProxyCBClick();
        p.ProxyTypeCB->setCurrentText(QString::fromLatin1(c.Type));
        EXPECT_EQ(p.ProxyAuthCB->isEnabled(), c.AuthEnabled) << c.Type << c.Proxy << c.Login;
        EXPECT_EQ(p.ProxyUserNameEd->isEnabled(), c.FieldsEnabled) << c.Type << c.Proxy << c.Login;
        EXPECT_EQ(p.ProxyPassEd->isEnabled(), c.FieldsEnabled) << c.Type << c.Proxy << c.Login;
    }
}

TEST_F(ProxyMeetPagesTest, untickingTheProxyDisablesEveryControlTwoLevelsDeepAndTickingEnablesThem) {
    // Type 3 is SOCKS5, which allows a login. With SOCKS4 the login controls would be off and the
    // first loop could not hold.
    UIValues::Proxy::Type = 3;
    TProxyMeetPages& p = Show();
    p.ProxyAuthCB->setChecked(true);
    p.ProxyAuthCBClick();
    const QList<QWidget*> controls = ProxyControls(p);
    // Guards the two loops: over an empty list they would pass without checking anything.
    ASSERT_GE(controls.size(), 7);
    for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Unlike setChecked, click emits clicked as a user's click does, so the page's handler runs
    // and the Apply button lights up.
    p.ProxyCB->click();
    ASSERT_FALSE(p.ProxyCB->isChecked());
    for (QWidget* w : controls) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());
}

TEST_F(ProxyMeetPagesTest, aStoredProxyIsShownAndTheLoginIsStoredOnlyWithTheLoginBox) {
    UIValues::Proxy::Type = 2;
    UIValues::Proxy::Host = QStringLiteral("proxy.lan");
    UIValues::Proxy::Port = 1080;
    TProxyMeetPages& p = Show();
    EXPECT_TRUE(p.ProxyCB->isChecked());
    EXPECT_EQ(p.ProxyTypeCB->currentText(), QStringLiteral("SOCKS4"));
    EXPECT_FALSE(p.ProxyAuthCB->isChecked());
    EXPECT_FALSE(p.ProxyAuthCB->isEnabled());
    // Leaving SOCKS4 makes the login box available but does not tick it. The name and password set
    // next are therefore in the edits and still not stored by the first OK.
    p.ProxyTypeCB->setCurrentText(QStringLiteral("SOCKS5"));
    p.ProxyUserNameEd->setText(QStringLiteral("me"));
    p.ProxyPassEd->setText(QStringLiteral("pw"));
    // Text that is no number is stored as port 0 and replaces the 1080 from before.
    p.ProxyPortEd->setText(QStringLiteral("no number"));
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(UIValues::Proxy::Type.Get(), 3);
    EXPECT_EQ(UIValues::Proxy::Port.Get(), 0);
    EXPECT_EQ(UIValues::Proxy::Username.Get(), QString());
    EXPECT_EQ(UIValues::Proxy::Password.Get(), QString());
    // Only the tick differs from the first OK; the edits still hold their texts, and now they are
    // stored.
    p.ProxyAuthCB->setChecked(true);
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(UIValues::Proxy::Username.Get(), QStringLiteral("me"));
    EXPECT_EQ(UIValues::Proxy::Password.Get(), QStringLiteral("pw"));
}

TEST_F(ProxyMeetPagesTest, theMeetStateShowsTheAccountOrTheInvitation) {
    struct TCase {
        QString Token, EMail;
        bool Authorised;
    };
    // Token and address are both needed: either one alone counts as not authorised.
    const TCase cases[] = {{"refresh", "me@example.org", true}, {"refresh", "", false}, {"", "me@example.org", false}};
    for (const TCase& c : cases) {
        SetAccount(c.Token, c.EMail);
        TProxyMeetPages& p = Show();
        EXPECT_EQ(p.GoogleMeetingLbl->text(),
                  c.Authorised ? QStringLiteral("Authorised as me@example.org") : QStringLiteral("Not authorised"));
        // isHidden reads the label's own flag. isVisible would be false anyway as long as the
        // dialog is not on screen.
        EXPECT_EQ(p.GoogleMeeting2Lbl->isHidden(), !c.Authorised);
        EXPECT_EQ(p.GoogleMeetingAuthBtn->text(),
                  c.Authorised ? QStringLiteral("Authorise again") : QStringLiteral("Authorise"));
        EXPECT_EQ(p.GoogleMeetingUnauthBtn->isEnabled(), c.Authorised);
    }
}

TEST_F(ProxyMeetPagesTest, anAuthorisationFillsTheDialogsCopyAndOnlyOKGivesItToTheProgram) {
    int calls = 0;
    // The hook leaves its result in the program's account. After the click that result is in the
    // dialog's two fields, while the program's account reads old-refresh.
    TasksFormParts().GoogleMeetAuthorize = [&](TDB&) {
        ++calls;
        const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
        account.RefreshToken = QStringLiteral("new-refresh");
        account.EMail = QStringLiteral("new@example.org");
        return true;
    };
    SetAccount(QStringLiteral("old-refresh"), QStringLiteral("old@example.org"));
    TProxyMeetPages& p = Show();
    p.GoogleMeetingAuthBtn->click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Dialog->FGoogleMeetToken, QStringLiteral("new-refresh"));
    EXPECT_EQ(Dialog->FGoogleMeetEMail, QStringLiteral("new@example.org"));
    EXPECT_EQ(p.GoogleMeetingLbl->text(), QStringLiteral("Authorised as new@example.org"));
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());
    // The program keeps its own account until OK.
    EXPECT_EQ(OptionsGoogleMeetAccount().RefreshToken, QStringLiteral("old-refresh"));
}

TEST_F(ProxyMeetPagesTest, givingUpTheSignInLeavesTheNotAuthorisedState) {
    // The hook reports failure and touches nothing, so it is the page that empties the dialog's
    // copy: the old authorisation is not kept after a failed attempt.
    TasksFormParts().GoogleMeetAuthorize = [](TDB&) { return false; };
    SetAccount(QStringLiteral("old-refresh"), QStringLiteral("old@example.org"));
    TProxyMeetPages& p = Show();
    p.GoogleMeetingAuthBtn->click();
    EXPECT_TRUE(Dialog->FGoogleMeetToken.isEmpty());
    EXPECT_TRUE(Dialog->FGoogleMeetEMail.isEmpty());
    EXPECT_EQ(p.GoogleMeetingLbl->text(), QStringLiteral("Not authorised"));
    EXPECT_FALSE(p.GoogleMeetingUnauthBtn->isEnabled());
    EXPECT_EQ(p.GoogleMeetingAuthBtn->text(), QStringLiteral("Authorise"));
}

TEST_F(ProxyMeetPagesTest, removingTheAuthorisationAndPressingOKStoresEmptyValues) {
    SetAccount(QStringLiteral("old-refresh"), QStringLiteral("old@example.org"));
    TProxyMeetPages& p = Show();
    p.GoogleMeetingUnauthBtn->click();
    EXPECT_EQ(p.GoogleMeetingLbl->text(), QStringLiteral("Not authorised"));
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());
    // Removing works on the dialog's copy; the program's account is emptied by OK.
    EXPECT_EQ(OptionsGoogleMeetAccount().RefreshToken, QStringLiteral("old-refresh"));
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_TRUE(OptionsGoogleMeetAccount().RefreshToken.isEmpty());
    EXPECT_TRUE(OptionsGoogleMeetAccount().EMail.isEmpty());
}

TEST_F(ProxyMeetPagesTest, anInvalidRememberedAuthorisationIsDroppedWhenThePageIsFirstShown) {
    int checks = 0;
    // The hook finds the remembered token in the program's account and clears it there. The page
    // takes this over into its label, yet the account reads stale again afterwards, since only OK
    // may change it.
    TasksFormParts().CheckGoogleMeetToken = [&](TDB&) {
        ++checks;
        const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
        EXPECT_EQ(account.RefreshToken, QStringLiteral("stale"));
        account.RefreshToken.clear();
        return false;
    };
    SetAccount(QStringLiteral("stale"), QStringLiteral("me@example.org"));
    TProxyMeetPages& p = Show();
    // Building the dialog asks nothing; the check waits until the page's node is focused.
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(Dialog->FocusNode(Dialog->FindPageNode(QStringLiteral("GoogleMeetingTS"))));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(p.GoogleMeetingLbl->text(), QStringLiteral("Not authorised"));
    EXPECT_EQ(OptionsGoogleMeetAccount().RefreshToken, QStringLiteral("stale"));
    // Leaving the page and coming back does not ask again: one check for each dialog.
    Dialog->FocusNode(Dialog->FindPageNode(QStringLiteral("GeneralTS")));
    Dialog->FocusNode(Dialog->FindPageNode(QStringLiteral("GoogleMeetingTS")));
    EXPECT_EQ(checks, 1);
    // Offline nothing is asked and the account stays.
    const bool wasOffline = OfflineMode;
    OfflineMode = true;
    // A new dialog has not used up its one check, so the count staying at 1 is owed to OfflineMode
    // alone. The reference p is dead from here on.
    TProxyMeetPages& offline = Show();
    Dialog->FocusNode(Dialog->FindPageNode(QStringLiteral("GoogleMeetingTS")));
    // Put back at once, because TearDown does not reset this flag.
    OfflineMode = wasOffline;
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(Dialog->FGoogleMeetToken, QStringLiteral("stale"));
    EXPECT_EQ(offline.GoogleMeetingLbl->text(), QStringLiteral("Authorised as me@example.org"));
}

} // namespace
