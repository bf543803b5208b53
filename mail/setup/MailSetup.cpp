/*
 * Runs the mail account set-up: the wizard for a new account, the OAuth sign-in for new and
 * existing accounts, and the table of calls by which other parts reach them. SignIn does the
 * browser consent and the token exchange for both AuthorizeMailAccount and ReOAuthAccount, and
 * each of them compares the mailbox that signed in with the expected address before it uses the
 * token. The OpenPGP wizard is called through a stored hook, so the account wizard needs no direct
 * link to it. InstallMailSetup has to run before the shell, the mail window or the mail engine can
 * reach this code.
 */
#include "mail/setup/MailSetup.h"

#include "mail/setup/AccountEditDlg.h"
#include "mail/setup/CannedRespDlg.h"
#include "mail/setup/MessagesSubFrm.h"
#include "mail/setup/PGPKeysFrm.h"
#include "mail/setup/PGPWizardDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/db/schema/Database.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailIcons.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MessageServerQueue.h"
#include "mail/model/MailOAuthService.h"
#include "mail/setup/AccountWizardDlg.h"
#include "mail/setup/MailDetect.h"
#include "mail/setup/MailPresets.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/window/MessageWindowHooks.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QApplication>
#include <QCheckBox>
#include <mutex>

namespace {

// Held for the assignment and for the copy of GPGPWizard, never while the hook itself runs.
std::mutex GHookLock;
TPGPWizardHook GPGPWizard;

struct TProviderHosts {
    const char* IMAP;
    const char* POP;
    const char* SMTP;
};
// The default hosts serve mosOffice365 but also any value not listed, so the provider must be
// settled before the call; ReOAuthAccount does that by mapping unknown values to Google.
TProviderHosts HostsOf(int Provider) {
    switch (Provider) {
    case mosGoogle: return {"imap.gmail.com", "pop.gmail.com", "smtp.gmail.com"};
    case mosOutlook: return {"imap-mail.outlook.com", "pop-mail.outlook.com", "smtp-mail.outlook.com"};
    case mosYandex: return {"imap.yandex.com", "pop.yandex.com", "smtp.yandex.com"};
    case mosYahoo: return {"imap.mail.yahoo.com", "pop.mail.yahoo.com", "smtp.mail.yahoo.com"};
    default: return {"outlook.office365.com", "outlook.office365.com", "smtp.office365.com"};
    }
}

// The code and tokens of one sign-in; empty refresh token on any failure.
QString SignIn(int Provider, const QString& LoginHint, QString& EMail, bool& Refused) {
    // Set only in the Google branch, when the sign-in worked but mail access was not granted. It
    // lets a caller tell that case from a cancelled or failed sign-in, which also returns an empty
    // token.
    Refused = false;
    // The Yahoo verifier is declared outside both try blocks because the link and the later token
    // exchange must use the same one.
    QString code, verifier;
    try {
        if (Provider == mosGoogle) code = GoogleBrowserAuthCode(GoogleMailAuthURL(LoginHint));
        else if (Provider == mosYahoo) {
            // No embedded browser here: the provider shows the code, the user pastes it.
            OpenLink(YahooAuthURL(LoginHint, verifier));
            QString pasted;
            // A cancelled prompt leaves the code empty, which ends below as a sign-in without a
            // result.
            if (InputText(QApplication::activeWindow(), GetLangStr(6442), GetLangStr(4293), pasted))
                code = pasted.trimmed();
        } else if (Provider == mosYandex) code = BrowserAuthCode(YandexAuthURL(LoginHint));
        else code = BrowserAuthCode(MSMailAuthURL(LoginHint));
    } catch (const std::exception& e) {
        MailWizardLog(QStringLiteral("Sign-in: ") + QString::fromUtf8(e.what()));
        code.clear();
    }
    if (code.isEmpty()) return {};
    ShowStatus(QString(), GetLangStr(6665), false);
    QString access, refresh;
    try {
        if (Provider == mosGoogle) {
            GoogleGetTokens(code, access, refresh, nullptr);
            // The user can finish the Google sign-in and still withhold mail access, so having
            // tokens is not enough. This early return skips the HideStatus at the end and
            // therefore calls its own.
            if (!GoogleScopeGranted() || refresh.isEmpty()) {
                Refused = !GoogleScopeGranted();
                HideStatus();
                return {};
            }
            // Google's exchange does not give the address, so it is asked for afterwards with the
            // new tokens.
            EMail = GoogleAccountEMail(access, refresh, {});
        } else if (Provider == mosYahoo) YahooGetTokens(code, access, refresh, EMail, verifier, nullptr);
        else if (Provider == mosYandex) YandexGetTokens(code, access, refresh, EMail, nullptr);
        else MSMailGetTokens(code, access, refresh, EMail, nullptr);
    } catch (const std::exception& e) {
        MailWizardLog(QStringLiteral("Token exchange failed"));
        // The refresh token may already be filled when a later step throws, such as the request
        // for the Google address. Clearing it keeps the rule that a failure returns an empty
        // token.
        refresh.clear();
    }
    HideStatus();
    return refresh;
}

} // namespace

void InstallMailProviderLookup();

int LookupMailProviderOrdinal(const QString& EMail) {
    return int(GetMailProvider(EMail));
}

bool AddMailAccount() {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TMailAccountList list(*db);
    TMailAccount* account = list.AddNew();
    return RunAccountWizard(*account);
    // The list (and an unstored account with it) goes here.
}

bool RunAccountWizard(TMailAccount& Account) {
    TAccountWizardDialog dialog(QApplication::activeWindow());
    dialog.FAccount = &Account;
    const bool ok = dialog.exec() == QDialog::Accepted;
    // The dialog is closed but still alive here, so its check box can be read after exec()
    // returns.
    if (ok && dialog.CheckMailNowCB->isChecked()) CheckMail(Account, false);
    return ok;
}

void SetPGPWizardHook(TPGPWizardHook Hook) {
    std::lock_guard<std::mutex> guard(GHookLock);
    GPGPWizard = std::move(Hook);
}

void RunPGPWizardHook(TMailAccount& Account) {
    TPGPWizardHook hook;
    {
        // The hook is copied under the lock and called after it is released. The wizard may stay
        // open for long, and a hook that called SetPGPWizardHook would otherwise wait for a lock
        // its own thread holds.
        std::lock_guard<std::mutex> guard(GHookLock);
        hook = GPGPWizard;
    }
    if (!hook) {
        MailWizardLog(QStringLiteral("The OpenPGP set-up wizard is not available"));
        return;
    }
    hook(Account);
}

bool AuthorizeMailAccount(TMailAccount& Account, const QString& LoginHint) {
    const int provider = Account.GetOAuthService();
    if (provider == mosUnknown) return false;
    QString email;
    bool refused = false;
    const QString token = SignIn(provider, LoginHint, email, refused);
    if (token.isEmpty()) return false;
    // The browser may be signed in to another mailbox than the one being set up, so its token is
    // rejected. Letter case does not count.
    if (email.toLower() != LoginHint.toLower()) {
        ShowMessageBox(MailSetupFormat(GetLangStr(4290), {email, LoginHint}), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    Account.SetInPass(token);
    return true;
}

void ApplyReOAuth(int Provider, const QString& Token, const QString& EMail, TReOAuthFields& Fields) {
    const TProviderHosts hosts = HostsOf(Provider);
    Fields.InPassword = Token;
    bool matched = false;
    // Each server that matches gets the token, not just the first, and keeps its host, port and
    // SSL value. A password login for the same address is left alone.
    for (TReOAuthOutServer& s : Fields.OutServers)
        if (s.Login == QLatin1String("XOAUTH2") && s.DisplayLogin.compare(EMail, Qt::CaseInsensitive) == 0) {
            s.Password = Token;
            matched = true;
        }
    if (!matched) {
        TReOAuthOutServer s;
        s.Host = QString::fromLatin1(hosts.SMTP);
        s.Login = QStringLiteral("XOAUTH2");
        s.DisplayLogin = EMail;
        s.Password = Token;
        // Port and SSL value go in pairs, 465 with 2 and 587 with 1, so the two lines have to
        // change together.
        s.Port = Provider == mosGoogle ? 465 : 587;
        s.SSL = Provider == mosGoogle ? 2 : 1;
        s.Added = true;
        Fields.OutServers.push_back(s);
    }
    Fields.InLogin = QStringLiteral("XOAUTH2");
    Fields.InSSL = 2;
    // A Google account with IMAP false gets pop.gmail.com and port 995; with IMAP true it gets
    // imap.gmail.com and port 993.
    if (Provider == mosGoogle && !Fields.IMAP) {
        Fields.InHost = QString::fromLatin1(hosts.POP);
        Fields.InPort = 995;
    } else {
        Fields.InHost = QString::fromLatin1(hosts.IMAP);
        Fields.InPort = 993;
    }
}

bool ReOAuthAccount(int Provider, TReOAuthFields& Fields) {
    // An unknown provider (0) is handled as Google. This is settled before SignIn so that the
    // consent page, the hosts and the ports all follow the same choice.
    if (Provider != mosOutlook && Provider != mosOffice365 && Provider != mosYandex && Provider != mosYahoo)
        Provider = mosGoogle;
    QString email;
    bool refused = false;
    const QString token = SignIn(Provider, Fields.Address, email, refused);
    if (token.isEmpty()) {
        // Only withheld mail access is explained to the user; a cancelled sign-in ends silently
        // and an exception leaves a log line.
        if (refused) ShowMessageBox(GetLangStr(4320), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    if (email.toLower() != Fields.Address.toLower()) {
        ShowMessageBox(MailSetupFormat(GetLangStr(4290), {email, Fields.Address}), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    // Apart from letter case the two addresses are equal by now. The choice decides only how the
    // address is written in a newly added server, since ApplyReOAuth matches without regard to
    // case.
    ApplyReOAuth(Provider, token, Provider == mosGoogle ? email : Fields.Address, Fields);
    return true;
}

namespace {

// The accounts, the OpenPGP windows and the mail store's notice texts and
// sender icons as the main window asks them.
class TMailAccountsShell final : public IMailAccountsShell {
public:
    // The leading :: is needed: without it the name would find this method and call itself for
    // ever.
    void AddMailAccount() override { ::AddMailAccount(); }
    void ShowPGPKeys() override { ShowPGPKeysForm(); }
    void RunPGPWizard() override { ::RunPGPWizard(); }
    qint64 DefaultMailAccount(TDB& DB) override { return GetDefAccountID(DB); }
    qint64 MessageAccount(TDB& DB, qint64 idMessage) override {
        const qint64 account = GetFolderAccountID(DB, GetMessageFolderID(DB, idMessage));
        // The shell gets 0 for a message without an account, where the folder look-up says -1.
        return account == -1 ? qint64(0) : account;
    }
    QString MailAccountName(qint64 idAccount) override {
        TDatabase* db = MainDatabase();
        if (!db || !db->Connected()) return QString();
        TMailAccountList accounts(*db);
        accounts.LoadAll();
        // The account belongs to the local list and goes with it, so the name is returned and not
        // the pointer.
        const TMailAccount* account = accounts.FindAccount(idAccount);
        return account ? account->GetName() : QString();
    }
    bool NewMailNotice(qint64 idMessage, QString& Sender, QString& Subject, QString& Body) override {
        TDatabase* db = MainDatabase();
        return db && MessageNoticeTexts(*db, idMessage, Sender, Subject, Body);
    }
    void DrawSenderIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name,
                        bool InitialsOnly) override {
        DrawProgramSenderIcon(Canvas, Rect, Address, Name, InitialsOnly);
    }
    void ClearSenderPictures() override { FreeProgramMailIcons(); }
};

// Registered by address, so it has to live as long as the program.
TMailAccountsShell MailAccountsShell;

} // namespace

void InstallMailSetup() {
    RegisterShellInterface<IMailAccountsShell>(&MailAccountsShell);
    MessageWindowHooks().RunAccountWizard = [](TMailAccount& Account) { return RunAccountWizard(Account); };
    MessageWindowHooks().ShowEditDialog = [](TMailAccount& Account) { return ShowAccountEditDialog(Account); };
    InstallTodayMailPane();
    SetAuthorizeAccountHook([](TMailAccount& Account, const QString& EMail) { return AuthorizeMailAccount(Account, EMail); });
    InstallMailProviderLookup();
    // The OpenPGP key manager and wizard: the Tools commands, the mail
    // window's and composer's key-manager calls, the account wizard's
    // OpenPGP step.
    MessageWindowHooks().ShowPGPKeysForm = [] {
        ShowPGPKeysForm();
        // Tells the mail window whether the key window really exists after the call.
        return PGPKeysFormInstance() != nullptr;
    };
    // The account is ignored: the account wizard's step opens the same wizard as the shell
    // command.
    SetPGPWizardHook([](TMailAccount&) { RunPGPWizard(); });
    // The canned responses and signatures dialogs of the fields and the composer.
    InstallCannedRespDialog();
}
