/*
 * Writes the encrypted file in two ways and reads it back. TEncryptingStream produces it piece by
 * piece as it is read, EncryptFileStream writes it in one call, and DecryptFileStream loads a file
 * and leaves the work to DecryptFileBytes. In all of them the password check fills the first 16
 * bytes and the ciphertext starts at offset 16. TEncryptingStream serves its reads from one
 * pending buffer, which holds first the check and then each enciphered portion; as CBC chains the
 * portions, they must be made in order from the start.
 */
#include "sync/dav/EncryptedFile.h"

#include "core/utils/Hashes.h"
#include "sync/dav/AESCipher.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace {

// The digest's 32 bytes are the 256 key bits the ciphers are set up with. A failed digest throws,
// so no caller goes on with a key that was not filled in.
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
        buffer->buffer().truncate(0); // keeps what the caller reserved
        // Cutting the array does not move the device's position; without this the next write would
        // start at the old offset.
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
        file->resize(0);
        file->seek(0);
    } else {
        Stream.seek(0);
    }
}

} // namespace

// Keeps a reference to Plain, which must outlive the stream and be able to seek. Its position now
// is the start that each rewind returns to.
TEncryptingStream::TEncryptingStream(const QString& Password, QIODevice& Plain)
    : FPlain(Plain), FPlainStart(Plain.pos()), FPlainSize(Plain.size() - Plain.pos()) {
    const QByteArray bytes = Password.toUtf8();
    FCheck = MD5Digest(bytes.constData(), bytes.size());
    const TAESKey key = KeyOf(bytes);
    FAES = std::make_unique<TAESCBC>(key.data(), 256, TAESBlock{});
    // The check plus the padded content, where padding adds 1 to 16 bytes: 100 plain bytes give 16
    // + 16 * 7 = 128, and 16 give 48.
    FSize = 16 + 16 * (FPlainSize / 16 + 1);
    Restart();
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// Defined here because the header only declares TAESCBC, and deleting it needs the full type.
TEncryptingStream::~TEncryptingStream() = default;

// Device, cipher, pending bytes and padding flag must go back together; one left behind would give
// output that does not match the start of the file.
void TEncryptingStream::Restart() {
    FPlain.seek(FPlainStart);
    FAES->BeginEncryption();
    FPending = FCheck;
    FPendingAt = 0;
    FPadded = false;
}

// Position 0 enciphers everything anew and the current position is accepted as it is. Others are
// refused, because the cipher state for them is not kept.
bool TEncryptingStream::seek(qint64 Pos) {
    if (Pos == 0) {
        Restart();
        return QIODevice::seek(0);
    }
    return Pos == pos() && QIODevice::seek(Pos);
}

qint64 TEncryptingStream::readData(char* Data, qint64 MaxSize) {
    // A multiple of 16, so a full portion needs no padding unless it is the last.
    constexpr qsizetype Portion = 1 << 16;
    qint64 done = 0;
    while (done < MaxSize) {
        if (FPendingAt < FPending.size()) {
            const qint64 n = std::min<qint64>(MaxSize - done, FPending.size() - FPendingAt);
            std::memcpy(Data + done, FPending.constData() + FPendingAt, size_t(n));
            FPendingAt += qsizetype(n);
            done += n;
            continue;
        }
        if (FPadded) break;
        // The next portion of plain text: whole blocks, or the padded rest.
        FChunk.resize(Portion + 16);
        qsizetype got = 0;
        // A device may return less than asked for. Only a portion still short after this loop
        // means the end; padding an earlier one would corrupt the file.
        while (got < Portion) {
            const qint64 n = FPlain.read(FChunk.data() + got, Portion - got);
            if (n < 0) return done > 0 ? done : -1;
            if (n == 0) break;
            got += qsizetype(n);
        }
        qsizetype size = got;
        // The second test finishes content that fills its last portion exactly in the same round:
        // 65,536 bytes get 16 of padding and make 65,552.
        if (got < Portion || FPlain.pos() - FPlainStart >= FPlainSize) {
            // 20 bytes leave a remainder of 4 and get 12 bytes of value 12. A remainder of 0 gets
            // a whole block, so there is always padding to remove.
            const int pad = 16 - int(got % 16);
            std::memset(FChunk.data() + got, pad, size_t(pad));
            size += pad;
            FPadded = true;
        }
        FPending.resize(size);
        FAES->EncryptNext(FChunk.constData(), FPending.data(), size);
        FPendingAt = 0;
    }
    return done;
}

QByteArray EncryptedFilePasswordCheck(const QString& Password) {
    const QByteArray bytes = Password.toUtf8();
    return MD5Digest(bytes.constData(), bytes.size());
}

// InStream must be another device than OutStream, which is emptied before the first read.
void EncryptFileStream(const QString& Password, QIODevice& InStream, QIODevice& OutStream) {
    const QByteArray bytes = Password.toUtf8();
    const TAESKey key = KeyOf(bytes);
    TAESCBC aes(key.data(), 256, TAESBlock{});
    Truncate(OutStream);
    const QByteArray check = MD5Digest(bytes.constData(), bytes.size());
    auto* in = qobject_cast<QBuffer*>(&InStream);
    auto* out = qobject_cast<QBuffer*>(&OutStream);
    // This path writes to the array behind the device's back, so it has to check for itself that
    // the device is open for writing.
    if (in && out && out->isWritable()) {
        // Both in memory: enciphered straight from one to the other.
        const qsizetype size = qsizetype(in->size() - in->pos());
        const qsizetype sealed = 16 * (size / 16 + 1);
        QByteArray& target = out->buffer();
        target.resize(16 + sealed);
        std::memcpy(target.data(), check.constData(), 16);
        aes.EncryptBufferWithPadding(in->buffer().constData() + in->pos(), size, target.data() + 16);
        // Leaves both positions at the end, as reading and writing through the devices would.
        in->seek(in->size());
        out->seek(target.size());
        return;
    }
    if (OutStream.write(check) != check.size()) throw EAESError(OutStream.errorString());
    aes.EncryptStreamWithPadding(InStream, OutStream);
}

// Password is called afresh in each round and once more for the key, so AskAgain can change what
// it returns.
bool DecryptFileBytes(const std::function<QString()>& Password, const std::function<bool()>& AskAgain,
                      QByteArray& File, QIODevice& OutStream) {
    const QByteArray stored = File.left(16);
    for (;;) {
        if (stored.size() == 16 && stored == EncryptedFilePasswordCheck(Password())) break;
        if (!AskAgain) throw EAESError(QStringLiteral("Wrong password"));
        if (!AskAgain()) return false;
    }
    const TAESKey key = KeyOf(Password().toUtf8());
    TAESCBC aes(key.data(), 256, TAESBlock{});
    // The match above proves that File has at least 16 bytes, so the size is never negative.
    // Nothing reaches OutStream before this call returns.
    const qsizetype plain = aes.DecryptBufferWithPadding(File.data() + 16, File.size() - 16);
    auto* buffer = qobject_cast<QBuffer*>(&OutStream);
    if (buffer && buffer->isWritable() && buffer->size() == 0 && buffer->pos() == 0) {
        // An empty buffer takes the deciphered bytes themselves, no copy.
        File.remove(0, 16);
        // plain counts from after the check, so the check has to go first: a file of 128 bytes
        // shrinks to 112, then to 100.
        File.truncate(plain);
        buffer->buffer().swap(File);
        buffer->seek(plain);
        return true;
    }
    if (plain > 0 && OutStream.write(File.constData() + 16, plain) != plain)
        throw EAESError(OutStream.errorString());
    return true;
}

bool DecryptFileStream(const std::function<QString()>& Password, const std::function<bool()>& AskAgain,
                       QIODevice& InStream, QIODevice& OutStream) {
    InStream.seek(0);
    QByteArray file = InStream.readAll();
    return DecryptFileBytes(Password, AskAgain, file, OutStream);
}
