#pragma once
// The entry points of the mail account set-up and the hooks it fills: the
// add-account command of the shell, the mail window's wizard hook, the mail
// engine's provider look-up and OAuth sign-in. InstallMailSetup() puts them
// in place at start-up. The OpenPGP set-up wizard is reached through
// SetPGPWizardHook, which the OpenPGP part fills.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TMailAccount;

// A new account in the open database through the wizard; true when one was stored.
bool AddMailAccount();
// The wizard on an account the caller appended to its list; true on OK
// (then, when asked for, mail is checked at once).
bool RunAccountWizard(TMailAccount& Account);

using TPGPWizardHook = std::function<void(TMailAccount& Account)>;
void SetPGPWizardHook(TPGPWizardHook Hook);
// Runs the hook; without one, a log line says so.
void RunPGPWizardHook(TMailAccount& Account);

// The provider's OAuth consent for the account (the engine's AuthorizeAccount
// hook): true when a refresh token
// came for LoginHint's mailbox; it is then the account's incoming password
// (not yet stored).
bool AuthorizeMailAccount(TMailAccount& Account, const QString& LoginHint);

// The account editor's fields a new sign-in changes.
struct TReOAuthOutServer {
    QString Host;
    int Port = 587;
    int SSL = 1;
    QString Login;        // "XOAUTH2" for an OAuth server
    QString DisplayLogin; // the address of an OAuth server
    QString Password;
    bool Added = false;
};
struct TReOAuthFields {
    QString Address;
    bool IMAP = true;
    QString InHost;
    int InPort = 993;
    int InSSL = 2;
    QString InLogin;
    QString InPassword;
    std::vector<TReOAuthOutServer> OutServers;
};
// The sign-in again of an OAuth account in its editor. Provider: the
// account's (0 unknown, 1 Google, 2 Outlook, 3 Microsoft 365, 4 Yandex,
// 5 Yahoo, as TMailOAuthService). True when anything changed.
bool ReOAuthAccount(int Provider, TReOAuthFields& Fields);
// The part after a successful sign-in (tests): Token given, matching
// outgoing servers get it, or a new one is added; the incoming fields set.
void ApplyReOAuth(int Provider, const QString& Token, const QString& EMail, TReOAuthFields& Fields);

// Installs the hooks and registers the main window's mail accounts
// interface; called once at start-up.
void InstallMailSetup();
