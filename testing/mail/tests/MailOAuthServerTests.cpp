#include "testing/mail/MailOAuthServer.h"

#include "core/web/WebAPIClient.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using vexatest::MailOAuthServer;

class MailOAuthServerTest : public ::testing::Test {
protected:
    // Identity needs the folder's path and Server needs Identity, so the order of these
    // declarations must stay.
    vexatest::TempFolder Folder;
    vexatest::TlsIdentity Identity = vexatest::TlsIdentity::Make(Folder.Path());
    MailOAuthServer Server{Identity, QStringLiteral("anna@mail.test"), QStringLiteral("refresh-0")};

    // A client of the program's own, trusting the test's authority.
    std::unique_ptr<TWebAPIClient> Client() {
        auto client = std::make_unique<TWebAPIClient>();
        client->HTTP().CAFile = Identity.CAFile;
        client->SetTrustedOrigins({Server.URL()});
        return client;
    }
    // The token is percent-encoded because a "&", "=" or "+" in it would change the form; ClientID
    // goes in as it is and must need no encoding. An empty Token leaves "refresh_token=" without a
    // value, which the table of refusals uses.
    static QByteArray RefreshForm(const QString& Token, const QByteArray& ClientID = "mail-client") {
        return "grant_type=refresh_token&client_id=" + ClientID +
               "&refresh_token=" + QUrl::toPercentEncoding(Token);
    }
};

TEST_F(MailOAuthServerTest, rotatesTheRefreshTokenWithEveryGrantAndRetiresTheOldOne) {
    Server.SetClient(QStringLiteral("mail-client"));
    auto client = Client();
    ASSERT_TRUE(client->RefreshAccessToken(Server.TokenURL(), RefreshForm(QStringLiteral("refresh-0"))));
    // A later grant overwrites both token members of the client, so they are copied here for the
    // comparisons further down.
    const QString first = client->AccessToken;
    const QString rotated = client->RefreshToken;
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(rotated.isEmpty());
    EXPECT_NE(rotated, QStringLiteral("refresh-0"));
    EXPECT_EQ(Server.CurrentRefreshToken(), rotated);
    EXPECT_TRUE(Server.TokenIsLive(QStringLiteral("ANNA@mail.test"), first))
        << "addresses compare without case";
    EXPECT_FALSE(Server.TokenIsLive(QStringLiteral("bob@mail.test"), first));
    EXPECT_FALSE(Server.TokenIsLive(QStringLiteral("anna@mail.test"), QStringLiteral("made-up")));

    // The retired token is refused with an OAuth error the client can show.
    auto stale = Client();
    // A second client takes the refusal, so that the first one keeps its tokens for the next
    // grant.
    EXPECT_FALSE(stale->RefreshAccessToken(Server.TokenURL(), RefreshForm(QStringLiteral("refresh-0"))));
    EXPECT_EQ(stale->Status(), 400);
    EXPECT_TRUE(WebAPIErrorMessage(stale->Answer()).startsWith(QStringLiteral("invalid_grant")))
        << vexatest::S(WebAPIErrorMessage(stale->Answer()));

    // The rotated token still works after the retired one was tried: a refused attempt does not
    // cost the user the current token.
    ASSERT_TRUE(client->RefreshAccessToken(Server.TokenURL(), RefreshForm(rotated)));
    EXPECT_NE(client->RefreshToken, rotated);
    EXPECT_TRUE(Server.TokenIsLive(QStringLiteral("anna@mail.test"), first))
        << "a grant leaves older access tokens";
    Server.ExpireAccessTokensOf(QStringLiteral("anna@mail.test"));
    EXPECT_FALSE(Server.TokenIsLive(QStringLiteral("anna@mail.test"), client->AccessToken));

    // Without rotation the refresh token stays and none comes back.
    Server.SetRotateRefreshTokens(false);
    const QString kept = Server.CurrentRefreshToken();
    auto google = Client();
    ASSERT_TRUE(google->RefreshAccessToken(Server.TokenURL(), RefreshForm(kept)));
    // This client had no refresh token of its own, so an empty member shows that the answer
    // carried none.
    EXPECT_TRUE(google->RefreshToken.isEmpty());
    EXPECT_EQ(Server.CurrentRefreshToken(), kept);
    // The checker the mail servers get answers the same.
    const auto checker = Server.Checker();
    EXPECT_TRUE(checker(QStringLiteral("anna@mail.test"), google->AccessToken));
    EXPECT_FALSE(checker(QStringLiteral("anna@mail.test"), first));
}

TEST_F(MailOAuthServerTest, namesTheMailboxOfABearerTokenAndKeepsUsersApart) {
    Server.AddUser(QStringLiteral("bob@mail.test"), QStringLiteral("bob-refresh"));
    Server.AddAuthorizationCode(QStringLiteral("code-1"), QStringLiteral("carl@mail.test"));
    auto bob = Client();
    // SetClient is not called in this test: the server takes this form, which names mail-client,
    // as well as the code form further down, which names no client.
    ASSERT_TRUE(bob->RefreshAccessToken(Server.TokenURL(), RefreshForm(QStringLiteral("bob-refresh"))));
    EXPECT_EQ(Server.RefreshTokenOf(QStringLiteral("bob@mail.test")), bob->RefreshToken);
    EXPECT_EQ(Server.CurrentRefreshToken(), QStringLiteral("refresh-0")) << "anna's token is untouched";
    EXPECT_TRUE(Server.TokenIsLive(QStringLiteral("bob@mail.test"), bob->AccessToken));
    EXPECT_FALSE(Server.TokenIsLive(QStringLiteral("anna@mail.test"), bob->AccessToken));

    TWebAPIClient::TRequest me;
    me.Method = "GET";
    me.URL = Server.URL(QStringLiteral("/v1.0/me"));
    ASSERT_EQ(bob->Send(me), 200);
    const QJsonObject info = bob->AnswerObject();
    for (const char* key : {"email", "mail", "userPrincipalName", "default_email"})
        EXPECT_EQ(info.value(QLatin1String(key)).toString(), QStringLiteral("bob@mail.test")) << key;

    // Token information by query parameter, without a bearer header.
    const QString issued = Server.IssueAccessToken(QStringLiteral("dora@mail.test"));
    // The single grant counted is bob's refresh above. IssueAccessToken makes dora's token
    // directly, though no AddUser named her.
    EXPECT_EQ(Server.TokenGrants(), 1) << "a token the test made is no grant";
    TWebAPIClient::TRequest info2;
    info2.Method = "GET";
    // Bob's client sends this request, so with its bearer header the answer could name bob;
    // without it dora can only come from the query.
    info2.Bearer = false;
    info2.URL = Server.URL(QStringLiteral("/tokeninfo?access_token=") + issued);
    ASSERT_EQ(bob->Send(info2), 200);
    EXPECT_EQ(bob->AnswerObject().value(QLatin1String("email")).toString(), QStringLiteral("dora@mail.test"));
    info2.URL = Server.URL(QStringLiteral("/tokeninfo?access_token=made-up"));
    EXPECT_EQ(bob->Send(info2), 401);

    // An authorisation code works once.
    auto carl = Client();
    const QByteArray code =
        "grant_type=authorization_code&code=code-1&redirect_uri=http%3A%2F%2F127.0.0.1%3A8998%2F";
    // RefreshAccessToken posts the form it is given, so it can redeem a code too. Carl was known
    // only through his code until now, and this grant gives him a refresh token of his own.
    ASSERT_TRUE(carl->RefreshAccessToken(Server.TokenURL(), code));
    EXPECT_EQ(Server.RefreshTokenOf(QStringLiteral("carl@mail.test")), carl->RefreshToken);
    EXPECT_FALSE(Client()->RefreshAccessToken(Server.TokenURL(), code));

    Server.RevokeRefreshToken(QStringLiteral("bob@mail.test"));
    EXPECT_FALSE(Client()->RefreshAccessToken(Server.TokenURL(), RefreshForm(bob->RefreshToken)));
    Server.ExpireAccessTokens();
    EXPECT_EQ(bob->Send(me), 401);
    EXPECT_FALSE(WebAPIErrorMessage(bob->Answer()).isEmpty());
}

TEST_F(MailOAuthServerTest, refusesAsScriptedWithTheStatusAndJsonErrorOfTheStandard) {
    Server.SetClient(QStringLiteral("mail-client"), QStringLiteral("mail-secret"));
    // The client now has a secret, so a form that is to pass must carry client_secret; RefreshForm
    // does not add it.
    const QByteArray good = RefreshForm(QStringLiteral("refresh-0")) + "&client_secret=mail-secret";
    struct Case {
        const char* Name;
        // Empty when the form itself is what the server refuses. The cases with a fault send the
        // good form, so that the fault alone explains the result.
        std::optional<MailOAuthServer::Fault> Fault;
        QByteArray Form;
        int Status;
        const char* Error; // "error" of the JSON body; nullptr: no JSON
    };
    const Case cases[] = {
        {"invalid grant", MailOAuthServer::Fault::InvalidGrant, good, 400, "invalid_grant"},
        {"invalid client", MailOAuthServer::Fault::InvalidClient, good, 401, "invalid_client"},
        {"server error", MailOAuthServer::Fault::ServerError, good, 503, "temporarily_unavailable"},
        {"not JSON", MailOAuthServer::Fault::MalformedJSON, good, 200, nullptr},
        {"no access token", MailOAuthServer::Fault::NoAccessToken, good, 200, nullptr},
        {"wrong client",
         {},
         RefreshForm(QStringLiteral("refresh-0"), "other") + "&client_secret=mail-secret",
         401,
         "invalid_client"},
        {"wrong secret",
         {},
         RefreshForm(QStringLiteral("refresh-0")) + "&client_secret=nope",
         401,
         "invalid_client"},
        {"no grant type",
         {},
         "refresh_token=refresh-0&client_id=mail-client&client_secret=mail-secret",
         400,
         "invalid_request"},
        {"password grant",
         {},
         "grant_type=password&client_id=mail-client&client_secret=mail-secret",
         400,
         "unsupported_grant_type"},
        {"empty refresh token",
         {},
         RefreshForm(QString()) + "&client_secret=mail-secret",
         400,
         "invalid_grant"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // The fault is used up by the case that sets it; a leftover one would spoil the next case
        // or the good grant after the loop.
        if (k.Fault) Server.FailNext(*k.Fault);
        auto client = Client();
        bool granted = false;
        QString thrown;
        try {
            granted = client->RefreshAccessToken(Server.TokenURL(), k.Form);
        } catch (const std::exception& e) {
            thrown = QString::fromUtf8(e.what());
        }
        EXPECT_FALSE(granted);
        EXPECT_EQ(client->Status(), k.Status);
        // A 503 or a body that is not JSON raises; the refusals only say no.
        EXPECT_EQ(thrown.isEmpty(),
                  k.Status == 400 || k.Status == 401 || k.Fault == MailOAuthServer::Fault::NoAccessToken)
            << vexatest::S(thrown);
        // Bytes that are not JSON parse to a null document, whose object() is empty, so the
        // lookups below find nothing instead of failing.
        const QJsonObject body = QJsonDocument::fromJson(client->Answer()).object();
        if (k.Error) {
            EXPECT_EQ(body.value(QLatin1String("error")).toString(), QLatin1String(k.Error));
            EXPECT_FALSE(body.value(QLatin1String("error_description")).toString().isEmpty());
        } else {
            EXPECT_FALSE(body.contains(QLatin1String("access_token")));
        }
    }
    EXPECT_EQ(Server.CurrentRefreshToken(), QStringLiteral("refresh-0")) << "no refusal rotated the token";
    // After the faults the grant works.
    auto client = Client();
    EXPECT_TRUE(client->RefreshAccessToken(Server.TokenURL(), good));

    Server.FailNext(MailOAuthServer::Fault::UserUnauthorized);
    TWebAPIClient::TRequest me;
    me.Method = "GET";
    me.URL = Server.URL(QStringLiteral("/userinfo"));
    // The same request with the same token passes the second time: the fault refused one answer
    // and did not end the token.
    EXPECT_EQ(client->Send(me), 401);
    EXPECT_EQ(client->Send(me), 200);
}

} // namespace
