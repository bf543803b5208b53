/*
 * Computes MD5 and SHA-256 digests of buffers and texts. The 64-bit text fingerprint is a chain:
 * the text becomes UTF-16LE bytes, those become an MD5 digest, and the digest's leading bytes
 * become the number. The SHA-256 path stands apart and goes through UTF-8 and OpenSSL.
 */
#include "core/utils/Hashes.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <openssl/evp.h>

namespace {

// The digest must hold at least 8 bytes. Bytes 01 00 00 00 00 00 00 00 give 1, and an eighth byte
// of 80 or more makes the number negative.
qint64 FirstEightLittleEndian(const QByteArray& digest) {
    return qFromLittleEndian<qint64>(digest.constData());
}

QByteArray Utf16LEBytes(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

} // namespace

QByteArray MD5Digest(const void* Data, qsizetype Length) {
    if (Length <= 0) return QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5);
    return QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(Data), Length),
                                    QCryptographicHash::Md5);
}

qint64 MD5Int64(const void* Data, qsizetype Length) {
    return FirstEightLittleEndian(MD5Digest(Data, Length));
}

QByteArray MD5OfWideString(const QString& Text) {
    const QByteArray bytes = Utf16LEBytes(Text);
    return MD5Digest(bytes.constData(), bytes.size());
}

qint64 TextHash64(const QString& Text) {
    // Answered before hashing, so the empty text gives 0 and not the first bytes of the MD5 of no
    // data.
    if (Text.isEmpty()) return 0;
    return FirstEightLittleEndian(MD5OfWideString(Text));
}

QString SHA256Hex(const QString& AStr) {
    // UTF-8, not ASCII: with ASCII every other letter would become "?" and
    // different addresses would share a hash.
    const QByteArray bytes = AStr.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex().toUpper());
}
