#pragma once
// The program's OAuth 2.0 sign-in with Microsoft, Yandex and Yahoo: scope
// lists and authorisation addresses (each with a random "state" that the
// redirect must bring back), the code caught in the browser through the
// loopback listener or the sign-in window, the code and refresh grants, and
// the account's e-mail address. Plain functions on the calling thread; the
// ones that wait for the user run on the user-interface thread. Failures
// raise; a failed sign-in changes none of the in-out arguments.

#include <QString>

class TLog;

// The Microsoft authorisation address for the Graph scopes asked for.
QString MSAuthURL(bool Calendars, bool Tasks, bool Files, bool Contacts, bool Mail);
// The same for a mail account: the mail scopes and the login hint.
QString MSMailAuthURL(const QString& LoginHint);
QString YandexAuthURL(const QString& LoginHint);
// A new PKCE verifier goes to CodeVerifier (kept until the code grant);
// the login hint does not enter the address.
QString YahooAuthURL(const QString& LoginHint, QString& CodeVerifier);

// "+" to "-", "/" to "_", "=" removed.
QString ToBase64URL(const QString& Text);
// 43 to 61 decimal digits from the system's secure random source.
QString NewCodeVerifier();
// The S256 challenge: the Base64url SHA-256 digest of the verifier.
QString CodeChallenge(const QString& CodeVerifier);
// 16 random bytes, Base64url.
QString NewOAuthState();
// The value of the query parameter Name of URL; empty when absent.
QString OAuthQueryValue(const QString& URL, const QString& Name);

// The code caught by the sign-in window for URL; empty unless it ended with one.
QString WebViewAuthCode(const QString& URL);
// Opens URL in the browser and waits for the redirect; the code alone.
QString BrowserAuthCode(const QString& URL);
// Shows the wait dialog until a redirect (with StartListener, on the
// loopback port of the Microsoft redirect setting) or a hand-off arrives;
// what arrived on OK, else empty. A redirect must carry ExpectedState when
// one is given. Raises when the port cannot be bound (no dialog shows).
QString WaitForAuthCode(bool StartListener, const QString& ExpectedState = QString());
inline QString WaitForAuthRedirect(bool StartListener, const QString& ExpectedState = QString()) {
    return WaitForAuthCode(StartListener, ExpectedState);
}

// The Microsoft code grant, then the account's e-mail.
void MSGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail, TLog* Log,
                 const QString& CustomScopes = QString());
void MSMailGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                     TLog* Log);
// Both tokens renewed; the e-mail unless RefreshOnly (then empty).
QString MSRefreshTokens(QString& AccessToken, QString& RefreshToken, const QString& Scopes, TLog* Log,
                        bool RefreshOnly);
// The e-mail through Graph, then an access token for the Outlook mail
// protocols (the newest refresh token in RefreshToken).
QString MSMailRefreshTokens(QString& AccessToken, QString& RefreshToken, TLog* Log);
// The Outlook resource's scopes of the mail protocols.
QString MSMailServerScopes();
// With a Code, the code grant; with none and a refresh token, the refresh
// grant; then the e-mail (lower-cased; empty when the service names none).
void YandexGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                     TLog* Log);
void YahooGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                    const QString& CodeVerifier, TLog* Log);
