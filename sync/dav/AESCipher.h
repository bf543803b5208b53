#pragma once
// AES (FIPS 197) in CBC mode (SP 800-38A) with PKCS#7 padding, the cipher
// of the cloud's encrypted files. The block transform runs in OpenSSL's
// EVP; chaining across calls and the padding are ours. Every encryption
// builds its own cipher object; nothing is shared between threads.

#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QtGlobal>

#include <array>

class QIODevice;

using TAESBlock = std::array<quint8, 16>;
using PAESBlock = TAESBlock*;
using TAESKey = std::array<quint8, 32>;

class EAESError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The key schedule of one direction: an EVP context keyed for AES-CBC
// without padding, with its round count and key size.
struct TAES {
    TAES();
    ~TAES();
    TAES(const TAES&) = delete;
    TAES& operator=(const TAES&) = delete;
    void* Context = nullptr; // EVP_CIPHER_CTX
    int Rounds = 0;
    int KeySize = 0;
    bool Initialized = false;
};

class TAESAbstract {
public:
    // aKeySize in bits: 128, 192 or 256; the first aKeySize/8 bytes of aKey.
    TAESAbstract(const void* aKey, unsigned aKeySize, const TAESBlock& aIV,
                 const char* ClassName = "TAESAbstract");
    virtual ~TAESAbstract();
    TAESAbstract(const TAESAbstract&) = delete;
    TAESAbstract& operator=(const TAESAbstract&) = delete;

    // Count bytes of BufIn to BufOut, the chaining value starting at the IV.
    virtual void Encrypt(const void* BufIn, void* BufOut, quint32 Count) = 0;
    virtual void Decrypt(const void* BufIn, void* BufOut, quint32 Count) = 0;
    // Padded to 16 * (len / 16 + 1) bytes, then encrypted.
    QByteArray EncryptPKCS7(const QByteArray& Input);
    // "Invalid content" for a length that is not 16 + 16n or a padding byte
    // of 0 or above 16.
    QByteArray DecryptPKCS7(const QByteArray& Input);

    const TAESKey& Key() const { return fKey; }
    unsigned KeySize() const { return fKeySize; }

protected:
    // Keys the schedule for one direction, the chaining value as IV.
    void Setup(bool Encrypting);
    // CBC over whole blocks through the keyed schedule; CV follows.
    void CipherBlocks(bool Encrypting, const quint8* In, quint8* Out, qsizetype Count);

    PAESBlock fIn = nullptr;
    PAESBlock fOut = nullptr;
    TAESBlock CV{};
    TAES AES;
    quint32 fCount = 0;
    TAESKey fKey{};
    quint32 fKeySize = 0;
    quint32 fKeySizeBytes = 0;
    TAESBlock fIV{};
};

class TAESCBC : public TAESAbstract {
public:
    TAESCBC(const void* aKey, unsigned aKeySize, const TAESBlock& aIV)
        : TAESAbstract(aKey, aKeySize, aIV, "TAESCBC") {}
    void Encrypt(const void* BufIn, void* BufOut, quint32 Count) override;
    void Decrypt(const void* BufIn, void* BufOut, quint32 Count) override;
    // InStream from its position to its end, PKCS#7 padded, to OutStream.
    void EncryptStreamWithPadding(QIODevice& InStream, QIODevice& OutStream);
    // "Wrong stream size - must be multiple of 16" unless the rest of
    // InStream is 16n bytes; "Invalid content" for a bad padding byte. The
    // plain text is written only once all of it was checked.
    void DecryptStreamWithPadding(QIODevice& InStream, QIODevice& OutStream);
    // A stream of blocks in parts: Begin starts the chain at the IV, each
    // Next enciphers whole blocks (Size a multiple of 16) and goes on from
    // the last one.
    void BeginEncryption();
    void EncryptNext(const char* In, char* Out, qsizetype Size);
    // Size bytes of In, padded, to Out (room for 16 * (Size / 16 + 1)).
    void EncryptBufferWithPadding(const char* In, qsizetype Size, char* Out);
    // The same in place on Size bytes; returns the plain length.
    qsizetype DecryptBufferWithPadding(char* Data, qsizetype Size);
};
