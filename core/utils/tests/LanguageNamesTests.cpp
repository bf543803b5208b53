// Names of language and country codes and the web pages' language code.

#include "core/utils/LanguageNames.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageNamesTest, tablesHoldTheirEditionsRows) {
    // The row counts catch a row lost or added by mistake, which the samples below could miss.
    EXPECT_EQ(LanguageTableSize(), 141);
    EXPECT_EQ(CountryTableSize(), 239);
    // Codes match in any case but must have exactly two letters, so "e" and "eng" are unknown just
    // as "xx" is.
    const struct {
        const char* Code;
        const char* Name;
    } languages[] = {
        {"aa", "Afar"},  {"zu", "Zulu"},     {"sh", "Serbo-Croatian"}, {"mo", "Moldavian"}, {"de", "German"},
        {"EN", "English"}, {"pt", "Portuguese"}, {"xx", "Unknown"},   {"e", "Unknown"},     {"", "Unknown"},
        {"eng", "Unknown"},
    };
    for (const auto& l : languages)
        EXPECT_EQ(LanguageName(QString::fromLatin1(l.Code)), QString::fromLatin1(l.Name)) << l.Code;
    // An unknown country gives UNKNOWN in capitals, unlike the Unknown for languages, so the two
    // results cannot be tested against one shared text.
    const struct {
        const char* Code;
        const char* Name;
    } countries[] = {
        {"AX", "Aaland Islands"},     {"ZW", "Zimbabwe"}, {"US", "United States"}, {"GB", "United Kingdom"},
        {"DE", "Germany"},           {"RU", "Russian Federation"}, {"CS", "Serbia And Montenegro"},
        {"br", "Brazil"},            {"YY", "UNKNOWN"},  {"", "UNKNOWN"},        {"USA", "UNKNOWN"},
    };
    for (const auto& c : countries)
        EXPECT_EQ(CountryName(QString::fromLatin1(c.Code)), QString::fromLatin1(c.Name)) << c.Code;
}

TEST(LanguageNamesTest, localeCodesNameTheLanguageAndAKnownCountry) {
    // The length decides first: six characters or more come back unchanged. Below that the first
    // two letters name the language, and a country is added only for a full, known code after an
    // underscore or a hyphen.
    const struct {
        const char* Code;
        const char* Name;
    } cases[] = {
        {"en_US", "English (United States)"},
        {"pt_BR", "Portuguese (Brazil)"},
        {"de", "German"},
        {"de_D", "German"},    // no full country part
        {"xx_YY", "Unknown"},  // an unknown country is left out
        {"de_YY", "German"},
        {"en-GB", "English (United Kingdom)"},
        {"de_DE_", "de_DE_"}, // six characters and more stay as they are
        {"hunspell", "hunspell"},
        {"", "Unknown"},
        {"e", "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCodeToName(QString::fromLatin1(c.Code)), QString::fromLatin1(c.Name)) << c.Code;
}

TEST(LanguageNamesTest, webCodeByThePrimaryLanguage) {
    // The low part of the identifier decides and the region above it is ignored: 0x0804 and 0x04
    // both give "cn", 0x0816 gives "pt" by its 0x16. Languages without a page of their own, 0x09
    // among them, give an empty code.
    const struct {
        qint32 ID;
        const char* Code;
    } cases[] = {
        {0x04, "cn"},  {0x0804, "cn"}, {0x07, "de"}, {0x0407, "de"}, {0x0C0A, "es"}, {0x0C, "fr"}, {0x10, "it"},
        {0x13, "nl"},  {0x0816, "pt"}, {0x19, "ru"}, {0x09, ""},     {0x0409, ""},   {0, ""},      {0x11, ""},
    };
    // A failure prints the identifier in decimal, so 0x0407 shows up as 1031.
    for (const auto& c : cases)
        EXPECT_EQ(UILanguageWebCode(c.ID), QString::fromLatin1(c.Code)) << c.ID;
}

} // namespace
