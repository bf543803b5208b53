#pragma once
// Small web, network and system services many parts share: a one-shot
// download honouring the proxy and offline mode, the site-icon fetcher,
// a host-name lookup with a time limit, the DNS servers, a console command
// runner, the sign-in URL schemes, dropped files and the map-search address.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>

class QIODevice;
class QMimeData;
class TLog;

// GET URL with redirects and one-second connect and read time-outs, the
// program's proxy, and (when given) sent and received data in Log. True when
// an answer below 400 arrived; then the body is written to Stream at its
// position. Offline, on any error or an error status the stream is left as
// it was.
bool HTTPGetToStream(const QString& URL, QIODevice& Stream, TLog* Log = nullptr);

// The site's icon, as its page's head names it or else "/favicon.ico"; the
// stream is left empty when none was found. At most 1 MiB of page and of
// icon is read. The caller checks that the bytes are a picture.
void DownloadSiteIcon(const QString& Site, QIODevice& Stream);

// A lookup and its thread share this; whoever ends last frees it.
struct TThreadData {
    QByteArray DomainName;
    QString Result;
    bool Complete = false;
    std::mutex Lock;
    std::condition_variable CompleteEvent;
};

// The first IPv4 address of the name in dotted decimal; empty when none is
// found within 5 seconds (the lookup then ends by itself). Names outside
// ASCII are looked up in their ACE form.
QString ResolveHostAddress(const QString& HostName);
// Tests: the lookup in place of getaddrinfo (empty: the system's), and the
// wait in ms.
void SetHostResolverForTesting(std::function<QString(const QByteArray& Name)> Resolver, int WaitMs = 5000);

// The nameservers of /etc/resolv.conf in order, each once; when it names only
// the local stub 127.0.0.53, those of systemd-resolved's file.
void GetDNSServers(QStringList& List);
void GetDNSServers(QStringList& List, const QString& ResolvConf, const QString& SystemdResolvConf);

// No Internet Explorer here.
int InstalledIEVersion();

// Runs Program with Arguments (a list, never through a shell) in WorkDir,
// standard input closed, and returns its output and error output merged;
// empty when it cannot be started.
QByteArray RunConsoleCommand(const QString& Program, const QStringList& Arguments,
                             const QString& WorkDir = QString());

// The sign-in redirect scheme as an x-scheme-handler of the program: a
// "vexa-auth-<scheme>.desktop" entry and its mimeapps.list line. Nothing in
// a packaged install or for a scheme outside RFC 3986's syntax (false).
bool RegisterAuthProtocol(const QString& Scheme);
bool UnregisterAuthProtocol(const QString& Scheme);
bool IsValidURLScheme(const QString& Scheme);

// The local files of a drop, in order.
void GetDroppedFiles(const QMimeData* DataObject, QStringList& List);

// The map search address of a postal address; empty for an empty one.
QString MapSearchURL(const QString& Address);
