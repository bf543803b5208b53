// The cipher and hash framework: hash digests, the chaining modes, key set-up,
// the protection chain and the stream and file actions. The modes run over a
// small AES-128 test cipher built on OpenSSL's raw ECB block function, so they
// are checked independently of the program's own cipher classes.
#include "core/db/BlockCiphers.h"
#include "core/db/Cipher.h"
#include "core/db/Hashes.h"
#include "core/db/Protection.h"

#include "testing/TestSupport.h"
#include <openssl/evp.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

using vexatest::Hex;
using vexatest::ToHex;

namespace {

// The seed fixes the bytes, and std::mt19937 gives the same sequence on each platform, so a
// failure can be repeated. Other seeds give unrelated data, which keeps keys and texts in one test
// apart.
QByteArray RandomBytes(int Size, quint32 Seed) {
    std::mt19937 Gen(Seed);
    QByteArray Result(Size, '\0');
    for (char& C : Result)
        C = char(Gen() & 0xFF);
    return Result;
}

// Copies the bytes. The tests rely on that: a feedback or vector taken this way stays as it was
// while the cipher goes on changing its own buffer.
QByteArray Bytes(const quint8* Data, int Size) {
    return QByteArray(reinterpret_cast<const char*>(Data), Size);
}

// AES-128 block by block through OpenSSL, the key zero-padded to 16 bytes.
class TAesBlock {
public:
    // A context is set up for one direction, so there are two. They belong to this object and are
    // freed with it, which means it must not be copied.
    TAesBlock() : FEnc(EVP_CIPHER_CTX_new()), FDec(EVP_CIPHER_CTX_new()) {}
    ~TAesBlock() {
        EVP_CIPHER_CTX_free(FEnc);
        EVP_CIPHER_CTX_free(FDec);
    }
    // Reads exactly 16 bytes, so callers pad or cut the key first.
    void SetKey(const quint8* Key16) {
        EVP_EncryptInit_ex(FEnc, EVP_aes_128_ecb(), nullptr, Key16, nullptr);
        EVP_CIPHER_CTX_set_padding(FEnc, 0);
        EVP_DecryptInit_ex(FDec, EVP_aes_128_ecb(), nullptr, Key16, nullptr);
        // With padding on, OpenSSL holds back the last deciphered block until the final call, and
        // Decode, which makes only the update call, would get nothing for its single block. The
        // setting comes after the init call that prepares the context.
        EVP_CIPHER_CTX_set_padding(FDec, 0);
    }
    void Encode(quint8* Block) {
        int Len = 0;
        // Codes one 16-byte block over itself. ECB keeps nothing between blocks, so a context can
        // be used again and again after one SetKey.
        EVP_EncryptUpdate(FEnc, Block, &Len, Block, 16);
    }
    void Decode(quint8* Block) {
        int Len = 0;
        EVP_DecryptUpdate(FDec, Block, &Len, Block, 16);
    }

private:
    EVP_CIPHER_CTX* FEnc;
    EVP_CIPHER_CTX* FDec;
};

// Block comes by value, so the caller's bytes stay. It must be 16 bytes long. The key is cut or
// zero-padded to 16, the same rule the cipher under test has to follow: "TTestCipher" gives 11
// bytes and 5 zeros.
QByteArray AesEncode(const QByteArray& Key, QByteArray Block) {
    QByteArray K = Key.left(16);
    K.resize(16, '\0');
    TAesBlock Aes;
    Aes.SetKey(reinterpret_cast<const quint8*>(K.constData()));
    Aes.Encode(reinterpret_cast<quint8*>(Block.data()));
    return Block;
}

QByteArray Xor(const QByteArray& A, const QByteArray& B) {
    // The result has the length of the shorter operand, which lets CtsByDefinition combine a short
    // tail with a full 16-byte block.
    QByteArray R(qMin(A.size(), B.size()), '\0');
    for (int I = 0; I < R.size(); ++I)
        R[I] = char(A[I] ^ B[I]);
    return R;
}

// The chaining step 3 written out from its definition, for the encipher side.
QByteArray CtsByDefinition(const QByteArray& Key, QByteArray F, const QByteArray& Plain) {
    QByteArray Out;
    // Integer division drops the tail: 55 bytes give 48 here and leave 7.
    const int Whole = Plain.size() / 16 * 16;
    for (int I = 0; I < Whole; I += 16) {
        // The plaintext block is combined with the feedback before it is enciphered, as in CBC.
        // The difference lies in the next feedback.
        const QByteArray C = AesEncode(Key, Xor(Plain.mid(I, 16), F));
        Out += C;
        // The new feedback is the cipher block combined with the old feedback, not the cipher
        // block alone. After two blocks it is C2 xor C1 xor the vector, so it depends on the whole
        // text so far.
        F = Xor(C, F);
    }
    // The tail is only combined with the enciphered feedback, so it keeps its length and needs no
    // padding. The last whole block stays as it is.
    if (Plain.size() > Whole) Out += Xor(Plain.mid(Whole), AesEncode(Key, F));
    return Out;
}

// What the self test of TTestCipher must give: keyed by its own name, no vector.
QByteArray TestCipherAnswer() {
    const QByteArray Key("TTestCipher");
    // With no vector given, the cipher enciphers a block of 0xFF bytes under the key and uses the
    // result. The expected answer has to start from the same value.
    const QByteArray IV = AesEncode(Key, QByteArray(16, '\xFF'));
    return CtsByDefinition(Key, IV, CipherTestBlock());
}

// Fits the raw AES block into the framework: the base class does modes, feedback and key checks,
// and this class supplies sizes, key set-up and the two block functions. Results can then be
// compared with AesEncode and CtsByDefinition, which do not use TCipher.
class TTestCipher : public TCipher {
public:
    const char* ClassName() const override { return "TTestCipher"; }
    // The schedule of 16 bytes is just the copy of the key in FUser. OpenSSL keeps the expanded
    // key in the contexts of FAes.
    void GetSizes(int& BlockSize, int& KeySize, int& ScheduleSize) const override {
        BlockSize = 16;
        KeySize = 16;
        ScheduleSize = 16;
    }
    QByteArray KnownAnswer() const override { return TestCipherAnswer(); }
    void EncodeBlock(quint8* Block) override { FAes.Encode(Block); }
    void DecodeBlock(quint8* Block) override { FAes.Decode(Block); }
    void Init(const void* Key, int Size, const void* IVector) override {
        // Has to come first. The copy below relies on Size being within 0 to 16 afterwards,
        // although the tests pass 40 and -3, and on FUser holding zeros, which become the padding
        // of a short key.
        StartKeySetup(Size);
        std::memcpy(FUser.get(), Key, size_t(Size));
        FAes.SetKey(FUser.get());
        // Has to come last: without a given vector it enciphers the 0xFF block through
        // EncodeBlock, and that needs FAes to be keyed.
        FinishKeySetup(IVector);
    }
    // Gives the tests a copy of the protected working buffer, so that they can see what Done() and
    // Protect() leave in it.
    QByteArray Scratch() const { return Bytes(FBuffer.get(), FBufSize); }
    // A copy of the key bytes held in FUser, used to check that Protect() wipes them.
    QByteArray Schedule() const { return Bytes(FUser.get(), FUserSize); }

private:
    TAesBlock FAes;
};

// A class whose known answer is wrong fails its self test.
class TWrongCipher : public TTestCipher {
public:
    // Keeps the name of the base class because the self test uses the name as the key. The coded
    // bytes are then the same, and only the changed answer can fail.
    const char* ClassName() const override { return "TTestCipher"; }
    QByteArray KnownAnswer() const override {
        QByteArray A = TestCipherAnswer();
        // Flips one bit in byte 31, the last of the 32, so a comparison that stopped early would
        // miss it.
        A[31] = char(A[31] ^ 1);
        return A;
    }
};

// Tells when it is freed.
class TCountedHash : public THash_MD4 {
public:
    explicit TCountedHash(bool* Freed) : FFreed(Freed) {}
    ~TCountedHash() override { *FFreed = true; }

private:
    // Points to a flag of the test, which has to outlive the object because the destructor writes
    // to it.
    bool* FFreed;
};

// Gives a cipher keyed with raw key bytes, without a password hash. An empty IV is passed on as
// null, so the cipher derives its vector from the key; any other IV has to hold a full 16-byte
// block.
TProtectionRef<TTestCipher> KeyedCipher(TCipherMode Mode, const QByteArray& Key, const QByteArray& IV = {}) {
    auto C = TCipher::Create<TTestCipher>();
    C->SetMode(Mode);
    C->Init(Key.constData(), int(Key.size()), IV.isEmpty() ? nullptr : IV.constData());
    return C;
}

// Writes to a separate buffer of the same size. The call moves the feedback, so a second one
// continues the chain unless Done() is called in between.
QByteArray Encode(TCipher& C, const QByteArray& In) {
    QByteArray Out(In.size(), '\0');
    C.EncodeBuffer(In.constData(), Out.data(), In.size());
    return Out;
}

// Must start from the same feedback as the encoding it undoes, so callers use Done() first where
// the mode chains.
QByteArray Decode(TCipher& C, const QByteArray& In) {
    QByteArray Out(In.size(), '\0');
    C.DecodeBuffer(In.constData(), Out.data(), In.size());
    return Out;
}

const QByteArray NistKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray NistIV = Hex("000102030405060708090a0b0c0d0e0f");
const QByteArray NistPlain = Hex("6bc1bee22e409f96e93d7e117393172a"
                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                 "f69f2445df4f9b17ad2b417be66c3710");

// ---- hashes ---------------------------------------------------------------

TEST(FrameworkHash, PublishedVectors) {
    // 80 bytes, more than one 64-byte hash block, so these cases run the block function on a full
    // block and then on the rest with its padding.
    const QByteArray Digits = QByteArray("1234567890").repeated(8);
    const struct {
        THashClass Class;
        QByteArray Message;
        const char* Digest;
    } Cases[] = {
        // MD4, RFC 1320 A.5.
        {HashClassOf<THash_MD4>(), "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {HashClassOf<THash_MD4>(), "a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {HashClassOf<THash_MD4>(), "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {HashClassOf<THash_MD4>(), "message digest", "d9130a8164549fe818874806e1c7014b"},
        {HashClassOf<THash_MD4>(), "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {HashClassOf<THash_MD4>(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {HashClassOf<THash_MD4>(), Digits, "e33b4ddc9c38f2199c3e7b164fcc0536"},
        // RIPEMD-128 and RIPEMD-256, as published with RIPEMD-160.
        {HashClassOf<THash_RipeMD128>(), "", "cdf26213a150dc3ecb610f18f6b38b46"},
        {HashClassOf<THash_RipeMD128>(), "abc", "c14a12199c66e4ba84636b0f69144c77"},
        {HashClassOf<THash_RipeMD128>(), "message digest", "9e327b3d6e523062afc1132d7df9d1b8"},
        {HashClassOf<THash_RipeMD128>(), Digits, "3f45ef194732c2dbb2c4a2c769795fa3"},
        {HashClassOf<THash_RipeMD256>(), "",
         "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        {HashClassOf<THash_RipeMD256>(), "abc",
         "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {HashClassOf<THash_RipeMD256>(), Digits,
         "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    };
    for (const auto& Case : Cases) {
        // Each case gets a new hash object, so a wrong digest cannot come from an earlier message.
        auto H = THash::Create(Case.Class);
        EXPECT_EQ(ToHex(H->CalcBuffer(Case.Message.constData(), Case.Message.size())), Case.Digest)
            << H->ClassName() << " of \"" << Case.Message.toStdString() << '"';
    }
}

TEST(FrameworkHash, KnownAnswersOfTheTestBlock) {
    const struct {
        THashClass Class;
        const char* Name;
        int Size;
        const char* Answer;
    } Cases[] = {
        {HashClassOf<THash_MD4>(), "THash_MD4", 16, "25eabfcc8cc96fd92dcf7ebd7f877c7c"},
        {HashClassOf<THash_RipeMD128>(), "THash_RipeMD128", 16, "cfa032cfd08f873a78df13e7ebcd980f"},
        {HashClassOf<THash_RipeMD256>(), "THash_RipeMD256", 32,
         "c3b1d7aca89a477a38d36d39ef00fb45fc4ec31a7121db9e1c76c5de998818c2"},
    };
    const QByteArray Block = CipherTestBlock();
    // Fixes the 32 bytes of the test block itself first. If this fails, the digests and the cipher
    // answers below it are wrong for that reason and not because of the algorithms.
    EXPECT_EQ(ToHex(Block), "3044ed6e45a496f5f635a2eb3d1a5dd6cb1d09822dbdf560c2b858a191f981b1");
    for (const auto& Case : Cases) {
        auto H = THash::Create(Case.Class);
        EXPECT_STREQ(H->ClassName(), Case.Name);
        EXPECT_EQ(H->DigestKeySize(), Case.Size);
        EXPECT_EQ(ToHex(H->CalcBuffer(Block.constData(), Block.size())), Case.Answer) << Case.Name;
        // The answer built into the class has to equal the one listed here; otherwise SelfTest()
        // could agree with a wrong constant.
        EXPECT_EQ(ToHex(H->KnownAnswer()), Case.Answer);
        EXPECT_TRUE(H->SelfTest()) << Case.Name;
    }
}

TEST(FrameworkHash, PiecesGiveTheDigestOfTheWhole) {
    const QByteArray Data = RandomBytes(300, 7);
    for (THashClass Class :
         {HashClassOf<THash_MD4>(), HashClassOf<THash_RipeMD128>(), HashClassOf<THash_RipeMD256>()}) {
        auto H = THash::Create(Class);
        const QByteArray Whole = H->CalcBuffer(Data.constData(), Data.size());
        // Splits on, before and after the 64-byte block edges and the 56-byte padding edge.
        for (int Split : {1, 55, 56, 57, 63, 64, 65, 128, 299}) {
            // Goes through Init, Calc and Done by hand, the three steps that have to give what
            // CalcBuffer gives in one call.
            H->Init();
            H->Calc(Data.constData(), Split);
            H->Calc(Data.constData(), 0);
            // A size of zero or below has to leave the running hash as it is. Were it counted, the
            // message length that goes into the padding would be wrong.
            H->Calc(Data.constData(), -5);
            H->Calc(Data.constData() + Split, Data.size() - Split);
            H->Done();
            EXPECT_EQ(H->Digest(), Whole) << H->ClassName() << " split at " << Split;
        }
        // Messages whose padding needs a second block.
        for (int Size : {55, 56, 63, 64}) {
            // Padding adds one marker byte and an 8-byte length: 55 bytes fill a block exactly (55
            // + 1 + 8 = 64), 56 need a second one. A and B are taken on both sides of such an
            // edge.
            const QByteArray A = H->CalcBuffer(Data.constData(), Size);
            const QByteArray B = H->CalcBuffer(Data.constData(), Size + 1);
            EXPECT_NE(A, B);
            EXPECT_EQ(A.size(), H->DigestKeySize());
        }
    }
}

TEST(FrameworkHash, IdentityIsTheCrcOfTheClassName) {
    // The value follows from the class name, not from hashed data, so renaming a class would
    // change it.
    EXPECT_EQ(THash::Create<THash_MD4>()->Identity(), 0x6678);
    EXPECT_EQ(THash::Create<THash_RipeMD256>()->Identity(), 0xA3B1);
}

// ---- the modes against NIST SP 800-38A with AES-128 ---------------------

TEST(FrameworkMode, NistCbcCfb8Ecb) {
    {
        // F.2.1 / F.2.2, CBC-AES128.
        auto C = KeyedCipher(cmCBC, NistKey, NistIV);
        const QByteArray Expected = Hex("7649abac8119b246cee98e9b12e9197d"
                                        "5086cb9b507219ee95db113a917678b2"
                                        "73bed6b8e3c1743b7116e69e22229516"
                                        "3ff1caa1681fac09120eca307586e1a7");
        EXPECT_EQ(ToHex(Encode(*C, NistPlain)), ToHex(Expected));
        // Back to the vector before deciphering. The same object then has to undo its own encoding
        // without a new key set-up.
        C->Done();
        EXPECT_EQ(Decode(*C, Expected), NistPlain);
    }
    {
        // F.3.7 / F.3.8, CFB8-AES128.
        auto C = KeyedCipher(cmCFB, NistKey, NistIV);
        // 18 bytes, not a multiple of 16. This CFB mode feeds back one byte at a time, so a text
        // of any length is coded without a special last block.
        const QByteArray Plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d");
        const QByteArray Expected = Hex("3b79424c9c0dd436bace9e0ed4586a4f32b9");
        EXPECT_EQ(ToHex(Encode(*C, Plain)), ToHex(Expected));
        C->Done();
        EXPECT_EQ(Decode(*C, Expected), Plain);
    }
    {
        // F.1.1 / F.1.2, ECB-AES128.
        auto C = KeyedCipher(cmECB, NistKey);
        const QByteArray Expected = Hex("3ad77bb40d7a3660a89ecaf32466ef97"
                                        "f5d3d58503b9699de785895a96fdbaaf"
                                        "43b1cd7f598ece23881b00e3ed030688"
                                        "7b0c785e27e8ad3f8223207104725dd4");
        EXPECT_EQ(ToHex(Encode(*C, NistPlain)), ToHex(Expected));
        // No Done() before this call: ECB does not use the feedback.
        EXPECT_EQ(Decode(*C, Expected), NistPlain);
    }
}

TEST(FrameworkMode, CbcAndCfb8MatchTheLibraryOverLongerData) {
    const QByteArray Data = RandomBytes(160, 3);
    const struct {
        TCipherMode Mode;
        const EVP_CIPHER* Evp;
    } Cases[] = {{cmCBC, EVP_aes_128_cbc()}, {cmCFB, EVP_aes_128_cfb8()}};
    for (const auto& Case : Cases) {
        auto C = KeyedCipher(Case.Mode, NistKey, NistIV);
        EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(Ctx, Case.Evp, nullptr, reinterpret_cast<const quint8*>(NistKey.constData()),
                           reinterpret_cast<const quint8*>(NistIV.constData()));
        EVP_CIPHER_CTX_set_padding(Ctx, 0);
        QByteArray Expected(Data.size(), '\0');
        int Len = 0;
        // 160 bytes are ten whole AES blocks, so the update call returns the complete result and
        // no final call is needed.
        EVP_EncryptUpdate(Ctx, reinterpret_cast<quint8*>(Expected.data()), &Len,
                          reinterpret_cast<const quint8*>(Data.constData()), int(Data.size()));
        EVP_CIPHER_CTX_free(Ctx);
        // Two calls: the feedback carries over from one to the next.
        QByteArray Out = Encode(*C, Data.left(64));
        // The first call ended after 64 bytes, on a block edge, so in CBC the remaining 96 bytes
        // go on with a whole block.
        Out += Encode(*C, Data.mid(64));
        EXPECT_EQ(ToHex(Out), ToHex(Expected)) << "mode " << int(Case.Mode);
    }
}

TEST(FrameworkMode, RijndaelClassInTheModesMatchesNist) {
    // The program's own AES class under the same three modes.
    const struct {
        TCipherMode Mode;
        bool WithVector;
        QByteArray Plain;
        const char* Expected;
    } Cases[] = {
        {cmCBC, true, NistPlain.left(32), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {cmCFB, true, NistPlain.left(18), "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
        {cmECB, false, NistPlain.left(32),
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
    };
    for (const auto& Case : Cases) {
        auto C = TCipher::Create<TCipher_Rijndael>();
        C->SetMode(Case.Mode);
        // The class takes keys of up to 32 bytes, but 16 have to run as AES-128. Padding to 32
        // would give AES-256 and other results. ECB gets no vector because it uses none.
        C->Init(NistKey.constData(), 16, Case.WithVector ? NistIV.constData() : nullptr);
        const QByteArray Out = Encode(*C, Case.Plain);
        EXPECT_EQ(ToHex(Out), Case.Expected) << "mode " << int(Case.Mode);
        C->Done();
        EXPECT_EQ(Decode(*C, Out), Case.Plain) << "mode " << int(Case.Mode);
    }
}

// ---- cmCTS --------------------------------------------------------------

TEST(FrameworkCts, MatchesItsDefinition) {
    const QByteArray Key = RandomBytes(16, 11);
    const QByteArray Plain = RandomBytes(16 * 3 + 7, 12);
    auto C = KeyedCipher(cmCTS, Key);
    // No vector: the vector is the enciphered 0xFF block.
    const QByteArray IV = AesEncode(Key, QByteArray(16, '\xFF'));
    // Key set-up leaves the vector and the feedback equal, so coding starts from the vector.
    EXPECT_EQ(Bytes(C->Vector(), 16), IV);
    EXPECT_EQ(Bytes(C->Feedback(), 16), IV);
    // 55 bytes give three chained blocks and a tail of 7, so both branches of the definition are
    // compared.
    EXPECT_EQ(ToHex(Encode(*C, Plain)), ToHex(CtsByDefinition(Key, IV, Plain)));
}

TEST(FrameworkCts, RoundTripsOverBlocksAndTails) {
    const QByteArray Key = RandomBytes(16, 21);
    // 0 to 3 whole blocks, each with tails of 0, 1, 7 and 15 bytes.
    for (int Blocks = 0; Blocks <= 3; ++Blocks) {
        for (int Tail : {0, 1, 7, 15}) {
            // Runs from 0 to 63 bytes. The sizes below 16 have no whole block, so the tail is
            // combined with the enciphered vector alone.
            const int Size = Blocks * 16 + Tail;
            // The seed depends on the size, so each size has a text of its own and a failing one
            // can be reproduced.
            const QByteArray Plain = RandomBytes(Size, quint32(100 + Size));
            auto C = KeyedCipher(cmCTS, Key);
            const QByteArray Cipher = Encode(*C, Plain);
            EXPECT_EQ(Cipher.size(), Size);
            // An empty text cannot differ from its encoding. A single byte could stay the same by
            // chance, but key and text are fixed, so the outcome does not vary between runs.
            if (Size > 0) {
                EXPECT_NE(Cipher, Plain) << Size;
            }
            C->Done();
            EXPECT_EQ(Decode(*C, Cipher), Plain) << Blocks << " blocks, tail " << Tail;
            // In place, the same bytes.
            C->Done();
            QByteArray InPlace = Plain;
            C->EncodeBuffer(InPlace.constData(), InPlace.data(), InPlace.size());
            EXPECT_EQ(InPlace, Cipher);
            C->Done();
            C->DecodeBuffer(InPlace.constData(), InPlace.data(), InPlace.size());
            EXPECT_EQ(InPlace, Plain);
        }
    }
}

TEST(FrameworkCts, ShortBufferIsXoredWithTheEncipheredFeedback) {
    const QByteArray Key = RandomBytes(16, 31);
    auto C = KeyedCipher(cmCTS, Key);
    const QByteArray Plain("short");
    // Taken before encoding, because the call may move the feedback. With 5 bytes there is no
    // whole block, so the expected result is the text combined with the first 5 bytes of this
    // enciphered block.
    const QByteArray Stream = AesEncode(Key, Bytes(C->Feedback(), 16));
    EXPECT_EQ(Encode(*C, Plain), Xor(Plain, Stream));
}

TEST(FrameworkMode, ZeroBytesMoveNoFeedback) {
    for (TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
        auto C = KeyedCipher(Mode, NistKey);
        QByteArray Data = RandomBytes(40, 5);
        Encode(*C, Data.left(20)); // the feedback has moved away from the vector
        // A copy, since the two calls below work on the same feedback buffer.
        const QByteArray Feedback = Bytes(C->Feedback(), 16);
        const QByteArray Before = Data;
        // An empty piece in the middle of a sequence must leave both the data and the chain alone,
        // or the pieces after it would be coded differently.
        C->EncodeBuffer(Data.constData(), Data.data(), 0);
        C->DecodeBuffer(Data.constData(), Data.data(), 0);
        EXPECT_EQ(Data, Before);
        EXPECT_EQ(Bytes(C->Feedback(), 16), Feedback) << "mode " << int(Mode);
    }
}

// What a whole block becomes depends only on the vector and the blocks up to it. The 9-byte tail
// takes nothing from the block before it, so the long result begins with the shorter ones.
TEST(FrameworkCts, FirstWholeBlocksEqualThoseBlocksAlone) {
    const QByteArray Key = RandomBytes(16, 41);
    const QByteArray Plain = RandomBytes(16 * 3 + 9, 42);
    auto C = KeyedCipher(cmCTS, Key);
    const QByteArray Long = Encode(*C, Plain);
    for (int Blocks = 1; Blocks <= 3; ++Blocks) {
        C->Done();
        EXPECT_EQ(Encode(*C, Plain.left(Blocks * 16)), Long.left(Blocks * 16)) << Blocks;
    }
    // Equal inputs from the same vector give equal results.
    C->Done();
    EXPECT_EQ(Encode(*C, Plain), Long);
}

TEST(FrameworkCts, FeedbackCarriesOverUntilDone) {
    const QByteArray Key = RandomBytes(16, 51);
    const QByteArray Plain = RandomBytes(48, 52);
    auto C = KeyedCipher(cmCTS, Key);
    const QByteArray Whole = Encode(*C, Plain);
    C->Done();
    // The first piece is one whole block, so the second starts at a block edge. The feedback left
    // by the first call is what joins them.
    QByteArray Pieces = Encode(*C, Plain.left(16));
    Pieces += Encode(*C, Plain.mid(16));
    EXPECT_EQ(Pieces, Whole);
    // Without Done the same input codes differently.
    EXPECT_NE(Encode(*C, Plain), Whole);
}

TEST(FrameworkMode, EveryModeRoundTripsAndMacModesWriteNothing) {
    const QByteArray Key = RandomBytes(16, 61);
    for (TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
        // In these three modes the result is the feedback itself, and the destination buffer is
        // not touched.
        const bool Mac = Mode == cmCTSMAC || Mode == cmCBCMAC || Mode == cmCFBMAC;
        for (int Size : {1, 15, 16, 17, 48, 53}) {
            const QByteArray Plain = RandomBytes(Size, quint32(Size));
            auto C = KeyedCipher(Mode, Key);
            // Filled with a known byte, so that a single byte written by a MAC mode would show.
            QByteArray Out(Size, 'x');
            C->EncodeBuffer(Plain.constData(), Out.data(), Size);
            // Taken before Done(), which would set it back to the vector and lose the value that
            // the MAC modes are compared by.
            const QByteArray EncFeedback = Bytes(C->Feedback(), 16);
            C->Done();
            if (Mac) {
                EXPECT_EQ(Out, QByteArray(Size, 'x')) << "mode " << int(Mode);
                EXPECT_NE(EncFeedback, Bytes(C->Vector(), 16));
                // Deciphering moves the feedback exactly as enciphering.
                QByteArray Out2(Size, 'y');
                C->DecodeBuffer(Plain.constData(), Out2.data(), Size);
                EXPECT_EQ(Out2, QByteArray(Size, 'y'));
                EXPECT_EQ(Bytes(C->Feedback(), 16), EncFeedback);
            } else {
                EXPECT_EQ(Decode(*C, Out), Plain) << "mode " << int(Mode) << " size " << Size;
            }
        }
    }
}

// ---- key set-up, Protect, Done, the hash --------------------------------

TEST(FrameworkCipher, CreateProtectsAndKnowsItsSizes) {
    auto C = TCipher::Create<TTestCipher>();
    EXPECT_FALSE(C->Initialized());
    EXPECT_FALSE(C->HasHashKey());
    // cmCTS is the mode of an object on which SetMode was never called.
    EXPECT_EQ(C->Mode(), cmCTS);
    EXPECT_EQ(C->BufSize(), 16);
    EXPECT_EQ(C->KeySize(), 16);
    EXPECT_EQ(C->UserSize(), 16);
    // The vector is the plain 0xFF block until a key is set. Only Init can encipher it, so vector
    // and feedback are the same for each new object.
    EXPECT_EQ(Bytes(C->Vector(), 16), QByteArray(16, '\xFF'));
    EXPECT_EQ(Bytes(C->Feedback(), 16), QByteArray(16, '\xFF'));
    EXPECT_EQ(C->Scratch(), QByteArray(16, '\0'));
    EXPECT_EQ(C->Schedule(), QByteArray(16, '\0'));
    EXPECT_EQ(TCipher::MaxKeySize<TTestCipher>(), 16);
    EXPECT_EQ(TCipher::Create(CipherClassOf<TTestCipher>())->KeySize(), 16);
}

TEST(FrameworkCipher, ProtectWipesAndUninitialises) {
    auto C = TCipher::Create<TTestCipher>(QByteArray("password"));
    ASSERT_TRUE(C->Initialized());
    ASSERT_TRUE(C->HasHashKey());
    // Coding first fills the feedback and the working buffer. Otherwise the checks after Protect()
    // would hold for buffers that were never used.
    Encode(*C, RandomBytes(20, 1));
    EXPECT_NE(C->Schedule(), QByteArray(16, '\0'));
    // Returns the object to the state of CreateProtectsAndKnowsItsSizes: no key, vector and
    // feedback at 0xFF, working buffer and key copy zero. It has to be keyed again before it can
    // code.
    C->Protect();
    EXPECT_FALSE(C->Initialized());
    EXPECT_FALSE(C->HasHashKey());
    EXPECT_EQ(Bytes(C->Vector(), 16), QByteArray(16, '\xFF'));
    EXPECT_EQ(Bytes(C->Feedback(), 16), QByteArray(16, '\xFF'));
    EXPECT_EQ(C->Scratch(), QByteArray(16, '\0'));
    EXPECT_EQ(C->Schedule(), QByteArray(16, '\0'));
}

TEST(FrameworkCipher, DoneBringsTheFeedbackBackToTheVector) {
    auto C = KeyedCipher(cmCTS, NistKey);
    const QByteArray Vector = Bytes(C->Vector(), 16);
    Encode(*C, RandomBytes(32, 2));
    const QByteArray Moved = Bytes(C->Feedback(), 16);
    ASSERT_NE(Moved, Vector);
    C->Done();
    EXPECT_EQ(Bytes(C->Feedback(), 16), Vector);
    // Done() leaves the last feedback in the working buffer before it resets the feedback, so the
    // closing value of a run is still there afterwards.
    EXPECT_EQ(C->Scratch(), Moved);
    // A second Done with the feedback at the vector changes nothing.
    C->Done();
    // The second call finds the feedback already at the vector and does nothing. If it copied
    // again, the saved value would be overwritten by the vector.
    EXPECT_EQ(C->Scratch(), Moved);
}

TEST(FrameworkCipher, FinishKeySetupVectors) {
    auto C = TCipher::Create<TTestCipher>();
    C->Init(NistKey.constData(), 16, NistIV.constData());
    // A given vector is taken as it is. Only a missing one is derived by enciphering.
    EXPECT_EQ(Bytes(C->Vector(), 16), NistIV);
    EXPECT_EQ(Bytes(C->Feedback(), 16), NistIV);
    // The object's own vector after Protect: the 0xFF block, not enciphered.
    C->Init(NistKey.constData(), 16, C->Vector());
    // NistIV is gone although it stood in the vector when the call was made. The pointer leads
    // into the object, whose vector is reset to 0xFF before it is read. A caller who wants to keep
    // a vector has to copy it first.
    EXPECT_EQ(Bytes(C->Vector(), 16), QByteArray(16, '\xFF'));
    EXPECT_TRUE(C->Initialized());
    C->Init(NistKey.constData(), 16, nullptr);
    EXPECT_EQ(Bytes(C->Vector(), 16), AesEncode(NistKey, QByteArray(16, '\xFF')));
}

TEST(FrameworkCipher, LongKeysAreCutShortKeysPadded) {
    const QByteArray Plain = RandomBytes(40, 9);
    const QByteArray Long = RandomBytes(40, 10);
    // The first 16 of the 40 bytes are the whole key, so both objects have to code alike. This is
    // the behaviour with CheckCipherKeySize off.
    auto A = KeyedCipher(cmCTS, Long);
    auto B = KeyedCipher(cmCTS, Long.left(16));
    EXPECT_EQ(Encode(*A, Plain), Encode(*B, Plain));
    auto Short = KeyedCipher(cmCTS, QByteArray("abc"));
    auto Padded = KeyedCipher(cmCTS, QByteArray("abc").leftJustified(16, '\0'));
    EXPECT_EQ(Encode(*Short, Plain), Encode(*Padded, Plain));
    // A negative size is an empty key.
    auto Negative = TCipher::Create<TTestCipher>();
    // The pointer is valid but none of its bytes may be used. A negative size that reached the
    // copy in Init would turn into a huge one, so it has to be raised to 0 before that.
    Negative->Init(Long.constData(), -3, nullptr);
    auto Empty = KeyedCipher(cmCTS, QByteArray(16, '\0'));
    EXPECT_EQ(Encode(*Negative, Plain), Encode(*Empty, Plain));
}

TEST(FrameworkCipher, InitKeyHashesThePassword) {
    // The last byte lies outside ASCII. The password is hashed as the bytes it holds, without a
    // change of encoding.
    const QByteArray Password("geheim \xE4");
    const QByteArray Plain = RandomBytes(37, 13);
    auto C = TCipher::Create<TTestCipher>();
    EXPECT_EQ(C->HashClass(), HashClassOf<THash_RipeMD256>());
    // The cipher creates its hash object on demand and keeps it, so this is a plain pointer that
    // the test must not free.
    THash* H = C->Hash();
    EXPECT_EQ(C->Hash(), H); // kept
    C->InitKey(Password, nullptr);
    EXPECT_TRUE(C->HasHashKey());
    EXPECT_TRUE(C->Initialized());
    const QByteArray Digest =
        THash::Create<THash_RipeMD256>()->CalcBuffer(Password.constData(), Password.size());
    // No plain digest stays in the hash object.
    EXPECT_NE(H->Digest(), Digest);
    // RIPEMD-256 gives 32 bytes and this cipher takes 16, so the first half of the digest is the
    // key. An object keyed with those bytes directly has to code alike.
    auto Raw = KeyedCipher(cmCTS, Digest.left(16));
    // Keyed through Init, so the flag stays off: it tells a key made from a password from a raw
    // one.
    EXPECT_FALSE(Raw->HasHashKey());
    const QByteArray Expected = Encode(*Raw, Plain);
    EXPECT_EQ(Encode(*C, Plain), Expected);
    // Create with a password keys alike.
    auto Created = TCipher::Create<TTestCipher>(Password);
    EXPECT_EQ(Encode(*Created, Plain), Expected);

    // Another hash class; an empty one means RIPEMD-256 again.
    C->SetHashClass(HashClassOf<THash_MD4>());
    EXPECT_EQ(C->HashClass(), HashClassOf<THash_MD4>());
    // Hash() now gives an object of the new class. H from above belongs to the former hash class
    // and is not used after the change.
    EXPECT_STREQ(C->Hash()->ClassName(), "THash_MD4");
    C->InitKey(Password, NistIV.constData());
    // An MD4 digest is 16 bytes, exactly the key size, so nothing is cut here. Both sides get the
    // same explicit vector.
    auto Md4 = KeyedCipher(
        cmCTS, THash::Create<THash_MD4>()->CalcBuffer(Password.constData(), Password.size()), NistIV);
    EXPECT_EQ(Encode(*C, Plain), Encode(*Md4, Plain));
    C->SetHashClass(nullptr);
    EXPECT_EQ(C->HashClass(), HashClassOf<THash_RipeMD256>());
    EXPECT_STREQ(C->Hash()->ClassName(), "THash_RipeMD256");
}

TEST(FrameworkCipher, SelfTest) {
    EXPECT_TRUE(TCipher::SelfTest<TTestCipher>());
    // The class can be named as a template argument or passed as a value, and both ways have to
    // lead to the same test.
    EXPECT_TRUE(TCipher::SelfTest(CipherClassOf<TTestCipher>()));
    EXPECT_FALSE(TCipher::SelfTest<TWrongCipher>());
}

TEST(FrameworkCipher, ExceptionTexts) {
    auto C = TCipher::Create<TTestCipher>();
    QByteArray Data(8, 'a');
    // Takes any call that should fail for want of a key, so that encoding, decoding and CodeBuffer
    // are held to the same code and text. The message starts with the class name of the object.
    auto ExpectNotInitialized = [](const auto& Call) {
        try {
            Call();
            ADD_FAILURE() << "no exception";
        } catch (const ECipherException& E) {
            EXPECT_EQ(E.ErrorCode(), 3);
            EXPECT_EQ(E.Message(),
                      QStringLiteral("TTestCipher is not initialized call Init() or InitKey() before."));
        }
    };
    ExpectNotInitialized([&] { C->EncodeBuffer(Data.constData(), Data.data(), Data.size()); });
    ExpectNotInitialized([&] { C->DecodeBuffer(Data.constData(), Data.data(), Data.size()); });
    ExpectNotInitialized([&] { C->CodeBuffer(Data.data(), Data.size(), paEncode); });
    // The refusal comes before anything is written, so the buffer still holds the input.
    EXPECT_EQ(Data, QByteArray(8, 'a'));

    // The strict key check, off by default, raises error 2 instead of cutting.
    CheckCipherKeySize = true;
    const QByteArray Long(17, 'k');
    try {
        C->Init(Long.constData(), Long.size(), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ECipherException& E) {
        EXPECT_EQ(E.ErrorCode(), 2);
        // The range in the text is built from the key size of the class, 16 here. The line break
        // is part of the message.
        EXPECT_EQ(E.Message(), QStringLiteral("Length from Encryptionkey is invalid.\r\n"
                                              "Keysize for TTestCipher must be to 0-16 bytes"));
    }
    // 16 bytes are the limit itself and pass under the strict check; 17 did not.
    C->Init(Long.constData(), 16, nullptr);
    EXPECT_TRUE(C->Initialized());
    // The setting is global. Left on, it would make later tests in the same process fail wherever
    // they pass a long key and expect it to be cut.
    CheckCipherKeySize = false;
    C->Init(Long.constData(), Long.size(), nullptr);
    EXPECT_TRUE(C->Initialized());
}

// ---- protection chain, references, buffer/stream/file actions ----------

TEST(FrameworkProtection, CircularChainIsRefusedAndLeftAsItWas) {
    auto A = THash::Create<THash_MD4>();
    auto B = TCipher::Create<TTestCipher>(QByteArray("pw"), A.get());
    auto Top = THash::Create<THash_RipeMD128>(B.get());
    EXPECT_EQ(B->Protection(), A.get());
    EXPECT_EQ(Top->Protection(), B.get());
    // The chain is Top to B to A, so each of the three would lead back to A: over two steps
    // through Top, over one through B, and directly when A is given itself.
    for (TProtection* Loop : {static_cast<TProtection*>(Top.get()), static_cast<TProtection*>(B.get()),
                              static_cast<TProtection*>(A.get())}) {
        try {
            A->SetProtection(Loop);
            ADD_FAILURE() << "no exception";
        } catch (const EProtection& E) {
            EXPECT_EQ(E.Message(),
                      QStringLiteral("Circular Protection detected, Protection Object is invalid."));
        }
        // A is still without a protection after the refusal, so the next round starts from the
        // same chain.
        EXPECT_EQ(A->Protection(), nullptr);
    }
    // A chain that does not come back is accepted.
    auto Other = THash::Create<THash_MD4>();
    A->SetProtection(Other.get());
    EXPECT_EQ(A->Protection(), Other.get());
}

TEST(FrameworkProtection, ReferencesKeepChainedObjects) {
    // Declared first, so it is destroyed after the references and the hash can still write to it.
    bool Freed = false;
    TProtectionRef<THash> Chained(new TCountedHash(&Freed));
    auto C = TCipher::Create<TTestCipher>(QByteArray("pw"), Chained.get());
    // One reference is held by Chained, the other by the cipher that has the hash as its
    // protection.
    EXPECT_EQ(Chained->RefCount(), 2);
    Chained.reset();
    EXPECT_FALSE(Freed);
    TProtectionRef<TCipher> Copy = C;
    // Copy still holds the cipher, and the cipher holds the hash. Only when Copy goes are both
    // freed, the hash as part of the cipher's clean-up.
    C.reset();
    EXPECT_FALSE(Freed);
    Copy.reset();
    EXPECT_TRUE(Freed);
}

TEST(FrameworkProtection, CodeBufferRunsTheChainInOrder) {
    const QByteArray Plain = RandomBytes(100, 71);
    auto Hash = THash::Create<THash_RipeMD128>();
    auto C = TCipher::Create<TTestCipher>(QByteArray("pw"), Hash.get());
    QByteArray Data = Plain;
    // The return value is the number of bytes coded. Starting at C is enough, since it passes the
    // buffer on to the hash in its chain.
    EXPECT_EQ(C->CodeBuffer(Data.data(), Data.size(), paEncode), 100);
    // The chained hash worked first, then the cipher.
    QByteArray Expected = Plain;
    auto LoneHash = THash::Create<THash_RipeMD128>();
    LoneHash->CodeBuffer(Expected.data(), Expected.size(), paEncode);
    auto LoneCipher = TCipher::Create<TTestCipher>(QByteArray("pw"));
    // Hash first and cipher second is the order that encoding through the chain has to follow.
    // Turning the two round would give other bytes.
    LoneCipher->CodeBuffer(Expected.data(), Expected.size(), paEncode);
    EXPECT_EQ(Data, Expected);
    // Decoding runs the other way round and gives the input back.
    C->CodeBuffer(Data.data(), Data.size(), paDecode);
    // Nobody called Done() between the two directions, so CodeBuffer has to start each run from
    // the vector by itself.
    EXPECT_EQ(Data, Plain);
    // An action outside FActions leaves this object's part out.
    C->SetActions({paDecode});
    QByteArray OnlyHash = Plain;
    // With only paDecode allowed, the cipher leaves the data alone but still lets the chained hash
    // work, so the result equals that of the hash by itself.
    C->CodeBuffer(OnlyHash.data(), OnlyHash.size(), paEncode);
    QByteArray HashAlone = Plain;
    LoneHash->CodeBuffer(HashAlone.data(), HashAlone.size(), paEncode);
    EXPECT_EQ(OnlyHash, HashAlone);
}

TEST(FrameworkProtection, HashScrambleReplacesPiecesByTheirDigests) {
    const QByteArray Plain = RandomBytes(40, 81);
    auto H = THash::Create<THash_MD4>();
    QByteArray Data = Plain;
    H->CodeBuffer(Data.data(), Data.size(), paScramble);
    auto Ref = THash::Create<THash_MD4>();
    // 40 bytes are split by the 16-byte digest size into 16, 16 and 8. Each piece is replaced by
    // its own digest, and the last digest is cut to 8 bytes so that the length stays the same.
    const QByteArray Expected = Ref->CalcBuffer(Plain.constData(), 16) +
                                Ref->CalcBuffer(Plain.constData() + 16, 16) +
                                Ref->CalcBuffer(Plain.constData() + 32, 8).left(8);
    EXPECT_EQ(Data, Expected);
}

TEST(FrameworkProtection, HashKeyStreamRoundTripsAndIgnoresChunking) {
    const QByteArray Plain = RandomBytes(9000, 85);
    auto H = THash::Create<THash_RipeMD256>();
    QByteArray Whole = Plain;
    H->CodeBuffer(Whole.data(), Whole.size(), paEncode);
    EXPECT_NE(Whole, Plain);
    // Through a stream, in 4096-byte chunks: the same bytes.
    QByteArray Streamed = Plain;
    // The buffer works directly on Streamed, so the coded bytes can be compared there afterwards.
    QBuffer Device(&Streamed);
    Device.open(QIODevice::ReadWrite);
    // No destination means that the stream is coded in place, and -1 stands for its whole length.
    // 9000 bytes make two chunks of 4096 and one of 808, and the key stream has to run on from
    // chunk to chunk.
    H->CodeStream(&Device, nullptr, -1, paEncode);
    EXPECT_EQ(Streamed, Whole);
    H->CodeBuffer(Whole.data(), Whole.size(), paDecode);
    EXPECT_EQ(Whole, Plain);
}

TEST(FrameworkProtection, CodeStreamInChunksWithProgress) {
    const QByteArray Plain = RandomBytes(10000, 91);
    std::vector<std::tuple<TProtection*, qint64, qint64>> Calls;
    // The hook is global and writes to the local Calls. It is therefore removed right after the
    // one call it is meant to watch, before Calls goes out of scope.
    SetProtectionProgress(
        [&](TProtection* Sender, qint64 Done, qint64 Total) { Calls.emplace_back(Sender, Done, Total); });
    auto C = TCipher::Create<TTestCipher>(QByteArray("stream"));
    QByteArray SourceBytes = Plain;
    QBuffer Source(&SourceBytes);
    Source.open(QIODevice::ReadWrite);
    QByteArray DestBytes;
    QBuffer Dest(&DestBytes);
    Dest.open(QIODevice::ReadWrite);
    C->CodeStream(&Source, &Dest, -1, paEncode);
    SetProtectionProgress({});

    using Call = std::tuple<TProtection*, qint64, qint64>;
    // One report comes before the start, one after each chunk (4096, 8192, then the remaining 1808
    // up to 10000), and a last one with both numbers 0 marks the end.
    const std::vector<Call> Expected = {{C.get(), 0, 10000},
                                        {C.get(), 4096, 10000},
                                        {C.get(), 8192, 10000},
                                        {C.get(), 10000, 10000},
                                        {C.get(), 0, 0}};
    EXPECT_EQ(Calls, Expected);
    EXPECT_EQ(SourceBytes, Plain);
    auto Whole = TCipher::Create<TTestCipher>(QByteArray("stream"));
    // The chunk size of 4096 is a multiple of 16, so no partial block arises between chunks and
    // the stream gives the same bytes as one call over the whole.
    EXPECT_EQ(DestBytes, Encode(*Whole, Plain));

    // In place (no destination), from position 0 whatever the current one.
    Dest.seek(1234);
    // Coding starts at the beginning although the position was moved to 1234. Starting there would
    // leave the first bytes enciphered.
    C->CodeStream(&Dest, nullptr, -1, paDecode);
    EXPECT_EQ(DestBytes, Plain);

    // A hash only reads: paCalc writes nothing and gives the digest.
    auto H = THash::Create<THash_RipeMD256>();
    C->CodeStream(&Source, nullptr, 0, paCalc); // nothing at all for a zero size
    QByteArray Before = SourceBytes;
    H->CodeStream(&Source, nullptr, -1, paCalc);
    EXPECT_EQ(SourceBytes, Before);
    // The digest stays readable from the hash object after the stream has been read.
    EXPECT_EQ(H->Digest(), THash::Create<THash_RipeMD256>()->CalcBuffer(Plain.constData(), Plain.size()));
}

// Returns nothing because ASSERT_TRUE can only be used in a void function. A failure ends this
// helper but not the calling test. The file is flushed and closed when F goes out of scope.
void FrameworkWriteFile(const QString& Name, const QByteArray& Data) {
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

// A file that cannot be opened gives an empty array, the same as an empty file. The callers
// compare with data that are not empty, so a missing file still fails.
QByteArray FrameworkReadFile(const QString& Name) {
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

TEST(FrameworkProtection, CodeFileToAnotherFileAndInPlace) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString SourceName = Dir.filePath("plain.bin");
    const QString DestName = Dir.filePath("coded.bin");
    const QByteArray Plain = RandomBytes(5000, 101);
    FrameworkWriteFile(SourceName, Plain);
    FrameworkWriteFile(DestName, QByteArray(9000, 'z')); // a longer old destination is cut
    auto C = TCipher::Create<TTestCipher>(QByteArray("file"));
    C->CodeFile(SourceName, DestName, paEncode);
    const QByteArray Coded = FrameworkReadFile(DestName);
    auto Whole = TCipher::Create<TTestCipher>(QByteArray("file"));
    // The result has exactly the length of the source, so the rest of the 9000 old bytes must be
    // gone.
    EXPECT_EQ(Coded, Encode(*Whole, Plain));
    EXPECT_EQ(FrameworkReadFile(SourceName), Plain);
    // A blank destination codes the source in place.
    C->CodeFile(DestName, QString(), paDecode);
    EXPECT_EQ(FrameworkReadFile(DestName), Plain);
    // The source is opened before there is anything to code, so a missing one raises an exception
    // instead of giving an empty result.
    EXPECT_THROW(C->CodeFile(Dir.filePath("missing.bin"), DestName, paEncode), EFOpenError);
}

// Codes like a simple stream cipher and fails once a set number of bytes
// has gone through, as a read error or a full disk would midway.
class TFailingProtection : public TProtection {
public:
    explicit TFailingProtection(qint64 FailAfter) : FFailAfter(FailAfter) {}
    const char* ClassName() const override { return "TFailingProtection"; }
    // Checks the limit before it changes the buffer, so a failing chunk stays uncoded. The action
    // is ignored because combining with 0x5A twice gives the old byte back: encoding and decoding
    // are the same step.
    void ApplyAction(void* Buffer, qint64 Size, TPAction) override {
        if (FDone + Size > FFailAfter) throw EStreamError(QStringLiteral("Stream write error"));
        auto* P = static_cast<quint8*>(Buffer);
        for (qint64 I = 0; I < Size; ++I)
            P[I] ^= 0x5A;
        FDone += Size;
    }

private:
    qint64 FFailAfter;
    // Counts the bytes over all calls and is never set back, so one object serves for one run
    // only. The tests make a new one each time.
    qint64 FDone = 0;
};

TEST(FrameworkProtection, CodeFileFailingMidwayLeavesTheOldFileByteIdentical) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString SourceName = Dir.filePath("plain.bin");
    const QString DestName = Dir.filePath("coded.bin");
    // 20000 bytes are four chunks of 4096 and one of 3616, so the failure in the third chunk comes
    // with data still to follow.
    const QByteArray Plain = RandomBytes(20000, 103);
    const QByteArray OldDest = RandomBytes(7000, 104);
    FrameworkWriteFile(SourceName, Plain);
    FrameworkWriteFile(DestName, OldDest);
    // Only the owner may read and write the source. The check at the end needs this setting, as it
    // asks whether the replaced file has kept it.
    QFile::setPermissions(SourceName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    struct TCase {
        const char* Name;
        QString Dest;
    };
    // An empty name and the name of the source both mean coding in place, where a partial write
    // would destroy the only copy of the data.
    const TCase Cases[] = {{"separate target", DestName}, {"in place", QString()}, {"same name", SourceName}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Two chunks of 4096 bytes are coded, the third fails.
        auto Failing = TProtectionRef<TProtection>(new TFailingProtection(3 * 4096 - 1));
        // The limit is 12287. Two chunks bring the count to 8192, and the third would make it
        // 12288, so it is refused after output for two chunks already exists.
        EXPECT_THROW(Failing->CodeFile(SourceName, Case.Dest, paEncode), EStreamError);
        EXPECT_EQ(FrameworkReadFile(SourceName), Plain);
        // In the two in-place cases this file has no part in the call; it still has to hold the
        // old bytes after each round.
        EXPECT_EQ(FrameworkReadFile(DestName), OldDest);
        // Nothing half-written is left beside the files.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("coded.bin"), QStringLiteral("plain.bin")}));
    }
    // The same coding without a failure replaces the file whole and keeps its mode.
    auto Whole = TProtectionRef<TProtection>(new TFailingProtection(Plain.size()));
    // The limit equals the file size and only a larger sum fails, so all 20000 bytes go through.
    Whole->CodeFile(SourceName, QString(), paEncode);
    QByteArray Expected = Plain;
    for (char& C : Expected)
        C = char(quint8(C) ^ 0x5A);
    EXPECT_EQ(FrameworkReadFile(SourceName), Expected);
    // A newly created file would often be readable by group and others. Finding neither bit set
    // shows that the replacement took over the permissions of the file it stands for.
    EXPECT_FALSE(QFile::permissions(SourceName) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

} // namespace
