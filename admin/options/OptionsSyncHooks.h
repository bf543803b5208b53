#pragma once
// What the sync accounts page of the options dialog needs from the sync
// adapters above it: the Google and Microsoft sign-ins, the Google calendar
// chooser and the Outlook store lists; and what the backup page needs: the
// cloud sign-ins of its four targets and the maker's cloud quota. The account dialogs' library
// (sync/forms/accounts) fills it at start-up. An empty entry makes its
// action fail with an error the page shows; the account keeps its values.

#include "core/items/SyncInfo.h"

#include <QString>
#include <QStringList>
#include <functional>

struct TOptionsSyncHooks {
    // The browser sign-in to Google for the kinds: the code, empty when the
    // user gave none.
    std::function<QString(TItemTypes Kinds)> GoogleAuthCode;
    // The code exchange: true with both tokens and the scope text Google
    // granted (empty when it named none); false when it failed.
    std::function<bool(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& Scope)>
        GoogleGetTokens;
    // Whether a granted scope text covers the kinds and the e-mail scope.
    std::function<bool(const QString& Scope, TItemTypes Kinds)> GoogleScopeSufficient;
    // The Microsoft sign-in and code exchange for the kinds; raises on failure.
    std::function<void(TItemTypes Kinds, QString& AccessToken, QString& RefreshToken)> MicrosoftSignIn;
    // The Google calendar chooser; Selected is the comma list of ids.
    std::function<bool(TItemTypes Kinds, QString& AccessToken, QString& RefreshToken, QString& Selected)>
        ShowGoogleCalDialog;
    // The Outlook lists; none of them raises.
    std::function<void(QStringList& List, int& DefaultIndex, bool WithNames)> ListDefaultStores;
    std::function<void(QStringList& List, int& DefaultIndex)> ListMAPIProfiles;
    std::function<void(const QString& ProfileName, QStringList& List, int& DefaultIndex)> ListProfileStores;
    // The backup page's cloud sign-ins and the maker's cloud quota.
    // The maker's cloud login dialog without options, opened with Login and
    // Password: true with the checked login and password, false on Cancel.
    std::function<bool(QString& Login, QString& Password)> AskCloudLogin;
    // The browser sign-in to Google asking for the Drive scope alone: the
    // code, empty when none came (the exchange is GoogleGetTokens).
    std::function<QString()> GoogleDriveAuthCode;
    // The browser sign-in to Microsoft for Scopes on the loopback redirect:
    // the code, empty when none came; raises when the listener fails.
    std::function<QString(const QString& Scopes)> OneDriveAuthCode;
    // Its code exchange with Scopes as the custom scopes: the refresh
    // token; raises on failure.
    std::function<QString(const QString& Code, const QString& Scopes)> OneDriveGetTokens;
    // The quota of the WebDAV folder at URL, with the proxy settings: true
    // with the available and used bytes; false or a raise when unknown.
    std::function<bool(const QString& URL, const QString& Login, const QString& Password, qint64& Available,
                       qint64& Used)>
        WebDAVQuota;
};
TOptionsSyncHooks& OptionsSyncHooks();

// Raises the error of an action whose entry nobody filled (text 4328).
[[noreturn]] void RaiseSyncHookMissing();
