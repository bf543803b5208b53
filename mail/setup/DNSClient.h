#pragma once
// A small DNS client for the mail set-up: one question per message, asked
// over UDP, or over TCP (two-byte length prefix) through a SOCKS proxy when
// the direct way is closed. Replies are read defensively: a truncated or
// malformed message, a wrong id or a compression loop is no answer, never
// a crash. Blocking; for worker threads.

#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct TMailProxy;

enum TDNSType : quint16 { dnsA = 1, dnsMX = 15, dnsTXT = 16 };

struct TDNSRecord {
    quint16 Type = 0;
    quint16 Preference = 0; // MX
    QString Host;           // MX exchange, lower-cased as sent
    QByteArray Text;        // TXT strings joined
};

struct TDNSReply {
    quint16 Id = 0;
    int RCode = 0;
    QList<TDNSRecord> Answers;
};

// The server answered with an error code (RCODE 3 reads "dns server reports
// query name error").
class EDNSErrorReply : public EVexaError {
public:
    EDNSErrorReply(int RCode, const QString& Text) : EVexaError(Text), FRCode(RCode) {}
    int RCode() const { return FRCode; }

private:
    int FRCode;
};

QByteArray DNSBuildQuery(quint16 Id, const QString& Name, quint16 Type);
// False when the message is not a well-formed reply to query Id.
bool DNSParseReply(const QByteArray& Message, quint16 Id, TDNSReply& Reply);
QString DNSErrorText(int RCode);

// Asks Server (an address literal) on Port for the records of each type in
// Types within TimeoutMs all told. True when a reply came; its answer
// records (all types) go to Records. A reply with an error code raises
// EDNSErrorReply. Socks (type 2 SOCKS4, 3 SOCKS5) sends the questions over
// TCP through that proxy.
bool DNSQuery(const QString& Server, int Port, const QString& Name, const QList<quint16>& Types, int TimeoutMs,
              QList<TDNSRecord>& Records, const TMailProxy* Socks = nullptr);
