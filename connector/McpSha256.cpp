/*
 * Computes SHA-256 digests and HMAC-SHA-256, and overwrites memory that held sensitive bytes.
 * Update gathers input into 64-byte blocks for Block, and Final pads, writes out the digest and
 * wipes the state, so a TMcpSha256 object serves for one digest only.
 */
#include "connector/McpSha256.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// N must lie between 1 and 31, because a shift by 32 is undefined.
inline uint32_t Rotr(uint32_t X, int N) { return (X >> N) | (X << (32 - N)); }

} // namespace

TMcpSha256::TMcpSha256()
    : FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes 64 bytes into FState. Words are read with the high byte first, so 61 62 63 80 becomes
// 0x61626380 on any machine; the additions wrap at 32 bits, as the algorithm requires.
void TMcpSha256::Block(const uint8_t* Data) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(Data[4 * i]) << 24 | uint32_t(Data[4 * i + 1]) << 16 | uint32_t(Data[4 * i + 2]) << 8 |
               uint32_t(Data[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4], f = FState[5],
             g = FState[6], h = FState[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    FState[4] += e;
    FState[5] += f;
    FState[6] += g;
    FState[7] += h;
    WipeBytes(w, sizeof w);
}

// Input may come in pieces of any size; a part block waits in FBuffer. Size 0 changes nothing.
void TMcpSha256::Update(const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    FLength += Size;
    while (Size > 0) {
        size_t take = std::min(Size, sizeof FBuffer - FBuffered);
        std::memcpy(FBuffer + FBuffered, p, take);
        FBuffered += take;
        p += take;
        Size -= take;
        if (FBuffered == sizeof FBuffer) {
            Block(FBuffer);
            FBuffered = 0;
        }
    }
}

TMcpDigest TMcpSha256::Final() {
    // Taken before the padding, because Update counts the padding bytes in FLength too.
    const uint64_t bits = FLength * 8;
    const uint8_t one = 0x80, zero = 0;
    Update(&one, 1);
    // Leaves 8 bytes for the length. For "abc", 3 bytes and 0x80 make 4, and 52 zeros reach 56.
    // With 60 bytes of input the count is 61, so 3 zeros complete that block and 56 more fill the
    // next.
    while (FBuffered != 56)
        Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (56 - 8 * i));
    Update(length, 8);
    TMcpDigest out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[size_t(4 * i + j)] = uint8_t(FState[i] >> (24 - 8 * j));
    WipeBytes(FBuffer, sizeof FBuffer);
    WipeBytes(FState, sizeof FState);
    return out;
}

TMcpDigest Sha256(const void* Data, size_t Size) {
    TMcpSha256 h;
    h.Update(Data, Size);
    return h.Final();
}

TMcpDigest HmacSha256(const void* Key, size_t KeySize, const void* Data, size_t Size) {
    uint8_t block[64] = {};
    // A key over 64 bytes is replaced by its 32-byte digest; a shorter one keeps the zeros behind
    // it. An empty key skips the copy, so Key may then be null.
    if (KeySize > sizeof block) {
        TMcpDigest k = Sha256(Key, KeySize);
        std::memcpy(block, k.data(), k.size());
        WipeBytes(k.data(), k.size());
    } else if (KeySize > 0) {
        std::memcpy(block, Key, KeySize);
    }
    uint8_t pad[64];
    for (size_t i = 0; i < sizeof pad; ++i)
        pad[i] = block[i] ^ 0x36;
    TMcpSha256 inner;
    inner.Update(pad, sizeof pad);
    inner.Update(Data, Size);
    TMcpDigest innerDigest = inner.Final();
    for (size_t i = 0; i < sizeof pad; ++i)
        pad[i] = block[i] ^ 0x5c;
    TMcpSha256 outer;
    outer.Update(pad, sizeof pad);
    outer.Update(innerDigest.data(), innerDigest.size());
    // The outer hash has already taken in the pad and the inner digest, so they can be wiped
    // before its Final.
    WipeBytes(block, sizeof block);
    WipeBytes(pad, sizeof pad);
    WipeBytes(innerDigest.data(), innerDigest.size());
    return outer.Final();
}

void WipeBytes(void* Data, size_t Size) {
    if (Size == 0) return;
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again.
    volatile auto* p = static_cast<volatile uint8_t*>(Data);
    for (size_t i = 0; i < Size; ++i)
        p[i] = 0;
}

void WipeString(std::string& Text) {
    // Must come before clear, which sets the size to 0 and would leave nothing to wipe.
    WipeBytes(Text.data(), Text.size());
    Text.clear();
}

void WipeString(std::u16string& Text) {
    // The size counts characters of two bytes: 10 characters are 20 bytes.
    WipeBytes(Text.data(), Text.size() * sizeof(char16_t));
    Text.clear();
}
