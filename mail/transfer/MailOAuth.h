#pragma once
// OAuth for mail logins: the access token of an account is renewed from its
// refresh token at the provider's token endpoint, and the provider tells
// the address the token belongs to (checked against the account's default
// identity before the token is used). The refresh token may come back
// rotated; the caller writes it back to the account. Every call is blocking
// and belongs to the calling worker thread.

#include "mail/model/MailOAuthService.h"
#include "mail/transfer/auth/OAuthSignIn.h"

#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TWebAPIClient;

using TMailOAuthLog = std::function<void(const QString&)>;

// The account's e-mail; renews the access token first when it is empty and
// once more when the service refuses it. Raises EMailOAuthError when the
// refresh is refused.
QString GoogleAccountEMail(QString& AccessToken, QString& RefreshToken, const TMailOAuthLog& Log);
// The provider's routine for the service (MSMailRefreshTokens,
// YandexGetTokens and YahooGetTokens without a code); returns the e-mail
// (empty for an unknown service). A refused renewal raises EMailOAuthError
// with the program's text and the provider's reason. Log, when given,
// receives the traffic (scrubbed).
QString RefreshMailOAuthToken(TMailOAuthService Service, QString& AccessToken, QString& RefreshToken,
                              TLog* Log);

// Google's sign-in for mail: the authorisation address (PKCE S256, a random
// state, the login hint) that returns to RedirectURI, the code grant of
// the last address made (the granted scope kept for GoogleScopeGranted),
// and the whole browser sign-in through the loopback listener. Failures of
// the grant raise EMailOAuthError; nothing is stored.
QString GoogleMailAuthURL(const QString& LoginHint, const QString& RedirectURI);
void GoogleGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, TLog* Log);
// The scope the last grant reported (empty when it named none).
QString GoogleGrantedScope();
// Empty, or both Gmail's full mail scope and the e-mail scope.
bool GoogleScopeGranted();

// --- Google's sign-in for the Google clients ------------------------------------
// The redirect of every Google sign-in: the loopback listener's address on
// [CloudApps] GoogleRedirectPort. The authorisation address and the code
// exchange both take it from here, so they always agree.
QString GoogleRedirectURI();
// The authorisation address for the kinds asked for (userinfo.email always
// last), with a random state that the redirect must bring back. Every
// value is form-encoded.
QString GoogleAuthURL(bool Calendar, bool Tasks, bool Drive, bool Contacts, bool Mail);
// GoogleMailAuthURL on GoogleRedirectURI.
QString GoogleMailAuthURL(const QString& LoginHint);
// The code of a redirect text: after "code=" (found without regard to
// case, taken from the text itself) up to the next "&"; a text without
// "code=" is the listener's bare code, unless it is an address (a refusal
// such as "error=access_denied"), which gives none.
QString GoogleAuthCodeOf(const QString& Redirect);
// Opens URL in the browser and waits for the redirect on the loopback
// listener; the code, empty after Cancel or a redirect without one. Only
// a redirect carrying the URL's state is taken.
QString GoogleBrowserAuthCode(const QString& URL);

// The scope granted by the last successful code exchange; empty when the
// answer named none. Written and read on the user-interface thread.
extern QString LastGoogleTokenScope;

// The two request forms of Google's token endpoint, each value form-encoded.
QByteArray GoogleCodeExchangeForm(const QString& ClientID, const QString& ClientSecret, const QString& Code,
                                  const QString& RedirectURI);
QByteArray GoogleRefreshForm(const QString& ClientID, const QString& ClientSecret, const QString& RefreshToken);
// "/o/oauth2/token" below [CloudApps] GoogleAuthURL.
QString GoogleTokenURL();
// The refresh grant every Google client sends when it holds no access token
// but a refresh token: true when API holds a new access token (and the
// rotated refresh token, when one came). A refused grant (400, 401) gives
// false; transport failures and other statuses raise.
bool GoogleRefreshGrant(TWebAPIClient& API, const QString& ClientID, const QString& ClientSecret,
                        const QString& TokenURL = QString());
// The code exchange with the program's client on GoogleRedirectURI: true
// and both tokens (RefreshToken empty when none came) on status 200 with an
// access token, and LastGoogleTokenScope set; false otherwise, nothing
// changed. Never raises for the network or a status.
bool GoogleGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken);

// The error of a Google client that cannot get an access token (text 4273).
class EGoogleTokenError : public EVexaError {
public:
    EGoogleTokenError();
};

// The handler a sync run or a Meet operation gives each Google client it
// creates.
struct TTokenErrorClass {
    [[noreturn]] static void OnTokenError(const void* Sender);
};
