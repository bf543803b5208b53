#pragma once
// The preparation every web client gives its HTTP client: the desktop
// browser's user agent, TLS and the program's proxy.

#include "core/web/HTTPClient.h"

#include <QString>
#include <QStringList>

inline constexpr const char* HTTPUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";

// Sets the user agent, clears any earlier proxy and sets the given one when
// ProxyType is HTTP, SOCKS4 or SOCKS5, Host is not blank and Port not 0. An
// HTTP proxy with a user name gets basic credentials with the first request.
void SetupHTTPClient(THTTPClient& Client, int ProxyType, const QString& Host, quint16 Port,
                     const QString& Username, const QString& Password);
// The same with [Proxy] Type, Host, Port, Username and Password.
void SetupHTTPClient(THTTPClient& Client);

// The IPv4 addresses of the network interfaces that are up, running and not
// loopback, in interface order, as dotted text. A host-name lookup would give
// the loopback alias many systems map their own name to, so the interfaces
// are asked directly.
QStringList GetLocalIPAddresses();
