/*
 * Fills the hook tables through which the shell and the options reach the sync wizard, the Google
 * and Microsoft sign-ins, the calendar dialog and the store lists. Callers pass the wanted item
 * kinds as a bit set, which the sign-in hooks turn into one flag per permission. The hooks capture
 * nothing, so they stay usable after the registering function returns.
 */
#include "sync/framework/accounts/SyncAccounts.h"

#include "admin/options/OptionsSyncHooks.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "sync/framework/accounts/GoogleCalDlg.h"
#include "sync/framework/accounts/SyncWizard.h"
#include "sync/google/InputCode.h"
#include "sync/outlook/MAPISession.h"
#include "ui/shell/ShellServices.h"

namespace {

bool SAHasKind(TItemTypes Types, TItemType Kind) {
    return (Types & ItemTypeBit(Kind)) != 0;
}

} // namespace

void RegisterSyncAccountHooks() {
    ShellServicesTable().ShowSyncWizard = [](int SyncType) { ShowSyncWizard(SyncType, -1); };
    TOptionsSyncHooks& hooks = OptionsSyncHooks();
    hooks.GoogleAuthCode = [](TItemTypes Kinds) {
        // Notes and password entries share one flag: a set with just itPassEntry asks for the same
        // access as one with just itNote.
        return GoogleBrowserAuthCode(GoogleAuthURL(SAHasKind(Kinds, itTask), SAHasKind(Kinds, itToDo),
                                                   SAHasKind(Kinds, itNote) || SAHasKind(Kinds, itPassEntry),
                                                   SAHasKind(Kinds, itContact), false));
    };
    hooks.GoogleGetTokens = [](const QString& Code, QString& AccessToken, QString& RefreshToken, QString& Scope) {
        if (!::GoogleGetTokens(Code, AccessToken, RefreshToken)) return false;
        // The scope is not a result of the exchange but is left in a shared variable, so it is
        // read straight after a success. On failure Scope keeps the caller's value.
        Scope = LastGoogleTokenScope;
        return true;
    };
    hooks.GoogleScopeSufficient = [](const QString& Scope, TItemTypes Kinds) {
        return ::GoogleScopeSufficient(Scope, Kinds);
    };
    // No embedded web view here: the sign-in goes through the system
    // browser and the loopback redirect.
    hooks.MicrosoftSignIn = [](TItemTypes Kinds, QString& AccessToken, QString& RefreshToken) {
        // The same four flags build both the sign-in address and the scopes of the token request,
        // so the two must be changed together. A set with just itPassEntry sets none of them.
        const bool events = SAHasKind(Kinds, itTask), todos = SAHasKind(Kinds, itToDo);
        const bool files = SAHasKind(Kinds, itNote), contacts = SAHasKind(Kinds, itContact);
        const QString code = WebViewAuthCode(MSAuthURL(events, todos, files, contacts, false));
        // Without a code there is nothing to exchange; the error leaves before either token of the
        // caller is touched.
        if (code.isEmpty()) throw EVexaError(GetLangStr(4270));
        // The exchange writes to locals first, so an exception from it leaves the caller's tokens
        // as they were. The address it also returns is dropped.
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
}
