// The OAuth sign-in against loopback providers: the authorisation
// addresses with encoded values and a state, the code and refresh grants of
// Microsoft, Yandex and Yahoo (bodies as the servers decode them), the
// account's address, the failures that keep what was already taken, and
// logs that carry no secret.
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MailProviderOAuthServer.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/WebAPIServers.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ProviderKind = vexatest::MailProviderOAuthServer::Provider;
using ProviderFault = vexatest::MailProviderOAuthServer::Fault;

// The client values hold characters that mean something in forms and addresses. Sent bare, a plus
// is decoded as a space, so "client+id/1" would arrive as "client id/1", and an ampersand would
// end the value early.
const QString SignInClient = QStringLiteral("client+id/1");
const QString SignInSecret = QStringLiteral("s3cret&=+value");

// Points the sign-in settings at three local servers for the length of a test. GoogleTest builds a
// new fixture for each test, so the servers' request lists and tokens start afresh every time.
class SignInNet : public ::testing::Test {
protected:
    void SetUp() override {
        namespace C = Settings::CloudApps;
        // TearDown puts these back by index, 0 for the Yandex auth address up to 5 for the
        // Microsoft client id, so the order here and there must change together.
        FSaved = {C::YandexAuthURL.Get(),    C::YandexLoginURL.Get(),    C::YahooAuthURL.Get(),
                  C::MicrosoftAuthURL.Get(), C::MicrosoftGraphURL.Get(), C::MicrosoftClientID.Get()};
        FYandex.SetClient(SignInClient, SignInSecret);
        // Yahoo is given no secret: its code grant is checked with the verifier instead.
        FYahoo.SetClient(SignInClient);
        // Both Yandex addresses lead to the same server, so its request list holds the token
        // request and the user information request in the order they were made.
        C::YandexAuthURL.Set(FYandex.URL());
        C::YandexLoginURL.Set(FYandex.URL());
        C::YandexClientID.Set(SignInClient);
        C::YandexClientSecret.Set(SignInSecret);
        C::YahooAuthURL.Set(FYahoo.URL());
        C::YahooClientID.Set(SignInClient);
        // The server and the setting further down must hold the same client id, as the one has to
        // recognise what the other sends.
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        FGraph.SetUser(QStringLiteral("mira@vexa.test"), QStringLiteral("Mira Stone"));
        C::MicrosoftAuthURL.Set(FGraph.URL());
        C::MicrosoftGraphURL.Set(FGraph.URL());
        C::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
    }
    void TearDown() override {
        namespace C = Settings::CloudApps;
        C::YandexAuthURL.Set(FSaved[0]);
        C::YandexLoginURL.Set(FSaved[1]);
        C::YahooAuthURL.Set(FSaved[2]);
        C::MicrosoftAuthURL.Set(FSaved[3]);
        C::MicrosoftGraphURL.Set(FSaved[4]);
        C::MicrosoftClientID.Set(FSaved[5]);
        // These three are emptied and not restored, since SetUp does not save them.
        C::YandexClientID.Set(QString());
        C::YandexClientSecret.Set(QString());
        C::YahooClientID.Set(QString());
        // Clears the shared log pointer, so that it cannot go on pointing to a log that lived on a
        // test's stack.
        OutlookComLog.store(nullptr);
    }
    static std::map<QByteArray, QByteArray> LastForm(const vexatest::MailProviderOAuthServer& Server) {
        std::map<QByteArray, QByteArray> form;
        // Each POST replaces the one before it, so the last remains and requests by other methods
        // are passed over. Without a POST the map is empty.
        for (const vexatest::HttpRequest& r : Server.Requests())
            if (r.Method == "POST") form = vexatest::FormParameters(r.Body);
        return form;
    }

    vexatest::MailProviderOAuthServer FYandex{ProviderKind::Yandex};
    vexatest::MailProviderOAuthServer FYahoo{ProviderKind::Yahoo};
    vexatest::MicrosoftGraphServer FGraph;
    std::vector<QString> FSaved;
};

TEST_F(SignInNet, authorisationAddressesEncodeTheirValuesAndCarryAState) {
    const QString ms = MSAuthURL(true, false, false, true, false);
    // The server's address may end in a slash. It is cut off here so that the expected address has
    // exactly one before "common".
    EXPECT_TRUE(ms.startsWith(
        FGraph.URL().chopped(FGraph.URL().endsWith(u'/') ? 1 : 0) +
        QStringLiteral("/common/oauth2/v2.0/authorize?client_id=vexa-ms-client&prompt=login&scope=")))
        << ms.toStdString();
    // The five flags are the ones given to MSAuthURL, in the same order. The value is compared
    // decoded, so the next check looks at the raw address to make sure that the spaces between
    // scopes were encoded.
    EXPECT_EQ(OAuthQueryValue(ms, QStringLiteral("scope")), MSGraphScopes(true, false, false, true, false));
    EXPECT_FALSE(ms.contains(u' '));
    EXPECT_EQ(OAuthQueryValue(ms, QStringLiteral("redirect_uri")),
              QStringLiteral("http://localhost:8998/msauth"));
    const QString state = OAuthQueryValue(ms, QStringLiteral("state"));
    EXPECT_EQ(state.size(), 22);
    // These characters need no encoding in a query, so the state comes back from the provider just
    // as it was sent.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(state).hasMatch());
    // A second address built from the same arguments has another state, so an answer can be
    // matched to the one request it belongs to.
    EXPECT_NE(OAuthQueryValue(MSAuthURL(true, false, false, true, false), QStringLiteral("state")), state);

    const QString mail = MSMailAuthURL(QStringLiteral("a+b&c@vexa.test"));
    // Checked in raw form: the plus becomes %2B, the ampersand %26 and the at sign %40. A bare
    // ampersand would cut the hint down to "a+b" and start a new parameter.
    EXPECT_TRUE(mail.contains(QStringLiteral("login_hint=a%2Bb%26c%40vexa.test"))) << mail.toStdString();
    EXPECT_EQ(OAuthQueryValue(mail, QStringLiteral("scope")),
              MSGraphScopes(false, false, false, false, true));

    const QString yandex = YandexAuthURL(QStringLiteral("lena+1@provider.test"));
    EXPECT_EQ(OAuthQueryValue(yandex, QStringLiteral("client_id")), SignInClient);
    EXPECT_EQ(OAuthQueryValue(yandex, QStringLiteral("login_hint")), QStringLiteral("lena+1@provider.test"));
    EXPECT_EQ(OAuthQueryValue(yandex, QStringLiteral("redirect_uri")),
              QStringLiteral("http://localhost:8998"));
    EXPECT_TRUE(yandex.contains(QStringLiteral("&force_confirm=yes&display=popup")));

    QString verifier;
    const QString yahoo = YahooAuthURL(QStringLiteral("hint@provider.test"), verifier);
    // The hint passed in is left out of Yahoo's address.
    EXPECT_FALSE(yahoo.contains(QStringLiteral("hint"))) << yahoo.toStdString();
    // YahooAuthURL fills in the verifier, but the address carries only the challenge, its SHA-256
    // hash in base64url. The verifier itself is held back for the code grant, and the caller has
    // to keep it until then.
    EXPECT_EQ(OAuthQueryValue(yahoo, QStringLiteral("code_challenge")), CodeChallenge(verifier));
    EXPECT_TRUE(
        yahoo.contains(QStringLiteral("&redirect_uri=oob&code_challenge_method=S256&code_challenge=")));
    EXPECT_FALSE(OAuthQueryValue(yahoo, QStringLiteral("state")).isEmpty());

    // Without a registration nothing is built.
    Settings::CloudApps::YahooClientID.Set(QString());
    EXPECT_THROW(YahooAuthURL(QString(), verifier), EVexaError);
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("  "));
    // An id made of blanks counts as no registration, just like the empty one above.
    EXPECT_THROW(MSMailAuthURL(QString()), EVexaError);
}

TEST_F(SignInNet, yandexGrantsCarryTheValuesAsTheyWereAndTheAddressIsLowerCased) {
    // Sent bare as a form value, this code would be read as "9f /=", followed by a separate field
    // named x.
    FYandex.AddAuthorizationCode(QStringLiteral("9f+/=&x"));
    QString access, refresh, email;
    YandexGetTokens(QStringLiteral("9f+/=&x"), access, refresh, email, nullptr);
    EXPECT_EQ(email, QStringLiteral("lena.ivanova@provider.test"));
    EXPECT_TRUE(access.startsWith(QLatin1String("y0_access-")));
    EXPECT_EQ(refresh, FYandex.CurrentRefreshToken());
    auto form = LastForm(FYandex);
    EXPECT_EQ(vexatest::FormValue(form, "grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(vexatest::FormValue(form, "code"), QStringLiteral("9f+/=&x"));
    EXPECT_EQ(vexatest::FormValue(form, "client_secret"), SignInSecret);
    const auto requests = FYandex.Requests();
    // The user information request comes after the grant and is the last one made. It carries the
    // new access token under the scheme "OAuth", not "Bearer".
    EXPECT_EQ(requests.back().Header("Authorization"), "OAuth " + access.toUtf8());

    // Without a code: the refresh grant.
    const QString before = refresh;
    // The refresh token is both input and output: the call sends the old one and overwrites it
    // with the one from the reply. The old value is kept aside to check the form against.
    YandexGetTokens(QString(), access, refresh, email, nullptr);
    form = LastForm(FYandex);
    EXPECT_EQ(vexatest::FormValue(form, "grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(vexatest::FormValue(form, "refresh_token"), before);
    EXPECT_NE(refresh, before);

    // Neither: a code grant with an empty code, which the service refuses.
    QString a, r, e;
    EXPECT_THROW(YandexGetTokens(QString(), a, r, e, nullptr), EVexaError);
    form = LastForm(FYandex);
    EXPECT_EQ(vexatest::FormValue(form, "grant_type"), QStringLiteral("authorization_code"));
    // The count has to be tested first, because the index operator would add an empty entry for a
    // missing code and the check would then pass by itself.
    EXPECT_TRUE(form.count("code") && form["code"].isEmpty());

    // A key in another case is not the address.
    FYandex.SetUpperCaseMailKey(true);
    // The call succeeds without an address. The variable still held the one from the calls above,
    // so finding it empty shows that a stale address is cleared.
    YandexGetTokens(QString(), access, refresh, email, nullptr);
    EXPECT_TRUE(email.isEmpty());
}

TEST_F(SignInNet, yahooChecksTheVerifierAndKeepsARefreshTokenTakenBeforeAFailure) {
    QString verifier;
    const QString url = YahooAuthURL(QString(), verifier);
    // The server gets the challenge from the address, as the real provider would, and can then
    // check it against the verifier sent with the code.
    FYahoo.AddAuthorizationCode(QStringLiteral("yc1"),
                                OAuthQueryValue(url, QStringLiteral("code_challenge")));
    QString access, refresh, email;
    YahooGetTokens(QStringLiteral("yc1"), access, refresh, email, verifier, nullptr);
    EXPECT_EQ(email, QStringLiteral("lena.ivanova@provider.test"));
    const auto form = LastForm(FYahoo);
    EXPECT_EQ(vexatest::FormValue(form, "code_verifier"), verifier);
    EXPECT_EQ(vexatest::FormValue(form, "redirect_uri"), QStringLiteral("oob"));
    EXPECT_EQ(vexatest::FormValue(form, "client_id"), SignInClient);

    // A reply without an access token: an error, the new refresh token kept.
    FYahoo.FailNext(ProviderFault::NoAccessToken);
    // An empty code with a refresh token at hand selects the refresh grant, which needs no
    // verifier.
    EXPECT_THROW(YahooGetTokens(QString(), access, refresh, email, QString(), nullptr), EVexaError);
    // The reply brought a new refresh token before the call failed. Dropping it would leave the
    // caller with one the server has already replaced.
    EXPECT_EQ(refresh, FYahoo.CurrentRefreshToken());
    EXPECT_TRUE(access.isEmpty());

    // A reply that is no JSON changes nothing.
    const QString kept = refresh;
    FYahoo.FailNext(ProviderFault::NotJSON);
    EXPECT_THROW(YahooGetTokens(QString(), access, refresh, email, QString(), nullptr), EVexaError);
    EXPECT_EQ(refresh, kept);

    // A refused user information fails the call; the tokens stay.
    FYahoo.FailNext(ProviderFault::UserUnauthorized);
    EXPECT_THROW(YahooGetTokens(QString(), access, refresh, email, QString(), nullptr), EVexaError);
    // The access token had been empty since the first failure above, so a value here proves that
    // the tokens are handed over before the user information is asked for.
    EXPECT_FALSE(access.isEmpty());
    EXPECT_EQ(refresh, FYahoo.CurrentRefreshToken());
}

TEST_F(SignInNet, theMicrosoftCodeGrantReadsTheAccountAndAFailedOneChangesNothing) {
    FGraph.AddAuthorizationCode(QStringLiteral("M.C5_code"));
    // The old values show that a successful grant replaces what the caller passed in.
    QString access = QStringLiteral("old"), refresh = QStringLiteral("old-refresh"), email;
    MSMailGetTokens(QStringLiteral("M.C5_code"), access, refresh, email, nullptr);
    EXPECT_EQ(email, QStringLiteral("mira@vexa.test"));
    EXPECT_EQ(refresh, FGraph.CurrentRefreshToken());
    // The code grant is the first request this server sees, ahead of the one that reads the
    // account.
    const auto grant = vexatest::FormParameters(FGraph.Requests().at(0).Body);
    EXPECT_EQ(vexatest::FormValue(grant, "scope"), MSGraphScopes(false, false, false, false, true));
    // OAuth wants the same redirect address in the grant as in the authorisation address, so this
    // must match the one checked for MSAuthURL.
    EXPECT_EQ(vexatest::FormValue(grant, "redirect_uri"), QStringLiteral("http://localhost:8998/msauth"));

    QString a = QStringLiteral("a"), r = QStringLiteral("r"), e = QStringLiteral("e");
    // The code was used up by the call above, so the server refuses it. All three outputs must
    // keep what they held, as no token was issued.
    EXPECT_THROW(MSGetTokens(QStringLiteral("M.C5_code"), a, r, e, nullptr), EOutlookComError);
    EXPECT_EQ(a, QStringLiteral("a"));
    EXPECT_EQ(r, QStringLiteral("r"));
    EXPECT_EQ(e, QStringLiteral("e"));

    // RefreshOnly renews without reading the account.
    QString token = refresh, fresh;
    // The last argument asks for RefreshOnly, which is why no address is returned. The access
    // token arrives in fresh, and token goes in as the old refresh token and comes out as the new
    // one.
    EXPECT_TRUE(
        MSRefreshTokens(fresh, token, QStringLiteral("User.Read offline_access"), nullptr, true).isEmpty());
    EXPECT_FALSE(fresh.isEmpty());
    EXPECT_EQ(token, FGraph.CurrentRefreshToken());
}

TEST_F(SignInNet, noTokenCodeVerifierOrSecretReachesTheLog) {
    vexatest::TempFolder folder;
    const QString savedLogs = LogsDir;
    LogsDir = folder.Path() + u'/';
    QByteArray text;
    QString access, refresh, email, yahooAccess, yahooRefresh, msAccess, msRefresh, verifier;
    {
        // The log lives to the end of this block, and its file is read while it still exists. The
        // tokens are declared outside, as the search for them comes later.
        TLog log(QStringLiteral("SignInTest"));
        FYandex.AddAuthorizationCode(QStringLiteral("YandexCodeMarker42"));
        YandexGetTokens(QStringLiteral("YandexCodeMarker42"), access, refresh, email, &log);
        const QString url = YahooAuthURL(QString(), verifier);
        FYahoo.AddAuthorizationCode(QStringLiteral("YahooCodeMarker42"),
                                    OAuthQueryValue(url, QStringLiteral("code_challenge")));
        YahooGetTokens(QStringLiteral("YahooCodeMarker42"), yahooAccess, yahooRefresh, email, verifier, &log);
        FGraph.AddAuthorizationCode(QStringLiteral("MsCodeMarker42"));
        MSGetTokens(QStringLiteral("MsCodeMarker42"), msAccess, msRefresh, email, &log);
        // A refused grant's answer reaches the log too.
        QString a, r, e;
        // This code was never registered with the server, so the grant fails and leaves an error
        // entry in the log.
        EXPECT_THROW(MSGetTokens(QStringLiteral("MsCodeMarker43"), a, r, e, &log), EOutlookComError);
        QFile file(log.FileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        text = file.readAll();
    }
    LogsDir = savedLogs;
    // These two checks come before the search for secrets, because an empty log would pass that
    // search without proving anything.
    EXPECT_TRUE(text.contains("HTTP Exception: ")) << text.constData();
    EXPECT_TRUE(text.contains("/token")) << text.constData();
    // The client secret is looked for in its percent-encoded form as well: that is how it stands
    // in a form body, and a search for the plain value would miss it there.
    for (const QString& secret : {QStringLiteral("YandexCodeMarker42"), QStringLiteral("YahooCodeMarker42"),
                                  QStringLiteral("MsCodeMarker42"), QStringLiteral("MsCodeMarker43"), access,
                                  refresh, yahooAccess, yahooRefresh, msAccess, msRefresh, verifier,
                                  SignInSecret, QString::fromLatin1(QUrl::toPercentEncoding(SignInSecret))})
        EXPECT_FALSE(text.contains(secret.toUtf8())) << secret.toStdString();
}

} // namespace
