/*
 * Encrypts and decrypts AES-CBC data in buffers and streams, with PKCS#7 padding or with a tail
 * that keeps its length. Apart from EncryptNext, an operation starts by copying fIV to CV, keys
 * OpenSSL through Setup and runs whole blocks through CipherBlocks, which leaves the last cipher
 * block in CV. EncryptNext goes on from the state BeginEncryption or its own last call left, so
 * another operation on the same object in between breaks that chain. Because of this state one
 * object must not serve two threads at once.
 */
#include "sync/dav/AESCipher.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace {

// The default branch stands for 256 bits: the constructor has refused sizes other than 128, 192
// and 256 before Setup can ask.
const EVP_CIPHER* CipherFor(unsigned Bits) {
    switch (Bits) {
    case 128:
        return EVP_aes_128_cbc();
    case 192:
        return EVP_aes_192_cbc();
    default:
        return EVP_aes_256_cbc();
    }
}

EVP_CIPHER_CTX* Ctx(void* Context) {
    return static_cast<EVP_CIPHER_CTX*>(Context);
}

// A multiple of 16, so a full chunk that is not the last one ends on a block boundary and needs no
// padding.
constexpr qsizetype ChunkSize = 1 << 20;

} // namespace

TAES::TAES() : Context(EVP_CIPHER_CTX_new()) {}

TAES::~TAES() {
    EVP_CIPHER_CTX_free(Ctx(Context));
}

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
    // Four rounds' difference over the key sizes: 16 key bytes give 6 + 4 = 10, 24 give 12 and 32
    // give 14.
    AES.Rounds = 6 + int(fKeySizeBytes / 4);
}

TAESAbstract::~TAESAbstract() {
    std::memset(fKey.data(), 0, fKey.size());
}

void TAESAbstract::Setup(bool Encrypting) {
    EVP_CIPHER_CTX* ctx = Ctx(AES.Context);
    // Dropped before the keying, so a failure below leaves the engine marked as not initialized.
    AES.Initialized = false;
    if (!ctx ||
        EVP_CipherInit_ex(ctx, CipherFor(fKeySize), nullptr, fKey.data(), CV.data(), Encrypting ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        throw EAESError(QStringLiteral("AES engine initialization failure"));
    AES.Initialized = true;
}

// Count must be a multiple of 16. With padding off, EVP holds back an incomplete block, outLen
// then differs from n and the call throws. CV changes after the last portion succeeded, not
// before.
void TAESAbstract::CipherBlocks(bool Encrypting, const quint8* In, quint8* Out, qsizetype Count) {
    if (Count <= 0) return;
    TAESBlock next;
    // The chaining value after these blocks: the last cipher block (read
    // before an in-place decryption overwrites it).
    if (!Encrypting) std::memcpy(next.data(), In + Count - 16, 16);
    // EVP_CipherUpdate takes its length as an int. 2^30 fits one and is a multiple of 16, so a
    // portion never splits a block.
    constexpr qsizetype Portion = qsizetype(1) << 30;
    for (qsizetype done = 0; done < Count; done += Portion) {
        const int n = int(std::min(Portion, Count - done));
        int outLen = 0;
        if (EVP_CipherUpdate(Ctx(AES.Context), Out + done, &outLen, In + done, n) != 1 || outLen != n)
            throw EAESError(QStringLiteral("AES engine initialization failure"));
    }
    if (Encrypting) std::memcpy(next.data(), Out + Count - 16, 16);
    CV = next;
}

QByteArray TAESAbstract::EncryptPKCS7(const QByteArray& Input) {
    // Between 1 and 16, never 0: 20 bytes get 12 more and become 32, while 32 bytes get a whole
    // block and become 48. Decryption can thus rely on a padding byte being there.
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
    // Rounds down to whole blocks: for Count 37 this is 32, which leaves a tail of 5 bytes.
    const qsizetype whole = qsizetype(Count) & ~qsizetype(15);
    Setup(true);
    CipherBlocks(true, in, out, whole);
    if (const qsizetype rest = qsizetype(Count) - whole; rest > 0) {
        // A short tail: XOR with the encryption of the chaining value.
        TAESBlock zero{}, key{};
        // CV is now the last cipher block, or the IV when there was no whole block. CBC over a
        // zero block from there yields the encryption of CV itself.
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
        // Keyed for encryption although this is a decryption: the tail was XORed with an encrypted
        // chaining value, and the same XOR takes it off again.
        Setup(true);
        CipherBlocks(true, zero.data(), key.data(), 16);
        for (qsizetype i = 0; i < rest; ++i)
            out[whole + i] = in[whole + i] ^ key[size_t(i)];
    }
}

void TAESCBC::EncryptStreamWithPadding(QIODevice& InStream, QIODevice& OutStream) {
    CV = fIV;
    Setup(true);
    // One buffer, enciphered in place chunk by chunk; room for the padding.
    QByteArray chunk(ChunkSize + 16, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<quint8*>(chunk.data());
    for (;;) {
        qsizetype got = 0;
        // A device may return fewer bytes than asked for, so reads repeat until the chunk is full
        // or nothing more comes.
        while (got < ChunkSize) {
            const qint64 n = InStream.read(chunk.data() + got, ChunkSize - got);
            if (n < 0) throw EAESError(InStream.errorString());
            if (n == 0) break;
            got += qsizetype(n);
        }
        // If a full chunk is not yet known to be the last, the next pass reads 0 bytes and writes
        // one block of sixteen 16s, so the padding is there either way.
        const bool last = got < ChunkSize || InStream.atEnd();
        qsizetype size = got;
        if (last) {
            const int pad = 16 - int(got % 16);
            std::memset(chunk.data() + got, pad, size_t(pad));
            size += pad;
        }
        CipherBlocks(true, bytes, bytes, size);
        if (OutStream.write(chunk.constData(), size) != size) throw EAESError(OutStream.errorString());
        if (last) break;
    }
}

void TAESCBC::BeginEncryption() {
    CV = fIV;
    Setup(true);
}

void TAESCBC::EncryptNext(const char* In, char* Out, qsizetype Size) {
    CipherBlocks(true, reinterpret_cast<const quint8*>(In), reinterpret_cast<quint8*>(Out), Size);
}

void TAESCBC::EncryptBufferWithPadding(const char* In, qsizetype Size, char* Out) {
    CV = fIV;
    Setup(true);
    const qsizetype whole = Size & ~qsizetype(15);
    CipherBlocks(true, reinterpret_cast<const quint8*>(In), reinterpret_cast<quint8*>(Out), whole);
    TAESBlock last;
    const int pad = 16 - int(Size - whole);
    // The tail is completed in a block of its own, so nothing is read beyond Size bytes of In.
    std::memcpy(last.data(), In + whole, size_t(Size - whole));
    std::memset(last.data() + (Size - whole), pad, size_t(pad));
    CipherBlocks(true, last.data(), reinterpret_cast<quint8*>(Out) + whole, 16);
}

void TAESCBC::DecryptStreamWithPadding(QIODevice& InStream, QIODevice& OutStream) {
    QByteArray data = InStream.readAll();
    // Decrypts in place in the buffer read above; an exception here comes before the first write
    // to OutStream.
    const qsizetype plain = DecryptBufferWithPadding(data.data(), data.size());
    if (plain > 0 && OutStream.write(data.constData(), plain) != plain)
        throw EAESError(OutStream.errorString());
}

qsizetype TAESCBC::DecryptBufferWithPadding(char* Data, qsizetype Size) {
    if (Size % 16 != 0) throw EAESError(QStringLiteral("Wrong stream size - must be multiple of 16"));
    if (Size == 0) return 0;
    CV = fIV;
    Setup(false);
    auto* bytes = reinterpret_cast<quint8*>(Data);
    CipherBlocks(false, bytes, bytes, Size);
    const int pad = bytes[Size - 1];
    // A damaged or foreign file: nothing of it reaches the caller.
    if (pad == 0 || pad > 16) throw EAESError(QStringLiteral("Invalid content"));
    return Size - pad;
}
