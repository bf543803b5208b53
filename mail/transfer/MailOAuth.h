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
