#include "core/web/WebFunctions.h"

#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/utils/InetEncoders.h"
#include "core/web/InetUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

constexpr qint64 WebFunctionsIconLimit = 1024 * 1024;

void WebFunctionsEmpty(QIODevice& stream) {
    if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else {
        stream.seek(0);
    }
}

// One GET into Stream (emptied first); false on an error or error status,
// which leaves the stream empty.
bool WebFunctionsFetch(THTTPClient& client, const QString& url, QIODevice& stream) {
    WebFunctionsEmpty(stream);
    client.ResetCancel();
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    if (client.Get(url, &body) != THTTPError::Ok || client.Status() >= 400) return false;
    stream.write(body.data());
    stream.seek(0);
    return true;
}

QString WebFunctionsPageText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return QString::fromLatin1(bytes);
    return text;
}

QString WebFunctionsFindIcon(const QStringList& pieces) {
    auto isIconLink = [](const QString& lower) {
        return lower.contains(QLatin1String("<link")) &&
               (lower.contains(QLatin1String("rel=\"icon\"")) || lower.contains(QLatin1String("rel=\"shortcut icon\"")) ||
                lower.contains(QLatin1String("rel=icon"))) &&
               lower.contains(QLatin1String("href="));
    };
    for (int pass = 1; pass <= 3; ++pass) {
        for (const QString& piece : pieces) {
            const QString lower = piece.toLower();
            if (!isIconLink(lower)) continue;
            bool match = false;
            if (pass == 1) match = lower.contains(QLatin1String(".png")) || lower.contains(QLatin1String("/png"));
            if (pass == 2) match = lower.contains(QLatin1String(".ico"));
            if (pass == 3) match = !lower.contains(QLatin1String(".svg\""));
            if (match) return piece.mid(lower.indexOf(QLatin1String("href=")) + 5);
        }
    }
    return {};
}

QString WebFunctionsCleanIcon(QString icon) {
    if (icon.startsWith(u'"')) icon.remove(0, 1);
    if (const qsizetype blank = icon.indexOf(u' '); blank >= 0) icon.truncate(blank);
    if (icon.endsWith(u'>')) icon.chop(1);
    if (icon.endsWith(u'"')) icon.chop(1);
    if (icon.endsWith(QLatin1String("\"/"))) icon.chop(2);
    if (icon.startsWith(QLatin1String("//"))) icon.prepend(QLatin1String("http:"));
    if (!icon.isEmpty() && !icon.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && !icon.startsWith(u'/'))
        icon.prepend(u'/');
    return icon;
}

struct TResolverHook {
    std::mutex Lock;
    std::function<QString(const QByteArray&)> Resolver;
    int WaitMs = 5000;
};

TResolverHook& WebFunctionsResolverHook() {
    static TResolverHook hook;
    return hook;
}

QString WebFunctionsSystemLookup(const QByteArray& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) return {};
    QString result;
    if (found->ai_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        const auto* b = reinterpret_cast<const unsigned char*>(&in->sin_addr.s_addr);
        result = QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
    }
    ::freeaddrinfo(found);
    return result;
}

QStringList WebFunctionsNameservers(const QString& fileName) {
    QStringList list;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return list;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0] == QLatin1String("nameserver") && !list.contains(words[1]))
            list << words[1];
    }
    return list;
}

QString WebFunctionsXdgFolder(const char* variable, const char* fallback) {
    const QString set = qEnvironmentVariable(variable);
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) return set;
    return QDir::homePath() + u'/' + QLatin1String(fallback);
}

QString WebFunctionsDesktopName(const QString& scheme) {
    return QStringLiteral("vexa-auth-%1.desktop").arg(scheme);
}

// An Exec argument in double quotes: '"', '`', '$' and '\' escaped inside
// the quotes, then every backslash doubled, as desktop entry values need.
QString WebFunctionsExecQuoted(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'\\', QLatin1String("\\\\"));
    return quoted;
}

// mimeapps.list with the scheme's entry added to or removed from
// [Default Applications]; every other line stays as it was.
bool WebFunctionsUpdateMimeApps(const QString& scheme, bool add) {
    const QString folder = WebFunctionsXdgFolder("XDG_CONFIG_HOME", ".config");
    const QString fileName = folder + QStringLiteral("/mimeapps.list");
    const QString key = QStringLiteral("x-scheme-handler/") + scheme;
    const QString desktop = WebFunctionsDesktopName(scheme);
    QStringList lines;
    {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(file.readAll()).split(u'\n');
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype section = -1, sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(u'[')) {
            if (section >= 0 && sectionEnd == lines.size()) sectionEnd = i;
            if (t == QLatin1String("[Default Applications]") && section < 0) section = i;
        }
    }
    bool changed = false;
    if (section >= 0) {
        for (qsizetype i = section + 1; i < sectionEnd; ++i) {
            const qsizetype eq = lines[i].indexOf(u'=');
            if (eq < 0 || lines[i].left(eq).trimmed() != key) continue;
            QStringList values = lines[i].mid(eq + 1).split(u';', Qt::SkipEmptyParts);
            values.removeAll(desktop);
            if (add) values.prepend(desktop);
            if (values.isEmpty()) {
                lines.removeAt(i);
                --sectionEnd;
                --i;
            } else {
                lines[i] = key + u'=' + values.join(u';') + u';';
            }
            changed = true;
            if (add) add = false; // done
        }
    }
    if (add) {
        if (section < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
            lines << QStringLiteral("[Default Applications]");
            sectionEnd = lines.size();
        }
        // After the section's last entry, before any blank lines ending it.
        qsizetype at = sectionEnd;
        while (at > section + 1 && at - 1 < lines.size() && lines[at - 1].trimmed().isEmpty()) --at;
        lines.insert(at, key + u'=' + desktop + u';');
        changed = true;
    }
    if (!changed) return true;
    QDir().mkpath(folder);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    return file.commit();
}

} // namespace

bool HTTPGetToStream(const QString& URL, QIODevice& Stream, TLog* Log) {
    if (OfflineMode.load()) return false;
    try {
        THTTPClient client;
        client.HandleRedirects = true;
        client.ConnectTimeoutMs = 1000;
        client.ReadTimeoutMs = 1000;
        client.Log = Log;
        SetupHTTPClient(client);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        if (client.Get(URL, &body) != THTTPError::Ok || client.Status() >= 400) return false;
        Stream.write(body.data());
        return true;
    } catch (...) {
        return false;
    }
}

void DownloadSiteIcon(const QString& Site, QIODevice& Stream) {
    WebFunctionsEmpty(Stream);
    if (OfflineMode.load() || Site.trimmed().isEmpty()) return;
    THTTPClient client;
    client.ConnectTimeoutMs = 5000;
    client.ReadTimeoutMs = 5000;
    client.HandleRedirects = true;
    SetupHTTPClient(client);
    client.MaxBodySize = WebFunctionsIconLimit;
    QString site = Site.trimmed();
    if (!site.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) site.prepend(QLatin1String("http://"));

    QString icon;
    {
        const THTTPError error = client.Get(site);
        // A page larger than the limit still has its head at the start.
        if ((error == THTTPError::Ok && client.Status() < 400) || error == THTTPError::TooLarge) {
            QStringList pieces = WebFunctionsPageText(client.ResponseBody()).split(u'>');
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (pieces[i].toLower().contains(QLatin1String("</head"))) {
                    pieces = pieces.mid(0, i + 1);
                    break;
                }
            }
            icon = WebFunctionsCleanIcon(WebFunctionsFindIcon(pieces));
            if (!icon.isEmpty() && !icon.startsWith(u'/')) {
                // Only web addresses are fetched, never file: or other schemes.
                const QString scheme = QUrl(icon).scheme().toLower();
                if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                    WebFunctionsFetch(client, icon, Stream))
                    return;
                icon.clear();
                WebFunctionsEmpty(Stream);
            }
        }
    }

    const qsizetype afterScheme = site.indexOf(QLatin1String("://")) + 3;
    const qsizetype slash = site.indexOf(u'/', afterScheme);
    const QString host = site.mid(afterScheme, slash < 0 ? -1 : slash - afterScheme);
    if (host.isEmpty()) return;
    const QString favicon = QStringLiteral("http://") + host + QStringLiteral("/favicon.ico");
    bool faviconTried = icon.isEmpty();
    QString address = icon.isEmpty() ? favicon : QStringLiteral("http://") + host + icon;
    for (;;) {
        if (!WebFunctionsFetch(client, address, Stream)) {
            WebFunctionsEmpty(Stream);
            return;
        }
        if (client.ContentType().toLower().startsWith("image") || faviconTried) return;
        address = favicon;
        faviconTried = true;
    }
}

QString ResolveHostAddress(const QString& HostName) {
    const QString name = HostName.trimmed();
    if (name.isEmpty()) return {};
    auto data = std::make_shared<TThreadData>();
    data->DomainName = QUrl::toAce(name);
    if (data->DomainName.isEmpty()) data->DomainName = name.toUtf8();
    std::function<QString(const QByteArray&)> resolver;
    int waitMs = 5000;
    {
        TResolverHook& hook = WebFunctionsResolverHook();
        std::lock_guard lock(hook.Lock);
        resolver = hook.Resolver;
        waitMs = hook.WaitMs;
    }
    // The thread owns its share of the data: a lookup outliving the wait
    // writes into memory that is still there.
    std::thread([data, resolver] {
        QString result;
        try {
            result = resolver ? resolver(data->DomainName) : WebFunctionsSystemLookup(data->DomainName);
        } catch (...) {
        }
        std::lock_guard lock(data->Lock);
        data->Result = result;
        data->Complete = true;
        data->CompleteEvent.notify_all();
    }).detach();
    std::unique_lock lock(data->Lock);
    if (!data->CompleteEvent.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return data->Complete; }))
        return {};
    return data->Result;
}

void SetHostResolverForTesting(std::function<QString(const QByteArray& Name)> Resolver, int WaitMs) {
    TResolverHook& hook = WebFunctionsResolverHook();
    std::lock_guard lock(hook.Lock);
    hook.Resolver = std::move(Resolver);
    hook.WaitMs = WaitMs;
}

void GetDNSServers(QStringList& List) {
    GetDNSServers(List, QStringLiteral("/etc/resolv.conf"), QStringLiteral("/run/systemd/resolve/resolv.conf"));
}

void GetDNSServers(QStringList& List, const QString& ResolvConf, const QString& SystemdResolvConf) {
    List = WebFunctionsNameservers(ResolvConf);
    if (List == QStringList{QStringLiteral("127.0.0.53")}) {
        const QStringList upstream = WebFunctionsNameservers(SystemdResolvConf);
        if (!upstream.isEmpty()) List = upstream;
    }
}

int InstalledIEVersion() {
    return 0;
}

QByteArray RunConsoleCommand(const QString& Program, const QStringList& Arguments, const QString& WorkDir) {
    if (Program.isEmpty()) return {};
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    if (!WorkDir.isEmpty()) process.setWorkingDirectory(WorkDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) return {};
    QByteArray output;
    while (!process.waitForFinished(100) && process.state() != QProcess::NotRunning) output += process.readAll();
    output += process.readAll();
    return output;
}

bool IsValidURLScheme(const QString& Scheme) {
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return rule.match(Scheme).hasMatch();
}

bool RegisterAuthProtocol(const QString& Scheme) {
    if (Packaged || !IsValidURLScheme(Scheme)) return false;
    const QString folder = WebFunctionsXdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/applications");
    QDir().mkpath(folder);
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("VexaPro");
    QSaveFile file(folder + u'/' + WebFunctionsDesktopName(Scheme));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=URL:Vexa Authorizing protocol\n"
                                        "Exec=%1 %u\n"
                                        "MimeType=x-scheme-handler/%2;\n"
                                        "NoDisplay=true\n")
                             .arg(WebFunctionsExecQuoted(program), Scheme);
    file.write(text.toUtf8());
    if (!file.commit()) return false;
    return WebFunctionsUpdateMimeApps(Scheme, true);
}

bool UnregisterAuthProtocol(const QString& Scheme) {
    if (Packaged || !IsValidURLScheme(Scheme)) return false;
    const QString folder = WebFunctionsXdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/applications");
    QFile::remove(folder + u'/' + WebFunctionsDesktopName(Scheme));
    return WebFunctionsUpdateMimeApps(Scheme, false);
}

void GetDroppedFiles(const QMimeData* DataObject, QStringList& List) {
    List.clear();
    if (!DataObject || !DataObject->hasUrls()) return;
    for (const QUrl& url : DataObject->urls())
        if (url.isLocalFile()) List << url.toLocalFile();
}

QString MapSearchURL(const QString& Address) {
    if (Address.isEmpty()) return {};
    return QStringLiteral("https://www.google.com/maps/search/?api=1&query=") + URLEncode(Address.toUtf8());
}
