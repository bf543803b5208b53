#pragma once
// English names of two-letter language and country codes, as the spelling
// dictionaries and locale codes ("en_US") carry them, and the language code
// of the maker's web pages. The tables are the program's own data, not the
// system's locale database, whose edition differs from machine to machine.

#include <QString>
#include <QtGlobal>

// The name of an ISO 639-1 code ("de" -> "German"); "Unknown" when the
// table does not hold it. Letter case does not matter.
QString LanguageName(const QString& Code);
// The name of an ISO 3166-1 code ("US" -> "United States"); "UNKNOWN" when
// the table does not hold it. Letter case does not matter.
QString CountryName(const QString& Code);
// The display name of a locale code: "en_US" -> "English (United States)",
// "de" -> "German"; an unknown country part is left out, and a code of six
// or more characters is returned unchanged.
QString LanguageCodeToName(const QString& Code);

// The web pages' language code of a Windows language identifier (only its
// primary language counts): "cn", "de", "es", "fr", "it", "nl", "pt", "ru";
// empty for any other language.
QString UILanguageWebCode(qint32 LanguageID);

// The size of the tables (for callers that list them).
int LanguageTableSize();
int CountryTableSize();
