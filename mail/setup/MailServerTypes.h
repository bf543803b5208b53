#pragma once
// What the account wizard and its detection know about an address: who
// hosts it and the candidate servers found for it.

#include <QString>
#include <vector>

// The ordinals are stored and compared; keep the order.
enum TCheckResultType : int {
    crtNone,
    crtGoogle,
    crtOutlookCom,
    crtOffice365,
    crtOther,
    crtNoDomain,
    crtZohoPro,
    crtZohoProEU,
    crtYahoo,
    crtYandex,
    crtZoho,
    crtOffice365Associated
};

enum TMailServerType { mstIMAP, mstPOP3, mstSMTP };

// One candidate server. SSL: 0 none, 1 STARTTLS, 2 TLS from the connect.
struct TMailServer {
    TMailServerType ServerType = mstIMAP;
    QString HostName;
    int Port = 0;
    int SSL = 0;
    bool CheckedLogin = false;
};

using TMailServerList = std::vector<TMailServer>;

// Everything after the last "@", lower-cased; empty without an "@" or
// when that rest holds no "." and is no local domain.
QString ExtractMailDomain(const QString& Address);
// A domain of this machine or an address literal ("localhost",
// "[127.0.0.1]", "[IPv6:::1]"): it has no DNS records and no provider's
// settings; its servers are the host itself.
bool IsLocalMailDomain(const QString& Domain);
// The host of such a domain: the literal without its brackets and tag.
QString LocalMailHost(const QString& Domain);
// An address the account wizard takes: a plain one, or one at a local
// domain ("tester@localhost", "tester@[127.0.0.1]").
bool IsSetupMailAddress(const QString& Text);
// The last listed server of the type and security; null when none.
const TMailServer* FindServer(const TMailServerList& Servers, TMailServerType Type, int SSL);
