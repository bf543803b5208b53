// Writes the translator's language tables from ICU's CLDR names:
// AllowedLangs.txt (one code a line), LangNames.txt (per code "code=" and
// 52 pairs "U=name of the code's language in language U") and
// DefaultLangs.json (the language list as the translation service answers
// it, for the allowed languages). Run by translator-languages.sh.
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The order here fixes the order of the lines in all three outputs and of the pairs within each
// names line, so adding or moving a code changes every table at once.
const std::vector<std::string> Codes = {
    "af", "sq", "ar", "hy", "az", "bg", "ca", "zh-Hans", "zh-Hant", "hr", "cs", "da", "nl",
    "en", "et", "fi", "fr-CA", "fr", "gl", "ka", "de", "el", "gu", "he", "hi", "hu",
    "is", "id", "ga", "it", "ja", "ko", "lv", "lt", "mk", "nb", "fa", "pl", "pt", "pt-PT",
    "pa", "ro", "ru", "sr-Cyrl", "sr-Latn", "sk", "sl", "es", "sv", "tr", "uk", "vi"};

// ICU separates the parts of a locale id with underscores, so "zh-Hans" becomes "zh_Hans". The
// change is made on a copy, because the tables keep the hyphenated code.
std::string IcuLocale(const std::string& code) {
    std::string s = code;
    for (char& c : s)
        if (c == '-') c = '_';
    return s;
}

// The result is built from the written length and so needs no terminator. Text that does not fit
// the 512 bytes is a failed conversion and gives an empty string.
std::string Utf8(const UChar* text, int32_t length) {
    char buffer[512];
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(buffer, sizeof buffer, &written, text, length, &status);
    return U_SUCCESS(status) ? std::string(buffer, size_t(written)) : std::string();
}

// The name of the language `code` in the language `in`, without the
// characters the tables use as separators.
std::string NameIn(const std::string& code, const std::string& in) {
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_getDisplayName(IcuLocale(code).c_str(), IcuLocale(in).c_str(), buffer, 256, &status);
    // When ICU reports a failure the bare code stands in for the name, so a pair keeps its place
    // in the line.
    std::string name = U_SUCCESS(status) ? Utf8(buffer, n) : code;
    std::string clean;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A separator turns into a single space: "A, B" becomes "A B", the comma adding the space
        // and the real space after it being dropped below. Comparing single bytes works on UTF-8,
        // since the bytes of a multi-byte character never equal an ASCII one.
        if (c == ',' || c == '=') {
            if (!clean.empty() && clean.back() != ' ') clean += ' ';
            continue;
        }
        if (c == ' ' && !clean.empty() && clean.back() == ' ') continue;
        clean += c;
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    return clean;
}

// Quotes and escapes a string for JSON. Just the quote and the backslash get a backslash before
// them; UTF-8 bytes pass through as they are.
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    FILE* allowed = std::fopen((folder + "/AllowedLangs.txt").c_str(), "wb");
    FILE* names = std::fopen((folder + "/LangNames.txt").c_str(), "wb");
    FILE* defaults = std::fopen((folder + "/DefaultLangs.json").c_str(), "wb");
    // The folder must already exist, because fopen creates files but no directories.
    if (!allowed || !names || !defaults) return 1;
    std::fputs("{\"translation\":{\n", defaults);
    for (size_t i = 0; i < Codes.size(); ++i) {
        const std::string& code = Codes[i];
        std::fprintf(allowed, "%s\n", code.c_str());
        std::string line = code + "=";
        // The outer code is the language being named and the inner one the language it is named
        // in, so the line for "de" holds the pair "en=German".
        for (size_t j = 0; j < Codes.size(); ++j) {
            if (j) line += ',';
            line += Codes[j] + "=" + NameIn(code, Codes[j]);
        }
        std::fprintf(names, "%s\n", line.c_str());
        // Right-to-left scripts are matched by code, so a new one added to the list needs its code
        // here too.
        const bool rtl = code == "ar" || code == "he" || code == "fa";
        // The comma is left out after the last entry, as JSON allows no trailing one. The native
        // name is the language named in itself.
        std::fprintf(defaults, "%s:{\"name\":%s,\"nativeName\":%s,\"dir\":\"%s\"}%s\n", JsonText(code).c_str(),
                     JsonText(NameIn(code, "en")).c_str(), JsonText(NameIn(code, code)).c_str(), rtl ? "rtl" : "ltr",
                     i + 1 < Codes.size() ? "," : "");
    }
    std::fputs("}}\n", defaults);
    std::fclose(allowed);
    std::fclose(names);
    std::fclose(defaults);
    return 0;
}
