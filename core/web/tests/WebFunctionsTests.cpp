/*
 * Checks the web helper functions against exact expected results: name server lists, console
 * commands, URL scheme registration, dropped files, map addresses, proxy settings and local IP
 * addresses. The cases that need files write them into temporary folders and pass those paths in,
 * or, for scheme registration, point the XDG variables at them through a fixture. Two pieces of
 * process-wide state are changed along the way, Packaged and the UIValues::Proxy keys, and the
 * cases that change them put them back before they end. The address test has no fixed answer and
 * works out its expectation from Qt's own interface list.
 */
#include "core/settings/Folders.h"
#include "core/utils/UIValues.h"
#include "core/web/InetUtils.h"
#include "core/web/WebFunctions.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QHostAddress>
#include <QNetworkInterface>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The file is closed when the QFile goes out of scope, so the text is on disk once this returns. A
// failed ASSERT_TRUE leaves just this helper; the calling test goes on and fails at its own
// checks.
void WriteText(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads as empty, so comparing with a non-empty text also fails when
// the file is missing.
QByteArray ReadText(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(GetDNSServers, readsNameserversInOrderOnceEach) {
    vexatest::TempFolder folder;
    WriteText(folder.File("resolv.conf"), "# comment\nsearch lan\nnameserver 192.168.1.1\n"
                                          "nameserver\t10.0.0.2 \nnameserver 192.168.1.1\noptions edns0\n"
                                          "nameserver fd00::1\n");
    // The old entry shows that the list is replaced, not added to.
    QStringList list{QStringLiteral("stale")};
    GetDNSServers(list, folder.File("resolv.conf"), folder.File("none"));
    EXPECT_EQ(list, QStringList({"192.168.1.1", "10.0.0.2", "fd00::1"}));
}

TEST(GetDNSServers, looksBehindTheLocalStub) {
    vexatest::TempFolder folder;
    WriteText(folder.File("stub"), "nameserver 127.0.0.53\noptions edns0 trust-ad\n");
    WriteText(folder.File("upstream"), "nameserver 9.9.9.9\nnameserver 149.112.112.112\n");
    QStringList list;
    GetDNSServers(list, folder.File("stub"), folder.File("upstream"));
    EXPECT_EQ(list, QStringList({"9.9.9.9", "149.112.112.112"}));
    // Without the second file the stub is what there is.
    GetDNSServers(list, folder.File("stub"), folder.File("missing"));
    EXPECT_EQ(list, QStringList({"127.0.0.53"}));
    GetDNSServers(list, folder.File("missing"), folder.File("upstream"));
    EXPECT_TRUE(list.isEmpty());
}

TEST(RunConsoleCommand, returnsMergedOutputAndArgumentsArriveLiterally) {
    vexatest::TempFolder folder;
    // With -c the shell takes "sh" as $0, so "$@" holds just the last three texts. printf repeats
    // its format for each of them, which puts a | after each one. The command also writes to
    // standard error and prints its working folder.
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\"; echo err >&2; pwd"),
                                QStringLiteral("sh"), QStringLiteral("a; rm -rf x"), QStringLiteral("$(touch pwned)"),
                                QStringLiteral("\"quoted\" 'single'")};
    const QByteArray output = RunConsoleCommand(QStringLiteral("/bin/sh"), arguments, folder.Path());
    EXPECT_TRUE(output.startsWith("a; rm -rf x|$(touch pwned)|\"quoted\" 'single'|")) << output.constData();
    EXPECT_TRUE(output.contains("err\n"));
    // The expected path has its symbolic links resolved, so the check also holds where the
    // temporary folder is reached through one.
    EXPECT_TRUE(output.trimmed().endsWith(QDir(folder.Path()).canonicalPath().toUtf8()));
    // Had a shell expanded the argument, touch would have made this file in the working folder.
    EXPECT_FALSE(QFile::exists(folder.File("pwned")));
}

TEST(RunConsoleCommand, closesStandardInputAndGivesNothingForAMissingProgram) {
    // Without arguments cat copies its standard input until that ends, so the call could not
    // return if the input stayed open.
    EXPECT_EQ(RunConsoleCommand(QStringLiteral("/bin/cat"), {}), QByteArray());
    EXPECT_EQ(RunConsoleCommand(QStringLiteral("/no/such/program"), {QStringLiteral("x")}), QByteArray());
    EXPECT_EQ(RunConsoleCommand(QString(), {}), QByteArray());
}

// Registration writes below XDG_DATA_HOME and XDG_CONFIG_HOME, so each test gets its own temporary
// folders for both and leaves the user's real associations alone. Google Test runs TearDown after
// a failed ASSERT too, so the variables are restored in that case as well.
class AuthProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedData = qEnvironmentVariable("XDG_DATA_HOME");
        FSavedConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
        ::setenv("XDG_DATA_HOME", QFile::encodeName(FData.Path()).constData(), 1);
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig.Path()).constData(), 1);
        Packaged = false;
    }
    void TearDown() override {
        ::setenv("XDG_DATA_HOME", QFile::encodeName(FSavedData).constData(), 1);
        // An unset variable is saved as an empty string, the same as an empty one; both end up
        // unset here.
        if (FSavedConfig.isEmpty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", QFile::encodeName(FSavedConfig).constData(), 1);
    }
    // The scheme is added to a fixed prefix, so "vexa-auth" gives vexa-auth-vexa-auth.desktop.
    QString Desktop(const QString& scheme) const {
        return FData.Path() + QStringLiteral("/applications/vexa-auth-%1.desktop").arg(scheme);
    }
    QString MimeApps() const { return FConfig.File(QStringLiteral("mimeapps.list")); }
    vexatest::TempFolder FData, FConfig;
    QString FSavedData, FSavedConfig;
};

TEST_F(AuthProtocolTest, registersADesktopEntryAndKeepsOtherLines) {
    WriteText(MimeApps(), "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                          "[Default Applications]\nx-scheme-handler/http=browser.desktop;\n");
    ASSERT_TRUE(RegisterAuthProtocol(QStringLiteral("vexa-auth")));
    const QByteArray entry = ReadText(Desktop(QStringLiteral("vexa-auth")));
    EXPECT_TRUE(entry.contains("Name=URL:Vexa Authorizing protocol\n"));
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/vexa-auth;\n"));
    EXPECT_TRUE(entry.contains("NoDisplay=true\n"));
    // The program's path depends on where the test runs, so just the quotes around it and the %u
    // that receives the URL are checked.
    EXPECT_TRUE(entry.contains("Exec=\"")) << entry.constData();
    EXPECT_TRUE(entry.contains("\" %u\n"));
    EXPECT_EQ(ReadText(MimeApps()), QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                               "[Default Applications]\nx-scheme-handler/http=browser.desktop;\n"
                                               "x-scheme-handler/vexa-auth=vexa-auth-vexa-auth.desktop;\n"));
    // Twice is the same as once.
    ASSERT_TRUE(RegisterAuthProtocol(QStringLiteral("vexa-auth")));
    // The handler line contains this text once, at the end of its file name, so a count of 2 would
    // mean a second line was added.
    EXPECT_EQ(ReadText(MimeApps()).count("vexa-auth.desktop"), 1);

    ASSERT_TRUE(UnregisterAuthProtocol(QStringLiteral("vexa-auth")));
    EXPECT_FALSE(QFile::exists(Desktop(QStringLiteral("vexa-auth"))));
    EXPECT_EQ(ReadText(MimeApps()), QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                               "[Default Applications]\nx-scheme-handler/http=browser.desktop;\n"));
}

TEST_F(AuthProtocolTest, makesTheSectionWhenMissingAndRefusesBadSchemes) {
    ASSERT_TRUE(RegisterAuthProtocol(QStringLiteral("com.googleusercontent.apps.123-abc")));
    EXPECT_EQ(ReadText(MimeApps()),
              QByteArray("[Default Applications]\nx-scheme-handler/com.googleusercontent.apps.123-abc="
                         "vexa-auth-com.googleusercontent.apps.123-abc.desktop;\n"));
    // Covers an empty scheme, a leading digit, a blank, path separators, and a line break that
    // would put a line of its own into the desktop entry.
    const QString bad[] = {QString(), QStringLiteral("1abc"), QStringLiteral("a b"), QStringLiteral("../x"),
                           QStringLiteral("a/b"), QStringLiteral("x\nExec=evil")};
    for (const QString& scheme : bad) {
        EXPECT_FALSE(RegisterAuthProtocol(scheme));
        EXPECT_FALSE(UnregisterAuthProtocol(scheme));
    }
    // The one file is from the valid scheme above: the refused ones neither wrote an entry nor
    // removed that one.
    EXPECT_EQ(QDir(FData.Path() + QStringLiteral("/applications")).entryList(QDir::Files).size(), 1);
    Packaged = true;
    EXPECT_FALSE(RegisterAuthProtocol(QStringLiteral("other")));
    Packaged = false;
    EXPECT_FALSE(QFile::exists(Desktop(QStringLiteral("other"))));
}

TEST(GetDroppedFiles, givesTheLocalFilesInOrder) {
    QMimeData data;
    // The https address in the middle is no local file and is left out; the other two keep their
    // order.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")), QUrl(QStringLiteral("https://example.org/x")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/a folder/a.txt"))});
    QStringList list{QStringLiteral("old")};
    GetDroppedFiles(&data, list);
    EXPECT_EQ(list, QStringList({"/tmp/b.txt", "/tmp/a folder/a.txt"}));
    GetDroppedFiles(nullptr, list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(MapSearchURL, percentEncodesTheAddress) {
    EXPECT_EQ(MapSearchURL(QString()), QString());
    // The sharp s is the two UTF-8 bytes C3 9F, and a blank becomes %20, not a plus sign.
    const QString url = MapSearchURL(QStringLiteral("Hauptstra\u00dfe 1, 10115 Berlin"));
    EXPECT_TRUE(url.startsWith(QLatin1String("https://")));
    EXPECT_TRUE(url.endsWith(QLatin1String("/maps/search/?api=1&query=Hauptstra%C3%9Fe%201%2C%2010115%20Berlin")))
        << url.toStdString();
}

TEST(InstalledIEVersion, isAlwaysUnknownHere) {
    EXPECT_EQ(InstalledIEVersion(), 0);
}

} // namespace

namespace {

TEST(SetupHTTPClientFromSettings, takesTheProxyKeys) {
    namespace P = UIValues::Proxy;
    P::Type = 1;
    P::Host = QStringLiteral(" proxy.lan ");
    P::Port = 3128;
    P::Username = QStringLiteral("ann");
    P::Password = QStringLiteral("pw");
    THTTPClient client;
    SetupHTTPClient(client);
    EXPECT_EQ(client.UserAgent, QString::fromLatin1(HTTPUserAgent));
    EXPECT_EQ(client.ProxyType, ptHTTP);
    EXPECT_EQ(client.ProxyHost, QStringLiteral("proxy.lan"));
    EXPECT_EQ(client.ProxyPort, 3128);
    EXPECT_TRUE(client.ProxyBasicAuth);
    EXPECT_EQ(client.ProxyPassword, QStringLiteral("pw"));
    // A port outside 16 bits counts as none: no proxy.
    P::Port = 70000;
    // The same client is set up again, so the proxy type and user name from the first call must be
    // cleared, not just left unset.
    SetupHTTPClient(client);
    EXPECT_EQ(client.ProxyType, ptNone);
    EXPECT_TRUE(client.ProxyUsername.isEmpty());
    // The keys are shared by the whole process; without the resets later tests would see this
    // proxy.
    for (auto* v : {&P::Host, &P::Username, &P::Password}) v->Reset();
    P::Type.Reset();
    P::Port.Reset();
}

// Checked against the interfaces' own flags, so the test holds whatever
// network the machine has: every address given belongs to an interface that
// is up, running and not loopback, and every IPv4 address of such an
// interface is given once, in interface order.
TEST(GetLocalIPAddresses, takesTheIPv4AddressesOfRunningNonLoopbackInterfaces) {
    QStringList Expected;
    for (const QNetworkInterface& Interface : QNetworkInterface::allInterfaces()) {
        const auto Flags = Interface.flags();
        const bool Usable = Flags.testFlag(QNetworkInterface::IsUp) && Flags.testFlag(QNetworkInterface::IsRunning) &&
                            !Flags.testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& Entry : Interface.addressEntries()) {
            if (Entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            // The address itself is tested as well as the interface flag, since a loopback address
            // can also be assigned to another interface.
            if (Usable && !Entry.ip().isLoopback() && !Expected.contains(Entry.ip().toString()))
                Expected.append(Entry.ip().toString());
        }
    }
    const QStringList Got = GetLocalIPAddresses();
    // List equality includes the order. On a machine without a usable network both lists are empty
    // and the test passes.
    EXPECT_EQ(Got, Expected);
    for (const QString& Address : Got) {
        EXPECT_FALSE(QHostAddress(Address).isLoopback()) << Address.toStdString();
        EXPECT_EQ(QHostAddress(Address).protocol(), QAbstractSocket::IPv4Protocol) << Address.toStdString();
    }
}

} // namespace
