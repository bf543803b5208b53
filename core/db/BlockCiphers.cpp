#include "core/db/BlockCiphers.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

quint32 LoadLE(const quint8* P) {
    return quint32(P[0]) | quint32(P[1]) << 8 | quint32(P[2]) << 16 | quint32(P[3]) << 24;
}

void StoreLE(quint8* P, quint32 V) {
    P[0] = quint8(V);
    P[1] = quint8(V >> 8);
    P[2] = quint8(V >> 16);
    P[3] = quint8(V >> 24);
}

// Multiplication in GF(2^8) modulo the given polynomial (with its x^8 bit).
constexpr quint8 GFMul(quint8 A, quint8 B, unsigned Poly) {
    unsigned R = 0, X = A;
    while (B) {
        if (B & 1) R ^= X;
        X <<= 1;
        if (X & 0x100) X ^= Poly;
        B >>= 1;
    }
    return quint8(R);
}

// A key copied into a zero-filled buffer of Length bytes, wiped when done.
class TPaddedKey {
public:
    TPaddedKey(const void* Key, int Size, int Length) : FLength(Length) {
        std::memset(FBytes, 0, sizeof(FBytes));
        if (Key && Size > 0) std::memcpy(FBytes, Key, size_t(std::min(Size, Length)));
    }
    ~TPaddedKey() { OPENSSL_cleanse(FBytes, sizeof(FBytes)); }
    TPaddedKey(const TPaddedKey&) = delete;
    TPaddedKey& operator=(const TPaddedKey&) = delete;
    const quint8* Data() const { return FBytes; }
    int Length() const { return FLength; }

private:
    quint8 FBytes[56];
    int FLength;
};

} // namespace

// ---------------------------------------------------------------- OpenSSL

TCipherLibrary::TCipherLibrary(const QString& ModuleDir) {
    FContext = OSSL_LIB_CTX_new();
    if (!FContext) return;
    if (!ModuleDir.isEmpty())
        OSSL_PROVIDER_set_default_search_path(FContext, ModuleDir.toLocal8Bit().constData());
    FDefault = OSSL_PROVIDER_load(FContext, "default");
    FLegacy = OSSL_PROVIDER_load(FContext, "legacy");
    if (FDefault) {
        FAES[0] = EVP_CIPHER_fetch(FContext, "AES-128-ECB", nullptr);
        FAES[1] = EVP_CIPHER_fetch(FContext, "AES-192-ECB", nullptr);
        FAES[2] = EVP_CIPHER_fetch(FContext, "AES-256-ECB", nullptr);
    }
    if (FLegacy) {
        FDES = EVP_CIPHER_fetch(FContext, "DES-ECB", nullptr);
        FBlowfish = EVP_CIPHER_fetch(FContext, "BF-ECB", nullptr);
    }
    // A missing provider is reported when a cipher needs it, not here.
    ERR_clear_error();
}

TCipherLibrary::~TCipherLibrary() {
    for (evp_cipher_st* C : FAES)
        EVP_CIPHER_free(C);
    EVP_CIPHER_free(FDES);
    EVP_CIPHER_free(FBlowfish);
    if (FLegacy) OSSL_PROVIDER_unload(FLegacy);
    if (FDefault) OSSL_PROVIDER_unload(FDefault);
    OSSL_LIB_CTX_free(FContext);
}

TCipherLibrary& TCipherLibrary::Default() {
    // Never freed: cipher objects in static storage may outlive it at exit.
    static TCipherLibrary* const Library = new TCipherLibrary();
    return *Library;
}

namespace {
std::atomic<TCipherLibrary*> InstalledLibrary{nullptr};
}

TCipherLibrary& TCipherLibrary::Current() {
    TCipherLibrary* Library = InstalledLibrary.load(std::memory_order_acquire);
    return Library ? *Library : Default();
}

TCipherLibrary* TCipherLibrary::Install(TCipherLibrary* Library) {
    return InstalledLibrary.exchange(Library, std::memory_order_acq_rel);
}

const evp_cipher_st* TCipherLibrary::Cipher(TEvpAlgorithm Algorithm, int KeyLength) const {
    switch (Algorithm) {
    case eaAES:
        return KeyLength == 16 ? FAES[0] : KeyLength == 24 ? FAES[1] : KeyLength == 32 ? FAES[2] : nullptr;
    case eaDES:
        return FDES;
    case eaBlowfish:
        return FBlowfish;
    }
    return nullptr;
}

TEvpBlockCipher::~TEvpBlockCipher() {
    // Freeing a context wipes the schedule it holds.
    EVP_CIPHER_CTX_free(FEncode);
    EVP_CIPHER_CTX_free(FDecode);
}

void TEvpBlockCipher::SetKey(TCipherLibrary& Library, TEvpAlgorithm Algorithm, const quint8* Key,
                             int KeyLength) {
    FKeyed = false;
    const evp_cipher_st* Cipher = Library.Cipher(Algorithm, KeyLength);
    if (!Cipher) {
        static const char* const Names[] = {"AES", "DES", "Blowfish"};
        throw ECipherUnavailable(
            QStringLiteral("The %1 cipher is not available: OpenSSL's %2 provider could not be loaded. "
                           "The data of this database cannot be read or written without it.")
                .arg(QLatin1String(Names[Algorithm]),
                     QLatin1String(Algorithm == eaAES ? "default" : "legacy")));
    }
    if (!FEncode) FEncode = EVP_CIPHER_CTX_new();
    if (!FDecode) FDecode = EVP_CIPHER_CTX_new();
    if (!FEncode || !FDecode)
        throw ECipherUnavailable(QStringLiteral("OpenSSL could not make a cipher context."));

    const bool Variable = Algorithm == eaBlowfish;
    for (evp_cipher_ctx_st* Context : {FEncode, FDecode}) {
        const int Enc = Context == FEncode ? 1 : 0;
        bool Ok = true;
        // A new algorithm is bound without a key first, and a variable key
        // length set, before the key itself goes in.
        if (Cipher != FCipher) Ok = EVP_CipherInit_ex2(Context, Cipher, nullptr, nullptr, Enc, nullptr) == 1;
        if (Ok && Variable) Ok = EVP_CIPHER_CTX_set_key_length(Context, KeyLength) == 1;
        Ok = Ok && EVP_CipherInit_ex2(Context, nullptr, Key, nullptr, Enc, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(Context, 0) == 1;
        if (!Ok) {
            ERR_clear_error();
            FCipher = nullptr;
            throw ECipherUnavailable(QStringLiteral("OpenSSL refused the key of a cipher."));
        }
    }
    FCipher = Cipher;
    FBlockSize = EVP_CIPHER_get_block_size(Cipher);
    FKeyed = true;
}

void TEvpBlockCipher::Code(evp_cipher_ctx_st* Context, quint8* Block, int Count) {
    // Unkeyed contexts are never used: the cipher's own initialised flag
    // stops coding before, so this is only a guard against a wrong caller.
    Q_ASSERT(FKeyed);
    int OutLength = 0;
    const int Length = FBlockSize * Count;
    if (!FKeyed || EVP_CipherUpdate(Context, Block, &OutLength, Block, Length) != 1 || OutLength != Length) {
        ERR_clear_error();
        throw ECipherUnavailable(QStringLiteral("OpenSSL could not code a block."));
    }
}

void TEvpBlockCipher::EncodeBlock(quint8* Block, int Count) {
    Code(FEncode, Block, Count);
}

void TEvpBlockCipher::DecodeBlock(quint8* Block, int Count) {
    Code(FDecode, Block, Count);
}

// ---------------------------------------------------------------- Twofish

namespace {

// The 4-bit tables of the permutations q0 and q1.
constexpr quint8 QT[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

constexpr quint8 Ror4(quint8 X) {
    return quint8(((X >> 1) | (X << 3)) & 0xF);
}

constexpr quint8 QPermute(int Which, quint8 X) {
    quint8 A = X >> 4, B = X & 0xF;
    quint8 A1 = A ^ B, B1 = quint8(A ^ Ror4(B) ^ ((A << 3) & 0xF));
    quint8 A2 = QT[Which][0][A1], B2 = QT[Which][1][B1];
    quint8 A3 = A2 ^ B2, B3 = quint8(A2 ^ Ror4(B2) ^ ((A2 << 3) & 0xF));
    return quint8(QT[Which][3][B3] << 4 | QT[Which][2][A3]);
}

struct TTwofishTables {
    quint8 Q[2][256];
    constexpr TTwofishTables() : Q{} {
        for (int I = 0; I < 256; ++I) {
            Q[0][I] = QPermute(0, quint8(I));
            Q[1][I] = QPermute(1, quint8(I));
        }
    }
};
constexpr TTwofishTables TwofishTables;

constexpr unsigned MDSPoly = 0x169; // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned RSPoly = 0x14D;  // x^8 + x^6 + x^3 + x^2 + 1

constexpr quint8 MDS[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr quint8 RS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                             {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                             {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                             {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// For byte position j, the permutations of h in the order they are applied,
// the first one only with four key words, the second with three or more.
constexpr int QOrder[4][5] = {{1, 1, 0, 0, 1}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 0, 1, 1, 0}};

// Byte Position of h(X, L) before the MDS matrix: X's byte x through the
// permutation chain with byte Position of each word of L (K words).
quint8 TwofishChain(quint8 X, int Position, const quint32* L, int K) {
    const auto Byte = [&](int Word) { return quint8(L[Word] >> (8 * Position)); };
    const int* Q = QOrder[Position];
    if (K == 4) X = TwofishTables.Q[Q[0]][X] ^ Byte(3);
    if (K >= 3) X = TwofishTables.Q[Q[1]][X] ^ Byte(2);
    X = TwofishTables.Q[Q[2]][X] ^ Byte(1);
    X = TwofishTables.Q[Q[3]][X] ^ Byte(0);
    return TwofishTables.Q[Q[4]][X];
}

// Column Position of the MDS matrix times Y, as a little-endian word.
constexpr quint32 MDSProduct(int Position, quint8 Y) {
    quint32 Z = 0;
    for (int I = 0; I < 4; ++I)
        Z |= quint32(GFMul(MDS[I][Position], Y, MDSPoly)) << (8 * I);
    return Z;
}

// All MDS column products, so that a key set-up fills its tables by look-up.
struct TMDSTable {
    quint32 Column[4][256];
    constexpr TMDSTable() : Column{} {
        for (int J = 0; J < 4; ++J)
            for (int Y = 0; Y < 256; ++Y)
                Column[J][Y] = MDSProduct(J, quint8(Y));
    }
};
constexpr TMDSTable MDSTable;

inline quint32 MDSColumn(int Position, quint8 Y) {
    return MDSTable.Column[Position][Y];
}

quint32 TwofishH(quint32 X, const quint32* L, int K) {
    quint32 Z = 0;
    for (int J = 0; J < 4; ++J)
        Z ^= MDSColumn(J, TwofishChain(quint8(X >> (8 * J)), J, L, K));
    return Z;
}

inline quint32 TwofishG(const TTwofishSchedule& S, quint32 X) {
    return S.S[0][quint8(X)] ^ S.S[1][quint8(X >> 8)] ^ S.S[2][quint8(X >> 16)] ^ S.S[3][quint8(X >> 24)];
}

} // namespace

void TwofishSetKey(TTwofishSchedule& Schedule, const quint8* Key, int Size, TTwofishOddWords Rule) {
    const int Length = Size <= 16 ? 16 : Size <= 24 ? 24 : 32;
    TPaddedKey Padded(Key, Size, Length);
    const int K = Length / 8;
    quint32 Me[4] = {}, Mo[4] = {}, SBoxKey[4] = {};
    for (int I = 0; I < K; ++I) {
        Me[I] = LoadLE(Padded.Data() + 8 * I);
        Mo[I] = LoadLE(Padded.Data() + 8 * I + 4);
        quint32 Word = 0;
        for (int Row = 0; Row < 4; ++Row) {
            quint8 V = 0;
            for (int Col = 0; Col < 8; ++Col)
                V ^= GFMul(RS[Row][Col], Padded.Data()[8 * I + Col], RSPoly);
            Word |= quint32(V) << (8 * Row);
        }
        // The S-box key words are used in reverse order.
        SBoxKey[K - 1 - I] = Word;
    }
    constexpr quint32 Rho = 0x01010101;
    for (quint32 I = 0; I < 20; ++I) {
        const quint32 A = TwofishH(2 * I * Rho, Me, K);
        const quint32 B = std::rotl(TwofishH((2 * I + 1) * Rho, Mo, K), 8);
        Schedule.K[2 * I] = A + B;
        Schedule.K[2 * I + 1] = std::rotl(A + (Rule == twHalfB ? B >> 1 : 2 * B), 9);
    }
    for (int J = 0; J < 4; ++J)
        for (int X = 0; X < 256; ++X)
            Schedule.S[J][X] = MDSColumn(J, TwofishChain(quint8(X), J, SBoxKey, K));
    OPENSSL_cleanse(Me, sizeof(Me));
    OPENSSL_cleanse(Mo, sizeof(Mo));
    OPENSSL_cleanse(SBoxKey, sizeof(SBoxKey));
}

void TwofishEncode(const TTwofishSchedule& S, quint8* Block) {
    quint32 X0 = LoadLE(Block) ^ S.K[0], X1 = LoadLE(Block + 4) ^ S.K[1];
    quint32 X2 = LoadLE(Block + 8) ^ S.K[2], X3 = LoadLE(Block + 12) ^ S.K[3];
    for (int R = 0; R < 16; R += 2) {
        quint32 T0 = TwofishG(S, X0), T1 = TwofishG(S, std::rotl(X1, 8));
        X2 = std::rotr(X2 ^ (T0 + T1 + S.K[8 + 2 * R]), 1);
        X3 = std::rotl(X3, 1) ^ (T0 + 2 * T1 + S.K[9 + 2 * R]);
        T0 = TwofishG(S, X2);
        T1 = TwofishG(S, std::rotl(X3, 8));
        X0 = std::rotr(X0 ^ (T0 + T1 + S.K[10 + 2 * R]), 1);
        X1 = std::rotl(X1, 1) ^ (T0 + 2 * T1 + S.K[11 + 2 * R]);
    }
    StoreLE(Block, X2 ^ S.K[4]);
    StoreLE(Block + 4, X3 ^ S.K[5]);
    StoreLE(Block + 8, X0 ^ S.K[6]);
    StoreLE(Block + 12, X1 ^ S.K[7]);
}

void TwofishDecode(const TTwofishSchedule& S, quint8* Block) {
    quint32 X2 = LoadLE(Block) ^ S.K[4], X3 = LoadLE(Block + 4) ^ S.K[5];
    quint32 X0 = LoadLE(Block + 8) ^ S.K[6], X1 = LoadLE(Block + 12) ^ S.K[7];
    for (int R = 14; R >= 0; R -= 2) {
        quint32 T0 = TwofishG(S, X2), T1 = TwofishG(S, std::rotl(X3, 8));
        X0 = std::rotl(X0, 1) ^ (T0 + T1 + S.K[10 + 2 * R]);
        X1 = std::rotr(X1 ^ (T0 + 2 * T1 + S.K[11 + 2 * R]), 1);
        T0 = TwofishG(S, X0);
        T1 = TwofishG(S, std::rotl(X1, 8));
        X2 = std::rotl(X2, 1) ^ (T0 + T1 + S.K[8 + 2 * R]);
        X3 = std::rotr(X3 ^ (T0 + 2 * T1 + S.K[9 + 2 * R]), 1);
    }
    StoreLE(Block, X0 ^ S.K[0]);
    StoreLE(Block + 4, X1 ^ S.K[1]);
    StoreLE(Block + 8, X2 ^ S.K[2]);
    StoreLE(Block + 12, X3 ^ S.K[3]);
}

// ---------------------------------------------------------------- Square

namespace {

constexpr unsigned SquarePoly = 0x1F5; // x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1

// θ multiplies each row by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1; its
// inverse by d(x) = 0E + 09x + 0Dx^2 + 0Bx^3.
constexpr quint8 ThetaC[4] = {0x02, 0x01, 0x01, 0x03};
constexpr quint8 ThetaD[4] = {0x0E, 0x09, 0x0D, 0x0B};

// γ: inversion in GF(2^8), then the affine map whose columns are given, then 0xB1.
constexpr quint8 GammaColumns[8] = {0x7F, 0xDA, 0xBC, 0x78, 0xF0, 0x60, 0xC0, 0x80};

// A row is a little-endian word: the row's first byte in the low bits.
// Rows through θ (or θ⁻¹): output byte j = sum over k of a_k · c_{(j-k) mod 4}.
constexpr quint32 MulRow(quint32 Row, const quint8* C) {
    quint32 Out = 0;
    for (int J = 0; J < 4; ++J) {
        quint8 V = 0;
        for (int K = 0; K < 4; ++K)
            V ^= GFMul(quint8(Row >> (8 * K)), C[(J - K + 4) % 4], SquarePoly);
        Out |= quint32(V) << (8 * J);
    }
    return Out;
}

struct TSquareTables {
    quint8 SE[256], SD[256];
    // Te[k][x]: the contribution of byte x of input row k to an output row
    // after γ, π and θ (Td: γ⁻¹, π and θ⁻¹).
    quint32 Te[4][256], Td[4][256];

    constexpr TSquareTables() : SE{}, SD{}, Te{}, Td{} {
        for (int X = 0; X < 256; ++X) {
            quint8 Inverse = 0;
            for (int Y = 1; X && Y < 256; ++Y)
                if (GFMul(quint8(X), quint8(Y), SquarePoly) == 1) {
                    Inverse = quint8(Y);
                    break;
                }
            quint8 V = 0xB1;
            for (int Bit = 0; Bit < 8; ++Bit)
                if (Inverse >> Bit & 1) V ^= GammaColumns[Bit];
            SE[X] = V;
            SD[V] = quint8(X);
        }
        for (int K = 0; K < 4; ++K)
            for (int X = 0; X < 256; ++X) {
                Te[K][X] = MulRow(quint32(SE[X]) << (8 * K), ThetaC);
                Td[K][X] = MulRow(quint32(SD[X]) << (8 * K), ThetaD);
            }
    }
};

const TSquareTables& SquareTables() {
    static const TSquareTables Tables;
    return Tables;
}

// One round of table look-ups: row i of the result takes byte i of every row
// of the input (π), each through γ and θ (or their inverses) by the tables.
void SquareRound(const quint32 (&T)[4][256], const quint32* In, quint32* Out, const quint32* RoundKey) {
    for (int I = 0; I < 4; ++I)
        Out[I] = T[0][quint8(In[0] >> (8 * I))] ^ T[1][quint8(In[1] >> (8 * I))] ^
                 T[2][quint8(In[2] >> (8 * I))] ^ T[3][quint8(In[3] >> (8 * I))] ^ RoundKey[I];
}

// The last round: γ (or γ⁻¹) and π without θ, then the round key.
void SquareLastRound(const quint8* S, const quint32* In, quint8* Block, const quint32* RoundKey) {
    for (int I = 0; I < 4; ++I) {
        quint32 Row = 0;
        for (int K = 0; K < 4; ++K)
            Row |= quint32(S[quint8(In[K] >> (8 * I))]) << (8 * K);
        StoreLE(Block + 4 * I, Row ^ RoundKey[I]);
    }
}

void SquareCode(const quint32 (&T)[4][256], const quint8* S, const quint32 (&Keys)[9][4], quint8* Block) {
    quint32 A[4], B[4];
    for (int I = 0; I < 4; ++I)
        A[I] = LoadLE(Block + 4 * I) ^ Keys[0][I];
    for (int R = 1; R < 8; ++R) {
        SquareRound(T, A, B, Keys[R]);
        std::memcpy(A, B, sizeof(A));
    }
    SquareLastRound(S, A, Block, Keys[8]);
}

} // namespace

void SquareSetKey(TSquareSchedule& Schedule, const quint8* Key, int Size) {
    TPaddedKey Padded(Key, Size, 16);
    quint32 K[9][4];
    for (int I = 0; I < 4; ++I)
        K[0][I] = LoadLE(Padded.Data() + 4 * I);
    quint8 Constant = 1; // 2^(t-1)
    for (int T = 1; T <= 8; ++T) {
        // "Rotated left by one byte" in storage order: bytes (a0 a1 a2 a3) → (a1 a2 a3 a0).
        K[T][0] = K[T - 1][0] ^ std::rotr(K[T - 1][3], 8) ^ Constant;
        for (int I = 1; I < 4; ++I)
            K[T][I] = K[T - 1][I] ^ K[T][I - 1];
        Constant = GFMul(Constant, 2, SquarePoly);
    }
    // Enciphering is θ⁻¹, key 0, then rounds θ γ π key t. θ moved in front of
    // each key addition makes every round "γ π θ, then θ(key)", so keys 0 to
    // 7 are stored through θ and key 8 as it is. Deciphering runs the
    // inverse steps in the same shape: key 8, rounds γ⁻¹ π θ⁻¹ then key t
    // for t = 7 down to 1, and last γ⁻¹ π with θ(key 0).
    for (int T = 0; T < 8; ++T)
        for (int I = 0; I < 4; ++I)
            Schedule.E[T][I] = MulRow(K[T][I], ThetaC);
    std::memcpy(Schedule.E[8], K[8], sizeof(K[8]));
    std::memcpy(Schedule.D[0], K[8], sizeof(K[8]));
    for (int T = 1; T < 8; ++T)
        std::memcpy(Schedule.D[T], K[8 - T], sizeof(K[0]));
    std::memcpy(Schedule.D[8], Schedule.E[0], sizeof(K[0]));
    OPENSSL_cleanse(K, sizeof(K));
}

void SquareEncode(const TSquareSchedule& Schedule, quint8* Block) {
    const TSquareTables& T = SquareTables();
    SquareCode(T.Te, T.SE, Schedule.E, Block);
}

void SquareDecode(const TSquareSchedule& Schedule, quint8* Block) {
    const TSquareTables& T = SquareTables();
    SquareCode(T.Td, T.SD, Schedule.D, Block);
}

// ---------------------------------------------------------------- cipher classes

namespace {

QByteArray Answer(const char* Hex) {
    return QByteArray::fromHex(Hex);
}

// The key size StartKeySetup leaves, the key cut to the class's longest.
int CutSize(TCipher& Cipher, int Size) {
    Cipher.StartKeySetup(Size);
    return Size;
}

} // namespace

void TCipher_Rijndael::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 16;
    KeySize = 32;
    ScheduleSize = 480;
}

QByteArray TCipher_Rijndael::KnownAnswer() const {
    return Answer("946d2b5ee0ad1b5ca523a513958b3d2d9387f3374551f6589be7901b3687f9a9");
}

void TCipher_Rijndael::Init(const void* Key, int Size, const void* IVector) {
    Size = CutSize(*this, Size);
    const int Length = Size <= 16 ? 16 : Size <= 24 ? 24 : 32;
    FRounds = Length == 16 ? 10 : Length == 24 ? 12 : 14;
    TPaddedKey Padded(Key, Size, Length);
    FAES.SetKey(TCipherLibrary::Current(), eaAES, Padded.Data(), Length);
    FinishKeySetup(IVector);
}

void TCipher_Rijndael::EncodeBlock(quint8* Block) {
    FAES.EncodeBlock(Block);
}

void TCipher_Rijndael::DecodeBlock(quint8* Block) {
    FAES.DecodeBlock(Block);
}

void TCipher_Rijndael::DecodeBlocks(quint8* Blocks, int Count) {
    FAES.DecodeBlock(Blocks, Count);
}

void TCipher_Blowfish::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 8;
    KeySize = 56;
    ScheduleSize = 4168;
}

QByteArray TCipher_Blowfish::KnownAnswer() const {
    return Answer("1971cacd2b9c8529da8147b7ebce16c6910e1dc840123e3570edbc964c13d0b8");
}

void TCipher_Blowfish::Init(const void* Key, int Size, const void* IVector) {
    Size = CutSize(*this, Size);
    // Blowfish takes the key at its own length; an empty key counts as one zero byte.
    const int Length = std::max(Size, 1);
    TPaddedKey Padded(Key, Size, Length);
    FBlowfish.SetKey(TCipherLibrary::Current(), eaBlowfish, Padded.Data(), Length);
    FinishKeySetup(IVector);
}

void TCipher_Blowfish::EncodeBlock(quint8* Block) {
    FBlowfish.EncodeBlock(Block);
}

void TCipher_Blowfish::DecodeBlock(quint8* Block) {
    FBlowfish.DecodeBlock(Block);
}

void TCipher_Blowfish::DecodeBlocks(quint8* Blocks, int Count) {
    FBlowfish.DecodeBlock(Blocks, Count);
}

void TCipher_1DES::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 8;
    KeySize = 8;
    ScheduleSize = 256;
}

QByteArray TCipher_1DES::KnownAnswer() const {
    return Answer("ad6942bbf668204d53cdc762139398c0300d850be2aa72096fdb5f8ed3e4cf8a");
}

void TCipher_1DES::SetDESKeys(const quint8* Keys, int Count) {
    for (int I = 0; I < Count; ++I)
        FDES[I].SetKey(TCipherLibrary::Current(), eaDES, Keys + 8 * I, 8);
}

void TCipher_1DES::Init(const void* Key, int Size, const void* IVector) {
    Size = CutSize(*this, Size);
    TPaddedKey Padded(Key, Size, 8);
    SetDESKeys(Padded.Data(), 1);
    FinishKeySetup(IVector);
}

void TCipher_1DES::EncodeBlock(quint8* Block) {
    DESEncode(0, Block);
}

void TCipher_1DES::DecodeBlock(quint8* Block) {
    DESDecode(0, Block);
}

void TCipher_1DES::DecodeBlocks(quint8* Blocks, int Count) {
    DESDecode(0, Blocks, Count);
}

void TCipher_3DES::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 8;
    KeySize = 24;
    ScheduleSize = 768;
}

QByteArray TCipher_3DES::KnownAnswer() const {
    return Answer("074c14f3e22e08d964bf6f82b5dff0a22f2d3bdb17db25b6b51efa71372fd172");
}

void TCipher_3DES::Init(const void* Key, int Size, const void* IVector) {
    Size = CutSize(*this, Size);
    TPaddedKey Padded(Key, Size, 24);
    SetDESKeys(Padded.Data(), 3);
    FinishKeySetup(IVector);
}

void TCipher_3DES::EncodeBlock(quint8* Block) {
    DESEncode(0, Block);
    DESDecode(1, Block);
    DESEncode(2, Block);
}

void TCipher_3DES::DecodeBlock(quint8* Block) {
    DESDecode(2, Block);
    DESEncode(1, Block);
    DESDecode(0, Block);
}

// Each pass codes every block of the run in one library call.
void TCipher_3DES::DecodeBlocks(quint8* Blocks, int Count) {
    DESDecode(2, Blocks, Count);
    DESEncode(1, Blocks, Count);
    DESDecode(0, Blocks, Count);
}

namespace {

// Words 1 and 2 (bytes 4-7 and 8-11) of the 24-byte block change places.
void SwapWords12(quint8* Block) {
    quint8 T[4];
    std::memcpy(T, Block + 4, 4);
    std::memcpy(Block + 4, Block + 8, 4);
    std::memcpy(Block + 8, T, 4);
}

} // namespace

void TCipher_3TDES::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 24;
    KeySize = 24;
    ScheduleSize = 768;
}

QByteArray TCipher_3TDES::KnownAnswer() const {
    return Answer("0b12e48bd9cd08bfcaae3e5ff6fe13cd3f706ecd53563f5a800f1b1efb9a5796");
}

// Each pass codes the three 8-byte lanes in one library call.
void TCipher_3TDES::EncodeBlock(quint8* Block) {
    DESEncode(0, Block, 3);
    SwapWords12(Block);
    DESDecode(1, Block, 3);
    SwapWords12(Block);
    DESEncode(2, Block, 3);
}

void TCipher_3TDES::DecodeBlock(quint8* Block) {
    DESDecode(2, Block, 3);
    SwapWords12(Block);
    DESEncode(1, Block, 3);
    SwapWords12(Block);
    DESDecode(0, Block, 3);
}

// Every step is lane by lane or inside one block, so each pass codes all
// lanes of the run in one library call and the swaps go block by block.
void TCipher_3TDES::DecodeBlocks(quint8* Blocks, int Count) {
    const auto swapAll = [Blocks, Count] {
        for (int I = 0; I < Count; ++I)
            SwapWords12(Blocks + 24 * I);
    };
    DESDecode(2, Blocks, 3 * Count);
    swapAll();
    DESEncode(1, Blocks, 3 * Count);
    swapAll();
    DESDecode(0, Blocks, 3 * Count);
}

void TCipher_Twofish::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 16;
    KeySize = 32;
    ScheduleSize = int(sizeof(TTwofishSchedule));
}

QByteArray TCipher_Twofish::KnownAnswer() const {
    return Answer("a5535703ef3348799f22b4549705841987bd831c4dae1213607c7cd198450219");
}

void TCipher_Twofish::Init(const void* Key, int Size, const void* IVector) {
    Size = CutSize(*this, Size);
    TwofishSetKey(Schedule(), static_cast<const quint8*>(Key), Size, FRule);
    FinishKeySetup(IVector);
}

void TCipher_Twofish::EncodeBlock(quint8* Block) {
    TwofishEncode(Schedule(), Block);
}

void TCipher_Twofish::DecodeBlock(quint8* Block) {
    TwofishDecode(Schedule(), Block);
}

void TCipher_Square::GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const {
    BlockSize = 16;
    KeySize = 16;
    ScheduleSize = int(sizeof(TSquareSchedule));
}

QByteArray TCipher_Square::KnownAnswer() const {
    return Answer("439ca6c467e82e472295668506396ac9182120f74436f1617d1490b1a96856c7");
}

void TCipher_Square::Init(const void* Key, int Size, const void* IVector) {
    Size = CutSize(*this, Size);
    SquareSetKey(Schedule(), static_cast<const quint8*>(Key), Size);
    FinishKeySetup(IVector);
}

void TCipher_Square::EncodeBlock(quint8* Block) {
    SquareEncode(Schedule(), Block);
}

void TCipher_Square::DecodeBlock(quint8* Block) {
    SquareDecode(Schedule(), Block);
}
