#pragma once
// OAuth for mail logins: the access token of an account is renewed from its
// refresh token at the provider's token endpoint, and the provider tells
// the address the token belongs to (checked against the account's default
// identity before the token is used). The refresh token may come back
// rotated; the caller writes it back to the account. Every call is blocking
// and belongs to the calling worker thread.

#include "mail/model/MailOAuthService.h"
#include "mail/transfer/auth/OAuthSignIn.h"

#include <QString>
#include <functional>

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
// The code of a browser sign-in with the service clients' listener; empty
// when none came.
QString GoogleBrowserAuthCode(const QString& LoginHint);
// The reversed Google client id: the URL scheme of Google's redirects.
QString MailAuthURLScheme();
