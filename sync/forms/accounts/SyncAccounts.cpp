#include "sync/forms/accounts/SyncAccounts.h"

#include "admin/options/OptionsSyncHooks.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/UIValues.h"
#include "core/web/WebAPIClient.h"
#include "core/utils/LangText.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "sync/dav/WebDAV.h"
#include "sync/forms/accounts/CloudLoginDlg.h"
#include "sync/forms/accounts/GoogleCalDlg.h"
#include "sync/forms/accounts/SyncWizard.h"
#include "sync/google/InputCode.h"
#include "sync/outlook/MAPISession.h"
#include "ui/shell/ShellServices.h"

namespace {

bool SAHasKind(TItemTypes Types, TItemType Kind) {
    return (Types & ItemTypeBit(Kind)) != 0;
}

} // namespace

void RegisterSyncAccountHooks() {
    TOptionsSyncHooks& hooks = OptionsSyncHooks();
    hooks.GoogleAuthCode = [](TItemTypes Kinds) {
        return GoogleBrowserAuthCode(GoogleAuthURL(SAHasKind(Kinds, itTask), SAHasKind(Kinds, itToDo),
                                                   SAHasKind(Kinds, itNote) || SAHasKind(Kinds, itPassEntry),
                                                   SAHasKind(Kinds, itContact), false));
    };
    hooks.GoogleGetTokens = [](const QString& Code, QString& AccessToken, QString& RefreshToken, QString& Scope) {
        if (!::GoogleGetTokens(Code, AccessToken, RefreshToken)) return false;
        Scope = LastGoogleTokenScope;
        return true;
    };
    hooks.GoogleScopeSufficient = [](const QString& Scope, TItemTypes Kinds) {
        return ::GoogleScopeSufficient(Scope, Kinds);
    };
    // No embedded web view here: the sign-in goes through the system
    // browser and the loopback redirect.
    hooks.MicrosoftSignIn = [](TItemTypes Kinds, QString& AccessToken, QString& RefreshToken) {
        const bool events = SAHasKind(Kinds, itTask), todos = SAHasKind(Kinds, itToDo);
        const bool files = SAHasKind(Kinds, itNote), contacts = SAHasKind(Kinds, itContact);
        const QString code = WebViewAuthCode(MSAuthURL(events, todos, files, contacts, false));
        if (code.isEmpty()) throw EVexaError(GetLangStr(4270));
        QString access, refresh, email;
        MSGetTokens(code, access, refresh, email, nullptr, MSGraphScopes(events, todos, files, contacts, false));
        AccessToken = access;
        RefreshToken = refresh;
    };
    hooks.ShowGoogleCalDialog = [](TItemTypes Kinds, QString& AccessToken, QString& RefreshToken,
                                   QString& Selected) {
        return ::ShowGoogleCalDialog(Kinds, AccessToken, RefreshToken, Selected);
    };
    hooks.ListDefaultStores = [](QStringList& List, int& DefaultIndex, bool WithNames) {
        ListDefaultStores(List, DefaultIndex, WithNames);
    };
    hooks.ListMAPIProfiles = [](QStringList& List, int& DefaultIndex) { ListMAPIProfiles(List, DefaultIndex); };
    hooks.ListProfileStores = [](const QString& ProfileName, QStringList& List, int& DefaultIndex) {
        ListProfileStores(ProfileName, List, DefaultIndex);
    };

    // The backup page: the maker's cloud login, the Drive-only Google
    // sign-in, OneDrive on the loopback redirect and the cloud quota.
    hooks.AskCloudLogin = [](QString& Login, QString& Password) { return ::AskCloudLogin(Login, Password); };
    hooks.GoogleDriveAuthCode = [] { return GoogleBrowserAuthCode(GoogleAuthURL(false, false, true, false, false)); };
    hooks.OneDriveAuthCode = [](const QString& Scopes) {
        const QString client = Settings::CloudApps::MicrosoftClientID.Get().trimmed();
        if (client.isEmpty()) throw EVexaError(MissingRegistrationText(Settings::CloudApps::MicrosoftClientID));
        const QString url = WebAPIBaseURL(Settings::CloudApps::MicrosoftAuthURL.Get()) +
                            QStringLiteral("/common/oauth2/v2.0/authorize?client_id=") + OCQueryValue(client) +
                            QStringLiteral("&prompt=login&scope=") + OCQueryValue(Scopes) +
                            QStringLiteral("&response_type=code&redirect_uri=") +
                            OCQueryValue(Settings::CloudApps::MicrosoftRedirectURL.Get()) + QStringLiteral("&state=") +
                            NewOAuthState();
        return BrowserAuthCode(url);
    };
    hooks.OneDriveGetTokens = [](const QString& Code, const QString& Scopes) {
        QString access, refresh, email;
        MSGetTokens(Code, access, refresh, email, nullptr, Scopes);
        if (refresh.isEmpty()) throw EVexaError(GetLangStr(4270));
        return refresh;
    };
    hooks.WebDAVQuota = [](const QString& URL, const QString& Login, const QString& Password, qint64& Available,
                           qint64& Used) {
        TWebDAV dav;
        dav.SetUserName(Login);
        dav.SetPassword(Password);
        dav.SetProxyServer(UIValues::Proxy::Host.Get());
        dav.SetProxyPort(quint16(UIValues::Proxy::Port.Get()));
        dav.SetProxyUsername(UIValues::Proxy::Username.Get());
        dav.SetProxyPassword(UIValues::Proxy::Password.Get());
        const int type = UIValues::Proxy::Type.Get();
        dav.SetProxyType(type >= 1 && type <= 3 ? TProxyType(type) : ptNone);
        dav.SetBaseURL(URL);
        TWDObject* root = dav.RootObject();
        if (!root) return false;
        Available = root->AvailableBytes();
        Used = root->UsedBytes();
        return true;
    };
}
