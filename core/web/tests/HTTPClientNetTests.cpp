#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/utils/UIValues.h"
#include "core/web/InetUtils.h"
#include "core/web/WebFunctions.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using vexatest::HttpProxy;
using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;
using vexatest::SocksServer;

HttpServer::Handler Answer(const QByteArray& body) {
    return [body](const HttpRequest&) { return HttpResponse::Text(body); };
}

TEST(SetupHTTPClient, setsTheBrowserUserAgent) {
    HttpServer server(Answer("ok"));
    THTTPClient client;
    SetupHTTPClient(client, ptNone, QString(), 0, QString(), QString());
    ASSERT_EQ(client.Get(server.URL(QStringLiteral("/a"))), THTTPError::Ok);
    EXPECT_EQ(client.ResponseBody(), QByteArray("ok"));
    EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), QByteArray(HTTPUserAgent));
}

TEST(SetupHTTPClient, noProxyForOtherTypesBlankHostsOrPortZero) {
    HttpServer server(Answer("direct"));
    HttpProxy proxy;
    struct Case {
        int Type;
        QString Host;
        int Port;
    };
    const Case cases[] = {{0, QStringLiteral("127.0.0.1"), proxy.Port()},
                          {-1, QStringLiteral("127.0.0.1"), proxy.Port()},
                          {4, QStringLiteral("127.0.0.1"), proxy.Port()},
                          {ptHTTP, QStringLiteral("  "), proxy.Port()},
                          {ptHTTP, QStringLiteral("127.0.0.1"), 0}};
    for (const Case& c : cases) {
        THTTPClient client;
        SetupHTTPClient(client, c.Type, c.Host, quint16(c.Port), QStringLiteral("u"), QStringLiteral("p"));
        EXPECT_EQ(client.Get(server.URL()), THTTPError::Ok);
        EXPECT_EQ(client.ResponseBody(), QByteArray("direct"));
    }
    EXPECT_TRUE(proxy.Records().empty());
}

TEST(SetupHTTPClient, anEarlierProxyIsClearedAndTheEnvironmentReroutesNothing) {
    HttpServer server(Answer("direct"));
    HttpProxy proxy;
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(proxy.Port());
    ::setenv("http_proxy", address.constData(), 1);
    ::setenv("HTTPS_PROXY", address.constData(), 1);
    ::setenv("ALL_PROXY", address.constData(), 1);
    THTTPClient client;
    SetupHTTPClient(client, ptHTTP, QStringLiteral("127.0.0.1"), quint16(proxy.Port()), QString(), QString());
    SetupHTTPClient(client, ptNone, QString(), 0, QString(), QString());
    EXPECT_EQ(client.Get(server.URL()), THTTPError::Ok);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTPS_PROXY");
    ::unsetenv("ALL_PROXY");
    EXPECT_TRUE(proxy.Records().empty());
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST(SetupHTTPClient, httpProxyWithoutUserSendsNoCredentials) {
    HttpServer server(Answer("via proxy"));
    HttpProxy proxy;
    THTTPClient client;
    SetupHTTPClient(client, ptHTTP, QStringLiteral("127.0.0.1"), quint16(proxy.Port()), QStringLiteral("  "),
                    QStringLiteral("pw"));
    ASSERT_EQ(client.Get(server.URL(QStringLiteral("/x"))), THTTPError::Ok);
    EXPECT_EQ(client.ResponseBody(), QByteArray("via proxy"));
    ASSERT_EQ(proxy.Records().size(), 1u);
    EXPECT_EQ(proxy.Records()[0].Kind, QByteArray("HTTP"));
    EXPECT_TRUE(proxy.Records()[0].Authorization.isEmpty());
}

TEST(SetupHTTPClient, httpProxyWithUserSendsBasicCredentialsWithTheFirstRequest) {
    HttpServer server(Answer("ok"));
    HttpProxy proxy; // asks for nothing: the credentials come unasked
    THTTPClient client;
    SetupHTTPClient(client, ptHTTP, QStringLiteral(" 127.0.0.1 "), quint16(proxy.Port()), QStringLiteral("ann"),
                    QStringLiteral("s3cret"));
    ASSERT_EQ(client.Get(server.URL()), THTTPError::Ok);
    ASSERT_EQ(proxy.Records().size(), 1u);
    EXPECT_EQ(proxy.Records()[0].Authorization, "Basic " + QByteArray("ann:s3cret").toBase64());
    // The proxy's header never reaches the server.
    EXPECT_TRUE(server.Requests().at(0).Header("Proxy-Authorization").isEmpty());
}

TEST(SetupHTTPClient, httpsGoesThroughTheHttpProxyAsATunnel) {
    vexatest::TempFolder folder;
    const auto identity = vexatest::TlsIdentity::Make(folder.Path());
    HttpServer server(identity, Answer("secure"));
    HttpProxy proxy;
    THTTPClient client;
    client.CAFile = identity.CAFile;
    SetupHTTPClient(client, ptHTTP, QStringLiteral("127.0.0.1"), quint16(proxy.Port()), QStringLiteral("ann"),
                    QStringLiteral("pw"));
    ASSERT_EQ(client.Get(server.URL()), THTTPError::Ok) << client.ErrorText().toStdString();
    EXPECT_EQ(client.ResponseBody(), QByteArray("secure"));
    ASSERT_EQ(proxy.Records().size(), 1u);
    EXPECT_EQ(proxy.Records()[0].Kind, QByteArray("CONNECT"));
    EXPECT_EQ(proxy.Records()[0].Target, "127.0.0.1:" + QByteArray::number(server.Port()));
    EXPECT_FALSE(proxy.Records()[0].Authorization.isEmpty());
}

TEST(SetupHTTPClient, socks4CarriesTheUserName) {
    HttpServer server(Answer("socks4"));
    SocksServer socks;
    THTTPClient client;
    SetupHTTPClient(client, ptSocks4, QStringLiteral("127.0.0.1"), quint16(socks.Port()), QStringLiteral("ann"),
                    QStringLiteral("pw"));
    ASSERT_EQ(client.Get(server.URL()), THTTPError::Ok) << client.ErrorText().toStdString();
    EXPECT_EQ(client.ResponseBody(), QByteArray("socks4"));
    ASSERT_EQ(socks.Records().size(), 1u);
    EXPECT_EQ(socks.Records()[0].Kind, QByteArray("SOCKS4"));
    EXPECT_EQ(socks.Records()[0].User, QByteArray("ann"));
    EXPECT_EQ(socks.Records()[0].Target, "127.0.0.1:" + QByteArray::number(server.Port()));
}

TEST(SetupHTTPClient, socks5AuthenticatesAndLetsTheProxyResolveNames) {
    HttpServer server(Answer("socks5"));
    SocksServer socks(true);
    THTTPClient client;
    SetupHTTPClient(client, ptSocks5, QStringLiteral("127.0.0.1"), quint16(socks.Port()), QStringLiteral("ann"),
                    QStringLiteral("pw"));
    const QString url = QStringLiteral("http://localhost:%1/").arg(server.Port());
    ASSERT_EQ(client.Get(url), THTTPError::Ok) << client.ErrorText().toStdString();
    ASSERT_EQ(socks.Records().size(), 1u);
    EXPECT_EQ(socks.Records()[0].Kind, QByteArray("SOCKS5"));
    EXPECT_EQ(socks.Records()[0].User, QByteArray("ann"));
    EXPECT_EQ(socks.Records()[0].Password, QByteArray("pw"));
    EXPECT_EQ(socks.Records()[0].Target, "localhost:" + QByteArray::number(server.Port()));

    // Without a user name the proxy that demands one refuses.
    THTTPClient anonymous;
    SetupHTTPClient(anonymous, ptSocks5, QStringLiteral("127.0.0.1"), quint16(socks.Port()), QString(), QString());
    EXPECT_NE(anonymous.Get(url), THTTPError::Ok);
}

TEST(HTTPClientTLS, trustsOnlyTheGivenAuthority) {
    vexatest::TempFolder folder;
    const auto identity = vexatest::TlsIdentity::Make(folder.Path());
    const auto stranger = vexatest::TlsIdentity::Make(folder.Path(), QStringLiteral("other.pem"));
    HttpServer server(identity, Answer("tls"));
    THTTPClient trusted;
    trusted.CAFile = identity.CAFile;
    ASSERT_EQ(trusted.Get(server.URL()), THTTPError::Ok) << trusted.ErrorText().toStdString();
    EXPECT_EQ(trusted.ResponseBody(), QByteArray("tls"));

    THTTPClient other;
    other.CAFile = stranger.CAFile;
    EXPECT_EQ(other.Get(server.URL()), THTTPError::TLS);
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST(HTTPClient, sendsAnyMethodWithHeadersAndBody) {
    HttpServer server([](const HttpRequest& r) {
        HttpResponse answer = HttpResponse::Text("<multistatus/>", "application/xml; charset=utf-8");
        answer.Status = r.Method == "PROPFIND" ? 207 : 400;
        return answer;
    });
    THTTPClient client;
    client.RequestHeaders = {{"Depth", "1"}, {"Content-Type", "application/xml"}};
    ASSERT_EQ(client.Perform("PROPFIND", server.URL(QStringLiteral("/dav/")), "<propfind/>"), THTTPError::Ok);
    EXPECT_EQ(client.Status(), 207);
    EXPECT_EQ(client.ContentType(), QByteArray("application/xml; charset=utf-8"));
    EXPECT_EQ(client.ResponseHeader("content-type"), QByteArray("application/xml; charset=utf-8"));
    const HttpRequest r = server.Requests().at(0);
    EXPECT_EQ(r.Method, QByteArray("PROPFIND"));
    EXPECT_EQ(r.Header("Depth"), QByteArray("1"));
    EXPECT_EQ(r.Body, QByteArray("<propfind/>"));
    EXPECT_TRUE(r.Header("Expect").isEmpty());
}

TEST(HTTPClient, redirectsFollowOnlyWhenAskedAndLoopsEnd) {
    HttpServer server([](const HttpRequest& r) {
        if (r.Path() == "/old") return HttpResponse::Redirect("/new");
        if (r.Path() == "/loop") return HttpResponse::Redirect("/loop");
        if (r.Path() == "/ftp") return HttpResponse::Redirect("ftp://127.0.0.1/file");
        return HttpResponse::Text("new");
    });
    THTTPClient client;
    ASSERT_EQ(client.Get(server.URL(QStringLiteral("/old"))), THTTPError::Ok);
    EXPECT_EQ(client.ResponseBody(), QByteArray("new"));
    EXPECT_TRUE(client.EffectiveURL().endsWith(QLatin1String("/new")));

    client.HandleRedirects = false;
    ASSERT_EQ(client.Get(server.URL(QStringLiteral("/old"))), THTTPError::Ok);
    EXPECT_EQ(client.Status(), 302);

    client.HandleRedirects = true;
    const int before = server.RequestCount();
    EXPECT_EQ(client.Get(server.URL(QStringLiteral("/loop"))), THTTPError::Redirects);
    EXPECT_EQ(server.RequestCount() - before, 11); // the first request and 10 redirects
    EXPECT_NE(client.Get(server.URL(QStringLiteral("/ftp"))), THTTPError::Ok);
}

TEST(HTTPClient, credentialsAreNotPassedToAnotherHost) {
    HttpServer target(Answer("elsewhere"));
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(target.Port()) + "/";
    HttpServer server([elsewhere](const HttpRequest&) { return HttpResponse::Redirect(elsewhere); });
    THTTPClient client;
    client.Username = QStringLiteral("ann");
    client.Password = QStringLiteral("pw");
    ASSERT_EQ(client.Get(server.URL()), THTTPError::Ok);
    EXPECT_FALSE(server.Requests().at(0).Header("Authorization").isEmpty());
    EXPECT_TRUE(target.Requests().at(0).Header("Authorization").isEmpty());
}

TEST(HTTPClient, capsTheBodyAndStopsAtTheReadTimeOut) {
    HttpServer server([](const HttpRequest& r) {
        HttpResponse answer = HttpResponse::Text(QByteArray(200000, 'x'));
        if (r.Path() == "/stall") answer.StallAfterHeadMs = 3000;
        return answer;
    });
    THTTPClient client;
    client.MaxBodySize = 1000;
    EXPECT_EQ(client.Get(server.URL(QStringLiteral("/big"))), THTTPError::TooLarge);
    EXPECT_LE(client.ResponseBody().size(), 1000);

    client.MaxBodySize = 0;
    client.ReadTimeoutMs = 500;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.Get(server.URL(QStringLiteral("/stall"))), THTTPError::Timeout);
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
}

TEST(HTTPClient, aCancelFromAnotherThreadEndsTheRequest) {
    HttpServer server([](const HttpRequest&) {
        HttpResponse answer = HttpResponse::Text("late");
        answer.StallBeforeMs = 120000;
        return answer;
    });
    THTTPClient client;
    std::thread canceller([&] {
        server.WaitForRequests(1);
        client.Cancel();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.Get(server.URL()), THTTPError::Cancelled);
    canceller.join();
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
    EXPECT_EQ(client.Get(server.URL()), THTTPError::Cancelled); // until reset
}

// The caller's work runs once while the server holds the request: the
// server answers only after it ran. A transfer that never sends its request
// leaves the work set; an exception of the work comes after the answer.
TEST(HTTPClient, meanwhileWorkRunsOnceWhileTheServerHoldsTheRequest) {
    std::mutex lock;
    std::condition_variable changed;
    bool workDone = false;
    HttpServer server([&](const HttpRequest&) {
        std::unique_lock guard(lock);
        const bool seen = changed.wait_for(guard, std::chrono::seconds(5), [&] { return workDone; });
        return HttpResponse::Text(seen ? "after the work" : "without the work");
    });
    struct Case {
        bool Throws;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.Throws);
        {
            std::lock_guard guard(lock);
            workDone = false;
        }
        THTTPClient client;
        int runs = 0;
        client.Meanwhile = [&] {
            ++runs;
            {
                std::lock_guard guard(lock);
                workDone = true;
            }
            changed.notify_all();
            if (c.Throws) throw std::runtime_error("work failed");
        };
        if (c.Throws) {
            EXPECT_THROW(client.Get(server.URL()), std::runtime_error);
        } else {
            EXPECT_EQ(client.Get(server.URL()), THTTPError::Ok);
        }
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(client.Meanwhile);
        EXPECT_EQ(client.Status(), 200);
        EXPECT_EQ(client.ResponseBody(), QByteArray("after the work"));
        // The next request has no work left to run.
        EXPECT_EQ(client.Get(server.URL()), THTTPError::Ok);
        EXPECT_EQ(runs, 1);
    }

    // Nothing listens: no request goes out and the work stays for the caller.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    THTTPClient client;
    int runs = 0;
    client.Meanwhile = [&] { ++runs; };
    EXPECT_EQ(client.Get(QStringLiteral("http://127.0.0.1:%1/").arg(port)), THTTPError::Connect);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(client.Meanwhile);
}

TEST(HTTPClient, theReceiveProgressSeesTheBodyAndItsSizeAndEndsItWhenItAnswersFalse) {
    // The second piece arrives only after a pause the callback never waits for.
    HttpServer server([](const HttpRequest&) {
        HttpResponse answer = HttpResponse::Text(QByteArray(1000, 'a'));
        answer.BodyTail = QByteArray(1000, 'b');
        answer.StallBeforeTailMs = 120000;
        return answer;
    });
    THTTPClient client;
    qint64 received = 0, total = -1;
    client.ReceiveProgress = [&](qint64 Received, qint64 Total) {
        received = Received;
        total = Total;
        return Received < 1000;
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.Get(server.URL()), THTTPError::Cancelled);
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
    EXPECT_EQ(received, 1000);
    EXPECT_EQ(total, 2000);
}

TEST(HTTPClient, cookiesGoBackToTheServerOnlyWhenKept) {
    HttpServer server([](const HttpRequest& r) {
        HttpResponse answer = HttpResponse::Text("ok");
        if (r.Path() == "/login") answer.Headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
        return answer;
    });
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        THTTPClient client;
        client.KeepCookies = keep;
        const int before = server.RequestCount();
        ASSERT_EQ(client.Get(server.URL(QStringLiteral("/login"))), THTTPError::Ok);
        ASSERT_EQ(client.Get(server.URL(QStringLiteral("/feed"))), THTTPError::Ok);
        EXPECT_EQ(server.Requests().at(size_t(before + 1)).Header("Cookie"), keep ? QByteArray("session=abc") : QByteArray());
    }
}

// --- One-shot downloads --------------------------------------------------------

class HTTPGetTest : public ::testing::Test {
protected:
    void SetUp() override {
        OfflineMode = false;
        UIValues::Proxy::Type = 0;
    }
    void TearDown() override {
        OfflineMode = false;
        UIValues::Proxy::Type.Reset();
    }
};

TEST_F(HTTPGetTest, offlineSendsNothing) {
    HttpServer server(Answer("x"));
    OfflineMode = true;
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_FALSE(HTTPGetToStream(server.URL(), stream));
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(HTTPGetTest, errorStatusesLeaveTheStreamAsItWas) {
    HttpServer server([](const HttpRequest& r) {
        if (r.Path() == "/moved") return HttpResponse::Redirect("/here");
        if (r.Path() == "/here") return HttpResponse::Text("arrived");
        HttpResponse missing = HttpResponse::Text("not found page");
        missing.Status = 404;
        return missing;
    });
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write("before");
    EXPECT_FALSE(HTTPGetToStream(server.URL(QStringLiteral("/missing")), stream));
    EXPECT_EQ(stream.data(), QByteArray("before"));
    EXPECT_TRUE(HTTPGetToStream(server.URL(QStringLiteral("/moved")), stream));
    EXPECT_EQ(stream.data(), QByteArray("beforearrived"));
}

TEST_F(HTTPGetTest, aStallFailsAfterAboutOneSecond) {
    HttpServer server([](const HttpRequest&) {
        HttpResponse answer = HttpResponse::Text("slow");
        answer.StallBeforeMs = 2000;
        return answer;
    });
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(HTTPGetToStream(server.URL(), stream));
    // The answer comes after two seconds: an empty stream shows the wait ended first.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_TRUE(stream.data().isEmpty());
}

TEST_F(HTTPGetTest, theLogGetsTheExchangeScrubbed) {
    vexatest::TempFolder folder;
    const QString savedLogs = LogsDir;
    LogsDir = folder.Path() + u'/';
    HttpServer server(Answer("{\"access_token\":\"tok-SECRET-123\"}"));
    QString fileName;
    {
        TLog log(QStringLiteral("WebTest"));
        fileName = log.FileName();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        ASSERT_TRUE(HTTPGetToStream(server.URL(QStringLiteral("/get?password=hunter2&x=1")), stream, &log));
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("GET /get?")) << text.constData();
        EXPECT_TRUE(text.contains("x=1"));
        EXPECT_FALSE(text.contains("hunter2"));
        EXPECT_FALSE(text.contains("tok-SECRET-123"));
    }
    LogsDir = savedLogs;
}

// --- Site icons ------------------------------------------------------------------

struct IconSite {
    QByteArray Page;
    QByteArray FaviconType = "image/x-icon";
};

HttpServer::Handler IconHandler(const IconSite& site) {
    return [site](const HttpRequest& r) {
        if (r.Path() == "/") return HttpResponse::Text(site.Page, "text/html");
        if (r.Path() == "/favicon.ico") return HttpResponse::Text("FAVICON", site.FaviconType);
        if (r.Path().endsWith(".png")) return HttpResponse::Text("PNG:" + r.Path(), "image/png");
        if (r.Path().endsWith(".ico")) return HttpResponse::Text("ICO:" + r.Path(), "image/x-icon");
        HttpResponse missing;
        missing.Status = 404;
        return missing;
    };
}

QByteArray IconOf(const QString& site) {
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    DownloadSiteIcon(site, stream);
    return stream.data();
}

TEST_F(HTTPGetTest, siteIconPrefersPngWhateverTheOrder) {
    HttpServer server(IconHandler({"<html><head><link rel=\"icon\" href=\"/a.ico\">"
                                   "<link rel=\"icon\" type=\"image/png\" href=\"/b.png\"></head><body>"
                                   "<link rel=\"icon\" href=\"/late.png\"></body>"}));
    EXPECT_EQ(IconOf(server.URL()), QByteArray("PNG:/b.png"));
}

TEST_F(HTTPGetTest, siteIconRulesForSvgRelativeAndSchemes) {
    HttpServer server;
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    struct Case {
        QByteArray Page;
        QByteArray Expected;
    };
    const QByteArray absolute = "http://" + host.toLatin1() + "/abs.png";
    const Case cases[] = {
        {"<head><link rel=\"icon\" href=\"/i.svg\"></head>", "FAVICON"},
        {"<head><link rel=icon href=img/rel.png></head>", "PNG:/img/rel.png"},
        {"<head><link rel=\"shortcut icon\" href=\"" + absolute + "\"/></head>", "PNG:/abs.png"},
        {"<head><link rel=\"icon\" href=\"httpx://127.0.0.1/evil.png\"></head>", "FAVICON"},
        {"<head><title>none</title></head>", "FAVICON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Page.constData());
        server.SetHandler(IconHandler({c.Page}));
        // Given without a scheme: fetched over http.
        EXPECT_EQ(IconOf(host), c.Expected);
    }
}

TEST_F(HTTPGetTest, siteIconWithoutAPictureFallsBackOnceAndTheCallerChecks) {
    HttpServer server(IconHandler({"<head><link rel=\"icon\" href=\"/page.html\"></head>", "text/html"}));
    server.SetHandler([](const HttpRequest& r) {
        if (r.Path() == "/") return HttpResponse::Text("<head><link rel=\"icon\" href=\"/not-image\"></head>");
        return HttpResponse::Text("<html>no image</html>", "text/html");
    });
    EXPECT_EQ(IconOf(server.URL()), QByteArray("<html>no image</html>"));
    std::vector<QByteArray> paths;
    for (const HttpRequest& r : server.Requests()) paths.push_back(r.Path());
    EXPECT_EQ(paths, (std::vector<QByteArray>{"/", "/not-image", "/favicon.ico"}));

    HttpServer down;
    EXPECT_TRUE(IconOf(down.URL()).isEmpty());
}

TEST_F(HTTPGetTest, siteIconLargerThanTheLimitIsDropped) {
    QByteArray page = "<head><link rel=\"icon\" href=\"/huge.png\"></head>";
    HttpServer server([&page](const HttpRequest& r) {
        if (r.Path() == "/") return HttpResponse::Text(page);
        if (r.Path() == "/huge.png") return HttpResponse::Text(QByteArray(1024 * 1024 + 10, 'x'), "image/png");
        return HttpResponse::Text("FAVICON", "image/x-icon");
    });
    // A site-relative icon that fails ends the search.
    EXPECT_TRUE(IconOf(server.URL()).isEmpty());
    // An absolute one that fails leaves the favicon to try.
    page = "<head><link rel=\"icon\" href=\"" + server.URL(QStringLiteral("/huge.png")).toLatin1() + "\"></head>";
    EXPECT_EQ(IconOf(server.URL()), QByteArray("FAVICON"));
}

// --- Name lookups ------------------------------------------------------------------

TEST(ResolveHostAddress, findsLocalhostAndGivesNothingForEmptyNames) {
    EXPECT_EQ(ResolveHostAddress(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ResolveHostAddress(QString()), QString());
    EXPECT_EQ(ResolveHostAddress(QStringLiteral("  ")), QString());
}

TEST(ResolveHostAddress, aSlowLookupGivesNothingAfterTheWaitAndEndsOnItsOwn) {
    QByteArray asked;
    // A lookup that answers only once the test lets it: the call must give
    // up by itself after its wait, and the lookup ends afterwards.
    struct TGate {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Open = false;
    };
    const auto gate = std::make_shared<TGate>();
    SetHostResolverForTesting([gate](const QByteArray&) {
        std::unique_lock l(gate->Lock);
        gate->Changed.wait(l, [&] { return gate->Open; });
        return QStringLiteral("10.0.0.1");
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ResolveHostAddress(QStringLiteral("slow.example")), QString());
    EXPECT_GE(timer.elapsed(), 4900);
    {
        std::lock_guard l(gate->Lock);
        gate->Open = true;
    }
    gate->Changed.notify_all();
    SetHostResolverForTesting([&asked](const QByteArray& name) {
        asked = name;
        return QStringLiteral("10.0.0.2");
    });
    EXPECT_EQ(ResolveHostAddress(QStringLiteral("b\u00fccher.example")), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(asked, QByteArray("xn--bcher-kva.example"));
    SetHostResolverForTesting({});
}

} // namespace
