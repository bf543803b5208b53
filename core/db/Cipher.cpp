/*
 * Chains a block cipher over byte buffers of any length, while subclasses supply the sizes, the
 * key schedule and the coding of one block. Setup allocates the blocks, Init or InitKey keys the
 * object, and EncodeBuffer and DecodeBuffer raise an error until that is done, then hand over to
 * CodeMode. FVector holds the starting value, FFeedback the running chain value and FBuffer one
 * scratch block. The feedback carries on from one buffer call to the next until Done copies the
 * vector back, so deciphering must start from the state enciphering started from. The action
 * methods make the cipher one link in a protection chain.
 */
#include "core/db/Cipher.h"

#include <algorithm>
#include <openssl/crypto.h>

#include <QDateTime>
#include <cstring>
#include <random>

bool CheckCipherKeySize = false;

namespace {

const quint8 TestBlockBytes[32] = {0x30, 0x44, 0xED, 0x6E, 0x45, 0xA4, 0x96, 0xF5, 0xF6, 0x35, 0xA2,
                                   0xEB, 0x3D, 0x1A, 0x5D, 0xD6, 0xCB, 0x1D, 0x09, 0x82, 0x2D, 0xBD,
                                   0xF5, 0x60, 0xC2, 0xB8, 0x58, 0xA1, 0x91, 0xF9, 0x81, 0xB1};

// Eight bytes at a time: every value read or written through an armed
// connection passes here twice per block. The buffers may sit at any
// alignment, and Dest may be A itself (each word is read before it is
// written).
[[gnu::always_inline]] inline void XorInto(quint8* Dest, const quint8* A, const quint8* B, qint64 Size) {
    qint64 I = 0;
    for (; I + 8 <= Size; I += 8) {
        quint64 X, Y;
        std::memcpy(&X, A + I, 8);
        std::memcpy(&Y, B + I, 8);
        X ^= Y;
        std::memcpy(Dest + I, &X, 8);
    }
    // The last 0 to 7 bytes: a 5-byte tail runs here alone, a 16-byte block not at all.
    for (; I < Size; ++I)
        Dest[I] = A[I] ^ B[I];
}

// One deciphered block of the CTS mode in one pass: Block ^= F, then
// F ^= the block's cipher text.
[[gnu::always_inline]] inline void XorFeedback(quint8* Block, quint8* F, const quint8* CipherText,
                                               qint64 Size) {
    qint64 I = 0;
    for (; I + 8 <= Size; I += 8) {
        quint64 X, Fw, C;
        std::memcpy(&X, Block + I, 8);
        std::memcpy(&Fw, F + I, 8);
        std::memcpy(&C, CipherText + I, 8);
        // The block takes the feedback as it stood before its own cipher text is folded in, so
        // this comes before the change to Fw.
        X ^= Fw;
        Fw ^= C;
        std::memcpy(Block + I, &X, 8);
        std::memcpy(F + I, &Fw, 8);
    }
    for (; I < Size; ++I) {
        Block[I] ^= F[I];
        F[I] ^= CipherText[I];
    }
}

// Pseudo-random bytes for wiping; no secrecy is needed, only overwriting.
void FillClockRandom(quint8* Dest, int Size) {
    std::minstd_rand Gen{quint32(QDateTime::currentMSecsSinceEpoch())};
    for (int I = 0; I < Size; ++I)
        Dest[I] = quint8(Gen() >> 8);
}

} // namespace

// The bytes are copied on each call, so SelfTestInstance can code its block in place without
// touching the constant.
QByteArray CipherTestBlock() {
    return QByteArray(reinterpret_cast<const char*>(TestBlockBytes), sizeof(TestBlockBytes));
}

TCipher::~TCipher() {
    WipeAll();
    FHash.reset();
}

void TCipher::WipeAll() {
    // The qualified call runs the base wipe even when Setup calls this on a finished object; a
    // subclass's Protect is not reached from here.
    TCipher::Protect();
    // The patterns above already overwrite; cleanse as well so no key byte survives the free.
    if (FBuffer) OPENSSL_cleanse(FBuffer.get(), size_t(FBufSize));
    if (FVector) OPENSSL_cleanse(FVector.get(), size_t(FBufSize));
    if (FFeedback) OPENSSL_cleanse(FFeedback.get(), size_t(FBufSize));
    if (FUser) OPENSSL_cleanse(FUser.get(), size_t(FUserSize));
}

TProtectionRef<TCipher> TCipher::Create(TCipherClass Class, const QByteArray& Password,
                                        TProtection* AProtection) {
    // Without a class the result is a plain TCipher, whose block size 0 makes it pass data
    // through. Setup runs after construction because its virtual GetSizes must reach the subclass.
    TProtectionRef<TCipher> Ref(Class ? Class() : new TCipher());
    Ref->Setup(Password, AProtection);
    return Ref;
}

void TCipher::Setup(const QByteArray& Password, TProtection* AProtection) {
    SetProtection(AProtection);
    int Block = 0, Key = 0, Schedule = 0;
    GetSizes(Block, Key, Schedule);
    // Wipes the old blocks by their old lengths, so it must come before the size fields change.
    WipeAll();
    FBufSize = qMax(Block, 0);
    FKeySize = qMax(Key, 0);
    FUserSize = qMax(Schedule, 0);
    // The extra byte gives even a cipher of block size 0 an array with an element in it. It lies
    // outside FBufSize, so no coding or wiping counts it.
    FBuffer = std::make_unique<quint8[]>(size_t(FBufSize) + 1);
    FVector = std::make_unique<quint8[]>(size_t(FBufSize) + 1);
    FFeedback = std::make_unique<quint8[]>(size_t(FBufSize) + 1);
    FUser = std::make_unique<quint8[]>(size_t(FUserSize) + 1);
    Protect();
    if (!Password.isEmpty()) InitKey(Password, nullptr);
}

int TCipher::MaxKeySize(TCipherClass Class) {
    return Create(Class)->KeySize();
}

bool TCipher::SelfTest(TCipherClass Class) {
    return Create(Class)->SelfTestInstance();
}

// Keys the object with its own class name and no vector, then codes the 32 test bytes in CTS and
// back. A 16-byte block makes two whole blocks of them, a 24-byte block makes one block and an
// 8-byte tail. A class that keeps the empty base Init is never marked initialised, so EncodeBuffer
// raises and the result is false.
bool TCipher::SelfTestInstance() {
    const TCipherMode OldMode = FMode;
    try {
        FMode = cmCTS;
        const char* Name = ClassName();
        Init(Name, int(std::strlen(Name)), nullptr);
        QByteArray Data = CipherTestBlock();
        EncodeBuffer(Data.constData(), Data.data(), Data.size());
        const bool Encoded = Data == KnownAnswer();
        // Enciphering has moved the feedback; deciphering needs it back at the vector to undo the
        // first block.
        Done();
        DecodeBuffer(Data.constData(), Data.data(), Data.size());
        FMode = OldMode;
        return Encoded && Data == CipherTestBlock();
    } catch (const ECipherException&) {
        FMode = OldMode;
        return false;
    }
}

void TCipher::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 0;
    KeySize = 0;
    ScheduleSize = 0;
}

QByteArray TCipher::KnownAnswer() const {
    return CipherTestBlock();
}

void TCipher::EncodeBlock(quint8*) {}

void TCipher::DecodeBlock(quint8*) {}

void TCipher::Init(const void*, int, const void*) {}

void TCipher::SetStateFlag(int Index, bool Value) {
    // A shift by 32 or more is undefined for a 32-bit value, so such an index is ignored.
    if (Index < 0 || Index > 31) return;
    if (Value)
        FFlags |= (1u << Index);
    else
        FFlags &= ~(1u << Index);
}

void TCipher::Protect() {
    SetStateFlag(HashKeyFlag, false);
    SetStateFlag(InitializedFlag, false);
    quint8* Blocks[] = {FVector.get(), FFeedback.get(), FBuffer.get()};
    // Key material goes for certain before the fill patterns.
    for (quint8* B : Blocks)
        if (B) OPENSSL_cleanse(B, size_t(FBufSize));
    if (FUser) OPENSSL_cleanse(FUser.get(), size_t(FUserSize));
    for (const int Pattern : {0xAA, 0x55}) {
        for (quint8* B : Blocks)
            if (B) std::memset(B, Pattern, size_t(FBufSize));
        if (FUser) std::memset(FUser.get(), Pattern, size_t(FUserSize));
    }
    // These last fills are part of the result, not just wiping: FinishKeySetup enciphers the 0xFF
    // bytes to make the vector when none is given. Another value here would change that vector,
    // and data enciphered with it could no longer be read.
    if (FVector) std::memset(FVector.get(), 0xFF, size_t(FBufSize));
    if (FFeedback) std::memset(FFeedback.get(), 0xFF, size_t(FBufSize));
    if (FBuffer) std::memset(FBuffer.get(), 0x00, size_t(FBufSize));
    if (FUser) std::memset(FUser.get(), 0x00, size_t(FUserSize));
}

// Must run before the subclass writes its schedule, since Protect clears FUser. Size is corrected
// in place, and the subclass should go on with the corrected value: with FKeySize 16, a Size of 40
// becomes 16 and -1 becomes 0. If the strict check raises, the object is already wiped and not
// initialised.
void TCipher::StartKeySetup(int& Size) {
    SetStateFlag(InitializedFlag, false);
    Protect();
    if (Size < 0) Size = 0;
    if (Size > FKeySize) {
        if (CheckCipherKeySize)
            throw ECipherException(2, QStringLiteral("Length from Encryptionkey is invalid.\r\n"
                                                     "Keysize for %1 must be to %2-%3 bytes")
                                          .arg(QString::fromLatin1(ClassName()))
                                          .arg(0)
                                          .arg(FKeySize));
        Size = FKeySize;
    }
}

// Needs the finished schedule, because without a vector it calls EncodeBlock. It calls that
// directly, as EncodeBuffer would still refuse: the initialised flag is set last. A given vector
// must have FBufSize readable bytes.
void TCipher::FinishKeySetup(const void* IVector) {
    if (!IVector) {
        EncodeBlock(FVector.get());
    } else if (IVector != FVector.get()) {
        std::memmove(FVector.get(), IVector, size_t(FBufSize));
    }
    std::memcpy(FFeedback.get(), FVector.get(), size_t(FBufSize));
    SetStateFlag(InitializedFlag, true);
}

THash* TCipher::Hash() {
    if (!FHash) FHash = THash::Create(FHashClass ? FHashClass : HashClassOf<THash_RipeMD256>());
    return FHash.get();
}

// The old hash object goes at once; Hash() makes one of the new class when next asked. The current
// key stays as it is until InitKey runs again.
void TCipher::SetHashClass(THashClass Value) {
    FHash.reset();
    FHashClass = Value ? Value : HashClassOf<THash_RipeMD256>();
}

void TCipher::InitKey(const QByteArray& Key, const void* IVector) {
    THash* H = Hash();
    H->Init();
    H->Calc(Key.constData(), Key.size());
    H->Done();
    // A digest longer than the cipher's longest key is cut: 32 digest bytes with FKeySize 16 leave
    // the first 16 as the key.
    const int Size = qMin(H->DigestKeySize(), int(FKeySize));
    Init(H->DigestKey(), Size, IVector);
    // No plain digest stays behind in the hash object.
    EncodeBuffer(H->DigestKey(), H->DigestKey(), H->DigestKeySize());
    // Coding the digest moved the feedback, so it goes back to the vector before the first real
    // data.
    Done();
    // Set only now, because key setup through StartKeySetup runs Protect, which clears this flag.
    SetStateFlag(HashKeyFlag, true);
}

// The final feedback is kept in FBuffer before the vector replaces it, and stays there until the
// scratch block is next used. If the feedback has not moved, FBuffer is left alone. Before Setup
// there are no blocks and nothing happens.
void TCipher::Done() {
    if (!FFeedback || !FVector) return;
    if (std::memcmp(FFeedback.get(), FVector.get(), size_t(FBufSize)) != 0) {
        std::memcpy(FBuffer.get(), FFeedback.get(), size_t(FBufSize));
        std::memcpy(FFeedback.get(), FVector.get(), size_t(FBufSize));
    }
}

void TCipher::RaiseNotInitialized() const {
    throw ECipherException(3, QStringLiteral("%1 is not initialized call Init() or InitKey() before.")
                                  .arg(QString::fromLatin1(ClassName())));
}

void TCipher::CheckInitialized() const {
    if (!Initialized()) RaiseNotInitialized();
}

void TCipher::EncodeBuffer(const void* Source, void* Dest, qint64 DataSize) {
    CheckInitialized();
    CodeMode(static_cast<const quint8*>(Source), static_cast<quint8*>(Dest), DataSize, false);
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, qint64 DataSize) {
    CheckInitialized();
    CodeMode(static_cast<const quint8*>(Source), static_cast<quint8*>(Dest), DataSize, true);
}

void TCipher::DecodeBlocks(quint8* Blocks, int Count) {
    for (int I = 0; I < Count; ++I)
        DecodeBlock(Blocks + qint64(I) * FBufSize);
}

void TCipher::CodeMode(const quint8* S, quint8* D, qint64 DataSize, bool Decode) {
    if (DataSize <= 0) return;
    const qint64 B = FBufSize;
    quint8* F = FFeedback.get();
    quint8* Tmp = FBuffer.get();
    const bool Mac = FMode == cmCTSMAC || FMode == cmCBCMAC || FMode == cmCFBMAC;
    if (B <= 0) {
        // A class without a block (the base) codes nothing: the data passes as it is.
        if (!Mac && S != D) std::memmove(D, S, size_t(DataSize));
        return;
    }
    // With 16-byte blocks, 37 bytes give Whole 32 and Rest 5.
    const qint64 Whole = DataSize / B * B;
    const qint64 Rest = DataSize - Whole;

    // The keystream for a trailing partial block: EncodeBlock(F) in the scratch block.
    auto TailKey = [&] {
        // F itself stays unchanged here; each mode moves it afterwards in its own way. Both
        // directions use EncodeBlock, as XOR with the same keystream undoes itself.
        std::memcpy(Tmp, F, size_t(B));
        EncodeBlock(Tmp);
    };

    switch (FMode) {
    case cmCTS:
        if (!Decode) {
            // The feedback gathers all cipher text so far: after blocks C1 and C2 it is vector ^
            // C1 ^ C2, where CBC would hold C2 alone.
            for (qint64 I = 0; I < Whole; I += B) {
                XorInto(D + I, S + I, F, B);
                EncodeBlock(D + I);
                XorInto(F, F, D + I, B);
            }
        } else {
            // The blocks decipher independently (the feedback only joins
            // after), so a run of them goes to the block cipher at once; the
            // cipher text is kept aside for the feedback.
            constexpr qint64 RunBytes = 4096;
            quint8 CipherText[RunBytes];
            // 16-byte blocks give runs of 256; 24-byte blocks give 170, or 4080 bytes. A block
            // must not exceed 4096 bytes, or the run would be 0 and the loop would not advance.
            const qint64 RunBlocks = RunBytes / B;
            for (qint64 I = 0; I < Whole; I += RunBlocks * B) {
                const qint64 Count = std::min(RunBlocks, (Whole - I) / B);
                const qint64 Len = Count * B;
                std::memcpy(CipherText, S + I, size_t(Len));
                // Values are deciphered in place, which needs no copy.
                if (D != S) std::memmove(D + I, S + I, size_t(Len));
                DecodeBlocks(D + I, int(Count));
                for (qint64 J = 0; J < Len; J += B)
                    XorFeedback(D + I + J, F, CipherText + J, B);
            }
        }
        if (Rest > 0) {
            TailKey();
            XorInto(D + Whole, S + Whole, Tmp, Rest);
            // The whole keystream block goes into the feedback, however short the tail. It depends
            // on no data byte, so both directions end with the same feedback.
            XorInto(F, F, Tmp, B);
        }
        break;
    case cmCBC:
        for (qint64 I = 0; I < Whole; I += B) {
            if (!Decode) {
                XorInto(D + I, S + I, F, B);
                EncodeBlock(D + I);
                std::memcpy(F, D + I, size_t(B));
            } else {
                // Dest may be Source, so the cipher text is saved before it is overwritten; it is
                // the feedback for the next block.
                std::memcpy(Tmp, S + I, size_t(B));
                std::memmove(D + I, S + I, size_t(B));
                DecodeBlock(D + I);
                XorInto(D + I, D + I, F, B);
                std::memcpy(F, Tmp, size_t(B));
            }
        }
        if (Rest > 0) {
            TailKey();
            XorInto(D + Whole, S + Whole, Tmp, Rest);
            std::memcpy(F, Tmp, size_t(B));
        }
        break;
    case cmCFB:
    case cmOFB:
    case cmCFBMAC:
        // One block encipherment per byte, so 37 bytes cost 37 calls. The feedback shifts left by
        // a byte and takes a new last one: the keystream byte in OFB, the cipher text in CFB,
        // which is Out when enciphering and In when deciphering. The MAC mode takes Out in both
        // directions and leaves Dest unwritten.
        for (qint64 I = 0; I < DataSize; ++I) {
            TailKey();
            const quint8 In = S[I];
            const quint8 Out = In ^ Tmp[0];
            std::memmove(F, F + 1, size_t(B - 1));
            if (FMode == cmOFB)
                F[B - 1] = Tmp[0];
            else
                F[B - 1] = (Decode && FMode == cmCFB) ? In : Out;
            if (FMode != cmCFBMAC) D[I] = Out;
        }
        break;
    case cmECB:
        for (qint64 I = 0; I < Whole; I += B) {
            std::memmove(D + I, S + I, size_t(B));
            if (Decode)
                DecodeBlock(D + I);
            else
                EncodeBlock(D + I);
        }
        // A last partial block has no block of its own: it takes the keystream
        // of the feedback, which ECB never moves.
        if (Rest > 0) {
            TailKey();
            XorInto(D + Whole, S + Whole, Tmp, Rest);
        }
        break;
    case cmCTSMAC:
    case cmCBCMAC:
        // Deciphering runs exactly as enciphering; only the feedback moves.
        for (qint64 I = 0; I <= Whole; I += B) {
            const qint64 Len = I < Whole ? B : Rest;
            if (Len == 0) break;
            std::memcpy(Tmp, F, size_t(B));
            // Only Len bytes are mixed in; the rest of Tmp keeps the feedback, as if the tail were
            // filled up with zeros.
            XorInto(Tmp, Tmp, S + I, Len);
            EncodeBlock(Tmp);
            if (FMode == cmCTSMAC)
                XorInto(F, F, Tmp, B);
            else
                std::memcpy(F, Tmp, size_t(B));
        }
        break;
    }
}

// A wipe starts from random feedback, so what it writes does not follow from the key and vector
// alone. paCalc leaves the feedback running, so a calculation continues from the state it finds.
// Other actions begin and end at the vector.
void TCipher::ResetForAction(TPAction Action) {
    if (Action == paWipe)
        FillClockRandom(FFeedback.get(), FBufSize);
    else if (Action != paCalc)
        Done();
}

void TCipher::StartAction(TPAction Action) {
    // Comes first, so that an object without a key raises before its feedback or the inherited
    // state is touched.
    CheckInitialized();
    ResetForAction(Action);
    TProtection::StartAction(Action);
}

void TCipher::FinishAction(TPAction Action) {
    ResetForAction(Action);
    TProtection::FinishAction(Action);
}

// The inherited step runs before this cipher when enciphering and after it when deciphering, so
// that the layers come off in the reverse order. Wiping and calculating go the enciphering way. If
// FActions lacks the action, this cipher leaves the buffer alone but the inherited step still
// runs.
void TCipher::ApplyAction(void* Buffer, qint64 Size, TPAction Action) {
    if (Action != paDecode) TProtection::ApplyAction(Buffer, Size, Action);
    if (FActions.Contains(Action)) {
        if (Action == paDecode)
            DecodeBuffer(Buffer, Buffer, Size);
        else
            EncodeBuffer(Buffer, Buffer, Size);
    }
    if (Action == paDecode) TProtection::ApplyAction(Buffer, Size, Action);
}
