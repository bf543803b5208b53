// OAuth mail logins: a token from the provider's token endpoint opens an
// IMAP session, an expired one is renewed (the rotated refresh token comes
// back), and a refused renewal ends with the program's text. Microsoft's
// renewal reads the address through Graph and then takes a token for the
// mail servers.
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/HTTPClient.h"
#include "core/utils/LangText.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/XOAuth2.h"
#include "testing/TestSupport.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/WebAPIServers.h"
#include "testing/mail/IMAPServer.h"
#include "testing/mail/MailOAuthServer.h"

#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// The provider, the settings and the expectations share these values, so a refused registration
// can come only from a test that sets another client on purpose.
const QString OAuthUser = QStringLiteral("carla@example.test");
const QString OAuthClient = QStringLiteral("vexa-test-client");
const QString OAuthSecret = QStringLiteral("vexa-test-secret");

// Google's side of the renewal, played by a loopback token server and a loopback IMAP server under
// one TLS identity. The IMAP server has the token server judge each token it is offered, so a
// login succeeds just as long as the provider still accepts that token for that address. The
// settings are pointed at the loopback provider, and the tests compare its grant count and
// recorded requests with what the program returned.
class MailOAuthNet : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedAuth = Settings::CloudApps::GoogleAuthURL.Get();
        FSavedAPI = Settings::CloudApps::GoogleDriveURL.Get();
        // The refusal test compares the start of the error with this text, so it is set to a known
        // wording here.
        SetLangTexts({{4274, QStringLiteral("The sign-in was refused.")}});
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(FIdentity.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FSavedCAFile = THTTPClient::DefaultCAFile();
        // Trust is set in two places: sockets built on Qt's default configuration take the CA from
        // there, while THTTPClient has a CA file of its own.
        THTTPClient::SetDefaultCAFile(FIdentity.CAFile);
        // The provider: every grant rotates the refresh token, and the
        // registration must be the program's.
        FTokens = std::make_unique<vexatest::MailOAuthServer>(FIdentity, OAuthUser, QStringLiteral("refresh-0"));
        FTokens->SetClient(OAuthClient, OAuthSecret);
        Settings::CloudApps::GoogleAuthURL.Set(FTokens->URL());
        // One server answers for both addresses, the token endpoint and the API that names the
        // account, so its request list covers both.
        Settings::CloudApps::GoogleDriveURL.Set(FTokens->URL());
        Settings::CloudApps::GoogleClientID.Set(OAuthClient);
        Settings::CloudApps::GoogleClientSecret.Set(OAuthSecret);
        FIMAP = std::make_unique<vexatest::IMAPServer>(FIdentity);
        // The password plays no part: IMAPLogin authenticates with a token, which the checker
        // below decides on.
        FIMAP->AddUser(OAuthUser.toUtf8(), "unused");
        FIMAP->SetTokenChecker(FTokens->Checker());
    }
    void TearDown() override {
        // The IMAP server asks the provider: it goes first.
        FIMAP.reset();
        FTokens.reset();
        THTTPClient::SetDefaultCAFile(FSavedCAFile);
        ClearLangTexts();
        Settings::CloudApps::GoogleAuthURL.Set(FSavedAuth);
        Settings::CloudApps::GoogleDriveURL.Set(FSavedAPI);
        Settings::CloudApps::GoogleClientID.Set(QString());
        Settings::CloudApps::GoogleClientSecret.Set(QString());
    }
    // Logs in with the token; the session's state says whether it was taken.
    bool IMAPLogin(const QString& email, const QString& token) {
        // A new session for each call, so an earlier successful login cannot make a later token
        // look accepted.
        TIMAP4 imap;
        imap.Host = QStringLiteral("127.0.0.1");
        imap.Port = FIMAP->TlsPort();
        imap.UseTLS = 2;
        imap.Connect();
        // The result is kept until after Disconnect, so the session is closed in the same way
        // whether the token was taken or refused.
        const bool ok = imap.Authenticate(TMyOAuth2SASL::ServiceName(), TMyOAuth2SASL(email, token).StartAuthenticate());
        imap.Disconnect();
        return ok;
    }
    // The form of the token requests, in order.
    std::vector<std::map<QByteArray, QByteArray>> Grants() const {
        std::vector<std::map<QByteArray, QByteArray>> forms;
        // Token requests are POSTs. Leaving out other methods, such as a GET for the address,
        // keeps grants[0] the first token request and grants[1] the second.
        for (const vexatest::HttpRequest& r : FTokens->Requests())
            if (r.Method == "POST") forms.push_back(vexatest::FormParameters(r.Body));
        return forms;
    }

    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::MailOAuthServer> FTokens;
    std::unique_ptr<vexatest::IMAPServer> FIMAP;
    QString FSavedAuth, FSavedAPI, FSavedCAFile;
};

TEST_F(MailOAuthNet, aRefreshedTokenOpensTheSessionAndTheRotatedRefreshTokenComesBack) {
    QString access, refresh = QStringLiteral("refresh-0");
    // Both token arguments are read and written: refresh goes in as "refresh-0" and comes out as
    // "refresh-1", and access is filled. A caller has to keep the new refresh token, since the old
    // one stops working.
    const QString email = RefreshMailOAuthToken(mosGoogle, access, refresh, {});
    EXPECT_EQ(email, OAuthUser);
    EXPECT_FALSE(access.isEmpty());
    EXPECT_EQ(refresh, QStringLiteral("refresh-1"));
    // The provider's current token must equal the one handed back, otherwise the next renewal
    // would fail.
    EXPECT_EQ(FTokens->RefreshTokenOf(OAuthUser), refresh);
    EXPECT_EQ(FTokens->TokenGrants(), 1);
    EXPECT_TRUE(IMAPLogin(email, access));
    // The token is the account's own: another address cannot log in with it.
    EXPECT_FALSE(IMAPLogin(QStringLiteral("other@example.test"), access));
    // The grant carried the registration and the old refresh token.
    const auto grants = Grants();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(vexatest::FormValue(grants[0], "grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(vexatest::FormValue(grants[0], "client_id"), OAuthClient);
    EXPECT_EQ(vexatest::FormValue(grants[0], "client_secret"), OAuthSecret);
    EXPECT_EQ(vexatest::FormValue(grants[0], "refresh_token"), QStringLiteral("refresh-0"));
    // The retired refresh token is refused from now on.
    QString staleAccess, staleRefresh = QStringLiteral("refresh-0");
    EXPECT_THROW(RefreshMailOAuthToken(mosGoogle, staleAccess, staleRefresh, {}), EMailOAuthError);
}

TEST_F(MailOAuthNet, anExpiredTokenIsRenewedOnce) {
    QString access, refresh = QStringLiteral("refresh-0");
    RefreshMailOAuthToken(mosGoogle, access, refresh, {});
    // The token expires at the provider alone; the string in access does not change. The first
    // sign of it is a refused request, which the failed login below shows.
    FTokens->ExpireAccessTokensOf(OAuthUser);
    EXPECT_FALSE(IMAPLogin(OAuthUser, access));
    // Copied because the next call overwrites access in place.
    const QString stale = access;
    // With an expired token this call renews before it answers. The first grant turned refresh-0
    // into refresh-1, this one turns refresh-1 into refresh-2, and the grant count goes from 1 to
    // 2.
    EXPECT_EQ(GoogleAccountEMail(access, refresh, {}), OAuthUser);
    EXPECT_NE(access, stale);
    EXPECT_EQ(refresh, QStringLiteral("refresh-2"));
    EXPECT_EQ(FTokens->TokenGrants(), 2);
    EXPECT_TRUE(IMAPLogin(OAuthUser, access));
    // A live token is used as it is: no further grant.
    GoogleAccountEMail(access, refresh, {});
    EXPECT_EQ(FTokens->TokenGrants(), 2);
    // The renewed token was asked for with the rotated refresh token.
    const auto grants = Grants();
    ASSERT_EQ(grants.size(), 2u);
    // Index 1 is the renewal, index 0 the grant that opened the test. Sending refresh-0 again
    // would have been refused as retired.
    EXPECT_EQ(vexatest::FormValue(grants[1], "refresh_token"), QStringLiteral("refresh-1"));
}

TEST_F(MailOAuthNet, aRefusedRefreshEndsWithTheProgramsTextAndTheProviders) {
    struct Case {
        const char* Name;
        QString RefreshToken;
        QString ClientID;
        const char* Provider; // the provider's text that must be shown
    };
    // One fault per row: the first sends an unknown refresh token under the right registration,
    // the second the valid refresh-0 under a wrong one. The provider's text therefore tells which
    // check refused.
    const Case cases[] = {
        {"revoked refresh token", QStringLiteral("revoked"), OAuthClient, "The refresh token is invalid, expired or revoked."},
        {"another registration", QStringLiteral("refresh-0"), QStringLiteral("someone-else"), "Client authentication failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings::CloudApps::GoogleClientID.Set(c.ClientID);
        QString access, refresh = c.RefreshToken;
        try {
            RefreshMailOAuthToken(mosGoogle, access, refresh, {});
            // Reached just when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "the refresh was accepted";
        } catch (const EMailOAuthError& e) {
            // The order matters: the program's own text comes first and the provider's words
            // follow somewhere after its start.
            EXPECT_TRUE(e.Message().startsWith(GetLangStr(4274))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Provider))) << e.Message().toStdString();
        }
        EXPECT_TRUE(access.isEmpty());
        // A refused renewal must leave the caller's refresh token as it was, or an account would
        // lose a token that may still be good, as in the second row.
        EXPECT_EQ(refresh, c.RefreshToken);
    }
    // Refused requests do not count as grants and rotate nothing: after both rows the provider
    // still holds refresh-0.
    EXPECT_EQ(FTokens->TokenGrants(), 0);
    EXPECT_EQ(FTokens->RefreshTokenOf(OAuthUser), QStringLiteral("refresh-0"));
    EXPECT_FALSE(IMAPLogin(OAuthUser, QStringLiteral("anything")));
}

// Microsoft: the identity platform and Graph of MicrosoftGraphServer; its
// mail servers' token question answered for the IMAP server.
class MicrosoftMailOAuthNet : public ::testing::Test {
protected:
    // The identity goes to the IMAP server alone; the Graph server is made without one, so
    // THTTPClient's CA file is left as it is here.
    void SetUp() override {
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FSavedClient = Settings::CloudApps::MicrosoftClientID.Get();
        SetLangTexts({{4274, QStringLiteral("The sign-in was refused.")}});
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(FIdentity.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FGraph = std::make_unique<vexatest::MicrosoftGraphServer>();
        FGraph->SetUser(MSUser, QStringLiteral("Dana Li"));
        FGraph->SetClientID(QStringLiteral("vexa-ms-client"));
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph->URL());
        // Sign-in and Graph share one server, so a single request list shows both: POSTs are token
        // grants, GETs are profile reads.
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph->URL());
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
        FIMAP = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FIMAP->AddUser(MSUser.toUtf8(), "unused");
        FIMAP->SetTokenChecker(FGraph->MailTokenChecker());
    }
    void TearDown() override {
        // The IMAP server's token checker comes from the Graph server, so the IMAP server is taken
        // down first.
        FIMAP.reset();
        FGraph.reset();
        ClearLangTexts();
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
        Settings::CloudApps::MicrosoftClientID.Set(FSavedClient);
    }
    bool IMAPLogin(const QString& email, const QString& token) {
        TIMAP4 imap;
        imap.Host = QStringLiteral("127.0.0.1");
        imap.Port = FIMAP->TlsPort();
        imap.UseTLS = 2;
        imap.Connect();
        const bool ok = imap.Authenticate(TMyOAuth2SASL::ServiceName(), TMyOAuth2SASL(email, token).StartAuthenticate());
        imap.Disconnect();
        return ok;
    }
    std::vector<vexatest::HttpRequest> Requests(const QByteArray& Method) const {
        std::vector<vexatest::HttpRequest> found;
        for (const vexatest::HttpRequest& r : FGraph->Requests())
            if (r.Method == Method) found.push_back(r);
        return found;
    }

    // Initialised with the fixture object, before SetUp registers it with both servers.
    const QString MSUser = QStringLiteral("dana@vexa.test");
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::MicrosoftGraphServer> FGraph;
    std::unique_ptr<vexatest::IMAPServer> FIMAP;
    QString FSavedAuth, FSavedGraph, FSavedClient;
};

TEST_F(MicrosoftMailOAuthNet, theAddressComesFromGraphAndTheMailTokenOpensTheSession) {
    // The access token starts with a recognisable wrong value, so that the header check further
    // down can show it was not sent to Graph.
    QString access = QStringLiteral("left-over"), refresh = FGraph->CurrentRefreshToken();
    // Kept because the call replaces refresh; the retired token is needed again for the first
    // grant's form and for the refusal at the end.
    const QString first = refresh;
    EXPECT_EQ(RefreshMailOAuthToken(mosOffice365, access, refresh, {}), MSUser);
    // Two grants, each rotating the refresh token: the last one is what
    // the account keeps, and the first one no longer works.
    EXPECT_EQ(FGraph->TokenGrants(), 2);
    EXPECT_NE(refresh, first);
    EXPECT_EQ(refresh, FGraph->CurrentRefreshToken());
    const auto grants = Requests("POST");
    // Two grants because a Microsoft access token is meant for one resource: the first is for
    // Graph, to read the address, the second for the mail servers.
    ASSERT_EQ(grants.size(), 2u);
    const auto graphGrant = vexatest::FormParameters(grants[0].Body);
    const auto mailGrant = vexatest::FormParameters(grants[1].Body);
    EXPECT_EQ(vexatest::FormValue(graphGrant, "client_id"), QStringLiteral("vexa-ms-client"));
    EXPECT_EQ(vexatest::FormValue(graphGrant, "refresh_token"), first);
    EXPECT_EQ(vexatest::FormValue(graphGrant, "scope"),
              QStringLiteral("User.Read IMAP.AccessAsUser.All POP.AccessAsUser.All SMTP.Send offline_access"));
    // The mail grant used the refresh token the first grant handed out.
    EXPECT_EQ(vexatest::FormValue(mailGrant, "refresh_token"), QStringLiteral("M.R3_refresh-1"));
    // Compared with the program's own function, so this proves which scope set the second grant
    // asks for, not what the set contains.
    EXPECT_EQ(vexatest::FormValue(mailGrant, "scope"), MSMailServerScopes());
    // The profile was read with the Graph token, not with the left-over one.
    const auto reads = Requests("GET");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].Path(), QByteArray("/v1.0/me"));
    EXPECT_NE(reads[0].Header("Authorization"), QByteArray("Bearer left-over"));
    // The token handed back is the mail servers' one.
    EXPECT_TRUE(IMAPLogin(MSUser, access));
    EXPECT_FALSE(IMAPLogin(QStringLiteral("other@vexa.test"), access));

    // The rotated refresh token renews again; the retired one is refused.
    QString again, rotated = refresh;
    EXPECT_EQ(MSMailRefreshTokens(again, rotated, nullptr), MSUser);
    EXPECT_TRUE(IMAPLogin(MSUser, again));
    QString staleAccess, stale = first;
    // Asked for as mosOutlook where the first call used mosOffice365, so the refusal is seen
    // through the other provider value too.
    EXPECT_THROW(RefreshMailOAuthToken(mosOutlook, staleAccess, stale, nullptr), EMailOAuthError);
}

TEST_F(MicrosoftMailOAuthNet, aGraphTokenRefusedOnceIsRenewedOnce) {
    // The fault hits the next profile read and no later one. The run is then: a grant for Graph, a
    // GET refused, a second Graph grant, a GET answered, a grant for the mail servers. That makes
    // the 2 GETs and 3 grants expected below.
    FGraph->FailNext("GET", "/v1.0/me", vexatest::MicrosoftGraphServer::Fault::Unauthorized);
    QString access, refresh = FGraph->CurrentRefreshToken();
    EXPECT_EQ(MSMailRefreshTokens(access, refresh, nullptr), MSUser);
    EXPECT_EQ(Requests("GET").size(), 2u);
    EXPECT_EQ(FGraph->TokenGrants(), 3);
    // Three rotations took place within one call; the caller must end up with the last token, not
    // with one from a step between.
    EXPECT_EQ(refresh, FGraph->CurrentRefreshToken());
    EXPECT_TRUE(IMAPLogin(MSUser, access));
}

TEST_F(MicrosoftMailOAuthNet, aRefusedRenewalEndsWithTheProgramsTextAndTheProviders) {
    struct Case {
        const char* Name;
        QString ClientID;
        // A flag and not the token itself, because the valid token is known only from the running
        // server and is read inside the loop.
        bool Revoked;
        const char* Provider;
    };
    const Case cases[] = {
        {"a retired refresh token", QStringLiteral("vexa-ms-client"), true, "AADSTS70000"},
        {"another registration", QStringLiteral("someone-else"), false, "AADSTS700016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings::CloudApps::MicrosoftClientID.Set(c.ClientID);
        // The first row sends a token the server does not hold as current, under the right client.
        // The second sends the current one under a wrong client, so the registration alone can be
        // the reason for the refusal.
        QString access, refresh = c.Revoked ? QStringLiteral("M.R3_retired") : FGraph->CurrentRefreshToken();
        const QString before = refresh;
        try {
            RefreshMailOAuthToken(mosOffice365, access, refresh, nullptr);
            ADD_FAILURE() << "the renewal was accepted";
        } catch (const EMailOAuthError& e) {
            EXPECT_TRUE(e.Message().startsWith(GetLangStr(4274))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Provider))) << e.Message().toStdString();
        }
        // No half result: on failure access stays empty and refresh keeps the value it came in
        // with.
        EXPECT_TRUE(access.isEmpty());
        EXPECT_EQ(refresh, before);
    }
    EXPECT_EQ(FGraph->TokenGrants(), 0);
    // The refusal comes at the first grant, before there is a Graph token, so the profile must not
    // have been asked for in either row.
    EXPECT_TRUE(Requests("GET").empty());
}

} // namespace
