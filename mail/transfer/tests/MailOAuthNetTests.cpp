// OAuth mail logins: a token from the provider's token endpoint opens an
// IMAP session, an expired one is renewed (the rotated refresh token comes
// back), and a refused renewal ends with the program's text.
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/XOAuth2.h"
#include "testing/TestSupport.h"
#include "testing/WebAPIServers.h"
#include "testing/mail/IMAPServer.h"

#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

const QByteArray OAuthUser = "carla@example.test";

// The provider's side: grants rotate the refresh token; the access tokens
// issued answer the IMAP server's question and the user-info request.
class MailTokenServer : public vexatest::OAuthServerState {
public:
    MailTokenServer() : OAuthServerState(QStringLiteral("refresh-0"), 100) {
        FServer.SetHandler([this](const vexatest::HttpRequest& r) { return Answer(r); });
    }
    QString URL() const { return FServer.URL(QString()); }
    bool Live(const QByteArray& token) const {
        std::lock_guard lock(FLock);
        return FAccessTokens.count(QString::fromUtf8(token)) > 0;
    }
    std::vector<vexatest::HttpRequest> Requests() const { return FServer.Requests(); }

private:
    vexatest::HttpResponse Answer(const vexatest::HttpRequest& request) {
        std::lock_guard lock(FLock);
        if (request.Method == "POST" && request.Path() == "/o/oauth2/token") {
            const auto form = vexatest::FormParameters(request.Body);
            if (vexatest::FormValue(form, "grant_type") != QLatin1String("refresh_token") ||
                vexatest::FormValue(form, "refresh_token") != FRefreshToken)
                return vexatest::JsonResponse(400, QJsonObject{{"error", "invalid_grant"},
                                                               {"error_description", "Token has been expired or revoked."}});
            FRefreshToken = QStringLiteral("refresh-%1").arg(FGrants + 1);
            const QString access = GrantAccessToken(QStringLiteral("access-"));
            return vexatest::JsonResponse(200, QJsonObject{{"access_token", access},
                                                           {"refresh_token", FRefreshToken},
                                                           {"expires_in", 3599},
                                                           {"token_type", "Bearer"}});
        }
        if (request.Method == "GET" && request.Path() == "/oauth2/v2/userinfo") {
            if (!Authorized(request))
                return vexatest::JsonResponse(401, QJsonObject{{"error", QJsonObject{{"code", 401}, {"message", "Invalid Credentials"}}}});
            return vexatest::JsonResponse(200, QJsonObject{{"email", QString::fromUtf8(OAuthUser)}});
        }
        return vexatest::JsonResponse(404, QJsonObject{{"error", "not_found"}});
    }

    vexatest::HttpServer FServer;
};

class MailOAuthNet : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedAuth = Settings::CloudApps::GoogleAuthURL.Get();
        FSavedAPI = Settings::CloudApps::GoogleDriveURL.Get();
        Settings::CloudApps::GoogleAuthURL.Set(FTokens.URL());
        Settings::CloudApps::GoogleDriveURL.Set(FTokens.URL());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("vexa-test-client"));
        SetLangTexts({{4274, QStringLiteral("The sign-in was refused.")}});
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(FIdentity.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FIMAP = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FIMAP->AddUser(OAuthUser, "unused");
        FIMAP->SetTokenChecker([this](const QString& user, const QString& token) {
            return user == QString::fromUtf8(OAuthUser) && FTokens.Live(token.toUtf8());
        });
    }
    void TearDown() override {
        FIMAP.reset();
        ClearLangTexts();
        Settings::CloudApps::GoogleAuthURL.Set(FSavedAuth);
        Settings::CloudApps::GoogleDriveURL.Set(FSavedAPI);
        Settings::CloudApps::GoogleClientID.Set(QString());
    }
    // Logs in with the token; the session's state says whether it was taken.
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

    vexatest::TempFolder FFolder;
    MailTokenServer FTokens;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::IMAPServer> FIMAP;
    QString FSavedAuth, FSavedAPI;
};

TEST_F(MailOAuthNet, aRefreshedTokenOpensTheSessionAndTheRotatedRefreshTokenComesBack) {
    QString access, refresh = QStringLiteral("refresh-0");
    const QString email = RefreshMailOAuthToken(mosGoogle, access, refresh, {});
    EXPECT_EQ(email, QString::fromUtf8(OAuthUser));
    EXPECT_EQ(access, QStringLiteral("access-1"));
    EXPECT_EQ(refresh, QStringLiteral("refresh-1"));
    EXPECT_EQ(FTokens.CurrentRefreshToken(), refresh);
    EXPECT_TRUE(IMAPLogin(email, access));
    // The grant carried the registration and the old refresh token.
    const auto form = vexatest::FormParameters(FTokens.Requests().front().Body);
    EXPECT_EQ(vexatest::FormValue(form, "client_id"), QStringLiteral("vexa-test-client"));
    EXPECT_EQ(vexatest::FormValue(form, "refresh_token"), QStringLiteral("refresh-0"));
}

TEST_F(MailOAuthNet, anExpiredTokenIsRenewedOnce) {
    QString access, refresh = QStringLiteral("refresh-0");
    RefreshMailOAuthToken(mosGoogle, access, refresh, {});
    FTokens.ExpireAccessTokens();
    EXPECT_FALSE(IMAPLogin(QString::fromUtf8(OAuthUser), access));
    const QString stale = access;
    EXPECT_EQ(GoogleAccountEMail(access, refresh, {}), QString::fromUtf8(OAuthUser));
    EXPECT_NE(access, stale);
    EXPECT_EQ(refresh, QStringLiteral("refresh-2"));
    EXPECT_EQ(FTokens.TokenGrants(), 2);
    EXPECT_TRUE(IMAPLogin(QString::fromUtf8(OAuthUser), access));
    // A live token is used as it is: no further grant.
    GoogleAccountEMail(access, refresh, {});
    EXPECT_EQ(FTokens.TokenGrants(), 2);
}

TEST_F(MailOAuthNet, aRefusedRefreshEndsWithTheProgramsTextAndTheProviders) {
    QString access, refresh = QStringLiteral("revoked");
    try {
        RefreshMailOAuthToken(mosGoogle, access, refresh, {});
        FAIL() << "a revoked refresh token was accepted";
    } catch (const EMailOAuthError& e) {
        EXPECT_TRUE(e.Message().startsWith(GetLangStr(4274))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Token has been expired or revoked.")));
    }
    EXPECT_TRUE(access.isEmpty());
    EXPECT_EQ(refresh, QStringLiteral("revoked"));
    EXPECT_FALSE(IMAPLogin(QString::fromUtf8(OAuthUser), QStringLiteral("anything")));
}

} // namespace
