#include "sync/dav/TrustedCertificate.h"

#include "core/web/HTTPClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStandardPaths>
#include <QUrl>

namespace {

QSslCertificate PresentedCertificate(const QString& URL, int TimeoutMs, QString* Error) {
    const QUrl url(URL);
    QSslSocket socket;
    // Read, not trusted: the user compares the fingerprint, or the client
    // compares it with the one the user trusted.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    if (!socket.waitForEncrypted(TimeoutMs)) {
        if (Error) *Error = socket.errorString();
        return QSslCertificate();
    }
    const QSslCertificate certificate = socket.peerCertificate();
    socket.disconnectFromHost();
    if (certificate.isNull() && Error) *Error = QStringLiteral("No certificate");
    return certificate;
}

QString Normalised(const QString& Fingerprint) {
    QString out;
    for (const QChar c : Fingerprint)
        if (c.isLetterOrNumber()) out += c.toUpper();
    return out;
}

} // namespace

QString CertificateFingerprint(const QSslCertificate& Certificate) {
    return QString::fromLatin1(Certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString ServerCertificateFingerprint(const QString& URL, int TimeoutMs, QString* Error) {
    const QSslCertificate certificate = PresentedCertificate(URL, TimeoutMs, Error);
    return certificate.isNull() ? QString() : CertificateFingerprint(certificate);
}

QString& TrustedCertificateFolder() {
    static QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/certificates");
    return folder;
}

void TrustServerCertificate(THTTPClient& Client, const QString& URL, const QString& Fingerprint) {
    const QString wanted = Normalised(Fingerprint);
    if (wanted.isEmpty() || QUrl(URL).scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0) return;
    QString error;
    const QSslCertificate certificate =
        PresentedCertificate(URL, Client.ConnectTimeoutMs > 0 ? Client.ConnectTimeoutMs : 20000, &error);
    if (certificate.isNull()) throw EWebDAVError(error.isEmpty() ? QStringLiteral("Request failed") : error);
    // Another certificate than the trusted one: refused, however it is signed.
    if (Normalised(CertificateFingerprint(certificate)) != wanted)
        throw EWebDAVCertificateError(QStringLiteral("The server presented another certificate than the trusted one"));
    const QString folder = TrustedCertificateFolder();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(wanted + QStringLiteral(".pem"));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(certificate.toPem()) < 0 || !out.commit())
        throw EWebDAVError(QStringLiteral("The trusted certificate cannot be written: %1").arg(file));
    // libcurl takes a certificate of that file as an anchor of its own
    // (partial chains are allowed), so a server certificate signed by a CA
    // of its owner's is trusted alone, not its CA.
    Client.CAFile = file;
}
