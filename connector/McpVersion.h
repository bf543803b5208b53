#pragma once
// The version record the program carries in its ELF section ".vexa_version",
// read back by ReadFileVersion without running the file.

#include <cstdint>

constexpr char McpVersionMagic[8] = {'V', 'E', 'X', 'A', 'V', 'E', 'R', '1'};

struct TMcpVersionRecord {
    char Magic[8];
    uint16_t FileVersion[4]; // most significant first
    char ProductName[64];    // NUL-terminated UTF-8
    char ProductVersion[32]; // NUL-terminated UTF-8
};
