#include "sync/dav/AESCipher.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <cstring>

namespace {

const EVP_CIPHER* CipherFor(unsigned Bits) {
    switch (Bits) {
    case 128: return EVP_aes_128_cbc();
    case 192: return EVP_aes_192_cbc();
    default: return EVP_aes_256_cbc();
    }
}

EVP_CIPHER_CTX* Ctx(void* Context) { return static_cast<EVP_CIPHER_CTX*>(Context); }

constexpr qsizetype ChunkSize = 1 << 16;

} // namespace

TAES::TAES() : Context(EVP_CIPHER_CTX_new()) {}

TAES::~TAES() { EVP_CIPHER_CTX_free(Ctx(Context)); }

TAESAbstract::TAESAbstract(const void* aKey, unsigned aKeySize, const TAESBlock& aIV, const char* ClassName) {
    if (aKeySize != 128 && aKeySize != 192 && aKeySize != 256)
        throw EAESError(QStringLiteral("%1.Create key size = %2; should be either 128, 192 or 256")
                            .arg(QLatin1String(ClassName))
                            .arg(aKeySize));
    fKeySize = aKeySize;
    fKeySizeBytes = aKeySize / 8;
    std::memcpy(fKey.data(), aKey, fKeySizeBytes);
    fIV = aIV;
    CV = aIV;
    AES.KeySize = int(aKeySize);
    AES.Rounds = 6 + int(fKeySizeBytes / 4);
}

TAESAbstract::~TAESAbstract() { std::memset(fKey.data(), 0, fKey.size()); }

void TAESAbstract::Setup(bool Encrypting) {
    EVP_CIPHER_CTX* ctx = Ctx(AES.Context);
    AES.Initialized = false;
    if (!ctx || EVP_CipherInit_ex(ctx, CipherFor(fKeySize), nullptr, fKey.data(), CV.data(), Encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        throw EAESError(QStringLiteral("AES engine initialization failure"));
    AES.Initialized = true;
}

void TAESAbstract::CipherBlocks(bool Encrypting, const quint8* In, quint8* Out, qsizetype Count) {
    if (Count <= 0) return;
    TAESBlock next;
    // The chaining value after these blocks: the last cipher block.
    if (!Encrypting) std::memcpy(next.data(), In + Count - 16, 16);
    int outLen = 0;
    if (EVP_CipherUpdate(Ctx(AES.Context), Out, &outLen, In, int(Count)) != 1 || outLen != Count)
        throw EAESError(QStringLiteral("AES engine initialization failure"));
    if (Encrypting) std::memcpy(next.data(), Out + Count - 16, 16);
    CV = next;
}

QByteArray TAESAbstract::EncryptPKCS7(const QByteArray& Input) {
    const int pad = 16 - int(Input.size() % 16);
    QByteArray plain = Input;
    plain.append(pad, char(pad));
    QByteArray out(plain.size(), Qt::Uninitialized);
    Encrypt(plain.constData(), out.data(), quint32(plain.size()));
    return out;
}

QByteArray TAESAbstract::DecryptPKCS7(const QByteArray& Input) {
    if (Input.size() < 16 || Input.size() % 16 != 0) throw EAESError(QStringLiteral("Invalid content"));
    QByteArray out(Input.size(), Qt::Uninitialized);
    Decrypt(Input.constData(), out.data(), quint32(Input.size()));
    const int pad = quint8(out.back());
    if (pad == 0 || pad > 16) throw EAESError(QStringLiteral("Invalid content"));
    out.chop(pad);
    return out;
}

void TAESCBC::Encrypt(const void* BufIn, void* BufOut, quint32 Count) {
    CV = fIV;
    fCount = Count;
    const auto* in = static_cast<const quint8*>(BufIn);
    auto* out = static_cast<quint8*>(BufOut);
    const qsizetype whole = qsizetype(Count) & ~qsizetype(15);
    Setup(true);
    CipherBlocks(true, in, out, whole);
    if (const qsizetype rest = qsizetype(Count) - whole; rest > 0) {
        // A short tail: XOR with the encryption of the chaining value.
        TAESBlock zero{}, key{};
        Setup(true);
        CipherBlocks(true, zero.data(), key.data(), 16);
        for (qsizetype i = 0; i < rest; ++i)
            out[whole + i] = in[whole + i] ^ key[size_t(i)];
    }
}

void TAESCBC::Decrypt(const void* BufIn, void* BufOut, quint32 Count) {
    CV = fIV;
    fCount = Count;
    const auto* in = static_cast<const quint8*>(BufIn);
    auto* out = static_cast<quint8*>(BufOut);
    const qsizetype whole = qsizetype(Count) & ~qsizetype(15);
    Setup(false);
    CipherBlocks(false, in, out, whole);
    if (const qsizetype rest = qsizetype(Count) - whole; rest > 0) {
        TAESBlock zero{}, key{};
        Setup(true);
        CipherBlocks(true, zero.data(), key.data(), 16);
        for (qsizetype i = 0; i < rest; ++i)
            out[whole + i] = in[whole + i] ^ key[size_t(i)];
    }
}

void TAESCBC::EncryptStreamWithPadding(QIODevice& InStream, QIODevice& OutStream) {
    CV = fIV;
    Setup(true);
    QByteArray in, out;
    for (;;) {
        in = InStream.read(ChunkSize);
        const bool last = in.size() < ChunkSize || InStream.atEnd();
        if (last) {
            const int pad = 16 - int(in.size() % 16);
            in.append(pad, char(pad));
        }
        out.resize(in.size());
        CipherBlocks(true, reinterpret_cast<const quint8*>(in.constData()), reinterpret_cast<quint8*>(out.data()),
                     in.size());
        if (OutStream.write(out) != out.size()) throw EAESError(OutStream.errorString());
        if (last) break;
    }
}

void TAESCBC::DecryptStreamWithPadding(QIODevice& InStream, QIODevice& OutStream) {
    const QByteArray in = InStream.readAll();
    if (in.size() % 16 != 0) throw EAESError(QStringLiteral("Wrong stream size - must be multiple of 16"));
    if (in.isEmpty()) return;
    CV = fIV;
    Setup(false);
    QByteArray out(in.size(), Qt::Uninitialized);
    CipherBlocks(false, reinterpret_cast<const quint8*>(in.constData()), reinterpret_cast<quint8*>(out.data()),
                 in.size());
    const int pad = quint8(out.back());
    // A damaged or foreign file: nothing of it reaches the caller.
    if (pad == 0 || pad > 16) throw EAESError(QStringLiteral("Invalid content"));
    if (OutStream.write(out.constData(), out.size() - pad) != out.size() - pad)
        throw EAESError(OutStream.errorString());
}
