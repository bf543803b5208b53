// The Graph client's pure parts: scope lists, the JSON readers of error
// replies, the delta-token cut, Graph's date-times, and the mail objects'
// readers and change bodies.
#include "core/utils/DateTime.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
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

namespace {

// The mail objects read and write JSON without a server.
class GraphMailObjects : public ::testing::Test {
protected:
    TOutlookCom FClient;
    TOCMailMessage& Read(const QString& Text) {
        TOCMailMessage* m = FClient.NewMailMessage(QString());
        m->FromJSONText(Text);
        return *m;
    }
    static QJsonObject Members(const TOCMailMessage& M) {
        return QJsonDocument::fromJson(M.ToJSONText().toUtf8()).object();
    }
    static QStringList Keys(const TOCMailMessage& M) {
        // In the order written: the text, not the sorted object.
        QStringList keys;
        const QString text = M.ToJSONText();
        for (const QString& k : Members(M).keys()) keys.append(k);
        std::sort(keys.begin(), keys.end(), [&](const QString& A, const QString& B) {
            return text.indexOf(u'"' + A + u'"') < text.indexOf(u'"' + B + u'"');
        });
        return keys;
    }
};

const char* const OCReadMessage = R"({
  "id": "AAMk1", "subject": "Hello", "isRead": false, "isDraft": false, "importance": "HIGH",
  "body": {"contentType": "html", "content": "a\nb\r\nc"},
  "flag": {"flagStatus": "flagged"},
  "from": {"emailAddress": {"name": "Ann", "address": "ann@vexa.test"}},
  "toRecipients": [{"emailAddress": {"name": "Bo", "address": "bo@vexa.test"}}, {"emailAddress": null}, {}],
  "ccRecipients": [{"emailAddress": {"name": "Cy", "address": "cy@vexa.test"}},
                   {"emailAddress": {"address": "di@vexa.test"}}],
  "categories": ["Red", "Blue"],
  "internetMessageHeaders": [{"name": "X-Tag", "value": "a"}],
  "singleValueExtendedProperties": [{"id": "Long 0xe08", "value": "12345"}]
})";

TEST_F(GraphMailObjects, aReadMessageHoldsTheReplyWithCrLfBodiesAndNoChanges) {
    TOCMailMessage& m = Read(QString::fromLatin1(OCReadMessage));
    EXPECT_EQ(m.ID(), u"AAMk1");
    EXPECT_EQ(m.FBodyContent, u"a\r\nb\r\nc");
    EXPECT_EQ(m.FBodyContentType, obctHTML);
    EXPECT_EQ(m.FImportance, 1);
    EXPECT_EQ(m.FollowupFlagStatus(), ffsFlagged);
    EXPECT_FALSE(m.IsDraft());
    EXPECT_EQ(m.Size(), 12345);
    EXPECT_EQ(m.From().Address, u"ann@vexa.test");
    // Entries without an address object are left out.
    ASSERT_EQ(m.ToRecipients().size(), 1u);
    EXPECT_EQ(TOCMailMessage::AddressListText(m.CcRecipients()), u"cy@vexa.test\r\ndi@vexa.test");
    EXPECT_EQ(m.Categories().Items(), (QStringList{"Red", "Blue"}));
    EXPECT_EQ(m.InternetMessageHeaders(), QStringList{"X-Tag: a"});
    EXPECT_EQ(m.ChangedFields(), 0);
    EXPECT_EQ(m.ToJSONText(), u"{}");
}

TEST_F(GraphMailObjects, valuesOutsideTheListedTextsKeepTheResetValues) {
    TOCMailMessage& m = Read(QString::fromUtf8(
        R"({"id":"x","body":{"contentType":"rtf","content":"t"},"importance":"urgent","flag":{"flagStatus":"Flagged"},)"
        R"("from":{"emailAddress":null},"sender":{},"singleValueExtendedProperties":[{"id":"LONG 0xE08","value":"99999999999999999999"}]})"));
    EXPECT_EQ(m.FBodyContentType, obctText);
    EXPECT_EQ(m.FImportance, 0);
    EXPECT_EQ(m.FollowupFlagStatus(), ffsNotFlagged);
    EXPECT_TRUE(m.From().Address.isEmpty());
    EXPECT_TRUE(m.Sender().Address.isEmpty());
    EXPECT_EQ(m.Size(), 0) << "a size beyond 64 bits is no size";
    // Not JSON at all: everything reset, no error.
    m.SetSubject(QStringLiteral("kept?"));
    m.FromJSONText(QStringLiteral("{\"id\": "));
    EXPECT_TRUE(m.Subject().isEmpty());
    EXPECT_TRUE(m.ID().isEmpty());
    EXPECT_EQ(m.ChangedFields(), 0);
}

TEST_F(GraphMailObjects, aRemovalEntryCarriesOnlyItsIdAndTheMark) {
    TOCMailMessage& m = Read(QString::fromUtf8(
        R"j({"@odata.type":"#microsoft.graph.message","id":"Messages('A1')","subject":"gone","@removed":{"reason":"deleted"}})j"));
    EXPECT_TRUE(m.IsDeleted());
    EXPECT_EQ(m.ID(), u"A1");
    EXPECT_TRUE(m.Subject().isEmpty());
}

TEST_F(GraphMailObjects, assignmentsMarkOnlyRealChangesAndAreWrittenInTheirOrder) {
    TOCMailMessage& m = Read(QString::fromLatin1(OCReadMessage));
    m.SetSubject(QStringLiteral("Hello"));
    m.SetIsRead(false);
    m.Categories().Assign({"Red", "Blue"});
    m.From().Name = QStringLiteral("Ann Other"); // names alone are not sent
    m.CcRecipients().front().Name = QStringLiteral("C.");
    EXPECT_EQ(m.ChangedFields(), 0);
    EXPECT_EQ(m.ToJSONText(), u"{}");

    m.SetIsRead(true);
    m.SetSubject(QStringLiteral("Hi"));
    EXPECT_EQ(Keys(m), (QStringList{"subject", "isRead"}));
    EXPECT_EQ(Members(m).value("subject").toString(), u"Hi");

    m.CcRecipients().clear();
    m.Categories().Add(QStringLiteral("Green"));
    m.SetFollowupFlagStatus(ffsComplete);
    m.SetBodyContentType(obctText);
    m.From().Address = QStringLiteral("eve@vexa.test");
    EXPECT_EQ(Keys(m), (QStringList{"subject", "categories", "body", "flag", "isRead", "ccRecipients", "from"}));
    const QJsonObject o = Members(m);
    EXPECT_TRUE(o.value("ccRecipients").isArray());
    EXPECT_TRUE(o.value("ccRecipients").toArray().isEmpty());
    EXPECT_EQ(o.value("flag").toObject().value("flagStatus").toString(), u"complete");
    EXPECT_EQ(o.value("body").toObject().value("contentType").toString(), u"text");
    EXPECT_EQ(o.value("from").toObject().value("emailAddress").toObject().value("name").toString(), u"Ann Other");
    // A stored message never sends its header lines.
    EXPECT_FALSE(o.contains("internetMessageHeaders"));
}

TEST_F(GraphMailObjects, aNewMessageSendsOnlyCustomHeaderLinesWithAValue) {
    TOCMailMessage* m = FClient.NewMailMessage(QStringLiteral("F1"), true);
    EXPECT_TRUE(m->IsFullyLoaded());
    EXPECT_EQ(m->ParentFolderID(), u"F1");
    EXPECT_EQ(FClient.GetMailMessage(0), m);
    m->InternetMessageHeaders() << "X-Tag: a" << "Subject: b" << "x-empty: " << "no separator" << "x-low: c";
    const QJsonArray headers = Members(*m).value("internetMessageHeaders").toArray();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0].toObject().value("name").toString(), u"X-Tag");
    EXPECT_EQ(headers[0].toObject().value("value").toString(), u"a");
    EXPECT_EQ(headers[1].toObject().value("name").toString(), u"x-low");
    m->InternetMessageHeaders() = QStringList{"Subject: b"};
    EXPECT_FALSE(Members(*m).contains("internetMessageHeaders"));
}

TEST_F(GraphMailObjects, theEntryIdIsShownAsUpperCaseHex) {
    TOCMailMessage& m = Read(QStringLiteral("{}"));
    EXPECT_TRUE(m.EntryIDHex().isEmpty());
    m.FEntryIDBase64 = QString::fromLatin1(QByteArray("\x00\xab\x10\xff", 4).toBase64());
    EXPECT_EQ(m.EntryIDHex(), u"00AB10FF");
}

TEST(GraphUploadRanges, theNextRangeGivesAChunkOfAtMostFourMebibytesInsideTheStream) {
    const qint64 size = 10000000;
    struct Case {
        const char* Range;
        bool Valid;
        qint64 First, Last;
    };
    const Case cases[] = {
        {"", true, 0, 4194303},
        {"4194304", true, 4194304, 8388607},
        {"8388608-", true, 8388608, 9999999},
        {"0-5", true, 0, 5},
        {"10-2000000000000", true, 10, 4194313},
        {"abc-", true, 0, 4194303},
        {"7-xyz", true, 7, 4194310},
        {"10000000-", false, 0, 0},
        {"-5", true, 0, 5},
        {"20-10", false, 0, 0},
    };
    for (const Case& c : cases) {
        qint64 first = -1, last = -1;
        const bool valid = OCChunkRange(QString::fromLatin1(c.Range), size, first, last);
        EXPECT_EQ(valid, c.Valid) << c.Range;
        if (!c.Valid) continue;
        EXPECT_EQ(first, c.First) << c.Range;
        EXPECT_EQ(last, c.Last) << c.Range;
    }
    qint64 first = 0, last = 0;
    EXPECT_FALSE(OCChunkRange(QString(), 0, first, last)) << "an empty stream has no chunk";
}

TEST(GraphLocations, theNewMessageIdIsCutFromTheLocationOrEmpty) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://graph.test/v1.0/users('u@x')/messages('AAMk=')", "AAMk="},
        {"https://graph.test/v1.0/me/messages('AA')/x('b')", "AA"},
        {"https://graph.test/v1.0/me/Messages('AA')", ""},
        {"https://graph.test/v1.0/me/messages('AA", ""},
        {"https://graph.test/v1.0/me/messages/AA", ""},
        {"", ""},
    };
    for (const auto& [location, id] : cases) EXPECT_EQ(OCLocationMessageID(location), QString::fromLatin1(id)) << location;
}

TEST(GraphAttachmentObjects, anAttachmentIsResetAndReadFromWhatTheReplyCarries) {
    TOCAttachment a;
    a.FromJSONText(QString::fromUtf8(
        R"({"id":"A1","name":"n.txt","contentType":"text/plain","size":12,"isInline":true,"lastModifiedDateTime":"2026-01-02T03:04:05Z"})"));
    EXPECT_EQ(a.ID(), u"A1");
    EXPECT_EQ(a.Size(), 12);
    EXPECT_TRUE(a.IsInline());
    EXPECT_GT(a.LastModifiedDateTime().Value(), 0);
    for (const char* text : {R"({"id":"A2","size":"twelve"})", R"({"id":"A2","size":4294967296})", "[1]"}) {
        a.FromJSONText(QString::fromLatin1(text));
        EXPECT_EQ(a.Size(), 0) << text;
        EXPECT_FALSE(a.IsInline()) << text;
        EXPECT_TRUE(a.Name().isEmpty()) << text;
    }
}

TEST(GraphMailFolderObjects, foldersTakeTheirParentFromTheCacheAndCountsThatAreNoNumbersAreZero) {
    TOutlookCom client;
    struct Case {
        const char* JSON;
        qint32 Total, Children;
    };
    const Case cases[] = {{R"({"id":"t","totalItemCount":3,"childFolderCount":"2"})", 3, 2},
                          {R"({"id":"t","totalItemCount":"many","childFolderCount":null})", 0, 0},
                          {R"({"id":"t","totalItemCount":99999999999})", 0, 0},
                          {"not json", 0, 0}};
    for (const Case& c : cases) {
        TOCMailFolder f(client);
        f.FFolderType = ocmftInbox;
        f.FromJSONText(QString::fromLatin1(c.JSON));
        EXPECT_EQ(f.TotalItemCount(), c.Total) << c.JSON;
        EXPECT_EQ(f.ChildFolderCount(), c.Children) << c.JSON;
        EXPECT_EQ(f.FolderType(), ocmftInbox) << "a read keeps the type";
    }
    EXPECT_EQ(OCWellKnownType(QStringLiteral("Inbox")), ocmftInbox);
    EXPECT_EQ(OCWellKnownType(QStringLiteral("MsgFolderRoot")), ocmftMsgFolderRoot);
    EXPECT_EQ(OCWellKnownType(QStringLiteral("inboxes")), ocmftNoType);
}

} // namespace
