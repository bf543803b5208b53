// The block ciphers: every raw block function against the vectors published
// with its algorithm, the cipher classes against their self-test answers,
// and the key rules the stored databases depend on.
#include "core/db/BlockCiphers.h"

#include "testing/TestSupport.h"
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using vexatest::Hex;
using vexatest::ToHex;

namespace {

// QByteArray::data() detaches a shared array first, so a block copied from another, as with Y = X,
// is coded without changing its source. The pointer holds only as long as the array is neither
// resized nor destroyed.
quint8* Bytes(QByteArray& Data) {
    return reinterpret_cast<quint8*>(Data.data());
}

// A const array picks this overload. constData() does not detach, so keys are handed over without
// a copy and cannot be written through the pointer.
const quint8* Bytes(const QByteArray& Data) {
    return reinterpret_cast<const quint8*>(Data.constData());
}

// Key, Plain and Cipher are hex text in lower case, because the text from ToHex is compared with
// Plain and Cipher directly. Plain and Cipher hold exactly one block, and the length of Key
// decides how many key bytes are passed on.
struct TVector {
    const char* Name;
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Codes one block both ways with an OpenSSL algorithm keyed afresh.
void CheckEvpVector(TEvpAlgorithm Algorithm, const TVector& V) {
    SCOPED_TRACE(V.Name);
    const QByteArray Key = Hex(V.Key);
    TEvpBlockCipher Cipher;
    Cipher.SetKey(TCipherLibrary::Default(), Algorithm, Bytes(Key), int(Key.size()));
    QByteArray Block = Hex(V.Plain);
    // EncodeBlock gets a bare pointer and no length, so a vector of the wrong size would be coded
    // past the end of the array. The assertion leaves only this helper; the loop in the calling
    // test goes on with the next vector.
    ASSERT_EQ(Cipher.BlockSize(), Block.size());
    Cipher.EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), V.Cipher);
    // Deciphers the bytes just produced, not V.Cipher, so a wrong encipherment usually shows as
    // two failures.
    Cipher.DecodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), V.Plain);
}

// One algorithm value serves the three variants, and the number of key bytes selects between them:
// 32 hex digits give 16 bytes and AES-128, 48 give 24 and AES-192, 64 give 32 and AES-256.
TEST(BlockCipherVectors, aesMatchesFips197AppendixC) {
    const TVector Vectors[] = {
        {"AES-128", "009e604a6e419cd6a010ed980eea3d8a", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"AES-192", "009e604a6e419cd6a010ed980eea3d8a1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"AES-256", "009e604a6e419cd6a010ed980eea3d8a101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const TVector& V : Vectors)
        CheckEvpVector(eaAES, V);
}

// These keys are 8 bytes long, as is the block. Blowfish takes other lengths too, so the size
// passed to SetKey is part of the key; rekeyingAContextEqualsAFreshOne covers 1 to 56 bytes.
TEST(BlockCipherVectors, blowfishMatchesTheDesignersSet) {
    const TVector Vectors[] = {
        {"zero", "0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ones", "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"odd", "3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    };
    for (const TVector& V : Vectors)
        CheckEvpVector(eaBlowfish, V);
}

// The key stays fixed and a single plaintext bit moves. Bits count from the most significant one,
// so bit 1 is 0x80 in the first byte and bit 2 is 0x40.
TEST(BlockCipherVectors, desMatchesSp80017VariablePlaintext) {
    const TVector Vectors[] = {
        {"bit 1", "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"bit 2", "0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    };
    for (const TVector& V : Vectors)
        CheckEvpVector(eaDES, V);
}

TEST(BlockCipherVectors, desIgnoresParityBits) {
    // 0101… and 0000… differ only in the parity bits.
    TEvpBlockCipher A, B;
    const QByteArray KeyA = Hex("0101010101010101"), KeyB = Hex("0000000000000000");
    A.SetKey(TCipherLibrary::Default(), eaDES, Bytes(KeyA), 8);
    B.SetKey(TCipherLibrary::Default(), eaDES, Bytes(KeyB), 8);
    QByteArray X = Hex("8000000000000000"), Y = X;
    A.EncodeBlock(Bytes(X));
    B.EncodeBlock(Bytes(Y));
    EXPECT_EQ(X, Y);
}

TEST(BlockCipherVectors, tripleDesClassMatchesSp80067Example) {
    // Three keys, three blocks of "The qufck brown fox jump" in ECB.
    auto Cipher = TCipher::Create<TCipher_3DES>();
    const QByteArray Key = Hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    // A null vector lets the cipher make its own, which ECB then does not use. The 24 key bytes
    // are K1, K2 and K3 in that order, 8 bytes each.
    Cipher->Init(Key.constData(), int(Key.size()), nullptr);
    Cipher->SetMode(cmECB);
    QByteArray Data = Hex("5468652071756663"
                          "6b2062726f776e20"
                          "666f78206a756d70");
    // The 24 bytes are three whole 8-byte blocks, so no partial block arises. No Done() is needed
    // before deciphering either, because ECB carries nothing from one block to the next.
    Cipher->EncodeBuffer(Data.constData(), Data.data(), Data.size());
    EXPECT_EQ(ToHex(Data), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
    Cipher->DecodeBuffer(Data.constData(), Data.data(), Data.size());
    EXPECT_EQ(Data, QByteArray("The qufck brown fox jump"));
}

TEST(BlockCipherVectors, twofishStandardScheduleMatchesThePaper) {
    const TVector Vectors[] = {
        {"128 zero", "00000000000000000000000000000000", "00000000000000000000000000000000",
         "9f589f5cf6122c32b6bfec2f2ae8c35a"},
        {"192", "0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
         "cfd1d2e5a9be9cdf501f13b892bd2248"},
        {"256", "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
         "00000000000000000000000000000000", "37527be0052334b89f0cfccae87cfa20"},
    };
    for (const TVector& V : Vectors) {
        SCOPED_TRACE(V.Name);
        const QByteArray Key = Hex(V.Key);
        auto Schedule = std::make_unique<TTwofishSchedule>();
        // twDoubleB selects the key schedule of the published algorithm, and only that one can
        // match these vectors. The stored databases go with twHalfB, whose results differ.
        TwofishSetKey(*Schedule, Bytes(Key), int(Key.size()), twDoubleB);
        QByteArray Block = Hex(V.Plain);
        TwofishEncode(*Schedule, Bytes(Block));
        EXPECT_EQ(ToHex(Block), V.Cipher);
        TwofishDecode(*Schedule, Bytes(Block));
        EXPECT_EQ(ToHex(Block), V.Plain);
    }
}

// In the published schedule each pair of round keys comes from two values A and B: the even word
// is A + B, the odd word is built from A + 2B. A variant that changes only the factor of B
// therefore leaves the even words and the key-dependent S part alone.
TEST(BlockCipherVectors, twofishStoredScheduleDiffersOnlyInTheOddWords) {
    const QByteArray Key = Hex("0123456789abcdeffedcba98765432100011223344556677");
    auto Published = std::make_unique<TTwofishSchedule>();
    auto Stored = std::make_unique<TTwofishSchedule>();
    TwofishSetKey(*Published, Bytes(Key), int(Key.size()), twDoubleB);
    TwofishSetKey(*Stored, Bytes(Key), int(Key.size()), twHalfB);
    EXPECT_EQ(std::memcmp(Published->S, Stored->S, sizeof(Stored->S)), 0);
    // Covers the 20 even words 0, 2, ... 38. The index is added to the message because a bare word
    // value would not tell which round key is wrong.
    for (int I = 0; I < 40; I += 2)
        EXPECT_EQ(Published->K[I], Stored->K[I]) << I;
    int OddDiffering = 0;
    // Counts the differing words among 1, 3, ... 39 and asks for all 20. Two odd words could agree
    // by chance under some other key, so this count belongs to the key chosen above.
    for (int I = 1; I < 40; I += 2)
        OddDiffering += Published->K[I] != Stored->K[I];
    EXPECT_EQ(OddDiffering, 20);
}

TEST(BlockCipherVectors, squareMatchesTheReferenceVector) {
    const QByteArray Key = Hex("009e604a6e419cd6a010ed980eea3d8a");
    TSquareSchedule Schedule;
    SquareSetKey(Schedule, Bytes(Key), int(Key.size()));
    // The key bytes also serve as the plaintext. Coding detaches Block from Key, so Key keeps its
    // bytes for the comparison after deciphering.
    QByteArray Block = Key;
    SquareEncode(Schedule, Bytes(Block));
    EXPECT_EQ(ToHex(Block), "7c3491d94994e70f0ec2e7a5ccb5a14f");
    SquareDecode(Schedule, Bytes(Block));
    EXPECT_EQ(Block, Key);
}

TEST(BlockCipherVectors, shortKeysAreZeroPaddedInTheHandMadeCiphers) {
    const QByteArray Short = Hex("0102030405"), Padded16 = Hex("01020304050000000000000000000000");
    TSquareSchedule A, B;
    SquareSetKey(A, Bytes(Short), int(Short.size()));
    SquareSetKey(B, Bytes(Padded16), 16);
    // Compares the schedules byte for byte instead of one coded block, so a difference in a single
    // round key shows at once. The 5-byte key has to be filled up with 11 zero bytes for this to
    // hold.
    EXPECT_EQ(std::memcmp(&A, &B, sizeof(A)), 0);

    // Twofish pads 17 bytes to 24 and an empty key to 16 zero bytes.
    const QByteArray Key17 = Hex("0102030405060708090a0b0c0d0e0f1011");
    // Twofish keys are brought up to the next of the lengths 16, 24 and 32, so 17 bytes need 7
    // more to reach 24, not 15 to reach 32.
    const QByteArray Key24 = Key17 + QByteArray(7, '\0');
    auto T17 = std::make_unique<TTwofishSchedule>(), T24 = std::make_unique<TTwofishSchedule>();
    TwofishSetKey(*T17, Bytes(Key17), 17, twHalfB);
    TwofishSetKey(*T24, Bytes(Key24), 24, twHalfB);
    EXPECT_EQ(std::memcmp(T17.get(), T24.get(), sizeof(TTwofishSchedule)), 0);
    const QByteArray Zero16(16, '\0');
    // The same two schedule objects are keyed again, so the new key has to replace all that the
    // 24-byte key left behind. A null pointer is allowed here because the size is 0 and no key
    // byte may be read.
    TwofishSetKey(*T17, nullptr, 0, twHalfB);
    TwofishSetKey(*T24, Bytes(Zero16), 16, twHalfB);
    EXPECT_EQ(std::memcmp(T17.get(), T24.get(), sizeof(TTwofishSchedule)), 0);
}

TEST(CipherLibrary, withoutTheLegacyProviderDesAndBlowfishRaiseAndAesStillWorks) {
    QTemporaryDir NoModules;
    ASSERT_TRUE(NoModules.isValid());
    // The library is pointed at an empty directory for its modules, so OpenSSL finds no legacy
    // provider there. DES and Blowfish come from that provider in OpenSSL 3, while AES comes from
    // the default one.
    TCipherLibrary Library(NoModules.path());
    EXPECT_FALSE(Library.HasLegacy());
    const QByteArray Key = Hex("0001020304050607");
    for (TEvpAlgorithm Algorithm : {eaDES, eaBlowfish}) {
        TEvpBlockCipher Cipher;
        // Written as try and catch instead of EXPECT_THROW because the message is examined too: it
        // has to name the provider that is absent.
        try {
            Cipher.SetKey(Library, Algorithm, Bytes(Key), 8);
            ADD_FAILURE() << "keyed without the legacy provider";
        } catch (const ECipherUnavailable& E) {
            EXPECT_TRUE(E.Message().contains("legacy")) << E.Message().toStdString();
        }
        // A refused key must leave the object unkeyed, or a later block call would run on a
        // context that was never set up.
        EXPECT_FALSE(Cipher.Keyed());
    }
    const QByteArray AesKey = Hex("009e604a6e419cd6a010ed980eea3d8a");
    TEvpBlockCipher Aes;
    // Keyed from the same restricted library, not from Default(), which shows that the failure is
    // confined to the algorithms of the legacy provider.
    Aes.SetKey(Library, eaAES, Bytes(AesKey), 16);
    QByteArray Block = Hex("00112233445566778899aabbccddeeff");
    Aes.EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(CipherLibrary, withoutTheLegacyProviderDesAndBlowfishClassesStayUnkeyed) {
    QTemporaryDir NoModules;
    ASSERT_TRUE(NoModules.isValid());
    TCipherLibrary Library(NoModules.path());
    // The cipher classes take no library argument, so the restricted library has to be installed
    // for the whole program. Install returns the one it replaces, which must be put back
    // afterwards.
    TCipherLibrary* Before = TCipherLibrary::Install(&Library);
    // Puts the former library back on every way out of the test, also after an exception. Restore
    // is declared after Library and so is destroyed before it; the installed pointer therefore
    // never outlives the object it points to.
    struct TRestore {
        TCipherLibrary* Before;
        ~TRestore() { TCipherLibrary::Install(Before); }
    } Restore{Before};

    for (TCipherClass Class : {CipherClassOf<TCipher_1DES>(), CipherClassOf<TCipher_3DES>(),
                               CipherClassOf<TCipher_3TDES>(), CipherClassOf<TCipher_Blowfish>()}) {
        auto Cipher = TCipher::Create(Class);
        SCOPED_TRACE(Cipher->ClassName());
        EXPECT_THROW(Cipher->InitKey("secret", nullptr), ECipherUnavailable);
        EXPECT_FALSE(Cipher->Initialized());
        // Nothing passes through in plain: coding refuses.
        QByteArray Data = "a value that must not be stored in plain";
        try {
            // The object was created but its key set-up failed. Error code 3 is the "not
            // initialized" error, so the caller gets an exception instead of data that were left
            // uncoded.
            Cipher->EncodeBuffer(Data.constData(), Data.data(), Data.size());
            ADD_FAILURE() << "coded without a key";
        } catch (const ECipherException& E) {
            EXPECT_EQ(E.ErrorCode(), 3);
        }
        // Create with a password keys the object at once, so the missing provider must surface
        // here as well and not first when data are coded.
        EXPECT_THROW(TCipher::Create(Class, "secret"), ECipherUnavailable);
    }
    // AES comes from the default provider, which is built in.
    auto Rijndael = TCipher::Create<TCipher_Rijndael>("secret");
    EXPECT_TRUE(Rijndael->Initialized());
}

TEST(CipherLibrary, theProgramsContextHasBothProviders) {
    // The DES and Blowfish vectors keyed through Default() need the legacy provider, so a failure
    // here explains failures there.
    EXPECT_TRUE(TCipherLibrary::Default().HasLegacy());
}

TEST(CipherLibrary, rekeyingAContextEqualsAFreshOne) {
    // Across AES key lengths and Blowfish key lengths the kept contexts must
    // give what a new context gives.
    struct TCase {
        TEvpAlgorithm Algorithm;
        std::vector<int> Lengths;
    };
    // The orders are chosen for the changes between them. AES goes down, up and down again, which
    // switches the variant each time; Blowfish goes from 56 bytes to 1, where a kept length or
    // leftover key bytes would show; DES changes only the key bytes.
    const TCase Cases[] = {{eaAES, {32, 16, 24, 16}}, {eaBlowfish, {16, 56, 1, 8, 16}}, {eaDES, {8, 8}}};
    for (const TCase& C : Cases) {
        TEvpBlockCipher Kept;
        int Round = 0;
        for (int Length : C.Lengths) {
            SCOPED_TRACE(testing::Message() << int(C.Algorithm) << " length " << Length);
            QByteArray Key(Length, '\0');
            // Round grows with each byte and carries on over the lengths. The first AES key runs
            // 0, 18, 36, ... and, after its 32 bytes, the second key starts at 32. Each key
            // therefore differs from the one the kept context held before.
            for (int I = 0; I < Length; ++I)
                Key[I] = char(17 * I + Round++);
            TEvpBlockCipher Fresh;
            Kept.SetKey(TCipherLibrary::Default(), C.Algorithm, Bytes(Key), Length);
            Fresh.SetKey(TCipherLibrary::Default(), C.Algorithm, Bytes(Key), Length);
            // Cuts the text to one block: 16 bytes for AES, 8 for Blowfish and DES.
            QByteArray A = QByteArray("0123456789abcdef").left(Kept.BlockSize()), B = A;
            Kept.EncodeBlock(Bytes(A));
            Fresh.EncodeBlock(Bytes(B));
            EXPECT_EQ(A, B);
            // Deciphering with the kept object checks that rekeying reached both directions and
            // not only enciphering.
            Kept.DecodeBlock(Bytes(A));
            EXPECT_EQ(A, QByteArray("0123456789abcdef").left(Kept.BlockSize()));
        }
    }
}

// ---------------------------------------------------------------- classes

struct TClassCase {
    const char* Name;
    TCipherClass Class;
    // Sizes in bytes: Block is compared with BufSize(), Key with KeySize() and MaxKeySize(),
    // Schedule with UserSize(). Key is the longest key the class takes, not the only one.
    int Block, Key, Schedule;
};

// The table drives the tests below, so a class added here is covered by each loop over it.
// TCipher_3TDES codes 24 bytes at a time, three 8-byte lanes, and its schedule of 768 is three
// times the 256 of TCipher_1DES.
const TClassCase ClassCases[] = {
    {"TCipher_Rijndael", CipherClassOf<TCipher_Rijndael>(), 16, 32, 480},
    {"TCipher_Blowfish", CipherClassOf<TCipher_Blowfish>(), 8, 56, 4168},
    {"TCipher_1DES", CipherClassOf<TCipher_1DES>(), 8, 8, 256},
    {"TCipher_3DES", CipherClassOf<TCipher_3DES>(), 8, 24, 768},
    {"TCipher_3TDES", CipherClassOf<TCipher_3TDES>(), 24, 24, 768},
    {"TCipher_Twofish", CipherClassOf<TCipher_Twofish>(), 16, 32, 4256},
    {"TCipher_Square", CipherClassOf<TCipher_Square>(), 16, 16, 288},
};

TEST(BlockCipherClasses, sizesAndNamesFollowTheTable) {
    for (const TClassCase& C : ClassCases) {
        SCOPED_TRACE(C.Name);
        // Created without a password, the object knows its sizes but has no key, which the last
        // check of the loop confirms.
        auto Cipher = TCipher::Create(C.Class);
        EXPECT_STREQ(Cipher->ClassName(), C.Name);
        EXPECT_EQ(Cipher->BufSize(), C.Block);
        EXPECT_EQ(Cipher->KeySize(), C.Key);
        EXPECT_EQ(Cipher->UserSize(), C.Schedule);
        // MaxKeySize takes the class alone, for callers that need the limit before they hold a
        // cipher. It must agree with what an object of that class reports.
        EXPECT_EQ(TCipher::MaxKeySize(C.Class), C.Key);
        EXPECT_FALSE(Cipher->Initialized());
    }
}

TEST(BlockCipherClasses, everySelfTestReproducesItsKnownAnswer) {
    for (const TClassCase& C : ClassCases) {
        SCOPED_TRACE(C.Name);
        EXPECT_TRUE(TCipher::SelfTest(C.Class));
        // The same by hand, so that a failure shows the bytes.
        auto Cipher = TCipher::Create(C.Class);
        // Each class is keyed with its own name, so renaming a class would change its known
        // answer. The lengths differ as well: "TCipher_Square" gives 14 bytes for a 16-byte key,
        // "TCipher_1DES" gives 12 for an 8-byte one.
        Cipher->Init(C.Name, int(std::strlen(C.Name)), nullptr);
        QByteArray Data = CipherTestBlock();
        // The test block is 32 bytes. That is a whole number of blocks for sizes 8 and 16, but for
        // the 24-byte TCipher_3TDES it is one block and a tail of 8, so its answer covers the tail
        // as well.
        Cipher->EncodeBuffer(Data.constData(), Data.data(), Data.size());
        EXPECT_EQ(ToHex(Data), ToHex(Cipher->KnownAnswer()));
    }
    // "TCipher_Rijndael" is 16 bytes: the self test runs AES-128.
    auto Rijndael = TCipher::Create<TCipher_Rijndael>();
    EXPECT_TRUE(Rijndael->SelfTestInstance());
    EXPECT_EQ(Rijndael->Rounds(), 10);
}

TEST(BlockCipherClasses, everyClassRoundTripsEveryLengthFromTheVector) {
    QByteArray Plain;
    for (int I = 0; I < 100; ++I)
        Plain.append(char(I * 7 + 3));
    for (const TClassCase& C : ClassCases) {
        auto Cipher = TCipher::Create(C.Class, "password");
        // The lengths lie on and around the edges of the block sizes 8, 16 and 24, with an empty
        // buffer and a single byte as the smallest cases.
        for (int Length : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 48, 100}) {
            SCOPED_TRACE(testing::Message() << C.Name << " length " << Length);
            QByteArray Data = Plain.left(Length);
            Cipher->EncodeBuffer(Data.constData(), Data.data(), Data.size());
            EXPECT_EQ(Data.size(), Length);
            // A few bytes can come out unchanged by chance, one byte in about 256 cases, so the
            // difference is asked for only from 8 bytes on.
            if (Length >= 8) {
                EXPECT_NE(Data, Plain.left(Length));
            }
            // Sets the feedback back to the vector. Without it deciphering would start from where
            // enciphering ended and give other bytes.
            Cipher->Done();
            Cipher->DecodeBuffer(Data.constData(), Data.data(), Data.size());
            Cipher->Done();
            EXPECT_EQ(Data, Plain.left(Length));
        }
    }
}

// Long values decipher in runs of blocks handed to the library at once: the
// result equals deciphering one block per call, in place or into another
// buffer, across the end of a run and with a partial last block.
TEST(BlockCipherClasses, longValuesDecipherInRunsAsBlockByBlock) {
    QByteArray Plain;
    // 10007 leaves a partial last block for each block size in the table: 7 bytes over for 8 and
    // 16, and 23 over for 24 (416 blocks are 9984).
    for (int I = 0; I < 10007; ++I)
        Plain.append(char((I * 131 + 17) >> 2));
    for (const TClassCase& C : ClassCases) {
        SCOPED_TRACE(C.Name);
        auto Cipher = TCipher::Create(C.Class, "password");
        QByteArray Coded = Plain;
        Cipher->EncodeBuffer(Coded.constData(), Coded.data(), Coded.size());
        Cipher->Done();
        // One block per call: the feedback carries on between the calls.
        QByteArray ByBlock = Coded;
        const int B = Cipher->BufSize();
        for (qsizetype At = 0; At < ByBlock.size(); At += B) {
            // The last step is shorter than a block, 7 or 23 bytes. Only that one may be partial,
            // since the pieces have to meet at block edges to match a single call.
            const qsizetype Len = std::min<qsizetype>(B, ByBlock.size() - At);
            Cipher->DecodeBuffer(ByBlock.constData() + At, ByBlock.data() + At, Len);
        }
        Cipher->Done();
        EXPECT_EQ(ByBlock, Plain);
        QByteArray InPlace = Coded;
        Cipher->DecodeBuffer(InPlace.constData(), InPlace.data(), InPlace.size());
        Cipher->Done();
        EXPECT_EQ(InPlace, Plain);
        QByteArray Other(Coded.size(), '\0');
        Cipher->DecodeBuffer(Coded.constData(), Other.data(), Coded.size());
        Cipher->Done();
        EXPECT_EQ(Other, Plain);
    }
}

TEST(BlockCipherClasses, rijndaelRoundsAndPaddingFollowTheKeyLength) {
    struct TCase {
        int Size, Rounds, Padded;
    };
    // The rounds step up at 16 and 24 bytes: 16 still gives 10 rounds and 17 gives 12, 24 still
    // gives 12 and 25 gives 14. A 40-byte key is cut to 32.
    const TCase Cases[] = {{0, 10, 16},  {5, 10, 16},  {16, 10, 16}, {17, 12, 24},
                           {24, 12, 24}, {25, 14, 32}, {32, 14, 32}, {40, 14, 32}};
    QByteArray Long;
    for (int I = 0; I < 40; ++I)
        Long.append(char(I + 1));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Size);
        auto Cut = TCipher::Create<TCipher_Rijndael>();
        Cut->Init(Long.constData(), C.Size, nullptr);
        EXPECT_EQ(Cut->Rounds(), C.Rounds);
        // The same as the key zero-padded to the rounds' length.
        QByteArray Padded = Long.left(std::min(C.Size, 32));
        // For size 17 this appends 7 zero bytes to reach 24. For size 40 the key was already cut
        // to 32 and nothing is appended.
        Padded.append(QByteArray(C.Padded - Padded.size(), '\0'));
        auto Whole = TCipher::Create<TCipher_Rijndael>();
        Whole->Init(Padded.constData(), int(Padded.size()), nullptr);
        QByteArray A(16, 'x'), B(16, 'x');
        // EncodeBlock codes the bare block without mode or feedback, so only the two key schedules
        // are compared.
        Cut->EncodeBlock(Bytes(A));
        Whole->EncodeBlock(Bytes(B));
        EXPECT_EQ(A, B);
    }
}

TEST(BlockCipherClasses, classesGiveTheRawFunctionsResults) {
    // FIPS 197 through the class, ECB on one block.
    auto Rijndael = TCipher::Create<TCipher_Rijndael>();
    const QByteArray Key = Hex("009e604a6e419cd6a010ed980eea3d8a101112131415161718191a1b1c1d1e1f");
    Rijndael->Init(Key.constData(), 32, nullptr);
    EXPECT_EQ(Rijndael->Rounds(), 14);
    QByteArray Block = Hex("00112233445566778899aabbccddeeff");
    Rijndael->EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), "8ea2b7ca516745bfeafc49904b496089");

    auto Des = TCipher::Create<TCipher_1DES>();
    const QByteArray DesKey = Hex("0101010101010101");
    Des->Init(DesKey.constData(), 8, nullptr);
    Block = Hex("8000000000000000");
    Des->EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), "95f8a5e5dd31d900");

    auto Square = TCipher::Create<TCipher_Square>();
    const QByteArray SquareKey = Hex("009e604a6e419cd6a010ed980eea3d8a");
    Square->Init(SquareKey.constData(), 16, nullptr);
    Block = SquareKey;
    Square->EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), "7c3491d94994e70f0ec2e7a5ccb5a14f");

    // Made with new because the schedule variant is a constructor argument. Setup is then called
    // by hand, before the key is set, and the reference takes over the object.
    TProtectionRef<TCipher_Twofish> Twofish(new TCipher_Twofish(twDoubleB));
    Twofish->Setup({}, nullptr);
    Twofish->Init(nullptr, 0, nullptr);
    Block = QByteArray(16, '\0');
    Twofish->EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), "9f589f5cf6122c32b6bfec2f2ae8c35a");

    auto Blowfish = TCipher::Create<TCipher_Blowfish>();
    const QByteArray BfKey(8, '\0');
    Blowfish->Init(BfKey.constData(), 8, nullptr);
    Block = QByteArray(8, '\0');
    Blowfish->EncodeBlock(Bytes(Block));
    EXPECT_EQ(ToHex(Block), "4ef997456198dd78");
}

TEST(BlockCipherClasses, blowfishKeepsTheKeyLengthInsteadOfPadding) {
    const char* Name = "TCipher_Blowfish";
    QByteArray Padded(Name);
    // The name is 16 bytes long, so 40 zero bytes follow. Blowfish repeats the key bytes as they
    // are through its set-up, so trailing zeros make a different key and padding would change what
    // is coded.
    Padded.append(QByteArray(56 - Padded.size(), '\0'));
    auto Short = TCipher::Create<TCipher_Blowfish>();
    auto Long = TCipher::Create<TCipher_Blowfish>();
    Short->Init(Name, 16, nullptr);
    Long->Init(Padded.constData(), 56, nullptr);
    QByteArray A(8, 'a'), B(8, 'a');
    Short->EncodeBlock(Bytes(A));
    Long->EncodeBlock(Bytes(B));
    EXPECT_NE(A, B);

    // An empty key keys the cipher all the same (as one zero byte).
    auto Empty = TCipher::Create<TCipher_Blowfish>();
    Empty->Init(nullptr, 0, nullptr);
    EXPECT_TRUE(Empty->Initialized());
}

TEST(BlockCipherClasses, sixteenByteKeyGivesTripleDesAZeroThirdKey) {
    const QByteArray K12 = Hex("0123456789abcdef23456789abcdef01");
    const QByteArray WithZero = K12 + QByteArray(8, '\0');
    // This is the usual two-key form K1, K2, K1. It must not match the 16-byte key, whose third
    // part is filled with zeros; using K1 there would make data stored under such keys unreadable.
    const QByteArray WithK1 = K12 + K12.left(8);
    const QByteArray Plain24 = "twenty-four bytes here!!";
    for (TCipherClass Class : {CipherClassOf<TCipher_3DES>(), CipherClassOf<TCipher_3TDES>()}) {
        auto Sixteen = TCipher::Create(Class), Zero = TCipher::Create(Class), Two = TCipher::Create(Class);
        SCOPED_TRACE(Sixteen->ClassName());
        Sixteen->Init(K12.constData(), 16, nullptr);
        Zero->Init(WithZero.constData(), 24, nullptr);
        Two->Init(WithK1.constData(), 24, nullptr);
        QByteArray A = Plain24, B = Plain24, C = Plain24;
        // The 24 bytes are three blocks for TCipher_3DES but one block for TCipher_3TDES, and the
        // padding rule has to hold for both.
        Sixteen->EncodeBuffer(A.constData(), A.data(), 24);
        Zero->EncodeBuffer(B.constData(), B.data(), 24);
        Two->EncodeBuffer(C.constData(), C.data(), 24);
        EXPECT_EQ(A, B);
        EXPECT_NE(A, C);
    }
    // And by hand: DES(K1), DES⁻¹(K2), DES with the zero key.
    TEvpBlockCipher D1, D2, D3;
    const QByteArray Zero8(8, '\0');
    D1.SetKey(TCipherLibrary::Default(), eaDES, Bytes(K12), 8);
    // K2 starts at byte 8 of the same array. D2 deciphers in the middle step, so the three calls
    // below must keep this order and direction.
    D2.SetKey(TCipherLibrary::Default(), eaDES, Bytes(K12) + 8, 8);
    D3.SetKey(TCipherLibrary::Default(), eaDES, Bytes(Zero8), 8);
    QByteArray Expected = Plain24.left(8);
    D1.EncodeBlock(Bytes(Expected));
    D2.DecodeBlock(Bytes(Expected));
    D3.EncodeBlock(Bytes(Expected));
    auto Triple = TCipher::Create<TCipher_3DES>();
    Triple->Init(K12.constData(), 16, nullptr);
    QByteArray Block = Plain24.left(8);
    Triple->EncodeBlock(Bytes(Block));
    EXPECT_EQ(Block, Expected);
}

TEST(BlockCipherClasses, tripleLanesKeepTheThirdLaneAsPlainTripleDes) {
    const QByteArray Key = Hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    auto Lanes = TCipher::Create<TCipher_3TDES>();
    auto Triple = TCipher::Create<TCipher_3DES>();
    Lanes->Init(Key.constData(), 24, nullptr);
    Triple->Init(Key.constData(), 24, nullptr);
    QByteArray Block = "The qufck brown fox jump";
    Lanes->EncodeBlock(Bytes(Block));
    // Bytes 16 to 23 form the third lane. Only words 1 and 2 (bytes 4 to 11) change places between
    // the passes, so this lane runs through the three keys undisturbed and can be checked against
    // TCipher_3DES.
    QByteArray Third = QByteArray("The qufck brown fox jump").mid(16);
    Triple->EncodeBlock(Bytes(Third));
    EXPECT_EQ(Block.mid(16), Third);
    // Words 1 and 2 mix the first two lanes: they are not triple DES alone.
    QByteArray First = QByteArray("The qufck brown fox jump").left(8);
    Triple->EncodeBlock(Bytes(First));
    EXPECT_NE(Block.left(8), First);
    Lanes->DecodeBlock(Bytes(Block));
    EXPECT_EQ(Block, QByteArray("The qufck brown fox jump"));
}

// 3TDES that also exchanges words 3 and 4 between the passes.
class TCipher_3TDESAllWords : public TCipher_3TDES {
public:
    void EncodeBlock(quint8* Block) override {
        Pass(Block, true, 0);
        Swap(Block);
        Pass(Block, false, 1);
        Swap(Block);
        Pass(Block, true, 2);
    }
    // Undoes EncodeBlock from its end: the keys run 2, 1, 0 and each pass has the opposite
    // direction. Swap is its own inverse and stays as it is.
    void DecodeBlock(quint8* Block) override {
        Pass(Block, false, 2);
        Swap(Block);
        Pass(Block, true, 1);
        Swap(Block);
        Pass(Block, false, 0);
    }

private:
    // Runs one DES pass with a single key index over the three 8-byte lanes, at offsets 0, 8 and
    // 16.
    void Pass(quint8* Block, bool Encode, int Key) {
        for (int Lane = 0; Lane < 3; ++Lane)
            Encode ? DESEncode(Key, Block + 8 * Lane) : DESDecode(Key, Block + 8 * Lane);
    }
    static void Swap(quint8* Block) {
        // Word 1 changes places with word 2 (bytes 4 to 7 with 8 to 11) and word 3 with word 4
        // (bytes 12 to 15 with 16 to 19). The second exchange reaches into the third lane, which
        // TCipher_3TDES leaves alone.
        for (int Word : {1, 3}) {
            quint8 T[4];
            std::memcpy(T, Block + 4 * Word, 4);
            std::memcpy(Block + 4 * Word, Block + 4 * Word + 4, 4);
            std::memcpy(Block + 4 * Word + 4, T, 4);
        }
    }
};

TEST(BlockCipherClasses, publishedVariantsFailTheSelfTest) {
    TProtectionRef<TCipher_Twofish> Standard(new TCipher_Twofish(twDoubleB));
    Standard->Setup({}, nullptr);
    // The known answer belongs to the twHalfB schedule, so the published one has to fail. That
    // keeps a change to the standard schedule from passing unnoticed.
    EXPECT_FALSE(Standard->SelfTestInstance());

    TProtectionRef<TCipher_Twofish> Stored(new TCipher_Twofish(twHalfB));
    Stored->Setup({}, nullptr);
    EXPECT_TRUE(Stored->SelfTestInstance());

    TProtectionRef<TCipher_3TDESAllWords> AllWords(new TCipher_3TDESAllWords());
    AllWords->Setup({}, nullptr);
    // The class inherits its name and known answer, so the self test uses the same key and expects
    // the same bytes. Only the extra exchange of words can make it fail.
    EXPECT_FALSE(AllWords->SelfTestInstance());
}

TEST(BlockCipherClasses, rekeyingEqualsAFreshObject) {
    // A kept object keyed again (a long key, then a short one) must code as
    // one keyed only with the second key.
    const QByteArray First(40, '\x5a'), Second = "short";
    for (const TClassCase& C : ClassCases) {
        SCOPED_TRACE(C.Name);
        auto Kept = TCipher::Create(C.Class), Fresh = TCipher::Create(C.Class);
        Kept->Init(First.constData(), int(First.size()), nullptr);
        Kept->Init(Second.constData(), int(Second.size()), nullptr);
        Fresh->Init(Second.constData(), int(Second.size()), nullptr);
        QByteArray A = CipherTestBlock(), B = A;
        Kept->EncodeBuffer(A.constData(), A.data(), A.size());
        Fresh->EncodeBuffer(B.constData(), B.data(), B.size());
        EXPECT_EQ(A, B);
    }
}

} // namespace
