#pragma once
// The hash classes of the cipher framework: MD4, RIPEMD-128 and RIPEMD-256,
// all three on 64-byte blocks with the MD4 padding. A cipher keys itself
// from a password through one of them.

#include "core/db/Protection.h"

#include <QByteArray>

class THash;

// The class of a hash object: makes a bare instance (THash::Create keeps it).
using THashClass = THash* (*)();
template <class T> THash* NewHashInstance() {
    return new T();
}
template <class T> constexpr THashClass HashClassOf() {
    return &NewHashInstance<T>;
}

class THash : public TProtection {
public:
    using TProtection::TProtection;
    ~THash() override = default;
    const char* ClassName() const override { return "THash"; }

    static TProtectionRef<THash> Create(THashClass Class, TProtection* AProtection = nullptr);
    template <class T> static TProtectionRef<T> Create(TProtection* AProtection = nullptr) {
        TProtectionRef<T> Ref(new T());
        Ref->SetProtection(AProtection);
        Ref->Init();
        return Ref;
    }

    // The digest of the 32-byte test block (the base: empty).
    virtual QByteArray KnownAnswer() const { return {}; }
    virtual void Init() {}
    // Adds bytes; nothing for a size below 1.
    virtual void Calc(const void* Data, qint64 DataSize);
    // Pads and finishes the digest.
    virtual void Done() {}
    virtual quint8* DigestKey() { return nullptr; }
    // Digest length in bytes.
    virtual int DigestKeySize() const { return 0; }

    // The digest as bytes.
    QByteArray Digest() { return QByteArray(reinterpret_cast<const char*>(DigestKey()), DigestKeySize()); }
    // One digest of Data from a fresh start.
    QByteArray CalcBuffer(const void* Data, qint64 DataSize);
    // True when the digest of the test block equals KnownAnswer.
    bool SelfTest();

    void StartAction(TPAction Action) override;
    void FinishAction(TPAction Action) override;
    void ApplyAction(void* Buffer, qint64 Size, TPAction Action) override;
};

// MD4 (RFC 1320); the block, padding and byte order base of the RIPEMDs.
class THash_MD4 : public THash {
public:
    THash_MD4() = default;
    ~THash_MD4() override;
    const char* ClassName() const override { return "THash_MD4"; }

    QByteArray KnownAnswer() const override;
    void Init() override;
    void Calc(const void* Data, qint64 DataSize) override;
    void Done() override;
    quint8* DigestKey() override { return reinterpret_cast<quint8*>(FDigest); }
    int DigestKeySize() const override { return 16; }

protected:
    virtual void CompressBlock(const quint8* Block);

    // Bytes hashed so far (64 bits wide, so large files keep a true length).
    qint64 FCount = 0;
    quint8 FBuffer[64] = {};
    quint32 FDigest[10] = {};
};

class THash_RipeMD128 : public THash_MD4 {
public:
    const char* ClassName() const override { return "THash_RipeMD128"; }
    QByteArray KnownAnswer() const override;

protected:
    void CompressBlock(const quint8* Block) override;
};

// The default hash class of every cipher.
class THash_RipeMD256 : public THash_MD4 {
public:
    const char* ClassName() const override { return "THash_RipeMD256"; }
    QByteArray KnownAnswer() const override;
    void Init() override;
    int DigestKeySize() const override { return 32; }

protected:
    void CompressBlock(const quint8* Block) override;
};
