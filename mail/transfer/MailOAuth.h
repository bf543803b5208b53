#pragma once
// OAuth for mail logins: the access token of an account is renewed from its
// refresh token at the provider's token endpoint, and the provider tells
// the address the token belongs to (checked against the account's default
// identity before the token is used). The refresh token may come back
// rotated; the caller writes it back to the account. Every call is blocking
// and belongs to the calling worker thread.

#include "mail/model/MailOAuthService.h"

#include <QString>
#include <functional>

using TMailOAuthLog = std::function<void(const QString&)>;

// The account's e-mail; renews the access token first when it is empty and
// once more when the service refuses it. Raises EMailOAuthError when the
// refresh is refused.
QString GoogleAccountEMail(QString& AccessToken, QString& RefreshToken, const TMailOAuthLog& Log);
// Reads the e-mail with the Graph scopes, then gets a new access token for
// the mail servers' scopes; both grants may rotate the refresh token.
QString MSMailRefreshTokens(QString& AccessToken, QString& RefreshToken, const TMailOAuthLog& Log);
// With an empty Code: refresh from RefreshToken; otherwise the code grant.
// EMail receives the account's address. False when the provider gave no token.
bool YandexGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                     const TMailOAuthLog& Log);
bool YahooGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                    const TMailOAuthLog& Log);

// The provider's routine for the service; returns the e-mail (empty for an
// unknown service).
QString RefreshMailOAuthToken(TMailOAuthService Service, QString& AccessToken, QString& RefreshToken,
                              const TMailOAuthLog& Log);
// The scopes of the mail servers on Microsoft's mail resource.
QString MSMailServerScopes();
