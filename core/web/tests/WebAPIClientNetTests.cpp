/*
 * Exercises the two layers of the web client against loopback servers that record what they
 * receive. For THTTPClient it covers request bodies streamed from a device: the range sent,
 * progress, cancelling and logging. For TWebAPIClient it covers which addresses are permitted,
 * which origins get the access token, which exceptions network failures raise and what is kept out
 * of the log. The rule tests call their functions directly and need no server.
 */
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/web/HTTPClient.h"
#include "core/web/WebAPIClient.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;

// Fills byte i with i * 31 % 251, so byte 9 is 279 % 251 = 28. The pattern repeats only every 251
// bytes, which fits no power-of-two buffer size, so a block sent twice, skipped or shifted shows
// up in a comparison.
QByteArray StreamPattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 251);
    return bytes;
}

TEST(HTTPClientStreamedBody, sendsTheBytesFromTheDevicesPositionWithTheirLength) {
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text("done"); });
    const QByteArray content = StreamPattern(700000);
    for (const QByteArray method : {QByteArray("PUT"), QByteArray("POST"), QByteArray("PATCH")}) {
        QBuffer device;
        device.setData(content);
        device.open(QIODevice::ReadOnly);
        // Starting at 100 and sending 500000 of 700000 bytes leaves content over at both ends. The
        // body matches only if the client begins at the device's position and stops at the given
        // size, with 199900 bytes unread.
        device.seek(100);
        THTTPClient client;
        qint64 lastSent = -1, lastTotal = -1;
        client.SendProgress = [&](qint64 sent, qint64 total) {
            lastSent = sent;
            lastTotal = total;
            // Returning true lets the transfer go on; false would cancel it.
            return true;
        };
        ASSERT_EQ(client.Perform(method, server.URL(QStringLiteral("/up")), device, 500000), THTTPError::Ok);
        EXPECT_EQ(client.ResponseBody(), "done");
        // All three methods use the same server, so the latest request is the one to check.
        const HttpRequest request = server.Requests().back();
        EXPECT_EQ(request.Method, method);
        EXPECT_EQ(request.Header("Content-Length"), "500000");
        EXPECT_EQ(request.Body, content.mid(100, 500000));
        EXPECT_EQ(lastSent, 500000);
        EXPECT_EQ(lastTotal, 500000);
    }
}

TEST(HTTPClientStreamedBody, aProgressHandlerOrAShortDeviceEndsTheRequest) {
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text("done"); });
    QBuffer device;
    device.setData(StreamPattern(2000000));
    device.open(QIODevice::ReadOnly);
    THTTPClient client;
    // The handler refuses once 100000 bytes are reached, long before the 2000000 are through, so
    // the request ends as Cancelled and not with the server's answer.
    client.SendProgress = [](qint64 sent, qint64) { return sent < 100000; };
    EXPECT_EQ(client.Perform("PUT", server.URL(QStringLiteral("/up")), device, 2000000),
              THTTPError::Cancelled);
    EXPECT_EQ(client.ErrorText(), QStringLiteral("Cancelled"));

    QBuffer shortDevice;
    shortDevice.setData("only a few bytes");
    shortDevice.open(QIODevice::ReadOnly);
    THTTPClient other;
    // The device holds 16 bytes but 1000 are announced. The body can't be completed, and this is
    // reported with a text of its own instead of as a network error.
    EXPECT_EQ(other.Perform("PUT", server.URL(QStringLiteral("/up")), shortDevice, 1000), THTTPError::Other);
    EXPECT_EQ(other.ErrorText(), QStringLiteral("The content to send could not be read"));
}

TEST(HTTPClientStreamedBody, theLogGetsTheByteCountNotTheContent) {
    vexatest::TempFolder folder;
    // LogsDir is global, so it is saved here and restored at the end. The slash is added because
    // the temporary folder's path is extended by plain concatenation.
    const QString savedLogs = LogsDir;
    LogsDir = folder.Path() + u'/';
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text("stored"); });
    {
        TLog log(QStringLiteral("StreamTest"));
        QBuffer device;
        // The marker stands at the very beginning of the body, where even a log that quoted only
        // the first bytes would reveal it.
        device.setData(QByteArray("CONTENT-MARKER-") + StreamPattern(100000));
        device.open(QIODevice::ReadOnly);
        THTTPClient client;
        client.Log = &log;
        ASSERT_EQ(client.Perform("PUT", server.URL(QStringLiteral("/file")), device, device.size()),
                  THTTPError::Ok);
        // The file is read while the log object still exists, so the lines must have reached the
        // disk by the time Perform returns.
        QFile file(log.FileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("PUT /file")) << text.constData();
        EXPECT_TRUE(text.contains("bytes"));
        EXPECT_TRUE(text.contains("stored"));
        EXPECT_FALSE(text.contains("CONTENT-MARKER"));
    }
    LogsDir = savedLogs;
}

TEST(WebAPIClientRules, statusLinesAndPermittedAddresses) {
    EXPECT_EQ(HTTPStatusLine(401), QStringLiteral("HTTP/1.1 401 Unauthorized"));
    EXPECT_EQ(HTTPStatusLine(503), QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    // A status without a known phrase ends right after the number, with no trailing space.
    EXPECT_EQ(HTTPStatusLine(599), QStringLiteral("HTTP/1.1 599"));
    const std::pair<const char*, bool> urls[] = {
        {"https://service.example/x", true}, {"http://127.0.0.1:8080/x", true}, {"http://127.4.5.6/", true},
        {"http://[::1]:99/", true},          {"http://localhost/", true},       {"http://192.0.2.1/", false},
        {"http://service.example/", false},  {"ftp://127.0.0.1/", false},       {"not an address", false},
    };
    for (const auto& [url, permitted] : urls)
        EXPECT_EQ(IsPermittedWebURL(QUrl(QString::fromLatin1(url))), permitted) << url;
}

TEST(WebAPIClientRules, errorTextsOfTheServices) {
    // Services report errors in two shapes: an object with a message, or a short code with a
    // separate description, which is then added in parentheses. Anything that is no JSON gives an
    // empty text.
    EXPECT_EQ(WebAPIErrorMessage(R"({"error": {"code": 404, "message": "File not found: x"}})"),
              QStringLiteral("File not found: x"));
    EXPECT_EQ(WebAPIErrorMessage(R"({"error": "invalid_grant", "error_description": "Bad Request"})"),
              QStringLiteral("invalid_grant (Bad Request)"));
    EXPECT_EQ(WebAPIErrorMessage("<html>no</html>"), QString());
    try {
        // The input is valid JSON, but its top level is an array. A caller expecting an object
        // gets the same error as for an unreadable answer.
        ParseJSONObject("[1, 2]");
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
    }
}

TEST(WebAPIClientRules, trustedOriginsByExactOriginAndByDomainSuffix) {
    TWebAPIClient client;
    // Scheme, host and port all have to match, so port 8443 or 444 is refused where the origin
    // implies 443. "*." stands for one or more labels in front: "a.b." fits, the bare domain does
    // not. The dot belongs to the suffix, which keeps "evilusercontent" out, and the suffix must
    // end the host name.
    client.SetTrustedOrigins({QStringLiteral("https://people.example.org"),
                              QStringLiteral("https://*.usercontent.example.com")});
    const struct {
        const char* URL;
        bool Trusted;
    } cases[] = {
        {"https://people.example.org/v1/x", true},
        {"https://people.example.org:8443/v1/x", false},
        {"http://people.example.org/v1/x", false},
        {"https://lh3.usercontent.example.com/photo", true},
        {"https://a.b.usercontent.example.com/photo", true},
        {"https://usercontent.example.com/photo", false},
        {"https://evilusercontent.example.com/photo", false},
        {"http://lh3.usercontent.example.com/photo", false},
        {"https://lh3.usercontent.example.com:444/photo", false},
        {"https://usercontent.example.com.evil.net/photo", false},
    };
    for (const auto& c : cases) EXPECT_EQ(client.IsTrusted(QUrl(QString::fromLatin1(c.URL))), c.Trusted) << c.URL;
}

TEST(WebAPIClientRequests, noRedirectIsFollowedAndTheTokenGoesToTrustedHostsOnly) {
    HttpServer elsewhere([](const HttpRequest&) { return HttpResponse::Text("{}", "application/json"); });
    HttpServer service([&](const HttpRequest&) {
        // Status 307 asks for the same method and body to be repeated, so following it would hand
        // the refresh token in the body to the other server.
        return HttpResponse::Redirect(elsewhere.URL(QStringLiteral("/caught")).toUtf8(), 307);
    });
    TWebAPIClient client;
    client.AccessToken = QStringLiteral("secret-token");
    // Both servers run on the loopback address and differ only in their port, so the port is what
    // separates trusted from untrusted here.
    client.SetTrustedOrigins({service.URL(QString())});
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = service.URL(QStringLiteral("/token"));
    request.Body = "refresh_token=abc";
    // The redirect comes back as an ordinary status for the caller to judge, not as an exception.
    EXPECT_EQ(client.Send(request), 307);
    EXPECT_EQ(elsewhere.RequestCount(), 0);
    EXPECT_EQ(service.Requests().at(0).Header("Authorization"), "Bearer secret-token");

    request.URL = elsewhere.URL(QStringLiteral("/direct"));
    EXPECT_EQ(client.Send(request), 200);
    // An untrusted address can still be called; the request simply goes out without the
    // Authorization header.
    EXPECT_EQ(elsewhere.Requests().at(0).Header("Authorization"), QByteArray());
}

TEST(WebAPIClientRequests, networkFailuresRaiseTheirOwnKinds) {
    int port = 0;
    {
        // Starting a server and ending it at once yields a port on which nothing listens any more,
        // so connecting to it fails.
        HttpServer gone;
        port = gone.Port();
    }
    TWebAPIClient client;
    TWebAPIClient::TRequest request;
    request.Method = "GET";
    request.URL = QStringLiteral("http://127.0.0.1:%1/x").arg(port);
    EXPECT_THROW(client.Send(request), EIdSocketError);

    HttpServer slow([](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text("late");
        r.StallBeforeMs = 3000;
        return r;
    });
    // The server holds its answer back for 3000 ms, far beyond this limit. The connection itself
    // succeeds, which is why a different exception is expected than for the closed port.
    client.HTTP().ReadTimeoutMs = 200;
    request.URL = slow.URL(QStringLiteral("/x"));
    EXPECT_THROW(client.Send(request), EIdReadTimeout);
}

TEST(WebAPIClientRequests, theLogIsScrubbedAndKeepsSessionAddressesAndContentOut) {
    HttpServer service([](const HttpRequest&) {
        // Each part of this answer hides something: a session address in the body, a token beside
        // it, and a second session address in the Location header.
        HttpResponse r = HttpResponse::Text(
            R"({"uploadUrl": "http://127.0.0.1:1/up/abc?tempauth=xyz", "access_token": "at-1"})",
            "application/json");
        r.Headers.push_back({"Location", "http://127.0.0.1:1/session?upload_id=u-1"});
        return r;
    });
    TWebAPIClient client;
    client.AccessToken = QStringLiteral("secret-token");
    client.SetTrustedOrigins({service.URL(QString())});
    QString log;
    client.OnLog = [&](const QString& line) { log += line; };
    QBuffer content;
    content.setData("FILE-CONTENT-MARKER");
    content.open(QIODevice::ReadOnly);
    TWebAPIClient::TRequest request;
    request.Method = "PUT";
    request.URL = service.URL(QStringLiteral("/session/abc?tempauth=xyz"));
    // Marks the address itself as secret, as its query carries a credential that must not be
    // logged.
    request.SecretURL = true;
    // Only a pointer is handed over, so the buffer has to stay alive until Send returns.
    request.Source = &content;
    request.SourceSize = content.size();
    client.Send(request);
    // The marker is 19 characters long; the log names this size in place of the content.
    EXPECT_TRUE(log.contains(QStringLiteral("(19 bytes of content)")));
    for (const char* hidden :
         {"FILE-CONTENT-MARKER", "secret-token", "tempauth", "upload_id", "at-1", "/up/abc"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(hidden))) << hidden;
    // Scrubbing must not empty the log: the status line is still there for diagnosis.
    EXPECT_TRUE(log.contains(QStringLiteral("Received: HTTP/1.1 200 OK")));
}

} // namespace
