#pragma once
// A server certificate the user trusts for one DAV profile, named by its
// SHA-256 fingerprint and kept in the profile's settings: a server with a
// self-signed certificate, or one signed by a CA of its owner's. A client
// of such a profile trusts that certificate alone, in place of the system's
// store, and only while the server presents the same one.

#include "sync/dav/IdWebDAV.h"

#include <QLatin1StringView>
#include <QString>
#include <functional>

class QSslCertificate;
class THTTPClient;

// The profile setting (Params) that holds the trusted fingerprint.
inline constexpr QLatin1StringView TrustedCertificateKey("TrustedCertificate");

// A request refused by the certificate check of its connection.
class EWebDAVCertificateError : public EWebDAVError {
public:
    explicit EWebDAVCertificateError(QString Message) : EWebDAVError(std::move(Message), 0) {}
};

// "AB:CD:..." (32 pairs) of the certificate's DER form.
QString CertificateFingerprint(const QSslCertificate& Certificate);

// The fingerprint of the certificate the https server of URL presents,
// read without checking it; empty with Error set when none was read.
QString ServerCertificateFingerprint(const QString& URL, int TimeoutMs, QString* Error = nullptr);

// Client trusts the server of URL when it presents the certificate of
// Fingerprint: the certificate is read, compared and written to a file of
// TrustedCertificateFolder() that becomes the client's only trusted one.
// Nothing happens for an empty Fingerprint or a plain http URL; a server
// presenting another certificate raises EWebDAVCertificateError.
void TrustServerCertificate(THTTPClient& Client, const QString& URL, const QString& Fingerprint);

// Where trusted certificates are written (one file each, by fingerprint):
// the per-user data folder; tests give their own.
QString& TrustedCertificateFolder();
