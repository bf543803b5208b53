#pragma once
// The block cipher base of the framework. A cipher object is keyed from a
// raw key (Init) or from 8-bit text through its hash class (InitKey) and then
// codes byte buffers in place in one of its chaining modes, without padding:
// the output always has as many bytes as the input.
//
// Concrete ciphers override GetSizes, KnownAnswer, EncodeBlock, DecodeBlock
// and (normally) Init, which runs StartKeySetup, the class's own schedule
// into FUser and FinishKeySetup. Objects are made with TCipher::Create, which
// sizes and wipes the blocks after construction. The destructor of TCipher
// wipes only its own blocks; a class that keeps key material elsewhere (a
// library context) wipes it in its own destructor and its Protect override.
// Concrete classes also override ClassName (the self test keys by it).

#include "core/db/Hashes.h"
#include "core/db/Protection.h"

#include <QByteArray>
#include <memory>

enum TCipherMode : quint8 { cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

// ErrorCode 2: key length (only with the strict key check), 3: not initialised.
class ECipherException : public EVexaError {
public:
    ECipherException(int ErrorCode, QString Message)
        : EVexaError(std::move(Message)), FErrorCode(ErrorCode) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    qint32 FErrorCode;
};

// Program-wide strict key check: a key longer than the class's longest raises
// error 2 instead of being cut. Off.
extern bool CheckCipherKeySize;

class TCipher;
// The class of a cipher object: makes a bare instance (TCipher::Create finishes it).
using TCipherClass = TCipher* (*)();
template <class T> TCipher* NewCipherInstance() {
    return new T();
}
template <class T> constexpr TCipherClass CipherClassOf() {
    return &NewCipherInstance<T>;
}

// The 32-byte block of the self tests.
QByteArray CipherTestBlock();

class TCipher : public TProtection {
public:
    // Flag bits of FFlags.
    static constexpr int HashKeyFlag = 0;
    static constexpr int InitializedFlag = 1;

    TCipher() = default;
    ~TCipher() override;
    const char* ClassName() const override { return "TCipher"; }

    // Sizes the blocks (GetSizes), runs Protect and, when Password is not
    // empty, keys the object with InitKey(Password, no vector).
    static TProtectionRef<TCipher> Create(TCipherClass Class, const QByteArray& Password = {},
                                          TProtection* AProtection = nullptr);
    template <class T>
    static TProtectionRef<T> Create(const QByteArray& Password = {}, TProtection* AProtection = nullptr) {
        TProtectionRef<T> Ref(new T());
        Ref->Setup(Password, AProtection);
        return Ref;
    }

    // Class operations (each makes a temporary instance).
    static int MaxKeySize(TCipherClass Class);
    static bool SelfTest(TCipherClass Class);
    template <class T> static int MaxKeySize() { return MaxKeySize(CipherClassOf<T>()); }
    template <class T> static bool SelfTest() { return SelfTest(CipherClassOf<T>()); }

    // Block length, longest key and schedule area in bytes (the base: all zero).
    virtual void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const;
    // The 32 bytes the self test must produce (the base: the test block).
    virtual QByteArray KnownAnswer() const;
    // Code one block of BufSize bytes in place.
    virtual void EncodeBlock(quint8* Block);
    virtual void DecodeBlock(quint8* Block);
    // Count blocks one after the other, each on its own (as DecodeBlock).
    // Ciphers whose library codes many blocks in one call override it:
    // deciphering a value then costs one call, not one per block.
    virtual void DecodeBlocks(quint8* Blocks, int Count);
    // A raw key of Size bytes, no hashing. IVector: BufSize bytes or nullptr.
    virtual void Init(const void* Key, int Size, const void* IVector);
    // Feedback back to the vector.
    virtual void Done();
    // Clears both flags and overwrites the blocks and the schedule area.
    virtual void Protect();
    virtual void SetStateFlag(int Index, bool Value);
    virtual void FinishKeySetup(const void* IVector);

    // The key from 8-bit text through the hash class.
    void InitKey(const QByteArray& Key, const void* IVector);
    // DataSize bytes from Source into Dest (may be the same buffer).
    void EncodeBuffer(const void* Source, void* Dest, qint64 DataSize);
    void DecodeBuffer(const void* Source, void* Dest, qint64 DataSize);
    bool GetStateFlag(int Index) const { return (FFlags >> Index) & 1u; }
    void StartKeySetup(int& Size);
    // The class's self test on this object (re-keys it).
    bool SelfTestInstance();

    TCipherMode Mode() const { return FMode; }
    void SetMode(TCipherMode Value) { FMode = Value; }
    THash* Hash();
    THashClass HashClass() const { return FHashClass; }
    // Releases the hash object; nullptr means THash_RipeMD256.
    void SetHashClass(THashClass Value);
    int KeySize() const { return FKeySize; }
    int BufSize() const { return FBufSize; }
    int UserSize() const { return FUserSize; }
    bool Initialized() const { return GetStateFlag(InitializedFlag); }
    bool HasHashKey() const { return GetStateFlag(HashKeyFlag); }
    quint8* Vector() const { return FVector.get(); }
    quint8* Feedback() const { return FFeedback.get(); }

    void StartAction(TPAction Action) override;
    void FinishAction(TPAction Action) override;
    void ApplyAction(void* Buffer, qint64 Size, TPAction Action) override;

    // Runs GetSizes, allocates, Protect, InitKey when Password is not empty.
    void Setup(const QByteArray& Password, TProtection* AProtection);

protected:
    [[noreturn]] void RaiseNotInitialized() const;
    void CheckInitialized() const;

    TCipherMode FMode = cmCTS;
    TProtectionRef<THash> FHash;
    THashClass FHashClass = HashClassOf<THash_RipeMD256>();
    qint32 FKeySize = 0;
    qint32 FBufSize = 0;
    qint32 FUserSize = 0;
    std::unique_ptr<quint8[]> FBuffer;
    std::unique_ptr<quint8[]> FVector;
    std::unique_ptr<quint8[]> FFeedback;
    std::unique_ptr<quint8[]> FUser;
    quint32 FFlags = 0;

private:
    void WipeAll();
    void ResetForAction(TPAction Action);
    void CodeMode(const quint8* Source, quint8* Dest, qint64 DataSize, bool Decode);
};
