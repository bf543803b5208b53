// The Graph client of the mail code against the loopback identity platform
// and Graph: the token obtained from the refresh token before the first
// request, the rotated refresh token read back, one repeat after a refused
// token, and the errors it raises.
#include "core/settings/SettingsWeb.h"
#include "mail/transfer/graph/OCItems.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/WebAPIServers.h"

#include <QBuffer>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

const QString OCUser = QStringLiteral("erin@vexa.test");
// Sent as one blank-separated value: the token form must give back exactly this text, and the
// sign-in address carries it with each blank as %20.
const QString OCScopes = QStringLiteral("Mail.ReadWrite User.ReadBasic.All User.Read offline_access");

// GoogleTest builds a new fixture for each test, so the server and its request list start afresh.
// The two addresses are settings that outlive the fixture, which is why they are saved and put
// back.
class OutlookComNet : public ::testing::Test {
protected:
    // The old addresses are read before they are overwritten. Token requests and Graph requests
    // both go to the same server, so Requests() holds the two kinds in one sequence.
    void SetUp() override {
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FGraph.SetUser(OCUser, QStringLiteral("Erin Hale"));
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
    }
    // Runs after a failed ASSERT as well, so a test that stops early does not leave the settings
    // pointing at a server that is gone.
    void TearDown() override {
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
    }
    // The client starts with a refresh token at most and no access token, so its first request
    // needs a renewal. ApplicationID has to equal the id given to the server in SetUp, or the
    // renewal is refused.
    std::unique_ptr<TOutlookCom> NewClient(const QString& RefreshToken) {
        auto client = std::make_unique<TOutlookCom>();
        client->ApplicationID = QStringLiteral("vexa-ms-client");
        client->RedirectURI = QStringLiteral("http://localhost:8998/msauth");
        client->CustomScopes = OCScopes;
        client->SetRefreshToken(RefreshToken);
        return client;
    }
    // Counts since the start of the test, not since the last call. Loops over several cases
    // therefore take the number before and compare the difference. Renewals count as POST.
    int Count(const QByteArray& Method) const {
        int n = 0;
        for (const vexatest::HttpRequest& r : FGraph.Requests()) n += r.Method == Method ? 1 : 0;
        return n;
    }

    vexatest::MicrosoftGraphServer FGraph;
    QString FSavedAuth, FSavedGraph;
};

TEST_F(OutlookComNet, theFirstRequestGetsATokenAndTheRotatedRefreshTokenIsReadBack) {
    // Kept aside because the renewal replaces it: afterwards the server and the client both hold
    // another one.
    const QString first = FGraph.CurrentRefreshToken();
    auto client = NewClient(first);
    EXPECT_TRUE(client->AccessToken().isEmpty());
    // This one call causes both requests: the POST for a token, then the GET for the account. The
    // name and the id below come out of the same answer, which is why the server has seen only two
    // requests.
    EXPECT_EQ(client->GetUserEMail(), OCUser);
    EXPECT_EQ(client->UserDisplayName(), QStringLiteral("Erin Hale"));
    EXPECT_FALSE(client->UserID().isEmpty());
    EXPECT_EQ(FGraph.TokenGrants(), 1);
    EXPECT_NE(client->RefreshToken(), first);
    EXPECT_EQ(client->RefreshToken(), FGraph.CurrentRefreshToken());

    const std::vector<vexatest::HttpRequest> requests = FGraph.Requests();
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(requests.size(), 2u);
    const auto form = vexatest::FormParameters(requests[0].Body);
    EXPECT_EQ(vexatest::FormValue(form, "grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(vexatest::FormValue(form, "client_id"), QStringLiteral("vexa-ms-client"));
    EXPECT_EQ(vexatest::FormValue(form, "scope"), OCScopes);
    EXPECT_EQ(vexatest::FormValue(form, "redirect_uri"), QStringLiteral("http://localhost:8998/msauth"));
    // The form must carry the token the client started with, although the client holds the rotated
    // one by now.
    EXPECT_EQ(vexatest::FormValue(form, "refresh_token"), first);
    // The renewal carries no token; the request carries the new one.
    EXPECT_TRUE(requests[0].Header("Authorization").isEmpty());
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer " + client->AccessToken().toUtf8());

    // A live token is used as it is, and setting the same refresh token
    // again keeps it.
    client->SetRefreshToken(client->RefreshToken());
    // No new grant is counted afterwards, so the access token survived SetRefreshToken being
    // called with an equal value.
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
    // The account read and the /me request above. The refused renewal ended the last request
    // before any GET was sent.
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
    // Every client starts without an access token, so one grant is the least a case can take. "401
    // twice" runs as grant, GET refused, grant, GET refused, error: two of each and no third try.
    // The other failures say nothing about the token, so they cost one grant and one GET.
    const Case cases[] = {
        {"401 once", Fault::Unauthorized, 1, 2, 2, 0, ""},
        {"403 once", Fault::Forbidden, 1, 2, 2, 0, ""},
        {"401 twice", Fault::Unauthorized, 2, 2, 2, 401,
         "InvalidAuthenticationToken: Access token has expired or is not yet valid."},
        {"a service failure is not repeated", Fault::ServerError, 1, 1, 1, 503,
         "serviceNotAvailable: Service unavailable"},
        {"an HTML error passes unchanged", Fault::BadGateway, 1, 1, 1, 502, "HTTP/1.1 502 Bad Gateway"},
        {"an answer that is not JSON", Fault::MalformedJSON, 1, 1, 1, -1, "Invalid server response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The server lives through all the cases, so both counters are compared as differences.
        const int grants = FGraph.TokenGrants(), gets = Count("GET");
        auto client = NewClient(FGraph.CurrentRefreshToken());
        // Times equals the number of GETs the case is expected to fail, so no fault is left over
        // for the next case.
        FGraph.FailNext("GET", "/v1.0/me", c.Kind, c.Times);
        try {
            client->GetAccountInfo();
            // Reached only when nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ(c.ErrorStatus, 0);
            EXPECT_EQ(client->GetUserEMail(), OCUser);
        } catch (const EOutlookComError& e) {
            // -1: an error without a status.
            EXPECT_EQ(e.Status(), std::max(c.ErrorStatus, 0));
            // Account errors put Graph's error code before the message, as in
            // "serviceNotAvailable: Service unavailable". Sending a message reports the message
            // alone.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        } catch (const EVexaError& e) {
            // Only an EVexaError that is not an EOutlookComError gets here, and only the case
            // marked -1 may end this way.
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
    // The third case holds a live refresh token and fails only because the server knows another
    // application id.
    const Case cases[] = {
        {"no refresh token", QString(), QStringLiteral("vexa-ms-client")},
        {"a revoked refresh token", QStringLiteral("M.R3_revoked"), QStringLiteral("vexa-ms-client")},
        {"another registration", FGraph.CurrentRefreshToken(), QStringLiteral("someone-else")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = NewClient(c.RefreshToken);
        // Replaces the id set by NewClient. It differs in the last case only.
        client->ApplicationID = c.ApplicationID;
        try {
            client->GetUserEMail();
            ADD_FAILURE() << "the request went through";
        } catch (const EOutlookComError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Authorization error"));
        }
        EXPECT_TRUE(client->AccessToken().isEmpty());
        // The refused refresh token is dropped: the caller signs in anew.
        EXPECT_TRUE(client->RefreshToken().isEmpty());
    }
    // Grants count successful renewals. The four POSTs below are two cases with two tries each:
    // without a refresh token nothing is sent at all.
    EXPECT_EQ(FGraph.TokenGrants(), 0);
    // Each refused renewal was tried twice; nothing else reached the server.
    EXPECT_EQ(Count("POST"), 4);
    // No Graph request goes out without an access token.
    EXPECT_EQ(Count("GET"), 0);
}

} // namespace

namespace {

TEST_F(OutlookComNet, importedMessagesAreSentAndLargeOnesStreamed) {
    auto client = NewClient(FGraph.CurrentRefreshToken());
    // Small has a Bcc and a Message-ID, so the test can see that neither is lost on the way.
    const QByteArray small = "From: erin@vexa.test\r\nTo: bob@example.test\r\nBcc: hidden@example.test\r\n"
                             "Subject: Small\r\nMessage-ID: <small@vexa.test>\r\n\r\nHello.\r\n";
    // Above the answer cap once in Base64: it goes through the streamed road.
    QByteArray large = "From: erin@vexa.test\r\nTo: bob@example.test\r\nSubject: Large\r\n\r\n";
    // Each line is 78 bytes with its CRLF. The loop stops at the first size of 13 MiB or more,
    // 13,631,488 bytes, which is about 18.2 million characters in Base64.
    const QByteArray line = QByteArray(76, 'x') + "\r\n";
    while (large.size() < 13 * 1024 * 1024) large += line;
    for (const QByteArray* mime : std::initializer_list<const QByteArray*>{&small, &large}) {
        // QBuffer wants a pointer to an array that is not const, so each round works on its own
        // variable. It is declared before the stream and so outlives it.
        QByteArray bytes = *mime;
        QBuffer stream(&bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        // The import also enters the message into the client's list, which is why two are counted
        // after the loop.
        TOCMailMessage* message = client->ImportMailMessage(stream);
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->FID.isEmpty());
        // Import and sending are separate steps: the first only stores the message on the server,
        // and Sent is set by this call.
        message->Send();
    }
    EXPECT_EQ(client->MailMessagesCount(), 2);
    EXPECT_EQ(client->GetMailMessage(0)->FSubject, QStringLiteral("Small"));
    EXPECT_EQ(client->GetMailMessage(0)->FInternetMessageId, QStringLiteral("<small@vexa.test>"));
    const auto stored = FGraph.MailMessages();
    ASSERT_EQ(stored.size(), 2u);
    // The whole message arrives, its Bcc included (Graph reads recipients from it).
    EXPECT_EQ(stored[0].MIME, small);
    // Compared byte for byte, so a block lost, doubled or reordered in the streamed upload would
    // show.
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
    // The first try has already read the stream when the 401 arrives. The stored MIME below equals
    // the whole source, so the repeat starts from the beginning and does not send just the rest.
    TOCMailMessage* message = client->ImportMailMessage(stream);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(FGraph.MailMessages().at(0).MIME, mime);
    // A server error: its JSON message is the text.
    FGraph.FailNext("POST", "/v1.0/me/messages/", vexatest::MicrosoftGraphServer::Fault::ServerError);
    try {
        // The fault's path ends in a slash, which aims it at the send request below the stored
        // message and not at another import.
        message->Send();
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Status(), 503);
        EXPECT_EQ(e.Message(), QStringLiteral("Service unavailable"));
    }
    // A failed send leaves the stored message unsent and the object usable: the same pointer is
    // sent again at the end of the test.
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
    // A second buffer, as the first one has been read to its end.
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    FGraph.FailNext("POST", "/v1.0/me/messages", vexatest::MicrosoftGraphServer::Fault::MalformedJSON);
    EXPECT_THROW(client->ImportMailMessage(again), EVexaError);
    // The failed import left no half-built entry in the client's list.
    EXPECT_EQ(client->MailMessagesCount(), 1);
    message->Send();
    EXPECT_TRUE(FGraph.MailMessages().at(0).Sent);
}

} // namespace

namespace {

using Fault = vexatest::MicrosoftGraphServer::Fault;

// Ids are the prefix and a number from 0: a count of 3 gives c0, c1 and c2. With another prefix
// the same objects serve as tasks and as contact folders.
std::vector<QJsonObject> OCContacts(int Count, const QString& Prefix = QStringLiteral("c")) {
    std::vector<QJsonObject> items;
    for (int i = 0; i < Count; ++i)
        items.push_back(QJsonObject{{"id", Prefix + QString::number(i)},
                                    {"displayName", QStringLiteral("Name %1").arg(i)}});
    return items;
}

// Returns every value under the name in the order sent. Prefer may go out as several header lines,
// and the tests compare both their number and their order.
std::vector<QByteArray> OCHeaders(const vexatest::HttpRequest& Request, const QByteArray& Name) {
    std::vector<QByteArray> values;
    for (const auto& [name, value] : Request.Headers)
        if (name.compare(Name, Qt::CaseInsensitive) == 0) values.push_back(value);
    return values;
}

// Inherits the server, the settings and NewClient, and adds access to the GET requests themselves
// where Count gives only their number.
class GraphClientNet : public OutlookComNet {
protected:
    std::vector<vexatest::HttpRequest> Gets() const {
        std::vector<vexatest::HttpRequest> found;
        for (const vexatest::HttpRequest& r : FGraph.Requests())
            if (r.Method == "GET") found.push_back(r);
        return found;
    }
};

TEST_F(GraphClientNet, aThrottledRenewalKeepsTheRefreshTokenAndARefusedOneDropsIt) {
    struct Case {
        const char* Name;
        Fault Kind;
        int Posts;
        bool KeepsToken;
        const char* Text;
    };
    // A 429 says nothing against the refresh token, so it is kept and there is no second try.
    // invalid_grant is a verdict on the token: it is tried twice and then dropped, and the caller
    // gets the general text.
    const Case cases[] = {
        {"429", Fault::TooManyRequests, 1, true,
         "HTTP/1.1 429 Too Many Requests: Too many requests, retry later."},
        {"invalid_grant", Fault::InvalidGrant, 2, false, "Authorization error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString token = FGraph.CurrentRefreshToken();
        auto client = NewClient(token);
        const int posts = Count("POST");
        // The fault is set for as many POSTs as the case expects. With a single invalid_grant the
        // second try would go through and there would be no error.
        FGraph.FailNext("POST", "/common/oauth2/v2.0/token", c.Kind, c.Posts);
        try {
            client->GetAccountInfo();
            ADD_FAILURE() << "no error";
        } catch (const EOutlookComError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        }
        EXPECT_EQ(Count("POST") - posts, c.Posts);
        // The token is compared with the one held before the call, so the kept one is also shown
        // not to have been rotated.
        EXPECT_EQ(client->RefreshToken(), c.KeepsToken ? token : QString());
        // The kept token still works.
        if (c.KeepsToken) {
            client->SetRefreshToken(token);
            EXPECT_EQ(client->UserEMail(), OCUser);
        }
    }
}

TEST_F(GraphClientNet, withoutARefreshTokenTheCodeRequestSignsIn) {
    auto client = NewClient(QString());
    // The plus sign and the slash test the form encoding: an unescaped "+" would be decoded as a
    // blank and the code would not match.
    FGraph.AddAuthorizationCode(QStringLiteral("code+1/x"));
    QString shown;
    // Called during the first request, because there is neither an access token nor a refresh
    // token. It receives the sign-in address and hands the code back through its last parameter.
    client->OnAuthorizationCodeRequest = [&](TOutlookCom&, const QString& URL, QString& Code) {
        shown = URL;
        Code = QStringLiteral("code+1/x");
    };
    EXPECT_EQ(client->UserEMail(), OCUser);
    // The first form fits a server address that ends in a slash, the second one that does not.
    EXPECT_TRUE(shown.startsWith(FGraph.URL() +
                                 QStringLiteral("common/oauth2/v2.0/authorize?client_id=vexa-ms-client")) ||
                shown.startsWith(FGraph.URL() +
                                 QStringLiteral("/common/oauth2/v2.0/authorize?client_id=vexa-ms-client")))
        << shown.toStdString();
    // Values are encoded: the scopes' blanks and the redirect's colon.
    EXPECT_TRUE(shown.contains(QStringLiteral("scope=Mail.ReadWrite%20User.ReadBasic.All")))
        << shown.toStdString();
    // The whole redirect address is one parameter value, so its slashes are escaped as well as its
    // colons.
    EXPECT_TRUE(shown.contains(QStringLiteral("redirect_uri=http%3A%2F%2Flocalhost%3A8998%2Fmsauth")));
    EXPECT_EQ(client->RefreshToken(), FGraph.CurrentRefreshToken());
    // The token request is the first thing the server sees: the sign-in address is only passed to
    // the callback, and the client does not fetch it.
    const auto grant = vexatest::FormParameters(FGraph.Requests().at(0).Body);
    EXPECT_EQ(vexatest::FormValue(grant, "grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(vexatest::FormValue(grant, "code"), QStringLiteral("code+1/x"));

    // A code used up: the first line of the provider's description.
    auto other = NewClient(QString());
    try {
        // The first client has redeemed this code already. GetTokens called directly reports the
        // provider's status, error and description, where a request that fails to renew says
        // "Authorization error".
        other->GetTokens(QStringLiteral("code+1/x"));
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("400 invalid_grant: AADSTS70008: The provided authorization code or "
                                 "refresh token has expired due to inactivity."));
    }
    EXPECT_TRUE(other->AccessToken().isEmpty());
}

TEST_F(GraphClientNet, theAccountIsReadOnceInEitherSpelling) {
    for (bool pascal : {false, true}) {
        SCOPED_TRACE(pascal);
        // The second round has the server answer with capitalised field names. The values expected
        // below are the same in both rounds.
        FGraph.SetPascalCaseMe(pascal);
        auto client = NewClient(FGraph.CurrentRefreshToken());
        const size_t before = Gets().size();
        EXPECT_EQ(client->UserEMail(), OCUser);
        EXPECT_EQ(client->UserName(), QStringLiteral("Erin Hale"));
        EXPECT_EQ(client->UserID(), QStringLiteral("48d31887-5fad-4d73-a9f5-3c356e68a038"));
        // Three getters and one GET: the first call fills the account data and the others read
        // what is kept.
        EXPECT_EQ(Gets().size() - before, 1u);
    }
}

TEST_F(GraphClientNet, aPlainLoadPagesInServerOrder) {
    // The server would allow 5000 items a page, so the page size seen here is the one the client
    // asks for. 2500 contacts at 1000 each come as 1000, 1000 and 500, which gives the three
    // requests.
    FGraph.SetPageSize(5000);
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contacts"), OCContacts(2500));
    auto client = NewClient(FGraph.CurrentRefreshToken());
    // An empty folder id addresses the contacts directly under /me.
    client->LoadContacts(QString());
    ASSERT_EQ(client->ContactsCount(), 2500);
    for (int i = 0; i < 2500; ++i)
        ASSERT_EQ(client->GetContact(i)->FID, QStringLiteral("c%1").arg(i));
    const auto gets = Gets();
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[0].Target, QByteArray("/v1.0/me/contacts?$top=1000"));
    for (const auto& g : gets) {
        EXPECT_EQ(OCHeaders(g, "Prefer"), std::vector<QByteArray>{"odata.maxpagesize=1000"});
        // A GET has no body, so it must not announce a content type.
        EXPECT_TRUE(g.Header("Content-Type").isEmpty());
    }
    // A second load of the wrapper starts from an empty list.
    client->LoadContacts(QString());
    // It would be 5000 if the list were not cleared first. LoadCollection called directly adds to
    // the messages already there.
    EXPECT_EQ(client->ContactsCount(), 2500);
}

TEST_F(GraphClientNet, aDeltaStartAsksTheDeltaLinkOnceMore) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contactFolders/F 1/contacts"), OCContacts(3));
    auto client = NewClient(FGraph.CurrentRefreshToken());
    client->Top = 2;
    // The blanks around the id are trimmed and the inner one is kept, so it appears as %20 in the
    // path. An empty token as the second argument starts a new delta round.
    const QString token = client->LoadContactsSync(QStringLiteral(" F 1 "), QString());
    const auto gets = Gets();
    // Two contacts with a next link, then one with a delta link, then that delta link itself,
    // which brings nothing new but gives the token to keep.
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[0].Target, QByteArray("/v1.0/me/contactFolders/F%201/contacts/delta"));
    EXPECT_EQ(OCHeaders(gets[0], "Prefer"),
              (std::vector<QByteArray>{"odata.track-changes", "odata.maxpagesize=2"}));
    // The next link is followed without track-changes.
    EXPECT_EQ(OCHeaders(gets[1], "Prefer"), std::vector<QByteArray>{"odata.maxpagesize=2"});
    EXPECT_TRUE(gets[2].Target.contains("$DeltaToken=Dt"));
    EXPECT_EQ(OCHeaders(gets[2], "Prefer"),
              (std::vector<QByteArray>{"odata.track-changes", "odata.maxpagesize=2"}));
    // The token of the second delta link, cut before "&$extra".
    EXPECT_TRUE(token.startsWith(QLatin1String("Dt"))) << token.toStdString();
    // An "&" left in the token would start another parameter when the token is put into the next
    // address.
    EXPECT_FALSE(token.contains(u'&'));
    EXPECT_EQ(client->ContactsCount(), 3);

    // Continued from the token: only what came since.
    FGraph.AddCollectionItem(QStringLiteral("/v1.0/me/contactFolders/F 1/contacts"),
                             QJsonObject{{"id", "new"}, {"displayName", "New"}});
    // Continuing keeps the three contacts already loaded and appends the new one, so it stands at
    // index 3.
    const QString later = client->LoadContactsSync(QStringLiteral("F 1"), token);
    EXPECT_EQ(client->ContactsCount(), 4);
    EXPECT_EQ(client->GetContact(3)->FID, QStringLiteral("new"));
    // Each round gives its own token. A caller that kept the old one would be given the same
    // changes again.
    EXPECT_NE(later, token);
    EXPECT_FALSE(later.isEmpty());
}

TEST_F(GraphClientNet, selectAndExpandServeOneLoadAlsoWhenItFails) {
    FGraph.SetCollection(
        QStringLiteral("/v1.0/me/messages"),
        {QJsonObject{{"id", "m1"}, {"subject", "One"}}, QJsonObject{{"id", "m2"}, {"subject", "Two"}}});
    auto client = NewClient(FGraph.CurrentRefreshToken());
    // Select and Expand are set by the caller for the next load only. If a failed load left them
    // set, the following load would silently ask for the wrong fields.
    client->Select = QStringLiteral("id,subject");
    FGraph.FailNext("GET", "/v1.0/me/messages", Fault::ServerError);
    EXPECT_THROW(client->LoadCollection(ockMailMessages, {}, {}, {}), EOutlookComError);
    EXPECT_TRUE(client->Select.isEmpty());
    // The failed request did carry the selection, so it was cleared after use and not ignored.
    EXPECT_TRUE(Gets().back().Target.contains("$select=id,subject"));

    // The word "empty" is never sent: it switches the default expansion off for one load.
    client->Expand = QStringLiteral("empty");
    qsizetype received = 0;
    // Index counts from 0, so two messages leave received at 2.
    client->FOnItemReceived = [&](TOutlookCom&, TOCMailMessage&, qsizetype Index) { received = Index + 1; };
    client->LoadCollection(ockMailMessages, {}, {}, {});
    const QByteArray target = Gets().back().Target;
    EXPECT_FALSE(target.contains("$expand")) << target.toStdString();
    // The field list is the default again, although the load that used the caller's selection
    // failed.
    EXPECT_TRUE(target.contains("$select=createdDateTime,flag,id")) << target.toStdString();
    EXPECT_EQ(received, 2);
    EXPECT_TRUE(client->Expand.isEmpty());
    // The default again: the size property is expanded.
    client->LoadCollection(ockMailMessages, {}, {}, {});
    EXPECT_TRUE(Gets().back().Target.contains("0x0E08"));
    // Two successful loads of the same two messages give four entries: messages are appended
    // without a look at their ids, while mail folders are matched.
    EXPECT_EQ(client->MailMessagesCount(), 4);
}

TEST_F(GraphClientNet, messageLoadsTakeTheirDateFilterOrderAndFieldSet) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/mailFolders/inbox/messages"), {QJsonObject{{"id", "m1"}}});
    auto client = NewClient(FGraph.CurrentRefreshToken());
    // The value counts days, so 14.5 / 24 adds half past two in the afternoon. The filter below
    // goes straight from the date to the next parameter, so the time of day is cut off and the
    // whole of 15 March is included.
    client->MailMinDate = TDateTime(TDateTime::EncodeDate(2024, 3, 15).Value() + 14.5 / 24);
    client->MailDescendingDateOrder = true;
    // The last argument chooses the field set. "full" asks for the body as well, and the messages
    // read this way are marked as fully loaded.
    client->LoadCollection(ockMailMessages, QStringLiteral("inbox"), {}, QStringLiteral("full"));
    const QByteArray target = Gets().back().Target;
    EXPECT_TRUE(target.startsWith(
        "/v1.0/me/mailFolders/inbox/messages?$top=1000&$filter=receivedDateTime%20ge%202024-03-15"
        "&$orderby=receivedDateTime%20desc&$select=body,categories,"))
        << target.toStdString();
    EXPECT_TRUE(client->GetMailMessage(0)->FIsFullyLoaded);

    // "*": only the token is wanted; no message is built.
    client->ClearMailMessages();
    const QString token =
        client->LoadCollection(ockMailMessages, QStringLiteral("inbox"), QStringLiteral("*"), {});
    EXPECT_TRUE(Gets().back().Target.contains("$DeltaToken=Dt"));
    EXPECT_EQ(client->MailMessagesCount(), 0);
    EXPECT_FALSE(token.isEmpty());
}

TEST_F(GraphClientNet, jsonRequestsAndDeletesRunTheSameCycle) {
    const QString id =
        FGraph.AddMailMessage(FGraph.MailFolderID(QStringLiteral("inbox")), "Subject: Note\r\n\r\nText\r\n");
    auto client = NewClient(FGraph.CurrentRefreshToken());
    const QString url = client->GraphURL() + QStringLiteral("/v1.0/me/messages/") + OCPathSegment(id);
    // One refusal on the PATCH, so the renewal and the single repeat are tested for a request with
    // a JSON body.
    FGraph.FailNext("PATCH", "/v1.0/me/messages/", Fault::Unauthorized);
    const QString reply = client->JSONRequest("PATCH", url, QStringLiteral(R"({"isRead":true})"));
    EXPECT_TRUE(CheckJSONObject(reply.toUtf8()).value("isRead").toBool()) << reply.toStdString();
    EXPECT_TRUE(FGraph.FindMailMessage(id).IsRead);
    // The lambda is called on the spot, so patches holds the requests sent so far and does not
    // follow later ones.
    const auto patches = [&] {
        std::vector<vexatest::HttpRequest> found;
        for (const auto& r : FGraph.Requests())
            if (r.Method == "PATCH") found.push_back(r);
        return found;
    }();
    ASSERT_EQ(patches.size(), 2u);
    // The repeat must carry the content type again, not just the new token.
    EXPECT_EQ(patches[1].Header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    client->DeleteRequest(url);
    // The lookup gives an entry with an empty ID for a message the server no longer has.
    EXPECT_TRUE(FGraph.FindMailMessage(id).ID.isEmpty());
    try {
        // The same address a second time: the error has the status 404 and Graph's own message.
        client->DeleteRequest(url);
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Status(), 404);
        EXPECT_EQ(e.Message(), QStringLiteral("The specified object was not found in the store."));
    }
}

TEST_F(GraphClientNet, aRefusedTokenOnPageTwoIsRenewedAndTheSamePageAskedAgain) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/todo/lists/L1/tasks"), OCContacts(5, QStringLiteral("t")));
    auto client = NewClient(FGraph.CurrentRefreshToken());
    client->Top = 2;
    // The last two arguments are one fault after one request let through, so page one succeeds and
    // page two is refused.
    FGraph.FailNext("GET", "/v1.0/me/todo/lists/L1/tasks", Fault::Unauthorized, 1, 1);
    client->LoadTasks(QStringLiteral("L1"));
    ASSERT_EQ(client->TasksCount(), 5);
    // The list id passed to LoadTasks is set on each task, as the objects served have no such
    // field.
    EXPECT_EQ(client->GetTask(4)->FParentFolderID, QStringLiteral("L1"));
    const auto gets = Gets();
    // Five tasks in twos take three pages, and the refused second page is asked twice, so four
    // requests.
    ASSERT_EQ(gets.size(), 4u);
    EXPECT_EQ(gets[1].Target, gets[2].Target);
    // One grant for the first request and one after the refusal.
    EXPECT_EQ(FGraph.TokenGrants(), 2);

    // Twice on one page: the load ends with Graph's message, the first
    // page's items kept.
    FGraph.FailNext("GET", "/v1.0/me/todo/lists/L1/tasks", Fault::Unauthorized, 2, 1);
    try {
        client->LoadTasks(QStringLiteral("L1"));
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Access token has expired or is not yet valid."));
    }
    // The load dropped the five tasks of the first run before it began, then read t0 and t1 and
    // failed on page two.
    EXPECT_EQ(client->TasksCount(), 2);
}

TEST_F(GraphClientNet, cancellingBetweenPagesKeepsWhatWasRead) {
    std::vector<QJsonObject> messages;
    // Six messages in twos would take three pages, so there is something left to cancel after the
    // first.
    for (int i = 0; i < 6; ++i)
        messages.push_back(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}});
    FGraph.SetCollection(QStringLiteral("/v1.0/me/mailFolders/inbox/messages"), messages);
    auto client = NewClient(FGraph.CurrentRefreshToken());
    client->Top = 2;
    client->FOnItemReceived = [&](TOutlookCom& Sender, TOCMailMessage&, qsizetype Index) {
        // The cancel comes from another thread and is joined before the callback returns, so it is
        // in effect while page one is still being handled. A CancelProgress that waited for the
        // loading thread would hang here. The second message of the page is still delivered.
        if (Index == 0) std::thread([&] { Sender.CancelProgress(); }).join();
    };
    // A cancelled load returns no token, so the caller cannot go on from a state it has only half
    // read.
    EXPECT_EQ(client->LoadCollection(ockMailMessages, QStringLiteral("inbox"), QStringLiteral("empty"), {}),
              QString());
    EXPECT_EQ(client->MailMessagesCount(), 2);
    EXPECT_EQ(Gets().size(), 1u);
    // The next operation starts afresh.
    client->FOnItemReceived = nullptr;
    // The cancel holds for one operation. If it stayed set, this request would fail or return
    // nothing.
    EXPECT_EQ(client->UserEMail(), OCUser);
}

TEST_F(GraphClientNet, repeatedAndForeignLinksEndTheLoad) {
    const QString path = QStringLiteral("/v1.0/me/contactFolders");
    FGraph.SetCollection(path, OCContacts(3, QStringLiteral("f")));
    FGraph.SetPageSize(2);
    // The slash at the end is taken off because path begins with one, and the link must match the
    // address the client requests.
    const QString base = FGraph.URL().endsWith(u'/') ? FGraph.URL().chopped(1) : FGraph.URL();
    const QString foreign = QString(base).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // The first link is the request just made, which would load the same page for ever. The second
    // names the same machine differently, and the host counts as foreign because its text differs.
    // Following such a link would send the access token to a host that was not configured.
    const QString links[] = {base + path + QStringLiteral("?$top=1000"),
                             foreign + path + QStringLiteral("?$skiptoken=2")};
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        FGraph.SetNextLinkOverride(path, link);
        auto client = NewClient(FGraph.CurrentRefreshToken());
        const size_t before = Gets().size();
        try {
            client->LoadContactFolders();
            ADD_FAILURE() << "no error";
        } catch (const EOutlookComError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
        }
        // The link was rejected before it was requested, and the first page's two folders stay in
        // the list.
        EXPECT_EQ(Gets().size() - before, 1u);
        EXPECT_EQ(client->ContactFoldersCount(), 2);
    }
}

TEST_F(GraphClientNet, eventsLoadByIdIntoTheirPlaceAndAMissingOneIsNotFound) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/calendars"),
                         {QJsonObject{{"id", "cal1"}, {"name", "Work"}}});
    FGraph.SetCollection(QStringLiteral("/v1.0/me/calendars/cal1/events"),
                         {QJsonObject{{"id", "e1"}}, QJsonObject{{"id", "e2"}}, QJsonObject{{"id", "e3"}}});
    auto client = NewClient(FGraph.CurrentRefreshToken());
    client->LoadCalendars();
    ASSERT_EQ(client->CalendarsCount(), 1);
    // Found by its id in what LoadCalendars has just read, so the load must come first.
    TOCCalendar* calendar = client->GetCalendar(QStringLiteral("cal1"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->FName, QStringLiteral("Work"));
    EXPECT_TRUE(Gets().back().Target.contains("$select=id,name,canEdit,changeKey,color,hexColor"));
    // The second argument tells a list of events from a single one: true reads a collection, false
    // an answer that is the event itself.
    calendar->LoadEventCollection(QStringLiteral("/calendars/cal1/events"), true, QString());
    ASSERT_EQ(calendar->EventsCount(), 3);
    // The last argument is the place in the list. The event is inserted there without a search for
    // its id, so the order becomes e3, e1, e2, e3 and the count rises to four.
    calendar->LoadEventCollection(QStringLiteral("/calendars/cal1/events/e3"), false, QString(), 0);
    ASSERT_EQ(calendar->EventsCount(), 4);
    EXPECT_EQ(calendar->GetEvent(0)->FID, QStringLiteral("e3"));
    try {
        calendar->LoadEventCollection(QStringLiteral("/calendars/cal1/events/gone"), false, QString());
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        // IsItemNotFound lets a caller tell a deleted event from other failures without comparing
        // texts.
        EXPECT_TRUE(IsItemNotFound(e));
        EXPECT_EQ(e.Message(), QStringLiteral("The specified object was not found in the store."));
    }
}

TEST_F(GraphClientNet, mailFoldersMetTwiceAreRefreshedInPlace) {
    FGraph.SetCollection(
        QStringLiteral("/v1.0/me/mailFolders/P/childFolders"),
        {QJsonObject{{"id", "a"}, {"displayName", "A"}, {"parentFolderId", "P"}},
         QJsonObject{{"id", "b"}, {"displayName", "B"}, {"parentFolderId", "P"}, {"childFolderCount", 1}}});
    FGraph.SetCollection(QStringLiteral("/v1.0/me/mailFolders/b/childFolders"),
                         {QJsonObject{{"id", "b1"}, {"displayName", "B1"}, {"parentFolderId", "b"}}});
    auto client = NewClient(FGraph.CurrentRefreshToken());
    // With "sub" the load goes on into folders that report children: b has a childFolderCount of
    // 1, so b1 follows as the third entry. P is the starting point and does not enter the list.
    client->LoadCollection(ockMailFolders, QStringLiteral("P"), {}, QStringLiteral("sub"));
    ASSERT_EQ(client->MailFoldersCount(), 3);
    EXPECT_EQ(client->GetMailFolder(2)->FID, QStringLiteral("b1"));
    // Two kinds of old data: a field the server will send again and one it does not send.
    client->GetMailFolder(0)->FEntryIDBase64 = QStringLiteral("old");
    client->GetMailFolder(0)->FDisplayName = QStringLiteral("stale");
    client->LoadCollection(ockMailFolders, QStringLiteral("P"), {}, {});
    // a and b are found by their ids and not added twice. b1 is not part of this answer, and it
    // stays.
    ASSERT_EQ(client->MailFoldersCount(), 3);
    EXPECT_EQ(client->GetMailFolder(0)->FDisplayName, QStringLiteral("A"));
    // A refresh replaces the whole folder: a field absent from the answer goes back to empty and
    // does not keep its old value.
    EXPECT_TRUE(client->GetMailFolder(0)->FEntryIDBase64.isEmpty());
    // The tree of "b" goes, "b" itself too when asked.
    client->RemoveMailFolderTree(QStringLiteral("b"), false);
    // Only b1 went, so a and b are left.
    EXPECT_EQ(client->MailFoldersCount(), 2);
    // P itself was never in the list. Its children are found through their parent id, so the
    // removal works all the same.
    client->RemoveMailFolderTree(QStringLiteral("P"), true);
    EXPECT_EQ(client->MailFoldersCount(), 0);
}

} // namespace
