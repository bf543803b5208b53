// The Graph client of the mail code against the loopback identity platform
// and Graph: the token obtained from the refresh token before the first
// request, the rotated refresh token read back, one repeat after a refused
// token, and the errors it raises.
#include "core/settings/SettingsWeb.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/WebAPIServers.h"

#include <QBuffer>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString OCUser = QStringLiteral("erin@vexa.test");
const QString OCScopes = QStringLiteral("Mail.ReadWrite User.ReadBasic.All User.Read offline_access");

class OutlookComNet : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FGraph.SetUser(OCUser, QStringLiteral("Erin Hale"));
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
    }
    void TearDown() override {
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
    }
    std::unique_ptr<TOutlookCom> NewClient(const QString& RefreshToken) {
        auto client = std::make_unique<TOutlookCom>();
        client->ApplicationID = QStringLiteral("vexa-ms-client");
        client->RedirectURI = QStringLiteral("http://localhost:8998/msauth");
        client->CustomScopes = OCScopes;
        client->SetRefreshToken(RefreshToken);
        return client;
    }
    int Count(const QByteArray& Method) const {
        int n = 0;
        for (const vexatest::HttpRequest& r : FGraph.Requests()) n += r.Method == Method ? 1 : 0;
        return n;
    }

    vexatest::MicrosoftGraphServer FGraph;
    QString FSavedAuth, FSavedGraph;
};

TEST_F(OutlookComNet, theFirstRequestGetsATokenAndTheRotatedRefreshTokenIsReadBack) {
    const QString first = FGraph.CurrentRefreshToken();
    auto client = NewClient(first);
    EXPECT_TRUE(client->AccessToken().isEmpty());
    EXPECT_EQ(client->GetUserEMail(), OCUser);
    EXPECT_EQ(client->UserDisplayName(), QStringLiteral("Erin Hale"));
    EXPECT_FALSE(client->UserID().isEmpty());
    EXPECT_EQ(FGraph.TokenGrants(), 1);
    EXPECT_NE(client->RefreshToken(), first);
    EXPECT_EQ(client->RefreshToken(), FGraph.CurrentRefreshToken());

    const std::vector<vexatest::HttpRequest> requests = FGraph.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto form = vexatest::FormParameters(requests[0].Body);
    EXPECT_EQ(vexatest::FormValue(form, "grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(vexatest::FormValue(form, "client_id"), QStringLiteral("vexa-ms-client"));
    EXPECT_EQ(vexatest::FormValue(form, "scope"), OCScopes);
    EXPECT_EQ(vexatest::FormValue(form, "redirect_uri"), QStringLiteral("http://localhost:8998/msauth"));
    EXPECT_EQ(vexatest::FormValue(form, "refresh_token"), first);
    // The renewal carries no token; the request carries the new one.
    EXPECT_TRUE(requests[0].Header("Authorization").isEmpty());
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer " + client->AccessToken().toUtf8());

    // A live token is used as it is, and setting the same refresh token
    // again keeps it.
    client->SetRefreshToken(client->RefreshToken());
    EXPECT_EQ(client->Request("GET", QStringLiteral("/me")), 200);
    EXPECT_EQ(FGraph.TokenGrants(), 1);

    // Another refresh token drops the access token: the next request
    // renews with it, and the retired one is refused.
    client->SetRefreshToken(first);
    EXPECT_TRUE(client->AccessToken().isEmpty());
    try {
        client->Request("GET", QStringLiteral("/me"));
        ADD_FAILURE() << "a retired refresh token was accepted";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Authorization error"));
    }
    EXPECT_EQ(Count("GET"), 2);
}

TEST_F(OutlookComNet, aRefusedTokenIsRenewedAndTheRequestRepeatedOnce) {
    using Fault = vexatest::MicrosoftGraphServer::Fault;
    struct Case {
        const char* Name;
        Fault Kind;
        int Times;
        int Grants;       // token grants the request took
        int Gets;         // GET requests it sent
        int ErrorStatus;  // 0: it succeeds
        const char* Text; // the error's text
    };
    const Case cases[] = {
        {"401 once", Fault::Unauthorized, 1, 2, 2, 0, ""},
        {"403 once", Fault::Forbidden, 1, 2, 2, 0, ""},
        {"401 twice", Fault::Unauthorized, 2, 2, 2, 401, "Access token has expired or is not yet valid."},
        {"a service failure is not repeated", Fault::ServerError, 1, 1, 1, 503, "Service unavailable"},
        {"an answer that is not JSON", Fault::MalformedJSON, 1, 1, 1, -1, "Invalid server response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int grants = FGraph.TokenGrants(), gets = Count("GET");
        auto client = NewClient(FGraph.CurrentRefreshToken());
        FGraph.FailNext("GET", "/v1.0/me", c.Kind, c.Times);
        try {
            client->GetAccountInfo();
            EXPECT_EQ(c.ErrorStatus, 0);
            EXPECT_EQ(client->GetUserEMail(), OCUser);
        } catch (const EOutlookComError& e) {
            EXPECT_EQ(e.Status(), c.ErrorStatus);
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        } catch (const EVexaError& e) {
            EXPECT_EQ(c.ErrorStatus, -1) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        }
        EXPECT_EQ(FGraph.TokenGrants() - grants, c.Grants);
        EXPECT_EQ(Count("GET") - gets, c.Gets);
        // Whatever happened, the refresh token the client holds is live.
        EXPECT_EQ(client->RefreshToken(), FGraph.CurrentRefreshToken());
    }
}

TEST_F(OutlookComNet, aRenewalThatCannotBeHadIsAnAuthorizationError) {
    struct Case {
        const char* Name;
        QString RefreshToken;
        QString ApplicationID;
    };
    const Case cases[] = {
        {"no refresh token", QString(), QStringLiteral("vexa-ms-client")},
        {"a revoked refresh token", QStringLiteral("M.R3_revoked"), QStringLiteral("vexa-ms-client")},
        {"another registration", FGraph.CurrentRefreshToken(), QStringLiteral("someone-else")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = NewClient(c.RefreshToken);
        client->ApplicationID = c.ApplicationID;
        try {
            client->GetUserEMail();
            ADD_FAILURE() << "the request went through";
        } catch (const EOutlookComError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Authorization error"));
        }
        EXPECT_TRUE(client->AccessToken().isEmpty());
        EXPECT_EQ(client->RefreshToken(), c.RefreshToken);
    }
    EXPECT_EQ(FGraph.TokenGrants(), 0);
    // Only the two renewals with a token reached the server; nothing else.
    EXPECT_EQ(Count("POST"), 2);
    EXPECT_EQ(Count("GET"), 0);
}

} // namespace

namespace {

TEST_F(OutlookComNet, importedMessagesAreSentAndLargeOnesStreamed) {
    auto client = NewClient(FGraph.CurrentRefreshToken());
    const QByteArray small = "From: erin@vexa.test\r\nTo: bob@example.test\r\nBcc: hidden@example.test\r\n"
                             "Subject: Small\r\nMessage-ID: <small@vexa.test>\r\n\r\nHello.\r\n";
    // Above the answer cap once in Base64: it goes through the streamed road.
    QByteArray large = "From: erin@vexa.test\r\nTo: bob@example.test\r\nSubject: Large\r\n\r\n";
    const QByteArray line = QByteArray(76, 'x') + "\r\n";
    while (large.size() < 13 * 1024 * 1024) large += line;
    for (const QByteArray* mime : std::initializer_list<const QByteArray*>{&small, &large}) {
        QByteArray bytes = *mime;
        QBuffer stream(&bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        TOCMailMessage* message = client->ImportMailMessage(stream);
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->FID.isEmpty());
        message->Send();
    }
    EXPECT_EQ(client->MailMessagesCount(), 2);
    EXPECT_EQ(client->GetMailMessage(0)->FSubject, QStringLiteral("Small"));
    EXPECT_EQ(client->GetMailMessage(0)->FInternetMessageId, QStringLiteral("<small@vexa.test>"));
    const auto stored = FGraph.MailMessages();
    ASSERT_EQ(stored.size(), 2u);
    // The whole message arrives, its Bcc included (Graph reads recipients from it).
    EXPECT_EQ(stored[0].MIME, small);
    EXPECT_EQ(stored[1].MIME, large);
    EXPECT_TRUE(stored[0].Sent && stored[1].Sent);
}

TEST_F(OutlookComNet, aRefusedTokenIsRetriedOnceAndErrorsCarryGraphsText) {
    auto client = NewClient(FGraph.CurrentRefreshToken());
    QByteArray mime = "Subject: x\r\n\r\nbody\r\n";
    QBuffer stream(&mime);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // One 401: a new token and the same body again.
    FGraph.FailNext("POST", "/v1.0/me/messages", vexatest::MicrosoftGraphServer::Fault::Unauthorized);
    TOCMailMessage* message = client->ImportMailMessage(stream);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(FGraph.MailMessages().at(0).MIME, mime);
    // A server error: its JSON message is the text.
    FGraph.FailNext("POST", "/v1.0/me/messages/", vexatest::MicrosoftGraphServer::Fault::ServerError);
    try {
        message->Send();
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Status(), 503);
        EXPECT_EQ(e.Message(), QStringLiteral("Service unavailable"));
    }
    EXPECT_FALSE(FGraph.MailMessages().at(0).Sent);
    // An answer that is no JSON: the status line is the text.
    FGraph.FailNext("POST", "/v1.0/me/messages/", vexatest::MicrosoftGraphServer::Fault::BadGateway);
    try {
        message->Send();
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Status(), 502);
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 502 Bad Gateway"));
    }
    // A success whose body cannot be read is no message.
    QBuffer again(&mime);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    FGraph.FailNext("POST", "/v1.0/me/messages", vexatest::MicrosoftGraphServer::Fault::MalformedJSON);
    EXPECT_THROW(client->ImportMailMessage(again), EVexaError);
    EXPECT_EQ(client->MailMessagesCount(), 1);
    message->Send();
    EXPECT_TRUE(FGraph.MailMessages().at(0).Sent);
}

} // namespace
