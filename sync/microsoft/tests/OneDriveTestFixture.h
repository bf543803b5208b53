/*
 * Points a client at a loopback Graph service, so a test can run whole transfers over HTTP and
 * then check both what the client reports and what the service received. The fixture prepares its
 * own pair, and a test can prepare further pairs the same way. The helpers supply repeatable
 * content, streams to upload and error texts that compare as strings.
 */
#pragma once
// A OneDrive client signed in to a fresh loopback Graph service, with the
// helpers the client's tests share.

#include "core/platform/VexaError.h"
#include "sync/microsoft/OneDrive.h"
#include "testing/LoopbackPeers.h"
#include "testing/MicrosoftGraphServer.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

namespace onedrivetest {

// Letters advance by 7 per byte, so Pattern(3) gives "aho"; the i / 4099 term shifts the sequence
// now and then.
inline QByteArray Pattern(qsizetype Size, int Seed = 0) {
    QByteArray bytes(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; ++i)
        bytes[i] = char('a' + (i * 7 + Seed + i / 4099) % 26);
    return bytes;
}

// Bytes to upload, open for reading.
class TBytes : public QBuffer {
public:
    explicit TBytes(const QByteArray& Data) : FData(Data) {
        // The stream reads this object's own copy, so a temporary may be passed in.
        setBuffer(&FData);
        open(QIODevice::ReadOnly);
    }

private:
    QByteArray FData;
};

// Other exception types pass through to the test framework.
inline QString ErrorOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EVexaError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

class OneDriveClientTest : public ::testing::Test {
protected:
    OneDriveClientTest() { Prepare(Drive, Server); }

    static void Prepare(TOneDrive& Drive, vexatest::MicrosoftGraphServer& Server) {
        Drive.SetEndpoints(Server.URL(), Server.URL());
        Drive.ClientID = QStringLiteral("graph-client");
        Drive.RedirectURI = QStringLiteral("http://localhost:8998/msauth");
        Drive.SetUseAppFolder(true);
        Drive.SetRefreshToken(Server.CurrentRefreshToken());
    }

    std::vector<vexatest::HttpRequest> RequestsTo(const QByteArray& Method, const QByteArray& PathPart) const {
        std::vector<vexatest::HttpRequest> result;
        for (const auto& r : Server.Requests())
            if (r.Method == Method && r.Path().contains(PathPart)) result.push_back(r);
        return result;
    }

    // Requests other than the token grants.
    size_t GraphRequests() const {
        size_t n = 0;
        for (const auto& r : Server.Requests())
            if (!r.Path().endsWith("/token")) ++n;
        return n;
    }

    // Declared before Drive, so it is built first and destroyed last.
    vexatest::MicrosoftGraphServer Server;
    TOneDrive Drive;
};

} // namespace onedrivetest
