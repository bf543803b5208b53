#include "core/db/Hashes.h"

#include "core/db/Cipher.h"

#include <openssl/crypto.h>

#include <QDateTime>
#include <QtEndian>
#include <cstring>
#include <random>

namespace {

inline quint32 Rol(quint32 X, int N) {
    return (X << N) | (X >> (32 - N));
}

// Message word order and rotations of the RIPEMD lines (four rounds of 16).
constexpr quint8 RL[64] = {0,  1,  2,  3,  4, 5, 6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4, 13, 1, 10, 6,
                           15, 3,  12, 0,  9, 5, 2,  14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,
                           13, 11, 5,  12, 1, 9, 11, 10, 0,  8, 12, 4,  13, 3,  7,  15, 14, 5, 6,  2};
constexpr quint8 RR[64] = {5,  14, 7,  0,  9, 2,  11, 4, 13, 6,  15, 8, 1, 10, 3, 12, 6, 11, 3,  7, 0,  13,
                           5,  10, 14, 15, 8, 12, 4,  9, 1,  2,  15, 5, 1, 3,  7, 14, 6, 9,  11, 8, 12, 2,
                           10, 0,  4,  13, 8, 6,  4,  1, 3,  11, 15, 0, 5, 12, 2, 13, 9, 7,  10, 14};
constexpr quint8 SL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                           7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                           11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                           11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr quint8 SR[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                           9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                           9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                           15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr quint32 KL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr quint32 KR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

inline quint32 RipeF(int Round, quint32 X, quint32 Y, quint32 Z) {
    switch (Round) {
    case 0:
        return X ^ Y ^ Z;
    case 1:
        return (X & Y) | (~X & Z);
    case 2:
        return (X | ~Y) ^ Z;
    default:
        return (X & Z) | (Y & ~Z);
    }
}

// One step of a RIPEMD line: A := ROL(A + f(B, C, D) + X + K, s), then the
// words move on by one.
inline void RipeStep(quint32 V[4], quint32 FValue, quint32 X, quint32 K, int S) {
    const quint32 T = Rol(V[0] + FValue + X + K, S);
    V[0] = V[3];
    V[3] = V[2];
    V[2] = V[1];
    V[1] = T;
}

void LoadWords(const quint8* Block, quint32 X[16]) {
    for (int I = 0; I < 16; ++I)
        X[I] = qFromLittleEndian<quint32>(Block + 4 * I);
}

QByteArray FromHex(const char* Hex) {
    return QByteArray::fromHex(Hex);
}

} // namespace

// ---- THash -------------------------------------------------------------

TProtectionRef<THash> THash::Create(THashClass Class, TProtection* AProtection) {
    TProtectionRef<THash> Ref(Class ? Class() : new THash());
    Ref->SetProtection(AProtection);
    Ref->Init();
    return Ref;
}

void THash::Calc(const void*, qint64) {}

QByteArray THash::CalcBuffer(const void* Data, qint64 DataSize) {
    Init();
    Calc(Data, DataSize);
    Done();
    return Digest();
}

bool THash::SelfTest() {
    const QByteArray Block = CipherTestBlock();
    return CalcBuffer(Block.constData(), Block.size()) == KnownAnswer();
}

void THash::StartAction(TPAction Action) {
    Init();
    if (Action == paWipe && DigestKey()) {
        std::minstd_rand Gen{quint32(QDateTime::currentMSecsSinceEpoch())};
        quint8* D = DigestKey();
        for (int I = 0; I < DigestKeySize(); ++I)
            D[I] = quint8(Gen() >> 8);
    }
    TProtection::StartAction(Action);
}

void THash::FinishAction(TPAction Action) {
    TProtection::FinishAction(Action);
    if (Action == paCalc)
        Done();
    else
        Init();
}

void THash::ApplyAction(void* Buffer, qint64 Size, TPAction Action) {
    if (Action != paDecode) TProtection::ApplyAction(Buffer, Size, Action);
    const int DSize = DigestKeySize();
    if (FActions.Contains(Action) && Size > 0 && (Action == paCalc || DSize > 0)) {
        auto* P = static_cast<quint8*>(Buffer);
        switch (Action) {
        case paCalc:
            Calc(Buffer, Size);
            break;
        case paScramble:
        case paWipe:
            // Every digest-sized piece becomes the digest of itself.
            for (qint64 Pos = 0; Pos < Size; Pos += DSize) {
                const qint64 Len = qMin<qint64>(DSize, Size - Pos);
                Init();
                Calc(P + Pos, Len);
                Done();
                std::memcpy(P + Pos, DigestKey(), size_t(Len));
            }
            break;
        case paEncode:
        case paDecode: {
            // Each piece is XORed with the digest of the digest before it, so
            // the key stream carries on from chunk to chunk.
            QByteArray Previous(DSize, '\0');
            for (qint64 Pos = 0; Pos < Size; Pos += DSize) {
                const qint64 Len = qMin<qint64>(DSize, Size - Pos);
                std::memcpy(Previous.data(), DigestKey(), size_t(DSize));
                Init();
                Calc(Previous.constData(), DSize);
                Done();
                const quint8* D = DigestKey();
                for (qint64 I = 0; I < Len; ++I)
                    P[Pos + I] ^= D[I];
            }
            OPENSSL_cleanse(Previous.data(), size_t(Previous.size()));
            break;
        }
        }
    }
    if (Action == paDecode) TProtection::ApplyAction(Buffer, Size, Action);
}

// ---- THash_MD4 ---------------------------------------------------------

THash_MD4::~THash_MD4() {
    std::memset(FDigest, 0, sizeof(FDigest));
    OPENSSL_cleanse(FDigest, sizeof(FDigest));
    OPENSSL_cleanse(FBuffer, sizeof(FBuffer));
}

QByteArray THash_MD4::KnownAnswer() const {
    return FromHex("25eabfcc8cc96fd92dcf7ebd7f877c7c");
}

void THash_MD4::Init() {
    std::memset(FBuffer, 0, sizeof(FBuffer));
    std::memset(FDigest, 0, sizeof(FDigest));
    FDigest[0] = 0x67452301;
    FDigest[1] = 0xEFCDAB89;
    FDigest[2] = 0x98BADCFE;
    FDigest[3] = 0x10325476;
    FCount = 0;
}

void THash_MD4::Calc(const void* Data, qint64 DataSize) {
    if (DataSize <= 0) return;
    const auto* P = static_cast<const quint8*>(Data);
    qint64 Index = FCount % 64;
    FCount += DataSize;
    if (Index > 0) {
        const qint64 Fill = qMin<qint64>(64 - Index, DataSize);
        std::memcpy(FBuffer + Index, P, size_t(Fill));
        P += Fill;
        DataSize -= Fill;
        Index += Fill;
        if (Index < 64) return;
        CompressBlock(FBuffer);
    }
    while (DataSize >= 64) {
        CompressBlock(P);
        P += 64;
        DataSize -= 64;
    }
    if (DataSize > 0) std::memcpy(FBuffer, P, size_t(DataSize));
}

void THash_MD4::Done() {
    const qint64 Index = FCount % 64;
    FBuffer[Index] = 0x80;
    std::memset(FBuffer + Index + 1, 0, size_t(63 - Index));
    if (Index >= 56) {
        CompressBlock(FBuffer);
        std::memset(FBuffer, 0, 56);
    }
    qToLittleEndian<quint64>(quint64(FCount) * 8, FBuffer + 56);
    CompressBlock(FBuffer);
    // The block held the tail of the message (a password when keying a cipher).
    OPENSSL_cleanse(FBuffer, sizeof(FBuffer));
    // The chaining words are the digest, little-endian.
    for (quint32& W : FDigest)
        W = qToLittleEndian(W);
}

void THash_MD4::CompressBlock(const quint8* Block) {
    quint32 X[16];
    LoadWords(Block, X);
    quint32 A = FDigest[0], B = FDigest[1], C = FDigest[2], D = FDigest[3];
    auto F = [](quint32 x, quint32 y, quint32 z) { return (x & y) | (~x & z); };
    auto G = [](quint32 x, quint32 y, quint32 z) { return (x & y) | (x & z) | (y & z); };
    auto H = [](quint32 x, quint32 y, quint32 z) { return x ^ y ^ z; };
    static constexpr int S1[4] = {3, 7, 11, 19}, S2[4] = {3, 5, 9, 13}, S3[4] = {3, 9, 11, 15};
    static constexpr int O3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    // Round 1.
    for (int I = 0; I < 16; I += 4) {
        A = Rol(A + F(B, C, D) + X[I], S1[0]);
        D = Rol(D + F(A, B, C) + X[I + 1], S1[1]);
        C = Rol(C + F(D, A, B) + X[I + 2], S1[2]);
        B = Rol(B + F(C, D, A) + X[I + 3], S1[3]);
    }
    // Round 2.
    for (int I = 0; I < 4; ++I) {
        const int K = I;
        A = Rol(A + G(B, C, D) + X[K] + 0x5A827999, S2[0]);
        D = Rol(D + G(A, B, C) + X[K + 4] + 0x5A827999, S2[1]);
        C = Rol(C + G(D, A, B) + X[K + 8] + 0x5A827999, S2[2]);
        B = Rol(B + G(C, D, A) + X[K + 12] + 0x5A827999, S2[3]);
    }
    // Round 3.
    for (int I = 0; I < 16; I += 4) {
        A = Rol(A + H(B, C, D) + X[O3[I]] + 0x6ED9EBA1, S3[0]);
        D = Rol(D + H(A, B, C) + X[O3[I + 1]] + 0x6ED9EBA1, S3[1]);
        C = Rol(C + H(D, A, B) + X[O3[I + 2]] + 0x6ED9EBA1, S3[2]);
        B = Rol(B + H(C, D, A) + X[O3[I + 3]] + 0x6ED9EBA1, S3[3]);
    }
    FDigest[0] += A;
    FDigest[1] += B;
    FDigest[2] += C;
    FDigest[3] += D;
    OPENSSL_cleanse(X, sizeof(X));
}

// ---- RIPEMD-128 and RIPEMD-256 ----------------------------------------

QByteArray THash_RipeMD128::KnownAnswer() const {
    return FromHex("cfa032cfd08f873a78df13e7ebcd980f");
}

void THash_RipeMD128::CompressBlock(const quint8* Block) {
    quint32 X[16];
    LoadWords(Block, X);
    quint32 L[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    quint32 R[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    for (int J = 0; J < 64; ++J) {
        const int Round = J / 16;
        RipeStep(L, RipeF(Round, L[1], L[2], L[3]), X[RL[J]], KL[Round], SL[J]);
        RipeStep(R, RipeF(3 - Round, R[1], R[2], R[3]), X[RR[J]], KR[Round], SR[J]);
    }
    const quint32 T = FDigest[1] + L[2] + R[3];
    FDigest[1] = FDigest[2] + L[3] + R[0];
    FDigest[2] = FDigest[3] + L[0] + R[1];
    FDigest[3] = FDigest[0] + L[1] + R[2];
    FDigest[0] = T;
    OPENSSL_cleanse(X, sizeof(X));
}

QByteArray THash_RipeMD256::KnownAnswer() const {
    return FromHex("c3b1d7aca89a477a38d36d39ef00fb45fc4ec31a7121db9e1c76c5de998818c2");
}

void THash_RipeMD256::Init() {
    THash_MD4::Init();
    FDigest[4] = 0x76543210;
    FDigest[5] = 0xFEDCBA98;
    FDigest[6] = 0x89ABCDEF;
    FDigest[7] = 0x01234567;
}

void THash_RipeMD256::CompressBlock(const quint8* Block) {
    quint32 X[16];
    LoadWords(Block, X);
    quint32 L[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    quint32 R[4] = {FDigest[4], FDigest[5], FDigest[6], FDigest[7]};
    for (int J = 0; J < 64; ++J) {
        const int Round = J / 16;
        RipeStep(L, RipeF(Round, L[1], L[2], L[3]), X[RL[J]], KL[Round], SL[J]);
        RipeStep(R, RipeF(3 - Round, R[1], R[2], R[3]), X[RR[J]], KR[Round], SR[J]);
        // After each round one word changes lines: A, then B, C and D.
        if (J % 16 == 15) std::swap(L[Round], R[Round]);
    }
    for (int I = 0; I < 4; ++I) {
        FDigest[I] += L[I];
        FDigest[I + 4] += R[I];
    }
    OPENSSL_cleanse(X, sizeof(X));
}
