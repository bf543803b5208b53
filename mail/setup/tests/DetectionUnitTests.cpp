// The pieces of the provider detection that need no peer: the mail domain
// of an address, the reading of DNS replies (good and hostile), the MX
// classification, the autoconfig sources and documents, and the
// autodiscover answer.
#include "core/settings/SettingsWeb.h"
#include "mail/setup/DNSClient.h"
#include "mail/setup/MailDetect.h"
#include "mail/setup/tests/DNSStub.h"

#include <gtest/gtest.h>

// Feeds fixed inputs to the mail setup functions and compares the results, with no network
// involved. Most tables run in a loop of non-fatal expectations that print the input, so one
// failing row does not hide the next. The DNS tests turn a query into reply bytes, through MXReply
// or by hand, and pass them to DNSParseReply with the id they expect. The ISP database URL and the
// system DNS list outlive a test, so a test that replaces one puts it back at its end. PrintTo
// stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// in the namespace of QString.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

TEST(MailDomain, isTheLowerCasedRestAfterTheLastAtWhenItHoldsADotOrIsLocal) {
    const struct {
        const char* Address;
        const char* Domain;
    } cases[] = {
        {"Ann@Example.ORG", "example.org"},
        {"a@b@mail.example.net", "mail.example.net"},
        {"ann@localhost", "localhost"},
        {"ann@[127.0.0.1]", "[127.0.0.1]"},
        {"ann@intranet", ""},
        {"no-at.example.org", ""},
        {"", ""},
        {"x@gmail.com.example.org", "gmail.com.example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractMailDomain(QString::fromLatin1(c.Address)), QString::fromLatin1(c.Domain)) << c.Address;
}

TEST(MailDomain, thisMachineAndAddressLiteralsAreSetUpWithTheHostItself) {
    // Taken and Local are separate answers: @localhost has a local domain but no local part, so
    // the address is refused while its domain still yields a host. For literals the host loses its
    // brackets, and the IPv6: tag too.
    const struct {
        const char* Address;
        bool Taken;
        bool Local;
        const char* Host;
    } cases[] = {
        {"tester@localhost", true, true, "localhost"},
        {"tester@[127.0.0.1]", true, true, "127.0.0.1"},
        {"tester@[IPv6:::1]", true, true, "::1"},
        {"tester@[no-address]", false, false, ""},
        {"tester@intranet", false, false, ""},
        {"@localhost", false, true, "localhost"},
        {"ann@example.org", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        const QString address = QString::fromLatin1(c.Address);
        const QString domain = address.mid(address.lastIndexOf(u'@') + 1);
        EXPECT_EQ(IsSetupMailAddress(address), c.Taken);
        EXPECT_EQ(IsLocalMailDomain(domain), c.Local);
        if (c.Local) EXPECT_EQ(LocalMailHost(domain), QString::fromLatin1(c.Host));
    }
    // No guessed "mail." before a literal, and no source but the database.
    Settings::MailSetup::ISPDatabaseURL.Set(QStringLiteral("https://isp.example/"));
    // The setting ends in a slash and the code appends v1.1/ and the host, here without its
    // brackets.
    EXPECT_EQ(AutoconfigSources(QStringLiteral("tester@[127.0.0.1]")),
              QStringList{QStringLiteral("https://isp.example/v1.1/127.0.0.1")});
    Settings::MailSetup::ISPDatabaseURL.Reset();
}

// The id and the name are fixed because the tests rely on both: replies are parsed against 0x1234,
// and hand-made records point back at example.org in the question.
QByteArray Query(quint16 Id = 0x1234) {
    return DNSBuildQuery(Id, QStringLiteral("example.org"), dnsMX);
}

TEST(DNSReply, readsMXRecordsWithCompressedNames) {
    const QByteArray q = Query();
    const QByteArray reply = setuptest::MXReply(q, {{20, "mx2.example.org"}, {10, "mx1.example.org"}});
    TDNSReply r;
    ASSERT_TRUE(DNSParseReply(reply, 0x1234, r));
    ASSERT_EQ(r.Answers.size(), 2);
    // Answers keep the order of the message. Preference 20 stays ahead of 10, so a caller that
    // wants the best exchanger has to sort.
    EXPECT_EQ(r.Answers[0].Host, QStringLiteral("mx2.example.org"));
    EXPECT_EQ(r.Answers[1].Preference, 10);
    // A compressed exchange name pointing at the question.
    QByteArray compressed = q.left(2) + QByteArray("\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00", 10) + q.mid(12);
    // C0 0C points to offset 12, just past the header, where the question's name starts; the
    // exchange is therefore mx1 followed by example.org. The record length 9 is 2 bytes of
    // preference, 4 for the label, 2 for the pointer and the literal's closing NUL, which the
    // count of 21 takes in.
    compressed += QByteArray("\xC0\x0C\x00\x0F\x00\x01\x00\x00\x0E\x10\x00\x09\x00\x05\x03" "mx1\xC0\x0C", 21);
    // The same reply object is used again, so its two earlier answers must be gone after this
    // parse.
    ASSERT_TRUE(DNSParseReply(compressed, 0x1234, r));
    ASSERT_EQ(r.Answers.size(), 1);
    EXPECT_EQ(r.Answers[0].Host, QStringLiteral("mx1.example.org"));
}

TEST(DNSReply, hostileRepliesAreNoAnswer) {
    const QByteArray q = Query();
    const QByteArray good = setuptest::MXReply(q, {{10, "mx.example.org"}});
    QByteArray loop = q.left(2) + QByteArray("\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00", 10) + q.mid(12);
    loop += QByteArray("\xC0\x0C\x00\x0F\x00\x01\x00\x00\x0E\x10\x00\x04\x00\x05", 14);
    const qsizetype self = loop.size();
    // The top two bits mark a pointer and the other 14 hold the offset. With a 12-byte header, a
    // 17-byte question and 14 bytes of record, self is 43, which gives C0 2B; a parser that
    // followed it without a limit would never end.
    loop += char(0xC0 | (self >> 8));
    loop += char(self & 0xFF); // a pointer to itself
    QByteArray oversized = good;
    // Bytes 6 and 7 hold the answer count, which now claims 65535 records where one follows.
    oversized[6] = char(0xFF);
    oversized[7] = char(0xFF);
    QByteArray truncatedFlag = good;
    truncatedFlag[2] = char(quint8(truncatedFlag[2]) | 0x02);
    QByteArray longLength = good;
    // The record data is 18 bytes, 2 of preference and 16 for the uncompressed mx.example.org, so
    // the low byte of its length lies 19 from the end. It now says 127 instead of 18.
    longLength[longLength.size() - 19] = char(0x7F); // the record length
    const struct {
        const char* Name;
        QByteArray Message;
        quint16 Id;
    } cases[] = {
        {"wrong id", good, 0x4321},
        {"cut short", good.left(good.size() - 5), 0x1234},
        {"header only", good.left(8), 0x1234},
        {"compression loop", loop, 0x1234},
        {"oversized counts", oversized, 0x1234},
        {"truncated flag", truncatedFlag, 0x1234},
        {"record length past the end", longLength, 0x1234},
        {"the query itself", q, 0x1234},
    };
    for (const auto& c : cases) {
        TDNSReply r;
        EXPECT_FALSE(DNSParseReply(c.Message, c.Id, r)) << c.Name;
    }
    TDNSReply r;
    // An error code from the server is still a valid reply: the parse succeeds and the caller has
    // to look at RCode.
    ASSERT_TRUE(DNSParseReply(setuptest::MXReply(q, {}, 3), 0x1234, r));
    EXPECT_EQ(r.RCode, 3);
    EXPECT_EQ(DNSErrorText(3).toLower(), QStringLiteral("dns server reports query name error"));
}

TEST(MailExchanger, classificationFirstMatchWins) {
    // The mail domain can decide before the exchanger does: zohomail.eu is Zoho even with a Google
    // MX, and zoho.com needs no MX. For firm.example the MX host alone decides, and an unknown
    // host gives crtNone.
    const struct {
        const char* Domain;
        const char* MX;
        TCheckResultType Result;
    } cases[] = {
        {"zohomail.eu", "aspmx.l.google.com", crtZoho},
        {"zoho.com", "", crtZoho},
        {"firm.example", "mx.zoho.com", crtZohoPro},
        {"firm.example", "mx.zoho.eu", crtZohoProEU},
        {"firm.example", "aspmx.l.google.com", crtGoogle},
        {"gmail.com", "gmail-smtp-in.l.googlemail.com", crtGoogle},
        {"outlook.com", "outlook-com.olc.protection.outlook.com", crtOutlookCom},
        {"firm.example", "firm-example.mail.protection.outlook.com", crtOffice365},
        {"yandex.ru", "mx.yandex.ru", crtYandex},
        {"firm.example", "mx.yandex.net", crtYandex},
        {"yahoo.com", "mta5.am0.yahoodns.net", crtYahoo},
        {"firm.example", "mail.firm.example", crtNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyMailExchanger(QString::fromLatin1(c.Domain), QString::fromLatin1(c.MX)), c.Result)
            << c.Domain << " " << c.MX;
}

TEST(AutoconfigSources, hostileAddressesNeverChangeHostOrPath) {
    Settings::MailSetup::ISPDatabaseURL.Set(QStringLiteral("https://isp.test/"));
    const QStringList plain = AutoconfigSources(QStringLiteral("ann@Example.org"));
    // The order is part of the expectation: database, autoconfig host, then the well-known path.
    // Hosts are lower-cased, while the address in the query keeps its capital E. The list stands
    // in parentheses because the macro would otherwise split it at its commas.
    EXPECT_EQ(plain, (QStringList{QStringLiteral("https://isp.test/v1.1/example.org"),
                                  QStringLiteral("https://autoconfig.example.org/mail/config-v1.1.xml?emailaddress="
                                                 "ann%40Example.org"),
                                  QStringLiteral("https://example.org/.well-known/autoconfig/mail/config-v1.1.xml")}));
    // Hosts that are not host names give no URL source at all.
    for (const char* address : {"a@b.example/x", "a@b.example?q", "a@b.example#f", "a@b..example", "a@-b.example",
                                "a@b.example:8080", "a@b_c.example"})
        EXPECT_TRUE(AutoconfigSources(QString::fromLatin1(address)).isEmpty()) << address;
    // A local part with URL delimiters stays inside the query value.
    const QStringList odd = AutoconfigSources(QStringLiteral("a&b=c/d?e#f@example.org"));
    ASSERT_EQ(odd.size(), 3);
    // Left unescaped, & would start another parameter and # would cut the query off; %26 and %23
    // keep both inside the address.
    EXPECT_TRUE(odd[1].endsWith(QStringLiteral("?emailaddress=a%26b%3Dc%2Fd%3Fe%23f%40example.org"))) << odd[1].toStdString();
    // International domains in their ACE form.
    const QStringList idn = AutoconfigSources(QStringLiteral("ann@bücher.example"));
    ASSERT_EQ(idn.size(), 3);
    EXPECT_EQ(idn[2], QStringLiteral("https://xn--bcher-kva.example/.well-known/autoconfig/mail/config-v1.1.xml"));
    Settings::MailSetup::ISPDatabaseURL.Reset();
}

TEST(AutoconfigDocument, serversInDocumentOrderWithTheDomainFilledIn) {
    // The text starts right after the opening parenthesis because an XML declaration must be the
    // very first thing in a document.
    const QByteArray doc = R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="example.org">
 <domain>example.org</domain>
 <incomingServer type="imap"><hostname>imap.%EmailDomain%</hostname><port>993</port><socketType>SSL</socketType></incomingServer>
 <incomingServer type="pop3"><hostname>pop.example.org</hostname><port>x</port><socketType>STARTTLS</socketType></incomingServer>
 <outgoingServer type="smtp"><hostname>smtp.example.org</hostname><port>587</port><socketType>plain</socketType></outgoingServer>
 <incomingServer type="exchange"><hostname>ex.example.org</hostname><port>443</port></incomingServer>
</emailProvider></clientConfig>)";
    TMailServerList servers;
    ASSERT_TRUE(ParseAutoconfig(doc, QStringLiteral("example.org"), servers));
    ASSERT_EQ(servers.size(), 4u);
    EXPECT_EQ(servers[0].HostName, QStringLiteral("imap.example.org"));
    // SSL is 2 for the socket type SSL, 1 for STARTTLS and 0 for plain.
    EXPECT_EQ(servers[0].SSL, 2);
    EXPECT_EQ(servers[1].ServerType, mstPOP3);
    // A port that is no number becomes 0, and the server stays in the list.
    EXPECT_EQ(servers[1].Port, 0);
    EXPECT_EQ(servers[1].SSL, 1);
    EXPECT_EQ(servers[2].ServerType, mstSMTP);
    EXPECT_EQ(servers[2].SSL, 0);
    EXPECT_EQ(servers[3].ServerType, mstIMAP);
    // The last argument selects by SSL value. The first IMAP server has 2 and is passed over, so
    // the exchange entry, listed as IMAP and without a socket type, is found. The SMTP server has
    // 0, so asking for 2 finds nothing.
    EXPECT_EQ(FindServer(servers, mstIMAP, 0)->HostName, QStringLiteral("ex.example.org"));
    EXPECT_EQ(FindServer(servers, mstSMTP, 2), nullptr);

    TMailServerList none;
    // Success means that the document could be read, not that it names a server, so callers must
    // check for an empty list as well.
    EXPECT_TRUE(ParseAutoconfig("<clientConfig/>", QStringLiteral("example.org"), none));
    EXPECT_TRUE(none.empty());
    for (const QByteArray& bad : {QByteArray("{\"json\":1}"), QByteArray("<clientConfig><emailProvider>"),
                                  QByteArray("not xml at all")})
        EXPECT_FALSE(ParseAutoconfig(bad, QStringLiteral("example.org"), none)) << bad.constData();
}

TEST(Autodiscover, onlyAnAnswerNamingOutlookCounts) {
    // Both the protocol and an Outlook host are needed: the right URL without a Protocol is
    // refused, as is EWS on mail.example.org. Text that is not JSON counts as no.
    const struct {
        const char* Answer;
        bool Yes;
    } cases[] = {
        {R"({"Protocol":"EWS","Url":"https://outlook.office365.com/EWS/Exchange.asmx"})", true},
        {R"({"Protocol":"Rest","Url":"https://outlook.office.com/api"})", true},
        {R"({"Protocol":"EWS","Url":"https://mail.example.org/EWS"})", false},
        {R"({"Url":"https://outlook.office365.com/EWS"})", false},
        {R"({"ErrorCode":"InternalServerError"})", false},
        {"<html/>", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOffice365Answer(c.Answer), c.Yes) << c.Answer;
}

TEST(DNSServers, publicServersGoFirstUnlessListed) {
    const QStringList system{QStringLiteral("192.0.2.1"), QStringLiteral("8.8.4.4")};
    SetSystemDNSServersForTesting(&system);
    EXPECT_EQ(MailSetupDNSServers(),
              (QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("192.0.2.1"), QStringLiteral("8.8.4.4")}));
    const QStringList later{QStringLiteral("192.0.2.1"), QStringLiteral("8.8.8.8")};
    SetSystemDNSServersForTesting(&later);
    EXPECT_EQ(MailSetupDNSServers(),
              (QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")}));
    // Null ends the replacement, so no list of this test stays in force for the next one.
    SetSystemDNSServersForTesting(nullptr);
}

} // namespace
