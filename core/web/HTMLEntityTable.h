#pragma once
// The named character references of the HTML standard (without the ";"),
// sorted by name in byte order; each gives one or two code points.

struct THTMLEntity {
    const char* Name;
    unsigned First;
    unsigned Second; // 0 when the reference gives one code point
};

extern const THTMLEntity HTMLEntityTable[];
extern const int HTMLEntityCount;
