#pragma once
// The seven block ciphers of the cipher framework. AES, DES and Blowfish run
// through OpenSSL in a library context of their own (DES and Blowfish need
// its "legacy" provider); Twofish and Square are computed here, as no
// library offers them. Each cipher class keeps its key schedule per object
// and codes one block per call; the chaining modes are TCipher's.
//
// The raw block functions below the classes work without a cipher object so
// that each algorithm can be checked against its published vectors.

#include "core/db/Cipher.h"

#include <QString>
#include <QtGlobal>
#include <array>

struct ossl_lib_ctx_st;
struct ossl_provider_st;
struct evp_cipher_st;
struct evp_cipher_ctx_st;

// A cipher OpenSSL cannot give (its provider did not load). Raised when a
// cipher object is keyed, so that no value is ever passed on in plain.
class ECipherUnavailable : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The block algorithms taken from OpenSSL. AES picks 128, 192 or 256 bits
// by the key length it is given.
enum TEvpAlgorithm : quint8 { eaAES, eaDES, eaBlowfish };

// An OpenSSL library context with the "default" and "legacy" providers,
// apart from the one the TLS code uses, and the ECB ciphers fetched from it.
class TCipherLibrary {
public:
    // ModuleDir: where the provider modules are looked for (empty: OpenSSL's
    // own directory).
    explicit TCipherLibrary(const QString& ModuleDir = {});
    ~TCipherLibrary();
    TCipherLibrary(const TCipherLibrary&) = delete;
    TCipherLibrary& operator=(const TCipherLibrary&) = delete;

    // The program's context, made on first use.
    static TCipherLibrary& Default();
    // The context the cipher classes key themselves from: Default() unless
    // another was installed (tests install one without the legacy provider).
    static TCipherLibrary& Current();
    // Installs Library (nullptr: back to Default()) and returns the one before.
    static TCipherLibrary* Install(TCipherLibrary* Library);

    bool HasLegacy() const { return FLegacy != nullptr; }
    // AES by key length 16, 24 or 32; nullptr when the provider is missing.
    const evp_cipher_st* Cipher(TEvpAlgorithm Algorithm, int KeyLength) const;

private:
    ossl_lib_ctx_st* FContext = nullptr;
    ossl_provider_st* FDefault = nullptr;
    ossl_provider_st* FLegacy = nullptr;
    evp_cipher_st* FAES[3] = {};
    evp_cipher_st* FDES = nullptr;
    evp_cipher_st* FBlowfish = nullptr;
};

// One OpenSSL ECB algorithm with a key: an enciphering and a deciphering
// context, kept and re-keyed in place, padding off.
class TEvpBlockCipher {
public:
    TEvpBlockCipher() = default;
    ~TEvpBlockCipher();
    TEvpBlockCipher(const TEvpBlockCipher&) = delete;
    TEvpBlockCipher& operator=(const TEvpBlockCipher&) = delete;

    // Key: KeyLength bytes as the algorithm takes them (AES 16/24/32, DES 8,
    // Blowfish 1 to 56). Raises ECipherUnavailable when the library lacks
    // the algorithm, and nothing is keyed then.
    void SetKey(TCipherLibrary& Library, TEvpAlgorithm Algorithm, const quint8* Key, int KeyLength);
    bool Keyed() const { return FKeyed; }
    int BlockSize() const { return FBlockSize; }
    // One block in place, or Count consecutive blocks (each on its own, as
    // in ECB) in one library call.
    void EncodeBlock(quint8* Block, int Count = 1);
    void DecodeBlock(quint8* Block, int Count = 1);

private:
    void Code(evp_cipher_ctx_st* Context, quint8* Block, int Count);

    evp_cipher_ctx_st* FEncode = nullptr;
    evp_cipher_ctx_st* FDecode = nullptr;
    const evp_cipher_st* FCipher = nullptr;
    int FBlockSize = 0;
    bool FKeyed = false;
};

// The odd round-key words of the Twofish schedule: K[2i+1] = ROL(A + x, 9)
// with x = B >> 1 (the schedule stored databases use) or x = 2·B (as the
// algorithm was published).
enum TTwofishOddWords : quint8 { twHalfB, twDoubleB };

// Twofish round keys and the four key-dependent tables (MDS folded in).
struct TTwofishSchedule {
    quint32 K[40];
    quint32 S[4][256];
};
static_assert(sizeof(TTwofishSchedule) == 4256);

// Key: Size bytes, zero-padded to 16, 24 or 32.
void TwofishSetKey(TTwofishSchedule& Schedule, const quint8* Key, int Size, TTwofishOddWords Rule);
void TwofishEncode(const TTwofishSchedule& Schedule, quint8* Block);
void TwofishDecode(const TTwofishSchedule& Schedule, quint8* Block);

// Square round keys for each direction, one 4-row key per round.
struct TSquareSchedule {
    quint32 E[9][4];
    quint32 D[9][4];
};
static_assert(sizeof(TSquareSchedule) == 288);

// Key: Size bytes, zero-padded to 16.
void SquareSetKey(TSquareSchedule& Schedule, const quint8* Key, int Size);
void SquareEncode(const TSquareSchedule& Schedule, quint8* Block);
void SquareDecode(const TSquareSchedule& Schedule, quint8* Block);

// AES (FIPS 197) with 128-bit blocks; 10, 12 or 14 rounds by key length.
class TCipher_Rijndael : public TCipher {
public:
    const char* ClassName() const override { return "TCipher_Rijndael"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void DecodeBlocks(quint8* Blocks, int Count) override;
    void Init(const void* Key, int Size, const void* IVector) override;
    int Rounds() const { return FRounds; }

protected:
    qint32 FRounds = 0;
    TEvpBlockCipher FAES;
};

// Blowfish with the key at its own length (1 to 56 bytes).
class TCipher_Blowfish : public TCipher {
public:
    const char* ClassName() const override { return "TCipher_Blowfish"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void DecodeBlocks(quint8* Blocks, int Count) override;
    void Init(const void* Key, int Size, const void* IVector) override;

protected:
    TEvpBlockCipher FBlowfish;
};

// Single DES; a key shorter than 8 bytes is zero-padded.
class TCipher_1DES : public TCipher {
public:
    const char* ClassName() const override { return "TCipher_1DES"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void DecodeBlocks(quint8* Blocks, int Count) override;
    void Init(const void* Key, int Size, const void* IVector) override;

protected:
    // DES of one 8-byte block with key Index (0 to 2; 1DES keys only 0).
    void DESEncode(int Index, quint8* Block, int Count = 1) { FDES[Index].EncodeBlock(Block, Count); }
    void DESDecode(int Index, quint8* Block, int Count = 1) { FDES[Index].DecodeBlock(Block, Count); }
    // Keys the DES contexts from Count 8-byte keys.
    void SetDESKeys(const quint8* Keys, int Count);

    std::array<TEvpBlockCipher, 3> FDES;
};

// Triple DES, encipher-decipher-encipher with K1, K2, K3 = key bytes 0-7,
// 8-15, 16-23 of the key zero-padded to 24 (a 16-byte key: K3 all zero).
class TCipher_3DES : public TCipher_1DES {
public:
    const char* ClassName() const override { return "TCipher_3DES"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void DecodeBlocks(quint8* Blocks, int Count) override;
    void Init(const void* Key, int Size, const void* IVector) override;
};

// Three DES lanes over a 24-byte block, keyed as TCipher_3DES; the 32-bit
// words 1 and 2 change places between the three DES passes.
class TCipher_3TDES : public TCipher_3DES {
public:
    const char* ClassName() const override { return "TCipher_3TDES"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void DecodeBlocks(quint8* Blocks, int Count) override;
};

// Twofish with the odd round-key words as stored databases need them
// (twHalfB); twDoubleB gives the published algorithm.
class TCipher_Twofish : public TCipher {
public:
    explicit TCipher_Twofish(TTwofishOddWords Rule = twHalfB) : FRule(Rule) {}
    const char* ClassName() const override { return "TCipher_Twofish"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void Init(const void* Key, int Size, const void* IVector) override;

protected:
    // The schedule lives in FUser, so that Protect wipes it.
    TTwofishSchedule& Schedule() const { return *reinterpret_cast<TTwofishSchedule*>(FUser.get()); }
    TTwofishOddWords FRule;
};

// Square (Daemen, Knudsen, Rijmen), 8 rounds, 16-byte key.
class TCipher_Square : public TCipher {
public:
    const char* ClassName() const override { return "TCipher_Square"; }
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override;
    QByteArray KnownAnswer() const override;
    void EncodeBlock(quint8* Block) override;
    void DecodeBlock(quint8* Block) override;
    void Init(const void* Key, int Size, const void* IVector) override;

protected:
    TSquareSchedule& Schedule() const { return *reinterpret_cast<TSquareSchedule*>(FUser.get()); }
};
