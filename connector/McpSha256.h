#pragma once
// SHA-256 and HMAC-SHA256 of our own: the connector links nothing but the C
// and C++ runtimes, and needs the two only for the credentials block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using TMcpDigest = std::array<uint8_t, 32>;

class TMcpSha256 {
public:
    TMcpSha256();
    void Update(const void* Data, size_t Size);
    TMcpDigest Final();

private:
    void Block(const uint8_t* Data);
    uint32_t FState[8];
    uint8_t FBuffer[64];
    size_t FBuffered = 0;
    uint64_t FLength = 0;
};

TMcpDigest Sha256(const void* Data, size_t Size);
TMcpDigest HmacSha256(const void* Key, size_t KeySize, const void* Data, size_t Size);
// Overwrites memory in a way the compiler keeps.
void WipeBytes(void* Data, size_t Size);
void WipeString(std::string& Text);
void WipeString(std::u16string& Text);
