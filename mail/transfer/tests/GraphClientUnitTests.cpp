// The Graph client's pure parts: scope lists, the JSON readers of error
// replies, the delta-token cut and Graph's date-times.
#include "core/utils/DateTime.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(GraphScopes, scopesFollowInTheirOwnOrderBeforeTheFixedTail) {
    const QString tail = QStringLiteral("Mail.ReadWrite User.ReadBasic.All User.Read offline_access");
    struct Case {
        bool Calendars, Tasks, Files, Contacts, Mail;
        QString Expected;
    };
    const Case cases[] = {
        {false, false, false, false, false, tail},
        {true, false, false, true, false, QStringLiteral("Calendars.ReadWrite Contacts.ReadWrite ") + tail},
        {false, false, false, false, true,
         QStringLiteral("IMAP.AccessAsUser.All SMTP.Send POP.AccessAsUser.All Mail.Send ") + tail},
        {true, true, true, true, false,
         QStringLiteral("Calendars.ReadWrite Contacts.ReadWrite Tasks.ReadWrite Files.ReadWrite.AppFolder "
                        "Sites.ReadWrite.All ") +
             tail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MSGraphScopes(c.Calendars, c.Tasks, c.Files, c.Contacts, c.Mail), c.Expected);
}

TEST(GraphJSON, messagesAndCodesAreFoundDepthFirst) {
    struct Case {
        const char* Name;
        QString Text;
        QString Message;
        QString Code;
    };
    const Case cases[] = {
        {"Graph's error form",
         QStringLiteral(
             R"({"error":{"code":"ErrorItemNotFound","message":"The specified object was not found in the store.","innerError":{"code":"x"}}})"),
         QStringLiteral("The specified object was not found in the store."),
         QStringLiteral("ErrorItemNotFound")},
        {"deeper first member wins", QStringLiteral(R"({"a":{"b":{"message":"inner"}},"message":"outer"})"),
         QStringLiteral("inner"), QString()},
        {"an empty message is passed over",
         QStringLiteral(R"({"message":"","x":{"message":"later","code":7}})"), QStringLiteral("later"),
         QStringLiteral("7")},
        {"no message at all", QStringLiteral(R"({"error":{"code":"BadRequest"}})"), QString(),
         QStringLiteral("BadRequest")},
        {"not JSON", QStringLiteral("<html>502</html>"), QString(), QString()},
        {"truncated JSON", QStringLiteral(R"({"error":{"message":"cut)"), QString(), QString()},
        {"an array", QStringLiteral(R"([{"message":"x"}])"), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindJSONMessage(c.Text), c.Message);
        EXPECT_EQ(FindJSONCode(c.Text), c.Code);
    }
}

TEST(GraphJSON, oauthErrorsKeepTheFirstLineOfTheirDescription) {
    struct Case {
        QString Text;
        QString Expected;
    };
    const Case cases[] = {
        {QStringLiteral(
             R"({"error":"invalid_grant","error_description":"AADSTS70008: expired.\r\nTrace ID: 1"})"),
         QStringLiteral("invalid_grant: AADSTS70008: expired.")},
        {QStringLiteral(R"({"error":" invalid_client ","error_description":"  \nsecond"})"),
         QStringLiteral("invalid_client")},
        {QStringLiteral(R"({"error":"access_denied"})"), QStringLiteral("access_denied")},
        {QStringLiteral(R"({"error":{"code":"x","message":"y"}})"), QString()},
        {QStringLiteral("not json"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOAuthError(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(GraphJSON, valueTextsAndMembers) {
    const QJsonObject o{{"s", "text"}, {"n", 42}, {"f", 1.5}, {"b", true}, {"z", QJsonValue::Null}};
    EXPECT_EQ(JSONValueText(o.value("s")), QStringLiteral("text"));
    EXPECT_EQ(JSONValueText(o.value("n")), QStringLiteral("42"));
    EXPECT_EQ(JSONValueText(o.value("f")), QStringLiteral("1.5"));
    EXPECT_EQ(JSONValueText(o.value("b")), QStringLiteral("true"));
    EXPECT_EQ(JSONValueText(o.value("z")), QString());
    EXPECT_EQ(JSONValueText(o.value("missing")), QString());
    // Keys compare exactly.
    EXPECT_TRUE(FindJSONMember(o, QStringLiteral("S")).isUndefined());
    EXPECT_EQ(FindJSONMember(o, QStringLiteral("s")).toString(), QStringLiteral("text"));
    EXPECT_EQ(AddURLParam(QStringLiteral("https://g/x"), QStringLiteral("$top=5")),
              QStringLiteral("https://g/x?$top=5"));
    EXPECT_EQ(AddURLParam(QStringLiteral("https://g/x?$top=5"), QStringLiteral("a=b")),
              QStringLiteral("https://g/x?$top=5&a=b"));
    EXPECT_THROW(CheckJSONObject("[1]"), EOutlookComError);
    EXPECT_THROW(CheckJSONObject("{\"value\": ["), EOutlookComError);
    EXPECT_EQ(CheckJSONObject("{\"a\":1}").value("a").toInt(), 1);
}

TEST(GraphDelta, theTokenIsCutFromTheLinkInItsOwnCase) {
    struct Case {
        QString Link;
        QString Token;
    };
    const Case cases[] = {
        {QStringLiteral("https://g/v1.0/me/contacts/delta?$deltatoken=AbC123"), QStringLiteral("AbC123")},
        {QStringLiteral("https://g/v1.0/me/contacts/delta?$DeltaToken=XyZ&$extra=1"), QStringLiteral("XyZ")},
        {QStringLiteral("https://g/v1.0/me/contacts/delta?$skiptoken=abc"), QString()},
        {QStringLiteral("https://g/v1.0/me/contacts/delta?$deltatoken="), QString()},
        {QStringLiteral("https://g/x?$select=id&$DELTATOKEN=q%3D%3D&b"), QStringLiteral("q%3D%3D")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeltaTokenOfLink(c.Link), c.Token) << c.Link.toStdString();
}

TEST(GraphDates, utcTimesAreShownLocallyAndOthersKeptAsWritten) {
    EXPECT_EQ(ParseGraphDateTime(QString()).Value(), 0.0);
    struct Case {
        const char* Zone;
        double Hours; // the local hour of 12:00 UTC on the 15th of January 2024
    };
    const Case cases[] = {{"UTC", 12.0}, {"Europe/Berlin", 13.0}, {"America/New_York", 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zone);
        vexatest::TZoneScope zone(c.Zone);
        const TDateTime day = TDateTime::EncodeDate(2024, 1, 15);
        EXPECT_NEAR(ParseGraphDateTime(QStringLiteral("2024-01-15T12:00:00Z")).Value(),
                    day.Value() + c.Hours / 24, 1e-6);
        // Without "Z" the wall time stays.
        EXPECT_NEAR(ParseGraphDateTime(QStringLiteral("2024-01-15T12:00:00.0000000")).Value(),
                    day.Value() + 0.5, 1e-6);
    }
}

} // namespace

#include "mail/transfer/auth/OAuthSignIn.h"

#include <QRegularExpression>

namespace {

TEST(SignInPKCE, verifiersAreDigitsAndChallengesTheirDigest) {
    for (int i = 0; i < 50; ++i) {
        const QString verifier = NewCodeVerifier();
        EXPECT_GE(verifier.size(), 43);
        EXPECT_LE(verifier.size(), 61);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(verifier).hasMatch())
            << verifier.toStdString();
        const QString challenge = CodeChallenge(verifier);
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(challenge).hasMatch());
    }
    // Worked out by hand: SHA-256 of the digits, Base64url without padding.
    EXPECT_EQ(CodeChallenge(QStringLiteral("1234567890123456789012345678901234567890123")),
              QStringLiteral("WWHTYIjNclXxS69q1gerQ-eTlW5ab1YCpKTorurQ3zw"));
    EXPECT_NE(NewOAuthState(), NewOAuthState());
}

TEST(SignInScopes, theMailProtocolsAreAskedOfTheOutlookResource) {
    EXPECT_EQ(MSMailServerScopes(),
              QStringLiteral(
                  "https://outlook.office.com/user.read https://outlook.office.com/IMAP.AccessAsUser.All "
                  "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/SMTP.Send "
                  "offline_access"));
}

TEST(SignInPKCE, base64urlReplacesAndDropsPadding) {
    EXPECT_EQ(ToBase64URL(QStringLiteral("a+b/c==")), QStringLiteral("a-b_c"));
    EXPECT_EQ(ToBase64URL(QStringLiteral("++//=")), QStringLiteral("--__"));
    EXPECT_EQ(ToBase64URL(QString()), QString());
}

TEST(SignInQuery, parametersAreReadFromTheQueryOnly) {
    const QString url = QStringLiteral("http://localhost:8998/msauth?code=M.C5%2Bx&state=abc#code=frag");
    EXPECT_EQ(OAuthQueryValue(url, QStringLiteral("code")), QStringLiteral("M.C5+x"));
    EXPECT_EQ(OAuthQueryValue(url, QStringLiteral("state")), QStringLiteral("abc"));
    EXPECT_EQ(OAuthQueryValue(url, QStringLiteral("missing")), QString());
    EXPECT_EQ(OAuthQueryValue(QStringLiteral("no query"), QStringLiteral("code")), QString());
}

} // namespace
