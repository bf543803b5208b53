#include "sync/dav/EncryptedFile.h"

#include "core/utils/Hashes.h"
#include "sync/dav/AESCipher.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

#include <openssl/evp.h>

namespace {

TAESKey KeyOf(const QByteArray& PasswordBytes) {
    TAESKey key{};
    unsigned int length = 0;
    if (EVP_Digest(PasswordBytes.constData(), size_t(PasswordBytes.size()), key.data(), &length, EVP_sha256(),
                   nullptr) != 1 ||
        length != key.size())
        throw EAESError(QStringLiteral("AES engine initialization failure"));
    return key;
}

void Truncate(QIODevice& Stream) {
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
        file->resize(0);
        file->seek(0);
    } else {
        Stream.seek(0);
    }
}

} // namespace

QByteArray EncryptedFilePasswordCheck(const QString& Password) {
    const QByteArray bytes = Password.toUtf8();
    return MD5Digest(bytes.constData(), bytes.size());
}

void EncryptFileStream(const QString& Password, QIODevice& InStream, QIODevice& OutStream) {
    const QByteArray bytes = Password.toUtf8();
    const TAESKey key = KeyOf(bytes);
    TAESCBC aes(key.data(), 256, TAESBlock{});
    Truncate(OutStream);
    const QByteArray check = MD5Digest(bytes.constData(), bytes.size());
    if (OutStream.write(check) != check.size()) throw EAESError(OutStream.errorString());
    aes.EncryptStreamWithPadding(InStream, OutStream);
}

bool DecryptFileStream(const std::function<QString()>& Password, const std::function<bool()>& AskAgain,
                       QIODevice& InStream, QIODevice& OutStream) {
    InStream.seek(0);
    const QByteArray stored = InStream.read(16);
    for (;;) {
        if (stored.size() == 16 && stored == EncryptedFilePasswordCheck(Password())) break;
        if (!AskAgain) throw EAESError(QStringLiteral("Wrong password"));
        if (!AskAgain()) return false;
    }
    const TAESKey key = KeyOf(Password().toUtf8());
    TAESCBC aes(key.data(), 256, TAESBlock{});
    aes.DecryptStreamWithPadding(InStream, OutStream);
    return true;
}
